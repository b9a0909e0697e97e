// CSearchEdit: the search box of the quick-dial lists that filter while the user types. A
// rounded white field holding a prompt edit ("搜索" while empty) and a search button at its
// right end; every change of the text is stored and announced to the notify window with
// WM_QD_SEARCH_KEY_CHANGED, which then asks for the text. Escape typed in it goes nowhere, so
// it never closes the page's dialog.
#pragma once

#include "ButtonDPObj.h"
#include "PromptEdit.h"

#include "mfc/afx.h"

#include <string>

namespace vlqd {

class CSearchEdit : public CWnd {
public:
    CSearchEdit();
    ~CSearchEdit() override;

    BOOL Create(CWnd* pParent, const RECT& rect, UINT nID);
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void SetPromptText(const std::wstring& text);
    std::wstring GetSearchKey() const { return m_strSearchKey; }

    CPromptEdit& GetEdit() { return m_edit; }
    CButtonSEx& GetButton() { return m_btnSearch; }
    COLORREF GetBkgndColor() const { return m_crBkgnd; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    void OnEnUpdate();
    void OnEnFocus() {}
    DECLARE_MESSAGE_MAP()

protected:
    HWND m_hNotifyWnd = nullptr;
    std::wstring m_strSearchKey;
    COLORREF m_crBkgnd = RGB(232, 247, 254);
    COLORREF m_crInFrame = RGB(255, 255, 255);
    CPromptEdit m_edit;
    CButtonSEx m_btnSearch;
};

} // namespace vlqd
