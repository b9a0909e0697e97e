/*
 * Puts a two-tone frame round the system's hot-key field and lights it while the mouse is over the
 * field or it has the focus. The mouse handlers pass the hover flag and the tracking request to
 * shared frame helpers, and OnNcPaint reads the flag.
 */
#include "HotKeyCtrlEx.h"

#include "ControlFrame.h"

IMPLEMENT_DYNAMIC(CHotKeyCtrlEx, CHotKeyCtrl)

BEGIN_MESSAGE_MAP(CHotKeyCtrlEx, CHotKeyCtrl)
    ON_WM_CREATE()
    ON_WM_NCPAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CHotKeyCtrlEx::~CHotKeyCtrlEx()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
}

void CHotKeyCtrlEx::PreSubclassWindow()
{
    m_hSkinWnd = m_hWnd;
    CHotKeyCtrl::PreSubclassWindow();
}

int CHotKeyCtrlEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CHotKeyCtrl::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CHotKeyCtrlEx::OnNcPaint()
{
    // Comes first, so that the frame is drawn over the system's border and not under it.
    CHotKeyCtrl::OnNcPaint();
    // A change of focus shows at the next non-client repaint the system makes.
    if (::IsWindow(m_hWnd))
        DrawFixedTwoToneFrame(m_hWnd, m_bHover || ::GetFocus() == m_hWnd, m_crFBorderDot);
}

void CHotKeyCtrlEx::OnMouseMove(UINT flags, CPoint point)
{
    BeginFrameHover(m_hWnd, m_bHover, m_pTrackMouse);
    CHotKeyCtrl::OnMouseMove(flags, point);
}

void CHotKeyCtrlEx::OnMouseLeave()
{
    EndFrameHover(m_hWnd, m_bHover, m_pTrackMouse);
}
