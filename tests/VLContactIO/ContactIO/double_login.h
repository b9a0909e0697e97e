// The demo account logged in at the access double through the registered service manager,
// for the tests that run the import and export on the real stack: the double started with
// the demo scenario (plus what the test adds to it), the session online with the address
// book synchronised, and the calling thread's queue pumped while waiting.
#pragma once

#include "VLServiceM_i.h"

#include "common/double_control.h"
#include "common/scenario_file.h"
#include "com/atl.h"
#include "mfc/afx.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace importdouble {

class SessionReady final : public CEmbeddedSink<_IVLServiceSessionEvents> {
public:
    HRESULT OnServiceNofityEvent(LONG, LONG, VARIANT*, emVLSV_MODEL_TYPE) override { return S_OK; }
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT*, emVLSV_MODEL_TYPE) override
    {
        // Online with the address book synchronised.
        if (type == 0 && code == 1)
            ready = true;
        return S_OK;
    }
    std::atomic<bool> ready {false};
};

// Runs the calling thread's queue until `done` or the time is up.
template <class Done>
bool Pump(Done done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class LoggedIn {
public:
    // `scenario`: the double's scenario text (the demo's unless the test changed it).
    explicit LoggedIn(const std::string& scenario = vltest::ScenarioText("demo"))
    {
        dbl = std::make_unique<gltest::AccessDouble>(scenario, "127.0.0.2");
        char tmpl[] = "/tmp/vlcio-double-XXXXXX";
        folder = mkdtemp(tmpl);
        if (vl::com::CreateInstance<IVLServiceSession>(CLSID_VLServiceSession, &session) != S_OK || !session)
            return;
        AtlAdvise(session, &events, __uuidof(_IVLServiceSessionEvents), &cookie);
        CComBSTR logs(vl::Utf8ToWide(folder).c_str());
        session->SetLogPath(logs);
        VL_SERVER_INFO server {};
        std::strncpy(server.ServerIP, "127.0.0.2", sizeof server.ServerIP - 1);
        server.Port = USHORT(dbl->Port("LOCATOR"));
        VL_SERVER_INFO_ARRAY servers {1, &server};
        session->SetServerParam(eVLSV_SERVER_AUTH, &servers);
        LONG started = 0;
        session->StartServiceEngine(0, 0, &started);
        if (started != 1)
            return;
        CComBSTR user(L"zhangwei"), pw(L"vm123456");
        if (session->Login(user, pw, 0) != S_OK)
            return;
        online = Pump([this] { return events.ready.load(); }, 60);
        if (!online)
            PrintLogTails();
    }
    ~LoggedIn()
    {
        if (session) {
            if (cookie)
                AtlUnadvise(session, __uuidof(_IVLServiceSessionEvents), cookie);
            session->Logout(0);
            session->StopServiceEngine(0);
            session.Release();
        }
        dbl.reset();
        std::filesystem::remove_all(folder);
    }

    // A login that never came online is rare and depends on timing: what the service manager
    // and its components last wrote (its own folder, the log server's in the program folder)
    // is the only trace of where it stopped.
    void PrintLogTails() const
    {
        for (const std::string& logs : {folder, vl::ProgramFolder() + "log/"})
            PrintLogTails(logs);
    }
    static void PrintLogTails(const std::string& logs)
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(logs, ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::deque<std::string> tail;
            for (std::string line; std::getline(in, line);) {
                tail.push_back(line);
                if (tail.size() > 40)
                    tail.pop_front();
            }
            std::fprintf(stderr, "---- %s (last %zu lines)\n", entry.path().c_str(), tail.size());
            for (const auto& line : tail)
                std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    std::unique_ptr<gltest::AccessDouble> dbl;
    CComPtr<IVLServiceSession> session;
    SessionReady events;
    DWORD cookie = 0;
    std::string folder;
    bool online = false;
};

} // namespace importdouble
