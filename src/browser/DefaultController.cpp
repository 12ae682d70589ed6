#include "DefaultController.h"

#include "browser/ShowKategorien.h"
#include "catalogue/CatalogueClient.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "shell/SceneNames.h"

namespace korva {

// A scene that uses only the navigation has no grid to fill and so no
// reason to ask the service.
void DefaultController::Start() {
    if (!object().getComponent<ShowKategorien>()) return;
    if (url.empty())
        if (Settings* settings = engine().services().settings) url = CatalogueClient::serviceUrl(*settings);
    startRoutine(load());
}

// As with every catalogue list, the outcome of a transfer is not examined:
// a failed one leaves an empty body, which reads as no categories.
Routine DefaultController::load() {
    HttpClient* http = engine().services().http;
    if (!http || url.empty()) {
        Log::error("DefaultController: kein HTTP-Client oder keine Katalogadresse");
        co_return;
    }
    CatalogueClient client(*http, url);
    co_await client.fetchLists(JSON_Kategorien, JSON_Bodenbelaege);
    selectKategorie();
}

void DefaultController::selectKategorie() {
    JsonValue list = Json::parseList(JSON_Kategorien);
    if (list.size() > Kategorien.size()) {
        Kategorien.resize(list.size());
        KategorienNumber.resize(list.size());
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        Kategorien[i] = list.at(i)["category"].text();
        KategorienNumber[i] = list.at(i)["id"].text();
    }
    Log::info(std::string(kLoadedLine) + ": " + std::to_string(list.size()));
    if (auto* grid = object().getComponent<ShowKategorien>()) grid->CreateKategorien();
}

void DefaultController::goToHome() { engine().loadScene(scenes::kHome); }

void DefaultController::goToFavoriten() { engine().loadScene(scenes::kFavoriten); }

void DefaultController::goToCategory() { engine().loadScene(scenes::kKategorien); }

void DefaultController::goToEditor() { engine().loadScene(scenes::kEditor); }

}  // namespace korva
