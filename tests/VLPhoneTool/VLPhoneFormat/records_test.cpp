// The analysed number as its callers hold it: the owner frees every text the server wrote
// (the sanitizer build reports one left or freed twice), moves hand the texts on, and a view
// lends texts without owning them.
#include "VLPhoneFormat_records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

VLPhoneInfo Analysed(const wchar_t* country, const wchar_t* area, const wchar_t* number, const wchar_t* extension)
{
    auto dup = [](const wchar_t* s) { return s ? vl::com::TaskStrDup(s) : nullptr; };
    VLPhoneInfo info;
    info.nPhoneType = eChinaFixPhone;
    info.pCountryCode = dup(country);
    info.pAreacode = dup(area);
    info.pPhoneNumber = dup(number);
    info.pExtention = dup(extension);
    return info;
}

TEST(PhoneFormatRecords, FreeingReleasesEveryTextAndClearsTheRecord)
{
    struct Case {
        const wchar_t *country, *area, *number, *extension;
    } cases[] = {
        {L"86", L"0755", L"26888888", L"123"},
        {nullptr, nullptr, L"13912345678", nullptr},
        {L"", L"", L"", L""},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        VLPhoneInfo info = Analysed(c.country, c.area, c.number, c.extension);
        vlpf::FreePhoneInfo(&info);
        EXPECT_EQ(info.nPhoneType, 0);
        EXPECT_EQ(info.pCountryCode, nullptr);
        EXPECT_EQ(info.pAreacode, nullptr);
        EXPECT_EQ(info.pPhoneNumber, nullptr);
        EXPECT_EQ(info.pExtention, nullptr);
        vlpf::FreePhoneInfo(&info); // a cleared record frees nothing twice
    }
    vlpf::FreePhoneInfo(nullptr);
}

TEST(PhoneFormatRecords, TheOwnerFreesOnceWhereverItsTextsMove)
{
    vlpf::CPhoneInfo first;
    *first.Receive() = Analysed(L"86", L"0755", L"26888888", nullptr);
    const LPWSTR number = first->pPhoneNumber;

    vlpf::CPhoneInfo second(std::move(first));
    EXPECT_EQ(first->pPhoneNumber, nullptr);
    EXPECT_EQ(second->pPhoneNumber, number);
    EXPECT_EQ(std::wstring(second->pAreacode), L"0755");

    vlpf::CPhoneInfo third;
    *third.Receive() = Analysed(nullptr, nullptr, L"13912345678", L"9");
    third = std::move(second); // the texts third held go first
    EXPECT_EQ(third->pPhoneNumber, number);

    // A second analysis into the same owner frees the first one's texts.
    *third.Receive() = Analysed(L"1", nullptr, L"5551234", nullptr);
    EXPECT_EQ(std::wstring(third->pCountryCode), L"1");

    VLPhoneInfo given = third.Detach();
    EXPECT_EQ(third->pPhoneNumber, nullptr);
    vlpf::FreePhoneInfo(&given);
}

TEST(PhoneFormatRecords, AViewLendsTheCallersTextsAsTheyAre)
{
    std::wstring area = L"0755", number = L"26888888";
    const VLPhoneInfo view = vlpf::PhoneView(eSYSTEM_PType_WorkPhone, nullptr, area.c_str(), number.c_str(), L"");
    EXPECT_EQ(view.nPhoneType, eSYSTEM_PType_WorkPhone);
    EXPECT_EQ(view.pCountryCode, nullptr);
    EXPECT_EQ(view.pAreacode, area.c_str());
    EXPECT_EQ(view.pPhoneNumber, number.c_str());
    EXPECT_EQ(std::wstring(view.pExtention), L"");
}

} // namespace
