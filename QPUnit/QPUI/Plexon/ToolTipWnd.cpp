/*
 * Shows a balloon-shaped popup near the cursor for windows registered with AddTool. It sees no
 * mouse or key input of those windows by itself: the owner passes messages to RelayEvent, which
 * shows or hides the balloon. OnCreate builds the regions, text rectangle and font once from the
 * creation size, and OnPaint draws with them.
 */
#include "ToolTipWnd.h"

IMPLEMENT_DYNAMIC(CToolTipWnd, CWnd)

BEGIN_MESSAGE_MAP(CToolTipWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CToolTipWnd::CToolTipWnd()
{
    m_strClass = AfxRegisterWndClass(0);
}

CToolTipWnd::~CToolTipWnd()
{
    // The map owns its Tool objects; the windows used as keys are not owned.
    for (auto& [wnd, tool] : m_tools)
        delete tool;
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CToolTipWnd::Create(CWnd* owner, int rectType)
{
    // Set before CreateEx, because OnCreate runs inside that call and picks the body's shape by
    // it.
    m_nRectType = rectType;
    if (!CreateEx(0, m_strClass, L"", WS_POPUP, 0, 0, m_nWidth, m_nHeight, owner ? owner->GetSafeHwnd() : nullptr,
                  nullptr))
        return FALSE;
    m_hOwner = owner ? owner->GetSafeHwnd() : nullptr;
    return TRUE;
}

int CToolTipWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    const int w = cs->cx, h = cs->cy, b = w - 10;
    // Dividing the half axes by the square root of 2 gives the largest rectangle inside an
    // ellipse. With w = 170 and h = 100, b is 160, rx 56 and ry 35, so the text gets (34, 15) to
    // (146, 85) after the shift of 10.
    const int rx = int((b / 2) / 1.41421), ry = int((h / 2) / 1.41421);
    m_rcText.SetRect(b / 2 - rx + 10, h / 2 - ry, b / 2 + rx + 10, h / 2 + ry);
    m_rgnBody.DeleteObject();
    m_rgnPointer.DeleteObject();
    if (m_nRectType == eTipRoundRect)
        m_rgnBody.CreateRoundRectRgn(20, 15, b, h - 15, 5, 5);
    else
        m_rgnBody.CreateEllipticRgn(20, 10, w - 20, h - 10);
    // The pointer's tip is on the bottom edge and its base 30 pixels higher, above the body's
    // lowest point, so the two regions overlap and join into one outline.
    const POINT pointer[3] = {{w / 2 - 10, h}, {w / 2 - 5, h - 30}, {w / 2 + 5, h - 30}};
    m_rgnPointer.CreatePolygonRgn(pointer, 3, ALTERNATE);
    CRgn shape;
    shape.CreateRectRgn(0, 0, 0, 0);
    if (shape.CombineRgn(&m_rgnBody, &m_rgnPointer, RGN_OR) == ERROR)
        return -1;
    // The system owns the region once it is set, hence the Detach; m_rgnBody and m_rgnPointer stay
    // with the object for painting.
    SetWindowRgn(static_cast<HRGN>(shape.Detach()), FALSE);
    LOGFONTW lf{};
    lf.lfHeight = m_nFontHeight;
    lf.lfCharSet = ANSI_CHARSET;
    wcsncpy(lf.lfFaceName, m_strFontName, LF_FACESIZE - 1);
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    return 0;
}

BOOL CToolTipWnd::ShapeContains(CPoint point) const
{
    return BodyContains(point) || PointerContains(point);
}

void CToolTipWnd::AddTool(CWnd* wnd, CString text, COLORREF colour)
{
    if (!wnd)
        return;
    auto it = m_tools.find(wnd);
    // A window already registered keeps its first text and colour. The handle is read here, so the
    // window must have been created before.
    if (it == m_tools.end()) {
        auto* tool = new Tool;
        tool->hwnd = wnd->GetSafeHwnd();
        tool->text = text;
        tool->colour = colour ? colour : m_crText;
        it = m_tools.emplace(wnd, tool).first;
    }
    m_strText = it->second->text;
}

void CToolTipWnd::Hide()
{
    m_bVisible = FALSE;
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

void CToolTipWnd::RelayEvent(MSG* msg)
{
    if (!msg || !GetSafeHwnd())
        return;
    switch (msg->message) {
    case WM_KEYDOWN:
        if (m_bVisible)
            Hide();
        break;
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN: {
        // With no focus in this thread's windows the balloon is neither shown nor hidden by the
        // mouse.
        if (!::GetFocus())
            break;
        CPoint cursor;
        ::GetCursorPos(&cursor);
        if (!m_bVisible) {
            for (auto& [wnd, tool] : m_tools) {
                if (tool->hwnd != msg->hwnd)
                    continue;
                m_crText = tool->colour;
                ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, cursor.x - 45, cursor.y - 70, m_nWidth, m_nHeight,
                             SWP_NOACTIVATE | SWP_SHOWWINDOW);
                m_bVisible = TRUE;
                m_hCurrentTool = tool->hwnd;
                Invalidate();
                break;
            }
        } else if (::WindowFromPoint(cursor) != m_hCurrentTool) {
            Hide();
        }
        break;
    }
    case WM_LBUTTONDOWN:
        Hide();
        break;
    default:
        break;
    }
}

void CToolTipWnd::SetPosAndView(CRect rect)
{
    if (GetSafeHwnd())
        ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, rect.left + 30, rect.top - 60, m_nWidth, m_nHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

BOOL CToolTipWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CToolTipWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRgn shape;
    shape.CreateRectRgn(0, 0, 0, 0);
    shape.CombineRgn(&m_rgnBody, &m_rgnPointer, RGN_OR);
    if (m_nRectType == eTipEllipse) {
        const int h = std::max(1, client.Height());
        for (int y = 0; y < client.Height(); ++y) {
            // Blue falls from the top row down: at a height of 100, row 0 has 240 and row 99 has
            // 240 - 189 = 51. The window region trims the rows to the balloon.
            const int step = y * 191 / h;
            dc.FillSolidRect(0, y, client.Width(), 1, RGB(251, 220, 240 - step));
        }
    } else {
        CBrush fill(m_crBkgnd);
        dc.FillRgn(&shape, &fill);
    }
    CBrush frame(m_crFrame);
    dc.FrameRgn(&shape, &frame, 1, 1);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(m_crText);
    dc.SetBkMode(TRANSPARENT);
    CRect text = m_rcText;
    // Measured after the font is selected, since the width depends on it. DT_VCENTER works only
    // with DT_SINGLELINE, so wrapped text starts at the rectangle's top.
    if (dc.GetTextExtent(m_strText).cx < text.Width())
        dc.DrawText(m_strText, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    else
        dc.DrawText(m_strText, &text, DT_CENTER | DT_WORDBREAK);
    dc.SelectObject(old);
}
