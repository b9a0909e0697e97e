// The phone lists: the next number to dial, the connected and submitted marks, the call
// result's submission and the return of the numbers that were never dialled.
#include "QuickDialData.h"

#include "QuickDialLog.h"

#include "win/format.h"

namespace vlqd {

// Null for a task that is not found as well as for a status without a list. The pointer leads into
// the cache, so use it only under m_dataLock. Status 5, for example, gives position 1 and so
// phones[1].
std::vector<QDPhoneData>* CQuickDialData::FindList(int taskid, int status)
{
    QDTaskData* task = FindTask(taskid);
    int pos = QDPhoneListPosition(status);
    return task && pos >= 0 ? &task->phones[pos] : nullptr;
}

QDPhoneData* CQuickDialData::FindPhone(std::vector<QDPhoneData>& list, int phoneid)
{
    for (auto& p : list)
        if (p.brief.phoneid == UINT(phoneid))
            return &p;
    return nullptr;
}

// Returns the first number not yet connected: marks 1, 1, 0 give the third. Nothing is marked
// here, so the same number can come back until SetPhoneIsConnected or SetPhoneIsSubmitted is
// called for it. When none is left or the task is unknown, a worker starts and the caller gets
// phoneid 0; a status without a list starts none.
QDPhoneBrief CQuickDialData::GetNextPhoneInfo(int taskid, int status)
{
    LogPrint(L"enter func %s taskid = %d status = %d", L"CQuickDialData::GetNextPhoneInfo", taskid, status);
    Lock lock(m_dataLock);
    if (IsTaskExist(taskid)) {
        std::vector<QDPhoneData>* list = FindList(taskid, status);
        if (!list)
            return {};
        for (const auto& p : *list)
            if (p.brief.connected == 0)
                return p.brief;
    }
    StartWorker(&CQuickDialData::ThreadGetPhoneList, taskid, 0, status, 1);
    return {};
}

// Starts a fetch on every call, even with a cached list, so the copies returned are what was known
// before it.
std::vector<QDPhoneBrief> CQuickDialData::GetIntentionPhoneList(int taskid)
{
    LogPrint(L"enter func %s taskid = %d", L"CQuickDialData::GetIntentionPhoneList", taskid);
    Lock lock(m_dataLock);
    std::vector<QDPhoneBrief> briefs;
    if (std::vector<QDPhoneData>* list = FindList(taskid, EN_QD_PHONE_STATUS_HAVE_INTENTION))
        for (const auto& p : *list)
            briefs.push_back(p.brief);
    StartWorker(&CQuickDialData::ThreadGetPhoneList, taskid, 0, EN_QD_PHONE_STATUS_HAVE_INTENTION, 1);
    return briefs;
}

// Answers from the cache alone and starts no fetch.
QDPhoneBrief CQuickDialData::GetPhoneInfoById(int taskid, int status, int phoneid)
{
    LogPrint(L"enter func %s taskid = %d phoneid = %d", L"CQuickDialData::GetPhoneInfoById", taskid, phoneid);
    Lock lock(m_dataLock);
    std::vector<QDPhoneData>* list = FindList(taskid, status);
    QDPhoneData* phone = list ? FindPhone(*list, phoneid) : nullptr;
    return phone ? phone->brief : QDPhoneBrief {};
}

// dialcount.result is the fetched mark: an entry still at its default 0 is passed over and a
// worker started, while fetched counts of zero are returned as they are.
QDDialCountData CQuickDialData::GetPhoneDialInfo(int taskid, int phoneid, int status)
{
    LogPrint(L"enter func %s taskid = %d phoneid = %d", L"CQuickDialData::GetPhoneDialInfo", taskid, phoneid);
    Lock lock(m_dataLock);
    if (IsTaskExist(taskid)) {
        std::vector<QDPhoneData>* list = FindList(taskid, status);
        if (!list)
            return {};
        for (const auto& p : *list)
            if (p.brief.phoneid == UINT(phoneid) && p.dialcount.result == EN_QD_RESULT_OK)
                return p.dialcount;
    }
    StartWorker(&CQuickDialData::ThreadGetPhoneDialedInfoCount, taskid, phoneid, status, 1);
    return {};
}

// Here an empty history counts as not fetched, so a number without records starts a worker at each
// call.
std::vector<QDFollowRecord> CQuickDialData::GetPhoneFollowInfo(int taskid, int phoneid, int status)
{
    LogPrint(L"enter func %s taskid = %d phoneid = %d", L"CQuickDialData::GetPhoneFollowInfo", taskid, phoneid);
    Lock lock(m_dataLock);
    if (IsTaskExist(taskid)) {
        std::vector<QDPhoneData>* list = FindList(taskid, status);
        if (!list)
            return {};
        QDPhoneData* phone = FindPhone(*list, phoneid);
        if (phone && !phone->follow.empty())
            return phone->follow;
    }
    StartWorker(&CQuickDialData::ThreadGetDialedInfoList, taskid, phoneid, status, 1);
    return {};
}

// The number stays in its list, but GetNextPhoneInfo and CollectRecycleLists pass it over from now
// on.
void CQuickDialData::SetPhoneIsConnected(int taskid, int phoneid, int status)
{
    LogPrint(L"enter func %s taskid = %d phoneid = %d", L"CQuickDialData::SetPhoneIsConnected", taskid, phoneid);
    Lock lock(m_dataLock);
    std::vector<QDPhoneData>* list = FindList(taskid, status);
    if (QDPhoneData* phone = list ? FindPhone(*list, phoneid) : nullptr)
        phone->brief.connected = 1;
}

void CQuickDialData::SetPhoneIsSubmitted(int taskid, int phoneid, int status)
{
    LogPrint(L"enter func %s taskid = %d phoneid = %d", L"CQuickDialData::SetPhoneIsSubmitted", taskid, phoneid);
    Lock lock(m_dataLock);
    std::vector<QDPhoneData>* list = FindList(taskid, status);
    QDPhoneData* phone = list ? FindPhone(*list, phoneid) : nullptr;
    if (!phone)
        return;
    // A number with intention stays listed after a result; its cached counts and history are
    // dropped so that the next getters fetch them anew. From other lists the number is removed.
    if (status == EN_QD_PHONE_STATUS_HAVE_INTENTION) {
        phone->dialcount = {};
        phone->follow.clear();
    } else {
        // The pointer difference is the index: the third entry gives 2. Pointers into this list
        // are stale after the erase.
        list->erase(list->begin() + (phone - list->data()));
    }
}

// True means that the job was queued, not that the result was accepted. A missing link is found
// before the list is touched, so the number then stays in it.
bool CQuickDialData::SetDialedInfo(const ST_QDCallResult& result, int status, HWND hwnd)
{
    LogPrint(L"enter func %s phoneid = %u taskid = %u", L"CQuickDialData::SetDialedInfo", result.phoneid, result.taskid);
    if (!Web()) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::SetDialedInfo", 1);
        return false;
    }
    // The number leaves its list now, before the outcome is known. A result for a number
    // that already left (a page resubmitting after a failure) is still sent.
    SetPhoneIsSubmitted(int(result.taskid), int(result.phoneid), status);
    QDDialedInfoJob job;
    job.target = hwnd;
    job.data = this;
    job.phoneid = result.phoneid;
    job.taskid = result.taskid;
    job.userid = result.userid;
    job.orgid = result.orgid;
    job.duration = result.duration;
    job.connectstatus = result.connectstatus;
    job.callresult = result.callresult;
    job.dialedtime = result.dialedtime ? result.dialedtime : L"";
    job.description = result.description ? result.description : L"";
    // The job is captured by value because it can run after this call has returned; `this` is a
    // plain pointer, so the data object has to outlive the job.
    if (!m_pool.Start(vlqd::Lane::Submit, [this, job] { ThreadSetDailedInfo(job); })) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::SetDialedInfo", 2);
        return false;
    }
    return true;
}

int CQuickDialData::IsIntentionPhoneIdExist(int taskid, int phoneid)
{
    const int pos = QDPhoneListPosition(EN_QD_PHONE_STATUS_HAVE_INTENTION);
    for (auto& t : m_tasks)
        if (t.head.taskid == UINT(taskid) && FindPhone(t.phones[pos], phoneid))
            return 1;
    return 0;
}

// Gathers, task by task, the unconnected numbers of the undialled list: ids 11, 12, 13 with marks
// 0, 1, 0 give "11,13". Tasks without such numbers are left out. The user and organisation ids are
// read now, so a later send uses those of this moment.
std::vector<QDRecycleList> CQuickDialData::CollectRecycleLists(const wchar_t* caller)
{
    std::vector<QDRecycleList> lists;
    Lock lock(m_dataLock);
    for (const auto& t : m_tasks) {
        if (!Web()) {
            LogPrint(L"func %s deal failed at %d", caller, 1);
            return {};
        }
        QDRecycleList list {t.head.taskid, m_userId, m_orgId, {}};
        for (const auto& p : t.phones[0]) {
            if (p.brief.connected != 0)
                continue;
            list.phoneidlist += list.phoneidlist.empty() ? std::to_wstring(p.brief.phoneid)
                                                         : L"," + std::to_wstring(p.brief.phoneid);
        }
        if (!list.phoneidlist.empty())
            lists.push_back(std::move(list));
    }
    return lists;
}

// Works on its own copies without m_dataLock, so slow posts do not hold up the getters.
void CQuickDialData::SendRecycleLists(const std::vector<QDRecycleList>& lists)
{
    CComPtr<IVLWebLink> web = Web();
    if (!web) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::NumberRecycling", 2);
        return;
    }
    for (const auto& list : lists) {
        // The id text is duplicated into COM task memory for the call and freed once the post
        // returns.
        ST_QDPhoneCollection st {list.taskid, list.userid, list.orgid, vl::com::TaskStrDup(list.phoneidlist)};
        web->PostPhoneCollection(st);
        CoTaskMemFree(st.phoneidlist);
    }
}

// The cached lists stay unchanged, so a second call can collect the same numbers again. The
// failure codes share one name in the log: 1 no link while collecting, 2 no link while sending, 3
// job not queued.
void CQuickDialData::NumberRecycling()
{
    LogPrint(L"enter func %s", L"CQuickDialData::NumberRecycling");
    std::vector<QDRecycleList> lists = CollectRecycleLists(L"CQuickDialData::NumberRecycling");
    if (lists.empty())
        return;
    if (!m_pool.Start(vlqd::Lane::Entry, [this, lists] { SendRecycleLists(lists); }))
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::NumberRecycling", 3);
}

} // namespace vlqd
