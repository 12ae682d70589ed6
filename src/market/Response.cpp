/*
 * Binds the members of the service's JSON body to the record's fields by name and reads them in
 * one go, giving nothing when that read fails.
 */
#include "Response.h"

#include "platform/json/Json.h"
#include "platform/json/JsonRecord.h"

namespace korva {

std::optional<Response> Response::fromBody(std::string_view body) {
    Response r;
    bool read = JsonRecord()
                    .text("marktname", r.marktname)
                    .text("url", r.url)
                    .text("distance", r.distance)
                    .flag("valuesLoaded", r.valuesLoaded)
                    .readFrom(Json::parse(body));
    if (!read) return std::nullopt;
    return r;
}

}  // namespace korva
