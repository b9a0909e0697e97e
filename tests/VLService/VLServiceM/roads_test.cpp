// The seeds' roads end to end: the registered service manager, authentication layer,
// telephony engine, call-control library and call windows against the service double with the
// demo scenario over loopback. The test's main thread runs the windows (offscreen), the roads
// run on a worker, as in the demo program.
#include "road_run.h"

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
    vldemo::RoadOptions options;
    const vltest::RoadRun run = vltest::RunDemoRoads(options, "VLServiceM_roads_test");
    const std::string& folder = run.folder;
    const std::vector<vldemo::Step>& steps = run.steps;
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
    // The call road on the real call windows; each step's own check says what it saw.
    for (const char* step : {"callback call placed through the telephone service",
             "outgoing call window opened for the call, hidden during the charge check",
             "after the double's duration answer the window dials the seat and the contact",
             "the seat rings: the window shows it", "the seat answers: the window says the contact is being called",
             "the contact answers: the talking window takes the call over, the outgoing window is gone",
             "the contact hangs up, the seat is hung up, the talking window closes",
             "the windows showed the call's states in order",
             "one call ticket reached the telephone service (OnCallTicketNotify)",
             "a conference placed through the telephone service opens the multi-party window, its cards idle",
             "the seat is called with the first member; both answer", "the second member is called and answers",
             "both members are dialled in turn and join: their cards go from connecting to talking",
             "one member hung up from its card: its card shows it gone, the other talks on",
             "the conference ended from its button: \"多方通话结束\", every card idle",
             "one ticket per member under one conference id", "the multi-party window closes",
             "an incoming call pops up at the top right with the caller's number",
             "the answer button clicked: the accept reaches the platform",
             "the seat talks: the talking window takes the call over, the pop-up is gone",
             "the link drops mid-call: the talking window shows \"网络中断\", then closes by itself",
             "the cut call gives one ticket (OnCallTicketNotify)"})
        EXPECT_TRUE(has(step)) << step;
    // The hold and resume, recording and transfer legs, each answered in its pop-up first.
    for (const char* step : {"hold: the seat talks: the talking window takes the call over, the pop-up is gone",
             "hold: the hold button: IHoldUser reaches the platform, the window shows the call held",
             "hold: a second call rings meanwhile: the talking window grows to list it",
             "hold: the second caller gives up: the held call stays in the window",
             "hold: the hold button again: IAcceptUser resumes the call, the window shows it talking",
             "hold: the hang-up button ends the call, the talking window closes",
             "hold: the call gives exactly one ticket, under the platform's record id",
             "recording: the seat talks: the talking window takes the call over, the pop-up is gone",
             "recording: recording started for the talking call: IStartCallRec reaches the platform",
             "recording: recording stopped: IStopCallRec reaches the platform, the call talks on",
             "recording: the hang-up button ends the call, the talking window closes",
             "recording: the call gives exactly one ticket, marked recorded, under the platform's record id",
             "transfer: the seat talks: the talking window takes the call over, the pop-up is gone",
             "transfer: the transfer button opens the chooser with the organisation's tree",
             "transfer: asking first, the colleague double-clicked: the chooser closes, the transfer reaches the platform",
             "transfer: the colleague is dialled and answers: the consult box takes the OK",
             "transfer: OK affirms: the caller is handed over, no call window is left",
             "transfer: the caller's call gives exactly one ticket, \"transferred\", under the platform's record id",
             "transfer: the call that asked the colleague gives one ticket of its own"})
        EXPECT_TRUE(has(step)) << step;
    // The seat is called showing the bound out phone as a subscriber number of its area.
    for (const auto& s : steps) {
        if (s.what == "after the double's duration answer the window dials the seat and the contact") {
            EXPECT_NE(s.detail.find("seat 8675526543200)"), std::string::npos) << s.detail;
        }
    }
    EXPECT_TRUE(has("status report arrived"));
    EXPECT_TRUE(has("incoming message delivered (OnMessage)"));
    EXPECT_TRUE(has("acknowledgement reached the double"));
    EXPECT_TRUE(has("pushed with no listener: left unacknowledged"));
    EXPECT_TRUE(has("pushed again with a listener: delivered and acknowledged"));
    EXPECT_TRUE(has("link drop gives the offline notice and state event"));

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
