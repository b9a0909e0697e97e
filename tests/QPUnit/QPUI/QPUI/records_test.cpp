// Copies of the engine's records and the windows' member records, phone lists and the
// call-result texts.
#include "DataProc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qpui;

namespace {

// Maps null to "<null>", since building a std::string from a null pointer is undefined; a null
// field then compares and prints as something different from an empty one.
std::string S(const char* s)
{
    return s ? s : "<null>";
}

// The record only borrows the texts, so they must outlive it. The casts are there because the
// fields are plain char*. pstrCountry is not set here; a test that needs it sets it afterwards.
PHONE_INFO Phone(int type, const char* area, const char* number, const char* ext = nullptr)
{
    PHONE_INFO p;
    p.nPhoneType = type;
    p.pstrArea = const_cast<char*>(area);
    p.pstrPhone = const_cast<char*>(number);
    p.pstrExtend = const_cast<char*>(ext);
    return p;
}

TEST(Records, PartyWithoutPhoneGetsAZeroFilledPhone)
{
    CALL_PARTY_INFO party;
    party.uWhoIsCall = 1;
    party.pstrUsr = const_cast<wchar_t*>(L"张三");
    CALL_PARTY_INFO copy;
    auto& proc = CDataProc::Instance();
    // party.pPhone was never set. The copy is still expected to carry a phone record, with type 0
    // and null parts, so a reader may follow copy.pPhone without testing it. pPhoneArray gets no
    // such placeholder and stays null.
    ASSERT_EQ(1, proc.CopyCallPartyInfo(&copy, &party));
    ASSERT_NE(nullptr, copy.pPhone);
    EXPECT_EQ(0, copy.pPhone->nPhoneType);
    EXPECT_EQ(nullptr, copy.pPhone->pstrPhone);
    EXPECT_EQ(nullptr, copy.pPhone->pstrArea);
    EXPECT_EQ(nullptr, copy.pPhoneArray);
    EXPECT_EQ(std::wstring(L"张三"), copy.pstrUsr);
    // Equal text at a different address shows that the copy holds characters of its own and not
    // the source's pointer.
    EXPECT_NE(party.pstrUsr, copy.pstrUsr);
    vlqp::ClearCallPartyInfo(&copy);
}

TEST(Records, ArrayCopyDropsMakeTypeAndReserved)
{
    PHONE_INFO phone = Phone(0, "010", "12345678");
    CALL_PARTY_INFO parties[2];
    parties[1].uWhoIsCall = 1;
    parties[1].pPhone = &phone;
    CALL_PARTY_ARRAY array;
    // Both values are non-zero on purpose: a 0 in the copy can then only mean that the field was
    // not carried over.
    array.iMakeType = 1;
    array.nReserved = 77;
    array.nCallPartyCount = 2;
    array.pCallPartyInfo = parties;
    auto& proc = CDataProc::Instance();
    // Made with New because FreeCallPartyArray takes the whole record, whereas the single parties
    // in the other tests live on the stack and are only cleared.
    CALL_PARTY_ARRAY* copy = CDataProc::New<CALL_PARTY_ARRAY>();
    ASSERT_EQ(1, proc.CopyCallPartyArray(copy, &array));
    EXPECT_EQ(0, copy->iMakeType);
    EXPECT_EQ(0, copy->nReserved);
    ASSERT_EQ(2, copy->nCallPartyCount);
    EXPECT_EQ("12345678", S(copy->pCallPartyInfo[1].pPhone->pstrPhone));
    EXPECT_NE(phone.pstrPhone, copy->pCallPartyInfo[1].pPhone->pstrPhone);
    vlqp::FreeCallPartyArray(copy);
}

TEST(Records, CopiesAreBounded)
{
    // 40 digits and 100 characters both exceed the limits. The copies must come out exactly
    // kPhonePartChars and kNameChars long, so the limits count characters without the terminator,
    // which strlen and wcslen rely on.
    std::string longNumber(40, '9');
    PHONE_INFO phone = Phone(0, "0755", longNumber.c_str());
    std::wstring longName(100, L'名');
    CALL_PARTY_INFO party;
    party.pPhone = &phone;
    party.pstrUsr = longName.data();
    CALL_PARTY_INFO copy;
    auto& proc = CDataProc::Instance();
    proc.CopyCallPartyInfo(&copy, &party);
    EXPECT_EQ(CDataProc::kPhonePartChars, strlen(copy.pPhone->pstrPhone));
    EXPECT_EQ(CDataProc::kNameChars, wcslen(copy.pstrUsr));
    vlqp::ClearCallPartyInfo(&copy);
}

TEST(Records, NullSourcesAndTargets)
{
    auto& proc = CDataProc::Instance();
    PHONE_INFO p = Phone(3, "1", "2");
    EXPECT_EQ(0, proc.CopyPhoneInfo(nullptr, &p));
    EXPECT_EQ(0, proc.CopyPhoneInfo(&p, nullptr));
    // p held type 3 and area "1" before the call, so these values show that a null source clears
    // the target as well as returning 0.
    EXPECT_EQ(0, p.nPhoneType);
    EXPECT_EQ(nullptr, p.pstrArea);
    // Nothing is returned to compare; the release functions pass by accepting null without
    // failing.
    vlqp::FreeCallPartyInfo(nullptr);
    proc.FreeSCallMemberList(nullptr);
    vlqp::FreeMakeCallArray(nullptr);
}

// The wide counterpart of S. The table below depends on it to tell an absent part left null from
// one given as an empty string.
std::wstring W(const wchar_t* s)
{
    return s ? s : L"<null>";
}

// An engine phone as the services and the bus take it: wide parts of the holder's own, with the
// type asked for; absent parts null, or empty for the services that read every part.
TEST(Records, ServicePhonesOfEnginePhones)
{
    // The phone's own type is 6 while the first row asks for 0, so the result must take the
    // argument's type. The extension stays null, which lets rows one and two show both treatments
    // of an absent part.
    PHONE_INFO phone = Phone(6, "0755", "26000000");
    phone.pstrCountry = const_cast<char*>("86");
    const struct {
        const char* name;
        const PHONE_INFO* phone;
        INT type;
        CDataProc::AbsentParts absent;
        const wchar_t* country;
        const wchar_t* area;
        const wchar_t* number;
        const wchar_t* extension;
    } cases[] = {
        {"parts copied, the type as asked", &phone, 0, CDataProc::eAbsentNull, L"86", L"0755", L"26000000", L"<null>"},
        {"an absent part empty", &phone, 6, CDataProc::eAbsentEmpty, L"86", L"0755", L"26000000", L""},
        {"no phone, no parts", nullptr, 3, CDataProc::eAbsentNull, L"<null>", L"<null>", L"<null>", L"<null>"},
        {"no phone, four empty parts", nullptr, 0, CDataProc::eAbsentEmpty, L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlsm::CServicePhone made = CDataProc::ServicePhoneOf(c.phone, c.type, c.absent);
        EXPECT_EQ(made->nPhoneType, c.type);
        EXPECT_EQ(W(made->pstrCountry), c.country);
        EXPECT_EQ(W(made->pstrArea), c.area);
        EXPECT_EQ(W(made->pstrPhone), c.number);
        EXPECT_EQ(W(made->pstrExtend), c.extension);
    }
}

TEST(Records, MemberListBecomesTheDialRecord)
{
    PHONE_INFO phone = Phone(0, "010", "12345678");
    CALL_PARTY_INFO party;
    party.uOrgID = 9;
    party.uContactPersonID = 4;
    party.nContactType = 2;
    party.pstrUsr = const_cast<wchar_t*>(L"李四");
    party.pPhone = &phone;
    auto& proc = CDataProc::Instance();
    tagSCallMember member;
    ASSERT_EQ(1, proc.MakeMemberFromParty(&member, &party));
    // Session and duration have no source in the party, so they are set on the member by hand, and
    // both must then reach the dial record.
    member.lSessionID = 12;
    member.uMaxDur = 3600;
    // The list merely points at the stack member. That is why the end of the test clears the
    // member itself and does not hand the list to FreeSCallMemberList.
    tagSCallMemberList list {0, 1, &member};
    MAKE_CALL_ARRAY* array = CDataProc::New<MAKE_CALL_ARRAY>();
    ASSERT_EQ(1, proc.MemberListToMakeCallArray(array, &list));
    ASSERT_EQ(1, array->nMakeCallCount);
    const MAKE_CALL_INFO& info = array->pMakeCallInfo[0];
    EXPECT_EQ(12, info.iSessionID);
    EXPECT_EQ(9, info.nOrgId);
    EXPECT_EQ(4u, info.uContactPersonID);
    EXPECT_EQ(3600, info.uMaxDur);
    EXPECT_EQ(2, info.nContactType);
    EXPECT_EQ(std::wstring(L"李四"), info.pstrContactPersonName);
    EXPECT_EQ("12345678", S(info.pPhone->pstrPhone));
    vlqp::FreeMakeCallArray(array);
    proc.ClearSCallMember(&member);
}

TEST(Records, PhoneListsPutTheExtensionFirst)
{
    // The type 6 entry stands second in the array and must come out first in the list, so the
    // order of the array is not simply kept.
    PHONE_INFO phones[] = {Phone(1, "010", "11111111"), Phone(6, nullptr, "2")};
    phones[1].pstrCountry = nullptr;
    PHONE_ARRAY array {2, phones};
    std::list<tagPhoneInfoNode> list;
    auto& proc = CDataProc::Instance();
    proc.PhoneArrayToList(list, &array);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(6, list.front().nPhoneType);
    EXPECT_EQ(L"2", list.front().strPhoneNumber);
    EXPECT_EQ(L"", list.front().strAreaCode); // a null part reads as empty
    EXPECT_EQ(L"11111111", list.back().strPhoneNumber);
    // A null array leaves the list as it was: the two entries are neither cleared nor doubled.
    proc.PhoneArrayToList(list, nullptr);
    EXPECT_EQ(2u, list.size());
}

// Letter case does not matter ("ubusy" and "Ubusy" agree), but the whole keyword must match:
// "Busy" gives nothing although "ABusy" and "UBusy" have texts. Unknown, empty and null keywords
// give an empty text.
TEST(Records, CallResultTexts)
{
    const struct {
        const char* keyword;
        const wchar_t* text;
    } cases[] = {
        {"ubusy", L"对方正在通话中"},
        {"Ubusy", L"对方正在通话中"},
        {"Busy", L""},
        {"UNoAnswer", L"对方无应答"},
        {"ABusy", L"接听话机正在通话中"},
        {"invalidphone", L"呼叫失败。"},
        {"Talk", L""},
        {"NetInterrupt", L"网络中断"},
        {"", L""},
        {nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.text), CDataProc::GetCallResultText(c.keyword)) << S(c.keyword);
}

} // namespace

namespace {

// The tests use strShowNumber as a label, to see which of several entries with the same number
// survived.
tagPhoneInfoNode Node(LONG type, const wchar_t* area, const wchar_t* number, const wchar_t* show = L"")
{
    tagPhoneInfoNode n;
    n.nPhoneType = type;
    n.strAreaCode = area;
    n.strPhoneNumber = number;
    n.strShowNumber = show;
    return n;
}

TEST(Records, DuplicatePhonesKeepTheLastOne)
{
    auto& proc = CDataProc::Instance();
    // Entries one and three share area and number but differ in type (1 and 2), so type does not
    // count in the comparison. A goes and A' stays in its later place, which leaves B, A'.
    std::list<tagPhoneInfoNode> list {Node(1, L"010", L"12345678", L"A"), Node(0, L"", L"13800138000", L"B"),
        Node(2, L"010", L"12345678", L"A'")};
    proc.RemoveDuplicatePhones(list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(L"B", list.front().strShowNumber);
    EXPECT_EQ(L"A'", list.back().strShowNumber);
}

TEST(Records, TheExtensionMovesToTheHeadWithItsNumberPartsOnly)
{
    auto& proc = CDataProc::Instance();
    // No number occurs twice here, so only the reordering acts: the type 6 entry moves from the
    // back to the front and loses its label "sub", while the other entry keeps "work".
    std::list<tagPhoneInfoNode> list {Node(1, L"010", L"12345678", L"work"), Node(6, L"", L"2", L"sub")};
    proc.RemoveDuplicatePhones(list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(6, list.front().nPhoneType);
    EXPECT_EQ(L"2", list.front().strPhoneNumber);
    EXPECT_EQ(L"", list.front().strShowNumber);
    EXPECT_EQ(L"work", list.back().strShowNumber);
}

} // namespace
