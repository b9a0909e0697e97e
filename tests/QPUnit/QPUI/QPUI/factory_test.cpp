// The window factory: requests from the engine's threads, windows found by number, the
// incoming windows' stacking, the hand-over to the talking window and closing everything.
#include "qpui_fakes.h"

#include "TalkingDlg.h"
#include "RingSound.h"

#include <chrono>
#include <cwchar>
#include <thread>

using namespace qpuitest;
using namespace qpui;

namespace {

using FactoryTest = CallFixture;

TEST(FactoryLayout, IncomingWindowsStackDownTheRightEdge)
{
    const std::vector<SIZE> three(3, SIZE {280, 200});
    auto at = CQPUIFactory::StackPositions(1000, 500, three);
    ASSERT_EQ(3u, at.size());
    EXPECT_EQ(720, at[0].x);
    EXPECT_EQ(0, at[0].y);
    EXPECT_EQ(720, at[1].x);
    EXPECT_EQ(200, at[1].y);
    EXPECT_EQ(720 - 280, at[2].x);
    EXPECT_EQ(0, at[2].y);
}

TEST(FactoryLayout, NumberText)
{
    PHONE_INFO p;
    p.pstrArea = const_cast<char*>("010");
    p.pstrPhone = const_cast<char*>("12345678");
    EXPECT_EQ(L"010-12345678", CQPUIFactory::NumberText(p));
    p.pstrArea = nullptr;
    EXPECT_EQ(L"12345678", CQPUIFactory::NumberText(p));
    EXPECT_EQ(L"", CQPUIFactory::NumberText(PHONE_INFO {}));
}

TEST_F(FactoryTest, IncomingCallsOpenWindowsOncePerNumber)
{
    Start();
    Parties first(21, "010", "12345678");
    VARIANT v = first.Variant();
    // The engine's thread hands the request over and goes on.
    std::thread engineThread([&] {
        const auto t0 = std::chrono::steady_clock::now();
        server->OpenSCall(2, &v);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
        BYTE shown = 0;
        server->GetDisplayState(&shown);
        EXPECT_EQ(1, shown); // the line counts as busy at once
    });
    engineThread.join();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Windows() == 1 && AllOpen(); }));
    EXPECT_EQ(1u, Count("CloseSession(0)"));
    ASSERT_NE(nullptr, In(0));
    EXPECT_EQ(L"(空白) 来电", In(0)->CallerLine());
    EXPECT_EQ(21, In(0)->GetCall()->lSessionID);

    // The same number again opens nothing and raises the window it has.
    Parties again(22, "010", "12345678");
    VARIANT v2 = again.Variant();
    const HWND firstHwnd = In(0)->GetSafeHwnd();
    ::ShowWindow(firstHwnd, SW_HIDE);
    server->OpenSCall(2, &v2);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return ::IsWindowVisible(firstHwnd) != FALSE; }));
    EXPECT_EQ(1u, Windows());
    // Another extension is another caller.
    Parties extension(23, "010", "12345678", "801", L"王五");
    ASSERT_TRUE(Open(2, extension));
    EXPECT_EQ(2u, Windows());
    EXPECT_EQ(1u, Count("CloseSession(0)"));
    EXPECT_EQ(L"王五 来电", In(1)->CallerLine());
    EXPECT_NE(nullptr, Factory()->GetNodeFromNum(L"010-12345678"));

    // The caller hangs up: its window goes, hanging nothing up.
    State(21, 8);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Windows() == 1; }));
    EXPECT_EQ(0u, Count("Hook(21)"));

    server->CloseSCallUI();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Displayed() == 0; }));
}

TEST_F(FactoryTest, RefusedRequests)
{
    Start();
    VARIANT none = vl::com::ByRefVariant(nullptr);
    server->OpenSCall(2, &none);
    VARIANT notRecord;
    notRecord.vt = VT_I4;
    notRecord.lVal = 3;
    server->OpenSCall(2, &notRecord); // an incoming window needs its caller
    Parties one(5, "", "1");
    one.array.nCallPartyCount = 1;
    VARIANT single = one.Variant();
    server->OpenSCall(1, &single);
    server->OpenSCall(9, &single);
    vl::mfc::test::PumpMessages(100);
    EXPECT_EQ(0u, Windows());
    EXPECT_EQ(0, Displayed());
}

// Top-level windows titled `title`.
int WindowsTitled(const wchar_t* title)
{
    struct Search {
        const wchar_t* title;
        int found = 0;
    } search {title};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            wchar_t text[64] = {};
            ::GetWindowTextW(hwnd, text, 64);
            s->found += ::IsWindow(hwnd) && wcscmp(text, s->title) == 0;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(FactoryTest, TheMultiPartyWindowIsOneAndCountsApartFromTheCallWindows)
{
    Start();
    Parties group(0, "", "13500000001", nullptr, L"赵一");
    group.array.iMakeType = 1;
    VARIANT v = group.Variant();
    std::thread engineThread([&] { server->OpenSCall(4, &v); });
    engineThread.join();
    EXPECT_EQ(2, Displayed()) << "asked for, the line counts as busy at once";
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Factory()->GetMultiCallNode() && WindowsTitled(L"多方通话") == 1; }));
    CSUINode* multi = Factory()->GetMultiCallNode();
    EXPECT_EQ(0u, Windows()) << "it is in no list of call windows";
    EXPECT_EQ(2, Displayed());
    EXPECT_EQ(1u, Count("CloseSession(0)"));

    // A second request while it is open is dropped.
    server->OpenSCall(4, &v);
    vl::mfc::test::PumpMessages(200);
    EXPECT_EQ(multi, Factory()->GetMultiCallNode());
    EXPECT_EQ(1, WindowsTitled(L"多方通话"));
    EXPECT_EQ(2, Displayed());

    // A call window beside it: both bits; the engine's idle sessions stay, a window is open.
    Parties caller(31, "", "13500000002");
    ASSERT_TRUE(Open(2, caller));
    EXPECT_EQ(3, Displayed());
    EXPECT_EQ(1u, Count("CloseSession(0)"));

    // Closed, it frees its slot: only the call window counts, and a new request opens again.
    ::PostMessage(multi->m_pMainWnd->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Factory()->GetMultiCallNode() == nullptr; }));
    EXPECT_EQ(1, Displayed());
    server->OpenSCall(4, &v);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Factory()->GetMultiCallNode() && WindowsTitled(L"多方通话") == 1; }));
    EXPECT_EQ(3, Displayed());

    // A lost link lets it go with the others; freeing the factory closes it.
    server->CloseSCallUI();
    server->FreeUIFactory();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return WindowsTitled(L"多方通话") == 0; }));
}

TEST_F(FactoryTest, OutgoingCallDialsAndHandsOverToTheTalkingWindow)
{
    Start();
    Parties callee(0, "010", "87654321", nullptr, L"赵六");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    EXPECT_EQ(1u, Count(vl::FormatA("StartDial(0,%d:87654321:0)", session)));

    State(session, 3);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return out->GetBaseText() == L"被叫振铃"; }));
    // Another session's events are not this window's.
    State(session + 50, 8);
    vl::mfc::test::PumpMessages(50);
    EXPECT_EQ(L"被叫振铃", out->GetBaseText());

    // Both legs talk: the talking window takes the call and its merge ends the outgoing window.
    engine->states[0] = 4;
    State(session, 4);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Windows() == 1 && Factory()->GetTalkingNode() && AllOpen(); }));
    EXPECT_EQ(int(eSUINodeTalking), Factory()->GetTalkingNode()->m_nKind);
    auto* talking = dynamic_cast<CSTalkingDlg*>(Factory()->GetTalkingNode()->m_pMainWnd);
    ASSERT_NE(talking, nullptr);
    EXPECT_EQ(session, talking->ShownSession());
    EXPECT_EQ(L"通话中", talking->StateText());

    // An outgoing request now goes to the talking window, which dials it once the charge
    // check answers.
    Parties second(0, "", "13900000000");
    VARIANT v = second.Variant();
    server->OpenSCall(1, &v);
    LONG waiting = 0;
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] {
        talking->Nodes().ForEachNode([&](tagTalkDetailNode& n) { waiting = n.lSessionID < 0 ? n.lSessionID : waiting; });
        return waiting < 0;
    }));
    talking->SendMessage(WM_MAXCALLDUR_RETURN, WPARAM(ULONG(waiting)), MakeMaxCallDurParam(1, 0));
    const LONG added = session + 1;
    ASSERT_TRUE(vl::mfc::test::PumpUntil(
        [&] { return Count(vl::FormatA("StartDial(0,%d:13900000000:0)", added)) == 1; }));
    EXPECT_EQ(1u, Windows());

    // The talking window closes once its last call has ended.
    State(session, 8, "Talk");
    vl::mfc::test::PumpMessages(50);
    EXPECT_EQ(1u, Windows());
    State(added, 9);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Displayed() == 0; }));
}

TEST_F(FactoryTest, FreeingTheFactoryClosesEverything)
{
    Start();
    Parties caller(31, "021", "55556666");
    ASSERT_TRUE(Open(2, caller));
    HWND hwnd = Window(0)->GetSafeHwnd();
    std::atomic<bool> done {false};
    std::thread stop([&] {
        server->CloseSCallUI();
        server->FreeUIFactory();
        done = true;
    });
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return done.load() && !::IsWindow(hwnd); }));
    stop.join();
    EXPECT_EQ(0u, Count("Hook(31)"));
    vl::mfc::test::PumpMessages(50);
}

// The factory goes, and the server with it, while a window's thread is still to run: the
// thread holds the server it was given, and its window opens and closes on a live one.
TEST_F(FactoryTest, AThreadStillToRunKeepsItsServerPastTheFactory)
{
    Start();
    CComObject<CQPUICom>* other = nullptr;
    ASSERT_EQ(S_OK, CComObject<CQPUICom>::CreateInstance(&other));
    CComPtr<IQPSUI> second;
    other->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&second));
    ASSERT_EQ(S_OK, second->InitSCallUI(engineRef));
    Parties caller(41, "021", "77778888");
    VARIANT v = caller.Variant();
    // On the GUI thread the node is made at once; its thread runs on the next turn of the loop.
    second->OpenSCall(2, &v);
    ASSERT_EQ(1u, other->Factory()->Nodes().size());
    CSUINode* node = other->Factory()->Nodes().front();
    ASSERT_EQ(nullptr, node->m_pMainWnd);
    second->FreeUIFactory();
    second.Release();
    ASSERT_TRUE(vl::mfc::test::PumpUntil(
        [&] { return node->m_pMainWnd && ::IsWindow(node->m_pMainWnd->GetSafeHwnd()); }, 3000));
    const HWND hwnd = node->m_pMainWnd->GetSafeHwnd();
    static_cast<CSCallBaseDlg*>(node->m_pMainWnd)->CloseNow();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return !::IsWindow(hwnd); }, 3000));
    vl::mfc::test::PumpMessages(50);
}

} // namespace

namespace {

// The engine lets the windows go (link lost), then says why.
void LoseTheLink(FactoryTest& t, LONG why)
{
    std::atomic<bool> done {false};
    std::thread engineThread([&] {
        t.server->CloseSCallUI();
        t.engine->m_cpCall.Fire([&](_IQPCallEvents* e) { e->OnOtherEvent(2, ULONG(why), 8, nullptr); });
        done = true;
    });
    EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return done.load(); }));
    engineThread.join();
}

TEST_F(FactoryTest, LinkLossLeavesWindowsShowingWhyUntilTheyCloseByThemselves)
{
    Start();
    Parties callee(0, "010", "87654321");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG outSession = out->GetCall()->lSessionID;
    State(outSession, 3); // ringing: a title close would ask first
    Parties caller(41, "021", "55556666");
    ASSERT_TRUE(Open(2, caller));
    CSCallInDlg* in = In(1);
    engine->calls.Clear();

    LoseTheLink(*this, 32);
    EXPECT_EQ(0, Displayed()); // lingering windows are not counted
    ASSERT_TRUE(vl::mfc::test::PumpUntil(
        [&] { return out->GetBaseText() == L"网络中断\n" && in->FinalText() == L"网络中断\n"; }));
    EXPECT_TRUE(out->Lingering());
    EXPECT_TRUE(in->Lingering());
    EXPECT_FALSE(in->AnswerEnabled());
    EXPECT_FALSE(in->IsRinging());
    EXPECT_EQ(0u, Windows());
    EXPECT_EQ(nullptr, Factory()->GetNodeFromNum(L"021-55556666"));

    // A new call from the same number opens a window of its own.
    Parties again(42, "021", "55556666");
    ASSERT_TRUE(Open(2, again));
    EXPECT_EQ(42, In(0)->GetCall()->lSessionID);

    // Events of the old sessions, the title's close and the window's close ask nothing and
    // hang nothing up.
    State(41, 8);
    State(outSession, 8);
    const HWND outHwnd = out->GetSafeHwnd(), inHwnd = in->GetSafeHwnd();
    ::SendMessage(inHwnd, WM_CLOSE, 0, 0);
    vl::mfc::test::PumpMessages(50);
    EXPECT_FALSE(::IsWindow(inHwnd)); // the user may close it sooner
    EXPECT_EQ(nullptr, out->GetOpenMsgBox());
    for (const std::string& line : engine->calls.Lines())
        EXPECT_EQ(std::string::npos, line.find("Hook")) << line;

    // The linger ends the other; the new window stays.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return !::IsWindow(outHwnd); }, 6000));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
    EXPECT_EQ(1u, Windows());
}

TEST_F(FactoryTest, AConflictSaysSoAndFreeingClosesLingeringWindowsAtOnce)
{
    Start();
    Parties caller(51, "", "13800000001");
    ASSERT_TRUE(Open(2, caller));
    CSCallInDlg* in = In(0);
    HWND hwnd = in->GetSafeHwnd();
    LoseTheLink(*this, 31);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return in->FinalText() == L"登陆冲突\n"; }));
    std::atomic<bool> done {false};
    std::thread stop([&] {
        server->FreeUIFactory();
        done = true;
    });
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return done.load() && !::IsWindow(hwnd); }, 1500));
    stop.join();
}

} // namespace

namespace {

struct ClockTest : FactoryTest {
    static inline std::atomic<time_t> now {5000};
    void SetUp() override
    {
        FactoryTest::SetUp();
        CSCallBaseDlg::s_clock = [] { return now.load(); };
    }
    void TearDown() override
    {
        FactoryTest::TearDown();
        CSCallBaseDlg::s_clock = [] { return time(nullptr); };
    }
};

TEST_F(ClockTest, TheOutgoingWindowShowsWhatBecameOfItsDial)
{
    Start();
    Parties callee(0, "", "13700000001");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    const struct {
        LONG result;
        USHORT res;
        const wchar_t* text;
    } answers[] = {
        {0, 2, L"超过最大连接线路数\n"},
        {6, 0, L"呼叫超时\n"},
        {0, 1, L"呼叫超时\n"}, // (0, 1) keeps the text it has
        {1, 0, L"呼叫失败\n"},
    };
    for (const auto& a : answers) {
        Action(session, a.result, a.res);
        EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return out->GetBaseText() == a.text; }, 2000)) << a.result;
    }
    // Another session's answer is not this window's; a negative result changes nothing.
    Action(session + 9, 6, 0);
    Action(session, -1, 0);
    vl::mfc::test::PumpMessages(50);
    EXPECT_EQ(L"呼叫失败\n", out->GetBaseText());
    EXPECT_TRUE(out->RedialButton().IsWindowVisible());
}

TEST_F(ClockTest, ADialUnansweredForTenSecondsTimesOut)
{
    Start();
    Parties callee(0, "", "13700000002");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    EXPECT_FALSE(out->HangUpButton().IsWindowEnabled()) << "the dial is pending";
    now += 9;
    vl::mfc::test::PumpMessages(700);
    EXPECT_NE(L"请求超时\n", out->GetBaseText());
    now += 1;
    EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return out->GetBaseText() == L"请求超时\n"; }, 3000));
    EXPECT_TRUE(out->RedialButton().IsWindowVisible());
    EXPECT_TRUE(out->RedialButton().IsWindowEnabled());
    EXPECT_FALSE(out->HangUpButton().IsWindowVisible());
}

} // namespace
