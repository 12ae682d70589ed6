#include "EditorAr.h"

#include "EditorScene.h"
#include "editor/GroundPlaneUI.h"
#include "editor/PlaneManager.h"
#include "editor/ProductPlacement.h"
#include "editor/SceneController_04.h"
#include "editor/ScreenshotHandler.h"
#include "editor/Screenshot_Skript.h"
#include "editor/TouchHandler.h"
#include "platform/ar/Anchor.h"
#include "platform/ar/ContentPositioning.h"
#include "platform/ar/Engine.h"
#include "platform/ar/PlaneFinder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Material.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/Style.h"

namespace korva {
namespace {

using style::Box;

// The centre plank's middle, the patch's origin, lifted off the planks.
constexpr glm::vec3 kPlankCentre{0.0f, 0.01f, 0.0f};
// The strip under the mode word that the stage hint and the photo's note share.
constexpr float kHintTop = 120.0f;
constexpr float kHintHeight = 150.0f;

SceneObject* ring(Scene& scene, SceneObject* parent, const std::string& name, float inner, float outer, glm::vec4 color) {
    SceneObject* o = scene.create(name, parent);
    o->transform().setLocalPosition(kPlankCentre);
    auto* r = o->addComponent<MeshRenderer>();
    r->mesh = Mesh::ring(inner, outer, 72);
    r->material = Material::create(name, color, Shading::UnlitTransparent);
    o->setActive(false);
    return o;
}

// A wider, fainter ring around the scene's own, so the indicator reads as
// a soft glow on the floor rather than a hard line.
void softenIndicator(Scene& scene, SceneObject* indicator) {
    if (!indicator) return;
    SceneObject* halo = scene.create("Indikator Schein", indicator);
    halo->transform().setLocalPosition({0.0f, -0.001f, 0.0f});
    auto* r = halo->addComponent<MeshRenderer>();
    r->mesh = Mesh::ring(0.16f, 0.34f, 72);
    r->material = Material::create("Indikator Schein", {1.0f, 1.0f, 1.0f, 0.22f}, Shading::UnlitTransparent);
}

SceneObject* buildStage(Scene& scene) {
    SceneObject* stage = scene.create(EditorAr::kStageName);
    stage->addComponent<ar::Anchor>();
    // No marker of its own: the patch leaves the anchor when it is dragged,
    // and a dot left behind on the floor would show in every photo.
    scene.create(EditorAr::kAugmentationName, stage);
    return stage;
}

SceneObject* buildHelperCube(Scene& scene, SceneObject* stage) {
    SceneObject* cube = scene.create("Helper Cube", stage);
    auto* r = cube->addComponent<MeshRenderer>();
    r->mesh = Mesh::box({0.05f, 0.05f, 0.05f});
    r->material = Material::create("Helper Cube", {1.0f, 1.0f, 1.0f, 1.0f}, Shading::Lit);
    return cube;
}

// The hint strip's place, which the hint leaves while the note shows; any
// higher and it runs under the laid area in the top right corner.
SceneObject* buildNote(SceneObject* canvas) {
    SceneObject* note = style::makePanel(canvas, EditorAr::kNoteName, Box::topStrip(kHintHeight, kHintTop, style::kMargin),
                                         {0.1f, 0.1f, 0.1f, 0.78f});
    style::makeLabel(note, std::string(EditorAr::kNoteName) + " Text", "", Box::fill(20.0f), style::kFontBody,
                     TextAnchor::MiddleCenter, style::kOnAccent);
    note->setActive(false);
    return note;
}

// Gives the note that tells where the picture went.
SceneObject* bindScreenshot(Scene& scene, EditorSceneParts& parts) {
    SceneController_04& c = *parts.controller;
    auto* skript = scene.create(EditorAr::kScreenshotName)->addComponent<Screenshot_Skript>();
    skript->Zurueck = c.Zurück;
    skript->Favorit = c.Star;
    skript->Screenshot = c.Screenshot;
    skript->Erweitern = c.Erweitern;
    skript->Sperren = c.Sperren;
    skript->Belaege = c.Belag;
    skript->Reset = c.Zurücksetzen;
    skript->Favoriten = c.Favoriten;
    skript->Fragezeichen = c.Fragezeichen;
    skript->Hinweis = buildNote(parts.canvas);
    if (auto* button = parts.screenshotButton->getComponent<Button>()) {
        Ref<Screenshot_Skript> target(skript);
        button->onClick.addListener("makeScreenshot", [target] {
            if (Screenshot_Skript* s = target.get()) s->makeScreenshot();
        });
    }
    parts.camera->addComponent<ScreenshotHandler>();
    return skript->Hinweis.get();
}

void bindHitTests(ar::PlaneFinder& finder, PlaneManager* manager) {
    Ref<PlaneManager> target(manager);
    finder.onAutomaticHitTest.push_back([target](const std::optional<ar::HitTestResult>& hit) {
        if (PlaneManager* m = target.get()) m->HandleAutomaticHitTest(hit);
    });
    finder.onInteractiveHitTest.push_back([target](const std::optional<ar::HitTestResult>& hit) {
        if (PlaneManager* m = target.get()) m->HandleInteractiveHitTest(hit);
    });
}

}  // namespace

void EditorAr::registerExtension() { addEditorSceneExtension(kExtensionKey, &EditorAr::extend); }

void EditorAr::extend(Scene& scene, EditorSceneParts& parts) {
    ar::Engine* ar = scene.engine().services().ar;
    if (!ar) return;
    ar->adoptCamera(scene, *parts.camera);

    auto* finder = parts.planeFinder->addComponent<ar::PlaneFinder>();
    finder->planeIndicator = parts.planeFinder->child(0);
    parts.planeFinder->addComponent<ar::ContentPositioning>();
    softenIndicator(scene, parts.indicator);

    SceneObject* stage = buildStage(scene);
    SceneObject* manager = scene.create(kManagerName);
    auto* planeManager = manager->addComponent<PlaneManager>();
    planeManager->PlacementAugmentation = stage->child(0);
    planeManager->SceneController_04 = parts.controllerObject;

    auto* placement = manager->addComponent<ProductPlacement>();
    placement->Default_Plane = parts.plane;
    placement->HelperCube = buildHelperCube(scene, stage);
    placement->TranslationIndicator = ring(scene, parts.plane, "TranslationIndicator", 1.55f, 1.65f, {1.0f, 1.0f, 1.0f, 0.7f});
    placement->RotationIndicator =
        ring(scene, parts.plane, "RotationIndicator", 1.8f, 1.9f, {style::kAccent.r, style::kAccent.g, style::kAccent.b, 0.8f});
    placement->SceneController_04 = parts.controllerObject;
    // True size: the planks of the patch are the planks of the covering.
    placement->ProductSize = 1.0f;

    auto* ui = manager->addComponent<GroundPlaneUI>();
    ui->SceneController_04 = parts.controllerObject;
    Text* label = style::makeLabel(parts.canvas, kModeLabelName, "DEFAULT", Box::at({0.0f, 1.0f}, {360.0f, 64.0f}, {220.0f, -50.0f}),
                                   style::kFontSmall, TextAnchor::MiddleLeft, style::kTextMuted);
    label->raycastTarget = false;
    ui->Instructions = &label->object();
    // The German hint under the mode word; it takes no touches.
    SceneObject* hint = style::makePanel(parts.canvas, kHintName, Box::topStrip(kHintHeight, kHintTop, style::kMargin),
                                         {0.1f, 0.1f, 0.1f, 0.6f});
    hint->getComponent<Image>()->raycastTarget = false;
    Text* hintText = style::makeLabel(hint, std::string(kHintName) + " Text", "", Box::fill(20.0f), style::kFontBody - 4,
                                      TextAnchor::MiddleCenter, style::kOnAccent);
    hintText->raycastTarget = false;
    ui->Anleitung = hint;
    ui->Hinweise = parts.controller->Hinweise;

    auto* touch = manager->addComponent<TouchHandler>();
    touch->AugmentationObject = parts.plane;
    // Pinching sizes the patch from the start; the six-finger switch alone
    // is out of reach with a mouse and rare on a phone.
    touch->EnablePinchScaling = true;

    bindHitTests(*finder, planeManager);
    ui->Meldung = bindScreenshot(scene, parts);
}

}  // namespace korva
