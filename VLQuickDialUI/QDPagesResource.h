// Resource and control ids of the follow-up, intention, rank and statistics pages and of the
// template windows. Shared by res/qd_pages.rc and the pages' code; plain #defines so that the
// resource compiler reads them too.
#pragma once

// The pages themselves (204-206) and the items they share with the task page are in
// QuickDialResource.h.
#define IDD_TEMPLATE_MAINFRAME 202
#define IDD_TEMPLATE_SM 207
#define IDD_TEMPLATE_DESCRIPTION 208
#define IDD_INTENTION_CLIENT 211

#define IDB_TEMPLATE_DELETE 216

// Controls.
#define IDC_QDP_STATISTICS_ALL 207
#define IDC_QDP_STATISTICS_LIST 209
#define IDC_QDP_INTENTION_LIST 223
#define IDC_QDP_TEMPLATE_SAVE 249
#define IDC_QDP_TEMPLATE_ADD 250
#define IDC_QDP_TAB_SM 251
#define IDC_QDP_TAB_DESCRIPTION 252
#define IDC_QDP_INSERT_NAME 256
#define IDC_QDP_TEMPLATE_LIST 257
#define IDC_QDP_TEMPLATE_EDIT 258
#define IDC_QDP_RANK_NAME 259
#define IDC_QDP_CATEGORY_FIRST 260 // 260-264: the follow-up categories
#define IDC_QDP_CATEGORY_LAST 264
#define IDC_QDP_RANK_LIST 205
