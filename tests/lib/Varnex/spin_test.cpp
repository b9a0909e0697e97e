// The limit-aware spin button: its range reading, the greyed arrows and the buddy edit
// followed through the thread's message hook.
#include "MySpinButtonCtrl.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// How many pixels of a colour a rectangle of the window's surface holds.
int Count(HWND h, const CRect& rc, COLORREF c)
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            n += kit::SurfacePixel(h, x, y) == c ? 1 : 0;
    return n;
}

struct SpinOnSpy {
    Spy spy{300, 200, {WM_NOTIFY}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    CEdit edit;
    CMySpinButtonCtrl spin;
    explicit SpinOnSpy(DWORD style = 0, bool withBuddy = true)
    {
        if (withBuddy)
            edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 34), parent.get(), 11);
        spin.Create(WS_CHILD | WS_VISIBLE | style, CRect(120, 10, 140, 50), parent.get(), 12);
        if (withBuddy)
            spin.SetBuddy(&edit);
        kit::PumpMessages(10);
    }
    int Notices() { return int(spy.Of(WM_NOTIFY).size()); }
    void Paint()
    {
        spin.Invalidate(FALSE);
        spin.UpdateWindow();
        kit::PumpMessages(10);
    }
};

} // namespace

TEST(SpinButton, DefaultRangeIsReversedAndGreysTheArrowBeyondItsEnd)
{
    SpinOnSpy s(0, false);
    s.spin.SetPos32(100);
    s.spin.UpdateSpinState();
    EXPECT_TRUE(s.spin.IsReversed());
    EXPECT_EQ(s.spin.GetLimitState(), 1);
    s.Paint();
    HWND h = s.spin.GetSafeHwnd();
    const CRect up(1, 1, 19, 19), down(1, 21, 19, 39);
    EXPECT_GT(Count(h, up, RGB(0, 0, 0)), 0) << "the up arrow still goes";
    EXPECT_EQ(Count(h, down, RGB(0, 0, 0)), 0) << "the down arrow would pass 100";
    EXPECT_GT(Count(h, down, ::GetSysColor(COLOR_BTNSHADOW)), 0);

    // Inside the range nothing is greyed.
    s.spin.SetPos32(50);
    s.spin.UpdateSpinState();
    EXPECT_EQ(s.spin.GetLimitState(), 0);
    s.Paint();
    EXPECT_GT(Count(h, up, RGB(0, 0, 0)), 0);
    EXPECT_GT(Count(h, down, RGB(0, 0, 0)), 0);
}

TEST(SpinButton, BuddyTextIsFollowedAndLimitedToTheRange)
{
    SpinOnSpy s;
    s.spin.SetRange32(0, 2000);
    EXPECT_TRUE(s.spin.IsBuddyEdit());
    EXPECT_TRUE(CMySpinButtonCtrl::IsHookInstalled());
    EXPECT_FALSE(s.spin.IsReversed());

    struct Case {
        const wchar_t* typed;
        int pos, state;
    } cases[] = {
        {L"1\u00A0000", 1000, 0},  // digit groups kept apart by no-break spaces
        {L"5000", 2000, 1},        // beyond the upper end: the end
        {L"x", 0, 2},              // no leading number: 0
        {L"12abc", 12, 0},
    };
    for (const Case& c : cases) {
        const int before = s.Notices();
        s.edit.SetWindowText(c.typed);
        EXPECT_EQ(s.spin.GetTrackedPos(), c.pos) << c.typed;
        EXPECT_EQ(s.spin.GetLimitState(), c.state) << c.typed;
        EXPECT_EQ(s.Notices(), before + 1) << "the parent hears the change: " << c.typed;
    }
    // The same value again moves nothing, and the parent hears nothing.
    const int before = s.Notices();
    s.edit.SetWindowText(L"12");
    EXPECT_EQ(s.Notices(), before);
    EXPECT_EQ(s.spin.GetTrackedPos(), 12);
}

TEST(SpinButton, TheHookLivesWhileABuddyEditIsRegistered)
{
    {
        SpinOnSpy s;
        EXPECT_TRUE(CMySpinButtonCtrl::IsHookInstalled());
        s.spin.SetBuddy(nullptr);
        EXPECT_FALSE(CMySpinButtonCtrl::IsHookInstalled());
        s.spin.SetBuddy(&s.edit);
        EXPECT_TRUE(CMySpinButtonCtrl::IsHookInstalled());
        s.spin.DestroyWindow();
        EXPECT_FALSE(CMySpinButtonCtrl::IsHookInstalled());
    }
    // A buddy counts as an edit by the first four letters of its class, in any case.
    static ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"EDITlike";
        return RegisterClassW(&wc);
    }();
    (void)atom;
    SpinOnSpy s(0, false);
    HWND like = CreateWindowExW(0, L"EDITlike", L"", WS_CHILD, 0, 0, 10, 10, s.spy.hwnd(), nullptr, nullptr, nullptr);
    s.spin.SetBuddy(CWnd::FromHandle(like));
    EXPECT_TRUE(s.spin.IsBuddyEdit());
    s.spin.DestroyWindow();
    DestroyWindow(like);
    EXPECT_FALSE(CMySpinButtonCtrl::IsHookInstalled());
}

TEST(SpinButton, WrappingControlIsLeftToTheSystemLook)
{
    SpinOnSpy s(UDS_WRAP);
    s.spin.SetRange32(0, 10);
    EXPECT_FALSE(s.spin.IsBuddyEdit()) << "no tracking while wrapping";
    EXPECT_FALSE(s.spin.SetLimitArrows(TRUE)) << "UDS_WRAP keeps it off";
    const int before = s.Notices();
    s.edit.SetWindowText(L"7");
    EXPECT_EQ(s.Notices(), before);
}

TEST(SpinButton, ArrowClickToTheUpperEndGreysThatArrow)
{
    SpinOnSpy s(0, false);
    s.spin.SetRange32(0, 2);
    s.spin.SetPos32(1);
    s.spin.UpdateSpinState();
    HWND h = s.spin.GetSafeHwnd();
    kit::Click(h, 10, 5);  // the up arrow: 1 -> 2
    kit::PumpMessages(20);
    EXPECT_EQ(s.spin.GetPos32(), 2);
    EXPECT_EQ(s.spin.GetLimitState(), 1);
    s.Paint();
    EXPECT_EQ(Count(h, CRect(1, 1, 19, 19), RGB(0, 0, 0)), 0);
    EXPECT_GT(Count(h, CRect(1, 21, 19, 39), RGB(0, 0, 0)), 0);
    // A further click is refused by the control and the parent does not hear it.
    const int before = s.Notices();
    kit::Click(h, 10, 5);
    kit::PumpMessages(20);
    EXPECT_EQ(s.spin.GetPos32(), 2);
    EXPECT_EQ(s.Notices(), before);
}
