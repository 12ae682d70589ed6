/*
 * Builds a static page: a header with a back control, a centred card with an icon and two texts,
 * and a button along the bottom. Both controls share one closure that asks the scene's navigation
 * component to go home, so they behave alike.
 */
#include "PlaceholderScene.h"

#include "HomeScene.h"
#include "Style.h"
#include "browser/DefaultController.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Image.h"

namespace korva {

void PlaceholderScene::build(Scene& scene) {
    using namespace style;
    SceneObject* canvas = makeCanvas(scene);
    Ref<DefaultController> navigation = addNavigation(scene);
    // The Ref is looked up at each press, so a press does nothing once it yields null.
    auto goHome = [navigation] {
        if (DefaultController* n = navigation.get()) n->goToHome();
    };
    makeHeader(canvas, "Bald verfügbar", kHomeHandler, goHome);

    SceneObject* card = makePanel(canvas, "Hinweiskarte", Box::at({0.5f, 0.5f}, {960.0f, 900.0f}, {0.0f, 60.0f}));
    SceneObject* icon = makePanel(card, "Hinweiskarte Icon", Box::at({0.5f, 1.0f}, {220.0f, 220.0f}, {0.0f, -200.0f}),
                                  kAccent);
    icon->getComponent<Image>()->sprite = iconSprite(Icon::Hammer);
    icon->getComponent<Image>()->preserveAspect = true;
    // Measured from the card's top, the icon covers 90 to 310, this text 370 to 570 and the
    // explanation 620 to 820.
    makeLabel(card, "Meldung", kMessage, Box::at({0.5f, 0.5f}, {840.0f, 200.0f}, {0.0f, -20.0f}), kFontTitle);
    makeLabel(card, "Erklärung", "Wir arbeiten daran. Schauen Sie bald wieder vorbei!",
              Box::at({0.5f, 0.0f}, {840.0f, 200.0f}, {0.0f, 180.0f}), kFontBody, TextAnchor::MiddleCenter,
              kTextMuted);

    makeButton(canvas, "ZurückZumStart", "Zurück zum Start", Icon::Back, kHomeHandler, goHome,
               Box::bottomStrip(kButtonHeight, 160.0f, kMargin), ButtonLook::Primary);
}

}  // namespace korva
