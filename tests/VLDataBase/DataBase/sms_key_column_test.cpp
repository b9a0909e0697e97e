// The database server's push-key column: a file gains it with its index on the key's first
// use and keeps its rows; one row per owner and key.
#include "db_visitor.h"
#include "DataBase_records.h"
#include "schema.h"

#include "com/runtime.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using vl::database::CDBVisitor;

namespace {

// Makes a new directory on each call and returns the path of a file inside it that does not exist
// yet. The prefix is joined as it stands, so VELMOR_HOME needs its own trailing slash to name a
// parent directory.
std::string ScratchFile()
{
    const char* home = std::getenv("VELMOR_HOME");
    std::string pattern = std::string(home && *home ? home : "/tmp/") + "keytest.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // zero.
    buf.push_back(0);
    EXPECT_TRUE(mkdtemp(buf.data()));
    return std::string(buf.data()) + "/vuserdat";
}

// Reads the first column of the first row over a connection of its own. A statement that does not
// prepare or gives no row yields -1, which keeps a failure apart from a count of 0.
int Query(const std::string& path, const char* sql)
{
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
    int n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return n;
}

// The message only points into the caller's strings, so both must outlive it. The id serves as the
// content too.
tagComSMessage Row(std::wstring& owner, std::wstring& id)
{
    tagComSMessage m {};
    m.pOAInternalID = owner.data();
    m.pMessageId = id.data();
    m.pMessageContent = id.data();
    return m;
}

} // namespace

TEST(SMessageKeyColumn, OlderFileUpgradedRowsKeptOneRowPerOwnerAndKey)
{
    std::string path = ScratchFile();
    {
        // The file gets its table and one row before the visitor first opens it, which stands for
        // a file made without the key column.
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        ASSERT_EQ(sqlite3_exec(raw, vl::database::schema::kTSMessage, nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "insert into TSMESSAGE(F_OAINTERNALID,F_MESSAGEID) values('u1','old')", nullptr,
                      nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(raw);
    }
    {
        CDBVisitor db(path);
        // Opening leaves the table as it was made; the first use of a key adds the column.
        EXPECT_EQ(Query(path, "select count(*) from pragma_table_info('TSMESSAGE') where name='F_MKEYID'"), 0);

        std::wstring u1 = L"u1", u2 = L"u2", a = L"a", b = L"b", c = L"c";
        struct Case {
            const char* what;
            std::wstring* owner;
            std::wstring* id;
            LONGLONG key;
            LONG added;
        };
        // The cases run in order on one table. The second brings a new message id under u1 and
        // 5001, already taken by the first, so the call succeeds but adds 0.
        const Case cases[] = {
            {"first", &u1, &a, 5001, 1},
            {"same key again", &u1, &b, 5001, 0},
            {"same key, other owner", &u2, &c, 5001, 1},
        };
        for (const Case& k : cases) {
            tagComSMessage m = Row(*k.owner, *k.id);
            // Neither expected value is -1, so a call that left the count unwritten would show.
            LONG added = -1;
            EXPECT_TRUE(db.SM_AddReceivedRecord(&m, k.key, &added)) << k.what;
            EXPECT_EQ(added, k.added) << k.what;
        }
        EXPECT_EQ(Query(path, "select count(*) from pragma_table_info('TSMESSAGE') where name='F_MKEYID'"), 1);
        EXPECT_EQ(Query(path, "select count(*) from sqlite_master where name='IX_TSMESSAGE_MKEYID'"), 1);
        EXPECT_EQ(Query(path, "select count(*) from TSMESSAGE where F_MESSAGEID='old'"), 1);
        // Key 5001 is held once by u1 and once by u2.
        EXPECT_EQ(Query(path, "select count(*) from TSMESSAGE where F_MKEYID=5001"), 2);
        tagComSMessage found {};
        LONG ok = 0;
        EXPECT_TRUE(db.SM_GetRecordByMKeyId(CComBSTR(L"u1"), 5001, &found, &ok));
        EXPECT_EQ(ok, 1);
        // Still the first message: the refused "b" did not replace it.
        EXPECT_STREQ(found.pMessageId, L"a");
        vldb::FreeComSMessage(&found);

        // Without the table nothing is stored and the caller hears of it.
        ASSERT_EQ(Query(path, "select 1"), 1);
        // The table is dropped over a second connection while the visitor stays open.
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        sqlite3_exec(raw, "drop table TSMESSAGE", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        std::wstring d = L"d";
        tagComSMessage m = Row(u1, d);
        LONG added = -1;
        EXPECT_FALSE(db.SM_AddReceivedRecord(&m, 6001, &added));
        EXPECT_EQ(added, 0);
    }
    // The visitor's block has ended, so its destructor has run before the directory goes.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
