// The import end to end on the real stack: the demo account logged in at the access double
// over loopback, the import engine sending one contact at a time through the contact service,
// the contacts application storing each answer. Reported per contact, at two book sizes, so
// that a cost that grows with the book (the application saves its store after every answer)
// shows as a per-contact figure that grows too. No ratio goal: one request per contact waits
// for its answer by design.
#include <benchmark/benchmark.h>

#include "double_login.h"
#include "ImportEngine.h"

#include <cstdlib>

using namespace contactio;

namespace {

const bool kEnvironment = [] {
    setenv("VELMOR_REGISTRY_DIR", VELMOR_BENCH_REGISTRY, 0);
    setenv("VELMOR_SOURCE_DIR", VELMOR_BENCH_SOURCE_DIR, 0);
    return true;
}();

class FinishingEngine : public CImportEngine {
public:
    bool done = false;

protected:
    void OnUploadFinished() override { done = true; }
};

email_info Row(int run, int i)
{
    email_info info;
    info.strName = "批量" + std::to_string(run) + "-" + std::to_string(i);
    info.strMobile = std::to_string(15900000000LL + run * 100000LL + i) + ",";
    return info;
}

void ImportThroughTheDouble(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int rows = int(state.range(0));
    {
        importdouble::LoggedIn login;
        if (!login.online) {
            state.SkipWithError("the account never came online");
            CoUninitialize();
            return;
        }
        int run = 0;
        double seconds = 0;
        for (auto _ : state) {
            state.PauseTiming();
            FinishingEngine engine;
            CContactServiceLink link;
            link.Connect(&engine);
            engine.m_pContactService = link.m_pContactService;
            CProfile profile;
            g_pImportList = nullptr;
            g_bImportFromFile = 1;
            g_bSkipFirstRow = 0;
            g_nImportGroupID = 102; // 朋友
            ++run;
            for (int i = 0; i < rows; ++i)
                profile.AddItem(*new email_info(Row(run, i)), &g_pImportList);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            engine.CheckAllRows(g_pImportList);
            engine.m_bUploading = 1;
            engine.ContinueRun(engine.UploadNext(g_pImportList));
            const bool finished = importdouble::Pump([&] { return engine.done; }, 600);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            if (!finished)
                state.SkipWithError("the run did not finish");
            profile.ClearListIsFull(&g_pImportList);
            engine.m_pContactService.Release();
            link.Release();
            state.ResumeTiming();
        }
        state.counters["per_contact_ms"] = benchmark::Counter(seconds * 1000.0 / (double(rows) * run));
        state.counters["rows"] = rows;
    }
    CPhoneHelper::Reset();
    CoUninitialize();
}

} // namespace

BENCHMARK(ImportThroughTheDouble)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
