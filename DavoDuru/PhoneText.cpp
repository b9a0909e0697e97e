/*
 * Turns phone numbers held in different record forms into one display text, and parses text back
 * into number parts. The formatters reduce their record to country, area, number and extension,
 * point a VLPhoneInfo at those texts and end in FormatVLPhoneInfoText, which asks CPhoneHelper for
 * the text and yields an empty string when it gets none. The parsers go the other way, into a
 * tagDialPhone or a VLPhoneInfo, and answer 0 for empty text or a null target.
 */
#include "PhoneText.h"

#include "kxhelp/KXHelp.h"
#include "ServiceMAgent.h"
#include "win/codepage.h"

namespace {

std::wstring Widen(const char* text)
{
    return text ? vl::GbkToWide(text) : std::wstring();
}

} // namespace

std::wstring FormatVLPhoneInfoText(const VLPhoneInfo* info)
{
    std::wstring text;
    if (!info || !CPhoneHelper::ShowPhoneNumber(info, text, eToOnlyOneTel))
        text.clear();
    return text;
}

std::wstring FormatPhoneNumberText(const std::wstring& country, const std::wstring& area, const std::wstring& number,
    const std::wstring& extension)
{
    // VLPhoneInfo is given writable pointers, so the const texts are copied first; the copies must
    // outlive the call because the record only points into them.
    std::wstring c = country, a = area, n = number, e = extension;
    VLPhoneInfo info;
    info.pCountryCode = c.data();
    info.pAreacode = a.data();
    info.pPhoneNumber = n.data();
    info.pExtention = e.data();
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
    std::wstring country = Widen(phone.pstrCountry), area = Widen(phone.pstrArea), number = Widen(phone.pstrPhone),
                 ext = Widen(phone.pstrExtend);
    VLPhoneInfo info;
    info.nPhoneType = phone.nPhoneType;
    // A part that is null in the source record is handed on as null, not as the empty text Widen
    // makes of it.
    info.pCountryCode = phone.pstrCountry ? country.data() : nullptr;
    info.pAreacode = phone.pstrArea ? area.data() : nullptr;
    info.pPhoneNumber = phone.pstrPhone ? number.data() : nullptr;
    info.pExtention = phone.pstrExtend ? ext.data() : nullptr;
    return FormatVLPhoneInfoText(&info);
}

int AnalyzePhoneToRecord(const std::wstring& text, tagDialPhone* phone)
{
    if (text.empty() || !phone)
        return 0;
    tagPhoneInfo parts;
    if (!CPhoneHelper::AnalyzePhone(text, &parts, eAddNewAnswerPhoneNumber))
        return 0;
    // Reached only after a successful parse, so a caller that gets 0 finds its record untouched.
    phone->nType = INT(parts.nPhoneType);
    CopyText(phone->TCountryCode, parts.strCountryCode.c_str());
    CopyText(phone->TAreaCode, parts.strAreaCode.c_str());
    CopyText(phone->TPhoneNumber, parts.strPhoneNumber.c_str());
    CopyText(phone->TExtention, parts.strExtention.c_str());
    return 1;
}

int GetDialPhoneType(const tagDialPhone& phone, emPHONE_NUMBER_TYPE& type)
{
    std::wstring c = phone.TCountryCode, a = phone.TAreaCode, n = phone.TPhoneNumber, e = phone.TExtention;
    VLPhoneInfo info;
    info.pCountryCode = c.data();
    info.pAreacode = a.data();
    info.pPhoneNumber = n.data();
    info.pExtention = e.data();
    return CPhoneHelper::GetPhoneType(&info, type);
}

int AnalyzePhoneWithAreaCode(const std::wstring& text, VLPhoneInfo* info)
{
    if (text.empty() || !info)
        return 0;
    std::wstring area = CVLServiceMAgent::GetInstance()->GetAreaCode();
    return CPhoneHelper::AnalyzePhone(text, area, eAddNewAnswerPhoneNumber, info) ? 1 : 0;
}
