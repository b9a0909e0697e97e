// The window registries as the main window and the application object call them.
#include "ShellAccess.h"
#include "WindowRegistries.h"

namespace shell {

void ClosePopups(WPARAM why)
{
    BroadcastPopupClose(why);
}

void FocusContacts()
{
    FocusContactsPanel();
}

void CloseUIThreads()
{
    CloseUIThreadsAtExit();
}

} // namespace shell
