// Modules: the program and the shared libraries it loads, named by HMODULE / HINSTANCE.
//
// A module handle is the library's dynamic-linker map entry (what dlopen returns on glibc);
// the program's is the map entry of the executable. Functions taking a module also accept
// any address inside a loaded library, as GetModuleFileName does.
#pragma once

#include "win/types.h"

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif

// NULL: the program. Otherwise a loaded library by file name: "VLSkin.dll", "VLSkin",
// "libVLSkin.so" and a full path all name libVLSkin.so. No reference is taken.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
inline HMODULE GetModuleHandle(LPCWSTR name)
{
    return GetModuleHandleW(name);
}

// Loads (or takes one more reference on) a library. A bare name is looked for in the
// program's own folder first, then where the dynamic linker looks; "X.dll" means libX.so.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
inline HMODULE LoadLibrary(LPCWSTR name)
{
    return LoadLibraryW(name);
}
// Drops one reference taken by LoadLibrary; FALSE for a module it did not load.
BOOL FreeLibrary(HMODULE hLibModule);
using FARPROC = void (*)();
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

namespace vl {

// The module that holds an address (code or data), or nullptr when none does.
HMODULE ModuleOfAddress(const void* address);
// A module handle, or an address inside a module, made into the module's handle;
// nullptr stays the program. nullptr when the value names no loaded module.
HMODULE CanonicalModule(HMODULE module);

} // namespace vl
