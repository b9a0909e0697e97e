// Records that travel as router payloads: the service manager's internal requests (as its
// message service hands them over), and the records the event sinks build.
#pragma once

#include "VLServiceM_i.h"
#include "VLAuthUtilityLayer_i.h"

namespace shell {

// The call windows' bus records (types 5-11) are the service manager's (VLServiceM_i.h), with
// their copy and free routines (VLServiceM_records.h).

// Router types 402, 403, 404 and 407.
struct tagSMStatusInfo {
    INT nStatus;
    LPWSTR pstrSendTime;
    LPWSTR pstrIllegalWords;
    LPWSTR pstrMessageId;
    LPWSTR pstrReport;
    LPWSTR pstrToMobile;
    INT nReserved;
};

// A heap copy of a status with every text its own task-memory block; null for a null source or
// when memory runs out.
tagSMStatusInfo* CopySMStatus(const tagSMStatusInfo* source);
// Frees such a copy with its texts (null is fine).
void FreeSMStatus(tagSMStatusInfo* status);

// Router type 401 (plain bytes).
struct tagSMBalanceInfo {
    SHORT nRetCode;
    tagVLALayerPullBalanceEtcResponse Balance;
    UINT ulCookies;
    INT nReserved;
};

// Router type 112.
struct tagOperSynPush {
    INT nMsgType;
    LONGLONG llOrgId;
    BYTE bResend;
};

} // namespace shell
