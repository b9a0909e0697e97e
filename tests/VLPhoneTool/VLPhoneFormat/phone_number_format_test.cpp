// How the rules are chained: analysis, the texts per show destination, classification,
// comparison and kind names.
#include "PhoneNumberFormat.h"

#include <gtest/gtest.h>

#include <string>

using vl::phone::CPhoneNumberFormat;
using vl::phone::PhoneRecord;

namespace {

constexpr LONG kUntouched = 99; // a type the analysis never writes

std::string Narrow(std::wstring_view w)
{
    std::string s;
    for (wchar_t c : w)
        s += (c < 0x80) ? char(c) : '?';
    return s;
}

// Null and empty are different inputs to these tests: nullptr gives no value, while L"" gives a
// value that is an empty string.
std::optional<std::wstring> Opt(const wchar_t* s)
{
    return s ? std::optional<std::wstring>(s) : std::nullopt;
}

// The kind comes last here so that most rows can leave it out, although it is the first member of
// PhoneRecord.
PhoneRecord Rec(const wchar_t* country, const wchar_t* area, const wchar_t* number, const wchar_t* ext = nullptr,
    LONG kind = 0)
{
    return {kind, Opt(country), Opt(area), Opt(number), Opt(ext)};
}

// The quotes keep an empty text apart from a missing one: L"" shows as a pair of quotes, no value
// shows as null. Comparing two Show results therefore checks presence as well as content.
std::string Show(const std::optional<std::wstring>& s)
{
    return s ? "\"" + Narrow(*s) + "\"" : "null";
}

// The members after accepted have defaults, so a refused row can stop there; the loop does not
// read them for such rows.
struct AnalyzeCase {
    const wchar_t* input;
    const wchar_t* defaultArea;
    LONG source;
    bool accepted;
    LONG type = 0;
    const wchar_t* country = nullptr;
    const wchar_t* area = nullptr;
    const wchar_t* number = nullptr;
};

TEST(PhoneAnalysis, SplitsTypicalNumbers)
{
    // A bare 12345678 with an empty default expects 0755, the area code a new object starts with.
    // 1012345678 carries its area without the trunk zero, and the zero is put back: 10 becomes 010
    // and 12345678 remains.
    const AnalyzeCase cases[] = {
        {L"13812345678", L"", 0, true, 1, L"86", nullptr, L"13812345678"},
        {L"013812345678", L"", 0, true, 1, L"86", nullptr, L"13812345678"},
        {L"+86 138 1234 5678", L"", 0, true, 1, L"86", nullptr, L"13812345678"},
        {L"0755-12345678", L"", 0, true, 2, L"86", L"0755", L"12345678"},
        {L"075512345678", L"", 0, true, 2, L"86", L"0755", L"12345678"},
        {L"75512345678", L"", 0, true, 2, L"86", L"0755", L"12345678"},
        {L"+86 0755 12345678", L"", 0, true, 2, L"86", L"0755", L"12345678"},
        {L"0101234567", L"", 0, true, 2, L"86", L"010", L"1234567"},
        {L"1012345678", L"", 0, true, 2, L"86", L"010", L"12345678"},
        {L"12345678", L"", 0, true, 2, L"86", L"0755", L"12345678"},
        {L"12345678", L"020", 0, true, 2, L"86", L"020", L"12345678"},
        {L"4001234567", L"", 0, true, 3, L"86", nullptr, L"4001234567"},
        {L"+86 400 123 4567", L"", 0, true, 3, L"86", nullptr, L"4001234567"},
        {L"400-123-4567", L"", 0, true, 3, L"86", nullptr, L"4001234567"},
        {L"0086-4001234567", L"", 0, true, 3, L"86", nullptr, L"4001234567"},
        {L"0086-8001-234-567", L"", 0, true, 3, L"86", nullptr, L"8001234567"},
        {L"9501312345", L"", 0, true, 2, L"86", L"95013", L"12345"},
        {L"+86 95013 12345", L"", 0, true, 2, L"86", L"95013", L"12345"},
        {L"+1 650 555 1234", L"", 0, true, 4, L"1", nullptr, L"6505551234"},
        {L"0016505551234", L"", 0, true, 4, L"1", nullptr, L"6505551234"},
        {L"+44 20 7946 0958", L"", 0, true, 4, L"44", nullptr, L"2079460958"},
        {L"00886212345678", L"", 0, true, 4, L"886", nullptr, L"212345678"},
        // Eleven digits that look fixed but carry no trunk code: the empty default is copied.
        {L"34512345678", L"", 0, true, 2, L"86", L"", L"34512345678"},
        // A service number behind a trunk code loses both codes; its class is not written.
        {L"0755-4001234567", L"", 0, true, kUntouched, L"", nullptr, L"4001234567"},
        // Numbers from the call-control platform.
        {L"8675512345678", L"", 8, true, 2, L"86", L"0755", L"12345678"},
        {L"8675512345678", L"", 0, true, 2, L"86", L"0755", L"12345678"},
        {L"8613812345678", L"", 8, true, 1, L"86", nullptr, L"13812345678"},
        {L"864001234567", L"", 8, true, 3, L"86", nullptr, L"4001234567"},
        // Refused.
        {L"0755123456789012", L"", 0, false},
        {L"0755-12345678,123", L"", 0, false}, // no extension is split off
        {L"+1 2345678901234", L"", 0, false},  // foreign subscriber number over 12 digits
        {L"+4412", L"", 0, false},
        {L"12", L"", 0, false},
        {L"010", L"", 0, false},
        {L"", L"", 0, false},
        {L"0086-400-123-4567", L"", 0, false}, // neither format pattern takes a prefix and two dashes
        {L"abc", L"", 0, false},
        {L"１３８１２３４５６７８", L"", 0, false},
        {L"138 1234 5678 转 12", L"", 0, false},
    };
    for (const auto& c : cases) {
        // A new object for each row, because a default area code stays with the object. With a
        // shared one, the row passing 020 would change the area of later rows that pass an empty
        // default.
        CPhoneNumberFormat format;
        PhoneRecord record = Rec(nullptr, nullptr, nullptr);
        // Seeding the type with a value no rule produces makes "not written" visible, both for
        // refused rows and for the accepted row that expects kUntouched.
        record.nPhoneType = kUntouched;
        auto written = format.AnalyzePhone(c.input, c.defaultArea, c.source, record);
        SCOPED_TRACE(Narrow(c.input) + " source " + std::to_string(c.source));
        // The assertion ends the whole test on a mismatch, so the checks below never compare
        // fields against a row of the other sort.
        ASSERT_EQ(written.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(record.nPhoneType, kUntouched);
            // The record started with these three null, so a value in any of them means that a
            // refused number was partly written.
            EXPECT_FALSE(record.countryCode || record.areaCode || record.phoneNumber);
            continue;
        }
        EXPECT_EQ(record.nPhoneType, c.type);
        // Compared through Show so that a country of L"" is not taken for null; the row
        // 0755-4001234567 expects an empty country beside a null area.
        EXPECT_EQ(Show(record.countryCode), Show(Opt(c.country)));
        EXPECT_EQ(Show(record.areaCode), Show(Opt(c.area)));
        EXPECT_EQ(Show(record.phoneNumber), Show(Opt(c.number)));
        EXPECT_FALSE(record.extension);
    }
}

// Length is checked for both source values used in the table, 0 and 8, since a number from the
// platform must be refused for its length as well.
TEST(PhoneAnalysis, OverlongTextIsRefused)
{
    CPhoneNumberFormat format;
    PhoneRecord record;
    EXPECT_FALSE(format.AnalyzePhone(std::wstring(300, L'1'), L"", 0, record));
    EXPECT_FALSE(format.AnalyzePhone(std::wstring(260, L'1'), L"", 8, record));
    EXPECT_FALSE(record.phoneNumber);
}

TEST(PhoneAnalysis, RefusalLeavesTheRecordAsItWas)
{
    CPhoneNumberFormat format;
    // Unlike the refused rows of the table, every field holds something beforehand, so this
    // catches a field being cleared as well as one being filled.
    PhoneRecord record = Rec(L"c", L"a", L"n", L"e", 7);
    EXPECT_FALSE(format.AnalyzePhone(L"0755-12345678,123", L"", 0, record));
    EXPECT_EQ(record.nPhoneType, 7);
    EXPECT_EQ(Show(record.countryCode) + Show(record.areaCode) + Show(record.phoneNumber) + Show(record.extension),
        "\"c\"\"a\"\"n\"\"e\"");
}

// The returned value is a mask of the fields that were written. A caller needs it because a null
// field alone does not say whether the analysis set it to null or left it alone.
TEST(PhoneAnalysis, WritesOnlyWhatItDecides)
{
    CPhoneNumberFormat format;
    // An area code found in the number does not replace one the caller already set.
    PhoneRecord record = Rec(nullptr, L"021", nullptr);
    auto written = format.AnalyzePhone(L"0755-12345678", L"", 0, record);
    ASSERT_TRUE(written);
    // The comparison is on the whole mask, so it also proves that the area code bit is absent, in
    // agreement with 021 still being in the record.
    EXPECT_EQ(*written, unsigned(vl::phone::kFieldType | vl::phone::kFieldCountryCode | vl::phone::kFieldPhoneNumber));
    EXPECT_EQ(Show(record.areaCode), "\"021\"");

    // A service number is given a null area code explicitly.
    record = Rec(nullptr, L"021", nullptr);
    written = format.AnalyzePhone(L"4001234567", L"", 0, record);
    ASSERT_TRUE(written);
    // The bit is set although the value is null: for 4001234567 the null replaces the caller's
    // 021, where the fixed number above left it in place.
    EXPECT_TRUE(*written & vl::phone::kFieldAreaCode);
    EXPECT_FALSE(record.areaCode);
}

// One object runs through several calls here, so the order of the calls matters: each result
// depends on the last non-empty default passed before it.
TEST(PhoneAnalysis, DefaultAreaCodeLivesWithTheObject)
{
    CPhoneNumberFormat format;
    PhoneRecord record;
    ASSERT_TRUE(format.AnalyzePhone(L"12345678", L"020", 0, record));
    EXPECT_EQ(Show(record.areaCode), "\"020\"");

    // Without the reset, the 020 left by the first call could satisfy the next check even if the
    // object had forgotten its default.
    record = {};
    ASSERT_TRUE(format.AnalyzePhone(L"12345678", L"", 0, record)); // empty keeps the earlier code
    EXPECT_EQ(Show(record.areaCode), "\"020\"");

    // Set even when the number itself is refused.
    ASSERT_FALSE(format.AnalyzePhone(L"abc", L"0571", 0, record));
    record = {};
    ASSERT_TRUE(format.AnalyzePhone(L"12345678", L"", 0, record));
    EXPECT_EQ(Show(record.areaCode), "\"0571\"");

    // A second object answers 0755 although the first now holds 0571, so the default must not be
    // kept in static or shared state.
    CPhoneNumberFormat other;
    record = {};
    ASSERT_TRUE(other.AnalyzePhone(L"12345678", L"", 0, record));
    EXPECT_EQ(Show(record.areaCode), "\"0755\"");
}

// The texts of a record for each destination; nullptr means the building fails.
struct ShowCase {
    PhoneRecord record;
    // Home country code without zeros, then the area with its trunk zero: 86, 0755 and 12345678
    // give 86075512345678. A foreign country gets 00 in front, and an extension is left out.
    const wchar_t* database;   // 0
    // Like the database form, but the area loses its trunk zero: 86, 755, 12345678.
    const wchar_t* xrc;        // 17
    // Has 00 before the country code also for home numbers, and adds the extension after a comma:
    // 0086075512345678,123.
    const wchar_t* full;       // 18
    // The full form reduced to digits, so the extension 123 follows the number directly. For the
    // text 隐藏号码 with country 1, 001 is all that remains.
    const wchar_t* digits;     // 19
    // Leaves out the home country code, giving 075512345678, but keeps a foreign one with its 00,
    // as in 0016505551234.
    const wchar_t* display;    // 2 to 15
};

TEST(PhoneShowNumber, FormsPerDestination)
{
    const ShowCase cases[] = {
        {Rec(L"86", L"0755", L"12345678"), L"86075512345678", L"8675512345678", L"0086075512345678",
            L"0086075512345678", L"075512345678"},
        {Rec(L"86", nullptr, L"13812345678"), L"8613812345678", L"8613812345678", L"008613812345678",
            L"008613812345678", L"13812345678"},
        {Rec(L"86", nullptr, L"4001234567"), L"86864001234567", L"864001234567", L"00864001234567",
            L"00864001234567", L"4001234567"},
        {Rec(L"1", L"", L"6505551234"), L"0016505551234", L"0016505551234", L"0016505551234", L"0016505551234",
            L"0016505551234"},
        {Rec(L"86", L"0755", L"12345678", L"123"), L"86075512345678", L"8675512345678", L"0086075512345678,123",
            L"0086075512345678123", L"075512345678"},
        // Country given, area null: no analysis, and the display form needs an area.
        {Rec(L"86", nullptr, L"12345678"), L"8612345678", L"8612345678", L"008612345678", L"008612345678", nullptr},
        // Both codes null: analysed first, except for destination 18.
        {Rec(nullptr, nullptr, L"13812345678"), L"8613812345678", L"8613812345678", L"13812345678",
            L"008613812345678", L"13812345678"},
        {Rec(nullptr, nullptr, L"0755-12345678"), L"86075512345678", L"8675512345678", L"0755-12345678",
            L"0086075512345678", L"075512345678"},
        {Rec(nullptr, nullptr, L"abc"), nullptr, nullptr, L"abc", nullptr, nullptr},
        {Rec(L"1", nullptr, L"隐藏号码"), L"001隐藏号码", L"001隐藏号码", L"001隐藏号码", L"001", L"隐藏号码"},
        {Rec(L"1", nullptr, L"NoPhoneNumber"), L"001NoPhoneNumber", L"001NoPhoneNumber", L"001NoPhoneNumber",
            L"001", L"NoPhoneNumber"},
        {Rec(L"86", L"0755", L""), L"860755", L"86755", nullptr, nullptr, L"0755"},
    };
    CPhoneNumberFormat format;
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.record.countryCode) + " " + Show(c.record.areaCode) + " " + Show(c.record.phoneNumber));
        auto check = [&](LONG destination, const wchar_t* expected) {
            // A fresh copy for each destination keeps one call from seeing what an earlier one did
            // to the record, which matters where building starts with an analysis.
            PhoneRecord copy = c.record;
            // The old content must be gone in either case: replaced by the new text on success,
            // emptied on failure. An appended result or an early return without clearing would
            // leave "junk" behind.
            std::wstring text = L"junk";
            bool built = format.BuildShowNumber(copy, destination, text);
            EXPECT_EQ(built, expected != nullptr) << "destination " << destination;
            EXPECT_EQ(Narrow(text), Narrow(expected ? expected : L"")) << "destination " << destination;
        };
        check(0, c.database);
        check(17, c.xrc);
        check(18, c.full);
        check(19, c.digits);
        for (LONG d = 2; d <= 15; ++d)
            check(d, c.display);
        // The gaps in the numbering and the values beyond both ends must fail for every record in
        // the table, even a complete one.
        for (LONG d : {1, 16, 20, -1})
            check(d, nullptr);
    }
}

TEST(PhoneShowNumber, EmptyAreaCodeTakesTheDefault)
{
    CPhoneNumberFormat format;
    PhoneRecord ignored;
    // Called for its side effect: it stores 020 as the object's default. The analysed record is
    // not used.
    ASSERT_TRUE(format.AnalyzePhone(L"12345678", L"020", 0, ignored));
    const PhoneRecord record = Rec(L"86", L"", L"12345678");
    struct {
        LONG destination;
        // The stored 020 fills the empty area in forms 0 and 17, where 17 drops its zero: 86, 20,
        // 12345678. The display form 5 shows the number without any area.
        const wchar_t* text;
    } const cases[] = {{0, L"8602012345678"}, {17, L"862012345678"}, {5, L"12345678"}};
    for (const auto& c : cases) {
        PhoneRecord copy = record;
        std::wstring text;
        EXPECT_TRUE(format.BuildShowNumber(copy, c.destination, text));
        EXPECT_EQ(Narrow(text), Narrow(c.text)) << c.destination;
    }
}

// Kind 6 is decided before the destination is looked at, so even -1, 1, 16 and 20, which fail for
// the records in the table above, return the number unchanged.
TEST(PhoneShowNumber, SubPhoneIsShownAsIsEverywhere)
{
    CPhoneNumberFormat format;
    for (LONG d = -1; d <= 20; ++d) {
        PhoneRecord copy = Rec(nullptr, nullptr, L"8001", nullptr, 6);
        std::wstring text;
        EXPECT_TRUE(format.BuildShowNumber(copy, d, text)) << d;
        EXPECT_EQ(Narrow(text), "8001") << d;
    }
}

TEST(PhoneShowNumber, TextLongerThanTheBufferFails)
{
    CPhoneNumberFormat format;
    const std::wstring longNumber(258, L'1');
    // One destination for each of the five forms, with 5 standing for the display range. The
    // number alone has 258 characters, before any code is added.
    for (LONG d : {0, 5, 17, 18, 19}) {
        PhoneRecord copy = Rec(L"86", L"0755", longNumber.c_str());
        std::wstring text;
        EXPECT_FALSE(format.BuildShowNumber(copy, d, text)) << d;
        EXPECT_TRUE(text.empty()) << d;
    }
    // The direct path for kind 6 has a length limit too, although it adds nothing to the number.
    PhoneRecord sub = Rec(nullptr, nullptr, std::wstring(300, L'1').c_str(), nullptr, 6);
    std::wstring text;
    EXPECT_FALSE(format.BuildShowNumber(sub, 2, text));
}

TEST(PhoneType, ClassifiesRecords)
{
    // A 95013 number is type 5 whether the prefix sits in the area or at the head of the number;
    // AnalyzePhone reports 2 for such a number. A foreign country outranks the mobile pattern, so
    // 13812345678 with country 1 is 4, while a null country counts as home and gives 1.
    struct Case {
        PhoneRecord record;
        LONG type;
    } const cases[] = {
        {Rec(L"86", L"95013", L"12345"), 5},
        {Rec(L"86", L"", L"9501312345"), 5},
        {Rec(L"1", nullptr, L"6505551234"), 4},
        {Rec(L"1", nullptr, L"13812345678"), 4},
        {Rec(nullptr, nullptr, L"13812345678"), 1},
        {Rec(L"0086", nullptr, L"13812345678"), 1},
        {Rec(L"86", nullptr, L"4001234567"), 3},
        {Rec(L"86", L"0755", L"12345678"), 2},
        {Rec(L"86", nullptr, L"abc"), 0},
        {Rec(nullptr, nullptr, nullptr), 0},
    };
    CPhoneNumberFormat format;
    for (const auto& c : cases)
        EXPECT_EQ(format.GetPhoneType(c.record), c.type)
            << Show(c.record.countryCode) << " " << Show(c.record.areaCode) << " " << Show(c.record.phoneNumber);
}

// The order of the arguments matters: an empty first country matches a second of 1, but not the
// reverse. For 11-character numbers the area and the extension are ignored, so extensions 1 and 2
// still match. Otherwise a null extension equals an empty one, and two records without a number
// are never the same.
TEST(PhoneCompare, CountryCodesMatchOneWay)
{
    struct Case {
        PhoneRecord first;
        PhoneRecord second;
        bool same;
    } const cases[] = {
        {Rec(L"86", L"0755", L"12345678"), Rec(L"0086", L"0755", L"12345678"), true},
        {Rec(L"0086", L"0755", L"12345678"), Rec(L"86", L"0755", L"12345678"), true},
        {Rec(L"86", nullptr, L"13812345678"), Rec(L"86", L"0755", L"13812345678"), true}, // 11 characters
        {Rec(L"1", L"0755", L"12345678"), Rec(L"86", L"0755", L"12345678"), false},
        {Rec(L"", L"0755", L"12345678"), Rec(L"1", L"0755", L"12345678"), true},
        {Rec(L"1", L"0755", L"12345678"), Rec(L"", L"0755", L"12345678"), false},
        {Rec(L"0086", L"0755", L"12345678"), Rec(nullptr, L"0755", L"12345678"), true},
        {Rec(L"86", L"0755", L"12345678"), Rec(L"86", L"0756", L"12345678"), false},
        {Rec(L"86", L"0755", L"12345678"), Rec(L"86", L"0755", L"12345679"), false},
        {Rec(L"86", L"0755", L"12345678", L"1"), Rec(L"86", L"0755", L"12345678"), false},
        {Rec(L"86", L"0755", L"12345678", L""), Rec(L"86", L"0755", L"12345678"), true},
        {Rec(L"86", nullptr, L"13812345678", L"1"), Rec(L"86", L"0755", L"13812345678", L"2"), true},
        {Rec(L"86", L"0755", L""), Rec(L"86", L"0755", L""), false},
        {Rec(nullptr, nullptr, nullptr), Rec(nullptr, nullptr, nullptr), false},
    };
    CPhoneNumberFormat format;
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(format.CmpPhone(c.first, c.second), c.same) << "row " << row++;
}

// These kinds are numbered differently from the results of GetPhoneType: the mobile kind is 0
// here, while a mobile number has type 1 there.
TEST(PhoneKind, NamesAndBack)
{
    const wchar_t* names[] = {L"手机号码", L"办公电话", L"家庭电话", L"其它电话"};
    for (LONG kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(CPhoneNumberFormat::PhoneKindFromText(names[kind]), kind);
        EXPECT_STREQ(CPhoneNumberFormat::PhoneKindText(kind), names[kind]);
    }
    EXPECT_STREQ(CPhoneNumberFormat::PhoneKindText(5), L"Velmor直线号");
    EXPECT_STREQ(CPhoneNumberFormat::PhoneKindText(6), L"分机号");
    EXPECT_STREQ(CPhoneNumberFormat::PhoneKindText(7), L"总机");
    for (LONG kind : {4, 8, -1})
        EXPECT_EQ(CPhoneNumberFormat::PhoneKindText(kind), nullptr) << kind;
    // Kinds 5 and 6 have a text but cannot be found by it, and the lookup needs the complete name:
    // 手机 does not find 手机号码.
    for (const wchar_t* text : {L"Velmor直线号", L"分机号", L"", L"手机"})
        EXPECT_FALSE(CPhoneNumberFormat::PhoneKindFromText(text));
}

} // namespace
