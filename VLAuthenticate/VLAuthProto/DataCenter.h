// The process-wide run-time data of the authentication protocol: the running flag, the
// locator servers, account and password, the log folder, the request time-out and the
// owner object that received data, link states and time-outs go to.
#pragma once

#include "VLAuthProto_i.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlap {

// What the access-link threads and the time-out thread call on the owner.
class IAuthProtoOwner {
public:
    // A reference that keeps the owner alive while another thread calls into it; false
    // once the owner's last reference is gone (it is being destroyed).
    virtual bool AddOwnerRef() = 0;
    virtual void ReleaseOwnerRef() = 0;

    // The time-out thread: the request of `serial` had no answer before its deadline.
    virtual void OnRequestTimeout(uint32_t serial, SHORT code) = 0;
    // A link state of the access channel with its description (UTF-8 or null).
    virtual void OnLinkState(INT state, const char* description) = 0;
    // One whole received packet, header included.
    virtual void OnPacket(const uint8_t* data, size_t length) = 0;

protected:
    ~IAuthProtoOwner() = default;
};

// The owner as other threads reach it. A thread holds a Ref, and with it a reference on the
// owner, while it calls into it, so a time-out or a received packet never runs into a
// destroyed object, even when the call releases the owner's last outside reference.
class OwnerSlot {
public:
    class Ref {
    public:
        Ref() = default;
        explicit Ref(IAuthProtoOwner* owner) : m_owner(owner) {}
        Ref(Ref&& o) noexcept : m_owner(std::exchange(o.m_owner, nullptr)) {}
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        ~Ref()
        {
            if (m_owner)
                m_owner->ReleaseOwnerRef();
        }
        IAuthProtoOwner* operator->() const { return m_owner; }
        explicit operator bool() const { return m_owner != nullptr; }

    private:
        IAuthProtoOwner* m_owner = nullptr;
    };

    Ref Acquire();
    void Take(IAuthProtoOwner* owner);
    // Forgets the owner if it is still `owner` (from its destruction).
    void Leave(IAuthProtoOwner* owner);
    bool Is(const IAuthProtoOwner* owner);

private:
    std::mutex m_lock;
    IAuthProtoOwner* m_owner = nullptr;
};

// Seconds since 1970 (UTC). Replaceable so that deadlines can be tested without waiting.
using SecondsClock = int64_t (*)();
int64_t NowSeconds();
void SetSecondsClock(SecondsClock clock); // null restores the system clock

class CDataCenter {
public:
    static CDataCenter& Instance();

    // Every field back to its initial value (the owner is kept: it is set apart).
    void Reset();
    // Running flag off; server list, log folder, account and password freed.
    void Clear();

    bool IsRunning() const { return m_running; }
    void SetRunning(bool running) { m_running = running; }

    // Keeps nServerCount entries; an absent array or a count of 0 or less keeps the old list.
    void SetServers(const VL_AUTHSERVER_INFO_ARRAY* servers);
    std::vector<VL_AUTHSERVER_INFO> Servers() const;

    // An absent text stays absent.
    void SetAccount(const wchar_t* account, const wchar_t* password);
    std::optional<std::wstring> Account() const;
    std::optional<std::wstring> Password() const;

    // Keeps the folder and points the protocol log at it, under the tag "VLAP".
    void SetLogFolder(const wchar_t* folder);
    std::optional<std::wstring> LogFolder() const;

    // Seconds from encoding to a request's deadline: 30; no operation changes it.
    int RequestTimeout() const { return m_requestTimeout; }

    OwnerSlot& Owner() { return m_owner; }

private:
    CDataCenter() = default;

    // The texts are written on the caller's thread and read on the access-link threads.
    mutable std::mutex m_lock;
    std::atomic<bool> m_running{false};
    std::optional<std::wstring> m_logFolder;
    std::vector<VL_AUTHSERVER_INFO> m_servers;
    std::optional<std::wstring> m_account;
    std::optional<std::wstring> m_password;
    const int m_requestTimeout = 30;
    OwnerSlot m_owner;
};

} // namespace vlap
