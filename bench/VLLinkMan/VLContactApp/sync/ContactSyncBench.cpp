// A first synchronisation of 100,000 organisation contacts (pages of 100, one phone each)
// into an empty store, answered by the scripted contact server over the in-process link,
// from StartupContactApp to the completion event (store writes, the save to the file and
// the tree build included). Set beside a bare SQLite insert of the same rows into the file.
#include "ContactAppTestSupport.h"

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
        state.counters["pages_ms"] = std::chrono::duration<double, std::milli>(pumped - start).count();
        state.counters["tree_ms"] = std::chrono::duration<double, std::milli>(done - pumped).count();

        state.PauseTiming();
        AtlUnadvise(app, __uuidof(_IContactAppEvents), cookie);
        app.Release();
        state.ResumeTiming();
    }
    state.counters["contacts"] = kContacts;
}
BENCHMARK(BM_SyncFromServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BareSqliteInsert(benchmark::State& state)
{
    Setup();
    const std::string path = vl::WideToUtf8(ContactDBHelper::ContactDbPath()) + ".bare";
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
            "CREATE TABLE TLM(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_GROUPSERVERID Long,"
            "F_LMSERVERID Long,F_NAME varchar(64));"
            "CREATE TABLE TLMPHONE(F_OAINTERNALID varchar(64),F_ORGSERVERID Long,F_LMSERVERID Long,F_TYPE int,"
            "F_PHONENUMBER varchar(64));BEGIN;",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* lm = nullptr;
        sqlite3_stmt* phone = nullptr;
        sqlite3_prepare_v2(db, "insert into TLM values(?,?,?,?,?);", -1, &lm, nullptr);
        sqlite3_prepare_v2(db, "insert into TLMPHONE values(?,?,?,?,?);", -1, &phone, nullptr);
        for (const ContactDef& c : Server().orgs[0].contacts) {
            sqlite3_bind_text(lm, 1, "10001", -1, SQLITE_STATIC);
            sqlite3_bind_int(lm, 2, 500);
            sqlite3_bind_int(lm, 3, int(c.group));
            sqlite3_bind_int(lm, 4, int(c.id));
            sqlite3_bind_text(lm, 5, c.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(lm);
            sqlite3_reset(lm);
            sqlite3_bind_text(phone, 1, "10001", -1, SQLITE_STATIC);
            sqlite3_bind_int(phone, 2, 500);
            sqlite3_bind_int(phone, 3, int(c.id));
            sqlite3_bind_int(phone, 4, 0);
            sqlite3_bind_text(phone, 5, c.phones[0].number.c_str(), -1, SQLITE_STATIC);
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
