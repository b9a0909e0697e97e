// One session logged in through the service layer to the service double's demo scenario,
// with the middle panel made before the login so that it hears the router's login messages
// as the main window's panel does; shared by the panels' tests and their pictures.
#pragma once

#include "MFMidPanel.h"
#include "linkman_fakes.h"

#include "common/double_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace shell;

namespace lmtest {

class DoubleConfig : public IClientConfig {
public:
    DoubleConfig(std::string host, int port) : m_host(std::move(host)), m_port(port) {}
    std::vector<VL_SERVER_INFO> GetAuthServers() override
    {
        VL_SERVER_INFO server {};
        strncpy(server.ServerIP, m_host.c_str(), sizeof server.ServerIP - 1);
        server.Port = USHORT(m_port);
        return {server};
    }

private:
    std::string m_host;
    int m_port;
};

class NetworkUp : public IMainWindowHost {
public:
    bool CheckNetworkAlive() override { return true; }
};

inline std::string DemoScenario()
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/testing/scenarios/demo.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One logged-in session for the program: the panels are made before the login so that they
// hear the router's login messages as the main window's panels do.
struct Session {
    std::unique_ptr<gltest::AccessDouble> dbl;
    std::unique_ptr<DoubleConfig> config;
    NetworkUp network;
    ShellHooks previous;
    std::unique_ptr<CMainStandIn> main;
    std::shared_ptr<RecordingHost> host;
    std::unique_ptr<CMFMidPanel> panel;
    bool online = false;

    Session()
    {
        dbl = std::make_unique<gltest::AccessDouble>(DemoScenario(), "127.0.0.2");
        config = std::make_unique<DoubleConfig>("127.0.0.2", dbl->Port("LOCATOR"));
        ShellHooks hooks;
        hooks.config = config.get();
        hooks.mainWindow = &network;
        previous = SetShellHooks(hooks);
        main = std::make_unique<CMainStandIn>(400, 60, 300, 620);
        host = std::make_shared<RecordingHost>(main.get());
        SetLinkManHost(host);
        panel = std::make_unique<CMFMidPanel>();
        panel->Create(main.get(), 1001);
        panel->MoveWindow(0, 0, 300, 600);

        CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
        layer->CreateHiddenWindow();
        layer->InitServices();
        layer->SetAccount(L"zhangwei");
        layer->SetPassword(L"vm123456");
        layer->Login();
        online = kit::PumpUntil([&] { return layer->IsOnline() && panel->PersonalTree().GetCount() > 0; }, 60000);
        kit::PumpMessages(300);
        if (!online)
            ADD_FAILURE() << "login state " << layer->GetLoginState() << ", personal tree items "
                          << panel->PersonalTree().GetCount() << ", organisations " << panel->EnterprisePanel().OrgCount();
    }
    ~Session()
    {
        panel.reset();
        CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
        layer->StopServices();
        layer->ReleaseDataBase();
        SetLinkManHost(nullptr);
        SetShellHooks(previous);
        main.reset();
        dbl.reset();
    }
    static std::unique_ptr<Session>& Instance()
    {
        static std::unique_ptr<Session> s;
        if (!s)
            s = std::make_unique<Session>();
        return s;
    }
};

class SessionEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Session::Instance().reset(); }
};

// The session ended, then the program at once with the tests' verdict: the loaded servers'
// own statics at exit are not the subject of the window tests on a display.
class EndingSessionEnvironment : public SessionEnvironment {
public:
    void TearDown() override
    {
        SessionEnvironment::TearDown();
        const bool passed = ::testing::UnitTest::GetInstance()->Passed();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(passed ? 0 : 1);
    }
};


} // namespace lmtest
