// The window-drawn popup menu as the call windows' library builds it: its height and width
// rules, and its white face in a grey frame whatever skin is installed.
#include "MenuEx.h"
#include "Plain.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

using namespace pxtest;

TEST(FlatMenu, HeightAndWidthFollowTheItems)
{
    Spy owner;
    struct Case {
        const char* name;
        std::vector<std::pair<const wchar_t*, eMenuItemType>> items;
        int height;
        int width;  // -1: wider than the least
    };
    // An empty menu is 6 high, each item or sub-menu row adds 22 and a separator 1, so the
    // three-row case is 6 + 22 + 1 + 22 = 51. Short texts leave the width at its least, 122; a
    // sub-menu row raises that to 132.
    const Case cases[] = {
        {"empty", {}, 6, 122},
        {"two short items", {{L"接通", eMenuItemType_Item}, {L"挂断", eMenuItemType_Item}}, 6 + 44, 122},
        {"with a separator",
         {{L"接通", eMenuItemType_Item}, {L"", eMenuItemType_Separator}, {L"保持通话", eMenuItemType_Item}},
         6 + 44 + 1, 122},
        {"with a sub-menu", {{L"转接", eMenuItemType_SubMenu}}, 6 + 22, 132},
        {"a long text", {{L"把这次通话转接给部门里正在值班的同事并且留下备忘", eMenuItemType_Item}}, 28, -1},
    };
    for (const Case& c : cases) {
        // A new menu for each case keeps the rows of one case out of the next one's height and
        // width.
        plexon::Plain<CMenuEx> menu;
        ASSERT_TRUE(menu.CreateMeun(owner.hwnd(), nullptr)) << c.name;
        UINT id = 100;
        for (const auto& [text, type] : c.items)
            menu.AppendMenuItem(text, ++id, type, 0, 0, 0, L"", -1);
        EXPECT_EQ(menu.ConfigureMenuHeight(), c.height) << c.name;
        // The width of a long text depends on the installed font, so that case only has to pass
        // the least width.
        if (c.width > 0)
            EXPECT_EQ(menu.ConfigureMenuItemWidth(), c.width) << c.name;
        else
            EXPECT_GT(menu.ConfigureMenuItemWidth(), 122) << c.name;
        menu.DestroyWindow();
    }
}

TEST(FlatMenu, WhiteFaceInAGreyFrameWithTheLeftBand)
{
    Spy owner;
    plexon::Plain<CMenuEx> menu;
    ASSERT_TRUE(menu.CreateMeun(owner.hwnd(), nullptr));
    menu.AppendMenuItem(L"接通", 101, eMenuItemType_Item, 0, 0, 0, L"", 0);
    menu.AppendMenuItem(L"挂断", 102, eMenuItemType_Item, 0, 0, 0, L"", 0);
    menu.MoveToFitPosition1(50, 50);
    menu.Invalidate();
    const HWND hwnd = menu.GetSafeHwnd();
    // The wait lets queued painting finish: once the left edge shows the frame's grey, the face
    // pixel below can be read at once.
    ASSERT_TRUE(Shows(hwnd, 0, 20, RGB(181, 181, 181)));
    EXPECT_EQ(Pixel(hwnd, 60, 2), RGB(255, 255, 255));
    menu.DestroyWindow();
}
