// The organisation-card settings page's tab control: it paints a white background under the
// frame skin's top band; the tabs themselves draw nothing.
#pragma once

#include "mfc/afx.h"
#include "mfc/treeview.h"

class VL_EXPORT CCorporationCardTab : public CTabCtrl {
    DECLARE_DYNAMIC(CCorporationCardTab)
public:
    CCorporationCardTab() = default;
    ~CCorporationCardTab() override;

    void DrawItem(LPDRAWITEMSTRUCT) override {}

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    int m_nReserved1 = 0;
    int m_nReserved2 = 0;
};
