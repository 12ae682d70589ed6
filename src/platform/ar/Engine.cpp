#include "Engine.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"

namespace korva::ar {
namespace {

bool alive(const std::weak_ptr<bool>& owner) {
    auto token = owner.lock();
    return token && *token;
}

template <class List>
void dropGone(List& list) {
    std::erase_if(list, [](const auto& l) { return !alive(l.owner); });
}

// Calls every living listener on a copy, so a listener may subscribe others
// (or end its owner) while the list is walked.
template <class List, class... Args>
void notify(List& list, const Args&... args) {
    dropGone(list);
    auto snapshot = list;
    for (const auto& l : snapshot)
        if (alive(l.owner)) l.fn(args...);
}

}  // namespace

const char* initErrorName(InitError error) {
    switch (error) {
        case InitError::None: return "NONE";
        case InitError::CameraUnavailable: return "CAMERA_UNAVAILABLE";
        case InitError::TrackingUnavailable: return "TRACKING_UNAVAILABLE";
        case InitError::Unsupported: return "UNSUPPORTED";
    }
    return "?";
}

// The engine outlives every scene, and a steady tracking state or a start
// long past may never notify again: without the sweep here each editor visit
// would leave its listeners behind for good.
void Engine::onStatusChanged(const LifeToken& owner, StatusListener listener) {
    if (!listener) return;
    dropGone(statusListeners_);
    statusListeners_.push_back({owner, listener});
    listener(state_);
}

void Engine::onInitialised(const LifeToken& owner, InitListener listener) {
    if (!listener) return;
    dropGone(initListeners_);
    initListeners_.push_back({owner, listener});
    if (init_) listener(*init_);
}

void Engine::reportStatus(TrackingState state) {
    if (state == state_) return;
    state_ = state;
    notify(statusListeners_, state_);
}

void Engine::reportInitialised(InitError error) {
    init_ = error;
    notify(initListeners_, error);
}

void Engine::setCameraObject(SceneObject* object) { camera_.reset(object); }

}  // namespace korva::ar
