// The login process of the layer's COM object over the scripted protocol, answered from a
// second thread.
#include "layer_fixture.h"

using namespace vlautest;

namespace {

using Step = std::pair<LONG, USHORT>;

class LoginTest : public LayerTest {};

// The plain successful case: the last organisation is listed and enabled, so every pull is made
// once and all later pulls use 20001.
TEST_F(LoginTest, FullLoginPullsInOrderAndGoesOnline)
{
    ScriptAccount({});
    Start();
    EXPECT_EQ(State(), VLPROTOLAY_WORKMODE_STARTED);
    ASSERT_EQ(Login(), S_OK);
    ASSERT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE));
    ProtoScript::Get().WaitIdle();

    // Compares the filtered calls with the full order, so a missing, repeated or reordered pull
    // fails here.
    EXPECT_EQ(Only(ProtoScript::Get().Methods(), PullOrder()), PullOrder());
    for (const auto& call : ProtoScript::Get().Calls()) {
        if (call.method == "GetUserDetail" || call.method == "GetOrgBalance") {
            EXPECT_EQ(call.org, 20001);
        }
        // These three are left out of the check. Pull answers are matched to their request by
        // cookie, so a pull must carry one that is not 0.
        if (call.method != "Login" && call.method != "StartProto" && call.method != "SetLogDirectPath") {
            EXPECT_NE(call.cookie, 0u) << call.method;
        }
    }
    // Ten steps: the login (1), the eight pulls, and the finish (11). The organisation list is
    // step 4 and the last organisation step 3, so 4 comes before 3 by intention.
    EXPECT_EQ(Steps(eALayer_Event_LoginProcess),
        (std::vector<Step> {{1, 0}, {4, 0}, {3, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}}));
    // Index 0 is the login step and carries the user id; index 2 is the last-organisation step and
    // carries its id. The list step between them passes a variant that is present but empty.
    auto process = Of(LayerEv::Service, eALayer_Event_LoginProcess);
    EXPECT_EQ(process[0].wvt, VT_I8);
    EXPECT_EQ(process[0].wval, 10086001);
    EXPECT_EQ(process[2].wval, 20001);
    EXPECT_EQ(process[1].wvt, VT_EMPTY);
    EXPECT_FALSE(process[1].wNull);
    auto results = Of(LayerEv::Result, eALayer_Action_Login);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, 0);
    EXPECT_EQ(State(), VLPROTOLAY_WORKMODE_AUTHENTICATED | VLPROTOLAY_WORKMODE_ONLINE);

    LONGLONG org = 0;
    m_utility->GetIdentify(&org);
    EXPECT_EQ(org, 20001);
    ExpectCallServer(m_agent, L"vm20001", 5060);
    CComBSTR email;
    m_utility->GetUserRegisterEmail(&email);
    EXPECT_EQ(email.str(), L"") << "the registered e-mail comes from the personal organisation's detail only";

    // No secret reaches the log: neither the password digest nor a call-server password.
    std::string log = ReadLayerLog();
    EXPECT_EQ(log.find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(log.find("xrc-2024"), std::string::npos);
    EXPECT_NE(log.find("开始登录"), std::string::npos);
}

TEST_F(LoginTest, LoginAnsweredOnTheCallersThread)
{
    // Every answer comes back inside the request that asked for it: the process runs to its
    // end within the Login call.
    ScriptAccount({});
    // Each answer now re-enters the layer from inside its own request, so a non-recursive lock
    // held across a send could hang here. No wait is needed after Login for the same reason.
    ProtoScript::Get().SetInline(true);
    Start();
    ASSERT_EQ(Login(), S_OK);
    EXPECT_EQ(State(), VLPROTOLAY_WORKMODE_AUTHENTICATED | VLPROTOLAY_WORKMODE_ONLINE);
    EXPECT_EQ(Only(ProtoScript::Get().Methods(), PullOrder()), PullOrder());
    // at(0) throws when there is no result, which fails the test instead of reading past the end.
    EXPECT_EQ(Of(LayerEv::Result, eALayer_Action_Login).at(0).code, 0);
}

struct LoginAnswerCase {
    SHORT result;
    // What the layer reports for `result`, in the login step and, when the login ends, in the
    // final result.
    USHORT code;
    bool goesOn;          // the pulls follow
    ULONG stateBits;      // bits set right after the answer
    bool userIdInEvent;
};

// Runs one login per table row, each with a fresh agent from the base fixture.
class LoginAnswerTest : public LayerTest, public ::testing::WithParamInterface<LoginAnswerCase> {};

TEST_P(LoginAnswerTest, ResultCodesAndStateBits)
{
    const LoginAnswerCase& c = GetParam();
    Account a;
    a.loginResult = c.result;
    ScriptAccount(a);
    // Nothing after the login answer is answered: the state is the answer's alone.
    for (const auto& m : PullOrder())
        ProtoScript::Get().Silence(m);
    Start();
    ASSERT_EQ(Login(), S_OK);
    // The login step is the first process event, so waiting for any event of this type is enough.
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.type == eALayer_Event_LoginProcess; }));
    ProtoScript::Get().WaitIdle();

    auto process = Of(LayerEv::Service, eALayer_Event_LoginProcess);
    ASSERT_GE(process.size(), 1u);
    EXPECT_EQ(process[0].action, eALayer_Action_Login);
    EXPECT_EQ(process[0].code, c.code);
    EXPECT_EQ(process[0].wvt, c.userIdInEvent ? VT_I8 : VT_EMPTY);
    if (c.userIdInEvent) {
        EXPECT_EQ(process[0].wval, 10086001);
    }
    EXPECT_EQ(ProtoScript::Get().Count("GetOrgList"), c.goesOn ? 1u : 0u);
    // The LOGIN bit is masked out because it is still set while the process goes on or is parked;
    // only the remaining bits are compared.
    EXPECT_EQ(State() & ~VLPROTOLAY_WORKMODE_LOGIN, c.stateBits) << "0x800 is cleared once the answer is handled";

    LONGLONG user = 0;
    m_utility->GetUserId(&user);
    // Result 6 shows the difference: the process goes on, yet no user id is stored.
    EXPECT_EQ(user, c.result == 0 || c.result == 5 ? 10086001 : 0) << "only 0 and 5 store the login data";

    // Leaves the five rows that end the login; 0 and 6 go on, and 5 is parked with code 512. The
    // closing step always reports 0xFFFF, so the real reason is found in the first step and in the
    // result event.
    if (!c.goesOn && c.code != 512) {
        EXPECT_EQ(Steps(eALayer_Event_LoginProcess), (std::vector<Step> {{1, c.code}, {11, 0xFFFF}}));
        auto results = Of(LayerEv::Result, eALayer_Action_Login);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].code, c.code);
        EXPECT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_STARTED));
        EXPECT_EQ(State(), 0u);
    }
}

// Small server results are mapped to layer codes: 1 becomes 514, 3 becomes 516, 10 becomes 274 and
// 11 becomes 273. A 275 passes through with its number unchanged.
INSTANTIATE_TEST_SUITE_P(Answers, LoginAnswerTest,
    ::testing::Values(LoginAnswerCase {0, 0, true, VLPROTOLAY_WORKMODE_AUTHENTICATED, true},
        // 5: accepted, but the IVR data must be completed first; the process parks.
        LoginAnswerCase {5, 512, false, VLPROTOLAY_WORKMODE_AUTHENTICATED | VLPROTOLAY_WORKMODE_IVRREGISTER, true},
        // 6: the hard-seat registration is reported and the process goes on.
        LoginAnswerCase {6, 513, true, VLPROTOLAY_WORKMODE_HARDSEATREGISTER, false},
        LoginAnswerCase {1, 514, false, 0, false}, LoginAnswerCase {3, 516, false, 0, false},
        LoginAnswerCase {10, 274, false, 0, false}, LoginAnswerCase {11, 273, false, 0, false},
        LoginAnswerCase {275, 275, false, 0, false}));

TEST_F(LoginTest, IvrRegistrationParksTheLoginUntilTheDataAreCompleted)
{
    Account a;
    a.loginResult = 5;
    ScriptAccount(a);
    ProtoScript::Get().On("CompleteIVRInfo", [](FakeProto& p, const ProtoCall& c) {
        tagVLAPCompleteIVRInfoResponse r {0};
        p.Fire(&_IVLAuthProtocolEvents::OnIVRInfoCompleteResponse, r, c.cookie);
    });
    Start();
    // Drops the work-state event raised by Start, so the check below can prove that a parked login
    // raises none.
    m_sink.Clear();
    ASSERT_EQ(Login(), S_OK);
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.action == eALayer_Action_InitFinished; }));
    ProtoScript::Get().WaitIdle();
    // The process reports its finish with 0xFFFF although it is only parked; the LOGIN bit, still
    // set, tells the two apart.
    EXPECT_EQ(Steps(eALayer_Event_LoginProcess), (std::vector<Step> {{1, 512}, {11, 0xFFFF}}));
    EXPECT_TRUE(Of(LayerEv::Service, eALayer_Event_MWorkState).empty());
    EXPECT_TRUE(State() & VLPROTOLAY_WORKMODE_LOGIN);

    CComBSTR name(L"张伟");
    CComBSTR mail(L"zhangwei@mail.example");
    // Starts with a value no answer uses, so that the 0 afterwards proves the call wrote it.
    USHORT code = 0xABCD;
    EXPECT_EQ(m_agent->CompleteIVRInfo(name, mail, &code), S_OK);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE));
    EXPECT_EQ(ProtoScript::Get().Calls("CompleteIVRInfo")[0].text1, L"张伟");
    // The pulls begin only after the data are accepted, and just once.
    EXPECT_EQ(ProtoScript::Get().Count("GetOrgList"), 1u);
}

// The layer's result codes reach the main program through the service manager unchanged,
// and the main program acts on their numbers (0xFFFF, 512, 546, 547 ...): the names keep them.
TEST(LayerResultCodes, NamesKeepTheNumbersTheMainProgramReads)
{
    // The macro puts each name in twice, as text for the failure message and as its value, next to
    // the expected number. A new code needs its own row.
    const struct {
        const char* name;
        unsigned value;
        unsigned number;
    } kCodes[] = {
#define VL_LAYER_CODE(name, number) {#name, name, number}
        VL_LAYER_CODE(ALAYER_ERROR_SUCCESS, 0),
        VL_LAYER_CODE(ALAYER_ERROR_FAILED, 0xFFFF),
        VL_LAYER_CODE(ALAYER_ERROR_LINKBREAK, 258),
        VL_LAYER_CODE(ALAYER_ERROR_TIMEOUT, 272),
        VL_LAYER_CODE(ALAYER_ERROR_UNKNOWNRESULT, 273),
        VL_LAYER_CODE(ALAYER_ERROR_SERVERERROR, 274),
        VL_LAYER_CODE(ALAYER_ERROR_LOCATEFAILED, 275),
        VL_LAYER_CODE(ALAYER_ERROR_IVRREGISTER, 512),
        VL_LAYER_CODE(ALAYER_ERROR_HARDSEATREGISTER, 513),
        VL_LAYER_CODE(ALAYER_ERROR_PASSWORD, 514),
        VL_LAYER_CODE(ALAYER_ERROR_ACCOUNTDISABLED, 515),
        VL_LAYER_CODE(ALAYER_ERROR_REGMOBILE, 516),
        VL_LAYER_CODE(ALAYER_ERROR_REGEMAIL, 517),
        VL_LAYER_CODE(ALAYER_ERROR_PULLGIVENUP, 518),
        VL_LAYER_CODE(ALAYER_ERROR_LASTORG, 519),
        VL_LAYER_CODE(ALAYER_ERROR_IVRNOTNEEDED, 546),
        VL_LAYER_CODE(ALAYER_ERROR_IVREMAILUSED, 547),
#undef VL_LAYER_CODE
    };
    for (const auto& c : kCodes)
        EXPECT_EQ(c.value, c.number) << c.name;
}

TEST_F(LoginTest, CompleteIvrInfoResults)
{
    // No login is in progress: the call needs only a started layer. Answer 2 comes back as 546,
    // with S_FALSE because the data were not accepted.
    Start();
    ProtoScript::Get().On("CompleteIVRInfo", [](FakeProto& p, const ProtoCall& c) {
        tagVLAPCompleteIVRInfoResponse r {2};
        p.Fire(&_IVLAuthProtocolEvents::OnIVRInfoCompleteResponse, r, c.cookie);
    });
    CComBSTR name(L"张伟");
    USHORT code = 0;
    EXPECT_EQ(m_agent->CompleteIVRInfo(name, name, &code), S_FALSE);
    EXPECT_EQ(code, 546);

    // Refuse makes the sending itself fail, so no answer is waited for and the code is the general
    // 0xFFFF.
    ProtoScript::Get().Refuse("CompleteIVRInfo");
    EXPECT_EQ(m_agent->CompleteIVRInfo(name, name, &code), S_FALSE);
    EXPECT_EQ(code, 0xFFFF) << "a request that could not be sent";
    EXPECT_NE(ReadLayerLog().find("完善IVR注册资料请求失败"), std::string::npos);
}

TEST_F(LoginTest, DisabledOrMissingLastOrgFallsBackToThePersonalOrg)
{
    struct Case {
        const char* name;
        SHORT status;
        bool listed;
    };
    // Three status values other than 1, and one last organisation that the list does not contain;
    // all four must lead to organisation 0.
    for (Case c : {Case {"status 2", 2, true}, Case {"status 3", 3, true}, Case {"status -1", -1, true},
             Case {"not listed", 1, false}}) {
        SCOPED_TRACE(c.name);
        // Each pass needs a clean script, an empty sink and, through the stop at the end, an empty
        // store; items still cached would not be pulled again.
        ProtoScript::Get().Reset();
        m_sink.Clear();
        Account a;
        a.lastOrgStatus = c.status;
        a.listLastOrg = c.listed;
        LoginOnline(a);
        // Starts at -1, so that 0 shows the personal organisation was really returned.
        LONGLONG org = -1;
        m_utility->GetIdentify(&org);
        EXPECT_EQ(org, 0);
        auto details = ProtoScript::Get().Calls("GetUserDetail");
        ASSERT_EQ(details.size(), 1u);
        // The fallback is decided before the detail pulls, so they already ask for organisation 0
        // and 20001 is never asked for.
        EXPECT_EQ(details[0].org, 0);
        EXPECT_EQ(ProtoScript::Get().Calls("GetOrgBalance")[0].org, 0);
        CComBSTR email;
        m_utility->GetUserRegisterEmail(&email);
        // Filled here because the detail belongs to the personal organisation; after a login to
        // 20001 it stays empty.
        EXPECT_EQ(email.str(), L"zhangwei@mail.example");
        m_agent->StopAuthLayer();
    }
}

TEST_F(LoginTest, PullThatSucceedsWithoutItsItemIsGivenUpAfterThreeRequests)
{
    for (const char* method : {"GetUserDetail", "GetSeatPhoneList", "PullXrcDistributeServer", "GetOrgBalance"}) {
        SCOPED_TRACE(method);
        ProtoScript::Get().Reset();
        m_sink.Clear();
        Account a;
        // The answer succeeds but names organisation 99999, so the item for 20001 is still missing
        // and the layer asks again. After the third request it gives up with 518.
        a.wrongOrg.insert(method);
        ScriptAccount(a);
        Start();
        // Start raises a work-state event of its own, which could end the wait below before the
        // login has failed.
        m_sink.Clear();
        ASSERT_EQ(Login(), S_OK);
        ASSERT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_STARTED));
        ProtoScript::Get().WaitIdle();
        EXPECT_EQ(ProtoScript::Get().Count(method), 3u);
        auto results = Of(LayerEv::Result, eALayer_Action_Login);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].code, 518);
        // The closing step carries only the general failure; 518 appears in the login result.
        EXPECT_EQ(Steps(eALayer_Event_LoginProcess).back(), (Step {11, 0xFFFF}));
        EXPECT_FALSE(State() & (VLPROTOLAY_WORKMODE_LOGIN | VLPROTOLAY_WORKMODE_ONLINE));
        m_agent->StopAuthLayer();
    }
}

TEST_F(LoginTest, FailedPullEndsTheLoginWithItsMappedCode)
{
    struct Case {
        const char* method;
        SHORT result;
        LONG step;
        USHORT code;
    };
    // The mapping depends on the pull: result 2 becomes 273 for the call-server account but 0xFFFF
    // for the server address. Results such as 258 and 272 keep their number.
    const Case cases[] = {
        {"GetOrgList", 258, eALayer_Action_PullOrgList, 258},
        {"GetCurrentOrg", 1, eALayer_Action_PullLastOrg, 519},
        {"GetUserDetail", 10, eALayer_Action_PullOrgLADetail, 274},
        {"PullXrcDistributeAccountAndPsw", 2, eALayer_Action_PullXrcAccountList, 273},
        {"PullXrcDistributeServer", 2, eALayer_Action_PullXrcIPAddrList, 0xFFFF},
        {"GetOrgBalance", 272, eALayer_Action_PullOrgBalance, 272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        ProtoScript::Get().Reset();
        m_sink.Clear();
        Account a;
        a.results[c.method] = c.result;
        ScriptAccount(a);
        Start();
        m_sink.Clear();
        ASSERT_EQ(Login(), S_OK);
        ASSERT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_STARTED));
        auto steps = Steps(eALayer_Event_LoginProcess);
        ASSERT_GE(steps.size(), 2u);
        // The last step is the finish, so the failed pull is the one before it. With GetOrgList
        // failing, the steps are login, list and finish, and index 1 is read.
        EXPECT_EQ(steps[steps.size() - 2], (Step {c.step, c.code}));
        EXPECT_EQ(Of(LayerEv::Result, eALayer_Action_Login).at(0).code, c.code);
        // Only a successful answer without its item is asked for again, up to three times; a
        // failure code ends the login at once.
        EXPECT_EQ(ProtoScript::Get().Count(c.method), 1u) << "a failed answer is not retried";
        m_agent->StopAuthLayer();
    }
}

TEST_F(LoginTest, LoginRefusals)
{
    // Before StartAuthLayer there is no protocol object: the login cannot be sent.
    EXPECT_EQ(Login(), S_FALSE);
    auto process = Of(LayerEv::Service, eALayer_Event_LoginProcess);
    ASSERT_EQ(process.size(), 1u);
    // No answer was received, so the step has no user id and the argument itself is null.
    EXPECT_TRUE(process[0].wNull);
    EXPECT_EQ(process[0].action, eALayer_Action_Login);
    EXPECT_EQ(process[0].code, 0xFFFF);
    // The LOGIN bit stays set after the failed send, and the login after Start below must still be
    // accepted.
    EXPECT_EQ(State(), VLPROTOLAY_WORKMODE_LOGIN);
    EXPECT_NE(ReadLayerLog().find("登录认证协议模块失败"), std::string::npos);

    // A second login before the first is answered.
    Start();
    // No account is scripted, so this login stays unanswered and the second one meets it in
    // progress.
    ASSERT_EQ(Login(), S_OK);
    EXPECT_EQ(Login(), S_FALSE);
    EXPECT_EQ(ProtoScript::Get().Count("Login"), 1u);
    EXPECT_NE(ReadLayerLog().find("已经处于认证、认证中、在线状态中的一种状态"), std::string::npos);
}

TEST_F(LoginTest, StartingTwiceOnlyReportsTheState)
{
    Start();
    Start();
    // The second start sends nothing to the protocol but still raises a work-state event, hence
    // one call and two events.
    EXPECT_EQ(ProtoScript::Get().Count("StartProto"), 1u);
    EXPECT_EQ(Of(LayerEv::Service, eALayer_Event_MWorkState).size(), 2u);
    auto start = ProtoScript::Get().Calls("StartProto").at(0);
    EXPECT_EQ(start.text1, L"127.0.0.2");
    EXPECT_EQ(start.id, 8001);
    EXPECT_EQ(ProtoScript::Get().Calls("SetLogDirectPath").at(0).text1, LogFolder().wstring());
}

TEST_F(LoginTest, ProtocolThatCannotBeCreatedFailsTheStart)
{
    // Nothing stands in for the protocol class, and no real one is registered here.
    m_fakeClass.Revoke();
    tagVLALayerServerInfoArray none {0, nullptr};
    EXPECT_EQ(m_agent->StartAuthLayer(&none), S_FALSE);
    EXPECT_EQ(State(), 0u);
    // A start that fails reports no work state, so a listener learns of it only through the return
    // value.
    EXPECT_TRUE(Of(LayerEv::Service, eALayer_Event_MWorkState).empty());
    EXPECT_NE(ReadLayerLog().find("启动认证模块失败"), std::string::npos);
    m_fakeClass.Register();
    // The same agent must start normally after the failure, once the class can be created again.
    Start();
}

TEST_F(LoginTest, LogoutAndStop)
{
    LoginOnline();
    EXPECT_EQ(m_agent->Logout(), S_OK);
    // No answer to the logout is scripted, so the state stays at LOGOUT and the other bits are
    // gone.
    EXPECT_EQ(State(), VLPROTOLAY_WORKMODE_LOGOUT);
    EXPECT_EQ(ProtoScript::Get().Calls("Logout").at(0).cookie, 0u);
    EXPECT_EQ(ProtoScript::Get().Count("DisConnectServer"), 1u);

    // Logged in again after a logout, the cached items are still loaded: only the last
    // organisation is pulled before the layer is online.
    ProtoScript::Get().Reset();
    // The reset removed the responders along with the recorded calls, so the account has to be
    // scripted again.
    ScriptAccount({});
    m_sink.Clear();
    ASSERT_EQ(Login(), S_OK);
    ASSERT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE));
    EXPECT_EQ(Only(ProtoScript::Get().Methods(), PullOrder()), (std::vector<std::string> {"GetCurrentOrg"}));

    // Stopping while online logs out first and closes at once, whatever the logout answers.
    ProtoScript::Get().Reset();
    m_sink.Clear();
    EXPECT_EQ(m_agent->StopAuthLayer(), S_OK);
    // The first disconnect belongs to the logout and the second to the stop, which sends its own
    // before it stops the protocol.
    EXPECT_EQ(ProtoScript::Get().Methods(),
        (std::vector<std::string> {"Logout", "DisConnectServer", "DisConnectServer", "StopProto"}));
    EXPECT_EQ(State(), 0u);
    EXPECT_TRUE(m_sink.WaitWorkState(0));
    LONGLONG org = -1;
    m_utility->GetIdentify(&org);
    EXPECT_EQ(org, 0) << "the store is cleared";
}

TEST_F(LoginTest, LogoutWithoutAProtocolObject)
{
    // With nothing to log out from, the call succeeds and sets the state but sends nothing.
    EXPECT_EQ(m_agent->Logout(), S_OK);
    EXPECT_EQ(State(), VLPROTOLAY_WORKMODE_LOGOUT);
    EXPECT_EQ(ProtoScript::Get().Count("Logout"), 0u);

    Start();
    ProtoScript::Get().Refuse("Logout");
    EXPECT_EQ(m_agent->Logout(), S_FALSE);
    EXPECT_EQ(ProtoScript::Get().Count("DisConnectServer"), 0u) << "a logout that failed does not disconnect";
}

TEST_F(LoginTest, AnswerArrivingDuringLogoutEndsIt)
{
    ScriptAccount({});
    // Holds the login at its first pull, so the logout begins while a request is open.
    ProtoScript::Get().Silence("GetOrgList");
    Start();
    ASSERT_EQ(Login(), S_OK);
    // Makes sure the request has been recorded; its cookie is needed for the late answer below.
    ASSERT_TRUE(ProtoScript::Get().WaitCalls("GetOrgList", 1));
    m_agent->Logout();
    // The organisation list answered now belongs to the logout.
    ProtoCall pull = ProtoScript::Get().Calls("GetOrgList").at(0);
    ProtoScript::Get().Post([pull] {
        tagVLAPOrgListResponse r {0, {0, nullptr}};
        ProtoScript::Get().Current()->Fire(&_IVLAuthProtocolEvents::OnPullOrgListResponse, r, pull.cookie);
    });
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.type == eALayer_Event_LogoutProcess; }));
    ASSERT_TRUE(m_sink.WaitWorkState(0));
    // The answer is reported under the logout process with the action of the list pull (4); it
    // does not continue the login.
    EXPECT_EQ(Steps(eALayer_Event_LogoutProcess), (std::vector<Step> {{4, 0}}));
    EXPECT_EQ(State(), 0u);
}

} // namespace
