/*
 * Replaces the painting of a header control while leaving hit testing, tracking and layout to the
 * system control. Layout scales the height the control proposes; painting then walks the columns
 * in display order and hands each to DrawItem, which fills the cell from both ends and leaves the
 * remaining middle to the title. The lock works in two places, on the tracking notification and on
 * the cursor, so that a locked header neither resizes nor looks as if it could.
 */
#include "XHeaderCtrl.h"

#include "Painter.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNCREATE(CXHeaderCtrl, CHeaderCtrl)

BEGIN_MESSAGE_MAP(CXHeaderCtrl, CHeaderCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONDOWN()
    ON_WM_SETCURSOR()
    ON_MESSAGE(HDM_SETIMAGELIST, OnSetImageList)
    ON_MESSAGE(HDM_LAYOUT, OnLayout)
END_MESSAGE_MAP()

CXHeaderCtrl::CXHeaderCtrl() : m_crText(::GetSysColor(COLOR_BTNTEXT)), m_cr3DFace(::GetSysColor(COLOR_BTNFACE)) {}

CXHeaderCtrl::~CXHeaderCtrl() = default;

// Sees the header's own notifications on their way to the parent. For a locked header the result 1
// tells the control not to start tracking, and returning TRUE keeps the parent from answering
// otherwise. Both the ANSI and the Unicode code are checked, since either may be sent.
BOOL CXHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && m_bLock) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && (hdr->code == HDN_BEGINTRACKW || hdr->code == HDN_BEGINTRACKA)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
    }
    return CHeaderCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

// Called for owner-drawn columns. It draws nothing, so such a column shows just the gradient
// unless a derived class overrides it.
void CXHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CXHeaderCtrl::OnEraseBkgnd(CDC*)
{
    // Paint covers the whole client area with its gradient, so erasing first would only cause
    // flicker.
    return TRUE;
}

LRESULT CXHeaderCtrl::OnSysColorChange(WPARAM, LPARAM)
{
    Default();
    m_cr3DFace = ::GetSysColor(COLOR_BTNFACE);
    return 0;
}

void CXHeaderCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Passed on as a press so that two quick clicks count as two; the control does not get to
    // treat them as a double click on a divider.
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CXHeaderCtrl::OnLButtonDown(UINT, CPoint)
{
    Default();
}

BOOL CXHeaderCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    // TRUE ends the cursor handling here, which keeps the resize cursor from appearing over the
    // dividers.
    if (m_bLock)
        return TRUE;
    return BOOL(Default());
}

// Remembers the size of the first image for DrawItem. A null or empty list leaves the old size,
// but the list is passed on to the control in every case.
LRESULT CXHeaderCtrl::OnSetImageList(WPARAM, LPARAM lParam)
{
    auto list = reinterpret_cast<HIMAGELIST>(lParam);
    IMAGEINFO info{};
    if (list && ImageList_GetImageCount(list) > 0 && ImageList_GetImageInfo(list, 0, &info))
        m_sizeImage = CSize(info.rcImage.right - info.rcImage.left, info.rcImage.bottom - info.rcImage.top);
    return Default();
}

// Default must run first when scaling, because it fills in the height that is then multiplied. A
// proposed height of 17 becomes 17 * 1.2 = 20.4, cut to 20. The top of the remaining area is set
// to the same value, so the list's rows begin right below the taller header.
LRESULT CXHeaderCtrl::OnLayout(WPARAM, LPARAM lParam)
{
    auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
    if (!m_bHeightScale) {
        // Done before Default, which works out the header's position from this rectangle.
        if (m_bStaticBorder && layout && layout->prc)
            layout->prc->right += 2 * ::GetSystemMetrics(SM_CXBORDER);
        return Default();
    }
    const LRESULT result = Default();
    if (layout && layout->pwpos && layout->prc) {
        const int height = int(float(layout->pwpos->cy) * m_fHeightFactor);
        layout->pwpos->cy = height;
        layout->prc->top = height;
    }
    return result;
}

void CXHeaderCtrl::OnPaint()
{
    CPaintDC dc(this);
    if (m_bDoubleBuffer) {
        CMemDC mem(&dc);
        Paint(&mem);
    } else {
        Paint(&dc);
    }
}

void CXHeaderCtrl::Paint(CDC* dc)
{
    CRect clip;
    dc->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CRect client;
    GetClientRect(&client);
    CPainter::PaintGradiantRect(dc, client, kGradientTop, kGradientBottom, FALSE, TRUE);

    CFont* oldFont = dc->SelectObject(GetFont());
    // DrawItem reads this colour back as the background for images.
    dc->SetBkColor(m_cr3DFace);
    CPen divider;
    divider.CreatePen(PS_SOLID, 1, kDivider);
    CPen* oldPen = dc->SelectObject(&divider);

    const int count = GetItemCount();
    int total = 0;
    for (int order = 0; order < count; ++order) {
        const int index = OrderToIndex(order);
        wchar_t title[161] = {};
        HDITEM item;
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
        item.pszText = title;
        // One less than the buffer, which leaves room for the closing zero; longer titles are cut.
        item.cchTextMax = 160;
        GetItem(index, &item);
        CRect rect;
        GetItemRect(index, &rect);
        total += item.cxy;
        if (item.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_HEADER;
            dis.CtlID = UINT(GetDlgCtrlID());
            dis.itemID = UINT(index);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = 0;
            dis.hwndItem = m_hWnd;
            dis.hDC = dc->GetSafeHdc();
            dis.rcItem = rect;
            dis.itemData = 0;
            DrawItem(&dis);
        } else {
            CRect content = rect;
            content.DeflateRect(m_iSpacing, 0);
            DrawItem(dc, content, &item);
        }
        if (m_bDividers && order < count - 1) {
            dc->MoveTo(rect.right - 1, rect.top + 1);
            dc->LineTo(rect.right - 1, rect.bottom - 1);
        }
    }
    if (total > 0) {
        CRect frame = client;
        // The frame ends with the last column, so any space to the right of it shows the plain
        // gradient.
        frame.right = frame.left + total;
        dc->Draw3dRect(&frame, kFrameLight, kFrameDark);
    }
    // The divider pen must leave the device context before it is destroyed at the end of this
    // method.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldFont);
}

void CXHeaderCtrl::DrawCheckBox(CDC* dc, int x, const CRect& rect, BOOL checked)
{
    const int top = rect.top + (rect.Height() - kBoxSize) / 2;
    CRect box(x, top, x + kBoxSize, top + kBoxSize);
    dc->FillSolidRect(&box, ::GetSysColor(COLOR_WINDOW));
    CBrush frame(kBoxFrame);
    dc->FrameRect(&box, &frame);
    if (!checked)
        return;
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, kCheckMark);
    CPen* old = dc->SelectObject(&pen);
    // The mark is built from vertical strokes three pixels high, since LineTo leaves out its end
    // point. Seen from the box corner, four strokes run down to the left from (9,3) to (6,6), then
    // three run up to the left from (5,7) to (3,5).
    int mx = box.left + 9, my = box.top + 3;
    for (int i = 0; i < 4; ++i, --mx, ++my) {
        dc->MoveTo(mx, my);
        dc->LineTo(mx, my + 3);
    }
    for (int i = 0; i < 3; ++i, --mx, --my) {
        dc->MoveTo(mx, my);
        dc->LineTo(mx, my + 3);
    }
    dc->SelectObject(old);
}

// Takes space from `rect` as it goes: image or box at the left, bitmap at the right, title in what
// is left. With a content width of 100, a box takes 13 + 6 and leaves 81; a bitmap 16 wide takes
// 16 + 6 and leaves 59 for the title. If nothing is left, the later parts are skipped.
void CXHeaderCtrl::DrawItem(CDC* dc, CRect rect, LPHDITEM item)
{
    BITMAP bm{};
    if ((item->fmt & HDF_BITMAP) && item->hbm)
        ::GetObject(item->hbm, sizeof(bm), &bm);

    int imageWidth = 0;
    // Index 0 means no image even when an image list is set. Without a list, the index is read as
    // the state of the check box.
    if (item->iImage != 0 && rect.Width() > 0) {
        CImageList* images = GetImageList();
        if (images && images->GetSafeHandle()) {
            const int top = rect.CenterPoint().y - (m_sizeImage.cy + 1) / 2;
            // The image is drawn on the list's background colour, so that colour is swapped for
            // the header's and put back, as others may use the same list.
            const COLORREF old = images->SetBkColor(dc->GetBkColor());
            ImageList_DrawEx(images->GetSafeHandle(), item->iImage, dc->GetSafeHdc(), rect.left, top,
                             std::min<int>(m_sizeImage.cx, rect.Width()), 0, CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL);
            images->SetBkColor(old);
            imageWidth = m_sizeImage.cx;
        } else {
            DrawCheckBox(dc, rect.left, rect, item->iImage == eChecked);
            imageWidth = kBoxSize;
        }
    }
    if (imageWidth > 0)
        rect.left += imageWidth + m_iSpacing;

    // The bitmap is drawn whole or not at all; one wider than the remaining space is dropped and
    // the title gets the room.
    if (item->hbm && (item->fmt & HDF_BITMAP) && rect.Width() >= bm.bmWidth && rect.Width() >= 1) {
        CDC mem;
        mem.CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem.GetSafeHdc(), item->hbm);
        dc->BitBlt(rect.right - bm.bmWidth, rect.CenterPoint().y - bm.bmHeight / 2, bm.bmWidth, bm.bmHeight, &mem, 0, 0,
                   SRCCOPY);
        ::SelectObject(mem.GetSafeHdc(), old);
        rect.right -= bm.bmWidth + m_iSpacing;
    }

    if (rect.Width() > 0 && item->pszText && (item->mask & HDI_TEXT) && (item->fmt & HDF_STRING)) {
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
        // A set m_nFormat overrides the alignment of every column; at -1 each column's own
        // alignment applies, with left as the default.
        if (m_nFormat != -1)
            format |= UINT(m_nFormat);
        else if ((item->fmt & HDF_JUSTIFYMASK) == HDF_CENTER)
            format |= DT_CENTER;
        else if ((item->fmt & HDF_JUSTIFYMASK) == HDF_RIGHT)
            format |= DT_RIGHT;
        const COLORREF oldText = dc->SetTextColor(m_crText);
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(item->pszText, -1, &rect, format);
        dc->SetBkMode(oldMode);
        dc->SetTextColor(oldText);
    }
}
