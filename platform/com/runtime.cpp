/*
 * Turns class IDs into live COM objects and supplies the memory and error text that go with them.
 * Creation first obtains a class factory, from the factories registered at run time or else from
 * the library path stored in the registry, and then asks it for the object. A class found in
 * neither place goes to the local-server path if the caller asked for that and not for an
 * in-process server. Factories and library handles are shared by all threads, each map under its
 * own mutex, while the init count and error text belong to one thread.
 */
#include "com/runtime.h"

#include "com/local_server.h"
#include "com/registry.h"
#include "win/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace {

thread_local int t_comInitCount = 0;
thread_local std::wstring t_errorText;

// The entry owns one reference on unk, taken at registration and released at revocation.
struct RuntimeFactory {
    CLSID clsid;
    IUnknown* unk;
};

std::mutex g_factoryMutex;
std::map<DWORD, RuntimeFactory> g_factories;
// Incremented before use under g_factoryMutex, so the first cookie is 1. Rising cookies also keep
// the map in registration order, which the reverse search relies on.
DWORD g_nextFactoryCookie = 0;

std::mutex g_libraryMutex;
std::map<std::string, void*> g_libraries; // loaded once, kept loaded for the process

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Sets found apart from the result: a registered factory that lacks the requested interface
// returns its own error, and CoGetClassObject then does not fall back to the registry.
HRESULT RuntimeClassObject(REFCLSID clsid, REFIID iid, void** ppv, bool& found)
{
    IUnknown* unk = nullptr;
    {
        std::lock_guard lock(g_factoryMutex);
        // The latest registration wins, so a test's fake replaces an earlier one.
        for (auto it = g_factories.rbegin(); it != g_factories.rend(); ++it) {
            if (it->second.clsid == clsid) {
                unk = it->second.unk;
                // Taken under the lock, so a concurrent CoRevokeClassObject cannot drop the last
                // reference before QueryInterface runs outside it.
                unk->AddRef();
                break;
            }
        }
    }
    found = unk != nullptr;
    if (!unk)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = unk->QueryInterface(iid, ppv);
    unk->Release();
    return hr;
}

HRESULT RegisteredClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    std::wstring key = L"CLSID\\" + vl::com::GuidToString(clsid) + L"\\InprocServer32";
    auto path = vl::reg::GetString(vl::reg::Hive::ClassesRoot, key);
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;
    std::string file = vl::WideToUtf8(*path);

    void* handle = nullptr;
    {
        std::lock_guard lock(g_libraryMutex);
        auto it = g_libraries.find(file);
        if (it != g_libraries.end()) {
            handle = it->second;
        } else {
            // RTLD_NOW makes unresolved functions fail here rather than at a later call;
            // RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards. A
            // failed load is not remembered, so the next request tries again.
            handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                std::fprintf(stderr, "velmor: cannot load %s: %s\n", file.c_str(), dlerror());
                return CO_E_DLLNOTFOUND;
            }
            g_libraries.emplace(file, handle);
        }
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    return getClassObject(clsid, iid, ppv);
}

} // namespace

HRESULT CoInitializeEx(void*, DWORD)
{
    // The old count decides: the first call sees 0 and returns S_OK, a second sees 1 and returns
    // S_FALSE.
    return t_comInitCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // A surplus call is ignored; a negative count would make the next first initialization return
    // S_FALSE.
    if (t_comInitCount > 0)
        --t_comInitCount;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    bool found = false;
    HRESULT hr = RuntimeClassObject(clsid, iid, ppv, found);
    if (found)
        return hr;
    return RegisteredClassObject(clsid, iid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    // CLSCTX_LOCAL_SERVER alone (0x4) can go on to the local server, but CLSCTX_ALL (0x17)
    // includes the in-process bit 0x1 and ends with REGDB_E_CLASSNOTREG.
    HRESULT hr = CoGetClassObject(clsid, ctx, nullptr, __uuidof(IClassFactory), reinterpret_cast<void**>(&factory));
    // A class asked for as a local server only lives in a program of its own.
    if (hr == REGDB_E_CLASSNOTREG && (ctx & CLSCTX_LOCAL_SERVER) && !(ctx & CLSCTX_INPROC_SERVER))
        return vl::com::CreateLocalServerInstance(clsid, iid, ppv);
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, iid, ppv);
    factory->Release();
    return hr;
}

HRESULT CLSIDFromString(LPCOLESTR str, CLSID* clsid)
{
    if (!str || !clsid)
        return E_INVALIDARG;
    auto g = vl::com::GuidFromString(str);
    if (!g) {
        *clsid = CLSID_NULL;
        return CO_E_CLASSSTRING;
    }
    *clsid = *g;
    return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = CLSID_NULL;
    auto text = vl::reg::GetString(vl::reg::Hive::ClassesRoot, std::wstring(progId) + L"\\CLSID");
    if (!text)
        return CO_E_CLASSSTRING;
    auto g = vl::com::GuidFromString(*text);
    if (!g)
        return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    auto text = vl::reg::GetString(vl::reg::Hive::ClassesRoot, L"CLSID\\" + vl::com::GuidToString(clsid) + L"\\ProgID");
    if (!text)
        return REGDB_E_CLASSNOTREG;
    *progId = vl::com::TaskStrDup(*text);
    return *progId ? S_OK : E_OUTOFMEMORY;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buf, int cchMax)
{
    std::wstring s = vl::com::GuidToString(guid);
    // The terminator counts: a text of 38 characters needs cchMax of at least 39, and 39 is
    // returned. A short buffer is left untouched.
    if (!buf || cchMax < int(s.size()) + 1)
        return 0;
    std::wmemcpy(buf, s.c_str(), s.size() + 1);
    return int(s.size()) + 1;
}

HRESULT OleRun(IUnknown* unk)
{
    return unk ? S_OK : E_INVALIDARG;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* unk, DWORD, DWORD, DWORD* cookie)
{
    if (!unk || !cookie)
        return E_INVALIDARG;
    unk->AddRef();
    std::lock_guard lock(g_factoryMutex);
    *cookie = ++g_nextFactoryCookie;
    g_factories.emplace(*cookie, RuntimeFactory {clsid, unk});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* unk = nullptr;
    {
        std::lock_guard lock(g_factoryMutex);
        auto it = g_factories.find(cookie);
        if (it == g_factories.end())
            return E_INVALIDARG;
        unk = it->second.unk;
        g_factories.erase(it);
    }
    // Released after the lock is gone, because this may destroy the factory, and its cleanup could
    // call back into these functions.
    unk->Release();
    return S_OK;
}

void* CoTaskMemAlloc(SIZE_T cb)
{
    // malloc(0) may return null, which callers would take for out of memory, so zero becomes one
    // byte.
    return std::malloc(cb ? cb : 1);
}

void* CoTaskMemRealloc(void* pv, SIZE_T cb)
{
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(void* pv)
{
    std::free(pv);
}

namespace vl::com {

void SetErrorText(std::wstring text)
{
    t_errorText = std::move(text);
}

std::wstring TakeErrorText()
{
    std::wstring t;
    // The swap leaves the thread's text empty, so one failure's message is not reported again for
    // the next.
    t.swap(t_errorText);
    return t;
}

void ClearErrorText()
{
    t_errorText.clear();
}

wchar_t* TaskStrDup(std::wstring_view s)
{
    auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    if (!p)
        return nullptr;
    std::wmemcpy(p, s.data(), s.size());
    p[s.size()] = L'\0';
    return p;
}

char* TaskStrDupA(std::string_view s)
{
    auto* p = static_cast<char*>(CoTaskMemAlloc(s.size() + 1));
    if (!p)
        return nullptr;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

} // namespace vl::com

namespace {
std::string HresultText(HRESULT hr)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "COM error 0x%08X", unsigned(hr));
    return buf;
}
} // namespace

// With 0x80004005 and "no file", what() gives "COM error 0x80004005: no file". The base is
// initialized first, so it reads description before the move empties it.
_com_error::_com_error(HRESULT hr, std::wstring description)
    : std::runtime_error(HresultText(hr) + (description.empty() ? "" : ": " + vl::WideToUtf8(description)))
    , m_hr(hr)
    , m_description(std::move(description))
{
}

std::wstring _com_error::ErrorMessage() const
{
    if (!m_description.empty())
        return m_description;
    wchar_t buf[48];
    std::swprintf(buf, 48, L"Unknown error 0x%08X", unsigned(m_hr));
    return buf;
}
