// CRect and the Win32 rectangle rules: right and bottom edges are outside.
#include "mfc/afx.h"

#include <gtest/gtest.h>

TEST(GeometryTest, EdgesAndEmptiness)
{
    CRect r(10, 20, 30, 40);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 25)));
    EXPECT_FALSE(r.PtInRect(CPoint(15, 40)));
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    EXPECT_TRUE(CRect(5, 5, 4, 9).IsRectEmpty());
    EXPECT_EQ(r.CenterPoint(), CPoint(20, 30));
    r.TopLeft() = CPoint(0, 0);
    EXPECT_EQ(r, CRect(0, 0, 30, 40));
}

TEST(GeometryTest, IntersectUnionSubtract)
{
    CRect out;
    EXPECT_TRUE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
    EXPECT_EQ(out, CRect(5, 5, 10, 10));
    // Touching rectangles do not intersect, and the result is all zero.
    EXPECT_FALSE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    EXPECT_TRUE(out.IsRectNull());
    EXPECT_TRUE(out.UnionRect(CRect(0, 0, 0, 0), CRect(3, 3, 6, 6)));
    EXPECT_EQ(out, CRect(3, 3, 6, 6));
    EXPECT_TRUE(out.UnionRect(CRect(0, 0, 2, 2), CRect(3, 3, 6, 6)));
    EXPECT_EQ(out, CRect(0, 0, 6, 6));
    // A full-height strip off the left side leaves a rectangle; a hole does not.
    EXPECT_TRUE(out.SubtractRect(CRect(0, 0, 10, 10), CRect(-1, -1, 4, 11)));
    EXPECT_EQ(out, CRect(4, 0, 10, 10));
    EXPECT_TRUE(out.SubtractRect(CRect(0, 0, 10, 10), CRect(2, 2, 4, 4)));
    EXPECT_EQ(out, CRect(0, 0, 10, 10));
}

TEST(GeometryTest, MovingAndInflating)
{
    CRect r(0, 0, 10, 10);
    r.OffsetRect(5, -5);
    EXPECT_EQ(r, CRect(5, -5, 15, 5));
    r.InflateRect(1, 2);
    EXPECT_EQ(r, CRect(4, -7, 16, 7));
    r.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(5, -5, 13, 3));
    r.MoveToXY(0, 0);
    EXPECT_EQ(r, CRect(0, 0, 8, 8));
    CRect n(10, 10, 0, 0);
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(0, 0, 10, 10));
    EXPECT_EQ(CPoint(LPARAM(MAKELONG(-3, 70))), CPoint(-3, 70));
    EXPECT_EQ(CPoint(3, 4) - CPoint(1, 1), CSize(2, 3));
}
