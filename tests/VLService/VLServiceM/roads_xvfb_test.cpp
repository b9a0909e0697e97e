// The call road on a real X display: one run of the seeds' roads through the real stack leaves
// a picture of each call-window state it reaches beside the build (road_<state>.png), for a
// person to look at and for CI to keep.
#include "road_run.h"

#include "common/xtest.h"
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
    vldemo::RoadOptions options;
    options.shortMessage = false;
    std::mutex lock;
    std::set<std::string> saved, failed;
    options.picture = [&](const std::string& state, HWND window) {
        const std::string path = vl::mfc::xtest::PngPath("road_" + state + ".png");
        const bool ok = window ? vl::mfc::test::SaveWindowPng(window, path) : vl::mfc::test::SaveScreenPng(path);
        std::lock_guard l(lock);
        (ok ? saved : failed).insert(state);
    };
    const vltest::RoadRun run = vltest::RunDemoRoads(options, "VLServiceM_roads_xvfb");
    EXPECT_TRUE(failed.empty()) << "pictures not saved: " << failed.size();
    for (const char* state : {"outgoing_ringing", "talking", "keypad", "conference_talking", "conference",
             "conference_ended", "incoming_stacked", "incoming", "link_lost"}) {
        EXPECT_TRUE(saved.count(state)) << state;
        const std::string path = vl::mfc::xtest::PngPath(std::string("road_") + state + ".png");
        EXPECT_TRUE(std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) << path;
    }
    // The hold leg's talking window with its list, and the transfer leg's chooser and consult box.
    for (const char* state : {"held", "chooser", "consult"}) {
        EXPECT_TRUE(saved.count(state)) << state;
        const std::string path = vl::mfc::xtest::PngPath(std::string("road_") + state + ".png");
        EXPECT_TRUE(std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) << path;
    }
    std::filesystem::remove_all(run.folder);
}

} // namespace
