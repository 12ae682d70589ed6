/*
 * Runs the storage functions against real temporary folders and reads the results back from disk.
 * Names are checked first, because joining a path depends on each part being a single file name;
 * the joined paths then go to the static functions that create, write, read, list and delete.
 * Refusals show up as an empty optional, false or an empty list, and some tests also count the
 * logged warnings. The last test kills a writing child process to show that a replaced file is
 * never half written.
 */
#include "platform/storage/DataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/engine/Log.h"

// Resolved only when SDL is linked in, like in DataFolder.cpp.
extern "C" char* SDL_GetPrefPath(const char* org, const char* app) __attribute__((weak));

using namespace korva;
using korva::test::Child;
using korva::test::LogWatch;
using korva::test::TempFolder;

namespace {

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        // A fatal failure here keeps the test body from running, so no test builds paths on an
        // empty root, where "/" would be the top of the file system.
        ASSERT_FALSE(dir.path().empty());
    }
    static std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

    TempFolder dir;
};

TEST(DataFolderNames, OnlySingleFileNamesAreSafe) {
    struct Case {
        std::string part;
        bool safe;
    };
    // Only the exact names "." and ".." are special, so "..." and "..jpg" pass. The NUL case needs
    // its length of 8, or the string would end at "nul" and count as safe.
    const Case cases[] = {
        {"Eiche Natur.jpg", true},
        {"120x20_3_Solvara Eiche Caucasus_4o.jpg", true},
        {"...", true},
        {"..jpg", true},
        {"Größe (neu).jpg", true},
        {"a/b", false},
        {"/etc", false},
        {"..\\..\\x", false},
        {"back\\slash", false},
        {std::string("nul\0.jpg", 8), false},
        {".", false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DataFolder::isSafeNamePart(c.part), c.safe) << c.part;
}

TEST_F(DataFolderTest, PathJoinsPartsAndRefusesUnsafeOnesWithAWarning) {
    DataFolder data(dir.path() + "/");
    EXPECT_EQ(data.root(), dir.path());
    EXPECT_EQ(data.path({"KORVA_Pictures", "Eiche Natur.jpg"}), dir.path() + "/KORVA_Pictures/Eiche Natur.jpg");
    EXPECT_EQ(data.path({}), dir.path());

    LogWatch watch;
    // A part with a slash is refused whole, not split or normalised.
    EXPECT_EQ(data.path({"KORVA_Pictures", "../../etc/passwd"}), std::nullopt);
    EXPECT_EQ(data.path({"KORVA_Pictures", std::string("a\0b", 3)}), std::nullopt);
    EXPECT_EQ(data.path({"..", "x.jpg"}), std::nullopt);
    auto warnings = watch.lines(LogLevel::Warning);
    // Each of the three refused calls logs one warning; the fatal check also guards the index
    // below.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[1].find("a\\0b"), std::string::npos) << "a NUL is shown, not cut: " << warnings[1];
}

TEST_F(DataFolderTest, FoldersFilesAndDeletion) {
    DataFolder data(dir.path());
    std::string material = *data.path({"KORVA_Pictures", "Material"});
    EXPECT_FALSE(DataFolder::exists(material));
    // Makes both levels at once, since path() only builds the string and KORVA_Pictures does not
    // exist yet.
    ASSERT_TRUE(DataFolder::createFolder(material));
    EXPECT_TRUE(DataFolder::isFolder(material));
    EXPECT_TRUE(DataFolder::createFolder(material)) << "an existing folder is fine";

    std::string picture = material + "/120x20_3_Eiche_1.jpg";
    EXPECT_EQ(DataFolder::readFile(picture), std::nullopt);
    ASSERT_TRUE(DataFolder::writeFileAtomic(picture, bytesOf("first")));
    ASSERT_TRUE(DataFolder::writeFileAtomic(picture, bytesOf("second, longer")));
    EXPECT_EQ(DataFolder::readFile(picture), bytesOf("second, longer"));
    EXPECT_TRUE(DataFolder::exists(picture));
    EXPECT_FALSE(DataFolder::isFolder(picture));

    ASSERT_TRUE(DataFolder::writeFileAtomic(material + "/empty.jpg", std::vector<std::uint8_t>{}));
    // An empty file gives an empty vector, which callers can tell from the nullopt of a missing
    // one.
    EXPECT_EQ(DataFolder::readFile(material + "/empty.jpg"), std::vector<std::uint8_t>{});
    EXPECT_EQ(DataFolder::readFile(material), std::nullopt) << "a folder is not a file";

    EXPECT_TRUE(DataFolder::deleteFile(picture));
    EXPECT_FALSE(DataFolder::exists(picture));
    EXPECT_TRUE(DataFolder::deleteFile(picture)) << "nothing left at the path";
    // Folders are refused; this one still holds empty.jpg.
    EXPECT_FALSE(DataFolder::deleteFile(material));
    EXPECT_TRUE(DataFolder::isFolder(material));
}

TEST_F(DataFolderTest, FailedWritesLeaveNothingBehind) {
    LogWatch watch;
    // The write does not create a missing parent folder.
    EXPECT_FALSE(DataFolder::writeFileAtomic(dir / "missing/x.jpg", bytesOf("x")));
    ASSERT_TRUE(DataFolder::createFolder(dir / "taken"));
    EXPECT_FALSE(DataFolder::writeFileAtomic(dir / "taken", bytesOf("x")));
    EXPECT_TRUE(DataFolder::isFolder(dir / "taken"));
    EXPECT_EQ(watch.lines(LogLevel::Warning).size(), 2u);
    // Counted recursively, so a leftover temporary file at any depth would raise the number above
    // 1.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only the folder made above";
}

TEST_F(DataFolderTest, ListFilesShowsFilesOnlySortedWithoutTemporaries) {
    // Written in reverse order, so the sorted result cannot come from creation order.
    ASSERT_TRUE(DataFolder::writeFileAtomic(dir / "b.jpg", bytesOf("b")));
    ASSERT_TRUE(DataFolder::writeFileAtomic(dir / "a.jpg", bytesOf("a")));
    ASSERT_TRUE(DataFolder::createFolder(dir / "Material"));
    // What a write killed before its rename leaves.
    test::writeBytes(dir / ".c.jpg.korva-tmp-123-0", bytesOf("half"));
    // A leading dot alone does not make a file temporary: this one must be listed.
    test::writeBytes(dir / ".hidden", bytesOf("h"));
    EXPECT_EQ(DataFolder::listFiles(dir.path()), (std::vector<std::string>{".hidden", "a.jpg", "b.jpg"}));
    EXPECT_TRUE(DataFolder::listFiles(dir / "none").empty());
}

TEST(DataFolderRoot, FollowsTheXdgDataFolder) {
    // SDL's folder when SDL is linked into this program, our own otherwise;
    // both live under $XDG_DATA_HOME on this platform.
    TempFolder xdg;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards old only
    // tells whether the variable was set.
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", xdg.path().c_str(), 1);
    // A weak function that was not linked has a null address, which picks the second folder.
    std::string expected = SDL_GetPrefPath ? xdg.path() + "/Korva/Korva" : xdg.path() + "/korva";
    // Not a fatal check, so the environment is restored even on a mismatch.
    EXPECT_EQ(DataFolder::defaultRoot(), expected);
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// The child rewrites one file again and again with two contents of different
// sizes; after a kill at any point the file holds one of them whole.
TEST_F(DataFolderTest, KillDuringWriteLeavesTheOldOrTheNewFile) {
    const std::vector<std::uint8_t> contentA(3 * 1024 * 1024, 'a');
    // Length and letter both differ, so a cut or mixed file equals neither content.
    const std::vector<std::uint8_t> contentB(2 * 1024 * 1024 + 17, 'b');
    const std::string target = dir / "Eiche Natur.jpg";
    ASSERT_TRUE(DataFolder::writeFileAtomic(target, contentA));

    for (std::uint32_t killAfter : {1u, 2u, 3u, 6u}) {
        SCOPED_TRACE("kill after write " + std::to_string(killAfter));
        Child child([&](const Child::Report& report) {
            for (std::uint32_t n = 1; n < 2000; ++n) {
                // Odd rounds write contentB, even ones contentA. _exit ends the child without
                // running destructors or exit handlers that belong to the parent's test.
                if (!DataFolder::writeFileAtomic(target, n % 2 ? contentB : contentA)) ::_exit(2);
                report(n);
            }
        });
        ASSERT_TRUE(child.started());
        std::uint32_t done = 0;
        // The child goes on writing while its reports are read, so the kill can land in the middle
        // of a later write.
        while (done < killAfter) {
            auto n = child.next();
            ASSERT_TRUE(n.has_value()) << "child stopped reporting";
            done = *n;
        }
        ASSERT_TRUE(child.killHard());

        auto bytes = DataFolder::readFile(target);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(*bytes == contentA || *bytes == contentB) << "torn file of " << bytes->size() << " bytes";
        // A temporary file left by the kill may remain on disk, but must not be listed.
        EXPECT_EQ(DataFolder::listFiles(dir.path()), std::vector<std::string>{"Eiche Natur.jpg"});
    }
}

}  // namespace
