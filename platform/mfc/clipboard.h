// The clipboard: Open/Empty/Set/GetClipboardData and the format queries over the desktop's
// clipboard (through the replaceable backend of mfc/desktop.h). GUI thread only.
//
// Text goes out as the desktop's text whichever of CF_UNICODETEXT and CF_TEXT (GBK, the
// system's ANSI code page) was set, and comes back as either; at most kMaxClipboardText
// characters are handed out (a longer text is cut at a character). CF_BITMAP and CF_DIB
// are one picture. Registered formats (RegisterClipboardFormat) carry their bytes under a
// type named after the format, so they meet the same name in another of the client's
// processes.
#pragma once

#include "mfc/ole.h"
#include "mfc/winuser.h"

#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_OEMTEXT 7u
#define CF_DIB 8u
#define CF_UNICODETEXT 13u
#define CF_HDROP 15u

#define ERROR_CLIPBOARD_NOT_OPEN 1418L

inline constexpr size_t kMaxClipboardText = size_t(16) << 20;

// FALSE when another window has it open.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
// Requires the clipboard open; the data set before are dropped.
BOOL EmptyClipboard();
// Requires the clipboard open and emptied by this opening. The clipboard owns the handle
// from then on (a memory block, or for CF_BITMAP a bitmap): the caller frees nothing.
// Returns the handle, null on failure (a null handle — delayed rendering — is refused).
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// Requires the clipboard open. The handle belongs to the clipboard and stays valid until
// it is next opened.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// Names share RegisterWindowMessage's numbers from 0xC000: one name, one number, in any case.
UINT RegisterClipboardFormatW(LPCWSTR lpszFormat);
inline UINT RegisterClipboardFormat(LPCWSTR f) { return RegisterClipboardFormatW(f); }
// The name a registered format was registered with; 0 for a standard format.
int GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount);
inline int GetClipboardFormatName(UINT f, LPWSTR n, int c) { return GetClipboardFormatNameW(f, n, c); }
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
