// The call-window server library: its one class, the four exports, and what its
// registration adds to the class's own keys: the Programmable mark, the component category
// and the AppID's key under the library's file name.
#include "QPUICom.h"

#include "QPUILog.h"

#include "com/registry.h"

VL_LOG_CLIENT_MODULE(20)

OBJECT_ENTRY_AUTO(CLSID_QPUICom, qpui::CQPUICom)

namespace {

const wchar_t* const kCategoryText = L"Velmor call windows";

void WriteExtras(vl::reg::Batch& hkcr)
{
    using vl::com::GuidToString;
    const std::wstring clsid = L"CLSID\\" + GuidToString(CLSID_QPUICom);
    const std::wstring category = GuidToString(CATID_QPUICallWindows);
    hkcr.CreateKey(clsid + L"\\Programmable");
    hkcr.CreateKey(clsid + L"\\Implemented Categories\\" + category);
    hkcr.SetString(L"Component Categories\\" + category, L"409", kCategoryText);
    hkcr.SetString(L"AppID\\QPUI.DLL", L"AppID", GuidToString(APPID_QPUI));
}

} // namespace

extern "C" VL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return ::vl::atl::GetClassObject(clsid, iid, ppv);
}

extern "C" VL_EXPORT HRESULT DllCanUnloadNow()
{
    return ::vl::atl::Module().locks.load() == 0 ? S_OK : S_FALSE;
}

extern "C" VL_EXPORT HRESULT DllRegisterServer()
{
    HRESULT hr = ::vl::atl::RegisterServerClasses(
        ::vl::atl::ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)), &LIBID_QPUILib,
        ::vl::atl::Module().classes);
    if (FAILED(hr))
        return hr;
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    WriteExtras(hkcr);
    return hkcr.Commit() ? S_OK : SELFREG_E_CLASS;
}

extern "C" VL_EXPORT HRESULT DllUnregisterServer()
{
    HRESULT hr = ::vl::atl::UnregisterServerClasses(&LIBID_QPUILib, ::vl::atl::Module().classes);
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    hkcr.DeleteTree(L"AppID\\QPUI.DLL");
    return hkcr.Commit() ? hr : SELFREG_E_CLASS;
}
