// The contact search bar over a personal address book of 10,000 or 100,000 contacts: the
// work of the bar's timer (the search through the contact service, the rows, the drop-down
// shown) until the drop-down is painted; a keystroke until the drop-down is painted, the
// bar's 100 ms wait included; and the contacts application's search alone, the share of the
// bar's work that is the address book's. The synchronisation is made once per size, outside
// the timings.
#include "common/auth_utility_stub.h"
#include "common/contact_service_stub.h"
#include "common/fake_log_file.h"
#include "common/scripted_contact_server.h"
#include "common/bench_home.h"
#include "common/qt_pump.h"

#include "FindLMPanel.h"
#include "LinkManHost.h"
#include "VLServiceLayer.h"
#include "com/runtime.h"
#include "win/codepage.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

using namespace shell;

using namespace vltest;

namespace {

// The registered servers of the build, and a program folder of its own for the address book.
const std::string kHome = benchhome::UseFreshHome("vlsearchbench", VELMOR_BENCH_REGISTRY);

// Runs the window events until `done` or the time-out.
template <class Done>
bool Pump(Done done, int timeoutMs)
{
    return vltest::PumpUntil(done, timeoutMs, 5);
}

void PumpFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Pump([&] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

template <class T>
T* Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::CreateInstance(&p);
    p->AddRef();
    return p;
}

// The contact service's search over the application, as the service manager answers it.
class AppSearch : public CComObjectRootEx<CComMultiThreadModel>, public ContactServiceStub {
public:
    BEGIN_COM_MAP(AppSearch)
        COM_INTERFACE_ENTRY(IVLContactService)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    CComPtr<IContactApp> app;
    HRESULT FuzzyQuery(BSTR text, LONG all, VARIANT* out) override
    {
        IContactCollect* found = nullptr;
        HRESULT hr = app->FuzzyQuery(text, all, &found);
        out->vt = VT_BYREF;
        out->byref = found;
        return hr;
    }
};

// The logged-in layer's utility interface, in the personal identity.
class Identity : public CComObjectRootEx<CComMultiThreadModel>, public AuthUtilityStub {
public:
    BEGIN_COM_MAP(Identity)
        COM_INTERFACE_ENTRY(IVLAuthUtility)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = 0;
        return S_OK;
    }
};

LONG Found(IContactApp* app, const wchar_t* text)
{
    CComPtr<IContactCollect> found;
    app->FuzzyQuery(CComBSTR(text), 0, &found.p);
    LONG count = 0;
    if (found)
        found->get_Count(&count);
    return count;
}

struct Book {
    ScriptedContactServer server;
    CComPtr<IContactApp> app;
};

Book& BookOf(int contacts)
{
    static auto* books = new std::map<int, std::unique_ptr<Book>>();
    auto& slot = (*books)[contacts];
    if (slot)
        return *slot;
    static bool setup = [] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        FakeLogFile::Install();
        FakeR5ABCom::Install();
        return true;
    }();
    (void)setup;
    slot = std::make_unique<Book>();
    Book& b = *slot;
    b.server.groups = {{1, "我的好友"}, {2, "陌生人"}, {3, "同事"}};
    const std::wstring surnames = L"张王李赵刘陈杨黄吴周徐孙马朱胡郭何林高罗";
    for (int i = 0; i < contacts; ++i) {
        const std::string name =
            vl::WideToUtf8(std::wstring(1, surnames[size_t(i) % surnames.size()])) + "客户" + std::to_string(i);
        b.server.privateContacts.push_back(
            {uint32_t(200000 + i), name, uint32_t(1 + i % 3), {{0, "139" + std::to_string(10000000 + i)}}});
    }
    // The registered application, as the service manager loads it; the book is complete
    // when its last contact is found.
    vl::com::CreateInstance(CLSID_ContactApp, &b.app.p);
    if (!b.app)
        return b;
    b.app->StartupContactApp(CComBSTR(L"10001"));
    const std::wstring last = L"客户" + std::to_wstring(contacts - 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (;;) {
        b.server.Pump();
        if (Found(b.app, last.c_str()) > 0 || std::chrono::steady_clock::now() > end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return b;
}

class MainHost : public ILinkManHost {
public:
    explicit MainHost(CWnd* main) : m_main(main) {}
    CWnd* MainWindow() override { return m_main; }

private:
    CWnd* m_main;
};

// The bar in a main window, searching the book through the service layer's search pointer.
struct Bar {
    CWnd main;
    CFindLMPanel bar;
    CVLServiceLayer layer;
    AppSearch* search = Make<AppSearch>();
    explicit Bar(Book& book)
    {
        main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 400, 100, 320, 620, nullptr,
            nullptr);
        SetLinkManHost(std::make_shared<MainHost>(&main));
        search->app = book.app;
        layer.m_pContactForSearch = search;
        Identity* identity = Make<Identity>();
        layer.m_pUtility = identity;
        identity->Release();
        CVLServiceLayer::SetInstance(&layer);
        bar.Create(&main, 1120);
        bar.MoveWindow(10, 10, 290, 30);
        PumpFor(10);
    }
    ~Bar()
    {
        bar.DestroyWindow();
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pContactForSearch.Release();
        layer.m_pUtility.Release();
        search->Release();
        SetLinkManHost(nullptr);
        main.DestroyWindow();
    }
    void Text(const wchar_t* text)
    {
        bar.Edit().SetWindowTextW(text);
        PumpFor(0);
    }
    void Painted() { bar.DropDown().UpdateWindow(); }
};

bool Ready(benchmark::State& state, Book& book)
{
    if (book.app)
        return true;
    state.SkipWithError("the contacts application is not registered in this build");
    return false;
}

// The timer's work for a text until the drop-down is painted.
void SearchToPaint(benchmark::State& state, const wchar_t* text)
{
    Book& book = BookOf(int(state.range(0)));
    if (!Ready(state, book))
        return;
    Bar b(book);
    b.Text(text);
    int rows = 0;
    for (auto _ : state) {
        b.bar.RunQuery();
        b.Painted();
        rows = b.bar.DropDown().List().GetCount();
    }
    state.counters["rows"] = rows;
}

// A text naming one contact.
void BM_WaitEndToDropDownPainted_OneContact(benchmark::State& state)
{
    SearchToPaint(state, L"客户4321");
}
BENCHMARK(BM_WaitEndToDropDownPainted_OneContact)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A text matched by a twentieth of the book's prefix, so the list holds many rows.
void BM_WaitEndToDropDownPainted_Surname(benchmark::State& state)
{
    SearchToPaint(state, L"张客户1");
}
BENCHMARK(BM_WaitEndToDropDownPainted_Surname)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A keystroke into the edit until the drop-down is painted, the 100 ms wait included.
void BM_KeystrokeToDropDownPainted(benchmark::State& state)
{
    Book& book = BookOf(int(state.range(0)));
    if (!Ready(state, book))
        return;
    Bar b(book);
    for (auto _ : state) {
        state.PauseTiming();
        b.bar.DropDown().ShowWindow(SW_HIDE);
        b.Text(L"客户432");
        PumpFor(150);
        b.bar.DropDown().ShowWindow(SW_HIDE);
        const int end = b.bar.Edit().GetWindowTextLength();
        b.bar.Edit().SetSel(end, end);
        state.ResumeTiming();
        b.bar.Edit().ReplaceSel(L"1");
        Pump([&] { return b.bar.DropDown().IsWindowVisible() != FALSE; }, 5000);
        b.Painted();
    }
}
BENCHMARK(BM_KeystrokeToDropDownPainted)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(5);

// The contacts application's search alone, through the contact service's interface.
void BM_ContactServiceSearchAlone(benchmark::State& state)
{
    Book& book = BookOf(int(state.range(0)));
    if (!Ready(state, book))
        return;
    Bar b(book);
    for (auto _ : state) {
        VARIANT found;
        VariantInit(&found);
        b.search->FuzzyQuery(CComBSTR(L"客户4321"), 0, &found);
        if (found.byref)
            static_cast<IContactCollect*>(found.byref)->Release();
    }
}
BENCHMARK(BM_ContactServiceSearchAlone)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
