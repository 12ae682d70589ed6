#include "platform/storage/Preferences.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/engine/Log.h"

namespace korva {
namespace {

// `kind` says what the row holds, so an integer key read as text (and the
// reverse) is told apart from a key whose text happens to look like a number.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL,"
    " value)";
constexpr int kKindInteger = 0;
constexpr int kKindText = 1;
constexpr std::chrono::seconds kLockWait{3};
// How long a write in the running app waits for a lock held elsewhere.
constexpr int kWriteWaitMs = 2000;

// Resets a cached statement when the call using it ends, whatever the path.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementUse() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* stmt_;
};

struct OpenResult {
    sqlite3* db = nullptr;
    std::string error;
    // The file itself is bad (SQLite calls it corrupt or no database, or it
    // holds something that is not our store): only then may it be set aside.
    bool badFile = false;
    // Another connection holds the lock; worth trying again for a while.
    bool locked = false;
};

bool isBadFileCode(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isLockCode(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string dbError(sqlite3* db, const char* step) {
    return std::string(step) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// Runs `sql` and returns the first column of its first row ("" when none);
// on failure nothing, with SQLite's result code in `rc`.
std::optional<std::string> singleText(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        rc = sqlite3_extended_errcode(db);
        return std::nullopt;
    }
    std::optional<std::string> out;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        out = text ? reinterpret_cast<const char*>(text) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        out = "";
        rc = SQLITE_OK;
    } else {
        rc = sqlite3_extended_errcode(db);
    }
    sqlite3_finalize(stmt);
    return out;
}

// Opens the file and proves it is a usable store: SQLite accepts the header,
// the pages pass a quick integrity check, a table of our name has our
// columns, and WAL can be switched on. sqlite3_open alone reads nothing.
// Every failure says whether the file is to blame or only the moment (a full
// disk, an I/O error, a lock held elsewhere): a sound store must never be
// thrown away for the second kind.
OpenResult openStore(const std::string& path, int busyMillis) {
    OpenResult result;
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        result.error = "not a regular file";
        result.badFile = true;
        return result;
    }

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](const char* step, int code) {
        result.error = dbError(db, step);
        // Plain "read-only" on a file we may write to comes from the file's
        // own header (a format version we cannot write), not from the disk.
        result.badFile = isBadFileCode(code) || (code == SQLITE_READONLY && ::access(path.c_str(), W_OK) == 0);
        result.locked = isLockCode(code);
        sqlite3_close(db);
        return result;
    };
    if (rc != SQLITE_OK) return fail("open", db ? sqlite3_extended_errcode(db) : rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyMillis);

    // Read-only checks first, so a file we refuse is set aside unchanged.
    auto check = singleText(db, "PRAGMA quick_check", rc);
    if (!check) return fail("integrity check", rc);
    if (*check != "ok") {
        result.error = "integrity check: " + *check;
        result.badFile = true;
        sqlite3_close(db);
        return result;
    }
    auto table = singleText(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", rc);
    if (!table) return fail("schema check", rc);
    if (!table->empty() && !singleText(db, "SELECT key, kind, value FROM prefs LIMIT 1", rc)) {
        // A table of our name without our columns is someone else's file.
        OpenResult failed = fail("schema check", rc);
        if ((rc & 0xff) == SQLITE_ERROR) failed.badFile = true;
        return failed;
    }

    auto mode = singleText(db, "PRAGMA journal_mode=WAL", rc);
    if (!mode) return fail("journal mode", rc);
    if (*mode != "wal") {
        result.error = "journal mode: got \"" + *mode + "\"";
        sqlite3_close(db);
        return result;
    }
    // FULL: a commit is on disk, not only in the WAL page cache, before the
    // write call returns.
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail("synchronous", rc);
    rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail("schema", rc);
    result.db = db;
    return result;
}

// A store locked by another process is tried again for a few seconds: the
// other side usually lets go soon (a second instance starting or quitting).
OpenResult openStoreWaiting(const std::string& path) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kLockWait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        OpenResult result = openStore(path, static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
        if (!result.locked || Clock::now() >= deadline) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string timeTag() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

std::string freeAsideName(const std::string& path) {
    std::string base = path + ".broken-" + timeTag();
    std::string candidate = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(candidate, ec) || std::filesystem::exists(candidate + "-wal", ec); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

// Moves the bad file (and its WAL, which belongs to it) out of the way so a
// fresh store can be made under the real name. The bytes are kept for
// whoever wants to look at them. Returns the new name, or "" if nothing
// could be moved.
std::string setAside(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return "";
    std::string aside = freeAsideName(path);
    std::filesystem::rename(path, aside, ec);
    if (ec) return "";
    if (std::filesystem::exists(path + "-wal", ec)) std::filesystem::rename(path + "-wal", aside + "-wal", ec);
    std::filesystem::remove(path + "-shm", ec);
    return aside;
}

// A file name as an SQLite URI, so read-only and immutable opens can be asked
// for; every byte but the plain ones is percent-encoded.
std::string fileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// Copies the store at `path` into `memory` (a new in-memory database) without
// writing a byte to the file. A plain read-only open needs the WAL index,
// which a full disk or a foreign exclusive lock can deny; the immutable open
// then reads the main file alone, the state of the last checkpoint. The copy
// counts only when it passes the same checks as a file.
bool copyIntoMemory(const std::string& path, sqlite3*& memory) {
    for (const char* query : {"?mode=ro", "?mode=ro&immutable=1"}) {
        sqlite3_close(memory);
        memory = nullptr;
        if (sqlite3_open(":memory:", &memory) != SQLITE_OK) return false;
        sqlite3* source = nullptr;
        std::string uri = fileUri(path) + query;
        if (sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            sqlite3_close(source);
            continue;
        }
        sqlite3_busy_timeout(source, 200);
        sqlite3_backup* backup = sqlite3_backup_init(memory, "main", source, "main");
        int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(backup);
        sqlite3_close(source);
        if (rc != SQLITE_DONE) continue;
        int checkRc = SQLITE_OK;
        auto check = singleText(memory, "PRAGMA quick_check", checkRc);
        auto table = singleText(memory, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
                                checkRc);
        if (!check || *check != "ok" || !table) continue;
        if (*table == "0" || singleText(memory, "SELECT key, kind, value FROM prefs LIMIT 1", checkRc)) return true;
    }
    return false;
}

// The value of a row as we wrote it; a row whose kind and stored type do not
// agree (or an integer beyond int) was not written by us and counts as missing.
std::optional<std::variant<int, std::string>> columnValue(sqlite3_stmt* stmt, int kindColumn, int valueColumn) {
    int kind = sqlite3_column_int(stmt, kindColumn);
    int type = sqlite3_column_type(stmt, valueColumn);
    if (kind == kKindInteger && type == SQLITE_INTEGER) {
        sqlite3_int64 value = sqlite3_column_int64(stmt, valueColumn);
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<int>(value);
    }
    if (kind == kKindText && type == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, valueColumn));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, valueColumn)));
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Preferences> Preferences::open(const std::string& filePath) {
    OpenResult first = openStoreWaiting(filePath);
    if (first.db) {
        sqlite3_busy_timeout(first.db, kWriteWaitMs);
        std::unique_ptr<Preferences> prefs(new Preferences(first.db, filePath, "", false));
        if (prefs->prepareStatements()) return prefs;
        first.error = "statements: " + std::string(sqlite3_errmsg(first.db));
    }

    std::string message = "Preferences: store \"" + filePath + "\" unusable (" + first.error + ")";
    std::string aside;
    if (first.badFile) {
        aside = setAside(filePath);
        if (!aside.empty()) {
            OpenResult fresh = openStore(filePath, kWriteWaitMs);
            if (fresh.db) {
                std::unique_ptr<Preferences> prefs(new Preferences(fresh.db, filePath, aside, false));
                if (prefs->prepareStatements()) {
                    Log::error(message + "; kept as \"" + aside + "\", starting with an empty store");
                    return prefs;
                }
            }
            message += "; kept as \"" + aside + "\"";
        }
    }
    // The app still starts, but nothing of this run survives it. A sound file
    // that only could not be used now (full disk, I/O error, a lock held
    // elsewhere) is left exactly as it was, and what can be read of it is
    // carried into memory, so this run still sees its favourites and time
    // stamps instead of looking like a first installation.
    sqlite3* memory = nullptr;
    bool copied = !first.badFile && copyIntoMemory(filePath, memory);
    if (!copied) {
        sqlite3_close(memory);
        memory = nullptr;
        sqlite3_open(":memory:", &memory);
    }
    if (memory) sqlite3_exec(memory, kSchema, nullptr, nullptr, nullptr);
    std::unique_ptr<Preferences> prefs(new Preferences(memory, filePath, aside, true));
    prefs->prepareStatements();
    if (first.badFile)
        Log::error(message + "; using an in-memory store, nothing will be kept");
    else
        Log::error(message + "; the file is left untouched, this run keeps its changes in memory" +
                   (copied ? " (starting from the file's values)" : ""));
    prefs->noteTrouble();
    return prefs;
}

bool Preferences::takeNotice() {
    if (!trouble_ || noticeTaken_) return false;
    noticeTaken_ = true;
    return true;
}

void Preferences::noteTrouble() const {
    if (trouble_) return;
    trouble_ = true;
    Log::warning(std::string("Preferences: ") + kCannotSaveNotice);
}

Preferences::Preferences(sqlite3* db, std::string filePath, std::string setAsidePath, bool inMemory)
    : db_(db), filePath_(std::move(filePath)), setAsidePath_(std::move(setAsidePath)), inMemory_(inMemory) {}

Preferences::~Preferences() {
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_close(db_);
}

bool Preferences::prepareStatements() {
    if (!db_) return false;
    return sqlite3_prepare_v3(db_, "SELECT kind, value FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                              &select_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db_,
                              "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                              -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db_, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &delete_,
                              nullptr) == SQLITE_OK;
}

std::optional<std::variant<int, std::string>> Preferences::read(const std::string& key) const {
    if (!select_) return std::nullopt;
    StatementUse use(select_);
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(select_);
    if (rc == SQLITE_ROW) return columnValue(select_, 0, 1);
    if (rc != SQLITE_DONE) logFailure("read", key);
    return std::nullopt;
}

int Preferences::getInt(const std::string& key) const {
    auto value = read(key);
    const int* number = value ? std::get_if<int>(&*value) : nullptr;
    return number ? *number : 0;
}

std::string Preferences::getString(const std::string& key) const {
    auto value = read(key);
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? *text : std::string();
}

bool Preferences::hasKey(const std::string& key) const { return read(key).has_value(); }

bool Preferences::put(const std::string& key, int kind, const int* intValue, const std::string* textValue) {
    if (!upsert_) {
        logFailure("write", key);
        return false;
    }
    StatementUse use(upsert_);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(upsert_, 2, kind);
    if (intValue)
        sqlite3_bind_int(upsert_, 3, *intValue);
    else
        sqlite3_bind_text(upsert_, 3, textValue->data(), static_cast<int>(textValue->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(upsert_) != SQLITE_DONE) {
        logFailure("write", key);
        return false;
    }
    waitFullyAgain();
    return true;
}

bool Preferences::remove(const std::string& key) {
    if (!delete_) {
        logFailure("delete", key);
        return false;
    }
    StatementUse use(delete_);
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(delete_) != SQLITE_DONE) {
        logFailure("delete", key);
        return false;
    }
    waitFullyAgain();
    return true;
}

bool Preferences::setInt(const std::string& key, int value) { return put(key, kKindInteger, &value, nullptr); }

bool Preferences::setString(const std::string& key, const std::string& value) {
    return put(key, kKindText, nullptr, &value);
}

bool Preferences::deleteKey(const std::string& key) { return remove(key); }

bool Preferences::apply(const PrefWrite& write) {
    if (const int* value = std::get_if<int>(&write.value)) return put(write.key, kKindInteger, value, nullptr);
    if (const auto* text = std::get_if<std::string>(&write.value)) return put(write.key, kKindText, nullptr, text);
    return remove(write.key);
}

bool Preferences::exec(const char* sql) {
    if (db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    logFailure(sql, "");
    return false;
}

bool Preferences::writeBatch(const std::vector<PrefWrite>& writes) {
    // IMMEDIATE takes the write lock up front, so the batch cannot fail half
    // way for want of it.
    if (!exec("BEGIN IMMEDIATE")) return false;
    for (const PrefWrite& write : writes) {
        if (!apply(write)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    if (exec("COMMIT")) return true;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

std::vector<PrefEntry> Preferences::entries() const { return entriesStartingWith({}); }

std::vector<PrefEntry> Preferences::entriesStartingWith(std::string_view prefix) const {
    std::vector<PrefEntry> out;
    sqlite3_stmt* stmt = nullptr;
    // Keys compare bytewise, so those with the prefix lie from the prefix up
    // to the prefix with its last byte raised (trailing 0xFF bytes dropped
    // first; with nothing left there is no upper end).
    std::string upper(prefix);
    while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF) upper.pop_back();
    if (!upper.empty()) upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    const char* sql = prefix.empty()  ? "SELECT key, kind, value FROM prefs ORDER BY key"
                      : upper.empty() ? "SELECT key, kind, value FROM prefs WHERE key >= ?1 ORDER BY key"
                                      : "SELECT key, kind, value FROM prefs WHERE key >= ?1 AND key < ?2 ORDER BY key";
    if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        logFailure("list", "");
        return out;
    }
    if (!prefix.empty()) sqlite3_bind_text(stmt, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_TRANSIENT);
    if (!upper.empty()) sqlite3_bind_text(stmt, 2, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto value = columnValue(stmt, 1, 2);
        if (!value) continue;
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out.push_back({std::string(key ? key : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))),
                       std::move(*value)});
    }
    sqlite3_finalize(stmt);
    return out;
}

std::vector<std::string> Preferences::keys() const {
    std::vector<std::string> out;
    for (auto& entry : entries()) out.push_back(std::move(entry.key));
    return out;
}

void Preferences::logFailure(const char* what, const std::string& key) const {
    std::string line = std::string("Preferences: ") + what + " failed";
    if (!key.empty()) line += " for \"" + key + "\"";
    line += ": " + std::string(db_ ? sqlite3_errmsg(db_) : "no database");
    Log::error(line);
    // A value the database itself refuses (a constraint) is the caller's
    // business; a store that cannot take writes at all is the person's.
    int primary = db_ ? sqlite3_extended_errcode(db_) & 0xff : SQLITE_CANTOPEN;
    switch (primary) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_NOMEM:
        case SQLITE_PERM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            noteTrouble();
            break;
        default:
            break;
    }
    // Once a lock elsewhere has outlasted a whole wait, every further write
    // would stall the frame as long again; ask briefly from now on.
    if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && !shortWait_) {
        sqlite3_busy_timeout(db_, 100);
        shortWait_ = true;
    }
}

// A write went through, so the lock is gone: the next one may wait the whole
// time again.
void Preferences::waitFullyAgain() {
    if (!shortWait_) return;
    sqlite3_busy_timeout(db_, kWriteWaitMs);
    shortWait_ = false;
}

}  // namespace korva
