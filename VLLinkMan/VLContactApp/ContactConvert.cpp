/*
 * Copies a contact's wide texts, numbers and child arrays field by field into the record of a
 * contact request, and releases such a record again. Every text passes through Narrow to become
 * UTF-8 before CopyField or CopyText fits it to its field; item types and the trade code travel as
 * decimal text. Phones, IM accounts and e-mail addresses are appended to the record's lists.
 */
#include "ContactConvert.h"

#include "win/codepage.h"
#include "win/format.h"

using vl::contactproto::CopyField;

namespace {

// A null text becomes an empty one, so an absent source field is written as empty rather than
// skipped.
std::string Narrow(const wchar_t* text)
{
    return text ? vl::WideToUtf8(text) : std::string();
}

// List items hold their type as text: 6 becomes "6".
std::string TypeText(BYTE type)
{
    return vl::FormatA("%d", int(type));
}

} // namespace

int ComToProtoContact(ProtoContactRecord* target, const _structVLLM_CONTACTINFO* source)
{
    if (!target || !source)
        return 0;
    const _structVLLM_CONTACTINFO& s = *source;
    ProtoContactRecord& t = *target;
    // The request's name is cut shorter than the record's field.
    vl::contactproto::CopyText(t.name, 90, Narrow(s.pName));
    t.sex = s.bSex;
    CopyField(t.jobTitle, Narrow(s.pJobTitle));
    t.birthdayType = s.bBirthdayType;
    CopyField(t.birthday, Narrow(s.pBirthday));
    CopyField(t.homeAddress, Narrow(s.pHomeAddress));
    CopyField(t.homePostCode, Narrow(s.pHomeZipcode));
    CopyField(t.tradeCode, vl::FormatA("%d", int(s.nTradeCode)));
    CopyField(t.companyName, Narrow(s.pCompanyName));
    CopyField(t.companyAddress, Narrow(s.pComAddress));
    CopyField(t.companyPostCode, Narrow(s.pComZipcode));
    CopyField(t.departmentName, Narrow(s.pDepartmentName));
    t.remark = Narrow(s.pRemark);
    CopyField(t.webSite, Narrow(s.pWebSite));

    // A null array, a count below 1 or a null item pointer leaves the list as it came in.
    if (const auto* a = s.pPhoneArray; a && a->nPhoneCount >= 1 && a->pPhone) {
        for (int i = 0; i < a->nPhoneCount; ++i) {
            const _structVLLM_PHONEINFO& from = a->pPhone[i];
            ProtoPhoneItem& to = t.phones.emplace_back();
            CopyField(to.type, TypeText(from.Type));
            CopyField(to.countryCode, Narrow(from.CountryCode));
            CopyField(to.areaCode, Narrow(from.AreaCode));
            CopyField(to.number, Narrow(from.PhoneNumber));
            CopyField(to.extension, Narrow(from.Extension));
        }
    }
    if (const auto* a = s.pImArray; a && a->nIMCount >= 1 && a->pIM) {
        for (int i = 0; i < a->nIMCount; ++i) {
            ProtoIMItem& to = t.ims.emplace_back();
            CopyField(to.type, TypeText(a->pIM[i].Type));
            CopyField(to.account, Narrow(a->pIM[i].ImAccount));
        }
    }
    if (const auto* a = s.pEmailArray; a && a->nEmailCount >= 1 && a->pEmail) {
        for (int i = 0; i < a->nEmailCount; ++i) {
            ProtoEmailItem& to = t.emails.emplace_back();
            CopyField(to.type, TypeText(a->pEmail[i].Type));
            CopyField(to.address, Narrow(a->pEmail[i].MailAddress));
        }
    }
    return 1;
}

int FreeProtoContact(ProtoContactRecord** record)
{
    // Nulling the caller's pointer below makes a second call through it end here instead of
    // deleting twice.
    if (!record || !*record)
        return 0;
    delete *record;
    *record = nullptr;
    return 1;
}
