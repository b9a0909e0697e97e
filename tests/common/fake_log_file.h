// A log server stand-in registered for this process in place of LogFile: it keeps every
// line the log client hands it, so tests can check the texts a deliverable logs.
#pragma once

#include "VLLogFile_i.h"

#include "com/atl.h"

#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace vltest {

class FakeLogFile : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<FakeLogFile, &CLSID_LogFile>,
                    public IDispatchImpl<ILogFile> {
public:
    BEGIN_COM_MAP(FakeLogFile)
        COM_INTERFACE_ENTRY(ILogFile)
    END_COM_MAP()

    HRESULT SetModleName(emModleName module) override
    {
        std::lock_guard lock(Mutex());
        Module() = module;
        return S_OK;
    }
    HRESULT WriteLog(BSTR text, ULONG) override
    {
        std::lock_guard lock(Mutex());
        Lines().push_back(vl::com::BstrToWString(text));
        return S_OK;
    }

    // Registers the class for the process once (revoked at exit); later calls do nothing.
    static void Install()
    {
        struct Registration {
            DWORD cookie = 0;
            Registration()
            {
                auto* factory = new vl::atl::ClassFactory(&FakeLogFile::CreateInstance);
                factory->AddRef();
                CoRegisterClassObject(CLSID_LogFile, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
                factory->Release();
            }
            ~Registration() { CoRevokeClassObject(cookie); }
        };
        static Registration registration;
    }
    static std::vector<std::wstring> Take()
    {
        std::lock_guard lock(Mutex());
        return std::exchange(Lines(), {});
    }
    static bool Logged(const std::wstring& text)
    {
        std::lock_guard lock(Mutex());
        for (const auto& line : Lines())
            if (line.find(text) != std::wstring::npos)
                return true;
        return false;
    }
    static int LoggedModule()
    {
        std::lock_guard lock(Mutex());
        return Module();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::wstring>& Lines()
    {
        static std::vector<std::wstring> lines;
        return lines;
    }
    static int& Module()
    {
        static int module = -1;
        return module;
    }
};

} // namespace vltest
