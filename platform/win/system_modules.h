// System libraries the porting layers stand in for ("comctl32", "uxtheme"): a program that
// probes them with LoadLibrary / GetProcAddress gets the layers' own functions. A layer
// registers each library's table once, from a static initialiser.
#pragma once

#include "win/module.h"

#include <cstddef>

namespace vl {

struct SystemModuleExport {
    const char* name;
    FARPROC proc;
};

// `name` without ".dll", any case. The table must outlive the process. False when a
// library of that name is registered already.
bool RegisterSystemModule(const char* name, const SystemModuleExport* exports, size_t count);
// The handle of a registered library named by a file name ("UxTheme.dll", "uxtheme",
// a path ending in one), or nullptr.
HMODULE FindSystemModule(const char* fileName);
bool IsSystemModule(HMODULE module);
// Null, with ERROR_PROC_NOT_FOUND, for a name the table does not hold.
FARPROC SystemModuleProc(HMODULE module, const char* procName);

} // namespace vl
