// CGdipImageCtrl and CImageDrawer: loading from files, empty holders, and the alpha-aware
// nine-grid drawn on a memory surface.
#include "GdipImage.h"
#include "common/varnex_test_util.h"

#include <gtest/gtest.h>

using namespace vxtest;

// A new holder is empty, which shows as width 0 and a null image. The same object then loads a
// good file and a bad one, so the zeros afterwards prove that a failed load drops the picture held
// before instead of keeping it.
TEST(GdipImage, FileLoadsAndFailuresLeaveAnEmptyHolder)
{
    Folder folder;
    CGdipImageCtrl image;
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(image.GetImage(), nullptr);
    EXPECT_TRUE(image.LoadImage(folder.Save(L"a.png", Solid(7, 5, RGB(1, 2, 3))).c_str()));
    EXPECT_EQ(image.Width(), 7u);
    EXPECT_EQ(image.Height(), 5u);
    EXPECT_FALSE(image.LoadImage(folder.Write(L"b.png", "no picture").c_str()));
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(image.GetImage(), nullptr);
    EXPECT_FALSE(image.Load(L"NO_SUCH_RESOURCE"));
    EXPECT_EQ(image.GetImage(), nullptr);
}

TEST(GdipImage, NineGridKeepsTheCornersAndHonoursAlpha)
{
    Folder folder;
    // 12 x 12: a transparent top-left pixel, red corners, green edges and middle.
    QImage pic(12, 12, QImage::Format_ARGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The grid lines lie 4 pixels in from each side, so x or y of 0 to 3 and 8 to 11
            // belong to corners.
            const bool corner = (x < 4 || x >= 8) && (y < 4 || y >= 8);
            pic.setPixel(x, y, corner ? qRgba(200, 0, 0, 255) : qRgba(0, 200, 0, 255));
        }
    pic.setPixel(0, 0, qRgba(0, 0, 0, 0));
    CGdipImageCtrl image;
    ASSERT_TRUE(image.LoadImage(folder.Save(L"grid.png", pic).c_str()));
    const COLORREF ground = RGB(9, 9, 9);
    Surface s(50, 40, ground);
    CRect dst(5, 5, 45, 35);
    // The colour argument plays no part.
    CImageDrawer::DrawStrtchTranparentBkgnd(&s.dc, &image, &dst, nullptr, RGB(1, 2, 3));
    EXPECT_EQ(s.At(5, 5), ground);
    // Unscaled corners put source pixel (2, 2) at (7, 7), and source pixel (10, 10) at (43, 33),
    // since 45 - 12 + 10 = 43 and 35 - 12 + 10 = 33.
    EXPECT_EQ(s.At(7, 7), RGB(200, 0, 0));
    EXPECT_EQ(s.At(43, 33), RGB(200, 0, 0));
    EXPECT_EQ(s.At(25, 20), RGB(0, 200, 0));
    EXPECT_EQ(s.At(25, 6), RGB(0, 200, 0));
    EXPECT_EQ(s.At(46, 20), ground);

    Surface nothing(10, 10, ground);
    // Zero for the last two arguments, or a null image, must draw nothing.
    CImageDrawer::DrawPosImage(&nothing.dc, &image, 0, 0, 10, 10, 0, 0);
    CImageDrawer::DrawPosImage(&nothing.dc, nullptr, &dst);
    EXPECT_EQ(nothing.At(5, 5), ground);
}
