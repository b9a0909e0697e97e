// The quick-dial data object under load: how long the main program's thread waits in a user
// switch while the cache holds 10 tasks of 1,000 undialled numbers each (the numbers'
// return goes to a worker), and the merge of an intention list answer of 10,000 numbers.
// The web client is a stand-in that answers at once; the database is the real server.
#include "QuickDialData.h"

#include "com/atl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class InstantClock final : public vlqd::IQDClock {
public:
    void Pause(DWORD) override {}
    ULONGLONG Now() override { return 0; }
};

// Answers with `tasks` tasks and `numbers` numbers per list while `filling`, and with a
// refusal otherwise (so the background requests of a switch change nothing).
class StandInWeb : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLWebLink> {
public:
    BEGIN_COM_MAP(StandInWeb)
        COM_INTERFACE_ENTRY(IVLWebLink)
    END_COM_MAP()

    std::atomic<bool> filling {false};
    ULONG tasks = 10;
    ULONG numbers = 1000;

    HRESULT Init() override { return S_OK; }
    HRESULT GetTaskList(ULONGLONG, ULONGLONG, ST_QDTaskArray* a) override
    {
        if (!filling)
            return S_OK;
        a->result = 1;
        a->nsize = tasks;
        a->dataarray = static_cast<ST_QDTask*>(CoTaskMemAlloc(sizeof(ST_QDTask) * tasks));
        for (ULONG i = 0; i < tasks; ++i)
            a->dataarray[i] = {i + 1, vl::com::TaskStrDup(L"任务" + std::to_wstring(i)), vl::com::TaskStrDup(L"王芳"),
                vl::com::TaskStrDup(L"2015-09-" + std::to_wstring(10 + i) + L" 09:00:00"), 1, numbers, 3};
        return S_OK;
    }
    HRESULT GetPhoneList(INT taskid, ULONGLONG, ULONGLONG, INT, EN_QDPhoneStatus, ST_QDPhoneInfoArray* a) override
    {
        if (!filling)
            return S_OK;
        a->result = 1;
        a->nsize = numbers;
        a->dataarray = static_cast<ST_QDPhoneInfo*>(CoTaskMemAlloc(sizeof(ST_QDPhoneInfo) * numbers));
        for (ULONG i = 0; i < numbers; ++i)
            a->dataarray[i] = {ULONG(taskid) * 100000 + i, 7, vl::com::TaskStrDup(L"张三"),
                vl::com::TaskStrDup(L"138" + std::to_wstring(10000000 + i)), vl::com::TaskStrDup(L"老客户"),
                vl::com::TaskStrDup(L"广东"), vl::com::TaskStrDup(L"深圳"), 2, 1, 1};
        return S_OK;
    }
    HRESULT SetDialedInfo(ST_QDCallResult) override { return S_OK; }
    HRESULT GetDialedInfoList(INT, ULONGLONG, INT, ULONGLONG, EN_QDPhoneStatus, ST_QDFollowInfoArray*) override
    {
        return S_OK;
    }
    HRESULT GetDialedInfoRank(INT, ULONGLONG, EN_QDRankTarget, ST_QDRankArray*) override { return S_OK; }
    HRESULT GetPhoneStatusCount(INT, ULONGLONG, ULONGLONG, ST_QDPhoneStatusCountArray*) override { return S_OK; }
    HRESULT GetPhoneDialedInfoCount(INT, ULONGLONG, INT, ULONGLONG, ST_QDPhoneDialInfo*) override { return S_OK; }
    HRESULT GetTaskProgress(INT, ULONGLONG, ULONGLONG, ST_QDTaskProgress*) override { return S_OK; }
    HRESULT PostPhoneCollection(ST_QDPhoneCollection) override { return S_OK; }
    HRESULT SetHttpInfo(BSTR, USHORT) override { return S_OK; }
    HRESULT GetPhoneIdFromNum(ULONGLONG, ULONGLONG, BSTR, ST_QDGetPhoneIdFromNum*) override { return S_OK; }
    HRESULT CallResultHandler(ST_QDCallResult, INT*) override { return S_OK; }
    HRESULT ClientSendSMS(ST_QDSendSMS, ST_QDSendSMSResp*) override { return S_OK; }
};

CComObject<StandInWeb>* g_web = nullptr;

HRESULT CreateWeb(IUnknown*, REFIID iid, void** ppv)
{
    return g_web->QueryInterface(iid, ppv);
}

// The process set up once: its own program folder, the build's registry, the stand-in.
void SetUpProcess()
{
    static bool done = [] {
        std::string home = (std::filesystem::temp_directory_path() / "velmor-qdbench").string();
        std::filesystem::create_directories(home);
        setenv("VELMOR_HOME", home.c_str(), 1);
        setenv("VELMOR_REGISTRY_DIR", VELMOR_BUILD_REGISTRY, 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CComObject<StandInWeb>::CreateInstance(&g_web);
        g_web->AddRef();
        CComPtr<IClassFactory> factory(new vl::atl::ClassFactory(&CreateWeb));
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_VLWebLink, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        return true;
    }();
    (void)done;
}

// Fills the cache: the task list, then each task's undialled numbers.
void Fill(CQuickDialData& data, ULONG tasks, ULONG numbers, int status)
{
    g_web->tasks = tasks;
    g_web->numbers = numbers;
    g_web->filling = true;
    data.ThreadGetTaskList();
    for (ULONG t = 1; t <= tasks; ++t)
        data.ThreadGetPhoneList({&data, int(t), 0, status, 1});
    g_web->filling = false;
}

// The switch between organisations the user worked in before (their current-task rows
// exist), or to a new one each time (a row is added: a database write).
void UserSwitch(benchmark::State& state, bool newOrg)
{
    SetUpProcess();
    CQuickDialData data;
    data.SetClock(std::make_shared<InstantClock>());
    data.Init();
    ULONGLONG org = newOrg ? 3000 + ULONGLONG(std::rand()) * 1000 : 2001;
    data.SetUserInfo(1, org);
    data.SetUserInfo(1, org + 1);
    data.WaitWorkersIdle(60000);
    for (auto _ : state) {
        state.PauseTiming();
        Fill(data, 10, 1000, EN_QD_PHONE_STATUS_UNDIAL);
        org = newOrg ? org + 1 : (org == 2001 ? 2002 : 2001);
        state.ResumeTiming();
        data.SetUserInfo(1, org);
        state.PauseTiming();
        data.WaitWorkersIdle(60000);
        state.ResumeTiming();
    }
    data.Shutdown();
}

void BM_UserSwitchReturns(benchmark::State& state)
{
    UserSwitch(state, false);
}
BENCHMARK(BM_UserSwitchReturns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UserSwitchToANewOrgReturns(benchmark::State& state)
{
    UserSwitch(state, true);
}
BENCHMARK(BM_UserSwitchToANewOrgReturns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeTenThousandIntentionNumbers(benchmark::State& state)
{
    SetUpProcess();
    CQuickDialData data;
    data.SetClock(std::make_shared<InstantClock>());
    data.Init();
    for (auto _ : state) {
        state.PauseTiming();
        data.Clear();
        Fill(data, 1, 0, EN_QD_PHONE_STATUS_HAVE_INTENTION);
        g_web->numbers = 10000;
        g_web->filling = true;
        state.ResumeTiming();
        data.ThreadGetPhoneList({&data, 1, 0, EN_QD_PHONE_STATUS_HAVE_INTENTION, 1});
        state.PauseTiming();
        g_web->filling = false;
        state.ResumeTiming();
    }
    data.Shutdown();
}
BENCHMARK(BM_MergeTenThousandIntentionNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
