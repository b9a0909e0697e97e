// Pictures from the test program's own resources (pictures/make_pictures.py): bitmaps,
// icons at a size, shared icons and cursors, the application's loaders, GDI+ images from
// resources the way the skin code reads them.
#include "image_test_util.h"

#include "mfc/image/image_object.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

namespace {

// Loads the test module's own bitmap, icon, cursor and PNG by number and checks their pixels,
// sizes, hot spots and handles. Colours are read by drawing onto a MemSurface and probing it, for
// icons through CentreOf. Ownership runs through the tests: what LoadImage returns is freed here,
// while handles from LoadIcon and LoadCursor are shared and come back the same on a second call.
// The last test follows such a cursor through a window class to the Qt cursor made from it. The
// numbers must match those the resources were built with.
constexpr int kStrip = 601, kIcon = 602, kCursor = 603, kDot = 604;

// Passing this module matters, because a null module asks for the system's own resources.
HINSTANCE Program()
{
    return AfxGetInstanceHandle();
}

// Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, so size must be the
// real one for the probe to hit the centre. The odd background matches none of the expected
// colours, so a transparent centre cannot pass.
COLORREF CentreOf(HICON icon, int size)
{
    MemSurface s(size, size, RGB(1, 2, 3));
    DrawIconEx(s.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    return GetPixel(s.dc, size / 2, size / 2);
}

} // namespace

TEST(ResourcePictureTest, BitmapsIconsAndCursorsById)
{
    HBITMAP strip = LoadBitmap(Program(), MAKEINTRESOURCE(kStrip));
    ASSERT_NE(strip, nullptr);
    {
        MemSurface s(3, 2, 0);
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, strip);
        BitBlt(s.dc, 0, 0, 3, 2, src, 0, 0, SRCCOPY);
        // The bitmap has to be out of the DC before it is deleted below.
        SelectObject(src, old);
        DeleteDC(src);
        // The seed writer's pattern: index (x * 3 + y * 5 + x * y) % 4 of red, green, blue, white.
        const COLORREF palette[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
        // At (2, 1) the index is 6 + 5 + 2 = 13, and 13 % 4 = 1, so green.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(GetPixel(s.dc, x, y), palette[(x * 3 + y * 5 + x * y) % 4]) << x << "," << y;
    }
    DeleteObject(strip);

    struct Case {
        const char* name;
        int cx, cy;
        UINT flags;
        int size;
        COLORREF centre;
    };
    // The centre colour tells which entry was used: the 16 pixel one is red and the 32 pixel one
    // green. A zero size with LR_DEFAULTSIZE means the system icon size.
    const Case icons[] = {
        {"the system size", 0, 0, LR_DEFAULTSIZE, 32, RGB(0, 255, 0)},
        {"16 x 16", 16, 16, 0, 16, RGB(255, 0, 0)},
        {"20 x 20 from the 32 x 32 entry", 20, 20, 0, 20, RGB(0, 255, 0)},
    };
    for (const Case& c : icons) {
        SCOPED_TRACE(c.name);
        HICON icon = static_cast<HICON>(LoadImage(Program(), MAKEINTRESOURCE(kIcon), IMAGE_ICON, c.cx, c.cy, c.flags));
        ASSERT_NE(icon, nullptr);
        ICONINFO ii;
        ASSERT_TRUE(GetIconInfo(icon, &ii));
        // An icon's hot spot is its centre, so 16 pixels give 8 and doubling it yields the size.
        EXPECT_EQ(int(ii.xHotspot) * 2, c.size);
        // GetIconInfo makes new bitmaps on each call, and the caller must delete them.
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        EXPECT_EQ(CentreOf(icon, c.size), c.centre);
        EXPECT_TRUE(DestroyIcon(icon));
    }

    struct Missing {
        const char* name;
        HINSTANCE module;
        LPCWSTR id;
        UINT type;
    };
    // The first row has a wrong id, the second a wrong type for a real id, and the last two a real
    // id and type without the module.
    const Missing missing[] = {
        {"no such bitmap", Program(), MAKEINTRESOURCE(999), IMAGE_BITMAP},
        {"an icon id that is a bitmap", Program(), MAKEINTRESOURCE(kStrip), IMAGE_ICON},
        {"no module: not a system cursor", nullptr, MAKEINTRESOURCE(kCursor), IMAGE_CURSOR},
        {"no module: bitmaps are not the system's", nullptr, MAKEINTRESOURCE(kStrip), IMAGE_BITMAP},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(LoadImage(m.module, m.id, m.type, 0, 0, 0), nullptr);
    }
}

TEST(ResourcePictureTest, LoadIconAndLoadCursorShareTheirHandles)
{
    HICON icon = LoadIcon(Program(), MAKEINTRESOURCE(kIcon));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIcon(Program(), MAKEINTRESOURCE(kIcon)), icon);
    EXPECT_TRUE(DestroyIcon(icon));  // a shared icon stays
    EXPECT_EQ(CentreOf(icon, 32), RGB(0, 255, 0));

    HCURSOR cursor = LoadCursor(Program(), MAKEINTRESOURCE(kCursor));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(LoadCursor(Program(), MAKEINTRESOURCE(kCursor)), cursor);
    ICONINFO ii;
    ASSERT_TRUE(GetIconInfo(cursor, &ii));
    // For a cursor the hot spot is the stored one, here (6, 0), and not the centre as with an
    // icon.
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 6u);
    EXPECT_EQ(ii.yHotspot, 0u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    EXPECT_EQ(LoadCursor(Program(), MAKEINTRESOURCE(999)), nullptr);

    // The application's loaders walk the resource chain.
    CWinApp app(L"pictures");
    // The same shared handles as above, so the class loaders end in the same cache as the plain
    // functions.
    EXPECT_EQ(app.LoadIcon(UINT(kIcon)), icon);
    EXPECT_EQ(app.LoadCursor(UINT(kCursor)), cursor);
    EXPECT_EQ(app.LoadStandardCursor(IDC_HAND), LoadCursor(nullptr, IDC_HAND));
    EXPECT_EQ(app.LoadIcon(UINT(999)), nullptr);
}

TEST(ResourcePictureTest, GdiplusImagesFromResourcesInGlobalMemory)
{
    // As the skin's image holder does it: the resource's bytes in a movable block that stays
    // locked while the image lives, a stream on it that leaves the block alone.
    HRSRC found = FindResource(Program(), MAKEINTRESOURCE(kDot), L"PNG");
    ASSERT_NE(found, nullptr);
    DWORD size = SizeofResource(Program(), found);
    const void* bytes = LockResource(LoadResource(Program(), found));
    ASSERT_NE(bytes, nullptr);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    void* locked = GlobalLock(mem);
    std::memcpy(locked, bytes, size);
    IStream* stream = nullptr;
    // FALSE keeps the release of the stream from freeing the block, which this test frees itself.
    ASSERT_EQ(CreateStreamOnHGlobal(mem, FALSE, &stream), S_OK);
    Gdiplus::Bitmap* image = Gdiplus::Bitmap::FromStream(stream);
    // Only this test's reference goes; pixels are read after this, so the image has to keep hold
    // of what it needs.
    stream->Release();
    ASSERT_EQ(image->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(image->GetWidth(), 2u);
    Gdiplus::Color c;
    image->GetPixel(1, 0, &c);
    // Alpha 0x80 with full blue, a half-transparent pixel and not premultiplied.
    EXPECT_EQ(c.GetValue(), 0x800000FFu);
    {
        MemSurface s(2, 2, RGB(255, 255, 255));
        Gdiplus::Graphics g(s.dc);
        // Source and target are both 2 x 2, so nothing is scaled and each pixel can be checked by
        // itself.
        g.DrawImage(image, Gdiplus::RectF(0, 0, 2, 2), 0, 0, 2, 2, Gdiplus::UnitPixel);
        EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(255, 255, 255));  // fully transparent
        // Blue has no red of its own, so what is left is white's share: 255 * (255 - 128) / 255 =
        // 127, give or take rounding.
        EXPECT_NEAR(GetRValue(GetPixel(s.dc, 1, 0)), 127, 1);
    }
    // The image goes first, since it may still read from the block until it is deleted.
    delete image;
    GlobalUnlock(mem);
    GlobalFree(mem);

    Gdiplus::Bitmap* strip = Gdiplus::Bitmap::FromResource(Program(), MAKEINTRESOURCE(kStrip));
    EXPECT_EQ(strip->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(strip->GetWidth(), 3u);
    EXPECT_EQ(strip->GetHeight(), 2u);
    delete strip;
    // A failed load still returns an object, so the status has to be asked and the object deleted.
    Gdiplus::Bitmap* none = Gdiplus::Bitmap::FromResource(Program(), MAKEINTRESOURCE(kDot));
    EXPECT_NE(none->GetLastStatus(), Gdiplus::Ok);  // a PNG is not a bitmap resource
    EXPECT_EQ(none->GetWidth(), 0u);
    delete none;
}

TEST(ResourcePictureTest, WindowsShowTheirClassCursorByHitTest)
{
    HCURSOR hand = LoadCursor(Program(), MAKEINTRESOURCE(kCursor));
    ASSERT_NE(hand, nullptr);
    LPCWSTR cls = AfxRegisterWndClass(0, hand, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HWND hwnd = CreateWindowExW(0, cls, L"cursor", WS_POPUP | WS_VISIBLE | WS_THICKFRAME, 10, 10, 100, 80, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    struct Case {
        const char* name;
        int hit;
        HCURSOR want;
    };
    const Case cases[] = {
        {"client area: the class cursor", HTCLIENT, hand},
        {"left edge", HTLEFT, LoadCursor(nullptr, IDC_SIZEWE)},
        {"bottom edge", HTBOTTOM, LoadCursor(nullptr, IDC_SIZENS)},
        {"top-left corner", HTTOPLEFT, LoadCursor(nullptr, IDC_SIZENWSE)},
        {"caption", HTCAPTION, LoadCursor(nullptr, IDC_ARROW)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case, so that a cursor left by the one before cannot pass for the
        // answer.
        SetCursor(nullptr);
        // The low word carries the hit-test code and the high word the mouse message, so no real
        // pointer movement is needed.
        SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(c.hit, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), c.want);
    }
    // Over a window the pointer takes the cursor's own pixels and hot spot.
    QCursor shape;
    // True means that shape was filled from the cursor's own picture; a system cursor such as the
    // arrow gives false.
    ASSERT_TRUE(vl::mfc::image::CustomCursor(hand, shape));
    EXPECT_EQ(shape.shape(), Qt::BitmapCursor);
    EXPECT_EQ(shape.hotSpot(), QPoint(6, 0));
    EXPECT_FALSE(vl::mfc::image::CustomCursor(LoadCursor(nullptr, IDC_ARROW), shape));
    DestroyWindow(hwnd);
    // The current cursor is not tied to the window, so the arrow is put back for whatever runs
    // next.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}
