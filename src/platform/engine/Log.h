#pragma once
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

// The app's diagnostics: plain text lines at three levels. Lines are kept in a
// ring so the scenario runner can wait for and check them, and echoed to a
// sink (stderr in the window build, a file headless).
//
// A line is always one line: control characters in it (a newline in a title
// from the catalogue, an escape sequence in an address) are written escaped,
// in the ring as in the file, so text from outside can neither start a line
// of its own nor repaint the terminal.
class Log {
public:
    // Where the file is moved aside and a new one begun.
    static constexpr std::size_t kRotateBytes = std::size_t{4} << 20;
    // Longer lines are cut, so one line cannot blow the cap on its own.
    static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 10;

    static void info(std::string_view text);
    static void warning(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);

    // Every line ever written gets a sequence number; `since(n)` returns lines
    // with a number >= n that are still in the ring.
    static std::size_t nextSequence();
    static std::vector<LogLine> since(std::size_t sequence);
    static std::vector<LogLine> all();
    static bool contains(std::string_view text);
    static std::size_t errorCount();

    // Echo to a stream the caller owns (nullptr: no echo); closes a file
    // opened with openFile.
    static void setSink(std::FILE* sink);
    // Echo to the file at `path`. The file a previous run left there is kept
    // as path + ".1" (replacing an older one), and whenever the file would
    // grow past `rotateBytes` it is moved there the same way and a new one
    // begun, so the log never takes more than about twice that. A path that
    // is no regular file (a device, a FIFO) is written as it is, never moved.
    // When the file cannot be opened, or later cannot be written, the lines go
    // to stderr, after a warning saying why; false when it could not be opened.
    static bool openFile(const std::string& path, std::size_t rotateBytes = kRotateBytes);
    // Closes the file of openFile; the echo stops.
    static void closeFile();
    static void setCapacity(std::size_t lines);
    static void clear();
    static const char* levelName(LogLevel level);

    // The text as a line shows it: C0 controls and DEL as \n, \r, \t or \xNN,
    // C1 controls, line and paragraph separators and the bidirectional
    // overrides as \uNNNN; everything else as it is.
    static std::string escapeControls(std::string_view text);
};

}  // namespace korva
