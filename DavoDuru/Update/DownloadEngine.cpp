/*
 * Runs HTTP transfers on worker threads and reports them on the thread that owns the manager.
 * AddDownload creates a download whose worker fills lock-guarded fields and raises flags; two
 * timers watch these in turn, copy the results to the owner's side and queue a connected and then
 * a finished event. The queue's own timer hands the events to OnDownloadMessage, which calls the
 * notifications and deletes a finished download. The owner's thread has to dispatch messages, or
 * no timer fires and no event arrives.
 */
#include "DownloadEngine.h"

#include "net/http.h"
#include "win/codepage.h"

#include <map>

namespace shell {

namespace update {

namespace {

// The workers are polled every 20 ms: each poll is a look at a flag, and the owner learns of
// a fast transfer's end without waiting most of a longer period.
constexpr UINT kPollMs = 20;

// Timer ids to their objects; used only on the thread that owns the timers.
std::map<UINT_PTR, FCTimerNotify*>& TimerMap()
{
    // Allocated once and never deleted, so timer objects destroyed late in the process's shutdown
    // can still take themselves out of it.
    static auto* map = new std::map<UINT_PTR, FCTimerNotify*>();
    return *map;
}

std::wstring Wide(const std::string& text)
{
    return vl::Utf8ToWide(text);
}

} // namespace

// ---- timers ----------------------------------------------------------------------------------

FCTimerNotify::FCTimerNotify() = default;

FCTimerNotify::~FCTimerNotify()
{
    Stop();
}

void FCTimerNotify::Start(UINT period)
{
    Stop();
    // Without a window the system picks the id, and 0 means failure: the object then stays out of
    // the map and IsRunning() is false. The timer belongs to the calling thread, so Stop has to be
    // called there too.
    m_nTimerId = ::SetTimer(nullptr, 0, period, &FCTimerNotify::TimerProc);
    if (m_nTimerId)
        TimerMap()[m_nTimerId] = this;
}

void FCTimerNotify::Stop()
{
    if (!m_nTimerId)
        return;
    // KillTimer does not remove a timer message already in the queue. With the entry gone,
    // TimerProc finds nothing for such a message and does not call an object that may no longer
    // exist.
    TimerMap().erase(m_nTimerId);
    ::KillTimer(nullptr, m_nTimerId);
    m_nTimerId = 0;
}

void CALLBACK FCTimerNotify::TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    auto it = TimerMap().find(id);
    // The iterator is not used after the call, since OnTimer may stop its timer and so erase this
    // entry.
    if (it != TimerMap().end())
        it->second->OnTimer();
}

// ---- one download -------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> DownloadHeaders(const FCHttpDownloadParam& param)
{
    std::vector<std::pair<std::string, std::string>> headers;
    // A start position of 1000 gives "bytes=1000-", which asks for everything from that byte on.
    if (param.m_nStartPos > 0)
        headers.emplace_back("Range", "bytes=" + std::to_string(param.m_nStartPos) + "-");
    const std::string extra = vl::WideToUtf8(param.m_strHeaders);
    size_t at = 0;
    while (at < extra.size()) {
        size_t end = extra.find("\r\n", at);
        if (end == std::string::npos)
            end = extra.size();
        const std::string line = extra.substr(at, end - at);
        // Steps over the CR LF. After a last line without one, this lands past the end and
        // finishes the loop.
        at = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        // "Accept:  text/html" becomes the name "Accept" and the value "text/html"; lines without
        // a name or a colon were skipped above.
        size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ')
            ++value;
        headers.emplace_back(line.substr(0, colon), line.substr(value));
    }
    return headers;
}

FCHttpDownload::FCHttpDownload(FCHttpDownloadManager* manager, int id, const FCHttpDownloadParam& param)
    : m_pManager(manager), m_nId(id), m_param(param)
{
    m_dwStart = ::GetTickCount();
    m_timerConnected.Start(kPollMs);
    // Started last, because Run may begin before the constructor returns and uses the parameters
    // and shared fields at once.
    m_thread = std::thread([this] { Run(); });
}

FCHttpDownload::~FCHttpDownload()
{
    // Stopping the timers first means that no poll can queue an event for a download being
    // destroyed. The join below blocks the owner until the worker has left Run.
    m_timerConnected.Stop();
    m_timerFinish.Stop();
    // A running worker is aborted (the transfer's progress check sees the flag) and joined.
    m_abort = true;
    if (m_thread.joinable())
        m_thread.join();
}

void FCHttpDownload::Run()
{
    vl::net::HttpRequest request;
    request.url = vl::WideToUtf8(m_param.m_strUrl);
    request.userAgent = vl::WideToUtf8(m_param.m_strUserAgent);
    request.connectTimeout = std::chrono::milliseconds(30000);
    for (auto& [name, value] : DownloadHeaders(m_param))
        request.headers.push_back({name, value});

    // Stores the head as soon as it is known, so the owner can be told before the body is
    // complete. The flag is raised after the fields are filled, so a poll that sees it copies a
    // full head.
    auto takeHead = [this](int status, const std::vector<vl::net::HttpHeader>& headers) {
        std::lock_guard lock(m_lock);
        m_workerOpened = true;
        m_workerResponse.m_nStatusCode = status;
        for (const auto& h : headers) {
            if (strcasecmp(h.name.c_str(), "Content-Length") == 0)
                m_workerResponse.m_nContentLength = int(std::strtoll(h.value.c_str(), nullptr, 10));
            else if (strcasecmp(h.name.c_str(), "Last-Modified") == 0)
                m_workerResponse.m_strLastModified = Wide(h.value);
            else if (strcasecmp(h.name.c_str(), "Server") == 0)
                m_workerResponse.m_strServer = Wide(h.value);
        }
        m_connectDone = true;
        return !m_abort.load();
    };
    auto sink = [this](const char* data, size_t size) {
        if (m_abort)
            return false;
        // Counts every byte accepted, including those the owner has drained, so it serves as the
        // total for GetSpeed.
        m_llReceived += int64_t(size);
        std::lock_guard lock(m_lock);
        // Pieces are kept as they come and joined when the owner drains them, so a fast
        // transfer never copies its backlog while it grows.
        m_pieces.emplace_back(data, size);
        return true;
    };
    auto progress = [this](uint64_t, uint64_t) { return !m_abort.load(); };
    const vl::net::HttpResponse response = vl::net::Send(request, takeHead, sink, progress);
    {
        std::lock_guard lock(m_lock);
        if (!m_workerOpened && response.status > 0) {
            // An answer without a body: its head arrives with the end.
            m_workerOpened = true;
            m_workerResponse.m_nStatusCode = response.status;
            if (auto length = response.Header("Content-Length"))
                m_workerResponse.m_nContentLength = int(std::strtoll(length->c_str(), nullptr, 10));
            if (auto modified = response.Header("Last-Modified"))
                m_workerResponse.m_strLastModified = Wide(*modified);
            if (auto server = response.Header("Server"))
                m_workerResponse.m_strServer = Wide(*server);
        }
    }
    // The order matters: the result and the end time are stored before m_readDone, which lets the
    // owner read them. m_connectDone is raised here as well, so a transfer that never got a head
    // still produces both events, with IsOpened() false.
    m_workerReadResult = response.Completed() ? 1 : 0;
    m_dwEnd = ::GetTickCount();
    m_connectDone = true;
    m_readDone = true;
}

void FCHttpDownload::OnConnectedPoll()
{
    if (!m_connectDone)
        return;
    m_timerConnected.Stop();
    {
        // The owner's copies are separate from the worker's fields, so GetResponse and IsOpened
        // need no lock.
        std::lock_guard lock(m_lock);
        m_response = m_workerResponse;
        m_bOpened = m_workerOpened;
    }
    m_pManager->QueueMessage(FCHttpDownloadManager::kEventConnected, m_nId);
    // The second timer starts only after the connected event is queued. Even a transfer that is
    // already over therefore reports connected before finished.
    m_timerFinish.Start(kPollMs);
}

void FCHttpDownload::OnFinishPoll()
{
    if (!m_readDone)
        return;
    m_timerFinish.Stop();
    // m_readDone is the worker's last store, so this join is short.
    if (m_thread.joinable())
        m_thread.join();
    m_nReadResult = m_workerReadResult;
    {
        std::lock_guard lock(m_lock);
        m_response = m_workerResponse;
        m_bOpened = m_workerOpened;
    }
    m_pManager->QueueMessage(FCHttpDownloadManager::kEventFinished, m_nId);
}

int64_t FCHttpDownload::GetSpeed() const
{
    DWORD end = m_dwEnd.load();
    // An end time of 0 means still running, and the clock is read instead. 50000 bytes in 2000 ms
    // give 25000 per second. With a span of 0 the factor 10 counts the bytes as if they took 100
    // ms, which avoids a division by zero.
    DWORD span = (end ? end : ::GetTickCount()) - m_dwStart;
    return span ? m_llReceived.load() * 1000 / span : m_llReceived.load() * 10;
}

std::string FCHttpDownload::TakeReceived()
{
    // The lock is held only for the swap; joining the pieces happens outside it, so the worker can
    // go on adding new ones.
    std::vector<std::string> pieces;
    {
        std::lock_guard lock(m_lock);
        pieces.swap(m_pieces);
    }
    size_t total = 0;
    for (const auto& p : pieces)
        total += p.size();
    std::string out;
    out.reserve(total);
    for (const auto& p : pieces)
        out += p;
    return out;
}

// ---- the queue and the manager -----------------------------------------------------------------

void FIDownloadMessageQueue::QueueMessage(int event, int id)
{
    m_queue.emplace_back(event, id);
    // A running timer is not restarted, so a stream of events cannot keep pushing delivery back.
    if (!m_timer.IsRunning())
        m_timer.Start(50);
}

void FIDownloadMessageQueue::CTimerGetMessage::OnTimer()
{
    Stop();
    // A handler that runs a message loop can bring the timer back in here. The nested call leaves
    // at once, and the outer loop delivers the new events in order, since it tests the queue again
    // after each one. The queue object must therefore outlive the handler.
    if (m_p->m_bBusy)
        return;
    m_p->m_bBusy = true;
    while (!m_p->m_queue.empty()) {
        auto [event, id] = m_p->m_queue.front();
        m_p->m_queue.pop_front();
        m_p->OnDownloadMessage(event, id);
    }
    m_p->m_bBusy = false;
}

FCHttpDownloadManager::~FCHttpDownloadManager()
{
    DeleteAllDownloads();
}

int FCHttpDownloadManager::AddDownload(const FCHttpDownloadParam& param)
{
    // Ids start at 1 and are not reused by this manager, so a late event cannot hit a newer
    // download. Events come through timers, so the caller has the id before the first one.
    const int id = ++m_nNextId;
    m_list.push_back(std::make_unique<FCHttpDownload>(this, id, param));
    return id;
}

int FCHttpDownloadManager::FindIndexById(int id) const
{
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i]->GetId() == id)
            return int(i);
    return -1;
}

FCHttpDownload* FCHttpDownloadManager::GetDownload(int index) const
{
    return index >= 0 && size_t(index) < m_list.size() ? m_list[size_t(index)].get() : nullptr;
}

void FCHttpDownloadManager::DeleteDownload(int index)
{
    // Erasing destroys the download, which aborts and joins a worker still running. Later entries
    // move down by one, so keep ids and not indexes.
    if (index >= 0 && size_t(index) < m_list.size())
        m_list.erase(m_list.begin() + index);
}

void FCHttpDownloadManager::DeleteAllDownloads()
{
    // The list is emptied before the downloads are destroyed, so it holds no half-destroyed entry
    // while their workers are joined.
    std::vector<std::unique_ptr<FCHttpDownload>> gone;
    gone.swap(m_list);
}

int FCHttpDownloadManager::OnDownloadMessage(int event, int id)
{
    FCHttpDownload* download = GetDownload(FindIndexById(id));
    // The download may have been deleted between queuing and delivery; its event is then dropped.
    if (!download)
        return -1;
    if (event == kEventConnected) {
        OnDownloadConnected(download);
    } else if (event == kEventFinished) {
        OnDownloadFinished(download);
        // Looked up again because the notification may have deleted this download or shifted the
        // list. The download goes right after OnDownloadFinished, so that is the last chance to
        // call TakeReceived.
        int index = FindIndexById(id);
        if (index >= 0)
            DeleteDownload(index);
    }
    return 0;
}

CDownloadWndMonitor::CDownloadWndMonitor(HWND window, int id, UINT message)
    : m_hWnd(window), m_nMessage(message), m_nId(id), m_dwCreated(::GetTickCount())
{
    // Posting begins 500 ms after construction and goes on until Stop or destruction, whatever the
    // state of the download with this id.
    Start(500);
}

void CDownloadWndMonitor::OnTimer()
{
    ::PostMessage(m_hWnd, m_nMessage, WPARAM(m_nId), 0);
}

} // namespace update

} // namespace shell
