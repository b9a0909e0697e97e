// The control library's resource ids and window messages, shared with the call windows.
#pragma once

#include "mfc/afx.h"

// Window messages between the library's controls and their owners.
constexpr UINT WM_MCITEM_NOTIFY = 0x84B4;  // member card -> its parent (sent)

// Bitmaps of the library (magenta RGB(255,0,255) shows through).
enum PlexonBitmap : UINT {
    IDB_PX_ADD_CONTACT = 1001,    // 68 x 16: three 22 x 16 states
    IDB_PX_ADMINISTRATOR = 1002,  // 47 x 15: three 15 x 15
    IDB_PX_CARD_CLOSE = 1003,     // 23 x 7: three 7 x 7
    IDB_PX_CARD_DIAL = 1004,      // 71 x 18: three 23 x 18
    IDB_PX_FIGURE = 1005,         // 100 x 70
    IDB_PX_CARD_HANGUP = 1006,    // 71 x 18: three 23 x 18
    IDB_PX_CARD_BACK = 1008,      // 231 x 104: normal and hover halves
    IDB_PX_TALK_CONTROL = 1010,   // 62 x 41: two rows of three 20 x 20
    IDB_PX_CHECK = 1044,          // 15 x 15 check mark
    IDB_PX_BOX_TITLE = 1055,      // 22 x 19
    IDB_PX_BOX_CLOSE = 1056,      // 84 x 17: three 28 x 17
    IDB_PX_SMALL_BUTTON = 1061,   // 79 x 19: four 19 x 19
};

// Icons and the cursor of the library.
constexpr UINT IDI_PX_BOX_WARNING = 1057;
constexpr UINT IDI_PX_BOX_INFORMATION = 1059;
constexpr UINT IDC_PX_HAND = 1037;
