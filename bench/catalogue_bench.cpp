// The first load of the whole demo catalogue from the stand-in service on
// loopback.
//
// As a person gets it: the whole app headless with the GL renderer drawing
// every frame, timed on the wall clock from its start until the loader
// hands over to "03_Home" (entry, check, loader), against a baseline that fetches the same
// pictures with libcurl multi (six in flight over reused connections) and
// re-encodes them with TurboJPEG (spng for the PNG ones) on six threads,
// writing each file durably as the app must (temporary name, fsync,
// rename). And a first load cut short after half of the pictures were
// stored, resumed by the next start, against the whole load.
//
// The older pair stays as a row without goal: the loader scene alone on the
// virtual clock against one reused libcurl handle, one picture at a time.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spng.h>
#include <turbojpeg.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RatioReporter.h"
#include "app/App.h"
#include "catalogue/Initialisation.h"
#include "platform/device/ScriptedDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "scenes/LoadDataScene.h"
#include "tools/service/DemoCatalogue.h"
#include "tools/service/Server.h"

namespace {

namespace fs = std::filesystem;
using namespace korva;

// Each benchmark makes its working folders below this one, and main deletes the whole of it after
// the last run.
fs::path benchFolder() { return fs::path(KORVA_BINARY_DIR) / "bench-output" / "catalogue"; }

// The one service that all benchmarks here share. The static is built on the first call, so the
// start and the drawing are paid for once, and it stays up until main stops it. A failed start is
// only printed.
service::Server& demoService() {
    static std::unique_ptr<service::Server> server = [] {
        service::ServerOptions options;
        options.logSink = [](const std::string&) {};
        auto s = std::make_unique<service::Server>(service::makeDemoCatalogue(), options);
        if (!s->start(0)) std::fprintf(stderr, "catalogue bench: the service did not start\n");
        // The service draws each picture on its first request; draw them all
        // now so neither side pays for that.
        const std::atomic<bool> never{false};
        // hardware_concurrency() may return 0 when the count cannot be told, so max keeps at least
        // one drawing thread.
        s->catalogue().drawAll(std::max(1u, std::thread::hardware_concurrency()), never);
        return s;
    }();
    return *server;
}

// Gives an empty folder under a fixed name, so each round deletes what the round before left. A
// failed removal is not reported here, while a failed creation throws.
fs::path freshFolder(const char* name) {
    fs::path dir = benchFolder() / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

// Times the loader scene alone: the engine is wired up by hand with the timer paused, then stepped
// until the scene changes. The engine is declared after the stores, the device and the HTTP
// client, so it is destroyed before the objects its services point to.
void BM_FirstLoadDemo_Korva(benchmark::State& state) {
    service::Server& server = demoService();
    Settings settings = Settings::fromJsonText(R"({"catalogueBaseUrl": ")" + server.baseUrl() + R"("})");
    std::int64_t frames = 0, files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshFolder("korva");
        auto prefs = Preferences::open((dir / "preferences.sqlite").string());
        // The run enters at the loader, with no earlier scene to leave this value behind, so the
        // server's time is stored by hand.
        prefs->setInt("neueAktualisierung", server.catalogue().serverTime());
        DataFolder data(dir.string());
        ScriptedDevice device;
        HttpClient http;
        Engine engine(ClockMode::Virtual);
        engine.services().prefs = prefs.get();
        engine.services().files = &data;
        engine.services().http = &http;
        engine.services().device = &device;
        engine.services().settings = &settings;
        // The client is both a service the scene can ask for and a system of the engine, so it is
        // registered in both places.
        engine.addSystem(&http);
        engine.registerScene(LoadDataScene::kName, LoadDataScene::build);
        // An empty scene under the real name: it gives the loader a target to switch to, and the
        // loop below its end, without the cost of building home.
        engine.registerScene("03_Home", [](Scene&) {});
        engine.loadScene(LoadDataScene::kName);
        state.ResumeTiming();

        // The limit runs on the steady clock although the engine's own clock is virtual. A load
        // that hangs would otherwise keep the loop going for ever.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::uint64_t first = engine.clock().frameCount();
        while (engine.sceneName() != "03_Home" && std::chrono::steady_clock::now() < until) engine.step();

        state.PauseTiming();
        if (engine.sceneName() != "03_Home") state.SkipWithError("the load did not finish");
        // Only the frames since `first` are added. The sum runs over all rounds and is divided
        // when the counter is reported.
        frames += static_cast<std::int64_t>(engine.clock().frameCount() - first);
        files += static_cast<std::int64_t>(DataFolder::listFiles((dir / "KORVA_Pictures").string()).size() +
                                           DataFolder::listFiles((dir / "KORVA_Pictures/Material").string()).size());
        state.ResumeTiming();
    }
    // kAvgIterations divides the sum by the number of rounds: 1800 frames over 3 rounds are shown
    // as 600.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
}

// --- baseline --------------------------------------------------------------

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    // libcurl may hand over one response in several pieces, so each is appended. Emptying the
    // string between requests is the caller's job.
    static_cast<std::string*>(out)->append(data, size * count);
    // The full byte count has to be returned; any other number makes libcurl end the transfer with
    // a write error.
    return size * count;
}

// Does one blocking request, a POST when `form` is given and a GET otherwise. `body` must be the
// string that the handle's CURLOPT_WRITEDATA points to, since it is cleared here but filled
// through collect. True means that the transfer finished; an HTTP error status counts as finished
// too.
bool fetch(CURL* curl, const std::string& url, const char* form, std::string& body) {
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (form) {
        // libcurl keeps the pointer and does not copy the text, so `form` must live until the
        // request is done. The callers pass string literals.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form);
    } else {
        // The handle remembers its last method. After a POST it has to be set back to GET, or the
        // next picture would be asked for with the old form.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    return curl_easy_perform(curl) == CURLE_OK;
}

// Decodes a whole PNG into RGBA with 8 bits per channel, whatever format the file has. `w` and `h`
// are written only once the header and the decoded size could be read, and the context is freed on
// success and failure alike.
bool decodePng(const std::string& bytes, std::vector<unsigned char>& rgba, int& w, int& h) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    std::size_t size = 0;
    bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        // The size comes from spng for the chosen output format: a 400 x 400 picture needs 640000
        // bytes.
        rgba.resize(size);
        ok = spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0;
        w = static_cast<int>(ihdr.width);
        h = static_cast<int>(ihdr.height);
    }
    spng_ctx_free(ctx);
    return ok;
}

// The baseline for the loader scene: everything in turn on one thread. The curl handle, both
// TurboJPEG handles and the pixel buffer are made once and reused over all rounds, so connections
// and memory can be reused as well.
void BM_FirstLoadDemo_RawCurlTurboJpeg(benchmark::State& state) {
    service::Server& server = demoService();
    std::string endpoint = server.baseUrl() + "/webservice/intern/";
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    std::vector<unsigned char> rgba;
    std::int64_t files = 0;

    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshFolder("baseline");
        state.ResumeTiming();
        // The same exchanges: probe, both lists, then every picture in order.
        fetch(curl, endpoint, nullptr, body);
        std::vector<std::string> urls;
        fetch(curl, endpoint, "request=kategorie", body);
        // An entry without "imgurl" adds an empty address. Its fetch fails later and the picture
        // is passed over.
        for (const auto& c : nlohmann::json::parse(body, nullptr, false)) urls.push_back(c.value("imgurl", ""));
        fetch(curl, endpoint, "request=bodenbelag", body);
        for (const auto& b : nlohmann::json::parse(body, nullptr, false)) {
            urls.push_back(b.value("bodenbelag_detail_img_url", ""));
            // contains() has to come first: on a const object, operator[] may not be used with a
            // missing key.
            bool one = b.contains("bodenbelag_textur") && b["bodenbelag_textur"] == "1";
            for (const char* f : {"bodenbelag_textur_1", "bodenbelag_textur_2", "bodenbelag_textur_3",
                                  "bodenbelag_textur_4_top", "bodenbelag_textur_4_bottom"}) {
                // With "bodenbelag_textur" equal to "1" only the first texture is fetched, so such
                // an entry adds at most two addresses, detail picture included. Any other entry
                // adds up to six.
                if (one && std::string(f) != "bodenbelag_textur_1") continue;
                if (b.contains(f) && b[f].is_string()) urls.push_back(b[f].get<std::string>());
            }
        }
        // The index becomes the file name. A picture that fails to load or decode leaves a gap in
        // the numbers and is not counted.
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (!fetch(curl, urls[i], nullptr, body)) continue;
            int w = 0, h = 0, sub = 0, space = 0;
            auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
            // 0x89 is the first byte of the PNG signature, while a JPEG begins with 0xFF. The
            // length is tested first so that an empty body is not read; whatever is not PNG goes
            // to the JPEG decoder, which rejects it if it is something else.
            if (body.size() > 4 && bytes[0] == 0x89) {
                if (!decodePng(body, rgba, w, h)) continue;
            } else {
                if (tjDecompressHeader3(decoder, bytes, body.size(), &w, &h, &sub, &space) != 0) continue;
                // The cast comes first so that the whole product is computed in size_t and not in
                // int.
                rgba.resize(static_cast<std::size_t>(w) * h * 4);
                if (tjDecompress2(decoder, bytes, body.size(), rgba.data(), w, 0, h, TJPF_RGBA, 0) != 0) continue;
            }
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            // With a null pointer and size 0, TurboJPEG allocates the output itself, which is why
            // tjFree has to release it below. The pitch of 0 means rows without padding, w * 4
            // bytes each.
            if (tjCompress2(encoder, rgba.data(), w, 0, h, TJPF_RGBA, &jpeg, &size, TJSAMP_420, 75, 0) == 0) {
                std::FILE* out = std::fopen((dir / (std::to_string(i) + ".jpg")).c_str(), "wb");
                if (out) {
                    std::fwrite(jpeg, 1, size, out);
                    std::fclose(out);
                    ++files;
                }
            }
            tjFree(jpeg);
        }
    }
    tjDestroy(decoder);
    tjDestroy(encoder);
    curl_easy_cleanup(curl);
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
}

// --- the whole app --------------------------------------------------------

fs::path writeAppSettings(const fs::path& dir) {
    fs::path file = dir / "settings.json";
    // The folder must already exist, as freshFolder leaves it. If the file cannot be opened, its
    // path is returned all the same.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out) {
        std::string text = R"({"catalogueBaseUrl": ")" + demoService().baseUrl() + R"("})";
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    return file;
}

// Has a side effect: it writes the settings file and, through demoService, starts the service if
// it is not up yet. Settings and log lie beside "data" and not in it, so copying "data" takes the
// app's stores alone.
AppOptions appOptions(const fs::path& data) {
    AppOptions options;
    options.mode = RunMode::Headless;
    options.dataDir = data / "data";
    options.settingsFile = writeAppSettings(data);
    options.renderer = RendererKind::Gl;
    options.size = glm::ivec2{540, 960};
    options.logFile = data / "korva.log";
    return options;
}

// The app from its start until it leaves the loader for "03_Home" (the
// switch is asked for; on a start without a load, until home is there);
// false on a time-out. The first frame of home itself is not the load's:
// it is stepped after the timed part (`state` paused) and its length goes
// to `homeFrameMs`. `slowestMs` gets the longest frame of the loader's
// scene: a window shows the load at that rate at worst.
bool runAppToHome(App& app, std::int64_t& frames, benchmark::State* state = nullptr, double* slowestMs = nullptr,
                  double* homeFrameMs = nullptr) {
    if (auto error = app.start()) {
        std::fprintf(stderr, "catalogue bench: %s\n", error->c_str());
        return false;
    }
    Engine& engine = app.engine();
    std::uint64_t first = engine.clock().frameCount();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    // The pending scene counts as well, so the loop ends with the step that asked for the switch,
    // before home is built.
    auto goingHome = [&] { return engine.sceneName() == "03_Home" || engine.pendingScene() == "03_Home"; };
    while (!goingHome() && std::chrono::steady_clock::now() < until) {
        auto begin = std::chrono::steady_clock::now();
        // Read before the step, because the step itself may change the scene.
        bool loading = engine.sceneName() == "02_LoadData";
        engine.step();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        // The frame that asks for home is left out of the maximum, as are frames of scenes before
        // the loader.
        if (slowestMs && loading && !goingHome()) *slowestMs = std::max(*slowestMs, ms);
    }
    frames += static_cast<std::int64_t>(engine.clock().frameCount() - first);
    if (!goingHome()) return false;
    // halfLoadedFolder calls this without a benchmark state, so there may be no timer to pause.
    if (state) state->PauseTiming();
    auto begin = std::chrono::steady_clock::now();
    // One step has to be enough to carry out the pending switch; the return value below is false
    // if home is still not the current scene. If home was already there, nothing is stepped.
    if (engine.sceneName() != "03_Home") engine.step();
    // The maximum is kept over all calls with the same variable: rounds of 12 and 15 ms leave 15.
    if (homeFrameMs)
        *homeFrameMs = std::max(*homeFrameMs,
                                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    if (state) state->ResumeTiming();
    return engine.sceneName() == "03_Home";
}

// `data` is the app's own data folder, the "data" inside a round's folder, and not the round's
// folder itself.
std::size_t storedPictures(const fs::path& data) {
    return DataFolder::listFiles((data / "KORVA_Pictures").string()).size() +
           DataFolder::listFiles((data / "KORVA_Pictures/Material").string()).size();
}

void BM_FirstLoadApp_Korva(benchmark::State& state) {
    // Called before the loop so that starting the service and drawing its pictures happen outside
    // the measured rounds.
    demoService();
    std::int64_t frames = 0, files = 0;
    double slowest = 0, homeFrame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshFolder("app-first");
        // Making the window, the GL context and the stores is not the load.
        auto app = std::make_unique<App>(appOptions(dir));
        state.ResumeTiming();
        bool home = runAppToHome(*app, frames, &state, &slowest, &homeFrame);
        state.PauseTiming();
        // The app is closed while the timer is paused, and before its pictures are counted.
        app.reset();
        if (!home) state.SkipWithError("the first load did not reach 03_Home");
        files += static_cast<std::int64_t>(storedPictures(dir / "data"));
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
    // A plain value without kAvgIterations: the worst frame of all rounds, not an average.
    state.counters["slowest_load_frame_ms"] = slowest;
    state.counters["home_first_frame_ms"] = homeFrame;
}

// A whole first load once, then every second picture taken away with its
// stand and the first load marked as cut short: what a kill half-way leaves.
const fs::path& halfLoadedFolder() {
    // Built once per process, since it costs a whole first load. The rounds copy from it and must
    // not change it.
    static const fs::path dir = [] {
        fs::path d = freshFolder("app-half");
        std::int64_t frames = 0;
        {
            // The inner block closes the app before its preferences are opened again below.
            App app(appOptions(d));
            if (!runAppToHome(app, frames)) std::fprintf(stderr, "catalogue bench: the whole load failed\n");
        }
        auto prefs = Preferences::open((d / "data/preferences.sqlite").string());
        std::vector<PrefWrite> writes{PrefWrite::setInt("KatalogErstladungOffen", 1),
                                      PrefWrite::setInt("LetzteAktualisierung", 0)};
        std::size_t n = 0;
        for (const char* folder : {"KORVA_Pictures", "KORVA_Pictures/Material"}) {
            for (const std::string& name : DataFolder::listFiles((d / "data" / folder).string())) {
                // `n` runs on across both folders and goes by listing order: entries 0, 2 and 4
                // are taken and 1 and 3 stay, so five entries lose three. A directory uses up a
                // turn but is not removed.
                if (n++ % 2 != 0) continue;
                fs::path file = d / "data" / folder / name;
                if (fs::is_directory(file)) continue;
                fs::remove(file);
                // The key uses the path below KORVA_Pictures with forward slashes: Material/a.jpg
                // gives "Bildstand_Material/a.jpg".
                std::string relative = fs::relative(file, d / "data/KORVA_Pictures").generic_string();
                writes.push_back(PrefWrite::remove("Bildstand_" + relative));
            }
        }
        // The removed stands and the two marks go in with one batch, after the last file is gone.
        prefs->writeBatch(writes);
        return d;
    }();
    return dir;
}

void BM_ResumedHalfLoad_Korva(benchmark::State& state) {
    demoService();
    const fs::path& half = halfLoadedFolder();
    std::int64_t frames = 0, files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshFolder("app-resume");
        // Each round resumes from its own copy, because the load fills the gaps and the next round
        // needs them again.
        fs::copy(half / "data", dir / "data", fs::copy_options::recursive);
        std::size_t before = storedPictures(dir / "data");
        auto app = std::make_unique<App>(appOptions(dir));
        state.ResumeTiming();
        bool home = runAppToHome(*app, frames, &state);
        state.PauseTiming();
        app.reset();
        if (!home) state.SkipWithError("the resumed load did not reach 03_Home");
        // Only what this start added is counted: 50 pictures before and 100 after give 50.
        files += static_cast<std::int64_t>(storedPictures(dir / "data") - before);
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
}

// Six threads taking jobs from one queue.
class Pool {
public:
    Pool() {
        for (int i = 0; i < 6; ++i) threads_.emplace_back([this] { run(); });
    }
    // Leaves no job behind: the workers go on until the queue is empty and only then end, so join
    // also waits for the jobs still queued. `stop_` is set under the mutex so that a worker about
    // to sleep cannot miss it.
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    // `pending_` goes up together with the queue and under the same lock, so waitIdle cannot see a
    // job in the queue that is not counted yet.
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            ++pending_;
        }
        wake_.notify_one();
    }
    // Waits on `pending_` and not on an empty queue, because a job already taken out may still be
    // running.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                // Awake with an empty queue can only mean `stop_`. While jobs are left they are
                // still done, even after the stop.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without the lock, or the six threads would work one after another. A job must
            // not throw: an exception leaving the thread would end the program.
            job();
            std::lock_guard lock(mutex_);
            // A job counts as pending until it has returned. The last one wakes waitIdle.
            if (--pending_ == 0) idle_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    std::size_t pending_ = 0;
    bool stop_ = false;
    // Declared last, so the mutex, the conditions and the counters exist before the constructor
    // starts the first thread that uses them.
    std::vector<std::thread> threads_;
};

// A picture counts as stored only once its bytes are on the disk: a kill
// or a power cut must not leave a short file under the final name. The app
// owes that to every picture, so the baseline does the same plain thing:
// write under a temporary name, fsync, rename.
bool writeDurably(const fs::path& file, const unsigned char* bytes, unsigned long size) {
    fs::path temporary = file;
    // The temporary file lies in the same folder, "3.jpg.tmp" beside "3.jpg", so the rename stays
    // within one file system and replaces the name in one step.
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure and is not continued; fsync is then skipped.
    bool ok = ::write(fd, bytes, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
    // close() stands first in the expression so that the descriptor is released even when the
    // write has failed.
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temporary.c_str(), file.c_str()) == 0;
}

// Runs on the pool's threads. A TurboJPEG handle must not be used by two threads at once, so each
// call makes its own and shares nothing with the others. False means that no file stands under the
// final name from this call.
bool transcode(const std::string& body, const fs::path& file) {
    int w = 0, h = 0, sub = 0, space = 0;
    std::vector<unsigned char> rgba;
    auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    if (body.size() > 4 && bytes[0] == 0x89) {
        if (!decodePng(body, rgba, w, h)) return false;
    } else {
        tjhandle decoder = tjInitDecompress();
        bool ok = tjDecompressHeader3(decoder, bytes, body.size(), &w, &h, &sub, &space) == 0;
        if (ok) {
            rgba.resize(static_cast<std::size_t>(w) * h * 4);
            ok = tjDecompress2(decoder, bytes, body.size(), rgba.data(), w, 0, h, TJPF_RGBA, 0) == 0;
        }
        tjDestroy(decoder);
        if (!ok) return false;
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    bool ok = tjCompress2(encoder, rgba.data(), w, 0, h, TJPF_RGBA, &jpeg, &size, TJSAMP_420, 75, 0) == 0;
    // The JPEG is written before tjFree, which releases the memory that `jpeg` points to.
    if (ok) ok = writeDurably(file, jpeg, size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return ok;
}

// The baseline for the whole app: the lists are fetched one after another, then this thread keeps
// up to six transfers going and hands each finished body to the pool. Download and re-encoding
// thus overlap. `files` is atomic because the workers count in it.
void BM_FirstLoadApp_RawCurlMulti6(benchmark::State& state) {
    service::Server& server = demoService();
    std::string endpoint = server.baseUrl() + "/webservice/intern/";
    std::atomic<std::int64_t> files{0};
    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshFolder("multi");
        state.ResumeTiming();
        CURL* curl = curl_easy_init();
        std::string body;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        // The answer is not used; the request is made because it is one of the exchanges to be
        // paid for.
        fetch(curl, endpoint, "request=zeit", body);
        fetch(curl, endpoint, nullptr, body);
        std::vector<std::string> urls;
        fetch(curl, endpoint, "request=kategorie", body);
        for (const auto& c : nlohmann::json::parse(body, nullptr, false)) urls.push_back(c.value("imgurl", ""));
        fetch(curl, endpoint, "request=bodenbelag", body);
        for (const auto& b : nlohmann::json::parse(body, nullptr, false)) {
            urls.push_back(b.value("bodenbelag_detail_img_url", ""));
            bool one = b.contains("bodenbelag_textur") && b["bodenbelag_textur"] == "1";
            for (const char* f : {"bodenbelag_textur_1", "bodenbelag_textur_2", "bodenbelag_textur_3",
                                  "bodenbelag_textur_4_top", "bodenbelag_textur_4_bottom"}) {
                if (one && std::string(f) != "bodenbelag_textur_1") continue;
                if (b.contains(f) && b[f].is_string()) urls.push_back(b[f].get<std::string>());
            }
        }
        curl_easy_cleanup(curl);

        // Made anew in each round, so starting and joining the threads belongs to the measured
        // time.
        Pool pool;
        CURLM* multi = curl_multi_init();
        struct Slot {
            CURL* easy = nullptr;
            std::string body;
            std::size_t index = 0;
        };
        // Sized once and not changed afterwards: libcurl holds pointers to each slot and its body,
        // and a vector that grew would move them.
        std::vector<Slot> slots(6);
        std::vector<Slot*> idle;
        for (Slot& slot : slots) {
            slot.easy = curl_easy_init();
            curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, &slot.body);
            // The slot's address travels with the handle, so a finished transfer can be led back
            // to its slot below.
            curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
            idle.push_back(&slot);
        }
        std::size_t next = 0, running = 0;
        // Runs until every address has been handed out and no transfer is left. With 8 addresses,
        // six start at once and the other two follow as slots come free.
        while (next < urls.size() || running > 0) {
            while (!idle.empty() && next < urls.size()) {
                Slot* slot = idle.back();
                idle.pop_back();
                slot->body.clear();
                slot->index = next;
                curl_easy_setopt(slot->easy, CURLOPT_URL, urls[next++].c_str());
                curl_multi_add_handle(multi, slot->easy);
                ++running;
            }
            int still = 0;
            // Moves all transfers on without waiting; the waiting is done by curl_multi_poll at
            // the end of the loop.
            curl_multi_perform(multi, &still);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Slot* slot = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
                curl_multi_remove_handle(multi, msg->easy_handle);
                --running;
                if (msg->data.result == CURLE_OK) {
                    // The body is moved into the job, not copied, so the slot can take the next
                    // picture while this one is still being encoded. The file name is built now,
                    // as the slot's index changes with its next use.
                    pool.post([&files, data = std::move(slot->body), file = dir / (std::to_string(slot->index) + ".jpg")] {
                        if (transcode(data, file)) ++files;
                    });
                }
                slot->body = std::string();
                idle.push_back(slot);
            }
            // Sleeps until a socket has something to do, 100 ms at most. Without it the loop would
            // spin and take processor time from the encoding threads.
            if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        // The last download is not the end: the round is over only when every posted picture has
        // been encoded and written.
        pool.waitIdle();
        for (Slot& slot : slots) curl_easy_cleanup(slot.easy);
        curl_multi_cleanup(multi);
    }
    state.counters["files"] = benchmark::Counter(static_cast<double>(files.load()), benchmark::Counter::kAvgIterations);
}

// UseRealTime makes the wall clock count. The library otherwise goes by the main thread's
// processor time, which leaves out the worker threads and the waiting for the network. Three fixed
// rounds keep the library from choosing a count itself.
BENCHMARK(BM_FirstLoadApp_Korva)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstLoadApp_RawCurlMulti6)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ResumedHalfLoad_Korva)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstLoadDemo_Korva)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstLoadDemo_RawCurlTurboJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    Log::setSink(nullptr);
    benchmark::Initialize(&argc, argv);
    // These are the endings of the two baselines' names. Each shares its stem with a "_Korva" row,
    // such as BM_FirstLoadApp, so renaming a benchmark means keeping stem and ending in step with
    // this list.
    RatioReporter reporter{"_RawCurlTurboJpeg", "_RawCurlMulti6"};
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    demoService().stop();
    std::error_code ec;
    // With the error code passed in, a folder that cannot be removed raises no exception and
    // leaves the exit code at 0.
    fs::remove_all(benchFolder(), ec);
    return 0;
}
