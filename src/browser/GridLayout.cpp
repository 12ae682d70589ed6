/*
 * Turns cell and row numbers into local positions; a negative step puts later rows lower.
 */
#include "GridLayout.h"

namespace korva {

glm::vec3 GridLayout::categoryCell(std::int32_t k, float x0, std::int32_t step) {
    return {x0 * 0.5f, static_cast<float>(k * step), 0.0f};
}

// With x0 = 0 and step -480, cell 3 in row 2 lands at (0, -960) and cell 4 at (500, -960).
glm::vec3 GridLayout::coveringCell(std::int32_t n, std::int32_t r, float x0, std::int32_t step) {
    const float y = static_cast<float>(r * step);
    if (n == 1) return {x0, y, 0.0f};
    const float left = x0 * 0.5f;
    return {n % 2 == 1 ? left : left + kCoveringColumnGap, y, 0.0f};
}

glm::vec3 GridLayout::favouriteCell(std::int32_t n, std::int32_t r, float x0, std::int32_t step) {
    const float x = n % 2 == 1 ? x0 - kFavouriteHalfGap : x0 + kFavouriteHalfGap;
    return {x, static_cast<float>(r * step), 0.0f};
}

}  // namespace korva
