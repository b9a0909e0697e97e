// CQuickDialData: life cycle, the user and the current task, and the task-level getters.
#include "QuickDialData.h"

#include "QuickDialLog.h"

#include "VLLogFile_i.h"

#include <future>

// The server's log lines are module 22 of the log server.
VL_LOG_CLIENT_MODULE(eVLQuickDialUI)

namespace vlqd {

namespace {

// Guards the pointer below, not the object: it is held to create or detach the instance, never
// while the object works.
std::mutex g_instanceLock;
CQuickDialData* g_instance = nullptr;

} // namespace

CQuickDialData::CQuickDialData() : m_clock(vlqd::SystemClock()) {}

CQuickDialData::~CQuickDialData()
{
    if (!m_shutdown.load()) {
        // Destroyed without Shutdown (static destruction): no web request from here, so the
        // numbers are not handed back.
        LogPrint(L"func %s deal failed at %d: destroyed without shutdown", L"CQuickDialData::~CQuickDialData", 1);
        m_shutdown = true;
    }
    // The workers are joined before the references go, as their tasks use this object. After a
    // Shutdown this is a second Stop.
    m_pool.Stop();
    std::lock_guard lock(m_objectLock);
    m_webLink.Release();
    m_database.Release();
}

CQuickDialData* CQuickDialData::GetInstance()
{
    std::lock_guard lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CQuickDialData();
    return g_instance;
}

void CQuickDialData::DestroyInstance()
{
    CQuickDialData* instance = nullptr;
    {
        std::lock_guard lock(g_instanceLock);
        // Detached under the lock but shut down outside it, so a GetInstance on another thread
        // does not wait for the recycling. Such a call would create a fresh instance.
        std::swap(instance, g_instance);
    }
    if (instance) {
        instance->Shutdown();
        delete instance;
    }
}

void CQuickDialData::SetClock(std::shared_ptr<vlqd::IQDClock> clock)
{
    // A null is ignored, so m_clock keeps the clock it had and the workers can use it unchecked.
    if (clock)
        m_clock = std::move(clock);
}

// Returns a counted reference taken under the lock, so the caller can make a slow call on it
// without holding m_objectLock. It is null when creation failed.
CComPtr<IVLWebLink> CQuickDialData::Web() const
{
    std::lock_guard lock(m_objectLock);
    return m_webLink;
}

CComPtr<IDataBase> CQuickDialData::DataBase() const
{
    std::lock_guard lock(m_objectLock);
    return m_database;
}

// Only the first call does the work; later ones return 1 at once. The result is 1 even if the
// database or web object could not be created: that is logged, and their users check for null.
int CQuickDialData::Init()
{
    LogPrint(L"enter func %s", L"CQuickDialData::Init");
    if (m_initialised.exchange(true))
        return 1;
    m_userId = ULONGLONG(-1);
    m_orgId = ULONGLONG(-1);
    m_curTaskId = -1;
    Clear();
    InitDatabase();
    InitWebLink();
    return 1;
}

void CQuickDialData::InitDatabase()
{
    LogPrint(L"enter func %s", L"CQuickDialData::InitDatabase");
    // Held across the creation, so that two callers cannot both find the reference empty and
    // create two objects.
    std::lock_guard lock(m_objectLock);
    if (m_database)
        return;
    HRESULT hr = vl::com::CreateInstance<IDataBase>(CLSID_DataBase, &m_database);
    if (FAILED(hr) || !m_database)
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", L"CQuickDialData::InitDatabase", 1, unsigned(hr));
}

void CQuickDialData::InitWebLink()
{
    LogPrint(L"enter func %s", L"CQuickDialData::InitWebLink");
    std::lock_guard lock(m_objectLock);
    if (m_webLink)
        return;
    HRESULT hr = vl::com::CreateInstance<IVLWebLink>(CLSID_VLWebLink, &m_webLink);
    if (FAILED(hr) || !m_webLink)
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", L"CQuickDialData::InitWebLink", 1, unsigned(hr));
}

void CQuickDialData::SetHttpInfo(const std::wstring& address, USHORT port)
{
    LogPrint(L"enter func %s", L"CQuickDialData::SetHttpInfo");
    CComPtr<IVLWebLink> web = Web();
    if (!web) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::SetHttpInfo", 1);
        return;
    }
    CComBSTR addr(address.c_str());
    web->SetHttpInfo(addr, port);
}

// Recycling reads the cached lists, so it must come before Clear empties them, and Clear before
// the new ids are set. The steps after that read the new ids. With unchanged ids the cache is
// kept, but templates, current task and task list are still requested again.
void CQuickDialData::SetUserInfo(ULONGLONG userid, ULONGLONG orgid)
{
    LogPrint(L"enter func %s userid = %I64d orgid = %I64d", L"CQuickDialData::SetUserInfo", userid, orgid);
    if (userid != m_userId || orgid != m_orgId) {
        // Recycling takes the lists with the old ids now and sends them on a worker.
        NumberRecycling();
        Clear();
    }
    m_userId = userid;
    m_orgId = orgid;
    InitTemplateData();
    InitCurTaskId();
    InitHttpData();
}

void CQuickDialData::NewTask()
{
    LogPrint(L"enter func %s", L"CQuickDialData::NewTask");
    InitHttpData();
}

void CQuickDialData::InitHttpData()
{
    LogPrint(L"enter func %s", L"CQuickDialData::InitHttpData");
    // The pauses run on the entry worker, in order behind any recycling handed in before.
    if (m_orgId != 0) {
        if (!m_pool.Start(vlqd::Lane::Entry, [this] {
                m_clock->Pause(500);
                if (!m_pool.Start(vlqd::Lane::Fetch, [this] { ThreadGetTaskList(); }))
                    LogPrint(L"func %s deal failed at %d", L"CQuickDialData::InitHttpData", 2);
            }))
            LogPrint(L"func %s deal failed at %d", L"CQuickDialData::InitHttpData", 1);
        return;
    }
    // Without an organisation there is nothing to fetch: the main frame is told at once to update
    // its list, and a second later that there is no task.
    m_notify.Post(QD_KEY_MAINFRAME, WM_QD_UPDATE_TASK_LIST);
    if (!m_pool.Start(vlqd::Lane::Entry, [this] {
            m_clock->Pause(1000);
            m_notify.Post(QD_KEY_MAINFRAME, WM_QD_CUR_ORG_HAVE_NO_TASK);
        }))
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::InitHttpData", 3);
}

void CQuickDialData::Clear()
{
    LogPrint(L"enter func %s", L"CQuickDialData::Clear");
    auto tasks = std::make_shared<std::vector<QDTaskData>>();
    {
        Lock lock(m_dataLock);
        m_smTemplates.clear();
        m_followTemplates.clear();
        // The swap only exchanges buffers, so the lock is held briefly however large the cache is.
        // The shared pointer then keeps the old tasks alive for the worker, or for the clear on
        // this thread if the pool refuses.
        tasks->swap(m_tasks);
    }
    // Freeing a large cache takes milliseconds: a worker does it, outside the lock.
    if (!tasks->empty() && !m_pool.Start(vlqd::Lane::Entry, [tasks] { tasks->clear(); }))
        tasks->clear();
}

void CQuickDialData::SetNotifyWnd(HWND hwnd, int key)
{
    m_notify.Set(key, hwnd);
}

void CQuickDialData::InitCurTaskId()
{
    LogPrint(L"enter func %s", L"CQuickDialData::InitCurTaskId");
    CComPtr<IDataBase> db = DataBase();
    if (!db) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::InitCurTaskId", 1);
        return;
    }
    // Reset before the query, so a failed read leaves -1 and not the previous user's task. Without
    // a database the method has already returned and the old value stays.
    m_curTaskId = -1;
    UINT taskid = UINT(-1);
    if (db->QD_CurTaskRecord_GetRecord(m_userId, m_orgId, &taskid) != S_OK) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::InitCurTaskId", 2);
        return;
    }
    m_curTaskId = int(taskid);
    // A successful read that still gives -1 means no stored task: UINT(-1) turns back into -1 as
    // an int. The id then becomes 0 and a record is added, which SetCurTaskId can update later.
    if (m_curTaskId == -1) {
        m_curTaskId = 0;
        if (db->QD_CurTaskRecord_AddRecord(m_userId, m_orgId, 0) != S_OK)
            LogPrint(L"func %s deal failed at %d", L"CQuickDialData::InitCurTaskId", 3);
    }
}

void CQuickDialData::SetCurTaskId(int taskid)
{
    LogPrint(L"enter func %s taskid = %d", L"CQuickDialData::SetCurTaskId", taskid);
    // The id in memory changes first and stays changed even if the database is absent or the
    // update fails; such a failure is only logged.
    m_curTaskId = taskid;
    CComPtr<IDataBase> db = DataBase();
    if (!db) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::SetCurTaskId", 1);
        return;
    }
    if (db->QD_CurTaskRecord_UpdateRecord(m_userId, m_orgId, UINT(taskid)) != S_OK)
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::SetCurTaskId", 2);
}

// Call with the data lock held and drop the pointer before releasing it: it points into m_tasks,
// which Clear swaps away. Null when the task is not cached.
QDTaskData* CQuickDialData::FindTask(int taskid)
{
    for (auto& t : m_tasks)
        if (t.head.taskid == UINT(taskid))
            return &t;
    return nullptr;
}

int CQuickDialData::IsTaskExist(int taskid)
{
    return FindTask(taskid) ? 1 : 0;
}

void CQuickDialData::StartWorker(WorkerFn fn, int taskid, int phoneid, int status, int extra)
{
    QDWorkerRequest request {this, taskid, phoneid, status, extra};
    // The request is captured by value, so it outlives this call. The task also keeps `this`,
    // which is why the pool must be stopped before the object is destroyed.
    if (!m_pool.Start(vlqd::Lane::Fetch, [this, fn, request] { (this->*fn)(request); }))
        LogPrint(L"func %s deal failed at %d", L"CQuickDialData::StartWorker", 1);
}

std::vector<QDTaskBrief> CQuickDialData::GetTaskList()
{
    LogPrint(L"enter func %s", L"CQuickDialData::GetTaskList");
    Lock lock(m_dataLock);
    std::vector<QDTaskBrief> heads;
    heads.reserve(m_tasks.size());
    for (const auto& t : m_tasks)
        heads.push_back(t.head);
    return heads;
}

QDTaskProgressData CQuickDialData::GetTaskProgress(int taskid)
{
    LogPrint(L"enter func %s taskid = %d", L"CQuickDialData::GetTaskProgress", taskid);
    Lock lock(m_dataLock);
    // Each call asks for fresh data and returns what is cached now. The lock is held from here to
    // the copy, so an answer merged under it cannot slip in between; the caller gets the older
    // value and sees the new one on a later call. An unknown task gives an empty record.
    StartWorker(&CQuickDialData::ThreadGetTaskProgress, taskid, 0, -2, 1);
    const QDTaskData* task = FindTask(taskid);
    return task ? task->progress : QDTaskProgressData {};
}

QDStatusCountData CQuickDialData::GetTaskPhoneStatusCount(int taskid)
{
    LogPrint(L"enter func %s taskid = %d", L"CQuickDialData::GetTaskPhoneStatusCount", taskid);
    Lock lock(m_dataLock);
    StartWorker(&CQuickDialData::ThreadGetPhoneStatusCount, taskid, 0, -2, 1);
    const QDTaskData* task = FindTask(taskid);
    return task ? task->counts : QDStatusCountData {};
}

std::vector<QDRankRecord> CQuickDialData::GetTaskRank(int taskid, int target)
{
    LogPrint(L"enter func %s taskid = %d target = %d", L"CQuickDialData::GetTaskRank", taskid, target);
    Lock lock(m_dataLock);
    StartWorker(&CQuickDialData::ThreadGetDialedInfoRank, taskid, 0, -2, target);
    const QDTaskData* task = FindTask(taskid);
    // Targets count from 1 and the array from 0: target 1 reads ranks[0], and target
    // kQDRankListCount the last list. Anything outside that range gives an empty list.
    if (!task || target < 1 || target > kQDRankListCount)
        return {};
    return task->ranks[target - 1];
}

int CQuickDialData::IsRankChanged(const std::vector<QDRankRecord>& a, const std::vector<QDRankRecord>& b)
{
    // Compares element by element, so the same records in another order count as a change.
    return a == b ? 0 : 1;
}

void CQuickDialData::Shutdown(unsigned recycleWaitMs)
{
    LogPrint(L"enter func %s", L"CQuickDialData::Shutdown");
    // The exchange lets one caller through; a second one returns at once, even while the first is
    // still waiting.
    if (m_shutdown.exchange(true))
        return;
    // The last recycling runs on the entry worker, behind any still queued there; the wait
    // for it is bounded, and a request still in the air ends within the web client's own
    // time-outs before its worker is joined.
    std::vector<QDRecycleList> lists = CollectRecycleLists(L"CQuickDialData::Shutdown");
    if (!lists.empty()) {
        // Shared with the worker because the wait may time out first: the promise must still exist
        // when the worker sets it. `lists` is copied into the task for the same reason.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        // If the pool refuses the task, the && skips the wait, which would otherwise run its full
        // time for a promise nobody sets.
        if (m_pool.Start(vlqd::Lane::Entry, [this, lists, done] {
                SendRecycleLists(lists);
                done->set_value();
            }) &&
            finished.wait_for(std::chrono::milliseconds(recycleWaitMs)) != std::future_status::ready)
            LogPrint(L"func %s deal failed at %d: recycling not done in %u ms", L"CQuickDialData::Shutdown", 1,
                recycleWaitMs);
    }
    // Runs after the recycling had its chance, since stopping earlier would leave no worker to
    // send the lists.
    m_pool.Stop();
}

bool CQuickDialData::WaitWorkersIdle(unsigned ms)
{
    // The entry lane hands work to the fetch lane: look at it first and again at the end.
    return m_pool.WaitIdle(vlqd::Lane::Entry, ms) && m_pool.WaitIdle(vlqd::Lane::Fetch, ms) &&
        m_pool.WaitIdle(vlqd::Lane::Submit, ms) && m_pool.WaitIdle(vlqd::Lane::Entry, ms) &&
        m_pool.WaitIdle(vlqd::Lane::Fetch, ms);
}

} // namespace vlqd
