// The own tip windows: when a relayed move starts a tip, how long it waits and stays, what
// stops it, and how it looks. Timings are checked with slack: the loop wakes a few
// milliseconds late.
#include "NorToolTip.h"
#include "skin_fake.h"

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
