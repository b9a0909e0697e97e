// The contact tree's window life, its clicks, the hover buttons' actions, the menu commands
// and the notifications they become, and the group mail.
#include "LMTreeBase.h"

#include "ContactTreeServices.h"
#include "MenuEx.h"
#include "VLLogClient.h"
#include "com/atl.h"
#include "com/winreg.h"
#include "mfc/shellapi.h"
#include "win/codepage.h"
#include "win/percent.h"

#include <algorithm>
#include <cwctype>
#include <new>

// Turns clicks, popup menu commands and timer ticks on a contact tree into notifications posted to
// m_hNotifyWnd. A right click stores its record in m_pMenuItem, a hover button's menu stores one
// in m_pButtonMenuItem, and the menus stamp ids on the phones they list, so that OnCommand can
// find record and phone again. Packets go out through PostNotify, which hands them over on success
// and frees them on failure; FreeLMTreeNotice knows the type behind each code. Group mail walks
// the tree collecting addresses, and text past the length limit is queued in m_MailBatches and
// launched batch by batch from a timer.
BEGIN_MESSAGE_MAP(CLMTreeBase, CTreeCtrl)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCPAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_MESSAGE(WM_VSCROLL, OnVScrollMessage)
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_TIMER()
    ON_MESSAGE(WM_MENUEX_NOTIFY, OnMenuExNotify)
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotifyMessage)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnTvnBegindrag)
    ON_NOTIFY_REFLECT(NM_KILLFOCUS, OnNMKillfocus)
END_MESSAGE_MAP()

// --- the window ------------------------------------------------------------------------------

void CLMTreeBase::PreSubclassWindow()
{
    // A control attached to an existing window gets no WM_CREATE, so the handle has to be recorded
    // here as well as in OnCreate.
    m_hSkinWnd = m_hWnd;
    CTreeCtrl::PreSubclassWindow();
}

// Builds the helpers that need a live window: the group name edit, the tooltip and the image list.
// Returning -1 makes Windows abandon the creation, so the base class result is checked before
// anything is allocated.
int CLMTreeBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CTreeCtrl::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    if (!m_pGroupEdit) {
        m_pGroupEdit = new (std::nothrow) CEditEx;
        // Created as a child of zero size and without WS_VISIBLE, so it stays unseen until it is
        // sized and shown. If the window can't be created, m_pGroupEdit still points to an object
        // without a handle.
        if (m_pGroupEdit &&
            m_pGroupEdit->CreateEx(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, L"Edit", L"",
                                   WS_CHILD | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL, CRect(0, 0, 0, 0), this,
                                   kLMTreeGroupEditId)) {
            m_pGroupEdit->SetNotifyWnd(m_hWnd);
            // Limits what the user can type to 10 characters; the limit does not cut text set by
            // the program.
            m_pGroupEdit->SetLimitText(10);
            LOGFONTW font{};
            font.lfHeight = 100;
            wcscpy(font.lfFaceName, L"宋体");
            m_pGroupEdit->SetEditFont(&font);
            CSkinResourceManager::SkinControl(eSRT_EditControl, m_pGroupEdit);
        }
    }
    if (!m_ToolTip.GetSafeHwnd())
        m_ToolTip.Create(this);
    SetImageList(&m_ImageList, TVSIL_NORMAL);
    return 0;
}

// Tears down while the handle is still valid: the timer and the tree items need the window, so the
// base handler runs last.
void CLMTreeBase::OnDestroy()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    // Batches still waiting are dropped, not sent. The timer is stopped first so that no tick is
    // left running for an emptied queue.
    if (m_bMailTimer) {
        KillTimer(kLMTreeMailTimer);
        m_bMailTimer = false;
    }
    m_MailBatches.clear();
    ResetTree();
    if (m_pGroupSendMail)
        m_pGroupSendMail->CloseDlg();
    CTreeCtrl::OnDestroy();
}

// The popup menus name this window as their owner. Fixed commands are matched by id first, then
// the three id ranges, inclusive at both ends, whose members are assigned while a menu is built.
// Handled ids return TRUE; the rest go to the base class.
BOOL CLMTreeBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case ID_LMTREE_ADDLINKMAN: OnMenuAddLinkMan(); return TRUE;
    case ID_LMTREE_DELLINKMAN: OnMeunDelLM(); return TRUE;
    case ID_LMTREE_ADDGROUP: OnMenuAddGroup(); return TRUE;
    case ID_LMTREE_RENAMEGROUP: OnMenuReNameGroup(); return TRUE;
    case ID_LMTREE_DELGROUP: OnMenuDelGroup(); return TRUE;
    case ID_LMTREE_CHECKDETAIL: OnMenuCheckLMDetail(); return TRUE;
    case ID_LMTREE_MODIFYDETAIL: OnMenuModifyLMDetail(); return TRUE;
    case ID_LMTREE_ADDSTRANGER: OnMenuAddStrangerAsLM(); return TRUE;
    case ID_LMTREE_SENDMAIL: OnMeunSendMail(); return TRUE;
    case ID_LMTREE_MEMO: OnMeunQueryMemorandum(); return TRUE;
    case ID_LMTREE_MYORG: OnMenuMyOrg(); return TRUE;
    case ID_LMTREE_ORGSTATE: OnMenuOrgState(); return TRUE;
    case ID_LMTREE_DELSTRANGER: OnMenuDelStrangerAsLM(); return TRUE;
    case ID_LMTREE_GROUPMULTICALL: OnMenuGroupMultiCall(); return TRUE;
    case ID_LMTREE_SPACEMULTICALL: OnMenuSpaceMultiCall(); return TRUE;
    case ID_LMTREE_MULTISELCALL: OnMenuMultiSelMultiCall(); return TRUE;
    case ID_LMTREE_SENDMOREMSG: OnMenuSendMoreMsg(); return TRUE;
    case ID_LMTREE_CALLHISTORY: OnMeunSearchCallHistory(); return TRUE;
    default: break;
    }
    if (id >= ID_LMTREE_DIAL_FIRST && id <= ID_LMTREE_DIAL_LAST) {
        OnMenuMakePhoneClicked(id);
        return TRUE;
    }
    if (id >= ID_LMTREE_SM_FIRST && id <= ID_LMTREE_SM_LAST) {
        OnMenuMakeSMClicked(id);
        return TRUE;
    }
    if (id >= ID_LMTREE_MOVE_FIRST && id <= ID_LMTREE_MOVE_LAST) {
        OnMenuChangeGroupClicked(id);
        return TRUE;
    }
    return CTreeCtrl::OnCommand(wParam, lParam);
}

// --- notifications ---------------------------------------------------------------------------

void FreeLMTreeNotice(WPARAM wParam, LPARAM lParam)
{
    void* p = reinterpret_cast<void*>(lParam);
    if (!p)
        return;
    switch (LOWORD(wParam)) {
    // These codes carry a COM object, whose reference was taken in PostObject.
    case eLMTree_AddLinkMan:
    case eLMTree_DelLinkMan:
    case eLMTree_ShowDetail:
    case eLMTree_ModifyDetail:
    case eLMTree_DelStranger: static_cast<IDispatch*>(p)->Release(); break;
    case eLMTree_DelGroup: delete static_cast<tagLMTreeDelGroup*>(p); break;
    case eLMTree_AddGroup: delete static_cast<tagLMTreeNewGroup*>(p); break;
    case eLMTree_MoveLinkMan: delete static_cast<tagLMTreeMoveLinkMan*>(p); break;
    case eLMTree_Call:
    case eLMTree_MultiCall: delete static_cast<tagCallRequest*>(p); break;
    case eLMTree_SendSM: delete static_cast<tagSMessageRequest*>(p); break;
    case eLMTree_AddStranger: delete static_cast<tagAddLinkManRequest*>(p); break;
    case eLMTree_Memo:
    case eLMTree_CallHistory: delete static_cast<LMTREEITEMDATA*>(p); break;
    default: break;  // the sent rename packet, the shared hover record, numbers
    }
}

// Takes ownership of lParam in both outcomes: a successful post passes it to the receiver, and a
// missing window or failed post frees it here. Callers must not touch the packet afterwards. The
// code goes in the low word of wParam and the optional extra value in the high word.
bool CLMTreeBase::PostNotify(WORD code, LPARAM lParam, WORD high)
{
    const WPARAM wParam = WPARAM(MAKELONG(code, high));
    if (m_hNotifyWnd && ::PostMessageW(m_hNotifyWnd, WM_LMTREE_NOTIFY, wParam, lParam))
        return true;
    FreeLMTreeNotice(wParam, lParam);
    return false;
}

void CLMTreeBase::PostObject(WORD code, IDispatch* object)
{
    // The message is handled later, when the tree may already have dropped the item, so the
    // notification carries its own reference. A null object is still posted, as lParam 0.
    if (object)
        object->AddRef();
    PostNotify(code, reinterpret_cast<LPARAM>(object));
}

// Posts a heap copy instead of the record itself, which the tree could destroy before the message
// is handled.
void CLMTreeBase::PostRecordCopy(WORD code, const LMTREEITEMDATA& record)
{
    auto* copy = new (std::nothrow) LMTREEITEMDATA(record);
    if (!copy)
        return;
    // The copy carries values only: the item and the object stay the tree's.
    copy->hItem = nullptr;
    copy->object = nullptr;
    copy->editWindow = nullptr;
    PostNotify(code, reinterpret_cast<LPARAM>(copy));
}

void CLMTreeBase::BringTopToFront()
{
    if (CWnd* top = GetTopLevelParent())
        ::SetForegroundWindow(top->GetSafeHwnd());
}

// The record a phone command refers to. The right-click record wins over the hover button's, which
// works because a left press clears both before a button menu can open.
LMTREEITEMDATA* CLMTreeBase::CommandContact() const
{
    return m_pMenuItem ? m_pMenuItem : m_pButtonMenuItem;
}

// Takes the group name from the parent node, so a call made after a rename or move shows the
// current one. A record without an item or parent keeps the name it has.
void CLMTreeBase::RefreshGroupName(LMTREEITEMDATA* record)
{
    if (HTREEITEM parent = record->hItem ? GetParentItem(record->hItem) : nullptr)
        if (LMTREEITEMDATA* group = GetRecord(parent))
            record->groupName = group->groupName;
}

// Builds a request with one member and posts it. withHead is true for calls chosen from a menu and
// false for those the hover button dials directly.
void CLMTreeBase::SendMakePhoneNotifyMessage(LMTREEITEMDATA* record, const tagPhoneInfoNode& phone, bool withHead)
{
    if (!m_hNotifyWnd)
        return;
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return;
    ClearCallRequest(*request);
    request->nRequestType = kCallRequestSingle;
    request->nMemberCount = 1;
    tagCallContact contact;
    contact.nOrgId = record->orgId;
    contact.nDepartmentId = record->groupId;
    contact.nContactId = record->contactId;
    contact.nContactType = record->contactType;
    contact.nSex = record->sex;
    contact.name = std::wstring_view(record->contactName.GetString(), size_t(record->contactName.GetLength()));
    tagCallMember& member = request->Members[0];
    FillCallMember(member, contact, phone, 0);
    // Set after FillCallMember so that these values replace whatever it stored in the same fields.
    member.nPhoneType = 0;
    vl::CopyText(member.TDepartment,
                 std::wstring_view(record->groupName.GetString(), size_t(record->groupName.GetLength())));
    // Sex 0 gives head image 1, sex 1 gives 2, and any other value gives 0.
    if (withHead)
        member.nHeadImage = record->sex == 0 ? 1 : record->sex == 1 ? 2 : 0;
    PostNotify(eLMTree_Call, reinterpret_cast<LPARAM>(request));
}

// The phone is copied into the request, so forcing its type to 0 for asMobile leaves the record's
// own entry unchanged.
void CLMTreeBase::SendSMessageRequest(LMTREEITEMDATA* record, const tagPhoneInfoNode& phone, bool asMobile)
{
    if (!m_hNotifyWnd)
        return;
    auto* request = new (std::nothrow) tagSMessageRequest;
    if (!request)
        return;
    request->orgId = record->orgId;
    request->groupId = record->groupId;
    request->contactId = record->contactId;
    request->contactType = record->contactType;
    request->phone = phone;
    if (asMobile)
        request->phone.nPhoneType = 0;
    PostNotify(eLMTree_SendSM, reinterpret_cast<LPARAM>(request));
}

// Returns a pointer into the record's own phone list, or null if there is no such entry. It must
// not be kept once the list can be refilled.
tagPhoneInfoNode* CLMTreeBase::GetLMSubPhone(LMTREEITEMDATA* record)
{
    for (tagPhoneInfoNode& phone : record->phones)
        if (phone.nPhoneType == eSYSTEM_PType_SubPhone)
            return &phone;
    return nullptr;
}

// Dials without asking when the choice is clear: a sole phone is used at once, and with a user
// identity of 1 or more the sub phone is preferred. Otherwise a menu opens at the cursor. The
// record must not be null.
void CLMTreeBase::OnDialBNClieked(LMTREEITEMDATA* record)
{
    m_pButtonMenuItem = nullptr;
    RefreshGroupName(record);
    if (record->phones.size() == 1) {
        SendMakePhoneNotifyMessage(record, record->phones.front(), false);
        return;
    }
    if (m_nUserIdentity >= 1)
        if (tagPhoneInfoNode* sub = GetLMSubPhone(record)) {
            SendMakePhoneNotifyMessage(record, *sub, false);
            return;
        }
    CPoint at;
    ::GetCursorPos(&at);
    ScreenToClient(&at);
    DisplyDailButtonMenu(at, record);
}

// Sends to the first mobile number, or offers a menu if there are several. A double click skips
// the menu: with two mobiles, a button click asks which one, while a double click takes the first.
void CLMTreeBase::OnSMessageBNClieked(LMTREEITEMDATA* record, int fromDoubleClick)
{
    m_pButtonMenuItem = nullptr;
    if (!record || record->phones.empty())
        return;
    int mobiles = 0;
    const tagPhoneInfoNode* first = nullptr;
    for (const tagPhoneInfoNode& phone : record->phones) {
        int mobile = 0;
        // The counter is raised for each mobile, but the pointer is stored only while it is still
        // 0, so first keeps the earliest one.
        if (CPhoneHelper::IsMobilePhone(&phone, mobile) && mobile && mobiles++ == 0)
            first = &phone;
    }
    if (mobiles == 0)
        return;
    if (mobiles > 1 && !fromDoubleClick) {
        CPoint at;
        ::GetCursorPos(&at);
        ScreenToClient(&at);
        DisplySMessageButtonMenu(at, record);
        return;
    }
    // first can't be null here, since a count of at least one mobile means it was set.
    SendSMessageRequest(record, *first, true);
}

// --- menus -----------------------------------------------------------------------------------

void CLMTreeBase::DeletePopupMenu()
{
    // The member is cleared before the delete, so code reached from the menu's destructor finds no
    // menu instead of a half-destroyed one.
    CMenuEx* menu = m_pMenu;
    m_pMenu = nullptr;
    delete menu;
}

// Replaces the previous popup, so at most one is held in m_pMenu. The result is null when
// allocation fails, and callers must check it before appending items.
CMenuEx* CLMTreeBase::NewPopupMenu()
{
    DeletePopupMenu();
    m_pMenu = new (std::nothrow) CMenuEx;
    return m_pMenu;
}

// The window is created first because skinning and positioning act on it. The point arrives in
// client coordinates and is converted, as the menu is placed on the screen.
void CLMTreeBase::ShowPopupMenu(CMenuEx* menu, CPoint clientPoint)
{
    if (!menu)
        return;
    menu->CreateMeun(m_hWnd, m_hWnd);
    CSkinResourceManager::SkinControl(eSRT_Menu, menu);
    ClientToScreen(&clientPoint);
    menu->MoveToFitPosition1(clientPoint.x, clientPoint.y);
}

void CLMTreeBase::AppendItem(CMenuEx* menu, const wchar_t* text, UINT id, bool enabled)
{
    menu->AppendMenuItem(text, id, eMenuItemType_Item, enabled ? 0 : kMenuItemDisabled, 0, 0, CString(), -1);
}

void CLMTreeBase::AppendSeparator(CMenuEx* menu)
{
    menu->AppendMenuItem(CString(), 0, eMenuItemType_Separator, 0, 0, 0, CString(), -1);
}

// Tests only that an entry is not empty. The stricter check of its form, IsMailAddress, is applied
// when the mail text is built.
bool CLMTreeBase::HasMailAddress(const LMTREEITEMDATA* record)
{
    for (const tagEmailInfoNode& mail : record->emails)
        if (!mail.strEmail.empty())
            return true;
    return false;
}

namespace {

// Whether a later entry of the list that passes `flag` has the same number.
template <class It, class Flag>
bool RepeatedLater(It at, It end, Flag flag)
{
    for (It later = std::next(at); later != end; ++later)
        if (flag(*later) && later->strPhoneNumber == at->strPhoneNumber)
            return true;
    return false;
}

} // namespace

// Appends message items, then dial items, and returns whether any was added. Each listed phone
// remembers its command id, which is how OnMenuMakeSMClicked and OnMenuMakePhoneClicked find it
// later. Phones beyond the end of an id range are left out, so that no id runs into another
// command.
bool CLMTreeBase::AppendPhoneItems(CMenuEx* menu, LMTREEITEMDATA* record, bool areaAndNumber, bool personal)
{
    bool added = false;
    UINT smId = ID_LMTREE_SM_FIRST;
    for (auto it = record->phones.begin(); it != record->phones.end() && smId <= ID_LMTREE_SM_LAST; ++it) {
        if (!it->bMobilePhone)
            continue;
        if (RepeatedLater(it, record->phones.end(), [](const tagPhoneInfoNode& p) { return p.bMobilePhone != 0; }))
            continue;
        CString text;
        if (areaAndNumber) {
            text.Format(L"短信 (%s%s)", it->strAreaCode.c_str(), it->strPhoneNumber.c_str());
        } else {
            std::wstring shown;
            CPhoneHelper::ShowPhoneNumber(&*it, shown, personal ? eToPersonTree : eToRightButtonMenu);
            text.Format(L"短信 (%s)", shown.c_str());
        }
        // The id must be stored before smId advances, so that the phone and its menu item agree.
        it->dwSMMenuId = smId;
        AppendItem(menu, text, smId++, true);
        added = true;
    }
    UINT dialId = ID_LMTREE_DIAL_FIRST;
    for (auto it = record->phones.begin(); it != record->phones.end() && dialId <= ID_LMTREE_DIAL_LAST; ++it) {
        if (!it->bValidationPhone)
            continue;
        if (RepeatedLater(it, record->phones.end(), [](const tagPhoneInfoNode& p) { return p.bValidation != 0; }))
            continue;
        std::wstring shown;
        CPhoneHelper::ShowPhoneNumber(&*it, shown, eToRightButtonMenu);
        it->dwMenuItemId = dialId;
        // Dial items are still listed when m_bDial is 0, but disabled.
        AppendItem(menu, CString(L"拨打 (") + shown.c_str() + L")", dialId++, m_bDial != 0);
        added = true;
    }
    return added;
}

// These three do nothing at this level. OnRButtonDown has already set m_pMenuItem, loaded the
// lists and updated the enable states by the time it calls one.
void CLMTreeBase::DisplyGroupItemMenu(CPoint) {}
void CLMTreeBase::DisplyItemMenu(CPoint) {}
void CLMTreeBase::DisplySpaceMenu(CPoint) {}

// Lists the record's numbers for the dial button, with the same id range and phone field as the
// right-click menu, so one command handler serves both.
void CLMTreeBase::DisplyDailButtonMenu(CPoint point, LMTREEITEMDATA* record)
{
    if (!record || record->phones.empty())
        return;
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    UINT id = ID_LMTREE_DIAL_FIRST;
    for (auto it = record->phones.begin(); it != record->phones.end() && id <= ID_LMTREE_DIAL_LAST; ++it) {
        if (RepeatedLater(it, record->phones.end(), [](const tagPhoneInfoNode& p) { return p.bValidation != 0; }))
            continue;
        std::wstring shown;
        CPhoneHelper::ShowPhoneNumber(&*it, shown, eToRightButtonMenu);
        it->dwMenuItemId = id;
        AppendItem(menu, CString(L"拨打 (") + shown.c_str() + L")", id++, m_bDial != 0);
    }
    ShowPopupMenu(menu, point);
    // Set after the menu is shown, because OnDialBNClieked cleared it on the way here.
    // CommandContact needs it to resolve the choice.
    m_pButtonMenuItem = record;
}

void CLMTreeBase::DisplySMessageButtonMenu(CPoint point, LMTREEITEMDATA* record)
{
    if (!record)
        return;
    // Checked before NewPopupMenu, which would destroy the current menu even if there were nothing
    // to list.
    bool anyMobile = false;
    for (const tagPhoneInfoNode& phone : record->phones) {
        int mobile = 0;
        anyMobile = anyMobile || (CPhoneHelper::IsMobilePhone(&phone, mobile) && mobile);
    }
    if (!anyMobile)
        return;
    CMenuEx* menu = NewPopupMenu();
    if (!menu)
        return;
    UINT id = ID_LMTREE_SM_FIRST;
    for (tagPhoneInfoNode& phone : record->phones) {
        if (!phone.bMobilePhone || id > ID_LMTREE_SM_LAST)
            continue;
        CString text;
        text.Format(L"短信 (%s)", phone.strPhoneNumber.c_str());
        phone.dwSMMenuId = id;
        AppendItem(menu, text, id++, true);
    }
    ShowPopupMenu(menu, point);
    m_pButtonMenuItem = record;
}

LRESULT CLMTreeBase::OnMenuExNotify(WPARAM, LPARAM)
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect window;
    GetWindowRect(&window);
    // With the cursor still over the tree, the hover state is left as it is; outside, it is
    // cleared here.
    if (!window.PtInRect(cursor))
        ResetHover();
    return 0;
}

// --- clicks ----------------------------------------------------------------------------------

void CLMTreeBase::OnLButtonDown(UINT flags, CPoint point)
{
    CMenuBase::s_m_bMenuEnable = 0;
    ResetHover();
    m_pMenuItem = m_pButtonMenuItem = nullptr;
    if (m_bDragging)
        CompleteDrag(FALSE);

    UINT hit = 0;
    HTREEITEM item = HitTest(point, &hit);
    LMTREEITEMDATA* record = GetRecord(item);
    bool dial = false, message = false;
    if (item) {
        // In this mode a click does no more than move the focus to the tree: no selection, no
        // expansion and no base handling.
        if (IsAddGroupOrModifyGroupMode()) {
            SetFocus();
            return;
        }
        if (record && record->kind == eLMItem_Contact) {
            // The lists are loaded before the hasPhone and hasMobile tests and before a button
            // action reads them.
            GetItemPhoneList(record);
            GetItemEmailList(record);
            dial = record->hasPhone && record->dialRect.PtInRect(point);
            message = record->hasMobile && record->smRect.PtInRect(point);
        } else if (record) {
            // The state is read before Expand changes it, and the record's flag is then set to the
            // opposite. Both must change together, or the flag would no longer match the control.
            const bool expanded = GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED;
            Expand(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
            if (expanded)
                record->flags &= ~kLMItemExpanded;
            else
                record->flags |= kLMItemExpanded;
        }
        SelectItem(item);
        RefreshInterface();
    }
    SetFocus();
    CTreeCtrl::OnLButtonDown(flags, point);
    // The base handler can process other messages before it returns, and these may change the
    // tree. The action runs only if the item still leads to the same record.
    if (record && GetRecord(item) == record) {
        if (dial)
            OnDialBNClieked(record);
        else if (message)
            OnSMessageBNClieked(record, 0);
    }
}

// Double-clicking a contact outside its two buttons starts a message. The buttons are excluded
// because the presses themselves already trigger them. Records without phones are turned away in
// OnSMessageBNClieked.
void CLMTreeBase::OnLButtonDblClk(UINT, CPoint point)
{
    HTREEITEM item = HitTest(point);
    if (!item)
        return;
    if (IsAddGroupOrModifyGroupMode()) {
        SetFocus();
        return;
    }
    LMTREEITEMDATA* record = GetRecord(item);
    if (record && !record->dialRect.PtInRect(point) && !record->smRect.PtInRect(point))
        OnSMessageBNClieked(record, 1);
}

// Selects the item and remembers its record for the commands that follow, then picks the menu by
// what was hit: contact, group or empty space. Over empty space m_pMenuItem stays null, which the
// commands read as "no target".
void CLMTreeBase::OnRButtonDown(UINT, CPoint point)
{
    ResetHover();
    m_pMenuItem = m_pButtonMenuItem = nullptr;
    HTREEITEM item = HitTest(point);
    if (LMTREEITEMDATA* record = GetRecord(item)) {
        SelectItem(item);
        m_pMenuItem = record;
        if (record->kind == eLMItem_Contact) {
            GetItemPhoneList(record);
            GetItemEmailList(record);
            DisplyItemMenu(point);
        } else {
            GetAllItemPhoneAndEmail(item);
            if (record->object) {
                // A count that is not filled in stays at -1 and passes the limits below, so the
                // operation remains enabled.
                LONG phones = -1, mobiles = -1;
                CComPtr<IDepartment> department;
                CComPtr<IOrg> org;
                // The node's object is either a department or an organisation; the second
                // interface is asked for only when the first is not available.
                if (SUCCEEDED(record->object->QueryInterface(__uuidof(IDepartment),
                                                             reinterpret_cast<void**>(&department))) &&
                    department) {
                    department->GetHavePhoneContactCount(&phones);
                    department->GetHaveMobileContactCount(&mobiles);
                } else if (SUCCEEDED(record->object->QueryInterface(__uuidof(IOrg), reinterpret_cast<void**>(&org))) &&
                           org) {
                    org->GetHavePhoneContactCount(&phones);
                    org->GetHaveMobileContactCount(&mobiles);
                }
                if (department || org) {
                    // Calls are enabled for up to 5 contacts with a phone and messages for up to
                    // 100 with a mobile: counts of 6 and 101 disable them.
                    EnableMultipleTalkOPeration(phones < 6 ? 1 : 0);
                    EnableMultilpleSMOPeration(mobiles < 101 ? 1 : 0);
                }
            }
            DisplyGroupItemMenu(point);
        }
    } else if (!item) {
        DisplySpaceMenu(point);
    }
    RefreshInterface();
}

// --- commands --------------------------------------------------------------------------------

void CLMTreeBase::OnMenuAddLinkMan()
{
    // With no record selected the notification still goes out, with a null object.
    PostObject(eLMTree_AddLinkMan, m_pMenuItem ? m_pMenuItem->object : nullptr);
}

void CLMTreeBase::OnMeunDelLM()
{
    if (!m_pMenuItem)
        return;
    CString text;
    text.Format(L"是否确认要删除联系人 %s 的所有信息？", m_pMenuItem->contactName.GetString());
    // The message box runs its own message loop, during which m_pMenuItem can be cleared, so it is
    // tested again before use.
    if (::MessageBoxW(m_hWnd, text, L"删除联系人", MB_YESNO | MB_ICONINFORMATION) == IDYES && m_pMenuItem)
        PostObject(eLMTree_DelLinkMan, m_pMenuItem->object);
}

void CLMTreeBase::OnMenuCheckLMDetail()
{
    BringTopToFront();
    if (m_pMenuItem)
        PostObject(eLMTree_ShowDetail, m_pMenuItem->object);
}

void CLMTreeBase::OnMenuModifyLMDetail()
{
    BringTopToFront();
    if (m_pMenuItem)
        PostObject(eLMTree_ModifyDetail, m_pMenuItem->object);
}

void CLMTreeBase::OnMeunQueryMemorandum()
{
    BringTopToFront();
    // The receiver gets values from a copy, without the item or the object, unlike the detail
    // commands, which post the object itself.
    if (m_pMenuItem)
        PostRecordCopy(eLMTree_Memo, *m_pMenuItem);
}

void CLMTreeBase::OnMeunSearchCallHistory()
{
    BringTopToFront();
    if (m_pMenuItem)
        PostRecordCopy(eLMTree_CallHistory, *m_pMenuItem);
}

void CLMTreeBase::OnMenuMyOrg()
{
    PostNotify(eLMTree_MyOrg, 0);
}

void CLMTreeBase::OnMenuDelStrangerAsLM()
{
    if (!m_pMenuItem)
        return;
    CString text;
    text.Format(L"是否确认要删除陌生人 %s 的所有信息？", m_pMenuItem->contactName.GetString());
    if (::MessageBoxW(m_hWnd, text, L"删除联系人", MB_YESNO | MB_ICONINFORMATION) == IDYES && m_pMenuItem)
        PostObject(eLMTree_DelStranger, m_pMenuItem->object);
}

// Fills the request from the stranger's first phone, so a record without phones is ignored. The
// notify window is checked up front to avoid building a packet nobody would get.
void CLMTreeBase::OnMenuAddStrangerAsLM()
{
    if (!m_pMenuItem || m_pMenuItem->phones.empty() || !m_hNotifyWnd)
        return;
    auto* request = new (std::nothrow) tagAddLinkManRequest;
    if (!request)
        return;
    const tagPhoneInfoNode& first = m_pMenuItem->phones.front();
    request->kind = 3;
    request->orgId = m_pMenuItem->orgId;
    request->phone = first;
    request->flag = 1;
    request->target.id = m_pMenuItem->orgId;
    request->target.value = m_pMenuItem->contactId;
    request->target.name = first.strPhoneFullDescriptionWithoutFlag.c_str();
    PostNotify(eLMTree_AddStranger, reinterpret_cast<LPARAM>(request));
}

// Toggles a whole branch: the chosen item's, or the root's when the menu was opened over empty
// space. The state of the top item decides the direction for everything below it.
void CLMTreeBase::OnMenuOrgState()
{
    HTREEITEM item = m_pMenuItem ? m_pMenuItem->hItem : GetRootItem();
    if (item) {
        const bool expanded = GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED;
        AllItemExpand(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
        if (m_pMenuItem) {
            if (expanded)
                m_pMenuItem->flags &= ~kLMItemExpanded;
            else
                m_pMenuItem->flags |= kLMItemExpanded;
        }
    }
    CMenuBase::s_m_bMenuEnable = 0;
}

// Walks the group depth first and adds one member per contact, using its first phone; contacts
// without phones are passed over. The member limit is tested before each child at every level, so
// once a nested call fills the request the outer loops stop too.
void CLMTreeBase::CollectMulticallItem(HTREEITEM group, tagCallRequest& request)
{
    for (HTREEITEM child = GetChildItem(group); child && request.nMemberCount < kCallRequestMaxMembers;
         child = GetNextSiblingItem(child)) {
        LMTREEITEMDATA* record = GetRecord(child);
        if (!record)
            continue;
        if (record->kind == eLMItem_Group) {
            CollectMulticallItem(child, request);
            continue;
        }
        // Contacts in groups that were never opened may not have their lists yet, so they are
        // requested before phones is tested.
        GetItemPhoneList(record);
        GetItemEmailList(record);
        if (record->phones.empty())
            continue;
        tagCallContact contact;
        contact.nOrgId = record->orgId;
        contact.nDepartmentId = record->groupId;
        contact.nContactId = record->contactId;
        contact.nContactType = record->contactType;
        contact.nSex = record->sex;
        contact.name = std::wstring_view(record->contactName.GetString(), size_t(record->contactName.GetLength()));
        contact.departmentName =
            std::wstring_view(record->groupName.GetString(), size_t(record->groupName.GetLength()));
        AppendGroupCallMember(request, contact, record->phones.front());
    }
}

void CLMTreeBase::OnMenuGroupMultiCall()
{
    if (!m_pMenuItem || !m_hNotifyWnd)
        return;
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return;
    BeginGroupCallRequest(*request);
    CollectMulticallItem(m_pMenuItem->hItem, *request);
    PostNotify(eLMTree_MultiCall, reinterpret_cast<LPARAM>(request));
}

// Posts a request started by BeginGroupCallRequest with no contacts added from the tree.
void CLMTreeBase::OnMenuSpaceMultiCall()
{
    if (!m_hNotifyWnd)
        return;
    auto* request = new (std::nothrow) tagCallRequest;
    if (!request)
        return;
    BeginGroupCallRequest(*request);
    PostNotify(eLMTree_MultiCall, reinterpret_cast<LPARAM>(request));
}

void CLMTreeBase::OnMenuSendMoreMsg()
{
    // The group id travels as a plain number in lParam and the organisation id in the high word,
    // cut to 16 bits. Without a record, -2 takes the place of the group id.
    if (m_pMenuItem)
        PostNotify(eLMTree_GroupSM, LPARAM(m_pMenuItem->groupId), WORD(m_pMenuItem->orgId));
    else
        PostNotify(eLMTree_GroupSM, LPARAM(-2));
    RefreshInterface();
}

void CLMTreeBase::OnMenuMakePhoneClicked(UINT id)
{
    LMTREEITEMDATA* record = CommandContact();
    if (!record)
        return;
    // Matches the id stamped on the phone when the menu was built. If the list was refilled since
    // and no phone carries the id, nothing is sent.
    for (const tagPhoneInfoNode& phone : record->phones)
        if (phone.dwMenuItemId == id) {
            RefreshGroupName(record);
            SendMakePhoneNotifyMessage(record, phone, true);
            return;
        }
}

void CLMTreeBase::OnMenuMakeSMClicked(UINT id)
{
    LMTREEITEMDATA* record = CommandContact();
    if (!record)
        return;
    for (const tagPhoneInfoNode& phone : record->phones)
        if (phone.dwSMMenuId == id) {
            SendSMessageRequest(record, phone, false);
            return;
        }
}

// The id is looked up in m_GroupMap to get the target group, while the source is the group of the
// parent node. If the id maps to 5 and the contact sits in group 3, the packet says 3 to 5.
void CLMTreeBase::OnMenuChangeGroupClicked(UINT id)
{
    BringTopToFront();
    if (!m_pMenuItem || !m_hNotifyWnd)
        return;
    HTREEITEM parent = m_pMenuItem->hItem ? GetParentItem(m_pMenuItem->hItem) : nullptr;
    LMTREEITEMDATA* group = GetRecord(parent);
    auto to = m_GroupMap.find(id);
    if (!group || to == m_GroupMap.end())
        return;
    const INT oldGroup = group->groupId, newGroup = to->second;
    // Only moves between two different groups with positive ids are passed on.
    if (oldGroup <= 0 || newGroup <= 0 || oldGroup == newGroup)
        return;
    auto* packet = new (std::nothrow) tagLMTreeMoveLinkMan;
    if (!packet)
        return;
    packet->orgId = m_pMenuItem->orgId;
    packet->oldGroupId = oldGroup;
    packet->contactId = m_pMenuItem->contactId;
    packet->newGroupId = newGroup;
    packet->object = m_pMenuItem->object;
    // The packet holds the object beyond this call, so it needs a reference of its own.
    if (packet->object)
        packet->object->AddRef();
    PostNotify(eLMTree_MoveLinkMan, reinterpret_cast<LPARAM>(packet));
}

// --- group mail ------------------------------------------------------------------------------

void CLMTreeBase::OnMeunSendMail()
{
    if (!m_pMenuItem)
        return;
    if (!m_pGroupSendMail && FAILED(vl::com::CreateInstance(CLSID_GroupSendMail, &m_pGroupSendMail)))
        m_pGroupSendMail = nullptr;
    if (!m_pGroupSendMail)
        return;
    if (m_pMenuItem->kind == eLMItem_Group && m_pMenuItem->object) {
        LONG mailboxes = 0;
        CComPtr<IDepartment> department;
        CComPtr<IOrg> org;
        if (SUCCEEDED(m_pMenuItem->object->QueryInterface(__uuidof(IDepartment),
                                                          reinterpret_cast<void**>(&department))) &&
            department)
            department->GetHaveMailboxContactCount(&mailboxes);
        else if (SUCCEEDED(m_pMenuItem->object->QueryInterface(__uuidof(IOrg), reinterpret_cast<void**>(&org))) && org)
            org->GetHaveMailboxContactCount(&mailboxes);
        // Up to 240 mailboxes are accepted; 241 is refused. If neither interface is available the
        // count stays 0 and the dialog opens.
        if (mailboxes > 240) {
            ::MessageBoxW(m_hWnd, L"您的邮件接收人过多，请分开发送。", L"系统提示", MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    VARIANT param;
    VariantInit(&param);
    param.vt = VT_BYREF;
    // The pointer is lent to the dialog without AddRef, so it is valid for the length of the
    // OpenDlg call.
    param.byref = m_pMenuItem->object;
    m_pGroupSendMail->OpenDlg(&param, eGSMOpenDlgType_byObject);
    // Emptied by hand before VariantClear, so that it has nothing to release: the object still
    // belongs to the tree.
    param.vt = VT_EMPTY;
    param.byref = nullptr;
    VariantClear(&param);
}

// Looks for the client's program name in the machine's mailto command. The search is
// case-sensitive, and any registry failure counts as "no".
int CLMTreeBase::IsFoxmailDefaultMail()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"mailto\\shell\\open\\command", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    WCHAR value[258] = {};
    // One character less than the buffer is offered, and the buffer starts zeroed, so the text
    // ends in a null even if the stored value doesn't. A command longer than 257 characters makes
    // the query fail and yields 0.
    DWORD bytes = sizeof(value) - sizeof(WCHAR);
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return 0;
    return std::wstring_view(value).find(L"Foxmail.exe") != std::wstring_view::npos ? 1 : 0;
}

namespace {

// A mail address as the mailto form may carry it: one "@" with text on both sides, and no
// blank, control character or separator that could start another header or address.
bool IsMailAddress(const std::wstring& text)
{
    // For "a@b" the sign is at 1 and the size is 3, so text remains after it; "a@" fails as 1 + 1
    // reaches the size, and "@b" fails at position 0.
    const size_t at = text.find(L'@');
    if (at == std::wstring::npos || at == 0 || at + 1 >= text.size() || text.find(L'@', at + 1) != std::wstring::npos)
        return false;
    for (wchar_t c : text)
        if (c <= L' ' || c == 0x7F || std::wcschr(L",;<>\"?&=%#\\", c))
            return false;
    return true;
}

// Percent-encodes everything but the unreserved characters and "@" (UTF-8 bytes).
std::wstring UrlEncode(const std::wstring& text)
{
    return vl::PercentEncodeUtf8(text, vl::PercentKeep::Unreserved("-._~@"));
}

} // namespace

void CLMTreeBase::LaunchMailBatch(const CString& text, int batch, int count)
{
    if (!vl::mfc::OpenMail(std::wstring(L"mailto:") + text.GetString()))
        VLWriteLog(L"调用默认邮件客户程序失败，邮箱总数：%d，返回值：%d", count, SE_ERR_NOASSOC);
    VLWriteLog(L"群发邮件第 %d 封发送成功，邮箱总数：%d", batch, count);
}

// Walks the subtree and appends one address per contact to text. A batch is closed on entering a
// node when the text has passed 2000 characters, so an address is never split: 1990 plus an entry
// of 30 gives 2020, and the next node starts a new batch. What is left at the end stays in text
// and count for the caller. With send 0, full batches are counted and discarded.
void CLMTreeBase::GetMailBoxString(HTREEITEM item, CString& text, int send, int& batches, int& count)
{
    if (!item)
        return;
    if (text.GetLength() > 2000) {
        ++batches;
        if (send) {
            // The batches go out one by one on a timer: the wait between them never holds
            // the window's thread.
            m_MailBatches.emplace_back(text, std::make_pair(batches, count));
            // With no timer running, the first batch goes out at once and the timer is started for
            // the rest. While it runs, new batches just wait in the queue.
            if (!m_bMailTimer && m_hWnd) {
                // The binding copies the entry, so it remains usable after pop_front.
                auto [first, numbers] = m_MailBatches.front();
                m_MailBatches.pop_front();
                LaunchMailBatch(first, numbers.first, numbers.second);
                SetTimer(kLMTreeMailTimer, kLMTreeMailBatchWait, nullptr);
                m_bMailTimer = true;
            }
        }
        text.Empty();
        count = 0;
    }
    LMTREEITEMDATA* record = GetRecord(item);
    if (record && record->kind == eLMItem_Contact) {
        for (const tagEmailInfoNode& mail : record->emails) {
            if (mail.strEmail.empty())
                continue;
            // Entries that are not addresses are left out: they would change the request.
            if (IsMailAddress(mail.strEmail)) {
                if (IsFoxmailDefaultMail() == 1)
                    text += (UrlEncode(std::wstring(record->contactName.GetString()) + L"<" + mail.strEmail + L">") +
                             L";" + UrlEncode(L"\n"))
                                .c_str();
                else
                    text += (UrlEncode(mail.strEmail) + L";").c_str();
                ++count;
            }
            // The first entry that isn't empty settles the contact, even if it was rejected as an
            // address; later ones are not tried.
            break;
        }
    }
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        GetMailBoxString(child, text, send, batches, count);
}

void CLMTreeBase::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kLMTreeDragTimer: OnDragTimer(); return;
    case kLMTreeHoldTimer: OnHoldTimer(); return;
    case kLMTreeActivationTimer: OnActivationTimer(); return;
    case kLMTreeMailTimer:
        // The timer stops on the first tick that finds the queue empty, one interval after the
        // last batch. A batch queued before that tick therefore still keeps its distance from the
        // previous one.
        if (m_MailBatches.empty()) {
            KillTimer(kLMTreeMailTimer);
            m_bMailTimer = false;
            return;
        } else {
            auto [text, numbers] = m_MailBatches.front();
            m_MailBatches.pop_front();
            LaunchMailBatch(text, numbers.first, numbers.second);
        }
        return;
    default: CTreeCtrl::OnTimer(id);
    }
}
