#include "LoadAhead.h"

#include <filesystem>
#include <span>
#include <system_error>

#include "CatalogueClient.h"
#include "CatalogueStore.h"
#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonValue.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"

namespace korva {
namespace {

// Set and cleared on the main thread only (the owner's lifetime).
LoadAhead* running = nullptr;

// Pictures handed to the workers and not yet made: beyond this the
// downloads wait, so a slow worker side does not pile up bodies in memory.
constexpr std::size_t kMostQueued = 12;

}  // namespace

std::unique_ptr<LoadAhead> LoadAhead::startIfCertain(const Preferences& prefs, const DataFolder& files,
                                                     const std::string& serviceUrl, Device* device,
                                                     HttpClient::Options http) {
    // The same two cases in which the check goes straight into the loader.
    const bool installed = prefs.getInt(CatalogueStore::kErsteInstallation) == 1;
    const bool firstLoadCut = installed && prefs.getInt(CatalogueStore::kFirstLoadOpen) == 1;
    if (installed && !firstLoadCut) return nullptr;
    if (device && device->reachability() == Reachability::NotReachable) return nullptr;
    // The folders must be there for the workers' temporary files; one that
    // cannot be made is the check's to say, not ours.
    CatalogueStore store(files);
    std::error_code ec;
    std::filesystem::create_directories(store.materialFolder(), ec);
    if (!std::filesystem::is_directory(store.materialFolder(), ec)) return nullptr;
    // What a killed run left is cleared now; from here on the folder's
    // temporary files may be ours, and the check and loader leave them.
    store.ensurePictureFolder();
    store.ensureMaterialFolder();
    std::unique_ptr<LoadAhead> ahead(new LoadAhead(LoadPlan::Stands::read(prefs), files, serviceUrl, http));
    running = ahead.get();
    Log::info(firstLoadCut ? "Katalog: die unterbrochene erste Ladung beginnt schon beim Start"
                           : "Katalog: die erste Ladung beginnt schon beim Start");
    ahead->thread_ = std::thread([raw = ahead.get()] { raw->run(); });
    return ahead;
}

LoadAhead* LoadAhead::current() { return running; }

LoadAhead* LoadAhead::active() { return running && !running->cancelled() ? running : nullptr; }

CatalogueStore::Leftovers LoadAhead::leftovers() {
    return active() ? CatalogueStore::Leftovers::Keep : CatalogueStore::Leftovers::Clear;
}

LoadAhead::LoadAhead(LoadPlan::Stands stands, const DataFolder& files, std::string serviceUrl,
                     HttpClient::Options http)
    : stands_(std::move(stands)),
      files_(files),
      serviceUrl_(std::move(serviceUrl)),
      httpOptions_(http),
      workers_(std::make_shared<PictureWorkers>(kWorkerThreads)) {}

LoadAhead::~LoadAhead() {
    if (running == this) running = nullptr;
    stop();
}

void LoadAhead::join() {
    if (thread_.joinable()) thread_.join();
}

void LoadAhead::waitUntilDone() {
    join();
    std::lock_guard lock(mutex_);
    for (const Item& item : items_)
        while (item.started && item.file->state.load(std::memory_order_acquire) != File::Done && workers_)
            workers_->waitForFinished(workers_->finished(), std::chrono::milliseconds(1));
}

void LoadAhead::cancel() {
    if (cancelled()) return;
    Log::info("Katalog: die beim Start begonnene Ladung wird verworfen");
    stop();
}

// The thread first, then the workers (the last owner joins them): only then
// is no file that nobody took written any more, and all of them can go.
void LoadAhead::stop() {
    cancelled_.store(true, std::memory_order_release);
    join();
    std::shared_ptr<PictureWorkers> workers;
    {
        std::lock_guard lock(mutex_);
        workers = std::move(workers_);
    }
    workers.reset();
    removeUnclaimed(Unclaimed::All);
}

std::string LoadAhead::keyOf(const PlannedEntry& entry, const PlannedFile& file) {
    std::string key = file.url;
    key.append(1, '\0').append(file.path).append(1, '\0').append(file.standKey).append(1, '\0');
    key += std::to_string(entry.zeit);
    return key;
}

LoadAhead::Adopted LoadAhead::adopt(const LoadPlan& plan) {
    Adopted adopted;
    std::lock_guard lock(mutex_);
    adopted_ = true;
    if (cancelled()) return adopted;
    adopted.workers = workers_;
    std::size_t next = 0;
    for (const PlannedEntry& entry : plan.entries())
        for (const PlannedFile& file : entry.files) {
            std::shared_ptr<File> found;
            const std::string key = keyOf(entry, file);
            // Both plans are in entry order: look on from the last match,
            // then once round for a plan that differs.
            for (std::size_t n = 0; n < items_.size() && !found; ++n) {
                Item& item = items_[(next + n) % items_.size()];
                if (item.key != key || !item.started || item.claimed) continue;
                item.claimed = true;
                found = item.file;
                next = (next + n + 1) % items_.size();
            }
            if (found && found->state.load(std::memory_order_acquire) == File::Done) ++adopted.ready;
            adopted.files.push_back(std::move(found));
        }
    // Pictures of lists that changed meanwhile are no one's.
    removeUnclaimedLocked(Unclaimed::Done);
    return adopted;
}

void LoadAhead::run() {
    HttpClient http(httpOptions_);
    CatalogueClient client(http, serviceUrl_);
    auto stopped = [this] { return cancelled(); };
    {
        auto categories = client.formRequest("request", "kategorie");
        auto coverings = client.formRequest("request", "bodenbelag");
        while (!(categories->done() && coverings->done())) {
            if (stopped()) return;
            http.poll();
            http.waitForActivity(5);
        }
        // A list that does not come is the loader's to say; nothing is done here.
        JsonValue categoryList = CatalogueClient::listOf(*categories);
        JsonValue coveringList = CatalogueClient::listOf(*coverings);
        if (!categoryList.isArray() || !coveringList.isArray()) return;
        planFrom(categoryList, coveringList);
    }

    struct Running {
        std::size_t item;
        std::shared_ptr<HttpRequest> request;
    };
    std::vector<Running> downloads;
    std::size_t next = 0;
    std::shared_ptr<PictureWorkers> workers;
    {
        std::lock_guard lock(mutex_);
        workers = workers_;
    }
    std::uint64_t posted = 0;
    for (;;) {
        if (stopped()) break;
        {
            std::lock_guard lock(mutex_);
            while (!adopted_ && downloads.size() < kDownloadsInFlight && next < items_.size() &&
                   posted - workers->finished() < kMostQueued) {
                Item& item = items_[next++];
                // An address the client would refuse is left to the loader,
                // which says so in the log.
                if (!CatalogueClient::isDownloadAddress(item.url)) continue;
                item.started = true;
                item.file->temporary = CatalogueStore::temporaryPath(item.path);
                downloads.push_back({next - 1, http.get(item.url)});
            }
            if (downloads.empty() && (adopted_ || next >= items_.size())) break;
        }
        http.poll();
        for (std::size_t i = 0; i < downloads.size();) {
            if (!downloads[i].request->done()) {
                ++i;
                continue;
            }
            std::shared_ptr<File> file;
            bool show = false;
            {
                std::lock_guard lock(mutex_);
                file = items_[downloads[i].item].file;
                show = items_[downloads[i].item].show;
            }
            const HttpRequest& request = *downloads[i].request;
            if (!request.ok()) {
                file->downloadFailed = true;
                file->failure = CatalogueClient::failureText(request);
                file->state.store(File::Done, std::memory_order_release);
            } else {
                file->state.store(File::Working, std::memory_order_release);
                ++posted;
                const std::size_t size = request.body().size();
                workers->post(
                    [file, show, body = request.body()] {
                        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
                        file->outcome = CatalogueStore::storePicture(file->temporary, bytes,
                                                                     show ? &file->picture : nullptr, &file->why);
                        file->state.store(File::Done, std::memory_order_release);
                    },
                    size);
            }
            downloads[i] = std::move(downloads.back());
            downloads.pop_back();
        }
        if (!downloads.empty()) http.waitForActivity(5);
        else workers->waitForFinished(workers->finished(), std::chrono::milliseconds(2));
    }
    // Before the loader's plan came, everything made here is still waiting
    // for it; after it, what it did not take is no one's. Stopped, the
    // owner clears up once the workers are gone.
    downloads.clear();
    std::lock_guard lock(mutex_);
    if (adopted_ && !stopped()) removeUnclaimedLocked(Unclaimed::Done);
}

void LoadAhead::planFrom(const JsonValue& categories, const JsonValue& coverings) {
    CatalogueStore store(files_);
    LoadPlan plan = LoadPlan::make(categories, coverings, store, stands_, LoadPlan::Logging::Quiet);
    std::vector<Item> items;
    for (const PlannedEntry& entry : plan.entries())
        for (const PlannedFile& file : entry.files) {
            Item& item = items.emplace_back();
            item.key = keyOf(entry, file);
            item.url = file.url;
            item.path = file.path;
            item.show = entry.pass == PlannedEntry::Pass::Kategorie;
            item.file = std::make_shared<File>();
        }
    std::lock_guard lock(mutex_);
    if (!adopted_) items_ = std::move(items);
}

void LoadAhead::removeUnclaimed(Unclaimed which) {
    std::lock_guard lock(mutex_);
    removeUnclaimedLocked(which);
}

// Quietly: the log belongs to the main thread, and a file that is not there
// (never written, or a failure already removed it) is the usual case. A
// picture still being made is left to the call after the workers' end.
void LoadAhead::removeUnclaimedLocked(Unclaimed which) {
    for (Item& item : items_) {
        if (!item.started || item.claimed || item.file->temporary.empty()) continue;
        if (which == Unclaimed::Done && item.file->state.load(std::memory_order_acquire) != File::Done) continue;
        std::error_code ec;
        std::filesystem::remove(item.file->temporary, ec);
        item.file->temporary.clear();
    }
}

}  // namespace korva
