#include "Engine.h"

#include <malloc.h>

#include <algorithm>

#include "Log.h"

namespace korva {
namespace {
Engine* g_engine = nullptr;

// Pictures of a megabyte or more come and go by the dozen with every grid
// and editor visit. Left to itself glibc maps each one fresh and hands the
// freed heap top back to the kernel, so every new grid pays page faults and
// kernel zeroing for memory it just gave away. Keeping them in the heap and
// trimming only past 64 MiB of free space bounds what is held; a scene
// switch, where most of it has just been freed, gives the rest back (on the
// trimmer's thread, while the next scene is built).
void tuneAllocator() {
    static const bool tuned = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)tuned;
}
}  // namespace

Engine::Engine(ClockMode mode, glm::ivec2 screenSize) : clock_(mode), screen_(screenSize) {
    tuneAllocator();
    g_engine = this;
    Scheduler::setCurrent(&scheduler_);
    scene_ = std::make_unique<Scene>(*this, "");
}

Engine::~Engine() {
    scene_.reset();
    scheduler_.clear();
    if (g_engine == this) {
        g_engine = nullptr;
        Scheduler::setCurrent(nullptr);
    }
}

Engine& Engine::current() { return *g_engine; }
bool Engine::hasCurrent() { return g_engine != nullptr; }

void Engine::makeCurrent() {
    g_engine = this;
    Scheduler::setCurrent(&scheduler_);
}

void Engine::registerScene(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }
bool Engine::hasScene(const std::string& name) const { return builders_.count(name) != 0; }

bool Engine::loadScene(const std::string& name) {
    if (!hasScene(name)) {
        Log::error("Scene '" + name + "' couldn't be loaded because it has not been registered");
        return false;
    }
    pending_ = name;
    return true;
}

Scene& Engine::scene() { return *scene_; }
const std::string& Engine::sceneName() const { return scene_->name(); }

void Engine::addSystem(EngineSystem* system) { systems_.push_back(system); }
void Engine::removeSystem(EngineSystem* system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

void Engine::switchScene() {
    std::string name = *pending_;
    pending_.reset();
    // The old scene must be gone before the new one is built: its destroy
    // hooks may still look at process-wide state that the new scene changes.
    scene_.reset();
    trimmer_.request();
    scene_ = std::make_unique<Scene>(*this, name);
    builders_[name](*scene_);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->sceneChanged(*this);
}

void Engine::step() {
    Scheduler::setCurrent(&scheduler_);
    clock_.advance();
    scheduler_.setClock(clock_.time(), clock_.frameCount());
    if (pending_) switchScene();
    scene_->runStarts();
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->beforeUpdate(*this);
    scene_->runUpdates();
    scheduler_.resumeFrame(clock_.time(), clock_.frameCount());
    scene_->runLateUpdates();
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->render(*this);
    scheduler_.resumeEndOfFrame();
    scene_->flushDestroyed();
}

void Engine::dispatchPostRender(SceneObject& cameraObject) {
    auto& list = cameraObject.components();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->isActiveAndEnabled()) list[i]->OnPostRender();
}

}  // namespace korva
