// What the shell's windows read of the client configuration and write to the daily log, in
// one place, so the windows stay free of how either is kept.
#pragma once

#include "win/types.h"

#include <functional>
#include <string>

namespace shell {

// The configuration: loaded once at start-up, then read by the windows.
bool LoadConfig();
std::wstring LogFolder();
std::wstring SelectedThemePath();
// The theme.xml of the program's own skin, the one installed beside it.
std::wstring InstalledThemePath();
// Applies the selected theme and, when it cannot be read, the program's own (`apply` reads
// one theme.xml and is false when it cannot). False when no skin can be read, after `tell`
// has shown the user why: the start then ends.
bool ApplyStartupTheme(const std::wstring& selected, const std::wstring& installed,
    const std::function<bool(const std::wstring&)>& apply, const std::function<void(const std::wstring&)>& tell);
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

// Set when the main window asks for a restart; the exit path reads and clears it.
void SetRestartFlag(bool on);
bool RestartFlag();

// The login panel's first paint, told once to the start-up harness when it passed a
// descriptor in VELMOR_FIRST_PAINT_FD.
void ReportFirstPaint();

// The window registries: the popup owners' close broadcast (wParam: the message that caused
// it), the contacts panel's focus, the UI threads the exit closes.
void ClosePopups(WPARAM why);
void FocusContacts();
void CloseUIThreads();

} // namespace shell
