// Inside the skin library: its lines go to the log server as module 15.
#pragma once

#include "VLLogClient.h"

#define LogPrint VLWriteLog

namespace varnex {

// Lets go of the library's log connection (the next line makes a new one).
void ReleaseLogConnection();

} // namespace varnex
