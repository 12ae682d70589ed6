// The stand-in takes its market password from a file or the environment,
// so it never shows in the process list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ServiceProcess.h"
#include "tools/service/CommandLine.h"

namespace korva::service::testing {
namespace {

namespace fs = std::filesystem;

class MarketPassword : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korva-market-password-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) {
        fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir;
};

TEST_F(MarketPassword, ComesFromTheFileElseTheArgumentElseTheEnvironment) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        const char* environment;
        std::string password;
    };
    const std::vector<Case> cases = {
        {"file, line end dropped", {"--market-password-file", file("a", "geheim\n")}, nullptr, "geheim"},
        {"file with CR LF and blanks kept", {"--market-password-file", file("b", " ge heim\r\n")}, nullptr, " ge heim"},
        {"file without line end", {"--market-password-file", file("c", "x:y")}, nullptr, "x:y"},
        {"file beats the environment", {"--market-password-file", file("d", "aus-datei")}, "aus-umgebung", "aus-datei"},
        {"environment", {}, "aus-umgebung", "aus-umgebung"},
        {"old argument beats the environment", {"--market-password", "alt"}, "aus-umgebung", "alt"},
        {"none", {}, nullptr, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> args(c.args.begin(), c.args.end());
        std::string error;
        auto line = CommandLine::parse(args, error);
        ASSERT_TRUE(line) << c.name << ": " << error;
        ASSERT_TRUE(line->resolveMarketPassword(c.environment, error)) << c.name << ": " << error;
        EXPECT_EQ(line->marketPassword, c.password) << c.name;
    }
}

TEST_F(MarketPassword, AFileThatCannotBeReadIsRefusedWithItsName) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& bad : {dir / "fehlt", dir, fifo}) {
        std::vector<std::string> raw{"--market-password-file", bad.string()};
        std::vector<std::string_view> args(raw.begin(), raw.end());
        std::string error;
        auto line = CommandLine::parse(args, error);
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->resolveMarketPassword("aus-umgebung", error)) << bad;
        EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
    }
}

// The program itself, as scripts/demo and the tour start it.
TEST_F(MarketPassword, TheServiceAcceptsThePasswordFromTheFileOrTheEnvironment) {
    auto answers = [](test::ServiceProcess& service, const std::string& password) {
        auto res = service.post("/markt", {{"user", "demo"}, {"password", password}, {"lat", "52.5"}, {"lon", "13.4"}});
        return res ? res->first : 0;
    };
    {
        test::ServiceProcess service({"--market-user", "demo", "--market-password-file", file("p", "s3cret-datei\n")});
        ASSERT_TRUE(service.running()) << service.startError();
        EXPECT_EQ(answers(service, "s3cret-datei"), 200);
        EXPECT_EQ(answers(service, "s3cret-datei\n"), 401);
        EXPECT_EQ(answers(service, ""), 401);
    }
    ::setenv(CommandLine::kMarketPasswordVariable, "s3cret-umgebung", 1);
    test::ServiceProcess service({"--market-user", "demo"});
    ::unsetenv(CommandLine::kMarketPasswordVariable);
    ASSERT_TRUE(service.running()) << service.startError();
    EXPECT_EQ(answers(service, "s3cret-umgebung"), 200);
    EXPECT_EQ(answers(service, "falsch"), 401);
}

}  // namespace
}  // namespace korva::service::testing
