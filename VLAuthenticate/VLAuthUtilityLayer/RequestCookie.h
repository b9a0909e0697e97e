// The request record that rides with every protocol request, and the waited calls built on
// it.
//
// The protocol carries a request's cookie as a 32-bit value. The cookie is the record's id in
// the layer's handle table, never its address: an answer with a stale or made-up cookie finds
// nothing. Records are shared between the sender (or waiter) and the answer handler and are
// freed when the last of them lets go, so each is freed exactly once whether the answer comes
// before, during or after the wait.
#pragma once

#include "VLAuthProto_i.h"
#include "VLAuthUtilityLayer_i.h"

#include "win/kernel.h"

#include <memory>
#include <mutex>
#include <string>

namespace vlau {

struct tagRequestCookie {
    UINT bInternal = 0;         // 1: consumed inside the layer, no OnRequestResult
    HANDLE hDoneEvent = nullptr; // manual-reset, waited calls only
    INT bAbandoned = 0;         // the waiter's time ran out
    INT nFlow = eALayer_FlowType_Null;
    UINT uCallerCookie = 0;

    // Orders completion against abandonment: a record ends answered or abandoned, not both.
    std::mutex lock;
    bool bCompleted = false;

    tagRequestCookie() = default;
    tagRequestCookie(const tagRequestCookie&) = delete;
    tagRequestCookie& operator=(const tagRequestCookie&) = delete;
    ~tagRequestCookie()
    {
        if (hDoneEvent)
            CloseHandle(hDoneEvent);
    }
};

using CookieRef = std::shared_ptr<tagRequestCookie>;

// A new record entered in the table. `id` is what travels as the request's cookie (never 0).
struct MadeCookie {
    ULONG id = 0;
    CookieRef record;
};
MadeCookie MakeRequestCookie(UINT bInternal, UINT uCallerCookie, bool withEvent, INT nFlow);

// Takes the record out of the table: what the answer handler holds from then on (null for
// 0 or an id that is not live). A sender whose request could not be sent drops its record
// the same way.
CookieRef TakeRequestCookie(ULONG id);

// The answer side: marks the record completed and signals its event. Returns whether the
// record was abandoned by its waiter before the answer came.
bool CompleteRequestCookie(tagRequestCookie& record);

// Forgets every record still waiting for an answer (the protocol object that would have
// answered them is gone); holders keep theirs.
void DropRequestCookies();
size_t LiveRequestCookies();

// Sends one request through `send(cookie)` (true when sent) with a waited record, and
// blocks up to `timeoutMs` for its answer.
enum class WaitOutcome {
    NotSent,  // the record is freed, no answer will come
    Answered, // the answer handler has stored what came back
    TimedOut, // the record is abandoned; a late answer is stored and raises nothing
};
template <class Send>
WaitOutcome WaitedCall(DWORD timeoutMs, Send&& send)
{
    MadeCookie made = MakeRequestCookie(1, 0, true, eALayer_FlowType_Null);
    if (!made.record)
        return WaitOutcome::NotSent;
    if (!send(made.id)) {
        TakeRequestCookie(made.id);
        return WaitOutcome::NotSent;
    }
    WaitForSingleObject(made.record->hDoneEvent, timeoutMs);
    std::lock_guard lock(made.record->lock);
    if (made.record->bCompleted)
        return WaitOutcome::Answered;
    made.record->bAbandoned = 1;
    // A late answer then finds no record: it is still stored, and raises nothing.
    TakeRequestCookie(made.id);
    return WaitOutcome::TimedOut;
}

// Sends one request with a record that only the answer handler will hold (asynchronous
// requests and process steps). The record is freed when the request cannot be sent.
template <class Send>
bool SendWithCookie(UINT bInternal, UINT uCallerCookie, INT nFlow, Send&& send)
{
    MadeCookie made = MakeRequestCookie(bInternal, uCallerCookie, false, nFlow);
    if (!made.record)
        return false;
    if (send(made.id))
        return true;
    TakeRequestCookie(made.id);
    return false;
}

// The two results of waited calls that the data center does not keep.
class CSyncInvokeAssitant {
public:
    static CSyncInvokeAssitant& GetInstance();

    static constexpr USHORT kNone = 0xFFFF;

    void SetIVRResult(USHORT code);
    USHORT GetIVRResult();

    void ResetMobileDetail();
    void StoreMobileDetail(const tagVLAPMobileDetail& d);
    void SetMobileDetailResult(USHORT code);
    USHORT MobileDetailResult();
    // Task-allocator copies for the caller (null for empty texts).
    void CopyMobileDetailOut(tagVLALayerMobileDetail* out);

private:
    CSyncInvokeAssitant() = default;

    std::mutex m_lock;
    USHORT m_ivrResult = kNone;
    LONGLONG m_mobilePrex = 0;
    std::wstring m_province;
    std::wstring m_city;
    std::wstring m_bossType;
    std::wstring m_mobileType;
    USHORT m_mobileResult = kNone;
};

} // namespace vlau
