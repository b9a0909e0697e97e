/*
 * Resets contact records and derives their display strings from the phone and e-mail rows. Each
 * number is formatted through the phone-format object; the account service's area code is used
 * only to read a preferred number before comparing it with the mobile rows. The other helpers copy
 * phone rows, trim text and free records. Nothing is kept between calls: the functions work on
 * what the caller passes in.
 */
#include "LinkManInfo.h"

#include "ShellHooks.h"
#include "VLAuthUtilityLayer_i.h"
#include "VLPhoneFormat_records.h"
#include "kxhelp/ContactOPT.h"
#include "win/kernel.h"

#include <cwctype>

namespace shell {

// Empty does not mean zero-filled here: the organisation id becomes -1, nFlag and nSpare5 become
// 1, and the dates get real values.
void tagLinkManInfo::Clear()
{
    strOwnerUserId.clear();
    lOrgServerId = -1;
    lDepartmentId = 0;
    lLMServerId = 0;
    strName.clear();
    strPhoneticName.clear();
    nSex = 0;
    tBirthday = CRecordDate(1980, 1, 1);
    nBirthdayType = 0;
    strHomeAddress.clear();
    strHomeZipcode.clear();
    strCompanyName.clear();
    nTradeCode = 0;
    strCompanyAddress.clear();
    strCompanyZipcode.clear();
    strDepartmentName.clear();
    strJobTitle.clear();
    strRemark.clear();
    nFlag = 1;
    strWebSite.clear();
    nSpare1 = nSpare2 = 0;
    // 30 December 1899 is day zero of the OLE automation date.
    tSpareDate = CRecordDate(1899, 12, 30);
    Phones.clear();
    IMs.clear();
    Emails.clear();
    nSpare3 = nSpare4 = 0;
    nSpare5 = 1;
    // The stamp is local time in whole seconds; the milliseconds are dropped.
    SYSTEMTIME now {};
    GetLocalTime(&now);
    tStamp = CRecordDate(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    nSpare6 = nSpare7 = nSpare8 = 0;
    lMapUserId = 0;
    strCurrentPhone.clear();
    pContact.Release();
}

namespace {

// The user's area code, "0755" when the account service gives no utility interface.
std::wstring LocalAreaCode()
{
    const ShellHooks& shell = Shell();
    CComPtr<IVLAccountService> account;
    shell.create(CLSID_VLAccountService, __uuidof(IVLAccountService), reinterpret_cast<void**>(&account.p));
    CComPtr<IVLAuthUtility> utility;
    // Without the service the utility pointer stays null too, so both cases end in the fallback
    // below.
    if (account)
        account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&utility.p));
    if (!utility)
        return L"0755";
    BSTR code = nullptr;
    ThrowIfFailed(utility->GetAreaCode(&code));
    // A null string gives an empty area code, not the fallback.
    std::wstring area = code ? code : L"";
    SysFreeString(code);
    return area;
}

} // namespace

// Formats each phone row once and files the text by phone type. A preferred number affects the
// mobile string only; the other kinds keep their first number.
void tagLinkManInfo::BuildDisplayNumbers(tagLinkManInfo* record, const wchar_t* preferred)
{
    if (!record)
        return;
    // The phone type is the index into this table further down, so its order must follow the type
    // values.
    std::wstring* displays[] = {&record->strMobileShow, &record->strWorkShow, &record->strHomeShow,
        &record->strOtherShow, &record->strFaxShow, &record->strExclusiveShow};
    // Emptied before the formatter is requested, so that without one the record shows no numbers
    // instead of old ones.
    for (std::wstring* d : displays)
        d->clear();
    record->strEmailShow1.clear();
    record->strEmailShow2.clear();

    CComPtr<IPhoneFormat> format;
    Shell().create(CLSID_PhoneFormat, __uuidof(IPhoneFormat), reinterpret_cast<void**>(&format.p));
    if (!format)
        return;
    const std::wstring area = LocalAreaCode();
    const std::wstring wanted = preferred ? preferred : L"";
    vlpf::CPhoneInfo wantedInfo;
    // An empty preferred number counts as none.
    if (!wanted.empty()) {
        CComBSTR number(preferred), areaCode(area.c_str());
        ThrowIfFailed(format->AnalyzePhone(number, areaCode, eInputFromMoreMessage, wantedInfo.get()));
    }

    for (const tagPhoneInfoNode& phone : record->Phones) {
        VLPhoneInfo info = vlpf::PhoneView(phone.nPhoneType, phone.strCountryCode.c_str(), phone.strAreaCode.c_str(),
            phone.strPhoneNumber.c_str(), phone.strExtention.c_str());
        LPWSTR shown = nullptr;
        ThrowIfFailed(format->GetPhoneShowNumber(&info, eToOnlyOneTel, &shown));
        std::wstring text = shown ? shown : L"";
        // The text has been copied by now, so the formatter's buffer can go; CoTaskMemFree accepts
        // null.
        CoTaskMemFree(shown);
        switch (phone.nPhoneType) {
        case eSYSTEM_PType_MobilePhone:
            if (!wanted.empty()) {
                VARIANT_BOOL same = VARIANT_FALSE;
                // A matching number replaces whatever is there, while a number that only contains
                // the preferred text fills an empty string. With "138" preferred and no match from
                // the comparison, a row shown as 13900001111 is passed over and 13812345678 is
                // taken. If nothing fits, the mobile string stays empty.
                HRESULT hr = ThrowIfFailed(format->CmpPhone(wantedInfo.get(), &info, &same));
                if (hr == S_OK && same == VARIANT_TRUE)
                    record->strMobileShow = text;
                else if (record->strMobileShow.empty() && text.find(wanted) != std::wstring::npos)
                    record->strMobileShow = text;
            } else if (record->strMobileShow.empty()) {
                record->strMobileShow = text;
            }
            break;
        case eSYSTEM_PType_WorkPhone:
        case eSYSTEM_PType_FamilyPhone:
        case eSYSTEM_PType_OtherPhone:
        case eSYSTEM_PType_FaxPhone:
        case eSYSTEM_PType_Exclusive:
            if (displays[phone.nPhoneType]->empty())
                *displays[phone.nPhoneType] = text;
            break;
        default: // sub and main numbers are never shown
            break;
        }
    }
    for (const tagEmailInfoNode& mail : record->Emails) {
        // The first address of each kind wins; later ones are ignored.
        if (mail.nType == eEmailKind_Common && record->strEmailShow1.empty())
            record->strEmailShow1 = mail.strEmail;
        else if (mail.nType == eEmailKind_Other && record->strEmailShow2.empty())
            record->strEmailShow2 = mail.strEmail;
    }
}

// Null is accepted, since deleting null does nothing.
void FreeLinkManInfo(tagLinkManInfo* record)
{
    delete record;
}

// The two vectors must be different objects, because the target is emptied before the source is
// read.
int CopyPhoneListDefaultFirst(std::vector<tagPhoneInfoNode>& target, const std::vector<tagPhoneInfoNode>& source)
{
    target.clear();
    if (source.empty())
        return 0;
    std::vector<tagPhoneInfoNode> bound;
    for (const tagPhoneInfoNode& phone : source) {
        // Inserting at the front reverses the bound rows: A, B bound, C, D bound comes out as D,
        // B, A, C.
        if (phone.bBind)
            bound.insert(bound.begin(), phone);
        else
            target.push_back(phone);
    }
    target.insert(target.begin(), bound.begin(), bound.end());
    return 1;
}

void AssignTrimRight(const std::wstring& text, std::wstring& target)
{
    target = text;
    // The empty test must come first, as back() on an empty string is undefined; text of white
    // space alone ends up empty.
    while (!target.empty() && std::iswspace(target.back()))
        target.pop_back();
}

std::wstring CopyCString(const std::wstring& text)
{
    return text;
}

} // namespace shell
