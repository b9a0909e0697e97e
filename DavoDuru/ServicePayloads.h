// Records that travel as router payloads: the service manager's internal requests (as its
// message service hands them over), and the records the event sinks build.
#pragma once

#include "VLServiceM_i.h"
#include "VLAuthUtilityLayer_i.h"

struct tagVLMSG_INTER_MCR_REQUEST {
    LONGLONG llCofId;
    LONG lLMOrgId;
    LONG lLMId;
    BYTE eLMType;
    LONG lPayOrgId;
    WCHAR TDescription[64];
};

struct tagVLMSG_INTER_MEMO_REQUEST {
    BYTE eType;
    LONG lOrgId;
    LONG lDepartmentId;
    LONG lLMId;
    INT nLMType;
    LONG lPayOrgId;
    LONGLONG llSessionId;
    WCHAR TLMName[64];
    INT nHeadImage;
    INT nLMSex;
    WCHAR TOrgName[64];
    WCHAR TDepartment[64];
    VLSV_PHONE_INFO PhoneItem;
};

struct tagVLMSG_INTER_POP_REQUEST {
    LONG lOrgServerId;
    LONG lLMGroupServerId;
    LONG lLMServerId;
    INT nLMType;
    INT nSeesionId;
    VLSV_PHONE_INFO PhoneDetail;
    IDispatch* pObject;
};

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
