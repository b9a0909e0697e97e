// The key/value combo box: an owner-drawn button that looks like a drop-down combo box and
// opens its own drop window, CComboBoxDropWnd, which keeps the items (key, text, flag and an
// optional object) and answers every lookup on them.
#pragma once

#include "ButtonStates.h"
#include "ListBoxEx.h"
#include "SavedBackground.h"
#include "com/unknown.h"
#include "mfc/afx.h"

#include <list>
#include <vector>

// Sent to the notify window when the shown text changes: wParam the control id, lParam 0.
constexpr UINT WM_COMBOBOX_SELCHANGED = WM_USER + 5000;

// One item. Copies carry the object pointer without a reference of their own.
struct VL_EXPORT tagKeyValue {
    int nReserved = 0;
    LONG lKey = 0;
    CString strDescription;
    int nEmbolism = 0;
    IDispatch* pObject = nullptr;
};
using CKeyValueList = std::list<tagKeyValue>;

class CComboBoxExx;

class VL_EXPORT CComboBoxDropWnd : public CWnd {
    DECLARE_DYNAMIC(CComboBoxDropWnd)
public:
    static constexpr UINT kListBoxId = 2000;
    static constexpr int kRowHeight = 20;
    static constexpr int kListSkinType = 300;

    // Creates the hidden pop-up window at once.
    CComboBoxDropWnd();
    ~CComboBoxDropWnd() override;

    BOOL CreateDorpWindow();

    void SetItemArray(const std::vector<CString>& items, CComboBoxExx* combo);
    void SetItemList(const CKeyValueList& items, CComboBoxExx* combo);
    void AddItemIntoList(LONG key, CString text, int flag);
    void ResetData();
    void SetNotifyComboBox(CComboBoxExx* combo) { m_pCombo = combo; }
    CComboBoxExx* GetNotifyComboBox() const { return m_pCombo; }
    void SetQuickDialMode(bool on) { m_bQuickDial = on; }
    void SetCurrentSelItem(int index);
    void SetWindowPosition(int x, int y, int width);
    void PopDropDownList(int x, int y, int width, CComboBoxExx* combo);

    LONG GetKeyByDescription(CString text) const;
    LONG GetKeyByDescription(CString text, int flag) const;
    // The caller gets its own reference on the object.
    IDispatch* GetObjectByDescription(const wchar_t* text) const;
    CString GetDescriptionByKey(LONG key) const;
    CString GetDescriptionByKey(LONG key, int flag) const;
    int GetEmbolismByValue(CString text) const;
    int GetEmbolismByKey(LONG key) const;
    int GetAllCout() const { return int(m_items.size()); }
    // Binds an object to the item at `index` of the item list; the list takes its own
    // reference and drops the one it held before. False outside the list.
    bool SetItemObject(int index, IDispatch* object);

    CListBoxEx& GetListBox() { return m_listBox; }
    int GetCurrentIndex() const { return m_nCurrent; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnKillFocus(CWnd* newWnd);
    void OnNcPaint();
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    static bool Showable(const tagKeyValue& kv) { return kv.lKey >= 0 && !kv.strDescription.IsEmpty(); }
    void Append(const tagKeyValue& kv);
    void ClearItems();
    bool HasList() const { return m_listBox.GetSafeHwnd() != nullptr; }

    CComboBoxExx* m_pCombo = nullptr;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crFrame = RGB(0, 147, 209);
    CListBoxEx m_listBox;
    CRect m_rcList;
    std::vector<tagKeyValue> m_items;
    BOOL m_bListChanged = TRUE;
    int m_nCurrent = 0;
    bool m_bQuickDial = false;
};

class VL_EXPORT CComboBoxExx : public CButton {
    DECLARE_DYNAMIC(CComboBoxExx)
public:
    CComboBoxExx();
    ~CComboBoxExx() override;

    void SetBkgndColor(COLORREF color);
    void SetTextColor(COLORREF color) { m_crText = color; }
    void SetToolTipText(CString text) { m_strToolTip = text; }
    void SetQuickDialMode(bool on);
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void EnableNotify(BOOL on) { m_nNotify = on; }
    void ResetData();
    void SetCurrentSelItem(int index);
    void SetWindowTextW(CString text);
    void AddItemIntoList(LONG key, CString text, int flag);
    void PopDropDowList();
    LONG GetCurrentSelItemData();
    // The caller gets its own reference on the object.
    IDispatch* GetCurrentSelItemObject();
    LONG GetKeyByDescription(CString text);
    LONG GetKeyByDescription(CString text, int flag);
    CString GetDescriptionByKey(LONG key);
    CString GetDescriptionByKey(LONG key, int flag);
    int GetEmbolismByValue(CString text);
    int GetEmbolismByKey(LONG key);
    int GetAllCout();
    // The drop-down row the user chose last (rows are the shown items, in order); -1 when none.
    int GetChosenRow();

    int GetFaceState() const { return m_nState; }
    bool IsHovering() const { return m_bHover; }

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    CComboBoxDropWnd m_dropWnd;

protected:
    void Bind();
    void DrawFace();
    void RecalcRects();
    int OnCreate(LPCREATESTRUCT cs);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnEnable(BOOL enable);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    bool DropReady() const { return m_dropWnd.GetSafeHwnd() != nullptr; }

    HWND m_hNotifyWnd = nullptr;
    int m_nNotify = 1;
    int m_nState = eBtnNormal;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    bool m_bHover = false;
    bool m_bEnabled = true;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    int m_nParentBkgnd = 1;
    // Taken on the first erase only: later erases reuse it.
    CSavedBackground m_bkgnd;
    CFont m_font;
    int m_nArrowRow[4] = {7, 5, 3, 1};
    int m_nShowTip = 0;
    CString m_strToolTip;
    CRect m_rcText;
    CRect m_rcArrow;
    bool m_bQuickDial = false;
};
