// The group short-message window's contact loading on the Qt platform of the environment
// (offscreen without a display): an account with 10,000 contacts, 5,000 in 50 personal
// groups and 5,000 in 10 departments of an organisation, made into the two picker trees,
// both sorted and every record freed again, as the window's thread does it between the
// loader's snapshot and the ready flag. The address-book reading on the worker is not in it.
// Then a send to 100 recipients through the group-send engine against the database server
// in a temporary folder and a message service that takes the request at once: the call the
// send button makes (one row written, 99 buffered, the request handed over), and the
// buffer written out row by row as the time-out worker does it. Last the whole window:
// from the request until the loader has filled its trees from the 10,000 contacts and set
// the ready flag (the loader's own 500 ms wait included; the snapshot is given, so the
// contact service's reading is not).
#include "sms_bench.h"
#include "common/bench_home.h"

#include "GroupSend.h"
#include "MoreShortMessage.h"
#include "MoreShortMessageThread.h"
#include "SMLoader.h"
#include "SMRecipients.h"

#include "DataBase_i.h"
#include "ServiceWrappers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace shell;

namespace {

using namespace smsbench;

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

// ---- a send to 100 recipients --------------------------------------------------------------

const std::string kHome = benchhome::UseFreshHome("velmor-sms-group-bench", VELMOR_BENCH_REGISTRY);

// Takes every request at once.
class TakesEverything : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLMsgService> {
public:
    BEGIN_COM_MAP(TakesEverything)
        COM_INTERFACE_ENTRY(IVLMsgService)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    HRESULT SendShortMessage(tagVLMSG_SEND_SM*, ULONG) override { return S_OK; }
    HRESULT GetShortMessageMaxLength(USHORT*, USHORT*, USHORT*, USHORT*) override { return E_NOTIMPL; }
    HRESULT QueryShortMsgMoney(ULONG) override { return S_OK; }
    HRESULT SendGroupShortMessage(tagVLMSG_SEND_SM*, ULONG) override { return S_OK; }
};

struct Service {
    CVLServiceLayer layer;
    Service()
    {
        SignIn(layer, 20001);
        CComObject<TakesEverything>* messages = nullptr;
        CComObject<TakesEverything>::CreateInstance(&messages);
        layer.m_pMessage = messages;
    }
};

Service& TheService()
{
    static Service* service = new Service;
    return *service;
}

std::vector<tagGroupSendRow> HundredRows()
{
    std::vector<tagGroupSendRow> rows;
    for (int i = 1; i <= 100; ++i) {
        tagGroupSendRow r;
        r.lLMServerId = 100 + i;
        r.lOrgServerId = 20001;
        r.lMapUserId = 7000 + i;
        r.nContactType = 1;
        r.strName = L"成员" + std::to_wstring(i);
        r.strNumber = L"13800" + std::to_wstring(100000 + i);
        rows.push_back(r);
    }
    return rows;
}

// send_ms: the engine's call from the send button (what keeps the window busy);
// all_rows_ms: from the call until the 100th row is in the database.
void BM_GroupSendTo100(benchmark::State& state)
{
    TheService();
    if (!TheService().layer.GetDataBase()) {
        state.SkipWithError("no database server");
        return;
    }
    const std::vector<tagGroupSendRow> rows = HundredRows();
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    double sendMs = 0, allMs = 0;
    int stored = 0, n = 0;
    for (auto _ : state) {
        std::wstring talking;
        MakeSMessageId(talking);
        tagGroupSendArgs args;
        args.strSessionId = L"123456";
        args.strTalkingId = talking;
        args.lBillOrgId = 20001;
        args.strUserName = L"张伟";
        args.strPlaceholder = L"13800000000";
        args.strContent = L"周五下午三点在三楼会议室开会，请准时参加。";
        args.nUnits = 1;
        args.nRecipients = 100;
        const auto start = std::chrono::steady_clock::now();
        if (GroupSendShortMessage(nullptr, rows, args) != 1) {
            state.SkipWithError("the send was refused");
            return;
        }
        const auto sent = std::chrono::steady_clock::now();
        while (buffer->Flush(1))
            ;
        const auto written = std::chrono::steady_clock::now();
        sendMs += std::chrono::duration<double, std::milli>(sent - start).count();
        allMs += std::chrono::duration<double, std::milli>(written - start).count();
        int32_t count = 0;
        DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(GroupOwnerId(), talking, &count);
        stored = count;
        ++n;
    }
    state.counters["send_ms"] = n ? sendMs / n : 0;
    state.counters["all_rows_ms"] = n ? allMs / n : 0;
    state.counters["rows_stored"] = stored;
}
BENCHMARK(BM_GroupSendTo100)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GroupWindowOpenUntilReady(benchmark::State& state)
{
    TheService();
    static const SMLoadSnapshot snap = TenThousand();
    CMoreShortMessage::SetSnapshotSource([] { return snap; });
    InstallMoreSMessageWindowFinder();
    size_t listed = 0;
    for (auto _ : state) {
        OpenMoreSMessageWindow(L"123456", 0, 20001);
        CMoreSMessageThread* t = nullptr;
        if (!PumpUntil([&] { return (t = FindMoreSMessageWindow(L"123456")) != nullptr && t->Window(); }, 10000) ||
            !PumpUntil([&] { return !t->Window()->Loading(); }, 30000)) {
            state.SkipWithError("the window did not become ready");
            return;
        }
        state.PauseTiming();
        listed = t->Window()->PersonalTree().GetCount() + t->Window()->EnterpriseTree().GetCount();
        ::PostMessageW(t->WindowHandle(), WM_CLOSE, 0, 0);
        PumpUntil([] { return MoreSMessageThreadCount() == 0; }, 10000);
        state.ResumeTiming();
    }
    state.counters["tree_items"] = double(listed);
    CMoreShortMessage::SetSnapshotSource({});
}
BENCHMARK(BM_GroupWindowOpenUntilReady)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
