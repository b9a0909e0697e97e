// Time to the first paint of the call log view with 10,000 stored calls, and of the
// call-history window of a contact with 2,000 calls (the request, the window's UI thread,
// the database read, the rows and the paint). No address book is loaded: every row is
// resolved as a stranger, so the contact service's own look-ups are not in the figures.
#include <benchmark/benchmark.h>

#include "CallHistory.h"
#include "CallLogPanel.h"
#include "LinkManHost.h"

#include "ServiceMAgent.h"
#include "VLServiceLayer.h"
#include "common/auth_utility_stub.h"
#include "common/bench_home.h"
#include "../signed_in_layer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

using namespace shell;

namespace {

// Runs the GUI thread's loop (and so the windows' UI threads) until `done` holds.
void PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The time limit is tested only between passes of the loop, and running out of time is not
    // reported, so a caller has to check its own condition again afterwards.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        // The zero timer ends each pass once it fires, so exec() cannot block with no events
        // pending and `done` is polled again at once.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

constexpr int kLogRecords = 10000;
constexpr int kContactRecords = 2000;
constexpr LONG kContactId = 41;

const std::string kHome = benchhome::UseFreshHome("velmor-calllog-bench", VELMOR_BENCH_REGISTRY);

class NoHost : public ILinkManHost {};

// Built once and shared by both benchmarks. The destructor lets go of the utility and database
// pointers before CoUninitialize, since COM objects must not outlive it.
struct World {
    CVLServiceLayer layer;
    CWnd host;
    HWND parent = nullptr;

    World()
    {
        vltest::SignInLayer(layer, 5001, 0)->areaCode = L"010";
        SetLinkManHost(std::make_shared<NoHost>());
        Fill();
        static LPCWSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        parent = CreateWindowExW(0, cls, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 320, 620, nullptr, nullptr, nullptr,
            nullptr);
        host.SubclassWindow(parent);
    }
    ~World()
    {
        host.UnsubclassWindow();
        DestroyWindow(parent);
        SetLinkManHost(nullptr);
        layer.m_pUtility.Release();
        layer.ReleaseDataBase();
        CVLServiceLayer::SetInstance(nullptr);
        CPhoneHelper::Reset();
        CoUninitialize();
    }

    void Fill()
    {
        CComPtr<IDataBase> db = layer.GetDataBase();
        // With no database the tables stay empty and the benchmarks still run; the "rows" counter
        // then shows it.
        if (!db)
            return;
        CComBSTR user(L"5001");
        // One transaction spans all the inserts, so they are not committed one by one.
        db->BeginDBTransact();
        for (int i = 0; i < kLogRecords; ++i) {
            // Records 0 to 1999 belong to contact 41; the other 8000 are strangers with id 0 and
            // no name.
            const bool mine = i < kContactRecords;
            std::wstring userId = L"5001", name = mine ? L"王小明" : L"",
                         number = L"1391234" + std::to_wstring(1000 + i % 9000), empty;
            wchar_t time[32];
            // Days stop at 28, so each month gets valid dates. For i = 13 this gives month 2, day
            // 14, 13:13; the times therefore do not rise with i.
            std::swprintf(time, 32, L"2026-%02d-%02d %02d:%02d:00", 1 + i % 12, 1 + i % 28, i % 24, i % 60);
            tagCommRecord r {};
            // The record only borrows pointers to this pass's local strings and must not be used
            // after it.
            r.pOAInternalID = userId.data();
            r.eCommType = emCommType(i % 2);
            r.nOrgServerID = 0;
            r.nLMServerID = mine ? kContactId : 0;
            r.eLinkmanType = mine ? eLinkmanType_Normal : eLinkmanType_Stranger;
            r.pLinkmanName = name.data();
            r.pCalledPhone = number.data();
            r.pBeginDateTime = r.pEndDateTime = r.pLocalDateTime = time;
            r.pSeralise = r.pTalkingResult = empty.data();
            r.nTalkingTime = i % 300;
            LONG ok = 0;
            db->AddCommRecord(user, &r, &ok);
        }
        db->EndDBTransact();
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_CallLogFirstPaint(benchmark::State& state)
{
    World& world = TheWorld();
    CCallLogPanel panel;
    panel.Create(&world.host);
    panel.MoveWindow(0, 0, 300, 600);
    panel.ShowWindow(SW_SHOW);
    for (auto _ : state) {
        panel.Reload();
        panel.UpdateWindow();
        state.PauseTiming();
        state.counters["rows"] = panel.List().GetCount();
        // Emptied off the clock, so each timed Reload starts from a list without rows.
        panel.List().ResetList();
        state.ResumeTiming();
    }
    panel.DestroyWindow();
}
BENCHMARK(BM_CallLogFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CallHistoryFirstPaint(benchmark::State& state)
{
    // Called for its side effect: the records must be stored before the first window is opened.
    TheWorld();
    CCallHistoryManager& manager = CCallHistoryManager::Instance();
    tagCallHistoryRequest request;
    request.nKind = 1;
    request.lOrgId = 0;
    request.nContactType = eLinkmanType_Normal;
    // Organisation, type and id must match what Fill() wrote for the contact, or the history finds
    // none of its calls.
    request.lContactId = kContactId;
    vl::CopyText(request.TName, L"王小明");
    for (auto _ : state) {
        manager.OpenCallHistory(&request);
        CCallHistoryDlg* window = nullptr;
        // On a time-out `window` stays null, and the paint and the row count are skipped.
        PumpUntil([&] { return (window = manager.FindWindowFor(request)) != nullptr; }, 20000);
        if (window)
            window->UpdateWindow();
        state.PauseTiming();
        if (window && window->List())
            state.counters["rows"] = window->List()->GetCount();
        manager.CloseAll();
        // Waits until no window is left, so the next pass cannot find the old one and measure that
        // instead.
        PumpUntil([&] { return manager.Count() == 0; }, 20000);
        state.ResumeTiming();
    }
}
// Wall time is needed because work on another thread is missing from this thread's CPU time.
BENCHMARK(BM_CallHistoryFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
