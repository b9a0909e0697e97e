// An up-down control that paints itself and greys the arrow whose direction has reached the
// end of the range. When its buddy is an edit it follows what the user types there, through a
// message hook of the thread, so the greyed arrow is right after typing too. Private to the
// library: nothing outside creates one.
#pragma once

#include "mfc/afx.h"

#include <map>

// Which end of its range the spin button's position has reached.
enum emSpinLimitState : int { eSpinLimit_Inside = 0, eSpinLimit_Upper = 1, eSpinLimit_Lower = 2, eSpinLimit_Both = 3 };

class CMySpinButtonCtrl : public CSpinButtonCtrl {
    DECLARE_DYNAMIC(CMySpinButtonCtrl)
public:
    CMySpinButtonCtrl();
    ~CMySpinButtonCtrl() override;

    virtual void UpdateSpinState();
    // Turns the limit display and buddy tracking on or off; answers the previous setting.
    BOOL SetLimitArrows(BOOL bActive);

    // What the control last read of itself; for the owner's display and the tests.
    int GetLimitState() const { return m_nLimitState; }
    int GetTrackedPos() const { return m_nPos; }
    BOOL IsReversed() const { return m_bReversed; }
    BOOL IsBuddyEdit() const { return m_bBuddyIsEdit; }
    // The hook is installed while a buddy edit is registered.
    static bool IsHookInstalled() { return s_hHook != nullptr; }

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    BOOL OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreatePens();
    void DetachBuddy();
    void GreyArrow(CDC& dc, const CRect& rc);
    void DrawPressed(CDC& dc, const CRect& rc);
    static LRESULT CALLBACK CallWndProc(int nCode, WPARAM wParam, LPARAM lParam);

    HPEN m_penLight = nullptr;
    HPEN m_penDarkShadow = nullptr;
    HPEN m_penShadow = nullptr;
    HPEN m_penHighlight = nullptr;
    HPEN m_penFace = nullptr;
    HWND m_hBuddy = nullptr;
    bool m_bActive = true;
    bool m_bBuddyIsEdit = false;
    bool m_bReversed = true;
    bool m_bPressed = false;
    bool m_bVertical = true;
    CRect m_rcPressed;
    CRect m_rcClient;
    int m_nPos = 0;
    int m_nLower = 0;
    int m_nUpper = 0;
    int m_nBuddySide = 0;
    int m_nLimitState = eSpinLimit_Inside;  // emSpinLimitState

    static std::map<HWND, HWND> s_mapBuddy;
    static HHOOK s_hHook;
};
