// The program's own libraries register their services over the stand-ins here, once, before
// the first window is made; a library not yet built leaves its stand-in in place.
#include "ShellServices.h"
#include "ShortMessage/ShortMessage_i.h"

#include "LinkManWnd/ContactsWindowService.h"
#include "AnswerPhoneWizard.h"
#include "SetupDlg.h"
#include "FloatServices.h"
#include "Update/UtilityInstaller.h"

namespace shell {

void RegisterShellLibraries()
{
    RegisterShortMessages();
    RegisterContactsWindowService();
    RegisterAnswerPhoneWizards(MakeAnswerPhoneWizards());
    RegisterSettingsWindow(CreateSettingsWindowService());
    RegisterFloatWindowService();
    RegisterUpdateParts(update::MakeUpdateParts());
}

} // namespace shell
