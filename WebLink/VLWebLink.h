// The VLWebLink coclass: forwards each method to the web pages of CQuickDialHttp.
#pragma once

#include "QuickDialHttp.h"
#include "WebLink_i.h"

#include "com/atl.h"

// Holds no request state, so its page calls do not depend on one another, only on the server set
// for the process. It is a single-threaded object: calls run in the apartment it lives in, and a
// slow request keeps that thread busy until it ends.
class CVLWebLink : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CVLWebLink, &CLSID_VLWebLink>,
                   public IDispatchImpl<IVLWebLink>,
                   public ISupportErrorInfo,
                   public IConnectionPointContainerImpl<CVLWebLink> {
public:
    // "Apartment" has to agree with CComSingleThreadModel above: the reference count is not
    // interlocked, so a free-threaded registration would let threads corrupt it.
    DECLARE_VL_REGISTRY(L"VLWebLink Class", L"WebLink.VLWebLink.1", L"WebLink.VLWebLink", L"Apartment")

    BEGIN_COM_MAP(CVLWebLink)
        COM_INTERFACE_ENTRY(IVLWebLink)
        COM_INTERFACE_ENTRY2(IDispatch, IVLWebLink)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CVLWebLink)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IVLWebLink
    HRESULT Init() override;
    // In the methods with an output record, the client supplies the record and afterwards owns the
    // strings and arrays in it, to be released with CoTaskMemFree.
    HRESULT GetTaskList(ULONGLONG userid, ULONGLONG orgid, ST_QDTaskArray* parray) override;
    HRESULT GetPhoneList(INT taskid, ULONGLONG userid, ULONGLONG orgid, INT size, EN_QDPhoneStatus status,
        ST_QDPhoneInfoArray* parray) override;
    // The record comes by value, but its strings are still the client's pointers; they are only
    // read, and not kept after the call.
    HRESULT SetDialedInfo(ST_QDCallResult result) override;
    HRESULT GetDialedInfoList(INT phoneid, ULONGLONG userid, INT taskid, ULONGLONG orgid, EN_QDPhoneStatus status,
        ST_QDFollowInfoArray* parray) override;
    HRESULT GetDialedInfoRank(INT taskid, ULONGLONG orgid, EN_QDRankTarget target, ST_QDRankArray* parray) override;
    HRESULT GetPhoneStatusCount(INT taskid, ULONGLONG userid, ULONGLONG orgid,
        ST_QDPhoneStatusCountArray* parray) override;
    HRESULT GetPhoneDialedInfoCount(INT phoneid, ULONGLONG orgid, INT taskid, ULONGLONG userid,
        ST_QDPhoneDialInfo* pst) override;
    HRESULT GetTaskProgress(INT taskid, ULONGLONG userid, ULONGLONG orgid, ST_QDTaskProgress* pst) override;
    HRESULT PostPhoneCollection(ST_QDPhoneCollection st) override;
    HRESULT SetHttpInfo(BSTR addr, USHORT port) override;
    HRESULT GetPhoneIdFromNum(ULONGLONG userid, ULONGLONG orgid, BSTR phonenum, ST_QDGetPhoneIdFromNum* pst) override;
    HRESULT CallResultHandler(ST_QDCallResult result, INT* submitresult) override;
    HRESULT ClientSendSMS(ST_QDSendSMS sms, ST_QDSendSMSResp* resp) override;

private:
    // Built with a pointer to this object, so it has to remain a member and not outlive it.
    CConnectionPoint<_IVLWebLinkEvents> m_cpEvents {this};
    // Has no data members of its own; the server address lives in process-wide variables.
    weblink::CQuickDialHttp m_http;
};
