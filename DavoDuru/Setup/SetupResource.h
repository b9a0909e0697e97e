// Resource ids of the settings window, its pages, the not-a-member panel and the wait window.
#pragma once

// The settings window.
#define IDD_SETUP 1202
#define IDC_SETUP_OUTLOOKBAR 1207
#define IDC_SETUP_APPLY 1000

// Pages (dialog templates).
#define IDD_SETUP_BASEINFO 269
#define IDD_SETUP_PERSONCARD 113
#define IDD_SETUP_UNJOIN 114
#define IDD_SETUP_CORPCARD 115
#define IDD_SETUP_PASSWORD 1228
#define IDD_SETUP_BASE 1225
#define IDD_SETUP_AREACODE 1226
#define IDD_SETUP_CAPTURE 1227
#define IDD_SETUP_HOTKEY 1893
#define IDD_SETUP_MESSAGE 122

// Shared pictures: the separator line under a page's headings.
#define IDB_SETUP_SEPARATOR 171
#define IDC_SETUP_SEPARATOR1 1222
#define IDC_SETUP_SEPARATOR2 1223

// Basic settings.
#define IDC_BASE_AUTORUN 1224
#define IDC_BASE_AUTOLOGIN 1232
#define IDC_BASE_HEADING 1235

// Capture.
#define IDC_CAPTURE_OFF 1211
#define IDC_CAPTURE_ON 1212
#define IDC_CAPTURE_MODE0 1214
#define IDC_CAPTURE_MODE2 1216
#define IDC_CAPTURE_MODE3 1218
#define IDC_CAPTURE_HOTKEY 1204

// Hot keys.
#define IDC_HOTKEY_RESTORE 1351
#define IDC_HOTKEY_LIST 1359

// Area code.
#define IDC_AREACODE_EDIT 1032
#define IDC_AREACODE_HINT 1233

// Password.
#define IDC_PASSWORD_OLD 1229
#define IDC_PASSWORD_NEW 1230
#define IDC_PASSWORD_CONFIRM 1231

// Message receiving.
#define IDC_MSG_RECV_OFFLINE 1374
#define IDC_MSG_RECV_CLIENT 1376
#define IDC_MSG_RECV_MOBILE 1378
#define IDC_MSG_RECV_BOTH 1380
#define IDC_MSG_MOBILE_CHOOSER 1384
#define IDC_MSG_TABS 10000
#define IDB_MSG_TAB_BKGND 356

// Not-a-member panel.
#define IDC_UNJOIN_CREATE 1422
#define IDC_UNJOIN_PROCESS 1418
#define IDC_UNJOIN_TITLE 1420
#define IDC_UNJOIN_LINE1 1424
#define IDC_UNJOIN_LINE2 1425
#define IDC_UNJOIN_LINE3 1426
#define IDC_UNJOIN_LINE4 1427
#define IDC_UNJOIN_SEPARATOR 1416
#define IDB_UNJOIN_BULLET 348
#define IDB_UNJOIN_MARK 350
#define IDB_UNJOIN_CREATE 352

// Basic information.
#define IDC_INFO_HEAD 1385
#define IDC_INFO_LABEL_ID 1395
#define IDC_INFO_LABEL_NAME 1398
#define IDC_INFO_LABEL_MOBILE 1401
#define IDC_INFO_LABEL_EMAIL 1404
#define IDC_INFO_ACCOUNT 1365
#define IDC_INFO_NAME 1371
#define IDC_INFO_MOBILE 1266
#define IDC_INFO_EMAIL 1392
#define IDC_INFO_CHANGE_MOBILE 1407
#define IDC_INFO_MODIFY_EMAIL 1409
#define IDC_INFO_ACTIVATE 1411
// The head pictures are the skin library's (personal: 1031 man, 1026 woman, 1030 unknown).
#define IDB_INFO_HEAD_DEFAULT 1052
#define IDB_INFO_HEAD_MAN 1031
#define IDB_INFO_HEAD_WOMAN 1026
#define IDB_INFO_HEAD_UNKNOWN 1030

// The personal and enterprise card pages.
#define IDC_CARD_PERSON_LIST 1357
#define IDC_CARD_SEPARATOR 1360
#define IDC_CARD_CORP_LIST 1430

// The wait window.
#define IDD_WAIT_ANIMATE 271
#define IDB_WAIT_FRAMES 272
