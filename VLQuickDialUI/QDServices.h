// What the quick-dial window and its pages reach outside themselves: the task data, the dial
// flow, the skin library's message box and the wall clock. Each is the process's real one
// unless a test put its own in place (the Set... calls, made on the window's thread before
// the window opens; a null restores the real one).
#pragma once

#include "QuickDialData.h"

#include "StaticEx.h"

#include "win/types.h"

#include <functional>
#include <string>

namespace vlqd {

// The part of the dial flow the pages drive.
class IQDDialer {
public:
    virtual ~IQDDialer() = default;
    virtual void SetNotifyWnd(HWND hwnd, int key) = 0;
    virtual int StartDial(const std::wstring& number, int pageStatus) = 0;
    virtual int CancelDial() = 0;
    virtual int HangUp() = 0;
    virtual bool IsDialing() const = 0;
    virtual int SendMsg(const std::wstring& number, const std::wstring& text) = 0;
};

// The wall clock of the pages: call start, connect and end.
class IQDWallClock {
public:
    virtual ~IQDWallClock() = default;
    // Seconds of the calendar clock.
    virtual LONGLONG Seconds() = 0;
    // The local time of a calendar second.
    virtual SYSTEMTIME LocalTime(LONGLONG seconds) = 0;
};

CQuickDialData& Data();
IQDDialer& Dialer();
IQDWallClock& WallClock();
void SetData(CQuickDialData* data);
void SetDialer(IQDDialer* dialer);
void SetWallClock(IQDWallClock* clock);

// The window's notices: the skin library's message box at 340 x 151 with no parent, modal on
// the calling UI thread; the button pressed. Type 48 is a warning with OK.
int MessageBox(const std::wstring& text, UINT type = 48);

// A skinned label's text: what it paints and shows as its tip, and its window text (what
// readers of the window, and the tests, see).
void SetLabelText(CStaticEx& label, const std::wstring& text);

// "%Y-%m-%d %H:%M:%S" of a local time.
std::wstring FormatDateTime(const SYSTEMTIME& t);

} // namespace vlqd
