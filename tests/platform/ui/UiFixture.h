#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace korva::test {

// An engine with input and the UI system wired as the app wires them, and a
// canvas sized for the engine's screen.
class UiFixture : public ::testing::Test {
protected:
    explicit UiFixture(glm::ivec2 screen = {1080, 1920}) : engine(ClockMode::Virtual, screen) {
        Log::setSink(nullptr);
        Log::clear();
        engine.setInput(&input);
        engine.addSystem(&input);
        engine.addSystem(&ui);
        canvasObject = scene().create("Canvas");
        canvas = canvasObject->addComponent<Canvas>();
        canvas->refresh(screen);
    }

    Scene& scene() { return engine.scene(); }

    // An element under `parent` with coinciding anchors.
    RectTransform& element(const std::string& name, SceneObject* parent, glm::vec2 anchor, glm::vec2 pivot,
                           glm::vec2 size, glm::vec2 anchored) {
        SceneObject* o = scene().create(name, parent);
        RectTransform& rt = RectTransform::of(*o);
        rt.setAnchors(anchor);
        rt.setPivot(pivot);
        rt.setSizeDelta(size);
        rt.setAnchoredPosition(anchored);
        return rt;
    }

    Image* image(const std::string& name, SceneObject* parent, glm::vec2 center, glm::vec2 size,
                 glm::vec4 color = glm::vec4(1.0f)) {
        // Anchored at the canvas's lower left, so `center` is in screen pixels at scale 1.
        RectTransform& rt = element(name, parent, {0, 0}, {0.5f, 0.5f}, size, center);
        auto* img = rt.object().addComponent<Image>();
        img->color = color;
        return img;
    }

    Engine engine;
    Input input;
    UiSystem ui;
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace korva::test
