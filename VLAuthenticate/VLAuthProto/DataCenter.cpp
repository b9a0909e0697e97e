/*
 * Keeps the settings every part of the process shares and gives other threads counted access to
 * the owner object. One mutex guards the server list and the texts, and the getters return copies,
 * so a reader never holds data that a setter or Clear is changing. The owner sits in a slot with
 * its own lock: Acquire hands out a reference and Leave takes a dying owner out.
 */
#include "DataCenter.h"

#include "SystemLog.h"

#include <ctime>

namespace vlap {

namespace {

int64_t SystemSeconds()
{
    return int64_t(std::time(nullptr));
}

std::atomic<SecondsClock> g_clock{&SystemSeconds};

} // namespace

OwnerSlot::Ref OwnerSlot::Acquire()
{
    // Under the lock the owner's memory is still there even if its count has reached 0:
    // its destruction waits for the lock in Leave.
    std::lock_guard lock(m_lock);
    // An empty Ref converts to false, so callers test it before they use the arrow operator.
    if (!m_owner || !m_owner->AddOwnerRef())
        return {};
    return Ref(m_owner);
}

void OwnerSlot::Take(IAuthProtoOwner* owner)
{
    std::lock_guard lock(m_lock);
    m_owner = owner;
}

bool OwnerSlot::Is(const IAuthProtoOwner* owner)
{
    std::lock_guard lock(m_lock);
    return m_owner == owner;
}

void OwnerSlot::Leave(IAuthProtoOwner* owner)
{
    std::lock_guard lock(m_lock);
    // If Take has already put in a newer owner, a late Leave from the old one must not remove it.
    if (m_owner == owner)
        m_owner = nullptr;
}

int64_t NowSeconds()
{
    return g_clock.load()();
}

void SetSecondsClock(SecondsClock clock)
{
    g_clock = clock ? clock : &SystemSeconds;
}

CDataCenter& CDataCenter::Instance()
{
    // The log is made first so that it outlives the settings at process exit.
    CSystemLog::Instance();
    static CDataCenter instance;
    return instance;
}

void CDataCenter::Reset()
{
    Clear();
}

void CDataCenter::Clear()
{
    m_running = false;
    std::lock_guard lock(m_lock);
    m_logFolder.reset();
    m_servers.clear();
    m_account.reset();
    m_password.reset();
}

void CDataCenter::SetServers(const VL_AUTHSERVER_INFO_ARRAY* servers)
{
    if (!servers || servers->nServerCount <= 0 || !servers->pAuthServers)
        return;
    std::lock_guard lock(m_lock);
    // Replaces the whole list; the new entries are not appended to the old ones.
    m_servers.assign(servers->pAuthServers, servers->pAuthServers + servers->nServerCount);
}

std::vector<VL_AUTHSERVER_INFO> CDataCenter::Servers() const
{
    std::lock_guard lock(m_lock);
    return m_servers;
}

void CDataCenter::SetAccount(const wchar_t* account, const wchar_t* password)
{
    std::lock_guard lock(m_lock);
    m_account = account ? std::optional<std::wstring>(account) : std::nullopt;
    m_password = password ? std::optional<std::wstring>(password) : std::nullopt;
}

std::optional<std::wstring> CDataCenter::Account() const
{
    std::lock_guard lock(m_lock);
    return m_account;
}

std::optional<std::wstring> CDataCenter::Password() const
{
    std::lock_guard lock(m_lock);
    return m_password;
}

void CDataCenter::SetLogFolder(const wchar_t* folder)
{
    {
        // The inner block ends the lock before the log is called, so the log never runs under
        // m_lock.
        std::lock_guard lock(m_lock);
        m_logFolder = folder ? std::optional<std::wstring>(folder) : std::nullopt;
    }
    CSystemLog::Instance().SetFolder(folder);
    CSystemLog::Instance().SetTag(L"VLAP");
}

std::optional<std::wstring> CDataCenter::LogFolder() const
{
    std::lock_guard lock(m_lock);
    return m_logFolder;
}

} // namespace vlap
