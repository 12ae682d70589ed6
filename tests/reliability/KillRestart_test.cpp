// kill -9 of the app binary at random moments of a first load, each followed
// by a restart that finishes the load: what is left must equal the result of
// a load that was never interrupted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Fuzz.h"
#include "StandIn.h"
#include "platform/engine/Log.h"

extern char** environ;

namespace korva::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBinary = KORVA_BINARY_DIR "/korva";

// The app's first load as a child process: from the entry scene to home.
class FirstLoad {
public:
    FirstLoad(const fs::path& work, const std::string& baseUrl) : work_(work) {
        fs::create_directories(work_);
        std::ofstream(work_ / "settings.json") << R"({"catalogueBaseUrl": ")" << baseUrl << "\"}\n";
        std::ofstream(work_ / "load.txt") << "until scene 03_Home timeout 60\n";
    }

    pid_t spawn(const fs::path& data) const {
        std::vector<std::string> args = {kBinary,    "--headless", "--renderer", "null", "--size", "90x160",
                                         "--data",   data.string(), "--settings", (work_ / "settings.json").string(),
                                         "--script", (work_ / "load.txt").string(), "--log", (work_ / "log.txt").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, kBinary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Exit code, or -1 when it had to be killed at the deadline.
    static int wait(pid_t pid, std::chrono::milliseconds limit) {
        auto until = Clock::now() + limit;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(5ms);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path work_;
};

struct FinalState {
    std::map<std::string, std::vector<std::uint8_t>> files;  // below the data folder, without the store itself
    std::map<std::string, std::variant<int, std::string>> prefs;
};

FinalState finalState(const fs::path& data) {
    FinalState s;
    for (const auto& entry : fs::recursive_directory_iterator(data / "KORVA_Pictures")) {
        if (!entry.is_regular_file()) continue;
        s.files[fs::relative(entry.path(), data).string()] = *DataFolder::readFile(entry.path().string());
    }
    auto prefs = Preferences::open((data / "preferences.sqlite").string());
    for (auto& e : prefs->entries()) {
        // Which entries a load fetched first and which again is its own
        // history: after a kill the restart fetches again what it finds.
        bool marker = e.key.rfind("JSData_", 0) == 0 || e.key.rfind("JSDataKA_", 0) == 0 ||
                      e.key.rfind("JSDataBB_", 0) == 0;
        if (!marker) s.prefs[e.key] = e.value;
    }
    return s;
}

TEST(KillRestart, EveryInterruptedFirstLoadEndsLikeAnUninterruptedOne) {
    ASSERT_TRUE(fs::exists(kBinary)) << kBinary << " is missing: build the korva target before these tests";
    Log::setSink(nullptr);
    const std::uint64_t seed = runSeed() + 200;
    const int kills = scaledCount(20, 4);
    fs::path root = fs::temp_directory_path() / ("korva-reliability-kill-" + std::to_string(::getpid()));
    fs::remove_all(root);
    SmallCatalogue catalogue;
    auto server = startServer(catalogue);
    ASSERT_NE(server, nullptr);
    FirstLoad load(root / "work", server->baseUrl());

    // The reference: one load that nobody interrupts, and how long it takes.
    fs::path reference = root / "reference";
    auto started = Clock::now();
    pid_t pid = load.spawn(reference);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(FirstLoad::wait(pid, 90s), 0) << "the uninterrupted load failed; see " << (root / "work" / "log.txt");
    auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    FinalState expected = finalState(reference);
    ASSERT_EQ(expected.files.size(), SmallCatalogue::expectedFiles().size());

    Fuzz fuzz(seed);
    for (int k = 0; k < kills; ++k) {
        fs::path data = root / ("killed-" + std::to_string(k));
        auto moment = std::chrono::milliseconds(fuzz.between(0, duration.count()));
        std::string where = "kill " + std::to_string(k) + " after " + std::to_string(moment.count()) + " ms of " +
                            std::to_string(duration.count()) + " (KORVA_FUZZ_SEED=" + std::to_string(runSeed()) + ")";
        pid_t child = load.spawn(data);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(moment);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        // The restart: the next start of the app on what the kill left.
        {
            AppStart app(data, server->baseUrl());
            app.start();
            ASSERT_TRUE(app.runUntil([&] { return app.scene() == "03_Home" || app.panelShown(); }, 30))
                << where << ": restart stuck in " << app.scene();
            if (app.panelShown()) {
                ASSERT_TRUE(app.press("Checkbox_Ja")) << where;
            }
            ASSERT_TRUE(app.runUntil([&] { return app.scene() == "03_Home"; }, 60))
                << where << ": restart stuck in " << app.scene();
        }
        FinalState got = finalState(data);
        EXPECT_EQ(got.prefs, expected.prefs) << where;
        std::vector<std::string> gotNames, expectedNames;
        for (auto& [name, bytes] : got.files) gotNames.push_back(name);
        for (auto& [name, bytes] : expected.files) expectedNames.push_back(name);
        ASSERT_EQ(gotNames, expectedNames) << where;
        for (auto& [name, bytes] : expected.files) {
            EXPECT_TRUE(got.files[name] == bytes) << where << ": " << name << " differs";
        }
        if (HasFailure()) break;
        fs::remove_all(data);
    }
    server->stop();
    if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
}  // namespace korva::test
