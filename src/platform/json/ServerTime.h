#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace korva {

// The catalogue service's time answer: one leading character (often a UTF-8
// byte-order mark, three bytes) and then the time stamp as a whole number.
// The first character is dropped whole, however many bytes it takes; the
// rest must parse as a 32-bit whole number, else there is no time stamp
// (callers read that as 0).
std::optional<std::int32_t> readServerTime(std::string_view body);

// The number of bytes of the UTF-8 character that starts `text`: a broken
// sequence counts as one character up to its first byte that does not fit.
std::size_t firstCharacterLength(std::string_view text);

}  // namespace korva
