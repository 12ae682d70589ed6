/*
 * Opens the configured blog address through PageOpener and leads back to the home scene.
 */
#include "SceneController_03_4.h"

#include "PageOpener.h"
#include "SceneNames.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"

namespace korva {

void SceneController_03_4::OpenBlog() {
    Services& services = engine().services();
    const std::string address = services.settings ? services.settings->blogUrl() : std::string();
    // With the empty path, join() keeps the address unchanged, trailing slashes included.
    PageOpener::open(services.device, "OpenBlog", "blogUrl", address, {});
}

void SceneController_03_4::Close_Heimwerkerblog() { engine().loadScene(scenes::kHome); }

}  // namespace korva
