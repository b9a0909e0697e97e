#include "RPacketTimeouter.h"

#include "DataCenter.h"
#include "SystemLog.h"

namespace vlap {

namespace {
constexpr DWORD kThreadExitCode = 4099;
} // namespace

CRPacketTimeouter& CRPacketTimeouter::Instance()
{
    // The settings and the log are made first so that they outlive the thread at exit.
    CDataCenter::Instance();
    static CRPacketTimeouter instance;
    return instance;
}

CRPacketTimeouter::CRPacketTimeouter() : m_wake(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

CRPacketTimeouter::~CRPacketTimeouter()
{
    StopThread();
    CloseHandle(m_wake);
}

bool CRPacketTimeouter::Add(uint32_t serial, int64_t deadline)
{
    if (serial == 0)
        return false;
    {
        CAutoLock lock(m_lock);
        m_deadlines.emplace(serial, deadline);
    }
    // The thread sleeps without a time-out while the list is empty.
    Wake();
    return true;
}

void CRPacketTimeouter::Enable()
{
    m_enabled = true;
    Wake();
}

void CRPacketTimeouter::Wake()
{
    SetEvent(m_wake);
}

void CRPacketTimeouter::Remove(uint32_t serial)
{
    CAutoLock lock(m_lock);
    m_deadlines.erase(serial);
}

uint32_t CRPacketTimeouter::FindExpired()
{
    CAutoLock lock(m_lock);
    const int64_t now = NowSeconds();
    for (const auto& [serial, deadline] : m_deadlines)
        if (deadline < now)
            return serial;
    return 0;
}

bool CRPacketTimeouter::IsEmpty()
{
    CAutoLock lock(m_lock);
    return m_deadlines.empty();
}

bool CRPacketTimeouter::StartThread()
{
    CAutoLock lock(m_threadLock);
    if (m_running)
        return true;
    // A stop request is withdrawn here: after ReleaseProto and a new start, requests time
    // out again instead of waiting for ever.
    m_stop = false;
    ResetEvent(m_wake);
    if (!m_thread) {
        DWORD id = 0;
        ++m_generation;
        HANDLE thread = CreateThread(nullptr, 0, &CRPacketTimeouter::ThreadMain, this, CREATE_SUSPENDED, &id);
        if (!thread)
            return false;
        m_thread = thread;
        m_threadId = id;
        ResumeThread(thread);
    }
    m_running = true;
    Wake();
    return true;
}

void CRPacketTimeouter::Clear()
{
    CAutoLock lock(m_lock);
    m_enabled = false;
    m_deadlines.clear();
}

void CRPacketTimeouter::StopThread()
{
    CAutoLock threadLock(m_threadLock);
    {
        CAutoLock lock(m_lock);
        m_enabled = false;
        m_stop = true;
    }
    SetEvent(m_wake);
    if (m_thread && m_threadId == GetCurrentThreadId()) {
        // Stopped from an event fired on the thread itself: it ends when the event returns,
        // and a thread started later runs under a new generation.
        ++m_generation;
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
    } else if (m_thread) {
        // Waited for with the list's lock released: the thread's last answer takes it.
        const DWORD waited = WaitForSingleObject(m_thread, INFINITE);
        CSystemLog::Instance().WriteText(waited == WAIT_OBJECT_0 ? "CRPacketTimeouter thread exit successful!"
                                                                 : "CRPacketTimeouter thread exit failed.");
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
    }
    m_running = false;
    CAutoLock lock(m_lock);
    m_deadlines.clear();
}

DWORD WINAPI CRPacketTimeouter::ThreadMain(LPVOID self)
{
    auto* timeouter = static_cast<CRPacketTimeouter*>(self);
    timeouter->Run(timeouter->m_generation);
    return kThreadExitCode;
}

void CRPacketTimeouter::Run(uint32_t generation)
{
    while (!m_stop && generation == m_generation) {
        DWORD wait = INFINITE;
        if (m_running && m_enabled && !IsEmpty()) {
            if (const uint32_t serial = FindExpired()) {
                Remove(serial);
                // The owner is looked up for every answer: the protocol object of the
                // process may have changed since the thread started.
                if (auto owner = CDataCenter::Instance().Owner().Acquire())
                    owner->OnRequestTimeout(serial, eVLAP_Ret_Timeout);
                continue;
            }
            wait = kPollMs;
        }
        // With nothing to watch an idle program sleeps until a request, the start, the
        // enabling or the stop wakes it. The wake is taken before the list is looked at
        // again, so a request added meanwhile is seen then.
        WaitForSingleObject(m_wake, wait);
        if (!m_stop)
            ResetEvent(m_wake);
    }
}

} // namespace vlap
