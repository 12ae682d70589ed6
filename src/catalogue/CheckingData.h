#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CatalogueStore.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace korva {

class HttpRequest;
class CatalogueClient;
class SceneObject;

// The start-up check of scene "01_CheckData": prepares the device (storage
// permission, picture folder, older favourites), then decides where the app
// goes: home, marked offline, when the service cannot be reached (no
// network, the probe refused, failed or unanswered within
// aufgebenNachSekunden, a list that does not come); straight into the
// loader on a first installation and when that first load was cut short;
// otherwise into a yes/no question when the lists hold entries with
// pictures still due (newer than stored, or failed last time). Hinweis
// says what it is waiting for.
class CheckingData : public Component {
public:
    static constexpr const char* kHomeScene = "03_Home";
    static constexpr const char* kLoadScene = "02_LoadData";

    static constexpr const char* kWaitProbe = "Verbindung zum Katalogdienst wird geprüft …";
    static constexpr const char* kWaitLists = "Katalog wird abgefragt …";
    static constexpr const char* kWaitTime = "Serverzeit wird abgefragt …";
    static constexpr const char* kUpToDate = "Der Katalog ist aktuell.";

    std::string path;
    Ref<SceneObject> CheckbockLoadNewData;
    Ref<SceneObject> Hinweis;  // a text element
    // Real seconds the check waits for the service before it goes home
    // offline; the server time of a first load is waited for as long.
    double aufgebenNachSekunden = 10.0;
    std::string AktuelleServerZeit;
    std::int32_t BeideDatensätze = 0;
    bool Abfrage1 = false;

    CheckingData();
    ~CheckingData() override;

    void Start() override;

    Routine setJsonString(std::string name, std::string value);
    Routine getActualTime();
    static std::int32_t SetActuallTimeStamp(const std::string& zeit);
    void CheckNewDataset(const HttpRequest& JsonRequest);
    void Checkbox_Ja();
    void Checkbox_Nein();
    void CheckDataPath();

    std::string typeName() const override { return "CheckingData"; }

private:
    enum class Waiting { Probe, Lists, Time };

    Routine opening();
    Routine watchService();
    Routine acceptWhenTimeIsThere();
    void acceptLoad();
    void takeServerTime();
    void goOffline(const std::string& reason);
    void dropLoadAhead();
    void say(const char* text);
    bool expired() const;
    std::string listName(const HttpRequest& request) const;

    std::shared_ptr<HttpRequest> timeRequest_;
    std::shared_ptr<HttpRequest> categoryAnswer_;
    std::shared_ptr<HttpRequest> coveringAnswer_;
    std::chrono::steady_clock::time_point startedAt_;
    Waiting waitingFor_ = Waiting::Probe;
    bool decided_ = false;
    bool listFailed_ = false;
    std::unique_ptr<CatalogueClient> client_;
    std::optional<CatalogueStore> store_;
};

}  // namespace korva
