// Type library WebLinkLib: the quick-dial web client. Every method is synchronous: one
// request to the quick-dial web service, its JSON answer copied into the caller's record.
//
// Ownership: the caller owns every output record. Strings in output records and the
// `dataarray` blocks are allocated with CoTaskMemAlloc; the caller frees each string of each
// element, then `dataarray`, with CoTaskMemFree. Output records are written only when the
// answer was read; callers zero them before the call, and treat a null `dataarray` as empty.
#pragma once

#include "com/com.h"

VL_DEFINE_GUID(LIBID_WebLinkLib, "{BFF4A822-A25D-4365-903A-0DCF23DCFD4C}");
VL_DEFINE_GUID(CLSID_VLWebLink, "{4439483C-24DE-4AE6-A362-73257C02EDF9}");

enum EN_QDPhoneStatus : LONG {
    EN_QD_PHONE_STATUS_UNKNOWN = -2,
    EN_QD_PHONE_STATUS_UNALLOCATE = -1,
    EN_QD_PHONE_STATUS_UNDIAL = 0,
    EN_QD_PHONE_STATUS_SHUTDOWN = 1,
    EN_QD_PHONE_STATUS_BUSY = 2,
    EN_QD_PHONE_STATUS_NOANSWER = 3,
    EN_QD_PHONE_STATUS_INVALID = 4,
    EN_QD_PHONE_STATUS_HAVE_INTENTION = 5,
    EN_QD_PHONE_STATUS_NO_INTENTION = 6,
    EN_QD_PHONE_STATUS_UNCONVENIENCE = 7,
};

enum EN_QDRankTarget : LONG {
    EN_QD_RANK_TARGET_DIALED_NUM = 1,
    EN_QD_RANK_TARGET_CONNECTED_NUM = 2,
    EN_QD_RANK_TARGET_INTENTION_NUM = 3,
    EN_QD_RANK_TARGET_INTENTION_RATE = 4,
};

// The answers' `result`: 0 in a record the service did not fill (or answered with 0), 1 for
// an answer that succeeded.
enum EN_QDResult : LONG {
    EN_QD_RESULT_NONE = 0,
    EN_QD_RESULT_OK = 1,
};

// ST_QDPhoneInfo::channal: the number's carrier.
enum EN_QDCarrier : LONG {
    EN_QD_CARRIER_NONE = -1, // the answer gave none
    EN_QD_CARRIER_MOBILE = 0,
    EN_QD_CARRIER_UNICOM = 1,
    EN_QD_CARRIER_TELECOM = 2,
};

struct ST_QDTask {
    ULONG taskid;
    LPWSTR taskname;
    LPWSTR createusername;
    LPWSTR createtime;
    LONG ispublic; // 1 or 0
    ULONG totalphonenum;
    ULONG totalmembernum;
};

struct ST_QDPhoneInfo {
    ULONG phoneid;
    ULONG batchid;
    LPWSTR username;
    LPWSTR phonenum;
    LPWSTR description;
    LPWSTR province;
    LPWSTR city;
    LONG channal; // -1 when the answer gave none
    LONG phonetype;
    LONG ispublic; // 1 or 0
};

// Input record: the outcome of one call.
struct ST_QDCallResult {
    LONG id;
    LONG calltype;
    ULONG phoneid;
    ULONG taskid;
    ULONGLONG userid;
    ULONGLONG orgid;
    ULONG duration;
    ULONG connectstatus;
    ULONG callresult;
    LPWSTR dialedtime;
    LPWSTR description;
};

struct ST_QDFollowInfo {
    LONG calltype; // -1 when the answer gave none
    ULONG duration;
    ULONG connectstatus;
    ULONG dialedstatus;
    LPWSTR dialedtime;
    LPWSTR username;
    LPWSTR description;
};

struct ST_QDRank {
    ULONG rank;
    ULONG userid;
    LPWSTR username;
    ULONG totaldialednum;
    ULONG totalconnectnum;
    ULONG totalpurposenum;
    LPWSTR purposerate;
};

struct ST_QDPhoneStatusCount {
    LONG phonestatus;
    ULONG num;
};

struct ST_QDPhoneDialInfo {
    LONG result;
    LONG connecttime;
    LONG dialedtime;
    LPWSTR lastdialtime;
};

struct ST_QDTaskProgress {
    LONG result;
    ULONG totalnum;
    ULONG totalfinishednum;
    ULONG selffinishednum;
};

// Input record.
struct ST_QDPhoneCollection {
    ULONG taskid;
    ULONGLONG userid;
    ULONGLONG orgid;
    LPWSTR phoneidlist;
};

struct ST_QDGetPhoneIdFromNum {
    LONG result;
    ULONG phoneid;
    LONG hasdialedinfo; // 1 or 0
    LPWSTR username;
    LPWSTR remark;
};

// Input record.
struct ST_QDSendSMS {
    ULONGLONG userid;
    ULONGLONG orgid;
    LPWSTR frommobile;
    LPWSTR tomobile;
    LPWSTR msgcontent;
};

struct ST_QDSendSMSResp {
    LONG result;
    LPWSTR desc;
};

// Array records: `result` is the answer's "result", `dataarray` a block of `nsize` elements.
struct ST_QDTaskArray {
    LONG result;
    ULONG nsize;
    ST_QDTask* dataarray;
};
struct ST_QDPhoneInfoArray {
    LONG result;
    ULONG nsize;
    ST_QDPhoneInfo* dataarray;
};
struct ST_QDFollowInfoArray {
    LONG result;
    ULONG nsize;
    ST_QDFollowInfo* dataarray;
};
struct ST_QDRankArray {
    LONG result;
    ULONG nsize;
    ST_QDRank* dataarray;
};
struct ST_QDPhoneStatusCountArray {
    LONG result;
    ULONG nsize;
    ST_QDPhoneStatusCount* dataarray;
};

// Every method but SetDialedInfo returns S_OK whatever happened (E_POINTER for a null
// output record); success shows only in the filled records.
struct IVLWebLink : IDispatch {
    virtual HRESULT Init() = 0;
    virtual HRESULT GetTaskList(ULONGLONG userid, ULONGLONG orgid, ST_QDTaskArray* parray) = 0;
    virtual HRESULT GetPhoneList(INT taskid, ULONGLONG userid, ULONGLONG orgid, INT size, EN_QDPhoneStatus status,
        ST_QDPhoneInfoArray* parray) = 0;
    // S_OK when the server confirmed the record, S_FALSE otherwise.
    virtual HRESULT SetDialedInfo(ST_QDCallResult result) = 0;
    virtual HRESULT GetDialedInfoList(INT phoneid, ULONGLONG userid, INT taskid, ULONGLONG orgid,
        EN_QDPhoneStatus status, ST_QDFollowInfoArray* parray) = 0;
    virtual HRESULT GetDialedInfoRank(INT taskid, ULONGLONG orgid, EN_QDRankTarget target, ST_QDRankArray* parray) = 0;
    virtual HRESULT GetPhoneStatusCount(INT taskid, ULONGLONG userid, ULONGLONG orgid,
        ST_QDPhoneStatusCountArray* parray) = 0;
    virtual HRESULT GetPhoneDialedInfoCount(INT phoneid, ULONGLONG orgid, INT taskid, ULONGLONG userid,
        ST_QDPhoneDialInfo* pst) = 0;
    virtual HRESULT GetTaskProgress(INT taskid, ULONGLONG userid, ULONGLONG orgid, ST_QDTaskProgress* pst) = 0;
    virtual HRESULT PostPhoneCollection(ST_QDPhoneCollection st) = 0;
    // The web server of every VLWebLink object in the process; sends nothing.
    virtual HRESULT SetHttpInfo(BSTR addr, USHORT port) = 0;
    virtual HRESULT GetPhoneIdFromNum(ULONGLONG userid, ULONGLONG orgid, BSTR phonenum, ST_QDGetPhoneIdFromNum* pst) = 0;
    virtual HRESULT CallResultHandler(ST_QDCallResult result, INT* submitresult) = 0;
    virtual HRESULT ClientSendSMS(ST_QDSendSMS sms, ST_QDSendSMSResp* resp) = 0;
};
VL_DEFINE_IID(IVLWebLink, "{D670ED42-A9A1-46AF-B3FD-B7F6E13BD5A5}");
inline constexpr IID IID_IVLWebLink = __uuidof(IVLWebLink);

// Source interface without methods: offered, never fired.
struct _IVLWebLinkEvents : IDispatch {};
VL_DEFINE_IID(_IVLWebLinkEvents, "{1009CB25-BA0F-4274-B2E3-4B873128AF60}");
inline constexpr IID DIID__IVLWebLinkEvents = __uuidof(_IVLWebLinkEvents);
