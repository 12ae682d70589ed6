/*
 * Builds paths from checked name parts under one root and does the file work on finished paths:
 * reading, replacing, deleting and listing. The file operations are static and do not compare a
 * path with the root, so names from outside have to pass through path() first. A write goes to a
 * marked temporary name beside its target and is then renamed over it. The listing looks for the
 * same marker, so leftovers of an interrupted write stay hidden.
 */
#include "platform/storage/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/engine/Log.h"

// Weak so the storage library does not drag SDL into every program that
// links it: in the app SDL is linked and these resolve; in programs without
// SDL they are null and defaultRoot() falls back to the XDG folder.
extern "C" {
char* SDL_GetPrefPath(const char* org, const char* app) __attribute__((weak));
void SDL_free(void* mem) __attribute__((weak));
}

namespace korva {
namespace {

namespace fs = std::filesystem;

// Written by temporaryPathFor() and searched for by isTemporaryName(). If it changes, leftovers
// bearing the old marker show up in listFiles().
constexpr std::string_view kTempMarker = ".korva-tmp-";

// Makes a NUL visible as the two characters \0, because path() also logs parts that were refused
// for containing one.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

std::string errnoText() { return std::strerror(errno); }

// write() may take fewer bytes than it was given, so each round continues at done. A result of 0
// counts as failure, otherwise the loop could spin forever. An empty span succeeds without a
// write.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The rename is only durable once the folder entry itself is on disk.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file already carries its final name here, so a folder that cannot be opened does not
    // turn the write into a failure.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Stays in the target's folder because rename() cannot cross file systems. The process id keeps
// programs apart and the counter keeps threads apart: for "a/b.json" in process 42 the first call
// gives "a/.b.json.korva-tmp-42-0".
std::string temporaryPathFor(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    std::string name = "." + target.filename().string() + std::string(kTempMarker) + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    return (target.parent_path() / name).string();
}

// path() adds its own slash after the root. "/data//" becomes "/data", while "/" alone is kept.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

DataFolder::DataFolder(std::string root) : root_(withoutTrailingSlash(std::move(root))) {}

std::string DataFolder::defaultRoot() {
    // Tests the address of the weak symbol, not a result; calling it while null would crash.
    if (SDL_GetPrefPath) {
        if (char* pref = SDL_GetPrefPath("Korva", "Korva")) {
            std::string path = pref;
            if (SDL_free) SDL_free(pref);
            return withoutTrailingSlash(path);
        }
    }
    // A variable that is set but empty counts as unset, otherwise the result would be "/korva" at
    // the top of the file system.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/korva";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/korva";
    return "korva-data";
}

bool DataFolder::isSafeNamePart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return false;
    // One pass per character sought, not one search of the set per character.
    return part.find('/') == std::string_view::npos && part.find('\\') == std::string_view::npos &&
           part.find('\0') == std::string_view::npos;
}

// All or nothing: one refused part gives no path at all. With root "/d" the parts "a" and "b" give
// "/d/a/b", and an empty list gives the root itself. Nothing is created on disk.
std::optional<std::string> DataFolder::path(std::initializer_list<std::string_view> parts) const {
    std::string out = root_;
    for (std::string_view part : parts) {
        if (!isSafeNamePart(part)) {
            Log::warning("DataFolder: refused name part \"" + printable(part) + "\"");
            return std::nullopt;
        }
        out += '/';
        out += part;
    }
    return out;
}

bool DataFolder::exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool DataFolder::isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool DataFolder::createFolder(const std::string& path) {
    std::error_code ec;
    // The return value is false for a folder that was already there, so success is judged by
    // looking at the path afterwards.
    fs::create_directories(path, ec);
    if (fs::is_directory(path)) return true;
    Log::warning("DataFolder: cannot create folder \"" + path + "\": " + (ec ? ec.message() : "not a folder"));
    return false;
}

std::optional<std::vector<std::uint8_t>> DataFolder::readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // A folder can be opened read-only too, so the type is checked here, on the open descriptor
    // rather than on the path, which could meanwhile name something else.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // The size is only a hint for the allocation; the loop reads until end of file, even if the
    // length changes meanwhile.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Log::warning("DataFolder: cannot read \"" + path + "\": " + errnoText());
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

bool DataFolder::writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string failure = writeFileAtomicQuiet(path, bytes);
    if (failure.empty()) return true;
    Log::warning("DataFolder: cannot write \"" + path + "\": " + failure);
    return false;
}

// The order carries the guarantee: write, fsync, close, rename, then sync the folder. Renaming
// before the fsync could leave the final name on incomplete data after a power loss.
std::string DataFolder::writeFileAtomicQuiet(const std::string& path, std::span<const std::uint8_t> bytes) {
    fs::path target(path);
    if (!target.has_filename() || isFolder(path)) return "not a file name";
    std::string temporary = temporaryPathFor(target);
    // O_EXCL fails if the name exists, so a leftover file or a link is never written through.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errnoText();
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Taken before close(), which may overwrite errno.
    std::string failure = written ? "" : errnoText();
    // Some file systems report a write error only at close; an earlier failure keeps its own text.
    if (::close(fd) != 0 && written) {
        written = false;
        failure = errnoText();
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        failure = errnoText();
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return failure.empty() ? "unknown error" : failure;
    }
    // A bare file name has an empty parent path, which stands for the current folder.
    syncFolder(target.parent_path().empty() ? "." : target.parent_path().string());
    return {};
}

bool DataFolder::writeFileAtomic(const std::string& path, std::string_view text) {
    return writeFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool DataFolder::deleteFile(const std::string& path) {
    std::error_code ec;
    // Looks at a link itself, not at its target: a link to a folder is removed as a link, and a
    // dangling one still counts as present.
    auto status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) return true;
    if (fs::is_directory(status)) {
        Log::warning("DataFolder: not deleting folder \"" + path + "\"");
        return false;
    }
    // ENOENT means the file vanished after the check, which is the state the caller wants.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    Log::warning("DataFolder: cannot delete \"" + path + "\": " + errnoText());
    return false;
}

bool DataFolder::isTemporaryName(std::string_view name) {
    return !name.empty() && name.front() == '.' && name.find(kTempMarker) != std::string_view::npos;
}

std::vector<std::string> DataFolder::listFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A missing folder gives an empty list, and an error midway ends the loop with the names found
    // so far.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (!isTemporaryName(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace korva
