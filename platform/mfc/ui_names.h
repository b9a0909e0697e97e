// The kernel's thread, queue and wait calls as UI code sees them. Code above the layer
// calls them under their Win32 names (the macros below); on the GUI thread they act for
// the logical UI thread whose code runs: its id, its queue, and waits that let the other
// UI threads run while the Qt loop goes on. Elsewhere they are the kernel's.
//
// Every header of the layer brings these names in (through winuser.h), so all translation
// units agree on them. The layer's own files that call the kernel directly define
// VL_MFC_KERNEL_NAMES first.
#pragma once

#include "win/kernel.h"

DWORD VlUiGetCurrentThreadId();
void VlUiPostQuitMessage(int nExitCode);
BOOL VlUiPostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
void VlUiSleep(DWORD dwMilliseconds);
DWORD VlUiWaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD VlUiWaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
BOOL VlUiPeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL VlUiGetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL VlUiWaitMessage();

#ifndef VL_MFC_KERNEL_NAMES
#define GetCurrentThreadId VlUiGetCurrentThreadId
#define PostQuitMessage VlUiPostQuitMessage
#define PostThreadMessage VlUiPostThreadMessage
#define PostThreadMessageW VlUiPostThreadMessage
#define Sleep VlUiSleep
#define WaitForSingleObject VlUiWaitForSingleObject
#define WaitForMultipleObjects VlUiWaitForMultipleObjects
#define PeekMessage VlUiPeekMessage
#define PeekMessageW VlUiPeekMessage
#define GetMessage VlUiGetMessage
#define GetMessageW VlUiGetMessage
#define WaitMessage VlUiWaitMessage
#endif
