// The main program's application object: the start-up that answers the registration
// switches, keeps one running copy, starts the services and the skin engine and runs the
// main window modally; the exit path that closes the registries, stops the services and,
// when asked, starts the restart helper once the single-instance lock is free.
#pragma once

#include "mfc/afx.h"

#include "com/atl.h"
#include "DataBase_i.h"

#include <ctime>
#include <string>

namespace shell {

// The command line as the framework reads it.
struct ShellCommandLine {
    enum Command { FileNew, AppRegister, AppUnregister };
    Command command = FileNew;
    bool runEmbedded = false;
    bool runAutomated = false;
    static ShellCommandLine Parse(const std::wstring& line);
};

} // namespace shell

// The application object: the program defines `theApp` of it.
class DUvevOvizOzi : public CWinApp {
public:
    DUvevOvizOzi();
    ~DUvevOvizOzi() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The application identifier's registry entries (HKCR\AppID).
    static bool RegisterAppId();
    static bool UnregisterAppId();
    static const wchar_t* AppId();
    // The name of the single-instance lock.
    static const wchar_t* InstanceLockName();

private:
    HANDLE m_hInstanceLock = nullptr;
    bool m_bRegistriesOpen = false;
    bool m_bServicesStarted = false;
};

namespace shell {

// CreateDataBaseInstance: the database object, run, as IDataBase; null on any failure.
HRESULT CreateDataBaseInstance(CComPtr<IDataBase>& db);

} // namespace shell
