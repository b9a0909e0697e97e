// The server's module: its class in the object map and the in-process entry points.
#include "ImExportMan.h"

OBJECT_ENTRY_AUTO(CLSID_ImExportMan, CImExportMan)
VL_DECLARE_SERVER_MODULE(LIBID_ContactIOLib)

// Per-user installation is registration; nothing more to do.
extern "C" VL_EXPORT HRESULT DllInstall(BOOL bInstall, LPCWSTR)
{
    return bInstall ? DllRegisterServer() : DllUnregisterServer();
}
