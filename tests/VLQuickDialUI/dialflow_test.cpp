// The dial flow against a fake engine and fake services whose events come from other
// threads; the call-window server is the demo's stand-in, handed the fake engine.
#include "dial_fakes.h"
#include "qd_fakes.h"

#include <cwctype>

namespace {

using namespace qdtest;
using namespace vlqd;

const std::wstring kBusy = L"已有呼叫进行中，无法开始另一通呼叫";
const std::wstring kBadNumber = L"号码分析失败，请检查号码是否正确";

// Each fake is reached from two sides: the flow finds it through the class registrations and the
// call-window server, while a test scripts it and fires its events through the raw pointers below.
// A usual test starts a dial, fires the duration answer under the flow's cookie, then compares the
// records the flow posted to the spy windows.
class DialFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateInstance hands back an object with a reference count of zero, so the AddRef that
        // follows is what keeps it alive. That one reference belongs to the test until TearDown.
        CComObject<FakeEngine>::CreateInstance(&engine);
        engine->AddRef();
        CComObject<FakePhoneService>::CreateInstance(&phone);
        phone->AddRef();
        FakePhoneService::s_instance = phone;
        CComObject<FakeAccountService>::CreateInstance(&account);
        account->AddRef();
        FakeAccountService::s_instance = account;
        CComObject<FakeMsgService>::CreateInstance(&msg);
        msg->AddRef();
        FakeMsgService::s_instance = msg;
        // The registrations have to be in place before Init() runs below; a flow initialised
        // without them has no services, as the last tests of this file show.
        registrations.push_back(
            std::make_unique<vltest::ClassRegistration>(CLSID_VLTelephoneService, &FakePhoneService::Create));
        registrations.push_back(
            std::make_unique<vltest::ClassRegistration>(CLSID_VLAccountService, &FakeAccountService::Create));
        registrations.push_back(std::make_unique<vltest::ClassRegistration>(CLSID_VLMsgService, &FakeMsgService::Create));
        callWindows.Window().InitSCallUI(engine);

        // The callback supplies the organisation id: 2001 turns up again as `org` of a dial, and
        // as `org` and `billOrg` of a short message.
        flow = std::make_unique<CDialFlow>([] { return ULONGLONG(2001); });
        flow->Init();
        // Each key gets a window of its own, so a record in the log tells which page was
        // addressed. The page status given to StartDial chooses the key: 0 goes to UNDIAL, 1 to
        // SHUTDOWN, 2 to BUSY and 3 to NOANSWER.
        for (int key : {5, 7, 8, 9, 10, 11})
            flow->SetNotifyWnd(spies.Window(key), key);
    }
    void TearDown() override
    {
        // The order matters: the flow goes first, while the engine and the services still exist,
        // then the window server lets go of its factory. The test's own references are dropped
        // last, so the fakes outlive what could still call them.
        flow.reset();
        callWindows.Window().FreeUIFactory();
        registrations.clear();
        FakePhoneService::s_instance = nullptr;
        FakeAccountService::s_instance = nullptr;
        FakeMsgService::s_instance = nullptr;
        // The four fakes are of different classes; GetUnknown() gives them one pointer type, so a
        // single loop can release them.
        for (IUnknown* p : std::initializer_list<IUnknown*> {engine->GetUnknown(), phone->GetUnknown(),
                 account->GetUnknown(), msg->GetUnknown()})
            p->Release();
    }

    // Pumps and returns what the dial pages received since the last call.
    std::vector<Received> Posted()
    {
        // The records travel as window messages, so they reach the spies only once the queue is
        // pumped. Clearing the log afterwards makes the next call return just what is new.
        Spies::Pump(30);
        auto log = spies.Log();
        spies.Clear();
        return log;
    }
    // The default key is the page of status 0, the status most dials here start with.
    static Received State(int state, int key = QD_KEY_DIAL_UNDIAL) { return {key, WM_QD_DIAL_UPDATE_STATE, 0, state}; }
    // The numeric fields are 0 for each error, so two errors to the same page differ in nothing
    // but the text.
    static Received Error(const std::wstring& text, int key = QD_KEY_DIAL_UNDIAL)
    {
        return {key, WM_QD_DIAL_ERROR_MSG, 0, 0, 0, text};
    }
    // A dial that reached the duration query, and its answer.
    void DialToAnswer(SHORT code = 2, LONG duration = 600)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on with whatever state
        // was reached.
        ASSERT_EQ(flow->StartDial(L"13800138000", 0), 1);
        // The answer must carry the cookie of the current attempt; one with an older cookie is
        // dropped, see DurationAnswers.
        phone->FireDuration(code, duration, flow->DialCookie());
    }
    // A call with session 3 in the calling state.
    void Calling()
    {
        // Counted from the present size and not from zero, because ActionResults calls this helper
        // many times on the same engine and its dials add up.
        const size_t before = engine->Dials().size();
        DialToAnswer();
        ASSERT_EQ(engine->Dials().size(), before + 1);
        ASSERT_EQ(flow->DialState(), 2);
        // Drops the calling record, and anything a cancel before it posted, so a test that starts
        // here sees only the effects of its own steps.
        Posted();
    }

    // Declared before the flow and therefore destroyed after it, so the windows the flow posts to
    // are still there if the flow is left to the destructor.
    Spies spies;
    vltest::CallWindowServer callWindows;
    // These four pointers are plain, but each stands for one counted reference taken in SetUp and
    // given back in TearDown.
    CComObject<FakeEngine>* engine = nullptr;
    CComObject<FakePhoneService>* phone = nullptr;
    CComObject<FakeAccountService>* account = nullptr;
    CComObject<FakeMsgService>* msg = nullptr;
    std::vector<std::unique_ptr<vltest::ClassRegistration>> registrations;
    std::unique_ptr<CDialFlow> flow;
};

// Texts compare with the records' texts too.
MATCHER_P(Is, expected, "")
{
    return arg == expected && arg.text == expected.text;
}

std::vector<testing::Matcher<Received>> Are(std::vector<Received> expected)
{
    // ElementsAreArray would compare plain records with == alone; wrapping each one in Is brings
    // the text into the comparison. Number and order of the records must match too.
    std::vector<testing::Matcher<Received>> m;
    for (auto& e : expected)
        m.push_back(Is(e));
    return m;
}

TEST_F(DialFlow, ADialReachesTheEngineWithItsRecord)
{
    ASSERT_EQ(flow->StartDial(L"13800138000", 0), 1);
    auto queries = phone->Queries();
    ASSERT_EQ(queries.size(), 1u);
    // A fresh flow numbers its first attempt 10001. The fixture makes a new flow for each test, so
    // the literal holds here and can be used for the answer below.
    EXPECT_EQ(queries[0].cookie, 10001u);
    EXPECT_EQ(queries[0].listen, L"86-0755-26543210-");
    // The called number is only searched for the dialled digits, so the way the rest of it is put
    // together is not pinned here.
    EXPECT_NE(queries[0].called.find(L"13800138000"), std::wstring::npos);
    EXPECT_EQ(queries[0].display, L"--075526543200-");
    phone->FireDuration(2, 600, 10001);
    auto dials = engine->Dials();
    ASSERT_EQ(dials.size(), 1u);
    const DialCopy& d = dials[0];
    EXPECT_EQ(d.makeType, 0);
    EXPECT_EQ(d.dialType, 1);
    EXPECT_EQ(d.count, 1);
    // Session 3 is the line of this call, and the events fired below must name it to have an
    // effect. Session 0 is the seat's side.
    EXPECT_EQ(d.session, 3);
    EXPECT_EQ(d.org, 2001);
    EXPECT_EQ(d.contact, 0u);
    // With answer code 2 the duration in the answer becomes the maximum of the call; code 1 would
    // turn the same 600 into 0.
    EXPECT_EQ(d.maxDur, 600);
    EXPECT_EQ(d.contactType, 0);
    EXPECT_EQ(d.name, L"未命名");
    EXPECT_EQ(d.phone, "13800138000");
    EXPECT_TRUE(d.extensionNull); // a missing part stays null
    EXPECT_EQ(flow->DialState(), 2);
    EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2)})));

    // the engine's progress: ring-back keeps calling, both sides talking makes it talking
    engine->states = {{0, 4}, {3, 4}};
    // State 3 posts the calling state a second time although the flow is already in it, which is
    // why the list below begins with State(2) again.
    engine->FireState(3, 3);
    // The event for session 3 is not enough by itself: the flow also looks at the engine's states,
    // and only 4 for both session 0 and session 3 makes it talking.
    engine->FireState(3, 4);
    EXPECT_EQ(flow->DialState(), 3);
    engine->FireState(3, 8);
    EXPECT_EQ(flow->DialState(), 4);
    EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2), State(3), State(4)})));
}

TEST_F(DialFlow, ANarrowPartGoesOutInTheAnsiCodePage)
{
    ASSERT_EQ(flow->StartDial(L"075526543210", 0), 1);
    phone->FireDuration(1, 600, flow->DialCookie());
    auto dials = engine->Dials();
    ASSERT_EQ(dials.size(), 1u);
    EXPECT_EQ(dials[0].maxDur, 0); // code 1 dials with no maximum
    // Only the joined digits are compared, so the test does not say where the number is split into
    // area and phone.
    EXPECT_EQ(dials[0].area + dials[0].phone, "075526543210");
}

TEST_F(DialFlow, AnotherDialWhileOneIsInProgressIsRefused)
{
    Calling();
    EXPECT_EQ(flow->StartDial(L"13900000001", 2), 0);
    // The refusal goes to the page of status 0, which owns the running call, and not to the page
    // of status 2 that asked for the new one.
    EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({Error(kBusy)})));
    // Still the single query made by Calling(): a refused dial never gets as far as the phone
    // service.
    EXPECT_EQ(phone->Queries().size(), 1u);
    engine->states = {{0, 4}, {3, 4}};
    engine->FireState(3, 4);
    EXPECT_EQ(flow->DialState(), 3);
    Posted();
    EXPECT_EQ(flow->StartDial(L"13900000001", 2), 0);
    EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({Error(kBusy)})));
}

TEST_F(DialFlow, NumbersOfOneOr256CharactersFailTheAnalysis)
{
    for (const std::wstring& number : {std::wstring(L"1"), std::wstring(256, L'1')}) {
        SCOPED_TRACE(number.size());
        EXPECT_EQ(flow->StartDial(number, 3), 0);
        // The calling state is posted before the number is analysed, so even a bad number gives
        // two records, first the state and then the error.
        EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2, QD_KEY_DIAL_NOANSWER),
                                  Error(kBadNumber, QD_KEY_DIAL_NOANSWER)})));
        // The return to state 1 has no record of its own; the error message is the page's only
        // sign that the attempt is over.
        EXPECT_EQ(flow->DialState(), 1);
    }
    EXPECT_TRUE(phone->Queries().empty());
}

TEST_F(DialFlow, AFailedDurationQueryAsksForTheBalance)
{
    // The scripts build on each other: the second restores the query result so that only the
    // account's answer fails, and the third keeps that. S_FALSE passes SUCCEEDED(), so the first
    // two cases pin that it still counts as a failure.
    for (auto script : {std::function<void()>([&] { phone->queryResult = S_FALSE; }),
             std::function<void()>([&] { phone->queryResult = S_OK, account->answers.simpleDisplayInfo = S_FALSE; }),
             std::function<void()>([&] { account->answers.simpleDisplayInfo = E_FAIL; })}) {
        script();
        EXPECT_EQ(flow->StartDial(L"13800138000", 1), 0);
        EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2, QD_KEY_DIAL_SHUTDOWN),
                                  Error(L"获取通话时长失败，请查询余额", QD_KEY_DIAL_SHUTDOWN)})));
        EXPECT_EQ(flow->DialState(), 1);
    }
}

TEST_F(DialFlow, DurationAnswers)
{
    struct Case {
        SHORT code;
        bool dials;
        std::wstring text;
    };
    // Only codes 1 and 2 dial. Codes 6 and 0 have no text of their own and show their number in
    // the general one.
    const Case cases[] = {
        {1, true, L""},
        {2, true, L""},
        {3, false, L"无法呼叫，超出消费限额"},
        {4, false, L"无法呼叫，余额不足"},
        {5, false, L"无法呼叫，未找到计费策略"},
        {8, false, L"无法呼叫，号码已停用"},
        {6, false, L"无法呼叫，未知错误(6)"},
        {0, false, L"无法呼叫，未知错误(0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Cases that dialled leave the flow calling, and the next StartDial would be refused as
        // busy. Posted() then throws away whatever the cancel sent.
        flow->CancelDial();
        Posted();
        const size_t dials = engine->Dials().size();
        ASSERT_EQ(flow->StartDial(L"13800138000", 0), 1);
        // an answer to an older attempt changes nothing
        phone->FireDuration(2, 600, flow->DialCookie() - 1);
        EXPECT_EQ(engine->Dials().size(), dials);
        EXPECT_EQ(flow->DialState(), 2);
        // The 300 differs from the 600 of the outdated answer above, so the maximum checked below
        // shows which of the two answers was used.
        phone->FireDuration(c.code, 300, flow->DialCookie());
        EXPECT_EQ(engine->Dials().size(), dials + (c.dials ? 1 : 0));
        if (c.dials) {
            EXPECT_EQ(engine->Dials().back().maxDur, c.code == 1 ? 0 : 300);
            EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2)})));
        } else {
            EXPECT_EQ(flow->DialState(), 1);
            EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2), Error(c.text)})));
        }
    }
}

TEST_F(DialFlow, SessionCreationFailures)
{
    struct Case {
        LONG result, detail;
        std::wstring text;
    };
    // For result 1 the detail chooses the text, and a detail without a text of its own, here 6, is
    // printed as a number.
    const Case cases[] = {
        {1, 4, L"创建通话失败，正在登录XRC平台，请稍后再试"},
        {1, 5, L"创建通话失败，登陆XRC平台失败，请重启客户端后再试"},
        {1, 7, L"创建通话失败，IVR被占用，请检查接听话机后再试"},
        {1, 6, L"创建通话失败，通话引擎状态错误(6)，请稍后再试"},
        {2, 1, L"创建通话失败，会话正忙，请30秒后再试"},
        {3, 5, L"创建通话失败，线路已满，请稍后再试"},
    };
    for (const Case& c : cases) {
        // Result and detail are folded into one number for the trace: result 1 with detail 4 reads
        // 14, result 3 with detail 5 reads 35.
        SCOPED_TRACE(c.result * 10 + c.detail);
        engine->createResult = c.result;
        engine->createDetail = c.detail;
        // No cancel is needed between the cases, because a failed session puts the flow back to
        // state 1 and the next dial is accepted.
        DialToAnswer();
        EXPECT_EQ(flow->DialState(), 1);
        EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2), Error(c.text)})));
    }
    EXPECT_TRUE(engine->Dials().empty());
}

// A COM failure of the engine inside the duration answer ends the attempt: idle, with a text.
TEST_F(DialFlow, AnEngineFailureInTheDurationAnswerEndsTheAttempt)
{
    struct Case {
        const char* what;
        HRESULT create, dial;
    };
    const Case cases[] = {{"CreateSession", E_FAIL, S_OK}, {"StartDial", S_OK, E_OUTOFMEMORY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->createHr = c.create;
        engine->dialHr = c.dial;
        DialToAnswer();
        EXPECT_EQ(flow->DialState(), 1);
        // The first failing step gives the code in the text: E_FAIL from the session prints as
        // 0x80004005, and E_OUTOFMEMORY from the dial as 0x8007000E.
        const HRESULT failed = FAILED(c.create) ? c.create : c.dial;
        EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(2),
            Error(vl::FormatW(L"创建通话失败，通话引擎出错(0x%08X)，请稍后再试", unsigned(failed)))})));
    }
    engine->createHr = engine->dialHr = S_OK;
    Calling(); // the next attempt dials
}

TEST_F(DialFlow, ActionResults)
{
    struct Case {
        LONG result;
        USHORT res;
        std::wstring text; // empty: nothing posted, still calling
    };
    // With result 0 the second number decides: 0 and 1 are no failure, 2 and 3 are. In the rows
    // with another result it is 0 and the result picks the text, except that -1 is ignored.
    const Case cases[] = {
        {0, 1, L""},
        {0, 0, L""},
        {0, 2, L"无法呼叫，网关返回创建失败"},
        {0, 3, L"无法呼叫，网关返回执行失败"},
        {1, 0, L"无法呼叫，网关返回执行失败"},
        {2, 0, L"无法呼叫，网关返回参数错误"},
        {3, 0, L"无法呼叫，网关返回状态错误"},
        {4, 0, L"无法呼叫，网关返回内存错误"},
        {5, 0, L"无法呼叫，网关返回网络错误"},
        {6, 0, L"无法呼叫，网关返回超时错误"},
        {7, 0, L"无法呼叫，网关返回长度错误"},
        {8, 0, L"无法呼叫，网关返回未知错误"},
        {100, 0, L"无法呼叫，网关返回数据不存在"},
        {101, 0, L"无法呼叫，网关返回数据已存在"},
        {102, 0, L"无法呼叫，网关返回未知错误"},
        {998, 0, L"无法呼叫，网关返回异常错误"},
        {999, 0, L"无法呼叫，网关返回未知错误"},
        {-1, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result * 10 + c.res);
        // The quiet cases leave a call running, so it is cancelled first; Calling() then clears
        // the records of both the cancel and the new dial.
        flow->CancelDial();
        Calling();
        engine->FireAction(3, c.result, c.res);
        if (c.text.empty()) {
            EXPECT_TRUE(Posted().empty());
            EXPECT_EQ(flow->DialState(), 2);
        } else {
            EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({Error(c.text)})));
            EXPECT_EQ(flow->DialState(), 1);
        }
    }
    // not dialling: ignored
    flow->CancelDial();
    Posted();
    // Result 6 would post the timeout text during a call; after the cancel the same event must
    // leave no trace.
    engine->FireAction(3, 6, 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(DialFlow, StateEvents)
{
    Calling();
    // another session changes nothing
    engine->FireState(7, 8);
    EXPECT_EQ(flow->DialState(), 2);
    // the seat hung up (state 9 of session 0) while calling: ignored
    engine->FireState(0, 9);
    EXPECT_EQ(flow->DialState(), 2);
    // talking on the line while the seat is not yet talking: still calling
    engine->states = {{0, 2}, {3, 4}};
    engine->FireState(3, 4);
    EXPECT_EQ(flow->DialState(), 2);
    EXPECT_TRUE(Posted().empty());
    // both talking, then the seat hangs up: the call ends
    engine->states = {{0, 4}, {3, 4}};
    // This time the event comes from the seat's session. Either side may be the last to start
    // talking, and the flow then checks both states.
    engine->FireState(0, 4);
    EXPECT_EQ(flow->DialState(), 3);
    // The same event was ignored above while the flow was in state 2; in state 3 it ends the call.
    engine->FireState(0, 9);
    EXPECT_EQ(flow->DialState(), 4);
    EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(3), State(4)})));
    // not dialling: ignored
    engine->FireState(3, 2);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(DialFlow, AFailedEngineCallInAnEventEndsAtTheSink)
{
    Calling();
    engine->stateResult = E_FAIL;
    engine->FireState(3, 4); // would throw inside the flow; the firing thread goes on
    EXPECT_EQ(flow->DialState(), 2);
    engine->stateResult = S_OK;
    // The failed event must not have cut the connection to the engine: the end of the call still
    // arrives.
    engine->FireState(3, 8);
    EXPECT_EQ(flow->DialState(), 4);
}

TEST_F(DialFlow, HangUpAndCancel)
{
    Calling();
    EXPECT_EQ(flow->HangUp(), 1);
    EXPECT_EQ(flow->DialState(), 4);
    // The engine is asked exactly once, and for the session of this call.
    EXPECT_EQ(engine->Hooks(), std::vector<LONG> {3});
    EXPECT_THAT(Posted(), testing::ElementsAreArray(Are({State(4)})));
    // State 4 means ended, not idle, yet it no longer counts as dialling.
    EXPECT_FALSE(flow->IsDialing());
}

TEST_F(DialFlow, PagesWithoutAKeyReceiveNothing)
{
    // statuses 4 and 6 have no notify key: the records are not left behind (the leak check)
    EXPECT_EQ(flow->StartDial(L"1", 4), 0);
    // A one-character number posts a state and an error to a page that has a key, so an empty log
    // here really shows that the records were dropped.
    EXPECT_EQ(flow->StartDial(L"1", 6), 0);
    EXPECT_TRUE(Posted().empty());
    // a page that went away: nothing arrives, nothing is left behind
    spies.Destroy(QD_KEY_DIAL_BUSY);
    EXPECT_EQ(flow->StartDial(L"1", 2), 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(DialFlow, ShortMessages)
{
    // The placeholder in braces goes to the service as it stands; the flow does not fill it in.
    EXPECT_EQ(flow->SendMsg(L"13800138000", L"{name}您好"), 1);
    EXPECT_EQ(flow->SendMsg(L"13900000001", L"再见"), 1);
    auto sent = msg->Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].org, 2001);
    EXPECT_EQ(sent[0].billOrg, 2001);
    EXPECT_EQ(sent[0].number, L"13800138000");
    EXPECT_EQ(sent[0].text, L"{name}您好");
    EXPECT_EQ(sent[0].id.size(), 32u);
    EXPECT_EQ(sent[0].fixTime, 0);
    EXPECT_TRUE(sent[0].fixedTimeNull);
    EXPECT_EQ(sent[0].toUser, 0);
    // Messages have their own cookie count, which starts at 1 and is separate from the 10001 of
    // the dials.
    EXPECT_EQ(sent[0].cookie, 1u);
    EXPECT_EQ(sent[1].cookie, 2u);
}

// It stays outside the fixture because the fixture registers the services this test must do
// without.
TEST(DialFlowAlone, WithoutServicesTheStepsFailAsTheyShould)
{
    Spies spies;
    CDialFlow flow([] { return ULONGLONG(0); });
    flow.Init(); // nothing registered: no engine, no services
    flow.SetNotifyWnd(spies.Window(QD_KEY_DIAL_UNDIAL), QD_KEY_DIAL_UNDIAL);
    EXPECT_EQ(flow.HangUp(), 1);
    EXPECT_EQ(flow.SendMsg(L"13800138000", L"x"), 1);
    Spies::Pump(30);
    // Hanging up reports 1 and posts the ended state even without an engine. The short message
    // also reports 1, but leaves no record.
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_DIAL_UNDIAL, WM_QD_DIAL_UPDATE_STATE, 0, 4}}));
}

TEST(DialFlowMsgId, ThirtyTwoDigitsEveryTime)
{
    // One id proves little, as a wrong length may come up only now and then. Length and digits are
    // checked here, not that the ids differ.
    for (int i = 0; i < 10000; ++i) {
        std::wstring id = CDialFlow::CreateMsgId();
        ASSERT_EQ(id.size(), 32u) << i;
        for (wchar_t c : id)
            ASSERT_TRUE(c >= L'0' && c <= L'9') << i;
    }
}

} // namespace
