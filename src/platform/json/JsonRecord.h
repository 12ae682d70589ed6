#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "JsonValue.h"

namespace korva {

// Maps the members of one JSON object onto the same-named fields of a plain
// record:
//
//   Response r;
//   bool read = JsonRecord().text("marktname", r.marktname).flag("valuesLoaded", r.valuesLoaded)
//                   .readFrom(Json::parse(body));
//
// Text fields take a member's text (a string's content, a number's decimal
// text); flags take a JSON boolean. Members the record does not name are
// ignored; a missing or null member, or one of a type the field cannot take,
// leaves its field as it was.
class JsonRecord {
public:
    JsonRecord& text(std::string_view name, std::string& field);
    JsonRecord& flag(std::string_view name, bool& field);

    // False, and no field touched, when the value is no JSON object.
    bool readFrom(const JsonValue& object) const;

private:
    struct TextField {
        std::string name;
        std::string* field;
    };
    struct FlagField {
        std::string name;
        bool* field;
    };
    std::vector<TextField> texts_;
    std::vector<FlagField> flags_;
};

}  // namespace korva
