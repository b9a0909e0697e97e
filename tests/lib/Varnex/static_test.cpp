// The skinned static: its arrow glyphs, its text taken from the dialog item, its colours and
// its tip.
#include "StaticEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <set>

using namespace vxtest;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kArrow = RGB(25, 85, 95);

using Dots = std::set<std::pair<int, int>>;

// The pixels of the 20 x 20 surface in `colour`.
Dots In(Surface& s, COLORREF colour)
{
    Dots out;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (s.At(x, y) == colour)
                out.insert({x, y});
    return out;
}

// Rows of 7, 5, 3 and 1 pixels: row r starts at (x + r, y + r) and runs along x, or (with
// `swap`) the same with x and y exchanged; `dir` -1 walks the rows the other way.
Dots Triangle(int x, int y, bool swap, int dir = 1)
{
    const int len[4] = {7, 5, 3, 1};
    Dots out;
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < len[r]; ++j) {
            if (!swap)
                out.insert({x + r + j, y + r});
            else
                out.insert({y + dir * r, x + r + j});
        }
    return out;
}

struct HostedStatic {
    Spy spy;
    CStaticEx st;
    explicit HostedStatic(LPCWSTR text, DWORD style = 0)
    {
        st.SubclassWindow(spy.Child(L"STATIC", style, 10, 10, 120, 24, 401, text));
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return st.GetSafeHwnd(); }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                n += kit::SurfacePixel(hwnd(), x, y) == c ? 1 : 0;
        return n;
    }
    void Repaint()
    {
        ::InvalidateRect(hwnd(), nullptr, TRUE);
        ::UpdateWindow(hwnd());
        kit::PumpMessages(20);
    }
};

LOGFONTW Heavy()
{
    LOGFONTW lf{};
    lf.lfHeight = 20;
    lf.lfWeight = FW_HEAVY;
    wcscpy(lf.lfFaceName, L"DejaVu Sans");
    return lf;
}

} // namespace

TEST(StaticArrow, EachKindSetsItsPixels)
{
    const int rows[4] = {7, 5, 3, 1};
    const CRect r(0, 0, 20, 20);
    // x0 = (20 - 7) / 2 = 6, y0 = (20 - 4) / 2 = 8.
    struct Case {
        int kind;
        Dots glyph;
        COLORREF plateTop;  // white: no plate
    };
    const Case cases[] = {
        {eArrowDown, Triangle(6, 8, false), kWhite},
        {eArrowDownPlate, Triangle(6, 8, false), RGB(232, 249, 255)},
        {eArrowDownPlatePressed, Triangle(8, 10, false), RGB(192, 225, 243)},
        // Right: column x = 6 + r, from y = 6 + r (y0 lowered to 6, x0 taken as y).
        {eArrowRight, Triangle(6, 6, true), kWhite},
        // Left: column x = 9 - r, from y = 6 + r.
        {eArrowLeft, Triangle(6, 9, true, -1), kWhite},
        {0, {}, kWhite},
        {48, {}, kWhite},
    };
    for (const Case& c : cases) {
        Surface s(20, 20, kWhite);
        CStaticEx::DrawArrow(&s.dc, r, c.kind, kArrow, rows);
        EXPECT_EQ(In(s, kArrow), c.glyph) << "kind " << c.kind;
        EXPECT_EQ(s.At(1, 1), c.plateTop) << "kind " << c.kind;
        // The plate leaves the outer ring alone.
        EXPECT_EQ(s.At(0, 0), kWhite) << "kind " << c.kind;
    }
    // Plain kinds take the caller's colour; the plated ones always their own.
    Surface plain(20, 20, kWhite), plated(20, 20, kWhite);
    CStaticEx::DrawArrow(&plain.dc, r, eArrowDown, RGB(1, 2, 3), rows);
    CStaticEx::DrawArrow(&plated.dc, r, eArrowDownPlate, RGB(1, 2, 3), rows);
    EXPECT_EQ(plain.At(6, 8), RGB(1, 2, 3));
    EXPECT_EQ(plated.At(6, 8), kArrow);
}

TEST(StaticEx, AttachingSetsTheFontNotifyStyleAndSkinPart)
{
    HostedStatic h(L"Name");
    EXPECT_TRUE(h.st.GetStyle() & SS_NOTIFY);
    EXPECT_EQ(h.st.m_hSkinWnd, h.hwnd());
    EXPECT_NE(h.st.SendMessage(WM_GETFONT), 0);
}

TEST(StaticEx, ShowsTheDialogTextUntilGivenItsOwnAndAgainWhenThatIsEmpty)
{
    HostedStatic h(L"WWW");
    LOGFONTW lf = Heavy();
    h.st.SetStaticFont(&lf);
    h.st.SetTextColor(RGB(0, 0, 200));
    h.Repaint();
    EXPECT_GT(h.Count(RGB(0, 0, 200)), 0);
    h.st.SetWindowTextEx(L"");
    h.Repaint();
    EXPECT_GT(h.Count(RGB(0, 0, 200)), 0);
    h.st.SetWindowText(L"");
    h.st.SetWindowTextEx(L"");
    h.Repaint();
    EXPECT_EQ(h.Count(RGB(0, 0, 200)), 0);
}

TEST(StaticEx, DisabledTextIsGreyWhateverTheTextColour)
{
    HostedStatic h(L"WWW");
    LOGFONTW lf = Heavy();
    h.st.SetStaticFont(&lf);
    h.st.SetTextColor(RGB(0, 0, 200));
    h.st.EnableWindow(FALSE);
    h.Repaint();
    EXPECT_EQ(h.Count(RGB(0, 0, 200)), 0);
    EXPECT_GT(h.Count(RGB(158, 158, 158)), 0);
}

TEST(StaticEx, BackgroundColourShowsAtTheNextPaintOnly)
{
    HostedStatic h(L"");
    h.st.SetBkgndColor(RGB(0, 150, 0));
    kit::PumpMessages(30);
    EXPECT_NE(kit::SurfacePixel(h.hwnd(), 60, 12), RGB(0, 150, 0));
    h.Repaint();
    EXPECT_EQ(kit::SurfacePixel(h.hwnd(), 60, 12), RGB(0, 150, 0));
    // An arrow switched on with kind 0 draws nothing.
    h.st.m_bDrawArrow = TRUE;
    h.Repaint();
    EXPECT_EQ(h.Count(RGB(0, 150, 0)), 120 * 24);
}

TEST(StaticEx, TipIsCreatedOnceAndFollowsTheText)
{
    HostedStatic h(L"x");
    h.st.SetWindowTextEx(L"first");
    h.st.EnableToolTipEx(TRUE);
    HWND tip = h.st.GetToolTip().GetSafeHwnd();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(h.st.GetToolTip().GetDelayTime(TTDT_AUTOMATIC), 100);
    h.st.EnableToolTipEx(TRUE);
    EXPECT_EQ(h.st.GetToolTip().GetSafeHwnd(), tip);
    h.st.SetWindowTextEx(L"second");
    CString text;
    h.st.GetToolTip().GetText(text, &h.st, UINT_PTR(h.hwnd()));
    EXPECT_EQ(text, CString(L"second"));
}
