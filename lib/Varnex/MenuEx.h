// CMenuEx: the general popup menu of the skin library. Items 22 pixels high with an image
// or a check mark, the caption with its hot key, separators, a hover highlight with tips,
// and one level of sub-menus that open when the mouse rests on their item. A chosen item
// reaches the top-level menu's command window as WM_COMMAND.
#pragma once

#include "MenuBase.h"

class VL_EXPORT CMenuEx : public CMenuBase {
    DECLARE_DYNAMIC(CMenuEx)
public:
    CMenuEx() = default;
    ~CMenuEx() override;

    // The item's sub-menu, made on the first call; null for an unknown id and on later calls.
    CMenuBase* GetSubMenu(UINT id) override;
    void ReleaseAllSubMenu();

    void DrawMenu(CDC* dc) override;
    void DrawHeaderItem(CDC*, void*) override {}
    void DrawItem(CDC* dc, void* item) override;
    void DrawSeparateItem(CDC* dc, void* item) override;
    void ReConfigureAllItemRect() override;

    tagMenuItemBase* GetHotItem() const { return m_pHotItem; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    LRESULT OnNotifyMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    tagMenuItemBase* m_pHotItem = nullptr;
};
