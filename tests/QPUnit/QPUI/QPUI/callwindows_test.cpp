// The outgoing and incoming call windows over the real server and factory: the charge check
// and what each answer does, the two legs of a callback call, the hand-over, the end of a
// call, the incoming windows' lead and stacking, and the boxes a window asks with.
#include "qpui_fakes.h"

#include "MsgBoxes.h"
#include "RingSound.h"

#include <algorithm>
#include <chrono>
#include <vector>

using namespace qpuitest;
using namespace qpui;

namespace {

namespace kit = vl::mfc::test;

using CallWindows = CallFixture;

// Closes a window that asks nothing and waits until it has gone.
bool CloseAndWait(CallFixture& t, CSCallBaseDlg* window)
{
    // The close may destroy the window object, so the handle is taken first and the object is not
    // touched afterwards. Waiting for the count to reach zero as well keeps a later Out(0) or
    // In(0) from finding an old window.
    const HWND hwnd = window->GetSafeHwnd();
    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    return kit::PumpUntil([&] { return !::IsWindow(hwnd) && t.Windows() == 0; }, 3000);
}

// A window opens hidden, asks for the charge and stays in status 9 until an answer with its own
// cookie, here 0, arrives. Codes 1 and 2 show it and dial; the refusals tried here show it without
// dialling and offer a redial.
TEST_F(CallWindows, ChargeAnswersDecideWhetherTheWindowShowsAndDials)
{
    Start();
    const struct {
        SHORT code;
        ULONG seconds;
        ULONG cookie;
        bool dials;
        // Code 1 dials with 0 although 500 seconds were reported, while code 2 passes the seconds
        // on. 72000 is above 65535, so a 16-bit field would carry 72000 - 65536 = 6464.
        const char* dialled; // the duration the dial carries
        int status;
    } answers[] = {
        {1, 0, 7, false, nullptr, 9}, // another window's answer: still hidden, still asking
        {1, 500, 0, true, "0", 15},
        {2, 3600, 0, true, "3600", 15},
        {2, 72000, 0, true, "72000", 15}, // the full duration, never cut to 16 bits
        {5, 0, 0, false, nullptr, 34},
        {8, 0, 0, false, nullptr, 36},
        {99, 0, 0, false, nullptr, 31},
    };
    int n = 0;
    for (const auto& a : answers) {
        SCOPED_TRACE(::testing::Message() << "code " << a.code << " cookie " << a.cookie);
        // n is raised here, so below it equals the number of queries expected so far: one for each
        // window opened.
        const std::string number = "1390000000" + std::to_string(n++);
        Parties callee(0, "", number.c_str());
        ASSERT_TRUE(Open(1, callee));
        CSCallOutDlg* out = Out(0);
        ASSERT_TRUE(kit::PumpUntil([&] { return tel->Queries().size() == size_t(n); }));
        EXPECT_EQ(0u, tel->Queries().back().cookie);
        EXPECT_TRUE(out->IsHiddenUntilAnswer());
        EXPECT_FALSE(out->IsWindowVisible());
        EXPECT_EQ(9, out->GetStatus());
        EXPECT_EQ(L"正在获取账户信息", out->GetBaseText());

        tel->FireDuration(a.code, a.seconds, a.cookie);
        // A fixed pump and not a wait for a condition, since the answer with the foreign cookie
        // must change nothing.
        kit::PumpMessages(50);
        EXPECT_EQ(a.status, out->GetStatus());
        EXPECT_EQ(a.status == 9, out->IsWindowVisible() == FALSE);
        const LONG session = out->GetCall()->lSessionID;
        EXPECT_EQ(a.dials, session > 0);
        if (a.dials) {
            EXPECT_EQ(1u, Count(vl::FormatA("StartDial(0,%d:%s:%s)", session, number.c_str(), a.dialled)));
            EXPECT_EQ(L"正在接通您的接听话机\n", out->GetBaseText());
            EXPECT_TRUE(out->HangUpButton().IsWindowVisible());
        } else if (a.status != 9) {
            EXPECT_EQ(CSCallBaseDlg::GetCallStateText(a.status), out->GetBaseText());
            EXPECT_TRUE(out->RedialButton().IsWindowVisible()) << "the user may try again";
        }
        ASSERT_TRUE(CloseAndWait(*this, out));
    }
}

// These answers raise a message box before the window closes. Code 4 splits by the account's
// organisation: 77 gives status 33 and 0 gives 32, with the same text and the same top-up command.
TEST_F(CallWindows, ChargeRefusalsShowTheirNoticeAndClose)
{
    Start();
    const struct {
        SHORT code;
        LONGLONG org;
        int status;
        const wchar_t* notice;
        const char* topUp; // what OK sends to the main program
    } refusals[] = {
        {4, 77, 33, L"余额不足，马上充值？", "8/5/0/0/-"},
        {4, 0, 32, L"余额不足，马上充值？", "8/5/0/0/-"},
        {3, 77, 35, L"您本月的消费额度已用完，请联系企业管理员！", nullptr},
        {10, 77, 37, L"系统异常，请稍后重试！", nullptr},
    };
    int n = 0;
    for (const auto& r : refusals) {
        SCOPED_TRACE(::testing::Message() << "code " << r.code << " org " << r.org);
        account->orgId = r.org;
        // The last check compares the whole log, so lines from the previous round must go first.
        bus->lines.Clear();
        const std::string number = "1380000000" + std::to_string(n++);
        Parties callee(0, "", number.c_str());
        ASSERT_TRUE(Open(1, callee));
        CSCallOutDlg* out = Out(0);
        ASSERT_TRUE(kit::PumpUntil([&] { return tel->Queries().size() == size_t(n); }));
        tel->FireDuration(r.code, 0, 0);
        // Both are awaited: the box object alone is not enough, as the command below needs its
        // window.
        ASSERT_TRUE(kit::PumpUntil([&] { return out->GetOpenMsgBox() && out->GetOpenMsgBox()->GetSafeHwnd(); }));
        EXPECT_EQ(r.status, out->GetStatus());
        EXPECT_EQ(CString(r.notice), out->GetOpenMsgBox()->GetMessageText());
        // Posted, so the box takes it from the queue and the test is not inside the box's handler
        // while it closes.
        out->GetOpenMsgBox()->PostMessage(WM_COMMAND, IDOK);
        ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 0; })) << "the refused window closes";
        EXPECT_EQ(0u, Count("CreateSession=1") + Count("CreateSession=2")) << "nothing dialled";
        if (r.topUp)
            EXPECT_EQ(std::vector<std::string> {r.topUp}, bus->lines.Lines());
        else
            EXPECT_EQ(0u, bus->lines.Size());
    }
}

// Session 0 is the user's own phone, the dialled session the called party. The status goes to 17
// when the own phone rings and to 30 when the other side answers first; the talking window appears
// once both are in state 4.
TEST_F(CallWindows, BothLegsConnectedHandOverOnce)
{
    Start();
    Parties callee(0, "010", "66668888", nullptr, L"钱七");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    bus->lines.Clear();

    // The platform rings the user's own phone first.
    engine->states[0] = 2;
    // The engine's stored state is set before the event, so a reader of either sees the same
    // phone. The last argument ties the event on session 0 to this call.
    State(0, 2, nullptr, 20, session);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 17; }));
    EXPECT_EQ(L"接听话机振铃中", out->GetBaseText());
    // The called party answers while the user's phone still rings.
    State(session, 4);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 30; }));
    EXPECT_EQ(L"已接通对方，正在接通接听话机\n", out->GetBaseText());
    // One connected leg is not enough for a talking window.
    EXPECT_EQ(nullptr, Factory()->GetTalkingNode());

    // The user's phone talks too: one hand-over, whatever the engine repeats; the talking
    // window's merge then ends the outgoing window.
    const LONG mainSession = out->GetMainSession();
    // The main session was read beforehand because the hand-over ends the outgoing window, after
    // which out is not used.
    engine->states[0] = 4;
    State(0, 4);
    State(0, 4);
    ASSERT_TRUE(kit::PumpUntil([&] { return Factory()->GetTalkingNode() && Windows() == 1 && AllOpen(); }));
    kit::PumpMessages(50);
    // The whole log is compared, so a second command caused by the repeated event would fail the
    // test.
    EXPECT_EQ(std::vector<std::string> {"5/5/0/" + std::to_string(mainSession) + "/record"}, bus->lines.Lines());
    size_t talking = 0;
    for (CSUINode* node : Factory()->Nodes())
        talking += node->m_nKind == eSUINodeTalking;
    EXPECT_EQ(1u, talking);
}

// Status 2 is final for a call. A result such as UNoAnswer picks the text shown; without one the
// plain text appears. The window stays open for the redial, so the second call runs beside it.
TEST_F(CallWindows, AnEndedCallStaysEndedAndOffersRedial)
{
    Start();
    Parties callee(0, "", "13600000001");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    State(session, 3);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 16; }));
    EXPECT_EQ(L"被叫振铃", out->GetBaseText());

    State(session, 8, "UNoAnswer");
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 2; }));
    EXPECT_EQ(L"对方无应答", out->GetBaseText());
    EXPECT_TRUE(out->RedialButton().IsWindowVisible());
    EXPECT_TRUE(out->RedialButton().IsWindowEnabled());
    EXPECT_FALSE(out->HangUpButton().IsWindowVisible());
    EXPECT_EQ(1, out->GetFlashCount());

    // A late ringing event does not bring the call back.
    State(session, 3);
    // Nothing should change, so there is no condition to wait for; the pump gives the late event
    // time to take effect if it could.
    kit::PumpMessages(50);
    EXPECT_EQ(2, out->GetStatus());
    EXPECT_EQ(L"对方无应答", out->GetBaseText());

    // Ended without a result: the plain text.
    Parties other(0, "", "13600000002");
    CSCallOutDlg* second = OpenDialled(other);
    ASSERT_NE(nullptr, second);
    State(second->GetCall()->lSessionID, 9);
    ASSERT_TRUE(kit::PumpUntil([&] { return second->GetStatus() == 2; }));
    EXPECT_EQ(L"已断开\n", second->GetBaseText());
}

// In status 16 the close button asks, and Cancel leaves both the window and the call alone. In
// status 2 the same click closes the window without asking and without a Hook.
TEST_F(CallWindows, TitleCloseAsksWhileTheCallRingsAndNotOnceItEnded)
{
    Start();
    Parties callee(0, "", "13500000001");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    State(session, 3);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 16; }));

    const HWND hwnd = out->GetSafeHwnd();
    // An empty rectangle means the button has no place yet, and a click on its centre would miss.
    ASSERT_TRUE(kit::PumpUntil([&] { return !out->GetButtonRect(CSCallBaseDlg::eBtnClose).IsRectEmpty(); }));
    const CPoint close = out->GetButtonRect(CSCallBaseDlg::eBtnClose).CenterPoint();
    kit::Click(hwnd, close.x, close.y);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetOpenMsgBox() && out->GetOpenMsgBox()->GetSafeHwnd(); }));
    EXPECT_EQ(CString(L"是否结束本次呼叫?"), out->GetOpenMsgBox()->GetMessageText());
    out->GetOpenMsgBox()->PostMessage(WM_COMMAND, IDCANCEL);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetOpenMsgBox() == nullptr; }));
    kit::PumpMessages(50);
    EXPECT_TRUE(::IsWindow(hwnd)) << "Cancel keeps the call";
    EXPECT_EQ(0u, Count(vl::FormatA("Hook(%d)", session)));

    State(session, 8);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 2; }));
    kit::Click(hwnd, close.x, close.y);
    ASSERT_TRUE(kit::PumpUntil([&] { return !::IsWindow(hwnd); }));
    EXPECT_EQ(0u, Count(vl::FormatA("Hook(%d)", session))) << "an ended call is not hung up again";
}

TEST_F(CallWindows, TheHangUpButtonEndsTheCallOnce)
{
    Start();
    Parties callee(0, "", "13500000002");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    State(session, 3); // the dial is answered: the buttons are the user's again
    ASSERT_TRUE(kit::PumpUntil([&] { return out->HangUpButton().IsWindowEnabled() != FALSE; }));
    // This is the notification a button sends its parent on a click, sent directly with the button
    // named as its source.
    out->SendMessage(WM_COMMAND, MAKEWPARAM(CSCallOutDlg::IDC_HANGUP, BN_CLICKED),
        LPARAM(out->HangUpButton().GetSafeHwnd()));
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 0; }));
    // Counted after the window has gone, so a second Hook made while closing would be seen.
    EXPECT_EQ(1u, Count(vl::FormatA("Hook(%d)", session)));
}

// ---- incoming ------------------------------------------------------------------------------------

TEST_F(CallWindows, OnlyTheLeadAnswersAndTheNextLeadsOnceItCloses)
{
    Start();
    Parties first(71, "", "13300000001", nullptr, L"孙一"), second(72, "", "13300000002");
    ASSERT_TRUE(Open(2, first));
    ASSERT_TRUE(Open(2, second));
    CSCallInDlg* lead = In(0);
    CSCallInDlg* other = In(1);
    ASSERT_TRUE(kit::PumpUntil([&] { return lead->IsWindowVisible() && other->IsWindowVisible(); }));
    // Both pop-ups are visible, but the answer button works on the one opened first; the second
    // has to wait for it to go.
    EXPECT_TRUE(lead->AnswerEnabled());
    EXPECT_FALSE(other->AnswerEnabled());

    // Stacked down the right edge, the lead on top.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    CRect a, b;
    // Placement may come after the windows show, so the test waits until the second's top meets
    // the first's bottom.
    ASSERT_TRUE(kit::PumpUntil([&] {
        lead->GetWindowRect(&a);
        other->GetWindowRect(&b);
        return b.top == a.bottom;
    }));
    EXPECT_EQ(width - 280, a.left);
    EXPECT_EQ(0, a.top);
    EXPECT_EQ(width - 280, b.left);

    // The lead's answer reaches the engine.
    kit::Click(lead->GetDlgItem(CSCallInDlg::IDC_ANSWER)->GetSafeHwnd(), 10, 10);
    EXPECT_EQ(1u, Count("Accept(71)"));
    EXPECT_EQ(0u, Count("Accept(72)"));

    // The lead's caller gives up: the other window leads on its next tick.
    State(71, 9);
    // The lead's window closes by itself here, so from now on lead is not used.
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 1; }));
    ASSERT_TRUE(kit::PumpUntil([&] { return other->AnswerEnabled() != FALSE; }, 2000));
    EXPECT_EQ(0u, Count("Hook(71)")) << "the pop-up never hangs up by closing";
}

TEST_F(CallWindows, SeatEventsOfAnotherCallLeaveThePopUpRinging)
{
    // Replaces the source of the ring file before the pop-up opens, so that it rings without the
    // database. The setting is static and shared with later tests, so the last line puts the
    // default back.
    CSCallInDlg::s_ringSetting = [] { return std::wstring(L"/r/ring.wav"); };
    Start();
    Parties caller(81, "", "13200000001");
    ASSERT_TRUE(Open(2, caller));
    CSCallInDlg* in = In(0);
    EXPECT_TRUE(in->IsRinging());
    engine->states[0] = 4;
    // The last argument names the call that the user's phone belongs to: 99 here, 81 for the
    // pop-up. State 4 on session 0 alone must therefore not count as an answer.
    State(0, 4, nullptr, 0, 99); // the seat talks, for another call
    State(99, 8);
    kit::PumpMessages(100);
    EXPECT_TRUE(in->IsRinging());
    EXPECT_EQ(nullptr, Factory()->GetTalkingNode());

    // Answered on the user's phone: the talking window takes the call, the pop-up goes.
    State(0, 4, nullptr, 0, 81);
    ASSERT_TRUE(kit::PumpUntil([&] {
        return Factory()->GetTalkingNode() && Windows() == 1 && AllOpen();
    }));
    // The pop-up is gone by now, so the shared sound object is asked whether anything still rings.
    EXPECT_EQ(0, CSound::Instance().Ringing());
    CSCallInDlg::s_ringSetting = &CSCallInDlg::DatabaseRingFile;
}

TEST_F(CallWindows, ANamelessCallerIsShownAsBlank)
{
    Start();
    Parties caller(91, "021", "55550000");
    ASSERT_TRUE(Open(2, caller));
    CSCallInDlg* in = In(0);
    EXPECT_EQ(L"(空白) 来电", in->CallerLine());
    CString title;
    in->GetWindowText(title);
    EXPECT_EQ(CString(L"(空白)呼入..."), title);

    // The title's close asks before it hangs up.
    ASSERT_TRUE(kit::PumpUntil([&] { return !in->GetButtonRect(CSCallBaseDlg::eBtnClose).IsRectEmpty(); }));
    const CPoint close = in->GetButtonRect(CSCallBaseDlg::eBtnClose).CenterPoint();
    kit::Click(in->GetSafeHwnd(), close.x, close.y);
    ASSERT_TRUE(kit::PumpUntil([&] { return in->GetOpenMsgBox() && in->GetOpenMsgBox()->GetSafeHwnd(); }));
    EXPECT_EQ(CString(L"是否挂断来电?"), in->GetOpenMsgBox()->GetMessageText());
    in->GetOpenMsgBox()->PostMessage(WM_COMMAND, IDOK);
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 0; }));
    // Closing through the title sends a Hook once confirmed, unlike the closing of a pop-up whose
    // caller gave up or whose call was merged.
    EXPECT_EQ(1u, Count("Hook(91)"));
}

// Refusing sends the Hook and closes the pop-up; the closing must not send a second one.
TEST_F(CallWindows, ThePopUpsHangUpButtonRefusesTheCallOnce)
{
    Start();
    Parties caller(111, "", "13000000001");
    ASSERT_TRUE(Open(2, caller));
    CSCallInDlg* in = In(0);
    ASSERT_TRUE(kit::PumpUntil([&] { return in->IsWindowVisible() != FALSE; }));
    kit::Click(in->GetDlgItem(CSCallInDlg::IDC_REFUSE)->GetSafeHwnd(), 10, 10);
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 0; }));
    EXPECT_EQ(1u, Count("Hook(111)"));
    EXPECT_EQ(0u, Count("Accept(111)"));
}

TEST_F(CallWindows, AMergeClosesOutgoingWindowsAndHandsPopUpsOverAfterThreeSeconds)
{
    Start();
    Parties caller(101, "", "13100000001");
    ASSERT_TRUE(Open(2, caller));
    // Handles are kept, not pointers, because both windows are destroyed in the course of the
    // test.
    const HWND popUp = In(0)->GetSafeHwnd();
    Parties callee(0, "", "13100000002");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const HWND outgoing = out->GetSafeHwnd();

    // Taken before the merge starts, so the measured time cannot come out shorter than the real
    // delay.
    const auto t0 = std::chrono::steady_clock::now();
    server->MergeAllSCallDlg();
    ASSERT_TRUE(kit::PumpUntil([&] { return !::IsWindow(outgoing); }, 1000)) << "outgoing windows go at once";
    ASSERT_TRUE(kit::PumpUntil([&] { return Factory()->GetTalkingNode() != nullptr; }));
    EXPECT_TRUE(::IsWindow(popUp));
    ASSERT_TRUE(kit::PumpUntil([&] { return !::IsWindow(popUp); }, 6000));
    // The bound is 2.5 seconds for a delay of three, which leaves room for timer tolerance; what
    // matters is that the pop-up does not go together with the outgoing window.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 1; }));
    EXPECT_EQ(0u, Count("Hook(101)"));
}

} // namespace

// ---- attention and faces ---------------------------------------------------------------------------

namespace {

// Every flash a window asks of the layer, while it lives.
struct FlashLog {
    std::vector<FLASHWINFO> asked;
    // Puts a recorder in front of FlashWindowEx: the request is copied, because the structure
    // belongs to the caller, and then passed on so that windows flash as usual.
    FlashLog()
    {
        CSCallBaseDlg::s_flashWindow = [this](FLASHWINFO* info) {
            asked.push_back(*info);
            return ::FlashWindowEx(info);
        };
    }
    // The recorder captures this object, so it has to be taken out before the object dies; a later
    // flash would otherwise write to a dead log.
    ~FlashLog()
    {
        CSCallBaseDlg::s_flashWindow = [](FLASHWINFO* info) { return ::FlashWindowEx(info); };
    }
    // Counts requests of one exact form: the taskbar button, until the window comes to the
    // foreground, count 5. A flash asked with other flags is not counted, so a wrong form shows up
    // as a missing flash.
    size_t Of(HWND hwnd) const
    {
        return size_t(std::count_if(asked.begin(), asked.end(), [&](const FLASHWINFO& f) {
            return f.hwnd == hwnd && f.cbSize == sizeof(FLASHWINFO) && f.dwFlags == (FLASHW_TRAY | FLASHW_TIMERNOFG)
                && f.uCount == 5;
        }));
    }
};

} // namespace

TEST_F(CallWindows, WindowsAskForAttentionWhenACallComesAndWhenItEnds)
{
    FlashLog flashes;
    Start();

    // A pop-up left ringing asks once, two seconds after it showed; a caller who gives up
    // makes it ask once more as it closes.
    Parties waiting(61, "", "13100000001");
    ASSERT_TRUE(Open(2, waiting));
    // The handle is kept since the log is still searched for it after the window has gone.
    const HWND ringing = In(0)->GetSafeHwnd();
    ASSERT_TRUE(kit::PumpUntil([&] { return flashes.Of(ringing) == 1; }, 4000));
    State(61, 9);
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 0; }));
    EXPECT_EQ(2u, flashes.Of(ringing));

    // A caller who gives up at once: one flash, then the pop-up is gone.
    Parties brief(62, "", "13100000002");
    ASSERT_TRUE(Open(2, brief));
    const HWND gone = In(0)->GetSafeHwnd();
    State(62, 8);
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 0; }));
    // The pop-up closes before its two seconds are over, so the one flash is that of the closing.
    EXPECT_EQ(1u, flashes.Of(gone));

    // An outgoing call that ends asks once and stays to offer the redial; the ring events
    // before ask nothing.
    Parties callee(0, "", "13100000003");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    State(session, 3);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 16; }));
    EXPECT_EQ(0u, flashes.Of(out->GetSafeHwnd()));
    State(session, 8, "UNoAnswer");
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 2; }));
    EXPECT_EQ(1u, flashes.Of(out->GetSafeHwnd()));
    // An ended outgoing window does not close by itself, so the test has to close it.
    EXPECT_TRUE(CloseAndWait(*this, out));
}

TEST_F(CallWindows, TheCallButtonsShowTheirCaptions)
{
    Start();
    Parties callee(0, "", "13100000004");
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->IsWindowVisible() && out->HangUpButton().IsWindowVisible(); }));
    // A visible button need not be painted yet, so the paint messages get time before pixels are
    // read.
    kit::PumpMessages(100);
    // Light pixels on the button stand for the caption: more than 20 shows that text was drawn,
    // not which text.
    EXPECT_GT(qpuitest::LightPixels(out->HangUpButton()), 20) << "挂断 has no caption";
    State(out->GetCall()->lSessionID, 8, "UNoAnswer");
    ASSERT_TRUE(kit::PumpUntil([&] { return out->RedialButton().IsWindowVisible(); }));
    kit::PumpMessages(100);
    EXPECT_GT(qpuitest::LightPixels(out->RedialButton()), 20) << "重拨 has no caption";
    EXPECT_TRUE(CloseAndWait(*this, out));
}
