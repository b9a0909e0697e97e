/*
 * Places a telephone call from a request of up to five members. DialRequest copies each member
 * into a dial record and fills in organization, department and phones from the contact service;
 * PlaceCall checks that the client can call and adds the user's own phones; SubmitCall converts
 * the record to the engine's narrow structures and makes the call. The three run in that order,
 * and each can end the attempt with 0. Refusals are either logged only or shown to the user in a
 * box.
 */
#include "ServiceMAgent.h"

#include "QPKernel_records.h"
#include "ShellHooks.h"
#include "QPKernel_i.h"
#include "VLContactAppCom_i.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "win/codepage.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace shell {

namespace {

// The contact content GetContactContent hands out belongs to the caller.
void FreeContactContent(_structVLLM_CONTACTINFO& info)
{
    FreeVLLMContactInfo(&info);
    info = {};
}

void ShowBox(const std::wstring& text)
{
    Shell().prompts->MessageBox(text, 0x30);
}

// The engine's narrow texts of one phone, kept alive for the call.
struct NarrowPhone {
    std::string country, area, number, extension;
    PHONE_INFO info;
    // Info points into this object's own strings, so copying or moving the object would leave the
    // pointers aimed at the old one; SubmitCall therefore keeps each instance behind a unique_ptr.
    // Without the area code the pointer is null, not an empty text.
    NarrowPhone(const tagDialPhone& p, bool withArea)
        : country(vl::WideToGbk(p.TCountryCode)), area(vl::WideToGbk(p.TAreaCode)),
          number(vl::WideToGbk(p.TPhoneNumber)), extension(vl::WideToGbk(p.TExtention))
    {
        info.nPhoneType = p.nType;
        info.pstrCountry = country.data();
        info.pstrArea = withArea ? area.data() : nullptr;
        info.pstrPhone = number.data();
        info.pstrExtend = extension.data();
    }
};

// The area code goes with a phone unless it is empty or the number is a mobile one.
bool KeepsArea(const tagDialPhone& p)
{
    if (!p.TAreaCode[0])
        return false;
    // Starts from a value other than the mobile one, so a number whose type is not worked out
    // keeps its area code.
    emPHONE_NUMBER_TYPE type = emPHONE_NUMBER_TYPE(0);
    GetDialPhoneType(p, type);
    return type != emPHONE_NUMBER_TYPE(1);
}

} // namespace

std::wstring CVLServiceMAgent::GetUserNameByOrg(LONGLONG orgId)
{
    IVLAuthUtility* u = CVLServiceLayer::GetInstance()->m_pUtility;
    if (!u)
        return {};
    vlau::CLayerDetail detail;
    std::wstring name;
    if (ThrowIfFailed(u->GetUserDetail(orgId, detail.get())) != S_FALSE && detail->pstrName)
        name = detail->pstrName;
    return name;
}

INT CVLServiceMAgent::GetUserDetailSex(LONGLONG orgId)
{
    IVLAuthUtility* u = CVLServiceLayer::GetInstance()->m_pUtility;
    if (!u)
        return 0;
    vlau::CLayerDetail detail;
    INT sex = 0;
    if (ThrowIfFailed(u->GetUserDetail(orgId, detail.get())) != S_FALSE)
        sex = detail->nSex;
    return sex;
}

// Picks the default picture by sex: 0 gives 1, 1 gives 2, any other value gives 0. Outside an
// organization (orgId 0) only normal contacts get one, so a registered contact with sex 1 gets 2
// in organization 7 but 0 in organization 0.
INT CVLServiceMAgent::GetHeadImageId(INT orgId, INT contactType, INT sex)
{
    bool bySex = orgId != 0 ? (contactType == eContactType_Register || contactType == eContactType_Normal)
                            : contactType == eContactType_Normal;
    if (!bySex)
        return 0;
    return sex == 0 ? 1 : sex == 1 ? 2 : 0;
}

// Returns 1 when a call may go ahead. On 0 the text says why, and bringForward tells the caller to
// raise the main window as well. The text is set even when the answer is 1, so it means something
// only after a 0.
int CVLServiceMAgent::CheckEngineState(std::wstring& text, int& bringForward)
{
    text = L"呼叫失败，请重试！";
    bringForward = 0;
    IVLTelephoneService* phone = CVLServiceLayer::GetInstance()->m_pTelephone;
    if (!phone) {
        bringForward = 1;
        text = L"组件加载失败，请联系服务提供商！";
        return 0;
    }
    // A service without an engine leaves the state as it is set here.
    constexpr SHORT kNoEngine = 0;
    SHORT state = kNoEngine;
    ThrowIfFailed(phone->GetEngineState(&state));
    if (state == eQPEngineStarted || state == eQPEngineConnecting || state == eQPEngineConnectFailed)
        text = L"正在连接服务器，请稍后！";
    switch (state) {
    case eQPEngineConnected:
        return 1;
    // These two states refuse the call but leave the main window where it is; the other refusing
    // states raise it.
    case eQPEngineConnecting:
    case eQPEngineIVRInUse:
        return 0;
    case kNoEngine:
    case eQPEngineStopped:
    case eQPEngineStarted:
    case eQPEngineConnectFailed:
    case eQPEngineLoginConflict:
    case eQPEngineNetInterrupted:
        bringForward = 1;
        return 0;
    // A state not named above does not block the call; the engine's own answer decides then.
    default:
        return 1;
    }
}

int CVLServiceMAgent::DialRequest(const tagCallRequest* request)
{
    AppLogWrite(L"[Velmor]DialRequest");
    if (!request) {
        AppLogWrite(L"[Velmor]DialRequest.pCallRequest ==NULL");
        return 0;
    }
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    IVLContactService* contacts = layer->m_pContact;
    if (!contacts) {
        AppLogWrite(L"[Velmor]DialRequest.pIVLContactServicePtr ==NULL");
        return 0;
    }
    if (request->nMemberCount > 5) {
        // The request holds five members: a larger count names memory that is not there.
        AppLogWriteF(L"[Velmor]DialRequest.nMemberCount %d > 5", request->nMemberCount);
        return 0;
    }
    auto record = std::make_unique<tagDialRecord>();
    // The steps below take a zero first character as "not filled in yet", so the texts must start
    // out zeroed.
    memset(record.get(), 0, sizeof(tagDialRecord));
    record->nRequestType = request->nRequestType;
    record->nMemberCount = request->nMemberCount < 0 ? 0 : request->nMemberCount;
    for (INT i = 0; i < record->nMemberCount; ++i) {
        const tagCallMember& m = request->Members[i];
        tagDialParty& p = record->Parties[i];
        p.nOrgId = m.nOrgId;
        p.nDepartmentId = m.nDepartmentId;
        p.nContactId = m.nContactId;
        p.nContactType = m.nContactType;
        CopyText(p.TName, m.TName);
        p.nHeadImage = m.nHeadImage;
        p.nSex = m.nSex;
        CopyText(p.TOrgName, m.TOrgName);
        CopyText(p.TDepartment, m.TDepartment);
        // The dialled number is the party's only phone for now. It stays so unless the contact is
        // found with phones of its own, which then replace it.
        p.Phones[0].nType = m.nPhoneType;
        CopyText(p.Phones[0].TCountryCode, m.TCountryCode);
        CopyText(p.Phones[0].TAreaCode, m.TAreaCode);
        CopyText(p.Phones[0].TPhoneNumber, m.TPhoneNumber);
        CopyText(p.Phones[0].TExtention, m.TExtention);
        p.nPhoneCount = 1;
        p.nDefaultPhone = 0;

        if (p.nContactType == eContactType_Other) {
            // The phone structure is given writable pointers, so the const texts are copied; the
            // copies have to live until the contact service has returned.
            std::wstring c = m.TCountryCode, a = m.TAreaCode, n = m.TPhoneNumber, e = m.TExtention;
            VLSV_PHONE_INFO phone {0, c.data(), a.data(), n.data(), e.data()};
            CONTACT_PERSON person {};
            // The variant carries the address of person, so the service's answer arrives in that
            // structure.
            VARIANT v = vl::com::ByRefVariant(&person);
            if (ThrowIfFailed(contacts->FormatPhoneToContact(&phone, 0, &v)) == S_OK) {
                p.nOrgId = INT(person.uOrgID);
                p.nContactId = INT(person.uContactPersonID);
                p.nDepartmentId = INT(person.uDepartmentID);
                p.nContactType = person.nContactType;
                // A contact without a name does not wipe out the name that came with the request.
                if (person.pstrUsr && *person.pstrUsr)
                    CopyText(p.TName, person.pstrUsr);
            }
            // Runs whether or not a contact was found, and only after the name has been copied
            // into the record.
            vlqp::FreeContactPerson(&person);
        }
        // Replaces the picture copied from the request, because the lookup above may have changed
        // the organization and the contact type on which it depends.
        p.nHeadImage = GetHeadImageId(p.nOrgId, p.nContactType, p.nSex);
        // Must follow the contact lookup, which may have set another organization id, and precede
        // the department step, which can fall back on this name.
        if (!p.TOrgName[0]) {
            vlau::COrgDetail org;
            if (GetOrgDetail(LONGLONG(p.nOrgId), org.get()) && org->pstrName)
                CopyText(p.TOrgName, org->pstrName);
        }
        if (!p.TDepartment[0] && p.nContactId > 0 && p.nContactType >= 0 && p.nContactType <= 2) {
            VARIANT v;
            VariantInit(&v);
            HRESULT hr = contacts->FindDepartment(p.nOrgId, p.nDepartmentId, &v);
            // An answer that is not by reference carries no department, so the organization's name
            // stands in for it.
            if (v.vt != VT_BYREF) {
                CopyText(p.TDepartment, p.TOrgName);
            } else if (SUCCEEDED(hr)) {
                if (auto* dept = static_cast<IDepartment*>(vl::com::ByRefAddress(&v))) {
                    BSTR name = nullptr;
                    dept->get_DepartmentName(&name);
                    CopyText(p.TDepartment, name);
                    SysFreeString(name);
                    // The reference received through the variant is given back here, after the
                    // name has been copied and freed.
                    dept->Release();
                }
            }
        }
        if (p.nContactType == eContactType_Stranger)
            CopyText(p.TName, L"未命名");
        if (p.nContactId > 0 && (p.nContactType == eContactType_Register || p.nContactType == eContactType_Normal)) {
            VARIANT v;
            VariantInit(&v);
            HRESULT hr = contacts->FindContact(p.nOrgId, p.nContactId, &v);
            auto* contact = v.vt == VT_BYREF ? static_cast<IContact*>(vl::com::ByRefAddress(&v)) : nullptr;
            if (SUCCEEDED(hr) && contact) {
                _structVLLM_CONTACTINFO info {};
                if (SUCCEEDED(contact->GetContactContent(&info)) && info.pPhoneArray && info.pPhoneArray->pPhone &&
                    info.pPhoneArray->nPhoneCount >= 1) {
                    const auto* phones = info.pPhoneArray;
                    // A party has room for 15 phones, so further ones are dropped.
                    INT count = std::min<INT>(phones->nPhoneCount, 15);
                    INT chosen = 0;
                    for (INT k = 0; k < count; ++k) {
                        const _structVLLM_PHONEINFO& cp = phones->pPhone[k];
                        tagDialPhone& dp = p.Phones[k];
                        dp = {};
                        dp.nType = cp.Type;
                        CopyText(dp.TCountryCode, cp.CountryCode);
                        CopyText(dp.TAreaCode, cp.AreaCode);
                        CopyText(dp.TPhoneNumber, cp.PhoneNumber);
                        CopyText(dp.TExtention, cp.Extension);
                        // Finds the dialled number among the contact's phones. The area code must
                        // match too, except for a mobile phone or one without an area code. If
                        // 1234 is stored under area 010 and then under 021, dialling 021 1234
                        // chooses the second. When several match the last one wins, and when none
                        // does the first phone is the default.
                        bool same = cp.PhoneNumber && wcscmp(cp.PhoneNumber, m.TPhoneNumber) == 0;
                        bool area = cp.Type == eSYSTEM_PType_MobilePhone || !cp.AreaCode ||
                                    wcscmp(cp.AreaCode, m.TAreaCode) == 0;
                        if (same && area)
                            chosen = k;
                    }
                    p.nDefaultPhone = chosen;
                    p.nPhoneCount = count;
                }
                // Also called when the content could not be read; info began as all zeroes, and
                // the values kept have already been copied into the record.
                FreeContactContent(info);
            }
            if (contact)
                contact->Release();
        }
        for (INT k = 0; k < p.nPhoneCount; ++k) {
            tagDialPhone& dp = p.Phones[k];
            // A number with neither country nor area code is split into its parts, except for a
            // sub-phone, which is left as it is. The argument becomes a temporary wstring, so the
            // phone can be overwritten with the parts of its own text.
            if (dp.TPhoneNumber[0] && !dp.TCountryCode[0] && !dp.TAreaCode[0] && dp.nType != eSYSTEM_PType_SubPhone)
                AnalyzePhoneToRecord(dp.TPhoneNumber, &dp);
        }
    }
    return PlaceCall(record.get());
}

int CVLServiceMAgent::PlaceCall(tagDialRecord* record)
{
    if (!record) {
        AppLogWrite(L"[Velmor]DialRequest.pMakePhone ==NULL");
        return 0;
    }
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    // The checks run from the widest condition to the narrowest: signed out ends the attempt with
    // a log line only, while offline and an engine that is not ready each show their own text.
    if (layer->CheckLogoutFlag()) {
        AppLogWrite(L"[Velmor]DialRequest.VLServiceLayer::GetInstance()->CheckLogoutFlag()");
        return 0;
    }
    if (!layer->IsOnline()) {
        ShowBox(L"客户端掉线，请上线后再次尝试！");
        return 0;
    }
    std::wstring text;
    int bringForward = 0;
    if (!CheckEngineState(text, bringForward)) {
        ShowBox(text);
        if (bringForward)
            Shell().prompts->BringMainWindowForward();
        return 0;
    }
    vlau::CPhoneArray seats;
    if (!GetSeatPhoneList(GetIdentify(), seats.get())) {
        AppLogWrite(L"[Velmor]DialRequest.GetSeatPhoneArray Result Equal False.");
        return 0;
    }
    INT count = 0;
    // The default is the phone that is both bound and validated. If there is none, index 0 stays.
    record->nOwnDefaultPhone = 0;
    // The record holds 15 own phones, and any beyond that are not offered for the call.
    for (INT i = 0; seats->pArray && i < seats->nSize && count < 15; ++i, ++count) {
        const tagVLALayerPhoneNode& s = seats->pArray[i];
        tagDialPhone& own = record->OwnPhones[count];
        own = {};
        CopyText(own.TCountryCode, s.TCountryCode);
        CopyText(own.TAreaCode, s.TAreaCode);
        CopyText(own.TPhoneNumber, s.TPhoneNumber);
        CopyText(own.TExtention, s.TExtention);
        if (s.bBind && s.bValidation)
            record->nOwnDefaultPhone = count;
    }
    record->nOwnPhoneCount = count;
    return SubmitCall(record);
}

int CVLServiceMAgent::SubmitCall(tagDialRecord* record)
{
    if (!record)
        return 0;
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    IVLTelephoneService* phone = layer->m_pTelephone;
    if (!phone) {
        ShowBox(L"呼叫失败，请重试！");
        return 0;
    }
    // The count has to be between 0 and 5 here, as DialRequest ensures; it sizes the vector and
    // indexes the record's parties without another check.
    const INT members = record->nMemberCount;
    // Index 0 is the calling user and member i sits at i + 1, so two members need three entries.
    // The vector is sized once and does not grow later, which keeps the reference own and the
    // pointer given to the call valid.
    std::vector<CALL_PARTY_INFO> parties(size_t(members) + 1);
    std::vector<std::unique_ptr<NarrowPhone>> keep; // every narrow text lives until the call returns
    std::vector<std::unique_ptr<PHONE_INFO[]>> arrays;
    std::vector<std::unique_ptr<PHONE_ARRAY>> holders;
    // Builds the engine's phone list and returns a plain pointer to it, or null for no phones. The
    // infos, the holder and the narrow texts are owned by the three vectors above; those may
    // reallocate as they grow, but the blocks their unique_ptrs own do not move, so pointers
    // handed out earlier hold until the function ends.
    auto phoneArray = [&](const tagDialPhone* phones, INT count) -> PHONE_ARRAY* {
        if (count <= 0)
            return nullptr;
        auto infos = std::make_unique<PHONE_INFO[]>(size_t(count));
        for (INT k = 0; k < count; ++k) {
            keep.push_back(std::make_unique<NarrowPhone>(phones[k], KeepsArea(phones[k])));
            // Only the structure is copied; its pointers still lead into the NarrowPhone in keep.
            infos[k] = keep.back()->info;
        }
        auto holder = std::make_unique<PHONE_ARRAY>();
        holder->nPhoneCount = count;
        holder->pPhone = infos.get();
        arrays.push_back(std::move(infos));
        holders.push_back(std::move(holder));
        return holders.back().get();
    };

    std::wstring ownName = GetUserNameByOrg(GetIdentify());
    CALL_PARTY_INFO& own = parties[0];
    // Only the low 32 bits of the user id are passed on.
    own.uContactPersonID = UINT(uint32_t(GetUserId()));
    own.uOrgID = GetIdentify();
    INT sex = GetUserDetailSex(GetIdentify());
    // The same mapping as in GetHeadImageId, without its test of the contact type.
    own.uHeadImageID = sex == 0 ? 1 : sex == 1 ? 2 : 0;
    own.uWhoIsCall = 0;
    own.nContactType = 2;
    own.pstrUsr = ownName.data();
    // The caller's chosen phone is sent with its area code whatever kind of number it is, while
    // the same phone in the list below goes through KeepsArea.
    keep.push_back(std::make_unique<NarrowPhone>(record->OwnPhones[record->nOwnDefaultPhone], true));
    own.pPhone = &keep.back()->info;
    own.nDefaultPhoneNum = record->nOwnDefaultPhone;
    own.pPhoneArray = phoneArray(record->OwnPhones, record->nOwnPhoneCount);

    for (INT i = 0; i < members; ++i) {
        tagDialParty& p = record->Parties[i];
        CALL_PARTY_INFO& c = parties[size_t(i) + 1];
        c.uContactPersonID = UINT(p.nContactId);
        c.uOrgID = LONGLONG(p.nOrgId);
        c.uHeadImageID = UINT(p.nHeadImage);
        c.uWhoIsCall = 1;
        c.nContactType = p.nContactType;
        c.pstrOrgName = p.TOrgName;
        c.pstrDepartment = p.TDepartment;
        c.pstrUsr = p.TName;
        // The default index refers to the party's phones as they are now: the request's single
        // number, or the place found among the contact's phones.
        const tagDialPhone& chosen = p.Phones[p.nDefaultPhone];
        keep.push_back(std::make_unique<NarrowPhone>(chosen, KeepsArea(chosen)));
        c.pPhone = &keep.back()->info;
        c.nDefaultPhoneNum = p.nDefaultPhone;
        c.pPhoneArray = phoneArray(p.Phones, p.nPhoneCount);
    }
    CALL_PARTY_ARRAY call;
    call.iMakeType = record->nRequestType;
    call.nReserved = 0;
    // The calling user counts as a party, so a call to one member has two.
    call.nCallPartyCount = members + 1;
    call.pCallPartyInfo = parties.data();
    // The variant carries only the address of call, so call and all it points to must stay alive
    // until MakeTelephoneCall returns.
    VARIANT v = vl::com::ByRefVariant(&call);
    // A service without an engine answers without a result: it must not read as placed.
    LONG result = eQPMakeCall_NotRunning;
    ThrowIfFailed(phone->MakeTelephoneCall(&v, &result));
    if (result == eQPMakeCall_Opened)
        return 1;
    // Any result other than opened is a failure; only full lines get a text of their own.
    ShowBox(result == eQPMakeCall_LinesFull ? L"呼叫线路已满，呼叫失败！" : L"呼叫失败，请重试！");
    return 0;
}

} // namespace shell
