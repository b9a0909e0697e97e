// The column header of the report lists: painted off-screen in one go (a light gradient, per
// column an image or a small check-all box, an optional bitmap at the right, the title with an
// end ellipsis, thin separators and a frame), 1.2 times as high as the layer would make it, a
// double click taken as a plain press, and a lock against resizing the columns.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CXHeaderCtrl : public CHeaderCtrl {
    DECLARE_DYNCREATE(CXHeaderCtrl)
public:
    // The check-all box of a check-box column lives in the item's image index.
    enum { eNoCheckBox = 0, eUnchecked = 1, eChecked = 2 };
    static constexpr COLORREF kGradientTop = RGB(252, 252, 252);
    static constexpr COLORREF kGradientBottom = RGB(245, 246, 246);
    static constexpr COLORREF kDivider = RGB(214, 214, 214);
    static constexpr COLORREF kFrameLight = RGB(255, 255, 255);
    static constexpr COLORREF kFrameDark = RGB(232, 234, 234);
    static constexpr COLORREF kBoxFrame = RGB(51, 102, 153);
    static constexpr COLORREF kCheckMark = RGB(51, 153, 51);
    static constexpr int kBoxSize = 13;

    CXHeaderCtrl();
    ~CXHeaderCtrl() override;

    // Takes effect at the next layout.
    void SetHeaderHeight(float factor) { m_fHeightFactor = factor; }
    void SetHeaderLock(BOOL lock) { m_bLock = lock; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    virtual void DrawItem(CDC* dc, CRect rect, LPHDITEM item);

    // The 13 x 13 box with its mark for image index 2, left edge at `x`, centred in `rect`.
    static void DrawCheckBox(CDC* dc, int x, const CRect& rect, BOOL checked);

    int m_nFormat = -1;
    COLORREF m_crText;
    BOOL m_bDividers = TRUE;
    BOOL m_bDoubleBuffer = TRUE;
    BOOL m_bStaticBorder = FALSE;
    int m_iSpacing = 6;
    CSize m_sizeImage{0, 0};
    COLORREF m_cr3DFace;
    BOOL m_bHeightScale = TRUE;
    float m_fHeightFactor = 1.2f;
    BOOL m_bLock = FALSE;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnSysColorChange(WPARAM, LPARAM);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnSetImageList(WPARAM wParam, LPARAM lParam);
    LRESULT OnLayout(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Paint(CDC* dc);
};
