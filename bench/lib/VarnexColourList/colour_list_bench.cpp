// The group short-message window's recipient list (the colour report list) with 5,000
// recipients, set up as that window sets it up: filling it, painting one page, paging down.
#include <benchmark/benchmark.h>

#include "ListCtrlCl.h"

#include <string>

namespace {

// Times a CListCtrlCl inside a real parent window under three loads: filling, repainting and
// scrolling. Recipients builds the windows and styles the list, Fill adds the rows and Paint
// forces a full redraw. Each benchmark makes its own Recipients, so no rows, selection or scroll
// position carry over between them.
constexpr int kRecipients = 5000;

struct Recipients {
    HWND parent = nullptr;
    CWnd host;  // reflects the rows' measuring and drawing back to the list, as the dialog does
    CListCtrlCl list;
    Recipients()
    {
        static LPCWSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        parent = CreateWindowExW(0, cls, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 260, 420, nullptr, nullptr, nullptr,
                                 nullptr);
        // The parent is taken over before the list is created, so host already receives what the
        // list sends while it is being set up.
        host.SubclassWindow(parent);
        HWND hwnd = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0,
                                    220, 400, parent, reinterpret_cast<HMENU>(UINT_PTR(1)), nullptr, nullptr);
        list.SubclassWindow(hwnd);
        list.Init();
        list.SetNameBkg(RGB(240, 240, 240));
        list.SetPhoneBkg(RGB(240, 240, 240));
        list.SetClickPhoneBkg(RGB(255, 255, 255));
        list.HideScrollBars(1, 3);
        list.SetHeaderHeight(1);
        list.SetHeaderTextColor(RGB(20, 20, 20));
        list.SetHeaderBKColor(224, 237, 248, 1);
        list.SetColTextColor(2, RGB(102, 102, 102));
        list.SetRowHeigt(25);
        list.InsertColumn(0, L"姓名", LVCFMT_CENTER, 55);
        list.InsertColumn(1, L"号码", LVCFMT_CENTER, 100);
        list.InsertColumn(2, L"", LVCFMT_CENTER, 50);
    }
    ~Recipients()
    {
        // The child goes first, while its wrapper is still attached. The host then lets go of the
        // parent's handle before that window is destroyed.
        list.DestroyWindow();
        host.UnsubclassWindow();
        DestroyWindow(parent);
    }
    void Fill()
    {
        for (int i = 0; i < kRecipients; ++i) {
            // Row 7 reads 联系人7 with the number 13810000007; the third column gets no text.
            list.InsertItem(i, (L"联系人" + std::to_wstring(i)).c_str());
            list.SetItemText(i, 1, (L"138" + std::to_wstring(10000000 + i)).c_str());
        }
    }
    void Paint()
    {
        // Invalidate only marks the area; UpdateWindow paints it before returning, which puts the
        // drawing inside the timed iteration.
        list.Invalidate(TRUE);
        list.UpdateWindow();
    }
};

void BM_ColourListFill5000(benchmark::State& state)
{
    Recipients r;
    for (auto _ : state) {
        r.Fill();
        state.PauseTiming();
        if (r.list.GetItemCount() != kRecipients)
            state.SkipWithError("rows missing");
        // Emptying the list outside the timing makes each iteration fill it from zero rows.
        r.list.DeleteAllItems();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColourListFill5000)->Unit(benchmark::kMillisecond);

void BM_ColourListPaintPage(benchmark::State& state)
{
    Recipients r;
    r.Fill();
    r.list.EnsureVisible(kRecipients / 2, FALSE);
    r.list.SetItemState(kRecipients / 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    for (auto _ : state)
        r.Paint();
}
BENCHMARK(BM_ColourListPaintPage)->Unit(benchmark::kMillisecond);

void BM_ColourListPageDown(benchmark::State& state)
{
    Recipients r;
    r.Fill();
    r.Paint();
    for (auto _ : state) {
        r.list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        r.list.UpdateWindow();
        // At the end a further page down would have nothing to scroll. With 15 rows to a page, the
        // jump back comes once the top row reaches 4985, and neither it nor its repaint is timed.
        if (r.list.GetTopIndex() + r.list.GetCountPerPage() >= kRecipients) {
            state.PauseTiming();
            r.list.SendMessage(WM_VSCROLL, SB_TOP, 0);
            r.list.UpdateWindow();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ColourListPageDown)->Unit(benchmark::kMillisecond);

} // namespace
