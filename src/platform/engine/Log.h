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
class Log {
public:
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

    static void setSink(std::FILE* sink);   // nullptr: no echo
    static void setCapacity(std::size_t lines);
    static void clear();
    static const char* levelName(LogLevel level);
};

}  // namespace korva
