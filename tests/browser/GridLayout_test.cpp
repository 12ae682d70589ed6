/*
 * Checks the cell positions of the three grids and the rule for opening a new row, as plain
 * calculations without engine or scene. Cell numbers start at 1 and y falls as the rows go down.
 */
#include "browser/GridLayout.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

// The three grids' places with an origin offset that is not 0, so the
// covering grid's first cell (at x0, not x0 / 2) shows.
TEST(GridLayout, CellPlacesForAnOriginOffset) {
    constexpr float x0 = 120.0f;
    struct Case {
        const char* grid;
        int n, r;
        glm::vec3 expected;
    };
    // Worked with x0 = 120: covering cell 1 sits at 120, while cell 3 sits at 120 / 2 = 60 and
    // cell 2 at 60 + 500 = 560. Covering rows are 480 apart, the other grids' rows 500, so
    // category cell 7 lies at -3500.
    const Case cases[] = {
        {"covering", 1, 1, {120.0f, -480.0f, 0.0f}},   {"covering", 2, 1, {560.0f, -480.0f, 0.0f}},
        {"covering", 3, 2, {60.0f, -960.0f, 0.0f}},    {"covering", 4, 2, {560.0f, -960.0f, 0.0f}},
        {"covering", 5, 3, {60.0f, -1440.0f, 0.0f}},   {"favourite", 1, 1, {-130.0f, -500.0f, 0.0f}},
        {"favourite", 2, 1, {370.0f, -500.0f, 0.0f}},  {"favourite", 3, 2, {-130.0f, -1000.0f, 0.0f}},
        {"favourite", 4, 2, {370.0f, -1000.0f, 0.0f}}, {"category", 1, 0, {60.0f, -500.0f, 0.0f}},
        {"category", 7, 0, {60.0f, -3500.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        glm::vec3 got = std::string(c.grid) == "covering"    ? GridLayout::coveringCell(c.n, c.r, x0)
                        : std::string(c.grid) == "favourite" ? GridLayout::favouriteCell(c.n, c.r, x0)
                                                             : GridLayout::categoryCell(c.n, x0);
        EXPECT_EQ(got, c.expected) << c.grid << " n=" << c.n;
    }
}

TEST(GridLayout, AnOddCellFromTheThirdOnOpensARow) {
    // Indexed by cell number: 1 is odd but opens nothing, while 3, 5 and 7 do.
    const bool opens[] = {false, false, false, true, false, true, false, true};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(GridLayout::startsNewRow(n), opens[n]) << n;
}

}  // namespace
}  // namespace korva
