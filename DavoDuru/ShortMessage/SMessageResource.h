// Resource ids of the conversation window, its pages and their controls.
#pragma once

#define IDD_SMS_CONVERSATION 278
#define IDD_SMS_CONTACTCARD 279
#define IDD_SMS_OWNCARD 280
#define IDD_SMS_TALKPAGE 283
#define IDD_SMS_SENDBAR 284
#define IDD_SMS_HISTORYPANEL 285
#define IDD_SMS_LIVEVIEW 301
#define IDD_SMS_HISTORYVIEW 309

#define IDC_SMS_PANEL_TOGGLE 1320
#define IDC_SMS_NUMBER_BUTTON 1321
#define IDC_SMS_INPUT 1243
#define IDC_SMS_HISTORY_BUTTON 1255
#define IDC_SMS_SIGNATURE 1252
#define IDC_SMS_TIMED 1244
#define IDC_SMS_TIMED_PICKER 1312
#define IDC_SMS_SEND 1250
#define IDC_SMS_CLOSE 1245
#define IDC_SMS_MODE 1262
#define IDC_SMS_MODE_ENTER 1339
#define IDC_SMS_MODE_CTRLENTER 1350
#define IDC_SMS_MODE_MESSAGE 1352
#define IDC_SMS_SEARCH_BUTTON 1263
#define IDC_SMS_SEARCH 1257
#define IDC_SMS_DATE 1265
#define IDC_SMS_PAGE_BOX 1267
#define IDC_SMS_FIRST 1317
#define IDC_SMS_PREV 1316
#define IDC_SMS_NEXT 1315
#define IDC_SMS_LAST 1314
#define IDC_SMS_PAGE_LABEL 1318
#define IDC_SMS_PAGES_LABEL 1319
#define IDC_SMS_BANNER 3187
#define IDC_SMS_NUMBER_MENU_FIRST 1280
#define IDC_SMS_NUMBER_MENU_LAST 1290
#define IDC_SMS_BANNER_INFO 2124
#define IDC_SMS_BANNER_CLOSE 2126
#define IDC_SMS_TOOL1 1258
#define IDC_SMS_TOOL2 1259
#define IDC_SMS_HISTORY_TITLE 1254
#define IDC_SMS_CARD_PICTURE 1323
#define IDC_SMS_OWN_PICTURE 1324
#define IDC_SMS_DRAG_LINE 1325
// Made hidden: the old message box under the conversation page, the history panel's "更多.."
// link and its list.
#define IDC_SMS_OLD_BOX 1322
#define IDC_SMS_MORE 1313
#define IDC_SMS_HISTORY_LIST 1264

// Images both short-message windows place: the record switch, the two buttons under the
// conversation, the two ends of the reply banner and the right column's toggle strip (shown
// while collapsed, and while the column shows).
#define IDB_SMS_RECORDS 292
#define IDB_SMS_TOOL1 299
#define IDB_SMS_TOOL2 312
#define IDB_SMS_PANEL_SHOW 329
#define IDB_SMS_PANEL_HIDE 331
#define IDB_SMS_BANNER_CLOSE 386
#define IDB_SMS_BANNER_INFO 392
// The cards' pictures: a personal contact (woman, unknown, man) and an organisation's
// (unknown, man, woman).
#define IDB_SMS_PICTURE_WOMAN 1026
#define IDB_SMS_PICTURE_ORG_UNKNOWN 1027
#define IDB_SMS_PICTURE_ORG_MAN 1028
#define IDB_SMS_PICTURE_ORG_WOMAN 1029
#define IDB_SMS_PICTURE_UNKNOWN 1030
#define IDB_SMS_PICTURE_MAN 1031
