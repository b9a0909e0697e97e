/*
 * A small hint window that paints its own window text as one or two lines and reports clicks to
 * another window. Create leads to OnCreate, which makes the check box and the close button without
 * a size, and OnSize then places them. Reports go to the handle given through SetOwnerWnd, not to
 * the parent passed to Create, so without that call clicks are reported to nobody.
 */
#include "HintWnd.h"

#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace gsm {

BEGIN_MESSAGE_MAP(CHintWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_BN_CLICKED(IDC_HINT_CLOSE, OnClose)
    ON_BN_CLICKED(IDC_HINT_CHECK, OnCheck)
END_MESSAGE_MAP()

CHintWnd::CHintWnd()
{
    m_font.CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
}

// Destroying the window here takes the two child controls down while the members that wrap them
// still exist.
CHintWnd::~CHintWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

// A second call while the window exists succeeds but ignores its arguments: style, position and
// parent stay as they were.
BOOL CHintWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd)
        return TRUE;
    const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CWnd::CreateEx(0, cls, L"", style, rect, parent, id);
}

int CHintWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_check.Create(L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 0, 0), this, IDC_HINT_CHECK);
    CSkinResourceManager::SkinControl(eSRT_CheckBox, &m_check);
    m_check.SetCheck(1);
    m_close.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, IDC_HINT_CLOSE);
    m_close.SetButtonMode(2);
    m_close.SetBMPImages(IDB_HINT_CLOSE, 4, 1, RGB(255, 0, 255));
    m_close.SetTooltipText(L"关闭", TRUE);
    m_close.SetBtnCursor(1, CRect(0, 0, 0, 0), FALSE);
    m_close.AddBKTransColor(m_crBkgnd);
    m_close.Invalidate();
    return 0;
}

// The size message can come before the children exist, hence the handle checks. At a height of 40
// the check box starts at (40 - 15) / 2 + 7 = 19, beside the second text line, and the close
// button at 10.
void CHintWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    CRect r;
    GetClientRect(&r);
    if (m_check.m_hWnd)
        m_check.MoveWindow(r.left + 130, (r.Height() - 15) / 2 + 7, 15, 15);
    if (m_close.m_hWnd)
        m_close.MoveWindow(r.right - 20, (r.Height() - 20) / 2, 20, 20);
}

// Later line feeds stay in the second part: "a\nb\nc" gives "a" and "b\nc". The text must not be
// the same object as first, which is overwritten before second is cut.
void CHintWnd::SplitLines(const CString& text, CString& first, CString& second)
{
    const int lf = text.Find(L'\n');
    if (lf < 0) {
        first = text;
        second.Empty();
        return;
    }
    first = text.Left(lf);
    second = text.Mid(lf + 1);
}

void CHintWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRgn round;
    round.CreateRoundRectRgn(client.left, client.top, client.right, client.bottom, 2, 2);
    // The system owns the region after this call, so it is detached from the wrapper, which would
    // otherwise delete it.
    SetWindowRgn(static_cast<HRGN>(round.Detach()), FALSE);
    CRect area(0, 0, std::max(0, client.Width() - 1), std::max(0, client.Height() - 1));
    CMemDC mem(&dc, CRect(CPoint(0, 0), area.Size()));
    mem.FillSolidRect(area, m_crBkgnd);
    CString text, first, second;
    GetWindowText(text);
    SplitLines(text, first, second);
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.SetBkMode(TRANSPARENT);
    const UINT flags = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT;
    CRect measure;
    mem.DrawText(second.IsEmpty() ? text : second, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    m_textExtent = CSize(measure.Width(), measure.Height());
    // The right margin of 25 keeps text clear of the close button: in a client 300 wide, text ends
    // at 274 and the button starts at 280.
    CRect line1(area.left + 5, area.top + 5, area.right - 25, area.top + 5 + m_textExtent.cy);
    mem.DrawText(first, &line1, flags);
    if (!second.IsEmpty()) {
        CRect line2(line1.left, line1.bottom + 3, area.right - 25, line1.bottom + 3 + m_textExtent.cy);
        mem.DrawText(second, &line2, flags);
    }
    mem.SelectObject(oldFont);
}

BOOL CHintWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

void CHintWnd::OnClose()
{
    // The handle is copied first so that nothing of this object is needed after the window is
    // destroyed. Posting lets this handler return before the owner reacts.
    const HWND owner = m_hOwner;
    DestroyWindow();
    if (owner)
        ::PostMessage(owner, WM_HINTWND_NOTIFY, 1, 0);
}

void CHintWnd::OnCheck()
{
    // An auto check box toggles before it reports the click, so this reads the new state.
    const int ticked = m_check.m_hWnd && m_check.GetCheck() ? 1 : 0;
    if (m_hOwner)
        ::PostMessage(m_hOwner, WM_HINTWND_NOTIFY, 0, ticked);
}

} // namespace gsm
