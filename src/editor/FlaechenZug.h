#pragma once
#include <cstddef>
#include <optional>
#include <utility>

#include <glm/glm.hpp>

#include "editor/Dieleneigenschaften.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;

// Fill by drag, beside SceneController_04 and Bodenverlegung: in EDIT a
// single finger dragged across the floor lays, when it lifts, every cell
// whose centre lies in the rectangle (in the patch's own axes) between where
// it landed and where it lifted. While it moves, a light rectangle on the
// floor shows what will be laid.
//
// The press system has already tapped the cell the finger landed on; a touch
// that turns out to be a fill takes that tap back first, so the whole
// gesture is one undo step. A touch that moves less than kMinPixels, starts
// on the interface or gains a second finger is no fill.
class FlaechenZug : public Component {
public:
    static constexpr float kMinPixels = 30.0f;
    // A flat quad under the patch root, shown while a fill is drawn.
    Ref<SceneObject> Vorschau;

    void Update() override;

    // The patch-local floor point under a screen point, or none when the
    // ray misses the patch's plane.
    std::optional<glm::vec3> patchPoint(glm::vec2 screen) const;
    // The cells whose centres lie in the rectangle between two patch-local
    // points, as first and last corner; none when no centre lies in it.
    std::optional<std::pair<CellPos, CellPos>> cellsBetween(glm::vec3 a, glm::vec3 b) const;

    std::string typeName() const override { return "FlaechenZug"; }

private:
    void finish(glm::vec2 end);
    void showPreview(glm::vec2 end);
    void hidePreview();
    glm::vec2 step() const;

    bool active_ = false;
    bool moved_ = false;
    glm::vec2 start_{0.0f};
    std::size_t stepsBefore_ = 0;
};

}  // namespace korva
