// The pages of the quick-dial web service: each method sends one request to the web server
// set by SetHttpInfo, reads the JSON answer and copies it into the caller's record (strings
// and arrays allocated with CoTaskMemAlloc). Failures leave the record untouched and are
// written to the log with the number of the step that failed.
#pragma once

#include "WebLink_i.h"

#include <string>
#include <utility>

namespace weblink {

class CQuickDialHttp {
public:
    // The web server of the whole process; the latest call wins. Empty host and port 0 at
    // first, which makes every request fail in the transport.
    static void SetHttpInfo(const std::wstring& host, USHORT port);
    static std::pair<std::wstring, USHORT> HttpInfo();

    void GetTaskList(ULONGLONG userid, ULONGLONG orgid, ST_QDTaskArray* parray);
    void GetPhoneList(INT taskid, ULONGLONG userid, ULONGLONG orgid, INT size, INT status, ST_QDPhoneInfoArray* parray);
    // True when the server confirmed the record ("result" 1).
    bool SetDialedInfo(const ST_QDCallResult& result);
    void GetDialedInfoList(INT phoneid, ULONGLONG userid, INT taskid, ULONGLONG orgid, INT status,
        ST_QDFollowInfoArray* parray);
    void GetDialedInfoRank(INT taskid, ULONGLONG orgid, INT target, ST_QDRankArray* parray);
    void GetPhoneStatusCount(INT taskid, ULONGLONG userid, ULONGLONG orgid, ST_QDPhoneStatusCountArray* parray);
    void GetPhoneDialedInfoCount(INT phoneid, ULONGLONG orgid, INT taskid, ULONGLONG userid, ST_QDPhoneDialInfo* pst);
    void GetTaskProgress(INT taskid, ULONGLONG userid, ULONGLONG orgid, ST_QDTaskProgress* pst);
    void PostPhoneCollection(const ST_QDPhoneCollection& st);
    void GetPhoneIdFromNum(ULONGLONG userid, ULONGLONG orgid, const std::wstring& phonenum, ST_QDGetPhoneIdFromNum* pst);
    void CallResultHandler(const ST_QDCallResult& result, INT* submitresult);
    void ClientSendSMS(const ST_QDSendSMS& sms, ST_QDSendSMSResp* resp);
};

} // namespace weblink
