// The dial page: what it shows of a number, its buttons through a call, the cool-down, the
// result and its submission, and the failures it reports; driven by the task data against
// the scripted web client and by the dial flow's messages sent as the flow posts them.
#include "ui_fakes.h"

#include "DialogSendMsg.h"
#include "QuickDialResource.h"

#include <QTimer>

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

// Fixture with the dial page inside a host window. A test supplies numbers, binds the page to a
// task, then plays the dial flow by sending its state messages. Button clicks end up as records in
// the scripted dialer, and submissions in the scripted web client. Messages sent with SendMessage
// are handled before the helper returns, whereas answers from the web client need a Settle to
// reach the page.
class DialPageTest : public QuickDialUiTest {
protected:
    void SetUp() override
    {
        QuickDialUiTest::SetUp();
        Tasks({{11, L"回访", 0}, {12, L"推广", 1}});
        page.Create(&host);
        page.MoveWindow(0, 50, 800, 550);
        page.ShowWindow(SW_SHOW);
    }
    // The page's window goes first, while everything the base fixture set up still exists.
    void TearDown() override
    {
        page.DestroyWindow();
        QuickDialUiTest::TearDown();
    }
    void Bind(int taskid, int status, int showFull = 0)
    {
        page.SetTaskId(taskid, status, showFull);
        Settle();
    }
    // The state travels in lParam. SendMessage returns after the page has handled it, so the
    // controls can be checked on the next line.
    void State(int state)
    {
        page.SendMessage(WM_QD_DIAL_UPDATE_STATE, 0, state);
    }
    // A call from ready to ended, `talk` seconds long, started at the wall clock's now.
    void Call(int talk)
    {
        Click(page.m_btnStart);
        State(DialPageState::kCalling);
        // Ten seconds pass between dialling and the answer. They must not count as talk time:
        // Call(60) from 90 starts talking at 100 and ends at 160, a duration of 60 and not 70.
        wall.now += 10;
        State(DialPageState::kTalking);
        wall.now += talk;
        State(DialPageState::kEnded);
    }
    // The notification goes straight to the page, so its handler runs even when the button is
    // hidden or disabled. Tests therefore check Showing and Enabled separately. If the handler
    // opens a modal window, this returns only after that window closes.
    void Click(CWnd& button)
    {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(button.GetDlgCtrlID(), BN_CLICKED), LPARAM(button.GetSafeHwnd()));
    }
    // Results count from 1 and the radios from 0, so result 5 checks m_radios[4]. A value outside
    // 1 to 7 clears them all.
    void Choose(int result)
    {
        for (int i = 0; i < 7; ++i)
            page.m_radios[size_t(i)].SetCheck(i + 1 == result ? 1 : 0);
    }
    // Delivers the timer message directly, so no real time passes and the wall clock does not
    // move; a test that needs elapsed time changes wall.now itself.
    void Tick(UINT_PTR timer, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            page.SendMessage(WM_TIMER, timer, 0);
    }
    // A user signing in for the first time gets the default templates; a user switch empties
    // the task cache, so the tasks are answered again.
    void NewUserWithTemplates()
    {
        data->SetUserInfo(5001, 0);
        Settle(50);
        Tasks({{11, L"回访", 0}, {12, L"推广", 1}});
    }
    std::wstring Shown(CWnd& w) { return std::wstring(WindowText(w).GetString()); }
    // Reads the window's own style bit, so the answer does not depend on whether its parents are
    // visible, as IsWindowVisible would.
    bool Showing(CWnd& w) { return (w.GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(CWnd& w) { return w.IsWindowEnabled() != FALSE; }

    using DialPageState = CDialogDial;
    // Declared before the page so that it is destroyed after it.
    HostWnd host;
    CDialogDial page;
};

// One rule fits all the cases: the last four digits stay, up to four before them are replaced, and
// what comes earlier stays. The stars are four however many digits they hide, so 123456789 keeps 1
// and 6789, 12345 keeps 2345, and 123, too short to hide anything, keeps all three.
TEST(DialPageRules, NumbersAreMaskedToTheirEdges)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"13800138000", L"138****8000"}, // a mobile number keeps 3 + 4
        {L"075512345678", L"0755****5678"},
        {L"123456789", L"1****6789"},
        {L"12345678", L"****5678"},
        {L"12345", L"****2345"},
        {L"123", L"****123"},
    };
    // The digits are plain ASCII, so copying them character by character into a narrow string is
    // enough for the failure text.
    for (auto& [number, masked] : cases)
        EXPECT_EQ(CDialogDial::MaskNumber(number), masked) << std::string(number.begin(), number.end());
}

// Each case gets a new page, because binding the same task again would leave an existing page as
// it was. State 1 means a number is ready to dial and 0 that there is none, and the start button
// follows it.
TEST_F(DialPageTest, ShowsTheCustomerMaskedOrInFull)
{
    struct Case {
        const char* name;
        int task;
        std::wstring number;
        std::wstring phoneLine;
        int state;
    };
    const Case cases[] = {
        {"masked mobile", 11, L"13800138000", L"电话：138****8000 广东 深圳 电信", 1},
        {"masked short number", 11, L"12345", L"电话：****2345 广东 深圳 电信", 1},
        {"public task in full", 12, L"13800138000", L"电话：13800138000 广东 深圳 电信", 1},
        {"no number", 11, L"", L"电话：", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogDial fresh;
        fresh.Create(&host);
        if (!c.number.empty())
            Numbers(c.task, 0, {{501, c.number, L"张三"}});
        // No Settle follows, so a number already fetched has to be on the page when this call
        // returns.
        fresh.SetTaskId(c.task, 0, c.task == 12 ? 1 : 0);
        EXPECT_EQ(Shown(fresh.m_stcPhone), c.phoneLine);
        EXPECT_EQ(fresh.GetCallState(), c.state);
        EXPECT_EQ(Enabled(fresh.m_btnStart), c.state == 1);
        EXPECT_EQ(Shown(fresh.m_stcStatus), L"空闲");
        if (c.state == 1) {
            EXPECT_EQ(Shown(fresh.m_stcClient), L"客户姓名：张三");
            EXPECT_EQ(Shown(fresh.m_stcRemark), L"备注：");
        }
        fresh.DestroyWindow();
        // the number was handed out: the next case starts from an empty list
        data->SetPhoneIsSubmitted(c.task, 501, 0);
    }
}

// Both the word "null" and an empty string count as "never contacted" and leave the line without a
// time. The counts read connected before dialled, so 2 and 5 show as 2/5.
TEST_F(DialPageTest, LastContactAndCountsFollowTheDialInfo)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Bind(11, 0);
    const std::pair<const wchar_t*, std::wstring> cases[] = {
        {L"null", L"最近联系："},
        {L"", L"最近联系："},
        {L"2026-03-01 10:00:00", L"最近联系：2026-03-01 10:00:00"},
    };
    for (auto& [last, shown] : cases) {
        // The script runs after this statement, so it holds its own copy of the pointer; the
        // init-capture is needed because last is a structured binding.
        web->dialInfo = [last = last](ST_QDPhoneDialInfo* p) {
            p->result = 1;
            p->connecttime = 2;
            p->dialedtime = 5;
            p->lastdialtime = Dup(last);
        };
        // Calls the worker's function directly with its arguments, so the request is made at a
        // known point; Settle then lets the page take in the answer.
        data->ThreadGetPhoneDialedInfoCount({data.get(), 11, 501, 0, 1});
        Settle();
        EXPECT_EQ(Shown(page.m_stcLastContact), shown);
        EXPECT_EQ(Shown(page.m_stcCount), L"接通/拨打次数：2/5");
    }
}

// Walks one call through all its states. Cancel and hang-up only ask the dialer; the page itself
// changes when the flow's next state message comes, which is why the test sends each state by
// hand.
TEST_F(DialPageTest, ButtonsFollowTheCallAndCoolDownCountsFourToOne)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Bind(11, 0);
    Click(page.m_btnStart);
    ASSERT_EQ(dialer.dials.size(), 1u);
    EXPECT_EQ(dialer.dials[0], (std::pair<std::wstring, int> {L"13800138000", 0}));

    State(CDialogDial::kCalling);
    EXPECT_TRUE(Showing(page.m_btnCancel));
    EXPECT_FALSE(Showing(page.m_btnStart));
    EXPECT_EQ(Shown(page.m_stcStatus), L"正在呼叫...");
    Click(page.m_btnCancel);
    EXPECT_EQ(dialer.cancels, 1);

    wall.now = 100;
    State(CDialogDial::kTalking);
    EXPECT_TRUE(Showing(page.m_btnStop));
    // 3725 seconds are 3600 + 120 + 5, shown as 01:02:05. One tick is enough, because the page
    // takes the time from the wall clock since talking began at 100 and does not count ticks.
    wall.now = 100 + 3725;
    Tick(CDialogDial::kTimerCallClock);
    EXPECT_EQ(Shown(page.m_stcStatus), L"通话中...01:02:05");
    Click(page.m_btnStop);
    EXPECT_EQ(dialer.hangups, 1);

    State(CDialogDial::kEnded);
    EXPECT_EQ(Shown(page.m_stcStatus), L"通话结束  01:02:05");
    for (CWnd* b : {static_cast<CWnd*>(&page.m_btnSendMsg), static_cast<CWnd*>(&page.m_btnRestart),
                    static_cast<CWnd*>(&page.m_btnNext)})
        EXPECT_TRUE(Showing(*b));
    EXPECT_TRUE(Enabled(page.m_btnSave));
    // The cool-down begins with the end of the call. Redial and Next are visible but locked, while
    // Save is open at once.
    EXPECT_TRUE(page.IsCoolingDown());
    EXPECT_FALSE(Enabled(page.m_btnRestart));
    EXPECT_FALSE(Enabled(page.m_btnNext));

    // Four ticks show 4, 3, 2 and 1, and the fifth ends the cool-down and restores the plain
    // captions. Other tests send five ticks for this reason before they click Next or redial.
    for (int n = 4; n >= 1; --n) {
        Tick(CDialogDial::kTimerCoolDown);
        EXPECT_EQ(Shown(page.m_btnStart), L"开始呼叫(" + std::to_wstring(n) + L")");
        EXPECT_EQ(Shown(page.m_btnRestart), L"重拨(" + std::to_wstring(n) + L")");
        EXPECT_EQ(Shown(page.m_btnNext), L"呼叫下一个(" + std::to_wstring(n) + L")");
    }
    Tick(CDialogDial::kTimerCoolDown);
    EXPECT_FALSE(page.IsCoolingDown());
    EXPECT_EQ(Shown(page.m_btnRestart), L"重拨");
    EXPECT_TRUE(Enabled(page.m_btnRestart));
    EXPECT_TRUE(Enabled(page.m_btnNext));
}

// Without a chosen result Next must only warn: the number, the ended state and the buttons stay as
// they were, and nothing is submitted.
TEST_F(DialPageTest, NextWithoutAResultStaysOnTheNumber)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}, {502, L"13900139000", L"李四"}});
    Bind(11, 0);
    Call(30);
    Tick(CDialogDial::kTimerCoolDown, 5);
    Click(page.m_btnNext);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"请为本次呼叫选择跟进结果"});
    EXPECT_EQ(page.GetCurPhone().phoneid, 501u);
    EXPECT_EQ(page.GetCallState(), CDialogDial::kEnded);
    EXPECT_TRUE(Enabled(page.m_btnRestart));
    EXPECT_TRUE(Enabled(page.m_btnNext));
    EXPECT_TRUE(Enabled(page.m_btnSave));
    EXPECT_TRUE(web->Submitted().empty());

    // With a result, Next submits and dials the next number at once.
    Choose(2);
    Click(page.m_btnNext);
    // Checked without a Settle, so the page has to move to 502 and dial it before the answer for
    // 501 is in.
    EXPECT_EQ(page.GetCurPhone().phoneid, 502u);
    ASSERT_EQ(dialer.dials.size(), 2u);
    EXPECT_EQ(dialer.dials[1].first, L"13900139000");
}

// A page bound with status 5 takes its result from that status, not from the radios, so these are
// locked and the pair reads connected (1) with result 5 from the start.
TEST_F(DialPageTest, AnInterestedCustomersPageKeepsItsResultAndOffersSms)
{
    Numbers(11, 5, {{601, L"13800138000", L"王五"}});
    Bind(11, 5);
    EXPECT_EQ(page.GetResultStatus(), (std::pair<int, int> {1, 5}));
    for (auto& radio : page.m_radios)
        EXPECT_FALSE(Enabled(radio));
    EXPECT_TRUE(Showing(page.m_btnSendMsg));
    EXPECT_EQ(PlaceOf(page.m_btnSendMsg), CRect(330, 71, 430, 119));

    // After a call this page goes back to Start, where an ordinary page offers redial and Next.
    Call(20);
    EXPECT_TRUE(Showing(page.m_btnStart));
    EXPECT_TRUE(Showing(page.m_btnSendMsg));
    EXPECT_FALSE(Showing(page.m_btnRestart));
    EXPECT_FALSE(Showing(page.m_btnNext));
    // The dialer keeps this page's window under the intention key, apart from the window of the
    // ordinary page.
    EXPECT_EQ(dialer.windows[QD_KEY_DIAL_INTENTION], page.GetSafeHwnd());
}

// Return in the description must neither add a line break nor press a button: Next would have
// raised the missing-result box, and a redial would have made a second dial.
TEST_F(DialPageTest, EnterDoesNothingAndTheSameTaskKeepsThePage)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}, {502, L"13900139000", L"李四"}});
    Bind(11, 0);
    Call(5);
    page.m_editDescription.SetWindowText(L"稍后再打");
    page.m_editDescription.SetFocus();
    kit::KeyPress(page.m_editDescription.GetSafeHwnd(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    kit::PumpMessages(20);
    EXPECT_EQ(Shown(page.m_editDescription), L"稍后再打");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dialer.dials.size(), 1u);

    // Same arguments as in Bind, so the page must keep its number, its ended state and the typed
    // text instead of loading afresh.
    page.SetTaskId(11, 0, 0);
    EXPECT_EQ(page.GetCurPhone().phoneid, 501u);
    EXPECT_EQ(page.GetCallState(), CDialogDial::kEnded);
    EXPECT_EQ(Shown(page.m_editDescription), L"稍后再打");
}

TEST_F(DialPageTest, AnErrorWhileCallingEndsTheCallWithoutCoolDown)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Bind(11, 0);
    Click(page.m_btnStart);
    State(CDialogDial::kCalling);
    // The record is allocated on the heap and its ownership goes to the page with the message, so
    // the test must not touch it afterwards.
    page.SendMessage(WM_QD_DIAL_ERROR_MSG, 0, LPARAM(new QDDialErrorMsg {0, L"号码分析失败，请检查号码是否正确"}));
    EXPECT_EQ(page.GetCallState(), CDialogDial::kEnded);
    // A call that ended normally would lock redial for five ticks; after an error it is open at
    // once.
    EXPECT_FALSE(page.IsCoolingDown());
    EXPECT_TRUE(Enabled(page.m_btnRestart));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"号码分析失败，请检查号码是否正确"});
    // a null record changes nothing
    page.SendMessage(WM_QD_DIAL_ERROR_MSG, 0, 0);
    EXPECT_EQ(boxes.size(), 1u);
}

// The connect status follows from the chosen result and not from the talk time: each case talks
// for 60 seconds, yet results 1 to 4 are submitted as 0 and 5 to 7 as 1.
TEST_F(DialPageTest, TheSavedRecordCarriesTheResultTimeAndDuration)
{
    struct Case {
        int result;
        ULONG connect;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 1}};
    // Bound while there is no number yet; RefreshClientData picks up the one each case adds.
    Bind(11, 0);
    // Raised before use, so the cases run with ids 701 to 707 and no id comes back after it was
    // submitted.
    ULONG phone = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Numbers(11, 0, {{++phone, L"13800138000", L"张三"}});
        page.RefreshClientData();
        // Reset for each case, since Call moves the clock on: 90 is the start, 100 the answer and
        // 160 the end.
        wall.now = 90;
        Call(60);
        Choose(c.result);
        page.m_editDescription.SetWindowText(L"有兴趣，周五回电");
        Click(page.m_btnSave);
        // The page shows the result as saved as soon as it is sent; the answer is only let in by
        // the Settle below. A refusal has to take this back.
        EXPECT_TRUE(page.IsSaved());
        EXPECT_FALSE(Enabled(page.m_btnSave));
        EXPECT_EQ(Shown(page.m_stcSaved), L"已保存");
        Settle();
        // Kept in a variable because r refers to an element of it.
        const auto submitted = web->Submitted();
        ASSERT_FALSE(submitted.empty());
        const ST_QDCallResult& r = submitted.back();
        EXPECT_EQ(r.phoneid, phone);
        EXPECT_EQ(r.taskid, 11u);
        EXPECT_EQ(r.connectstatus, c.connect);
        EXPECT_EQ(r.callresult, ULONG(c.result));
        EXPECT_EQ(r.duration, 60u);
        // The text is the time, a bar and the description. 08:01:30 belongs to clock value 90,
        // when dialling started, and not to 100, when the customer answered.
        EXPECT_EQ(web->SubmittedTexts().back(), L"2026-03-05 08:01:30|有兴趣，周五回电");
    }
    // the submissions went through: the task page is asked for its rank and progress
    EXPECT_NE(std::count(host.posted.begin(), host.posted.end(), WM_QD_UPDATE_TASK_RANK + 1), 0);
    EXPECT_NE(std::count(host.posted.begin(), host.posted.end(), WM_QD_UPDATE_TASK_PROGRESS), 0);
}

TEST_F(DialPageTest, AFailedOrLateSubmissionOffersSaveAgain)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Bind(11, 0);
    Call(10);
    Choose(5);

    // S_FALSE would pass SUCCEEDED(), yet here it stands for a refused submission.
    web->dialedResult = S_FALSE;
    Click(page.m_btnSave);
    Settle();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"呼叫跟进结果提交失败，请确认网络连接正常"});
    EXPECT_FALSE(page.IsSaved());
    EXPECT_TRUE(Enabled(page.m_btnSave));
    EXPECT_EQ(Shown(page.m_stcSaved), L"未保存");
    // The number and the chosen result survive the refusal, so Save can send them again without
    // another choice.
    EXPECT_EQ(page.GetCurPhone().phoneid, 501u);
    EXPECT_EQ(page.GetResultStatus(), (std::pair<int, int> {1, 5}));

    // The submission's answer does not come within 30 s: Save is offered again.
    boxes.clear();
    web->dialedResult = S_OK;
    Click(page.m_btnSave);
    // Sent before any Settle, so the timeout reaches the page while the answer is still waiting.
    Tick(CDialogDial::kTimerSubmit);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"呼叫跟进结果提交超时，请确认网络连接正常"});
    EXPECT_TRUE(Enabled(page.m_btnSave));
    // ... and when it comes after all, the result counts as saved.
    Settle();
    EXPECT_TRUE(page.IsSaved());
    EXPECT_FALSE(Enabled(page.m_btnSave));
    // One refused and one timed-out submission. The timeout only reopens Save and sends nothing by
    // itself, and the late success does not lead to another one.
    EXPECT_EQ(web->Submitted().size(), 2u);
}

// Next moves on while a submission is out: its answer belongs to its own number. A late
// success does not mark the next call saved; a failure keeps its result, which goes again
// with the page's next submission.
TEST_F(DialPageTest, AnAnswerAfterNextBelongsToItsOwnNumber)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}, {502, L"13900139000", L"李四"}, {503, L"13700137000", L"王五"}});
    Bind(11, 0);
    // Like Call but without the click on Start, because Next has already dialled.
    auto callShown = [&] {
        State(CDialogDial::kCalling);
        wall.now += 5;
        State(CDialogDial::kTalking);
        wall.now += 20;
        State(CDialogDial::kEnded);
    };
    // There is no Settle in here, so the answer for the number before is still waiting when the
    // next call has ended. That is the overlap this test is about.
    auto next = [&] {
        Tick(CDialogDial::kTimerCoolDown, 5);
        Click(page.m_btnNext);
        // The next number is dialled at once; the answer of the one before waits in the queue.
        EXPECT_TRUE(page.IsAutoNext());
        callShown();
    };
    // Counts submissions for one number, refused ones included; each comparison adds 0 or 1.
    auto submittedOf = [&](ULONG phoneid) {
        int n = 0;
        for (const ST_QDCallResult& r : web->Submitted())
            n += r.phoneid == phoneid;
        return n;
    };

    Call(10);
    Choose(5);
    next();
    ASSERT_EQ(page.GetCurPhone().phoneid, 502u);
    Settle(); // 501 accepted
    EXPECT_EQ(submittedOf(501), 1);
    EXPECT_FALSE(page.IsSaved()) << "the late success of 501 marked 502's call saved";
    EXPECT_TRUE(Enabled(page.m_btnSave));
    EXPECT_EQ(Shown(page.m_stcSaved), L"未保存");

    Choose(6);
    web->dialedResult = S_FALSE;
    next();
    ASSERT_EQ(page.GetCurPhone().phoneid, 503u);
    // The refusal of 502 is reported while 503 is on the page; it must neither bring 502 back nor
    // change the state of 503's call.
    Settle(); // 502 refused
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"呼叫跟进结果提交失败，请确认网络连接正常"});
    EXPECT_EQ(page.GetCurPhone().phoneid, 503u);
    EXPECT_FALSE(page.IsSaved());

    // 503 saved: the refused result of 502 goes with it.
    web->dialedResult = S_OK;
    Choose(7);
    Click(page.m_btnSave);
    EXPECT_TRUE(page.IsSaved());
    Settle();
    // Two means the refused attempt plus the repeat that went out with 503. The answers to both
    // arrive in the same Settle and must leave 503 saved.
    EXPECT_EQ(submittedOf(502), 2) << "the refused result of 502 was not sent again";
    EXPECT_EQ(submittedOf(503), 1);
    EXPECT_TRUE(page.IsSaved());
    EXPECT_FALSE(Enabled(page.m_btnSave));
}

} // namespace

namespace {

// While talking, a change of customer is refused with a message, since the result would otherwise
// land on the wrong number. Once the call has ended the change goes through, even with no result
// chosen and no cool-down tick sent, and the new number starts ready and unsaved.
TEST_F(DialPageTest, TheCustomerStaysDuringACallAndChangesOtherwise)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}, {502, L"13900139000", L"李四"}});
    Bind(11, 0);
    Click(page.m_btnStart);
    State(CDialogDial::kTalking);
    page.SetPhoneid(502);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"正在通话中，无法切换客户"});
    EXPECT_EQ(page.GetCurPhone().phoneid, 501u);

    State(CDialogDial::kEnded);
    page.SetPhoneid(502);
    EXPECT_EQ(page.GetCurPhone().phoneid, 502u);
    EXPECT_EQ(page.GetCallState(), CDialogDial::kReady);
    EXPECT_FALSE(page.IsSaved());
}

// Unlike Next, redial does not submit. The chosen result 3 is dropped and the pair goes back to 0
// and 0, so the new call needs its own choice.
TEST_F(DialPageTest, RedialDropsTheUnsavedResult)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Bind(11, 0);
    Call(10);
    Choose(3);
    Tick(CDialogDial::kTimerCoolDown, 5);
    Click(page.m_btnRestart);
    EXPECT_EQ(dialer.dials.size(), 2u);
    EXPECT_EQ(page.GetResultStatus(), (std::pair<int, int> {0, 0}));
    EXPECT_FALSE(page.IsSaved());
    // Gives a submission time to arrive, so that the empty list below really shows none was made.
    Settle();
    EXPECT_TRUE(web->Submitted().empty());
}

// Next with an empty list leaves the page without a number but remembers the wish to go on, so the
// next number to arrive is dialled without a click.
TEST_F(DialPageTest, NextWithNoNumberLeftDialsTheFirstThatArrives)
{
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Bind(11, 0);
    Call(10);
    Choose(6);
    Tick(CDialogDial::kTimerCoolDown, 5);
    Click(page.m_btnNext);
    EXPECT_EQ(page.GetCallState(), CDialogDial::kNoNumber);
    EXPECT_TRUE(page.IsAutoNext());
    // Still the one dial of 501: with nothing to call, Next must not dial the old number again.
    EXPECT_EQ(dialer.dials.size(), 1u);

    // The fetch the page's request started is answered with a new number.
    Settle();
    Numbers(11, 0, {{503, L"13700137000", L"赵六"}});
    Settle();
    EXPECT_EQ(page.GetCurPhone().phoneid, 503u);
    ASSERT_EQ(dialer.dials.size(), 2u);
    EXPECT_EQ(dialer.dials[1].first, L"13700137000");
}

// Entry 0 is the "none" entry and clears the description; the count of 3 includes it, so the
// default templates are entries 1 and 2.
TEST_F(DialPageTest, TheTemplateChooserFillsTheDescription)
{
    NewUserWithTemplates();
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Bind(11, 0);
    ASSERT_EQ(WindowText(page.m_cmbTemplate), CString(L"无"));
    EXPECT_EQ(page.m_cmbTemplate.GetAllCout(), 3);
    page.m_cmbTemplate.SetCurrentSelItem(2);
    EXPECT_EQ(Shown(page.m_editDescription), L"客户购买意向较强，但需要进一步跟进。");
    page.m_cmbTemplate.SetCurrentSelItem(0);
    EXPECT_EQ(Shown(page.m_editDescription), L"");

    // Edited templates rebuild the chooser and clear the description.
    page.m_editDescription.SetWindowText(L"手写的");
    // Handwritten text goes too, because rebuilding the chooser puts it back on entry 0.
    page.SendMessage(WM_QD_UPDATE_FOLLOW_TEMPLATE);
    EXPECT_EQ(Shown(page.m_editDescription), L"");
    EXPECT_EQ(WindowText(page.m_cmbTemplate), CString(L"无"));
}

TEST_F(DialPageTest, AMessageSentDisablesSmsForThatNumber)
{
    NewUserWithTemplates();
    Numbers(11, 0, {{501, L"13800138000", L"张三"}, {502, L"13900139000", L"李四"}});
    Bind(11, 0);
    Call(10);
    // The window runs modally; the test answers it from the loop.
    QTimer::singleShot(100, [] {
        // FromHandlePermanent returns only windows that already have a C++ object and never a
        // temporary wrapper, so the cast gives the real dialog. If the window is not open, the
        // assertion ends the callback before the pointer is used.
        auto* sms = dynamic_cast<CDialogSendMsg*>(CWnd::FromHandlePermanent(FindWindowW(nullptr, L"发送短信")));
        ASSERT_NE(sms, nullptr);
        sms->m_editText.SetWindowText(L"张三先生，您好！");
        sms->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SEND_SM, BN_CLICKED), LPARAM(sms->m_btnSend.GetSafeHwnd()));
    });
    // Blocks in the dialog's modal loop until the timer's callback presses Send, so the timer has
    // to be set before this click.
    Click(page.m_btnSendMsg);
    ASSERT_EQ(dialer.messages.size(), 1u);
    // The message goes to the full number, although this page shows it masked.
    EXPECT_EQ(dialer.messages[0], (std::pair<std::wstring, std::wstring> {L"13800138000", L"张三先生，您好！"}));
    EXPECT_FALSE(Enabled(page.m_btnSendMsg));

    // Another number may get its own message.
    Choose(6);
    // Saves without the button, so the ended call of 501 has its result before the customer
    // changes.
    page.SaveDialResult();
    page.SetPhoneid(502);
    Call(5);
    // The lock belongs to the number and not to the page: 501 has had its message, and 502 can
    // still get one.
    EXPECT_TRUE(Enabled(page.m_btnSendMsg));
}

} // namespace
