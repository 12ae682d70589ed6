/*
 * Turns the program's arguments into a CommandLine value and settles the market password in a
 * second step. parse walks the arguments once from left to right and gives up at the first bad
 * one, with a message in error. It records only where the password is to come from;
 * resolveMarketPassword reads the file or takes the environment value, so it has to run after
 * parse and before marketPassword is used.
 */
#include "tools/service/CommandLine.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace korva::service {

const char* CommandLine::usage() {
    return "korva-service [--port N] [--catalogue DIR] [--write-catalogue DIR]\n"
           "              [--market-user U] [--market-password-file FILE] [--fault KIND[@N]:PREFIX[#REQUEST]]...\n"
           "              [--draw-ahead THREADS]\n"
           "  The market password is read from FILE (one line), else from the environment\n"
           "    variable KORVA_SERVICE_MARKET_PASSWORD, so it does not show in the process list.\n"
           "    --market-password P is still taken, but anyone on the machine can read it there.\n"
           "  --port 0 (the default) takes a free port; the first line printed is \"port N\".\n"
           "  --catalogue DIR serves kategorie.json, bodenbelag.json and bilder/ from DIR.\n"
           "  --write-catalogue DIR writes the generated demo catalogue to DIR and exits.\n"
           "  --draw-ahead THREADS draws every generated picture at the start, on that many\n"
           "    threads, in the order the lists name them (0, the default: each at its first request).\n"
           "  --fault KIND:PREFIX breaks answers on paths starting with PREFIX; KIND is status500,\n"
           "    garbage, truncate, slow, drop, hang (no answer until the service stops) or hold\n"
           "    (the real answer once the faults are cleared). PREFIX#REQUEST limits it to the\n"
           "    catalogue request with that \"request\" field (kategorie, bodenbelag, zeit; probe:\n"
           "    the GET). KIND@N:PREFIX answers the first N matching requests as usual.\n";
}

std::optional<CommandLine> CommandLine::parse(std::span<const std::string_view> args, std::string& error) {
    CommandLine out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Help takes no value, so it is handled ahead of the check for a following one. Parsing
        // goes on behind it, and a bad option later in the line still fails the whole line.
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        // This runs before the option's name is looked at, so an unknown option in last place is
        // reported as a missing value, not as unknown.
        if (i + 1 >= args.size()) {
            error = "missing value after " + std::string(arg);
            return std::nullopt;
        }
        // Steps over the value too, so the loop's own ++i lands on the next option. The value is
        // taken whatever it looks like: "--port --help" ends in "bad port: --help".
        std::string_view value = args[++i];
        if (arg == "--port") {
            int port = -1;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            // from_chars succeeds on "80x" and stops at the x, so the end is compared as well. An
            // empty value fails through ec, "-1" through the range.
            if (ec != std::errc{} || end != value.data() + value.size() || port < 0 || port > 65535) {
                error = "bad port: " + std::string(value);
                return std::nullopt;
            }
            out.port = port;
        } else if (arg == "--catalogue") {
            out.catalogueDir = std::filesystem::path(value);
        } else if (arg == "--write-catalogue") {
            out.writeCatalogueDir = std::filesystem::path(value);
        } else if (arg == "--market-user") {
            out.marketUser = value;
        } else if (arg == "--market-password") {
            out.marketPassword = value;
            out.marketPasswordInArguments = true;
        } else if (arg == "--market-password-file") {
            out.marketPasswordFile = std::filesystem::path(value);
        } else if (arg == "--draw-ahead") {
            unsigned threads = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), threads);
            // For an unsigned type from_chars takes no minus sign, so "-1" already fails through
            // ec and only the upper bound is left to test.
            if (ec != std::errc{} || end != value.data() + value.size() || threads > 256) {
                error = "bad thread count: " + std::string(value);
                return std::nullopt;
            }
            out.drawAhead = threads;
        } else if (arg == "--fault") {
            auto rule = FaultRule::parse(value);
            if (!rule) {
                error = "bad fault: " + std::string(value) + " (KIND[@N]:PREFIX[#REQUEST])";
                return std::nullopt;
            }
            // Faults add up in the order given; a repeated option of another kind replaces its
            // earlier value.
            out.faults.push_back(*rule);
        } else {
            error = "unknown option: " + std::string(arg);
            return std::nullopt;
        }
    }
    return out;
}

// A file wins even over --market-password, and when it cannot be read the call fails with
// marketPassword unchanged instead of falling back to another source.
bool CommandLine::resolveMarketPassword(const char* environment, std::string& error) {
    if (marketPasswordFile) {
        std::error_code ec;
        // A FIFO or a device would hang or never end the read.
        if (!std::filesystem::is_regular_file(*marketPasswordFile, ec)) {
            error = "market password file is not a readable file: " + marketPasswordFile->string();
            return false;
        }
        std::ifstream in(*marketPasswordFile, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that exists but cannot be opened, for instance for lack of permission, has
        // failbit set without eofbit and ends here.
        if (!in && !in.eof()) {
            error = "cannot read the market password file: " + marketPasswordFile->string();
            return false;
        }
        // Editors and `echo` end the line; the password is the line.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // Comes after the '\n' is gone, so "abc\r\n" becomes "abc". One line end is removed at
        // most, and spaces stay part of the password.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        marketPassword = std::move(text);
        return true;
    }
    // The flag is tested, not the text, so an empty password given as an argument still keeps the
    // environment value out.
    if (!marketPasswordInArguments && environment) marketPassword = environment;
    return true;
}

}  // namespace korva::service
