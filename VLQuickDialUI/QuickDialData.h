// CQuickDialData: the single data object of the quick-dial server. It holds who is working,
// the current task, the templates and the cache of the organisation's quick-dial tasks. The
// pages call its getters, which return copies of the cache and hand a web request to a
// worker; the worker merges the answer under the data lock and posts a message to the page
// registered for that data when the cache changed.
//
// Threads: the thread that calls the server (Init, SetHttpInfo, SetUserInfo, NewTask), the
// quick-dial window thread (getters, templates, numbers) and the workers. No call made on
// the first two waits on the network: web requests, recycling and the pauses of the entry
// operations all run on the workers.
//
// Life: one process-wide instance (GetInstance). The server's unload path calls
// DestroyInstance, which first runs Shutdown: the last number recycling, with a bounded
// wait, then every worker is joined. Tests make objects of their own.
#pragma once

#include "QDClock.h"
#include "NotifyTable.h"
#include "QuickDialMsg.h"
#include "QuickDialRecords.h"
#include "WorkerPool.h"

#include "DataBase_i.h"
#include "WebLink_i.h"

#include "com/com.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace vlqd {

// What a worker is asked: the task, number and status to work on; `extra` is the rank
// target of a rank request, 1 otherwise.
struct QDWorkerRequest {
    class CQuickDialData* data = nullptr;
    int taskid = 0;
    int phoneid = 0;
    int status = -2;
    int extra = 1;
};

// A call result on its way to the web service, with owned texts.
struct QDDialedInfoJob {
    HWND target = nullptr;
    class CQuickDialData* data = nullptr;
    UINT phoneid = 0;
    UINT taskid = 0;
    ULONGLONG userid = 0;
    ULONGLONG orgid = 0;
    UINT duration = 0;
    UINT connectstatus = 0;
    UINT callresult = 0;
    std::wstring dialedtime;
    std::wstring description;
};

// One task's undialled numbers to hand back to the service's pool.
struct QDRecycleList {
    UINT taskid = 0;
    ULONGLONG userid = 0;
    ULONGLONG orgid = 0;
    std::wstring phoneidlist; // "12,15,20"
};

class CQuickDialData {
public:
    CQuickDialData();
    ~CQuickDialData();
    CQuickDialData(const CQuickDialData&) = delete;
    CQuickDialData& operator=(const CQuickDialData&) = delete;

    // The process's instance, created on first use.
    static CQuickDialData* GetInstance();
    // Shuts the instance down and deletes it (the server's unload path); no-op without one.
    static void DestroyInstance();

    // The pauses go through this clock (tests give their own before Init).
    void SetClock(std::shared_ptr<vlqd::IQDClock> clock);
    vlqd::IQDClock& Clock() const { return *m_clock; }

    // ---- task data -------------------------------------------------------------------------
    int Init();
    void InitDatabase();
    void InitWebLink();
    void SetHttpInfo(const std::wstring& address, USHORT port);
    void SetUserInfo(ULONGLONG userid, ULONGLONG orgid);
    void NewTask();
    void InitHttpData();
    void Clear();
    void SetNotifyWnd(HWND hwnd, int key);
    HWND GetNotifyWnd(int key) const { return m_notify.Get(key); }
    int GetCurTaskId() const { return m_curTaskId; }
    void SetCurTaskId(int taskid);
    void InitCurTaskId();
    ULONGLONG GetUserId() const { return m_userId; }
    ULONGLONG GetOrgId() const { return m_orgId; }
    std::vector<QDTaskBrief> GetTaskList();
    QDTaskProgressData GetTaskProgress(int taskid);
    QDStatusCountData GetTaskPhoneStatusCount(int taskid);
    std::vector<QDRankRecord> GetTaskRank(int taskid, int target);
    // Called with the data lock held.
    int IsTaskExist(int taskid);
    static int IsRankChanged(const std::vector<QDRankRecord>& a, const std::vector<QDRankRecord>& b);

    // Waits for the last recycling (at most `recycleWaitMs`), then stops and joins every
    // worker; later requests are dropped. Idempotent.
    void Shutdown(unsigned recycleWaitMs = 10000);

    // ---- templates -------------------------------------------------------------------------
    void GetSmTemplate();
    void GetFollowTemplate();
    std::vector<QDTemplateItem> GetAllSmTemplate();
    std::vector<QDTemplateItem> GetAllFollowTemplate();
    int AddSmTemplate(const std::wstring& text);
    int DelSmTemplate(int id);
    int UpdateSmTemplate(int id, const std::wstring& text);
    int AddFollowTemplate(const std::wstring& text);
    int DelFollowTemplate(int id);
    int UpdateFollowTemplate(int id, const std::wstring& text);
    int AddDefaultSmTemplateData();
    int AddDefaultDescTemplateData();
    void InitTemplateData();

    // ---- phone lists -----------------------------------------------------------------------
    QDPhoneBrief GetNextPhoneInfo(int taskid, int status);
    std::vector<QDPhoneBrief> GetIntentionPhoneList(int taskid);
    QDPhoneBrief GetPhoneInfoById(int taskid, int status, int phoneid);
    QDDialCountData GetPhoneDialInfo(int taskid, int phoneid, int status);
    std::vector<QDFollowRecord> GetPhoneFollowInfo(int taskid, int phoneid, int status);
    void SetPhoneIsConnected(int taskid, int phoneid, int status);
    void SetPhoneIsSubmitted(int taskid, int phoneid, int status);
    bool SetDialedInfo(const ST_QDCallResult& result, int status, HWND hwnd);
    // Takes the id lists under the lock and sends them on a worker, in cache order.
    void NumberRecycling();
    // Called with the data lock held.
    int IsIntentionPhoneIdExist(int taskid, int phoneid);

    // ---- workers: each makes one web call; 0 merged or submitted, 1 gave up ----------------
    UINT ThreadGetTaskList();
    UINT ThreadGetPhoneList(const QDWorkerRequest& request);
    UINT ThreadGetPhoneStatusCount(const QDWorkerRequest& request);
    UINT ThreadGetPhoneDialedInfoCount(const QDWorkerRequest& request);
    UINT ThreadGetTaskProgress(const QDWorkerRequest& request);
    UINT ThreadGetDialedInfoRank(const QDWorkerRequest& request);
    UINT ThreadGetDialedInfoList(const QDWorkerRequest& request);
    UINT ThreadSetDailedInfo(const QDDialedInfoJob& job);

    // True when every lane is idle within `ms` (tests).
    bool WaitWorkersIdle(unsigned ms);

private:
    using Lock = std::lock_guard<std::recursive_mutex>;
    using WorkerFn = UINT (CQuickDialData::*)(const QDWorkerRequest&);

    CComPtr<IVLWebLink> Web() const;
    CComPtr<IDataBase> DataBase() const;
    // Hands a request to a fetch worker; never blocks.
    void StartWorker(WorkerFn fn, int taskid, int phoneid, int status, int extra);
    QDTaskData* FindTask(int taskid);
    std::vector<QDPhoneData>* FindList(int taskid, int status);
    static QDPhoneData* FindPhone(std::vector<QDPhoneData>& list, int phoneid);
    std::vector<QDRecycleList> CollectRecycleLists(const wchar_t* caller);
    void SendRecycleLists(const std::vector<QDRecycleList>& lists);
    int ChangeTemplate(bool sms, const wchar_t* name, HRESULT hr);

    std::atomic<bool> m_initialised {false};
    std::atomic<bool> m_shutdown {false};
    vlqd::CNotifyTable m_notify;
    std::atomic<ULONGLONG> m_userId {ULONGLONG(-1)};
    std::atomic<ULONGLONG> m_orgId {ULONGLONG(-1)};
    std::atomic<int> m_curTaskId {-1};

    // The data lock: the task cache and both template lists.
    mutable std::recursive_mutex m_dataLock;
    std::vector<QDTemplateItem> m_smTemplates;
    std::vector<QDTemplateItem> m_followTemplates;
    std::vector<QDTaskData> m_tasks;

    mutable std::mutex m_objectLock; // the two references below
    CComPtr<IDataBase> m_database;
    CComPtr<IVLWebLink> m_webLink;

    std::shared_ptr<vlqd::IQDClock> m_clock;
    vlqd::CWorkerPool m_pool;
};

} // namespace vlqd
