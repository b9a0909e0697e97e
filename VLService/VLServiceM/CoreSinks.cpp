// The core's sinks on its three components: the authentication agent, the contacts
// application and the telephony engine.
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

// ---- Sinks --------------------------------------------------------------------------------

HRESULT AuthSink::OnServiceEvent(LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    if (m_core)
        m_core->ProcessAuthServerEvent(nType, pWParam, pLParam);
    return S_OK;
}

// Unlike the other two AuthSink callbacks, this one hands the core's own result back to the
// caller; S_OK stands in only when no core is attached.
HRESULT AuthSink::OnServiceMessage(LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    return m_core ? m_core->ProcessAuthServerMsg(nType, pWParam, pLParam) : S_OK;
}

HRESULT AuthSink::OnRequestResult(LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    if (m_core)
        m_core->ProcessAuthServerOperResponse(nType, pWParam, pLParam);
    return S_OK;
}

HRESULT ContactSink::OnDepartmentEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies)
{
    // The leading false selects the department event in RelayContactEvent; OnContactEvent passes
    // true through the same path.
    if (m_core)
        m_core->RelayContactEvent(false, emVLCONTACT_EVENT_TYPE(eType), emVLCONTACT_EVENT_RESULT(eResult), pInfo,
            nCookies);
    return S_OK;
}

HRESULT ContactSink::OnContactEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies)
{
    if (m_core)
        m_core->RelayContactEvent(true, emVLCONTACT_EVENT_TYPE(eType), emVLCONTACT_EVENT_RESULT(eResult), pInfo,
            nCookies);
    return S_OK;
}

// Type, result and cookie are all ignored: any common event counts as the contacts application
// being ready.
HRESULT ContactSink::OnCommonEvent(LONG, LONG, ULONG)
{
    if (m_core)
        m_core->OnContactsReady();
    return S_OK;
}

HRESULT EngineSink::IsEnoughMoney(VARIANT, VARIANT, LONG*, VARIANT_BOOL*, LONG reserved)
{
    if (!m_core)
        return S_OK;
    CComPtr<IQPServer> engine;
    // Assigning to p directly skips AddRef, so the smart pointer takes over the reference
    // GetEngine returns and releases it on exit. A plain assignment would add a second reference.
    engine.p = m_core->GetEngine();
    if (engine) {
        // The record lives on this stack frame and the VARIANT only points at it, so it is valid
        // just for the duration of the SendQPUIMessage call. The reserved value goes out twice, in
        // the record and as the last argument.
        INT record[5] = {0, 0, INT(reserved), 1, 7200};
        VARIANT v = vl::com::ByRefVariant(record);
        engine->SendQPUIMessage(0, &v, reserved);
    }
    return S_OK;
}

HRESULT EngineSink::DisplayContactPersonDetail(LONGLONG, ULONG, LONG)
{
    if (m_core)
        m_core->RouteBusMessage(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, eVLMSG_MESSAGE_INTER_LKMINFO_POP, nullptr, 0);
    return S_OK;
}

HRESULT EngineSink::DisplayUserDetail()
{
    if (m_core)
        m_core->RouteBusMessage(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, eVLMSG_MESSAGE_INTER_ACCINFO_POP, nullptr, 0);
    return S_OK;
}

void EngineSink::SetPhoneFormat(IPhoneFormat* format)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_format = format;
}

// Returns a counted copy made under the lock, so a caller can go on using the formatter without
// holding m_lock even if SetPhoneFormat replaces it meanwhile.
CComPtr<IPhoneFormat> EngineSink::PhoneFormat()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_format;
}

HRESULT EngineSink::QueryLocateFromPhone(VARIANT pPhone, VARIANT* ppLocate, LONG reserved)
{
    CComPtr<IVLPNLocaleService> locale;
    HRESULT hr = vl::com::CreateInstance<IVLPNLocaleService>(CLSID_VLPNLocaleService, &locale);
    // A missing interface is answered with S_FALSE rather than an error; other creation failures
    // are passed on unchanged.
    if (hr == E_NOINTERFACE)
        return S_FALSE;
    if (FAILED(hr))
        return hr;
    auto* phone = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(&pPhone));
    if (!phone || !locale)
        return S_OK;
    auto wide = [](const char* s) { return s ? vl::GbkToWide(s) : std::wstring(); };
    std::wstring country = wide(phone->pstrCountry), area = wide(phone->pstrArea), number = wide(phone->pstrPhone),
                 extension = wide(phone->pstrExtend);
    // The structure only borrows these buffers, so the four wide strings must outlive the lookup
    // call. Testing the original pointers keeps an absent part null instead of turning it into an
    // empty string.
    VLSV_PHONE_INFO asked {0, phone->pstrCountry ? country.data() : nullptr, phone->pstrArea ? area.data() : nullptr,
        phone->pstrPhone ? number.data() : nullptr, phone->pstrExtend ? extension.data() : nullptr};
    CComBSTR text;
    BYTE async = 0;
    hr = locale->GetPhoneLocale2(&asked, &text, &async, ULONG(reserved));
    if (FAILED(hr))
        return hr;
    // The engine's caller owns the copy and frees it from task memory.
    auto** out = static_cast<LPWSTR*>(vl::com::ByRefAddress(ppLocate));
    if (text && out)
        *out = vl::com::TaskStrDup(std::wstring_view(text.m_str, text.Length()));
    return S_OK;
}

// Works in two directions. With aTo 0 or 2 it splits the typed text in pStrVar into the parts of
// pPhone; with any other value it joins the parts of pPhone into display text returned through
// pStrVar.
HRESULT EngineSink::TranslatePhoneNumber(ULONG aTo, VARIANT pPhone, VARIANT* pStrVar)
{
    // The texts the call windows type fit a 127-character field; longer ones are no number.
    constexpr size_t kMaxTypedChars = 127;
    auto* phone = static_cast<PHONE_INFO*>(pPhone.byref);
    if (!phone)
        return S_OK;
    CComPtr<IPhoneFormat> format = PhoneFormat();
    if (aTo == 0 || aTo == 2) {
        // The value slot holds the narrow text, whatever the VARIANT's type word says.
        const char* typed = pStrVar ? static_cast<const char*>(pStrVar->byref) : nullptr;
        std::wstring text = typed ? vl::GbkToWide(typed) : std::wstring();
        // The length is counted after conversion to wide characters: 127 pass, while 128 are
        // logged and cleared, and then take the same path as empty input.
        if (text.size() > kMaxTypedChars) {
            if (m_core)
                m_core->Log()->Write(L"TranslatePhoneNumber: number text of %d characters refused", int(text.size()));
            text.clear();
        }
        // Absent, empty and refused texts succeed with all four parts null, even without a
        // formatter. The phone type keeps the value the caller gave it.
        if (text.empty()) {
            phone->pstrCountry = phone->pstrArea = phone->pstrPhone = phone->pstrExtend = nullptr;
            return S_OK;
        }
        if (!format)
            return S_FALSE;
        // The area 0755 is passed with every typed number; aTo changes only the input source given
        // to the analysis.
        CComBSTR number(text.c_str()), area(L"0755");
        vlpf::CPhoneInfo info;
        HRESULT hr =
            format->AnalyzePhone(number, area, aTo == 0 ? eInputFromMoreManCall : eFromXrcCallPhone, info.get());
        if (FAILED(hr))
            return hr;
        // Held on the heap because the view points into these strings. Moving the unique_ptr into
        // the map leaves the object where it is, so the pointers given to the engine stay valid.
        auto stored = std::make_unique<StoredPhone>();
        auto narrow = [](LPWSTR s) { return s ? vl::WideToGbk(s) : std::string(); };
        stored->country = narrow(info->pCountryCode);
        stored->area = narrow(info->pAreacode);
        stored->number = narrow(info->pPhoneNumber);
        stored->extension = narrow(info->pExtention);
        // A part the analysis left out stays null: a text that could not be split has no number.
        PHONE_INFO view = stored->View();
        view.nPhoneType = INT(info->nPhoneType);
        // The narrow helper turns a null part into an empty string, so absence has to be restored
        // here from the analysis result.
        if (!info->pCountryCode)
            view.pstrCountry = nullptr;
        if (!info->pAreacode)
            view.pstrArea = nullptr;
        if (!info->pPhoneNumber)
            view.pstrPhone = nullptr;
        if (!info->pExtention)
            view.pstrExtend = nullptr;
        {
            // The thread's previous parts go only now: the engine copied them after that call.
            std::lock_guard<std::mutex> g(m_lock);
            // Keyed by thread, so a translation on one thread never drops strings handed out on
            // another. A failed analysis returns earlier and leaves the previous entry in place.
            m_translated[GetCurrentThreadId()] = std::move(stored);
        }
        *phone = view;
        return S_OK;
    }

    // Here a missing formatter gives S_OK with pStrVar untouched, whereas the typed-text direction
    // answers S_FALSE.
    if (!format || !pStrVar)
        return S_OK;
    auto wide = [](const char* s) { return s ? vl::GbkToWide(s) : std::wstring(); };
    std::wstring country = wide(phone->pstrCountry), area = wide(phone->pstrArea), number = wide(phone->pstrPhone),
                 extension = wide(phone->pstrExtend);
    VLPhoneInfo info = vlpf::PhoneView(phone->nPhoneType, phone->pstrCountry ? country.c_str() : nullptr,
        phone->pstrArea ? area.c_str() : nullptr, phone->pstrPhone ? number.c_str() : nullptr,
        phone->pstrExtend ? extension.c_str() : nullptr);
    LPWSTR shown = nullptr;
    HRESULT hr = format->GetPhoneShowNumber(&info, eToXRCService, &shown);
    if (FAILED(hr))
        return hr;
    // Too short a number has no text for the call server: the caller gets an empty one.
    pStrVar->vt = VT_BSTR;
    pStrVar->bstrVal = SysAllocString(shown ? shown : L"");
    // The BSTR is a separate copy, so the formatter's string can go now. CoTaskMemFree accepts
    // null, which covers the case with no text.
    CoTaskMemFree(shown);
    return S_OK;
}

// Ordinary numbers are left entirely to FillContactPerson. A sub phone is searched with
// FindTypedPhone and the person is filled in here, with S_FALSE meaning that no sub phone matched.
HRESULT EngineSink::QueryContactPersonFromPhone(BYTE chDirect, VARIANT pPhone, VARIANT pContactPerson, LONG)
{
    auto* person = static_cast<CONTACT_PERSON*>(vl::com::ByRefAddress(&pContactPerson));
    auto* phone = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(&pPhone));
    if (!m_core || !person)
        return S_FALSE;
    CComPtr<IContactApp> contacts;
    contacts.p = m_core->GetContactApp();
    // Without the contacts application a sub phone is reported as not found, while any other type,
    // or a null phone, gets S_OK with the person unchanged.
    if (!contacts || !phone)
        return phone && phone->nPhoneType == eSYSTEM_PType_SubPhone ? S_FALSE : S_OK;
    // The optional keeps a null part distinct from an empty one.
    auto wide = [](const char* s) -> std::optional<std::wstring> {
        return s ? std::optional<std::wstring>(vl::GbkToWide(s)) : std::nullopt;
    };
    OwnedPhone asked {0, wide(phone->pstrCountry), wide(phone->pstrArea), wide(phone->pstrPhone),
        wide(phone->pstrExtend)};
    LONG current = LONG(m_core->GetIdentify());
    if (phone->nPhoneType != eSYSTEM_PType_SubPhone) {
        FillContactPerson(contacts, current, chDirect, asked, *person);
        return S_OK;
    }

    // A short number of the organisation: only a sub phone answers it.
    CComPtr<IPhoneFormat> format;
    vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format);
    CComPtr<IVLAuthUtility> utility;
    utility.p = m_core->GetUtility();
    std::wstring text = asked.number.value_or(L"");
    auto match = FindTypedPhone(contacts, current, chDirect, text.c_str(), format, utility);
    // A match of another type is rejected before anything is written, so the person stays
    // untouched on S_FALSE.
    if (!match || match->phone.type != eSYSTEM_PType_SubPhone)
        return S_FALSE;
    IContact* c = match->contact;
    auto facts = ContactFacts::Of(c);
    // Name, phone parts and structures come from wcsdup, strdup and calloc, so the person owns
    // copies independent of the match, to be released with free.
    person->pstrUsr = facts.name ? wcsdup(facts.name) : nullptr;
    person->uSort = facts.sort;
    person->uContactPersonID = UINT(facts.id);
    person->uOrgID = LONGLONG(facts.org);
    person->nContactType = INT(facts.type);
    // Organisation members and registered contacts have a head image by sex; others none.
    bool typeFits = facts.org != 0 ? (facts.type == eContactType_Register || facts.type == eContactType_Normal)
                                  : facts.type == eContactType_Normal;
    // For example, an organisation member of type Normal with sex 1 gets image 2, and with sex 0
    // image 1. A Registered contact with org 0 fails typeFits and gets 0, as does any other sex
    // value.
    person->uHeadImageID = !typeFits ? 0 : facts.sex == 0 ? 1 : facts.sex == 1 ? 2 : 0;
    person->pstrDepartment = HeapGroupName(c);
    // An array the caller already supplied is reused; a new one starts zeroed.
    if (!person->pPhoneArray)
        person->pPhoneArray = static_cast<PHONE_ARRAY*>(calloc(1, sizeof(PHONE_ARRAY)));
    auto narrow = [](const std::optional<std::wstring>& s) -> char* {
        return s ? strdup(vl::WideToGbk(*s).c_str()) : nullptr;
    };
    auto* entry = static_cast<PHONE_INFO*>(calloc(1, sizeof(PHONE_INFO)));
    entry->nPhoneType = eSYSTEM_PType_SubPhone;
    entry->pstrCountry = narrow(match->phone.country);
    entry->pstrArea = narrow(match->phone.area);
    entry->pstrPhone = narrow(match->phone.number);
    entry->pstrExtend = narrow(match->phone.extension);
    // The count, the single entry and default index 0 belong together: only the matched sub phone
    // is listed, not the contact's other numbers.
    person->pPhoneArray->nPhoneCount = 1;
    person->pPhoneArray->pPhone = entry;
    person->nDefaultPhoneNum = 0;
    return S_OK;
}

HRESULT EngineSink::CallTicketNotify(VARIANT pCallTicketDetail)
{
    if (!m_core)
        return S_FALSE;
    // The detail is wrapped afresh in a local VARIANT that refers to the same data, so it lasts
    // only as long as the FireCallTicket call.
    VARIANT v = vl::com::ByRefVariant(vl::com::ByRefAddress(&pCallTicketDetail));
    m_core->FireCallTicket(&v);
    return S_OK;
}

// Turns engine server events into connection reports and reconnect requests. Events from other
// sources are acknowledged and ignored, as are unlisted event codes.
HRESULT EngineSink::OnServerEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail)
{
    if (!m_core || source != eEngineSource_Server)
        return S_OK;
    switch (event) {
    case eEngineServer_LoginAnswer:
        if (value == eQPEngineConnected) {
            const char* account = static_cast<const char*>(vl::com::ByRefAddress(pEventDetail));
            // A login answered for a different account is not reported as connected; a reconnect
            // is posted instead. A null or empty account skips the comparison and counts as
            // connected.
            if (account && *account && m_core->EngineAccountDiffers(account)) {
                m_core->PostEngineReconnect();
                break;
            }
            m_core->ReportEngineConnected(true);
        }
        break;
    // Only these two values change the reported state; any other value leaves the last report
    // standing.
    case eEngineServer_StateChanged:
        if (value == eQPEngineConnected)
            m_core->ReportEngineConnected(true);
        else if (value == eQPEngineIVRInUse)
            m_core->ReportEngineConnected(false);
        break;
    // The loss is reported before the reconnect is posted, so the disconnected report goes out
    // ahead of the new attempt.
    case eEngineServer_LinkBroken:
        m_core->ReportEngineConnected(false);
        m_core->PostEngineReconnect();
        break;
    // Unlike a broken link, a login conflict posts no reconnect.
    case eEngineServer_LoginConflict:
        m_core->ReportEngineConnected(false);
        break;
    default:
        break;
    }
    return S_OK;
}

} // namespace vlsm
