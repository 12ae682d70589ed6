/*
 * Skips the first UTF-8 character of a time answer and reads the rest as a whole number.
 */
#include "ServerTime.h"

#include "NumberText.h"

namespace korva {
namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t firstCharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t expected = 1;
    if ((lead & 0xE0) == 0xC0) expected = 2;
    else if ((lead & 0xF0) == 0xE0) expected = 3;
    else if ((lead & 0xF8) == 0xF0) expected = 4;
    std::size_t length = 1;
    // Stops at the end of the text too, so the length never exceeds text.size() and substr() in
    // readServerTime cannot throw.
    while (length < expected && length < text.size() && isContinuation(static_cast<unsigned char>(text[length])))
        ++length;
    return length;
}

std::optional<std::int32_t> readServerTime(std::string_view body) {
    if (body.empty()) return std::nullopt;
    return parseWholeNumber(body.substr(firstCharacterLength(body)));
}

}  // namespace korva
