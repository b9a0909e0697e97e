// The report lists whose cells each carry their own look and editor: a check box, a drop-down
// choice, an in-place edit, a progress bar, an image, text and background colours, bold text
// and a tip. Rows are owner-drawn cell by cell in system colours; the owner hears of clicks,
// choices, edits and the cell under the mouse through four messages of the list's own.
//
// CXListCore holds the rows' records and everything the two lists share; CXListCtrl is the
// plain list, CXListCtrlEx2 (XListCtrlEx2.h) the one with cell buttons.
#pragma once

#include "SkinResourceManager.h"
#include "XHeaderCtrl.h"
#include "mfc/strarray.h"

#include <memory>
#include <vector>

class CXCombo;

constexpr UINT WM_XLIST_COMBO_DONE = WM_USER + 1;
constexpr UINT WM_XLIST_EDIT_DONE = WM_USER + 2;
constexpr UINT WM_XLIST_CHECK_CLICKED = WM_USER + 3;
constexpr UINT WM_XLIST_CELL_HOVER = WM_USER + 4;

// A cell's check box; the header's own box has CXHeaderCtrl's states.
enum : int { eXCellNoCheckBox = -1, eXCellUnchecked = 0, eXCellChecked = 1 };

struct VL_EXPORT XLISTCTRLDATA {
    virtual ~XLISTCTRLDATA();
    BOOL bEnabled = TRUE;
    BOOL bBold = FALSE;
    BOOL bModified = FALSE;
    int nImage = -1;
    CString strToolTip;
    BOOL bCombo = FALSE;
    BOOL bSort = FALSE;
    CStringArray* psa = nullptr;
    int nComboListHeight = 10;
    int nInitialComboSel = -1;
    BOOL bEdit = FALSE;
    COLORREF crText = 0;
    COLORREF crBackground = 0;
    BOOL bShowProgress = FALSE;
    int nProgressPercent = 0;
    CString strProgressText;
    BOOL bShowProgressMessage = TRUE;
    int nCheckedState = eXCellNoCheckBox;
    DWORD_PTR dwItemData = 0;
};

// One row's records, one per column it was inserted with; the control's own item data points
// at it.
class VL_EXPORT XListRecords {
public:
    virtual ~XListRecords();
    virtual int Count() const = 0;
    virtual XLISTCTRLDATA& At(int column) = 0;
};

template <class Record>
class XListRecordsOf final : public XListRecords {
public:
    explicit XListRecordsOf(int count) : m_cells(size_t(count > 0 ? count : 0)) {}
    int Count() const override { return int(m_cells.size()); }
    XLISTCTRLDATA& At(int column) override { return m_cells[size_t(column)]; }
    Record& Cell(int column) { return m_cells[size_t(column)]; }

private:
    std::vector<Record> m_cells;
};

class VL_EXPORT CXListCore : public CListCtrl, public CSkinResourceBase {
    DECLARE_DYNAMIC(CXListCore)
public:
    enum { kTimerUnlock = 1, kTimerComboCancel = 2, kTimerComboDone = 3 };
    static constexpr UINT kEditId = 99;
    static constexpr int kMaxText = 255;
    static constexpr int kDefaultRowHeight = 25;
    static constexpr COLORREF kBorderFocusOuter = RGB(133, 228, 255);
    static constexpr COLORREF kBorderBlue = RGB(84, 165, 213);
    static constexpr COLORREF kBorderLight = RGB(207, 222, 234);
    static constexpr COLORREF kProgressBack = RGB(224, 224, 224);
    static constexpr COLORREF kCheckFrame = RGB(51, 102, 153);
    static constexpr COLORREF kCheckMark = RGB(51, 153, 51);
    static constexpr wchar_t kEmptyText[] = L"There are no items to show in this view.";
    // The text of a progress bar at `percent`: the cell's progress text is a format only when
    // its sole conversion is one %d ("%%" aside); any other text is drawn as it is.
    static CString ProgressLabel(const CString& format, int percent);

    CXListCore();
    ~CXListCore() override;

    // --- rows ---
    int InsertItem(const LVITEM* item);
    int InsertItem(int row, LPCWSTR text);
    int InsertItem(int row, const CString& text, COLORREF textColour, COLORREF background, int maxLength);
    int SetItem(const LVITEM* item);
    BOOL SetItemImage(int row, int column, int image);
    BOOL SetItemText(int row, int column, LPCWSTR text, COLORREF textColour, COLORREF background);
    BOOL SetItemText(int row, int column, const CString& text, int maxLength = kMaxText);
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    // Columns only before the first row: a row's records cover the columns it was inserted
    // with. -1 while rows exist.
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int InsertColumn(int column, const LVCOLUMN* col);

    // --- cells ---
    BOOL SetEdit(int row, int column);
    BOOL SetProgress(int row, int column, BOOL showText = TRUE, LPCWSTR text = nullptr);
    void UpdateProgress(int row, int column, int percent);
    void DeleteProgress(int row, int column);
    BOOL SetCheckbox(int row, int column, int state);
    int GetCheckbox(int row, int column);
    int GetItemCheckedState(int row, int column) { return GetCheckbox(row, column); }
    void SetItemCheckedState(int row, int column, int state);
    int CountCheckedItems(int column);
    void SetCheckAllItem(int state);
    int GetHeaderCheckedState(int column);
    BOOL SetHeaderCheckedState(int column, int state);
    BOOL GetEnabled(int row);
    BOOL SetEnabled(int row, BOOL enabled);
    BOOL SetBold(int row, int column, BOOL bold);
    BOOL GetBold(int row, int column);
    BOOL SetModified(int row, int column, BOOL modified);
    BOOL GetModified(int row, int column);
    BOOL SetItemColors(int row, int column, COLORREF text, COLORREF background);
    BOOL GetItemColors(int row, int column, COLORREF& text, COLORREF& background);
    // The list takes the array over (and frees the one the cell held before).
    BOOL SetComboBox(int row, int column, BOOL on, CStringArray* strings, int listRows, int initialSel,
                     BOOL sort = FALSE);
    CString GetComboText(int row, int column);
    BOOL SetItemToolTipText(int row, int column, LPCWSTR text);
    CString GetItemToolTipText(int row, int column);
    void DeleteAllToolTips();
    DWORD_PTR GetItemData(int row);
    BOOL SetItemData(int row, DWORD_PTR data);
    int FindDataItem(DWORD_PTR data);
    BOOL SetCurSel(int row, BOOL ensureVisible = FALSE);
    int GetCurSel();
    int GetColumns();
    void UpdateSubItem(int row, int column);
    BOOL GetSubItemRect(int row, int column, int area, CRect& rect);
    virtual BOOL SetColumnWidth(int column, int width);
    virtual void SetRowHeigt(int height);
    void SetHeaderHeight(float factor);
    void SetHeaderAlignment(UINT format) { m_HeaderCtrl.m_nFormat = int(format); }
    void SetHeaderTextColor(COLORREF colour) { m_HeaderCtrl.m_crText = colour; }
    BOOL SetEllipsis(BOOL on);
    BOOL GetEllipsis() const { return m_bUseEllipsis; }
    void SetCellPadding(int padding) { m_nPadding = padding; }
    int GetCellPadding() const { return m_nPadding; }
    void SetListModified(BOOL modified) { m_bListModified = modified; }
    BOOL GetListModified() const { return m_bListModified; }
    DWORD SetExtendedStyleX(DWORD style);
    DWORD GetExtendedStyleX() const { return m_dwExtendedStyleX; }

    // Read-outs for owners and tests.
    CXHeaderCtrl& GetXHeader() { return m_HeaderCtrl; }
    CWnd* GetOpenEdit() const { return m_pEdit; }
    CXCombo* GetOpenCombo() const { return m_pCombo; }
    bool UpdatesLocked() const { return m_bUpdatesLocked; }
    // The row's records (null for an invalid row or one without).
    XListRecords* RecordsOf(int row);

    // The owner-drawn row and the tips.
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;
    virtual BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);

    // The custom-draw routine for cells; only the extended list routes its notification here.
    void OnCustomDraw(NMHDR* hdr, LRESULT* result);

protected:
    void PreSubclassWindow() override;

    // The records a new row gets: the extended list's carry its button fields.
    virtual XListRecords* NewRecords(int count);
    // Where the process-wide last hovered cell of this kind of list lives.
    virtual CPoint& HoverMemory();
    // Whether `row`, `column` is a cell of a row with records.
    XLISTCTRLDATA* Cell(int row, int column);
    bool ValidCell(int row, int column);
    void FreeRecords(int row);
    // Has the control ask its row height again and lay its header out anew.
    void Remeasure();
    void SetRecordsOf(int row, XListRecords* records);

    void GetColors();
    void SubclassHeaderControl();
    void GetDrawColors(int row, int column, COLORREF& text, COLORREF& background);
    virtual void DrawCell(CDC* dc, int row, int column, const CRect& cell, COLORREF text, COLORREF background,
                  XListRecords* records);
    void DrawProgress(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect& rect,
                      XLISTCTRLDATA* data);
    void DrawCheckbox(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect& rect,
                      XLISTCTRLDATA* data);
    int DrawImage(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect rect, XLISTCTRLDATA* data);
    void DrawTextW(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect& rect,
                   XLISTCTRLDATA* data);
    // The DrawText flags of a cell's and a check box's text, without the alignment; and of a
    // plain cell's text.
    virtual UINT CellTextFormat() const;
    virtual UINT PlainTextFormat() const { return CellTextFormat(); }
    // The cell-text alignment the header item of `column` asks for.
    UINT ColumnAlignment(int column);

    void DrawComboBox(int row, int column);
    virtual void DrawEdit(int row, int column);
    virtual void HandleEditSubItemFinished();
    // The edit's text written back into its cell (the plain list keeps the 255 limit).
    virtual void WriteBack(int row, int column, const CString& text);
    CRect EditRect(int row, int column, int& offset);
    void SendToOwner(UINT message, WPARAM wParam, LPARAM lParam);
    void LockUpdates();
    void UnlockUpdates();
    void DestroyCombo();
    void DestroyEdit();
    void ToggleCheck(int row, int column, XLISTCTRLDATA* data);
    int FindEnabledRow(int start, int previous, UINT key);
    bool HitCell(CPoint point, int& row, int& column);

    int OnCreate(LPCREATESTRUCT cs);
    LRESULT OnMeasureItemMsg(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnNcLButtonDown(UINT hitTest, CPoint point);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcPaint();
    LRESULT OnSysColorChange(WPARAM, LPARAM);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnTimer(UINT_PTR id);
    LRESULT OnScroll(WPARAM, LPARAM);
    void OnMouseMove(UINT flags, CPoint point);
    BOOL OnClick(NMHDR* hdr, LRESULT* result);
    BOOL OnColumnClick(NMHDR* hdr, LRESULT* result);
    LRESULT OnComboEscape(WPARAM, LPARAM);
    LRESULT OnComboComplete(WPARAM, LPARAM);
    LRESULT OnXEditKillFocus(WPARAM, LPARAM);
    LRESULT OnXEditEscape(WPARAM, LPARAM);
    LRESULT OnHeaderNotifyMessage(WPARAM, LPARAM);
    BOOL OnToolTipTextMsg(UINT id, NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

protected:
    CXHeaderCtrl m_HeaderCtrl;
    BOOL m_bHeaderIsSubclassed = FALSE;
    BOOL m_bUseEllipsis = TRUE;
    BOOL m_bListModified = FALSE;
    DWORD m_dwExtendedStyleX = 0;
    int m_nPadding = 5;
    CString m_strInitialString;
    CWnd* m_pEdit = nullptr;
    int m_nEditItem = 0, m_nEditSubItem = 0;
    int m_nComboItem = 0, m_nComboSubItem = 0;
    CRect m_rectComboList;
    CXCombo* m_pCombo = nullptr;
    bool m_bUpdatesLocked = false;

    COLORREF m_cr3DFace = 0, m_cr3DHighLight = 0, m_cr3DShadow = 0, m_crActiveCaption = 0, m_crBtnFace = 0,
             m_crBtnShadow = 0, m_crBtnText = 0, m_crGrayText = 0, m_crHighLight = 0, m_crHighLightText = 0,
             m_crInactiveCaption = 0, m_crInactiveCaptionText = 0, m_crWindow = 0, m_crWindowText = 0;
};

class VL_EXPORT CXListCtrl : public CXListCore {
    DECLARE_DYNCREATE(CXListCtrl)
public:
    CXListCtrl();
    ~CXListCtrl() override;

protected:
    CPoint& HoverMemory() override;
};
