/*
 * Shows the user's organisations with their departments and contacts as a tree, or a picture and a
 * button when no more than one organisation is counted. Router messages drive it: the first login
 * message makes the contact service, counts the organisations and rebuilds the tree, and later
 * ones set the identity and switch the tree's operations on or off. The tree reports what the user
 * does as notices, which OnTreeNotify turns into calls to the host or messages to the main window.
 * The insert functions work on any CLMTreeBase and are not tied to this panel.
 */
#include "EnterpriseLMPanel.h"

#include "ContactAccess.h"
#include "LinkManHost.h"

#include "AppLog.h"
#include "CallRequest.h"
#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "ServicePayloads.h"
#include "SkinResourceManager.h"
#include "WindowRegistries.h"
#include "win/debug.h"
#include "win/format.h"

#include <memory>

namespace shell {

namespace {

// Writes the time since start to the debugger output. Unsigned subtraction keeps the result right
// when the tick count wraps once. For example, 3725004 ms is reported as 1 hour, 2 minutes, 5
// seconds and 4 milliseconds.
void DebugElapsed(const wchar_t* what, DWORD start)
{
    const DWORD ms = GetTickCount() - start;
    OutputDebugStringW(vl::FormatW(L"%s耗时： %d小时%d分钟%d秒%d毫秒。\r\n", what, int(ms / 3600000),
        int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)).c_str());
}

} // namespace

// Adds each contact of the collection under its organisation and group ids, skipping entries that
// cannot be read; a null collection adds nothing. An enterprise tree gets the fixed contact type
// 1, the contact's own status and its sub phone. Other trees get the contact's real type and a
// fixed 1 in the status place.
void InsertContacts(CLMTreeBase& tree, IContactCollect* contacts, bool enterprise)
{
    if (!contacts)
        return;
    const LONG n = lmcall::Count(contacts);
    for (LONG i = 0; i < n; ++i) {
        CComPtr<IContact> c = lmcall::Item(contacts, i);
        if (!c)
            continue;
        const LONG org = lmcall::OrgServerID(c), group = lmcall::GroupServerID(c), id = lmcall::LMServerID(c);
        const std::wstring name = lmcall::Name(c);
        if (enterprise)
            tree.InsertItemEx(org, group, id, name.c_str(), lmcall::Sex(c), {}, {}, 0, lmcall::PublicFlag(c), 0,
                lmcall::SortOrder(c), kLMItemDefault, 1, c, BYTE(lmcall::ContactStatus(c)),
                lmcall::SubPhone(c).c_str());
        else
            tree.InsertItemEx(org, group, id, name.c_str(), lmcall::Sex(c), {}, {}, 0, lmcall::PublicFlag(c), 0,
                lmcall::SortOrder(c), kLMItemDefault, INT(lmcall::ContactType(c)), c, 1);
        OutputDebugStringW(vl::FormatW(L"组织ID： %d, 部门ID： %d, 联系人ID： %d, 加载联系人： %s\r\n", int(org),
            int(group), int(id), name.c_str()).c_str());
    }
}

// Walks the departments depth first. A group is inserted before its subdepartments and contacts,
// because they name it by id as their parent. The recursion ends at a department whose collection
// is null or empty.
void InsertDepartments(CLMTreeBase& tree, IDepartmentCollect* departments, bool enterprise)
{
    if (!departments)
        return;
    for (LONG i = 0;; ++i) {
        // Declared inside the loop so that the pointer is empty again for each get_Item, which
        // writes straight into d.p; a reference held from the round before would be lost.
        CComPtr<IDepartment> d;
        // The walk ends at the first index the collection cannot give.
        if (FAILED(departments->get_Item(i, &d.p)) || !d)
            break;
        const bool expanded = lmcall::Expand(d);
        const std::wstring name = lmcall::DepartmentName(d);
        const LONG order = lmcall::Order(d), publicFlag = lmcall::GPublicFlag(d), type = lmcall::GroupType(d);
        const LONG id = lmcall::GroupServerID(d), parent = lmcall::PGroupServerID(d), org = lmcall::OrgServerID(d);
        tree.InsertGroup(org, parent, id, type, name.c_str(), 0, publicFlag, 0, order,
            expanded ? kLMItemDefault | kLMItemExpanded : kLMItemDefault, d);
        InsertDepartments(tree, lmcall::GetSubDepCollect(d), enterprise);
        InsertContacts(tree, lmcall::GetContactCollect(d), enterprise);
    }
}

// Packs the ids and name of a tree item into a record and sends its address to the main window.
// The record lives on the stack, so this has to be SendMessage: a posted message would arrive
// after the record is gone. Without an item or a main window nothing is sent.
void SendItemToMainWindow(UINT message, const LMTREEITEMDATA* item)
{
    CWnd* main = LinkManHost().MainWindow();
    if (!item || !main)
        return;
    // The message decides the record's type: WM_MEMO_BROWSE carries a tagMemorandumInfo, and
    // anything else goes out with a tagCallHistoryRequest. A new message with another record needs
    // its own branch.
    if (message == WM_MEMO_BROWSE) {
        tagMemorandumInfo info;
        info.lOrgLevelIds[0] = info.lOrgLevelIds[1] = -1;
        info.lOrgId = item->orgId;
        info.nContactType = item->contactType;
        info.lContactId = item->contactId;
        CopyText(info.TName, item->contactName.GetString());
        main->SendMessage(message, reinterpret_cast<WPARAM>(&info), 0);
    } else {
        tagCallHistoryRequest request;
        request.lOrgId = item->orgId;
        request.nContactType = item->contactType;
        request.lContactId = item->contactId;
        CopyText(request.TName, item->contactName.GetString());
        main->SendMessage(message, reinterpret_cast<WPARAM>(&request), 0);
    }
}

BEGIN_MESSAGE_MAP(CEnterpriseLMPanel, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_MESSAGE(WM_LMTREE_NOTIFY, OnTreeNotify)
    ON_MESSAGE(WM_LMTREE_SELECT, OnTreeSelect)
    ON_MESSAGE(0x8400, OnIgnored)
    ON_MESSAGE(0x8401, OnIgnored)
END_MESSAGE_MAP()

CEnterpriseLMPanel::CEnterpriseLMPanel() : CDialog(kTemplateId)
{
    m_nObserverKind = eObserver_EnterprisePanel;
}

CEnterpriseLMPanel::~CEnterpriseLMPanel()
{
    // Leaving the router comes first, so that no message reaches the panel while its window and
    // members are being taken down.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    if (m_hWnd)
        DestroyWindow();
}

BOOL CEnterpriseLMPanel::Create(CWnd* parent)
{
    return CDialog::Create(kTemplateId, parent);
}

BOOL CEnterpriseLMPanel::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_btnCreate.SubclassDlgItem(kButtonId, this);
    // Hidden until LayOut decides between the button and the tree.
    m_btnCreate.ShowWindow(SW_HIDE);
    CSkinResourceManager::SkinControl(eSRT_EnterpriseLinkButton, &m_btnCreate);
    m_tree.Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | TVS_NOHSCROLL | TVS_FULLROWSELECT | TVS_DISABLEDRAGDROP |
            TVS_LINESATROOT | TVS_HASLINES,
        CRect(0, 0, 0, 0), this, kTreeId);
    m_tree.SendMessage(TVM_SETITEMHEIGHT, 26, 0);
    // The tree sends its notices to this window, where the message map leads them to OnTreeNotify.
    m_tree.SetNotifyWnd(m_hWnd);
    m_tree.ModifyStyle(WS_HSCROLL, 0);
    m_tree.SetOrgServerId(0);
    CSkinResourceManager::SkinControl(eSRT_LMTree, &m_tree);
    // The hover state works with this panel's timer; OnTimer passes the ticks for kHoverTimer back
    // to it.
    m_hover.Drive(m_hWnd, kHoverTimer, 800);
    // Registered only now that the tree window exists, since OnRouterMsg works on the tree
    // directly.
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    CreateContactService(m_pContact);
    SetAppWindowHandle(eAppWnd_OrgPanel, m_hWnd);
    return TRUE;
}

BOOL CEnterpriseLMPanel::PreTranslateMessage(MSG* msg)
{
    // Swallowed here so that the dialog manager does not turn the keys into an IDCANCEL command.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CEnterpriseLMPanel::LayOut()
{
    if (!m_tree.GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    // A count of one still shows the button. This fits the walk over all organisations in
    // ReloadTree, which starts at index 1 and so leaves out entry 0.
    if (m_nOrgCount > 1) {
        m_btnCreate.ShowWindow(SW_HIDE);
        m_tree.MoveWindow(&rc);
        m_tree.ShowWindow(SW_SHOW);
    } else {
        m_tree.ShowWindow(SW_HIDE);
        // In a client area of 300 by 400 the button lies at 10, 360 and is 280 wide, which leaves
        // a margin of 10 on either side and 15 below.
        m_btnCreate.MoveWindow(10, rc.bottom - 40, rc.Width() - 20, 25);
        m_btnCreate.ShowWindow(SW_SHOW);
    }
}

void CEnterpriseLMPanel::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    LayOut();
}

void CEnterpriseLMPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_crBkgnd);
    // The same limit as in LayOut, so the picture is painted just when the tree is hidden. It is
    // centred across; one wider than the panel starts at a negative x and is cut equally at both
    // sides.
    if (m_nOrgCount < 2) {
        auto* picture = static_cast<tagImageResource*>(
            CSkinResourceManager::GetAssignResourceByType(eSRT_EnterpriseLMBkgndImage));
        if (picture && picture->ImageInUse.GetSafeHandle())
            picture->ImageInUse.DrawPosImage(&dc, (rc.Width() - picture->ImageInUse.Width()) / 2, kPictureTop);
    }
}

void CEnterpriseLMPanel::CountOrgs()
{
    // Without a service or a collection the earlier count stands, and with it the present layout.
    if (!m_pContact)
        return;
    CComPtr<IOrgCollect> orgs = lmcall::GetOrgs(m_pContact, 0);
    if (orgs)
        m_nOrgCount = lmcall::Count(orgs);
}

// Empties the tree and fills it again for the current organisation. The tree is hidden first so
// that it is not seen while it fills; LayOut at the end shows it again if there is something to
// show, and so it must run even without a contact service.
void CEnterpriseLMPanel::ReloadTree()
{
    m_llIdentity = CVLServiceMAgent::GetInstance()->GetCurrentOrgId();
    m_tree.SetUserIdentity(INT(m_llIdentity));
    m_tree.ShowWindow(SW_HIDE);
    m_tree.ResetTree();
    if (m_pContact) {
        CComPtr<IOrgCollect> orgs = lmcall::GetOrgs(m_pContact, 0);
        // An organisation becomes a group with parent -1; its departments follow, and then the
        // contacts that hang directly under it.
        auto insertOrg = [&](IOrg* org) {
            const bool expanded = lmcall::Expand(org);
            const std::wstring name = lmcall::OrgShortName(org);
            const LONG group = lmcall::GroupServerID(org), id = lmcall::OrgServerID(org);
            m_tree.InsertGroup(id, -1, group, 0, name.c_str(), 0, 1, 0, 0,
                expanded ? kLMItemDefault | kLMItemExpanded : kLMItemDefault, org);
            InsertDepartments(m_tree, lmcall::GetDepCollect(org), true);
            InsertContacts(m_tree, lmcall::GetContactCollect(org), true);
        };
        // An identity of 1 or more limits the tree to that organisation: with identity 7 only
        // organisation 7 is inserted, and if it is not found the tree stays empty. Otherwise all
        // entries from index 1 up to the first that cannot be read go in.
        if (orgs && m_llIdentity >= 1) {
            if (CComPtr<IOrg> org = lmcall::FindOrg(orgs, LONG(m_llIdentity)))
                insertOrg(org);
        } else if (orgs) {
            for (LONG i = 1;; ++i) {
                CComPtr<IOrg> org;
                if (FAILED(orgs->get_Item(i, &org.p)) || !org)
                    break;
                insertOrg(org);
            }
        }
        // Sorted once, after everything is in, rather than with each insertion.
        m_tree.MakeSort(TVI_ROOT, eLMTreeSort_Enterprise);
    }
    LayOut();
}

// Switches the five operations together, so that they cannot differ after a login or a lost link.
void CEnterpriseLMPanel::EnableTreeOperations(int on)
{
    m_tree.EnableDealWithLMOPeration(on);
    m_tree.EnableDealWithLMGroupOPeration(on);
    m_tree.EnableDialPhoneOPeration(on);
    m_tree.EnableMultipleTalkOPeration(on);
    m_tree.EnableMultilpleSMOPeration(on);
}

void CEnterpriseLMPanel::OnRouterMsg(tagRouterMessage* msg)
{
    switch (msg->nType) {
    case eRouterMsg_LoggedIn1: {
        const DWORD start = GetTickCount();
        // As the middle panel: the service is made again for the session that logged in.
        CreateContactService(m_pContact);
        // The count comes before the reload, because the LayOut at the end of ReloadTree chooses
        // between tree and button by m_nOrgCount.
        CountOrgs();
        ReloadTree();
        DebugElapsed(L"企业树加载联系人", start);
        break;
    }
    case eRouterMsg_LoggedIn2:
        // From here the identity comes from GetIdentify, whereas ReloadTree takes it from
        // GetCurrentOrgId; the tree's contents are left as they are.
        m_llIdentity = CVLServiceMAgent::GetInstance()->GetIdentify();
        m_tree.SetUserIdentity(INT(m_llIdentity));
        EnableTreeOperations(1);
        break;
    case eRouterMsg_LinkLost: EnableTreeOperations(0); break;
    case eRouterMsg_IdentityChanged:
        // Only a nonzero low word asks for the tree to be built again.
        if (LOWORD(msg->nParam))
            ReloadTree();
        break;
    case eRouterMsg_PullLastOrg: m_tree.SetUserIdentity(msg->nParam); break;
    case eRouterMsg_ContactPopRequest:
        // The payload and the object in it may each be null; a detail window opens only when both
        // are there.
        if (auto* p = static_cast<tagVLMSG_INTER_POP_REQUEST*>(msg->pPayload); p && p->pObject)
            LinkManHost().OpenLMDetailWindow(p->pObject);
        break;
    default: break;
    }
}

void CEnterpriseLMPanel::OnTimer(UINT_PTR id)
{
    if (id == kHoverTimer && LinkManHost().MainWindow())
        TickTreeHover(m_hover);
}

BOOL CEnterpriseLMPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
        OpenPortalPage(ePortalPage::OrgRegister);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CEnterpriseLMPanel::OnTreeSelect(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == eLMTreeSelect_Contact && lParam) {
        const auto* record = reinterpret_cast<const tagSelLMData*>(lParam);
        // The type is 1 because InsertContacts gives that type to each contact of an enterprise
        // tree; another value would not match them.
        m_tree.SelTreeItemByLMOrgIdAndLMIdAndLMType(record->lOrgId, record->lContactId, 1);
    } else if (LOWORD(wParam) == eLMTreeSelect_Focus) {
        m_tree.SetFocus();
    }
    return 0;
}

LRESULT CEnterpriseLMPanel::OnTreeNotify(WPARAM wParam, LPARAM lParam)
{
    // Whatever the notice carries, also of the edits this tree does not offer, is freed when
    // its handling ends.
    const CLMTreeNotice notice(wParam, lParam);
    const WORD code = notice.Code(), high = notice.High();
    ILinkManHost& host = LinkManHost();
    switch (code) {
    // Pointers taken from the notice are good only until this method returns, so whatever must
    // last longer has to be copied by the receiver.
    case eLMTree_ShowDetail: host.OpenLMDetailWindow(notice.As<IDispatch>()); break;
    // One call and a group call share this path, as the request itself says how many members it
    // has.
    case eLMTree_Call:
    case eLMTree_MultiCall:
        if (auto* request = notice.As<tagCallRequest>())
            host.DialRequest(request);
        break;
    case eLMTree_Hover:
        // Hovering needs the main window, the same condition that OnTimer sets for the ticks.
        if (host.MainWindow())
            HandleTreeHover(m_hover, high, notice.As<const tagLMHoverInfo>());
        break;
    case eLMTree_SendSM:
        if (auto* request = notice.As<tagSMessageRequest>())
            host.OpenSMessageConversation(request->orgId, request->contactType, request->phone.strPhoneNumber, 1,
                -1, request->contactId);
        break;
    case eLMTree_MyOrg: OpenPortalPage(ePortalPage::OrgList); break;
    case eLMTree_Memo: SendItemToMainWindow(WM_MEMO_BROWSE, notice.As<const LMTREEITEMDATA>()); break;
    case eLMTree_CallHistory: SendItemToMainWindow(kCallHistoryRequest, notice.As<const LMTREEITEMDATA>()); break;
    case eLMTree_GroupSM:
        // A group message window that is already open is left alone, and the notice has no further
        // effect.
        if (!host.FindMoreSMessageWindow()) {
            const LONG group = LONG(notice.Value());
            // A group of -2 is repeated as the last argument; for other groups the notice's high
            // word is used. Group 5 with high word 3 passes 5 and 3, while -2 passes -2 twice.
            host.OpenMoreSMessageWindow(L"123456", group, group == -2 ? -2 : LONG(high));
        }
        break;
    default: break;
    }
    return 0;
}

} // namespace shell
