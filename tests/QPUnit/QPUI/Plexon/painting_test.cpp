// The painting helpers: strip gradients, solid fills, text extents, the colour cube, the
// band gradient and the grey conversion.
#include "Painter.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

#include <set>

using namespace pxtest;

namespace {

// Red and blue each differ by 200 between the two colours, so over 100 rows every row moves both
// by 2 and no two rows can share a colour.
constexpr COLORREF kFirst = RGB(250, 0, 0);
constexpr COLORREF kSecond = RGB(50, 0, 200);
// No test here paints this colour, so a pixel that still holds it was not touched.
constexpr COLORREF kUnpainted = RGB(1, 2, 3);

} // namespace

TEST(StripGradient, VerticalHundredRowsRunFromTheFirstColourToTheStepNextToTheSecond)
{
    Surface s(10, 100, kUnpainted);
    CRect rc(0, 0, 10, 100);
    CPainter::PaintGradiantRect(&s.dc, &rc, kFirst, kSecond, FALSE, TRUE);
    EXPECT_EQ(s.At(5, 0), kFirst);
    // Offset 1 of 100: red 50 + 200/100, blue 200 - 200/100.
    EXPECT_EQ(s.At(5, 99), RGB(52, 0, 198));
    // The set drops duplicates, so a size of 100 proves that each row has its own colour.
    std::set<COLORREF> rows;
    for (int y = 0; y < 100; ++y) {
        rows.insert(s.At(0, y));
        EXPECT_EQ(s.At(0, y), s.At(9, y)) << "row " << y << " is one strip";
    }
    EXPECT_EQ(rows.size(), 100u);

    // Without the first colour at the start the ends swap.
    CPainter::PaintGradiantRect(&s.dc, &rc, kFirst, kSecond, FALSE, FALSE);
    // The same ramp runs the other way: the first colour is exact in the last row, and row 0 is
    // the one that stops a step short of the second.
    EXPECT_EQ(s.At(5, 99), kFirst);
    EXPECT_EQ(s.At(5, 0), RGB(52, 0, 198));
}

TEST(StripGradient, HorizontalStripWidthFollowsTheExtent)
{
    struct Case {
        int width;
        bool pairsEqual;  // every strip two pixels wide
    };
    for (const Case& c : {Case{600, true}, Case{300, false}}) {
        Surface s(c.width, 4, kUnpainted);
        CRect rc(0, 0, c.width, 4);
        CPainter::PaintGradiantRect(&s.dc, &rc, RGB(255, 0, 0), RGB(0, 0, 255), TRUE, TRUE);
        // Pairs start at even columns, so a strip edge at an odd column breaks one. All 300 pairs
        // match at width 600; at width 300 at least one pair must differ.
        bool allPairsEqual = true;
        for (int x = 0; x + 1 < c.width; x += 2)
            allPairsEqual = allPairsEqual && s.At(x, 1) == s.At(x + 1, 1);
        EXPECT_EQ(allPairsEqual, c.pairsEqual) << c.width;
        EXPECT_EQ(s.At(0, 0), RGB(255, 0, 0)) << c.width;
        EXPECT_NE(s.At(c.width - 1, 0), kUnpainted) << c.width;
    }
}

TEST(StripGradient, HorizontalRemainderNarrowerThanAStripStaysUnpainted)
{
    // With strips two pixels wide, 601 columns hold 300 strips and one column over. That column is
    // the leftmost, 0, and painting begins at column 1.
    Surface s(601, 2, kUnpainted);
    CRect rc(0, 0, 601, 2);
    CPainter::PaintGradiantRect(&s.dc, &rc, kFirst, kSecond, TRUE, TRUE);
    EXPECT_EQ(s.At(0, 0), kUnpainted);
    EXPECT_NE(s.At(1, 0), kUnpainted);
}

TEST(StripGradient, EqualColoursGiveASolidFill)
{
    Surface s(40, 700, kUnpainted);
    CRect rc(0, 0, 40, 700);
    CPainter::PaintGradiantRect(&s.dc, &rc, RGB(9, 99, 199), RGB(9, 99, 199), FALSE, TRUE);
    // Every seventh row is probed, at a column that moves with the row (row 49 at column 9), so
    // the samples spread over the whole width as well as the height.
    for (int y = 0; y < 700; y += 7)
        ASSERT_EQ(s.At(y % 40, y), RGB(9, 99, 199)) << y;
}

TEST(PaintHelpers, SolidRectangleAndEmptyOrNullArguments)
{
    Surface s(20, 20, kUnpainted);
    // The arguments are left, top, width and height: columns 5 to 7 and rows 5 to 6 are filled.
    // The probes at (8, 5) and (5, 7) lie just outside.
    CPainter::PaintRect(&s.dc, 5, 5, 3, 2, RGB(10, 20, 30));
    EXPECT_EQ(s.At(5, 5), RGB(10, 20, 30));
    EXPECT_EQ(s.At(7, 6), RGB(10, 20, 30));
    EXPECT_EQ(s.At(8, 5), kUnpainted);
    EXPECT_EQ(s.At(5, 7), kUnpainted);
    // With a null device context there is nothing to read back; these two calls only have to
    // return.
    CPainter::PaintRect(nullptr, 0, 0, 5, 5, 0);
    CPainter::PaintGradiantRect(nullptr, nullptr, 0, 0, TRUE, TRUE);
    // An empty rectangle must paint nothing, not even the pixel at its corner; black there would
    // differ from the unpainted colour.
    CRect empty(3, 3, 3, 3);
    CPainter::PaintGradiantRect(&s.dc, &empty, 0, 0, FALSE, TRUE);
    EXPECT_EQ(s.At(3, 3), kUnpainted);
}

TEST(PaintHelpers, StringExtentIsZeroForNoTextAndMeasuredOtherwise)
{
    Surface s(10, 10, 0);
    // The size starts as (5, 5) so that a zero result must have been written by the call and
    // cannot be a leftover. It is set again before the null text for the same reason.
    CSize size(5, 5);
    CPainter::GetStringRect(static_cast<HWND>(nullptr), s.dc.GetSafeHdc(), nullptr, L"", size);
    EXPECT_EQ(size, CSize(0, 0));
    size = CSize(5, 5);
    CPainter::GetStringRect(static_cast<HWND>(nullptr), static_cast<HDC>(nullptr), nullptr,
                            static_cast<LPCWSTR>(nullptr), size);
    EXPECT_EQ(size, CSize(0, 0));
    CPainter::GetStringRect(static_cast<HWND>(nullptr), s.dc.GetSafeHdc(), nullptr, L"Velmor", size);
    EXPECT_GT(size.cx, 10);
    EXPECT_GT(size.cy, 5);
}

TEST(PaintHelpers, BandGradientGreyAndCube)
{
    Surface s(64, 10, kUnpainted);
    CRect rc(0, 0, 64, 10);
    // Each of the 64 columns is one band. The last gets 128 * 63 / 64 = 126 red and 64 * 63 / 64 =
    // 63 green, so the right colour itself is not reached.
    CPainter::DrawGradientRect(&s.dc, rc, RGB(0, 0, 0), RGB(128, 64, 0));
    EXPECT_EQ(s.At(0, 0), RGB(0, 0, 0));
    // Band 63: (left * 1 + right * 63) / 64.
    EXPECT_EQ(s.At(63, 9), RGB(126, 63, 0));

    s.dc.FillSolidRect(0, 0, 64, 10, RGB(100, 150, 200));
    CRect part(0, 0, 10, 10);
    // The plain average of 100, 150 and 200 would be 150; the expected 140 shows that the channels
    // are weighted. Column 10 is the first one outside the part and keeps its colour.
    CPainter::ColorBitmapToGray(s.dc.GetSafeHdc(), &part);
    EXPECT_EQ(s.At(9, 9), RGB(140, 140, 140));
    EXPECT_EQ(s.At(10, 0), RGB(100, 150, 200));
    CPainter::ColorBitmapToGray(nullptr, &part);

    Surface cube(40, 40, RGB(255, 255, 255));
    // The box is 30 wide, so its first third ends at column 5 + 10 = 15, where the light colour is
    // probed. Its right edge is 35, and the shadow is looked for beyond it, at column 36, inside
    // the 40-pixel surface.
    CRect box(5, 5, 35, 35);
    CPainter::DrawColorCube(&cube.dc, box, RGB(0, 0, 200), RGB(200, 200, 255), TRUE);
    EXPECT_EQ(cube.At(5, 20), RGB(0, 0, 200)) << "outlined in the first colour";
    EXPECT_GT(GetRValue(cube.At(15, 20)), 150) << "the two gradients meet at the first third";
    const COLORREF shadow = cube.At(36, 20);
    EXPECT_TRUE(shadow == RGB(0xAA, 0xAA, 0xAA) || shadow == RGB(0xBE, 0xBE, 0xBE)) << std::hex << shadow;
}
