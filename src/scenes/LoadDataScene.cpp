#include "LoadDataScene.h"

#include "Style.h"
#include "catalogue/Initialisation.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Material.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/ui/RectTransform.h"

namespace korva {

using namespace style;

void LoadDataScene::build(Scene& scene) {
    SceneObject* canvas = makeCanvas(scene);
    // The camera clears to the same colour; without the full-screen ground
    // the loader's picture frame behind the canvas stays visible.
    if (SceneObject* ground = canvas->findChild("Hintergrund")) ground->setActive(false);

    // The loader shows each category picture on its own renderer, in the
    // upper half of the screen, above the bar. The camera looks along +z.
    SceneObject* loader = scene.create("Initialisation");
    loader->transform().setLocalPosition({0.0f, 0.9f, 5.0f});
    auto* frame = loader->addComponent<MeshRenderer>();
    frame->mesh = Mesh::quad({2.6f, 2.0f});
    frame->material = Material::create("Kategoriebild", kBackground);
    auto* init = loader->addComponent<Initialisation>();

    // The loader says "geladen" or "aktualisiert" once it knows which it is.
    Text* title = makeLabel(canvas, "Titel", Initialisation::kTitleUpdate, Box::topStrip(kHeaderHeight, kMargin, kMargin),
                            kFontTitle);
    init->Titel = &title->object();

    // The fill grows from the track's left edge: its pivot sits there, so its
    // horizontal scale is the fraction shown.
    SceneObject* track = makePanel(canvas, "Balken", Box::at({0.5f, 0.3f}, {840, 36}), kDivider);
    Box fillBox = Box::at({0.0f, 0.5f}, {840, 36});
    fillBox.pivot = {0.0f, 0.5f};
    SceneObject* fill = makePanel(track, "ScalePoint", fillBox, kAccent);
    RectTransform::of(*fill).setLocalScale({0.0f, 1.0f, 1.0f});

    // Left-aligned in a centred box, so the dots grow without moving the words.
    Text* text = makeLabel(canvas, "LoadingText", Initialisation::kLoadingText, Box::at({0.5f, 0.24f}, {600, 90}),
                           kFontBody, TextAnchor::MiddleLeft, kTextMuted);

    init->ScalePoint = fill;
    init->LoadingText = &text->object();
}

}  // namespace korva
