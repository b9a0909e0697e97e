// The one-line editor a report list lays over a cell: it takes the focus and the mouse,
// draws its own flat border that lights up under the mouse or with the focus, and tells its
// list once how editing ended: "WM_XEDIT_KILL_FOCUS" to keep the text (Enter, loss of
// focus) or "WM_XEDIT_VK_ESCAPE" to drop it.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CXEdit : public CEdit {
    DECLARE_DYNAMIC(CXEdit)
public:
    CXEdit(CWnd* listCtrl, LPCWSTR initText);
    ~CXEdit() override;

    // The list switches the notice off before it destroys the edit.
    void SetNotify(BOOL on) { m_bNotify = on; }
    BOOL PreTranslateMessage(MSG* msg) override;

    bool IsLit() const;
    HWND GetListWnd() const { return m_hListCtrl; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnKillFocus(CWnd* newWnd);
    void OnEnKillFocus();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnNcPaint();
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Report(UINT message);

    // The list as given; only its window is kept once the edit exists, so a list object
    // gone before the edit is never touched.
    CWnd* m_pListCtrl = nullptr;
    HWND m_hListCtrl = nullptr;
    CString m_strInitText;
    BOOL m_bNotify = TRUE;
    BOOL m_bMouseInside = FALSE;
    COLORREF m_crCorner = RGB(207, 222, 234);
};
