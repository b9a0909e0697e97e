// The information line of the main window: one bold line of text that changes colour under
// the pointer, can show what lies beneath it, can draw a framed gradient plate while hovered
// (menu mode) and shows its full text as a tool tip.
#pragma once

#include "SavedBackground.h"
#include "ToolTipEx.h"

class VL_EXPORT CInfoTip : public CStatic {
    DECLARE_DYNAMIC(CInfoTip)
public:
    CInfoTip();
    ~CInfoTip() override;

    // The text and the tip text; the control's place in the parent is repainted.
    void SetWindowTextW(CString text);
    void SetToolTipText(CString text) { m_strTipText = text; }
    void SetBkgndColor(COLORREF colour) { m_crBkgnd = colour; }
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void SetTextColor(COLORREF normal, COLORREF hover, COLORREF third);
    void AddTextMode(UINT flags) { m_uTextMode |= flags; }
    void RemoveTextMode(UINT flags) { m_uTextMode &= ~flags; }
    void EnableMenuMode(int on) { m_bMenuMode = on; }
    void EableBkgndModeTrans(int on) { m_bTransBkgnd = on; }
    void EnableToolTipEx(int on) { m_bToolTipEnabled = on; }
    void ResetState() {}

    // Read-outs for owners and tests.
    const CString& GetText() const { return m_strText; }
    const CString& GetTipText() const { return m_strTipText; }
    bool IsHovered() const { return m_pTrack != nullptr; }
    UINT GetTextMode() const { return m_uTextMode; }
    CToolTipCtrlEx& GetToolTip() { return m_tip; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    void InvalidateSel();
    void DrawTextExW(CDC* dc, CRect* rect);

    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CString m_strText;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    HWND m_hNotifyWnd = nullptr;
    int m_bMenuMode = 0;
    CToolTipCtrlEx m_tip;
    int m_bToolTipEnabled = 1;
    CString m_strTipText;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    int m_bTransBkgnd = 0;
    CSavedBackground m_bkgnd;
    COLORREF m_crNormal = RGB(0, 0, 0);
    COLORREF m_crHover = RGB(255, 0, 0);
    COLORREF m_crThird = RGB(0, 255, 0);
    CFont m_font;
    UINT m_uTextMode = 0x834;  // single line, vertically centred, word break, no prefix
};
