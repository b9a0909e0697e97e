// Two frames around a group of controls with a caption in their top edge: a box drawn with
// geometric pens (single, double or rounded) whose disabled caption is embossed, and a rounded
// frame with a bold caption that can keep a snapshot of its background.
#pragma once

#include "mfc/afx.h"

// The box's line styles (SetLineStyle).
enum : int { eGroupBoxRounded = 11, eGroupBoxDouble = 12, eGroupBoxSingle = 0x8000 };

class VL_EXPORT CGroupBoxCtrl : public CStatic {
    DECLARE_DYNAMIC(CGroupBoxCtrl)
public:
    CGroupBoxCtrl();
    ~CGroupBoxCtrl() override;

    void SetBoxColors(COLORREF cr1, COLORREF cr2, bool bRedraw = true);
    void GetBoxColors(COLORREF& cr1, COLORREF& cr2) const;
    void SetTextColor(COLORREF color, bool bRedraw = true);
    void SetFont(LOGFONT* pLogFont);
    // The control keeps ownership: the next SetFont or the destructor deletes the object, so
    // callers must neither delete nor keep the pointer.
    CFont* GetFont() const { return m_pFont; }
    void SetText(LPCWSTR pszText, bool bRedraw = true);
    CString GetText() const { return m_strText; }
    void SetTextAlign(int nAlign);
    int GetTextAlign() const { return m_nAlign; }
    void SetTextOffset(int x, int y);
    void SetLineStyle(int nStyle);
    int GetLineStyle() const { return m_nLineStyle; }
    void SetLineThickness(int nThickness, bool bRedraw = true);
    int GetLineThickness() const { return m_nThickness; }
    const CRect& GetBoxRect() const { return m_rcBox; }

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBox1;
    COLORREF m_crBox2;
    // The system shadow and highlight colours as read at construction. SetBoxColors returns to
    // them on 0, and a disabled box uses them.
    COLORREF m_crDefault1;
    COLORREF m_crDefault2;
    bool m_bNoCaption = false;
    // The pen width, and also the distance between the two outlines of the double style.
    int m_nThickness = 1;
    CString m_strText;
    CFont* m_pFont = nullptr;
    COLORREF m_crText = RGB(0, 0, 0);
    // 256 for left, 512 for right, 768 for centred.
    int m_nAlign = 256;
    // The distance from the caption to the box's left or right edge; a centred caption ignores it.
    int m_nOffsetX = 8;
    int m_nOffsetY = 0;
    int m_nLineStyle = eGroupBoxRounded;
    // In client coordinates, already reduced by the window's border styles.
    CRect m_rcBox;
};

class VL_EXPORT CGroupStatic : public CStatic {
    DECLARE_DYNAMIC(CGroupStatic)
public:
    CGroupStatic();
    ~CGroupStatic() override;

    void SetDrawText(int n);
    void SetDrawRectWnd(int n);
    void SetDrawFillClient(int n);
    void SetDrawRundleWnd(int n);
    void SetLineWidth(int n);
    void SetDrawTextColor(COLORREF color);
    void SetFillColor(COLORREF color);
    void SetDrawLineColor(COLORREF color);
    void SetBkgndColor(COLORREF color);
    // Does not repaint. The snapshot follows at the next background erase, unless one has been
    // taken before.
    void EnableTransBkgnd(int n) { m_bTransparent = n; }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    void SetInt(int& field, int value);

    int m_bDrawText = 1;
    int m_bDrawRect = 0;
    int m_bFillClient = 0;
    int m_bDrawRundle = 1;
    // Fills the control when no snapshot is painted, and serves as the caption's text background
    // in both cases.
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crLine = RGB(0, 0, 0);
    COLORREF m_crFill = RGB(255, 0, 0);
    int m_nLineWidth = 1;
    CFont m_font;
    int m_bTransparent = 0;
    bool m_bSnapshot = false;
    CDC m_dcSnapshot;
    CBitmap m_bmpSnapshot;
    // The bitmap the snapshot DC started with, borrowed until the destructor selects it again.
    CBitmap* m_pOldSnapshot = nullptr;
};
