/*
 * Releases the texts of a phone record, and builds records that merely borrow their texts.
 */
#include "VLPhoneFormat_records.h"

#include <array>

namespace vlpf {

void FreePhoneInfo(VLPhoneInfo* info)
{
    if (!info)
        return;
    vl::FreeTexts(std::array {&info->pCountryCode, &info->pAreacode, &info->pPhoneNumber, &info->pExtention});
    *info = {};
}

// The view owns nothing: it must not outlive the texts passed in, nor go to FreePhoneInfo.
VLPhoneInfo PhoneView(LONG type, const wchar_t* country, const wchar_t* area, const wchar_t* number,
    const wchar_t* extension)
{
    VLPhoneInfo view;
    view.nPhoneType = type;
    view.pCountryCode = const_cast<LPWSTR>(country);
    view.pAreacode = const_cast<LPWSTR>(area);
    view.pPhoneNumber = const_cast<LPWSTR>(number);
    view.pExtention = const_cast<LPWSTR>(extension);
    return view;
}

} // namespace vlpf
