#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CatalogueEntry.h"
#include "CatalogueStore.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace korva {

class HttpRequest;
class CatalogueClient;
class SceneObject;
class JsonValue;
struct DecodedImage;

// Where a load stands when one of its entries begins; for the scene and for
// tests that follow the bar.
struct LoadStep {
    enum class Pass { Kategorie, Bodenbelag };
    Pass pass;
    std::size_t index;  // entry of the list; the list's length for the extra category step
    float progress;
};

// The catalogue loader of scene "02_LoadData": fetches both lists, then one
// at a time the pictures and plank textures of every entry that has no
// picture yet or changed since the last finished load, stores them as JPEG
// in the picture folder and goes home. A bar (ScalePoint) and an animated
// text (LoadingText) show that data are loading.
//
// "LetzteAktualisierung" moves forward only when both lists arrived and
// every due picture of the run was stored; otherwise it stays and the next
// start-up check offers the load again.
class Initialisation : public Component {
public:
    static constexpr const char* kHomeScene = "03_Home";
    static constexpr const char* kLoadingText = "Daten werden geladen";

    std::string path;
    std::string urlKategorie;  // the probe address; empty: the catalogue web service address
    float progress = 0;
    float progressSchritt = 0;
    float progressAlt = 0;
    float LängeGes = 0;
    std::shared_ptr<HttpRequest> request1;
    std::shared_ptr<HttpRequest> request2;
    std::int32_t count1 = 0;
    Ref<SceneObject> ScalePoint;
    Ref<SceneObject> LoadingText;

    std::function<void(const LoadStep&)> onStep;

    Initialisation();
    ~Initialisation() override;

    void Start() override;

    Routine MakeCall(std::string name, std::string value);
    float AnzahlDatensätze(const HttpRequest& request);
    Routine Processjson(std::shared_ptr<HttpRequest> request, std::string value);
    Routine LoadingPictures(float target);
    Routine PointToPoint();

    // Entries of this run with a download that was due and did not end
    // stored; lists that did not arrive as JSON arrays.
    int failedEntries() const { return failedEntries_; }
    int failedLists() const { return failedLists_; }
    bool finished() const { return finished_; }

    std::string typeName() const override { return "Initialisation"; }

private:
    struct EntryOutcome {
        bool failed = false;
    };

    Routine opening();
    Routine categoryPass(JsonValue list, std::size_t length);
    Routine coveringPass(JsonValue list, std::size_t length);
    Routine fetchCategory(CategoryEntry entry, std::string picture, EntryOutcome& outcome);
    Routine fetchCovering(CoveringEntry entry, std::string picture, bool again, EntryOutcome& outcome);
    // One download stored under `file`; shows category pictures on the
    // loader's renderer.
    Routine fetch(std::string url, std::string file, bool show, EntryOutcome& outcome);
    Routine waitIfOffline();
    void advance(LoadStep::Pass pass, std::size_t index);
    void finishLoad();
    void setBar(float fraction);
    void setLoadingText(const std::string& text);
    void showPicture(const DecodedImage& picture);
    bool networkReachable() const;
    std::int32_t letzteAktualisierung() const;
    void mark(const char* prefix, std::size_t index);

    std::unique_ptr<CatalogueClient> client_;
    std::optional<CatalogueStore> store_;
    int failedEntries_ = 0;
    int failedLists_ = 0;
    bool finished_ = false;
};

}  // namespace korva
