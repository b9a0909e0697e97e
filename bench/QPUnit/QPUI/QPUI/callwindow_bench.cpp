// The incoming call's pop-up: from the engine's OpenSCall on its own thread until the pop-up
// has painted itself (nothing of it waits for a paint), 50 calls, median and 95th percentile;
// and the memory of open call windows: PSS growth over 10 pop-ups and 1 outgoing window,
// shadows included, per window; and the talking window's with one call and with five. The
// engine is a recording fake that answers at once; the telephone, account and bus services
// are fakes that answer at once.
#include "callwindow_stage.h"

#include "SCallInDlg.h"
#include "SCallOutDlg.h"
#include "TalkingDlg.h"

#include "VLLogClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qpui;

VL_LOG_CLIENT_MODULE(20)

namespace {

using qpuibench::PssKiB;
using qpuibench::RunUntil;
using qpuibench::TrimmedPssKiB;

struct Caller {
    PHONE_INFO self, other;
    CALL_PARTY_INFO party[2];
    CALL_PARTY_ARRAY array;
    std::string number;
    std::wstring name = L"孙一";
    Caller(LONG session, std::string n) : number(std::move(n))
    {
        self.pstrPhone = const_cast<char*>("075588880000");
        other.pstrPhone = number.data();
        party[0].pPhone = &self;
        party[1].uWhoIsCall = 1;
        party[1].pPhone = &other;
        party[1].pstrUsr = name.data();
        array.nReserved = session;
        array.nCallPartyCount = 2;
        array.pCallPartyInfo = party;
    }
};

// One server for the whole run; the pop-ups find no ring setting.
struct Stage : qpuibench::Stage {
    Stage() : qpuibench::Stage([](qpuibench::Stage&) { CSCallInDlg::s_ringSetting = [] { return std::wstring(); }; }) {}
    CSCallInDlg* PopUp(LONG session)
    {
        for (CSUINode* node : Factory()->Nodes())
            if (node->m_nKind == eSUINodeCallIn && node->m_pMainWnd) {
                auto* in = static_cast<CSCallInDlg*>(node->m_pMainWnd);
                if (in->GetSafeHwnd() && in->GetCall() && in->GetCall()->lSessionID == session)
                    return in;
            }
        return nullptr;
    }
    static bool Painted(CSCallInDlg* w)
    {
        return w && w->IsWindowVisible() && !::GetUpdateRect(w->GetSafeHwnd(), nullptr, FALSE);
    }
};

Stage& TheStage()
{
    static Stage* stage = new Stage;
    return *stage;
}

void BM_IncomingPopUpToFirstPaint(benchmark::State& state)
{
    Stage& s = TheStage();
    std::vector<double> ms;
    LONG session = 1000;
    for (auto _ : state) {
        ++session;
        Caller caller(session, "1380000" + std::to_string(session));
        VARIANT v = vl::com::ByRefVariant(&caller.array);
        const auto t0 = std::chrono::steady_clock::now();
        std::thread engineThread([&] { s.server->OpenSCall(2, &v); });
        engineThread.join();
        const bool painted = RunUntil([&] { return Stage::Painted(s.PopUp(session)); }, 5000);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!painted) {
            state.SkipWithError("the pop-up never painted");
            break;
        }
        state.SetIterationTime(took);
        ms.push_back(took * 1000);
        s.CloseAll();
    }
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}
BENCHMARK(BM_IncomingPopUpToFirstPaint)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MemoryPerCallWindow(benchmark::State& state)
{
    Stage& s = TheStage();
    for (auto _ : state) {
        // One window of each kind first, so that what every process loads once is not counted.
        Caller warm(5000, "13900000000");
        VARIANT wv = vl::com::ByRefVariant(&warm.array);
        s.server->OpenSCall(2, &wv);
        RunUntil([&] { return Stage::Painted(s.PopUp(5000)); }, 5000);
        s.CloseAll();
        RunUntil([] { return false; }, 200);
        const double before = PssKiB();
        std::vector<std::unique_ptr<Caller>> callers;
        for (int i = 0; i < 10; ++i) {
            callers.push_back(std::make_unique<Caller>(6000 + i, "1370000000" + std::to_string(i)));
            VARIANT v = vl::com::ByRefVariant(&callers.back()->array);
            s.server->OpenSCall(2, &v);
            RunUntil([&] { return Stage::Painted(s.PopUp(6000 + i)); }, 5000);
        }
        Caller callee(0, "13600000000");
        VARIANT ov = vl::com::ByRefVariant(&callee.array);
        s.server->OpenSCall(1, &ov);
        RunUntil([&] { return s.tel->Queries().size() > 0; }, 5000);
        s.tel->FireDuration(1, 0, 0);
        RunUntil([] { return false; }, 500);
        const size_t open = s.Factory()->Nodes().size();
        const double after = PssKiB();
        state.counters["windows"] = double(open);
        state.counters["PSS_per_window_KiB"] = open ? (after - before) / double(open) : 0;
        s.CloseAll();
    }
}
BENCHMARK(BM_MemoryPerCallWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// The talking window: PSS growth with its first call, and with five calls listed (four more
// handed to it as incoming calls), beside the figure of the pop-ups above.
CSTalkingDlg* TalkingWindow(Stage& s)
{
    for (CSUINode* node : s.Factory()->Nodes())
        if (node->m_nKind == eSUINodeTalking && node->m_pMainWnd && node->m_pMainWnd->GetSafeHwnd())
            return static_cast<CSTalkingDlg*>(node->m_pMainWnd);
    return nullptr;
}

void OpenTalking(Stage& s, Caller& caller, LONG session)
{
    tagSCallMember member {};
    member.lSessionID = session;
    member.pCallParty = &caller.party[1];
    member.pSelfPhone = &caller.self;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF;
    v.byref = &member;
    s.server->OpenTalkingDlg(2, &v);
}

bool TalkingPainted(Stage& s, size_t calls)
{
    CSTalkingDlg* w = TalkingWindow(s);
    return w && w->IsWindowVisible() && w->Nodes().Count() == calls && !::GetUpdateRect(w->GetSafeHwnd(), nullptr, FALSE);
}

void BM_MemoryOfTheTalkingWindow(benchmark::State& state)
{
    Stage& s = TheStage();
    for (auto _ : state) {
        // A window first, so that what every process loads once is not counted.
        Caller warm(8000, "13900000001");
        OpenTalking(s, warm, 8000);
        RunUntil([&] { return TalkingPainted(s, 1); }, 5000);
        s.CloseAll();
        RunUntil([] { return false; }, 200);
        const double before = TrimmedPssKiB();
        std::vector<std::unique_ptr<Caller>> callers;
        callers.push_back(std::make_unique<Caller>(8100, "13700000100"));
        OpenTalking(s, *callers.back(), 8100);
        const bool one = RunUntil([&] { return TalkingPainted(s, 1); }, 5000);
        RunUntil([] { return false; }, 300);
        const double withOne = TrimmedPssKiB();
        for (int i = 1; i < 5; ++i) {
            callers.push_back(std::make_unique<Caller>(8100 + i, "1370000010" + std::to_string(i)));
            OpenTalking(s, *callers.back(), 8100 + i);
            RunUntil([&] { return TalkingPainted(s, size_t(i + 1)); }, 5000);
        }
        const bool five = TalkingPainted(s, 5);
        RunUntil([] { return false; }, 300);
        const double withFive = TrimmedPssKiB();
        if (!one || !five) {
            state.SkipWithError("the talking window did not show its calls");
            s.CloseAll();
            break;
        }
        state.counters["PSS_1_call_KiB"] = withOne - before;
        state.counters["PSS_5_calls_KiB"] = withFive - before;
        s.CloseAll();
    }
}
BENCHMARK(BM_MemoryOfTheTalkingWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
