// The drop-down choice a report list lays over a cell: the self-drawn combo box telling its
// list when the choice is complete ("WM_XCOMBOLIST_COMPLETE") or cancelled
// ("WM_XCOMBOLIST_VK_ESCAPE"); and CXComboList, a list window with its own scroll bar that
// reports keys and clicks to its owner (the library offers it; no window of its own uses it).
#pragma once

#include "AdvComboBox.h"

class VL_EXPORT CXCombo : public CAdvComboBox {
    DECLARE_DYNAMIC(CXCombo)
public:
    explicit CXCombo(CWnd* listCtrl);
    ~CXCombo() override;

    void OnCancelChoice() override;
    void OnCompleteChoice() override;

protected:
    void OnKillFocus(CWnd* newWnd);
    DECLARE_MESSAGE_MAP()

private:
    void Report(UINT message);

    HWND m_hListCtrl = nullptr;
};

class VL_EXPORT CXComboList : public CWnd {
    DECLARE_DYNAMIC(CXComboList)
public:
    static constexpr UINT kHoverTimer = 1;

    explicit CXComboList(CWnd* owner);
    ~CXComboList() override;

    int ShowList(int scrollBarWidth);
    virtual CScrollBar* GetListScrollBar(int bar);
    BOOL PreTranslateMessage(MSG* msg) override;

    CListBox m_ListBox;
    CScrollBar m_wndSBVert;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnKillFocus(CWnd* newWnd);
    LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Tell(UINT message);

    HWND m_hOwner = nullptr;
    int m_nKillFocusCount = 0;
    BOOL m_bFirstShow = TRUE;
};
