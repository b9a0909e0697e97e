#include "GroupSend.h"
#include "NormalTimeouter.h"

#include "SMessageList.h"
#include "SMessageText.h"

#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "StructProc.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"

#include <cstdio>
#include <ctime>

namespace shell {

namespace {

// Orders the immediate row writes of a send against the status updates of its result.
std::recursive_mutex g_groupDbLock;

IVLMsgService* MessageService()
{
    return CVLServiceLayer::GetInstance()->m_pMessage;
}

std::wstring Cut(const std::wstring& text, size_t chars)
{
    return text.size() > chars ? text.substr(0, chars) : text;
}

// Year-month-day hour:minute:second, every field zero-padded.
std::wstring PaddedDateTime(const CRecordDate& date)
{
    return date.Format();
}

// A record of its own, its short message with it.
MoreSMessagePtr CopyGroupRecord(const tagMoreSMessage& record)
{
    MoreSMessagePtr copy(new tagMoreSMessage(record));
    copy->pSMessage = record.pSMessage ? new tagSMessage(*record.pSMessage) : nullptr;
    return copy;
}

} // namespace

std::vector<std::wstring> TakeStrArrayTexts(tagStrArray& array)
{
    std::vector<std::wstring> out;
    CStructProc::AppendStrArray(&array, out);
    vldb::FreeStrArray(&array);
    return out;
}

// ---- wrappers -----------------------------------------------------------------------------

LONG QueryShortMsgMoney(ULONG cookie)
{
    IVLMsgService* service = MessageService();
    if (!service)
        return kNoMessageService;
    return LONG(ThrowIfFailed(service->QueryShortMsgMoney(cookie)));
}

LONG SendShortMessage(tagVLMSG_SEND_SM* packet, ULONG cookie)
{
    IVLMsgService* service = MessageService();
    if (!service)
        return kNoMessageService;
    return LONG(ThrowIfFailed(service->SendShortMessage(packet, cookie)));
}

LONG SendGroupShortMessage(tagVLMSG_SEND_SM* packet, ULONG cookie)
{
    IVLMsgService* service = MessageService();
    if (!service)
        return kNoMessageService;
    return LONG(ThrowIfFailed(service->SendGroupShortMessage(packet, cookie)));
}

// ---- balance ------------------------------------------------------------------------------

int DeductSmsBalance(tagSMSBalanceInfo* balance, int units)
{
    if (!balance || !balance->bValid)
        return 0;
    // The unit price's low 32 bits times the units, a 32-bit product widened with its sign.
    auto price = int32_t(uint32_t(balance->llPrice));
    auto product = int32_t(uint32_t(price) * uint32_t(units));
    LONGLONG amount = product;
    if (balance->bQuotaMode) {
        balance->llUsed += amount;
        return 1;
    }
    balance->llBalance -= amount;
    if (balance->llBalance < 0) {
        balance->llCredit += balance->llBalance;
        balance->llBalance = 0;
    }
    return 1;
}

// ---- rows ---------------------------------------------------------------------------------

void MoreSMessageDeleter::operator()(tagMoreSMessage* p) const
{
    CStructProc::DeleteMoreSMessage(p);
}

std::wstring GroupOwnerId()
{
    LONGLONG id = CVLServiceMAgent::GetInstance()->GetUserId();
    return std::to_wstring(id);
}

bool WriteGroupRow(const tagMoreSMessage& record)
{
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db || !record.pSMessage)
        return false;
    // The group write reports no failure of its own: the recipient row is looked for, before
    // (an earlier attempt may have written it) and after.
    auto present = [&] {
        return !DataBase_MSM_GetTalkingIdByMessageId(record.strOAInternalID, record.strMessageId).empty();
    };
    if (present())
        return true;
    tagComMoreSMessage com {};
    CStructProc::MoreSMessageToCom(&record, &com);
    HRESULT hr = db->MSM_AddRecord(&com);
    vldb::FreeComMoreSMessage(&com);
    return SUCCEEDED(hr) && present();
}

int WriteGroupRecordNow(const tagMoreSMessage& record)
{
    std::lock_guard guard(g_groupDbLock);
    return WriteGroupRow(record) ? 1 : 0;
}

int UpdateGroupStatusRows(int code, const std::wstring& talkingId)
{
    if (talkingId.empty())
        return 0;
    std::lock_guard guard(g_groupDbLock);
    tagStrArray ids {};
    DataBase_MSM_GetAllMessageIdbyTalking(GroupOwnerId(), talkingId, L"", &ids);
    for (const std::wstring& id : TakeStrArrayTexts(ids)) {
        DataBase_BeginDBTransact();
        DataBase_SM_SetRecordStatusAndTimerBySMRequest(id, code);
        DataBase_EndDBTransact();
    }
    return 1;
}

// ---- the buffer ---------------------------------------------------------------------------

CSaveSendMSList::~CSaveSendMSList()
{
    // Rows still waiting (an exit path that did not write them) are written rather than
    // lost; without a database they go.
    if (!m_list.empty())
        Flush(-1);
}

void CSaveSendMSList::Add(MoreSMessagePtr record)
{
    if (!record)
        return;
    {
        std::lock_guard guard(m_lock);
        m_list.push_back({std::move(record), 0});
    }
    // The time-out worker writes it in its idle passes.
    CNormalTimeouter::GetInstance()->Wake();
}

bool CSaveSendMSList::WriteHead(bool* gaveUp)
{
    *gaveUp = false;
    Entry& head = m_list.front();
    bool written = false;
    try {
        written = WriteGroupRecordNow(*head.record) != 0;
    } catch (const std::exception&) {
        written = false;
    }
    if (written) {
        m_list.pop_front();
        return true;
    }
    if (++head.attempts >= kMaxAttempts) {
        ++m_lost[head.record->strTalkingID];
        m_list.pop_front();
        *gaveUp = true;
    }
    return false;
}

int CSaveSendMSList::Flush(int n)
{
    std::lock_guard guard(m_lock);
    bool wrote = false;
    if (n > 0) {
        bool gaveUp = false;
        if (!m_list.empty())
            wrote = WriteHead(&gaveUp);
        return wrote ? 1 : 0;
    }
    // Everything: a row that keeps failing is tried up to its limit, then given up.
    while (!m_list.empty()) {
        bool gaveUp = false;
        if (WriteHead(&gaveUp))
            wrote = true;
    }
    return wrote ? 1 : 0;
}

int CSaveSendMSList::FlushMatchingHead(const std::wstring& owner, const std::wstring& talkingId,
    const std::wstring& number)
{
    if (owner.empty() || talkingId.empty() || number.empty())
        return 0;
    std::lock_guard guard(m_lock);
    if (m_list.empty())
        return 0;
    const tagMoreSMessage& head = *m_list.front().record;
    if (head.strPhoneNumber != number || head.strTalkingID != talkingId || head.strOAInternalID != owner)
        return 0;
    bool gaveUp = false;
    return WriteHead(&gaveUp) ? 1 : 0;
}

int CSaveSendMSList::SetRecipientStatus(const std::wstring& owner, const std::wstring& talkingId,
    const std::wstring& number, int code)
{
    if (talkingId.empty() || number.empty())
        return 0;
    std::lock_guard guard(m_lock);
    for (Entry& e : m_list) {
        tagMoreSMessage& r = *e.record;
        if (r.strTalkingID == talkingId && r.strPhoneNumber == number && r.strOAInternalID == owner && r.pSMessage) {
            r.pSMessage->nStatusFlag = code;
            return 1;
        }
    }
    return 0;
}

int CSaveSendMSList::SetGroupStatus(const std::wstring& talkingId, int code)
{
    std::lock_guard guard(m_lock);
    int any = 0;
    for (Entry& e : m_list) {
        if (e.record->strTalkingID == talkingId && e.record->pSMessage) {
            e.record->pSMessage->nStatusFlag = code;
            any = 1;
        }
    }
    return any;
}

int CSaveSendMSList::CountTalkingRecords(const std::wstring& owner, const std::wstring& talkingId, int* count)
{
    std::lock_guard guard(m_lock);
    int n = 0;
    for (Entry& e : m_list)
        if (e.record->strTalkingID == talkingId && e.record->strOAInternalID == owner)
            ++n;
    int32_t stored = 0;
    DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(owner, talkingId, &stored);
    if (count)
        *count = n + stored;
    return 1;
}

void CSaveSendMSList::SaveGroupResult(const std::wstring& owner, const std::wstring& talkingId,
    const std::wstring& result)
{
    std::lock_guard guard(m_lock);
    for (Entry& e : m_list)
        if (e.record->strTalkingID == talkingId && e.record->strOAInternalID == owner)
            e.record->strResult = result;
    DataBase_MSM_SaveMoreSMessageIdResult(owner, talkingId, result);
}

void CSaveSendMSList::CountSubmitted(const std::wstring& owner, const std::wstring& talkingId, int* submitted,
    int* failure)
{
    std::lock_guard guard(m_lock);
    int ok = 0, code = 0;
    for (Entry& e : m_list)
        if (e.record->strTalkingID == talkingId && e.record->strOAInternalID == owner && e.record->pSMessage
            && e.record->pSMessage->nStatusFlag == eSMStatus_Ok)
            ++ok;
    tagStrArray ids {};
    DataBase_MSM_GetAllMsgIdOrNameByTalkingId(eGetMSMMsgID, owner, talkingId, &ids);
    for (const std::wstring& id : TakeStrArrayTexts(ids)) {
        int32_t state = 0;
        DataBase_SM_GetSMessageRecordStateByMessageId(id, &state);
        if (state == eSMStatus_Ok)
            ++ok;
        else
            code = state;
    }
    // Rows that never reached the database did not go out as far as anyone can tell.
    auto lost = m_lost.find(talkingId);
    if (lost != m_lost.end() && lost->second > 0 && code == eSMStatus_Ok)
        code = eSMStatus_InternalError;
    if (submitted)
        *submitted = ok;
    if (failure)
        *failure = code;
}

int CSaveSendMSList::LostRows(const std::wstring& talkingId)
{
    std::lock_guard guard(m_lock);
    auto it = m_lost.find(talkingId);
    return it == m_lost.end() ? 0 : it->second;
}

int CSaveSendMSList::BufferedRows(const std::wstring& talkingId)
{
    std::lock_guard guard(m_lock);
    int n = 0;
    for (const Entry& e : m_list)
        if (e.record->strTalkingID == talkingId)
            ++n;
    return n;
}

int CSaveSendMSList::GetCount()
{
    std::lock_guard guard(m_lock);
    return int(m_list.size());
}

// ---- pending sends ------------------------------------------------------------------------

std::unique_ptr<tagGroupSendPending> NewGroupSendPending(HWND window, const std::wstring& talkingId, int rows,
    const CRecordDate& sendMoment)
{
    auto p = std::make_unique<tagGroupSendPending>();
    p->llCreated = int64_t(std::time(nullptr));
    p->strTalkingId = talkingId;
    p->hWindow = window;
    p->nRows = rows;
    p->tSendMoment = sendMoment;
    return p;
}

int CGroupSendTimeoutMap::Add(UINT id, std::unique_ptr<tagGroupSendPending> record)
{
    if (id == 0 || !record)
        return 0;
    std::lock_guard guard(m_lock);
    m_map[id] = std::move(record);
    return 1;
}

int CGroupSendTimeoutMap::Find(UINT id, tagGroupSendPending* record)
{
    std::lock_guard guard(m_lock);
    auto it = m_map.find(id);
    if (it == m_map.end())
        return 0;
    if (record)
        *record = *it->second;
    return 1;
}

tagGroupSendPending* CGroupSendTimeoutMap::FirstOf(const std::wstring& talkingId)
{
    for (auto& [id, record] : m_map)
        if (record->strTalkingId == talkingId)
            return record.get();
    return nullptr;
}

int CGroupSendTimeoutMap::SetAnswered(const std::wstring& talkingId, int flag)
{
    if (talkingId.empty())
        return 0;
    std::lock_guard guard(m_lock);
    tagGroupSendPending* p = FirstOf(talkingId);
    if (!p)
        return 0;
    p->bAnswered = flag;
    return 1;
}

int CGroupSendTimeoutMap::SetIllegalWords(const std::wstring& talkingId, const std::wstring& words)
{
    if (talkingId.empty())
        return 0;
    std::lock_guard guard(m_lock);
    tagGroupSendPending* p = FirstOf(talkingId);
    if (!p)
        return 0;
    p->strIllegalWords = words;
    return 1;
}

int CGroupSendTimeoutMap::Remove(UINT id)
{
    if (id == 0)
        return 0;
    std::lock_guard guard(m_lock);
    m_map.erase(id);
    return 1;
}

size_t CGroupSendTimeoutMap::Count()
{
    std::lock_guard guard(m_lock);
    return m_map.size();
}

// ---- result -------------------------------------------------------------------------------

std::wstring MakeGroupResultText(const tagGroupSendPending& record, int failure, int submitted)
{
    int total = record.nRows;
    if (submitted > total || total <= 0)
        return {};
    int32_t stored = 0;
    DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(GroupOwnerId(), record.strTalkingId, &stored);
    if (stored + CSaveSendMSList::GetInstance()->LostRows(record.strTalkingId) != total)
        return {};
    wchar_t rate[32];
    swprintf(rate, 32, L"%.1f", double(submitted * 100 / total));
    std::wstring text = L"发送总数" + std::to_wstring(total) + L"条, 提交成功率" + rate + L" %, 失败" +
        std::to_wstring(total - submitted) + L"条。";
    if (submitted < total && failure != eSMStatus_Ok) {
        std::wstring reason = GetSMessageErrorText(failure);
        if (!record.strIllegalWords.empty() && failure == eSMStatus_ConsecutiveNumbers) {
            std::wstring words = record.strIllegalWords;
            if (!words.empty() && words.back() == L'|')
                words.pop_back();
            reason += L"\n" + words;
        }
        text += L"失败原因:" + reason;
    }
    return text;
}

int WriteGroupResult(const tagGroupSendPending& record, int failure, int submitted)
{
    std::wstring text = MakeGroupResultText(record, failure, submitted);
    if (text.empty())
        return 0;
    return DataBase_MSM_SaveMoreSMessageIdResult(GroupOwnerId(), record.strTalkingId, text) ? 1 : 0;
}

// ---- the send -----------------------------------------------------------------------------

int GroupSendShortMessage(tagSMSBalanceInfo* balance, const std::vector<tagGroupSendRow>& rows,
    const tagGroupSendArgs& args)
{
    if (args.strTalkingId.empty() || args.strUserName.empty() || args.strPlaceholder.empty())
        return 0;
    if (args.nRecipients < 1 || args.nRecipients > 100)
        return 0;
    std::wstring content = args.strContent;
    if (args.bSignature)
        content += L"[" + args.strUserName + L"]";
    std::wstring timed = args.bTimed ? PaddedDateTime(args.tTimedAt) : std::wstring();
    std::wstring owner = GroupOwnerId();

    MoreSMessagePtr first;
    std::wstring numbers;
    LONG lastOrg = 0;
    for (size_t i = 0; i < rows.size() && int(i) < args.nRecipients; ++i) {
        const tagGroupSendRow& row = rows[i];
        lastOrg = row.lOrgServerId;
        // The window's cells hold at most 19 characters.
        std::wstring name = Cut(row.strName, 19);
        std::wstring number = Cut(row.strNumber, 19);
        if (number.empty() || content.empty())
            continue;
        std::wstring id;
        if (!MakeSMessageId(id))
            continue;
        MoreSMessagePtr record(new tagMoreSMessage);
        record->nCount = args.nRecipients;
        record->strOAInternalID = owner;
        record->strName = name;
        record->strSessionID = args.strSessionId;
        record->strMessageId = id;
        record->strTalkingID = args.strTalkingId;
        record->strPhoneNumber = number;
        auto* sm = new tagSMessage;
        sm->bIOFlag = 1;
        sm->lBillOrgId = args.lBillOrgId;
        sm->lLMServerId = row.lLMServerId;
        sm->lOrgServerId = row.lOrgServerId;
        sm->nMessageType = row.nContactType;
        sm->strMessageContent = content;
        sm->strMessageId = id;
        sm->strOAInternalID = owner;
        sm->strPhoneNumber = number;
        sm->tLocal = CurrentRecordDate();
        sm->tServer = sm->tLocal;
        sm->strSetTimer = timed;
        record->pSMessage = sm;

        if (!numbers.empty())
            numbers += L",";
        numbers += number + L"|" + std::to_wstring(row.lMapUserId);
        DeductSmsBalance(balance, args.nUnits);
        if (!first) {
            // A first row the database refused waits at the buffer like the others, so it is
            // tried again and, when it keeps failing, counted as lost: the send's result then
            // still comes, even for a send of one.
            if (!WriteGroupRecordNow(*record))
                CSaveSendMSList::GetInstance()->Add(CopyGroupRecord(*record));
            first = std::move(record);
        } else {
            CSaveSendMSList::GetInstance()->Add(std::move(record));
        }
    }
    if (!first || numbers.empty())
        return 0;
    first->strPhoneNumber = numbers;
    tagVLMSG_SEND_SM packet {};
    CStructProc::MoreSMessageToSendSM(first.get(), &packet);
    SendGroupShortMessage(&packet, ULONG(lastOrg));
    return 1;
}

} // namespace shell
