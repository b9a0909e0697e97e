// The records of the quick-dial task cache. The getters of CQuickDialData hand out copies.
#pragma once

#include "WebLink_i.h"

#include "win/types.h"

#include <string>
#include <vector>

namespace vlqd {

struct QDTaskBrief {
    UINT taskid = 0;
    std::wstring taskname;
    std::wstring createusername;
    std::wstring createtime;
    LONG ispublic = 0;
    UINT totalphonenum = 0;
    UINT totalmembernum = 0;
};

// `result` is never filled and stays 0.
struct QDTaskProgressData {
    int result = 0;
    UINT totalnum = 0;
    UINT totalfinishednum = 0;
    UINT selffinishednum = 0;
    bool operator==(const QDTaskProgressData&) const = default;
};

// count[s + 1]: the task's phones in status s, for s = -1 to 7.
struct QDStatusCountData {
    std::wstring taskname;
    UINT count[9] = {};
};

struct QDRankRecord {
    UINT rank = 0;
    UINT userid = 0;
    std::wstring username;
    UINT totaldialednum = 0;
    UINT totalconnectnum = 0;
    UINT totalpurposenum = 0;
    std::wstring purposerate;
    int target = 1;
    bool operator==(const QDRankRecord&) const = default;
};

// phoneid 0 tells a page that there is no number.
struct QDPhoneBrief {
    int connected = 0;
    UINT phoneid = 0;
    UINT batchid = 0;
    std::wstring username;
    std::wstring phonenum;
    std::wstring description;
    std::wstring province;
    std::wstring city;
    int channal = -1;
    int phonetype = 0;
    LONG ispublic = 0;
};

struct QDFollowRecord {
    int calltype = 0;
    int duration = 0;
    int connectstatus = 0;
    int dialedstatus = 0;
    std::wstring dialedtime;
    std::wstring username;
    std::wstring description;
};

// result 1 once fetched.
struct QDDialCountData {
    int result = 0;
    int connecttime = 0;
    int dialedtime = 0;
    std::wstring lastdialtime;
};

struct QDPhoneData {
    QDPhoneBrief brief;
    std::vector<QDFollowRecord> follow; // newest first
    QDDialCountData dialcount;
};

// The phone lists' fixed order: statuses 0, 5, 7, 1, 2, 3.
constexpr int kQDPhoneListCount = 6;
constexpr int kQDRankListCount = 4;

struct QDTaskData {
    QDTaskBrief head;
    QDTaskProgressData progress;
    QDStatusCountData counts;
    std::vector<QDRankRecord> ranks[kQDRankListCount]; // targets 1-4
    std::vector<QDPhoneData> phones[kQDPhoneListCount];
};

struct QDTemplateItem {
    int id = 0;
    std::wstring text;
};

// The list position of a status (0, 5, 7, 1, 2, 3 give 0-5); -1 for a status without a list.
inline int QDPhoneListPosition(int status)
{
    switch (status) {
    case EN_QD_PHONE_STATUS_UNDIAL: return 0;
    case EN_QD_PHONE_STATUS_HAVE_INTENTION: return 1;
    case EN_QD_PHONE_STATUS_UNCONVENIENCE: return 2;
    case EN_QD_PHONE_STATUS_SHUTDOWN: return 3;
    case EN_QD_PHONE_STATUS_BUSY: return 4;
    case EN_QD_PHONE_STATUS_NOANSWER: return 5;
    default: return -1;
    }
}

} // namespace vlqd
