// The login road through the service layer and the real service manager, authentication
// layer and engine against the access double with the demo scenario over loopback.
#include "LayerRoad.h"

#include "common/double_process.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace shell;

TEST(ServiceLayerRoads, LoginDroppedLinkAndAutomaticRelogin)
{
    vltest::DoubleProcess dbl("access_double.py", {"--scenario-name", "demo", "--bind", "127.0.0.2"});
    char tmpl[] = "/tmp/vlsl-roads-XXXXXX";
    vllayer::LayerRoadOptions options;
    options.logFolder = std::string(mkdtemp(tmpl)) + "/";
    options.locator = dbl.Port("LOCATOR");
    options.control = dbl.Port("CONTROL");
    auto steps = vllayer::RunLayerLoginRoad(options);
    ASSERT_FALSE(steps.empty());
    for (const auto& s : steps)
        EXPECT_TRUE(s.ok) << s.what << ": " << s.detail;
    EXPECT_EQ(steps.back().what, "logged in again by itself (timer 1, timer 2, Login)");
}
