// The page bar and the balance line: layout, what a click changes and reports, and the texts.
#include "Balance.h"
#include "HMenuPageControl.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// Drives CHMenuPageControl and CBalance with WM_LBUTTONDOWN sent straight to their windows, then
// compares their state, layout and painted pixels with fixed numbers. PageBench and BalanceBench
// each join one control to a Spy that serves as parent and records the listed messages. Page
// notices are queued, so they reach the Spy only after a pump, whereas balance messages are
// already recorded when the click returns. Painted results also need a pump before they are read.
constexpr UINT kRedIcon = 701, kGreenIcon = 702, kBlueIcon = 703;

// The member order matters: the Spy's window must exist before the bar is created in it, and the
// bar is destroyed before the Spy.
struct PageBench {
    Spy spy{400, 200, {WM_HMENUPAGE_NOTIFY}};
    CHMenuPageControl bar;
    // 301 does not divide by three, so the default width shows which page takes the spare pixel.
    explicit PageBench(int width = 301)
    {
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(bar.CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, 31), spy.wnd(), 900));
        bar.SetNotifyWnd(spy.hwnd());
    }
    // Puts types 1, 2, 3 at indexes 0, 1, 2. The last argument says whether the page has a menu,
    // which decides if its arrow reports a press.
    void Pages()
    {
        bar.AddPage(1, eHMPageSelected, L"个人通讯录", 1);
        bar.AddPage(2, 0, L"企业通讯录", 1);
        bar.AddPage(3, 0, L"历史记录", 0);
        kit::PumpMessages(30);
    }
    // The click is handled before SendMessageW returns, but the notice it queues reaches the Spy
    // only through the pump.
    void Press(int x, int y)
    {
        ::SendMessageW(bar.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        kit::PumpMessages(30);
    }
    // Takes a position from 0, unlike GetPage and SelPage, which work with the page type.
    DWORD State(int i) const { return bar.GetPageAt(i)->dwState; }
};

TEST(PageBar, ThreePagesShareTheWidthWithFortyPixelArrows)
{
    PageBench b;
    b.Pages();
    ASSERT_EQ(b.bar.GetPageCount(), 3);
    // 301 / 3 is 100 with 1 left over, and the last page takes it: lefts 0, 100, 200 and a final
    // right edge of 301.
    const int widths[3] = {100, 100, 101};
    int left = 0;
    for (int i = 0; i < 3; ++i) {
        const tagHMenuPageControlPage* p = b.bar.GetPageAt(i);
        EXPECT_EQ(p->rcPage, CRect(left, 0, left + widths[i], 30)) << i;
        EXPECT_EQ(p->rcArrow, CRect(p->rcPage.right - 40, 2, p->rcPage.right, 30)) << i;
        EXPECT_EQ(p->rcIcon.Size(), CSize(16, 16)) << "no skin record: 16 x 16";
        left += widths[i];
    }
    // A page added selected shows selected at once and keeps flag 1; a known type is ignored.
    EXPECT_EQ(b.State(0), DWORD(eHMPageSelected | eHMPageNormal));
    // The selected page's type, not its index: the page at index 0 has type 1.
    EXPECT_EQ(b.bar.GetPage(), 1);
    // TRUE comes back although nothing is added, so the result does not tell a caller that the
    // type was already there.
    EXPECT_TRUE(b.bar.AddPage(2, eHMPageSelected, L"again", 0));
    EXPECT_EQ(b.bar.GetPageCount(), 3);
    EXPECT_EQ(b.bar.GetPageAt(1)->strCaption, CString(L"企业通讯录"));
    // The bottom row stays the background colour; the bar is light blue above it.
    EXPECT_EQ(kit::SurfacePixel(b.bar.GetSafeHwnd(), 150, 30), RGB(103, 201, 245));
    EXPECT_EQ(kit::SurfacePixel(b.bar.GetSafeHwnd(), 150, 5), RGB(159, 225, 255));
}

// The bar goes between a click's notice and its handling: the notice, which names one of
// the bar's pages, goes with them instead of reaching the owner.
TEST(PageBar, ANoticeStillQueuedGoesWithTheBarsPages)
{
    // The click below is sent directly, since Press would pump and deliver the notice before the
    // bar is destroyed.
    PageBench b;
    b.Pages();
    ::SendMessageW(b.bar.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 10));
    b.bar.DestroyWindow();
    kit::PumpMessages(30);
    EXPECT_TRUE(b.spy.Of(WM_HMENUPAGE_NOTIFY).empty());
}

TEST(PageBar, ClickingPagesAndArrows)
{
    PageBench b;
    b.Pages();
    // Page two covers x 100 to 199 and its arrow starts at 160, so 150 hits the body and 190 the
    // arrow.
    b.Press(150, 10);  // the second page
    // A click sets the state to 4 alone, whereas adding a page as selected gives 4 | 1 = 5.
    EXPECT_EQ(b.State(1), DWORD(eHMPageSelected)) << "exactly 4";
    EXPECT_EQ(b.State(0), DWORD(eHMPageNormal)) << "exactly 1";
    auto sent = b.spy.Of(WM_HMENUPAGE_NOTIFY);
    ASSERT_EQ(sent.size(), 1u);
    // wParam tells the parts of a page apart: 0 for the body, 1 for the arrow.
    EXPECT_EQ(sent[0].wParam, 0u);
    // lParam points at the bar's own page record, so it is of use only while the bar keeps that
    // page.
    EXPECT_EQ(sent[0].lParam, reinterpret_cast<LPARAM>(b.bar.GetPageAt(1)));

    b.Press(190, 10);  // the arrow of the selected page, which has a menu
    sent = b.spy.Of(WM_HMENUPAGE_NOTIFY);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].wParam, 1u);
    EXPECT_TRUE(b.State(1) & eHMPageArrowPressed);
    // The pressed flag outlasts the click and stays until this call clears it.
    b.bar.ResetMenuItemState();
    EXPECT_FALSE(b.State(1) & eHMPageArrowPressed);

    b.Press(150, 10);  // the selected page again is reported again
    EXPECT_EQ(b.spy.Of(WM_HMENUPAGE_NOTIFY).size(), 3u);
    EXPECT_EQ(b.spy.Of(WM_HMENUPAGE_NOTIFY)[2].wParam, 0u);

    // Page three starts at 200 and its arrow at 261. Only the first of these two clicks raises the
    // count, from 3 to 4.
    b.Press(250, 10);  // the third page, then its arrow: it has no menu
    b.Press(295, 10);
    EXPECT_EQ(b.spy.Of(WM_HMENUPAGE_NOTIFY).size(), 4u) << "no menu: the arrow reports nothing";
    EXPECT_TRUE(b.State(2) & eHMPageArrowPressed) << "but shows pressed";

    b.Press(150, 30);  // the bottom row belongs to no page
    // 0 stands for no selection, which is why it can't be confused with types 1 to 3.
    EXPECT_EQ(b.bar.GetPage(), 0);
    EXPECT_EQ(b.State(2), DWORD(eHMPageNormal));
    EXPECT_EQ(b.spy.Of(WM_HMENUPAGE_NOTIFY).size(), 4u) << "deselected silently";
}

TEST(PageBar, SelPageAndFirstPage)
{
    PageBench b;
    b.Pages();
    b.bar.SelPage(3);
    EXPECT_EQ(b.bar.GetPage(), 3);
    EXPECT_FALSE(b.State(0) & eHMPageSelected);
    EXPECT_TRUE(b.spy.Of(WM_HMENUPAGE_NOTIFY).empty()) << "no notice";
    // Takes a type too. Afterwards index 0 holds type 3, so index + 1 no longer gives the type.
    b.bar.SetCurrentFirstPage(3);
    kit::PumpMessages(30);
    EXPECT_EQ(b.bar.GetPageAt(0)->dwType, 3u);
    EXPECT_EQ(b.bar.GetPageAt(0)->rcPage.left, 0);
}

// With a page-bar record the icons are 24 x 24 and come from the record: highlighted for the
// selected page, normal for the others.
TEST(PageBar, SkinRecordIcons)
{
    CWinApp app(L"bars");
    PageBench b;
    tagHMenuPageControlResource record;
    // One highlighted and two normal icons, each in its own colour: a wrong page type or a wrong
    // state would show as a wrong pixel.
    record.PersonalLinkManIconDown.LoadIconEx(kRedIcon, 24, 24);
    record.EnterpriseLinkManIconNormal.LoadIconEx(kGreenIcon, 24, 24);
    record.RecentlyLinkManIconNormal.LoadIconEx(kBlueIcon, 24, 24);
    FakeSkin::Install(b.bar, eSRT_HMenuPageControl, &record);
    b.Pages();
    ::InvalidateRect(b.bar.GetSafeHwnd(), nullptr, TRUE);
    kit::PumpMessages(30);
    const COLORREF want[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        const CRect icon = b.bar.GetPageAt(i)->rcIcon;
        EXPECT_EQ(icon.Size(), CSize(24, 24));
        EXPECT_EQ(kit::SurfacePixel(b.bar.GetSafeHwnd(), icon.left + 4, icon.top + 4), want[i]) << i;
    }
}

// --- the balance line ---

struct BalanceBench {
    Spy spy{400, 100, {WM_BALANCE_TEXT_CLICK, WM_BALANCE_TEXT_CLICK2, WM_BALANCE_MORE_CLICK}};
    CBalance balance;
    BalanceBench()
    {
        EXPECT_TRUE(balance.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 24), spy.wnd(), 901));
        balance.SetParentHWnd(spy.hwnd());
    }
    // No pump here: the tests read what was heard right after the click, so the message has to
    // arrive during it.
    void Press(int x, int y) { ::SendMessageW(balance.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
};

TEST(BalanceLine, AmountText)
{
    CBalance b;
    b.SetBalanceTipText(12.5f);
    EXPECT_EQ(b.GetText(0), CString(L"您的余额还剩12.50元"));
    b.SetBalanceTipText(0.0f);
    EXPECT_EQ(b.GetText(0), CString(L"您的余额还剩0.00元"));
    // Index 2 must not spill into the second text, which stays empty.
    b.SetBalanceTipText(L"more", 2);
    EXPECT_EQ(b.GetText(1), CString());
}

TEST(BalanceLine, AreasReportOnlyTheirOwnMessage)
{
    struct Case {
        const char* name;
        int index;
        UINT message;
        UINT heard;  // 0: nothing
    } cases[] = {
        {"area 0 balance click", 0, WM_BALANCE_TEXT_CLICK, WM_BALANCE_TEXT_CLICK},
        {"area 0 second click", 0, WM_BALANCE_TEXT_CLICK2, WM_BALANCE_TEXT_CLICK2},
        {"area 0 with the more message", 0, WM_BALANCE_MORE_CLICK, 0},
        {"area 1 more click", 1, WM_BALANCE_MORE_CLICK, WM_BALANCE_MORE_CLICK},
        {"area 1 with the balance message", 1, WM_BALANCE_TEXT_CLICK, 0},
    };
    for (const Case& c : cases) {
        // A new bench for each case, so neither an earlier area nor an earlier message counts
        // towards this one.
        BalanceBench b;
        b.balance.SetNotifyRect(CRect(10, 0, 60, 20), c.message, c.index);
        b.Press(20, 10);
        ASSERT_EQ(b.spy.heard.size(), c.heard ? 1u : 0u) << c.name;
        if (c.heard)
            EXPECT_EQ(b.spy.heard[0].msg, c.heard) << c.name;
    }
    BalanceBench quiet;
    // Undoes the window the bench has set; the area itself is still hit at (20, 10).
    quiet.balance.SetParentHWnd(nullptr);
    quiet.balance.SetNotifyRect(CRect(10, 0, 60, 20), WM_BALANCE_TEXT_CLICK, 0);
    quiet.Press(20, 10);
    EXPECT_TRUE(quiet.spy.heard.empty()) << "no notify window";
}

TEST(BalanceLine, SecondTextIsTheSecondArea)
{
    BalanceBench b;
    b.balance.SetBalanceTipText(12.5f);
    b.balance.SetBalanceTipText(L"充值", 1);
    b.balance.SetTextBkgndColor(RGB(255, 0, 0), 1);
    // A deliberately wrong place: painting moves the area behind the first text but keeps its
    // message. The click below lands at y 5 + 4 = 9, outside this rectangle's rows 0 to 4.
    b.balance.SetNotifyRect(CRect(300, 0, 310, 5), WM_BALANCE_MORE_CLICK, 1);
    b.balance.SetMoreTextDraw(1);
    ::InvalidateRect(b.balance.GetSafeHwnd(), nullptr, TRUE);
    // The area is placed while painting, so it can be read only after this pump.
    kit::PumpMessages(30);
    const CRect area = b.balance.GetArea(1);
    EXPECT_EQ(area.top, 5);
    EXPECT_GT(area.left, 60) << "after the first text and 10 pixels";
    EXPECT_GT(area.Width(), 0);
    b.Press(area.left + 2, area.top + 4);
    ASSERT_EQ(b.spy.heard.size(), 1u);
    EXPECT_EQ(b.spy.heard[0].msg, WM_BALANCE_MORE_CLICK);
}

} // namespace
