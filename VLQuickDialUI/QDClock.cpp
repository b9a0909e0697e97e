/*
 * Implements the clock interface with the kernel's Sleep and tick count.
 */
#include "QDClock.h"

#include "win/kernel.h"

namespace vlqd {

namespace {

class CSystemClock final : public IQDClock {
public:
    void Pause(DWORD ms) override { ::Sleep(ms); }
    ULONGLONG Now() override { return GetTickCount64(); }
};

} // namespace

std::shared_ptr<IQDClock> SystemClock()
{
    // Made once on the first call, thread-safe by the language's rules.
    static std::shared_ptr<IQDClock> clock = std::make_shared<CSystemClock>();
    return clock;
}

} // namespace vlqd
