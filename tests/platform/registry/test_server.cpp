// A stand-in server for driving vlregsvr: its registration writes one key.
#include "com/hresult.h"
#include "com/registry.h"

#include <cstdlib>

VL_EXTERN_C HRESULT DllRegisterServer()
{
    if (const char* fail = std::getenv("REGISTRY_TEST_SERVER_FAIL"); fail && *fail)
        return E_FAIL;
    vl::reg::Batch b(vl::reg::Hive::ClassesRoot);
    b.SetString(L"RegistryTest.Server\\CLSID", L"", L"{6C1B1E0A-3F7D-4C55-9E2B-0A1D2C3E4F50}");
    return b.Commit() ? S_OK : REGDB_E_WRITEREGDB;
}

VL_EXTERN_C HRESULT DllUnregisterServer()
{
    vl::reg::Batch b(vl::reg::Hive::ClassesRoot);
    b.DeleteTree(L"RegistryTest.Server");
    return b.Commit() ? S_OK : REGDB_E_WRITEREGDB;
}
