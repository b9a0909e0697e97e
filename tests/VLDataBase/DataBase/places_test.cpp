// Countries, provinces, cities and the place text of a fixed-line area code.
#include "db_fixture.h"

using namespace dbtest;

using PlacesTest = DbTest;

namespace {

// Null and empty inputs are separate cases, and so are the two empty outcomes: an empty expected
// text means that one was written.
struct LocaleCase {
    const wchar_t* country;
    const wchar_t* area;
    const wchar_t* expected; // nullptr: nothing is written
};

} // namespace

// For country 86, also written 0086 or left out, the area code picks a city, and the text joins
// province and city without their endings: 广东省 and 深圳市 give 广东-深圳. Any other country gives its own
// name, and the area code is ignored.
TEST_F(PlacesTest, PlaceTextOfCountryAndAreaCode)
{
    // Area codes are matched as text, so 0755 is found and 755 is not, while 953 is found because
    // it is stored that way. The last case would match rows if the code became part of the SQL.
    const LocaleCase cases[] = {
        {L"86", L"0755", L"广东-深圳"},
        {L"0086", L"0755", L"广东-深圳"},
        {L"", L"0755", L"广东-深圳"},
        {nullptr, nullptr, L"广东-深圳"}, // no area: "0755"
        {L"", L"", L"广东-深圳"},
        {L"86", L"010", L"北京-北京"},
        {L"86", L"0898", L"海南-澄迈县"}, // eighteen places share it; the first inserted names it
        {L"86", L"0728", L"湖北-潜江"},
        {L"86", L"953", L"宁夏-中卫"},
        {L"86", L"0994", L"新疆-米泉"},
        {L"1", L"0755", L"美国和加拿大"},
        {L"001", L"", L"美国和加拿大"},
        {L"246", L"", L"巴巴多斯"},
        {L"999", L"0755", L""}, // a country without a row: an empty text
        {L"86", L"755", nullptr},
        {L"86", L"0000", nullptr},
        {L"86", L"' or 1=1 --", nullptr},
    };
    for (const auto& c : cases) {
        // Starts as null for each case, so a null afterwards means that the call wrote nothing.
        BSTR locale = nullptr;
        Db().GetFixPhoneLocaleByArea(Bstr(c.country), Bstr(c.area), &locale);
        // Names the failing case in the message, since all cases share the same checks.
        SCOPED_TRACE(testing::Message() << Utf8(W(c.country)) << " / " << Utf8(W(c.area)));
        if (c.expected)
            EXPECT_EQ(TakeBstr(locale), c.expected);
        else
            EXPECT_EQ(locale, nullptr);
        // Needed when a case that expects nothing receives a text after all; a null pointer is
        // accepted.
        SysFreeString(locale);
    }
}

// The stored name is 石河子市 followed by the space. The ending 市 is dropped although it is not the
// last character, and the space is kept.
TEST_F(PlacesTest, TrailingIdeographicSpaceOfAStoredNameStays)
{
    BSTR locale = nullptr;
    Db().GetFixPhoneLocaleByArea(Bstr(L"86"), Bstr(L"0993"), &locale);
    EXPECT_EQ(TakeBstr(locale), L"新疆-石河子\u3000");
}

TEST_F(PlacesTest, NamesByCodeComeFromTheCacheOnceFound)
{
    BSTR name = nullptr;
    ASSERT_TRUE(Db().GetCountryNameByCode(246, &name));
    EXPECT_EQ(TakeBstr(name), L"巴巴多斯");
    // Changed behind the layer's back: the cache still answers.
    ASSERT_TRUE(Raw().Exec("update TCOUNTRY set F_DESCRIPTION='x' where F_CODE=246"));
    ASSERT_TRUE(Db().GetCountryNameByCode(246, &name));
    EXPECT_EQ(TakeBstr(name), L"巴巴多斯");

    name = nullptr;
    // Neither 0 nor 997 yields a name, and the output stays null.
    EXPECT_FALSE(Db().GetCountryNameByCode(0, &name));
    EXPECT_FALSE(Db().GetCountryNameByCode(997, &name));
    EXPECT_EQ(name, nullptr);
}

// One lookup by name fills the cache in both directions. After the row is deleted, the name still
// gives 20 and 20 still gives the name.
TEST_F(PlacesTest, ProvinceCodeByNameEntersTheCacheAsTheCallerWroteIt)
{
    LONG code = 0;
    ASSERT_TRUE(Db().GetProvinceCodeByName(Bstr(L"广东省"), &code));
    EXPECT_EQ(code, 20);
    ASSERT_TRUE(Raw().Exec("delete from TPROVINCE where F_CODE=20"));
    code = 0;
    ASSERT_TRUE(Db().GetProvinceCodeByName(Bstr(L"广东省"), &code));
    EXPECT_EQ(code, 20);
    BSTR name = nullptr;
    ASSERT_TRUE(Db().GetProvinceNameByCode(20, &name));
    EXPECT_EQ(TakeBstr(name), L"广东省");

    code = -1;
    EXPECT_FALSE(Db().GetProvinceCodeByName(Bstr(L"火星"), &code));
    EXPECT_FALSE(Db().GetProvinceCodeByName(nullptr, &code));
    // Both failed lookups left the caller's value as it was.
    EXPECT_EQ(code, -1);
}

TEST_F(PlacesTest, CityLookups)
{
    LONG code = 0;
    ASSERT_TRUE(Db().GetCityCodeByNameAndProvinceCode(Bstr(L"深圳市"), 20, &code));
    EXPECT_EQ(code, 225);
    code = 0;
    // Province 0 does not restrict the search, so the same city is found.
    ASSERT_TRUE(Db().GetCityCodeByNameAndProvinceCode(Bstr(L"深圳市"), 0, &code));
    EXPECT_EQ(code, 225);

    BSTR name = nullptr;
    LONG province = 0;
    ASSERT_TRUE(Db().GetCityNameByCityCode(225, &name, &province));
    EXPECT_EQ(TakeBstr(name), L"深圳市");
    EXPECT_EQ(province, 20);

    province = -1;
    EXPECT_FALSE(Db().GetCityNameByCityCode(0, &name, &province));
    EXPECT_FALSE(Db().GetCityNameByCityCode(392, &name, &province));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(province, -1);
}

// The expected positions follow the stored rows, and the array's texts belong to the caller until
// Free.
TEST_F(PlacesTest, CitiesOfAProvinceInInsertionOrder)
{
    tagCityArray cities {};
    ASSERT_TRUE(Db().GetAllCityByProvinceCode(34, &cities));
    ASSERT_EQ(cities.nCount, 1);
    EXPECT_EQ(cities.pCity[0].nCode, 391);
    EXPECT_EQ(cities.pCity[0].nProvinceCode, 34);
    EXPECT_EQ(W(cities.pCity[0].pName), L"香港特别行政区");
    EXPECT_EQ(W(cities.pCity[0].pAreaCode), L"00852");
    Free(cities);

    ASSERT_TRUE(Db().GetAllCityByProvinceCode(20, &cities));
    ASSERT_EQ(cities.nCount, 21);
    EXPECT_EQ(cities.pCity[0].nCode, 219);
    EXPECT_EQ(W(cities.pCity[0].pName), L"揭阳市");
    EXPECT_EQ(cities.pCity[1].nCode, 221);
    EXPECT_EQ(cities.pCity[2].nCode, 225);
    EXPECT_EQ(W(cities.pCity[2].pAreaCode), L"0755");
    Free(cities);

    // The count of 7 is a marker. A province without cities is a failure that leaves the array
    // untouched, not an empty success.
    tagCityArray untouched {7, nullptr};
    EXPECT_FALSE(Db().GetAllCityByProvinceCode(35, &untouched));
    EXPECT_FALSE(Db().GetAllCityByProvinceCode(0, &untouched));
    EXPECT_EQ(untouched.nCount, 7);
}

TEST_F(PlacesTest, WholeTablesInCodeOrder)
{
    tagCountryArray countries {};
    ASSERT_TRUE(Db().GetAllCountry(&countries));
    ASSERT_EQ(countries.nCount, 241);
    EXPECT_EQ(countries.pCountry[0].nCode, 1);
    EXPECT_EQ(countries.pCountry[240].nCode, 998);
    EXPECT_EQ(W(countries.pCountry[240].pName), L"乌兹别克斯坦");
    // Equal neighbours are allowed because some codes, such as 246, have two rows.
    for (int i = 1; i < countries.nCount; ++i)
        EXPECT_LE(countries.pCountry[i - 1].nCode, countries.pCountry[i].nCode);
    Free(countries);

    tagProvinceArray provinces {};
    ASSERT_TRUE(Db().GetAllProvince(&provinces));
    ASSERT_EQ(provinces.nCount, 34);
    EXPECT_EQ(W(provinces.pProvince[9].pName), L"黑龙江省");
    Free(provinces);

    // The provinces were listed just before, so the failure below shows that the whole list is
    // read from the table and not from a cache.
    ASSERT_TRUE(Raw().Exec("delete from TPROVINCE"));
    tagProvinceArray empty {3, nullptr};
    EXPECT_FALSE(Db().GetAllProvince(&empty));
    EXPECT_EQ(empty.nCount, 3);
}
