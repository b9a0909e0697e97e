/*
 * Paints a line of text whose look depends on whether the pointer is over it. m_pTrack doubles as
 * the hover flag: the first WM_MOUSEMOVE sets it by asking for a leave notice, and WM_MOUSELEAVE
 * deletes it. In transparent mode OnEraseBkgnd() saves what is on the device context and OnPaint()
 * puts it back under the text. The tool tip window is created on the first mouse move, and from
 * then on PreTranslateMessage() feeds it messages.
 */
#include "InfoTip.h"
#include "ControlFrame.h"

#include "Painter.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CInfoTip, CStatic)

BEGIN_MESSAGE_MAP(CInfoTip, CStatic)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CInfoTip::CInfoTip()
{
    m_font.CreateFont(14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
}

CInfoTip::~CInfoTip()
{
    delete m_pTrack;
}

// A control attached to an existing dialog window gets no WM_CREATE, so the font is set here as
// well as in OnCreate().
void CInfoTip::PreSubclassWindow()
{
    SetFont(&m_font, TRUE);
    CStatic::PreSubclassWindow();
}

int CInfoTip::OnCreate(LPCREATESTRUCT cs)
{
    if (CStatic::OnCreate(cs) == -1)
        return -1;
    SetFont(&m_font, TRUE);
    return 0;
}

void CInfoTip::PostNcDestroy()
{
    // Also ends the hover state, so a window created again for this object starts unhovered.
    delete m_pTrack;
    m_pTrack = nullptr;
    CStatic::PostNcDestroy();
}

BOOL CInfoTip::PreTranslateMessage(MSG* msg)
{
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    return CStatic::PreTranslateMessage(msg);
}

// The window's own text is left as it was; only the copy that is drawn changes. The tip text is
// replaced too, so a different tip must be set after this call.
void CInfoTip::SetWindowTextW(CString text)
{
    m_strText = text;
    m_strTipText = text;
    InvalidateSel();
}

void CInfoTip::SetTextColor(COLORREF normal, COLORREF hover, COLORREF third)
{
    m_crNormal = normal;
    m_crHover = hover;
    m_crThird = third;
}

void CInfoTip::InvalidateSel()
{
    if (!m_hWnd)
        return;
    // The parent is asked to repaint this area so that the ground beneath the control is fresh
    // before the control draws on it.
    CWnd* parent = GetParent();
    if (!parent) {
        Invalidate(TRUE);
        return;
    }
    CRect rc;
    GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    parent->InvalidateRect(&rc, TRUE);
}

BOOL CInfoTip::OnEraseBkgnd(CDC* dc)
{
    if (m_bTransBkgnd) {
        CRect rc;
        GetClientRect(&rc);
        m_bkgnd.Take(dc, rc.Size());
    }
    return TRUE;
}

void CInfoTip::OnPaint()
{
    // BeginPaint() in this constructor sends a pending WM_ERASEBKGND, so the background is saved
    // before it is tested below. It must also run before the early return, or the area stays
    // invalid and WM_PAINT keeps coming.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&dc, rc);
    if (m_bTransBkgnd && m_bkgnd.Saved())
        m_bkgnd.Paint(&mem, rc.Size());
    else
        mem.FillSolidRect(&rc, m_crBkgnd);
    if (IsHovered() && m_bMenuMode) {
        CPen pen(PS_SOLID, 1, RGB(154, 223, 254));
        CBrush white(RGB(255, 255, 255));
        CPen* oldPen = mem.SelectObject(&pen);
        CBrush* oldBrush = mem.SelectObject(&white);
        mem.RoundRect(rc.left + 3, rc.top, rc.right - 3, rc.bottom, 2, 2);
        mem.SelectObject(oldBrush);
        mem.SelectObject(oldPen);
        CPainter::PaintGradiantRect(&mem, CRect(rc.left + 4, rc.top + 2, rc.right - 4, rc.bottom - 1),
                                    RGB(233, 247, 254), RGB(197, 233, 251), FALSE, TRUE);
    }
    CRect text = rc;
    text.left += 5;
    DrawTextExW(&mem, &text);
}

void CInfoTip::DrawTextExW(CDC* dc, CRect* rect)
{
    if (!dc || !rect)
        return;
    CString text = m_strText;
    if (text.IsEmpty())
        GetWindowText(text);
    if (text.IsEmpty())
        return;
    const int mode = dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(!IsWindowEnabled() ? RGB(158, 158, 158) : IsHovered() ? m_crHover : m_crNormal);
    CFont* oldFont = dc->SelectObject(&m_font);
    // The ellipsis is added for this drawing only: the default 0x834 contains DT_SINGLELINE (0x20)
    // and is drawn as 0x8834.
    UINT format = m_uTextMode;
    if (format & DT_SINGLELINE)
        format |= DT_END_ELLIPSIS;
    CRect r = *rect;
    dc->DrawText(text, &r, format);
    dc->SelectObject(oldFont);
    dc->SetBkMode(mode);
}

void CInfoTip::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_pTrack) {
        m_pTrack = TrackMouseLeave(m_hWnd);
        // No erase is asked for, so OnPaint() reuses the background already saved.
        Invalidate(FALSE);
    }
    if (m_bToolTipEnabled) {
        if (!m_tip.GetSafeHwnd()) {
            EnableToolTips(TRUE);
            m_tip.Create(this);
            m_tip.Activate(TRUE);
        }
        // Registered anew on each move, so a tip text changed meanwhile is the one shown.
        m_tip.DelTool(this);
        m_tip.AddTool(this, m_strTipText.GetString());
    }
    CStatic::OnMouseMove(flags, point);
}

void CInfoTip::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    InvalidateSel();
}

HBRUSH CInfoTip::CtlColor(CDC* dc, UINT)
{
    if (dc) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_crNormal);
    }
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}
