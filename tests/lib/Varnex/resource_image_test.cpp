// Images from the program's resources: bitmaps by id through the resource chain, pictures of
// any kind through the picture loader and GDI+, and resources that are not pictures.
#include "GdipImage.h"
#include "res/varnex_test_ids.h"
#include "common/varnex_test_util.h"

#include <gtest/gtest.h>

using namespace vxtest;

TEST(ResourceImages, BitmapsByIdFromTheResourceChain)
{
    CBitmapEx bmp;
    ASSERT_TRUE(bmp.LoadBitmapEx(UINT(IDB_VX_STRIP)));
    EXPECT_EQ(bmp.Width(), 8);
    EXPECT_EQ(bmp.Height(), 4);
    const auto px = Pixels(static_cast<HBITMAP>(bmp.GetSafeHandle()));
    EXPECT_EQ(px[0], RGB(37, 99, 235));
    EXPECT_EQ(px[7], kKey);
    EXPECT_FALSE(bmp.LoadBitmapEx(UINT(999)));
    EXPECT_EQ(bmp.GetSafeHandle(), nullptr);
    EXPECT_EQ(bmp.Width(), 0);
}

TEST(ResourceImages, PicturesOfAnyKindThroughThePictureLoader)
{
    CBitmapEx bmp;
    ASSERT_TRUE(bmp.LoadImage(UINT(IDP_VX_PICTURE), L"PNG", nullptr, RGB(255, 255, 255)));
    EXPECT_EQ(bmp.Width(), 6);
    const auto px = Pixels(static_cast<HBITMAP>(bmp.GetSafeHandle()));
    EXPECT_EQ(px[0], RGB(255, 255, 255));  // transparent over the background
    EXPECT_EQ(px[1], RGB(22, 163, 74));
    // Bytes that are no picture, and a resource that is not there: an empty holder.
    EXPECT_FALSE(bmp.LoadImage(UINT(IDR_VX_TEXT), RT_RCDATA, nullptr, 0));
    EXPECT_EQ(bmp.GetSafeHandle(), nullptr);
    ASSERT_TRUE(bmp.LoadImage(UINT(IDP_VX_PICTURE), L"PNG", nullptr, 0));
    EXPECT_FALSE(bmp.LoadImage(UINT(998), L"PNG", nullptr, 0));
    EXPECT_EQ(bmp.GetSafeHandle(), nullptr);
}

TEST(ResourceImages, GdiPlusImagesKeepTheirBytesOnlyWhileTheyRead)
{
    CGdipImageCtrl image(UINT(IDP_VX_PICTURE), L"PNG", nullptr);
    ASSERT_NE(image.GetImage(), nullptr);
    EXPECT_EQ(image.Width(), 6u);
    EXPECT_EQ(image.Height(), 2u);
    // Drawn with its alpha: the transparent column leaves the surface.
    Surface s(10, 4, RGB(9, 9, 9));
    CRect dst(0, 0, 6, 2);
    CImageDrawer::DrawPosImage(&s.dc, &image, &dst);
    EXPECT_EQ(s.At(0, 0), RGB(9, 9, 9));
    EXPECT_EQ(s.At(3, 1), RGB(22, 163, 74));

    CGdipImageCtrl text(UINT(IDR_VX_TEXT), UINT(10), nullptr);
    EXPECT_EQ(text.GetImage(), nullptr);
    EXPECT_EQ(text.Width(), 0u);
    EXPECT_FALSE(image.Load(L"#303", RT_RCDATA));
    EXPECT_EQ(image.GetImage(), nullptr);
}
