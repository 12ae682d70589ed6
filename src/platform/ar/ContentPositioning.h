#pragma once
#include "Anchor.h"
#include "HitTestResult.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva::ar {

// Puts content onto a plane at a hit: the anchor stage (an object with an
// Anchor, the content below it) is anchored at the hit pose. With
// duplicateStage on, every call anchors a fresh copy of the stage and the
// original stays as the template; off, the stage itself moves.
class ContentPositioning : public Component {
public:
    Ref<Anchor> anchorStage;
    bool duplicateStage = true;

    // The anchored stage (the copy, with duplication), or null without a stage.
    Anchor* positionContentAtPlaneAnchor(const HitTestResult& hit);

    std::string typeName() const override { return "ContentPositioning"; }
};

}  // namespace korva::ar
