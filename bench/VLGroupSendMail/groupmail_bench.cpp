// The group-mail window on the offscreen platform against an in-memory book of one
// organisation: opening it until both trees are filled, and marking the whole organisation
// in the To column (every contact with a mailbox becomes a row).
#include "gsm_fakes.h"

#include "GroupSendMailDlg.h"
#include "SkinResourceManager.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace gsmtest;
using namespace gsm;

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "GroupMailBench";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: the window layer's statics outlive main().
    static QApplication* app = nullptr;
    if (!app) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = new QApplication(argc, argv);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CSkinResourceManager::InitaliseVarnex();
    }
}

// An organisation of `contacts` contacts with mailboxes, 100 to a department.
FakeContactService* Book(int contacts)
{
    FakeContactService* service = Make<FakeContactService>();
    FakeOrg* org = service->AddOrg(L"公司", 1);
    FakeDepartment* dep = nullptr;
    for (int i = 0; i < contacts; ++i) {
        if (i % 100 == 0)
            dep = service->AddDep(org->deps, L"部门" + std::to_wstring(i / 100), 10 + i / 100, i / 100);
        service->AddContact(dep->contacts, L"联系人" + std::to_wstring(i), L"c" + std::to_wstring(i) + L"@x.com",
                            1000 + i);
    }
    return service;
}

void OpenWindow(benchmark::State& state)
{
    EnsureApplication();
    FakeContactService* service = Book(int(state.range(0)));
    {
        ServiceRegistration registration(service);
        for (auto _ : state) {
            CGroupSendMailDlg dlg(nullptr, nullptr);
            dlg.Create(IDD_GROUPSENDMAIL, nullptr);
            benchmark::DoNotOptimize(dlg.ContactTree().GetCount());
            state.PauseTiming();
            dlg.DestroyWindow();
            state.ResumeTiming();
        }
    }
    service->Release();
}

void MarkOrganisation(benchmark::State& state)
{
    EnsureApplication();
    FakeContactService* service = Book(int(state.range(0)));
    {
        ServiceRegistration registration(service);
        CGroupSendMailDlg dlg(nullptr, nullptr);
        dlg.Create(IDD_GROUPSENDMAIL, nullptr);
        CGMPMTree& tree = dlg.ContactTree();
        const HTREEITEM org = tree.GetRootItem();
        for (auto _ : state) {
            tree.ClickItem(org, kColTo, 1, 1);
            state.PauseTiming();
            if (dlg.ToList().GetCount() != state.range(0))
                state.SkipWithError("not every contact became a row");
            tree.ClickItem(org, kColTo, 0, 1);
            state.ResumeTiming();
        }
        dlg.DestroyWindow();
    }
    service->Release();
}

} // namespace

BENCHMARK(OpenWindow)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MarkOrganisation)->Arg(500)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
