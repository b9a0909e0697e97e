/*
 * Keeps a list of call and message records in step with the database and carries out what the user
 * asks for on a row. Router messages drive the refresh: a relevant change empties the list and
 * reads it again, and login or link loss switches the row operations. The list reports user
 * actions as one window message whose packet is freed by the handler, which then dials, deletes,
 * or passes a request on to the host, the main window or the mail server. Contact references in
 * rows and in the mail list are counted by hand, so each hand-over decides who releases them.
 */
#include "CallLogPanel.h"

#include "ContactTreeServices.h"

#include "ContactAccess.h"
#include "LinkManHost.h"

#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "ShellServices.h"
#include "SkinResourceManager.h"
#include "VLServiceLayer.h"
#include "WindowRegistries.h"
#include "LMShortInfoPanel.h"
#include "com/bstr.h"
#include "mfc/afxcoll.h"
#include "mfc/memdc.h"
#include "win/text_copy.h"

#include <ctime>
#include <memory>

namespace shell {

namespace {

constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// The result may be null; each caller tests it before use.
CComPtr<IDataBase> Database()
{
    return CVLServiceLayer::GetInstance()->GetDataBase();
}

std::wstring UserId()
{
    return CVLServiceMAgent::GetInstance()->GetUserIdString();
}

// Local time as text, for a new record's time field. The format gives 19 characters, well within
// the 32 of the buffer.
std::wstring Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    wchar_t text[32] {};
    std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CCallLogPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_TXRECORDLIST_NOTIFY, OnListNotify)
END_MESSAGE_MAP()

CCallLogPanel::CCallLogPanel()
{
    m_nObserverKind = eObserver_CallLogPanel;
}

CCallLogPanel::~CCallLogPanel()
{
    // Also covers a panel whose window was never created. DestroyWindow comes while the members
    // still exist, because it leads to OnDestroy, which uses the list.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    if (m_hWnd)
        DestroyWindow();
}

BOOL CCallLogPanel::Create(CWnd* parent, UINT id)
{
    // COLOR_WINDOW + 1 is the Windows convention for naming a system colour where a class brush is
    // expected.
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    // Created with no size and not visible; the owner has to place and show it.
    return CreateEx(0, cls, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent->GetSafeHwnd(),
        reinterpret_cast<HMENU>(UINT_PTR(id)));
}

int CCallLogPanel::OnCreate(LPCREATESTRUCT cs)
{
    // Returning -1 makes the window's creation fail, so nothing below may run without the base
    // window.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_list.Create(kListStyle, CRect(0, 5, 0, 5), this, kListId);
    m_list.SetNotifyWnd(m_hWnd);
    m_list.SetFromShow(eTXFromShow_All);
    CSkinResourceManager::SkinControl(eSRT_TXRecordListBox, &m_list);
    // Sets the starting state only; later changes arrive as login and link-loss messages in
    // OnRouterMsg.
    EnableOperations(CVLServiceLayer::GetInstance()->IsOnline() ? 1 : 0);
    // Registered last, since a message may call Reload, which needs the list window. No records
    // are read here: the list stays empty until the first Reload.
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    return 0;
}

void CCallLogPanel::OnDestroy()
{
    // Unregistered first, so that no router message refills the list while it is being taken down.
    // The rows are dropped while the list window still exists, as child windows are destroyed
    // after their parent's WM_DESTROY.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    m_list.ResetList();
    CWnd::OnDestroy();
}

void CCallLogPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // Leaves a strip of 5 pixels at the top. A height of 100 gives the list 95, and a height of 3
    // gives it 0 and not -2.
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(0, 5, cx, cy > 5 ? cy - 5 : 0);
}

void CCallLogPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, m_crBkgnd);
}

BOOL CCallLogPanel::PreTranslateMessage(MSG* msg)
{
    // Escape and Enter would end the main window as a dialog.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

void CCallLogPanel::EnableOperations(int on)
{
    m_list.EnableDealWithLMOPeration(on);
    m_list.EnableDialPhoneOPeration(on);
}

// Rebuilds the whole list. The old rows go first, so a missing database or a failed read leaves
// the list empty and not out of date.
void CCallLogPanel::Reload()
{
    m_list.ResetList();
    CComPtr<IDataBase> db = Database();
    if (!db)
        return;
    const LONGLONG identity = CVLServiceMAgent::GetInstance()->GetIdentify();
    CComBSTR user(UserId());
    tagCommRecordArray records {};
    // An identity of 0 is passed as -1, any other as it is. Only S_OK counts as a read; another
    // success code also ends here.
    if (db->GetCommRecordByOrgID(user, identity == 0 ? -1 : LONG(identity), &records) != S_OK) {
        vldb::FreeCommRecordArray(&records);
        return;
    }
    m_list.SetRedraw(FALSE);
    // A null record array ends the loop at once, whatever the count says.
    for (int32_t i = 0; records.pCommRecord && i < records.nCount; ++i) {
        tagTXLogDetail row;
        if (!MakeCallRow(records.pCommRecord[i], eCallRowMode::CallLog, row))
            continue;
        // An accepted row hands its contact reference to the list; a refused one still owns it, so
        // it is released here.
        if (!m_list.InsertItem(&row) && row.pContact)
            row.pContact->Release();
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    vldb::FreeCommRecordArray(&records);
}

// Contact messages count only when the operation succeeded. The record, login and identity
// messages reload without looking at the parameter.
void CCallLogPanel::OnRouterMsg(tagRouterMessage* msg)
{
    switch (msg->nType) {
    case eRouterMsg_ContactAdded:
        if (msg->nParam == eVLCONTACT_Event_Result_AddContact_Succeeded)
            Reload();
        break;
    case eRouterMsg_ContactModified:
        // While an import or export runs, modified contacts do not each cause a full rebuild.
        if (msg->nParam == eVLCONTACT_Event_Result_ModifyContact_Succeeded && !shell::ContactsWindow().IsImExportRunning())
            Reload();
        break;
    case eRouterMsg_ContactDeleted:
        if (msg->nParam == eVLCONTACT_Event_Result_DeleteContact_Succeeded)
            Reload();
        break;
    case eRouterMsg_CallRecordStored:
    case eRouterMsg_MessageRecordLogged:
    case eRouterMsg_LoggedIn1:
    case eRouterMsg_RecordsChanged:
    case eRouterMsg_IdentityChanged: Reload(); break;
    case eRouterMsg_LoggedIn2: EnableOperations(1); break;
    case eRouterMsg_LinkLost: EnableOperations(0); break;
    case eRouterMsg_McrRequest:
        // The message type is the only sign of what the payload is, so the cast is valid in this
        // case alone. The list reloads only if a record was really added.
        if (msg->pPayload && StoreConferenceCall(*static_cast<const tagVLMSG_INTER_MCR_REQUEST*>(msg->pPayload)))
            Reload();
        break;
    default: break;
    }
}

// Adds a record for a conference the database does not know yet. The conference id is the key: a
// second notice with the same id stores nothing and returns false, so the caller does not reload.
bool CCallLogPanel::StoreConferenceCall(const tagVLMSG_INTER_MCR_REQUEST& notice)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return false;
    const std::wstring user = UserId();
    if (DataBase_IsComTxRecordExist(user, notice.llCofId))
        return false;
    const std::wstring description(notice.TDescription, wcsnlen(notice.TDescription, 128));
    // The record holds bare pointers into these strings, so they must outlive the call that stores
    // it. The name is an empty text and not a null pointer.
    std::wstring now = Now(), talk = description, empty;
    tagCommRecord record {};
    record.eCommType = eCommType_MultipCall;
    record.nOrgServerID = notice.lLMOrgId;
    record.nLMServerID = notice.lLMId;
    record.eLinkmanType = emLinkmanType(notice.eLMType);
    record.nCallTicketID = notice.llCofId;
    record.pTalkingResult = talk.data();
    record.pLocalDateTime = now.data();
    record.pLinkmanName = empty.data();
    return DataBase_AddCommRecord(user, &record) != 0;
}

// An empty request has no first member to check, so the count is tested first. The dial result is
// not used, as the panel stays open either way, unlike the history window.
void CCallLogPanel::Redial(tagCallRequest& request)
{
    if (request.nMemberCount >= 1)
        CheckRedialMember(request.Members[0]);
    LinkManHost().DialRequest(&request);
}

// The low word of wParam selects the action and with it the type of the heap packet in lParam.
// Each case puts its packet into a unique_ptr before any test, so an early break frees it too. A
// new code needs a case with the right packet type, because the default branch frees nothing.
LRESULT CCallLogPanel::OnListNotify(WPARAM wParam, LPARAM lParam)
{
    const int code = LOWORD(wParam);
    // Read as signed, so that 0xFFFF becomes -1 and fails the row >= 0 tests below.
    const int row = short(HIWORD(wParam));
    ILinkManHost& host = LinkManHost();
    switch (code) {
    case eTXNotify_Call: {
        std::unique_ptr<tagCallRequest> request(reinterpret_cast<tagCallRequest*>(lParam));
        if (request)
            Redial(*request);
        break;
    }
    case eTXNotify_Hover: {
        std::unique_ptr<tagTXHoverInfo> hover(reinterpret_cast<tagTXHoverInfo*>(lParam));
        CLMShortInfoPanel* card = GetHoverCard();
        // For hover notices the high word is a hover code and not a row; codes other than
        // kTXHoverOnRow go to the card as they are.
        if (HIWORD(wParam) != kTXHoverOnRow) {
            // Only a stored contact gets a card; strangers, the user's own entry and rows without
            // a contact id hide it.
            if (card)
                card->HandleHoverCode(HIWORD(wParam));
        } else if (hover && hover->lContactId > 0 && hover->nContactType != eLinkmanType_Stranger &&
            hover->nContactType != eLinkmanType_Self) {
            // Rows are shown at once, without the trees' delay.
            if (card) {
                tagLMHoverInfo info;
                info.orgId = INT(hover->lOrgId);
                info.contactId = INT(hover->lContactId);
                info.contactType = INT(hover->nContactType);
                info.x = INT(hover->x);
                info.y = INT(hover->y);
                card->ShowContactCard(info);
            }
        } else {
            HideHoverCard();
        }
        break;
    }
    case eTXNotify_AddLinkMan: {
        std::unique_ptr<tagTXAddLinkMan> add(reinterpret_cast<tagTXAddLinkMan*>(lParam));
        if (add) {
            tagAddLinkManRequest request;
            // A stranger is always sent as kind 3 with flag 1; otherwise the packet's own kind
            // goes with flag 0.
            request.kind = add->bStranger ? 3 : INT(add->nKind);
            request.orgId = 0;
            request.phone = add->Phone;
            request.flag = add->bStranger ? 1 : 0;
            request.text = add->strDescription;
            host.OpenAMLinkManWindow(request);
        }
        break;
    }
    case eTXNotify_SendSM: {
        std::unique_ptr<tagTXSendSM> sms(reinterpret_cast<tagTXSendSM*>(lParam));
        if (!sms)
            break;
        // Without a separate number part the displayed number is used whole. Otherwise the parts
        // are joined: "12", "34" and "5678" with no extension give "12345678".
        const std::wstring number = sms->Phone.strPhoneNumber.empty() ? sms->Phone.strShowNumber
                                                                       : sms->Phone.strCountryCode +
                sms->Phone.strAreaCode + sms->Phone.strPhoneNumber + sms->Phone.strExtention;
        vlpf::CPhoneInfo info;
        if (!CPhoneHelper::AnalyzePhone(number, std::wstring_view(), eInputFromMoreMessage, info.get()))
            break;
        // Starts at 0 so that a failed check counts as not mobile; then no conversation opens and
        // the text in shown stays empty.
        int mobile = 0;
        std::wstring shown;
        if (CPhoneHelper::IsMobilePhone(info.get(), mobile) && mobile)
            CPhoneHelper::ShowPhoneNumber(info.get(), shown, eToTelrecords);
        if (mobile)
            host.OpenSMessageConversation(sms->lOrgId, sms->nContactType, shown, 0, -1, sms->lContactId);
        break;
    }
    case eTXNotify_Delete: {
        std::unique_ptr<tagTXDeleteRecord> record(reinterpret_cast<tagTXDeleteRecord*>(lParam));
        if (record && row >= 0)
            DeleteRecord(*record);
        break;
    }
    case eTXNotify_Details:
    case eTXNotify_Modify: {
        std::unique_ptr<tagTXContactRequest> request(reinterpret_cast<tagTXContactRequest*>(lParam));
        if (!request)
            break;
        VARIANT found;
        VariantInit(&found);
        // The contact comes back as a bare pointer in a VT_BYREF variant; another type or a null
        // pointer means there is nothing to open.
        if (!ContactService_FindContact(request->lOrgId, request->lContactId, &found) || found.vt != VT_BYREF ||
            !found.byref)
            break;
        CComPtr<IContact> contact;
        // Attach adds no reference: it takes over the one that came with the pointer and releases
        // it when the case ends.
        contact.Attach(static_cast<IContact*>(found.byref));
        if (code == eTXNotify_Details)
            host.OpenLMDetailWindow(contact);
        else
            host.OpenAMLinkManWindowForContact(contact, lmcall::OrgServerID(contact), lmcall::GroupServerID(contact),
                lmcall::LMServerID(contact));
        break;
    }
    case eTXNotify_Memo: {
        // A copy of the row: the row itself may be gone by now.
        std::unique_ptr<tagTXRecordLBIData> copy(reinterpret_cast<tagTXRecordLBIData*>(lParam));
        if (copy)
            OpenMemos(*copy);
        break;
    }
    case eTXNotify_SendMail: {
        // The packet's contact reference goes with it.
        std::unique_ptr<tagTXSendMail> mail(reinterpret_cast<tagTXSendMail*>(lParam));
        if (mail && row >= 0)
            SendGroupMail(*mail);
        break;
    }
    case eTXNotify_CallHistory: {
        std::unique_ptr<tagTXCallHistory> packet(reinterpret_cast<tagTXCallHistory*>(lParam));
        if (packet && row >= 0)
            OpenHistory(*packet, row);
        break;
    }
    case eTXNotify_GroupSM: {
        std::unique_ptr<tagTXGroupRequest> packet(reinterpret_cast<tagTXGroupRequest*>(lParam));
        if (packet && row >= 0)
            host.OpenMoreSMessageWindow(L"123456", 0, LONG(CVLServiceMAgent::GetInstance()->GetIdentify()));
        break;
    }
    case eTXNotify_GroupCall: {
        std::unique_ptr<tagTXGroupCallRequest> packet(reinterpret_cast<tagTXGroupCallRequest*>(lParam));
        if (packet && row >= 0)
            ConferenceRedial(packet->llGroupId);
        break;
    }
    default: break;
    }
    return 0;
}

// Removes the record from the database first and then from the list, by serial and by local
// sequence. It works from the packet and not from the list's row, which disappears on the way.
void CCallLogPanel::DeleteRecord(const tagTXDeleteRecord& record)
{
    CComPtr<IDataBase> db = Database();
    if (!db)
        return;
    CComBSTR user(UserId());
    db->DelCommRecord(user, record.nLocalSequence);
    m_list.DelItemByTXSeralise(record.strSerial);
    m_list.DelItemByTXLocalSequence(record.nLocalSequence);
    // Text messages of contact types 0 to 3 are also deleted by contact, kind and sequence. A call
    // record, or a message with type 4, stops after the first delete.
    if ((record.nCommType == eCommType_SendSM || record.nCommType == eCommType_ReceiveSM) &&
        record.nContactType >= 0 && record.nContactType <= 3)
        db->DelCommRecordByIDOrLocalSequence(user, record.lOrgId, record.lContactId, emLinkmanType(record.nContactType),
            emCommType(record.nCommType), record.nLocalSequence);
}

// Calls the people of an earlier conference again, by reading its records and turning each one
// into a member of a new group request.
void CCallLogPanel::ConferenceRedial(LONGLONG conferenceId)
{
    std::wstring user = UserId();
    tagGetCommRec_Condition condition {};
    condition.eType = eGetCMRec_byConfID;
    condition.nConfID = conferenceId;
    // Asks for records without repeats, since each record returned becomes one member.
    condition.bNoRepeat = 1;
    condition.pOAInternalID = user.data();
    tagCommRecordArray records {};
    // With no records there is nobody to call; the array is released on this path too.
    if (!DataBase_GetCommRecord(&condition, &records) || records.nCount <= 0) {
        vldb::FreeCommRecordArray(&records);
        return;
    }
    tagCallRequest request;
    BeginGroupCallRequest(request);
    // The limit is tested before the loop, so the members are never filled in only part of the
    // way.
    if (records.nCount > kMaxConferenceMembers) {
        LinkManHost().ShowTip(L"最多支持5人，请重新选择!", 0x40);
    } else {
        const std::wstring area = CVLServiceMAgent::GetInstance()->GetAreaCode();
        for (int32_t i = 0; i < records.nCount; ++i) {
            const tagCommRecord& r = records.pCommRecord[i];
            tagCallMember& m = request.Members[request.nMemberCount++];
            m.nOrgId = INT(r.nOrgServerID);
            m.nContactId = INT(r.nLMServerID);
            m.nContactType = INT(r.eLinkmanType);
            // A text column may be null, so an empty text stands in for it; the same is done for
            // the parsed phone parts below.
            vl::CopyText(m.TName, r.pLinkmanName ? r.pLinkmanName : L"");
            vlpf::CPhoneInfo info;
            const std::wstring number = r.pCalledPhone ? r.pCalledPhone : L"";
            // A number that can be parsed is stored as separate parts. One that cannot goes whole
            // into the number field, and the other parts are left alone.
            if (!number.empty() && CPhoneHelper::AnalyzePhone(number, area, eAddNewAnswerPhoneNumber, info.get())) {
                m.nPhoneType = INT(info->nPhoneType);
                vl::CopyText(m.TCountryCode, info->pCountryCode ? info->pCountryCode : L"");
                vl::CopyText(m.TAreaCode, info->pAreacode ? info->pAreacode : L"");
                vl::CopyText(m.TPhoneNumber, info->pPhoneNumber ? info->pPhoneNumber : L"");
                vl::CopyText(m.TExtention, info->pExtention ? info->pExtention : L"");
            } else {
                vl::CopyText(m.TPhoneNumber, number);
            }
        }
    }
    // The members hold copies of the texts, so the records can go before the call is placed.
    vldb::FreeCommRecordArray(&records);
    LinkManHost().DialRequest(&request);
}

// The row's contacts (every contact of a multi-party call) handed to the group-mail window.
void CCallLogPanel::SendGroupMail(const tagTXSendMail& mail)
{
    // The server is created before any contact is collected, so a failure here leaves no
    // references to give back.
    CComPtr<IGroupSendMail> server;
    if (FAILED(vl::com::CreateInstance(CLSID_GroupSendMail, &server)) || !server)
        return;
    auto list = std::make_unique<CPtrList>();
    // CPtrList stores bare pointers and counts nothing, so each entry gets a reference of its own
    // here, which must be released by whoever ends up with the list.
    auto add = [&](IDispatch* contact) {
        if (!contact)
            return;
        contact->AddRef();
        list->AddTail(contact);
    };
    // A positive group id means a conference row: the contacts of its records are looked up one by
    // one, and those not found are left out. Another row gives its single contact.
    if (mail.llGroupId > 0) {
        const std::wstring user = std::to_wstring(LONG(CVLServiceMAgent::GetInstance()->GetUserId()));
        tagGetCommRec_Condition condition {};
        condition.eType = eGetCMRec_byConfID;
        condition.lOrgServerId = mail.lOrgId;
        condition.lLMServerId = mail.lContactId;
        condition.nConfID = mail.llGroupId;
        condition.eTXType = eCHTXType_TX_MULTYCALL;
        // The field is not const, hence the cast; the local text must last until the read is done.
        condition.pOAInternalID = const_cast<LPWSTR>(user.c_str());
        tagCommRecordArray records {};
        if (DataBase_GetCommRecord(&condition, &records))
            for (int32_t i = 0; i < records.nCount; ++i) {
                const tagCommRecord& r = records.pCommRecord[i];
                VARIANT found;
                VariantInit(&found);
                if (ContactService_FindContact(r.nOrgServerID, r.nLMServerID, &found) && found.vt == VT_BYREF &&
                    found.byref) {
                    CComPtr<IDispatch> contact;
                    // The lookup's reference is taken over and dropped at the end of this block.
                    // The list adds its own, so exactly one per entry remains.
                    contact.Attach(static_cast<IDispatch*>(found.byref));
                    add(contact);
                }
            }
        vldb::FreeCommRecordArray(&records);
    } else {
        add(mail.pContact);
    }
    VARIANT param;
    VariantInit(&param);
    param.vt = VT_BYREF;
    param.byref = list.get();
    // S_FALSE: the window is already open and the list stays ours; a failure took nothing
    // either. Otherwise the server owns it.
    const HRESULT opened = server->OpenDlg(&param, eGSMOpenDlgType_byContactCol);
    if (opened == S_FALSE || FAILED(opened)) {
        // Gives back the reference of each entry by hand; the list object itself is freed by its
        // unique_ptr on return.
        for (POSITION pos = list->GetHeadPosition(); pos;)
            static_cast<IDispatch*>(list->GetNext(pos))->Release();
        return;
    }
    list.release();
}

void CCallLogPanel::OpenHistory(const tagTXCallHistory& packet, int row)
{
    // May be null if the row is gone by now, so it is tested before its number is used below.
    const tagTXRecordLBIData* data = m_list.GetRow(row);
    tagCallHistoryRequest request;
    // A kind other than multi-party is treated as single.
    request.nKind = packet.nHistoryKind == eCallHistory_Multi ? eCallHistory_Multi : eCallHistory_Single;
    // A row whose recorded contact is gone is looked up by its number.
    request.bByNumber = packet.lExtra0 && packet.lContactId <= 0 ? 1 : 0;
    request.lOrgId = packet.lOrgId;
    request.nContactType = INT(packet.nContactType);
    request.lContactId = packet.lContactId;
    // A single request carries 0, because CCallHistoryDlg::SameTarget takes a positive conference
    // id as the window's target ahead of the contact.
    request.llConferenceId = request.nKind == eCallHistory_Multi ? packet.llGroupId : 0;
    std::wstring name = packet.strName.GetString();
    std::wstring number = packet.strShowPhone.GetString();
    if (data && number.empty())
        number = data->Phone.strPhoneNumber;
    // The title needs some name: first the packet's, then the number in display form, and a fixed
    // text for unnamed if that is empty as well.
    if (name.empty()) {
        CPhoneHelper::ShowPhoneNumber(number, name, eToTelrecords);
        if (name.empty())
            name = L"未命名";
    }
    vl::CopyText(request.TName, name);
    vl::CopyText(request.TNumber, number);
    // Sent and not posted: the request lives on this stack, so the receiver must be done with the
    // pointer before this returns.
    if (CWnd* main = LinkManHost().MainWindow())
        main->SendMessage(kCallHistoryRequest, reinterpret_cast<WPARAM>(&request), 0);
}

void CCallLogPanel::OpenMemos(const tagTXRecordLBIData& row)
{
    tagMemorandumInfo info;
    // Outgoing, incoming and unknown calls are single-call memos and a multi-party call has its
    // own kind; other records, such as text messages, get none.
    info.nKind = row.nCommType == eCommType_CallOut || row.nCommType == eCommType_CallIn ||
            row.nCommType == eCommType_UnknowCall
        ? eMemoType_SCall
        : row.nCommType == eCommType_MultipCall ? eMemoType_MCall : eMemoType_None;
    info.lOrgId = row.lOrgId;
    info.nContactType = INT(row.nContactType);
    info.lContactId = row.lContactId;
    vl::CopyText(info.TName, row.strName.GetString());
    info.nPhoneType = INT(row.Phone.nPhoneType);
    vl::CopyText(info.TCountryCode, row.Phone.strCountryCode);
    vl::CopyText(info.TAreaCode, row.Phone.strAreaCode);
    vl::CopyText(info.TPhoneNumber, row.Phone.strPhoneNumber);
    vl::CopyText(info.TExtention, row.Phone.strExtention);
    // The info is a local as well, so this too has to be a synchronous send. Without a main window
    // the request is dropped.
    if (CWnd* main = LinkManHost().MainWindow())
        main->SendMessage(WM_MEMO_BROWSE, reinterpret_cast<WPARAM>(&info), 0);
}

} // namespace shell
