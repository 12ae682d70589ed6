#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "support/FileSizeLimit.h"

namespace korva::test {

// A fresh folder under the system temp folder, removed with the fixture.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korva-storage-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Counts log lines of one level written since construction.
class LogWatch {
public:
    LogWatch() : start_(Log::nextSequence()) {}
    std::vector<std::string> lines(LogLevel level) const {
        std::vector<std::string> out;
        for (const auto& line : Log::since(start_))
            if (line.level == level) out.push_back(line.text);
        return out;
    }

private:
    std::size_t start_;
};

// A forked child that runs `body` and reports progress as numbers through a
// pipe; the parent reads them with a timeout and can kill the child with
// SIGKILL at any point. The child never returns into the test framework.
class Child {
public:
    using Report = std::function<void(std::uint32_t)>;

    explicit Child(const std::function<void(const Report&)>& body) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int out = fds[1];
            body([out](std::uint32_t n) {
                if (::write(out, &n, sizeof n) != sizeof n) ::_exit(3);
            });
            ::_exit(0);
        }
        ::close(fds[1]);
        readFd_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readFd_ >= 0) ::close(readFd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0 && readFd_ >= 0; }

    // The next number the child reported, or nullopt after the timeout or
    // when the child has gone.
    std::optional<std::uint32_t> next(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        pollfd p{readFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        std::uint32_t n = 0;
        if (::read(readFd_, &n, sizeof n) != sizeof n) return std::nullopt;
        return n;
    }

    // Kills with SIGKILL and reaps; true when the child died of that signal
    // (and not, say, of a crash of its own before).
    bool killHard() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int readFd_ = -1;
    bool reaped_ = false;
};

}  // namespace korva::test
