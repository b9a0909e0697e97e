// Fakes of the service manager's telephone, account and bus services as a call window meets
// them: the telephone service records each duration query and fires its answer from a thread
// of its own, the account service gives a fixed account, the bus records what is broadcast.
// Each is registered for the test's life with vltest::ClassRegistration and RegisteredInstance.
#pragma once

#include "common/class_registration.h"
#include "common/fake_account_service.h"
#include "common/line_log.h"
#include "win/format.h"

#include "VLServiceM_i.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vltest {

class FakeTelephoneService : public CComObjectRootEx<CComMultiThreadModel>,
                             public IDispatchImpl<IVLTelephoneService>,
                             public IConnectionPointContainerImpl<FakeTelephoneService>,
                             public vltest::RegisteredInstance<FakeTelephoneService> {
public:
    BEGIN_COM_MAP(FakeTelephoneService)
        COM_INTERFACE_ENTRY(IVLTelephoneService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLTelephoneService)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeTelephoneService)
        CONNECTION_POINT_ENTRY(events)
    END_CONNECTION_POINT_MAP()

    struct Query {
        std::wstring listen, called, display;
        ULONG cookie = 0;
    };

    CConnectionPoint<_IVLTelephoneServiceEvents> events {this};
    HRESULT queryResult = S_OK;

    std::vector<Query> Queries()
    {
        std::lock_guard lock(m_lock);
        return m_queries;
    }
    // The service's answer, fired from a thread of its own and typed as the service manager
    // types it (a signed 32-bit duration).
    void FireDuration(SHORT code, LONG seconds, ULONG cookie)
    {
        std::thread([&] {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_I4;
            v.lVal = seconds;
            events.Fire([&](_IVLTelephoneServiceEvents* e) { e->OnQueryMaxCallDur(code, &v, cookie); });
        }).join();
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
    std::vector<Query> m_queries;
};

// Every method succeeds; the simple record names the user with a listening and a display phone in
// organisation `orgId`.
class CallAccountService : public FakeAccountService, public vltest::RegisteredInstance<CallAccountService> {
public:
    LONGLONG orgId = 0;

    CallAccountService()
    {
        answers = All(S_OK);
        simpleInfo = [this](tagVLAC_ACCOUNT_SIMPLE_INFO* info) {
            info->curllOrgId = orgId;
            info->Name = SysAllocString(L"张伟");
            info->ListenPhone = {2, SysAllocString(L"86"), SysAllocString(L"0755"), SysAllocString(L"26543210"), nullptr};
            info->DisplayPhone = {1, nullptr, nullptr, SysAllocString(L"075526543200"), nullptr};
        };
    }
};

// What reaches the bus: one line per message, "type/source/destination/cookie/payload"
// with the payload "-" when there is none.
class FakeBusService : public CComObjectRootEx<CComMultiThreadModel>,
                       public IDispatchImpl<IVLDIOBusService>,
                       public vltest::RegisteredInstance<FakeBusService> {
public:
    BEGIN_COM_MAP(FakeBusService)
        COM_INTERFACE_ENTRY(IVLDIOBusService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLDIOBusService)
    END_COM_MAP()

    vldemo::LineLog lines;

    HRESULT BroadCastMsg(emVLSV_MODEL_TYPE src, emVLSV_MODEL_TYPE dst, LONG type, VARIANT* msg, ULONG cookie,
        LONG* res) override
    {
        lines.Add(vl::FormatA("%d/%d/%d/%u/%s", int(type), int(src), int(dst), unsigned(cookie), msg ? "record" : "-"));
        if (res)
            *res = 0;
        return S_OK;
    }
};

} // namespace vltest
