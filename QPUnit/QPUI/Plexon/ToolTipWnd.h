// CToolTipWnd: the call windows' balloon tip, an ellipse (or a rounded rectangle) with a
// pointer underneath, showing a short hint near the cursor over one of its tool windows.
#pragma once

#include "mfc/afx.h"

#include <map>

class VL_EXPORT CToolTipWnd : public CWnd {
    DECLARE_DYNAMIC(CToolTipWnd)
public:
    struct Tool {
        HWND hwnd = nullptr;
        CString text;
        COLORREF colour = 0;
    };

    CToolTipWnd();
    ~CToolTipWnd() override;

    // A popup at (0, 0) in the set size, owned by `owner`, shaped by its regions.
    // The tip's body: an ellipse with a gradient, or a rounded rectangle.
    enum RectType : int { eTipEllipse = 0, eTipRoundRect = 1 };
    BOOL Create(CWnd* owner, int rectType = eTipEllipse);
    void SetRectType(int type) { m_nRectType = type; }
    // Registers the window once; every call makes its (first) text the one shown.
    void AddTool(CWnd* wnd, CString text, COLORREF colour = 0);
    void RelayEvent(MSG* msg);
    void SetPosAndView(CRect rect);

    void SetWidth(int width) { m_nWidth = width; }
    void SetHeight(int height) { m_nHeight = height; }
    void SetBkColor(COLORREF colour) { m_crBkgnd = colour; }
    void SetFrameColor(COLORREF colour) { m_crFrame = colour; }
    void SetDefTextColor(COLORREF colour) { m_crText = colour; }
    void SetFontHeight(int height) { m_nFontHeight = height; }
    void SetFontName(CString face) { m_strFontName = face; }

    // Read-outs for owners and tests.
    BOOL IsShown() const { return m_bVisible; }
    const CString& GetCurrentText() const { return m_strText; }
    COLORREF GetTextColor() const { return m_crText; }
    const CRect& GetTextRect() const { return m_rcText; }
    // The point lies in the tip's shape (body or pointer).
    BOOL ShapeContains(CPoint point) const;
    BOOL BodyContains(CPoint point) const { return m_rgnBody.GetSafeHandle() && m_rgnBody.PtInRegion(point); }
    BOOL PointerContains(CPoint point) const
    {
        return m_rgnPointer.GetSafeHandle() && m_rgnPointer.PtInRegion(point);
    }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    void Hide();

    CString m_strClass;
    BOOL m_bVisible = FALSE;
    BOOL m_bFollow = FALSE;
    int m_nWidth = 100;
    int m_nHeight = 60;
    CString m_strText;
    COLORREF m_crBkgnd = RGB(249, 254, 188);
    COLORREF m_crFrame = RGB(251, 220, 100);
    COLORREF m_crText = RGB(15, 15, 10);
    int m_nFontHeight = 14;
    CString m_strFontName = L"Tohoma";
    HWND m_hCurrentTool = nullptr;
    int m_nRectType = eTipEllipse;
    HWND m_hOwner = nullptr;
    std::map<CWnd*, Tool*> m_tools;
    CRgn m_rgnBody;
    CRgn m_rgnPointer;
    CRect m_rcText;
    CFont m_font;
};
