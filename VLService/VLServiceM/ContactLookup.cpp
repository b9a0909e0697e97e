/*
 * Looks up contacts by telephone number through IContactApp and turns the answers into records or
 * matches that own their data. A number travels as an OwnedPhone, whose View lends its buffers to
 * ContactsByPhone for one search; FillContactPerson and the typed-number search both go through
 * that function. FillContactPerson copies a single hit into a CONTACT_PERSON, while FindTypedPhone
 * tries up to two readings of the text and copies out the matching phone. What GetContactContent
 * delivers has to be copied before FreeContactContent releases it. Nothing is remembered from one
 * call to the next.
 */
#include "ContactLookup.h"

#include "win/codepage.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace vlsm {

namespace {

std::optional<std::wstring> Opt(const wchar_t* s)
{
    return s ? std::optional<std::wstring>(s) : std::nullopt;
}

// Lends the string's own buffer, so the pointer holds only as long as the optional lives
// unchanged. No value gives null, but an empty text gives a pointer to its terminator, which keeps
// the two apart for the application.
LPWSTR Ptr(std::optional<std::wstring>& s)
{
    return s ? s->data() : nullptr;
}

// Compares without regard to case, one wchar_t at a time. A null text equals nothing, not even an
// empty one.
bool SameText(const wchar_t* a, const std::wstring& b)
{
    if (!a)
        return false;
    std::wstring x = a;
    if (x.size() != b.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::towlower(x[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// The phone texts of a CONTACT_PERSON are narrow GBK strings, unlike its wide names; the copy
// comes from strdup and is released with free.
char* HeapNarrow(const wchar_t* s)
{
    return s ? strdup(vl::WideToGbk(s).c_str()) : nullptr;
}

} // namespace

// The name of the contact's department, or of its organisation when it has none.
wchar_t* HeapGroupName(IContact* contact)
{
    CComBSTR name;
    CComPtr<IDepartment> department;
    contact->get_Department(&department);
    if (department) {
        department->get_DepartmentName(&name);
    } else {
        CComPtr<IOrg> org;
        contact->get_Org(&org);
        if (org)
            org->get_OrgName(&name);
    }
    // Null when there is neither department nor organisation, or when the getter left no name.
    return name ? wcsdup(name) : nullptr;
}

OwnedPhone OwnedPhone::From(BYTE type, const wchar_t* country, const wchar_t* area, const wchar_t* number,
    const wchar_t* extension)
{
    return OwnedPhone {type, Opt(country), Opt(area), Opt(number), Opt(extension)};
}

// The record borrows this object's buffers: the OwnedPhone has to outlive it and stay unmodified
// while it is in use.
_structVLLM_PHONEINFO OwnedPhone::View()
{
    return _structVLLM_PHONEINFO {type, Ptr(country), Ptr(area), Ptr(number), Ptr(extension)};
}

ContactFacts ContactFacts::Of(IContact* contact)
{
    // The getters' results are not checked; a field that a getter leaves unwritten keeps its
    // default from the struct, such as 0 for the organisation.
    ContactFacts f;
    contact->get_OrgServerID(&f.org);
    contact->get_GroupServerID(&f.group);
    contact->get_LMServerID(&f.id);
    contact->get_SortOrder(&f.sort);
    contact->get_Sex(&f.sex);
    contact->get_ContactType(&f.type);
    contact->get_Name(&f.name);
    return f;
}

// The phone is taken by value because View needs a modifiable object, and the copy lives until the
// search has returned.
PhoneSearch ContactsByPhone(IContactApp* app, BYTE direct, OwnedPhone phone)
{
    PhoneSearch out;
    _structVLLM_PHONEINFO view = phone.View();
    CComPtr<IContactCollect> found;
    app->FindContactByPhone(direct, &view, &found);
    // No collection at all leaves answered false, whereas an empty collection sets it.
    // FillContactPerson gives S_FALSE for the first and a filled record for the second.
    if (!found)
        return out;
    out.answered = true;
    LONG count = 0;
    found->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IContact> c;
        found->get_Item(i, &c);
        // Missing items are skipped, so the list can be shorter than the collection's count.
        if (c)
            out.contacts.push_back(c);
    }
    return out;
}

// The record is not cleared first: the returns for no hit or several hits set only the type, and
// for one case the name, so the other fields stay as the caller passed them.
HRESULT FillContactPerson(IContactApp* app, LONG currentOrg, BYTE direct, const OwnedPhone& phone,
    CONTACT_PERSON& person)
{
    // The search runs with type 0 on a copy; the texts of the original are compared again below to
    // pick the default phone.
    OwnedPhone search = phone;
    search.type = 0;
    auto found = ContactsByPhone(app, direct, search);
    if (!found.answered)
        return S_FALSE;
    if (found.contacts.empty()) {
        if (direct != 0) {
            person.nContactType = 0;
            person.pstrUsr = wcsdup(L"未命名");
        } else {
            person.nContactType = 3;
        }
        return S_OK;
    }
    if (found.contacts.size() > 1) {
        person.nContactType = 3;
        return S_OK;
    }
    IContact* c = found.contacts[0];
    auto facts = ContactFacts::Of(c);
    LONG org = facts.org;
    person.uOrgID = LONGLONG(org);
    // With current organisation 5 and a contact of organisation 7, direct 1 gives uOrgID 5 and
    // type 3, while direct 0 keeps uOrgID 7 and gives type 0. A contact of organisation 5 or 0
    // reaches the last branch and keeps its own type.
    if (direct == 1 && org != currentOrg && org != 0) {
        // A caller of another organisation is shown under the current one.
        person.uOrgID = currentOrg;
        person.nContactType = 3;
    } else if (direct != 1 && currentOrg != 0 && org != currentOrg && org != 0) {
        person.nContactType = 0;
    } else {
        person.nContactType = INT(facts.type);
    }
    person.uSort = facts.sort;
    person.uHeadImageID = UINT(facts.sex) + 1;
    person.uDepartmentID = UINT(facts.group);
    person.uContactPersonID = UINT(facts.id);
    person.pstrUsr = facts.name ? wcsdup(facts.name) : nullptr;
    person.nDefaultPhoneNum = 0;
    // Zeroed, so that the phone block is skipped if the call writes nothing.
    _structVLLM_CONTACTINFO info {};
    c->GetContactContent(&info);
    if (auto* phones = info.pPhoneArray; phones && phones->pPhone && phones->nPhoneCount > 0) {
        auto* array = static_cast<PHONE_ARRAY*>(malloc(sizeof(PHONE_ARRAY)));
        array->nPhoneCount = phones->nPhoneCount;
        array->pPhone = static_cast<PHONE_INFO*>(calloc(size_t(phones->nPhoneCount), sizeof(PHONE_INFO)));
        for (INT i = 0; i < phones->nPhoneCount; ++i) {
            const auto& p = phones->pPhone[i];
            array->pPhone[i].nPhoneType = p.Type;
            array->pPhone[i].pstrCountry = HeapNarrow(p.CountryCode);
            array->pPhone[i].pstrArea = HeapNarrow(p.AreaCode);
            array->pPhone[i].pstrPhone = HeapNarrow(p.PhoneNumber);
            array->pPhone[i].pstrExtend = HeapNarrow(p.Extension);
            // The default phone is an index into the copied array. A mobile phone needs only the
            // same number; other types also need the same area code, unless the search had none: a
            // search for area 0755 passes over a landline stored under 010. A later match replaces
            // an earlier one, and without a match index 0 stays.
            bool sameNumber = p.PhoneNumber && phone.number && *phone.number == p.PhoneNumber;
            bool areaFits = !phone.area || (p.AreaCode && *phone.area == p.AreaCode);
            if (sameNumber && (p.Type == eSYSTEM_PType_MobilePhone || areaFits))
                person.nDefaultPhoneNum = i;
        }
        person.pPhoneArray = array;
    }
    // Only now, since the loop above copied its texts out of info.
    FreeContactContent(info);
    person.pstrDepartment = HeapGroupName(c);
    return S_OK;
}

namespace {

// One pass over the contacts of a searched phone; the last matching contact wins.
bool MatchTypedPhone(IContactApp* app, LONG currentOrg, BYTE direct, const OwnedPhone& search,
    const std::wstring& text, const std::wstring& searchNumber, TypedPhoneMatch& match)
{
    auto contacts = ContactsByPhone(app, direct, search).contacts;
    bool matched = false;
    for (auto& c : contacts) {
        LONG org = 0;
        c->get_OrgServerID(&org);
        _structVLLM_CONTACTINFO info {};
        c->GetContactContent(&info);
        auto* phones = info.pPhoneArray;
        for (INT i = 0; phones && phones->pPhone && i < phones->nPhoneCount; ++i) {
            const auto& p = phones->pPhone[i];
            // A sub phone of the current organisation matches however many contacts were found;
            // other phones match only when the search gave a single contact. With currentOrg 0 the
            // first rule is off.
            bool subPhone = currentOrg > 0 && org == currentOrg && p.Type == eSYSTEM_PType_SubPhone && SameText(p.PhoneNumber, text);
            bool only = contacts.size() == 1 &&
                (SameText(p.PhoneNumber, text) || SameText(p.PhoneNumber, searchNumber));
            if (!subPhone && !only)
                continue;
            match.contact = c;
            match.subPhoneOnly = subPhone;
            // Copies the texts, because FreeContactContent below ends the life of the ones p
            // points to.
            match.phone = OwnedPhone::From(p.Type, p.CountryCode, p.AreaCode, p.PhoneNumber, p.Extension);
            matched = true;
            // Ends the phones of this contact only; the outer loop goes on, so a later contact can
            // still replace the match.
            break;
        }
        FreeContactContent(info);
    }
    return matched;
}

} // namespace

std::optional<TypedPhoneMatch> FindTypedPhone(IContactApp* app, LONG currentOrg, BYTE direct, const wchar_t* text,
    IPhoneFormat* format, IVLAuthUtility* utility)
{
    std::wstring typed = text ? text : L"";
    TypedPhoneMatch match;
    // The first pass searches for the text exactly as typed, with no country or area, and needs no
    // format object.
    OwnedPhone first = OwnedPhone::From(6, nullptr, nullptr, typed.c_str(), nullptr);
    if (MatchTypedPhone(app, currentOrg, direct, first, typed, typed, match))
        return match;
    OwnedPhone second;
    if (format) {
        CComBSTR area;
        // The user's own area code is preferred; 0755 stands in when there is no utility, when it
        // does not answer S_OK or when it gives no text.
        if (!utility || utility->GetAreaCode(&area) != S_OK || !area)
            area = L"0755";
        CComBSTR number(typed.c_str());
        vlpf::CPhoneInfo info;
        format->AnalyzePhone(number, area, eInputFromTelPhoneDial, info.get());
        // A mobile number is searched with type 0, other numbers with the type the analysis gave.
        // The texts are copied because info ends with this block.
        second = OwnedPhone::From(BYTE(info->nPhoneType == eChineMobile ? 0 : info->nPhoneType), info->pCountryCode,
            info->pAreacode, info->pPhoneNumber, nullptr);
    } else {
        second = OwnedPhone::From(0, L"86", nullptr, typed.c_str(), nullptr);
    }
    std::wstring searchNumber = second.number.value_or(L"");
    if (MatchTypedPhone(app, currentOrg, direct, second, typed, searchNumber, match))
        return match;
    return std::nullopt;
}

} // namespace vlsm
