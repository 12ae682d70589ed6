#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "HitTestResult.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {
class Scene;
class SceneObject;
}  // namespace korva

namespace korva::ar {

enum class HitTestMode {
    Interactive,  // only taps give hit tests
    Automatic,    // taps, and a hit from the screen centre in every frame the floor is seen
};

// Finds the ground plane. Each frame the floor is seen (in automatic mode)
// it moves its plane indicator to the floor point at the screen centre and
// raises onAutomaticHitTest; a single-finger tap that meets the floor
// raises onInteractiveHitTest. A tap that meets no floor raises nothing.
//
// Whether the indicator is drawn is up to the app (it switches the
// indicator's renderers); the finder only places it.
class PlaneFinder : public Component {
public:
    using HitHandler = std::function<void(const std::optional<HitTestResult>&)>;
    static constexpr float kIndicatorLift = 0.004f;  // metres above the hit

    HitTestMode hitTestMode = HitTestMode::Interactive;
    // Moved to every automatic hit; the ring below it is what the user sees.
    Ref<SceneObject> planeIndicator;
    std::vector<HitHandler> onAutomaticHitTest;
    std::vector<HitHandler> onInteractiveHitTest;

    void Update() override;
    // The hit test of a tap at a screen point (pixels, origin bottom left).
    void performHitTest(glm::vec2 screenPoint);

    // A plane indicator for finders whose scene brings none: an object under
    // `finder` with a soft ring (a bright core fading out) lying on the floor.
    static SceneObject* createIndicator(Scene& scene, SceneObject& finder);

    std::string typeName() const override { return "PlaneFinder"; }

private:
    static void raise(const std::vector<HitHandler>& handlers, const std::optional<HitTestResult>& hit);
};

}  // namespace korva::ar
