#pragma once
#include <cstdint>

#include <glm/glm.hpp>

namespace korva {

// Where the browser grids put their n-th cell: plain arithmetic over the
// cell number n (from 1), the row number r (from 1), the grids' vertical
// step and the origin offset x0 (a new cell's horizontal local position in
// its container before the grid moves it). Positions are local positions
// in the container, depth 0.
class GridLayout {
public:
    static constexpr std::int32_t kCategoryStep = -500;
    static constexpr std::int32_t kCoveringStep = -480;
    static constexpr std::int32_t kFavouriteStep = -500;
    static constexpr float kCoveringColumnGap = 500.0f;
    static constexpr float kFavouriteHalfGap = 250.0f;
    // How much the element above a grid grows for each new row.
    static constexpr float kCategoryGrowth = 500.0f;
    static constexpr float kCoveringGrowth = 650.0f;
    static constexpr float kEditorFavouriteGrowth = 600.0f;
    static constexpr float kSceneFavouriteGrowth = 510.0f;
    static constexpr float kCoveringFirstHeight = 1000.0f;

    // Two-column grids: cells 2r - 1 and 2r share row r, so an odd cell from
    // the third on opens a new row.
    static constexpr bool startsNewRow(std::int32_t n) { return n >= 3 && n % 2 == 1; }

    // One column; k counts the cells made, empty names excluded.
    static glm::vec3 categoryCell(std::int32_t k, float x0, std::int32_t step = kCategoryStep);
    // The first cell sits at x0 itself, the rest of the left column at
    // x0 / 2; the two agree only for x0 = 0, which is how our scenes lay the
    // covering grid out.
    static glm::vec3 coveringCell(std::int32_t n, std::int32_t r, float x0, std::int32_t step = kCoveringStep);
    // Both favourites grids: columns symmetric about x0.
    static glm::vec3 favouriteCell(std::int32_t n, std::int32_t r, float x0, std::int32_t step = kFavouriteStep);
};

}  // namespace korva
