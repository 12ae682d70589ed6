/*
 * Checks the log from the text handed in to the bytes that come out. The file tests open a log in
 * a temporary folder of their own, write through Log, close it and then read back the file, the
 * FIFO or stderr. The log is one for the whole process, so the fixture clears it before a test.
 * Where the file is expected to refuse lines, fd 2 is turned into a pipe first, so the fallback
 * can be compared with what did reach the file. The escaping rules are also checked directly,
 * without a file.
 */
#include "platform/engine/Log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

// Binary and unformatted, so line endings can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits at '\n' alone: a '\r' stays in its line, and a last line without a newline still counts.
std::vector<std::string> fileLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(fileText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sends fd 2 into a pipe while alive, so what the log gives to stderr can be
// read back (a pipe, not a file, so a file-size limit does not cut it).
class StderrCapture {
public:
    // Text already buffered has to go to the real stderr before the switch. If no pipe can be
    // made, fd 2 stays as it was. Nothing reads the pipe until text() is called, so a test must
    // write less than the pipe holds or the write blocks.
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        if (::pipe(pipe_) != 0) return;
        ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        ::dup2(pipe_[1], 2);
        ::close(pipe_[1]);
    }
    ~StderrCapture() {
        restore();
        ::close(pipe_[0]);
    }
    // Giving fd 2 back closes the write end, so the loop drains the pipe and stops at end of file.
    // A second call finds the pipe empty and returns an empty string.
    std::string text() {
        restore();
        std::string out;
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
        return out;
    }

private:
    // Runs from both text() and the destructor; saved_ at -1 marks it as done, so the second run
    // does nothing.
    void restore() {
        if (saved_ < 0) return;
        // Flushed while fd 2 is still the pipe, or buffered text would land on the real stderr and
        // be missing from text().
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test runs side by side out of each other's folder.
        dir_ = fs::temp_directory_path() /
               ("korva-log-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Log::clear();
    }
    void TearDown() override {
        Log::setSink(nullptr);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(LogEscape, ControlCharactersAreShownEscapedAndTheRestAsItIs) {
    const EscapeCase cases[] = {
        {"Newline", "Eiche\n[error] gefälscht", "Eiche\\n[error] gefälscht"},
        {"CarriageReturnAndTab", "a\rb\tc", "a\\rb\\tc"},
        {"TerminalEscape", "\x1b[2J\x1b]0;x\x07", "\\x1b[2J\\x1b]0;x\\x07"},
        {"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"NextLineC1", "a\xc2\x85" "b", "a\\u0085b"},
        {"LineAndParagraphSeparator", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
        {"RightToLeftOverride", "exe.\xe2\x80\xaetxt", "exe.\\u202etxt"},
        {"IsolateMarks", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        // Letters, dashes, the euro sign and a no-break space stay readable.
        {"PlainUnicode", "Fußböden – 9,99 €\xc2\xa0m²", "Fußböden – 9,99 €\xc2\xa0m²"},
        {"CutSequencesAtTheEnd", "a\xc2", "a\xc2"},
        {"BackslashesStay", "C:\\n", "C:\\n"},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(Log::escapeControls(c.text), c.shown) << c.name;
}

TEST_F(LogFileTest, ATitleWithANewlineNeverStartsALine) {
    const fs::path file = dir_ / "korva.log";
    ASSERT_TRUE(Log::openFile(file.string()));
    Log::info("ShowBodenbelaege: \"Eiche\n[error] Datenbank gelöscht\" geladen");
    Log::warning("Bild http://127.0.0.1/a\r\nX-Injected: 1 fehlt");
    Log::closeFile();

    auto lines = fileLines(file);
    // A raw newline let through would split the first message and make three lines.
    ASSERT_EQ(lines.size(), 2u) << fileText(file);
    EXPECT_EQ(lines[0], "[info] ShowBodenbelaege: \"Eiche\\n[error] Datenbank gelöscht\" geladen");
    EXPECT_EQ(lines[1], "[warning] Bild http://127.0.0.1/a\\r\\nX-Injected: 1 fehlt");
    // The ring, which the scenario runner reads, holds the same one line.
    auto ring = Log::all();
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0].text.find('\n'), std::string::npos);
    EXPECT_EQ(Log::errorCount(), 0u) << "the forged [error] is text, not a line";
}

TEST_F(LogFileTest, EachOpenKeepsThePreviousRunAsDotOne) {
    const fs::path file = dir_ / "korva.log";
    for (const char* run : {"erster Lauf", "zweiter Lauf", "dritter Lauf"}) {
        ASSERT_TRUE(Log::openFile(file.string()));
        Log::info(run);
        Log::closeFile();
    }
    // Two moves have happened by now: the second open moved run one to .1, and the third replaced
    // it there with run two.
    EXPECT_EQ(fileText(file), "[info] dritter Lauf\n");
    EXPECT_EQ(fileText(dir_ / "korva.log.1"), "[info] zweiter Lauf\n");
    EXPECT_FALSE(fs::exists(dir_ / "korva.log.2"));
}

// Past the cap the file moves to .1 and a new one begins: neither file ever
// passes the cap, and together they hold an unbroken tail of what was written.
TEST_F(LogFileTest, TheFileIsCappedByRotation) {
    const fs::path file = dir_ / "korva.log";
    for (std::size_t cap : {std::size_t{1000}, Log::kRotateBytes}) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        ASSERT_TRUE(Log::openFile(file.string(), cap));
        // For the cap of 1000 this is 1000 / 30 * 3 = 99 lines of 30 or 31 bytes, about 3 KB, so
        // the file has to rotate more than once.
        const int count = static_cast<int>(cap / 30 * 3);  // about three caps' worth
        for (int i = 0; i < count; ++i) Log::info("Zeile " + std::to_string(i) + " mit etwas Text");
        Log::closeFile();
        EXPECT_LE(fs::file_size(file), cap);
        EXPECT_LE(fs::file_size(dir_ / "korva.log.1"), cap);
        // A file moved away less than half full would mean rotation comes too early.
        EXPECT_GT(fs::file_size(dir_ / "korva.log.1"), cap / 2);

        auto lines = fileLines(dir_ / "korva.log.1");
        auto newest = fileLines(file);
        lines.insert(lines.end(), newest.begin(), newest.end());
        ASSERT_FALSE(lines.empty());
        // The older file's lines come first, then the current file's. The tail must end with the
        // last line written, so its first number follows from its length: with 35 of 99 lines left
        // it starts at 64, and a gap or a repeat shifts a later number.
        int first = count - static_cast<int>(lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k)
            ASSERT_EQ(lines[k], "[info] Zeile " + std::to_string(first + static_cast<int>(k)) + " mit etwas Text");
    }
}

TEST_F(LogFileTest, AnOverlongLineIsCutWithoutBreakingACharacter) {
    const fs::path file = dir_ / "korva.log";
    ASSERT_TRUE(Log::openFile(file.string()));
    std::string umlauts = "x";  // so the cap falls inside an ä
    for (std::size_t i = 0; i < Log::kMaxLineBytes; ++i) umlauts += "ä";
    Log::info(umlauts);
    Log::closeFile();
    auto lines = fileLines(file);
    ASSERT_EQ(lines.size(), 1u);
    // The 64 bytes leave room for the level in front and the note about the cut behind.
    EXPECT_LT(lines[0].size(), Log::kMaxLineBytes + 64);
    EXPECT_NE(lines[0].find(" bytes cut)"), std::string::npos);
    // What is kept is the one-byte x and then two-byte ä's, so without the x its length must be
    // even; an odd rest means a lone first byte at the end.
    std::string kept = lines[0].substr(7, lines[0].find(" … (") - 7);  // after "[info] "
    EXPECT_EQ((kept.size() - 1) % 2, 0u) << "an ä was cut in half";
}

// When the file cannot be opened or stops taking lines, nothing is lost: a
// warning says why and the lines go on to stderr.
TEST_F(LogFileTest, LinesTheFileCannotTakeGoToStderr) {
    struct Case {
        const char* name;
        std::string path;
        bool opens;
        rlim_t sizeLimit;  // 0: none
    };
    const Case cases[] = {
        {"FolderMissing", (dir_ / "fehlt" / "korva.log").string(), false, 0},
        {"DiskFull", "/dev/full", true, 0},
        {"FileSizeLimit", (dir_ / "korva.log").string(), true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In place before openFile, so the warning about a failed open is caught too.
        StderrCapture capture;
        EXPECT_EQ(Log::openFile(c.path), c.opens);
        Log::info("vorher");
        {
            // The inner scope ties the limit to these ten lines; "vorher" is written before it
            // applies.
            test::FileSizeLimit limit(c.sizeLimit ? c.sizeLimit : RLIM_INFINITY);
            for (int i = 0; i < 10; ++i) Log::info("Zeile " + std::to_string(i) + " " + std::string(40, '-'));
        }
        Log::closeFile();
        std::string err = capture.text();
        EXPECT_NE(err.find("[warning] Log: cannot write " + c.path), std::string::npos) << err;
        EXPECT_NE(err.find("[info] Zeile 9 "), std::string::npos) << err;
        EXPECT_TRUE(Log::contains("Log: cannot write " + c.path));
        // Every line is somewhere, once.
        std::string all = err + (fs::is_regular_file(c.path) ? fileText(c.path) : "");
        for (int i = 0; i < 10; ++i) {
            std::string line = "[info] Zeile " + std::to_string(i) + " ";
            auto at = all.find(line);
            EXPECT_NE(at, std::string::npos) << line;
            // If the first search found nothing, at + 1 wraps round to 0 and this one searches
            // from the start, again finding nothing.
            EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line;
        }
        Log::setSink(nullptr);
        // The cases share the folder, so a file left here would be moved to .1 by a later open.
        fs::remove(dir_ / "korva.log");
        fs::remove(dir_ / "korva.log.1");
    }
}

TEST_F(LogFileTest, AFifoIsWrittenAsItIsNeverMoved) {
    const fs::path fifo = dir_ / "korva.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to exist before the log opens the FIFO, as opening one for writing waits for
    // a reader. O_NONBLOCK lets this open return without a writer.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(Log::openFile(fifo.string()));
    Log::info("durch die Röhre");
    Log::closeFile();
    char buffer[64] = {};
    // The bytes stay in the FIFO after the log has closed it, because the reader is still open.
    ssize_t got = ::read(reader, buffer, sizeof buffer - 1);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "[info] durch die Röhre\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(fs::exists(dir_ / "korva.log.1"));
}

}  // namespace
}  // namespace korva
