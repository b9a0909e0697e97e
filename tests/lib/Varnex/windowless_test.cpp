// Windowless buttons and statics on a spy parent: rectangles, frames cut from strips, the
// state cycle with its commands, the statics' layout, mouse notices, bubble arrows and the
// delayed show.
#include "LGStatic.h"
#include "res/picture_ids.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// RelayEvent gets a whole MSG, and the position travels in pt, which Windows defines in screen
// coordinates, so the parent's client point is converted first. wParam and lParam stay zero.
MSG At(HWND parent, UINT message, int x, int y)
{
    POINT p{x, y};
    ::ClientToScreen(parent, &p);
    MSG msg{};
    msg.hwnd = parent;
    msg.message = message;
    msg.pt = p;
    return msg;
}

// The default point (0, 0) serves messages whose position does not matter here, such as
// WM_MOUSELEAVE.
void Relay(CXLGCtrl& ctrl, HWND parent, UINT message, int x = 0, int y = 0)
{
    MSG msg = At(parent, message, x, y);
    ctrl.RelayEvent(&msg);
}

// Pumps before reading, so notices still in the queue are counted. It then clears everything the
// spy has heard, WM_COMMAND included, so commands have to be checked before the next call.
std::vector<Message> Actions(Spy& spy)
{
    kit::PumpMessages(10);
    std::vector<Message> out = spy.Of(WM_LGSTATIC_MOUSEACTION);
    spy.heard.clear();
    return out;
}

// The low word of wParam is the notice code; the high word carries the control's id and is dropped
// here.
std::vector<int> Codes(const std::vector<Message>& actions)
{
    std::vector<int> out;
    for (const Message& m : actions)
        out.push_back(int(LOWORD(m.wParam)));
    return out;
}

} // namespace

TEST(XLGButton, MoveAndShow)
{
    Spy spy;
    CXLGButton button;
    button.SetParentWnd(spy.hwnd());
    button.Move(10, 10, 0, 20);
    CRect rc;
    button.GetWindowRect(rc);
    // With 0 as the third argument the control gets no place at all: the rectangle reads all
    // zeros, not even keeping the 10 and 10 it was given.
    EXPECT_EQ(rc, CRect(0, 0, 0, 0));
    button.SetCtrlText(L"x");
    Surface s(60, 40, kWhite);
    button.DrawCtrl(&s.dc);
    // Text is set, but without an area nothing may be painted, so the surface keeps its white
    // fill.
    EXPECT_EQ(s.At(10, 10), kWhite);
    button.Move(CRect(5, 5, 45, 25));
    button.GetClientRect(rc);
    EXPECT_EQ(rc, CRect(5, 5, 45, 25));
    EXPECT_TRUE(button.ShowCtrl(SW_HIDE));
    // The point (10, 10) lies inside (5, 5, 45, 25), so a visible button would go to state 1 here;
    // see the first step of the next test.
    Relay(button, spy.hwnd(), WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(button.GetButtonState(), 0);  // hidden: messages are ignored
    // The first argument adds bits and the second removes them, and removal wins: 0x4 given as
    // both ends up clear. Adding 0x2 alone then gives 0x8823, which contains that bit.
    button.ModifyTextDisplyMode(0x4, 0x4);
    EXPECT_EQ(button.GetTextDisplyMode() & 0x4, 0u);
    button.ModifyTextDisplyMode(0x2, 0);
    EXPECT_EQ(button.GetTextDisplyMode(), UINT(0x8823));
}

TEST(XLGButton, StateCycleAndCommands)
{
    Spy spy;
    CXLGButton button;
    button.SetParentWnd(spy.hwnd());
    // The id is wider than 16 bits on purpose. WM_COMMAND has only the low word for it, so 0x12345
    // arrives as 0x2345.
    button.SetControlId(0x12345);
    button.Move(CRect(10, 10, 50, 30));
    // The rows form one sequence on one button, so each expected state builds on the row before. A
    // press on state 1 gives 2, a move brings it back to 1, and a press on state 2 gives 0.
    const struct {
        UINT message;
        int x, y;
        int state;
    } steps[] = {
        {WM_MOUSEMOVE, 20, 20, 1}, {WM_LBUTTONDOWN, 20, 20, 2}, {WM_MOUSEMOVE, 21, 20, 1},
        {WM_LBUTTONDOWN, 20, 20, 2}, {WM_LBUTTONDOWN, 20, 20, 0}, {WM_MOUSEMOVE, 80, 80, 0},
        {WM_MOUSEMOVE, 20, 20, 1}, {WM_MOUSELEAVE, 0, 0, 0},
    };
    for (const auto& s : steps) {
        Relay(button, spy.hwnd(), s.message, s.x, s.y);
        EXPECT_EQ(button.GetButtonState(), s.state) << s.message << " " << s.x;
    }
    kit::PumpMessages(10);
    const auto commands = spy.Of(WM_COMMAND);
    // One command for each of the three presses in the table, including the one that takes the
    // state from 2 to 0.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].wParam, WPARAM(0x2345));
    // A control with a window would put its handle in lParam; a windowless one has none to give.
    EXPECT_EQ(commands[0].lParam, 0);
}

TEST(XLGButton, HoverLookAndText)
{
    Spy spy;
    CXLGButton button;
    button.SetParentWnd(spy.hwnd());
    button.Move(CRect(0, 0, 60, 20));
    Surface rest(60, 20, kWhite);
    button.DrawCtrl(&rest.dc);
    EXPECT_EQ(rest.At(30, 0), kWhite);
    Relay(button, spy.hwnd(), WM_MOUSEMOVE, 5, 5);
    // Black this time, so that neither of the light blues expected below can come from the
    // background, as the white of the resting button does.
    Surface hover(60, 20, RGB(0, 0, 0));
    button.DrawCtrl(&hover.dc);
    EXPECT_EQ(hover.At(30, 0), RGB(154, 223, 254));
    EXPECT_EQ(hover.At(30, 3), RGB(229, 245, 254));
}

TEST(ImageLGButton, FramesCutFromTheStrip)
{
    CImageLGButton button;
    // The resource type has to match: the same id is refused as "bitmap" and loads as "PNG".
    EXPECT_FALSE(button.SetBkgndImage(L"bitmap", IDP_VX_STRIP100, 3, 2));
    ASSERT_TRUE(button.SetBkgndImage(L"PNG", IDP_VX_STRIP100, 3, 2));
    CSize size;
    button.GetBkImageSize(size);
    // Three frames with gaps of 2 in a strip 100 wide: (100 - 2 * 2) / 3 = 32. Each frame starts
    // 32 + 2 = 34 after the one before, at 0, 34 and 68, and the last ends at 100.
    EXPECT_EQ(size, CSize(32, 10));
    EXPECT_EQ(button.GetFrame(0), CRect(0, 0, 32, 10));
    EXPECT_EQ(button.GetFrame(1), CRect(34, 0, 66, 10));
    EXPECT_EQ(button.GetFrame(2), CRect(68, 0, 100, 10));

    // Six frames: the strip's own geometry, the first four kept.
    ASSERT_TRUE(button.SetBkgndImage(L"PNG", IDP_VX_STRIP6, 6, 0));
    button.GetBkImageSize(size);
    EXPECT_EQ(size, CSize(10, 10));
    EXPECT_EQ(button.GetFrame(3), CRect(30, 0, 40, 10));

    // A picture that is not there: FALSE, the frames as they were.
    EXPECT_FALSE(button.SetBkgndImage(L"PNG", 9999, 3, 2));
    EXPECT_EQ(button.GetFrame(3), CRect(30, 0, 40, 10));
}

TEST(ImageLGButton, EachStateDrawsItsFrameScaled)
{
    Spy spy;
    CImageLGButton button;
    button.SetParentWnd(spy.hwnd());
    ASSERT_TRUE(button.SetBkgndImage(L"PNG", IDP_VX_STRIP100, 3, 2));
    // Twice the frame's 32 by 10. Drawn unscaled, the frame would leave both points sampled below
    // white.
    button.Move(CRect(0, 0, 64, 20));
    const COLORREF colours[3] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};
    // The messages add up over the loop: none for state 0, a move for state 1, then a press for
    // state 2. Reordering them would pair the wrong frame with a colour.
    const UINT moves[3] = {0, WM_MOUSEMOVE, WM_LBUTTONDOWN};
    for (int state = 0; state < 3; ++state) {
        if (moves[state])
            Relay(button, spy.hwnd(), moves[state], 5, 5);
        Surface s(64, 20, kWhite);
        button.DrawCtrl(&s.dc);
        EXPECT_EQ(s.At(32, 10), colours[state]) << state;
        EXPECT_EQ(s.At(62, 18), colours[state]) << state;
    }
}

TEST(LGStatic, LayoutOfTipAndText)
{
    Spy spy;
    CLGStatic plain;
    plain.SetParentWnd(spy.hwnd());
    plain.Move(0, 0, 200, 30);
    CRect rc;
    plain.GetTextRect(rc);
    // The text keeps 4 pixels free above and below and 3 at the right: 30 - 4 = 26 and 200 - 3 =
    // 197. Without a tip it starts at the left edge.
    EXPECT_EQ(rc, CRect(0, 4, 197, 26));
    plain.GetTipRect(rc);
    EXPECT_EQ(rc.Width(), 0);

    CLGStatic tipped;
    tipped.SetParentWnd(spy.hwnd());
    ASSERT_TRUE(tipped.SetTipBkgndImage(L"PNG", IDP_VX_TIP16, 1, 0));
    tipped.Move(0, 0, 200, 30);
    tipped.GetTipRect(rc);
    EXPECT_EQ(rc, CRect(0, 0, 24, 30));
    tipped.GetTextRect(rc);
    // The tip takes 24 pixels at the left over the full height, and the text begins where it ends;
    // its other margins are unchanged.
    EXPECT_EQ(rc, CRect(24, 4, 197, 26));

    // A picture set after placing lays out only at the next move that changes the rectangle.
    plain.SetTipBkgndImage(L"PNG", IDP_VX_TIP16, 1, 0);
    plain.Move(0, 0, 200, 30);
    plain.GetTextRect(rc);
    EXPECT_EQ(rc.left, 0);
    plain.Move(0, 0, 201, 30);
    plain.GetTextRect(rc);
    EXPECT_EQ(rc.left, 24);
}

TEST(LGStatic, MouseNoticesAndCommands)
{
    Spy spy(400, 300, {WM_LGSTATIC_MOUSEACTION, WM_COMMAND});
    CLGStatic st;
    st.SetParentWnd(spy.hwnd());
    // As with the button, just the low word of the id is sent: 0x10007 arrives as 7 in the notices
    // and in the command.
    st.SetControlId(0x10007);
    st.Move(0, 0, 200, 30);
    Relay(st, spy.hwnd(), WM_MOUSEMOVE, 50, 15);
    auto actions = Actions(spy);
    // Code 0 reports the control itself and 3 its text, from the outside in. Leaving reverses the
    // order: 4 for the text, then 5 for the control.
    EXPECT_EQ(Codes(actions), (std::vector<int>{0, 3}));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].wParam, WPARAM((0x0007 << 16) | 3));
    // lParam packs a point as x in the high word and y in the low word. Code 3 gives the text's
    // left and bottom, (0, 26), while code 0 gives the control's bottom, 30.
    EXPECT_EQ(actions[1].lParam, LPARAM((0 << 16) | 26));
    EXPECT_EQ(actions[0].lParam, LPARAM((0 << 16) | 30));
    // Onto the margin below the text: the text is left.
    Relay(st, spy.hwnd(), WM_MOUSEMOVE, 50, 28);
    EXPECT_EQ(Codes(Actions(spy)), (std::vector<int>{4}));
    // A press outside the text toggles the state but sends no command.
    Relay(st, spy.hwnd(), WM_LBUTTONDOWN, 50, 28);
    EXPECT_EQ(st.GetMouseState(), 2);
    Relay(st, spy.hwnd(), WM_MOUSEMOVE, 50, 15);
    // Code 0 comes again although the pointer never left the control: the press before had taken
    // the mouse state to 2.
    EXPECT_EQ(Codes(Actions(spy)), (std::vector<int>{0, 3}));
    Relay(st, spy.hwnd(), WM_LBUTTONDOWN, 50, 15);
    kit::PumpMessages(10);
    // Read straight from the spy, because Actions would have cleared the command along with the
    // notices.
    ASSERT_EQ(spy.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(spy.Of(WM_COMMAND)[0].wParam, WPARAM(7));
    spy.heard.clear();
    Relay(st, spy.hwnd(), WM_MOUSEMOVE, 300, 200);
    EXPECT_EQ(Codes(Actions(spy)), (std::vector<int>{4, 5}));
    Relay(st, spy.hwnd(), WM_MOUSELEAVE);
    // The move outside has already reported 4 and 5, so the leave message must not repeat them.
    EXPECT_TRUE(Actions(spy).empty());

    // With a tip, the code 3 point is the text's (left, bottom).
    CLGStatic tipped;
    tipped.SetParentWnd(spy.hwnd());
    tipped.SetTipBkgndImage(L"PNG", IDP_VX_TIP16, 1, 0);
    tipped.Move(0, 0, 200, 30);
    Relay(tipped, spy.hwnd(), WM_MOUSEMOVE, 10, 15);
    // x = 10 lies within the tip's 24 pixels, so code 1 follows 0 in place of 3. Moving on to the
    // text gives 2 for the tip left and 3 for the text entered.
    EXPECT_EQ(Codes(Actions(spy)), (std::vector<int>{0, 1}));
    Relay(tipped, spy.hwnd(), WM_MOUSEMOVE, 50, 15);
    actions = Actions(spy);
    EXPECT_EQ(Codes(actions), (std::vector<int>{2, 3}));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].lParam, LPARAM((24 << 16) | 26));
}

TEST(LGStaticSp, ArrowRectangles)
{
    // Position -1 centres the arrow: 10 + (100 - 5) / 2 = 57 along the bottom, 10 + (30 - 5) / 2 =
    // 22 at the side. Otherwise the position marks the arrow's middle from the bubble's edge: 10 +
    // 20 - 5 / 2 = 28. A mode outside the enum gives an empty rectangle.
    const struct {
        eLGStaticSpArrowMode mode;
        int position;
        CRect expect;
    } cases[] = {
        {eLGStaticSpArrowBottom, -1, CRect(57, 40, 62, 45)},
        {eLGStaticSpArrowBottom, 20, CRect(28, 40, 33, 45)},
        {eLGStaticSpArrowRight, -1, CRect(110, 22, 115, 27)},
        {eLGStaticSpArrowTop, -1, CRect(57, 5, 62, 10)},
        {eLGStaticSpArrowLeft, 4, CRect(5, 12, 10, 17)},
        {eLGStaticSpArrowMode(9), -1, CRect(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        CLGStaticSp sp;
        sp.SetArrow(TRUE, c.mode, c.position, 5);
        sp.Move(CRect(10, 10, 110, 40));
        CRect rc;
        sp.GetArrowRect(rc);
        EXPECT_EQ(rc, c.expect) << int(c.mode) << " " << c.position;
        sp.GetTextRect(rc);
        // The arrow sits outside the rectangle given to Move, so the text keeps all of it, without
        // the margins of CLGStatic.
        EXPECT_EQ(rc, CRect(10, 10, 110, 40));
    }
}

TEST(LGStaticSp, ArrowIsDrawnInRowsOfFiveThreeOne)
{
    CLGStaticSp sp;
    sp.SetBkgndCorlor(RGB(200, 0, 0));
    sp.SetArrow(TRUE, eLGStaticSpArrowBottom, -1, 5);
    sp.Move(CRect(10, 10, 110, 40));
    Surface s(130, 60, kWhite);
    sp.DrawCtrl(&s.dc);
    for (int row = 0; row < 3; ++row) {
        int n = 0;
        for (int x = 50; x < 70; ++x)
            n += s.At(x, 40 + row) == RGB(200, 0, 0) ? 1 : 0;
        // The scanned columns 50 to 69 enclose the arrow's 57 to 61. Each row loses one pixel on
        // both sides: 5, 3, 1.
        EXPECT_EQ(n, 5 - 2 * row) << row;
    }
    EXPECT_EQ(s.At(20, 41), RGB(160, 211, 240));  // the line under the bubble
}

TEST(LGStatic, DelayedShowRepaintsOnceAfterTheLastChange)
{
    Spy spy(400, 300, {WM_PAINT});
    CLGStatic st;
    st.SetParentWnd(spy.hwnd());
    st.Move(0, 0, 100, 20);
    st.EnableDelayShow(TRUE);
    kit::PumpMessages(30);
    // Drops the paints caused by creating and placing the control, so that what follows counts
    // repaints from the text changes alone.
    spy.heard.clear();
    for (int i = 0; i < 3; ++i) {
        st.SetCtrlText(CString(L"text ") + CString(std::to_wstring(i).c_str()));
        kit::PumpMessages(30);
    }
    EXPECT_TRUE(spy.Of(WM_PAINT).empty());
    // Three changes share one pending entry. The map is static and shared by the controls, so an
    // entry left over would show up in later tests as well.
    EXPECT_EQ(CLGStatic::m_timeMap.size(), 1u);
    kit::PumpMessages(150);
    EXPECT_EQ(spy.Of(WM_PAINT).size(), 1u);
    EXPECT_TRUE(CLGStatic::m_timeMap.empty());
    EXPECT_EQ(st.GetTimerId(), 0u);

    // The timer callback by hand: a known id repaints, an unknown one only ends its timer.
    st.SetCtrlText(L"again");
    const UINT_PTR id = st.GetTimerId();
    spy.heard.clear();
    CLGStatic::TimerProc(nullptr, WM_TIMER, id, 0);
    CLGStatic::TimerProc(nullptr, WM_TIMER, id, 0);
    kit::PumpMessages(20);
    // Two calls, one paint: the first uses up the pending entry, so the second no longer knows the
    // id.
    EXPECT_EQ(spy.Of(WM_PAINT).size(), 1u);
}

TEST(LGStatic, DestroyedWithADelayedShowPending)
{
    Spy spy;
    auto st = std::make_unique<CLGStatic>();
    st->SetParentWnd(spy.hwnd());
    st->Move(0, 0, 100, 20);
    st->EnableDelayShow(TRUE);
    st->SetCtrlText(L"soon");
    EXPECT_EQ(CLGStatic::m_timeMap.size(), 1u);
    // The destructor has to take the control out of the static map and end its timer; otherwise
    // the callback would reach a deleted object during the pump below.
    st.reset();
    EXPECT_TRUE(CLGStatic::m_timeMap.empty());
    kit::PumpMessages(150);  // the timer is gone with it
}
