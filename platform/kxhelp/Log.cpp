#include "Log.h"

#include "win/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kxhelp {

void Log(const char* format, ...)
{
    // A refused file is logged from inside parsers that run by the thousand: nothing is
    // formatted for a line that goes nowhere.
    if (!vl::DebugOutputEnabled())
        return;
    char line[1024];
    const int prefix = std::snprintf(line, sizeof line, "KXHelp: ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - prefix - 1, format, args);
    va_end(args);
    const size_t length = std::strlen(line);
    line[length] = '\n';
    line[length + 1] = '\0';
    OutputDebugStringA(line);
}

} // namespace kxhelp
