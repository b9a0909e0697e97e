// The small bitmap button the extended report list lays over its cells: a flat face with an
// optional raised border, an icon at the left (or alone, centred), the caption aligned as the
// owner asks, its own tip and cursor, and a transparent mode that shows the parent's pixels.
#pragma once

#include "mfc/afx.h"
#include "mfc/afxcmn.h"

class VL_EXPORT CButtonST : public CButton {
    DECLARE_DYNAMIC(CButtonST)
public:
    CButtonST();
    ~CButtonST() override;

    BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void DrawBorder(BOOL on, BOOL repaint = TRUE);
    // DrawText flags OR-ed into the caption's format.
    void SetTextAlign(DWORD align) { m_dwTextAlign = align; }
    void SetTooltipText(LPCWSTR text, BOOL activate = TRUE);
    // Icons from the resources; a second id that is not there (0xFF00) means "the same".
    DWORD SetIcon(int iconIn, int iconOut);
    DWORD SetBtnCursor(int cursorId, BOOL repaint = TRUE);
    void DrawTransparent(BOOL repaint = TRUE);

    // Read-outs for owners and tests.
    BOOL HasBorder() const { return m_bDrawBorder; }
    DWORD GetTextAlign() const { return m_dwTextAlign; }
    HICON GetIcon() const { return m_hIcon; }
    CSize GetIconSize() const { return m_sizeIcon; }
    HCURSOR GetBtnCursor() const { return m_hCursor; }
    CString GetTooltipText() const { return m_strTip; }
    BOOL IsTransparent() const { return m_bDrawTransparent; }

    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bDrawBorder = TRUE;
    BOOL m_bDrawTransparent = FALSE;
    DWORD m_dwTextAlign = DT_CENTER;
    HICON m_hIcon = nullptr;
    CSize m_sizeIcon{0, 0};
    HCURSOR m_hCursor = nullptr;
    CString m_strTip;
    CToolTipCtrl m_ToolTip;
};
