// What the PhoneFormat class does, without COM: the order in which the number rules are
// chained to split a number, rebuild its texts, classify and compare numbers.
#pragma once

#include "PhoneNumberRules.h"

#include "win/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace vl::phone {

// The four texts of a number and its kind; a missing text is the record's null.
struct PhoneRecord {
    LONG nPhoneType = 0;
    std::optional<std::wstring> countryCode;
    std::optional<std::wstring> areaCode;
    std::optional<std::wstring> phoneNumber;
    std::optional<std::wstring> extension;
};

// Which fields of a record an analysis wrote.
enum PhoneField : unsigned {
    kFieldType = 1u << 0,
    kFieldCountryCode = 1u << 1,
    kFieldAreaCode = 1u << 2,
    kFieldPhoneNumber = 1u << 3,
};

inline constexpr LONG kSourceFromCallPlatform = 8;   // eFromXrcCallPhone
inline constexpr LONG kKindSubPhone = 6;             // eSYSTEM_PType_SubPhone
inline constexpr size_t kMaxNumberLength = 259;      // working buffers hold 260 characters

class CPhoneNumberFormat {
public:
    // Rewrites a number received from the call-control platform, sets the default area
    // code when one is given, and analyses. Returns the written fields, or nothing when
    // the number is refused (the record is then unchanged).
    std::optional<unsigned> AnalyzePhone(std::wstring_view number, std::wstring_view defaultAreaCode,
        LONG sourceType, PhoneRecord& record);

    // Splits a text into the record's parts. Refused: nothing, record unchanged.
    std::optional<unsigned> AnalyzeNumber(std::wstring_view text, PhoneRecord& record) const;

    // The text of a number for a show destination; false when it cannot be built.
    // `record` is the caller's copy and may be changed by an analysis.
    bool BuildShowNumber(PhoneRecord& record, LONG destination, std::wstring& text) const;

    LONG GetPhoneType(const PhoneRecord& record) const;
    bool CmpPhone(const PhoneRecord& first, const PhoneRecord& second) const;

    // Phone-kind names of the contact windows.
    static std::optional<LONG> PhoneKindFromText(std::wstring_view text);
    static const wchar_t* PhoneKindText(LONG kind);

    const CPhoneNumberRules& Rules() const { return m_rules; }

private:
    bool BuildNetworkForm(const PhoneRecord& record, bool forCallPlatform, std::wstring& text) const;
    bool BuildDisplayForm(const PhoneRecord& record, std::wstring& text) const;
    bool IsService(std::wstring_view text) const;

    CPhoneNumberRules m_rules;
};

} // namespace vl::phone
