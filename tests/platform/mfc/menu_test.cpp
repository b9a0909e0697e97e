// Menus: items by position and by command, templates, CMenu, and the menu loop with its
// "#32768" windows driven by synthetic clicks and keys.
#include "mfc_test_util.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

constexpr UINT kTray = 500;
constexpr UINT kTrayEx = 501;

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool menuShowing;  // a "#32768" window was visible when it came
};

std::vector<Seen> g_seen;
// The owner's answer to a message, when the test gives one.
std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> g_answer;

HWND ShowingMenuWindow()
{
    HWND h = FindWindowW(WC_MENUW, nullptr);
    return h && IsWindowVisible(h) ? h : nullptr;
}

int MenuWindowCount()
{
    int n = 0;
    for (HWND h = FindWindowExW(nullptr, nullptr, WC_MENUW, nullptr); h;
         h = FindWindowExW(nullptr, h, WC_MENUW, nullptr))
        n += IsWindowVisible(h) ? 1 : 0;
    return n;
}

bool IsMenuMessage(UINT m)
{
    switch (m) {
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_UNINITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR:
        return true;
    }
    return false;
}

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (IsMenuMessage(m)) {
        g_seen.push_back({m, w, l, ShowingMenuWindow() != nullptr});
        LRESULT r = 0;
        if (g_answer && g_answer(m, w, l, r))
            return r;
        if (m == WM_SYSCOMMAND)
            return 0;  // the test window stays whatever the command
    }
    return DefWindowProcW(h, m, w, l);
}

LPCWSTR OwnerClass()
{
    static bool ok = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = L"VlTestMenuOwner";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        return RegisterClassW(&wc) != 0;
    }();
    return ok ? L"VlTestMenuOwner" : nullptr;
}

std::vector<UINT> MessagesSeen(const std::vector<UINT>& of)
{
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        if (std::find(of.begin(), of.end(), s.msg) != of.end())
            out.push_back(s.msg);
    return out;
}

const Seen* FirstSeen(UINT msg)
{
    for (const Seen& s : g_seen)
        if (s.msg == msg)
            return &s;
    return nullptr;
}

// The centre of a shown item on the screen.
POINT ItemCentre(HMENU m, int pos)
{
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, m, UINT(pos), &r)) << "item " << pos << " is not showing";
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Pointer input goes to the menu's first window, which holds the capture.
void PointerAt(POINT screen, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    HWND cap = GetCapture();
    ASSERT_NE(cap, nullptr);
    POINT c = screen;
    ScreenToClient(cap, &c);
    if (type == QEvent::MouseMove)
        MouseMove(cap, c.x, c.y);
    else if (type == QEvent::MouseButtonPress)
        MouseDown(cap, c.x, c.y, button);
    else
        MouseUp(cap, c.x, c.y, button);
}

void ClickAt(POINT screen, Qt::MouseButton button = Qt::LeftButton)
{
    PointerAt(screen, QEvent::MouseButtonPress, button);
    PointerAt(screen, QEvent::MouseButtonRelease, button);
}

// A tray-like menu: two commands, a separator, a sub-menu, a greyed command.
HMENU BuildMenu(HMENU* subOut = nullptr)
{
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 111, L"在线(&N)");
    AppendMenuW(sub, MF_STRING, 112, L"离开(&A)");
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, 101, L"打开(&O)");
    AppendMenuW(m, MF_STRING, 102, L"设置(&S)\tCtrl+S");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"状态(&T)");
    AppendMenuW(m, MF_STRING | MF_GRAYED, 109, L"退出(&X)");
    if (subOut)
        *subOut = sub;
    return m;
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_answer = nullptr;
        owner = CreateWindowExW(0, OwnerClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 240,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        PumpMessages(10);
    }
    void TearDown() override
    {
        g_answer = nullptr;
        if (IsWindow(owner))
            DestroyWindow(owner);
        EXPECT_EQ(MenuWindowCount(), 0);
    }

    // TrackPopupMenu with `drive` run once the menu shows (from inside its loop).
    BOOL Track(HMENU m, UINT flags, const std::function<void()>& drive, int x = 160, int y = 150)
    {
        QTimer::singleShot(0, [drive] {
            if (ShowingMenuWindow())
                drive();
        });
        return TrackPopupMenu(m, flags, x, y, 0, owner, nullptr);
    }

    HWND owner = nullptr;
};

// --- the menu loop ---------------------------------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    UINT flags;
    std::function<void(HMENU menu, HMENU sub, HWND owner)> drive;
    BOOL result;    // what TrackPopupMenu answers
    UINT command;   // the WM_COMMAND posted afterwards (0: none)
};

TEST_F(Menus, ChoicesByMouseAndKeyboard)
{
    auto key = [](int k, const QString& text = {}) {
        return [k, text](HMENU, HMENU, HWND o) { KeyPress(o, k, Qt::NoModifier, text); };
    };
    const ChoiceCase cases[] = {
        {"click returns the command", TPM_RETURNCMD,
         [](HMENU m, HMENU, HWND) { ClickAt(ItemCentre(m, 1)); }, 102, 0},
        {"click without RETURNCMD posts WM_COMMAND", 0,
         [](HMENU m, HMENU, HWND) { ClickAt(ItemCentre(m, 0)); }, TRUE, 101},
        {"click outside cancels", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) { Click(o, 5, 5); }, 0, 0},
        {"click outside without RETURNCMD posts nothing", 0,
         [](HMENU, HMENU, HWND o) { Click(o, 5, 5); }, TRUE, 0},
        {"a greyed item keeps the menu open", TPM_RETURNCMD,
         [](HMENU m, HMENU, HWND o) {
             ClickAt(ItemCentre(m, 4));
             EXPECT_NE(ShowingMenuWindow(), nullptr);
             Click(o, 5, 5);
         },
         0, 0},
        {"a separator keeps the menu open", TPM_RETURNCMD,
         [](HMENU m, HMENU, HWND) {
             ClickAt(ItemCentre(m, 2));
             EXPECT_NE(ShowingMenuWindow(), nullptr);
             ClickAt(ItemCentre(m, 0));
         },
         101, 0},
        {"right button chooses with TPM_RIGHTBUTTON", TPM_RETURNCMD | TPM_RIGHTBUTTON,
         [](HMENU m, HMENU, HWND) { ClickAt(ItemCentre(m, 1), Qt::RightButton); }, 102, 0},
        {"right button release is ignored without it", TPM_RETURNCMD,
         [](HMENU m, HMENU, HWND o) {
             ClickAt(ItemCentre(m, 1), Qt::RightButton);
             EXPECT_NE(ShowingMenuWindow(), nullptr);
             KeyPress(o, Qt::Key_Escape);
         },
         0, 0},
        {"down, down, enter", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             KeyPress(o, Qt::Key_Down);
             KeyPress(o, Qt::Key_Down);
             KeyPress(o, Qt::Key_Return);
         },
         102, 0},
        {"up from nothing wraps to the last item", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             KeyPress(o, Qt::Key_Up);
             KeyPress(o, Qt::Key_Up);  // the greyed last item, then the sub-menu item
             KeyPress(o, Qt::Key_Up);  // the separator is skipped
             KeyPress(o, Qt::Key_Return);
         },
         102, 0},
        {"enter on a greyed item closes without a command", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             KeyPress(o, Qt::Key_End);
             KeyPress(o, Qt::Key_Return);
         },
         0, 0},
        {"escape cancels", TPM_RETURNCMD, key(Qt::Key_Escape), 0, 0},
        {"mnemonic chooses", TPM_RETURNCMD, key(Qt::Key_S, "s"), 102, 0},
        {"mnemonic without RETURNCMD posts", 0, key(Qt::Key_O, "o"), TRUE, 101},
        {"mnemonic of a sub-menu opens it, then its own", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             KeyPress(o, Qt::Key_T, Qt::NoModifier, "t");
             EXPECT_EQ(MenuWindowCount(), 2);
             KeyPress(o, Qt::Key_A, Qt::NoModifier, "a");
         },
         112, 0},
        {"right opens the sub-menu on its first item", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             KeyPress(o, Qt::Key_Up);
             KeyPress(o, Qt::Key_Up);
             KeyPress(o, Qt::Key_Right);
             EXPECT_EQ(MenuWindowCount(), 2);
             KeyPress(o, Qt::Key_Return);
         },
         111, 0},
        {"left and escape close the sub-menu only", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             KeyPress(o, Qt::Key_T, Qt::NoModifier, "t");
             KeyPress(o, Qt::Key_Left);
             EXPECT_EQ(MenuWindowCount(), 1);
             KeyPress(o, Qt::Key_Right);
             KeyPress(o, Qt::Key_Escape);
             EXPECT_EQ(MenuWindowCount(), 1);
             KeyPress(o, Qt::Key_Escape);
         },
         0, 0},
        {"a click in a sub-menu", TPM_RETURNCMD,
         [](HMENU m, HMENU sub, HWND) {
             ClickAt(ItemCentre(m, 3));
             EXPECT_EQ(MenuWindowCount(), 2);
             ClickAt(ItemCentre(sub, 1));
         },
         112, 0},
        {"resting on a sub-menu item opens it", TPM_RETURNCMD,
         [](HMENU m, HMENU sub, HWND o) {
             PointerAt(ItemCentre(m, 3), QEvent::MouseMove);
             EXPECT_TRUE(PumpUntil([] { return MenuWindowCount() == 2; }, 3000));
             ClickAt(ItemCentre(sub, 0));
             (void)o;
         },
         111, 0},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        HMENU sub = nullptr;
        HMENU m = BuildMenu(&sub);
        HWND o = owner;
        bool ran = false;
        BOOL r = Track(m, c.flags, [&] {
            ran = true;
            c.drive(m, sub, o);
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(MenuWindowCount(), 0);
        EXPECT_EQ(GetCapture(), nullptr);
        PumpMessages(20);
        const Seen* cmd = FirstSeen(WM_COMMAND);
        if (c.command) {
            ASSERT_NE(cmd, nullptr);
            EXPECT_EQ(LOWORD(cmd->wParam), c.command);
            EXPECT_EQ(HIWORD(cmd->wParam), 0);
            EXPECT_EQ(cmd->lParam, 0);
            EXPECT_FALSE(cmd->menuShowing);
        } else {
            EXPECT_EQ(cmd, nullptr);
        }
        DestroyMenu(m);
    }
}

} // namespace
