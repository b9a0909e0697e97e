// Resource and control ids of the group-mail window.
#pragma once

#define IDD_GROUPSENDMAIL 129
#define IDC_GSM_CLEAR_CC 1002
#define IDC_GSM_CLEAR_TO 1004
#define IDC_GSM_SAVE 1005
#define IDC_GSM_CONTACT_TREE 1011
// The group-name edit and the common-groups tree share this id; nothing looks the edit up.
#define IDC_GSM_GROUP_TREE 1012
#define IDC_GSM_GROUP_NAME 1012
#define IDC_GSM_GROUP_LABEL 1015
#define IDC_GSM_TO_LABEL 1017
#define IDC_GSM_CC_LABEL 1018
#define IDC_GSM_GROUP_CANCEL 1020
#define IDC_GSM_HEAD_DEFAULT 1021
#define IDC_GSM_HEAD_SEND 1022
#define IDC_GSM_HEAD_CC 1023
#define IDC_GSM_TO_LIST 1023
#define IDC_GSM_CC_LIST 1024
#define IDC_GSM_HEAD_SEND2 1024
#define IDC_GSM_HEAD_CC2 1025
#define IDC_GSM_HINT 1026
#define IDC_GSM_FIND_CONTACTS 1120
#define IDC_GSM_FIND_GROUPS 1121
#define ID_GSM_EDIT_GROUP 33456
#define ID_GSM_DELETE_GROUP 56572
#define IDB_GSM_HINT_CLOSE 132
#define IDB_GSM_FIND_ENTER 201
