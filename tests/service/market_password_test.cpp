// The stand-in takes its market password from a file or the environment,
// so it never shows in the process list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ServiceProcess.h"
#include "tools/service/CommandLine.h"

namespace korva::service::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory for password files, scripts and pipes, and removes it with
// its contents afterwards, also when an ASSERT has ended the test early.
class MarketPassword : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("korva-market-password-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) {
        fs::path path = dir / name;
        // Binary mode writes CR and LF exactly as given, which the line end cases depend on. The
        // temporary stream closes at the end of the statement, so the file is complete before its
        // path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir;
};

TEST_F(MarketPassword, ComesFromTheFileElseTheArgumentElseTheEnvironment) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        // Null stands for an unset variable. The value is handed to resolveMarketPassword as an
        // argument, so these cases leave the real environment alone.
        const char* environment;
        std::string password;
    };
    // The files are written while the table is built, each under its own name, so none overwrites
    // another before the loop reads it. Only the line end is dropped: " ge heim\r\n" gives " ge
    // heim" with both blanks.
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
        // The views borrow the strings in c.args, which outlive the parsed line.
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
    // Opening a pipe that has no writer normally blocks the reader, so a plain open would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& bad : {dir / "fehlt", dir, fifo}) {
        std::vector<std::string> raw{"--market-password-file", bad.string()};
        std::vector<std::string_view> args(raw.begin(), raw.end());
        std::string error;
        auto line = CommandLine::parse(args, error);
        // Parsing accepts any path; the refusal comes from resolveMarketPassword.
        ASSERT_TRUE(line);
        // An environment value is offered on purpose: a named file that cannot be read must be an
        // error, not a reason to fall back to the next source.
        EXPECT_FALSE(line->resolveMarketPassword("aus-umgebung", error)) << bad;
        EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
    }
}

// The program itself, as scripts/demo and the tour start it.
TEST_F(MarketPassword, TheServiceAcceptsThePasswordFromTheFileOrTheEnvironment) {
    // Gives the HTTP status, or 0 when no answer came, which matches none of the expected codes.
    auto answers = [](test::ServiceProcess& service, const std::string& password) {
        auto res = service.post("/markt", {{"user", "demo"}, {"password", password}, {"lat", "52.5"}, {"lon", "13.4"}});
        return res ? res->first : 0;
    };
    {
        // The block destroys this service before the next one is started with other access data.
        test::ServiceProcess service({"--market-user", "demo", "--market-password-file", file("p", "s3cret-datei\n")});
        ASSERT_TRUE(service.running()) << service.startError();
        EXPECT_EQ(answers(service, "s3cret-datei"), 200);
        // The line end in the file is not part of the password, so sending it along is refused.
        EXPECT_EQ(answers(service, "s3cret-datei\n"), 401);
        EXPECT_EQ(answers(service, ""), 401);
    }
    ::setenv(CommandLine::kMarketPasswordVariable, "s3cret-umgebung", 1);
    // The variable has to be set while the process starts, since a child takes over the
    // environment at that moment. It is removed before the next ASSERT, which could otherwise
    // leave the test with the variable still set for later ones.
    test::ServiceProcess service({"--market-user", "demo"});
    ::unsetenv(CommandLine::kMarketPasswordVariable);
    ASSERT_TRUE(service.running()) << service.startError();
    EXPECT_EQ(answers(service, "s3cret-umgebung"), 200);
    EXPECT_EQ(answers(service, "falsch"), 401);
}

// scripts/demo and the tour start the service through service.sh: the
// password must reach it, and no process list may show it.
TEST_F(MarketPassword, TheDemoScriptsHandItOverInAFileOnlyTheUserCanRead) {
    const fs::path script = dir / "start.sh";
    // The script gets the source tree, the program and a working directory as $1 to $3. With set
    // -e a failing step ends it with an error, and the trap stops the service on each way out.
    // Arguments in /proc are separated by NUL bytes, which tr turns into blanks. The request goes
    // through bash's own /dev/tcp, and its body is not percent-encoded, so the password must hold
    // no &, + or %.
    std::ofstream(script) << R"sh(set -euo pipefail
source "$1/scripts/tour/service.sh"
korva_start_service "$2" "$3"
trap korva_stop_service EXIT
echo "cmdline $(tr '\0' ' ' < /proc/$service_pid/cmdline)"
echo "mode $(stat -c %a "$3/market-password")"
body="user=$market_user&password=$market_password&lat=52.5&lon=13.4"
exec 3<>"/dev/tcp/127.0.0.1/$service_port"
printf 'POST /markt HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s' \
  "${#body}" "$body" >&3
echo "answer $(head -n 1 <&3 | tr -d '\r')"
echo "password $market_password"
)sh";
    // timeout ends a hanging script with a non-zero status, and 2>&1 puts its error messages into
    // the text that a failed check prints.
    const std::string command = "timeout 20 bash " + script.string() + " " + KORVA_SOURCE_DIR + " " +
                                test::ServiceProcess::program().string() + " " + (dir / "service").string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << out;

    // Each line: a key, a blank, the value.
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        // Only the first blank splits, so the command line keeps its own blanks. Lines without a
        // blank are skipped.
        std::size_t blank = l.find(' ');
        if (blank != std::string::npos) lines[l.substr(0, blank)] = l.substr(blank + 1);
    }
    // A key that was never printed reads as an empty string, so its check fails with a message
    // instead of throwing.
    auto line = [&lines](const std::string& key) { return lines[key]; };
    const std::string password = line("password");
    // This must stop the test before the search below: an empty password would be found at
    // position 0 of any command line and reported as shown there.
    ASSERT_GE(password.size(), 16u) << out;
    EXPECT_NE(line("cmdline").find("--market-password-file"), std::string::npos) << out;
    EXPECT_EQ(line("cmdline").find(password), std::string::npos) << "the password is in the process list";
    EXPECT_EQ(line("mode"), "600");
    EXPECT_EQ(line("answer"), "HTTP/1.1 200 OK") << "the service did not take the password from the file";
}

}  // namespace
}  // namespace korva::service::testing
