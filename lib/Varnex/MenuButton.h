// CMenuButton: a skinned button that drops a menu down. A 24-pixel icon at the left, the
// caption, and a small down arrow at the right while the mouse is over the button or holds
// it down. The owner handles the click and shows a menu below the button.
#pragma once

#include "ButtonBase.h"

class VL_EXPORT CMenuButton : public CButtonBase, public CSkinResourceBase {
    DECLARE_DYNAMIC(CMenuButton)
public:
    // The arrow styles of DrawArrow: the arrow alone, on a light gradient, pressed.
    static constexpr int kArrowPlain = 16;
    static constexpr int kArrowRaised = 32;
    static constexpr int kArrowPressed = 64;
    static constexpr COLORREF kArrowColor = 0x5F5519;

    CMenuButton() = default;
    ~CMenuButton() override;

    void PreSubclassWindow() override;
    CIconEx* NeedIcon() override;
    void DrawButton() override;
    void BkgndImageSize(CSize& size) override;
    void DrawArrow(CDC* dc, CRect rect, int style);

    const CRect& GetArrowRect() const { return m_rcArrow; }

protected:
    // The arrow at the right, vertically centred; an empty client area leaves it.
    void PlaceArrow();

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

protected:
    BOOL m_bArrow = TRUE;
    int m_nArrowRows[4] = {7, 5, 3, 1};
    CRect m_rcArrow;
};
