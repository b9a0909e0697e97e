// The two shapes of the agent's requests: asynchronous ones, whose answers come back as
// OnRequestResult, and waited ones, which block the caller until the answer is stored.
#pragma once

#include "AuthProtoAgent.h"
#include "LayerLog.h"
#include "RequestCookie.h"

#include <cstdlib>

namespace vlau {

inline constexpr DWORD kWaitMs = 30000;

// How long a waited request blocks its caller: kWaitMs, or VELMOR_AUTH_WAIT_MS (1 to kWaitMs)
// so that tests of the time-out path need not sit through the full wait.
inline DWORD RequestWaitMs()
{
    if (const char* text = std::getenv("VELMOR_AUTH_WAIT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms > 0 && ms <= long(kWaitMs))
            return DWORD(ms);
    }
    return kWaitMs;
}
inline constexpr DWORD kMobileDetailWaitMs = 3000;

// `call(IVLAuthProtocol*, ULONG cookie)` returns the protocol method's result. S_OK when
// sent; else the failure text is logged and S_FALSE, and no event will follow.
template <class Call>
HRESULT AsyncRequest(UINT uCookies, const wchar_t* failText, Call&& call)
{
    const bool sent = SendWithCookie(0, uCookies, eALayer_FlowType_Null, [&](ULONG cookie) {
        return CAuthProtoAgent::GetInstance().Forward([&](IVLAuthProtocol* p) { return call(p, cookie); });
    });
    if (sent)
        return S_OK;
    if (failText)
        LogW(3, L"%s", failText);
    return S_FALSE;
}

// Sends and waits; the failure or time-out text is logged.
template <class Call>
WaitOutcome WaitedRequest(const wchar_t* failText, const wchar_t* timeoutText, DWORD timeoutMs, Call&& call)
{
    WaitOutcome outcome = WaitedCall(timeoutMs, [&](ULONG cookie) {
        return CAuthProtoAgent::GetInstance().Forward([&](IVLAuthProtocol* p) { return call(p, cookie); });
    });
    if (outcome == WaitOutcome::NotSent)
        LogW(3, L"%s", failText);
    else if (outcome == WaitOutcome::TimedOut)
        LogW(3, L"%s", timeoutText);
    return outcome;
}

} // namespace vlau
