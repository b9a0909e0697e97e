// The small bitmap button the extended report list lays over its cells: a flat face with an
// optional raised border, an icon at the left (or alone, centred), the caption aligned as the
// owner asks, its own tip and cursor, and a transparent mode that shows the parent's pixels.
#pragma once

#include "mfc/afx.h"
#include "mfc/afxcmn.h"

class VL_EXPORT CButtonST : public CButton {
    DECLARE_DYNAMIC(CButtonST)
public:
    // The colours SetColor sets: face and caption under the pointer (in) and away from it (out).
    enum { BTNST_COLOR_BK_IN = 0, BTNST_COLOR_FG_IN, BTNST_COLOR_BK_OUT, BTNST_COLOR_FG_OUT, BTNST_MAX_COLORS };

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
    // A colour not set follows the system's button colours. 1 for an unknown index, else 0.
    DWORD SetColor(BYTE index, COLORREF colour, BOOL repaint = TRUE);

    // Read-outs for owners and tests.
    BOOL HasBorder() const { return m_bDrawBorder; }
    DWORD GetTextAlign() const { return m_dwTextAlign; }
    HICON GetIcon() const { return m_hIcon; }
    CSize GetIconSize() const { return m_sizeIcon; }
    HCURSOR GetBtnCursor() const { return m_hCursor; }
    CString GetTooltipText() const { return m_strTip; }
    BOOL IsTransparent() const { return m_bDrawTransparent; }
    BOOL IsHovering() const { return m_bHover; }
    COLORREF GetColor(BYTE index) const;

    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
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
    BOOL m_bHover = FALSE;
    COLORREF m_crColors[BTNST_MAX_COLORS] = {};
    bool m_bColorSet[BTNST_MAX_COLORS] = {};
};
