// The own tip windows: when a relayed move starts a tip, how long it waits and stays, what
// stops it, and how it looks. Timings are checked with slack: the loop wakes a few
// milliseconds late.
#include "NorToolTip.h"
#include "PhoneToolTip.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr int kSlackMs = 250;

// A parent at the screen's origin with one registered child window (the tool) and one that
// is not registered.
template <class Tip>
struct TipBench {
    Spy spy{400, 300, {}};
    HWND tool = spy.Child(L"STATIC", 0, 50, 50, 100, 40, 11, L"tool");
    HWND other = spy.Child(L"STATIC", 0, 200, 50, 100, 40, 12, L"other");
    Tip tip;

    TipBench()
    {
        EXPECT_TRUE(tip.Create(spy.wnd()));
        tip.AddTool(CWnd::FromHandle(tool), L"电话本", nullptr);
        tip.Activate(TRUE);
    }
    // The owner's relay of a message of `hwnd` with the pointer at screen (x, y).
    void Relay(HWND hwnd, int x, int y, UINT message = WM_MOUSEMOVE)
    {
        ::SetCursorPos(x, y);
        MSG m{};
        m.hwnd = hwnd;
        m.message = message;
        m.lParam = MAKELPARAM(x, y);
        tip.RelayEvent(&m);
    }
    bool Visible() const { return (::GetWindowLongW(tip.GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0; }
    // Milliseconds until the tip is visible (or hidden), -1 when it does not come in time.
    int WaitFor(bool visible, int timeoutMs)
    {
        const DWORD start = ::GetTickCount();
        if (!kit::PumpUntil([&] { return Visible() == visible; }, timeoutMs))
            return -1;
        return int(::GetTickCount() - start);
    }
};

template <class Tip>
class TipTiming : public ::testing::Test {};

struct NorDelay {
    using Tip = CNorToolTip;
    static constexpr int kDelay = 800;
};
struct InfoDelay {
    using Tip = CXInfoTip;
    static constexpr int kDelay = 1200;
};
using TipKinds = ::testing::Types<NorDelay, InfoDelay>;
TYPED_TEST_SUITE(TipTiming, TipKinds);

// Shows once the pointer has rested for the kind's delay after the last move, stays for
// nine 500-ms ticks, then goes by itself although the pointer has not moved.
TYPED_TEST(TipTiming, ShowsAfterDelayAndGoesAfterNineTicks)
{
    TipBench<typename TypeParam::Tip> b;
    b.Relay(b.tool, 60, 60);
    kit::PumpMessages(TypeParam::kDelay + kSlackMs);
    EXPECT_FALSE(b.Visible()) << "the first move only records where the pointer came in";

    b.Relay(b.tool, 70, 60);
    kit::PumpMessages(300);
    b.Relay(b.tool, 80, 62);  // the last move restarts the delay
    const int shown = b.WaitFor(true, TypeParam::kDelay + 2 * kSlackMs);
    ASSERT_GE(shown, TypeParam::kDelay - 50);
    EXPECT_LE(shown, TypeParam::kDelay + kSlackMs);
    EXPECT_EQ(b.tip.GetText(), CString(L"电话本"));

    CRect rc;
    ::GetWindowRect(b.tip.GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(80, 82)) << "20 pixels below the pointer";

    const int gone = b.WaitFor(false, 4500 + 2 * kSlackMs);
    EXPECT_GE(gone, 4500 - 50);
    EXPECT_LE(gone, 4500 + kSlackMs);
    EXPECT_TRUE(b.tip.IsPopped());
}

TYPED_TEST(TipTiming, MoveOnTheLastPointDoesNotRestart)
{
    TipBench<typename TypeParam::Tip> b;
    b.Relay(b.tool, 60, 60);
    const DWORD start = ::GetTickCount();
    b.Relay(b.tool, 70, 60);
    kit::PumpMessages(TypeParam::kDelay / 2);
    b.Relay(b.tool, 70, 60);
    ASSERT_TRUE(kit::PumpUntil([&] { return b.Visible(); }, TypeParam::kDelay + kSlackMs));
    EXPECT_LE(int(::GetTickCount() - start), TypeParam::kDelay + kSlackMs);
}

TYPED_TEST(TipTiming, PointerOutsideTheParentAtShowTimeNeverShows)
{
    TipBench<typename TypeParam::Tip> b;
    b.Relay(b.tool, 60, 60);
    b.Relay(b.tool, 70, 60);
    ::SetCursorPos(600, 500);  // off the parent before the delay ends
    kit::PumpMessages(TypeParam::kDelay + 600 + kSlackMs);
    EXPECT_FALSE(b.Visible());
}

TYPED_TEST(TipTiming, InactiveIgnoresMovesButClicksPop)
{
    TipBench<typename TypeParam::Tip> b;
    b.tip.Activate(FALSE);
    b.Relay(b.tool, 60, 60);
    b.Relay(b.tool, 70, 60);
    EXPECT_FALSE(b.tip.IsTracking());
    kit::PumpMessages(TypeParam::kDelay + kSlackMs);
    EXPECT_FALSE(b.Visible());

    // A shown tip (started by the owner) still goes on any button press or a leave.
    for (UINT press : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_MOUSELEAVE}) {
        CPoint at(70, 60);
        b.tip.Show(L"tip", &at);
        ASSERT_TRUE(kit::PumpUntil([&] { return b.Visible(); }, TypeParam::kDelay + kSlackMs)) << press;
        b.Relay(b.tool, 70, 60, press);
        EXPECT_FALSE(b.Visible()) << press;
        EXPECT_TRUE(b.tip.IsPopped()) << press;
        kit::PumpMessages(300);
        EXPECT_FALSE(b.Visible()) << "pending timers only stop themselves, " << press;
    }
}

// Moves over a window that is not registered leave the plain tip alone; the hyperlink's tip
// hides at once but keeps its timers.
TEST(TipKinds, MoveOffEveryTool)
{
    TipBench<CNorToolTip> nor;
    nor.Relay(nor.tool, 60, 60);
    nor.Relay(nor.tool, 70, 60);
    ASSERT_GE(nor.WaitFor(true, 800 + kSlackMs), 0);
    nor.Relay(nor.other, 210, 60);
    EXPECT_TRUE(nor.Visible());

    TipBench<CXInfoTip> info;
    info.Relay(info.tool, 60, 60);
    info.Relay(info.tool, 70, 60);
    ASSERT_GE(info.WaitFor(true, 1200 + kSlackMs), 0);
    info.Relay(info.other, 210, 60);
    EXPECT_FALSE(info.Visible());
    EXPECT_FALSE(info.tip.IsPopped());
}

TEST(TipKinds, ShowDelayZeroShowsOnTheFirstTick)
{
    TipBench<CNorToolTip> b;
    b.tip.SetShowDelay(0);
    b.Relay(b.tool, 60, 60);
    b.Relay(b.tool, 70, 60);
    EXPECT_GE(b.WaitFor(true, 200), 0);
}

TEST(TipTools, RegisteringAgainReplacesAndDelToolHides)
{
    TipBench<CNorToolTip> b;
    HICON icon = MakeIcon(16, 16, RGB(0, 128, 0));
    b.tip.AddTool(CWnd::FromHandle(b.tool), L"second", icon);
    ASSERT_EQ(b.tip.GetToolCount(), 1);
    EXPECT_EQ(b.tip.FindTool(b.tool)->text, CString(L"second"));
    EXPECT_EQ(b.tip.FindTool(b.tool)->icon, icon);

    b.Relay(b.tool, 60, 60);
    b.Relay(b.tool, 70, 60);
    EXPECT_EQ(b.tip.GetIconSize(), CSize(16, 16)) << "twice the icon's hot spot";
    ASSERT_GE(b.WaitFor(true, 800 + kSlackMs), 0);
    b.tip.DelTool(CWnd::FromHandle(b.tool));
    EXPECT_FALSE(b.Visible());
    EXPECT_EQ(b.tip.GetToolCount(), 0);
    b.tip.SetIcon(nullptr);
    EXPECT_EQ(b.tip.GetIconSize(), CSize(0, 0));
    DestroyIcon(icon);
}

TEST(TipCreate, NullParentFailsWithTheStockFontSet)
{
    CNorToolTip tip;
    EXPECT_EQ(tip.GetFontPtr(), nullptr);
    EXPECT_FALSE(tip.Create(nullptr));
    ASSERT_NE(tip.GetFontPtr(), nullptr);
    EXPECT_EQ(HFONT(*tip.GetFontPtr()), HFONT(::GetStockObject(DEFAULT_GUI_FONT)));
    EXPECT_EQ(tip.GetSafeHwnd(), nullptr);
}

TEST(TipCreate, HiddenTopmostToolWindowWithoutOwner)
{
    Spy spy;
    CXInfoTip tip;
    ASSERT_TRUE(tip.Create(spy.wnd()));
    const HWND h = tip.GetSafeHwnd();
    EXPECT_EQ(::GetWindowLongW(h, GWL_STYLE) & (WS_POPUP | WS_VISIBLE), LONG(WS_POPUP));
    EXPECT_EQ(::GetWindowLongW(h, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              LONG(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    EXPECT_EQ(::GetParent(h), nullptr);
    CRect rc;
    ::GetWindowRect(h, &rc);
    EXPECT_EQ(rc.Size(), CSize(130, 21));
    // The platform's width limit for tips is not this window's business.
    EXPECT_EQ(::SendMessageW(h, TTM_SETMAXTIPWIDTH, 0, 40), 0);
}

// Pale yellow, framed in black, the text measured plus 10 x 4 (the hyperlink's tip: 10 x 5),
// drawn in one line even when it holds a line break.
TEST(TipLook, FillFrameAndSize)
{
    TipBench<CNorToolTip> nor;
    nor.tip.SetShowDelay(0);
    nor.tip.AddTool(CWnd::FromHandle(nor.tool), L"拨号 dial\nnext", nullptr);
    nor.Relay(nor.tool, 60, 60);
    nor.Relay(nor.tool, 70, 60);
    ASSERT_GE(nor.WaitFor(true, 300), 0);
    kit::PumpMessages(30);
    CSize text;
    nor.tip.GetStringRect(nullptr, L"拨号 dial\nnext", &text);
    CRect rc;
    ::GetWindowRect(nor.tip.GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.Size(), CSize(text.cx + 10, text.cy + 4));
    CSize first, second;
    nor.tip.GetStringRect(nullptr, L"拨号 dial", &first);
    nor.tip.GetStringRect(nullptr, L"next", &second);
    EXPECT_GE(text.cx, first.cx + second.cx) << "measured as one line";
    const HWND h = nor.tip.GetSafeHwnd();
    EXPECT_EQ(kit::SurfacePixel(h, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(kit::SurfacePixel(h, rc.Width() - 1, rc.Height() - 1), RGB(0, 0, 0));
    EXPECT_EQ(kit::SurfacePixel(h, 1, 1), RGB(255, 255, 225));

    TipBench<CXInfoTip> info;
    CPoint at(70, 60);
    info.tip.Show(L"拨号 dial", &at);
    ASSERT_GE(info.WaitFor(true, 1200 + kSlackMs), 0);
    info.tip.GetStringRect(nullptr, L"拨号 dial", &text);
    ::GetWindowRect(info.tip.GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.Size(), CSize(text.cx + 10, text.cy + 5));

    CSize none(7, 7);
    info.tip.GetStringRect(nullptr, nullptr, &none);
    EXPECT_EQ(none, CSize(0, 0));
}

} // namespace

// --- the callout tip ---------------------------------------------------------------------------

namespace {

constexpr UINT kCells = 720;  // red, red, blue, green, blue cells of 12 x 12

int CaptionWidth(CPhoneToolTip& tip, LPCWSTR text)
{
    CDC* dc = tip.GetDC();
    CFont* old = dc->SelectObject(tip.GetFontPtr());
    CRect rc(0, 0, 0, 0);
    dc->DrawText(text, -1, &rc, DT_CALCRECT | DT_NOPREFIX);
    dc->SelectObject(old);
    tip.ReleaseDC(dc);
    return rc.Width();
}

struct CalloutBench {
    Spy spy{400, 300, {}};
    CPhoneToolTip tip;
    CalloutBench() { EXPECT_TRUE(tip.Create(spy.wnd())); }
    // Shows the tip as started at screen (x, y), the pointer resting there.
    bool ShowAt(int x, int y)
    {
        ::SetCursorPos(x, y);
        tip.SetShowDelay(0);
        CPoint at(x, y);
        tip.Show(L"", &at);
        return kit::PumpUntil([&] { return (::GetWindowLongW(tip.GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0; }, 500);
    }
};

} // namespace

TEST(Callout, CaptionSizesTheTipAndPlacesTheArrow)
{
    CalloutBench b;
    const int w = CaptionWidth(b.tip, L"接听话机 incoming");
    ASSERT_GT(w, 0);
    b.tip.AppendTipItem(L"接听话机 incoming", 1, eMenuTipCaption, -1);
    EXPECT_EQ(b.tip.GetTipWidth(), w + 20);
    EXPECT_EQ(b.tip.GetArrowOffset(), w / 2 - 1);
    b.tip.AppendTipItem(L"当前接听来电号码", 2, eMenuTipHeader, -1);
    EXPECT_EQ(b.tip.GetTipWidth(), 130);
    EXPECT_EQ(b.tip.GetArrowOffset(), w / 2 - 1) << "the arrow stays where the caption put it";
}

TEST(Callout, LinesLayOutBelowTheArrowAndTheWindowIsShaped)
{
    CalloutBench b;
    b.tip.SetItemLeftImageList(kCells, 12);
    b.tip.AppendTipItem(L"去电号码", 1, eMenuTipCaption, -1);
    b.tip.AppendTipItem(L"当前接听来电号码", 2, eMenuTipHeader, -1);
    b.tip.AppendTipItem(L"13800138000", 3, eMenuTipItem, 3);
    b.tip.AppendTipItem(L"02161234567", 4, eMenuTipItem, -1);
    b.tip.AppendTipItem(L"never shown", 5, eMenuTipType(3), -1);
    ASSERT_TRUE(b.ShowAt(200, 100));
    kit::PumpMessages(30);
    const HWND h = b.tip.GetSafeHwnd();
    CRect rc;
    ::GetWindowRect(h, &rc);
    EXPECT_EQ(rc.Size(), CSize(130, 102)) << "14 + 4 x 22; the fifth line's kind is ignored";
    EXPECT_EQ(rc.TopLeft(), CPoint(200 - b.tip.GetArrowOffset(), 126));
    const int tops[4] = {11, 33, 52, 74};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.tip.GetItem(i)->rcItem.top, tops[i]) << i;
    EXPECT_EQ(b.tip.GetItem(0)->bFirst, 1);

    // The entry's image is the strip's fourth cell (columns 36 to 47), unscaled, 10 pixels in;
    // its text starts 27 pixels in.
    const tagPhoneTipItem* entry = b.tip.GetItem(2);
    EXPECT_EQ(entry->rcImage.left, 10);
    EXPECT_EQ(entry->rcText.left, 27);
    EXPECT_EQ(entry->crText, RGB(105, 170, 200));
    EXPECT_EQ(kit::SurfacePixel(h, 10, entry->rcImage.top + 2), RGB(0, 255, 0));
    EXPECT_EQ(kit::SurfacePixel(h, 21, entry->rcImage.top + 2), RGB(0, 255, 0));
    EXPECT_EQ(kit::SurfacePixel(h, 22, entry->rcImage.top + 2), RGB(255, 255, 255));
    EXPECT_EQ(kit::SurfacePixel(h, 5, b.tip.GetItem(1)->rcItem.top + 2), RGB(237, 237, 237)) << "header band";

    // The shape: the rounded body from y 8 down, and the arrow on its top edge.
    HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(h, shape), ERROR);
    const int a = b.tip.GetArrowOffset();
    struct {
        int x, y;
        bool in;
    } points[] = {{5, 20, true},     {128, 100, true}, {a + 6, 1, true}, {a + 6, 6, true}, {a + 2, 7, true},
                  {5, 4, false},     {a - 3, 7, false}, {a + 16, 4, false}, {125, 7, false}};
    for (const auto& p : points)
        EXPECT_EQ(bool(::PtInRegion(shape, p.x, p.y)), p.in) << p.x << "," << p.y;
    ::DeleteObject(shape);
}

TEST(Callout, DisplayPositionResetAndEmptyList)
{
    CalloutBench b;
    EXPECT_FALSE(b.ShowAt(200, 100)) << "no lines: nothing shows";
    b.tip.AppendTipItem(L"去电号码", 1, eMenuTipCaption, -1);
    b.tip.SetDisplayPos(CPoint(50, 40));
    ASSERT_TRUE(b.ShowAt(200, 100));
    CRect rc;
    ::GetWindowRect(b.tip.GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(50 - b.tip.GetArrowOffset(), 40));

    b.tip.Reset();
    EXPECT_EQ(b.tip.GetItemCount(), 0);
    b.tip.AppendTipItem(L"去电号码", 1, eMenuTipCaption, -1);
    ASSERT_TRUE(b.ShowAt(210, 110));
    ::GetWindowRect(b.tip.GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(210 - b.tip.GetArrowOffset(), 136)) << "the start position again";

    // A tip that never had a window still owns and frees its lines.
    CPhoneToolTip windowless;
    windowless.AppendTipItem(L"x", 1, eMenuTipItem, -1);
    EXPECT_EQ(windowless.GetItemCount(), 1);
}
