/*
 * Converts between phone number records and text, and compares, copies and classifies numbers. The
 * formatters bring each record shape into a VLPhoneInfo and all end in FormatVLPhoneInfoText. The
 * analysers split typed text through CPhoneHelper and fill the caller's record, while the type
 * queries work from the number's parts. IsMobilePhoneNumber goes to the COM services directly
 * instead. Null or empty input and failed analysis give an empty text or 0.
 */
#include "PhoneText.h"

#include "kxhelp/KXHelp.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "com/runtime.h"

#include <cwctype>
#include "win/codepage.h"

namespace shell {

namespace {

std::wstring Widen(const char* text)
{
    return text ? vl::GbkToWide(text) : std::wstring();
}

} // namespace

std::wstring FormatVLPhoneInfoText(const VLPhoneInfo* info)
{
    std::wstring text;
    // Cleared on failure so that no half-built text reaches the caller.
    if (!info || !CPhoneHelper::ShowPhoneNumber(info, text, eToOnlyOneTel))
        text.clear();
    return text;
}

std::wstring FormatPhoneNumberText(const std::wstring& country, const std::wstring& area, const std::wstring& number,
    const std::wstring& extension)
{
    // These records are formatted with type 0; only FormatKernelPhoneText passes on a type of its
    // own.
    const VLPhoneInfo info = vlpf::PhoneView(0, country.c_str(), area.c_str(), number.c_str(), extension.c_str());
    return FormatVLPhoneInfoText(&info);
}

std::wstring FormatSeatPhoneText(const tagVLALayerPhoneNode& phone)
{
    return FormatPhoneNumberText(phone.TCountryCode, phone.TAreaCode, phone.TPhoneNumber, phone.TExtention);
}

std::wstring FormatOutPhoneText(const tagVLALayerOutPhone& phone)
{
    return FormatPhoneNumberText(phone.TCountryCode, phone.TAreaCode, phone.TPhoneNumber, phone.TExtention);
}

std::wstring FormatKernelPhoneText(const PHONE_INFO& phone)
{
    // Named locals keep the converted texts alive until the formatting is done. Widen turns null
    // into an empty string, so the original pointers are tested again below to pass a missing part
    // on as null and not as empty.
    std::wstring country = Widen(phone.pstrCountry), area = Widen(phone.pstrArea), number = Widen(phone.pstrPhone),
                 ext = Widen(phone.pstrExtend);
    const VLPhoneInfo info = vlpf::PhoneView(phone.nPhoneType, phone.pstrCountry ? country.c_str() : nullptr,
        phone.pstrArea ? area.c_str() : nullptr, phone.pstrPhone ? number.c_str() : nullptr,
        phone.pstrExtend ? ext.c_str() : nullptr);
    return FormatVLPhoneInfoText(&info);
}

int AnalyzePhoneToRecord(const std::wstring& text, tagDialPhone* phone)
{
    if (text.empty() || !phone)
        return 0;
    // Analysed into a local first: when the text cannot be split, the caller's record keeps what
    // it had.
    tagPhoneInfo parts;
    if (!CPhoneHelper::AnalyzePhone(text, &parts, eAddNewAnswerPhoneNumber))
        return 0;
    phone->nType = INT(parts.nPhoneType);
    CopyText(phone->TCountryCode, parts.strCountryCode.c_str());
    CopyText(phone->TAreaCode, parts.strAreaCode.c_str());
    CopyText(phone->TPhoneNumber, parts.strPhoneNumber.c_str());
    CopyText(phone->TExtention, parts.strExtention.c_str());
    return 1;
}

int GetDialPhoneType(const tagDialPhone& phone, emPHONE_NUMBER_TYPE& type)
{
    // The record's own nType is not consulted; the type is worked out afresh from the four parts.
    VLPhoneInfo info = vlpf::PhoneView(0, phone.TCountryCode, phone.TAreaCode, phone.TPhoneNumber, phone.TExtention);
    return CPhoneHelper::GetPhoneType(&info, type);
}

int AnalyzePhoneWithAreaCode(const std::wstring& text, VLPhoneInfo* info)
{
    if (text.empty() || !info)
        return 0;
    // Unlike the other two analysers, this one supplies the current area code and lets the helper
    // fill the caller's structure directly.
    std::wstring area = CVLServiceMAgent::GetInstance()->GetAreaCode();
    return CPhoneHelper::AnalyzePhone(text, area, eAddNewAnswerPhoneNumber, info) ? 1 : 0;
}

int AnalyzePhoneToNode(const std::wstring& text, tagPhoneInfoNode* node)
{
    if (text.empty() || !node)
        return 0;
    tagPhoneInfo parts;
    if (!CPhoneHelper::AnalyzePhone(text, &parts, eAddNewAnswerPhoneNumber))
        return 0;
    // Only the type and the four parts are written. The node's full descriptions stay as they
    // were, and CopyPhoneInfoNode fills them in only where they are empty.
    node->nPhoneType = parts.nPhoneType;
    node->strCountryCode = parts.strCountryCode;
    node->strAreaCode = parts.strAreaCode;
    node->strPhoneNumber = parts.strPhoneNumber;
    node->strExtention = parts.strExtention;
    return 1;
}

int GetPhoneNodeType(const tagPhoneInfoNode& node, emPHONE_NUMBER_TYPE& type)
{
    VLPhoneInfo info = vlpf::PhoneView(0, node.strCountryCode.c_str(), node.strAreaCode.c_str(),
        node.strPhoneNumber.c_str(), node.strExtention.c_str());
    return CPhoneHelper::GetPhoneType(&info, type);
}

void CopyPhoneInfoNode(const tagPhoneInfoNode* source, tagPhoneInfoNode* target)
{
    if (!source || !target)
        return;
    *target = *source;
    // Missing descriptions are built in the copy alone; the source stays unchanged, and texts it
    // already has are kept.
    if (target->strPhoneFullDescription.empty())
        CPhoneHelper::ShowPhoneNumber(source, target->strPhoneFullDescription, eToPhoneStringResult);
    if (target->strPhoneFullDescriptionWithoutFlag.empty())
        CPhoneHelper::ShowPhoneNumber(source, target->strPhoneFullDescriptionWithoutFlag, eToPurePhoneStringResult);
}

void ResetPhoneInfoNode(tagPhoneInfoNode* node)
{
    if (node)
        *node = tagPhoneInfoNode();
}

int HasDuplicatePhoneNode(const std::vector<tagPhoneInfoNode>& phones)
{
    // Ignores case, so extensions "A1" and "a1" are equal. The length test comes first and keeps
    // the index valid for both strings.
    auto same = [](const std::wstring& a, const std::wstring& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (towlower(a[i]) != towlower(b[i]))
                return false;
        return true;
    };
    // Starting j at i + 1 compares each pair once, at most 6 pairs for 4 phones. All four parts
    // must agree, so the same number with extensions 1 and 2 is no duplicate; type and
    // descriptions do not count, and two blank nodes do match.
    for (size_t i = 0; i < phones.size(); ++i)
        for (size_t j = i + 1; j < phones.size(); ++j)
            if (same(phones[i].strCountryCode, phones[j].strCountryCode) &&
                same(phones[i].strAreaCode, phones[j].strAreaCode) &&
                same(phones[i].strPhoneNumber, phones[j].strPhoneNumber) &&
                same(phones[i].strExtention, phones[j].strExtention))
                return 1;
    return 0;
}

int IsMobilePhoneNumber(const std::wstring& text)
{
    const ShellHooks& shell = Shell();
    CComPtr<IPhoneFormat> format;
    shell.create(CLSID_PhoneFormat, __uuidof(IPhoneFormat), reinterpret_cast<void**>(&format.p));
    if (!format)
        return 0;
    // Used when the account service or its utility interface cannot be had.
    std::wstring area = L"0755";
    CComPtr<IVLAccountService> account;
    shell.create(CLSID_VLAccountService, __uuidof(IVLAccountService), reinterpret_cast<void**>(&account.p));
    if (account) {
        CComPtr<IVLAuthUtility> utility;
        account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&utility.p));
        if (utility) {
            BSTR code = nullptr;
            ThrowIfFailed(utility->GetAreaCode(&code));
            // A null code replaces the default with an empty area code. The text is copied before
            // the BSTR, which the caller owns, is freed.
            area = code ? code : L"";
            SysFreeString(code);
        }
    }
    CComBSTR number(text.c_str()), areaCode(area.c_str());
    vlpf::CPhoneInfo info;
    // Has to come before GetPhoneType, which reads the parts filled in here.
    ThrowIfFailed(format->AnalyzePhone(number, areaCode, eInputFromMoreMessage, info.get()));
    emPHONE_NUMBER_TYPE type = eUnknowPhone;
    ThrowIfFailed(format->GetPhoneType(info.get(), &type));
    // Only eChineMobile counts; any other type, including the initial eUnknowPhone, gives 0.
    return type == eChineMobile ? 1 : 0;
}

} // namespace shell
