#include "FadeinWnd.h"

#include <cwctype>

// --- fade window ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMyFadeinWnd, CWnd)

BEGIN_MESSAGE_MAP(CMyFadeinWnd, CWnd)
    ON_WM_TIMER()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CMyFadeinWnd::CMyFadeinWnd(CWnd* pSrcWnd, int bCloseMainWnd, BYTE nStartOpacity)
    : m_bCloseMainWnd(bCloseMainWnd ? 1 : 0), m_pSrcWnd(pSrcWnd)
{
    // The layer always has the per-pixel-alpha window; it is taken by address.
    m_pfnUpdateLayeredWindow = &::UpdateLayeredWindow;
    CRect rc;
    if (pSrcWnd && pSrcWnd->GetSafeHwnd())
        pSrcWnd->GetWindowRect(&rc);
    if (!CreateEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, L"STATIC", L"",
                  WS_POPUP | WS_VISIBLE, rc, AfxGetMainWnd(), 0))
        return;
    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.BlendFlags = 0;
    m_blend.SourceConstantAlpha = nStartOpacity;
    m_blend.AlphaFormat = 0;
    SIZE size{rc.Width(), rc.Height()};
    POINT from{0, 0};
    HDC source = pSrcWnd ? ::GetWindowDC(pSrcWnd->GetSafeHwnd()) : nullptr;
    if (source && size.cx > 0 && size.cy > 0)
        m_pfnUpdateLayeredWindow(m_hWnd, nullptr, nullptr, &size, source, &from, 0, &m_blend, ULW_ALPHA);
    if (source)
        ::ReleaseDC(pSrcWnd->GetSafeHwnd(), source);
    SetTimer(1, 1, nullptr);
}

CMyFadeinWnd::~CMyFadeinWnd() = default;

void CMyFadeinWnd::PostNcDestroy()
{
    delete this;
}

void CMyFadeinWnd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != 1)
        return;
    if (m_blend.SourceConstantAlpha < 20) {
        KillTimer(1);
        const int closeMain = m_bCloseMainWnd;
        DestroyWindow();
        if (closeMain == 1)
            if (CWnd* main = AfxGetMainWnd())
                main->SendMessage(WM_CLOSE);
        return;
    }
    m_blend.SourceConstantAlpha = BYTE(m_blend.SourceConstantAlpha - 20);
    m_pfnUpdateLayeredWindow(m_hWnd, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &m_blend, ULW_ALPHA);
}

void CMyFadeinWnd::OnSetFocus(CWnd* pOldWnd)
{
    if (pOldWnd && pOldWnd->GetSafeHwnd())
        pOldWnd->SetFocus();
}

// --- HTML view -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMyHtmlCtrl, CHtmlView)

BEGIN_MESSAGE_MAP(CMyHtmlCtrl, CHtmlView)
    ON_WM_DESTROY()
    ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CMyHtmlCtrl::CMyHtmlCtrl() = default;
CMyHtmlCtrl::~CMyHtmlCtrl() = default;

BOOL CMyHtmlCtrl::CreateHtmlControl(UINT nID, CWnd* pParent)
{
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pParent, nID, nullptr);
}

BOOL CMyHtmlCtrl::NavigateGenerated(LPCWSTR pszURL)
{
    if (!pszURL)
        return FALSE;
    m_generated.insert(CString(pszURL));
    return Navigate2(pszURL);
}

void CMyHtmlCtrl::OnAppCmd(LPCWSTR)
{
}

void CMyHtmlCtrl::OnBeforeNavigate2(LPCWSTR lpszURL, DWORD, LPCWSTR, std::vector<BYTE>&, LPCWSTR, BOOL* pbCancel)
{
    if (!lpszURL || wcslen(lpszURL) < 4)
        return;
    bool app = true;
    for (int i = 0; i < 4; ++i)
        app = app && std::towlower(wint_t(lpszURL[i])) == wint_t(L"app:"[i]);
    if (!app)
        return;
    // A command link runs only from a page the program wrote itself; from any other page
    // it is dropped.
    if (pbCancel)
        *pbCancel = TRUE;
    if (m_generated.count(GetLocationURL()))
        OnAppCmd(lpszURL + 4);
}

void CMyHtmlCtrl::OnDestroy()
{
    CWnd::OnDestroy();
}

int CMyHtmlCtrl::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    return CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
}
