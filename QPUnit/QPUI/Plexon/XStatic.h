// The call windows' statics: CxStatic, an owner-drawn label with its own colours, font,
// solid, gradient, bitmap or transparent background, word wrapping, a raised or sunken double
// print, a dot animation and a small arrow; CStaticEx, a framed gradient hover label.
#pragma once

#include "mfc/afx.h"

#include <vector>

class VL_EXPORT CxStatic : public CStatic {
    DECLARE_DYNAMIC(CxStatic)
public:
    static constexpr UINT_PTR kAnimationTimer = 1001;
    static constexpr int kFormatChars = 2048;

    CxStatic();
    ~CxStatic() override;

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    void SetWindowTextW(LPCWSTR text);
    void SetWindowText(LPCWSTR text) { SetWindowTextW(text); }
    void GetWindowTextEx(CString& text) const { text = m_strText; }
    void SetTextColor(COLORREF colour);
    // Fill mode 0 solid, 1 horizontal gradient, any other vertical gradient.
    void SetBkColor(COLORREF colour, COLORREF second = 0, int fillMode = 0);
    void SetTransparent(BOOL on);
    void SetFont(LPCWSTR face, int height, int weight, BOOL redraw = TRUE);
    void SetFont(const LOGFONTW* font, BOOL redraw = TRUE);
    void SetFont(CFont* font, BOOL redraw = TRUE);
    void SetFont3D(BOOL on, int type);
    void AddTextMode(DWORD bits) { m_dwTextModes |= bits; }
    // The text with 1..count ". " after it, one more each tick; a count below 1 shows the
    // text without animation.
    void SetAutoText(LPCWSTR text, int count);
    void StopAutoText();
    void SetTimerSecond(UINT ms) { m_nPeriod = ms; }
    void Format(LPCWSTR format, ...);
    void AppendText(LPCWSTR format, ...);
    BOOL SetBitmap(HBITMAP bitmap, int sizeMode = 1, COLORREF colour = 0);
    BOOL SetBitmap(UINT id, int sizeMode = 1, COLORREF colour = 0);
    BOOL SetBitmap(LPCWSTR path, int sizeMode = 1, COLORREF colour = 0);
    void SetMoveable(BOOL on);
    BOOL IsMoveable() const { return m_bMoveable; }
    void SetAutoAdjustFont(BOOL on) { m_bAutoAdjust = on; }
    int GetFontPointSize(int height);
    int GetFontHeight(int points);
    BOOL RedrawWindow();
    // The arrow's states: down, down over a light or a pressed gradient, right, left.
    enum ArrowState : int {
        eArrowDown = 16,
        eArrowDownLit = 32,
        eArrowDownPressed = 64,
        eArrowRight = 80,
        eArrowLeft = 96,
    };
    void DrawArrow(CDC* dc, CRect rect, int state);

    // The lines the text breaks into at `width` pixels in the DC's font.
    void CutLines(CDC* dc, const CString& text, int width, std::vector<CString>& lines) const;
    const CString& GetShownText() const { return m_strText; }
    BOOL IsBitmapMode() const { return m_bBitmap; }

    // Set directly by the owner, colour and state before the flag.
    int m_bDrawArrow = 0;
    COLORREF m_crArrow = 0;
    int m_nArrowState = 0;

protected:
    void DrawTextW(CDC* dc, CRect rect);
    void Repaint();
    void RebuildBrush();

    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    int m_nDots = 0;
    CString m_strBase;
    int m_nStep = 0;
    UINT m_nPeriod = 1000;
    int m_nTextWidth = 0;
    CString m_strText;
    BOOL m_bTransparent = FALSE;
    BOOL m_bAutoAdjust = FALSE;
    BOOL m_bWordWrap = TRUE;
    COLORREF m_crText;
    int m_nFillMode = 0;
    COLORREF m_crBkgnd;
    COLORREF m_crSecond;
    COLORREF m_crFirst;
    CBrush m_brBkgnd;
    DWORD m_dwTextModes = 0;
    BOOL m_bBitmap = FALSE;
    int m_nBitmapId = -1;
    HBITMAP m_hBitmap = nullptr;
    CSize m_sizeBitmap{0, 0};
    CString m_strBitmapPath;
    int m_n3DType = 0;
    BOOL m_b3D = FALSE;
    CFont m_font;
    int m_nFontSize = 8;
    BOOL m_bMoveable = FALSE;
    BOOL m_bOver = FALSE;
    const int m_nArrowRows[4] = {7, 5, 3, 1};
};

namespace plexon {

class VL_EXPORT CStaticEx : public CStatic {
    DECLARE_DYNAMIC(CStaticEx)
public:
    CStaticEx();
    ~CStaticEx() override;

    void SetText(CString text) { m_strText = text; }
    void SetFontColor(COLORREF colour) { m_crText = colour; }
    void SetFontWeight(int weight);
    void SetFontHeight(int height);
    void SetTransparent(BOOL on);
    BOOL IsHover() const { return m_bHover; }

protected:
    // The frame and the two gradients, `middle` where they meet.
    void DrawFace(CDC* dc, COLORREF middle);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    CFont m_font;
    CString m_strText;
    BOOL m_bTransparent = TRUE;
    COLORREF m_crText = 0;
    BOOL m_bHover = FALSE;
};

} // namespace plexon
