/*
 * Holds a component's link to its object and the routines it owns. Start-up of a late-enabled
 * component is handed to the scene, and the accessors reach transform, scene and engine through
 * object_ without a check, so the component must be attached first.
 */
#include "Component.h"

#include <algorithm>
#include <typeinfo>

#include <cxxabi.h>

#include "Engine.h"
#include "SceneObject.h"

namespace korva {

Component::~Component() {
    // Holders of the token learn here that the component is gone; it is null if nobody asked for
    // one.
    if (life_) *life_ = false;
    routines_.clear();
}

std::string Component::typeName() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangled buffer comes from malloc and is ours to free; freeing null does nothing.
    std::free(demangled);
    // Drops the namespace: "korva::Foo" becomes "Foo".
    if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
    return name;
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
    // A component enabled late still needs its Start.
    if (enabled && !enabled_ && object_ && !started_) object_->scene().enabledLate(this);
    enabled_ = enabled;
}

Transform& Component::transform() const { return object_->transform(); }
Scene& Component::scene() const { return object_->scene(); }
Engine& Component::engine() const { return object_->scene().engine(); }

void Component::startRoutine(Routine routine) {
    if (destroyed_ || !routine.valid()) return;
    // Finished routines are dropped first, so repeated starts do not grow the list without end.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const Routine& r) { return r.done(); }),
                    routines_.end());
    routines_.push_back(std::move(routine));
    // Start after storing: the routine may start further routines on this
    // component, which would move the vector under a local.
    std::size_t index = routines_.size() - 1;
    routines_[index].start();
}

void Component::stopAllRoutines() { routines_.clear(); }

std::size_t Component::runningRoutines() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const Routine& r) { return !r.done(); }));
}

}  // namespace korva
