#include "PhoneNumberRules.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <initializer_list>
#include <locale>
#include <stdexcept>

namespace vl::phone {
namespace {

// Whole-text patterns (Perl syntax, no flags).
constexpr const wchar_t* kFormatWithExtension =
    LR"(\+?\d{1,7}|\+?\d{5,20}\,?\d{3,4}|\+?\d{1,5}\-?\d{7,8}\,?\d{3,4}|\+?\d{1,5}\-?\d{3,4}\-?\d{7,8}\,?\d{3,4}$)";
constexpr const wchar_t* kFormatWithoutExtension =
    LR"(\+?\d{1,7}|\+?\d{5,20}|\+?\d{1,5}\-?\d{3,8}|\+?\d{1,5}\-?\d{3,5}\-?\d{3,8}|([+]86|86|086|0086)?([-])?(400[0-9]|800[0-9])\-?\d{3}\-?\d{3}$)";
constexpr const wchar_t* kMobileWithPrefix =
    LR"(([+]86|86|086|0086|190|96435|96556|96484|12593|17951|17909|179697|0)(13[0-9]|14[0-9]|15[0-9]|17[0-9]|18[0-9])\d{8})";
constexpr const wchar_t* kMobileBare = LR"((13[0-9]|14[0-9]|15[0-9]|17[0-9]|18[0-9])\d{8})";
constexpr const wchar_t* kFixedLoose =
    LR"(([+]86|86|086|0086|190|96435|96556|96484|12593|17951|17909|179697|106)?([-])?(0[3-9][0-9][0-9]|0[1|2][0|1|2|3|4|5|7|8|9]|[3-9][0-9][0-9])?([-])?\d{3,8})";
constexpr const wchar_t* kFixedStrict =
    LR"((0[3-9][0-9][0-9]|0[1|2][0|1|2|4|3|5|7|8|9]|[3-9][0-9][0-9])?([-])?\d{7,8})";
constexpr const wchar_t* kService400 =
    LR"(([+]86|86|086|0086)?(-)?((400[0-9]\-?\d{3}\-?\d{3})|(400\-?\d{3}\-?\d{4}))$)";
constexpr const wchar_t* kService800 =
    LR"(([+]86|86|086|0086)?(-)?((800[0-9]\-?\d{3}\-?\d{3})|(800\-?\d{3}\-?\d{4}))$)";
constexpr const wchar_t* kNonDigit = LR"([^0-9])";

boost::wregex Compile(const std::wstring& pattern)
{
    boost::wregex re;
    // The classic locale keeps \d to the ASCII digits whatever locale the host process
    // sets, so full-width or other script digits never pass as a number.
    re.imbue(std::locale::classic());
    re.assign(pattern);
    return re;
}

// The number patterns hold ASCII only and match ASCII only (digits, "+", "-", ",", no
// class or wildcard that reaches further), so they run on a byte copy of the text: the
// wide matcher tests every set member through the locale, several times slower.
boost::regex CompileAscii(const std::wstring& pattern)
{
    std::string bytes;
    for (wchar_t c : pattern)
        bytes += char(c);
    boost::regex re;
    re.imbue(std::locale::classic());
    re.assign(bytes);
    return re;
}

std::wstring SpecialNumberPattern(const std::vector<std::wstring>& prefixes)
{
    std::wstring pattern = L"([+]86|86|086|0086)?(";
    for (size_t i = 0; i < prefixes.size(); ++i) {
        if (i)
            pattern += L'|';
        pattern += prefixes[i];
    }
    pattern += L")\\d{3,8}";
    return pattern;
}

// Compiled once per process: the patterns and the table they are built from never change.
struct Patterns {
    boost::regex formatWithExtension = CompileAscii(kFormatWithExtension);
    boost::regex formatWithoutExtension = CompileAscii(kFormatWithoutExtension);
    boost::regex mobileWithPrefix = CompileAscii(kMobileWithPrefix);
    boost::regex mobileBare = CompileAscii(kMobileBare);
    boost::regex fixedLoose = CompileAscii(kFixedLoose);
    boost::regex fixedStrict = CompileAscii(kFixedStrict);
    boost::regex service400 = CompileAscii(kService400);
    boost::regex service800 = CompileAscii(kService800);
    boost::regex special = CompileAscii(SpecialNumberPattern(NumberTables::Get().specialPrefixes));
    boost::wregex nonDigit = Compile(kNonDigit);

    static const Patterns& Get()
    {
        static const Patterns patterns;
        return patterns;
    }
};

// A match must cover the whole text. A text that makes the matcher give up counts as
// not matching, and so does any text with a character beyond ASCII, which no pattern holds.
bool MatchUncached(const boost::regex& re, std::wstring_view text)
{
    // One byte copy and one result block per thread, reused: the matcher otherwise
    // allocates a result block per call.
    thread_local std::string bytes;
    thread_local boost::match_results<std::string::const_iterator> results;
    bytes.clear();
    for (wchar_t c : text) {
        if (c < 0 || c > 0x7F)
            return false;
        bytes += char(c);
    }
    try {
        return boost::regex_match(bytes.cbegin(), bytes.cend(), results, re);
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The callers analyse one number several times over (a check, then the record, then a
// look-up), each time against the same few patterns; the patterns never change, so the
// last answers per thread are kept, a slot per pattern and text hash.
bool Matches(const boost::regex& re, std::wstring_view text)
{
    struct Slot {
        const boost::regex* re = nullptr;
        std::wstring text;
        bool result = false;
    };
    constexpr size_t kSlots = 64;
    if (text.size() > 64)
        return MatchUncached(re, text);
    thread_local std::array<Slot, kSlots> slots;
    const size_t key = std::hash<std::wstring_view>{}(text) ^ (reinterpret_cast<uintptr_t>(&re) >> 4);
    Slot& slot = slots[key % kSlots];
    if (slot.re == &re && slot.text == text)
        return slot.result;
    slot.re = &re;
    slot.text.assign(text);
    slot.result = MatchUncached(re, text);
    return slot.result;
}

// A text of at least `minLength` characters that one of the patterns, tried in order, matches.
bool MatchesAny(std::wstring_view text, size_t minLength, std::initializer_list<const boost::regex*> patterns)
{
    if (text.size() < minLength)
        return false;
    for (const boost::regex* re : patterns)
        if (Matches(*re, text))
            return true;
    return false;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Quick refusals: each names something every text a pattern matches has, so a text without
// it is refused without running the matcher, and the patterns still decide all the rest.

// A text a service or special pattern matches starts with an optional home-country form,
// for the service patterns an optional "-", then the literal head.
bool HasHead(std::wstring_view text, std::wstring_view head, bool dash)
{
    for (std::wstring_view country : {L"", L"+86", L"86", L"086", L"0086"}) {
        if (!StartsWith(text, country))
            continue;
        std::wstring_view rest = text.substr(country.size());
        if (StartsWith(rest, head) || (dash && StartsWith(rest, L"-") && StartsWith(rest.substr(1), head)))
            return true;
    }
    return false;
}

// Both mobile patterns end in "1", one of 3 4 5 7 8, and nine digits.
bool HasMobileTail(std::wstring_view text)
{
    if (text.size() < 11)
        return false;
    std::wstring_view tail = text.substr(text.size() - 11);
    if (tail[0] != L'1' || std::wstring_view(L"34578").find(tail[1]) == std::wstring_view::npos)
        return false;
    return std::all_of(tail.begin() + 2, tail.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

void EraseAll(std::wstring& buffer, std::wstring_view chars)
{
    std::erase_if(buffer, [chars](wchar_t c) { return chars.find(c) != std::wstring_view::npos; });
}

// The patterns compile on a thread of their own from the first object on: neither the start
// of the program that makes it nor its first call waits for all of it, a call that comes
// first only for what is left. At exit the future waits for the compiling to end before the
// statics it uses go.
void CompilePatternsAhead()
{
    static const std::future<void> compiling = std::async(std::launch::async, [] { Patterns::Get(); });
}

} // namespace

CPhoneNumberRules::CPhoneNumberRules()
{
    CompilePatternsAhead();
}

bool CPhoneNumberRules::IsValidNumberFormat(std::wstring_view text) const
{
    // Most texts are digits, with a "+" at most: every alternative takes those from one digit
    // up to twenty-four (the longest, 20 + 4 digits), so the matcher need not run for them.
    const std::wstring_view digits = !text.empty() && text[0] == L'+' ? text.substr(1) : text;
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return digits.size() <= 24;
    const Patterns& p = Patterns::Get();
    return MatchesAny(text, 1, {&p.formatWithExtension, &p.formatWithoutExtension});
}

bool CPhoneNumberRules::IsMobileNumber(std::wstring_view text) const
{
    if (!HasMobileTail(text))
        return false;
    // Every prefix of the first pattern has a character at least, and the second pattern
    // matches the bare eleven only.
    const Patterns& p = Patterns::Get();
    return Matches(text.size() == 11 ? p.mobileBare : p.mobileWithPrefix, text);
}

bool CPhoneNumberRules::IsFixedNumber(std::wstring_view text) const
{
    const Patterns& p = Patterns::Get();
    return MatchesAny(text, 3, {&p.fixedLoose, &p.fixedStrict});
}

bool CPhoneNumberRules::IsSpecialNumber(std::wstring_view text) const
{
    if (text.size() < 8)
        return false;
    if (std::none_of(Tables().specialPrefixes.begin(), Tables().specialPrefixes.end(),
            [text](const std::wstring& prefix) { return HasHead(text, prefix, false); }))
        return false;
    return Matches(Patterns::Get().special, text);
}

bool CPhoneNumberRules::IsServiceNumber(std::wstring_view text, size_t& position) const
{
    if (text.size() < 10)
        return false;
    const Patterns& p = Patterns::Get();
    // Both patterns hold their prefix literally, after the home-country form at most; most
    // numbers hold neither there.
    if (HasHead(text, L"400", true) && Matches(p.service400, text)) {
        position = text.find(L"400");
        return true;
    }
    if (HasHead(text, L"800", true) && Matches(p.service800, text)) {
        position = text.find(L"800");
        return true;
    }
    return false;
}

bool CPhoneNumberRules::HasInternationalPrefix(std::wstring_view text) const
{
    if (text.empty())
        return false;
    return text[0] == L'+' || StartsWith(text, L"00") || IsSpecialNumber(text) || text.size() > 12;
}

bool CPhoneNumberRules::IsHomeCountryCode(std::wstring_view code)
{
    return code.empty() || code == L"86" || code == L"0086";
}

bool CPhoneNumberRules::IsTrunkAreaCode(std::wstring_view code) const
{
    return !code.empty() && Tables().trunkAreaCodes.Contains(code);
}

bool CPhoneNumberRules::IsCountryCode(std::wstring_view code) const
{
    return !code.empty() && Tables().countryCodes.Contains(code);
}

bool CPhoneNumberRules::IsPlainAreaCode(std::wstring_view code) const
{
    return !code.empty() && Tables().plainAreaCodes.Contains(code);
}

bool CPhoneNumberRules::RemoveSpaces(std::wstring& buffer)
{
    if (buffer.empty())
        return false;
    EraseAll(buffer, L" ");
    return true;
}

bool CPhoneNumberRules::RemoveSeparators(std::wstring& buffer)
{
    if (buffer.empty())
        return false;
    EraseAll(buffer, L"- +");
    return true;
}

bool CPhoneNumberRules::StripInternationalPrefix(std::wstring& buffer)
{
    if (buffer.empty())
        return false;
    if (buffer[0] == L'+') {
        buffer.erase(0, 1);
        return true;
    }
    if (StartsWith(buffer, L"00")) {
        buffer.erase(0, 2);
        return true;
    }
    return buffer.size() > 12;
}

bool CPhoneNumberRules::EnsureDoubleZeroPrefix(std::wstring& buffer)
{
    if (buffer.empty() || StartsWith(buffer, L"00"))
        return false;
    buffer.insert(0, L"00");
    return true;
}

bool CPhoneNumberRules::StripLeadingZero(std::wstring& buffer)
{
    if (!StartsWith(buffer, L"0"))
        return false;
    buffer.erase(0, 1);
    return true;
}

bool CPhoneNumberRules::SetDefaultAreaCode(std::wstring_view text)
{
    if (text.empty())
        return false;
    m_defaultAreaCode = text;
    return true;
}

bool CPhoneNumberRules::SplitCountryCode(std::wstring& buffer, std::wstring& country, size_t capacity) const
{
    if (!RemoveSpaces(buffer) || capacity <= 8)
        return false;
    country.clear();
    for (size_t len = 1; len <= 3; ++len) {
        std::wstring_view probe = std::wstring_view(buffer).substr(0, len);
        if (!IsCountryCode(probe))
            continue;
        country = probe;
        buffer.erase(0, probe.size());
        if (IsHomeCountryCode(country) && IsMobileNumber(buffer))
            StripLeadingZero(buffer);
        return true;
    }
    return false;
}

bool CPhoneNumberRules::SplitAreaCode(std::wstring& buffer, std::wstring& area, size_t capacity, bool plain) const
{
    RemoveSpaces(buffer);
    if (buffer.size() < 3 || capacity < 13)
        return false;
    area.clear();
    for (size_t len = plain ? 2 : 3; len <= 6; ++len) {
        std::wstring_view probe = std::wstring_view(buffer).substr(0, len);
        if (!(plain ? IsPlainAreaCode(probe) : IsTrunkAreaCode(probe)))
            continue;
        area = plain ? L"0" + std::wstring(probe) : std::wstring(probe);
        buffer.erase(0, probe.size());
        return true;
    }
    return false;
}

bool CPhoneNumberRules::SplitTrunkAreaCode(std::wstring& buffer, std::wstring& area, size_t capacity) const
{
    return SplitAreaCode(buffer, area, capacity, false);
}

bool CPhoneNumberRules::SplitPlainAreaCode(std::wstring& buffer, std::wstring& area, size_t capacity) const
{
    return SplitAreaCode(buffer, area, capacity, true);
}

bool CPhoneNumberRules::SplitSpecialPrefix(std::wstring& buffer, std::wstring& area) const
{
    if (buffer.empty())
        return false;
    for (const std::wstring& prefix : Tables().specialPrefixes) {
        if (StartsWith(buffer, prefix)) {
            area = prefix;
            buffer.erase(0, prefix.size());
            return true;
        }
    }
    return false;
}

std::wstring CPhoneNumberRules::DigitsOnly(std::wstring_view text)
{
    std::wstring out;
    try {
        boost::regex_replace(std::back_inserter(out), text.begin(), text.end(), Patterns::Get().nonDigit, L"");
    } catch (const std::runtime_error&) {
        out.clear();
    }
    return out;
}

} // namespace vl::phone
