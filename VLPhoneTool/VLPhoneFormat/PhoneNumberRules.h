// The rules by which telephone numbers of the mainland Chinese numbering plan are
// recognised, cleaned and split: home country code 86, trunk prefix 0, two- and
// three-digit area codes, mobiles 13x-18x, 400/800 service numbers, the 95013/95040
// special prefixes.
//
// A "buffer" is a text the operation rewrites in place. Operations given an empty text
// answer false and change nothing, unless said otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vl::phone {

// A set of codes looked up by whole-string, ordinal equality.
class CodeTable {
public:
    explicit CodeTable(std::vector<std::wstring> codes);
    bool Contains(std::wstring_view code) const;
    size_t Size() const { return m_codes.size(); }

private:
    std::vector<std::wstring> m_codes; // sorted, unique
};

// The four code tables. They never change once built, so every rules object of the
// process reads the same instance.
struct NumberTables {
    CodeTable trunkAreaCodes;              // "010" ... "0999", "008862" ... "0088689"
    CodeTable countryCodes;                // "1" ... "998"
    CodeTable plainAreaCodes;              // "10" ... "999", "8862" ... "88689"
    std::vector<std::wstring> specialPrefixes; // "95013", "95040", tried in this order

    static const NumberTables& Get();
};

class CPhoneNumberRules {
public:
    CPhoneNumberRules();

    // Predicates.
    bool IsValidNumberFormat(std::wstring_view text) const;
    bool IsMobileNumber(std::wstring_view text) const;
    bool IsFixedNumber(std::wstring_view text) const;
    bool IsSpecialNumber(std::wstring_view text) const;
    // On success `position` is the index of the first "400" (or "800") in the text;
    // otherwise it is left alone.
    bool IsServiceNumber(std::wstring_view text, size_t& position) const;
    bool HasInternationalPrefix(std::wstring_view text) const;
    static bool IsHomeCountryCode(std::wstring_view code);
    bool IsTrunkAreaCode(std::wstring_view code) const;
    bool IsCountryCode(std::wstring_view code) const;
    bool IsPlainAreaCode(std::wstring_view code) const;

    // Clean-up: true when the buffer held a text (or as stated).
    static bool RemoveSpaces(std::wstring& buffer);
    static bool RemoveSeparators(std::wstring& buffer);
    static bool StripInternationalPrefix(std::wstring& buffer);
    static bool EnsureDoubleZeroPrefix(std::wstring& buffer);
    static bool StripLeadingZero(std::wstring& buffer);
    bool SetDefaultAreaCode(std::wstring_view text);
    const std::wstring& DefaultAreaCode() const { return m_defaultAreaCode; }

    // Splits: the part split off goes to the second buffer, whose capacity in characters
    // the caller states; the rest stays in the first. Probing is shortest prefix first.
    bool SplitCountryCode(std::wstring& buffer, std::wstring& country, size_t capacity) const;
    bool SplitTrunkAreaCode(std::wstring& buffer, std::wstring& area, size_t capacity) const;
    bool SplitPlainAreaCode(std::wstring& buffer, std::wstring& area, size_t capacity) const;
    bool SplitSpecialPrefix(std::wstring& buffer, std::wstring& area) const;

    // The text without any character that is not an ASCII digit.
    static std::wstring DigitsOnly(std::wstring_view text);

private:
    bool SplitAreaCode(std::wstring& buffer, std::wstring& area, size_t capacity, bool plain) const;

    // Built on first use, by the thread that compiles the patterns unless a call comes first:
    // the object is made while the program starts, and the tables are a thousand texts.
    static const NumberTables& Tables() { return NumberTables::Get(); }
    std::wstring m_defaultAreaCode;
};

} // namespace vl::phone
