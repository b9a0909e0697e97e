// The four channel classes as their callers use them: created through COM, one object per
// class and process, events with by-reference VARIANTs, against the access double.
#include "common/double_control.h"
#include "common/event_recorder.h"
#include "gatelink_i.h"

#include "com/atl.h"
#include "com/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace gltest;

struct Event {
    int kind; // 0 state, 1 data
    VARTYPE vt;
    int state;
    std::string text;
    int reserved;
    ULONG command;
    Bytes data;
};

// One sink for all four event interfaces; it copies what it is given, as sinks must.
class Sink final : public _IAccessComEvents, public _IR5ABComEvents, public _IVelmorComEvents, public _IXrcProxyEvents {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(_IAccessComEvents))
            *ppv = static_cast<_IAccessComEvents*>(this);
        else if (iid == __uuidof(_IR5ABComEvents))
            *ppv = static_cast<_IR5ABComEvents*>(this);
        else if (iid == __uuidof(_IVelmorComEvents))
            *ppv = static_cast<_IVelmorComEvents*>(this);
        else if (iid == __uuidof(_IXrcProxyEvents))
            *ppv = static_cast<_IXrcProxyEvents*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        ULONG r = --m_ref;
        if (r == 0)
            delete this;
        return r;
    }

    HRESULT OnStateChangeNotify(INT eState, VARIANT varDescrible, SHORT Reserved) override
    {
        auto* text = static_cast<const char*>(vl::com::ByRefAddress(&varDescrible));
        Add({0, varDescrible.vt, eState, text ? text : "", Reserved, 0, {}});
        if (onState)
            onState(eState);
        return S_OK;
    }
    // R5ABCom's and VelmorCom's (int and long are both 32 bits).
    HRESULT OnReceiveData(VARIANT varBuf, INT length) override { return Data(0, varBuf, length); }
    HRESULT OnReceiveData(ULONG nCommandType, VARIANT varBuf, INT length) override
    {
        return Data(nCommandType, varBuf, length);
    }

    // Called on the firing thread after a state event was recorded.
    std::function<void(int)> onState;

    std::vector<Event> Events() { return m_events.Events(); }
    bool WaitState(int state, std::chrono::seconds timeout = std::chrono::seconds(15))
    {
        return m_events.WaitForAny([&](const Event& e) { return e.kind == 0 && e.state == state; }, timeout);
    }
    bool WaitData(size_t n, std::chrono::seconds timeout = std::chrono::seconds(15))
    {
        return m_events.WaitForCount([](const Event& e) { return e.kind == 1; }, n, timeout);
    }
    std::vector<Event> DataEvents()
    {
        std::vector<Event> out;
        for (auto& e : m_events.Events())
            if (e.kind == 1)
                out.push_back(e);
        return out;
    }

private:
    HRESULT Data(ULONG command, const VARIANT& v, int length)
    {
        auto* p = static_cast<const uint8_t*>(vl::com::ByRefAddress(&v));
        Add({1, v.vt, 0, "", 0, command, p ? Bytes(p, p + length) : Bytes()});
        return S_OK;
    }
    void Add(Event e) { m_events.Add(std::move(e)); }

    std::atomic<ULONG> m_ref {1};
    vltest::EventRecorder<Event> m_events;
};

template <class T>
CComPtr<T> Create(REFCLSID clsid)
{
    CComPtr<T> p;
    EXPECT_EQ(vl::com::CreateInstance(clsid, &p), S_OK);
    return p;
}

// A sink shared with the connection points it is advised to; it goes with the last of them.
CComPtr<Sink> NewSink()
{
    CComPtr<Sink> s;
    s.Attach(new Sink);
    return s;
}

template <class T>
DWORD Advise(T* obj, Sink* sink, REFIID events)
{
    DWORD cookie = 0;
    EXPECT_EQ(AtlAdvise(obj, static_cast<_IAccessComEvents*>(sink), events, &cookie), S_OK);
    return cookie;
}

std::string LogFolder()
{
    const char* home = std::getenv("VELMOR_HOME");
    return home ? home : "/tmp";
}

// The authentication login record a caller builds: length, command, serial, account, password.
Bytes LoginRecord(const std::string& account, const std::string& password)
{
    Bytes r(94, 0);
    r[3] = 94;
    r[4] = 0x10;
    r[7] = 0x01;
    r[11] = 0x05;
    std::memcpy(r.data() + 12, account.data(), account.size());
    std::memcpy(r.data() + 62, password.data(), password.size());
    return r;
}

class ChannelTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

} // namespace

TEST_F(ChannelTest, OneObjectPerClassAndTheSlotFreesOnRelease)
{
    struct Case {
        const CLSID* clsid;
        const wchar_t* text;
    } cases[] = {
        {&CLSID_AccessCom, L"只能建立一个IAccessCom"},
        {&CLSID_R5ABCom, L"只能建立一个IR5ABCom"},
        {&CLSID_VelmorCom, L"只能建立一个IVelmorCom"},
        {&CLSID_XrcProxy, L"只能建立一个IXrcProxy"},
    };
    for (const Case& k : cases) {
        CComPtr<IUnknown> first;
        ASSERT_EQ(CoCreateInstance(*k.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
        CComPtr<IUnknown> second;
        vl::com::ClearErrorText();
        EXPECT_EQ(CoCreateInstance(*k.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&second)),
            DISP_E_EXCEPTION);
        EXPECT_EQ(second.p, nullptr);
        EXPECT_EQ(vl::com::TakeErrorText(), k.text);
        // The caller's smart pointers raise it with the text.
        try {
            CComPtr<IUnknown> third;
            ThrowIfFailed(CoCreateInstance(*k.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&third)));
            ADD_FAILURE() << "no error";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), DISP_E_EXCEPTION);
            EXPECT_EQ(e.Description(), k.text);
        }
        // A released object leaves its slot, so the next one can be made.
        first.Release();
        CComPtr<IUnknown> again;
        EXPECT_EQ(CoCreateInstance(*k.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    }
}

TEST_F(ChannelTest, ObjectsOfOtherClassesShareTheLinkAndTheFirstStaysUsable)
{
    auto velmor = Create<IVelmorCom>(CLSID_VelmorCom);
    CComPtr<IVelmorCom> second;
    EXPECT_EQ(vl::com::CreateInstance(CLSID_VelmorCom, &second), DISP_E_EXCEPTION);
    auto access = Create<IAccessCom>(CLSID_AccessCom);
    ASSERT_TRUE(velmor && access);

    AccessDouble dbl(R"({"accounts":{"alice":{"password":"pw","user_id":77}}})", "127.0.0.2");
    auto sink = NewSink();
    Advise(velmor.p, sink, __uuidof(_IVelmorComEvents));
    auto accessSink = NewSink();
    Advise(access.p, accessSink, __uuidof(_IAccessComEvents));
    std::string folder = LogFolder();
    EXPECT_EQ(velmor->SetLogPath(folder.data()), S_OK);
    std::string locator = "127.0.0.2";
    // Servers set through one channel serve the other.
    EXPECT_EQ(access->SetServer(locator.data(), USHORT(dbl.Port("LOCATOR"))), S_OK);
    EXPECT_EQ(velmor->LocateAccessServer(), S_OK);
    ASSERT_TRUE(sink->WaitState(4));
    ASSERT_TRUE(accessSink->WaitState(4));

    SHORT state = 0;
    EXPECT_EQ(access->GetComState(&state), S_OK);
    EXPECT_EQ(state, 4);
    // Every state event carries its text by reference: type word exactly 0x4000.
    std::vector<std::pair<int, std::string>> path;
    for (auto& e : accessSink->Events()) {
        EXPECT_EQ(e.vt, 0x4000);
        path.emplace_back(e.state, e.text);
    }
    EXPECT_EQ(path, (std::vector<std::pair<int, std::string>> {
                        {1, "定位最快的DMU"}, {3, "得到一个接入地址且开始连接"}, {4, "连接接入成功"}}));

    Bytes record = LoginRecord("alice", "pw");
    ULONG queued = 0;
    EXPECT_EQ(velmor->SendLogInCommand(reinterpret_cast<char*>(record.data()), INT(record.size()), &queued), S_OK);
    EXPECT_EQ(queued, 114u);
    ASSERT_TRUE(sink->WaitState(9));
    ASSERT_TRUE(sink->WaitData(1));
    auto data = sink->DataEvents();
    EXPECT_EQ(data[0].vt, 0x4000);
    ASSERT_GE(data[0].data.size(), 14u);
    EXPECT_EQ(data[0].data[4], 0x80); // the login answer's record, command 0x80000001
    VL_ACCESS_USER_INFO info {};
    EXPECT_EQ(access->GetAccessUserInfo(&info), S_OK);
    EXPECT_EQ(info.userid, 77);
    EXPECT_EQ(access->GetAccessUserInfo(nullptr), S_OK);

    // The first VelmorCom is the one in use; the refused one changed nothing.
    EXPECT_EQ(velmor->GetComState(&state), S_OK);
    EXPECT_EQ(state, 9);
    EXPECT_EQ(velmor->Disconnect(), S_OK);
    EXPECT_EQ(access->GetComState(&state), S_OK);
    EXPECT_EQ(state, 0);
}

TEST_F(ChannelTest, SecondLoginInTheSameProcessAfterEverythingWasReleased)
{
    AccessDouble dbl(R"({"accounts":{"alice":{"password":"pw"}}})", "127.0.0.2");
    std::string locator = "127.0.0.2";
    std::string folder = LogFolder();
    for (int round = 0; round < 2; ++round) {
        auto velmor = Create<IVelmorCom>(CLSID_VelmorCom);
        ASSERT_TRUE(velmor);
        auto sink = NewSink();
        Advise(velmor.p, sink, __uuidof(_IVelmorComEvents));
        SHORT state = -1;
        velmor->GetComState(&state);
        EXPECT_EQ(state, 0) << "round " << round; // a new core after the last release
        velmor->SetLogPath(folder.data());
        velmor->SetServer(locator.data(), USHORT(dbl.Port("LOCATOR")));
        velmor->LocateAccessServer();
        ASSERT_TRUE(sink->WaitState(4)) << "round " << round;
        Bytes record = LoginRecord("alice", "pw");
        ULONG queued = 0;
        velmor->SendLogInCommand(reinterpret_cast<char*>(record.data()), INT(record.size()), &queued);
        ASSERT_TRUE(sink->WaitState(9)) << "round " << round;
    }
    EXPECT_EQ(dbl.WaitReceived(3, "0x5001", 2).size(), 2u);
}

TEST_F(ChannelTest, LastChannelReleasedInsideItsOwnEvent)
{
    AccessDouble dbl(R"({"accounts":{"alice":{"password":"pw"}}})", "127.0.0.2");
    auto velmor = Create<IVelmorCom>(CLSID_VelmorCom);
    ASSERT_TRUE(velmor);
    auto sink = NewSink();
    Advise(velmor.p, sink, __uuidof(_IVelmorComEvents));
    std::string folder = LogFolder(), locator = "127.0.0.2";
    velmor->SetLogPath(folder.data());
    velmor->SetServer(locator.data(), USHORT(dbl.Port("LOCATOR")));
    velmor->LocateAccessServer();
    ASSERT_TRUE(sink->WaitState(4));

    // The link breaks; the handler lets go of the last channel object on the receive thread.
    std::atomic<bool> released {false};
    IVelmorCom* raw = velmor.Detach();
    sink->onState = [&](int state) {
        if (state == 11 && !released.exchange(true))
            raw->Release();
    };
    dbl.Do(R"({"cmd":"wait_connected","count":1})"); // the double has taken the connection
    dbl.Do(R"({"cmd":"drop","how":"close"})");
    ASSERT_TRUE(sink->WaitState(11));
    for (int i = 0; i < 500 && !released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(released);

    // A new object gets a new core and links again.
    sink->onState = nullptr;
    auto again = Create<IVelmorCom>(CLSID_VelmorCom);
    ASSERT_TRUE(again);
    auto sink2 = NewSink();
    Advise(again.p, sink2, __uuidof(_IVelmorComEvents));
    again->SetServer(locator.data(), USHORT(dbl.Port("LOCATOR")));
    again->LocateAccessServer();
    EXPECT_TRUE(sink2->WaitState(4));
}

TEST_F(ChannelTest, SendMethodsRefuseMissingBuffersAndWrongStates)
{
    auto r5ab = Create<IR5ABCom>(CLSID_R5ABCom);
    auto velmor = Create<IVelmorCom>(CLSID_VelmorCom);
    auto xrc = Create<IXrcProxy>(CLSID_XrcProxy);
    ASSERT_TRUE(r5ab && velmor && xrc);
    char buf[60] = {5};
    char org[] = "org";
    ULONG ret = 99;

    EXPECT_EQ(r5ab->SendOrgCommand(buf, 4, nullptr, &ret), S_FALSE);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(r5ab->SendPriCommand(nullptr, 4, &ret), S_FALSE);
    // State 0: built nothing, but not a refusal of the call.
    ret = 99;
    EXPECT_EQ(r5ab->SendOrgCommand(buf, 4, org, &ret), S_OK);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(velmor->SendReqCommand(nullptr, 4, &ret), S_FALSE);
    EXPECT_EQ(velmor->SendLogInCommand(nullptr, 94, &ret), S_FALSE);

    ret = 1234;
    EXPECT_EQ(velmor->SendUpgradeCheckCommand(buf, 12, VARIANT_TRUE, &ret), S_FALSE);
    EXPECT_EQ(ret, 1234u);

    // A 60-byte packet whose header says 64.
    buf[0] = 5;
    buf[7] = 64;
    buf[19] = 32;
    ret = 99;
    EXPECT_EQ(xrc->SendXrcProxyCommand(buf, 60, &ret), S_OK);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(xrc->SendXrcProxyCommand(nullptr, 60, &ret), S_FALSE);
    EXPECT_EQ(xrc->SendXrcProxyCommandNoAccessHead(0x6001, nullptr, 4, &ret), S_FALSE);
    USHORT ustate = 7;
    EXPECT_EQ(xrc->GetComState(&ustate), S_OK);
    EXPECT_EQ(ustate, 0);

    CComQIPtr<ISupportErrorInfo> sei(velmor.p);
    ASSERT_TRUE(sei);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(__uuidof(IVelmorCom)), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(__uuidof(IAccessCom)), S_FALSE);
}

TEST_F(ChannelTest, PacketModeChoosesWholePacketOrPayload)
{
    AccessDouble dbl(R"({"accounts":{"alice":{"password":"pw"}}})", "127.0.0.2");
    auto access = Create<IAccessCom>(CLSID_AccessCom);
    auto xrc = Create<IXrcProxy>(CLSID_XrcProxy);
    ASSERT_TRUE(access && xrc);
    auto accessSink = NewSink();
    auto sink = NewSink();
    Advise(access.p, accessSink, __uuidof(_IAccessComEvents));
    Advise(xrc.p, sink, __uuidof(_IXrcProxyEvents));
    std::string folder = LogFolder();
    access->SetLogPath(folder.data());
    std::string locator = "127.0.0.2";
    access->SetServer(locator.data(), USHORT(dbl.Port("LOCATOR")));
    access->LocateAccessServer();
    ASSERT_TRUE(accessSink->WaitState(4));
    LONG queued = 0;
    std::string account = "alice", password = "pw";
    EXPECT_EQ(access->LogIn(account.data(), password.data(), &queued), S_OK);
    EXPECT_EQ(queued, 114);
    ASSERT_TRUE(accessSink->WaitState(9));

    // 100 bytes: header, user-id item, 68 bytes of payload.
    const std::string packet = R"({"cmd":"send_packet","class":5,"command":"0xE101","items":[{"type":1,"u64":9}],"payload_hex":")"
        + std::string(136, 'a') + "\"}";
    dbl.Do(packet);
    ASSERT_TRUE(sink->WaitData(1));
    EXPECT_EQ(xrc->SetPacketMode(1), S_OK);
    dbl.Do(packet);
    ASSERT_TRUE(sink->WaitData(2));
    auto data = sink->DataEvents();
    EXPECT_EQ(data[0].command, 0xE101u);
    EXPECT_EQ(data[0].vt, 0x4000);
    ASSERT_EQ(data[0].data.size(), 100u);
    EXPECT_EQ(data[0].data[0], 5);
    EXPECT_EQ(data[1].data, Bytes(68, 0xAA));

    // Packets of the caller's own and wrapped ones reach the platform.
    Bytes mine(40, 0);
    mine[0] = 5;
    mine[1] = 0x10;
    mine[2] = 0x60;
    mine[3] = 0x02;
    mine[7] = 40;
    mine[19] = 20;
    ULONG ret = 0;
    EXPECT_EQ(xrc->SendXrcProxyCommand(reinterpret_cast<char*>(mine.data()), 40, &ret), S_OK);
    EXPECT_EQ(ret, 40u);
    char payload[] = "call";
    EXPECT_EQ(xrc->SendXrcProxyCommandNoAccessHead(0x16003, payload, 4, &ret), S_OK);
    EXPECT_EQ(ret, 36u);
    auto sent = dbl.WaitReceived(5, "", 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].get<std::string>("raw_hex"), ToHex(mine));
    EXPECT_EQ(Int(sent[1], "command"), 0x6003);
    EXPECT_EQ(Int(sent[1], "header_length"), 32);
}

TEST_F(ChannelTest, RegistrationNamesTheComponentCategory)
{
    const std::wstring cat = vl::com::GuidToString(CATID_GatelinkChannels);
    EXPECT_TRUE(vl::reg::GetString(vl::reg::Hive::ClassesRoot, L"Component Categories\\" + cat, L"409"));
    for (const CLSID* clsid : {&CLSID_AccessCom, &CLSID_R5ABCom, &CLSID_VelmorCom, &CLSID_XrcProxy}) {
        const std::wstring key = L"CLSID\\" + vl::com::GuidToString(*clsid);
        EXPECT_TRUE(vl::reg::KeyExists(vl::reg::Hive::ClassesRoot, key + L"\\Implemented Categories\\" + cat));
        EXPECT_EQ(vl::reg::GetString(vl::reg::Hive::ClassesRoot, key + L"\\InprocServer32", L"ThreadingModel"),
            std::optional<std::wstring>(L"Free"));
    }
    CLSID clsid {};
    EXPECT_EQ(CLSIDFromProgID(L"gatelink.VelmorCom", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_VelmorCom);
    EXPECT_EQ(CLSIDFromProgID(L"gatelink.XrcProxy.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_XrcProxy);
}
