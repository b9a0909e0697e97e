/*
 * Paints two kinds of frame for grouping controls, each with a caption in its top edge. The first
 * measures its box when the window is attached; its setters store values that OnPaint turns into
 * pens, lines and text. The second switches its parts on and off through flags and, in transparent
 * mode, copies its background at the first erase and paints from that copy afterwards. The erase
 * handler therefore has to run before a transparent paint can show what lies behind.
 */
#include "GroupBox.h"

#include "mfc/memdc.h"

// --- group box -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGroupBoxCtrl, CStatic)

BEGIN_MESSAGE_MAP(CGroupBoxCtrl, CStatic)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CGroupBoxCtrl::CGroupBoxCtrl()
    : m_crBox1(::GetSysColor(COLOR_BTNSHADOW)), m_crBox2(::GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_crDefault1(m_crBox1), m_crDefault2(m_crBox2)
{
    m_pFont = new CFont;
    // The size counts in tenths of a point, so 80 asks for 8 points, the same default that SetFont
    // falls back to.
    m_pFont->CreatePointFont(80, L"MS Sans Serif");
}

CGroupBoxCtrl::~CGroupBoxCtrl()
{
    delete m_pFont;
}

// Takes caption, alignment and box from the window as it stands when it is attached. Nothing else
// assigns m_rcBox, so the frame keeps the size measured here.
void CGroupBoxCtrl::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    GetWindowText(m_strText);
    const DWORD style = GetStyle();
    const DWORD align = style & 0x300;
    // 512 puts the caption at the right, 768 in the centre and 256 at the left; style bits of 0
    // and 0x100 both end as 256.
    m_nAlign = align == 0x200 ? 512 : (align == 0x300 ? 768 : 256);
    GetWindowRect(&m_rcBox);
    ScreenToClient(&m_rcBox);
    const DWORD ex = GetExStyle();
    const int edgeX = ::GetSystemMetrics(SM_CXEDGE), edgeY = ::GetSystemMetrics(SM_CYEDGE);
    // The border styles add up, each shrinking the box by its own edge. With a system edge of 2
    // pixels, WS_EX_DLGMODALFRAME takes 4 pixels off every side and then gives 1 back on the left.
    if (ex & WS_EX_DLGMODALFRAME) {
        m_rcBox.DeflateRect(2 * edgeX, 2 * edgeY);
        m_rcBox.left -= 1;
    }
    if (ex & WS_EX_CLIENTEDGE) {
        m_rcBox.DeflateRect(edgeX + 1, edgeY + 1);
        m_rcBox.left -= 1;
        if (ex & WS_EX_DLGMODALFRAME)
            m_rcBox.right += 1;
    }
    if (ex & WS_EX_STATICEDGE) {
        m_rcBox.DeflateRect(2 * ::GetSystemMetrics(SM_CXBORDER), 2 * ::GetSystemMetrics(SM_CYBORDER));
        m_rcBox.left -= 1;
    }
    m_nLineStyle = (style & 0x8000) ? 0 : 1;
    m_bNoCaption = (ex & 0xC0) != 0;
}

void CGroupBoxCtrl::SetBoxColors(COLORREF cr1, COLORREF cr2, bool bRedraw)
{
    // A colour of 0 selects the default read at construction, so a black line has to be asked for
    // with a near-black value such as RGB(1, 1, 1).
    m_crBox1 = cr1 ? cr1 : m_crDefault1;
    m_crBox2 = cr2 ? cr2 : m_crDefault2;
    if (bRedraw && GetSafeHwnd())
        Invalidate(FALSE);
}

void CGroupBoxCtrl::GetBoxColors(COLORREF& cr1, COLORREF& cr2) const
{
    cr1 = m_crBox1;
    cr2 = m_crBox2;
}

void CGroupBoxCtrl::SetTextColor(COLORREF color, bool bRedraw)
{
    m_crText = color;
    if (bRedraw && GetSafeHwnd())
        Invalidate(TRUE);
}

void CGroupBoxCtrl::SetFont(LOGFONT* pLogFont)
{
    // The old font object dies here, and with it any pointer that GetFont handed out earlier.
    delete m_pFont;
    m_pFont = new CFont;
    LOGFONT lf{};
    if (pLogFont) {
        lf = *pLogFont;
    } else {
        lf.lfHeight = 80;
        lf.lfWeight = FW_NORMAL;
        wcscpy(lf.lfFaceName, L"MS Sans Serif");
        lf.lfOutPrecision = 3;
        lf.lfClipPrecision = 2;
        lf.lfQuality = 2;
    }
    // The record's height counts in tenths of a point.
    HDC screen = ::GetDC(nullptr);
    // The negative result asks for a character height rather than a cell height. At 96 dots per
    // inch the default 80 gives 80 * 96 / 720 = 10.67, which MulDiv rounds to 11, so lfHeight
    // becomes -11.
    lf.lfHeight = -::MulDiv(lf.lfHeight, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
    ::ReleaseDC(nullptr, screen);
    m_pFont->CreateFontIndirect(&lf);
}

void CGroupBoxCtrl::SetText(LPCWSTR pszText, bool bRedraw)
{
    // Null gives an empty caption. OnPaint draws the member, not the window text, so the member is
    // set even while there is no window.
    m_strText = pszText ? pszText : L"";
    if (GetSafeHwnd()) {
        SetWindowText(m_strText);
        if (bRedraw)
            Invalidate(TRUE);
    }
}

void CGroupBoxCtrl::SetTextAlign(int nAlign)
{
    // Any other value falls back to left. Nothing is invalidated, so the new place shows at the
    // next paint.
    m_nAlign = (nAlign == 256 || nAlign == 512 || nAlign == 768) ? nAlign : 256;
}

void CGroupBoxCtrl::SetTextOffset(int x, int y)
{
    m_nOffsetX = x;
    m_nOffsetY = y;
}

void CGroupBoxCtrl::SetLineStyle(int nStyle)
{
    m_nLineStyle = (nStyle == eGroupBoxRounded || nStyle == eGroupBoxDouble || nStyle == eGroupBoxSingle) ? nStyle : eGroupBoxRounded;
}

void CGroupBoxCtrl::SetLineThickness(int nThickness, bool bRedraw)
{
    m_nThickness = nThickness;
    if (bRedraw && GetSafeHwnd())
        Invalidate(TRUE);
}

HBRUSH CGroupBoxCtrl::CtlColor(CDC*, UINT)
{
    if (CWnd* parent = GetParent())
        parent->Invalidate(TRUE);
    return nullptr;
}

void CGroupBoxCtrl::OnPaint()
{
    CPaintDC dc(this);
    const int saved = dc.SaveDC();
    const CString caption = L" " + m_strText + L" ";
    // Measured before m_pFont is selected, so the height of the top line follows the font the DC
    // starts with. A height of 16 and a box top of 0 put the line at 16 / 2 - 1 = 7.
    const int h0 = dc.GetTextExtent(caption).cy;
    CFont* oldFont = dc.SelectObject(m_pFont);
    const CSize size = dc.GetTextExtent(caption);
    const int w = size.cx, h = size.cy;
    const int lineY = m_rcBox.top + h0 / 2 - 1;
    int left = 0;
    if (m_nAlign == 512)
        left = m_rcBox.right - m_nOffsetX - w;
    else if (m_nAlign == 768)
        left = (m_rcBox.Width() - w) / 2;
    else
        left = m_rcBox.left + m_nOffsetX;
    const int right = left + w;

    const bool enabled = IsWindowEnabled() != FALSE;
    // A disabled box ignores the colours from SetBoxColors and is drawn with the defaults.
    LOGBRUSH lb1{BS_SOLID, enabled ? m_crBox1 : m_crDefault1, 0};
    LOGBRUSH lb2{BS_SOLID, enabled ? m_crBox2 : m_crDefault2, 0};
    CPen pen1, pen2;
    pen1.Attach(::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, DWORD(m_nThickness), &lb1, 0, nullptr));
    pen2.Attach(::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, DWORD(m_nThickness), &lb2, 0, nullptr));
    CPen* oldPen = dc.SelectObject(&pen1);
    const int t = m_nThickness;
    // Draws the outline as one open path that starts at the caption's left end, runs round the box
    // and stops at the caption's right end, which leaves the gap for the text. `out` moves all
    // four sides outwards by that many pixels.
    auto boxPath = [&](int out) {
        dc.MoveTo(left, lineY - out);
        dc.LineTo(m_rcBox.left - out, lineY - out);
        dc.LineTo(m_rcBox.left - out, m_rcBox.bottom + out);
        dc.LineTo(m_rcBox.right + out, m_rcBox.bottom + out);
        dc.LineTo(m_rcBox.right + out, lineY - out);
        dc.LineTo(right, lineY - out);
    };
    if (m_nLineStyle == eGroupBoxSingle) {
        boxPath(0);
    } else if (m_nLineStyle == eGroupBoxDouble) {
        boxPath(0);
        dc.SelectObject(&pen2);
        // The second outline lies one pen width further out, so the two touch without overlapping:
        // with a thickness of 1 and a box left of 10, they run at x = 10 and x = 9.
        boxPath(t);
    } else {
        CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
        // Every style other than single and double ends here, including the 0 or 1 stored by
        // PreSubclassWindow. This frame has no gap; the caption is drawn over its top line. The
        // null brush keeps the inside unpainted.
        dc.RoundRect(m_rcBox.left, lineY, m_rcBox.right - t, m_rcBox.bottom - t, 8, 8);
        dc.SelectObject(oldBrush);
    }
    // Both pens are locals that are destroyed before the DC, so neither may still be selected when
    // the method ends.
    dc.SelectObject(oldPen);

    if (!m_bNoCaption) {
        dc.SetTextColor(m_crText);
        if (enabled) {
            // With an offset of 0 the rectangle has no height, and DT_VCENTER with DT_NOCLIP
            // centres the text on the line. An offset of 4 raises the rectangle's middle, and so
            // the text, by 2.
            CRect rc(left, lineY - m_nOffsetY, right, lineY);
            dc.DrawText(caption, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
        } else {
            dc.DrawState(CPoint(left, lineY - h / 2), CSize(w, h), caption, DST_TEXT | DSS_DISABLED, TRUE, 0,
                         nullptr);
        }
    }
    dc.SelectObject(oldFont);
    dc.RestoreDC(saved);
}

// --- group static --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGroupStatic, CStatic)

BEGIN_MESSAGE_MAP(CGroupStatic, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGroupStatic::CGroupStatic()
{
    m_font.CreateFont(14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
}

CGroupStatic::~CGroupStatic()
{
    // The bitmap member is destroyed before the DC member, and GDI does not delete a bitmap that
    // is still selected, so the DC gets its first bitmap back here.
    if (m_bSnapshot && m_pOldSnapshot)
        m_dcSnapshot.SelectObject(m_pOldSnapshot);
}

// Shared by the flag and width setters: an unchanged value costs no repaint, and without a window
// the value is just stored for the first paint.
void CGroupStatic::SetInt(int& field, int value)
{
    if (field == value)
        return;
    field = value;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CGroupStatic::SetDrawText(int n) { SetInt(m_bDrawText, n); }
void CGroupStatic::SetDrawRectWnd(int n) { SetInt(m_bDrawRect, n); }
void CGroupStatic::SetDrawFillClient(int n) { SetInt(m_bFillClient, n); }
void CGroupStatic::SetDrawRundleWnd(int n) { SetInt(m_bDrawRundle, n); }
void CGroupStatic::SetLineWidth(int n) { SetInt(m_nLineWidth, n); }

void CGroupStatic::SetDrawTextColor(COLORREF color)
{
    // COLORREF(-1) means "leave the colour as it is".
    if (color == COLORREF(-1))
        return;
    m_crText = color;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CGroupStatic::SetFillColor(COLORREF color)
{
    if (color == COLORREF(-1))
        return;
    m_crFill = color;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CGroupStatic::SetDrawLineColor(COLORREF color)
{
    m_crLine = color;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CGroupStatic::SetBkgndColor(COLORREF color)
{
    if (color != COLORREF(-1))
        m_crBkgnd = color;
}

BOOL CGroupStatic::OnEraseBkgnd(CDC* pDC)
{
    // The copy is made once, from whatever the DC holds at the first erase in transparent mode,
    // and keeps the client size of that moment.
    if (m_bTransparent && !m_bSnapshot) {
        CRect client;
        GetClientRect(&client);
        m_dcSnapshot.CreateCompatibleDC(pDC);
        m_bmpSnapshot.CreateCompatibleBitmap(pDC, client.Width(), client.Height());
        m_pOldSnapshot = m_dcSnapshot.SelectObject(&m_bmpSnapshot);
        m_dcSnapshot.BitBlt(0, 0, client.Width(), client.Height(), pDC, 0, 0, SRCCOPY);
        // Set before the window region changes: that call asks for a redraw, and an erase arriving
        // from it must find the snapshot already taken.
        m_bSnapshot = true;
        ::SetWindowRgn(m_hWnd, ::CreateRectRgn(0, 0, client.Width(), client.Height()), TRUE);
    }
    // Reports the background as erased although nothing was filled, because OnPaint covers the
    // whole area itself.
    return TRUE;
}

void CGroupStatic::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    // Only the width and height are used; the drawing itself starts at 0, 0.
    GetWindowRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    CMemDC mem(&paint, CRect(0, 0, w, h));
    if (m_bTransparent && m_bSnapshot)
        mem.BitBlt(0, 0, w, h, &m_dcSnapshot, 0, 0, SRCCOPY);
    else
        mem.FillSolidRect(0, 0, w, h, m_crBkgnd);
    if (m_bDrawRundle) {
        CPen pen(PS_SOLID, m_nLineWidth, m_crLine);
        CPen* oldPen = mem.SelectObject(&pen);
        CBrush* oldBrush = static_cast<CBrush*>(mem.SelectStockObject(NULL_BRUSH));
        // The frame starts 6 pixels down so that its top line passes through the caption, which is
        // drawn from y = 0 in a font 14 pixels high.
        mem.RoundRect(0, 6, w, h, 6, 6);
        mem.SelectObject(oldBrush);
        mem.SelectObject(oldPen);
    }
    CString text;
    GetWindowText(text);
    if (m_bDrawText && !text.IsEmpty()) {
        CFont* oldFont = mem.SelectObject(&m_font);
        // Measured in the bold font it is drawn in, or the last letters are clipped.
        const CSize size = mem.GetTextExtent(text);
        mem.SetTextColor(m_crText);
        // Text drawn in opaque mode fills its cells with this colour, which breaks the frame line
        // behind the letters.
        mem.SetBkColor(m_crBkgnd);
        CRect textRect(10, 0, 10 + size.cx, size.cy);
        mem.DrawText(text, &textRect, DT_SINGLELINE | DT_NOPREFIX);
        mem.SelectObject(oldFont);
    }
}
