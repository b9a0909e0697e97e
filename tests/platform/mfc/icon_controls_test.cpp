// Icons on the standard controls: BS_ICON buttons and SS_ICON statics (BM_SETIMAGE,
// STM_SETICON), DrawState with DST_ICON, CDC::DrawIcon and CBitmap::LoadBitmap.
#include "mfc_test_util.h"

#include <gtest/gtest.h>

#include <vector>

using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

// Puts a generated icon on controls and device contexts and checks the outcome pixel by pixel.
// RedIcon makes an icon that is solid red but for its transparent corner, so the number of red
// pixels tells whether it was drawn whole and the corner tells where it starts. The control test
// sends each control its icon, lets it paint, reads its surface and then asks for the handle back.
// The drawing test does the same on a memory DC, where probes on either side of the icon's edges
// fix its place and size.
const COLORREF kIconRed = RGB(255, 0, 0);

// A square red icon whose top-left pixel is transparent.
HICON RedIcon(int size)
{
    // These pixels are 0xAARRGGBB, while a COLORREF keeps red in its low byte, so the same red is
    // 0x000000FF in kIconRed.
    std::vector<uint32_t> colour(size_t(size * size), 0xFFFF0000);
    HBITMAP color = CreateBitmap(size, size, 1, 32, colour.data());
    // Rows of a monochrome CreateBitmap are padded to 16 bits: both size 8 and size 16 give 2
    // bytes.
    int stride = ((size + 15) / 16) * 2;
    std::vector<uint8_t> maskBits(size_t(stride * size), 0);
    // The top bit of a byte is its leftmost pixel, so only (0, 0) is marked.
    maskBits[0] = 0x80;  // 1 = transparent
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO ii;
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = CreateIconIndirect(&ii);
    // CreateIconIndirect copies both bitmaps, so the originals are still ours to delete.
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

HWND Parent()
{
    return CreateWindowExW(0, mfctest::PlainClass(), L"icons", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
}

int RedPixels(HWND h, int w, int ht)
{
    int n = 0;
    // Only an exact match counts, so a blended or dimmed red adds nothing.
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x)
            n += SurfacePixel(h, x, y) == kIconRed;
    return n;
}

} // namespace

TEST(IconControlsTest, ButtonsAndStaticsDrawTheirIcons)
{
    HICON icon = RedIcon(16);
    ASSERT_NE(icon, nullptr);
    WindowGuard parent(Parent());
    struct Case {
        const char* name;
        LPCWSTR cls;
        DWORD style;
        UINT msg;
        WPARAM wParam;
        // BM_SETIMAGE and STM_SETIMAGE take the image type in wParam and the handle in lParam;
        // STM_SETICON takes the handle in wParam.
        bool iconInLParam;
        int w, h;
    } cases[] = {
        {"push button", L"Button", BS_PUSHBUTTON | BS_ICON, BM_SETIMAGE, IMAGE_ICON, true, 60, 30},
        {"check box", L"Button", BS_AUTOCHECKBOX | BS_ICON, BM_SETIMAGE, IMAGE_ICON, true, 80, 24},
        {"icon static, STM_SETICON", L"Static", SS_ICON, STM_SETICON, 0, false, 50, 50},
        {"centred icon static, STM_SETIMAGE", L"Static", SS_ICON | SS_CENTERIMAGE, STM_SETIMAGE, IMAGE_ICON, true, 50,
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGuard ctl(CreateWindowExW(0, c.cls, L"text", WS_CHILD | WS_VISIBLE | c.style, 10, 10, c.w, c.h, parent,
                                        nullptr, nullptr, nullptr));
        LPARAM l = c.iconInLParam ? reinterpret_cast<LPARAM>(icon) : 0;
        WPARAM wp = c.iconInLParam ? c.wParam : reinterpret_cast<WPARAM>(icon);
        // These messages return the image they replace, which is null for a new control.
        EXPECT_EQ(SendMessageW(ctl, c.msg, wp, l), 0) << "no image before";
        UpdateWindow(ctl);
        PumpMessages(30);
        RECT r;
        // Read after the icon is set, because a plain icon static shrinks from 50 x 50 to 16 x 16.
        GetClientRect(ctl, &r);
        int red = RedPixels(ctl, r.right, r.bottom);
        // The whole icon but its transparent pixel, and nothing else red.
        EXPECT_EQ(red, 16 * 16 - 1);
        // The wstring makes this compare the text of the class names, not their addresses.
        if (c.cls == std::wstring(L"Static") && !(c.style & SS_CENTERIMAGE)) {
            // An icon static takes the icon's size, the icon at its corner.
            EXPECT_EQ(r.right, 16);
            EXPECT_EQ(r.bottom, 16);
            EXPECT_NE(SurfacePixel(ctl, 0, 0), kIconRed);
            EXPECT_EQ(SurfacePixel(ctl, 1, 0), kIconRed);
        } else {
            // Centred in what the control has for it.
            EXPECT_EQ(SurfacePixel(ctl, r.right / 2, r.bottom / 2), kIconRed);
            EXPECT_NE(SurfacePixel(ctl, 1, 1), kIconRed);
        }
        HICON back = c.msg == STM_SETICON ? reinterpret_cast<HICON>(SendMessageW(ctl, STM_GETICON, 0, 0))
                                          : reinterpret_cast<HICON>(SendMessageW(
                                                ctl, c.cls == std::wstring(L"Button") ? BM_GETIMAGE : STM_GETIMAGE,
                                                IMAGE_ICON, 0));
        // The control hands back the very handle it was given, so the icon must outlive its use
        // there.
        EXPECT_EQ(back, icon);
    }

    // A disabled icon button shows it embossed, no longer red.
    WindowGuard disabled(CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_ICON, 10, 10, 60,
                                         30, parent, nullptr, nullptr, nullptr));
    SendMessageW(disabled, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    UpdateWindow(disabled);
    EXPECT_EQ(RedPixels(disabled, 60, 30), 0);
    DestroyIcon(icon);
}

TEST(IconControlsTest, DrawStateAndDrawIconPutTheIconOnADc)
{
    HICON icon = RedIcon(8);
    ASSERT_NE(icon, nullptr);
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(40, 20, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bmp);
    // A bitmap made from null bits has undefined contents, so it needs a known background before
    // the probes mean anything.
    mem.FillSolidRect(0, 0, 40, 20, RGB(255, 255, 255));

    EXPECT_TRUE(mem.DrawIcon(2, 2, icon));
    // A zero size asks for the image's own size. The cast on the null brush picks between the
    // HBRUSH and CBrush overloads.
    EXPECT_TRUE(mem.DrawState(CPoint(20, 2), CSize(0, 0), icon, DST_ICON | DSS_NORMAL, static_cast<HBRUSH>(nullptr)));
    // The first icon covers 2 to 9 both ways, so (9, 9) is its last pixel and (10, 10) is outside.
    // The second covers x 20 to 27, which leaves (28, 2) white.
    struct Probe {
        int x, y;
        COLORREF expected;
    } probes[] = {
        {2, 2, RGB(255, 255, 255)},  // the transparent pixel
        {3, 2, kIconRed}, {9, 9, kIconRed}, {10, 10, RGB(255, 255, 255)},
        {20, 2, RGB(255, 255, 255)}, {27, 9, kIconRed}, {28, 2, RGB(255, 255, 255)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(mem.GetPixel(p.x, p.y), p.expected) << p.x << "," << p.y;

    // Disabled: the same shape, in the 3-D shadow and highlight colours.
    mem.FillSolidRect(0, 0, 40, 20, RGB(255, 255, 255));
    EXPECT_TRUE(mem.DrawState(CPoint(2, 2), CSize(0, 0), icon, DST_ICON | DSS_DISABLED, static_cast<HBRUSH>(nullptr)));
    EXPECT_EQ(mem.GetPixel(5, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_FALSE(mem.DrawState(CPoint(2, 2), CSize(0, 0), static_cast<HICON>(nullptr), DST_ICON,
                               static_cast<HBRUSH>(nullptr)));
    // The bitmap is destroyed before the DC, being declared later, so it has to be selected out
    // first.
    mem.SelectObject(old);
    DestroyIcon(icon);

    // A bitmap resource that is not there leaves the object empty.
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(54321));
    EXPECT_EQ(missing.m_hObject, nullptr);
}
