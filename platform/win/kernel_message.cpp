// Thread message queues: PostThreadMessage / GetMessage / PeekMessage without windows.

#include "win/kernel_object.h"
#include "win/kernel_watch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

// Windows refuses posts beyond this many waiting messages; so do we, rather than let a
// stuck reader grow the queue without bound.
constexpr size_t kMaxPosted = 10000;

struct MessageQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    bool quitPending = false;
    int quitCode = 0;
    // A thread that runs an event loop instead of GetMessage is told of each arrival.
    std::function<void()> onArrival;
    void Arrived()
    {
        arrived.notify_all();
        if (onArrival)
            onArrival();
    }
};

struct QueueRegistry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> byThread;
};

QueueRegistry& Registry()
{
    static auto* registry = new QueueRegistry();
    return *registry;
}

// The calling thread's queue; it leaves the registry when the thread ends.
struct OwnQueue {
    std::shared_ptr<MessageQueue> queue;
    DWORD threadId = 0;

    void Drop()
    {
        if (!queue)
            return;
        auto& registry = Registry();
        std::lock_guard lock(registry.lock);
        auto it = registry.byThread.find(threadId);
        if (it != registry.byThread.end() && it->second == queue)
            registry.byThread.erase(it);
        queue.reset();
    }
    ~OwnQueue() { Drop(); }
};

thread_local OwnQueue t_own;

MessageQueue& EnsureOwnQueue()
{
    if (!t_own.queue) {
        t_own.queue = std::make_shared<MessageQueue>();
        t_own.threadId = GetCurrentThreadId();
        auto& registry = Registry();
        std::lock_guard lock(registry.lock);
        registry.byThread[t_own.threadId] = t_own.queue;
    }
    return *t_own.queue;
}

bool Matches(const MSG& msg, HWND hWnd, UINT filterMin, UINT filterMax)
{
    if (hWnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (msg.hwnd)
            return false;
    } else if (hWnd && msg.hwnd != hWnd) {
        return false;
    }
    // WM_QUIT passes any range, as on Windows.
    if ((filterMin == 0 && filterMax == 0) || msg.message == WM_QUIT)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Takes (or only reads) the first matching message; the pending quit comes after every
// posted message. Called with the queue's lock held.
bool Take(MessageQueue& q, LPMSG out, HWND hWnd, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (Matches(*it, hWnd, filterMin, filterMax)) {
            *out = *it;
            if (remove)
                q.messages.erase(it);
            return true;
        }
    }
    if (q.quitPending) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q.quitCode);
        out->time = GetTickCount();
        if (remove)
            q.quitPending = false;
        return true;
    }
    return false;
}

} // namespace

namespace vl {

BOOL PostToThreadQueue(DWORD threadId, const MSG& msg)
{
    std::shared_ptr<MessageQueue> q;
    {
        auto& registry = Registry();
        std::lock_guard lock(registry.lock);
        auto it = registry.byThread.find(threadId);
        if (it != registry.byThread.end())
            q = it->second;
    }
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    std::lock_guard lock(q->lock);
    if (q->messages.size() >= kMaxPosted) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    q->messages.push_back(msg);
    q->Arrived();
    return TRUE;
}

void EnsureThreadQueue()
{
    EnsureOwnQueue();
}

void WatchThreadQueue(std::function<void()> onArrival)
{
    MessageQueue& q = EnsureOwnQueue();
    std::lock_guard lock(q.lock);
    q.onArrival = std::move(onArrival);
}

} // namespace vl

namespace vl::kernel {

void DropThreadQueue()
{
    t_own.Drop();
}

} // namespace vl::kernel

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    MSG msg;
    msg.message = Msg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    return vl::PostToThreadQueue(idThread, msg);
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    MessageQueue& q = EnsureOwnQueue();
    std::unique_lock lock(q.lock);
    q.arrived.wait(lock, [&] { return Take(q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true); });
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    MessageQueue& q = EnsureOwnQueue();
    if (!lpMsg)
        return FALSE;
    std::lock_guard lock(q.lock);
    return Take(q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

void PostQuitMessage(int nExitCode)
{
    MessageQueue& q = EnsureOwnQueue();
    std::lock_guard lock(q.lock);
    q.quitPending = true;
    q.quitCode = nExitCode;
    q.Arrived();
}

BOOL WaitMessage()
{
    MessageQueue& q = EnsureOwnQueue();
    std::unique_lock lock(q.lock);
    q.arrived.wait(lock, [&] { return !q.messages.empty() || q.quitPending; });
    return TRUE;
}
