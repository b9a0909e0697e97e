// Short-message pages, lists by condition and counts.
#include "db_fixture.h"

#include <cstdio>

using namespace dbtest;

namespace {

// A text inside single quotes of a test's own SQL.
std::string Quoted(std::string text)
{
    // The step of 2 passes the inserted quote and the one it doubles; a step of 1 would find the
    // same quote again without end. "it's" becomes "it''s".
    for (size_t i = 0; (i = text.find('\'', i)) != std::string::npos; i += 2)
        text.insert(i, 1, '\'');
    return text;
}

// Put writes rows past the visitor and Cond builds a condition that matches Put's usual row, so a
// test varies just the value it is about.
class SmsListTest : public DbTest {
protected:
    // Inserts a message straight into the file (the rows a page reads).
    void Put(int type, const char* number, LONG contact, const std::string& server, const std::string& content = "x",
        const std::string& id = "", const std::string& local = "2015-06-01 10:00:00", int read = 0, LONG org = 5,
        const char* account = "u1")
    {
        // Only the content is escaped; the other texts go into the statement as given and must
        // hold no single quote. The server time may be empty or nonsense, which the ordering test
        // relies on.
        std::string sql = "insert into TSMESSAGE(F_OAINTERNALID,F_MESSAGETYPE,F_IOFLAG,F_MESSAGEID,F_ORGSERVERID,"
                          "F_LMSERVERID,F_BILLID,F_PHONENUMBER,F_CONTENT,F_LDATETIME,F_SDATETIME,F_FIXEDDATETIME,"
                          "F_STATUSFLAG,F_READ) values('"
            + std::string(account) + "'," + std::to_string(type) + ",0,'" + id + "'," + std::to_string(org) + ","
            + std::to_string(contact) + ",0,'" + number + "','" + Quoted(content) + "','" + local + "','" + server + "','',0,"
            + std::to_string(read) + ")";
        // A failed assertion leaves Put alone, not the test that called it.
        ASSERT_TRUE(Raw().Exec(sql)) << sql;
    }
    // Gives the time i seconds after 10:00, so 75 becomes 10:01:15. Zero padding makes text order
    // equal time order, and i must stay below 3600 to remain a valid time.
    static std::string Time(int i)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "2015-06-01 10:%02d:%02d", i / 60, i % 60);
        return buf;
    }
    // Fills the fields of every selector at once, so one builder serves them all. Despite its
    // name, nEndNum takes the page length: start 40 with 20 asks for rows 40 to 59.
    static tagGetSMRec_Condition Cond(emGetSMRecType type, int kind, int start = 0, int size = 100)
    {
        tagGetSMRec_Condition c {};
        c.nStartNum = start;
        c.nEndNum = size;
        c.lOrgServerId = 5;
        c.lLMServerId = 9;
        c.nMessageType = kind;
        c.eType = type;
        c.pOAInternalID = const_cast<LPWSTR>(L"u1");
        c.pPhoneNumber = const_cast<LPWSTR>(L"13800138000");
        c.ptMinRecordTime = const_cast<LPWSTR>(L"2015-01-01 00:00:00");
        c.ptMaxRecordTime = const_cast<LPWSTR>(L"2016-01-01 00:00:00");
        c.pMsgContant = const_cast<LPWSTR>(L"x");
        return c;
    }
    // The kinds of the listed rows, in list order.
    std::vector<int> Kinds(const tagGetSMRec_Condition& c)
    {
        // The array starts zeroed, so a call that refuses the condition and writes nothing comes
        // out as an empty vector.
        tagComSMessageArray list {};
        Db().SM_GetRecordList(&c, &list);
        std::vector<int> kinds;
        for (int i = 0; i < list.nCount; ++i)
            kinds.push_back(list.pSMessageInfo[i].nMessageType);
        Free(list);
        return kinds;
    }
};

} // namespace

TEST_F(SmsListTest, PagesOfTwentyOverFortyFiveRows)
{
    // Server times rise with i, so the row at offset n of the ordered list is "id" followed by n.
    for (int i = 0; i < 45; ++i)
        Put(0, "13800138000", 9, Time(i), "x", "id" + std::to_string(i));
    struct Case {
        // With 45 rows, offset 40 leaves 45 - 40 = 5. Offsets 45 and 100 lie at and past the end
        // and give an empty page, not an error.
        int offset;
        int expected;
    } cases[] = {{0, 20}, {20, 20}, {40, 5}, {45, 0}, {100, 0}};
    for (const auto& c : cases) {
        auto cond = Cond(eGetSMRec_byPhone, 0, c.offset, 20);
        tagComSMessageArray list {};
        Db().SM_GetRecordList(&cond, &list);
        EXPECT_EQ(list.nCount, c.expected) << "offset " << c.offset;
        if (c.expected > 0) {
            EXPECT_EQ(W(list.pSMessageInfo[0].pMessageId), L"id" + std::to_wstring(c.offset));
            EXPECT_EQ(list.pSMessageInfo[0].bIsSendFlag, 0);
        }
        Free(list);

        tagComSMessageArray byPhone {};
        // The same window asked through separate arguments must give the same number of rows as
        // the condition.
        Db().SM_GetRecordListByPhone(UINT(c.offset), 20, Bstr(L"u1"), 5, Bstr(L"13800138000"), 0, &byPhone);
        EXPECT_EQ(byPhone.nCount, c.expected) << "offset " << c.offset;
        Free(byPhone);
    }
    // A page length of 0 gives no rows and no allocated array.
    auto cond = Cond(eGetSMRec_byPhone, 0, 0, 0);
    tagComSMessageArray empty {};
    Db().SM_GetRecordList(&cond, &empty);
    EXPECT_EQ(empty.nCount, 0);
    EXPECT_EQ(empty.pSMessageInfo, nullptr);
}

TEST_F(SmsListTest, KindSelectorsOfTheConditions)
{
    // The kinds go in as 0, 2, 3, 1 with rising times, so the expected lists show time order and
    // cannot be mistaken for an order by kind.
    Put(0, "13800138000", 9, Time(1));
    Put(2, "13800138000", 9, Time(2));
    Put(3, "13800138000", 9, Time(3));
    Put(1, "13800138000", 9, Time(4));
    // By number, 0 and 3 both select the pair of kinds 0 and 3, while 2 selects itself alone and
    // -1 nothing.
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byPhone, 3)), (std::vector<int> {0, 3}));
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byPhone, 0)), (std::vector<int> {0, 3}));
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byPhone, 2)), (std::vector<int> {2}));
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byPhone, -1)), (std::vector<int> {}));
    // By contact, 3 means every kind above 0, hence 2, 3 and 1; 0 and the negative value both give
    // the pair 0 and 3.
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byLMID, 3)), (std::vector<int> {2, 3, 1}));
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byLMID, 0)), (std::vector<int> {0, 3}));
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byLMID, -4)), (std::vector<int> {0, 3}));
    // The searches by content and by time return all four kinds even though kind 0 is asked for.
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byContant, 0)), (std::vector<int> {0, 2, 3, 1}));
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byDataTime, 0)), (std::vector<int> {0, 2, 3, 1}));
    // The count takes the kinds (0 and 3: two rows), the page every kind: the first two rows.
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byLMIDandPhone, 0)), (std::vector<int> {0, 2}));
    // Here the count covers the kinds above 0, three rows, and the page again takes the first
    // three of any kind: 0, 2, 3.
    EXPECT_EQ(Kinds(Cond(eGetSMRec_byLMIDandPhone, 1)), (std::vector<int> {0, 2, 3}));

    // The counts of the same kinds: kind 0 alone, or above 0.
    UINT n = 0;
    LONG ok = 0;
    Db().SM_GetAllRecordNumByLMServerId(&n, Bstr(L"u1"), 5, 9, 0, &ok);
    EXPECT_EQ(n, 1u);
    Db().SM_GetAllRecordNumByLMServerId(&n, Bstr(L"u1"), 5, 9, 3, &ok);
    EXPECT_EQ(n, 3u);
    Db().SM_GetAllGroupRecordNum(&n, Bstr(L"u1"), 5, 2, &ok);
    EXPECT_EQ(n, 1u);
    // The count by number includes all four kinds, whereas the page by number above never shows
    // more than two of them.
    Db().SM_GetAllRecordNumByPhone(&n, Bstr(L"u1"), 5, Bstr(L"13800138000"), &ok);
    EXPECT_EQ(n, 4u);
}

TEST_F(SmsListTest, InvalidConditionLeavesTheArrayUntouched)
{
    Put(0, "13800138000", 9, Time(1));
    // A count of 7 with a null pointer is a marker: a call that cleared the array would turn it
    // into 0. It must not be passed to Free, as no rows stand behind it.
    tagComSMessageArray list {7, nullptr};
    // Three conditions are refused in turn: a selector value of 5, a null account and a negative
    // start.
    auto bad = Cond(emGetSMRecType(5), 0);
    Db().SM_GetRecordList(&bad, &list);
    EXPECT_EQ(list.nCount, 7);
    auto noAccount = Cond(eGetSMRec_byPhone, 0);
    noAccount.pOAInternalID = nullptr;
    Db().SM_GetRecordList(&noAccount, &list);
    EXPECT_EQ(list.nCount, 7);
    auto negative = Cond(eGetSMRec_byLMID, 0);
    negative.nStartNum = -1;
    Db().SM_GetRecordList(&negative, &list);
    EXPECT_EQ(list.nCount, 7);
}

TEST_F(SmsListTest, RowsWithoutAServerTimeComeFirst)
{
    // The timed row goes in first, so finding it last cannot come from insertion order. Nor does
    // plain text order explain it, since "not a time" sorts after "2015".
    Put(0, "13800138000", 9, Time(5), "x", "timed");
    Put(0, "13800138000", 9, "", "x", "untimed");
    Put(0, "13800138000", 9, "not a time", "x", "garbled");
    tagComSMessageArray list {};
    auto c = Cond(eGetSMRec_byPhone, 0);
    Db().SM_GetRecordList(&c, &list);
    ASSERT_EQ(list.nCount, 3);
    EXPECT_EQ(W(list.pSMessageInfo[2].pMessageId), L"timed");
    Free(list);
}

TEST_F(SmsListTest, UnquotedNumberMatchesWithoutLeadingZeros)
{
    // The number is compared by value here: "00755" and "0755" both find the row stored as "755".
    // Input with anything besides digits finds nothing.
    Put(0, "13800138000", 9, Time(1), "x", "a");
    Put(0, "755", 9, Time(2), "x", "b");
    struct Case {
        const wchar_t* number;
        int expected;
    } cases[] = {
        {L"13800138000", 1},
        {L"013800138000", 1},
        {L"0755", 1},
        {L"00755", 1},
        {L"755", 1},
        {L"0", 0},
        {L"13800138000 or 1=1", 0},
        {L"'; DROP TABLE TSMESSAGE; --", 0},
    };
    for (const auto& c : cases) {
        auto cond = Cond(eGetSMRec_byLMIDandPhone, 0);
        cond.pPhoneNumber = const_cast<LPWSTR>(c.number);
        tagComSMessageArray list {};
        Db().SM_GetRecordList(&cond, &list);
        EXPECT_EQ(list.nCount, c.expected) << Utf8(c.number);
        Free(list);
    }
    // Both rows are still there, so the text with DROP TABLE was never run as a statement.
    EXPECT_EQ(Raw().Int("select count(*) from TSMESSAGE"), 2);
}

TEST_F(SmsListTest, ReadFlagListTakesThreeNumberForms)
{
    // The third row shares its number with the first and differs in its read flag, so its absence
    // from the results shows the flag at work.
    Put(0, "13800138000", 9, Time(1), "x", "plain", "2015-06-01 10:00:02");
    Put(0, "75512345678", 9, Time(2), "x", "fixed", "2015-06-01 10:00:01");
    Put(0, "13800138000", 9, Time(3), "x", "read", "2015-06-01 10:00:03", 1);
    // Stored numbers carry neither prefix: 8613800138000 matches once 86 is taken off,
    // 075512345678 once its zero is, and 13800138000 as it stands.
    struct Case {
        const wchar_t* number;
        std::vector<std::wstring> ids;
    } cases[] = {
        {L"8613800138000", {L"plain"}},
        {L"13800138000", {L"plain"}},
        {L"075512345678", {L"fixed"}},
        {L"13900000000", {}},
    };
    for (const auto& c : cases) {
        tagComSMessageArray list {};
        Db().SM_GetNoReadRecordListByMessageId(Bstr(L"u1"), 5, 9, Bstr(c.number), 0, &list);
        std::vector<std::wstring> ids;
        for (int i = 0; i < list.nCount; ++i)
            ids.push_back(W(list.pSMessageInfo[i].pMessageId));
        EXPECT_EQ(ids, c.ids) << Utf8(c.number);
        Free(list);
    }
}

TEST_F(SmsListTest, SearchesAndTimeRanges)
{
    // Local times are one second apart, which the range checks at the end of the test count on.
    Put(0, "13800138000", 9, Time(1), "buy 100% cotton", "a", "2015-06-01 10:00:01");
    Put(0, "13800138000", 9, Time(2), "it's fine", "b", "2015-06-01 10:00:02");
    Put(0, "13800138000", 9, Time(3), "other", "c", "2015-06-01 10:00:03");

    UINT n = 0;
    LONG ok = 0;
    // The search text works as a LIKE pattern found anywhere in the content: "%" matches all three
    // rows, and "o_h" matches "other" because the underscore stands for the t.
    struct Case {
        const wchar_t* text;
        UINT count;
    } cases[] = {{L"100%", 1}, {L"%", 3}, {L"it's", 1}, {L"'", 1}, {L"o_h", 1}, {L"nothing", 0}};
    for (const auto& c : cases) {
        // The marker 99 proves that a count of 0 is really written.
        n = 99;
        Db().SM_GetRecordCountByContant(&n, Bstr(L"u1"), 5, 9, Bstr(c.text), &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(n, c.count) << Utf8(c.text);
        tagComSMessageArray list {};
        // The list by contact and the list by number must both agree with the count for the same
        // text.
        Db().SM_GetRecordByContant(0, 20, Bstr(L"u1"), 5, 9, 0, Bstr(c.text), &list);
        EXPECT_EQ(UINT(list.nCount), c.count) << Utf8(c.text);
        Free(list);
        Db().SM_GetRecordListByStrangerCantant(0, 20, Bstr(L"u1"), 5, Bstr(L"13800138000"), 0, Bstr(c.text), &list);
        EXPECT_EQ(UINT(list.nCount), c.count) << Utf8(c.text);
        Free(list);
    }

    // A bound equal to a message's local time leaves the message out.
    Db().SM_GetRecordCountByDateTime(&n, Bstr(L"u1"), 5, 9, Bstr(L"2015-06-01 10:00:01"),
        Bstr(L"2015-06-01 10:00:03"), &ok);
    // With bounds at seconds 01 and 03 only the message at 02 lies strictly between them.
    EXPECT_EQ(n, 1u);
    tagComSMessageArray list {};
    Db().SM_GetRecordListByStrangerDataTime(0, 20, Bstr(L"u1"), 5, Bstr(L"13800138000"), 0,
        Bstr(L"2015-06-01 10:00:00"), Bstr(L"2015-06-01 10:00:03"), &list);
    // The lower bound is now second 00, so 01 and 02 are in and 03 stays out.
    EXPECT_EQ(list.nCount, 2);
    Free(list);
}

TEST_F(SmsListTest, MessageIdsOfANumber)
{
    // Message b has another kind, contact and organisation and is still expected: the look-up goes
    // by account and number alone. Message c is left out by its number.
    Put(0, "13800138000", 9, Time(1), "x", "a");
    Put(2, "13800138000", 0, Time(2), "x", "b", "2015-06-01 10:00:00", 0, 6);
    Put(0, "13900139000", 9, Time(3), "x", "c");
    tagStrArray ids {};
    Db().SM_GetOtherMessageIdByMobileNumber(Bstr(L"u1"), Bstr(L"13800138000"), &ids);
    EXPECT_EQ(Texts(ids), (std::vector<std::wstring> {L"a", L"b"}));
    Free(ids);
    // A stale count of 5 must be reset when nothing matches, unlike a refused list condition,
    // which leaves the array as it was.
    ids.nCount = 5;
    Db().SM_GetOtherMessageIdByMobileNumber(Bstr(L"u1"), Bstr(L"10086"), &ids);
    EXPECT_EQ(ids.nCount, 0);
    EXPECT_EQ(ids.pstrArray, nullptr);
}
