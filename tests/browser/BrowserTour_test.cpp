// The browser's whole path through the real app, headless: home, editor,
// the chooser, a carpet, its star, the favourites panel and the favourites
// scene. The app runs as its own process on a catalogue of our own, served
// by the stand-in service.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "favourites/FavoriteButton.h"
#include "browser/BrowserFixture.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;

// Writes a picture of one flat grey shade as a JPEG. A failed assertion here returns from this
// function only, so the test has to ask for fatal failures itself before it goes on.
void addPicture(const fs::path& dir, const std::string& file, int width, int height, std::uint8_t shade) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width * height * 4), shade);
    // Starts at the fourth byte and moves in steps of four, which touches alpha alone and makes
    // each pixel opaque.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    auto bytes = encodeJpeg(image, 75);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(DataFolder::writeFileAtomic((dir / "bilder" / file).string(), *bytes));
}

// Eight categories, so the category list is taller than the screen; the
// default covering and two carpets.
void writeCatalogue(const fs::path& dir) {
    fs::create_directories(dir / "bilder");
    const std::vector<std::pair<std::string, std::string>> kategorien = {
        {"1", "Laminat"}, {"2", "Parkett"}, {"3", "Vinylboden"}, {"4", "Fliesen"},
        {"5", "Massivholz"}, {"7", "Kork"}, {"19", "Teppichboden"}, {"20", "Teppichfliesen"}};
    nlohmann::json categories = nlohmann::json::array();
    for (std::size_t i = 0; i < kategorien.size(); ++i) {
        const auto& [id, name] = kategorien[i];
        // The shades run from 90 to 195 over the eight categories, so the cast to a byte loses
        // nothing.
        addPicture(dir, "kat" + id + ".jpg", 200, 80, static_cast<std::uint8_t>(90 + 15 * i));
        categories.push_back({{"id", id}, {"category", name}, {"title", name}, {"imgurl", "/bilder/kat" + id + ".jpg"},
                              {"zeit", 100}});
    }
    // Writes the pictures and the entry naming them together, so each URL in the entry has its
    // file. With five set there are five texture pictures, otherwise one.
    auto coveringEntry = [&](const std::string& slug, const std::string& name, const std::string& category, int w,
                             int h, std::uint8_t shade, bool five) {
        addPicture(dir, slug + ".jpg", 80, 80, shade);
        nlohmann::json entry = covering(name, category, w, h);
        entry["bodenbelag_detail_img_url"] = "/bilder/" + slug + ".jpg";
        entry["bodenbelag_textur"] = five ? "5" : "1";
        for (const char* t : {"1", "2", "3", "4_top", "4_bottom"}) {
            // "1" comes first in the list, so an entry with a single texture gets that one and the
            // loop ends at "2".
            if (!five && std::string(t) != "1") break;
            addPicture(dir, slug + "_" + t + ".jpg", 16, 64, shade);
            entry[std::string("bodenbelag_textur_") + t] = "/bilder/" + slug + "_" + t + ".jpg";
        }
        return entry;
    };
    nlohmann::json coverings = nlohmann::json::array();
    coverings.push_back(coveringEntry("solvara", "Solvara Eiche Caucasus", "1", 1286, 194, 150, true));
    coverings.push_back(coveringEntry("velours", "Flauschwerk Velours Sandstein", "19", 4000, 5000, 190, false));
    coverings.push_back(coveringEntry("schlinge", "Flauschwerk Schlinge Graphit", "19", 4000, 5000, 70, false));
    // The temporary stream closes at the end of the statement, so the list is completely on disk
    // before the service is started on the folder.
    std::ofstream(dir / "kategorie.json") << categories.dump(2);
    std::ofstream(dir / "bodenbelag.json") << coverings.dump(2);
}

// How the app's run ended, said the way a failure report needs it.
struct AppRun {
    // True only for a normal exit with code 0; a signal, a timeout or another exit code leaves it
    // false.
    bool ok = false;
    std::string how;
};

// Runs the app on the script. Its standard output and error (where the
// scenario's failed lines go) land in work/app.out beside its log, so a
// failed run leaves its reasons in the work folder.
AppRun runApp(const fs::path& work, const fs::path& script, const std::string& settings, int seconds) {
    const std::string app = std::string(KORVA_BINARY_DIR) + "/korva";
    const std::string out = (work / "app.out").string();
    // The child leaves this function only through execv or _exit, so it never returns into the
    // test or runs the parent's exit handlers.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Relative file names used by the app now resolve inside the work folder, where the test
        // looks for the dumps and screenshots. The codes 126, 125 and 127 tell a failed chdir,
        // redirection and exec apart.
        if (::chdir(work.c_str()) != 0) ::_exit(126);
        // Standard error is made a duplicate of the reopened standard output, so both share one
        // file and one write position.
        if (!std::freopen(out.c_str(), "w", stdout) || ::dup2(::fileno(stdout), 2) < 0) ::_exit(125);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::vector<std::string> args{app,          "--headless", "--data",   (work / "data").string(), "--settings",
                                      settings,     "--script",   script.string(), "--log", (work / "app.log").string()};
        // The pointers refer to the strings in args, which must stay alive and unchanged until
        // execv. That call also needs the closing null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Polls every 20 ms without blocking, since a plain wait would hang the test along with a
    // hanging app. The steady clock keeps the limit independent of changes to the system time.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) return {WEXITSTATUS(status) == 0, "exit code " + std::to_string(WEXITSTATUS(status))};
            return {false, "signal " + std::to_string(WTERMSIG(status))};
        }
        ::usleep(20000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The killed child has already been collected by the blocking wait, so no zombie process is
    // left behind.
    return {false, "killed after " + std::to_string(seconds) + " s"};
}

// For a file of 10,000 bytes and a limit of 4,000 the text starts at byte 6,000; a shorter file
// comes back whole, and one that cannot be opened gives an empty string.
std::string tail(const fs::path& file, std::size_t bytes) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.substr(text.size() > bytes ? text.size() - bytes : 0);
}

// Returns the first object whose path ends in pathEnd, or null. A leading slash in pathEnd keeps
// the match to whole names: "/1_0/boundryBox" does not match a path ending in "11_0/boundryBox".
// The result points into tree, which must outlive it.
const nlohmann::json* objectAt(const nlohmann::json& tree, const std::string& pathEnd) {
    for (const auto& o : tree["objects"]) {
        const std::string path = o.value("path", "");
        if (path.size() >= pathEnd.size() && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
            return &o;
    }
    return nullptr;
}

TEST(BrowserTour, FromHomeThroughTheChooserToTheFavouritesScene) {
    const std::string app = std::string(KORVA_BINARY_DIR) + "/korva";
    ASSERT_TRUE(fs::exists(app)) << app << " is not built (ninja korva)";
    const fs::path work = fs::temp_directory_path() / ("korva_browser_tour_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    writeCatalogue(work / "catalogue");
    // Assertions that failed inside the catalogue helpers have only left those helpers, so the
    // test stops here itself.
    if (::testing::Test::HasFatalFailure()) return;
    // Lives until the end of the test, so the catalogue stays served for the app's whole run. Its
    // base URL goes into the settings file, which therefore has to be written after the start.
    CatalogueService service(work / "catalogue", {});
    ASSERT_TRUE(service.running()) << service.error();
    const std::string settings = (work / "settings.json").string();
    std::ofstream(settings) << R"({"catalogueBaseUrl": ")" << service.baseUrl() << R"("})";

    const fs::path script = fs::path(KORVA_SOURCE_DIR) / "tests/browser/scenarios/browser_tour.scenario";
    const AppRun run = runApp(work, script, settings, 240);
    // Written before the assertion, so a failed run also keeps its ending beside the logs.
    std::ofstream(work / "app.end") << run.how << '\n';
    ASSERT_TRUE(run.ok) << "the app ended with " << run.how << "; its output:\n"
                        << tail(work / "app.out", 4000) << "\napp log:\n"
                        << tail(work / "app.log", 4000);

    // The carpet layout: the frames of the laid cells take the carpet cell's scale.
    nlohmann::json carpet = nlohmann::json::parse(std::ifstream(work / "carpet_tree.json"));
    const nlohmann::json* frame = objectAt(carpet, "/1_0/boundryBox");
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR((*frame)["localScale"][0].get<double>(), 257.73196, 1e-3);
    EXPECT_NEAR((*frame)["localScale"][1].get<double>(), 38.88025, 1e-3);

    // The favourites scene shows the starred carpet with the filled orange star.
    nlohmann::json favourites = nlohmann::json::parse(std::ifstream(work / "favourites_tree.json"));
    const nlohmann::json* star = objectAt(favourites, "/Content/Flauschwerk Velours Sandstein/Favorit_Button");
    ASSERT_NE(star, nullptr);
    // Four components must be present before the first three are read by index below.
    ASSERT_TRUE(star->contains("color") && (*star)["color"].size() == 4) << star->dump();
    const auto& colour = (*star)["color"];
    const bool orange = std::abs(colour[0].get<double>() - FavoriteButton::kFavouriteColour.r) < 1e-3 &&
                        std::abs(colour[1].get<double>() - FavoriteButton::kFavouriteColour.g) < 1e-3 &&
                        std::abs(colour[2].get<double>() - FavoriteButton::kFavouriteColour.b) < 1e-3;
    // A missing sprite reads as an empty string and fails as an ordinary mismatch instead of
    // throwing.
    EXPECT_EQ(star->value("sprite", ""), FavoriteButton::kFilledSprite) << star->dump();
    EXPECT_TRUE(orange) << star->dump();
    // No pixels are compared; each screenshot only has to exceed 10,000 bytes. For a missing file
    // file_size throws, which also fails the test.
    for (const char* shot : {"categories.png", "coverings.png", "favourites_panel.png", "favourites.png"})
        EXPECT_GT(fs::file_size(work / shot), 10'000u) << shot;
    // Reached only when no assertion has ended the test early, so after such a failure the work
    // folder remains for inspection.
    fs::remove_all(work);
}

}  // namespace
}  // namespace korva::test
