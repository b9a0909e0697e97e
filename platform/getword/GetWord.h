// The screen-text capture plug-in libGetWord.so, loaded by the word-capture program by path.
// Every export is a plain C function. Callbacks take two 32-bit values and return 0; the
// cursor callback fires after the pointer has rested for the delay, the highlight callback
// when a selection is made, with the window holding it as its second value. Callbacks run on
// the plug-in's own thread, and once a Remove...Callback call has returned no call of that
// callback is running or will start.
#pragma once

#include <stdint.h>

extern "C" {

typedef int GetWordBool;
typedef int (*GetWordCallback)(uint32_t, uint32_t);

GetWordBool SetNotifyWnd(uint32_t window);
GetWordBool UnSetNotifyWnd(uint32_t window);
GetWordBool SetDelay(int milliseconds);
GetWordBool EnableCursorCapture(GetWordBool enable);
GetWordBool EnableHotkeyCapture(GetWordBool enable, uint32_t modifiers, uint32_t key);
GetWordBool EnableHighlightCapture(GetWordBool enable);
// The text under the screen point and the index of the character under it; free the text
// with FreeString.
GetWordBool GetString(int x, int y, wchar_t** text, int* index);
GetWordBool GetString2(int x, int y, wchar_t** text, int* start, int* end);
GetWordBool FreeString(wchar_t** text);
GetWordBool GetRectString(uint32_t window, int left, int top, int right, int bottom, wchar_t** text);
GetWordBool GetRectStringPairs(uint32_t window, int left, int top, int right, int bottom, void** pairs);
GetWordBool GetPointStringPairs(int x, int y, void** pairs);
GetWordBool FreePairs(void** pairs);
GetWordBool GetPairItem(void* pairs, int item, wchar_t** text, int* x, int* y);
// The text highlighted in that window (the owner the highlight callback named).
GetWordBool GetHighlightText(uint32_t window, wchar_t** text);
GetWordBool GetHighlightText2(uint32_t window, wchar_t** text, int* x, int* y);
GetWordBool SetCaptureReadyCallback(GetWordCallback callback);
GetWordBool RemoveCaptureReadyCallback(GetWordCallback callback);
GetWordBool SetHighlightReadyCallback(GetWordCallback callback);
GetWordBool RemoveHighlightReadyCallback(GetWordCallback callback);
GetWordBool SetMouseMonitorCallback(GetWordCallback callback);
GetWordBool RemoveMouseMonitorCallback(GetWordCallback callback);

} // extern "C"
