/*
 * Starts a program as a child process, polls until it ends or the deadline passes, and returns its
 * exit code and output. The child writes to a file, not a pipe, so it cannot block on a full pipe
 * while the parent only waits.
 */
#include "AppRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace korva::test {

AppRunResult runProgram(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                        std::chrono::seconds timeout) {
    AppRunResult result;
    std::filesystem::path outFile = workDir / "run-output.txt";
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took hold, the death signal would never come; a changed
        // parent id shows that.
        if (::getppid() != parent) ::_exit(127);
        // Opened before chdir, so a relative workDir still names the right place.
        int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        std::vector<char*> raw;
        for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(20'000);
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream in(outFile);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    return result;
}

}  // namespace korva::test
