// The conference logic's dialling without windows: the number check, the duration queries and
// their refusals, the queue that dials the seat first and one member at a time, failed dials.
#include "mcall_logic_fakes.h"

using namespace mctest;
using namespace qpui;

namespace {

using DialQueue = PageFixture;

// Cards, sessions and states are three separate numberings here. Card 0 is the seat and cards 1
// and 2 the members; session 0 is the seat's, while 101 and 102 are handed out as sessions are
// created. State 4 reports a leg talking, 6 a leg in the conference and 8 a leg gone.
TEST_F(DialQueue, CallAgainQueriesThenDialsTheSeatFirstAndOneMemberAtATime)
{
    Open();
    page->OnCommand(kMCBtnCallAgain);
    host.Pump();
    // Both members are asked about, with the page's cookie; nothing is dialled yet.
    ASSERT_EQ(2u, host.queries.size());
    EXPECT_EQ("13800138001", host.queries[0].first);
    EXPECT_EQ("13800138002", host.queries[1].first);
    EXPECT_EQ(kMain, host.queries[0].second);
    EXPECT_EQ(0u, server->Count("MakeCall"));

    // Two queries are out, so the first answer only lowers the limit to 600 and the page keeps
    // waiting. The second completes the set, and the dial goes out with the smaller of 600 and
    // 300.
    Answer(2, 600);
    EXPECT_EQ(0u, server->Count("MakeCall"));
    Answer(2, 300);
    // The smaller limit is every dial's.
    EXPECT_EQ(300u, page->MaxCallDuration());
    ASSERT_EQ(1u, server->Count("MakeCall"));
    // The one MakeCall carries the first member's session and number. The seat gets no MakeCall of
    // its own, and its answer shows up as state 4 on session 0.
    EXPECT_EQ(1u, server->Count("MakeCall(0,type 1,session 101,dur 300,13800138001,张三)"));
    // The queue holds card indexes, not sessions, and its head is the card being connected. A card
    // stays in it until its leg is through or has failed.
    EXPECT_EQ(std::deque<int>({0, 1, 2}), page->Queue());
    EXPECT_EQ(kMCConnecting, Mode(0));
    EXPECT_EQ("正在接通...", Tip(0));
    EXPECT_TRUE(host.Logged("正在接通主叫接听话机..."));
    EXPECT_EQ(kMCConnecting, Mode(2));
    EXPECT_EQ("等待接通...", Tip(2));
    EXPECT_EQ(kMCTipBlue, page->Card(2).m_crTip);
    EXPECT_EQ(2, page->ConferenceMode());
    EXPECT_EQ("正在接通中...", host.status.back());

    // The seat answers: the first member rings on, the second still waits.
    server->states[101] = 2;
    // The seat's state 4 takes card 0 off the queue but dials nobody, because the first member's
    // call is already under way.
    State(0, 4);
    EXPECT_EQ(std::deque<int>({1, 2}), page->Queue());
    EXPECT_EQ("正在接通...", Tip(1));
    EXPECT_EQ(1u, server->Count("MakeCall"));
    // State 4 marks the member connected, yet the queue stands still. Only state 6 moves it on, so
    // dialling at state 4 would ring the second member too early.
    State(101, 4);
    EXPECT_EQ(1u, server->Count("MakeCall"));
    EXPECT_EQ(kMCConnected, Mode(1));
    // The first member joins the conference: now, and only once, the second is dialled.
    State(101, 6);
    EXPECT_EQ(2u, server->Count("MakeCall"));
    EXPECT_EQ(1u, server->Count("MakeCall(0,type 1,session 102,dur 300,13800138002,李四)"));
    EXPECT_EQ(std::deque<int>({2}), page->Queue());
    State(102, 6);
    EXPECT_TRUE(page->Queue().empty());
    EXPECT_EQ(kMCConnected, Mode(2));
    EXPECT_EQ(2u, server->Count("MakeCall"));
    EXPECT_EQ(1u, server->Count("CloseSession(0)"));
}

// Covers the queue when a member's leg ends before it joined. The seat is already talking, so the
// conference goes on and only the failed card drops out.
TEST_F(DialQueue, AFailedMemberHandsOnToTheNextAfterASecond)
{
    Open();
    Dialling();
    State(0, 4);
    State(101, 8);
    // The member's dial ended without connection: it is hung up, the next waits a second.
    EXPECT_EQ(1u, server->Count("HangUp(101)"));
    EXPECT_EQ(kMCIdle, Mode(1));
    ASSERT_TRUE(host.timers.count(kMCTimerNextMember));
    EXPECT_EQ(std::make_pair(1000u, false), host.timers[kMCTimerNextMember]);
    EXPECT_EQ(1u, server->Count("MakeCall"));
    // The test fires the timer by hand, so no real second passes. The handler must also kill the
    // timer, or it would fire again and hand on once more.
    page->OnTimer(kMCTimerNextMember);
    host.Pump();
    EXPECT_FALSE(host.timers.count(kMCTimerNextMember));
    EXPECT_EQ(1u, server->Count("MakeCall(0,type 1,session 102,dur 300,13800138002,李四)"));
    EXPECT_EQ("正在接通...", Tip(2));
    // The failed card gives up its session, so a late event for 101 finds no card that holds it.
    EXPECT_EQ(-1, page->CardSession(1));
}

// With three members, card 2 fails at CreateSession, before any MakeCall. No event will ever
// arrive for such a card, so the queue has to step over it by itself instead of waiting.
TEST_F(DialQueue, AMemberWhoseDialCannotStartDoesNotHoldUpTheNext)
{
    Open({{"075588880000", L"", 0}, {"13800138001", L"张三", 11}, {"13800138002", L"李四", 12},
        {"13800138003", L"王五", 13}});
    page->OnCommand(kMCBtnCallAgain);
    Answer(2, 60);
    Answer(2, 60);
    Answer(2, 60);
    ASSERT_EQ(std::deque<int>({0, 1, 2, 3}), page->Queue());
    State(0, 4);
    // The refusal is queued after session 101 exists, so it hits the next creation, which is card
    // 2's. Queued before the first dial it would have failed card 1 instead.
    server->createResults = {{2, 0}};
    State(101, 6);
    EXPECT_TRUE(host.Logged("会话忙,呼叫失败"));
    EXPECT_EQ(kMCIdle, Mode(2));
    EXPECT_EQ("呼叫失败...", Tip(2));
    // One event takes the queue from {1, 2, 3} to {3}: card 1 has joined, card 2 is refused, card
    // 3 is dialled. Card 3 gets session 102 because the refused creation used up no number.
    EXPECT_EQ(1u, server->Count("MakeCall(0,type 1,session 102,dur 60,13800138003,王五)"));
    EXPECT_EQ(std::deque<int>({3}), page->Queue());
    EXPECT_EQ(kMCConnected, Mode(1));
}

TEST_F(DialQueue, SeatNotAnsweringSendsTheConnectingCardsDown)
{
    Open();
    Dialling();
    // Forty ticks are the full wait of a dial. The seat's card names the cause, while the members'
    // cards only say that they were cut off.
    Ticks(40);
    EXPECT_TRUE(host.Logged("主叫无响应"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kMCIdle, Mode(i)) << i;
    EXPECT_EQ("主叫无响应", Tip(0));
    EXPECT_EQ("已断开", Tip(1));
    EXPECT_EQ("已断开", Tip(2));
    // The conference mode is 0 before a first call, 2 while one runs and 1 once it is over.
    EXPECT_EQ(1, page->ConferenceMode());
    EXPECT_TRUE(page->Queue().empty());
    EXPECT_EQ(1u, server->Count("MakeCall"));
}

TEST_F(DialQueue, WithOnlyTheSeatNothingIsDialled)
{
    Open({{"075588880000", L"", 0}});
    page->OnCommand(kMCBtnCallAgain);
    host.Pump();
    EXPECT_TRUE(host.queries.empty());
    EXPECT_EQ(kMCIdle, Mode(0));
    EXPECT_EQ(0u, server->Count("CreateSession"));
    EXPECT_TRUE(page->Queue().empty());
}

// The button for the whole list and the dial of a single card share one pending check. Each
// refused attempt leaves its own log line, hence two lines and still two queries.
TEST_F(DialQueue, ASecondQueryWhileOneIsPendingIsRefused)
{
    Open();
    page->OnCommand(kMCBtnCallAgain);
    EXPECT_EQ(2u, host.queries.size());
    page->OnCommand(kMCBtnCallAgain);
    page->OnCardNotify(2, MCN_DIAL);
    EXPECT_EQ(2u, host.LogCount("正在查询余额,请稍后呼叫..."));
    EXPECT_EQ(kMCRed, host.log.back().first);
    EXPECT_EQ(2u, host.queries.size());
}

TEST_F(DialQueue, AnswerOfAnotherWindowIsIgnored)
{
    Open();
    page->OnCommand(kMCBtnCallAgain);
    // Code 3 would raise a refusal box if it were taken, so the empty box list shows that the
    // cookie is checked before the code. The foreign answers must not count towards the two
    // awaited ones either: the dial still needs both of the page's own.
    Answer(3, 0, kMain + 1);
    Answer(3, 0, kMain + 1);
    EXPECT_EQ(0u, server->Count("MakeCall"));
    EXPECT_TRUE(host.boxes.empty());
    Answer(2, 60);
    Answer(2, 60);
    EXPECT_EQ(1u, server->Count("MakeCall"));
}

// A refused duration answer: what the log and the box say, and what OK does.
struct RefusalCase {
    // Code 2 grants a call with a limit in seconds and 1 grants one without limit. The codes in
    // the table below are refusals.
    int code;
    LONGLONG org;
    const char* log;
    const char* box;
    bool asks;      // the box offers Cancel
    int answer;     // IDOK or IDCANCEL
    bool recharge;  // bus message 8 sent
};

class Refusals : public PageFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, LogBoxAndRecharge)
{
    const RefusalCase& c = GetParam();
    Open();
    host.queryOrg = c.org;
    host.boxAnswers = {c.answer};
    page->OnCommand(kMCBtnCallAgain);
    // The first member is granted 60 seconds and the second refused. One refusal is enough to stop
    // the whole call, so not even the granted member is dialled.
    Answer(2, 60);
    Answer(c.code, 0);
    EXPECT_EQ(0u, server->Count("MakeCall"));
    EXPECT_EQ(c.log, host.log.back().second);
    EXPECT_EQ(kMCTipRed, host.log.back().first);
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("提示", host.boxes[0].caption);
    EXPECT_EQ(c.box, host.boxes[0].text);
    EXPECT_EQ(c.asks, host.boxes[0].withCancel);
    // The type of the last message is compared, not just whether the bus holds anything, since
    // only a recharge request counts here.
    const bool recharged = !host.bus.empty() && host.bus.back().type == eVLMSG_MESSAGE_INTER_RECHARGE;
    EXPECT_EQ(c.recharge, recharged);
    if (recharged) {
        EXPECT_EQ(0u, host.bus.back().cookie);
        EXPECT_FALSE(host.bus.back().hasRecord);
    }
    EXPECT_EQ(1, page->ConferenceMode());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kMCIdle, Mode(i));
}

// Codes 3 and 5 only inform, with the same text in log and box. Codes 4 and 10 word the two
// differently and offer a choice, and only OK sends the recharge message.
INSTANTIATE_TEST_SUITE_P(Table, Refusals,
    ::testing::Values(
        RefusalCase {3, 0, "您本月的消费额度已用完，请联系企业管理员！", "您本月的消费额度已用完，请联系企业管理员！", false, IDOK, false},
        RefusalCase {5, 0, "找不到计费策略，请联系企业管理员！", "找不到计费策略，请联系企业管理员！", false, IDOK, false},
        RefusalCase {4, 0, "您的余额已不足，请尽快充值！", "余额不足，马上充值？", true, IDOK, true},
        RefusalCase {4, 77, "您的余额已不足，请尽快充值！", "余额不足，马上充值？", true, IDCANCEL, false},
        RefusalCase {10, 0, "您的余额已不足，请尽快充值！", "余额不足，马上充值？", true, IDOK, true}));

TEST_F(DialQueue, AnUnlimitedAnswerLiftsTheLimitUntilALimitedOne)
{
    Open();
    page->OnCommand(kMCBtnCallAgain);
    Answer(2, 500);
    // A duration of 0 means no limit, so it must not enter the comparison as a small number. After
    // 500 the result is 0 because the limit was lifted, not because 0 is less than 500.
    Answer(1, 0);
    EXPECT_EQ(0u, page->MaxCallDuration());
    EXPECT_EQ(1u, server->Count("MakeCall(0,type 1,session 101,dur 0,"));
}

TEST_F(DialQueue, MultiQueryTimeOutPutsEverythingDown)
{
    Open();
    page->OnCommand(kMCBtnCallAgain);
    // One of two answers arrives, so the query is still incomplete when its ten ticks run out.
    Answer(2, 60);
    Ticks(10);
    EXPECT_TRUE(host.Logged("查询余额失败！"));
    EXPECT_EQ(0u, server->Count("MakeCall"));
    // A late answer does not start the dials.
    Answer(2, 60);
    EXPECT_EQ(0u, server->Count("MakeCall"));
    EXPECT_EQ(kMCIdle, Mode(1));
}

TEST_F(DialQueue, SingleQueryTimeOutTouchesOnlyTheQueriedCard)
{
    Open();
    Dialling();
    ASSERT_EQ(kMCConnecting, Mode(1));
    // A third member typed in meanwhile.
    page->Card(3).m_nMode = kMCIdle;
    page->Card(3).m_strName = L"王五";
    page->Card(3).m_phones.AddPhone(Phone(L"13800138003"));
    // Card 3 is dialled on its own; its answer never comes.
    page->OnCardNotify(3, MCN_DIAL);
    ASSERT_EQ("13800138003", host.queries.back().first);
    // Ten ticks end the query's wait but not the forty of the dials in progress. The time-out
    // therefore has to know which card was asked about, or it would put a connecting card down.
    Ticks(10);
    EXPECT_TRUE(host.Logged("查询余额失败！"));
    EXPECT_EQ(kMCIdle, Mode(3));
    // Not the first member's card, which is still being connected.
    EXPECT_EQ(kMCConnecting, Mode(1));
    EXPECT_EQ(kMCConnecting, Mode(2));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(DialQueue, OneMemberDialledAloneRingsTheSeatFirst)
{
    Open();
    page->OnCardNotify(2, MCN_DIAL);
    ASSERT_EQ(1u, host.queries.size());
    EXPECT_EQ(1u, server->Count("CloseSession(0)"));
    Answer(2, 90);
    EXPECT_EQ(kMCConnecting, Mode(0));
    EXPECT_EQ(kMCConnecting, Mode(2));
    EXPECT_EQ(kMCIdle, Mode(1));
    // The seat is queued ahead of the single member, and card 1 is left out. Card 2 gets session
    // 101 here, as sessions follow the order of creation and not the card index.
    EXPECT_EQ(std::deque<int>({0, 2}), page->Queue());
    EXPECT_EQ(1u, server->Count("MakeCall(0,type 1,session 101,dur 90,13800138002,李四)"));
    EXPECT_TRUE(page->WaitingForSeat());
    // The menu of the dialled card now offers calling again.
    State(101, 8);
    State(0, 8);
    ASSERT_EQ(kMCIdle, Mode(2));
    auto menu = page->CardMenu(2);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(L"重新呼叫", menu[0].text);
}

TEST_F(DialQueue, NumberCheckRefusesEqualNumbersAndCardsWithoutNumber)
{
    Open({{"075588880000", L"", 0}, {"13800138001", L"张三", 11}, {"13800138001", L"李四", 12}});
    page->OnCommand(kMCBtnCallAgain);
    EXPECT_TRUE(host.Logged("张三 与 李四 号码相同，呼叫失败"));
    EXPECT_EQ(kMCRed, host.log.back().first);
    EXPECT_TRUE(host.queries.empty());
    page->OnCommand(kMCBtnStart);
    // Both commands find the equal numbers, yet there is one box in total. The log line was
    // already there after the first command.
    ASSERT_EQ(1u, host.boxes.size());
    EXPECT_EQ("相同号码存在于列表中，呼叫失败！", host.boxes[0].text);
    EXPECT_TRUE(host.queries.empty());

    // With card 2's phones gone the numbers no longer clash, so the check now fails for a
    // different reason and also marks the card itself.
    page->Card(2).m_phones.RemoveAllPhone();
    EXPECT_FALSE(page->CheckNumbers(0));
    EXPECT_TRUE(host.Logged("李四 无效电话号码,呼叫失败！"));
    EXPECT_EQ("无效电话号码", Tip(2));
}

// CreateSession's refusals: the card goes back with the text of the result.
struct CreateCase {
    LONG result, detail;
    const char* log;
};

class CreateRefusals : public PageFixture, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateRefusals, PutTheCardBackAndSayWhy)
{
    Open();
    // Queued before the call, so the very first creation fails. Nothing has reached the seat yet,
    // and the page gives up as a whole instead of trying the second member.
    server->createResults.push_back({GetParam().result, GetParam().detail});
    page->OnCommand(kMCBtnCallAgain);
    Answer(2, 60);
    Answer(2, 60);
    EXPECT_TRUE(host.Logged(GetParam().log)) << GetParam().log;
    EXPECT_EQ(kMCIdle, Mode(1));
    EXPECT_EQ("呼叫失败...", Tip(1));
    EXPECT_EQ(kMCIdle, Mode(0));
    EXPECT_EQ(0u, server->Count("MakeCall"));
    EXPECT_EQ(1, page->ConferenceMode());
}

// Result 1 is split further by its detail, 7 or 8. Results 2 and 3 have texts of their own, and an
// unknown one such as 9 falls back to the plain failure text.
INSTANTIATE_TEST_SUITE_P(Table, CreateRefusals,
    ::testing::Values(CreateCase {1, 7, "IVR正在使用,呼叫失败"}, CreateCase {1, 8, "网络中断,呼叫失败"},
        CreateCase {2, 0, "会话忙,呼叫失败"}, CreateCase {3, 0, "线路已满,呼叫失败"}, CreateCase {9, 0, "呼叫失败"}));

TEST_F(DialQueue, WithoutACallServerDiallingSaysSo)
{
    RecordingHost bare;
    CMCConference alone(nullptr, &bare);
    // Page and host refer to each other, so the host gets its pointer only after the page is
    // built.
    bare.page = &alone;
    alone.OnCommand(kMCBtnCallAgain);
    alone.OnCardNotify(1, MCN_DIAL);
    alone.OnCommand(kMCBtnEnd);
    ASSERT_EQ(3u, bare.boxes.size());
    EXPECT_EQ("打电话接口无效！", bare.boxes[0].text);
    EXPECT_EQ("打电话接口无效！", bare.boxes[1].text);
    // The end command's text closes with an ASCII exclamation mark, the other two with a
    // full-width one. The comparison is exact, so the texts are not interchangeable.
    EXPECT_EQ("打电话接口无效!", bare.boxes[2].text);
}

} // namespace
