// The owner-drawn report list of the quick-dial task lists and its self-painted header: a
// fixed row height, a header height asked through its font, an alignment per column, a text
// colour per cell, a one-pixel frame in the skin's colour (or the owner's; always the owner's
// in the plain flavour), and tips that show the whole text of the cell under the mouse.
#pragma once

#include "Flavour.h"
#include "SkinResourceManager.h"

#include <map>
#include <utility>

class VL_EXPORT CHeadContrlEx : public CHeaderCtrl, public CSkinResourceBase, public varnex::Flavoured {
    DECLARE_DYNAMIC(CHeadContrlEx)
public:
    CHeadContrlEx();
    ~CHeadContrlEx() override;

    // Tenths of a point: the header takes its height from a font of that size; its texts keep
    // their own 12-pixel font. 0 or less changes nothing.
    void SetHeadHeight(int tenths);
    // -1 keeps the colour.
    void SetBkgndColor(COLORREF colour);
    COLORREF GetBkgndColor() const { return m_crBkgnd; }
    void DrawItem(LPDRAWITEMSTRUCT) override {}

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    // The font the header's height comes from; kept while the header uses it.
    CFont m_heightFont;
};

class VL_EXPORT CListCtrlEx : public CListCtrl, public CSkinResourceBase, public varnex::Flavoured {
    DECLARE_DYNAMIC(CListCtrlEx)
public:
    CListCtrlEx();
    ~CListCtrlEx() override;

    // The header takes the flavour too.
    void SetFlavour(varnex::Flavour flavour)
    {
        Flavoured::SetFlavour(flavour);
        m_header.SetFlavour(flavour);
    }
    void SetHeadBkgndColor(COLORREF colour) { m_header.SetBkgndColor(colour); }
    void SetFrameBorderColor(COLORREF colour) { m_crFrameCustom = colour; }
    void SetBorderColorCustom(bool on) { m_bCustomFrame = on; }
    void SetRowHeight(int height);
    void SetHeaderHeight(int height);
    void SetColomnAlignMode(int column, int mode) { m_mapAlign[column] = mode; }
    using CListCtrl::SetTextColor;
    // A second colour for a cell replaces the first.
    void SetTextColor(int row, int column, COLORREF colour);

    // Read-outs for owners and tests.
    CHeadContrlEx& GetHeader() { return m_header; }
    int GetRowHeight() const { return m_nRowHeight; }
    // The frame's colour as it is drawn now.
    COLORREF FrameColour() const;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;

protected:
    void PreSubclassWindow() override;
    virtual BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);
    int OnCreate(LPCREATESTRUCT cs);
    void OnNcPaint();
    DECLARE_MESSAGE_MAP()

private:
    void AttachHeader();

    bool m_bHeaderAttached = false;
    CHeadContrlEx m_header;
    COLORREF m_crFrameCustom = RGB(0, 0, 0);
    int m_nRowHeight = 0;
    bool m_bCustomFrame = false;
    std::map<int, int> m_mapAlign;
    bool m_bCellColours = false;
    std::map<std::pair<int, int>, COLORREF> m_mapColours;
    CString m_strTip;
};
