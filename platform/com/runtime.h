// COM runtime: apartments (counted, not enforced), creation through the registry,
// the task allocator, error information and the throwing helpers.
#pragma once

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/unknown.h"
#include "com/variant.h"

#include <stdexcept>
#include <string>

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = 0x15,
    CLSCTX_ALL = 0x17,
};
enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
};
enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
};

// Counted per thread: S_OK for the first call on a thread, S_FALSE after.
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Looks the class up among run-time registered factories first, then in HKCR\CLSID
// (InprocServer32 = absolute library path). Not registered -> REGDB_E_CLASSNOTREG;
// library missing or without DllGetClassObject -> CO_E_ERRORINDLL / CO_E_DLLNOTFOUND.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* reserved, REFIID riid, void** ppv);
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT CLSIDFromString(LPCOLESTR str, CLSID* clsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId); // out-text from CoTaskMemAlloc
int StringFromGUID2(REFGUID guid, LPOLESTR buf, int cchMax);
HRESULT OleRun(IUnknown* unk);

// Run-time registration of a class factory for this process (lets a test put a fake in
// place of a server). Takes precedence over the registry until revoked.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, DWORD* lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

void* CoTaskMemAlloc(SIZE_T cb);
void* CoTaskMemRealloc(void* pv, SIZE_T cb);
void CoTaskMemFree(void* pv);

namespace vl::com {

// Error information of the calling thread (what ATL's Error()/SetErrorInfo carry).
void SetErrorText(std::wstring text);
std::wstring TakeErrorText(); // returns and clears
void ClearErrorText();

// Copies text into task-allocator memory (zero-terminated); the caller frees with CoTaskMemFree.
wchar_t* TaskStrDup(std::wstring_view s);
char* TaskStrDupA(std::string_view s);

// Creates a class and queries the interface in one step: CoCreateInstance(CLSCTX_ALL) for
// IUnknown, OleRun, QueryInterface, as the system's callers do.
template <class T>
HRESULT CreateInstance(REFCLSID clsid, T** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComPtr<IUnknown> unk;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(IUnknown), reinterpret_cast<void**>(&unk));
    if (FAILED(hr))
        return hr;
    hr = OleRun(unk);
    if (FAILED(hr))
        return hr;
    return unk->QueryInterface(__uuidof(T), reinterpret_cast<void**>(out));
}

} // namespace vl::com

// The exception a failed call raises through ThrowIfFailed, with any error text the
// server set on the thread.
class _com_error : public std::runtime_error {
public:
    explicit _com_error(HRESULT hr, std::wstring description = {});
    HRESULT Error() const { return m_hr; }
    const std::wstring& Description() const { return m_description; }
    std::wstring ErrorMessage() const;

private:
    HRESULT m_hr;
    std::wstring m_description;
};

inline HRESULT ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        throw _com_error(hr, vl::com::TakeErrorText());
    return hr;
}
