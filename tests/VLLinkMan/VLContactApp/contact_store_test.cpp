// The store's file, memory copy, schema, triggers, version row and trade rows.
#include "StoreTestSupport.h"

#include <filesystem>
#include <functional>

namespace {

using vltest::kUser;
using vltest::OwnedContact;
using vltest::Phone;
using vltest::StoreTest;

// The order matters: Dump writes the tables in this order, and MemoryDumpWithMark relies on TORG
// coming directly after TVERSION.
const char* const kTables[] = {"TVERSION", "TORG", "TLMGROUP", "TLM", "TLMPHONE", "TLMIM", "TLMEMAIL", "TTRADE",
    "TSTRANGER", "TMEMBERGROUP", "TMEMBERDETAIL"};

class StoreFileTest : public StoreTest {};

TEST_F(StoreFileTest, FirstOpenBuildsTheSchemaAndTheBuiltInRows)
{
    // Both stores go through the same checks, so the memory copy must have the same schema and
    // built-in rows as the file.
    for (ContactDBHelper* store : {&m_file, &m_mem}) {
        SCOPED_TRACE(store == &m_file ? "file store" : "memory store");
        // SQLite creates sqlite_sequence by itself for AUTOINCREMENT columns, so it is left out to
        // count only the 11 tables named in kTables.
        EXPECT_EQ(Scalar(*store, "select count(*) from sqlite_master where type='table' and name<>'sqlite_sequence'"),
            11);
        for (const char* table : kTables)
            EXPECT_TRUE(store->IsTableExist(table)) << table;
        EXPECT_EQ(Scalar(*store, "select count(*) from sqlite_master where type='trigger'"), 2);
        EXPECT_TRUE(store->IsTriggerExist("ON_TBL_TLM_DELETE_TRIGGER"));
        EXPECT_TRUE(store->IsTriggerExist("ON_TBL_TLMGROUP_DELETE_TRIGGER"));
        EXPECT_EQ(Scalar(*store, "select count(*) from TTRADE"), 162);
        // Parent code 0 marks a top-level trade: codes 1 to 19 and 99 make 20, which leaves 142
        // children of the 162 rows.
        EXPECT_EQ(Scalar(*store, "select count(*) from TTRADE where F_PCODE=0"), 20);
        EXPECT_EQ(Text(*store, "select F_TABLENAME || ',' || F_TABLEVERSION from TVERSION"), "TMAIN,1.0.1.1");
        EXPECT_EQ(Scalar(*store, "select count(*) from TVERSION"), 1);
    }
    // Table order: the top-level trades, then trade 1's children ... trade 99's.
    EXPECT_EQ(Text(m_mem, "select group_concat(F_CODE) from (select F_CODE from TTRADE limit 23)"),
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,99,100,101,102");
    // Offset 161 is the 162nd and last row. There is no ORDER BY, so this checks the stored order,
    // on which GetTradeParentCode(1099) depends when a code occurs more than once.
    EXPECT_EQ(Text(m_mem, "select F_CODE from TTRADE limit 1 offset 161"), "9999");
}

TEST_F(StoreFileTest, TheFileIsTheOwnersAlone)
{
    const auto perms = std::filesystem::status(vl::ToPath(m_path)).permissions();
    using std::filesystem::perms;
    // In front of :: only types and namespaces are looked up, so perms::none is the enum while
    // plain perms is the local value. The mask picks the bits of group and others, and none of
    // them may be set.
    EXPECT_EQ(perms & (perms::group_all | perms::others_all), perms::none);
    EXPECT_EQ(perms & perms::owner_read, perms::owner_read);
}

TEST_F(StoreFileTest, ReopeningKeepsExistingRowsAndRepairsAMissingTrigger)
{
    // Leaves a single trade, so the table is neither complete nor empty. Opening again must not
    // top it up, while the trigger dropped next must come back.
    ASSERT_TRUE(m_file.ExecuteUtf8Sql("delete from TTRADE where F_CODE<>1;"));
    ASSERT_TRUE(m_file.DropGroupDeleteTrigger());
    ASSERT_TRUE(m_file.Close());

    ContactDBHelper again;
    // FALSE opens the file itself; the memory stores are opened with TRUE.
    ASSERT_TRUE(again.Open(m_path.c_str(), FALSE));
    EXPECT_EQ(Scalar(again, "select count(*) from TTRADE"), 1); // no built-in row added to a used table
    EXPECT_EQ(Scalar(again, "select count(*) from TVERSION"), 1);
    EXPECT_TRUE(again.IsTriggerExist("ON_TBL_TLMGROUP_DELETE_TRIGGER"));
}

TEST_F(StoreFileTest, AnUnreadableTradeTableCountsAsEmpty)
{
    // The count can no longer be read at all, and the result is then 0 and not an error value, so
    // a caller can't tell this from an empty table.
    ASSERT_TRUE(m_mem.ExecuteUtf8Sql("DROP TABLE TTRADE;"));
    EXPECT_EQ(m_mem.GetTradeCount(), 0);
}

TEST_F(StoreFileTest, DeletingAContactRemovesItsChildrenAndMemberships)
{
    OwnedContact a(5, 10, 7, L"A");
    a.Phones({Phone(0, nullptr, nullptr, L"13800000001")}).Emails({L"a@x.cn"}).Ims({L"a-im"});
    // Contact ids are unique only within an organisation. Contact 7 exists in 5 and in 6, so the
    // delete has to match both fields or it would take this phone too.
    OwnedContact sameIdOtherOrg(6, 10, 7, L"B");
    sameIdOtherOrg.Phones({Phone(0, nullptr, nullptr, L"13800000002")});
    ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);
    ASSERT_EQ(m_mem.InsertContact(kUser, &sameIdOtherOrg.info), 1);
    tagMemberDetail member {const_cast<LPWSTR>(L"m1"), const_cast<LPWSTR>(L"g1"), 7, nullptr, nullptr, 0};
    ASSERT_TRUE(m_mem.InsertMemberDetail(kUser, &member));
    ASSERT_TRUE(m_mem.InsertMemberDetail(L"2002", &member)); // another user's membership

    ASSERT_EQ(m_mem.DeleteContact(kUser, 5, 7), 1);
    EXPECT_EQ(Rows("TLMPHONE", "F_ORGSERVERID=5"), 0);
    EXPECT_EQ(Rows("TLMEMAIL"), 0);
    EXPECT_EQ(Rows("TLMIM"), 0);
    // The membership is given without an organisation. It goes as soon as contact 7 of
    // organisation 5 is deleted, although contact 7 of organisation 6 still exists; only the user
    // keeps the two memberships apart.
    EXPECT_EQ(Rows("TMEMBERDETAIL", "F_OAINTERNALID='1001'"), 0);
    EXPECT_EQ(Rows("TMEMBERDETAIL", "F_OAINTERNALID='2002'"), 1);
    EXPECT_EQ(Rows("TLMPHONE", "F_ORGSERVERID=6"), 1); // same contact id, other organisation
}

TEST_F(StoreFileTest, DeletingAGroupRemovesItsContactsUnlessTheTriggerIsDropped)
{
    tagGroupInfo group;
    group.OrgServerID = 5;
    group.GroupServerID = 10;
    group.GroupName = L"销售部";
    ASSERT_TRUE(m_mem.InsertGroup(kUser, &group));
    OwnedContact a(5, 10, 7, L"A");
    a.Phones({Phone(0, nullptr, nullptr, L"13800000001")});
    ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);

    // With the trigger dropped, all groups can be deleted while their contacts stay, as the count
    // of 1 below shows. The trigger has to be created again afterwards, or later group deletes
    // would leave contacts behind.
    ASSERT_TRUE(m_mem.DropGroupDeleteTrigger());
    ASSERT_TRUE(m_mem.DeleteAllGroups(kUser));
    EXPECT_EQ(Rows("TLM"), 1);
    ASSERT_TRUE(m_mem.CreateGroupDeleteTrigger());

    // The group is inserted again because DeleteAllGroups removed it, and the trigger needs a row
    // to delete.
    ASSERT_TRUE(m_mem.InsertGroup(kUser, &group));
    ASSERT_TRUE(m_mem.DeleteGroup(kUser, 5, 10));
    EXPECT_EQ(Rows("TLM"), 0);
    // Two triggers work in a chain: deleting the group deletes its contact, and deleting the
    // contact deletes its phones.
    EXPECT_EQ(Rows("TLMPHONE"), 0);
}

TEST_F(StoreFileTest, MemoryCopyGoesBackToTheFileWhole)
{
    OwnedContact a(0, 1, 7, L"O'Neil");
    ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);
    EXPECT_FALSE(m_file.SaveToDb(m_mem.Connection())); // only the memory store copies
    EXPECT_FALSE(m_file.LoadFromDb(m_mem.Connection()));
    EXPECT_EQ(Scalar(m_file, "select count(*) from TLM"), 0);

    EXPECT_FALSE(m_mem.LoadFromDb(m_mem.Connection())); // no copy of a database onto itself

    // Up to here the new contact exists only in memory. The file is then closed and opened by
    // fresh objects, so what is read below must have reached the file.
    ASSERT_TRUE(m_mem.SaveToDb(m_file.Connection()));
    ASSERT_TRUE(m_file.Close());
    ContactDBHelper file;
    ContactDBHelper mem;
    ASSERT_TRUE(file.Open(m_path.c_str(), FALSE));
    ASSERT_TRUE(mem.Open(m_path.c_str(), TRUE));
    ASSERT_TRUE(mem.LoadFromDb(file.Connection()));
    EXPECT_EQ(Text(mem, "select F_NAME from TLM"), "O'Neil");
    // A total of 162 and not 324 means that the load did not add the file's trades to a list
    // already there.
    EXPECT_EQ(Scalar(mem, "select count(*) from TTRADE"), 162);
}

// Every row of every table, with its rowid, in one text.
std::string Dump(sqlite3* db)
{
    // The rowid is part of every line, so two dumps are equal only if the rows also have the same
    // rowids. A row is written with a bar after each value, such as 90000|MARK|1| for the mark.
    std::string out;
    for (const char* table : kTables) {
        out += std::string("[") + table + "]\n";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, (std::string("select rowid, * from ") + table + " order by rowid").c_str(), -1, &st,
            nullptr);
        // If the statement can't be prepared, st stays null, the loop is skipped and the table
        // shows only its heading; finalizing null does nothing.
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // SQL NULL comes back as a null pointer. Writing it as a word keeps it distinct
                // from an empty text in the comparison.
                out += v ? v : "<null>";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    return out;
}

class StoreChangesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Both calls come before the tests change anything, so their changes in memory fall under
        // the tracking.
        ASSERT_TRUE(m_file.BecomeCopyTarget());
        m_mem.TrackChanges();
    }
    // What the file holds, read through a connection of its own.
    std::string FileDump()
    {
        sqlite3* db = nullptr;
        // A separate read-only connection sees only what has been committed to the file, not what
        // the connection of m_file might still hold in an open transaction.
        sqlite3_open_v2(vl::WideToUtf8(m_path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::string out = Dump(db);
        sqlite3_close(db);
        return out;
    }
    // A row only the file has: a whole copy of the memory database would take it away.
    void MarkFile()
    {
        // Written through the file's own connection, so the memory store knows nothing of it. The
        // high rowid sorts it behind the other version rows in a dump.
        ASSERT_TRUE(sqlite3_exec(m_file.Connection(),
                        "insert into TVERSION(rowid,F_TABLENAME,F_TABLEVERSION) values(90000,'MARK','1');", nullptr,
                        nullptr, nullptr) == SQLITE_OK);
    }
    bool FileMarked() { return Scalar(m_file, "select count(*) from TVERSION where F_TABLENAME='MARK'") == 1; }
    std::string MemoryDumpWithMark()
    {
        std::string mem = Dump(m_mem.Connection());
        // The mark is the last row of TVERSION, and the heading [TORG] follows that table, so the
        // line goes right in front of it. The result is the dump the file should give after a save
        // of changed rows alone.
        mem.insert(mem.find("[TORG]"), "90000|MARK|1|\n");
        return mem;
    }
};

TEST_F(StoreChangesTest, EachSaveWritesTheChangedRowsAloneAndTheFileEndsAsTheMemoryCopy)
{
    MarkFile();
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    OwnedContact a(5, 10, 7, L"A");
    a.Phones({Phone(0, nullptr, nullptr, L"13800000001"), Phone(1, L"86", L"755", L"26000000")})
        .Emails({L"a@x.cn"})
        .Ims({L"a-im"});
    OwnedContact b(5, 10, 8, L"B");
    b.Phones({Phone(0, nullptr, nullptr, L"13800000002")});
    // Has the same organisation, group and id as the first contact, but one phone in place of two
    // and no address or messenger entry. The old children must vanish from the file too.
    OwnedContact a2(5, 10, 7, L"A 改名");
    a2.Phones({Phone(0, nullptr, nullptr, L"13900000009")});
    tagGroupInfo group;
    group.OrgServerID = 5;
    group.GroupServerID = 10;
    group.GroupName = L"销售部";
    tagMemberDetail member {const_cast<LPWSTR>(L"m1"), const_cast<LPWSTR>(L"g1"), 8, nullptr, nullptr, 0};
    // The steps run in this order on the same data, and later ones need what earlier ones left:
    // the update needs contact 7, and the delete needs contact 8.
    const Step steps[] = {
        {"contacts with their children", [&] {
             ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);
             ASSERT_EQ(m_mem.InsertContact(kUser, &b.info), 1);
         }},
        {"a group", [&] { ASSERT_TRUE(m_mem.InsertGroup(kUser, &group)); }},
        {"a contact replaced with new children", [&] { ASSERT_EQ(m_mem.UpdateContact(kUser, &a2.info), 1); }},
        {"a membership and a stranger", [&] {
             ASSERT_TRUE(m_mem.InsertMemberDetail(kUser, &member));
             ASSERT_GT(m_mem.InsertStranger(kUser, 0, 0, L"075526001111"), 0);
         }},
        {"a contact deleted, its children by the trigger", [&] { ASSERT_EQ(m_mem.DeleteContact(kUser, 5, 8), 1); }},
        {"groups dropped without the trigger, then one with it", [&] {
             // Contact 7 survives the first delete, as the trigger is gone, and is removed by the
             // second one. The file has to follow both kinds of delete.
             ASSERT_TRUE(m_mem.DropGroupDeleteTrigger());
             ASSERT_TRUE(m_mem.DeleteAllGroups(kUser));
             ASSERT_TRUE(m_mem.CreateGroupDeleteTrigger());
             ASSERT_TRUE(m_mem.InsertGroup(kUser, &group));
             ASSERT_TRUE(m_mem.DeleteGroup(kUser, 5, 10));
         }},
        {"a write undone by its savepoint", [&] {
             // The rollback undoes the new contact 99 and the deletion of trade 1, so neither may
             // reach the file. Rolling back keeps the savepoint open, which is why it is released
             // afterwards.
             ASSERT_TRUE(sqlite3_exec(m_mem.Connection(),
                             "savepoint s; insert into TLM(F_OAINTERNALID,F_LMSERVERID) values('1001',99); "
                             "delete from TTRADE where F_CODE=1; rollback to s; release s;",
                             nullptr, nullptr, nullptr) == SQLITE_OK);
         }},
        {"the trade list emptied", [&] {
             // Without a WHERE clause SQLite can clear a table in one go instead of row by row, so
             // tracking single rows has to cope with this form as well.
             ASSERT_TRUE(sqlite3_exec(m_mem.Connection(), "delete from TTRADE;", nullptr, nullptr, nullptr) ==
                 SQLITE_OK);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A failed ASSERT inside the lambda leaves only the lambda, so the save and the comparison
        // below still run for that step.
        step.change();
        ASSERT_TRUE(m_mem.SaveChangesTo(m_file, true));
        EXPECT_TRUE(FileMarked()) << "the file was copied whole";
        EXPECT_EQ(FileDump(), MemoryDumpWithMark());
    }
}

TEST_F(StoreChangesTest, SaveWithoutNotesOrIntoADifferentFileCopiesTheWholeDatabase)
{
    OwnedContact a(5, 10, 7, L"A");
    ASSERT_EQ(m_mem.InsertContact(kUser, &a.info), 1);
    // A file whose table lacks a column the memory copy has cannot take the rows one by one.
    ASSERT_TRUE(sqlite3_exec(m_file.Connection(), "drop table TSTRANGER; create table TSTRANGER(F_ID int);", nullptr,
                    nullptr, nullptr) == SQLITE_OK);
    // This gives the save a changed row for exactly the table that differs. The equal dumps below
    // show that the file got the full columns back.
    ASSERT_GT(m_mem.InsertStranger(kUser, 0, 0, L"075526001111"), 0);
    ASSERT_TRUE(m_mem.SaveChangesTo(m_file, true));
    EXPECT_EQ(FileDump(), Dump(m_mem.Connection()));

    // After a reload nothing is noted: the next save is a whole copy.
    MarkFile();
    // The load also brings the mark into memory. It is deleted there next, so the two databases
    // differ again and the save has to remove it from the file.
    ASSERT_TRUE(m_mem.LoadFromDb(m_file.Connection()));
    ASSERT_TRUE(sqlite3_exec(m_mem.Connection(), "delete from TVERSION where F_TABLENAME='MARK';", nullptr, nullptr,
                    nullptr) == SQLITE_OK);
    ASSERT_TRUE(m_mem.SaveChangesTo(m_file, false));
    EXPECT_FALSE(FileMarked());
    EXPECT_EQ(FileDump(), Dump(m_mem.Connection()));
}

TEST_F(StoreFileTest, AClosedMemoryStoreNeverFallsBackToTheFile)
{
    ASSERT_TRUE(m_mem.Close());
    OwnedContact a(0, 1, 7, L"A");
    // Zero rows written, and the file, which is still open, stays empty: a write to a closed
    // memory store is lost and not redirected.
    EXPECT_EQ(m_mem.InsertContact(kUser, &a.info), 0);
    EXPECT_FALSE(m_mem.DeleteMemberGroup(kUser, L"g1"));
    EXPECT_EQ(Scalar(m_file, "select count(*) from TLM"), 0);
}

TEST_F(StoreFileTest, OpenFailsWithoutAUsablePath)
{
    ContactDBHelper store;
    // Three ways to fail: no path, a file name without a folder, and a folder that does not exist.
    // After them the store must not report itself as open.
    EXPECT_FALSE(store.Open(nullptr, FALSE));
    EXPECT_FALSE(store.Open(L"no-folder.db", FALSE));
    EXPECT_FALSE(store.Open(L"/no/such/folder/VLLinkManDate.db", FALSE));
    EXPECT_FALSE(store.IsOpened());
}

TEST(StoreText, NormalizeDateTime)
{
    // All the cases fit one rule: the first ten characters, a space, then up to eight characters
    // from index 11 on. This turns the T into a space and cuts .000 off, and a date without a time
    // keeps the trailing space.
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
    // Null gives an empty text, while an empty input gives a single space.
    EXPECT_EQ(ContactDBHelper::NormalizeDateTime(nullptr), L"");
}

TEST(StoreText, MarkLikeLiteral)
{
    // Without the C++ escapes, 50%_a\b becomes 50\%\_a\\b: the percent sign, the underscore and
    // the backslash each get a backslash in front. LIKE in SQLite has no escape character by
    // default, so a query using the result must name it with ESCAPE.
    EXPECT_EQ(ContactDBHelper::MarkLikeLiteral(L"50%_a\\b"), L"50\\%\\_a\\\\b");
    EXPECT_EQ(ContactDBHelper::MarkLikeLiteral(L"张三"), L"张三");
}

} // namespace
