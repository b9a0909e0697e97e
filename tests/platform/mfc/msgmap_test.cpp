// Message maps: which handler runs, in which order, what Default() reaches, how
// commands and notifications are reflected to the child, and subclassing.
#include "mfc_test_util.h"

#include <gtest/gtest.h>

namespace {

// Sends messages to small windows and checks which handlers ran and in which order. Handlers, the
// window class's procedure and the spy procedure each append a word to one shared log, so a test
// clears the log after its windows exist and just before the message it measures. The map tests
// follow a press from derived class to base to class procedure. The reflection tests send a parent
// what a child control would send it, and the subclassing tests put a procedure or an object in
// front of an existing one.
std::vector<std::string> g_log;

// The class procedure behind the C++ objects: it records and answers what a class
// procedure would.
LRESULT CALLBACK LoggingClassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Just the button press is logged; the messages of creation and destruction pass through
    // without a trace, so the expected lists stay short.
    if (m == WM_LBUTTONDOWN)
        g_log.push_back("class-proc");
    // A value the default procedure would not give, so a sender that gets 700 back knows that the
    // message came as far as this procedure.
    if (m == WM_APP + 7)
        return 700;
    return DefWindowProcW(h, m, w, l);
}

LPCWSTR LoggingClass()
{
    // The static's initializer runs on the first call alone. Registering the same name again would
    // fail, yet several tests ask for this class.
    static bool registered = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = LoggingClassProc;
        wc.lpszClassName = L"VlTestLogging";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return L"VlTestLogging";
}

// The number is handed out at run time, so the map below takes it from this variable instead of a
// constant.
const UINT g_pingMessage = RegisterWindowMessageW(L"VlTest.Ping");

UINT RegisteredPing()
{
    return g_pingMessage;
}

class CBaseWnd : public CWnd {
public:
    // Keeps the point as the handler received it, so a test can see how the packed coordinates
    // were decoded.
    CPoint m_lastPoint;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point)
    {
        g_log.push_back("base");
        m_lastPoint = point;
        // The base implementation passes the message on to the class procedure. Without this call
        // the log would end at "base".
        CWnd::OnLButtonDown(nFlags, point);
    }
    // Answers without calling on, so the message ends here. With 40 and 2 the sender gets 42.
    LRESULT OnAppMessage(WPARAM w, LPARAM l)
    {
        g_log.push_back("base-app");
        return LRESULT(w + l);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_APP + 1, OnAppMessage)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
protected:
    // The map of the most derived class is searched first, so this runs first; the handler in the
    // base class runs because it is called here by name.
    void OnLButtonDown(UINT nFlags, CPoint point)
    {
        g_log.push_back("derived");
        CBaseWnd::OnLButtonDown(nFlags, point);
    }
    LRESULT OnPing(WPARAM w, LPARAM) { return LRESULT(w * 2); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_WM_LBUTTONDOWN()
ON_REGISTERED_MESSAGE(g_pingMessage, OnPing)
END_MESSAGE_MAP()

} // namespace

TEST(MessageMapTest, DerivedFirstThenBaseThenClassProcedure)
{
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, LoggingClass(), L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    g_log.clear();
    // The x of -4 travels as the low word 0xFFFC. Read without its sign it would arrive as 65532,
    // which the check of the stored point would catch.
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-4, 9));
    EXPECT_EQ(g_log, (std::vector<std::string>{"derived", "base", "class-proc"}));
    EXPECT_EQ(wnd.m_lastPoint, CPoint(-4, 9));

    // Handled only in the base class's map; never reaches the class procedure.
    g_log.clear();
    EXPECT_EQ(wnd.SendMessage(WM_APP + 1, 40, 2), 42);
    EXPECT_EQ(g_log, (std::vector<std::string>{"base-app"}));

    // Not in any map: the class procedure answers.
    EXPECT_EQ(wnd.SendMessage(WM_APP + 7), 700);

    // A registered message reaches its entry through the number it was given.
    EXPECT_GE(RegisteredPing(), 0xC000u);
    // The handler doubles its first argument: 21 becomes 42.
    EXPECT_EQ(wnd.SendMessage(RegisteredPing(), 21), 42);
    wnd.DestroyWindow();
}

TEST(MessageMapTest, RegisteredNumbersAreSharedByName)
{
    UINT a = RegisterWindowMessageW(L"VlTest.SameName");
    EXPECT_GE(a, 0xC000u);
    // Names are compared without regard to case, so this spelling gets the number already given
    // out.
    EXPECT_EQ(RegisterWindowMessageW(L"vltest.samename"), a);
    EXPECT_NE(RegisterWindowMessageW(L"VlTest.OtherName"), a);
    EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

// --- reflection -------------------------------------------------------------------------------------

namespace {

// Serves as the child's id, as the key in the parent's map and as the result expected when the
// parent's notification handler answers.
constexpr int kChildId = 1201;
constexpr UINT kCode = 77;

class CNotifyChild : public CWnd {
protected:
    void OnClicked() { g_log.push_back("child-command"); }
    void OnCode(NMHDR*, LRESULT* result)
    {
        g_log.push_back("child-notify");
        *result = 5;
    }
    // Runs before the child's map is searched for a reflected entry. The base call does that
    // search, and its return value decides whether the parent's own map is asked, so it has to be
    // passed back unchanged.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        g_log.push_back(message == WM_COMMAND ? "child-sees-command" : "child-sees-notify");
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotifyChild, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
ON_NOTIFY_REFLECT(kCode, OnCode)
END_MESSAGE_MAP()

// Reflection entries of the _EX kind, on a class of their own.
class CNotifyChildEx : public CWnd {
public:
    // What both handlers return: TRUE ends the message at the child, FALSE lets the parent's map
    // have it too.
    BOOL m_answer = FALSE;

protected:
    BOOL OnClickedEx()
    {
        g_log.push_back("child-command-ex");
        return m_answer;
    }
    // Writes 6 whatever it returns. When it returns FALSE the parent's handler runs afterwards and
    // writes over it, so the sender sees 1201 instead.
    BOOL OnCodeEx(NMHDR*, LRESULT* result)
    {
        g_log.push_back("child-notify-ex");
        *result = 6;
        return m_answer;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotifyChildEx, CWnd)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClickedEx)
ON_NOTIFY_REFLECT_EX(kCode, OnCodeEx)
END_MESSAGE_MAP()

class CNotifyParent : public CWnd {
protected:
    void OnClicked() { g_log.push_back("parent-command"); }
    void OnRange(UINT id) { g_log.push_back("parent-range-" + std::to_string(id)); }
    // Answers with the sender's id, 1201 here, which cannot be mistaken for the 5 or 6 a child
    // writes.
    void OnCode(NMHDR* hdr, LRESULT* result)
    {
        g_log.push_back("parent-notify");
        *result = LRESULT(hdr->idFrom);
    }
    DECLARE_MESSAGE_MAP()
};

// Both ends of the range belong to it, and one handler serves all its ids, which is why that
// handler is given the id.
BEGIN_MESSAGE_MAP(CNotifyParent, CWnd)
ON_BN_CLICKED(kChildId, OnClicked)
ON_CONTROL_RANGE(BN_DOUBLECLICKED, 2000, 2010, OnRange)
ON_NOTIFY(kCode, kChildId, OnCode)
END_MESSAGE_MAP()

LRESULT Command(CWnd& parent, HWND child, int id, UINT code)
{
    // The id goes in the low word and the notification code in the high word; the control's handle
    // is what lets the parent find the child to reflect to.
    return parent.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(child));
}

LRESULT Notify(CWnd& parent, HWND child, int id)
{
    // The header can live on the stack because SendMessage returns only after the handlers are
    // done with it.
    NMHDR hdr;
    hdr.hwndFrom = child;
    hdr.idFrom = UINT_PTR(id);
    hdr.code = kCode;
    return parent.SendMessage(WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&hdr));
}

} // namespace

TEST(ReflectionTest, ChildHandlesItsOwnNotificationsFirst)
{
    CNotifyParent parent;
    ASSERT_TRUE(parent.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CNotifyChild child;
    ASSERT_TRUE(child.Create(mfctest::PlainClass(), L"", 0, CRect(0, 0, 10, 10), &parent, kChildId));

    g_log.clear();
    // A plain reflected command handler returns nothing; the 1 says that the command was handled.
    EXPECT_EQ(Command(parent, child, kChildId, BN_CLICKED), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"child-sees-command", "child-command"}));

    g_log.clear();
    EXPECT_EQ(Notify(parent, child, kChildId), 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"child-sees-notify", "child-notify"}));

    // A code the child has no entry for goes on to the parent's map.
    g_log.clear();
    Command(parent, child, kChildId, BN_DOUBLECLICKED);
    // The parent lists double clicks for ids 2000 to 2010 only, so 1201 finds no entry there
    // either and the log shows just the child's look.
    EXPECT_EQ(g_log, (std::vector<std::string>{"child-sees-command"}));
    parent.DestroyWindow();
}

TEST(ReflectionTest, ExHandlersDecideWhetherTheParentHearsToo)
{
    struct Case {
        BOOL childAnswer;
        std::vector<std::string> command;
        std::vector<std::string> notify;
        LRESULT notifyResult;
    };
    const Case cases[] = {
        {TRUE, {"child-command-ex"}, {"child-notify-ex"}, 6},
        {FALSE, {"child-command-ex", "parent-command"}, {"child-notify-ex", "parent-notify"}, kChildId},
    };
    for (const auto& c : cases) {
        CNotifyParent parent;
        ASSERT_TRUE(parent.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
        CNotifyChildEx child;
        child.m_answer = c.childAnswer;
        ASSERT_TRUE(child.Create(mfctest::PlainClass(), L"", 0, CRect(0, 0, 10, 10), &parent, kChildId));
        g_log.clear();
        Command(parent, child, kChildId, BN_CLICKED);
        EXPECT_EQ(g_log, c.command) << "child answers " << c.childAnswer;
        g_log.clear();
        EXPECT_EQ(Notify(parent, child, kChildId), c.notifyResult);
        EXPECT_EQ(g_log, c.notify) << "child answers " << c.childAnswer;
        parent.DestroyWindow();
    }
}

TEST(ReflectionTest, RangesAndWindowsWithoutObjects)
{
    CNotifyParent parent;
    ASSERT_TRUE(parent.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    // A child without a C++ object has nothing to reflect to.
    HWND raw = mfctest::Child(parent, kChildId, 0, 0, 10, 10, 0);
    g_log.clear();
    Command(parent, raw, kChildId, BN_CLICKED);
    // The id in the message chooses the entry, not the id the window was made with: 2005 lies in
    // the range, while 2011 is one past its end and logs nothing.
    Command(parent, raw, 2005, BN_DOUBLECLICKED);
    Command(parent, raw, 2011, BN_DOUBLECLICKED);
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent-command", "parent-range-2005"}));
    // A menu command (no control) with the same id is a CN_COMMAND: ON_BN_CLICKED's code.
    g_log.clear();
    parent.SendMessage(WM_COMMAND, kChildId, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent-command"}));
    parent.DestroyWindow();
}

// --- subclassing ----------------------------------------------------------------------------------------

namespace {

// Filled from what SetWindowLongPtrW returns when the spy is installed; the spy hands each message
// on to it.
WNDPROC g_previous = nullptr;

LRESULT CALLBACK SpyProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_LBUTTONDOWN)
        g_log.push_back("spy");
    return CallWindowProcW(g_previous, h, m, w, l);
}

class CSubclasser : public CWnd {
public:
    // Expected to be 1 whether the object created its window or took over an existing one.
    int m_preSubclass = 0;

protected:
    void PreSubclassWindow() override { ++m_preSubclass; }
    void OnLButtonDown(UINT nFlags, CPoint point)
    {
        g_log.push_back("object");
        CWnd::OnLButtonDown(nFlags, point);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSubclasser, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

} // namespace

TEST(SubclassTest, ProcedureSetLastRunsFirst)
{
    CSubclasser wnd;
    ASSERT_TRUE(wnd.CreateEx(0, LoggingClass(), L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_EQ(wnd.m_preSubclass, 1);
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpyProc)));
    // The object's own procedure was in front until now, so the chain is spy, then the object's
    // map, then the class procedure.
    EXPECT_EQ(g_previous, AfxWndProc);
    g_log.clear();
    wnd.SendMessage(WM_LBUTTONDOWN);
    EXPECT_EQ(g_log, (std::vector<std::string>{"spy", "object", "class-proc"}));
    wnd.DestroyWindow();
}

TEST(SubclassTest, ObjectTakesOverAWindowMadeWithoutIt)
{
    HWND parent = mfctest::TopLevel();
    mfctest::WindowGuard guard(parent);
    HWND raw = mfctest::Child(parent, 300, 0, 0, 20, 20, WS_VISIBLE, LoggingClass());
    ASSERT_TRUE(raw);
    CWnd owner;
    // The lookup by id needs an object for the parent window, which was made without one.
    owner.Attach(parent);
    CSubclasser wnd;
    ASSERT_TRUE(wnd.SubclassDlgItem(300, &owner));
    EXPECT_EQ(wnd.m_preSubclass, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), &wnd);
    g_log.clear();
    SendMessageW(raw, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"object", "class-proc"}));
    // A second object cannot take the same window.
    CSubclasser other;
    EXPECT_FALSE(other.SubclassWindow(raw));
    // Puts the class procedure back in front, so the next press no longer passes through the
    // object.
    EXPECT_EQ(wnd.UnsubclassWindow(), raw);
    g_log.clear();
    SendMessageW(raw, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"class-proc"}));
    // Lets go of the parent's handle, which the guard declared above destroys after this object is
    // gone.
    owner.Detach();
}
