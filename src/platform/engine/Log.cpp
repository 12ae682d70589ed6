#include "Log.h"

namespace korva {
namespace {
struct LogState {
    std::deque<LogLine> ring;
    std::size_t firstSequence = 0;  // sequence number of ring.front()
    std::size_t capacity = 20000;
    std::size_t errors = 0;
    std::FILE* sink = stderr;
};
LogState& state() {
    static LogState s;
    return s;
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

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    s.ring.push_back({level, std::string(text)});
    if (level == LogLevel::Error) ++s.errors;
    while (s.ring.size() > s.capacity) {
        s.ring.pop_front();
        ++s.firstSequence;
    }
    if (s.sink) {
        std::fprintf(s.sink, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
        std::fflush(s.sink);
    }
}

void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

std::size_t Log::nextSequence() { return state().firstSequence + state().ring.size(); }

std::vector<LogLine> Log::since(std::size_t sequence) {
    auto& s = state();
    std::vector<LogLine> out;
    std::size_t start = sequence > s.firstSequence ? sequence - s.firstSequence : 0;
    for (std::size_t i = start; i < s.ring.size(); ++i) out.push_back(s.ring[i]);
    return out;
}

std::vector<LogLine> Log::all() { return {state().ring.begin(), state().ring.end()}; }

bool Log::contains(std::string_view text) {
    for (const auto& l : state().ring)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

std::size_t Log::errorCount() { return state().errors; }
void Log::setSink(std::FILE* sink) { state().sink = sink; }
void Log::setCapacity(std::size_t lines) { state().capacity = lines ? lines : 1; }
void Log::clear() {
    auto& s = state();
    s.firstSequence += s.ring.size();
    s.ring.clear();
    s.errors = 0;
}

}  // namespace korva
