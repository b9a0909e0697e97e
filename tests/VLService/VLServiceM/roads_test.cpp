// The seeds' roads end to end: the registered service manager, authentication layer,
// telephony engine and call-control library against the service double with the demo
// scenario over loopback; the call windows are the stand-in the demo program uses.
#include "common/CallWindow.h"
#include "Roads.h"

#include "common/double_process.h"
#include "com/com.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(ServiceManagerRoads, LoginCallMessagesAndLinkDropThroughTheRealStack)
{
    vltest::DoubleProcess dbl("access_double.py", {"--scenario-name", "demo", "--bind", "127.0.0.2"});
    char tmpl[] = "/tmp/vlsm-roads-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    vldemo::DoublePorts ports;
    ports.locator = dbl.Port("LOCATOR");
    ports.control = dbl.Port("CONTROL");
    vldemo::RoadOptions options;
    options.logFolder = folder;
    std::vector<vldemo::Step> steps;
    std::vector<std::string> windowRequests;
    {
        vldemo::CallWindowServer callWindows;
        options.callWindow = &callWindows.Window();
        steps = vldemo::RunRoads(ports, options, nullptr);
        windowRequests = callWindows.Window().calls.Lines();
    }
    for (const auto& s : steps)
        EXPECT_TRUE(s.ok) << s.road << ": " << s.what << ": " << s.detail;
    auto has = [&](const std::string& what) {
        for (const auto& s : steps)
            if (s.what == what)
                return s.ok;
        return false;
    };
    EXPECT_TRUE(has("wrong password refused"));
    EXPECT_TRUE(has("account online"));
    EXPECT_TRUE(has("contacts synchronised and session ready"));
    EXPECT_TRUE(has("contact found by a typed number"));
    EXPECT_TRUE(has("account pulled"));
    EXPECT_TRUE(has("telephony engine logged in at the call-control platform"));
    EXPECT_TRUE(has("callback call placed through the telephone service"));
    EXPECT_TRUE(has("call window opened for the call"));
    EXPECT_TRUE(has("typed number split into parts by the host (TranslatePhoneNumber)"));
    EXPECT_TRUE(has("parts put together for the call server (TranslatePhoneNumber)"));
    EXPECT_TRUE(has("number located through the phone-locale service (QueryLocateFromPhone)"));
    for (const auto& s : steps) {
        if (s.what == "number located through the phone-locale service (QueryLocateFromPhone)") {
            EXPECT_EQ(s.detail, "广东-深圳");
        }
    }
    EXPECT_TRUE(has("the platform rings the seat and the seat answers"));
    EXPECT_TRUE(has("the platform rings the contact and the contact answers"));
    EXPECT_TRUE(has("the contact hangs up and the seat is hung up"));
    EXPECT_TRUE(has("engine states arrived in order"));
    // The seat is called showing the bound out phone as a subscriber number of its area.
    for (const auto& s : steps) {
        if (s.what == "the platform rings the seat and the seat answers") {
            EXPECT_NE(s.detail.find("IDialSeat(8675526543200)"), std::string::npos) << s.detail;
        }
    }
    EXPECT_TRUE(has("one call ticket reached the telephone service (OnCallTicketNotify)"));
    EXPECT_TRUE(has("status report arrived"));
    EXPECT_TRUE(has("incoming message delivered (OnMessage)"));
    EXPECT_TRUE(has("acknowledgement reached the double"));
    EXPECT_TRUE(has("link drop gives the offline notice and state event"));

    // Each engine the sessions started opened the call windows and let them go at its end.
    auto count = [&](const std::string& request) { return std::count(windowRequests.begin(), windowRequests.end(), request); };
    EXPECT_EQ(count("InitSCallUI"), 2);
    EXPECT_EQ(count("FreeUIFactory"), 2);
    EXPECT_EQ(count("OpenSCall(1)"), 1);

    // No password or digest in the service manager's log.
    std::string log;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        log += s.str();
    }
    EXPECT_NE(log.find("ConnectSver: Auth Server"), std::string::npos);
    EXPECT_EQ(log.find("vm123456"), std::string::npos);
    EXPECT_EQ(log.find("f97b38a115d1763e44afe7b35c4103c8"), std::string::npos);
    std::filesystem::remove_all(folder);
}

} // namespace
