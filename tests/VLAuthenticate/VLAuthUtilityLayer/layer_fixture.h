// The layer's COM object over the scripted protocol: an account scripted the way the service
// answers, and a fixture that starts the layer with a recording sink.
#pragma once

#include "VLAuthUtilityLayer_i.h"

#include "fake_proto.h"
#include "layer_log.h"
#include "layer_sink.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vlautest {

// The service's side of one account, as responders of the fake protocol.
struct Account {
    LONGLONG userId = 10086001;
    // Sent unchanged as the result of the login answer: 0 accepts, 5 parks the process for IVR
    // data, and most other values end it.
    SHORT loginResult = 0;
    // GetCurrentOrg answers with this id even when listLastOrg keeps it out of the list, which is
    // how a missing last organisation is simulated.
    LONGLONG lastOrg = 20001;
    SHORT lastOrgStatus = 1;  // status of the last organisation in the list
    bool listLastOrg = true;  // the last organisation is in the list
    std::map<std::string, SHORT> results; // method -> answer's result (default 0)
    std::set<std::string> wrongOrg;       // method -> answered for an organisation without entry

    // Looks up with find, so a method without an entry yields 0 and the map stays unchanged.
    // Setting results["GetOrgBalance"] = 272 makes that one pull fail and leaves the others
    // successful.
    SHORT Result(const std::string& method) const
    {
        auto it = results.find(method);
        return it == results.end() ? 0 : it->second;
    }
    // Echoes the organisation that was asked for, or 99999 for a method in wrongOrg. The result
    // code stays 0 in that case, so the layer sees a success that lacks the item it wanted.
    LONGLONG OrgOf(const ProtoCall& c) const { return wrongOrg.count(c.method) ? 99999 : c.org; }
};

// Scripts every answer the login process and the switch ask for.
inline void ScriptAccount(const Account& a)
{
    // Each responder below copies the account, because it runs after this function has returned
    // and possibly on another thread.
    auto& s = ProtoScript::Get();
    s.On("Login", [a](FakeProto& p, const ProtoCall&) {
        // The login answer is fired without a cookie, unlike the other answers here, which return
        // the cookie of their request.
        tagVLAPLoginResponse r {a.loginResult, a.userId, W(L"QZ755001"), W(L"0755"), W(L"13823456789")};
        p.Fire(&_IVLAuthProtocolEvents::OnLoginResponse, r);
    });
    s.On("GetOrgList", [a](FakeProto& p, const ProtoCall& c) {
        // The answer record points into this vector, so it has to stay alive until Fire returns.
        std::vector<tagVLAPOrgDetail> orgs;
        if (a.listLastOrg)
            orgs.push_back({a.lastOrg, W(L"深圳市维摩通信技术有限公司"), W(L"维摩通信"), a.lastOrgStatus, 1, nullptr, nullptr});
        // Listed in every case: with listLastOrg false the list is still not empty, it just lacks
        // the last organisation.
        orgs.push_back({20002, W(L"广州市天河区云帆贸易商行"), W(L"云帆贸易"), 1, 0, nullptr, nullptr});
        tagVLAPOrgListResponse r {a.Result(c.method), {INT(orgs.size()), orgs.data()}};
        p.Fire(&_IVLAuthProtocolEvents::OnPullOrgListResponse, r, c.cookie);
    });
    s.On("GetCurrentOrg", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPPullLastLoginOrgResponse r {a.Result(c.method), a.lastOrg};
        p.Fire(&_IVLAuthProtocolEvents::OnPullLastLoginOrgResponse, r, c.cookie);
    });
    s.On("GetUserDetail", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPEmailNode emails[] = {{c.org, a.userId, 31000, 0, W(L"zhangwei@mail.example"), 1}};
        tagVLAPGetLADetailResponse r {};
        r.nRetCode = a.Result(c.method);
        // Makes the detail id depend on the organisation: 20001 gives 40001, and the personal
        // organisation 0 gives 40000.
        r.LADetail.llUserDetailId = 40000 + c.org % 10;
        r.LADetail.pstrName = W(L"张伟");
        r.LADetail.EmailArray = {1, emails};
        r.LADetail.bUPSMessageTransfertype = 1;
        r.llOrgId = a.OrgOf(c);
        p.Fire(&_IVLAuthProtocolEvents::OnPullUserDetailResponse, r, c.cookie);
    });
    s.On("GetSeatPhoneList", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPPhoneNode phones[2] {};
        // Gives two different phones: key 30001 is unbound and receives the messages, key 30002 is
        // bound and does not.
        for (int i = 0; i < 2; ++i) {
            phones[i].llOrgId = c.org;
            phones[i].llUserId = a.userId;
            phones[i].llMainKeyId = 30001 + i;
            phones[i].nType = SHORT(i);
            phones[i].pstrPhoneNumber = W(i == 0 ? L"13823456789" : L"26543210");
            phones[i].bBind = BYTE(i == 1);
            phones[i].bValidation = 1;
            phones[i].bUPSMessageRecver = BYTE(i == 0);
        }
        tagVLAPSeatPhoneListResponse r {a.Result(c.method), {2, phones}, a.OrgOf(c)};
        p.Fire(&_IVLAuthProtocolEvents::OnPullSeatPhoneListResponse, r, c.cookie);
    });
    s.On("GetOutPhoneList", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPOutPhone phones[1] {};
        phones[0].llMainKeyId = 33001;
        phones[0].llOrgId = c.org;
        phones[0].llBelongServerId = 1;
        phones[0].pstrPhoneNumber = W(L"075526543200");
        phones[0].nType = 1;
        phones[0].bBind = 1;
        tagVLAPOutPhoneListResponse r {a.Result(c.method), {1, phones}, a.OrgOf(c)};
        p.Fire(&_IVLAuthProtocolEvents::OnPullOrgOutPhoneListResponse, r, c.cookie);
    });
    s.On("PullXrcDistributeAccountAndPsw", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPXrcDistributeAccountDetail accounts[] = {{W(L"vm20001"), W(L"xrc-2024"), 1, 1}};
        tagVLAPPullDistributeXrcAccountResponse r {a.Result(c.method), {1, accounts}, a.OrgOf(c)};
        p.Fire(&_IVLAuthProtocolEvents::OnPullXrcDistributeAccountResponse, r, c.cookie);
    });
    s.On("PullXrcDistributeServer", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPXrcDistributeIpDetail servers[] = {{1, W(L"127.0.0.1"), 5060, 1}};
        tagVLAPPullDistributeXrcIpResponse r {a.Result(c.method), {1, servers}, a.OrgOf(c)};
        p.Fire(&_IVLAuthProtocolEvents::OnPullXrcDistributeIPResponse, r, c.cookie);
    });
    s.On("GetOrgBalance", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPBalanceResponse r {a.Result(c.method), 128800, 20000, a.OrgOf(c)};
        p.Fire(&_IVLAuthProtocolEvents::OnPullOrgBalanceResponse, r, c.cookie);
    });
    s.On("UpdateCurrentOrg", [a](FakeProto& p, const ProtoCall& c) {
        // Uses c.org directly and not OrgOf, so an entry in wrongOrg has no effect on this method.
        tagVLAPUpdateLastLoginOrgResponse r {a.Result(c.method), c.org};
        p.Fire(&_IVLAuthProtocolEvents::OnUpdateLastLoginOrgResponse, r, c.cookie);
    });
}

// The pulls of a login of the scripted account, in the order they are sent.
inline const std::vector<std::string>& PullOrder()
{
    // The organisation list comes before the last organisation, and the pulls after these two
    // depend on which organisation was chosen. Tests compare against this list exactly, so a
    // change of order in the layer has to be made here too.
    static const std::vector<std::string> order {"GetOrgList", "GetCurrentOrg", "GetUserDetail", "GetSeatPhoneList",
        "GetOutPhoneList", "PullXrcDistributeAccountAndPsw", "PullXrcDistributeServer", "GetOrgBalance"};
    return order;
}

// Keeps the order and the repeats of `methods`, so a pull sent twice appears twice and no longer
// equals PullOrder(). Calls such as StartProto and Login drop out.
inline std::vector<std::string> Only(const std::vector<std::string>& methods, const std::vector<std::string>& kept)
{
    std::vector<std::string> out;
    for (const auto& m : methods)
        if (std::find(kept.begin(), kept.end(), m) != kept.end())
            out.push_back(m);
    return out;
}

// Owns one agent per test, created but not started, so that a test can script answers or provoke
// refusals before it calls Start.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script is shared by the whole program; without the reset, calls and responders of
        // the previous test would still count.
        ProtoScript::Get().Reset();
        ASSERT_EQ(vl::com::CreateInstance(CLSID_VLAuthLayerAgent, &m_agent), S_OK);
        ASSERT_EQ(m_agent->QueryInterface(&m_utility.p), S_OK);
        // Done before the advise, so that even the first event can record the layer's state.
        m_sink.Watch(m_agent);
        ASSERT_EQ(AtlAdvise(m_agent, &m_sink, __uuidof(_IVLAuthLayerAgentEvents), &m_adviseCookie), S_OK);
        CComBSTR folder(LogFolder().wstring().c_str());
        m_agent->SetLogDirectPath(folder);
    }
    void TearDown() override
    {
        // The order matters: stop the layer, let posted answers run out, then disconnect the sink,
        // so that no event reaches a sink that is being taken down. The sink's raw agent pointer
        // is cleared before the agent is released.
        m_agent->StopAuthLayer();
        ProtoScript::Get().WaitIdle();
        AtlUnadvise(m_agent, __uuidof(_IVLAuthLayerAgentEvents), m_adviseCookie);
        m_sink.Watch(nullptr);
        m_utility.Release();
        m_agent.Release();
    }

    // The address and port are read back by the test that starts twice. A failed ASSERT in this
    // helper leaves only the helper, and the calling test goes on.
    void Start()
    {
        tagVLALayerServerInfo servers[1] {};
        strcpy(servers[0].ServerIP, "127.0.0.2");
        servers[0].Port = 8001;
        tagVLALayerServerInfoArray list {1, servers};
        ASSERT_EQ(m_agent->StartAuthLayer(&list), S_OK);
    }
    // Returns the result of sending the request only; the outcome of the login arrives later as
    // events, unless answers are given inline. The log test searches for the first sixteen
    // characters of this password.
    HRESULT Login()
    {
        CComBSTR account(L"zhangwei");
        CComBSTR password(L"0123456789abcdef0123456789abcdef");
        return m_agent->Login(account, password);
    }
    // Starts and logs in the scripted account; waits until the layer is online.
    void LoginOnline(const Account& a = {})
    {
        ScriptAccount(a);
        Start();
        ASSERT_EQ(Login(), S_OK);
        ASSERT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE));
        // Lets the remaining work finish before the events are cleared, so the test sees only what
        // it causes itself. The calls recorded by the script are kept.
        ProtoScript::Get().WaitIdle();
        m_sink.Clear();
    }
    ULONG State()
    {
        ULONG state = 0;
        m_agent->GetState(&state);
        return state;
    }
    // Process events of one kind, as {action, code} pairs.
    std::vector<std::pair<LONG, USHORT>> Steps(tagEVLALayerEventType type) const
    {
        // Works on the copy that Events() returns, so it may run while further events arrive.
        std::vector<std::pair<LONG, USHORT>> out;
        for (const auto& e : m_sink.Events())
            if (e.kind == LayerEv::Service && e.type == type)
                out.push_back({e.action, e.code});
        return out;
    }
    std::vector<LayerEv> Of(LayerEv::Kind kind, LONG type) const
    {
        std::vector<LayerEv> out;
        for (const auto& e : m_sink.Events())
            if (e.kind == kind && e.type == type)
                out.push_back(e);
        return out;
    }

    FakeProtoClass m_fakeClass;
    CComPtr<IVLAuthLayerAgent> m_agent;
    CComPtr<IVLAuthUtility> m_utility;
    LayerSink m_sink;
    DWORD m_adviseCookie = 0;
};

} // namespace vlautest
