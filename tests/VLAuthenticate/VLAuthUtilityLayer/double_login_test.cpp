// One whole login of the layer over the real protocol object and access link, against the
// service double's demo account; then a push, a synchronisation notice and forced offline.
#include "common/double_control.h"
#include "common/scenario_file.h"
#include "layer_log.h"
#include "layer_sink.h"
#include "VLAuthUtilityLayer_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

using namespace vlautest;

namespace {

std::string DemoScenario()
{
    return vltest::ScenarioText("demo");
}

// The MD5 digest of the demo account's password, as the service manager hands it over.
constexpr const wchar_t* kDigest = L"f97b38a115d1763e44afe7b35c4103c8";

// The authentication requests the client sent after its login, in order.
std::vector<std::string> RequestCommands(gltest::AccessDouble& dbl)
{
    std::vector<std::string> out;
    const gltest::Json answer = dbl.Do(R"({"cmd":"auth_requests"})");
    for (auto& kv : answer.get_child("requests")) {
        std::string command = kv.second.get<std::string>("command_hex", "");
        if (command != "0x10000001")
            out.push_back(command);
    }
    return out;
}

// The layer started against the double's demo account, its events recorded; stopped at the end.
class LayerOverDouble {
public:
    LayerOverDouble() : dbl(DemoScenario(), "127.0.0.2")
    {
        EXPECT_EQ(vl::com::CreateInstance(CLSID_VLAuthLayerAgent, &agent), S_OK);
        sink.Watch(agent);
        EXPECT_EQ(AtlAdvise(agent, &sink, __uuidof(_IVLAuthLayerAgentEvents), &m_cookie), S_OK);
        agent->SetLogDirectPath(CComBSTR(LogFolder().wstring().c_str()));
        tagVLALayerServerInfo locator {"127.0.0.2", USHORT(dbl.Port("LOCATOR"))};
        tagVLALayerServerInfoArray servers {1, &locator};
        EXPECT_EQ(agent->StartAuthLayer(&servers), S_OK);
    }
    ~LayerOverDouble()
    {
        agent->StopAuthLayer();
        AtlUnadvise(agent, __uuidof(_IVLAuthLayerAgentEvents), m_cookie);
        sink.Watch(nullptr);
    }
    // Waits for the login process's report of the Login step; its code, or -1.
    int LoginStepCode(size_t from, int timeoutMs)
    {
        auto isLoginStep = [](const LayerEv& e) {
            return e.kind == LayerEv::Service && e.type == eALayer_Event_LoginProcess && e.hasDetail
                && e.action == eALayer_Action_Login;
        };
        if (!sink.WaitCount(isLoginStep, from + 1, timeoutMs))
            return -1;
        size_t seen = 0;
        for (const auto& e : sink.Events())
            if (isLoginStep(e) && seen++ == from)
                return e.code;
        return -1;
    }
    ULONG State()
    {
        ULONG state = 0;
        agent->GetState(&state);
        return state;
    }

    gltest::AccessDouble dbl;
    CComPtr<IVLAuthLayerAgent> agent;
    LayerSink sink;

private:
    DWORD m_cookie = 0;
};

// Logs in again as soon as the layer reports a refused login, from inside the report, as a
// caller does that hands the failure straight to the user's next attempt.
class RetryOnRefusal final : public CEmbeddedSink<_IVLAuthLayerAgentEvents> {
public:
    explicit RetryOnRefusal(IVLAuthLayerAgent* agent) : m_agent(agent) {}
    HRESULT OnRequestResult(LONG nType, VARIANT* w, VARIANT*) override
    {
        auto* d = static_cast<tagVLALayerRequestResultDetail*>(vl::com::ByRefAddress(w));
        if (nType == eALayer_Action_Login && d && d->uErrorCode == ALAYER_ERROR_PASSWORD && retried == -1)
            retried = m_agent->Login(CComBSTR(L"zhangwei"), CComBSTR(kDigest));
        return S_OK;
    }
    HRESULT OnServiceEvent(LONG, VARIANT*, VARIANT*) override { return S_OK; }
    HRESULT OnServiceMessage(LONG, VARIANT*, VARIANT*) override { return S_OK; }

    std::atomic<HRESULT> retried {-1};

private:
    IVLAuthLayerAgent* m_agent;
};

TEST(AuthLayerDoubleLogin, AWrongPasswordThenTheRightOneInOneSession)
{
    LayerOverDouble layer;
    RetryOnRefusal retry(layer.agent);
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(layer.agent, &retry, __uuidof(_IVLAuthLayerAgentEvents), &cookie), S_OK);
    ASSERT_EQ(layer.agent->Login(CComBSTR(L"zhangwei"), CComBSTR(L"0123456789abcdef0123456789abcdef")), S_OK);
    EXPECT_EQ(layer.LoginStepCode(0, 30000), ALAYER_ERROR_PASSWORD);

    // The second attempt, with the right password, logs the same layer in.
    ASSERT_TRUE(layer.sink.WaitFor([](const LayerEv& e) {
        return e.kind == LayerEv::Result && e.type == eALayer_Action_Login && e.code == ALAYER_ERROR_PASSWORD;
    }, 10000));
    // The layer's own sink hears the result before the retrying one does: wait for the retry.
    for (int waited = 0; retry.retried.load() == -1 && waited < 10000; waited += 10)
        Sleep(10);
    EXPECT_EQ(retry.retried.load(), S_OK);
    EXPECT_EQ(layer.LoginStepCode(1, 30000), 0);
    EXPECT_TRUE(layer.sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE, 60000));
    EXPECT_EQ(layer.State(), VLPROTOLAY_WORKMODE_AUTHENTICATED | VLPROTOLAY_WORKMODE_ONLINE);
    EXPECT_EQ(layer.dbl.WaitReceived(3, "0x5001", 2).size(), 2u);
    AtlUnadvise(layer.agent, __uuidof(_IVLAuthLayerAgentEvents), cookie);
}

TEST(AuthLayerDoubleLogin, AHardSeatRegistrationToCompleteReports513AndTheLoginGoesOn)
{
    LayerOverDouble layer;
    layer.dbl.Do(R"({"cmd":"set","key":"login.force_result","value":6})");
    ASSERT_EQ(layer.agent->Login(CComBSTR(L"zhangwei"), CComBSTR(kDigest)), S_OK);
    EXPECT_EQ(layer.LoginStepCode(0, 30000), ALAYER_ERROR_HARDSEATREGISTER);
    // The pulls follow and the account comes online, the registration still to complete.
    ASSERT_TRUE(layer.sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE, 60000));
    EXPECT_EQ(layer.State(), VLPROTOLAY_WORKMODE_HARDSEATREGISTER | VLPROTOLAY_WORKMODE_ONLINE);
    EXPECT_EQ(RequestCommands(layer.dbl).front(), "0x10000004");
    for (const auto& e : layer.sink.Events())
        EXPECT_FALSE(e.kind == LayerEv::Result && e.type == eALayer_Action_Login && e.code != 0)
            << "the login failed with " << e.code;
}

TEST(AuthLayerDoubleLogin, LogsInOverTheAccessLinkAndHandlesPushes)
{
    gltest::AccessDouble dbl(DemoScenario(), "127.0.0.2");

    CComPtr<IVLAuthLayerAgent> agent;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_VLAuthLayerAgent, &agent), S_OK);
    CComPtr<IVLAuthUtility> utility;
    ASSERT_EQ(agent.QueryInterface(&utility), S_OK);
    LayerSink sink;
    sink.Watch(agent);
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(agent, &sink, __uuidof(_IVLAuthLayerAgentEvents), &cookie), S_OK);
    agent->SetLogDirectPath(CComBSTR(LogFolder().wstring().c_str()));

    tagVLALayerServerInfo locator {"127.0.0.2", USHORT(dbl.Port("LOCATOR"))};
    tagVLALayerServerInfoArray servers {1, &locator};
    ASSERT_EQ(agent->StartAuthLayer(&servers), S_OK);
    ASSERT_EQ(agent->Login(CComBSTR(L"zhangwei"), CComBSTR(kDigest)), S_OK);
    ASSERT_TRUE(sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE, 60000));

    // The pulls left in the piece's order, each for the last organisation.
    const std::vector<std::string> pulls {"0x10000004", "0x10000045", "0x10000013", "0x10000011", "0x10000006",
        "0x10000048", "0x10000047", "0x10000007"};
    EXPECT_EQ(RequestCommands(dbl), pulls);
    EXPECT_EQ(dbl.WaitReceived(3, "0x5001").size(), 1u) << "one login";
    ULONG state = 0;
    agent->GetState(&state);
    EXPECT_EQ(state, VLPROTOLAY_WORKMODE_AUTHENTICATED | VLPROTOLAY_WORKMODE_ONLINE);

    // The account's data, from the store.
    LONGLONG org = 0, user = 0;
    utility->GetIdentify(&org);
    utility->GetUserId(&user);
    EXPECT_EQ(org, 20001);
    EXPECT_EQ(user, 10086001);
    tagVLALayerLADetail detail {};
    ASSERT_EQ(utility->GetUserDetail(20001, &detail), S_OK);
    EXPECT_STREQ(detail.pstrName, L"张伟");
    EXPECT_STREQ(detail.pstrPosition, L"销售经理");
    EXPECT_EQ(detail.PhoneArray.nSize, 1);
    vlau::FreeLayerDetail(&detail);
    tagVLALayerPhoneNode seat {};
    ASSERT_EQ(utility->GetBindSeatPhone(&seat), S_OK);
    EXPECT_EQ(seat.llMainKeyId, 30001);
    EXPECT_STREQ(seat.TShowNumber, L"0755-26543210-8001");
    tagVLALayerOutPhone out {};
    ASSERT_EQ(utility->GetBindOutPhone(&out), S_OK);
    EXPECT_EQ(out.llMainKeyId, 33001);
    ExpectCallServer(agent, L"vm20001_10086001", 5060);
    tagVLALayerOrgArray orgs {};
    ASSERT_EQ(utility->GetOrgList(&orgs), S_OK);
    ASSERT_EQ(orgs.nSize, 3) << "the personal organisation and the account's two";
    EXPECT_STREQ(orgs.pArray[0].pstrName, L"个人");
    EXPECT_STREQ(orgs.pArray[1].pstrShortName, L"维摩通信");
    for (INT i = 0; i < orgs.nSize; ++i)
        for (LPWSTR t : {orgs.pArray[i].pstrName, orgs.pArray[i].pstrShortName, orgs.pArray[i].pstrWebsite,
                 orgs.pArray[i].pstrOrgAddress})
            CoTaskMemFree(t);
    CoTaskMemFree(orgs.pArray);

    // An incoming short message: raised, then acknowledged with its key.
    dbl.Do(R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":5001,"pstrMsgContent":"收到"}})");
    ASSERT_TRUE(sink.WaitFor([](const LayerEv& e) {
        return e.kind == LayerEv::Message && e.type == eALayer_Message_UPSMS;
    }, 30000));
    auto acks = dbl.Do(R"({"cmd":"auth_requests","command":"0x80000010","count":1,"timeout_ms":10000})");
    ASSERT_FALSE(acks.get_child("requests").empty());
    EXPECT_EQ(acks.get_child("requests").front().second.get<std::string>("llSMMessageId"), "5001");
    for (const auto& e : sink.Events())
        if (e.type == eALayer_Message_UPSMS && e.kind == LayerEv::Message) {
            EXPECT_EQ(e.msgId, 5001);
            EXPECT_EQ(e.msgText, L"收到");
        }

    // The out phones changed: the list is refreshed before the notice is passed on.
    dbl.Do(R"({"cmd":"push","command":"0x10000060","fields":{"nMessageType":0,"llOrgId":20001,"bResend":0}})");
    ASSERT_TRUE(sink.WaitFor([](const LayerEv& e) {
        return e.kind == LayerEv::Message && e.type == eALayer_Message_OperSynMsg;
    }, 30000));
    auto refreshes = dbl.Do(R"({"cmd":"auth_requests","command":"0x10000006"})").get_child("requests");
    EXPECT_EQ(refreshes.size(), 2u);
    bool switched = false;
    for (const auto& e : sink.Events())
        switched |= e.kind == LayerEv::Result && e.type == eALayer_Action_SwitchOutPhone && e.code == 0;
    EXPECT_TRUE(switched);

    // Forced offline: exactly 0x80.
    dbl.Do(R"({"cmd":"push","command":"0x20000001"})");
    ASSERT_TRUE(sink.WaitWorkState(VLPROTOLAY_WORKMODE_FORCEOFFLINE, 30000));
    agent->GetState(&state);
    EXPECT_EQ(state, VLPROTOLAY_WORKMODE_FORCEOFFLINE);

    EXPECT_EQ(agent->StopAuthLayer(), S_OK);
    EXPECT_TRUE(sink.WaitWorkState(0));
    AtlUnadvise(agent, __uuidof(_IVLAuthLayerAgentEvents), cookie);
    sink.Watch(nullptr);

    // Neither the digest nor a call-server password reached the layer's log.
    std::string log = ReadLayerLog();
    EXPECT_NE(log.find("OnPullXrcDistributeAccountResponse->[nRetCode:0]"), std::string::npos);
    EXPECT_EQ(log.find("f97b38a1"), std::string::npos);
    EXPECT_EQ(log.find("xrc-2024"), std::string::npos);
}

} // namespace
