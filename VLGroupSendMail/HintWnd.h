// The hint balloon of the group-mail window: one or two lines of text, a check box and a
// close button, both reported to the owner window with WM_HINTWND_NOTIFY.
#pragma once

#include "ButtonDPObj.h"
#include "CheckBoxEx.h"

#include "mfc/afx.h"

namespace gsm {

// Posted to the owner: wParam 1 (lParam 0) the hint closed itself; wParam 0 the check box
// was clicked, lParam 1 when it is now ticked.
constexpr UINT WM_HINTWND_NOTIFY = 0x402;
constexpr UINT IDC_HINT_CLOSE = 1100;
constexpr UINT IDC_HINT_CHECK = 1101;
constexpr UINT IDB_HINT_CLOSE = 132;

class CHintWnd : public CWnd {
public:
    CHintWnd();
    ~CHintWnd() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetOwnerWnd(HWND hwnd) { m_hOwner = hwnd; }
    CCheckBoxEx& CheckBox() { return m_check; }
    CButtonSEx& CloseButton() { return m_close; }
    // The two lines the text splits into at its first line feed.
    static void SplitLines(const CString& text, CString& first, CString& second);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnClose();
    void OnCheck();
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBkgnd = RGB(255, 217, 134);
    CFont m_font;
    HWND m_hOwner = nullptr;
    CCheckBoxEx m_check;
    CButtonSEx m_close;
    CSize m_textExtent;
};

} // namespace gsm
