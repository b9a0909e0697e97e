// The tab strips: captions, selection and panel switching of the window-less strip; pages,
// header widths, clicks, the arrow and the notices of the contact-source tabs.
#include "MultiCallTabCtrl.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace pxtest;

namespace {

// ---- the window-less strip ------------------------------------------------------------------------

TEST(MultiCallTabStrip, CaptionsEmptyBecomeUnnamedAndLongOnesAreCut)
{
    CVLMultiCallTabCtrl strip;
    const std::wstring longText(200, L'长');
    const struct {
        const wchar_t* in;
        std::wstring shown;
    } cases[] = {
        {L"", L"未命名"},
        {nullptr, L"未命名"},
        {L"我的多方通话", L"我的多方通话"},
        {longText.c_str(), std::wstring(127, L'长')},
    };
    for (const auto& c : cases) {
        // The strip keeps the items of earlier rounds, so the later calls go by the index returned
        // here, not by the case number.
        const int i = strip.InsertItem(c.in, 7, 0, nullptr);
        tagVLMultiCallTabItem item;
        ASSERT_TRUE(strip.GetItem(i, &item));
        EXPECT_EQ(std::wstring(item.szCaption), c.shown);
        EXPECT_EQ(item.dwOwnerValue, 7u);
        ASSERT_TRUE(strip.SetItemText(i, c.in));
        ASSERT_TRUE(strip.GetItem(i, &item));
        EXPECT_EQ(std::wstring(item.szCaption), c.shown);
    }
    // The one-argument overload takes a record pointer: a null record is refused with -1, whereas
    // a null caption above is accepted and named.
    EXPECT_EQ(strip.InsertItem(nullptr), -1);
    // A record whose caption fills the field without a terminator is read only to the field.
    tagVLMultiCallTabItem full;
    // The fill covers the last element too, leaving no zero for a length scan to stop at; the
    // caption must still come back as 127 characters.
    std::fill(std::begin(full.szCaption), std::end(full.szCaption), L'满');
    const int i = strip.InsertItem(&full);
    tagVLMultiCallTabItem item;
    ASSERT_TRUE(strip.GetItem(i, &item));
    EXPECT_EQ(std::wstring(item.szCaption), std::wstring(127, L'满'));
}

// SetCurSel returns the index now selected, not the one before: from 1 to 2 it gives 2. An index
// past the end gives -1 and also clears the old selection.
TEST(MultiCallTabStrip, SetCurSelWalksThePagesAndABadIndexDeselectsAll)
{
    CVLMultiCallTabCtrl strip;
    strip.InsertItem(L"a", 0, 0, nullptr);
    strip.InsertItem(L"b", 0, CVLMultiCallTabCtrl::kSelected, nullptr);
    strip.InsertItem(L"c", 0, 0, nullptr);
    EXPECT_EQ(strip.GetCurSel(), 1);
    EXPECT_EQ(strip.SetCurSel(2), 2);
    EXPECT_EQ(strip.GetCurSel(), 2);
    EXPECT_EQ(strip.SetCurSel(2), 2); // already selected
    EXPECT_EQ(strip.SetCurSel(9), -1);
    EXPECT_EQ(strip.GetCurSel(), -1);
    // GetCurSel alone could report -1 while a record kept its selected bit, so the states are read
    // too.
    for (int i = 0; i < 3; ++i) {
        tagVLMultiCallTabItem item;
        ASSERT_TRUE(strip.GetItem(i, &item));
        EXPECT_EQ(item.uState, 0u) << i;
    }
    EXPECT_FALSE(strip.DeleteItem(3));
    EXPECT_FALSE(strip.GetItem(-1, nullptr));
    EXPECT_TRUE(strip.DeleteItem(0));
    EXPECT_EQ(strip.GetItemCount(), 2);
}

TEST(MultiCallTabStrip, TabsArePlacedInTheStripUntilItsRightEdge)
{
    CVLMultiCallTabCtrl strip;
    for (int i = 0; i < 4; ++i)
        strip.InsertItem(L"p", 0, 0, nullptr);
    // 10 + 129 + 2 ... in a strip from 90 to 400: the third tab starts at 352 and passes the edge.
    strip.Move(CRect(10, 20, 480, 300));
    // The strip leaves 80 pixels free at both sides and is 30 high: 10 + 80 = 90, 480 - 80 = 400,
    // 20 + 30 = 50.
    EXPECT_EQ(strip.GetStripRect(), CRect(90, 20, 400, 50));
    EXPECT_EQ(strip.GetClientRect(), CRect(10, 50, 480, 300));
    tagVLMultiCallTabItem item;
    ASSERT_TRUE(strip.GetItem(0, &item));
    EXPECT_EQ(CRect(item.rcItem), CRect(90, 22, 219, 50));
    EXPECT_EQ(CRect(item.rcText), CRect(95, 22, 214, 50));
    ASSERT_TRUE(strip.GetItem(2, &item));
    // Tabs advance by 129 + 2 = 131, so the third starts at 90 + 2 * 131 = 352. A fourth would
    // start at 483, beyond 400; the cut third still counts as visible.
    EXPECT_EQ(CRect(item.rcItem), CRect(352, 22, 481, 50));
    EXPECT_EQ(strip.GetLastVisible(), 2);
}

TEST(MultiCallTabStrip, AClickOnAnotherTabSelectsItAndSwitchesThePanels)
{
    Spy spy({}, 600, 300);
    HWND one = spy.Child(L"STATIC", 0, 0, 0, 10, 10, 11);
    HWND two = spy.Child(L"STATIC", 0, 0, 0, 10, 10, 12);
    CVLMultiCallTabCtrl strip;
    strip.SetParentWnd(spy.hwnd());
    strip.InsertItem(L"一", 0, CVLMultiCallTabCtrl::kSelected, one);
    strip.InsertItem(L"二", 0, 0, two);
    strip.Move(CRect(0, 0, 600, 300));
    EXPECT_TRUE(::IsWindowVisible(one));
    EXPECT_FALSE(::IsWindowVisible(two));
    // The strip has no window to receive input, so the parent's mouse message is built by hand.
    // The second tab spans 211 to 340, and x = 221 lies 10 pixels inside it.
    MSG msg{spy.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80 + 131 + 10, 20)};
    strip.RelayEvent(&msg);
    EXPECT_EQ(strip.GetCurSel(), 1);
    EXPECT_FALSE(::IsWindowVisible(one));
    EXPECT_TRUE(::IsWindowVisible(two));
    // The panel was created 10 by 10, so switching must also stretch it over the area below the
    // strip. GetWindowRect gives screen coordinates; both corners are converted to the parent's.
    CRect r;
    ::GetWindowRect(two, &r);
    ::ScreenToClient(spy.hwnd(), reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(spy.hwnd(), reinterpret_cast<POINT*>(&r.right));
    EXPECT_EQ(r, CRect(0, 30, 600, 300));
}

TEST(MultiCallTabStrip, DrawsCaptionsAndTheLineBesideTheSelectedTab)
{
    CVLMultiCallTabCtrl strip;
    strip.InsertItem(L"我的多方通话", 0, 0, nullptr);
    strip.InsertItem(L"二", 0, CVLMultiCallTabCtrl::kSelected, nullptr);
    strip.Move(CRect(0, 0, 500, 120));
    Surface s(500, 120, RGB(255, 255, 255));
    strip.DrawTab(&s.dc);
    // The line at the client's top - 1 stops at the selected tab's left edge (211) and goes on
    // from its right edge (340); under the tab there is none.
    const COLORREF line = RGB(91, 125, 151);
    // The probes at y = 29 lie left of the tabs, in the 2-pixel gap between them, right of the
    // second tab, and last under the selected tab itself.
    EXPECT_EQ(s.At(5, 29), line);
    EXPECT_EQ(s.At(210, 29), line);
    EXPECT_EQ(s.At(345, 29), line);
    EXPECT_NE(s.At(270, 29), line);
    // The client area's blend starts at its first colour.
    EXPECT_EQ(s.At(250, 30), RGB(226, 240, 248));
    // Caption text in the strip's orange somewhere across the first tab.
    bool orange = false;
    // Glyph positions depend on the font, so the caption's area is searched and one pixel of the
    // exact colour is enough.
    for (int x = 85; x < 205 && !orange; ++x)
        for (int y = 4; y < 28 && !orange; ++y)
            orange = s.At(x, y) == RGB(242, 127, 3);
    EXPECT_TRUE(orange);
}

// ---- the contact-source tabs ------------------------------------------------------------------------

struct LMTabs : ::testing::Test {
    // Declared before the tabs so that the parent window outlives its child: members are destroyed
    // in reverse order.
    Spy spy{{WM_LMTAB_NOTIFY}, 300, 300};
    CMulitCallLMTabCtrl tabs;
    void SetUp() override
    {
        ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 200), spy.wnd(), 219));
        tabs.SetNotifyWnd(spy.hwnd());
    }
    void Settle() { kit::PumpMessages(20); }
    // Returns the notices since the previous call: it empties the spy's list, so a test can count
    // one click at a time. The lParam is the page record's own address.
    std::vector<std::pair<WPARAM, tagMultiCallLMTabPageItem*>> Posted()
    {
        Settle();
        std::vector<std::pair<WPARAM, tagMultiCallLMTabPageItem*>> out;
        for (const Notice& n : spy.Of(WM_LMTAB_NOTIFY))
            out.emplace_back(n.wParam, reinterpret_cast<tagMultiCallLMTabPageItem*>(n.lParam));
        spy.heard.clear();
        return out;
    }
};

// A repeated key is dropped unless the page already holding it is excluded: key 1 twice gives one
// page, key 2 excluded and then plain gives two more, three in all.
TEST_F(LMTabs, AKeyIsAddedOnceUnlessItsPageIsExcluded)
{
    tabs.AddPage(1, 0, L"个人", FALSE);
    tabs.AddPage(1, 0, L"个人", FALSE);
    EXPECT_EQ(tabs.GetPageCount(), 1);
    tabs.AddPage(2, eLMTabExcluded, L"企业", FALSE);
    tabs.AddPage(2, 0, L"企业", FALSE);
    EXPECT_EQ(tabs.GetPageCount(), 3);
    EXPECT_EQ(tabs.GetPage(1)->uFlags, UINT(eLMTabExcluded | eLMTabMade));
    EXPECT_EQ(tabs.GetPage(2)->uFlags, UINT(eLMTabMade));
    // The first page of the key is found, excluded or not.
    EXPECT_EQ(tabs.FindPageByType(2), tabs.GetPage(1));
    EXPECT_EQ(tabs.FindPageByType(5), nullptr);
}

// A width of 100 over three pages gives 33, 33 and 100 - 66 = 34, so no pixel is left uncovered.
// The arrow is worked out in whole pixels: 33 / 5 = 6, twice that is 12, hence 21 to 33.
TEST_F(LMTabs, HeadersShareTheWidthAndTheLastTakesTheRest)
{
    tabs.AddPage(1, 0, L"", TRUE);
    tabs.AddPage(0, eLMTabExcluded, L"", FALSE); // no icons, still takes its share
    tabs.AddPage(2, 0, L"", TRUE);
    Settle();
    const int widths[] = {33, 33, 34};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs.GetPage(i)->rcHeader.Width(), widths[i]) << i;
        EXPECT_EQ(tabs.GetPage(i)->rcHeader.Height(), 34);
    }
    // The arrow is the right two fifths of the header; icons are 24x24 once loaded.
    EXPECT_EQ(tabs.GetPage(0)->rcArrow, CRect(33 - 12, 2, 33, 34));
    EXPECT_EQ(tabs.GetPage(0)->rcIcon, CRect(4, 7, 28, 31));
    // Without loaded icons the rectangle is 16 by 16 and starts 8 pixels into this header, whose
    // left edge is 33.
    EXPECT_EQ(tabs.GetPage(1)->rcIcon, CRect(33 + 8, 11, 33 + 24, 27));
    EXPECT_EQ(tabs.GetPanelRect(), CRect(0, 35, 100, 200));
}

TEST_F(LMTabs, ClicksSelectPostAndSwitchPanels)
{
    HWND personal = spy.Child(L"STATIC", 0, 0, 0, 5, 5, 31);
    HWND company = spy.Child(L"STATIC", 0, 0, 0, 5, 5, 32);
    ::SetParent(personal, tabs.GetSafeHwnd());
    ::SetParent(company, tabs.GetSafeHwnd());
    tabs.AddPage(1, 0, L"", TRUE);
    tabs.AddPage(0, eLMTabExcluded, L"", FALSE);
    tabs.AddPage(2, 0, L"", FALSE);
    tabs.AttachItemPanel(1, personal);
    tabs.AttachItemPanel(2, company);
    tabs.SelPage(1);
    Settle();
    EXPECT_EQ(tabs.GetSelPage(), 1u);
    EXPECT_TRUE(::IsWindowVisible(personal));
    EXPECT_FALSE(::IsWindowVisible(company));

    const HWND h = tabs.GetSafeHwnd();
    // Headers run from 0 to 33, 33 to 66 and 66 to 100, so x = 40 hits the middle page.
    kit::Click(h, 40, 20); // the excluded page swallows the click
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(tabs.GetSelPage(), 1u);

    // The arrow starts at 21, so x = 10 is on the page proper. The notice comes although the page
    // is already selected; its wParam is 0 for the page and 1 for the arrow.
    kit::Click(h, 10, 20); // the selected page away from its arrow
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_pair(WPARAM(0), tabs.GetPage(0)));

    kit::Click(h, 80, 20); // another page
    posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_pair(WPARAM(0), tabs.GetPage(2)));
    // The flags are compared whole, so a leftover hover or arrow flag would fail too. The selected
    // page holds eLMTabSelected without eLMTabMade, the one just left holds eLMTabMade alone.
    EXPECT_EQ(tabs.GetPage(2)->uFlags, UINT(eLMTabSelected));
    EXPECT_EQ(tabs.GetPage(0)->uFlags, UINT(eLMTabMade));
    EXPECT_FALSE(::IsWindowVisible(personal));
    EXPECT_TRUE(::IsWindowVisible(company));
    CRect r;
    ::GetWindowRect(company, &r);
    EXPECT_EQ(r.Size(), CSize(100, 165));
}

// Two pages share the 100 pixels as 50 and 50, and an arrow takes 50 / 5 * 2 = 20 of them: 30 to
// 50 and 80 to 100. The click at x = 30 is thus on the first pixel of an arrow.
TEST_F(LMTabs, TheArrowPostsOnlyWhenEnabledAndAPressedArrowFreezesHover)
{
    tabs.AddPage(1, 0, L"", TRUE);
    tabs.AddPage(2, 0, L"", FALSE);
    tabs.SelPage(1);
    Settle();
    const HWND h = tabs.GetSafeHwnd();
    kit::Click(h, 30, 20); // arrow of an enabled page
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, WPARAM(1));
    EXPECT_TRUE(tabs.GetPage(0)->uFlags & eLMTabArrowDown);
    // Releasing the mouse button does not raise a pressed arrow; it stays down until the owner
    // makes this call.
    tabs.ResetMenuItemState();
    EXPECT_FALSE(tabs.GetPage(0)->uFlags & eLMTabArrowDown);

    tabs.SelPage(2);
    kit::Click(h, 95, 20); // arrow area of a page whose arrow is disabled
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(tabs.GetPage(1)->uFlags & eLMTabArrowDown);
    kit::MouseMove(h, 20, 20);
    EXPECT_FALSE(tabs.GetPage(0)->uFlags & eLMTabHover);
    tabs.ResetMenuItemState();
    kit::MouseMove(h, 21, 20);
    EXPECT_TRUE(tabs.GetPage(0)->uFlags & eLMTabHover);
}

// The argument is the page's key, not an index. A record keeps its address when the order changes,
// so a pointer found earlier stays usable, and repeating the call changes nothing.
TEST_F(LMTabs, SetCurrentFirstPageMovesThePageToTheFront)
{
    tabs.AddPage(1, 0, L"", FALSE);
    tabs.AddPage(2, 0, L"", FALSE);
    tagMultiCallLMTabPageItem* company = tabs.FindPageByType(2);
    tabs.SetCurrentFirstPage(2);
    Settle();
    EXPECT_EQ(tabs.GetPage(0), company);
    EXPECT_EQ(company->rcHeader.left, 0);
    tabs.SetCurrentFirstPage(2);
    EXPECT_EQ(tabs.GetPage(0), company);
}

} // namespace
