/*
 * Builds the waiting labels, the CheckingData component and the question panel, then ties them
 * together in both directions: the component gets the hint and the panel, and the two buttons call
 * back into it through a Ref tested at each click. The panel is created after the labels, so as a
 * later sibling it is drawn over them, and it starts inactive.
 */
#include "CheckDataScene.h"

#include "Style.h"
#include "catalogue/CheckingData.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"

namespace korva {

using namespace style;

void CheckDataScene::build(Scene& scene) {
    SceneObject* canvas = makeCanvas(scene);
    makeLabel(canvas, "Titel", "Katalog wird geprüft", Box::at({0.5f, 0.6f}, {960, 140}), kFontTitle);
    Text* hint = makeLabel(canvas, "Hinweis", "Einen Moment bitte …", Box::at({0.5f, 0.53f}, {960, 100}), kFontBody,
                           TextAnchor::MiddleCenter, kTextMuted);

    SceneObject* checker = scene.create("CheckingData");
    auto* check = checker->addComponent<CheckingData>();
    check->Hinweis = &hint->object();
    Ref<CheckingData> handler(check);

    // The question shades the whole screen, so nothing behind it takes a tap.
    SceneObject* panel = makePanel(canvas, "CheckbockLoadNewData", Box::fill(), kShade);
    SceneObject* card = makePanel(panel, "Karte", Box::at({0.5f, 0.5f}, {960, 680}), kSurface);
    makeLabel(card, "Frage", kQuestion, Box::at({0.5f, 0.5f}, {840, 280}, {0, 150}), kFontTitle);
    // What remains of the card's 960 after two margins and the gap is halved. The button centres
    // then lie (buttonWidth + kGap) / 2 to the left and right of the middle.
    const float buttonWidth = (960 - 2 * kMargin - kGap) / 2;
    // -340 is the lower edge of the 680 high card, measured from its centre.
    const float buttonY = -340 + kMargin + kButtonHeight / 2;
    makeButton(card, "Checkbox_Nein", kNoLabel, Icon::None, "Checkbox_Nein",
               [handler] {
                   if (auto* c = handler.get()) c->Checkbox_Nein();
               },
               Box::at({0.5f, 0.5f}, {buttonWidth, kButtonHeight}, {-(buttonWidth + kGap) / 2, buttonY}),
               ButtonLook::Secondary);
    makeButton(card, "Checkbox_Ja", kYesLabel, Icon::None, "Checkbox_Ja",
               [handler] {
                   if (auto* c = handler.get()) c->Checkbox_Ja();
               },
               Box::at({0.5f, 0.5f}, {buttonWidth, kButtonHeight}, {(buttonWidth + kGap) / 2, buttonY}),
               ButtonLook::Primary);
    check->CheckbockLoadNewData = panel;
    panel->setActive(false);
}

}  // namespace korva
