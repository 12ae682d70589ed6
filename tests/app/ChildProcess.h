#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs a program to its end or until a deadline, whichever comes first, with
// its output captured in files. A child that overstays is killed, so a hung
// app fails its test instead of hanging the suite.
struct ChildResult {
    bool timedOut = false;
    int exitCode = -1;  // -1 when killed by a signal
    std::string out;
    std::string err;
};

ChildResult runChild(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                     std::chrono::milliseconds timeout,
                     const std::map<std::string, std::optional<std::string>>& envChanges = {});
