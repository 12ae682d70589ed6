/*
 * Runs the korva-service program as a child process for the tests. The constructor starts it and
 * waits for the port it reports on its standard output, and ends with either a positive port_ or a
 * reason in error_. The destructor stops the process and reaps it.
 */
#include "StandInService.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace korva::test {

StandInService::StandInService(std::vector<std::string> args) {
    std::filesystem::path program = std::filesystem::path(KORVA_BINARY_DIR) / "korva-service";
    if (!std::filesystem::exists(program)) {
        error_ = program.string() + " is missing: build the korva-service target";
        return;
    }
    int out[2];
    if (::pipe(out) != 0) {
        error_ = "pipe failed";
        return;
    }
    std::vector<std::string> argv{program.string(), "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so a changed
        // parent pid ends the child here.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line is "port N"; give it ten seconds.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Short polls let the loop recheck the deadline while the service is silent.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[128];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0) error_ = "the stand-in service did not report its port: '" + line + "'";
}

StandInService::~StandInService() {
    // A failed fork leaves -1 here, and kill(-1) would signal every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 50 waits of 20 ms give it one second to end by itself before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        ::usleep(20'000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace korva::test
