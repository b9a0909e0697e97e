/*
 * Takes the service layer through a login, a cut link and an automatic relogin, and returns one
 * record per check. RunLayerLoginRoad puts its own configuration and main window into the shell
 * hooks, listens on the message router, and pumps messages until a condition holds or the step
 * times out. The message types the listener records are the evidence for the checks, and its
 * answer to a failed login keeps the relogin going. The link is cut over a separate control
 * connection to the double. Success and early exit share one clean-up, which restores the former
 * hooks while the objects behind the temporary ones still exist.
 */
#include "LayerRoad.h"

#include "MessageRouter.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "mfc/testkit/testkit.h"
#include "net/socket.h"
#include "win/codepage.h"

#include <algorithm>
#include <cstring>

namespace shell {

namespace vllayer {

namespace {

class RoadConfig : public IClientConfig {
public:
    explicit RoadConfig(const LayerRoadOptions& o) : m_options(o) {}
    std::wstring GetLogPath() override
    {
        return m_options.logFolder.empty() ? IClientConfig::GetLogPath() : vl::Utf8ToWide(m_options.logFolder);
    }
    std::vector<VL_SERVER_INFO> GetAuthServers() override
    {
        VL_SERVER_INFO server {};
        // The structure starts zeroed and the copy stops one byte short, so the address stays
        // terminated; a longer host is cut.
        strncpy(server.ServerIP, m_options.host.c_str(), sizeof server.ServerIP - 1);
        server.Port = USHORT(m_options.locator);
        return {server};
    }

private:
    // Held by reference: the options must outlive this object, as the caller's do during the road.
    const LayerRoadOptions& m_options;
};

// The double on loopback is the whole network of this road.
class RoadMainWindow : public IMainWindowHost {
public:
    bool CheckNetworkAlive() override { return true; }
};

// Stands in for the main window: records the router messages it hears and, like the main
// window, answers a failed relogin by scheduling the next one.
class MainWindowStandIn : public CRouterObserver {
public:
    MainWindowStandIn()
    {
        m_nObserverKind = eObserver_MainWindow;
        CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    }
    void OnRouterMsg(tagRouterMessage* msg) override
    {
        // Recorded before the reaction below, so messages raised by that reaction come later in
        // the list.
        types.push_back(msg->nType);
        CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
        if (msg->nType == eRouterMsg_Login && msg->nParam == 0 && layer->GetReloginFlag()) {
            layer->Logout();
            layer->StartRelogin();
        }
    }
    bool Saw(const std::vector<INT>& sequence, size_t from = 0) const
    {
        // Matches the sequence in order but allows other messages between: 301, 5, 302, 315
        // satisfies {301, 302, 315}, while 302, 301, 315 does not. A start beyond the end is
        // clamped and finds nothing.
        auto it = types.begin() + std::min(from, types.size());
        for (INT t : sequence) {
            it = std::find(it, types.end(), t);
            if (it == types.end())
                return false;
            ++it;
        }
        return true;
    }
    std::vector<INT> types;
};

bool DropLink(const LayerRoadOptions& o, std::string& reply)
{
    vl::net::SOCKET s = vl::net::TcpSocket();
    if (vl::net::Connect(s, o.host.c_str(), uint16_t(o.control), std::chrono::seconds(5)) != 0) {
        vl::net::CloseSocket(s);
        reply = "control channel refused";
        return false;
    }
    // Bounds the wait for the reply, so a silent double ends the read loop below instead of
    // hanging the road.
    vl::net::SetRecvTimeout(s, std::chrono::seconds(30));
    std::string line = "{\"cmd\":\"drop\",\"how\":\"close\"}\n";
    vl::net::SendAll(s, line.data(), line.size());
    char c;
    int err = 0;
    while (vl::net::Recv(s, &c, 1, &err) == 1 && c != '\n')
        reply += c;
    vl::net::CloseSocket(s);
    return reply.find("\"ok\"") != std::string::npos && reply.find("true") != std::string::npos;
}

} // namespace

std::vector<LayerStep> RunLayerLoginRoad(const LayerRoadOptions& options,
    const std::function<void(const LayerStep&)>& progress)
{
    std::vector<LayerStep> steps;
    // Hands the result back, so a step that the rest depends on can leave the block at once.
    auto report = [&](const std::string& what, bool ok, const std::string& detail = {}) {
        steps.push_back({what, ok, detail});
        if (progress)
            progress(steps.back());
        return ok;
    };
    RoadConfig config(options);
    RoadMainWindow mainWindow;
    ShellHooks hooks;
    hooks.config = &config;
    hooks.mainWindow = &mainWindow;
    ShellHooks previous = SetShellHooks(hooks);

    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    MainWindowStandIn window;
    auto waitFor = [&](const std::function<bool()>& done) {
        return vl::mfc::test::PumpUntil(done, options.stepTimeoutMs);
    };
    // A block run once: break skips the remaining steps but still reaches the clean-up below.
    do {
        if (!report("service layer window created (router observer kind 1)", layer->CreateHiddenWindow()))
            break;
        layer->InitServices();
        bool started = layer->m_pSession && layer->m_pAccount && layer->m_pUtility && layer->m_pTelephone &&
            layer->m_pContact && layer->m_pMessage;
        if (!report("service manager's five services started, sinks advised", started))
            break;
        report("database object created", layer->GetDataBase() != nullptr);

        layer->SetAccount(vl::Utf8ToWide(options.account));
        layer->SetPassword(vl::Utf8ToWide(options.password));
        layer->SetRememberPassword(0);
        layer->Login();
        bool online = waitFor([&] { return layer->IsOnline() && window.Saw({301, 302, 315}); });
        if (!report("logged in through the service layer (router 2, then 301, 302, 315)", online,
                "login state " + std::to_string(layer->GetLoginState())))
            break;
        report("plain password not kept after the hand-over", layer->GetPlainPassword().empty());

        // Messages heard before the cut are left out, so an older 303 cannot pass for this one.
        size_t mark = window.types.size();
        std::string reply;
        report("double drops the link", DropLink(options, reply), reply);
        bool noticed = waitFor([&] { return window.Saw({303}, mark); });
        report("dropped link noticed (303), relogin scheduled", noticed && layer->GetReloginFlag() != 0,
            "relogin flag " + std::to_string(layer->GetReloginFlag()));
        // Being online could still mean the first login; a login count of two proves the second.
        bool again = waitFor([&] { return layer->IsOnline() && layer->GetLoginCount() >= 2; });
        report("logged in again by itself (timer 1, timer 2, Login)", again,
            "logins " + std::to_string(layer->GetLoginCount()) + ", relogin attempts " +
                std::to_string(layer->GetReloginAttempts()));
    } while (false);

    // The services stop while the hooks still point at this function's configuration and main
    // window; the former hooks return afterwards, before those locals are destroyed.
    layer->StopServices();
    layer->ReleaseDataBase();
    SetShellHooks(previous);
    return steps;
}

} // namespace vllayer

} // namespace shell
