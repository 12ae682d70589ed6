#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "tools/service/Catalogue.h"

namespace korva::service {

// The generated demo catalogue: eight categories (among them "1" and the
// carpet categories "19" and "20") and forty coverings with drawn pictures.
// The same on every run. Its default covering is "Solvara Eiche Caucasus"
// of category "1", 1286 x 194.
std::unique_ptr<Catalogue> makeDemoCatalogue();

// Lower case ASCII for a picture address: umlauts spelt out, blanks as "-".
std::string pictureSlug(std::string_view name);

}  // namespace korva::service
