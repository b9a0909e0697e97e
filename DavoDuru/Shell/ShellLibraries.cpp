// The program's own libraries register their services here, once, before the first window is
// made, or when a service is first asked for.
#include "ShellServices.h"
#include "ShortMessage/ShortMessage_i.h"

#include "LinkManWnd/ContactsWindowService.h"
#include "LinkManWnd/LMPhoneDlg.h"
#include "AnswerPhoneWizard.h"
#include "SetupDlg.h"
#include "FloatServices.h"
#include "Update/UtilityInstaller.h"

namespace shell {

void RegisterOwnContactsWindow()
{
    RegisterContactsWindowService();
}
void RegisterOwnShortMessages()
{
    RegisterShortMessages();
}
void RegisterOwnSettingsWindow()
{
    RegisterSettingsWindow(CreateSettingsWindowService());
}
void RegisterOwnAnswerPhoneWizards()
{
    RegisterAnswerPhoneWizards(MakeAnswerPhoneWizards());
}
void RegisterOwnFloatWindow()
{
    RegisterFloatWindowService();
}
void RegisterOwnUpdateParts()
{
    RegisterUpdateParts(update::MakeUpdateParts());
}
void RegisterOwnLinkPhoneDialog()
{
    RegisterLinkPhoneDialog();
}

void RegisterShellLibraries()
{
    RegisterOwnShortMessages();
    RegisterOwnContactsWindow();
    RegisterOwnAnswerPhoneWizards();
    RegisterOwnSettingsWindow();
    RegisterOwnFloatWindow();
    RegisterOwnUpdateParts();
}

} // namespace shell
