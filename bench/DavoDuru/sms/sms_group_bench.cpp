// The group short-message window's contact loading on the Qt platform of the environment
// (offscreen without a display): an account with 10,000 contacts, 5,000 in 50 personal
// groups and 5,000 in 10 departments of an organisation, made into the two picker trees,
// both sorted and every record freed again, as the window's thread does it between the
// loader's snapshot and the ready flag. The address-book reading on the worker is not in it.
#include <QApplication>

#include "mfc/afx.h"

#include "SMLoader.h"
#include "SMRecipients.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void StartQt()
{
    static int argc = 1;
    static char arg0[] = "sms_group_bench";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

SMLoadContact Contact(LONG id, LONG orgId, int i)
{
    SMLoadContact c;
    c.name = L"联系人" + std::to_wstring(i);
    c.contactId = id;
    c.orgId = orgId;
    c.sortOrder = i;
    c.sex = i % 3;
    tagPhoneInfoNode mobile;
    mobile.strCountryCode = L"86";
    mobile.strPhoneNumber = L"139" + std::to_wstring(10000000 + i);
    c.phones.push_back(mobile);
    return c;
}

SMLoadSnapshot TenThousand()
{
    SMLoadSnapshot snap;
    snap.ok = true;
    SMLoadOrg personal;
    for (int g = 0; g < 50; ++g) {
        SMLoadGroup group;
        group.name = L"分组" + std::to_wstring(g);
        group.groupId = 100 + g;
        group.order = g;
        for (int i = 0; i < 100; ++i)
            group.contacts.push_back(Contact(1 + g * 100 + i, 0, g * 100 + i));
        personal.departments.push_back(std::move(group));
    }
    snap.orgs.push_back(std::move(personal));
    SMLoadOrg org;
    org.orgId = 20001;
    org.groupId = 200010;
    org.shortName = L"维摩通信";
    for (int d = 0; d < 10; ++d) {
        SMLoadGroup dept;
        dept.name = L"部门" + std::to_wstring(d);
        dept.orgId = 20001;
        dept.groupId = 200011 + d;
        dept.parentGroupId = 200010;
        dept.order = d;
        for (int i = 0; i < 500; ++i)
            dept.contacts.push_back(Contact(60001 + d * 500 + i, 20001, 5000 + d * 500 + i));
        org.departments.push_back(std::move(dept));
    }
    snap.orgs.push_back(std::move(org));
    return snap;
}

void BM_GroupTreesOf10000Contacts(benchmark::State& state)
{
    StartQt();
    const SMLoadSnapshot snap = TenThousand();
    CWnd host;
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, 0, 0, 600, 505, nullptr, nullptr);
    const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT | TVS_NOTOOLTIPS | TVS_FULLROWSELECT;
    size_t items = 0;
    for (auto _ : state) {
        // Fresh trees each time, as each window makes its own; their making is not timed.
        state.PauseTiming();
        auto personal = std::make_unique<CSPMTree>();
        auto enterprise = std::make_unique<CSPMTree>();
        personal->Create(style, CRect(0, 0, 200, 250), &host, 2107);
        enterprise->Create(style & ~WS_VISIBLE, CRect(0, 0, 200, 250), &host, 2109);
        CSMRecipients recipients;
        recipients.SetTrees(personal.get(), enterprise.get());
        state.ResumeTiming();
        personal->SetRedraw(FALSE);
        enterprise->SetRedraw(FALSE);
        FillSMTrees(*personal, *enterprise, snap, recipients, 0, 20001);
        SortSMTree(*personal, true);
        SortSMTree(*enterprise, false);
        state.PauseTiming();
        items = personal->GetCount() + enterprise->GetCount();
        recipients.Release();
        FreeSMTreeRecords(*personal);
        FreeSMTreeRecords(*enterprise);
        personal->DestroyWindow();
        enterprise->DestroyWindow();
        state.ResumeTiming();
    }
    state.counters["tree_items"] = double(items);
    host.DestroyWindow();
}
BENCHMARK(BM_GroupTreesOf10000Contacts)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
