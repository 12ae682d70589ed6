/*
 * Hands the engine a name and a build function for each scene; the functions are passed on, not
 * called here. Along the way it fills the slot through which the home scene reaches the market
 * finder and calls the registration functions of two editor parts.
 */
#include "SceneRegistry.h"

#include "BlogScene.h"
#include "CategoriesScene.h"
#include "CheckDataScene.h"
#include "DemoScene.h"
#include "EditorAr.h"
#include "EditorPanels.h"
#include "EditorScene.h"
#include "EntryScene.h"
#include "FavoritesScene.h"
#include "HomeScene.h"
#include "LegalScene.h"
#include "LoadDataScene.h"
#include "MarketPanel.h"
#include "PlaceholderScene.h"
#include "platform/engine/Engine.h"

namespace korva {

void registerAllScenes(Engine& engine) {
    engine.registerScene(DemoScene::kName, DemoScene::build);
    engine.registerScene(EntryScene::kName, EntryScene::build);
    engine.registerScene(HomeScene::kName, HomeScene::build);
    // Must run before a home scene is built, since a slot that is still null leaves its panel
    // empty.
    marketFinderBuilder() = buildMarketFinder;
    engine.registerScene(PlaceholderScene::kName, PlaceholderScene::build);
    engine.registerScene(LegalScene::kName, LegalScene::build);
    engine.registerScene(BlogScene::kName, BlogScene::build);
    engine.registerScene(CheckDataScene::kName, CheckDataScene::build);
    engine.registerScene(LoadDataScene::kName, LoadDataScene::build);
    engine.registerScene(EditorScene::kName, EditorScene::build);
    EditorAr::registerExtension();
    EditorPanels::registerExtension();
    engine.registerScene(FavoritesScene::kName, FavoritesScene::build);
    engine.registerScene(CategoriesScene::kName, CategoriesScene::build);
}

}  // namespace korva
