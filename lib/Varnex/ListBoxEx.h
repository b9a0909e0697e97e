// The list inside the key/value combo box's drop window: rows 20 pixels high painted in one
// off-screen pass, the row under the mouse highlighted and selected, the clicked row kept as
// the chosen one, one-row moves for the owner's keys, and a tip with a row's whole text when
// it does not fit. Private to the library: the drop window is its only user.
#pragma once

#include "SkinResourceManager.h"
#include "ToolTipEx.h"
#include "mfc/afxcmn.h"

class CListBoxEx : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CListBoxEx)
public:
    // Bits of a row's item data.
    static constexpr DWORD_PTR kRowAdded = 1;      // added by this class
    static constexpr DWORD_PTR kRowPaintedHot = 2; // painted highlighted; never set here
    static constexpr DWORD_PTR kRowHighlighted = 4;
    static constexpr DWORD_PTR kRowTooWide = 8;    // set at each paint
    static constexpr int kRowHeight = 20;

    CListBoxEx();
    ~CListBoxEx() override;

    int AddItem(LPCWSTR text);
    int InsertItem(int index, LPCWSTR text);
    // Exactly row `index` (none for -1) ends highlighted and chosen.
    void SetChosenItem(int index);
    int GetChosenItem() const { return m_nChosen; }
    void SelectNext();
    void SelectPrev();
    int GetVisibleCount();
    int GetVisibleHeight();
    bool IsHighlighted(int index) const;
    // Rows the last paint drew (a read-out for owners and tests).
    int GetPaintedRowCount() const { return m_nPaintedRows; }
    CToolTipCtrlEx& GetToolTip() { return m_toolTip; }
    const CString& GetTipText() const { return m_strTip; }

    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnNcPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

private:
    DWORD_PTR Data(int index) const { return GetItemData(index); }
    void Highlight(int index, bool on);
    void InvalidateRow(int index, BOOL erase);
    void PaintRow(CDC* dc, int index);
    void UpdateTip(int index, DWORD_PTR data);

    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_font;
    int m_nItemHeight = kRowHeight;
    int m_nChosen = -1;
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;
    CToolTipCtrlEx m_toolTip;
    BOOL m_bToolTip = TRUE;
    CString m_strTip;
    int m_nPaintedRows = 0;
};
