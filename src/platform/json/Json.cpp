/*
 * Reads JSON text into a tree and returns a view of its root. Size is checked first, then nesting
 * in one pass without allocation, and only text that passes both reaches the parser. Each refusal
 * logs a line and returns an absent value. The returned value shares ownership of the tree, so it
 * needs neither the text nor this class afterwards.
 */
#include "Json.h"

#include <exception>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"

namespace korva {
namespace {

// Deepest nesting of arrays and objects, brackets inside strings not
// counted. Checked before parsing so a hostile body cannot make the parser
// or the tree's destruction run away.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so \" does not end the string and a
            // bracket behind it is not counted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            // With a limit of 64, the 64th open bracket passes and the 65th stops the scan.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket without an opener is ignored, which keeps the unsigned depth from
            // wrapping; the parser rejects such text later.
            --depth;
        }
    }
    return false;
}

}  // namespace

JsonValue Json::parse(std::string_view text) {
    if (text.size() > kMaxBytes) {
        Log::info("JSON: text of " + std::to_string(text.size()) + " bytes is larger than " +
                  std::to_string(kMaxBytes) + " bytes, not read");
        return {};
    }
    if (nestsDeeperThan(text, kMaxDepth)) {
        Log::info("JSON: nesting deeper than " + std::to_string(kMaxDepth) + " levels, not read");
        return {};
    }
    std::shared_ptr<nlohmann::json> document;
    try {
        // Invalid text comes back as a discarded value instead of an exception; the catch is for
        // other failures, such as running out of memory.
        document = std::make_shared<nlohmann::json>(
            nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false));
    } catch (const std::exception& e) {
        Log::info(std::string("JSON: text not read: ") + e.what());
        return {};
    }
    if (document->is_discarded()) {
        Log::info("JSON: text is no valid JSON (" + std::to_string(text.size()) + " bytes), not read");
        return {};
    }
    // Taken before the move below, which empties `document`.
    const nlohmann::json* root = document.get();
    return JsonValue(std::move(document), root);
}

JsonValue Json::parseList(std::string_view text) {
    JsonValue value = parse(text);
    if (!value.isArray()) return {};
    return value;
}

}  // namespace korva
