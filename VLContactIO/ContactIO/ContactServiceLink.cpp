/*
 * Gives a window a contact service of its own and passes that service's events on to it. Connect
 * creates the service and advises a CSink, whose target pointer is the way back to the window.
 * Disconnect cuts that path before unadvising, and Release drops the service as well.
 */
#include "ContactServiceLink.h"

namespace contactio {

// Reference counted, so the service may hold it longer than the link does; a null target turns
// late events into no-ops.
class CContactServiceLink::CSink : public CComObjectRootEx<CComSingleThreadModel>,
                                   public _IVLContactServiceEvents {
public:
    BEGIN_COM_MAP(CSink)
        COM_INTERFACE_ENTRY(_IVLContactServiceEvents)
    END_COM_MAP()

    HRESULT OnContactOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL success, UINT cookies) override
    {
        if (target)
            target->ContactOperatResponse(v, type, success, cookies);
        return S_OK;
    }
    HRESULT OnDepartMentOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL success, UINT cookies) override
    {
        if (target)
            target->DepartmentOperatResponse(v, type, success, cookies);
        return S_OK;
    }

    IContactAnswerTarget* target = nullptr;
};

CContactServiceLink::CContactServiceLink() = default;

CContactServiceLink::~CContactServiceLink()
{
    Release();
}

bool CContactServiceLink::Connect(IContactAnswerTarget* target)
{
    Release();
    CComPtr<IVLContactService> service;
    if (FAILED(vl::com::CreateInstance(CLSID_VLContactService, &service)) || !service)
        return false;
    auto* sink = new CComObject<CSink>();
    sink->target = target;
    // Takes the new sink's first reference, so a failed advise frees it on return unless the
    // service still holds it.
    CComPtr<IUnknown> unk(static_cast<_IVLContactServiceEvents*>(sink));
    DWORD cookie = 0;
    if (FAILED(AtlAdvise(service, unk, __uuidof(_IVLContactServiceEvents), &cookie))) {
        sink->target = nullptr;
        return false;
    }
    m_pContactService = service;
    m_sink = unk;
    m_dwEventCookie = cookie;
    return true;
}

void CContactServiceLink::Disconnect()
{
    if (m_sink) {
        // m_sink was stored from an _IVLContactServiceEvents pointer, so the cast must go back
        // through that same base.
        static_cast<CSink*>(static_cast<_IVLContactServiceEvents*>(m_sink.p))->target = nullptr;
        if (m_pContactService && m_dwEventCookie)
            AtlUnadvise(m_pContactService, __uuidof(_IVLContactServiceEvents), m_dwEventCookie);
    }
    m_dwEventCookie = 0;
    m_sink.Release();
}

void CContactServiceLink::Release()
{
    Disconnect();
    m_pContactService.Release();
}

CComPtr<IOrg> FindPersonalOrg(IVLContactService* pService)
{
    if (!pService)
        return nullptr;
    VARIANT v {};
    ThrowIfFailed(pService->GetOrgs(0, &v));
    CComPtr<IOrgCollect> orgs;
    // Attach takes over the reference held in the variant without adding one, and orgs releases it
    // on return.
    if (v.vt == VT_BYREF && v.byref)
        orgs.Attach(static_cast<IOrgCollect*>(v.byref));
    if (!orgs)
        return nullptr;
    CComPtr<IOrg> org;
    ThrowIfFailed(orgs->FindOrg(0, &org));
    return org;
}

} // namespace contactio
