/*
 * Turns each message into one escaped, length-capped line, keeps it in a bounded ring and echoes
 * it to a file or stream. write() escapes and cuts before it takes the lock; the rest runs under
 * the one mutex of the shared state, and the helpers that are handed that state expect the caller
 * to hold it. An open file takes precedence over the stream, and when it fails it is given up for
 * stderr. A line's sequence number is a running base plus its place in the ring, so numbers stay
 * valid as old lines drop out.
 */
#include "Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace korva {
namespace {

struct LogState {
    std::mutex mutex;
    std::deque<LogLine> ring;
    std::size_t firstSequence = 0;  // sequence number of ring.front()
    std::size_t capacity = 20000;
    // Counted on writing, so errors whose lines have left the ring still count until clear().
    std::size_t errors = 0;
    std::FILE* sink = stderr;
    // The file of openFile, owned here.
    std::FILE* file = nullptr;
    std::string path;
    bool rotates = false;
    std::size_t rotateBytes = Log::kRotateBytes;
    // Bytes written since the file was opened or last rotated; also the length to cut back to
    // after a partial write.
    std::size_t fileBytes = 0;
};

LogState& state() {
    // Built on first use, so logging works even from the initialisers of other statics.
    static LogState s;
    return s;
}

const char* kHex = "0123456789abcdef";

// Code points escaped beyond the C0 range: C1 controls, line and paragraph
// separators, and the bidirectional embeddings, overrides and isolates that
// make a terminal show a text in another order than it was written.
bool escapedCodePoint(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool needsEscaping(std::string_view text) {
    // A quick filter: 0xC2 and 0xE2 are the lead bytes of the escaped code points. It may say yes
    // to harmless text, such as an ellipsis (E2 80 A6), which the full pass then copies unchanged.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xE2) return true;
    return false;
}

void appendLine(std::string& out, LogLevel level, std::string_view text) {
    out += '[';
    out += Log::levelName(level);
    out += "] ";
    out += text;
    out += '\n';
}

bool isRegularOrAbsent(const std::string& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

void moveAside(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::rename(path, path + ".1", ec);
}

// Opens for appending without waiting: a FIFO nobody reads is an error, not
// a hang. Once open, writes may block again like any log stream's.
std::FILE* openForAppend(const std::string& path, std::string& error) {
    // O_NOCTTY keeps a terminal at this path from becoming the controlling one; O_CLOEXEC keeps
    // the descriptor out of programs the process starts.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        // Comes after the error text is taken, because close() may change errno.
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// Gives up the file and sends this and every later line to stderr, after a
// warning that says why (kept in the ring too, as any line is).
void fallBackToStderr(LogState& s, const std::string& why) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.sink = stderr;
    std::string text = Log::escapeControls("Log: cannot write " + s.path + " (" + why + "); the lines go to stderr");
    // Pushed directly: Log::write() would lock the mutex the caller already holds.
    s.ring.push_back({LogLevel::Warning, text});
    std::string line;
    appendLine(line, LogLevel::Warning, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void writeToFile(LogState& s, const std::string& line) {
    // With a limit of 100 and 90 bytes written, a 20-byte line rotates and a 10-byte line still
    // fits. An empty file is not rotated, so a line above the limit gets a file to itself.
    if (s.rotates && s.fileBytes > 0 && s.fileBytes + line.size() > s.rotateBytes) {
        std::fclose(s.file);
        moveAside(s.path);
        std::string error;
        s.file = openForAppend(s.path, error);
        s.fileBytes = 0;
        if (!s.file) {
            fallBackToStderr(s, error);
            std::fwrite(line.data(), 1, line.size(), stderr);
            return;
        }
    }
    // Cleared so a failure that sets no errno reads "write failed" and not some stale reason.
    errno = 0;
    bool written = std::fwrite(line.data(), 1, line.size(), s.file) == line.size();
    // The flush stands first so it runs even after a short fwrite; errors held back by buffering,
    // such as a full disk, show up here.
    written = std::fflush(s.file) == 0 && written;
    if (!written) {
        // What did not reach the file goes to stderr whole; a piece of it
        // that did is taken off again, so the file ends on a whole line.
        int error = errno;
        if (s.rotates) {
            int ignored = ::ftruncate(::fileno(s.file), static_cast<off_t>(s.fileBytes));
            (void)ignored;
        }
        // Restored because ftruncate() may have overwritten the reason for the failed write.
        errno = error;
        fallBackToStderr(s, errno ? std::strerror(errno) : "write failed");
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    s.fileBytes += line.size();
}

}  // namespace

const char* Log::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

std::string Log::escapeControls(std::string_view text) {
    if (!needsEscaping(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\x";
                    // High half first: the escape byte 0x1B comes out as \x1b.
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
            }
            continue;
        }
        // The escaped code points above DEL are all two (C2 xx) or three
        // (E2 80 xx, E2 81 xx) bytes long in UTF-8.
        char32_t code = 0;
        std::size_t length = 0;
        if (c == 0xC2 && i + 1 < text.size()) {
            code = static_cast<unsigned char>(text[i + 1]) & 0x3F;
            code |= 0x80;
            length = (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 ? 2 : 0;
        } else if (c == 0xE2 && i + 2 < text.size()) {
            auto b1 = static_cast<unsigned char>(text[i + 1]);
            auto b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                code = (char32_t{0x2} << 12) | (char32_t{b1 & 0x3Fu} << 6) | (b2 & 0x3Fu);
                length = 3;
            }
        }
        if (length && escapedCodePoint(code)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
            // The loop's own ++i takes the last byte of the sequence.
            i += length - 1;
            continue;
        }
        // Other bytes pass one at a time, malformed UTF-8 included; the continuation bytes of a
        // sequence that is kept follow in the next rounds.
        out += static_cast<char>(c);
    }
    return out;
}

void Log::write(LogLevel level, std::string_view text) {
    std::string clean = escapeControls(text);
    // Measured after escaping, which can turn one byte into four. A line of 65,636 ASCII bytes is
    // cut to 65,536 and notes 100 bytes cut; the note itself comes on top of the cap.
    if (clean.size() > kMaxLineBytes) {
        std::size_t cut = kMaxLineBytes;
        // Never cut inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        std::size_t dropped = clean.size() - cut;
        clean.resize(cut);
        clean += " … (" + std::to_string(dropped) + " bytes cut)";
    }

    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (level == LogLevel::Error) ++s.errors;
    std::string line;
    // Must be built before the text is moved into the ring.
    if (s.file || s.sink) appendLine(line, level, clean);
    s.ring.push_back({level, std::move(clean)});
    if (s.file) {
        writeToFile(s, line);
    } else if (s.sink) {
        std::fwrite(line.data(), 1, line.size(), s.sink);
        std::fflush(s.sink);
    }
    // A loop, since a failed file write adds a warning line too and setCapacity() may have lowered
    // the limit.
    while (s.ring.size() > s.capacity) {
        s.ring.pop_front();
        ++s.firstSequence;
    }
}

void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

std::size_t Log::nextSequence() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The number the next line will get: with base 5 and three lines held, 8.
    return s.firstSequence + s.ring.size();
}

std::vector<LogLine> Log::since(std::size_t sequence) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<LogLine> out;
    // With base 100, since(103) starts at index 3, and since(40) starts at the oldest line left. A
    // number past the end gives an empty result.
    std::size_t start = sequence > s.firstSequence ? sequence - s.firstSequence : 0;
    for (std::size_t i = start; i < s.ring.size(); ++i) out.push_back(s.ring[i]);
    return out;
}

std::vector<LogLine> Log::all() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.ring.begin(), s.ring.end()};
}

bool Log::contains(std::string_view text) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Compares with the escaped text, without the level prefix, so a search for a raw newline
    // finds nothing.
    for (const auto& l : s.ring)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

std::size_t Log::errorCount() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.errors;
}

void Log::setSink(std::FILE* sink) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.sink = sink;
}

bool Log::openFile(const std::string& path, std::size_t rotateBytes) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.path = path;
    // Decided before the old file is moved, while the path still shows what it is.
    s.rotates = isRegularOrAbsent(path);
    // A limit of 0 becomes 1, which gives each line a file of its own.
    s.rotateBytes = rotateBytes ? rotateBytes : 1;
    s.fileBytes = 0;
    if (s.rotates) moveAside(path);
    std::string error;
    s.file = openForAppend(path, error);
    if (!s.file) {
        fallBackToStderr(s, error);
        return false;
    }
    return true;
}

void Log::closeFile() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With no file open the sink stays as it is, including stderr after a fallback.
    if (!s.file) return;
    std::fclose(s.file);
    s.file = nullptr;
    s.sink = nullptr;
}

void Log::setCapacity(std::size_t lines) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // At least one line is kept; surplus lines go at the next write, not here.
    s.capacity = lines ? lines : 1;
}

void Log::clear() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Advancing the base keeps numbers handed out earlier valid: base 5 with three lines becomes
    // 8, the number nextSequence() gave before.
    s.firstSequence += s.ring.size();
    s.ring.clear();
    s.errors = 0;
}

}  // namespace korva
