#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Clock.h"
#include "HeapTrimmer.h"
#include "Routine.h"
#include "Scene.h"

namespace korva {

class Input;
class Assets;
class Preferences;
class DataFolder;
class HttpClient;
class Device;
class Settings;
namespace ar {
class Engine;
}

// The outside facilities a component may reach. main() fills them with the
// real implementations; tests fill what they need, often with fakes. Any of
// them may be null where a build or test has no use for it.
struct Services {
    Assets* assets = nullptr;
    Preferences* prefs = nullptr;
    DataFolder* files = nullptr;
    HttpClient* http = nullptr;
    Device* device = nullptr;
    Settings* settings = nullptr;
    ar::Engine* ar = nullptr;
};

// A part of the frame that lives beside the scene: input, UI events, physics
// presses, network polling, rendering. Systems run in the order they were
// added.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void beforeUpdate(Engine&) {}  // input and UI events
    virtual void render(Engine&) {}        // cameras, then post-render steps
    virtual void sceneChanged(Engine&) {}  // after a new scene was built
};

using SceneBuilder = std::function<void(Scene&)>;

// Frame loop and scene switching.
//
// Frame order: pending scene switch (old scene destroyed, new one built) ->
// Awake/Start of new components -> systems' beforeUpdate (input, UI events) ->
// Update -> routines due by time, frame or outside work -> LateUpdate ->
// systems' render -> routines waiting for the end of the frame -> destroy
// queue.
class Engine {
public:
    explicit Engine(ClockMode mode = ClockMode::Virtual, glm::ivec2 screenSize = {1080, 1920});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine made last, until another is made current: with several in
    // one process (a benchmark comparing patches), whatever builds objects
    // through current() builds them in the one made current.
    static Engine& current();
    static bool hasCurrent();
    void makeCurrent();

    // Scenes
    void registerScene(const std::string& name, SceneBuilder builder);
    bool hasScene(const std::string& name) const;
    // Takes effect at the beginning of the next frame. An unknown name is
    // refused with an error line and returns false.
    bool loadScene(const std::string& name);
    Scene& scene();  // the current scene (an empty one before the first switch)
    const std::string& sceneName() const;
    std::optional<std::string> pendingScene() const { return pending_; }

    void step();  // one frame
    void addSystem(EngineSystem* system);
    void removeSystem(EngineSystem* system);

    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    Services& services() { return services_; }
    Input* input() const { return input_; }
    void setInput(Input* input) { input_ = input; }

    glm::ivec2 screenSize() const { return screen_; }
    void setScreenSize(glm::ivec2 size) { screen_ = size; }

    // Invokes OnPostRender on the active components of a camera's object.
    void dispatchPostRender(SceneObject& cameraObject);

private:
    void switchScene();

    Clock clock_;
    Scheduler scheduler_;
    Services services_;
    Input* input_ = nullptr;
    glm::ivec2 screen_;
    std::map<std::string, SceneBuilder> builders_;
    std::unique_ptr<Scene> scene_;
    std::optional<std::string> pending_;
    std::vector<EngineSystem*> systems_;
    HeapTrimmer trimmer_;
};

}  // namespace korva
