// Turns the Qt event loop until a condition holds, for the benchmarks that wait on a window:
// the slice is how long one turn may wait for events, so a short one keeps the figure fine.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

namespace vltest {

// Whether `done` held before `timeoutMs` passed.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs, int sliceMs = 1)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace vltest
