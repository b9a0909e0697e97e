// Resource ids of the group short-message window, its two HTML panes and the number import.
#pragma once

#include "SMessageResource.h"

#define IDD_MORESMS 353
#define IDD_MORESMS_SENDVIEW 354
#define IDD_MORESMS_RECORDVIEW 366
#define IDB_MORESMS_ROWS 367
#define IDD_MORESMS_IMPORT 368
// The window's image buttons: two under the conversation, one in the low-balance bar and the
// two ends of the reply-mode bar.
#define IDB_MORESMS_UNDER1 IDB_SMS_TOOL1
#define IDB_MORESMS_UNDER2 IDB_SMS_TOOL2
#define IDB_MORESMS_REPLY_CLOSE IDB_SMS_BANNER_CLOSE
#define IDB_MORESMS_REPLY_INFO IDB_SMS_BANNER_INFO
#define IDB_MORESMS_RECHARGE 2125
// The record switch's face, and the recipient header's clear and import buttons.
#define IDB_MORESMS_RECORDS IDB_SMS_RECORDS
#define IDB_MORESMS_CLEAR 2110
#define IDB_MORESMS_IMPORT 2111
