// The contact search result list and the call-record list with 10,000 rows, set up as their
// owners set them up: filling the list and painting its first screen, and one page-down step
// (the scroll and the repaint of the new page).
#include <benchmark/benchmark.h>

#include "DisplyFindLMListBox.h"
#include "TXRecordList.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kRows = 10000;
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

const bool kRegistryChosen = [] {
    setenv("VELMOR_REGISTRY_DIR", VELMOR_BENCH_REGISTRY, 0);
    return true;
}();

// A top-level window that reflects the rows' measuring back to the list, as the owners do.
template <class List>
struct Host {
    HWND parent = nullptr;
    CWnd host;
    List list;
    Host()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        static LPCWSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        parent = CreateWindowExW(0, cls, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 320, 420, nullptr, nullptr, nullptr,
                                 nullptr);
        host.SubclassWindow(parent);
        list.Create(kListStyle, CRect(0, 0, 300, 400), &host, 1);
        list.SetNotifyWnd(parent);
    }
    ~Host()
    {
        list.DestroyWindow();
        host.UnsubclassWindow();
        DestroyWindow(parent);
        CPhoneHelper::Reset();
        CoUninitialize();
    }
    void Paint()
    {
        list.Invalidate(FALSE);
        list.UpdateWindow();
    }
    // One page down and the new page painted; back to the top, untimed, at the end.
    void PageDown(benchmark::State& state)
    {
        list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        list.UpdateWindow();
        if (list.GetTopIndex() + 20 >= kRows) {
            state.PauseTiming();
            list.SendMessage(WM_VSCROLL, SB_TOP, 0);
            list.UpdateWindow();
            state.ResumeTiming();
        }
    }
};

// Search results come without their numbers: the list asks for a row's numbers when it is
// first hovered.
void FillSearch(CDisplyFindLMListBox& list)
{
    for (int i = 0; i < kRows; ++i) {
        const std::wstring name = L"联系人" + std::to_wstring(i);
        list.AddItem(i % 3 ? 0 : 7, 1, 1000 + i, i % 3, (name + L"  138" + std::to_wstring(10000000 + i)).c_str(),
                     name.c_str(), nullptr, {}, 1);
    }
}

void BM_SearchListFillAndFirstScreen(benchmark::State& state)
{
    Host<CDisplyFindLMListBox> h;
    for (auto _ : state) {
        FillSearch(h.list);
        h.Paint();
        state.PauseTiming();
        if (h.list.GetCount() != kRows)
            state.SkipWithError("rows missing");
        h.list.ResetContentEx();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchListFillAndFirstScreen)->Unit(benchmark::kMillisecond);

void BM_SearchListPageDown(benchmark::State& state)
{
    Host<CDisplyFindLMListBox> h;
    FillSearch(h.list);
    h.list.SetCurSel(0);
    h.Paint();
    for (auto _ : state)
        h.PageDown(state);
}
BENCHMARK(BM_SearchListPageDown)->Unit(benchmark::kMillisecond);

// A call log: calls of known contacts, strangers' calls and messages, multi-party calls.
void FillRecords(CTXRecordList& list)
{
    tagTXLogDetail r;
    r.stTime = SYSTEMTIME{2026, 12, 1, 14, 9, 30, 0, 0};
    for (int i = 0; i < kRows; ++i) {
        r.nLocalSequence = i + 1;
        r.nCommType = i % 6;
        r.lContactId = i % 2 ? 2000 + i : 0;
        r.nContactType = i % 2 ? eLinkmanType_Normal : eLinkmanType_Stranger;
        r.strName = i % 2 ? CString((L"联系人" + std::to_wstring(i)).c_str()) : CString();
        r.strPhone = i % 4 == 3 ? CString((L"010" + std::to_wstring(60000000 + i)).c_str())
                                : CString((L"139" + std::to_wstring(10000000 + i)).c_str());
        r.strMultiTitle = r.nCommType == eCommType_MultipCall ? L"项目例会" : L"";
        r.ulDuration = ULONG(i * 37 % 4000);
        list.InsertItem(&r);
    }
}

void BM_RecordListFillAndFirstScreen(benchmark::State& state)
{
    Host<CTXRecordList> h;
    for (auto _ : state) {
        FillRecords(h.list);
        h.Paint();
        state.PauseTiming();
        if (h.list.GetCount() != kRows)
            state.SkipWithError("rows missing");
        h.list.ResetList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordListFillAndFirstScreen)->Unit(benchmark::kMillisecond);

void BM_RecordListPageDown(benchmark::State& state)
{
    Host<CTXRecordList> h;
    FillRecords(h.list);
    h.Paint();
    for (auto _ : state)
        h.PageDown(state);
}
BENCHMARK(BM_RecordListPageDown)->Unit(benchmark::kMillisecond);

} // namespace
