// The conversation views on the Qt platform of the environment (offscreen without a display):
// one message appended to a live view that already holds 10,000, a page of that view
// scrolled and painted, and the history view written with a page of 20 records.
#include <QApplication>

#include "mfc/afx.h"

#include "SMessageHtml.h"
#include "SMessageList.h"
#include "SMessageText.h"
#include "SMessageViews.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void StartQt()
{
    static int argc = 1;
    static char arg0[] = "sms_views_bench";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

void Pump()
{
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

tagSMessage Message(int i)
{
    tagSMessage m = NewSMessage();
    m.bIOFlag = i % 2;
    m.strPhoneNumber = L"13800138000";
    m.strMessageId = MakeSMessageId();
    m.strMessageContent = L"第" + std::to_wstring(i) + L"条：明天上午十点在三楼会议室开会，请准时参加 <议程> & 资料。";
    return m;
}

std::wstring Fragment(int i)
{
    tagSMessage m = Message(i);
    return LiveMessageHtml(m, m.bIOFlag == 1, L"张伟", L"李四");
}

// A top-level window of the size the conversation page gives its live view.
struct Host {
    CWnd frame;
    Host()
    {
        StartQt();
        frame.CreateEx(0, AfxRegisterWndClass(0), L"sms-bench", WS_POPUP | WS_VISIBLE, 0, 0, 360, 300, nullptr,
            nullptr);
    }
};

struct LiveView : Host {
    CSendShortMessagePage4 view {&frame};
    explicit LiveView(int messages)
    {
        view.Create(IDD_SMS_LIVEVIEW, &frame);
        view.MoveWindow(0, 0, 360, 300);
        view.ShowWindow(SW_SHOW);
        std::wstring all;
        for (int i = 0; i < messages; ++i)
            all += Fragment(i);
        view.AppendHtml(all);
        Pump();
    }
};

void BM_LiveAppendTo10000(benchmark::State& state)
{
    LiveView live(10000);
    int i = 10000;
    for (auto _ : state) {
        live.view.AppendHtml(Fragment(i++));
        ::UpdateWindow(live.view.GetBrowserWindow());
    }
}
BENCHMARK(BM_LiveAppendTo10000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LivePageScroll(benchmark::State& state)
{
    LiveView live(10000);
    HWND browser = live.view.GetBrowserWindow();
    ::SendMessageW(browser, WM_VSCROLL, SB_TOP, 0);
    bool down = true;
    int steps = 0;
    for (auto _ : state) {
        ::SendMessageW(browser, WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP, 0);
        ::UpdateWindow(browser);
        if (++steps % 50 == 0)
            down = !down;
    }
}
BENCHMARK(BM_LivePageScroll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_HistoryPageOf20(benchmark::State& state)
{
    Host host;
    CSendShortMessagePage8 view {&host.frame};
    view.Create(IDD_SMS_HISTORYVIEW, &host.frame);
    view.MoveWindow(0, 0, 380, 420);
    view.ShowWindow(SW_SHOW);
    std::vector<CSMessageList> pages(2);
    for (int i = 0; i < 40; ++i) {
        tagSMessage m = Message(i);
        m.tLocal = m.tServer = CRecordDate(2024, 6, 1 + i / 7, 9, i, 0);
        pages[size_t(i / 20)].push_back(m);
    }
    size_t page = 0;
    for (auto _ : state) {
        view.Records() = pages[page++ % 2];
        view.ShowHistoryPage();
        ::UpdateWindow(view.GetBrowserWindow());
    }
}
BENCHMARK(BM_HistoryPageOf20)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
