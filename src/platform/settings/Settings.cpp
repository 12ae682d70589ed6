/*
 * Builds a Settings value from built-in defaults, then a JSON document, then environment
 * overrides, each layer replacing what the one before it set. Loading by path checks and reads the
 * file, then hands its text to parse, which drives a SettingsReader over a fresh object. Failures
 * travel as an error text in SettingsResult with no settings in it; only fromJsonText turns them
 * into an exception. The environment is reached through a lookup function, so callers can replace
 * it.
 */
#include "Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <system_error>

#include "SettingsReader.h"
#include "platform/engine/Log.h"

namespace korva {
namespace {

// The stand-in service of tools/service on its usual port; the demo configures
// it with empty access data.
constexpr const char* kLocalService = "http://127.0.0.1:8080";

// A spread of markets around the city centre, so the map shows six distinct
// markers without a settings file.
const std::vector<std::pair<double, double>> kDefaultMarkets = {
    {52.5200, 13.4050}, {52.4560, 13.3210}, {52.5450, 13.5600},
    {52.4300, 13.5300}, {52.5680, 13.2860}, {52.4870, 13.2250},
};

}  // namespace

Settings::Settings()
    : catalogueBaseUrl_(kLocalService),
      marketServiceUrl_(std::string(kLocalService) + "/markt"),
      legalBaseUrl_(kLocalService),
      blogUrl_(std::string(kLocalService) + "/blog/"),
      marketPageUrl_(std::string(kLocalService) + "/markt/seite"),
      marketOverviewUrl_(std::string(kLocalService) + "/maerkte"),
      mapBaseUrl_(std::string(kLocalService) + "/maps/api/staticmap"),
      marketPositions_(kDefaultMarkets) {}

const std::vector<std::string>& Settings::keys() {
    // A key must be listed here to be read at all: applyDocument treats a key outside this list as
    // unknown, and applyEnvironment asks only for the names derived from it, in this order.
    static const std::vector<std::string> all = {
        "catalogueBaseUrl", "marketServiceUrl", "marketUser",      "marketPassword", "legalBaseUrl",
        "blogUrl",          "marketPageUrl",    "marketOverviewUrl", "mapBaseUrl",   "mapKey",
        "marketPositions",  "location",         "network",           "cameraFov",    "markerSize",
    };
    return all;
}

bool Settings::isSecret(std::string_view key) {
    return key == "marketUser" || key == "marketPassword" || key == "mapKey";
}

std::string Settings::envName(std::string_view key) {
    std::string name = "KORVA_";
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The character functions need a value in the range of unsigned char; a negative char
        // would be undefined behaviour.
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (std::isupper(c) && i > 0) name += '_';
        name += static_cast<char>(std::toupper(c));
    }
    return name;
}

EnvLookup Settings::processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // A variable that is set but empty gives an empty string, not nullopt, so it still counts
        // as an override.
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

EnvLookup Settings::noEnvironment() {
    return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// Applies the document before the environment, so a variable wins over the same key in the file.
// After an error the half-filled object is dropped and result.settings stays empty, which is what
// ok() tests. An error in the document also means the environment is not consulted.
SettingsResult Settings::parse(std::string_view text, const EnvLookup& env, std::string_view origin) {
    SettingsResult result;
    Settings settings;
    SettingsReader reader(settings);
    if (auto error = reader.applyDocument(text, origin, result.warnings)) {
        result.error = *error;
        return result;
    }
    if (auto error = reader.applyEnvironment(env)) {
        result.error = *error;
        return result;
    }
    // Warnings are logged only once both steps have succeeded; after an error they are still in
    // the result for the caller.
    for (const auto& warning : result.warnings) Log::warning(warning);
    result.settings = std::move(settings);
    return result;
}

SettingsResult Settings::load(const std::string& path) { return load(path, processEnvironment()); }

namespace {

// A settings file is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

SettingsResult failure(std::string text) {
    SettingsResult result;
    result.error = std::move(text);
    return result;
}

}  // namespace

SettingsResult Settings::load(const std::string& path, const EnvLookup& env) {
    std::error_code ec;
    // Only a definite "does not exist" leads to the defaults. If the check itself fails, ec is set
    // and the open below reports the reason. Parsing "{}" rather than returning the defaults
    // directly keeps the environment overrides working without a file.
    if (!std::filesystem::exists(path, ec) && !ec) {
        Log::info("Settings: no file at " + path + ", using the defaults");
        return parse("{}", env, path);
    }
    // Opened without blocking and judged by the open file itself, so a FIFO
    // (which would wait for a writer) or a device such as /dev/zero (which
    // never ends) is refused at once, even one swapped in after a check.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failure(path + ": cannot be read (" + std::strerror(errno) + ")");
    struct stat info {};
    bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        std::string kind = known ? fileKind(info.st_mode) : "of an unknown kind";
        ::close(fd);
        return failure(path + ": cannot be read: " + kind + ", not a regular file");
    }
    auto tooLarge = [&](std::uint64_t bytes) {
        return failure(path + ": cannot be read: larger than 1 MiB (" + std::to_string(bytes) + " bytes)");
    };
    // Refused by its stated size before the buffer is allocated or anything is read.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxSettingsBytes) {
        ::close(fd);
        return tooLarge(static_cast<std::uint64_t>(info.st_size));
    }
    // Read one byte past the cap, in case the file grew since fstat.
    std::string text(kMaxSettingsBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        // A signal interrupted the call before it read anything, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, because close may overwrite errno.
            int error = errno;
            ::close(fd);
            return failure(path + ": cannot be read (" + std::strerror(error) + ")");
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // The buffer holds 1,048,577 bytes. A file of exactly 1,048,576 bytes passes, while one that
    // has grown past that fills the last byte and is refused here.
    if (filled > kMaxSettingsBytes) return tooLarge(filled);
    text.resize(filled);
    return parse(text, env, path);
}

Settings Settings::fromJsonText(std::string_view text, const EnvLookup& env) {
    SettingsResult result = parse(text, env);
    // The optional is dereferenced below, so the error case has to leave before that.
    if (!result.ok()) throw std::invalid_argument(result.error);
    return std::move(*result.settings);
}

std::string Settings::dumpRedacted() const { return SettingsReader::toJson(*this, true).dump(2); }

}  // namespace korva
