/*
 * Turns a one-finger drag in EDIT into a rectangle of floor cells. Update follows the touch
 * through its phases: landing records the start point and the undo depth, moving refreshes the
 * preview, and lifting ends the gesture and may fill. Preview and fill share one path, from screen
 * point to patch-local point to cell range, so the quad shown matches the cells laid.
 */
#include "FlaechenZug.h"

#include <cmath>

#include "editor/Bodenverlegung.h"
#include "editor/Dielenliste.h"
#include "editor/SceneController_04.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"
#include "platform/ui/GraphicRaycaster.h"
#include "shell/SettingsProvider.h"

namespace korva {

// The second component is the step along the patch's z axis, so callers pair s.y with rows.
glm::vec2 FlaechenZug::step() const {
    if (Dielenliste::isCarpet(SettingsProvider::GetInstance().aktKategorie))
        return {Dielenliste::kCarpetStepX, Dielenliste::kCarpetStepZ};
    return {Dielenliste::kLaminateStepX, Dielenliste::kLaminateStepZ};
}

// Meets the camera ray with the patch's plane, which passes through the plane object's origin with
// its local y axis as normal.
std::optional<glm::vec3> FlaechenZug::patchPoint(glm::vec2 screen) const {
    Camera* camera = Camera::main(scene());
    SceneObject* plane = scene().findWithTag("DefaultPlane");
    if (!camera || !plane) return std::nullopt;
    Ray ray = camera->screenPointToRay(screen, engine().screenSize());
    const glm::mat4& toWorld = plane->transform().localToWorld();
    glm::vec3 origin = glm::vec3(toWorld[3]);
    glm::vec3 up = glm::normalize(glm::vec3(toWorld[1]));
    float facing = glm::dot(ray.direction, up);
    // A ray nearly parallel to the plane would make the division below blow up.
    if (std::abs(facing) < 1e-5f) return std::nullopt;
    float t = glm::dot(origin - ray.origin, up) / facing;
    // A crossing at or behind the ray's start is no point on the floor.
    if (t <= 0.0f) return std::nullopt;
    // Going back to local space takes out the patch's position, rotation and scale, so the cell
    // steps apply directly.
    return glm::vec3(glm::inverse(toWorld) * glm::vec4(ray.at(t), 1.0f));
}

std::optional<std::pair<CellPos, CellPos>> FlaechenZug::cellsBetween(glm::vec3 a, glm::vec3 b) const {
    const glm::vec2 s = step();
    // Cell (row, col) is centred on col * s.x (likewise in z), so its centre
    // lies in [lo, hi] for col from ceil(lo / s) to floor(hi / s).
    auto range = [](float lo, float hi, float size) {
        return std::pair<double, double>{std::ceil(lo / size), std::floor(hi / size)};
    };
    // With the laminate step 0.386, x from 0.1 to 1.0 gives ceil(0.26) = 1 and floor(2.59) = 2, so
    // columns 1 and 2. From 0.1 to 0.3 gives 1 and 0, an empty range.
    auto [c0, c1] = range(std::min(a.x, b.x), std::max(a.x, b.x), s.x);
    auto [r0, r1] = range(std::min(a.z, b.z), std::max(a.z, b.z), s.y);
    if (c0 > c1 || r0 > r1) return std::nullopt;
    constexpr double kLimit = 1e6;  // far beyond any floor; keeps the casts defined
    if (std::abs(c0) > kLimit || std::abs(c1) > kLimit || std::abs(r0) > kLimit || std::abs(r1) > kLimit)
        return std::nullopt;
    return std::pair{CellPos{static_cast<std::int32_t>(r0), static_cast<std::int32_t>(c0)},
                     CellPos{static_cast<std::int32_t>(r1), static_cast<std::int32_t>(c1)}};
}

void FlaechenZug::Update() {
    auto* controller = object().getComponent<SceneController_04>();
    Input* input = engine().input();
    const bool editing = controller && controller->aktState == SettingsProvider::State::EDIT;
    if (!editing || !input || input->touchCount() != 1) {
        // Out of EDIT, no finger or a second one: what was drawn is no fill.
        active_ = false;
        hidePreview();
        return;
    }
    const Touch& touch = input->getTouch(0);
    if (touch.phase == TouchPhase::Began) {
        // Only a landing can set active_, so a touch that starts on the interface stays ignored
        // until it lifts.
        active_ = GraphicRaycaster::raycast(scene(), touch.position).empty();
        moved_ = false;
        start_ = touch.position;
        auto* driver = object().getComponent<Bodenverlegung>();
        stepsBefore_ = driver && driver->Bearbeitung ? driver->Bearbeitung->schritteVor(engine().clock().frameCount()) : 0;
        return;
    }
    if (!active_) return;
    // Once set, this holds for the rest of the touch, so a drag that comes back near its start
    // still counts.
    if (glm::distance(touch.position, start_) >= kMinPixels) moved_ = true;
    if (touch.phase == TouchPhase::Ended) {
        active_ = false;
        hidePreview();
        if (moved_) finish(touch.position);
        return;
    }
    if (touch.phase == TouchPhase::Canceled) {
        active_ = false;
        hidePreview();
        return;
    }
    if (moved_) showPreview(touch.position);
}

void FlaechenZug::finish(glm::vec2 end) {
    auto* driver = object().getComponent<Bodenverlegung>();
    if (!driver || !driver->Bearbeitung) return;
    auto a = patchPoint(start_), b = patchPoint(end);
    if (!a || !b) return;
    auto cells = cellsBetween(*a, *b);
    // No cell centre inside: the finger only wandered over one cell, and its
    // tap stands.
    if (!cells) return;
    // The cells are known by now, so the landing tap is undone only when a fill replaces it. The
    // break ends the loop when an undo fails and the count would not fall.
    while (driver->Bearbeitung->schritte() > stepsBefore_)
        if (!driver->Bearbeitung->rueckgaengig()) break;
    driver->fuelle(cells->first, cells->second, engine().clock().frameCount());
}

void FlaechenZug::showPreview(glm::vec2 end) {
    SceneObject* preview = Vorschau.get();
    if (!preview) return;
    auto a = patchPoint(start_), b = patchPoint(end);
    auto cells = a && b ? cellsBetween(*a, *b) : std::nullopt;
    if (!cells) {
        preview->setActive(false);
        return;
    }
    const glm::vec2 s = step();
    const auto& [from, to] = *cells;
    // Cells are centred on their multiples, so the rectangle starts half a step earlier. Laminate
    // columns 1 to 2 start at 0.5 * 0.386 = 0.193 and are 0.772 wide. The row extent goes into the
    // y scale.
    glm::vec3 position{(static_cast<float>(from.col) - 0.5f) * s.x, 0.004f, (static_cast<float>(from.row) - 0.5f) * s.y};
    glm::vec3 size{static_cast<float>(to.col - from.col + 1) * s.x, static_cast<float>(to.row - from.row + 1) * s.y, 1.0f};
    preview->transform().setLocalPosition(position);
    preview->transform().setLocalScale(size);
    preview->setActive(true);
}

void FlaechenZug::hidePreview() {
    if (SceneObject* preview = Vorschau.get(); preview && preview->activeSelf()) preview->setActive(false);
}

}  // namespace korva
