// The service manager's test fixture: a temporary log folder, the service classes of the
// linked library and the fakes registered for this process.
#pragma once

#include "contacts_fakes.h"
#include "service_log.h"

#include "Services.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

inline std::string ReadLog(const std::string& folder)
{
    return ReadServiceLog(folder);
}

class ServiceManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vlsm-XXXXXX";
        folder = mkdtemp(tmpl);
        FakeAgent::created = 0;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The session, its log folder and a started engine.
    CComPtr<IVLServiceSession> StartSession(bool withServer = true)
    {
        CComPtr<IVLServiceSession> s;
        EXPECT_EQ(vl::com::CreateInstance<IVLServiceSession>(CLSID_VLServiceSession, &s), S_OK);
        CComBSTR path(vl::Utf8ToWide(folder).c_str());
        s->SetLogPath(path);
        if (withServer) {
            VL_SERVER_INFO server {"127.0.0.1", 8000};
            VL_SERVER_INFO_ARRAY list {1, &server};
            s->SetServerParam(eVLSV_SERVER_AUTH, &list);
        }
        LONG res = 0;
        EXPECT_EQ(s->StartServiceEngine(0, 0, &res), S_OK);
        EXPECT_EQ(res, 1);
        AtlAdvise(s, &session, __uuidof(_IVLServiceSessionEvents), &cookie);
        return s;
    }

    // A service object with a recording sink advised on its events; the sink outlives it.
    template <class Itf, class Sink>
    CComPtr<Itf> Advised(const CLSID& clsid, Sink& sink)
    {
        CComPtr<Itf> p;
        EXPECT_EQ(vl::com::CreateInstance<Itf>(clsid, &p), S_OK);
        DWORD c = 0;
        if (p)
            AtlAdvise(p, &sink, __uuidof(typename Sink::Events), &c);
        return p;
    }

    // The service classes come from the library linked here, so the test sees the same core.
    ClassRegistration sessionClass {CLSID_VLServiceSession, &CVLServiceSession::CreateInstance};
    ClassRegistration contactClass {CLSID_VLContactService, &CVLContactService::CreateInstance};
    ClassRegistration accountClass {CLSID_VLAccountService, &CVLAccountService::CreateInstance};
    ClassRegistration telephoneClass {CLSID_VLTelephoneService, &CVLTelephoneService::CreateInstance};
    ClassRegistration msgClass {CLSID_VLMsgService, &CVLMsgService::CreateInstance};
    ClassRegistration localeClass {CLSID_VLPNLocaleService, &CVLPNLocaleService::CreateInstance};
    ClassRegistration busClass {CLSID_VLDIOBusService, &CVLDIOBusService::CreateInstance};
    ClassRegistration monitorClass {CLSID_VLMonitorService, &CVLMonitorService::CreateInstance};
    ClassRegistration agentClass {CLSID_VLAuthLayerAgent, &FakeAgent::CreateInstance};
    ClassRegistration engineClass {CLSID_QPEngine, &FakeEngine::CreateInstance};
    std::string folder;
    SessionSink session;
    DWORD cookie = 0;
};

// The same with the fake contacts application and an address book: two contacts of the
// current organisation 2001, one of organisation 3003 and two personal ones. 13700000006 is
// held in 2001 and in the personal book, 13700000009 twice in the personal book.
class WithContacts : public ServiceManager {
protected:
    CComPtr<IVLServiceSession> StartWithBook()
    {
        auto s = StartSession();
        auto& book = FakeContactApp::last->book;
        book.push_back(MakeContact({2001, 11, 101, 9001, L"李娜", 1, 3, eContactType_Register,
            {{1, L"86", L"0755", L"26540001", nullptr}, {6, nullptr, nullptr, L"8002", nullptr},
                {0, L"86", nullptr, L"13700000001", nullptr}, {0, L"86", nullptr, L"13700000006", nullptr}}}));
        book.push_back(MakeContact({2001, 12, 102, 9002, L"王强", 0, 4, eContactType_Register,
            {{0, L"86", nullptr, L"13700000002", nullptr}, {2, L"86", L"0755", L"13700000002", nullptr}}}));
        book.push_back(MakeContact({3003, 31, 301, 9301, L"陈刚", 0, 1, eContactType_Register,
            {{0, L"86", nullptr, L"13700000003", nullptr}}}));
        book.push_back(MakeContact({0, 1, 401, 0, L"赵敏", 1, 1, eContactType_Normal,
            {{0, L"86", nullptr, L"13700000004", nullptr}, {0, L"86", nullptr, L"13700000006", nullptr},
                {0, L"86", nullptr, L"13700000009", nullptr}}}));
        book.push_back(MakeContact({0, 1, 402, 0, L"钱多", 0, 2, eContactType_Normal,
            {{0, L"86", nullptr, L"13700000005", nullptr}, {0, L"86", nullptr, L"13700000009", nullptr}}}));
        return s;
    }
    CComPtr<IVLContactService> ContactService()
    {
        CComPtr<IVLContactService> c;
        EXPECT_EQ(vl::com::CreateInstance<IVLContactService>(CLSID_VLContactService, &c), S_OK);
        return c;
    }

    ClassRegistration contactAppClass {CLSID_ContactApp, &FakeContactApp::CreateInstance};
};
