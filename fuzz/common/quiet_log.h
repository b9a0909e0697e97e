// The fuzz targets write no log line: the log level setting turns the deliverables' log
// client and day log off before their first line, so nothing is formatted or looked up for a
// line while an input runs. A VELMOR_LOG_LEVEL given to the run still wins.
#pragma once

#include <cstdlib>

namespace vlfuzz {

inline void QuietLog()
{
    setenv("VELMOR_LOG_LEVEL", "off", 0);
}

} // namespace vlfuzz
