#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korva {

// One node of a parsed JSON document, read the way the catalogue and market
// answers are read: every accessor answers something, never throws, and a
// missing member, an index past the end or JSON null all read as "absent".
// Copies are cheap and keep the document alive.
class JsonValue {
public:
    JsonValue() = default;  // absent
    JsonValue(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node);

    // Missing or JSON null.
    bool isAbsent() const;
    bool isArray() const;
    bool isObject() const;
    bool isString() const;

    // Elements of an array; anything else has none.
    std::size_t size() const;
    JsonValue at(std::size_t index) const;
    // A member of an object; absent for anything else.
    JsonValue member(std::string_view name) const;
    JsonValue operator[](std::string_view name) const { return member(name); }

    // A string's content or a number's decimal text; absent, null, objects
    // and arrays read as empty text, booleans as "true" / "false".
    std::string text() const;
    // A number's value or a string's content read as a decimal number, cut
    // toward zero and clamped to 32 bits; anything else reads as 0.
    std::int32_t number() const;
    // text() parsed as a 32-bit decimal integer (sign and surrounding white
    // space allowed, no fraction or exponent); 0 when it does not parse.
    std::int32_t wholeNumber() const;
    // True only for a JSON string with exactly this content: the number 1
    // does not equal "1".
    bool equals(std::string_view content) const;
    // The boolean, when the node is one.
    bool isBool() const;
    bool boolean() const;

    const nlohmann::json* node() const { return node_; }

private:
    std::shared_ptr<const nlohmann::json> document_;
    const nlohmann::json* node_ = nullptr;
};

}  // namespace korva
