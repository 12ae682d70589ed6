// The stand-in service breaks one exchange of a load in each of its ways.
// Whatever breaks, the app gets home, keeps every picture it had whole, and
// offers what failed again at the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "AppSession.h"
#include "CatalogueFixture.h"
#include "support/ServiceProcess.h"
#include "catalogue/Initialisation.h"
#include "platform/engine/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"

using namespace korva;
using namespace korva::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

fs::path outputDir(const std::string& name) { return fs::path(KORVA_BINARY_DIR) / "test-output" / "catalogue" / name; }

std::map<std::string, Bytes> storedFiles(const fs::path& data) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(data / "KORVA_Pictures"))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            out[fs::relative(e.path(), data / "KORVA_Pictures").generic_string()] =
                Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return out;
}

constexpr int kFirstLoad = 190;
// Both entries below are touched before the broken load: 191 and 192.
constexpr int kAfterChange = 192;

struct FaultCase {
    const char* name;
    const char* kind;
    const char* prefix;
    bool loadFails;  // "slow" only delays
};

class LoaderFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    static void SetUpTestSuite() {
        Log::setSink(nullptr);
        CatalogueFixture::small(outputDir("faults-catalogue-" + std::to_string(::getpid())));
    }
};

TEST_P(LoaderFaults, AppGetsHomeKeepsItsPicturesAndRetriesNextStart) {
    const FaultCase& c = GetParam();
    ServiceProcess service({"--catalogue", outputDir("faults-catalogue-" + std::to_string(::getpid())).string()});
    ASSERT_TRUE(service.running()) << service.startError();
    fs::path data = outputDir(std::string("faults-") + c.name);
    fs::remove_all(data);
    {
        AppSession first(data, service.baseUrl());
        first.loadThrough();
        ASSERT_EQ(first.prefs().getInt("LetzteAktualisierung"), kFirstLoad);
    }
    const auto before = storedFiles(data);

    // A category and a covering change, so the check offers a load whichever
    // list breaks, and the broken picture is one that exists already.
    ASSERT_TRUE(service.touch("Laminat"));
    ASSERT_TRUE(service.touch("Fuenf Alles"));
    ASSERT_TRUE(service.addFault(c.kind, c.prefix));
    Log::clear();
    {
        AppSession broken(data, service.baseUrl());
        broken.loadThrough(90);
        ASSERT_EQ(broken.scene(), "03_Home");
        EXPECT_EQ(broken.prefs().getInt("LetzteAktualisierung"), c.loadFails ? kFirstLoad : kAfterChange);
        // A list that fails already fails the start-up check, which then
        // goes home offline instead of loading.
        EXPECT_EQ(Log::contains("Katalog unvollständig geladen") || Log::contains("Katalogdienst nicht erreichbar"),
                  c.loadFails);
    }
    auto after = storedFiles(data);
    for (const auto& [name, bytes] : after) {
        EXPECT_FALSE(DataFolder::isTemporaryName(fs::path(name).filename().string())) << name;
        EXPECT_TRUE(decodeImageQuiet(bytes).image.has_value()) << name << " is torn";
    }
    // The pictures are the same on the service, so nothing may differ, and
    // nothing may be gone.
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name << " was lost";
        EXPECT_TRUE(it->second == bytes) << name << " changed";
    }

    ASSERT_TRUE(service.clearFaults());
    AppSession next(data, service.baseUrl());
    next.start();
    bool home = next.runToHomeOrQuestion();
    EXPECT_EQ(home, !c.loadFails) << "what failed must be offered again, and only then";
    if (!home) {
        ASSERT_TRUE(next.press("Checkbox_Ja"));
        ASSERT_TRUE(next.runUntilScene("03_Home"));
    }
    EXPECT_EQ(next.prefs().getInt("LetzteAktualisierung"), kAfterChange);
}

std::vector<FaultCase> faultCases() {
    struct Target {
        const char* name;
        const char* prefix;
    };
    const Target targets[] = {
        {"CoveringPicture", "/bilder/fuenf-alles.jpg"},
        {"Texture", "/bilder/fuenf-alles_2.jpg"},
        {"CoveringList", "/webservice/intern/#bodenbelag"},
        {"CategoryList", "/webservice/intern/#kategorie"},
    };
    const char* kinds[] = {"status500", "garbage", "truncate", "slow", "drop", "hang"};
    static std::vector<std::string> names;
    names.reserve(std::size(targets) * std::size(kinds));
    std::vector<FaultCase> cases;
    for (const Target& t : targets)
        for (const char* kind : kinds) {
            names.push_back(std::string(t.name) + "_" + kind);
            cases.push_back({names.back().c_str(), kind, t.prefix, std::string(kind) != "slow"});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LoaderFaults, ::testing::ValuesIn(faultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
