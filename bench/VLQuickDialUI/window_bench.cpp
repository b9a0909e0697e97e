// Opening the quick-dial window: from the request (as the main program's OpenDialog makes
// it) until the task page has painted itself, with the project's skin, a task of 1,000
// numbers in the cache and its first number on the dial page. The web client answers at
// once; the database is the real server.
#include "QDServices.h"
#include "QuickDialMainframe.h"
#include "DialogTask.h"
#include "standin_web.h"

#include "SkinResourceManager.h"
#include "SystemTipDlg.h"

#include "mfc/testkit/testkit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace kit = vl::mfc::test;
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
        const std::string home = (std::filesystem::temp_directory_path() / "velmor-qdwindowbench").string();
        std::filesystem::create_directories(home);
        setenv("VELMOR_HOME", home.c_str(), 1);
        setenv("VELMOR_REGISTRY_DIR", VELMOR_BUILD_REGISTRY, 0);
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

// The task page has painted: its band's grey is on its surface.
bool TaskPagePainted(HWND frame)
{
    auto* main = dynamic_cast<CQuickDialMainframe*>(CWnd::FromHandlePermanent(frame));
    CQDPage* page = main ? main->GetPage(QD_TAB_TASK) : nullptr;
    return page && page->GetSafeHwnd() && kit::SurfacePixel(page->GetSafeHwnd(), 5, 5) == CDialogTask::kBackground;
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
        const bool painted = kit::PumpUntil(
            [&] { return launcher.Window() != nullptr && TaskPagePainted(launcher.Window()); }, 10000);
        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the task page did not paint");
        ::PostMessageW(launcher.Window(), WM_CLOSE, 0, 0);
        kit::PumpUntil([&] { return !launcher.IsRunning(); }, 10000);
        state.ResumeTiming();
    }
    vlqd::SetData(nullptr);
    data.Shutdown();
}
BENCHMARK(BM_OpenQuickDialWindowToTaskPagePaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
