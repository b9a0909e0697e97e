// The number rules on their own: patterns, tables, clean-up and split operations.
#include "PhoneNumberRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

using vl::phone::CPhoneNumberRules;
using vl::phone::NumberTables;

namespace {

// Shared by the tests whose rule answers yes or no from the text alone.
struct PredicateCase {
    const wchar_t* text;
    bool expected;
};

// Used here to label failures; the checks compare the wide strings themselves, so nothing is lost
// by turning other characters into '?'.
std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += (c < 0x80) ? char(c) : '?';
    return s;
}

// GoogleTest builds a new fixture for each test, so a default area code set in one test does not
// reach another.
class RulesTest : public ::testing::Test {
protected:
    CPhoneNumberRules rules;
};

TEST_F(RulesTest, MobileNumbers)
{
    // The last 11 characters must form a mobile number and whatever precedes them must be a known
    // prefix: 17969713812345678 is 179697 followed by 13812345678.
    const PredicateCase cases[] = {
        {L"13812345678", true},
        {L"013812345678", true},
        {L"8613812345678", true},
        {L"+8613812345678", true},
        {L"1795113812345678", true},
        {L"17969713812345678", true},
        {L"1381234567", false},  // 10 characters
        {L"16012345678", false}, // 16x is no mobile block
        {L"19012345678", false},
        {L"", false},
        {L"１３８１２３４５６７８", false}, // full-width digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.IsMobileNumber(c.text), c.expected) << Narrow(c.text);
}

TEST_F(RulesTest, FixedNumbers)
{
    // Three digits are enough and no area is required, so a yes does not mean that a complete
    // number was given. 1012345678 is refused here, yet SplitPlainAreaCode accepts it and restores
    // the zero.
    const PredicateCase cases[] = {
        {L"075512345678", true},
        {L"0755-12345678", true},
        {L"12345678", true},
        {L"123", true},
        {L"01012345678", true},
        {L"12", false},
        {L"1012345678", false}, // Beijing without its trunk zero
        {L"0755123456789012", false},
        {L"abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.IsFixedNumber(c.text), c.expected) << Narrow(c.text);
}

// The position is an index into the text as given, with its plus sign and dashes counted: in
// 0086-800-123-4567 the 8 of 800 is at index 5.
TEST_F(RulesTest, ServiceNumbersReportWhereTheyStart)
{
    struct Case {
        const wchar_t* text;
        bool expected;
        size_t position;
    };
    const Case cases[] = {
        {L"4001234567", true, 0},
        {L"+864001234567", true, 3},
        {L"400-123-4567", true, 0},
        {L"0086-800-123-4567", true, 5},
        {L"8001234567", true, 0},
        {L"86-4001234567", true, 3},
        {L"40012345678", false, 99}, // 11 digits
        {L"400123456", false, 99},   // too short
        {L"5001234567", false, 99},
    };
    for (const auto& c : cases) {
        // 99 is no position any row expects on success, so finding it after a refusal shows that
        // the output was not touched.
        size_t position = 99;
        EXPECT_EQ(rules.IsServiceNumber(c.text, position), c.expected) << Narrow(c.text);
        EXPECT_EQ(position, c.position) << Narrow(c.text);
    }
}

TEST_F(RulesTest, SpecialNumbers)
{
    // The prefix must be 95013 or 95040, optionally behind 86 or +86, with three to eight digits
    // after it. 95013123 is the shortest form; 9501312 has only two digits left.
    const PredicateCase cases[] = {
        {L"95013123", true},
        {L"869501312345", true},
        {L"+869504012345678", true},
        {L"9501312", false}, // 7 characters
        {L"95014123", false},
        {L"9501312345678901", false}, // more than 8 digits after the prefix
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.IsSpecialNumber(c.text), c.expected) << Narrow(c.text);
}

// A yes is not proof of a foreign number: besides a leading + or 00, a 95013 number and a text of
// 13 characters get it as well. 075512345678 has 12 characters and stays below that length.
TEST_F(RulesTest, InternationalPrefix)
{
    const PredicateCase cases[] = {
        {L"13812345678", false},
        {L"075512345678", false},
        {L"+16505551234", true},
        {L"0016505551234", true},
        {L"9501312345", true},
        {L"1234567890123", true}, // any text longer than 12 characters
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.HasInternationalPrefix(c.text), c.expected) << Narrow(c.text);
}

// The whole text has to match, so a single letter, a doubled dash or a trailing newline is enough
// to refuse it. Digits of other scripts do not count as digits.
TEST_F(RulesTest, NumberFormat)
{
    const PredicateCase cases[] = {
        {L"1", true},
        {L"+8613812345678", true},
        {L"0755-12345678", true},
        {L"0755-12345678,123", true},
        {L"400-123-4567", true},
        {L"0755-40012-34567", true},
        {L"", false},
        {L"abc", false},
        {L"138a2345678", false},
        {L"0755--12345678", false},
        {L"１３８１２３４５６７８", false},                    // full-width digits
        {L"\u0661\u0663\u0668\u0661\u0662\u0663\u0664", false}, // Arabic-Indic digits
        {L"123\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.IsValidNumberFormat(c.text), c.expected) << Narrow(c.text);
}

// The mobile, service and special patterns are only run on texts with the right tail or
// head; the texts on either side of those edges must get the patterns' own answers.
TEST_F(RulesTest, NumbersAtTheEdgesOfTheQuickRefusals)
{
    // All three rules are asked about every text, so a row also shows that a number of one class
    // is not claimed by another.
    struct Case {
        const wchar_t* text;
        bool mobile, service, special;
    };
    // 9643513812345678 is the prefix 96435 before 13812345678. A dash may stand before a service
    // number, as in -8001234567, but not before a special one, so -95013123 is refused by all
    // three.
    const Case cases[] = {
        {L"14912345678", true, false, false},
        {L"17012345678", true, false, false},
        {L"12345678901", false, false, false},     // "12" starts no mobile block
        {L"11812345678", false, false, false},
        {L"1381234567x", false, false, false},
        {L"013812345678", true, false, false},     // the one-character prefix
        {L"9643513812345678", true, false, false}, // each listed prefix
        {L"0008613812345678", false, false, false},
        {L"213812345678", false, false, false},    // an unlisted prefix
        {L"13800000005", true, false, false},      // "800" inside a mobile
        {L"0755-8001234", false, false, false},    // "800" behind an area code
        {L"-8001234567", false, true, false},      // the dash alone before the head
        {L"086-8001234567", false, true, false},
        {L"+864001234567", false, true, false},
        {L"+86-4001234567", false, true, false},
        {L"1-4001234567", false, false, false},
        {L"08695040123", false, false, true},
        {L"+8695013123", false, false, true},
        {L"-95013123", false, false, false},       // no dash in the special pattern
        {L"0095013123", false, false, false},
        {L"١٣٨١٢٣٤٥٦٧٨", false, false, false},
        {L"１３８１２３４５６７８", false, false, false},
        {L"４００１２３４５６７", false, false, false},
    };
    for (const auto& c : cases) {
        // IsServiceNumber needs somewhere to put the position; its value is not checked in this
        // test.
        size_t position = 0;
        EXPECT_EQ(rules.IsMobileNumber(c.text), c.mobile) << Narrow(c.text);
        EXPECT_EQ(rules.IsServiceNumber(c.text, position), c.service) << Narrow(c.text);
        EXPECT_EQ(rules.IsSpecialNumber(c.text), c.special) << Narrow(c.text);
    }
}

// A text of digits only, with or without a leading "+", is a number format from one digit up
// to twenty-four; the answers at and beside each edge, and beside texts that differ from
// digits by one character, stay the patterns' own.
TEST_F(RulesTest, DigitTextsAtTheEdgesOfTheNumberFormat)
{
    struct Case {
        size_t digits;
        bool expected;
    };
    // Both sides of the upper edge are listed: 24 digits pass and 25 do not.
    const Case lengths[] = {{0, false}, {1, true}, {7, true}, {8, true}, {11, true}, {20, true},
                            {21, true}, {24, true}, {25, false}, {40, false}};
    for (const auto& c : lengths) {
        const std::wstring digits(c.digits, L'8');
        EXPECT_EQ(rules.IsValidNumberFormat(digits), c.expected) << c.digits;
        // The plus sign is not counted as a digit: with 24 digits the text has 25 characters and
        // still passes. With no digits the text is a lone "+", which is refused.
        EXPECT_EQ(rules.IsValidNumberFormat(L"+" + digits), c.expected) << "+" << c.digits;
    }
    // A plus sign is allowed once and at the front only, and a blank is refused, so spaces have to
    // be removed before this check.
    const PredicateCase others[] = {
        {L"++13812345678", false}, {L"1381234567+", false}, {L"138 12345678", false},
        {L"0755-12345678", true},  {L"13812345678,123", true}, {L"+", false},
        {L"１３８１２３４５６７８", false}, {L"1381234567a", false},
    };
    for (const auto& c : others)
        EXPECT_EQ(rules.IsValidNumberFormat(c.text), c.expected) << Narrow(c.text);
}

TEST_F(RulesTest, VeryLongTextsAreRejectedNotFatal)
{
    // Far beyond any accepted length: the pattern checks must answer false and return normally.
    // DigitsOnly has no such limit and must give back all 5000 characters.
    std::wstring digits(5000, L'1');
    EXPECT_FALSE(rules.IsValidNumberFormat(digits));
    EXPECT_FALSE(rules.IsMobileNumber(digits));
    EXPECT_FALSE(rules.IsFixedNumber(digits));
    size_t position = 0;
    EXPECT_FALSE(rules.IsServiceNumber(digits, position));
    EXPECT_EQ(CPhoneNumberRules::DigitsOnly(digits).size(), digits.size());
}

// Answers are remembered per thread; asking many numbers in turn, against every pattern and
// in another order the second time, must give the same answers as asking each once.
TEST_F(RulesTest, RepeatedQuestionsGetTheFirstAnswers)
{
    // Four texts per round, 1200 in all and each asked five questions, so that many different
    // answers compete for whatever is remembered.
    std::vector<std::wstring> texts;
    for (int i = 0; i < 300; ++i) {
        // The start values and steps keep the lengths constant: the largest number here is
        // 10000000 + 299 * 7919 = 12367781, still eight digits, so every text has 11.
        texts.push_back(L"138" + std::to_wstring(10000000 + i * 7919));
        texts.push_back(L"0755-" + std::to_wstring(2000000 + i * 31));
        texts.push_back(L"400" + std::to_wstring(1000000 + i));
        texts.push_back(std::to_wstring(i));
    }
    // Packs the answers into one string of 0 and 1, in the order mobile, fixed, number format,
    // service, special. The checks at the end read it by position.
    auto ask = [this](const std::wstring& t) {
        size_t position = 0;
        return std::to_string(rules.IsMobileNumber(t)) + std::to_string(rules.IsFixedNumber(t))
            + std::to_string(rules.IsValidNumberFormat(t)) + std::to_string(rules.IsServiceNumber(t, position))
            + std::to_string(rules.IsSpecialNumber(t));
    };
    std::vector<std::string> first;
    for (const auto& t : texts)
        first.push_back(ask(t));
    // The test happens before the decrement, so the unsigned index runs from the last element down
    // to 0 and stops without wrapping around.
    for (size_t i = texts.size(); i-- > 0;)
        EXPECT_EQ(ask(texts[i]), first[i]) << Narrow(texts[i]);
    // Equal answers in both passes could still be equally wrong, so three known ones are pinned.
    // "10100" means that the first text is a mobile number and a valid format, and nothing else.
    EXPECT_EQ(first[0], "10100");
    EXPECT_EQ(first[1].substr(0, 3), "011");
    EXPECT_EQ(first[2][3], '1');
}

// An empty code counts as home. The comparison is exact, so 086 with a single zero is not
// accepted, and 886 does not pass for containing 86.
TEST_F(RulesTest, HomeCountryCode)
{
    EXPECT_TRUE(CPhoneNumberRules::IsHomeCountryCode(L""));
    EXPECT_TRUE(CPhoneNumberRules::IsHomeCountryCode(L"86"));
    EXPECT_TRUE(CPhoneNumberRules::IsHomeCountryCode(L"0086"));
    EXPECT_FALSE(CPhoneNumberRules::IsHomeCountryCode(L"086"));
    EXPECT_FALSE(CPhoneNumberRules::IsHomeCountryCode(L"1"));
    EXPECT_FALSE(CPhoneNumberRules::IsHomeCountryCode(L"886"));
}

TEST_F(RulesTest, TablesHoldEveryCode)
{
    // The counts catch an entry lost or added by accident, which the samples in the membership
    // test could miss. A deliberate change to a table has to be followed here, in both area tables
    // if the code has a plain and a trunk spelling.
    const NumberTables& t = NumberTables::Get();
    EXPECT_EQ(t.plainAreaCodes.Size(), 324u + 10u);
    EXPECT_EQ(t.trunkAreaCodes.Size(), 324u + 10u);
    EXPECT_EQ(t.countryCodes.Size(), 239u);
    // Stops the test on a wrong size, because the next two lines index the elements directly.
    ASSERT_EQ(t.specialPrefixes.size(), 2u);
    EXPECT_EQ(t.specialPrefixes[0], L"95013");
    EXPECT_EQ(t.specialPrefixes[1], L"95040");
}

// The plain spelling has no leading zeros and the trunk spelling does: 755 and 0755, or 8862 and
// 008862. Lookups are exact, so neither table accepts the other's spelling, and a trailing blank
// is enough to miss.
TEST_F(RulesTest, TableMembership)
{
    for (const wchar_t* code :
        {L"010", L"020", L"029", L"0310", L"0755", L"0954", L"0999", L"008862", L"0088637", L"0088689"})
        EXPECT_TRUE(rules.IsTrunkAreaCode(code)) << Narrow(code);
    for (const wchar_t* code : {L"10", L"755", L"026", L"0026", L"08862", L"0", L"", L"0755 "})
        EXPECT_FALSE(rules.IsTrunkAreaCode(code)) << Narrow(code);

    for (const wchar_t* code : {L"10", L"29", L"755", L"999", L"8862", L"88637", L"88689"})
        EXPECT_TRUE(rules.IsPlainAreaCode(code)) << Narrow(code);
    for (const wchar_t* code : {L"010", L"26", L"300", L"0886", L""})
        EXPECT_FALSE(rules.IsPlainAreaCode(code)) << Narrow(code);

    for (const wchar_t* code : {L"1", L"7", L"44", L"86", L"284", L"441", L"886", L"998"})
        EXPECT_TRUE(rules.IsCountryCode(code)) << Narrow(code);
    // The codes are stored bare: 0086 and +86 are not found, so a prefix has to be stripped before
    // the lookup.
    for (const wchar_t* code : {L"0", L"8", L"999", L"0086", L"", L"+86"})
        EXPECT_FALSE(rules.IsCountryCode(code)) << Narrow(code);
}

TEST_F(RulesTest, CleanUpOperations)
{
    struct Case {
        // A plain function pointer can hold these members because they are static; none of them
        // depends on a rules object or its default area code.
        bool (*op)(std::wstring&);
        const wchar_t* name;
        const wchar_t* in;
        bool result;
        const wchar_t* out;
    };
    // The result does not simply mean "changed": StripInternationalPrefix returns true for
    // 8613812345678 and leaves it as it is. EnsureDoubleZeroPrefix returns false both for an empty
    // text and for one that already has its zeros. StripLeadingZero takes one zero at most, so
    // 00755 becomes 0755.
    const Case cases[] = {
        {&CPhoneNumberRules::RemoveSpaces, L"spaces", L" 138 1234-5678 ", true, L"1381234-5678"},
        {&CPhoneNumberRules::RemoveSpaces, L"spaces", L"", false, L""},
        {&CPhoneNumberRules::RemoveSeparators, L"separators", L"+86 138-1234 5678", true, L"8613812345678"},
        {&CPhoneNumberRules::StripInternationalPrefix, L"intl", L"+86138", true, L"86138"},
        {&CPhoneNumberRules::StripInternationalPrefix, L"intl", L"0044123", true, L"44123"},
        {&CPhoneNumberRules::StripInternationalPrefix, L"intl", L"8613812345678", true, L"8613812345678"},
        {&CPhoneNumberRules::StripInternationalPrefix, L"intl", L"13812345678", false, L"13812345678"},
        {&CPhoneNumberRules::EnsureDoubleZeroPrefix, L"00", L"1", true, L"001"},
        {&CPhoneNumberRules::EnsureDoubleZeroPrefix, L"00", L"0044", false, L"0044"},
        {&CPhoneNumberRules::EnsureDoubleZeroPrefix, L"00", L"", false, L""},
        {&CPhoneNumberRules::StripLeadingZero, L"zero", L"0755", true, L"755"},
        {&CPhoneNumberRules::StripLeadingZero, L"zero", L"00755", true, L"0755"},
        {&CPhoneNumberRules::StripLeadingZero, L"zero", L"755", false, L"755"},
    };
    for (const auto& c : cases) {
        std::wstring buffer = c.in;
        EXPECT_EQ(c.op(buffer), c.result) << Narrow(c.name) << " " << Narrow(c.in);
        EXPECT_EQ(buffer, c.out) << Narrow(c.name) << " " << Narrow(c.in);
    }
}

// A new rules object has no default area, whereas a new CPhoneNumberFormat fills in 0755. An empty
// text is refused with false and cannot be used to clear a code set earlier.
TEST_F(RulesTest, DefaultAreaCodeIsKeptAgainstEmptyText)
{
    EXPECT_EQ(rules.DefaultAreaCode(), L"");
    EXPECT_FALSE(rules.SetDefaultAreaCode(L""));
    EXPECT_TRUE(rules.SetDefaultAreaCode(L"020"));
    EXPECT_FALSE(rules.SetDefaultAreaCode(L""));
    EXPECT_EQ(rules.DefaultAreaCode(), L"020");
}

// The part tells two kinds of failure apart: "XX" means that the output was not touched, an empty
// text that it was cleared.
struct SplitCase {
    const wchar_t* in;
    bool result;
    const wchar_t* part;
    const wchar_t* rest;
};

// Runs each case with the split part's buffer holding "XX" beforehand.
void ExpectSplits(std::span<const SplitCase> cases, const std::function<bool(std::wstring&, std::wstring&)>& split)
{
    for (const auto& c : cases) {
        std::wstring buffer = c.in;
        std::wstring part = L"XX";
        EXPECT_EQ(split(buffer, part), c.result) << Narrow(c.in);
        EXPECT_EQ(part, c.part) << Narrow(c.in);
        EXPECT_EQ(buffer, c.rest) << Narrow(c.in);
    }
}

TEST_F(RulesTest, SplitCountryCodeProbesShortestFirst)
{
    // One digit is tried first, then two, then three: 2841234567 gets as far as 284, while
    // 34512345678 stops at 34. AnalyzePhone expects that last text to be a home number, so the
    // split cannot tell by itself whether a country code is present.
    const SplitCase cases[] = {
        {L"16505551234", true, L"1", L"6505551234"},
        {L"86013812345678", true, L"86", L"13812345678"}, // the trunk zero of a home mobile goes
        {L"86075512345678", true, L"86", L"075512345678"}, // a fixed line keeps it
        {L"4412345678", true, L"44", L"12345678"},
        {L"34512345678", true, L"34", L"512345678"},
        {L"2841234567", true, L"284", L"1234567"},
        {L"86 138 1234 5678", true, L"86", L"13812345678"},
        {L"0123", false, L"", L"0123"},
        {L"", false, L"XX", L""},
    };
    ExpectSplits(cases, [&](std::wstring& buffer, std::wstring& part) {
        return rules.SplitCountryCode(buffer, part, 10);
    });
}

// With too small a size argument the split fails and leaves the country alone, but the blank is
// already gone from the buffer. A caller that needs the original text after a failure must keep a
// copy.
TEST_F(RulesTest, SplitCountryCodeNeedsRoom)
{
    std::wstring buffer = L"1 6505551234";
    std::wstring country = L"XX";
    EXPECT_FALSE(rules.SplitCountryCode(buffer, country, 8));
    EXPECT_EQ(country, L"XX");
    EXPECT_EQ(buffer, L"16505551234");
}

TEST_F(RulesTest, SplitTrunkAreaCode)
{
    // The codes differ in length: 010 has three characters, 0755 four and 008862 six. A text that
    // is nothing but an area code still succeeds and leaves an empty rest.
    const SplitCase cases[] = {
        {L"075512345678", true, L"0755", L"12345678"},
        {L"01012345678", true, L"010", L"12345678"},
        {L"095412345678", true, L"0954", L"12345678"},
        {L"0755", true, L"0755", L""},
        {L"00886212345678", true, L"008862", L"12345678"},
        {L"034512345678", false, L"", L"034512345678"}, // area cleared, text kept
        {L"01", false, L"XX", L"01"},                    // too short: area untouched
    };
    ExpectSplits(cases, [&](std::wstring& buffer, std::wstring& part) {
        return rules.SplitTrunkAreaCode(buffer, part, 20);
    });
    std::wstring buffer = L"075512345678";
    std::wstring area = L"XX";
    // The text has 12 characters and a size of 12 is not enough, while the table above passes 20.
    // The refusal comes before the area is written.
    EXPECT_FALSE(rules.SplitTrunkAreaCode(buffer, area, 12));
    EXPECT_EQ(area, L"XX");
}

TEST_F(RulesTest, SplitPlainAreaCode)
{
    // The area is returned in its trunk spelling, with one zero added: 75512345678 gives 0755 and
    // 12345678. When no code matches, as with 26123456, the part is cleared and the text is kept.
    const SplitCase cases[] = {
        {L"1012345678", true, L"010", L"12345678"},
        {L"75512345678", true, L"0755", L"12345678"},
        {L"88621234567", true, L"0886", L"21234567"}, // the mainland 886 shadows Taiwan
        {L"26123456", false, L"", L"26123456"},
    };
    ExpectSplits(cases, [&](std::wstring& buffer, std::wstring& part) {
        return rules.SplitPlainAreaCode(buffer, part, 20);
    });
}

TEST_F(RulesTest, SplitSpecialPrefix)
{
    // The prefix is looked for at the very start, so a leading 86 hides it and has to be split off
    // first. A miss leaves the part untouched here, unlike the area code splits.
    const SplitCase cases[] = {
        {L"9504012345", true, L"95040", L"12345"},
        {L"9501312345", true, L"95013", L"12345"},
        {L"869501312345", false, L"XX", L"869501312345"},
    };
    ExpectSplits(cases, [&](std::wstring& buffer, std::wstring& part) {
        return rules.SplitSpecialPrefix(buffer, part);
    });
}

// The comma goes with the other separators, so an extension runs into the number: 1234,56 becomes
// 123456. Full-width digits are dropped, not converted, and a text without ASCII digits gives an
// empty result.
TEST_F(RulesTest, DigitsOnly)
{
    EXPECT_EQ(CPhoneNumberRules::DigitsOnly(L"0086 (755)-1234,56"), L"0086755123456");
    EXPECT_EQ(CPhoneNumberRules::DigitsOnly(L"隐藏号码"), L"");
    EXPECT_EQ(CPhoneNumberRules::DigitsOnly(L"１２3"), L"3");
}

} // namespace
