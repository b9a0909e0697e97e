// Inside the window layer: what the desktop services' files call of each other.
#pragma once

#include "mfc/winuser.h"

#include <string>
#include <vector>

namespace vl::mfc::desktop {

// Starts a program through the current launcher.
bool Launch(const std::vector<std::wstring>& argv);

} // namespace vl::mfc::desktop
