/*
 * Gives read access to one node of a parsed JSON tree. Each value holds a shared pointer to the
 * whole tree beside its node pointer, so a child stays valid after its parent value is gone.
 * Asking for something the node does not have yields an absent value, empty text, zero or false,
 * which lets lookups be chained without checks in between.
 */
#include "JsonValue.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include <nlohmann/json.hpp>

#include "NumberText.h"

namespace korva {
namespace {

// The decimal text of a floating-point number: whole values without a
// trailing ".0" (so 12.0 reads like 12), others in their shortest exact form.
std::string floatText(double value) {
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    // Below 2^53 a whole double converts to an integer exactly. The finite test comes first
    // because casting infinity or NaN to an integer is undefined. So 12.0 gives "12", while 12.5
    // goes on to to_chars.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < kExactIntegers)
        return std::to_string(static_cast<std::int64_t>(value));
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

JsonValue::JsonValue(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node)
    : document_(std::move(document)), node_(node) {}

bool JsonValue::isAbsent() const { return !node_ || node_->is_null(); }
bool JsonValue::isArray() const { return node_ && node_->is_array(); }
bool JsonValue::isObject() const { return node_ && node_->is_object(); }
bool JsonValue::isString() const { return node_ && node_->is_string(); }
bool JsonValue::isBool() const { return node_ && node_->is_boolean(); }
// The string "true" is not a boolean and gives false.
bool JsonValue::boolean() const { return isBool() && node_->get<bool>(); }

std::size_t JsonValue::size() const { return isArray() ? node_->size() : 0; }

JsonValue JsonValue::at(std::size_t index) const {
    // size() is 0 for anything but an array, so this one test also covers absent values and
    // objects.
    if (index >= size()) return {};
    return JsonValue(document_, &(*node_)[index]);
}

JsonValue JsonValue::member(std::string_view name) const {
    if (!isObject()) return {};
    auto it = node_->find(name);
    if (it == node_->end()) return {};
    return JsonValue(document_, &*it);
}

std::string JsonValue::text() const {
    if (!node_) return {};
    switch (node_->type()) {
        case nlohmann::json::value_t::string:
            return node_->get_ref<const std::string&>();
        case nlohmann::json::value_t::number_integer:
            return std::to_string(node_->get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return std::to_string(node_->get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return floatText(node_->get<double>());
        case nlohmann::json::value_t::boolean:
            return node_->get<bool>() ? "true" : "false";
        // Null, arrays and objects have no text of their own.
        default:
            return {};
    }
}

// Strings are parsed, and text that does not parse gives 0, as do booleans, null, arrays and
// objects.
std::int32_t JsonValue::number() const {
    if (!node_) return 0;
    switch (node_->type()) {
        case nlohmann::json::value_t::string:
            return parseTruncatedNumber(node_->get_ref<const std::string&>()).value_or(0);
        case nlohmann::json::value_t::number_integer: {
            auto v = node_->get<std::int64_t>();
            // Values beyond 32 bits stick to the nearest end: -3000000000 gives -2147483648.
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        }
        case nlohmann::json::value_t::number_unsigned: {
            auto v = node_->get<std::uint64_t>();
            // The parser stores non-negative integers as unsigned, so only the upper end needs a
            // check: 3000000000 gives 2147483647.
            return v > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(v);
        }
        case nlohmann::json::value_t::number_float:
            return truncateToInt32(node_->get<double>());
        default:
            return 0;
    }
}

// Goes through text(), so a JSON number 12.0 is parsed as "12", the same as the string "12".
std::int32_t JsonValue::wholeNumber() const { return parseWholeNumber(text()).value_or(0); }

// Compares strings only: the number 5 does not equal "5".
bool JsonValue::equals(std::string_view content) const {
    return isString() && node_->get_ref<const std::string&>() == content;
}

}  // namespace korva
