#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace korva::test {

struct AppRunResult {
    bool timedOut = false;
    int exitCode = -1;  // -1 when it ended by a signal
    std::string output;  // stdout and stderr together
};

// Runs a program to its end, killed at the deadline; output lands in a file
// of `workDir` and is read back.
AppRunResult runProgram(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                        std::chrono::seconds timeout);

}  // namespace korva::test
