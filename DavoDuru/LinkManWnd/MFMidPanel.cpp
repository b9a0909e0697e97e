/*
 * Runs the contacts window's middle panel: a tab strip over the personal tree, the enterprise view
 * and the call history, with a dial pad that can take their place. m_nView names the current view
 * and LayOut turns it into visible windows and positions. Child windows report by window message;
 * the tree's edits go to the contact service, and its rows change when router messages bring back
 * the results. The service is made in OnCreate and again at login, which must happen before the
 * personal tree is loaded from it. Other windows are opened through the host.
 */
#include "MFMidPanel.h"

#include "ContactAccess.h"
#include "LMShortInfoPanel.h"
#include "LinkManHost.h"

#include "CallRequest.h"
#include "EditEx.h"
#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "ServicePayloads.h"
#include "SkinResourceManager.h"
#include "VLServiceLayer.h"
#include "VLContactApp_records.h"
#include "WindowRegistries.h"
#include "com/variant.h"
#include "win/debug.h"
#include "win/format.h"

namespace shell {

namespace {

// The template download address of the import and export wizards: the update server's
// "Template" folder.
constexpr const wchar_t* kTemplateUrl = L"http://update.velmor.example/Template/";

void Tip(const wchar_t* text)
{
    LinkManHost().ShowTip(text, 0x30);
}

} // namespace

BEGIN_MESSAGE_MAP(CMFMidPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_LMTREE_NOTIFY, OnTreeNotify)
    ON_MESSAGE(WM_HMENUPAGE_NOTIFY, OnPageNotify)
    ON_MESSAGE(WM_MENUEX_NOTIFY, OnMenuNotify)
    ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
    ON_MESSAGE(WM_LMTREE_SELECT, OnTreeSelect)
    ON_MESSAGE(WM_DIALPAD_TOGGLED, OnDialPadToggled)
    ON_MESSAGE(0x9AB, OnIgnored)
    ON_MESSAGE(0x8400, OnIgnored)
    ON_MESSAGE(0x8401, OnIgnored)
END_MESSAGE_MAP()

CMFMidPanel::CMFMidPanel()
{
    m_nObserverKind = eObserver_MidPanel;
}

// The menu goes first, while the window it was created on still exists. Unregistering keeps the
// router from calling a destroyed observer. The window is destroyed here because OnDestroy can
// only be reached while this class's message map is still in force.
CMFMidPanel::~CMFMidPanel()
{
    m_pMenu.reset();
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    if (m_hWnd)
        DestroyWindow();
}

// One flag for the whole process, not one for each panel: it is set at the first login, and later
// logins leave the loaded rows as they are.
bool& CMFMidPanel::PersonalTreeLoaded()
{
    static bool loaded = false;
    return loaded;
}

BOOL CMFMidPanel::Create(CWnd* parent, UINT id)
{
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Created without a size; the children get their places when the parent sizes the panel and
    // OnSize runs LayOut.
    return CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, parent->GetSafeHwnd(),
        reinterpret_cast<HMENU>(UINT_PTR(id)));
}

int CMFMidPanel::OnCreate(LPCREATESTRUCT cs)
{
    // Returning -1 makes the window creation fail.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_crBkgnd = RGB(255, 255, 255);
    m_tab.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kTabId);
    // The page ids are the view numbers: OnPageNotify takes the dwType of the clicked page
    // straight into m_nView.
    m_tab.AddPage(eView_Personal, eHMPageSelected, L"个人通讯录", 1);
    m_tab.AddPage(eView_Enterprise, eHMPageNormal, L"企业通讯录", 1);
    m_tab.AddPage(eView_History, eHMPageNormal, L"历史记录", 0);
    m_tab.SetNotifyWnd(m_hWnd);
    CSkinResourceManager::SkinControl(eSRT_HMenuPageControl, &m_tab);

    m_tree.Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | TVS_NOHSCROLL | TVS_FULLROWSELECT | TVS_LINESATROOT |
            TVS_HASLINES,
        CRect(0, 0, 0, 0), this, kTreeId);
    m_tree.SendMessage(TVM_SETITEMHEIGHT, 26, 0);
    m_tree.SetNotifyWnd(m_hWnd);
    m_tree.ModifyStyle(WS_HSCROLL, 0);
    m_tree.SetOrgServerId(0);
    CSkinResourceManager::SkinControl(eSRT_LMTree, &m_tree);

    m_enterprise.Create(this);
    m_enterprise.ShowWindow(SW_HIDE);
    m_callLog.Create(this, 1530);
    m_dialPad.Create(this);
    m_dialPad.SetNotifyWnd(m_hWnd);

    AddPopupWindow(m_hWnd);
    // Registered after the children are created, because the router handler works on the tree and
    // the tab strip directly.
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    // The panel stands in for the tree under the second handle as well; OnTreeSelect passes
    // selection and focus requests on to it.
    SetAppWindowHandle(eAppWnd_PersonalPanel, m_hWnd);
    SetAppWindowHandle(eAppWnd_PersonalTree, m_hWnd);
    CreateContactService(m_pContact);
    return 0;
}

// The COM references are given up with the window, not left until the object itself is destroyed.
void CMFMidPanel::OnDestroy()
{
    KillTimer(kHoverTimer);
    m_pPersonalOrg.Release();
    m_pImExport.Release();
    m_pContact.Release();
    CWnd::OnDestroy();
}

void CMFMidPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayOut();
}

// Shows the view named by m_nView, hides the other two, and gives the dial pad either the bottom
// strip or the whole area below the tabs. Code that changes m_nView has to call this for the
// change to be seen.
void CMFMidPanel::LayOut()
{
    // Nothing can be placed until the tab strip has a window.
    if (!m_tab.GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    m_tab.MoveWindow(0, 0, rc.Width(), 30);
    // In a client area of 300 by 500 a normal view spans 30 to 475 and the dial pad keeps the last
    // 25 pixels; the tree and the enterprise view start 3 pixels lower, at 33. In the dial pad
    // view the bottom is 500, so the pad runs from 30 to 500.
    CRect view(0, 30, rc.Width(), m_nView == eView_DialPad ? rc.bottom : rc.bottom - 25);
    CRect lowered(view.left, view.top + 3, view.right, view.bottom);
    m_tree.ShowWindow(m_nView == eView_Personal ? SW_SHOW : SW_HIDE);
    m_enterprise.ShowWindow(m_nView == eView_Enterprise ? SW_SHOW : SW_HIDE);
    m_callLog.ShowWindow(m_nView == eView_History ? SW_SHOW : SW_HIDE);
    switch (m_nView) {
    case eView_Personal:
        m_tree.MoveWindow(&lowered);
        m_tree.SetFocus();
        break;
    case eView_Enterprise: m_enterprise.MoveWindow(&lowered); break;
    case eView_History:
        m_callLog.MoveWindow(&view);
        m_callLog.SetFocus();
        break;
    default: break;
    }
    if (m_nView == eView_DialPad)
        m_dialPad.MoveWindow(0, view.top, rc.Width(), rc.bottom - view.top);
    else
        m_dialPad.MoveWindow(0, view.bottom, rc.Width(), rc.bottom - view.bottom);
    // Done last, so that an open dial pad takes the focus back from the tree or call history
    // focused above.
    if (m_dialPad.IsExpanded())
        m_dialPad.NumberField().SetFocus();
}

void CMFMidPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_crBkgnd);
}

// The import/export object is made on first use, so a null one means that nothing has been
// started.
int CMFMidPanel::IsImExportRunning()
{
    if (!m_pImExport)
        return 0;
    return lmcall::ContactIOState(m_pImExport) == eContactIOState_Running ? 1 : 0;
}

// The window test lets callers ask before the tree has been created.
bool CMFMidPanel::IsGroupEditMode()
{
    return m_tree.GetSafeHwnd() && m_tree.IsAddGroupOrModifyGroupMode();
}

bool CMFMidPanel::IsOnline() const
{
    return CVLServiceLayer::GetInstance()->IsOnline();
}

// The five switches are kept together so that login and a lost link flip the same set.
void CMFMidPanel::EnableTreeOperations(int on)
{
    m_tree.EnableDealWithLMOPeration(on);
    m_tree.EnableDealWithLMGroupOPeration(on);
    m_tree.EnableDialPhoneOPeration(on);
    m_tree.EnableMultipleTalkOPeration(on);
    m_tree.EnableMultilpleSMOPeration(on);
}

// Fills the tree from the first organisation the service returns: groups first, then contacts,
// then a sort over both. It returns quietly when the service, the list or the organisation is not
// there.
void CMFMidPanel::LoadPersonalTree()
{
    const DWORD start = GetTickCount();
    if (!m_pContact)
        return;
    CComPtr<IOrgCollect> orgs = lmcall::GetOrgs(m_pContact, 0);
    if (!orgs)
        return;
    CComPtr<IOrg> personal;
    if (FAILED(orgs->get_Item(0, &personal.p)) || !personal)
        return;
    // Kept for later: adding a group from the tree needs this organisation, and a group reported
    // as added is shown only when it is set.
    if (!m_pPersonalOrg)
        m_pPersonalOrg = personal;
    InsertDepartments(m_tree, lmcall::GetDepCollect(personal), false);
    InsertContacts(m_tree, lmcall::GetContactCollect(personal), false);
    m_tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
    // The unsigned difference stays right if the tick counter wraps once. 65250 ms is printed as 0
    // hours, 1 minute, 5 seconds and 250 milliseconds.
    const DWORD ms = GetTickCount() - start;
    OutputDebugStringW(vl::FormatW(L"个人树加载联系人耗时： %d小时%d分钟%d秒%d毫秒。\r\n", int(ms / 3600000),
        int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)).c_str());
}

// A non-zero identity starts on the enterprise page, zero on the personal one.
void CMFMidPanel::ChooseFirstPage()
{
    const LONGLONG identity = CVLServiceMAgent::GetInstance()->GetIdentify();
    const int page = identity != 0 ? eView_Enterprise : eView_Personal;
    m_tab.SetCurrentFirstPage(page);
    m_tab.SelPage(page);
    m_nSavedView = page;
    // With the dial pad open only the saved view changes, so the chosen page appears when the pad
    // is closed.
    if (!m_dialPad.IsExpanded()) {
        m_nView = page;
        LayOut();
    }
}

void CMFMidPanel::SwitchToPersonal()
{
    if (m_nView == eView_Personal)
        return;
    if (m_nView != eView_DialPad)
        m_tab.SelPage(eView_Personal);
    if (m_dialPad.IsExpanded()) {
        m_dialPad.Toggle(false);
        m_tab.SelPage(eView_Personal);
    }
    // Set after the toggle, because a close notice handled by OnDialPadToggled would put the saved
    // view back.
    m_nView = eView_Personal;
    LayOut();
}

// Applies service results and session changes to the panel. For group and contact results nParam
// is the outcome, and the tree is touched only when it is the success value of that operation.
void CMFMidPanel::OnRouterMsg(tagRouterMessage* msg)
{
    const INT result = msg->nParam;
    // Both casts are made before the message type is known; each pointer may be read only in the
    // cases whose payload has that type.
    const auto* group = static_cast<const tagDepartmentEventInfo*>(msg->pPayload);
    const auto* contact = static_cast<const tagContactEventInfo*>(msg->pPayload);
    switch (msg->nType) {
    case eRouterMsg_GroupAdded:
        if (result == eVLCONTACT_Event_Result_AddGroup_Succeeded && m_pPersonalOrg && group && group->pDepartment) {
            const std::wstring name = lmcall::DepartmentName(group->pDepartment);
            m_tree.InsertGroup(lmcall::OrgServerID(group->pDepartment), 0, group->nGroupServerID, 0, name.c_str(), 0,
                7, 0, 0, 0, group->pDepartment);
            m_tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
        }
        break;
    case eRouterMsg_GroupModified:
        if (result != eVLCONTACT_Event_Result_ModifyGroup_Succeeded) {
            Tip(L"修改分组名称失败！");
            break;
        }
        if (group && group->pDepartment)
            m_tree.UpdateGroupName(group->nGroupServerID, lmcall::DepartmentName(group->pDepartment).c_str());
        break;
    case eRouterMsg_GroupDeleted:
        if (result != eVLCONTACT_Event_Result_DeleteGroup_Succeeded) {
            Tip(L"删除分组失败！");
            break;
        }
        if (group) {
            m_tree.DeleteGroup(group->nOrgServerID, 0, group->nGroupServerID);
            m_tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
        }
        break;
    case eRouterMsg_ContactAdded:
        if (result == eVLCONTACT_Event_Result_AddContact_Succeeded && contact && contact->pContact) {
            IContact* c = contact->pContact;
            m_tree.InsertItemEx(lmcall::OrgServerID(c), lmcall::GroupServerID(c), lmcall::LMServerID(c),
                lmcall::Name(c).c_str(), lmcall::Sex(c), {}, {}, 0, lmcall::PublicFlag(c), 0, lmcall::SortOrder(c),
                kLMItemDefault, INT(contact->eType), c, 1);
            m_tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
        }
        break;
    case eRouterMsg_ContactModified: {
        if (result != eVLCONTACT_Event_Result_ModifyContact_Succeeded) {
            Tip(L"修改联系人失败！");
            break;
        }
        if (!contact || !contact->pContact)
            break;
        IContact* c = contact->pContact;
        // Starts zeroed, so the arrays are null if the call fills nothing in.
        _structVLLM_CONTACTINFO content {};
        lmcall::GetContactContent(c, &content);
        CLMPhoneList phones;
        CLMEmailList emails;
        vl::contacts::AppendPhoneRows(content.pPhoneArray, phones);
        vl::contacts::AppendEmailRows(content.pEmailArray, emails);
        // Freed only after both row lists are built, since they are read from its arrays.
        FreeVLLMContactInfo(&content);
        m_tree.UpdateItem(contact->nOrgServerID, contact->nGroupServerID, contact->nGroupServerID,
            contact->nLMServerID, lmcall::Name(c).c_str(), lmcall::Sex(c), phones, emails, 0, lmcall::PublicFlag(c), 0,
            lmcall::SortOrder(c), kLMItemDefault, 2, nullptr);
        m_tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
        break;
    }
    case eRouterMsg_ContactDeleted:
        if (result != eVLCONTACT_Event_Result_DeleteContact_Succeeded) {
            Tip(L"删除联系人失败！");
            break;
        }
        if (contact) {
            m_tree.DeleteItemEx(contact->nOrgServerID, contact->nGroupServerID, contact->nLMServerID,
                INT(contact->eType), 0);
            m_tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
        }
        break;
    case eRouterMsg_ContactMoved:
        if (result != eVLCONTACT_Event_Result_MoveContact_Succeeded) {
            Tip(L"移动联系人失败！");
            break;
        }
        // The row is looked up by its old group, so the event has to carry both the old and the
        // new group id.
        if (contact)
            m_tree.ChangeItemGroup(contact->nOrgServerID, contact->nGroupServerID, contact->nNewGroupServerID,
                contact->nLMServerID, 1);
        break;
    case eRouterMsg_LoggedIn1:
        // A service made before the session's contacts application existed stays bound to
        // none: each login makes it again.
        CreateContactService(m_pContact);
        // Comes after the service has been made again, because the load reads from m_pContact.
        if (!PersonalTreeLoaded()) {
            LoadPersonalTree();
            PersonalTreeLoaded() = true;
        }
        EnableTreeOperations(1);
        break;
    case eRouterMsg_LoggedIn2: EnableTreeOperations(1); break;
    case eRouterMsg_LinkLost: EnableTreeOperations(0); break;
    case eRouterMsg_IdentityChanged:
    case eRouterMsg_LoggedIn3:
        ChooseFirstPage();
        // Uses the timer whose ticks OnTimer hands to the hover logic; OnDestroy stops it.
        m_hover.Drive(m_hWnd, kHoverTimer, kHoverInterval);
        break;
    case eRouterMsg_ContactPopRequest:
        if (auto* p = static_cast<tagVLMSG_INTER_POP_REQUEST*>(msg->pPayload); p && p->pObject)
            LinkManHost().OpenLMDetailWindow(p->pObject);
        break;
    case eRouterMsg_AddContactPopRequest:
        if (auto* p = static_cast<tagVLMSG_INTER_POP_REQUEST*>(msg->pPayload)) {
            const VLSV_PHONE_INFO& d = p->PhoneDetail;
            std::wstring shown;
            // Null parts are passed as empty text, and the number is put into its display form
            // before it pre-fills the window.
            CPhoneHelper::ShowPhoneNumber(d.pstrCountry ? d.pstrCountry : L"", d.pstrArea ? d.pstrArea : L"",
                d.pstrPhone ? d.pstrPhone : L"", d.pstrExtend ? d.pstrExtend : L"", d.nPhoneType, shown,
                eToTelrecords);
            LinkManHost().OpenAMLinkManWindowForGroup(nullptr, shown);
        }
        break;
    default: break;
    }
}

void CMFMidPanel::OnTimer(UINT_PTR id)
{
    if (id == kHoverTimer)
        TickTreeHover(m_hover);
}

void CMFMidPanel::ImportOrExport(emDlgType type)
{
    // Made on first use and then kept, so IsImExportRunning can ask the same object about its
    // state.
    if (!m_pImExport && FAILED(CreateImExportMan(m_pImExport)))
        return; // the import/export server is not there: nothing happens
    // The tree gets the object before the dialog opens, and only for an import.
    if (type == eImportDlg)
        m_tree.SetImExortLinkmanObjec(m_pImExport);
    lmcall::OpenDlg(m_pImExport, kTemplateUrl, type);
}

// TRUE marks a command as handled; only unknown ids go on to the base class. The two add commands
// need the client online, while import, export and the portal pages are not held back here.
BOOL CMFMidPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_ADD_LINKMAN:
        if (!IsOnline()) {
            Tip(kOfflineTip);
            return TRUE;
        }
        SwitchToPersonal();
        LinkManHost().OpenAMLinkManWindowForGroup(nullptr, L"");
        return TRUE;
    case ID_ADD_GROUP:
        if (!IsOnline()) {
            Tip(kOfflineTip);
            return TRUE;
        }
        // The personal tree has to be the visible view before a new group is started in it.
        SwitchToPersonal();
        m_tree.AddNewGroup();
        return TRUE;
    case ID_EXPORT_LINKMAN: ImportOrExport(eExportDlg); return TRUE;
    case ID_IMPORT_LINKMAN: ImportOrExport(eImportDlg); return TRUE;
    case ID_CREATE_ORG: OpenPortalPage(ePortalPage::OrgRegister); return TRUE;
    case ID_ORG_NONE: return TRUE;
    case ID_MANAGE_ORG:
        OpenPortalPage(ePortalPage::OrgInfo, CVLServiceMAgent::GetInstance()->GetIdentify());
        return TRUE;
    default: break;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// The notice code decides what type the packet is read as, so each case must ask for the type the
// tree sent with that code. Pointers taken from the notice must not be kept after this handler
// returns.
LRESULT CMFMidPanel::OnTreeNotify(WPARAM wParam, LPARAM lParam)
{
    // Whatever the notice carries is freed when its handling ends.
    const CLMTreeNotice notice(wParam, lParam);
    const WORD code = notice.Code(), high = notice.High();
    ILinkManHost& host = LinkManHost();
    switch (code) {
    case eLMTree_AddLinkMan: host.OpenAMLinkManWindowForGroup(notice.As<IDispatch>(), L""); break;
    case eLMTree_DelLinkMan:
    case eLMTree_DelStranger:
        // A null object, or one without the contact interface, is skipped. The row itself stays
        // until the router reports the deletion as successful.
        if (CComQIPtr<IContact> c = notice.As<IDispatch>())
            lmcall::Remove(c);
        break;
    case eLMTree_DelGroup:
        if (auto* packet = notice.As<tagLMTreeDelGroup>())
            if (CComQIPtr<IDepartment> d = packet->object)
                lmcall::Remove(d);
        break;
    case eLMTree_AddGroup:
        if (auto* packet = notice.As<tagLMTreeNewGroup>()) {
            // The organisation is known only after the personal tree has been loaded; until then
            // the user gets the failure tip.
            if (m_pPersonalOrg)
                lmcall::AddDepartment(m_pPersonalOrg, packet->name);
            else
                Tip(L"添加分组失败！");
        }
        break;
    case eLMTree_RenameGroup:
        // Sent: the packet stays the tree's.
        if (auto* packet = notice.As<tagLMTreeRenameGroup>())
            if (CComQIPtr<IDepartment> d = packet->object)
                lmcall::Update(d, packet->name);
        break;
    case eLMTree_ShowDetail: host.OpenLMDetailWindow(notice.As<IDispatch>()); break;
    case eLMTree_ModifyDetail:
        if (CComQIPtr<IContact> c = notice.As<IDispatch>())
            host.OpenAMLinkManWindowForContact(c, lmcall::OrgServerID(c), lmcall::GroupServerID(c),
                lmcall::LMServerID(c));
        break;
    case eLMTree_MoveLinkMan:
        if (auto* packet = notice.As<tagLMTreeMoveLinkMan>())
            if (CComQIPtr<IContact> c = packet->object)
                lmcall::MoveToOtherDepartment(c, packet->newGroupId);
        break;
    case eLMTree_Call:
    case eLMTree_MultiCall:
        if (auto* request = notice.As<tagCallRequest>())
            host.DialRequest(request);
        break;
    case eLMTree_Hover: HandleTreeHover(m_hover, high, notice.As<const tagLMHoverInfo>()); break;
    case eLMTree_ShowMain:
        if (CWnd* main = host.MainWindow()) {
            main->ShowWindow(SW_SHOW);
            main->SetForegroundWindow();
        }
        break;
    case eLMTree_SendSM:
        if (auto* request = notice.As<tagSMessageRequest>())
            host.OpenSMessageConversation(request->orgId, request->contactType, request->phone.strPhoneNumber,
                request->contactType != eContactType_Stranger ? 1 : 0, -1, request->contactId);
        break;
    case eLMTree_AddStranger:
        if (auto* request = notice.As<tagAddLinkManRequest>()) {
            // Written into the packet itself, so the window always opens for organisation 0
            // whatever the tree sent.
            request->orgId = 0;
            host.OpenAMLinkManWindow(*request);
        }
        break;
    case eLMTree_Memo: SendItemToMainWindow(WM_MEMO_BROWSE, notice.As<const LMTREEITEMDATA>()); break;
    case eLMTree_CallHistory: SendItemToMainWindow(kCallHistoryRequest, notice.As<const LMTREEITEMDATA>()); break;
    case eLMTree_GroupSM:
        // Opened only when no group-message window is found.
        if (!host.FindMoreSMessageWindow()) {
            const LONG group = LONG(notice.Value());
            // Group -2 goes with organisation 0; with any other group the high word is the
            // organisation, so group 5 with high word 3 opens group 5 of organisation 3.
            host.OpenMoreSMessageWindow(L"123456", group, group == -2 ? 0 : LONG(high));
        }
        break;
    default: break;
    }
    return 0;
}

// Handles a click on a tab: a menu request, a click on the page already showing, or a change of
// page.
LRESULT CMFMidPanel::OnPageNotify(WPARAM wParam, LPARAM lParam)
{
    if (!m_tree.GetSafeHwnd())
        return 0;
    const auto* page = reinterpret_cast<const tagHMenuPageControlPage*>(lParam);
    if (!page)
        return 0;
    if (wParam == 1) {
        ShowPageMenu(page);
        return 0;
    }
    // The pad is closed and the saved view restored before the comparison below. If the pad was
    // opened over the personal page, a click on that tab therefore counts as a click on the
    // current page: its groups fold or unfold and the tree comes back.
    if (m_dialPad.IsExpanded()) {
        m_dialPad.Toggle(false);
        m_nView = m_nSavedView;
    }
    const int type = int(page->dwType);
    if (type == m_nView) {
        if (type == eView_Personal)
            m_tree.DoAllCollapseOrExpandGroup();
        else if (type == eView_Enterprise)
            m_enterprise.Tree().DoAllCollapseOrExpandGroup();
        // Needed although the view is the same, because the dial pad may just have been closed.
        LayOut();
        return 0;
    }
    // While a group name is being edited the page may not change; the tab selection is set back
    // and the tree keeps the focus.
    if (m_nView == eView_Personal && m_tree.IsAddGroupOrModifyGroupMode()) {
        m_tab.SelPage(eView_Personal);
        m_tree.SetFocus();
        return 0;
    }
    m_nView = type;
    LayOut();
    return 0;
}

void CMFMidPanel::ShowPageMenu(const tagHMenuPageControlPage* page)
{
    m_pMenu.reset();
    // Held locally until it has been created and placed, so that an early return destroys it and
    // m_pMenu stays null.
    auto menu = std::make_unique<CMenuEx>();
    if (page->dwType == eView_Personal) {
        menu->AppendMenuItem(L"导入联系人", ID_IMPORT_LINKMAN, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu->AppendMenuItem(L"导出联系人", ID_EXPORT_LINKMAN, eMenuItemType_Item, 0, 0, 0, L"", -1);
    } else if (page->dwType == eView_Enterprise) {
        CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
        const LONGLONG identity = agent->GetIdentify();
        vlau::COrgDetail detail;
        if (!agent->GetOrgDetail(identity, detail.get()))
            return;
        menu->AppendMenuItem(L"创建新组织", ID_CREATE_ORG, eMenuItemType_Item, 0, 0, 0, L"", -1);
        // Managing needs a positive identity and a role in the organisation; creating one is
        // offered without either.
        if (identity > 0 && detail->bHasRole)
            menu->AppendMenuItem(L"管理组织", ID_MANAGE_ORG, eMenuItemType_Item, 0, 0, 0, L"", -1);
    } else {
        return;
    }
    menu->SetMenuWidth(100);
    if (!menu->CreateMeun(m_hWnd, m_hWnd))
        return;
    CSkinResourceManager::SkinControl(eSRT_Menu, menu.get());
    // The page rectangle is in the tab strip's coordinates; its lower left corner is converted to
    // screen coordinates to place the menu.
    CPoint at(page->rcPage.left, page->rcPage.bottom);
    m_tab.ClientToScreen(&at);
    menu->MoveToFitPosition(at);
    menu->SetFocus();
    m_pMenu = std::move(menu);
}

LRESULT CMFMidPanel::OnMenuNotify(WPARAM, LPARAM)
{
    m_tab.ResetMenuItemState();
    return 0;
}

LRESULT CMFMidPanel::OnPopupClose(WPARAM wParam, LPARAM)
{
    if (wParam == 0 && m_tree.GetSafeHwnd() && m_tree.IsAddGroupOrModifyGroupMode())
        m_tree.PostMessage(WM_EDIT_NOTIFY, 8, 0);
    return 0;
}

// The tab the panel answers is the view it shows.
static_assert(CMFMidPanel::eView_Personal == int(eContactsTab_Personal) &&
    CMFMidPanel::eView_Enterprise == int(eContactsTab_Organisation));

// lParam is a pointer to the sender's own data, so these messages must be sent, not posted, from
// within the same process.
LRESULT CMFMidPanel::OnTreeSelect(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case eLMTreeSelect_Contact:
        if (const auto* record = reinterpret_cast<const tagSelLMData*>(lParam))
            m_tree.SelTreeItemByLMOrgIdAndLMIdAndLMType(record->lOrgId, record->lContactId, 1);
        break;
    case eLMTreeSelect_Tab: // which tab shows (the main window's focus rule)
        // The answer is m_nView as it stands, so it can also be the call history or the dial pad.
        if (auto* tab = reinterpret_cast<LONG*>(lParam))
            *tab = m_nView;
        break;
    case eLMTreeSelect_Focus: m_tree.SetFocus(); break;
    default: break;
    }
    return 0;
}

// Opening remembers the current view and closing returns to it. This relies on the notices
// alternating: two openings in a row would store the dial pad itself as the view to return to.
LRESULT CMFMidPanel::OnDialPadToggled(WPARAM wParam, LPARAM)
{
    if (wParam) {
        m_nSavedView = m_nView;
        m_nView = eView_DialPad;
    } else {
        m_nView = m_nSavedView;
    }
    LayOut();
    return 0;
}

} // namespace shell
