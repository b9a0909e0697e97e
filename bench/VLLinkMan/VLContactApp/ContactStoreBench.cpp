// The contact store at the size of a large organisation: 100,000 contacts with three phones
// and one e-mail address each. Writing them through InsertContact is set beside a bare SQLite
// insert of the same rows; the search box's fuzzy searches run over them.
#include "ContactDBHelper.h"
#include "ContactRecords.h"
#include "ContactSearchIndex.h"
#include "PinyinConverter.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kContacts = 100000;
constexpr const wchar_t* kUser = L"1001";

// One generated contact, in the store's record and as the rows a bare insert writes.
struct Sample {
    tagContactStoreInfo info;
    std::string name;
    std::string pinyin;
    std::string phones[3][5]; // country, area, number, extension, pure number
    std::string email;
};

std::wstring Digits(std::mt19937& rng, int n)
{
    std::wstring s;
    for (int i = 0; i < n; ++i)
        s += wchar_t(L'0' + rng() % 10);
    return s;
}

std::vector<std::unique_ptr<Sample>>& Samples()
{
    static std::vector<std::unique_ptr<Sample>> samples = [] {
        const std::wstring surnames = L"张王李赵刘陈杨黄吴周徐孙马朱胡郭何林高罗";
        const std::wstring given = L"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力宁斌鹏飞云龙海波";
        std::mt19937 rng(20240501);
        std::vector<std::unique_ptr<Sample>> out;
        out.reserve(kContacts);
        for (int i = 1; i <= kContacts; ++i) {
            auto s = std::make_unique<Sample>();
            std::wstring name(1, surnames[rng() % surnames.size()]);
            for (int k = 0, n = 1 + int(rng() % 2); k < n; ++k)
                name += given[rng() % given.size()];
            const std::wstring phones[3][4] = {
                {L"86", L"", L"13" + Digits(rng, 9), L""},
                {L"86", L"0755", Digits(rng, 8), Digits(rng, 3)},
                {L"", L"010", Digits(rng, 8), L""},
            };
            const std::wstring email = vl::FormatW(L"user%d@example.com", i);

            s->info.nOrgServerID = 5;
            s->info.nGroupServerID = 100 + i % 50;
            s->info.nLMServerID = i;
            _structVLLM_CONTACTINFO& c = s->info.ContactContent;
            c.pName = vl::contacts::TaskCopy(name);
            c.pPhoneArray = vl::contacts::NewPhoneArray(3);
            for (int p = 0; p < 3; ++p) {
                _structVLLM_PHONEINFO& item = c.pPhoneArray->pPhone[p];
                item.Type = BYTE(p);
                item.CountryCode = vl::contacts::TaskCopy(phones[p][0]);
                item.AreaCode = vl::contacts::TaskCopy(phones[p][1]);
                item.PhoneNumber = vl::contacts::TaskCopy(phones[p][2]);
                item.Extension = vl::contacts::TaskCopy(phones[p][3]);
                for (int part = 0; part < 4; ++part)
                    s->phones[p][part] = vl::WideToUtf8(phones[p][part]);
                s->phones[p][4] = s->phones[p][0] + s->phones[p][1] + s->phones[p][2] + s->phones[p][3];
            }
            c.pEmailArray = vl::contacts::NewEmailArray(1);
            c.pEmailArray->pEmail[0].MailAddress = vl::contacts::TaskCopy(email);
            s->name = vl::WideToUtf8(name);
            s->pinyin = vl::contacts::NamePinyinText(name.c_str());
            s->email = vl::WideToUtf8(email);
            out.push_back(std::move(s));
        }
        return out;
    }();
    return samples;
}

std::wstring StorePath()
{
    static const std::wstring path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return vl::Utf8ToWide(std::string(tmp ? tmp : "/tmp") + "/VLContactStoreBench.db");
    }();
    return path;
}

// A fresh memory store with the full schema (tables, indexes, triggers, trade rows).
std::unique_ptr<ContactDBHelper> FreshStore()
{
    vl::DeleteFile(StorePath());
    auto store = std::make_unique<ContactDBHelper>();
    if (!store->Open(StorePath().c_str(), TRUE))
        return nullptr;
    return store;
}

// The argument is the number of contacts per transaction: 1 leaves each contact to its own
// savepoint; 100,000 puts them all in one transaction the caller opens.
void BM_InsertContact(benchmark::State& state)
{
    const auto& samples = Samples();
    const int perTransaction = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = FreshStore();
        state.ResumeTiming();
        int inTransaction = 0;
        for (const auto& s : samples) {
            if (perTransaction > 1 && inTransaction == 0)
                store->ExecuteUtf8Sql("begin");
            if (store->InsertContact(kUser, &s->info) != 1) {
                state.SkipWithError("insert failed");
                return;
            }
            if (perTransaction > 1 && ++inTransaction == perTransaction) {
                store->ExecuteUtf8Sql("commit");
                inTransaction = 0;
            }
        }
        if (inTransaction)
            store->ExecuteUtf8Sql("commit");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["inserts/s"] =
        benchmark::Counter(double(samples.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// The machines these run on are shared: each write benchmark runs five times and reports the
// median with the spread.
BENCHMARK(BM_InsertContact)
    ->Arg(1)
    ->Arg(kContacts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The same rows written with prepared statements kept for the whole run; the argument is the
// number of contacts per transaction (1: one per contact, as InsertContact's savepoint), or 0
// for one transaction with a savepoint around each contact (what InsertContact does inside a
// caller's transaction).
void BM_BareSqliteInsert(benchmark::State& state)
{
    const auto& samples = Samples();
    const bool savepoints = state.range(0) == 0;
    const int perTransaction = savepoints ? kContacts : int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = FreshStore();
        sqlite3* db = store->Connection();
        sqlite3_stmt* contact = nullptr;
        sqlite3_stmt* phone = nullptr;
        sqlite3_stmt* email = nullptr;
        sqlite3_prepare_v2(db,
            "insert into TLM(F_OAINTERNALID,F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_MAPPED,F_MAPUSERID,F_NAME,"
            "F_NAMEPINYIN,F_SEX,F_BIRTHDAY,F_BIRTHDAYTYPE,F_FAMILYADDRESS,F_FAMILYPOSTCODE,F_COMPANYNAME,"
            "F_TRADECODE,F_COMPANYADDRESS,F_COMPANYPOSTCODE,F_DEPARTMENTNAME,F_HEADSHIP,F_REMARK,F_WEBSITE,"
            "F_LMORDER,F_CONTANTSTAUTS,F_PUBLICFLAG) values(?,?,?,?,0,0,?,?,0,'',0,'','','',0,'','','','','','',0,1,0)",
            -1, &contact, nullptr);
        sqlite3_prepare_v2(db,
            "insert into TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_COUNTRYCODE,F_AREACODE,"
            "F_PHONENUMBER,F_EXTENSION,F_PHONEPURENUMBER) values(?,?,?,?,?,?,?,?,?)",
            -1, &phone, nullptr);
        sqlite3_prepare_v2(db,
            "insert into TLMEMAIL(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_VALUE,F_ACTIVATION) "
            "values(?,?,?,0,?,0)",
            -1, &email, nullptr);
        state.ResumeTiming();
        int inTransaction = 0;
        for (const auto& s : samples) {
            if (inTransaction == 0)
                sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
            if (savepoints)
                sqlite3_exec(db, "SAVEPOINT one", nullptr, nullptr, nullptr);
            const tagContactStoreInfo& i = s->info;
            sqlite3_bind_text(contact, 1, "1001", 4, SQLITE_STATIC);
            sqlite3_bind_int(contact, 2, i.nOrgServerID);
            sqlite3_bind_int(contact, 3, i.nGroupServerID);
            sqlite3_bind_int(contact, 4, i.nLMServerID);
            sqlite3_bind_text(contact, 5, s->name.data(), int(s->name.size()), SQLITE_STATIC);
            sqlite3_bind_text(contact, 6, s->pinyin.data(), int(s->pinyin.size()), SQLITE_STATIC);
            sqlite3_step(contact);
            sqlite3_reset(contact);
            for (int p = 0; p < 3; ++p) {
                sqlite3_bind_text(phone, 1, "1001", 4, SQLITE_STATIC);
                sqlite3_bind_int(phone, 2, i.nOrgServerID);
                sqlite3_bind_int(phone, 3, i.nLMServerID);
                sqlite3_bind_int(phone, 4, p);
                for (int part = 0; part < 5; ++part)
                    sqlite3_bind_text(phone, 5 + part, s->phones[p][part].data(), int(s->phones[p][part].size()),
                        SQLITE_STATIC);
                sqlite3_step(phone);
                sqlite3_reset(phone);
            }
            sqlite3_bind_text(email, 1, "1001", 4, SQLITE_STATIC);
            sqlite3_bind_int(email, 2, i.nOrgServerID);
            sqlite3_bind_int(email, 3, i.nLMServerID);
            sqlite3_bind_text(email, 4, s->email.data(), int(s->email.size()), SQLITE_STATIC);
            sqlite3_step(email);
            sqlite3_reset(email);
            if (savepoints)
                sqlite3_exec(db, "RELEASE one", nullptr, nullptr, nullptr);
            if (++inTransaction == perTransaction) {
                sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
                inTransaction = 0;
            }
        }
        if (inTransaction)
            sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_finalize(contact);
        sqlite3_finalize(phone);
        sqlite3_finalize(email);
        store.reset();
        state.ResumeTiming();
    }
    state.counters["inserts/s"] =
        benchmark::Counter(double(samples.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSqliteInsert)
    ->Arg(1)
    ->Arg(kContacts)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The full store, written once for every search benchmark.
ContactDBHelper& SearchStore()
{
    static std::unique_ptr<ContactDBHelper> store = [] {
        auto s = FreshStore();
        for (const auto& sample : Samples())
            s->InsertContact(kUser, &sample->info);
        return s;
    }();
    return *store;
}

struct SearchCase {
    const wchar_t* condition;
    int kind;
};
const SearchCase kSearches[] = {
    {L"zhang", eSearch_NameOrPinyin}, // pinyin prefix
    {L"zw", eSearch_NameOrPinyin},    // initials
    {L"1380", eSearch_Number},        // number fragment
    {L"wangli", eSearch_All},         // the combined search box form
};

void Search(benchmark::State& state, bool index)
{
    ContactDBHelper& store = SearchStore();
    store.SetSearchIndexEnabled(index);
    const SearchCase& c = kSearches[state.range(0)];
    ContactHitList hits;
    store.SearchContacts(kUser, 5, TRUE, c.condition, c.kind, &hits); // builds the index
    for (auto _ : state) {
        hits.clear();
        benchmark::DoNotOptimize(store.SearchContacts(kUser, 5, TRUE, c.condition, c.kind, &hits));
    }
    state.SetLabel(vl::WideToUtf8(c.condition) + " kind " + std::to_string(c.kind) + ", " +
        std::to_string(hits.size()) + " hits");
    if (index)
        state.counters["index_MB"] = double(store.SearchIndexBytes()) / (1024.0 * 1024.0);
}

void BM_Search(benchmark::State& state)
{
    Search(state, true);
}
BENCHMARK(BM_Search)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The statements alone, as every search ran before the index.
void BM_SearchSql(benchmark::State& state)
{
    Search(state, false);
}
BENCHMARK(BM_SearchSql)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The first search after a change: the index reads the changed rows again. The argument 0
// moves a contact to another group, 1 edits one (its row, three phones and its address).
void BM_SearchAfterChange(benchmark::State& state)
{
    ContactDBHelper& store = SearchStore();
    store.SetSearchIndexEnabled(true);
    ContactHitList hits;
    store.SearchContacts(kUser, 5, TRUE, L"zhang", eSearch_NameOrPinyin, &hits); // builds the index
    const auto& samples = Samples();
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sample& s = *samples[next++ * 7919 % samples.size()];
        if (state.range(0) == 0) {
            store.MoveContactToGroup(kUser, 5, s.info.nLMServerID, 100 + int(next % 50));
        } else {
            CoTaskMemFree(s.info.ContactContent.pJobTitle);
            s.info.ContactContent.pJobTitle = vl::contacts::TaskCopy(vl::FormatW(L"职务%zu", next).c_str());
            store.UpdateContact(kUser, &s.info);
        }
        hits.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.SearchContacts(kUser, 5, TRUE, L"zhang", eSearch_NameOrPinyin, &hits));
    }
    state.SetLabel(state.range(0) == 0 ? "after a move" : "after an edit");
}
BENCHMARK(BM_SearchAfterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

// A synchronisation page of 100 contacts written again (row, phones, address each), then
// applied to an index of the whole book: the rows the page changed, as the store's notes
// name them, read again.
void BM_IndexApplyPage(benchmark::State& state)
{
    ContactDBHelper& store = SearchStore();
    sqlite3* db = store.Connection();
    vl::contacts::ContactSearchIndex index;
    index.Rebuild(db, "1001", 1);
    const auto& samples = Samples();
    size_t page = 0;
    auto rowsOf = [&](const char* table, int first, std::vector<int64_t>& out) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
            (std::string("select rowid from ") + table +
                " where F_OAINTERNALID='1001' and F_ORGSERVERID=5 and F_LMSERVERID between ? and ?")
                .c_str(),
            -1, &st, nullptr);
        sqlite3_bind_int(st, 1, first);
        sqlite3_bind_int(st, 2, first + 99);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    };
    for (auto _ : state) {
        state.PauseTiming();
        const size_t at = (page++ * 100 * 37) % (samples.size() - 100);
        const int first = samples[at]->info.nLMServerID;
        using Changed = vl::contacts::ChangedSearchRows;
        Changed changed;
        rowsOf("TLM", first, changed.written[Changed::kContacts]); // updated in place
        rowsOf("TLMPHONE", first, changed.deleted[Changed::kPhones]);
        rowsOf("TLMEMAIL", first, changed.deleted[Changed::kEmails]);
        store.ExecuteUtf8Sql("begin");
        for (size_t i = at; i < at + 100; ++i)
            store.UpdateContact(kUser, &samples[i]->info);
        store.ExecuteUtf8Sql("commit");
        rowsOf("TLMPHONE", first, changed.written[Changed::kPhones]);
        rowsOf("TLMEMAIL", first, changed.written[Changed::kEmails]);
        state.ResumeTiming();
        if (!index.ApplyChanges(db, changed)) {
            state.SkipWithError("the index could not read the rows");
            return;
        }
    }
    state.counters["index_MB"] = double(index.MemoryBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_IndexApplyPage)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

// ---- One change on its way to the file ------------------------------------------------------

// The book of 100,000 as the application holds it: a memory store whose file (beside the
// other benchmark files) holds the same rows, kept up to date from the rows each change
// writes, the file taking commits through its write-ahead log.
struct MirroredBook {
    std::wstring path;
    ContactDBHelper file;
    std::unique_ptr<ContactDBHelper> memory;
};

MirroredBook& Book()
{
    static const std::unique_ptr<MirroredBook> book = [] {
        auto b = std::make_unique<MirroredBook>();
        b->path = StorePath() + L".mirror";
        vl::DeleteFile(b->path);
        b->memory = std::make_unique<ContactDBHelper>();
        b->memory->Open(b->path.c_str(), TRUE);
        b->memory->ExecuteUtf8Sql("begin");
        for (const auto& sample : Samples())
            b->memory->InsertContact(kUser, &sample->info);
        b->memory->ExecuteUtf8Sql("commit");
        b->file.Open(b->path.c_str(), FALSE);
        b->memory->SaveToDb(b->file.Connection());
        b->file.BecomeCopyTarget();
        b->memory->TrackChanges();
        return b;
    }();
    return *book;
}

// One contact edited (its row and its three phones and e-mail address replaced) and then on
// the disk. The argument 1 writes the changed rows and syncs the write-ahead log; 0 copies
// the whole database into the file, as every change was saved before.
void BM_ContactChangeDurable(benchmark::State& state)
{
    MirroredBook& book = Book();
    const auto& samples = Samples();
    const bool rows = state.range(0) != 0;
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sample& s = *samples[next++ * 7919 % samples.size()];
        CoTaskMemFree(s.info.ContactContent.pJobTitle);
        s.info.ContactContent.pJobTitle = vl::contacts::TaskCopy(vl::FormatW(L"职务%zu", next).c_str());
        state.ResumeTiming();
        if (book.memory->UpdateContact(kUser, &s.info) != 1) {
            state.SkipWithError("update failed");
            return;
        }
        const BOOL saved =
            rows ? book.memory->SaveChangesTo(book.file, true) : book.memory->SaveToDb(book.file.Connection());
        if (!saved) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.SetLabel(rows ? "changed rows, synced" : "whole copy");
}
BENCHMARK(BM_ContactChangeDurable)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
