// Input through Qt: mouse messages with Win32 packing, leave and hover tracking, keys
// and typed text, PreTranslateMessage and dialog navigation.
#include "mfc_test_util.h"

#include <gtest/gtest.h>

using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

// One message as SeeingProc received it. The parameters stay packed, so the tests themselves
// decode points, key states and hit-test codes with the Win32 macros.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Shared by all windows of the recording class and appended to in arrival order. Tests clear it
// after set-up, so that creation and focus messages don't count. References and iterators into it
// last only until the next recorded message or clear.
std::vector<Seen> g_seen;
// What WM_MOUSEACTIVATE answers (0: DefWindowProc's answer).
LRESULT g_mouseActivate = 0;

// Records the listed messages and still runs the default handling, so the windows otherwise behave
// normally. The one exception is WM_MOUSEACTIVATE with an answer set. Several tests compare the
// recorded sequence exactly, so adding a message to the switch can break them.
LRESULT CALLBACK SeeingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_MOUSEACTIVATE:
        g_seen.push_back({h, m, w, l});
        // Zero can stand for "no override" because the MA_ answers start at 1. The message is
        // recorded before this check, so it is logged whichever answer is given.
        if (g_mouseActivate)
            return g_mouseActivate;
        break;
    case WM_NCMOUSELEAVE:
    case WM_NCMOUSEHOVER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MOUSELEAVE:
    case WM_MOUSEHOVER:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_CONTEXTMENU:
        // WM_RBUTTONUP is not in the list, so a right click can end with WM_CONTEXTMENU as the
        // last entry.
        g_seen.push_back({h, m, w, l});
        break;
    }
    return DefWindowProcW(h, m, w, l);
}

// The static initializer registers the class once per process, on first use, and later calls only
// return the name. A second registration of the same name would fail.
LPCWSTR SeeingClass()
{
    static bool ok = [] {
        WNDCLASSW wc;
        // Without CS_DBLCLKS the second press of a double click would arrive as another
        // WM_LBUTTONDOWN, and the double-click check would fail.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = SeeingProc;
        wc.lpszClassName = L"VlTestSeeing";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(ok);
    return L"VlTestSeeing";
}

// The window has neither caption nor border, so its client origin is at screen (40, 40). The
// expected screen coordinates in the tests are built on that.
HWND SeeingTop()
{
    return CreateWindowExW(0, SeeingClass(), L"", WS_POPUP | WS_VISIBLE, 40, 40, 200, 120, nullptr, nullptr, nullptr,
                           nullptr);
}

// Returns message numbers alone, in order, for one window. An index into the result matches an
// index into g_seen only while no other window has recorded anything.
std::vector<UINT> MessagesOf(HWND h)
{
    std::vector<UINT> out;
    for (auto& s : g_seen)
        if (s.hwnd == h)
            out.push_back(s.msg);
    return out;
}

// Asks for leave and hover tracking on the first move and doesn't ask again until a leave has been
// reported.
class CTracked : public CWnd {
public:
    int m_leaves = 0;
    int m_hovers = 0;
    // True from a successful TrackMouseEvent until the leave message. A hover does not reset it,
    // so resting on the window longer gives no second hover request.
    bool m_tracking = false;

protected:
    void OnMouseMove(UINT, CPoint)
    {
        if (m_tracking)
            return;
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE | TME_HOVER;
        tme.hwndTrack = m_hWnd;
        tme.dwHoverTime = 60;
        // Stores the result of the call, so a refused request leaves the flag false and the next
        // move tries again.
        m_tracking = TrackMouseEvent(&tme);
    }
    void OnMouseLeave()
    {
        ++m_leaves;
        // A leave request is used up once WM_MOUSELEAVE is delivered. Clearing the flag lets the
        // next move into the window arm tracking afresh.
        m_tracking = false;
    }
    void OnMouseHover(UINT, CPoint) { ++m_hovers; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTracked, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEHOVER()
END_MESSAGE_MAP()

} // namespace

// Follows one child at (50, 30) inside its parent through plain, double, disabled, right-button
// and captured mouse input, checking which window hears it and in whose coordinates.
TEST(InputTest, MouseMessagesCarryClientPointAndKeys)
{
    HWND top = SeeingTop();
    WindowGuard guard(top);
    HWND child = CreateWindowExW(0, SeeingClass(), L"", WS_CHILD | WS_VISIBLE, 50, 30, 60, 40, top,
                                 reinterpret_cast<HMENU>(9), nullptr, nullptr);
    // Lets the messages caused by creating and showing the windows arrive before the log is
    // cleared.
    PumpMessages(10);
    g_seen.clear();
    Click(child, 5, 7);
    std::vector<UINT> expect{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    auto got = MessagesOf(child);
    // A press may come with or without a move first; the press and release must be there.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(got.back(), UINT(WM_LBUTTONUP));
    // Indexes the whole log instead of the filtered one to get at the parameters. This relies on
    // the child having received the last two messages.
    const Seen& down = g_seen[g_seen.size() - 2];
    EXPECT_EQ(CPoint(down.lParam), CPoint(5, 7));
    EXPECT_TRUE(down.wParam & MK_LBUTTON);
    // The key state describes the moment after the change: the left button counts as down in its
    // own press, but no longer in its release.
    EXPECT_FALSE(g_seen.back().wParam & MK_LBUTTON);
    EXPECT_TRUE(MessagesOf(top).empty());

    g_seen.clear();
    DoubleClick(child, 1, 1);
    got = MessagesOf(child);
    EXPECT_NE(std::find(got.begin(), got.end(), UINT(WM_LBUTTONDBLCLK)), got.end());

    // A disabled child passes the click to its parent, at the parent's coordinates.
    EnableWindow(child, FALSE);
    g_seen.clear();
    Click(child, 5, 7);
    EXPECT_TRUE(MessagesOf(child).empty());
    got = MessagesOf(top);
    ASSERT_FALSE(got.empty());
    // The child's offset is added to the click: (50 + 5, 30 + 7) = (55, 37).
    EXPECT_EQ(CPoint(g_seen.back().lParam), CPoint(55, 37));

    // A right click ends with WM_CONTEXTMENU at screen coordinates.
    EnableWindow(child, TRUE);
    g_seen.clear();
    Click(child, 2, 3, Qt::RightButton);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().msg, UINT(WM_CONTEXTMENU));
    // Popup origin, child offset and click point add up to (92, 73) on the screen.
    EXPECT_EQ(CPoint(g_seen.back().lParam), CPoint(40 + 50 + 2, 40 + 30 + 3));

    // Capture sends everything to the capturing window.
    SetCapture(child);
    g_seen.clear();
    MouseMove(top, 0, 0);
    ASSERT_FALSE(MessagesOf(child).empty());
    // The parent's (0, 0) seen from the child at (50, 30) is (-50, -30). The packed words
    // therefore have to be read back as signed values.
    EXPECT_EQ(CPoint(g_seen.back().lParam), CPoint(-50, -30));
    // Capture would otherwise outlive this part and redirect the mouse input of whatever runs
    // next.
    ReleaseCapture();
}

TEST(InputTest, LeaveAndHoverReachTheTrackedWindow)
{
    HWND top = SeeingTop();
    WindowGuard guard(top);
    CTracked tracked;
    // CWnd::Create adds WS_CHILD itself. The child covers (20, 20) to (80, 60), so the later move
    // to (150, 100) is on the parent.
    ASSERT_TRUE(tracked.Create(SeeingClass(), L"", WS_VISIBLE, CRect(20, 20, 80, 60), CWnd::FromHandle(top), 5));
    PumpMessages(10);

    MouseMove(tracked, 10, 10);
    ASSERT_TRUE(tracked.m_tracking);
    EXPECT_TRUE(PumpUntil([&] { return tracked.m_hovers == 1; }, 2000));
    EXPECT_EQ(tracked.m_leaves, 0);
    // Onto the parent: the child is left.
    MouseMove(top, 150, 100);
    EXPECT_TRUE(PumpUntil([&] { return tracked.m_leaves == 1; }, 2000));

    // Out of the top-level window altogether.
    MouseMove(tracked, 12, 12);
    ASSERT_TRUE(tracked.m_tracking);
    MouseLeave(top);
    EXPECT_TRUE(PumpUntil([&] { return tracked.m_leaves == 2; }, 2000));
    // Pumps on after the second leave so that a duplicate leave, or a hover left over from the
    // second request, has time to show up in the counts.
    PumpMessages(100);
    EXPECT_EQ(tracked.m_leaves, 2);
    // The second visit also asked for a hover, but the pointer left at once, so the count stays at
    // the one from the first visit.
    EXPECT_EQ(tracked.m_hovers, 1);
}

TEST(InputTest, KeysAndTypedTextBecomeKeyAndCharMessages)
{
    HWND top = SeeingTop();
    WindowGuard guard(top);
    HWND edit = CreateWindowExW(0, SeeingClass(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top,
                                reinterpret_cast<HMENU>(3), nullptr, nullptr);
    // Key events are handed to the top-level window below, yet the messages are expected at this
    // child, because keyboard input goes to the focus window.
    SetFocus(edit);
    g_seen.clear();
    KeyPress(top, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    ASSERT_EQ(MessagesOf(edit), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_EQ(g_seen[0].wParam, WPARAM('A'));
    // The low word of lParam is the repeat count, 1 for a single press. Bit 31 is the transition
    // state: clear for a key-down, set for a key-up.
    EXPECT_EQ(g_seen[0].lParam & 0xFFFF, 1);
    EXPECT_FALSE(g_seen[0].lParam & (1 << 31));
    EXPECT_EQ(g_seen[1].wParam, WPARAM(L'a'));
    EXPECT_TRUE(g_seen[2].lParam & (1u << 31));

    struct KeyCase {
        int qtKey;
        Qt::KeyboardModifiers mods;
        WPARAM vk;
    };
    // Qt names the symbol while Win32 names the key, so Shift with "!" has to come back as '1'.
    // The keypad modifier is what separates VK_NUMPAD7 from the digit 7 in the main row.
    const KeyCase keys[] = {
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN}, {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
        {Qt::Key_Left, Qt::NoModifier, VK_LEFT},     {Qt::Key_F5, Qt::NoModifier, VK_F5},
        {Qt::Key_Delete, Qt::NoModifier, VK_DELETE}, {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD7}, {Qt::Key_Comma, Qt::NoModifier, VK_OEM_COMMA},
    };
    for (const auto& k : keys) {
        g_seen.clear();
        KeyDown(top, k.qtKey, k.mods);
        ASSERT_FALSE(g_seen.empty()) << k.qtKey;
        EXPECT_EQ(g_seen.front().msg, UINT(WM_KEYDOWN)) << k.qtKey;
        EXPECT_EQ(g_seen.front().wParam, k.vk) << k.qtKey;
        // Releases the key with the same modifiers, so that no key is still held when the next
        // case starts.
        KeyUp(top, k.qtKey, k.mods);
    }

    // Shift is down while its key is held, for GetKeyState.
    KeyDown(top, Qt::Key_Shift, Qt::ShiftModifier);
    // GetKeyState reports "down" in the high bit of a signed 16-bit value, which makes the result
    // negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    KeyUp(top, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);

    // Committed input-method text: one WM_CHAR per character.
    g_seen.clear();
    // Each of these characters is one UTF-16 unit, so the WM_CHAR values can be strung together
    // directly to rebuild the text.
    TypeText(top, L"中文ab");
    std::wstring typed;
    for (auto& s : g_seen)
        if (s.msg == WM_CHAR && s.hwnd == edit)
            typed += wchar_t(s.wParam);
    EXPECT_EQ(typed, L"中文ab");
}

namespace {

// Globals because hook procedures are plain functions without a context argument, and both need
// their handle for CallNextHookEx.
HHOOK g_keyHook = nullptr, g_mouseHook = nullptr;
int g_mouseHooked = 0;

// A nonzero result keeps the key from the window. The test does not look at key-down or key-up, so
// both are swallowed for F2 while the hook is installed.
LRESULT CALLBACK SwallowF2(int code, WPARAM vk, LPARAM lParam)
{
    if (code == HC_ACTION && vk == VK_F2)
        return 1;
    return CallNextHookEx(g_keyHook, code, vk, lParam);
}

// For a WH_MOUSE hook wParam is the message number. It counts presses and passes them on, so the
// click still reaches the window.
LRESULT CALLBACK CountClicks(int code, WPARAM msg, LPARAM lParam)
{
    if (code == HC_ACTION && msg == WM_LBUTTONDOWN)
        ++g_mouseHooked;
    return CallNextHookEx(g_mouseHook, code, msg, lParam);
}

} // namespace

TEST(InputTest, KeyboardAndMouseHooksComeFirst)
{
    HWND top = SeeingTop();
    WindowGuard guard(top);
    SetFocus(top);
    g_keyHook = SetWindowsHookExW(WH_KEYBOARD, SwallowF2, nullptr, GetCurrentThreadId());
    g_mouseHook = SetWindowsHookExW(WH_MOUSE, CountClicks, nullptr, GetCurrentThreadId());
    g_seen.clear();
    KeyDown(top, Qt::Key_F2);
    KeyDown(top, Qt::Key_F3);
    // Both keys were pressed, but one key-down arrives. The next check shows that it is F3, so F2
    // was stopped by the hook.
    ASSERT_EQ(MessagesOf(top), (std::vector<UINT>{WM_KEYDOWN}));
    EXPECT_EQ(g_seen.back().wParam, WPARAM(VK_F3));
    g_mouseHooked = 0;
    Click(top, 3, 3);
    EXPECT_EQ(g_mouseHooked, 1);
    // Unhooked before the key-ups, since SwallowF2 would take F2's release as well. The hooks
    // belong to the thread and would otherwise stay active in later tests.
    UnhookWindowsHookEx(g_keyHook);
    UnhookWindowsHookEx(g_mouseHook);
    KeyUp(top, Qt::Key_F2);
    KeyUp(top, Qt::Key_F3);
}

namespace {

// A parent that sees the keys meant for its children first. It can swallow Escape, apply dialog
// navigation, or let everything through, depending on its two flags.
class CFilteringParent : public CWnd {
public:
    bool m_eatEscape = false;
    bool m_dialogKeys = false;
    std::vector<int> m_commands;

protected:
    // TRUE means the message is finished: it is neither translated to WM_CHAR nor dispatched. The
    // Escape test comes first, so m_eatEscape wins if both flags are set.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (m_eatEscape && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE)
            return TRUE;
        if (m_dialogKeys)
            return PreTranslateInput(pMsg);
        return FALSE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Keeps just the control or command id. The notification code in the high word is dropped.
        m_commands.push_back(LOWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
};

} // namespace

TEST(InputTest, PreTranslateMessageTakesKeysBeforeTheWindow)
{
    CFilteringParent parent;
    ASSERT_TRUE(parent.CreateEx(0, SeeingClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
    HWND edit = mfctest::Child(parent, 4, 0, 0, 50, 20, WS_VISIBLE, SeeingClass());
    SetFocus(edit);
    parent.m_eatEscape = true;
    g_seen.clear();
    // The event carries text, so a WM_CHAR would follow if the key-down were let through. Its
    // absence is a real result.
    KeyPress(parent, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // The key-down was taken, so no WM_CHAR follows it; the key-up still arrives.
    EXPECT_EQ(MessagesOf(edit), (std::vector<UINT>{WM_KEYUP}));
    parent.DestroyWindow();
}

TEST(InputTest, DialogKeysMoveFocusAndPressDefaultButtons)
{
    CFilteringParent dlg;
    ASSERT_TRUE(dlg.CreateEx(0, SeeingClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    dlg.m_dialogKeys = true;
    // The five children differ in one style each. Tab has to pass over 12, which has no
    // WS_TABSTOP, and 14, which is not visible. WS_GROUP on 11 and 15 makes 11 to 14 one group.
    HWND a = mfctest::Child(dlg, 11, 0, 0, 40, 20, WS_VISIBLE | WS_TABSTOP | WS_GROUP, SeeingClass());
    HWND skipped = mfctest::Child(dlg, 12, 50, 0, 40, 20, WS_VISIBLE, SeeingClass());
    HWND b = mfctest::Child(dlg, 13, 100, 0, 40, 20, WS_VISIBLE | WS_TABSTOP, SeeingClass());
    HWND hidden = mfctest::Child(dlg, 14, 150, 0, 40, 20, WS_TABSTOP, SeeingClass());
    HWND c = mfctest::Child(dlg, 15, 200, 0, 40, 20, WS_VISIBLE | WS_TABSTOP | WS_GROUP, SeeingClass());
    (void)skipped;
    (void)hidden;
    SetFocus(a);
    KeyPress(dlg, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(GetFocus(), b);
    KeyPress(dlg, Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), c);
    KeyPress(dlg, Qt::Key_Tab);
    // After the last tab stop, Tab wraps round to the first, and Shift+Tab from there goes back to
    // the last.
    EXPECT_EQ(GetFocus(), a);
    KeyPress(dlg, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(GetFocus(), c);
    // Arrows stay within the group that starts at `a`.
    SetFocus(a);
    KeyPress(dlg, Qt::Key_Down);
    // Arrow keys don't ask for WS_TABSTOP, so the window that Tab passes over does get the focus
    // here.
    EXPECT_EQ(GetFocus(), skipped);
    KeyPress(dlg, Qt::Key_Up);
    // The first Up returns to `a`. The second wraps to the end of the group, passes over the
    // invisible window and lands on `b`.
    KeyPress(dlg, Qt::Key_Up);
    EXPECT_EQ(GetFocus(), b);

    dlg.m_commands.clear();
    KeyPress(dlg, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    KeyPress(dlg, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // None of the children is a default button, so Enter falls back to IDOK, and Escape gives
    // IDCANCEL.
    EXPECT_EQ(dlg.m_commands, (std::vector<int>{IDOK, IDCANCEL}));
    dlg.DestroyWindow();
}

TEST(InputTest, AClickOnAnInactiveWindowAsksMouseActivateFirst)
{
    // One WM_MOUSEACTIVATE answer and its two independent effects: whether the window is
    // activated, and whether the button message still gets through.
    struct Case {
        LRESULT answer;
        bool activates;
        bool buttonArrives;
    };
    const Case cases[] = {
        {MA_ACTIVATE, true, true},
        {MA_ACTIVATEANDEAT, true, false},
        {MA_NOACTIVATE, false, true},
        {MA_NOACTIVATEANDEAT, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Both windows are created anew in each case, so that the activation left by one answer
        // can't influence the next.
        WindowGuard active(CreateWindowExW(0, SeeingClass(), L"", WS_POPUP | WS_VISIBLE, 300, 40, 100, 80, nullptr,
                                           nullptr, nullptr, nullptr));
        WindowGuard clicked(SeeingTop());
        HWND child = CreateWindowExW(0, SeeingClass(), L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, clicked,
                                     reinterpret_cast<HMENU>(3), nullptr, nullptr);
        SetActiveWindow(active);
        ASSERT_EQ(GetActiveWindow(), active.hwnd);
        g_seen.clear();
        g_mouseActivate = c.answer;
        MouseDown(child, 5, 5);
        // Reset before anything else happens, so that the release and the following cases start
        // with the default answer.
        g_mouseActivate = 0;
        MouseUp(child, 5, 5);
        // The window under the pointer is asked first, with its top-level window, the
        // hit-test code and the button message.
        auto got = MessagesOf(child);
        ASSERT_FALSE(got.empty());
        // Searches the log itself because the parameters are needed, not just the message number.
        auto ask = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.msg == WM_MOUSEACTIVATE; });
        ASSERT_NE(ask, g_seen.end());
        EXPECT_EQ(ask->hwnd, child);
        EXPECT_EQ(reinterpret_cast<HWND>(ask->wParam), clicked.hwnd);
        EXPECT_EQ(LOWORD(ask->lParam), HTCLIENT);
        EXPECT_EQ(HIWORD(ask->lParam), WM_LBUTTONDOWN);
        auto down = std::find(got.begin(), got.end(), UINT(WM_LBUTTONDOWN));
        EXPECT_EQ(down != got.end(), c.buttonArrives);
        if (down != got.end()) {
            // The question has to come before the press, since its answer decides whether the
            // press is delivered.
            EXPECT_LT(std::find(got.begin(), got.end(), UINT(WM_MOUSEACTIVATE)), down);
        }
        EXPECT_EQ(GetActiveWindow(), c.activates ? clicked.hwnd : active.hwnd);
    }
}

TEST(InputTest, NonClientTrackingLeavesWithNcMouseLeave)
{
    WindowGuard top(CreateWindowExW(0, SeeingClass(), L"caption", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 200,
                                    120, nullptr, nullptr, nullptr, nullptr));
    PumpMessages(10);
    RECT frame, client;
    GetWindowRect(top, &frame);
    GetClientRect(top, &client);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    // The client origin lies below the frame's top, so the difference is negative, and half of it
    // is the middle of the caption. With a frame top of 40 and a client top of 62 it would be (40
    // - 62) / 2 = -11.
    int captionY = (frame.top - origin.y) / 2;  // client coordinates, above the client area
    ASSERT_LT(captionY, 0);
    // WM_NCHITTEST takes screen coordinates, hence the added origin. This makes sure that the
    // point really is on the caption before the tracking checks rely on it.
    ASSERT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(origin.x + 20, origin.y + captionY)), HTCAPTION);

    // Over the caption, tracking the frame.
    MouseMove(top, 20, captionY);
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE | TME_HOVER | TME_NONCLIENT;
    tme.hwndTrack = top;
    tme.dwHoverTime = 40;
    ASSERT_TRUE(TrackMouseEvent(&tme));
    g_seen.clear();
    ASSERT_TRUE(PumpUntil([&] {
        auto got = MessagesOf(top);
        return std::find(got.begin(), got.end(), UINT(WM_NCMOUSEHOVER)) != got.end();
    }, 2000));
    auto hover = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.msg == WM_NCMOUSEHOVER; });
    // The non-client hover carries the hit-test code in wParam, where the client version has the
    // key state.
    EXPECT_EQ(hover->wParam, WPARAM(HTCAPTION));

    // Into the client area: the frame is left, the client area was never tracked.
    tme.dwFlags = TME_LEAVE | TME_NONCLIENT;
    // The leave part of the first request is still pending here. Asking again must replace it and
    // not add to it, which the count of exactly one checks.
    ASSERT_TRUE(TrackMouseEvent(&tme));
    g_seen.clear();
    MouseMove(top, 20, 20);
    PumpMessages(30);
    auto got = MessagesOf(top);
    EXPECT_EQ(std::count(got.begin(), got.end(), UINT(WM_NCMOUSELEAVE)), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), UINT(WM_MOUSELEAVE)), 0);

    // Tracking the frame while the pointer is in the client area ends at once.
    g_seen.clear();
    // The pointer still rests at (20, 20) in the client area, so this request is already out of
    // date when it is made and is answered with WM_NCMOUSELEAVE.
    ASSERT_TRUE(TrackMouseEvent(&tme));
    PumpMessages(20);
    got = MessagesOf(top);
    EXPECT_EQ(std::count(got.begin(), got.end(), UINT(WM_NCMOUSELEAVE)), 1);

    // Client tracking is left when the pointer moves onto the caption.
    tme.dwFlags = TME_LEAVE;
    ASSERT_TRUE(TrackMouseEvent(&tme));
    g_seen.clear();
    MouseMove(top, 20, captionY);
    PumpMessages(30);
    got = MessagesOf(top);
    EXPECT_EQ(std::count(got.begin(), got.end(), UINT(WM_MOUSELEAVE)), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), UINT(WM_NCMOUSELEAVE)), 0);
    (void)client;
}
