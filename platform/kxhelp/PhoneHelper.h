// Telephone numbers for the windows: analysis into parts, classification, display forms
// and comparison, all by the phone-number format server (IPhoneFormat) that the library
// shares among its callers; plus the phone records the deliverables pass around.
#pragma once

#include "VLPhoneFormat_i.h"

#include <string>
#include <string_view>

// A number in parts, as the call windows keep their members' phones.
struct tagPhoneInfo {
    LONG nPhoneType = 0;
    std::wstring strCountryCode;
    std::wstring strAreaCode;
    std::wstring strPhoneNumber;
    std::wstring strExtention;
};

// One phone of a contact or of the user, field for field the database's
// tagComPhoneInfoNode with owned texts.
struct tagPhoneInfoNode {
    LONG nPhoneType = 0; // emPHONE_NUMBER_TYPE, or the kind the owner gives it
    std::wstring strCountryCode;
    std::wstring strAreaCode;
    std::wstring strPhoneNumber;
    std::wstring strExtention;
    std::wstring strShowNumber;
    std::wstring strPhoneFullDescription;
    std::wstring strPhoneFullDescriptionWithoutFlag;
    LONG bBind = 0;
    LONG bValidation = 0;
    LONG bIsHardSeatPhone = 0;
    LONG bIsAnswerPhone = 0;
    int64_t lPhoneMainKeyId = 0;
    LONG bValidationPhone = 0;
    LONG bMobilePhone = 0;
    DWORD dwMenuItemId = 0;
    DWORD dwSMMenuId = 0;
    LONG bUPSMessageRecver = 0;
    std::wstring strOldPhone;
};

// One instant-messenger account of a contact; the type is the messenger kind code of the
// contact records.
struct tagIMInfoNode {
    LONG nType = 0;
    std::wstring strAccount;
};

// One e-mail address of a contact; the type is the address kind code. The third value is 0
// for records built from the server's or the contact store's lists, and copies carry it.
struct tagEmailInfoNode {
    LONG nType = 0;
    std::wstring strEmail;
    LONG lValue = 0;
};

class CPhoneHelper {
public:
    // The shared format object, created on first use; null when the server cannot be
    // created. It stays the library's: callers do not release it. Calls through it from
    // several threads at once must be serialised by the callers; the members below are.
    static IPhoneFormat* GetVLPhoneFormatPtr();
    // Lets the shared object go (at exit, before COM is shut down); a later call makes a
    // new one.
    static void Reset();

    // Non-zero when the text is a number; the parts are then filled. The record form with
    // an area code keeps the server's convention: its texts come from the task allocator and
    // belong to the caller, who passes it with null texts. A default area code, once
    // given, stays with the shared object for later analyses, as the server keeps it.
    static BOOL AnalyzePhone(std::wstring_view text, std::wstring_view defaultAreaCode,
                             emPHONE_NUMBER_SOURCE_TYPE source, VLPhoneInfo* info);
    static BOOL AnalyzePhone(std::wstring_view text, tagPhoneInfo* phone, emPHONE_NUMBER_SOURCE_TYPE source);
    static BOOL AnalyzePhone(std::wstring_view text, tagPhoneInfoNode* phone, emPHONE_NUMBER_SOURCE_TYPE source);

    // Non-zero when the number could be classed.
    static BOOL GetPhoneType(const VLPhoneInfo* info, emPHONE_NUMBER_TYPE& type);

    // Non-zero when the test could be made; the flag is then 1 for a mobile number, else 0.
    static BOOL IsMobilePhone(std::wstring_view text, int& mobile);
    static BOOL IsMobilePhone(const VLPhoneInfo* info, int& mobile);
    static BOOL IsMobilePhone(const tagPhoneInfo* phone, int& mobile);
    static BOOL IsMobilePhone(const tagPhoneInfoNode* phone, int& mobile);
    static BOOL IsMobilePhone(const tagPhoneInfoNode& phone, int& mobile);
    static BOOL IsMobilePhone(std::wstring_view countryCode, std::wstring_view areaCode, std::wstring_view number,
                              std::wstring_view extension, int& mobile);
    // The same for a fixed-line number.
    static BOOL IsFixPhone(const tagPhoneInfoNode* phone, int& fixed);
    static BOOL IsFixPhone(const VLPhoneInfo* info, int& fixed);

    // The display text for a destination; non-zero when one was made (the text is emptied
    // otherwise).
    static BOOL ShowPhoneNumber(const VLPhoneInfo* info, std::wstring& text,
                                emPHONE_NUMBER_SHOWDESTINATION_TYPE destination);
    static BOOL ShowPhoneNumber(const tagPhoneInfo* phone, std::wstring& text,
                                emPHONE_NUMBER_SHOWDESTINATION_TYPE destination);
    static BOOL ShowPhoneNumber(const tagPhoneInfoNode* phone, std::wstring& text,
                                emPHONE_NUMBER_SHOWDESTINATION_TYPE destination);
    static BOOL ShowPhoneNumber(std::wstring_view countryCode, std::wstring_view areaCode, std::wstring_view number,
                                std::wstring_view extension, LONG type, std::wstring& text,
                                emPHONE_NUMBER_SHOWDESTINATION_TYPE destination);
    // A number typed as one text: analysed, then shown.
    static BOOL ShowPhoneNumber(std::wstring_view number, std::wstring& text,
                                emPHONE_NUMBER_SHOWDESTINATION_TYPE destination);

    // Non-zero when the two records are the same number (the server's comparison, first
    // record first).
    static BOOL CmpPhone(const tagPhoneInfo& first, const tagPhoneInfo& second);
    static BOOL CmpPhone(const tagPhoneInfo* first, const tagPhoneInfo* second);
    static BOOL CmpPhone(const tagPhoneInfoNode& first, const tagPhoneInfoNode& second);
    static BOOL CmpPhone(const tagPhoneInfoNode* first, const tagPhoneInfoNode* second);

    // Kind names of a contact's phones ("手机号码" 0, "办公电话" 1, "家庭电话" 2, "其它电话" 3);
    // an unknown name gives -1, an unknown kind an empty text.
    static emPHONE_DETAIL_TYPE GetPhoneTypeByString(std::wstring_view name);
    static std::wstring GetPhoneDescriptionByType(LONG type);

    // Non-zero for China's code ("86", "+86", "0086"), and for no code at all when
    // emptyIsHome is non-zero.
    static BOOL JudgeCountryNuberIsChina(std::wstring_view countryCode, int emptyIsHome);

    // Non-zero when the text, blanks around it aside, is made of digits and the signs a
    // typed number carries (+ - ( ) [ ] { } # * / \ and blanks) with at least 3 digits.
    static BOOL BasePhoneFormatCheck(std::wstring_view text);
    // Full-width digits, signs and blanks become their ASCII forms, in place; the text never
    // grows and the separators callers split on later (, ， | ︱) stay.
    static BOOL FormatPhoneNuberVK_BASE(wchar_t* text);
    static BOOL FormatPhoneNuberVK_BASE(std::wstring& text);

    // Empties a record: type 0, texts empty, flags and ids 0.
    static void ResetPhoneItem(tagPhoneInfoNode* phone);
    static void ResetPhoneItem(tagPhoneInfo* phone);
};
