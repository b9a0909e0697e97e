#include "SearchEdit.h"

#include "QuickDialMsg.h"
#include "QuickDialResource.h"

#include "mfc/memdc.h"

namespace vlqd {

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kOuterFrame = RGB(212, 208, 200);

} // namespace

BEGIN_MESSAGE_MAP(CSearchEdit, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_EN_UPDATE(IDC_SEARCH_EDIT, OnEnUpdate)
    ON_EN_SETFOCUS(IDC_SEARCH_EDIT, OnEnFocus)
    ON_EN_KILLFOCUS(IDC_SEARCH_EDIT, OnEnFocus)
END_MESSAGE_MAP()

CSearchEdit::CSearchEdit() = default;

CSearchEdit::~CSearchEdit()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CSearchEdit::Create(CWnd* pParent, const RECT& rect, UINT nID)
{
    const LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                            HBRUSH(COLOR_BTNFACE + 1));
    return CWnd::Create(cls, L"", WS_CHILD | WS_VISIBLE, rect, pParent, nID);
}

void CSearchEdit::SetPromptText(const std::wstring& text)
{
    if (!m_edit.GetSafeHwnd())
        return;
    m_edit.SetPromptText(text.c_str());
}

int CSearchEdit::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_crBkgnd = RGB(255, 255, 255);
    if (m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 0, 0), this,
                      IDC_SEARCH_EDIT)) {
        m_edit.SetPromptText(L"搜索");
        m_edit.SetPromptColor(RGB(128, 128, 128));
    }
    if (m_btnSearch.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_SEARCH_BUTTON)) {
        m_btnSearch.DeleteAllObj();
        m_btnSearch.SetBMPImages(IDB_QD_SEARCH, 3, 4, kKey);
        m_btnSearch.SetTooltipText(L"搜索", TRUE);
        CRect all(0, 0, 0, 0);
        m_btnSearch.SetBtnCursor(1, all, FALSE);
        Invalidate();
    }
    return 0;
}

void CSearchEdit::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    CRect window;
    GetWindowRect(&window);
    if (!window.IsRectEmpty()) {
        CRgn region;
        region.CreateRoundRectRgn(0, 0, window.Width() + 1, window.Height(), 2, 2);
        SetWindowRgn(HRGN(region.Detach()), TRUE);
    }
    CRect client;
    GetClientRect(&client);
    if (m_edit.GetSafeHwnd())
        m_edit.MoveWindow(client.left + 4, client.top + 4, client.Width() - 29, client.Height() - 8);
    if (m_btnSearch.GetSafeHwnd())
        m_btnSearch.MoveWindow(client.right - 23, client.top + (client.Height() - 21) / 2, 21, 19);
}

void CSearchEdit::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    CRect window;
    GetWindowRect(&window);
    if (!window.IsRectEmpty()) {
        CRgn frame;
        frame.CreateRoundRectRgn(0, 0, window.Width() + 1, window.Height(), 2, 2);
        CBrush line(kOuterFrame);
        mem.FrameRgn(&frame, &line, 1, 1);
    }
    CPen pen(PS_SOLID, 1, m_crInFrame);
    CBrush fill(m_crBkgnd);
    CPen* oldPen = mem.SelectObject(&pen);
    CBrush* oldBrush = mem.SelectObject(&fill);
    mem.RoundRect(client.left + 2, client.top + 2, client.right - 21, client.bottom - 2, 2, 2);
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldPen);
}

void CSearchEdit::OnEnUpdate()
{
    CString text;
    m_edit.GetWindowText(text);
    m_strSearchKey = text.GetString();
    if (m_hNotifyWnd)
        ::PostMessageW(m_hNotifyWnd, WM_QD_SEARCH_KEY_CHANGED, 0, 0);
}

BOOL CSearchEdit::PreTranslateMessage(MSG* pMsg)
{
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) &&
        (pMsg->wParam == VK_CANCEL || pMsg->wParam == VK_ESCAPE))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}

} // namespace vlqd
