/*
 * Connects the embedded sink to the telephone service and turns its duration answer into a posted
 * window message. Advise stores the cookie Unadvise needs to disconnect. The value 0xFEFEFEFE
 * stands for no cookie, and Unadvise then does nothing.
 */
#include "ServiceSink.h"

#include "QPUILog.h"

#include "mfc/afx.h"

namespace qpui {

HRESULT CVLQPServiceEventHandler::Advise(IUnknown* service)
{
    if (m_bAdvised)
        return S_OK;
    m_bAdvised = TRUE;
    DWORD cookie = 0;
    HRESULT hr = AtlAdvise(service, static_cast<_IVLTelephoneServiceEvents*>(this),
        DIID__IVLTelephoneServiceEvents, &cookie);
    if (SUCCEEDED(hr))
        m_dwEventCookie = cookie;
    return hr;
}

HRESULT CVLQPServiceEventHandler::Unadvise(IUnknown* service)
{
    if (!m_bAdvised || m_dwEventCookie == 0xFEFEFEFE)
        return S_OK;
    HRESULT hr = AtlUnadvise(service, DIID__IVLTelephoneServiceEvents, m_dwEventCookie);
    m_dwEventCookie = 0xFEFEFEFE;
    m_bAdvised = FALSE;
    return hr;
}

HRESULT CVLQPServiceEventHandler::OnQueryMaxCallDur(SHORT retCode, VARIANT* pMaxCallDur, ULONG ulCookies)
{
    // The duration comes as a 32-bit value whatever its type word says.
    const ULONG seconds = pMaxCallDur ? pMaxCallDur->ulVal : 0;
    LogPrint(L"QPUI.dll 通话时长返回, ThreadId[0x%08x] 返回码:%d,最大时长:%u", unsigned(GetCurrentThreadId()),
        int(retCode), unsigned(seconds));
    // Posted, so the service's callback does not wait for the window. Code 0 with 60 seconds packs
    // to 60 << 16, or 0x3C0000.
    if (m_hTargetWnd)
        ::PostMessage(m_hTargetWnd, WM_MAXCALLDUR_RETURN, WPARAM(ulCookies), MakeMaxCallDurParam(retCode, seconds));
    return S_OK;
}

} // namespace qpui
