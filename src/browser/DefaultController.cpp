#include "DefaultController.h"

#include "browser/ShowKategorien.h"
#include "catalogue/CatalogueClient.h"
#include "catalogue/CatalogueStore.h"
#include "platform/storage/Preferences.h"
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

// The grid is there at once from the lists the last load stored, so the
// panel is never empty while the service is slow or out of reach; a fresh
// list that differs rebuilds it when it comes. A list that does not come
// leaves the stored one standing.
Routine DefaultController::load() {
    HttpClient* http = engine().services().http;
    const Preferences* stored = engine().services().prefs;
    if (stored) {
        JSON_Kategorien = stored->getString(CatalogueStore::kCategoryListText);
        JSON_Bodenbelaege = stored->getString(CatalogueStore::kCoveringListText);
        if (Json::parseList(JSON_Kategorien).size() > 0) selectKategorie();
    }
    // Nothing stored: the panel says so at once rather than stand empty for
    // as long as the service takes to answer or fail.
    showNoCatalogue();
    if (!http || url.empty()) {
        Log::error("DefaultController: kein HTTP-Client oder keine Katalogadresse");
        co_return;
    }
    const std::string shown = built_ ? JSON_Kategorien : std::string();
    CatalogueClient client(*http, url);
    std::string kategorien, bodenbelaege;
    co_await client.fetchLists(kategorien, bodenbelaege, stored);
    JSON_Bodenbelaege = std::move(bodenbelaege);
    JSON_Kategorien = std::move(kategorien);
    showNoCatalogue();
    if (built_ && JSON_Kategorien == shown) co_return;
    selectKategorie();
}

void DefaultController::showNoCatalogue() {
    if (auto* grid = object().getComponent<ShowKategorien>()) grid->showNoCatalogue(!Json::parse(JSON_Kategorien).isArray());
}

void DefaultController::selectKategorie() {
    if (built_) {
        Kategorien.assign(kInitialSlots, std::string());
        KategorienNumber.assign(kInitialSlots, std::string());
        if (auto* grid = object().getComponent<ShowKategorien>()) grid->clearKategorien();
    }
    built_ = true;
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
