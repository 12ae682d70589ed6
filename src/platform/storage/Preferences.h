#pragma once
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace korva {

struct PrefDelete {
    bool operator==(const PrefDelete&) const = default;
};

// One change of a batch: an integer, a text, or removing the key.
struct PrefWrite {
    std::string key;
    std::variant<PrefDelete, int, std::string> value;

    static PrefWrite setInt(std::string key, int value) { return {std::move(key), value}; }
    static PrefWrite setString(std::string key, std::string value) { return {std::move(key), std::move(value)}; }
    static PrefWrite remove(std::string key) { return {std::move(key), PrefDelete{}}; }
};

struct PrefEntry {
    std::string key;
    std::variant<int, std::string> value;
};

// The persistent key-value store: one SQLite file (WAL), one row a key.
// Every write is committed before the call returns, so a process killed at
// any point keeps everything written so far. All calls on the main thread.
class Preferences {
public:
    // What the person is told, once a run, when the store cannot keep writes.
    static constexpr const char* kCannotSaveNotice = "Einstellungen können gerade nicht gespeichert werden";

    // Never null. A file that SQLite calls corrupt or not a database (or that
    // is not our store at all) is renamed aside (one error line names the new
    // name) and an empty store takes its place. A sound file that cannot be
    // used now (full disk, I/O error, locked elsewhere for longer than a few
    // seconds) is left untouched: the run works on an in-memory copy of what
    // could be read of it. Either way without a file the store lives in memory.
    static std::unique_ptr<Preferences> open(const std::string& filePath);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // 0 when the key is missing or holds a text.
    int getInt(const std::string& key) const;
    // "" when the key is missing or holds an integer.
    std::string getString(const std::string& key) const;
    bool hasKey(const std::string& key) const;

    // false (and an error line) when the database refuses the write.
    bool setInt(const std::string& key, int value);
    bool setString(const std::string& key, const std::string& value);
    // Removing a key that does not exist succeeds.
    bool deleteKey(const std::string& key);
    // All changes in one transaction: every one of them is stored, or none.
    bool writeBatch(const std::vector<PrefWrite>& writes);

    std::vector<std::string> keys() const;   // sorted
    std::vector<PrefEntry> entries() const;  // sorted by key
    // Those whose key starts with `prefix`, sorted by key; read through the
    // key's index, so the stored catalogue lists beside them are not read.
    std::vector<PrefEntry> entriesStartingWith(std::string_view prefix) const;
    const std::string& filePath() const { return filePath_; }
    // Where a bad store file was moved; empty when the file was sound.
    const std::string& setAsidePath() const { return setAsidePath_; }
    bool inMemory() const { return inMemory_; }

    // True once this run's changes may not be kept: the store is in memory,
    // or a write or read failed for want of space, a lock or the disk.
    bool cannotSave() const { return trouble_; }
    // True the first time it is asked after trouble arose, false ever after:
    // whoever gets true shows kCannotSaveNotice to the person.
    bool takeNotice();

private:
    Preferences(sqlite3* db, std::string filePath, std::string setAsidePath, bool inMemory);
    bool prepareStatements();
    std::optional<std::variant<int, std::string>> read(const std::string& key) const;
    bool apply(const PrefWrite& write);
    bool put(const std::string& key, int kind, const int* intValue, const std::string* textValue);
    bool remove(const std::string& key);
    bool exec(const char* sql);
    void logFailure(const char* what, const std::string& key) const;
    void noteTrouble() const;
    void waitFullyAgain();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    std::string filePath_;
    std::string setAsidePath_;
    bool inMemory_ = false;
    mutable bool trouble_ = false;
    bool noticeTaken_ = false;
    mutable bool shortWait_ = false;
};

}  // namespace korva
