// The store's file, memory copy, schema, triggers, version row and trade rows.
#include "StoreTestSupport.h"

#include <filesystem>

namespace {

using vltest::kUser;
using vltest::OwnedContact;
using vltest::Phone;
using vltest::StoreTest;

// Checks the contact store through the fixture's two ContactDBHelper objects: a file store, and a
// memory store loaded from it. Most tests write through the memory store and then read the result
// back with plain SQL, so they see the rows themselves and not the store's own view of them.
// Changes reach the file only when a test copies the memory store back with SaveToDb. Tests that
// reopen the file close the first helper before a second one opens the same path. The two text
// tests at the end call static functions and need no open store.
const char* const kTables[] = {"TVERSION", "TORG", "TLMGROUP", "TLM", "TLMPHONE", "TLMIM", "TLMEMAIL", "TTRADE",
    "TSTRANGER", "TMEMBERGROUP", "TMEMBERDETAIL"};

class StoreFileTest : public StoreTest {};

// Runs the same checks on both stores, because the memory store's content comes from the copy made
// during set-up and must match what the file store built.
TEST_F(StoreFileTest, FirstOpenBuildsTheSchemaAndTheBuiltInRows)
{
    for (ContactDBHelper* store : {&m_file, &m_mem}) {
        SCOPED_TRACE(store == &m_file ? "file store" : "memory store");
        // SQLite makes sqlite_sequence itself for autoincrement columns, so it is left out. The
        // count equals the number of names in kTables; with the name checks below it also rules
        // out an extra table.
        EXPECT_EQ(Scalar(*store, "select count(*) from sqlite_master where type='table' and name<>'sqlite_sequence'"),
            11);
        for (const char* table : kTables)
            EXPECT_TRUE(store->IsTableExist(table)) << table;
        EXPECT_EQ(Scalar(*store, "select count(*) from sqlite_master where type='trigger'"), 2);
        EXPECT_TRUE(store->IsTriggerExist("ON_TBL_TLM_DELETE_TRIGGER"));
        EXPECT_TRUE(store->IsTriggerExist("ON_TBL_TLMGROUP_DELETE_TRIGGER"));
        EXPECT_EQ(Scalar(*store, "select count(*) from TTRADE"), 162);
        // Twenty rows have parent 0 (codes 1 to 19 and 99), which leaves 142 of the 162 as
        // children.
        EXPECT_EQ(Scalar(*store, "select count(*) from TTRADE where F_PCODE=0"), 20);
        EXPECT_EQ(Text(*store, "select F_TABLENAME || ',' || F_TABLEVERSION from TVERSION"), "TMAIN,1.0.1.1");
        // Text reads the first row only, so this count is what rules out a second version row.
        EXPECT_EQ(Scalar(*store, "select count(*) from TVERSION"), 1);
    }
    // Table order: the top-level trades, then trade 1's children ... trade 99's.
    EXPECT_EQ(Text(m_mem, "select group_concat(F_CODE) from (select F_CODE from TTRADE limit 23)"),
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,99,100,101,102");
    // The offset counts from zero, so 161 picks the last of the 162 rows. There is no ORDER BY:
    // the check relies on rows coming back in the order they were inserted.
    EXPECT_EQ(Text(m_mem, "select F_CODE from TTRADE limit 1 offset 161"), "9999");
}

TEST_F(StoreFileTest, TheFileIsTheOwnersAlone)
{
    const auto perms = std::filesystem::status(vl::ToPath(m_path)).permissions();
    using std::filesystem::perms;
    // The mask keeps only the group and others bits. Mode 0600 leaves nothing, while 0644 would
    // leave 044 and fail.
    EXPECT_EQ(perms & (perms::group_all | perms::others_all), perms::none);
    EXPECT_EQ(perms & perms::owner_read, perms::owner_read);
}

TEST_F(StoreFileTest, ReopeningKeepsExistingRowsAndRepairsAMissingTrigger)
{
    // One row is left on purpose: the table is then neither empty nor complete, so the count after
    // reopening shows that the built-in rows go into an empty table only.
    ASSERT_TRUE(m_file.ExecuteUtf8Sql("delete from TTRADE where F_CODE<>1;"));
    ASSERT_TRUE(m_file.DropGroupDeleteTrigger());
    ASSERT_TRUE(m_file.Close());

    ContactDBHelper again;
    ASSERT_TRUE(again.Open(m_path.c_str(), FALSE));
    EXPECT_EQ(Scalar(again, "select count(*) from TTRADE"), 1); // no built-in row added to a used table
    EXPECT_EQ(Scalar(again, "select count(*) from TVERSION"), 1);
    EXPECT_TRUE(again.IsTriggerExist("ON_TBL_TLMGROUP_DELETE_TRIGGER"));
}

TEST_F(StoreFileTest, AnUnreadableTradeTableCountsAsEmpty)
{
    // Without the table the count query cannot run, and GetTradeCount must answer 0 instead of an
    // error value.
    ASSERT_TRUE(m_mem.ExecuteUtf8Sql("DROP TABLE TTRADE;"));
    EXPECT_EQ(m_mem.GetTradeCount(), 0);
}

TEST_F(StoreFileTest, DeletingAContactRemovesItsChildrenAndMemberships)
{
    OwnedContact a(5, 10, 7, L"A");
    a.Phones({Phone(0, nullptr, nullptr, L"13800000001")}).Emails({L"a@x.cn"}).Ims({L"a-im"});
    // Same group and contact id as the first contact, but organisation 6. A delete that matched on
    // the contact id alone would take this phone too.
    OwnedContact sameIdOtherOrg(6, 10, 7, L"B");
    sameIdOtherOrg.Phones({Phone(0, nullptr, nullptr, L"13800000002")});
    ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);
    ASSERT_EQ(m_mem.InsertContact(kUser, &sameIdOtherOrg.info), 1);
    // The 7 repeats the contact id, which ties this membership to the contact deleted below. The
    // casts are needed because the record's text fields are writable pointers.
    tagMemberDetail member {const_cast<LPWSTR>(L"m1"), const_cast<LPWSTR>(L"g1"), 7, nullptr, nullptr, 0};
    ASSERT_TRUE(m_mem.InsertMemberDetail(kUser, &member));
    ASSERT_TRUE(m_mem.InsertMemberDetail(L"2002", &member)); // another user's membership

    ASSERT_EQ(m_mem.DeleteContact(kUser, 5, 7), 1);
    EXPECT_EQ(Rows("TLMPHONE", "F_ORGSERVERID=5"), 0);
    // No condition is needed here or for TLMIM, since only the deleted contact had an e-mail and
    // an IM account. TLMPHONE needs one because the other organisation's phone stays.
    EXPECT_EQ(Rows("TLMEMAIL"), 0);
    EXPECT_EQ(Rows("TLMIM"), 0);
    EXPECT_EQ(Rows("TMEMBERDETAIL", "F_OAINTERNALID='1001'"), 0);
    EXPECT_EQ(Rows("TMEMBERDETAIL", "F_OAINTERNALID='2002'"), 1);
    EXPECT_EQ(Rows("TLMPHONE", "F_ORGSERVERID=6"), 1); // same contact id, other organisation
}

// The first half deletes the group with the trigger dropped and the contact survives. The second
// half puts the trigger and the group back and deletes again, using that same surviving contact.
TEST_F(StoreFileTest, DeletingAGroupRemovesItsContactsUnlessTheTriggerIsDropped)
{
    tagGroupInfo group;
    // Organisation 5 and group 10 match the contact made below; without that match the trigger
    // would have nothing to remove.
    group.OrgServerID = 5;
    group.GroupServerID = 10;
    group.GroupName = L"销售部";
    ASSERT_TRUE(m_mem.InsertGroup(kUser, &group));
    OwnedContact a(5, 10, 7, L"A");
    a.Phones({Phone(0, nullptr, nullptr, L"13800000001")});
    ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);

    ASSERT_TRUE(m_mem.DropGroupDeleteTrigger());
    ASSERT_TRUE(m_mem.DeleteAllGroups(kUser));
    EXPECT_EQ(Rows("TLM"), 1);
    ASSERT_TRUE(m_mem.CreateGroupDeleteTrigger());

    ASSERT_TRUE(m_mem.InsertGroup(kUser, &group));
    ASSERT_TRUE(m_mem.DeleteGroup(kUser, 5, 10));
    EXPECT_EQ(Rows("TLM"), 0);
    // The phone goes as well, so deleting a group reaches through the contact to the contact's own
    // child rows.
    EXPECT_EQ(Rows("TLMPHONE"), 0);
}

TEST_F(StoreFileTest, MemoryCopyGoesBackToTheFileWhole)
{
    // The apostrophe would end an SQL text literal early, so this name also shows that it survives
    // the insert and both copies.
    OwnedContact a(0, 1, 7, L"O'Neil");
    ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);
    EXPECT_FALSE(m_file.SaveToDb(m_mem.Connection())); // only the memory store copies
    EXPECT_FALSE(m_file.LoadFromDb(m_mem.Connection()));
    EXPECT_EQ(Scalar(m_file, "select count(*) from TLM"), 0);

    EXPECT_FALSE(m_mem.LoadFromDb(m_mem.Connection())); // no copy of a database onto itself

    ASSERT_TRUE(m_mem.SaveToDb(m_file.Connection()));
    // The first helper is closed so that the new pair reads what was really written to disk, not
    // anything held by the old connection.
    ASSERT_TRUE(m_file.Close());
    ContactDBHelper file;
    ContactDBHelper mem;
    ASSERT_TRUE(file.Open(m_path.c_str(), FALSE));
    ASSERT_TRUE(mem.Open(m_path.c_str(), TRUE));
    ASSERT_TRUE(mem.LoadFromDb(file.Connection()));
    EXPECT_EQ(Text(mem, "select F_NAME from TLM"), "O'Neil");
    // Still 162: opening and loading must not add the built-in trades a second time.
    EXPECT_EQ(Scalar(mem, "select count(*) from TTRADE"), 162);
}

TEST_F(StoreFileTest, AClosedMemoryStoreNeverFallsBackToTheFile)
{
    // Both helpers were opened with the same path, so a closed memory store still has a file it
    // could wrongly write to. The calls must fail, and the open file store must stay empty.
    ASSERT_TRUE(m_mem.Close());
    OwnedContact a(0, 1, 7, L"A");
    EXPECT_EQ(m_mem.InsertContact(kUser, &a.info), 0);
    EXPECT_FALSE(m_mem.DeleteMemberGroup(kUser, L"g1"));
    EXPECT_EQ(Scalar(m_file, "select count(*) from TLM"), 0);
}

TEST_F(StoreFileTest, OpenFailsWithoutAUsablePath)
{
    ContactDBHelper store;
    EXPECT_FALSE(store.Open(nullptr, FALSE));
    // A bare file name has no folder part and is refused; the next case has a folder, but one that
    // does not exist.
    EXPECT_FALSE(store.Open(L"no-folder.db", FALSE));
    EXPECT_FALSE(store.Open(L"/no/such/folder/VLLinkManDate.db", FALSE));
    EXPECT_FALSE(store.IsOpened());
}

// The T between date and time becomes a blank and the fraction of a second is dropped:
// 1980-05-17T08:30:00.000 gives 1980-05-17 08:30:00. A date alone still ends in the blank, and a
// short time such as 9 is kept as it is, without padding.
TEST(StoreText, NormalizeDateTime)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"1980-05-17T08:30:00.000", L"1980-05-17 08:30:00"},
        {L"1980-05-17 08:30:00", L"1980-05-17 08:30:00"},
        {L"1975-02-03", L"1975-02-03 "},
        {L"1975-02-03T", L"1975-02-03 "},
        {L"1975-02-03T9", L"1975-02-03 9"},
        {L"", L" "},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(ContactDBHelper::NormalizeDateTime(in), out) << vl::WideToUtf8(in);
    EXPECT_EQ(ContactDBHelper::NormalizeDateTime(nullptr), L"");
}

// Puts a backslash before the LIKE wildcards % and _ so that typed text matches literally. The
// backslash is marked as well, or it would act on the character after it. The result fits only a
// LIKE that names the backslash in its ESCAPE clause.
TEST(StoreText, MarkLikeLiteral)
{
    EXPECT_EQ(ContactDBHelper::MarkLikeLiteral(L"50%_a\\b"), L"50\\%\\_a\\\\b");
    EXPECT_EQ(ContactDBHelper::MarkLikeLiteral(L"张三"), L"张三");
}

} // namespace
