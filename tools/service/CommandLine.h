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
//               [--market-user U] [--market-password P] [--fault KIND:PREFIX[#REQUEST]]...
struct CommandLine {
    int port = 0;
    std::optional<std::filesystem::path> catalogueDir;
    std::optional<std::filesystem::path> writeCatalogueDir;
    std::string marketUser;
    std::string marketPassword;
    std::vector<FaultRule> faults;
    bool help = false;

    // args without the program name; nullopt and a message on a bad line.
    static std::optional<CommandLine> parse(std::span<const std::string_view> args, std::string& error);
    static const char* usage();
};

}  // namespace korva::service
