// Whether this process has a library mapped, from /proc/self/maps: what a test reads to see
// that a library is loaded only when it is first needed.
#pragma once

#include <fstream>
#include <string>

namespace vltest {

// True when a mapping's file name contains `part` ("libcurl.so").
inline bool LibraryMapped(const std::string& part)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.find(part, slash) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace vltest
