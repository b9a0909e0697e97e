// The multi-party window over two directories held in memory: one of the demo scenario's size
// (the current organisation with three departments and four members, another organisation the
// loader leaves out, three personal contacts) and one of 10,000 contacts (8,000 in 40
// departments of the current organisation, 2,000 personal ones in 10 groups).
//
// Time: from OpenSCall type 4 on the engine's thread until the window and its six cards have
// painted, and until both trees are filled and sorted (the loader's end), in wall time and in
// the GUI thread's CPU time (medians). Meanwhile a timer on the GUI thread ticks every 5 ms; the
// longest gap between its ticks (or the request and the end) is how long the window kept the
// GUI thread from turning; the longest once the cards have painted is the stall while the trees
// fill.
//
// Memory: PSS and heap in use (mallinfo2) grown by an open, loaded window, both after handing
// freed memory back, a window having been opened and closed before so that what the process
// loads once is not counted. The directory is built before and counted apart: its own growth
// is reported as the contact data.
//
// Range 0: the directory (0 demo size, 1 10,000 contacts); range 1: the parties the window
// opens with (1 the seat alone, its panel with the trees shown; 3 the seat and two members, the
// panel hidden).
#include "callwindow_stage.h"

#include "QPUnit/QPUI/QPUI/mcall_parties.h"
#include "QPUnit/QPUI/QPUI/selectphone_fakes.h"

#include "MCOutTabPage.h"
#include "MCallDlg.h"

#include "VLLogClient.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qpui;

VL_LOG_CLIENT_MODULE(20)

namespace {

using namespace selphonetest;
using qpuibench::RunUntil;
using qpuibench::TrimmedPssKiB;
using qpuitest::GroupParties;

// The demo scenario's directory, by its sizes: organisation 20001 the current one.
CComPtr<ContactService> DemoDirectory()
{
    CComPtr<ContactService> service = Make<ContactService>();
    CComPtr<Org> org = Make<Org>();
    org->id = 20001;
    org->group = 200010;
    org->name = L"维摩通信";
    auto sales = Dept(200011, 200010, L"销售部", 1);
    sales->members->items = {Member(60001, 20001, L"张伟", L"", {{0, L"", L"13800000001"}}),
        Member(60002, 20001, L"李娜", L"", {{0, L"", L"13800000002"}})};
    auto tech = Dept(200012, 200010, L"技术部", 2);
    tech->members->items = {Member(60003, 20001, L"王强", L"", {{0, L"", L"13800000003"}})};
    auto test = Dept(200013, 200012, L"测试组", 1);
    test->members->items = {Member(60004, 20001, L"刘洋", L"", {{0, L"", L"13800000004"}})};
    tech->subs->items = {test};
    org->departments->items = {sales, tech};
    CComPtr<Org> other = Make<Org>();
    other->id = 20002;
    other->group = 200020;
    other->name = L"云帆贸易";
    auto buying = Dept(200021, 200020, L"采购部", 1);
    buying->members->items = {Member(60101, 20002, L"陈刚")};
    other->departments->items = {buying};
    CComPtr<Org> personal = Make<Org>();
    personal->id = 0;
    personal->name = L"个人";
    auto colleagues = Dept(101, 0, L"同事", 1);
    colleagues->members->items = {Member(70001, 0, L"周敏"), Member(70002, 0, L"吴军")};
    auto friends = Dept(102, 0, L"朋友", 2);
    friends->members->items = {Member(70003, 0, L"郑华")};
    personal->departments->items = {colleagues, friends, Dept(103, 0, L"黑名单", 3), Dept(104, 0, L"陌生人", 4)};
    service->orgs->items = {personal, org, other};
    return service;
}

// 8,000 members of organisation 5 (the chooser's directory, 40 departments) and 2,000
// personal contacts in 10 groups.
CComPtr<ContactService> TenThousand()
{
    CComPtr<ContactService> service = BigDirectory(40, 200);
    CComPtr<Org> personal = Make<Org>();
    personal->id = 0;
    personal->name = L"个人";
    LONG id = 100000;
    for (int g = 0; g < 10; ++g) {
        auto group = Dept(100 + g, 0, (L"分组" + std::to_wstring(g)).c_str(), g);
        for (int m = 0; m < 200; ++m, ++id)
            group->members->items.push_back(Member(id, 0, (L"朋友" + std::to_wstring(id)).c_str()));
        personal->departments->items.push_back(group);
    }
    service->orgs->items.insert(service->orgs->items.begin(), personal);
    return service;
}

struct Directory {
    LONGLONG currentOrg;
    UINT memberContact; // a member of the current organisation the window opens with
    int personalItems, enterpriseItems;
};
const Directory kDirectories[] = {
    {20001, 60003, 4 + 3, 1 + 3 + 4},
    {5, 73, 10 + 2000, 1 + 40 + 8000},
};

IUnknown* g_contacts = nullptr;

HRESULT CreateContacts(IUnknown*, REFIID iid, void** ppv)
{
    return g_contacts ? g_contacts->QueryInterface(iid, ppv) : E_FAIL;
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

struct Stage : qpuibench::Stage {
    CComPtr<ContactService> contacts;
    // What building each directory grew PSS and the heap by.
    double dataPssKiB = 0, dataHeapKiB = 0;
    int loaded = -1;

    Stage()
        : qpuibench::Stage([](qpuibench::Stage& s) {
              s.classes.push_back(std::make_unique<vltest::ClassRegistration>(CLSID_VLContactService, &CreateContacts));
          })
    {
    }

    void Use(int directory)
    {
        if (loaded == directory)
            return;
        contacts.Release();
        g_contacts = nullptr;
        const double pss = TrimmedPssKiB();
        const size_t heap = HeapInUse();
        contacts = directory == 0 ? DemoDirectory() : TenThousand();
        dataPssKiB = TrimmedPssKiB() - pss;
        dataHeapKiB = (double(HeapInUse()) - double(heap)) / 1024;
        g_contacts = contacts->GetUnknown();
        account->orgId = kDirectories[directory].currentOrg;
        loaded = directory;
    }

    CMCallDlg* Window()
    {
        CSUINode* node = Factory()->GetMultiCallNode();
        return node && node->m_pMainWnd && ::IsWindow(node->m_pMainWnd->GetSafeHwnd())
            ? static_cast<CMCallDlg*>(node->m_pMainWnd)
            : nullptr;
    }

    static bool Painted(CWnd& w) { return !w.IsWindowVisible() || !::GetUpdateRect(w.GetSafeHwnd(), nullptr, FALSE); }

    // The window shown with its frame, page and every shown card painted.
    bool CardsPainted()
    {
        CMCallDlg* w = Window();
        if (!w || !w->IsWindowVisible() || !Painted(*w))
            return false;
        CMCOutTabPageCtrl* page = w->GetPage();
        if (!page || !page->GetSafeHwnd() || !page->IsWindowVisible() || !Painted(*page))
            return false;
        for (int i = 0; i < CMCConference::kCards; ++i)
            if (!page->GetCard(i).GetSafeHwnd() || !Painted(page->GetCard(i)))
                return false;
        return true;
    }

    // Both trees filled and sorted, and the shown one painted.
    bool TreesFilled()
    {
        CMCallDlg* w = Window();
        CMCOutTabPageCtrl* page = w ? w->GetPage() : nullptr;
        return page && !page->Loading() && Painted(page->PersonalTree()) && Painted(page->EnterpriseTree());
    }

    std::unique_ptr<GroupParties> Parties(int directory, int count)
    {
        std::vector<GroupParties::Member> members;
        if (count >= 2)
            members.push_back({L"组员甲", "13500000001", kDirectories[directory].memberContact,
                kDirectories[directory].currentOrg});
        if (count >= 3)
            members.push_back({L"组员乙", "13500000002"});
        return std::make_unique<GroupParties>(std::move(members));
    }

    void Open(GroupParties& parties)
    {
        VARIANT v = parties.Variant();
        std::thread engineThread([&] { server->OpenSCall(4, &v); });
        engineThread.join();
    }

    bool Close()
    {
        if (CMCallDlg* w = Window())
            w->PostMessage(WM_CLOSE);
        return RunUntil([&] { return Factory()->GetMultiCallNode() == nullptr; }, 10000);
    }

    // Read on the window's thread.
    tagMCallWindowState Read()
    {
        tagMCallWindowState state;
        if (CMCallDlg* w = Window())
            w->SendMessage(WM_MCALL_READ_STATE, 0, reinterpret_cast<LPARAM>(&state));
        return state;
    }
};

Stage& TheStage()
{
    static Stage* stage = new Stage;
    return *stage;
}

bool Filled(Stage& s, int directory)
{
    const tagMCallWindowState state = s.Read();
    return state.nPersonalItems == kDirectories[directory].personalItems
        && state.nEnterpriseItems == kDirectories[directory].enterpriseItems;
}

double Ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The GUI thread's CPU time (the window's logical thread runs on it), in ms.
double GuiCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Turns the GUI thread until `done`, sleeping while it has nothing to do (the pulse wakes it),
// so that its CPU time is the windows' work and not the waiting.
bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_MultiPartyOpenToCardsAndTrees(benchmark::State& state)
{
    Stage& s = TheStage();
    const int directory = int(state.range(0));
    s.Use(directory);
    std::vector<double> cards, trees, gaps, fillGaps, cardsCpu, treesCpu;
    for (auto _ : state) {
        auto parties = s.Parties(directory, int(state.range(1)));
        // The GUI thread's pulse: the longest stretch between two ticks while the window opens and loads.
        QElapsedTimer clock;
        qint64 last = 0, longest = 0, longestFilling = 0;
        bool filling = false; // the cards are painted, the trees not yet full
        QTimer pulse;
        pulse.setTimerType(Qt::PreciseTimer);
        pulse.setInterval(5);
        QObject::connect(&pulse, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            if (filling)
                longestFilling = std::max(longestFilling, now - last);
            last = now;
        });
        const double cpu0 = GuiCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        clock.start();
        pulse.start();
        s.Open(*parties);
        const bool painted = PumpUntil([&] { return s.CardsPainted(); }, 5000);
        const auto t1 = std::chrono::steady_clock::now();
        const double cpu1 = GuiCpuMs();
        filling = true;
        const bool filled = painted && PumpUntil([&] { return s.TreesFilled(); }, 60000);
        const auto t2 = std::chrono::steady_clock::now();
        const double cpu2 = GuiCpuMs();
        pulse.stop();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        longestFilling = std::max(longestFilling, clock.nsecsElapsed() - last);
        if (!painted || !filled || !Filled(s, directory)) {
            state.SkipWithError(!painted ? "the cards never painted" : "the trees were not filled");
            s.Close();
            break;
        }
        cards.push_back(Ms(t0, t1));
        trees.push_back(Ms(t0, t2));
        cardsCpu.push_back(cpu1 - cpu0);
        treesCpu.push_back(cpu2 - cpu0);
        gaps.push_back(double(longest) / 1e6);
        fillGaps.push_back(double(longestFilling) / 1e6);
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        if (!s.Close()) {
            state.SkipWithError("the window did not close");
            break;
        }
    }
    if (cards.empty())
        return;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["cards_ms"] = median(cards);
    state.counters["cards_max_ms"] = *std::max_element(cards.begin(), cards.end());
    state.counters["trees_ms"] = median(trees);
    state.counters["trees_max_ms"] = *std::max_element(trees.begin(), trees.end());
    state.counters["cards_gui_cpu_ms"] = median(cardsCpu);
    state.counters["trees_gui_cpu_ms"] = median(treesCpu);
    state.counters["gui_gap_ms"] = median(gaps);
    state.counters["filling_gap_max_ms"] = *std::max_element(fillGaps.begin(), fillGaps.end());
    state.counters["gui_gap_max_ms"] = *std::max_element(gaps.begin(), gaps.end());
}
BENCHMARK(BM_MultiPartyOpenToCardsAndTrees)
    ->ArgsProduct({{0, 1}, {1, 3}})
    ->ArgNames({"dir", "parties"})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_MultiPartyMemory(benchmark::State& state)
{
    Stage& s = TheStage();
    const int directory = int(state.range(0));
    s.Use(directory);
    for (auto _ : state) {
        // A window opened and closed first, so that what the process loads once is not counted.
        auto warm = s.Parties(directory, int(state.range(1)));
        s.Open(*warm);
        RunUntil([&] { return s.TreesFilled(); }, 60000);
        s.Close();
        RunUntil([] { return false; }, 200);
        const double pss = TrimmedPssKiB();
        const size_t heap = HeapInUse();
        auto parties = s.Parties(directory, int(state.range(1)));
        s.Open(*parties);
        const bool filled = RunUntil([&] { return s.CardsPainted() && s.TreesFilled(); }, 60000) && Filled(s, directory);
        RunUntil([] { return false; }, 300);
        const double pssAfter = TrimmedPssKiB();
        const size_t heapAfter = HeapInUse();
        if (!filled) {
            state.SkipWithError("the trees were not filled");
            s.Close();
            break;
        }
        state.counters["window_PSS_KiB"] = pssAfter - pss;
        state.counters["window_heap_KiB"] = (double(heapAfter) - double(heap)) / 1024;
        state.counters["contact_data_PSS_KiB"] = s.dataPssKiB;
        state.counters["contact_data_heap_KiB"] = s.dataHeapKiB;
        s.Close();
    }
}
BENCHMARK(BM_MultiPartyMemory)
    ->ArgsProduct({{0, 1}, {1, 3}})
    ->ArgNames({"dir", "parties"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
