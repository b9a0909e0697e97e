// What the engine's tests stand on, with or without the service double: the account service as
// a small COM fake, sinks that record the engine's call events as lines and its server events,
// tickets and contact look-ups, and small helpers over the engine's call interface.
#pragma once

#include "common/fake_call_window.h"
#include "common/fake_account_service.h"

#include "QPKernel_i.h"
#include "QPUI_i.h"
#include "VLServiceM_i.h"

#include "com/atl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vlroad {

inline std::string Str(const char* s)
{
    return s ? s : "";
}

inline std::wstring WStr(const wchar_t* s)
{
    return s ? s : L"";
}

// A fake server's one object, handed out by the class factory the test registers.
template <class T>
using RegisteredFake = vltest::RegisteredInstance<T>;

// ---- the service manager's account service ------------------------------------------------------

// The default area code (0755 until a test changes it; none while empty); switching the identity
// and the password check succeed, nothing else is available.
class FakeAccountService : public vltest::FakeAccountService, public RegisteredFake<FakeAccountService> {
public:
    FakeAccountService()
    {
        answers = All(S_FALSE);
        answers.switchIdentify = answers.checkOldPassword = S_OK;
        defaultArea = L"0755";
    }
};

// ---- the engine's event sinks -------------------------------------------------------------------

// _IQPCallEvents as lines: AR(session,result,res,type), SE(session,state,type,seatHook,callRes|-),
// OE(source,event,value,detail|-).
using CallSink = vltest::CallEventLines;

struct TicketCopy {
    LONGLONG orgId = 0;
    UINT contactId = 0;
    INT contactType = 0;
    std::wstring name;
    INT phoneType = 0;
    std::string country, area, phone;
    std::string seatPhone, outPhone, beginTime, callDur, description;
    UINT rid = 0;
    BYTE direct = 0;
    INT makeType = 0;
    INT record = 0;
    USHORT cdrType = 0;
    LONGLONG confId = 0;
};

// A contact the host knows, by number.
struct KnownContact {
    std::string number;
    LONGLONG orgId = 0;
    UINT contactId = 0;
    INT contactType = 1;
    std::wstring name, department;
    std::vector<std::string> phones;
    INT defaultPhone = 0;
};

inline char* Dup(const std::string& s)
{
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

inline wchar_t* Dup(const std::wstring& s)
{
    auto* p = static_cast<wchar_t*>(std::malloc((s.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// _IQPServerEvents as the service manager answers them: contacts from a list (allocated
// with malloc as the host does), tickets and server events recorded.
class ServerSink : public CComObjectRootEx<CComMultiThreadModel>, public _IQPServerEvents {
public:
    BEGIN_COM_MAP(ServerSink)
        COM_INTERFACE_ENTRY(_IQPServerEvents)
    END_COM_MAP()

    vldemo::LineLog lines;
    std::vector<KnownContact> contacts;
    std::function<void()> beforeAnswer; // runs inside each contact lookup

    std::vector<TicketCopy> Tickets()
    {
        std::lock_guard lock(m_lock);
        return m_tickets;
    }
    // The numbers the host was asked about, in order.
    std::vector<std::string> Queries()
    {
        std::lock_guard lock(m_lock);
        return m_queries;
    }

    HRESULT QueryContactPersonFromPhone(BYTE direct, VARIANT pPhone, VARIANT pContact, LONG) override
    {
        EXPECT_EQ(pPhone.vt, VT_BYREF);
        auto* phone = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(&pPhone));
        auto* contact = static_cast<CONTACT_PERSON*>(vl::com::ByRefAddress(&pContact));
        if (!phone || !contact)
            return S_FALSE;
        if (beforeAnswer)
            beforeAnswer();
        const std::string number = Str(phone->pstrPhone);
        {
            std::lock_guard lock(m_lock);
            m_queries.push_back(vl::FormatA("%d:%s-%s-%s", int(direct), Str(phone->pstrCountry).c_str(),
                Str(phone->pstrArea).c_str(), number.c_str()));
        }
        for (const KnownContact& k : contacts) {
            if (k.number != number)
                continue;
            contact->uOrgID = k.orgId;
            contact->uContactPersonID = k.contactId;
            contact->nContactType = k.contactType;
            contact->pstrUsr = Dup(k.name);
            contact->pstrDepartment = Dup(k.department);
            contact->nDefaultPhoneNum = k.defaultPhone;
            auto* array = static_cast<PHONE_ARRAY*>(std::calloc(1, sizeof(PHONE_ARRAY)));
            array->nPhoneCount = int(k.phones.size());
            array->pPhone = static_cast<PHONE_INFO*>(std::calloc(k.phones.size() + 1, sizeof(PHONE_INFO)));
            for (size_t i = 0; i < k.phones.size(); ++i)
                array->pPhone[i].pstrPhone = Dup(k.phones[i]);
            contact->pPhoneArray = array;
            return S_OK;
        }
        // An unknown number: the name is given, the type says "nobody".
        contact->nContactType = 0;
        contact->pstrUsr = Dup(std::wstring(L"未命名"));
        return S_OK;
    }
    HRESULT CallTicketNotify(VARIANT v) override
    {
        auto* t = static_cast<CALL_TICKET*>(vl::com::ByRefAddress(&v));
        EXPECT_NE(t, nullptr);
        if (!t)
            return S_FALSE;
        TicketCopy c;
        c.orgId = t->llOrgId;
        c.contactId = t->uContactPersonID;
        c.contactType = t->nContactType;
        c.name = WStr(t->pstrContactPersonName);
        c.phoneType = t->Phone.nPhoneType;
        c.country = Str(t->Phone.pstrCountry);
        c.area = Str(t->Phone.pstrArea);
        c.phone = Str(t->Phone.pstrPhone);
        c.seatPhone = Str(t->pstrSeatPhone);
        c.outPhone = Str(t->pstrOutPhone);
        c.beginTime = Str(t->pstrBeginTime);
        c.callDur = Str(t->pstrCallDur);
        c.description = Str(t->pstrDescription);
        c.rid = t->uRID;
        c.direct = t->cDirect;
        c.makeType = t->iMakeType;
        c.record = t->bRecord;
        c.cdrType = t->nCDRType;
        c.confId = t->nConfId;
        {
            std::lock_guard lock(m_lock);
            m_tickets.push_back(c);
        }
        lines.Add("Ticket");
        return S_OK;
    }
    HRESULT OnServerEvent(ULONG source, ULONG event, LONG value, VARIANT* detail) override
    {
        std::string d = "-";
        if (detail && detail->vt == VT_BYREF)
            d = Str(static_cast<const char*>(vl::com::ByRefAddress(detail)));
        lines.Add(vl::FormatA("SV(%u,%u,%d,%s)", source, event, value, d.c_str()));
        return S_OK;
    }
    HRESULT IsEnoughMoney(VARIANT seat, VARIANT user, LONG* maxDur, VARIANT_BOOL* enough, LONG reserved) override
    {
        auto* s = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(&seat));
        auto* u = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(&user));
        lines.Add("IsEnoughMoney(" + Str(s ? s->pstrPhone : nullptr) + "," + Str(u ? u->pstrPhone : nullptr) + ","
            + std::to_string(reserved) + ")");
        *maxDur = 3600;
        *enough = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT QueryLocateFromPhone(VARIANT, VARIANT* locate, LONG) override
    {
        auto** out = static_cast<LPWSTR*>(vl::com::ByRefAddress(locate));
        if (out)
            *out = vl::com::TaskStrDup(L"广东深圳");
        return S_OK;
    }
    HRESULT GetAllContactPerson(LONGLONG, VARIANT, LONG) override { return S_OK; }
    HRESULT GetAllDepartment(LONGLONG, VARIANT, LONG) override { return S_OK; }
    HRESULT GetAllOrganization(VARIANT, LONG) override { return S_OK; }
    HRESULT GetCallingPartyPhone(VARIANT, LONG*, LONG) override { return S_OK; }
    HRESULT DisplayContactPersonDetail(LONGLONG, ULONG, LONG) override { return S_OK; }
    HRESULT DisplayUserDetail() override { return S_FALSE; }
    HRESULT TranslatePhoneNumber(ULONG, VARIANT, VARIANT*) override { return S_OK; }
    HRESULT GetUserConfigure(ULONG, VARIANT*) override { return S_OK; }
    HRESULT SetUserConfigure(ULONG, VARIANT*) override { return S_OK; }

private:
    std::mutex m_lock;
    std::vector<TicketCopy> m_tickets;
    std::vector<std::string> m_queries;
};

// A new object held once, by the pointer returned.
template <class T>
CComObject<T>* NewObject()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::CreateInstance(&p);
    p->AddRef();
    return p;
}

inline PHONE_INFO Phone(const char* country, const char* area, const char* number)
{
    PHONE_INFO p;
    p.pstrCountry = const_cast<char*>(country);
    p.pstrArea = const_cast<char*>(area);
    p.pstrPhone = const_cast<char*>(number);
    return p;
}

// The engine's start parameters for the seat `user` with `password`, calling from `seat`.
inline QPENGINE_INIT_PARAM EngineInitParam(const char* user, const char* password, const char* seat)
{
    QPENGINE_INIT_PARAM p;
    p.pstrUsr = const_cast<char*>(user);
    p.pstrPsw = const_cast<char*>(password);
    p.XRCServerID = 77;
    p.CallingPartyPhone = Phone("86", "0755", seat);
    p.DisplayPhone = Phone("86", "0755", "26012345");
    return p;
}

// A session's state as the engine tells it (-2 when it does not answer).
inline LONG SessionStateOf(IQPCall* engine, LONG id)
{
    LONG s = -2;
    engine->GetSessionState(id, &s);
    return s;
}

// A new session of the engine's.
inline LONG NewSessionOf(IQPCall* engine)
{
    LONG id = 0, detail = -1, ret = -1;
    EXPECT_EQ(S_OK, engine->CreateSession(&id, &detail, &ret));
    EXPECT_EQ(0, ret);
    return id;
}

// Dials one callee in session `id`.
inline HRESULT DialOne(IQPCall* engine, LONG id, const char* number, int makeType = 0, USHORT dialType = 0)
{
    PHONE_INFO phone = Phone(nullptr, nullptr, number);
    MAKE_CALL_INFO info;
    info.iSessionID = id;
    info.uMaxDur = 60;
    info.pPhone = &phone;
    MAKE_CALL_ARRAY a;
    a.iMakeType = makeType;
    a.usDialType = dialType;
    a.nMakeCallCount = 1;
    a.pMakeCallInfo = &info;
    return engine->StartDial(a);
}

} // namespace vlroad
