// The clock and sleeper of the quick-dial server: the pauses of its entry operations and
// workers (half a second before the task list, one second before the no-task notice, half
// a second before the last-number notice) go through it, so tests can run them at once on
// a clock of their own.
#pragma once

#include "win/types.h"

#include <memory>

namespace vlqd {

class IQDClock {
public:
    virtual ~IQDClock() = default;
    virtual void Pause(DWORD ms) = 0;
    // Milliseconds of a monotonic clock.
    virtual ULONGLONG Now() = 0;
};

// The kernel's Sleep and tick count.
std::shared_ptr<IQDClock> SystemClock();

} // namespace vlqd
