// A first synchronisation of 100,000 organisation contacts (pages of 100, one phone each)
// into an empty store, answered by the scripted contact server over the in-process link,
// from StartupContactApp to the completion event (store writes, the save to the file and
// the tree build included). Set beside a bare SQLite insert of the same rows into the file:
// the rows the store writes, into its own tables with their keys and indexes.
#include "ContactAppTestSupport.h"
#include "PinyinConverter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

using namespace vltest;

namespace {

constexpr int kContacts = 100000;

ScriptedContactServer& Server()
{
    static ScriptedContactServer server = [] {
        ScriptedContactServer s;
        s.groups = {{2, "陌生人"}};
        OrgDef org {500, "北方公司", 5000, "", {{5001, 5000, "销售部"}}, {}};
        org.contacts.reserve(kContacts);
        for (int i = 0; i < kContacts; ++i)
            org.contacts.push_back({uint32_t(100000 + i), "员工" + std::to_string(i), 5001,
                {{0, "138" + std::to_string(10000000 + i)}}});
        s.orgs = {org};
        return s;
    }();
    return server;
}

void Setup()
{
    static bool done = [] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        FakeLogFile::Install();
        FakeR5ABCom::Install();
        return true;
    }();
    (void)done;
}

void BM_SyncFromServer(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        vl::DeleteFile(ContactDBHelper::ContactDbPath());
        CComObject<CContactApp>* raw = nullptr;
        CComObject<CContactApp>::CreateInstance(&raw);
        CComPtr<IContactApp> app(static_cast<IContactApp*>(raw));
        auto sink = vl::contacts::NewObject<EventSink>();
        DWORD cookie = 0;
        AtlAdvise(app, static_cast<_IContactAppEvents*>(sink.p), __uuidof(_IContactAppEvents), &cookie);
        Server().seen.clear();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        app->StartupContactApp(CComBSTR(L"10001"));
        Server().Pump();
        const auto pumped = std::chrono::steady_clock::now();
        if (!sink->WaitCommon(1, 600000))
            state.SkipWithError("the synchronisation did not finish");
        const auto done = std::chrono::steady_clock::now();
        // Pages written (and the store saved) / the tree built and the event fired.
        state.counters["pages_ms"] += std::chrono::duration<double, std::milli>(pumped - start).count();
        state.counters["tree_ms"] += std::chrono::duration<double, std::milli>(done - pumped).count();

        state.PauseTiming();
        AtlUnadvise(app, __uuidof(_IContactAppEvents), cookie);
        app.Release();
        state.ResumeTiming();
    }
    // Per synchronisation, as the time is.
    state.counters["pages_ms"] /= double(state.iterations());
    state.counters["tree_ms"] /= double(state.iterations());
    state.counters["contacts"] = kContacts;
}
BENCHMARK(BM_SyncFromServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The rows the store writes for each contact, made before the timing: the contact row with
// every column the store fills (the name's pinyin included) and its phone row.
struct BareRow {
    const ContactDef* contact;
    std::string pinyin;
};

const std::vector<BareRow>& BareRows()
{
    static const std::vector<BareRow> rows = [] {
        std::vector<BareRow> out;
        out.reserve(kContacts);
        for (const ContactDef& c : Server().orgs[0].contacts)
            out.push_back({&c, vl::contacts::NamePinyinTextUtf8(c.name)});
        return out;
    }();
    return rows;
}

// The same rows into the file with the store's own tables, keys and indexes (the store makes
// the empty file), in one transaction with two prepared statements.
void BM_BareSqliteInsert(benchmark::State& state)
{
    Setup();
    const std::wstring widePath = ContactDBHelper::ContactDbPath() + L".bare";
    const std::string path = vl::WideToUtf8(widePath);
    const auto& rows = BareRows();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        {
            ContactDBHelper schema;
            schema.Open(widePath.c_str(), FALSE);
        }
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* lm = nullptr;
        sqlite3_stmt* phone = nullptr;
        sqlite3_prepare_v2(db,
            "insert into TLM(F_OAINTERNALID,F_ORGSERVERID,F_GROUPSERVERID,F_LMSERVERID,F_MAPPED,F_MAPUSERID,F_NAME,"
            "F_NAMEPINYIN,F_SEX,F_BIRTHDAY,F_BIRTHDAYTYPE,F_FAMILYADDRESS,F_FAMILYPOSTCODE,F_COMPANYNAME,"
            "F_TRADECODE,F_COMPANYADDRESS,F_COMPANYPOSTCODE,F_DEPARTMENTNAME,F_HEADSHIP,F_REMARK,F_WEBSITE,"
            "F_LMORDER,F_CONTANTSTAUTS,F_PUBLICFLAG,F_SUBPHONE,F_LASTUPDATEDATETIME) "
            "values(?,?,?,?,0,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
            -1, &lm, nullptr);
        sqlite3_prepare_v2(db,
            "insert into TLMPHONE(F_OAINTERNALID,F_ORGSERVERID,F_LMSERVERID,F_TYPE,F_COUNTRYCODE,F_AREACODE,"
            "F_PHONENUMBER,F_EXTENSION,F_PHONEPURENUMBER) values(?,?,?,?,?,?,?,?,?);",
            -1, &phone, nullptr);
        for (const BareRow& row : rows) {
            const ContactDef& c = *row.contact;
            int n = 1;
            sqlite3_bind_text(lm, n++, "10001", -1, SQLITE_STATIC);
            sqlite3_bind_int(lm, n++, 500);
            sqlite3_bind_int(lm, n++, int(c.group));
            sqlite3_bind_int(lm, n++, int(c.id));
            sqlite3_bind_int(lm, n++, 0); // map user
            sqlite3_bind_text(lm, n++, c.name.c_str(), int(c.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(lm, n++, row.pinyin.c_str(), int(row.pinyin.size()), SQLITE_STATIC);
            sqlite3_bind_int(lm, n++, 0); // sex
            sqlite3_bind_text(lm, n++, "", 0, SQLITE_STATIC);
            sqlite3_bind_int(lm, n++, 0); // birthday type
            for (int i = 0; i < 3; ++i) // home address, home post code, company
                sqlite3_bind_text(lm, n++, "", 0, SQLITE_STATIC);
            sqlite3_bind_int(lm, n++, 0); // trade code
            for (int i = 0; i < 6; ++i) // company address ... web site
                sqlite3_bind_text(lm, n++, "", 0, SQLITE_STATIC);
            for (int i = 0; i < 3; ++i) // order, status, public flag
                sqlite3_bind_int(lm, n++, 0);
            sqlite3_bind_text(lm, n++, "", 0, SQLITE_STATIC); // sub phone
            sqlite3_bind_text(lm, n++, "", 0, SQLITE_STATIC); // last update
            sqlite3_step(lm);
            sqlite3_reset(lm);
            const std::string& number = c.phones[0].number;
            sqlite3_bind_text(phone, 1, "10001", -1, SQLITE_STATIC);
            sqlite3_bind_int(phone, 2, 500);
            sqlite3_bind_int(phone, 3, int(c.id));
            sqlite3_bind_int(phone, 4, c.phones[0].type);
            for (int i = 5; i <= 6; ++i)
                sqlite3_bind_text(phone, i, "", 0, SQLITE_STATIC);
            sqlite3_bind_text(phone, 7, number.c_str(), int(number.size()), SQLITE_STATIC);
            sqlite3_bind_text(phone, 8, "", 0, SQLITE_STATIC);
            sqlite3_bind_text(phone, 9, number.c_str(), int(number.size()), SQLITE_STATIC);
            sqlite3_step(phone);
            sqlite3_reset(phone);
        }
        sqlite3_finalize(lm);
        sqlite3_finalize(phone);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::remove(path.c_str());
    state.counters["contacts"] = kContacts;
}
BENCHMARK(BM_BareSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
