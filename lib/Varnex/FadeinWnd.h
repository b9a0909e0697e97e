// A click-through layered window laid over another window that shows its picture and fades
// it out step by step until it destroys itself (the object deletes itself with its window);
// and an HTML view used as a child control whose "app:" links are handed to the program
// instead of being followed, in pages the program generated itself only.
#pragma once

#include "mfc/afx.h"

#include <set>

class VL_EXPORT CMyFadeinWnd : public CWnd {
    DECLARE_DYNAMIC(CMyFadeinWnd)
public:
    // Created on the heap; the window deletes the object when it goes.
    CMyFadeinWnd(CWnd* pSrcWnd, int bCloseMainWnd, BYTE nStartOpacity);

    BYTE GetOpacity() const { return m_blend.SourceConstantAlpha; }

protected:
    ~CMyFadeinWnd() override;
    void PostNcDestroy() override;
    void OnTimer(UINT_PTR nIDEvent);
    void OnSetFocus(CWnd* pOldWnd);
    DECLARE_MESSAGE_MAP()

private:
    using UpdateLayeredWindowFn = BOOL (*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

    int m_bCloseMainWnd = 0;
    UpdateLayeredWindowFn m_pfnUpdateLayeredWindow = nullptr;
    BLENDFUNCTION m_blend{};
    CWnd* m_pSrcWnd = nullptr;
};

class VL_EXPORT CMyHtmlCtrl : public CHtmlView {
    DECLARE_DYNAMIC(CMyHtmlCtrl)
public:
    CMyHtmlCtrl();
    ~CMyHtmlCtrl() override;

    BOOL CreateHtmlControl(UINT nID, CWnd* pParent);
    // Shows a page the program wrote itself: its "app:" links reach OnAppCmd.
    BOOL NavigateGenerated(LPCWSTR pszURL);
    virtual void OnAppCmd(LPCWSTR pszCmd);
    void OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName, std::vector<BYTE>& baPostedData,
                           LPCWSTR lpszHeaders, BOOL* pbCancel) override;

protected:
    void OnDestroy();
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    std::set<CString> m_generated;
};
