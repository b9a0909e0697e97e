/*
 * Turns short-message events into stored rows, communication log entries and something the user
 * can see. A received message is committed under its push key first; the later router event finds
 * that row again by the key, resolves the sender's contact and gives the record to an open
 * conversation or, failing that, to the assistant. Status reports update the row and then take the
 * same choice between window and assistant. Group sends live in a pending list driven by time-outs
 * that arrive at a hidden window, which must exist before one is armed. One-to-one sends go out
 * through the message service and are logged the same way as received ones.
 */
#include "SerMsgController.h"

#include "SMessageConversations.h"
#include "SMessageList.h"
#include "SMessageText.h"

#include "ContactAccess.h"
#include "NormalTimeouter.h"
#include "ServiceMAgent.h"
#include "ServicePayloads.h"
#include "ServiceWrappers.h"
#include "ShellHooks.h"
#include "StructProc.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "kxhelp/PhoneHelper.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace shell {

namespace {

// Stands in wherever an assistant item would otherwise have no name to show.
const wchar_t kNoName[] = L"未命名";

// Payload and row strings may be null; building a std::wstring straight from a null pointer is
// undefined, so null becomes empty here.
std::wstring Text(const wchar_t* p)
{
    return p ? p : L"";
}

// Gives the C-style record structs the writable pointer they want. It points into the string
// itself, so the string must outlive the call that uses the struct and must not be changed in
// between.
wchar_t* Mutable(std::wstring& s)
{
    return s.data();
}

// Counts wchar_t units, not bytes: a 70-unit text cut to 63 keeps its first 63, and a shorter one
// comes back whole.
std::wstring Cut(const std::wstring& text, size_t chars)
{
    return text.size() > chars ? text.substr(0, chars) : text;
}

// Can be null, so callers test the result before using it.
CComPtr<IDataBase> Database()
{
    return CVLServiceLayer::GetInstance()->GetDataBase();
}

// The stored row of a push key; false when there is none (or no database).
bool RowOfKey(const std::wstring& owner, LONGLONG key, tagSMessage& row)
{
    CComPtr<IDataBase> db = Database();
    // Rows are looked up per owner, so without a known user there is nothing to search.
    if (!db || owner.empty())
        return false;
    tagComSMessage com {};
    LONG found = 0;
    CComBSTR id(owner.c_str());
    // A successful call may still have found nothing, so both the result and the found flag are
    // checked. The COM row is freed on this path too.
    if (FAILED(db->SM_GetRecordByMKeyId(id, key, &com, &found)) || !found) {
        vldb::FreeComSMessage(&com);
        return false;
    }
    // The conversion has to come before the free, which releases the strings the COM row holds.
    CStructProc::ComToSMessage(&com, &row);
    vldb::FreeComSMessage(&com);
    return true;
}

// The record a push makes before its contact is known.
tagSMessage ReceivedRecord(const tagVLMSG_SHORT_MSG& m, const std::wstring& owner, const std::wstring& time)
{
    tagSMessage s = NewSMessage();
    s.bIOFlag = 0;
    s.bIsReadFlag = 1;
    s.bIsSendFlag = 0;
    s.nStatusFlag = eSMStatus_Ok;
    // Keeps the low 32 bits of the 64-bit id; going through unsigned types keeps the cut well
    // defined. 0x100000005 becomes 5, and -1 stays -1.
    s.lOrgServerId = LONG(uint32_t(uint64_t(m.llOrgId)));
    s.lBillOrgId = LONG(uint32_t(uint64_t(m.llBillOrgId)));
    s.strMessageContent = Text(m.pstrMsgContent);
    s.strOAInternalID = owner;
    s.strPhoneNumber = Text(m.pstrSendUser);
    s.tServer = CRecordDate::Parse(time);
    // The id is made here and not taken from the push, so two records built from one push differ
    // in it. Only the push key tells that they are the same message.
    s.strMessageId = MakeSMessageId();
    return s;
}

// The result and the flag answer different questions: success with `added` false means the call
// worked but put in no new row.
HRESULT AddReceivedRow(const tagSMessage& record, LONGLONG key, bool& added)
{
    added = false;
    CComPtr<IDataBase> db = Database();
    if (!db)
        return E_FAIL;
    tagComSMessage com {};
    CStructProc::SMessageToCom(&record, &com);
    LONG fresh = 0;
    HRESULT hr = db->SM_AddReceivedRecord(&com, key, &fresh);
    vldb::FreeComSMessage(&com);
    added = fresh != 0;
    return hr;
}

} // namespace

// ---- store before acknowledgement ---------------------------------------------------------

HRESULT StoreReceivedSMessage(const tagVLMSG_SHORT_MSG& message, bool& fresh)
{
    // Cleared first so that each early return, failure or known key, reports the message as not
    // new.
    fresh = false;
    std::wstring owner = CVLServiceMAgent::GetInstance()->GetUserIdString();
    // A row needs an owner. Failing here leaves the push unacknowledged instead of storing a
    // message that belongs to nobody.
    if (owner.empty()) {
        AppLogWriteF(L"收到短消息 KeyID:%lld，当前用户未知，不保存、不确认", (long long)message.llMKeyId);
        return E_FAIL;
    }
    tagSMessage known;
    // A push that comes again under a stored key counts as success, so it can be acknowledged
    // without a second row.
    if (RowOfKey(owner, message.llMKeyId, known))
        return S_OK;
    tagSMessage record = ReceivedRecord(message, owner, CSerMsgController::ReceivedTimeText(message.pstrSendTime));
    bool added = false;
    HRESULT hr = AddReceivedRow(record, message.llMKeyId, added);
    if (FAILED(hr)) {
        AppLogWriteF(L"收到短消息 KeyID:%lld，保存失败，不确认", (long long)message.llMKeyId);
        return hr;
    }
    // Taken from the insert, not from the lookup above, so a key stored between the two steps is
    // not reported as new.
    fresh = added;
    return S_OK;
}

// ---- contacts -----------------------------------------------------------------------------

LONG ISMessageContacts::QueryLMServerIdByPhone(const std::wstring& userId, LONG orgId, const std::wstring& number)
{
    try {
        // The qualifier is needed: the member hides the free function of the same name, and an
        // unqualified call would call itself without end.
        return shell::QueryLMServerIdByPhone(userId, orgId, number);
    } catch (const std::exception&) {
        // A failed lookup looks like "no contact", so a service error cannot stop the handling of
        // a message.
        return 0;
    }
}

// Tries the contact id first and falls back to the number when the id is not positive or finds
// nothing. `contact` is filled only when the result is true.
bool ISMessageContacts::FindContactForNumber(LONG orgId, LONG contactId, const std::wstring& number,
    tagLinkManInfo& contact)
{
    try {
        if (contactId > 0) {
            VARIANT v;
            VariantInit(&v);
            if (ContactService_FindContact(orgId, contactId, &v)) {
                CComPtr<IContact> found;
                // Attach adds no reference of its own; the smart pointer releases the interface
                // when it leaves scope.
                found.Attach(static_cast<IContact*>(vl::com::ByRefAddress(&v)));
                if (found) {
                    CStructProc::ContactToRecord(found, &contact);
                    return true;
                }
            }
        }
        vlsm::CServicePhone formatted;
        VARIANT v;
        VariantInit(&v);
        ContactService_FindContactByInputPhone(number, formatted.get(), &v);
        CComPtr<IContact> found;
        found.Attach(static_cast<IContact*>(vl::com::ByRefAddress(&v)));
        if (found) {
            CStructProc::ContactToRecord(found, &contact);
            return true;
        }
    } catch (const std::exception&) {
    }
    // Reached when neither lookup found a contact and also after an exception, so callers cannot
    // tell the two apart.
    return false;
}

LONG ISMessageContacts::AddStranger(const std::wstring& number)
{
    try {
        return ContactService_AddStranger(number);
    } catch (const std::exception&) {
        return 0;
    }
}

std::wstring ISMessageContacts::ContactName(LONG orgId, LONG contactId)
{
    tagLinkManInfo contact;
    // Ids of 0 or below name no contact and give an empty name, which callers replace with their
    // own text where they need one.
    if (contactId > 0 && FindContactForNumber(orgId, contactId, L"", contact))
        return contact.strName;
    return {};
}

// ---- controller ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSerMsgController, CWnd)
    ON_MESSAGE(WM_TIMEOUTNOTIFY, OnTimeoutNotify)
END_MESSAGE_MAP()

CSerMsgController::CSerMsgController()
    : m_contacts(std::make_shared<ISMessageContacts>())
{
    m_nObserverKind = eObserver_Default;
    // Singletons end in the reverse order of their making: the router and the time-out list,
    // which the destructor still uses, must be made first so that they end after this one.
    CMessageRouter::GetInstance();
    CNormalTimeouter::GetInstance();
}

CSerMsgController::~CSerMsgController()
{
    // Time-outs are dropped before the window they notify is destroyed.
    CNormalTimeouter::GetInstance()->RemoveAll();
    if (GetSafeHwnd())
        DestroyWindow();
}

int CSerMsgController::Initialize()
{
    // The flag makes repeated calls harmless: the observer is registered once, otherwise each
    // event would be handled twice.
    if (!m_registered) {
        CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
        m_registered = true;
    }
    // Made here so that the window belongs to the thread that runs the initialisation; Windows
    // delivers a window's messages to the thread that created it.
    GetHiddenWindowHandle();
    CNormalTimeouter::GetInstance()->Start();
    return 1;
}

HWND CSerMsgController::GetHiddenWindowHandle()
{
    if (!GetSafeHwnd()) {
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        // A message-only window: it is never shown and gets no broadcasts, but time-out notices
        // can be sent to its handle. It is made on the first request and reused afterwards.
        CreateEx(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr);
    }
    return GetSafeHwnd();
}

void CSerMsgController::SetContacts(std::shared_ptr<ISMessageContacts> contacts)
{
    std::lock_guard guard(m_hooksLock);
    // Null brings back the default implementation, so m_contacts is never empty and can be
    // dereferenced without a test.
    m_contacts = contacts ? std::move(contacts) : std::make_shared<ISMessageContacts>();
}

// The lock covers only the reading of the pointer. The reference stays valid as long as m_contacts
// still holds that object, so replace the contacts only when no call is using them.
ISMessageContacts& CSerMsgController::Contacts()
{
    std::lock_guard guard(m_hooksLock);
    return *m_contacts;
}

void CSerMsgController::SetGroupWindowFinder(GroupWindowFinder finder)
{
    std::lock_guard guard(m_hooksLock);
    m_groupWindow = std::move(finder);
}

std::wstring CSerMsgController::ReceivedTimeText(const wchar_t* sendTime)
{
    // A time carried by the message is passed on as it is, without a check of its format.
    if (sendTime && *sendTime)
        return sendTime;
    std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    wchar_t text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01. The text has 19
    // characters and fits the buffer with its terminator.
    swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
        t.tm_min, t.tm_sec);
    return text;
}

std::wstring CSerMsgController::CalledPhoneText(const std::wstring& number)
{
    // "1380" becomes "861380" and "861380" stays as it is. Only the first two characters are
    // tested, and an empty number gives "86".
    return number.compare(0, 2, L"86") == 0 ? number : L"86" + number;
}

// The message type alone decides what the payload is cast to, so whoever posts a type must attach
// the matching struct. Unknown types and null payloads are ignored.
void CSerMsgController::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg || !msg->pPayload)
        return;
    switch (msg->nType) {
    case eRouterMsg_SMPopRequest: {
        auto* r = static_cast<tagVLMSG_INTER_POP_REQUEST*>(msg->pPayload);
        const VLSV_PHONE_INFO& p = r->PhoneDetail;
        std::wstring shown;
        // The conversation is opened with one display number, put together here from the country,
        // area, phone and extension parts.
        CPhoneHelper::ShowPhoneNumber(Text(p.pstrCountry), Text(p.pstrArea), Text(p.pstrPhone), Text(p.pstrExtend),
            p.nPhoneType, shown, emPHONE_NUMBER_SHOWDESTINATION_TYPE(4));
        CSMessageConversations::Instance().Open(r->lOrgServerId, r->nLMType, shown, 1, -1, r->lLMServerId);
        break;
    }
    case eRouterMsg_SMReport:
    case eRouterMsg_SMStatus:
        OnSMessageStatus(*static_cast<tagSMStatusInfo*>(msg->pPayload), false);
        break;
    case eRouterMsg_SMTmpReport:
        // The temporary flag matters only for failures: such a report may add an assistant item
        // even when the read mark could not be set.
        OnSMessageStatus(*static_cast<tagSMStatusInfo*>(msg->pPayload), true);
        break;
    case eRouterMsg_ShortMessage:
        HandleReceivedSMessage(*static_cast<tagVLMSG_SHORT_MSG*>(msg->pPayload));
        break;
    case eRouterMsg_GroupSMStatus:
        OnGroupSMessageStatus(*static_cast<tagSMStatusInfo*>(msg->pPayload));
        break;
    default:
        break;
    }
}

void CSerMsgController::HandleReceivedSMessage(const tagVLMSG_SHORT_MSG& message)
{
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    std::wstring owner = agent->GetUserIdString();
    std::wstring number = Text(message.pstrSendUser);
    LONG org = LONG(uint32_t(uint64_t(message.llOrgId)));
    LONG bill = LONG(uint32_t(uint64_t(message.llBillOrgId)));

    // The row committed before the push was acknowledged; stored here only when the
    // acknowledgement path did not (a message from outside the service's event).
    tagSMessage record;
    // Normally true, because the row was committed before this event. The stored record then
    // replaces a freshly built one, so its message id matches the database.
    bool stored = RowOfKey(owner, message.llMKeyId, record);
    // The stored time is preferred so that the log line and the row agree; the push's own time, or
    // the local clock, serves when the row has no valid one.
    std::wstring time = stored && record.tServer.GetStatus() == CRecordDate::Valid
        ? record.tServer.Format()
        : ReceivedTimeText(message.pstrSendTime);
    if (!stored)
        record = ReceivedRecord(message, owner, time);

    // Contact of the number and the communication record.
    ISMessageContacts& contacts = Contacts();
    // This lookup takes the user id as signed 32-bit decimal text, unlike `owner`, which comes
    // from the agent as a string.
    std::wstring userId = std::to_wstring(int32_t(uint32_t(uint64_t(agent->GetUserId()))));
    // Negative answers are folded into 0, the value that means "no contact" from here on.
    LONG contactId = std::max<LONG>(0, contacts.QueryLMServerIdByPhone(userId, org, number));
    INT linkType = contactId > 0 ? eLinkmanType_Register : eLinkmanType_Stranger;
    tagLinkManInfo contact;
    bool found = contacts.FindContactForNumber(org, contactId, number, contact);
    std::wstring name;
    LONG commOrg = org, commContact = contactId;
    // The contact record found overrides the id and organisation used for the log. When nothing is
    // found, the number is added as a stranger.
    if (found) {
        name = contact.strName;
        linkType = contact.nContactType;
        commOrg = contact.lOrgServerId;
        commContact = contact.lLMServerId;
    } else {
        linkType = eLinkmanType_Stranger;
        contacts.AddStranger(number);
    }
    if (name.empty())
        name = number;
    std::wstring called = CalledPhoneText(number);
    LONGLONG identity = agent->GetCurrentOrgId();
    // A message for an organisation other than the current one is logged without a contact. With
    // current organisation 7 and message organisation 9 the type becomes Other and both log ids 0;
    // an organisation of 0 does not trigger this.
    if (identity != LONGLONG(org) && org != 0) {
        linkType = eLinkmanType_Other;
        commOrg = 0;
        commContact = 0;
    }
    tagCommRecord comm {};
    comm.eCommType = eCommType_ReceiveSM;
    comm.nOrgServerID = commOrg;
    comm.nLMServerID = commContact;
    comm.eLinkmanType = emLinkmanType(linkType);
    comm.pLinkmanName = Mutable(name);
    comm.pCalledPhone = Mutable(called);
    // Each time field gets its own string, because the struct holds writable pointers and not
    // copies.
    std::wstring begin = time, end = time, local = time;
    comm.pBeginDateTime = Mutable(begin);
    comm.pEndDateTime = Mutable(end);
    comm.pLocalDateTime = Mutable(local);
    try {
        // Listeners are told of a new log line only when one was really written.
        if (DataBase_AddCommRecord(owner, &comm))
            PostRouterMessage(eRouterMsg_MessageRecordLogged, 1);
    } catch (const std::exception&) {
        // The message itself is stored whatever happens to its log line.
    }

    // The record by contact type.
    record.nMessageType = eLinkmanType_Stranger;
    record.lLMServerId = 0;
    // Types outside the Stranger to Other range fall back to the stranger type with contact id 0,
    // set just above. Other keeps its type but also gets id 0.
    if (linkType >= eLinkmanType_Stranger && linkType <= eLinkmanType_Other) {
        record.nMessageType = linkType;
        record.lLMServerId = linkType == eLinkmanType_Other ? 0 : contactId;
    }
    try {
        if (stored) {
            CComPtr<IDataBase> db = Database();
            // The row already exists, so only its type and contact are changed; neither was known
            // when it was committed.
            if (db)
                db->SM_UpdateOtherMsgToLMMsg(CComBSTR(owner.c_str()), record.nMessageType, record.lLMServerId,
                    CComBSTR(record.strMessageId.c_str()));
        } else {
            bool added = false;
            AddReceivedRow(record, message.llMKeyId, added);
            // No new row means that the key was stored meanwhile or the insert failed; stopping
            // here keeps a repeated message from being shown twice.
            if (!added)
                return;
        }
    } catch (const std::exception&) {
    }

    // Lets an open conversation that knows only the bare number take on the contact resolved here.
    CSMessageConversations::Adopt adopt {linkType, org, contactId};
    if (CSMessageConversations::Instance().Deliver(org, contactId, number, &record, WM_SMSDLG_SHOW_RECEIVED, 0,
            &adopt))
        return;
    tagMAItemInfo item;
    item.nItemKind = eMAItem_SMessage;
    item.nSubKind = eMASMessage_Received;
    item.lOrgId = org;
    item.lBillOrgId = bill;
    // Only these two types keep their type and name in the assistant. The rest are listed as
    // unnamed strangers, those of another organisation without a contact id.
    if (linkType == eLinkmanType_Register || linkType == eLinkmanType_Normal) {
        item.lLMServerId = contactId;
        item.nMessageType = linkType;
        item.strName = Cut(contact.strName, 63);
    } else {
        item.lLMServerId = linkType == eLinkmanType_Other ? 0 : contactId;
        item.nMessageType = eLinkmanType_Stranger;
        item.strName = kNoName;
    }
    // The item holds a shortened text; the full content stays in the stored row, which the message
    // id points to.
    item.strContent = Cut(record.strMessageContent, 63);
    item.strPhoneNumber = Cut(number, 31);
    item.strMessageId = Cut(record.strMessageId, 63);
    item.strDateTime = Cut(time, 31);
    CMAssistant::GetInstance()->AddItem(item);
}

void CSerMsgController::AddFailureItem(const tagComSMessage& row)
{
    tagMAItemInfo item;
    item.nItemKind = eMAItem_SMessage;
    item.nSubKind = eMASMessage_SendFailed;
    item.lOrgId = row.lOrgServerId;
    item.lBillOrgId = row.lBillOrgId;
    item.lLMServerId = row.lLMServerId;
    // Every type but Register is listed as a stranger, so a name is looked up for registered
    // contacts only.
    item.nMessageType = row.nMessageType == eLinkmanType_Register ? eLinkmanType_Register : eLinkmanType_Stranger;
    if (item.nMessageType == eLinkmanType_Register)
        item.strName = Cut(Contacts().ContactName(row.lOrgServerId, row.lLMServerId), 63);
    // Also covers a registered contact whose lookup gave no name.
    if (item.strName.empty())
        item.strName = kNoName;
    item.strContent = Cut(Text(row.pMessageContent), 63);
    item.strMessageId = Cut(Text(row.pMessageId), 63);
    item.strPhoneNumber = Cut(Text(row.pPhoneNumber), 31);
    item.strDateTime = Cut(CRecordDate::Parse(Text(row.pServer)).Format(), 31);
    CMAssistant::GetInstance()->AddItem(item);
}

// Tries the possible places of the message in turn: a group recipient's row in the database, a
// recipient row still buffered, then a one-to-one row. The first match ends the search, and only
// the last case reaches a window or the assistant.
void CSerMsgController::OnSMessageStatus(const tagSMStatusInfo& status, bool temporary)
{
    std::wstring id = Text(status.pstrMessageId);
    if (id.empty())
        return;
    std::wstring owner = GroupOwnerId();
    std::wstring number = Text(status.pstrToMobile);
    int code = status.nStatus;
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    // Runs before the database lookup, so a matching row at the head of the buffer can be found
    // there as a stored one.
    buffer->FlushMatchingHead(owner, id, number);
    // A recipient of a group send: its first row only, never an assistant item.
    tagStrArray ids {};
    DataBase_MSM_GetAllMessageIdbyTalking(owner, id, number, &ids);
    std::vector<std::wstring> rows;
    CStructProc::AppendStrArray(&ids, rows);
    vldb::FreeStrArray(&ids);
    if (!rows.empty()) {
        DataBase_SM_SetRecordStatusAndTimerBySMRequest(rows.front(), code);
        return;
    }
    // A recipient row still waiting behind others keeps the report with it.
    if (buffer->SetRecipientStatus(owner, id, number, code))
        return;
    // When no row could be updated there is nothing to show, so an unknown id ends here.
    if (!DataBase_SM_SetRecordStatusAndTimerBySMRequest(id, code))
        return;
    tagComSMessage row {};
    if (!DataBase_SM_GetRecordByMessageId(id, &row)) {
        vldb::FreeComSMessage(&row);
        return;
    }
    std::wstring rowNumber = Text(row.pPhoneNumber);
    bool open = CSMessageConversations::Instance().Find(row.lOrgServerId, row.lLMServerId, rowNumber) != nullptr;
    if (open) {
        // The flag is set before the window is notified, so it is in place when the window handles
        // the message.
        if (code != eSMStatus_Ok)
            DataBase_SM_SetRecordReadByMessageId(id, 1);
        open = CSMessageConversations::Instance().Deliver(row.lOrgServerId, row.lLMServerId, rowNumber, nullptr,
            WM_SMSDLG_SHOW_RECEIVED);
    }
    // `open` may have turned false just above if the window went away between the search and the
    // delivery; the failure then goes to the assistant instead.
    if (!open && code != eSMStatus_Ok) {
        bool marked = DataBase_SM_SetRecordReadByMessageId(id, 1) != 0;
        // A final report adds an item only if the mark took effect; a temporary one adds it
        // regardless.
        if (marked || temporary)
            AddFailureItem(row);
    }
    vldb::FreeComSMessage(&row);
}

void CSerMsgController::OnGroupSMessageStatus(const tagSMStatusInfo& status)
{
    std::wstring talking = Text(status.pstrMessageId);
    // Buffered rows get the status before the database rows: one that is flushed between the two
    // steps already carries it, while in the reverse order it could miss both updates.
    CSaveSendMSList::GetInstance()->SetGroupStatus(talking, status.nStatus);
    // An answered record is judged at its next time-out instead of being given the longer second
    // wait.
    m_pending.SetAnswered(talking, 1);
    if (status.pstrIllegalWords && *status.pstrIllegalWords)
        m_pending.SetIllegalWords(talking, status.pstrIllegalWords);
    UpdateGroupStatusRows(status.nStatus, talking);
}

UINT CSerMsgController::WatchGroupSend(std::unique_ptr<tagGroupSendPending> record)
{
    CNormalTimeouter* timeouts = CNormalTimeouter::GetInstance();
    UINT id = timeouts->AllocTimeoutId();
    // Registered before the timer is armed, so the notice cannot arrive ahead of its record.
    // Ownership passes to the pending list; 0 means that it was refused and no timer runs.
    if (!m_pending.Add(id, std::move(record)))
        return 0;
    timeouts->AddTimeout(id, TimeAfterSeconds(5), GetHiddenWindowHandle());
    return id;
}

LRESULT CSerMsgController::OnTimeoutNotify(WPARAM wParam, LPARAM)
{
    UINT id = UINT(wParam);
    tagGroupSendPending record;
    // Works on a copy of the record, so removing the entry later does not affect it. A notice for
    // an id no longer pending is ignored.
    if (!m_pending.Find(id, &record))
        return 0;
    // The first time-out comes 5 seconds after the send. Without an answer the record gets another
    // 25 under a new id, about 30 in all, and is marked answered so that the second notice goes on
    // to the result.
    if (!record.bAnswered) {
        CNormalTimeouter* timeouts = CNormalTimeouter::GetInstance();
        UINT next = timeouts->AllocTimeoutId();
        auto copy = std::make_unique<tagGroupSendPending>(record);
        copy->bAnswered = 1;
        // The new entry goes in before the old one is removed, so a status arriving in between
        // still finds the send in the list.
        if (m_pending.Add(next, std::move(copy)))
            timeouts->AddTimeout(next, TimeAfterSeconds(25), GetHiddenWindowHandle());
        m_pending.Remove(id);
        return 0;
    }
    int submitted = 0, failure = 0;
    CSaveSendMSList::GetInstance()->CountSubmitted(GroupOwnerId(), record.strTalkingId, &submitted, &failure);
    HWND window = nullptr;
    {
        // The finder runs with the lock held. The mutex is not recursive, so the finder must not
        // call Contacts or either setter, or it would deadlock.
        std::lock_guard guard(m_hooksLock);
        if (m_groupWindow)
            window = m_groupWindow();
    }
    // SendMessage returns only after the window has handled the message, so passing the address of
    // the local record works, but the window must not keep it. Submitted goes in the low word and
    // failed in the high one: 120 and 3 give 0x00030078.
    if (window && IsWindow(window)) {
        ::SendMessageW(window, WM_GROUPSMS_RESULT, MAKEWPARAM(WORD(submitted), WORD(failure)),
            reinterpret_cast<LPARAM>(&record));
    } else if (!WriteGroupResult(record, failure, submitted) &&
               CSaveSendMSList::GetInstance()->BufferedRows(record.strTalkingId) > 0) {
        // The result is judged only once every row is in the database; with rows still
        // waiting it would be lost, so it is looked at again a little later.
        CNormalTimeouter* timeouts = CNormalTimeouter::GetInstance();
        UINT next = timeouts->AllocTimeoutId();
        // The copy is already marked answered, so the next notice comes straight back to this
        // judgement, every 2 seconds until the result is written or no rows are left waiting.
        if (m_pending.Add(next, std::make_unique<tagGroupSendPending>(record)))
            timeouts->AddTimeout(next, TimeAfterSeconds(2), GetHiddenWindowHandle());
    }
    m_pending.Remove(id);
    return 0;
}

// Returns 1 once the row has been updated and read back, whether or not a conversation is open to
// show the change.
int CSerMsgController::UpdateSMessageStatus(const std::wstring& messageId, int status)
{
    if (!DataBase_SM_SetRecordStatusAndTimerBySMRequest(messageId, status))
        return 0;
    DataBase_SM_UpdateRecordReadStatusByMessageId(messageId);
    tagComSMessage row {};
    if (!DataBase_SM_GetRecordByMessageId(messageId, &row)) {
        vldb::FreeComSMessage(&row);
        return 0;
    }
    CSMessageConversations::Instance().Deliver(row.lOrgServerId, row.lLMServerId, Text(row.pPhoneNumber), nullptr,
        WM_SMSDLG_SHOW_RECEIVED);
    vldb::FreeComSMessage(&row);
    return 1;
}

int CSerMsgController::SendSMessage(const tagSMessage& record, LONG orgId)
{
    tagVLMSG_SEND_SM packet {};
    CStructProc::SMessageToSendSM(&record, &packet);
    // Starts as "no service", and an exception sets it back to that, so both end in the same
    // failure branch.
    LONG answer = kNoMessageService;
    try {
        answer = SendShortMessage(&packet, 1);
    } catch (const std::exception&) {
        answer = kNoMessageService;
    }
    // Only a missing service fails the message at once. After any other answer the window is
    // notified, and the outcome is left to a later status report.
    if (answer == kNoMessageService)
        UpdateSMessageStatus(record.strMessageId, eSMStatus_InternalError);
    else
        CSMessageConversations::Instance().Deliver(orgId, record.lLMServerId, record.strPhoneNumber, nullptr,
            WM_SMSDLG_SENT_NOTICE, WPARAM(orgId));

    std::wstring name;
    // With neither organisation nor contact the number itself serves as the name in the log.
    if (orgId == 0 && record.lLMServerId == 0)
        name = record.strPhoneNumber;
    else
        name = Contacts().ContactName(orgId, record.lLMServerId);
    std::wstring time = record.tServer.Format();
    // These strings back the pointers in the log record and must stay alive until it has been
    // written.
    std::wstring begin = time, end = time, local = time;
    std::wstring called = CalledPhoneText(record.strPhoneNumber);
    std::wstring seat = record.strPhoneNumber;
    std::wstring serial = record.strMessageId;
    std::wstring owner = CVLServiceMAgent::GetInstance()->GetUserIdString();
    std::wstring ownerText = owner;
    tagCommRecord comm {};
    comm.eCommType = eCommType_SendSM;
    comm.pBeginDateTime = Mutable(begin);
    comm.pEndDateTime = Mutable(end);
    comm.pLocalDateTime = Mutable(local);
    comm.nOrgServerID = orgId;
    comm.nLMServerID = record.lLMServerId;
    comm.pLinkmanName = Mutable(name);
    comm.pSeralise = Mutable(serial);
    comm.pCalledPhone = Mutable(called);
    comm.pSeatOutPhone = Mutable(seat);
    comm.eLinkmanType = emLinkmanType(record.nMessageType);
    comm.pOAInternalID = Mutable(ownerText);
    try {
        if (DataBase_AddCommRecord(owner, &comm))
            PostRouterMessage(eRouterMsg_MessageRecordLogged, 1);
    } catch (const std::exception&) {
    }
    // Returned even when the service was missing; that failure shows in the row's status and not
    // in this result.
    return 1;
}

int CSerMsgController::OpenSMessageItem(const tagMAItemInfo& item)
{
    tagSMessage record;
    CStructProc::MsgRecordToSMessage(&item, &record);
    auto& registry = CSMessageConversations::Instance();
    // An existing conversation is reused and a new one opened only if none is found. The record
    // then goes to the window, or into the conversation's queue when the window cannot take it
    // yet.
    SMessageConversationPtr conversation = registry.Find(item.lOrgId, item.lLMServerId, item.strPhoneNumber);
    if (!conversation)
        conversation =
            registry.Open(item.lOrgId, item.nMessageType, item.strPhoneNumber, 1, item.lBillOrgId, item.lLMServerId);
    // A window still being made reads its queue when it starts.
    if (!registry.Deliver(item.lOrgId, item.lLMServerId, item.strPhoneNumber, &record, WM_SMSDLG_SHOW_OPENED)
        && conversation)
        AppendToSMessageQueue(&record, &conversation->queue);
    return 1;
}

} // namespace shell
