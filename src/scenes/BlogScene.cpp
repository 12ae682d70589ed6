/*
 * Builds the blog screen: the controller comes first, because the header and the button on the
 * canvas are given handlers that call it. Those handlers hold a Ref and look it up at each click,
 * so a click does nothing once the Ref yields null.
 */
#include "BlogScene.h"

#include "Style.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Image.h"
#include "shell/SceneController_03_4.h"

namespace korva {

void BlogScene::build(Scene& scene) {
    using namespace style;
    auto* controller = scene.create("03.4_SceneController")->addComponent<SceneController_03_4>();
    Ref<SceneController_03_4> c(controller);
    // Makes a click handler from a member function. The inner lambda copies both the Ref and the
    // function pointer, since it is kept beyond build, whose locals are gone by then.
    auto call = [c](void (SceneController_03_4::*handler)()) {
        return [c, handler] {
            if (SceneController_03_4* target = c.get()) (target->*handler)();
        };
    };

    SceneObject* canvas = makeCanvas(scene);
    makeHeader(canvas, "Heimwerkerblog", "Close_Heimwerkerblog", call(&SceneController_03_4::Close_Heimwerkerblog));

    SceneObject* card = makePanel(canvas, "Blogkarte", Box::topStrip(820.0f, kHeaderHeight + 80.0f, kMargin));
    SceneObject* icon = makePanel(card, "Blogkarte Icon", Box::at({0.5f, 1.0f}, {200.0f, 200.0f}, {0.0f, -170.0f}),
                                  kAccent);
    icon->getComponent<Image>()->sprite = iconSprite(Icon::Hammer);
    icon->getComponent<Image>()->preserveAspect = true;
    makeLabel(card, "Überschrift", "Ideen für Ihr Zuhause", Box::topStrip(110.0f, 300.0f, kMargin), kFontTitle);
    makeLabel(card, "Beschreibung",
              "Anleitungen, Tipps und Inspiration rund ums Heimwerken – vom Bodenverlegen bis zur Renovierung. "
              "Der Blog öffnet sich in Ihrem Browser.",
              Box::topStrip(340.0f, 430.0f, kMargin), kFontBody, TextAnchor::UpperCenter, kTextMuted);

    // The card starts 80 below the header and is 820 high, so 80 + 820 + 80 = 980 leaves the same
    // gap above the button.
    makeButton(canvas, "Blog", "Zum Heimwerkerblog", Icon::Globe, "OpenBlog", call(&SceneController_03_4::OpenBlog),
               Box::topStrip(kButtonHeight, kHeaderHeight + 980.0f, kMargin), ButtonLook::Primary);
}

}  // namespace korva
