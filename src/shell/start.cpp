/*
 * Switches to the check scene as soon as the component starts.
 */
#include "start.h"

#include "SceneNames.h"
#include "platform/engine/Engine.h"

namespace korva {

void start::Start() { engine().loadScene(scenes::kCheckData); }

}  // namespace korva
