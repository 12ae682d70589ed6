#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json/ServerTime.h"

namespace korva {
namespace {

struct TimeCase {
    std::string body;
    std::optional<std::int32_t> expected;
};

TEST(ServerTime, DropsTheFirstCharacterNotTheFirstByte) {
    const TimeCase cases[] = {
        {"x123", 123},
        {"123", 23},                        // its first digit is the dropped character
        {"\xEF\xBB\xBF" "1700000000", 1700000000},  // byte-order mark: three bytes, one character
        {"\xC3\xA4" "55", 55},              // two-byte character
        {"\xF0\x9F\x99\x82" "9", 9},        // four-byte character
        {"\x80" "77", 77},                  // a stray continuation byte is one broken character
        {"\xE2\x82" "5", 5},                // truncated sequence ends at the first byte that does not fit
        {"x -42 \r\n", -42},
        {"x+8", 8},
        {"x2147483647", 2147483647},
        {"x2147483648", std::nullopt},      // beyond 32 bits is no whole number
        {"x12.5", std::nullopt},
        {"x1e3", std::nullopt},
        {"xabc", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"\xEF\xBB\xBF", std::nullopt},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(readServerTime(c.body), c.expected);
    }
}

}  // namespace
}  // namespace korva
