// The self-drawn tip: created hidden and topmost, shown at a point sized to its text without
// taking the focus, the number form that neither shows nor hides, and its look.
#include "Painter.h"
#include "ToolTipEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

CRect WindowRect(const CWnd& w)
{
    CRect r;
    ::GetWindowRect(w.GetSafeHwnd(), &r);
    return r;
}

// The extent the tip measures its text with: the tip font in its own DC.
CSize Extent(CToolTipCtrolEx& tip, LPCWSTR text)
{
    CSize size;
    CPainter::GetStringRect(&tip, nullptr, HFONT(tip.GetFont()->GetSafeHandle()), text, size);
    return size;
}

} // namespace

TEST(SelfDrawnTip, CreateNeedsAParentAndMakesAHiddenTopmostToolWindow)
{
    CToolTipCtrolEx orphan;
    EXPECT_FALSE(orphan.Create(nullptr));
    EXPECT_EQ(orphan.GetSafeHwnd(), nullptr);
    EXPECT_EQ(orphan.GetTipText(), CString(L"提示"));

    Spy spy;
    CToolTipCtrolEx tip;
    ASSERT_TRUE(tip.Create(spy.wnd()));
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetStyle() & WS_POPUP, DWORD(WS_POPUP));
    EXPECT_EQ(tip.GetExStyle() & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), DWORD(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    // Owned by nobody: the parent only has to exist.
    EXPECT_EQ(::GetParent(tip.GetSafeHwnd()), nullptr);
    EXPECT_EQ(WindowRect(tip).Size(), CSize(130, 21));
    // Its own font, the 12-pixel tip face.
    LOGFONTW lf{};
    ASSERT_NE(tip.GetFont(), nullptr);
    tip.GetFont()->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_STREQ(lf.lfFaceName, L"新宋体");
}

TEST(SelfDrawnTip, ShowTipTextSizesToTheTextPlusMarginWithoutTakingTheFocus)
{
    Spy spy;
    HWND edit = spy.Child(L"EDIT", WS_BORDER, 10, 10, 100, 22, 7);
    ::SetFocus(edit);
    kit::PumpMessages(20);
    ASSERT_EQ(::GetFocus(), edit);
    CToolTipCtrolEx tip;
    ASSERT_TRUE(tip.Create(spy.wnd()));

    const std::wstring longText(300, L'长');
    struct Case {
        const char* name;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"no text: the margin alone", nullptr},
        {"empty text", L""},
        {"an ampersand is text", L"A&B"},
        {"Chinese", L"张伟 138 0013 8000"},
        // Wider than the screen: neither wrapped nor cut.
        {"very long", longText.c_str()},
    };
    int x = 40;
    for (const Case& c : cases) {
        tip.ShowWindow(SW_HIDE);
        tip.ShowTipText(c.text, x, 50);
        const CSize want = c.text && *c.text ? Extent(tip, c.text) : CSize(0, 0);
        EXPECT_TRUE(tip.IsWindowVisible()) << c.name;
        EXPECT_EQ(WindowRect(tip), CRect(CPoint(x, 50), want + CSize(10, 5))) << c.name;
        EXPECT_EQ(tip.GetTipText(), CString(c.text ? c.text : L"")) << c.name;
        EXPECT_EQ(::GetFocus(), edit) << c.name;
        x += 7;
    }
    EXPECT_GT(WindowRect(tip).Width(), ::GetSystemMetrics(SM_CXSCREEN));

    // The 10 x 5 empty tip: a black frame round the pale fill.
    tip.ShowTipText(nullptr, 40, 50);
    ASSERT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(tip.GetSafeHwnd(), 4, 2) == RGB(255, 255, 225); }));
    EXPECT_EQ(kit::SurfacePixel(tip.GetSafeHwnd(), 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(kit::SurfacePixel(tip.GetSafeHwnd(), 9, 4), RGB(0, 0, 0));
    EXPECT_EQ(kit::SurfacePixel(tip.GetSafeHwnd(), 1, 1), RGB(255, 255, 225));
}

TEST(SelfDrawnTip, TextIsDrawnCentredOnOneLine)
{
    Spy spy;
    CToolTipCtrolEx tip;
    ASSERT_TRUE(tip.Create(spy.wnd()));
    tip.ShowTipText(L"WWW", 30, 30);
    const HWND h = tip.GetSafeHwnd();
    const CRect r = WindowRect(tip);
    int dark = 0, left = r.Width(), right = 0;
    ASSERT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(h, 1, 1) == RGB(255, 255, 225); }));
    for (int y = 1; y < r.Height() - 1; ++y)
        for (int x = 1; x < r.Width() - 1; ++x) {
            const COLORREF c = kit::SurfacePixel(h, x, y);
            if (GetRValue(c) < 128) {
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GT(dark, 0);
    // Centred: the margins either side differ by a pixel or two at most.
    EXPECT_LE(std::abs(left - (r.Width() - 1 - right)), 2);
}

TEST(SelfDrawnTip, ShowTipNumberKeepsVisibilityAndTakesTheBareExtent)
{
    Spy spy;
    CToolTipCtrolEx tip;
    ASSERT_TRUE(tip.Create(spy.wnd()));

    // Hidden stays hidden, yet moved and sized.
    tip.ShowTipNumber(-42, 100, 120);
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetTipText(), CString(L"-42"));
    EXPECT_EQ(WindowRect(tip), CRect(CPoint(100, 120), Extent(tip, L"-42")));

    // Shown stays shown, resized to the text alone (no margin).
    tip.ShowTipText(L"hello", 10, 10);
    ASSERT_TRUE(tip.IsWindowVisible());
    tip.ShowTipNumber(7, 60, 70);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(WindowRect(tip), CRect(CPoint(60, 70), Extent(tip, L"7")));
}
