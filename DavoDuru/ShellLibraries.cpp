// The program's own libraries register their services over the stand-ins here, once, before
// the first window is made; a library not yet built leaves its stand-in in place.
#include "ShellServices.h"
#include "Update/UtilityInstaller.h"

namespace shell {

void RegisterShellLibraries()
{
    RegisterUpdateParts(update::MakeUpdateParts());
}

} // namespace shell
