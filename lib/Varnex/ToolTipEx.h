// The hover tips of the skinned controls: CToolTipCtrlEx, the common tip control whose
// tools always wait 100 ms before showing (one second for everything in the plain flavour);
// CToolTipCtrolEx, a self-drawn pale-yellow tip that its owner places at a screen point and
// sizes to its one line of text.
#pragma once

#include "Flavour.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

class VL_EXPORT CToolTipCtrlEx : public CToolTipCtrl, public varnex::Flavoured {
    DECLARE_DYNAMIC(CToolTipCtrlEx)
public:
    static constexpr int kInitialDelayMs = 100;
    // The plain flavour's delays, all taken from this one.
    static constexpr int kPlainAutomaticDelayMs = 1000;
    // The whole window as the tool (id 0, no rectangle); the delay is set again on every
    // call, so a tool removed and added back keeps it.
    BOOL AddTool(CWnd* wnd, LPCWSTR text);
};

class VL_EXPORT CToolTipCtrolEx : public CWnd, public varnex::Flavoured {
    DECLARE_DYNAMIC(CToolTipCtrolEx)
public:
    static constexpr COLORREF kFill = RGB(255, 255, 225);
    static constexpr COLORREF kFrame = RGB(0, 0, 0);
    // What ShowTipText adds around the text.
    static constexpr int kMarginX = 10, kMarginY = 5;

    CToolTipCtrolEx();
    ~CToolTipCtrolEx() override;

    // A hidden topmost tool window; the parent only has to be there (the tip is owned by
    // nobody, so it can show over any window). 0 without a parent, but for the plain flavour,
    // which needs none: it fails only when the class cannot be made.
    BOOL Create(CWnd* parent = nullptr);
    // Shows `text` (null: nothing) at the screen point, sized to it plus the margin,
    // without taking the focus.
    void ShowTipText(LPCWSTR text, int x, int y);
    // The number as the text, the window moved and sized to its bare extent; shown or hidden
    // as it was.
    void ShowTipNumber(int number, int x, int y);

    const CString& GetTipText() const { return m_strText; }

protected:
    // The text's extent in `dc`'s font, or with the tip font in the window's own DC.
    void MeasureText(CDC* dc, LPCWSTR text, CSize& size);

    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    CString m_strText;
    CFont m_font;
};
