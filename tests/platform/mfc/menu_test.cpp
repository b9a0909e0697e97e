// Menus: items by position and by command, templates, CMenu, and the menu loop with its
// "#32768" windows driven by synthetic clicks and keys.
#include "mfc_test_util.h"

#include "win/kernel.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>

using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

// Resource ids that LoadsGeneratedTemplates passes to LoadMenu: the plain template and the
// extended one.
constexpr UINT kTray = 500;
constexpr UINT kTrayEx = 501;

// One menu message as OwnerProc received it. The parameters are stored raw, so an lParam that
// points to a struct, as with WM_MEASUREITEM, must not be followed after the message has returned.
struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool menuShowing;  // a "#32768" window was visible when it came
};

// Shared by the tests in arrival order. SetUp empties it, and tests that run several cases in one
// body clear it again for each case.
std::vector<Seen> g_seen;
// The owner's answer to a message, when the test gives one.
std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> g_answer;

// Null when no menu window exists or the one found is hidden. With a sub-menu open there are two
// such windows and this gives just one of them, so callers that want the first menu's window ask
// before opening a sub-menu.
HWND ShowingMenuWindow()
{
    HWND h = FindWindowW(WC_MENUW, nullptr);
    return h && IsWindowVisible(h) ? h : nullptr;
}

// Each search starts after the window found last, which walks through the top-level menu windows.
// Hidden ones are passed over, so 2 means a menu and its sub-menu are both on screen.
int MenuWindowCount()
{
    int n = 0;
    for (HWND h = FindWindowExW(nullptr, nullptr, WC_MENUW, nullptr); h;
         h = FindWindowExW(nullptr, h, WC_MENUW, nullptr))
        n += IsWindowVisible(h) ? 1 : 0;
    return n;
}

// Decides what OwnerProc records and offers to `g_answer`. A message not listed here goes straight
// to DefWindowProc, so an empty `g_seen` speaks only for these.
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

// Records a menu message first, then lets `g_answer` take it: true ends the handling with the
// result it set, false lets it go on. The mask 0xFFF0 is needed because the system uses the low
// four bits of a WM_SYSCOMMAND wParam itself.
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (IsMenuMessage(m)) {
        g_seen.push_back({m, w, l, ShowingMenuWindow() != nullptr});
        LRESULT r = 0;
        if (g_answer && g_answer(m, w, l, r))
            return r;
        // The test window stays whatever the command; the system menu's own commands go on.
        if (m == WM_SYSCOMMAND && (w & 0xFFF0) != SC_KEYMENU && (w & 0xFFF0) != SC_MOUSEMENU)
            return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// The static initialiser registers the class once, on the first call. If that fails, null comes
// back here and the fixture's window creation fails its assertion.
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

// Keeps the arrival order and the duplicates, so the result can be compared with a whole expected
// sequence. Messages not in `of` are dropped.
std::vector<UINT> MessagesSeen(const std::vector<UINT>& of)
{
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        if (std::find(of.begin(), of.end(), s.msg) != of.end())
            out.push_back(s.msg);
    return out;
}

// The pointer leads into `g_seen` and goes stale as soon as another message is recorded or the
// list is cleared. Callers pump the queue before they ask, not after.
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
    // Zeroed so that a failed lookup still gives a defined point, (0,0). The check is an EXPECT
    // because a function that returns a value cannot use ASSERT.
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, m, UINT(pos), &r)) << "item " << pos << " is not showing";
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Pointer input goes to the menu's first window, which holds the capture.
void PointerAt(POINT screen, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    // Without a capture there is no menu to receive the event. ASSERT leaves only this helper, so
    // the calling test goes on after the failure.
    HWND cap = GetCapture();
    ASSERT_NE(cap, nullptr);
    // For an item of a sub-menu the converted point lies outside the first window's client area;
    // the menu has to find the item from there.
    POINT c = screen;
    ScreenToClient(cap, &c);
    if (type == QEvent::MouseMove)
        MouseMove(cap, c.x, c.y);
    else if (type == QEvent::MouseButtonPress)
        MouseDown(cap, c.x, c.y, button);
    else
        MouseUp(cap, c.x, c.y, button);
}

// Both halves look up the capture afresh, so the menu must still hold it after the press. Clicks
// meant to land outside the menu use Click on the owner instead.
void ClickAt(POINT screen, Qt::MouseButton button = Qt::LeftButton)
{
    PointerAt(screen, QEvent::MouseButtonPress, button);
    PointerAt(screen, QEvent::MouseButtonRelease, button);
}

// A tray-like menu: two commands, a separator, a sub-menu, a greyed command.
HMENU BuildMenu(HMENU* subOut = nullptr)
{
    // The sub-menu is made first because its handle goes into the parent's item. By position the
    // finished menu is 0: 101, 1: 102, 2: separator, 3: sub-menu, 4: greyed 109. Many tests rely
    // on these numbers.
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 111, L"在线(&N)");
    AppendMenuW(sub, MF_STRING, 112, L"离开(&A)");
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, 101, L"打开(&O)");
    AppendMenuW(m, MF_STRING, 102, L"设置(&S)\tCtrl+S");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    // With MF_POPUP the id parameter carries the sub-menu's handle. From here on the sub-menu
    // belongs to `m`, and DestroyMenu(m) destroys it too.
    AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"状态(&T)");
    AppendMenuW(m, MF_STRING | MF_GRAYED, 109, L"退出(&X)");
    if (subOut)
        *subOut = sub;
    return m;
}

// Gives each test a visible owner window whose menu messages are recorded, and checks afterwards
// that no menu window stayed on screen.
class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_answer = nullptr;
        owner = CreateWindowExW(0, OwnerClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 240,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        // Lets the messages from the window's creation run before a test opens a menu.
        PumpMessages(10);
    }
    void TearDown() override
    {
        // Tests set answers that capture their local variables by reference. Those are gone by
        // now, and DestroyWindow may still send messages, so the answer has to go first.
        g_answer = nullptr;
        if (IsWindow(owner))
            DestroyWindow(owner);
        EXPECT_EQ(MenuWindowCount(), 0);
    }

    // TrackPopupMenu with `drive` run once the menu shows (from inside its loop).
    BOOL Track(HMENU m, UINT flags, const std::function<void()>& drive, int x = 160, int y = 150)
    {
        // TrackPopupMenu blocks, so the driver is queued beforehand and fires from the menu's own
        // loop. If the menu never showed, `drive` is skipped; a test whose checks sit inside the
        // driver needs another way to notice that.
        QTimer::singleShot(0, [drive] {
            if (ShowingMenuWindow())
                drive();
        });
        // Returns when the menu has ended. With TPM_RETURNCMD the result is the chosen id or 0,
        // without it TRUE or FALSE.
        return TrackPopupMenu(m, flags, x, y, 0, owner, nullptr);
    }

    HWND owner = nullptr;
};

// --- the menu loop ---------------------------------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    UINT flags;
    // Runs inside the menu loop and has to end the menu itself, or TrackPopupMenu would not
    // return.
    std::function<void(HMENU menu, HMENU sub, HWND owner)> drive;
    BOOL result;    // what TrackPopupMenu answers
    UINT command;   // the WM_COMMAND posted afterwards (0: none)
};

TEST_F(Menus, ChoicesByMouseAndKeyboard)
{
    // Builds a driver that sends one key to the owner. The key and its text are captured by value
    // because the driver runs long after this call has returned.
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
             // Item 4 is the greyed one. The click must neither choose nor close, so a second
             // click outside is needed to end the loop.
             ClickAt(ItemCentre(m, 4));
             EXPECT_NE(ShowingMenuWindow(), nullptr);
             Click(o, 5, 5);
         },
         0, 0},
        {"a separator keeps the menu open", TPM_RETURNCMD,
         [](HMENU m, HMENU, HWND) {
             // Position 2 is the separator. The choice that follows shows that the menu still
             // works after the ignored click.
             ClickAt(ItemCentre(m, 2));
             EXPECT_NE(ShowingMenuWindow(), nullptr);
             ClickAt(ItemCentre(m, 0));
         },
         101, 0},
        {"right button chooses with TPM_RIGHTBUTTON", TPM_RETURNCMD | TPM_RIGHTBUTTON,
         [](HMENU m, HMENU, HWND) { ClickAt(ItemCentre(m, 1), Qt::RightButton); }, 102, 0},
        {"right button release is ignored without it", TPM_RETURNCMD,
         [](HMENU m, HMENU, HWND o) {
             // Without TPM_RIGHTBUTTON neither the press nor the release of the right button may
             // choose. Escape then ends the menu with 0.
             ClickAt(ItemCentre(m, 1), Qt::RightButton);
             EXPECT_NE(ShowingMenuWindow(), nullptr);
             KeyPress(o, Qt::Key_Escape);
         },
         0, 0},
        {"down, down, enter", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             // With nothing selected, Down goes to position 0 and the second Down to position 1,
             // whose id is 102.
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
             // End selects the greyed item 109. Enter closes the menu with 0 here, whereas a mouse
             // click on the same item leaves it open.
             KeyPress(o, Qt::Key_End);
             KeyPress(o, Qt::Key_Return);
         },
         0, 0},
        {"escape cancels", TPM_RETURNCMD, key(Qt::Key_Escape), 0, 0},
        {"mnemonic chooses", TPM_RETURNCMD, key(Qt::Key_S, "s"), 102, 0},
        {"mnemonic without RETURNCMD posts", 0, key(Qt::Key_O, "o"), TRUE, 101},
        {"mnemonic of a sub-menu opens it, then its own", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             // Both keys are sent to the owner window; the menu loop passes them to the innermost
             // open menu. So "a" is looked up in the sub-menu and finds 112.
             KeyPress(o, Qt::Key_T, Qt::NoModifier, "t");
             EXPECT_EQ(MenuWindowCount(), 2);
             KeyPress(o, Qt::Key_A, Qt::NoModifier, "a");
         },
         112, 0},
        {"right opens the sub-menu on its first item", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             // Two steps up from nothing reach position 3, the sub-menu item. Right selects the
             // sub-menu's first item as it opens, so Enter alone gives 111.
             KeyPress(o, Qt::Key_Up);
             KeyPress(o, Qt::Key_Up);
             KeyPress(o, Qt::Key_Right);
             EXPECT_EQ(MenuWindowCount(), 2);
             KeyPress(o, Qt::Key_Return);
         },
         111, 0},
        {"left and escape close the sub-menu only", TPM_RETURNCMD,
         [](HMENU, HMENU, HWND o) {
             // Left closes the sub-menu but leaves its item selected, which is why Right can open
             // it again. The first Escape then closes the sub-menu and the second one the whole
             // menu.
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
             // The click on item 3 opens the sub-menu instead of ending the loop. Only then does
             // the sub-menu have item rectangles on the screen to aim at.
             ClickAt(ItemCentre(m, 3));
             EXPECT_EQ(MenuWindowCount(), 2);
             ClickAt(ItemCentre(sub, 1));
         },
         112, 0},
        {"resting on a sub-menu item opens it", TPM_RETURNCMD,
         [](HMENU m, HMENU sub, HWND o) {
             // Only a move is sent, no button. The sub-menu may open after a delay, so the queue
             // is pumped for up to 3000 ms until two windows show.
             PointerAt(ItemCentre(m, 3), QEvent::MouseMove);
             EXPECT_TRUE(PumpUntil([] { return MenuWindowCount() == 2; }, 3000));
             ClickAt(ItemCentre(sub, 0));
             (void)o;
         },
         111, 0},
    };
    for (const ChoiceCase& c : cases) {
        // Names the case in each failure message, as the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        g_seen.clear();
        HMENU sub = nullptr;
        // Each case gets a fresh menu, so a selection or state left by one cannot change the next.
        HMENU m = BuildMenu(&sub);
        HWND o = owner;
        // Several cases do their checks inside the driver. If it never ran they would pass
        // unnoticed, so this flag is checked as well.
        bool ran = false;
        BOOL r = Track(m, c.flags, [&] {
            ran = true;
            c.drive(m, sub, o);
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(r, c.result);
        // Window and capture must be gone by the time the call returns, which is why this is
        // checked before the queue is pumped.
        EXPECT_EQ(MenuWindowCount(), 0);
        EXPECT_EQ(GetCapture(), nullptr);
        // The command is posted, not sent, so it arrives only when the queue runs after the loop.
        PumpMessages(20);
        const Seen* cmd = FirstSeen(WM_COMMAND);
        if (c.command) {
            ASSERT_NE(cmd, nullptr);
            EXPECT_EQ(LOWORD(cmd->wParam), c.command);
            // A zero high word and a zero lParam mark a WM_COMMAND as coming from a menu; an
            // accelerator has 1 in the high word and a control its window in lParam.
            EXPECT_EQ(HIWORD(cmd->wParam), 0);
            EXPECT_EQ(cmd->lParam, 0);
            EXPECT_FALSE(cmd->menuShowing);
        } else {
            EXPECT_EQ(cmd, nullptr);
        }
        DestroyMenu(m);
    }
}

// --- items -------------------------------------------------------------------------------------------------

std::wstring StringOf(HMENU m, UINT item, UINT flags)
{
    // Room for 63 characters and the terminator. The clamp keeps a negative answer from becoming a
    // huge string length.
    wchar_t buf[64];
    int n = GetMenuStringW(m, item, buf, 64, flags);
    return std::wstring(buf, size_t(std::max(n, 0)));
}

TEST(MenuItems, AppendInsertModifyByCommandAndPosition)
{
    HMENU sub = nullptr;
    HMENU m = BuildMenu(&sub);
    EXPECT_EQ(GetMenuItemCount(m), 5);
    EXPECT_EQ(GetMenuItemID(m, 0), 101u);
    EXPECT_EQ(GetMenuItemID(m, 2), 0u);          // a separator
    EXPECT_EQ(GetMenuItemID(m, 3), UINT(-1));    // a pop-up
    // A position past the end gives the same -1 as a pop-up item, so -1 alone does not tell the
    // two apart.
    EXPECT_EQ(GetMenuItemID(m, 9), UINT(-1));
    EXPECT_EQ(GetSubMenu(m, 3), sub);
    EXPECT_EQ(GetSubMenu(m, 0), nullptr);
    EXPECT_EQ(StringOf(m, 102, MF_BYCOMMAND), L"设置(&S)\tCtrl+S");
    EXPECT_EQ(StringOf(m, 3, MF_BYPOSITION), L"状态(&T)");
    EXPECT_EQ(StringOf(m, 111, MF_BYCOMMAND), L"在线(&N)");  // by command, inside the pop-up
    EXPECT_EQ(StringOf(m, 2, MF_BYPOSITION), L"");

    // Insert before a command (found in the pop-up) and at a position; -1 appends.
    EXPECT_TRUE(InsertMenuW(m, 112, MF_BYCOMMAND | MF_STRING, 113, L"忙碌"));
    // Command 112 lives in the sub-menu at position 1, so the new item went there and not into
    // `m`. The sub-menu now reads 111, 113, 112.
    EXPECT_EQ(GetMenuItemID(sub, 1), 113u);
    EXPECT_TRUE(InsertMenuW(m, 0, MF_BYPOSITION | MF_STRING, 100, L"首项"));
    EXPECT_TRUE(InsertMenuW(m, UINT(-1), MF_BYPOSITION | MF_STRING, 120, L"末项"));
    EXPECT_EQ(GetMenuItemID(m, 0), 100u);
    EXPECT_EQ(GetMenuItemID(m, GetMenuItemCount(m) - 1), 120u);

    // ModifyMenu replaces id, text and state together. The item sits at position 1 because 100 was
    // inserted in front of it.
    EXPECT_TRUE(ModifyMenuW(m, 101, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 105, L"显示"));
    EXPECT_EQ(GetMenuItemID(m, 1), 105u);
    EXPECT_EQ(GetMenuState(m, 105, MF_BYCOMMAND), UINT(MF_CHECKED));
    EXPECT_EQ(StringOf(m, 1, MF_BYPOSITION), L"显示");

    // Remove keeps the pop-up's menu; delete destroys it.
    int count = GetMenuItemCount(m);
    // The menu now reads 100, 105, 102, separator, pop-up, 109, 120, which makes seven items with
    // the pop-up at position 4.
    EXPECT_TRUE(RemoveMenu(m, 4, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(m), count - 1);
    EXPECT_TRUE(IsMenu(sub));
    // The same sub-menu goes back in, so that DeleteMenu can be compared with RemoveMenu on the
    // same item.
    EXPECT_TRUE(InsertMenuW(m, 4, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"状态"));
    EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_TRUE(DeleteMenu(m, 120, MF_BYCOMMAND));
    // Removing, reinserting and deleting the pop-up costs one item and deleting 120 another, so
    // five of the seven are left.
    EXPECT_EQ(GetMenuItemCount(m), count - 2);
    EXPECT_TRUE(DestroyMenu(m));
}

TEST(MenuItems, StatesAnswerWhatWasBefore)
{
    HMENU m = BuildMenu();
    // The cases build on one another: each expected `before` is the state the previous call left
    // behind. Command 101 and position 0 name the same item, which tests both ways of addressing
    // it.
    struct Case {
        const char* name;
        std::function<DWORD()> call;
        DWORD before;
        UINT stateAfter;  // GetMenuState of the item, low byte
    } cases[] = {
        {"check", [m] { return CheckMenuItem(m, 101, MF_BYCOMMAND | MF_CHECKED); }, MF_UNCHECKED, MF_CHECKED},
        {"check again", [m] { return CheckMenuItem(m, 0, MF_BYPOSITION | MF_CHECKED); }, MF_CHECKED, MF_CHECKED},
        {"uncheck", [m] { return CheckMenuItem(m, 101, MF_UNCHECKED); }, MF_CHECKED, MF_UNCHECKED},
        {"grey", [m] { return DWORD(EnableMenuItem(m, 101, MF_GRAYED)); }, MF_ENABLED, MF_GRAYED},
        {"disable", [m] { return DWORD(EnableMenuItem(m, 101, MF_DISABLED)); }, MF_GRAYED, MF_DISABLED},
        {"enable", [m] { return DWORD(EnableMenuItem(m, 0, MF_BYPOSITION | MF_ENABLED)); }, MF_DISABLED,
         MF_ENABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.before);
        // Read back by command even when the case changed the item by position, so both paths must
        // reach the same item.
        EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND) & 0xFFu, c.stateAfter);
    }
    // A missing item or menu answers -1.
    EXPECT_EQ(CheckMenuItem(m, 4242, MF_CHECKED), DWORD(-1));
    // Read before another menu call can overwrite the error of the failed one.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MENU_ITEM_NOT_FOUND));
    EXPECT_EQ(EnableMenuItem(m, 77, MF_BYPOSITION), -1);
    EXPECT_EQ(GetMenuState(m, 4242, MF_BYCOMMAND), UINT(-1));
    // The pop-up item's state carries its item count in the high byte.
    EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION), UINT(MF_POPUP | (2u << 8)));

    // Checks 102 as a radio item and clears the check of the others in the range 101 to 102. The
    // type flag and the state are therefore both read back.
    EXPECT_TRUE(CheckMenuRadioItem(m, 101, 102, 102, MF_BYCOMMAND));
    MENUITEMINFOW mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(m, 102, FALSE, &mii));
    EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(mii.fState & MFS_CHECKED);
    EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_FALSE(CheckMenuRadioItem(m, 101, 102, 109, MF_BYCOMMAND));  // outside the range

    // One default item per menu; -1 clears it.
    EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), UINT(-1));
    EXPECT_TRUE(SetMenuDefaultItem(m, 101, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), 101u);
    // TRUE means by position here: position 1 is item 102. Making it the default takes the mark
    // away from 101, as the check on MF_DEFAULT below shows.
    EXPECT_TRUE(SetMenuDefaultItem(m, 1, TRUE));
    EXPECT_EQ(GetMenuDefaultItem(m, TRUE, 0), 1u);
    EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_TRUE(SetMenuDefaultItem(m, 4, TRUE));  // greyed: found only when asked for
    EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), UINT(-1));
    EXPECT_EQ(GetMenuDefaultItem(m, FALSE, GMDI_USEDISABLED), 109u);
    EXPECT_FALSE(SetMenuDefaultItem(m, 4242, FALSE));
    EXPECT_TRUE(SetMenuDefaultItem(m, UINT(-1), FALSE));
    EXPECT_EQ(GetMenuDefaultItem(m, TRUE, GMDI_USEDISABLED), UINT(-1));
    DestroyMenu(m);
}

TEST(MenuItems, ItemInfoRoundTrip)
{
    HMENU m = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    MENUITEMINFOW in;
    // The mask says which fields are read on insertion. A field that is filled in but not named
    // here would be ignored.
    in.fMask = MIIM_STRING | MIIM_ID | MIIM_DATA | MIIM_STATE | MIIM_SUBMENU;
    in.wID = 300;
    in.dwItemData = 0xABCD;
    in.fState = MFS_CHECKED | MFS_DEFAULT;
    in.hSubMenu = sub;
    wchar_t text[] = L"联系人(&C)";
    in.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemW(m, 0, TRUE, &in));
    // The struct is used again for a separator. Its text, data and sub-menu fields still hold the
    // first item's values, but the new mask leaves them out.
    in.fMask = MIIM_FTYPE | MIIM_ID;
    in.fType = MFT_SEPARATOR;
    in.wID = 0;
    ASSERT_TRUE(InsertMenuItemW(m, 1, TRUE, &in));

    MENUITEMINFOW out;
    out.fMask = MIIM_STRING | MIIM_DATA | MIIM_STATE | MIIM_SUBMENU;
    ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &out));
    EXPECT_EQ(out.cch, 7u);  // a null buffer asks for the length
    EXPECT_EQ(out.dwItemData, 0xABCDu);
    EXPECT_EQ(out.fState, UINT(MFS_CHECKED | MFS_DEFAULT));
    EXPECT_EQ(out.hSubMenu, sub);
    wchar_t buf[4];
    out.dwTypeData = buf;
    // On input cch is the buffer size with the terminator, on output the number of characters
    // copied. Four places therefore give three characters and cch 3.
    out.cch = 4;
    ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &out));
    EXPECT_STREQ(buf, L"联系人");  // cut to the buffer
    EXPECT_EQ(out.cch, 3u);

    MENUITEMINFOW change;
    // Only data and text are named, so the change goes through without touching the item's id,
    // state or sub-menu.
    change.fMask = MIIM_DATA | MIIM_STRING;
    change.dwItemData = 7;
    wchar_t other[] = L"群组";
    change.dwTypeData = other;
    ASSERT_TRUE(SetMenuItemInfoW(m, 0, TRUE, &change));
    EXPECT_EQ(StringOf(m, 0, MF_BYPOSITION), L"群组");
    // Without MIIM_STRING the text buffer still set in `out` plays no part in this query.
    out.fMask = MIIM_DATA | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(m, 1, TRUE, &out));
    EXPECT_EQ(out.fType, UINT(MFT_SEPARATOR));

    MENUITEMINFOW bad;
    // A size that does not fit the struct is refused, although position 0 exists.
    bad.cbSize = 8;
    EXPECT_FALSE(GetMenuItemInfoW(m, 0, TRUE, &bad));
    EXPECT_FALSE(GetMenuItemInfoW(m, 5, TRUE, &out));
    // A fresh struct replaces the wrong cbSize with its default, so that the next refusal is about
    // the sub-menu handle alone.
    bad = MENUITEMINFOW{};
    bad.fMask = MIIM_SUBMENU;
    bad.hSubMenu = reinterpret_cast<HMENU>(0x42);
    EXPECT_FALSE(SetMenuItemInfoW(m, 0, TRUE, &bad));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MENU_HANDLE));

    MENUINFO mi;
    // With MIM_APPLYTOSUBMENUS the settings go down to the menus below. That is why they are read
    // back from `sub` and not from `m`.
    mi.fMask = MIM_MENUDATA | MIM_STYLE | MIM_APPLYTOSUBMENUS;
    mi.dwMenuData = 99;
    mi.dwStyle = MNS_NOCHECK;
    EXPECT_TRUE(SetMenuInfo(m, &mi));
    MENUINFO got;
    got.fMask = MIM_MENUDATA | MIM_STYLE;
    EXPECT_TRUE(GetMenuInfo(sub, &got));
    EXPECT_EQ(got.dwMenuData, 99u);
    EXPECT_EQ(got.dwStyle, DWORD(MNS_NOCHECK));
    DestroyMenu(m);
}

TEST(MenuItems, HandlesGoStaleAndErrorsAreReported)
{
    HMENU m = BuildMenu();
    // Fetched while `m` is alive, because a destroyed menu can no longer be asked for its
    // sub-menu.
    HMENU sub = GetSubMenu(m, 3);
    EXPECT_TRUE(IsMenu(m));
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(m));
    EXPECT_FALSE(IsMenu(sub));  // the pop-ups go with their menu
    EXPECT_FALSE(DestroyMenu(m));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MENU_HANDLE));
    EXPECT_EQ(GetMenuItemCount(m), -1);
    EXPECT_FALSE(AppendMenuW(m, MF_STRING, 1, L"x"));
    HMENU fresh = CreatePopupMenu();
    // Otherwise code still holding the old handle would silently work on the new menu.
    EXPECT_NE(fresh, m);  // a handle is not handed out twice
    EXPECT_FALSE(AppendMenuW(fresh, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"gone"));
    // The refused append must not leave a half-made item behind.
    EXPECT_EQ(GetMenuItemCount(fresh), 0);
    DestroyMenu(fresh);
}

// --- CMenu and templates -------------------------------------------------------------------------------------

class CountingMenu : public CMenu {
public:
    // Both counters tell the tests that the overrides were really called.
    int measured = 0;
    int drawn = 0;
    // The fixed height of 24 is what AnAttachedCMenuDrawsWhatTheOwnerLeaves adds up when it checks
    // the menu window's height.
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        ++measured;
        mis->itemWidth = 90;
        mis->itemHeight = 24;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        ++drawn;
        // Fills the entire row with one colour, so that a single pixel read from the window shows
        // whether this override drew it.
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 128, 0));
    }
};

TEST(MenuClass, OwnsItsMenuAndWrapsOthers)
{
    HMENU kept = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        EXPECT_TRUE(menu.AppendMenu(MF_STRING, 1, L"一"));
        CMenu sub;
        ASSERT_TRUE(sub.CreatePopupMenu());
        sub.AppendMenu(MF_STRING, 2, L"二");
        // Detach hands the handle over to `menu`. Without it the destructor of `sub` would destroy
        // a menu that is still attached to its parent.
        EXPECT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"子"));
        EXPECT_EQ(CMenu::FromHandlePermanent(menu.m_hMenu), &menu);
        CMenu* child = menu.GetSubMenu(1);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child, menu.GetSubMenu(1));  // one wrapper per menu
        // The wrapper from GetSubMenu is a temporary one, so it is not in the permanent map and
        // does not own the sub-menu.
        EXPECT_EQ(CMenu::FromHandlePermanent(child->m_hMenu), nullptr);
        EXPECT_EQ(child->GetMenuItemID(0), 2u);
        CString s;
        EXPECT_EQ(menu.GetMenuString(1, s, MF_BYPOSITION), 1);
        EXPECT_EQ(s, CString(L"子"));
        // The bare handle outlives the scope, so it can be tested after the object's destructor
        // has run.
        kept = menu.m_hMenu;
    }
    EXPECT_FALSE(IsMenu(kept));  // the object destroyed its menu

    CMenu attached;
    HMENU h = CreatePopupMenu();
    EXPECT_TRUE(attached.Attach(h));
    CMenu second;
    EXPECT_FALSE(second.Attach(h));  // one permanent object per menu
    // Detach also gives up ownership, so the menu lives on and has to be destroyed by hand.
    EXPECT_EQ(attached.Detach(), h);
    EXPECT_TRUE(IsMenu(h));
    DestroyMenu(h);
    // `h` has just been destroyed, and a dead handle gets no wrapper.
    EXPECT_EQ(CMenu::FromHandle(h), nullptr);
}

TEST(MenuClass, LoadsGeneratedTemplates)
{
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(kTray));
    // The template's top level holds a single pop-up, and the items to compare are inside it.
    ASSERT_EQ(bar.GetMenuItemCount(), 1u);
    CMenu* tray = bar.GetSubMenu(0);
    ASSERT_NE(tray, nullptr);
    // The expected rows. A separator has id 0 and a pop-up -1; the pop-up's state also has its
    // item count in the high byte, so two items give 2 << 8.
    struct Row {
        UINT id;
        const wchar_t* text;
        UINT state;
    } rows[] = {
        {101, L"打开主面板(&O)", 0},
        {102, L"设置(&S)...\tCtrl+S", MF_CHECKED},
        {0, L"", MF_SEPARATOR},
        {UINT(-1), L"状态(&T)", MF_POPUP | (2u << 8)},
        {109, L"退出(&X)", 0},
    };
    // An ASSERT, because the loop below reads one menu item per row and is pointless when the
    // counts differ.
    ASSERT_EQ(tray->GetMenuItemCount(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tray->GetMenuItemID(int(i)), rows[i].id);
        EXPECT_EQ(StringOf(*tray, UINT(i), MF_BYPOSITION), rows[i].text);
        EXPECT_EQ(tray->GetMenuState(UINT(i), MF_BYPOSITION), rows[i].state);
    }
    // Item 112 is not in `tray` itself but in its sub-menu; the lookup by command goes down into
    // it.
    EXPECT_EQ(tray->GetMenuState(112, MF_BYCOMMAND), UINT(MF_GRAYED));

    // The extended template: types, states and ids of its own.
    HMENU ex = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTrayEx));
    ASSERT_NE(ex, nullptr);
    HMENU mode = GetSubMenu(ex, 0);
    ASSERT_EQ(GetMenuItemCount(mode), 3);
    MENUITEMINFOW mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoW(mode, 0, TRUE, &mii));
    EXPECT_EQ(mii.wID, 601u);
    EXPECT_EQ(mii.fType, UINT(MFT_RADIOCHECK));
    EXPECT_EQ(mii.fState, UINT(MFS_CHECKED));
    ASSERT_TRUE(GetMenuItemInfoW(mode, 1, TRUE, &mii));
    EXPECT_EQ(mii.fType, UINT(MFT_SEPARATOR));
    EXPECT_EQ(StringOf(mode, 602, MF_BYCOMMAND), L"Ctrl+Enter sends");
    DestroyMenu(ex);

    EXPECT_EQ(LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(4242)), nullptr);
    // A template of an unknown version is refused.
    const WORD unknown[] = {7, 0, 0, 0};
    EXPECT_EQ(LoadMenuIndirectW(unknown), nullptr);
}

// --- notifications --------------------------------------------------------------------------------------------

TEST_F(Menus, NotificationsComeInOrderAndInitComesBeforeShowing)
{
    HMENU sub = nullptr;
    HMENU m = BuildMenu(&sub);
    // Flags of 0 leave out TPM_RETURNCMD, so the call answers TRUE and the choice arrives as a
    // posted WM_COMMAND.
    UINT r = UINT(Track(m, 0, [&] {
        KeyPress(owner, Qt::Key_T, Qt::NoModifier, "t");  // opens the sub-menu
        KeyPress(owner, Qt::Key_Return);                   // its first item
    }));
    EXPECT_EQ(r, UINT(TRUE));
    PumpMessages(20);
    // WM_MENUSELECT is left out here and compared on its own below. Two menus open, so init and
    // uninit come twice, and the command comes last, after the loop has ended.
    std::vector<UINT> order = MessagesSeen({WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP,
                                            WM_EXITMENULOOP, WM_COMMAND});
    std::vector<UINT> want = {WM_ENTERMENULOOP,  WM_INITMENU,        WM_INITMENUPOPUP, WM_INITMENUPOPUP,
                              WM_UNINITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP,  WM_COMMAND};
    EXPECT_EQ(order, want);
    int inits = 0;
    for (const Seen& s : g_seen) {
        if (s.msg == WM_INITMENUPOPUP) {
            // The first init message belongs to the main menu, the second to the sub-menu. The
            // order was checked above, so counting is enough.
            if (inits++ == 0) {
                EXPECT_EQ(s.wParam, reinterpret_cast<WPARAM>(m));
                // Low word: the position, 0 for the main menu. High word: 0, since this is not the
                // system menu.
                EXPECT_EQ(s.lParam, MAKELPARAM(0, 0));
                EXPECT_FALSE(s.menuShowing);  // before the menu shows
            } else {
                EXPECT_EQ(s.wParam, reinterpret_cast<WPARAM>(sub));
                EXPECT_EQ(LOWORD(s.lParam), 3);  // the sub-menu item's position
            }
        }
        if (s.msg == WM_ENTERMENULOOP || s.msg == WM_EXITMENULOOP) {
            EXPECT_EQ(s.wParam, WPARAM(TRUE));
        }
    }
    // WM_MENUSELECT: the pop-up item by position, the command by id, then the close.
    std::vector<std::pair<UINT, UINT>> selects;
    for (const Seen& s : g_seen)
        if (s.msg == WM_MENUSELECT)
            selects.push_back({LOWORD(s.wParam), HIWORD(s.wParam)});
    // "t" selects the pop-up item, opening the sub-menu selects 111, and the end of the menu sends
    // the third.
    ASSERT_EQ(selects.size(), 3u);
    EXPECT_EQ(selects[0].first, 3u);
    EXPECT_TRUE(selects[0].second & MF_POPUP);
    EXPECT_TRUE(selects[0].second & MF_HILITE);
    EXPECT_EQ(selects[1].first, 111u);
    // Flags of 0xFFFF with id 0 are the notice that the menu has closed, not a selection.
    EXPECT_EQ(selects[2], std::make_pair(0u, 0xFFFFu));
    DestroyMenu(m);
}

TEST_F(Menus, NoNotifyKeepsTheOwnerOutOfIt)
{
    // Both with and without TPM_RETURNCMD, because without it the menu would otherwise post a
    // WM_COMMAND.
    for (UINT flags : {UINT(TPM_NONOTIFY | TPM_RETURNCMD), UINT(TPM_NONOTIFY)}) {
        SCOPED_TRACE(flags);
        g_seen.clear();
        HMENU m = BuildMenu();
        BOOL r = Track(m, flags, [&] {
            KeyPress(owner, Qt::Key_T, Qt::NoModifier, "t");
            KeyPress(owner, Qt::Key_Left);
            // Trace: "t" opens the sub-menu of item 3, Left closes it again, Up passes the
            // separator at 2 and lands on 1, so Enter chooses 102.
            KeyPress(owner, Qt::Key_Up);  // from the sub-menu item over the separator
            KeyPress(owner, Qt::Key_Return);
        });
        EXPECT_EQ(r, (flags & TPM_RETURNCMD) ? BOOL(102) : TRUE);
        PumpMessages(20);
        // Checked after the queue has run, so a posted command would show up too. Without
        // TPM_RETURNCMD the choice is visible only in the TRUE that the call answers.
        EXPECT_TRUE(g_seen.empty()) << "first: " << (g_seen.empty() ? 0 : g_seen[0].msg);
        DestroyMenu(m);
    }
}

TEST_F(Menus, TheOwnerFillsAnEmptyMenuOnInit)
{
    HMENU m = CreatePopupMenu();
    g_answer = [m](UINT msg, WPARAM w, LPARAM, LRESULT& r) {
        // The item count is part of the condition, so a second init message for the same menu
        // would not add the items again.
        if (msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == m && GetMenuItemCount(m) == 0) {
            AppendMenuW(m, MF_STRING, 7, L"拨号");
            AppendMenuW(m, MF_STRING, 8, L"短信");
            EnableMenuItem(m, 7, MF_GRAYED);
            r = 0;
            return true;
        }
        return false;
    };
    BOOL r = Track(m, TPM_RETURNCMD, [&] {
        ClickAt(ItemCentre(m, 0));  // greyed by the owner
        ClickAt(ItemCentre(m, 1));
    });
    // The first click hit the item greyed during init and was ignored, the second chose 8.
    EXPECT_EQ(r, 8);
    // Left empty, the menu does not show and the call fails.
    HMENU empty = CreatePopupMenu();
    // With the answer gone nobody fills the menu. The call is made directly and not through Track,
    // as no menu comes up to be driven.
    g_answer = nullptr;
    EXPECT_FALSE(TrackPopupMenu(empty, TPM_RETURNCMD, 10, 10, 0, owner, nullptr));
    DestroyMenu(empty);
    DestroyMenu(m);
}

TEST_F(Menus, AMenuChangedWhileItShowsTakesItsNewSize)
{
    HMENU m = BuildMenu();
    RECT before{}, after{};
    BOOL r = Track(m, TPM_RETURNCMD, [&] {
        HWND w = ShowingMenuWindow();
        GetWindowRect(w, &before);
        AppendMenuW(m, MF_STRING, 130, L"新加的一项，比别的都长得多");
        ModifyMenuW(m, 101, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 101, L"打开");
        // Taken right after the changes without pumping the queue, so the window must have its new
        // size by the time AppendMenu and ModifyMenu return.
        GetWindowRect(w, &after);
        ClickAt(ItemCentre(m, 0));  // greyed now: the menu stays
        // The appended item is at position 5, behind the five from BuildMenu. Hitting it also
        // shows that its rectangle was laid out anew.
        ClickAt(ItemCentre(m, 5));
    });
    EXPECT_EQ(r, 130);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    DestroyMenu(m);
}

TEST_F(Menus, RefusedCalls)
{
    HMENU m = BuildMenu();
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"no menu", [&] { return TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, 0, owner, nullptr); },
         ERROR_INVALID_MENU_HANDLE},
        {"no owner", [&] { return TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr); },
         ERROR_INVALID_WINDOW_HANDLE},
        {"bad params", [&] {
             TPMPARAMS p;
             // A wrong struct size, with menu and owner both valid, so the parameters alone are
             // the reason for the refusal.
             p.cbSize = 3;
             return TrackPopupMenuEx(m, TPM_RETURNCMD, 0, 0, owner, &p);
         },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A second menu while one runs is refused; EndMenu ends the first.
    BOOL inner = TRUE;
    DWORD innerError = 0;
    BOOL r = Track(m, TPM_RETURNCMD, [&] {
        // `inner` starts as TRUE, so the FALSE expected below also proves that the driver ran. The
        // error is saved at once, before EndMenu can change it.
        inner = TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
        innerError = GetLastError();
        EndMenu();
    });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(inner);
    EXPECT_EQ(innerError, DWORD(ERROR_POPUP_ALREADY_ACTIVE));
    DestroyMenu(m);
}

// --- placement ---------------------------------------------------------------------------------------------

TEST_F(Menus, AlignmentAndScreenEdges)
{
    // The work area gives the edges the menu must stay within; two cases place their point 5
    // pixels from them.
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    struct Case {
        const char* name;
        UINT flags;
        POINT at;
        // Which edges of the menu's window rectangle lie on the point.
        bool left, right, top, bottom;
    } cases[] = {
        {"left top", TPM_LEFTALIGN | TPM_TOPALIGN, {300, 200}, true, false, true, false},
        {"right bottom", TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {300, 200}, false, true, false, true},
        {"off the right edge opens leftwards", 0, {work.right - 5, 200}, false, true, true, false},
        {"off the bottom opens upwards", 0, {300, work.bottom - 5}, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMENU m = BuildMenu();
        RECT wr{};
        Track(m, c.flags | TPM_RETURNCMD, [&] {
            // Read while the menu shows, because its window is gone once Track returns.
            GetWindowRect(ShowingMenuWindow(), &wr);
            KeyPress(owner, Qt::Key_Escape);
        }, c.at.x, c.at.y);
        // A menu wider than 40 pixels cannot fit into the 5 left at the edge, and it cannot have
        // both side edges on the point.
        EXPECT_GT(wr.right - wr.left, 40);
        // Comparing the two truth values also checks the edges that must not lie on the point.
        EXPECT_EQ(wr.left == c.at.x, c.left);
        EXPECT_EQ(wr.right == c.at.x, c.right);
        EXPECT_EQ(wr.top == c.at.y, c.top);
        EXPECT_EQ(wr.bottom == c.at.y, c.bottom);
        DestroyMenu(m);
    }
    // TrackPopupMenuEx keeps the menu off the excluded rectangle.
    HMENU m = BuildMenu();
    TPMPARAMS p;
    // The requested point (300,200) lies inside this rectangle, so the menu has to move away from
    // it.
    p.rcExclude = RECT{280, 190, 330, 260};
    RECT wr{}, overlap{};
    // Set up by hand because Track has no way to pass TPMPARAMS. The rectangle is taken inside the
    // loop, then EndMenu lets the call return.
    QTimer::singleShot(0, [&] {
        GetWindowRect(ShowingMenuWindow(), &wr);
        EndMenu();
    });
    TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_VERTICAL, 300, 200, owner, &p);
    EXPECT_FALSE(IntersectRect(&overlap, &wr, &p.rcExclude));
    // With TPM_VERTICAL the menu moves down rather than sideways, so its top lands on the
    // rectangle's bottom edge, 260. This also rules out a `wr` that was never filled in.
    EXPECT_EQ(wr.top, 260);
    DestroyMenu(m);
}

// --- owner-drawn items and WM_MENUCHAR ------------------------------------------------------------------------

TEST_F(Menus, OwnerDrawnItemsAreMeasuredAndDrawnWithTheirStates)
{
    HMENU m = CreatePopupMenu();
    // For an owner-drawn item the text parameter is not a string but the item's data. The values
    // follow the ids: 201 has 0x1001, 202 has 0x1002.
    AppendMenuW(m, MF_OWNERDRAW, 201, reinterpret_cast<LPCWSTR>(ULONG_PTR(0x1001)));
    AppendMenuW(m, MF_OWNERDRAW | MF_CHECKED, 202, reinterpret_cast<LPCWSTR>(ULONG_PTR(0x1002)));
    AppendMenuW(m, MF_OWNERDRAW | MF_GRAYED, 203, reinterpret_cast<LPCWSTR>(ULONG_PTR(0x1003)));
    // A copy of the fields of interest, since the DRAWITEMSTRUCT is valid only while its message
    // is being handled.
    struct Drawn {
        UINT id;
        ULONG_PTR data;
        UINT state;
        RECT rc;
        HWND item;
    };
    std::vector<Drawn> drawn;
    g_answer = [&](UINT msg, WPARAM w, LPARAM l, LRESULT& r) {
        if (msg == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(mis->CtlType, UINT(ODT_MENU));
            // Data and id must belong together: for id 202 this is 0x1000 + 2.
            EXPECT_EQ(mis->itemData, 0x1000u + (mis->itemID - 200));
            mis->itemWidth = 150;
            mis->itemHeight = 30;
            r = TRUE;
            return true;
        }
        if (msg == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            EXPECT_EQ(dis->CtlType, UINT(ODT_MENU));
            drawn.push_back({dis->itemID, dis->itemData, dis->itemState, dis->rcItem, dis->hwndItem});
            // Red for the selected row and blue for the others, so the pixels read later tell
            // which state was passed.
            HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
            FillRect(dis->hDC, &dis->rcItem, b);
            DeleteObject(b);
            r = TRUE;
            return true;
        }
        return false;
    };
    HWND shown = nullptr;
    COLORREF first = 0, second = 0;
    BOOL r = Track(m, TPM_RETURNCMD, [&] {
        shown = ShowingMenuWindow();
        KeyPress(owner, Qt::Key_Down);
        // Key presses only ask for a repaint. The test waits until a row has really been drawn as
        // selected before it looks at pixels.
        ASSERT_TRUE(PumpUntil([&] {
            return std::any_of(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.state & ODS_SELECTED; });
        }));
        PumpMessages(20);
        // Rows are 30 high, so y 15 is the middle of the first one and y 45 the middle of the
        // second.
        first = SurfacePixel(shown, 10, 15);
        second = SurfacePixel(shown, 10, 45);
        KeyPress(owner, Qt::Key_Escape);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(first, RGB(200, 0, 0));   // the selected item as its owner drew it
    EXPECT_EQ(second, RGB(0, 0, 200));
    ASSERT_GE(drawn.size(), 3u);
    // States are gathered over several draws of the same item: 201 may be drawn unselected first
    // and selected after the Down key.
    std::map<UINT, UINT> states;
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.data, 0x1000u + (d.id - 200));
        // For a menu, hwndItem carries the menu handle instead of a window.
        EXPECT_EQ(d.item, reinterpret_cast<HWND>(m));
        EXPECT_EQ(d.rc.bottom - d.rc.top, 30);
        // At least the measured width; the menu may make the row wider than its owner asked.
        EXPECT_GE(d.rc.right - d.rc.left, 150);
        states[d.id] |= d.state;
    }
    EXPECT_TRUE(states[201] & ODS_SELECTED);
    EXPECT_TRUE(states[202] & ODS_CHECKED);
    EXPECT_TRUE(states[203] & ODS_GRAYED);
    EXPECT_FALSE(states[203] & ODS_SELECTED);
    DestroyMenu(m);
}

TEST_F(Menus, AnAttachedCMenuDrawsWhatTheOwnerLeaves)
{
    CountingMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // No answer is set in this test, so OwnerProc passes the measure and draw messages on and the
    // CMenu overrides have to do the work.
    menu.AppendMenu(MF_OWNERDRAW, 1, reinterpret_cast<LPCWSTR>(ULONG_PTR(5)));
    COLORREF seen = 0;
    RECT wr{};
    BOOL r = Track(menu, TPM_RETURNCMD, [&] {
        HWND w = ShowingMenuWindow();
        GetWindowRect(w, &wr);
        // Drawing happens some time after the menu shows, so the pixel is read only once the
        // override has run.
        PumpUntil([&] { return menu.drawn > 0; });
        PumpMessages(20);
        seen = SurfacePixel(w, 5, 5);
        ClickAt(ItemCentre(menu, 0));
    });
    EXPECT_EQ(r, 1);
    EXPECT_GE(menu.measured, 1);
    EXPECT_GE(menu.drawn, 1);
    EXPECT_EQ(seen, RGB(0, 128, 0));
    EXPECT_EQ(wr.bottom - wr.top, 24 + 6);  // the measured row inside the frame
}

TEST_F(Menus, MenuCharAnswersForKeysNoItemHas)
{
    // After the key: Down, then Enter (both go nowhere once the menu has ended).
    struct Case {
        const char* name;
        // Low word: an item position. High word: what the menu shall do with it.
        LRESULT answer;
        // Execute picks item 1 at once, giving 202. Select moves to item 1, Down goes on to 2 and
        // Enter gives 203. After ignore nothing is selected, so Down reaches item 0 and gives 201.
        BOOL result;
    } cases[] = {
        {"execute", MAKELRESULT(1, MNC_EXECUTE), 202},
        {"close", MAKELRESULT(0, MNC_CLOSE), 0},
        {"select", MAKELRESULT(1, MNC_SELECT), 203},
        {"ignore", MAKELRESULT(0, MNC_IGNORE), 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        HMENU m = CreatePopupMenu();
        // Owner-drawn items have no text and so no mnemonic that "b" could match; the key must go
        // to the owner as WM_MENUCHAR.
        for (UINT id : {201u, 202u, 203u})
            AppendMenuW(m, MF_OWNERDRAW, id, nullptr);
        g_answer = [&](UINT msg, WPARAM, LPARAM l, LRESULT& r) {
            // The items need a size from the owner as well, so this answer handles the measuring
            // beside the key.
            if (msg == WM_MEASUREITEM) {
                reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemWidth = 80;
                reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20;
                r = TRUE;
                return true;
            }
            if (msg == WM_MENUCHAR) {
                r = c.answer;
                return true;
            }
            return false;
        };
        BOOL r = Track(m, TPM_RETURNCMD, [&] {
            KeyPress(owner, Qt::Key_B, Qt::NoModifier, "b");
            KeyPress(owner, Qt::Key_Down);
            KeyPress(owner, Qt::Key_Return);
        });
        EXPECT_EQ(r, c.result);
        const Seen* mc = FirstSeen(WM_MENUCHAR);
        ASSERT_NE(mc, nullptr);
        EXPECT_EQ(LOWORD(mc->wParam), L'b');
        // MF_POPUP names the kind of menu the key was pressed in, a pop-up as opposed to the
        // system menu.
        EXPECT_EQ(HIWORD(mc->wParam), UINT(MF_POPUP));
        EXPECT_EQ(mc->lParam, reinterpret_cast<LPARAM>(m));
        DestroyMenu(m);
    }
}

// --- hooks and the menu's windows -------------------------------------------------------------------------------

struct HookRecord {
    HHOOK hook = nullptr;
    std::vector<HWND> created;
    HMENU menuOfCreated = nullptr;
    // The procedure the menu window had before it was subclassed; FlatMenuProc forwards to it.
    WNDPROC previous = nullptr;
    int ncPaints = 0;
    int prints = 0;
};
// Global because neither a hook procedure nor a window procedure is given a pointer to the test's
// data.
HookRecord g_hook;

// Draws the frame itself and ends WM_NCPAINT there. The rest goes to the previous procedure, which
// keeps the menu working.
LRESULT CALLBACK FlatMenuProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NCPAINT) {
        ++g_hook.ncPaints;
        RECT r;
        GetWindowRect(h, &r);
        HDC dc = GetWindowDC(h);
        HBRUSH b = CreateSolidBrush(RGB(113, 177, 213));
        // A window DC has its origin at the window's corner, so the screen rectangle is reduced to
        // width and height.
        RECT frame{0, 0, r.right - r.left, r.bottom - r.top};
        FrameRect(dc, &frame, b);
        DeleteObject(b);
        ReleaseDC(h, dc);
        return 0;
    }
    LRESULT r = CallWindowProcW(g_hook.previous, h, m, w, l);
    if (m == WM_PRINT)
        ++g_hook.prints;
    return r;
}

// A WH_CALLWNDPROC hook runs before the window gets the message. By subclassing at WM_CREATE,
// FlatMenuProc is in place before the menu is first painted.
LRESULT CALLBACK MenuCreationHook(int code, WPARAM w, LPARAM l)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    if (code == HC_ACTION && cwp->message == WM_CREATE) {
        wchar_t cls[16] = {};
        GetClassNameW(cwp->hwnd, cls, 16);
        if (std::wstring(cls) == WC_MENUW) {
            g_hook.created.push_back(cwp->hwnd);
            // The window must know its menu already during creation. The question is asked before
            // the subclass goes in, so the original procedure answers.
            g_hook.menuOfCreated = reinterpret_cast<HMENU>(SendMessageW(cwp->hwnd, MN_GETHMENU, 0, 0));
            g_hook.previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(cwp->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FlatMenuProc)));
        }
    }
    return CallNextHookEx(g_hook.hook, code, w, l);
}

TEST_F(Menus, AThreadHookSeesTheMenuWindowAndItsSubclassDraws)
{
    // Starts from an empty record so that the counts belong to this test.
    g_hook = HookRecord{};
    // The hook covers the current thread only and has to be set before the menu's window is
    // created.
    g_hook.hook = SetWindowsHookExW(WH_CALLWNDPROC, MenuCreationHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook.hook, nullptr);
    HMENU m = BuildMenu();
    COLORREF corner = 0, inside = 0;
    BOOL r = Track(m, TPM_RETURNCMD, [&] {
        HWND w = ShowingMenuWindow();
        PumpMessages(30);
        HDC dc = GetWindowDC(w);  // the frame lies outside the client area
        corner = GetPixel(dc, 0, 0);
        ReleaseDC(w, dc);
        inside = SurfacePixel(w, 2, 2);
        ClickAt(ItemCentre(m, 0));
    });
    // Removed before the assertions, because a failing ASSERT would leave the test with the hook
    // still set.
    UnhookWindowsHookEx(g_hook.hook);
    EXPECT_EQ(r, 101);
    // Exactly one window, as the test opens no sub-menu.
    ASSERT_EQ(g_hook.created.size(), 1u);
    EXPECT_EQ(g_hook.menuOfCreated, m);
    EXPECT_GE(g_hook.ncPaints, 1);
    EXPECT_GE(g_hook.prints, 1);
    EXPECT_EQ(corner, RGB(113, 177, 213));
    EXPECT_EQ(inside, GetSysColor(COLOR_MENU));
    EXPECT_FALSE(IsWindow(g_hook.created[0]));  // gone with the menu
    DestroyMenu(m);
}

TEST_F(Menus, TheDrawnMenuShowsItsSelectionAndText)
{
    HMENU m = BuildMenu();
    HWND w = nullptr;
    RECT first{}, second{};
    BOOL r = Track(m, TPM_RETURNCMD, [&] {
        w = ShowingMenuWindow();
        KeyPress(owner, Qt::Key_Down);
        PumpMessages(30);
        GetMenuItemRect(nullptr, m, 0, &first);
        GetMenuItemRect(nullptr, m, 1, &second);
        // A RECT is two points in a row, so a count of 2 converts both corners from the screen to
        // the menu window.
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&first), 2);
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&second), 2);
        // Two pixels in from the row's corner the background shows, clear of the label.
        EXPECT_EQ(SurfacePixel(w, first.left + 2, first.top + 2), GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_EQ(SurfacePixel(w, second.left + 2, second.top + 2), GetSysColor(COLOR_MENU));
        // Text pixels in the label column of the unselected row.
        int dark = 0;
        // Counts dark pixels in a strip 38 wide. More than 10 are asked for instead of an exact
        // picture, since glyph shapes depend on the font.
        for (int x = second.left + 22; x < second.left + 60; ++x)
            for (int y = second.top; y < second.bottom; ++y)
                dark += GetGValue(SurfacePixel(w, x, y)) < 0x80 ? 1 : 0;
        EXPECT_GT(dark, 10);
        // The sub-menu arrow at the right end of its row.
        RECT sub{};
        GetMenuItemRect(nullptr, m, 3, &sub);
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&sub), 2);
        EXPECT_EQ(SurfacePixel(w, sub.right - 10, (sub.top + sub.bottom) / 2), GetSysColor(COLOR_MENUTEXT));
        KeyPress(owner, Qt::Key_Escape);
    });
    EXPECT_EQ(r, 0);
    DestroyMenu(m);
}

// --- the system menu --------------------------------------------------------------------------------------------

TEST_F(Menus, SystemMenuFollowsTheWindowAndSendsSysCommands)
{
    HMENU sys = GetSystemMenu(owner, FALSE);
    ASSERT_NE(sys, nullptr);
    // Asking again gives the same handle, so changes made to the menu are still there the next
    // time.
    EXPECT_EQ(GetSystemMenu(owner, FALSE), sys);
    EXPECT_EQ(GetMenu(owner), nullptr);  // pop-up menus only: no window has a menu bar
    EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));  // not zoomed
    EXPECT_EQ(GetMenuDefaultItem(sys, FALSE, 0), UINT(SC_CLOSE));
    // A window without a sizing frame cannot be sized.
    WindowGuard plain(mfctest::TopLevel());
    // A second window for comparison: the fixture's owner has a sizing frame, this one does not,
    // so SC_SIZE and SC_MAXIMIZE are greyed here only.
    HMENU plainSys = GetSystemMenu(plain, FALSE);
    EXPECT_EQ(GetMenuState(plainSys, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_EQ(GetMenuState(plainSys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_EQ(GetMenuState(sys, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // The program's own item, chosen, comes back as WM_SYSCOMMAND.
    AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
    // The id 16 has its low four bits clear, as WM_SYSCOMMAND ids need, because the system uses
    // those bits itself.
    AppendMenuW(sys, MF_STRING, 16, L"关于(&A)...");
    // Tracked like any other pop-up, yet the choice must arrive as WM_SYSCOMMAND and not as
    // WM_COMMAND.
    BOOL r = Track(sys, 0, [&] { KeyPress(owner, Qt::Key_A, Qt::NoModifier, "a"); });
    EXPECT_EQ(r, TRUE);
    PumpMessages(20);
    const Seen* cmd = FirstSeen(WM_SYSCOMMAND);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->wParam, 16u);
    const Seen* select = FirstSeen(WM_MENUSELECT);
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(HIWORD(select->wParam) & MF_SYSMENU);
    EXPECT_EQ(FirstSeen(WM_COMMAND), nullptr);

    // Reverting gives the standard menu back.
    EXPECT_EQ(GetSystemMenu(owner, TRUE), nullptr);
    // Reverting destroys the changed menu, so handles obtained earlier are dead and the menu has
    // to be fetched again.
    EXPECT_FALSE(IsMenu(sys));
    HMENU fresh = GetSystemMenu(owner, FALSE);
    EXPECT_EQ(GetMenuState(fresh, 16, MF_BYCOMMAND), UINT(-1));
}

// --- message maps -------------------------------------------------------------------------------------------

class CMenuOwnerWnd : public CWnd {
public:
    // One line per handler call, so the order and the unpacked arguments can be compared in a
    // single check.
    std::vector<std::string> log;

protected:
    void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sys)
    {
        CWnd::OnInitMenuPopup(menu, index, sys);
        log.push_back("init " + std::to_string(menu->GetMenuItemCount()) + " " + std::to_string(index) +
                      (sys ? " sys" : ""));
        // Runs before the menu shows, so the "s" pressed later already meets a greyed item.
        menu->EnableMenuItem(102, MF_GRAYED);  // as a window enables its commands
    }
    void OnMenuSelect(UINT id, UINT flags, HMENU menu)
    {
        // Flags of 0xFFFF with a null menu mean the menu has closed; both are needed for the
        // "closed" mark.
        log.push_back("select " + std::to_string(id) + (flags == 0xFFFF && !menu ? " closed" : ""));
    }
    LRESULT OnMenuChar(UINT ch, UINT, CMenu* menu)
    {
        log.push_back(std::string("char ") + char(ch) + " " + std::to_string(menu->GetMenuItemCount()));
        // Position 0 with MNC_EXECUTE makes the menu choose its first item, whichever key was
        // pressed.
        return MAKELRESULT(0, MNC_EXECUTE);
    }
    void OnExitMenuLoop(BOOL popup)
    {
        log.push_back(popup ? "exit popup" : "exit");
    }
    DECLARE_MESSAGE_MAP()
};

// Links the messages to the handlers above. Without its entry a handler would not be called, since
// these are not virtual overrides.
BEGIN_MESSAGE_MAP(CMenuOwnerWnd, CWnd)
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_WM_MENUCHAR()
ON_WM_EXITMENULOOP()
END_MESSAGE_MAP()

TEST(MenuMessageMaps, HandlersGetTheirArgumentsCracked)
{
    CMenuOwnerWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"map", WS_POPUP | WS_VISIBLE, 60, 60, 200, 120, nullptr,
                             nullptr));
    HMENU m = BuildMenu();
    UINT chosen = 1;
    QTimer::singleShot(0, [&] {
        KeyPress(wnd, Qt::Key_S, Qt::NoModifier, "s");  // greyed by the handler: selected, not chosen
        KeyPress(wnd, Qt::Key_Z, Qt::NoModifier, "z");  // no item has it: the owner executes item 0
    });
    // Called directly because Track uses the fixture's owner and this test needs its own window to
    // get the messages.
    chosen = UINT(TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, 0, wnd, nullptr));
    EXPECT_EQ(chosen, 101u);
    // Trace: init with five items at index 0, "s" selects the greyed 102 without choosing it, "z"
    // asks OnMenuChar, item 0 is selected and executed, then the menu closes and the loop ends.
    std::vector<std::string> want = {"init 5 0", "select 102", "char z 5", "select 101", "select 0 closed",
                                     "exit popup"};
    EXPECT_EQ(wnd.log, want);

    CMenu* sys = wnd.GetSystemMenu(FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->GetMenuItemID(int(sys->GetMenuItemCount()) - 1), UINT(SC_CLOSE));
    DestroyMenu(m);
    wnd.DestroyWindow();
}

TEST_F(Menus, DefWindowProcOpensTheSystemMenu)
{
    HMENU sys = GetSystemMenu(owner, FALSE);
    struct Case {
        const char* name;
        // Blocks until the menu has ended, since DefWindowProc runs the menu loop inside the
        // message. A click at y -8 lies above the client area, on the caption.
        std::function<void(HWND)> open;
        std::function<void(HWND)> drive;
        UINT command;  // the WM_SYSCOMMAND posted (0: none)
    } cases[] = {
        {"alt+space, then a mnemonic", [](HWND o) { KeyPress(o, Qt::Key_Space, Qt::AltModifier, " "); },
         [](HWND o) { KeyPress(o, Qt::Key_C, Qt::NoModifier, "c"); }, SC_CLOSE},
        {"alt+space selects the first item", [](HWND o) { KeyPress(o, Qt::Key_Space, Qt::AltModifier, " "); },
         [](HWND o) {
             KeyPress(o, Qt::Key_Down);  // from the (greyed) restore item to move
             KeyPress(o, Qt::Key_Return);
         },
         SC_MOVE},
        {"right click on the caption", [](HWND o) { Click(o, 40, -8, Qt::RightButton); },
         [sys](HWND) { ClickAt(ItemCentre(sys, 3), Qt::RightButton); }, SC_MINIMIZE},
        {"SC_KEYMENU of another key", [](HWND o) { SendMessageW(o, WM_SYSCOMMAND, SC_KEYMENU, 'f'); },
         [](HWND) { ADD_FAILURE() << "no menu should show"; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        HWND o = owner;
        // Queued before `open`, which does not return while the menu shows. In the last case no
        // menu comes up, so the driver and its failure are skipped.
        QTimer::singleShot(0, [&c, o] {
            if (ShowingMenuWindow())
                c.drive(o);
        });
        c.open(owner);
        EXPECT_EQ(MenuWindowCount(), 0);
        PumpMessages(30);
        std::vector<WPARAM> commands;
        // SC_KEYMENU and SC_MOUSEMENU are the requests that open the menu, so only what the menu
        // itself sent is collected.
        for (const Seen& s : g_seen)
            if (s.msg == WM_SYSCOMMAND && (s.wParam & 0xFFF0) != SC_KEYMENU && (s.wParam & 0xFFF0) != SC_MOUSEMENU)
                commands.push_back(s.wParam);
        if (c.command) {
            EXPECT_EQ(commands, std::vector<WPARAM>{c.command});
        } else {
            EXPECT_TRUE(commands.empty());
        }
    }
}

// --- a logical UI thread --------------------------------------------------------------------------------------

class CMenuThread : public CWinThread {
    DECLARE_DYNCREATE(CMenuThread)
public:
    // Both pointers lead to variables of the test and are set while the thread is still suspended.
    std::atomic<UINT>* result = nullptr;
    std::atomic<DWORD>* threadId = nullptr;
    BOOL InitInstance() override
    {
        // The thread makes an owner window of its own, so the menu loop runs entirely on this
        // thread.
        HWND w = CreateWindowExW(0, mfctest::PlainClass(), L"thread owner", WS_POPUP | WS_VISIBLE, 400, 300, 100,
                                 80, nullptr, nullptr, nullptr, nullptr);
        HMENU m = BuildMenu();
        *threadId = GetCurrentThreadId();
        *result = UINT(::TrackPopupMenu(m, TPM_RETURNCMD, 420, 320, 0, w, nullptr));
        DestroyMenu(m);
        DestroyWindow(w);
        // FALSE ends the thread without entering a message loop; its work was done in the menu's
        // loop.
        return FALSE;
    }
};
IMPLEMENT_DYNCREATE(CMenuThread, CWinThread)

TEST_F(Menus, RunsOnALogicalUiThreadWhileTheGuiThreadGoesOn)
{
    // 9999 is neither an item id nor 0, so while it stands the menu call has not returned.
    std::atomic<UINT> result{9999};
    std::atomic<DWORD> tid{0};
    // Created suspended, because InitInstance writes through the two pointers and must not run
    // before they are set.
    auto* t = static_cast<CMenuThread*>(
        AfxBeginThread(RUNTIME_CLASS(CMenuThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    ASSERT_NE(t, nullptr);
    t->result = &result;
    t->threadId = &tid;
    // Otherwise the object would delete itself when the thread ends, while the test still needs
    // its handle for the wait and deletes it by hand.
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    // The thread opens its menu in its own time, so the GUI thread pumps until the window shows.
    ASSERT_TRUE(PumpUntil([] { return ShowingMenuWindow() != nullptr; }));
    EXPECT_NE(tid.load(), GetCurrentThreadId());
    EXPECT_EQ(result.load(), 9999u);  // still in its menu loop
    // The GUI thread's own windows keep working meanwhile.
    WindowGuard other(mfctest::TopLevel(20, 400));
    EXPECT_TRUE(SetWindowTextW(other, L"busy"));
    HWND menuWnd = ShowingMenuWindow();
    // Shows that the menu window belongs to the worker thread although it was found from here.
    EXPECT_EQ(GetWindowThreadProcessId(menuWnd, nullptr), tid.load());
    // The keys go to the menu's window because the owner was created inside the thread and is not
    // known here.
    KeyPress(menuWnd, Qt::Key_Down);
    KeyPress(menuWnd, Qt::Key_Down);
    KeyPress(menuWnd, Qt::Key_Return);
    // Polls with a timeout of 0 between pumped messages. A blocking wait would stop the GUI
    // thread, which has to go on handling events until the menu thread ends.
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(t->m_hThread, 0) == WAIT_OBJECT_0; }));
    EXPECT_EQ(result.load(), 102u);
    delete t;
}

} // namespace
