// The colour report list of the group short-message window and its painted header: per
// column and per cell colours, a gradient header whose last divider cannot be dragged,
// dotted row lines, and a recipient layout (a name, a number with a drop-down arrow, an
// icon) whose arrow and icon clicks are sent to a notify window as WM_LISTCTRLCL_CLICK.
#pragma once

#include "SkinListScrollbar.h"
#include "mfc/afx.h"

#include <vector>

constexpr UINT WM_LISTCTRLCL_CLICK = WM_USER + 301;

class VL_EXPORT CHeaderCtrlCl : public CHeaderCtrl {
    DECLARE_DYNAMIC(CHeaderCtrlCl)
public:
    CHeaderCtrlCl() = default;
    ~CHeaderCtrlCl() override;

    std::vector<CString> m_HChar;
    CString m_Format;
    int m_R = 171, m_G = 199, m_B = 235;
    int m_Gradient = 8;
    float m_fHeight = 1.0f;
    int m_fontHeight = 16;
    int m_fontWith = 0;
    COLORREF m_color = RGB(0, 0, 0);

    BOOL PreTranslateMessage(MSG* msg) override;
    // The last column widened 30 pixels to the left: its divider and the column itself take
    // no press. Empty without columns.
    CRect LastColumnZone() const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnLayout(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class VL_EXPORT CListCtrlCl : public CListCtrl {
    DECLARE_DYNAMIC(CListCtrlCl)
public:
    CListCtrlCl();
    ~CListCtrlCl() override;

    void Init();
    int InsertColumn(int position, const wchar_t* caption, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    void SetHeaderBKColor(int red, int green, int blue, int step);
    void SetHeaderHeight(float factor);
    void SetHeaderFontHW(int height, int width);
    void SetHeaderTextColor(COLORREF colour);
    void SetRowHeigt(int height);
    BOOL SetTextColor(COLORREF colour);
    void SetFontHW(int height, int width);
    // A second call for the same column or cell replaces its colour.
    void SetColColor(int column, COLORREF colour);
    void SetColTextColor(int column, COLORREF colour);
    void SetItemColor(int column, int row, COLORREF colour);
    void SetItemTextColor(int column, int row, COLORREF colour);
    bool FindColColor(int column, COLORREF& colour) const;
    bool FindColTextColor(int column, COLORREF& colour) const;
    bool FindItemColor(int column, int row, COLORREF& colour) const;
    bool FindItemTextColor(int column, int row, COLORREF& colour) const;
    void SetArrowIcon(BOOL on) { m_bArrowIcon = on; }
    void SetArrowColor(COLORREF normal, COLORREF pressed, COLORREF offset);
    void SetNameBkg(COLORREF colour) { m_crNameBkg = colour; }
    void SetPhoneBkg(COLORREF colour) { m_crPhoneBkg = colour; }
    void SetClickPhoneBkg(COLORREF colour) { m_crClickPhoneBkg = colour; }
    void SetHWnd(HWND hwnd) { m_hNotify = hwnd; }
    void HideScrollBars(int mode, int which);
    void PositionScrollBars();
    void DeleteItemByItemNum(int row);
    void DrawArrowIcon(CDC* dc, CRect rect, int mode);
    void EnableHighlighting(HWND hwnd, int row, bool on);
    bool IsRowSelected(HWND hwnd, int row) const;
    bool IsRowHighlighted(HWND hwnd, int row) const;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for owners and tests.
    CHeaderCtrlCl& GetHeader() { return m_header; }
    int GetRowHeight() const { return m_nRowHeight; }
    CRect GetVertBarPlace() const { return m_rcVertBar; }
    CRect GetHorzBarPlace() const { return m_rcHorzBar; }
    bool IsArrowPressed() const { return m_bArrowPressed != 0; }
    // Geometry of a row, client coordinates.
    CRect PhoneTextArea(int row) const;
    CRect ArrowBox(int row) const;
    CRect IconZone(int row) const;

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnClick(NMHDR* hdr, LRESULT* result);
    void OnCustomDraw(NMHDR* hdr, LRESULT* result);
    void OnItemChanging(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    struct ColEntry {
        int column;
        COLORREF colour;
    };
    struct CellEntry {
        int row, column;
        COLORREF colour;
    };
    CFont* CellFont();
    void AttachHeader();
    static void Put(std::vector<ColEntry>& list, int column, COLORREF colour);
    static void Put(std::vector<CellEntry>& list, int column, int row, COLORREF colour);
    static bool Find(const std::vector<ColEntry>& list, int column, COLORREF& colour);
    static bool Find(const std::vector<CellEntry>& list, int column, int row, COLORREF& colour);

    CHeaderCtrlCl m_header;
    BOOL m_bArrowIcon = FALSE;
    int m_nArrowRowLen[4] = {7, 5, 3, 1};
    COLORREF m_crArrow[3] = {RGB(90, 90, 90), RGB(192, 192, 192), RGB(102, 102, 102)};
    bool m_bArrowHover = false;
    int m_nRowHeight = 0;
    std::vector<ColEntry> m_colColours, m_colTextColours;
    std::vector<CellEntry> m_cellColours, m_cellTextColours;
    COLORREF m_crText = RGB(0, 0, 0);
    int m_nFontHeight = 12, m_nFontWidth = 0;
    int m_bArrowPressed = 0;
    int m_bNoHighlight = 0;
    HWND m_hNotify = nullptr;
    COLORREF m_crSelText = RGB(229, 229, 229);
    COLORREF m_crSelBkgnd = RGB(115, 123, 165);
    int m_nDeferredWhich = 3, m_bDeferred = 0;
    CPoint m_ptPress{0, 0};
    COLORREF m_crNameBkg = RGB(240, 240, 240);
    COLORREF m_crPhoneBkg = RGB(240, 240, 240);
    COLORREF m_crClickPhoneBkg = RGB(255, 255, 255);
    CRect m_rcVertBar, m_rcHorzBar;
    CFont m_cellFont;

public:
    // The companion scroll bars: held for an owner that creates them in the places
    // PositionScrollBars computes and connects them; the list itself never does.
    CSkinVerticleScrollbar m_SkinVerticleScrollbar;
    CSkinHorizontalScrollbar m_SkinHorizontalScrollbar;
};
