// Ids of the test resources.
#define IDD_LOGIN 101
#define IDD_PLAIN 102
#define IDD_BOTH 103
#define IDC_USER 1001
#define IDC_LIST 1002
#define IDS_HELLO 200
#define IDS_CJK 201
// 207 is the last slot of the sixteen-string block for ids 192 to 207, which also holds IDS_HELLO.
#define IDS_LAST 207
#define IDS_FAR (4000 + 1)
#define IDB_TINY 300
#define IDR_MAIN 400
#define IDR_MAINEX 401
#define IDP_DOT 500
#define ID_FILE_OPEN 0xE101
#define ID_APP_EXIT 0xE141
#define ID_HELP_ABOUT 0xE140
