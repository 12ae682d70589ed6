/*
 * Ties a scene object to an AR engine anchor through its id: anchorAt obtains one, Update copies
 * the engine's pose to the object, and unconfigure gives it back. Without an AR engine nothing
 * moves.
 */
#include "Anchor.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace korva::ar {

ar::Engine* Anchor::ar() const { return engine().services().ar; }

bool Anchor::isAnchored() const {
    ar::Engine* engine = ar();
    return id_ && engine && engine->anchorPose(*id_).has_value();
}

void Anchor::anchorAt(const HitTestResult& pose) {
    ar::Engine* engine = ar();
    if (!engine) return;
    // Released first, since the new id overwrites the only record of the old one.
    unconfigure();
    id_ = engine->createAnchor(pose);
    follow(pose);
}

void Anchor::unconfigure() {
    if (!id_) return;
    if (ar::Engine* engine = ar()) engine->releaseAnchor(*id_);
    id_.reset();
}

void Anchor::Update() {
    ar::Engine* engine = ar();
    if (!id_ || !engine) return;
    if (auto pose = engine->anchorPose(*id_)) follow(*pose);
    else id_.reset();  // lost with a tracking reset
}

void Anchor::OnDestroy() { unconfigure(); }

void Anchor::follow(const HitTestResult& pose) {
    transform().setPosition(pose.position);
    transform().setRotation(pose.rotation);
}

}  // namespace korva::ar
