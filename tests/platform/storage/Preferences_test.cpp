#include "platform/storage/Preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/engine/Log.h"

using namespace korva;
using korva::test::Child;
using korva::test::LogWatch;
using korva::test::TempFolder;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        ASSERT_FALSE(dir.path().empty());
        file = dir / "prefs.sqlite";
    }

    // A second, raw connection: proves what is on disk without going through
    // the class under test.
    static std::string rawQuery(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        std::string out = "<error>";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
                int rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW && sqlite3_column_text(stmt, 0))
                    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                else if (rc == SQLITE_DONE || rc == SQLITE_ROW)
                    out = "";
                sqlite3_finalize(stmt);
            }
        }
        sqlite3_close(db);
        return out;
    }

    static void rawExec(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    TempFolder dir;
    std::string file;
};

TEST_F(PreferencesTest, MissingKeysAndTheOtherKindReadAsDefaults) {
    auto prefs = Preferences::open(file);
    EXPECT_EQ(prefs->getInt("ErsteInstallation"), 0);
    EXPECT_EQ(prefs->getString("JSDatensatz1"), "");
    EXPECT_FALSE(prefs->hasKey("ErsteInstallation"));

    ASSERT_TRUE(prefs->setInt("Fav_Anzahl", 7));
    ASSERT_TRUE(prefs->setString("Fav_0", "12"));
    EXPECT_EQ(prefs->getString("Fav_Anzahl"), "") << "an integer read as text is missing";
    EXPECT_EQ(prefs->getInt("Fav_0"), 0) << "a text that looks like a number is still a text";
    EXPECT_TRUE(prefs->hasKey("Fav_Anzahl"));

    // Writing the other kind replaces the value and its kind.
    ASSERT_TRUE(prefs->setString("Fav_Anzahl", "sieben"));
    EXPECT_EQ(prefs->getInt("Fav_Anzahl"), 0);
    EXPECT_EQ(prefs->getString("Fav_Anzahl"), "sieben");
}

TEST_F(PreferencesTest, ValuesSurviveAReopenUnchanged) {
    const std::string withNul("a\0b", 3);
    const std::vector<std::pair<std::string, int>> ints = {
        {"LetzteAktualisierung", 1700000000}, {"neg", -42}, {"min", INT_MIN}, {"max", INT_MAX}, {"zero", 0}};
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"aktTitle", "Solvara Eiche Caucasus"},
        {"umlaut", "Fußbodenbeläge größer"},
        {"quote'; DROP TABLE prefs; --", "it's \"quoted\""},
        {"nul", withNul},
        {"empty", ""},
    };
    {
        auto prefs = Preferences::open(file);
        for (const auto& [key, value] : ints) ASSERT_TRUE(prefs->setInt(key, value)) << key;
        for (const auto& [key, value] : texts) ASSERT_TRUE(prefs->setString(key, value)) << key;
        ASSERT_TRUE(prefs->setInt("gone", 5));
        ASSERT_TRUE(prefs->deleteKey("gone"));
        EXPECT_TRUE(prefs->deleteKey("never there"));
    }
    auto prefs = Preferences::open(file);
    EXPECT_TRUE(prefs->setAsidePath().empty());
    for (const auto& [key, value] : ints) EXPECT_EQ(prefs->getInt(key), value) << key;
    for (const auto& [key, value] : texts) EXPECT_EQ(prefs->getString(key), value) << key;
    EXPECT_TRUE(prefs->hasKey("empty")) << "an empty text is a value, not a missing key";
    EXPECT_FALSE(prefs->hasKey("gone"));
    EXPECT_EQ(prefs->keys().size(), ints.size() + texts.size());
}

TEST_F(PreferencesTest, EachWriteIsOnDiskInWalModeWhenTheCallReturns) {
    auto prefs = Preferences::open(file);
    ASSERT_TRUE(prefs->setInt("ErsteInstallation", 1));
    ASSERT_TRUE(prefs->setString("JSDatensatz2", "[]"));
    // The store is still open, so nothing was flushed by closing it.
    EXPECT_EQ(rawQuery(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(rawQuery(file, "SELECT value FROM prefs WHERE key = 'ErsteInstallation'"), "1");
    EXPECT_EQ(rawQuery(file, "SELECT value FROM prefs WHERE key = 'JSDatensatz2'"), "[]");
    ASSERT_TRUE(prefs->deleteKey("JSDatensatz2"));
    EXPECT_EQ(rawQuery(file, "SELECT count(*) FROM prefs WHERE key = 'JSDatensatz2'"), "0");
}

TEST_F(PreferencesTest, BatchAppliesSetsAndDeletesTogether) {
    auto prefs = Preferences::open(file);
    ASSERT_TRUE(prefs->setString("Fav_2", "old"));
    ASSERT_TRUE(prefs->writeBatch({
        PrefWrite::setInt("Fav_Anzahl", 2),
        PrefWrite::setString("Fav_0", "Eiche Natur"),
        PrefWrite{"Fav_1", std::string("Buche")},
        PrefWrite::remove("Fav_2"),
        PrefWrite::setInt("Fav_Anzahl", 3),  // later writes of a key win
    }));
    EXPECT_EQ(prefs->getInt("Fav_Anzahl"), 3);
    EXPECT_EQ(prefs->getString("Fav_0"), "Eiche Natur");
    EXPECT_EQ(prefs->getString("Fav_1"), "Buche");
    EXPECT_FALSE(prefs->hasKey("Fav_2"));
    EXPECT_TRUE(prefs->writeBatch({}));
}

TEST_F(PreferencesTest, RefusedWritesReturnFalseLogAndLeaveTheBatchUnapplied) {
    auto prefs = Preferences::open(file);
    ASSERT_TRUE(prefs->setInt("a", 1));
    // The database itself refuses one key: the batch around it must vanish.
    rawExec(file,
            "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

    LogWatch watch;
    EXPECT_FALSE(prefs->writeBatch({PrefWrite::setInt("a", 2), PrefWrite::setString("b", "x"),
                                    PrefWrite::setInt("boom", 3), PrefWrite::setInt("c", 4)}));
    EXPECT_EQ(prefs->getInt("a"), 1);
    EXPECT_FALSE(prefs->hasKey("b"));
    EXPECT_FALSE(prefs->hasKey("c"));
    EXPECT_EQ(watch.lines(LogLevel::Error).size(), 1u);

    EXPECT_FALSE(prefs->setInt("boom", 1));
    EXPECT_EQ(watch.lines(LogLevel::Error).size(), 2u);
    // The store keeps working after a refusal.
    EXPECT_TRUE(prefs->writeBatch({PrefWrite::setInt("a", 5)}));
    EXPECT_EQ(prefs->getInt("a"), 5);
}

TEST_F(PreferencesTest, EntriesListEveryKeyWithItsKindSorted) {
    auto prefs = Preferences::open(file);
    ASSERT_TRUE(prefs->setString("b", "zwei"));
    ASSERT_TRUE(prefs->setInt("a", 1));
    ASSERT_TRUE(prefs->setInt("c", 3));
    auto entries = prefs->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "a");
    EXPECT_EQ(std::get<int>(entries[0].value), 1);
    EXPECT_EQ(entries[1].key, "b");
    EXPECT_EQ(std::get<std::string>(entries[1].value), "zwei");
    EXPECT_EQ(prefs->keys(), (std::vector<std::string>{"a", "b", "c"}));
}

// The keys just outside a prefix's range are its neighbours in byte order:
// the same text one byte short, the next byte up, and bytes above ASCII.
TEST_F(PreferencesTest, EntriesStartingWithAPrefixAreExactlyThose) {
    auto prefs = Preferences::open(file);
    const std::vector<std::string> keys{"Bildstand",   "Bildstand_",   "Bildstand_a.jpg", "Bildstand_Ü.jpg",
                                        "Bildstand_\xff", "Bildstand`",  "Bildstand~",      "Bildstanc_z",
                                        "x\xff",        "x\xff\xff" "a", "y"};
    std::vector<PrefWrite> writes;
    for (const std::string& key : keys) writes.push_back(PrefWrite::setInt(key, 1));
    ASSERT_TRUE(prefs->writeBatch(writes));
    auto keysOf = [&](std::string_view prefix) {
        std::vector<std::string> out;
        for (const PrefEntry& e : prefs->entriesStartingWith(prefix)) out.push_back(e.key);
        return out;
    };
    EXPECT_EQ(keysOf("Bildstand_"),
              (std::vector<std::string>{"Bildstand_", "Bildstand_a.jpg", "Bildstand_Ü.jpg", "Bildstand_\xff"}));
    EXPECT_EQ(keysOf("x\xff"), (std::vector<std::string>{"x\xff", "x\xff\xff" "a"})) << "a last byte 0xFF";
    EXPECT_EQ(keysOf("\xff").size(), 0u) << "a prefix of 0xFF bytes only has no upper end";
    EXPECT_EQ(keysOf("").size(), keys.size());
}

// ---- bad store files ------------------------------------------------------

struct BadStoreCase {
    const char* name;
    // Turns the file at the path (absent at first) into a bad store.
    void (*spoil)(const std::string& path);
};

void PrintTo(const BadStoreCase& c, std::ostream* os) { *os << c.name; }

void makeStoreWithRows(const std::string& path) {
    auto prefs = Preferences::open(path);
    std::vector<PrefWrite> writes;
    for (int i = 0; i < 2000; ++i) writes.push_back(PrefWrite::setString("Fav_" + std::to_string(i), std::string(40, 'x')));
    ASSERT_TRUE(prefs->writeBatch(writes));
}

const BadStoreCase kBadStores[] = {
    {"Garbage", [](const std::string& p) { test::writeBytes(p, std::vector<std::uint8_t>(5000, 0xA5)); }},
    {"TextFile", [](const std::string& p) {
         std::string text = "Fav_Anzahl=3\n";
         test::writeBytes(p, std::vector<std::uint8_t>(text.begin(), text.end()));
     }},
    {"PagesOverwritten", [](const std::string& p) {
         makeStoreWithRows(p);
         auto bytes = test::readBytes(p);
         ASSERT_GT(bytes.size(), 3 * 4096u);
         for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = 0xFF;  // every page after the header
         test::writeBytes(p, bytes);
     }},
    {"Truncated", [](const std::string& p) {
         makeStoreWithRows(p);
         std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
     }},
    {"ForeignTable", [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, data BLOB)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
     }},
    {"FolderInItsPlace", [](const std::string& p) { std::filesystem::create_directory(p); }},
    // A format version we may read but not write: read-only for good, though
    // the file itself is writable.
    {"WriteVersionTooNew", [](const std::string& p) {
         makeStoreWithRows(p);
         auto bytes = test::readBytes(p);
         bytes[18] = 3;  // write version
         bytes[19] = 1;  // read version: the old journal, which we can still read
         test::writeBytes(p, bytes);
     }},
};

class BadStoreTest : public PreferencesTest, public ::testing::WithParamInterface<BadStoreCase> {};

TEST_P(BadStoreTest, StartsEmptyKeepsTheFileAsideAndLogsOneError) {
    GetParam().spoil(file);
    ASSERT_TRUE(std::filesystem::exists(file));
    bool wasFolder = std::filesystem::is_directory(file);
    auto before = wasFolder ? std::vector<std::uint8_t>{} : test::readBytes(file);

    LogWatch watch;
    auto prefs = Preferences::open(file);
    ASSERT_NE(prefs, nullptr);
    auto errors = watch.lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_FALSE(prefs->setAsidePath().empty());
    EXPECT_NE(errors[0].find(prefs->setAsidePath()), std::string::npos) << errors[0];
    EXPECT_FALSE(prefs->inMemory());
    EXPECT_TRUE(prefs->keys().empty());

    // The bad bytes are kept, unchanged, under the new name.
    if (wasFolder)
        EXPECT_TRUE(std::filesystem::is_directory(prefs->setAsidePath()));
    else
        EXPECT_EQ(test::readBytes(prefs->setAsidePath()), before);

    // The fresh store is a real file store.
    ASSERT_TRUE(prefs->setInt("ErsteInstallation", 1));
    prefs.reset();
    LogWatch second;
    auto reopened = Preferences::open(file);
    EXPECT_EQ(reopened->getInt("ErsteInstallation"), 1);
    EXPECT_TRUE(second.lines(LogLevel::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadStoreTest, ::testing::ValuesIn(kBadStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, AnEmptyFileIsANewStoreNotABadOne) {
    test::writeBytes(file, {});
    LogWatch watch;
    auto prefs = Preferences::open(file);
    EXPECT_TRUE(prefs->setAsidePath().empty());
    EXPECT_TRUE(watch.lines(LogLevel::Error).empty());
    EXPECT_TRUE(prefs->setInt("x", 1));
}

TEST_F(PreferencesTest, UnreachableFolderGivesAWorkingStoreInMemory) {
    LogWatch watch;
    auto prefs = Preferences::open(dir / "no/such/folder/prefs.sqlite");
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->inMemory());
    EXPECT_EQ(watch.lines(LogLevel::Error).size(), 1u);
    EXPECT_TRUE(prefs->setInt("ErsteInstallation", 1));
    EXPECT_EQ(prefs->getInt("ErsteInstallation"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// ---- a sound store in trouble: full disk, I/O error, a lock elsewhere -----

// What a person has to get back once the trouble is over.
void writeFavourites(const std::string& path) {
    auto prefs = Preferences::open(path);
    ASSERT_FALSE(prefs->inMemory());
    ASSERT_TRUE(prefs->writeBatch({PrefWrite::setInt("ErsteInstallation", 1),
                                   PrefWrite::setInt("LetzteAktualisierung", 1700000000),
                                   PrefWrite::setInt("Fav_Anzahl", 2), PrefWrite::setString("Fav_0", "Eiche Natur"),
                                   PrefWrite::setString("Fav_1", "Solvara Eiche Caucasus")}));
}

void expectFavourites(Preferences& prefs) {
    EXPECT_EQ(prefs.getInt("ErsteInstallation"), 1);
    EXPECT_EQ(prefs.getInt("LetzteAktualisierung"), 1700000000);
    EXPECT_EQ(prefs.getInt("Fav_Anzahl"), 2);
    EXPECT_EQ(prefs.getString("Fav_0"), "Eiche Natur");
    EXPECT_EQ(prefs.getString("Fav_1"), "Solvara Eiche Caucasus");
}

// The folder's files but SQLite's own companions (-wal, -shm), which any
// connection may make.
std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        if (!name.ends_with("-wal") && !name.ends_with("-shm")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A second connection that holds the store's lock until released.
class ForeignLock {
public:
    ForeignLock(const std::string& path, const char* sql) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        held_ = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Lets go without keeping what the holder wrote.
    ~ForeignLock() { release("ROLLBACK"); }
    bool held() const { return held_; }
    void release(const char* end = "COMMIT") {
        if (!db_) return;
        sqlite3_exec(db_, end, nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

struct TroubleCase {
    const char* name;
    // Readies the sound store (may be null).
    void (*prepare)(const std::string& path);
    // Runs `open` while the store is in trouble.
    void (*during)(const std::string& path, const std::function<void()>& open);
};

void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

const TroubleCase kTroubles[] = {
    // Below the store's own size: not even the WAL index can be made.
    {"FileSizeLimit", nullptr, [](const std::string&, const std::function<void()>& open) {
         test::FileSizeLimit limit(1024);
         ASSERT_TRUE(limit.active());
         open();
     }},
    {"ExclusiveLockElsewhere", nullptr, [](const std::string& path, const std::function<void()>& open) {
         ForeignLock lock(path, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE prefs SET value = 9 WHERE key = 'Fav_Anzahl'");
         ASSERT_TRUE(lock.held());
         open();
     }},
    // A store still in the old journal mode while another process writes:
    // reading works, the switch to WAL cannot get its lock.
    {"WriterOnRollbackJournal",
     [](const std::string& path) {
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
     },
     [](const std::string& path, const std::function<void()>& open) {
         ForeignLock lock(path, "BEGIN IMMEDIATE; UPDATE prefs SET value = 9 WHERE key = 'Fav_Anzahl'");
         ASSERT_TRUE(lock.held());
         open();
     }},
};

class StoreTroubleTest : public PreferencesTest, public ::testing::WithParamInterface<TroubleCase> {};

// The file is never touched: not renamed, not emptied, not written. The run
// goes on in memory with what could be read, the person is told once, and
// the next start without trouble has everything back.
TEST_P(StoreTroubleTest, KeepsTheFileRunsInMemoryAndTellsOnce) {
    writeFavourites(file);
    if (GetParam().prepare) GetParam().prepare(file);
    const auto bytesBefore = test::readBytes(file);
    const auto namesBefore = folderNames(dir.path());

    std::unique_ptr<Preferences> prefs;
    LogWatch watch;
    GetParam().during(file, [&] { prefs = Preferences::open(file); });
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->inMemory());
    EXPECT_TRUE(prefs->setAsidePath().empty());
    EXPECT_EQ(folderNames(dir.path()), namesBefore) << "nothing renamed or left aside";
    EXPECT_EQ(test::readBytes(file), bytesBefore);
    EXPECT_EQ(watch.lines(LogLevel::Error).size(), 1u);
    auto warnings = watch.lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(Preferences::kCannotSaveNotice), std::string::npos) << warnings[0];
    EXPECT_TRUE(prefs->cannotSave());
    EXPECT_TRUE(prefs->takeNotice());
    EXPECT_FALSE(prefs->takeNotice()) << "told once, not on every scene";

    // This run still sees what was stored and can change it in memory.
    expectFavourites(*prefs);
    EXPECT_TRUE(prefs->setString("Fav_2", "nur im Speicher"));
    EXPECT_EQ(prefs->getString("Fav_2"), "nur im Speicher");
    prefs.reset();
    EXPECT_EQ(test::readBytes(file), bytesBefore);

    LogWatch after;
    auto reopened = Preferences::open(file);
    EXPECT_FALSE(reopened->inMemory());
    EXPECT_FALSE(reopened->cannotSave());
    EXPECT_FALSE(reopened->takeNotice());
    EXPECT_TRUE(after.lines(LogLevel::Error).empty());
    expectFavourites(*reopened);
    EXPECT_FALSE(reopened->hasKey("Fav_2"));
}

INSTANTIATE_TEST_SUITE_P(Troubles, StoreTroubleTest, ::testing::ValuesIn(kTroubles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, ALockLetGoWithinTheWaitOpensTheFile) {
    writeFavourites(file);
    ForeignLock lock(file, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE prefs SET value = 3 WHERE key = 'Fav_Anzahl'");
    ASSERT_TRUE(lock.held());
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock.release();
    });
    LogWatch watch;
    auto prefs = Preferences::open(file);
    other.join();
    EXPECT_FALSE(prefs->inMemory());
    EXPECT_FALSE(prefs->cannotSave());
    EXPECT_TRUE(watch.lines(LogLevel::Error).empty());
    EXPECT_EQ(prefs->getInt("Fav_Anzahl"), 3) << "the other side's commit is read from the file";
}

// The disk fills while the app runs: the write that does not fit fails and
// is reported once, everything stored before stays readable and on disk, and
// once there is room again the same store takes writes again.
TEST_F(PreferencesTest, AFullDiskDuringTheRunLosesNothingStored) {
    writeFavourites(file);
    auto prefs = Preferences::open(file);
    ASSERT_FALSE(prefs->inMemory());
    const std::string big(1 << 20, 'j');
    LogWatch watch;
    {
        test::FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(prefs->setString("JSDatensatz1", big));
        EXPECT_FALSE(prefs->writeBatch({PrefWrite::setInt("Fav_Anzahl", 3), PrefWrite::setString("Fav_2", big)}));
        expectFavourites(*prefs);
    }
    EXPECT_TRUE(prefs->cannotSave());
    EXPECT_TRUE(prefs->takeNotice());
    EXPECT_FALSE(prefs->takeNotice());
    auto warnings = watch.lines(LogLevel::Warning);
    EXPECT_EQ(warnings.size(), 1u);

    ASSERT_TRUE(prefs->setString("Fav_2", "Buche"));
    ASSERT_TRUE(prefs->setInt("Fav_Anzahl", 3));
    prefs.reset();
    auto reopened = Preferences::open(file);
    EXPECT_FALSE(reopened->inMemory());
    EXPECT_TRUE(reopened->setAsidePath().empty());
    EXPECT_EQ(reopened->getInt("Fav_Anzahl"), 3);
    EXPECT_EQ(reopened->getString("Fav_0"), "Eiche Natur");
    EXPECT_EQ(reopened->getString("Fav_2"), "Buche");
    EXPECT_FALSE(reopened->hasKey("JSDatensatz1"));
}

// Another process holds the write lock while the app runs: the write fails
// after its wait and is told once, reads go on, and once the lock is gone
// the same store writes again.
TEST_F(PreferencesTest, ALockTakenDuringTheRunFailsTheWriteNotTheStore) {
    writeFavourites(file);
    auto prefs = Preferences::open(file);
    {
        ForeignLock lock(file, "BEGIN IMMEDIATE; UPDATE prefs SET value = 9 WHERE key = 'Fav_Anzahl'");
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(prefs->setString("Fav_2", "Buche"));
        EXPECT_FALSE(prefs->writeBatch({PrefWrite::setString("Fav_2", "Buche")}));
        expectFavourites(*prefs);
    }
    EXPECT_TRUE(prefs->takeNotice());
    EXPECT_FALSE(prefs->takeNotice());
    ASSERT_TRUE(prefs->setString("Fav_2", "Buche"));
    prefs.reset();
    auto reopened = Preferences::open(file);
    EXPECT_FALSE(reopened->inMemory());
    expectFavourites(*reopened);
    EXPECT_EQ(reopened->getString("Fav_2"), "Buche");
}

// ---- kill -9 in the middle of a batch --------------------------------------

// The child writes batch after batch; batch n sets every key to n. A kill at
// any moment must leave one whole batch, never a mix, and never lose a batch
// the child had already seen committed.
TEST_F(PreferencesTest, KillDuringBatchLeavesAllOrNothing) {
    constexpr int kKeys = 400;
    for (std::uint32_t killAfter : {1u, 2u, 5u, 9u}) {
        SCOPED_TRACE("kill after batch " + std::to_string(killAfter));
        std::filesystem::remove(file);
        std::filesystem::remove(file + "-wal");
        std::filesystem::remove(file + "-shm");
        Child child([&](const Child::Report& report) {
            auto prefs = Preferences::open(file);
            for (std::uint32_t n = 1; n < 10000; ++n) {
                std::vector<PrefWrite> writes;
                for (int k = 0; k < kKeys; ++k)
                    writes.push_back(k % 2 ? PrefWrite::setInt("Fav_" + std::to_string(k), static_cast<int>(n))
                                           : PrefWrite::setString("Fav_" + std::to_string(k), std::to_string(n)));
                if (!prefs->writeBatch(writes)) ::_exit(2);
                report(n);
            }
        });
        ASSERT_TRUE(child.started());
        std::uint32_t committed = 0;
        while (committed < killAfter) {
            auto n = child.next();
            ASSERT_TRUE(n.has_value()) << "child stopped reporting";
            committed = *n;
        }
        // The child goes straight on with the next batch; kill it there.
        ASSERT_TRUE(child.killHard());
        // A busy machine lets the child run a few batches ahead of this
        // reader; what it reported before it died was committed too.
        while (auto n = child.next(std::chrono::milliseconds(0))) committed = *n;

        auto prefs = Preferences::open(file);
        ASSERT_TRUE(prefs->setAsidePath().empty());
        int value = prefs->getInt("Fav_1");
        EXPECT_GE(value, static_cast<int>(committed));
        EXPECT_LE(value, static_cast<int>(committed) + 1);
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "Fav_" + std::to_string(k);
            if (k % 2)
                ASSERT_EQ(prefs->getInt(key), value) << key;
            else
                ASSERT_EQ(prefs->getString(key), std::to_string(value)) << key;
        }
    }
}

}  // namespace
