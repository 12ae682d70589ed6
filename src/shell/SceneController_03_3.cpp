/*
 * Joins the configured legal base address with a fixed path per page and leaves the opening to
 * PageOpener.
 */
#include "SceneController_03_3.h"

#include "PageOpener.h"
#include "SceneNames.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"

namespace korva {

void SceneController_03_3::openLegalPage(const std::string& handler, const char* path) {
    Services& services = engine().services();
    // Without a settings service the base is empty, which PageOpener::open handles like a missing
    // setting: it warns and returns false.
    const std::string base = services.settings ? services.settings->legalBaseUrl() : std::string();
    PageOpener::open(services.device, handler, "legalBaseUrl", base, path);
}

void SceneController_03_3::OpenDatenschutz() { openLegalPage("OpenDatenschutz", kDatenschutzPath); }
void SceneController_03_3::OpenAGB() { openLegalPage("OpenAGB", kAgbPath); }
void SceneController_03_3::Close_Rechtliches() { engine().loadScene(scenes::kHome); }

}  // namespace korva
