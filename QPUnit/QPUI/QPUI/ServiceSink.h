// The telephone service's events as the call windows hear them: the answer of a charge
// check (GetMaxCallDur2) reaches the window that asked as WM_MAXCALLDUR_RETURN.
#pragma once

#include "VLServiceM_i.h"

#include "com/atl.h"
#include "win/types.h"

namespace qpui {

// wParam: the cookie of the request. lParam: the return code in its low 16 bits and the
// full 32-bit duration above them (LPARAM is wide enough here, so nothing is cut off).
constexpr UINT WM_MAXCALLDUR_RETURN = 0x2400;

inline LPARAM MakeMaxCallDurParam(SHORT retCode, ULONG seconds)
{
    return LPARAM((ULONGLONG(seconds) << 16) | USHORT(retCode));
}
inline SHORT MaxCallDurCode(LPARAM lParam)
{
    return SHORT(ULONGLONG(lParam) & 0xFFFF);
}
inline ULONG MaxCallDurSeconds(LPARAM lParam)
{
    return ULONG((ULONGLONG(lParam) >> 16) & 0xFFFFFFFFu);
}

// Lives inside its window; the window unadvises it before it goes.
class CVLQPServiceEventHandler : public CEmbeddedSink<_IVLTelephoneServiceEvents> {
public:
    DWORD m_dwEventCookie = 0xFEFEFEFE;
    BOOL m_bAdvised = FALSE;
    HWND m_hTargetWnd = nullptr;

    // Advises once; later calls are ignored while advised.
    HRESULT Advise(IUnknown* service);
    HRESULT Unadvise(IUnknown* service);

    HRESULT OnQueryPhoneMoney(SHORT, VARIANT*, ULONG) override { return S_OK; }
    HRESULT OnQueryMaxCallDur(SHORT retCode, VARIANT* pMaxCallDur, ULONG ulCookies) override;
    HRESULT OnCallTicketNotify(VARIANT*) override { return S_OK; }
};

} // namespace qpui
