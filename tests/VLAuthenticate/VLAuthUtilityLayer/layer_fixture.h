// The layer's COM object over the scripted protocol: a recording sink for its events, an
// account scripted the way the service answers, and a fixture that starts the layer.
#pragma once

#include "VLAuthUtilityLayer_i.h"

#include "fake_proto.h"
#include "layer_log.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vlautest {

inline LPWSTR W(const wchar_t* s)
{
    return const_cast<LPWSTR>(s);
}

// Frees what the layer wrote into a caller's user detail.
inline void FreeDetail(tagVLALayerLADetail* d)
{
    for (LPWSTR* text : {&d->pstrName, &d->pstrBirthdayDT, &d->pstrFamilyAddr, &d->pstrFamilyPostCode,
             &d->pstrCompanyName, &d->pstrCompanyNameAbbreciation, &d->pstrCompanyAddr, &d->pstrCompanyPostCode,
             &d->pstrDepartment, &d->pstrHeadShip, &d->pstrPosition, &d->pstrProfession, &d->pstrRemark}) {
        CoTaskMemFree(*text);
        *text = nullptr;
    }
    CoTaskMemFree(d->PhoneArray.pArray);
    CoTaskMemFree(d->IMArray.pArray);
    CoTaskMemFree(d->EmailArray.pArray);
}

// One event of _IVLAuthLayerAgentEvents as the sink saw it.
struct LayerEv {
    enum Kind { Service = 1, Message = 2, Result = 3 } kind = Service;
    LONG type = 0;
    bool wNull = true;
    VARTYPE wvt = VT_EMPTY;
    LONGLONG wval = 0;
    bool lNull = true;
    // the detail (wParam of results, lParam of process events)
    bool hasDetail = false;
    LONG action = 0;
    USHORT code = 0;
    UINT cookie = 0;
    // a result's record: its nRetCode, or the detail of a switch's last step
    SHORT recRet = 0;
    LONG lastAction = 0;
    USHORT lastCode = 0;
    // a message's fields
    LONGLONG msgId = 0;
    std::wstring msgText;
    bool msgTextNull = false;
    INT synType = -1;
    LONGLONG synOrg = 0;
    BYTE synResend = 0;
    ULONG state = 0; // the layer's state word when the event came
};

class LayerSink final : public _IVLAuthLayerAgentEvents {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(_IVLAuthLayerAgentEvents)) {
            *ppv = static_cast<_IVLAuthLayerAgentEvents*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    void Watch(IVLAuthLayerAgent* agent) { m_agent = agent; }

    HRESULT OnServiceEvent(LONG nType, VARIANT* w, VARIANT* l) override
    {
        LayerEv e = Start(LayerEv::Service, nType, w, l);
        if (auto* d = static_cast<tagVLALayerEventDetail*>(vl::com::ByRefAddress(l)))
            Detail(e, d->eAction, d->uErrorCode, d->uCookies);
        return Add(e);
    }
    HRESULT OnRequestResult(LONG nType, VARIANT* w, VARIANT* l) override
    {
        LayerEv e = Start(LayerEv::Result, nType, w, l);
        if (auto* d = static_cast<tagVLALayerRequestResultDetail*>(vl::com::ByRefAddress(w)))
            Detail(e, d->eAction, d->uErrorCode, d->uCookies);
        if (void* rec = vl::com::ByRefAddress(l)) {
            if (nType == eALayer_Action_SwitchIndentify) {
                auto* last = static_cast<tagVLALayerEventDetail*>(rec);
                e.lastAction = last->eAction;
                e.lastCode = last->uErrorCode;
            } else if (nType == eALayer_Action_PullMobileDetail) {
                auto* m = static_cast<tagVLALayerMobileDetail*>(rec);
                e.msgId = m->llMobilePrex;
                e.msgText = m->pstrCityName ? m->pstrCityName : L"";
            } else {
                e.recRet = *static_cast<SHORT*>(rec); // every other result record begins with it
            }
        }
        return Add(e);
    }
    HRESULT OnServiceMessage(LONG nType, VARIANT* w, VARIANT* l) override
    {
        LayerEv e = Start(LayerEv::Message, nType, w, l);
        if (void* rec = vl::com::ByRefAddress(l)) {
            if (nType == eALayer_Message_UPSMS) {
                auto* m = static_cast<tagVLALayerUPSMMessage*>(rec);
                e.msgId = m->llMKeyId;
                e.msgTextNull = m->pstrSendTime == nullptr;
                e.msgText = m->pstrMsgContent ? m->pstrMsgContent : L"";
            } else if (nType == eALayer_Message_OperSynMsg) {
                auto* m = static_cast<tagVLALayerOperSynMsg*>(rec);
                e.synType = m->nMessageType;
                e.synOrg = m->llOrgId;
                e.synResend = m->bResend;
            } else {
                e.msgId = *static_cast<LONGLONG*>(rec);
            }
        }
        return Add(e);
    }

    std::vector<LayerEv> Events() const
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_events.clear();
    }
    // Waits until an event matching `pred` has come.
    template <class Pred>
    bool WaitFor(Pred pred, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
            [&] { return std::any_of(m_events.begin(), m_events.end(), pred); });
    }
    // Waits until `count` events matching `pred` have come.
    template <class Pred>
    bool WaitCount(Pred pred, size_t count, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
            [&] { return size_t(std::count_if(m_events.begin(), m_events.end(), pred)) >= count; });
    }
    bool WaitWorkState(LONG value, int timeoutMs = 5000)
    {
        return WaitFor([&](const LayerEv& e) {
            return e.kind == LayerEv::Service && e.type == eALayer_Event_MWorkState && e.wval == value;
        }, timeoutMs);
    }

private:
    LayerEv Start(LayerEv::Kind kind, LONG nType, VARIANT* w, VARIANT* l)
    {
        LayerEv e;
        e.kind = kind;
        e.type = nType;
        e.wNull = w == nullptr;
        if (w) {
            e.wvt = w->vt;
            e.wval = w->vt == VT_I8 ? w->llVal : w->vt == VT_I4 ? w->lVal : w->vt == VT_I2 ? w->iVal : 0;
        }
        e.lNull = l == nullptr;
        if (m_agent)
            m_agent->GetState(&e.state);
        return e;
    }
    static void Detail(LayerEv& e, LONG action, USHORT code, UINT cookie)
    {
        e.hasDetail = true;
        e.action = action;
        e.code = code;
        e.cookie = cookie;
    }
    HRESULT Add(const LayerEv& e)
    {
        {
            std::lock_guard lock(m_lock);
            m_events.push_back(e);
        }
        m_changed.notify_all();
        return S_OK;
    }

    IVLAuthLayerAgent* m_agent = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<LayerEv> m_events;
};

// The service's side of one account, as responders of the fake protocol.
struct Account {
    LONGLONG userId = 10086001;
    SHORT loginResult = 0;
    LONGLONG lastOrg = 20001;
    SHORT lastOrgStatus = 1;  // status of the last organisation in the list
    bool listLastOrg = true;  // the last organisation is in the list
    std::map<std::string, SHORT> results; // method -> answer's result (default 0)
    std::set<std::string> wrongOrg;       // method -> answered for an organisation without entry

    SHORT Result(const std::string& method) const
    {
        auto it = results.find(method);
        return it == results.end() ? 0 : it->second;
    }
    LONGLONG OrgOf(const ProtoCall& c) const { return wrongOrg.count(c.method) ? 99999 : c.org; }
};

// Scripts every answer the login process and the switch ask for.
inline void ScriptAccount(const Account& a)
{
    auto& s = ProtoScript::Get();
    s.On("Login", [a](FakeProto& p, const ProtoCall&) {
        tagVLAPLoginResponse r {a.loginResult, a.userId, W(L"QZ755001"), W(L"0755"), W(L"13823456789")};
        p.Fire(&_IVLAuthProtocolEvents::OnLoginResponse, r);
    });
    s.On("GetOrgList", [a](FakeProto& p, const ProtoCall& c) {
        std::vector<tagVLAPOrgDetail> orgs;
        if (a.listLastOrg)
            orgs.push_back({a.lastOrg, W(L"深圳市维摩通信技术有限公司"), W(L"维摩通信"), a.lastOrgStatus, 1, nullptr, nullptr});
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
        r.LADetail.llUserDetailId = 40000 + c.org % 10;
        r.LADetail.pstrName = W(L"张伟");
        r.LADetail.EmailArray = {1, emails};
        r.LADetail.bUPSMessageTransfertype = 1;
        r.llOrgId = a.OrgOf(c);
        p.Fire(&_IVLAuthProtocolEvents::OnPullUserDetailResponse, r, c.cookie);
    });
    s.On("GetSeatPhoneList", [a](FakeProto& p, const ProtoCall& c) {
        tagVLAPPhoneNode phones[2] {};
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
        tagVLAPUpdateLastLoginOrgResponse r {a.Result(c.method), c.org};
        p.Fire(&_IVLAuthProtocolEvents::OnUpdateLastLoginOrgResponse, r, c.cookie);
    });
}

// The pulls of a login of the scripted account, in the order they are sent.
inline const std::vector<std::string>& PullOrder()
{
    static const std::vector<std::string> order {"GetOrgList", "GetCurrentOrg", "GetUserDetail", "GetSeatPhoneList",
        "GetOutPhoneList", "PullXrcDistributeAccountAndPsw", "PullXrcDistributeServer", "GetOrgBalance"};
    return order;
}

inline std::vector<std::string> Only(const std::vector<std::string>& methods, const std::vector<std::string>& kept)
{
    std::vector<std::string> out;
    for (const auto& m : methods)
        if (std::find(kept.begin(), kept.end(), m) != kept.end())
            out.push_back(m);
    return out;
}

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProtoScript::Get().Reset();
        ASSERT_EQ(vl::com::CreateInstance(CLSID_VLAuthLayerAgent, &m_agent), S_OK);
        ASSERT_EQ(m_agent->QueryInterface(&m_utility.p), S_OK);
        m_sink.Watch(m_agent);
        ASSERT_EQ(AtlAdvise(m_agent, &m_sink, __uuidof(_IVLAuthLayerAgentEvents), &m_adviseCookie), S_OK);
        CComBSTR folder(LogFolder().wstring().c_str());
        m_agent->SetLogDirectPath(folder);
    }
    void TearDown() override
    {
        m_agent->StopAuthLayer();
        ProtoScript::Get().WaitIdle();
        AtlUnadvise(m_agent, __uuidof(_IVLAuthLayerAgentEvents), m_adviseCookie);
        m_sink.Watch(nullptr);
        m_utility.Release();
        m_agent.Release();
    }

    void Start()
    {
        tagVLALayerServerInfo servers[1] {};
        strcpy(servers[0].ServerIP, "127.0.0.2");
        servers[0].Port = 8001;
        tagVLALayerServerInfoArray list {1, servers};
        ASSERT_EQ(m_agent->StartAuthLayer(&list), S_OK);
    }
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
