// What the engine tests stand on: the call-window stand-in (shared with the demo program) and
// the account service as small COM fakes registered for the test process, sinks that record
// the engine's events as text lines, and a fixture that starts an engine over the fake
// call-control library.
#pragma once

#include "common/class_registration.h"
#include "common/engine_sinks.h"
#include "common/fake_call_window.h"

#include "fake_call_ctrl.h"

#include "QPEngine.h"
#include "QPUI_i.h"
#include "VLServiceM_i.h"

#include "com/atl.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qpktest {

inline constexpr int kWaitMs = 5000;

// ---- small helpers ----------------------------------------------------------------------------

using vltest::ClassRegistration;
using vlroad::CallSink;
using vlroad::Dup;
using vlroad::FakeAccountService;
using vlroad::KnownContact;
using vlroad::NewObject;
using vlroad::Phone;
using vlroad::RegisteredFake;
using vlroad::ServerSink;
using vlroad::Str;
using vlroad::TicketCopy;
using vlroad::WStr;

// Lines recorded by a sink, with a wait for the ones that arrive from the engine's threads.
using Recorder = vldemo::LineLog;

// ---- the call-window server (the stand-in the demo uses too) -------------------------------------

using vltest::OpenedWindow;
using vltest::PartyCopy;
using FakeQPUI = vltest::FakeCallWindow;

// ---- the fixture --------------------------------------------------------------------------------

// The fake library beside the test program; the test keeps it loaded to script it.
inline FakeCallCtrlControl* Fake()
{
    static FakeCallCtrlControl* control = [] {
        const std::string path = vl::ExecutableFolder() + qpk::kCallCtrlLibrary;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto get = module ? reinterpret_cast<PFN_FakeCallCtrl>(dlsym(module, "FakeCallCtrl")) : nullptr;
        return get ? get() : nullptr;
    }();
    return control;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ui = NewObject<FakeQPUI>();
        account = NewObject<FakeAccountService>();
        FakeQPUI::s_instance = ui;
        FakeAccountService::s_instance = account;
        uiReg = std::make_unique<ClassRegistration>(CLSID_QPUICom, &FakeQPUI::Create);
        accountReg = std::make_unique<ClassRegistration>(CLSID_VLAccountService, &FakeAccountService::Create);
        callSink = NewObject<CallSink>();
        serverSink = NewObject<ServerSink>();
        engine = NewObject<qpk::CQPEngine>();
        ASSERT_EQ(S_OK, AtlAdvise(engine->GetUnknown(), callSink->GetUnknown(), DIID__IQPCallEvents, &m_callCookie));
        ASSERT_EQ(S_OK, AtlAdvise(engine->GetUnknown(), serverSink->GetUnknown(), DIID__IQPServerEvents, &m_serverCookie));
        engine->SetClock([this] { return now.load(); });
        logFolder = vl::ProgramFolder() + "log";
        vl::CreateDirectories(vl::Utf8ToWide(logFolder));
        engine->SetLogPath(logFolder.data());
        if (Fake())
            Fake()->Reset();
    }

    void TearDown() override
    {
        engine->StopProto();
        AtlUnadvise(engine->GetUnknown(), DIID__IQPCallEvents, m_callCookie);
        AtlUnadvise(engine->GetUnknown(), DIID__IQPServerEvents, m_serverCookie);
        engine->Release();
        callSink->Release();
        serverSink->Release();
        uiReg.reset();
        accountReg.reset();
        FakeQPUI::s_instance = nullptr;
        FakeAccountService::s_instance = nullptr;
        ui->Release();
        account->Release();
        CoUninitialize();
    }

    SHORT State()
    {
        SHORT s = 0;
        engine->GetQPEngineState(&s);
        return s;
    }

    bool WaitForState(SHORT want, int ms = kWaitMs)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (State() != want) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    QPENGINE_INIT_PARAM InitParam(const char* password = "secret")
    {
        return vlroad::EngineInitParam("seat01", password, seatNumber);
    }

    // Started and logged in (state 1).
    void Connect(USHORT loginResult = 1)
    {
        ASSERT_EQ(S_OK, engine->StartProto(0));
        LONG result = -1;
        if (loginResult != 1)
            Fake()->Script("ILoginXrc", FakeReply {0, loginResult});
        ASSERT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
        ASSERT_EQ(0, result);
        ASSERT_TRUE(serverSink->lines.WaitForCount(1));
    }

    LONG NewSession() { return vlroad::NewSessionOf(engine); }

    // Dials one callee in session `id`.
    HRESULT Dial(LONG id, const char* number, int makeType = 0, USHORT dialType = 0)
    {
        return vlroad::DialOne(engine, id, number, makeType, dialType);
    }

    // Every action posted so far has been run and its result handled.
    void Drain()
    {
        auto marks = [] {
            auto calls = Fake()->Calls();
            return std::count(calls.begin(), calls.end(), std::string("IStartConfRec()"));
        };
        const auto before = marks();
        ASSERT_EQ(S_OK, engine->ConfRecordStart());
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (marks() == before) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the action thread did not get to the marker";
            Fake()->WaitForCalls(Fake()->Calls().size() + 1, 20);
        }
    }

    // Calls an event of the engine's IEvCall from a thread of its own, as the library's
    // receive thread does, and waits for it to return.
    void Inject(const std::function<void(IEvCall*)>& event)
    {
        IEvCall* sink = Fake()->Sink();
        ASSERT_NE(sink, nullptr);
        std::thread t([&] { event(sink); });
        t.join();
    }

    LONG SessionState(LONG id) { return vlroad::SessionStateOf(engine, id); }

    std::string LogText()
    {
        std::string path = engine->LogFilePath();
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return {};
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        return text;
    }

    const char* seatNumber = "13800000000";
    std::atomic<int64_t> now {1000000};
    std::string logFolder;
    CComObject<FakeQPUI>* ui = nullptr;
    CComObject<FakeAccountService>* account = nullptr;
    CComObject<CallSink>* callSink = nullptr;
    CComObject<ServerSink>* serverSink = nullptr;
    CComObject<qpk::CQPEngine>* engine = nullptr;
    std::unique_ptr<ClassRegistration> uiReg, accountReg;

private:
    DWORD m_callCookie = 0, m_serverCookie = 0;
};

} // namespace qpktest
