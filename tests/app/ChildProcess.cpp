/*
 * Starts a program with posix_spawn, sends its stdout and stderr to two files in a work folder and
 * polls until it exits or the deadline passes. runChild builds the argument and environment
 * arrays, spawns, waits, and then reads both files back into the result. Because the output goes
 * to files and not to pipes, the child cannot block on a full pipe while the parent does nothing
 * but poll.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies the parent's environment without the names in changes, then appends those changes that
// have a value. Dropping the old entry first keeps a name from appearing twice; a change to
// nullopt therefore removes the variable.
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                     std::chrono::milliseconds timeout,
                     const std::map<std::string, std::optional<std::string>>& envChanges) {
    ChildResult result;
    std::filesystem::create_directories(workDir);
    const std::filesystem::path outFile = workDir / "child.out", errFile = workDir / "child.err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added. Both files are opened before the chdir, so a
    // relative workDir still resolves from the parent's directory.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // env holds pointers into these strings, so envStrings must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<std::string> envStrings = environmentWith(envChanges);
    std::vector<char*> env;
    for (std::string& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);

    // Its own process group, so a timeout also ends what it started (xvfb-run's server).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        result.err = std::string("spawn failed: ") + std::strerror(rc);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The negative id signals the whole group, whose id equals the child's pid because of
            // the setpgroup with 0. The blocking waitpid after it reaps the killed child.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout, as after a failed spawn, exitCode keeps its initial -1.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    return result;
}
