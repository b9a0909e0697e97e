// The telephony engine as the program loads it, over the real call-control library beside the
// test program and the real access client, against the service double's demo calls: a fixture
// for the road tests of the engine and of the call windows over it.
#pragma once

#include "common/engine_sinks.h"
#include "common/class_registration.h"
#include "common/double_control.h"
#include "common/scenario_file.h"

#include "CallCtrl.h"
#include "QPKernel_i.h"
#include "QPUI_i.h"
#include "VLServiceM_i.h"
#include "gatelink_i.h"

#include "com/atl.h"
#include "com/runtime.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vlroad {

// Polls `done` until it holds or `ms` pass, running `idle` (a 5 ms sleep unless given) between
// polls; whether it held.
inline bool Until(const std::function<bool()>& done, int ms = 5000, const std::function<void()>& idle = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        if (idle)
            idle();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The engine created by its class (the call-window server it starts is the one registered for
// CLSID_QPUICom: the stand-in here, unless a test registers another after this set-up), its
// events recorded, and the service double with the demo calls on a loopback address of its own.
class EngineRoad : public ::testing::Test {
protected:
    using FakeQPUI = vltest::FakeCallWindow;

    void SetUp() override
    {
        setenv("VELMOR_XRC_WAIT_MS", "5000", 1);
        dbl = std::make_unique<gltest::AccessDouble>(vltest::ScenarioText("demo_calls"), "127.0.0.2");
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ui = NewObject<FakeQPUI>();
        account = NewObject<FakeAccountService>();
        FakeQPUI::s_instance = ui;
        FakeAccountService::s_instance = account;
        m_uiReg = std::make_unique<vltest::ClassRegistration>(CLSID_QPUICom, &FakeQPUI::Create);
        m_accountReg = std::make_unique<vltest::ClassRegistration>(CLSID_VLAccountService, &FakeAccountService::Create);
        callSink = NewObject<CallSink>();
        serverSink = NewObject<ServerSink>();
        ASSERT_EQ(S_OK, vl::com::CreateInstance(CLSID_QPEngine, &server));
        ASSERT_EQ(S_OK, server->QueryInterface(__uuidof(IQPCall), reinterpret_cast<void**>(&engine)));
        ASSERT_EQ(S_OK, AtlAdvise(server, callSink->GetUnknown(), DIID__IQPCallEvents, &m_callCookie));
        ASSERT_EQ(S_OK, AtlAdvise(server, serverSink->GetUnknown(), DIID__IQPServerEvents, &m_serverCookie));
        std::string logFolder = vl::ProgramFolder() + "log";
        vl::CreateDirectories(vl::Utf8ToWide(logFolder));
        server->SetLogPath(logFolder.data());
        // In the program the access client is loaded (by the authentication layer) before
        // the engine binds the call-control library; the library's objects then go at exit
        // before the access client's.
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, CoGetClassObject(CLSID_AccessCom, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IClassFactory),
                            reinterpret_cast<void**>(&factory)));
    }
    void TearDown() override
    {
        if (server) {
            server->StopProto();
            AtlUnadvise(server, DIID__IQPCallEvents, m_callCookie);
            AtlUnadvise(server, DIID__IQPServerEvents, m_serverCookie);
        }
        engine.Release();
        server.Release();
        callSink->Release();
        serverSink->Release();
        m_uiReg.reset();
        m_accountReg.reset();
        FakeQPUI::s_instance = nullptr;
        FakeAccountService::s_instance = nullptr;
        ui->Release();
        account->Release();
        CoUninitialize();
        if (m_library)
            dlclose(m_library);
        dbl.reset();
        unsetenv("VELMOR_XRC_WAIT_MS");
    }

    // Started, the process's link logged in at access level (as the authentication layer
    // does in the program), and the engine logged in at the platform.
    void StartAndLogIn()
    {
        ASSERT_EQ(S_OK, server->StartProto(0));
        const std::string path = vl::ExecutableFolder() + "libZRQ_XrcProxy.so";
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_library, nullptr) << "the engine did not bind " << path;
        auto get = reinterpret_cast<PFN_IGetCallCtrlObj>(dlsym(m_library, "IGetCallCtrlObj"));
        ASSERT_NE(get, nullptr);
        ICallCtrl* ctrl = nullptr;
        ASSERT_EQ(0, get(&ctrl));
        SHORT out = 0;
        ASSERT_EQ(0, ctrl->IConnectServer(dbl->Bind().c_str(), USHORT(dbl->Port("LOCATOR")), &out));
        ASSERT_EQ(1, out);
        ASSERT_EQ(0, ctrl->ILogin("alice", "secret", &out));
        ASSERT_EQ(1, out);

        LONG result = -1;
        ASSERT_EQ(S_OK, server->ConnectServer(EngineInitParam("seat01", "secret", "13800000000"), &result));
        ASSERT_EQ(0, result);
        ASSERT_TRUE(serverSink->lines.WaitFor("SV(1,1,1,seat01)"));
        ASSERT_EQ(State(), 1) << "connected";
    }

    SHORT State()
    {
        SHORT s = 0;
        server->GetQPEngineState(&s);
        return s;
    }
    LONG SessionState(LONG id) { return SessionStateOf(engine, id); }
    LONG NewSession() { return NewSessionOf(engine); }
    HRESULT Dial(LONG id, const char* number) { return DialOne(engine, id, number); }

    // What a wait does between its polls: a thread with windows runs their messages here.
    virtual void Idle() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

    // Before the next call: the platform has played its scripts out and the engine has taken
    // every event of the last call (the seat's hook comes after the caller's).
    void Settle()
    {
        const auto idle = [this] { Idle(); };
        ASSERT_TRUE(Until([&] { return dbl->Do(R"({"cmd":"xrc_state"})").get<int>("running") == 0; }, 5000, idle));
        size_t seen = 0;
        ASSERT_TRUE(Until(
            [&] {
                const size_t now = callSink->lines.Size();
                const bool same = now == seen;
                seen = now;
                if (!same)
                    Until([] { return false; }, 300, idle);
                return same;
            },
            10000, idle));
    }

    std::unique_ptr<gltest::AccessDouble> dbl;
    CComObject<FakeQPUI>* ui = nullptr;
    CComObject<FakeAccountService>* account = nullptr;
    CComObject<CallSink>* callSink = nullptr;
    CComObject<ServerSink>* serverSink = nullptr;
    CComPtr<IQPServer> server;
    CComPtr<IQPCall> engine;

private:
    std::unique_ptr<vltest::ClassRegistration> m_uiReg, m_accountReg;
    DWORD m_callCookie = 0, m_serverCookie = 0;
    void* m_library = nullptr;
};

} // namespace vlroad
