// The import pipeline and the export of 100,000 contacts, each beside the bare SQLite work
// on the same rows:
// - ImportPipeline: a GBK exchange file read, every row checked, built into a record,
//   searched by mobile and uploaded one request at a time to a contact service that
//   answers each request at once; BareInsert writes the same rows with one prepared
//   statement in one transaction.
// - ExportGroup: one group's contacts turned into rows and written as an exchange file;
//   BareSelect reads the same rows with one statement and writes them out as text.
#include <benchmark/benchmark.h>

#include "contact_stubs.h"

#include "ExportDlg.h"
#include "ImportEngine.h"
#include "kxhelp/PhoneHelper.h"

#include "com/runtime.h"

#include <sqlite3.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace contactio;

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace fs = std::filesystem;

namespace {

// The initializer runs before main, so the directory is set before a benchmark can run. The last
// argument of setenv is 0, so a VELMOR_REGISTRY_DIR already in the environment wins.
const bool kRegistryChosen = [] {
    setenv("VELMOR_REGISTRY_DIR", VELMOR_BENCH_REGISTRY, 0);
    return true;
}();

// Created on the first call and kept for the rest of the process. The process id in the name keeps
// two runs at the same time out of each other's files.
fs::path WorkDir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("contactio-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Depends on i alone, so the import file and BareInsert hold the same contacts. Row(7) is 联系人7, 男,
// mobile 13800000007, office 010-60000007. The LL suffix matters: 13800000000 does not fit in 32
// bits.
email_info Row(int i)
{
    email_info info;
    info.strGroup = "我的好友";
    info.strName = "联系人" + std::to_string(i);
    info.strSex = i % 2 ? "男" : "女";
    info.strMobile = std::to_string(13800000000LL + i);
    info.strOfficePhone = "010-" + std::to_string(60000000 + i);
    info.strPrivateEmail = "user" + std::to_string(i) + "@example.cn";
    info.strCompany = "某某科技有限公司";
    info.strNote = "导入测试";
    return info;
}

// ---- A contact service that answers at once -----------------------------------------------

struct Answers {
    // Cookies handed out by AddContact and not yet answered, oldest first. BenchGroup fills it and
    // the loop in ImportPipeline empties it.
    std::deque<ULONG> pending;
    // Incremented before use, so the first cookie is 1. It runs on from one iteration to the next,
    // so a later pass does not start again at 1.
    ULONG next = 0;
    std::vector<_structVLLM_CONTACTINFO> exported; // the group's contacts for the export
};

// Builds a COM object whose constructor takes arguments and returns it holding one reference,
// which belongs to the caller. Hand it to an out parameter or to CComPtr::Attach; assigning it to
// a CComPtr would add a second reference that nothing releases.
template <class T, class... A>
T* New(A&&... a)
{
    auto* p = new CComObject<T>(std::forward<A>(a)...);
    p->AddRef();
    return p;
}

#define BENCH_MAP(Cls, Itf)             \
    BEGIN_COM_MAP(Cls)                  \
    COM_INTERFACE_ENTRY(Itf)            \
    END_COM_MAP()

// Holds only a position in the exported contacts, not the contact itself, so the Answers must
// outlive it and the vector must not shrink meanwhile.
class BenchContact : public CComObjectRootEx<CComMultiThreadModel>, public ContactStub {
public:
    BENCH_MAP(BenchContact, IContact)
    BenchContact(Answers* a, LONG i) : answers(a), index(i) {}
    // Every string and block is allocated anew for the caller. The source record keeps its own
    // memory, which ExportData frees once at the end; sharing the pointers would let the same
    // block be freed twice.
    HRESULT GetContactContent(_structVLLM_CONTACTINFO* info) override
    {
        const _structVLLM_CONTACTINFO& src = answers->exported[index];
        *info = {};
        info->pName = vl::com::TaskStrDup(src.pName);
        info->bSex = src.bSex;
        info->pRemark = vl::com::TaskStrDup(src.pRemark);
        auto* phones = static_cast<_structVLLM_PHONEINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO_ARRAY)));
        phones->nPhoneCount = 1;
        phones->pPhone = static_cast<_structVLLM_PHONEINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO)));
        // The first phone is read without looking at the source's count, so each exported contact
        // needs a phone array with at least one entry, as ExportData gives it.
        const auto& p = src.pPhoneArray->pPhone[0];
        phones->pPhone[0] = {p.Type, vl::com::TaskStrDup(p.CountryCode), vl::com::TaskStrDup(p.AreaCode),
            vl::com::TaskStrDup(p.PhoneNumber), vl::com::TaskStrDup(p.Extension)};
        info->pPhoneArray = phones;
        return S_OK;
    }
    Answers* answers;
    LONG index;
};

class BenchContacts : public CComObjectRootEx<CComMultiThreadModel>, public ContactCollectStub {
public:
    BENCH_MAP(BenchContacts, IContactCollect)
    explicit BenchContacts(Answers* a) : answers(a) {}
    // The comma form used in these stubs assigns the out parameter first and then returns S_OK.
    HRESULT get_Count(LONG* v) override { return *v = LONG(answers->exported.size()), S_OK; }
    // Makes a new object on each call. The index counts from 0 and goes unchecked to the vector,
    // so it must stay below get_Count.
    HRESULT get_Item(LONG i, IContact** c) override { return *c = New<BenchContact>(answers, i), S_OK; }
    Answers* answers;
};

class BenchGroup : public CComObjectRootEx<CComMultiThreadModel>, public DepartmentStub {
public:
    BENCH_MAP(BenchGroup, IDepartment)
    explicit BenchGroup(Answers* a) : answers(a) {}
    HRESULT get_DepartmentName(BSTR* v) override { return *v = SysAllocString(L"我的好友"), S_OK; }
    // Ignores the contact and only queues a cookie; the success event comes later, from the loop
    // in ImportPipeline. Answering in here would call back into the engine before it had received
    // the cookie, and would nest each request inside the answer to the one before.
    HRESULT AddContact(_structVLLM_CONTACTINFO*, LONG* cookie) override
    {
        *cookie = LONG(++answers->next);
        answers->pending.push_back(ULONG(*cookie));
        return S_OK;
    }
    HRESULT GetContactCollect(IContactCollect** c) override { return *c = New<BenchContacts>(answers), S_OK; }
    Answers* answers;
};

class BenchGroups : public CComObjectRootEx<CComMultiThreadModel>, public DepartmentCollectStub {
public:
    BENCH_MAP(BenchGroups, IDepartmentCollect)
    explicit BenchGroups(Answers* a) : answers(a) {}
    // Any id finds the group, so the group number the import is given need not exist anywhere.
    HRESULT FindDepartmentByID(LONG, IDepartment** d) override { return *d = New<BenchGroup>(answers), S_OK; }
    Answers* answers;
};

class BenchOrg : public CComObjectRootEx<CComMultiThreadModel>, public OrgStub {
public:
    BENCH_MAP(BenchOrg, IOrg)
    explicit BenchOrg(Answers* a) : answers(a) {}
    HRESULT GetDepCollect(IDepartmentCollect** c) override { return *c = New<BenchGroups>(answers), S_OK; }
    Answers* answers;
};

class BenchOrgs : public CComObjectRootEx<CComMultiThreadModel>, public OrgCollectStub {
public:
    BENCH_MAP(BenchOrgs, IOrgCollect)
    explicit BenchOrgs(Answers* a) : answers(a) {}
    HRESULT FindOrg(LONG, IOrg** o) override { return *o = New<BenchOrg>(answers), S_OK; }
    Answers* answers;
};

class BenchService : public CComObjectRootEx<CComMultiThreadModel>, public ContactServiceStub {
public:
    BENCH_MAP(BenchService, IVLContactService)
    explicit BenchService(Answers* a) : answers(a) {}
    HRESULT GetOrgs(LONG, VARIANT* v) override
    {
        v->vt = VT_BYREF;
        // The cast comes before the pointer is stored because byref is a void pointer: the
        // receiver can only read it back as IOrgCollect, whose address may differ from the
        // object's own. VariantClear does not release what a VT_BYREF variant points at, so the
        // reference passes to the receiver.
        v->byref = static_cast<IOrgCollect*>(New<BenchOrgs>(answers));
        return S_OK;
    }
    // Nothing is stored yet: no duplicates and no namesakes.
    HRESULT FindContactByPhone(BYTE, VLSV_PHONE_INFO*, VARIANT*) override { return S_OK; }
    // Like the phone search above, succeeds without touching the VARIANT, so the caller finds in
    // it what it put there.
    HRESULT FindSameNameContact(BSTR, VARIANT*) override { return S_OK; }
    HRESULT TradeNameToCode(BSTR, LONG* code) override { return *code = 20, S_OK; }
    HRESULT TradeCodeToName(LONG, BSTR* name) override { return *name = SysAllocString(L""), S_OK; }
    Answers* answers;
};

CComPtr<IVLContactService> MakeService(Answers* answers)
{
    CComPtr<IVLContactService> s;
    // Attach takes over the reference New already counted.
    s.Attach(New<BenchService>(answers));
    return s;
}

// ---- The import --------------------------------------------------------------------------

const fs::path& ImportFile(int rows)
{
    // The file is written once for a row count and reused while the count stays the same. The
    // returned reference is to this variable, so a call with another count changes what earlier
    // callers see.
    static fs::path path;
    static int written = 0;
    if (written != rows) {
        path = WorkDir() / ("import-" + std::to_string(rows) + ".csv");
        CProfile profile;
        Node* head = nullptr;
        for (int i = 0; i < rows; ++i)
            profile.AddItem(*new email_info(Row(i)), &head);
        profile.PutInfoToFile(head, path.string());
        profile.ClearListIsFull(&head);
        written = rows;
    }
    return path;
}

// Each pass loads the file, checks all rows, starts the first upload and then plays the service's
// part, answering request after request until the engine makes no more.
void ImportPipeline(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int rows = int(state.range(0));
    // Fetched before the timed loop, so writing the file is not measured.
    const fs::path& path = ImportFile(rows);
    // Declared outside the loop because the service objects keep a bare pointer to it.
    Answers answers;
    CProfile profile;
    for (auto _ : state) {
        CImportEngine engine;
        engine.m_pContactService = MakeService(&answers);
        // The engine's settings and its row list are globals, so they are set before the rows are
        // loaded and checked.
        g_bImportFromFile = 1;
        g_bSkipFirstRow = 1;
        g_nImportGroupID = 1;
        g_pImportList = profile.LoadFileToInfo(path.string());
        engine.CheckAllRows(g_pImportList);
        engine.m_bUploading = 1;
        engine.ContinueRun(engine.UploadNext(g_pImportList));
        VARIANT v {};
        while (!answers.pending.empty()) {
            // The cookie is taken off the queue before it is answered, since the answer can make
            // the engine queue its next request. With three rows the queue goes from 1 to 2 to 3
            // and then stays empty, which ends the loop.
            const ULONG cookie = answers.pending.front();
            answers.pending.pop_front();
            engine.ContactOperatResponse(&v, eVLCONTACT_Event_Type_AddContact,
                VARIANT_BOOL(eVLCONTACT_Event_Result_AddContact_Succeeded), cookie);
        }
        // Guards the measurement: had rows been rejected or left waiting, the time would stand for
        // less work than the row count says.
        const ImportResultCounts counts = engine.CountResults(g_pImportList);
        if (counts.nAdded != rows)
            state.SkipWithError("not every row was added");
        profile.ClearListIsFull(&g_pImportList);
        engine.m_pContactService.Release();
    }
    state.counters["rows"] = rows;
    // The rate is contacts per second of measured time and the inversion turns it into seconds per
    // contact: 100,000 contacts in 2 s give 0.00002, that is 20 microseconds.
    state.counters["per_contact_us"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    CPhoneHelper::Reset();
}

void Exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void BareInsert(benchmark::State& state)
{
    const int rows = int(state.range(0));
    // Built before the timed loop, and it must outlive the statement, which is given pointers into
    // these strings.
    std::vector<email_info> data;
    data.reserve(rows);
    for (int i = 0; i < rows; ++i)
        data.push_back(Row(i));
    for (auto _ : state) {
        const fs::path dbPath = WorkDir() / "bare-insert.db";
        // Each pass starts from a new file; with the old one the table would already exist and the
        // rows would pile up. Creating the file and the table is part of the measured time.
        fs::remove(dbPath);
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.string().c_str(), &db);
        Exec(db, "CREATE TABLE contact(grp TEXT, name TEXT, sex TEXT, mobile TEXT, office TEXT, mail TEXT, "
                 "company TEXT, note TEXT)");
        // Without an explicit transaction SQLite would commit every insert by itself, and the
        // commits would outweigh the inserts.
        Exec(db, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO contact VALUES(?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        for (const auto& r : data) {
            // SQLite numbers parameters from 1. The list of fields below must follow the column
            // order of the table.
            int k = 1;
            for (const std::string* f : {&r.strGroup, &r.strName, &r.strSex, &r.strMobile, &r.strOfficePhone,
                     &r.strPrivateEmail, &r.strCompany, &r.strNote})
                sqlite3_bind_text(st, k++, f->c_str(), int(f->size()), SQLITE_STATIC);
            sqlite3_step(st);
            // A statement that has been stepped must be reset before new values can be bound.
            sqlite3_reset(st);
        }
        // Finalized before the close, because sqlite3_close refuses a connection that still has
        // open statements.
        sqlite3_finalize(st);
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    state.counters["rows"] = rows;
}

// ---- The export --------------------------------------------------------------------------

struct ExportData {
    Answers answers;
    // The strings and phone blocks come from the COM task allocator, so that the destructor can
    // free whole records. Clearing each record first leaves the unused pointers null.
    explicit ExportData(int rows)
    {
        answers.exported.resize(rows);
        for (int i = 0; i < rows; ++i) {
            _structVLLM_CONTACTINFO& c = answers.exported[i];
            c = {};
            c.pName = vl::com::TaskStrDup(L"联系人" + std::to_wstring(i));
            c.bSex = BYTE(i % 2);
            c.pRemark = vl::com::TaskStrDup(L"导出测试,备注");
            auto* phones =
                static_cast<_structVLLM_PHONEINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO_ARRAY)));
            phones->nPhoneCount = 1;
            phones->pPhone = static_cast<_structVLLM_PHONEINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO)));
            phones->pPhone[0] = {0, vl::com::TaskStrDup(L"86"), vl::com::TaskStrDup(L""),
                vl::com::TaskStrDup(std::to_wstring(13800000000LL + i)), vl::com::TaskStrDup(L"")};
            c.pPhoneArray = phones;
        }
    }
    ~ExportData()
    {
        for (auto& c : answers.exported)
            FreeVLLMContactInfo(&c);
    }
};

void ExportGroup(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int rows = int(state.range(0));
    // Declared before the service and the group, so it is destroyed after them and their pointer
    // to the answers stays valid.
    ExportData data(rows);
    CComPtr<IVLContactService> service = MakeService(&data.answers);
    CComPtr<IDepartment> group;
    group.Attach(New<BenchGroup>(&data.answers));
    // Everything starts off and five fields are switched on, matching the five columns BareSelect
    // reads.
    ExportFields fields {};
    fields[eExportGroup] = fields[eExportName] = fields[eExportSex] = fields[eExportMobile] = fields[eExportRemark] =
        true;
    CProfile profile;
    const fs::path path = WorkDir() / "export.csv";
    for (auto _ : state) {
        // The list belongs to this loop, which clears it after writing; each pass collects the
        // group afresh.
        Node* head = CExportDlg::CollectGroupRows(group, fields, service);
        if (!profile.PutInfoToFile(head, path.string()))
            state.SkipWithError("the file was not written");
        profile.ClearListIsFull(&head);
    }
    state.counters["rows"] = rows;
    CPhoneHelper::Reset();
}

// The table is filled before the timed loop, so only the query and the writing of the text are
// measured.
void BareSelect(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const fs::path dbPath = WorkDir() / "bare-select.db";
    fs::remove(dbPath);
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.string().c_str(), &db);
    Exec(db, "CREATE TABLE contact(grp TEXT, name TEXT, sex TEXT, mobile TEXT, note TEXT)");
    Exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO contact VALUES('我的好友',?,?,?,'导出测试，备注')", -1, &ins, nullptr);
    for (int i = 0; i < rows; ++i) {
        const std::string name = "联系人" + std::to_string(i), mobile = std::to_string(13800000000LL + i);
        // SQLite copies this text, as bindings survive a reset while name and mobile end with each
        // turn of the loop. The sex below is a literal that lives as long as the program, so it
        // needs no copy.
        sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, i % 2 ? "女" : "男", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, mobile.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Exec(db, "COMMIT");
    const fs::path out = WorkDir() / "bare-select.csv";
    for (auto _ : state) {
        // Truncated on every pass, so the file does not grow with the number of iterations.
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT grp, name, sex, mobile, note FROM contact", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int k = 0; k < 5; ++k) {
                if (k)
                    file << ',';
                // The text pointer is null for an SQL NULL, which must not be streamed; all five
                // columns are filled for every row above. The pointer holds only until the next
                // step, so it is written out at once.
                file << reinterpret_cast<const char*>(sqlite3_column_text(st, k));
            }
            file << "\r\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    state.counters["rows"] = rows;
}

constexpr int kRows = 100000;

} // namespace

// The pipeline runs are fixed at one pass over the 100,000 contacts, while the bare SQLite runs
// leave the number of passes to the library.
BENCHMARK(ImportPipeline)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BareInsert)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportGroup)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BareSelect)->Arg(kRows)->Unit(benchmark::kMillisecond);
