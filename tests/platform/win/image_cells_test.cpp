#include "win/image_cells.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>

namespace {

auto Edges(const RECT& r)
{
    return std::make_tuple(r.left, r.top, r.right, r.bottom);
}

TEST(ImageCells, ACellIsTheExtentLessTheGapsSharedOut)
{
    struct Case {
        long long extent, count, gap, cell;
    };
    const Case cases[] = {
        {0, 3, 1, 0},          // empty picture
        {59, 3, 1, 19},        // exact fit: 3 x 19 + 2
        {61, 3, 1, 19},        // a remainder narrower than a cell is left over
        {100, 1, 5, 100},      // one cell takes no gap
        {100, 0, 1, 0},        // no cell
        {100, -4, 1, 0},
        {1, 3, 1, 0},          // gaps wider than the picture: truncated toward zero
        {INT_MAX, 3, INT_MIN, (INT_MAX + 2LL * -(long long)INT_MIN) / 3},  // (count - 1) * gap overflows 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::CellExtent(c.extent, c.count, c.gap), c.cell) << c.extent << "/" << c.count << "/" << c.gap;
}

TEST(ImageCells, CellsStepByTheirExtentAndTheGapAndClampInsteadOfWrapping)
{
    EXPECT_EQ(Edges(vl::CellRect(19, 20, 1, 0, 0, 0)), std::make_tuple(0, 0, 19, 20));
    EXPECT_EQ(Edges(vl::CellRect(19, 20, 1, 0, 0, 2)), std::make_tuple(40, 0, 59, 20));
    // Odd strides across and down.
    EXPECT_EQ(Edges(vl::CellRect(7, 5, 3, 2, 1, 2)), std::make_tuple(20, 7, 27, 12));
    EXPECT_EQ(Edges(vl::CellRect(INT_MAX, 10, INT_MAX, 0, 0, 3)), std::make_tuple(INT_MAX, 0, INT_MAX, 10));
    EXPECT_EQ(Edges(vl::CellRect(10, 10, INT_MIN, 0, 0, 2)), std::make_tuple(INT_MIN, 0, INT_MIN, 10));
}

TEST(ImageCells, AStripOfFramesWithOnePixelBetween)
{
    // The three-state buttons: 3 frames of 19 in a 59-pixel strip.
    EXPECT_EQ(Edges(vl::StripCell(59, 20, 3, 1, 0)), std::make_tuple(0, 0, 19, 20));
    EXPECT_EQ(Edges(vl::StripCell(59, 20, 3, 1, 1)), std::make_tuple(20, 0, 39, 20));
    EXPECT_EQ(Edges(vl::StripCell(59, 20, 3, 1, 2)), std::make_tuple(40, 0, 59, 20));
    // An empty picture gives empty cells, still a gap apart.
    EXPECT_EQ(Edges(vl::StripCell(0, 0, 3, 1, 2)), std::make_tuple(2, 0, 2, 0));
    EXPECT_EQ(Edges(vl::StripCell(59, 20, 0, 1, 0)), std::make_tuple(0, 0, 0, 20));
}

} // namespace
