// Windows: handles, creation and destruction order, fields, the tree and geometry.
#include <QWindow>

#include "mfc_test_util.h"

#include <gtest/gtest.h>

using mfctest::WindowGuard;
using vl::mfc::test::HostWindow;

namespace {

// Shared log of the recording window class: RecordingProc appends one string per listed message,
// for whichever window of the class receives it. It outlives a single test, so a test clears it
// just before the step it wants to compare.
std::vector<std::string> g_events;

// Reads at most 31 characters, since the last slot of the buffer holds the terminator.
// RecordingProc calls it while the window is being destroyed too, so the text must still be
// readable during WM_NCDESTROY.
std::string Name(HWND h)
{
    wchar_t buf[32] = {};
    GetWindowTextW(h, buf, 32);
    return CStringA(buf).str();
}

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_NCCREATE:
        // Logged without a name: in Win32 the window text is set by the default handling of
        // WM_NCCREATE, which runs only after this switch.
        g_events.push_back("nccreate");
        break;
    case WM_CREATE:
        g_events.push_back("create " + Name(h));
        break;
    case WM_SIZE:
        // Client sizes are unsigned 16-bit halves of lParam, so LOWORD and HIWORD fit here, unlike
        // the signed coordinates of WM_MOVE.
        g_events.push_back("size " + std::to_string(LOWORD(l)) + "x" + std::to_string(HIWORD(l)));
        break;
    case WM_MOVE:
        // Positions can be negative, so the signed macros are needed: an x of -5 would read as
        // 65531 through LOWORD.
        g_events.push_back("move " + std::to_string(GET_X_LPARAM(l)) + "," + std::to_string(GET_Y_LPARAM(l)));
        break;
    case WM_SHOWWINDOW:
        g_events.push_back(w ? "show" : "hide");
        break;
    case WM_WINDOWPOSCHANGING:
        g_events.push_back("poschanging");
        break;
    case WM_WINDOWPOSCHANGED:
        g_events.push_back("poschanged");
        break;
    case WM_DESTROY:
        g_events.push_back("destroy " + Name(h));
        break;
    case WM_NCDESTROY:
        g_events.push_back("ncdestroy " + Name(h));
        break;
    case WM_ENABLE:
        g_events.push_back(w ? "enable" : "disable");
        break;
    }
    // Recorded messages still need their default handling. WM_NCCREATE must return TRUE or
    // creation stops, and the default handling of WM_WINDOWPOSCHANGED is what sends WM_MOVE and
    // WM_SIZE, so those are logged after "poschanged".
    return DefWindowProcW(h, m, w, l);
}

// Registers the class on the first call and hands back its name on each call. The static keeps the
// registration to one attempt, because a second one under the same name fails; the expectation
// below it still reports a failed first attempt in each test that comes here.
LPCWSTR RecordingClass()
{
    static bool ok = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = L"VlTestRecording";
        // Room for two pointer-sized values, at byte offsets 0 and sizeof(LONG_PTR).
        // FieldsTextAndUserData relies on 2 * sizeof(LONG_PTR) being the first offset out of
        // range.
        wc.cbWndExtra = 2 * sizeof(LONG_PTR);
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(ok);
    return L"VlTestRecording";
}

// With WS_CHILD the parent argument is a real parent; with WS_POPUP it would become the owner.
// Creation messages are already in g_events when this returns.
HWND Recorded(LPCWSTR name, HWND parent, DWORD style, int x, int y, int w, int h)
{
    return CreateWindowExW(0, RecordingClass(), name, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// Frees itself in PostNcDestroy, the last call CWnd makes for a destroyed window, so it must be
// allocated with new and not touched after DestroyWindow. The static counter is how a test can
// still see that the destructor ran.
class CSelfDeleting : public CWnd {
public:
    static int s_deleted;
    ~CSelfDeleting() override { ++s_deleted; }

protected:
    void PostNcDestroy() override { delete this; }
};
int CSelfDeleting::s_deleted = 0;

} // namespace

TEST(WindowTest, DestroyedHandleIsDeadAndNotHandedOutAgain)
{
    HWND first = mfctest::TopLevel();
    ASSERT_TRUE(IsWindow(first));
    EXPECT_TRUE(DestroyWindow(first));
    EXPECT_FALSE(IsWindow(first));
    // A style of 0 is also a legal result, so the error code is cleared first and then tells
    // failure from success.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(first, GWL_STYLE), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_FALSE(PostMessageW(first, WM_APP, 0, 0));
    EXPECT_EQ(SendMessageW(first, WM_GETTEXTLENGTH, 0, 0), 0);

    std::vector<HWND> later;
    // Each new window is destroyed at once, which gives an allocator that recycles freed slots 20
    // chances to return the first handle again.
    for (int i = 0; i < 20; ++i) {
        later.push_back(mfctest::TopLevel());
        EXPECT_NE(later.back(), first);
        DestroyWindow(later.back());
    }
    EXPECT_FALSE(IsWindow(first));
    // Special values never come out as handles.
    for (HWND h : later) {
        // These values have a meaning of their own as arguments: a window with the handle
        // HWND_BOTTOM could not be named as the insert-after window in SetWindowPos.
        EXPECT_NE(h, HWND_BOTTOM);
        EXPECT_NE(h, HWND_BROADCAST);
    }
}

TEST(WindowTest, CreationAndDestructionSendMessagesInWin32Order)
{
    g_events.clear();
    HWND parent = Recorded(L"P", nullptr, WS_POPUP, 10, 20, 100, 80);
    ASSERT_TRUE(parent);
    // The popup has no frame, so its client size equals the 100x80 it was created with. On
    // creation size comes before move, the reverse of the order after a later SetWindowPos.
    EXPECT_EQ(g_events, (std::vector<std::string>{"nccreate", "create P", "size 100x80", "move 10,20"}));
    HWND child = Recorded(L"C", parent, WS_CHILD, 1, 2, 30, 40);
    HWND grandchild = Recorded(L"G", child, WS_CHILD, 0, 0, 5, 5);
    ASSERT_TRUE(grandchild);
    // Drops the creation messages of both descendants, leaving only the teardown to compare.
    g_events.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    // WM_DESTROY goes down the tree while the children still exist; WM_NCDESTROY comes back up, so
    // a window gets it only after its descendants have finished.
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy P", "destroy C", "destroy G", "ncdestroy G",
                                                  "ncdestroy C", "ncdestroy P"}));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
}

TEST(WindowTest, OwnedWindowsGoWithTheirOwner)
{
    HWND owner = mfctest::TopLevel();
    HWND owned = CreateWindowExW(0, mfctest::PlainClass(), L"owned", WS_POPUP, 0, 0, 10, 10, owner, nullptr,
                                 nullptr, nullptr);
    // For a popup GetParent reports the owner, although the window is not a child and its
    // coordinates are not relative to that owner.
    EXPECT_EQ(GetParent(owned), owner);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(owned));
}

TEST(WindowTest, ObjectThatDeletesItselfAfterNcDestroy)
{
    // The counter is static, so it is reset in case the test runs more than once in the process.
    CSelfDeleting::s_deleted = 0;
    auto* wnd = new CSelfDeleting();
    ASSERT_TRUE(wnd->CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The handle is copied now because wnd is a dangling pointer after DestroyWindow, while the
    // handle is still needed for the last lookup.
    HWND h = wnd->m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(h), wnd);
    DestroyWindow(h);
    EXPECT_EQ(CSelfDeleting::s_deleted, 1);
    // The permanent map must drop the entry on destruction, or the lookup would return the deleted
    // object.
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST(WindowTest, FieldsTextAndUserData)
{
    HWND h = Recorded(L"title", nullptr, WS_POPUP, 0, 0, 10, 10);
    WindowGuard guard(h);
    EXPECT_EQ(GetWindowTextLengthW(h), 5);
    wchar_t small[4];
    // The count given includes the terminator and the result does not: 4 slots hold "tit" and a
    // null, and 3 is returned.
    EXPECT_EQ(GetWindowTextW(h, small, 4), 3);
    EXPECT_STREQ(small, L"tit");
    // No CWnd was attached to this handle, so in MFC terms this is a temporary object: use it
    // within the test, and neither delete nor store it.
    CWnd* tmp = CWnd::FromHandle(h);
    tmp->SetWindowText(L"新标题");
    CString text;
    tmp->GetWindowText(text);
    EXPECT_EQ(text, L"新标题");

    // The setter returns the previous value, which is 0 for a fresh window. The extra slot below
    // behaves the same way.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
    EXPECT_EQ(SetWindowLongPtrW(h, sizeof(LONG_PTR), 99), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, sizeof(LONG_PTR)), 99);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(h, 2 * sizeof(LONG_PTR)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

    EXPECT_TRUE(tmp->ModifyStyle(0, WS_BORDER));
    EXPECT_TRUE(tmp->GetStyle() & WS_BORDER);
    // The bit is already set, so nothing changes, and FALSE here means "no change" rather than an
    // error.
    EXPECT_FALSE(tmp->ModifyStyle(0, WS_BORDER));
    EXPECT_TRUE(tmp->ModifyStyleEx(0, WS_EX_TOOLWINDOW));
    EXPECT_TRUE(tmp->GetExStyle() & WS_EX_TOOLWINDOW);

    EXPECT_TRUE(SetPropW(h, L"key", reinterpret_cast<HANDLE>(7)));
    EXPECT_EQ(GetPropW(h, L"key"), reinterpret_cast<HANDLE>(7));
    // Removal returns the stored value, so the caller can release what it stood for.
    EXPECT_EQ(RemovePropW(h, L"key"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetPropW(h, L"key"), nullptr);
    wchar_t cls[32];
    EXPECT_EQ(GetClassNameW(h, cls, 32), 15);
    EXPECT_STREQ(cls, L"VlTestRecording");
}

TEST(WindowTest, TreeAndCoordinates)
{
    HWND top = mfctest::TopLevel(100, 50, 300, 200);
    WindowGuard guard(top);
    SetWindowLongPtrW(top, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    // Changing the style bits alone does not resize the client area; SWP_FRAMECHANGED makes the
    // window recalculate its frame. The four zeros are ignored because of the no-move and no-size
    // flags.
    SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    HWND a = mfctest::Child(top, 1, 10, 20, 50, 40);
    HWND b = mfctest::Child(top, 2, 70, 20, 50, 40);
    HWND inner = mfctest::Child(a, 3, 5, 5, 10, 10);

    RECT client;
    GetClientRect(top, &client);
    // The client edge takes 2 pixels on each side: 300 - 4 = 296 and 200 - 4 = 196.
    EXPECT_EQ(CRect(client), CRect(0, 0, 296, 196));
    RECT wr;
    GetWindowRect(inner, &wr);
    // Top-left of the frame, the 2-pixel client edge, the child, the grandchild.
    EXPECT_EQ(CRect(wr), CRect(100 + 2 + 10 + 5, 50 + 2 + 20 + 5, 100 + 2 + 10 + 5 + 10, 50 + 2 + 20 + 5 + 10));
    POINT p{0, 0};
    ClientToScreen(inner, &p);
    EXPECT_EQ(CPoint(p), CPoint(117, 77));
    // p still holds the screen point (117, 77). The client origin of b is (172, 72), so the result
    // is (-55, 5), negative because the point lies left of b.
    ScreenToClient(b, &p);
    EXPECT_EQ(CPoint(p), CPoint(117 - (102 + 70), 77 - (52 + 20)));
    POINT q{1, 1};
    MapWindowPoints(inner, top, &q, 1);
    // Offsets add up through both parents: 1 + 5 + 10 = 16 and 1 + 5 + 20 = 26. The client edge of
    // top plays no part, as both ends are client coordinates.
    EXPECT_EQ(CPoint(q), CPoint(16, 26));

    EXPECT_EQ(GetParent(inner), a);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(b, inner));
    EXPECT_EQ(GetDlgItem(top, 2), b);
    // The lookup covers direct children only; id 3 belongs to a grandchild.
    EXPECT_EQ(GetDlgItem(top, 3), nullptr);
    EXPECT_EQ(GetDlgCtrlID(inner), 3);
    // Children keep creation order; HWND_TOP moves one to the front.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    // SWP_NOZORDER is left out on purpose, since it would make the call ignore HWND_TOP.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);

    // In client coordinates of top this is (75, 25), inside b, which spans 70 to 120 across and 20
    // to 60 down.
    POINT over{100 + 2 + 75, 50 + 2 + 25};
    EXPECT_EQ(WindowFromPoint(over), b);
    POINT overInner{118, 78};
    EXPECT_EQ(WindowFromPoint(overInner), inner);
    // The point is in client coordinates and hits the top-left pixel of inner, yet a is returned:
    // this call stops at direct children, where WindowFromPoint goes down to the deepest window.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 25}), a);
}

TEST(WindowTest, SetWindowPosShowAndEnable)
{
    HWND h = Recorded(L"W", nullptr, WS_POPUP, 0, 0, 40, 30);
    WindowGuard guard(h);
    g_events.clear();
    // ShowWindow returns whether the window was visible before, not whether the call worked.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(g_events, (std::vector<std::string>{"show", "poschanging", "poschanged"}));

    g_events.clear();
    MoveWindow(h, 5, 6, 70, 60, TRUE);
    EXPECT_EQ(g_events, (std::vector<std::string>{"poschanging", "poschanged", "move 5,6", "size 70x60"}));
    g_events.clear();
    SetWindowPos(h, nullptr, 9, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // With SWP_NOSIZE the zero width and height are ignored, so only a move is logged.
    EXPECT_EQ(g_events, (std::vector<std::string>{"poschanging", "poschanged", "move 9,9"}));

    HWND child = Recorded(L"c", h, WS_CHILD | WS_VISIBLE, 0, 0, 5, 5);
    EXPECT_TRUE(IsWindowVisible(child));
    ShowWindow(h, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child));
    // Hiding the parent leaves the child's own WS_VISIBLE bit alone. IsWindowVisible also looks at
    // the ancestors, so the child reappears with its parent.
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE);

    g_events.clear();
    // EnableWindow returns whether the window was disabled before the call, hence FALSE, TRUE,
    // TRUE for the three calls. The second changes nothing and sends no WM_ENABLE, so only two
    // events are logged.
    EXPECT_FALSE(EnableWindow(h, FALSE));
    EXPECT_TRUE(EnableWindow(h, FALSE));
    EXPECT_FALSE(IsWindowEnabled(h));
    EXPECT_TRUE(EnableWindow(h, TRUE));
    EXPECT_EQ(g_events, (std::vector<std::string>{"disable", "enable"}));
}

TEST(WindowTest, FocusCaptureAndMessageOnlyWindows)
{
    HWND top = mfctest::TopLevel();
    WindowGuard guard(top);
    HWND a = mfctest::Child(top, 1, 0, 0, 10, 10);
    HWND b = mfctest::Child(top, 2, 20, 0, 10, 10);
    SetFocus(a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    // Focus sits on a child, but activation belongs to its top-level window.
    EXPECT_EQ(GetActiveWindow(), top);
    DestroyWindow(b);
    // Destroying the focused child leaves the focus empty; it goes neither to the sibling nor to
    // the parent.
    EXPECT_EQ(GetFocus(), nullptr);

    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);

    HWND msgOnly = CreateWindowExW(0, mfctest::PlainClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr);
    ASSERT_TRUE(msgOnly);
    EXPECT_FALSE(ShowWindow(msgOnly, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(msgOnly));
    // Other windows of the plain class may exist, so the check is only that the search does not
    // return the message-only window.
    EXPECT_EQ(FindWindowW(mfctest::PlainClass(), nullptr) == msgOnly, false);
    DestroyWindow(msgOnly);
}

TEST(WindowTest, UnknownClassAndChildWithoutParentFail)
{
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_EQ(CreateWindowExW(0, mfctest::PlainClass(), L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    WNDCLASSW dup;
    dup.lpfnWndProc = DefWindowProcW;
    // Differs from the registered name in case only, because class names are compared without
    // regard to case.
    dup.lpszClassName = L"VLTESTRECORDING";
    // Makes sure the class exists even when this test runs alone; otherwise the registration below
    // would succeed.
    RecordingClass();
    EXPECT_EQ(RegisterClassW(&dup), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
}

TEST(DesktopTest, MonitorsAndTheWorkAreaComeFromTheScreens)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_GT(work.right - work.left, 0);
    EXPECT_GT(work.bottom - work.top, 0);

    // One pixel inside the work area, which SPI_GETWORKAREA reports for the primary monitor, so
    // the lookup must find that monitor without a fallback.
    HMONITOR primary = MonitorFromPoint(POINT{work.left + 1, work.top + 1}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(primary, nullptr);
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(primary, &mi));
    EXPECT_TRUE(mi.dwFlags & MONITORINFOF_PRIMARY);
    EXPECT_EQ(CRect(mi.rcWork), CRect(work));
    EXPECT_EQ(mi.rcMonitor.right - mi.rcMonitor.left, GetSystemMetrics(SM_CXSCREEN));

    // Far off every screen: none, the nearest or the primary one, as asked.
    POINT far{-100000, -100000};
    EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTONEAREST), primary);
    EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTOPRIMARY), primary);
    mfctest::WindowGuard w(mfctest::TopLevel(10, 10, 100, 80));
    EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), primary);
    MONITORINFO small;
    // The size field tells the call which structure it was given, and 4 bytes match neither known
    // layout.
    small.cbSize = 4;
    EXPECT_FALSE(GetMonitorInfo(primary, &small));
    EXPECT_FALSE(GetMonitorInfo(reinterpret_cast<HMONITOR>(99), &mi));
}

TEST(DesktopTest, OwnedWindowsAreTransientForTheirOwner)
{
    mfctest::WindowGuard owner(mfctest::TopLevel(10, 10, 200, 150));
    mfctest::WindowGuard owned(CreateWindowExW(0, mfctest::PlainClass(), L"owned", WS_POPUP | WS_VISIBLE, 40, 40,
                                               80, 60, owner, nullptr, nullptr, nullptr));
    // Asserted rather than expected, as the next line dereferences the result.
    ASSERT_NE(HostWindow(owned), nullptr);
    EXPECT_EQ(HostWindow(owned)->transientParent(), HostWindow(owner));
    // A new owner through GWLP_HWNDPARENT; none at all.
    mfctest::WindowGuard other(mfctest::TopLevel(300, 10, 100, 100));
    // The cast needs the raw handle, since reinterpret_cast does not use the guard's conversion to
    // HWND.
    SetWindowLongPtrW(owned, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(other.hwnd));
    EXPECT_EQ(HostWindow(owned)->transientParent(), HostWindow(other));
    SetWindowLongPtrW(owned, GWLP_HWNDPARENT, 0);
    EXPECT_EQ(HostWindow(owned)->transientParent(), nullptr);
}

TEST(DesktopTest, AHiddenPopUpGetsItsNativeWindowAndOwnerWhenShown)
{
    mfctest::WindowGuard owner(mfctest::TopLevel(10, 10, 200, 150));
    mfctest::WindowGuard other(mfctest::TopLevel(300, 10, 100, 100));
    mfctest::WindowGuard popup(CreateWindowExW(WS_EX_TOOLWINDOW, mfctest::PlainClass(), L"pop-up", WS_POPUP, 40, 40, 80,
                                               60, owner, nullptr, nullptr, nullptr));
    // A hidden tool pop-up has no host window yet, so its owner lives only in the window's own
    // data until the first show.
    EXPECT_EQ(HostWindow(popup), nullptr);
    // An owner changed while it waits hidden is the one it shows with.
    SetWindowLongPtrW(popup, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(other.hwnd));
    EXPECT_EQ(HostWindow(popup), nullptr);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    ASSERT_NE(HostWindow(popup), nullptr);
    EXPECT_EQ(HostWindow(popup)->transientParent(), HostWindow(other));
    // Hidden again, it keeps its native window and its owner follows changes.
    ShowWindow(popup, SW_HIDE);
    SetWindowLongPtrW(popup, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner.hwnd));
    EXPECT_EQ(HostWindow(popup)->transientParent(), HostWindow(owner));
}

TEST(DesktopTest, FlashWindowExTellsWhetherTheWindowWasActive)
{
    mfctest::WindowGuard a(mfctest::TopLevel(10, 10, 100, 80));
    mfctest::WindowGuard b(mfctest::TopLevel(200, 10, 100, 80));
    SetActiveWindow(a);
    FLASHWINFO f;
    f.hwnd = b;
    f.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    // The result is the active state before the call, not success: b is inactive, so FALSE is
    // right although the request is valid.
    EXPECT_FALSE(FlashWindowEx(&f));
    f.hwnd = a;
    f.dwFlags = FLASHW_STOP;
    EXPECT_TRUE(FlashWindowEx(&f));
    // The handle is still the active window a, which just gave TRUE, so FALSE can only come from
    // the wrong structure size.
    f.cbSize = 3;
    EXPECT_FALSE(FlashWindowEx(&f));
    EXPECT_FALSE(FlashWindow(nullptr, TRUE));
}
