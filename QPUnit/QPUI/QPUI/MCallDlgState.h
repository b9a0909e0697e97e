// What the multi-party window shows, read from outside the server (the roads, the demo): sent
// to the window on the thread that runs the windows, wParam 0, lParam a tagMCallWindowState
// the window fills. The window answers 1 and changes nothing.
#pragma once

#include "com/com.h"

namespace qpui {

constexpr UINT WM_MCALL_READ_STATE = 0x6A72;

struct tagMCallCardState {
    INT nMode = 0;             // 0 empty, 1 typing, 2 idle with a number, 3 connecting, 4 connected
    LONG lSessionID = -1;
    WCHAR szName[64] {};
    WCHAR szNumber[64] {};
    WCHAR szTip[64] {};
};

struct tagMCallWindowState {
    BOOL bVisible = FALSE;
    BOOL bLingering = FALSE;    // the link went: the window closes by itself
    BOOL bLoading = FALSE;      // the contact trees are still being filled
    BOOL bInfoPageHidden = FALSE;
    INT nConfMode = 0;          // 0 not started, 1 ended, 2 running
    INT nWidth = 0, nHeight = 0;
    INT nPersonalItems = 0, nEnterpriseItems = 0;
    LONG lMainSession = -1;
    WCHAR szStatus[128] {};     // the bottom band's status text
    WCHAR szTime[32] {};        // the elapsed conference time
    WCHAR szPhone[64] {};       // "当前接听话机:" and the seat's number
    tagMCallCardState cards[6] {};
    WCHAR szLog[2048] {};       // the action log's text, its end when longer
};

} // namespace qpui
