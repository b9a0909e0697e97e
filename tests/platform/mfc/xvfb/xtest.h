// The XTest helper is shared by every test folder's X display tests.
#pragma once

#include "common/xtest.h"

#include <cstdlib>
#include <string>

namespace vl::mfc::xtest {

// Where an X display test leaves a picture for a person to look at: the folder
// VELMOR_PNG_DIR names (the build folder under CTest), else the current one.
inline std::string PngPath(const std::string& name)
{
    const char* dir = std::getenv("VELMOR_PNG_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

} // namespace vl::mfc::xtest
