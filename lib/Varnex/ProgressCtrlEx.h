// The progress bars: CVLProgressCtrl draws its bar as a hatch of one-pixel lines and takes a
// step-to request as a message; CDLoadProgressCtrl draws the horizontal bar from two strips
// of three pieces (background and fill); CProgressCtrlEx is the plain bar with a skin part.
#pragma once

#include "BitmapEx.h"
#include "SkinResourceManager.h"

// Posted to a bar with the position to step to in wParam (a download's percentage).
constexpr UINT WM_PROGRESS_STEPTO = WM_APP + 1;

class VL_EXPORT CVLProgressCtrl : public CProgressCtrl {
    DECLARE_DYNAMIC(CVLProgressCtrl)
public:
    CVLProgressCtrl() = default;
    ~CVLProgressCtrl() override;

    void PreSubclassWindow() override;
    virtual void DrawTipText(CDC* dc, CRect* rect);
    virtual void DrawVerticalPro(CDC* dc, CRect* rect);
    virtual void DrawHorizPro(CDC* dc, CRect* rect);

    void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
    // 0 (nothing changes) for a negative end or an empty range; else 1.
    int SetMaxRange(int minimum, int maximum);
    // 0 for a step of 0 or less or not below the maximum; else 1.
    int SetStepIt(int step);
    // Steps towards `target` by whole steps (at least one); 0 when there is nothing to do.
    int SetStepItTo(int target);
    int GetProgressMaxRange() const { return m_nMax; }
    void SetToTheEnd();
    void EnabelDrawText(int on) { m_bDrawText = on; }
    bool IsVertical() const { return m_bVertical != 0; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnStepTo(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    // The filled share of `extent` by the control's own range and position; -1 when nothing
    // is filled (no position, or no range).
    int FilledExtent(int extent);

    int m_bVertical = 0;
    int m_nMax = 100;
    int m_nMin = 0;
    int m_nStep = 1;
    COLORREF m_crBkgnd = RGB(162, 162, 162);
    COLORREF m_crLine = RGB(128, 128, 128);
    COLORREF m_crFill = RGB(255, 255, 255);
    CString m_strCaption;
    int m_bDrawText = 1;
};

class VL_EXPORT CDLoadProgressCtrl : public CVLProgressCtrl {
    DECLARE_DYNAMIC(CDLoadProgressCtrl)
public:
    static constexpr int kPieces = 3;  // left end, stretched middle, right end

    CDLoadProgressCtrl() = default;
    ~CDLoadProgressCtrl() override;

    void DrawHorizPro(CDC* dc, CRect* rect) override;

    void SetBkgndImage(UINT id, int count, int separator);
    void SetBkgndImage(CString path, int count, int separator);
    void SetProBkgndImage(UINT id, int count, int separator);
    void SetProBkgndImage(CString path, int count, int separator);

    const CRect& BkgndPiece(int i) const { return m_rcBkgnd[i]; }
    const CRect& FillPiece(int i) const { return m_rcFill[i]; }

protected:
    CBitmapEx m_bmpBkgnd;
    CRect m_rcBkgnd[kPieces];
    CBitmapEx m_bmpFill;
    CRect m_rcFill[kPieces];
};

class VL_EXPORT CProgressCtrlEx : public CProgressCtrl, public CSkinResourceBase {
    DECLARE_DYNAMIC(CProgressCtrlEx)
public:
    CProgressCtrlEx() = default;
    ~CProgressCtrlEx() override;

    // The window is noted in the skin part, so the owner can skin it.
    void PreSubclassWindow() override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()
};
