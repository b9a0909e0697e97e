/*
 * Draws a report list and its header, with colours looked up per column and per cell, and reports
 * clicks on a row's icon or arrow to m_hNotify. InsertColumn stores captions and alignment in the
 * header object, which paints from those copies. DrawItem finds its columns through the attached
 * header, so without AttachHeader a row shows no text. OnLButtonDown leaves the press point and
 * two flags behind, which OnClick and DrawItem read afterwards. Several positions are fixed pixel
 * values shared by drawing and hit testing, and they hold only because column widths are tied
 * together and horizontal scrolling is blocked.
 */
#include "ListCtrlCl.h"

#include "StaticEx.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CHeaderCtrlCl, CHeaderCtrl)

BEGIN_MESSAGE_MAP(CHeaderCtrlCl, CHeaderCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(HDM_LAYOUT, OnLayout)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kSeparator = RGB(184, 203, 203);
constexpr COLORREF kRowLine = RGB(182, 182, 182);
// Arrow looks of the list (the static's glyph kinds).
constexpr int kArrowNormal = eArrowDown, kArrowPressed = eArrowDownPlate, kArrowOffset = eArrowDownPlatePressed;

// One pixel row per step from the start colour, lowered by `step` after each row (and by 5
// more after the middle row when `middle` is set), never below 0.
void PaintHeaderGradient(CDC* dc, int left, int right, int top, int bottom, int r, int g, int b, int step, bool middle)
{
    // This is a distance from the top that is compared with y, so it marks the middle row for
    // strips starting at 0, as header items do.
    const int mid = (bottom - top) / 2;
    for (int y = top; y <= bottom; ++y) {
        if (right > left)
            dc->FillSolidRect(left, y, right - left, 1, RGB(r, g, b));
        if (middle && y == mid) {
            r -= 5;
            g -= 5;
            b -= 5;
        }
        // Starting at 200 with step 2, the rows get 200, 198, 196 and so on. The clamp also
        // catches a value that the extra 5 has just taken below 0.
        r = std::max(0, r - step);
        g = std::max(0, g - step);
        b = std::max(0, b - step);
    }
}

} // namespace

// --- the header ----------------------------------------------------------------------------------

CHeaderCtrlCl::~CHeaderCtrlCl() = default;

// The last column's rectangle, widened 30 pixels to the left so that the divider before it lies
// inside. Without columns it is empty, which both callers test for.
CRect CHeaderCtrlCl::LastColumnZone() const
{
    const int n = const_cast<CHeaderCtrlCl*>(this)->GetItemCount();
    if (n <= 0)
        return CRect(0, 0, 0, 0);
    CRect rc;
    GetItemRect(n - 1, &rc);
    rc.left -= 30;
    return rc;
}

BOOL CHeaderCtrlCl::PreTranslateMessage(MSG* msg)
{
    if (msg && m_hWnd) {
        // A message carries its point in screen coordinates, while the zone is in client
        // coordinates. Returning FALSE still lets the message be dispatched.
        CPoint pt = msg->pt;
        ScreenToClient(&pt);
        const CRect zone = LastColumnZone();
        if (!zone.IsRectEmpty() && zone.PtInRect(pt)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
            return FALSE;
        }
    }
    return CHeaderCtrl::PreTranslateMessage(msg);
}

void CHeaderCtrlCl::OnLButtonDown(UINT flags, CPoint point)
{
    const CRect zone = LastColumnZone();
    // The base class would begin a divider drag or a header click here; dropping the press keeps
    // the last column fixed.
    if (!zone.IsRectEmpty() && zone.PtInRect(point))
        return;
    CHeaderCtrl::OnLButtonDown(flags, point);
}

LRESULT CHeaderCtrlCl::OnLayout(WPARAM, LPARAM lParam)
{
    const LRESULT result = Default();
    auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
    if (layout && layout->pwpos && layout->prc) {
        // Default has already filled in the normal height, which is scaled here: 20 with a factor
        // of 1.5 gives 30. The list area's top must move by the same amount, or the rows would
        // start under the header. The cast drops fractions.
        const int height = int(float(layout->pwpos->cy) * m_fHeight);
        layout->pwpos->cy = height;
        layout->prc->top = layout->pwpos->y + height;
    }
    return result;
}

BOOL CHeaderCtrlCl::OnEraseBkgnd(CDC*)
{
    // Nonzero reports the background as done, which avoids flicker, because OnPaint fills the
    // strip itself.
    return TRUE;
}

void CHeaderCtrlCl::OnPaint()
{
    CPaintDC dc(this);
    const int n = GetItemCount();
    CRect client;
    GetClientRect(&client);
    CFont font;
    font.CreateFont(m_fontHeight, m_fontWith, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    CRect last(0, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        CRect r;
        GetItemRect(i, &r);
        last = r;
        int left = r.left;
        // Separators go on the left edge of inner columns only: with 4 columns, those at index 1
        // and 2. The gradient then starts one pixel later so that it does not cover the line.
        if (i > 0 && i < n - 1) {
            dc.FillSolidRect(r.left, r.top, 1, r.Height(), kSeparator);
            left += 1;
        }
        PaintHeaderGradient(&dc, left, r.right, r.top, r.bottom, m_R, m_G, m_B, m_Gradient, true);

        const int mode = dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_color);
        CFont* old = dc.SelectObject(&font);
        TEXTMETRICW tm{};
        dc.GetTextMetrics(&tm);
        // Columns without an alignment character are centred.
        const wchar_t align = i < m_Format.GetLength() ? m_Format[i] : L'1';
        // The characters are the ones InsertColumn appends: 0 for left, 2 for right, and anything
        // else stays centred.
        UINT format = DT_CENTER;
        CRect text = r;
        if (align == L'0') {
            format = DT_LEFT;
            text.left += 3;
        } else if (align == L'2') {
            format = DT_RIGHT;
            text.right -= 3;
        }
        // Centres the line by hand: text 16 high in a cell of 24 moves down by 4.
        text.OffsetRect(0, (r.Height() - tm.tmHeight) / 2);
        // A column inserted without this class's InsertColumn has no stored caption, so only its
        // gradient shows.
        if (size_t(i) < m_HChar.size())
            dc.DrawText(m_HChar[size_t(i)], &text, format);
        dc.SelectObject(old);
        dc.SetBkMode(mode);
    }
    // Continues the gradient from the last column to the window's edge. If the columns already
    // reach that far, the helper draws nothing.
    if (n > 0)
        PaintHeaderGradient(&dc, last.right + 1, client.right, last.top, last.bottom, m_R, m_G, m_B, m_Gradient, false);
}

// --- the list ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CListCtrlCl, CListCtrl)

BEGIN_MESSAGE_MAP(CListCtrlCl, CListCtrl)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MEASUREITEM_REFLECT()
    ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGING, OnItemChanging)
END_MESSAGE_MAP()

namespace {

// The row whose selection the custom draw took away for the time of its drawing.
bool g_selectionHidden = false;

} // namespace

CListCtrlCl::CListCtrlCl() = default;

CListCtrlCl::~CListCtrlCl() = default;

void CListCtrlCl::PreSubclassWindow()
{
    // This style makes the control request its rows through DrawItem in report view.
    ModifyStyle(0, LVS_OWNERDRAWFIXED);
    CListCtrl::PreSubclassWindow();
    AttachHeader();
}

int CListCtrlCl::OnCreate(LPCREATESTRUCT cs)
{
    // A list made by Create is hooked before it has made its header; rows are drawn per
    // header column, so without the header they would show no text.
    const int result = CListCtrl::OnCreate(cs);
    AttachHeader();
    return result;
}

void CListCtrlCl::AttachHeader()
{
    // Both PreSubclassWindow and OnCreate call this, and whichever first finds a header attaches
    // it. The test keeps the same header from being subclassed twice.
    if (m_header.GetSafeHwnd())
        return;
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (header)
        m_header.SubclassWindow(header);
}

// Needs an existing window, as the flat scroll bar calls work on m_hWnd.
void CListCtrlCl::Init()
{
    ::InitializeFlatSB(m_hWnd);
    ::FlatSB_EnableScrollBar(m_hWnd, SB_BOTH, ESB_DISABLE_BOTH);
    PositionScrollBars();
}

int CListCtrlCl::InsertColumn(int position, const wchar_t* caption, int format, int width, int subItem)
{
    // Caption and alignment are appended whatever the position is, so columns have to be added
    // from left to right for the header's index to match. A null caption is stored as empty text.
    m_header.m_HChar.push_back(CString(caption ? caption : L""));
    // The mask strips other format flags, such as those for images, so that only the alignment is
    // compared.
    const int kind = format & LVCFMT_JUSTIFYMASK;
    m_header.m_Format += kind == LVCFMT_LEFT ? L"0" : kind == LVCFMT_RIGHT ? L"2" : L"1";
    return CListCtrl::InsertColumn(position, caption, format, width, subItem);
}

// Only stores the values; the header shows them at its next paint.
void CListCtrlCl::SetHeaderBKColor(int red, int green, int blue, int step)
{
    m_header.m_R = red;
    m_header.m_G = green;
    m_header.m_B = blue;
    m_header.m_Gradient = step;
}

void CListCtrlCl::SetHeaderHeight(float factor)
{
    // A factor on the control's own height, not a pixel count; OnLayout applies it at the next
    // layout.
    m_header.m_fHeight = factor;
}

void CListCtrlCl::SetHeaderFontHW(int height, int width)
{
    m_header.m_fontHeight = height;
    m_header.m_fontWith = width;
}

void CListCtrlCl::SetHeaderTextColor(COLORREF colour)
{
    m_header.m_color = colour;
}

void CListCtrlCl::SetRowHeigt(int height)
{
    m_nRowHeight = height;
    if (!m_hWnd)
        return;
    CRect rc;
    GetWindowRect(&rc);
    // An owner-drawn list asks for its row height when it is created or its size changes.
    // Reporting a size change with the present size makes it ask again, which leads to
    // MeasureItem. Before the window exists, storing the height is enough.
    WINDOWPOS pos{};
    pos.hwnd = m_hWnd;
    pos.cx = rc.Width();
    pos.cy = rc.Height();
    pos.flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER;
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void CListCtrlCl::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    // A height of 0 or less keeps the control's own row height.
    if (mis && m_nRowHeight > 0)
        mis->itemHeight = UINT(m_nRowHeight);
}

BOOL CListCtrlCl::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    return TRUE;
}

void CListCtrlCl::SetFontHW(int height, int width)
{
    m_nFontHeight = height;
    m_nFontWidth = width;
    // Dropping the font makes CellFont build one in the new size at the next draw.
    m_cellFont.DeleteObject();
}

CFont* CListCtrlCl::CellFont()
{
    // Made once per size rather than for every cell drawn.
    if (!m_cellFont.GetSafeHandle())
        m_cellFont.CreateFont(m_nFontHeight, m_nFontWidth, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
    return &m_cellFont;
}

void CListCtrlCl::Put(std::vector<ColEntry>& list, int column, COLORREF colour)
{
    // Overwriting a match keeps one entry per column, so the first match in Find is also the only
    // one.
    for (ColEntry& e : list)
        if (e.column == column) {
            e.colour = colour;
            return;
        }
    list.push_back({column, colour});
}

void CListCtrlCl::Put(std::vector<CellEntry>& list, int column, int row, COLORREF colour)
{
    for (CellEntry& e : list)
        if (e.column == column && e.row == row) {
            e.colour = colour;
            return;
        }
    // The entry holds the row first, while the parameters give the column first.
    list.push_back({row, column, colour});
}

// When nothing matches, colour is left as it was, so callers may use it only after a true result.
bool CListCtrlCl::Find(const std::vector<ColEntry>& list, int column, COLORREF& colour)
{
    for (const ColEntry& e : list)
        if (e.column == column) {
            colour = e.colour;
            return true;
        }
    return false;
}

bool CListCtrlCl::Find(const std::vector<CellEntry>& list, int column, int row, COLORREF& colour)
{
    for (const CellEntry& e : list)
        if (e.column == column && e.row == row) {
            colour = e.colour;
            return true;
        }
    return false;
}

void CListCtrlCl::SetColColor(int column, COLORREF colour)
{
    Put(m_colColours, column, colour);
}

void CListCtrlCl::SetColTextColor(int column, COLORREF colour)
{
    Put(m_colTextColours, column, colour);
}

// The key is the row's position, so a colour belongs to the place in the list and not to the item
// shown there.
void CListCtrlCl::SetItemColor(int column, int row, COLORREF colour)
{
    Put(m_cellColours, column, row, colour);
}

void CListCtrlCl::SetItemTextColor(int column, int row, COLORREF colour)
{
    Put(m_cellTextColours, column, row, colour);
}

bool CListCtrlCl::FindColColor(int column, COLORREF& colour) const
{
    return Find(m_colColours, column, colour);
}

bool CListCtrlCl::FindColTextColor(int column, COLORREF& colour) const
{
    return Find(m_colTextColours, column, colour);
}

bool CListCtrlCl::FindItemColor(int column, int row, COLORREF& colour) const
{
    return Find(m_cellColours, column, row, colour);
}

bool CListCtrlCl::FindItemTextColor(int column, int row, COLORREF& colour) const
{
    return Find(m_cellTextColours, column, row, colour);
}

void CListCtrlCl::SetArrowColor(COLORREF normal, COLORREF pressed, COLORREF offset)
{
    // The slots are read by DrawArrowIcon: 0 for the normal arrow and the sideways ones, 1 for
    // pressed, 2 for offset.
    m_crArrow[0] = normal;
    m_crArrow[1] = pressed;
    m_crArrow[2] = offset;
}

void CListCtrlCl::HideScrollBars(int mode, int which)
{
    // Mode 2 only records the request, mode 1 carries it out at once, and other modes do nothing.
    if (mode == 2) {
        m_nDeferredWhich = which;
        m_bDeferred = 1;
        return;
    }
    if (mode != 1 || !m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    // The window grows by the size of the bar to be hidden, and the region below then cuts that
    // part off. A value of 0 hides the horizontal bar, 1 the vertical one, anything else both. For
    // a 300 by 200 client with 0 and a bar size of 17, the window becomes 300 by 217 and the
    // region 300 by 198.
    const int cx = which == 0 ? 0 : ::GetSystemMetrics(SM_CXVSCROLL);
    const int cy = which == 1 ? 0 : ::GetSystemMetrics(SM_CYVSCROLL);
    SetWindowPos(nullptr, 0, 0, w + cx, h + cy, SWP_NOMOVE | SWP_NOZORDER);
    CRect visible(0, 0, w - 2, h - 2);
    if (which == 0)
        visible = CRect(0, 0, w, h - 2);
    else if (which == 1)
        visible = CRect(0, 0, w - 2, h);
    // The system owns the region after this call, so it must not be deleted here.
    SetWindowRgn(::CreateRectRgn(visible.left, visible.top, visible.right, visible.bottom), TRUE);
    m_bDeferred = 0;
}

void CListCtrlCl::PositionScrollBars()
{
    if (!m_hWnd)
        return;
    // Where the companion bars would go, in the parent's client coordinates (mapped from the
    // screen, so the parent's caption and frame are already allowed for); nothing is created
    // or moved.
    CWnd* parent = GetParent();
    CRect rc;
    GetWindowRect(&rc);
    if (parent)
        parent->ScreenToClient(&rc);
    // Both strips are 12 pixels thick and leave the shared corner free. For a 200 by 100 rectangle
    // at the origin, the vertical one spans x 188 to 200 and y 0 to 88, the horizontal one x 0 to
    // 188 and y 88 to 100.
    m_rcVertBar = CRect(rc.right - 12, rc.top, rc.right, rc.bottom - 12);
    m_rcHorzBar = CRect(rc.left, rc.bottom - 12, rc.right - 12, rc.bottom);
}

void CListCtrlCl::DeleteItemByItemNum(int row)
{
    DeleteItem(row);
    // A row selected after the deletion is drawn without highlight until the next press clears the
    // flag.
    m_bNoHighlight = 1;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE;
    if (!::GetScrollInfo(m_hWnd, SB_VERT, &si) || si.nMax - si.nMin <= 0)
        Invalidate(TRUE);
}

void CListCtrlCl::DrawArrowIcon(CDC* dc, CRect rect, int mode)
{
    if (!dc)
        return;
    // The three list modes draw the same down arrow and differ in colour, with the last one also
    // moved by 2 pixels. The rectangle is a copy, so the caller's stays as it was.
    switch (mode) {
    case kArrowNormal:
        CStaticEx::DrawArrow(dc, rect, eArrowDown, m_crArrow[0], m_nArrowRowLen);
        break;
    case kArrowPressed:
        CStaticEx::DrawArrow(dc, rect, eArrowDown, m_crArrow[1], m_nArrowRowLen);
        break;
    case kArrowOffset:
        rect.OffsetRect(2, 2);
        CStaticEx::DrawArrow(dc, rect, eArrowDown, m_crArrow[2], m_nArrowRowLen);
        break;
    case eArrowRight:
    case eArrowLeft:
        CStaticEx::DrawArrow(dc, rect, mode, m_crArrow[0], m_nArrowRowLen);
        break;
    default:
        break;
    }
}

void CListCtrlCl::EnableHighlighting(HWND hwnd, int row, bool on)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    // The mask lets only the selected bit through, so the other bits of 0xFF have no effect.
    item.state = on ? 0xFF : 0;
    ::SendMessageW(hwnd, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

bool CListCtrlCl::IsRowSelected(HWND hwnd, int row) const
{
    return (::SendMessageW(hwnd, LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

bool CListCtrlCl::IsRowHighlighted(HWND hwnd, int row) const
{
    return IsRowSelected(hwnd, row);
}

BOOL CListCtrlCl::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->message == WM_SETFOCUS)
        return FALSE;
    return CListCtrl::PreTranslateMessage(msg);
}

CRect CListCtrlCl::PhoneTextArea(int row) const
{
    CRect rc;
    // A row or column without a rectangle gives a null one, which contains no point and which
    // ArrowBox passes on.
    if (!GetSubItemRect(row, 1, LVIR_LABEL, rc))
        return CRect(0, 0, 0, 0);
    rc.right = rc.left + 68;
    return rc;
}

CRect CListCtrlCl::ArrowBox(int row) const
{
    CRect phone = PhoneTextArea(row);
    if (phone.IsRectNull())
        return phone;
    // The 15 pixels right after the text area: with the label starting at 60, the text takes 60 to
    // 128 and the arrow 128 to 143.
    return CRect(phone.left + 68, phone.top, phone.left + 83, phone.bottom);
}

CRect CListCtrlCl::IconZone(int row) const
{
    CRect bounds;
    if (!GetSubItemRect(row, 2, LVIR_BOUNDS, bounds))
        return CRect(0, 0, 0, 0);
    // The x range is fixed and begins where DrawItem places the image. A row from 40 to 66 gives y
    // 45 to 61. Change it together with the position in DrawItem.
    return CRect(158, bounds.top + 5, 174, bounds.bottom - 5);
}

// --- drawing -------------------------------------------------------------------------------------

void CListCtrlCl::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const int row = int(dis->itemID);
    // Without an attached header the count is 0 and no cell is drawn.
    const int columns = m_header.GetSafeHwnd() ? m_header.GetItemCount() : 0;
    CRect firstLabel;
    for (int c = 0; c < columns; ++c) {
        CRect cell;
        if (!GetSubItemRect(row, c, LVIR_LABEL, cell))
            continue;
        // The first column's text begins 10 pixels left of its label and its fill 12, covering the
        // gap the control leaves there.
        if (c == 0)
            cell.left -= 10;
        CRect fill = cell;
        if (c == 0)
            fill.left -= 2;
        // Selection shows in the first two columns only. With m_bNoHighlight set, a selected row
        // is painted like any other.
        if ((dis->itemState & ODS_SELECTED) && c < 2 && !m_bNoHighlight) {
            fill.DeflateRect(0, 1);
            if (c == 0) {
                dc->FillSolidRect(&fill, m_crNameBkg);
            } else {
                // In the second column only the 68 pixels of PhoneTextArea are filled, which keeps
                // the arrow beside them uncovered.
                fill.right = fill.left + 68;
                if (m_bArrowPressed && m_bArrowIcon)
                    DrawArrowIcon(dc, ArrowBox(row), kArrowPressed);
                else
                    dc->FillSolidRect(&fill, m_crPhoneBkg);
            }
        } else {
            // Fills go on from general to specific, and the last one wins: list background, column
            // colour, then cell colour.
            dc->FillSolidRect(&fill, GetBkColor());
            COLORREF colour;
            if (FindColColor(c, colour))
                dc->FillSolidRect(&fill, colour);
            if (FindItemColor(c, row, colour))
                dc->FillSolidRect(&fill, colour);
        }
        COLORREF text = m_crText;
        COLORREF colour;
        // Text colours follow the same order: the list's, then the column's, then the cell's.
        if (FindColTextColor(c, colour))
            text = colour;
        if (FindItemTextColor(c, row, colour))
            text = colour;
        TEXTMETRICW tm{};
        dc->GetTextMetrics(&tm);
        cell.OffsetRect(0, (cell.Height() - tm.tmHeight) / 2);
        const int mode = dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(text);
        dc->SelectObject(CellFont());
        const CString label = GetItemText(row, c).Left(511);
        dc->DrawText(label, &cell, DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
        // Takes the cell font out of the DC; SetFontHW may delete it later, and a font still
        // selected cannot be deleted properly.
        dc->SelectStockObject(SYSTEM_FONT);
        dc->SetBkMode(mode);
    }
    // The row's image goes on once every cell is filled: the third column's fill would
    // cover it otherwise.
    if (!GetSubItemRect(row, 0, LVIR_LABEL, firstLabel))
        return;
    CImageList* images = GetImageList(LVSIL_SMALL);
    if (images && images->GetSafeHandle()) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        // A negative index means that the row has no image of its own to draw.
        if (GetItem(&item) && item.iImage >= 0)
            images->Draw(dc, item.iImage, CPoint(158, firstLabel.top + 5), ILD_NORMAL);
    }
}

BOOL CListCtrlCl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CListCtrlCl::OnPaint()
{
    // The control paints first, since its rows would cover the lines and arrows. That also uses up
    // the update region, so the extras are drawn through a client DC.
    Default();
    if ((GetStyle() & LVS_TYPEMASK) != LVS_REPORT || GetItemCount() == 0)
        return;
    CClientDC dc(this);
    CRect first;
    GetItemRect(0, &first, LVIR_BOUNDS);
    const int rowHeight = first.Height();
    CRect headerRect;
    m_header.GetClientRect(&headerRect);
    const int headerHeight = headerRect.Height();
    CRect client;
    GetClientRect(&client);
    CPen pen(PS_DOT, 1, kRowLine);
    CPen* old = dc.SelectObject(&pen);
    // Lines and arrows below the client area would not show: they stop at its bottom.
    const int rows = GetItemCount();
    for (int i = 1; i <= rows; ++i) {
        // With a header of 24 and rows of 26, the lines fall at 50, 76, 102. Scrolling does not
        // enter the sum, because a report list scrolls by whole rows.
        const int y = headerHeight + rowHeight * i;
        if (y >= client.bottom)
            break;
        dc.MoveTo(0, y);
        dc.LineTo(client.right, y);
    }
    // The pen must leave the DC before it is destroyed at the end of the function.
    dc.SelectObject(old);
    const int top = std::max(0, GetTopIndex() - 1);
    for (int i = top; i < rows; ++i) {
        CRect phone;
        if (!GetSubItemRect(i, 1, LVIR_LABEL, phone))
            continue;
        if (phone.top >= client.bottom)
            break;
        // Rows scrolled off the top are skipped, while the first one below the client area ends
        // the loop.
        if (phone.top <= 0)
            continue;
        CRect box = ArrowBox(i);
        // OnClick shrinks its box by the same amount, so the pressed arrow lands exactly on this
        // one.
        box.DeflateRect(0, 1);
        DrawArrowIcon(&dc, box, kArrowNormal);
    }
}

void CListCtrlCl::OnSize(UINT type, int cx, int cy)
{
    ::ShowScrollBar(m_hWnd, SB_HORZ, FALSE);
    CListCtrl::OnSize(type, cx, cy);
}

LRESULT CListCtrlCl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Dropping the message holds the content at its left edge, which the fixed x positions of the
    // icon depend on.
    if (message == WM_HSCROLL)
        return 0;
    return CListCtrl::WindowProc(message, wParam, lParam);
}

BOOL CListCtrlCl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->hwndFrom == m_header.GetSafeHwnd() &&
        (hdr->code == HDN_ITEMCHANGINGW || hdr->code == HDN_ITEMCHANGINGA)) {
        auto* nm = reinterpret_cast<NMHEADERW*>(lParam);
        if (nm->pitem) {
            nm->pitem->mask |= HDI_WIDTH;
            // Name and number keep 155 pixels between them.
            if (nm->iItem == 0) {
                // The first column stays within 55 to 80 and the second takes the rest: a drag to
                // 100 gives 80 and 75, a drag to 40 gives 55 and 100.
                nm->pitem->cxy = std::clamp(nm->pitem->cxy, 55, 80);
                // This sends a notification of its own, for column 1, which passes the index test
                // above unchanged and so does not recurse.
                SetColumnWidth(1, 155 - nm->pitem->cxy);
            }
        }
        if (result)
            *result = 0;
        // The result of 0 allows the change, and TRUE keeps the base class from handling the
        // notification again.
        return TRUE;
    }
    return CListCtrl::OnNotify(wParam, lParam, result);
}

// Zero allows the change. A nonzero result would veto it, including the selection changes made by
// OnCustomDraw.
void CListCtrlCl::OnItemChanging(NMHDR*, LRESULT* result)
{
    *result = 0;
}

// --- input ---------------------------------------------------------------------------------------

void CListCtrlCl::OnLButtonDown(UINT flags, CPoint point)
{
    // The point is kept for OnClick, which tests where the press began. Both flags are cleared
    // before the hit test, so a press outside the rows resets them too.
    m_ptPress = point;
    m_bArrowPressed = 0;
    m_bNoHighlight = 0;
    LVHITTESTINFO hit{};
    hit.pt = point;
    SubItemHitTest(&hit);
    // The base class does not see a press outside the rows, so the selection stays as it is.
    if (hit.iItem < 0)
        return;
    const int row = hit.iItem;
    // The high word of wParam holds the row and the low word the part: the icon of row 3 sends
    // 0x30000, its arrow 0x30001 from OnClick.
    if (IconZone(row).PtInRect(point)) {
        ::SendMessageW(m_hNotify, WM_LISTCTRLCL_CLICK, WPARAM(row << 16), 0);
    } else if (PhoneTextArea(row).PtInRect(point)) {
        m_bArrowPressed = 1;
    } else {
        CRect label;
        // A press on the third column's label selects the row without showing the highlight.
        if (GetSubItemRect(row, 2, LVIR_LABEL, label) && label.PtInRect(point))
            m_bNoHighlight = 1;
    }
    // The flags have to be set by now, because the base class changes the selection and the
    // repaint that follows reads them.
    CListCtrl::OnLButtonDown(flags, point);
}

void CListCtrlCl::OnClick(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(hdr);
    if (!nm || nm->iItem < 0)
        return;
    const int row = nm->iItem;
    CRect box = ArrowBox(row);
    // The press point counts here, not the point in the notification.
    if (!box.PtInRect(m_ptPress))
        return;
    m_bArrowPressed = 1;
    {
        // Shows the pressed arrow without waiting for a repaint. The inner block gives the DC back
        // before the message is sent, as that call returns only when the receiver has finished.
        CClientDC dc(this);
        CRect drawn = box;
        drawn.DeflateRect(0, 1);
        DrawArrowIcon(&dc, drawn, kArrowPressed);
    }
    CRect phone = PhoneTextArea(row);
    // The receiver gets screen coordinates. The rectangle is a local variable, so its pointer is
    // valid only during the call.
    ClientToScreen(&phone);
    ::SendMessageW(m_hNotify, WM_LISTCTRLCL_CLICK, WPARAM((row << 16) | 1), reinterpret_cast<LPARAM>(&phone));
}

void CListCtrlCl::OnMouseMove(UINT flags, CPoint point)
{
    LVHITTESTINFO hit{};
    hit.pt = point;
    SubItemHitTest(&hit);
    CRect phone;
    if (hit.iItem < 0 || !GetSubItemRect(hit.iItem, 1, LVIR_LABEL, phone))
        return;
    CRect label;
    GetSubItemRect(hit.iItem, 2, LVIR_LABEL, label);
    // Only the first 20 pixels of the third column's label count, along with the arrow box, as
    // places for the hand cursor.
    label.right = label.left + 20;
    if (ArrowBox(hit.iItem).PtInRect(point) || label.PtInRect(point))
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    CListCtrl::OnMouseMove(flags, point);
}

void CListCtrlCl::OnCustomDraw(NMHDR* hdr, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    *result = 0;
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: {
        *result = CDRF_NOTIFYITEMDRAW;
        const int first = GetNextItem(-1, LVNI_SELECTED);
        // When the first selected row also has the focus, the result set above is replaced and not
        // extended, so item notifications are not requested for that paint.
        if (first >= 0 && (GetItemState(first, LVIS_FOCUSED) & LVIS_FOCUSED)) {
            cd->nmcd.uItemState &= ~UINT(CDIS_SELECTED);
            cd->clrTextBk = 0;
            *result = CDRF_NEWFONT;
        }
        break;
    }
    case CDDS_ITEMPREPAINT: {
        const int row = int(cd->nmcd.dwItemSpec);
        if (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) {
            cd->clrText = m_crSelText;
            cd->clrTextBk = m_crSelBkgnd;
            // The control would use its own selection colours for a selected row, so the state is
            // taken away while the row is drawn with the colours set here. CDDS_ITEMPOSTPAINT puts
            // it back.
            SetItemState(row, 0, LVIS_SELECTED);
            g_selectionHidden = true;
        }
        *result = CDRF_NOTIFYPOSTPAINT;
        break;
    }
    case CDDS_ITEMPOSTPAINT:
        // One flag is enough because a row's post-paint stage comes before the next row's
        // pre-paint. Without the test, rows that were not selected would become so.
        if (g_selectionHidden) {
            SetItemState(int(cd->nmcd.dwItemSpec), LVIS_SELECTED, LVIS_SELECTED);
            g_selectionHidden = false;
        }
        break;
    default:
        break;
    }
}
