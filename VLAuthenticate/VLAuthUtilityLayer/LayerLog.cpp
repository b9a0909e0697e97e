/*
 * Holds the layer's one log object, built on first use.
 */
#include "LayerLog.h"

namespace vlau {

CSystemLog& LayerLog()
{
    static CSystemLog log;
    return log;
}

} // namespace vlau
