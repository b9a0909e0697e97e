#include "SpliteWnd.h"

IMPLEMENT_DYNAMIC(CTestSpliteWnd, CWnd)

BEGIN_MESSAGE_MAP(CTestSpliteWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CTestSpliteWnd::CTestSpliteWnd() : m_hCursor(::LoadCursorW(nullptr, IDC_SIZENS)) {}

CTestSpliteWnd::~CTestSpliteWnd() = default;

void CTestSpliteWnd::SetBkColor(COLORREF color)
{
    m_crBkgnd = color;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CTestSpliteWnd::SetNotifyWnd(CWnd* pWnd, DWORD dwMessage)
{
    m_hNotifyWnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    m_dwNotifyMsg = dwMessage;
}

void CTestSpliteWnd::SetLeftRightRange(int nLeft, int nRight)
{
    if (nLeft >= 0 && nRight > 0) {
        m_nLeft = nLeft;
        m_nRight = nRight;
    }
}

void CTestSpliteWnd::SetTopBottomRange(int nTop, int nBottom)
{
    if (nTop >= 0 && nBottom > 0) {
        m_nTop = nTop;
        m_nBottom = nBottom;
    }
}

CWnd* CTestSpliteWnd::NotifyWnd() const
{
    return ::IsWindow(m_hNotifyWnd) ? CWnd::FromHandle(m_hNotifyWnd) : GetParent();
}

int CTestSpliteWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CWnd::OnCreate(lpCreateStruct);
}

void CTestSpliteWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_crBkgnd);
}

void CTestSpliteWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    GetClientRect(&m_rcClient);
    ClientToScreen(&m_rcClient);
}

BOOL CTestSpliteWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_bMovable && nHitTest == HTCLIENT) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CTestSpliteWnd::LineAt(CPoint screen)
{
    CPoint p = screen;
    if (CWnd* target = NotifyWnd())
        target->ScreenToClient(&p);
    m_rcLine.SetRect(m_nLeft, p.y, m_nRight, p.y + 1);
    m_rcLine.NormalizeRect();
}

void CTestSpliteWnd::DrawLine()
{
    CWnd* target = NotifyWnd();
    if (!target)
        return;
    CDC* dc = target->GetDC();
    if (!dc)
        return;
    dc->SetBkMode(TRANSPARENT);
    dc->MoveTo(m_rcLine.left, m_rcLine.top);
    dc->LineTo(m_rcLine.right, m_rcLine.top);
    target->ReleaseDC(dc);
}

void CTestSpliteWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    ::ReleaseCapture();
    if (m_bMovable) {
        SetCapture();
        m_bDragging = true;
        ClientToScreen(&point);
        m_ptPress = point;
        m_ptCurrent = point;
        LineAt(point);
        DrawLine();
        m_rcDrawn = m_rcLine;
        ScreenToClient(&point);
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CTestSpliteWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    CWnd::OnMouseMove(nFlags, point);
    if (!m_bMovable || !m_bDragging)
        return;
    ClientToScreen(&point);
    m_ptCurrent = point;
    LineAt(point);
    if (m_rcLine.top - 2 < m_nTop) {
        m_rcLine.top = m_nTop + 5;
        m_rcLine.bottom = m_nTop + 6;
    } else if (m_nBottom < m_rcLine.bottom + 2) {
        m_rcLine.top = m_nBottom - 6;
        m_rcLine.bottom = m_nBottom - 5;
    }
    if (m_rcLine != m_rcDrawn) {
        if (CWnd* target = NotifyWnd())
            target->InvalidateRect(&m_rcDrawn, TRUE);
        m_rcDrawn = m_rcLine;
    }
    DrawLine();
}

void CTestSpliteWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    ::ReleaseCapture();
    if (m_bMovable && m_bDragging) {
        m_bDragging = false;
        CPoint screen = point;
        ClientToScreen(&screen);
        m_ptCurrent = screen;
        if (CWnd* target = NotifyWnd())
            target->Invalidate(TRUE);
        if (m_ptPress.y != m_ptCurrent.y) {
            if (!m_hNotifyWnd)
                if (CWnd* parent = GetParent())
                    m_hNotifyWnd = parent->GetSafeHwnd();
            if (m_hNotifyWnd)
                ::PostMessageW(m_hNotifyWnd, m_dwNotifyMsg, WPARAM(m_ptPress.y - m_ptCurrent.y), 0);
        }
    }
    CWnd::OnLButtonUp(nFlags, point);
}
