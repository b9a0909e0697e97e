/*
 * Supports the COM templates with the work that needs no template: reporting a reference dropped
 * too often, finding the library's own file, and writing or removing its class registration.
 * DllRegisterServer passes the path found here on to the registration, which refuses an empty one.
 * Registering and unregistering each collect their registry changes in one batch and turn the
 * result of its Commit into the HRESULT. A key added to one has to be matched in the other.
 */
#include "com/atl.h"

#include "com/registry.h"
#include "win/codepage.h"
#include "win/debug.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace vl::atl {

// Defining VL_CHECKED_BUILD keeps the abort even where NDEBUG is set.
void ReleasedBelowZero(const void* object)
{
    char text[128];
    std::snprintf(text, sizeof text, "COM object %p released below zero: a reference was dropped that was never taken\n",
        object);
#if !defined(NDEBUG) || defined(VL_CHECKED_BUILD)
    std::fputs(text, stderr);
    std::abort();
#else
    OutputDebugStringA(text);
#endif
}

// The address must lie inside the library wanted, since dladdr names the module that contains it.
// Gives an empty string if there is none.
std::string ModulePathOf(const void* addressInModule)
{
    Dl_info info {};
    if (!dladdr(addressInModule, &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // The loader may report a relative path; realpath makes it absolute and resolves links. If
    // that fails, the loader's name is used as it is.
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

HRESULT RegisterServerClasses(const std::string& path, const GUID* libid, const std::vector<ClassEntry>& classes)
{
    if (path.empty())
        return E_FAIL;
    using vl::com::GuidToString;
    const std::wstring lib = libid ? GuidToString(*libid) : std::wstring();
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    for (const ClassEntry& e : classes) {
        RegInfo r = e.regInfo();
        const std::wstring clsid = GuidToString(*e.clsid);
        const std::wstring key = L"CLSID\\" + clsid;
        hkcr.SetString(key, L"", r.description);
        hkcr.SetString(key + L"\\InprocServer32", L"", vl::Utf8ToWide(path));
        hkcr.SetString(key + L"\\InprocServer32", L"ThreadingModel", r.threadingModel);
        // Tests the first character, so both ProgIDs must be non-null; an empty one skips its
        // keys.
        if (*r.progId)
            hkcr.SetString(key + L"\\ProgID", L"", r.progId);
        if (*r.viProgId)
            hkcr.SetString(key + L"\\VersionIndependentProgID", L"", r.viProgId);
        if (!lib.empty())
            hkcr.SetString(key + L"\\TypeLib", L"", lib);
        // A class without an AppID id of its own shares one with its library.
        const std::wstring appId = r.appId ? GuidToString(*r.appId) : lib;
        if (r.appIdName && !appId.empty()) {
            hkcr.SetString(key, L"AppID", appId);
            hkcr.SetString(L"AppID\\" + appId, L"", r.appIdName);
        }
        if (*r.progId) {
            hkcr.SetString(r.progId, L"", r.description);
            hkcr.SetString(std::wstring(r.progId) + L"\\CLSID", L"", clsid);
        }
        if (*r.viProgId) {
            hkcr.SetString(r.viProgId, L"", r.description);
            hkcr.SetString(std::wstring(r.viProgId) + L"\\CLSID", L"", clsid);
            // CurVer leads from the version-independent name to the versioned one, as from
            // VLLogFile.LogFile to VLLogFile.LogFile.1.
            if (*r.progId)
                hkcr.SetString(std::wstring(r.viProgId) + L"\\CurVer", L"", r.progId);
        }
    }
    if (!lib.empty())
        hkcr.SetString(L"TypeLib\\" + lib + L"\\1.0\\0\\linux", L"", vl::Utf8ToWide(path));
    return hkcr.Commit() ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServerClasses(const GUID* libid, const std::vector<ClassEntry>& classes)
{
    using vl::com::GuidToString;
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    for (const ClassEntry& e : classes) {
        RegInfo r = e.regInfo();
        // Takes the subkeys and the AppID value along, so they need no deletion of their own.
        hkcr.DeleteTree(L"CLSID\\" + GuidToString(*e.clsid));
        if (*r.progId)
            hkcr.DeleteTree(r.progId);
        if (*r.viProgId)
            hkcr.DeleteTree(r.viProgId);
        // Chooses the same id as registration does: the class's own, otherwise the library's.
        if (r.appIdName && (r.appId || libid))
            hkcr.DeleteTree(L"AppID\\" + GuidToString(r.appId ? *r.appId : *libid));
    }
    if (libid)
        hkcr.DeleteTree(L"TypeLib\\" + GuidToString(*libid));
    return hkcr.Commit() ? S_OK : SELFREG_E_CLASS;
}

} // namespace vl::atl
