// Self-made scroll bars that drive a report list with scroll messages: arrow zones with
// auto-repeat, a draggable thumb and page clicks on the track. The owner creates them beside
// the list and sets the list before they get input. Drawn in a plain classic look.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CSkinHorizontalScrollbar : public CStatic {
    DECLARE_DYNAMIC(CSkinHorizontalScrollbar)
public:
    CSkinHorizontalScrollbar();
    ~CSkinHorizontalScrollbar() override;

    // Moves the thumb to the list's position.
    void UpdateThumbPosition();
    void LimitThumbPosition();
    int GetThumbPos() const { return m_nThumbLeft; }

    bool m_bMouseDownArrowRight = false;
    bool m_bMouseDownArrowLeft = false;
    bool m_bDragging = false;
    bool m_bMouseDown = false;
    int m_nThumbLeft = 25;
    double m_dbThumbRemainder = 0;
    double m_dbThumbInterval = 0;
    CListCtrl* m_pList = nullptr;

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    void Step(UINT code);
    void Draw(CDC& dc);
};

class VL_EXPORT CSkinVerticleScrollbar : public CStatic {
    DECLARE_DYNAMIC(CSkinVerticleScrollbar)
public:
    CSkinVerticleScrollbar();
    ~CSkinVerticleScrollbar() override;

    void UpdateThumbPosition();
    void LimitThumbPosition();
    int GetThumbPos() const { return m_nThumbTop; }

    CListCtrl* m_pList = nullptr;
    bool m_bMouseDownArrowUp = false;
    bool m_bMouseDownArrowDown = false;
    bool m_bDragging = false;
    bool m_bMouseDown = false;
    int m_nThumbTop = 36;
    double m_dbThumbInterval = 0;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    void Step(UINT code);
    void Draw(CDC& dc);
};
