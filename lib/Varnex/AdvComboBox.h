// The self-drawn combo box: a plain window that keeps its own items (each with a disabled
// and a checked flag and a value), draws its face (themed or classic), opens its own
// drop-down window and answers the usual combo-box messages and notifications, so code
// written for a system combo box can drive it. In drop-down style it has an edit part that
// can complete typed text in place or with a drop-down of the matching items.
#pragma once

#include "mfc/afx.h"
#include "mfc/dialog.h"

#include <vector>

// One entry of the combo box and of its drop-down.
struct VL_EXPORT ComboItem {
    CString text;
    bool disabled = false;
    bool checked = false;
    DWORD_PTR data = 0;
};
using ComboItemList = std::vector<ComboItem>;

class CDropWnd;
class CAdvComboEdit;

// Bits of the combo style.
constexpr DWORD ACBS_FLAT = 1;
constexpr DWORD ACBS_STANDARD = 2;      // insets the edit part
constexpr DWORD ACBS_CHECKED = 4;       // the drop-down leaves room for check boxes
constexpr DWORD ACBS_AUTOAPPEND = 8;    // completes the typed text in place
constexpr DWORD ACBS_AUTOSUGGEST = 16;  // opens a drop-down of the items the text begins

// The combo's private messages.
constexpr UINT WM_SELECTED_ITEM = WM_USER + 1;
constexpr UINT WM_DESTROY_DROPLIST = WM_USER + 2;
constexpr UINT WM_ON_DROPDOWN_BUTTON = WM_USER + 101;

class VL_EXPORT CAdvComboBox : public CWnd {
    DECLARE_DYNAMIC(CAdvComboBox)
public:
    static constexpr UINT kEditId = 108;
    static constexpr UINT kHoverTimer = 1;

    explicit CAdvComboBox(CWnd* notifyWnd = nullptr);
    ~CAdvComboBox() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual void OnCancelChoice() {}
    virtual void OnCompleteChoice() {}
    virtual CFont* GetComboFont() { return m_pFont; }

    void LoadItemsFromResource(UINT id);

    int AddString(LPCWSTR text);
    int InsertString(int index, LPCWSTR text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return int(m_list.size()); }
    int GetCurSel();
    int SetCurSel(int index);
    int GetLBText(int index, LPWSTR buffer) const;
    void GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const;
    int FindString(int start, LPCWSTR text) const;
    int FindStringExact(int start, LPCWSTR text) const;
    int SelectString(int start, LPCWSTR text);
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    void* GetItemDataPtr(int index) const;
    int SetItemDisabled(int index, BOOL disabled);
    int IsItemDisabled(int index) const;
    int SetItemChecked(int index, BOOL checked);
    int IsItemChecked(int index) const;
    int GetIdealDropWidth();
    int SetItemHeight(int index, UINT height);

    int GetWindowText(LPWSTR buffer, int max);
    void GetWindowText(CString& text);
    void SetWindowText(LPCWSTR text);
    DWORD GetEditSel();
    int SetEditSel(int start, int end);
    int LimitText(int count);
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const { return m_bDropListVisible; }
    void GetDroppedControlRect(LPRECT rect);
    int GetTopIndex();
    int SetTopIndex(int index);
    void SetMinVisibleItems(int count) { m_nMinVisItems = count; }
    int GetMinVisibleItems() const { return m_nMinVisItems; }
    void SetMaxVisibleItems(int count) { m_nMaxVisItems = count; }
    int GetMaxVisibleItems() const { return m_nMaxVisItems; }
    void ModifyComboStyle(DWORD remove, DWORD add);
    DWORD GetComboStyle() const { return m_dwComboStyle; }

    // Read-outs for owners and tests.
    CDropWnd* GetDropWnd() const { return m_pDropWnd; }
    CAdvComboEdit* GetEditPart() const { return m_pEdit; }
    const CString& GetSelText() const { return m_strEdit; }
    const CRect& GetDropButtonRect() const { return m_rcDropButton; }
    bool IsHotButton() const { return m_bHotButton; }
    bool HasFocusLook() const { return m_bHasFocus; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnSetFocus(CWnd* oldWnd);
    void OnKillFocus(CWnd* newWnd);
    void OnEnable(BOOL enable);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    LRESULT OnChildActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSelectedItem(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroyDropList(WPARAM wParam, LPARAM lParam);
    LRESULT OnDropDownButton(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void Notify(UINT code);
    bool DropDownStyle() const { return (m_dwStyle & 3) == CBS_DROPDOWN; }
    void CopyNotifyFont();
    void CreateEditPart();
    void OpenDropDown(const ComboItemList& items);
    void CloseDropDown();
    void ChooseFromDropDown(int index);
    void SelNext();
    void SelPrev();
    void SelNextPage();
    void SelPrevPage();
    void ApplyClosedMove(int index);
    void Complete();
    void EditKillFocus(HWND newFocus);
    bool HotAt(CPoint point) const;

    CWnd* m_pNotifyWnd = nullptr;
    HWND m_hNotifyWnd = nullptr;
    int m_nCurSel = -1;
    CAdvComboEdit* m_pEdit = nullptr;
    CString m_strEdit;
    CFont* m_pFont = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwComboStyle = ACBS_STANDARD;
    CRect m_rcCombo;
    CDropWnd* m_pDropWnd = nullptr;
    CRect m_rcDropButton;
    BOOL m_bDropListVisible = FALSE;
    ComboItemList m_list;
    int m_nWheelDelta = 0;
    bool m_bHasFocus = false;
    bool m_bFocusNotified = false;
    bool m_bSelected = false;
    bool m_bSyncEdit = true;
    int m_nMinVisItems = 5;
    bool m_bCodeCreate = false;
    bool m_bAutoAppend = true;
    bool m_bHotButton = false;
    bool m_bHotTimer = false;
    int m_nMaxVisItems = -1;
};

// The edit part: brings its window to the front once, shortly after it is attached.
class VL_EXPORT CAdvComboEdit : public CEdit {
    DECLARE_DYNAMIC(CAdvComboEdit)
public:
    static constexpr UINT kForegroundTimer = 1;

protected:
    void PreSubclassWindow() override;
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
};

// Dialog data exchange with a self-drawn combo box: its selection index or its text.
VL_EXPORT void DDX_AdvComboIndex(CDataExchange* dx, int id, int& index);
VL_EXPORT void DDX_AdvComboText(CDataExchange* dx, int id, CString& text);
