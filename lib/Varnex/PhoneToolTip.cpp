/*
 * Implements a popup callout: a column of text rows under a small arrow that points up. Rows are
 * queued with AppendTipItem, which also fixes the width and, for a caption, the arrow's place.
 * DisplayWindow then sizes and positions the window and lays the rows out, and OnPaint draws the
 * frame, cuts the window to shape and paints the rows over it. The arrow offset is shared by
 * placement, window region and drawing, so these must agree on its geometry. Rows have to be
 * appended before DisplayWindow, which does nothing for an empty list.
 */
#include "PhoneToolTip.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CPhoneToolTip, CWnd)

BEGIN_MESSAGE_MAP(CPhoneToolTip, CNorToolTip)
    ON_WM_PAINT()
    ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kCalloutFrame = RGB(113, 177, 213);
constexpr COLORREF kHeaderBkgnd = RGB(237, 237, 237);
constexpr COLORREF kEntryText = RGB(105, 170, 200);
// DrawItem draws the arrow with literal 8s and a 9-pixel fill that match this value, so change
// them together.
constexpr int kArrowHeight = 8;
// Three pixels below the arrow strip. ConfigureTipHeight's constant 14 is this 11 plus 3 pixels
// under the last row.
constexpr int kFirstLineTop = 11;

} // namespace

CPhoneToolTip::CPhoneToolTip()
{
    // A class registered this way has no background brush, so Windows erases nothing and OnPaint
    // has to cover the whole client area.
    m_lpszClass = AfxRegisterWndClass(0);
    m_textFont.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

// The lines are the tip's own, window or not.
CPhoneToolTip::~CPhoneToolTip()
{
    // Destroyed while the object is still a CPhoneToolTip, so this class's PostNcDestroy runs and
    // empties the list. The Reset below covers a tip that never had a window.
    if (m_hWnd)
        DestroyWindow();
    Reset();
}

BOOL CPhoneToolTip::Create(CWnd* parent)
{
    // Set ahead of the parent check, so AppendTipItem has this font to measure with even when
    // Create fails.
    m_pFont = StockGuiFont();
    if (!parent || !parent->GetSafeHwnd())
        return FALSE;
    m_hParent = parent->GetSafeHwnd();
    // Created hidden and with no size; DisplayWindow gives it both its place and its extent.
    if (!CreateEx(0, m_lpszClass, L"", WS_POPUP, 0, 0, 0, 0, m_hParent, nullptr))
        return FALSE;
    m_hSkinWnd = m_hWnd;
    return TRUE;
}

BOOL CPhoneToolTip::AppendTipItem(CString text, UINT id, eMenuTipType kind, int image)
{
    auto item = std::make_unique<tagPhoneTipItem>();
    item->nID = id;
    item->eType = kind;
    item->strText = text;
    item->nImage = image;
    if (kind == eMenuTipCaption) {
        // Measured with the tip's font pointer, in its own DC (the screen's before it has one).
        CDC* dc = m_hWnd ? GetDC() : CDC::FromHandle(::GetDC(nullptr));
        int width = 0;
        if (dc) {
            CFont* old = m_pFont ? dc->SelectObject(m_pFont) : nullptr;
            CRect rc(0, 0, 0, 0);
            dc->DrawText(text, &rc, DT_CALCRECT | DT_NOPREFIX);
            width = rc.Width();
            if (old)
                dc->SelectObject(old);
            if (m_hWnd)
                ReleaseDC(dc);
            else
                ::ReleaseDC(nullptr, dc->GetSafeHdc());
        }
        // A caption 60 pixels wide gives a tip width of 80 and an arrow offset of 29. Each append
        // overwrites the width, so the last row decides it, while other kinds leave the arrow
        // offset alone.
        m_nTipWidth = width + 20;
        m_nArrowOffset = width / 2 - 1;
    } else {
        m_nTipWidth = 130;
    }
    m_items.push_back(std::move(item));
    return TRUE;
}

void CPhoneToolTip::Reset()
{
    m_items.clear();
    // Back to the "no position" mark that DisplayWindow tests, so a position has to be set again
    // after a Reset.
    m_ptDisplay = CPoint(-1, -1);
}

void CPhoneToolTip::SetItemLeftImageList(UINT bitmapId, int, int, int)
{
    // Id 0 or a missing bitmap leaves the list empty.
    m_bmpLeft.LoadBitmapEx(bitmapId);
}

int CPhoneToolTip::ConfigureTipHeight() const
{
    // A header counts 22 here but is laid out 19 high. One header and two items give 14 + 66 = 80,
    // with the rows ending at 11 + 19 + 44 = 74.
    int height = 14;
    for (const auto& item : m_items)
        height += Laid(*item) ? 22 : 0;
    return height;
}

void CPhoneToolTip::ReConfigureAllItemRect()
{
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    int y = kFirstLineTop;
    bool first = true;
    for (auto& owned : m_items) {
        tagPhoneTipItem& item = *owned;
        item.bFirst = first ? 1 : 0;
        first = false;
        if (!Laid(item))
            continue;
        int height = 22;
        if (item.eType == eMenuTipHeader) {
            height = 19;
            item.crBkgnd = kHeaderBkgnd;
        } else if (item.eType == eMenuTipItem) {
            item.crBkgnd = RGB(255, 255, 255);
            item.crText = kEntryText;
        } else {
            item.crBkgnd = RGB(255, 255, 255);
            item.crText = RGB(0, 0, 0);
        }
        item.rcItem = CRect(client.left, y, client.right, y + height);
        if (item.eType != eMenuTipCaption && item.nImage != -1) {
            const int top = item.rcItem.top + (height - kImageCell) / 2;
            item.rcImage = CRect(item.rcItem.left + 10, top, item.rcItem.left + 10 + kImageCell, item.rcItem.bottom);
            item.rcText = CRect(item.rcImage.right + 5, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
        } else {
            item.rcImage.SetRectEmpty();
            item.rcText = CRect(item.rcItem.left + 10, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
        }
        // Narrowed only after the image and text rectangles are derived from the full width. The
        // fill in DrawItem then leaves the frame's left column visible: in a 130-pixel client it
        // covers columns 1 to 127.
        item.rcItem.left += 1;
        item.rcItem.right -= 2;
        y += height;
    }
}

BOOL CPhoneToolTip::GetWindowRegion(CDC*, HRGN* region, CSize* size)
{
    CRect rc;
    GetWindowRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    if (region) {
        HRGN body = ::CreateRoundRectRgn(0, kArrowHeight, w, h, 2, 2);
        // With an offset of 29 the tip is at (35, 0) and the base runs from 29 to 42 at y = 8,
        // where it meets the body.
        const POINT arrow[3] = {{m_nArrowOffset + 6, 0}, {m_nArrowOffset, kArrowHeight}, {m_nArrowOffset + 13, kArrowHeight}};
        HRGN tip = ::CreatePolygonRgn(arrow, 3, WINDING);
        ::CombineRgn(body, body, tip, RGN_OR);
        ::DeleteObject(tip);
        *region = body;
    }
    if (size)
        *size = CSize(w, h + 25);
    return TRUE;
}

void CPhoneToolTip::ApplyRegion()
{
    CRect rc;
    GetWindowRect(&rc);
    // Shaped once per size: a new shape on every paint would ask for another paint.
    if (rc.Size() == m_sizeRegion)
        return;
    HRGN region = nullptr;
    GetWindowRegion(nullptr, &region, nullptr);
    // Recorded before the call below, whose redraw can lead back here and must find the size
    // unchanged. Once SetWindowRgn succeeds the system owns the region, so it is not deleted here.
    m_sizeRegion = rc.Size();
    SetWindowRgn(region, TRUE);
}

void CPhoneToolTip::DisplayWindow()
{
    if (m_items.empty())
        return;
    const int height = ConfigureTipHeight();
    const int width = ConfigureTipWidth();
    // A -1 in either coordinate means no position was set: the tip goes 26 pixels below m_ptLast
    // and does not take activation. For m_ptLast (200, 100) and offset 29 the window lands at
    // (171, 126), its arrow base starting at x = 200.
    if (m_ptDisplay.x == -1 || m_ptDisplay.y == -1) {
        ::SetWindowPos(m_hWnd, HWND_TOP, m_ptLast.x - m_nArrowOffset, m_ptLast.y + 26, width, height,
                       SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
        ::SetWindowPos(m_hWnd, HWND_TOP, m_ptDisplay.x - m_nArrowOffset, m_ptDisplay.y, width, height, SWP_SHOWWINDOW);
    }
    // Needed besides OnSize: when the size is the same as last time no WM_SIZE arrives, and new
    // rows would keep empty rectangles.
    ReConfigureAllItemRect();
}

void CPhoneToolTip::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    ReConfigureAllItemRect();
}

// Empty because OnPaint does the drawing itself.
void CPhoneToolTip::DrawWindow(CDC*) {}

void CPhoneToolTip::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    // One pixel short of the client each way: the frame's far edges stay outside.
    CMemDC mem(&dc, CRect(0, 0, client.Width() - 1, client.Height() - 1));

    const bool skinned = m_nResourceType == eSRT_Static && m_pStaticResource;
    mem.FillSolidRect(&client, skinned ? m_pStaticResource->crBkgnd : RGB(255, 255, 255));
    const COLORREF frame = skinned ? m_pStaticResource->crFrameInUse : kCalloutFrame;
    CPen pen(PS_SOLID, 1, frame);
    CPen* oldPen = mem.SelectObject(&pen);
    CGdiObject* oldBrush = mem.SelectStockObject(NULL_BRUSH);
    mem.RoundRect(0, kArrowHeight, client.Width(), client.Height(), 2, 2);
    if (skinned) {
        mem.MoveTo(m_nArrowOffset + 1, kArrowHeight);
        mem.LineTo(m_nArrowOffset + 6, 0);
        mem.LineTo(m_nArrowOffset + 12, kArrowHeight);
    }
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldPen);
    ApplyRegion();
    // Rows come after the frame, since the first one paints over part of its top edge.
    for (auto& item : m_items)
        if (Laid(*item))
            DrawItem(&mem, item.get());
}

void CPhoneToolTip::DrawItem(CDC* dc, tagPhoneTipItem* item)
{
    if (!dc || !item)
        return;
    if (item->bFirst) {
        dc->FillSolidRect(&item->rcItem, item->crBkgnd);
        // Reaches down to y = 8 and so wipes the frame's top line under the arrow, joining arrow
        // and body into one shape.
        dc->FillSolidRect(CRect(m_nArrowOffset, 0, m_nArrowOffset + 13, 9), item->crBkgnd);
        CPen pen(PS_SOLID, 1, kCalloutFrame);
        CPen* old = dc->SelectObject(&pen);
        const int a = m_nArrowOffset;
        // Each side is drawn twice, a pixel apart at the top, for a thicker edge. LineTo leaves
        // out its end point, so the right-hand strokes start at the top and fill the pixels the
        // left-hand ones miss.
        dc->MoveTo(a + 1, 8);
        dc->LineTo(a + 6, 0);
        dc->MoveTo(a, 8);
        dc->LineTo(a + 5, 0);
        dc->MoveTo(a + 5, 0);
        dc->LineTo(a + 13, 8);
        dc->MoveTo(a + 6, 0);
        dc->LineTo(a + 13, 8);
        dc->SelectObject(old);
    } else {
        dc->FillSolidRect(&item->rcItem, item->crBkgnd);
    }
    // A row without text stays a plain coloured band; its image is skipped too.
    if (item->strText.IsEmpty())
        return;
    if (item->nImage >= 0 && m_bmpLeft.GetSafeHandle()) {
        // The cells lie side by side in the strip, so image 2 starts two cell widths in.
        const int sx = item->nImage * kImageCell;
        m_bmpLeft.DrawTransparent(dc, item->rcImage.left, item->rcImage.top, sx, 0, kImageCell, m_bmpLeft.Height(),
                                  RGB(255, 0, 255));
    }
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(item->crText);
    CFont* oldFont = dc->SelectObject(&m_textFont);
    CRect text = item->rcText;
    dc->DrawText(item->strText, &text, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    dc->SelectObject(oldFont);
    dc->SetTextColor(oldText);
    dc->SetBkMode(mode);
}

void CPhoneToolTip::PostNcDestroy()
{
    // Done before the base handler, the usual place for an MFC window object to delete itself.
    Reset();
    CNorToolTip::PostNcDestroy();
}
