// Global hot keys: RegisterHotKey/UnregisterHotKey, WM_HOTKEY to the registering window.
//
// Linux form: the combination is grabbed on the X server (X11, or XWayland for a client
// that runs on it); one another program holds fails with ERROR_HOTKEY_ALREADY_REGISTERED,
// as on Windows. Under a pure Wayland session there is no global grab: registration is
// refused with a log line that says so.
#pragma once

#include "mfc/winuser.h"

#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u
#define MOD_NOREPEAT 0x4000u

#define ERROR_HOTKEY_ALREADY_REGISTERED 1409L
#define ERROR_HOTKEY_NOT_REGISTERED 1419L

#define IDHOT_SNAPDESKTOP (-2)
#define IDHOT_SNAPWINDOW (-1)

// WM_HOTKEY: wParam the id, lParam MAKELPARAM(the MOD_* flags, the virtual key).
// Fails when the window already has the id, or the combination is taken (by this program
// or another).
BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk);
BOOL UnregisterHotKey(HWND hWnd, int id);
