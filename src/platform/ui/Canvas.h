#pragma once
#include <glm/glm.hpp>

#include "platform/engine/Component.h"

namespace korva {

class RectTransform;

// The root of a screen-space UI tree. Its rectangle is the screen measured
// in reference units: the layout is written for a 1080 x 1920 portrait
// screen, and the whole tree is scaled by the smaller of the two ratios
// screen / reference, so the reference layout always fits on screen; the
// spare length of the other axis widens the canvas rectangle.
//
// The canvas object's Transform is placed so that world units are screen
// pixels from the bottom left: the pivot (centre) at the screen's centre,
// scaled by scaleFactor(). A canvas below another canvas is part of that
// one's tree and drives nothing.
class Canvas : public Cloneable<Canvas> {
public:
    static constexpr glm::vec2 kReferenceResolution{1080.0f, 1920.0f};

    int sortOrder = 0;  // higher draws later, i.e. in front

    static float scaleFor(glm::ivec2 screen);

    // Sizes and places the canvas for a screen; called every UI frame and
    // when the canvas awakes.
    void refresh(glm::ivec2 screen);
    float scaleFactor() const { return scale_; }
    bool isRootCanvas() const;
    RectTransform& rectTransform() const;

    void Awake() override;

private:
    float scale_ = 1.0f;
};

}  // namespace korva
