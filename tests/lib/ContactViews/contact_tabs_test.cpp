// The editor windows' tab strip in both forms, the contact detail list and the card tab.
#include "AMLinkManTabCtrl.h"
#include "CorporationCardTab.h"
#include "LMDetailListBox.h"
#include "contact_fixtures.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr COLORREF kArrowColour = RGB(37, 99, 235);

// Hosts a tab strip in a spy window that records the two selection messages. The spy is declared
// first, so it exists before the strip is created and outlives it; the destructor ends the strip's
// window while both objects are still whole.
struct Strip {
    Spy spy{480, 200, {WM_AMTAB_SELCHANGE, WM_AMTAB_SELCHANGE2}};
    CAMLinkManTabCtrl tabs;

    // Pages are titled from 1 but indexed from 0. The selected page is added with state 2 and the
    // others with 1, so passing -1 for the selection adds every page unselected.
    Strip(int type, int width, int pages, int selected)
    {
        tabs.SetTabType(type);
        tabs.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, 30), spy.wnd(), 7);
        for (int i = 0; i < pages; ++i)
            tabs.AddPage(CString(L"页面") + CString(std::to_wstring(i + 1).c_str()), i == selected ? 2 : 1);
        tabs.SetNotifyWnd(spy.hwnd());
        // The size message and the pump let layout and painting finish before a test reads tab
        // rectangles. Clearing the spy afterwards drops whatever the building caused, so a test
        // sees only its own messages.
        tabs.SendMessage(WM_SIZE, 0, MAKELPARAM(width, 30));
        tabs.UpdateWindow();
        kit::PumpMessages(20);
        spy.heard.clear();
    }
    ~Strip() { tabs.DestroyWindow(); }

    // The tab's rectangle is read anew for each click, because scrolling or resizing may have
    // moved it since the last one.
    void ClickTab(int i)
    {
        const CRect r = tabs.GetPage(i).rcTab;
        kit::Click(tabs.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
        kit::PumpMessages(20);
    }
    // Takes what the spy heard since the last call: it pumps first, because posted messages arrive
    // only then, and empties the record afterwards. Two calls in a row therefore never report the
    // same message twice.
    std::vector<std::pair<UINT, WPARAM>> Heard()
    {
        kit::PumpMessages(20);
        std::vector<std::pair<UINT, WPARAM>> out;
        for (const Message& m : spy.heard)
            out.emplace_back(m.msg, m.wParam);
        spy.heard.clear();
        return out;
    }
};

using Heard = std::vector<std::pair<UINT, WPARAM>>;

TEST(ContactTabs, TypeZeroPostsAChangeOnlyForAnotherTab)
{
    Strip s(0, 300, 2, 0);
    // The first page leaves 54 pixels to its left, and this one is 44 wide. The strip is 30 high
    // and the tab begins at 1, which gives 29.
    EXPECT_EQ(s.tabs.GetPage(1).rcTab, CRect(54, 1, 98, 30));
    s.ClickTab(1);
    EXPECT_EQ(s.Heard(), (Heard{{WM_AMTAB_SELCHANGE, 1}}));
    // Page 1 is already selected, so the same click posts nothing and the selection stays.
    s.ClickTab(1);
    EXPECT_TRUE(s.Heard().empty());
    EXPECT_EQ(s.tabs.FindDownItem()->nIndex, 1);
    // The selected tab's picture is drawn at its corner: white inside its rounded frame.
    s.tabs.UpdateWindow();
    // The probe is 3 pixels right of and 20 below the tab's corner, at (57, 21), which is past the
    // frame line.
    EXPECT_EQ(kit::SurfacePixel(s.tabs.GetSafeHwnd(), 54 + 3, 1 + 20), RGB(255, 255, 255));

    // Switched off, clicks select without telling; SetCurrentSelPage always tells.
    s.tabs.SetSendNoftify(0);
    s.ClickTab(0);
    EXPECT_TRUE(s.Heard().empty());
    // The silent click moved the selection to page 0, so choosing page 1 is a real change and is
    // posted although clicks are switched off. Choosing it again changes nothing and posts
    // nothing.
    s.tabs.SetCurrentSelPage(1);
    EXPECT_EQ(s.Heard(), (Heard{{WM_AMTAB_SELCHANGE, 1}}));
    s.tabs.SetCurrentSelPage(1);
    EXPECT_TRUE(s.Heard().empty());
}

TEST(ContactTabs, TypeOneIgnoresClicksUntilTheOwnerAllowsThem)
{
    Strip s(1, 460, 3, 0);
    // Three pages fit into 460 pixels, so no arrows are needed.
    EXPECT_FALSE(s.tabs.AreArrowsShown());
    s.ClickTab(2);
    EXPECT_TRUE(s.Heard().empty());
    EXPECT_EQ(s.tabs.FindDownItem()->nIndex, 0);

    // Until this flag is set a click neither posts nor moves the selection. Once set, a click
    // posts WM_AMTAB_SELCHANGE2, which lets the owner tell it from a selection made in code.
    s.tabs.m_bTabsClickable = TRUE;
    s.ClickTab(2);
    EXPECT_EQ(s.Heard(), (Heard{{WM_AMTAB_SELCHANGE2, 2}}));
    // A click in the free area right of the tabs selects nothing.
    kit::Click(s.tabs.GetSafeHwnd(), 440, 15);
    EXPECT_TRUE(s.Heard().empty());
    // The owner's selection posts the first form of the message.
    s.tabs.SetCurrentSelPage(0);
    EXPECT_EQ(s.Heard(), (Heard{{WM_AMTAB_SELCHANGE, 0}}));
}

TEST(ContactTabs, TwelvePagesStartScrolledToTheSelectedOne)
{
    Strip s(1, 200, 12, -1);
    // The strip is built with no page selected. This call selects one, and the Heard call below
    // discards its message so that the last check covers the arrow clicks alone.
    s.tabs.SetCurrentSelPage(10);
    s.Heard();
    s.tabs.SetTabLeftPos(1);
    // The width changes from 200 to 220, so the strip has to lay itself out again. The arrow
    // positions below are worked out from 220.
    s.tabs.MoveWindow(0, 0, 220, 30);
    s.tabs.UpdateWindow();
    kit::PumpMessages(20);

    EXPECT_TRUE(s.tabs.AreArrowsShown());
    EXPECT_GT(s.tabs.GetFirstShownPage(), 0);
    const CRect left = s.tabs.GetLeftArrowRect(), right = s.tabs.GetRightArrowRect();
    // Both arrows are 15 pixel squares. The right one spans 195 to 210, ending 10 short of the
    // edge, and the left one touches it at 180 to 195.
    EXPECT_EQ(right, CRect(220 - 25, 8, 220 - 10, 23));
    EXPECT_EQ(left, CRect(220 - 40, 8, 220 - 25, 23));
    const CRect tab = s.tabs.GetPage(10).rcTab;
    // The selected tab must lie wholly between the strip's left edge and the left arrow, so it is
    // not drawn under the arrows.
    EXPECT_LE(tab.right, left.left);
    EXPECT_GE(tab.left, 0);
    // Both arrows show in their squares.
    const HWND h = s.tabs.GetSafeHwnd();
    // The two probes mirror each other: column 5 of 15 in the right arrow matches column 9 in the
    // left one.
    EXPECT_EQ(kit::SurfacePixel(h, right.left + 5, right.top + 7), kArrowColour);
    EXPECT_EQ(kit::SurfacePixel(h, left.left + 9, left.top + 7), kArrowColour);
    // The chosen tab is drawn: its rounded frame's left edge in the strip's line colour.
    EXPECT_EQ(kit::SurfacePixel(h, tab.left, (tab.top + tab.bottom) / 2), RGB(103, 201, 245));

    // The left arrow scrolls one page back, the right arrow forward again.
    const int first = s.tabs.GetFirstShownPage();
    kit::Click(h, left.CenterPoint().x, left.CenterPoint().y);
    kit::PumpMessages(30);
    EXPECT_EQ(s.tabs.GetFirstShownPage(), first - 1);
    kit::Click(h, right.CenterPoint().x, right.CenterPoint().y);
    kit::PumpMessages(30);
    EXPECT_EQ(s.tabs.GetFirstShownPage(), first);
    // Scrolling moves the view and leaves the selection alone, so the owner hears nothing.
    EXPECT_TRUE(s.Heard().empty());
}

struct Detail {
    Spy spy{480, 420, {}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    CLMDetailListBox box;
    Detail()
    {
        box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE, CRect(0, 0, 460, 400), parent.get(), 9);
        box.InitListBox(parent.get());
    }
    ~Detail() { box.DestroyWindow(); }
    // Reads the type text from the edit of each phone row, top to bottom, passing over rows marked
    // bDataFree.
    std::vector<std::wstring> PhoneTypes()
    {
        std::vector<std::wstring> out;
        for (auto* row : box.ShownRows())
            if (row->eMode == eLMDItem_Phone && !row->bDataFree) {
                CString s;
                row->pTypeEdit->GetWindowText(s);
                out.push_back(s.str());
            }
        return out;
    }
};

TEST(ContactDetail, MainAndSubPhonesComeFirstOnlyWhenAsked)
{
    // The order is mixed on purpose. With flag 1 the two entries of type 7 move to the front and
    // are numbered, then comes type 6, then types 0 and 1. With flag 0 types 7 and 6 vanish. Type
    // 4 has no row in either case.
    const std::list<tagPhoneInfoNode> phones = {
        contactfx::Phone(0, L"13800138000"), contactfx::Phone(7, L"62000001", L"010"),
        contactfx::Phone(4, L"62000009"),    contactfx::Phone(6, L"8001"),
        contactfx::Phone(7, L"62000002", L"010"), contactfx::Phone(1, L"62000003")};
    struct Case {
        int flag;
        std::vector<std::wstring> types;
    };
    const Case cases[] = {
        {1, {L"总机1", L"总机2", L"分机号", L"手机号码", L"办公电话"}},
        {0, {L"手机号码", L"办公电话"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        // Each case gets a new box, so no row of the previous case can remain.
        Detail d;
        d.box.SetLinkManLinkPhone(phones, c.flag);
        EXPECT_EQ(d.PhoneTypes(), c.types);
    }
    // A single main phone carries no running number.
    Detail d;
    d.box.SetLinkManLinkPhone({contactfx::Phone(7, L"62000001", L"010")}, 1);
    EXPECT_EQ(d.PhoneTypes(), std::vector<std::wstring>{L"总机"});
    // Counts the type 7 entries in the list, two of the six, without needing a box.
    EXPECT_EQ(CLMDetailListBox::GetMainPhoneCount(phones), 2);
}

TEST(ContactDetail, RowsAreReadOnlyAndGroupedByKind)
{
    Detail d;
    d.box.SetLinkManName(L"王五", L"男");
    d.box.SetLinkManGroup(L"同事");
    // The messengers and addresses are set before the phones, yet the phones show first: the place
    // of a row follows its kind and not the order of the calls. Setting the group adds no row, and
    // the two addresses yield one e-mail row.
    d.box.SetLinkManLinkIM({tagIMInfoNode{0, L"10001"}, tagIMInfoNode{2, L"wang.skype"}});
    d.box.SetLinkManLinkEmail({tagEmailInfoNode{0, L"w@example.com", 0}, tagEmailInfoNode{9, L"x@example.com", 0}});
    d.box.SetLinkManLinkPhone({contactfx::Phone(0, L"13800138000"), contactfx::Phone(1, L"62000001")}, 0);
    std::vector<eLMDLISTBOXITEMMode> kinds;
    for (auto* row : d.box.ShownRows())
        kinds.push_back(row->eMode);
    EXPECT_EQ(kinds, (std::vector<eLMDLISTBOXITEMMode>{eLMDItem_Name, eLMDItem_Phone, eLMDItem_Phone, eLMDItem_IM,
                                                       eLMDItem_IM, eLMDItem_Email, eLMDItem_Remark}));
    EXPECT_TRUE(d.box.NameRow()->pValueEdit->GetStyle() & ES_READONLY);
    CString sex;
    d.box.NameRow()->pSecondEdit->GetWindowText(sex);
    EXPECT_EQ(sex, L"男");
    EXPECT_EQ(d.box.ShownRows()[1]->strValue, L"13800138000");
    // Seven rows are shown, so index 6 is the remark row, which is taller for its text.
    EXPECT_EQ(d.box.GetItemHeight(6), 60);
}

TEST(CorporationCardTab, PaintsWhiteWithoutAFrameSkin)
{
    Spy spy(300, 200, {});
    CCorporationCardTab tab;
    tab.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), spy.wnd(), 3);
    tab.UpdateWindow();
    kit::PumpMessages(20);
    EXPECT_EQ(kit::SurfacePixel(tab.GetSafeHwnd(), 100, 50), RGB(255, 255, 255));
    tab.DestroyWindow();
}

} // namespace
