// The skinned static text: its own text, font and colours, DrawText flags, an end ellipsis
// for single-line text, a solid, pictured or captured background, an optional arrow glyph
// and an optional tip showing its text.
#pragma once

#include "BitmapEx.h"
#include "SavedBackground.h"
#include "SkinResourceManager.h"
#include "mfc/afxcmn.h"

// Arrow glyph kinds.
enum {
    eArrowDown = 16,
    eArrowDownPlate = 32,
    eArrowDownPlatePressed = 64,
    eArrowRight = 80,
    eArrowLeft = 96,
};

class VL_EXPORT CStaticEx : public CStatic, public CSkinResourceBase {
    DECLARE_DYNAMIC(CStaticEx)
public:
    CStaticEx();
    ~CStaticEx() override;

    void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
    void SetTextColor(COLORREF color);
    void SetStaticFont(LOGFONTW* font);
    void SetFontWeight(int weight);
    void SetFontHeight(int height);
    void SetBkgndModeTrans(BOOL on) { m_bTransBkgnd = on; }
    void AddTextMode(UINT flags) { m_uTextMode |= flags; }
    void RemoveTextMode(UINT flags) { m_uTextMode &= ~flags; }
    void SetWindowTextEx(CString text);
    void EnableAutoTextLength(BOOL on) { m_bAutoTextLength = on; }
    void EnableToolTipEx(BOOL on);
    void SetBitmapEx(UINT id);
    void SetUseBitmap(BOOL on);

    // Draws the glyph of `kind` centred in `rect`.
    static void DrawArrow(CDC* dc, CRect rect, int kind, COLORREF colour, const int rowLen[4]);

    BOOL m_bDrawArrow = FALSE;
    int m_nArrowType = 0;

    CToolTipCtrl& GetToolTip() { return m_toolTip; }
    UINT GetTextMode() const { return m_uTextMode; }

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void Attached();
    void DrawTextExW(CDC* dc, CRect* rect);

    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

protected:
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crDisableText = RGB(158, 158, 158);
    CFont m_font;
    BOOL m_bTransBkgnd = FALSE;
    CSavedBackground m_bkgnd;
    UINT m_uTextMode = DT_SINGLELINE | DT_VCENTER | DT_WORDBREAK;
    CString m_strText;
    BOOL m_bAutoTextLength = FALSE;
    int m_nArrowRowLen[4] = {7, 5, 3, 1};
    BOOL m_bUseBitmap = FALSE;
    CBitmapEx m_bmpBkgnd;
    COLORREF m_crArrow = RGB(25, 85, 95);
    CToolTipCtrl m_toolTip;
    BOOL m_bToolTip = FALSE;
};
