// Inside the kernel services: the handle table every kernel object lives in, and the
// waitable base the waits work on. Not for callers outside platform/win.
#pragma once

#include "win/handle_table.h"
#include "win/kernel.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vl::kernel {

struct KernelObject {
    virtual ~KernelObject() = default;
};

HandleTable<KernelObject>& KernelHandles();

// Stores the object and returns its handle; null with ERROR_NOT_ENOUGH_MEMORY when the
// table is full.
HANDLE AddKernelObject(std::shared_ptr<KernelObject> object);

// The object behind a handle when it is live and of type T; otherwise null with
// ERROR_INVALID_HANDLE set.
std::shared_ptr<KernelObject> LookUpKernelObject(HANDLE h);
template <typename T>
std::shared_ptr<T> LookUp(HANDLE h)
{
    auto object = std::dynamic_pointer_cast<T>(LookUpKernelObject(h));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// One lock guards the state of every waitable object, so that a wait on several
// objects sees and takes them all at one instant.
std::mutex& SyncLock();

struct Waiter {
    std::condition_variable cv;
    // A waiter that is not a blocked thread (a wait of the GUI loop) is told this way.
    std::function<void()> onWake;
};

class Waitable : public KernelObject {
public:
    // All members are called with SyncLock held.
    virtual bool IsSignaledFor(DWORD threadId) const = 0;
    // What a satisfied wait takes: an auto-reset event resets, a mutex gets an owner.
    virtual void Acquire(DWORD threadId) {}

    void AddWaiter(Waiter* w) { m_waiters.push_back(w); }
    void RemoveWaiter(Waiter* w);
    void WakeWaiters();

private:
    std::vector<Waiter*> m_waiters;
};

// The calling thread's queue goes away (at the end of a thread made by CreateThread).
void DropThreadQueue();

} // namespace vl::kernel
