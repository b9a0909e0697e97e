/*
 * Turns the server's answers into changes to the local contact store, the object tree and the
 * events raised to the application. OnAnswer finds the pending request by sequence number, checks
 * that the command fits it and hands the record to one handler. After login a run takes the
 * organisations one at a time: groups, then id lists of groups that lost contacts, then contact
 * pages, with each answer triggering the next request. That progress lives in m_run, which is
 * dropped after the last organisation. Answers to the user's own edits leave the run alone: they
 * change store and tree under the tree lock, save, then raise an event.
 */
#include "ContactSync.h"

#include "ContactApp.h"
#include "ContactObjects.h"
#include "ContactRecords.h"

#include "VLLogClient.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/kernel.h"

#include <algorithm>
#include <optional>

namespace vl::contacts {

namespace {

using vl::contactproto::FieldText;
using vl::contactproto::TextToInt;

// Taking the field as an array reference ties this to the fixed-size char fields of the records; a
// plain pointer does not compile here. The bytes are read as UTF-8.
template <size_t N>
std::wstring Wide(const char (&field)[N])
{
    return vl::Utf8ToWide(FieldText(field));
}

// The cast is unchecked, because the VARIANT does not say which record it points to. T is right
// only because OnAnswer has matched the command to the request type first. The record is borrowed,
// not copied, and callers treat null as an answer without a record.
template <class T>
const T* DataOf(VARIANT* v)
{
    return static_cast<const T*>(vl::com::ByRefAddress(v));
}

// Any other variant type gives null instead of a misread pointer; OnContactPages then stores an
// empty query time.
const char* TextOf(VARIANT* v)
{
    return (v && v->vt == vl::contactproto::kVtLpstr) ? static_cast<const char*>(v->byref) : nullptr;
}

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down;
    // yoe then stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0 for March,
    // 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS" ('/' also separates the
// date); seconds since 1970, or nothing when the text is not such a date-time.
std::optional<int64_t> ParseInstant(const std::wstring& text)
{
    // The index i is shared by both lambdas and only moves forward, so the order of the calls
    // below is the grammar of the text.
    size_t i = 0;
    // Reads at most digitsMax digits and succeeds if it got at least digitsMin. The digit limit
    // also keeps v far from overflow. The output is written even on failure, so it counts only
    // when the result is true.
    auto number = [&](int digitsMin, int digitsMax, int* out) {
        int n = 0, v = 0;
        while (i < text.size() && n < digitsMax && text[i] >= L'0' && text[i] <= L'9') {
            v = v * 10 + (text[i] - L'0');
            ++i;
            ++n;
        }
        *out = v;
        return n >= digitsMin;
    };
    auto sep = [&](wchar_t a, wchar_t b) {
        if (i < text.size() && (text[i] == a || text[i] == b)) {
            ++i;
            return true;
        }
        return false;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!number(4, 4, &y) || !sep(L'-', L'/') || !number(1, 2, &mo) || !sep(L'-', L'/') || !number(1, 2, &d))
        return std::nullopt;
    // The day is checked against 31, not against the length of the month. 2023-02-31 passes and
    // DaysFromCivil counts on from February, landing on 2023-03-03.
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    // Only spaces are skipped between date and time. A "T" there fails the hour below, so the
    // whole text is refused.
    while (i < text.size() && text[i] == L' ')
        ++i;
    // A date alone, with or without trailing spaces, stands for midnight because h, mi and s are
    // still 0.
    if (i < text.size()) {
        if (!number(1, 2, &h) || !sep(L':', L':') || !number(1, 2, &mi))
            return std::nullopt;
        // Seconds are optional, but a second colon commits to them: "10:30" is accepted and
        // "10:30:" is not.
        if (sep(L':', L':') && !number(1, 2, &s))
            return std::nullopt;
        while (i < text.size() && text[i] == L' ')
            ++i;
        // Text left over after the time, such as fractions of a second, makes the whole value
        // invalid instead of being ignored.
        if (i != text.size() || h > 23 || mi > 59 || s > 59)
            return std::nullopt;
    }
    return DaysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
}

} // namespace

// Each part is cut down to what the next larger unit leaves over, while hours are not wrapped into
// days. For example 3725042 ms gives 1 hour, 2 minutes, 5 seconds and 42 milliseconds.
Duration SplitDuration(DWORD ms)
{
    return {int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)};
}

std::wstring SyncDoneText(DWORD ms)
{
    const Duration d = SplitDuration(ms);
    return vl::FormatW(L"同步联系人完毕！耗时： %d小时%d分钟%d秒%d毫秒。\r\n", d.hours, d.minutes, d.seconds, d.millis);
}

// Strictly later: equal instants give false, and so does an empty or unreadable text on either
// side. Callers use it to decide whether to look for deleted contacts, so an organisation with no
// earlier query time queues no such check. With normalised texts "2024-03-02 10:00" and
// "2024-03-02" the first is 36000 seconds later, so the result is true.
bool IsLaterTime(const std::wstring& first, const std::wstring& second)
{
    if (first.empty() || second.empty())
        return false;
    const auto a = ParseInstant(ContactDBHelper::NormalizeDateTime(first.c_str()));
    const auto b = ParseInstant(ContactDBHelper::NormalizeDateTime(second.c_str()));
    return a && b && *a > *b;
}

// ---- The run --------------------------------------------------------------------------------

tagOrgInfo* ContactSyncRun::FindSyncOrg(int64_t orgId)
{
    const int64_t wanted = int64_t(int32_t(orgId));
    // The result points into an entry owned by orgs. Adding other entries leaves it valid, but
    // removing this one or clearing the list destroys it.
    for (auto& org : orgs)
        if (org->OrgServerID == wanted)
            return org.get();
    return nullptr;
}

// Does not look for an existing entry with the same id, so callers try FindSyncOrg first.
tagOrgInfo* ContactSyncRun::AddSyncOrg(int64_t orgId)
{
    auto org = std::make_unique<tagOrgInfo>();
    org->OrgServerID = orgId;
    orgs.push_back(std::move(org));
    return orgs.back().get();
}

void ContactSyncRun::RemoveSyncOrg(int64_t orgId)
{
    const int64_t wanted = int64_t(int32_t(orgId));
    auto it = std::find_if(orgs.begin(), orgs.end(), [&](const auto& o) { return o->OrgServerID == wanted; });
    if (it != orgs.end())
        orgs.erase(it);
}

// Relies on ApplyOrgList having cleared the mark on what the server listed. Called before that, it
// would also drop organisations that are still valid.
void ContactSyncRun::DropUnconfirmedOrgs()
{
    std::erase_if(orgs, [](const auto& o) { return o->Unconfirmed != 0; });
}

void ContactSyncRun::RemovePendingGroupId(int groupId)
{
    // Removes one occurrence only. A group queued twice, as the root group and again from the
    // department list, is therefore asked for twice.
    auto it = std::find(pendingGroups.begin(), pendingGroups.end(), groupId);
    if (it != pendingGroups.end())
        pendingGroups.erase(it);
}

// ---- Entry -----------------------------------------------------------------------------------

bool AnswerFitsRequest(int type, uint32_t command)
{
    using namespace vl::contactproto;
    // Handlers cast the record according to the request type, so each pair listed here is also a
    // promise about the record's type. A new request type needs its line here as well as in
    // OnAnswer, because the default refuses it.
    switch (type) {
    // Login results arrive without a packet of their own, hence the special command value.
    case kReqLoginSilent:
    case kReqLogin: return command == kNoPacket;
    case kReqJoinedOrgs: return command == AnswerOf(kJoinedOrgs);
    case kReqDepartments: return command == AnswerOf(kOrgDepartments);
    case kReqPrivateGroups: return command == AnswerOf(kPrivateGroups);
    case kReqPrivateContactIds: return command == AnswerOf(kPrivateGroupContactIds);
    case kReqDeptContactIds: return command == AnswerOf(kContactIds);
    // The paged lists come as pushes; their own answer reaches here only with a failure.
    case kReqPrivateContactPages: return command == kPrivateContactPush || command == AnswerOf(kPrivateContactPages);
    case kReqOrgContactPages: return command == kOrgContactPush || command == AnswerOf(kOrgContactPages);
    case kReqAddGroup: return command == AnswerOf(kAddGroup);
    case kReqRenameGroup: return command == AnswerOf(kModifyGroup);
    case kReqDeleteGroup: return command == AnswerOf(kDeleteGroup);
    case kReqAddContact: return command == AnswerOf(kAddContact);
    case kReqModifyContact: return command == AnswerOf(kModifyContact);
    case kReqMoveContact: return command == AnswerOf(kMoveContact);
    case kReqDeleteContact: return command == AnswerOf(kDeleteContact);
    default: return false;
    }
}

ContactDBHelper& ContactSyncStateMachine::Store()
{
    return m_app.Store();
}

// May be null. The callers here test it, and a step of the run then sends nothing.
ContactRequestManager* ContactSyncStateMachine::Requests()
{
    return m_app.Requests();
}

std::wstring ContactSyncStateMachine::User()
{
    return m_app.UserKey();
}

void ContactSyncStateMachine::OnAnswer(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra)
{
    ContactRequestManager* requests = Requests();
    PendingContactRequest* found = nullptr;
    // A negative result or sequence is not looked up at all: it is logged below and no handler
    // runs.
    if (result >= 0 && sequence >= 0 && requests)
        found = requests->FindPendingRequest(sequence);
    if (!found) {
        VLWriteLog(L"请求包错误返回：序号=%d 结果=%d", sequence, result);
        return;
    }
    // This refers to the manager's own entry, and handlers file new requests while using it. The
    // entry must therefore stay where it is until it is removed at the end.
    const PendingContactRequest& request = *found;
    // The record behind `data` is the one the command carries: read as the request's record it
    // would be another type. The request waits on for its own answer.
    if (!AnswerFitsRequest(request.type, command)) {
        VLWriteLog(L"应答命令0x%x与请求类型不符，已丢弃：序号=%d 类型=%d 结果=%d", command, sequence, request.type,
            result);
        return;
    }
    VLWriteLog(L"请求包返回：序号=%d 类型=%d 结果=%d", sequence, request.type, result);
    // Both 0 and 1 count as success for list and edit answers; OnLogin is stricter and accepts
    // only 0.
    const bool ok = result == 0 || result == 1;
    switch (request.type) {
    case kReqLoginSilent:
    case kReqLogin: OnLogin(result); break;
    case kReqJoinedOrgs: OnOrgList(result, data); break;
    case kReqDepartments: OnDepartments(request, data); break;
    case kReqPrivateGroups: OnPrivateGroups(request, data); break;
    case kReqPrivateContactIds:
    case kReqDeptContactIds: OnContactIds(request, result, data); break;
    case kReqPrivateContactPages:
    case kReqOrgContactPages: OnContactPages(request, data, extra); break;
    case kReqAddGroup: OnAddGroup(request, sequence, ok, data); break;
    case kReqRenameGroup: OnRenameGroup(request, sequence, ok); break;
    case kReqDeleteGroup: OnDeleteGroup(request, sequence, ok); break;
    case kReqAddContact: OnAddContact(request, sequence, ok, data); break;
    case kReqModifyContact: OnModifyContact(request, sequence, ok, data); break;
    case kReqMoveContact: OnMoveContact(request, sequence, ok, data); break;
    // The server reports the deletion of a contact it no longer has with 5891.
    case kReqDeleteContact: OnDeleteContact(request, sequence, ok || result == 5891); break;
    default: break;
    }
    // One page request is answered by many pushes with the same sequence number, and only the last
    // carries extra. Removing the request earlier would make the following pages look like unknown
    // answers, and they would be dropped.
    const bool pagesGoOn = (request.type == kReqPrivateContactPages || request.type == kReqOrgContactPages) && !extra;
    if (!pagesGoOn)
        requests->RemovePendingRequest(sequence);
}

// ---- Synchronisation -------------------------------------------------------------------------

void ContactSyncStateMachine::OnLogin(int result)
{
    // Kept outside the run because the elapsed time is reported after m_run has been destroyed.
    m_startTick = GetTickCount();
    if (result != 0)
        return;
    const std::wstring user = User();
    // The view states are read before the groups are deleted below, since ApplyDepartments and
    // ApplyPrivateGroups put them back on the new rows. A login during an unfinished run keeps the
    // states not yet handed back instead of reading them from a half-filled table.
    if (!m_run) {
        m_run = std::make_unique<ContactSyncRun>();
        m_run->user = user;
        Store().GetGroupViewStates(user.c_str(), &m_run->views);
    }
    m_run->orgs.clear();
    Store().GetActiveOrgs(user.c_str(), &m_run->orgs);
    // Organisation 0 is the private address book. Adding it when the store has none means the run
    // always has at least one entry to work on.
    if (!m_run->FindSyncOrg(0)) {
        tagOrgInfo* personal = m_run->AddSyncOrg(0);
        personal->Name = L"个人";
        personal->ShortName = L"个人";
        personal->SyncState = 1;
    }
    // Groups come again with the lists; the contacts stay until the id lists say otherwise.
    Store().DropGroupDeleteTrigger();
    // This must stay between dropping and recreating the trigger, so that clearing the table does
    // not set it off for every group, while later single deletions still do.
    Store().DeleteAllGroups(user.c_str());
    Store().CreateGroupDeleteTrigger();
    if (Requests())
        Requests()->RequestJoinedOrgs();
    VLWriteLog(L"发送获取所有加入的组织机构列表包！");
}

void ContactSyncStateMachine::OnOrgList(int result, VARIANT* data)
{
    if (!m_run)
        return;
    // A failed list says nothing about the organisations: the stored ones stay and the run
    // goes on with those read at login.
    const bool ok = result == 0 || result == 1;
    if (ok) {
        // The table is emptied first because ApplyOrgList inserts each confirmed organisation
        // again. DropUnconfirmedOrgs has to come last, as it judges by the marks that ApplyOrgList
        // clears.
        Store().DeleteAllOrgs(m_run->user.c_str());
        if (const auto* list = DataOf<ProtoOrgList>(data)) {
            ApplyOrgList(*list);
            m_run->DropUnconfirmedOrgs();
        }
    }
    // Reached after a failure too; otherwise the run would stop here with nothing left to wake it.
    NextOrganisation();
}

void ContactSyncStateMachine::NextOrganisation()
{
    if (!m_run || m_run->orgs.empty())
        return;
    // The front entry is the one being worked on. It stays in the list until OnContactPages
    // removes it after its last page, which brings the next one to the front.
    tagOrgInfo& org = *m_run->orgs.front();
    // SyncState follows the steps: 1 waiting, 2 group list requested, 3 id lists requested, 4
    // contact pages requested. OnDepartments and OnPrivateGroups apply a list only in state 2.
    org.SyncState = 2;
    if (org.OrgServerID == 0) {
        if (Requests())
            Requests()->RequestPrivateGroups();
        VLWriteLog(L"发送获取私有联系人组列表包！");
    } else {
        if (Requests())
            Requests()->RequestDepartments(vl::FormatW(L"%I64d", (long long)org.OrgServerID), int(org.OrgServerID));
        VLWriteLog(L"发送获取组织机构部门列表包！机构ID = %d", int(org.OrgServerID));
    }
}

void ContactSyncStateMachine::RequestIdsOrPages(tagOrgInfo& org, bool privateBook)
{
    ContactRequestManager* requests = Requests();
    const int orgId = int(org.OrgServerID);
    // Sends exactly one request per call. The group stays at the front of the queue until
    // OnContactIds has handled its answer and calls back here. With groups 5 and 9 queued the
    // order is ids of 5, ids of 9, then the pages.
    if (!m_run->pendingGroups.empty()) {
        org.SyncState = 3;
        const int group = m_run->pendingGroups.front();
        if (privateBook) {
            if (requests)
                requests->RequestPrivateContactIds(group, 0);
            VLWriteLog(L"发送获取私有联系人ID列表包！部门ID = %d", group);
        } else {
            const std::wstring deptText = vl::FormatW(L"%d", group);
            if (requests)
                requests->RequestDeptContactIds(deptText, orgId, 0);
            VLWriteLog(L"发送获取组织机构联系人ID列表包！机构ID = %d, 部门ID = %s", orgId, deptText.c_str());
        }
        return;
    }
    org.SyncState = 4;
    if (privateBook) {
        if (requests)
            requests->RequestPrivateContactPages(kPageSize, org.LastQueryTime);
        VLWriteLog(L"发送异步获取私有联系人列表包！");
    } else {
        if (requests)
            requests->RequestOrgContactPages(vl::FormatW(L"%I64d", (long long)org.OrgServerID), kPageSize,
                org.LastQueryTime);
        VLWriteLog(L"发送异步获取组织机构联系人列表包！机构ID = %d", orgId);
    }
}

void ContactSyncStateMachine::OnDepartments(const PendingContactRequest& request, VARIANT* data)
{
    if (!m_run)
        return;
    tagOrgInfo* org = m_run->FindSyncOrg(request.orgId);
    if (!org)
        return;
    // A list that arrives when the organisation is past this state is not applied again.
    if (org->SyncState == 2) {
        // Must run before ApplyDepartments: it clears the queue left from the previous
        // organisation, and ApplyDepartments only appends to it.
        CheckOrgDeletions(*org);
        if (const auto* list = DataOf<ProtoDeptList>(data))
            ApplyDepartments(*list, org->LastQueryTime);
    }
    RequestIdsOrPages(*org, false);
}

void ContactSyncStateMachine::OnPrivateGroups(const PendingContactRequest& request, VARIANT* data)
{
    if (request.orgId != 0 || !m_run)
        return;
    tagOrgInfo* org = m_run->FindSyncOrg(0);
    if (!org || org->SyncState != 2)
        return;
    if (const auto* list = DataOf<ProtoGroupList>(data))
        ApplyPrivateGroups(*list, org->LastQueryTime);
    else
        m_run->pendingGroups.clear(); // nothing is known to have lost contacts
    RequestIdsOrPages(*org, true);
}

void ContactSyncStateMachine::OnContactIds(const PendingContactRequest& request, int result, VARIANT* data)
{
    const bool privateBook = request.type == kReqPrivateContactIds;
    if (!m_run || (privateBook && request.orgId != 0))
        return;
    tagOrgInfo* org = m_run->FindSyncOrg(privateBook ? 0 : request.orgId);
    if (!org || m_run->pendingGroups.empty())
        return;
    const int orgId = int(org->OrgServerID);
    // The answer itself is not matched to a group. It belongs to the front one because
    // RequestIdsOrPages asks for that one and sends the next request only after this handler.
    const int group = m_run->pendingGroups.front();
    // Only a list the server gave says which contacts are gone; a failed answer deletes
    // nothing.
    const bool ok = result == 0 || result == 1;
    if (ok) {
        // What is stored but missing from the server's list has been deleted there. With 11, 12
        // and 13 stored and 11 and 13 listed, only 12 is deleted; an empty list removes all three.
        std::vector<int> stored;
        Store().GetGroupContactIds(m_run->user.c_str(), orgId, group, &stored);
        if (const auto* ids = DataOf<ProtoIdList>(data)) {
            std::erase_if(stored, [&](int id) {
                return std::find(ids->begin(), ids->end(), uint32_t(id)) != ids->end();
            });
        }
        for (int id : stored)
            Store().DeleteContact(m_run->user.c_str(), orgId, id);
    }
    // Done after a failed answer as well. Otherwise the same group would be requested again
    // without end.
    m_run->RemovePendingGroupId(group);
    RequestIdsOrPages(*org, privateBook);
}

void ContactSyncStateMachine::OnContactPages(const PendingContactRequest& request, VARIANT* data, VARIANT* extra)
{
    const bool privateBook = request.type == kReqPrivateContactPages;
    if ((privateBook && request.orgId != 0) || !m_run)
        return;
    if (privateBook) {
        if (const auto* page = DataOf<ProtoContactList>(data))
            SavePrivateContacts(*page);
    } else if (const auto* page = DataOf<ProtoOrgContactList>(data)) {
        SaveOrgContacts(*page);
    }
    // Without extra more pages will follow, so this page is saved and the organisation stays
    // current.
    if (!extra)
        return;
    const char* stamp = TextOf(extra);
    int64_t orgId = 0;
    if (!privateBook) {
        tagOrgInfo* org = m_run->FindSyncOrg(request.orgId);
        if (!org)
            return;
        // Copied out because RemoveSyncOrg below destroys the entry that org points to.
        orgId = org->OrgServerID;
    }
    // Written only once the last page is in. If the run breaks off earlier, the old time remains
    // and the next run asks again from there, so no change is skipped.
    Store().UpdateOrgQueryTime(m_run->user.c_str(), int(orgId), stamp ? stamp : "");
    m_run->RemoveSyncOrg(orgId);
    if (!m_run->orgs.empty()) {
        NextOrganisation();
        return;
    }
    // From here on, late synchronisation answers find no run and return early.
    m_run.reset();
    // What the run wrote reaches the file before anyone hears that it is done.
    m_app.SaveStore();
    m_app.StartCompletionThread(m_startTick);
}

void ContactSyncStateMachine::ApplyOrgList(const ProtoOrgList& list)
{
    const wchar_t* user = m_run->user.c_str();
    // The private book is not expected in the server's list, so it is confirmed by hand;
    // DropUnconfirmedOrgs could otherwise remove it. Its row also has to be written again because
    // OnOrgList has just emptied the table.
    if (tagOrgInfo* personal = m_run->FindSyncOrg(0)) {
        personal->Unconfirmed = 0;
        Store().InsertOrg(user, personal);
    }
    for (const ProtoOrgRecord& record : list) {
        // strtoll needs a terminated string, hence the copy.
        const std::string idText(FieldText(record.orgId));
        const int64_t id = std::strtoll(idText.c_str(), nullptr, 10);
        tagOrgInfo* org = m_run->FindSyncOrg(id);
        if (!org)
            org = m_run->AddSyncOrg(id);
        // A known entry is updated in place, so its LastQueryTime from the store survives and
        // still decides which changes are fetched.
        org->GroupServerID = TextToInt(FieldText(record.rootGroupId));
        org->Status = record.enabled;
        org->SyncState = 1;
        org->Name = Wide(record.name);
        org->ShortName = Wide(record.shortName);
        org->DelContactTime = Wide(record.delContactTime);
        org->Unconfirmed = 0;
        Store().InsertOrg(user, org);
    }
}

void ContactSyncStateMachine::CheckOrgDeletions(const tagOrgInfo& org)
{
    if (org.OrgServerID == 0)
        return;
    // Only the root group is judged here, by the organisation's own deletion time; the other
    // departments carry theirs in the department list.
    m_run->pendingGroups.clear();
    if (IsLaterTime(org.DelContactTime, org.LastQueryTime))
        m_run->pendingGroups.push_back(org.GroupServerID);
}

void ContactSyncStateMachine::ApplyDepartments(const ProtoDeptList& list, const std::wstring& lastQuery)
{
    for (const ProtoDeptRecord& source : list) {
        // The list belongs to the caller and is const, so the local view state goes into a copy.
        ProtoDeptRecord record = source;
        const int deptId = TextToInt(FieldText(record.deptId));
        const int orgId = TextToInt(FieldText(record.orgId));
        if (IsLaterTime(Wide(record.delContactTime), lastQuery))
            m_run->pendingGroups.push_back(deptId);
        // The match needs both ids, since the saved states of all organisations share one list. A
        // state is erased once used, so it is applied to one row only.
        auto view = std::find_if(m_run->views.begin(), m_run->views.end(),
            [&](const tagGroupViewState& v) { return v.OrgServerID == orgId && v.GroupServerID == deptId; });
        if (view != m_run->views.end()) {
            record.collapse = view->Expanded;
            m_run->views.erase(view);
        }
        Store().InsertOrgGroup(m_run->user.c_str(), &record);
    }
}

void ContactSyncStateMachine::ApplyPrivateGroups(const ProtoGroupList& list, const std::wstring& lastQuery)
{
    // Private groups have no CheckOrgDeletions step, so the queue is cleared here before the first
    // group is added.
    m_run->pendingGroups.clear();
    for (const ProtoGroupRecord& source : list) {
        ProtoGroupRecord record = source;
        const int groupId = int(record.groupId);
        if (IsLaterTime(Wide(record.delContactTime), lastQuery))
            m_run->pendingGroups.push_back(groupId);
        auto view = std::find_if(m_run->views.begin(), m_run->views.end(),
            [&](const tagGroupViewState& v) { return v.OrgServerID == 0 && v.GroupServerID == groupId; });
        if (view != m_run->views.end()) {
            // Unlike departments, private groups also take back their stored order, which replaces
            // the one the server sent.
            record.order = view->Order;
            record.collapse = view->Expanded;
            m_run->views.erase(view);
        }
        Store().InsertPrivateGroup(m_run->user.c_str(), &record);
    }
}

void ContactSyncStateMachine::SavePrivateContacts(const ProtoContactList& page)
{
    Store().SavePrivateContactPage(m_run->user.c_str(), page);
}

void ContactSyncStateMachine::SaveOrgContacts(const ProtoOrgContactList& page)
{
    Store().SaveOrgContactPage(m_run->user.c_str(), page);
}

// ---- The user's changes ----------------------------------------------------------------------

namespace {

template <class Itf>
CComPtr<Itf> As(IDispatch* object)
{
    // A failed QueryInterface leaves the pointer null, so a missing object and one of the wrong
    // type look the same to callers. On success the result holds its own reference.
    CComPtr<Itf> itf;
    if (object)
        object->QueryInterface(__uuidof(Itf), reinterpret_cast<void**>(&itf));
    return itf;
}

// The stored group, order and public flag of a contact: the server's modify answer does not
// carry them, and the row must not lose its place.
struct Placement {
    int group = 0;
    int order = 0;
    int publicFlag = 0;
};

Placement StoredPlacement(ContactDBHelper& store, const wchar_t* user, int orgId, int contactId)
{
    Placement p;
    store.SelectContactPlacement(user, orgId, contactId, &p.group, &p.order, &p.publicFlag);
    return p;
}

} // namespace

void ContactSyncStateMachine::OnAddGroup(const PendingContactRequest& request, int sequence, bool ok, VARIANT* data)
{
    // Success without a record is treated as a failure, since the new group's id is known only
    // from there.
    const auto* added = DataOf<ProtoAddResult>(data);
    if (!ok || !added) {
        m_app.FireDepartmentEvent(eVLCONTACT_Event_Type_AddGroup, eVLCONTACT_Event_Result_AddGroup_Failed, nullptr,
            ULONG(sequence));
        return;
    }
    const int newId = int(added->newId);
    VLWriteLog(L"新增联系人组成功，组ID：%d", newId);
    CComPtr<IDepartment> dept;
    {
        // The lock covers tree and store together, so other holders see both changed or neither.
        // It is released before the save and the event, so a listener may take it itself.
        TreeGuard tree(TreeMutex());
        if (CComPtr<IOrg> org = As<IOrg>(request.object)) {
            if (auto made = NewObject<CDepartment>()) {
                tagGroupInfo group;
                group.OrgServerID = request.orgId;
                group.ParentGroupServerID = -1;
                group.GroupServerID = newId;
                group.GroupName = request.name;
                made->Init(m_app.OwnerLink(), group);
                // dept takes its own reference; the object therefore outlives made and can be
                // passed on in the event.
                dept = static_cast<IDepartment*>(made.p);
                org->AddDepartmentObject(dept);
                dept->put_ParentOrg(org);
            }
        }
        // The row is written even if the organisation object is not available; the event then
        // carries a null department.
        tagGroupInfo row;
        row.OrgServerID = request.orgId;
        row.GroupServerID = newId;
        row.GroupName = request.name;
        Store().InsertGroup(User().c_str(), &row);
    }
    tagDepartmentEventInfo info {request.orgId, newId, dept};
    // An answered change is the user's own work: it reaches the file now, not at release,
    // so that a crash or a kill afterwards cannot take it back.
    m_app.SaveStore();
    m_app.FireDepartmentEvent(eVLCONTACT_Event_Type_AddGroup, eVLCONTACT_Event_Result_AddGroup_Succeeded, &info,
        ULONG(sequence));
}

void ContactSyncStateMachine::OnRenameGroup(const PendingContactRequest& request, int sequence, bool ok)
{
    if (!ok) {
        m_app.FireDepartmentEvent(eVLCONTACT_Event_Type_ModifyGroup, eVLCONTACT_Event_Result_ModifyGroup_Failed,
            nullptr, ULONG(sequence));
        return;
    }
    CComPtr<IDepartment> dept;
    {
        TreeGuard tree(TreeMutex());
        Store().RenameGroup(User().c_str(), request.orgId, request.groupId, request.name.c_str());
        // The object is optional: the stored name has already changed, and only the live tree is
        // skipped without it.
        dept = As<IDepartment>(request.object);
        if (dept) {
            CComBSTR name(request.name);
            dept->put_DepartmentName(name);
        }
    }
    tagDepartmentEventInfo info {request.orgId, request.groupId, dept};
    m_app.SaveStore();
    m_app.FireDepartmentEvent(eVLCONTACT_Event_Type_ModifyGroup, eVLCONTACT_Event_Result_ModifyGroup_Succeeded, &info,
        ULONG(sequence));
}

void ContactSyncStateMachine::OnDeleteGroup(const PendingContactRequest& request, int sequence, bool ok)
{
    if (!ok) {
        m_app.FireDepartmentEvent(eVLCONTACT_Event_Type_DeleteGroup, eVLCONTACT_Event_Result_DeleteGroup_Failed,
            nullptr, ULONG(sequence));
        return;
    }
    {
        TreeGuard tree(TreeMutex());
        Store().DeleteGroup(User().c_str(), request.orgId, request.groupId);
        // This reference keeps the department alive while the lists below let go of theirs.
        if (CComPtr<IDepartment> dept = As<IDepartment>(request.object)) {
            CComPtr<IOrg> org;
            CComPtr<IDepartment> parent;
            CComPtr<IDepartmentCollect> list;
            if (dept->get_ParentOrg(&org) == S_OK && org && org->GetDepCollect(&list) == S_OK && list)
                list->Remove(dept);
            // Needed before each reuse of list: CComPtr expects to be empty when its address is
            // passed as an output, and the old reference would leak otherwise.
            list.Release();
            if (dept->get_ParentDepartment(&parent) == S_OK && parent && parent->GetSubDepCollect(&list) == S_OK
                && list)
                list->Remove(dept);
            list.Release();
            // Subgroups and contacts are emptied as well, so anyone still holding this department
            // does not see its former content.
            if (dept->GetSubDepCollect(&list) == S_OK && list)
                list->RemoveAll(VARIANT_TRUE);
            CComPtr<IContactCollect> contacts;
            if (dept->GetContactCollect(&contacts) == S_OK && contacts)
                contacts->RemoveAll();
        }
    }
    tagDepartmentEventInfo info {request.orgId, request.groupId, nullptr};
    m_app.SaveStore();
    m_app.FireDepartmentEvent(eVLCONTACT_Event_Type_DeleteGroup, eVLCONTACT_Event_Result_DeleteGroup_Succeeded, &info,
        ULONG(sequence));
}

void ContactSyncStateMachine::OnAddContact(const PendingContactRequest& request, int sequence, bool ok,
    VARIANT* data)
{
    const auto* added = DataOf<ProtoAddResult>(data);
    if (!ok || !added) {
        m_app.FireContactEvent(eVLCONTACT_Event_Type_AddContact, eVLCONTACT_Event_Result_AddContact_Failed, nullptr,
            ULONG(sequence));
        return;
    }
    const int newId = int(added->newId);
    VLWriteLog(L"新增联系人成功，联系人ID：%d", newId);
    CComPtr<IContact> contact;
    {
        TreeGuard tree(TreeMutex());
        if (CComPtr<IDepartment> dept = As<IDepartment>(request.object)) {
            if (auto made = NewObject<CContact>()) {
                tagContactLoadRow row;
                row.Info.nOrgServerID = request.orgId;
                row.Info.nGroupServerID = request.groupId;
                row.Info.nLMServerID = newId;
                row.Info.nPublicFlag = 7; // a new contact's own default until the next synchronisation
                // This copy is released right after Init, so Init has to duplicate whatever it
                // keeps.
                CopyContactInfo(&row.Info.ContactContent, request.content.get());
                made->Init(m_app.OwnerLink(), row, eContactType_Normal);
                FreeContactInfo(&row.Info.ContactContent);
                contact = static_cast<IContact*>(made.p);
                CComPtr<IOrg> org;
                if (dept->get_ParentOrg(&org) == S_OK && org)
                    contact->put_Org(org);
                dept->AddContactObject(contact);
                contact->put_Department(dept);
            }
        }
        tagContactStoreInfo row;
        row.nOrgServerID = request.orgId;
        row.nGroupServerID = request.groupId;
        row.nLMServerID = newId;
        // A plain struct copy: the strings still belong to request.content and must not be freed
        // through row. They stay valid because OnAnswer removes the request only after this
        // handler.
        if (request.content)
            row.ContactContent = *request.content;
        Store().InsertContact(User().c_str(), &row);
    }
    tagContactEventInfo info {request.orgId, request.groupId, 0, newId, eContactType_Normal, contact};
    m_app.SaveStore();
    m_app.FireContactEvent(eVLCONTACT_Event_Type_AddContact, eVLCONTACT_Event_Result_AddContact_Succeeded, &info,
        ULONG(sequence));
}

void ContactSyncStateMachine::OnModifyContact(const PendingContactRequest& request, int sequence, bool ok,
    VARIANT* data)
{
    // The record only has to be present; its content is not read. The new values come from the
    // request.
    if (!ok || !data || !data->byref) {
        m_app.FireContactEvent(eVLCONTACT_Event_Type_ModifyContact, eVLCONTACT_Event_Result_ModifyContact_Failed,
            nullptr, ULONG(sequence));
        return;
    }
    CComPtr<IContact> contact;
    LONG groupId = 0;
    {
        TreeGuard tree(TreeMutex());
        _structVLLM_CONTACTINFO* content = request.content.get();
        // The server writes a birthday as a date and a time joined by "T", with fractions.
        if (content && content->pBirthday) {
            std::wstring birthday = content->pBirthday;
            std::replace(birthday.begin(), birthday.end(), L'T', L' ');
            // Cuts after the seconds and leaves shorter text unpadded: "1990-05-01T00:00:00.000"
            // becomes "1990-05-01 00:00:00". The change is made in the request's content, so both
            // the live contact and the stored row get it.
            birthday.resize(std::min<size_t>(birthday.size(), 19));
            CoTaskMemFree(content->pBirthday);
            // The field is released with CoTaskMemFree, so its replacement must come from the same
            // allocator.
            content->pBirthday = TaskCopy(birthday);
        }
        const std::wstring user = User();
        // The stored placement is the fallback. If the live contact is available, its group, order
        // and public flag replace it below.
        Placement place = StoredPlacement(Store(), user.c_str(), request.orgId, request.contactId);
        contact = As<IContact>(request.object);
        if (contact) {
            if (content)
                contact->SetContactContent(content);
            contact->get_GroupServerID(&groupId);
            LONG order = 0, publicFlag = 0;
            contact->get_SortOrder(&order);
            contact->get_PublicFlag(&publicFlag);
            place = {int(groupId), int(order), int(publicFlag)};
        }
        tagContactStoreInfo row;
        row.nOrgServerID = request.orgId;
        row.nGroupServerID = place.group;
        row.nLMServerID = request.contactId;
        row.nOrder = place.order;
        row.nPublicFlag = place.publicFlag;
        if (content)
            row.ContactContent = *content;
        Store().UpdateContact(user.c_str(), &row);
    }
    // groupId is filled from the live contact only, so it is 0 in the event when there is none.
    tagContactEventInfo info {request.orgId, groupId, 0, request.contactId, emContactType(0), contact};
    m_app.SaveStore();
    m_app.FireContactEvent(eVLCONTACT_Event_Type_ModifyContact, eVLCONTACT_Event_Result_ModifyContact_Succeeded, &info,
        ULONG(sequence));
}

void ContactSyncStateMachine::OnMoveContact(const PendingContactRequest& request, int sequence, bool ok,
    VARIANT* data)
{
    if (!ok || !data || !data->byref) {
        m_app.FireContactEvent(eVLCONTACT_Event_Type_MoveContact, eVLCONTACT_Event_Result_MoveContact_Failed, nullptr,
            ULONG(sequence));
        return;
    }
    LONG oldGroup = 0;
    {
        TreeGuard tree(TreeMutex());
        if (CComPtr<IContact> contact = As<IContact>(request.object)) {
            CComPtr<IDepartment> oldDept;
            CComPtr<IContactCollect> list;
            // The old group has to be read and the contact taken off its list before
            // put_Department below changes the link. The local pointer keeps the contact alive
            // between the two lists.
            if (contact->get_Department(&oldDept) == S_OK && oldDept) {
                oldDept->get_GroupServerID(&oldGroup);
                if (oldDept->GetContactCollect(&list) == S_OK && list)
                    list->Remove(contact);
            }
            CComPtr<IOrg> org;
            CComPtr<IDepartmentCollect> deps;
            CComPtr<IDepartment> target;
            if (contact->get_Org(&org) == S_OK && org && org->GetDepCollect(&deps) == S_OK && deps
                && deps->FindDepartmentByID(request.groupId, &target) == S_OK && target) {
                target->AddContactObject(contact);
                contact->put_Department(target);
            }
            // Set even if the target department is not in the tree, in step with the stored row,
            // which is moved in any case.
            contact->put_GroupServerID(request.groupId);
        }
        Store().MoveContactToGroup(User().c_str(), request.orgId, request.contactId, request.groupId);
    }
    // Here the second and third values are the old and the new group; the other contact events
    // leave the third at 0.
    tagContactEventInfo info {request.orgId, oldGroup, request.groupId, request.contactId, emContactType(0), nullptr};
    m_app.SaveStore();
    m_app.FireContactEvent(eVLCONTACT_Event_Type_MoveContact, eVLCONTACT_Event_Result_MoveContact_Succeeded, &info,
        ULONG(sequence));
}

void ContactSyncStateMachine::OnDeleteContact(const PendingContactRequest& request, int sequence, bool ok)
{
    if (!ok) {
        m_app.FireContactEvent(eVLCONTACT_Event_Type_DeleteContact, eVLCONTACT_Event_Result_DeleteContact_Failed,
            nullptr, ULONG(sequence));
        return;
    }
    LONG groupId = 0;
    {
        TreeGuard tree(TreeMutex());
        if (CComPtr<IContact> contact = As<IContact>(request.object)) {
            Store().DeleteContact(User().c_str(), request.orgId, request.contactId);
            // Read for the event, which carries no contact object and can name the group only by
            // this id.
            contact->get_GroupServerID(&groupId);
            CComPtr<IOrg> org;
            CComPtr<IDepartment> dept;
            CComPtr<IContactCollect> list;
            // The contact is listed both by the organisation and by its department, so it has to
            // be removed from each.
            if (contact->get_Org(&org) == S_OK && org && org->GetContactCollect(&list) == S_OK && list)
                list->Remove(contact);
            list.Release();
            if (contact->get_Department(&dept) == S_OK && dept && dept->GetContactCollect(&list) == S_OK && list)
                list->Remove(contact);
        }
    }
    tagContactEventInfo info {request.orgId, groupId, 0, request.contactId, emContactType(0), nullptr};
    m_app.SaveStore();
    m_app.FireContactEvent(eVLCONTACT_Event_Type_DeleteContact, eVLCONTACT_Event_Result_DeleteContact_Succeeded, &info,
        ULONG(sequence));
}

} // namespace vl::contacts
