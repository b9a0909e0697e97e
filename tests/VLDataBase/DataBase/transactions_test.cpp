// Transactions belong to the thread that begins them; writers on several threads lose
// nothing; a store that cannot be opened or a statement that fails never reports success.
#include "db_fixture.h"

#include "win/kernel.h"
#include "win/program_folder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace dbtest;
using vl::database::CDBVisitor;

namespace {

// Db() is the visitor under test, while Raw() looks at the file from outside, so comparing the two
// shows what has been committed.
class TransactionsTest : public DbTest {
protected:
    bool AddMessage(const std::wstring& id)
    {
        tagComSMessage m {};
        m.pOAInternalID = const_cast<LPWSTR>(L"u1");
        m.pMessageId = const_cast<LPWSTR>(id.c_str());
        m.pPhoneNumber = const_cast<LPWSTR>(L"13800138000");
        m.pMessageContent = const_cast<LPWSTR>(L"x");
        return Db().SM_AddRecord(&m);
    }
    // Success is taken from the output flag, which starts at 0 so that a call that never sets it
    // counts as failed.
    bool AddCall(const std::wstring& number)
    {
        tagCommRecord r {};
        r.eCommType = eCommType_CallOut;
        r.pCalledPhone = const_cast<LPWSTR>(number.c_str());
        LONG ok = 0;
        Db().AddCommRecord(Bstr(L"u1"), &r, &ok);
        return ok == 1;
    }
    // The database server's lines in the log server's day files.
    static std::string DataBaseLog()
    {
        // Joins the whole contents of the matching files. With the error code passed in, a missing
        // log folder gives an empty text instead of an exception.
        std::string text;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(vl::ProgramFolder() + "log", ec)) {
            // Searching backwards from position 0 can only match at the start, so this tests the
            // file name's prefix.
            if (e.path().filename().string().rfind("DataBase_", 0) != 0)
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            text += ss.str();
        }
        return text;
    }
    // What another program reading the file sees: committed rows only.
    long long Visible(const std::string& id)
    {
        return Raw().Int("select count(*) from TSMESSAGE where F_MESSAGEID='" + id + "'");
    }
};

} // namespace

TEST_F(TransactionsTest, TwoThreadsWritingAtOnceLoseNothing)
{
    // Must be a multiple of the batch size 50: the last index, 299, gives 299 % 50 = 49 and so
    // ends the last batch. Otherwise rows would stay in an open transaction.
    constexpr int kRows = 300;
    auto writer = [&](const std::wstring& prefix, bool batched) {
        for (int i = 0; i < kRows; ++i) {
            // Batches begin at 0, 50, 100 and so on and end at 49, 99, 149. The begin and the end
            // run on the writer's own thread, as the transaction belongs to it.
            if (batched && i % 50 == 0)
                Db().BeginDBTransact();
            EXPECT_TRUE(AddMessage(prefix + std::to_wstring(i)));
            EXPECT_TRUE(AddCall(prefix + std::to_wstring(i)));
            if (batched && i % 50 == 49)
                Db().EndDBTransact();
        }
    };
    // One writer groups its rows in transactions while the other writes each row alone, so single
    // inserts have to fit between the batches.
    std::thread a(writer, L"a", true);
    std::thread b(writer, L"b", false);
    a.join();
    b.join();
    EXPECT_EQ(Raw().Int("select count(*) from TSMESSAGE"), 2 * kRows);
    // The prefixes a and b keep the ids apart, so 600 distinct ids mean that no row was lost or
    // written twice.
    EXPECT_EQ(Raw().Int("select count(distinct F_MESSAGEID) from TSMESSAGE"), 2 * kRows);
    EXPECT_EQ(Raw().Int("select count(*) from TXRT_RECORD"), 2 * kRows);
}

TEST_F(TransactionsTest, AnotherThreadsStatementWaitsOutsideTheTransaction)
{
    ASSERT_TRUE(Db().BeginDBTransact());
    ASSERT_TRUE(AddMessage(L"mine"));
    // Read by this thread while the other may be writing it, hence atomic.
    std::atomic<bool> done {false};
    std::thread other([&] {
        AddMessage(L"theirs");
        done = true;
    });
    // Gives an insert that did not wait enough time to finish and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load()) << "the other thread's insert ran inside this thread's transaction";
    EXPECT_EQ(Visible("mine"), 0);

    // An end on a thread that began nothing commits nothing.
    std::thread stranger([&] { Db().EndDBTransact(); });
    stranger.join();
    EXPECT_EQ(Visible("mine"), 0);

    // The transaction must end before the join, because the other thread's insert is waiting for
    // exactly this.
    ASSERT_TRUE(Db().EndDBTransact());
    other.join();
    EXPECT_EQ(Visible("mine"), 1);
    EXPECT_EQ(Visible("theirs"), 1);
}

TEST_F(TransactionsTest, CallersKeptOutByAnOpenTransactionLogWhoHoldsIt)
{
    // Shortens the wait to 300 ms so that the blocked callers below give up while the transaction
    // is still open.
    Db().Store().SetLockWait(std::chrono::milliseconds(300));
    ASSERT_TRUE(Db().BeginDBTransact());
    char owner[16];
    // Spells this thread's id in lower-case hex with 0x, the form in which the log lines name the
    // holder.
    std::snprintf(owner, sizeof owner, "0x%x", unsigned(GetCurrentThreadId()));
    const struct {
        const char* routine;
        std::function<bool()> call;
    } cases[] = {
        {"SM_AddRecord", [&] { return AddMessage(L"late"); }},
        {"BeginDBTransact", [&] {
             // The result of the begin is not used; the store is asked whether the calling thread
             // now has a transaction.
             Db().BeginDBTransact();
             return Db().Store().InTransactionOnThisThread();
         }},
    };
    for (const auto& c : cases) {
        bool done = true;
        // The call needs a thread of its own: on this one it would simply join the transaction
        // already open here. done starts as true, so only a real refusal clears it.
        std::thread other([&] { done = c.call(); });
        other.join();
        EXPECT_FALSE(done) << c.routine;
        // Read after the join, when the other thread has both started waiting and given up.
        const std::string log = DataBaseLog();
        const std::string waits = std::string(c.routine) + " ";
        // Goes through each place where the routine's name is followed by a space and cuts the
        // text to the end of that line. The wanted phrase and the holder's thread id must stand in
        // the same line, so words from different entries cannot add up to a match.
        auto line = [&](const std::string& what) {
            for (size_t at = log.find(waits); at != std::string::npos; at = log.find(waits, at + 1)) {
                const std::string l = log.substr(at, log.find('\n', at) - at);
                if (l.find(what) != std::string::npos && l.find(std::string("thread ") + owner) != std::string::npos)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(line("waits for the store, held by the transaction")) << c.routine << "\n" << log;
        EXPECT_TRUE(line("gave up after")) << c.routine << "\n" << log;
    }
    // The refused callers left the holder's transaction intact: it ends normally, and the store
    // then takes new rows.
    ASSERT_TRUE(Db().EndDBTransact());
    EXPECT_TRUE(AddMessage(L"in time"));
}

TEST_F(TransactionsTest, DeleteByMessageIdInsideATransactionLeavesItOpen)
{
    ASSERT_TRUE(AddMessage(L"old"));
    ASSERT_TRUE(Db().BeginDBTransact());
    ASSERT_TRUE(Db().BeginDBTransact()); // a second begin on the same thread changes nothing
    ASSERT_TRUE(AddMessage(L"new"));
    EXPECT_TRUE(Db().SM_DeleteRecordByMessageId(Bstr(L"old")));
    // Neither the insert nor the delete shows from outside yet. Had the delete committed on its
    // own, "new" would be visible and "old" gone.
    EXPECT_EQ(Visible("new"), 0);
    EXPECT_EQ(Visible("old"), 1);
    // One end closes the transaction although begin was called twice, so begins are not counted.
    ASSERT_TRUE(Db().EndDBTransact());
    EXPECT_EQ(Visible("new"), 1);
    EXPECT_EQ(Visible("old"), 0);
}

TEST_F(TransactionsTest, ArrayOfOrganisationsIsNotInterleaved)
{
    std::vector<tagVLOrgDetail> orgs(200);
    for (size_t i = 0; i < orgs.size(); ++i)
        orgs[i].llOrgId = int64_t(i + 1);
    // The array only borrows the vector's storage, so the vector must stay unchanged until the
    // call returns.
    tagVLOrgArray array {USHORT(orgs.size()), orgs.data()};
    // Ids from 1000 to 1049 compete with the array's 1 to 200, so any row that slips in between
    // can be recognised.
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) {
            tagVLOrgDetail o {};
            o.llOrgId = 1000 + i;
            Db().ORGT_AddRecord(Bstr(L"u1"), &o);
        }
    });
    Db().ORGT_AddRecordArray(Bstr(L"u1"), &array);
    other.join();
    // The 200 rows of the array lie together in insertion order.
    auto ids = Raw().Column("select F_ORGSERVERID from TORG order by rowid");
    // 200 rows of the array and 50 single ones.
    ASSERT_EQ(ids.size(), 250u);
    auto first = std::find(ids.begin(), ids.end(), "1");
    ASSERT_NE(first, ids.end());
    // Checked before the loop, which would otherwise index past the end. The single rows may lie
    // before or after the block but not within it.
    ASSERT_LE(first + 200, ids.end());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(first[i], std::to_string(i + 1));
}

// A store that cannot be opened answers every question with "no" and every change with
// failure.
TEST(UnopenableStoreTest, NothingReportsSuccess)
{
    TempFolder folder;
    // SQLite creates a missing file but not missing directories, so a path through two of them
    // cannot be opened.
    CDBVisitor db(folder.Path() + "/missing/twice/vuserdat");
    ASSERT_FALSE(db.Store().IsOpen());
    // Starts at -1, so the first case passes only if the failing call writes 0; the cases after it
    // share the variable and must leave it at 0.
    LONG out = -1;
    tagVLSoundTip tip {};
    // The task id follows the other rule: a failed read must leave the caller's 7 in place.
    UINT task = 7;
    auto detail = std::make_unique<tagSystemIMessageDetail>();
    *detail = {};
    detail->llMsgId = 3;
    tagMemoInfo memo {};
    // Each call returns true for anything that could pass as success, be it the result itself or
    // an output with the wrong value, so the loop can expect false throughout.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"IsMemoExist", [&] { return db.IsMemoExist(1, Bstr(L"u"), 0, 0, 0, nullptr, nullptr, &out) || out != 0; }},
        {"DelMemoInfo", [&] { return db.DelMemoInfo(1, &out) || out != 0; }},
        {"AddMemoInfo", [&] { return db.AddMemoInfo(&memo); }},
        {"INSTANTMESSAGE_ExistRecord", [&] { return db.INSTANTMESSAGE_ExistRecord(Bstr(L"u"), 3); }},
        {"INSTANTMESSAGE_AddRecord", [&] { return db.INSTANTMESSAGE_AddRecord(Bstr(L"u"), detail.get()); }},
        {"INSTANTMESSAGE_UpdateRecord",
            [&] { return db.INSTANTMESSAGE_UpdateRecord(Bstr(L"u"), 3, eIMessageState_Disply); }},
        {"INSTANTMESSAGE_DelRecord", [&] { return db.INSTANTMESSAGE_DelRecord(Bstr(L"u"), 3); }},
        {"ORGT_CheckOrgExist", [&] { return db.ORGT_CheckOrgExist(Bstr(L"u"), 1); }},
        {"ORGT_Del", [&] { return db.ORGT_Del(Bstr(L"u")); }},
        {"Sound_IsExist", [&] { return db.Sound_IsExist(eVLSoundTipType_Call); }},
        {"Sound_GetAll", [&] { return db.Sound_GetAll(&tip) || tip.bEnable != 0; }},
        {"Sound_Reset", [&] { return db.Sound_Reset(); }},
        {"QD_CurTaskRecord_GetRecord", [&] { return db.QD_CurTaskRecord_GetRecord(1, 2, &task) || task != 7; }},
        {"QD_SmTemp_AddRecord", [&] { return db.QD_SmTemp_AddRecord(1, L"t"); }},
        {"IsAccountExist", [&] { return db.IsAccountExist(Bstr(L"u"), &out) || out != 0; }},
        {"IsComTxRecordExist",
            [&] { return db.IsComTxRecordExist(Bstr(L"u"), eCommType_CallIn, 1, &out) || out != 0; }},
        {"SM_DeleteRecordByLMServer", [&] { return db.SM_DeleteRecordByLMServer(Bstr(L"u"), 1, 1, &out) || out != 0; }},
        {"MSM_SaveMoreSMessageIdResult",
            [&] { return db.MSM_SaveMoreSMessageIdResult(Bstr(L"u"), Bstr(L"t"), Bstr(L"r"), &out) || out != 0; }},
        {"BeginDBTransact", [&] { return db.Store().BeginTransaction(); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_FALSE(call()) << name;
}

TEST_F(TransactionsTest, FailedStatementNeverReportsSuccess)
{
    // The tables vanish over another connection while the visitor is open, so its store is usable
    // but the statements on these tables fail.
    ASSERT_TRUE(Raw().Exec("drop table TQDCURTASKRECORD"));
    ASSERT_TRUE(Raw().Exec("drop table TSOUND"));
    ASSERT_TRUE(Raw().Exec("drop table TORG"));
    UINT task = 7;
    EXPECT_FALSE(Db().QD_CurTaskRecord_GetRecord(1, 2, &task));
    // As with a store that never opened, the output keeps its value.
    EXPECT_EQ(task, 7u);
    EXPECT_FALSE(Db().Sound_IsExist(eVLSoundTipType_Call));
    EXPECT_FALSE(Db().ORGT_CheckOrgExist(Bstr(L"u"), 1));
    tagVLOrgArray orgs {};
    // A read that fails returns false and does not pass for a list without rows.
    EXPECT_FALSE(Db().ORGT_ReadAll(Bstr(L"u"), &orgs));
}
