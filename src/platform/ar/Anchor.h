#pragma once
#include <optional>

#include "Engine.h"
#include "HitTestResult.h"
#include "platform/engine/Component.h"

namespace korva::ar {

// Keeps its object on a pose of the real world: once anchored, the object
// follows the pose the AR engine holds for it, every frame. Released (by
// unconfigure, a tracking reset or the end of its scene), it stays where it
// was last and follows nothing.
class Anchor : public Component {
public:
    bool isAnchored() const;
    // Anchors the object at the pose (a new anchor; an earlier one is released).
    void anchorAt(const HitTestResult& pose);
    void unconfigure();

    void Update() override;
    void OnDestroy() override;
    std::string typeName() const override { return "ArAnchor"; }

private:
    ar::Engine* ar() const;
    void follow(const HitTestResult& pose);
    std::optional<AnchorId> id_;
};

}  // namespace korva::ar
