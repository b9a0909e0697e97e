// The roads beside the windows: the program's main thread runs the windows (the call windows of
// the call-window server run there), the roads run on a worker and reach the windows only by
// handing calls over to that thread.
#pragma once

#include <functional>

namespace vldemo {

// Makes the application object on this (the main) thread, runs `body` on a worker and the
// windows here until it returns; `body`'s result. The platform is the one Qt picks (offscreen
// when QT_QPA_PLATFORM says so).
int RunBesideWindows(int& argc, char** argv, const std::function<int()>& body);

// Runs `fn` on the window thread and waits for it; false when it did not start within `ms`
// (it then never runs).
bool OnWindowThread(const std::function<void()>& fn, int ms = 5000);

} // namespace vldemo
