#include "Initialisation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "CatalogueClient.h"
#include "LoadAhead.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/json/JsonValue.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

// The dots grow into the ellipsis; no padding blanks, which a centred line
// shows as a gap after the words.
constexpr const char* kLoadingTexts[] = {
    "Daten werden geladen",
    "Daten werden geladen .",
    "Daten werden geladen ..",
    "Daten werden geladen …",
};

// What a worker made of one download; `done` is the hand-back.
struct WorkResult {
    std::atomic<bool> done{false};
    PictureStore outcome = PictureStore::NotAPicture;
    std::string why;
    std::string temporary;
    DecodedImage picture;
};

}  // namespace

Initialisation::Initialisation() = default;
Initialisation::~Initialisation() = default;

void Initialisation::Start() {
    Services& services = engine().services();
    if (!services.http || !services.files || !services.prefs) {
        Log::error("Initialisation: Netz, Datenordner oder Einstellungsspeicher fehlt");
        engine().loadScene(kHomeScene);
        return;
    }
    std::string address = services.settings ? CatalogueClient::serviceUrl(*services.settings) : std::string();
    client_ = std::make_unique<CatalogueClient>(*services.http, address);
    store_.emplace(*services.files);
    if (urlKategorie.empty()) urlKategorie = address;
    if (SceneObject* title = Titel.get())
        if (auto* label = title->getComponent<Text>())
            label->setText(services.prefs->getInt(CatalogueStore::kFirstLoadOpen) == 1 ? kTitleFirst : kTitleUpdate);
    // The picture frame shows the background colour until the first picture
    // comes: drawn, it would only cost the first frame its shader set-up,
    // which is cheaper later, while the workers have pictures to make.
    if (auto* frame = object().getComponent<MeshRenderer>()) frame->setEnabled(false);
    startRoutine(opening());
    // Out now, not at the next frame's poll: the service answers while this
    // first frame is drawn.
    services.http->poll();
}

struct Initialisation::FileWork {
    const PlannedEntry* entry = nullptr;
    const PlannedFile* file = nullptr;
    std::shared_ptr<HttpRequest> request;
    std::shared_ptr<WorkResult> result;
    std::shared_ptr<LoadAhead::File> ahead;  // begun at the start, taken over
    bool started = false;
    bool failed = false;

    // A download of the work begun ahead counts against the six in flight.
    bool downloading() const {
        if (ahead) return ahead->state.load(std::memory_order_acquire) == LoadAhead::File::Downloading;
        return started && request && !request->done();
    }
    bool ready() const {
        if (ahead) return ahead->state.load(std::memory_order_acquire) == LoadAhead::File::Done;
        return failed || (result && result->done.load(std::memory_order_acquire));
    }
};

Routine Initialisation::opening() {
    path = store_->pictureFolder();
    // Nothing of the probe's answer is used, and the covering list does not
    // wait for the category list: the probe and both lists go out together
    // (the answers are still taken in that order), so one round trip stands
    // before the first picture instead of two.
    auto probe = client_->probe(urlKategorie);
    coveringsAhead_ = client_->formRequest("request", "bodenbelag");
    startRoutine(MakeCall("request", "kategorie"));
    co_await probe->wait();
    startRoutine(PointToPoint());
}

Routine Initialisation::MakeCall(std::string name, std::string value) {
    std::shared_ptr<HttpRequest> request;
    if (value == "bodenbelag" && coveringsAhead_) request = std::move(coveringsAhead_);
    else request = client_->formRequest(name, value);
    co_await request->wait();
    bool categoryList = count1 == 0;
    // Each list is read once: its entries are counted, stored and planned
    // from this one reading.
    JsonValue list = CatalogueClient::listOf(*request);
    AnzahlDatensätze(list);
    if (categoryList) {
        count1 = 1;
        request1 = request;
        categories_ = std::move(list);
        startRoutine(MakeCall("request", "bodenbelag"));
        co_return;
    }
    request2 = request;
    coverings_ = std::move(list);
    // A list that did not arrive must not replace the one stored: it is
    // what the browsers show while the service cannot be reached.
    if (categories_.isArray())
        listsToStore_.push_back(PrefWrite::setString(CatalogueStore::kCategoryListText, request1->body()));
    if (coverings_.isArray())
        listsToStore_.push_back(PrefWrite::setString(CatalogueStore::kCoveringListText, request2->body()));
    startRoutine(Processjson(request1, "kategorie"));
}

// The lists go into the first commit of the pass, with the first records
// or the load's end: a commit of their own, a flush to disk, stood between
// them and the first download. Being in that commit, they are stored before
// anything of the pass is: on loopback a whole pass can end, and record the
// load as complete, before it first waits for a frame, and a kill must not
// leave a complete load without its lists.
std::vector<PrefWrite> Initialisation::takeListsToStore() {
    return std::exchange(listsToStore_, {});
}

float Initialisation::AnzahlDatensätze(const HttpRequest& request) {
    return AnzahlDatensätze(CatalogueClient::listOf(request));
}

float Initialisation::AnzahlDatensätze(const JsonValue& list) {
    LängeGes += static_cast<float>(list.size());
    return LängeGes;
}

// Both lists go through one pass (launched for the category list, so
// `value` is always "kategorie"): the downloads of the coverings start
// while the last category pictures are still on their way.
Routine Initialisation::Processjson(std::shared_ptr<HttpRequest> request, [[maybe_unused]] std::string value) {
    // The temporary files there may be the ones the load begun at the start
    // is making for us.
    const auto leftovers = LoadAhead::leftovers();
    store_->ensurePictureFolder(leftovers);
    store_->ensureMaterialFolder(leftovers);
    JsonValue categories = request == request1 ? std::move(categories_) : CatalogueClient::listOf(*request);
    JsonValue coverings = request2 ? std::move(coverings_) : JsonValue{};
    for (auto [list, name, source] : {std::tuple{&categories, "kategorie", request.get()},
                                      std::tuple{&coverings, "bodenbelag", request2.get()}}) {
        if (list->isArray()) continue;
        ++failedLists_;
        Log::warning(std::string("Liste ") + name + " nicht geladen: " +
                     (source ? CatalogueClient::failureText(*source) : std::string("keine Antwort")));
    }
    // Two empty lists leave nothing to divide by; the end fills the bar.
    progressSchritt = LängeGes > 0 ? 100.0f / LängeGes : 100.0f;
    auto plan = std::make_shared<LoadPlan>(LoadPlan::make(categories, coverings, *store_, *engine().services().prefs));
    Log::info("Ladeplan: " + std::to_string(plan->dueFiles()) + " Bilder für " + std::to_string(plan->dueEntries()) +
              " von " + std::to_string(plan->entries().size()) + " Einträgen");
    co_await runPlan(plan);
    finishLoad();
}

Routine Initialisation::runPlan(std::shared_ptr<LoadPlan> plan) {
    LoadAhead::Adopted adopted;
    if (LoadAhead* ahead = LoadAhead::active()) {
        adopted = ahead->adopt(*plan);
        std::size_t begun = 0;
        for (const auto& file : adopted.files) begun += file ? 1 : 0;
        Log::info("Ladeplan: " + std::to_string(begun) + " Bilder schon beim Start begonnen, " +
                  std::to_string(adopted.ready) + " davon fertig");
    }
    std::vector<FileWork> work;
    for (const PlannedEntry& entry : plan->entries())
        for (const PlannedFile& file : entry.files) {
            FileWork& w = work.emplace_back();
            w.entry = &entry;
            w.file = &file;
            if (work.size() <= adopted.files.size()) w.ahead = std::move(adopted.files[work.size() - 1]);
        }
    if (!work.empty())
        workers_ = adopted.workers ? std::move(adopted.workers) : std::make_shared<PictureWorkers>(kWorkerThreads);

    // Pictures wait on disk under temporary names until their turn; the
    // window keeps a stalled early download from letting the rest pile up.
    const std::size_t window = 4 * kDownloadsInFlight;
    std::size_t nextStart = 0, nextCommit = 0;
    std::size_t entryIndex = 0, fileInEntry = 0;
    bool entryFailed = false;
    const auto& entries = plan->entries();
    // One turn: hand finished downloads to the workers, keep six running,
    // and take what is ready in entry order. True when anything moved.
    auto turn = [&] {
        bool moved = false;
        std::size_t downloading = 0;
        for (std::size_t i = nextCommit; i < nextStart; ++i) {
            if (work[i].downloading()) {
                ++downloading;
            } else if (work[i].started && !work[i].failed && !work[i].result && !work[i].ahead) {
                handOver(work[i]);
                moved = true;
            }
        }
        while (downloading < kDownloadsInFlight && nextStart < work.size() && nextStart < nextCommit + window) {
            startDownload(work[nextStart]);
            if (work[nextStart].downloading()) ++downloading;
            else if (!work[nextStart].failed && !work[nextStart].ahead) handOver(work[nextStart]);
            ++nextStart;
            moved = true;
        }
        mostInFlight_ = std::max(mostInFlight_, downloading);
        while (entryIndex < entries.size()) {
            const PlannedEntry& entry = entries[entryIndex];
            if (fileInEntry < entry.files.size()) {
                FileWork& next = work[nextCommit];
                if (nextCommit >= nextStart || !next.ready()) break;
                takeFile(next);
                entryFailed |= next.failed;
                next = FileWork{};  // the picture and the answer are not needed any more
                ++nextCommit;
                ++fileInEntry;
                moved = true;
                continue;
            }
            taken_.push_back(Taken{&entry, nullptr, {}, std::nullopt, entryFailed});
            ++entryIndex;
            fileInEntry = 0;
            entryFailed = false;
            moved = true;
        }
        return moved;
    };
    // A picture over loopback takes well under a frame, and one poll a frame
    // would make every download wait for several frames. So the load turns
    // (and polls the client) for part of each frame, leaving the rest of it
    // to drawing: the frame rate stays far above 30 fps.
    HttpClient* http = engine().services().http;
    auto lastRecord = std::chrono::steady_clock::now();
    while (entryIndex < entries.size()) {
        const auto until = std::chrono::steady_clock::now() + kTurnBudget;
        bool recordedWhileWaiting = false;
        while (entryIndex < entries.size()) {
            const std::uint64_t finishedBefore = workers_ ? workers_->finished() : 0;
            bool moved = turn();
            if (entryIndex >= entries.size() || std::chrono::steady_clock::now() >= until) break;
            // With no download of ours running, only the workers can move
            // the load on, and the main thread would only wait for them: the
            // record costs nothing then, and what it records is off the
            // load's end. A load resumed or begun ahead takes most of its
            // pictures at once and waits like this for the last ones.
            if (!moved && !taken_.empty() && !recordedWhileWaiting && (!http || http->activeTransfers() == 0)) {
                recordTaken();
                lastRecord = std::chrono::steady_clock::now();
                recordedWhileWaiting = true;
                continue;
            }
            if (!moved) waitForProgress(http, finishedBefore);
            if (http) http->poll();
        }
        // Each record is a commit flushed to disk, a millisecond or several
        // of the main thread while no download moves; what was taken since
        // the last one waits for the next, at most kRecordEvery.
        // The last one is finishLoad's, in one commit with the load's end.
        const auto now = std::chrono::steady_clock::now();
        if (entryIndex < entries.size() && now - lastRecord >= kRecordEvery) {
            recordTaken();
            lastRecord = now;
        }
        if (entryIndex < entries.size()) {
            showRecorded(Frame::Shown);
            co_await NextFrame{};
        }
    }
    workers_.reset();
}

// Nothing moved: wait for what comes next rather than sleep a fixed slice.
// While downloads run, curl wakes us as soon as bytes arrive (a picture the
// workers finished meanwhile is taken at that next turn, which a running
// download brings within a millisecond); with none running, only the
// workers can move the load on.
void Initialisation::waitForProgress(HttpClient* http, std::uint64_t finishedBefore) {
    if (http && http->activeTransfers() > 0) {
        http->waitForActivity(1);
    } else if (workers_) {
        workers_->waitForFinished(finishedBefore, std::chrono::milliseconds(1));
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void Initialisation::startDownload(FileWork& work) {
    work.started = true;
    if (work.ahead) return;
    work.request = client_->download(work.file->url);
    if (!work.request) work.failed = true;
}

void Initialisation::handOver(FileWork& work) {
    if (!work.request->ok()) {
        Log::warning("Download fehlgeschlagen (" + CatalogueClient::failureText(*work.request) + "): " +
                     work.file->url);
        work.failed = true;
        work.request.reset();
        return;
    }
    auto result = std::make_shared<WorkResult>();
    result->temporary = CatalogueStore::temporaryPath(work.file->path);
    work.result = result;
    bool show = work.entry->pass == PlannedEntry::Pass::Kategorie;
    // The worker gets its own copy of the body: the answer stays with the
    // main thread, which ends it.
    const std::size_t size = work.request->body().size();
    workers_->post(
        [result, show, body = work.request->body()] {
            auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
            result->outcome = CatalogueStore::storePicture(result->temporary, bytes, show ? &result->picture : nullptr,
                                                           &result->why);
            result->done.store(true, std::memory_order_release);
        },
        size);
    work.request.reset();
}

// A picture whose turn has come: one that failed is counted at once, one
// that was stored waits under its temporary name until recordTaken.
void Initialisation::takeFile(FileWork& work) {
    if (work.ahead) {
        LoadAhead::File& ahead = *work.ahead;
        // Said now, in entry order, with the words of a download of our own.
        if (ahead.downloadFailed) {
            Log::warning("Download fehlgeschlagen (" + ahead.failure + "): " + work.file->url);
            work.failed = true;
            ++failedPictures_;
            return;
        }
        takeStored(work, ahead.outcome, ahead.why, std::move(ahead.temporary), ahead.picture);
        return;
    }
    if (work.failed) {
        ++failedPictures_;
        return;
    }
    WorkResult& result = *work.result;
    takeStored(work, result.outcome, result.why, std::move(result.temporary), result.picture);
}

void Initialisation::takeStored(FileWork& work, PictureStore outcome, const std::string& why, std::string temporary,
                                DecodedImage& made) {
    const PlannedFile& file = *work.file;
    if (outcome != PictureStore::Stored) {
        if (outcome == PictureStore::NotAPicture || outcome == PictureStore::TooBig)
            Log::warning("Bild nicht lesbar (" + (why.empty() ? std::string("zu groß") : why) + "): " + file.path);
        Log::warning(std::string("Bild nicht gespeichert (") + CatalogueStore::storeText(outcome) +
                     (outcome == PictureStore::WriteFailed ? ", " + why : std::string()) + "): " + file.url);
        work.failed = true;
        ++failedPictures_;
        return;
    }
    std::optional<DecodedImage> picture;
    if (work.entry->pass == PlannedEntry::Pass::Kategorie) picture = std::move(made);
    taken_.push_back(Taken{work.entry, &file, std::move(temporary), std::move(picture), false});
}

// What was taken since the last record, in entry order: each stored file
// takes its real name, then one commit records all their stands and the
// entries' marks, and only then do those entries count on the bar. A kill
// before the commit leaves files without a stand, which the next load
// fetches again; never a counted picture that is not recorded.
void Initialisation::recordTaken() {
    std::vector<PrefWrite> writes = takeListsToStore();
    auto done = placeTaken(writes);
    for (const auto& entry : done) failedEntries_ += entry.second ? 1 : 0;
    if (!writes.empty()) engine().services().prefs->writeBatch(writes);
    countDone(done);
}

std::vector<std::pair<const PlannedEntry*, bool>> Initialisation::placeTaken(std::vector<PrefWrite>& writes) {
    std::vector<std::pair<const PlannedEntry*, bool>> done;
    for (Taken& t : taken_) {
        if (!t.file) {
            const PlannedEntry& entry = *t.entry;
            if (entry.fetch != PlannedEntry::Fetch::None) {
                const char* prefix = entry.pass != PlannedEntry::Pass::Kategorie ? CatalogueStore::kCoveringFetchedPrefix
                                     : entry.fetch == PlannedEntry::Fetch::First ? CatalogueStore::kCategoryFetchedPrefix
                                                                                 : CatalogueStore::kCategoryRefetchedPrefix;
                writes.push_back(PrefWrite::setInt(prefix + std::to_string(entry.index), 1));
            }
            done.emplace_back(&entry, t.failed || renameFailed_);
            renameFailed_ = false;
            continue;
        }
        std::error_code ec;
        std::filesystem::rename(t.temporary, t.file->path, ec);
        if (ec) {
            Log::error("Bild kann nicht gespeichert werden: " + t.file->path + " (" + ec.message() + ")");
            std::filesystem::remove(t.temporary, ec);
            renameFailed_ = true;
            ++failedPictures_;
            continue;
        }
        writes.push_back(PrefWrite::setInt(t.file->standKey, t.entry->zeit));
        // Only the newest category picture is shown: each one is a texture
        // upload, and several are stored between two records.
        if (t.picture) shownNext_ = std::move(t.picture);
    }
    taken_.clear();
    return done;
}

void Initialisation::countDone(const std::vector<std::pair<const PlannedEntry*, bool>>& done) {
    for (const auto& entry : done) countEntry(*entry.first);
}

// Once a frame, when its turns are over: a picture recorded while waiting
// is then known to be drawn on, or to leave with the scene.
void Initialisation::showRecorded(Frame frame) {
    if (!shownNext_) return;
    showPicture(*shownNext_, frame);
    shownNext_.reset();
}

void Initialisation::countEntry(const PlannedEntry& entry) {
    progress += progressSchritt;
    startRoutine(LoadingPictures(progress));
    if (onStep)
        onStep(LoadStep{entry.pass == PlannedEntry::Pass::Kategorie ? LoadStep::Pass::Kategorie
                                                                     : LoadStep::Pass::Bodenbelag,
                        entry.index, progress});
}

// The pictures taken last are recorded in the same commit as the load's
// end: one flush to disk fewer between the last picture and home.
void Initialisation::finishLoad() {
    Preferences& prefs = *engine().services().prefs;
    const bool withoutTime = prefs.getInt(CatalogueStore::kLoadWithoutServerTime) == 1;
    std::vector<PrefWrite> writes = takeListsToStore();
    auto done = placeTaken(writes);
    for (const auto& entry : done) failedEntries_ += entry.second ? 1 : 0;
    if (failedEntries_ == 0 && failedLists_ == 0 && !withoutTime) {
        std::int32_t loaded = prefs.getInt(CatalogueStore::kNeueAktualisierung);
        writes.push_back(PrefWrite::setInt(CatalogueStore::kLetzteAktualisierung, loaded));
        Log::info("LetzteAktualisierung: " + std::to_string(loaded));
    } else {
        std::string text = "Katalog unvollständig geladen: " + std::to_string(failedEntries_) + " Einträge fehlgeschlagen";
        if (failedLists_ > 0) text += ", " + std::to_string(failedLists_) + " Listen nicht geladen";
        if (withoutTime) text += ", ohne Serverzeit";
        text += "; LetzteAktualisierung bleibt " + std::to_string(letzteAktualisierung());
        Log::warning(text);
    }
    // A first installation is done once its load went through both lists;
    // what failed in it is offered like any other missing picture.
    if (failedLists_ == 0) writes.push_back(PrefWrite::setInt(CatalogueStore::kFirstLoadOpen, 0));
    writes.push_back(failedPictures_ > 0 ? PrefWrite::setInt(CatalogueStore::kFailedPicturesNotice, failedPictures_)
                                         : PrefWrite::setInt(CatalogueStore::kFailedPicturesNotice, 0));
    prefs.writeBatch(writes);
    countDone(done);
    showRecorded(Frame::Leaving);
    // The switch comes before the bar routines' next frame: show the end now.
    progress = std::max(progress, 100.0f);
    setBar(1.0f);
    startRoutine(LoadingPictures(progress));
    finished_ = true;
    engine().loadScene(kHomeScene);
}

Routine Initialisation::LoadingPictures(float target) {
    float x = progressAlt;
    while (x < 100.0f && x < target) {
        setBar(x / 100.0f);
        co_await NextFrame{};
        x += progressSchritt;
    }
    setBar(target / 100.0f);
    progressAlt = target;
}

Routine Initialisation::PointToPoint() {
    for (const char* text : kLoadingTexts) {
        setLoadingText(text);
        co_await Seconds{1.0};
    }
    startRoutine(PointToPoint());
    co_await NextFrame{};
}

// Several bar routines run at once, each from where it found the bar; the
// bar only ever grows, so they never make it flicker back.
void Initialisation::setBar(float fraction) {
    SceneObject* bar = ScalePoint.get();
    if (!bar) return;
    float shown = std::clamp(fraction, 0.0f, 1.0f);
    glm::vec3 scale = bar->transform().localScale();
    if (shown <= scale.x && scale.y == 1.0f && scale.z == 1.0f) return;
    bar->transform().setLocalScale({std::max(shown, scale.x), 1.0f, 1.0f});
}

void Initialisation::setLoadingText(const std::string& text) {
    SceneObject* object = LoadingText.get();
    if (!object) return;
    if (auto* label = object->getComponent<Text>()) label->setText(text);
}

// The picture is set in any case. A frame still off when the switch home is
// already asked stays off: it would be seen for one frame, a flash that
// costs that last frame the picture's upload and the frame's first draw.
void Initialisation::showPicture(const DecodedImage& picture, Frame frame) {
    auto* renderer = object().getComponent<MeshRenderer>();
    if (!renderer || !renderer->material) return;
    if (frame == Frame::Shown) renderer->setEnabled(true);
    auto texture = std::make_shared<Texture>();
    texture->setPixelsTopDown(picture.width, picture.height, picture.rgba.data());
    renderer->material->mainTexture = std::move(texture);
}

std::int32_t Initialisation::letzteAktualisierung() const {
    return engine().services().prefs->getInt(CatalogueStore::kLetzteAktualisierung);
}

}  // namespace korva
