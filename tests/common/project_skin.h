// Where a test finds the project's skin the build draws: VELMOR_BIN_DIR (the build's program
// folder under CTest), else the current folder.
#pragma once

#include "mfc/cstring.h"
#include "win/codepage.h"

#include <cstdlib>
#include <string>

namespace vltest {

// The skin's folder, with its trailing slash.
inline std::string SkinFolder()
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    return std::string(bin ? bin : ".") + "/skin/Default/";
}

// The skin's theme file, as the skin manager takes it.
inline CString ThemePath()
{
    return CString(vl::Utf8ToWide(SkinFolder() + "theme.xml").c_str());
}

} // namespace vltest
