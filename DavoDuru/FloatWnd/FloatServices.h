// Registers the floating window, the capture controller's environment and the announcements
// with the shell (once, at start-up).
#pragma once

namespace shell {

void RegisterFloatWindowService();
// The announcement controller's hidden window; true when it exists.
bool CreateAnnouncementController();

} // namespace shell
