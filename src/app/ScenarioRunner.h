#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "ScenarioCommand.h"

namespace korva {

class Engine;
class Input;
class RenderSystem;
class Preferences;
class Device;
class ScriptedDevice;
class SceneObject;

// What a scenario acts on. Any pointer may be null; a command that needs a
// missing piece fails its line with a message saying what is missing.
struct ScenarioEnvironment {
    Engine* engine = nullptr;
    Input* input = nullptr;
    RenderSystem* renderer = nullptr;
    Preferences* prefs = nullptr;
    Device* device = nullptr;                  // for the opened pages
    ScriptedDevice* scriptedDevice = nullptr;  // location, permission, network controls
    std::filesystem::path dataFolder;
    // Runs one frame (the window build pumps its events first). False ends
    // the run: the window was closed.
    std::function<bool()> frame;
};

struct ScenarioOutcome {
    std::vector<std::string> failures;  // "line 12: expect scene 03_Home: current scene is 01_CheckData"
    int exitCode() const { return failures.empty() ? 0 : 1; }
};

// Runs a scenario script against the app (see ScenarioScript for the syntax).
// A failed expect is recorded and the script goes on; any other failure (a
// timeout, a press that hits something else, a missing service) ends the run.
class ScenarioRunner {
public:
    // A command another module serves, e.g. "ar": gets the words after the
    // verb, returns an error text or nothing when it did its work.
    using ExtensionCommand = std::function<std::optional<std::string>(const std::vector<std::string>& words)>;

    explicit ScenarioRunner(ScenarioEnvironment environment);

    void addCommand(const std::string& verb, ExtensionCommand command);

    ScenarioOutcome run(std::string_view script);
    ScenarioOutcome runFile(const std::filesystem::path& file);

private:
    enum class Status { Ok, ExpectFailed, Fatal };
    struct StepResult {
        Status status = Status::Ok;
        std::string message;
    };
    static StepResult ok() { return {}; }
    static StepResult expectFailed(std::string m) { return {Status::ExpectFailed, std::move(m)}; }
    static StepResult fatal(std::string m) { return {Status::Fatal, std::move(m)}; }

    struct PressTarget {
        SceneObject* object = nullptr;
        glm::vec2 point{0.0f};  // screen pixels, origin bottom left
        bool ui = false;
    };

    StepResult execute(const ScenarioCommand& c);
    std::variant<PressTarget, std::string> findPressTarget(const std::string& name);
    StepResult press(const ScenarioCommand& c);
    StepResult runFrames(long long count);
    StepResult runUntil(const ScenarioCommand& c, const std::function<bool()>& holds, const std::string& what);
    StepResult tap(glm::vec2 at);
    StepResult drag(const ScenarioCommand& c);
    StepResult touch(const ScenarioCommand& c);
    StepResult touchBatch(const ScenarioCommand& c);
    StepResult expect(const ScenarioCommand& c);
    StepResult expectActive(const ScenarioCommand& c);
    StepResult expectFile(const ScenarioCommand& c);
    StepResult expectPref(const ScenarioCommand& c);
    StepResult expectText(const ScenarioCommand& c);
    StepResult deviceControl(const ScenarioCommand& c);
    StepResult dump(const ScenarioCommand& c);
    StepResult screenshot(const ScenarioCommand& c);
    StepResult extension(const ScenarioCommand& c);
    StepResult flushInput();
    bool logHasSinceCursor(const std::string& text);

    ScenarioEnvironment env_;
    std::map<std::string, ExtensionCommand> extensions_;
    std::size_t logCursor_ = 0;  // where the run's log begins
    std::map<std::string, std::size_t> textCursors_;
};

}  // namespace korva
