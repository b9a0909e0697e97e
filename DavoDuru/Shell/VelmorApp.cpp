#include "VelmorApp.h"

#include "AppLog.h"
#include "AreaCodeDlg.h"
#include "ClientConfig.h"
#include "MainFrameDlg.h"
#include "ProfileCompleteDlg.h"
#include "ShellAccess.h"
#include "ShellHooks.h"
#include "ShellServices.h"
#include "Sound.h"
#include "SystemTipDlg.h"
#include "SystemTrayController.h"
#include "VLServiceLayer.h"
#include "Update/UpdateController.h"
#include "LinkManWnd/LMRegistry.h"

#include "SkinResourceManager.h"
#include "com/registry.h"
#include "com/runtime.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/font.h"
#include "win/codepage.h"
#include "win/debug.h"
#include "win/process.h"
#include "win/program_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <vector>

namespace shell {

namespace {

const wchar_t kAppId[] = L"{9FD4BB6C-F678-40FB-909A-9E10AD1932F3}";
const wchar_t kInstanceLock[] = L"5A3C8E1F0B7D4296A1E3C5B7D9F20468";

// The five window registries' locks, closed until start-up opens them.
struct RegistryLock {
    const wchar_t* name;
    HANDLE event = nullptr;
    bool open = false;
};
RegistryLock g_registryLocks[5] = {
    {L"contact-edit"}, {L"contact-detail"}, {L"answer-phone wizard"}, {L"SMS conversation"}, {L"group SMS"}};

UINT CleanLogFolderThreadProc(LPVOID param)
{
    if (param)
        CleanLogFolder(shell::LogFolder(), std::chrono::system_clock::now());
    return 17;
}

// The shell's answers to what the service layer asks of the program.
class ProgramPrompts : public IPrompts {
public:
    int MessageBox(const std::wstring& text, UINT type) override
    {
        return ShowSystemTip(text, type, 340, 151, AfxGetMainWnd());
    }
    void ShowAreaCodeDialog() override
    {
        CSetDistrictNumberDlg dialog;
        dialog.DoModal();
    }
    bool ShowIVRCheckDialog(std::wstring& name, std::wstring& email) override
    {
        CIVRCheckMsgDlg dialog;
        if (dialog.DoModal() != IDOK)
            return false;
        name = dialog.m_strName;
        email = dialog.m_strEmail;
        return true;
    }
};

class ProgramMainWindow : public IMainWindowHost {
public:
    bool HasMainWindow() override { return AfxGetMainWnd() != nullptr; }
    bool IsImExportRunning() override { return shell::ContactsWindow().IsImExportRunning(); }
    bool HasUpdateData() override
    {
        CUpdateController* update = CUpdateController::Current();
        return update && update->ChecksEnabled();
    }
    std::wstring GetLastUpdateTime() override
    {
        CUpdateController* update = CUpdateController::Current();
        return update ? update->GetLastUpdateTime() : std::wstring();
    }
};

ProgramPrompts g_prompts;
ProgramMainWindow g_mainWindowHost;

} // namespace

ShellCommandLine ShellCommandLine::Parse(const std::wstring& line)
{
    ShellCommandLine result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && iswspace(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !iswspace(line[i]))
            ++i;
        std::wstring word = line.substr(start, i - start);
        if (word.size() < 2 || (word[0] != L'/' && word[0] != L'-'))
            continue;
        std::wstring flag = word.substr(1);
        std::transform(flag.begin(), flag.end(), flag.begin(), [](wchar_t c) { return wchar_t(towlower(c)); });
        if (flag == L"regserver" || flag == L"register")
            result.command = AppRegister;
        else if (flag == L"unregserver" || flag == L"unregister")
            result.command = AppUnregister;
        else if (flag == L"embedding")
            result.runEmbedded = true;
        else if (flag == L"automation")
            result.runAutomated = true;
    }
    return result;
}

HRESULT CreateDataBaseInstance(CComPtr<IDataBase>& db)
{
    db.Release();
    CComPtr<IUnknown> unknown;
    HRESULT hr = CoCreateInstance(CLSID_DataBase, nullptr, CLSCTX_ALL, IID_IUnknown,
                                  reinterpret_cast<void**>(&unknown.p));
    if (FAILED(hr))
        return hr;
    hr = OleRun(unknown);
    if (FAILED(hr))
        return hr;
    return unknown->QueryInterface(__uuidof(IDataBase), reinterpret_cast<void**>(&db.p));
}

} // namespace shell

// The application object stays at global scope: the program defines `theApp` of this class.
using namespace shell;

DUvevOvizOzi::DUvevOvizOzi() : CWinApp(L"velmor")
{
    for (RegistryLock& lock : g_registryLocks)
        if (!lock.event)
            lock.event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

DUvevOvizOzi::~DUvevOvizOzi() = default;

const wchar_t* DUvevOvizOzi::AppId()
{
    return kAppId;
}

const wchar_t* DUvevOvizOzi::InstanceLockName()
{
    return kInstanceLock;
}

bool DUvevOvizOzi::RegisterAppId()
{
    vl::reg::Batch batch(vl::reg::Hive::ClassesRoot);
    const std::wstring key = std::wstring(L"AppID\\") + kAppId;
    batch.CreateKey(key);
    batch.SetString(key, L"", L"Velmor");
    batch.CreateKey(L"AppID\\Velmor.EXE");
    batch.SetString(L"AppID\\Velmor.EXE", L"AppID", kAppId);
    return batch.Commit();
}

bool DUvevOvizOzi::UnregisterAppId()
{
    // The AppID key itself is shared and stays.
    vl::reg::Batch batch(vl::reg::Hive::ClassesRoot);
    batch.DeleteTree(std::wstring(L"AppID\\") + kAppId);
    batch.DeleteTree(L"AppID\\Velmor.EXE");
    return batch.Commit();
}

BOOL DUvevOvizOzi::InitInstance()
{
    // 1. The crash dump: the layer's text dump (signal, backtrace, no memory), mode 0600.
    {
        char cwd[4096] = {};
        std::string dir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
        vl::InstallCrashHandler(vl::Utf8ToWide(dir + "/velmor.dmp"), "velmor");
    }
    // 2. The command line.
    CWinApp::InitInstance();
    const ShellCommandLine cmd = ShellCommandLine::Parse(m_lpCmdLine ? m_lpCmdLine : L"");
    // 3.-4. No class objects to register; an embedded or automation start runs windowless.
    if (cmd.runEmbedded || cmd.runAutomated)
        return TRUE;
    // 5. Registration switches: the AppID keys, and no window.
    if (cmd.command == ShellCommandLine::AppUnregister) {
        UnregisterAppId();
        return FALSE;
    }
    if (cmd.command == ShellCommandLine::AppRegister) {
        RegisterAppId();
        return FALSE;
    }
    // 6. COM; OLE, rich edit and GDI+ need nothing more here.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // 7. One running copy: a second start asks the first to show its window and ends.
    m_hInstanceLock = CreateMutexW(nullptr, TRUE, kInstanceLock);
    if (m_hInstanceLock && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m_hInstanceLock);
        m_hInstanceLock = nullptr;
        if (HWND running = ::FindWindowW(nullptr, L"Velmor"))
            ::PostMessageW(running, ::RegisterWindowMessageW(ZAvuvEvirOdo::ShowRunningCopyMessage()), 0, 0);
        return FALSE;
    }
    // Read while the database, the configuration and the services start, not when the first
    // text is measured. Only the copy that runs: a second start that exits at once left the
    // reading half done, and the leak checker took that for lost memory.
    vl::mfc::ReadFontConfigurationAhead();
    // 8. The database object, held until start-up returns.
    CComPtr<IDataBase> startupDb;
    CreateDataBaseInstance(startupDb);
    // 9. The configuration; the sound player takes the scheme it loads.
    SetShellHooks([] { ShellHooks h = Shell(); h.sound = CSound::Player(); return h; }());
    shell::LoadConfig();
    ShellHooks hooks = Shell();
    hooks.config = &CClientConfig::Instance();
    hooks.log = &CAppLog::Instance();
    hooks.prompts = &g_prompts;
    hooks.mainWindow = &g_mainWindowHost;
    hooks.tray = CSystemTrayController::Notices();
    SetShellHooks(hooks);
    shell::RegisterShellLibraries();
    // 10. The log folder's clean-up, once per start, not waited for.
    AfxBeginThread(CleanLogFolderThreadProc, this);
    // 11. The daily log.
    shell::LogOpen(shell::LogFolder());
    shell::LogWriteA("启动程序");
    // 12. The service layer.
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (layer->CreateHiddenWindow())
        layer->InitServices();
    m_bServicesStarted = true;
    // 13.-14. The skin engine and the selected theme, else the program's own; without any
    // skin the windows cannot be read, so the start ends after a plain message.
    CSkinResourceManager::InitaliseVarnex();
    const bool skinned = shell::ApplyStartupTheme(
        shell::SelectedThemePath(), shell::InstalledThemePath(),
        [](const std::wstring& path) {
            CString theme(path.c_str());
            return CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
        },
        [](const std::wstring& text) { ::MessageBoxW(nullptr, text.c_str(), L"Velmor", MB_OK | MB_ICONERROR); });
    if (!skinned)
        return FALSE;
    // 15. The registries' locks open.
    for (RegistryLock& lock : g_registryLocks) {
        if (!lock.open) {
            SetEvent(lock.event);
            lock.open = true;
        }
    }
    OpenLMRegistryLocks();
    m_bRegistriesOpen = true;
    // 16. The utility installer's lock.
    shell::UpdateParts().InstallerLock();
    // 17. The main window, modal for the whole run.
    {
        ZAvuvEvirOdo dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        // 18.
        CVLServiceLayer::SetMainWindowState(2);
        m_pMainWnd = nullptr;
    }
    startupDb.Release();
    return FALSE;
}

int DUvevOvizOzi::ExitInstance()
{
    // 2. The registries that were opened, each closed and its lock with it.
    if (m_bRegistriesOpen) {
        shell::IContactsWindow& contacts = shell::ContactsWindow();
        shell::IShortMessages& messages = shell::ShortMessages();
        const std::function<void()> closers[5] = {
            [&] { contacts.CloseAllAMLinkManWindows(); }, [&] { contacts.CloseAllLMDetailWindows(); },
            [&] { messages.ClearSMessageConversationList(); }, [&] { messages.ClearMoreSMessageThreadList(); },
            [&] { shell::AnswerPhoneWizards().CloseAllAnswerPhoneWizards(); }};
        const int order[5] = {0, 1, 3, 4, 2};
        for (int i = 0; i < 5; ++i) {
            RegistryLock& lock = g_registryLocks[order[i]];
            if (!lock.open)
                continue;
            closers[i]();
            CloseHandle(lock.event);
            lock.event = nullptr;
            lock.open = false;
        }
    }
    // 3.-5.
    CSkinResourceManager::UnInitaliseVarnex();
    if (m_hInstanceLock || m_bRegistriesOpen) {
        shell::LogWriteA("退出程序\r\n");
        shell::LogClose();
    }
    // 7.-10. The services, when they were started.
    if (m_bServicesStarted) {
        CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
        try {
            layer->StopServices();
            layer->ReleaseDataBase();
            CPhoneHelper::Reset();
        } catch (const _com_error&) {
        }
        CoUninitialize();
    }
    // 11. The lock goes before the restart helper starts.
    if (m_hInstanceLock) {
        CloseHandle(m_hInstanceLock);
        m_hInstanceLock = nullptr;
    }
    // 12.
    if (shell::RestartFlag()) {
        const std::wstring helper = shell::RestartProgramPath();
        if (::access(vl::WideToUtf8(helper).c_str(), X_OK) == 0) {
            pid_t pid = vl::StartProcess({helper});
            (void)pid;
        }
        shell::SetRestartFlag(false);
    }
    return CWinApp::ExitInstance();
}

BOOL DUvevOvizOzi::PreTranslateMessage(MSG* msg)
{
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        shell::ClosePopups(msg->message);
        break;
    default:
        break;
    }
    return CWinApp::PreTranslateMessage(msg);
}
