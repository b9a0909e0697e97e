// The workers: one web request each, merged into the cache under the data lock, with a
// message to the registered page only when the cache changed. Answers the service did not
// give (result 0), or whose counts do not fit their arrays, leave the cache as it was.
#include "QuickDialData.h"

#include "QuickDialLog.h"

#include "WebLink_records.h"

#include <algorithm>
#include <unordered_set>

namespace vlqd {

namespace {

std::wstring W(const wchar_t* s)
{
    return s ? s : L"";
}

// The web client's answers, freed on every path by their owners.
template <class Owned>
struct ArrayAnswer {
    Owned a;
    // The service answered, and the count fits the array.
    bool Usable() const { return a->result != EN_QD_RESULT_NONE && (a->nsize == 0 || a->dataarray); }
    auto begin() const { return weblink::Items(*a).begin(); }
    auto end() const { return weblink::Items(*a).end(); }
    ULONG size() const { return ULONG(weblink::Items(*a).size()); }
};

struct DialInfoAnswer {
    weblink::CPhoneDialInfo a;
    bool Usable() const { return a->result != EN_QD_RESULT_NONE; }
};

struct ProgressAnswer {
    ST_QDTaskProgress a {};
    bool Usable() const { return a.result != EN_QD_RESULT_NONE; }
};

// Messages per list position.
constexpr int kPhoneInfoKeys[kQDPhoneListCount] = {QD_KEY_DIAL_UNDIAL, QD_KEY_INTENTION_CLIENT,
    QD_KEY_DIAL_UNCONVENIENCE, QD_KEY_DIAL_SHUTDOWN, QD_KEY_DIAL_BUSY, QD_KEY_DIAL_NOANSWER};
constexpr int kDialPageKeys[kQDPhoneListCount] = {QD_KEY_DIAL_UNDIAL, QD_KEY_DIAL_INTENTION, QD_KEY_DIAL_UNCONVENIENCE,
    QD_KEY_DIAL_SHUTDOWN, QD_KEY_DIAL_BUSY, QD_KEY_DIAL_NOANSWER};

#define QD_FAIL(name, step)                                      \
    do {                                                         \
        LogPrint(L"func %s deal failed at %d", name, step);      \
        return 1;                                                \
    } while (0)

} // namespace

template <class Answer, class Ask>
bool CQuickDialData::Fetch(const wchar_t* name, Answer& answer, Ask&& ask)
{
    LogPrint(L"enter func %s", name);
    CComPtr<IVLWebLink> web = Web();
    int failed = 0;
    if (!web)
        failed = 1;
    else if (ask(*web) != S_OK)
        failed = 2;
    else if (!answer.Usable())
        failed = 3;
    if (failed)
        LogPrint(L"func %s deal failed at %d", name, failed);
    return !failed;
}

UINT CQuickDialData::ThreadGetTaskList()
{
    const wchar_t* name = L"CQuickDialData::ThreadGetTaskList";
    ArrayAnswer<weblink::CTaskArray> answer;
    if (!Fetch(name, answer, [&](IVLWebLink& web) {
            HRESULT hr = web.GetTaskList(m_userId, m_orgId, answer.a.get());
            LogPrint(L"func %s info:dataarray->nsize = %d", name, int(answer.a->nsize));
            return hr;
        }))
        return 1;

    Lock lock(m_dataLock);
    bool changed = answer.size() == 0;
    for (const ST_QDTask& t : answer) {
        if (IsTaskExist(int(t.taskid)))
            continue;
        QDTaskData task;
        task.head = {t.taskid, W(t.taskname), W(t.createusername), W(t.createtime), t.ispublic, t.totalphonenum,
            t.totalmembernum};
        m_tasks.push_back(std::move(task));
        changed = true;
    }
    auto listed = [&](UINT id) {
        return std::any_of(answer.begin(), answer.end(), [id](const ST_QDTask& t) { return t.taskid == id; });
    };
    auto gone = std::remove_if(m_tasks.begin(), m_tasks.end(), [&](const QDTaskData& t) { return !listed(t.head.taskid); });
    if (gone != m_tasks.end()) {
        m_tasks.erase(gone, m_tasks.end());
        changed = true;
    }
    if (changed) {
        std::stable_sort(m_tasks.begin(), m_tasks.end(),
            [](const QDTaskData& a, const QDTaskData& b) { return a.head.createtime > b.head.createtime; });
        m_notify.Post(QD_KEY_MAINFRAME, WM_QD_UPDATE_TASK_LIST);
    }
    if (m_tasks.empty())
        m_notify.Post(QD_KEY_MAINFRAME, WM_QD_CUR_ORG_HAVE_NO_TASK);
    return 0;
}

UINT CQuickDialData::ThreadGetPhoneList(const QDWorkerRequest& request)
{
    const wchar_t* name = L"CQuickDialData::ThreadGetPhoneList";
    const int s = request.status;
    INT size = 1;
    EN_QDPhoneStatus sent = EN_QDPhoneStatus(s);
    if (s == EN_QD_PHONE_STATUS_UNDIAL)
        sent = EN_QD_PHONE_STATUS_UNALLOCATE; // the service allocates one new number
    else if (s == EN_QD_PHONE_STATUS_HAVE_INTENTION)
        size = -1;
    ArrayAnswer<weblink::CPhoneInfoArray> answer;
    if (!Fetch(name, answer, [&](IVLWebLink& web) {
            return web.GetPhoneList(request.taskid, m_userId, m_orgId, size, sent, answer.a.get());
        }))
        return 1;
    if (answer.size() == 0 && s == EN_QD_PHONE_STATUS_UNDIAL) {
        LogPrint(L"func %s deal failed at %d: no number left in task %d", name, 4, request.taskid);
        m_clock->Pause(500);
        m_notify.Post(QD_KEY_MAINFRAME, WM_QD_TASK_PHONE_NUM_IS_OVER);
        return 1;
    }

    Lock lock(m_dataLock);
    if (!IsTaskExist(request.taskid))
        QD_FAIL(name, 5);
    std::vector<QDPhoneData>* list = FindList(request.taskid, s);
    if (!list)
        return 0; // a status without a list appends nothing
    // The intention list takes only numbers it does not hold yet (nor one this answer brought
    // twice); its ids are looked up in a set rather than by walking the list per number.
    std::unordered_set<UINT> intention;
    if (s == EN_QD_PHONE_STATUS_HAVE_INTENTION)
        for (const auto& p : *list)
            intention.insert(p.brief.phoneid);
    size_t appended = 0;
    for (const ST_QDPhoneInfo& p : answer) {
        if (s == EN_QD_PHONE_STATUS_HAVE_INTENTION && !intention.insert(p.phoneid).second)
            continue;
        QDPhoneData phone;
        phone.brief = {0, p.phoneid, p.batchid, W(p.username), W(p.phonenum), W(p.description), W(p.province),
            W(p.city), p.channal, p.phonetype, p.ispublic};
        list->push_back(std::move(phone));
        ++appended;
    }
    if (appended) {
        const int pos = QDPhoneListPosition(s);
        m_notify.Post(kPhoneInfoKeys[pos], WM_QD_UPDATE_PHONE_INFO + UINT(pos));
    }
    return 0;
}

UINT CQuickDialData::ThreadGetPhoneStatusCount(const QDWorkerRequest& request)
{
    const wchar_t* name = L"CQuickDialData::ThreadGetPhoneStatusCount";
    ArrayAnswer<weblink::CPhoneStatusCountArray> answer;
    if (!Fetch(name, answer,
            [&](IVLWebLink& web) { return web.GetPhoneStatusCount(request.taskid, m_userId, m_orgId, answer.a.get()); }))
        return 1;
    UINT counts[9] = {};
    for (const ST_QDPhoneStatusCount& c : answer)
        if (c.phonestatus >= EN_QD_PHONE_STATUS_UNALLOCATE && c.phonestatus <= EN_QD_PHONE_STATUS_UNCONVENIENCE)
            counts[c.phonestatus + 1] = c.num;

    Lock lock(m_dataLock);
    QDTaskData* task = FindTask(request.taskid);
    if (!task)
        QD_FAIL(name, 4);
    if (std::equal(std::begin(counts), std::end(counts), std::begin(task->counts.count)) &&
        task->counts.taskname == task->head.taskname)
        return 0;
    task->counts.taskname = task->head.taskname;
    std::copy(std::begin(counts), std::end(counts), std::begin(task->counts.count));
    m_notify.Post(QD_KEY_FOLLOWUP, WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT);
    m_notify.Post(QD_KEY_STATISTICS, WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT);
    return 0;
}

UINT CQuickDialData::ThreadGetPhoneDialedInfoCount(const QDWorkerRequest& request)
{
    const wchar_t* name = L"CQuickDialData::ThreadGetPhoneDialedInfoCount";
    DialInfoAnswer answer;
    if (!Fetch(name, answer, [&](IVLWebLink& web) {
            return web.GetPhoneDialedInfoCount(request.phoneid, m_orgId, request.taskid, m_userId, answer.a.get());
        }))
        return 1;

    Lock lock(m_dataLock);
    std::vector<QDPhoneData>* list = FindList(request.taskid, request.status);
    if (!list)
        QD_FAIL(name, 4);
    bool updated = false;
    for (auto& p : *list) {
        if (p.brief.phoneid != UINT(request.phoneid))
            continue;
        p.dialcount = {answer.a->result, answer.a->connecttime, answer.a->dialedtime, W(answer.a->lastdialtime)};
        updated = true;
    }
    if (updated) {
        const int pos = QDPhoneListPosition(request.status);
        m_notify.Post(kDialPageKeys[pos], WM_QD_UPDATE_PHONE_DIAL_INFO + UINT(pos));
    }
    return 0;
}

UINT CQuickDialData::ThreadGetTaskProgress(const QDWorkerRequest& request)
{
    const wchar_t* name = L"CQuickDialData::ThreadGetTaskProgress";
    ProgressAnswer progress;
    if (!Fetch(name, progress,
            [&](IVLWebLink& web) { return web.GetTaskProgress(request.taskid, m_userId, m_orgId, &progress.a); }))
        return 1;
    const ST_QDTaskProgress& answer = progress.a;

    Lock lock(m_dataLock);
    QDTaskData* task = FindTask(request.taskid);
    if (!task)
        QD_FAIL(name, 4);
    QDTaskProgressData& cached = task->progress;
    if (cached.totalnum == answer.totalnum && cached.totalfinishednum == answer.totalfinishednum &&
        cached.selffinishednum == answer.selffinishednum)
        return 0;
    cached.totalnum = answer.totalnum;
    cached.totalfinishednum = answer.totalfinishednum;
    cached.selffinishednum = answer.selffinishednum;
    m_notify.Post(QD_KEY_TASK, WM_QD_UPDATE_TASK_PROGRESS);
    return 0;
}

UINT CQuickDialData::ThreadGetDialedInfoRank(const QDWorkerRequest& request)
{
    const wchar_t* name = L"CQuickDialData::ThreadGetDialedInfoRank";
    const int t = request.extra;
    ArrayAnswer<weblink::CRankArray> answer;
    if (!Fetch(name, answer,
            [&](IVLWebLink& web) { return web.GetDialedInfoRank(request.taskid, m_orgId, EN_QDRankTarget(t), answer.a.get()); }))
        return 1;
    std::vector<QDRankRecord> ranks;
    for (const ST_QDRank& r : answer)
        ranks.push_back({r.rank, r.userid, W(r.username), r.totaldialednum, r.totalconnectnum, r.totalpurposenum,
            W(r.purposerate), t});

    Lock lock(m_dataLock);
    QDTaskData* task = FindTask(request.taskid);
    if (!task || t < 1 || t > kQDRankListCount)
        QD_FAIL(name, 4);
    if (!IsRankChanged(ranks, task->ranks[t - 1]))
        return 0;
    task->ranks[t - 1] = std::move(ranks);
    if (t == EN_QD_RANK_TARGET_DIALED_NUM)
        m_notify.Post(QD_KEY_TASK, WM_QD_UPDATE_TASK_RANK + UINT(t));
    m_notify.Post(QD_KEY_RANK, WM_QD_UPDATE_TASK_RANK + UINT(t));
    return 0;
}

UINT CQuickDialData::ThreadGetDialedInfoList(const QDWorkerRequest& request)
{
    const wchar_t* name = L"CQuickDialData::ThreadGetDialedInfoList";
    ArrayAnswer<weblink::CFollowInfoArray> answer;
    if (!Fetch(name, answer, [&](IVLWebLink& web) {
            return web.GetDialedInfoList(request.phoneid, m_userId, request.taskid, m_orgId, EN_QD_PHONE_STATUS_UNKNOWN,
                answer.a.get());
        }))
        return 1;

    Lock lock(m_dataLock);
    std::vector<QDPhoneData>* list = FindList(request.taskid, request.status);
    QDPhoneData* phone = list ? FindPhone(*list, request.phoneid) : nullptr;
    if (!phone)
        QD_FAIL(name, 4);
    phone->follow.clear();
    for (const ST_QDFollowInfo& f : answer)
        phone->follow.push_back({f.calltype, int(f.duration), int(f.connectstatus), int(f.dialedstatus),
            W(f.dialedtime), W(f.username), W(f.description)});
    if (!phone->follow.empty()) {
        std::stable_sort(phone->follow.begin(), phone->follow.end(),
            [](const QDFollowRecord& a, const QDFollowRecord& b) { return a.dialedtime > b.dialedtime; });
        const int pos = QDPhoneListPosition(request.status);
        m_notify.Post(kDialPageKeys[pos], WM_QD_UPDATE_PHONE_FOLLOW_INFO + UINT(pos));
    }
    return 0;
}

UINT CQuickDialData::ThreadSetDailedInfo(const QDDialedInfoJob& job)
{
    const wchar_t* name = L"CQuickDialData::ThreadSetDailedInfo";
    LogPrint(L"enter func %s", name);
    CComPtr<IVLWebLink> web = Web();
    if (!web)
        QD_FAIL(name, 1);
    std::wstring dialedtime = job.dialedtime, description = job.description;
    ST_QDCallResult result {0, 0, job.phoneid, job.taskid, job.userid, job.orgid, job.duration, job.connectstatus,
        job.callresult, dialedtime.data(), description.data()};
    // Tagged with the number: the page may have moved on to another by the time it arrives.
    if (web->SetDialedInfo(result) == S_OK) {
        vlqd::PostToWindow(job.target, WM_QD_SET_DIALED_INFO_RESULT, WPARAM(job.phoneid), 1);
        return 0;
    }
    vlqd::PostToWindow(job.target, WM_QD_SET_DIALED_INFO_RESULT, WPARAM(job.phoneid), 0);
    QD_FAIL(name, 2);
}

} // namespace vlqd
