/*
 * Keeps a map from ids to deadlines and one worker thread that posts a notification for each
 * deadline passed. Callers and worker share the map under m_csLock. Adding, waking, starting and
 * stopping raise a change counter, which the worker reads before it looks at anything and compares
 * when it goes to sleep, so a change in between is not lost. Entries may be added before Start,
 * but are looked at only once it has run; after Stop the list cannot be started again.
 */
#include "NormalTimeouter.h"

#include "ShellHooks.h"
#include "VLServiceLayer.h"

#include <chrono>
#include <ctime>

namespace shell {

namespace {

std::mutex g_clockLock;
std::function<int64_t()> g_clock;

} // namespace

void CNormalTimeouter::SetClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    // An empty function brings back the system time.
    g_clock = std::move(clock);
}

int64_t CNormalTimeouter::Now()
{
    {
        // The clock runs with g_clockLock held, and from the worker with m_csLock too, so it must
        // not call SetClock, Now or the list's locking methods.
        std::lock_guard<std::mutex> lock(g_clockLock);
        if (g_clock)
            return g_clock();
    }
    return int64_t(time(nullptr));
}

int64_t TimeAfterSeconds(INT seconds)
{
    return CNormalTimeouter::Now() + int64_t(seconds);
}

CNormalTimeouter::CNormalTimeouter() = default;

CNormalTimeouter::~CNormalTimeouter()
{
    Stop();
}

UINT CNormalTimeouter::AllocTimeoutId()
{
    std::lock_guard<std::mutex> lock(m_csLock);
    // Ids wrap after 2^32; 0 is never handed out and an id in use is skipped.
    for (;;) {
        // The counter moves on with each call, so two callers get different ids before either adds
        // an entry. After 0xFFFFFFFF it wraps to 0, which the next turn skips in favour of 1.
        UINT id = m_nNextId++;
        if (id != 0 && m_map.find(id) == m_map.end())
            return id;
    }
}

int CNormalTimeouter::AddTimeout(UINT id, int64_t deadline, HWND hwnd)
{
    if (id == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_csLock);
    CTimeoutData data;
    data.m_tmTimeout = deadline;
    data.m_uMsg = WM_TIMEOUTNOTIFY;
    data.m_hWnd = hwnd;
    if (!m_map.emplace(id, data).second)
        return 0;
    // Needed because the worker sleeps without limit over an empty list.
    Changed();
    return 1;
}

void CNormalTimeouter::Wake()
{
    std::lock_guard<std::mutex> lock(m_csLock);
    Changed();
}

void CNormalTimeouter::Changed()
{
    ++m_changes;
    m_changed.notify_all();
}

bool CNormalTimeouter::SleepUnlessChanged(uint64_t seen, int ms)
{
    std::unique_lock<std::mutex> lock(m_csLock);
    // Tested before the first wait as well: if `seen` is 7 and a change has made the counter 8,
    // the call returns at once.
    auto woken = [&] { return m_bStop || m_changes != seen; };
    if (ms < 0)
        m_changed.wait(lock, woken);
    else
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), woken);
    return !m_bStop;
}

int CNormalTimeouter::RemoveTimeout(UINT id)
{
    std::lock_guard<std::mutex> lock(m_csLock);
    // No wake-up, since a shorter list brings no work forward. An unknown id also gives 1, and a
    // notification already posted still arrives.
    m_map.erase(id);
    return 1;
}

int CNormalTimeouter::RemoveAll()
{
    std::lock_guard<std::mutex> lock(m_csLock);
    // The worker idles from here on; entries added later wait unchecked until Start.
    m_bActive = false;
    m_map.clear();
    return 1;
}

size_t CNormalTimeouter::Count()
{
    std::lock_guard<std::mutex> lock(m_csLock);
    return m_map.size();
}

void CNormalTimeouter::Start()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_bStop)
        return;
    if (!m_bStarted) {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { TimeoutThreadProc(); });
        m_bStarted = true;
    }
    m_bActive = true;
    // The new worker may have gone to sleep before the flags above were set; this change makes it
    // look again.
    std::lock_guard<std::mutex> mapLock(m_csLock);
    Changed();
}

void CNormalTimeouter::Stop()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    // The flag is never cleared, so a second call returns here and Start does nothing afterwards.
    if (m_bStop.exchange(true))
        return;
    m_bActive = false;
    {
        std::lock_guard<std::mutex> mapLock(m_csLock);
        Changed();
    }
    // The worker takes m_csLock in every pass: the wait holds only the start lock.
    if (m_thread.joinable())
        m_thread.join();
    m_bStarted = false;
    std::lock_guard<std::mutex> mapLock(m_csLock);
    m_map.clear();
}

void CNormalTimeouter::TimeoutThreadProc()
{
    while (!m_bStop) {
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(m_csLock);
            seen = m_changes;
        }
        // Idle until started again: Start and Stop wake the worker.
        if (!m_bStarted || !m_bActive) {
            SleepUnlessChanged(seen);
            continue;
        }
        bool expired = false;
        UINT id = 0;
        CTimeoutData entry;
        bool empty = true;
        {
            std::lock_guard<std::mutex> lock(m_csLock);
            empty = m_map.empty();
            if (!empty) {
                int64_t now = Now();
                for (const auto& [key, data] : m_map) {
                    // Strictly less: a deadline of 1030 expires once the clock shows 1031. The
                    // first expired entry in order of id is taken, not the oldest deadline.
                    if (data.m_tmTimeout < now) {
                        id = key;
                        // Copied so that OnTimeout runs without m_csLock.
                        entry = data;
                        expired = true;
                        break;
                    }
                }
            }
        }
        if (!empty) {
            if (expired) {
                entry.OnTimeout(id, entry.m_uMsg);
                RemoveTimeout(id);
                continue;
            }
            // While entries wait, the clock is checked about every 100 ms; after a record was
            // written the next pass follows at once.
            if (!Shell().messages->FlushSentGroupMessage())
                SleepUnlessChanged(seen, 100);
            continue;
        }
        bool wrote = Shell().messages->FlushSentGroupMessage();
        if (CVLServiceLayer::MainWindowState() == eMainWindow_Running) {
            if (Shell().tray->AddIcon()) {
                AppLogWrite(L"系统任务栏重启，重新显示托盘图标!");
                Shell().tray->ShowBalloon(L"Velmor重新生成了图标", 2000, 0x1 /* information icon */);
            } else {
                SleepUnlessChanged(seen, 100);
            }
        }
        if (wrote)
            continue;
        // A record that could not be written yet is tried again half a second later; with
        // nothing buffered, passes over the empty list would only wake the processor.
        if (Shell().messages->HasSentGroupMessages())
            SleepUnlessChanged(seen, 500);
        else
            SleepUnlessChanged(seen);
    }
}

} // namespace shell
