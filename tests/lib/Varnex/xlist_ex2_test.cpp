// The extended report list: cell buttons and their ids, the read-only edit with its hint and
// the notices of its end, a selection that clicks and arrows never move, the image strip and
// the row height.
#include "XListCtrlEx2.h"
#include "EditLimitText.h"
#include "list_res/list_test_ids.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// The order of the members matters: they are destroyed in reverse, so the list object goes before
// the framework parent and the spy whose window holds it.
struct Ex2Bench {
    Spy spy{500, 360, {WM_COMMAND, WM_XLIST_EDIT_DONE, WM_XLIST_CELL_HOVER}};
    std::shared_ptr<CWnd> host = FrameworkParent(spy);
    CXListCtrlEx2 list;

    explicit Ex2Bench(int rows = 5)
    {
        list.SubclassWindow(spy.Child(L"SysListView32",
                                      WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS, 10,
                                      10, 460, 300, 602));
        list.SetHeaderLock(TRUE);
        list.SetRowHeigt(20);
        for (int c = 0; c < 4; ++c)
            list.InsertColumn(c, (L"列" + std::to_wstring(c)).c_str(), LVCFMT_LEFT, 110);
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        for (int r = 0; r < rows; ++r) {
            list.InsertItem(r, (L"功能" + std::to_wstring(r)).c_str());
            for (int c = 1; c < 4; ++c)
                list.SetItemText(r, c, (L"值" + std::to_wstring(r) + std::to_wstring(c)).c_str());
        }
        kit::PumpMessages(20);
    }
    // Runs while the members still exist, so the list's window ends before its object and its
    // parent do. The check covers a window that is already gone.
    ~Ex2Bench()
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
    // Brings a child's screen rectangle into the list's client coordinates, the system CellRect
    // answers in, so that the two can be compared.
    CRect ChildRect(CWnd* child)
    {
        CRect rc;
        child->GetWindowRect(&rc);
        list.ScreenToClient(&rc);
        return rc;
    }
    void ClickAt(CPoint p)
    {
        kit::Click(hwnd(), p.x, p.y);
        kit::PumpMessages(10);
    }
};

} // namespace

TEST(XListEx2, ButtonEditPutsASquareButtonBesideTheEdit)
{
    Ex2Bench b;
    ASSERT_TRUE(b.list.SetButtonEdit(2, 3, L"浏览"));
    CButtonST* button = b.list.GetButton(2, 3);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->GetSafeHwnd());
    // The last two digits are the cell's row and column: (2, 3) gives 3023, and (2, 1) in the next
    // test gives 3021. The parent tells the buttons apart by this id.
    EXPECT_EQ(button->GetDlgCtrlID(), 3023);
    // For a button beside an edit the text given becomes the tooltip and the caption stays empty,
    // since the button is only about as wide as the row is high.
    EXPECT_EQ(button->GetTooltipText(), CString(L"浏览"));
    CString caption;
    button->GetWindowText(caption);
    EXPECT_TRUE(caption.IsEmpty());
    const CRect cell = b.CellRect(2, 3), square = b.ChildRect(button);
    // The button counts as square with two pixels more in width than in height.
    EXPECT_EQ(square.Width(), square.Height() + 2);
    EXPECT_GE(square.right, cell.right - 4);

    // The cell opens a read-only edit that stops short of the button.
    b.ClickAt(CPoint(cell.left + 10, cell.CenterPoint().y));
    auto* edit = dynamic_cast<CEditLimitText*>(b.list.GetOpenEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->GetStyle() & ES_READONLY);
    EXPECT_LE(b.ChildRect(edit).right, square.left);
    // The edit reports to the list, not to the list's parent; the list then tells its own owner.
    EXPECT_EQ(edit->GetNotifyWnd(), b.hwnd());

    // Refused for cells that are not there.
    EXPECT_FALSE(b.list.SetButton(9, 0, L"x"));
    EXPECT_FALSE(b.list.SetButtonEdit(0, 4, L"x"));
}

TEST(XListEx2, ButtonClicksReachTheParentAsCommands)
{
    Ex2Bench b;
    ASSERT_TRUE(b.list.SetButton(2, 1, L"试听"));
    CButtonST* button = b.list.GetButton(2, 1);
    ASSERT_NE(button, nullptr);
    CString caption;
    button->GetWindowText(caption);
    // Unlike the button beside an edit, this one shows the cell's own text as the bench wrote it,
    // not the text passed to SetButton.
    EXPECT_EQ(caption, CString(L"值21"));
    const CRect r = b.ChildRect(button);
    // The click is sent to the button's window, so it takes half the button's size and not its
    // place in the list.
    kit::Click(button->GetSafeHwnd(), r.Width() / 2, r.Height() / 2);
    ASSERT_TRUE(kit::PumpUntil([&] { return b.spy.Clicks(3021) > 0; }, 2000));
    const Message m = b.spy.Of(WM_COMMAND).back();
    EXPECT_EQ(LOWORD(m.wParam), 3021);
    // A high word of 0 is BN_CLICKED, so the parent can handle it like any dialog button.
    EXPECT_EQ(HIWORD(m.wParam), 0);

    // Captions switch; a cell without button refuses.
    EXPECT_TRUE(b.list.SetButtonText(2, 1, L"开启", SW_SHOW));
    button->GetWindowText(caption);
    EXPECT_EQ(caption, CString(L"开启"));
    EXPECT_FALSE(b.list.SetButtonText(1, 1, L"关闭", SW_SHOW));
    EXPECT_TRUE(b.list.SetItemButtonStyle(2, 1, 1, DT_CENTER, -1, -1));
    EXPECT_TRUE(button->HasBorder());
    EXPECT_EQ(button->GetTextAlign(), DWORD(DT_CENTER));
    EXPECT_FALSE(b.list.SetItemButtonStyle(2, 9, 1, 1, -1, -1));
}

TEST(XListEx2, HintEditEmptiesTheCellAndEndsWithNotices)
{
    Ex2Bench b;
    b.list.SetEditHintText(L"直接按键盘设置");
    b.list.SetEdit(1, 1, 1);
    const CRect cell = b.CellRect(1, 1);
    // An edit without a hint would end 2 pixels short of the cell's right edge: it starts 2 in and
    // is 4 narrower than the column.
    int usualRight = cell.left + 2 + b.list.GetColumnWidth(1) - 4;
    b.ClickAt(cell.CenterPoint());
    auto* edit = dynamic_cast<CEditLimitText*>(b.list.GetOpenEdit());
    ASSERT_NE(edit, nullptr);
    // The cell's text is already gone while the edit is open, so reading the cell at this point
    // does not give the value from before.
    EXPECT_TRUE(b.list.GetItemText(1, 1).IsEmpty());
    EXPECT_EQ(b.ChildRect(edit).right, usualRight - CXListCtrlEx2::kHintWidth);

    // The hint shows in blue in the 100 pixels the edit left free.
    kit::PumpMessages(20);
    // Counts clearly blue pixels rather than one exact colour, because smoothed glyph edges blend
    // with the background. The two rows at the cell's top and bottom are left out.
    int blue = 0;
    for (int x = usualRight - 100; x < usualRight; ++x)
        for (int y = cell.top + 2; y < cell.bottom - 2; ++y)
        {
            const COLORREF c = kit::SurfacePixel(b.hwnd(), x, y);
            blue += GetBValue(c) > 150 && GetRValue(c) < 110 && GetGValue(c) < 110 ? 1 : 0;
        }
    EXPECT_GT(blue, 10);

    // The page writes the keys into the edit; the focus loss stores them.
    EXPECT_TRUE(b.list.SetEditText(L"Ctrl+Alt+A"));
    // Cleared just before the focus moves, so the notices checked below all belong to the end of
    // the edit.
    b.spy.heard.clear();
    b.spy.wnd()->SetFocus();
    ASSERT_TRUE(kit::PumpUntil([&] { return b.list.GetOpenEdit() == nullptr; }, 2000));
    kit::PumpMessages(10);
    EXPECT_EQ(b.list.GetItemText(1, 1), CString(L"Ctrl+Alt+A"));
    auto done = b.spy.Of(WM_XLIST_EDIT_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].wParam, WPARAM(MAKELONG(1, 1)));
    // The end also sends a hover notice with wParam 8. Read as a cell that is row 8, column 0,
    // which this list of five rows does not have, so a handler must not take it for a real row.
    // Other hover notices may be among those heard, hence the search.
    bool hover8 = false;
    for (const Message& m : b.spy.Of(WM_XLIST_CELL_HOVER))
        hover8 = hover8 || (m.wParam == 8 && m.lParam == 0);
    EXPECT_TRUE(hover8);
    // With no edit open there is nothing to write to, so the call reports failure.
    EXPECT_FALSE(b.list.SetEditText(L"late"));
}

TEST(XListEx2, ClicksAndArrowsNeverMoveTheSelection)
{
    Ex2Bench b;
    b.list.SetCurSel(1);
    b.ClickAt(b.CellRect(3, 0).CenterPoint());
    EXPECT_EQ(b.list.GetCurSel(), 1);
    // The click still gives the list the keyboard focus, so the key presses below do reach it and
    // are turned down there.
    EXPECT_EQ(::GetFocus(), b.hwnd());
    kit::KeyPress(b.hwnd(), Qt::Key_Down);
    kit::PumpMessages(10);
    EXPECT_EQ(b.list.GetCurSel(), 1);
    kit::KeyPress(b.hwnd(), Qt::Key_Up);
    kit::PumpMessages(10);
    EXPECT_EQ(b.list.GetCurSel(), 1);
}

TEST(XListEx2, ImageStripAndRowHeight)
{
    Ex2Bench b;
    b.list.SetImageList(IDB_LIST_STRIP, 0);
    CImageList* images = b.list.GetImageList(LVSIL_SMALL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 5);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images->GetSafeHandle(), &cx, &cy);
    EXPECT_EQ(cx, 20);
    EXPECT_EQ(cy, 20);
    EXPECT_EQ(b.list.GetImage(-1), nullptr);
    EXPECT_NE(b.list.GetImage(2), nullptr);

    CRect row;
    b.list.GetItemRect(0, &row, LVIR_BOUNDS);
    EXPECT_EQ(row.Height(), 20);
    CFont font;
    // The size is in tenths of a point, so this is a 14 point font. It must not stretch the rows,
    // whose height stays as set by SetRowHeigt.
    font.CreatePointFont(140, L"宋体");
    b.list.SetFont(&font);
    kit::PumpMessages(10);
    b.list.GetItemRect(0, &row, LVIR_BOUNDS);
    EXPECT_EQ(row.Height(), 20);
    b.list.SetRowHeigt(38);
    b.list.GetItemRect(0, &row, LVIR_BOUNDS);
    EXPECT_EQ(row.Height(), 38);
    // The font is declared after the bench and so destroyed before it; the list has to let go of
    // it first.
    b.list.SetFont(nullptr);
}

TEST(XListEx2, TextsHaveNoLengthLimit)
{
    // One row only, so inserting at index 1 appends. The 300 characters are above the 255 at which
    // the plain CXListCtrl cuts its texts.
    Ex2Bench b(1);
    const CString longText(L'长', 300);
    EXPECT_EQ(b.list.InsertItem(1, longText), 1);
    EXPECT_EQ(b.list.GetItemText(1, 0).GetLength(), 300);
    b.list.SetItemText(0, 2, longText);
    EXPECT_EQ(b.list.GetItemText(0, 2).GetLength(), 300);
    // A negative index is refused, not taken as a request to append.
    EXPECT_EQ(b.list.InsertItem(-1, L"x"), -1);
}
