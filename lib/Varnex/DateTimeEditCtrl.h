// An editable date field over the system date-time picker: the date is typed into a child
// edit in the user's short date format, stepped field by field with Up and Down, and chosen
// from a drop-down month calendar. Without visual styles (always here) the field brings its
// own drop button and calendar window; with them it would keep the picker's own.
#pragma once

#include "mfc/afx.h"

#include <memory>
#include <optional>

#define WM_DTE_CLOSECALENDAR (WM_USER + 1)
#define WM_DTE_RECREATE (WM_USER + 2)

// The visual-styles entry points the field uses, bound once for the process, and whether
// the controls draw themed. Missing entry points answer no theme, false or E_FAIL.
class VL_EXPORT CUxThemeApi {
public:
    HTHEME OpenThemeData(HWND hwnd, LPCWSTR classList);
    HRESULT CloseThemeData(HTHEME theme);
    HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);
    BOOL IsAppThemed();
    HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state, const RECT* bounds,
                                          RECT* content);
    // Decided on first use: an application theme with common controls above version 5.
    BOOL IsThemed();
    void Reset() { m_nThemed = -1; }

private:
    int m_nThemed = -1;
};
extern VL_EXPORT CUxThemeApi g_uxThemeApi;

class CDateTimeEditCtrl;

// The field's edit: typed characters checked, Up and Down step the date part under the caret,
// F4 drops the calendar, Escape and Enter close it.
class VL_EXPORT CDateTimeEditCtrlEditCtrl : public CEdit {
    DECLARE_DYNAMIC(CDateTimeEditCtrlEditCtrl)
public:
    CDateTimeEditCtrlEditCtrl();
    ~CDateTimeEditCtrlEditCtrl() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    BOOL m_bNonEditable = FALSE;
    BOOL m_bValidCharsOnly = FALSE;
    CString m_strValidChars;
    BOOL m_bAllowUpDownKeys = TRUE;

    // The user's separator and short format, shared by every field of the process.
    static CString s_szDateSep;
    static CString s_szShortDate;

protected:
    UINT OnGetDlgCode();
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    CDateTimeEditCtrl* Field() const;
    void Step(int delta);
    void NotifyDateChange();
};

// The drop button: hands the focus back after a click and never shows as a default button.
class VL_EXPORT CDateTimeEditCtrlButton : public CButton {
    DECLARE_DYNAMIC(CDateTimeEditCtrlButton)
public:
    CDateTimeEditCtrlButton();
    ~CDateTimeEditCtrlButton() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    CWnd* m_pFocusWnd = nullptr;
    BOOL m_bRestoreFocus = FALSE;
    BOOL m_bNonEditable = FALSE;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    void ClearTypeBits();
};

// The month calendar of the drop-down: it holds the mouse, so a click anywhere else closes it.
class VL_EXPORT CDateTimeEditCtrlMonthCalCtrl : public CMonthCalCtrl {
    DECLARE_DYNAMIC(CDateTimeEditCtrlMonthCalCtrl)
public:
    CDateTimeEditCtrlMonthCalCtrl();
    ~CDateTimeEditCtrlMonthCalCtrl() override;
    HWND m_hOwnerField = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    UINT m_nIgnoreMsg = 0;
};

// The pop-up that holds the month calendar under (or above) the field.
class VL_EXPORT CDateTimeEditCtrlCalendarWnd : public CWnd {
    DECLARE_DYNAMIC(CDateTimeEditCtrlCalendarWnd)
public:
    CDateTimeEditCtrlCalendarWnd(CDateTimeEditCtrl* pOwner, DWORD dwMonthCalStyle);
    ~CDateTimeEditCtrlCalendarWnd() override;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL DestroyWindow() override;
    CDateTimeEditCtrlMonthCalCtrl* GetMonthCalCtrl() const { return m_pMonthCal; }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    DECLARE_MESSAGE_MAP()

private:
    CDateTimeEditCtrlMonthCalCtrl* m_pMonthCal = nullptr;
    CDateTimeEditCtrl* m_pOwner = nullptr;
    DWORD m_dwMonthCalStyle = 0;
};

class VL_EXPORT CDateTimeEditCtrl : public CDateTimeCtrl {
    DECLARE_DYNAMIC(CDateTimeEditCtrl)
public:
    using CDateTimeEditCtrlEditCtrl = ::CDateTimeEditCtrlEditCtrl;
    using CDateTimeEditCtrlButton = ::CDateTimeEditCtrlButton;
    using CDateTimeEditCtrlCalendarWnd = ::CDateTimeEditCtrlCalendarWnd;
    using CDateTimeEditCtrlMonthCalCtrl = ::CDateTimeEditCtrlMonthCalCtrl;

    CDateTimeEditCtrl();
    ~CDateTimeEditCtrl() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL IsValidDate(LPCWSTR pszText = L"");

    CDateTimeEditCtrlEditCtrl* GetEditControl() const { return m_pEdit; }
    CDateTimeEditCtrlButton* GetButton() const { return m_pButton; }
    CDateTimeEditCtrlCalendarWnd* GetCalendar() const { return m_pCalendar; }
    UINT GetButtonImageID(UINT* pDisabledID = nullptr) const;
    void GetButtonImageIDs(UINT& nID, UINT& nDisabledID) const;
    BOOL SetButtonImageID(UINT nID, UINT nDisabledID = 0);
    void EnableButton(BOOL bEnable);
    void RestoreFocus(BOOL bRestore);
    void SetNonEditable(BOOL bNonEditable);
    BOOL GetNonEditable() const { return m_bNonEditable; }
    void SetReadOnly(BOOL bReadOnly);
    BOOL GetReadOnly() const { return m_bReadOnly; }
    void SetValidCharsOnly(BOOL bOn);
    BOOL GetValidCharsOnly() const;
    void SetValidChars(LPCWSTR pszChars);
    CString GetValidChars() const;
    void SetAllowUpDownKeys(BOOL bAllow);
    BOOL GetAllowUpDownKeys() const;
    void OnPaint();

    // Classic mode: the field's own button and calendar.
    static BOOL IsClassicMode();
    // The allowed range's ends, for the edit's stepping.
    const std::optional<SYSTEMTIME>& GetMinDate() const { return m_minDate; }
    const std::optional<SYSTEMTIME>& GetMaxDate() const { return m_maxDate; }
    // The edit's text and the date change it means, to the field's parent.
    void NotifyDateChange(DWORD dwFlags, const SYSTEMTIME& st);

protected:
    BOOL CreateCalendar();
    BOOL DestroyCalendar(BOOL bRestore);

    void PreSubclassWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    void OnEnable(BOOL bEnable);
    void OnSetFocus(CWnd* pOldWnd);
    void OnCancelMode();
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    BOOL OnKillFocusReflect(NMHDR* pNMHDR, LRESULT* pResult);
    LRESULT OnCloseCalendar(WPARAM wParam, LPARAM lParam);
    LRESULT OnRecreate(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    friend class ::CDateTimeEditCtrlCalendarWnd;
    friend class ::CDateTimeEditCtrlEditCtrl;
    LRESULT CalendarMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void SendNotify(UINT code, NMHDR* hdr);
    void ShowSelection(const SYSTEMTIME& st);
    CString EditText() const;

    CDateTimeEditCtrlEditCtrl* m_pEdit = nullptr;
    CDateTimeEditCtrlButton* m_pButton = nullptr;
    UINT m_nButtonImageID = 0;
    UINT m_nButtonDisabledImageID = 0;
    BOOL m_bNonEditable = FALSE;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bRightAlign = FALSE;
    CDateTimeEditCtrlCalendarWnd* m_pCalendar = nullptr;
    CString m_strSavedText;
    BOOL m_bCreatedHere = FALSE;
    std::optional<SYSTEMTIME> m_minDate;
    std::optional<SYSTEMTIME> m_maxDate;
    HFONT m_hCalendarFont = nullptr;
    COLORREF m_crCalendar[6];
    HFONT m_hButtonFont = nullptr;
};
