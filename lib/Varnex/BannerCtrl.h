// Two bars painted from images: a banner (a background tiled across, a mark at the left and
// the text in bold after it) and a skinned separator (its record's colour with the record's
// image stretched over it).
#pragma once

#include "BitmapEx.h"
#include "SkinResourceManager.h"
#include "mfc/afx.h"

class VL_EXPORT CHBannerCtrl : public CWnd {
    DECLARE_DYNAMIC(CHBannerCtrl)
public:
    CHBannerCtrl();
    ~CHBannerCtrl() override;

    void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
    void SetStretchDraw(int bStretch);
    // The background image's height: the owner sizes the banner with it.
    int Height() const { return m_bmpBkgnd.Height(); }

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_font;
    CBitmapEx m_bmpBkgnd;
    int m_bStretch = 0;
    CBitmapEx m_bmpMark;
};

class VL_EXPORT CSeparatorCtrl : public CWnd, public CSkinResourceBase {
    DECLARE_DYNAMIC(CSeparatorCtrl)
public:
    CSeparatorCtrl();
    ~CSeparatorCtrl() override;

    void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
    void SetStretchDraw(int bStretch);

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    int m_bStretch = 0;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
};
