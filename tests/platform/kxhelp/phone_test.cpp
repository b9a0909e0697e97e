#include "kxhelp/PhoneHelper.h"

#include "com/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <thread>
#include <vector>

namespace {

tagPhoneInfo Phone(const wchar_t* country, const wchar_t* area, const wchar_t* number, LONG type = 0)
{
    tagPhoneInfo phone;
    phone.nPhoneType = type;
    phone.strCountryCode = country;
    phone.strAreaCode = area;
    phone.strPhoneNumber = number;
    return phone;
}

tagPhoneInfoNode Node(const wchar_t* country, const wchar_t* area, const wchar_t* number)
{
    tagPhoneInfoNode node;
    node.strCountryCode = country;
    node.strAreaCode = area;
    node.strPhoneNumber = number;
    return node;
}

// The server is registered into this test program's registry; COM per thread as the
// callers have it.
class PhoneHelperTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override
    {
        CPhoneHelper::Reset();
        CoUninitialize();
    }
};

TEST_F(PhoneHelperTest, AnalysesIntoRecords)
{
    const struct {
        const wchar_t* text;
        const wchar_t *country, *area, *number;
        LONG type;
    } cases[] = {
        {L"13812345678", L"86", L"", L"13812345678", eChineMobile},
        {L"+86 138 1234 5678", L"86", L"", L"13812345678", eChineMobile},
        {L"0755-12345678", L"86", L"0755", L"12345678", eChinaFixPhone},
        {L"4001234567", L"86", L"", L"4001234567", eServicePhone},
        {L"+1 650 555 1234", L"1", L"", L"6505551234", eForeignPhone},
    };
    for (const auto& c : cases) {
        tagPhoneInfo phone;
        ASSERT_TRUE(CPhoneHelper::AnalyzePhone(c.text, &phone, eAddNewAnswerPhoneNumber)) << c.text;
        EXPECT_EQ(phone.strCountryCode, c.country) << c.text;
        EXPECT_EQ(phone.strAreaCode, c.area) << c.text;
        EXPECT_EQ(phone.strPhoneNumber, c.number) << c.text;
        EXPECT_EQ(phone.strExtention, L"") << c.text;
        EXPECT_EQ(phone.nPhoneType, c.type) << c.text;

        tagPhoneInfoNode node;
        node.strOldPhone = L"kept";
        ASSERT_TRUE(CPhoneHelper::AnalyzePhone(c.text, &node, eImportLinkMan)) << c.text;
        EXPECT_EQ(node.strPhoneNumber, c.number) << c.text;
        EXPECT_EQ(node.strOldPhone, L"kept") << c.text;
    }
}

TEST_F(PhoneHelperTest, RefusedNumbersLeaveTheRecord)
{
    for (const wchar_t* text : {L"0755123456789012", L"abc", L""}) {
        tagPhoneInfo phone = Phone(L"x", L"y", L"z", 9);
        EXPECT_FALSE(CPhoneHelper::AnalyzePhone(text, &phone, eAddNewAnswerPhoneNumber)) << text;
        EXPECT_EQ(phone.strCountryCode, L"x") << text;
        EXPECT_EQ(phone.nPhoneType, 9) << text;
    }
    EXPECT_FALSE(CPhoneHelper::AnalyzePhone(L"13812345678", static_cast<tagPhoneInfo*>(nullptr), eImportLinkMan));
}

TEST_F(PhoneHelperTest, RecordFormWithAreaCodeHandsOverTaskMemory)
{
    VLPhoneInfo info;
    ASSERT_TRUE(CPhoneHelper::AnalyzePhone(L"12345678", L"020", eAddNewAnswerPhoneNumber, &info));
    ASSERT_NE(info.pAreacode, nullptr);
    EXPECT_STREQ(info.pAreacode, L"020");
    EXPECT_STREQ(info.pPhoneNumber, L"12345678");
    EXPECT_EQ(info.nPhoneType, eChinaFixPhone);
    CoTaskMemFree(info.pCountryCode);
    CoTaskMemFree(info.pAreacode);
    CoTaskMemFree(info.pPhoneNumber);
    CoTaskMemFree(info.pExtention);

    // The shared object keeps the default area code for later analyses, as the server does.
    tagPhoneInfo phone;
    ASSERT_TRUE(CPhoneHelper::AnalyzePhone(L"87654321", &phone, eAddNewAnswerPhoneNumber));
    EXPECT_EQ(phone.strAreaCode, L"020");
}

TEST_F(PhoneHelperTest, Classes)
{
    int flag = -1;
    EXPECT_TRUE(CPhoneHelper::IsMobilePhone(L"13812345678", flag));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(CPhoneHelper::IsMobilePhone(L"0755-12345678", flag));
    EXPECT_EQ(flag, 0);
    flag = -1;
    EXPECT_FALSE(CPhoneHelper::IsMobilePhone(L"abc", flag));
    EXPECT_EQ(flag, -1);

    const tagPhoneInfoNode fixed = Node(L"86", L"0755", L"12345678");
    EXPECT_TRUE(CPhoneHelper::IsMobilePhone(fixed, flag));
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(CPhoneHelper::IsFixPhone(&fixed, flag));
    EXPECT_EQ(flag, 1);
    const tagPhoneInfo mobile = Phone(L"86", L"", L"13812345678");
    EXPECT_TRUE(CPhoneHelper::IsMobilePhone(&mobile, flag));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(CPhoneHelper::IsMobilePhone(L"", L"", L"13812345678", L"", flag));
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(CPhoneHelper::IsFixPhone(static_cast<const tagPhoneInfoNode*>(nullptr), flag));

    wchar_t special[] = L"12345", area[] = L"95013", china[] = L"86";
    VLPhoneInfo info;
    info.pCountryCode = china;
    info.pAreacode = area;
    info.pPhoneNumber = special;
    emPHONE_NUMBER_TYPE type = eUnknowPhone;
    EXPECT_TRUE(CPhoneHelper::GetPhoneType(&info, type));
    EXPECT_EQ(type, eSpecialPhone);
    EXPECT_STREQ(info.pPhoneNumber, L"12345"); // the caller's record is not touched
}

TEST_F(PhoneHelperTest, ShowForms)
{
    const struct {
        const char* name;
        tagPhoneInfoNode node;
        emPHONE_NUMBER_SHOWDESTINATION_TYPE destination;
        const wchar_t* shown; // null: no text
    } cases[] = {
        {"fixed line, menu", Node(L"86", L"0755", L"12345678"), eToRightButtonMenu, L"075512345678"},
        {"fixed line, full form", Node(L"86", L"0755", L"12345678"), eToPhoneStringResult, L"0086075512345678"},
        {"fixed line, digits", Node(L"86", L"0755", L"12345678"), eToPurePhoneStringResult, L"0086075512345678"},
        {"mobile, one phone", Node(L"86", L"", L"13812345678"), eToOnlyOneTel, L"13812345678"},
        {"number alone is analysed first", Node(L"", L"", L"13812345678"), eToDatabase, L"8613812345678"},
        {"two characters", Node(L"86", L"", L"12"), eToOnlyOneTel, nullptr},
        {"range marker", Node(L"86", L"0755", L"12345678"), eToNormalShowBegin, nullptr},
    };
    for (const auto& c : cases) {
        std::wstring text = L"stale";
        const BOOL ok = CPhoneHelper::ShowPhoneNumber(&c.node, text, c.destination);
        if (c.shown) {
            EXPECT_TRUE(ok) << c.name;
            EXPECT_EQ(text, c.shown) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(text, L"") << c.name;
        }
    }

    tagPhoneInfoNode withExtension = Node(L"86", L"0755", L"12345678");
    withExtension.strExtention = L"123";
    std::wstring text;
    EXPECT_TRUE(CPhoneHelper::ShowPhoneNumber(&withExtension, text, eToPhoneStringResult));
    EXPECT_EQ(text, L"0086075512345678,123");

    // A sub-phone shows its number as it is, whatever the destination.
    EXPECT_TRUE(CPhoneHelper::ShowPhoneNumber(L"", L"", L"8001", L"", eSYSTEM_PType_SubPhone, text, eToDatabase));
    EXPECT_EQ(text, L"8001");
    const tagPhoneInfo phone = Phone(L"1", L"", L"6505551234");
    EXPECT_TRUE(CPhoneHelper::ShowPhoneNumber(&phone, text, eToTelrecords));
    EXPECT_EQ(text, L"0016505551234");
    EXPECT_TRUE(CPhoneHelper::ShowPhoneNumber(L"0755-12345678", text, eToRightButtonMenu));
    EXPECT_EQ(text, L"075512345678");
    EXPECT_FALSE(CPhoneHelper::ShowPhoneNumber(L"abc", text, eToRightButtonMenu));
}

TEST_F(PhoneHelperTest, CompareKeepsTheServersOrder)
{
    EXPECT_TRUE(CPhoneHelper::CmpPhone(Phone(L"86", L"0755", L"12345678"), Phone(L"0086", L"0755", L"12345678")));
    EXPECT_TRUE(CPhoneHelper::CmpPhone(Phone(L"86", L"", L"13812345678"), Phone(L"86", L"0755", L"13812345678")));
    EXPECT_FALSE(CPhoneHelper::CmpPhone(Phone(L"1", L"0755", L"12345678"), Phone(L"86", L"0755", L"12345678")));
    const tagPhoneInfoNode a = Node(L"", L"0755", L"12345678"), b = Node(L"1", L"0755", L"12345678");
    EXPECT_TRUE(CPhoneHelper::CmpPhone(&a, &b));
    EXPECT_FALSE(CPhoneHelper::CmpPhone(b, a));
    EXPECT_FALSE(CPhoneHelper::CmpPhone(&a, nullptr));
}

TEST_F(PhoneHelperTest, KindNames)
{
    EXPECT_EQ(CPhoneHelper::GetPhoneTypeByString(L"办公电话"), eSYSTEM_PType_WorkPhone);
    EXPECT_EQ(CPhoneHelper::GetPhoneTypeByString(L"手机号码"), eSYSTEM_PType_MobilePhone);
    EXPECT_EQ(CPhoneHelper::GetPhoneTypeByString(L"传真"), -1);
    EXPECT_EQ(CPhoneHelper::GetPhoneDescriptionByType(2), L"家庭电话");
    EXPECT_EQ(CPhoneHelper::GetPhoneDescriptionByType(3), L"其它电话");
    EXPECT_EQ(CPhoneHelper::GetPhoneDescriptionByType(4), L"");
    EXPECT_EQ(CPhoneHelper::GetPhoneDescriptionByType(99), L"");
}

TEST_F(PhoneHelperTest, SharedObjectLivesUntilReset)
{
    IPhoneFormat* first = CPhoneHelper::GetVLPhoneFormatPtr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CPhoneHelper::GetVLPhoneFormatPtr(), first);
    CPhoneHelper::Reset();
    CPhoneHelper::Reset();
    ASSERT_NE(CPhoneHelper::GetVLPhoneFormatPtr(), nullptr);
    int flag = 0;
    EXPECT_TRUE(CPhoneHelper::IsMobilePhone(L"13812345678", flag));
}

// The server object holds no lock of its own; the library serialises every call to the
// shared one, so windows' threads may analyse numbers at the same time.
TEST_F(PhoneHelperTest, ThreadsShareTheObject)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            const std::wstring area = t % 2 ? L"020" : L"0755";
            for (int i = 0; i < 200; ++i) {
                VLPhoneInfo info;
                if (!CPhoneHelper::AnalyzePhone(L"12345678", area, eAddNewAnswerPhoneNumber, &info))
                    ++wrong;
                CoTaskMemFree(info.pCountryCode);
                CoTaskMemFree(info.pAreacode);
                CoTaskMemFree(info.pPhoneNumber);
                int flag = 0;
                if (!CPhoneHelper::IsMobilePhone(L"13812345678", flag) || flag != 1)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(CPhoneHelperText, HomeCountry)
{
    EXPECT_TRUE(CPhoneHelper::JudgeCountryNuberIsChina(L"86", 1));
    EXPECT_TRUE(CPhoneHelper::JudgeCountryNuberIsChina(L"0086", 0));
    EXPECT_TRUE(CPhoneHelper::JudgeCountryNuberIsChina(L"+86", 1));
    EXPECT_TRUE(CPhoneHelper::JudgeCountryNuberIsChina(L"", 1));
    EXPECT_FALSE(CPhoneHelper::JudgeCountryNuberIsChina(L"", 0));
    EXPECT_FALSE(CPhoneHelper::JudgeCountryNuberIsChina(L"1", 1));
    EXPECT_FALSE(CPhoneHelper::JudgeCountryNuberIsChina(L"860", 1));
}

TEST(CPhoneHelperText, FormatCheck)
{
    const struct {
        const wchar_t* text;
        bool number;
    } cases[] = {
        {L"13812345678", true}, {L"(0755) 1234-5678", true}, {L"+86 138 1234 5678", true}, {L"*123#", true},
        {L"[010]{12}", true},   {L"12", false},               {L"", false},                  {L"138a1234", false},
        {L"138,123", false},    {L"１３８１２３", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPhoneHelper::BasePhoneFormatCheck(c.text) != 0, c.number) << c.text;
}

TEST(CPhoneHelperText, NormalisingNeverGrowsTheTextAndKeepsTheSeparators)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"１３８１２３４５６７８", L"13812345678"},
        {L"（０７５５）－１２３４　５６７８", L"(0755)-1234 5678"},
        {L"＋８６ １３８＊＃", L"+86 138*#"},
        {L"138,139，137|136︱135", L"138,139，137|136︱135"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        wchar_t buffer[64];
        std::wcscpy(buffer, c.in);
        EXPECT_TRUE(CPhoneHelper::FormatPhoneNuberVK_BASE(buffer));
        EXPECT_STREQ(buffer, c.out);
        std::wstring text = c.in;
        CPhoneHelper::FormatPhoneNuberVK_BASE(text);
        EXPECT_EQ(text, c.out);
    }
    EXPECT_FALSE(CPhoneHelper::FormatPhoneNuberVK_BASE(static_cast<wchar_t*>(nullptr)));
}

TEST(CPhoneHelperText, ResetEmptiesARecord)
{
    tagPhoneInfoNode node = Node(L"86", L"0755", L"12345678");
    node.bBind = 1;
    node.lPhoneMainKeyId = 1234567890123LL;
    node.dwMenuItemId = 32901;
    node.strOldPhone = L"old";
    CPhoneHelper::ResetPhoneItem(&node);
    EXPECT_TRUE(node.strPhoneNumber.empty() && node.strOldPhone.empty());
    EXPECT_EQ(node.bBind, 0);
    EXPECT_EQ(node.lPhoneMainKeyId, 0);
    EXPECT_EQ(node.dwMenuItemId, 0u);
    CPhoneHelper::ResetPhoneItem(static_cast<tagPhoneInfoNode*>(nullptr));
}

} // namespace
