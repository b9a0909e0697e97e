#include "LayerLog.h"

namespace vlau {

vlap::CSystemLog& LayerLog()
{
    static vlap::CSystemLog log;
    return log;
}

} // namespace vlau
