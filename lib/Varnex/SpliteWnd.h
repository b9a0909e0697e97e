// A thin horizontal splitter bar: dragged up and down, it draws a feedback line across the
// window it notifies, keeps that line within a vertical range, and on release posts the
// distance moved; the owner moves the panes and the bar.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CTestSpliteWnd : public CWnd {
    DECLARE_DYNAMIC(CTestSpliteWnd)
public:
    CTestSpliteWnd();
    ~CTestSpliteWnd() override;

    void SetBkColor(COLORREF color);
    void EnableMoveAble(int bMovable) { m_bMovable = bMovable; }
    void SetNotifyWnd(CWnd* pWnd, DWORD dwMessage);
    void SetLeftRightRange(int nLeft, int nRight);
    void SetTopBottomRange(int nTop, int nBottom);
    const CRect& GetLine() const { return m_rcLine; }
    bool IsDragging() const { return m_bDragging; }

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CWnd* NotifyWnd() const;
    void LineAt(CPoint screen);
    void DrawLine();

    int m_bMovable = 1;
    // A handle, not a window object: the owner may hand over a temporary one.
    HWND m_hNotifyWnd = nullptr;
    // Posted when no message was chosen.
    DWORD m_dwNotifyMsg = WM_USER + 1;
    COLORREF m_crBkgnd = RGB(255, 0, 0);
    HCURSOR m_hCursor;
    bool m_bDragging = false;
    CPoint m_ptPress;
    CPoint m_ptCurrent;
    CRect m_rcLine;
    CRect m_rcDrawn;
    int m_nLeft = 0;
    int m_nRight = 200;
    int m_nTop = 50;
    int m_nBottom = 450;
    CRect m_rcClient;
};
