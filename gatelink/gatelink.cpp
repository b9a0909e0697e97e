// The server library: its four classes, its exports and its registration, which besides
// the classes names the component category they all implement.
#include "channels.h"

#include "com/registry.h"

using namespace gatelink;

// Each entry adds its class to Module().classes, the list that registration and unregistration
// walk. A new channel class needs a line here.
OBJECT_ENTRY_AUTO(CLSID_AccessCom, CAccessCom)
OBJECT_ENTRY_AUTO(CLSID_R5ABCom, CR5ABCom)
OBJECT_ENTRY_AUTO(CLSID_VelmorCom, CVelmorCom)
OBJECT_ENTRY_AUTO(CLSID_XrcProxy, CXrcProxy)

namespace {

std::wstring CategoryKey()
{
    return L"Component Categories\\" + vl::com::GuidToString(CATID_GatelinkChannels);
}

// The key under a class that marks it as a member of the category: CLSID\{class}\Implemented
// Categories\{category}.
std::wstring ImplementedKey(const CLSID& clsid)
{
    return L"CLSID\\" + vl::com::GuidToString(clsid) + L"\\Implemented Categories\\"
        + vl::com::GuidToString(CATID_GatelinkChannels);
}

} // namespace

extern "C" VL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return vl::atl::GetClassObject(clsid, iid, ppv);
}

// S_FALSE keeps the library loaded while any lock is still counted.
extern "C" VL_EXPORT HRESULT DllCanUnloadNow()
{
    return vl::atl::Module().locks.load() == 0 ? S_OK : S_FALSE;
}

extern "C" VL_EXPORT HRESULT DllRegisterServer()
{
    // An address inside this library finds its own path, not that of the host program.
    HRESULT hr = vl::atl::RegisterServerClasses(
        vl::atl::ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)), &LIBID_GATELINKLib,
        vl::atl::Module().classes);
    if (FAILED(hr))
        return hr;
    // Written after the classes, since the category marks sit under their CLSID keys.
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    hkcr.SetString(CategoryKey(), L"409", L"Velmor access link channels");
    for (const vl::atl::ClassEntry& e : vl::atl::Module().classes)
        hkcr.CreateKey(ImplementedKey(*e.clsid));
    return hkcr.Commit() ? S_OK : SELFREG_E_CLASS;
}

extern "C" VL_EXPORT HRESULT DllUnregisterServer()
{
    vl::reg::Batch hkcr(vl::reg::Hive::ClassesRoot);
    hkcr.DeleteTree(CategoryKey());
    // A failure here returns early and leaves the class registration untouched.
    if (!hkcr.Commit())
        return SELFREG_E_CLASS;
    return vl::atl::UnregisterServerClasses(&LIBID_GATELINKLib, vl::atl::Module().classes);
}
