// Handing work to the thread that owns the windows. The desktop services (tray, sounds) and
// the windows themselves may only be touched there; code on worker threads that must reach
// them hands a call over instead of waiting for a reply it may never get.
#pragma once

#include <functional>

namespace vl::mfc {

// True on the thread that runs the windows (logical UI threads run there too); false on
// worker threads and before the application object exists.
bool IsGuiThread();

// Runs `fn` on the window thread later (never inside this call), after what the calling
// thread handed over before, also when the caller is the window thread itself. Without an
// application object there is no window thread and the call is dropped.
void PostToGuiThread(std::function<void()> fn);

} // namespace vl::mfc
