// A title bar static: a blue vertical gradient (or a stretched picture), an icon at the left
// and the window text after it.
#pragma once

#include "BitmapEx.h"
#include "mfc/afx.h"

class VL_EXPORT CTitleStatic : public CStatic {
    DECLARE_DYNAMIC(CTitleStatic)
public:
    CTitleStatic();
    ~CTitleStatic() override;

    void SetBkgndColor(COLORREF color);
    void SetTextColor(COLORREF color);
    void SetFontSize(int nSize);
    int GetFontSize() const { return m_nFontSize; }
    void SetBkgndBitmapFile(LPCWSTR pszPath);
    void SetIcon(CString strPath, int nWidth, int nHeight);

    // Solid strips from colour B to colour A along the rectangle (see the title's drawing).
    static void PaintGradiantRect(CDC* pDC, const CRect& rc, COLORREF crA, COLORREF crB, BOOL bHorz, BOOL bDirection);
    // Two halves: first to second colour, then second to third.
    static void PaintGradiantRect(CDC* pDC, const CRect& rc, COLORREF cr1, COLORREF cr2, COLORREF cr3, BOOL bHorz,
                                  BOOL bDirection);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void DrawOwnerText(CDC* pDC, CRect rc);

    int m_nFontSize = 12;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_font;
    CBitmapEx m_bmpBkgnd;
    CIconEx m_icon;
    bool m_bHasIcon = false;
};
