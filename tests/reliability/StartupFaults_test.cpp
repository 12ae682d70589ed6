// The whole start-up path (check, question, load) against the stand-in
// service with a random mix of faults on every exchange, run after run on
// one device's data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Fuzz.h"
#include "StandIn.h"
#include "platform/engine/Log.h"
#include "platform/storage/ImageCodec.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;
using service::FaultKind;
using service::FaultRule;

// A spot where a fault can strike. The four webservice entries below share one prefix, so the
// qualifier is all that tells them apart; the picture entries have none and go by path alone.
struct Exchange {
    const char* prefix;
    std::optional<std::string> qualifier;
};

// The last three paths also begin with "/bilder/", so one mix can hold a rule for pictures in
// general and another for a single picture. With eight entries at one half each, a mix has four
// rules on average, and about one in 256 is empty.
const std::vector<Exchange> kExchanges = {
    {"/webservice/intern/", "probe"},    {"/webservice/intern/", "zeit"},  {"/webservice/intern/", "kategorie"},
    {"/webservice/intern/", "bodenbelag"}, {"/bilder/", std::nullopt},       {"/bilder/buche", std::nullopt},
    {"/bilder/laminat.png", std::nullopt}, {"/bilder/velours_1", std::nullopt},
};

const std::vector<FaultKind> kKinds = {FaultKind::Status500, FaultKind::Garbage, FaultKind::Truncate,
                                       FaultKind::Slow,      FaultKind::Drop,    FaultKind::Hang};

// A new mix: each exchange broken with probability one half, by a random kind.
std::vector<FaultRule> faultMix(Fuzz& fuzz) {
    std::vector<FaultRule> rules;
    for (const Exchange& e : kExchanges) {
        // A skipped exchange uses one draw and a broken one goes on to pick a kind from the same
        // Fuzz. Adding or reordering entries therefore shifts the later draws, and a known seed
        // then gives a different run.
        if (!fuzz.chance(0.5)) continue;
        FaultRule r;
        r.kind = fuzz.pick(kKinds);
        r.prefix = e.prefix;
        r.qualifier = e.qualifier;
        rules.push_back(r);
    }
    return rules;
}

void applyMix(service::Server& server, const std::vector<FaultRule>& rules) {
    // Rules would pile up without this, since addFault is called once per rule and a mix has to
    // replace the one before it, even while the app is running.
    server.clearFaults();
    for (const auto& r : rules) server.addFault(r);
}

std::string describe(const std::vector<FaultRule>& rules) {
    std::string out;
    for (const auto& r : rules) out += (out.empty() ? "" : ", ") + r.text();
    return out.empty() ? "no faults" : out;
}

using PrefMap = std::map<std::string, std::variant<int, std::string>>;

// Copies keys and values into a map, so the result stays usable after the store is closed and two
// snapshots can be compared whatever order the entries come in.
PrefMap snapshot(Preferences& prefs) {
    PrefMap out;
    for (auto& e : prefs.entries()) out[e.key] = e.value;
    return out;
}

class StartupUnderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        // The process id keeps test programs running side by side out of each other's folder.
        // Removing it first matters because the test needs a device with nothing stored.
        data_ = fs::temp_directory_path() / ("korva-reliability-startup-" + std::to_string(::getpid()));
        fs::remove_all(data_);
        fs::create_directories(data_);
    }
    void TearDown() override {
        fs::remove_all(data_);
        Log::clear();
    }
    fs::path pictures() const { return data_ / "KORVA_Pictures"; }
    fs::path data_;
};

TEST_F(StartupUnderFaults, EveryRunSettlesKeepsFilesWholeAndLosesNoPreference) {
    const std::uint64_t seed = runSeed() + 100;
    const int runs = scaledCount(50, 5);
    SmallCatalogue catalogue;

    // The user's own values, which no start may lose or change.
    {
        // A store held in memory would vanish with this block and make the later comparisons
        // meaningless, so that is ruled out before anything is written.
        auto prefs = Preferences::open((data_ / "preferences.sqlite").string());
        ASSERT_FALSE(prefs->inMemory());
        ASSERT_TRUE(prefs->writeBatch({PrefWrite::setInt("Zuverlaessigkeit_Zahl", 4711),
                                       PrefWrite::setString("Zuverlaessigkeit_Text", "Eiche hell, 3 Räume")}));
    }
    PrefMap before;
    {
        // Opened a second time so that the baseline is what really reached the file, not what the
        // first connection held.
        auto prefs = Preferences::open((data_ / "preferences.sqlite").string());
        before = snapshot(*prefs);
    }

    for (int run = 0; run < runs; ++run) {
        // Each run has its own seed made from the base seed and its number, so the draws of one
        // run do not depend on how many frames an earlier run took.
        Fuzz fuzz(caseSeed(seed, static_cast<std::uint64_t>(run)));
        // Now and then the catalogue changes between starts.
        for (const auto& name : catalogue.names())
            if (fuzz.chance(0.3)) catalogue.zeit[name] += static_cast<std::int32_t>(fuzz.between(1, 50));
        // The stamps are changed before the server is made, so this start meets the new ones.
        auto server = startServer(catalogue);
        ASSERT_NE(server, nullptr);
        auto mix = faultMix(fuzz);
        applyMix(*server, mix);
        // Names the first mix only. Later mixes depend on how many frames pass, so the seed
        // repeats the opening conditions but not always the exact moment of a change.
        std::string where = "run " + std::to_string(run) + " (KORVA_FUZZ_SEED=" + std::to_string(runSeed()) +
                            "), first faults: " + describe(mix);

        // Declared outside the block because the app must be gone before the server stops and the
        // pictures are examined, while its last scene is still needed then.
        std::string ending;
        {
            AppStart app(data_, server->baseUrl());
            app.start();
            // Faults change while the app runs, so one exchange may fail and its retry pass.
            int frame = 0;
            auto settledOrReroll = [&] {
                // The chance is drawn on every 20th frame only, at one in five, so a new mix comes
                // about once in 100 frames. The draw order matters: a frame that is no multiple of
                // 20 takes nothing from the Fuzz.
                if (++frame % 20 == 0 && fuzz.chance(0.2)) applyMix(*server, faultMix(fuzz));
                return app.scene() == "03_Home" || app.panelShown();
            };
            ASSERT_TRUE(app.runUntil(settledOrReroll, 30)) << where << ": stuck in " << app.scene();
            if (app.panelShown()) {
                // 0 says yes, 1 says no, and 2 leaves the question open, so the app is torn down
                // while it is still showing. That last case is why 01_CheckData is an accepted
                // ending below.
                std::int64_t answer = fuzz.between(0, 2);
                if (answer == 0) {
                    ASSERT_TRUE(app.press("Checkbox_Ja")) << where;
                } else if (answer == 1) {
                    ASSERT_TRUE(app.press("Checkbox_Nein")) << where;
                }
                if (answer != 2) {
                    frame = 0;
                    ASSERT_TRUE(app.runUntil(
                        [&] {
                            // Called only for its re-rolls. Its result is dropped because it is
                            // also true while the panel shows, which could end this wait before
                            // home is reached.
                            settledOrReroll();
                            return app.scene() == "03_Home";
                        },
                        60))
                        << where << ": after the answer, stuck in " << app.scene();
                }
            }
            ending = app.scene();
            PrefMap now = snapshot(app.prefs());
            // Every key known before must still exist, but only the two user values must be equal,
            // since the app may update its own entries, such as LetzteAktualisierung.
            for (const auto& [key, value] : before) {
                auto it = now.find(key);
                ASSERT_NE(it, now.end()) << where << ": preference " << key << " lost";
                if (key.rfind("Zuverlaessigkeit_", 0) == 0) {
                    EXPECT_EQ(it->second, value) << where << ": " << key;
                }
            }
            // Keys that this run added join the baseline, so the next run may not lose them
            // either.
            before = now;
        }
        server->stop();
        EXPECT_TRUE(ending == "03_Home" || ending == "01_CheckData") << where << ": ended in " << ending;
        // A failed load may leave a picture missing, and that is accepted here; a file that exists
        // under its final name must decode.
        for (const auto& [file, whole] : jpegFiles(pictures())) EXPECT_TRUE(whole) << where << ": " << file << " is torn";
        // The folder carries over from run to run, so going on would report the same damage again
        // under the wrong run.
        if (HasFailure()) return;
    }

    // A clean start after all that: everything is newer, the user says yes,
    // and the load leaves every picture and texture whole.
    for (const auto& name : catalogue.names()) catalogue.zeit[name] += 100;
    auto server = startServer(catalogue);
    ASSERT_NE(server, nullptr);
    {
        AppStart app(data_, server->baseUrl());
        app.start();
        ASSERT_TRUE(app.runUntil([&] { return app.scene() == "03_Home" || app.panelShown(); }, 30)) << app.scene();
        if (app.panelShown()) {
            ASSERT_TRUE(app.press("Checkbox_Ja"));
        }
        ASSERT_TRUE(app.runUntil([&] { return app.scene() == "03_Home"; }, 60)) << "clean load stuck in " << app.scene();
        // Raising all stamps by 100 raised the server time too, so a start that reached home
        // without finishing the load would still hold an older value and fail here.
        EXPECT_EQ(app.prefs().getInt("LetzteAktualisierung"), server->catalogue().serverTime());
        EXPECT_EQ(app.prefs().getInt("Zuverlaessigkeit_Zahl"), 4711);
    }
    auto files = jpegFiles(pictures());
    for (const auto& expected : SmallCatalogue::expectedFiles()) {
        auto it = files.find(expected);
        ASSERT_NE(it, files.end()) << expected << " missing after the clean load";
        EXPECT_TRUE(it->second) << expected << " does not decode";
    }
    // And the next start finds nothing newer.
    {
        AppStart app(data_, server->baseUrl());
        app.start();
        ASSERT_TRUE(app.runUntil([&] { return app.scene() == "03_Home" || app.panelShown(); }, 30));
        EXPECT_EQ(app.scene(), "03_Home");
        EXPECT_FALSE(app.panelShown());
    }
    server->stop();
}

}  // namespace
}  // namespace korva::test
