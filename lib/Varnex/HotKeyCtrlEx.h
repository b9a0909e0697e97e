// The skinned hot-key field: the system's hot-key control with the fixed two-tone frame,
// lit while the mouse is over it or it has the focus.
#pragma once

#include "SkinResourceManager.h"
#include "mfc/afxcmn.h"

class VL_EXPORT CHotKeyCtrlEx : public CHotKeyCtrl, public CSkinResourceBase {
    DECLARE_DYNAMIC(CHotKeyCtrlEx)
public:
    CHotKeyCtrlEx() = default;
    ~CHotKeyCtrlEx() override;

    bool IsHovering() const { return m_bHover; }
    bool IsTracking() const { return m_pTrackMouse != nullptr; }

protected:
    void PreSubclassWindow() override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnNcPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

protected:
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;
    bool m_bHover = false;
    COLORREF m_crFBorderDot = RGB(207, 222, 234);
};
