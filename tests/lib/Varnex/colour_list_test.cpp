// The colour report list and its painted header: the header's gradient, the column rule,
// the clicks on the icon and on the number's arrow, hidden scroll bars and the colours.
#include "ListCtrlCl.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr int kIconZoneX = 160;

// The list's parent is a window object, as its dialog is: it reflects the rows' measuring
// and drawing back to the list, and reads the rectangle an arrow notice points at.
class ClickHost : public CWnd {
public:
    std::vector<CRect> pointed;

protected:
    LRESULT OnListClick(WPARAM wParam, LPARAM lParam)
    {
        if ((wParam & 0xFFFF) == 1 && lParam)
            pointed.push_back(*reinterpret_cast<const RECT*>(lParam));
        return Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClickHost, CWnd)
    ON_MESSAGE(WM_LISTCTRLCL_CLICK, OnListClick)
END_MESSAGE_MAP()

struct ListBench {
    Spy spy{420, 320, {WM_LISTCTRLCL_CLICK}};
    ClickHost host;
    CListCtrlCl list;

    explicit ListBench(int rows = 5)
    {
        host.SubclassWindow(spy.hwnd());
        list.SubclassWindow(spy.Child(L"SysListView32", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10, 10, 300,
                                      200, 601));
        list.Init();
        list.SetHWnd(spy.hwnd());
        list.SetRowHeigt(25);
        list.InsertColumn(0, L"姓名", LVCFMT_CENTER, 55);
        list.InsertColumn(1, L"号码", LVCFMT_CENTER, 100);
        list.InsertColumn(2, L"", LVCFMT_CENTER, 50);
        for (int i = 0; i < rows; ++i) {
            list.InsertItem(i, CString(L"张") + CString(std::to_wstring(i).c_str()));
            list.SetItemText(i, 1, L"13800138000");
        }
        kit::PumpMessages(30);
    }
    ~ListBench()
    {
        list.DestroyWindow();
        host.UnsubclassWindow();
    }
    int HeaderHeight()
    {
        CRect rc;
        list.GetHeader().GetClientRect(&rc);
        return rc.Height();
    }
    CRect Row(int i)
    {
        CRect rc;
        list.GetItemRect(i, &rc, LVIR_BOUNDS);
        return rc;
    }
};

// Red of each row of a 25-pixel header from (171, 199, 235) with step 8: down by 8 a row, 5
// more after the middle row, never below 0.
TEST(ColourHeader, GradientRowsOfATwentyFivePixelHeader)
{
    ListBench b;
    const int natural = b.HeaderHeight();
    ASSERT_GT(natural, 0);
    b.list.SetHeaderHeight(25.0f / float(natural) + 0.001f);
    b.list.SetWindowPos(nullptr, 0, 0, 301, 200, SWP_NOMOVE | SWP_NOZORDER);
    b.list.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    kit::PumpMessages(30);
    ASSERT_EQ(b.HeaderHeight(), 25);
    const int want[25] = {171, 163, 155, 147, 139, 131, 123, 115, 107, 99, 91, 83, 75, 62, 54, 46, 38, 30, 22, 14, 6, 0, 0, 0, 0};
    const HWND h = b.list.GetHeader().GetSafeHwnd();
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(GetRValue(kit::SurfacePixel(h, 2, y)), want[y]) << "row " << y;
    // Only the middle column has a separator, at its left edge.
    EXPECT_EQ(kit::SurfacePixel(h, 55, 3), RGB(184, 203, 203));
    EXPECT_NE(kit::SurfacePixel(h, 0, 3), RGB(184, 203, 203));
    EXPECT_NE(kit::SurfacePixel(h, 155, 3), RGB(184, 203, 203));
    // Beyond the last column: the same gradient without the middle drop.
    EXPECT_EQ(GetRValue(kit::SurfacePixel(h, 250, 13)), 171 - 13 * 8);
}

TEST(ColourHeader, HeightFactorTruncates)
{
    ListBench b;
    const int natural = b.HeaderHeight();
    b.list.SetHeaderHeight(1.5f);
    b.list.SetWindowPos(nullptr, 0, 0, 301, 200, SWP_NOMOVE | SWP_NOZORDER);
    kit::PumpMessages(20);
    EXPECT_EQ(b.HeaderHeight(), int(float(natural) * 1.5f));
}

struct WidthCase {
    const char* name;
    int asked;
    int first, second;
};

TEST(ColourList, NameAndNumberKeep155Pixels)
{
    const WidthCase cases[] = {{"narrower than 55", 40, 55, 100}, {"wider than 80", 120, 80, 75}, {"inside", 70, 70, 85}};
    for (const WidthCase& c : cases) {
        ListBench b(0);
        b.list.SetColumnWidth(0, c.asked);
        EXPECT_EQ(b.list.GetColumnWidth(0), c.first) << c.name;
        EXPECT_EQ(b.list.GetColumnWidth(1), c.second) << c.name;
        EXPECT_EQ(b.list.GetColumnWidth(2), 50) << c.name;
    }
}

TEST(ColourList, LastColumnZoneTakesNoPress)
{
    ListBench b(0);
    const CRect zone = b.list.GetHeader().LastColumnZone();
    EXPECT_EQ(zone.left, 155 - 30);
    EXPECT_EQ(zone.right, 205);
}

TEST(ColourList, IconAndArrowClicks)
{
    ListBench b;
    ASSERT_EQ(b.Row(3).Height(), 25);
    const CRect row3 = b.Row(3);
    ::SendMessageW(b.list.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kIconZoneX, row3.top + 12));
    ::SendMessageW(b.list.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(kIconZoneX, row3.top + 12));
    auto heard = b.spy.Of(WM_LISTCTRLCL_CLICK);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, 0x30000u);
    EXPECT_EQ(heard[0].lParam, 0);

    // The arrow of row 2: the notice carries the number's area on the screen.
    b.spy.heard.clear();
    const CRect arrow = b.list.ArrowBox(2);
    ASSERT_EQ(arrow.Width(), 15);
    CRect phone = b.list.PhoneTextArea(2);
    b.list.ClientToScreen(&phone);
    kit::Click(b.list.GetSafeHwnd(), arrow.left + 7, arrow.top + 12);
    kit::PumpMessages(30);
    heard = b.spy.Of(WM_LISTCTRLCL_CLICK);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, 0x20001u);
    EXPECT_NE(heard[0].lParam, 0);
    EXPECT_TRUE(b.list.IsArrowPressed());
    ASSERT_EQ(b.host.pointed.size(), 1u);
    EXPECT_EQ(b.host.pointed[0], phone);
    EXPECT_EQ(phone.Width(), 68);

    // A press below the last row is swallowed: no selection change, no notice.
    b.spy.heard.clear();
    const int selected = b.list.GetNextItem(-1, LVNI_SELECTED);
    ::SendMessageW(b.list.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 190));
    EXPECT_EQ(b.list.GetNextItem(-1, LVNI_SELECTED), selected);
    EXPECT_TRUE(b.spy.heard.empty());
}

TEST(ColourList, HidingBothBarsGrowsTheWindowAndClipsIt)
{
    ListBench b(0);
    CRect client;
    b.list.GetClientRect(&client);
    ASSERT_EQ(client.Size(), CSize(300, 200));
    b.list.HideScrollBars(1, 3);
    CRect window;
    b.list.GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(300 + ::GetSystemMetrics(SM_CXVSCROLL), 200 + ::GetSystemMetrics(SM_CYVSCROLL)));
    HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(b.list.GetSafeHwnd(), shape), ERROR);
    RECT box{};
    ::GetRgnBox(shape, &box);
    EXPECT_EQ(CRect(box), CRect(0, 0, 298, 198));
    ::DeleteObject(shape);
}

// A second colour for a column or a cell replaces the first.
TEST(ColourList, ColoursReplaceAndPaint)
{
    ListBench b;
    COLORREF found = 0;
    EXPECT_FALSE(b.list.FindColColor(2, found));
    b.list.SetColColor(2, RGB(255, 0, 0));
    b.list.SetColColor(2, RGB(0, 200, 0));
    ASSERT_TRUE(b.list.FindColColor(2, found));
    EXPECT_EQ(found, RGB(0, 200, 0));
    b.list.SetItemColor(2, 1, RGB(0, 0, 200));
    b.list.SetItemColor(2, 1, RGB(200, 200, 0));
    ASSERT_TRUE(b.list.FindItemColor(2, 1, found));
    EXPECT_EQ(found, RGB(200, 200, 0));
    b.list.SetItemTextColor(1, 4, RGB(1, 2, 3));
    b.list.SetItemTextColor(1, 4, RGB(4, 5, 6));
    ASSERT_TRUE(b.list.FindItemTextColor(1, 4, found));
    EXPECT_EQ(found, RGB(4, 5, 6));
    EXPECT_FALSE(b.list.FindItemTextColor(1, 3, found));

    b.list.Invalidate(TRUE);
    kit::PumpMessages(40);
    const HWND h = b.list.GetSafeHwnd();
    EXPECT_EQ(kit::SurfacePixel(h, 195, b.Row(0).top + 4), RGB(0, 200, 0));
    EXPECT_EQ(kit::SurfacePixel(h, 195, b.Row(1).top + 4), RGB(200, 200, 0));
    // The number's arrow and the dotted row lines.
    const CRect arrow = b.list.ArrowBox(0);
    bool arrowDrawn = false;
    for (int y = arrow.top; y < arrow.bottom; ++y)
        for (int x = arrow.left; x < arrow.right; ++x)
            arrowDrawn = arrowDrawn || kit::SurfacePixel(h, x, y) == RGB(90, 90, 90);
    EXPECT_TRUE(arrowDrawn);
}

} // namespace
