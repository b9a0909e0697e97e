// The engine's records as their receivers free and hold them: a contact the host filled with
// malloc'd parts, and the monitor's session block. The sanitizer build reports any part left
// behind or freed twice. Also the numbers behind the names of an action's answer.
#include "QPKernel_records.h"

#include "common/fixed_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <utility>

namespace {

char* Text(const char* text)
{
    return strdup(text);
}

wchar_t* WideText(const wchar_t* text)
{
    auto* copy = static_cast<wchar_t*>(std::malloc((wcslen(text) + 1) * sizeof(wchar_t)));
    wcscpy(copy, text);
    return copy;
}

// As the host fills it for the engine's look-up; `phones` entries, a null part in the second.
CONTACT_PERSON Filled(int phones)
{
    CONTACT_PERSON c {};
    c.uOrgID = 5;
    c.nContactType = 2;
    c.pstrUsr = WideText(L"张伟");
    c.pstrDepartment = WideText(L"销售部");
    c.pPhoneArray = static_cast<PHONE_ARRAY*>(std::calloc(1, sizeof(PHONE_ARRAY)));
    c.pPhoneArray->nPhoneCount = phones;
    c.pPhoneArray->pPhone = static_cast<PHONE_INFO*>(std::calloc(size_t(phones), sizeof(PHONE_INFO)));
    for (int i = 0; i < phones; ++i) {
        c.pPhoneArray->pPhone[i].pstrCountry = Text("86");
        c.pPhoneArray->pPhone[i].pstrArea = i == 1 ? nullptr : Text("755");
        c.pPhoneArray->pPhone[i].pstrPhone = Text("26000000");
        c.pPhoneArray->pPhone[i].pstrExtend = Text("");
    }
    return c;
}

TEST(QPKernelRecords, ContactFreesEveryPartAndClears)
{
    CONTACT_PERSON c = Filled(2);
    vlqp::FreeContactPerson(&c);
    EXPECT_EQ(c.pstrUsr, nullptr);
    EXPECT_EQ(c.pPhoneArray, nullptr);
    EXPECT_EQ(c.uOrgID, 0);
    EXPECT_EQ(c.nContactType, 0);

    // Parts the host did not fill: no name, an array without entries, entries without a block.
    CONTACT_PERSON partial {};
    partial.pstrDepartment = WideText(L"销售部");
    partial.pPhoneArray = static_cast<PHONE_ARRAY*>(std::calloc(1, sizeof(PHONE_ARRAY)));
    partial.pPhoneArray->nPhoneCount = 3;
    vlqp::FreeContactPerson(&partial);
    EXPECT_EQ(partial.pPhoneArray, nullptr);
    vlqp::FreeContactPerson(nullptr);
}

// A party as the call windows keep it: every text, the phone and the phone list their own.
TEST(QPKernelRecords, PartyCopiesAreDeepAndBoundedOnlyWhenTold)
{
    CONTACT_PERSON filled = Filled(2);
    PHONE_INFO phone {3, Text("86"), nullptr, Text("13800138000123456789012"), Text("")};
    std::wstring name(70, L'名');
    CALL_PARTY_INFO party {};
    party.uOrgID = 5;
    party.nDefaultPhoneNum = 1;
    party.pstrUsr = name.data();
    party.pstrLocate = const_cast<LPWSTR>(L"深圳");
    party.pPhone = &phone;
    party.pPhoneArray = filled.pPhoneArray;

    vlqp::CCallPartyInfo whole;
    ASSERT_TRUE(vlqp::CopyCallPartyInfo(whole.get(), &party));
    EXPECT_EQ(whole->uOrgID, 5);
    EXPECT_EQ(whole->nDefaultPhoneNum, 1);
    EXPECT_EQ(std::wstring(whole->pstrUsr), name);
    EXPECT_NE(whole->pstrUsr, name.data());
    EXPECT_STREQ(whole->pPhone->pstrPhone, "13800138000123456789012");
    EXPECT_EQ(whole->pPhone->pstrArea, nullptr);
    EXPECT_STREQ(whole->pPhone->pstrExtend, "");
    ASSERT_NE(whole->pPhoneArray, nullptr);
    ASSERT_EQ(whole->pPhoneArray->nPhoneCount, 2);
    EXPECT_NE(whole->pPhoneArray->pPhone, filled.pPhoneArray->pPhone);
    EXPECT_EQ(whole->pPhoneArray->pPhone[1].pstrArea, nullptr);
    EXPECT_EQ(whole->pstrOrgName, nullptr);

    vlqp::CCallPartyInfo bounded;
    ASSERT_TRUE(vlqp::CopyCallPartyInfo(bounded.get(), &party, {20, 62}));
    EXPECT_EQ(strlen(bounded->pPhone->pstrPhone), 20u);
    EXPECT_EQ(wcslen(bounded->pstrUsr), 62u);
    EXPECT_STREQ(bounded->pPhoneArray->pPhone[0].pstrArea, "755");

    // A party without a phone gets a zero-filled one; a null source is refused.
    party.pPhone = nullptr;
    party.pPhoneArray = nullptr;
    vlqp::CallPartyInfoPtr bare(vlqp::NewRecord<CALL_PARTY_INFO>());
    ASSERT_TRUE(vlqp::CopyCallPartyInfo(bare.get(), &party));
    ASSERT_NE(bare->pPhone, nullptr);
    EXPECT_EQ(bare->pPhone->pstrPhone, nullptr);
    EXPECT_EQ(bare->pPhoneArray, nullptr);
    CALL_PARTY_INFO empty {};
    empty.uOrgID = 9;
    EXPECT_FALSE(vlqp::CopyCallPartyInfo(&empty, nullptr));
    EXPECT_EQ(empty.uOrgID, 0) << "the target is zero-filled";
    EXPECT_FALSE(vlqp::CopyPhoneInfo(nullptr, &phone));

    CALL_PARTY_ARRAY parties {1, 9, 1, &party};
    vlqp::CallPartyArrayPtr partiesCopy(vlqp::NewRecord<CALL_PARTY_ARRAY>());
    ASSERT_TRUE(vlqp::CopyCallPartyArray(partiesCopy.get(), &parties));
    EXPECT_EQ(partiesCopy->iMakeType, 0);
    ASSERT_EQ(partiesCopy->nCallPartyCount, 1);
    EXPECT_STREQ(partiesCopy->pCallPartyInfo[0].pstrLocate, L"深圳");

    std::free(phone.pstrCountry);
    std::free(phone.pstrPhone);
    std::free(phone.pstrExtend);
    vlqp::FreeContactPerson(&filled);
}

// A dial record built by hand from malloc'd parts goes back with one call.
// A kept party's place or name changes in place: the old text goes, the new one is the record's own.
TEST(QPKernelRecords, ReplacedTextsAreTheRecordsOwnAndTheOldOnesFreed)
{
    vlqp::CCallPartyInfo party;
    std::wstring place = L"广东深圳";
    EXPECT_TRUE(vlqp::ReplaceText(party->pstrLocate, place.c_str()));
    place.assign(place.size(), L'x');
    ASSERT_NE(party->pstrLocate, nullptr);
    EXPECT_EQ(std::wstring(party->pstrLocate), L"广东深圳");
    EXPECT_TRUE(vlqp::ReplaceText(party->pstrLocate, L"分机号"));
    EXPECT_EQ(std::wstring(party->pstrLocate), L"分机号");
    EXPECT_TRUE(vlqp::ReplaceText(party->pstrLocate, L""));
    ASSERT_NE(party->pstrLocate, nullptr); // an empty text stays a text
    EXPECT_EQ(std::wstring(party->pstrLocate), L"");
    party->pstrUsr = WideText(L"张伟");
    EXPECT_TRUE(vlqp::ReplaceText(party->pstrUsr, nullptr));
    EXPECT_EQ(party->pstrUsr, nullptr);
}

TEST(QPKernelRecords, DialRecordsFreeEveryCallee)
{
    auto* callees = vlqp::NewRecord<MAKE_CALL_ARRAY>();
    callees->nMakeCallCount = 2;
    callees->pMakeCallInfo = static_cast<MAKE_CALL_INFO*>(std::calloc(2, sizeof(MAKE_CALL_INFO)));
    bool ok = true;
    callees->pMakeCallInfo[0].pstrContactPersonName = vlqp::CopyText(L"未命名", 10, ok);
    callees->pMakeCallInfo[0].pPhone = vlqp::NewRecord<PHONE_INFO>();
    callees->pMakeCallInfo[0].pPhone->pstrPhone = Text("26000000");
    EXPECT_TRUE(ok);
    vlqp::FreeMakeCallArray(callees);
    vlqp::FreeMakeCallArray(nullptr);
    vlqp::FreeCallPartyArray(nullptr);
    vlqp::FreePhoneArray(nullptr);
    vlqp::FreePhoneInfo(nullptr);
    vlqp::ClearCallPartyInfo(nullptr);
}

TEST(QPKernelRecords, SessionBlockIsFreedAsOne)
{
    SESSION_ARRAY sessions {2, static_cast<SESSION_INFO*>(CoTaskMemAlloc(2 * sizeof(SESSION_INFO)))};
    vlqp::FreeSessionArray(&sessions);
    EXPECT_EQ(sessions.pSessionInfo, nullptr);
    EXPECT_EQ(sessions.nSessionCount, 0);
    vlqp::FreeSessionArray(nullptr);
}

TEST(QPKernelRecords, OwnersMoveTheirContactAndFreeItOnce)
{
    vlqp::CContactPerson first;
    *first.Receive() = Filled(1);
    vlqp::CContactPerson second(std::move(first));
    EXPECT_EQ(first->pPhoneArray, nullptr);
    ASSERT_NE(second->pPhoneArray, nullptr);
    EXPECT_STREQ(second->pPhoneArray->pPhone[0].pstrPhone, "26000000");
    vlqp::CContactPerson third;
    *third.Receive() = Filled(2);
    third = std::move(second); // third's own contact is freed first
    EXPECT_EQ(third->pPhoneArray->nPhoneCount, 1);
    CONTACT_PERSON given = third.Detach();
    EXPECT_EQ(third->pstrUsr, nullptr);
    vlqp::FreeContactPerson(&given);
}

} // namespace

// The call windows and the quick-dial flow compare an action's answer and an event's source
// against these names; the numbers are the call-control library's, the platform's and the engine's.
TEST(QPKernelContract, ActionAnswersAndSourcesHoldTheirNumbers)
{
    vltest::ExpectFixedCodes({
        VL_FIXED_CODE(eQPAction_Answered, 0),
        VL_FIXED_CODE(eQPAction_ExecutionFailed, 1),
        VL_FIXED_CODE(eQPAction_ParameterError, 2),
        VL_FIXED_CODE(eQPAction_StateError, 3),
        VL_FIXED_CODE(eQPAction_MemoryError, 4),
        VL_FIXED_CODE(eQPAction_NetworkError, 5),
        VL_FIXED_CODE(eQPAction_TimedOut, 6),
        VL_FIXED_CODE(eQPAction_LengthError, 7),
        VL_FIXED_CODE(eQPAction_SessionUnknown, 100),
        VL_FIXED_CODE(eQPAction_DataExists, 101),
        VL_FIXED_CODE(eQPAction_Exception, 998),
        VL_FIXED_CODE(eQPAction_NoAnswer, 999),
        VL_FIXED_CODE(eQPPlatform_Succeeded, 1),
        VL_FIXED_CODE(eQPPlatform_LinesFull, 2),
        VL_FIXED_CODE(eQPPlatform_ExecutionFailed, 3),
        VL_FIXED_CODE(eQPSourceHostMessage, 3),
    });
}
