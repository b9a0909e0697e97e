// The quick-dial server logs through the log server as module 22 (eVLQuickDialUI).
#pragma once

#include "VLLogClient.h"

#define LogPrint VLWriteLog
