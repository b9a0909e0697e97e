// Module handles over the dynamic linker.

#include "win/module.h"
#include "win/system_modules.h"

#include "win/codepage.h"
#include "win/error.h"
#include "win/kernel.h"
#include "win/layer_plugin.h"
#include "win/program_folder.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
// The dlopen handles LoadLibrary took, per module, so FreeLibrary closes one of them.
std::map<HMODULE, std::vector<void*>> g_loaded;

link_map* FirstMap()
{
    link_map* map = nullptr;
    void* self = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (self && ::dlinfo(self, RTLD_DI_LINKMAP, &map) != 0)
        map = nullptr;
    if (self)
        ::dlclose(self);
    while (map && map->l_prev)
        map = map->l_prev;
    return map;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The file names a Windows-style library name may stand for, most likely first.
std::vector<std::string> FileNames(const std::string& name)
{
    std::string stem = name;
    if (EndsWith(Lower(stem), ".dll"))
        stem.resize(stem.size() - 4);
    std::vector<std::string> out;
    if (!EndsWith(stem, ".so")) {
        out.push_back("lib" + stem + ".so");
        out.push_back(stem + ".so");
    }
    out.push_back(stem);
    if (stem != name)
        out.push_back(name);
    return out;
}

std::string BaseName(const char* path)
{
    std::string p = path ? path : "";
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

HMODULE MapOf(void* handle)
{
    link_map* map = nullptr;
    if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0)
        return nullptr;
    return map;
}

// The folder of this library: the program's libraries sit beside it even when the program
// itself runs from elsewhere (a test program, a tool).
std::string LayerFolder()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&LayerFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

HMODULE FindLoaded(const std::string& name)
{
    link_map* first = FirstMap();
    if (name.find('/') != std::string::npos) {
        char real[4096];
        std::string want = ::realpath(name.c_str(), real) ? std::string(real) : name;
        for (link_map* m = first; m; m = m->l_next) {
            if (m->l_name && *m->l_name && ::realpath(m->l_name, real) && want == real)
                return m;
        }
        return nullptr;
    }
    for (const std::string& candidate : FileNames(name)) {
        std::string want = Lower(candidate);
        for (link_map* m = first; m; m = m->l_next) {
            if (m->l_name && *m->l_name && Lower(BaseName(m->l_name)) == want)
                return m;
        }
    }
    return nullptr;
}

HMODULE Load(const std::string& name)
{
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::string> paths;
    if (name.find('/') != std::string::npos) {
        paths.push_back(name);
    } else {
        for (const std::string& folder : {vl::ExecutableFolder(), LayerFolder()})
            for (const std::string& file : FileNames(name))
                if (!folder.empty() && ::access((folder + file).c_str(), F_OK) == 0)
                    paths.push_back(folder + file);
        for (const std::string& file : FileNames(name))
            paths.push_back(file);
    }
    for (const std::string& path : paths) {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        HMODULE module = MapOf(handle);
        std::lock_guard lock(g_mutex);
        g_loaded[module].push_back(handle);
        SetLastError(ERROR_SUCCESS);
        return module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

} // namespace

namespace vl {

HMODULE ModuleOfAddress(const void* address)
{
    Dl_info info {};
    void* extra = nullptr;
    if (!address || ::dladdr1(address, &info, &extra, RTLD_DL_LINKMAP) == 0 || !extra)
        return nullptr;
    return extra;
}

HMODULE CanonicalModule(HMODULE module)
{
    if (!module)
        return GetModuleHandleW(nullptr);
    for (link_map* m = FirstMap(); m; m = m->l_next)
        if (static_cast<void*>(m) == module)
            return module;
    // Only compared with the loaded ranges, never followed.
    return ModuleOfAddress(module);
}

void* LayerPluginSymbol(const char* file, const char* symbol, std::string* error)
{
    const std::string path = LayerFolder() + file;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* found = handle ? ::dlsym(handle, symbol) : nullptr;
    if (!found && error) {
        const char* why = ::dlerror();
        *error = path + ": " + (why ? why : "not found");
    }
    return found;
}

} // namespace vl

HMODULE GetModuleHandleW(LPCWSTR lpModuleName)
{
    if (!lpModuleName) {
        static HMODULE program = FirstMap();
        return program;
    }
    if (HMODULE system = vl::FindSystemModule(vl::WideToUtf8(lpModuleName).c_str()))
        return system;
    HMODULE m = FindLoaded(vl::WideToUtf8(lpModuleName));
    SetLastError(m ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND);
    return m;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName)
{
    if (!lpModuleName)
        return GetModuleHandleW(nullptr);
    if (HMODULE system = vl::FindSystemModule(lpModuleName))
        return system;
    HMODULE m = FindLoaded(lpModuleName);
    SetLastError(m ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND);
    return m;
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (HMODULE system = vl::FindSystemModule(vl::WideToUtf8(lpLibFileName).c_str()))
        return system;
    return Load(vl::WideToUtf8(lpLibFileName));
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (HMODULE system = vl::FindSystemModule(lpLibFileName))
        return system;
    return Load(lpLibFileName);
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    if (vl::IsSystemModule(hLibModule))
        return TRUE;
    void* handle = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_loaded.find(hLibModule);
        if (it == g_loaded.end() || it->second.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        handle = it->second.back();
        it->second.pop_back();
        if (it->second.empty())
            g_loaded.erase(it);
    }
    ::dlclose(handle);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (vl::IsSystemModule(hModule))
        return vl::SystemModuleProc(hModule, lpProcName);
    HMODULE module = vl::CanonicalModule(hModule);
    if (!module || !lpProcName || (reinterpret_cast<uintptr_t>(lpProcName) >> 16) == 0) {
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    link_map* map = static_cast<link_map*>(module);
    void* handle = ::dlopen(map->l_name && *map->l_name ? map->l_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
    void* sym = handle ? ::dlsym(handle, lpProcName) : nullptr;
    if (handle)
        ::dlclose(handle);
    SetLastError(sym ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(sym);
}
