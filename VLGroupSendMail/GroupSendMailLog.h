// The group-mail server logs through the log server as module 21 (eGroupSendMailModle).
#pragma once

#include "VLLogClient.h"
