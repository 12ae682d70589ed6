/*
 * Turns the AR engine's floor hits into indicator moves and handler calls. Update() steps the
 * engine, then tests the screen centre, then looks for a new tap, so both tests use the pose of
 * the current frame. When no AR engine is registered, neither Update() nor performHitTest() does
 * anything.
 */
#include "PlaneFinder.h"

#include "Engine.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Material.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/input/Input.h"

namespace korva::ar {

void PlaneFinder::raise(const std::vector<HitHandler>& handlers, const std::optional<HitTestResult>& hit) {
    // A handler may add handlers or end the scene; walk a copy.
    auto snapshot = handlers;
    for (const auto& h : snapshot)
        if (h) h(hit);
}

void PlaneFinder::Update() {
    ar::Engine* ar = engine().services().ar;
    if (!ar) return;
    // The finder does not rely on the Session component having run first; a second step in the
    // same frame does nothing.
    ar->update(engine());
    if (hitTestMode == HitTestMode::Automatic) {
        if (auto hit = ar->automaticHitTest(engine())) {
            if (SceneObject* indicator = planeIndicator.get()) {
                // Lifted a hair so the ring never fights with the floor's depth.
                indicator->transform().setPosition(hit->position + hit->rotation * glm::vec3(0.0f, kIndicatorLift, 0.0f));
                indicator->transform().setRotation(hit->rotation);
            }
            // Handlers hear the hit even when no indicator is set.
            raise(onAutomaticHitTest, hit);
        }
    }
    Input* input = engine().input();
    // Only the frame in which the touch begins counts, so a held finger gives one test and two
    // fingers give none.
    if (input && input->touchCount() == 1 && input->getTouch(0).phase == TouchPhase::Began)
        performHitTest(input->getTouch(0).position);
}

void PlaneFinder::performHitTest(glm::vec2 screenPoint) {
    ar::Engine* ar = engine().services().ar;
    if (!ar) return;
    if (auto hit = ar->interactiveHitTest(engine(), screenPoint)) raise(onInteractiveHitTest, hit);
}

// The caller must store the result in planeIndicator, or Update() will not move it.
SceneObject* PlaneFinder::createIndicator(Scene& scene, SceneObject& finder) {
    SceneObject* indicator = scene.create("Plane Indicator", &finder);
    SceneObject* ring = scene.create("Indikator", indicator);
    auto core = ring->addComponent<MeshRenderer>();
    core->mesh = Mesh::ring(0.16f, 0.2f, 64);
    core->material = Material::create("Indikator Kern", {1.0f, 1.0f, 1.0f, 0.85f}, Shading::UnlitTransparent);
    SceneObject* halo = scene.create("Indikator Schein", ring);
    auto glow = halo->addComponent<MeshRenderer>();
    glow->mesh = Mesh::ring(0.12f, 0.26f, 64);
    glow->material = Material::create("Indikator Schein", {1.0f, 1.0f, 1.0f, 0.25f}, Shading::UnlitTransparent);
    return indicator;
}

}  // namespace korva::ar
