// Events, mutexes, the waits over them, and critical sections.

#include "win/codepage.h"
#include "win/kernel_object.h"
#include "win/kernel_watch.h"
#include "win/process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string vl::RuntimeFolder()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        base = std::string(xdg) + "/velmor";
    else
        base = "/tmp/velmor-" + std::to_string(::getuid());
    ::mkdir(base.c_str(), 0700);
    struct stat st {};
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        return {};
    return base + "/";
}

using vl::kernel::SyncLock;
using vl::kernel::Waitable;

namespace {

class EventObject final : public Waitable {
public:
    EventObject(bool manualReset, bool signaled) : m_manualReset(manualReset), m_signaled(signaled) {}

    bool IsSignaledFor(DWORD) const override { return m_signaled; }
    void Acquire(DWORD) override
    {
        if (!m_manualReset)
            m_signaled = false;
    }
    void Set()
    {
        m_signaled = true;
        WakeWaiters();
    }
    void Reset() { m_signaled = false; }

private:
    const bool m_manualReset;
    bool m_signaled;
};

class MutexObject final : public Waitable {
public:
    ~MutexObject() override
    {
        if (m_lockFd >= 0)
            ::close(m_lockFd);
    }

    bool IsSignaledFor(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }
    void Acquire(DWORD threadId) override
    {
        m_owner = threadId;
        ++m_count;
    }
    bool Release(DWORD threadId)
    {
        if (m_owner != threadId || m_count == 0)
            return false;
        if (--m_count == 0) {
            m_owner = 0;
            WakeWaiters();
        }
        return true;
    }

    // Holds the lock file that tells other processes this name exists.
    int m_lockFd = -1;

private:
    DWORD m_owner = 0;
    DWORD m_count = 0;
};

// Names of live mutexes in this process.
struct NamedMutexes {
    std::mutex lock;
    std::map<std::wstring, std::weak_ptr<MutexObject>> byName;
};

NamedMutexes& Named()
{
    static auto* named = new NamedMutexes();
    return *named;
}

// Whether another process holds the name; when not, keeps the name's lock in `mutex`.
bool OtherProcessHolds(const std::wstring& name, MutexObject& mutex)
{
    std::string folder = vl::RuntimeFolder();
    if (folder.empty())
        return false;
    std::string file = "mutex-";
    for (char c : vl::WideToUtf8(name))
        file += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    int fd = ::open((folder + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return errno == EWOULDBLOCK;
    }
    mutex.m_lockFd = fd;
    return false;
}

DWORD WaitFor(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds)
{
    const DWORD self = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    vl::kernel::Waiter waiter;
    bool registered = false;
    DWORD result = WAIT_TIMEOUT;

    std::unique_lock lock(SyncLock());
    for (;;) {
        if (waitAll) {
            bool all = std::all_of(objects.begin(), objects.end(),
                                   [&](const auto& o) { return o->IsSignaledFor(self); });
            if (all) {
                for (const auto& o : objects)
                    o->Acquire(self);
                result = WAIT_OBJECT_0;
                break;
            }
        } else {
            auto it = std::find_if(objects.begin(), objects.end(),
                                   [&](const auto& o) { return o->IsSignaledFor(self); });
            if (it != objects.end()) {
                (*it)->Acquire(self);
                result = WAIT_OBJECT_0 + static_cast<DWORD>(it - objects.begin());
                break;
            }
        }
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
            break;
        if (!registered) {
            for (const auto& o : objects)
                o->AddWaiter(&waiter);
            registered = true;
        }
        if (milliseconds == INFINITE)
            waiter.cv.wait(lock);
        else
            waiter.cv.wait_until(lock, deadline);
    }
    if (registered) {
        for (const auto& o : objects)
            o->RemoveWaiter(&waiter);
    }
    return result;
}

DWORD SelfId()
{
    return GetCurrentThreadId();
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR)
{
    return vl::kernel::AddKernelObject(std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES a, BOOL bManualReset, BOOL bInitialState, LPCSTR)
{
    return CreateEventW(a, bManualReset, bInitialState, nullptr);
}

namespace {

template <typename Change>
BOOL ChangeEvent(HANDLE hEvent, Change change)
{
    auto event = vl::kernel::LookUp<EventObject>(hEvent);
    if (!event)
        return FALSE;
    std::lock_guard lock(SyncLock());
    change(*event);
    return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE hEvent)
{
    return ChangeEvent(hEvent, [](EventObject& e) { e.Set(); });
}

BOOL ResetEvent(HANDLE hEvent)
{
    return ChangeEvent(hEvent, [](EventObject& e) { e.Reset(); });
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName)
{
    std::shared_ptr<MutexObject> mutex;
    bool existed = false;
    if (lpName && *lpName) {
        auto& named = Named();
        std::lock_guard lock(named.lock);
        auto& slot = named.byName[lpName];
        mutex = slot.lock();
        existed = mutex != nullptr;
        if (!mutex) {
            mutex = std::make_shared<MutexObject>();
            existed = OtherProcessHolds(lpName, *mutex);
            slot = mutex;
        }
        // Names of closed mutexes are only weak entries; sweep them now and then.
        if (named.byName.size() > 64)
            std::erase_if(named.byName, [](const auto& e) { return e.second.expired(); });
    } else {
        mutex = std::make_shared<MutexObject>();
    }
    // Like Windows: the initial ownership is not granted when the name already existed.
    if (bInitialOwner && !existed) {
        std::lock_guard lock(SyncLock());
        if (mutex->IsSignaledFor(SelfId()))
            mutex->Acquire(SelfId());
    }
    HANDLE h = vl::kernel::AddKernelObject(mutex);
    if (h)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES a, BOOL bInitialOwner, LPCSTR lpName)
{
    if (!lpName)
        return CreateMutexW(a, bInitialOwner, nullptr);
    return CreateMutexW(a, bInitialOwner, vl::Utf8ToWide(lpName).c_str());
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    auto mutex = vl::kernel::LookUp<MutexObject>(hMutex);
    if (!mutex)
        return FALSE;
    std::lock_guard lock(SyncLock());
    if (!mutex->Release(SelfId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    objects.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = vl::kernel::LookUp<Waitable>(lpHandles[i]);
        if (!object)
            return WAIT_FAILED;
        // Taking one object twice in a single wait-all has no meaning; Windows refuses it too.
        if (bWaitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return WaitFor(objects, bWaitAll != FALSE, dwMilliseconds);
}

namespace {

struct ObjectWatch {
    std::vector<std::shared_ptr<Waitable>> objects;
    vl::kernel::Waiter waiter;
    ~ObjectWatch()
    {
        std::lock_guard lock(SyncLock());
        for (auto& o : objects)
            o->RemoveWaiter(&waiter);
    }
};

} // namespace

std::shared_ptr<void> vl::WatchObjects(DWORD count, const HANDLE* handles, std::function<void()> onSignal)
{
    auto watch = std::make_shared<ObjectWatch>();
    watch->waiter.onWake = std::move(onSignal);
    for (DWORD i = 0; i < count; ++i) {
        auto object = vl::kernel::LookUp<Waitable>(handles[i]);
        if (!object)
            return nullptr;
        watch->objects.push_back(std::move(object));
    }
    std::lock_guard lock(SyncLock());
    for (auto& o : watch->objects)
        o->AddWaiter(&watch->waiter);
    return watch;
}

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->RecursionCount = 0;
    cs->OwningThread = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD)
{
    InitializeCriticalSection(cs);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_lock(&cs->mutex);
    __atomic_store_n(&cs->OwningThread, SelfId(), __ATOMIC_RELAXED);
    ++cs->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    if (pthread_mutex_trylock(&cs->mutex) != 0)
        return FALSE;
    __atomic_store_n(&cs->OwningThread, SelfId(), __ATOMIC_RELAXED);
    ++cs->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    // Leaving a section this thread does not hold would unlock someone else's; ignore it.
    if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != SelfId())
        return;
    if (--cs->RecursionCount == 0)
        __atomic_store_n(&cs->OwningThread, 0u, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&cs->mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_destroy(&cs->mutex);
}
