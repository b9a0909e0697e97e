// System messages with their display states.
#include "db_fixture.h"

#include <cwchar>

using namespace dbtest;

namespace {

// Add fills one announcement of organisation 3, varying the id, receive time, state, title and
// account that the tests query by.
class SystemMessagesTest : public DbTest {
protected:
    bool Add(int64_t id, const wchar_t* received, int state = eIMessageState_default, const wchar_t* title = L"t",
        const wchar_t* account = L"u1")
    {
        // Held on the heap because the struct carries text arrays of thousands of characters.
        auto m = std::make_unique<tagSystemIMessageDetail>();
        *m = {};
        m->llMsgId = id;
        m->eType = eIMessageType_SystemAnnouncement;
        m->llOrgId = 3;
        m->eState = tagESystemIMessageState(state);
        // wcsncpy adds no terminator to a text that fills its limit; the final zero then comes
        // from the clearing above.
        std::wcsncpy(m->TMsgTitle, title, 127);
        std::wcsncpy(m->TOrgShortName, L"Org's", 127);
        std::wcsncpy(m->TMsgContent, L"body", 4095);
        std::wcsncpy(m->TRecvDT, received, 63);
        return Db().INSTANTMESSAGE_AddRecord(Bstr(account), m.get());
    }
};

} // namespace

TEST_F(SystemMessagesTest, StoredOnceOrTwiceAndDeletedById)
{
    // Ids of 0 and below count as not stored, and an add with id 0 is refused.
    EXPECT_FALSE(Db().INSTANTMESSAGE_ExistRecord(Bstr(L"u1"), 0));
    EXPECT_FALSE(Db().INSTANTMESSAGE_ExistRecord(Bstr(L"u1"), -4));
    EXPECT_FALSE(Add(0, L"2015-01-01 00:00:00"));
    // The same id may be stored twice for one account; nothing replaces the first row.
    ASSERT_TRUE(Add(5, L"2015-01-01 00:00:00", 0, L"it's 'here'"));
    ASSERT_TRUE(Add(5, L"2015-01-02 00:00:00"));
    EXPECT_TRUE(Db().INSTANTMESSAGE_ExistRecord(Bstr(L"u1"), 5));
    EXPECT_FALSE(Db().INSTANTMESSAGE_ExistRecord(Bstr(L"u2"), 5));
    // Single quotes are stored as double quotes in this table, so the text read back differs from
    // the one given.
    EXPECT_EQ(Raw().Text("select F_TITLETEXT from TINSTANTMESSAGE order by F_INDEX"), "it\"s \"here\"");
    EXPECT_EQ(Raw().Text("select F_ORGNAME from TINSTANTMESSAGE order by F_INDEX"), "Org\"s");

    // No row has id 99: an update that matches nothing still succeeds.
    EXPECT_TRUE(Db().INSTANTMESSAGE_UpdateRecord(Bstr(L"u1"), 99, eIMessageState_Disply));
    EXPECT_TRUE(Db().INSTANTMESSAGE_DelRecord(Bstr(L"u1"), 5));
    EXPECT_EQ(Raw().Int("select count(*) from TINSTANTMESSAGE"), 0);
}

TEST_F(SystemMessagesTest, OldestInAStateOfAnyType)
{
    ASSERT_TRUE(Add(1, L"2015-01-03 00:00:00"));
    ASSERT_TRUE(Add(2, L"2015-01-01 00:00:00"));
    ASSERT_TRUE(Add(3, L"2015-01-02 00:00:00"));
    // Message 4 is the oldest of all but is in another state, so the query must pass over it and
    // give 2.
    ASSERT_TRUE(Add(4, L"2014-01-01 00:00:00", eIMessageState_Disply));
    auto m = std::make_unique<tagSystemIMessageDetail>();
    *m = {};
    ASSERT_TRUE(Db().INSTANTMESSAGE_QueryNextNewRecord(Bstr(L"u1"), eIMessageState_default, m.get()));
    EXPECT_EQ(m->llMsgId, 2);
    EXPECT_EQ(std::wstring(m->TMsgContent), L"body");
    *m = {};
    // All stored rows are announcements, yet asking for another type returns message 2: the type
    // does not narrow the search.
    ASSERT_TRUE(Db().INSTANTMESSAGE_QueryNextNewRecordByType(Bstr(L"u1"), eIMessageType_Recharge,
        eIMessageState_default, m.get()));
    EXPECT_EQ(m->llMsgId, 2);

    // With 2 out of the default state, the next oldest is 3, received on the 2nd, ahead of 1 on
    // the 3rd.
    ASSERT_TRUE(Db().INSTANTMESSAGE_UpdateRecord(Bstr(L"u1"), 2, eIMessageState_Disply));
    ASSERT_TRUE(Db().INSTANTMESSAGE_QueryNextNewRecord(Bstr(L"u1"), eIMessageState_default, m.get()));
    EXPECT_EQ(m->llMsgId, 3);
    EXPECT_FALSE(Db().INSTANTMESSAGE_QueryNextNewRecord(Bstr(L"u1"), eIMessageState_Reply, m.get()));
}

TEST_F(SystemMessagesTest, ListsAreAppendedToTheCallersArray)
{
    // An empty result is reported as false and leaves the array without storage.
    tagVLSIMessageArray list {};
    EXPECT_FALSE(Db().INSTANTMESSAGE_QueryAllRecord(Bstr(L"u1"), &list));
    EXPECT_EQ(list.uSize, 0);
    EXPECT_EQ(list.pArray, nullptr);

    ASSERT_TRUE(Add(1, L"a"));
    ASSERT_TRUE(Add(2, L"b", eIMessageState_Reply));
    ASSERT_TRUE(Db().INSTANTMESSAGE_QueryAllRecord(Bstr(L"u1"), &list));
    // The array is not cleared between the calls: two rows from the first and one from the second
    // make three, with message 2 again at the end.
    ASSERT_TRUE(Db().INSTANTMESSAGE_QueryAllRecordByState(Bstr(L"u1"), eIMessageState_Reply, &list));
    ASSERT_EQ(list.uSize, 3);
    EXPECT_EQ(list.pArray[2].llMsgId, 2);
    EXPECT_EQ(list.pArray[2].eState, eIMessageState_Reply);
    Free(list);
}

TEST_F(SystemMessagesTest, LongTextsAreCutToTheirFields)
{
    // The row is inserted directly with 3000 characters, and reading it back keeps 2047 of them,
    // followed by the terminator.
    std::wstring url(3000, L'u');
    ASSERT_TRUE(Raw().Exec("insert into TINSTANTMESSAGE(F_OAINTERNALID,F_INSTMSGID,F_STATE,F_WEBURL) values('u1',9,0,'"
        + Utf8(url) + "')"));
    auto m = std::make_unique<tagSystemIMessageDetail>();
    *m = {};
    ASSERT_TRUE(Db().INSTANTMESSAGE_QueryNextNewRecord(Bstr(L"u1"), eIMessageState_default, m.get()));
    EXPECT_EQ(std::wcslen(m->TWebUrl), 2047u);
}
