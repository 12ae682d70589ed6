#pragma once
#include <cstdint>

namespace korva {

// How the plane manager places content. Only PLACEMENT is used: the patch
// goes onto the floor where the user taps.
enum class PlaneMode : std::int32_t { GROUND = 0, MID_AIR = 1, PLACEMENT = 2 };

}  // namespace korva
