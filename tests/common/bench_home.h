// The program folder a benchmark process works in: made fresh under /tmp for each run, so
// that no run reads what an earlier one stored, and the registry of the build unless the
// environment already names one.
#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace benchhome {

// Points VELMOR_HOME at a new folder /tmp/<name>-XXXXXX and gives its path with the trailing
// slash; empty (and VELMOR_HOME left alone) when the folder cannot be made.
inline std::string UseFreshHome(const std::string& name, const char* registry = nullptr)
{
    if (registry)
        setenv("VELMOR_REGISTRY_DIR", registry, 0);
    std::string folder = "/tmp/" + name + "-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return {};
    folder += "/";
    setenv("VELMOR_HOME", folder.c_str(), 1);
    return folder;
}

} // namespace benchhome
