// The visual-styles library's records and constants beyond the handle (commctrl.h): what its
// size, margin, hit-test and integer-list calls take and give.
#pragma once

#include "mfc/commctrl.h"
#include "mfc/image.h"

enum THEMESIZE {
    TS_MIN = 0,  // the smallest size the part can be drawn at
    TS_TRUE = 1, // the size of the part's own image
    TS_DRAW = 2, // the size the theme draws the part at
};

struct MARGINS {
    int cxLeftWidth = 0;
    int cxRightWidth = 0;
    int cyTopHeight = 0;
    int cyBottomHeight = 0;
};
using PMARGINS = MARGINS*;

#define MAX_INTLIST_COUNT 402
struct INTLIST {
    int iValueCount = 0;
    int iValues[MAX_INTLIST_COUNT] = {};
};
using PINTLIST = INTLIST*;

// HitTestThemeBackground options and answers.
#define HTTB_BACKGROUNDSEG 0x00000000u
#define HTTB_FIXEDBORDER 0x00000002u
#define HTTB_CAPTION 0x00000004u
#define HTTB_RESIZINGBORDER_LEFT 0x00000010u
#define HTTB_RESIZINGBORDER_TOP 0x00000020u
#define HTTB_RESIZINGBORDER_RIGHT 0x00000040u
#define HTTB_RESIZINGBORDER_BOTTOM 0x00000080u
#define HTTB_RESIZINGBORDER 0x000000F0u
#define HTTB_SIZINGTEMPLATE 0x00000100u
#define HTTB_SYSTEMSIZINGMARGINS 0x00000200u
