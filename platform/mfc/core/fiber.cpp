// Logical UI threads on fibers.
//
// Every logical UI thread runs its code (InitInstance, its message loop, ExitInstance) on
// a stack of its own on the GUI thread. When that code waits (a modal loop, Sleep, a wait
// on a handle, its own message loop with nothing to do) the fiber switches back to the GUI
// thread's own stack, where Qt's loop runs, and is resumed once what it waits for holds.
// So a modal dialog of one thread never holds up the dialogs of another, and modal loops
// nest last-in first-out only within one thread, as on Windows.
//
// Only the GUI thread's own stack resumes fibers; a fiber always switches back to it.
// The switches are told to AddressSanitizer so that it follows the stack in use.

// This file calls the kernel's own thread and queue functions.
#define VL_MFC_KERNEL_NAMES

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "mfc/core/core.h"
#include "win/debug.h"
#include "win/kernel.h"
#include "win/kernel_watch.h"
#include "win/sanitizer.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if VL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace vl::mfc::core {

struct Fiber {
    ucontext_t context;
    char* mapping = nullptr;  // guard page, then the stack
    size_t mappingSize = 0;
    char* stack = nullptr;
    size_t stackSize = 0;
    ThreadPtr thread;
    std::function<void()> body;
    bool finished = false;
    StackLocal local;
};

namespace {

// Room for deep window procedures and Qt's painting; pages are taken only when touched.
constexpr size_t kStackSize = size_t(8) << 20;

ucontext_t g_guiContext;
const void* g_guiStackBottom = nullptr;
size_t g_guiStackSize = 0;
Fiber* g_running = nullptr;
thread_local StackLocal t_stackLocal;
// The GUI thread, the only one fibers run on. A worker that sleeps or waits while the GUI
// thread runs a fiber is in no fiber: were it to take g_running for its own, its wait would
// switch the GUI thread's stack onto the worker, and two threads would run the windows.
std::atomic<std::thread::id> g_fiberHost;

Fiber* Running()
{
    return g_fiberHost.load(std::memory_order_relaxed) == std::this_thread::get_id() ? g_running : nullptr;
}

std::vector<ThreadPtr>& FiberThreads()
{
    static auto* threads = new std::vector<ThreadPtr>();
    return *threads;
}

void StartSwitch(void** fakeStack, const void* bottom, size_t size)
{
#if VL_ADDRESS_SANITIZER
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#else
    (void)fakeStack, (void)bottom, (void)size;
#endif
}

void FinishSwitch(void* fakeStack, const void** oldBottom, size_t* oldSize)
{
#if VL_ADDRESS_SANITIZER
    __sanitizer_finish_switch_fiber(fakeStack, oldBottom, oldSize);
#else
    (void)fakeStack, (void)oldBottom, (void)oldSize;
#endif
}

// The fiber gives the GUI thread's stack back; `dying` when it will never run again.
void SwitchOut(Fiber* f, bool dying)
{
    void* fake = nullptr;
    StartSwitch(dying ? nullptr : &fake, g_guiStackBottom, g_guiStackSize);
    swapcontext(&f->context, &g_guiContext);
    FinishSwitch(fake, &g_guiStackBottom, &g_guiStackSize);
}

void FiberEntry()
{
    FinishSwitch(nullptr, &g_guiStackBottom, &g_guiStackSize);
    Fiber* f = g_running;
    {
        auto body = std::move(f->body);
        body();
    }
    f->finished = true;
    SwitchOut(f, true);
    std::abort();  // a finished fiber is never resumed
}

// A fiber that ended never returned from its first frame: the sanitizer's marks of
// that frame would outlive it in memory a later mapping may reuse.
void ClearStackMarks(Fiber* f)
{
#if VL_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(f->stack, f->stackSize);
#else
    (void)f;
#endif
}

void FreeFiber(Fiber* f)
{
    ClearStackMarks(f);
    munmap(f->mapping, f->mappingSize);
    delete f;
}

// GUI stack only: runs the fiber until it waits again or ends.
void SwitchIn(Fiber* f)
{
    g_fiberHost.store(std::this_thread::get_id(), std::memory_order_relaxed);
    g_running = f;
    void* fake = nullptr;
    StartSwitch(&fake, f->stack, f->stackSize);
    swapcontext(&g_guiContext, &f->context);
    FinishSwitch(fake, nullptr, nullptr);
    g_running = nullptr;
    if (f->finished) {
        ThreadPtr t = f->thread;
        t->fiber = nullptr;
        auto& all = FiberThreads();
        all.erase(std::remove(all.begin(), all.end(), t), all.end());
        f->thread = nullptr;
        FreeFiber(f);
    }
}

Fiber* NewFiber(const ThreadPtr& t, std::function<void()> body)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto* f = new Fiber();
    f->mappingSize = kStackSize + page;
    void* m = mmap(nullptr, f->mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (m == MAP_FAILED) {
        delete f;
        return nullptr;
    }
    f->mapping = static_cast<char*>(m);
    // An overflow hits the guard page instead of the memory below.
    mprotect(f->mapping, page, PROT_NONE);
    f->stack = f->mapping + page;
    f->stackSize = kStackSize;
    ClearStackMarks(f);
    f->thread = t;
    f->body = std::move(body);
    f->local.current = t;
    getcontext(&f->context);
    f->context.uc_stack.ss_sp = f->stack;
    f->context.uc_stack.ss_size = f->stackSize;
    f->context.uc_link = nullptr;
    makecontext(&f->context, FiberEntry, 0);
    return f;
}

class Waker : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == kWakeEvent) {
            m_posted = false;
            WakeFibers();
            return true;
        }
        return QObject::event(e);
    }
    void Post()
    {
        if (m_posted)
            return;
        m_posted = true;
        QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    }
    static constexpr QEvent::Type kWakeEvent = QEvent::Type(QEvent::User + 0x5603);

private:
    bool m_posted = false;
};

Waker* TheWaker()
{
    static QPointer<Waker> waker;
    if (!waker && QCoreApplication::instance()) {
        waker = new Waker();
        waker->setParent(QCoreApplication::instance());
    }
    return waker.data();
}

bool Due(ThreadState& t)
{
    if (!t.waiting)
        return false;
    if (t.pumping && (!t.tasks.empty() || !t.inbox.empty()))
        return true;
    return t.ready && t.ready();
}

} // namespace

StackLocal& Here()
{
    return Running() ? Running()->local : t_stackLocal;
}

size_t TemporaryCount()
{
    size_t n = t_stackLocal.TemporaryCount();
    for (auto& t : FiberThreads())
        if (t->fiber)
            n += t->fiber->local.TemporaryCount();
    return n;
}

ThreadState* RunningFiber()
{
    return Running() ? Running()->thread.get() : nullptr;
}

ThreadPtr RunningFiberThread()
{
    return Running() ? Running()->thread : nullptr;
}

void StartFiber(const ThreadPtr& t, std::function<void()> body)
{
    if (Running() || !OnGuiThread()) {
        RunOnGui([t, body = std::move(body)]() mutable { StartFiber(t, std::move(body)); });
        return;
    }
    Fiber* f = NewFiber(t, std::move(body));
    if (!f) {
        OutputDebugStringW(L"window layer: no memory for a UI thread's stack\n");
        return;
    }
    t->fiber = f;
    FiberThreads().push_back(t);
    SwitchIn(f);
}

void FiberWait(std::function<bool()> ready, bool pumping)
{
    Fiber* f = Running();
    if (!f)
        return;
    ThreadState& t = *f->thread;
    t.ready = std::move(ready);
    t.pumping = pumping;
    t.waiting = true;
    SwitchOut(f, false);
    t.waiting = false;
    t.pumping = false;
    t.ready = nullptr;
}

bool RunOneQueued(const ThreadPtr& t)
{
    if (!t->tasks.empty()) {
        auto fn = std::move(t->tasks.front());
        t->tasks.pop_front();
        fn();
        return true;
    }
    if (!t->inbox.empty()) {
        MSG m = t->inbox.front();
        t->inbox.pop_front();
        PumpOne(m, t);
        return true;
    }
    return false;
}

void FiberPump(const ThreadPtr& t, const std::function<bool()>& stop)
{
    while (!stop()) {
        if (!RunOneQueued(t))
            FiberWait(stop, true);
    }
}

bool RunOnThread(const ThreadPtr& t, std::function<void()> fn, bool defer)
{
    Fiber* f = t ? t->fiber : nullptr;
    if (!f || f == Running()) {
        fn();
        return true;
    }
    if (!Running() && t->waiting && t->pumping) {
        auto done = std::make_shared<bool>(false);
        t->tasks.push_back([fn = std::move(fn), done] {
            fn();
            *done = true;
        });
        SwitchIn(f);
        return *done;
    }
    if (defer) {
        t->tasks.push_back(std::move(fn));
        WakeSoon();
        return false;
    }
    ThreadScope scope(t);
    fn();
    return true;
}

void WakeFibers()
{
    if (Running() || !OnGuiThread()) {
        WakeSoon();
        return;
    }
    // A fiber that runs may make another's wait end: go round until none is due.
    for (int round = 0; round < 64; ++round) {
        bool resumed = false;
        auto threads = FiberThreads();
        for (auto& t : threads)
            if (t->fiber && Due(*t)) {
                SwitchIn(t->fiber);
                resumed = true;
            }
        if (!resumed)
            break;
    }
}

void WakeSoon()
{
    if (auto* w = TheWaker())
        w->Post();
}

} // namespace vl::mfc::core

// --- waits of UI code ----------------------------------------------------------------------------------------
//
// On a fiber they suspend it and let the Qt loop run; on the GUI thread's own stack and on
// worker threads they are the kernel's.

using namespace vl::mfc::core;

namespace {

// Resumes the due fibers once `ms` have passed (none for INFINITE).
void WakeAfter(DWORD ms)
{
    if (ms == INFINITE)
        return;
    if (auto* w = TheWaker())
        // A millisecond over: the wait's own clock must find the time gone when it fires.
        QTimer::singleShot(std::chrono::milliseconds(ms + 1), Qt::PreciseTimer, w, [] { WakeFibers(); });
}

// Milliseconds left of a time-out started at `clock`, INFINITE for none.
DWORD Left(const QElapsedTimer& clock, DWORD timeout)
{
    if (timeout == INFINITE)
        return INFINITE;
    qint64 gone = clock.elapsed();
    return gone >= qint64(timeout) ? 0 : DWORD(qint64(timeout) - gone);
}

DWORD FiberWaitObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD timeout, bool messages)
{
    auto t = CurrentThread();
    ThreadState* self = RunningFiber();
    QElapsedTimer clock;
    clock.start();
    DWORD result = WAIT_TIMEOUT;
    auto check = [&]() -> bool {
        if (messages && (!self->inbox.empty() || HasQueuedMessage(t))) {
            result = WAIT_OBJECT_0 + count;
            return true;
        }
        if (count) {
            DWORD r = ::WaitForMultipleObjects(count, handles, all, 0);
            if (r != WAIT_TIMEOUT) {
                result = r;
                return true;
            }
        }
        if (Left(clock, timeout) == 0) {
            result = WAIT_TIMEOUT;
            return true;
        }
        return false;
    };
    // The objects' signal and the end of the time-out resume the fiber; messages wake it
    // themselves. Nothing is looked at on a timer.
    std::shared_ptr<void> watch;
    if (count)
        watch = vl::WatchObjects(count, handles, [] { RunOnGui(WakeFibers); });
    while (!check()) {
        // Messages sent to the thread's windows are answered while it waits for input.
        if (messages && !self->tasks.empty()) {
            auto fn = std::move(self->tasks.front());
            self->tasks.pop_front();
            fn();
            continue;
        }
        WakeAfter(Left(clock, timeout));
        FiberWait(check, messages);
        if (result != WAIT_TIMEOUT || Left(clock, timeout) == 0)
            break;
    }
    return result;
}

} // namespace

void VlUiSleep(DWORD dwMilliseconds)
{
    if (!RunningFiber()) {
        ::Sleep(dwMilliseconds);
        return;
    }
    if (dwMilliseconds == 0) {
        // The rest of the turn goes to the others.
        WakeSoon();
        FiberWait([] { return true; }, false);
        return;
    }
    FiberWaitObjects(0, nullptr, FALSE, dwMilliseconds, false);
}

DWORD VlUiWaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (!RunningFiber() || nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles)
        return ::WaitForMultipleObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
    DWORD now = ::WaitForMultipleObjects(nCount, lpHandles, bWaitAll, 0);
    if (now != WAIT_TIMEOUT || dwMilliseconds == 0)
        return now;
    return FiberWaitObjects(nCount, lpHandles, bWaitAll, dwMilliseconds, false);
}

DWORD VlUiWaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return VlUiWaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD)
{
    if (nCount > MAXIMUM_WAIT_OBJECTS || (nCount && !pHandles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (RunningFiber())
        return FiberWaitObjects(nCount, pHandles, fWaitAll, dwMilliseconds, true);
    // The GUI thread's own stack and workers: the kernel's wait in short slices, with an
    // eye on the thread's queue between them.
    auto t = OnGuiThread() ? CurrentThread() : nullptr;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        MSG m;
        bool queued = t ? (!t->inbox.empty() || HasQueuedMessage(t))
                        : ::PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
        if (queued)
            return WAIT_OBJECT_0 + nCount;
        DWORD left = Left(clock, dwMilliseconds);
        DWORD slice = std::min<DWORD>(left, 5);
        DWORD r = nCount ? ::WaitForMultipleObjects(nCount, pHandles, fWaitAll, slice) : WAIT_TIMEOUT;
        if (!nCount)
            ::Sleep(slice);
        if (r != WAIT_TIMEOUT)
            return r;
        if (left == 0)
            return WAIT_TIMEOUT;
    }
}
