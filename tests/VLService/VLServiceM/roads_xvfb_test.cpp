// The call road on a real X display: one run of the seeds' roads through the real stack leaves
// a picture of each call-window state it reaches beside the build (road_<state>.png), for a
// person to look at and for CI to keep.
#include "Roads.h"
#include "WindowThread.h"
#include "common/xtest.h"

#include "common/double_process.h"
#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

TEST(ServiceManagerRoadsOnX, EachCallWindowStateOfTheRoadLeavesAPicture)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no X display";
    vltest::DoubleProcess dbl("access_double.py", {"--scenario-name", "demo", "--bind", "127.0.0.2"});
    char tmpl[] = "/tmp/vlsm-roads-x-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    vldemo::DoublePorts ports;
    ports.locator = dbl.Port("LOCATOR");
    ports.control = dbl.Port("CONTROL");
    vldemo::RoadOptions options;
    options.logFolder = folder;
    options.callWindows = true;
    options.shortMessage = false;
    std::mutex lock;
    std::set<std::string> saved, failed;
    options.picture = [&](const std::string& state, HWND window) {
        const std::string path = vl::mfc::xtest::PngPath("road_" + state + ".png");
        const bool ok = window ? vl::mfc::test::SaveWindowPng(window, path) : vl::mfc::test::SaveScreenPng(path);
        std::lock_guard l(lock);
        (ok ? saved : failed).insert(state);
    };
    std::vector<vldemo::Step> steps;
    int argc = 1;
    char name[] = "VLServiceM_roads_xvfb";
    char* argv[] = {name, nullptr};
    vldemo::RunBesideWindows(argc, argv, [&] {
        steps = vldemo::RunRoads(ports, options, nullptr);
        return 0;
    });
    for (const auto& s : steps)
        EXPECT_TRUE(s.ok) << s.road << ": " << s.what << ": " << s.detail;
    EXPECT_TRUE(failed.empty()) << "pictures not saved: " << failed.size();
    for (const char* state : {"outgoing_ringing", "talking", "keypad", "conference_talking", "conference",
             "conference_ended", "incoming_stacked", "incoming", "link_lost"}) {
        EXPECT_TRUE(saved.count(state)) << state;
        const std::string path = vl::mfc::xtest::PngPath(std::string("road_") + state + ".png");
        EXPECT_TRUE(std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) << path;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
