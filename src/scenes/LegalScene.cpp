/*
 * Builds a page with a header, a short introduction and two buttons, each bound to a method of
 * SceneController_03_3. The controller is created first because the callbacks hold a Ref to it;
 * the build itself opens nothing.
 */
#include "LegalScene.h"

#include "Style.h"
#include "platform/engine/Scene.h"
#include "shell/SceneController_03_3.h"

namespace korva {

void LegalScene::build(Scene& scene) {
    using namespace style;
    auto* controller = scene.create("03.3_SceneController")->addComponent<SceneController_03_3>();
    Ref<SceneController_03_3> c(controller);
    // Makes a press callback from a controller method. The controller is looked up at each press,
    // and a press without one does nothing.
    auto call = [c](void (SceneController_03_3::*handler)()) {
        return [c, handler] {
            if (SceneController_03_3* target = c.get()) (target->*handler)();
        };
    };

    SceneObject* canvas = makeCanvas(scene);
    makeHeader(canvas, "Rechtliches", "Close_Rechtliches", call(&SceneController_03_3::Close_Rechtliches));

    makeLabel(canvas, "Einleitung",
              "Hier finden Sie unsere Datenschutzerklärung und unsere Allgemeinen Geschäftsbedingungen. "
              "Die Seiten öffnen sich in Ihrem Browser.",
              Box::topStrip(300.0f, kHeaderHeight + 80.0f, kMargin), kFontBody, TextAnchor::UpperLeft);

    // The introduction ends 380 below the header, so the first button follows 60 after it.
    const float first = kHeaderHeight + 440.0f;
    makeButton(canvas, "Datenschutz", "Datenschutzerklärung", Icon::Document, "OpenDatenschutz",
               call(&SceneController_03_3::OpenDatenschutz), Box::topStrip(kButtonHeight, first, kMargin));
    makeButton(canvas, "AGB", "Geschäftsbedingungen (AGB)", Icon::Document, "OpenAGB",
               call(&SceneController_03_3::OpenAGB), Box::topStrip(kButtonHeight, first + kButtonHeight + kGap, kMargin));
}

}  // namespace korva
