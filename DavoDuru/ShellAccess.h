// What the shell's windows read of the client configuration and write to the daily log, in
// one place, so the windows stay free of how either is kept.
#pragma once

#include "win/types.h"

#include <string>

namespace shell {

// The configuration: loaded once at start-up, then read by the windows.
bool LoadConfig();
std::wstring LogFolder();
std::wstring SelectedThemePath();
std::wstring RegisterUrl();
std::wstring ForgetPasswordUrl();
bool ChangeAccountMode();
void SetChangeAccountMode(bool on);
std::wstring RestartProgramPath();
int CaptureMode();

// The daily log.
bool LogOpen(const std::wstring& folder);
void LogWriteA(const std::string& text);
void LogWrite(const std::wstring& text);
void LogClose();

} // namespace shell

namespace shell {

// Set when the main window asks for a restart; the exit path reads and clears it.
void SetRestartFlag(bool on);
bool RestartFlag();

// The login panel's first paint, told once to the start-up harness when it passed a
// descriptor in VELMOR_FIRST_PAINT_FD.
void ReportFirstPaint();

} // namespace shell

namespace shell {

// The window registries: the popup owners' close broadcast (wParam: the message that caused
// it), the contacts panel's focus, the UI threads the exit closes.
void ClosePopups(WPARAM why);
void FocusContacts();
void CloseUIThreads();

} // namespace shell
