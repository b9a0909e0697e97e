// Two colour pickers: a combo box of named colours, each item drawn with its swatch, and a
// colour strip (a band of hues marking the skin's base colour, or a band of lightness for one
// hue) that reports presses and drags to its parent.
#pragma once

#include "BitmapEx.h"
#include "mfc/afx.h"

#define WM_COLORSTRIP_PICK (WM_USER + 1000)

class VL_EXPORT CColorCombo : public CComboBox {
    DECLARE_DYNAMIC(CColorCombo)
public:
    CColorCombo();
    ~CColorCombo() override;

    void SetOwnerDrawEx(BOOL bOwnerDraw);
    // The fifteen standard colours, the first selected; nothing is added twice.
    void SetDefaultColorItemList();
    // -1 when the colour is listed already, under whatever name.
    int AddColor(COLORREF color, const wchar_t* name);
    COLORREF GetSelColor() const;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    DECLARE_MESSAGE_MAP()
};

class VL_EXPORT CColorWnd : public CStatic {
    DECLARE_DYNAMIC(CColorWnd)
public:
    static constexpr DWORD kHueStrip = 0x100;
    static constexpr DWORD kLightnessStrip = 0x200;

    CColorWnd();
    ~CColorWnd() override;

    void SetHue(WORD hue);
    void SetStartColor(COLORREF color);
    void ModifyStyleCS(DWORD dwRemove, DWORD dwAdd, DWORD dwUnused = 0);
    DWORD GetStyleCS() const { return m_dwStyle; }
    const CRect& GetMarkerRect() const { return m_rcMarker; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void DrawHueStrip(CDC& dc, const CRect& client);
    void DrawLightnessStrip(CDC& dc, const CRect& client);
    void Pick();

    DWORD m_dwStyle = 3;
    WORD m_wHue = 217;
    COLORREF m_crStart = RGB(128, 128, 128);
    bool m_bCapture = false;
    CRect m_rcMarker;
    CRect m_rcPrevMarker;
    CBitmapEx m_bmpMarkerTop;
    CBitmapEx m_bmpMarkerBottom;
};
