// GDI+ images: loading from files and streams, DrawImage with a source rectangle and image
// attributes onto a DC, alpha, smoothing and rounded paths.
#include "image_fixtures.h"
#include "image_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgfix;
using namespace imgtest;
using namespace Gdiplus;

namespace {

// Packed as 0xAARRGGBB with full alpha, the layout of both a QImage ARGB32 pixel and a GDI+ ARGB,
// so one value can go through setPixel and later into a Color without reordering bytes.
constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;

// 4 x 4 in four 2 x 2 quadrants: red, green / blue, white.
QImage Quadrants()
{
    QImage q(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            q.setPixel(x, y, y < 2 ? (x < 2 ? R : G) : (x < 2 ? B : W));
    return q;
}

// The caller owns the returned stream and must Release it. TRUE in CreateStreamOnHGlobal hands the
// memory block to the stream, which frees it with its last reference, so nothing here calls
// GlobalFree.
IStream* StreamOf(const Bytes& bytes)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // A movable block of size zero has no memory to lock, so the copy is skipped for empty input.
    if (!bytes.empty())
        std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    IStream* s = nullptr;
    CreateStreamOnHGlobal(mem, TRUE, &s);
    return s;
}

// Blended channels may round either way, so one step of difference is allowed. Opaque pixels are
// compared exactly instead.
void ExpectNear(COLORREF got, int r, int g, int b)
{
    EXPECT_NEAR(GetRValue(got), r, 1);
    EXPECT_NEAR(GetGValue(got), g, 1);
    EXPECT_NEAR(GetBValue(got), b, 1);
}

} // namespace

TEST(GdiplusTest, ImagesFromFilesAndStreams)
{
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    // Startup has to succeed before the first Bitmap is made, and the shutdown at the end comes
    // after each bitmap has been deleted.
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);

    TempFolder dir;
    std::wstring png = dir.Write(L"q.png", PngOf(Quadrants()));
    std::wstring junk = dir.Write(L"junk.png", Bytes{'x', 'y', 'z'});
    struct Case {
        const char* name;
        Bitmap* bitmap;
        Status status;
        UINT w, h;
    };
    IStream* good = StreamOf(PngOf(Quadrants()));
    IStream* bad = StreamOf(Bytes{1, 2, 3, 4});
    Case cases[] = {
        {"file", new Bitmap(png.c_str(), FALSE), Ok, 4, 4},
        {"stream", Bitmap::FromStream(good), Ok, 4, 4},
        {"missing file", Bitmap::FromFile(dir.Path(L"none.png").c_str()), FileNotFound, 0, 0},
        {"not a picture", new Bitmap(junk.c_str()), UnknownImageFormat, 0, 0},
        {"stream of junk", new Bitmap(bad), UnknownImageFormat, 0, 0},
    };
    // The streams are let go before the bitmaps are looked at, so the checks below also show that
    // a bitmap does not need its caller's reference.
    good->Release();
    bad->Release();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bitmap->GetLastStatus(), c.status);
        EXPECT_EQ(c.bitmap->GetWidth(), c.w);
        EXPECT_EQ(c.bitmap->GetHeight(), c.h);
        // Drawing what failed to load draws nothing.
        MemSurface s(4, 4, RGB(7, 7, 7));
        Graphics g(s.dc);
        g.DrawImage(c.bitmap, 0, 0);
        // Pixel (3, 3) lies in the white quadrant: a loaded picture turns it from 7, 7, 7 to
        // white, a failed one leaves the background.
        EXPECT_EQ(GetPixel(s.dc, 3, 3), c.status == Ok ? RGB(255, 255, 255) : RGB(7, 7, 7));
        delete c.bitmap;
    }
    GdiplusShutdown(token);
}

TEST(GdiplusTest, DrawImageTakesTheSourcePartScaledWithAttributes)
{
    Bitmap bmp(4, 4);
    QImage q = Quadrants();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bmp.SetPixel(x, y, Color(ARGB(q.pixel(x, y))));
    ImageAttributes flip;
    // Samples that fall past the image's edge are mirrored back into it, so an edge pixel is not
    // blended with emptiness when the picture is stretched.
    flip.SetWrapMode(WrapModeTileFlipXY);

    struct Case {
        const char* name;
        RectF dest;
        RectF src;
        POINT at;
        COLORREF want;
    };
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255),
                   back = RGB(9, 9, 9);
    // Each case draws the src part into dest and reads the device pixel at. Stretching {0, 2, 2,
    // 2} to 8 x 8 scales by 4, so pixel (7, 0) samples near (1.9, 2.1), beside red, green and
    // white, and must still be pure blue. With dest {4, 0, -4, 4} the columns run backwards, so
    // pixel (0, 0) shows source column 3 of the top row, which is green.
    const Case cases[] = {
        {"one quadrant, unscaled", {1, 1, 2, 2}, {2, 0, 2, 2}, {1, 1}, green},
        {"nothing outside the destination", {1, 1, 2, 2}, {2, 0, 2, 2}, {3, 3}, back},
        {"a quadrant stretched: no bleed from its neighbours", {0, 0, 8, 8}, {0, 2, 2, 2}, {7, 0}, blue},
        {"the same, its other corner", {0, 0, 8, 8}, {0, 2, 2, 2}, {0, 7}, blue},
        {"a column squeezed", {0, 0, 1, 4}, {3, 0, 1, 4}, {0, 3}, white},
        {"negative width mirrors", {4, 0, -4, 4}, {0, 0, 4, 4}, {0, 0}, green},
        {"the whole image", {2, 2, 4, 4}, {0, 0, 4, 4}, {2, 2}, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface s(8, 8, back);
        Graphics g(s.dc);
        EXPECT_EQ(g.DrawImage(&bmp, c.dest, c.src.X, c.src.Y, c.src.Width, c.src.Height, UnitPixel, &flip), Ok);
        EXPECT_EQ(GetPixel(s.dc, c.at.x, c.at.y), c.want);
    }
    MemSurface s(4, 4, back);
    Graphics g(s.dc);
    EXPECT_EQ(g.DrawImage(nullptr, RectF(0, 0, 1, 1)), InvalidParameter);
    EXPECT_EQ(g.DrawImage(&bmp, RectF(0, 0, 1, 1), 0, 0, 1, 1, UnitInch), InvalidParameter);
    // A DC's origin moves what GDI+ draws on it.
    SetViewportOrgEx(s.dc, 2, 1, nullptr);
    g.DrawImage(&bmp, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), red);  // logical (0, 0) is device (2, 1) now
    // With the origin back at zero GetPixel reads device positions again: red at (2, 1) and
    // background at (0, 0) show that the pixel was moved.
    SetViewportOrgEx(s.dc, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(s.dc, 2, 1), red);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), back);
}

TEST(GdiplusTest, AlphaFromThePixelsAndFromAColourMatrix)
{
    Bitmap bmp(2, 1);
    bmp.SetPixel(0, 0, Color(128, 255, 0, 0));  // half-transparent red
    bmp.SetPixel(1, 0, Color(255, 0, 0, 255));  // opaque blue

    MemSurface s(2, 2, RGB(255, 255, 255));
    Graphics g(s.dc);
    g.DrawImage(&bmp, 0, 0);
    // Alpha 128 over white leaves 127/255 of the white: green and blue become 127, while red is
    // 255 in both layers.
    ExpectNear(GetPixel(s.dc, 0, 0), 255, 127, 127);
    EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(0, 0, 255));

    ColorMatrix half;
    for (int i = 0; i < 5; ++i)
        half.m[i][i] = 1;
    // Entry [3][3] scales alpha, and the ones on the rest of the diagonal keep the colours. Alpha
    // 128 becomes 64, so red over white has 255 - 64 = 191 in green and blue. Opaque blue drops to
    // about 128, which leaves 127 in red and green.
    half.m[3][3] = 0.5f;
    ImageAttributes attrs;
    attrs.SetColorMatrix(&half);
    g.DrawImage(&bmp, RectF(0, 1, 2, 1), 0, 0, 2, 1, UnitPixel, &attrs);
    ExpectNear(GetPixel(s.dc, 0, 1), 255, 191, 191);
    ExpectNear(GetPixel(s.dc, 1, 1), 127, 127, 255);

    // Into a bitmap, then out as a GDI bitmap over a background colour.
    Bitmap canvas(2, 1);
    Graphics into(&canvas);
    into.DrawImage(&bmp, 0, 0);
    HBITMAP flat = nullptr;
    // The picture is flattened onto black, so the half-transparent red comes out as 128, 0, 0. The
    // caller owns the returned bitmap and deletes it below.
    ASSERT_EQ(canvas.GetHBITMAP(Color(0, 0, 0), &flat), Ok);
    MemSurface t(2, 1, RGB(1, 1, 1));
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, flat);
    BitBlt(t.dc, 0, 0, 2, 1, src, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(flat);
    ExpectNear(GetPixel(t.dc, 0, 0), 128, 0, 0);
    EXPECT_EQ(GetPixel(t.dc, 1, 0), RGB(0, 0, 255));
}

TEST(GdiplusTest, RoundedPathsFillInsideTheirCorners)
{
    // A 20 x 20 rectangle with corners of radius 6, as the rounded frames build it.
    GraphicsPath path;
    // Each arc is given by its bounding square, so its side is the diameter, 2 x 6. Angles run
    // clockwise from the right: 180 to 270 is the top left corner. Successive arcs are joined by
    // straight lines, and CloseFigure adds the left edge.
    const REAL d = 12;
    path.AddArc(0.f, 0.f, d, d, 180, 90);
    path.AddArc(20 - d, 0.f, d, d, 270, 90);
    path.AddArc(20 - d, 20 - d, d, d, 0, 90);
    path.AddArc(0.f, 20 - d, d, d, 90, 90);
    path.CloseFigure();
    SolidBrush brush(Color(255, 0, 0, 200));
    for (SmoothingMode mode : {SmoothingModeNone, SmoothingModeAntiAlias}) {
        SCOPED_TRACE(int(mode));
        MemSurface s(20, 20, RGB(255, 255, 255));
        Graphics g(s.dc);
        g.SetSmoothingMode(mode);
        EXPECT_EQ(g.GetSmoothingMode(), mode);
        ASSERT_EQ(g.FillPath(&brush, &path), Ok);
        EXPECT_EQ(GetPixel(s.dc, 10, 10), RGB(0, 0, 200));
        EXPECT_EQ(GetPixel(s.dc, 10, 1), RGB(0, 0, 200));  // the straight top edge
        // The corner's centre is (6, 6). The nearest point of this pixel, (1, 1), is about 7.1
        // away, more than the radius of 6, so even smoothing leaves it white.
        EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(255, 255, 255));  // outside the rounded corner
        EXPECT_EQ(GetPixel(s.dc, 19, 19), RGB(255, 255, 255));
    }
    MemSurface s(20, 20, RGB(255, 255, 255));
    Graphics g(s.dc);
    Pen pen(Color(255, 0, 128, 0), 1);
    ASSERT_EQ(g.DrawPath(&pen, &path), Ok);
    EXPECT_EQ(GetPixel(s.dc, 10, 10), RGB(255, 255, 255));  // an outline leaves the inside
    EXPECT_EQ(g.FillPath(nullptr, &path), InvalidParameter);
}
