// Waits that an event loop runs instead of a blocked thread (the window layer's UI threads):
// the loop is told when a waitable object is signalled.
#pragma once

#include "win/kernel.h"

#include <functional>
#include <memory>

namespace vl {

// Calls `onSignal` whenever one of the objects is signalled, until the returned watch is
// dropped. It is called on the signalling thread with the objects' lock held: it may only
// note the wake-up. Null with ERROR_INVALID_HANDLE when a handle is not one that can be
// waited on.
std::shared_ptr<void> WatchObjects(DWORD count, const HANDLE* handles, std::function<void()> onSignal);

// Calls `onArrival` whenever a message or a quit reaches the calling thread's queue, on the
// posting thread with the queue's lock held (it may only note the arrival); null stops it.
void WatchThreadQueue(std::function<void()> onArrival);

} // namespace vl
