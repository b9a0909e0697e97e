// The library's own notes (refused files and arguments); private to the library.
#pragma once

namespace kxhelp {

// One line "KXHelp: <text>" through the layer's debugger output.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kxhelp
