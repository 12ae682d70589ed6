/*
 * Plays a scenario script against a running engine and reports what went wrong. The text is parsed
 * as a whole first, then the commands run one after the other, each giving a result that lets the
 * script go on, records a failure or ends the run. Time moves only through the frame function of
 * the environment: waiting commands call it directly, and touch commands queue input and then run
 * frames until the queue is empty. Expectations look at the state as it is and run no frame.
 * Places in the log are remembered from command to command, so the order of the waiting lines
 * matters.
 */
#include "ScenarioRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ScenarioScript.h"
#include "TreeDump.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/device/ScriptedDevice.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/input/Input.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"
#include "platform/gfx/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace korva {
namespace {

// Upper limit for flushInput, so that input which never drains ends the script with an error
// instead of hanging it.
constexpr long long kInputFlushFrames = 16;

// Climbs from the object through its parents. This lets press accept a hit on a button's label as
// a hit on the button; a null object gives false.
bool isSelfOrBelow(const SceneObject* object, const SceneObject* target) {
    for (const SceneObject* o = object; o; o = o->parent())
        if (o == target) return true;
    return false;
}

// The midpoint of two opposite corners, which stays right for a rotated rectangle. Corners at
// (100, 200) and (300, 260) give (200, 230).
glm::vec2 rectCentre(const RectTransform& rect) {
    auto corners = rect.worldCorners();
    return glm::vec2(corners[0] + corners[2]) * 0.5f;
}

// The collider a press on this object aims at: its own, else the first among
// its descendants, active ones only.
Collider* pressCollider(SceneObject& object) {
    // A collider of its own that is switched off does not end the search; the descendants are
    // still tried.
    if (Collider* own = object.getComponent<Collider>(); own && own->isActiveAndEnabled()) return own;
    std::vector<Collider*> below;
    object.getComponentsInChildren<Collider>(below);
    for (Collider* c : below)
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

// Stream formatting drops trailing zeros, so a timeout of 60.0 reads "60" in a message, where
// std::to_string would give "60.000000".
std::string number(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Output files of a script may name a folder that does not exist yet.
void makeParent(const std::filesystem::path& file) {
    // The error is dropped here because opening or writing the file afterwards fails and reports
    // it. A bare file name has no parent path and needs no folder.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
}

// Returns nullopt on success, else the message for the failed line.
std::optional<std::string> writeJson(const std::filesystem::path& file, const nlohmann::json& json) {
    makeParent(file);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + file.string();
    out << json.dump(2) << '\n';
    // Closing flushes what is still buffered, so a write error such as a full disk may only show
    // now. The check has to come after it.
    out.close();
    if (!out) return "writing " + file.string() + " failed";
    return std::nullopt;
}

nlohmann::json logJson() {
    nlohmann::json lines = nlohmann::json::array();
    for (const LogLine& l : Log::all()) lines.push_back({{"level", Log::levelName(l.level)}, {"text", l.text}});
    return lines;
}

nlohmann::json prefsJson(const Preferences& prefs) {
    nlohmann::json out = nlohmann::json::object();
    for (const PrefEntry& e : prefs.entries()) {
        // Integers stay JSON numbers in the dump, whereas expectPref compares them as text.
        if (const int* i = std::get_if<int>(&e.value)) out[e.key] = *i;
        else out[e.key] = std::get<std::string>(e.value);
    }
    return out;
}

nlohmann::json urlsJson(const Device& device) {
    nlohmann::json out = nlohmann::json::array();
    for (const std::string& url : device.openedUrls()) out.push_back(url);
    return out;
}

// Read-back rows run bottom-up; PNG rows run top-down.
DecodedImage topDown(const PixelBuffer& pixels) {
    DecodedImage image{pixels.width, pixels.height, {}};
    image.rgba.resize(pixels.rgba.size());
    // Bytes in one row at four per pixel. With a height of 3, row 0 is copied to row 2, row 1
    // stays in place and row 2 goes to row 0.
    const auto row = static_cast<std::size_t>(pixels.width) * 4;
    for (int y = 0; y < pixels.height; ++y)
        std::copy_n(pixels.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)), row,
                    image.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(pixels.height - 1 - y)));
    return image;
}

nlohmann::json filesJson(const std::filesystem::path& root) {
    nlohmann::json files = nlohmann::json::array();
    // The error_code overloads keep file system errors from throwing. A folder that is missing or
    // cannot be opened gives an empty list, and a failed step ends the walk with what was found so
    // far.
    std::error_code ec;
    std::vector<std::pair<std::string, std::uintmax_t>> found;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        found.emplace_back(std::filesystem::relative(it->path(), root, ec).generic_string(), it->file_size(ec));
    }
    // Directory iteration has no fixed order; sorting by path lets two dumps be compared.
    std::sort(found.begin(), found.end());
    for (auto& [path, size] : found) files.push_back({{"path", path}, {"size", size}});
    return files;
}

}  // namespace

// Without a frame function from the caller, a frame is one engine step and never reports a closed
// window. The lambda holds the engine pointer and not the runner, so the engine must live as long
// as frames are run.
ScenarioRunner::ScenarioRunner(ScenarioEnvironment environment) : env_(std::move(environment)) {
    if (!env_.frame && env_.engine) {
        Engine* engine = env_.engine;
        env_.frame = [engine] {
            engine->step();
            return true;
        };
    }
}

// Registering a verb again replaces its command. It has to happen before run, which tells the
// parser the verbs known at that moment.
void ScenarioRunner::addCommand(const std::string& verb, ExtensionCommand command) {
    extensions_[verb] = std::move(command);
}

// A script that cannot be opened comes back as an outcome with a single failure, the same form a
// failed line takes.
ScenarioOutcome ScenarioRunner::runFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {{"cannot read the script " + file.string()}};
    std::ostringstream text;
    text << in.rdbuf();
    return run(text.str());
}

ScenarioOutcome ScenarioRunner::run(std::string_view script) {
    std::set<std::string> verbs;
    for (const auto& [verb, command] : extensions_) verbs.insert(verb);
    // Nothing is executed until the whole text has parsed, so a parse error is the only failure
    // reported and no frame has run.
    auto parsed = ScenarioScript::parse(script, verbs);
    if (auto* error = std::get_if<ScenarioParseError>(&parsed)) return {{error->text()}};
    ScenarioOutcome outcome;
    // Checked after parsing, so a script's syntax errors are reported even when there is no
    // engine.
    if (!env_.engine || !env_.frame) return {{"no engine to run the scenario on"}};
    for (const ScenarioCommand& c : std::get<ScenarioScript>(parsed).commands()) {
        StepResult result = execute(c);
        if (result.status == Status::Ok) continue;
        outcome.failures.push_back("line " + std::to_string(c.line) + ": " + c.source + ": " + result.message);
        // Other failures, such as a wrong expectation, are collected and the next line still runs.
        // A fatal one ends the script, since later lines would build on a state that was not
        // reached.
        if (result.status == Status::Fatal) break;
    }
    return outcome;
}

// Reads words and numbers by index without checking their count. It relies on the parser having
// checked each command's shape, so a new kind needs its check there as well.
ScenarioRunner::StepResult ScenarioRunner::execute(const ScenarioCommand& c) {
    Engine& engine = *env_.engine;
    switch (c.kind) {
        case CommandKind::Frames: return runFrames(static_cast<long long>(c.numbers[0]));
        case CommandKind::Seconds: {
            // Whole frames of the virtual step; a hair of slack so 0.5 s is 30 frames, not 31.
            double frames = std::ceil(c.numbers[0] / Clock::kVirtualStep - 1e-6);
            // At 60 frames a second, 0.51 s is 30.6 steps and rounds up to 31. For 0 s the slack
            // gives ceil(-0.000001), which is zero, so no frame runs.
            return runFrames(static_cast<long long>(frames));
        }
        case CommandKind::UntilScene: {
            const std::string& name = c.words[0];
            return runUntil(c, [&] { return engine.sceneName() == name; },
                            [&] { return "still in scene " + engine.sceneName(); }());
        }
        case CommandKind::UntilLog:
            return runUntil(c, [&] { return logHasSinceCursor(c.words[0]); }, "no such log line");
        case CommandKind::Tap: return tap({c.numbers[0], c.numbers[1]});
        case CommandKind::TouchDown:
        case CommandKind::TouchMove:
        case CommandKind::TouchUp: return touch(c);
        case CommandKind::TouchBatch: return touchBatch(c);
        case CommandKind::Drag: return drag(c);
        case CommandKind::Dump: return dump(c);
        case CommandKind::Screenshot: return screenshot(c);
        case CommandKind::Extension: return extension(c);
        case CommandKind::ExpectScene:
        case CommandKind::ExpectActive:
        case CommandKind::ExpectText:
        case CommandKind::ExpectPref:
        case CommandKind::ExpectFile:
        case CommandKind::ExpectLog: return expect(c);
        case CommandKind::Location:
        case CommandKind::Permission:
        case CommandKind::Network: return deviceControl(c);
        case CommandKind::Press: return press(c);
    }
    return fatal("this build cannot run '" + c.verb + "' yet");
}

// A count of zero or less runs nothing and succeeds. The frame function returns false when the
// window is gone, which no later line could recover from.
ScenarioRunner::StepResult ScenarioRunner::runFrames(long long count) {
    for (long long i = 0; i < count; ++i)
        if (!env_.frame()) return fatal("the window was closed");
    return ok();
}

ScenarioRunner::StepResult ScenarioRunner::runUntil(const ScenarioCommand& c, const std::function<bool()>& holds,
                                                    const std::string&) {
    using clock = std::chrono::steady_clock;
    // The limit is real time from a steady clock, not the engine's virtual time, so a slow machine
    // gets fewer frames before it runs out.
    const auto deadline = clock::now() + std::chrono::duration<double>(c.timeout);
    // The condition is tested before the deadline. One that already holds passes without running a
    // frame, and one that comes true in the last frame passes even if time ran out meanwhile.
    while (!holds()) {
        if (clock::now() >= deadline) {
            std::string detail = c.kind == CommandKind::UntilScene ? "still in scene '" + env_.engine->sceneName() + "'"
                                                                   : "no new log line contains it";
            return fatal("not reached within " + number(c.timeout) + " s (" + detail + ")");
        }
        if (!env_.frame()) return fatal("the window was closed");
    }
    return ok();
}

// `until log` consumes the line it found, so waiting twice for the same text
// waits for a second occurrence instead of passing on the first one again.
// Each text keeps its own place: lines that the app writes in no fixed order
// (two lists arriving over the network) can be waited for one after the other.
bool ScenarioRunner::logHasSinceCursor(const std::string& text) {
    // The first wait for a text starts at logCursor_. Later waits find the existing entry, which
    // try_emplace leaves as it is, and go on behind the line matched last.
    auto [place, fresh] = textCursors_.try_emplace(text, logCursor_);
    std::vector<LogLine> lines = Log::since(place->second);
    std::size_t first = Log::nextSequence() - lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.find(text) == std::string::npos) continue;
        place->second = first + i + 1;
        return true;
    }
    return false;
}

// Queued input is applied one phase change per finger and frame; run frames
// until the queue is empty so the next line sees the touch finished.
ScenarioRunner::StepResult ScenarioRunner::flushInput() {
    // The frame comes before the test, so at least one always runs. A tap queues a down and an up
    // for the same finger and therefore needs two frames. Callers check that there is an input
    // system first.
    for (long long i = 0; i < kInputFlushFrames; ++i) {
        if (!env_.frame()) return fatal("the window was closed");
        if (!env_.input->pendingEvents()) return ok();
    }
    return fatal("input events still queued after " + std::to_string(kInputFlushFrames) + " frames");
}

// Where NAME is on screen and what it is, in the order a script means it: a UI
// element of that name, the button bound to a handler of that name, a scene
// object with a collider.
std::variant<ScenarioRunner::PressTarget, std::string> ScenarioRunner::findPressTarget(const std::string& name) {
    Engine& engine = *env_.engine;
    Scene& scene = engine.scene();
    SceneObject* named = scene.find(name);
    // An object found by name but without a RectTransform does not end the search: a button whose
    // handler has that name still comes before the object's collider.
    if (named)
        if (auto* rect = named->getComponent<RectTransform>()) return PressTarget{named, rectCentre(*rect), true};
    if (Button* button = UiSystem::findButtonWithHandler(scene, name))
        if (auto* rect = button->object().getComponent<RectTransform>())
            return PressTarget{&button->object(), rectCentre(*rect), true};
    if (!named) return "no active UI element, handler or object named '" + name + "' in scene " + engine.sceneName();
    Collider* collider = pressCollider(*named);
    if (!collider) return "'" + name + "' has no collider to press";
    Camera* camera = Camera::main(scene);
    if (!camera) return "no camera to aim at '" + name + "'";
    // The collider's centre is aimed at, not the object's origin, which may lie outside its shape.
    auto point = camera->worldToScreenPoint(collider->worldCenter(), engine.screenSize());
    glm::vec2 screen = engine.screenSize();
    // The far edges are outside: on a screen 1080 wide, x = 1079.5 can be pressed and x = 1080
    // cannot.
    if (!point || point->x < 0 || point->y < 0 || point->x >= screen.x || point->y >= screen.y)
        return "'" + name + "' is not on the screen";
    return PressTarget{named, glm::vec2(*point), false};
}

// A press at the target's centre only counts if the target is what a finger
// there would hit, so a covered or hidden control fails the line instead of
// being pressed behind the user's back.
ScenarioRunner::StepResult ScenarioRunner::press(const ScenarioCommand& c) {
    if (!env_.input) return fatal("no input system");
    auto found = findPressTarget(c.words[0]);
    if (auto* error = std::get_if<std::string>(&found)) return fatal(*error);
    PressTarget target = std::get<PressTarget>(found);
    Scene& scene = env_.engine->scene();
    // Taken at the target's point for both kinds of target, because UI in front blocks a press on
    // a scene object too.
    std::vector<RaycastResult> ui = GraphicRaycaster::raycast(scene, target.point);
    std::string at = " at (" + number(target.point.x) + ", " + number(target.point.y) + ")";
    if (target.ui) {
        if (ui.empty()) return fatal("'" + target.object->name() + "' takes no presses" + at);
        // Only the front result counts, since that is the element a finger would reach. It may be
        // a descendant of the target, such as the label of a button.
        if (!isSelfOrBelow(ui.front().object, target.object))
            return fatal("'" + target.object->name() + "' is covered by '" + ui.front().object->path() + "'" + at);
    } else {
        // For a scene object any UI element at the point is in the way, whatever it belongs to.
        if (!ui.empty()) return fatal("'" + target.object->name() + "' is covered by '" + ui.front().object->path() + "'" + at);
        // Not null here: findPressTarget returns a target outside the UI only after it found a
        // main camera, and no frame has run since.
        Camera* camera = Camera::main(scene);
        auto hit = Physics::raycast(scene, camera->screenPointToRay(target.point, env_.engine->screenSize()));
        if (!hit) return fatal("a ray through the centre of '" + target.object->name() + "' hits no collider" + at);
        if (!isSelfOrBelow(hit->object, target.object))
            return fatal("'" + target.object->name() + "' is hidden behind '" + hit->object->path() + "'" + at);
    }
    // The checks above change nothing; the press itself is an ordinary tap, so it takes the same
    // path through the input as a finger.
    return tap(target.point);
}

ScenarioRunner::StepResult ScenarioRunner::tap(glm::vec2 at) {
    if (!env_.input) return fatal("no input system");
    // Both events are queued at once for finger 0, and flushInput gives each its own frame, so the
    // app sees the finger down before it lifts.
    env_.input->touchDown(0, at);
    env_.input->touchUp(0, at);
    return flushInput();
}

ScenarioRunner::StepResult ScenarioRunner::touch(const ScenarioCommand& c) {
    if (!env_.input) return fatal("no input system");
    // The script chooses the finger's id, so several fingers can be held down across lines. A
    // finger put down stays down until a later line lifts it.
    int id = static_cast<int>(c.numbers[0]);
    glm::vec2 at{c.numbers[1], c.numbers[2]};
    if (c.kind == CommandKind::TouchDown) env_.input->touchDown(id, at);
    else if (c.kind == CommandKind::TouchMove) env_.input->touchMove(id, at);
    else env_.input->touchUp(id, at);
    return flushInput();
}

// Every event of the block in the same frame: each finger changes once, so
// the input applies them all in the next frame (a six-finger lift).
ScenarioRunner::StepResult ScenarioRunner::touchBatch(const ScenarioCommand& c) {
    if (!env_.input) return fatal("no input system");
    // Four numbers make one event: 0 2 100 200 puts finger 2 down at (100, 200). An incomplete
    // group at the end is left out. The flush comes after the loop, because one inside it would
    // spread the events over several frames.
    for (std::size_t i = 0; i + 3 < c.numbers.size(); i += 4) {
        int id = static_cast<int>(c.numbers[i + 1]);
        glm::vec2 at{c.numbers[i + 2], c.numbers[i + 3]};
        if (c.numbers[i] == 0) env_.input->touchDown(id, at);
        else if (c.numbers[i] == 1) env_.input->touchMove(id, at);
        else env_.input->touchUp(id, at);
    }
    return flushInput();
}

ScenarioRunner::StepResult ScenarioRunner::drag(const ScenarioCommand& c) {
    if (!env_.input) return fatal("no input system");
    glm::vec2 from{c.numbers[0], c.numbers[1]}, to{c.numbers[2], c.numbers[3]};
    auto frames = static_cast<int>(c.numbers[4]);
    env_.input->touchDown(0, from);
    // The finger has to be down in a frame of its own before the first move, so that the drag
    // starts at its first point.
    if (auto r = flushInput(); r.status != Status::Ok) return r;
    for (int i = 1; i <= frames; ++i) {
        // Runs from 1 to frames, so the last move lands on the end point. From x = 100 to 500 in 4
        // frames the moves go to 200, 300, 400 and 500. With 0 frames the loop is skipped, nothing
        // is divided by zero, and the finger just lifts at the end point.
        float f = static_cast<float>(i) / static_cast<float>(frames);
        env_.input->touchMove(0, from + (to - from) * f);
        // Flushing after each move gives it at least one frame, so the moves are not all queued up
        // at once.
        if (auto r = flushInput(); r.status != Status::Ok) return r;
    }
    env_.input->touchUp(0, to);
    return flushInput();
}

ScenarioRunner::StepResult ScenarioRunner::expect(const ScenarioCommand& c) {
    Engine& engine = *env_.engine;
    switch (c.kind) {
        case CommandKind::ExpectScene:
            if (engine.sceneName() == c.words[0]) return ok();
            return expectFailed("current scene is " + engine.sceneName());
        case CommandKind::ExpectActive: return expectActive(c);
        case CommandKind::ExpectFile: return expectFile(c);
        case CommandKind::ExpectPref: return expectPref(c);
        case CommandKind::ExpectText: return expectText(c);
        case CommandKind::ExpectLog:
            // Asks the log as a whole and neither reads nor moves the places kept for `until log`,
            // so a line that was already waited for still counts.
            if (Log::contains(c.words[0])) return ok();
            return expectFailed("no log line contains it");
        default: break;
    }
    return fatal("this build cannot run 'expect " + c.source.substr(c.source.find(' ') + 1) + "' yet");
}

ScenarioRunner::StepResult ScenarioRunner::expectActive(const ScenarioCommand& c) {
    auto objects = env_.engine->scene().findAllNamed(c.words[0]);
    // A missing object fails the line even when "false" is expected, so a misspelt name cannot
    // pass as an inactive object.
    if (objects.empty()) return expectFailed("no object named '" + c.words[0] + "' in scene " + env_.engine->sceneName());
    bool active = false;
    // Several objects may share the name; one active object is enough to count as active. An
    // object below an inactive parent is not active.
    for (SceneObject* o : objects) active = active || o->activeInHierarchy();
    bool wanted = c.words[1] == "true";
    if (active == wanted) return ok();
    return expectFailed(std::string("'") + c.words[0] + "' is " + (active ? "active" : "not active"));
}

ScenarioRunner::StepResult ScenarioRunner::expectFile(const ScenarioCommand& c) {
    std::error_code ec;
    // The path is taken relative to the data folder. A folder counts as existing too, and a path
    // that cannot be queried counts as missing.
    bool exists = std::filesystem::exists(env_.dataFolder / c.words[0], ec);
    bool wanted = c.words[1] == "exists";
    if (exists == wanted) return ok();
    return expectFailed(c.words[0] + (exists ? " exists" : " is missing") + " in " + env_.dataFolder.string());
}

// The text of the first active object of that name, on the object itself or
// (a button's label) on one of its children.
ScenarioRunner::StepResult ScenarioRunner::expectText(const ScenarioCommand& c) {
    SceneObject* object = env_.engine->scene().find(c.words[0]);
    if (!object) return expectFailed("no active object named '" + c.words[0] + "'");
    Text* text = object->getComponentInChildren<Text>();
    if (!text) return expectFailed("'" + c.words[0] + "' shows no text");
    // The whole text has to match exactly, including case and spaces.
    if (text->text() == c.words[1]) return ok();
    return expectFailed("text is \"" + text->text() + "\"");
}

// Compared the way the app reads the key: an integer as its decimal text, a
// missing key as both 0 and "".
ScenarioRunner::StepResult ScenarioRunner::expectPref(const ScenarioCommand& c) {
    if (!env_.prefs) return fatal("no preferences store in this run");
    const std::string& key = c.words[0];
    const std::string& wanted = c.words[1];
    // Must come before the comparison below, where a missing key would look like an empty string
    // and fail against "0".
    if (!env_.prefs->hasKey(key)) {
        if (wanted == "0" || wanted.empty()) return ok();
        return expectFailed("preference '" + key + "' is not set");
    }
    // An integer 3 becomes "3", so an expected "03" or "3.0" does not match.
    std::string actual;
    for (const PrefEntry& e : env_.prefs->entries())
        if (e.key == key)
            actual = std::holds_alternative<int>(e.value) ? std::to_string(std::get<int>(e.value))
                                                          : std::get<std::string>(e.value);
    if (actual == wanted) return ok();
    return expectFailed("preference '" + key + "' is '" + actual + "'");
}

ScenarioRunner::StepResult ScenarioRunner::deviceControl(const ScenarioCommand& c) {
    // Only set when the run uses a scripted device; with any other device these commands end the
    // script.
    ScriptedDevice* device = env_.scriptedDevice;
    if (!device) return fatal("'" + c.verb + "' needs the scripted device of a headless run");
    const std::string& what = c.words[0];
    if (c.kind == CommandKind::Network) {
        device->setNetwork(what == "on");
    } else if (c.kind == CommandKind::Permission) {
        device->setPermission(what, c.words[1] == "grant" ? PermissionState::Granted : PermissionState::Denied);
    } else if (what == "set") {
        // Setting a position also switches location on, so a script needs no separate "on" line
        // first.
        device->setLocationEnabled(true);
        device->setLocation(c.numbers[0], c.numbers[1]);
    } else {
        device->setLocationEnabled(what == "on");
    }
    return ok();
}

ScenarioRunner::StepResult ScenarioRunner::dump(const ScenarioCommand& c) {
    const std::string& what = c.words[0];
    // Used as written, so a relative path starts at the working directory and not at the data
    // folder, unlike the path of `expect file`.
    std::filesystem::path file = c.words[1];
    nlohmann::json json;
    if (what == "tree") json = TreeDump::scene(env_.engine->scene());
    else if (what == "log") json = logJson();
    else if (what == "files") json = filesJson(env_.dataFolder);
    else if (what == "prefs" && env_.prefs) json = prefsJson(*env_.prefs);
    else if (what == "urls" && env_.device) json = urlsJson(*env_.device);
    else return fatal("nothing to dump: this run has no " + std::string(what == "urls" ? "device" : "preferences store"));
    if (auto error = writeJson(file, json)) return fatal(*error);
    return ok();
}

ScenarioRunner::StepResult ScenarioRunner::screenshot(const ScenarioCommand& c) {
    if (!env_.renderer) return fatal("no renderer in this run");
    // A script may start with a screenshot; there is no picture before the first frame.
    if (env_.engine->clock().frameCount() == 0)
        if (auto r = runFrames(1); r.status != Status::Ok) return r;
    std::optional<PixelBuffer> pixels = env_.renderer->readScreen();
    // An empty picture is refused here, before the row copy and the encoder have to deal with it.
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) return fatal("the renderer gave no picture");
    // Level 1: a third of the default level's time, and the files are throwaway.
    auto png = encodePng(topDown(*pixels), 1);
    if (!png) return fatal("the picture could not be encoded as PNG");
    // The folder has to be there before the write; if it could not be created, the write fails and
    // ends the script.
    makeParent(c.words[0]);
    if (!DataFolder::writeFileAtomic(c.words[0], *png)) return fatal("cannot write " + c.words[0]);
    return ok();
}

ScenarioRunner::StepResult ScenarioRunner::extension(const ScenarioCommand& c) {
    auto it = extensions_.find(c.verb);
    if (it == extensions_.end())
        return fatal("no module has registered the '" + c.verb + "' commands in this build");
    // The command gets only the words after parsing and returns an error text or nothing. An error
    // is fatal, so a failing extension command ends the script, unlike a failed expectation.
    if (auto error = it->second(c.words)) return fatal(*error);
    return ok();
}

}  // namespace korva
