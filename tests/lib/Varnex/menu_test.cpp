// The window-drawn popup menus: sizes, placement on the screen, captions with hot keys, the
// item operations, painting, the hover highlight and tips, one level of sub-menus, the
// choice as WM_COMMAND and closing on focus loss.
#include "MenuEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The defaults let the item tables give only text, id and type. The fields are filled by position,
// so a new one belongs at the end.
struct ItemSpec {
    const wchar_t* text;
    UINT id;
    eMenuItemType type;
    DWORD state = 0;
    const wchar_t* tip = L"";
};

// Returns void because ASSERT_TRUE needs that. A failed append ends only this function, and the
// calling test goes on with a shorter menu.
void Fill(CMenuBase& menu, const std::vector<ItemSpec>& items)
{
    for (const ItemSpec& i : items)
        ASSERT_TRUE(menu.AppendMenuItem(i.text, i.id, i.type, i.state, 0, 0, i.tip, -1));
}

// In screen coordinates, unlike the item rectangles, which are relative to the menu's client area.
CRect WindowRect(CWnd& wnd)
{
    CRect r;
    wnd.GetWindowRect(&r);
    return r;
}

// A null pointer, or a menu whose window does not exist, counts as not visible, so the tests can
// poll a sub-menu before it opens and after it closes.
bool Visible(CWnd* wnd)
{
    return wnd && wnd->GetSafeHwnd() && wnd->IsWindowVisible();
}

// A top-level menu owned by a spy that hears WM_COMMAND and the menus' notification.
struct Menu {
    // Declared before the menu so that it is destroyed after it: the window that owns the menu and
    // receives its commands outlives it.
    Spy spy{400, 300, {WM_COMMAND, WM_MENUEX_NOTIFY}};
    CMenuEx menu;
    // With a null `notify` the command window, here the spy, also gets the menus' notification.
    explicit Menu(const std::vector<ItemSpec>& items, HWND notify = nullptr)
    {
        Fill(menu, items);
        menu.CreateMeun(spy.hwnd(), notify);
    }
    HWND hwnd() const { return menu.GetSafeHwnd(); }
    // Shown at a point of the screen's upper left, where every placement keeps the point.
    void Show(int x = 40, int y = 40)
    {
        // Placing the menu also shows it. The pumping afterwards lets the messages this causes,
        // painting among them, run before a test looks.
        menu.MoveToFitPosition1(x, y);
        kit::PumpMessages(30);
    }
    COLORREF At(int x, int y) const { return kit::SurfacePixel(hwnd(), x, y); }
    // Painting arrives through the message queue, so one look could come too early. This pumps
    // until the pixel has the colour, and gives false after a second without it.
    bool Shows(int x, int y, COLORREF c) const
    {
        return kit::PumpUntil([&] { return At(x, y) == c; }, 1000);
    }
    // The ids in order of arrival. The whole wParam is kept, so a match with a plain id also shows
    // that the notification code in its high word is 0.
    std::vector<UINT> Commands() const
    {
        std::vector<UINT> ids;
        for (const Message& m : spy.Of(WM_COMMAND))
            ids.push_back(UINT(m.wParam));
        return ids;
    }
};

// The three-row menu of the examples: A, a separator, B opening a sub-menu of two items.
struct WithSubMenu : Menu {
    CMenuBase* sub = nullptr;
    // Rows from the top: A at y 3 to 25, the separator at 25, B from 26. In the sub-menu, B1 is at
    // 3 to 25 and B2, disabled, at 25 to 47.
    WithSubMenu()
        : Menu({{L"A", 101, eMenuItemType_Item}, {L"", 0, eMenuItemType_Separator}, {L"B", 102, eMenuItemType_SubMenu}})
    {
        // GetSubMenu gives the pointer out a single time and null after that, so it has to be kept
        // here for the tests.
        sub = menu.GetSubMenu(102);
        Fill(*sub, {{L"B1", 201, eMenuItemType_Item}, {L"B2", 202, eMenuItemType_Item, kMenuItemDisabled}});
        // The parent given is the top menu's window, not the spy, so a choice in the sub-menu
        // travels through the top menu.
        sub->CreateSubMeun(hwnd());
        Show();
    }
    tagMenuItemBase* B() { return menu.FindItem(102); }
    // Moves to y = 26 + 5 = 31, inside B's row, and waits for the sub-menu. A timeout is not
    // reported here, so callers check Visible(sub) themselves.
    void HoverB()
    {
        kit::MouseMove(hwnd(), 50, B()->rcItem.top + 5);
        kit::PumpUntil([&] { return Visible(sub); }, 1000);
    }
};

} // namespace

// Height is 22 for an item, 1 for a separator and 6 for the margins: 22 + 1 + 22 + 6 = 51, or 6
// with no items. Width is at least 100 + 22 = 122, a sub-menu item adds 10, and a width that was
// set is taken as it is.
TEST(MenuSize, HeightAndWidthFollowTheItems)
{
    struct Case {
        const char* what;
        std::vector<ItemSpec> items;
        int width;  // 0: not set
        int expectW, expectH;
    } cases[] = {
        {"two items and a separator", {{L"A", 1, eMenuItemType_Item}, {L"", 0, eMenuItemType_Separator}, {L"B", 2, eMenuItemType_Item}}, 0, 122, 51},
        {"with a sub-menu item", {{L"A", 1, eMenuItemType_Item}, {L"B", 2, eMenuItemType_SubMenu}}, 0, 132, 50},
        {"a width set", {{L"A", 1, eMenuItemType_Item}}, 160, 160, 28},
        {"no items", {}, 0, 122, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m(c.items);
        if (c.width)
            m.menu.SetMenuWidth(c.width);
        m.Show();
        EXPECT_EQ(WindowRect(m.menu).Size(), CSize(c.expectW, c.expectH));
        // Asking again once the menu is shown gives the same height, so the calculation does not
        // add up from call to call.
        EXPECT_EQ(m.menu.ConfigureMenuHeight(), c.expectH);
    }
    // A caption wider than 100 pixels widens the menu by the image column and a margin.
    Menu wide({{L"一个相当长的菜单项标题文字", 1, eMenuItemType_Item}});
    // Measured with the menu's own call, because the width in pixels depends on the font of the
    // machine.
    CSize text;
    wide.menu.GetStringRect(nullptr, L"一个相当长的菜单项标题文字", text);
    // A precondition of the next check: at 100 pixels or less the minimum width would decide, and
    // the caption's own width would go untested.
    ASSERT_GT(text.cx, 100);
    EXPECT_EQ(wide.menu.ConfigureMenuItemWidth(), text.cx + 22);
    // A null text measures nothing.
    wide.menu.GetStringRect(nullptr, nullptr, text);
    // `text` still held the long caption's size before the call, so zero here means that the call
    // resets its result rather than leaving it alone.
    EXPECT_EQ(text, CSize(0, 0));
}

// Positions are counted from the screen's real edges. At (sw - 50, 300) a width of 122 would end
// at sw + 72, so the left edge goes to sw - 172 and the top to 300 - 51 = 249. At y = 20 going up
// would give -31, so the menu stays below the point.
TEST(MenuPlacement, OpensWhereItFitsOnTheScreen)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The size of the three-row menu built in the loop, as worked out in the size test. Changing
    // those items means changing these numbers.
    const int w = 122, h = 51;
    struct Case {
        const char* what;
        bool below;  // MoveToFitPosition1
        CPoint at, expect;
    } cases[] = {
        {"drop-down with room", true, {40, 40}, {40, 40}},
        {"drop-down near the bottom opens upwards", true, {40, sh - 20}, {40, sh - 20 - h}},
        {"drop-down near the right edge opens left and above", true, {sw - 50, 300}, {sw - 50 - w, 300 - h}},
        {"near the right edge and the top: left and below", true, {sw - 50, 20}, {sw - 50 - w, 20}},
        {"above the point", false, {40, 300}, {40, 300 - h}},
        {"near the top opens below the point", false, {40, 20}, {40, 20}},
        {"above the point, to the left near the right edge", false, {sw - 50, 300}, {sw - 50 - w, 300 - h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m({{L"A", 1, eMenuItemType_Item}, {L"", 0, eMenuItemType_Separator}, {L"B", 2, eMenuItemType_Item}});
        if (c.below)
            m.menu.MoveToFitPosition1(c.at);
        else
            m.menu.MoveToFitPosition(c.at);
        kit::PumpMessages(20);
        EXPECT_EQ(WindowRect(m.menu).TopLeft(), c.expect);
        EXPECT_TRUE(m.menu.IsWindowVisible());
    }
}

// The modifier bits are 1 for Shift, 2 for Ctrl and 4 for Alt, but the names appear in the order
// Ctrl, Alt, Shift. Keys 112 to 123 become F1 to F12 and 96 to 105 become NUM0 to NUM9; letters
// and digits stand for themselves. With neither a modifier nor a key that has a name, no brackets
// are added.
TEST(MenuCaption, HotKeysAreNamedAfterTheCaption)
{
    struct Case {
        WORD modifiers, key;
        const wchar_t* expect;
    } cases[] = {
        {2 | 4, 75, L"打开(Ctrl+Alt+K)"},
        {0, 112, L"打开(F1)"},
        {0, 123, L"打开(F12)"},
        {0, 106, L"打开"},
        {1, 106, L"打开(Shift+)"},
        {1 | 2 | 4, '7', L"打开(Ctrl+Alt+Shift+7)"},
        {0, 96, L"打开(NUM0)"},
        {2, 105, L"打开(Ctrl+NUM9)"},
        {0, 0, L"打开"},
    };
    CMenuBase menu;
    for (const Case& c : cases) {
        // A new item for each case, so no modifier or key carries over from the one before.
        tagMenuItemBase item;
        item.strText = L"打开";
        item.wModifiers = c.modifiers;
        item.wKey = c.key;
        EXPECT_EQ(std::wstring(menu.GetItemText(&item).GetString()), c.expect) << c.modifiers << " " << c.key;
    }
    // A null item is accepted and gives an empty caption.
    EXPECT_TRUE(menu.GetItemText(nullptr).IsEmpty());
}

TEST(MenuItems, OperationsFindTheFirstItemWithTheId)
{
    // No window is created: the item operations work on the list alone.
    CMenuBase menu;
    Fill(menu, {{L"zero", 0, eMenuItemType_Item}, {L"one", 1, eMenuItemType_Item}, {L"one again", 1, eMenuItemType_Item}});
    // A reference to the menu's own list, so the checks below see each change without fetching it
    // again.
    const auto& items = menu.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->nImage, -1);
    EXPECT_EQ(items[0]->llData, 0);

    // Id 0 is never found, but the other operations take the first item with it.
    EXPECT_EQ(menu.FindItem(0), nullptr);
    EXPECT_TRUE(menu.SetMenuItemChecked(0, true));
    // Compared as a whole value, which also shows that no other state bit was set along with the
    // check.
    EXPECT_EQ(items[0]->dwState, kMenuItemChecked);
    EXPECT_EQ(menu.FindItem(1), items[1]);

    // Wider than 32 bits, so a cut to a DWORD on the way in or out would show.
    EXPECT_TRUE(menu.SetMenuItemData(1, 0x123456789LL));
    LONGLONG data = 0;
    EXPECT_TRUE(menu.GetMenuItemData(1, data));
    EXPECT_EQ(data, 0x123456789LL);
    // The second item with id 1 keeps its 0: the operation stops at the first match.
    EXPECT_EQ(items[2]->llData, 0);
    EXPECT_TRUE(menu.SetMenuItemTextBlod(1, true));
    EXPECT_TRUE(items[1]->bBold);
    EXPECT_TRUE(menu.SetMenuItemChecked(0, false));
    EXPECT_EQ(items[0]->dwState, 0u);

    // An id no item has changes nothing.
    data = 7;
    EXPECT_FALSE(menu.GetMenuItemData(9, data));
    // The 7 put in before the failed call is still there, so a caller's variable is not
    // overwritten when the id is unknown.
    EXPECT_EQ(data, 7);
    EXPECT_FALSE(menu.SetMenuItemData(9, 1));
    EXPECT_FALSE(menu.SetMenuItemChecked(9, true));
    EXPECT_FALSE(menu.SetMenuItemTextBlod(9, true));
    EXPECT_EQ(menu.FindItem(9), nullptr);

    menu.ReleaseAllMenu();
    EXPECT_TRUE(menu.Items().empty());
}

// The mark is seven columns wide, each a vertical run of three pixels, or two when the last
// argument is 1. The runs step down to the third column and then up to the seventh.
TEST(MenuItems, CheckMarkStrokes)
{
    Surface s(10, 10, kWhite);
    CMenuBase::DrawCheckMark(&s.dc, 1, 1, kBlack, 0);
    Surface thin(10, 10, kWhite);
    CMenuBase::DrawCheckMark(&thin.dc, 1, 1, kBlack, 1);
    // The first row and the row after the last of each column's run, counted from the mark's top
    // at y = 1. Column 0 covers y 3 to 5, column 2 covers 5 to 7 and column 6 covers 1 to 3; the
    // thin mark lacks the lowest pixel, so its column 0 is 3 and 4.
    const int a[7] = {2, 3, 4, 3, 2, 1, 0}, b[7] = {5, 6, 7, 6, 5, 4, 3};
    for (int i = 0; i < 7; ++i) {
        for (int y = 0; y < 10; ++y) {
            const bool on = y >= 1 + a[i] && y < 1 + b[i];
            const bool onThin = y >= 1 + a[i] && y < b[i];
            EXPECT_EQ(s.At(1 + i, y), on ? kBlack : kWhite) << i << "," << y;
            EXPECT_EQ(thin.At(1 + i, y), onThin ? kBlack : kWhite) << i << "," << y;
        }
    }
}

TEST(MenuWindow, CreatedHiddenAndCountedWhileItExists)
{
    {
        // The inner block ends the menu's life before the last check, which needs the count after
        // destruction.
        Spy spy;
        CMenuEx menu;
        // The count is static and shared by all menus, so it is set to a known start rather than
        // relying on what earlier tests left.
        CMenuBase::s_m_bMenuEnable = 0;
        ASSERT_TRUE(menu.CreateMeun(spy.hwnd(), nullptr));
        WCHAR cls[32] = {};
        GetClassNameW(menu.GetSafeHwnd(), cls, 32);
        EXPECT_STREQ(cls, L"MENUEX");
        EXPECT_EQ(menu.GetExStyle() & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), DWORD(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
        EXPECT_TRUE(menu.GetStyle() & WS_POPUP);
        EXPECT_FALSE(menu.IsWindowVisible());
        EXPECT_EQ(menu.GetNotifyWnd(), spy.hwnd());
        EXPECT_EQ(menu.GetCommandWnd(), spy.hwnd());
        EXPECT_EQ(CMenuBase::s_m_bMenuEnable, 1);
        EXPECT_TRUE(menu.GetToolTip().GetSafeHwnd() != nullptr);
    }
    EXPECT_EQ(CMenuBase::s_m_bMenuEnable, 0);
}

// Rows start at y = 3. The 16 x 16 image sits 5 pixels in and 3 below its row's top, and the text
// begins at 32. The separator starts at 22, right of the image column, and stops 10 short of the
// right edge. The 4 x 8 arrow begins 9 pixels below B's top: 26 + 9 = 35.
TEST(MenuLayout, ItemsSeparatorsAndTheArrow)
{
    WithSubMenu m;
    const CRect client = [&] {
        CRect r;
        m.menu.GetClientRect(&r);
        return r;
    }();
    const auto& items = m.menu.Items();
    EXPECT_EQ(items[0]->rcItem, CRect(0, 3, client.right, 25));
    EXPECT_EQ(items[0]->rcImage, CRect(5, 6, 21, 22));
    EXPECT_EQ(items[0]->rcText, CRect(32, 3, client.right, 25));
    EXPECT_EQ(items[1]->rcItem, CRect(22, 25, client.right - 10, 26));
    EXPECT_EQ(items[2]->rcItem.top, 26);
    EXPECT_EQ(items[2]->rcArrow, CRect(client.right - 12, 35, client.right - 8, 43));
}

// The probes avoid anything drawn on top. x = 26 lies between the image column, which ends at 22,
// and the text at 32; y = 27 in the column is above B's image area, which starts at 29.
TEST(MenuPaint, BackgroundColumnBorderAndSkin)
{
    WithSubMenu m;
    const int w = WindowRect(m.menu).Width();
    struct Probe {
        const char* what;
        int x, y;
        COLORREF expect;
    } unskinned[] = {
        {"background", 26, 14, kWhite},
        {"image column", 8, 27, CMenuBase::kImageColumnColor},
        {"separator", 60, 25, CMenuBase::kImageColumnColor},
        {"top border", w / 2, 0, CMenuBase::kDefaultFrameColor},
        {"left border", 0, 30, CMenuBase::kDefaultFrameColor},
        {"arrow, closed", w - 11, 35, kBlack},
    };
    for (const Probe& p : unskinned) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(m.Shows(p.x, p.y, p.expect)) << std::hex << m.At(p.x, p.y);
    }

    // With the menu record: its background and frame colours in use.
    tagMeunResource record;
    record.crBkgndInUse = RGB(250, 240, 200);
    record.crFrameInUse = RGB(20, 90, 160);
    FakeSkin::Install(m.menu, eSRT_Menu, &record);
    // The menu has already painted itself in its default colours, so a new paint is asked for
    // before the record's colours are looked for.
    m.menu.Invalidate(FALSE);
    EXPECT_TRUE(m.Shows(26, 14, record.crBkgndInUse));
    EXPECT_TRUE(m.Shows(w / 2, 0, record.crFrameInUse));
    // The image column keeps its fixed colour with the record installed.
    EXPECT_TRUE(m.Shows(8, 27, CMenuBase::kImageColumnColor));
    // The record is a local that is destroyed before the menu, so it is taken out while both still
    // exist.
    FakeSkin::Install(m.menu, eSRT_Menu, nullptr);
}

TEST(MenuHover, HighlightFollowsTheMouseButNotOntoDisabledItems)
{
    // Three rows of 22 pixels from y = 3: A to 25, D to 47, E to 69. The moves to y = 10, 32 and
    // 54 land in each in turn.
    Menu m({{L"A", 1, eMenuItemType_Item, 0, L"提示"},
            {L"D", 2, eMenuItemType_Item, kMenuItemDisabled | kMenuItemChecked, L"提示"},
            {L"E", 3, eMenuItemType_Item, 0, L""}});
    m.Show();
    const auto& items = m.menu.Items();
    kit::MouseMove(m.hwnd(), 60, 10);
    ASSERT_TRUE(kit::PumpUntil([&] { return m.menu.GetHotItem() == items[0]; }, 1000));
    EXPECT_TRUE(items[0]->dwState & kMenuItemHot);
    // Probed left of the caption, where no letter can cover the highlight.
    EXPECT_TRUE(m.Shows(26, 14, CMenuBase::kHotColor));
    EXPECT_EQ(m.menu.GetToolTip().GetToolCount(), 1);
    EXPECT_EQ(std::wstring(m.menu.GetLastToolTipText().GetString()), L"提示");

    // The disabled item is not highlighted; the previous one lets go. Its tip is the same text,
    // so the tool stays.
    kit::MouseMove(m.hwnd(), 60, 32);
    ASSERT_TRUE(kit::PumpUntil([&] { return m.menu.GetHotItem() == nullptr; }, 1000));
    EXPECT_FALSE(items[0]->dwState & kMenuItemHot);
    EXPECT_FALSE(items[1]->dwState & kMenuItemHot);
    EXPECT_TRUE(m.Shows(26, 14, kWhite));
    EXPECT_EQ(m.menu.GetToolTip().GetToolCount(), 1);
    // A check mark is drawn in the image column of a checked item without an image.
    EXPECT_TRUE(m.Shows(5 + 2, 25 + 3 + 5 + 5, GetSysColor(COLOR_MENUTEXT)));

    // An item without a tip removes the tool.
    kit::MouseMove(m.hwnd(), 60, 54);
    ASSERT_TRUE(kit::PumpUntil([&] { return m.menu.GetHotItem() == items[2]; }, 1000));
    EXPECT_EQ(m.menu.GetToolTip().GetToolCount(), 0);

    // Leaving the menu clears the highlight.
    kit::MouseLeave(m.hwnd());
    EXPECT_TRUE(kit::PumpUntil([&] { return m.menu.GetHotItem() == nullptr; }, 1000));
    EXPECT_FALSE(items[2]->dwState & kMenuItemHot);
}

// The four clicks land at y = 13, 35, 57 and 79, one in each row. The last case shows that a
// sub-menu item is no command of its own, even while it has no sub-menu.
TEST(MenuChoice, AClickPostsTheCommandAndHides)
{
    struct Case {
        const char* what;
        int row;  // 0-based, 22-pixel rows below y = 3
        std::vector<UINT> commands;
        bool hidden;
    } cases[] = {
        {"enabled item", 0, {11}, true},
        {"disabled item", 1, {}, false},
        {"disabled and checked item", 2, {}, false},
        {"sub-menu item without sub-menu", 3, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m({{L"A", 11, eMenuItemType_Item},
                {L"B", 12, eMenuItemType_Item, kMenuItemDisabled},
                {L"C", 13, eMenuItemType_Item, kMenuItemDisabled | kMenuItemChecked},
                {L"S", 14, eMenuItemType_SubMenu}});
        m.Show();
        kit::Click(m.hwnd(), 60, 3 + 22 * c.row + 10);
        // A fixed wait, because three of the cases expect nothing to arrive and so offer no
        // condition to wait for.
        kit::PumpMessages(60);
        EXPECT_EQ(m.Commands(), c.commands);
        EXPECT_EQ(!m.menu.IsWindowVisible(), c.hidden);
    }
}

TEST(MenuSub, OpensAtTheItemAndSendsItsChoiceThroughTheTopMenu)
{
    WithSubMenu m;
    // Handed out once.
    EXPECT_EQ(m.menu.GetSubMenu(102), nullptr);
    // An unknown id gives null too, so null alone does not tell a wrong id from a sub-menu already
    // handed out.
    EXPECT_EQ(m.menu.GetSubMenu(999), nullptr);
    EXPECT_TRUE(m.sub->IsSubMenu());
    EXPECT_EQ(m.sub->GetCommandWnd(), m.hwnd());

    // From A to B: B highlighted, its sub-menu at B's top-right corner.
    kit::MouseMove(m.hwnd(), 50, 10);
    m.HoverB();
    ASSERT_TRUE(Visible(m.sub));
    EXPECT_EQ(m.menu.GetOpenSubMenu(), m.sub);
    EXPECT_EQ(m.menu.GetHotItem(), m.B());
    // Item rectangles are in client coordinates and window rectangles in screen coordinates, so
    // the corner is converted before the two are compared.
    CPoint corner(m.B()->rcItem.right, m.B()->rcItem.top);
    m.menu.ClientToScreen(&corner);
    EXPECT_EQ(WindowRect(*m.sub).TopLeft(), corner);
    // The open sub-menu's arrow turns white.
    const int w = WindowRect(m.menu).Width();
    EXPECT_TRUE(m.Shows(w - 11, 35, kWhite));

    // The mouse goes into the sub-menu: B stays highlighted.
    kit::MouseLeave(m.hwnd());
    kit::MouseMove(m.sub->GetSafeHwnd(), 40, 10);
    // The highlight is expected to stay, so the test gives the messages time to run and then
    // checks that nothing took it away.
    kit::PumpMessages(30);
    EXPECT_TRUE(m.B()->dwState & kMenuItemHot);

    // A disabled item of the sub-menu sends nothing; an enabled one reaches the top menu's
    // command window, and the whole menu closes.
    kit::Click(m.sub->GetSafeHwnd(), 40, 3 + 22 + 10);
    kit::PumpMessages(40);
    EXPECT_TRUE(m.Commands().empty());
    kit::Click(m.sub->GetSafeHwnd(), 40, 10);
    ASSERT_TRUE(kit::PumpUntil([&] { return !m.Commands().empty(); }, 1000));
    // Pumps on after the first command, so that the menus can finish closing and a command sent
    // twice would be caught by the exact comparison below.
    kit::PumpMessages(30);
    EXPECT_EQ(m.Commands(), std::vector<UINT>{201});
    EXPECT_FALSE(m.menu.IsWindowVisible());
    // Closing makes the item let go of its sub-menu. From here on the test asks the top menu and
    // no longer uses the `sub` pointer.
    EXPECT_EQ(m.B()->pSubMenu, nullptr);
    EXPECT_EQ(m.menu.GetOpenSubMenu(), nullptr);
}

TEST(MenuSub, MovingToAnotherItemClosesTheSubMenu)
{
    WithSubMenu m;
    m.HoverB();
    ASSERT_TRUE(Visible(m.sub));
    // y = 10 is in A's row, so the mouse stays inside the top menu; only the item under it
    // changes.
    kit::MouseMove(m.hwnd(), 50, 10);
    EXPECT_TRUE(kit::PumpUntil([&] { return !Visible(m.sub); }, 1000));
    EXPECT_EQ(m.menu.GetOpenSubMenu(), nullptr);
    EXPECT_FALSE(m.B()->dwState & kMenuItemHot);
    // The menu stays open and has the focus back.
    kit::PumpMessages(30);
    EXPECT_TRUE(m.menu.IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), &m.menu);
}

// The disabled state keeps a plain item from being highlighted, but not one of the sub-menu type:
// y = 30 is in S's row, which becomes hot and opens.
TEST(MenuSub, ADisabledSubMenuItemStillOpens)
{
    Menu m({{L"A", 1, eMenuItemType_Item}, {L"S", 2, eMenuItemType_SubMenu, kMenuItemDisabled}});
    CMenuBase* sub = m.menu.GetSubMenu(2);
    Fill(*sub, {{L"S1", 21, eMenuItemType_Item}});
    sub->CreateSubMeun(m.hwnd());
    m.Show();
    kit::MouseMove(m.hwnd(), 50, 30);
    EXPECT_TRUE(kit::PumpUntil([&] { return Visible(sub); }, 1000));
    EXPECT_TRUE(m.menu.FindItem(2)->dwState & kMenuItemHot);
}

// Run once with a notify window of its own and once without, where the command window is told
// instead. Losing the focus hides the menu but is no choice, so no command is sent.
TEST(MenuFocus, LosingTheFocusTellsTheNotifyWindowAndHides)
{
    for (bool ownNotify : {false, true}) {
        SCOPED_TRACE(ownNotify ? "own notify window" : "command window notified");
        Spy notify(100, 100, {WM_MENUEX_NOTIFY});
        Menu m({{L"A", 1, eMenuItemType_Item}}, ownNotify ? notify.hwnd() : nullptr);
        m.Show();
        // The menu must really hold the focus first; otherwise moving it to the spy would take
        // nothing away from the menu.
        ASSERT_TRUE(kit::PumpUntil([&] { return CWnd::GetFocus() == &m.menu; }, 1000));
        ::SetFocus(m.spy.hwnd());
        Spy& told = ownNotify ? notify : m.spy;
        ASSERT_TRUE(kit::PumpUntil([&] { return !told.Of(WM_MENUEX_NOTIFY).empty(); }, 1000));
        const Message n = told.Of(WM_MENUEX_NOTIFY).front();
        EXPECT_EQ(n.wParam, 0u);
        EXPECT_EQ(n.lParam, 0);
        EXPECT_FALSE(m.menu.IsWindowVisible());
        EXPECT_TRUE(m.Commands().empty());
        if (ownNotify)
            EXPECT_TRUE(m.spy.Of(WM_MENUEX_NOTIFY).empty());
    }
}

TEST(MenuFocus, ClickingOutsideWhileTheSubMenuHasTheFocusClosesEverything)
{
    WithSubMenu m;
    m.HoverB();
    ASSERT_TRUE(Visible(m.sub));
    // The sub-menu takes the focus when it opens, so it is the one that loses it below, and the
    // top menu has to be closed through it.
    ASSERT_TRUE(kit::PumpUntil([&] { return CWnd::GetFocus() == m.sub; }, 1000));
    // The mouse is away from the top menu when the focus goes elsewhere.
    kit::MouseLeave(m.hwnd());
    kit::PumpMessages(20);
    ::SetFocus(m.spy.hwnd());
    EXPECT_TRUE(kit::PumpUntil([&] { return !m.menu.IsWindowVisible(); }, 1000));
    kit::PumpMessages(30);
    // As after a choice, the item has let go of its sub-menu, so the pointer kept in the fixture
    // is not used again.
    EXPECT_EQ(m.B()->pSubMenu, nullptr);
    // The notify window is not told in this case.
    EXPECT_TRUE(m.spy.Of(WM_MENUEX_NOTIFY).empty());
    EXPECT_TRUE(m.Commands().empty());
}

// The parent, 132 x 51, still fits at sw - 150 and sh - 60, so it stays at its point and only the
// sub-menu, 122 x 50, has to turn. Near the bottom B's row starts at about sh - 34, where 50
// pixels would pass the edge.
TEST(MenuSub, PlacedWhereItFitsBesideItsParent)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* what;
        CPoint parentAt;
        bool left, up;
    } cases[] = {
        {"room on the right and below", {40, 40}, false, false},
        {"near the right edge: on the left of the parent", {sw - 150, 40}, true, false},
        {"near the bottom: its bottom one item below the point", {40, sh - 60}, false, true},
        {"near both", {sw - 150, sh - 60}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithSubMenu m;
        m.menu.MoveToFitPosition1(c.parentAt);
        kit::PumpMessages(20);
        m.HoverB();
        ASSERT_TRUE(Visible(m.sub));
        const CRect parent = WindowRect(m.menu), sub = WindowRect(*m.sub);
        CPoint corner(m.B()->rcItem.right, m.B()->rcItem.top);
        m.menu.ClientToScreen(&corner);
        // On the left, the sub-menu ends where the parent begins: 132 + 122 = 254 pixels back from
        // B's right corner.
        EXPECT_EQ(sub.left, c.left ? corner.x - parent.Width() - sub.Width() : corner.x);
        // Turned upwards, its top is 50 - 22 = 28 pixels above B's top, which puts its bottom
        // level with the bottom of B's row.
        EXPECT_EQ(sub.top, c.up ? corner.y - sub.Height() + 22 : corner.y);
        EXPECT_LE(sub.bottom, sh);
        EXPECT_GE(sub.left, 0);
    }
}
