// The talking window over the server and a fake engine: its state handling, the talk time,
// the commands and the keypad, the session list, the heights, pending actions and a dropped
// link. The engine's session states are scripted per session; the clock is the test's.
#include "qpui_fakes.h"

#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUIResource.h"
#include "TalkingDlg.h"
#include "XStatic.h"

#include "VLServiceM_i.h"
#include "common/class_registration.h"
#include "common/fake_account_service.h"

#include <QTimer>

#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace qpui;

namespace {

namespace kit = vl::mfc::test;

// The engine with a state per session and a scripted answer to CreateSession.
class StateEngine : public qpuitest::FakeEngine {
public:
    // Keyed by session id. Tests usually set an entry before they send the matching event, so that
    // a query and the event agree.
    std::map<LONG, LONG> states;
    // 0 lets the session be created; any other value is passed on as the engine's refusal.
    LONG createResult = 0;
    HRESULT GetSessionState(LONG s, LONG* state) override
    {
        // A scripted state wins. Without one, session 0 reports 0 and any other session reports 4,
        // the talking state, so calls count as live until a test says otherwise.
        std::lock_guard l(lock);
        auto it = states.find(s);
        *state = it != states.end() ? it->second : s == 0 ? 0 : 4;
        return S_OK;
    }
    HRESULT CreateSession(LONG* id, LONG* detail, LONG* ret) override
    {
        // The base runs first with the same out-parameters, then ret alone is replaced. The
        // refusal travels in ret while the call itself still returns S_OK.
        FakeEngine::CreateSession(id, detail, ret);
        if (ret)
            *ret = createResult;
        return S_OK;
    }
    bool Called(const std::string& line)
    {
        // Compares the whole line, arguments included, so "Hook(10)" does not match a hang-up of
        // session 11.
        for (const auto& l : calls.Lines())
            if (l == line)
                return true;
        return false;
    }
    int CountPrefix(const std::string& prefix)
    {
        int n = 0;
        // rfind with position 0 is a starts-with test. Ending the prefix with the bracket, as in
        // "Keep(", counts one method for all sessions together.
        for (const auto& l : calls.Lines())
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Builds a party on the heap with duplicated strings, so that the matching free function can
// release it. Name and area may be null; the number may not, since it goes to strdup unchecked.
CALL_PARTY_INFO* Party(const wchar_t* name, const char* area, const char* number)
{
    auto* p = CDataProc::New<CALL_PARTY_INFO>();
    p->uWhoIsCall = 1;
    p->pstrUsr = name ? wcsdup(name) : nullptr;
    p->pPhone = CDataProc::New<PHONE_INFO>();
    p->pPhone->pstrArea = area ? strdup(area) : nullptr;
    p->pPhone->pstrPhone = strdup(number);
    p->pstrLocate = wcsdup(L"北京");
    return p;
}

// The member takes over the party made here, so callers free the member and not the party.
tagSCallMember* Member(LONG session, const wchar_t* name, const char* area, const char* number)
{
    auto* m = CDataProc::New<tagSCallMember>();
    m->lSessionID = session;
    m->pCallParty = Party(name, area, number);
    return m;
}

// Read through CSTalkingDlg::s_clock. Tests move it by hand, so a ten second timeout needs no
// waiting.
time_t g_now = 1000000;

// The account as the keypad asks it: the default area code only.
class FakeAccount : public vltest::FakeAccountService, public CComCoClass<FakeAccount, &CLSID_VLAccountService> {
public:
    FakeAccount()
    {
        answers = All(S_OK);
        defaultArea = L"0755";
    }
};

// The real dialog with a script inside its modal run. Run() sets drive and calls DoModal,
// OnInitDialog schedules drive, and the end of drive ends the dialog, which lets DoModal return.
class Window : public CSTalkingDlg {
public:
    using CSTalkingDlg::CSTalkingDlg;
    using CSTalkingDlg::OnActionReturn;
    std::function<void(Window&)> drive;
    BOOL OnInitDialog() override
    {
        CSTalkingDlg::OnInitDialog();
        // Delayed until the modal loop is running. Called straight from here, drive would work on
        // a window whose set-up has not returned yet.
        if (drive)
            QTimer::singleShot(0, [this] {
                kit::PumpMessages(30);
                drive(*this);
                // A script may have closed the window itself. Otherwise it has to be ended here,
                // or DoModal would never return.
                if (::IsWindow(GetSafeHwnd()))
                    EndDialog(IDCANCEL);
            });
        return TRUE;
    }
    int Height()
    {
        // Lets pending layout work finish before the window is measured.
        kit::PumpMessages(20);
        CRect rc;
        GetWindowRect(&rc);
        return rc.Height();
    }
    std::vector<LONG> Sessions()
    {
        // A copy in node order. Session 10 comes first and a newly added call follows it, which is
        // why tests read the new call's key at index 1.
        std::vector<LONG> out;
        Nodes().ForEachNode([&](tagTalkDetailNode& n) { out.push_back(n.lSessionID); });
        return out;
    }
    // A call handed over by another window; the window keeps its own copy.
    void Popup(BYTE kind, tagSCallMember* member)
    {
        AddCallFromPopup(kind, member);
        CDataProc::Instance().FreeSCallMember(member);
    }
    // Ended: the modal run is over and the window hidden (it goes once the run returns).
    bool Closed() { return !::IsWindow(GetSafeHwnd()) || !::IsWindowVisible(GetSafeHwnd()); }
    // A picture of the window as it is painted now, in the test's folder.
    void Shot(const char* file)
    {
        // Repaints the window and its children at once, so that the picture shows the latest
        // state.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        kit::PumpMessages(50);
        kit::SaveWindowPng(GetSafeHwnd(), file);
    }
    // Sent, not posted, so the key has been handled when this returns.
    LRESULT Key(int value) { return SendMessage(WM_DIALPANEL_KEY, WPARAM(value), 0); }
    void ChargeAnswer(LONG cookie, SHORT code, ULONG seconds = 0)
    {
        // The cookie is negative while a call waits. Going through ULONG keeps it 32 bits wide: -2
        // arrives as 0xFFFFFFFE and is not sign-extended in a 64-bit WPARAM.
        SendMessage(WM_MAXCALLDUR_RETURN, WPARAM(ULONG(cookie)), MakeMaxCallDurParam(code, seconds));
    }
};

struct Talking : qpuitest::ServerFixture {
    // Holds no reference of its own; the one taken through engineRef in SetUp keeps the engine
    // alive.
    CComObject<StateEngine>* states = nullptr;

    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(S_OK, CComObject<StateEngine>::CreateInstance(&states));
        // The base fixture's engine is let go first, because QueryInterface writes over the raw
        // pointer without releasing it. A new CComObject starts with no references, so that call
        // takes the first one. All this comes before Start(), so that the server runs on the
        // scripted engine.
        engineRef.Release();
        states->QueryInterface(IID_IQPCall, reinterpret_cast<void**>(&engineRef));
        Start();
        g_now = 1000000;
        CSTalkingDlg::s_clock = [] { return g_now; };
    }
    void TearDown() override
    {
        // The clock hook is static and would carry the frozen time into other tests.
        CSTalkingDlg::s_clock = [] { return time(nullptr); };
        ServerFixture::TearDown();
    }
    // Runs a window showing session 10 with `drive`; the window's modal result.
    INT_PTR Run(const std::function<void(Window&)>& drive, BYTE kind = 1)
    {
        // Lives on the stack for the length of DoModal, so a script must not keep its Window&
        // after it returns.
        Window w(kind, Member(10, L"张三", "010", "12345678"));
        w.SetServer(server);
        w.SetShowPos(100, 50);
        w.drive = drive;
        return w.DoModal();
    }
};

// ---- state handling ----------------------------------------------------------------------------------

TEST(TalkingTime, FormatsHoursMinutesAndSecondsAsTwoDigitsEach)
{
    // 3725 is 1 * 3600 + 2 * 60 + 5. The last case is 100 hours: the hours neither wrap after a
    // day nor get cut to two digits.
    const std::pair<UINT, const wchar_t*> cases[] = {
        {3725, L"01 : 02 : 05"}, {59, L"00 : 00 : 59"}, {0, L"00 : 00 : 00"}, {360000, L"100 : 00 : 00"}};
    for (auto [seconds, text] : cases)
        EXPECT_EQ(CSTalkingDlg::FormatTalkTime(seconds), std::wstring(text)) << seconds;
}

TEST(TalkingHead, OrganisationAndPersonalContactsHaveTheirOwnPictures)
{
    // Heads 1 and 2 are added to a base of 0 with an organisation and 3 without one; any other
    // head gives the base itself. So 7/2 gives 2, 0/2 gives 5 and 0/9 gives 3.
    const struct {
        LONGLONG org;
        UINT head;
        int index;
    } cases[] = {{7, 7, 0}, {7, 1, 1}, {7, 2, 2}, {0, 1, 4}, {0, 2, 5}, {0, 0, 3}, {0, 9, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(CSTalkingDlg::HeadImageIndex(c.org, c.head), c.index) << c.org << "/" << c.head;
}

TEST_F(Talking, StartsWithOneNodeAtTheSmallHeightAndGrowsForASecondCall)
{
    Run([&](Window& w) {
        EXPECT_EQ(w.Sessions(), std::vector<LONG> {10});
        EXPECT_EQ(w.Height(), 196);
        EXPECT_EQ(w.StateText(), L"通话中");
        // Kind 2 is an incoming call and gives direction 1 in its row; kind 1 further down is
        // outgoing and gives 0.
        w.Popup(2, Member(11, L"李四", "021", "87654321"));
        EXPECT_EQ(w.Height(), 450);
        EXPECT_EQ(w.SessionList().GetItemAllCount(), 1) << "the shown call has no row";
        auto* row = w.SessionList().Model().At(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->strName, CString(L"李四"));
        EXPECT_EQ(row->strDetail, CString(L"新呼入"));
        EXPECT_EQ(row->nDirect, 1);
        // The same number handed over again adds nothing.
        w.Popup(2, Member(11, L"李四", "021", "87654321"));
        // Still sessions 10 and 11. A second node would show the same call twice.
        EXPECT_EQ(w.Sessions().size(), 2u);
        // An outgoing call being set up is listed as such, after the incoming one.
        w.Popup(1, Member(12, nullptr, nullptr, "13800138000"));
        w.HandleStateEvent(12, 2, 0, 0);
        // Fatal on purpose, since row 1 is dereferenced next.
        ASSERT_EQ(w.SessionList().GetItemAllCount(), 2);
        auto* out = w.SessionList().Model().At(1);
        EXPECT_EQ(out->strName, CString(L"13800138000")) << "no name: the number";
        EXPECT_EQ(out->strDetail, CString(L"呼出"));
        EXPECT_EQ(out->nDirect, 0);
        EXPECT_EQ(w.Height(), 450);
        w.Shot("talking-list.png");
    });
}

TEST_F(Talking, TheHangUpButtonShowsItsCaption)
{
    Run([&](Window& w) {
        ASSERT_TRUE(w.HangUpButton().IsWindowVisible());
        w.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        kit::PumpMessages(100);
        // The caption is checked as painted, not as stored: enough light pixels must appear on the
        // button after a full repaint.
        EXPECT_GT(qpuitest::LightPixels(w.HangUpButton()), 20) << "挂断 has no caption";
    });
}

TEST_F(Talking, EventsOfSessionZeroOrOfUnknownSessionsChangeNothing)
{
    Run([&](Window& w) {
        // 8 is the state that ends a call. If either event got through, the window would lose its
        // call or close.
        w.HandleStateEvent(0, 8, 0, 0);
        w.HandleStateEvent(77, 8, 0, 0);
        // 11 is the window's own code that goes with 通话中, not an engine state; the engine's
        // talking state is 4.
        EXPECT_EQ(w.StateCode(), 11);
        EXPECT_EQ(w.Sessions(), std::vector<LONG> {10});
        EXPECT_FALSE(w.TalkTimerStopped());
        w.Shot("talking-one.png");
    });
}

TEST_F(Talking, AnotherCallTalkingBecomesTheShownCallAndTheRestoreComesFourTicksLater)
{
    Run([&](Window& w) {
        w.Popup(2, Member(11, L"李四", "021", "87654321"));
        g_now += 30;
        w.HandleStateEvent(11, 4, 0, 0);
        EXPECT_EQ(w.ShownSession(), 11);
        EXPECT_EQ(w.StateCode(), 11);
        EXPECT_EQ(w.StatusWord(), L"通话中");
        EXPECT_TRUE(w.RestorePending());
        // The ticks are given by hand. Three leave the restore pending and the fourth carries it
        // out.
        for (int i = 0; i < 3; ++i)
            w.OnStateTick();
        EXPECT_TRUE(w.RestorePending());
        w.OnStateTick();
        EXPECT_FALSE(w.RestorePending());
        EXPECT_EQ(w.StateCode(), 11);
        // The talk time runs on from the new call's node.
        const UINT before = w.TalkSeconds();
        // The test clock has not moved since the value was read, so the extra second comes from
        // the tick itself.
        w.OnTalkTick();
        EXPECT_EQ(w.TalkSeconds(), before + 1);
        EXPECT_EQ(w.TalkTimeText(), CSTalkingDlg::FormatTalkTime(before + 1));
    });
}

TEST_F(Talking, TheShownCallEndingWithAnotherCallKeepsTheWindowAndStopsTheTime)
{
    Run([&](Window& w) {
        w.Popup(2, Member(11, L"李四", "021", "87654321"));
        // The engine is told first, so that it gives the same answer as the event if the window
        // asks for the state.
        states->states[10] = 8;
        w.OnTalkTick();
        const std::wstring shown = w.TalkTimeText();
        w.HandleStateEvent(10, 8, 0, 0);
        EXPECT_TRUE(::IsWindow(w.GetSafeHwnd()));
        EXPECT_EQ(w.StateText(), L"已断开\n");
        EXPECT_TRUE(w.TalkTimerStopped());
        // A late tick must not move a stopped time.
        w.OnTalkTick();
        EXPECT_EQ(w.TalkTimeText(), shown);
        // The last other call ending now closes the window.
        states->states[11] = 8;
        w.HandleStateEvent(11, 8, 0, 0);
        // The window does not go at once, so messages are pumped until it has closed, for 3
        // seconds at most.
        EXPECT_TRUE(kit::PumpUntil([&] { return w.Closed(); }, 3000));
    });
    EXPECT_TRUE(states->Called("CloseSession(10)"));
}

TEST_F(Talking, AFailedDialOfAnotherCallShowsWhyAndDropsItsNode)
{
    Run([&](Window& w) {
        w.Popup(1, Member(12, L"王五", nullptr, "13800138000"));
        w.OnActionReturn(12, 0, 1, 4); // a success changes nothing
        EXPECT_EQ(w.Sessions().size(), 2u);
        EXPECT_EQ(w.StateCode(), 11);
        // Code 6 is the timeout, and the 0 after it stands where the success above had 1. The text
        // appears in the window although the shown call, session 10, is untouched.
        w.OnActionReturn(12, 6, 0, 4);
        EXPECT_EQ(w.StateText(), L"呼叫超时\n");
        EXPECT_EQ(w.Sessions(), std::vector<LONG> {10});
        // With session 12 gone there is nothing left to list, so the window shrinks back from 450.
        EXPECT_EQ(w.Height(), 196);
    });
}

// ---- commands -------------------------------------------------------------------------------------------

TEST_F(Talking, KeypadKeysBecomeTonesOnTheShownCall)
{
    Run([&](Window& w) {
        // Digits arrive as numeric pad codes that start at 96 for 0, so 100 is 4. 106 is the pad's
        // star key and 35 is the character code of #.
        for (int key : {106, 35, 100, 96})
            w.Key(key);
        w.Key(13); // the call key with an empty number does nothing
    });
    for (const char* line : {"SendDTMF(10,*)", "SendDTMF(10,#)", "SendDTMF(10,4)", "SendDTMF(10,0)"})
        EXPECT_TRUE(states->Called(line)) << line;
    // Neither a session nor a dial was asked for, so the call key stopped at the empty number.
    EXPECT_EQ(states->CountPrefix("CreateSession"), 0);
    EXPECT_EQ(states->CountPrefix("StartDial"), 0);
}

TEST_F(Talking, TheChargeAnswersDurationIsStoredBeforeTheDial)
{
    Run([&](Window& w) {
        CALL_PARTY_INFO* party = Party(L"赵六", "0755", "26543210");
        // Session 0 means that there is no engine session yet. The node gets a negative key until
        // the charge answer comes.
        w.AddCall(1, 0, party);
        // Freed straight away although the dial comes later, so the window has to work from its
        // own copy.
        vlqp::FreeCallPartyInfo(party);
        const auto sessions = w.Sessions();
        ASSERT_EQ(sessions.size(), 2u);
        const LONG cookie = sessions[1];
        EXPECT_LT(cookie, -1) << "a call waiting for its charge answer has a key of its own";
        // Code 2 allows the call for the given 600 seconds. The window now creates the session and
        // gives the node the engine's id in place of the cookie.
        w.ChargeAnswer(cookie, 2, 600);
        const auto after = w.Sessions();
        EXPECT_GT(after[1], 0);
        EXPECT_EQ(w.Nodes().GetState(after[1]), 1);
    });
    EXPECT_EQ(states->CountPrefix("StartDial(0,"), 1);
    bool withDuration = false;
    // The dial line ends in number and duration, as in ":26543210:600)". A duration stored after
    // the dial would be missing from it.
    for (const auto& l : states->calls.Lines())
        withDuration = withDuration || (l.rfind("StartDial(", 0) == 0 && l.find(":26543210:600)") != std::string::npos);
    EXPECT_TRUE(withDuration);
}

TEST_F(Talking, TwoKeypadCallsWaitingForChargeAnswersGetTwoSessions)
{
    // Calls from the keypad ask the account for the default area code. The registration has to be
    // in place before a number is dialled and lasts until the end of the test.
    vltest::ClassRegistration account(CLSID_VLAccountService, &FakeAccount::CreateInstance);
    Run([&](Window& w) {
        const HWND field = w.Keypad().GetNumberField();
        ASSERT_NE(field, nullptr);
        // The third number repeats the first, so two waiting calls are expected beside session 10.
        for (const wchar_t* number : {L"26543210", L"26543211", L"26543210"}) {
            ::SetWindowTextW(field, number);
            w.Key(13);
        }
        const auto waiting = w.Sessions();
        ASSERT_EQ(waiting.size(), 3u) << "the same number asked for twice is one call";
        EXPECT_LT(waiting[1], -1);
        EXPECT_LT(waiting[2], -1);
        EXPECT_NE(waiting[1], waiting[2]);
        // Answered in reverse order on purpose: the cookie alone must lead each answer to its own
        // call.
        w.ChargeAnswer(waiting[2], 1);
        w.ChargeAnswer(waiting[1], 1);
        const auto dialled = w.Sessions();
        EXPECT_GT(dialled[1], 0);
        EXPECT_GT(dialled[2], 0);
        EXPECT_NE(dialled[1], dialled[2]);
    });
    // The count and the two numbers are checked together; two dials to the same number would pass
    // the count alone.
    EXPECT_EQ(states->CountPrefix("StartDial("), 2);
    bool first = false, second = false;
    for (const auto& l : states->calls.Lines()) {
        first = first || l.find(":26543210:") != std::string::npos;
        second = second || l.find(":26543211:") != std::string::npos;
    }
    EXPECT_TRUE(first && second);
}

TEST(TalkingHangUp, AFailedHangUpNeverHangsUpAndEndsOnlyOnTheSecondChoice)
{
    // The choice matters only after OK, where 2 ends the window and anything else minimises it.
    // Cancel leaves things as they are, even with 2 chosen.
    const struct {
        INT_PTR result;
        int choice;
        CSTalkingDlg::HangUpFailureStep step;
    } cases[] = {
        {IDOK, 2, CSTalkingDlg::eEndWindow},   {IDOK, 1, CSTalkingDlg::eMinimise},
        {IDOK, 0, CSTalkingDlg::eMinimise},    {IDCANCEL, 2, CSTalkingDlg::eStayAsIs},
        {IDCANCEL, 0, CSTalkingDlg::eStayAsIs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSTalkingDlg::AfterHangUpFailureBox(c.result, c.choice), c.step) << c.result << "/" << c.choice;
}

TEST_F(Talking, ChargeRefusalsShowTheirCodeAndOfferARecharge)
{
    // The code depends on whether an organisation is set: 32 without one, 33 with one. The text of
    // the box is the same for both.
    const struct {
        LONGLONG org;
        int code;
    } cases[] = {{0, 32}, {5, 33}};
    for (const auto& c : cases) {
        std::wstring boxText;
        // Not a code that is expected below, so a script that never ran is noticed.
        int code = -1;
        Run([&](Window& w) {
            w.SetCurrentOrgId(c.org);
            CALL_PARTY_INFO* party = Party(nullptr, "0755", "26543210");
            w.AddCall(1, 0, party);
            vlqp::FreeCallPartyInfo(party);
            w.ChargeAnswer(w.Sessions()[1], 4);
            // The box is not open yet when the answer returns; it comes up once messages are
            // pumped. That is why the poll below can be set up after the refusal.
            code = w.StateCode();
            EXPECT_EQ(w.Sessions().size(), 1u) << "the refused call's node goes";
            // The box runs modally inside the window's handler: read and close it from there.
            bool seen = false;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                CWnd* box = w.GetOpenMsgBox();
                // The timer keeps firing while the box closes; the flag makes sure that it is read
                // and closed once.
                if (!box || seen)
                    return;
                seen = true;
                CString text;
                if (auto* message = dynamic_cast<CxStatic*>(box->GetDlgItem(IDC_MSG_TEXT)))
                    message->GetWindowTextEx(text);
                boxText = LPCWSTR(text);
                // Posted, so that this timer callback has returned before the box starts to close.
                box->PostMessage(WM_CLOSE);
            });
            poll.start();
            // Waits for the box to be gone as well as seen, because the end of the script ends the
            // window that owns it.
            EXPECT_TRUE(kit::PumpUntil([&] { return seen && !w.GetOpenMsgBox(); }, 3000));
            poll.stop();
        });
        EXPECT_EQ(code, c.code) << c.org;
        EXPECT_EQ(boxText, L"余额不足，马上充值？") << c.org;
    }
}

TEST_F(Talking, NoFreeLineIsToldAndNothingIsDialled)
{
    // The charge answer lets the call through, but the engine refuses the session with 3, so the
    // attempt has to stop before the dial.
    states->createResult = 3;
    Run([&](Window& w) {
        CALL_PARTY_INFO* party = Party(nullptr, "0755", "26543210");
        w.AddCall(1, 0, party);
        vlqp::FreeCallPartyInfo(party);
        w.ChargeAnswer(w.Sessions()[1], 1);
        EXPECT_EQ(w.StateText(), L"超过最大连接线路数\n");
    });
    EXPECT_EQ(states->CountPrefix("StartDial("), 0);
}

TEST_F(Talking, HoldingAHeldCallSendsNothingAndTheHoldButtonFollowsTheState)
{
    Run([&](Window& w) {
        const HWND hold = w.HoldButton().GetSafeHwnd();
        // Puts the node into the talking state directly, without an event, so that the click below
        // means hold.
        w.Nodes().SetState(10, 4);
        kit::Click(hold, 5, 5);
        EXPECT_TRUE(states->Called("Keep(10)"));
        states->states[10] = 5;
        w.HandleStateEvent(10, 5, 0, 0);
        EXPECT_EQ(w.StateText(), L"保持");
        // The button is up while the call is held and down while it talks, not the other way
        // round.
        EXPECT_EQ(w.HoldButton().GetButtonState(), BTDOWN_UP);
        w.Shot("talking-held.png");
        // A hold command while the call is held sends nothing.
        w.SendMessage(WM_COMMAND, MAKEWPARAM(CSTalkingDlg::IDC_HOLD, BN_CLICKED), 0);
        EXPECT_EQ(states->CountPrefix("Keep("), 1);
        // The next click resumes it; once it talks again the button is down.
        kit::Click(hold, 5, 5);
        // Resuming goes to the engine as Accept; there is no separate call for it here.
        EXPECT_TRUE(states->Called("Accept(10)"));
        states->states[10] = 4;
        w.HandleStateEvent(10, 4, 0, 0);
        EXPECT_EQ(w.HoldButton().GetButtonState(), BTDOWN_DOWN);
        EXPECT_EQ(w.StateText(), L"通话中");
    });
}

TEST_F(Talking, TheSessionMenuFollowsTheSelectedRowsState)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_TALKING_MENU));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    CString text;
    // Looked up by command id, so the order of the entries does not matter. The leading space is
    // part of the caption.
    popup->GetMenuString(CSTalkingDlg::ID_MENU_RESUME, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L" 恢复通话"));
    popup->GetMenuString(CSTalkingDlg::ID_MENU_ANSWER, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L" 接通"));
    menu.DestroyMenu();

    Run([&](Window& w) {
        w.Popup(1, Member(11, L"李四", "021", "87654321"));
        // With no row selected there is no call to act on, so answering must be greyed. Other
        // flags are left open by the mask.
        w.SelectRow(-1);
        auto none = w.SessionMenuState();
        EXPECT_EQ(none.answer & MF_GRAYED, UINT(MF_GRAYED));
        w.HandleStateEvent(11, 5, 0, 0);
        ASSERT_EQ(w.SessionList().GetItemAllCount(), 1);
        // The test clock stands still, so the time of the held row still ends in :00.
        EXPECT_EQ(w.SessionList().Model().At(0)->strDetail.Right(3), CString(L":00")) << "a held row runs its time";
        w.SelectRow(0);
        const auto held = w.SessionMenuState();
        EXPECT_EQ(held.resume, UINT(MF_ENABLED));
        // Checked because the call is on hold, greyed because it cannot be held twice.
        EXPECT_EQ(held.hold, UINT(MF_GRAYED | MF_CHECKED));
        EXPECT_EQ(held.answer, UINT(MF_GRAYED));
        // The row's resume button resumes that call.
        w.SendMessage(WM_SESSIONLIST_NOTIFY, (0u << 16) | eSLResume, 0);
        EXPECT_TRUE(states->Called("Accept(11)"));
    });
}

// ---- pending actions and heights ------------------------------------------------------------------

TEST_F(Talking, AHangUpUnansweredFor10SecondsTimesOut)
{
    Run([&](Window& w) {
        w.Popup(2, Member(11, L"李四", "021", "87654321"));
        // Acts on the shown call, session 10, while session 11 stays listed.
        w.SendMessage(WM_COMMAND, MAKEWPARAM(CSTalkingDlg::IDC_HANGUP, BN_CLICKED), 0);
        EXPECT_TRUE(states->Called("Hook(10)"));
        // A second hang-up of the same call waits for the first.
        w.SendMessage(WM_COMMAND, MAKEWPARAM(CSTalkingDlg::IDC_HANGUP, BN_CLICKED), 0);
        EXPECT_EQ(states->CountPrefix("Hook("), 1);
        // One second short of the limit, so the request is still pending. The next second makes it
        // exactly 10, which already counts as expired.
        g_now += 9;
        w.OnStateTick();
        EXPECT_EQ(w.StateText(), L"正在挂断");
        g_now += 1;
        w.OnStateTick();
        EXPECT_EQ(w.StateText(), L"请求超时\n");
        // The timed-out call keeps its node, now in state 9.
        EXPECT_EQ(w.Nodes().GetState(10), 9);
    });
}

TEST_F(Talking, ASmallListAreaHidesListHintAndKeypad)
{
    Run([&](Window& w) {
        w.ToggleKeypad();
        EXPECT_TRUE(w.KeypadShown());
        // The keypad alone is enough for the large height; no second call is listed here.
        EXPECT_EQ(w.Height(), 450);
        EXPECT_TRUE(w.Keypad().IsWindowVisible());
        w.Shot("talking-keypad.png");
        w.SetWindowHeight(300);
        // Called for its message pumping only, so that the new layout is in place before the
        // checks.
        w.Height();
        // Below 254 the area has no room for its contents, so list and keypad are hidden although
        // the keypad is still switched on.
        EXPECT_LT(w.ListArea().Height(), 254);
        EXPECT_FALSE(w.Keypad().IsWindowVisible());
        EXPECT_FALSE(w.SessionList().IsWindowVisible());
        // Switches the keypad off, which takes the window to the small height from the forced 300.
        w.ToggleKeypad();
        EXPECT_EQ(w.Height(), 196);
    });
}

TEST_F(Talking, ClosingAfterTheQuestionHangsUpEveryLiveCallInOrderAndEnds)
{
    std::vector<std::string> hooks;
    Run([&](Window& w) {
        w.Popup(2, Member(11, L"李四", "021", "87654321"));
        w.Popup(1, Member(12, L"王五", nullptr, "13800138000"));
        states->states[12] = 8; // already gone: not hung up again
        bool asked = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (CWnd* box = w.GetOpenMsgBox(); box && !asked) {
                asked = true;
                box->PostMessage(WM_COMMAND, IDOK, 0);
            }
        });
        // Has to run before the click, since the question may hold up the click until it is
        // answered.
        answer.start();
        // The close button is drawn by the window and has no handle of its own, so the click goes
        // to the middle of its rectangle.
        const CPoint close = w.GetButtonRect(CSCallBaseDlg::eBtnClose).CenterPoint();
        kit::Click(w.GetSafeHwnd(), close.x, close.y);
        EXPECT_TRUE(kit::PumpUntil([&] { return w.Closed(); }, 3000));
        answer.stop();
        EXPECT_TRUE(asked);
    });
    // Keeps the order of the engine's log, so hang-ups and closes are compared as one sequence.
    for (const auto& l : states->calls.Lines())
        if (l.rfind("Hook(", 0) == 0 || l.rfind("CloseSession(", 0) == 0)
            hooks.push_back(l);
    // Sessions 10 and 11 are hung up in node order. Session 12 gets no Hook because the engine
    // reports it as ended, and CloseSession goes out for the shown call alone.
    const std::vector<std::string> expected = {"Hook(10)", "Hook(11)", "CloseSession(10)"};
    EXPECT_EQ(hooks, expected);
}

TEST_F(Talking, ADroppedLinkStopsTheTimeShowsWhyAndClosesWithHeldCalls)
{
    Run([&](Window& w) {
        w.Popup(2, Member(11, L"李四", "021", "87654321"));
        // A held call beside the shown one must not keep the window open once the link is gone.
        w.HandleStateEvent(11, 5, 0, 0);
        w.LinkLost();
        EXPECT_TRUE(w.Lingering());
        EXPECT_EQ(w.FinalText(), L"网络中断\n");
        // Taken after the link was lost, so the tick that follows must leave it unchanged.
        const std::wstring reached = w.TalkTimeText();
        w.OnTalkTick();
        EXPECT_EQ(w.TalkTimeText(), reached);
        kit::PumpMessages(50);
        w.Shot("talking-link-lost.png");
        // The window lingers for kLingerMs so that the reason can be read, then closes by itself.
        // The extra 3 seconds are slack for a slow machine.
        EXPECT_TRUE(kit::PumpUntil([&] { return w.Closed(); }, CSTalkingDlg::kLingerMs + 3000));
        EXPECT_EQ(w.GetOpenMsgBox(), nullptr) << "no box on the way out";
    });
    EXPECT_EQ(states->CountPrefix("Hook("), 0) << "nothing is hung up on a link that is gone";
}

} // namespace
