#include "platform/settings/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/engine/Log.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("korva-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Log::setSink(nullptr);
        Log::clear();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& text) {
        std::string path = (dir_ / "settings.json").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir_;
};

EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST_F(SettingsFileTest, MissingFileGivesTheStandInServiceDefaults) {
    SettingsResult r = Settings::load((dir_ / "absent.json").string(), Settings::noEnvironment());
    ASSERT_TRUE(r.ok()) << r.error;
    const Settings& s = *r.settings;
    EXPECT_EQ(s.catalogueBaseUrl(), "http://127.0.0.1:8080");
    EXPECT_EQ(s.marketServiceUrl(), "http://127.0.0.1:8080/markt");
    EXPECT_EQ(s.legalBaseUrl() + "/datenschutz", "http://127.0.0.1:8080/datenschutz");
    EXPECT_EQ(s.blogUrl(), "http://127.0.0.1:8080/blog/");
    EXPECT_EQ(s.marketPageUrl(), "http://127.0.0.1:8080/markt/seite");
    EXPECT_EQ(s.marketOverviewUrl(), "http://127.0.0.1:8080/maerkte");
    EXPECT_EQ(s.mapBaseUrl(), "http://127.0.0.1:8080/maps/api/staticmap");
    EXPECT_EQ(s.marketUser(), "");
    EXPECT_EQ(s.marketPassword(), "");
    EXPECT_EQ(s.mapKey(), "");
    EXPECT_EQ(s.marketPositions().size(), 6u);
    EXPECT_FALSE(s.location().has_value());
    EXPECT_TRUE(s.networkReachable());
    EXPECT_TRUE(r.warnings.empty());
}

TEST_F(SettingsFileTest, FileValuesReplaceTheDefaultsKeyByKey) {
    std::string path = write(R"({
  "catalogueBaseUrl": "https://katalog.example",
  "marketPositions": [[1, 2], [3, 4], [5, 6], [7, 8], [9, 10], [-11, -12.5]],
  "location": {"lat": 52.25, "lon": 13.5},
  "network": "unreachable"
})");
    SettingsResult r = Settings::load(path, Settings::noEnvironment());
    ASSERT_TRUE(r.ok()) << r.error;
    const Settings& s = *r.settings;
    EXPECT_EQ(s.catalogueBaseUrl(), "https://katalog.example");
    EXPECT_EQ(s.marketServiceUrl(), "http://127.0.0.1:8080/markt");  // untouched key keeps its default
    ASSERT_EQ(s.marketPositions().size(), 6u);
    EXPECT_EQ(s.marketPositions()[5], std::make_pair(-11.0, -12.5));
    ASSERT_TRUE(s.location().has_value());
    EXPECT_DOUBLE_EQ(s.location()->lat, 52.25);
    EXPECT_DOUBLE_EQ(s.location()->lon, 13.5);
    EXPECT_FALSE(s.networkReachable());
}

struct MalformedCase {
    const char* name;
    const char* text;
    const char* expected;  // part of the error text
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedSettings : public SettingsFileTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedSettings, IsAnErrorNamingWhere) {
    std::string path = write(GetParam().text);
    SettingsResult r = Settings::load(path, Settings::noEnvironment());
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(GetParam().expected), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSettings,
    ::testing::Values(
        MalformedCase{"MissingComma", "{\n  \"blogUrl\": \"http://a\"\n  \"network\": \"reachable\"\n}",
                      "line 3, column 11: not valid JSON"},  // where reading stopped
        MalformedCase{"CutShort", "{\n  \"blogUrl\": \"http://a\",\n", "line 3, column 1: the text ends"},
        MalformedCase{"Empty", "", "line 1, column 1"},
        MalformedCase{"NotAnObject", "[1, 2]", "must be one JSON object"},
        MalformedCase{"NumberForText", "{\n  \"blogUrl\": \"x\",\n    \"catalogueBaseUrl\": 5\n}",
                      "line 3, column 5: \"catalogueBaseUrl\" must be a text"},
        MalformedCase{"NullForText", "{\"mapKey\": null}", "\"mapKey\" must be a text"},
        MalformedCase{"FivePositions", "{\"marketPositions\": [[1,2],[1,2],[1,2],[1,2],[1,2]]}",
                      "\"marketPositions\" must hold six"},
        MalformedCase{"PositionNotAPair", "{\"marketPositions\": [[1,2],[1,2],[1,2],[1,2],[1,2],[1,2,3]]}",
                      "\"marketPositions\" must hold six"},
        MalformedCase{"LatitudeOutOfRange", "{\"location\": {\"lat\": 91, \"lon\": 0}}",
                      "\"location\" must be"},
        MalformedCase{"LocationAsText", "{\"location\": \"52,13\"}", "\"location\" must be"},
        MalformedCase{"LocationMissingLon", "{\"location\": {\"lat\": 50}}", "\"location\" must be"},
        MalformedCase{"NetworkWord", "{\"network\": \"maybe\"}", "\"network\" must be"},
        MalformedCase{"NetworkBool", "{\"network\": true}", "\"network\" must be"},
        // Braces, commas and quotes inside values must not throw off where a key is.
        MalformedCase{"KeyAfterTrickyText",
                      "{\"blogUrl\": \"http://x/{a,\\\"network\\\": [\",\n \"location\": {\"lat\": 1, \"lon\": 2},\n"
                      "  \"network\": 1}",
                      "line 3, column 3: \"network\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, NullLocationMeansNoPosition) {
    Settings s = Settings::fromJsonText(R"({"location": null})");
    EXPECT_FALSE(s.location().has_value());
}

TEST_F(SettingsFileTest, UnknownKeysWarnOnceEachAndLoadGoesOn) {
    std::string path = write("{\n  \"blogUrl\": \"http://b\",\n  \"colour\": 1,\n  \"mapkey\": \"k\"\n}");
    SettingsResult r = Settings::load(path, Settings::noEnvironment());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.settings->blogUrl(), "http://b");
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_NE(r.warnings[0].find("line 3, column 3: unknown key \"colour\""), std::string::npos) << r.warnings[0];
    EXPECT_NE(r.warnings[1].find("\"mapkey\""), std::string::npos) << r.warnings[1];
    std::size_t logged = 0;
    for (const auto& line : Log::all())
        if (line.level == LogLevel::Warning && line.text.find("unknown key") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 2u);
}

TEST_F(SettingsFileTest, UnreadablePathIsAnError) {
    SettingsResult r = Settings::load(dir_.string(), Settings::noEnvironment());
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("cannot be read"), std::string::npos) << r.error;
}

// Nothing but a regular file of at most 1 MiB is read: a FIFO would wait for
// a writer for ever, /dev/zero never ends, a huge file is no settings file.
TEST_F(SettingsFileTest, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    const std::string fifo = (dir_ / "fifo.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = write("{\"blogUrl\": \"http://b\"}" + std::string((1 << 20) - 20, ' '));
    ASSERT_GT(fs::file_size(big), 1u << 20);
    const std::string link = (dir_ / "zero.json").string();
    fs::create_symlink("/dev/zero", link);
    struct Case {
        std::string path;
        const char* expected;
    };
    const Case cases[] = {
        {fifo, "cannot be read: a FIFO, not a regular file"},
        {"/dev/zero", "cannot be read: a character device, not a regular file"},
        {link, "cannot be read: a character device, not a regular file"},
        {dir_.string(), "cannot be read: a folder, not a regular file"},
        {big, "cannot be read: larger than 1 MiB (1048579 bytes)"},
    };
    for (const Case& c : cases) {
        SettingsResult r = Settings::load(c.path, Settings::noEnvironment());
        EXPECT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error, c.path + ": " + c.expected);
    }

    // Exactly 1 MiB is still a settings file.
    fs::resize_file(big, 1 << 20);
    SettingsResult atCap = Settings::load(big, Settings::noEnvironment());
    ASSERT_TRUE(atCap.ok()) << atCap.error;
    EXPECT_EQ(atCap.settings->blogUrl(), "http://b");
}

TEST_F(SettingsFileTest, FromJsonTextThrowsOnMalformedText) {
    EXPECT_THROW(Settings::fromJsonText("{\"network\": 3}"), std::invalid_argument);
}

TEST(SettingsEnvName, UpperSnakeCaseWithPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"catalogueBaseUrl", "KORVA_CATALOGUE_BASE_URL"},
        {"mapKey", "KORVA_MAP_KEY"},
        {"network", "KORVA_NETWORK"},
        {"marketOverviewUrl", "KORVA_MARKET_OVERVIEW_URL"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(Settings::envName(key), name) << key;
}

TEST_F(SettingsFileTest, EnvironmentOverridesFileAndDefaults) {
    std::string path = write(R"({"catalogueBaseUrl": "http://from-file", "network": "unreachable"})");
    auto env = envOf({
        {"KORVA_CATALOGUE_BASE_URL", "http://from-env:9000"},
        {"KORVA_MARKET_PASSWORD", ""},  // set but empty still overrides
        {"KORVA_MAP_KEY", "k-env"},
        {"KORVA_NETWORK", "reachable"},
        {"KORVA_LOCATION", R"({"lat": 48.1, "lon": 11.6})"},
        {"KORVA_MARKET_POSITIONS", "[[1,1],[2,2],[3,3],[4,4],[5,5],[6,6]]"},
    });
    SettingsResult r = Settings::load(path, env);
    ASSERT_TRUE(r.ok()) << r.error;
    const Settings& s = *r.settings;
    EXPECT_EQ(s.catalogueBaseUrl(), "http://from-env:9000");
    EXPECT_EQ(s.mapKey(), "k-env");
    EXPECT_TRUE(s.networkReachable());
    ASSERT_TRUE(s.location().has_value());
    EXPECT_DOUBLE_EQ(s.location()->lat, 48.1);
    EXPECT_EQ(s.marketPositions()[3], std::make_pair(4.0, 4.0));

    SettingsResult defaults = Settings::load((dir_ / "absent.json").string(), env);
    ASSERT_TRUE(defaults.ok()) << defaults.error;
    EXPECT_EQ(defaults.settings->catalogueBaseUrl(), "http://from-env:9000");
}

TEST_F(SettingsFileTest, BadEnvironmentValueIsAnErrorNamingTheVariable) {
    const std::pair<const char*, const char*> cases[] = {
        {"KORVA_LOCATION", "{\"lat\": 1,"},
        {"KORVA_LOCATION", "52.1,13.4"},
        {"KORVA_MARKET_POSITIONS", "[[1,2]]"},
        {"KORVA_NETWORK", "off"},
    };
    for (const auto& [name, value] : cases) {
        SettingsResult r = Settings::load((dir_ / "absent.json").string(), envOf({{name, value}}));
        EXPECT_FALSE(r.ok()) << name << "=" << value;
        EXPECT_NE(r.error.find(name), std::string::npos) << r.error;
    }
}

TEST_F(SettingsFileTest, ProcessEnvironmentIsReadOnLoad) {
    ::setenv("KORVA_BLOG_URL", "http://blog-from-env/", 1);
    SettingsResult r = Settings::load((dir_ / "absent.json").string());
    ::unsetenv("KORVA_BLOG_URL");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.settings->blogUrl(), "http://blog-from-env/");
}

// Secret values in every place a message could pick them up from.
constexpr const char* kPassword = "pw-Geheim-4711";
constexpr const char* kUser = "user-Geheim-0815";
constexpr const char* kMapKey = "AIzaGeheimSchluessel_1234567890abcdefgh";

void expectNoSecret(const std::string& text) {
    for (const char* secret : {kPassword, kUser, kMapKey}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST_F(SettingsFileTest, DumpMasksEverySecretAndKeepsTheRest) {
    Settings s = Settings::fromJsonText(std::string(R"({"marketUser": ")") + kUser + R"(", "marketPassword": ")" +
                                        kPassword + R"(", "mapKey": ")" + kMapKey +
                                        R"(", "blogUrl": "http://blog"})");
    ASSERT_EQ(s.marketPassword(), kPassword);  // the accessor still gives the value to its user
    std::string dump = s.dumpRedacted();
    expectNoSecret(dump);
    EXPECT_NE(dump.find("\"marketPassword\": \"***\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"mapKey\": \"***\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("http://blog"), std::string::npos) << dump;
    for (const auto& key : Settings::keys()) EXPECT_NE(dump.find("\"" + key + "\""), std::string::npos) << key;
}

TEST_F(SettingsFileTest, ErrorsAndLogLinesNeverCarryASecret) {
    const std::string texts[] = {
        // the broken string is the secret itself
        std::string("{\n  \"marketPassword\": \"") + kPassword + "\n}",
        std::string("{\"mapKey\": \"") + kMapKey,
        // a secret given where another type belongs
        std::string("{\"network\": \"") + kPassword + "\"}",
        std::string("{\"location\": \"") + kMapKey + "\"}",
        std::string("{\"marketUser\": \"") + kUser + "\", \"blogUrl\": []}",
    };
    for (const auto& text : texts) {
        Log::clear();
        SettingsResult r = Settings::load(write(text), Settings::noEnvironment());
        EXPECT_FALSE(r.ok()) << text;
        expectNoSecret(r.error);
        for (const auto& line : Log::all()) expectNoSecret(line.text);
    }
    SettingsResult env = Settings::load((dir_ / "absent.json").string(),
                                        envOf({{"KORVA_MARKET_POSITIONS", std::string("[\"") + kPassword + "\"]"},
                                               {"KORVA_LOCATION", std::string("{\"") + kMapKey}}));
    EXPECT_FALSE(env.ok());
    expectNoSecret(env.error);
}

}  // namespace
}  // namespace korva

// A number the reader cannot hold is a faulty file like any other: named by
// its line, never an escaping error.
TEST(SettingsOverflow, NumberTooLargeForADoubleNamesItsLine) {
    auto result = korva::Settings::parse("{\n  \"catalogueBaseUrl\": \"http://127.0.0.1:1\",\n  \"network\": 1e400\n}",
                                         [](const std::string&) { return std::optional<std::string>{}; }, "s.json");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find("s.json: line 3,"), std::string::npos) << result.error;
}

namespace korva {
namespace {

// The camera backend's two numbers: defaults, file, environment, and values
// no camera or printer has.
TEST_F(SettingsFileTest, CameraFieldOfViewAndMarkerSize) {
    SettingsResult defaults = Settings::load((dir_ / "absent.json").string(), Settings::noEnvironment());
    ASSERT_TRUE(defaults.ok());
    EXPECT_DOUBLE_EQ(defaults.settings->cameraFov(), 60.0);
    EXPECT_DOUBLE_EQ(defaults.settings->markerSize(), 0.20);

    std::string path = write(R"({"cameraFov": 72.5, "markerSize": 0.15})");
    SettingsResult file = Settings::load(path, Settings::noEnvironment());
    ASSERT_TRUE(file.ok()) << file.error;
    EXPECT_DOUBLE_EQ(file.settings->cameraFov(), 72.5);
    EXPECT_DOUBLE_EQ(file.settings->markerSize(), 0.15);
    SettingsResult env = Settings::load(path, envOf({{"KORVA_CAMERA_FOV", "48"}, {"KORVA_MARKER_SIZE", "0.1"}}));
    ASSERT_TRUE(env.ok()) << env.error;
    EXPECT_DOUBLE_EQ(env.settings->cameraFov(), 48.0);
    EXPECT_DOUBLE_EQ(env.settings->markerSize(), 0.1);

    for (const char* bad : {R"({"cameraFov": "60"})", R"({"cameraFov": 0})", R"({"cameraFov": 200})",
                            R"({"markerSize": 0})", R"({"markerSize": -0.2})", R"({"markerSize": 20})"}) {
        SettingsResult r = Settings::load(write(bad), Settings::noEnvironment());
        EXPECT_FALSE(r.ok()) << bad;
        EXPECT_NE(r.error.find("must be"), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace korva
