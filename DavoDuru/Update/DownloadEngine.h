// A small download engine over the project's HTTP client for the update window. Each
// download runs on a worker thread of its own; everything its owner sees happens on the
// owner's thread: thread timers poll the worker, queue an event and hand it to the
// manager's notifications. Received bytes collect in a buffer the owner drains at will.
#pragma once

#include "mfc/afx.h"
#include "net/http.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell {

namespace update {

// Base of the engine's timers: thread timers of the thread that made the object.
class FCTimerNotify {
public:
    FCTimerNotify();
    virtual ~FCTimerNotify();
    FCTimerNotify(const FCTimerNotify&) = delete;
    FCTimerNotify& operator=(const FCTimerNotify&) = delete;

    virtual void OnTimer() {}
    void Start(UINT period);
    void Stop();
    bool IsRunning() const { return m_nTimerId != 0; }

private:
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
    UINT_PTR m_nTimerId = 0;
};

struct FCHttpDownloadParam {
    std::wstring m_strUrl;
    int m_nStartPos = 0;
    std::wstring m_strUserAgent;
    std::wstring m_strHeaders; // each ends in CR LF
    DWORD m_dwFlags = 0x84000000;
    std::wstring m_strProxyHost;
    int m_nProxyPort = 80;
    std::wstring m_strProxyUser;
    std::wstring m_strProxyPassword;
};

struct FCHttpResponseInfo {
    int m_nStatusCode = vl::net::kHttpNoStatus; // also when the address could not be opened
    int m_nContentLength = 0;
    std::wstring m_strLastModified;
    std::wstring m_strServer;
};

// The request headers a download sends: a Range header first when it starts past byte 0,
// then the extra headers.
std::vector<std::pair<std::string, std::string>> DownloadHeaders(const FCHttpDownloadParam& param);

class FCHttpDownloadManager;

class FCHttpDownload {
public:
    FCHttpDownload(FCHttpDownloadManager* manager, int id, const FCHttpDownloadParam& param);
    virtual ~FCHttpDownload();
    FCHttpDownload(const FCHttpDownload&) = delete;
    FCHttpDownload& operator=(const FCHttpDownload&) = delete;

    int GetId() const { return m_nId; }
    const FCHttpDownloadParam& GetParam() const { return m_param; }
    // Valid from the connected event on.
    const FCHttpResponseInfo& GetResponse() const { return m_response; }
    // Non-zero when the body was read to its end without an error (from the finished event on).
    int GetReadResult() const { return m_nReadResult; }
    // Whether the address could be opened (from the connected event on).
    bool IsOpened() const { return m_bOpened; }
    int64_t GetTotalReceived() const { return m_llReceived.load(); }
    // Bytes per second over the transfer so far.
    int64_t GetSpeed() const;
    // Moves every buffered byte out.
    std::string TakeReceived();

private:
    class CTimerConnected : public FCTimerNotify {
    public:
        explicit CTimerConnected(FCHttpDownload* d) : m_p(d) {}
        void OnTimer() override { m_p->OnConnectedPoll(); }
        FCHttpDownload* m_p;
    };
    class CTimerFinish : public FCTimerNotify {
    public:
        explicit CTimerFinish(FCHttpDownload* d) : m_p(d) {}
        void OnTimer() override { m_p->OnFinishPoll(); }
        FCHttpDownload* m_p;
    };

    void Run();
    void OnConnectedPoll();
    void OnFinishPoll();

    FCHttpDownloadManager* m_pManager;
    int m_nId;
    FCHttpDownloadParam m_param;
    FCHttpResponseInfo m_response;
    int m_nReadResult = 0;
    bool m_bOpened = false;

    // Shared with the worker.
    std::mutex m_lock;
    FCHttpResponseInfo m_workerResponse;
    bool m_workerOpened = false;
    std::vector<std::string> m_pieces;
    std::atomic<bool> m_connectDone {false};
    std::atomic<bool> m_readDone {false};
    std::atomic<bool> m_abort {false};
    std::atomic<int64_t> m_llReceived {0};
    std::atomic<int> m_workerReadResult {0};
    DWORD m_dwStart = 0;
    std::atomic<DWORD> m_dwEnd {0};

    CTimerConnected m_timerConnected {this};
    CTimerFinish m_timerFinish {this};
    std::thread m_thread;
};

// The queue of download events: (event, download id), handed over by a 50 ms one-shot timer.
class FIDownloadMessageQueue {
public:
    FIDownloadMessageQueue() = default;
    virtual ~FIDownloadMessageQueue() = default;
    virtual int OnDownloadMessage(int event, int id) = 0;
    void QueueMessage(int event, int id);

private:
    class CTimerGetMessage : public FCTimerNotify {
    public:
        explicit CTimerGetMessage(FIDownloadMessageQueue* q) : m_p(q) {}
        void OnTimer() override;
        FIDownloadMessageQueue* m_p;
    };
    CTimerGetMessage m_timer {this};
    std::deque<std::pair<int, int>> m_queue;
    bool m_bBusy = false;
};

class FCHttpDownloadManager : public FIDownloadMessageQueue {
public:
    enum { kEventConnected = 0, kEventFinished = 1 };
    FCHttpDownloadManager() = default;
    ~FCHttpDownloadManager() override;

    int AddDownload(const FCHttpDownloadParam& param);
    int FindIndexById(int id) const;
    int GetDownloadCount() const { return int(m_list.size()); }
    FCHttpDownload* GetDownload(int index) const;
    void DeleteDownload(int index);
    void DeleteAllDownloads();

    int OnDownloadMessage(int event, int id) override;
    virtual void OnDownloadConnected(FCHttpDownload* download) {}
    virtual void OnDownloadFinished(FCHttpDownload* download) {}

private:
    int m_nNextId = 0;
    std::vector<std::unique_ptr<FCHttpDownload>> m_list;
};

// Posts `message` (wParam = the download id) to a window every 500 ms.
class CDownloadWndMonitor : public FCTimerNotify {
public:
    CDownloadWndMonitor(HWND window, int id, UINT message = 0x8100);
    void OnTimer() override;
    int GetId() const { return m_nId; }

private:
    HWND m_hWnd;
    UINT m_nMessage;
    int m_nId;
    DWORD m_dwCreated;
};

} // namespace update

} // namespace shell
