// The member card's flat menu: repeated painting keeps the margin colour, the hover box and
// text colours, and the check picture only on checked items.
#include "BCMenuEx.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

using namespace pxtest;
using plexon::CBCMenuEx;

namespace {

struct MenuItems {
    CBCMenuEx menu;
    MenuItems()
    {
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 301, L"13800138000");
        menu.AppendMenu(MF_STRING | MF_CHECKED, 302, L"010-12345678");
        menu.AppendMenu(MF_SEPARATOR);
    }
    // Paints item `pos` into the surface at row `top`.
    void Paint(Surface& s, int pos, UINT state, int top = 0)
    {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA | MIIM_ID;
        ::GetMenuItemInfoW(menu.GetSafeHmenu(), UINT(pos), TRUE, &info);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_MENU;
        dis.itemID = info.wID;
        dis.itemState = state;
        dis.hDC = s.dc.GetSafeHdc();
        dis.rcItem = CRect(0, top, 160, top + CBCMenuEx::kItemHeight);
        dis.itemData = info.dwItemData;
        menu.DrawItem(&dis);
    }
};

} // namespace

TEST(CardMenu, PaintedTwentyTimesKeepsItsMarginColour)
{
    MenuItems m;
    m.menu.SetRightBackClr(RGB(237, 237, 237));
    Surface s(160, 22, RGB(0, 0, 0));
    for (int i = 0; i < 20; ++i) {
        m.Paint(s, 0, 0);
        ASSERT_EQ(s.At(3, 11), RGB(237, 237, 237)) << "paint " << i;
    }
    EXPECT_EQ(m.menu.GetMarginColour(), RGB(237, 237, 237));
    m.Paint(s, 2, 0);
    EXPECT_EQ(s.At(3, 11), RGB(237, 237, 237)) << "separators keep the margin too";
}

TEST(CardMenu, HoverBoxAndCheckPicture)
{
    MenuItems m;
    m.menu.SetMouseSelClr(RGB(3, 128, 194));
    Surface hovered(160, 22, RGB(0, 0, 0));
    m.Paint(hovered, 0, ODS_SELECTED);
    EXPECT_EQ(hovered.At(80, 3), RGB(3, 128, 194));
    EXPECT_EQ(hovered.At(3, 11), RGB(3, 128, 194)) << "the box covers the margin";

    // The check picture (a green mark) only on the checked item.
    auto greenPixels = [](Surface& s) {
        int n = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < CBCMenuEx::MarginWidth(); ++x)
                n += s.At(x, y) == RGB(46, 160, 67) ? 1 : 0;
        return n;
    };
    Surface checked(160, 22, RGB(0, 0, 0)), unchecked(160, 22, RGB(0, 0, 0));
    m.Paint(checked, 1, ODS_CHECKED);
    m.Paint(unchecked, 0, 0);
    EXPECT_GT(greenPixels(checked), 5);
    EXPECT_EQ(greenPixels(unchecked), 0);
}
