// The real app binary, headless, against the stand-in service with its demo
// catalogue: a first start from an empty data folder, and a load killed
// with SIGKILL half way and started again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ServiceProcess.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"

using namespace korva;
using namespace korva::test;
namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a program as a child process, then judges it from outside by its exit code, the file list
// it dumps, its preferences and the pictures on disk. The fixture gets the demo catalogue, serves
// it, asks the service for its lists and time, and derives from them the files a finished load
// must leave. Each test then writes a script, starts the app on a data folder of its own and
// compares. The app has to have ended before its preferences or pictures are read, so the tests
// wait for it or kill it first.
fs::path outputDir(const std::string& name) { return fs::path(KORVA_BINARY_DIR) / "test-output" / "catalogue" / name; }
fs::path appProgram() { return fs::path(KORVA_BINARY_DIR) / "korva"; }

// The app as a child process; killed when the object goes.
class AppProcess {
public:
    // The output goes to a file beside the data folder, "data.out" for "data", so the test puts
    // nothing into the folder the app is to start from. A second start on the same folder
    // truncates the output of the first.
    AppProcess(const fs::path& data, const fs::path& settings, const fs::path& script) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int out = ::open((data.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            std::vector<std::string> args{appProgram().string(), "--headless", "--renderer", "null", "--data",
                                          data.string(), "--settings", settings.string(), "--script", script.string()};
            std::vector<char*> argv;
            // The pointers lead into the strings of args, so args must stay unchanged from here
            // until execv, which also needs the closing null pointer. When execv fails the child
            // leaves with 127, and wait() reports that like any exit code.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~AppProcess() {
        // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may
        // signal. Once wait() has reaped the child its number may belong to another process, hence
        // exited_.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit code, or nothing when it is still running after `seconds`.
    std::optional<int> wait(double seconds) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child runs and its pid once it has ended.
            // That call also reaps it, so the status can be had only this once.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is told apart from an ordinary exit the way shells do it:
                // SIGKILL, signal 9, gives 128 + 9 = 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10'000);
        }
        return std::nullopt;
    }
    void kill9() {
        ::kill(pid_, SIGKILL);
        // Reaps the child, so on return it no longer writes to the data folder, and sets exited_
        // so that the destructor leaves the pid alone.
        wait(10);
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Runs a program to its end; its exit code, or nothing (and it is killed)
// after `seconds`.
std::optional<int> runToEnd(std::vector<std::string> args, double seconds, const fs::path& output) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::usleep(20'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// The demo catalogue with its pictures drawn once into files: the service
// draws a picture on its first request, which in a debug build takes longer
// than a whole load should. Drawn again whenever the service program is newer.
std::optional<fs::path> demoCatalogue() {
    fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-output" / "demo-catalogue";
    // The stamp is the write time of the service program as text. It has to match exactly, so a
    // program with an older time than the stamp causes a new drawing too.
    std::string stamp = std::to_string(fs::last_write_time(ServiceProcess::program()).time_since_epoch().count());
    std::ifstream in(dir / "stamp");
    std::string found;
    if (in >> found && found == stamp) return dir;
    // Drawn beside and renamed into place, so tests running at the same time
    // never read half a catalogue.
    fs::path fresh = dir.string() + "." + std::to_string(::getpid());
    // An earlier process with the same pid may have left a half-drawn folder under this name.
    fs::remove_all(fresh);
    auto code = runToEnd({ServiceProcess::program().string(), "--write-catalogue", fresh.string()}, 280,
                         fresh.string() + ".out");
    if (!code || *code != 0) return std::nullopt;
    // Written only after the program has ended with 0, so a folder that holds a stamp holds a
    // whole catalogue. The temporary stream closes at the end of the statement, before the rename.
    std::ofstream(fresh / "stamp") << stamp;
    std::error_code ec;
    // Another test process may have put a current catalogue in place while
    // this one drew, and may be serving from it: never remove a current one.
    std::ifstream again(dir / "stamp");
    if (std::string now; again >> now && now == stamp) {
        fs::remove_all(fresh, ec);
        return dir;
    }
    // What stands here now is outdated or has no stamp. It must go first, because rename cannot
    // replace a folder that has something in it.
    fs::remove_all(dir, ec);
    fs::rename(fresh, dir, ec);
    // A rename that fails because another process put its folder there in the meantime is no loss:
    // with a stamp in place that catalogue is used, and the next line drops this one.
    if (ec && !fs::exists(dir / "stamp")) return std::nullopt;
    fs::remove_all(fresh, ec);
    return dir;
}

void writeText(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// A file that cannot be opened gives an empty string, which does for a failure message;
// json::parse throws on it.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files a full load of these lists must leave, relative to the data
// folder, written out from the naming rules independently of the app.
std::set<std::string> expectedFiles(const json& categories, const json& coverings) {
    // The lists carry some values as text and some as numbers. Text is taken without its quotes
    // and a number as its digits, so 1286 and "194" give "1286x194".
    auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
    std::set<std::string> out;
    for (const auto& c : categories) out.insert("KORVA_Pictures/" + text(c["title"]) + ".jpg");
    for (const auto& b : coverings) {
        std::string title = text(b["bodenbelag_title"]);
        out.insert("KORVA_Pictures/" + title + ".jpg");
        // Width 1286, height "194", category "1" and title "Eins Alles" give
        // "KORVA_Pictures/Material/1286x194_1_Eins Alles", to which each texture adds its suffix,
        // such as "_1.jpg".
        std::string stem = "KORVA_Pictures/Material/" + text(b["bodenbelag_size_width"]) + "x" +
                           text(b["bodenbelag_size_height"]) + "_" + text(b["bodenbelag_category"]) + "_" + title;
        // Only the text "1" selects the one-texture case; the number 1 is a different JSON value
        // and goes on to all five fields.
        bool one = b["bodenbelag_textur"] == json("1");
        const std::vector<std::pair<std::string, std::string>> fields = {
            {"bodenbelag_textur_1", "_1.jpg"}, {"bodenbelag_textur_2", "_2.jpg"}, {"bodenbelag_textur_3", "_3.jpg"},
            {"bodenbelag_textur_4_top", "_4o.jpg"}, {"bodenbelag_textur_4_bottom", "_4u.jpg"}};
        for (const auto& [field, suffix] : fields) {
            if (one && field != "bodenbelag_textur_1") continue;
            if (b.contains(field) && !b[field].is_null()) out.insert(stem + suffix);
        }
    }
    return out;
}

// Takes the paths under the picture folder from the app's own dump. Names are not filtered
// further, so a leftover file listed there makes the comparison with the expected set fail.
std::set<std::string> dumpedPictures(const fs::path& dump) {
    std::set<std::string> out;
    for (const auto& f : json::parse(slurp(dump)))
        if (f["path"].get<std::string>().rfind("KORVA_Pictures/", 0) == 0) out.insert(f["path"].get<std::string>());
    return out;
}

// Every test gets a service process of its own, so a fault set in one cannot slow another. A fatal
// failure in SetUp keeps the test body from running.
class AppBinary : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(appProgram())) GTEST_FAIL() << appProgram() << " is not built (ninja korva)";
        if (!fs::exists(ServiceProcess::program())) GTEST_FAIL() << ServiceProcess::program() << " is not built";
        auto catalogue = demoCatalogue();
        ASSERT_TRUE(catalogue) << "the demo catalogue could not be written";
        servicePtr = std::make_unique<ServiceProcess>(std::vector<std::string>{"--catalogue", catalogue->string()});
        ServiceProcess& service = *servicePtr;
        ASSERT_TRUE(service.running()) << service.startError();
        auto categories = service.post("/webservice/intern/", {{"request", "kategorie"}});
        auto coverings = service.post("/webservice/intern/", {{"request", "bodenbelag"}});
        auto time = service.post("/webservice/intern/", {{"request", "zeit"}});
        ASSERT_TRUE(categories && coverings && time);
        // The expectation comes from the lists of the same service the app will load from, so it
        // follows the demo catalogue when that changes.
        expected = expectedFiles(json::parse(categories->second), json::parse(coverings->second));
        serverTime = std::stoi(time->second.substr(3));  // after the byte-order mark
        dir = outputDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an earlier run left, as a data folder with stored pictures would not be a
        // first start.
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings = dir / "settings.json";
        writeText(settings, R"({"catalogueBaseUrl": ")" + service.baseUrl() + R"("})");
    }

    // Outlives the AppProcess objects, which are locals of the test bodies, so the service is
    // still there while an app runs.
    std::unique_ptr<ServiceProcess> servicePtr;
    std::set<std::string> expected;
    int serverTime = 0;
    fs::path dir, settings;
};

TEST_F(AppBinary, CleanStartLoadsTheWholeDemoCatalogueAndGoesHome) {
    ASSERT_TRUE(servicePtr && servicePtr->running());
    fs::path data = dir / "data";
    // The script gives up after 120 seconds and the test waits 150, so a load that hangs can end
    // with the app's own report before the test kills it.
    writeText(dir / "run.txt",
              "until scene 03_Home timeout 120\n"
              "dump files " + (dir / "files.json").string() + "\n");
    AppProcess app(data, settings, dir / "run.txt");
    auto code = app.wait(150);
    ASSERT_TRUE(code) << "the app did not finish";
    ASSERT_TRUE(fs::exists(dir / "files.json")) << slurp(data.string() + ".out");
    EXPECT_EQ(*code, 0) << slurp(data.string() + ".out");

    EXPECT_EQ(dumpedPictures(dir / "files.json"), expected);
    auto prefs = Preferences::open((data / "preferences.sqlite").string());
    // The time of the last update must be the server's, not that of the local clock.
    EXPECT_EQ(prefs->getInt("LetzteAktualisierung"), serverTime);
    EXPECT_EQ(prefs->getInt("ErsteInstallation"), 1);
}

TEST_F(AppBinary, FirstLoadKilledHalfWayLeavesNoTornPictureAndGoesOnUnasked) {
    ASSERT_TRUE(servicePtr && servicePtr->running());
    ServiceProcess& service = *servicePtr;
    fs::path data = dir / "data";
    // Slow pictures keep the load going long enough to kill it in the middle.
    ASSERT_TRUE(service.addFault("slow", "/bilder/bodenbelaege/"));
    // The long timeout keeps the script from ending the app before the kill does.
    writeText(dir / "first.txt", "until scene 03_Home timeout 600\n");
    {
        AppProcess app(data, settings, dir / "first.txt");
        fs::path pictures = data / "KORVA_Pictures";
        auto until = Clock::now() + std::chrono::seconds(60);
        std::size_t stored = 0;
        while (Clock::now() < until && stored < 6) {
            stored = fs::exists(pictures) ? DataFolder::listFiles(pictures.string()).size() : 0;
            ::usleep(20'000);
        }
        // Without some stored pictures the checks after the kill would have nothing to look at.
        ASSERT_GE(stored, 6u) << "the load did not get going";
        app.kill9();
    }

    std::set<std::string> present;
    for (const auto& e : fs::recursive_directory_iterator(data / "KORVA_Pictures")) {
        if (!e.is_regular_file()) continue;
        std::string name = e.path().filename().string();
        // A kill may leave a temporary file behind; what counts is that a file under its final
        // name is whole.
        if (DataFolder::isTemporaryName(name)) continue;
        present.insert(fs::relative(e.path(), data).generic_string());
        auto bytes = DataFolder::readFile(e.path().string());
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(decodeImageQuiet(*bytes).image.has_value()) << name << " is torn";
    }
    // Fewer files than a full load leaves proves that the kill came in the middle.
    EXPECT_LT(present.size(), expected.size()) << "the kill came too late to test anything";
    {
        // The inner block closes the preferences before the second start opens the same file.
        auto prefs = Preferences::open((data / "preferences.sqlite").string());
        EXPECT_TRUE(prefs->setAsidePath().empty()) << "the store survived the kill";
        EXPECT_EQ(prefs->getInt("ErsteInstallation"), 1);
        // The server's time is already noted as the pending one, while the time of the last
        // finished load still reads 0.
        EXPECT_EQ(prefs->getInt("neueAktualisierung"), serverTime);
        EXPECT_EQ(prefs->getInt("LetzteAktualisierung"), 0) << "an unfinished load must not count as done";
    }

    ASSERT_TRUE(service.clearFaults());
    // A first installation is not done until its load is: the next start
    // goes on with it without a question.
    writeText(dir / "again.txt",
              "until scene 02_LoadData timeout 30\n"
              "expect log \"Erste Ladung wurde unterbrochen; sie wird fortgesetzt\"\n"
              "until scene 03_Home timeout 120\n"
              "dump files " + (dir / "files.json").string() + "\n");
    // Same data folder and settings as before, so this start finds what the killed one left.
    AppProcess again(data, settings, dir / "again.txt");
    auto code = again.wait(150);
    ASSERT_TRUE(code) << "the second start did not finish";
    EXPECT_EQ(*code, 0) << slurp(data.string() + ".out");
    EXPECT_EQ(dumpedPictures(dir / "files.json"), expected) << "the rest is stored and no temporary file is left";
    auto prefs = Preferences::open((data / "preferences.sqlite").string());
    EXPECT_EQ(prefs->getInt("LetzteAktualisierung"), serverTime);
}

}  // namespace
