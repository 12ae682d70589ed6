/*
 * Places the covering chooser on a canvas of its own, with separate content objects for categories
 * and coverings, and wires its two ways out through the DefaultController that the chooser
 * returns.
 */
#include "CategoriesScene.h"

#include <memory>

#include "EditorPanels.h"
#include "Style.h"
#include "browser/DefaultController.h"
#include "browser/ShowBodenbelaege.h"
#include "platform/IMG2Sprite.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace korva {

void CategoriesScene::build(Scene& scene) {
    scene.create("IMG2Sprite")->addComponent<IMG2Sprite>();
    SceneObject* canvas = style::makeCanvas(scene);
    SceneObject* kategorien = scene.create("Kategorie_Content", canvas);
    SceneObject* belaege = scene.create("Belag_Content", canvas);

    // The back control needs the navigation, which the chooser makes.
    auto navigation = std::make_shared<Ref<DefaultController>>();
    // The lambda shares a holder that is still empty here and is filled by the reset after
    // buildChooser. Capturing a plain Ref at this point would copy the empty one for good.
    EditorPanels::Exit home{"goToHome", [navigation] {
                                if (DefaultController* c = navigation->get()) c->goToHome();
                            }};
    EditorPanels::Chooser chooser = EditorPanels::buildChooser(scene, *kategorien, *belaege, home);
    navigation->reset(chooser.categories);
    Ref<DefaultController> c(chooser.categories);
    chooser.coverings->afterSelection = [c] {
        if (DefaultController* controller = c.get()) controller->goToEditor();
    };
    belaege->setActive(false);
}

}  // namespace korva
