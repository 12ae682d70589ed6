#include "ContentPositioning.h"

#include "platform/engine/Scene.h"

namespace korva::ar {

Anchor* ContentPositioning::positionContentAtPlaneAnchor(const HitTestResult& hit) {
    Anchor* stage = anchorStage.get();
    if (!stage) return nullptr;
    if (duplicateStage) {
        SceneObject& original = stage->object();
        SceneObject* copy = scene().instantiate(original, original.parent(), KeepWorld::Yes);
        stage = copy->getComponent<Anchor>();
        // Anchor has no clone support of its own (an anchor id must not be
        // shared), so the copy gets a fresh one.
        if (!stage) stage = copy->addComponent<Anchor>();
    }
    stage->anchorAt(hit);
    return stage;
}

}  // namespace korva::ar
