// The call-window server logs through the log server as module 20 (eQPUIModle).
#pragma once

#include "VLLogClient.h"

#define LogPrint VLWriteLog
