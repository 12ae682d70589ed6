#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CatalogueEntry.h"
#include "CatalogueStore.h"
#include "LoadPlan.h"
#include "PictureWorkers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/json/JsonValue.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"

namespace korva {

class HttpRequest;
class HttpClient;
class CatalogueClient;
class SceneObject;
class JsonValue;

// Where a load stands when one of its entries is done (stored, failed or
// with nothing due); for the scene and for tests that follow the bar.
struct LoadStep {
    enum class Pass { Kategorie, Bodenbelag };
    Pass pass;
    std::size_t index;  // entry of its list
    float progress;     // after this entry
};

// The catalogue loader of scene "02_LoadData": fetches both lists, works
// out which pictures and plank textures are due (LoadPlan: missing, or
// stored for an older "zeit", or failed last time), fetches them with up to
// six downloads in flight while worker threads decode and re-encode them,
// and stores them as JPEG in the picture folder in entry order: a file
// takes its real name, and its stand is recorded, only when every entry
// before it is done. The bar (ScalePoint) grows as entries are done and is
// full when the last one is; an animated text (LoadingText) runs beside it.
//
// "LetzteAktualisierung" moves forward only when both lists arrived, every
// due picture was stored and the load was accepted with the server's time;
// otherwise it stays, the files still due are fetched at the next load,
// and home says how many pictures are missing.
class Initialisation : public Component {
public:
    static constexpr const char* kHomeScene = "03_Home";
    static constexpr const char* kLoadingText = "Daten werden geladen";
    static constexpr const char* kTitleFirst = "Bodenbeläge werden geladen";
    static constexpr const char* kTitleUpdate = "Bodenbeläge werden aktualisiert";
    static constexpr std::size_t kDownloadsInFlight = 6;
    static constexpr std::size_t kWorkerThreads = 6;
    // Of each frame, the part the load may spend on its downloads.
    static constexpr std::chrono::milliseconds kTurnBudget{8};
    // How long stored pictures may wait for the commit that records them
    // (they count on the bar only once recorded).
    static constexpr std::chrono::milliseconds kRecordEvery{25};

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
    Ref<SceneObject> Titel;  // a text element: "geladen" on a first installation, else "aktualisiert"

    std::function<void(const LoadStep&)> onStep;

    Initialisation();
    ~Initialisation() override;

    void Start() override;

    Routine MakeCall(std::string name, std::string value);
    float AnzahlDatensätze(const HttpRequest& request);
    // The same for a list already read.
    float AnzahlDatensätze(const JsonValue& list);
    Routine Processjson(std::shared_ptr<HttpRequest> request, std::string value);
    Routine LoadingPictures(float target);
    Routine PointToPoint();

    // Entries of this run with a download that was due and did not end
    // stored, and those pictures; lists that did not arrive as JSON arrays.
    int failedEntries() const { return failedEntries_; }
    int failedPictures() const { return failedPictures_; }
    int failedLists() const { return failedLists_; }
    bool finished() const { return finished_; }
    // The most downloads that were running at one time in this run.
    std::size_t mostInFlight() const { return mostInFlight_; }

    std::string typeName() const override { return "Initialisation"; }

private:
    struct FileWork;
    // A picture or an entry's end taken in entry order, not yet recorded.
    struct Taken {
        const PlannedEntry* entry = nullptr;
        const PlannedFile* file = nullptr;  // null: the end of `entry`
        std::string temporary;
        std::optional<DecodedImage> picture;  // a category picture to show
        bool failed = false;                  // the entry's end: one of its files failed
    };

    Routine opening();
    Routine runPlan(std::shared_ptr<LoadPlan> plan);
    void waitForProgress(HttpClient* http, std::uint64_t finishedBefore);
    void startDownload(FileWork& work);
    void handOver(FileWork& work);
    void takeFile(FileWork& work);
    void takeStored(FileWork& work, PictureStore outcome, const std::string& why, std::string temporary,
                    DecodedImage& picture);
    std::vector<PrefWrite> takeListsToStore();
    void recordTaken();
    // Gives the taken files their real names and collects their records;
    // returns the entries taken with them and whether each failed.
    std::vector<std::pair<const PlannedEntry*, bool>> placeTaken(std::vector<PrefWrite>& writes);
    // Whether the scene is drawn on after this frame or leaves for home.
    enum class Frame { Shown, Leaving };
    void countDone(const std::vector<std::pair<const PlannedEntry*, bool>>& done);
    void showRecorded(Frame frame);
    void countEntry(const PlannedEntry& entry);
    void finishLoad();
    void setBar(float fraction);
    void setLoadingText(const std::string& text);
    void showPicture(const DecodedImage& picture, Frame frame);
    std::int32_t letzteAktualisierung() const;

    std::unique_ptr<CatalogueClient> client_;
    std::optional<CatalogueStore> store_;
    std::shared_ptr<PictureWorkers> workers_;  // shared with a load started ahead
    std::optional<DecodedImage> shownNext_;
    std::shared_ptr<HttpRequest> coveringsAhead_;
    JsonValue categories_;
    JsonValue coverings_;
    std::vector<PrefWrite> listsToStore_;
    std::vector<Taken> taken_;
    bool renameFailed_ = false;
    int failedEntries_ = 0;
    int failedPictures_ = 0;
    int failedLists_ = 0;
    std::size_t mostInFlight_ = 0;
    bool finished_ = false;
};

}  // namespace korva
