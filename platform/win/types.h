// Win32 base types with the widths the system was written for: LONG and DWORD are
// 32-bit whatever the host's `long` is; the message parameters are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

// Keeps a symbol exported from a library that is built with hidden visibility.
#define VL_EXPORT __attribute__((visibility("default")))
#define VL_EXTERN_C extern "C" VL_EXPORT

#ifndef WINAPI
#define WINAPI
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPI extern "C" VL_EXPORT HRESULT
#endif

using BOOL = int32_t;
using BOOLEAN = uint8_t;
using BYTE = uint8_t;
using UCHAR = uint8_t;
using CHAR = char;
using WCHAR = wchar_t;
using TCHAR = wchar_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using INT64 = int64_t;
using UINT64 = uint64_t;
using DWORD64 = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HRESULT = int32_t;
using SCODE = int32_t;
using COLORREF = uint32_t;
using LCID = uint32_t;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using OLECHAR = wchar_t;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PBYTE = BYTE*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Both halves are masked before they are joined: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((a) & 0xff)) | ((WORD)((BYTE)((b) & 0xff))) << 8))
// The high half is widened to an unsigned DWORD before the shift, so its top bit does not overflow
// a signed int. MAKELONG(1, 0x8000) has the bits 0x80000001 and is therefore negative as a LONG.
#define MAKELONG(a, b) ((LONG)(((WORD)((a) & 0xffff)) | ((DWORD)((WORD)((b) & 0xffff))) << 16))
// Going through DWORD_PTR lets a pointer-sized WPARAM or LPARAM be taken apart as well: 0x12345678
// gives 0x5678 here and 0x1234 from HIWORD.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// The result is unsigned: a packed coordinate of -5 comes out as 65531 until it is cast to a
// signed 16-bit type.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// Red sits in the lowest byte, so RGB(1, 2, 3) is 0x030201, the reverse of the usual RRGGBB
// notation.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The cast to WORD drops blue before the shift: 0x030201 becomes 0x0201, then 0x02.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// The members have initialisers, so a variable declared without one starts at zero, as it does for
// the structs below.
struct POINT {
    LONG x = 0;
    LONG y = 0;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
// By Win32 convention right and bottom lie just outside the rectangle: the width is right - left,
// with no 1 added.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// Months count from 1, days of the week from 0 for Sunday.
struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// One 64-bit tick count in two halves. Join them by shifting; the struct is aligned for 32 bits,
// not for a 64-bit read.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// Includes the terminator, which leaves 259 characters for the path.
#define MAX_PATH 260
// The largest DWORD, so a finite wait can be at most one millisecond less.
#define INFINITE 0xFFFFFFFFu

using PLONG = LONG*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;
using LPHANDLE = HANDLE*;
using PHANDLE = HANDLE*;
using LPINT = INT*;

// All bits set, so it is not null: a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

struct SECURITY_ATTRIBUTES {
    DWORD nLength = 0;
    LPVOID lpSecurityDescriptor = nullptr;
    BOOL bInheritHandle = FALSE;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Windows are opaque handles; the thread message queues already carry them so the
// window layer can post into the same queues.
using HWND = struct HWND__*;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};
using LPMSG = MSG*;
using PMSG = MSG*;

#define WM_NULL 0x0000
#define WM_QUIT 0x0012
#define WM_USER 0x0400
#define WM_APP 0x8000
