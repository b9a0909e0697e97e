// The report list with per-cell editors: its scaled and lockable header, the rows' records,
// check boxes by click and by header, the hover notices, tips, the drop-down and edit flows,
// the arrows over disabled rows, and what it paints.
#include "XCombo.h"
#include "XEdit.h"
#include "XListCtrl.h"
#include "common/skin_fake.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr int kListId = 601;

// A list subclassed from a dialog item of a framework parent that reflects the rows' measuring
// and drawing; the spy records what the list tells its owner.
struct XListBench {
    Spy spy{460, 360,
            {WM_XLIST_COMBO_DONE, WM_XLIST_EDIT_DONE, WM_XLIST_CHECK_CLICKED, WM_XLIST_CELL_HOVER}};
    std::shared_ptr<CWnd> host = FrameworkParent(spy);
    CXListCtrl list;

    // Columns have to come before rows: InsertColumn returns -1 once the list holds a row, because
    // each row's records are made for the columns there are.
    explicit XListBench(int rows = 6, int columns = 3, DWORD style = WS_BORDER | LVS_SHOWSELALWAYS)
    {
        list.SubclassWindow(
            spy.Child(L"SysListView32", WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | style, 10, 10,
                      400, 300, kListId));
        list.SetHeaderHeight(1.2f);
        for (int c = 0; c < columns; ++c)
            list.InsertColumn(c, (L"列" + std::to_wstring(c)).c_str(), LVCFMT_LEFT, 110);
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        for (int r = 0; r < rows; ++r) {
            list.InsertItem(r, (L"行" + std::to_wstring(r)).c_str());
            for (int c = 1; c < columns; ++c)
                list.SetItemText(r, c, CString((L"格" + std::to_wstring(r) + L"," + std::to_wstring(c)).c_str()));
        }
        kit::PumpMessages(20);
    }
    // The window is destroyed while the spy and the framework parent still exist. A test may have
    // destroyed it already, hence the check.
    ~XListBench()
    {
        if (list.GetSafeHwnd())
            list.DestroyWindow();
    }
    HWND hwnd() const { return list.GetSafeHwnd(); }
    CRect CellRect(int row, int column)
    {
        CRect rc;
        list.GetSubItemRect(row, column, LVIR_BOUNDS, rc);
        return rc;
    }
    // Works only for cells in view, since the click goes to the centre of the cell's rectangle in
    // the list's client area.
    void ClickCell(int row, int column)
    {
        const CPoint c = CellRect(row, column).CenterPoint();
        kit::Click(hwnd(), c.x, c.y);
        kit::PumpMessages(10);
    }
    int HeaderHeight()
    {
        CRect rc;
        list.GetXHeader().GetWindowRect(&rc);
        return rc.Height();
    }
    // Turns column 0 into check boxes with a header check box in state `header`.
    void CheckColumn(int header, std::initializer_list<int> states)
    {
        // SetItemCheckedState does not recompute the header box, so the state set here stays even
        // when the rows disagree with it. A state of -1 leaves the row without a check box.
        list.SetHeaderCheckedState(0, header);
        int r = 0;
        for (int s : states)
            list.SetItemCheckedState(r++, 0, s);
    }
    // Drops what the spy has heard so far, so that a later count covers the next action alone.
    void Forget() { spy.heard.clear(); }
};

// An array whose destruction the test can count.
struct CountedArray : CStringArray {
    static int alive;
    CountedArray(std::initializer_list<const wchar_t*> items)
    {
        ++alive;
        for (const wchar_t* s : items)
            Add(s);
    }
    // The destructor is virtual from CObject on, so an array the list deletes through a
    // CStringArray pointer is counted as well.
    ~CountedArray() override { --alive; }
};
int CountedArray::alive = 0;

} // namespace

// --- header and data -----------------------------------------------------------------------------------------

TEST(XListHeader, ScalesTheLayoutHeightAndRowsStartUnderIt)
{
    XListBench b;
    // A font 13 pixels high gives the layer's header 20 pixels.
    CFont font;
    font.CreateFont(13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    b.list.GetXHeader().SetFont(&font);
    b.list.GetXHeader().m_bHeightScale = FALSE;
    b.list.SetRowHeigt(0);
    // With scaling off the bench's factor of 1.2 has no effect. Switched on, it gives 20 * 1.2 =
    // 24, and the factor 1.5 below gives 30.
    EXPECT_EQ(b.HeaderHeight(), 20);
    b.list.GetXHeader().m_bHeightScale = TRUE;
    b.list.SetRowHeigt(0);
    EXPECT_EQ(b.HeaderHeight(), 24);
    CRect row0;
    b.list.GetItemRect(0, &row0, LVIR_BOUNDS);
    // The first row starts exactly where the scaled header ends; a header that grew without moving
    // the rows would cover part of row 0.
    EXPECT_EQ(row0.top, 24);

    b.list.SetHeaderHeight(1.5f);
    b.list.SetRowHeigt(0);
    EXPECT_EQ(b.HeaderHeight(), 30);
    // The font is a local that ends before the bench does, so the header must stop using it here.
    b.list.GetXHeader().SetFont(nullptr);
}

TEST(XListHeader, LockRefusesTrackingAndKeepsTheWidths)
{
    for (BOOL lock : {FALSE, TRUE}) {
        XListBench b;
        b.list.GetXHeader().SetHeaderLock(lock);
        HWND header = b.list.GetXHeader().GetSafeHwnd();
        NMHEADERW nm;
        nm.hdr.hwndFrom = header;
        nm.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(header));
        nm.hdr.code = HDN_BEGINTRACKW;
        nm.iItem = 0;
        // The header asks its parent, the list, before a drag begins, and a result of TRUE forbids
        // it. The answer is therefore the lock itself.
        EXPECT_EQ(::SendMessageW(b.hwnd(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)), LRESULT(lock))
            << "lock " << lock;

        const int before = b.list.GetColumnWidth(0);
        CRect item;
        b.list.GetXHeader().GetItemRect(0, &item);
        // Takes hold of the divider one pixel inside the column's right edge and drags it 30
        // pixels to the right.
        kit::MouseDown(header, item.right - 1, item.Height() / 2);
        kit::MouseMove(header, item.right + 29, item.Height() / 2);
        kit::MouseUp(header, item.right + 29, item.Height() / 2);
        kit::PumpMessages(10);
        if (lock) {
            EXPECT_EQ(b.list.GetColumnWidth(0), before);
        } else {
            // Only growth is checked, not the exact 30 pixels.
            EXPECT_GT(b.list.GetColumnWidth(0), before);
        }
    }
}

TEST(XListData, WidthsRowHeightAndTextLimits)
{
    XListBench b;
    b.list.SetColumnWidth(0, 100);
    // SetColumnWidth adds 12 pixels to the width asked for, so 100 reads back as 112. A caller
    // that writes back a width it has read would widen the column each time.
    EXPECT_EQ(b.list.GetColumnWidth(0), 112);

    b.list.SetRowHeigt(40);
    CRect row;
    b.list.GetItemRect(0, &row, LVIR_BOUNDS);
    // The 40 asked for is not taken over, and the rows are 25 high; the extended list, by
    // contrast, follows its SetRowHeigt.
    EXPECT_EQ(row.Height(), 25);

    const CString longText(L'字', 300);
    const int r = b.list.InsertItem(b.list.GetItemCount(), longText);
    // Longer texts are cut to 255 characters without an error: the insert still returns the new
    // row.
    EXPECT_EQ(b.list.GetItemText(r, 0), longText.Left(255));
    EXPECT_EQ(b.list.InsertItem(-1, L"x"), -1);
}

TEST(XListData, ComboBoxInitialEntryAndTheArraysTheCellsOwn)
{
    // The counter is static and would carry over from an earlier test.
    CountedArray::alive = 0;
    {
        XListBench b;
        struct Case {
            const char* rule;
            std::initializer_list<const wchar_t*> items;
            int sel;
            const wchar_t* shown;
        } cases[] = {
            {"a selection outside the array shows entry 0", {L"甲", L"乙", L"丙"}, 7, L"甲"},
            {"a selection inside shows its entry", {L"甲", L"乙", L"丙"}, 2, L"丙"},
            {"an empty array empties the cell", {}, 0, L""},
        };
        int row = 0;
        for (const Case& k : cases) {
            // Allocated with new because a successful SetComboBox hands the array to the list,
            // which deletes it later. The caller keeps a pointer but no ownership.
            auto* a = new CountedArray(k.items);
            EXPECT_TRUE(b.list.SetComboBox(row, 1, TRUE, a, 5, k.sel)) << k.rule;
            EXPECT_EQ(b.list.GetComboText(row, 1), CString(k.shown)) << k.rule;
            ++row;
        }
        EXPECT_EQ(CountedArray::alive, 3);
        EXPECT_FALSE(b.list.SetComboBox(0, 1, TRUE, nullptr, 5, 0));
        {
            // This array lives on the stack, so a call that fails must leave ownership with the
            // caller; deleting it from the list would be an error.
            CountedArray refused({L"x"});
            EXPECT_FALSE(b.list.SetComboBox(99, 1, TRUE, &refused, 5, 0));
        }

        // A second array for a cell frees the one the list held; turning the drop-down off
        // frees it too and leaves the new one to the caller.
        b.list.SetComboBox(0, 1, TRUE, new CountedArray({L"丁"}), 5, 0);
        EXPECT_EQ(CountedArray::alive, 3);
        CountedArray callers({L"戊"});
        // Counting: three were held, turning the drop-down off frees the one of row 0, and the
        // caller's own makes three again.
        b.list.SetComboBox(0, 1, FALSE, &callers, 5, 0);
        EXPECT_EQ(CountedArray::alive, 3);  // two the list holds and the caller's own

        // Sorting is ascending without regard to case.
        auto* sorted = new CountedArray({L"beta", L"Alpha", L"gamma"});
        b.list.SetComboBox(3, 1, TRUE, sorted, 5, 0, TRUE);
        // The array itself is sorted in place, and selection 0 then means the first entry after
        // sorting: "Alpha", not the "beta" it was built with.
        EXPECT_EQ(sorted->GetAt(0), CString(L"Alpha"));
        EXPECT_EQ(b.list.GetComboText(3, 1), CString(L"Alpha"));
        EXPECT_EQ(CountedArray::alive, 4);
        // Deleting the row frees its array, so the pointer sorted must not be used after this.
        b.list.DeleteItem(3);
        EXPECT_EQ(CountedArray::alive, 3);

        // The very array a cell holds, handed back with the drop-down off, is the caller's
        // again: the list does not free it under the caller.
        auto* back = new CountedArray({L"己"});
        b.list.SetComboBox(1, 1, TRUE, back, 5, 0);
        // The new array makes five at most for a moment, but never more than that matters: what
        // counts is that the one row 1 held before is gone, which leaves three.
        EXPECT_EQ(CountedArray::alive, 3);
        b.list.SetComboBox(1, 1, FALSE, back, 5, 0);
        EXPECT_EQ(CountedArray::alive, 3);
        delete back;
        // What remains is the array of row 2 and the caller's own on the stack.
        EXPECT_EQ(CountedArray::alive, 2);
    }
    // The window's end deletes every row's arrays.
    EXPECT_EQ(CountedArray::alive, 0);
}

TEST(XListData, RecordsStayTheControlsItemData)
{
    XListBench b(0);
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<LPWSTR>(L"a");
    item.lParam = 4711;
    EXPECT_EQ(b.list.InsertItem(&item), 0);
    EXPECT_EQ(b.list.GetItemData(0), DWORD_PTR(4711));
    // The qualified call goes past the list's own GetItemData to the control. There the item data
    // is the pointer to the row's records, while the owner's value is kept inside the records.
    EXPECT_EQ(b.list.CListCtrl::GetItemData(0), reinterpret_cast<DWORD_PTR>(b.list.RecordsOf(0)));
    EXPECT_EQ(b.list.FindDataItem(4711), 0);

    // An owner's value set through SetItem lands in the first record, the records stay.
    item.lParam = 99;
    item.mask = LVIF_PARAM;
    // If this value went straight to the control it would overwrite the pointer to the records,
    // and each later access to the row would fail.
    EXPECT_EQ(b.list.SetItem(&item), 1);
    EXPECT_EQ(b.list.GetItemData(0), DWORD_PTR(99));
    EXPECT_EQ(b.list.CListCtrl::GetItemData(0), reinterpret_cast<DWORD_PTR>(b.list.RecordsOf(0)));

    // Columns only before the first row: every row's records cover every column.
    EXPECT_EQ(b.list.InsertColumn(3, L"late"), -1);
    EXPECT_EQ(b.list.GetColumns(), 3);
    b.list.DeleteAllItems();
    // With the rows gone the same column is accepted, and the return value is its index.
    EXPECT_EQ(b.list.InsertColumn(3, L"now", LVCFMT_LEFT, 40), 3);
}

TEST(XListData, InvalidCellsGiveTheFailureValue)
{
    XListBench b(2);
    // Both start at 1 so that the zeros expected below prove the failing call writes them.
    COLORREF t = 1, bk = 1;
    // Two rows and three columns: each pair breaks one limit only, the row below 0 or at 2, the
    // column below 0 or at 3.
    for (auto [row, column] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 3}}) {
        EXPECT_EQ(b.list.GetCheckbox(row, column), -1);
        EXPECT_FALSE(b.list.SetEdit(row, column));
        EXPECT_FALSE(b.list.GetItemColors(row, column, t, bk));
        EXPECT_EQ(t, 0u);
        EXPECT_EQ(bk, 0u);
        EXPECT_TRUE(b.list.GetItemToolTipText(row, column).IsEmpty());
        EXPECT_TRUE(b.list.GetComboText(row, column).IsEmpty());
    }
    EXPECT_EQ(b.list.GetHeaderCheckedState(3), -1);
    EXPECT_EQ(b.list.CountCheckedItems(5), 0);
    EXPECT_FALSE(b.list.GetEnabled(7));
    EXPECT_EQ(b.list.GetItemData(7), DWORD_PTR(0));
    EXPECT_FALSE(b.list.DeleteItem(2));
}

TEST(XListData, SetCheckboxKeepsTheHeaderBoxInStep)
{
    XListBench b(3);
    b.CheckColumn(1, {1, 1, 0});
    b.list.SetCheckbox(2, 0, 1);
    // Header state 2 means checked and 1 unchecked. The third box completes the column, so the
    // header goes to 2, and clearing one box takes it back to 1.
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 2);
    b.list.SetCheckbox(0, 0, 0);
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 1);
    b.list.SetItemCheckedState(0, 0, 1);
    // All three rows are checked again, yet the header stays at 1: SetItemCheckedState changes the
    // cell alone, where SetCheckbox also updates the header.
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 1);
    b.list.SetCheckAllItem(0);
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 1);
    EXPECT_EQ(b.list.CountCheckedItems(0), 0);
}

// --- check boxes by the mouse ----------------------------------------------------------------------------------

TEST(XListChecks, ClickTogglesSendsAndSetsTheHeader)
{
    XListBench b(5);
    b.CheckColumn(2, {1, 1, 1, 1, 1});
    b.Forget();
    b.ClickCell(3, 0);
    auto heard = b.spy.Of(WM_XLIST_CHECK_CLICKED);
    ASSERT_EQ(heard.size(), 1u);
    // The row is in the low word and the column in the high word, so row 3 of column 0 is just 3.
    // lParam is the new state, here 0 for unchecked.
    EXPECT_EQ(heard[0].wParam, WPARAM(0x00000003));
    EXPECT_EQ(heard[0].lParam, LPARAM(0));
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 1);
    // A click by the user marks both the cell and the list as modified.
    EXPECT_TRUE(b.list.GetModified(3, 0));
    EXPECT_TRUE(b.list.GetListModified());

    // Checking the last unchecked row checks the header box.
    b.ClickCell(3, 0);
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 2);
    EXPECT_EQ(b.spy.Of(WM_XLIST_CHECK_CLICKED).back().lParam, LPARAM(1));
}

TEST(XListChecks, HeaderClickChecksOrUnchecksTheColumnSilently)
{
    XListBench b(4);
    b.CheckColumn(1, {0, 1, 0, -1});
    b.Forget();
    CRect item;
    b.list.GetXHeader().GetItemRect(0, &item);
    kit::Click(b.list.GetXHeader().GetSafeHwnd(), item.CenterPoint().x, item.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 2);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(b.list.GetCheckbox(r, 0), 1) << r;
    // A cell without a check box is skipped and does not keep the header from being checked.
    EXPECT_EQ(b.list.GetCheckbox(3, 0), -1);
    // Unlike a click on a cell's box, the header's click sends no notice per row, so an owner that
    // follows the boxes by these notices does not hear of it.
    EXPECT_TRUE(b.spy.Of(WM_XLIST_CHECK_CLICKED).empty());

    kit::Click(b.list.GetXHeader().GetSafeHwnd(), item.CenterPoint().x, item.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 1);
    EXPECT_EQ(b.list.CountCheckedItems(0), 0);
}

TEST(XListChecks, HeaderDoubleClickCountsAsTwoPresses)
{
    XListBench b(2);
    b.CheckColumn(1, {0, 0});
    CRect item;
    b.list.GetXHeader().GetItemRect(0, &item);
    kit::DoubleClick(b.list.GetXHeader().GetSafeHwnd(), item.CenterPoint().x, item.CenterPoint().y);
    kit::PumpMessages(10);
    // The second press toggles the column back.
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 1);
    EXPECT_EQ(b.list.CountCheckedItems(0), 0);
    // The states alone would look the same if the double click had been ignored; the modified flag
    // shows that the boxes did change and change back.
    EXPECT_TRUE(b.list.GetModified(0, 0));
}

TEST(XListChecks, DisabledRowIgnoresEveryClick)
{
    XListBench b(4);
    b.CheckColumn(1, {0, 0, 0, 0});
    b.list.SetEnabled(1, FALSE);
    b.list.SetCurSel(0);
    b.Forget();
    b.ClickCell(1, 0);
    const CPoint c = b.CellRect(1, 1).CenterPoint();
    // The right button is tried on another column, away from the check box: a disabled row must
    // not take the selection with either button.
    kit::Click(b.hwnd(), c.x, c.y, Qt::RightButton);
    kit::PumpMessages(10);
    EXPECT_EQ(b.list.GetCheckbox(1, 0), 0);
    EXPECT_TRUE(b.spy.Of(WM_XLIST_CHECK_CLICKED).empty());
    EXPECT_EQ(b.list.GetCurSel(), 0);
}

TEST(XListChecks, CheckAllMessageLeavesHeadersAndFlags)
{
    XListBench b(3);
    b.CheckColumn(1, {0, 0, -1});
    b.list.SetItemCheckedState(0, 2, 0);
    // lParam is the state to set. The message reaches the boxes of every column, here 0 and 2, and
    // passes over cells without one.
    b.list.SendMessage(WM_USER + 1, 0, 1);
    EXPECT_EQ(b.list.GetCheckbox(0, 0), 1);
    EXPECT_EQ(b.list.GetCheckbox(1, 0), 1);
    EXPECT_EQ(b.list.GetCheckbox(2, 0), -1);
    EXPECT_EQ(b.list.GetCheckbox(0, 2), 1);
    // The header stays unchecked though each box below it is checked, and nothing counts as
    // modified: this is a change by the program and not by the user.
    EXPECT_EQ(b.list.GetHeaderCheckedState(0), 1);
    EXPECT_FALSE(b.list.GetModified(0, 0));
    EXPECT_FALSE(b.list.GetListModified());
}

// --- hover, tips, editors, keys --------------------------------------------------------------------------------

TEST(XListHover, NewCellPostsTwiceThenOncePerMove)
{
    XListBench b(4);
    auto hovers = [&](int row, int column) {
        int n = 0;
        for (const Message& m : b.spy.Of(WM_XLIST_CELL_HOVER))
            n += m.wParam == WPARAM(MAKELONG(row, column)) ? 1 : 0;
        return n;
    };
    const CRect a = b.CellRect(2, 1), c = b.CellRect(2, 2);
    // Puts the pointer on a neighbouring cell first, so that the next move is certain to change
    // the cell.
    kit::MouseMove(b.hwnd(), a.CenterPoint().x, a.CenterPoint().y);
    kit::PumpMessages(10);
    b.Forget();
    kit::MouseMove(b.hwnd(), c.CenterPoint().x, c.CenterPoint().y);
    kit::PumpMessages(10);
    // Entering a cell gives two notices and moving within it gives one, so an owner has to put up
    // with the same cell being reported again.
    EXPECT_EQ(hovers(2, 2), 2);
    b.Forget();
    kit::MouseMove(b.hwnd(), c.CenterPoint().x + 3, c.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_EQ(hovers(2, 2), 1);
    b.Forget();
    CRect last;
    b.list.GetItemRect(3, &last, LVIR_BOUNDS);
    kit::MouseMove(b.hwnd(), c.CenterPoint().x, last.bottom + 20);
    kit::PumpMessages(10);
    EXPECT_TRUE(b.spy.Of(WM_XLIST_CELL_HOVER).empty());
}

TEST(XListTips, ToolIdsAndTheTipTextCut)
{
    XListBench b(4);
    const CString tip(L'提', 100);
    b.list.SetItemToolTipText(2, 1, tip);
    const CPoint c = b.CellRect(2, 1).CenterPoint();
    TOOLINFOW info{};
    // The id is row * 1000 + column + 1: cell (2, 1) gives 2002. The added 1 keeps cell (0, 0)
    // away from id 0.
    EXPECT_EQ(b.list.OnToolHitTest(c, &info), INT_PTR(2 * 1000 + 1 + 1));
    // The text is not handed over here; the tooltip asks for it later through TTN_NEEDTEXT.
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKW);
    CRect last;
    b.list.GetItemRect(3, &last, LVIR_BOUNDS);
    EXPECT_EQ(b.list.OnToolHitTest(CPoint(c.x, last.bottom + 20), &info), INT_PTR(-1));

    // The list has to know which cell is under the pointer: the id passed below is 2001, not the
    // 2002 of the hit test, and the text expected is still that of cell (2, 1).
    kit::MouseMove(b.hwnd(), c.x, c.y);
    kit::PumpMessages(10);
    NMTTDISPINFOW disp;
    disp.hdr.code = TTN_NEEDTEXTW;
    LRESULT result = 1;
    EXPECT_FALSE(b.list.OnToolTipText(2001, &disp.hdr, &result));
    EXPECT_EQ(result, 0);
    // szText holds 80 characters with the terminating zero, so 79 of the 100 remain.
    EXPECT_EQ(CString(disp.szText), tip.Left(79));
}

TEST(XListEditors, ChoosingTheShownEntrySendsDoneAndKeepsTheFlags)
{
    XListBench b(3);
    b.list.SetComboBox(1, 1, TRUE, new CountedArray({L"甲", L"乙", L"丙"}), 5, 1);
    b.Forget();
    b.ClickCell(1, 1);
    CXCombo* combo = b.list.GetOpenCombo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCurSel(), 1);
    // The list holds back its updates while the drop-down is open; the lock has to end with it,
    // which the next test checks for a cancel and a destroyed window.
    EXPECT_TRUE(b.list.UpdatesLocked());
    // Completes the choice without touching the selection, as if the user had picked the entry
    // already shown.
    combo->OnCompleteChoice();
    // The notice comes through the message queue, so the test pumps until it is there.
    ASSERT_TRUE(kit::PumpUntil([&] { return !b.spy.Of(WM_XLIST_COMBO_DONE).empty(); }, 2000));
    EXPECT_EQ(b.spy.Of(WM_XLIST_COMBO_DONE)[0].wParam, WPARAM(MAKELONG(1, 1)));
    EXPECT_EQ(b.list.GetOpenCombo(), nullptr);
    // Choosing the same entry still reports to the owner but changes nothing, so neither the cell
    // nor the list is marked.
    EXPECT_FALSE(b.list.GetModified(1, 1));
    EXPECT_FALSE(b.list.GetListModified());
    EXPECT_EQ(b.list.GetComboText(1, 1), CString(L"乙"));

    // Another entry changes the cell and marks it.
    b.ClickCell(1, 1);
    ASSERT_NE(b.list.GetOpenCombo(), nullptr);
    b.list.GetOpenCombo()->SetCurSel(2);
    b.list.GetOpenCombo()->OnCompleteChoice();
    ASSERT_TRUE(kit::PumpUntil([&] { return b.list.GetOpenCombo() == nullptr; }, 2000));
    EXPECT_EQ(b.list.GetComboText(1, 1), CString(L"丙"));
    EXPECT_TRUE(b.list.GetModified(1, 1));
}

TEST(XListEditors, UpdateLockEndsOnCancelAndOnDestroy)
{
    {
        XListBench b(3);
        b.list.SetComboBox(0, 1, TRUE, new CountedArray({L"甲"}), 5, 0);
        b.ClickCell(0, 1);
        // Stops the timer that would also lift the lock, so that the cancel itself has to do it.
        b.list.KillTimer(CXListCore::kTimerUnlock);
        ASSERT_TRUE(b.list.UpdatesLocked());
        b.list.SendMessage(WM_XCOMBOLIST_VK_ESCAPE);
        ASSERT_TRUE(kit::PumpUntil([&] { return b.list.GetOpenCombo() == nullptr; }, 2000));
        EXPECT_FALSE(b.list.UpdatesLocked());
        EXPECT_TRUE(b.spy.Of(WM_XLIST_COMBO_DONE).empty());
    }
    {
        XListBench b(3);
        b.list.SetComboBox(0, 1, TRUE, new CountedArray({L"甲"}), 5, 0);
        b.ClickCell(0, 1);
        b.list.KillTimer(CXListCore::kTimerUnlock);
        ASSERT_TRUE(b.list.UpdatesLocked());
        // Ends the window with the drop-down still open: both the lock and the pointer to the
        // combo must be cleared. The bench's destructor then finds no window and does nothing.
        b.list.DestroyWindow();
        EXPECT_FALSE(b.list.UpdatesLocked());
        EXPECT_EQ(b.list.GetOpenCombo(), nullptr);
    }
}

TEST(XListEditors, EditEndsStoringOrEscapeRestores)
{
    enum End { kEnter, kEscape, kFocusLost };
    // done is the number of WM_XLIST_EDIT_DONE notices. They say that the edit ended, not that the
    // text changed, since unchanged text sends one too; Escape sends none.
    struct Case {
        const char* rule;
        End end;
        const wchar_t* typed;
        const wchar_t* stored;
        size_t done;
        BOOL modified;
    } cases[] = {
        {"Enter keeps the new text and marks the cell", kEnter, L"新的", L"新的", 1, TRUE},
        {"unchanged text still reports, unmarked", kEnter, L"格1,1", L"格1,1", 1, FALSE},
        {"the focus lost keeps the text", kFocusLost, L"别处", L"别处", 1, TRUE},
        {"Escape restores and sends nothing", kEscape, L"丢掉", L"格1,1", 0, FALSE},
    };
    for (const Case& k : cases) {
        XListBench b(3);
        b.list.SetEdit(1, 1);
        b.ClickCell(1, 1);
        CWnd* edit = b.list.GetOpenEdit();
        ASSERT_NE(edit, nullptr) << k.rule;
        edit->SetWindowText(k.typed);
        // Scroll bars do nothing while the edit is open.
        b.list.SendMessage(WM_VSCROLL, SB_LINEDOWN);
        EXPECT_EQ(b.list.GetTopIndex(), 0) << k.rule;
        // Moving the focus to the parent ends the edit just as Enter does, without a key reaching
        // it.
        if (k.end == kFocusLost)
            b.spy.wnd()->SetFocus();
        else
            kit::KeyPress(edit->GetSafeHwnd(), k.end == kEscape ? Qt::Key_Escape : Qt::Key_Return);
        kit::PumpMessages(10);
        EXPECT_EQ(b.list.GetOpenEdit(), nullptr) << k.rule;
        EXPECT_EQ(b.list.GetItemText(1, 1), CString(k.stored)) << k.rule;
        EXPECT_EQ(b.spy.Of(WM_XLIST_EDIT_DONE).size(), k.done) << k.rule;
        EXPECT_EQ(b.list.GetModified(1, 1), k.modified) << k.rule;
    }
}

TEST(XListKeys, ArrowsStepOverDisabledRows)
{
    // Each case sets which rows are enabled, where the selection starts and where it has to land.
    // With {1, 0, 0, 0} from row 1, Down meets row 2, finds nothing enabled below and turns back
    // to row 0.
    struct Case {
        const char* rule;
        std::vector<BOOL> enabled;
        int from;
        int key;
        int lands;
    } cases[] = {
        {"down onto a disabled row: the next enabled below", {1, 0, 1, 1}, 0, Qt::Key_Down, 2},
        {"none below: the nearest enabled above", {1, 0, 0, 0}, 1, Qt::Key_Down, 0},
        {"none at all: the row selected before", {0, 0, 0}, 0, Qt::Key_Down, 0},
        {"up onto a disabled row: the next enabled above", {1, 0, 1}, 2, Qt::Key_Up, 0},
        {"up with none above: the first enabled from the top", {0, 0, 1, 1}, 2, Qt::Key_Up, 2},
        {"an enabled row stays", {1, 1, 1}, 0, Qt::Key_Down, 1},
    };
    for (const Case& k : cases) {
        XListBench b(int(k.enabled.size()));
        for (size_t r = 0; r < k.enabled.size(); ++r)
            b.list.SetEnabled(int(r), k.enabled[r]);
        b.list.SetFocus();
        // Setting the selection by program works on a disabled row too, as two of the cases need;
        // just the key's landing place is corrected.
        b.list.SetCurSel(k.from);
        kit::KeyPress(b.hwnd(), k.key);
        kit::PumpMessages(10);
        EXPECT_EQ(b.list.GetCurSel(), k.lands) << k.rule;
    }
}

// --- drawing -------------------------------------------------------------------------------------------------------

TEST(XListDrawing, ProgressSplitsAtTheBarEdge)
{
    XListBench b(3);
    // 188 plus the 12 pixels SetColumnWidth adds.
    b.list.SetColumnWidth(1, 188);  // 200 wide
    b.list.SetProgress(0, 1);
    b.list.UpdateProgress(0, 1, 40);
    b.list.SetProgress(1, 1);
    kit::PumpMessages(20);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    CRect cell = b.CellRect(0, 1);
    const int left = cell.left + 1, barTop = cell.top + 1;
    // The bar's width is the cell's inner width times the percentage, in whole pixels: a cell 200
    // wide gives 198 * 40 / 100 = 79. The pixels on both sides of that edge are then compared.
    const int barRight = left + 1 - 1 + (cell.right - left - 1) * 40 / 100;
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), left + 2, barTop + 1), highlight);
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), barRight - 1, barTop + 1), highlight);
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), barRight + 1, barTop + 1), CXListCore::kProgressBack);
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), left, cell.top + 5), RGB(0, 0, 0));

    // Row 1 has a progress bar that was never updated, so none of the highlight colour may appear
    // across it.
    cell = b.CellRect(1, 1);
    for (int x = cell.left + 2; x < cell.right - 2; x += 3)
        EXPECT_NE(kit::SurfacePixel(b.hwnd(), x, cell.top + 3), highlight) << x;
}

TEST(XListDrawing, ProgressTextIsAFormatOnlyWhenItsSoleConversionIsOnePercentD)
{
    // An empty text shows the percentage itself. "%%" beside the one "%d" is allowed and prints a
    // percent sign, while a width as in "%5d", a second "%d", another conversion or a lone "%"
    // makes the whole text literal.
    struct Case {
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {L"", L"40%"},
        {L"%d%% 完成", L"40% 完成"},
        {L"已完成 %d", L"已完成 40"},
        {L"%s", L"%s"},
        {L"%d/%d", L"%d/%d"},
        {L"%5d", L"%5d"},
        {L"100%", L"100%"},
        {L"%n%d", L"%n%d"},
        {L"无格式", L"无格式"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CXListCore::ProgressLabel(k.text, 40), CString(k.shown)) << vl::WideToUtf8(k.text);

    // Drawn, a text with conversions the percent cannot fill is only text.
    XListBench b(3);
    // Taken as a format, each "%s" would read an argument as a pointer to text, while the label
    // has just a number to offer. The bar has to be painted as usual.
    b.list.SetProgress(0, 1, TRUE, L"%s%s%s");
    b.list.UpdateProgress(0, 1, 40);
    kit::PumpMessages(20);
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), b.CellRect(0, 1).left + 3, b.CellRect(0, 1).top + 2),
              ::GetSysColor(COLOR_HIGHLIGHT));
}

TEST(XListDrawing, CheckBoxesAndTheirMarks)
{
    XListBench b(3);
    b.list.SetCheckbox(0, 1, 1);
    // Emptied after the box is set, so this cell has a box without text; row 1 keeps its text for
    // the other placement.
    b.list.SetItemText(0, 1, CString());
    b.list.SetCheckbox(1, 1, 1);
    b.list.SetEnabled(1, FALSE);
    kit::PumpMessages(20);
    // An empty text centres the box; a text puts it 5 pixels in.
    CRect cell = b.CellRect(0, 1);
    // The box is 15 pixels high and centred in the row: in a row of 25 it starts (25 - 15) / 2 = 5
    // below the cell's top. Sideways it starts 8 left of the middle.
    int boxLeft = cell.left + cell.Width() / 2 - 8, boxTop = cell.top + (cell.Height() - 15) / 2;
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), boxLeft, boxTop + 7), CXListCore::kCheckFrame);
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), boxLeft + 9, boxTop + 4), CXListCore::kCheckMark);
    cell = b.CellRect(1, 1);
    boxLeft = cell.left + 5;
    boxTop = cell.top + (cell.Height() - 15) / 2;
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), boxLeft, boxTop + 7), CXListCore::kCheckFrame);
    // A disabled row changes the colour of the mark to grey, while the frame keeps its colour.
    EXPECT_EQ(kit::SurfacePixel(b.hwnd(), boxLeft + 9, boxTop + 4), ::GetSysColor(COLOR_GRAYTEXT));
}

TEST(XListDrawing, BorderFollowsTheFocus)
{
    XListBench b(3);
    auto redraw = [&] {
        // RDW_FRAME is needed because the border belongs to the non-client area, which a plain
        // invalidation does not repaint.
        b.list.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        kit::PumpMessages(10);
    };
    // Edges two pixels wide show both rings.
    b.list.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    b.list.SetFocus();
    redraw();
    CRect w;
    b.list.GetWindowRect(&w);
    // WindowPixel counts from the window's corner, so x = 0 is the outer ring and x = 1 the inner
    // one.
    EXPECT_EQ(WindowPixel(b.hwnd(), 0, 40), CXListCore::kBorderFocusOuter);
    EXPECT_EQ(WindowPixel(b.hwnd(), 1, 40), CXListCore::kBorderBlue);
    EXPECT_EQ(WindowPixel(b.hwnd(), w.Width() - 2, 40), CXListCore::kBorderBlue);

    b.spy.wnd()->SetFocus();
    redraw();
    // Without the focus the blue moves to the outer ring, and the inner ring and the corners turn
    // light.
    EXPECT_EQ(WindowPixel(b.hwnd(), 0, 40), CXListCore::kBorderBlue);
    EXPECT_EQ(WindowPixel(b.hwnd(), 0, 0), CXListCore::kBorderLight);
    EXPECT_EQ(WindowPixel(b.hwnd(), w.Width() - 1, w.Height() - 1), CXListCore::kBorderLight);
    EXPECT_EQ(WindowPixel(b.hwnd(), 1, 40), CXListCore::kBorderLight);
    EXPECT_EQ(WindowPixel(b.hwnd(), 40, 1), CXListCore::kBorderLight);
}

TEST(XListDrawing, EmptyListSaysSoTenPixelsUnderTheHeader)
{
    XListBench b(0);
    b.list.Invalidate();
    b.list.UpdateWindow();
    kit::PumpMessages(20);
    CRect item;
    b.list.GetXHeader().GetItemRect(0, &item);
    // The header sits at the top of the list's client area, so the bottom of its item also serves
    // as a height in the list.
    const int top = item.bottom + 10;
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    CRect client;
    b.list.GetClientRect(&client);
    // Pixels that differ from the window colour are counted apart: the ten rows right under the
    // header have to stay empty, the twenty after them must hold the text.
    int inked = 0, above = 0;
    for (int y = item.bottom; y < top + 20; ++y)
        for (int x = 0; x < client.right; ++x) {
            const bool ink = kit::SurfacePixel(b.hwnd(), x, y) != window;
            (y < top ? above : inked) += ink ? 1 : 0;
        }
    EXPECT_EQ(above, 0);
    EXPECT_GT(inked, 20);
}
