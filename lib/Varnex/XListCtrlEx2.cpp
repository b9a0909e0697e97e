/*
 * Adds cells to the report list that hold a button, a check box, a combo box or an in-place edit
 * with a hint beside it. The setters store each cell's choices in its XLISTCTRLDATAEX record,
 * which painting and mouse clicks later read to decide what to show or open. Buttons are child
 * windows made by SetButton or on first painting, and their clicks are posted on to the parent.
 * One edit is open at a time, kept in m_pEdit with its cell in m_nEditItem and m_nEditSubItem; its
 * notifications return through OnEditCommand.
 */
#include "XListCtrlEx2.h"

#include "ButtonBase.h"
#include "EditEx.h"
#include "EditLimitText.h"
#include "XCombo.h"

#include <algorithm>

XLISTCTRLDATAEX::~XLISTCTRLDATAEX() = default;

IMPLEMENT_DYNCREATE(CXListCtrlEx2, CXListCore)

BEGIN_MESSAGE_MAP(CXListCtrlEx2, CXListCore)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDrawEx)
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_MESSAGE(WM_SETFONT, OnSetFont)
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditCommand)
END_MESSAGE_MAP()

namespace {

constexpr UINT kHintFormat = DT_SINGLELINE | DT_VCENTER;  // 0x24

} // namespace

CXListCtrlEx2::CXListCtrlEx2() = default;

CXListCtrlEx2::~CXListCtrlEx2()
{
    DestroyCombo();
    DestroyEdit();
}

// Creates records of the extended type. DrawCell casts the base records straight to
// XLISTCTRLDATAEX, so a plain record here would make that cast invalid.
XListRecords* CXListCtrlEx2::NewRecords(int count)
{
    return new XListRecordsOf<XLISTCTRLDATAEX>(count);
}

// One point shared by every list of this class, because it is a function static. It starts at -1,
// -1, which is no cell.
CPoint& CXListCtrlEx2::HoverMemory()
{
    static CPoint memory(-1, -1);
    return memory;
}

// Unlike the base version this leaves out DT_NOPREFIX, so DrawText reads an ampersand in the text
// as a mark to underline the next letter.
UINT CXListCtrlEx2::CellTextFormat() const
{
    return DT_SINGLELINE | DT_VCENTER | (m_bUseEllipsis ? DT_END_ELLIPSIS : 0u);
}

// DT_PATH_ELLIPSIS shortens a long path in the middle and keeps as much as it can of what follows
// the last backslash. It applies even when m_bUseEllipsis is off.
UINT CXListCtrlEx2::PlainTextFormat() const
{
    return CellTextFormat() | DT_PATH_ELLIPSIS;
}

// --- rows and cells ----------------------------------------------------------------------------------------

int CXListCtrlEx2::InsertItem(int row, LPCWSTR text)
{
    if (row < 0)
        return -1;
    return InsertItem(row, text, m_crWindowText, m_crWindow);
}

int CXListCtrlEx2::InsertItem(int row, LPCWSTR text, COLORREF textColour, COLORREF background)
{
    return CXListCore::InsertItem(row, CString(text ? text : L""), textColour, background, INT_MAX);
}

BOOL CXListCtrlEx2::SetItemText(int row, int column, LPCWSTR text)
{
    return CXListCore::SetItemText(row, column, CString(text ? text : L""), INT_MAX);
}

BOOL CXListCtrlEx2::SetItemText(int row, int column, LPCWSTR text, COLORREF textColour, COLORREF background)
{
    return CXListCore::SetItemText(row, column, text, textColour, background);
}

void CXListCtrlEx2::WriteBack(int row, int column, const CString& text)
{
    SetItemText(row, column, static_cast<LPCWSTR>(text));
}

// Only marks the cell; the edit window appears when the cell is clicked. Any kind other than 0
// makes DrawEdit open it read-only.
BOOL CXListCtrlEx2::SetEdit(int row, int column, int kind)
{
    XLISTCTRLDATAEX* data = CellEx(row, column);
    if (!data)
        return FALSE;
    data->bEdit = TRUE;
    data->nEditKind = kind;
    return TRUE;
}

// The height is stored before Remeasure because MeasureItem hands out the stored value.
void CXListCtrlEx2::SetRowHeigt(int height)
{
    m_nRowHeight = height;
    Remeasure();
}

void CXListCtrlEx2::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    if (mis)
        mis->itemHeight = UINT(m_nRowHeight);
}

LRESULT CXListCtrlEx2::OnSetFont(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    Remeasure();
    return result;
}

BOOL CXListCtrlEx2::SetEditText(LPCWSTR text)
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd())
        return FALSE;
    m_pEdit->SetWindowText(text ? text : L"");
    return TRUE;
}

// Returns the bitmap behind the whole image list, not a picture of its own; the index is only
// checked for being valid. The bitmap belongs to the image list, so the caller must not delete it.
HBITMAP CXListCtrlEx2::GetImage(int image)
{
    CImageList* images = CListCtrl::GetImageList(LVSIL_SMALL);
    IMAGEINFO info{};
    if (!images || !images->GetSafeHandle() || image == -1 || !images->GetImageInfo(image, &info))
        return nullptr;
    return info.hbmImage;
}

// Cuts the bitmap resource into 20 by 20 pictures. The old list is deleted first because Create
// needs an object without a handle. Add copies the pixels, so the strip may go out of scope
// afterwards, whereas m_ImageList must live as long as the control uses it.
CImageList* CXListCtrlEx2::SetImageList(UINT bitmapId, DWORD)
{
    m_ImageList.DeleteImageList();
    CBitmap strip;
    strip.LoadBitmap(bitmapId);
    m_ImageList.Create(20, 20, ILC_COLOR32, 6, 0);
    if (strip.GetSafeHandle())
        m_ImageList.Add(&strip, static_cast<CBitmap*>(nullptr));
    return CListCtrl::SetImageList(&m_ImageList, LVSIL_SMALL);
}

// --- cell buttons ------------------------------------------------------------------------------------------

CButtonST* CXListCtrlEx2::GetButton(int row, int column)
{
    XLISTCTRLDATAEX* data = CellEx(row, column);
    return data ? data->pButton.get() : nullptr;
}

// An editable cell gives the button only a square at its right end, widened by 2. A rectangle from
// 10 to 110 that is 20 high yields 90 to 112, and DrawEdit ends its edit at the same 90.
CRect CXListCtrlEx2::ButtonRect(int row, int column, bool editable)
{
    int offset = 0;
    CRect rect = EditRect(row, column, offset);
    if (editable) {
        rect.left = rect.right - rect.Height();
        rect.right += 2;
    }
    return rect;
}

// The button object is stored before its window is created, so after a failure the record holds a
// button without a window; callers must test GetSafeHwnd. The window starts with no size and gets
// its place last, once border, icon and font are set.
void CXListCtrlEx2::CreateButton(XLISTCTRLDATAEX* data, int row, int column, const CRect& rect,
                                 const CString& caption)
{
    data->pButton = std::make_shared<CButtonST>();
    CButtonST& button = *data->pButton;
    // The id encodes the cell, ten to a row: row 3, column 2 gets kFirstButtonId + 32. The parent
    // receives this id in the forwarded WM_COMMAND.
    const UINT id = kFirstButtonId + UINT(row) * 10 + UINT(column);
    if (!button.Create(caption, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id))
        return;
    button.DrawBorder(data->dwButtonStyle & 1, TRUE);
    button.SetTextAlign(data->dwButtonAlign);
    if (data->nButtonIcon >= 0)
        button.SetIcon(data->nButtonIcon, 0xFF00);
    button.SetFont(GetFont(), TRUE);
    button.DrawTransparent(FALSE);
    button.MoveWindow(&rect);
}

// A cell that already has a button only gets the new tip. For an editable cell the caption stays
// empty, since the text is drawn in the cell to the left of the square.
BOOL CXListCtrlEx2::SetButton(int row, int column, CString tip)
{
    XLISTCTRLDATAEX* data = CellEx(row, column);
    if (!data)
        return FALSE;
    data->bHasButton = TRUE;
    if (data->pButton) {
        data->pButton->SetTooltipText(tip, TRUE);
    } else {
        const bool editable = data->bEdit != FALSE;
        const CString caption = editable ? CString() : GetItemText(row, column);
        CreateButton(data, row, column, ButtonRect(row, column, editable), caption);
        if (data->pButton->GetSafeHwnd()) {
            data->pButton->SetTooltipText(tip, TRUE);
            if (data->nButtonIcon > 1)
                data->pButton->SetBtnCursor(int(IDC_VARNEX_HAND), TRUE);
        }
    }
    UpdateSubItem(row, column);
    return TRUE;
}

BOOL CXListCtrlEx2::SetButtonEdit(int row, int column, CString tip)
{
    // SetEdit must come first: SetButton reads bEdit to choose between the square and the full
    // cell. Kind 1 makes the edit read-only. Both calls run even if the first one fails.
    const BOOL edit = SetEdit(row, column, 1);
    const BOOL button = SetButton(row, column, tip);
    return edit && button;
}

// Changes the caption of the button's window only, not the cell's stored text. FALSE means that
// there was no live button to change.
BOOL CXListCtrlEx2::SetButtonText(int row, int column, LPCWSTR text, int show)
{
    XLISTCTRLDATAEX* data = CellEx(row, column);
    if (!data)
        return FALSE;
    if (data->bHasButton && data->pButton && data->pButton->GetSafeHwnd()) {
        data->pButton->SetWindowText(text ? text : L"");
        data->pButton->ShowWindow(show);
        return TRUE;
    }
    UpdateSubItem(row, column);
    return FALSE;
}

// Restyles a live button at once and stores the values in the record either way, so a button
// created later picks them up in CreateButton.
BOOL CXListCtrlEx2::SetItemButtonStyle(int row, int column, DWORD style, DWORD alignment, int icon, int cursor)
{
    if (!ValidCell(row, column))
        return FALSE;
    XLISTCTRLDATAEX* data = CellEx(row, column);
    if (data && data->pButton && data->pButton->GetSafeHwnd()) {
        CButtonST& button = *data->pButton;
        button.DrawBorder(style & 1, TRUE);
        button.SetTextAlign(alignment);
        if (icon > 0) {
            button.SetIcon(icon, 0xFF00);
            // The icon's size is read from its hot spot, which lies at its centre.
            ICONINFO info{};
            HICON loaded = nullptr;
            if (HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(icon), RT_GROUP_ICON))
                loaded = static_cast<HICON>(
                    ::LoadImageW(module, MAKEINTRESOURCEW(icon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
            // The icon is loaded here just to be measured. GetIconInfo hands over copies of both
            // bitmaps, which the caller has to delete, as well as the icon itself.
            if (loaded && ::GetIconInfo(loaded, &info)) {
                const int w = int(info.xHotspot) * 2, h = int(info.yHotspot) * 2;
                if (info.hbmColor)
                    ::DeleteObject(info.hbmColor);
                if (info.hbmMask)
                    ::DeleteObject(info.hbmMask);
                CRect rect;
                button.GetWindowRect(&rect);
                ScreenToClient(&rect);
                // The button shrinks to a square around the icon only if the icon is smaller both
                // ways. With a button 100 by 40 at 50, 60 and a 32 pixel icon, top is 64, and left
                // is 84, or 118 in an editable cell, where the square keeps to the right.
                if (w < rect.Width() && h < rect.Height()) {
                    const int side = std::max(w, h);
                    CRect square(0, 0, side, side);
                    const int top = rect.top + (rect.Height() - side) / 2;
                    const int left = data->bEdit ? rect.right - side : rect.left + (rect.Width() - side) / 2;
                    square.OffsetRect(left, top);
                    button.MoveWindow(&square);
                }
            }
            if (loaded)
                ::DestroyIcon(loaded);
        }
        if (cursor >= 0)
            button.SetBtnCursor(cursor, TRUE);
    }
    if (data) {
        data->dwButtonStyle = style;
        data->dwButtonAlign = alignment;
        data->nButtonIcon = icon;
        data->nButtonCursor = cursor;
    }
    UpdateSubItem(row, column);
    return TRUE;
}

// Runs during painting. An existing button is invalidated so that it repaints over the cell; a
// missing one is created now, but only in an enabled row that can be brought into view.
void CXListCtrlEx2::DrawButton(int row, int column, COLORREF, COLORREF, CRect&, int mode)
{
    XLISTCTRLDATAEX* data = CellEx(row, column);
    if (!data || GetColumnWidth(column) < 5)
        return;
    CString caption = GetItemText(row, column);
    if (data->pButton) {
        // A button whose window could not be made stays as it is.
        if (!data->pButton->GetSafeHwnd())
            return;
        if (data->nButtonIcon > 1)
            data->pButton->SetBtnCursor(int(IDC_VARNEX_HAND), TRUE);
        data->pButton->Invalidate();
        return;
    }
    if (!GetEnabled(row) || !EnsureVisible(row, TRUE))
        return;
    const bool square = mode == 2;
    CreateButton(data, row, column, ButtonRect(row, column, square), square ? CString() : caption);
    if (data->pButton->GetSafeHwnd())
        data->pButton->SetBtnCursor(int(IDC_VARNEX_HAND), TRUE);
}

BOOL CXListCtrlEx2::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id > kFirstButtonId && id <= kLastForwardedId) {
        // The click is posted, not sent, so the button finishes its own handling before the parent
        // reacts. Other notifications from these ids end here.
        if (HIWORD(wParam) == BN_CLICKED)
            ::PostMessageW(::GetParent(m_hWnd), WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CXListCore::OnCommand(wParam, lParam);
}

// --- drawing -----------------------------------------------------------------------------------------------

void CXListCtrlEx2::DrawCell(CDC* dc, int row, int column, const CRect& cell, COLORREF text, COLORREF background,
                             XListRecords* records)
{
    auto* data = records && column < records->Count() ? static_cast<XLISTCTRLDATAEX*>(&records->At(column)) : nullptr;
    CRect rect = cell;
    if (data && data->bShowProgress) {
        DrawProgress(row, column, dc, text, background, rect, data);
        return;
    }
    // Unlike the base, several parts may share a cell, so drawn records whether any of them
    // painted. The plain image and text run only if none did, because DrawImage fills the whole
    // cell and would wipe the others out.
    bool drawn = false;
    if (data && data->bHasButton && data->bEdit) {
        CRect narrowed = rect;
        // Leaves a square at the right for the button: a cell 120 wide and 20 high keeps 100 for
        // its text.
        narrowed.right -= narrowed.Height();
        DrawTextW(row, column, dc, text, background, narrowed, data);
        drawn = true;
    }
    if (data && data->nCheckedState != eXCellNoCheckBox) {
        DrawCheckbox(row, column, dc, text, background, rect, data);
        drawn = true;
    }
    if (data && data->bHasButton) {
        DrawButton(row, column, text, background, rect, 0);
        drawn = true;
    }
    if (m_pEdit && !m_strHintText.IsEmpty() && row == m_nEditItem && column == m_nEditSubItem) {
        DrawHintEditText(row, column, dc, text, background, rect, data);
        drawn = true;
    }
    if (!drawn) {
        rect.left += DrawImage(row, column, dc, text, background, rect, data);
        DrawTextW(row, column, dc, text, background, rect, data);
    }
}

// Repeats on each repaint the hint that DrawEdit first put beside the open edit. It uses the
// rightmost kHintWidth pixels of the cell, less the padding on both sides.
void CXListCtrlEx2::DrawHintEditText(int, int column, CDC* dc, COLORREF, COLORREF, CRect& rect,
                                     XLISTCTRLDATAEX* data)
{
    if (!m_pEdit)
        return;
    CRect hint = rect;
    hint.left = hint.right - kHintWidth;
    hint.left += m_nPadding;
    hint.right -= m_nPadding;
    CFont bold;
    CFont* oldFont = nullptr;
    if (data && data->bBold) {
        LOGFONTW lf{};
        if (CFont* current = dc->GetCurrentFont())
            current->GetLogFont(&lf);
        lf.lfWeight = FW_BOLD;
        bold.CreateFontIndirect(&lf);
        oldFont = dc->SelectObject(&bold);
    }
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF old = dc->SetTextColor(kHintColour);
    dc->DrawText(m_strHintText, &hint, PlainTextFormat() | ColumnAlignment(column));
    dc->SetTextColor(old);
    dc->SetBkMode(mode);
    if (oldFont)
        dc->SelectObject(oldFont);
}

// Answering the item stage with CDRF_DODEFAULT asks for no subitem notifications, so the drawing
// at the end of OnCustomDraw is not reached for the row. Other stages pass to the base handler.
void CXListCtrlEx2::OnCustomDrawEx(NMHDR* hdr, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    if (cd && cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        cd->clrTextBk = RGB(255, 0, 0);
        *result = CDRF_DODEFAULT;
        return;
    }
    OnCustomDraw(hdr, result);
}

// --- input -------------------------------------------------------------------------------------------------

void CXListCtrlEx2::OnLButtonDown(UINT, CPoint point)
{
    int row = -1, column = -1;
    const bool onRow = HitCell(point, row, column);
    if (onRow) {
        XListRecords* records = RecordsOf(row);
        // A click on a disabled row, or on one without records, is dropped entirely and does not
        // even move the focus.
        if (!records || records->Count() == 0 || !records->At(0).bEnabled)
            return;
    }
    if (!onRow || column < 0) {
        if (m_pCombo)
            OnComboEscape(0, 0);
    } else if (XLISTCTRLDATAEX* data = CellEx(row, column)) {
        // The order decides for a cell with several roles: a check box toggles before a combo
        // opens, and a combo opens before an edit.
        if (data->nCheckedState >= eXCellUnchecked) {
            ToggleCheck(row, column, data);
        } else if (data->bCombo) {
            Default();
            DrawComboBox(row, column);
            return;
        } else if (data->bEdit) {
            // While an edit is open, a click on an editable cell only finishes it; a further click
            // opens the next one.
            if (m_pEdit && m_pEdit->GetSafeHwnd()) {
                HandleEditSubItemFinished();
            } else {
                if (!m_strHintText.IsEmpty())
                    SetItemText(row, column, L"");
                DrawEdit(row, column);
                // Returns before the SetFocus below, which would take the focus from the new edit
                // and so finish it at once.
                return;
            }
        }
    }
    // The click moves no selection: the list only takes the focus.
    SetFocus();
    Invalidate();
}

// Starts from the selected row and does nothing when there is none. Only a disabled row is
// exchanged for the one FindEnabledRow gives for this key.
void CXListCtrlEx2::OnKeyDown(UINT key, UINT, UINT)
{
    int row = GetCurSel();
    if (row < 0)
        return;
    if (!GetEnabled(row))
        row = FindEnabledRow(row, row, key);
    SetCurSel(row, TRUE);
}

// --- the in-place edit -------------------------------------------------------------------------------------

void CXListCtrlEx2::DrawEdit(int row, int column)
{
    XLISTCTRLDATAEX* data = CellEx(row, column);
    if (!data || GetColumnWidth(column) <= 4 || !GetEnabled(row) || !EnsureVisible(row, TRUE))
        return;
    int offset = 0;
    CRect rect = EditRect(row, column, offset);
    const int usualRight = rect.right;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    LVCOLUMN col;
    col.mask = LVCF_FMT;
    GetColumn(column, &col);
    if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
        style |= ES_CENTER;
    else if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
        style |= ES_RIGHT;

    // An edit still open is removed before m_pEdit and the initial text are overwritten.
    DestroyEdit();
    m_strInitialString = GetItemText(row, column);
    auto* edit = new CEditLimitText;
    m_pEdit = edit;
    const BOOL created = edit->Create(style, CRect(0, 0, 0, 0), this, kEditId);
    if (created) {
        edit->SetWindowText(m_strInitialString);
        edit->SetNotifyWnd(m_hWnd);
        // A new extended style changes the frame only once SWP_FRAMECHANGED makes Windows work it
        // out again.
        edit->ModifyStyleEx(0, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, SWP_FRAMECHANGED);
        if (data->nEditKind != 0)
            edit->SendMessage(EM_SETREADONLY, TRUE);
    }
    // The button's square is as high as this rectangle: the edit ends where it starts.
    if (data->bHasButton)
        rect.right -= rect.Height();
    if (!m_strHintText.IsEmpty())
        rect.right -= kHintWidth;
    if (created)
        edit->MoveWindow(&rect);
    // DrawCell compares against these two to find the cell that needs the hint on later repaints.
    m_nEditItem = row;
    m_nEditSubItem = column;

    if (!m_strHintText.IsEmpty()) {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(GetFont());
        // Measured from usualRight, the edge before the edit was narrowed, so the hint fills the
        // room taken from the edit. It is drawn directly here because no repaint of the cell has
        // been asked for.
        CRect hint(usualRight - kHintWidth, rect.top, usualRight, rect.bottom);
        const int mode = dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kHintColour);
        dc.DrawText(m_strHintText, &hint, kHintFormat);
        dc.SetBkMode(mode);
        dc.SelectObject(old);
    }
    // The focus comes last, when the text, position and edited cell are set, because gaining it
    // can already bring a notification to OnEditCommand.
    if (created)
        edit->SetFocus();
}

// The low word carries the edit's event. Losing the focus ends the editing before the parent is
// told, and the parent's messages are posted, so it reacts only after this handler is done.
LRESULT CXListCtrlEx2::OnEditCommand(WPARAM wParam, LPARAM)
{
    HWND parent = ::GetParent(m_hWnd);
    switch (LOWORD(wParam)) {
    case eEditFocusGained:
        ::PostMessageW(parent, WM_XLIST_CELL_HOVER, eEditFocusGained, 0);
        break;
    case eEditFocusLost:
        HandleEditSubItemFinished();
        ::PostMessageW(parent, WM_XLIST_CELL_HOVER, eEditFocusLost, 0);
        break;
    case eEditEscape:
        OnXEditEscape(0, 0);
        break;
    default:
        break;
    }
    return 0;
}
