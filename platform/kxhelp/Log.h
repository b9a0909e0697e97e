// The library's own notes (refused files and arguments); private to the library.
#pragma once

namespace kxhelp {

// One line "KXHelp: <text>" on standard error.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kxhelp
