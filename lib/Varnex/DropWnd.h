// The drop-down of the self-drawn combo box: a top-most tool window under the combo (above
// it when too little room is left below) holding a list of the items, its own vertical
// scroll bar and a size grip that lets the user make it up to 100 pixels larger each way.
// The three windows pass the mouse capture to whichever lies under the pointer; releasing
// the button over an enabled item chooses it, a press outside closes the drop-down.
#pragma once

#include "AdvComboBox.h"

constexpr UINT WM_DROPWND_CAPTURE = WM_USER + 3;
constexpr UINT WM_DROPWND_RELEASE = WM_USER + 4;

class CDropListBox;

class VL_EXPORT CDropScrollBar : public CScrollBar {
    DECLARE_DYNAMIC(CDropScrollBar)
public:
    void SetListBox(CDropListBox* listBox);

protected:
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnCapture(WPARAM, LPARAM);
    LRESULT OnRelease(WPARAM, LPARAM);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    DECLARE_MESSAGE_MAP()

private:
    void GiveBackCapture(CPoint point);
    void Scroll(UINT code, int thumb);

    CDropListBox* m_pListBox = nullptr;
};

class VL_EXPORT CDropListBox : public CListBox {
    DECLARE_DYNAMIC(CDropListBox)
public:
    CDropListBox(CAdvComboBox* combo, CDropScrollBar* scrollBar);

    void SetComboStyle(DWORD bits) { m_dwComboStyle = bits; }
    int AddListItem(const ComboItem& item);
    int SelectNearest(int index);
    void SetTopIdx(int index, BOOL moveScrollBar);
    int GetBottomIndex();
    int GetVisibleCount();
    void GetTextSize(LPCWSTR text, int length, CSize& size);
    const ComboItem* ItemAt(int index) const;
    BOOL DestroyWindow() override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    LRESULT OnCapture(WPARAM, LPARAM);
    LRESULT OnRelease(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void GiveBackCapture();
    int ItemUnder(CPoint point);

    CAdvComboBox* m_pCombo = nullptr;
    CDropScrollBar* m_pScrollBar = nullptr;
    int m_nTopIndex = 0;
    DWORD m_dwComboStyle = 0;
};

class VL_EXPORT CDropWnd : public CWnd {
    DECLARE_DYNAMIC(CDropWnd)
public:
    static constexpr UINT kScrollBarId = 100;
    static constexpr UINT kListBoxId = 101;

    CDropWnd(CAdvComboBox* combo, const ComboItemList& items, DWORD comboStyle);
    ~CDropWnd() override;

    CDropListBox* GetListBox() const { return m_pListBox; }
    CDropScrollBar* GetScrollBar() const { return m_pScrollBar; }
    const ComboItemList& GetItemList() const { return m_list; }
    CAdvComboBox* GetCombo() const { return m_pCombo; }
    BOOL DestroyWindow() override;

    // Read-outs for tests.
    CRect GetSizeHandleRect() const { return m_rcSizeHandle; }
    int GetMaxWidth() const { return m_nMaxWidth; }
    int GetMaxHeight() const { return m_nMaxHeight; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnActivateApp(BOOL active, DWORD threadId);
    LRESULT OnCapture(WPARAM, LPARAM);
    LRESULT OnRelease(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    int m_nMaxWidth = 1000;
    int m_nMaxHeight = 1000;
    CDropListBox* m_pListBox = nullptr;
    CRect m_rcList;
    CDropScrollBar* m_pScrollBar = nullptr;
    CRect m_rcScroll;
    CRect m_rcSizeHandle;
    CAdvComboBox* m_pCombo = nullptr;
    ComboItemList m_list;
    bool m_bResizing = false;
    int m_nResizeDX = 0;
    int m_nResizeDY = 0;
    DWORD m_dwComboStyle = 0;
};
