// The library's log lines go out as the call windows'.
#include "VLLogClient.h"
#include "VLLogFile_i.h"

VL_LOG_CLIENT_MODULE(eQPUIModle)
