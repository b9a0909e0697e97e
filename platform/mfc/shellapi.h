// The shell's calls: the notification area (tray), opening documents and addresses, and
// the user's special folders.
//
// Linux form: tray icons go to the desktop's tray host (StatusNotifierItem, or XEmbed on
// X11); with no host an icon stays hidden, the layer logs it and shows it once a host
// appears ("TaskbarCreated" is then posted to every top-level window). ShellExecute opens
// only http, https and mailto addresses and existing local files and folders, through
// xdg-open/xdg-email started with an argument vector. Special folders are the XDG ones.
#pragma once

#include "mfc/winuser.h"
#include "com/guid.h"
#include "com/hresult.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// --- tray ---------------------------------------------------------------------------------------

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIM_SETFOCUS 0x00000003u
#define NIM_SETVERSION 0x00000004u

#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_STATE 0x00000008u
#define NIF_INFO 0x00000010u
#define NIF_GUID 0x00000020u
#define NIF_REALTIME 0x00000040u
#define NIF_SHOWTIP 0x00000080u

#define NIS_HIDDEN 0x00000001u
#define NIS_SHAREDICON 0x00000002u

#define NIIF_NONE 0x00000000u
#define NIIF_INFO 0x00000001u
#define NIIF_WARNING 0x00000002u
#define NIIF_ERROR 0x00000003u
#define NIIF_USER 0x00000004u
#define NIIF_ICON_MASK 0x0000000Fu
#define NIIF_NOSOUND 0x00000010u
#define NIIF_LARGE_ICON 0x00000020u

#define NOTIFYICON_VERSION 3u
#define NOTIFYICON_VERSION_4 4u

#define NIN_SELECT (WM_USER + 0)
#define NINF_KEY 0x1
#define NIN_KEYSELECT (NIN_SELECT | NINF_KEY)
#define NIN_BALLOONSHOW (WM_USER + 2)
#define NIN_BALLOONHIDE (WM_USER + 3)
#define NIN_BALLOONTIMEOUT (WM_USER + 4)
#define NIN_BALLOONUSERCLICK (WM_USER + 5)

struct NOTIFYICONDATAW {
    DWORD cbSize = sizeof(NOTIFYICONDATAW);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    WCHAR szTip[128] = {};
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    WCHAR szInfo[256] = {};
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64] = {};
    DWORD dwInfoFlags = 0;
    GUID guidItem = {};
    HICON hBalloonIcon = nullptr;

    NOTIFYICONDATAW() : uTimeout(0) {}
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;
using NOTIFYICONDATA = NOTIFYICONDATAW;
using PNOTIFYICONDATA = NOTIFYICONDATAW*;

// Version 0 (the default): the callback message carries the icon id in wParam and the
// mouse message in lParam. After NIM_SETVERSION with NOTIFYICON_VERSION_4: the mouse
// message in LOWORD(lParam), the id in HIWORD(lParam), the pointer's screen position in
// wParam. NIM_ADD of an id the window already has fails, as does NIM_MODIFY or
// NIM_DELETE of one it has not.
BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);
inline BOOL Shell_NotifyIcon(DWORD m, PNOTIFYICONDATAW d) { return Shell_NotifyIconW(m, d); }

struct NOTIFYICONIDENTIFIER {
    DWORD cbSize = sizeof(NOTIFYICONIDENTIFIER);
    HWND hWnd = nullptr;
    UINT uID = 0;
    GUID guidItem = {};
};
// Where the icon shows on the screen; E_FAIL when it does not show (no tray host).
HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* iconLocation);

// --- opening documents and addresses -------------------------------------------------------------

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32

// lpOperation null or "open" ("explore" of a folder too). lpFile: an http/https address
// (xdg-open), a mailto: address (xdg-email), an existing folder or file (xdg-open), or an
// existing executable program, started directly with lpParameters split into arguments
// (double quotes group, as on a Windows command line). Returns a value above 32 on
// success, else SE_ERR_*: SE_ERR_NOASSOC for another scheme or verb, SE_ERR_FNF for a
// missing file, SE_ERR_PNF for a missing folder. nShowCmd is not used.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                        LPCWSTR lpDirectory, INT nShowCmd);
inline HINSTANCE ShellExecute(HWND h, LPCWSTR o, LPCWSTR f, LPCWSTR p, LPCWSTR d, INT s)
{
    return ShellExecuteW(h, o, f, p, d, s);
}

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_NOASYNC 0x00000100u

struct SHELLEXECUTEINFOW {
    DWORD cbSize = sizeof(SHELLEXECUTEINFOW);
    ULONG fMask = 0;
    HWND hwnd = nullptr;
    LPCWSTR lpVerb = nullptr;
    LPCWSTR lpFile = nullptr;
    LPCWSTR lpParameters = nullptr;
    LPCWSTR lpDirectory = nullptr;
    int nShow = 0;
    HINSTANCE hInstApp = nullptr;
    void* lpIDList = nullptr;
    LPCWSTR lpClass = nullptr;
    HANDLE hkeyClass = nullptr;
    DWORD dwHotKey = 0;
    HANDLE hIcon = nullptr;
    HANDLE hProcess = nullptr;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;
using SHELLEXECUTEINFO = SHELLEXECUTEINFOW;
// As ShellExecute; hInstApp receives its result, FALSE on failure. No process handle
// is returned (hProcess stays null).
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW pExecInfo);
inline BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW p) { return ShellExecuteExW(p); }

// --- a new mail -----------------------------------------------------------------------------------

namespace vl::mfc {

// The one hand-off of a new mail to the desktop's mail program. `mailto` is a whole
// "mailto:" address (RFC 6068) whose recipients the caller has already encoded as its mail
// program reads them; it goes to xdg-email as one argument that starts with "mailto:", so
// an address starting with '-' never becomes an option and shell characters never reach a
// shell. Refused (empty argument vector) when the text is not a mailto: address, names no
// recipient (nothing before '?' and no to, cc or bcc field with a value) or holds a NUL.
std::vector<std::wstring> MailArgv(std::wstring_view mailto);

// Through the desktop's launcher (the one ShellExecute uses); false when refused or the
// opener did not start.
bool OpenMail(std::wstring_view mailto);

// For a caller that watches the opener's exit code: the opener's pid, which the caller
// reaps with vl::WaitProcess; -1 when refused or it did not start.
pid_t StartMail(std::wstring_view mailto);

} // namespace vl::mfc

// --- special folders -----------------------------------------------------------------------------

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_RECENT 0x0008
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_INTERNET_CACHE 0x0020
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// The XDG folder standing for the CSIDL (desktop, documents, music, pictures, videos and
// templates from the user's user-dirs.dirs; application data under XDG_CONFIG_HOME,
// local and common application data under XDG_DATA_HOME, the cache under
// XDG_CACHE_HOME, the startup folder as XDG autostart, the profile as HOME), without a
// trailing '/', at most MAX_PATH characters. S_OK when the folder exists (or was made with
// CSIDL_FLAG_CREATE), S_FALSE when it does not, E_INVALIDARG for an unknown CSIDL.
HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
inline HRESULT SHGetFolderPath(HWND h, int c, HANDLE t, DWORD f, LPWSTR p) { return SHGetFolderPathW(h, c, t, f, p); }
// TRUE when the folder exists (made when fCreate).
BOOL SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);
inline BOOL SHGetSpecialFolderPath(HWND h, LPWSTR p, int c, BOOL f) { return SHGetSpecialFolderPathW(h, p, c, f); }

// --- dropped files (CF_HDROP) --------------------------------------------------------------------

// A CF_HDROP block: this head, then the names (wchar_t when fWide), each ended by a NUL,
// and one more NUL.
struct DROPFILES {
    DWORD pFiles = 0;  // offset of the first name
    POINT pt = {};
    BOOL fNC = FALSE;
    BOOL fWide = FALSE;
};
using LPDROPFILES = DROPFILES*;
using HDROP = HANDLE;

// iFile 0xFFFFFFFF: the number of names; lpszFile null: the length of name iFile; else
// copies it (cut to cch - 1 characters) and returns the characters copied.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
inline UINT DragQueryFile(HDROP d, UINT i, LPWSTR f, UINT c) { return DragQueryFileW(d, i, f, c); }
// Frees a block the program was given by a drop.
void DragFinish(HDROP hDrop);
