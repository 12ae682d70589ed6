#pragma once

namespace korva {

class Scene;
class SceneObject;

// Fills the market finder panel of the home menu: `marktfinden` is the hidden
// panel (its close control bound to close_Marktfinden is already there), with
// an empty child "Marktfinden Inhalt" for the content; `homeCanvas` is the
// home menu's canvas, for a control that opens the panel.
//
// Defined in MarketPanel.cpp by the market finder. HomeScene calls it through
// marketFinderBuilder(), which the scene registry sets to buildMarketFinder:
// a slot rather than a weak default, because a weak default inside the
// static scenes library would keep the linker from ever pulling in the real
// definition.
void buildMarketFinder(Scene& scene, SceneObject* homeCanvas, SceneObject* marktfinden);

using MarketFinderBuilder = void (*)(Scene& scene, SceneObject* homeCanvas, SceneObject* marktfinden);

// The builder HomeScene calls; null (the panel stays empty) until set.
inline MarketFinderBuilder& marketFinderBuilder() {
    static MarketFinderBuilder builder = nullptr;
    return builder;
}

}  // namespace korva
