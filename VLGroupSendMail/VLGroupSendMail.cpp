// The server's module: its class in the object map, the in-process entry points and its log
// module.
#include "GroupSendMail.h"

#include "VLLogFile_i.h"

OBJECT_ENTRY_AUTO(CLSID_GroupSendMail, gsm::CGroupSendMail)
VL_DECLARE_SERVER_MODULE(LIBID_VLGroupSendMailLib)

extern "C" VL_EXPORT HRESULT DllInstall(BOOL bInstall, LPCWSTR)
{
    return bInstall ? DllRegisterServer() : DllUnregisterServer();
}
