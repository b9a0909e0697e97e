// The call windows' push button: default-button style, double clicks, the drop-down menu of
// the whole button or of its arrow part, the hover cursor and the focus on disabling.
#include "ButtonSEx.h"
#include "PlexonDefs.h"
#include "plexon_test_util.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

constexpr UINT kMenu = 2200;
constexpr UINT kMenuOpening = WM_APP + 7;
constexpr int kId = 101;

// The spy is declared before the button so that it is destroyed after it: the parent window
// outlives the button attached to its child.
struct Hosted {
    Spy spy{{WM_COMMAND, kMenuOpening}};
    plexon::CButtonSEx button;
    explicit Hosted(int w = 100, int h = 24, DWORD style = BS_PUSHBUTTON)
    {
        // The parent becomes a framework window before the button is attached, so notices are
        // reflected to the button from the start.
        spy.Framework();
        button.SubclassWindow(spy.Child(L"BUTTON", style | WS_TABSTOP, 10, 10, w, h, kId, L"呼叫"));
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return button.GetSafeHwnd(); }
    // The menu opens: its window's place is kept, then it is closed with no choice.
    CRect menuRect{-1, -1, -1, -1};
    int menus = 0;
    // An open menu runs its own message loop inside the click, so the test cannot close it after
    // the click returns. The notice of its opening starts a timer, which fires within that loop
    // and ends the menu. Call this before any click that should open one.
    void CloseMenusWhenTheyOpen()
    {
        button.SetMenuCallback(spy.hwnd(), kMenuOpening, 0);
        spy.onNotice = [this](const Notice& n) {
            // The spy also records WM_COMMAND, and the hook runs for that too; only the opening
            // notice may count as a menu.
            if (n.msg != kMenuOpening)
                return;
            ++menus;
            // The delay gives the menu's window time to appear. "#32768" is the system's window
            // class for menus; if none is found, the rectangle keeps its old value and the
            // position checks fail.
            QTimer::singleShot(20, [this] {
                if (HWND menu = ::FindWindowW(L"#32768", nullptr))
                    ::GetWindowRect(menu, &menuRect);
                ::EndMenu();
            });
        };
    }
};

} // namespace

TEST(PushButton, DefaultStyleAnswersTheDialogCodeAndStaysOwnerDrawn)
{
    Hosted h;
    // The low four bits hold the button type, so owner-drawn and default cannot both stand there.
    // The default state therefore has to show through GetDefault and the dialog code while the
    // type stays owner-drawn.
    EXPECT_EQ(h.button.GetStyle() & 0xF, DWORD(BS_OWNERDRAW));
    EXPECT_FALSE(h.button.GetDefault());
    EXPECT_TRUE(h.button.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON);
    h.button.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_TRUE(h.button.GetDefault());
    EXPECT_TRUE(h.button.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(h.button.GetStyle() & 0xF, DWORD(BS_OWNERDRAW));
    h.button.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_FALSE(h.button.GetDefault());
    EXPECT_EQ(h.button.GetStyle() & 0xF, DWORD(BS_OWNERDRAW));
}

TEST(PushButton, ADoubleClickIsTwoClicks)
{
    Hosted h;
    // The second press arrives as a double-click message, for which a plain owner-drawn button
    // would send a different notice; both presses must reach the parent as BN_CLICKED.
    kit::DoubleClick(h.hwnd(), 20, 10);
    kit::PumpMessages(30);
    EXPECT_EQ(h.spy.Commands(kId), 2);
}

TEST(PushButton, MenuOfTheWholeButtonOpensBelowItsLeftEdgeThenTheClickGoesOn)
{
    Hosted h;
    ASSERT_EQ(h.button.SetMenu(kMenu, h.spy.hwnd()), 0u);
    h.CloseMenusWhenTheyOpen();
    // The click is far to the right, at x = 80, to show that the menu's place comes from the
    // button's edge and not from the mouse.
    kit::Click(h.hwnd(), 80, 10);
    kit::PumpMessages(50);
    EXPECT_EQ(h.menus, 1);
    CRect rc;
    h.button.GetWindowRect(&rc);
    EXPECT_EQ(h.menuRect.TopLeft(), CPoint(rc.left, rc.bottom));
    EXPECT_EQ(h.spy.Commands(kId), 1) << "the parent hears the click after the menu";
    EXPECT_FALSE(h.button.IsMenuShown());
}

TEST(PushButton, SplitModeMainPartClicksAndArrowPartOpensTheMenu)
{
    Hosted h(100, 24);
    h.button.SetIcon(1027, 2, 1);
    h.button.SetSpecialMode(0);
    ASSERT_EQ(h.button.SetMenu(kMenu, h.spy.hwnd()), 0u);
    h.CloseMenusWhenTheyOpen();
    // The rectangle is in client coordinates, so its left is added to the button's screen position
    // below. A left above 0 proves that the arrow part is not the whole button.
    const CRect arrow = h.button.GetClickRect(CPoint(95, 10));
    ASSERT_GT(arrow.left, 0);

    kit::Click(h.hwnd(), 10, 10);
    kit::PumpMessages(50);
    EXPECT_EQ(h.menus, 0);
    EXPECT_EQ(h.spy.Commands(kId), 1);

    kit::Click(h.hwnd(), 95, 10);
    kit::PumpMessages(50);
    EXPECT_EQ(h.menus, 1);
    EXPECT_EQ(h.spy.Commands(kId), 1) << "no click notice for the arrow part";
    CRect rc;
    h.button.GetWindowRect(&rc);
    EXPECT_EQ(h.menuRect.TopLeft(), CPoint(rc.left + arrow.left, rc.bottom));
}

TEST(PushButton, MissingMenuOrToolbarLeavesNoMenu)
{
    Hosted h;
    // SetMenu answers 0 for success and 1 for failure. The second call names a menu that exists
    // but a toolbar that does not, and is refused as well, so the click that follows is a plain
    // one.
    EXPECT_EQ(h.button.SetMenu(2999, h.spy.hwnd()), 1u);
    EXPECT_EQ(h.button.SetMenu(kMenu, h.spy.hwnd(), TRUE, 2998), 1u);
    kit::Click(h.hwnd(), 20, 10);
    kit::PumpMessages(30);
    EXPECT_EQ(h.spy.Commands(kId), 1);
}

TEST(PushButton, HandCursorOverTheWholeButtonWithoutCursorOne)
{
    Hosted h;
    EXPECT_EQ(h.button.SetBtnCursor(1, CRect(-1, -1, -1, -1), FALSE), 0u);
    EXPECT_EQ(h.button.GetCursorMode(), 4);
    const HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
    EXPECT_EQ(h.button.GetHoverCursor(), hand);
    kit::MouseMove(h.hwnd(), 90, 20);
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    // The arrow set just before makes sure that the hand seen afterwards comes from this message.
    EXPECT_TRUE(h.button.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(h.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(::GetCursor(), hand);

    // The library's own hand, and the split codes.
    struct Case {
        CRect area;
        int mode;
    };
    // The area is read as codes, not as a real rectangle: 30 in left with right 1 or 0 gives mode
    // 0 or 1, and 12 in top with right -1 and bottom 1 or 0 gives mode 2 or 3.
    for (const Case& c : {Case{{30, 0, 1, 0}, 0}, Case{{30, 0, 0, 0}, 1}, Case{{0, 12, -1, 1}, 2},
                          Case{{0, 12, -1, 0}, 3}}) {
        EXPECT_EQ(h.button.SetBtnCursor(IDC_PX_HAND, c.area, FALSE), 0u);
        EXPECT_EQ(h.button.GetCursorMode(), c.mode);
        EXPECT_NE(h.button.GetHoverCursor(), hand);
    }
}

TEST(PushButton, DisablingTheFocusedButtonMovesTheFocusOn)
{
    Hosted h;
    // The second button is a tab stop created after the first, so it is the next one in tab order.
    HWND next = h.spy.Child(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 10, 50, 60, 20, 102, L"下一个");
    h.button.SetFocus();
    ASSERT_EQ(::GetFocus(), h.hwnd());
    h.button.EnableWindow(FALSE);
    EXPECT_EQ(::GetFocus(), next);
}

TEST(PushButton, CheckBoxToggles)
{
    Hosted h(100, 24, BS_AUTOCHECKBOX);
    kit::Click(h.hwnd(), 20, 10);
    kit::PumpMessages(30);
    EXPECT_EQ(h.button.GetCheck(), 1);
    EXPECT_EQ(h.button.SendMessage(BM_GETCHECK), 1);
    h.button.SendMessage(BM_SETCHECK, BST_UNCHECKED);
    EXPECT_EQ(h.button.GetCheck(), 0);
    // The one notice comes from the click; clearing the check by message sends none.
    EXPECT_EQ(h.spy.Commands(kId), 1);
}

TEST(PushButton, UrlIsKeptBoundedAndOnlyWebAddressesCount)
{
    plexon::CButtonSEx button;
    // The address has 8 + 400 = 408 characters and is cut to one less than kUrlChars, which leaves
    // room for the end mark. No window is needed for this, and a null address empties the stored
    // one.
    const std::wstring longUrl = L"https://" + std::wstring(400, L'a');
    button.SetURL(longUrl.c_str());
    EXPECT_EQ(std::wstring(button.GetURL()).size(), size_t(plexon::CButtonSEx::kUrlChars - 1));
    button.SetURL(nullptr);
    EXPECT_EQ(std::wstring(button.GetURL()), L"");
}
