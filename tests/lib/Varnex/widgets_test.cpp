// The information line, the validation steps and the outlook bar.
#include "InfoTip.h"
#include "OutLookBar.h"
#include "PhoneValidateStepTip.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <set>

using namespace vxtest;

namespace {

// Checks the three controls by their rectangles, their texts, the notices their parent receives
// and the pixels they draw. Each control is a child of a Spy window, which records the messages
// under test, and most input is sent straight to the control as window messages. Drawing happens
// only when messages are pumped, so a test pumps before it reads a pixel. Controls built from
// nothing use PlainClass, while the others take over an existing STATIC, as a dialog item would
// be.
LPCWSTR PlainClass()
{
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

// Gathers the colour of each pixel in rc, right and bottom edges excluded. A colour in the set was
// drawn somewhere, and a set of one colour means that nothing else was drawn there.
std::set<COLORREF> ColoursIn(HWND hwnd, const CRect& rc)
{
    std::set<COLORREF> out;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            out.insert(kit::SurfacePixel(hwnd, x, y));
    return out;
}

// --- the information line ---

struct HostedInfo {
    // Declared before info, so the control object is destroyed before the window that hosts it.
    Spy spy;
    CInfoTip info;
    HostedInfo()
    {
        // SS_NOTIFY matters: without it a STATIC lets the mouse pass through to its parent and no
        // hover would ever start.
        info.SubclassWindow(spy.Child(L"STATIC", SS_NOTIFY, 10, 10, 200, 22, 501, L"window text"));
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return info.GetSafeHwnd(); }
    // The pointer comes over the control (which then asks to hear when it leaves).
    void Hover()
    {
        kit::MouseMove(hwnd(), 5, 5);
        kit::PumpMessages(20);
    }
    std::set<COLORREF> Colours()
    {
        ::InvalidateRect(hwnd(), nullptr, TRUE);
        // The invalidation only marks the control. The paint itself runs here, and without it the
        // old pixels would be read.
        kit::PumpMessages(30);
        return ColoursIn(hwnd(), CRect(0, 0, 200, 22));
    }
};

TEST(InfoLine, TextTipAndColours)
{
    HostedInfo h;
    EXPECT_TRUE(h.Colours().count(RGB(0, 0, 0))) << "an empty text shows the window's own";
    h.info.SetWindowTextW(L"在线 12:00");
    // Until a tip text is set, the tip repeats the control's text. SetToolTipText then separates
    // the two and leaves the text alone.
    EXPECT_EQ(h.info.GetTipText(), CString(L"在线 12:00"));
    h.info.SetToolTipText(L"only the tip");
    EXPECT_EQ(h.info.GetText(), CString(L"在线 12:00"));
    EXPECT_EQ(h.info.GetTipText(), CString(L"only the tip"));

    h.info.SetTextColor(RGB(0, 0, 200), RGB(200, 0, 0), RGB(0, 200, 0));
    // The first colour is the normal one and the second the hovered one, as the checks after Hover
    // show.
    EXPECT_TRUE(h.Colours().count(RGB(0, 0, 200)));
    h.Hover();
    EXPECT_TRUE(h.info.IsHovered());
    ASSERT_NE(h.info.GetToolTip().GetSafeHwnd(), nullptr) << "the tip is made on first hover";
    auto hovered = h.Colours();
    EXPECT_TRUE(hovered.count(RGB(200, 0, 0)));
    EXPECT_FALSE(hovered.count(RGB(0, 0, 200)));
    h.info.EnableWindow(FALSE);
    auto disabled = h.Colours();
    // The pointer is still over the control, so this also shows that the disabled grey wins over
    // the hover colour.
    EXPECT_TRUE(disabled.count(RGB(158, 158, 158)));
    EXPECT_FALSE(disabled.count(RGB(200, 0, 0))) << "disabled whatever the hover";
    ::SendMessageW(h.hwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(h.info.IsHovered());
}

TEST(InfoLine, MenuModePlateOnlyWhileHovered)
{
    HostedInfo h;
    h.info.SetWindowTextW(L"x");
    h.info.EnableMenuMode(1);
    // Lies well to the right of the single letter, so only a plate could put another colour into
    // it.
    const CRect probe(150, 4, 190, 18);
    EXPECT_EQ(ColoursIn(h.hwnd(), probe), std::set<COLORREF>{RGB(255, 255, 255)}) << "no hover: no plate";
    h.Hover();
    // Called for the repaint alone; its result is not needed.
    h.Colours();
    EXPECT_EQ(kit::SurfacePixel(h.hwnd(), 100, 2), RGB(233, 247, 254)) << "the gradient's top";
    // The frame's left edge is at x = 3, so the plate is set in from the control's own edge.
    EXPECT_EQ(kit::SurfacePixel(h.hwnd(), 3, 10), RGB(154, 223, 254)) << "the plate's frame";
}

TEST(InfoLine, LongTextEndsInAnEllipsisUnlessMultiLine)
{
    HostedInfo h;
    EXPECT_EQ(h.info.GetTextMode(), 0x834u);
    // Sixty full-width characters cannot fit into the 200 pixels of the control.
    h.info.SetWindowTextW(CString(std::wstring(60, L'长').c_str()));
    auto single = h.Colours();
    h.info.RemoveTextMode(DT_SINGLELINE);
    // Only the DT_SINGLELINE bit (0x20) goes: 0x834 - 0x20 = 0x814.
    EXPECT_EQ(h.info.GetTextMode(), 0x814u);
    EXPECT_NE(h.Colours(), std::set<COLORREF>{RGB(255, 255, 255)});
    EXPECT_TRUE(single.count(RGB(0, 0, 0)));
}

// --- the validation steps ---

TEST(ValidateSteps, MarkersAtTwentyPlusPitchAndOneSetUp)
{
    Spy spy;
    CPhoneValidateStepTip steps;
    ASSERT_TRUE(steps.CreateEx(0, PlainClass(), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 70), spy.wnd(), 502));
    kit::PumpMessages(30);
    ASSERT_EQ(steps.GetStepCount(), 3) << "created, and set up once";
    // The first marker starts at 20 and each next one 100 further on.
    const int xs[3] = {20, 120, 220};
    for (int i = 0; i < 3; ++i) {
        const tagValidateStep* s = steps.GetStep(i);
        EXPECT_EQ(s->rcImage, CRect(xs[i], 45, xs[i] + 25, 70)) << i;
        EXPECT_EQ(s->rcText, CRect(xs[i], 15, xs[i] + 100, 35)) << i;
        // The small marker, 14 x 9, sits in the middle of the 25 x 25 large one: (25 - 14) / 2
        // gives 5 and (25 - 9) / 2 gives 8, so it starts at x + 5 and 45 + 8 = 53.
        EXPECT_EQ(s->rcSmallImage, CRect(xs[i] + 5, 53, xs[i] + 19, 62)) << i;
    }
    EXPECT_EQ(steps.GetStep(0)->strText, CString(L"接听话机号码"));
    EXPECT_EQ(steps.GetLineRect(), CRect(0, 55, 320, 57));

    // The current step's large marker (an accent disc) from the library's bitmaps; the others small.
    const HWND h = steps.GetSafeHwnd();
    const COLORREF accent = RGB(37, 99, 235);
    // The probe is at y = 57, just below the line, which covers rows 55 and 56, so the line's
    // colour cannot be taken for the marker's.
    EXPECT_EQ(kit::SurfacePixel(h, 20 + 5, 45 + 12), accent);
    EXPECT_NE(kit::SurfacePixel(h, 120 + 5, 45 + 12), accent);
    steps.SetValidateStep(eValidateStep2);
    kit::PumpMessages(30);
    EXPECT_NE(kit::SurfacePixel(h, 20 + 5, 45 + 12), accent);
    EXPECT_EQ(kit::SurfacePixel(h, 120 + 5, 45 + 12), accent);

    // The same step again asks for no repaint; a step out of range marks none.
    EXPECT_FALSE(::GetUpdateRect(h, nullptr, FALSE));
    // The pump above has already painted the control, so an update region after this call could
    // only come from the call itself.
    steps.SetValidateStep(eValidateStep2);
    EXPECT_FALSE(::GetUpdateRect(h, nullptr, FALSE));
    // The value is stored although there are only three steps: it counts as a change, asks for a
    // repaint and matches no marker.
    steps.SetValidateStep(EValidatePhoneStep(5));
    EXPECT_TRUE(::GetUpdateRect(h, nullptr, FALSE));
    kit::PumpMessages(30);
    for (int x : xs)
        EXPECT_NE(kit::SurfacePixel(h, x + 5, 45 + 12), accent) << x;
}

TEST(ValidateSteps, SubclassedItemSetsUpOnce)
{
    Spy spy;
    CPhoneValidateStepTip steps;
    // A window taken over already exists and gets no WM_CREATE, so the set-up must also work from
    // the subclassing. A created control passes both points, which is why both tests expect
    // exactly three steps.
    steps.SubclassWindow(spy.Child(L"STATIC", 0, 0, 0, 320, 70, 503));
    EXPECT_EQ(steps.GetStepCount(), 3);
}

// --- the outlook bar ---

struct OutlookBench {
    Spy spy{220, 320, {WM_OUTLOOKBAR_SELCHANGE}};
    COutLookBar bar;
    FakeSkin skin;
    tagOptionControlPanelResource record;
    explicit OutlookBench(bool skinned = true)
    {
        // Each image has a flag beside it in the record, and both are passed so that the image is
        // loaded and marked as in use together.
        LoadRecordImage(record.GBtnNormalBkImage, record.GBtnNormalBkImageInUse,
                        MakeStrip({RGB(60, 120, 200)}, 40, 0, 28));
        LoadRecordImage(record.GBtnDownBkImage, record.GBtnDownBkImageInUse, MakeStrip({RGB(30, 60, 100)}, 40, 0, 28));
        LoadRecordImage(record.GArrowShowBkImage, record.GArrowShowBkImageInUse, MakeStrip({RGB(0, 0, 0)}, 8, 0, 6));
        EXPECT_TRUE(bar.CreateEx(0, PlainClass(), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 306), spy.wnd(), 504));
        if (skinned)
            FakeSkin::Install(bar, eSRT_PageControl, &record);
        // Inserting by group name makes the group when it is missing, so the first item creates it
        // and the second finds it. Groups get the ids 1 to 3, and the items in each 1 and 2.
        for (const wchar_t* g : {L"基本设置", L"话机设置", L"消息设置"}) {
            bar.InsertItem(g, L"常规");
            bar.InsertItem(g, L"高级");
        }
    }
    // Sent, not posted, so the click has been handled completely when this returns.
    void Press(int x, int y) { ::SendMessageW(bar.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    int Top(int id) const { return bar.FindGroup(id)->rcButton.top; }
};

TEST(OutlookBar, MiddleGroupExpandedSendsTheLastToTheBottom)
{
    OutlookBench b;
    ASSERT_EQ(b.bar.GetGroupCount(), 3);
    EXPECT_EQ(b.bar.GetGroupButtonHeight(), 30);
    b.bar.SetItemSel(2, 1);
    EXPECT_TRUE(b.spy.heard.empty()) << "SetItemSel reports nothing";
    EXPECT_EQ(b.bar.FindExpandGroup(), b.bar.FindGroup(2));
    // The bar is 200 x 306 with a margin of 3, so the content runs from 3 to 303. Two buttons of
    // 30 put group 2 at 33 and its items at 63, each 20 high.
    EXPECT_EQ(b.Top(1), 3);
    EXPECT_EQ(b.Top(2), 33);
    EXPECT_EQ(b.bar.FindGroup(2)->pFirstItem->rcItem, CRect(3, 63, 197, 83));
    EXPECT_EQ(b.Top(3), 303 - 30) << "at the bottom";
    // The 8 x 6 arrow ends 4 pixels before the button's right edge and is centred in its height:
    // (30 - 6) / 2 = 12.
    EXPECT_EQ(b.bar.FindGroup(3)->rcArrow, CRect(197 - 12, 273 + 12, 197 - 4, 273 + 18));
    kit::PumpMessages(30);
    // Between the last item of group 2 and the button of group 3 at 273, where only the panel's
    // fill shows.
    EXPECT_EQ(kit::SurfacePixel(b.bar.GetSafeHwnd(), 100, 200), RGB(213, 229, 245));
    EXPECT_EQ(kit::SurfacePixel(b.bar.GetSafeHwnd(), 10, 10), RGB(60, 120, 200)) << "the group button image";
}

TEST(OutlookBar, ClickingTheExpandedGroupCollapsesAndStillReportsItsFirstItem)
{
    OutlookBench b;
    b.bar.SetItemSel(2, 2);
    // y = 40 falls on the button of group 2, which covers 33 to 63.
    b.Press(100, 40);
    EXPECT_EQ(b.bar.FindExpandGroup(), nullptr);
    // With nothing expanded, the third button follows two others: 3 + 30 + 30 = 63.
    EXPECT_EQ(b.Top(3), 63) << "all groups stack from the top";
    ASSERT_EQ(b.spy.heard.size(), 1u);
    EXPECT_EQ(b.spy.heard[0].wParam, 2u);
    EXPECT_EQ(b.spy.heard[0].lParam, 1) << "the first item";
    EXPECT_EQ(b.bar.GetSelItem(), b.bar.FindGroup(2)->pFirstItem);

    // A click on an item of an expanded group selects and reports it; again: nothing.
    b.Press(100, 10);  // group 1 expands, its first item is reported
    // Read after the press above, since the items get their places only when their group is laid
    // out expanded.
    const CRect second = b.bar.FindGroup(1)->pFirstItem->pNext->rcItem;
    b.Press(second.CenterPoint().x, second.CenterPoint().y);
    b.Press(second.CenterPoint().x, second.CenterPoint().y);
    // Three in all: the collapse of group 2, the expansion of group 1 and the first click on the
    // item. The repeated click adds none.
    ASSERT_EQ(b.spy.heard.size(), 3u);
    EXPECT_EQ(b.spy.heard[2].wParam, 1u);
    EXPECT_EQ(b.spy.heard[2].lParam, 2);
}

TEST(OutlookBar, EmptyGroupSelectsAndReportsNothing)
{
    OutlookBench b;
    const int empty = b.bar.InsertGroup(L"空组");
    ASSERT_EQ(empty, 4);
    b.bar.SetItemSel(1, 1);
    ::SendMessageW(b.bar.GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(200, 306));
    // The WM_SIZE above keeps the size and only makes the bar lay itself out again, with the
    // fourth group included.
    const CRect button = b.bar.FindGroup(empty)->rcButton;
    b.Press(button.CenterPoint().x, button.CenterPoint().y);
    EXPECT_TRUE(b.spy.heard.empty());
    EXPECT_EQ(b.bar.GetSelItem(), b.bar.FindGroup(1)->pFirstItem) << "the selection stays";
}

TEST(OutlookBar, DuplicateNamesAndLongNames)
{
    OutlookBench b;
    std::vector<vl::mfc::MessageBoxRequest> asked;
    // Answers in place of the user; otherwise the box for a duplicate name would stop the test.
    // The vector is captured by reference, so the previous answerer must be back before the test
    // ends.
    auto previous = vl::mfc::SetMessageBoxAnswerer([&](const vl::mfc::MessageBoxRequest& r) {
        asked.push_back(r);
        return IDOK;
    });
    EXPECT_EQ(b.bar.InsertGroup(L"话机设置"), -1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, L"组名已经存在!");
    EXPECT_EQ(asked[0].caption, L"添加小组提示");
    EXPECT_EQ(asked[0].owner, b.bar.GetSafeHwnd());
    EXPECT_EQ(asked[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    // A null name is refused without a box, as are the bad item calls below: the count of boxes is
    // still 1 at the end.
    EXPECT_EQ(b.bar.InsertGroup(nullptr), -1);
    EXPECT_FALSE(b.bar.InsertItem(-1, L"x"));
    EXPECT_FALSE(b.bar.InsertItem(42, L"x"));
    EXPECT_FALSE(b.bar.InsertItem(1, nullptr));

    const std::wstring forty(40, L'名');
    const int id = b.bar.InsertGroup(forty.c_str());
    ASSERT_EQ(id, 4);
    // The name field has room for 29 characters and the terminator.
    EXPECT_EQ(std::wstring(b.bar.FindGroup(id)->szName), std::wstring(29, L'名')) << "cut to the record";
    EXPECT_TRUE(b.bar.InsertItem(id, forty.c_str()));
    EXPECT_EQ(std::wstring(b.bar.FindGroup(id)->pFirstItem->szText), std::wstring(29, L'名'));
    // The 40 characters have to be cut to 29 before the search. Compared in full they would match
    // no group and a fifth one would appear, which the count below rules out.
    EXPECT_TRUE(b.bar.InsertItem(forty.c_str(), L"same group")) << "found by its kept name";
    EXPECT_EQ(b.bar.GetGroupCount(), 4);
    EXPECT_EQ(asked.size(), 1u);
    vl::mfc::SetMessageBoxAnswerer(previous);
}

TEST(OutlookBar, WithoutARecordNothingIsDrawnOrLaidOut)
{
    OutlookBench b(false);
    b.bar.SetItemSel(2, 1);
    kit::PumpMessages(30);
    // The layout needs the record as much as the drawing does, so the buttons keep empty
    // rectangles even after a selection.
    EXPECT_TRUE(b.bar.FindGroup(1)->rcButton.IsRectEmpty());
    EXPECT_NE(kit::SurfacePixel(b.bar.GetSafeHwnd(), 100, 200), RGB(213, 229, 245));
}

// Moving from a group button to empty space keeps the button's hover look until an item
// or the leave.
TEST(OutlookBar, HoverMarks)
{
    OutlookBench b;
    b.bar.SetItemSel(1, 1);
    ::SendMessageW(b.bar.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 10));
    // Bit 2 of a group's state marks the hover on its button. For items it is bit 1, as checked
    // below.
    EXPECT_EQ(b.bar.FindGroup(1)->nState & 2, 2);
    ::SendMessageW(b.bar.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 200));
    EXPECT_EQ(b.bar.FindGroup(1)->nState & 2, 2);
    // The second item is used because the first is already selected, so the mark seen here can
    // come only from the pointer.
    const CRect item = b.bar.FindGroup(1)->pFirstItem->pNext->rcItem;
    ::SendMessageW(b.bar.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(item.left + 5, item.top + 5));
    EXPECT_EQ(b.bar.FindGroup(1)->nState & 2, 0);
    EXPECT_EQ(b.bar.FindGroup(1)->pFirstItem->pNext->nState & 1, 1);
    ::SendMessageW(b.bar.GetSafeHwnd(), WM_MOUSELEAVE, 0, 0);
    // The leave clears the mark on the item, as moving onto the item cleared the one on the group.
    EXPECT_EQ(b.bar.FindGroup(1)->pFirstItem->pNext->nState & 1, 0);
}

} // namespace
