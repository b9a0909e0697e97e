// What a call window shows, read from outside the server (the roads, the demo): sent to a call
// window on the thread that runs the windows, wParam 0, lParam a tagSCallWindowState the window
// fills. Every call window of the server answers 1; it changes nothing.
#pragma once

#include "com/com.h"

constexpr UINT WM_SCALL_READ_STATE = 0x6A71;

// Which call window answered.
enum SCallWindowKind : INT {
    eSCallWindowNone = -1,
    eSCallWindowIncoming = 0,
    eSCallWindowOutgoing = 1,
    eSCallWindowTalking = 2,
    eSCallWindowMultiParty = 3,
};

struct tagSCallWindowState {
    INT nKind = eSCallWindowNone; // a SCallWindowKind
    INT nStatus = 0;           // the window's state code
    BOOL bVisible = FALSE;     // shown (an outgoing window stays hidden until its charge answer)
    BOOL bLingering = FALSE;   // the link went: the window closes by itself
    BOOL bAnswerEnabled = FALSE; // incoming: the answer button takes clicks (only the lead's does)
    BOOL bRinging = FALSE;     // incoming: the ring is on
    LONG lSessionID = 0;       // the call's session (talking: the shown one)
    WCHAR szText[128] {};      // the state line as shown
    WCHAR szNumber[64] {};     // the other party's number as shown
    WCHAR szPlace[64] {};      // where that number is, when the window knows it
};
