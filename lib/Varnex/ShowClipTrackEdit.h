// A display edit that shows its lines in white over a stretched picture, never shows a caret
// and jumps out of the pointer's way, between two places near the top of the screen.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CShowClipTrackEdit : public CEdit {
    DECLARE_DYNAMIC(CShowClipTrackEdit)
public:
    CShowClipTrackEdit();
    ~CShowClipTrackEdit() override;

    // Not owned; a null picture keeps the one set before.
    void SetBKBmp(CBitmap* pBmp);

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnSetFocus(CWnd* pOldWnd);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void DrawWindowText(CDC* pDC, CRect* pRect);

    BOOL m_bAtRight = TRUE;
    CBitmap* m_pBkBmp = nullptr;
    CPen m_penText;
};
