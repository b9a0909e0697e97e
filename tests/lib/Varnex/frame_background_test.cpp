// The dialogs' background with the project's skin: the fill (one colour or a fade) and the
// skin frame's bottom picture across the foot, copied whole to the target.
#include "FrameBackground.h"
#include "common/varnex_test_util.h"
#include "common/project_skin.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vxtest;

namespace {

using vltest::ThemePath;

// Paints the dialog background onto an off-screen surface and compares single pixels with the
// skin's own bottom picture. The theme must be applied first, because the frame record that
// supplies the picture comes from the resource manager. The colours of the picture's first and
// last lines then serve as markers for where it was drawn, in a framed plain fill, a framed fade
// and an unframed fill.
TEST(FrameBackground, FillAndSkinFootReachTheTarget)
{
    CString theme = ThemePath();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, 0)) << "the skin is drawn by the build";
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    ASSERT_TRUE(frame && frame->BottomBkImageInUse.Height() > 1) << "the skin has no frame bottom picture";
    CBitmapEx& band = frame->BottomBkImageInUse;
    const int h = band.Height();
    const std::vector<COLORREF> picture = Pixels(static_cast<HBITMAP>(band.GetSafeHandle()));
    // The pixels run row by row from the top, so a picture 10 wide and 4 high has its last line
    // starting at index 30.
    const COLORREF line = picture.front(), foot = picture[size_t(band.Width()) * size_t(h - 1)];
    ASSERT_NE(line, foot) << "a picture whose lines differ shows where it was drawn";

    constexpr int W = 120, H = 90;
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, CRect(0, 0, W, H), nullptr, 0));
    CRect client;
    wnd.GetClientRect(&client);
    // The expected rows are counted from H, so the client area must be exactly as large as the
    // target.
    ASSERT_EQ(client.Size(), CSize(W, H));

    constexpr COLORREF white = RGB(255, 255, 255), cream = 0xF9F5E6;
    struct Case {
        const char* name;
        COLORREF top, bottom;
        bool framed;
    };
    for (const Case& c : {Case {"one colour, framed", white, white, true}, Case {"fading, framed", white, cream, true},
                          Case {"one colour, no frame", cream, cream, false}}) {
        SCOPED_TRACE(c.name);
        Surface target(W, H, kKey);
        PaintFrameBackground(&wnd, &target.dc, c.top, c.bottom, c.framed);
        EXPECT_EQ(target.At(W - 1, 0), c.top);
        if (c.framed) {
            EXPECT_EQ(target.At(3, H - h), line);
            EXPECT_EQ(target.At(W - 1, H - 1), foot) << "the picture spans the whole width";
            // The row just above the picture: with h = 30 the picture fills rows 60 to 89 and this
            // reads row 59.
            const COLORREF above = target.At(3, H - h - 1);
            EXPECT_NE(above, line) << "the band is higher than its picture";
            // Compares two truths: with one colour the row above must still equal the top colour,
            // and with a fade it must have moved away from it.
            EXPECT_EQ(above == c.top, c.top == c.bottom) << "the fill fades down to the band";
        } else {
            EXPECT_EQ(target.At(3, H - 1), c.bottom) << "no band without the frame";
        }
    }
    wnd.DestroyWindow();
}

} // namespace
