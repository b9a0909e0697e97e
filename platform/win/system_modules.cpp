// The registry of system libraries the porting layers stand in for.

#include "win/system_modules.h"

#include "win/error.h"
#include "win/kernel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vl {

namespace {

struct SystemModule {
    // Holds what Canonical returns, so lookups are plain comparisons.
    std::string name;  // lower case, without ".dll"
    const SystemModuleExport* exports;
    size_t count;
};

std::mutex& Lock()
{
    // Made at the first call and never destroyed, so it works from static initialisers in whatever
    // order they run, and still during exit.
    static auto* m = new std::mutex();
    return *m;
}

// Entries never move or go away: a handle is the entry's address.
std::vector<SystemModule*>& Modules()
{
    static auto* v = new std::vector<SystemModule*>();
    return *v;
}

// Both "C:\Windows\UxTheme.DLL" and "uxtheme" become "uxtheme"; null becomes an empty name.
std::string Canonical(const char* fileName)
{
    std::string s = fileName ? fileName : "";
    if (auto slash = s.find_last_of("\\/"); slash != std::string::npos)
        s = s.substr(slash + 1);
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The length test leaves a name that is nothing but ".dll" as it is.
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0)
        s.resize(s.size() - 4);
    return s;
}

} // namespace

bool RegisterSystemModule(const char* name, const SystemModuleExport* exports, size_t count)
{
    std::string key = Canonical(name);
    std::lock_guard lock(Lock());
    // The first registration of a name wins; a later one changes nothing.
    for (auto* m : Modules())
        if (m->name == key)
            return false;
    // Just the pointer to the table is stored, and SystemModuleProc reads the rows through it
    // later.
    Modules().push_back(new SystemModule{key, exports, count});
    return true;
}

HMODULE FindSystemModule(const char* fileName)
{
    std::string key = Canonical(fileName);
    std::lock_guard lock(Lock());
    for (auto* m : Modules())
        if (m->name == key)
            return m;
    return nullptr;
}

bool IsSystemModule(HMODULE module)
{
    std::lock_guard lock(Lock());
    auto& v = Modules();
    // The address is compared and never followed, so a handle from elsewhere can be asked about.
    return module && std::find(v.begin(), v.end(), static_cast<SystemModule*>(module)) != v.end();
}

FARPROC SystemModuleProc(HMODULE module, const char* procName)
{
    // GetProcAddress also takes an ordinal in the low 16 bits of the pointer; such a value is no
    // string and must not reach strcmp. The handle is checked first because the cast below relies
    // on it.
    if (!IsSystemModule(module) || !procName || (reinterpret_cast<uintptr_t>(procName) >> 16) == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    auto* m = static_cast<SystemModule*>(module);
    // Read without the lock: an entry does not change once it is registered.
    for (size_t i = 0; i < m->count; ++i)
        if (std::strcmp(m->exports[i].name, procName) == 0) {
            SetLastError(ERROR_SUCCESS);
            return m->exports[i].proc;
        }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

} // namespace vl
