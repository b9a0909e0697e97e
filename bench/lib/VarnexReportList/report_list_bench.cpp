// The report list with per-cell editors holding 10,000 rows of 5 columns, set up as the import
// wizard sets it up: filling it (and, for comparison, the window layer's bare owner-drawn list
// view with the same rows), painting one page, paging down.
#include <benchmark/benchmark.h>

#include "XListCtrl.h"

#include <string>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 5;

// A framework parent reflects the rows' measuring and drawing back to the list, as the
// wizard's dialog does.
template <class List>
struct Table {
    HWND parent = nullptr;
    CWnd host;
    List list;
    Table()
    {
        static LPCWSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        parent = CreateWindowExW(0, cls, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 460, nullptr, nullptr, nullptr,
                                 nullptr);
        host.SubclassWindow(parent);
        HWND hwnd = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                    WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                                    0, 0, 620, 440, parent, reinterpret_cast<HMENU>(UINT_PTR(1)), nullptr, nullptr);
        list.SubclassWindow(hwnd);
        for (int c = 0; c < kColumns; ++c)
            list.InsertColumn(c, (L"列" + std::to_wstring(c)).c_str(), LVCFMT_LEFT, 110);
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    }
    ~Table()
    {
        list.DestroyWindow();
        host.UnsubclassWindow();
        DestroyWindow(parent);
    }
    void Fill()
    {
        for (int r = 0; r < kRows; ++r) {
            list.InsertItem(r, (L"联系人" + std::to_wstring(r)).c_str());
            for (int c = 1; c < kColumns; ++c)
                list.SetItemText(r, c, CString((L"138" + std::to_wstring(10000000 + r * 10 + c)).c_str()));
        }
    }
    void Paint()
    {
        list.Invalidate(TRUE);
        list.UpdateWindow();
    }
};

// The layer's list view with the same rows; its owner-drawn rows are painted by nobody.
class CBareList : public CListCtrl {};

template <class List>
void Fill(benchmark::State& state)
{
    Table<List> t;
    for (auto _ : state) {
        t.Fill();
        state.PauseTiming();
        if (t.list.GetItemCount() != kRows)
            state.SkipWithError("rows missing");
        t.list.DeleteAllItems();
        state.ResumeTiming();
    }
}

void BM_XListFill10000x5(benchmark::State& state)
{
    Fill<CXListCtrl>(state);
}
BENCHMARK(BM_XListFill10000x5)->Unit(benchmark::kMillisecond);

void BM_BareListViewFill10000x5(benchmark::State& state)
{
    Fill<CBareList>(state);
}
BENCHMARK(BM_BareListViewFill10000x5)->Unit(benchmark::kMillisecond);

void BM_XListPaintPage(benchmark::State& state)
{
    Table<CXListCtrl> t;
    t.Fill();
    // A page with every kind of cell: check boxes, progress bars, colours, a bold cell.
    const int top = kRows / 2;
    t.list.EnsureVisible(top + t.list.GetCountPerPage() - 1, FALSE);
    for (int r = t.list.GetTopIndex(); r < t.list.GetTopIndex() + t.list.GetCountPerPage(); ++r) {
        t.list.SetCheckbox(r, 0, r % 2);
        t.list.SetProgress(r, 3);
        t.list.UpdateProgress(r, 3, r % 100);
        t.list.SetItemColors(r, 2, RGB(200, 0, 0), RGB(255, 255, 240));
        t.list.SetBold(r, 1, r % 3 == 0);
    }
    t.list.SetCurSel(t.list.GetTopIndex() + 2);
    for (auto _ : state)
        t.Paint();
}
BENCHMARK(BM_XListPaintPage)->Unit(benchmark::kMillisecond);

void BM_XListPageDown(benchmark::State& state)
{
    Table<CXListCtrl> t;
    t.Fill();
    t.list.SetFocus();
    t.list.SetCurSel(0, TRUE);
    t.Paint();
    for (auto _ : state) {
        t.list.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
        t.list.UpdateWindow();
        if (t.list.GetCurSel() >= kRows - 1) {
            state.PauseTiming();
            t.list.SetItemState(t.list.GetCurSel(), 0, LVIS_SELECTED | LVIS_FOCUSED);
            t.list.SetCurSel(0, TRUE);
            t.list.UpdateWindow();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_XListPageDown)->Unit(benchmark::kMillisecond);

} // namespace
