// The gradient painter and the text measure of the utility library's painting helpers.
#include "Painter.h"
#include "common/varnex_test_util.h"

#include <gtest/gtest.h>

using namespace vxtest;

TEST(Painter, GradientPutsTheFirstColourAtTheTopOrTheLeft)
{
    const COLORREF a = RGB(200, 0, 0), b = RGB(0, 0, 200);
    struct Case {
        BOOL horizontal;
        int w, h;
        CPoint first, last;
    };
    // The end points sit on the first and last pixel of the gradient's direction, and both colours
    // must be met exactly there, also when the extent is larger than the number of colour steps.
    const Case cases[] = {
        {FALSE, 10, 40, {5, 0}, {5, 39}},
        {TRUE, 40, 10, {0, 5}, {39, 5}},
        // Wider than 256: bands of extent / 256 pixels.
        {TRUE, 600, 4, {0, 0}, {599, 0}},
    };
    for (const Case& c : cases) {
        Surface s(c.w, c.h, RGB(255, 255, 255));
        CPainter::PaintGradiantRect(&s.dc, CRect(0, 0, c.w, c.h), a, b, c.horizontal, TRUE);
        EXPECT_EQ(s.At(c.first.x, c.first.y), a) << c.w;
        EXPECT_EQ(s.At(c.last.x, c.last.y), b) << c.w;
        // Across the blend the first colour fades.
        const int mx = c.horizontal ? c.w / 2 : c.w / 2, my = c.horizontal ? c.h / 2 : c.h / 2;
        // The middle must lie strictly between the two ends, which rules out a rectangle filled
        // with just one of the colours.
        EXPECT_LT(GetRValue(s.At(mx, my)), 200);
        EXPECT_GT(GetRValue(s.At(mx, my)), 0);
    }
    // A band of 600 / 256 = 2 pixels: pixels 0 and 1 share one colour.
    Surface s(600, 2, RGB(255, 255, 255));
    CPainter::PaintGradiantRect(&s.dc, CRect(0, 0, 600, 2), a, b, TRUE, TRUE);
    EXPECT_EQ(s.At(0, 0), s.At(1, 0));
    EXPECT_EQ(s.At(300, 0), s.At(301, 0));
}

TEST(Painter, GradientStaysInsideItsRectangle)
{
    Surface s(30, 30, RGB(255, 255, 255));
    CPainter::PaintGradiantRect(&s.dc, CRect(10, 10, 20, 20), RGB(1, 2, 3), RGB(4, 5, 6), FALSE, TRUE);
    // Right and bottom are exclusive: the rectangle from 10 to 20 covers pixels 10 to 19, so 20
    // must still be white, as must 9 on the other side.
    EXPECT_EQ(s.At(9, 15), RGB(255, 255, 255));
    EXPECT_EQ(s.At(20, 15), RGB(255, 255, 255));
    EXPECT_EQ(s.At(15, 20), RGB(255, 255, 255));
    EXPECT_EQ(s.At(10, 10), RGB(1, 2, 3));
    // Nothing for an empty rectangle or no DC.
    CPainter::PaintGradiantRect(&s.dc, CRect(5, 5, 5, 9), 0, 0, FALSE, TRUE);
    CPainter::PaintGradiantRect(nullptr, CRect(0, 0, 5, 5), 0, 0, FALSE, TRUE);
    // Both calls ask for black, so a white pixel shows that neither the rectangle of zero width
    // nor the missing DC led to any drawing.
    EXPECT_EQ(s.At(5, 5), RGB(255, 255, 255));
}

TEST(Painter, StringExtentGrowsWithTheTextAndIsZeroWithout)
{
    Surface s(10, 10, 0);
    // The third size starts at (5, 5), so the zero expected at the end must really be written and
    // cannot be left over from the start.
    CSize one, two, none(5, 5);
    CPainter::GetStringRect(nullptr, &s.dc, nullptr, L"W", one);
    CPainter::GetStringRect(nullptr, &s.dc, nullptr, L"WW", two);
    CPainter::GetStringRect(nullptr, &s.dc, nullptr, nullptr, none);
    EXPECT_GT(one.cx, 0);
    EXPECT_GT(one.cy, 0);
    EXPECT_GT(two.cx, one.cx);
    EXPECT_EQ(none, CSize(0, 0));
}
