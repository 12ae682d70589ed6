/*
 * Shows a modal card when the preferences store has a notice to hand out, and otherwise leaves the
 * canvas untouched. A full-screen button forms the shade and the card is its child, so hiding the
 * shade's object hides everything at once.
 */
#include "StorageNotice.h"

#include "Style.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace korva {

using namespace style;

void StorageNotice::addIfDue(Scene& scene, SceneObject* canvas) {
    Preferences* prefs = scene.engine().services().prefs;
    // takeNotice comes last because it uses the notice up: without a canvas to show it on, the
    // notice must stay in the store.
    if (!canvas || !prefs || !prefs->takeNotice()) return;

    // The shade is the button, so a press anywhere closes the notice.
    Button* shade = makeButton(canvas, kName, "", Icon::None, "close_SpeicherHinweis", {}, Box::fill(), ButtonLook::Plain);
    SceneObject* shadeObject = &shade->object();
    shadeObject->getComponent<Image>()->color = kShade;
    Ref<SceneObject> self(shadeObject);
    shade->onClick.addListener("close_SpeicherHinweis", [self] {
        if (SceneObject* o = self.get()) o->setActive(false);
    });

    SceneObject* card = makePanel(shadeObject, std::string(kName) + " Karte", Box::at({0.5f, 0.5f}, {900.0f, 520.0f}));
    // The card lies over the shade; as a raycast target it would catch the presses meant to close
    // the notice.
    card->getComponent<Image>()->raycastTarget = false;
    makePanel(card, std::string(kName) + " Linie", Box::topStrip(12.0f), kAccent)->getComponent<Image>()->raycastTarget =
        false;
    makeLabel(card, std::string(kName) + " Meldung", Preferences::kCannotSaveNotice, Box::topStrip(200.0f, 60.0f, kMargin),
              kFontTitle);
    makeLabel(card, std::string(kName) + " Detail", kDetail, Box::topStrip(120.0f, 270.0f, kMargin), kFontBody,
              TextAnchor::MiddleCenter, kTextMuted);
    makeLabel(card, std::string(kName) + " Fußzeile", "Zum Schließen tippen", Box::bottomStrip(90.0f, 20.0f),
              kFontSmall, TextAnchor::MiddleCenter, kTextMuted);
}

}  // namespace korva
