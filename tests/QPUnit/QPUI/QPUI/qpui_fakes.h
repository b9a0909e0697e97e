// What the call-window server's tests stand on: an engine that records every call of its call
// interface as a line and fires its call events from a thread of its own, and a subscriber
// that records the server's events.
#pragma once

#include "QPUICom.h"
#include "QPUIFactory.h"
#include "SCallInDlg.h"
#include "SCallOutDlg.h"

#include "common/call_service_fakes.h"
#include "common/line_log.h"
#include "common/qpui_fake_engine.h"
#include "common/class_registration.h"

#include "com/atl.h"
#include "mfc/testkit/testkit.h"
#include "win/format.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace qpuitest {

using namespace qpui;

using vldemo::LineLog;

// A window's subscription as lines: AR(s,r,n,l) SE(s,state,type,seat,keyword|-) OE(e,v) ME(s,t).
class EventSpy : public CCountedSink<_IQPSUIEvents> {
public:
    LineLog lines;
    HRESULT OnActionReturn(LONG s, INT r, USHORT n, LONG l) override
    {
        lines.Add(vl::FormatA("AR(%d,%d,%d,%d)", s, r, int(n), l));
        return S_OK;
    }
    HRESULT OnStateEvent(LONG s, SHORT st, INT t, INT seat, VARIANT* res) override
    {
        auto* k = static_cast<const char*>(vl::com::ByRefAddress(res));
        lines.Add(vl::FormatA("SE(%d,%d,%d,%d,%s)", s, int(st), t, seat, k ? k : "-"));
        return S_OK;
    }
    HRESULT OnOtherEvent(LONG e, LONG v, VARIANT*) override
    {
        lines.Add(vl::FormatA("OE(%d,%d)", e, v));
        return S_OK;
    }
    HRESULT OnMainEvent(LONG s, LONG t, VARIANT*) override
    {
        lines.Add(vl::FormatA("ME(%d,%d)", s, t));
        return S_OK;
    }
};

// Two parties as the engine hands them: the own side first, then the other party.
struct Parties {
    PHONE_INFO self, other;
    CALL_PARTY_INFO party[2];
    CALL_PARTY_ARRAY array;
    std::string area, number, ext;
    std::wstring name;

    Parties(LONG session, const char* a, const char* n, const char* e = nullptr, const wchar_t* who = nullptr)
        : area(a), number(n), ext(e ? e : ""), name(who ? who : L"")
    {
        self.pstrPhone = const_cast<char*>("075588880000");
        other.pstrArea = area.data();
        other.pstrPhone = number.data();
        other.pstrExtend = e ? ext.data() : nullptr;
        party[0].uWhoIsCall = 0;
        party[0].pPhone = &self;
        party[1].uWhoIsCall = 1;
        party[1].pPhone = &other;
        party[1].pstrUsr = who ? name.data() : nullptr;
        array.nReserved = session;
        array.nCallPartyCount = 2;
        array.pCallPartyInfo = party;
    }
    VARIANT Variant() { return vl::com::ByRefVariant(&array); }
};

// A server over a fake engine, with a subscriber.
struct ServerFixture : ::testing::Test {
    CComPtr<IQPSUI> server;
    CComObject<CQPUICom>* object = nullptr;
    CComObject<FakeEngine>* engine = nullptr;
    CComPtr<IQPCall> engineRef;
    EventSpy* spy = new EventSpy;
    DWORD spyCookie = 0;

    void SetUp() override
    {
        ASSERT_EQ(S_OK, CComObject<CQPUICom>::CreateInstance(&object));
        object->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&server));
        ASSERT_EQ(S_OK, CComObject<FakeEngine>::CreateInstance(&engine));
        engine->QueryInterface(IID_IQPCall, reinterpret_cast<void**>(&engineRef));
        ASSERT_EQ(S_OK, AtlAdvise(server, static_cast<_IQPSUIEvents*>(spy), DIID__IQPSUIEvents, &spyCookie));
    }
    void Start() { ASSERT_EQ(S_OK, server->InitSCallUI(engineRef)); }
    void TearDown() override
    {
        server->CloseSCallUI();
        vl::mfc::test::PumpUntil([&] { return Displayed() == 0; }, 5000);
        server->FreeUIFactory();
        AtlUnadvise(server, DIID__IQPSUIEvents, spyCookie);
        spy->Release();
        server.Release();
        engineRef.Release();
        QPUIDropProcessKernel();
        vl::mfc::test::PumpMessages(100);
    }
    BYTE Displayed()
    {
        BYTE state = 0;
        server->GetDisplayState(&state);
        return state;
    }
};

// The server with the services a call window asks: telephone (charge answers), account and
// bus; windows found in the factory's lists.
struct CallFixture : ServerFixture {
    CComObject<vltest::FakeTelephoneService>* tel = nullptr;
    CComObject<vltest::CallAccountService>* account = nullptr;
    CComObject<vltest::FakeBusService>* bus = nullptr;
    CComPtr<IUnknown> telRef, accountRef, busRef;
    std::unique_ptr<vltest::ClassRegistration> regTel, regAccount, regBus;

    void SetUp() override
    {
        ServerFixture::SetUp();
        CComObject<vltest::FakeTelephoneService>::CreateInstance(&tel);
        CComObject<vltest::CallAccountService>::CreateInstance(&account);
        CComObject<vltest::FakeBusService>::CreateInstance(&bus);
        tel->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&telRef));
        account->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&accountRef));
        bus->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&busRef));
        vltest::FakeTelephoneService::s_instance = tel;
        vltest::CallAccountService::s_instance = account;
        vltest::FakeBusService::s_instance = bus;
        regTel = std::make_unique<vltest::ClassRegistration>(CLSID_VLTelephoneService, &vltest::FakeTelephoneService::Create);
        regAccount = std::make_unique<vltest::ClassRegistration>(CLSID_VLAccountService, &vltest::CallAccountService::Create);
        regBus = std::make_unique<vltest::ClassRegistration>(CLSID_VLDIOBusService, &vltest::FakeBusService::Create);
    }
    void TearDown() override
    {
        ServerFixture::TearDown();
        regTel.reset();
        regAccount.reset();
        regBus.reset();
        vltest::FakeTelephoneService::s_instance = nullptr;
        vltest::CallAccountService::s_instance = nullptr;
        vltest::FakeBusService::s_instance = nullptr;
    }

    CQPUIFactory* Factory() { return object->Factory(); }
    size_t Windows() { return Factory()->Nodes().size(); }
    CSCallBaseDlg* Window(size_t i)
    {
        auto it = Factory()->Nodes().begin();
        std::advance(it, i);
        return static_cast<CSCallBaseDlg*>((*it)->m_pMainWnd);
    }
    int Kind(size_t i)
    {
        auto it = Factory()->Nodes().begin();
        std::advance(it, i);
        return (*it)->m_nKind;
    }
    CSCallInDlg* In(size_t i) { return Kind(i) == eSUINodeCallIn ? static_cast<CSCallInDlg*>(Window(i)) : nullptr; }
    CSCallOutDlg* Out(size_t i) { return Kind(i) == eSUINodeCallOut ? static_cast<CSCallOutDlg*>(Window(i)) : nullptr; }
    // Every listed window exists; outgoing ones may still be hidden, waiting for their charge answer.
    bool AllOpen()
    {
        for (CSUINode* n : Factory()->Nodes())
            if (!n->m_pMainWnd || !::IsWindow(n->m_pMainWnd->GetSafeHwnd()))
                return false;
        return true;
    }
    // A request from the engine's thread; true once the window is there.
    bool Open(BYTE type, Parties& p)
    {
        VARIANT v = p.Variant();
        const size_t before = Windows();
        std::thread engineThread([&] { server->OpenSCall(type, &v); });
        engineThread.join();
        return vl::mfc::test::PumpUntil([&] { return Windows() > before && AllOpen(); }, 3000);
    }
    // An outgoing window that has had its charge answer and dialled.
    CSCallOutDlg* OpenDialled(Parties& p, SHORT code = 1, ULONG seconds = 0)
    {
        const size_t queries = tel->Queries().size();
        if (!Open(1, p))
            return nullptr;
        CSCallOutDlg* out = Out(Windows() - 1);
        if (!vl::mfc::test::PumpUntil([&] { return tel->Queries().size() > queries; }, 3000))
            return nullptr;
        tel->FireDuration(code, seconds, 0);
        if (!vl::mfc::test::PumpUntil([&] { return out->GetCall()->lSessionID > 0; }, 3000))
            return nullptr;
        return out;
    }
    void State(LONG session, SHORT state, const char* keyword = nullptr, LONG type = 0, LONG seatHook = 0)
    {
        VARIANT res = vl::com::ByRefVariant(keyword);
        engine->FireFromEngine(
            [&](_IQPCallEvents* e) { e->OnStateEvent(session, state, type, seatHook, keyword ? &res : nullptr); });
    }
    void Action(LONG session, LONG result, USHORT res)
    {
        engine->FireFromEngine([&](_IQPCallEvents* e) { e->OnActionReturn(session, result, res, 0); });
    }
    size_t Count(const std::string& line)
    {
        size_t n = 0;
        for (auto& l : engine->calls.Lines())
            n += l == line;
        return n;
    }
};

// The light pixels of a button whose face picture is red or blue with darker edges: the
// strokes of a caption drawn over it in white are the only ones.
inline int LightPixels(CWnd& button)
{
    CRect r;
    button.GetClientRect(&r);
    int light = 0;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const COLORREF c = vl::mfc::test::SurfacePixel(button.GetSafeHwnd(), x, y);
            light += c != CLR_INVALID && GetRValue(c) > 0xD0 && GetGValue(c) > 0xD0 && GetBValue(c) > 0xD0;
        }
    return light;
}

} // namespace qpuitest
