// The MFC classes in front of the list and combo boxes and the common controls: thin
// wrappers that send the controls' messages, plus the owner-draw virtuals of CListBox and
// CComboBox, which the parent reflects to them.
#pragma once

#include "mfc/commctrl.h"
#include "mfc/wnd.h"

// The class adds no fields: items, selection and scroll position live in the control, and the
// inline calls ask it by message. They need an attached window. By the Win32 convention a bad
// index comes back as LB_ERR, which is -1.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
    // In a sorted list the item lands at its place in the order, so use the returned index rather
    // than assuming the end. InsertString does not sort, and index -1 appends.
    int AddString(LPCWSTR s) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    int InsertString(int i, LPCWSTR s) { return int(SendMessage(LB_INSERTSTRING, WPARAM(i), reinterpret_cast<LPARAM>(s))); }
    int DeleteString(UINT i) { return int(SendMessage(LB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    // The message carries no buffer size, so the buffer must hold GetTextLen(i) + 1 characters.
    int GetText(int i, LPWSTR buf) const { return int(SendMessage(LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf))); }
    void GetText(int i, CString& s) const;
    int GetTextLen(int i) const { return int(SendMessage(LB_GETTEXTLEN, WPARAM(i))); }
    // A stored value of -1 can't be told from LB_ERR.
    DWORD_PTR GetItemData(int i) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(i))); }
    int SetItemData(int i, DWORD_PTR d) { return int(SendMessage(LB_SETITEMDATA, WPARAM(i), LPARAM(d))); }
    void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
    // The list keeps just the pointer value. The object must outlive the item, and freeing it is
    // left to the caller.
    int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
    int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
    // For single-selection lists. Index -1 clears the selection, and the LB_ERR returned then is
    // not a failure.
    int SetCurSel(int i) { return int(SendMessage(LB_SETCURSEL, WPARAM(i))); }
    int GetSel(int i) const { return int(SendMessage(LB_GETSEL, WPARAM(i))); }
    // For multiple-selection lists. The message wants the flag first and the index second, the
    // reverse of this signature; index -1 means all items.
    int SetSel(int i, BOOL bSelect = TRUE) { return int(SendMessage(LB_SETSEL, WPARAM(bSelect), LPARAM(i))); }
    int GetSelCount() const { return int(SendMessage(LB_GETSELCOUNT)); }
    // `rg` must have room for `nMax` ints; the result is the number of indexes written.
    int GetSelItems(int nMax, LPINT rg) const { return int(SendMessage(LB_GETSELITEMS, WPARAM(nMax), reinterpret_cast<LPARAM>(rg))); }
    int SelItemRange(BOOL bSelect, int first, int last)
    {
        // Both indexes travel in one parameter as 16-bit halves, so neither may exceed 65535.
        return int(SendMessage(LB_SELITEMRANGE, WPARAM(bSelect), MAKELPARAM(first, last)));
    }
    int GetTopIndex() const { return int(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int i) { return int(SendMessage(LB_SETTOPINDEX, WPARAM(i))); }
    int GetItemRect(int i, LPRECT r) const { return int(SendMessage(LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(r))); }
    int GetItemHeight(int i) const { return int(SendMessage(LB_GETITEMHEIGHT, WPARAM(i))); }
    int SetItemHeight(int i, UINT h) { return int(SendMessage(LB_SETITEMHEIGHT, WPARAM(i), MAKELPARAM(h, 0))); }
    // The search begins after `start` and wraps round to the top; -1 searches from the first item.
    // This form matches a prefix, FindStringExact the whole string, both ignoring case.
    int FindString(int start, LPCWSTR s) const { return int(SendMessage(LB_FINDSTRING, WPARAM(start), reinterpret_cast<LPARAM>(s))); }
    int FindStringExact(int start, LPCWSTR s) const
    {
        return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(s)));
    }
    int SelectString(int start, LPCWSTR s) { return int(SendMessage(LB_SELECTSTRING, WPARAM(start), reinterpret_cast<LPARAM>(s))); }
    int GetCaretIndex() const { return int(SendMessage(LB_GETCARETINDEX)); }
    // The flag is inverted because the message asks whether a partly visible item is enough:
    // `bScroll` TRUE sends 0, which scrolls until the item is fully visible.
    int SetCaretIndex(int i, BOOL bScroll = TRUE) { return int(SendMessage(LB_SETCARETINDEX, WPARAM(i), MAKELPARAM(!bScroll, 0))); }
    int GetAnchorIndex() const { return int(SendMessage(LB_GETANCHORINDEX)); }
    void SetAnchorIndex(int i) { SendMessage(LB_SETANCHORINDEX, WPARAM(i)); }
    int GetHorizontalExtent() const { return int(SendMessage(LB_GETHORIZONTALEXTENT)); }
    void SetHorizontalExtent(int cx) { SendMessage(LB_SETHORIZONTALEXTENT, WPARAM(cx)); }
    // Reserves memory ahead of many additions; it adds no items.
    int InitStorage(int nItems, UINT nBytes) { return int(SendMessage(LB_INITSTORAGE, WPARAM(nItems), LPARAM(nBytes))); }
    // Index in the low word; the high word is 1 when the point lies outside the client area.
    UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;

    // Owner-draw, reflected from the parent. DrawItem and MeasureItem have no default.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // Gives the order of two items in a sorted owner-draw list that holds no strings: negative,
    // zero or positive.
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    // In MFC a TRUE result tells the parent that the control has dealt with the message, with any
    // answer left in *pResult.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Built like CListBox, with the CB_ messages in place of the LB_ ones and CB_ERR (-1) as the
// failure value.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
    int AddString(LPCWSTR s) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    int InsertString(int i, LPCWSTR s) { return int(SendMessage(CB_INSERTSTRING, WPARAM(i), reinterpret_cast<LPARAM>(s))); }
    int DeleteString(UINT i) { return int(SendMessage(CB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    // As with CListBox::GetText, the buffer must hold GetLBTextLen(i) + 1 characters.
    int GetLBText(int i, LPWSTR buf) const { return int(SendMessage(CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf))); }
    void GetLBText(int i, CString& s) const;
    int GetLBTextLen(int i) const { return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(i))); }
    DWORD_PTR GetItemData(int i) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(i))); }
    int SetItemData(int i, DWORD_PTR d) { return int(SendMessage(CB_SETITEMDATA, WPARAM(i), LPARAM(d))); }
    void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
    int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
    int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
    // Index -1 clears the selection and the edit field, and returns CB_ERR although it worked.
    // Selecting this way sends the parent no CBN_SELCHANGE.
    int SetCurSel(int i) { return int(SendMessage(CB_SETCURSEL, WPARAM(i))); }
    int FindString(int start, LPCWSTR s) const { return int(SendMessage(CB_FINDSTRING, WPARAM(start), reinterpret_cast<LPARAM>(s))); }
    int FindStringExact(int start, LPCWSTR s) const
    {
        return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(s)));
    }
    int SelectString(int start, LPCWSTR s) { return int(SendMessage(CB_SELECTSTRING, WPARAM(start), reinterpret_cast<LPARAM>(s))); }
    int GetTopIndex() const { return int(SendMessage(CB_GETTOPINDEX)); }
    int SetTopIndex(int i) { return int(SendMessage(CB_SETTOPINDEX, WPARAM(i))); }
    void ShowDropDown(BOOL bShow = TRUE) { SendMessage(CB_SHOWDROPDOWN, WPARAM(bShow)); }
    BOOL GetDroppedState() const { return BOOL(SendMessage(CB_GETDROPPEDSTATE)); }
    void GetDroppedControlRect(LPRECT r) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(r)); }
    int GetDroppedWidth() const { return int(SendMessage(CB_GETDROPPEDWIDTH)); }
    // This is a minimum: the dropped list is never narrower than the combo box itself.
    int SetDroppedWidth(UINT w) { return int(SendMessage(CB_SETDROPPEDWIDTH, w)); }
    int GetItemHeight(int i) const { return int(SendMessage(CB_GETITEMHEIGHT, WPARAM(i))); }
    // Index -1 means the selection field instead of a list item, here and in GetItemHeight.
    int SetItemHeight(int i, UINT h) { return int(SendMessage(CB_SETITEMHEIGHT, WPARAM(i), MAKELPARAM(h, 0))); }
    int SetExtendedUI(BOOL b = TRUE) { return int(SendMessage(CB_SETEXTENDEDUI, WPARAM(b))); }
    BOOL GetExtendedUI() const { return BOOL(SendMessage(CB_GETEXTENDEDUI)); }
    BOOL LimitText(int n) { return BOOL(SendMessage(CB_LIMITTEXT, WPARAM(n))); }
    // The start is in the low word and the end, one past the last selected character, in the high
    // word.
    DWORD GetEditSel() const { return DWORD(SendMessage(CB_GETEDITSEL)); }
    // The ends are packed as 16-bit halves. A start of -1 removes the selection, an end of -1
    // selects through to the end of the text.
    BOOL SetEditSel(int start, int end) { return BOOL(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }
    int InitStorage(int nItems, UINT nBytes) { return int(SendMessage(CB_INITSTORAGE, WPARAM(nItems), LPARAM(nBytes))); }
    // Calls the API directly instead of sending a message; Win32 expects the caller to have set
    // cbSize in the structure.
    BOOL GetComboBoxInfo(PCOMBOBOXINFO info) const { return ::GetComboBoxInfo(m_hWnd, info); }

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The limits are packed into 16 bits each; wider ranges need SetRange32.
    void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, WPARAM(nLower), LPARAM(nUpper)); }
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
    // Returns the previous position, not the new one, as OffsetPos and StepIt also do.
    int SetPos(int n) { return int(SendMessage(PBM_SETPOS, WPARAM(n))); }
    int OffsetPos(int n) { return int(SendMessage(PBM_DELTAPOS, WPARAM(n))); }
    int SetStep(int n) { return int(SendMessage(PBM_SETSTEP, WPARAM(n))); }
    int GetStep() const { return int(SendMessage(PBM_GETSTEP)); }
    // Advances by the SetStep amount and, once past the upper limit, starts again from the lower
    // end.
    int StepIt() { return int(SendMessage(PBM_STEPIT)); }
    COLORREF SetBarColor(COLORREF c) { return COLORREF(SendMessage(PBM_SETBARCOLOR, 0, LPARAM(c))); }
    COLORREF SetBkColor(COLORREF c) { return COLORREF(SendMessage(PBM_SETBKCOLOR, 0, LPARAM(c))); }
    COLORREF GetBarColor() const { return COLORREF(SendMessage(PBM_GETBARCOLOR)); }
    COLORREF GetBkColor() const { return COLORREF(SendMessage(PBM_GETBKCOLOR)); }
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The upper limit goes into the low word, the opposite of CProgressCtrl::SetRange: 0 to 100
    // sends 100 low and 0 high. SetRange32 below takes the lower limit first.
    void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, WPARAM(nLower), LPARAM(nUpper)); }
    void GetRange32(int& nLower, int& nUpper) const
    {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower), reinterpret_cast<LPARAM>(&nUpper));
    }
    int SetPos(int n) { return int(SendMessage(UDM_SETPOS, 0, MAKELPARAM(n, 0))); }
    // The position is in the low word only. A non-zero high word reports an error, so take LOWORD
    // before using the value; GetPos32 reports errors separately.
    int GetPos() const { return int(SendMessage(UDM_GETPOS)); }
    int SetPos32(int n) { return int(SendMessage(UDM_SETPOS32, 0, LPARAM(n))); }
    int GetPos32(LPBOOL lpbError = nullptr) const { return int(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError))); }
    CWnd* SetBuddy(CWnd* p);
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    int SetBase(int n) { return int(SendMessage(UDM_SETBASE, WPARAM(n))); }
    int GetBase() const { return int(SendMessage(UDM_GETBASE)); }
    // `a` must point to `n` entries, ordered by their seconds.
    BOOL SetAccel(int n, UDACCEL* a) { return BOOL(SendMessage(UDM_SETACCEL, WPARAM(n), reinterpret_cast<LPARAM>(a))); }
};

class CHotKeyCtrl : public CWnd {
    DECLARE_DYNAMIC(CHotKeyCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The key goes into the low byte and the HOTKEYF_ flags into the high byte: A (0x41) with
    // HOTKEYF_CONTROL (0x02) sends 0x0241. These flags differ from the MOD_ values RegisterHotKey
    // takes.
    void SetHotKey(WORD wVirtualKeyCode, WORD wModifiers) { SendMessage(HKM_SETHOTKEY, MAKEWORD(wVirtualKeyCode, wModifiers)); }
    DWORD GetHotKey() const { return DWORD(SendMessage(HKM_GETHOTKEY)); }
    void GetHotKey(WORD& wVirtualKeyCode, WORD& wModifiers) const;
    // `wInvalidComb` names the modifier combinations to refuse, `wModifiers` what replaces them
    // when the user types one.
    void SetRules(WORD wInvalidComb, WORD wModifiers) { SendMessage(HKM_SETRULES, wInvalidComb, MAKELPARAM(wModifiers, 0)); }
};

// A tool is known by its window together with its id, so later calls must name the same pair that
// AddTool was given.
class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // nIDTool 0 with no rectangle: the whole window is the tool (TTF_IDISHWND).
    BOOL AddTool(CWnd* pWnd, LPCWSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCWSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    BOOL GetToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    void SetToolInfo(LPTOOLINFO lpToolInfo) { SendMessage(TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(lpToolInfo)); }
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    int GetToolCount() const { return int(SendMessage(TTM_GETTOOLCOUNT)); }
    void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, WPARAM(bActivate)); }
    // Unless a tool was added with TTF_SUBCLASS, the tip learns of the mouse only through the
    // messages relayed here, usually from PreTranslateMessage.
    void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
    void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, LPARAM(nDelay)); }
    // Despite its name, `dwDuration` selects which delay to set (a TTDT_ value); `iTime` is the
    // time in milliseconds and travels in 16 bits.
    void SetDelayTime(DWORD dwDuration, int iTime) { SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0)); }
    int GetDelayTime(DWORD dwDuration) const { return int(SendMessage(TTM_GETDELAYTIME, dwDuration)); }
    // Setting a width also turns on line breaks in the tip text; -1 removes the limit.
    int SetMaxTipWidth(int iWidth) { return int(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
    int GetMaxTipWidth() const { return int(SendMessage(TTM_GETMAXTIPWIDTH)); }
    void SetTipBkColor(COLORREF c) { SendMessage(TTM_SETTIPBKCOLOR, WPARAM(c)); }
    void SetTipTextColor(COLORREF c) { SendMessage(TTM_SETTIPTEXTCOLOR, WPARAM(c)); }
    void Pop() { SendMessage(TTM_POP); }
    void Popup() { SendMessage(TTM_POPUP); }
    void Update() { SendMessage(TTM_UPDATE); }
};

class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The result is a GDT_ code, not a success flag: GDT_VALID is 0 and means `pTime` was filled,
    // GDT_NONE is 1 and means that no date is set.
    DWORD GetTime(LPSYSTEMTIME pTime) const { return DWORD(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTime))); }
    BOOL SetTime(LPSYSTEMTIME pTime = nullptr)
    {
        // A null time clears the date, which the control accepts only with the DTS_SHOWNONE style.
        return BOOL(SendMessage(DTM_SETSYSTEMTIME, pTime ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(pTime)));
    }
    // A null format brings back the default one for the control's style.
    BOOL SetFormat(LPCWSTR pstrFormat) { return BOOL(SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(pstrFormat))); }
    BOOL SetRange(const SYSTEMTIME* pMin, const SYSTEMTIME* pMax);
    COLORREF SetMonthCalColor(int iColor, COLORREF ref) { return COLORREF(SendMessage(DTM_SETMCCOLOR, WPARAM(iColor), LPARAM(ref))); }
    COLORREF GetMonthCalColor(int iColor) const { return COLORREF(SendMessage(DTM_GETMCCOLOR, WPARAM(iColor))); }
    // The calendar exists only while it is dropped down, so ask for the handle each time and don't
    // keep it.
    HWND GetMonthCalCtrl() const { return reinterpret_cast<HWND>(SendMessage(DTM_GETMONTHCAL)); }
};

class CMonthCalCtrl : public CWnd {
    DECLARE_DYNAMIC(CMonthCalCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Fails on a calendar with MCS_MULTISELECT, whose selection is a range of days.
    BOOL GetCurSel(LPSYSTEMTIME pTime) const { return BOOL(SendMessage(MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(pTime))); }
    BOOL SetCurSel(const SYSTEMTIME* pTime) { return BOOL(SendMessage(MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(pTime))); }
    BOOL SetRange(const SYSTEMTIME* pMin, const SYSTEMTIME* pMax);
    COLORREF SetColor(int nRegion, COLORREF ref) { return COLORREF(SendMessage(MCM_SETCOLOR, WPARAM(nRegion), LPARAM(ref))); }
    COLORREF GetColor(int nRegion) const { return COLORREF(SendMessage(MCM_GETCOLOR, WPARAM(nRegion))); }
};
