#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace korva {

// The market service's answer as the app keeps it.
class Response {
public:
    std::string marktname;
    std::string url;  // the market's own page; kept, the view opens the configured one
    std::string distance;
    bool valuesLoaded = false;

    // The members of one JSON object mapped onto the fields by name; members
    // we do not know are ignored, missing ones stay empty. Nothing when the
    // body is not one JSON object. `valuesLoaded` is left as the body says;
    // the caller marks the record as loaded.
    static std::optional<Response> fromBody(std::string_view body);
};

}  // namespace korva
