/*
 * Collects pairs of member name and field address, then copies matching members of a JSON object
 * into those fields. The addresses are plain pointers, so the fields must still exist when
 * readFrom runs.
 */
#include "JsonRecord.h"

namespace korva {

JsonRecord& JsonRecord::text(std::string_view name, std::string& field) {
    texts_.push_back({std::string(name), &field});
    return *this;
}

JsonRecord& JsonRecord::flag(std::string_view name, bool& field) {
    flags_.push_back({std::string(name), &field});
    return *this;
}

bool JsonRecord::readFrom(const JsonValue& object) const {
    if (!object.isObject()) return false;
    for (const auto& t : texts_) {
        JsonValue m = object.member(t.name);
        // A boolean gets through and is stored as "true" or "false".
        if (m.isAbsent() || m.isArray() || m.isObject()) continue;
        *t.field = m.text();
    }
    for (const auto& f : flags_) {
        JsonValue m = object.member(f.name);
        if (m.isBool()) *f.field = m.boolean();
    }
    return true;
}

}  // namespace korva
