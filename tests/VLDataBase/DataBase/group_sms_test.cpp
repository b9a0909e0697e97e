// Group messages: recipient rows with their message copies, the lists of a send and a session.
#include "db_fixture.h"

using namespace dbtest;

namespace {

class GroupSmsTest : public DbTest {
protected:
    // Stores one recipient of account u1. Both records live on the stack and borrow the caller's
    // texts, so they are valid just for the duration of the call. The message copy gets the same
    // id and number as the row, which lets tests find the pair by message id. Nothing is reported
    // back: tests look at the file or ask the table layer.
    void Add(const wchar_t* session, const wchar_t* talking, const wchar_t* messageId, const wchar_t* name,
        const wchar_t* number, bool withMessage = true)
    {
        tagComSMessage message {};
        message.pOAInternalID = const_cast<LPWSTR>(L"u1");
        message.pMessageId = const_cast<LPWSTR>(messageId);
        message.pPhoneNumber = const_cast<LPWSTR>(number);
        message.pMessageContent = const_cast<LPWSTR>(L"group text");
        tagComMoreSMessage row {};
        row.pOAInternalID = const_cast<LPWSTR>(L"u1");
        row.pSessionID = const_cast<LPWSTR>(session);
        row.pTalkingID = const_cast<LPWSTR>(talking);
        row.pMessageId = const_cast<LPWSTR>(messageId);
        row.pName = const_cast<LPWSTR>(name);
        row.pPhoneNumber = const_cast<LPWSTR>(number);
        row.pResult = const_cast<LPWSTR>(L"");
        // A null node stands for a recipient without a message copy.
        row.pSMessageNode = withMessage ? &message : nullptr;
        Db().MSM_AddRecord(&row);
    }
};

} // namespace

TEST_F(GroupSmsTest, RecipientRowCarriesItsMessageCopy)
{
    // Two values change on the way in: the single quote of the name is stored as a double quote,
    // and the number loses its leading 0, so 013800138000 becomes 13800138000.
    Add(L"s1", L"T1", L"m1", L"O'Brien", L"013800138000");
    EXPECT_EQ(Raw().Text("select F_NAME from TMSMESSAGE"), "O\"Brien");
    EXPECT_EQ(Raw().Text("select F_PHONENUMBER from TSMESSAGE where F_MESSAGEID='m1'"), "13800138000");

    // A recipient row SQLite refuses stores no copy; a copy that fails leaves the row.
    ASSERT_TRUE(Raw().Exec("create trigger refuse before insert on TMSMESSAGE when new.F_TALKINGID='bad' "
                           "begin select raise(abort, 'no'); end"));
    // The trigger aborts the insert for talking id 'bad' alone, so a statement fails without
    // disturbing the other rows of the file.
    Add(L"s1", L"bad", L"m2", L"x", L"1");
    EXPECT_EQ(Raw().Int("select count(*) from TSMESSAGE where F_MESSAGEID='m2'"), 0);
    ASSERT_TRUE(Raw().Exec("create trigger refuse2 before insert on TSMESSAGE when new.F_MESSAGEID='m3' "
                           "begin select raise(abort, 'no'); end"));
    // No trigger matches this recipient row, just its copy. The row must survive, in contrast to a
    // failed commit, which takes back both.
    Add(L"s1", L"T1", L"m3", L"y", L"2");
    EXPECT_EQ(Raw().Int("select count(*) from TMSMESSAGE where F_MESSAGEID='m3'"), 1);
    EXPECT_EQ(Raw().Int("select count(*) from TSMESSAGE where F_MESSAGEID='m3'"), 0);
}

TEST_F(GroupSmsTest, ListsOfSendsAndRecipients)
{
    // After these four calls T1 holds m1/A/100, m3/C/300 and m1/D/400, and T2 holds m2/B/200. The
    // repeated m1 tells the lists that drop duplicates from those that keep one entry per row.
    Add(L"s1", L"T1", L"m1", L"A", L"100");
    Add(L"s1", L"T2", L"m2", L"B", L"200");
    Add(L"s1", L"T1", L"m3", L"C", L"300");
    Add(L"s1", L"T1", L"m1", L"D", L"400"); // a second row with message id m1

    // Four rows give two entries: each talking id is listed once.
    tagStrArray talks {};
    Db().MSM_GetAllTalking(Bstr(L"u1"), Bstr(L"s1"), &talks);
    EXPECT_EQ(Texts(talks), (std::vector<std::wstring> {L"T1", L"T2"}));
    Free(talks);

    // One entry per recipient row, so m1 appears twice. The name list below has the same length
    // and order.
    tagStrArray ids {};
    Db().MSM_GetAllMsgIdOrNameByTalkingId(eGetMSMMsgID, Bstr(L"u1"), Bstr(L"T1"), &ids);
    EXPECT_EQ(Texts(ids), (std::vector<std::wstring> {L"m1", L"m3", L"m1"}));
    Free(ids);
    Db().MSM_GetAllMsgIdOrNameByTalkingId(eGetMSMName, Bstr(L"u1"), Bstr(L"T1"), &ids);
    EXPECT_EQ(Texts(ids), (std::vector<std::wstring> {L"A", L"C", L"D"}));
    Free(ids);
    // A stale count shows that an unknown field type clears the output. The array is null
    // afterwards, so there is nothing to free.
    ids.nCount = 9;
    Db().MSM_GetAllMsgIdOrNameByTalkingId(emGetMSMFieldType(2), Bstr(L"u1"), Bstr(L"T1"), &ids);
    EXPECT_EQ(ids.nCount, 0);
    EXPECT_EQ(ids.pstrArray, nullptr);

    // Here duplicates are dropped: three rows give m1 and m3. An empty number means no filter by
    // number, while "300" below leaves just m3.
    Db().MSM_GetAllMessageIdbyTalking(Bstr(L"u1"), Bstr(L"T1"), Bstr(L""), &ids);
    EXPECT_EQ(Texts(ids), (std::vector<std::wstring> {L"m1", L"m3"}));
    Free(ids);
    Db().MSM_GetAllMessageIdbyTalking(Bstr(L"u1"), Bstr(L"T1"), Bstr(L"300"), &ids);
    EXPECT_EQ(Texts(ids), (std::vector<std::wstring> {L"m3"}));
    Free(ids);

    // Names and numbers are parallel arrays, entry i of both coming from one row. The last output
    // carries the number of rows, 3, and not a yes/no flag.
    tagStrArray names {}, numbers {};
    LONG ok = 0;
    Db().MSM_GetAllNameByTalkingId(Bstr(L"u1"), Bstr(L"T1"), &names, &numbers, &ok);
    EXPECT_EQ(ok, 3);
    EXPECT_EQ(Texts(names), (std::vector<std::wstring> {L"A", L"C", L"D"}));
    EXPECT_EQ(Texts(numbers), (std::vector<std::wstring> {L"100", L"300", L"400"}));
    Free(names);
    Free(numbers);

    // Counts recipient rows, not distinct message ids: 3, although T1 has just two different ids.
    int count = -1;
    Db().MSM_GetMoreSMessageRecordNumByTalkingId(Bstr(L"u1"), Bstr(L"T1"), &count);
    EXPECT_EQ(count, 3);

    BSTR talking = nullptr;
    Db().MSM_GetTalkingIdByMessageId(Bstr(L"u1"), Bstr(L"m2"), &talking);
    EXPECT_EQ(TakeBstr(talking), L"T2");
    Db().MSM_GetTalkingIdByMessageId(Bstr(L"u1"), Bstr(L"nope"), &talking);
    EXPECT_EQ(TakeBstr(talking), L""); // an empty text, not a null one
}

TEST_F(GroupSmsTest, ResultDeleteAndTheRowWithItsMessage)
{
    Add(L"s1", L"T1", L"m1", L"A", L"100");
    Add(L"s1", L"T1", L"m2", L"B", L"200", false);

    LONG ok = 0;
    // The result goes to every row of the talking id, with or without a message copy. Unlike the
    // recipient's name, this text keeps its single quotes.
    Db().MSM_SaveMoreSMessageIdResult(Bstr(L"u1"), Bstr(L"T1"), Bstr(L"sent '50%'"), &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Raw().Column("select F_RESULT from TMSMESSAGE"),
        (std::vector<std::string> {"sent '50%'", "sent '50%'"}));
    // An empty talking id is answered with 0.
    Db().MSM_SaveMoreSMessageIdResult(Bstr(L"u1"), Bstr(L""), Bstr(L"x"), &ok);
    EXPECT_EQ(ok, 0);

    // T1 has two recipients, yet one row comes back, here m1, with its message attached. The row
    // and the attached message are released together by Free.
    tagComMoreSMessage row {};
    Db().MSM_GetAllMoreSMRecordListWhereRepeatLeave(Bstr(L"u1"), Bstr(L"s1"), Bstr(L"T1"), &row);
    EXPECT_EQ(row.nCount, 1);
    EXPECT_EQ(W(row.pMessageId), L"m1");
    ASSERT_NE(row.pSMessageNode, nullptr);
    EXPECT_EQ(W(row.pSMessageNode->pMessageContent), L"group text");
    Free(row);

    // Without a copy in the short-message table the message record stays zero-filled.
    ASSERT_TRUE(Raw().Exec("delete from TMSMESSAGE where F_MESSAGEID='m1'"));
    // Cleared because Free has just released what it pointed to. The remaining row is m2, added
    // without a copy: callers still get a message node, so they must test its fields and not just
    // the pointer.
    row = {};
    Db().MSM_GetAllMoreSMRecordListWhereRepeatLeave(Bstr(L"u1"), Bstr(L"s1"), Bstr(L"T1"), &row);
    EXPECT_EQ(row.nCount, 1);
    ASSERT_NE(row.pSMessageNode, nullptr);
    EXPECT_EQ(row.pSMessageNode->pMessageId, nullptr);
    Free(row);

    // Deletes the recipient rows but not the message copies: the copy of m1 is still in TSMESSAGE
    // below.
    Db().MSM_DeleteMoreSMessageRecordByTalkingID(Bstr(L"u1"), Bstr(L"T1"), &ok);
    EXPECT_EQ(ok, 1);
    int count = -1;
    Db().MSM_GetMoreSMessageRecordNumByTalkingId(Bstr(L"u1"), Bstr(L"T1"), &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Raw().Int("select count(*) from TSMESSAGE where F_MESSAGEID='m1'"), 1);

    // With no row left the stale 5 must be overwritten with 0, and the null fields leave nothing
    // to free.
    row = {};
    row.nCount = 5;
    Db().MSM_GetAllMoreSMRecordListWhereRepeatLeave(Bstr(L"u1"), Bstr(L"s1"), Bstr(L"T1"), &row);
    EXPECT_EQ(row.nCount, 0);
    EXPECT_EQ(row.pMessageId, nullptr);
}

// A recipient row and its copy are committed together. When the commit cannot finish because
// another connection is reading the file, both are taken back and the shared connection is
// not left inside a transaction: the next row reaches the file.
TEST_F(GroupSmsTest, RowWhoseCommitCannotFinishIsTakenBack)
{
    Add(L"s1", L"T1", L"m1", L"A", L"100");
    // SQLite's plain begin takes no lock yet; the select on the next line does. Without the
    // transaction that read lock would end with the statement, and the commit under test would not
    // be held up.
    ASSERT_TRUE(Raw().Exec("begin"));
    ASSERT_EQ(Raw().Int("select count(*) from TMSMESSAGE"), 1);  // holds the file for reading
    Add(L"s1", L"T1", L"m2", L"B", L"200");
    // Ends the read transaction first, so that the counts below see the current file and not the
    // snapshot that was being held.
    ASSERT_TRUE(Raw().Exec("commit"));
    EXPECT_EQ(Raw().Int("select count(*) from TMSMESSAGE where F_MESSAGEID='m2'"), 0);
    EXPECT_EQ(Raw().Int("select count(*) from TSMESSAGE where F_MESSAGEID='m2'"), 0);
    // Asked through the layer's own connection, which would also see its uncommitted rows. A 2
    // here would mean that m2 was still pending.
    int32_t rows = -1;
    Db().MSM_GetMoreSMessageRecordNumByTalkingId(Bstr(L"u1"), Bstr(L"T1"), &rows);
    EXPECT_EQ(rows, 1);

    // The proof that no transaction was left open: rows of an unfinished one would be invisible to
    // the raw connection.
    Add(L"s1", L"T1", L"m3", L"C", L"300");
    EXPECT_EQ(Raw().Int("select count(*) from TMSMESSAGE where F_MESSAGEID='m3'"), 1);
    EXPECT_EQ(Raw().Int("select count(*) from TSMESSAGE where F_MESSAGEID='m3'"), 1);

    // Inside a caller's transaction the row waits for the caller's commit.
    Db().BeginDBTransact();
    // SQLite cannot begin a transaction inside another, so this row has to join the open one
    // instead of starting and committing its own.
    Add(L"s1", L"T1", L"m4", L"D", L"400");
    Db().EndDBTransact();
    EXPECT_EQ(Raw().Int("select count(*) from TMSMESSAGE where F_MESSAGEID='m4'"), 1);
}
