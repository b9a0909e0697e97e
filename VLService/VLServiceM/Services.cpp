/*
 * Implements the COM service objects as thin layers over the shared ServiceCore and the agent,
 * utility and engine it hands out. FinalConstruct joins the core and the log, and each object
 * except the session then refuses to start unless the core allows services, so a session has to
 * come first. FinalRelease leaves again in the same pairing. Requests go down through the core or
 * its components, while balance and call-duration answers come back later as core events matched
 * by cookie. Texts returned to callers are newly allocated BSTRs that the caller frees.
 */
#include "Services.h"

#include "kxhelp/ContactOPT.h"
#include "win/codepage.h"

#include "DataBase_i.h"
#include "VLPhoneFormat_records.h"

namespace {


// Error text of a service created before the core allows it; it says the service management module
// must be initialised first.
const wchar_t kNotStarted[] = L"必须先初始化服务管理模块";

// The core keeps credentials and digests as narrow GBK strings, so they are widened before
// becoming a BSTR. The caller owns the result.
BSTR AllocFromGbk(const std::string& s)
{
    return SysAllocString(vl::GbkToWide(s).c_str());
}

// The display text of a phone given in parts, for the database unless told otherwise.
std::wstring ShowNumber(IPhoneFormat* format, INT type, const wchar_t* country, const wchar_t* area,
    const wchar_t* number, const wchar_t* extension,
    emPHONE_NUMBER_SHOWDESTINATION_TYPE destination = eToDatabase)
{
    // The view is built from the caller's pointers, so the parts have to stay alive until
    // GetPhoneShowNumber has returned.
    VLPhoneInfo info = vlpf::PhoneView(type, country, area, number, extension);
    LPWSTR text = nullptr;
    format->GetPhoneShowNumber(&info, destination, &text);
    // A formatter that produces no text yields an empty string. The text is copied before the task
    // memory holding it is freed on the next line.
    std::wstring out = text ? text : L"";
    CoTaskMemFree(text);
    return out;
}

} // namespace

namespace vlsm {

// Takes one reference each on the log and the core, which LeaveCore gives back. This form does not
// put the object on a listener list; services that hear events use the overload that also takes
// the service.
void JoinCore(ServiceCore*& core, ServiceLog*& log)
{
    log = ServiceLog::GetInstance();
    core = ServiceCore::GetInstance();
}

void LeaveCore(ServiceCore*& core, ServiceLog*& log)
{
    // The core goes before the log, the reverse of JoinCore, so the log reference is still held
    // while the core's Release runs. Clearing both pointers makes a second call do nothing.
    if (core)
        core->Release();
    if (log)
        log->Release();
    core = nullptr;
    log = nullptr;
}

} // namespace vlsm

// ---- Session ------------------------------------------------------------------------------

HRESULT CVLServiceSession::FinalConstruct()
{
    vlsm::JoinCore(m_core, m_log);
    // The core accepts one session at a time. A refused object keeps m_registered false, so its
    // FinalRelease skips ClearSession and leaves the accepted session in place.
    if (!m_core->SetSession(this))
        return Error(L"服务连接点只能建立唯一个", DISP_E_EXCEPTION);
    m_registered = true;
    return S_OK;
}

void CVLServiceSession::FinalRelease()
{
    // ClearSession waits until event calls other threads have in this session have returned, so it
    // must come before the object goes on to be destroyed.
    if (m_core && m_registered)
        m_core->ClearSession(this);
    vlsm::LeaveCore(m_core, m_log);
}

HRESULT CVLServiceSession::StartServiceEngine(USHORT nType, USHORT nVersion, LONG* nRes)
{
    m_type = nType;
    m_version = nVersion;
    HRESULT hr = m_core ? m_core->Start() : S_FALSE;
    // A failed start is reported only through nRes, as 0; the method itself still returns S_OK, so
    // callers have to read nRes.
    if (nRes)
        *nRes = (m_core && !FAILED(hr)) ? 1 : 0;
    return S_OK;
}

HRESULT CVLServiceSession::SetLogPath(BSTR pLogPath)
{
    if (m_log && pLogPath)
        m_log->SetFolder(pLogPath);
    return S_OK;
}

HRESULT CVLServiceSession::StopServiceEngine(LONG)
{
    return m_core ? S_OK : S_FALSE;
}

HRESULT CVLServiceSession::SetServerParam(emVLSV_SERVER_TYPE nServerType, VL_SERVER_INFO_ARRAY* pServerArray)
{
    if (!m_core)
        return S_FALSE;
    m_core->SetServerParam(nServerType, pServerArray);
    return S_OK;
}

HRESULT CVLServiceSession::Login(BSTR sUser, BSTR sPassWord, LONG nReserved)
{
    if (!m_core)
        return S_OK;
    std::wstring password = sPassWord ? sPassWord : L"";
    // With nReserved 0 the password is plain text and is replaced by its MD5 digest. Any other
    // value means the caller already passes the digest, which is used unchanged; hashing it again
    // would give a text that no longer matches.
    if (nReserved == 0) {
        std::string digest = vlsm::MD5Hex(password);
        // The digest consists of ASCII hex digits, so widening it character by character loses
        // nothing.
        password.assign(digest.begin(), digest.end());
    }
    m_core->SetAccount(vlsm::Component::Auth, sUser ? sUser : L"", password.c_str());
    // The core stores the credentials in its own narrow strings, so this local buffer can be
    // overwritten before Connect runs.
    std::fill(password.begin(), password.end(), L'\0');
    HRESULT hr = m_core->Connect(vlsm::Component::Auth);
    // Other success codes are folded into S_OK, so callers see either a failure or S_OK. Logout
    // and the agent calls below do the same.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CVLServiceSession::Logout(LONG)
{
    if (!m_core)
        return S_OK;
    HRESULT hr = m_core->Disconnect(vlsm::Component::Auth);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CVLServiceSession::GetModelState(emVLSV_MODEL_TYPE nModelType, emVLSV_MODEL_STATE* nModelState)
{
    if (nModelState)
        *nModelState = m_core ? m_core->GetModelState(nModelType) : eVLSV_MODEL_STATE_UNKNOWN;
    return S_OK;
}

HRESULT CVLServiceSession::CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode)
{
    // The agent is used without a Release, unlike the engine and the utility, which the core hands
    // out with a counted reference.
    IVLAuthLayerAgent* agent = m_core ? m_core->GetAgent() : nullptr;
    if (!agent)
        return S_OK;
    HRESULT hr = agent->CompleteIVRInfo(sLName, sLEmail, puRetCode);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CVLServiceSession::UpgradeCheck(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pnRet)
{
    // Set before the agent is looked up, so the caller reads 0 rather than an old value when there
    // is no agent.
    if (pnRet)
        *pnRet = 0;
    IVLAuthLayerAgent* agent = m_core ? m_core->GetAgent() : nullptr;
    if (!agent)
        return S_OK;
    HRESULT hr = agent->GetUpdatePermission(sVersion, sUpdateTime, bUpdateMode, pnRet, 0);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CVLServiceSession::ClientIsReady()
{
    IVLAuthLayerAgent* agent = m_core ? m_core->GetAgent() : nullptr;
    if (!agent)
        return S_OK;
    HRESULT hr = agent->ClientInitReady();
    return FAILED(hr) ? hr : S_OK;
}

// ---- Account ------------------------------------------------------------------------------

HRESULT CVLAccountService::_InternalQueryInterface(REFIID iid, void** ppv)
{
    return QueryServiceHandingOn<IVLAccountService>(this, iid, ppv, __uuidof(IVLAuthUtility), m_utility);
}

HRESULT CVLAccountService::FinalConstruct()
{
    vlsm::JoinCore(this, m_core, m_log);
    if (!m_core->IsServiceAllowed())
        return Error(kNotStarted, DISP_E_EXCEPTION);
    // GetUtility returns a counted reference that this service keeps for its lifetime and releases
    // in FinalRelease.
    m_utility = m_core->GetUtility();
    return S_OK;
}

void CVLAccountService::FinalRelease()
{
    // Off the core's list first, so no event reaches the service while it lets go.
    vlsm::LeaveCore(this, m_core, m_log);
    if (m_utility)
        m_utility->Release();
    m_utility = nullptr;
}

HRESULT CVLAccountService::SwitchIdentify(LONGLONG llOrgId, UINT ulCookies)
{
    if (m_utility)
        m_utility->SwtichIdentify(llOrgId, ulCookies);
    return S_OK;
}

namespace {


// Four new strings of a bound phone; empty strings where the layer has none.
void FillPhone(VLSV_PHONE_INFO& out, const wchar_t* country, const wchar_t* area, const wchar_t* number,
    const wchar_t* extension)
{
    out.pstrCountry = SysAllocString(country);
    out.pstrArea = SysAllocString(area);
    out.pstrPhone = SysAllocString(number);
    out.pstrExtend = SysAllocString(extension);
}

} // namespace

// Fills a caller's record that FreeAccountSimpleInfo later empties. Fields the utility has no
// answer for are left as they were, so the record must be zeroed beforehand or stale pointers
// would be taken for texts.
HRESULT CVLAccountService::GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* pInfo)
{
    if (!pInfo)
        return S_FALSE;
    if (!m_utility)
        return S_OK;
    m_utility->GetUserId(&pInfo->llUserId);
    // The current organisation is read first because both detail queries below are keyed by it.
    m_utility->GetIdentify(&pInfo->curllOrgId);
    vlau::COrgDetail org;
    if (m_utility->GetOrgDetail(pInfo->curllOrgId, org.get()) == S_OK && org->pstrShortName)
        pInfo->Identity = SysAllocString(org->pstrShortName);
    vlau::CLayerDetail user;
    if (m_utility->GetUserDetail(pInfo->curllOrgId, user.get()) == S_OK) {
        pInfo->lSex = BYTE(user->nSex);
        if (user->pstrName)
            pInfo->Name = SysAllocString(user->pstrName);
    }
    BSTR mobile = nullptr;
    m_utility->GetUserRegisteMobilePhone(&mobile);
    pInfo->RegistMobile = mobile;
    // Zeroed so that the parts read as empty strings wherever the utility fills nothing in.
    tagVLALayerPhoneNode seat {};
    if (SUCCEEDED(m_utility->GetBindSeatPhone(&seat)))
        FillPhone(pInfo->ListenPhone, seat.TCountryCode, seat.TAreaCode, seat.TPhoneNumber, seat.TExtention);
    tagVLALayerOutPhone out {};
    if (SUCCEEDED(m_utility->GetBindOutPhone(&out)))
        FillPhone(pInfo->DisplayPhone, out.TCountryCode, out.TAreaCode, out.TPhoneNumber, out.TExtention);
    return S_OK;
}

namespace {

// A null source gives a null BSTR, whereas the std::wstring overload always allocates, so an empty
// number becomes an empty text rather than null.
BSTR CardText(const wchar_t* text)
{
    return text ? SysAllocString(text) : nullptr;
}

BSTR CardText(const std::wstring& text)
{
    return SysAllocString(text.c_str());
}

std::wstring CardNumber(IPhoneFormat* format, const tagVLALayerPhoneNode& p)
{
    return ShowNumber(format, 0, p.TCountryCode, p.TAreaCode, p.TPhoneNumber, p.TExtention, eToPersonCard);
}

std::wstring CardNumber(IPhoneFormat* format, const tagVLALayerOutPhone& p)
{
    return ShowNumber(format, 0, p.TCountryCode, p.TAreaCode, p.TPhoneNumber, p.TExtention, eToPersonCard);
}

// Returns a pointer into the detail's own array, valid only while that detail lives, or null when
// no phone has the type. The first match in array order wins.
const tagVLALayerPhoneNode* FirstPhone(const tagVLALayerLADetail& d, INT type)
{
    for (INT i = 0; d.PhoneArray.pArray && i < d.PhoneArray.nSize; ++i)
        if (d.PhoneArray.pArray[i].nType == type)
            return &d.PhoneArray.pArray[i];
    return nullptr;
}

} // namespace

// What both cards start from: a phone-number format object, the user's detail in the current
// organisation, and the fields they share.
template <class Card>
HRESULT CVLAccountService::BeginCard(Card* card, CComPtr<IPhoneFormat>& format, vlau::CLayerDetail& user,
    LONGLONG& org)
{
    // A missing card or utility and an unavailable user detail all give S_FALSE. That is a success
    // code, so the callers compare with S_OK; testing with FAILED would let them go on with an
    // unfilled user detail.
    if (!card || !m_utility)
        return S_FALSE;
    HRESULT hr = vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format);
    if (FAILED(hr))
        return hr;
    if (!format)
        return E_FAIL;
    org = 0;
    m_utility->GetIdentify(&org);
    if (m_utility->GetUserDetail(org, user.Receive()) != S_OK)
        return S_FALSE;
    card->lSex = BYTE(user->nSex);
    card->Name = CardText(user->pstrName);
    // The result of GetBindOutPhone is not checked; without a bound phone the zeroed record is
    // formatted, and VLNumber comes from empty parts.
    tagVLALayerOutPhone out {};
    m_utility->GetBindOutPhone(&out);
    card->VLNumber = CardText(CardNumber(format, out));
    return S_OK;
}

HRESULT CVLAccountService::GetPersonCard(tagVLAC_PERSON_CARD* pCard)
{
    CComPtr<IPhoneFormat> format;
    vlau::CLayerDetail user;
    LONGLONG org = 0;
    HRESULT hr = BeginCard(pCard, format, user, org);
    if (hr != S_OK)
        return hr;
    // Only the first address of the common kind is taken. The enterprise card differs: it takes
    // the first address whatever its kind.
    for (INT i = 0; user->EmailArray.pArray && i < user->EmailArray.nSize; ++i) {
        if (user->EmailArray.pArray[i].nType == eEmailKind_Common) {
            pCard->Email = CardText(user->EmailArray.pArray[i].TEmail);
            break;
        }
    }
    pCard->Address = CardText(user->pstrFamilyAddr);
    pCard->AddressCode = user->llLocation;
    // The mobile number is shown as stored, while the office and home numbers go through the
    // formatter to gain their country, area and extension parts.
    if (auto* mobile = FirstPhone(*user, eSYSTEM_PType_MobilePhone))
        pCard->Mobile = CardText(mobile->TPhoneNumber);
    if (auto* office = FirstPhone(*user, eSYSTEM_PType_WorkPhone))
        pCard->OfficePhone = CardText(CardNumber(format, *office));
    if (auto* home = FirstPhone(*user, eSYSTEM_PType_FamilyPhone))
        pCard->HomePhone = CardText(CardNumber(format, *home));
    return S_OK;
}

HRESULT CVLAccountService::GetEnterpriseCard(LONGLONG llOrgId, tagVLAC_ENTERPRISE_CARD* pCard)
{
    CComPtr<IPhoneFormat> format;
    vlau::CLayerDetail user;
    LONGLONG org = 0;
    HRESULT hr = BeginCard(pCard, format, user, org);
    if (hr != S_OK)
        return hr;
    pCard->Department = CardText(user->pstrDepartment);
    pCard->Situation = CardText(user->pstrPosition);
    vlau::COrgDetail detail;
    if (m_utility->GetOrgDetail(org, detail.get()) == S_OK) {
        pCard->OrgName = CardText(detail->pstrName);
        pCard->WebSite = CardText(detail->pstrWebsite);
        pCard->AddressDetail = CardText(detail->pstrOrgAddress);
    }

    // The card's one phone: a work phone wins over a home phone, a later work phone over an
    // earlier one once a home phone came between; an "other" phone only when it came first.
    enum class Kind { None, Work, Home } last = Kind::None;
    bool seenFixed = false;
    std::wstring phone;
    bool mobileSet = false, faxSet = false;
    for (INT i = 0; user->PhoneArray.pArray && i < user->PhoneArray.nSize; ++i) {
        const auto& p = user->PhoneArray.pArray[i];
        switch (p.nType) {
        case eSYSTEM_PType_MobilePhone:
            if (!mobileSet)
                pCard->Mobile = CardText(p.TPhoneNumber), mobileSet = true;
            break;
        case eSYSTEM_PType_WorkPhone:
            // An empty text never blocks a later number: if the first work phone formats to
            // nothing, the next one is still taken.
            if (last != Kind::Work || phone.empty())
                phone = CardNumber(format, p);
            last = Kind::Work;
            seenFixed = true;
            break;
        case eSYSTEM_PType_FamilyPhone:
            if (last == Kind::None || phone.empty())
                phone = CardNumber(format, p);
            last = Kind::Home;
            seenFixed = true;
            break;
        case eSYSTEM_PType_OtherPhone:
            // Leaves last at None, so a work or home phone that follows still replaces this
            // number.
            if (!seenFixed)
                phone = p.TPhoneNumber;
            seenFixed = true;
            break;
        case eSYSTEM_PType_FaxPhone:
            if (!faxSet)
                pCard->Fax = CardText(CardNumber(format, p)), faxSet = true;
            break;
        case eSYSTEM_PType_SubPhone:
            // Unlike the mobile and fax numbers, the last sub number wins, so the previous text is
            // freed first. SubNumber must therefore be null or a valid BSTR on entry.
            SysFreeString(pCard->SubNumber);
            pCard->SubNumber = CardText(p.TPhoneNumber);
            break;
        default:
            break;
        }
    }
    // With a fixed phone seen but its text empty, the card gets an empty string; with none seen,
    // Phone is left untouched.
    if (!phone.empty() || seenFixed)
        pCard->Phone = CardText(phone);
    // Takes the first entry whose kind is not eIMKind_QQ and records that kind beside it, since
    // the text alone does not tell which service it belongs to.
    for (INT i = 0; user->IMArray.pArray && i < user->IMArray.nSize; ++i) {
        if (user->IMArray.pArray[i].nType != eIMKind_QQ) {
            pCard->IM = CardText(user->IMArray.pArray[i].TIM);
            pCard->imType = user->IMArray.pArray[i].nType;
            break;
        }
    }
    if (user->EmailArray.pArray && user->EmailArray.nSize > 0)
        pCard->Email = CardText(user->EmailArray.pArray[0].TEmail);
    vlau::COutPhoneArray outs;
    m_utility->GetOutPhoneList(llOrgId, outs.get());
    // The main number is the first fixed line in the list of outgoing phones; other kinds of line
    // are skipped.
    for (INT i = 0; outs->pArray && i < outs->nSize; ++i) {
        if (outs->pArray[i].eType == eALayer_OPhoneType_Fix) {
            pCard->MainNumber = CardText(CardNumber(format, outs->pArray[i]));
            break;
        }
    }
    return S_OK;
}

HRESULT CVLAccountService::CheckOldPassWord(BSTR oldpassword, VARIANT_BOOL* bMatched)
{
    if (!m_core)
        return S_OK;
    if (bMatched)
        *bMatched = (oldpassword && m_core->CheckPassword(oldpassword)) ? 1 : 0;
    return S_OK;
}

HRESULT CVLAccountService::GetDefaultArea(BSTR* ppDefaultArea)
{
    if (!m_utility)
        return S_FALSE;
    return m_utility->GetAreaCode(ppDefaultArea);
}

HRESULT CVLAccountService::GetAccAndPassword(BSTR* ppAccount, BSTR* ppPassword)
{
    if (!m_core)
        return S_FALSE;
    std::string account, password;
    m_core->AuthCredentials(account, password);
    if (ppAccount)
        *ppAccount = AllocFromGbk(account);
    if (ppPassword)
        *ppPassword = AllocFromGbk(password);
    return S_OK;
}

// Produces the same digest that Login computes, so the result can be given to Login with a nonzero
// nReserved. It is a one-way hash, and the BYTE argument has no effect.
HRESULT CVLAccountService::EnCryption(BSTR sPlainText, BYTE, BSTR* ppTextEnCryption)
{
    if (!sPlainText)
        return S_FALSE;
    if (ppTextEnCryption)
        *ppTextEnCryption = AllocFromGbk(vlsm::MD5Hex(sPlainText));
    return S_OK;
}

// ---- Telephone ----------------------------------------------------------------------------

HRESULT CVLTelephoneService::FinalConstruct()
{
    vlsm::JoinCore(this, m_core, m_log);
    if (!m_core->IsServiceAllowed())
        return Error(kNotStarted, DISP_E_EXCEPTION);
    m_agent = m_core->GetAgent();
    return S_OK;
}

void CVLTelephoneService::FinalRelease()
{
    vlsm::LeaveCore(this, m_core, m_log);
}

HRESULT CVLTelephoneService::MakeTelephoneCall(VARIANT* pPhone, LONG* plResult)
{
    CComPtr<IQPServer> engine;
    // GetEngine already counts the reference it returns, so it is stored straight into the raw
    // pointer. Assigning through the smart pointer would add a second reference that nobody
    // releases.
    if (m_core)
        engine.p = m_core->GetEngine();
    // The variant has to carry the address of a CALL_PARTY_ARRAY; the cast relies on the caller
    // for that and checks nothing itself.
    auto* parties = static_cast<CALL_PARTY_ARRAY*>(vl::com::ByRefAddress(pPhone));
    if (engine && parties) {
        CALL_PARTY_ARRAY copy = *parties;
        LONG result = 0;
        engine->MakeTelephoneCall(copy, &result);
        if (plResult)
            *plResult = result;
    }
    if (m_log)
        m_log->Write(L"[VLServiceM].CVLTelephoneService::MakeTelephoneCall");
    return S_OK;
}

HRESULT CVLTelephoneService::IsExistLineUsed(LONG* pnUsed, LONG* pbUsed)
{
    CComPtr<IQPServer> engine;
    if (m_core)
        engine.p = m_core->GetEngine();
    if (engine) {
        // The engine reports through an INT while the interface promises a LONG, so the value
        // passes through a local. Without an engine neither output is written.
        INT used = 0;
        engine->IsLineUsed(pnUsed, &used);
        if (pbUsed)
            *pbUsed = used;
    }
    return S_OK;
}

// Only starts the query; the duration comes later as an answer from the agent, and lCookie lets
// the caller match it to this request.
HRESULT CVLTelephoneService::GetMaxCallDur(BSTR pstrCallPhoneNo, BSTR pstrCalledPhoneNo, BSTR pstrDisplayPhoneNo,
    ULONG lCookie)
{
    if (m_agent)
        m_agent->GetMaxCallDur(pstrCallPhoneNo, pstrCalledPhoneNo, pstrDisplayPhoneNo, lCookie);
    return S_OK;
}

HRESULT CVLTelephoneService::QueryPhoneMoney(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR, ULONG lCookies)
{
    // The call queries pass 2 as the first argument, where the short-message query passes 1. The
    // display number takes no part in the request.
    if (m_agent)
        m_agent->GetBalancETC(2, sCallPhoneNo, sCalledPhoneNo, lCookies);
    return S_OK;
}

namespace {

std::wstring ShowNumber(IPhoneFormat* format, const VLSV_PHONE_INFO& p)
{
    return ShowNumber(format, p.nPhoneType, p.pstrCountry, p.pstrArea, p.pstrPhone, p.pstrExtend);
}

// Tests the pointer only, so an empty but non-null number counts as given and suppresses the
// fallback to the bound phone.
bool HasNumber(const VLSV_PHONE_INFO* p)
{
    return p && p->pstrPhone;
}

} // namespace

// The calling, called and display texts of a call query; false when they cannot be built.
bool CVLTelephoneService::CallTexts(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone,
    VLSV_PHONE_INFO* disphone, bool shortNumbers, std::wstring texts[3])
{
    // The called number is mandatory, while the other two have fallbacks. m_agent is checked here
    // because both callers use it without a check of their own once this returns true.
    if (!HasNumber(calledphone) || !m_agent || !m_core)
        return false;
    CComPtr<IPhoneFormat> format;
    if (FAILED(vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format)) || !format)
        return false;
    CComPtr<IVLAuthUtility> utility;
    utility.p = m_core->GetUtility();
    if (!utility)
        return false;
    if (HasNumber(callphone)) {
        texts[0] = ShowNumber(format, *callphone);
    } else {
        // Without a calling number the bound seat phone stands in, and further down the bound
        // outgoing phone does so for the display number.
        tagVLALayerPhoneNode seat {};
        utility->GetBindSeatPhone(&seat);
        texts[0] = ShowNumber(format, 0, seat.TCountryCode, seat.TAreaCode, seat.TPhoneNumber, seat.TExtention);
    }
    if (HasNumber(disphone)) {
        texts[2] = ShowNumber(format, *disphone);
    } else {
        tagVLALayerOutPhone out {};
        utility->GetBindOutPhone(&out);
        texts[2] = ShowNumber(format, 0, out.TCountryCode, out.TAreaCode, out.TPhoneNumber, out.TExtention);
    }
    // A sub number is completed by hand with country code 86 and the user's area code less its
    // first character, the leading zero. Area "0755" and number "8001" give "867558001". If no
    // area code is available, "755" is used.
    if (shortNumbers && calledphone->nPhoneType == eSYSTEM_PType_SubPhone) {
        CComBSTR area;
        std::wstring areaText = (utility->GetAreaCode(&area) == S_OK && area && area[0]) ? std::wstring(area.m_str + 1)
                                                                                    : std::wstring(L"755");
        texts[1] = L"86" + areaText + calledphone->pstrPhone;
    } else {
        texts[1] = ShowNumber(format, *calledphone);
    }
    return true;
}

// Asks for sub numbers to be expanded to full form, which QueryPhoneMoney2 does not; there a sub
// number goes through the formatter like any other.
HRESULT CVLTelephoneService::GetMaxCallDur2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone,
    VLSV_PHONE_INFO* disphone, ULONG lCookies)
{
    std::wstring t[3];
    if (!CallTexts(callphone, calledphone, disphone, true, t))
        return S_FALSE;
    // The agent expects BSTRs, so the texts are copied into wrappers that free them when the
    // method returns.
    CComBSTR calling(t[0].c_str()), called(t[1].c_str()), display(t[2].c_str());
    m_agent->GetMaxCallDur(calling, called, display, lCookies);
    return S_OK;
}

HRESULT CVLTelephoneService::QueryPhoneMoney2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone,
    VLSV_PHONE_INFO* disphone, ULONG lCookies)
{
    std::wstring t[3];
    if (!CallTexts(callphone, calledphone, disphone, false, t))
        return S_FALSE;
    // The display text is built along with the others but is not part of a balance request.
    CComBSTR calling(t[0].c_str()), called(t[1].c_str());
    m_agent->GetBalancETC(2, calling, called, lCookies);
    return S_OK;
}

// Reading the state can also change it: a failed, conflicting or interrupted link is dropped and
// connected again. The caller gets the state from before that reconnect.
HRESULT CVLTelephoneService::GetEngineState(SHORT* lState)
{
    CComPtr<IQPServer> engine;
    if (m_core)
        engine.p = m_core->GetEngine();
    if (!engine)
        return S_OK;
    SHORT state = 0;
    engine->GetQPEngineState(&state);
    if (lState)
        *lState = state;
    if (state == eQPEngineConnectFailed || state == eQPEngineLoginConflict || state == eQPEngineNetInterrupted) {
        // The core pointer needs no check here, because the engine could only have been obtained
        // through it. The old link is closed before the new one is opened.
        m_core->Disconnect(vlsm::Component::Engine);
        m_core->Connect(vlsm::Component::Engine);
    }
    return S_OK;
}

// ---- Messages -----------------------------------------------------------------------------

HRESULT CVLMsgService::FinalConstruct()
{
    vlsm::JoinCore(this, m_core, m_log);
    if (!m_core->IsServiceAllowed())
        return Error(kNotStarted, DISP_E_EXCEPTION);
    m_agent = m_core->GetAgent();
    return S_OK;
}

void CVLMsgService::FinalRelease()
{
    vlsm::LeaveCore(this, m_core, m_log);
}

HRESULT CVLMsgService::SendShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie)
{
    // The packet is reinterpreted rather than converted, so both structures must keep the same
    // field layout. The assertion catches a change in size but not fields that swap places;
    // SendGroupShortMessage relies on the same match.
    static_assert(sizeof(tagVLMSG_SEND_SM) == sizeof(tagVLALayerSendSMRequest));
    if (!m_agent)
        return S_OK;
    return m_agent->SendSM(reinterpret_cast<tagVLALayerSendSMRequest*>(pSendSMPacket), lCookie);
}

HRESULT CVLMsgService::GetShortMessageMaxLength(USHORT* a, USHORT* b, USHORT* c, USHORT* d)
{
    if (!m_agent)
        return S_OK;
    return m_agent->GetSMMaxLength(a, b, c, d);
}

HRESULT CVLMsgService::QueryShortMsgMoney(ULONG ulCookies)
{
    if (!m_agent)
        return S_OK;
    CComBSTR empty(L"");
    return m_agent->GetBalancETC(1, empty, empty, ulCookies);
}

HRESULT CVLMsgService::SendGroupShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie)
{
    if (!m_agent)
        return S_OK;
    return m_agent->SendGroupSM(reinterpret_cast<tagVLALayerSendSMRequest*>(pSendSMPacket), lCookie);
}

// ---- Phone-number locale -----------------------------------------------------------------

namespace {

// The name before its first `cut` character ("广东省" -> "广东"); empty for none.
std::wstring NameBefore(const wchar_t* name, wchar_t cut)
{
    std::wstring s = name ? name : L"";
    size_t at = s.find(cut);
    // A name without the cut character comes back whole, so "上海" cut at "省" stays "上海".
    return at == std::wstring::npos ? s : s.substr(0, at);
}

} // namespace

HRESULT CVLPNLocaleService::FinalConstruct()
{
    vlsm::JoinCore(this, m_core, m_log);
    if (!m_core->IsServiceAllowed())
        return Error(kNotStarted, DISP_E_EXCEPTION);
    m_agent = m_core->GetAgent();
    return S_OK;
}

void CVLPNLocaleService::FinalRelease()
{
    vlsm::LeaveCore(this, m_core, m_log);
}

void CVLPNLocaleService::MobileLocale(BSTR number, BSTR* ppLocale)
{
    if (!m_agent)
        return;
    vlau::CMobileDetail detail;
    m_agent->GetMobilePhoneDetail(number, detail.get());
    // Province "广东省" and city "深圳市" become "广东-深圳". The dash is added even when a name is missing,
    // so two null names give just "-".
    std::wstring locale =
        NameBefore(detail->pstrProvinceName, L'省') + L"-" + NameBefore(detail->pstrCityName, L'市');
    if (ppLocale)
        *ppLocale = SysAllocString(locale.c_str());
}

void CVLPNLocaleService::FixedLocale(const wchar_t* country, const wchar_t* area, BSTR* ppLocale)
{
    // If the database object cannot be created, the method returns without writing ppLocale.
    CComPtr<IDataBase> db;
    if (FAILED(vl::com::CreateInstance<IDataBase>(CLSID_DataBase, &db)) || !db)
        return;
    CComBSTR c(country ? country : L""), a(area ? area : L"");
    db->GetFixPhoneLocaleByArea(c, a, ppLocale);
}

HRESULT CVLPNLocaleService::GetPhoneLocale(BSTR sPhoneNumber, BSTR* ppLocale, BYTE* bAsync, ULONG)
{
    CComPtr<IPhoneFormat> format;
    vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format);
    if (!m_agent || !m_core)
        return S_OK;
    vlpf::CPhoneInfo info;
    // The type stays unknown when no formatter is available, which sends the number down the
    // fixed-line path below.
    emPHONE_NUMBER_TYPE type = eUnknowPhone;
    if (format) {
        CComBSTR area;
        CComPtr<IVLAuthUtility> utility;
        utility.p = m_core->GetUtility();
        // The area code helps to analyse a number dialled without one. The default keeps its
        // leading zero, unlike the one in CallTexts, which is joined directly to the country code.
        if (!utility || utility->GetAreaCode(&area) != S_OK || !area)
            area = L"0755";
        format->AnalyzePhone(sPhoneNumber, area, eInputFromTelPhoneDial, info.get());
        format->GetPhoneType(info.get(), &type);
    }
    // Zero tells the caller that the locale is delivered by this call and not later by an event.
    if (bAsync)
        *bAsync = 0;
    if (type == eChineMobile)
        MobileLocale(sPhoneNumber, ppLocale);
    else
        FixedLocale(info->pCountryCode, info->pAreacode, ppLocale);
    return S_OK;
}

// The number arrives already split into parts, so it is only classified and not analysed, and no
// area code is needed. The cast to VLPhoneInfo depends on equal layouts, of which the assertion
// checks the size alone.
HRESULT CVLPNLocaleService::GetPhoneLocale2(VLSV_PHONE_INFO* pPhone, BSTR* ppLocale, BYTE* bAsync, ULONG)
{
    static_assert(sizeof(VLSV_PHONE_INFO) == sizeof(VLPhoneInfo));
    if (!pPhone)
        return S_OK;
    CComPtr<IPhoneFormat> format;
    vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format);
    emPHONE_NUMBER_TYPE type = eUnknowPhone;
    if (format)
        format->GetPhoneType(reinterpret_cast<VLPhoneInfo*>(pPhone), &type);
    if (bAsync)
        *bAsync = 0;
    if (type == eChineMobile) {
        CComBSTR number(pPhone->pstrPhone ? pPhone->pstrPhone : L"");
        MobileLocale(number, ppLocale);
    } else {
        FixedLocale(pPhone->pstrCountry, pPhone->pstrArea, ppLocale);
    }
    return S_OK;
}

// ---- Bus ----------------------------------------------------------------------------------

HRESULT CVLDIOBusService::FinalConstruct()
{
    // The bus only sends and has no list in CoreListeners, so it joins without registering itself
    // as a listener.
    vlsm::JoinCore(m_core, m_log);
    if (!m_core->IsServiceAllowed())
        return Error(kNotStarted, DISP_E_EXCEPTION);
    return S_OK;
}

void CVLDIOBusService::FinalRelease()
{
    vlsm::LeaveCore(m_core, m_log);
}

HRESULT CVLDIOBusService::BroadCastMsg(emVLSV_MODEL_TYPE nSrc, emVLSV_MODEL_TYPE nDes, LONG nMsgType, VARIANT* pMsg,
    ULONG lCookie, LONG* nRes)
{
    if (m_core)
        m_core->RouteBusMessage(nSrc, nDes, nMsgType, pMsg, lCookie);
    if (nRes)
        *nRes = 0;
    return S_OK;
}

// ---- Monitor ------------------------------------------------------------------------------

HRESULT CVLMonitorService::FinalConstruct()
{
    vlsm::JoinCore(this, m_core, m_log);
    if (!m_core->IsServiceAllowed())
        return Error(kNotStarted, DISP_E_EXCEPTION);
    return S_OK;
}

void CVLMonitorService::FinalRelease()
{
    vlsm::LeaveCore(this, m_core, m_log);
}

HRESULT CVLMonitorService::PutMsg2MonitorService(emVLSV_MODEL_TYPE nSrcModel, emVLSV_MONITOR_LEVEL nLevel,
    BSTR sContent)
{
    // The text goes to the core, which relays it to the monitor services; each one then applies
    // its own filter in Deliver.
    if (m_core)
        m_core->BroadcastMonitorMessage(nSrcModel, nLevel, sContent);
    return S_OK;
}

HRESULT CVLMonitorService::GetHook2ServiceCount(LONG* a, LONG* b, LONG* c, LONG* d, LONG* e, LONG* f, LONG* g,
    LONG* h)
{
    LONG counts[8] = {};
    if (m_core)
        m_core->GetHook2ServiceCount(counts);
    // The outputs follow the order in which the core fills its array, so the two must change
    // together. Each pointer may be null, and without a core the counts are all 0.
    LONG* outs[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        if (outs[i])
            *outs[i] = counts[i];
    return S_OK;
}

HRESULT CVLMonitorService::SetMonitorLevel(emVLSV_MONITOR_LEVEL nLevel)
{
    // Narrowed through USHORT exactly as Deliver narrows the incoming level, so both sides of that
    // comparison are in the same range.
    m_level = int(USHORT(nLevel));
    return S_OK;
}

HRESULT CVLMonitorService::SetMonitorModel(emVLSV_MODEL_TYPE nSrcModel)
{
    m_model = nSrcModel;
    return S_OK;
}

// Called for each message the core relays, and passes on only what this monitor asked for. The
// source must match the chosen model unless that is eVLSV_MODEL_ALL.
void CVLMonitorService::Deliver(emVLSV_MODEL_TYPE src, emVLSV_MONITOR_LEVEL level, const wchar_t* text)
{
    if (m_model != eVLSV_MODEL_ALL && m_model != src)
        return;
    // The set level is the highest value let through: with 2 set, messages of level 1 and 2 are
    // fired and level 3 is dropped.
    if (m_level.load() < int(USHORT(level)))
        return;
    CComBSTR content(text);
    m_cpEvents.Fire([&](_IVLMonitorServiceEvents* e) { e->OnMonitorMessage(src, USHORT(level), content); });
}
