// The quick-dial server's window messages and notify keys: the contract between the data
// object and the dial flow on one side and the quick-dial pages on the other. Every message
// is posted, never sent; most carry no data and tell the page to call the matching getter.
#pragma once

#include "WebLink_i.h"

#include "mfc/afx.h"

#include <string>

namespace vlqd {

// Notify keys: a page registers its window under the key of what it shows.
enum QDNotifyKey : int {
    QD_KEY_MAINFRAME = 0,
    QD_KEY_TASK = 1,
    QD_KEY_FOLLOWUP = 2,
    QD_KEY_RANK = 3,
    QD_KEY_STATISTICS = 4,
    QD_KEY_DIAL_UNDIAL = 5,        // dial page of the status 0 list
    QD_KEY_INTENTION_CLIENT = 6,
    QD_KEY_DIAL_INTENTION = 7,     // status 5
    QD_KEY_DIAL_UNCONVENIENCE = 8, // status 7
    QD_KEY_DIAL_SHUTDOWN = 9,      // status 1
    QD_KEY_DIAL_BUSY = 10,         // status 2
    QD_KEY_DIAL_NOANSWER = 11,     // status 3
    QD_KEY_SM_TEMPLATE = 12,
    QD_KEY_FOLLOW_TEMPLATE = 13,
};

// The key of the dial page that lists the numbers of a phone status; -1 for a status that
// has no dial page.
constexpr int DialPageKeyOf(int status)
{
    switch (status) {
    case EN_QD_PHONE_STATUS_UNDIAL: return QD_KEY_DIAL_UNDIAL;
    case EN_QD_PHONE_STATUS_SHUTDOWN: return QD_KEY_DIAL_SHUTDOWN;
    case EN_QD_PHONE_STATUS_BUSY: return QD_KEY_DIAL_BUSY;
    case EN_QD_PHONE_STATUS_NOANSWER: return QD_KEY_DIAL_NOANSWER;
    case EN_QD_PHONE_STATUS_HAVE_INTENTION: return QD_KEY_DIAL_INTENTION;
    case EN_QD_PHONE_STATUS_UNCONVENIENCE: return QD_KEY_DIAL_UNCONVENIENCE;
    default: return -1;
    }
}

// Messages of the task data.
constexpr UINT WM_QD_UPDATE_SM_TEMPLATE = 1579;
constexpr UINT WM_QD_UPDATE_FOLLOW_TEMPLATE = 1580;
constexpr UINT WM_QD_UPDATE_TASK_LIST = 1581;
constexpr UINT WM_QD_UPDATE_PHONE_INFO = 1582;        // + list position (1582-1587)
constexpr UINT WM_QD_UPDATE_TASK_RANK = 1588;         // + rank target (1589-1592)
constexpr UINT WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT = 1593;
constexpr UINT WM_QD_UPDATE_PHONE_DIAL_INFO = 1594;   // + list position (1594-1599)
constexpr UINT WM_QD_UPDATE_PHONE_FOLLOW_INFO = 1600; // + list position (1600-1605)
constexpr UINT WM_QD_UPDATE_TASK_PROGRESS = 1606;
constexpr UINT WM_QD_TASK_PHONE_NUM_IS_OVER = 1610;
constexpr UINT WM_QD_CUR_ORG_HAVE_NO_TASK = 1611;
constexpr UINT WM_QD_SET_DIALED_INFO_RESULT = 1693; // wParam the phone id, lParam 1 submitted, 0 failed

// Messages between the window's own parts.
constexpr UINT WM_QD_TASK_ID_CHANGED = 1608;     // to the main frame; lParam: the chosen task id
constexpr UINT WM_QD_SEARCH_KEY_CHANGED = 1692;  // from the search box to its notify window

// Messages of the dial flow.
constexpr UINT WM_QD_DIAL_ERROR_MSG = 1690;    // lParam: QDDialErrorMsg*, owned by the receiver
constexpr UINT WM_QD_DIAL_UPDATE_STATE = 1691; // lParam: the new dial state (calling, talking or ended)

// The dial flow's state. Only calling and talking count as dialling.
enum QDDialState : int {
    QD_DIAL_IDLE = 0,
    QD_DIAL_READY = 1, // a failure ended the attempt
    QD_DIAL_CALLING = 2,
    QD_DIAL_TALKING = 3, // the seat and the called party both talk
    QD_DIAL_ENDED = 4,
};

// The record of WM_QD_DIAL_ERROR_MSG: the receiving window deletes it.
struct QDDialErrorMsg {
    int code = 0;
    std::wstring text;
};

} // namespace vlqd
