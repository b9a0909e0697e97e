// Fakes of the telephony engine and of the telephone, account and message services for the
// dial flow's tests; their events are fired by the tests from threads of their own.
#pragma once

#include "DialFlow.h"

#include "common/CallWindow.h"

#include <map>
#include <mutex>
#include <thread>

namespace qdtest {

// Runs `f` on a thread of its own, as the engine and the service manager fire.
template <class F>
void OnOtherThread(F&& f)
{
    std::thread(std::forward<F>(f)).join();
}

struct DialCopy {
    INT makeType = -1;
    USHORT dialType = 0;
    INT count = 0;
    LONG session = 0;
    LONGLONG org = 0;
    UINT contact = 99;
    LONG maxDur = -1;
    INT contactType = -1;
    std::wstring name;
    INT phoneType = -1;
    std::string country, area, phone, extension;
    bool areaNull = false, extensionNull = false;
};

class FakeEngine : public CComObjectRootEx<CComMultiThreadModel>,
                   public IDispatchImpl<IQPCall>,
                   public IConnectionPointContainerImpl<FakeEngine> {
public:
    BEGIN_COM_MAP(FakeEngine)
        COM_INTERFACE_ENTRY(IQPCall)
        COM_INTERFACE_ENTRY2(IDispatch, IQPCall)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeEngine)
        CONNECTION_POINT_ENTRY(events)
    END_CONNECTION_POINT_MAP()

    CConnectionPoint<_IQPCallEvents> events {this};
    LONG createResult = 0, createDetail = 0, nextSession = 3;
    std::map<LONG, LONG> states;
    HRESULT stateResult = S_OK;

    std::vector<DialCopy> Dials()
    {
        std::lock_guard lock(m_lock);
        return m_dials;
    }
    std::vector<LONG> Hooks()
    {
        std::lock_guard lock(m_lock);
        return m_hooks;
    }
    int Creates()
    {
        std::lock_guard lock(m_lock);
        return m_creates;
    }
    void FireAction(LONG session, LONG result, USHORT res)
    {
        OnOtherThread([&] { events.Fire([&](_IQPCallEvents* e) { e->OnActionReturn(session, result, res, 0); }); });
    }
    void FireState(LONG session, SHORT state)
    {
        OnOtherThread([&] { events.Fire([&](_IQPCallEvents* e) { e->OnStateEvent(session, state, 0, 0, nullptr); }); });
    }

    HRESULT CreateSession(LONG* id, LONG* detail, LONG* ret) override
    {
        std::lock_guard lock(m_lock);
        ++m_creates;
        *ret = createResult;
        *detail = createResult == 0 ? 0 : createDetail;
        if (createResult == 0)
            *id = nextSession;
        return S_OK;
    }
    HRESULT StartDial(MAKE_CALL_ARRAY a) override
    {
        DialCopy c;
        c.makeType = a.iMakeType;
        c.dialType = a.usDialType;
        c.count = a.nMakeCallCount;
        if (a.pMakeCallInfo) {
            const MAKE_CALL_INFO& i = a.pMakeCallInfo[0];
            c.session = i.iSessionID;
            c.org = i.nOrgId;
            c.contact = i.uContactPersonID;
            c.maxDur = i.uMaxDur;
            c.contactType = i.nContactType;
            c.name = i.pstrContactPersonName ? i.pstrContactPersonName : L"";
            if (i.pPhone) {
                auto a2 = [](const char* s) { return std::string(s ? s : ""); };
                c.phoneType = i.pPhone->nPhoneType;
                c.country = a2(i.pPhone->pstrCountry);
                c.area = a2(i.pPhone->pstrArea);
                c.phone = a2(i.pPhone->pstrPhone);
                c.extension = a2(i.pPhone->pstrExtend);
                c.areaNull = !i.pPhone->pstrArea;
                c.extensionNull = !i.pPhone->pstrExtend;
            }
        }
        std::lock_guard lock(m_lock);
        m_dials.push_back(c);
        return S_OK;
    }
    HRESULT Hook(LONG session) override
    {
        std::lock_guard lock(m_lock);
        m_hooks.push_back(session);
        return S_OK;
    }
    HRESULT GetSessionState(LONG session, LONG* state) override
    {
        std::lock_guard lock(m_lock);
        auto it = states.find(session);
        *state = it == states.end() ? -1 : it->second;
        return stateResult;
    }
    HRESULT CloseSession(LONG) override { return S_OK; }
    HRESULT GetMaxCallLine(LONG*) override { return S_OK; }
    HRESULT GetFreeLine(LONG*) override { return S_OK; }
    HRESULT Keep(LONG) override { return S_OK; }
    HRESULT Accept(LONG) override { return S_OK; }
    HRESULT ChangeUserTalkMode(LONG, INT) override { return S_OK; }
    HRESULT ChangeUserConfState(LONG, INT) override { return S_OK; }
    HRESULT TalkRecordStart(LONG) override { return S_OK; }
    HRESULT TalkRecordStop(LONG) override { return S_OK; }
    HRESULT ConfRecordStart() override { return S_OK; }
    HRESULT ConfRecordStop() override { return S_OK; }
    HRESULT PlayRecord(LONG) override { return S_OK; }
    HRESULT SendDTMF(LONG, LPSTR) override { return S_OK; }
    HRESULT TranslatePhoneNumber(UINT, PHONE_INFO*, VARIANT*) override { return S_OK; }
    HRESULT GetSessionDetailInfo(LONG, CALL_TICKET*) override { return S_OK; }
    HRESULT CallInTransfer(LONG, PHONE_INFO*, PHONE_INFO*, LPSTR) override { return S_OK; }
    HRESULT TransferDecide(LONG, LPSTR) override { return S_OK; }

private:
    std::mutex m_lock;
    std::vector<DialCopy> m_dials;
    std::vector<LONG> m_hooks;
    int m_creates = 0;
};

struct DurationQuery {
    std::wstring listen, called, display;
    ULONG cookie = 0;
};

class FakePhoneService : public CComObjectRootEx<CComMultiThreadModel>,
                         public IDispatchImpl<IVLTelephoneService>,
                         public IConnectionPointContainerImpl<FakePhoneService>,
                         public vldemo::RegisteredInstance<FakePhoneService> {
public:
    BEGIN_COM_MAP(FakePhoneService)
        COM_INTERFACE_ENTRY(IVLTelephoneService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLTelephoneService)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakePhoneService)
        CONNECTION_POINT_ENTRY(events)
    END_CONNECTION_POINT_MAP()

    CConnectionPoint<_IVLTelephoneServiceEvents> events {this};
    HRESULT queryResult = S_OK;

    std::vector<DurationQuery> Queries()
    {
        std::lock_guard lock(m_lock);
        return m_queries;
    }
    void FireDuration(SHORT code, LONG duration, ULONG cookie)
    {
        OnOtherThread([&] {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_I4;
            v.lVal = duration;
            events.Fire([&](_IVLTelephoneServiceEvents* e) { e->OnQueryMaxCallDur(code, &v, cookie); });
        });
    }

    HRESULT GetMaxCallDur2(VLSV_PHONE_INFO* calling, VLSV_PHONE_INFO* called, VLSV_PHONE_INFO* display,
        ULONG cookie) override
    {
        auto text = [](VLSV_PHONE_INFO* p) {
            if (!p)
                return std::wstring(L"null");
            auto w = [](LPWSTR s) { return std::wstring(s ? s : L""); };
            return w(p->pstrCountry) + L"-" + w(p->pstrArea) + L"-" + w(p->pstrPhone) + L"-" + w(p->pstrExtend);
        };
        std::lock_guard lock(m_lock);
        m_queries.push_back({text(calling), text(called), text(display), cookie});
        return queryResult;
    }
    HRESULT MakeTelephoneCall(VARIANT*, LONG*) override { return S_OK; }
    HRESULT IsExistLineUsed(LONG*, LONG*) override { return S_OK; }
    HRESULT GetMaxCallDur(BSTR, BSTR, BSTR, ULONG) override { return S_OK; }
    HRESULT QueryPhoneMoney(BSTR, BSTR, BSTR, ULONG) override { return S_OK; }
    HRESULT QueryPhoneMoney2(VLSV_PHONE_INFO*, VLSV_PHONE_INFO*, VLSV_PHONE_INFO*, ULONG) override { return S_OK; }
    HRESULT GetEngineState(SHORT*) override { return S_OK; }

private:
    std::mutex m_lock;
    std::vector<DurationQuery> m_queries;
};

class FakeAccountService : public CComObjectRootEx<CComMultiThreadModel>,
                           public IDispatchImpl<IVLAccountService>,
                           public vldemo::RegisteredInstance<FakeAccountService> {
public:
    BEGIN_COM_MAP(FakeAccountService)
        COM_INTERFACE_ENTRY(IVLAccountService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLAccountService)
    END_COM_MAP()

    HRESULT infoResult = S_OK;

    HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* info) override
    {
        if (infoResult != S_OK)
            return infoResult;
        info->Name = SysAllocString(L"张伟");
        info->ListenPhone = {2, SysAllocString(L"86"), SysAllocString(L"0755"), SysAllocString(L"26543210"), nullptr};
        info->DisplayPhone = {1, nullptr, nullptr, SysAllocString(L"075526543200"), nullptr};
        return S_OK;
    }
    HRESULT SwitchIdentify(LONGLONG, UINT) override { return S_OK; }
    HRESULT GetPersonCard(tagVLAC_PERSON_CARD*) override { return S_OK; }
    HRESULT GetEnterpriseCard(LONGLONG, tagVLAC_ENTERPRISE_CARD*) override { return S_OK; }
    HRESULT CheckOldPassWord(BSTR, VARIANT_BOOL*) override { return S_OK; }
    HRESULT GetDefaultArea(BSTR*) override { return S_OK; }
    HRESULT GetAccAndPassword(BSTR*, BSTR*) override { return S_OK; }
    HRESULT EnCryption(BSTR, BYTE, BSTR*) override { return S_OK; }
};

struct SentMessage {
    LONGLONG org = 0, billOrg = 0, toUser = -1;
    std::wstring id, number, text;
    BYTE fixTime = 9;
    bool fixedTimeNull = false;
    ULONG cookie = 0;
};

class FakeMsgService : public CComObjectRootEx<CComMultiThreadModel>,
                       public IDispatchImpl<IVLMsgService>,
                       public IConnectionPointContainerImpl<FakeMsgService>,
                       public vldemo::RegisteredInstance<FakeMsgService> {
public:
    BEGIN_COM_MAP(FakeMsgService)
        COM_INTERFACE_ENTRY(IVLMsgService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLMsgService)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeMsgService)
        CONNECTION_POINT_ENTRY(events)
    END_CONNECTION_POINT_MAP()

    CConnectionPoint<_IVLMsgServiceEvents> events {this};

    std::vector<SentMessage> Sent()
    {
        std::lock_guard lock(m_lock);
        return m_sent;
    }
    HRESULT SendShortMessage(tagVLMSG_SEND_SM* p, ULONG cookie) override
    {
        auto w = [](LPWSTR s) { return std::wstring(s ? s : L""); };
        std::lock_guard lock(m_lock);
        m_sent.push_back({p->llOrgId, p->llBillOrgId, p->lToUserId, w(p->pstrMsId), w(p->pstrReceiveMoblieNo),
            w(p->pstrMsgContent), p->bEnableFixTime, p->pstrFixedTime == nullptr, cookie});
        return S_OK;
    }
    HRESULT GetShortMessageMaxLength(USHORT*, USHORT*, USHORT*, USHORT*) override { return S_OK; }
    HRESULT QueryShortMsgMoney(ULONG) override { return S_OK; }
    HRESULT SendGroupShortMessage(tagVLMSG_SEND_SM*, ULONG) override { return S_OK; }

private:
    std::mutex m_lock;
    std::vector<SentMessage> m_sent;
};

} // namespace qdtest
