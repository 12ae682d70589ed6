#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace korva {

// The two ways the app turns text into a 32-bit number. Both are exact on
// the digits (no detour through double) and never overflow.

// A 32-bit signed decimal integer: optional surrounding white space, an
// optional sign, decimal digits, nothing else. Out of range does not parse.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

// A decimal number (optional white space and sign, digits with an optional
// fraction and exponent) cut toward zero; beyond 32 bits it clamps to the
// nearest end of the range.
std::optional<std::int32_t> parseTruncatedNumber(std::string_view text);

// A double cut toward zero and clamped the same way; NaN gives 0.
std::int32_t truncateToInt32(double value);

}  // namespace korva
