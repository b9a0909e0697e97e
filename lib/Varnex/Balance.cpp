/*
 * Paints one or two texts on a filled background and turns clicks on two areas into messages to a
 * stored window handle. The setters only store values and do not repaint, so a change shows at the
 * next paint. Painting and clicking share the area rectangles: with the second text switched on,
 * OnPaint measures it and writes its area, which OnLButtonDown then tests.
 */
#include "Balance.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CBalance, CWnd)

BEGIN_MESSAGE_MAP(CBalance, CWnd)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CBalance::~CBalance() = default;

BOOL CBalance::CreateCtrl(DWORD style, const RECT& rect, CWnd* parent, UINT id, void* context)
{
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    return Create(cls, L"", style, rect, parent, id, context) ? TRUE : FALSE;
}

int CBalance::OnCreate(LPCREATESTRUCT cs)
{
    return CWnd::OnCreate(cs) == -1 ? -1 : 0;
}

BOOL CBalance::PreTranslateMessage(MSG* msg)
{
    return CWnd::PreTranslateMessage(msg);
}

void CBalance::SetTextBkgndColor(COLORREF colour, int index)
{
    // An index other than 0 or 1 is ignored, which keeps the write inside the two-element array.
    if (index == 0 || index == 1)
        m_crText[index] = colour;
}

void CBalance::SetBalanceTipText(float amount)
{
    m_strText[0].Format(L"您的余额还剩%.2f元", double(amount));
}

void CBalance::SetBalanceTipText(CString text, int index)
{
    if (index == 0 || index == 1)
        m_strText[index] = text;
}

void CBalance::SetNotifyRect(CRect rect, UINT message, int index)
{
    if (index != 0 && index != 1)
        return;
    m_rcArea[index] = rect;
    m_uAreaMessage[index] = message;
}

BOOL CBalance::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so claiming the erase as done here avoids a flash of
    // background before it.
    return TRUE;
}

void CBalance::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    {
        CMemDC mem(&dc, rc);
        mem.FillSolidRect(&rc, m_crBkgnd);
    }
    const int mode = dc.SetBkMode(TRANSPARENT);
    CFont font;
    font.CreateFont(12, 0, 0, 0, 0, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH, L"宋体");
    CFont* oldFont = dc.SelectObject(&font);
    CRect text = rc;
    text.top += 5;
    text.left += m_nIndent;
    dc.SetTextColor(m_crText[0]);
    CRect first = text;
    dc.DrawText(m_strText[0], &first, m_uFormat);
    if (m_bMoreText) {
        CRect measure0(0, 0, 0, 0), measure1(0, 0, 0, 0);
        dc.DrawText(m_strText[0], &measure0, DT_CALCRECT);
        dc.DrawText(m_strText[1], &measure1, DT_CALCRECT);
        // With no indent, a first text 100 wide and a second 40 wide, the second runs from 110 to
        // 150.
        text.left += measure0.Width() + 10;
        text.right = text.left + measure1.Width();
        // The second text is the second area, wherever the owner put it before.
        m_rcArea[1] = text;
        dc.SetTextColor(m_crText[1]);
        CRect second = text;
        dc.DrawText(m_strText[1], &second, m_uFormat);
    }
    // The local font is destroyed before dc, so it must be deselected first.
    dc.SelectObject(oldFont);
    dc.SetBkMode(mode);
}

void CBalance::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_hNotify) {
        // An area answers only to the messages tested for it here; SetNotifyRect stores any other
        // value, but a click then sends nothing. SendMessage waits for the owner's handler before
        // the base class sees the click.
        if (m_rcArea[0].PtInRect(point) && m_uAreaMessage[0] == WM_BALANCE_TEXT_CLICK)
            ::SendMessageW(m_hNotify, WM_BALANCE_TEXT_CLICK, 0, 0);
        if (m_rcArea[0].PtInRect(point) && m_uAreaMessage[0] == WM_BALANCE_TEXT_CLICK2)
            ::SendMessageW(m_hNotify, WM_BALANCE_TEXT_CLICK2, 0, 0);
        if (m_rcArea[1].PtInRect(point) && m_uAreaMessage[1] == WM_BALANCE_MORE_CLICK)
            ::SendMessageW(m_hNotify, WM_BALANCE_MORE_CLICK, 0, 0);
    }
    CWnd::OnLButtonDown(flags, point);
}
