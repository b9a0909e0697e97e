/*
 * Exposes the quick-dial pages to COM clients: each page method checks its output pointer, if it
 * has one, and passes the arguments to the CQuickDialHttp member, which does the request and fills
 * the record. S_OK from a method with an output record says only that the pointer was not null; a
 * failed request shows in the log and in a record left as it was. Clients should therefore clear
 * their records beforehand and call SetHttpInfo before any page. Calls are synchronous and return
 * once the exchange is over.
 */
#include "VLWebLink.h"

#include "VLLogClient.h"

VL_DECLARE_SERVER_MODULE(LIBID_WebLinkLib)

OBJECT_ENTRY_AUTO(CLSID_VLWebLink, CVLWebLink)

namespace {

void LogEnter(const wchar_t* name)
{
    VLWriteLog(L"enter func %s", name);
}

} // namespace

// S_FALSE, the answer for any other interface, tells the client not to look for an error object
// after a failure there.
HRESULT CVLWebLink::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IVLWebLink ? S_OK : S_FALSE;
}

// Succeeds without doing anything; in particular it sets no server, which remains the job of
// SetHttpInfo.
HRESULT CVLWebLink::Init()
{
    return S_OK;
}

// A null output record is refused before anything is sent: there would be nowhere to put
// the answer.
HRESULT CVLWebLink::GetTaskList(ULONGLONG userid, ULONGLONG orgid, ST_QDTaskArray* parray)
{
    LogEnter(L"CVLWebLink::GetTaskList");
    if (!parray)
        return E_POINTER;
    m_http.GetTaskList(userid, orgid, parray);
    // After a failed request this logs whatever count the caller's record held before the call.
    VLWriteLog(L"func %s info:parray->nsize = %d", L"CVLWebLink::GetTaskList", static_cast<INT>(parray->nsize));
    return S_OK;
}

// The status enum travels on as a plain integer, so its numeric values are what the service
// receives.
HRESULT CVLWebLink::GetPhoneList(INT taskid, ULONGLONG userid, ULONGLONG orgid, INT size, EN_QDPhoneStatus status,
    ST_QDPhoneInfoArray* parray)
{
    LogEnter(L"CVLWebLink::GetPhoneList");
    if (!parray)
        return E_POINTER;
    m_http.GetPhoneList(taskid, userid, orgid, size, status, parray);
    return S_OK;
}

// S_FALSE is a success code: SUCCEEDED() is true for it, so a client must compare with S_OK to
// know that the record was confirmed.
HRESULT CVLWebLink::SetDialedInfo(ST_QDCallResult result)
{
    LogEnter(L"CVLWebLink::SetDialedInfo");
    return m_http.SetDialedInfo(result) ? S_OK : S_FALSE;
}

HRESULT CVLWebLink::GetDialedInfoList(INT phoneid, ULONGLONG userid, INT taskid, ULONGLONG orgid,
    EN_QDPhoneStatus status, ST_QDFollowInfoArray* parray)
{
    LogEnter(L"CVLWebLink::GetDialedInfoList");
    if (!parray)
        return E_POINTER;
    m_http.GetDialedInfoList(phoneid, userid, taskid, orgid, status, parray);
    return S_OK;
}

HRESULT CVLWebLink::GetDialedInfoRank(INT taskid, ULONGLONG orgid, EN_QDRankTarget target, ST_QDRankArray* parray)
{
    LogEnter(L"CVLWebLink::GetDialedInfoRank");
    if (!parray)
        return E_POINTER;
    m_http.GetDialedInfoRank(taskid, orgid, target, parray);
    return S_OK;
}

HRESULT CVLWebLink::GetPhoneStatusCount(INT taskid, ULONGLONG userid, ULONGLONG orgid,
    ST_QDPhoneStatusCountArray* parray)
{
    LogEnter(L"CVLWebLink::GetPhoneStatusCount");
    if (!parray)
        return E_POINTER;
    m_http.GetPhoneStatusCount(taskid, userid, orgid, parray);
    return S_OK;
}

HRESULT CVLWebLink::GetPhoneDialedInfoCount(INT phoneid, ULONGLONG orgid, INT taskid, ULONGLONG userid,
    ST_QDPhoneDialInfo* pst)
{
    LogEnter(L"CVLWebLink::GetPhoneDialedInfoCount");
    if (!pst)
        return E_POINTER;
    m_http.GetPhoneDialedInfoCount(phoneid, orgid, taskid, userid, pst);
    return S_OK;
}

HRESULT CVLWebLink::GetTaskProgress(INT taskid, ULONGLONG userid, ULONGLONG orgid, ST_QDTaskProgress* pst)
{
    LogEnter(L"CVLWebLink::GetTaskProgress");
    if (!pst)
        return E_POINTER;
    m_http.GetTaskProgress(taskid, userid, orgid, pst);
    return S_OK;
}

// With no output record and no result from the page, S_OK is returned whatever happened to the
// request.
HRESULT CVLWebLink::PostPhoneCollection(ST_QDPhoneCollection st)
{
    LogEnter(L"CVLWebLink::PostPhoneCollection");
    m_http.PostPhoneCollection(st);
    return S_OK;
}

// Changes the server for every VLWebLink object in the process, not just this one, from their next
// request on.
HRESULT CVLWebLink::SetHttpInfo(BSTR addr, USHORT port)
{
    LogEnter(L"CVLWebLink::SetHttpInfo");
    weblink::CQuickDialHttp::SetHttpInfo(vl::com::BstrToWString(addr), port);
    return S_OK;
}

HRESULT CVLWebLink::GetPhoneIdFromNum(ULONGLONG userid, ULONGLONG orgid, BSTR phonenum, ST_QDGetPhoneIdFromNum* pst)
{
    if (!pst)
        return E_POINTER;
    m_http.GetPhoneIdFromNum(userid, orgid, vl::com::BstrToWString(phonenum), pst);
    return S_OK;
}

// The number is written only when an answer was read; otherwise it keeps what the client put
// there.
HRESULT CVLWebLink::CallResultHandler(ST_QDCallResult result, INT* submitresult)
{
    if (!submitresult)
        return E_POINTER;
    m_http.CallResultHandler(result, submitresult);
    return S_OK;
}

HRESULT CVLWebLink::ClientSendSMS(ST_QDSendSMS sms, ST_QDSendSMSResp* resp)
{
    if (!resp)
        return E_POINTER;
    m_http.ClientSendSMS(sms, resp);
    return S_OK;
}
