// The off-screen DC: drawing reaches the target in one copy at the end, at the area's place,
// and leaves no GDI object behind.
#include "common/surface.h"
#include "mfc/gdi_object.h"
#include "mfc/memdc.h"

#include <gtest/gtest.h>

using vltest::Surface;

// The target's own colour, what is drawn, and marks at the area's corners.
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(200, 0, 0);
constexpr COLORREF kMark = RGB(0, 0, 200);

TEST(MemDC, AnAreaAwayFromTheOriginIsDrawnWithTheTargetsCoordinatesAndCopiedBackAtTheEnd)
{
    Surface target(60, 60, kPaper);
    {
        // The rectangle excludes its right and bottom edges, so it covers x 20 to 39 and y 30 to
        // 49. The two marks below are therefore its first and last pixels.
        CMemDC mem(&target.dc, CRect(20, 30, 40, 50));
        EXPECT_EQ(mem.GetRect(), CRect(20, 30, 40, 50));
        // The fill spans the whole 60 by 60 target, so a copy-back that strayed outside the area
        // would leave ink at (19,30) or (40,49).
        mem.FillSolidRect(0, 0, 60, 60, kInk);
        mem.SetPixel(20, 30, kMark);
        mem.SetPixel(39, 49, kMark);
        EXPECT_EQ(target.At(25, 35), kPaper) << "nothing reaches the target before the end";
    }
    // The pixels are read after the inner scope has closed, because the copy is made when `mem` is
    // destroyed.
    struct Case {
        int x, y;
        COLORREF want;
    } cases[] = {
        {20, 30, kMark},  {39, 49, kMark},  {30, 40, kInk},   {19, 30, kPaper},
        {20, 29, kPaper}, {40, 49, kPaper}, {39, 50, kPaper}, {0, 0, kPaper},
    };
    for (const Case& k : cases)
        EXPECT_EQ(target.At(k.x, k.y), k.want) << k.x << "," << k.y;
}

// Drawn over a list control's cell: only the clip box may change.
TEST(MemDC, CopiesBackOnlyTheClipBox)
{
    Surface s(50, 50, RGB(255, 255, 255));
    s.dc.IntersectClipRect(10, 10, 30, 30);
    {
        // With no rectangle given, the area is the clip box, here x and y from 10 to 29.
        CMemDC mem(&s.dc);
        EXPECT_EQ(mem.GetRect(), CRect(10, 10, 30, 30));
        // Drawn with the target's coordinates.
        mem->FillSolidRect(0, 0, 50, 50, RGB(200, 0, 0));
        mem->FillSolidRect(10, 10, 5, 5, RGB(0, 0, 200));
        EXPECT_EQ(s.At(20, 20), RGB(255, 255, 255)) << "nothing reaches the target before the end";
    }
    // The clip is lifted before the checks, which also look at points outside it, such as (5,5)
    // and (30,30).
    s.dc.SelectClipRgn(nullptr);
    struct Case {
        int x, y;
        COLORREF want;
    } cases[] = {{12, 12, RGB(0, 0, 200)}, {20, 20, RGB(200, 0, 0)}, {29, 29, RGB(200, 0, 0)},
                 {5, 5, RGB(255, 255, 255)}, {30, 30, RGB(255, 255, 255)}, {40, 15, RGB(255, 255, 255)}};
    for (const Case& k : cases)
        EXPECT_EQ(s.At(k.x, k.y), k.want) << k.x << "," << k.y;
}

// The owner-drawn statics and buttons start from the target's corner or its background.
TEST(MemDC, CollectsOffScreenAndCopiesBackToTheSamePlace)
{
    Surface target(80, 80, RGB(255, 255, 255));
    // This red corner has the size of the area used below, so with TargetOrigin the pixel (0,0) is
    // the one that ends up at (50,50).
    target.dc.FillSolidRect(0, 0, 10, 10, RGB(200, 0, 0));
    {
        // An area away from (0,0) with the target copied in: the target's corner comes along.
        CRect area(50, 50, 60, 60);
        CMemDC mem(&target.dc, area, CMemDC::Start::TargetOrigin);
        EXPECT_EQ(target.At(50, 50), RGB(255, 255, 255)) << "nothing reaches the target before the end";
        // The mark goes on top of the copied corner, still in the target's coordinates: it is the
        // last pixel of the area's first row.
        mem.SetPixel(59, 50, RGB(0, 0, 9));
    }
    EXPECT_EQ(target.At(50, 50), RGB(200, 0, 0));
    EXPECT_EQ(target.At(59, 50), RGB(0, 0, 9));
    EXPECT_EQ(target.At(49, 49), RGB(255, 255, 255));
    {
        // The colour has to be set before `mem` is constructed. Nothing is drawn into `mem`, so
        // the green found at (25,25) can only come from its start.
        target.dc.SetBkColor(RGB(0, 90, 0));
        CRect area(20, 20, 30, 30);
        CMemDC mem(&target.dc, area, CMemDC::Start::Background);
    }
    EXPECT_EQ(target.At(25, 25), RGB(0, 90, 0)) << "starts filled with the background colour";
    EXPECT_EQ(target.At(30, 30), RGB(255, 255, 255));
}

TEST(MemDC, PutsTheTargetsBitmapBackAndLeavesNoObjectBehind)
{
    Surface target(40, 40, kPaper);
    // Counted once the surface has made its own objects, so the comparison at the end covers what
    // CMemDC creates and nothing else.
    const size_t before = vl::mfc::gdi::LiveObjectCount();
    {
        CMemDC mem(&target.dc, CRect(0, 0, 40, 40));
        CBitmap* buffer = mem.GetCurrentBitmap();
        ASSERT_NE(buffer, nullptr);
        EXPECT_NE(buffer->GetSafeHandle(), HGDIOBJ(target.bitmap)) << "a bitmap of its own";
        mem.FillSolidRect(0, 0, 40, 40, kInk);
    }
    EXPECT_EQ(vl::mfc::gdi::LiveObjectCount(), before) << "the buffer was taken out of its DC and deleted";
    // The target must still have its own bitmap selected, or later drawing on it would go
    // elsewhere.
    EXPECT_EQ(target.dc.GetCurrentBitmap()->GetSafeHandle(), HGDIOBJ(target.bitmap));
    EXPECT_EQ(target.At(20, 20), kInk);
}

TEST(MemDC, AnEmptyAreaOrATargetWithoutADcDrawsNowhere)
{
    Surface target(30, 30, kPaper);
    const size_t before = vl::mfc::gdi::LiveObjectCount();
    // Zero width, zero height, and a rectangle whose right and bottom lie before its left and top.
    for (const CRect& area : {CRect(10, 10, 10, 20), CRect(10, 10, 20, 10), CRect(20, 20, 10, 10)}) {
        CMemDC mem(&target.dc, area);
        mem.FillSolidRect(0, 0, 30, 30, kInk);
        mem.SetPixel(10, 10, kInk);
    }
    EXPECT_EQ(target.At(10, 10), kPaper);
    EXPECT_EQ(target.At(15, 15), kPaper);
    // A CDC object with no HDC attached, unlike the null pointer tried further down.
    CDC none;
    {
        CMemDC mem(&none, CRect(0, 0, 10, 10));
        EXPECT_EQ(mem.GetSafeHdc(), nullptr);
        mem.FillSolidRect(0, 0, 10, 10, kInk);
    }
    { CMemDC mem(nullptr); }
    EXPECT_EQ(vl::mfc::gdi::LiveObjectCount(), before);
}
