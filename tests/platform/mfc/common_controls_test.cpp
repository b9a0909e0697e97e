// Progress bars, up-down controls and hot-key controls: ranges, positions, steps,
// notifications and what they show.
#include "ctl_test_util.h"

#include <gtest/gtest.h>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

// --- progress --------------------------------------------------------------------------------------

TEST(Progress, RangesPositionsAndSteps)
{
    // Everything below talks to this one control, so each check builds on the state the earlier
    // ones left.
    Parent p;
    HWND pb = p.Create(PROGRESS_CLASSW, 0, 10, 10, 200, 20, 1);
    PBRANGE r;
    // With TRUE the return value is the low limit, while the structure receives both limits
    // whatever the flag says.
    EXPECT_EQ(SendMessageW(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(r.iHigh, 100);
    // The rows run in order on the same bar, so a row's expected answer is usually the position
    // the row above left. For the wrapping step, 85 + 30 = 115 passes the top of 100 and the bar
    // goes on from 115 - 100 = 15. The new range of -50 to 5 then pulls that 15 down to 5.
    // Inserting or moving a row changes the numbers of those after it.
    struct Case {
        const char* what;
        UINT msg;
        WPARAM w;
        LPARAM l;
        // Not a position in every row: PBM_SETSTEP answers the old step size, and the two range
        // messages answer the old limits, low limit in the low word and high limit in the high
        // word.
        LRESULT answer;  // the previous value, for setters
        int posAfter;
    } cases[] = {
        {"set position", PBM_SETPOS, 40, 0, 0, 40},
        {"past the top clamps", PBM_SETPOS, 500, 0, 40, 100},
        {"below the bottom clamps", PBM_SETPOS, WPARAM(-5), 0, 100, 0},
        {"delta", PBM_DELTAPOS, 25, 0, 0, 25},
        {"step size", PBM_SETSTEP, 30, 0, 10, 25},
        {"step", PBM_STEPIT, 0, 0, 25, 55},
        {"step", PBM_STEPIT, 0, 0, 55, 85},
        {"a step past the end starts over", PBM_STEPIT, 0, 0, 85, 15},
        {"16-bit range answers the old one", PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELRESULT(0, 100), 15},
        {"32-bit range clamps the position", PBM_SETRANGE32, WPARAM(-50), 5, MAKELRESULT(10, 20), 5},
        {"negative position in a 32-bit range", PBM_SETPOS, WPARAM(-20), 0, 5, -20},
    };
    for (auto& c : cases) {
        EXPECT_EQ(SendMessageW(pb, c.msg, c.w, c.l), c.answer) << c.what;
        EXPECT_EQ(SendMessageW(pb, PBM_GETPOS, 0, 0), c.posAfter) << c.what;
    }
    // A null structure pointer is allowed here; the flag alone picks the limit, TRUE for the low
    // one and FALSE for the high one.
    EXPECT_EQ(SendMessageW(pb, PBM_GETRANGE, TRUE, 0), -50);
    EXPECT_EQ(SendMessageW(pb, PBM_GETRANGE, FALSE, 0), 5);
}

TEST(Progress, PaintsTheDoneShareInTheBarColour)
{
    Parent p;
    // The smooth style fills without gaps between blocks, so a sampled pixel inside the done part
    // cannot fall into one.
    HWND h = p.Create(PROGRESS_CLASSW, PBS_SMOOTH, 10, 10, 204, 20, 1);
    HWND v = p.Create(PROGRESS_CLASSW, PBS_SMOOTH | PBS_VERTICAL, 250, 10, 20, 104, 2);
    for (HWND pb : {h, v}) {
        SendMessageW(pb, PBM_SETPOS, 50, 0);
        // The setter answers the previous colour, and CLR_DEFAULT means none had been set.
        EXPECT_EQ(SendMessageW(pb, PBM_SETBARCOLOR, 0, RGB(200, 0, 0)), LRESULT(CLR_DEFAULT));
        SendMessageW(pb, PBM_SETBKCOLOR, 0, RGB(0, 0, 200));
        // Painting must be finished before the pixels are read below.
        UpdateWindow(pb);
    }
    // At 50 of 100 the colours meet near the middle: x = 102 on the 204 wide bar and y = 52 on the
    // 104 high one. The samples lie well to either side, so a border of a few pixels does not
    // matter.
    EXPECT_EQ(SurfacePixel(h, 20, 10), RGB(200, 0, 0));
    EXPECT_EQ(SurfacePixel(h, 180, 10), RGB(0, 0, 200));
    EXPECT_EQ(SurfacePixel(v, 10, 90), RGB(200, 0, 0)) << "a vertical bar fills from the bottom";
    EXPECT_EQ(SurfacePixel(v, 10, 15), RGB(0, 0, 200));
}

// --- up-down ---------------------------------------------------------------------------------------

TEST(UpDown, RangesAndPositions)
{
    Parent p;
    HWND ud = p.Create(UPDOWN_CLASSW, 0, 10, 10, 16, 24, 3);
    // The low word holds the upper limit and the high word the lower one, so 0 and 100 here mean
    // upper 0 and lower 100.
    EXPECT_EQ(SendMessageW(ud, UDM_GETRANGE, 0, 0), MAKELRESULT(0, 100)) << "the default runs from 100 down to 0";
    struct Case {
        const char* what;
        UINT msg;
        WPARAM w;
        LPARAM l;
        // The position after the row's message, with the rows run in order on one control. The
        // range 10 to 50 lifts the initial 0 to 10, the request for 90 ends at 50, and the wide
        // range leaves that 50 alone because it already fits.
        int pos;
    } cases[] = {
        {"16-bit range (upper in the low word)", UDM_SETRANGE, 0, MAKELPARAM(50, 10), 10},
        {"set inside", UDM_SETPOS, 0, MAKELPARAM(20, 0), 20},
        {"set above clamps", UDM_SETPOS, 0, MAKELPARAM(90, 0), 50},
        {"32-bit range", UDM_SETRANGE32, WPARAM(-100000), 100000, 50},
        {"32-bit position", UDM_SETPOS32, 0, -70000, -70000},
        {"32-bit position clamps", UDM_SETPOS32, 0, 200000, 100000},
    };
    for (auto& c : cases) {
        SendMessageW(ud, c.msg, c.w, c.l);
        // The 32-bit getter is used for the 16-bit rows too, since values such as -70000 would not
        // survive in one word.
        EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), c.pos) << c.what;
    }
    int lo = 0, hi = 0;
    // Both limits come back through pointers, the lower through wParam and the upper through
    // lParam.
    SendMessageW(ud, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, -100000);
    EXPECT_EQ(hi, 100000);
}

TEST(UpDown, ClicksNotifyDeltaPosThenScrollAndFillTheBuddy)
{
    Parent p;
    // The buddy reuses the parent's window class, which exists only because p was constructed
    // first. It has no Parent object attached, so its messages get default handling, which is
    // enough to store window text.
    HWND buddy = p.Create(L"VlControlTestParent", 0, 10, 10, 80, 24, 4);
    // UDS_AUTOBUDDY takes the window just before this one in z-order, so the buddy has to be
    // created first.
    HWND ud = p.Create(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 24, 5);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(ud, UDM_GETBUDDY, 0, 0)), buddy);
    RECT br, ur;
    GetWindowRect(buddy, &br);
    GetWindowRect(ud, &ur);
    EXPECT_EQ(ur.left, br.right) << "aligned at the buddy's right, which gave up the room";
    SendMessageW(ud, UDM_SETRANGE32, 0, 1500);
    // Starting at 999 makes the next step cross into four digits, where the grouping of thousands
    // becomes visible.
    SendMessageW(ud, UDM_SETPOS32, 0, 999);
    wchar_t text[32];
    GetWindowTextW(buddy, text, 32);
    EXPECT_STREQ(text, L"999");

    std::vector<std::pair<int, int>> deltas;
    std::vector<UINT> scrolls;
    bool refuse = false;
    // The notification comes before the change, so iPos is still the old position. The handled
    // flag is left true, so the value returned here reaches the control, and a nonzero one refuses
    // the step.
    p.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool&) -> LRESULT {
        auto* nm = reinterpret_cast<NMUPDOWN*>(l);
        if (nm->hdr.code != UDN_DELTAPOS)
            return 0;
        deltas.push_back({nm->iPos, nm->iDelta});
        return refuse ? 1 : 0;
    };
    p.on[WM_VSCROLL] = [&](WPARAM w, LPARAM l, bool&) -> LRESULT {
        EXPECT_EQ(reinterpret_cast<HWND>(l), ud);
        scrolls.push_back(LOWORD(w));
        return 0;
    };
    RECT c;
    GetClientRect(ud, &c);
    // The top edge belongs to the up arrow and the bottom edge to the down arrow. The range rises
    // from 0 to 1500, so up adds one.
    Click(ud, c.right / 2, 2);  // the up arrow
    PumpMessages(10);
    EXPECT_EQ(deltas, (std::vector<std::pair<int, int>>{{999, 1}}));
    EXPECT_EQ(scrolls, (std::vector<UINT>{SB_THUMBPOSITION, SB_ENDSCROLL}));
    GetWindowTextW(buddy, text, 32);
    EXPECT_STREQ(text, L"1,000") << "thousands are grouped unless UDS_NOTHOUSANDS";

    // The parent refuses: nothing changes and no scroll message follows the refusal.
    refuse = true;
    scrolls.clear();
    Click(ud, c.right / 2, c.bottom - 2);
    PumpMessages(10);
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 1000);
    // The end of the scroll is still announced after a refusal; only SB_THUMBPOSITION is absent.
    EXPECT_EQ(scrolls, (std::vector<UINT>{SB_ENDSCROLL}));

    // The position is read back from what the buddy says.
    SetWindowTextW(buddy, L"1,234");
    BOOL err = TRUE;
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err)), 1234);
    EXPECT_FALSE(err);
    SetWindowTextW(buddy, L"abc");
    // The previous call left err FALSE, so the TRUE expected below must have been written by this
    // call.
    SendMessageW(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err));
    EXPECT_TRUE(err);
}

TEST(UpDown, ReversedRangeAndWrap)
{
    Parent p;
    HWND ud = p.Create(UPDOWN_CLASSW, UDS_WRAP, 10, 10, 16, 24, 6);
    SendMessageW(ud, UDM_SETRANGE, 0, MAKELPARAM(0, 10));  // upper 0, lower 10
    SendMessageW(ud, UDM_SETPOS, 0, 1);
    RECT c;
    GetClientRect(ud, &c);
    Click(ud, 4, 2);  // up moves towards the upper end: 1 -> 0
    // The high word of UDM_GETPOS is an error flag, so comparing the whole value with zero checks
    // both the position and that it was read without error.
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS, 0, 0), MAKELRESULT(0, 0));
    Click(ud, 4, 2);  // and wraps to the other end
    // Position 0 is the upper limit, so one more step up goes round to the lower limit, 10.
    EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 10);
}

TEST(UpDown, HoldingAButtonRepeats)
{
    Parent p;
    HWND ud = p.Create(UPDOWN_CLASSW, 0, 10, 10, 16, 24, 7);
    SendMessageW(ud, UDM_SETRANGE32, 0, 1000);
    MouseDown(ud, 4, 2);
    PumpMessages(900);
    MouseUp(ud, 4, 2);
    int pos = int(SendMessageW(ud, UDM_GETPOS32, 0, 0));
    // Only a lower bound is checked, because the number of repeats depends on timing.
    EXPECT_GE(pos, 3) << "one step at the press, then repeats after a pause";
    PumpMessages(300);
    // The position was read after the release, so any repeat still running would move it away from
    // that value.
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), pos) << "the release stops the repeat";
}

// --- hot key -------------------------------------------------------------------------------------------

TEST(HotKeyControl, TypedCombinationsRulesAndEnChange)
{
    Parent p;
    HWND hk = p.Create(HOTKEY_CLASSW, 0, 10, 10, 150, 22, 8);
    SetFocus(hk);
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        // The low byte is the virtual key and the high byte the HOTKEYF_ modifiers; 0 means no hot
        // key.
        WORD want;
    } cases[] = {
        {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
         MAKEWORD('A', HOTKEYF_CONTROL | HOTKEYF_SHIFT)},
        {"Alt+F5", Qt::Key_F5, Qt::AltModifier, MAKEWORD(VK_F5, HOTKEYF_ALT)},
        {"a plain letter", Qt::Key_Q, Qt::NoModifier, MAKEWORD('Q', 0)},
        {"Backspace clears", Qt::Key_Backspace, Qt::NoModifier, 0},
    };
    for (auto& c : cases) {
        // Without clearing, EN_CHANGE from earlier rows would add up and the check for exactly one
        // would fail.
        p.Clear();
        KeyPress(hk, c.key, c.mods);
        EXPECT_EQ(WORD(SendMessageW(hk, HKM_GETHOTKEY, 0, 0)), c.want) << c.what;
        EXPECT_EQ(p.Commands(8), (std::vector<UINT>{EN_CHANGE})) << c.what;
    }
    // Letters alone and with Shift are not allowed: Ctrl+Alt stands in.
    SendMessageW(hk, HKM_SETRULES, HKCOMB_NONE | HKCOMB_S, MAKELPARAM(HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
    // The forbidden Shift is replaced by the substitute, not joined with it, so Shift+B is stored
    // as Ctrl+Alt+B. Ctrl+B is not among the forbidden combinations and stays as typed.
    KeyPress(hk, Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(WORD(SendMessageW(hk, HKM_GETHOTKEY, 0, 0)), MAKEWORD('B', HOTKEYF_CONTROL | HOTKEYF_ALT));
    KeyPress(hk, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(WORD(SendMessageW(hk, HKM_GETHOTKEY, 0, 0)), MAKEWORD('B', HOTKEYF_CONTROL));

    p.Clear();
    // The rules set above still forbid Shift alone, yet they govern typing only: Shift+Z set by
    // message is kept as given.
    SendMessageW(hk, HKM_SETHOTKEY, MAKEWORD('Z', HOTKEYF_SHIFT), 0);
    EXPECT_EQ(WORD(SendMessageW(hk, HKM_GETHOTKEY, 0, 0)), MAKEWORD('Z', HOTKEYF_SHIFT));
    EXPECT_TRUE(p.heard.empty()) << "the program's setting sends no EN_CHANGE";
}

} // namespace
