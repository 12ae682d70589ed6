#include "SceneRegistry.h"

#include "CheckDataScene.h"
#include "DemoScene.h"
#include "LoadDataScene.h"
#include "platform/engine/Engine.h"

namespace korva {

void registerAllScenes(Engine& engine) {
    engine.registerScene(DemoScene::kName, DemoScene::build);
    engine.registerScene(CheckDataScene::kName, CheckDataScene::build);
    engine.registerScene(LoadDataScene::kName, LoadDataScene::build);
}

}  // namespace korva
