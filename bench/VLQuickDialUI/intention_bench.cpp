// The intention list of a task with 10,000 interested customers: from a keystroke in its
// search box to the repainted list — the key goes through the box's edit, the box tells the
// page, the page filters the loaded customers and refills the list, and the list paints.
// One keystroke narrows the list (to the customers whose name or remark holds a digit), the
// other widens it back to all. Offscreen; the web client is a stand-in that answers at once.
#include "DialogIntentionClient.h"
#include "QDPagesResource.h"
#include "QDServices.h"
#include "standin_web.h"
// The quick-dial benchmarks do not read tests/: the helper is found from here.
#include "../../tests/common/bench_home.h"

#include "com/atl.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace vlqd;

constexpr ULONG kCustomers = 10000;
constexpr int kTask = 1;

class InstantClock final : public vlqd::IQDClock {
public:
    void Pause(DWORD) override {}
    ULONGLONG Now() override { return 0; }
};

// The shared stand-in with one task, whose interested customers are "客户0" ... "客户9999",
// each with a remark: names that a keystroke can tell apart.
class IntentionWeb : public qdbench::StandInWeb {
public:
    HRESULT GetPhoneList(INT, ULONGLONG, ULONGLONG, INT, EN_QDPhoneStatus status, ST_QDPhoneInfoArray* a) override
    {
        if (!filling || status != EN_QD_PHONE_STATUS_HAVE_INTENTION)
            return S_OK;
        a->result = 1;
        a->nsize = kCustomers;
        a->dataarray = static_cast<ST_QDPhoneInfo*>(CoTaskMemAlloc(sizeof(ST_QDPhoneInfo) * kCustomers));
        for (ULONG i = 0; i < kCustomers; ++i)
            a->dataarray[i] = {i + 1, 7, vl::com::TaskStrDup(L"客户" + std::to_wstring(i)),
                vl::com::TaskStrDup(L"138" + std::to_wstring(10000000 + i)), vl::com::TaskStrDup(L"老客户，想买新品"),
                vl::com::TaskStrDup(L"广东"), vl::com::TaskStrDup(L"深圳"), 2, 1, 1};
        return S_OK;
    }
};

CComObject<IntentionWeb>* g_web = nullptr;

HRESULT CreateWeb(IUnknown*, REFIID iid, void** ppv)
{
    return g_web->QueryInterface(iid, ppv);
}

// The process set up once: its own program folder, the build's registry, the stand-in web
// client.
void SetUpProcess()
{
    static bool done = [] {
        benchhome::UseFreshHome("velmor-qdintention-bench", VELMOR_BUILD_REGISTRY);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CComObject<IntentionWeb>::CreateInstance(&g_web);
        g_web->AddRef();
        CComPtr<IClassFactory> factory(new vl::atl::ClassFactory(&CreateWeb));
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_VLWebLink, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        return true;
    }();
    (void)done;
}

// Runs the GUI thread's queue until `done`.
template <class Done>
void RunUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents);
}

// The page shown in a window of the quick-dial window's size, loaded with the customers.
struct Bench {
    CQuickDialData data;
    CWnd host;
    CDialogIntentionClient page;

    Bench()
    {
        data.SetClock(std::make_shared<InstantClock>());
        data.Init();
        vlqd::SetData(&data);
        g_web->tasks = 1;
        g_web->filling = true;
        data.ThreadGetTaskList();
        data.ThreadGetPhoneList({&data, kTask, 0, EN_QD_PHONE_STATUS_HAVE_INTENTION, 1});
        g_web->filling = false;
        host.CreateEx(0, AfxRegisterWndClass(0), L"bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 650), nullptr, 0);
        page.Create(IDD_INTENTION_CLIENT, &host);
        page.MoveWindow(0, 98, 800, 552);
        page.ShowWindow(SW_SHOW);
        page.SetTaskId(kTask, 0);
        data.WaitWorkersIdle(60000);
        host.SetForegroundWindow();
        page.SearchEdit().GetEdit().SetFocus();
        RunUntil([] { return false; });
    }
    ~Bench()
    {
        page.DestroyWindow();
        host.DestroyWindow();
        vlqd::SetData(nullptr);
        data.Shutdown();
    }
    // One key (down, character, up) into the search box, then until the list holds `rows` rows and has painted.
    void Key(WPARAM ch, int rows)
    {
        const HWND edit = page.SearchEdit().GetEdit().GetSafeHwnd();
        ::SendMessageW(edit, WM_KEYDOWN, ch, 1);
        ::SendMessageW(edit, WM_CHAR, ch, 1);
        ::SendMessageW(edit, WM_KEYUP, ch, LPARAM(0xC0000001));
        RunUntil([&] { return page.ClientList().GetItemCount() == rows; });
        page.ClientList().UpdateWindow();
    }
};

// Customers 0-9999 whose name holds a '7'.
int WithSeven()
{
    int n = 0;
    for (ULONG i = 0; i < kCustomers; ++i)
        n += std::to_wstring(i).find(L'7') != std::wstring::npos;
    return n;
}

void BM_IntentionKeystrokeNarrows(benchmark::State& state)
{
    SetUpProcess();
    Bench bench;
    const int narrowed = WithSeven();
    for (auto _ : state) {
        bench.Key(L'7', narrowed);
        state.PauseTiming();
        bench.Key(VK_BACK, int(kCustomers));
        state.ResumeTiming();
    }
    if (bench.page.ClientList().GetItemCount() != int(kCustomers))
        state.SkipWithError("the list did not follow the search box");
    state.counters["rows"] = narrowed;
}
BENCHMARK(BM_IntentionKeystrokeNarrows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntentionKeystrokeWidens(benchmark::State& state)
{
    SetUpProcess();
    Bench bench;
    const int narrowed = WithSeven();
    for (auto _ : state) {
        state.PauseTiming();
        bench.Key(L'7', narrowed);
        state.ResumeTiming();
        bench.Key(VK_BACK, int(kCustomers));
    }
    if (bench.page.ClientList().GetItemCount() != int(kCustomers))
        state.SkipWithError("the list did not follow the search box");
    state.counters["rows"] = kCustomers;
}
BENCHMARK(BM_IntentionKeystrokeWidens)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
