// The session list's one-second tick with 20 held calls, each running its time: every row's
// text rewritten and its detail box repainted, the paint included, as the user sees it.
#include "SCallSessionList.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SessionListTick(benchmark::State& state)
{
    const int rows = int(state.range(0));
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), L"list", WS_POPUP | WS_VISIBLE, CRect(0, 0, 280, 60 + rows * 29),
        nullptr, 0);
    CSCallSessionListCtrl list;
    list.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(0, 0, 278, 20 + rows * 29), &parent, 1894);
    list.LoadListCtrlBitmap(1048, 1052, 1053, 1054);
    list.SetBkgndColor(RGB(239, 239, 239));
    for (int i = 0; i < rows; ++i) {
        const int id = list.InsertItem(i % 2, L"北京", L"联系人 " + CString(std::to_wstring(i).c_str()), L"保持中", 2);
        list.StartItemTimerByIndex(id, UINT(60 * i));
    }
    list.UpdateWindow();
    for (auto _ : state) {
        list.OnTick();
        list.UpdateWindow();
    }
    state.counters["rows"] = rows;
    list.DestroyWindow();
    parent.DestroyWindow();
}
BENCHMARK(BM_SessionListTick)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace
