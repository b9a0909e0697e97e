/*
 * Builds call-list rows from stored communication records and checks a redial against the address
 * book. MakeCallRow copies the record, then looks for its contact by the recorded ids and, failing
 * that, by the number; a multi-party call skips both searches. CheckRedialMember starts from the
 * same id lookup but compares the contact's phones with the number dialled. Contact properties are
 * read through lmcall, which throws a COM error on failure, so callers need to expect exceptions.
 */
#include "CallLogRows.h"

#include "ContactAccess.h"

#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "VLServiceLayer.h"

#include <cstring>
#include <cwchar>

namespace shell {

namespace {

std::wstring Text(LPCWSTR t)
{
    return t ? t : L"";
}

// The contact found by ids, or null.
CComPtr<IContact> FindById(LONG orgId, LONG contactId)
{
    VARIANT found;
    VariantInit(&found);
    CComPtr<IContact> contact;
    // The object comes in a bare VT_BYREF variant with a reference to be given back: Attach takes
    // it over without AddRef, and the else branch releases an object delivered along with a failed
    // result.
    if (ContactService_FindContact(orgId, contactId, &found) && found.vt == VT_BYREF && found.byref)
        contact.Attach(static_cast<IContact*>(found.byref));
    else if (found.vt == VT_BYREF && found.byref)
        static_cast<IUnknown*>(found.byref)->Release();
    return contact;
}

void TakeContact(tagTXLogDetail& row, IContact* contact, bool keepObject)
{
    row.nContactType = LONG(lmcall::ContactType(contact));
    row.lOrgId = lmcall::OrgServerID(contact);
    row.lContactId = lmcall::LMServerID(contact);
    row.strName = lmcall::Name(contact).c_str();
    if (keepObject) {
        // The row keeps a raw pointer, so it needs a reference of its own that outlives the
        // caller's smart pointer; whoever discards the row must release it.
        contact->AddRef();
        row.pContact = contact;
    }
}

void MakeStranger(tagTXLogDetail& row)
{
    row.nContactType = eLinkmanType_Stranger;
    row.lContactId = 0;
}

// The owners of the row's number among the contacts: none leaves a stranger, several give
// type 3 without a contact, one gives that contact.
void ResolveByNumber(tagTXLogDetail& row, bool keepObject)
{
    const std::wstring number = row.strPhone.GetString();
    MakeStranger(row);
    if (number.empty())
        return;
    IVLContactService* service = CVLServiceLayer::GetInstance()->m_pContact;
    if (!service)
        return;
    vlpf::CPhoneInfo info;
    if (!CPhoneHelper::AnalyzePhone(number, std::wstring_view(), eInputFromMoreMessage, info.get()))
        return;
    // A mobile number of the mainland is asked for as a plain mobile.
    const INT type = info->nPhoneType == eChineMobile ? eSYSTEM_PType_MobilePhone : INT(info->nPhoneType);
    // The phone structure only borrows the texts held by `info`, which therefore has to live until
    // GetAllContactByPhone returns.
    VLSV_PHONE_INFO phone {type, info->pCountryCode, info->pAreacode, info->pPhoneNumber, info->pExtention};
    VARIANT all;
    VariantInit(&all);
    const HRESULT hr = service->GetAllContactByPhone(&phone, &all);
    if (FAILED(hr) || all.vt != VT_BYREF || !all.byref)
        return;
    CComPtr<IContactCollect> contacts;
    contacts.Attach(static_cast<IContactCollect*>(all.byref));
    const LONG count = lmcall::Count(contacts);
    if (count > 1) {
        row.nContactType = eLinkmanType_Other;
    } else if (count == 1) {
        if (CComPtr<IContact> contact = lmcall::Item(contacts, 0))
            TakeContact(row, contact, keepObject);
    }
}

} // namespace

// "861012" becomes "1012" for an ordinary phone, while a sub-phone number keeps all its digits.
std::wstring CallRowNumber(LPCWSTR number, LONG phoneType)
{
    std::wstring text = Text(number);
    if (phoneType != eSYSTEM_PType_SubPhone && text.size() >= 2 && text.compare(0, 2, L"86") == 0)
        text.erase(0, 2);
    return text;
}

bool ParseCallRowTime(LPCWSTR text, SYSTEMTIME& time)
{
    time = {};
    if (!text || !*text)
        return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const int n = std::swscanf(text, L"%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    // A date alone scans 3 fields and a full stamp 6; a stamp cut off after the minutes scans 5
    // and is refused, leaving the zeroed time.
    if (n != 3 && n != 6)
        return false;
    if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    time.wYear = WORD(y);
    time.wMonth = WORD(mo);
    time.wDay = WORD(d);
    time.wHour = WORD(h);
    time.wMinute = WORD(mi);
    time.wSecond = WORD(s);
    return true;
}

bool MakeCallRow(const tagCommRecord& record, eCallRowMode mode, tagTXLogDetail& row)
{
    row = tagTXLogDetail {};
    row.nLocalSequence = record.nLocalSequence;
    row.nCommType = record.eCommType;
    row.lOrgId = record.nOrgServerID;
    row.lContactId = record.nLMServerID;
    row.nContactType = record.eLinkmanType;
    row.strName = Text(record.pLinkmanName).c_str();
    row.strPhone = CallRowNumber(record.pCalledPhone, record.nPhoneType).c_str();
    row.nPhoneType = record.nPhoneType;
    row.llGroupId = record.nCallTicketID;
    row.strMultiTitle = Text(record.pTalkingResult).c_str();
    row.ulDuration = record.nTalkingTime > 0 ? ULONG(record.nTalkingTime) : 0;
    // The local time stands in when the begin time is missing or malformed; if both fail, the
    // row's time stays all zero.
    if (!ParseCallRowTime(record.pBeginDateTime, row.stTime))
        ParseCallRowTime(record.pLocalDateTime, row.stTime);

    const bool keepObject = mode == eCallRowMode::CallLog;
    if (record.eCommType != eCommType_MultipCall) {
        // Either a contact type or two positive ids will do: a stranger record with org 5 and
        // contact 9 is looked up by id, one with contact 0 is not.
        const bool byId = record.eLinkmanType == eLinkmanType_Register || record.eLinkmanType == eLinkmanType_Normal ||
            (record.nOrgServerID >= 1 && record.nLMServerID >= 1);
        bool strange = !byId;
        if (byId) {
            if (mode == eCallRowMode::CallLog) {
                // The recorded ids are saved before TakeContact or MakeStranger overwrites them in
                // the row.
                row.lExtra[eRowExtra_Resolved] = 1;
                row.lExtra[eRowExtra_RecordedOrg] = record.nOrgServerID;
                row.lExtra[eRowExtra_RecordedContact] = record.nLMServerID;
                row.lExtra[eRowExtra_RecordedType] = record.eLinkmanType;
            }
            if (CComPtr<IContact> contact = FindById(record.nOrgServerID, record.nLMServerID)) {
                TakeContact(row, contact, keepObject);
            } else {
                MakeStranger(row);
                strange = true;
            }
        }
        if (strange)
            ResolveByNumber(row, keepObject);
    }
    // Without a number the row needs a nonzero id and a type other than stranger: org 5 with
    // contact 0 as a stranger is refused, the same ids as a normal contact pass.
    if (!row.strPhone.IsEmpty() || ((row.lOrgId || row.lContactId) && row.nContactType != eLinkmanType_Stranger))
        return true;
    if (row.pContact) {
        row.pContact->Release();
        row.pContact = nullptr;
    }
    return false;
}

void CheckRedialMember(tagCallMember& member)
{
    CComPtr<IContact> contact = FindById(member.nOrgId, member.nContactId);
    if (!contact)
        return;
    if (member.nDepartmentId == 0)
        member.nDepartmentId = INT(lmcall::GroupServerID(contact));
    bool matched = false;
    _structVLLM_CONTACTINFO content {};
    if (SUCCEEDED(contact->GetContactContent(&content)) && content.pPhoneArray) {
        for (INT i = 0; i < content.pPhoneArray->nPhoneCount && !matched; ++i) {
            const _structVLLM_PHONEINFO& p = content.pPhoneArray->pPhone[i];
            // The area code counts only for phones that are not mobile: a stored 010 and 5551 does
            // not match a member with 021 and 5551.
            if (p.Type == eSYSTEM_PType_MobilePhone && Text(p.PhoneNumber) == member.TPhoneNumber)
                matched = true;
            // A phone without an area code is compared by its number alone.
            else if (Text(p.AreaCode) == member.TAreaCode && Text(p.PhoneNumber) == member.TPhoneNumber)
                matched = true;
        }
    }
    FreeVLLMContactInfo(&content);
    if (matched)
        return;
    // Type, ids and name change together, or the call would still carry details of a contact who
    // does not have this number.
    member.nContactType = eLinkmanType_Other;
    member.nOrgId = INT(CVLServiceMAgent::GetInstance()->GetIdentify());
    member.nDepartmentId = 0;
    member.nContactId = 0;
    std::memset(member.TName, 0, sizeof member.TName);
    member.nSex = 2;
}

std::wstring CutTitleName(const std::wstring& name)
{
    return name.size() > 16 ? name.substr(0, 16) + L"..." : name;
}

CEmptyDialogTemplate::CEmptyDialogTemplate(DWORD style, short cx, short cy)
{
    DLGTEMPLATE head {};
    head.style = style;
    head.cx = cx;
    head.cy = cy;
    // The fixed part fills 18 bytes, 9 of the 16 words, with the item count left at 0; the zero
    // words behind it mean no menu, the default class and no title.
    std::memcpy(m_words, &head, sizeof head);
    // The menu, class and title words after the fixed part stay 0.
}

} // namespace shell
