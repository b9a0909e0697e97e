// The conference logic without windows: the seat's and the members' events, the time-outs, the
// conference controls, the clock and its end text, link loss, set-up and closing.
#include "mcall_logic_fakes.h"

#include <thread>

using namespace mctest;
using namespace qpui;

namespace {

using Logic = PageFixture;

TEST_F(Logic, OpenedWithSeatAndTwoMembersShowsThreeIdleCardsAndHidesThePanel)
{
    // Opening returns true when there is at least one member besides the seat, which hides the
    // panel; with the seat alone it returns false.
    EXPECT_TRUE(Open());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kMCIdle, Mode(i)) << i;
    EXPECT_EQ(kMCEmpty, Mode(3));
    EXPECT_EQ("张三", Narrow(page->Card(1).m_strName));
    EXPECT_EQ(11, page->Card(1).m_data.nMemberId);
    EXPECT_EQ(0, page->Card(0).m_data.nCallerKind);
    // The seat has no name: both texts are its number, which also labels the window.
    EXPECT_EQ(Narrow(page->Card(0).m_strNumber), Narrow(page->Card(0).m_strName));
    EXPECT_EQ(Narrow(page->Card(0).m_strNumber), host.phoneLabel);
    // The equalities above would also hold if name, number and label were all empty, so this line
    // rules that out.
    EXPECT_FALSE(host.phoneLabel.empty());
    EXPECT_EQ(0, page->ConferenceMode());
    EXPECT_EQ("多方通话未发起...", host.status.back());
    // The time-out timer runs from opening, before any call, so waits added later need not start
    // it.
    EXPECT_TRUE(host.timers.count(kMCTimerTimeOuts));
}

TEST_F(Logic, OpenedWithOnePartyKeepsThePanel)
{
    EXPECT_FALSE(Open({{"075588880000", L"", 0}}));
    EXPECT_EQ(kMCIdle, Mode(0));
    EXPECT_EQ(kMCEmpty, Mode(1));
}

TEST_F(Logic, InitialMemberPhonesWithOtherThanDigitsAreLeftOff)
{
    // One list, three phones, two different faults: the first has a letter in the number, the
    // third a good number but a letter in the extension. The strings are locals because the
    // records only point at them.
    std::string good = "13800138001", bad = "1380013800x", other = "13800138009", ext = "12a";
    PHONE_INFO seat {}, phones[3] {};
    std::string seatNumber = "075588880000";
    seat.pstrPhone = seatNumber.data();
    phones[0].pstrPhone = bad.data();
    phones[1].pstrPhone = good.data();
    phones[2].pstrPhone = other.data();
    phones[2].pstrExtend = ext.data();
    PHONE_ARRAY array {3, phones};
    CALL_PARTY_INFO parties[2] {};
    parties[0].pPhone = &seat;
    parties[1].uWhoIsCall = 1;
    parties[1].pPhoneArray = &array;
    CALL_PARTY_ARRAY list {1, 0, 2, parties};
    page->SetParties(&list);
    EXPECT_TRUE(page->Start());
    // Only the second phone survives. A bad extension drops the entire entry instead of just the
    // extension. The assert also keeps the GetAt(0) calls below from reading an empty list.
    ASSERT_EQ(1, page->Card(1).m_phones.GetCount());
    EXPECT_EQ(L"13800138001", page->Card(1).m_phones.GetAt(0)->strPhoneNumber);
    EXPECT_EQ(L"", page->Card(1).m_phones.GetAt(0)->strExtention);
    // Without a name, the number names the card.
    EXPECT_EQ(page->Card(1).m_strNumber, page->Card(1).m_strName);
}

// The seat's state 4 has two meanings. Before a member has joined it is the seat's answer;
// afterwards it says that the seat has stepped out of the conference into a plain call. State 6
// brings it back.
TEST_F(Logic, SeatConnectingFirstStartsTheClockOnceAndLeavingAndReturningAreLoggedOnce)
{
    Open();
    Dialling();
    State(0, 4);
    EXPECT_EQ(1u, host.LogCount("主叫话机已经接通，正在呼叫被叫..."));
    EXPECT_EQ(kMCConnected, Mode(0));
    EXPECT_TRUE(host.timers.count(kMCTimerClock));
    ASSERT_FALSE(host.progress.empty());
    // The progress pair is the elapsed seconds and the conference mode: 0 seconds, running.
    EXPECT_EQ(std::make_pair(WPARAM(0), LPARAM(2)), host.progress.back());
    page->OnTimer(kMCTimerClock);
    page->OnTimer(kMCTimerClock);
    // A second talking event of the seat before any member talks is no new start.
    State(0, 4);
    // Two clock ticks were counted before the repeated event. Had it been taken as a new start,
    // Elapsed would be back at 0 and the line logged twice.
    EXPECT_EQ(1u, host.LogCount("主叫话机已经接通，正在呼叫被叫..."));
    EXPECT_EQ(2, page->Elapsed());

    State(101, 6);
    EXPECT_EQ(kMCConnected, Mode(1));
    State(0, 4);
    // The repeat must not log again, so the page remembers that the seat is out and reports only
    // the change.
    State(0, 4);
    EXPECT_EQ(1u, host.LogCount("您已经离开了会议!"));
    EXPECT_TRUE(page->SeatLeft());
    State(0, 6);
    EXPECT_EQ(1u, host.LogCount("您回到了会议!"));
    EXPECT_FALSE(page->SeatLeft());
    EXPECT_EQ(kMCTipRed, host.log.back().first);
}

TEST_F(Logic, MemberConferenceTalkWithoutTalkingEventIsConnected)
{
    Open();
    Dialling();
    State(101, 6);
    EXPECT_EQ(kMCConnected, Mode(1));
    // No event of the seat was sent, yet its card is connected too: a member in the conference
    // implies that the seat has answered. Events may thus be skipped without leaving cards behind.
    EXPECT_EQ(kMCConnected, Mode(0));
    EXPECT_TRUE(host.Logged("张三 已可以发言"));
    EXPECT_EQ(1, page->Card(1).m_nAllowSpeak);
    EXPECT_EQ(2, page->ConferenceMode());
}

TEST_F(Logic, MutingAndHangingUpMembersMoveTheGroupButton)
{
    Open();
    OneConnected();
    // State 7 mutes the member and 6 lets it speak again. With one member connected, the group
    // button goes to mode 3 on the first and to 4 on the second.
    State(101, 7);
    EXPECT_TRUE(host.Logged("张三 已被禁止发言"));
    EXPECT_EQ(kMCDarkGrey, host.log.back().first);
    EXPECT_EQ(0, page->Card(1).m_nAllowSpeak);
    ASSERT_FALSE(host.groupModes.empty());
    EXPECT_EQ(3, host.groupModes.back());
    State(101, 6);
    EXPECT_EQ(4, host.groupModes.back());
}

TEST_F(Logic, EventsOfSessionsNoCardHoldsAreDropped)
{
    Open();
    Dialling();
    // The filter sits in the sink, on the caller's side of the post. An unknown session costs no
    // message at all, which is why posts are counted here without pumping.
    page->SinkStateEvent(555, 4, 0, 0);
    page->SinkActionReturn(555, 1, 0, 4);
    EXPECT_EQ(0u, host.EventPosts());
    page->SinkStateEvent(101, 4, 0, 0);
    EXPECT_EQ(1u, host.EventPosts());
    // Once the window closes nothing more is handed on.
    host.DropPosts();
    // Session 101 was accepted a moment ago, so now only the closing flag can be what drops it.
    // This keeps messages from being posted to a window that is going away.
    page->SetClosing();
    page->SinkStateEvent(101, 4, 0, 0);
    EXPECT_EQ(0u, host.EventPosts());
}

TEST_F(Logic, EventsFiredFromTheEngineThreadArriveWhileTheWindowTicks)
{
    Open();
    Dialling();
    constexpr int kEvents = 500;
    // The sink is called from a real second thread, as the engine does it, while this thread works
    // on the cards and the time-out list.
    std::thread engine([&] {
        for (int i = 0; i < kEvents; ++i)
            page->SinkStateEvent(101, 2, 0, 0);
    });
    // Fewer ticks than a dial waits, so the conference still runs when the events land.
    for (int i = 0; i < 30; ++i) {
        page->OnTimer(kMCTimerTimeOuts);
        host.Pump();
        std::this_thread::yield();
    }
    // Joining before the last Pump makes sure that no post can come after it, so the count must be
    // exactly 500. It must also happen on every path: destroying a std::thread that is still
    // joinable terminates the process.
    engine.join();
    host.Pump();
    EXPECT_EQ(size_t(kEvents), host.LogCount("张三 已回铃"));
}

// One state event of a running dial and the log line it leaves.
struct StateLineCase {
    bool seatTalking; // the seat has answered first
    LONG session;
    SHORT state;
    const char* line;
    COLORREF colour;
};

class StateLines : public PageFixture, public ::testing::WithParamInterface<StateLineCase> {};

TEST_P(StateLines, AreLogged)
{
    const StateLineCase& c = GetParam();
    Open();
    Dialling();
    // The answer of the seat logs a line of its own, so it has to come before the event under
    // test. Only the last log line is compared afterwards.
    if (c.seatTalking)
        State(0, 4);
    State(c.session, c.state);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(c.line, host.log.back().second);
    EXPECT_EQ(c.colour, host.log.back().first);
}

INSTANTIATE_TEST_SUITE_P(Table, StateLines,
    ::testing::Values(StateLineCase {false, 0, 1, "正在回拨坐席...", kMCGrey},
        StateLineCase {true, 101, 1, "正在呼叫：张三", kMCGrey}, StateLineCase {true, 101, 4, "张三 已接听", kMCGrey},
        StateLineCase {true, 101, 9, "张三 已经断开!", kMCGrey},
        StateLineCase {true, 0, 8, "您 已经挂机!", kMCGrey}));

TEST_F(Logic, SeatHangUpConfirmedByItsActionReturn)
{
    Open();
    OneConnected();
    // The arguments are session, result, res and action. The confirmed action puts the seat down
    // without a state 8, and the tip says hung up instead of disconnected.
    Action(0, 0, 1, 3);
    EXPECT_TRUE(host.Logged("您 已经挂机!"));
    EXPECT_EQ(kMCIdle, Mode(0));
    EXPECT_EQ("已挂断", Tip(0));
}

TEST_F(Logic, RingBackIsLoggedOnlyWhileTheConferenceRuns)
{
    Open();
    Dialling();
    State(0, 2);
    State(101, 2);
    EXPECT_TRUE(host.Logged("主叫回铃..."));
    EXPECT_TRUE(host.Logged("张三 已回铃"));
    State(0, 8);
    ASSERT_TRUE(page->ConferenceOver());
    // The line count is taken after the seat's hang-up, which logs too. Ring-back can arrive as a
    // state or as an action return, and both must stay silent now.
    const size_t lines = host.log.size();
    State(0, 2);
    Action(0, 1, 0, 2);
    EXPECT_EQ(lines, host.log.size());
}

// What an action return does to the card and the log.
struct ActionCase {
    // A result of 1 is a failure that leaves the card as it is, and -1 is ignored. With 0, res
    // decides: 1 is success, anything else in the table puts the card down.
    LONG result;
    USHORT res;
    LONG action;
    const char* log; // nullptr: nothing logged
    UINT mode;       // card 1 afterwards
    const char* tip; // nullptr: unchanged
    bool progress;   // WM_MC_PROGRESS (1, 0) posted
};

class ActionReturns : public PageFixture, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionReturns, ChangeCardAndLog)
{
    const ActionCase& c = GetParam();
    Open();
    Dialling();
    const std::string before = Tip(1);
    // Dialling has posted messages of its own. They are dropped so that a progress post found
    // below can only stem from this action return.
    host.DropPosts();
    page->SinkActionReturn(101, c.result, c.res, c.action);
    // Only the engine's events are delivered. The page's own posts stay in the queue, where the
    // loop can look at them.
    host.DeliverEvents();
    auto posts = host.PagePosts();
    bool progressed = false;
    for (auto& [m, w, l] : posts)
        progressed = progressed || (m == WM_MC_PROGRESS && w == 1 && l == 0);
    EXPECT_EQ(c.progress, progressed);
    if (c.log)
        EXPECT_EQ(c.log, host.log.back().second);
    else
        EXPECT_NE("呼叫张三失败", host.log.back().second);
    EXPECT_EQ(c.mode, Mode(1));
    EXPECT_EQ(c.tip ? std::string(c.tip) : before, Tip(1));
}

// The failure text depends on the action: 4 is a call, 5 a hang-up, 16 a change of the way of
// taking part, and an unknown 99 gets the general text. With res 2 the reason itself is shown, not
// the action. Of the two rows with result 1, only the failed call posts progress.
INSTANTIATE_TEST_SUITE_P(Table, ActionReturns,
    ::testing::Values(ActionCase {1, 0, 4, "呼叫张三失败", kMCConnecting, nullptr, true},
        ActionCase {1, 0, 16, "张三改变参会方式失败", kMCConnecting, nullptr, false},
        ActionCase {0, 2, 4, "超过最大连接线路数", kMCIdle, "超过最大连接线路数", true},
        ActionCase {0, 0, 5, "挂断张三失败", kMCIdle, "挂断张三失败", true},
        ActionCase {0, 0, 99, "操作失败", kMCIdle, "操作失败", true},
        ActionCase {0, 1, 4, nullptr, kMCConnecting, nullptr, false},
        ActionCase {-1, 0, 4, nullptr, kMCConnecting, nullptr, false}));

// ---- time-outs ------------------------------------------------------------------------------

struct DialTimeOutCase {
    int card;
    const char* tip;
};

class DialTimeOuts : public PageFixture, public ::testing::WithParamInterface<DialTimeOutCase> {};

TEST_P(DialTimeOuts, AnUnansweredDialGivesUpAfterFortyTicks)
{
    const int card = GetParam().card;
    Open();
    // Mode, session and wait are set by hand, without a dial. Nothing else posts messages or moves
    // the card, and card 5, which is empty after opening, can be tested as well.
    page->SetCardMode(card, kMCConnecting);
    page->SetCardSession(card, card == 0 ? 0 : 200 + card);
    ASSERT_EQ(0, page->TimeOuts().Add(
                     std::make_unique<CMCPmTimeOutNotify>(page.get(), card, kMCActionDial, page->CardSession(card), 40)));
    for (int i = 0; i < 39; ++i)
        page->OnTimer(kMCTimerTimeOuts);
    EXPECT_EQ(kMCConnecting, Mode(card));
    // The tip changes while the dial waits, so only its beginning is compared.
    EXPECT_EQ(std::string("正在接通."), Tip(card).substr(0, std::string("正在接通.").size()));
    EXPECT_TRUE(host.PagePosts().empty());
    page->OnTimer(kMCTimerTimeOuts);
    EXPECT_EQ(kMCIdle, Mode(card));
    EXPECT_EQ(GetParam().tip, Tip(card));
    EXPECT_EQ(kMCTipRed, page->Card(card).m_crTip);
    ASSERT_EQ(1u, host.PagePosts().size());
    // The card changes at once on the fortieth tick, and the rest of the work is left to the post.
    // The second value tells the causes apart: 2 for an unanswered dial, 1 for a hang-up wait that
    // ran out, 0 for a failed action.
    EXPECT_EQ(std::make_tuple(WM_MC_PROGRESS, WPARAM(card), LPARAM(2)), host.PagePosts()[0]);
    EXPECT_EQ(0u, page->TimeOuts().Size());
}

INSTANTIATE_TEST_SUITE_P(Cards, DialTimeOuts,
    ::testing::Values(DialTimeOutCase {0, "主叫无响应"}, DialTimeOutCase {1, "呼叫超时"}, DialTimeOutCase {5, "呼叫超时"}));

TEST_F(Logic, DialTimeOutOfACardNoLongerConnectingDoesNothing)
{
    Open();
    page->SetCardMode(2, kMCConnecting);
    page->SetCardSession(2, 202);
    page->TimeOuts().Add(std::make_unique<CMCPmTimeOutNotify>(page.get(), 2, kMCActionDial, 202, 40));
    // The card connects while its dial wait is still in the list. On expiry the mode is looked at
    // again, and the entry leaves the list without touching the card or posting.
    page->SetCardMode(2, kMCConnected);
    page->SetCardTip(2, L"x");
    for (int i = 0; i < 40; ++i)
        page->OnTimer(kMCTimerTimeOuts);
    EXPECT_EQ(kMCConnected, Mode(2));
    EXPECT_EQ(" ", Tip(2)); // a connected card's dial tip is cleared while it waits
    EXPECT_TRUE(host.PagePosts().empty());
    EXPECT_EQ(0u, page->TimeOuts().Size());
}

TEST_F(Logic, HangUpWithoutHookEventPutsTheCardDownAfterFourTicks)
{
    Open();
    page->SetCardMode(1, kMCConnected);
    page->SetCardSession(1, 201);
    // The hang-up request goes out immediately, but the card stays connected until the engine
    // reports it or four ticks pass. The wait keeps a lost event from leaving the card connected
    // for good.
    page->HangUpMember(1, false);
    EXPECT_EQ(1u, server->Count("HangUp(201)"));
    EXPECT_EQ("正在挂机...", Tip(1));
    page->OnTimer(kMCTimerTimeOuts);
    page->OnTimer(kMCTimerTimeOuts);
    page->OnTimer(kMCTimerTimeOuts);
    EXPECT_EQ(kMCConnected, Mode(1));
    EXPECT_EQ(std::string("正在挂机"), Tip(1).substr(0, std::string("正在挂机").size()));
    page->OnTimer(kMCTimerTimeOuts);
    EXPECT_EQ(kMCIdle, Mode(1));
    EXPECT_EQ(-1, page->CardSession(1));
    ASSERT_EQ(1u, host.PagePosts().size());
    EXPECT_EQ(std::make_tuple(WM_MC_PROGRESS, WPARAM(1), LPARAM(1)), host.PagePosts()[0]);
}

TEST_F(Logic, HookEventEndsTheHangUpWaitSilently)
{
    Open();
    OneConnected();
    host.DropPosts();
    page->HangUpMember(1, false);
    State(101, 8);
    // The state event may post as well. Dropping those posts leaves only what the four ticks
    // produce, which must be nothing.
    host.DropPosts();
    Ticks(4);
    EXPECT_TRUE(host.PagePosts().empty());
    EXPECT_EQ(kMCIdle, Mode(1));
    EXPECT_EQ("已断开", Tip(1));
}

TEST_F(Logic, QueryWaitTimesOutAfterTenTicks)
{
    Open();
    page->TimeOuts().Add(std::make_unique<CMCQMTimeOutNotify>(page.get(), 3, 1, 10));
    for (int i = 0; i < 9; ++i)
        page->OnTimer(kMCTimerTimeOuts);
    EXPECT_TRUE(host.PagePosts().empty());
    page->OnTimer(kMCTimerTimeOuts);
    ASSERT_EQ(1u, host.PagePosts().size());
    // The query wait reports with exactly one message on the tenth tick, so the clean-up runs when
    // that message is handled and not inside the walk over the list.
    EXPECT_EQ(std::make_tuple(WM_MC_QUERYDONE, WPARAM(7), LPARAM(4)), host.PagePosts()[0]);
}

TEST_F(Logic, DuplicateNotificationsAreNotAdded)
{
    CMCTimeOutList& list = page->TimeOuts();
    // Page, card and wait are fixed, so the calls below differ just in action and session. A wait
    // is a duplicate only if both agree.
    auto pm = [&](LONG action, LONG session) {
        return std::make_unique<CMCPmTimeOutNotify>(page.get(), 1, action, session, 40);
    };
    EXPECT_EQ(0, list.Add(pm(kMCActionDial, 201)));
    EXPECT_NE(0, list.Add(pm(kMCActionDial, 201)));
    EXPECT_EQ(0, list.Add(pm(kMCActionHangUp, 201)));
    EXPECT_EQ(0, list.Add(pm(kMCActionDial, 202)));
    EXPECT_EQ(0, list.Add(std::make_unique<CMCQMTimeOutNotify>(page.get(), 2, 1, 10)));
    // Add returns 0 when it takes the entry. Query waits are compared more coarsely than dial
    // waits: this one is refused although both of its numbers differ from the first, so one query
    // is waited for at a time.
    EXPECT_NE(0, list.Add(std::make_unique<CMCQMTimeOutNotify>(page.get(), 1, 2, 10)));
    EXPECT_EQ(1, list.AnyPending(1));
    EXPECT_EQ(0, list.AnyPending(0));
    // The four are dial 201, hang-up 201, dial 202 and one query; the two refused entries were not
    // kept.
    EXPECT_EQ(4u, list.Size());
    // A reset probe marks the dials done, so a new dial of the same session is taken again.
    list.Reset(0, MCEventRecord::ResetProbe(kMCActionDial));
    EXPECT_EQ(0, list.Add(pm(kMCActionDial, 201)));
    // The probe named only the dial action, so the hang-up of the same session is still pending
    // and keeps blocking its duplicate.
    EXPECT_NE(0, list.Add(pm(kMCActionHangUp, 201)));
}

// ---- conference control -----------------------------------------------------------------------

TEST_F(Logic, MuteAllAndAllSpeakChangeEveryConnectedCard)
{
    Open();
    OneConnected();
    page->OnCommand(kMCBtnMuteAll);
    EXPECT_EQ(1u, server->Count("ChangeUserConfState(0,1)"));
    EXPECT_EQ(1u, server->Count("ChangeUserConfState(101,1)"));
    // The count by the bare name covers both calls above, so the member still being dialled got
    // none. Only connected cards are addressed.
    EXPECT_EQ(2u, server->Count("ChangeUserConfState("));
    // The cards wait for the engine's events.
    EXPECT_EQ(1, page->Card(1).m_nAllowSpeak);
    page->OnCommand(kMCBtnAllSpeak);
    EXPECT_EQ(1u, server->Count("ChangeUserConfState(101,0)"));
    // The card's own control toggles. As no event has come in, the card still counts as allowed to
    // speak, so the request is to mute, the second one for session 101.
    page->OnCardNotify(1, MCN_TALK_CONTROL);
    EXPECT_EQ(2u, server->Count("ChangeUserConfState(101,1)"));
}

TEST_F(Logic, HangingUpAMemberBeforeTheSeatAnswersAsksFirst)
{
    Open();
    Dialling();
    ASSERT_NE(kMCConnected, Mode(0));
    // Only one answer is queued. The second question finds none and is taken as OK, which is why
    // the same command hangs up the next time.
    host.boxAnswers = {IDCANCEL};
    page->OnCardNotify(1, MCN_HANGUP);
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("主叫未接通，挂断\"张三\"将可能挂断主叫，是否确定挂断？", host.boxes[0].text);
    EXPECT_TRUE(host.boxes[0].withCancel);
    EXPECT_EQ(0u, server->Count("HangUp("));
    EXPECT_EQ(kMCConnecting, Mode(1));
    page->OnCardNotify(1, MCN_HANGUP);
    EXPECT_EQ(1u, server->Count("HangUp(101)"));
    // The menu's hang-up does not ask.
    page->OnCommand(kMCCmdHangUp, 1);
    EXPECT_EQ(2u, host.boxes.size());
}

TEST_F(Logic, EndingTheCallHangsUpSeatAndMembers)
{
    Open();
    OneConnected();
    page->OnCommand(kMCBtnEnd);
    EXPECT_EQ(1u, server->Count("HangUp(0)"));
    EXPECT_EQ(1u, server->Count("HangUp(101)"));
    // Member 102 is only being dialled, yet its leg is hung up too, or it would ring on after the
    // conference has ended.
    EXPECT_EQ(1u, server->Count("HangUp(102)"));
    // The requests alone change just the tip. The cards go idle as each leg reports state 8, and
    // the seat's report is the last one here.
    EXPECT_EQ("正在挂机...", Tip(0));
    State(101, 8);
    State(102, 8);
    State(0, 8);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kMCIdle, Mode(i)) << i;
    EXPECT_TRUE(host.Logged("您 已经挂机!"));
    EXPECT_EQ(1, page->ConferenceMode());
    EXPECT_TRUE(page->ConferenceOver());
}

struct DurationCase {
    int seconds;
    const char* text;
};

class EndText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(EndText, MinutesCountTheHours)
{
    EXPECT_EQ(GetParam().text, Narrow(CMCConference::FormatDuration(GetParam().seconds)));
}

// Minutes do not wrap at 60, as the text has no hours: 3910 seconds are 65 * 60 + 10, so 65
// minutes and 10 seconds. Both parts are padded to two digits but may grow, as 36005 seconds give
// 600 minutes.
INSTANTIATE_TEST_SUITE_P(Table, EndText,
    ::testing::Values(DurationCase {0, "00分00秒！"}, DurationCase {59, "00分59秒！"}, DurationCase {61, "01分01秒！"},
        DurationCase {3599, "59分59秒！"}, DurationCase {3600, "60分00秒！"}, DurationCase {3910, "65分10秒！"},
        DurationCase {10 * 3600 + 5, "600分05秒！"}));

TEST_F(Logic, ConferenceEndLogsTheWholeLength)
{
    Open();
    OneConnected();
    for (int i = 0; i < 3910; ++i)
        page->OnTimer(kMCTimerClock);
    State(101, 8);
    State(0, 8);
    EXPECT_TRUE(host.Logged("多方通话已结束，通话时间为65分10秒！"));
    // Two legs report their end, but the conference ends once, so the line must not appear a
    // second time.
    EXPECT_EQ(1u, host.LogCount("多方通话已结束，通话时间为65分10秒！"));
    EXPECT_FALSE(host.timers.count(kMCTimerClock));
    EXPECT_EQ(0, page->Elapsed());
    EXPECT_EQ(1, page->ConferenceMode());
    // Elapsed is already back at 0, so the length has to be read before the reset. The post
    // carries 3910 seconds together with mode 1, over.
    EXPECT_EQ(std::make_pair(WPARAM(3910), LPARAM(1)), host.progress.back());
}

TEST_F(Logic, AllLegsDownFromTheEngineEndTheConference)
{
    Open();
    OneConnected();
    // One event for the whole conference replaces the state 8 of each leg. It also has to reach
    // the card still being dialled and empty the queue, or the next member would be called into a
    // finished conference.
    page->SinkOtherEvent(26, 0, nullptr);
    host.Pump();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kMCIdle, Mode(i)) << i;
    EXPECT_EQ("已断开", Tip(1));
    EXPECT_TRUE(page->Queue().empty());
    EXPECT_EQ(1, page->ConferenceMode());
}

TEST_F(Logic, LinkLossPutsConnectedCardsDownStopsTheClockAndClosesWithoutAsking)
{
    Open();
    OneConnected();
    ASSERT_EQ(kMCConnecting, Mode(2));
    page->SinkOtherEvent(32, 0, nullptr);
    host.Pump();
    EXPECT_TRUE(host.Logged("网络已中断！"));
    // Other lines may follow the loss in the log, so the colour is checked wherever the text
    // stands and not on the last line.
    for (auto& l : host.log) {
        if (l.second == "网络已中断！") {
            EXPECT_EQ(kMCRed, l.first);
        }
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kMCIdle, Mode(i)) << i;
        EXPECT_EQ("已断开", Tip(i)) << i;
    }
    EXPECT_FALSE(host.timers.count(kMCTimerClock));
    EXPECT_TRUE(page->LinkLost());
    // The dials' time-outs do not bring the cards back to life.
    Ticks(40);
    EXPECT_EQ(kMCIdle, Mode(2));
    // Members were connected before the loss, which would normally bring up the question. With the
    // cards down there is nothing left to end.
    EXPECT_EQ(MCCloseResult::Close, page->RequestClose());
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Logic, CallRecordIdIsKeptAndSentWithTheMemberNames)
{
    Open();
    OneConnected();
    // The record id travels as a 64-bit integer in the variant, so the type tag has to be set
    // along with the value.
    VARIANT detail;
    detail.vt = VT_I8;
    detail.llVal = 778899;
    page->SinkOtherEvent(1, 101, &detail);
    host.Pump();
    EXPECT_TRUE(host.memo);
    // Session 101 belongs to card 1, and members are counted without the seat, so the id lands in
    // entry 0. The names sent along leave the seat out as well.
    EXPECT_EQ(778899, page->Parties()->pMembers[0].llRID);
    ASSERT_FALSE(host.bus.empty());
    const BusCopy& b = host.bus.back();
    EXPECT_EQ(eVLMSG_MESSAGE_INTER_MCR, b.type);
    EXPECT_EQ(778899, b.llId);
    EXPECT_EQ(4, b.eType);
    EXPECT_EQ(L"张三、李四", b.names);
    // Another session's record id is not this conference's.
    host.bus.clear();
    page->SinkOtherEvent(1, 555, &detail);
    host.Pump();
    EXPECT_TRUE(host.bus.empty());
}

// ---- closing ---------------------------------------------------------------------------------

TEST_F(Logic, ClosingWithMembersConnectedAsksAndCancelKeepsEverything)
{
    Open();
    OneConnected();
    host.boxAnswers = {IDCANCEL};
    EXPECT_EQ(MCCloseResult::Stay, page->RequestClose());
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("关闭提示", host.boxes[0].caption);
    EXPECT_EQ("是否结束多方通话?", host.boxes[0].text);
    EXPECT_EQ(0u, server->Count("HangUp("));
    EXPECT_EQ(kMCConnected, Mode(1));
    // No answer is queued any more, so the question is taken as OK. The hang-ups belong to the
    // closing itself and are sent before RequestClose returns.
    EXPECT_EQ(MCCloseResult::Close, page->RequestClose());
    EXPECT_EQ(1u, server->Count("HangUp(0)"));
    EXPECT_EQ(1u, server->Count("HangUp(101)"));
}

TEST_F(Logic, ClosingWhileLoadingIsRefused)
{
    Open();
    host.loading = true;
    EXPECT_EQ(MCCloseResult::Stay, page->RequestClose());
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("正在获取联系人数据，请稍后进行关闭操作", host.boxes[0].text);
    host.loading = false;
    EXPECT_EQ(MCCloseResult::Close, page->RequestClose());
}

TEST_F(Logic, RaiseFromTheMainProgramShowsTheWindowAndTellsIt)
{
    Open();
    LONG three = 3, two = 2;
    // The variants refer to the two locals instead of holding the numbers, so both must outlive
    // the sink calls.
    VARIANT v = vl::com::ByRefVariant(&three);
    VARIANT other = vl::com::ByRefVariant(&two);
    // Each of the three calls is wrong in just one point: the cookie, the value 2 instead of 3, or
    // event 4 instead of 5. Together they show that all three conditions are checked.
    page->SinkMainEvent(kMain + 1, 5, &v);
    page->SinkMainEvent(kMain, 5, &other);
    page->SinkMainEvent(kMain, 4, &v);
    host.Pump();
    EXPECT_EQ(0, host.raised);
    page->SinkMainEvent(kMain, 5, &v);
    host.Pump();
    EXPECT_EQ(1, host.raised);
    // A single message in total also proves that none of the three rejected events told the main
    // program anything.
    ASSERT_EQ(1u, host.bus.size());
    EXPECT_EQ(eVLMSG_MESSAGE_INTER_MASSISTANT, host.bus[0].type);
    EXPECT_EQ(2, host.bus[0].nAction);
    EXPECT_EQ(3, host.bus[0].eCallType);
    EXPECT_EQ(kMain, host.bus[0].lReserved);
    EXPECT_EQ(ULONG(kMain), host.bus[0].cookie);
}

} // namespace
