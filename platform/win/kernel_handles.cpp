#include "win/kernel_object.h"

#include <algorithm>
#include <cerrno>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

uint32_t IdFromHandle(HANDLE h)
{
    auto value = reinterpret_cast<uintptr_t>(h);
    return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}

} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD dwErrCode)
{
    t_lastError = dwErrCode;
}

BOOL CloseHandle(HANDLE hObject)
{
    // Dropped outside the table's lock: a file object closes its descriptor on the way.
    auto object = vl::kernel::KernelHandles().Remove(IdFromHandle(hObject));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace vl {

DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case EBUSY:
        return ERROR_BUSY;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case ENOSYS:
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace vl

namespace vl::kernel {

HandleTable<KernelObject>& KernelHandles()
{
    // Never destroyed: threads made by CreateThread may still run while the process exits.
    static auto* table = new HandleTable<KernelObject>();
    return *table;
}

HANDLE AddKernelObject(std::shared_ptr<KernelObject> object)
{
    auto id = KernelHandles().Add(std::move(object));
    if (id == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id));
}

std::shared_ptr<KernelObject> LookUpKernelObject(HANDLE h)
{
    auto id = IdFromHandle(h);
    return id == 0 ? nullptr : KernelHandles().Get(id);
}

std::mutex& SyncLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

void Waitable::RemoveWaiter(Waiter* w)
{
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), w), m_waiters.end());
}

void Waitable::WakeWaiters()
{
    for (Waiter* w : m_waiters) {
        w->cv.notify_one();
        if (w->onWake)
            w->onWake();
    }
}

} // namespace vl::kernel
