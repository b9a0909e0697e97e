// The transfer chooser over an organisation of 10,000 members (50 departments of 200, an
// in-memory directory answering at once): from the window's creation until its tree shows
// the first level, sorted and expanded (the tree is drawn only once the directory is in, so
// this is also the end of loading); a search typed into its bar until the drop-down shows;
// and the loader's reading alone, on its worker thread.
#include "QPUnit/QPUI/QPUI/selectphone_fixture.h"
#include "common/qt_pump.h"

#include "VLLogClient.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

VL_LOG_CLIENT_MODULE(20)

using namespace qpui;

namespace {

using namespace selphonetest;

bool RunUntil(const std::function<bool()>& done, int ms)
{
    return vltest::PumpUntil(done, ms);
}

// The directory of 10,000 for the whole run.
struct Setup : ChooserWorld {
    Setup() : ChooserWorld(BigDirectory()) { SetUp(); }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_ChooserOpenToFirstLevel(benchmark::State& state)
{
    TheSetup();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CSelectPhoneDlg dlg;
        dlg.Create(IDD_SELECT_PHONE_DLG, nullptr);
        dlg.ShowWindow(SW_SHOW);
        const bool shown = RunUntil(
            [&] {
                HTREEITEM root = dlg.Tree().GetChildItem(TVI_ROOT);
                return !dlg.IsLoading() && root && dlg.Tree().GetChildItem(root);
            },
            60000);
        const auto end = std::chrono::steady_clock::now();
        if (!shown)
            state.SkipWithError("the tree never showed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        dlg.DestroyWindow();
    }
}
BENCHMARK(BM_ChooserOpenToFirstLevel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// From the text of a keystroke to the drop-down shown with its hits: the bar waits 100 ms after
// the last key, then asks the directory and fills its list. Range 0: a name part held by 111
// members; range 1: a name only one member holds.
void BM_ChooserKeystrokeToDropDown(benchmark::State& state)
{
    TheSetup();
    const wchar_t* text = state.range(0) == 0 ? L"员工12" : L"员工9998";
    CSelectPhoneDlg dlg;
    dlg.Create(IDD_SELECT_PHONE_DLG, nullptr);
    dlg.ShowWindow(SW_SHOW);
    if (!RunUntil([&] { return !dlg.IsLoading(); }, 60000)) {
        state.SkipWithError("the directory never loaded");
        return;
    }
    CSpFindLMPanel& bar = dlg.FindPanel();
    for (auto _ : state) {
        dlg.FindEdit().SetWindowText(L"");
        RunUntil([&] { return !bar.DropDownVisible(); }, 1000);
        // The edit tells the bar of its new text as it does for a key.
        const auto start = std::chrono::steady_clock::now();
        dlg.FindEdit().SetWindowText(text);
        const bool shown = RunUntil(
            [&] { return bar.DropDownVisible() && bar.DropDown().GetListBox()->GetCount() > 0; }, 5000);
        const auto end = std::chrono::steady_clock::now();
        if (!shown) {
            state.SkipWithError("the drop-down never showed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["rows"] = bar.DropDown().GetListBox()->GetCount();
    dlg.DestroyWindow();
}
BENCHMARK(BM_ChooserKeystrokeToDropDown)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DirectoryRead(benchmark::State& state)
{
    auto& setup = TheSetup();
    for (auto _ : state) {
        CDirectoryLoader loader;
        loader.Read(setup.directory, 5);
        benchmark::DoNotOptimize(loader.Take().size());
    }
}
BENCHMARK(BM_DirectoryRead)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
