// The layer's day log ("VLAU_yyyymmdd.log" in the folder the host sets), the log client's day
// log of its own.
#pragma once

#include "SystemLog.h"

namespace vlau {

CSystemLog& LayerLog();

// One wide entry of category 1 at `level` (1 to 3).
template <class... Args>
void LogW(int level, const wchar_t* format, Args... args)
{
    LayerLog().PrintW(1, level, format, args...);
}

} // namespace vlau
