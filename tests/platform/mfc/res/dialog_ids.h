// Ids of the dialog tests' resources.
#define IDD_SETTINGS 600
#define IDD_BROKEN 601
#define IDC_NAME 1101
#define IDC_AGE 1102
#define IDC_REMEMBER 1103
#define IDC_MODE_A 1104
#define IDC_MODE_B 1105
