#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// The app's persistent data folder and the file operations the app needs in
// it. Paths are plain strings; only path() builds them from name parts, and
// it is the one place where text from outside (titles, categories) becomes a
// path, so it refuses anything that could climb out of a single name.
class DataFolder {
public:
    explicit DataFolder(std::string root);

    // SDL's per-user folder for the app when SDL is linked in; otherwise
    // $XDG_DATA_HOME/korva, then ~/.local/share/korva.
    static std::string defaultRoot();

    // A part is safe when it is a single, non-empty file name: no "/", "\\"
    // or NUL, and not "." or "..".
    static bool isSafeNamePart(std::string_view part);

    const std::string& root() const { return root_; }
    // root + "/" + parts joined by "/"; nullopt and one warning line when a
    // part is not a safe name part.
    std::optional<std::string> path(std::initializer_list<std::string_view> parts) const;

    static bool exists(const std::string& path);
    static bool isFolder(const std::string& path);
    // With parents; true when the folder exists afterwards.
    static bool createFolder(const std::string& path);
    // nullopt when the file is missing, a folder, or cannot be read.
    static std::optional<std::vector<std::uint8_t>> readFile(const std::string& path);
    // Writes a temporary file in the same folder, syncs it and renames it over
    // the target: a reader (or the next run after a kill) sees the old file or
    // the new one, never a part of it.
    static bool writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
    static bool writeFileAtomic(const std::string& path, std::string_view text);
    // The same without the log line, for worker threads: why it failed, or
    // empty when written.
    static std::string writeFileAtomicQuiet(const std::string& path, std::span<const std::uint8_t> bytes);
    // true when no file remains at the path (also when there was none); a
    // folder is not deleted.
    static bool deleteFile(const std::string& path);
    // Names of the regular files directly in the folder, sorted; temporary
    // files of unfinished writes are left out.
    static std::vector<std::string> listFiles(const std::string& folder);

    static bool isTemporaryName(std::string_view name);

private:
    std::string root_;
};

}  // namespace korva
