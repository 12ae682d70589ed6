#pragma once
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
// goes: home without network, straight into the loader on a first
// installation, and otherwise into a yes/no question when the catalogue
// holds entries newer than the last finished load.
class CheckingData : public Component {
public:
    static constexpr const char* kHomeScene = "03_Home";
    static constexpr const char* kLoadScene = "02_LoadData";

    std::string path;
    Ref<SceneObject> CheckbockLoadNewData;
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
    Routine opening();
    void takeServerTime();

    std::shared_ptr<HttpRequest> timeRequest_;
    std::unique_ptr<CatalogueClient> client_;
    std::optional<CatalogueStore> store_;
};

}  // namespace korva
