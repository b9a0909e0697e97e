// The contacts application's answers, relayed to the contact services.
#include "ServiceCore.h"
#include "ContactLookup.h"
#include "CoreText.h"
#include "Services.h"

#include "kxhelp/MD5.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/kernel.h"

#include <clocale>
#include <cstring>
#include <ctime>

namespace vlsm {

using namespace coretext;

// Relays results from the contacts application to the contact services, and completes the login
// once that application reports itself ready. A flag picks the contact or the department event for
// each service. Readiness is recorded under m_lock, and the organisation is then activated before
// login success is fired, but only when authentication is already running.
void ServiceCore::RelayContactEvent(bool contact, emVLCONTACT_EVENT_TYPE type, emVLCONTACT_EVENT_RESULT result,
    VARIANT* info, ULONG cookies)
{
    VARIANT v = vl::com::ByRefVariant(vl::com::ByRefAddress(info));
    // The event result itself travels in the success argument.
    const VARIANT_BOOL value = ContactResultArg(result);
    // Both lambdas capture v and value by reference, so Deliver has to run them before this method
    // returns.
    Deliver<CVLContactService>([&](CVLContactService* s) {
        s->m_cpEvents.Fire([&](_IVLContactServiceEvents* e) {
            if (contact)
                e->OnContactOperatResponse(&v, ULONG(type), value, UINT(cookies));
            else
                e->OnDepartMentOperatResponse(&v, ULONG(type), value, UINT(cookies));
        });
    });
}

void ServiceCore::OnContactsReady()
{
    bool authRunning;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_session)
            m_contactsState = eVLSV_MODEL_STATE_RUNNING;
        // Copied under the lock so the decision below uses one consistent reading after the guard
        // is released.
        authRunning = m_authState == eVLSV_MODEL_STATE_RUNNING;
    }
    m_log->Write(L"OnContactsReady");
    if (!authRunning)
        return;
    ActivateCurrentOrg();
    FireSessionState(eVLSS_STATE_EVENT_LOGIN, eVLSS_STATE_RESULT_SUCCEEDED, nullptr, eVLSV_MODEL_VLUSERAPP);
}

} // namespace vlsm
