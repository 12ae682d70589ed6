// Small downloads, huge pictures: an 8192 x 8192 JPEG is a few hundred KB on
// disk and 256 MB as pixels. A whole editor visit over forty of them as
// category pictures, with the plank textures and the covering picture as
// large, must stay well below 1 GiB resident. The app runs as its own
// process, so its peak resident size is its own.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/BrowserFixture.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kCategories = 40;
constexpr long kLimitKb = 1024L * 1024L;  // 1 GiB

// Wood-like stripes over the whole size, so the JPEG is small but the
// picture is not empty. Progressive ones are the harder case: the decoder
// holds all their coefficients at once, however small it decodes them.
Bytes hugeJpeg(int width, int height, bool progressive) {
    DecodedImage image{width, height, PixelBytes(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(150 + (x / 512) % 4 * 20);
            p[1] = static_cast<std::uint8_t>(100 + (y / 1024) % 2 * 30);
            p[2] = 60;
            p[3] = 255;
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, image.rgba.data(), width, 0, height, TJPF_RGBA, &out, &size, TJSAMP_420, 75,
                         progressive ? TJFLAG_PROGRESSIVE : 0);
    Bytes bytes = rc == 0 ? Bytes(out, out + size) : Bytes{};
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

std::string title(int i) { return "Kategorie " + std::string(i < 10 ? "0" : "") + std::to_string(i); }

void write(const fs::path& file, const Bytes& bytes) {
    ASSERT_TRUE(DataFolder::writeFileAtomic(file.string(), bytes)) << file;
}

struct AppRun {
    int exitCode = -1;  // -1: killed
    long peakResidentKb = 0;
};

// The app on the script until it ends (killed after `seconds`), with the
// peak resident size the kernel kept for it.
AppRun runApp(const fs::path& work, const std::string& settings, const fs::path& script, int seconds) {
    const std::string app = std::string(KORVA_BINARY_DIR) + "/korva";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(work.c_str()) != 0) ::_exit(126);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::vector<std::string> args{app,      "--headless", "--data",        (work / "data").string(),
                                      "--settings", settings, "--script",      script.string(),
                                      "--start-scene", "04_EditorScene", "--log", (work / "app.log").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    AppRun run;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            run.peakResidentKb = usage.ru_maxrss;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakResidentKb = usage.ru_maxrss;
    return run;
}

TEST(HugePictures, AnEditorVisitOverFortyPicturesOf8192SquareStaysBelowOneGibResident) {
    const std::string app = std::string(KORVA_BINARY_DIR) + "/korva";
    ASSERT_TRUE(fs::exists(app)) << app << " is not built (ninja korva)";
    const fs::path work = fs::temp_directory_path() / ("korva_huge_pictures_" + std::to_string(::getpid()));
    fs::remove_all(work);
    const fs::path catalogue = work / "catalogue", pictures = work / "data" / "KORVA_Pictures";
    fs::create_directories(catalogue / "bilder");
    fs::create_directories(pictures / "Material");

    // The lists the editor fetches; the pictures are already in the store,
    // as a load would have left them.
    const Bytes square = hugeJpeg(8192, 8192, false);
    const Bytes progressive = hugeJpeg(8192, 8192, true);
    const Bytes plank = hugeJpeg(8192, 1236, true);
    ASSERT_FALSE(square.empty() || progressive.empty() || plank.empty());
    write(catalogue / "bilder" / "k.jpg", *encodeJpeg(DecodedImage{1, 1, PixelBytes{90, 90, 90, 255}}));
    nlohmann::json categories = nlohmann::json::array();
    for (int i = 1; i <= kCategories; ++i) {
        categories.push_back({{"id", std::to_string(i)}, {"category", title(i)}, {"title", title(i)},
                              {"imgurl", "/bilder/k.jpg"}, {"zeit", 100}});
        write(pictures / (title(i) + ".jpg"), i % 2 ? square : progressive);
    }
    nlohmann::json coverings = list({covering("Solvara Eiche Caucasus", "1", 1286, 194)});
    write(pictures / "Solvara Eiche Caucasus.jpg", square);
    for (const char* element : {"1", "2", "3", "4o", "4u"})
        write(pictures / "Material" / ("1286x194_1_Solvara Eiche Caucasus_" + std::string(element) + ".jpg"), plank);
    std::ofstream(catalogue / "kategorie.json") << categories.dump(2);
    std::ofstream(catalogue / "bodenbelag.json") << coverings.dump(2);
    if (::testing::Test::HasFatalFailure()) return;
    std::printf("each picture: %zu bytes as JPEG (progressive %zu), %zu as pixels\n", square.size(),
                progressive.size(), std::size_t{8192} * 8192 * 4);

    CatalogueService service(catalogue, {});
    ASSERT_TRUE(service.running()) << service.error();
    const std::string settings = (work / "settings.json").string();
    std::ofstream(settings) << R"({"catalogueBaseUrl": ")" << service.baseUrl() << R"("})";

    // In, the category panel with all forty, a category, the covering
    // panel, the covering laid again, and back home.
    const fs::path script = work / "visit.scenario";
    std::ofstream(script) << R"(until scene 04_EditorScene timeout 60
until log "Kategorien geladen" timeout 120
until log "Bodenbelaege geladen" timeout 120
press SwitchToBodenbelaege
frames 5
expect active Kategorie_Content true
dump tree categories.json
press "Kategorie 01"
frames 5
expect active Belag_Content true
expect log "AKTUELLE KATEGORIE: 1"
press "Solvara Eiche Caucasus"
frames 10
expect active Belag_Content false
screenshot laid.png
press goToHome
until scene 03_Home timeout 60
)";
    const AppRun run = runApp(work, settings, script, 240);
    std::ifstream logFile(work / "app.log");
    std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(run.exitCode, 0) << "app log:\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);

    // Every category cell shows its own picture, not the placeholder.
    nlohmann::json tree = nlohmann::json::parse(std::ifstream(work / "categories.json"));
    int shown = 0;
    for (const auto& o : tree["objects"])
        if (o.value("name", "").starts_with("Kategorie ") && o.value("sprite", "") == o.value("name", "")) ++shown;
    EXPECT_EQ(shown, kCategories);

    std::printf("peak resident: %ld MiB\n", run.peakResidentKb / 1024);
    RecordProperty("peakResidentKiB", std::to_string(run.peakResidentKb));
    EXPECT_GT(run.peakResidentKb, 0);
    EXPECT_LT(run.peakResidentKb, kLimitKb) << "peak resident " << run.peakResidentKb / 1024 << " MiB";
    fs::remove_all(work);
}

}  // namespace
}  // namespace korva::test
