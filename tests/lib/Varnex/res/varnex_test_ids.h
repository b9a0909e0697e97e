// Ids of the skin engine tests' resources.
#pragma once

#define IDB_VX_STRIP 301
#define IDP_VX_PICTURE 302
#define IDR_VX_TEXT 303

// The edits' dialog.
#define IDD_VX_EDITS 310
#define IDC_VX_EDIT 311
#define IDC_VX_EDIT2 312
