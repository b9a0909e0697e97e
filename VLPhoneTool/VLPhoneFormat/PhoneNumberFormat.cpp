/*
 * Splits a telephone text into country code, area code and number, and builds, classifies and
 * compares texts from such parts. AnalyzePhone adapts call-platform numbers and stores the default
 * area code, then hands over to AnalyzeNumber, which tries the rules in a fixed order and changes
 * the record only on success. BuildShowNumber runs the same analysis on a record without country
 * and area code, then picks the form by destination. The default area code in m_rules outlasts a
 * call and affects later ones.
 */
#include "PhoneNumberFormat.h"

#include <array>
#include <utility>

namespace vl::phone {
namespace {

using Rules = CPhoneNumberRules;

constexpr size_t kCountryCapacity = 10;
constexpr size_t kAreaCapacity = 20;

// emPHONE_NUMBER_TYPE values written by the analysis.
constexpr LONG kTypeMobile = 1;
constexpr LONG kTypeFixed = 2;
constexpr LONG kTypeService = 3;
constexpr LONG kTypeForeign = 4;
constexpr LONG kTypeSpecial = 5;

// Show destinations with a form of their own.
constexpr LONG kToDatabase = 0;
constexpr LONG kToXrcService = 17;
constexpr LONG kToPhoneStringResult = 18;
constexpr LONG kToPurePhoneStringResult = 19;
constexpr LONG kFirstDisplayDestination = 2;
constexpr LONG kLastDisplayDestination = 15;

// Kinds 0-7 of emPHONE_DETAIL_TYPE; fax (4) has no name.
constexpr std::array<const wchar_t*, 8> kKindTexts = {
    L"手机号码", L"办公电话", L"家庭电话", L"其它电话", nullptr, L"Velmor直线号", L"分机号", L"总机",
};
constexpr LONG kLastKindReadFromText = 3;

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// A missing and an empty text look alike through this view; code that must tell them apart tests
// the optional itself.
std::wstring_view Text(const std::optional<std::wstring>& s)
{
    return s ? std::wstring_view(*s) : std::wstring_view();
}

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// "00", the country code, the area code, the number and ",extension", each when present.
bool BuildFullNumber(const PhoneRecord& record, std::wstring& text)
{
    std::wstring_view number = Text(record.phoneNumber);
    if (number.empty())
        return false;
    if (!Text(record.countryCode).empty())
        text.append(L"00").append(Text(record.countryCode));
    text.append(Text(record.areaCode)).append(number);
    if (!Text(record.extension).empty())
        text.append(L",").append(Text(record.extension));
    return true;
}

// A number handed over by the call-control platform as "86" + area code without its
// trunk zero + subscriber is put back into international form.
std::wstring RewriteCallPlatformNumber(const Rules& rules, std::wstring_view number)
{
    // A service number such as "864001234567" is kept, since the rewrite below would put a zero
    // between 86 and 400.
    if (number.size() >= 11 && (StartsWith(number, L"86400") || StartsWith(number, L"86800")))
        return std::wstring(number);
    // "861012345678" becomes "+8601012345678", so that AnalyzeNumber can split off 86 and then
    // 010. A mobile such as "8613812345678" has no area code and is left alone.
    if (!rules.IsSpecialNumber(number) && StartsWith(number, L"86") && !rules.IsMobileNumber(number))
        return L"+860" + std::wstring(number.substr(2));
    return std::wstring(number);
}

} // namespace

std::optional<unsigned> CPhoneNumberFormat::AnalyzePhone(std::wstring_view number, std::wstring_view defaultAreaCode,
    LONG sourceType, PhoneRecord& record)
{
    std::wstring text(number);
    // Too long for the analysis whatever the rewrite does; spare the rules a long text.
    if (sourceType == kSourceFromCallPlatform && text.size() <= kMaxNumberLength)
        text = RewriteCallPlatformNumber(m_rules, text);
    // An empty default is ignored, so one set by an earlier call stays in force.
    m_rules.SetDefaultAreaCode(defaultAreaCode);
    return AnalyzeNumber(text, record);
}

bool CPhoneNumberFormat::IsService(std::wstring_view text) const
{
    size_t position = 0;
    return m_rules.IsServiceNumber(text, position);
}

std::optional<unsigned> CPhoneNumberFormat::AnalyzeNumber(std::wstring_view text, PhoneRecord& record) const
{
    if (text.size() > kMaxNumberLength)
        return std::nullopt;
    // The copy matters: BuildShowNumber passes a view into the very record that is replaced below.
    std::wstring n(text);
    Rules::RemoveSpaces(n);
    if (!m_rules.IsValidNumberFormat(n))
        return std::nullopt;

    // Work on a copy: a refused number leaves the caller's record as it was.
    PhoneRecord out = record;
    unsigned written = 0;
    auto setType = [&](LONG type) {
        out.nPhoneType = type;
        written |= kFieldType;
    };
    auto setArea = [&](std::optional<std::wstring> area) {
        out.areaCode = std::move(area);
        written |= kFieldAreaCode;
    };
    // A set default replaces the record's area at once, whereas the fallback "0755" goes through a
    // and is used only if the record has no area.
    auto useDefaultArea = [&](std::wstring& a) {
        if (m_rules.DefaultAreaCode().empty())
            a = L"0755";
        else
            setArea(m_rules.DefaultAreaCode());
    };

    size_t position = 0;
    // "+86-4001-234-567" gives position 4 and the number "4001234567".
    if (m_rules.IsServiceNumber(n, position)) {
        std::wstring number = n.substr(position);
        Rules::RemoveSeparators(number);
        setType(kTypeService);
        setArea(std::nullopt);
        out.countryCode = L"86";
        out.phoneNumber = std::move(number);
        record = std::move(out);
        return written | kFieldCountryCode | kFieldPhoneNumber;
    }

    std::wstring c; // country code
    std::wstring a; // area code
    // Must run before the separators are removed, as a leading "+" is one of the signs it looks
    // for.
    if (!m_rules.HasInternationalPrefix(n)) {
        c = L"86";
        Rules::RemoveSeparators(n);
    } else {
        Rules::RemoveSeparators(n);
        if (m_rules.IsSpecialNumber(n)) {
            for (std::wstring_view prefix : {L"86", L"086", L"0086"})
                if (StartsWith(n, prefix))
                    n.erase(0, prefix.size());
            c = L"86";
        } else {
            Rules::StripInternationalPrefix(n);
            // "0755-12345678" gets here merely for having 13 characters; no country code heads it,
            // so it counts as a home number.
            if (!m_rules.SplitCountryCode(n, c, kCountryCapacity))
                c = L"86";
        }
    }

    size_t length = n.size();
    if (!Rules::IsHomeCountryCode(c)) {
        if (length < 3 || length > 12)
            return std::nullopt;
        setType(kTypeForeign);
        a.clear();
    } else if (m_rules.IsMobileNumber(n)) {
        setType(kTypeMobile);
        Rules::StripLeadingZero(n);
    } else if (m_rules.IsSpecialNumber(n)) {
        // "9501312345" is stored as area "95013" and number "12345"; GetPhoneType joins them again
        // to recognise it.
        m_rules.SplitSpecialPrefix(n, a);
        setArea(a);
        setType(kTypeFixed);
    } else if (m_rules.IsFixedNumber(n)) {
        if (StartsWith(n, L"0")) {
            // The rest must still be a fixed number: "075512" leaves only "12" after 0755 and is
            // refused.
            if (!m_rules.SplitTrunkAreaCode(n, a, kAreaCapacity) || !m_rules.IsTrunkAreaCode(a)
                || !m_rules.IsFixedNumber(n))
                return std::nullopt;
        } else if (length >= 3 && length <= 8) {
            useDefaultArea(a); // a local number
        } else {
            // Tries an area code that lacks its zero: "75512345678" becomes "075512345678", giving
            // "0755" and "12345678". Splitting the copy t keeps n whole if that fails; the default
            // area is then stored, even when empty.
            std::wstring t = L"0" + n;
            if (m_rules.SplitTrunkAreaCode(t, a, kAreaCapacity) && m_rules.IsTrunkAreaCode(a))
                n = std::move(t);
            else
                setArea(m_rules.DefaultAreaCode());
        }
        setType(kTypeFixed);
    } else {
        // Behind a trunk area code only a service number is accepted here: "07554001234567" leaves
        // "4001234567".
        if (StartsWith(n, L"0")) {
            if (!m_rules.SplitTrunkAreaCode(n, a, kAreaCapacity) || !m_rules.IsTrunkAreaCode(a) || !IsService(n))
                return std::nullopt;
            length = n.size();
        }
        if (length >= 3 && length <= 8) {
            useDefaultArea(a);
        } else if (IsService(n)) {
            // The empty country code still counts as home. No type is written, so the record keeps
            // the one it had.
            c.clear();
            a.clear();
        } else {
            // "1012345678" splits into "10" and "12345678", and the area is stored with its zero
            // as "010".
            if (!m_rules.SplitPlainAreaCode(n, a, kAreaCapacity))
                return std::nullopt;
            setType(kTypeFixed);
        }
    }

    out.countryCode = std::move(c);
    // An area split off above does not replace one the record already holds; kFieldAreaCode is
    // then not set here.
    if (!a.empty() && !out.areaCode)
        setArea(std::move(a));
    out.phoneNumber = std::move(n);
    record = std::move(out);
    return written | kFieldCountryCode | kFieldPhoneNumber;
}

bool CPhoneNumberFormat::BuildNetworkForm(const PhoneRecord& record, bool forCallPlatform, std::wstring& text) const
{
    std::wstring_view number = Text(record.phoneNumber);
    text = Text(record.countryCode);
    if (!Rules::IsHomeCountryCode(text)) {
        Rules::EnsureDoubleZeroPrefix(text);
        text += number;
        return true;
    }
    std::wstring a;
    // A missing area adds nothing, while an empty one stands for the default area code.
    if (record.areaCode)
        a = record.areaCode->empty() ? m_rules.DefaultAreaCode() : *record.areaCode;
    // "86", "0755" and "12345678" thus join to "8675512345678", the form that
    // RewriteCallPlatformNumber turns back.
    if (forCallPlatform)
        Rules::StripLeadingZero(a);
    if (m_rules.IsMobileNumber(number)) {
        text += number;
        return true;
    }
    if (IsService(number)) {
        // The call platform takes the home code once, in front of the service number.
        if (forCallPlatform)
            text = L"86";
        else
            text += L"86";
    }
    text.append(a).append(number);
    return true;
}

bool CPhoneNumberFormat::BuildDisplayForm(const PhoneRecord& record, std::wstring& text) const
{
    std::wstring_view country = Text(record.countryCode);
    std::wstring_view number = Text(record.phoneNumber);
    if (Rules::IsHomeCountryCode(country)) {
        if (m_rules.IsMobileNumber(number) || IsService(number)) {
            text = number;
            return true;
        }
        if (!record.areaCode)
            return false;
        text.append(*record.areaCode).append(number);
        return true;
    }
    if (number == L"隐藏号码" || number == L"NoPhoneNumber") {
        text = number;
        return true;
    }
    text.append(L"00").append(country).append(number);
    return true;
}

bool CPhoneNumberFormat::BuildShowNumber(PhoneRecord& record, LONG destination, std::wstring& text) const
{
    text.clear();
    bool built = false;
    // A sub-phone is shown raw for any destination. The next condition has a side effect: it
    // analyses a record without country and area code in place, and the later branches use the
    // parts filled in. kToPhoneStringResult skips this and joins the parts as given.
    if (record.nPhoneType == kKindSubPhone) {
        text = Text(record.phoneNumber);
        built = true;
    } else if (destination != kToPhoneStringResult && !record.countryCode && !record.areaCode
        && !AnalyzeNumber(Text(record.phoneNumber), record)) {
        built = false;
    } else if (destination == kToDatabase || destination == kToXrcService) {
        built = BuildNetworkForm(record, destination == kToXrcService, text);
    } else if (destination == kToPhoneStringResult) {
        built = BuildFullNumber(record, text);
    } else if (destination == kToPurePhoneStringResult) {
        // The comma before the extension is dropped as well: "0086075512345678,101" ends as
        // "0086075512345678101".
        built = BuildFullNumber(record, text);
        text = Rules::DigitsOnly(text);
    } else if (destination >= kFirstDisplayDestination && destination <= kLastDisplayDestination) {
        built = BuildDisplayForm(record, text);
    }
    // The text has to fit the 260-character buffer the callers were promised.
    if (!built || text.size() > kMaxNumberLength) {
        text.clear();
        return false;
    }
    return true;
}

LONG CPhoneNumberFormat::GetPhoneType(const PhoneRecord& record) const
{
    std::wstring_view number = Text(record.phoneNumber);
    LONG type = 0;
    if (!Rules::IsHomeCountryCode(Text(record.countryCode)))
        type = kTypeForeign;
    else if (m_rules.IsMobileNumber(number))
        type = kTypeMobile;
    else if (IsService(number))
        type = kTypeService;
    else if (m_rules.IsFixedNumber(number))
        type = kTypeFixed;

    // Comes last to override the type found above: the number "12345" alone passes as fixed, but
    // with area "95013" the joined "869501312345" is special.
    std::wstring full;
    full.append(Text(record.countryCode)).append(Text(record.areaCode)).append(number);
    if (m_rules.IsSpecialNumber(full))
        type = kTypeSpecial;
    return type;
}

bool CPhoneNumberFormat::CmpPhone(const PhoneRecord& first, const PhoneRecord& second) const
{
    // Codes are compared by containment, so "0086" and "86" agree in either order.
    std::wstring_view c1 = Text(first.countryCode);
    std::wstring_view c2 = Text(second.countryCode);
    // Deliberately one-sided: an empty first code matches any second code, while a
    // non-empty first code matches an empty second one only when it holds "86".
    bool compatible = c1.size() > c2.size()
        ? (c2.empty() ? c1.find(L"86") != std::wstring_view::npos : c1.find(c2) != std::wstring_view::npos)
        : c2.find(c1) != std::wstring_view::npos;
    if (!compatible)
        return false;

    std::wstring_view n1 = Text(first.phoneNumber);
    std::wstring_view n2 = Text(second.phoneNumber);
    if (!n1.empty() && Text(first.areaCode) == Text(second.areaCode) && n1 == n2
        && Text(first.extension) == Text(second.extension))
        return true;
    // From 11 characters on, as in "13812345678", equal numbers suffice whatever the area or
    // extension; shorter ones can repeat between areas.
    return n1.size() >= 11 && n1 == n2;
}

std::optional<LONG> CPhoneNumberFormat::PhoneKindFromText(std::wstring_view text)
{
    // Stopping at kLastKindReadFromText keeps the null entry of kind 4 out of the comparison,
    // which needs a real string.
    for (LONG kind = 0; kind <= kLastKindReadFromText; ++kind)
        if (EqualIgnoringCase(text, kKindTexts[size_t(kind)]))
            return kind;
    return std::nullopt;
}

const wchar_t* CPhoneNumberFormat::PhoneKindText(LONG kind)
{
    // Null comes back for kind 4 as well as for values outside 0-7, so callers must test the
    // result.
    if (kind < 0 || size_t(kind) >= kKindTexts.size())
        return nullptr;
    return kKindTexts[size_t(kind)];
}

} // namespace vl::phone
