// A first load of the whole demo catalogue from the stand-in service on
// loopback, as the app does it (scene "02_LoadData" on the virtual clock,
// every frame wait included), against a baseline that fetches the same
// pictures with one reused libcurl handle and re-encodes them with
// TurboJPEG (spng for the PNG ones), writing each file plainly.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spng.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RatioReporter.h"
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

fs::path benchFolder() { return fs::path(KORVA_BINARY_DIR) / "bench-output" / "catalogue"; }

service::Server& demoService() {
    static std::unique_ptr<service::Server> server = [] {
        service::ServerOptions options;
        options.logSink = [](const std::string&) {};
        auto s = std::make_unique<service::Server>(service::makeDemoCatalogue(), options);
        if (!s->start(0)) std::fprintf(stderr, "catalogue bench: the service did not start\n");
        // The service draws each picture on its first request; draw them all
        // now so neither side pays for that.
        for (const std::string& path : s->catalogue().picturePaths()) s->catalogue().picture(path);
        return s;
    }();
    return *server;
}

fs::path freshFolder(const char* name) {
    fs::path dir = benchFolder() / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

void BM_FirstLoadDemo_Korva(benchmark::State& state) {
    service::Server& server = demoService();
    Settings settings = Settings::fromJsonText(R"({"catalogueBaseUrl": ")" + server.baseUrl() + R"("})");
    std::int64_t frames = 0, files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path dir = freshFolder("korva");
        auto prefs = Preferences::open((dir / "preferences.sqlite").string());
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
        engine.addSystem(&http);
        engine.registerScene(LoadDataScene::kName, LoadDataScene::build);
        engine.registerScene("03_Home", [](Scene&) {});
        engine.loadScene(LoadDataScene::kName);
        state.ResumeTiming();

        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::uint64_t first = engine.clock().frameCount();
        while (engine.sceneName() != "03_Home" && std::chrono::steady_clock::now() < until) engine.step();

        state.PauseTiming();
        if (engine.sceneName() != "03_Home") state.SkipWithError("the load did not finish");
        frames += static_cast<std::int64_t>(engine.clock().frameCount() - first);
        files += static_cast<std::int64_t>(DataFolder::listFiles((dir / "KORVA_Pictures").string()).size() +
                                           DataFolder::listFiles((dir / "KORVA_Pictures/Material").string()).size());
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
}

// --- baseline --------------------------------------------------------------

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool fetch(CURL* curl, const std::string& url, const char* form, std::string& body) {
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (form) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    return curl_easy_perform(curl) == CURLE_OK;
}

bool decodePng(const std::string& bytes, std::vector<unsigned char>& rgba, int& w, int& h) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    std::size_t size = 0;
    bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        rgba.resize(size);
        ok = spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0;
        w = static_cast<int>(ihdr.width);
        h = static_cast<int>(ihdr.height);
    }
    spng_ctx_free(ctx);
    return ok;
}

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
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (!fetch(curl, urls[i], nullptr, body)) continue;
            int w = 0, h = 0, sub = 0, space = 0;
            auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
            if (body.size() > 4 && bytes[0] == 0x89) {
                if (!decodePng(body, rgba, w, h)) continue;
            } else {
                if (tjDecompressHeader3(decoder, bytes, body.size(), &w, &h, &sub, &space) != 0) continue;
                rgba.resize(static_cast<std::size_t>(w) * h * 4);
                if (tjDecompress2(decoder, bytes, body.size(), rgba.data(), w, 0, h, TJPF_RGBA, 0) != 0) continue;
            }
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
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

BENCHMARK(BM_FirstLoadDemo_Korva)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstLoadDemo_RawCurlTurboJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    Log::setSink(nullptr);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter{"_RawCurlTurboJpeg"};
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    demoService().stop();
    std::error_code ec;
    fs::remove_all(benchFolder(), ec);
    return 0;
}
