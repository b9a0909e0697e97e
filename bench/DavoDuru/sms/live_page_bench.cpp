// The layer's HTML view given a conversation of 10,000 messages in one write, as the live view
// gets the unread messages of a conversation opened: until the view has painted, and until the
// whole page is laid out behind it (the page's end shows first, the part above follows in
// slices while the event loop turns; stall_ms is the longest turn meanwhile).
#include "sms_bench.h"

#include "mfc/htmlview.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

namespace html = vl::mfc::html;
using namespace smsbench;

const std::wstring& Conversation()
{
    static const std::wstring all = [] {
        std::wstring page;
        for (int i = 0; i < 10000; ++i)
            page += Fragment(i);
        return page;
    }();
    return all;
}

// A view of the live view's size that has just been given the whole conversation, scrolled
// to its end as the live view does.
struct Written {
    HWND top = nullptr;
    HWND browser = nullptr;
    Written()
    {
        StartQt();
        top = CreateWindowExW(0, AfxRegisterWndClass(0), L"sms-live-page", WS_POPUP | WS_VISIBLE, 0, 0, 360, 300,
                              nullptr, nullptr, nullptr, nullptr);
        browser = html::CreateBrowser(top, RECT{0, 0, 360, 300}, 100, nullptr);
    }
    ~Written() { DestroyWindow(top); }
    void Write(const std::wstring& text)
    {
        IHTMLDocument2* doc = html::Document(browser);
        BSTR b = SysAllocString(text.c_str());
        doc->write(b);
        SysFreeString(b);
        IHTMLElement* body = nullptr;
        IHTMLElement2* scroll = nullptr;
        if (SUCCEEDED(doc->get_body(&body)) && body &&
            SUCCEEDED(body->QueryInterface(__uuidof(IHTMLElement2), reinterpret_cast<void**>(&scroll))) && scroll) {
            scroll->put_scrollTop(100000);
            scroll->Release();
        }
        if (body)
            body->Release();
        doc->Release();
    }
};

int BarMax(HWND h)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(h, SB_VERT, &si);
    return si.nMax;
}

template <bool kWhole>
void BM_LiveWriteOf10000(benchmark::State& state)
{
    const std::wstring& all = Conversation();
    double stall = 0;
    for (auto _ : state) {
        Written view;
        const auto t0 = std::chrono::steady_clock::now();
        view.Write(all);
        ::UpdateWindow(view.browser);
        if (kWhole) {
            // The whole page is in once the scroll range is far beyond the tail's.
            const int tail = BarMax(view.browser);
            const auto limit = t0 + std::chrono::seconds(60);
            while (BarMax(view.browser) < 20 * tail) {
                if (std::chrono::steady_clock::now() > limit) {
                    state.SkipWithError("the whole page was not laid out");
                    return;
                }
                const auto turn = std::chrono::steady_clock::now();
                QApplication::processEvents(QEventLoop::AllEvents);
                stall = std::max(stall, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - turn).count());
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (kWhole)
        state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_LiveWriteOf10000<false>)->Name("BM_LiveWriteOf10000ToFirstPaint")->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_LiveWriteOf10000<true>)->Name("BM_LiveWriteOf10000ToWholePage")->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);

} // namespace
