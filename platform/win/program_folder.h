// The folder "beside the program" where logs, databases, configuration and skins live.
#pragma once

#include <string>

namespace vl {

// With a trailing '/': VELMOR_HOME when set, else the executable's folder when it is
// writable, else $XDG_DATA_HOME/velmor/ (or ~/.local/share/velmor/).
std::string ProgramFolder();

// The folder of the running executable itself, with a trailing '/'.
std::string ExecutableFolder();

} // namespace vl
