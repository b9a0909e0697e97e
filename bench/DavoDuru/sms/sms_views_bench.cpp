// The conversation views on the Qt platform of the environment (offscreen without a display):
// one message appended to a live view that already holds 10,000, a page of that view
// scrolled and painted, and the history view written with a page of 20 records. Then the
// whole window: a conversation opened on a number with 10,000 stored unread messages, from
// the request to the paint that shows them, to the whole page laid out and to every message
// marked read, against the database server in a temporary folder.
#include "sms_bench.h"
#include "common/bench_home.h"

#include "SMessageConversations.h"
#include "SMessageViews.h"
#include "SMessageWinThread.h"
#include "SendShortMessageDlg.h"

#include "DataBase_i.h"
#include "StructProc.h"
#include "win/program_folder.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace shell;

namespace {

using namespace smsbench;

void Pump()
{
    QApplication::processEvents(QEventLoop::AllEvents, 5);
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
        // Appends and scrolls are measured on the whole page laid out, as it is once opened.
        vl::mfc::html::ScrollMax(view.GetBrowserWindow());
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

// ---- the conversation window opened on 10,000 unread messages --------------------------------

const std::string kHome = benchhome::UseFreshHome("velmor-sms-bench", VELMOR_BENCH_REGISTRY);

constexpr int kUnread = 10000;
constexpr LONG kOrg = 20001;
const std::wstring kOwner = L"10086001";
const std::wstring kNumber = L"13912345678";

// Runs a statement on the database file beside the server's own connection.
int RawSql(const std::string& sql, bool count = false)
{
    sqlite3* raw = nullptr;
    sqlite3_open((vl::ProgramFolder() + "vuserdat").c_str(), &raw);
    sqlite3_busy_timeout(raw, 5000);
    int value = -1;
    if (count) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    } else {
        value = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
    }
    sqlite3_close(raw);
    return value;
}

const std::string kUnreadRows =
    "select count(*) from TSMESSAGE where F_PHONENUMBER='13912345678' and F_READ=1;";

struct Store {
    CVLServiceLayer layer;
    Store()
    {
        SignIn(layer, 0);
        InstallSMessageConversationOpener();
        Fill();
    }
    // Received messages, none read yet, a minute apart.
    void Fill()
    {
        CComPtr<IDataBase> db = layer.GetDataBase();
        if (!db)
            return;
        db->BeginDBTransact();
        for (int i = 0; i < kUnread; ++i) {
            tagSMessage m = Message(i);
            m.bIOFlag = 0;
            m.bIsReadFlag = 1;
            m.nStatusFlag = 0;
            m.strOAInternalID = kOwner;
            m.lOrgServerId = kOrg;
            m.strPhoneNumber = kNumber;
            m.tLocal = m.tServer = CRecordDate(2024, 1 + i / 43200, 1 + i / 1440 % 30, i / 60 % 24, i % 60, 0);
            tagComSMessage com {};
            CStructProc::SMessageToCom(&m, &com);
            db->SM_AddRecord(&com);
            vldb::FreeComSMessage(&com);
        }
        db->EndDBTransact();
    }
};

Store& TheStore()
{
    static Store* store = new Store;
    return *store;
}

int BarMax(HWND h)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(h, SB_VERT, &si);
    return si.nMax;
}

// From the request until the live view has painted the end of the 10,000 messages (the
// iteration time). The window paints once before the messages come (its 200 ms show timer):
// window_ms. Then whole_ms: until the whole page is laid out behind that first picture, with
// stall_ms the longest turn of the event loop meanwhile in any run (the window answers
// between turns) and stall_median_ms the median of each run's longest; marked_ms: until every
// message is marked read in the database.
void BM_OpenTo10000UnreadFirstPaint(benchmark::State& state)
{
    TheStore();
    if (RawSql(kUnreadRows, true) != kUnread) {
        state.SkipWithError("the unread rows were not stored");
        return;
    }
    const std::wstring last = L"第" + std::to_wstring(kUnread - 1) + L"条";
    std::vector<double> window, shown, whole, stall, marked;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    for (auto _ : state) {
        const auto t0 = Clock::now();
        SMessageConversationPtr c = CSMessageConversations::Instance().Open(kOrg, 0, kNumber, 1, 0, 0);
        SendShortMessageDlg* dlg = nullptr;
        bool painted = PumpUntil([&] {
            dlg = c->hWnd ? dynamic_cast<SendShortMessageDlg*>(CWnd::FromHandlePermanent(c->hWnd)) : nullptr;
            return dlg && dlg->IsWindowVisible() && !::GetUpdateRect(dlg->m_hWnd, nullptr, FALSE);
        }, 20000);
        const auto t1 = Clock::now();
        // The timer shows every unread message in one go: the view holds more than a few
        // screens of them once they are in.
        HWND browser = painted ? dlg->TalkPage().Live().GetBrowserWindow() : nullptr;
        painted = painted && PumpUntil([&] {
            return BarMax(browser) > 600 && !::GetUpdateRect(browser, nullptr, FALSE);
        }, 20000);
        const auto t2 = Clock::now();
        const int tail = painted ? BarMax(browser) : 0;
        double longest = 0;
        while (painted && BarMax(browser) < 20 * tail) {
            if (ms(t2, Clock::now()) > 60000) {
                painted = false;
                break;
            }
            const auto turn = Clock::now();
            QApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, ms(turn, Clock::now()));
        }
        const auto t3 = Clock::now();
        painted = painted && PumpUntil([&] { return RawSql(kUnreadRows, true) == 0; }, 60000);
        const auto t4 = Clock::now();
        if (!painted || dlg->TalkPage().Live().ShownText().find(last) == std::wstring::npos) {
            state.SkipWithError("the messages were not shown");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        window.push_back(ms(t0, t1));
        shown.push_back(ms(t0, t2));
        whole.push_back(ms(t0, t3));
        stall.push_back(longest);
        marked.push_back(ms(t0, t4));
        state.PauseTiming();
        ::PostMessageW(c->hWnd, WM_CLOSE, 0, 0);
        PumpUntil([&] { return !::IsWindow(c->hWnd); }, 20000);
        RawSql("update TSMESSAGE set F_READ=1;");
        state.ResumeTiming();
    }
    if (shown.empty())
        return;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["window_ms"] = median(window);
    state.counters["median_ms"] = median(shown);
    state.counters["whole_ms"] = median(whole);
    state.counters["stall_ms"] = *std::max_element(stall.begin(), stall.end());
    state.counters["stall_median_ms"] = median(stall);
    state.counters["marked_ms"] = median(marked);
}
BENCHMARK(BM_OpenTo10000UnreadFirstPaint)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
