/*
 * Binds the library's log lines to its module and forwards the connection release.
 */
#include "VarnexLog.h"

#include "VLLogFile_i.h"

VL_LOG_CLIENT_MODULE(eVarnexModle)

namespace varnex {

void ReleaseLogConnection()
{
    VLReleaseLog();
}

} // namespace varnex
