// Resource ids of the call-window server (its resource script is drawn by res/make_qpui_res.py).
#pragma once

#define IDD_SCALLOUT_DLG 105
#define IDD_SCALLIN_DLG 106
#define IDD_SEL_MSGBOX 1012
#define IDD_MSGBOX 1013

#define IDC_MSG_TEXT 1013
#define IDC_RADIO_CHOICE1 1001
#define IDC_RADIO_CHOICE2 1003

#define IDB_SCALL_BKGND 202
#define IDB_SCALL_LOGO 205
#define IDB_TITLE_CLOSE 218
#define IDB_TITLE_PINNED 221
#define IDB_TITLE_PIN 223
#define IDB_TITLE_MIN 224
#define IDI_QPUI 242

// The message boxes' pictures: the control library's buttons and radio marks.
#define IDB_MSGBOX_BUTTON 1061
#define IDB_MSGBOX_CHOICE 1058
