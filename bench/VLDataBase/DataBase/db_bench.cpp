// Storing and paging call records and short messages through the table layer, beside bare
// SQLite inserting the same rows into the same table with one compiled statement in one
// transaction.
#include "db_visitor.h"
#include "DataBase_records.h"

#include "com/runtime.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using vl::database::CDBVisitor;

namespace {

// Rows written to each table. With the 500 numbers used for messages, it gives 100000 / 500 = 200
// messages per number, so changing it changes the length of the conversation that is paged.
constexpr int kRows = 100000;
constexpr int kPageSize = 20;

// The folder is made on the first call and every later call returns the same path. An unset or
// empty TMPDIR falls back to /tmp.
std::string ScratchFolder()
{
    static std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmor-dbbench.XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable,
        // null-terminated copy of the pattern.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
        return std::string(buf.data());
    }();
    return folder;
}

// A fresh file that has been through the open step (made once, copied for each run).
std::string FreshFile(const char* name)
{
    // The visitor is destroyed as the lambda returns, before the first copy of the template is
    // taken.
    static const std::string templatePath = [] {
        std::string path = ScratchFolder() + "/template";
        CDBVisitor create(path);
        return path;
    }();
    std::string path = ScratchFolder() + "/" + name;
    // Each iteration asks for the same name again, and copy_file without an overwrite option fails
    // on an existing target. Removing a file that is not there is no error.
    std::filesystem::remove(path);
    std::filesystem::copy_file(templatePath, path);
    return path;
}

// Rows whose index is equal modulo parties share a number: with 1000 parties, rows 7 and 1007 both
// give 13800000007.
std::wstring Number(int i, int parties)
{
    wchar_t buf[32];
    std::swprintf(buf, 32, L"138%08d", i % parties);
    return buf;
}

// Treats the row index as seconds, so row 90061 becomes 2015-01-02 01:01:01. The day wraps at 28
// to stay valid in any month. The 100,000 rows reach only 2015-01-02 03:46:39, so their texts sort
// in row order.
std::wstring Time(int i)
{
    wchar_t buf[32];
    std::swprintf(buf, 32, L"2015-%02d-%02d %02d:%02d:%02d", 1 + i / 2678400 % 12, 1 + i / 86400 % 28,
        i / 3600 % 24, i / 60 % 60, i % 60);
    return buf;
}

// Owns the texts that ToRecord points into.
struct CallRow {
    int type;
    std::wstring name, number, time;
    int64_t ticket;
};

// Built once, on the first call, and shared by the table-layer and bare benchmarks so that both
// insert equal data.
const std::vector<CallRow>& CallRows()
{
    static const std::vector<CallRow> rows = [] {
        static const int kTypes[] = {0, 1, 4, 2, 3};
        std::vector<CallRow> v;
        // Name and number both repeat every 1000 rows, so a number always carries the same name.
        // As 5 divides 1000, it also keeps one type: rows 7 and 1007 both take kTypes[2], which is
        // 4.
        for (int i = 0; i < kRows; ++i)
            v.push_back({kTypes[i % 5], L"联系人" + std::to_wstring(i % 1000), Number(i, 1000), Time(i), i + 1});
        return v;
    }();
    return rows;
}

struct MessageRow {
    std::wstring id, number, content, time;
};

const std::vector<MessageRow>& MessageRows()
{
    static const std::vector<MessageRow> rows = [] {
        std::vector<MessageRow> v;
        // Ids are unique per row. The content mixes non-ASCII text with single quotes, which would
        // end an SQL literal early unless escaped.
        for (int i = 0; i < kRows; ++i)
            v.push_back({L"msg-" + std::to_wstring(i), Number(i, 500), L"短信内容 number " + std::to_wstring(i) + L", 'quoted'",
                Time(i)});
        return v;
    }();
    return rows;
}

// The record only borrows the row's strings, so the row must outlive it and the record must not go
// to a function that frees its texts. Fields not set here stay zero or null.
tagCommRecord ToRecord(const CallRow& r)
{
    tagCommRecord c {};
    c.eCommType = emCommType(r.type);
    c.nOrgServerID = 5;
    c.eLinkmanType = eLinkmanType_Register;
    c.pLinkmanName = const_cast<LPWSTR>(r.name.c_str());
    c.pCalledPhone = const_cast<LPWSTR>(r.number.c_str());
    c.nCallTicketID = r.ticket;
    // Three fields share one buffer, another reason not to free them one by one.
    c.pBeginDateTime = c.pEndDateTime = c.pLocalDateTime = const_cast<LPWSTR>(r.time.c_str());
    c.nTalkingTime = 30;
    return c;
}

// Borrows from the row under the same terms as ToRecord.
tagComSMessage ToMessage(const MessageRow& r)
{
    tagComSMessage m {};
    m.pOAInternalID = const_cast<LPWSTR>(L"bench-user");
    m.nMessageType = 0;
    m.pMessageId = const_cast<LPWSTR>(r.id.c_str());
    m.lOrgServerId = 5;
    m.pPhoneNumber = const_cast<LPWSTR>(r.number.c_str());
    m.pMessageContent = const_cast<LPWSTR>(r.content.c_str());
    m.pLocal = m.pServer = const_cast<LPWSTR>(r.time.c_str());
    return m;
}

// One BSTR allocated on first use and kept for the whole process. The party list queries with the
// same account the rows were stored under.
BSTR Account()
{
    static BSTR account = SysAllocString(L"bench-user");
    return account;
}

void StoreCallRecords(CDBVisitor& db)
{
    // One transaction spans all rows; outside a transaction SQLite commits each statement
    // separately.
    db.BeginDBTransact();
    for (const auto& row : CallRows()) {
        tagCommRecord r = ToRecord(row);
        LONG ok = 0;
        db.AddCommRecord(Account(), &r, &ok);
    }
    db.EndDBTransact();
}

void StoreMessages(CDBVisitor& db)
{
    db.BeginDBTransact();
    for (const auto& row : MessageRows()) {
        tagComSMessage m = ToMessage(row);
        db.SM_AddRecord(&m);
    }
    db.EndDBTransact();
}

void BM_CallRecords_TableLayer(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Called only to build the rows while the clock is stopped; otherwise the first iteration
        // would pay for generating them.
        CallRows();
        CDBVisitor db(FreshFile("calls"));
        state.ResumeTiming();
        // The visitor was opened off the clock, but its destructor runs at the end of the loop
        // body, with the clock running.
        StoreCallRecords(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShortMessages_TableLayer(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        MessageRows();
        CDBVisitor db(FreshFile("messages"));
        state.ResumeTiming();
        StoreMessages(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Bare SQLite: the same texts converted to UTF-8, one prepared insert, one transaction.
template <class Row, class Bind>
void BareInsert(benchmark::State& state, const char* file, const std::vector<Row>& rows, const char* sql, Bind bind)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = FreshFile(file);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        // Opening, compiling the statement and closing are all inside the timed part here.
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        for (const auto& row : rows) {
            bind(st, row);
            sqlite3_step(st);
            // A stepped statement must be reset before it accepts new bindings. Reset keeps the
            // old values, so bind has to set every parameter that differs between rows.
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        // The statement must be finalized first, since sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}

void BindText(sqlite3_stmt* st, int index, const std::wstring& text)
{
    std::string utf8 = vl::WideToUtf8(text);
    // The UTF-8 copy dies when this function returns, so SQLite is told to take its own copy. The
    // length is in bytes, not characters.
    sqlite3_bind_text(st, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
}

void BM_CallRecords_BareSqlite(benchmark::State& state)
{
    BareInsert(state, "calls-bare", CallRows(),
        "insert into TXRT_RECORD(F_OAINTERNALID,F_TYPE,F_ORGSERVERID,F_LMSERVERID,F_LMTYPE,F_LMNAME,F_PHONETYPE,"
        "F_TALKTOPHONENUMBER,F_SEATPHONENUMBER,F_SEATOUTPHONENUMBER,F_IORID,F_RECORD,F_DESCRIPTION,"
        "F_BEGINDATETIME,F_ENDDATETIME,F_ALLSECOND,F_LDATETIME) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        [](sqlite3_stmt* st, const CallRow& r) {
            // Parameters count from 1 in the order of the column list. Literals outlive the
            // statement, so they can be bound without copying.
            sqlite3_bind_text(st, 1, "bench-user", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, r.type);
            // The organisation 5 here and the 30 seconds below repeat the constants in ToRecord;
            // change them together.
            sqlite3_bind_int(st, 3, 5);
            sqlite3_bind_int(st, 4, 0);
            sqlite3_bind_int(st, 5, 1);
            BindText(st, 6, r.name);
            sqlite3_bind_int(st, 7, 0);
            BindText(st, 8, r.number);
            sqlite3_bind_text(st, 9, "", 0, SQLITE_STATIC);
            sqlite3_bind_text(st, 10, "", 0, SQLITE_STATIC);
            sqlite3_bind_int64(st, 11, r.ticket);
            sqlite3_bind_int(st, 12, 0);
            sqlite3_bind_text(st, 13, "", 0, SQLITE_STATIC);
            BindText(st, 14, r.time);
            BindText(st, 15, r.time);
            sqlite3_bind_int(st, 16, 30);
            BindText(st, 17, r.time);
        });
}

void BM_ShortMessages_BareSqlite(benchmark::State& state)
{
    BareInsert(state, "messages-bare", MessageRows(),
        "insert into TSMESSAGE(F_OAINTERNALID,F_MESSAGETYPE,F_IOFLAG,F_MESSAGEID,F_ORGSERVERID,F_LMSERVERID,"
        "F_BILLID,F_PHONENUMBER,F_CONTENT,F_LDATETIME,F_SDATETIME,F_FIXEDDATETIME,F_STATUSFLAG,F_READ)"
        "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        [](sqlite3_stmt* st, const MessageRow& r) {
            sqlite3_bind_text(st, 1, "bench-user", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, 0);
            sqlite3_bind_int(st, 3, 0);
            BindText(st, 4, r.id);
            // Same organisation as in ToMessage.
            sqlite3_bind_int(st, 5, 5);
            sqlite3_bind_int(st, 6, 0);
            sqlite3_bind_int(st, 7, 0);
            BindText(st, 8, r.number);
            BindText(st, 9, r.content);
            BindText(st, 10, r.time);
            BindText(st, 11, r.time);
            sqlite3_bind_text(st, 12, "", 0, SQLITE_STATIC);
            sqlite3_bind_int(st, 13, 0);
            sqlite3_bind_int(st, 14, 0);
        });
}

// Paging: a store holding all 100,000 rows, read a page of 20 at a time.
CDBVisitor& FilledStore()
{
    // Filled on first use, before the caller's timed loop starts, then shared by both paging
    // benchmarks. The library may call a benchmark function several times while choosing an
    // iteration count, and the static keeps those calls from refilling the store.
    static CDBVisitor* db = [] {
        auto* d = new CDBVisitor(FreshFile("filled"));
        StoreCallRecords(*d);
        StoreMessages(*d);
        return d;
    }();
    return *db;
}

// The conversation of one number (200 of the messages), every page in turn.
void BM_ShortMessages_PageOfAConversation(benchmark::State& state)
{
    CDBVisitor& db = FilledStore();
    tagGetSMRec_Condition c {};
    c.nEndNum = kPageSize;
    c.lOrgServerId = 5;
    c.eType = eGetSMRec_byPhone;
    c.pOAInternalID = const_cast<LPWSTR>(L"bench-user");
    // The condition holds a pointer into this string, so it must live as long as the loop. Number
    // 7 of 500 belongs to rows 7, 507 and so on up to 99507.
    std::wstring number = Number(7, 500);
    c.pPhoneNumber = const_cast<LPWSTR>(number.c_str());
    int64_t rows = 0;
    for (auto _ : state) {
        tagComSMessageArray page {};
        db.SM_GetRecordList(&c, &page);
        rows += page.nCount;
        // A full page moves the start on by 20; a short or empty one returns to the beginning. As
        // 200 is a multiple of 20, the page starting at 180 is still full, and it takes an empty
        // read at 200 to wrap.
        c.nStartNum = page.nCount == kPageSize ? c.nStartNum + kPageSize : 0;
        vldb::FreeComSMessageArray(&page);
    }
    // Counts rows returned rather than calls, so an empty page adds time but no items.
    state.SetItemsProcessed(rows);
}

// The history view's party list: the newest 150 conversations of 100,000 call records.
void BM_CallRecords_PartyList(benchmark::State& state)
{
    CDBVisitor& db = FilledStore();
    int64_t rows = 0;
    for (auto _ : state) {
        tagCommRecordArray list {};
        db.GetCommRecordByOrgID(Account(), 0, &list);
        rows += list.nCount;
        vldb::FreeCommRecordArray(&list);
    }
    state.SetItemsProcessed(rows);
}

} // namespace

// Each iteration writes 100,000 rows, so the count is fixed at three. Real time includes waiting
// for the disk, which CPU time would leave out.
BENCHMARK(BM_CallRecords_TableLayer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CallRecords_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ShortMessages_TableLayer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ShortMessages_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// No fixed count here: the library repeats the short reads until the timing is steady enough.
BENCHMARK(BM_ShortMessages_PageOfAConversation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CallRecords_PartyList)->Unit(benchmark::kMillisecond)->UseRealTime();
