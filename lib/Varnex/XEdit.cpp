/*
 * Runs a cell editor from creation to a single closing report. On creation it borrows the list's
 * font, selects the whole text and takes focus and capture; afterwards Enter, Escape and loss of
 * focus all end in Report, where the first one wins. Mouse and focus changes only redraw the
 * non-client border, whose look depends on IsLit.
 */
#include "XEdit.h"
#include "ControlFrame.h"

#include "SkinResourceManager.h"

IMPLEMENT_DYNAMIC(CXEdit, CEdit)

BEGIN_MESSAGE_MAP(CXEdit, CEdit)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CHAR()
    ON_WM_KILLFOCUS()
    ON_CONTROL_REFLECT(EN_KILLFOCUS, OnEnKillFocus)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_NCPAINT()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CXEdit::CXEdit(CWnd* listCtrl, LPCWSTR initText) : m_pListCtrl(listCtrl), m_strInitText(initText ? initText : L"")
{
}

CXEdit::~CXEdit() = default;

void CXEdit::Report(UINT message)
{
    if (!m_bNotify || !m_hListCtrl || !::IsWindow(m_hListCtrl))
        return;
    // Cleared before sending, because the list may react by taking the focus away or destroying
    // the edit, which would come back here through OnKillFocus. Sending is also the last step, so
    // no member is touched afterwards.
    m_bNotify = FALSE;
    ::SendMessageW(m_hListCtrl, message, 0, 0);
}

BOOL CXEdit::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        Report(WM_XEDIT_KILL_FOCUS);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        Report(WM_XEDIT_VK_ESCAPE);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

int CXEdit::OnCreate(LPCREATESTRUCT cs)
{
    if (CEdit::OnCreate(cs) == -1)
        return -1;
    // Without a list object the parent window receives the reports.
    HWND list = m_pListCtrl ? m_pListCtrl->GetSafeHwnd() : ::GetParent(m_hWnd);
    if (list && ::IsWindow(list)) {
        m_hListCtrl = list;
        if (HFONT font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0)))
            SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    m_pListCtrl = nullptr;
    SetWindowText(m_strInitText);
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
    SetFocus();
    SetCapture();
    return 0;
}

void CXEdit::OnDestroy()
{
    // Capture may have passed to another window meanwhile, and that one must keep it.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CEdit::OnDestroy();
}

// Catches Escape (27) and Enter (13) when they arrive as characters without having passed
// PreTranslateMessage. They are swallowed even if Report has already fired.
void CXEdit::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (m_hListCtrl && ch == 27) {
        Report(WM_XEDIT_VK_ESCAPE);
        return;
    }
    if (m_hListCtrl && ch == 13) {
        Report(WM_XEDIT_KILL_FOCUS);
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
}

void CXEdit::OnKillFocus(CWnd* newWnd)
{
    CEdit::OnKillFocus(newWnd);
    Report(WM_XEDIT_KILL_FOCUS);
}

void CXEdit::OnEnKillFocus()
{
    // A wParam of 1 asks for the whole frame to be redrawn, here without the focus highlight.
    SendMessage(WM_NCPAINT, 1);
}

void CXEdit::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_bMouseInside) {
        m_bMouseInside = TRUE;
        TRACKMOUSEEVENT t;
        TrackMouseLeave(m_hWnd, t);
        SendMessage(WM_NCPAINT, 1);
    }
    CEdit::OnMouseMove(flags, point);
}

void CXEdit::OnMouseLeave()
{
    if (!m_bMouseInside)
        return;
    m_bMouseInside = FALSE;
    SendMessage(WM_NCPAINT, 1);
}

bool CXEdit::IsLit() const
{
    return m_bMouseInside || ::GetFocus() == m_hWnd;
}

void CXEdit::OnNcPaint()
{
    Default();
    DrawFixedTwoToneFrame(m_hWnd, IsLit(), m_crCorner);
}

// Centres the text vertically, which the edit control permits only in multi-line style; editors
// that accept Enter as text keep the normal rectangle. In a window 24 high with text 14 high, top
// becomes (24 - 14) / 2 = 5 and bottom 19.
void CXEdit::OnSize(UINT type, int cx, int cy)
{
    CEdit::OnSize(type, cx, cy);
    const DWORD style = GetStyle();
    if (!(style & ES_MULTILINE) || (style & ES_WANTRETURN))
        return;
    CRect window;
    GetWindowRect(&window);
    ScreenToClient(&window);
    CRect format;
    GetRect(&format);
    int textHeight = 0;
    {
        CClientDC dc(this);
        textHeight = dc.GetTextExtent(L"abc", 3).cy;
    }
    format.top = (window.Height() - textHeight) / 2;
    format.bottom = format.top + textHeight;
    SetRect(&format);
}
