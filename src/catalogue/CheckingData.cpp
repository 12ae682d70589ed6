#include "CheckingData.h"

#include "CatalogueClient.h"
#include "CatalogueEntry.h"
#include "CatalogueStatus.h"
#include "LoadAhead.h"
#include "LoadPlan.h"
#include "favourites/FavoritesStore.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/ServerTime.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Text.h"

namespace korva {

CheckingData::CheckingData() = default;
CheckingData::~CheckingData() = default;

void CheckingData::Start() {
    Services& services = engine().services();
    if (!services.http || !services.files || !services.prefs) {
        Log::error("CheckingData: Netz, Datenordner oder Einstellungsspeicher fehlt");
        dropLoadAhead();
        engine().loadScene(kHomeScene);
        return;
    }
    std::string address = services.settings ? CatalogueClient::serviceUrl(*services.settings) : std::string();
    client_ = std::make_unique<CatalogueClient>(*services.http, address);
    store_.emplace(*services.files);
    startRoutine(opening());
    // The probe and the time go out now, not at the next frame's poll: the
    // service answers while this first frame is drawn.
    services.http->poll();
}

Routine CheckingData::opening() {
    Services& services = engine().services();
    CatalogueStatus& status = CatalogueStatus::instance();
    status.upToDate = false;
    if (Device* device = services.device; device && device->permission(Device::kStoragePermission) != PermissionState::Granted)
        device->requestPermission(Device::kStoragePermission);
    path = store_->pictureFolder();
    CheckDataPath();
    FavoritesStore(*services.prefs).loadOlderFormat();
    startedAt_ = std::chrono::steady_clock::now();
    startRoutine(getActualTime());

    say(kWaitProbe);
    startRoutine(watchService());
    auto probe = client_->probe();
    co_await probe->wait();
    if (decided_) co_return;

    Device* device = engine().services().device;
    if (device && device->reachability() == Reachability::NotReachable) {
        goOffline("kein Netz");
        co_return;
    }
    if (!probe->ok()) {
        goOffline(CatalogueClient::failureText(*probe));
        co_return;
    }
    status.offline = false;
    status.offlineReason.clear();
    Preferences& prefs = *engine().services().prefs;
    const bool installed = prefs.getInt(CatalogueStore::kErsteInstallation) == 1;
    const bool firstLoadCut = installed && prefs.getInt(CatalogueStore::kFirstLoadOpen) == 1;
    if (installed && !firstLoadCut) {
        waitingFor_ = Waiting::Lists;
        say(kWaitLists);
        startRoutine(setJsonString("request", "kategorie"));
        startRoutine(setJsonString("request", "bodenbelag"));
        co_return;
    }
    // A first installation loads at once, and so does one whose first load
    // was cut short: the person said yes to it already. Without the
    // server's time that load stays incomplete, so it is waited for.
    waitingFor_ = Waiting::Time;
    // Said only when there is a wait: a time already there goes on at once,
    // and a new line of text would cost this last frame its layout.
    if (!timeRequest_->done()) say(kWaitTime);
    while (!timeRequest_->done() && !expired()) co_await NextFrame{};
    if (firstLoadCut) Log::info("Erste Ladung wurde unterbrochen; sie wird fortgesetzt");
    decided_ = true;
    acceptLoad();
}

// Time is measured on the real clock: it is the service that is waited for,
// and a headless run's frames go by faster than real time.
Routine CheckingData::watchService() {
    while (!decided_) {
        if (waitingFor_ != Waiting::Time && expired()) {
            goOffline("keine Antwort in " + std::to_string(static_cast<int>(aufgebenNachSekunden)) + " s");
            co_return;
        }
        co_await NextFrame{};
    }
}

bool CheckingData::expired() const {
    return std::chrono::steady_clock::now() - startedAt_ > std::chrono::duration<double>(aufgebenNachSekunden);
}

void CheckingData::goOffline(const std::string& reason) {
    if (decided_) return;
    decided_ = true;
    dropLoadAhead();
    CatalogueStatus& status = CatalogueStatus::instance();
    status.offline = true;
    status.offlineReason = reason;
    status.updateAsked = false;
    Log::warning("Katalogdienst nicht erreichbar (" + reason + "); es gilt der gespeicherte Katalog");
    engine().loadScene(kHomeScene);
}

void CheckingData::say(const char* text) {
    if (SceneObject* hint = Hinweis.get())
        if (auto* label = hint->getComponent<Text>()) label->setText(text);
}

Routine CheckingData::setJsonString(std::string name, std::string value) {
    auto request = client_->formRequest(name, value);
    (value == "kategorie" ? categoryAnswer_ : coveringAnswer_) = request;
    co_await request->wait();
    CheckNewDataset(*request);
}

Routine CheckingData::getActualTime() {
    timeRequest_ = client_->formRequest("request", "zeit");
    auto request = timeRequest_;
    co_await request->wait();
    if (!request->ok()) Log::warning("Serverzeit nicht geladen (" + CatalogueClient::failureText(*request) + ")");
    takeServerTime();
}

// An answer that failed keeps its body out: an error page must not pass for
// a time stamp.
void CheckingData::takeServerTime() {
    if (AktuelleServerZeit.empty() && timeRequest_ && timeRequest_->ok()) AktuelleServerZeit = timeRequest_->body();
}

std::int32_t CheckingData::SetActuallTimeStamp(const std::string& zeit) { return readServerTime(zeit).value_or(0); }

std::string CheckingData::listName(const HttpRequest& request) const {
    return &request == categoryAnswer_.get() ? "kategorie" : "bodenbelag";
}

// Counts what both answers together leave to load; the second answer
// decides. A list that does not come means the service is not usable now.
void CheckingData::CheckNewDataset(const HttpRequest& JsonRequest) {
    if (decided_) return;
    if (!CatalogueClient::listArrived(JsonRequest)) {
        Log::warning("Startprüfung: Liste " + listName(JsonRequest) + " nicht geladen (" +
                     CatalogueClient::failureText(JsonRequest) + ")");
        listFailed_ = true;
    }
    if (!Abfrage1) {
        Abfrage1 = true;
        return;
    }
    if (listFailed_) {
        goOffline("Liste nicht geladen");
        return;
    }
    LoadPlan plan = LoadPlan::make(CatalogueClient::listOf(*categoryAnswer_), CatalogueClient::listOf(*coveringAnswer_),
                                   *store_, *engine().services().prefs);
    BeideDatensätze = static_cast<std::int32_t>(plan.dueEntries());
    decided_ = true;
    CatalogueStatus& status = CatalogueStatus::instance();
    if (BeideDatensätze != 0) {
        Log::info("Neue Daten verfügbar: " + std::to_string(BeideDatensätze) + " Einträge");
        status.updateAsked = false;
        if (SceneObject* panel = CheckbockLoadNewData.get()) panel->setActive(true);
        return;
    }
    Log::info(kUpToDate);
    dropLoadAhead();
    status.upToDate = status.updateAsked;
    status.updateAsked = false;
    engine().loadScene(kHomeScene);
}

// A yes that comes before the server's time waits for it (as long as the
// service is waited for at all), so a quick tap does not make the load
// incomplete.
void CheckingData::Checkbox_Ja() {
    decided_ = true;
    if (timeRequest_ && !timeRequest_->done()) {
        if (SceneObject* panel = CheckbockLoadNewData.get()) panel->setActive(false);
        say(kWaitTime);
        startRoutine(acceptWhenTimeIsThere());
        return;
    }
    acceptLoad();
}

Routine CheckingData::acceptWhenTimeIsThere() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(aufgebenNachSekunden);
    while (!timeRequest_->done() && std::chrono::steady_clock::now() < until) co_await NextFrame{};
    acceptLoad();
}

void CheckingData::acceptLoad() {
    takeServerTime();
    Preferences& prefs = *engine().services().prefs;
    std::vector<PrefWrite> writes;
    // No made-up stamp: without the server's time the load keeps the old
    // ones and counts as incomplete.
    if (auto time = readServerTime(AktuelleServerZeit)) {
        writes.push_back(PrefWrite::setInt(CatalogueStore::kNeueAktualisierung, *time));
        writes.push_back(PrefWrite::setInt(CatalogueStore::kLoadWithoutServerTime, 0));
    } else {
        Log::warning("Serverzeit fehlt; die Ladung behält LetzteAktualisierung und gilt als unvollständig");
        writes.push_back(PrefWrite::setInt(CatalogueStore::kLoadWithoutServerTime, 1));
    }
    // One commit for all of it: each is a flush to disk standing between
    // the yes and the first picture, and the marks belong together anyway.
    if (prefs.getInt(CatalogueStore::kErsteInstallation) != 1) {
        writes.push_back(PrefWrite::setInt(CatalogueStore::kFirstLoadOpen, 1));
        writes.push_back(PrefWrite::setInt(CatalogueStore::kErsteInstallation, 1));
    }
    prefs.writeBatch(writes);
    engine().loadScene(kLoadScene);
}

void CheckingData::Checkbox_Nein() {
    decided_ = true;
    dropLoadAhead();
    engine().loadScene(kHomeScene);
}

// The temporary files in the folder may be the ones the load begun at the
// start is making; they stay while it runs.
void CheckingData::CheckDataPath() {
    if (store_) store_->ensurePictureFolder(LoadAhead::leftovers());
}

// Home without a load: nothing of the work begun at the start may stay.
void CheckingData::dropLoadAhead() {
    if (LoadAhead* ahead = LoadAhead::current()) ahead->cancel();
}

}  // namespace korva
