// What the runs of the real word capture share (the tests and the benchmark): a session bus of
// their own, from which the accessibility bus is started, the run's shared X display, and the
// reason the capture cannot run on this machine.
#pragma once

#include "common/xtest.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vltest {

// Starts the program again under dbus-run-session, once (the second start finds
// VELMOR_CAPTURE_SESSION set). Without dbus-run-session it goes on here without a bus, and
// CaptureMissing says so.
inline void RerunInOwnSessionBus(int argc, char** argv)
{
    if (std::getenv("VELMOR_CAPTURE_SESSION"))
        return;
    setenv("VELMOR_CAPTURE_SESSION", "1", 1);
    std::vector<char*> args {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("dbus-run-session", args.data());
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// DISPLAY set to the run's shared Xvfb, when the file VELMOR_TEST_DISPLAY_FILE names holds one.
inline void UseSharedDisplay()
{
    const char* file = std::getenv("VELMOR_TEST_DISPLAY_FILE");
    if (!file)
        return;
    std::ifstream in(file);
    std::string display;
    if (std::getline(in, display) && display.size() > 1)
        setenv("DISPLAY", display.c_str(), 1);
}

// Why the real capture cannot run here, empty when it can.
inline std::string CaptureMissing()
{
    if (!std::getenv("DISPLAY"))
        return "no X display (Xvfb did not start)";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return "no session bus (dbus-run-session is missing)";
    if (::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0)
        return "no accessibility bus launcher (at-spi2-core is missing)";
    if (!vl::mfc::xtest::Unavailable().empty())
        return "no XTest: " + vl::mfc::xtest::Unavailable();
    return {};
}

} // namespace vltest
