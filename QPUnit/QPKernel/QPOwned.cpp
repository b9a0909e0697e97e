/*
 * Makes deep copies of phone, party and contact records, so that the copies no longer depend on
 * the source's memory. CRecordStore keeps texts and nested records and returns their addresses,
 * which OwnedPartyArray writes into its copied parties. Copy runs Add for each party and then
 * Seal, which publishes the finished list. ContactCopy and PhoneText hold their texts as optional
 * strings instead, and View lends these out as a record again.
 */
#include "QPOwned.h"

#include <cstdlib>

namespace qpk {

namespace {

std::optional<std::string> Opt(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

LPSTR Ptr(const std::optional<std::string>& text)
{
    return text ? const_cast<LPSTR>(text->c_str()) : nullptr;
}

// Counts come from other components; a negative one means none.
int Count(int n)
{
    return n > 0 ? n : 0;
}

} // namespace

PhoneText PhoneText::From(const PHONE_INFO& info)
{
    PhoneText p;
    p.type = info.nPhoneType;
    p.country = Opt(info.pstrCountry);
    p.area = Opt(info.pstrArea);
    p.phone = Opt(info.pstrPhone);
    p.extend = Opt(info.pstrExtend);
    return p;
}

PHONE_INFO PhoneText::View() const
{
    PHONE_INFO info;
    info.nPhoneType = type;
    info.pstrCountry = Ptr(country);
    info.pstrArea = Ptr(area);
    info.pstrPhone = Ptr(phone);
    info.pstrExtend = Ptr(extend);
    return info;
}

LPSTR CRecordStore::Keep(const char* text)
{
    if (!text)
        return nullptr;
    // Appending to a deque does not move its elements, so earlier pointers stay valid, even for
    // short texts stored inside the string object itself.
    return m_narrow.emplace_back(text).data();
}

LPSTR CRecordStore::Keep(const std::string& text)
{
    return m_narrow.emplace_back(text).data();
}

LPWSTR CRecordStore::Keep(const wchar_t* text)
{
    if (!text)
        return nullptr;
    return m_wide.emplace_back(text).data();
}

LPWSTR CRecordStore::Keep(const std::wstring& text)
{
    return m_wide.emplace_back(text).data();
}

void CRecordStore::CopyPhone(const PHONE_INFO& in, PHONE_INFO& out)
{
    out.nPhoneType = in.nPhoneType;
    out.pstrCountry = Keep(in.pstrCountry);
    out.pstrArea = Keep(in.pstrArea);
    out.pstrPhone = Keep(in.pstrPhone);
    out.pstrExtend = Keep(in.pstrExtend);
}

PHONE_INFO* CRecordStore::KeepPhone(const PHONE_INFO* phone)
{
    if (!phone)
        return nullptr;
    PHONE_INFO& out = m_phones.emplace_back();
    CopyPhone(*phone, out);
    return &out;
}

PHONE_ARRAY* CRecordStore::KeepPhones(const PHONE_ARRAY* phones)
{
    if (!phones)
        return nullptr;
    PHONE_ARRAY& out = m_arrays.emplace_back();
    // A null list or a negative count gives 0: a count of 3 with a null pPhone is stored as 0.
    int n = phones->pPhone ? Count(phones->nPhoneCount) : 0;
    if (n > 0) {
        // Sized once and never grown, so the address put in pPhone stays good.
        std::vector<PHONE_INFO>& list = m_phoneLists.emplace_back(size_t(n));
        for (int i = 0; i < n; ++i)
            CopyPhone(phones->pPhone[i], list[size_t(i)]);
        out.pPhone = list.data();
    }
    out.nPhoneCount = n;
    return &out;
}

std::shared_ptr<OwnedPartyArray> OwnedPartyArray::Copy(const CALL_PARTY_ARRAY& in)
{
    auto owned = std::make_shared<OwnedPartyArray>();
    owned->array.iMakeType = in.iMakeType;
    owned->array.nReserved = in.nReserved;
    int n = in.pCallPartyInfo ? Count(in.nCallPartyCount) : 0;
    for (int i = 0; i < n; ++i)
        owned->Add(in.pCallPartyInfo[i]);
    owned->Seal();
    return owned;
}

void OwnedPartyArray::Add(const CALL_PARTY_INFO& p)
{
    // Copies the plain fields along with the source's pointers; each pointer must then be replaced
    // below, or the copy would still refer to the caller's memory.
    CALL_PARTY_INFO& out = parties.emplace_back(p);
    out.pstrOrgName = store.Keep(p.pstrOrgName);
    out.pstrDepartment = store.Keep(p.pstrDepartment);
    out.pstrLocate = store.Keep(p.pstrLocate);
    out.pstrUsr = store.Keep(p.pstrUsr);
    out.pPhone = store.KeepPhone(p.pPhone);
    out.pPhoneArray = store.KeepPhones(p.pPhoneArray);
}

// Must follow the last Add, because a growing vector may move its records and leave an earlier
// pCallPartyInfo dangling.
void OwnedPartyArray::Seal()
{
    array.nCallPartyCount = INT(parties.size());
    array.pCallPartyInfo = parties.empty() ? nullptr : parties.data();
}

ContactCopy ContactCopy::From(const CONTACT_PERSON& c)
{
    ContactCopy out;
    out.uOrgID = c.uOrgID;
    out.uContactPersonID = c.uContactPersonID;
    out.uHeadImageID = c.uHeadImageID;
    out.nContactType = c.nContactType;
    // A null text stays absent, distinct from an empty one.
    if (c.pstrDepartment)
        out.department = c.pstrDepartment;
    if (c.pstrUsr)
        out.name = c.pstrUsr;
    // Taken over as is, without a check against the number of phones copied.
    out.nDefaultPhoneNum = c.nDefaultPhoneNum;
    if (c.pPhoneArray && c.pPhoneArray->pPhone) {
        int n = Count(c.pPhoneArray->nPhoneCount);
        for (int i = 0; i < n; ++i)
            out.phones.push_back(PhoneText::From(c.pPhoneArray->pPhone[i]));
    }
    return out;
}

} // namespace qpk
