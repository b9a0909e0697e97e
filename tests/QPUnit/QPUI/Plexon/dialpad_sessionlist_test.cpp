// The talking window's keypad and session list: which point is which key, which key release
// posts what, the number field behind the keys, and the list's ids, places, running times,
// selection and notices.
#include "SCallSessionList.h"
#include "SingleCallDialPanel.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

// ---- keypad ----------------------------------------------------------------------------------------

TEST(DialPanelKeys, PointsFallOnTheKeysOfTheTable)
{
    // A key's left and top edges belong to it, its right and bottom edges do not. Key 0 therefore
    // takes (4, 47) but not (97, 60), and a point on an edge shared by two rows goes to the lower
    // one. A point on no key gives -1, and the value listed beside it is not used.
    const struct {
        POINT pt;
        int key;
        int value;
    } cases[] = {
        {{97, 60}, -1, 0},  // key 0's right edge is outside it, key 1 starts at 98
        {{98, 60}, 1, 98},
        {{50, 86}, 3, 100}, // the row's shared edge belongs to the lower key
        {{4, 47}, 0, 97},   // left and top edges are inside
        {{100, 126}, -1, 0}, // the one-pixel gap between rows 2 and 3
        {{150, 170}, 10, 96},
        {{273, 204}, 11, 35},
        {{10, 230}, 12, 32},
        {{100, 230}, 13, 13},
        {{250, 230}, 14, 0},
        {{150, 20}, -1, 0}, // the number field's band above the keys
    };
    for (const auto& c : cases) {
        const int key = dialpanel::HitTest(c.pt);
        EXPECT_EQ(key, c.key) << c.pt.x << "," << c.pt.y;
        // The value is looked up only for a hit, because -1 is not an index into the key table.
        if (key >= 0)
            EXPECT_EQ(dialpanel::Key(key).value, c.value) << c.pt.x << "," << c.pt.y;
    }
}

TEST(DialPanelKeys, KeyReleasesInTheNumberFieldPostTheKeypadCodes)
{
    // A posted value of 0 stands for no notice. Digits from either part of the keyboard give 96
    // plus the digit, so 5 gives 101 and keypad 7 gives 103. With Shift, 3 counts as the # key
    // (35) and 8 as the * key (106), while 5 gives nothing. The End key's own code is 35 too, so
    // it also posts 35.
    const struct {
        UINT vk;
        bool shift;
        int posted;
    } cases[] = {
        {'5', false, 101}, {'0', false, 96}, {'5', true, 0},        {'3', true, 35},
        {VK_END, false, 35}, {'8', true, 106}, {VK_MULTIPLY, false, 106}, {VK_NUMPAD7, false, 103},
        {VK_BACK, false, 0}, {'A', false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialpanel::KeyUpValue(c.vk, c.shift), c.posted) << c.vk << (c.shift ? "+shift" : "");
}

struct Pad : ::testing::Test {
    Spy spy{{WM_DIALPANEL_KEY}, 300, 280};
    CSingleCallDialPanel panel;
    void SetUp() override
    {
        // The panel is created hidden and without a size. The bitmaps and the number field are
        // loaded next, and only then is it moved to its full 278 by 253 and shown.
        ASSERT_TRUE(panel.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), spy.wnd(), 12354));
        panel.LoadDailPanelBitMap(1071, 1070, CSingleCallDialPanel::kNumberFieldId);
        panel.MoveWindow(0, 0, 278, 253);
        panel.ShowWindow(SW_SHOW);
        kit::PumpMessages(20);
    }
    std::wstring Number() { return std::wstring(LPCWSTR(panel.GetPhoneNumber())); }
    // Delivers what is waiting, then hands out the keys and clears the record, so each call
    // returns only the keys posted since the last one. It also checks that lParam is 0 in each
    // notice.
    std::vector<int> Posted()
    {
        kit::PumpMessages(30);
        std::vector<int> out;
        for (const Notice& n : spy.Of(WM_DIALPANEL_KEY)) {
            EXPECT_EQ(n.lParam, 0);
            out.push_back(int(n.wParam));
        }
        spy.heard.clear();
        return out;
    }
    void ClickKey(int key)
    {
        // The click goes to the middle of the rectangle in the panel's own key table, so the tests
        // hold no key positions of their own.
        const CRect r(dialpanel::Key(key).rect);
        kit::Click(panel.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
    }
};

TEST_F(Pad, HoldsItsNumberFieldAboveTheKeys)
{
    CRect field;
    ::GetWindowRect(panel.GetNumberField(), &field);
    // The window rectangle comes in screen coordinates and has to be turned into the panel's
    // before it can be compared.
    panel.ScreenToClient(&field);
    // The field ends at y 37 and the first key row starts at y 47, so the two do not overlap.
    EXPECT_EQ(field, CRect(20, 11, 212, 37));
    EXPECT_EQ(::GetDlgCtrlID(panel.GetNumberField()), 1073);
}

TEST_F(Pad, ClicksTypeAndPostTheKeysAndTheEraseKeyOnlyErases)
{
    // Keys 4, 9, 11 and 10 are 5, *, # and 0. The order is chosen by hand, so both the posted
    // codes and the typed text show that it is kept.
    for (int key : {4, 9, 11, 10})
        ClickKey(key);
    EXPECT_EQ(Posted(), (std::vector<int>{101, 106, 35, 96}));
    EXPECT_EQ(Number(), L"5*#0");
    // Erasing takes the last character, here the 0, and posts nothing.
    ClickKey(dialpanel::kEraseKey);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Number(), L"5*#");
    // The message and call keys type nothing.
    ClickKey(dialpanel::kMessageKey);
    ClickKey(dialpanel::kCallKey);
    // These two keys post 32 and 13 but leave the number as it was.
    EXPECT_EQ(Posted(), (std::vector<int>{32, 13}));
    EXPECT_EQ(Number(), L"5*#");
}

TEST_F(Pad, AFullFieldStillPostsEveryKey)
{
    // Key 0 is pressed 31 times. The field stops growing at kNumberLimit, while each press still
    // posts its code, so the two must not depend on each other.
    for (int i = 0; i < 31; ++i)
        ClickKey(0);
    EXPECT_EQ(Posted().size(), 31u);
    EXPECT_EQ(panel.GetPhoneNumber().GetLength(), CSingleCallDialPanel::kNumberLimit);
}

TEST_F(Pad, TypingInTheFieldPostsTheDigitsKeypadCodeAndBackspaceErases)
{
    const HWND field = panel.GetNumberField();
    ::SetFocus(field);
    // One key press brings both a character and a key release. The digit must appear once in the
    // field and be posted once.
    kit::KeyPress(field, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    EXPECT_EQ(Posted(), (std::vector<int>{101}));
    EXPECT_EQ(Number(), L"5");
    // Backspace erases in the field and posts nothing.
    kit::KeyPress(field, Qt::Key_Backspace);
    // Backspace works inside the field and stays silent, like the pad's erase key.
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Number(), L"");
}

TEST_F(Pad, TheHighlightFollowsTheCursorAndLeavesAboveTheKeys)
{
    const CRect one(dialpanel::Key(0).rect);
    kit::MouseMove(panel.GetSafeHwnd(), one.CenterPoint().x, one.CenterPoint().y);
    EXPECT_EQ(panel.GetHilitedKey(), 0);
    // The point is right of the field, which ends at x 212, and above the keys, which start at y
    // 47. It is on the panel itself, so the panel gets the move and can drop the highlight.
    kit::MouseMove(panel.GetSafeHwnd(), 240, 30); // the pad above the keys, beside the field
    EXPECT_EQ(panel.GetHilitedKey(), -1);
}

// ---- session list ------------------------------------------------------------------------------------

TEST(SessionRows, IdsAndButtonCommandsRestartOnlyOnReset)
{
    CSCallSessionRows rows;
    EXPECT_EQ(rows.Insert(0, L"北京", L"张三", L"呼出", 0), 0);
    // An insert is refused for an empty name or for a direction other than 0 and 1. It returns -1
    // and does not advance the id counter, which is why the next good row gets id 1.
    EXPECT_EQ(rows.Insert(0, L"", L"", L"", 0), -1) << "empty name";
    EXPECT_EQ(rows.Insert(2, L"", L"李四", L"", 0), -1) << "direction 2";
    EXPECT_EQ(rows.Insert(1, L"", L"李四", L"", 0), 1) << "failed inserts use no id";
    EXPECT_TRUE(rows.Remove(0));
    // Id 0 is free again after the removal but is not reused, so an id held by a caller cannot
    // come to mean another row until Reset.
    EXPECT_EQ(rows.Insert(1, L"", L"王五", L"", 0), 2) << "removal gives no id back";
    rows.Reset();
    EXPECT_EQ(rows.Insert(1, L"", L"赵六", L"", 0), 0);
    const tagSCallSessionItem* row = rows.Find(0);
    ASSERT_NE(row, nullptr);
    // Each row owns three consecutive commands starting at 1024 plus three times its id, in the
    // order answer, hang up, resume. Row 0 has 1024 to 1026.
    EXPECT_EQ(row->uCmd[eSLBtnAnswer], 1024u);
    EXPECT_EQ(row->uCmd[eSLBtnHangUp], 1025u);
    EXPECT_EQ(row->uCmd[eSLBtnResume], 1026u);
    EXPECT_EQ(rows.Find(-1), nullptr);
    EXPECT_EQ(rows.Find(7), nullptr);
}

TEST(SessionRows, OnlyRowsStartingAboveTheBottomAreLaidOut)
{
    CSCallSessionRows rows;
    for (const wchar_t* name : {L"a", L"b", L"c"})
        rows.Insert(0, L"", name, L"", 0);
    // Rows are 28 high with a gap of 1 and start at y 10. Row 1 starts at 39, above the bottom of
    // 60, and is laid out although it ends at 67. Row 2 would start at 68 and is left with an
    // empty rectangle.
    rows.Layout(CRect(0, 0, 278, 60));
    EXPECT_EQ(rows.LastLaidOut(), 1);
    EXPECT_EQ(rows.At(0)->rcItem, CRect(0, 10, 278, 38));
    EXPECT_EQ(rows.At(1)->rcItem, CRect(0, 39, 278, 67));
    EXPECT_TRUE(rows.At(2)->rcItem.IsRectEmpty());
    EXPECT_EQ(rows.HitRow(CPoint(50, 50)), 1);
    // Row 0 ends before y 38 and row 1 starts at y 39, so y 38 belongs to neither.
    EXPECT_EQ(rows.HitRow(CPoint(50, 38)), -1) << "the gap between rows";
}

TEST(SessionRows, DirectionAndActionDecideTheButtonsAndTheirTips)
{
    // Answer is offered only for direction 1 with action 0, and there the hang-up button's tip
    // speaks of refusing the call. Resume is offered for action 2 in both directions. Actions 3
    // and 7 offer no button and hide the detail text as well.
    const struct {
        int direct, action;
        bool answer, resume, hangup, detail;
        const wchar_t* hangupTip;
    } cases[] = {
        {0, 0, false, false, true, true, L"挂断通话"}, {0, 1, false, false, true, true, L"挂断通话"},
        {1, 0, true, false, true, true, L"拒绝来电"},  {1, 1, false, false, true, true, L"挂断通话"},
        {0, 2, false, true, true, true, L"挂断通话"},  {1, 2, false, true, true, true, L"挂断通话"},
        {1, 3, false, false, false, false, L""},      {0, 7, false, false, false, false, L""},
    };
    for (const auto& c : cases) {
        CSCallSessionRows rows;
        rows.Insert(c.direct, L"", L"n", L"d", c.action);
        rows.Layout(CRect(0, 0, 278, 200));
        // The reference points into the model's rows, so no row may be added or removed while it
        // is in use.
        const tagSCallSessionItem& r = *rows.At(0);
        const std::string what = std::to_string(c.direct) + "/" + std::to_string(c.action);
        EXPECT_EQ(r.bOffered[eSLBtnAnswer], c.answer) << what;
        EXPECT_EQ(r.bOffered[eSLBtnResume], c.resume) << what;
        EXPECT_EQ(r.bOffered[eSLBtnHangUp], c.hangup) << what;
        EXPECT_EQ(r.bDetailShown, c.detail) << what;
        EXPECT_EQ(r.strTip[eSLBtnHangUp], CString(c.hangupTip)) << what;
        // A button's place is checked only when it is offered. Both are 23 by 20, with 5 pixels
        // between them and 10 pixels to the right edge at 278.
        if (c.answer)
            EXPECT_EQ(r.rcButton[eSLBtnAnswer], CRect(217, 14, 240, 34)) << what;
        if (c.hangup)
            EXPECT_EQ(r.rcButton[eSLBtnHangUp], CRect(245, 14, 268, 34)) << what;
    }
}

TEST(SessionRows, RunningTimesAndWrappingSelection)
{
    // 125 seconds are 2 minutes and 5 seconds. Minutes are not carried into hours, so 6000 seconds
    // read 100:00.
    EXPECT_EQ(CSCallSessionRows::FormatTime(125), CString(L"02:05"));
    EXPECT_EQ(CSCallSessionRows::FormatTime(6000), CString(L"100:00"));
    CSCallSessionRows rows;
    // With no rows there is nothing to select, and the result is -1.
    EXPECT_EQ(rows.SelectNext(), -1);
    rows.Insert(0, L"", L"a", L"", 0);
    EXPECT_EQ(rows.SelectNext(), 0);
    EXPECT_EQ(rows.SelectNext(), 0) << "a single row stays";
    rows.Insert(0, L"", L"b", L"", 0);
    rows.Insert(0, L"", L"c", L"", 0);
    // Adding two rows left the selection on the first one, so one step back wraps to index 2.
    EXPECT_EQ(rows.SelectPrevious(), 2) << "from the first row back to the last";
    EXPECT_EQ(rows.SelectNext(), 0) << "from the last row on to the first";
    // Counts the selected flags over all rows, to show that each move also cleared the row
    // selected before.
    int selected = 0;
    for (auto& r : rows.Rows())
        selected += (r.uState & eSLRowSelected) ? 1 : 0;
    EXPECT_EQ(selected, 1);
}

struct List : ::testing::Test {
    Spy spy{{WM_SESSIONLIST_NOTIFY}, 300, 200};
    CSCallSessionListCtrl list;
    void SetUp() override
    {
        ASSERT_TRUE(list.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), spy.wnd(), 1894));
        list.LoadListCtrlBitmap(1048, 1052, 1053, 1054);
        list.SetBkgndColor(RGB(239, 239, 239));
        list.MoveWindow(0, 0, 278, 120);
    }
    // Pumps, copies and clears, so each call returns only the notices since the last one.
    std::vector<Notice> Notices()
    {
        kit::PumpMessages(30);
        auto out = spy.Of(WM_SESSIONLIST_NOTIFY);
        spy.heard.clear();
        return out;
    }
};

TEST_F(List, AHeldRowRunsItsTimeOnTheListsTimer)
{
    // Action 2 is the held state, in which the row's detail text is replaced by its running time.
    const int id = list.InsertItem(0, L"", L"张三", L"保持中", 2);
    EXPECT_TRUE(list.StartItemTimerByIndex(id, 125));
    EXPECT_EQ(list.GetDetailText(id), CString(L"02:05"));
    EXPECT_TRUE(list.TimerRunning());
    // The tick is called by hand, and this test pumps no messages, so the real timer cannot add a
    // second of its own. One call moves 02:05 to 02:06.
    list.OnTick();
    EXPECT_EQ(list.GetDetailText(id), CString(L"02:06"));
    // Action 3 stops the row's time and with it the list's timer.
    EXPECT_TRUE(list.UpdateItemActionProcessByIndex(id, 3));
    // The row's own flag and the list's timer are separate; this was the only row being timed, so
    // both have to stop.
    EXPECT_FALSE(list.CheckItemNeedTimerFlag(id));
    EXPECT_FALSE(list.TimerRunning());
    // A late tick must not move the time of a stopped row.
    list.OnTick();
    EXPECT_EQ(list.GetDetailText(id), CString(L"02:06"));
    // An unknown id, negative or not in the list, is refused with FALSE.
    EXPECT_FALSE(list.StartItemTimerByIndex(-1, 1));
    EXPECT_FALSE(list.UpdateDetailTipByIndex(42, L"x"));
}

TEST_F(List, ButtonClicksReportTheirRowAndCodeOnlyUpTo2048)
{
    int data = 0;
    const int id = list.InsertItem(1, L"", L"来电", L"新呼入", 0);
    // The address of a local variable serves as the row's data, so the notice can be recognised by
    // getting the same pointer back in lParam.
    list.SetItemData(id, &data);
    EXPECT_EQ(list.GetItemData(id), &data);
    // The three commands are sent straight to the list. The resume command is reported too,
    // although a new incoming row does not offer that button: the command number alone decides the
    // notice.
    list.SendMessage(WM_COMMAND, 1024, 0);
    list.SendMessage(WM_COMMAND, 1025, 0);
    list.SendMessage(WM_COMMAND, 1026, 0);
    auto heard = Notices();
    ASSERT_EQ(heard.size(), 3u);
    // wParam holds the row's id in the upper 16 bits and the code in the lower ones. For row 0 it
    // is simply the code.
    EXPECT_EQ(heard[0].wParam, WPARAM(eSLAnswer));
    EXPECT_EQ(heard[1].wParam, WPARAM(eSLHangUp));
    EXPECT_EQ(heard[2].wParam, WPARAM(eSLResume));
    EXPECT_EQ(heard[0].lParam, reinterpret_cast<LPARAM>(&data));

    // Row 341's buttons are 2047, 2048 and 2049: the last is past the list's commands.
    for (int i = 1; i <= 341; ++i)
        list.InsertItem(0, L"", L"x", L"", 0);
    // 1024 plus 3 times 341 is 2047, so 2048 is that row's hang-up command and still reported,
    // while 2049 is ignored.
    list.SendMessage(WM_COMMAND, 2048, 0);
    list.SendMessage(WM_COMMAND, 2049, 0);
    heard = Notices();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, WPARAM((341u << 16) | eSLHangUp));
}

TEST_F(List, ARightClickSelectsAndADoubleClickLeavesTheSelection)
{
    list.InsertItem(0, L"", L"a", L"", 0);
    list.InsertItem(1, L"", L"b", L"", 0);
    const HWND h = list.GetSafeHwnd();
    // The click at y 45 falls on row 1, so the notice must carry id 1 in its upper half.
    kit::Click(h, 60, 45, Qt::RightButton); // row 1 (y 39..67)
    auto heard = Notices();
    // Only the last notice is compared below, so this guards against reading from an empty list.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().wParam, WPARAM((1u << 16) | eSLRightClick));
    EXPECT_TRUE(list.Model().Find(1)->uState & eSLRowSelected);
    // The double click itself leaves the selection to the press before it.
    list.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(60, 20)); // row 0
    heard = Notices();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().wParam, WPARAM((0u << 16) | eSLDoubleClick));
    // Row 0 was double-clicked and is the row reported, but row 1 is still the selected one.
    EXPECT_TRUE(list.Model().Find(1)->uState & eSLRowSelected);
    EXPECT_FALSE(list.Model().Find(0)->uState & eSLRowSelected);
    // Keyboard selection wraps and posts nothing.
    MSG down{h, WM_KEYDOWN, VK_DOWN, 0, 0, {}};
    // The key message is passed through RelayEvent instead of being sent to the window. Down from
    // row 1, the last one, wraps to row 0.
    list.RelayEvent(&down);
    EXPECT_TRUE(list.Model().Find(0)->uState & eSLRowSelected);
    EXPECT_FALSE(list.Model().Find(1)->uState & eSLRowSelected);
    EXPECT_TRUE(Notices().empty());
}

} // namespace
