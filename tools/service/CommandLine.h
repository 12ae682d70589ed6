#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/service/FaultRule.h"

namespace korva::service {

// korva-service [--port N] [--catalogue DIR] [--write-catalogue DIR]
//               [--market-user U] [--market-password-file FILE] [--fault KIND:PREFIX[#REQUEST]]...
//               [--draw-ahead THREADS]
// The market password comes from the file, else from the environment
// (kMarketPasswordVariable); --market-password P still works for old
// callers but shows the password in the process list.
struct CommandLine {
    int port = 0;
    std::optional<std::filesystem::path> catalogueDir;
    std::optional<std::filesystem::path> writeCatalogueDir;
    std::string marketUser;
    std::string marketPassword;
    std::optional<std::filesystem::path> marketPasswordFile;
    bool marketPasswordInArguments = false;
    std::vector<FaultRule> faults;
    unsigned drawAhead = 0;  // threads drawing every picture at the start; 0: each at its first request
    bool help = false;

    static constexpr const char* kMarketPasswordVariable = "KORVA_SERVICE_MARKET_PASSWORD";

    // args without the program name; nullopt and a message on a bad line.
    static std::optional<CommandLine> parse(std::span<const std::string_view> args, std::string& error);
    static const char* usage();

    // Sets marketPassword from the file, else from the argument, else from
    // `environment` (the variable's value, null when unset). false and a
    // message when the file cannot be read.
    bool resolveMarketPassword(const char* environment, std::string& error);
};

}  // namespace korva::service
