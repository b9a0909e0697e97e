// Windows of the client's other processes: FindWindow finds them by class and title, and
// SendMessage/PostMessage carry WM_COPYDATA and registered messages to them. Each process
// of the client that runs the window layer answers on a Unix socket of its own,
// <runtime folder>/wnd-<pid>.sock (mode 0600 in a 0700 folder of the user); a connection
// from another uid is refused before anything is read, and so is a server of another uid.
//
// One request per connection, big-endian (vl::be), a 16-byte head and a body of at most
// kMaxIpcBody bytes:
//   "VLWM" | u16 version 1 | u16 kind | u32 body length | u32 0
// kind 1 find:   u32 flags (1 class given, 2 title given) | u32 n + class (UTF-8)
//                | u32 n + title (UTF-8)                  -> kind 0x81: u32 window (0: none)
// kind 2 send, 3 post: u32 window | u32 sender window | u32 message (WM_COPYDATA, or 0
//                for a registered message named next) | u32 n + name (UTF-8) | u64 wParam
//                | u64 lParam | u64 dwData | u32 cbData | cbData bytes
//                                                         -> kind 0x82: i64 result | u32 status
// Only WM_COPYDATA (sent, never posted, as on Windows) and registered messages travel:
// other messages may carry pointers. The receiver copies the bytes into its own memory,
// and sees the sender as a window handle of its own table. A registered message is
// delivered only when the receiving process allowed its name (AllowRemoteMessage): its
// parameters from another process are values, never addresses; any other is dropped and
// logged, and the sender's call fails.
#pragma once

#include "mfc/winuser.h"

#include <string>

#define ERROR_MESSAGE_SYNC_ONLY 1159L

namespace vl::mfc::desktop {

inline constexpr uint32_t kMaxIpcData = 1u << 20;
inline constexpr uint32_t kMaxIpcBody = kMaxIpcData + 4096;

// The socket where the process with that pid answers.
std::string WindowSocketPath(int pid);

// Whether the handle stands for a window of another of the client's processes.
bool IsRemoteWindow(HWND hwnd);
// The process of a remote window (0 for any other handle).
int RemoteWindowProcess(HWND hwnd);
// A window of another process by class and title (either may be null); null when none.
HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName);
// SendMessage/PostMessage to a remote window. Sending fails (0, last error set) for
// messages that do not travel, data over kMaxIpcData, and a process that is gone or does
// not answer within the time-out.
LRESULT RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs = 10000);
BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Lets another process deliver the registered message of that name here. Allow only
// messages whose wParam and lParam are plain values.
void AllowRemoteMessage(const std::wstring& name);

// Starts answering (done once the application starts); stops and removes the socket.
void StartWindowService();
void StopWindowService();

// The handle standing for window `window` (its id in its own process's table) of process
// `pid`: for a handle that another of our programs handed over in a call.
HWND RemoteWindowHandle(int pid, uint32_t window);

} // namespace vl::mfc::desktop
