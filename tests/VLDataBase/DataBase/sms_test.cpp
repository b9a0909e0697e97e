// The short-message table: insert with number normalisation, changes, moves, deletes and
// single look-ups; values that look like SQL are stored and found as the texts they are.
#include "db_fixture.h"

using namespace dbtest;

namespace {

// The defaults form a complete message, so a test sets just the fields it cares about. The struct
// owns the texts that Add lends to the visitor.
struct Msg {
    std::wstring account = L"u1";
    int type = 0;
    std::wstring id = L"m1";
    LONG org = 5;
    LONG contact = 0;
    std::wstring number = L"13800138000";
    std::wstring content = L"hello";
    std::wstring local = L"2015-06-01 10:00:00";
    std::wstring server = L"2015-06-01 10:00:01";
    int status = 0;
    LONG read = 0;
};

class SmsTest : public DbTest {
protected:
    // The node points into m's strings and lives no longer than this call, so the visitor sees
    // valid pointers while it inserts.
    bool Add(const Msg& m)
    {
        tagComSMessage node {};
        node.pOAInternalID = const_cast<LPWSTR>(m.account.c_str());
        node.nMessageType = m.type;
        node.pMessageId = const_cast<LPWSTR>(m.id.c_str());
        node.lOrgServerId = m.org;
        node.lLMServerId = m.contact;
        node.pPhoneNumber = const_cast<LPWSTR>(m.number.c_str());
        node.pMessageContent = const_cast<LPWSTR>(m.content.c_str());
        node.pLocal = const_cast<LPWSTR>(m.local.c_str());
        node.pServer = const_cast<LPWSTR>(m.server.c_str());
        node.pSetTimer = const_cast<LPWSTR>(L"");
        node.nStatusFlag = m.status;
        node.bIsReadFlag = m.read;
        return Db().SM_AddRecord(&node);
    }
    // The condition is pasted in as SQL; the default "1" is true for every row and counts the
    // whole table.
    long long Count(const std::string& where = "1") { return Raw().Int("select count(*) from TSMESSAGE where " + where); }
};

} // namespace

TEST_F(SmsTest, NumbersAreStoredWithoutLeadingZeroAndCountryPrefix)
{
    // One leading zero or a leading 86 is dropped. In 008613800138000 the first zero goes and the
    // rest still starts with a zero, so its 86 is not at the front and stays. A lone "0" ends up
    // empty.
    struct Case {
        const wchar_t* given;
        const char* stored;
    } cases[] = {
        {L"013800138000", "13800138000"},
        {L"8613800138000", "13800138000"},
        {L"13800138000", "13800138000"},
        {L"075512345678", "75512345678"},
        {L"008613800138000", "08613800138000"}, // only the first zero goes
        {L"0", ""},
        {L"", ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case has an id of its own, so the query reads back the row just added.
        Msg m;
        m.id = L"n" + std::to_wstring(i++);
        m.number = c.given;
        ASSERT_TRUE(Add(m));
        EXPECT_EQ(Raw().Text("select F_PHONENUMBER from TSMESSAGE where F_MESSAGEID='" + Utf8(m.id) + "'"), c.stored)
            << Utf8(c.given);
    }
}

TEST_F(SmsTest, TextsThatLookLikeSqlAreStoredAndFoundExactly)
{
    // Each text is used as content, number and part of the account, and the id carries both kinds
    // of quote, so every one of these fields has to survive SQL punctuation.
    const std::wstring texts[] = {
        L"'; DROP TABLE TSMESSAGE; --",
        L"it's",
        L"100% sure",
        L"under_score",
        L"\"quoted\" and ''doubled''",
        L"中文 ' 引号",
    };
    int i = 0;
    for (const auto& text : texts) {
        Msg m;
        m.id = L"id'" + std::to_wstring(i++) + L"\"";
        m.content = text;
        m.number = text; // a number field too
        m.account = L"acc'" + text;
        ASSERT_TRUE(Add(m)) << Utf8(text);

        tagComSMessage read {};
        LONG ok = 0;
        Db().SM_GetRecordByMessageId(Bstr(m.id), &read, &ok);
        // The rest of the loop reads the returned strings, so a failed look-up has to stop the
        // test here.
        ASSERT_EQ(ok, 1) << Utf8(text);
        EXPECT_EQ(W(read.pMessageContent), text);
        EXPECT_EQ(W(read.pMessageId), m.id);
        EXPECT_EQ(W(read.pOAInternalID), m.account);
        Free(read);

        // The search text is the stored text: found.
        Db().SM_GetSMessageRecordByContent(Bstr(m.account), Bstr(m.id), Bstr(text), &ok);
        // A text with % or _ still finds itself, because as LIKE wildcards these match their own
        // characters as well.
        EXPECT_EQ(ok, 1) << Utf8(text);
    }
    // Six texts make six rows, and the table itself outlives the one that spells DROP TABLE.
    EXPECT_EQ(Count(), 6);
    EXPECT_EQ(Raw().Int("select count(*) from sqlite_master where name='TSMESSAGE'"), 1);
}

TEST_F(SmsTest, SearchTextStaysALikePattern)
{
    Msg a;
    a.content = L"price 100% final";
    ASSERT_TRUE(Add(a));
    LONG ok = 0;
    // The content is "price 100% final". "price_100" matches since the underscore stands for the
    // space, and an empty search matches any content. The last entry is looked for as plain text
    // and is not found.
    struct Case {
        const wchar_t* search;
        LONG found;
    } cases[] = {{L"100%", 1}, {L"%", 1}, {L"_", 1}, {L"", 1}, {L"price_100", 1}, {L"200%", 0}, {L"' or '1'='1", 0}};
    for (const auto& c : cases) {
        Db().SM_GetSMessageRecordByContent(Bstr(L"u1"), Bstr(L"m1"), Bstr(c.search), &ok);
        EXPECT_EQ(ok, c.found) << Utf8(c.search);
    }
}

TEST_F(SmsTest, ChangesByMessageIdTouchEveryRowOfTheId)
{
    // Two rows share the id m1 under accounts u1 and u2; the changes below name no account and so
    // reach both.
    Msg m;
    ASSERT_TRUE(Add(m));
    m.content = L"second";
    m.account = L"u2";
    ASSERT_TRUE(Add(m));

    LONG ok = 0;
    Db().SM_SetRecordStatusAndTimerBySMRequest(0, Bstr(L"m1"), &ok);
    EXPECT_EQ(ok, 1);
    Db().SM_SetRecordStatusAndTimerBySMRequest(3, Bstr(L"m1"), &ok);
    EXPECT_EQ(Count("F_STATUSFLAG=3"), 2);
    // A negative status is refused: ok turns to 0 and both rows keep the 3 set before.
    Db().SM_SetRecordStatusAndTimerBySMRequest(-1, Bstr(L"m1"), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Count("F_STATUSFLAG=3"), 2);

    // The two ways to set the read flag differ: this one refuses -1 and stores nothing, the next
    // accepts it and writes -1 to both rows.
    Db().SM_SetRecordReadByMessageId(-1, Bstr(L"m1"), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Count("F_READ=-1"), 0);
    Db().SM_UpdateRecordReadStatusByMessageId(Bstr(L"m1"), -1, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Count("F_READ=-1"), 2);
    // An empty message id is refused rather than treated as a change that matches no row.
    Db().SM_UpdateRecordReadStatusByMessageId(Bstr(L""), 1, &ok);
    EXPECT_EQ(ok, 0);

    // The send time lands in F_SDATETIME, the same column that holds the server time.
    Db().SM_UpdateRecordSendTimer(Bstr(L"m1"), Bstr(L"2016-01-01 00:00:00"), &ok);
    EXPECT_EQ(Count("F_SDATETIME='2016-01-01 00:00:00'"), 2);

    // The first row answers a look-up by id; a change that matches nothing succeeds.
    tagComSMessage read {};
    Db().SM_GetRecordByMessageId(Bstr(L"m1"), &read, &ok);
    EXPECT_EQ(W(read.pMessageContent), L"hello");
    Free(read);
    // Starts at -1, so the 3 can only come from the stored status set earlier in the test.
    int state = -1;
    Db().SM_GetSMessageRecordStateByMessageId(Bstr(L"m1"), &state, &ok);
    EXPECT_EQ(state, 3);
    Db().SM_SetRecordReadByMessageId(1, Bstr(L"nothing"), &ok);
    EXPECT_EQ(ok, 1);

    // Deleting by id removes the rows of both accounts.
    Db().SM_DeleteRecordByMessageId(Bstr(L"m1"));
    EXPECT_EQ(Count(), 0);
}

TEST_F(SmsTest, MessagesMoveBetweenCorrespondents)
{
    Msg stranger; // kind 0 with the stranger's local id 9
    stranger.contact = 9;
    stranger.id = L"s1";
    ASSERT_TRUE(Add(stranger));
    // The number is given with 86 but stored as 13900139000, which the update by phone number
    // below depends on.
    Msg noContact = stranger; // kind 0, contact 0
    noContact.contact = 0;
    noContact.id = L"s2";
    noContact.number = L"8613900139000";
    ASSERT_TRUE(Add(noContact));
    // Shares contact 9 with s1 and its stored number with s2, but has kind 3. It is the control
    // row that shows both updates touching kind 0 only.
    Msg other = stranger;
    other.type = 3;
    other.id = L"s3";
    other.number = L"13900139000";
    ASSERT_TRUE(Add(other));

    LONG ok = 0;
    Db().SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType(Bstr(L"u1"), 6, 9, 0, &ok);
    EXPECT_EQ(ok, 0); // a contact id is required
    Db().SM_UpdateStrangerOrgIdAndLMIdByLMLocalIdAndSMType(Bstr(L"u1"), 6, 9, 42, &ok);
    EXPECT_EQ(ok, 1);
    // The columns are joined into one text so that kind, organisation and contact are checked
    // together.
    EXPECT_EQ(Raw().Text("select F_MESSAGETYPE||','||F_ORGSERVERID||','||F_LMSERVERID from TSMESSAGE where "
                         "F_MESSAGEID='s1'"),
        "1,6,42");
    EXPECT_EQ(Raw().Text("select F_MESSAGETYPE||','||F_LMSERVERID from TSMESSAGE where F_MESSAGEID='s3'"), "3,9");

    // A full number with 86 finds the kind-0 rows stored with or without the prefix.
    tagComPhoneInfoNode phone {};
    phone.pPhoneFullDescriptionWithoutFlag = const_cast<LPWSTR>(L"8613900139000");
    // The phone is given with 86 while s2 is stored without it, so the update has to try the
    // number in both forms.
    Db().SM_UpdateOrgIdAndLMIdByPhoneNumberAndSMType(Bstr(L"u1"), 7, 43, &phone, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Raw().Text("select F_MESSAGETYPE||','||F_ORGSERVERID||','||F_LMSERVERID from TSMESSAGE where "
                         "F_MESSAGEID='s2'"),
        "1,7,43");
    EXPECT_EQ(Raw().Text("select F_MESSAGETYPE from TSMESSAGE where F_MESSAGEID='s3'"), "3");

    // A contact's messages of every organisation become kind 2 without a contact.
    Db().SM_UpdateLMMsgRecordToOtherMsg(Bstr(L"u1"), 43, &ok);
    EXPECT_EQ(Raw().Text("select F_MESSAGETYPE||','||F_ORGSERVERID||','||F_LMSERVERID from TSMESSAGE where "
                         "F_MESSAGEID='s2'"),
        "2,0,0");

    // This move goes by message id, so s3's kind 3 does not keep it out: it takes kind 4 and
    // contact 77 from the arguments.
    Db().SM_UpdateOtherMsgToLMMsg(Bstr(L"u1"), 4, 77, Bstr(L"s3"));
    EXPECT_EQ(Raw().Text("select F_MESSAGETYPE||','||F_LMSERVERID from TSMESSAGE where F_MESSAGEID='s3'"), "4,77");

    // Only s1 still has organisation 6 and contact 42, so one row goes and s2 and s3 remain.
    Db().SM_DeleteRecordByLMServer(Bstr(L"u1"), 6, 42, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Count(), 2);
    // A negative organisation id is refused, and ok must fall back from 1 to 0.
    Db().SM_DeleteRecordByLMServer(Bstr(L"u1"), -1, 42, &ok);
    EXPECT_EQ(ok, 0);
}

TEST_F(SmsTest, NumberLookupUsesTheStoredForm)
{
    Msg m;
    m.number = L"8613800138000";
    m.contact = 31;
    m.status = 2;
    ASSERT_TRUE(Add(m));
    LONG contact = -5, ok = 0;
    Db().SM_FindPhoneNumRecord(Bstr(L"u1"), 5, &contact, Bstr(L"13800138000"), 2, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(contact, 31);
    // The look-up does not strip the prefix the way the insert does: the row is stored as
    // 13800138000, so the form with 86 finds nothing and the caller's -5 stays.
    contact = -5;
    Db().SM_FindPhoneNumRecord(Bstr(L"u1"), 5, &contact, Bstr(L"8613800138000"), 2, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(contact, -5);
}

TEST_F(SmsTest, LookupsOfOneMessage)
{
    Msg m;
    m.read = 0;
    ASSERT_TRUE(Add(m));
    LONG ok = 0;
    // Both time bounds are exclusive.
    Db().SM_GetSMessageRecordByTimer(Bstr(L"u1"), Bstr(L"m1"), Bstr(L"2015-06-01 10:00:00"),
        Bstr(L"2015-06-02 00:00:00"), &ok);
    // The lower bound equals the message's local time and so excludes it; one second earlier lets
    // it in.
    EXPECT_EQ(ok, 0);
    Db().SM_GetSMessageRecordByTimer(Bstr(L"u1"), Bstr(L"m1"), Bstr(L"2015-06-01 09:59:59"),
        Bstr(L"2015-06-02 00:00:00"), &ok);
    EXPECT_EQ(ok, 1);

    tagComSMessage unread {};
    unread.lToUserId = 99;
    Db().SM_GetNoReadRecordByMessageId(Bstr(L"u1"), 5, 0, 0, &unread);
    EXPECT_EQ(W(unread.pMessageId), L"m1");
    EXPECT_EQ(unread.lToUserId, 99); // not stored, not written
    Free(unread);

    tagComSMessage none {};
    // A look-up without a match must leave the struct alone: the marker 77 and the null id both
    // survive, so there is nothing to free.
    none.nStatusFlag = 77;
    Db().SM_GetNoReadRecordByMessageId(Bstr(L"u1"), 5, 0, 1, &none);
    EXPECT_EQ(none.nStatusFlag, 77);
    EXPECT_EQ(none.pMessageId, nullptr);

    // ok is still 1 from the look-up by time, so the 0 shows that the call wrote it even without a
    // struct to fill.
    Db().SM_GetRecordByMessageId(Bstr(L"m1"), nullptr, &ok);
    EXPECT_EQ(ok, 0);
    Db().SM_GetRecordByMessageId(Bstr(L""), &none, &ok);
    EXPECT_EQ(ok, 0);
}

TEST_F(SmsTest, CreatingAnExistingTableChangesNothing)
{
    ASSERT_TRUE(Add(Msg {}));
    // The result says whether a table was made, so false here means that it already existed, and
    // the row count shows that it was not emptied.
    EXPECT_FALSE(Db().SM_CreateTable());
    EXPECT_EQ(Count(), 1);
    // The table is dropped behind the open visitor, which must then be able to create it again and
    // insert into it.
    ASSERT_TRUE(Raw().Exec("drop table TSMESSAGE"));
    EXPECT_TRUE(Db().SM_CreateTable());
    EXPECT_TRUE(Add(Msg {}));
}
