/*
 * Runs the UI side of a frame: canvases are laid out first, so that input is then matched against
 * current rectangles, and the quads are collected later for drawing. Living instances stand in one
 * shared list whose last entry is the current one. The pointer and raycast queries take their
 * scene from the current engine and answer false or empty when there is none.
 */
#include "UiSystem.h"

#include "Button.h"
#include "UiTree.h"
#include "platform/input/Input.h"

namespace korva {
namespace {
std::vector<UiSystem*>& alive() {
    static std::vector<UiSystem*> systems;
    return systems;
}
}  // namespace

UiSystem::UiSystem() { alive().push_back(this); }

// With A and then B created, B is current; destroying B makes A current again.
UiSystem::~UiSystem() { std::erase(alive(), this); }

UiSystem* UiSystem::current() { return alive().empty() ? nullptr : alive().back(); }

void UiSystem::beforeUpdate(Engine& engine) {
    Scene& scene = engine.scene();
    UiTree::layout(scene, engine.screenSize());
    events_.process(engine, scene);
}

void UiSystem::sceneChanged(Engine&) { events_.reset(); }

void UiSystem::collectOverlay(std::vector<OverlayQuad>& out, glm::ivec2 screen) {
    if (!Engine::hasCurrent()) return;
    Scene& scene = Engine::current().scene();
    // Laid out again for the size given here, so changes made since beforeUpdate are drawn too.
    UiTree::layout(scene, screen);
    UiTree::forEachGraphic(scene, [&](const VisitedGraphic& v) {
        if (v.context.alpha <= 0.0f) return;
        v.graphic->collectQuads(out, v.context);
    });
}

bool UiSystem::isPointerOverUiElement() const {
    if (!Engine::hasCurrent() || !Engine::current().input()) return false;
    Engine& engine = Engine::current();
    return events_.isPointerOverUiElement(engine.scene(), *engine.input());
}

bool UiSystem::isPointerOverUiElement(int pointerId) const {
    if (!Engine::hasCurrent() || !Engine::current().input()) return false;
    Engine& engine = Engine::current();
    return events_.isPointerOverUiElement(engine.scene(), *engine.input(), pointerId);
}

std::vector<RaycastResult> UiSystem::raycast(glm::vec2 point) const {
    if (!Engine::hasCurrent()) return {};
    return GraphicRaycaster::raycast(Engine::current().scene(), point);
}

Button* UiSystem::findButtonWithHandler(Scene& scene, std::string_view name) {
    for (Button* b : scene.activeComponents<Button>())
        if (b->onClick.hasListener(name)) return b;
    return nullptr;
}

}  // namespace korva
