// The floating window's service: the shell's exit and capture commands reach the floating
// window and the capture program through it, and the capture controller gets the floating
// window and the configuration's connector strings.
#include "FloatServices.h"

#include "ClientConfig.h"
#include "FloatWnd.h"
#include "GetWordController.h"
#include "InstantMsgController.h"
#include "ShellHooks.h"
#include "PhoneMenus.h"
#include "ShellServices.h"

namespace shell {

namespace {

class ConfigEnvironment : public ICaptureEnvironment {
public:
    std::vector<std::wstring> Connectors() override { return CClientConfig::Instance().m_arrConnectors; }
    HWND MainWindow() override
    {
        CWnd* main = AfxGetMainWnd();
        return main ? main->GetSafeHwnd() : nullptr;
    }
};

class FloatService : public shell::IFloatWindow {
public:
    CSetPhoneMenu* FloatAnswerPhoneMenu() override { return TheFloatWnd()->AnswerPhoneMenu(); }
    void CloseFloat() override { TheFloatWnd()->CloseFloat(); }
    void DestroyFloat() override { TheFloatWnd()->DestroyFloat(); }
    void EndCaptureProgram() override
    {
        CGetWordController* controller = CGetWordController::GetInstance();
        if (controller->IsEngineReady())
            controller->KillCaptureProcess();
    }
    void DisableCaptions() override { CGetWordController::GetInstance()->DisableCapture(); }
    bool CreateAnnouncementWindow() override { return CreateAnnouncementController(); }
};

// The service layer's two triggers of the announcements (after a login and after a stored
// system message) arrive through the short-message host; the rest of it passes through.
class AnnouncementTrigger : public ShortMessageHostRelay {
public:
    using ShortMessageHostRelay::ShortMessageHostRelay;
    void RestartInstantMsgTimer() override
    {
        ShortMessageHostRelay::RestartInstantMsgTimer();
        CInstantMsgController::GetInstance()->RestartTimer();
    }
};

} // namespace

void RegisterFloatWindowService()
{
    static AnnouncementTrigger trigger(Shell().messages);
    ShellHooks hooks = Shell();
    hooks.messages = &trigger;
    SetShellHooks(hooks);
    static ConfigEnvironment environment;
    CGetWordController* controller = CGetWordController::GetInstance();
    controller->SetEnvironment(&environment);
    controller->SetFloatWindow(TheFloatWnd());
    shell::RegisterFloatWindow(std::make_shared<FloatService>());
}

} // namespace shell
