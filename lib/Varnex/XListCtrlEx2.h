// The extended report list of the settings pages: besides what CXListCtrl offers, a cell can
// hold a push button (id 3000 + row × 10 + column, its clicks passed to the owner as
// WM_COMMAND), the in-place edit is the rule-filtered edit, may be read-only and shows a hint
// beside itself, the row height is settable, the header can be locked and the small images
// come from a bitmap strip. Plain clicks and arrows never move the selection.
#pragma once

#include "ButtonST.h"
#include "XListCtrl.h"

#include <climits>
#include <memory>

struct VL_EXPORT XLISTCTRLDATAEX : XLISTCTRLDATA {
    ~XLISTCTRLDATAEX() override;
    int nEditKind = 0;
    BOOL bHasButton = FALSE;
    std::shared_ptr<CButtonST> pButton;
    DWORD dwButtonStyle = 0;
    DWORD dwButtonAlign = 0;
    int nButtonIcon = -1;
    int nButtonCursor = -1;
};

class VL_EXPORT CXListCtrlEx2 : public CXListCore {
    DECLARE_DYNCREATE(CXListCtrlEx2)
public:
    static constexpr UINT kFirstButtonId = 3000;
    static constexpr UINT kLastForwardedId = 3049;
    static constexpr int kHintWidth = 100;
    static constexpr COLORREF kHintColour = RGB(0, 0, 255);
    static constexpr int kDefaultRowHeight = 20;

    CXListCtrlEx2();
    ~CXListCtrlEx2() override;

    using CXListCore::InsertItem;
    using CXListCore::SetEdit;
    int InsertItem(int row, LPCWSTR text);
    int InsertItem(int row, LPCWSTR text, COLORREF textColour, COLORREF background);
    // No length limit in this list.
    BOOL SetItemText(int row, int column, LPCWSTR text);
    BOOL SetItemText(int row, int column, LPCWSTR text, COLORREF textColour, COLORREF background);
    BOOL SetEdit(int row, int column, int kind);
    void SetRowHeigt(int height) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

    void SetEditHintText(LPCWSTR text) { m_strHintText = text ? text : L""; }
    BOOL SetEditText(LPCWSTR text);
    BOOL SetButton(int row, int column, CString tip);
    BOOL SetButtonEdit(int row, int column, CString tip);
    BOOL SetButtonText(int row, int column, LPCWSTR text, int show);
    BOOL SetItemButtonStyle(int row, int column, DWORD style, DWORD alignment, int icon, int cursor);
    HBITMAP GetImage(int image);
    CImageList* SetImageList(UINT bitmapId, DWORD unused);
    void SetHeaderLock(BOOL lock) { m_HeaderCtrl.SetHeaderLock(lock); }

    // Read-outs for owners and tests.
    CButtonST* GetButton(int row, int column);
    int GetRowHeight() const { return m_nRowHeight; }
    const CString& GetEditHintText() const { return m_strHintText; }

protected:
    XListRecords* NewRecords(int count) override;
    CPoint& HoverMemory() override;
    UINT CellTextFormat() const override;
    UINT PlainTextFormat() const override;
    void WriteBack(int row, int column, const CString& text) override;
    void DrawCell(CDC* dc, int row, int column, const CRect& cell, COLORREF text, COLORREF background,
                  XListRecords* records) override;
    void DrawEdit(int row, int column) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void DrawButton(int row, int column, COLORREF text, COLORREF background, CRect& rect, int mode);
    void DrawHintEditText(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect& rect,
                          XLISTCTRLDATAEX* data);
    XLISTCTRLDATAEX* CellEx(int row, int column) { return static_cast<XLISTCTRLDATAEX*>(Cell(row, column)); }
    // Creates the cell's button over `rect` (list coordinates).
    void CreateButton(XLISTCTRLDATAEX* data, int row, int column, const CRect& rect, const CString& caption);
    CRect ButtonRect(int row, int column, bool editable);

    void OnLButtonDown(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnCustomDrawEx(NMHDR* hdr, LRESULT* result);
    LRESULT OnSetFont(WPARAM, LPARAM);
    LRESULT OnEditCommand(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CImageList m_ImageList;
    CString m_strHintText;
    int m_nRowHeight = kDefaultRowHeight;
};
