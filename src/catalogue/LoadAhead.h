#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CatalogueStore.h"
#include "LoadPlan.h"
#include "PictureWorkers.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/ImageCodec.h"

namespace korva {

class DataFolder;
class Device;
class Preferences;

// A first load whose coming is certain before anyone is asked (a first
// installation, or a first load that was cut short) is started at process
// start, on a thread of its own, while the main thread is still inside the
// GL driver and draws the entry and check scenes: both lists, the picture
// downloads (its own HttpClient, up to six in flight) and the workers'
// decode and re-encode into temporary files. Nothing of it is recorded and
// no real file name is taken here: the loader adopts what is done, records
// it in entry order as it does its own work, and does the rest itself. So a
// kill at any point leaves only temporary files, which the next start
// clears, and a check that goes offline cancels it and nothing remains.
//
// The thread touches neither the preferences, nor the engine, nor the log:
// what the plan needs of the store is read on the main thread first.
class LoadAhead {
public:
    // One planned file's fate here; `state` is the hand-over to the loader.
    struct File {
        enum State { Downloading, Working, Done };
        std::atomic<int> state{Downloading};
        bool downloadFailed = false;
        std::string failure;  // CatalogueClient::failureText of the download
        PictureStore outcome{};
        std::string why;
        std::string temporary;
        DecodedImage picture;  // a category picture, to be shown
    };
    // What the loader takes over: per file of its plan, in plan order, the
    // one done here (null: not started here, the loader fetches it), and
    // the workers that make the pictures started here.
    struct Adopted {
        std::vector<std::shared_ptr<File>> files;
        std::shared_ptr<PictureWorkers> workers;
        std::size_t ready = 0;  // of `files`, done already
    };

    // Started when the stored state says the load comes unasked and the
    // device has a network; null otherwise. On the main thread, before the
    // renderer: it reads the store and clears the picture folder's leftovers.
    static std::unique_ptr<LoadAhead> startIfCertain(const Preferences& prefs, const DataFolder& files,
                                                     const std::string& serviceUrl, Device* device,
                                                     HttpClient::Options http = {});
    // The one running in this process, for the check and the loader.
    static LoadAhead* current();
    // The one running and not cancelled: what the loader may take over.
    static LoadAhead* active();
    // What the check and the loader may clear in the picture folders: not
    // the temporary files while an active one is writing them there.
    static CatalogueStore::Leftovers leftovers();

    ~LoadAhead();
    LoadAhead(const LoadAhead&) = delete;
    LoadAhead& operator=(const LoadAhead&) = delete;

    // The check went home without a load: stop, and remove every temporary
    // file made here (waits for a picture a worker is making).
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // The loader's plan: from now on nothing new is started here. A file of
    // the plan matches one done here by address, file, stand key and "zeit",
    // so lists that changed meanwhile take nothing that is not theirs.
    Adopted adopt(const LoadPlan& plan);
    // Waits for the thread (the workers may still be making its pictures).
    void join();
    // Waits for the thread and for every picture it began to be made.
    void waitUntilDone();

    static constexpr std::size_t kDownloadsInFlight = 6;
    static constexpr std::size_t kWorkerThreads = 6;

private:
    struct Item {
        std::string key;
        std::string url;
        std::string path;
        bool show = false;
        bool started = false;
        bool claimed = false;
        std::shared_ptr<File> file;
    };

    LoadAhead(LoadPlan::Stands stands, const DataFolder& files, std::string serviceUrl, HttpClient::Options http);
    void run();
    void stop();
    void planFrom(const JsonValue& categories, const JsonValue& coverings);
    enum class Unclaimed { Done, All };
    void removeUnclaimed(Unclaimed which);
    void removeUnclaimedLocked(Unclaimed which);
    static std::string keyOf(const PlannedEntry& entry, const PlannedFile& file);

    const LoadPlan::Stands stands_;
    const DataFolder& files_;
    const std::string serviceUrl_;
    const HttpClient::Options httpOptions_;

    mutable std::mutex mutex_;  // items_, adopted_, workers_
    std::vector<Item> items_;   // the thread's plan, once made
    bool adopted_ = false;
    std::shared_ptr<PictureWorkers> workers_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace korva
