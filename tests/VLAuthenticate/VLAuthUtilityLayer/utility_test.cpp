// Waited calls, asynchronous requests and the account's data through IVLAuthUtility.
#include "layer_fixture.h"
#include "VLAuthUtilityLayer_records.h"

using namespace vlautest;

namespace {

using Step = std::pair<LONG, USHORT>;

class UtilityTest : public LayerTest {
protected:
    // Scripts the answer to the mobile detail request, optionally late. The delay is captured by
    // value because the handler runs after this method has returned, and the answer repeats the
    // request's cookie so that it can be matched to its call.
    void ScriptMobileDetail(int delayMs)
    {
        ProtoScript::Get().On("PullMobilePhoneDetail", [delayMs](FakeProto& p, const ProtoCall& c) {
            if (delayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            tagVLAPMobileDetailResponse r {};
            r.MobileDetail.llMobilePrex = 1382345;
            r.MobileDetail.pstrProvinceName = W(L"广东");
            r.MobileDetail.pstrCityName = W(L"深圳");
            p.Fire(&_IVLAuthProtocolEvents::OnPullMobileDetailResponse, r, c.cookie);
        });
    }
};

TEST_F(UtilityTest, MobileDetailAnsweredInTime)
{
    Start();
    ScriptMobileDetail(0);
    CComBSTR number(L"13823456789");
    tagVLALayerMobileDetail detail {};
    ASSERT_EQ(m_agent->GetMobilePhoneDetail(number, &detail), S_OK);
    EXPECT_EQ(detail.llMobilePrex, 1382345);
    EXPECT_STREQ(detail.pstrCityName, L"深圳");
    // The scripted answer leaves this field null, and the copy keeps it null instead of turning it
    // into an empty string.
    EXPECT_EQ(detail.pstrBossType, nullptr);
    // The strings in the detail are copies owned by the caller, so each one that was filled has to
    // be released here.
    CoTaskMemFree(detail.pstrProvinceName);
    CoTaskMemFree(detail.pstrCityName);
    EXPECT_EQ(ProtoScript::Get().Calls("PullMobilePhoneDetail").at(0).text1, L"13823456789");
    EXPECT_TRUE(Of(LayerEv::Result, eALayer_Action_PullMobileDetail).empty()) << "a waited request raises nothing";
}

TEST_F(UtilityTest, MobileDetailGivesUpAfterThreeSecondsAndTheLateAnswerRaisesNothing)
{
    Start();
    // Half a second longer than the layer waits, so the answer arrives when nobody is waiting for
    // it any more.
    ScriptMobileDetail(3500);
    CComBSTR number(L"13823456789");
    tagVLALayerMobileDetail detail {};
    const DWORD begin = GetTickCount();
    EXPECT_EQ(m_agent->GetMobilePhoneDetail(number, &detail), S_FALSE);
    const DWORD waited = GetTickCount() - begin;
    // The lower bound leaves room for the coarse steps of GetTickCount. The upper bound lies below
    // the 3500 ms of the answer, so passing it means the call ended by its own timeout and not
    // because the answer came.
    EXPECT_GE(waited, 2900u);
    EXPECT_LT(waited, 3400u) << "the wait is 3 seconds, not 30";
    EXPECT_EQ(detail.pstrCityName, nullptr);
    // Lets the late answer be delivered before the sink is checked. Without this the check could
    // pass simply because the answer was still on its way.
    ProtoScript::Get().WaitIdle();
    EXPECT_TRUE(Of(LayerEv::Result, eALayer_Action_PullMobileDetail).empty());
    EXPECT_NE(ReadLayerLog().find("查询手机号码详情请求超时"), std::string::npos);
}

TEST_F(UtilityTest, WaitedCallAnsweredBeforeTheWaitBegins)
{
    Start();
    // Inline mode fires the answer from within the send, before the caller starts to wait. The
    // layer has to remember that the answer came, or the call would sit out its whole timeout.
    ProtoScript::Get().SetInline(true);
    ProtoScript::Get().On("PullSMMaxLength", [](FakeProto& p, const ProtoCall& c) {
        // The leading 0 is the result, and the four lengths follow in the order of the getter's
        // output parameters.
        tagVLAPPullSMMaxLengthResponse r {0, 70, 160, 70, 350};
        p.Fire(&_IVLAuthProtocolEvents::OnSMessageMaxLenResponse, r, c.cookie);
    });
    USHORT single = 0, english = 0, mixed = 0, longest = 0;
    const DWORD begin = GetTickCount();
    ASSERT_EQ(m_agent->GetSMMaxLength(&single, &english, &mixed, &longest), S_OK);
    EXPECT_LT(GetTickCount() - begin, 1000u);
    EXPECT_EQ(single, 70);
    EXPECT_EQ(english, 160);
    EXPECT_EQ(mixed, 70);
    EXPECT_EQ(longest, 350);
    // Loaded now: answered from the store.
    ASSERT_EQ(m_agent->GetSMMaxLength(&single, &english, &mixed, &longest), S_OK);
    // Two calls were made but one request was sent, so the second call was served from what the
    // first had loaded.
    EXPECT_EQ(ProtoScript::Get().Count("PullSMMaxLength"), 1u);
}

TEST_F(UtilityTest, GettersThatLoadTheirItem)
{
    LoginOnline();
    // Clears the calls made by the login, so the counts at the end cover the getters alone.
    ProtoScript::Get().Reset();
    ScriptAccount({});
    // The second organisation's lists are not loaded yet: the getters ask, then copy.
    tagVLALayerLADetail detail {};
    ASSERT_EQ(m_utility->GetUserDetail(20002, &detail), S_OK);
    EXPECT_EQ(detail.llOrgId, 20002);
    EXPECT_EQ(detail.llUserId, 10086001);
    EXPECT_STREQ(detail.pstrName, L"张伟");
    // The detail holds several allocated strings, so it is released through the layer's helper and
    // not field by field.
    vlau::FreeLayerDetail(&detail);
    tagVLALayerPhoneArray seats {};
    ASSERT_EQ(m_utility->GetSeatPhoneList(20002, &seats), S_OK);
    EXPECT_EQ(seats.nSize, 2);
    // One release is enough for the whole list: the phone number is stored inside the node and not
    // behind a pointer.
    CoTaskMemFree(seats.pArray);
    tagVLALayerOutPhoneArray outs {};
    ASSERT_EQ(m_utility->GetOutPhoneList(20002, &outs), S_OK);
    EXPECT_EQ(outs.nSize, 2) << "the listed number and the hidden entry";
    CoTaskMemFree(outs.pArray);
    tagVLALayerPhoneArray receivers {};
    ASSERT_EQ(m_utility->GetOrgUPSMRecvMobile(20002, &receivers), S_OK);
    ASSERT_EQ(receivers.nSize, 1);
    EXPECT_EQ(receivers.pArray[0].llMainKeyId, 30001);
    CoTaskMemFree(receivers.pArray);
    // One request per list. The receivers were read after the seat phones and did not cause the
    // seat list to be pulled a second time.
    for (const char* m : {"GetUserDetail", "GetSeatPhoneList", "GetOutPhoneList"})
        EXPECT_EQ(ProtoScript::Get().Count(m), 1u) << m;

    // Refusals: a negative id, an unknown organisation.
    EXPECT_EQ(m_utility->GetSeatPhoneList(-1, &seats), S_FALSE);
    EXPECT_EQ(m_utility->GetOrgDetail(777, nullptr), S_FALSE);
    tagVLALayerOrgDetail org {};
    EXPECT_EQ(m_utility->GetOrgDetail(777, &org), S_FALSE);
    // Id 0 is a valid organisation, the personal one, so it must not be treated as missing or
    // unknown in the way -1 and 777 are.
    ASSERT_EQ(m_utility->GetOrgDetail(0, &org), S_OK);
    EXPECT_STREQ(org.pstrName, L"个人");
    CoTaskMemFree(org.pstrName);
    CoTaskMemFree(org.pstrShortName);
    USHORT size = 0;
    ASSERT_EQ(m_utility->GetOrgSize(&size), S_OK);
    EXPECT_EQ(size, 3);
}

TEST_F(UtilityTest, ListsAreNotServedWhileAProcessRuns)
{
    ScriptAccount({});
    // Leaves the organisation list unanswered, which holds the login process open for the rest of
    // the test.
    ProtoScript::Get().Silence("GetOrgList");
    Start();
    ASSERT_EQ(Login(), S_OK);
    // Login returns S_OK once the process has started. Waiting for this call makes sure the
    // process has really reached the silent request before the getters are tried.
    ASSERT_TRUE(ProtoScript::Get().WaitCalls("GetOrgList", 1));
    tagVLALayerPhoneArray seats {};
    EXPECT_EQ(m_utility->GetSeatPhoneList(0, &seats), S_FALSE);
    tagVLALayerOutPhoneArray outs {};
    EXPECT_EQ(m_utility->GetOutPhoneList(0, &outs), S_FALSE);
    // The getters refuse without sending anything, so they cannot interfere with the pulls of the
    // running process.
    EXPECT_EQ(ProtoScript::Get().Count("GetSeatPhoneList"), 0u);
}

TEST_F(UtilityTest, AreaCodeIsAskedOnceWhateverTheFirstRequestGave)
{
    Start();
    ProtoScript::Get().Refuse("GetAreaCode");
    CComBSTR area;
    EXPECT_EQ(m_utility->GetAreaCode(&area), S_FALSE);
    ProtoScript::Get().Refuse("GetAreaCode", false);
    // Sending would work now, but the layer does not ask again: it succeeds with the empty value
    // it holds. A refused call is recorded too, so the count of 1 below is the first attempt.
    EXPECT_EQ(m_utility->GetAreaCode(&area), S_OK);
    EXPECT_EQ(area.str(), L"");
    EXPECT_EQ(ProtoScript::Get().Count("GetAreaCode"), 1u);
}

TEST_F(UtilityTest, PhonePermissionsAreAskedOnlyWhenNotBothGranted)
{
    LoginOnline();
    // 9 is a value no permission takes, so it shows whether the getter wrote to its outputs.
    USHORT answer = 9, exclusive = 9;
    ASSERT_EQ(m_utility->GetPhoneOPPermission(&answer, &exclusive), S_OK);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(exclusive, 1);
    EXPECT_EQ(ProtoScript::Get().Count("PullPhoneOPPermission"), 0u);

    // The server takes the exclusive-phone permission away: asked again, nothing written.
    auto answerWith = [](FakeProto& p, ULONG cookie) {
        // Result 0, answer permission 1, exclusive permission 0, for organisation 20001.
        tagVLAPPhoneOPPermissionResponse r {0, 1, 0, 20001};
        p.Fire(&_IVLAuthProtocolEvents::OnPullPhoneOPPermissionResponse, r, cookie);
    };
    // Sent with cookie 0 because no request is behind it: this is the server's own notice. The
    // wait that follows makes sure it is stored before the getter runs.
    ProtoScript::Get().Post([answerWith] { answerWith(*ProtoScript::Get().Current(), 0); });
    ProtoScript::Get().WaitIdle();
    ProtoScript::Get().On(
        "PullPhoneOPPermission", [answerWith](FakeProto& p, const ProtoCall& c) { answerWith(p, c.cookie); });
    answer = exclusive = 9;
    // The request itself succeeds, yet the exclusive permission is still 0, so the getter returns
    // S_FALSE and leaves both outputs at 9.
    EXPECT_EQ(m_utility->GetPhoneOPPermission(&answer, &exclusive), S_FALSE);
    EXPECT_EQ(answer, 9);
    EXPECT_EQ(exclusive, 9);
    EXPECT_EQ(ProtoScript::Get().Count("PullPhoneOPPermission"), 1u);
}

// One asynchronous request from call to result. The call sends with cookie 77, the answer plays
// the server, and the remaining fields are what the layer must report to the sink.
struct AsyncCase {
    const char* name;
    std::function<HRESULT(IVLAuthLayerAgent*, IVLAuthUtility*)> call;
    const char* method;
    std::function<void(FakeProto&, ULONG)> answer;
    LONG action;
    USHORT code;
    // The second figure reported beside the mapped code. It repeats the server's result in the
    // seat phone row (3), but the area code row expects 0 although the server answered 10.
    SHORT recRet;
    LONGLONG org; // the organisation the request names (0: none)
};

TEST_F(UtilityTest, AsynchronousRequestsAnswerWithTheirMappedCodes)
{
    LoginOnline();
    const AsyncCase cases[] = {
        {"balance and prices", [](IVLAuthLayerAgent* a, IVLAuthUtility*) {
             CComBSTR from(L"075526543200"), to(L"13912345678");
             return a->GetBalancETC(2, from, to, 77);
         },
            "PullBalancETC",
            [](FakeProto& p, ULONG c) {
                tagVLAPPullBalanceEtcResponse r {};
                r.nServiceType = 2;
                r.llBalance = 128800;
                r.llOrgId = 20001;
                p.Fire(&_IVLAuthProtocolEvents::OnPullBalanceETCResponse, r, c);
            },
            eALayer_Action_PullOrgBalanceEtc, 0, 0, 20001},
        {"maximum duration counts result 1 as figures", [](IVLAuthLayerAgent* a, IVLAuthUtility*) {
             CComBSTR from(L"075526543200"), to(L"13912345678");
             return a->GetMaxCallDur(from, to, nullptr, 77);
         },
            "PullMaxCallDur",
            [](FakeProto& p, ULONG c) {
                tagVLAPPullMaxCallDurResponse r {};
                // Result 1 is not an error for this request: it is reported as code 0, and the 1
                // stays visible in recRet.
                r.nRetCode = 1;
                r.llMaxCallDur = 10733;
                p.Fire(&_IVLAuthProtocolEvents::OnPullMaxCallDurResponse, r, c);
            },
            eALayer_Action_PullMaxcalldur, 0, 1, 20001},
        {"short message refused", [](IVLAuthLayerAgent* a, IVLAuthUtility*) {
             tagVLALayerSendSMRequest sm {20001, 20001, W(L"MS1"), W(L"13912345678"), W(L"你好"), 0, nullptr, 5};
             return a->SendSM(&sm, 77);
         },
            "SendSM",
            [](FakeProto& p, ULONG c) {
                // Here the same result 1 is a refusal and becomes 536. The codes are mapped per
                // request, so one shared table for all requests would not do.
                tagVLAPSendSMResponse r {1, nullptr, W(L"敏感词"), W(L"MS1")};
                p.Fire(&_IVLAuthProtocolEvents::OnSendSMSResponse, r, c);
            },
            eALayer_Action_SendSM, 536, 1, 20001},
        {"area code 10 is unknown here", [](IVLAuthLayerAgent*, IVLAuthUtility* u) {
             CComBSTR area(L"020");
             return u->UpdateAreaCode(area, 77);
         },
            "UpdateAreaCode",
            [](FakeProto& p, ULONG c) {
                tagVLAPUpdateAreaCodeResponse r {10, W(L"020")};
                p.Fire(&_IVLAuthProtocolEvents::OnUpdateAreaCodeResponse, r, c);
            },
            eALayer_Action_UpdateDefaultAreaCode, 273, 0, 0},
        {"added seat phone", [](IVLAuthLayerAgent*, IVLAuthUtility* u) {
             tagVLALayerPhoneNode node {};
             // A phone that is not validated is refused before sending, so this flag is needed for
             // the case to reach the server at all.
             node.bValidation = 1;
             node.bBind = 1;
             wcscpy(node.TPhoneNumber, L"13700000000");
             return u->AddSeatPhone(&node, 77);
         },
            "AddSeatPhone",
            [](FakeProto& p, ULONG c) {
                tagVLAPAddSeatPhoneResponse r {3, 0, 20001, {}};
                p.Fire(&_IVLAuthProtocolEvents::OnAddSeatPhoneResponse, r, c);
            },
            eALayer_Action_AddNewSeatPhone, 550, 3, 20001},
    };
    for (const AsyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.Clear();
        // The handler keeps its own copy, since it stays registered in the script after this loop
        // variable is gone.
        auto answer = c.answer;
        ProtoScript::Get().On(c.method, [answer](FakeProto& p, const ProtoCall& call) { answer(p, call.cookie); });
        ASSERT_EQ(c.call(m_agent, m_utility), S_OK);
        ProtoScript::Get().WaitIdle();
        auto results = Of(LayerEv::Result, c.action);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].code, c.code);
        EXPECT_EQ(results[0].cookie, 77u);
        EXPECT_EQ(results[0].action, c.action);
        EXPECT_EQ(results[0].recRet, c.recRet);
        auto sent = ProtoScript::Get().Calls(c.method);
        // The script keeps the calls of the whole test, so the latest one is taken. The area code
        // request names no organisation and is recorded with 0.
        EXPECT_EQ(sent.back().org, c.org) << "requests are made for the current organisation";
    }
}

TEST_F(UtilityTest, RequestsRefusedBeforeSending)
{
    LoginOnline();
    // Bound but not validated: the validation flag alone decides the refusal.
    tagVLALayerPhoneNode unvalidated {};
    unvalidated.bBind = 1;
    EXPECT_EQ(m_utility->AddSeatPhone(&unvalidated, 1), S_FALSE);
    tagVLALayerSendSMRequest noText {20001, 20001, W(L"MS1"), W(L"13912345678"), nullptr, 0, nullptr, 0};
    EXPECT_EQ(m_agent->SendSM(&noText, 1), S_FALSE);
    EXPECT_EQ(m_utility->SwitchSeatPhone(0, 1), S_FALSE);
    // An id that matches none of the loaded seat phones is refused like 0, because the layer has
    // to find the phone before it can send it.
    EXPECT_EQ(m_utility->SwitchSeatPhone(424242, 1), S_FALSE);
    CComBSTR from(L"1");
    // The second number is required. The third argument may be null, as the maximum duration case
    // above shows.
    EXPECT_EQ(m_agent->GetMaxCallDur(from, nullptr, nullptr, 1), S_FALSE);
    for (const char* m : {"AddSeatPhone", "SendSM", "SwitchSeatPhone", "PullMaxCallDur"})
        EXPECT_EQ(ProtoScript::Get().Count(m), 0u) << m;

    // A request the protocol refuses raises nothing and logs the method's text.
    ProtoScript::Get().Refuse("SwitchSeatPhone");
    EXPECT_EQ(m_utility->SwitchSeatPhone(30001, 1), S_FALSE);
    ProtoScript::Get().WaitIdle();
    EXPECT_TRUE(Of(LayerEv::Result, eALayer_Action_SwitchSeatPhone).empty());
    EXPECT_NE(ReadLayerLog().find("切换接听话机请求发送失败"), std::string::npos);
    // The caller gave only the id 30001. The layer looked the phone up and filled in the number,
    // the user and the bind flag, which can be checked because refused calls are recorded as well.
    auto sent = ProtoScript::Get().Calls("SwitchSeatPhone").at(0);
    EXPECT_EQ(sent.phone.bBind, 1);
    EXPECT_EQ(sent.phone.llUserId, 10086001);
    EXPECT_EQ(sent.text1, L"13823456789");
}

TEST_F(UtilityTest, CombinedUpdate)
{
    LoginOnline();
    // Nothing requested (the password part needs both passwords): done within the call.
    tagVLALayerUpdateUDetailAndConfigure onlyOld {};
    onlyOld.pstrOldPassword = W(L"old");
    ASSERT_EQ(m_utility->UpdateUserDetailAndConfigure(&onlyOld, 91), S_OK);
    // Read without waiting: with no step to send, the result is raised before the call returns.
    auto results = Of(LayerEv::Result, eALayer_Action_UpdateLADetailAndConfigure);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, 0);
    EXPECT_EQ(results[0].cookie, 91u);
    EXPECT_EQ(ProtoScript::Get().Count("ModifyPassword"), 0u);
    m_sink.Clear();

    // Password, area code and a receive type for an organisation whose id does not fit in
    // 32 bits: each step is sent in turn; the last answer ends the update.
    const LONGLONG wideOrg = (LONGLONG(1) << 32) + 20001;
    ProtoScript::Get().On("ModifyPassword", [](FakeProto& p, const ProtoCall& c) {
        tagVLAPModifyPasswordResponse r {0};
        p.Fire(&_IVLAuthProtocolEvents::OnModifyPasswordResponse, r, c.cookie);
    });
    ProtoScript::Get().On("UpdateAreaCode", [](FakeProto& p, const ProtoCall& c) {
        tagVLAPUpdateAreaCodeResponse r {0, W(L"020")};
        p.Fire(&_IVLAuthProtocolEvents::OnUpdateAreaCodeResponse, r, c.cookie);
    });
    ProtoScript::Get().On("UpdateUPSMRecvStrategy", [](FakeProto& p, const ProtoCall& c) {
        // Echoes the organisation and type of the request, so each of the two answers describes
        // its own entry.
        tagVLAPUpdateUPSMRecvStrategyResponse r {0, c.org, BYTE(c.n)};
        p.Fire(&_IVLAuthProtocolEvents::OnUpdateUPSMRecvStrategyResponse, r, c.cookie);
    });
    tagVLALayerSMTransferType types[] = {{wideOrg, eALayer_UPSMRecvType_OnlyMobile}, {20001, eALayer_UPSMRecvType_OnlyCient}};
    // The request only points at these local arrays, so they stay in scope until the update has
    // reported its end.
    tagVLALayerSMTransferArray typeArray {2, types};
    tagVLALayerUpdateUDetailAndConfigure request {};
    request.pstrOldPassword = W(L"old");
    request.pstrNewPassword = W(L"new");
    request.pstrDefaultAreaCode = W(L"020");
    request.pSMSReciveTypeArray = &typeArray;
    ASSERT_EQ(m_utility->UpdateUserDetailAndConfigure(&request, 92), S_OK);
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.type == eALayer_Action_UpdateLADetailAndConfigure; }));
    ProtoScript::Get().WaitIdle();
    // Step 15 is the password, 16 the area code and 18 a receive type, once for each of the two
    // entries. Step 17 does not appear because nothing in this request calls for it.
    EXPECT_EQ(Steps(eALayer_Event_UpdateDetailProcess), (std::vector<Step> {{15, 0}, {16, 0}, {18, 0}, {18, 0}}));
    results = Of(LayerEv::Result, eALayer_Action_UpdateLADetailAndConfigure);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, 0);
    EXPECT_EQ(results[0].cookie, 92u);
    auto strategies = ProtoScript::Get().Calls("UpdateUPSMRecvStrategy");
    ASSERT_EQ(strategies.size(), 2u) << "each entry once: the wide id is matched by its low 32 bits";
    EXPECT_EQ(strategies[0].org, wideOrg);
    EXPECT_EQ(strategies[0].cookie != 0, true);
    EXPECT_FALSE(State() & VLPROTOLAY_WORKMODE_UPDATEDETAIL);
    // The server's own area-code answer fails here; the store keeps the updated one.
    ProtoScript::Get().On("GetAreaCode", [](FakeProto& p, const ProtoCall& c) {
        // Result 1 with null strings. A failed answer must not overwrite the stored area code, so
        // the getter still succeeds with 020.
        tagVLAPPullAreaCodeResponse r {1, nullptr, nullptr};
        p.Fire(&_IVLAuthProtocolEvents::OnPullAreaCodeResponse, r, c.cookie);
    });
    CComBSTR area;
    ASSERT_EQ(m_utility->GetAreaCode(&area), S_OK);
    EXPECT_EQ(area.str(), L"020");
    USHORT strategy = 0;
    ASSERT_EQ(m_utility->GetOrgUPSMRecvStrategy(20001, &strategy), S_OK);
    // The two entries carry different types, so this also shows that 20001 ended with its own type
    // and not with that of the wide id.
    EXPECT_EQ(strategy, eALayer_UPSMRecvType_OnlyCient);
    // The update's requests carry no password into the log.
    EXPECT_EQ(ReadLayerLog().find("[new]"), std::string::npos);
}

TEST_F(UtilityTest, CombinedUpdateFailsAtTheFirstRefusedStep)
{
    LoginOnline();
    ProtoScript::Get().On("ModifyPassword", [](FakeProto& p, const ProtoCall& c) {
        // Result 2 is mapped to 529 on step 15, while the update as a whole reports the general
        // 0xFFFF.
        tagVLAPModifyPasswordResponse r {2};
        p.Fire(&_IVLAuthProtocolEvents::OnModifyPasswordResponse, r, c.cookie);
    });
    ProtoScript::Get().Silence("UpdateAreaCode");
    tagVLALayerUpdateUDetailAndConfigure request {};
    request.pstrOldPassword = W(L"old");
    request.pstrNewPassword = W(L"new");
    request.pstrDefaultAreaCode = W(L"020");
    ASSERT_EQ(m_utility->UpdateUserDetailAndConfigure(&request, 93), S_OK);
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.type == eALayer_Action_UpdateLADetailAndConfigure; }));
    // Unlike a failed switch, a failed update adds no closing 0xFFFF entry to its steps. The list
    // ends at the refused one, and the area code is not sent.
    EXPECT_EQ(Steps(eALayer_Event_UpdateDetailProcess), (std::vector<Step> {{15, 529}}));
    EXPECT_EQ(Of(LayerEv::Result, eALayer_Action_UpdateLADetailAndConfigure).at(0).code, 0xFFFF);
    EXPECT_EQ(ProtoScript::Get().Count("UpdateAreaCode"), 0u);
}

TEST_F(UtilityTest, SecondCombinedUpdateWhileOneIsBusy)
{
    LoginOnline();
    // Without an answer the first update stays at its password step, so it is still busy when the
    // second one is made.
    ProtoScript::Get().Silence("ModifyPassword");
    tagVLALayerUpdateUDetailAndConfigure request {};
    request.pstrOldPassword = W(L"old");
    request.pstrNewPassword = W(L"new");
    ASSERT_EQ(m_utility->UpdateUserDetailAndConfigure(&request, 94), S_OK);
    // S_OK does not mean that this update was started: no second password request goes out, and no
    // result is raised for cookie 95.
    ASSERT_EQ(m_utility->UpdateUserDetailAndConfigure(&request, 95), S_OK);
    ProtoScript::Get().WaitIdle();
    EXPECT_EQ(ProtoScript::Get().Count("ModifyPassword"), 1u);
    EXPECT_TRUE(Of(LayerEv::Result, eALayer_Action_UpdateLADetailAndConfigure).empty());
}

} // namespace
