// The contact service: the contacts application's queries for the main program and the
// other deliverables, with interface results handed over in VT_BYREF VARIANTs.
#include "ContactLookup.h"
#include "Services.h"

namespace {

const wchar_t kNotStarted[] = L"必须先初始化服务管理模块";

// Hands one reference of an interface (or a record pointer) to the caller's VARIANT.
template <class T>
void HandOver(VARIANT* out, T* p)
{
    *out = vl::com::ByRefVariant(p);
}

// Detach moves the reference out without releasing it: p is null afterwards and the receiver of
// the VARIANT has to release the interface. A null p is handed over as well, which overwrites
// whatever the VARIANT held.
template <class T>
void HandOver(VARIANT* out, CComPtr<T>& p)
{
    *out = vl::com::ByRefVariant(p.Detach());
}

// Sets the VARIANT only when the look-up found something.
template <class T>
void HandOverFound(VARIANT* out, CComPtr<T>& p)
{
    // When nothing was found the VARIANT stays as the caller passed it, so a caller has to
    // initialise it to tell the two outcomes apart.
    if (p)
        HandOver(out, p);
}

// The type is a separate argument because some searches use the record's own type and others
// always 0.
vlsm::OwnedPhone PhoneOf(const VLSV_PHONE_INFO& p, BYTE type)
{
    return vlsm::OwnedPhone::From(type, p.pstrCountry, p.pstrArea, p.pstrPhone, p.pstrExtend);
}

// A missing part stays null instead of becoming an empty string.
LPWSTR TaskCopy(const std::optional<std::wstring>& s)
{
    return s ? vl::com::TaskStrDup(s->c_str()) : nullptr;
}

} // namespace

// IOrgCollect is served with the help of m_orgs, which FinalConstruct fetches and FinalRelease
// sets back to null.
HRESULT CVLContactService::_InternalQueryInterface(REFIID iid, void** ppv)
{
    return QueryServiceHandingOn<IVLContactService>(this, iid, ppv, __uuidof(IOrgCollect), m_orgs);
}

HRESULT CVLContactService::FinalConstruct()
{
    // Has to come first: it fills in m_core, which the next line uses.
    vlsm::JoinCore(this, m_core, m_log);
    m_app = m_core->GetContactApp();
    if (!m_app)
        return Error(kNotStarted, DISP_E_EXCEPTION);
    // The collection is fetched once and held for the life of the service, for the interface
    // queries above; GetOrgs asks the application anew.
    m_app->get_Orgs(&m_orgs);
    return S_OK;
}

void CVLContactService::FinalRelease()
{
    // Off the core's list first, so no event reaches the service while it lets go.
    vlsm::LeaveCore(this, m_core, m_log);
    // Both are raw pointers whose references are released by hand. They can be null here when
    // FinalConstruct stopped early.
    if (m_orgs)
        m_orgs->Release();
    if (m_app)
        m_app->Release();
    // With m_app null, the query methods leave through their first check instead of using a
    // released object.
    m_orgs = nullptr;
    m_app = nullptr;
}

// The core's identity narrowed to a LONG. Without a core it is 0, which the look-ups in
// ContactLookup.cpp treat as no current organisation.
LONG CVLContactService::CurrentOrg()
{
    return m_core ? LONG(m_core->GetIdentify()) : 0;
}

// Asks the application for its group interface on each call. The result is null without an
// application or when it does not offer the interface; the group methods then skip their call and
// still answer S_OK.
CComPtr<IMemberGroup> CVLContactService::MemberGroups()
{
    CComPtr<IMemberGroup> groups;
    if (m_app)
        m_app->QueryInterface(__uuidof(IMemberGroup), reinterpret_cast<void**>(&groups));
    return groups;
}

// When a VARIANT was given it is written even if the application returned no collection, unlike in
// the single-object look-ups below. Without a VARIANT the collection is released on return.
HRESULT CVLContactService::FuzzyQuery(BSTR strCondition, LONG bSearchAll, VARIANT* pContacts)
{
    if (!m_app)
        return S_OK;
    CComBSTR condition(strCondition);
    CComPtr<IContactCollect> found;
    m_app->FuzzyQuery(condition, bSearchAll, &found);
    if (pContacts)
        HandOver(pContacts, found);
    return S_OK;
}

// S_OK does not mean that something was found: the same answer comes without an application,
// without a VARIANT and for an unknown id. The caller can go only by whether the VARIANT was set.
// The department and contact look-ups below keep the same rule.
HRESULT CVLContactService::FindOrg(LONG nOrgID, VARIANT* ppOrg)
{
    if (!m_app || !ppOrg)
        return S_OK;
    CComPtr<IOrg> org;
    m_app->FindOrg(nOrgID, &org);
    HandOverFound(ppOrg, org);
    return S_OK;
}

HRESULT CVLContactService::FindDepartment(LONG nOrgID, LONG nDepartmentID, VARIANT* ppDepartment)
{
    if (!m_app || !ppDepartment)
        return S_OK;
    CComPtr<IDepartment> department;
    m_app->FindDepartment(nOrgID, nDepartmentID, &department);
    HandOverFound(ppDepartment, department);
    return S_OK;
}

HRESULT CVLContactService::FindContact(LONG nOrgID, LONG nContactId, VARIANT* pContact)
{
    if (!m_app || !pContact)
        return S_OK;
    CComPtr<IContact> contact;
    m_app->FindContact(nOrgID, nContactId, &contact);
    HandOverFound(pContact, contact);
    return S_OK;
}

HRESULT CVLContactService::GetEngineState(SHORT* lState)
{
    if (!m_app)
        return S_OK;
    // Reported as it stands if the application does not write a state. Without an application the
    // caller's value is not touched at all.
    emVLLM_MODULE_STATE state = eVLLM_MODULE_INIT;
    m_app->get_ModuleState(&state);
    if (lState)
        *lState = SHORT(state);
    return S_OK;
}

// The organisation argument is ignored. The caller receives a reference of its own, apart from the
// one in m_orgs.
HRESULT CVLContactService::GetOrgs(LONG, VARIANT* pOrgs)
{
    if (!m_app)
        return S_OK;
    CComPtr<IOrgCollect> orgs;
    m_app->get_Orgs(&orgs);
    if (pOrgs)
        HandOver(pOrgs, orgs);
    return S_OK;
}

HRESULT CVLContactService::FindContactByPhone(BYTE chDirect, VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects)
{
    if (!m_app || !pPhone)
        return S_OK;
    // The search goes by the number's parts alone: the type byte is always 0.
    auto phone = PhoneOf(*pPhone, 0);
    // The view points into phone, so phone has to stay in scope until the search is done.
    auto view = phone.View();
    CComPtr<IContactCollect> found;
    m_app->FindContactByPhone(chDirect, &view, &found);
    if (pContactCollects)
        HandOver(pContactCollects, found);
    return S_OK;
}

// The VARIANT's by-reference slot has to point to a CONTACT_PERSON of the caller, which is filled
// in place. S_FALSE stands both for a missing argument or service and for an application that
// answered no collection; nType is passed on as the call direction.
HRESULT CVLContactService::FormatPhoneToContact(VLSV_PHONE_INFO* pPhone, BYTE nType, VARIANT* pContactStruct)
{
    auto* person = static_cast<CONTACT_PERSON*>(pContactStruct ? pContactStruct->byref : nullptr);
    if (!pPhone || !person || !m_app || !m_core)
        return S_FALSE;
    return vlsm::FillContactPerson(m_app, CurrentOrg(), nType, PhoneOf(*pPhone, 0), *person);
}

HRESULT CVLContactService::ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist)
{
    if (!m_app)
        return S_OK;
    CComBSTR name(bstrName);
    m_app->ContactExistByName(nOrgID, name, bExist);
    return S_OK;
}

HRESULT CVLContactService::GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID)
{
    if (!m_app)
        return S_OK;
    CComBSTR id(bstrOAInternalID);
    m_app->GetLMServerIDByOAInternalID(id, nOrgServerID, pLMServerID);
    return S_OK;
}

HRESULT CVLContactService::GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, VARIANT* pLMPhoneInfoStruct,
    LONG* pLMServerID)
{
    if (!m_app || !pLMPhoneInfoStruct)
        return S_OK;
    CComBSTR id(bstrOAInternalID);
    // The by-reference slot is handed on as the caller's own phone record, without a copy.
    m_app->GetLMServerIDByPhone(id, nOrgServerID, static_cast<_structVLLM_PHONEINFO*>(pLMPhoneInfoStruct->byref),
        pLMServerID);
    return S_OK;
}

HRESULT CVLContactService::GetAllTradeInfo(VARIANT* pvarTradeInfoArray)
{
    if (!m_app || !pvarTradeInfoArray)
        return S_OK;
    // The by-reference slot holds the caller's own header, which the application fills.
    m_app->GetAllTradeInfo(reinterpret_cast<tagTradeInfoArray**>(&pvarTradeInfoArray->byref));
    return S_OK;
}

HRESULT CVLContactService::TradeCodeToName(LONG nCode, BSTR* pName)
{
    if (!m_app)
        return S_OK;
    CComBSTR name;
    m_app->TradeCodeToName(nCode, &name);
    // Copy allocates a new string that belongs to the caller; the local one is freed on return.
    if (pName)
        *pName = name.Copy();
    return S_OK;
}

HRESULT CVLContactService::TradeNameToCode(BSTR bstrName, LONG* pCode)
{
    if (!m_app)
        return S_OK;
    // S_FALSE reports a missing argument, but only while there is an application: without one the
    // check above has already answered S_OK. The stranger and group methods follow the same order.
    if (!pCode)
        return S_FALSE;
    CComBSTR name(bstrName);
    m_app->TradeNameToCode(name, pCode);
    return S_OK;
}

HRESULT CVLContactService::GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode)
{
    if (!m_app)
        return S_OK;
    m_app->GetTradePCodeBySubCode(nSubCode, pPCode);
    return S_OK;
}

HRESULT CVLContactService::AddStranger(BSTR bstrPhone, LONG* pLMServerID)
{
    if (!m_app)
        return S_OK;
    if (!bstrPhone || !pLMServerID)
        return S_FALSE;
    CComBSTR phone(bstrPhone);
    m_app->AddStranger(phone, pLMServerID);
    return S_OK;
}

HRESULT CVLContactService::DelStranger(BSTR bstrPhone)
{
    if (!m_app)
        return S_OK;
    if (!bstrPhone)
        return S_FALSE;
    CComBSTR phone(bstrPhone);
    m_app->DelStranger(phone);
    return S_OK;
}

HRESULT CVLContactService::FindContactByInputPhone(BYTE chDirect, BSTR bstrPhone, VLSV_PHONE_INFO* pFomatPhone,
    VARIANT* pContact)
{
    if (!m_app || !pFomatPhone || !pContact || !m_core)
        return S_OK;
    LONG current = CurrentOrg();
    CComPtr<IPhoneFormat> format;
    HRESULT hr = vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format);
    // Only E_NOINTERFACE is tolerated: FindTypedPhone accepts a null format object and then reads
    // the text as a number of country 86. Other failures go back to the caller.
    if (FAILED(hr) && hr != E_NOINTERFACE)
        return hr;
    CComPtr<IVLAuthUtility> utility;
    // Assigning to the member p takes over the reference from GetUtility without adding one; the
    // smart pointer releases it at the end.
    utility.p = m_core->GetUtility();
    auto match = vlsm::FindTypedPhone(m_app, current, chDirect, bstrPhone, format, utility);
    // Neither the phone record nor the VARIANT is touched without a match.
    if (!match)
        return S_OK;
    pFomatPhone->nPhoneType = match->phone.type;
    pFomatPhone->pstrPhone = TaskCopy(match->phone.number);
    // For a sub phone of the current organisation the country, area and extension fields keep what
    // the caller had in them.
    if (!match->subPhoneOnly) {
        pFomatPhone->pstrCountry = TaskCopy(match->phone.country);
        pFomatPhone->pstrArea = TaskCopy(match->phone.area);
        pFomatPhone->pstrExtend = TaskCopy(match->phone.extension);
    }
    HandOver(pContact, match->contact);
    return S_OK;
}

HRESULT CVLContactService::FindSameNameContact(BSTR strName, VARIANT* pContactCollects)
{
    if (!m_app)
        return S_OK;
    CComBSTR name(strName);
    CComPtr<IContactCollect> found;
    m_app->FindSameNameContact(name, &found);
    if (pContactCollects)
        HandOver(pContactCollects, found);
    return S_OK;
}

HRESULT CVLContactService::FindStrangerByPhone(BSTR bstrPhone, VARIANT* pContactCollects)
{
    if (!m_app)
        return S_OK;
    CComBSTR phone(bstrPhone);
    CComPtr<IContactCollect> found;
    m_app->FindStrangerByPhone(phone, &found);
    // Sets the VARIANT only for a collection that exists, whereas FindSameNameContact hands over a
    // null one too.
    if (pContactCollects)
        HandOverFound(pContactCollects, found);
    return S_OK;
}

HRESULT CVLContactService::FindContactByPhoneSp(VLSV_PHONE_INFO* pPhone, VARIANT* pContact)
{
    if (!m_app || !pPhone)
        return S_OK;
    LONG current = CurrentOrg();
    // Searches with direction 0 and the caller's own phone type. A missing collection simply gives
    // an empty list.
    auto contacts = vlsm::ContactsByPhone(m_app, 0, PhoneOf(*pPhone, BYTE(pPhone->nPhoneType))).contacts;
    CComPtr<IContact> inCurrent, personal;
    int currentCount = 0, personalCount = 0;
    for (auto& c : contacts) {
        LONG org = 0;
        c->get_OrgServerID(&org);
        // With current organisation 5 and hits from 5, 0 and 7, each count is 1, the hit from 7 is
        // ignored and the one from 5 is chosen. Hits from 5 and 5 give no answer. The two tests
        // are independent because with current organisation 0 one contact counts on both sides.
        if (org == current && ++currentCount == 1)
            inCurrent = c;
        if (org == 0 && ++personalCount == 1)
            personal = c;
    }
    // Several candidates on either side: the choice is not clear.
    if (currentCount > 1 || personalCount > 1)
        return S_OK;
    // A contact of the current organisation goes before a personal one.
    CComPtr<IContact> chosen = inCurrent ? inCurrent : personal;
    if (chosen && pContact)
        HandOver(pContact, chosen);
    return S_OK;
}

HRESULT CVLContactService::FindContactByMapID(LONG nOrgID, LONG nMapUserID, VARIANT* pContact)
{
    if (!m_app || !pContact)
        return S_OK;
    CComPtr<IContact> contact;
    m_app->FindContactByMapID(nOrgID, nMapUserID, &contact);
    HandOverFound(pContact, contact);
    return S_OK;
}

HRESULT CVLContactService::FindContactByLMID(LONG nContactId, VARIANT* pContact)
{
    if (!m_app || !pContact)
        return S_OK;
    CComPtr<IContact> contact;
    m_app->FindContactByLMID(nContactId, &contact);
    HandOverFound(pContact, contact);
    return S_OK;
}

HRESULT CVLContactService::AddNormalGroup(VARIANT* pMemberGroup)
{
    if (!m_app)
        return S_OK;
    // The type has to be exactly VT_BYREF, with no further type bits, before the slot is read as a
    // tagMemberGroup.
    if (!pMemberGroup || pMemberGroup->vt != VT_BYREF)
        return S_FALSE;
    if (auto groups = MemberGroups())
        groups->AddNormalGroup(static_cast<tagMemberGroup*>(pMemberGroup->byref));
    return S_OK;
}

HRESULT CVLContactService::GetAllNormalGroup(VARIANT* pMGArray)
{
    if (!m_app)
        return S_OK;
    if (!pMGArray)
        return S_FALSE;
    // Stays null without the group interface, and that null is still handed over, so the VARIANT
    // is always written from here on.
    tagMemberGroupArray* all = nullptr;
    if (auto groups = MemberGroups())
        groups->GetAllNormalGroup(&all);
    HandOver(pMGArray, all);
    return S_OK;
}

HRESULT CVLContactService::ModifyNormalGroup(VARIANT* pMemberGroup)
{
    if (!m_app)
        return S_OK;
    // The same exact type test as for adding a group: the slot is about to be read as a record.
    if (!pMemberGroup || pMemberGroup->vt != VT_BYREF)
        return S_FALSE;
    if (auto groups = MemberGroups())
        groups->ModifyNormalGroup(static_cast<tagMemberGroup*>(pMemberGroup->byref));
    return S_OK;
}

HRESULT CVLContactService::DelNormalGroup(BSTR strMGID)
{
    if (!m_app)
        return S_OK;
    if (!strMGID)
        return S_FALSE;
    CComBSTR id(strMGID);
    if (auto groups = MemberGroups())
        groups->DelNormalGroup(id);
    return S_OK;
}

HRESULT CVLContactService::IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal)
{
    if (!m_app)
        return S_OK;
    if (!strName)
        return S_FALSE;
    // The id and the value are written by the group interface directly; without that interface
    // they keep the caller's contents although the answer is S_OK.
    CComBSTR name(strName);
    if (auto groups = MemberGroups())
        groups->IsExistGroup(name, pID, pVal);
    return S_OK;
}

HRESULT CVLContactService::FuzzyQueryNormalGroup(BSTR strCondition, VARIANT* pMGArray)
{
    if (!m_app)
        return S_OK;
    if (!strCondition || !pMGArray)
        return S_FALSE;
    CComBSTR condition(strCondition);
    // As with the full list, a null array is handed over when nothing filled it.
    tagMemberGroupArray* found = nullptr;
    if (auto groups = MemberGroups())
        groups->FuzzyQueryNormalGroup(condition, &found);
    HandOver(pMGArray, found);
    return S_OK;
}

HRESULT CVLContactService::FuzzyQueryDepartment(BSTR strCondition, VARIANT* pDepartmentCollect)
{
    if (!m_app)
        return S_OK;
    if (!strCondition || !pDepartmentCollect)
        return S_FALSE;
    CComBSTR condition(strCondition);
    CComPtr<IDepartmentCollect> found;
    m_app->FuzzyQueryDepartment(condition, &found);
    // Handed over even when it is null, once the arguments passed the check above.
    HandOver(pDepartmentCollect, found);
    return S_OK;
}

HRESULT CVLContactService::GetAllContactByPhone(VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects)
{
    if (!m_app || !pPhone)
        return S_OK;
    // Unlike FindContactByPhone this search keeps the caller's phone type, uses a fixed direction
    // of 0 and leaves the VARIANT alone when no collection came back.
    auto phone = PhoneOf(*pPhone, BYTE(pPhone->nPhoneType));
    auto view = phone.View();
    CComPtr<IContactCollect> found;
    m_app->FindContactByPhone(0, &view, &found);
    if (found && pContactCollects)
        HandOver(pContactCollects, found);
    return S_OK;
}
