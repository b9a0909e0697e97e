// The contact search bar over a personal address book of 10,000 or 100,000 contacts: the
// work of the bar's timer (the search through the contact service, the rows, the drop-down
// shown) until the drop-down is painted, beside the contacts application's search alone. A
// keystroke to the painted drop-down is the bar's 100 ms wait plus the first figure. The
// synchronisation is made once per size, outside the timings.
#include "ContactAppTestSupport.h"

#include "FindLMPanel.h"
#include "LinkManHost.h"
#include "VLServiceLayer.h"
#include "mfc/testkit/testkit.h"
#include "service_stubs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

using namespace vltest;

namespace {

namespace kit = vl::mfc::test;

// The registered servers of the build, and a program folder of its own for the address book.
const bool kRegistryChosen = [] {
    setenv("VELMOR_REGISTRY_DIR", VELMOR_BENCH_REGISTRY, 0);
    char folder[] = "/tmp/vlsearchbench-XXXXXX";
    if (mkdtemp(folder))
        setenv("VELMOR_HOME", folder, 1);
    return true;
}();

// The contact service's search over the application, as the service manager answers it.
class AppSearch : public svctest::StubContactService {
public:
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
    // The registered application, as the service manager loads it.
    vl::com::CreateInstance(CLSID_ContactApp, &b.app.p);
    auto sink = vl::contacts::NewObject<EventSink>();
    DWORD cookie = 0;
    AtlAdvise(b.app, static_cast<_IContactAppEvents*>(sink.p), __uuidof(_IContactAppEvents), &cookie);
    b.app->StartupContactApp(CComBSTR(L"10001"));
    b.server.Pump();
    sink->WaitCommon(1, 600000);
    AtlUnadvise(b.app, __uuidof(_IContactAppEvents), cookie);
    return b;
}

// The logged-in layer's utility interface, in the personal identity.
class Identity : public svctest::StubAuthUtility {
public:
    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = 0;
        return S_OK;
    }
};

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
    AppSearch* search = svctest::Make<AppSearch>();
    explicit Bar(Book& book)
    {
        main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 400, 100, 320, 620, nullptr,
            nullptr);
        SetLinkManHost(std::make_shared<MainHost>(&main));
        search->app = book.app;
        layer.m_pContactForSearch = search;
        Identity* identity = svctest::Make<Identity>();
        layer.m_pUtility = identity;
        identity->Release();
        CVLServiceLayer::SetInstance(&layer);
        bar.Create(&main, 1120);
        bar.MoveWindow(10, 10, 290, 30);
        kit::PumpMessages(10);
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
        kit::PumpMessages(0);
    }
    void Painted() { bar.DropDown().UpdateWindow(); }
};

// The timer's work for a text naming one contact, and for a surname shared by a twentieth.
void SearchToPaint(benchmark::State& state, const wchar_t* text)
{
    Book& book = BookOf(int(state.range(0)));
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

void BM_WaitEndToDropDownPainted_OneContact(benchmark::State& state)
{
    SearchToPaint(state, L"客户4321");
}
BENCHMARK(BM_WaitEndToDropDownPainted_OneContact)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WaitEndToDropDownPainted_Surname(benchmark::State& state)
{
    SearchToPaint(state, L"张客户1");
}
BENCHMARK(BM_WaitEndToDropDownPainted_Surname)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The contacts application's search alone, through the contact service's interface: the
// share of the bar's work that is the address book's.
void BM_ContactServiceSearchAlone(benchmark::State& state)
{
    Book& book = BookOf(int(state.range(0)));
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
