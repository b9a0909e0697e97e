// Call records: storing with the multi-party description rule, deleting conversations,
// keeping contacts in step, the lists by condition and the party list of the history view.
#include "db_fixture.h"

#include <cstdio>

using namespace dbtest;

namespace {

struct Call {
    int type = eCommType_CallOut;
    LONG org = 5;
    LONG contact = 0;
    int kind = eLinkmanType_Stranger;
    std::wstring name = L"";
    std::wstring number = L"100";
    int64_t ticket = 0;
    std::wstring description = L"";
    std::wstring time = L"2015-06-01 10:00:00";
};

class CallsTest : public DbTest {
protected:
    LONG Add(const Call& c, const wchar_t* account = L"u1")
    {
        tagCommRecord r {};
        r.eCommType = emCommType(c.type);
        r.nOrgServerID = c.org;
        r.nLMServerID = c.contact;
        r.eLinkmanType = emLinkmanType(c.kind);
        r.pLinkmanName = const_cast<LPWSTR>(c.name.c_str());
        r.pCalledPhone = const_cast<LPWSTR>(c.number.c_str());
        r.nCallTicketID = c.ticket;
        r.pTalkingResult = const_cast<LPWSTR>(c.description.c_str());
        r.pLocalDateTime = const_cast<LPWSTR>(c.time.c_str());
        LONG ok = -1;
        Db().AddCommRecord(Bstr(account), &r, &ok);
        return ok;
    }
    static std::wstring Time(int i)
    {
        wchar_t buf[32];
        std::swprintf(buf, 32, L"2015-06-%02d %02d:%02d:00", 1 + i / 1440, (i / 60) % 24, i % 60);
        return buf;
    }
    std::string Description(int64_t ticket)
    {
        return Raw().Text("select F_DESCRIPTION from TXRT_RECORD where F_TYPE=5 and F_IORID=" + std::to_string(ticket));
    }
    // The numbers of the party list, newest first.
    std::vector<std::wstring> PartyList(LONG org = 0)
    {
        tagCommRecordArray list {};
        Db().GetCommRecordByOrgID(Bstr(L"u1"), org, &list);
        std::vector<std::wstring> numbers;
        for (int i = 0; i < list.nCount; ++i)
            numbers.push_back(W(list.pCommRecord[i].pCalledPhone));
        Free(list);
        return numbers;
    }
    std::vector<int> Types(const tagGetCommRec_Condition& c)
    {
        tagCommRecordArray list {};
        Db().GetCommRecord(&c, &list);
        std::vector<int> types;
        for (int i = 0; i < list.nCount; ++i)
            types.push_back(list.pCommRecord[i].eCommType);
        Free(list);
        return types;
    }
};

} // namespace

TEST_F(CallsTest, MemberNamesJoinTheMultiPartyDescription)
{
    Call conference {.type = eCommType_MultipCall, .number = L"conf", .ticket = 77, .description = L"A"};
    ASSERT_EQ(Add(conference), 1);
    Call member {.name = L"B", .number = L"200", .ticket = 77, .description = L"Mult"};
    ASSERT_EQ(Add(member), 1);
    EXPECT_EQ(Description(77), Utf8(L"A、B"));
    ASSERT_EQ(Add(member), 1); // a name already there
    EXPECT_EQ(Description(77), Utf8(L"A、B"));
    Call unnamed = member;
    unnamed.name = L"";
    ASSERT_EQ(Add(unnamed), 1);
    Call incoming = member;
    incoming.type = eCommType_CallIn;
    incoming.name = L"C";
    ASSERT_EQ(Add(incoming), 1);
    EXPECT_EQ(Description(77), Utf8(L"A、B"));

    Call empty {.type = eCommType_MultipCall, .number = L"conf2", .ticket = 78};
    ASSERT_EQ(Add(empty), 1);
    Call quoted {.name = L"O'Neil", .number = L"300", .ticket = 78, .description = L"Mult"};
    ASSERT_EQ(Add(quoted), 1);
    EXPECT_EQ(Description(78), Utf8(L"、O'Neil"));

    Call lonely {.name = L"D", .ticket = 79};
    ASSERT_EQ(Add(lonely), 1);
    EXPECT_EQ(Raw().Int("select count(*) from TXRT_RECORD where F_IORID=79"), 1);
}

TEST_F(CallsTest, NamesAndNumbersThatLookLikeSqlAreStoredAsGiven)
{
    const std::wstring texts[] = {L"'; DROP TABLE TXRT_RECORD; --", L"%", L"_", L"Mult' or '1'='1"};
    for (const auto& text : texts) {
        Call c {.name = text, .number = text, .description = text};
        ASSERT_EQ(Add(c, text.c_str()), 1) << Utf8(text);
        tagGetCommRec_Condition cond {};
        cond.eType = eGetCMRec_byPhone;
        cond.eTXType = eCHTXType_TX_MULTYCALL;
        cond.pOAInternalID = const_cast<LPWSTR>(text.c_str());
        cond.pPhoneNumber = const_cast<LPWSTR>(text.c_str());
        tagCommRecordArray list {};
        Db().GetCommRecord(&cond, &list);
        ASSERT_EQ(list.nCount, 1) << Utf8(text);
        EXPECT_EQ(W(list.pCommRecord[0].pLinkmanName), text);
        EXPECT_EQ(W(list.pCommRecord[0].pOAInternalID), text);
        Free(list);
    }
    LONG all = 0;
    Db().GetAllCommRecordCount(&all);
    EXPECT_EQ(all, 4);
}

TEST_F(CallsTest, DeletingAConversation)
{
    Call a {.contact = 3, .kind = 1, .number = L"100", .time = Time(1)};
    Add(a);                                                   // F_INDEX 1
    Call b = a;
    b.type = eCommType_CallIn;
    b.time = Time(2);
    Add(b);                                                   // 2, same party
    Call member = a;
    member.ticket = 50;
    member.description = L"Mult";
    Add(member);                                              // 3, kept
    Call sms = a;
    sms.type = eCommType_SendSM;
    Add(sms);                                                 // 4, another conversation
    Call conf {.type = eCommType_MultipCall, .number = L"conf", .ticket = 50};
    Add(conf);                                                // 5
    Call otherMember {.number = L"300", .ticket = 50, .description = L"Mult"};
    Add(otherMember);                                         // 6

    EXPECT_TRUE(Db().DelCommRecord(Bstr(L"u1"), 1));
    EXPECT_EQ(Raw().Column("select F_INDEX from TXRT_RECORD order by F_INDEX"),
        (std::vector<std::string> {"3", "4", "5", "6"}));
    EXPECT_TRUE(Db().DelCommRecord(Bstr(L"u1"), 5));
    EXPECT_EQ(Raw().Column("select F_INDEX from TXRT_RECORD order by F_INDEX"), (std::vector<std::string> {"4"}));
    EXPECT_FALSE(Db().DelCommRecord(Bstr(L"u1"), 99));
    EXPECT_FALSE(Db().DelCommRecord(Bstr(L"u2"), 4));
    EXPECT_TRUE(Db().DelCommRecord(Bstr(L"u1"), 4));
    EXPECT_EQ(Raw().Int("select count(*) from TXRT_RECORD"), 0);
}

TEST_F(CallsTest, DeleteByIndexReachesAnyAccount)
{
    Add(Call {}, L"u1");
    Add(Call {}, L"u2");
    EXPECT_TRUE(Db().DelCommRecordByIDOrLocalSequence(Bstr(L"u1"), 1, 1, eLinkmanType_Normal, eCommType_CallIn, 2));
    EXPECT_EQ(Raw().Column("select F_OAINTERNALID from TXRT_RECORD"), (std::vector<std::string> {"u1"}));
}

TEST_F(CallsTest, RowsFollowTheAddressBook)
{
    Add(Call {.contact = 0, .kind = eLinkmanType_Other, .number = L"100"});  // 1
    Add(Call {.contact = -1, .kind = eLinkmanType_Other, .number = L"100"}); // 2
    Add(Call {.contact = 8, .kind = eLinkmanType_Stranger, .number = L"200"}); // 3, stranger with local id 8
    Add(Call {.contact = 9, .kind = eLinkmanType_Normal, .name = L"Old", .number = L"300"}); // 4

    EXPECT_TRUE(Db().UpdateCRLMIdAndNameByPhoneNumberAndLMIdIsZero(Bstr(L"u1"), 6, 40, Bstr(L"N'1"), Bstr(L"100")));
    EXPECT_EQ(Raw().Text("select F_ORGSERVERID||','||F_LMSERVERID||','||F_LMTYPE||','||F_LMNAME from TXRT_RECORD "
                         "where F_INDEX=1"),
        "6,40,1,N'1");
    EXPECT_EQ(Raw().Text("select F_LMSERVERID from TXRT_RECORD where F_INDEX=2"), "-1");

    EXPECT_TRUE(Db().UpdateCRStrangerLMIdAndNameByLMLocalIdAndLMType(Bstr(L"u1"), 5, 8, 41, nullptr));
    EXPECT_EQ(Raw().Text("select F_LMSERVERID||','||F_LMTYPE||','||F_LMNAME from TXRT_RECORD where F_INDEX=3"),
        "41,1,");

    EXPECT_TRUE(Db().UpdateCRLMNameByLMID(Bstr(L"u1"), 5, 9, eLinkmanType_Normal, Bstr(L"New")));
    EXPECT_EQ(Raw().Text("select F_LMNAME from TXRT_RECORD where F_INDEX=4"), "New");
    EXPECT_FALSE(Db().UpdateCRLMNameByLMID(Bstr(L"u1"), 5, 0, eLinkmanType_Normal, Bstr(L"x")));

    EXPECT_TRUE(Db().UpdateCRLMIdByTXLoaclSequence(Bstr(L"u1"), 5, 42, 2, Bstr(L"Two")));
    EXPECT_EQ(Raw().Text("select F_LMSERVERID||','||F_LMTYPE from TXRT_RECORD where F_INDEX=2"), "42,1");

    EXPECT_TRUE(Db().ResetCommRecord(Bstr(L"u1"), 5, 9));
    EXPECT_EQ(Raw().Text("select F_LMSERVERID||','||F_LMTYPE||','||F_LMNAME from TXRT_RECORD where F_INDEX=4"),
        "0,3,");
}

TEST_F(CallsTest, CountsAndTicketCheck)
{
    Add(Call {.type = eCommType_CallIn, .ticket = 12}, L"u1");
    Add(Call {}, L"u2");
    LONG n = -1;
    Db().GetCommRecordCountByID(Bstr(L"u1"), &n);
    EXPECT_EQ(n, 1);
    Db().GetCommRecordCountByID(nullptr, &n);
    EXPECT_EQ(n, 2);
    LONG exists = -1;
    Db().IsComTxRecordExist(Bstr(L"u1"), eCommType_CallIn, 12, &exists);
    EXPECT_EQ(exists, 1);
    Db().IsComTxRecordExist(Bstr(L"u1"), eCommType_CallOut, 12, &exists);
    EXPECT_EQ(exists, 0);
    exists = -1;
    Db().IsComTxRecordExist(Bstr(L"u1"), eCommType_CallIn, -12, &exists);
    EXPECT_EQ(exists, 0);
    exists = -1;
    Db().IsComTxRecordExist(Bstr(L""), eCommType_CallIn, 12, &exists);
    EXPECT_EQ(exists, 0);
}

TEST_F(CallsTest, ListsByCondition)
{
    const int types[] = {0, 1, 2, 3, 4, 5};
    int i = 0;
    for (int t : types)
        Add(Call {.type = t, .contact = 9, .kind = 1, .number = L"100", .time = Time(i++)});
    tagGetCommRec_Condition c {};
    c.pOAInternalID = const_cast<LPWSTR>(L"u1");
    c.pPhoneNumber = const_cast<LPWSTR>(L"100");
    c.lOrgServerId = 5;
    c.lLMServerId = 9;
    c.eLinkmanType = eLinkmanType_Register;
    for (auto type : {eGetCMRec_byPhone, eGetCMRec_byLMIDTXType, eGetCMRec_byLMIDandPhoneTXType}) {
        c.eType = type;
        c.eTXType = eCHTXType_TX_SINGLECALL;
        EXPECT_EQ(Types(c), (std::vector<int> {4, 1, 0})) << type; // newest first
        LONG n = 0;
        Db().GetCommRecordCount(&c, &n);
        EXPECT_EQ(n, 3);
        c.eTXType = eCHTXType_TX_MULTYCALL;
        EXPECT_EQ(Types(c), (std::vector<int> {5, 4, 3, 2, 1, 0})) << type;
    }

    c.eType = emGetCMRecType(7);
    tagCommRecordArray untouched {4, nullptr};
    Db().GetCommRecord(&c, &untouched);
    EXPECT_EQ(untouched.nCount, 4);
    LONG n = -3;
    Db().GetCommRecordCount(&c, &n);
    EXPECT_EQ(n, -3);
}

TEST_F(CallsTest, MembersOfAMultiPartyCall)
{
    Add(Call {.type = eCommType_MultipCall, .number = L"conf", .ticket = 60, .time = Time(0)});
    Add(Call {.name = L"A", .number = L"100", .ticket = 60, .description = L"Mult", .time = Time(1)});
    Add(Call {.name = L"A", .number = L"100", .ticket = 60, .description = L"Mult", .time = Time(2)});
    Add(Call {.name = L"B", .number = L"200", .ticket = 60, .description = L"Mult", .time = Time(3)});
    tagGetCommRec_Condition c {};
    c.eType = eGetCMRec_byConfID;
    c.pOAInternalID = const_cast<LPWSTR>(L"u1");
    c.nConfID = 60;
    c.bNoRepeat = 1;
    tagCommRecordArray list {};
    Db().GetCommRecord(&c, &list);
    ASSERT_EQ(list.nCount, 2);
    for (int i = 0; i < list.nCount; ++i)
        EXPECT_NE(list.pCommRecord[i].eCommType, eCommType_MultipCall);
    Free(list);
    c.bNoRepeat = 0;
    EXPECT_EQ(Types(c).size(), 3u);
}

TEST_F(CallsTest, PartyListFoldsAStrangersCallIntoTheNumbersEntry)
{
    Add(Call {.number = L"200", .time = Time(1)});
    Add(Call {.type = eCommType_CallIn, .contact = 0, .kind = eLinkmanType_Stranger, .number = L"100", .time = Time(2)});
    Add(Call {.contact = 7, .kind = eLinkmanType_Register, .number = L"100", .time = Time(3)});
    EXPECT_EQ(PartyList(), (std::vector<std::wstring> {L"100", L"200"}));

    ASSERT_TRUE(Raw().Exec("delete from TXRT_RECORD"));
    Add(Call {.number = L"200", .time = Time(1)});
    Add(Call {.contact = 7, .kind = eLinkmanType_Register, .number = L"100", .time = Time(2)});
    Add(Call {.type = eCommType_CallIn, .contact = 0, .kind = eLinkmanType_Stranger, .number = L"100", .time = Time(3)});
    EXPECT_EQ(PartyList(), (std::vector<std::wstring> {L"100", L"100", L"200"}));
}

TEST_F(CallsTest, PartyListShowsAMultiPartyCallOnceAndHidesItsMembers)
{
    Add(Call {.type = eCommType_MultipCall, .number = L"conf", .ticket = 70, .time = Time(1)});
    Add(Call {.type = eCommType_MultipCall, .number = L"conf", .ticket = 70, .time = Time(2)});
    Add(Call {.name = L"A", .number = L"100", .ticket = 70, .description = L"Mult", .time = Time(3)});
    Add(Call {.name = L"B", .number = L"101", .ticket = 70, .description = L"Mult", .time = Time(4)});
    Add(Call {.type = eCommType_ReceiveSM, .number = L"300", .time = Time(5)});
    Add(Call {.type = eCommType_SendSM, .number = L"300", .time = Time(6)});
    EXPECT_EQ(PartyList(), (std::vector<std::wstring> {L"300", L"conf"}));
}

TEST_F(CallsTest, PartyListHoldsAtMost150Entries)
{
    ASSERT_TRUE(Db().BeginDBTransact());
    for (int i = 0; i < 151; ++i)
        Add(Call {.number = L"n" + std::to_wstring(i), .time = Time(i)});
    ASSERT_TRUE(Db().EndDBTransact());
    auto list = PartyList();
    ASSERT_EQ(list.size(), 150u);
    EXPECT_EQ(list.front(), L"n150");
    EXPECT_EQ(list.back(), L"n1");
}

TEST_F(CallsTest, PartyListOfAnOrganisationTakesItsRowsAndThoseOfNone)
{
    Add(Call {.org = 7, .number = L"a", .time = Time(1)});
    Add(Call {.org = 0, .number = L"b", .time = Time(2)});
    Add(Call {.org = 8, .number = L"c", .time = Time(3)});
    EXPECT_EQ(PartyList(7), (std::vector<std::wstring> {L"b", L"a"}));
    EXPECT_EQ(PartyList(0), (std::vector<std::wstring> {L"c", L"b", L"a"}));

    tagCommRecordArray untouched {3, nullptr};
    EXPECT_FALSE(Db().GetCommRecordByOrgID(Bstr(L"nobody"), 0, &untouched));
    EXPECT_EQ(untouched.pCommRecord, nullptr);
}
