// The engine's pure helpers: text cutting, the user-phone rewrite of a hang-up, the state
// maps and the copies of records handed to other components.

#include "QPEventModule.h"
#include "QPOwned.h"
#include "QPRecords.h"
#include "QPState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HookUserPhone, RewrittenAsTheTicketKeepsIt)
{
    // The short inputs test the edges: "861" has no fourth character, which counts as not "0", so
    // it gets "00"; "86" has an empty rest after the prefix, which leaves just "00860".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"13912345678", "0013912345678"},       // not "86": "00" in front
        {"8613912345678", "008613912345678"},   // "861", fourth character not "0": "00" in front
        {"8675512345678", "0086075512345678"},  // other "86": "00860" + the rest
        {"861012345678", "008601012345678"},    // "8610...": the fourth character is "0"
        {"861", "00861"},
        {"86", "00860"},
        {"", ""},
        {nullptr, ""},
    };
    // Streaming a null char pointer into the failure message is undefined, hence the substitute
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(qpk::RewriteHookUserPhone(c.in), c.out) << (c.in ? c.in : "(null)");

    // The result is cut at 63 characters: the "00" in front takes two, so 61 of the 80 digits
    // remain.
    const std::string longNumber(80, '5');
    EXPECT_EQ(qpk::RewriteHookUserPhone(longNumber.c_str()), "00" + std::string(61, '5'));
}

TEST(CopyText, CutsToTheBufferNeverInsideACharacter)
{
    // Eight bytes hold seven characters and the terminator, so "1234567890" loses its last three.
    char buf[8];
    qpk::CopyText(buf, "1234567890");
    EXPECT_STREQ(buf, "1234567");
    qpk::CopyText(buf, nullptr);
    EXPECT_STREQ(buf, "");
    // "会话" is 6 bytes; a third character would need 3 more than the 7 that fit.
    qpk::CopyText(buf, "会话不存在");
    EXPECT_STREQ(buf, "会话");
    // The limit counts bytes, without a terminator. "ab会" has 2 + 3 bytes: a limit of 4 would
    // split the last character, so it is dropped whole, while 5 keeps everything.
    EXPECT_EQ(qpk::CutText("ab会", 4), "ab");
    EXPECT_EQ(qpk::CutText("ab会", 5), "ab会");
}

TEST(StateMaps, PlatformValuesToStates)
{
    // The index is the platform value. Both maps turn 1, 2, 3 into 2, 3, 1 and differ only for 8
    // and 9, which give 0 in MapA and 8 in MapB.
    const int a[] = {0, 2, 3, 1, 4, 5, 6, 7, 0, 0};
    const int b[] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 8};
    for (int v = 0; v <= 9; ++v) {
        EXPECT_EQ(qpk::MapA(v), a[v]) << v;
        EXPECT_EQ(qpk::MapB(v), b[v]) << v;
    }
    // Values past the tables give -1, which is no state a session can move to.
    EXPECT_EQ(qpk::MapA(10), -1);
    EXPECT_EQ(qpk::MapB(65535), -1);
}

TEST(OwnedPartyArray, CopiesEverythingItPointsAt)
{
    char number[] = "075512345678";
    wchar_t name[] = L"张三";
    PHONE_INFO phone;
    phone.pstrPhone = number;
    // The first entry keeps its null number on purpose: the copy must carry it over as null and
    // not as an empty text.
    PHONE_INFO listed[2];
    listed[1].pstrPhone = number;
    PHONE_ARRAY phones {2, listed};
    CALL_PARTY_INFO parties[2];
    parties[1].uWhoIsCall = 1;
    parties[1].pstrUsr = name;
    parties[1].pPhone = &phone;
    parties[1].pPhoneArray = &phones;
    CALL_PARTY_ARRAY array {1, 0, 2, parties};

    auto copy = qpk::OwnedPartyArray::Copy(array);
    // The sources are changed after the copy. A copy that only took over the pointers would now
    // show the "X".
    number[0] = 'X';
    name[0] = L'X';
    const CALL_PARTY_ARRAY& c = copy->array;
    ASSERT_EQ(c.nCallPartyCount, 2);
    EXPECT_EQ(c.iMakeType, 1);
    EXPECT_STREQ(c.pCallPartyInfo[1].pstrUsr, L"张三");
    EXPECT_STREQ(c.pCallPartyInfo[1].pPhone->pstrPhone, "075512345678");
    ASSERT_EQ(c.pCallPartyInfo[1].pPhoneArray->nPhoneCount, 2);
    EXPECT_EQ(c.pCallPartyInfo[1].pPhoneArray->pPhone[0].pstrPhone, nullptr);
    EXPECT_STREQ(c.pCallPartyInfo[1].pPhoneArray->pPhone[1].pstrPhone, "075512345678");
    EXPECT_EQ(c.pCallPartyInfo[0].pPhone, nullptr);

    // A count that is not positive, or parties without their array, copy as none.
    CALL_PARTY_ARRAY odd {0, 0, -3, parties};
    EXPECT_EQ(qpk::OwnedPartyArray::Copy(odd)->array.nCallPartyCount, 0);
    CALL_PARTY_ARRAY missing {0, 0, 2, nullptr};
    EXPECT_EQ(qpk::OwnedPartyArray::Copy(missing)->array.pCallPartyInfo, nullptr);
}

TEST(PhoneText, KeepsAbsentTextsAbsent)
{
    // The country is left unset and the number is an empty string. The first must come back as
    // null, the second as a non-null pointer to "".
    PHONE_INFO in;
    in.nPhoneType = 2;
    char area[] = "0755";
    char number[] = "";
    in.pstrArea = area;
    in.pstrPhone = number;
    qpk::PhoneText p = qpk::PhoneText::From(in);
    PHONE_INFO v = p.View();
    EXPECT_EQ(v.nPhoneType, 2);
    EXPECT_EQ(v.pstrCountry, nullptr);
    EXPECT_STREQ(v.pstrArea, "0755");
    ASSERT_NE(v.pstrPhone, nullptr);
    EXPECT_STREQ(v.pstrPhone, "");
}

} // namespace
