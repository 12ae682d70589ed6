/*
 * Runs the service program as a child process, learns its port through a pipe and exchanges HTTP
 * requests with it. The constructor forks and then waits for the line that names the port; a
 * failure leaves the port at 0 and a reason in error_, so callers check running() before they
 * send. Each exchange uses a client of its own, polled until the request is done or time runs out.
 * The destructor ends the child and reaps it.
 */
#include "ServiceProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "platform/net/HttpClient.h"

namespace korva::test {
namespace {

using Clock = std::chrono::steady_clock;

// Polls about once a millisecond for at most ten seconds. A timeout and a request that ends with
// an error text both come back as nullopt, so callers cannot tell them apart.
std::optional<std::pair<int, std::string>> finish(HttpClient& client, const std::shared_ptr<HttpRequest>& request) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (!request->done() && Clock::now() < until) {
        client.poll();
        ::usleep(1000);
    }
    if (!request->done() || !request->error().empty()) return std::nullopt;
    return std::make_pair(request->status(), request->body());
}

// waitpid has no timeout of its own, so it is asked without blocking every 5 ms. True means the
// child has also been reaped, and its pid must not be signalled or waited for again.
bool waitForExit(pid_t pid, std::chrono::milliseconds within) {
    auto until = Clock::now() + within;
    while (Clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        ::usleep(5000);
    }
    return false;
}

}  // namespace

std::filesystem::path ServiceProcess::program() { return std::filesystem::path(KORVA_BINARY_DIR) / "korva-service"; }

ServiceProcess::ServiceProcess(std::vector<std::string> args) {
    if (!std::filesystem::exists(program())) {
        error_ = program().string() + " is not built (ninja korva-service)";
        return;
    }
    int out[2];
    if (::pipe(out) != 0) {
        error_ = "pipe failed";
        return;
    }
    std::string log = (std::filesystem::path(KORVA_BINARY_DIR) / "test-output" / "korva-service.log").string();
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());

    // Taken before the fork so the child can compare. If the parent died before prctl took effect,
    // no death signal would follow, and getppid() would already name another process.
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::close(out[0]);
        std::vector<std::string> all{program().string(), "--port", "0"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv only points into the strings of `all`, so that vector must be complete before this
        // loop and stay unchanged until execv.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line is "port N".
    std::string line;
    auto until = Clock::now() + std::chrono::seconds(10);
    // The line may arrive in pieces, so chunks are gathered up to the newline. Polling in 100 ms
    // steps keeps the deadline in force while the child is silent. A child that exits early gives
    // end of file, seen here only because the parent has closed its own write end.
    while (line.find('\n') == std::string::npos && Clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[128];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (std::sscanf(line.c_str(), "port %d", &port_) != 1 || port_ <= 0) {
        port_ = 0;
        error_ = "the service did not report its port: '" + line + "'";
    }
}

ServiceProcess::~ServiceProcess() {
    // Without a child pid_ is -1, and kill(-1) would signal every process this user may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!waitForExit(pid_, std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        // Waits again after SIGKILL, so that the killed child is reaped and does not stay as a
        // zombie.
        waitForExit(pid_, std::chrono::seconds(5));
    }
}

std::optional<std::pair<int, std::string>> ServiceProcess::post(
    const std::string& path, const std::vector<std::pair<std::string, std::string>>& form) {
    HttpClient client;
    return finish(client, client.postForm(baseUrl() + path, form));
}

std::optional<std::pair<int, std::string>> ServiceProcess::get(const std::string& path) {
    HttpClient client;
    return finish(client, client.get(baseUrl() + path));
}

bool ServiceProcess::touch(const std::string& name) {
    // Only status 200 counts as success; no answer at all gives false as well.
    auto answer = post("/admin/touch", {{"name", name}});
    return answer && answer->first == 200;
}

bool ServiceProcess::addFault(const std::string& kind, const std::string& prefix) {
    auto answer = post("/admin/fault", {{"kind", kind}, {"prefix", prefix}});
    return answer && answer->first == 200;
}

bool ServiceProcess::clearFaults() {
    auto answer = post("/admin/clear-faults", {});
    return answer && answer->first == 200;
}

}  // namespace korva::test
