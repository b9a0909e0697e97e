// Tool tips, the MFC control classes' owner-draw reflection, and what programs probe the
// system for (visual styles, comctl32's version, flat scroll bars, MessageBeep).
#include "ctl_test_util.h"

#include <gtest/gtest.h>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

// Shared setup for the tests that drive a bare tool tip window. It builds a parent, a child window
// to act as the tool, and a tip whose automatic delay is cut to 50 ms. A test adds tools with Add,
// feeds pointer messages through Relay and reads the outcome with Shown. The tip appears from a
// timer, so a test has to pump messages between Relay and a positive check of Shown.
struct TipFixture {
    Parent p{300, 200};
    HWND tip = nullptr;
    HWND tool = nullptr;

    TipFixture()
    {
        tool = p.Create(L"VlControlTestParent", 0, 20, 20, 100, 40, 11);
        tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, p, nullptr, nullptr,
                              nullptr);
        // TTDT_AUTOMATIC derives three times from one number: the initial delay is 50 ms, the time
        // the tip stays up is ten times that, 500 ms, and the reshow delay is a fifth of it, 10
        // ms.
        SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 50);
    }
    ~TipFixture() { DestroyWindow(tip); }

    // Registers a tool in one of two forms. With TTF_IDISHWND the id is the tool's window handle
    // and hwnd names the owner that gets the notifications, here the parent. Without it the id is
    // a plain number and r is an area in the tool window's client coordinates.
    BOOL Add(UINT flags, UINT_PTR id, LPCWSTR text, RECT r = RECT{0, 0, 0, 0})
    {
        TOOLINFOW ti;
        ti.uFlags = flags;
        ti.hwnd = (flags & TTF_IDISHWND) ? p.hwnd() : tool;
        ti.uId = id;
        ti.rect = r;
        ti.lpszText = const_cast<LPWSTR>(text);
        return BOOL(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    }
    // Hands the tip a made-up mouse message, as a message loop would before dispatching it. The
    // tool window itself receives nothing, and x and y are in its client coordinates.
    void Relay(UINT msg, int x, int y)
    {
        MSG m{};
        m.hwnd = tool;
        m.message = msg;
        m.lParam = MAKELPARAM(x, y);
        SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    bool Shown() const { return IsWindowVisible(tip) != FALSE; }
};

// Two tools split one window at x = 50. A RECT leaves out its right edge, so x = 50 itself would
// belong to the second tool. The steps follow one tip through show, click, change of tool, leaving
// and deactivation, and each step starts from the state the last one left.
TEST(ToolTip, RelayedMovesShowTheTipAfterTheDelayAndClicksHideIt)
{
    TipFixture f;
    ASSERT_TRUE(f.Add(0, 1, L"left half", RECT{0, 0, 50, 40}));
    ASSERT_TRUE(f.Add(0, 2, L"right half", RECT{50, 0, 100, 40}));
    EXPECT_EQ(SendMessageW(f.tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    // Follows from the fixture's automatic delay: 10 * 50 = 500.
    EXPECT_EQ(SendMessageW(f.tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 500);

    std::vector<UINT> heard;
    // Clearing handled after recording the code declines the message, so the parent's usual
    // treatment of the notification still applies.
    f.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        heard.push_back(reinterpret_cast<NMHDR*>(l)->code);
        handled = false;
        return 0;
    };
    HWND toolParent = f.tool;
    (void)toolParent;
    f.Relay(WM_MOUSEMOVE, 10, 10);
    // No messages have been pumped since the relay, so the delay timer has had no chance to fire.
    EXPECT_FALSE(f.Shown()) << "not before the initial delay";
    EXPECT_TRUE(PumpUntil([&] { return f.Shown(); }, 2000));
    TOOLINFOW cur;
    ASSERT_TRUE(SendMessageW(f.tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&cur)));
    EXPECT_EQ(cur.uId, 1u);

    f.Relay(WM_LBUTTONDOWN, 10, 10);
    EXPECT_FALSE(f.Shown());
    f.Relay(WM_MOUSEMOVE, 12, 10);
    // 200 ms is four times the initial delay, long enough for a tip that was wrongly rearmed to
    // appear.
    PumpMessages(200);
    EXPECT_FALSE(f.Shown()) << "after a click, none until the pointer reaches another tool";

    // x = 70 lies in the second tool's area, 50 to 100, and changing tools lifts the block that
    // the click left behind.
    f.Relay(WM_MOUSEMOVE, 70, 10);
    EXPECT_TRUE(PumpUntil([&] { return f.Shown(); }, 2000));
    SendMessageW(f.tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&cur));
    EXPECT_EQ(cur.uId, 2u);
    f.Relay(WM_MOUSEMOVE, 200, 10);  // off every tool
    // Checked without pumping: leaving the tools has to hide the tip during the relay itself, not
    // on a later timer.
    EXPECT_FALSE(f.Shown());

    // Deactivated tips stay hidden.
    SendMessageW(f.tip, TTM_ACTIVATE, FALSE, 0);
    f.Relay(WM_MOUSEMOVE, 10, 10);
    PumpMessages(200);
    EXPECT_FALSE(f.Shown());
}

TEST(ToolTip, CallbackTextComesFromTtnNeedText)
{
    TipFixture f;
    f.Add(TTF_IDISHWND, reinterpret_cast<UINT_PTR>(f.tool), LPSTR_TEXTCALLBACKW);
    std::vector<UINT_PTR> asked;
    f.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(l);
        // Other notifications come with different structures behind the same NMHDR, so nothing
        // past the header may be read before the code is known.
        if (info->hdr.code != TTN_NEEDTEXTW) {
            handled = false;
            return 0;
        }
        asked.push_back(info->hdr.idFrom);
        EXPECT_TRUE(info->uFlags & TTF_IDISHWND);
        // szText is an 80-character array inside the structure, so a short text can be copied
        // there without keeping a separate buffer alive.
        wcscpy(info->szText, L"从回调来的提示");
        return 0;
    };
    f.Relay(WM_MOUSEMOVE, 5, 5);
    ASSERT_TRUE(PumpUntil([&] { return f.Shown(); }, 2000));
    // Comparing the whole vector also proves that one showing asks exactly once, with the tool's
    // window handle as the id.
    EXPECT_EQ(asked, (std::vector<UINT_PTR>{reinterpret_cast<UINT_PTR>(f.tool)}));
    RECT r;
    GetWindowRect(f.tip, &r);
    EXPECT_GT(r.right - r.left, 20);
}

// Reads a tool's text with TTM_GETTEXT without showing a tip. Each case reads it twice, because
// the second read tells a kept answer from one that has to be asked for again: a plain callback
// costs two notifications, TTF_DI_SETITEM costs one, and a tool with its own text costs none.
TEST(ToolTip, GetTextOfACallbackToolAsksTheOwner)
{
    struct Case {
        const char* name;
        const wchar_t* added;   // the tool's text as added
        const wchar_t* answer;  // what the owner answers (null: through szText)
        UINT answerFlags;       // TTF_DI_SETITEM keeps the answer
        const wchar_t* expected;
        int asked;  // notifications over two TTM_GETTEXT
    } cases[] = {
        {"answer in szText", LPSTR_TEXTCALLBACKW, nullptr, 0, L"呼叫 3", 2},
        {"answer through lpszText", LPSTR_TEXTCALLBACKW, L"from the owner", 0, L"from the owner", 2},
        {"answer kept with TTF_DI_SETITEM", LPSTR_TEXTCALLBACKW, L"kept", TTF_DI_SETITEM, L"kept", 1},
        {"a tool with its own text is not asked", L"own text", L"unused", 0, L"own text", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TipFixture f;
        auto id = reinterpret_cast<UINT_PTR>(f.tool);
        ASSERT_TRUE(f.Add(TTF_IDISHWND, id, c.added));
        int asked = 0;
        f.p.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(l);
            // Matches the sender as well as the code, so that a notification from another window
            // cannot add to the count. TTN_GETDISPINFOW has the same value as the TTN_NEEDTEXTW
            // used in the test above.
            handled = info->hdr.code == TTN_GETDISPINFOW && info->hdr.hwndFrom == f.tip;
            if (!handled)
                return 0;
            ++asked;
            EXPECT_EQ(info->hdr.idFrom, id);
            if (c.answer)
                info->lpszText = const_cast<LPWSTR>(c.answer);
            else
                wcscpy(info->szText, L"呼叫 3");
            // Added with |= because the flags arrive already filled in, and replacing them would
            // drop what the tip put there.
            info->uFlags |= c.answerFlags;
            return 0;
        };
        for (int round = 0; round < 2; ++round) {
            WCHAR buf[80] = {};
            TOOLINFOW ti;
            // A tool is looked up by hwnd and uId together. This one was added with TTF_IDISHWND,
            // so hwnd must be the parent and not the tool window.
            ti.hwnd = f.p.hwnd();
            ti.uId = id;
            ti.lpszText = buf;
            // The answer is the length of the copied text without its terminator, for example 4
            // for the szText case: two Chinese characters, a space and a digit.
            EXPECT_EQ(SendMessageW(f.tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti)),
                      LRESULT(wcslen(c.expected)));
            EXPECT_STREQ(buf, c.expected);
        }
        EXPECT_EQ(asked, c.asked);
        // The handler refers to locals of this iteration, and those are destroyed before the
        // fixture is, so it is taken out while they still exist.
        f.p.on.erase(WM_NOTIFY);
    }
}

// One TOOLINFOW serves as the key for every step: hwnd and uId stay the same while lpszText is
// switched between the output buffer and the new text.
TEST(ToolTip, ToolsAreFoundUpdatedAndDeleted)
{
    TipFixture f;
    f.Add(0, 7, L"first");
    WCHAR buf[80] = {};
    TOOLINFOW ti;
    ti.hwnd = f.tool;
    ti.uId = 7;
    ti.lpszText = buf;
    EXPECT_EQ(SendMessageW(f.tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti)), 5);
    EXPECT_STREQ(buf, L"first");
    ti.lpszText = const_cast<LPWSTR>(L"second");
    SendMessageW(f.tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    // Pointed back at the buffer, because TTM_GETTEXT writes through this pointer and it still
    // refers to a string literal.
    ti.lpszText = buf;
    SendMessageW(f.tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(buf, L"second");
    // The message answers the previous width, and -1 is the starting value that means no limit is
    // set.
    EXPECT_EQ(SendMessageW(f.tip, TTM_SETMAXTIPWIDTH, 0, 400), -1);
    EXPECT_EQ(SendMessageW(f.tip, TTM_GETMAXTIPWIDTH, 0, 0), 400);
    TOOLINFOW missing;
    missing.hwnd = f.tool;
    missing.uId = 99;
    EXPECT_FALSE(SendMessageW(f.tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&missing)));
    SendMessageW(f.tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageW(f.tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// With TTF_SUBCLASS the tip watches the tool's messages itself, so the mouse moves go straight to
// the tool window and Relay is not used.
TEST(ToolTip, SubclassedToolRelaysByItself)
{
    TipFixture f;
    f.Add(TTF_SUBCLASS, 3, L"by itself", RECT{0, 0, 100, 40});
    MouseMove(f.tool, 10, 10);
    EXPECT_TRUE(PumpUntil([&] { return f.Shown(); }, 2000));
    DestroyWindow(f.tip);
    MouseMove(f.tool, 20, 10);  // the tool outlives its tip
    PumpMessages(20);
    EXPECT_TRUE(IsWindow(f.tool));
}

// AddTool without a rectangle makes the whole child window the tool, so the stored record should
// hold the child's handle as id and the parent as owner. The CWnd named parent only borrows the
// handle from p, and Detach gives it back before either goes out of scope.
TEST(ToolTip, CToolTipCtrlWholeWindowTool)
{
    Parent p;
    CWnd parent;
    parent.Attach(p.hwnd());
    HWND child = p.Create(L"VlControlTestParent", 0, 10, 10, 50, 20, 12);
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    EXPECT_TRUE(tips.AddTool(CWnd::FromHandle(child), L"whole window"));
    TOOLINFO ti;
    ASSERT_TRUE(tips.GetToolInfo(ti, CWnd::FromHandle(child)));
    EXPECT_TRUE(ti.uFlags & TTF_IDISHWND);
    EXPECT_EQ(ti.uId, reinterpret_cast<UINT_PTR>(child));
    EXPECT_EQ(ti.hwnd, p.hwnd());
    CString text;
    tips.GetText(text, CWnd::FromHandle(child));
    EXPECT_EQ(text, CString(L"whole window"));
    tips.DestroyWindow();
    parent.Detach();
}

// A window with many tools makes many tips: each is sized only when it shows, to its text.
TEST(ToolTip, CToolTipCtrlHasNoSizeUntilItShowsATip)
{
    Parent p;
    CWnd parent;
    parent.Attach(p.hwnd());
    HWND tool = p.Create(L"VlControlTestParent", 0, 20, 20, 100, 40, 11);
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    CRect rc;
    tips.GetWindowRect(&rc);
    // No tool has been added and nothing shown, so the window's rectangle must still be empty.
    EXPECT_TRUE(rc.IsRectEmpty()) << rc.Width() << " x " << rc.Height();
    tips.SetDelayTime(TTDT_AUTOMATIC, 50);
    ASSERT_TRUE(tips.AddTool(CWnd::FromHandle(tool), L"tip", CRect(0, 0, 100, 40), 1));
    MSG m{};
    m.hwnd = tool;
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(10, 10);
    tips.RelayEvent(&m);
    ASSERT_TRUE(PumpUntil([&] { return tips.IsWindowVisible() != FALSE; }, 2000));
    tips.GetWindowRect(&rc);
    EXPECT_GT(rc.Width(), 0);
    // The upper bound catches a tip that takes a default window size instead of measuring its
    // three letters.
    EXPECT_LT(rc.Width(), 200) << "fits its text";
    tips.DestroyWindow();
    parent.Detach();
}

// --- MFC list and combo classes ---------------------------------------------------------------------

class CRowList : public CListBox {
public:
    // The item ids in the order the control was asked, so a test can check both the number of
    // calls and their sequence.
    std::vector<UINT> measured, drawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        measured.push_back(mis->itemID);
        mis->itemHeight = 20;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override { drawn.push_back(dis->itemID); }
};

// Has no handlers of its own, so an owner-draw request sent to it can reach CRowList only by being
// reflected back to the control.
class CHost : public CWnd {};

TEST(MfcListBox, OwnerDrawRequestsAreReflectedToTheControl)
{
    CHost host;
    ASSERT_TRUE(host.CreateEx(0, mfctest::PlainClass(), L"host", WS_POPUP | WS_VISIBLE, 10, 10, 200, 200, nullptr,
                              nullptr));
    CRowList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, CRect(0, 0, 100, 100),
                            &host, 5));
    // A fixed-height owner-draw list asks for its height once, while it is being created. That is
    // why there is one entry with id 0 although no string has been added yet.
    EXPECT_EQ(list.measured, (std::vector<UINT>{0}));
    EXPECT_EQ(list.GetItemHeight(0), 20);
    list.AddString(L"a");
    list.AddString(L"b");
    UpdateWindow(list.m_hWnd);
    EXPECT_EQ(list.drawn, (std::vector<UINT>{0, 1}));
    CString s;
    list.GetText(1, s);
    EXPECT_EQ(s, CString(L"b"));
    BOOL outside = TRUE;
    // Rows are 20 pixels high, so y = 25 falls in row 1 (25 / 20). outside starts as TRUE to prove
    // that the call writes it.
    EXPECT_EQ(list.ItemFromPoint(CPoint(5, 25), outside), 1u);
    EXPECT_FALSE(outside);
    host.DestroyWindow();
}

TEST(MfcComboBox, WrapperAnswers)
{
    Parent p;
    CComboBox combo;
    CWnd parent;
    parent.Attach(p.hwnd());
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 160, 200), &parent, 6));
    combo.AddString(L"甲");
    combo.AddString(L"乙");
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    CString s;
    combo.GetLBText(combo.GetCurSel(), s);
    EXPECT_EQ(s, CString(L"乙"));
    // With two strings the valid indexes are 0 and 1, so 5 is refused.
    EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
    combo.DestroyWindow();
    parent.Detach();
}

// --- what programs probe --------------------------------------------------------------------------------

TEST(SystemProbes, VisualStylesAnswerNotThemed)
{
    // A null theme handle is the usual sign for a program to fall back to classic drawing.
    EXPECT_EQ(OpenThemeData(nullptr, L"BUTTON"), nullptr);
    EXPECT_FALSE(IsAppThemed());
    EXPECT_FALSE(IsThemeActive());
    INITCOMMONCONTROLSEX icc;
    icc.dwICC = ICC_WIN95_CLASSES | ICC_DATE_CLASSES;
    EXPECT_TRUE(InitCommonControlsEx(&icc));
    // A size smaller than the 8-byte structure has to be refused.
    icc.dwSize = 3;
    EXPECT_FALSE(InitCommonControlsEx(&icc));
}

// Library names must match in any case, with or without the extension, and with a full path. A
// function the layer does not offer gives a null pointer and the matching error code, which lets a
// program probe for it without failing.
TEST(SystemProbes, LibrariesByNameServeTheLayersCalls)
{
    struct Case {
        const wchar_t* library;
        const char* proc;
        bool found;
    } cases[] = {
        {L"comctl32.dll", "DllGetVersion", true},
        {L"COMCTL32", "InitCommonControlsEx", true},
        {L"C:\\Windows\\System32\\UxTheme.dll", "IsAppThemed", true},
        {L"uxtheme.dll", "OpenThemeData", true},
        {L"uxtheme.dll", "DrawThemeBackgroundEx", false},
        {L"user32.dll", "MessageBeep", true},
    };
    for (auto& c : cases) {
        HMODULE m = LoadLibraryW(c.library);
        ASSERT_NE(m, nullptr) << c.proc;
        EXPECT_EQ(GetProcAddress(m, c.proc) != nullptr, c.found) << c.proc;
        // Read before FreeLibrary, which may change the last error.
        if (!c.found)
            EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
        EXPECT_TRUE(FreeLibrary(m));
    }
    EXPECT_EQ(LoadLibraryW(L"dwmapi_not_here.dll"), nullptr);

    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    EXPECT_EQ(GetModuleHandleW(L"ComCtl32.dll"), comctl);
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(comctl, "DllGetVersion"));
    ASSERT_NE(getVersion, nullptr);
    DLLVERSIONINFO v;
    EXPECT_EQ(getVersion(&v), S_OK);
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 0u);
    auto isThemed = reinterpret_cast<BOOL (*)()>(GetProcAddress(LoadLibraryW(L"uxtheme.dll"), "IsAppThemed"));
    ASSERT_NE(isThemed, nullptr);
    EXPECT_FALSE(isThemed());
}

// The sink is a plain function pointer and cannot capture anything, so the recorded beeps live in
// a global that the test clears first.
std::vector<UINT> g_beeps;
void RecordBeep(UINT type)
{
    g_beeps.push_back(type);
}

TEST(SystemProbes, MessageBeepReachesTheSoundSink)
{
    MessageBeepSink old = SetMessageBeepSink(&RecordBeep);
    g_beeps.clear();
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(MB_OK_BEEP);
    EXPECT_EQ(g_beeps, (std::vector<UINT>{MB_ICONEXCLAMATION, MB_OK_BEEP}));
    // The previous sink goes back in so that later tests do not keep recording.
    SetMessageBeepSink(old);
}

// The flat scroll bar calls act on the window's ordinary bars. Enabling and disabling answer
// whether anything changed, so the same request made twice gives TRUE and then FALSE.
TEST(SystemProbes, FlatScrollBarsAreTheWindowsBars)
{
    Parent p;
    HWND w = p.Create(L"VlControlTestParent", WS_VSCROLL, 10, 10, 100, 100, 13);
    EXPECT_TRUE(InitializeFlatSB(w));
    EXPECT_FALSE(InitializeFlatSB(reinterpret_cast<HWND>(uintptr_t(0x7FFFFFF0))));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nMax = 100;
    si.nPage = 10;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_TRUE(FlatSB_EnableScrollBar(w, SB_VERT, ESB_DISABLE_BOTH));
    EXPECT_FALSE(FlatSB_EnableScrollBar(w, SB_VERT, ESB_DISABLE_BOTH)) << "no change answers FALSE";
    EXPECT_TRUE(FlatSB_EnableScrollBar(w, SB_VERT, ESB_ENABLE_BOTH));
    EXPECT_EQ(UninitializeFlatSB(w), S_OK);
}

} // namespace
