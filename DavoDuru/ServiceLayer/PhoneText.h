// Small helpers for telephone numbers in their several shapes: display texts, analysis of
// a typed number into its parts, and classification.
#pragma once

#include "QPKernel_i.h"
#include "VLAuthUtilityLayer_i.h"
#include "VLPhoneFormat_records.h"
#include "kxhelp/PhoneHelper.h"
#include "win/text_copy.h"

#include <vector>

#include <string>

namespace shell {

struct tagDialPhone {
    INT nType;
    WCHAR TCountryCode[16];
    WCHAR TAreaCode[16];
    WCHAR TPhoneNumber[64];
    WCHAR TExtention[16];
};

// Show forms for one telephone (empty when the number cannot be shown).
std::wstring FormatVLPhoneInfoText(const VLPhoneInfo* info);
std::wstring FormatPhoneNumberText(const std::wstring& country, const std::wstring& area, const std::wstring& number,
    const std::wstring& extension);
std::wstring FormatSeatPhoneText(const tagVLALayerPhoneNode& phone);
std::wstring FormatOutPhoneText(const tagVLALayerOutPhone& phone);
// The telephony engine's record: its narrow texts are in the ANSI code page.
std::wstring FormatKernelPhoneText(const PHONE_INFO& phone);

// Rewrites the phone from the analysis of `text`; 1 on success, 0 (phone untouched) otherwise.
int AnalyzePhoneToRecord(const std::wstring& text, tagDialPhone* phone);
// Analyses a typed number with the user's area code into `info` (its texts from the task
// allocator, the caller's); 1 on success.
int AnalyzePhoneWithAreaCode(const std::wstring& text, VLPhoneInfo* info);
// The kind of a dial-record phone (1 mobile, 2 fixed, 3 service, 4 abroad, 0 unknown).
int GetDialPhoneType(const tagDialPhone& phone, emPHONE_NUMBER_TYPE& type);

// The main program's phone records.
int AnalyzePhoneToNode(const std::wstring& text, tagPhoneInfoNode* node);
int GetPhoneNodeType(const tagPhoneInfoNode& node, emPHONE_NUMBER_TYPE& type);
// Copies every field; empty full descriptions are made from the source's show forms.
void CopyPhoneInfoNode(const tagPhoneInfoNode* source, tagPhoneInfoNode* target);
void ResetPhoneInfoNode(tagPhoneInfoNode* node);
// 1 when two entries have the same number parts (compared without case).
int HasDuplicatePhoneNode(const std::vector<tagPhoneInfoNode>& phones);
// 1 when the phone-format server classes the number as a mobile one; it asks with the
// user's area code, "0755" when the account service cannot say.
int IsMobilePhoneNumber(const std::wstring& text);

using vl::CopyText;

} // namespace shell
