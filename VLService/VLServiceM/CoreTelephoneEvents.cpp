// The telephony engine's link and call tickets, relayed to the telephone services.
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

// Stores the engine's link state, then tells the session: the event's code is the new state and
// its VT_I4 VARIANT holds 1 or 0, so a connected engine arrives as RUNNING with 1.
void ServiceCore::ReportEngineConnected(bool connected)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"XRCServerEvent");
    emVLSV_MODEL_STATE state;
    {
        // The state is copied out and this lock dropped before the event goes out, so handlers run
        // without it.
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_engineState = connected ? eVLSV_MODEL_STATE_RUNNING : eVLSV_MODEL_STATE_NOREADY;
        state = m_engineState;
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = connected ? 1 : 0;
    FireSessionState(eVLSS_STATE_EVENT_MODEL_STATE, state, &v, eVLSV_MODEL_QPKERNEL);
}

void ServiceCore::FireCallTicket(VARIANT* ticket)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"XRCServerEvent");
    Deliver<CVLTelephoneService>([&](CVLTelephoneService* s) {
        s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) { e->OnCallTicketNotify(ticket); });
    });
}

// Without a contacts component nothing happens; without a utility, GetIdentify gives 0 and that id
// is passed on.
void ServiceCore::ActivateCurrentOrg()
{
    CComPtr<IContactApp> contacts;
    // Assigning .p adopts the reference GetContactApp added; a plain assignment would add a second
    // one and leak it.
    contacts.p = GetContactApp();
    if (contacts)
        contacts->SetActiveOrg(LONG(GetIdentify()));
}

void ServiceCore::SwitchEngineSeatPhone()
{
    CComPtr<IQPServer> engine;
    engine.p = GetEngine();
    CComPtr<IVLAuthUtility> utility;
    utility.p = GetUtility();
    if (!engine || !utility)
        return;
    tagVLALayerPhoneNode seat {};
    utility->GetBindSeatPhone(&seat);
    StoredPhone phone {vl::WideToGbk(seat.TCountryCode), vl::WideToGbk(seat.TAreaCode),
        vl::WideToGbk(seat.TPhoneNumber), vl::WideToGbk(seat.TExtention)};
    // View points into the strings of phone, which therefore has to outlive this call.
    engine->SwitchCallingParty(phone.View());
}

} // namespace vlsm
