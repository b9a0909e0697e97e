/*
 * Passes the window-thread check and non-empty calls on to the core.
 */
#include "mfc/gui_calls.h"

#include "mfc/core.h"

namespace vl::mfc {

bool IsGuiThread()
{
    return core::OnGuiThread();
}

void PostToGuiThread(std::function<void()> fn)
{
    if (fn)
        core::RunOnGui(std::move(fn));
}

} // namespace vl::mfc
