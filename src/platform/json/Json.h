#pragma once
#include <cstddef>
#include <string_view>

#include "JsonValue.h"

namespace korva {

// Entry points of the JSON reader. Nothing here throws: text that is no JSON
// (or too deep, or too large) gives an absent value and an information line
// in the log, which is how an unreadable answer is meant to be treated.
class Json {
public:
    static constexpr std::size_t kMaxDepth = 64;
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    static JsonValue parse(std::string_view text);
    // A body that is no JSON array reads as a list without entries.
    static JsonValue parseList(std::string_view text);
};

}  // namespace korva
