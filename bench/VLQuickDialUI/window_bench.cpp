// Opening the quick-dial window: from the request (as the main program's OpenDialog makes
// it) until the task page has painted itself, with the project's skin, a task of 1,000
// numbers in the cache and its first number on the dial page. The web client answers at
// once; the database is the real server.
#include "QDServices.h"
#include "QuickDialMainframe.h"
#include "DialogTask.h"
#include "standin_web.h"
// The quick-dial benchmarks do not read tests/: the helper is found from here.
#include "../../tests/common/bench_home.h"
#include "../../tests/common/qt_pump.h"

#include "SkinResourceManager.h"
#include "SystemTipDlg.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

using namespace vlqd;

using qdbench::StandInWeb;

class InstantClock final : public vlqd::IQDClock {
public:
    void Pause(DWORD) override {}
    ULONGLONG Now() override { return 0; }
};

CComObject<StandInWeb>* g_web = nullptr;

HRESULT CreateWeb(IUnknown*, REFIID iid, void** ppv)
{
    return g_web->QueryInterface(iid, ppv);
}

void SetUpProcess()
{
    static bool done = [] {
        benchhome::UseFreshHome("velmor-qdwindowbench", VELMOR_BUILD_REGISTRY);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CComObject<StandInWeb>::CreateInstance(&g_web);
        g_web->AddRef();
        CComPtr<IClassFactory> factory(new vl::atl::ClassFactory(&CreateWeb));
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_VLWebLink, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        CSkinResourceManager::InitaliseVarnex();
        CString theme(VARNEX_SKIN_DIR L"/theme.xml");
        CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
        // Nothing should ask; if something does, the run goes on.
        SetSystemTipAnswerer([](const SystemTipRequest&) { return IDOK; });
        return true;
    }();
    (void)done;
}

// Runs the loop until `done` holds or `ms` passed.
bool RunUntil(const std::function<bool()>& done, int ms)
{
    return vltest::PumpUntil(done, ms, 5);
}

// The task page shows and has painted itself: nothing of it waits for a paint.
bool TaskPagePainted(HWND frame)
{
    auto* main = dynamic_cast<CQuickDialMainframe*>(CWnd::FromHandlePermanent(frame));
    CQDPage* page = main ? main->GetPage(QD_TAB_TASK) : nullptr;
    return page && page->GetSafeHwnd() && page->IsWindowVisible() && !::GetUpdateRect(page->GetSafeHwnd(), nullptr, FALSE);
}

void BM_OpenQuickDialWindowToTaskPagePaint(benchmark::State& state)
{
    SetUpProcess();
    CQuickDialData data;
    data.SetClock(std::make_shared<InstantClock>());
    data.Init();
    g_web->tasks = 1;
    g_web->numbers = 1000;
    g_web->filling = true;
    data.ThreadGetTaskList();
    data.ThreadGetPhoneList({&data, 1, 0, EN_QD_PHONE_STATUS_UNDIAL, 1});
    g_web->filling = false;
    data.SetCurTaskId(1);
    vlqd::SetData(&data);
    vlqd::CMainframeLauncher& launcher = vlqd::CMainframeLauncher::Instance();
    for (auto _ : state) {
        launcher.Open();
        const bool painted = RunUntil(
            [&] { return launcher.Window() != nullptr && TaskPagePainted(launcher.Window()); }, 10000);
        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the task page did not paint");
        ::PostMessageW(launcher.Window(), WM_CLOSE, 0, 0);
        RunUntil([&] { return !launcher.IsRunning(); }, 10000);
        state.ResumeTiming();
    }
    vlqd::SetData(nullptr);
    data.Shutdown();
}
BENCHMARK(BM_OpenQuickDialWindowToTaskPagePaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
