// A log server for fuzz targets: registered for the process in place of LogFile, it takes
// every line and drops it. Without it each line of the log client goes looking for the
// real server in the registry, which costs more than the input being tested; with it the
// client connects once and every line still goes through its formatting.
#pragma once

#include "VLLogFile_i.h"

#include "com/atl.h"

namespace vlfuzz {

class NullLogServer : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<NullLogServer, &CLSID_LogFile>,
                      public IDispatchImpl<ILogFile> {
public:
    BEGIN_COM_MAP(NullLogServer)
        COM_INTERFACE_ENTRY(ILogFile)
    END_COM_MAP()
    HRESULT SetModleName(emModleName) override { return S_OK; }
    HRESULT WriteLog(BSTR, ULONG) override { return S_OK; }

    // For the whole run: call from LLVMFuzzerInitialize (later calls do nothing). The
    // registration is revoked at exit, so leak checks see the factory go.
    static void Install()
    {
        static struct Registration {
            DWORD cookie = 0;
            Registration()
            {
                auto* factory = new vl::atl::ClassFactory(&NullLogServer::CreateInstance);
                factory->AddRef();
                CoRegisterClassObject(CLSID_LogFile, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
                factory->Release();
            }
            ~Registration() { CoRevokeClassObject(cookie); }
        } registration;
    }
};

} // namespace vlfuzz
