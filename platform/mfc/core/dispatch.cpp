// The message queue of the logical UI threads and its pump on the GUI thread, sent and
// posted messages, window procedures, hooks, registered messages and timers.
//
// One FIFO holds every posted message of every logical thread, so messages from one
// sender arrive in the order sent. Messages sent from workers wait in a second FIFO that
// goes first, as Windows delivers sent messages before posted ones. The pump drains a
// bounded batch per turn of Qt's loop so that input and painting interleave.

// This file calls the kernel's own thread and queue functions.
#define VL_MFC_KERNEL_NAMES

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "mfc/core/core.h"
#include "mfc/ipc.h"
#include "mfc/core/system_texts.h"
#include "win/kernel_watch.h"
#include "win/debug.h"

#include <atomic>
#include <condition_variable>
#include <cwctype>
#include <unordered_map>

namespace vl::mfc::core {

void InstallInputFilter();
bool PreTranslateForThread(const ThreadPtr& t, MSG* msg);
void OnThreadQuit(const ThreadPtr& t, int exitCode);

namespace {

const QEvent::Type kPumpEvent = QEvent::Type(QEvent::User + 0x5601);
const QEvent::Type kPaintEvent = QEvent::Type(QEvent::User + 0x5602);
constexpr int kBatch = 256;
// Windows refuses posts beyond this many waiting messages per thread.
constexpr size_t kMaxPostedPerThread = 10000;

struct SentItem {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool wait = true;
    std::function<void()> call;  // RunOnGui work instead of a message
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // A sender that gave up before the window's procedure began takes the message back;
    // once begun, the procedure reads the sender's arguments, so the sender waits for it.
    bool started = false;
    bool cancelled = false;
    LRESULT result = 0;
};

// Marks the item begun unless its sender has given up on it.
bool Begin(const std::shared_ptr<SentItem>& item)
{
    std::lock_guard lock(item->lock);
    if (item->cancelled)
        return false;
    item->started = true;
    return true;
}

struct Posted {
    MSG msg;
    ThreadPtr thread;
};

struct Queue {
    std::mutex lock;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::deque<Posted> posted;
    std::unordered_map<ThreadState*, size_t> perThread;
    bool scheduled = false;
    bool paintScheduled = false;
};

Queue& TheQueue()
{
    static auto* q = new Queue();
    return *q;
}

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override;
};

QPointer<Dispatcher>& TheDispatcher()
{
    static QPointer<Dispatcher> d;
    return d;
}

std::atomic<Dispatcher*> g_dispatcher{nullptr};

void Schedule(Queue& q)
{
    // Called with q.lock held.
    if (q.scheduled)
        return;
    Dispatcher* d = g_dispatcher.load();
    if (!d)
        return;
    q.scheduled = true;
    QCoreApplication::postEvent(d, new QEvent(kPumpEvent));
}

void Finish(const std::shared_ptr<SentItem>& item, LRESULT result)
{
    std::lock_guard lock(item->lock);
    item->result = result;
    item->finished = true;
    item->done.notify_all();
}

void ClearTimerPending(HWND hwnd, UINT_PTR id);

void Drain()
{
    auto& q = TheQueue();
    {
        std::lock_guard lock(q.lock);
        q.scheduled = false;
    }
    for (int n = 0; n < kBatch; ++n) {
        std::shared_ptr<SentItem> sent;
        Posted posted;
        bool have = false;
        {
            std::lock_guard lock(q.lock);
            if (!q.sent.empty()) {
                sent = std::move(q.sent.front());
                q.sent.pop_front();
                have = true;
            } else if (!q.posted.empty()) {
                posted = std::move(q.posted.front());
                q.posted.pop_front();
                if (auto it = q.perThread.find(posted.thread.get()); it != q.perThread.end() && --it->second == 0)
                    q.perThread.erase(it);
                have = true;
            }
        }
        if (!have)
            break;
        if (sent) {
            if (sent->call) {
                sent->call();
                Finish(sent, 0);
            } else if (auto w = Peek(sent->hwnd)) {
                // Answered on the thread of the window; the sender waits for Finish.
                RunOnThread(w->thread, [sent, w] {
                    if (!Begin(sent))
                        return;
                    bool outer = std::exchange(Here().inSend, true);
                    LRESULT r = CallProc(w, sent->msg, sent->wParam, sent->lParam);
                    Here().inSend = outer;
                    Finish(sent, r);
                }, false);
            } else {
                Finish(sent, 0);
            }
            continue;
        }
        MSG& m = posted.msg;
        if (m.message == WM_TIMER)
            ClearTimerPending(m.hwnd, m.wParam);
        if (m.hwnd && !Peek(m.hwnd))
            continue;  // its window is gone
        if (!posted.thread || (posted.thread->ended && !m.hwnd))
            continue;
        if (posted.thread->fiber || posted.thread->holdMessages) {
            // Its code takes it: a fiber when it next runs its loop, a pump loop of its own.
            posted.thread->inbox.push_back(m);
            continue;
        }
        PumpOne(m, posted.thread);
    }
    {
        std::lock_guard lock(q.lock);
        if (!q.sent.empty() || !q.posted.empty())
            Schedule(q);
    }
    WakeFibers();
    // Messages the application's thread left while its own pump loop held them.
    if (auto main = MainThread(); main && !main->holdMessages && !main->inbox.empty() && !RunningFiber()) {
        std::deque<MSG> left;
        left.swap(main->inbox);
        for (auto& m : left)
            PumpOne(m, main);
    }
    // The GUI thread's own stack is back in its loop; each fiber frees its own in its loop.
    if (Here().depth == 0)
        OnIdle();
}

bool Dispatcher::event(QEvent* e)
{
    if (e->type() == kPumpEvent) {
        Drain();
        return true;
    }
    if (e->type() == kPaintEvent) {
        {
            auto& q = TheQueue();
            std::lock_guard lock(q.lock);
            q.paintScheduled = false;
        }
        PaintPending();
        return true;
    }
    return QObject::event(e);
}

// Thread messages that reached the GUI thread's kernel queue (posted with the kernel's
// PostThreadMessage to the application's thread id, or WM_QUIT from code that called the
// kernel's PostQuitMessage) join the application's queue.
void PollKernelQueue()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        PostTo(MainThread(), m);
}

struct DepthGuard {
    StackLocal& here;
    explicit DepthGuard(StackLocal& stack) : here(stack) { ++here.depth; }
    ~DepthGuard() { --here.depth; }
};

} // namespace

void EnsureLayer()
{
    if (g_dispatcher.load() && TheDispatcher())
        return;
    if (!OnGuiThread())
        return;
    // The GUI thread's own stack runs the application's thread: with it current already,
    // the messages its code sends have no thread to switch.
    if (auto main = MainThread(); !RunningFiber() && !Here().current)
        Here().current = main;
    // Windows end the program through WM_QUIT, as on Windows: a tray program lives on
    // with no window shown.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(false);
    auto* d = new Dispatcher();
    d->setParent(QCoreApplication::instance());
    TheDispatcher() = d;
    g_dispatcher.store(d);
    // Thread messages that reach the kernel's queue wake the loop; nothing polls it.
    vl::WatchThreadQueue([] { RunOnGui(PollKernelQueue); });
    RunOnGui(PollKernelQueue);
    InstallInputFilter();
    WatchApplicationState();
    vl::mfc::LoadSystemTranslations();
    auto& q = TheQueue();
    std::lock_guard lock(q.lock);
    if (!q.sent.empty() || !q.posted.empty())
        Schedule(q);
}

int DispatchDepth()
{
    return Here().depth;
}

bool PostTo(const ThreadPtr& t, const MSG& msg)
{
    if (!g_dispatcher.load() && OnGuiThread())
        EnsureLayer();
    if (!t) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    auto& q = TheQueue();
    std::lock_guard lock(q.lock);
    size_t& count = q.perThread[t.get()];
    if (count >= kMaxPostedPerThread) {
        if (count == 0)
            q.perThread.erase(t.get());
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    ++count;
    Posted p{msg, t};
    if (!p.msg.time)
        p.msg.time = GetTickCount();
    q.posted.push_back(std::move(p));
    Schedule(q);
    return true;
}

void RunOnGui(std::function<void()> fn)
{
    if (!g_dispatcher.load() && OnGuiThread())
        EnsureLayer();
    auto item = std::make_shared<SentItem>();
    item->call = std::move(fn);
    item->wait = false;
    auto& q = TheQueue();
    std::lock_guard lock(q.lock);
    q.sent.push_back(item);
    Schedule(q);
}

bool HasQueuedMessage(const ThreadPtr& t)
{
    if (!t)
        return false;
    auto& q = TheQueue();
    std::lock_guard lock(q.lock);
    auto it = q.perThread.find(t.get());
    return it != q.perThread.end() && it->second > 0;
}

namespace {

bool Matches(const MSG& m, HWND hWnd, UINT first, UINT last)
{
    if (hWnd == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd)
            return false;
    } else if (hWnd && m.hwnd != hWnd && !IsChild(hWnd, m.hwnd)) {
        return false;
    }
    if (m.message == WM_QUIT)
        return true;
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

// The first message of t's queue that passes the filter: what it holds already, then
// what waits in the shared queue.
bool TakeMessage(const ThreadPtr& t, MSG* out, HWND hWnd, UINT first, UINT last, bool remove)
{
    for (auto it = t->inbox.begin(); it != t->inbox.end(); ++it)
        if (Matches(*it, hWnd, first, last)) {
            *out = *it;
            if (remove)
                t->inbox.erase(it);
            return true;
        }
    auto& q = TheQueue();
    std::unique_lock lock(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (it->thread != t || !Matches(it->msg, hWnd, first, last))
            continue;
        *out = it->msg;
        if (remove) {
            if (auto c = q.perThread.find(t.get()); c != q.perThread.end() && --c->second == 0)
                q.perThread.erase(c);
            q.posted.erase(it);
            lock.unlock();
            if (out->message == WM_TIMER)
                ClearTimerPending(out->hwnd, out->wParam);
        }
        return true;
    }
    return false;
}

// Runs the messages sent to the running fiber's windows that wait for it.
void RunSentTasks(ThreadState* self)
{
    while (self && !self->tasks.empty()) {
        auto fn = std::move(self->tasks.front());
        self->tasks.pop_front();
        fn();
    }
}

struct HoldMessages {
    ThreadPtr t;
    explicit HoldMessages(ThreadPtr thread) : t(std::move(thread)) { ++t->holdMessages; }
    ~HoldMessages() { --t->holdMessages; }
};

} // namespace

void SchedulePaint()
{
    auto& q = TheQueue();
    std::lock_guard lock(q.lock);
    Dispatcher* d = g_dispatcher.load();
    if (q.paintScheduled || !d)
        return;
    q.paintScheduled = true;
    // Painting waits until the posted messages are through, as WM_PAINT does.
    QCoreApplication::postEvent(d, new QEvent(kPaintEvent), Qt::LowEventPriority);
}

namespace {

void PumpHere(MSG& msg, const ThreadPtr& t)
{
    StackLocal& here = Here();
    DepthGuard depth(here);
    ThreadScope scope(t, here);
    RunHooks(WH_GETMESSAGE, t, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
    if (msg.message == WM_QUIT && !msg.hwnd) {
        OnThreadQuit(t, int(msg.wParam));
        return;
    }
    if (!PreTranslateForThread(t, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

LRESULT CallProcHere(const WindowPtr& window, UINT msg, WPARAM wParam, LPARAM lParam, bool sent)
{
    // `window` may be the table's own pointer (Borrow), gone with a hook or the procedure
    // that destroys the window: the record is held from here on and read through `w`.
    WindowHold hold(window);
    Window* w = window.get();
    StackLocal& here = Here();
    DepthGuard depth(here);
    ThreadScope scope(w->thread, here);
    if (sent) {
        CWPSTRUCT cwp;
        cwp.hwnd = w->hwnd;
        cwp.message = msg;
        cwp.wParam = wParam;
        cwp.lParam = lParam;
        RunHooks(WH_CALLWNDPROC, w->thread, HC_ACTION, here.inSend ? 0 : 1, reinterpret_cast<LPARAM>(&cwp));
    }
    WNDPROC proc = w->proc;
    return proc ? proc(w->hwnd, msg, wParam, lParam) : DefWindowProcW(w->hwnd, msg, wParam, lParam);
}

// The GUI thread's own stack waits for work it gave a fiber that suspended before its
// end (a handler that went into a modal loop): the caller's arguments live in this frame.
void AwaitOnGuiStack(const std::shared_ptr<bool>& done)
{
    while (!*done) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

bool PumpOne(MSG& msg, const ThreadPtr& t, bool defer)
{
    if (!t || !t->fiber || t.get() == RunningFiber())
        return PumpHere(msg, t), true;
    return RunOnThread(t, [m = msg, t]() mutable { PumpHere(m, t); }, defer);
}

LRESULT CallProc(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam, bool sent)
{
    const ThreadPtr& t = w->thread;
    if (!t || !t->fiber || t.get() == RunningFiber() || RunningFiber())
        return CallProcHere(w, msg, wParam, lParam, sent);
    // `w` may be the table's own pointer (Borrow): the record and its thread are held
    // across the wait.
    WindowPtr keep = w;
    auto result = std::make_shared<LRESULT>(0);
    auto done = std::make_shared<bool>(false);
    RunOnThread(keep->thread, [=] {
        *result = CallProcHere(keep, msg, wParam, lParam, sent);
        *done = true;
    }, false);
    AwaitOnGuiStack(done);
    return *result;
}

// --- hooks ---------------------------------------------------------------------------------------------

namespace {

struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    DWORD threadId;  // 0: every logical thread
};

std::vector<Hook>& Hooks()
{
    static auto* hooks = new std::vector<Hook>();  // newest first
    return *hooks;
}

bool Applies(const Hook& h, int type, DWORD threadId)
{
    return h.type == type && (h.threadId == 0 || h.threadId == threadId);
}

LRESULT CallFrom(size_t start, int type, DWORD threadId, int code, WPARAM wParam, LPARAM lParam, bool* any)
{
    auto hooks = Hooks();
    for (size_t i = start; i < hooks.size(); ++i)
        if (Applies(hooks[i], type, threadId)) {
            if (any)
                *any = true;
            return hooks[i].proc(code, wParam, lParam);
        }
    return 0;
}

} // namespace

LRESULT RunHooks(int id, const ThreadPtr& t, int code, WPARAM wParam, LPARAM lParam, bool* any)
{
    if (Hooks().empty())
        return 0;
    return CallFrom(0, id, t ? t->id : 0, code, wParam, lParam, any);
}

// --- timers -----------------------------------------------------------------------------------------------

namespace {

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
    ThreadPtr thread;
    int qtId;
    bool pending = false;
};

class TimerHost : public QObject {
public:
    void timerEvent(QTimerEvent* e) override;
};

struct Timers {
    std::map<std::pair<HWND, UINT_PTR>, Timer> byKey;
    std::map<int, std::pair<HWND, UINT_PTR>> byQt;
    QPointer<TimerHost> host;
    UINT_PTR nextThreadTimer = 0x7FF0;
};

Timers& TheTimers()
{
    static auto* t = new Timers();
    return *t;
}

void TimerHost::timerEvent(QTimerEvent* e)
{
    auto& t = TheTimers();
    auto k = t.byQt.find(e->timerId());
    if (k == t.byQt.end())
        return;
    auto it = t.byKey.find(k->second);
    if (it == t.byKey.end() || it->second.pending)
        return;
    Timer& timer = it->second;
    MSG m;
    m.hwnd = timer.hwnd;
    m.message = WM_TIMER;
    m.wParam = timer.id;
    m.lParam = reinterpret_cast<LPARAM>(timer.proc);
    m.time = GetTickCount();
    if (PostTo(timer.thread, m))
        timer.pending = true;
}

void ClearTimerPending(HWND hwnd, UINT_PTR id)
{
    auto& t = TheTimers();
    auto it = t.byKey.find({hwnd, id});
    if (it != t.byKey.end())
        it->second.pending = false;
}

void Kill(Timers& t, std::map<std::pair<HWND, UINT_PTR>, Timer>::iterator it)
{
    if (t.host)
        t.host->killTimer(it->second.qtId);
    t.byQt.erase(it->second.qtId);
    HWND hwnd = it->first.first;
    UINT_PTR id = it->first.second;
    t.byKey.erase(it);
    // A WM_TIMER already waiting in the queue is taken back, as KillTimer does.
    auto& q = TheQueue();
    std::lock_guard lock(q.lock);
    for (auto p = q.posted.begin(); p != q.posted.end();) {
        if (p->msg.message == WM_TIMER && p->msg.hwnd == hwnd && p->msg.wParam == id) {
            if (auto c = q.perThread.find(p->thread.get()); c != q.perThread.end() && --c->second == 0)
                q.perThread.erase(c);
            p = q.posted.erase(p);
        } else {
            ++p;
        }
    }
}

} // namespace

void DropTimers(HWND hwnd)
{
    auto& t = TheTimers();
    for (auto it = t.byKey.lower_bound({hwnd, 0}); it != t.byKey.end() && it->first.first == hwnd;)
        Kill(t, it++);
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (!RequireGuiThread())
        return 0;
    EnsureLayer();
    ThreadPtr thread;
    if (hWnd) {
        auto w = Get(hWnd);
        if (!w)
            return 0;
        thread = w->thread;
    } else {
        thread = CurrentThread();
    }
    auto& t = TheTimers();
    if (!t.host) {
        t.host = new TimerHost();
        t.host->setParent(QCoreApplication::instance());
    }
    if (!hWnd) {
        // A thread timer gets a fresh id unless the caller renews one it holds.
        if (!nIDEvent || !t.byKey.count({nullptr, nIDEvent}))
            nIDEvent = ++t.nextThreadTimer;
    }
    auto key = std::make_pair(hWnd, nIDEvent);
    if (auto it = t.byKey.find(key); it != t.byKey.end())
        Kill(t, it);
    uElapse = std::clamp(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    int qtId = t.host->startTimer(std::chrono::milliseconds(uElapse), Qt::PreciseTimer);
    if (!qtId) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return 0;
    }
    t.byKey.emplace(key, Timer{hWnd, nIDEvent, lpTimerFunc, thread, qtId});
    t.byQt.emplace(qtId, key);
    return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    if (!RequireGuiThread())
        return FALSE;
    auto& t = TheTimers();
    auto it = t.byKey.find({hWnd, uIDEvent});
    if (it == t.byKey.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Kill(t, it);
    return TRUE;
}

// --- hooks ------------------------------------------------------------------------------------------------

HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId)
{
    if (!lpfn || (idHook != WH_CALLWNDPROC && idHook != WH_GETMESSAGE && idHook != WH_MOUSE &&
                  idHook != WH_KEYBOARD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!RequireGuiThread())
        return nullptr;
    static uintptr_t next = 0x100;
    HHOOK h = reinterpret_cast<HHOOK>(next++);
    Hooks().insert(Hooks().begin(), {h, idHook, lpfn, dwThreadId});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hhk)
{
    auto& hooks = Hooks();
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hhk; });
    if (it == hooks.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    hooks.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam)
{
    auto hooks = Hooks();
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hhk; });
    if (it == hooks.end())
        return 0;
    auto t = CurrentThread();
    return CallFrom(size_t(it - hooks.begin()) + 1, it->type, t ? t->id : 0, nCode, wParam, lParam, nullptr);
}

// --- sending and posting ----------------------------------------------------------------------------------

namespace {

LRESULT SendFromWorker(const WindowPtr& w, UINT Msg, WPARAM wParam, LPARAM lParam, bool wait, DWORD timeout,
                       bool* timedOut)
{
    auto item = std::make_shared<SentItem>();
    item->hwnd = w->hwnd;
    item->msg = Msg;
    item->wParam = wParam;
    item->lParam = lParam;
    item->wait = wait;
    {
        auto& q = TheQueue();
        std::lock_guard lock(q.lock);
        if (!g_dispatcher.load()) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return 0;
        }
        q.sent.push_back(item);
        Schedule(q);
    }
    if (!wait)
        return 0;
    std::unique_lock lock(item->lock);
    if (timeout == INFINITE) {
        item->done.wait(lock, [&] { return item->finished; });
    } else if (!item->done.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return item->finished; })) {
        if (item->started)
            item->done.wait(lock, [&] { return item->finished; });
        else
            item->cancelled = true;
        if (timedOut)
            *timedOut = true;
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    return item->result;
}

template <typename Fn>
void ForTopLevel(Fn fn)
{
    for (auto& w : AllWindows())
        if (!w->IsChild() && !w->messageOnly)
            fn(w);
}

} // namespace

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST) {
        ForTopLevel([&](const WindowPtr& w) { SendMessageW(w->hwnd, Msg, wParam, lParam); });
        return 0;
    }
    if (vl::mfc::desktop::IsRemoteWindow(hWnd))
        return vl::mfc::desktop::RemoteSend(hWnd, Msg, wParam, lParam);
    if (OnGuiThread()) {
        // Nearly every message is sent on the GUI thread: CallProc takes the record's one
        // reference for the call.
        const WindowPtr* w = Borrow(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return CallProc(*w, Msg, wParam, lParam);
    }
    auto w = Get(hWnd);
    if (!w)
        return 0;
    return SendFromWorker(w, Msg, wParam, lParam, true, INFINITE, nullptr);
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout,
                            PDWORD_PTR lpdwResult)
{
    if (vl::mfc::desktop::IsRemoteWindow(hWnd)) {
        SetLastError(ERROR_SUCCESS);
        LRESULT r = vl::mfc::desktop::RemoteSend(hWnd, Msg, wParam, lParam, uTimeout);
        if (r == 0 && GetLastError() != ERROR_SUCCESS)
            return 0;
        if (lpdwResult)
            *lpdwResult = DWORD_PTR(r);
        return 1;
    }
    auto w = Get(hWnd);
    if (!w)
        return 0;
    LRESULT r;
    if (OnGuiThread()) {
        r = CallProc(w, Msg, wParam, lParam);
    } else {
        bool timedOut = false;
        r = SendFromWorker(w, Msg, wParam, lParam, true, uTimeout, &timedOut);
        if (timedOut)
            return 0;
    }
    if (lpdwResult)
        *lpdwResult = DWORD_PTR(r);
    return 1;
}

BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Get(hWnd);
    if (!w)
        return FALSE;
    if (OnGuiThread())
        CallProc(w, Msg, wParam, lParam);
    else
        SendFromWorker(w, Msg, wParam, lParam, false, 0, nullptr);
    return TRUE;
}

BOOL InSendMessage()
{
    return Here().inSend ? TRUE : FALSE;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    MSG m;
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    if (!hWnd) {
        if (OnGuiThread())
            return PostTo(CurrentThread(), m) ? TRUE : FALSE;
        return vl::PostToThreadQueue(RealThreadId(), m);
    }
    if (hWnd == HWND_BROADCAST) {
        ForTopLevel([&](const WindowPtr& w) { PostMessageW(w->hwnd, Msg, wParam, lParam); });
        return TRUE;
    }
    if (vl::mfc::desktop::IsRemoteWindow(hWnd))
        return vl::mfc::desktop::RemotePost(hWnd, Msg, wParam, lParam);
    auto w = Get(hWnd);
    if (!w)
        return FALSE;
    return PostTo(w->thread, m) ? TRUE : FALSE;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int id, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = GetDlgItem(hDlg, id);
    return h ? SendMessageW(h, Msg, wParam, lParam) : 0;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    auto w = Peek(msg->hwnd);
    if (!w)
        return 0;
    if (msg->message == WM_PAINT) {
        CallProc(w, WM_PAINT, 0, 0, false);
        return 0;
    }
    return CallProc(w, msg->message, msg->wParam, msg->lParam, false);
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    NoteTranslated();
    return TRUE;
}

namespace {

// The names of registered messages (and clipboard formats), as first registered.
struct NameRegistry {
    std::mutex lock;
    std::map<std::wstring, UINT> byName;  // folded
    std::map<UINT, std::wstring> byNumber;
};

NameRegistry& RegisteredNames()
{
    static auto* names = new NameRegistry();
    return *names;
}

} // namespace

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static UINT next = 0xC000;
    std::wstring key(name);
    for (auto& c : key)
        c = wchar_t(std::towlower(wint_t(c)));
    auto& names = RegisteredNames();
    std::lock_guard guard(names.lock);
    auto [it, added] = names.byName.emplace(key, next);
    if (added) {
        if (next == 0xFFFF) {
            names.byName.erase(it);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        names.byNumber.emplace(next, name);
        ++next;
    }
    return it->second;
}

std::wstring vl::mfc::core::RegisteredMessageName(UINT number)
{
    auto& names = RegisteredNames();
    std::lock_guard guard(names.lock);
    auto it = names.byNumber.find(number);
    return it == names.byNumber.end() ? std::wstring() : it->second;
}

// --- a thread's own pump loop ---------------------------------------------------------------------------
//
// On the GUI thread PeekMessage, GetMessage and WaitMessage work over the layer's queue,
// for the logical thread whose code calls them; elsewhere they are the kernel's.

BOOL VlUiPeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!OnGuiThread())
        return ::PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
    EnsureLayer();
    auto t = CurrentThread();
    if (!t || !lpMsg)
        return FALSE;
    if (ThreadState* self = RunningFiber()) {
        RunSentTasks(self);
    } else if (!(wRemoveMsg & PM_NOYIELD)) {
        // Input and sent messages get their turn; what is posted to this thread stays queued.
        PollKernelQueue();
        HoldMessages hold(t);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return TakeMessage(t, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL VlUiWaitMessage()
{
    if (!OnGuiThread())
        return ::WaitMessage();
    EnsureLayer();
    auto t = CurrentThread();
    if (!t)
        return FALSE;
    if (ThreadState* self = RunningFiber()) {
        auto queued = [self, t] { return !self->inbox.empty() || HasQueuedMessage(t); };
        while (!queued()) {
            if (!self->tasks.empty()) {
                RunSentTasks(self);
                continue;
            }
            FiberWait(queued, true);
        }
        return TRUE;
    }
    HoldMessages hold(t);
    while (t->inbox.empty() && !HasQueuedMessage(t)) {
        PollKernelQueue();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return TRUE;
}

BOOL VlUiGetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!OnGuiThread())
        return ::GetMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    while (!VlUiPeekMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
        VlUiWaitMessage();
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}
