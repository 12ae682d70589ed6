#include "CheckingData.h"

#include "CatalogueClient.h"
#include "CatalogueEntry.h"
#include "favourites/FavoritesStore.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/ServerTime.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"

namespace korva {

CheckingData::CheckingData() = default;
CheckingData::~CheckingData() = default;

void CheckingData::Start() {
    Services& services = engine().services();
    if (!services.http || !services.files || !services.prefs) {
        Log::error("CheckingData: Netz, Datenordner oder Einstellungsspeicher fehlt");
        engine().loadScene(kHomeScene);
        return;
    }
    std::string address = services.settings ? CatalogueClient::serviceUrl(*services.settings) : std::string();
    client_ = std::make_unique<CatalogueClient>(*services.http, address);
    store_.emplace(*services.files);
    startRoutine(opening());
}

Routine CheckingData::opening() {
    Services& services = engine().services();
    if (Device* device = services.device; device && device->permission(Device::kStoragePermission) != PermissionState::Granted)
        device->requestPermission(Device::kStoragePermission);
    path = store_->pictureFolder();
    CheckDataPath();
    FavoritesStore(*services.prefs).loadOlderFormat();
    startRoutine(getActualTime());

    auto probe = client_->probe();
    co_await probe->wait();

    Device* device = engine().services().device;
    if (device && device->reachability() == Reachability::NotReachable) {
        engine().loadScene(kHomeScene);
    } else if (engine().services().prefs->getInt(CatalogueStore::kErsteInstallation) == 1) {
        startRoutine(setJsonString("request", "kategorie"));
        startRoutine(setJsonString("request", "bodenbelag"));
    } else {
        // A first installation loads at once; without the server's time that
        // load would record 0 and every later start would offer it all again.
        if (!timeRequest_->done()) co_await timeRequest_->wait();
        takeServerTime();
        Checkbox_Ja();
    }
}

Routine CheckingData::setJsonString(std::string name, std::string value) {
    auto request = client_->formRequest(name, value);
    co_await request->wait();
    CheckNewDataset(*request);
}

Routine CheckingData::getActualTime() {
    timeRequest_ = client_->formRequest("request", "zeit");
    auto request = timeRequest_;
    co_await request->wait();
    takeServerTime();
}

// An answer that failed keeps its body out: an error page must not pass for
// a time stamp.
void CheckingData::takeServerTime() {
    if (AktuelleServerZeit.empty() && timeRequest_ && timeRequest_->ok()) AktuelleServerZeit = timeRequest_->body();
}

std::int32_t CheckingData::SetActuallTimeStamp(const std::string& zeit) { return readServerTime(zeit).value_or(0); }

void CheckingData::CheckNewDataset(const HttpRequest& JsonRequest) {
    std::int32_t lastLoad = engine().services().prefs->getInt(CatalogueStore::kLetzteAktualisierung);
    BeideDatensätze += newerEntryCount(CatalogueClient::listOf(JsonRequest), lastLoad);
    if (BeideDatensätze != 0) {
        if (Abfrage1) {
            Log::info("Neue Daten verfügbar: " + std::to_string(BeideDatensätze) + " Einträge");
            if (SceneObject* panel = CheckbockLoadNewData.get()) panel->setActive(true);
        }
    } else if (Abfrage1) {
        engine().loadScene(kHomeScene);
    }
    Abfrage1 = true;
}

void CheckingData::Checkbox_Ja() {
    Preferences& prefs = *engine().services().prefs;
    prefs.setInt(CatalogueStore::kNeueAktualisierung, SetActuallTimeStamp(AktuelleServerZeit));
    engine().loadScene(kLoadScene);
    prefs.setInt(CatalogueStore::kErsteInstallation, 1);
}

void CheckingData::Checkbox_Nein() { engine().loadScene(kHomeScene); }

void CheckingData::CheckDataPath() {
    if (store_) store_->ensurePictureFolder();
}

}  // namespace korva
