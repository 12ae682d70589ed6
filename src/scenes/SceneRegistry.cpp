#include "SceneRegistry.h"

#include "DemoScene.h"
#include "platform/engine/Engine.h"

namespace korva {

void registerAllScenes(Engine& engine) {
    engine.registerScene(DemoScene::kName, DemoScene::build);
}

}  // namespace korva
