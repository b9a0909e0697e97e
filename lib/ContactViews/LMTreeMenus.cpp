// The menus of the enterprise and the personal contact trees, and their paint step.
#include "ELMTree.h"
#include "PLMTree.h"

#include "ContactTreeServices.h"
#include "MenuEx.h"
#include "com/atl.h"

// Both classes handle WM_PAINT themselves because each finds the main window at a different depth.
// Messages without an entry in their maps go on to CLMTreeBase.
IMPLEMENT_DYNAMIC(CELMTree, CLMTreeBase)
IMPLEMENT_DYNAMIC(CPLMTree, CLMTreeBase)

BEGIN_MESSAGE_MAP(CELMTree, CLMTreeBase)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPLMTree, CLMTreeBase)
    ON_WM_PAINT()
END_MESSAGE_MAP()

// --- the enterprise tree ---------------------------------------------------------------------

void CELMTree::OnPaint()
{
    // The main window is the parent of the panel's parent.
    CWnd* parent = GetParent();
    CWnd* grand = parent ? parent->GetParent() : nullptr;
    // Has to come before PaintTree, which reads m_bHoverDraw for the highlight and the buttons. A
    // missing window anywhere in the chain gives nullptr, which switches hover drawing off.
    UpdateHoverDrawing(grand ? grand->GetParent() : nullptr);
    PaintTree();
}

// Flag 1 gets the full menu, flags 2 to 7 get group mail alone, and for other values nothing is
// appended and nullptr comes back.
CMenuEx* CELMTree::DisplyGroupItemMenuByPublicValue(CMenuEx* menu, INT publicFlag)
{
    if (!menu || !m_pMenuItem)
        return nullptr;
    if (publicFlag == 1) {
        AppendItem(menu, L"我的组织", ID_LMTREE_MYORG, true);
        // The label follows the row's present state while the command id stays the same, so the
        // handler has to find out for itself which way to go.
        const bool expanded = GetItemState(m_pMenuItem->hItem, TVIS_EXPANDED) & TVIS_EXPANDED;
        AppendItem(menu, expanded ? L"全部折叠" : L"全部展开", ID_LMTREE_ORGSTATE, true);
        AppendSeparator(menu);
        AppendItem(menu, L"多方通话", ID_LMTREE_GROUPMULTICALL, GetEnableMultipleTalkOPerationFlag() != 0);
        AppendItem(menu, L"多人短信", ID_LMTREE_SENDMOREMSG, GetEnableMultilpleSMOPerationFlag() != 0);
        AppendItem(menu, L"群发邮件", ID_LMTREE_SENDMAIL, true);
        return menu;
    }
    if (publicFlag >= 2 && publicFlag <= 7) {
        AppendItem(menu, L"群发邮件", ID_LMTREE_SENDMAIL, true);
        return menu;
    }
    return nullptr;
}

void CELMTree::DisplyGroupItemMenu(CPoint point)
{
    if (!m_pMenuItem || m_pMenuItem->kind != eLMItem_Group)
        return;
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    DisplyGroupItemMenuByPublicValue(menu, m_pMenuItem->publicFlag);
    ShowPopupMenu(menu, point);
}

void CELMTree::DisplyItemMenu(CPoint point)
{
    if (!m_pMenuItem || m_pMenuItem->kind != eLMItem_Contact)
        return;
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    // The separator is added only if phone items were appended, so the menu does not open with a
    // line.
    if (AppendPhoneItems(menu, m_pMenuItem, true, false))
        AppendSeparator(menu);
    AppendItem(menu, L"发送邮件", ID_LMTREE_SENDMAIL, HasMailAddress(m_pMenuItem));
    AppendItem(menu, L"查看通话记录", ID_LMTREE_CALLHISTORY, true);
    AppendItem(menu, L"查看备忘录", ID_LMTREE_MEMO, true);
    AppendItem(menu, L"查看资料", ID_LMTREE_CHECKDETAIL, true);
    ShowPopupMenu(menu, point);
}

void CELMTree::DisplySpaceMenu(CPoint point)
{
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    // No row belongs to this menu, so the state is read from the first root row. In an empty tree
    // first is null and the label offers to expand.
    HTREEITEM first = GetRootItem();
    const bool expanded = first && (GetItemState(first, TVIS_EXPANDED) & TVIS_EXPANDED);
    AppendItem(menu, expanded ? L"全部折叠" : L"全部展开", ID_LMTREE_ORGSTATE, true);
    AppendSeparator(menu);
    AppendItem(menu, L"多方通话", ID_LMTREE_SPACEMULTICALL, GetEnableDialPhoneOPerationFlag() != 0);
    AppendItem(menu, L"多人短信", ID_LMTREE_SENDMOREMSG, true);
    ShowPopupMenu(menu, point);
}

// --- the personal tree -----------------------------------------------------------------------

void CPLMTree::OnPaint()
{
    // The main window is the parent of the panel.
    CWnd* parent = GetParent();
    UpdateHoverDrawing(parent ? parent->GetParent() : nullptr);
    PaintTree();
}

void CPLMTree::SetImExortLinkmanObjec(IDispatch* object)
{
    // A null object is ignored and the one set earlier stays in use.
    if (object)
        m_pImExportObject = object;
}

// The object is asked again each time a menu is built. Without an object, or without the
// interface, the answer is that nothing is running. CComPtr releases the interface on return.
bool CPLMTree::IsImExportRunning() const
{
    if (!m_pImExportObject)
        return false;
    CComPtr<IImExportMan> man;
    if (FAILED(m_pImExportObject->QueryInterface(__uuidof(IImExportMan), reinterpret_cast<void**>(&man))) || !man)
        return false;
    // Preset to stopped, because the result of the call is not checked: if it fails without
    // writing a state, the answer is false.
    emContactIOState state = eContactIOState_Stop;
    man->get_ContactIOState(&state);
    return state == eContactIOState_Running;
}

// The flag picks which items appear; the switches decide whether they can be chosen. Where rename
// and delete depend on R, they are off while an import or export runs. For flag 6 with N = 1 the
// delete item is missing; with N = 2 it is shown, and it is off once a deletion is pending.
CMenuEx* CPLMTree::DisplyGroupItemMenuByPublicValue(CMenuEx* menu, INT publicFlag, INT deletePending)
{
    if (!menu)
        return nullptr;
    const bool C = GetEnableDealWithLMOPerationFlag() != 0;
    const bool G = GetEnableDealWithLMGroupOPerationFlag() != 0;
    const bool T = GetEnableMultipleTalkOPerationFlag() != 0;
    const bool S = GetEnableMultilpleSMOPerationFlag() != 0;
    const bool R = IsImExportRunning();
    const bool D = deletePending != 0;
    const int N = GetLMGroupWithoutShareAllCount();
    // Shared tail of the cases for 1, 2, 3, 6 and 7. It starts with its own separator, so it has
    // to be called after the group items are in.
    auto calls = [&] {
        AppendSeparator(menu);
        AppendItem(menu, L"多方通话", ID_LMTREE_GROUPMULTICALL, T);
        AppendItem(menu, L"多人短信", ID_LMTREE_SENDMOREMSG, S);
        AppendItem(menu, L"群发邮件", ID_LMTREE_SENDMAIL, true);
    };
    switch (publicFlag) {
    case 1:
        AppendItem(menu, L"添加联系人", ID_LMTREE_ADDLINKMAN, false);
        AppendItem(menu, L"添加分组", ID_LMTREE_ADDGROUP, G);
        AppendItem(menu, L"重命名", ID_LMTREE_RENAMEGROUP, false);
        AppendItem(menu, L"删除分组", ID_LMTREE_DELGROUP, false);
        calls();
        return menu;
    case 2:
        AppendItem(menu, L"添加联系人", ID_LMTREE_ADDLINKMAN, C);
        AppendItem(menu, L"重命名", ID_LMTREE_RENAMEGROUP, G);
        calls();
        return menu;
    case 3:
        AppendItem(menu, L"添加联系人", ID_LMTREE_ADDLINKMAN, C);
        AppendItem(menu, L"添加分组", ID_LMTREE_ADDGROUP, G);
        AppendItem(menu, L"重命名", ID_LMTREE_RENAMEGROUP, false);
        AppendItem(menu, L"删除分组", ID_LMTREE_DELGROUP, false);
        calls();
        return menu;
    case 4:
    case 5:
        // With fewer than two groups counted, the delete item is left out altogether rather than
        // shown disabled.
        if (N >= 2)
            AppendItem(menu, L"删除分组", ID_LMTREE_DELGROUP, G && !R && !D);
        AppendItem(menu, L"群发邮件", ID_LMTREE_SENDMAIL, true);
        return menu;
    case 6:
    case 7:
        AppendItem(menu, L"添加联系人", ID_LMTREE_ADDLINKMAN, C);
        AppendItem(menu, L"添加分组", ID_LMTREE_ADDGROUP, G);
        AppendItem(menu, L"重命名", ID_LMTREE_RENAMEGROUP, G && !R);
        if (N >= 2)
            AppendItem(menu, L"删除分组", ID_LMTREE_DELGROUP, G && !R && !D);
        calls();
        return menu;
    default: return nullptr;
    }
}

CMenuEx* CPLMTree::DisplyLMItemMenuByPublicValue(CMenuEx* menu, INT publicFlag)
{
    if (!menu)
        return nullptr;
    const bool C = GetEnableDealWithLMOPerationFlag() != 0;
    // Together with the switch below, the flag acts as three bits: 1 for viewing, 2 for changing
    // and 4 for deleting. Flag 5 gives delete and view, flag 6 delete and change, flag 3 view and
    // change without delete. Flag 4 matches no case below and gives delete alone.
    if (publicFlag >= 4 && publicFlag <= 7) {
        AppendItem(menu, L"删除联系人", ID_LMTREE_DELLINKMAN, C);
        AppendSeparator(menu);
    }
    switch (publicFlag) {
    case 1:
    case 5: AppendItem(menu, L"查看资料", ID_LMTREE_CHECKDETAIL, true); break;
    case 2:
    case 6: AppendItem(menu, L"修改资料", ID_LMTREE_MODIFYDETAIL, C); break;
    case 3:
    case 7:
        AppendItem(menu, L"查看资料", ID_LMTREE_CHECKDETAIL, true);
        AppendItem(menu, L"修改资料", ID_LMTREE_MODIFYDETAIL, C);
        break;
    default: break;
    }
    return menu;
}

void CPLMTree::DisplyGroupItemMenu(CPoint point)
{
    if (!m_pMenuItem || m_pMenuItem->kind != eLMItem_Group)
        return;
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    DisplyGroupItemMenuByPublicValue(menu, m_pMenuItem->publicFlag, m_pMenuItem->deletePending);
    ShowPopupMenu(menu, point);
}

// Creates and places the menu itself instead of calling ShowPopupMenu, because the submenu of
// groups is filled between those two steps.
void CPLMTree::DisplyItemMenu(CPoint point)
{
    LMTREEITEMDATA* contact = m_pMenuItem;
    if (!contact || contact->kind != eLMItem_Contact)
        return;
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    const bool C = GetEnableDealWithLMOPerationFlag() != 0;
    if (AppendPhoneItems(menu, contact, false, true))
        AppendSeparator(menu);
    bool moveMenu = false;
    // Registered and normal contacts get the address book items; the other types get the stranger
    // items, with adding to the contacts or removing from the strangers.
    if (contact->contactType == eContactType_Register || contact->contactType == eContactType_Normal) {
        AppendItem(menu, L"发送邮件", ID_LMTREE_SENDMAIL, HasMailAddress(contact));
        AppendItem(menu, L"查看通话记录", ID_LMTREE_CALLHISTORY, true);
        AppendItem(menu, L"查看备忘录", ID_LMTREE_MEMO, true);
        // Moving needs a second group to move to, so the submenu is left out below two.
        if (GetLMGroupWithoutShareAllCount() >= 2) {
            menu->AppendMenuItem(L"移动联系人移至", ID_LMTREE_MOVEMENU, eMenuItemType_SubMenu,
                                 C ? 0 : kMenuItemDisabled, 0, 0, CString(), -1);
            moveMenu = true;
        }
        DisplyLMItemMenuByPublicValue(menu, contact->publicFlag);
    } else {
        AppendSeparator(menu);
        AppendItem(menu, L"添加为联系人", ID_LMTREE_ADDSTRANGER, C);
        AppendItem(menu, L"从陌生人分组中删除", ID_LMTREE_DELSTRANGER, C);
        AppendItem(menu, L"查看通话记录", ID_LMTREE_CALLHISTORY, true);
        AppendItem(menu, L"查看备忘录", ID_LMTREE_MEMO, true);
    }
    menu->CreateMeun(m_hWnd, m_hWnd);
    CSkinResourceManager::SkinControl(eSRT_Menu, menu);
    if (moveMenu) {
        if (CMenuBase* sub = menu->GetSubMenu(ID_LMTREE_MOVEMENU)) {
            // The map belongs to the menu being shown. Entries of the previous one would send a
            // chosen id to the wrong group.
            m_GroupMap.clear();
            LMTREEITEMDATA* own = GetRecord(contact->hItem ? GetParentItem(contact->hItem) : nullptr);
            UINT id = ID_LMTREE_MOVE_FIRST;
            for (LMTREEITEMDATA* group : Registry().Groups()) {
                // Left out are groups with flag 1, the group the contact is already in, and
                // whatever no longer fits into the id range.
                if (group->publicFlag == 1 || group == own || id > ID_LMTREE_MOVE_LAST)
                    continue;
                sub->AppendMenuItem(group->groupName, id, eMenuItemType_Item, C ? 0 : kMenuItemDisabled, 0, 0,
                                    CString(), -1);
                // The id rises only for groups that are listed, so the ids have no gaps: the first
                // listed group gets ID_LMTREE_MOVE_FIRST, the next one more. The map keeps the
                // groupId and not the record, so it holds no pointer that could go stale while the
                // menu is open.
                m_GroupMap[id++] = group->groupId;
            }
            sub->CreateSubMeun(menu->GetSafeHwnd());
            CSkinResourceManager::SkinControl(eSRT_Menu, sub);
        }
    }
    // The point comes in client coordinates, while the menu is placed on the screen.
    CPoint screen = point;
    ClientToScreen(&screen);
    menu->MoveToFitPosition1(screen.x, screen.y);
}

// Opened away from the rows, so it does not look at m_pMenuItem. What it offers depends on the
// operation switches alone.
void CPLMTree::DisplySpaceMenu(CPoint point)
{
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    AppendItem(menu, L"添加联系人", ID_LMTREE_ADDLINKMAN, GetEnableDealWithLMOPerationFlag() != 0);
    AppendItem(menu, L"添加分组", ID_LMTREE_ADDGROUP, GetEnableDealWithLMGroupOPerationFlag() != 0);
    AppendSeparator(menu);
    AppendItem(menu, L"多方通话", ID_LMTREE_SPACEMULTICALL, GetEnableDialPhoneOPerationFlag() == 1);
    AppendItem(menu, L"多人短信", ID_LMTREE_SENDMOREMSG, true);
    ShowPopupMenu(menu, point);
}
