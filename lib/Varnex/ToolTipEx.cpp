#include "ToolTipEx.h"

#include "Painter.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CToolTipCtrlEx, CToolTipCtrl)

BOOL CToolTipCtrlEx::AddTool(CWnd* wnd, LPCWSTR text)
{
    if (IsPlain())
        SetDelayTime(TTDT_AUTOMATIC, kPlainAutomaticDelayMs);
    else
        SetDelayTime(TTDT_INITIAL, kInitialDelayMs);
    return CToolTipCtrl::AddTool(wnd, text, nullptr, 0);
}

// --- the self-drawn tip --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolTipCtrolEx, CWnd)

BEGIN_MESSAGE_MAP(CToolTipCtrolEx, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CToolTipCtrolEx::CToolTipCtrolEx() : m_strText(L"提示")
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, L"新宋体");
}

CToolTipCtrolEx::~CToolTipCtrolEx()
{
    // The window goes before the font it was given.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CToolTipCtrolEx::Create(CWnd* parent)
{
    if (!parent && !IsPlain())
        return FALSE;
    // One class for the process: the same attributes give the same generated name, and the
    // class keeps its background brush for as long as the process runs.
    static LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                             ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)));
    if (!cls || !*cls)
        return FALSE;
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, L"", WS_POPUP, 0, 0, 130, 21, nullptr, nullptr);
}

int CToolTipCtrolEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    SetFont(&m_font, TRUE);
    return 0;
}

void CToolTipCtrolEx::MeasureText(CDC* dc, LPCWSTR text, CSize& size)
{
    size = CSize(0, 0);
    // An empty text has no extent: the tip is then its margin alone.
    if (!text || !*text)
        return;
    CPainter::GetStringRect(this, dc, dc ? nullptr : HFONT(m_font.GetSafeHandle()), text, size);
}

void CToolTipCtrolEx::ShowTipText(LPCWSTR text, int x, int y)
{
    m_strText = text ? text : L"";
    CSize size;
    MeasureText(nullptr, m_strText.GetString(), size);
    if (!GetSafeHwnd())
        return;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, size.cx + kMarginX, size.cy + kMarginY,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

void CToolTipCtrolEx::ShowTipNumber(int number, int x, int y)
{
    m_strText.Format(L"%d", number);
    CSize size;
    MeasureText(nullptr, m_strText.GetString(), size);
    if (!GetSafeHwnd())
        return;
    ::SetWindowPos(m_hWnd, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

void CToolTipCtrolEx::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&paint, rc);
    mem.FillSolidRect(&rc, kFill);
    CBrush frame(kFrame);
    mem.FrameRect(&rc, &frame);
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = mem.SelectObject(&m_font);
    CRect text = rc;
    mem.DrawText(m_strText, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | varnex::PrefixFlag(m_flavour));
    mem.SelectObject(oldFont);
}

BOOL CToolTipCtrolEx::OnEraseBkgnd(CDC*)
{
    return TRUE;
}
