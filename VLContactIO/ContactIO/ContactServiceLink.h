// A window's own contact-service object and the answers it hears from it: each dialog of
// the server connects one as it starts (in OnInitDialog: the window layer attaches a
// dialog object only once its window exists, so WM_CREATE does not reach it) and
// disconnects on WM_DESTROY; a dialog that cannot connect ends at once with -1.
#pragma once

#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"

#include "com/atl.h"

namespace contactio {

// Receives the contact service's answers (DISPIDs 1 and 2 of its events), on the thread
// that created the service object.
class IContactAnswerTarget {
public:
    virtual void ContactOperatResponse(VARIANT* pContact, ULONG nOperatType, VARIANT_BOOL bSuccess, ULONG ulCookies) = 0;
    virtual void DepartmentOperatResponse(VARIANT* pDepartment, ULONG nOperatType, VARIANT_BOOL bSuccess,
        ULONG ulCookies) = 0;

protected:
    ~IContactAnswerTarget() = default;
};

class CContactServiceLink {
public:
    CContactServiceLink();
    ~CContactServiceLink();
    CContactServiceLink(const CContactServiceLink&) = delete;
    CContactServiceLink& operator=(const CContactServiceLink&) = delete;

    // Creates the service object (any server context, run, query) and connects its events
    // to the target; false, with nothing kept, when either fails.
    bool Connect(IContactAnswerTarget* target);
    // Disconnects; the target hears nothing more. The service object is kept.
    void Disconnect();
    void Release();

    CComPtr<IVLContactService> m_pContactService;
    DWORD m_dwEventCookie = 0;

private:
    class CSink;
    CComPtr<IUnknown> m_sink;
};

// The personal organisation (organisation 0) of a contact service; null without one.
CComPtr<IOrg> FindPersonalOrg(IVLContactService* pService);

} // namespace contactio
