// CBCMenuEx: the flat owner-drawn popup menu the multi-party page opens on a member card: a
// coloured left margin, a rounded hover box in a settable colour, a settable hover text colour,
// an "Arial" text and a check mark picture of its own. The owner attaches a new popup menu,
// appends items and tracks it with TPM_RETURNCMD; the owner window relays WM_MEASUREITEM and
// WM_DRAWITEM, which the window layer does for owner-drawn menus.
#pragma once

#include "mfc/afx.h"

#include <memory>
#include <vector>

namespace plexon {

class VL_EXPORT CBCMenuEx : public CMenu {
public:
    static constexpr int kImageWidth = 16;
    static constexpr int kItemHeight = 22;

    CBCMenuEx();
    ~CBCMenuEx() override;

    void SetRightBackClr(COLORREF colour) { m_crMargin = colour; }
    void SetMouseSelClr(COLORREF colour) { m_crHover = colour; }
    void SetMouseSelTxClr(COLORREF colour) { m_crHoverText = colour; }
    // The check pictures: the bitmap cut into `count` images of equal width.
    void SetBMPImages(UINT id, int count, COLORREF mask);
    // Appends an owner-drawn item carrying its text (MF_SEPARATOR, MF_CHECKED, MF_GRAYED as usual).
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr);

    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void DrawItem_MyXp(LPDRAWITEMSTRUCT dis);
    virtual void DrawCheck(LPDRAWITEMSTRUCT dis);
    virtual void DrawMouseMove(LPDRAWITEMSTRUCT) {}

    COLORREF GetMarginColour() const { return m_crMargin; }
    // The margin's width: the image width plus 4.
    static int MarginWidth() { return kImageWidth + 4; }

    struct Item {
        CString text;
        UINT flags = 0;
    };

private:
    COLORREF m_crMargin = RGB(231, 236, 239);
    COLORREF m_crHover;
    COLORREF m_crHoverText;
    CImageList m_checks;
    BOOL m_bEnlarge = TRUE;
    std::vector<std::unique_ptr<Item>> m_items;
};

} // namespace plexon
