/*
 * Follows the service from its options to its end. The first tests parse a command line or use the
 * fixture's server in this process, covering shutdown, a taken port and the log. The last ones run
 * the real program as a child: they read the port from its first line of output, send it a
 * request, stop it by signal or by admin request, and expect a clean exit within a time limit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "ServiceFixture.h"
#include "tools/service/CommandLine.h"
#include "tools/service/DemoCatalogue.h"

namespace korva::service::testing {
namespace {

using namespace std::chrono_literals;

TEST(ServiceCommandLine, DrawAheadTakesAThreadCount) {
    struct Case {
        const char* value;
        bool ok;
        unsigned threads;
    };
    // Zero is a valid count and not an error. "4x" begins with a digit but is refused as a whole,
    // and 100000 lies above the accepted range.
    for (const Case& c : {Case{"8", true, 8}, Case{"0", true, 0}, Case{"x", false, 0}, Case{"-1", false, 0},
                          Case{"4x", false, 0}, Case{"100000", false, 0}}) {
        std::vector<std::string_view> args{"--draw-ahead", c.value};
        std::string error;
        auto line = CommandLine::parse(args, error);
        EXPECT_EQ(line.has_value(), c.ok) << c.value;
        if (line) {
            EXPECT_EQ(line->drawAhead, c.threads) << c.value;
        } else {
            // The message has to quote the refused value.
            EXPECT_NE(error.find(c.value), std::string::npos) << error;
        }
    }
    std::string error;
    auto none = CommandLine::parse({}, error);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->drawAhead, 0u) << "each picture at its first request unless asked";
}

TEST_F(ServiceFixture, AdminShutdownWakesTheWaiter) {
    auto waiter = std::async(std::launch::async, [this] { server_->waitForShutdownRequest(); });
    // The waiter must still be blocked here, or its waking after the request would prove nothing.
    EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
    auto res = postForm("/admin/shutdown", {});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(waiter.wait_for(5s), std::future_status::ready);
    server_->stop();
    // A second stop must be harmless.
    server_->stop();
    EXPECT_FALSE(client().Get("/agb")) << "nothing answers after the stop";
}

TEST_F(ServiceFixture, TakenPortIsRefused) {
    Server second(makeDemoCatalogue());
    EXPECT_FALSE(second.start(server_->port()));
}

TEST_F(ServiceFixture, EveryRequestIsOneLogLine) {
    ASSERT_TRUE(client().Get("/agb"));
    ASSERT_TRUE(postForm("/webservice/intern/", {{"request", "zeit"}}));
    // The path is unknown, yet it is logged too, with the value of the password masked.
    ASSERT_TRUE(client().Get("/nirgends?password=abc"));
    auto lines = waitForLogLines(3);
    // A line is written once its answer has gone out, on the thread that
    // served it, so the next request's line can come first.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /agb 200", "GET /nirgends?password=*** 404",
                                               "POST /webservice/intern/ 200"}));
}

// The program itself: first line "port N", serves, and stops on a signal
// or on the admin request.
struct Process {
    // These defaults stand for a failed launch; a failed fork leaves -1 as well.
    pid_t pid = -1;
    FILE* out = nullptr;
};

Process launch() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::string binary = std::string(KORVA_BINARY_DIR) + "/korva-service";
        // Port 0 lets the system pick a free one, so parallel runs do not collide; the test learns
        // the number from the output.
        execl(binary.c_str(), binary.c_str(), "--port", "0", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and buffered output that the
        // child copied from the test process.
        _exit(127);
    }
    // The parent must give up its copy of the write end, or reading would never see the end of the
    // output after the child dies.
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

// Exit status, or -1 when the process is still running after `wait`.
int waitExit(pid_t pid, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Death by a signal becomes 128, so it cannot pass for an exit with 0.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(20ms);
    }
    // Ends the child and collects it, so neither a running process nor a zombie is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

enum class StopBy { Term, Interrupt, Admin };

class ServiceProgram : public ::testing::TestWithParam<StopBy> {};

TEST_P(ServiceProgram, PrintsItsPortFirstServesAndStops) {
    Process p = launch();
    ASSERT_GT(p.pid, 0);
    ASSERT_NE(p.out, nullptr);
    // The line arrives as soon as the port is bound; a missing flush would
    // block here until the program ends, which the timeout below catches.
    auto firstLine = std::async(std::launch::async, [&] {
        char line[64] = {};
        return std::string(std::fgets(line, sizeof line, p.out) ? line : "");
    });
    if (firstLine.wait_for(10s) != std::future_status::ready) {
        // Killing the child closes its end of the pipe and so releases fgets. The future from
        // std::async waits in its destructor, so leaving the test without this would block.
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
        FAIL() << "no first line within 10 s";
    }
    std::string line = firstLine.get();
    int port = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "port %d", &port), 1) << line;
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2s);
    client.set_read_timeout(5s);
    auto probe = client.Get("/webservice/intern/");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);

    switch (GetParam()) {
        case StopBy::Term:
            kill(p.pid, SIGTERM);
            break;
        case StopBy::Interrupt:
            kill(p.pid, SIGINT);
            break;
        case StopBy::Admin:
            ASSERT_TRUE(client.Post("/admin/shutdown"));
            break;
    }
    // Zero for all three ways shows that the signals are handled: a process ended by an unhandled
    // SIGTERM would give 128.
    EXPECT_EQ(waitExit(p.pid, 10s), 0);
    std::fclose(p.out);
}

INSTANTIATE_TEST_SUITE_P(Stop, ServiceProgram, ::testing::Values(StopBy::Term, StopBy::Interrupt, StopBy::Admin));

}  // namespace
}  // namespace korva::service::testing
