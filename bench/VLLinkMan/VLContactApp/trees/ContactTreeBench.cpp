// The enterprise contact tree over an organisation of 10,000 or 100,000 members, filled from
// the contacts application after a synchronisation with the scripted contact server (the
// members sit directly in the organisation, so expanding it shows them all): filling and
// sorting the tree, expanding the organisation, repainting the visible rows, and one page
// down. The synchronisation is made once per size, outside the timings.
#include "ContactAppTestSupport.h"

#include "ELMTree.h"
#include "common/contact_tree_fill.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

using namespace vltest;

namespace {

const bool kRegistryChosen = [] {
    setenv("VELMOR_REGISTRY_DIR", VELMOR_BENCH_REGISTRY, 0);
    return true;
}();

// One synchronised book per size, kept for the program.
struct Book {
    ScriptedContactServer server;
    CComPtr<IContactApp> app;
    CComPtr<IOrg> org;
};

Book& BookOf(int members)
{
    // Kept to the end of the process: the application's servers are gone before static
    // destruction would reach it.
    static auto* books = new std::map<int, std::unique_ptr<Book>>();
    auto& slot = (*books)[members];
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
    b.server.groups = {{1, "我的好友"}, {2, "陌生人"}};
    OrgDef org{500, "北方公司", 5000, "", {{5001, 5000, "销售部"}, {5002, 5000, "研发部"}}, {}};
    org.contacts.reserve(size_t(members));
    const std::wstring surnames = L"张王李赵刘陈杨黄吴周徐孙马朱胡郭何林高罗";
    for (int i = 0; i < members; ++i) {
        const std::string name =
            vl::WideToUtf8(std::wstring(1, surnames[size_t(i) % surnames.size()])) + "员工" + std::to_string(i);
        org.contacts.push_back({uint32_t(100000 + i), name, 5000, {{0, "138" + std::to_string(10000000 + i)}}});
    }
    b.server.orgs = {org};
    vl::DeleteFile(ContactDBHelper::ContactDbPath());
    CComObject<CContactApp>* raw = nullptr;
    CComObject<CContactApp>::CreateInstance(&raw);
    b.app = static_cast<IContactApp*>(raw);
    auto sink = vl::contacts::NewObject<EventSink>();
    DWORD cookie = 0;
    AtlAdvise(b.app, static_cast<_IContactAppEvents*>(sink.p), __uuidof(_IContactAppEvents), &cookie);
    b.app->StartupContactApp(CComBSTR(L"10001"));
    b.server.Pump();
    sink->WaitCommon(1, 600000);
    AtlUnadvise(b.app, __uuidof(_IContactAppEvents), cookie);
    b.app->FindOrg(500, &b.org);
    return b;
}

// The tree in a panel of a main window, as the enterprise panel holds it.
struct Host {
    CWnd main, panel, inner;
    CELMTree tree;
    Host()
    {
        main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 320, 620, nullptr, nullptr);
        panel.CreateEx(0, AfxRegisterWndClass(0), L"panel", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 620), &main, 1);
        inner.CreateEx(0, AfxRegisterWndClass(0), L"inner", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 620), &panel, 2);
        tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS, CRect(0, 0, 300, 600), &inner, 3);
        tree.SetNotifyWnd(main.GetSafeHwnd());
        ::SetForegroundWindow(main.GetSafeHwnd());
    }
    ~Host()
    {
        tree.DestroyWindow();
        main.DestroyWindow();
    }
    void Fill(IOrg* org)
    {
        lmtreefill::FillOrganisation(tree, org);
        tree.MakeSort(TVI_ROOT, eLMTreeSort_Enterprise);
    }
    HTREEITEM Root() { return tree.GetRootItem(); }
    void Paint()
    {
        tree.Invalidate(FALSE);
        tree.UpdateWindow();
    }
};

void BM_FillAndSort(benchmark::State& state)
{
    Book& book = BookOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Host>();
        state.ResumeTiming();
        host->Fill(book.org);
        state.PauseTiming();
        host.reset();
        book.org->put_Expand(VARIANT_FALSE);
        state.ResumeTiming();
    }
    state.counters["items"] = double(state.range(0));
}
BENCHMARK(BM_FillAndSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExpandOrganisation(benchmark::State& state)
{
    Book& book = BookOf(int(state.range(0)));
    Host host;
    host.Fill(book.org);
    host.Paint();
    for (auto _ : state) {
        host.tree.Expand(host.Root(), TVE_EXPAND);
        host.Paint();
        state.PauseTiming();
        host.tree.Expand(host.Root(), TVE_COLLAPSE);
        host.tree.UpdateWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandOrganisation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Repaint and page-down, at the middle of the expanded organisation.
struct Expanded {
    Host host;
    explicit Expanded(IOrg* org)
    {
        host.Fill(org);
        host.tree.Expand(host.Root(), TVE_EXPAND);
        HTREEITEM middle = host.tree.GetChildItem(host.Root());
        for (UINT i = 0; middle && i < host.tree.GetCount() / 2; ++i)
            middle = host.tree.GetNextSiblingItem(middle);
        if (middle)
            host.tree.EnsureVisible(middle);
        host.Paint();
    }
};

void BM_RepaintVisibleRows(benchmark::State& state)
{
    Book& book = BookOf(int(state.range(0)));
    Expanded e(book.org);
    for (auto _ : state)
        e.host.Paint();
}
BENCHMARK(BM_RepaintVisibleRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageDown(benchmark::State& state)
{
    Book& book = BookOf(int(state.range(0)));
    Expanded e(book.org);
    int pages = 0;
    for (auto _ : state) {
        e.host.tree.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        e.host.tree.SendMessage(WM_VSCROLL, SB_ENDSCROLL, 0);
        e.host.tree.UpdateWindow();
        if (++pages == 200) {
            state.PauseTiming();
            Expanded* again = &e;
            again->host.tree.EnsureVisible(again->host.tree.GetChildItem(again->host.Root()));
            again->host.Paint();
            pages = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PageDown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
