// Resource ids of the account dialogs: the answer-phone wizard with its three pages, the
// area-code dialog and the profile-completion dialog.
#pragma once

// The answer-phone wizard and its pages.
#define IDD_SETCALLINPHONE 1847
#define IDD_SETCALLINPHONE_PAGE1 1848
#define IDD_SETCALLINPHONE_PAGE2 1849
#define IDD_SETCALLINPHONE_PAGE3 1850
#define IDC_SCP_STEPTIP 1851
#define IDC_SCP_FINISH 1852
#define IDC_SCP_CANCEL 1853
#define IDC_SCP_PREVIOUS 1854
#define IDC_SCP_NEXT 1855
#define IDC_SCP_KIND 1857
#define IDC_SCP_NUMBER 1858
#define IDC_SCP_GETCODE 1860
#define IDC_SCP_NUMBER_LABEL 1862
#define IDC_SCP_ANSWER_LABEL 1863
#define IDC_SCP_KIND_LABEL 1864
#define IDC_SCP_CODE_LABEL 1865
#define IDC_SCP_RESULT1 1866
#define IDC_SCP_RESULT2 1867
#define IDC_SCP_SHOWNUMBER 1176
#define IDC_SCP_CODE 1178

// The area-code dialog.
#define IDD_SETDISTRICTNUMBER 1030
#define IDC_DISTRICT_TIP 1031
#define IDC_DISTRICT_EDIT 1032

// The profile-completion dialog.
#define IDD_IVRCHECKMSG 342
#define IDC_IVR_SEPARATOR 1220
#define IDC_IVR_AGREE 1261
#define IDC_IVR_NAME 1354
#define IDC_IVR_EMAIL 1356
#define IDC_IVR_AMOUNT 1363
#define IDC_IVR_AGREEMENT_LINK 1369
#define IDC_IVR_NAME_MARK 1381
#define IDC_IVR_EMAIL_MARK 1391
#define IDC_IVR_NAME_HINT 1394
#define IDC_IVR_EMAIL_HINT 1397
