// The quick-dial data object under load: how long the main program's thread waits in a user
// switch while the cache holds 10 tasks of 1,000 undialled numbers each (the numbers'
// return goes to a worker), and the merge of an intention list answer of 10,000 numbers.
// The web client is a stand-in that answers at once; the database is the real server.
#include "QuickDialData.h"
#include "standin_web.h"
// The quick-dial benchmarks do not read tests/: the helper is found from here.
#include "../../tests/common/bench_home.h"

#include "com/atl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace vlqd;

class InstantClock final : public vlqd::IQDClock {
public:
    void Pause(DWORD) override {}
    ULONGLONG Now() override { return 0; }
};

using qdbench::StandInWeb;

CComObject<StandInWeb>* g_web = nullptr;

HRESULT CreateWeb(IUnknown*, REFIID iid, void** ppv)
{
    return g_web->QueryInterface(iid, ppv);
}

// The process set up once: its own program folder, the build's registry, the stand-in.
void SetUpProcess()
{
    static bool done = [] {
        benchhome::UseFreshHome("velmor-qdbench", VELMOR_BUILD_REGISTRY);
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
