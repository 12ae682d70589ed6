/*
 * Lays out two centred labels, one 80 above and one 60 below the middle, then creates a separate
 * object whose `start` component carries on once the scene runs.
 */
#include "EntryScene.h"

#include "Style.h"
#include "platform/engine/Scene.h"
#include "shell/start.h"

namespace korva {

void EntryScene::build(Scene& scene) {
    using namespace style;
    SceneObject* canvas = makeCanvas(scene);
    makeLabel(canvas, "Titel", "Korva", Box::at({0.5f, 0.5f}, {900.0f, 200.0f}, {0.0f, 80.0f}), 120,
              TextAnchor::MiddleCenter, kAccent);
    makeLabel(canvas, "Untertitel", "Böden zum Ausprobieren", Box::at({0.5f, 0.5f}, {900.0f, 100.0f}, {0.0f, -60.0f}),
              kFontBody, TextAnchor::MiddleCenter, kTextMuted);
    scene.create("start")->addComponent<start>();
}

}  // namespace korva
