/*
 * Turns decimal text and doubles into 32-bit integers. Both parsers work through a string_view
 * from the front: they trim white space, take one sign, take the digits, and refuse text that
 * leaves a remainder. The whole-number parser refuses values out of range, while the truncating
 * parser and the double conversion clamp them. The truncating parser tracks where the decimal
 * point falls among the digits and adds up only those before it, so a huge exponent costs nothing.
 */
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace korva {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

// Plain ASCII ranges, independent of the locale; '\t' to '\r' also takes in line feed, vertical
// tab and form feed.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Consumes a leading sign; true when it was a minus.
bool takeSign(std::string_view& s) {
    if (s.empty()) return false;
    // At most one sign is taken, so "+-5" leaves "-5" and then fails for want of digits.
    if (s.front() == '+' || s.front() == '-') {
        bool negative = s.front() == '-';
        s.remove_prefix(1);
        return negative;
    }
    return false;
}

std::string_view takeDigits(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && isDigit(s[n])) ++n;
    std::string_view digits = s.substr(0, n);
    s.remove_prefix(n);
    return digits;
}

// Works in 64 bits so that both ends of the range can be compared before narrowing; the magnitude
// itself must fit a signed 64-bit value.
std::int32_t clampSigned(std::uint64_t magnitude, bool negative) {
    std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value > kMax) return static_cast<std::int32_t>(kMax);
    if (value < kMin) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> parseWholeNumber(std::string_view text) {
    std::string_view s = trim(text);
    bool negative = takeSign(s);
    std::string_view digits = takeDigits(s);
    if (digits.empty() || !s.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the product cannot overflow however long the text is. The
        // limit is 2147483648, one above kMax, to let the minimum through; the signed check below
        // refuses that value when there is no minus.
        if (magnitude > static_cast<std::uint64_t>(kMax) + 1) return std::nullopt;
    }
    std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value > kMax || value < kMin) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> parseTruncatedNumber(std::string_view text) {
    std::string_view s = trim(text);
    bool negative = takeSign(s);
    std::string_view whole = takeDigits(s);
    std::string_view fraction;
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        fraction = takeDigits(s);
    }
    // "5." and ".5" both pass; a lone "." does not.
    if (whole.empty() && fraction.empty()) return std::nullopt;

    // The exponent only moves the decimal point; anything past a million
    // places is already far outside 32 bits (or far below 1).
    constexpr std::int64_t kExponentCap = 1'000'000;
    std::int64_t exponent = 0;
    if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
        s.remove_prefix(1);
        bool negativeExponent = takeSign(s);
        std::string_view expDigits = takeDigits(s);
        if (expDigits.empty()) return std::nullopt;
        // Capping at each digit keeps a very long exponent from overflowing.
        for (char c : expDigits) exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
        if (negativeExponent) exponent = -exponent;
    }
    if (!s.empty()) return std::nullopt;

    // All significant digits in a row; `point` is how many of them stand
    // before the decimal point once the exponent is applied.
    std::string digits = std::string(whole) + std::string(fraction);
    // For "12.5e1" the digits are "125" and point is 2 + 1 = 3, which gives 125.
    std::int64_t point = static_cast<std::int64_t>(whole.size()) + exponent;
    std::size_t firstNonZero = digits.find_first_not_of('0');
    // Zero stays zero whatever the exponent, and erase() below would throw on npos.
    if (firstNonZero == std::string::npos) return 0;
    digits.erase(0, firstNonZero);
    // "0.05e2" starts as "005" with point 3; dropping two zeros leaves "5" with point 1, so the
    // result is 5.
    point -= static_cast<std::int64_t>(firstNonZero);
    if (point <= 0) return 0;
    // With leading zeros gone, eleven places mean at least 10000000000, beyond either end. Half
    // the unsigned maximum still fits a signed 64-bit value, so clampSigned can negate it.
    if (point > 10) return clampSigned(std::numeric_limits<std::uint64_t>::max() / 2, negative);

    std::uint64_t magnitude = 0;
    for (std::int64_t i = 0; i < point; ++i) {
        std::size_t index = static_cast<std::size_t>(i);
        // Places past the last digit count as zeros: "3e2" reads 3, 0, 0.
        int digit = index < digits.size() ? digits[index] - '0' : 0;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit);
    }
    return clampSigned(magnitude, negative);
}

std::int32_t truncateToInt32(double value) {
    // Must come first: NaN fails both comparisons below, and casting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    double cut = std::trunc(value);
    if (cut >= static_cast<double>(kMax)) return static_cast<std::int32_t>(kMax);
    if (cut <= static_cast<double>(kMin)) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(cut);
}

}  // namespace korva
