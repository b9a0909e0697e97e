// The pieces every short-message test against the access double needs: the demo scenario,
// a client configuration that points the locator at the double, a network that is always up,
// and the signed-in service layer.
#pragma once

#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "common/double_control.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace shell;

namespace smsdouble {

inline std::string DemoScenario()
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/testing/scenarios/demo.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DoubleConfig : public IClientConfig {
public:
    std::string bind;
    int locator = 0;
    std::string folder;
    std::wstring GetLogPath() override { return vl::Utf8ToWide(folder); }
    std::vector<VL_SERVER_INFO> GetAuthServers() override
    {
        VL_SERVER_INFO server {};
        strncpy(server.ServerIP, bind.c_str(), sizeof server.ServerIP - 1);
        server.Port = USHORT(locator);
        return {server};
    }
};

class Online : public IMainWindowHost {
public:
    bool CheckNetworkAlive() override { return true; }
};

// Signs the demo account in through the real service layer; false when it did not come
// online within a minute.
inline bool SignIn(CVLServiceLayer* layer)
{
    if (!layer->CreateHiddenWindow())
        return false;
    layer->InitServices();
    if (!layer->m_pMessage || !layer->m_pUtility)
        return false;
    layer->SetAccount(L"zhangwei");
    layer->SetPassword(L"vm123456");
    layer->SetRememberPassword(0);
    layer->Login();
    return vl::mfc::test::PumpUntil([&] { return layer->IsOnline(); }, 60000);
}

} // namespace smsdouble
