// What the shell's windows read of the client configuration and write to the daily log, in
// one place, so the windows stay free of how either is kept.
#pragma once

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

} // namespace shell
