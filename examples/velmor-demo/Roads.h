// The seeds' roads driven through the service manager against the running service double:
// login, a callback call, short message, incoming message and link drop. The demo program
// prints their progress; the end-to-end test checks the outcome of each step.
#pragma once

#include "win/types.h"

#include <functional>
#include <string>
#include <vector>

namespace vldemo {

struct DoublePorts {
    std::string host = "127.0.0.2"; // the double's bind address (not 127.0.0.1: see the locator rule)
    int locator = 0;
    int control = 0;
};

struct Step {
    std::string road;
    std::string what;
    bool ok = false;
    std::string detail;
};

// One printable line per step as it finishes.
using Progress = std::function<void(const Step&)>;

struct RoadOptions {
    std::string account = "zhangwei";
    std::string password = "vm123456";
    std::string logFolder;
    bool wrongPassword = true;
    bool shortMessage = true;
    bool call = true;
    bool linkDrop = true;
    // The call road drives the call-window server's real windows; they need the program's
    // main thread running the windows (RunBesideWindows) with the roads on a worker. Without
    // them the call road is skipped.
    bool callWindows = false;
    // The conference leg of the call road (the multi-party window with the seat and two
    // members), run between the outgoing and the incoming call. The demo leaves it out with
    // VELMOR_DEMO_CONFERENCE=0.
    bool conference = true;
    // Each change of what the call windows show, as a line (the demo prints them).
    std::function<void(const std::string&)> windowObserver;
    // Called on the window thread at each call-window state the road reaches, with a short
    // name of the state ("outgoing_ringing", "conference", ...) and the window (or null for
    // the screen); a test under a real display saves a picture of it.
    std::function<void(const std::string& state, HWND window)> picture;
    // The contact the call road calls (UTF-8), from the demo scenario's address book.
    std::string contactName = "李娜";
    std::string contactNumber = "13800138002";
};

// Runs the roads in order; returns every step (also handed to `progress`).
std::vector<Step> RunRoads(const DoublePorts& ports, const RoadOptions& options, const Progress& progress);

} // namespace vldemo
