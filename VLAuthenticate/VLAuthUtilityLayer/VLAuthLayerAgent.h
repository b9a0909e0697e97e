// The VLAuthLayerAgent coclass. The object holds nothing but its connection point: the
// account store, the process engine, the protocol agent and the waited-call results are
// process-wide, so a second object sees the same layer.
#pragma once

#include "LayerEvents.h"
#include "VLAuthUtilityLayer_i.h"

#include "com/atl.h"

// COM object behind both interfaces. CComSingleThreadModel counts references without interlocked
// operations, which fits the "Apartment" model registered below; changing one calls for changing
// the other. Both interfaces derive from IDispatch, so the COM map names IVLAuthLayerAgent as the
// one that answers for it: a client working through IDispatch reaches that interface's methods and
// has to query for IVLAuthUtility to get the others.
class CVLAuthLayerAgent : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CVLAuthLayerAgent, &CLSID_VLAuthLayerAgent>,
                          public IDispatchImpl<IVLAuthLayerAgent>,
                          public IDispatchImpl<IVLAuthUtility>,
                          public ISupportErrorInfo,
                          public IConnectionPointContainerImpl<CVLAuthLayerAgent>,
                          public vlau::ILayerEventSource {
public:
    DECLARE_VL_APPID_ID(L"VLAuthUtilityLayer", APPID_VLAuthUtilityLayer)
    DECLARE_VL_REGISTRY(L"VLAuthLayerAgent Class", L"VLAuthUtilityLayer.VLAuthLayerAgent.1",
        L"VLAuthUtilityLayer.VLAuthLayerAgent", L"Apartment")

    BEGIN_COM_MAP(CVLAuthLayerAgent)
        COM_INTERFACE_ENTRY(IVLAuthLayerAgent)
        COM_INTERFACE_ENTRY(IVLAuthUtility)
        COM_INTERFACE_ENTRY2(IDispatch, IVLAuthLayerAgent)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CVLAuthLayerAgent)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // ILayerEventSource
    HRESULT FireLayerEvent(vlau::LayerEvent event, LONG nType, VARIANT* pWParam, VARIANT* pLParam) override;

    // IVLAuthLayerAgent
    HRESULT SetLogDirectPath(BSTR sLogDirectPath) override;
    // The value is a set of VLPROTOLAY_WORKMODE bits, to be tested with a mask: started and online
    // together read 0x1 | 0x4 = 0x5. A null pointer gives S_FALSE.
    HRESULT GetState(ULONG* pdwVal) override;
    // Calling it again on a started layer returns S_OK and only raises the work state event again
    // on the object called.
    HRESULT StartAuthLayer(tagVLALayerServerInfoArray* pServerArray) override;
    HRESULT StopAuthLayer() override;
    // Refused with S_FALSE while authenticated, online or with a login under way. A request that
    // the protocol does not take also raises a LoginProcess event with ALAYER_ERROR_FAILED before
    // the method returns.
    HRESULT Login(BSTR sAccount, BSTR sPassword) override;
    HRESULT Logout() override;
    HRESULT GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pUpdatePermission,
        UINT uCookies) override;
    // Blocks the calling thread. puRetCode may be null; otherwise it receives the answer's code,
    // 272 on a timeout or 0xFFFF when the request was not sent.
    HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode) override;
    HRESULT ClientInitReady() override;
    // Blocks likewise. On S_FALSE the record is left as it was, so its text pointers must not be
    // freed unless the caller had set them.
    HRESULT GetMobilePhoneDetail(BSTR sMobilePhoneNO, tagVLALayerMobileDetail* pMobileDetail) override;
    HRESULT GetXrcDistributeAccountAndPsw(tagVLALayerXrcDistAccountArray* pAccountArray) override;
    // Needs a bound out phone, a loaded server list and a matching account; lacking one of them it
    // returns S_FALSE and does not start a request.
    HRESULT GetXrcDistributeServer(tagVLALayerXrcDistIPArray* pIPArray) override;
    HRESULT GetBalancETC(SHORT uServiceType, BSTR sCallPhoneNo, BSTR sCalledPhoneNo, UINT uCookies) override;
    HRESULT GetMaxCallDur(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR sShowPhoneNo, UINT uCookies) override;
    // The first call may block while the lengths are fetched; once they are loaded, calls are
    // served from the store.
    HRESULT GetSMMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength, USHORT* puEnAndChSmsMaxLength,
        USHORT* puLongSmsMaxLength) override;
    HRESULT SendSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) override;
    // Takes the same record as SendSM but ignores its lToUserId.
    HRESULT SendGroupSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) override;

    // IVLAuthUtility
    HRESULT GetIdentify(LONGLONG* pllOrgId) override;
    HRESULT GetUserId(LONGLONG* pllUserId) override;
    // The elements hold text pointers (name, short name, website, address), so the texts have to
    // be freed as well as the array block.
    HRESULT GetOrgList(tagVLALayerOrgArray* pOrgArray) override;
    HRESULT GetOrgState(LONGLONG llOrgId, USHORT* puState) override;
    // Besides its texts the record holds three nested arrays, of phones, IMs and e-mails, each a
    // block of its own to free.
    HRESULT GetUserDetail(LONGLONG llOrgId, tagVLALayerLADetail* pLADetail) override;
    HRESULT UpdateUserDetail(tagVLALayerLADetail* pLADetail, UINT uCookies) override;
    // Phone nodes keep their texts inline in fixed-size fields, so the array block is all there is
    // to free.
    HRESULT GetSeatPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override;
    HRESULT SwitchSeatPhone(LONGLONG llMainKeyId, UINT uCookies) override;
    HRESULT AddSeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) override;
    HRESULT ModifySeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) override;
    HRESULT DelSeatPhone(LONGLONG llMainKeyId, UINT uCookies) override;
    HRESULT GetOutPhoneList(LONGLONG llOrgId, tagVLALayerOutPhoneArray* pOutPhoneArray) override;
    HRESULT SwitchOutPhone(LONGLONG llMainKeyId, UINT uCookies) override;
    HRESULT SetHideOutPhone(UINT uCookies) override;
    HRESULT GetPhoneOPPermission(USHORT* pAnswerPhoneFlag, USHORT* pExclusivePhoneFlag) override;
    HRESULT ModifyPassword(BSTR sOldPassword, BSTR sNewPassword, UINT uCookies) override;
    HRESULT GetOrgBalance(LONGLONG llOrgId, UINT uCookies) override;
    HRESULT GetConsumelimit(LONGLONG llOrgId, SHORT nConsumeType, UINT uCookies) override;
    HRESULT GetAreaCode(BSTR* pstrAreaCode) override;
    HRESULT UpdateAreaCode(BSTR sAreaCode, UINT uCookies) override;
    HRESULT UpdateUPSMRecvMobile(LONGLONG llOrgId, LONGLONG llSeatPhoneMainKeyId, UINT uCookies) override;
    HRESULT UpdateUPSMRecvStrategy(LONGLONG llOrgId, SHORT nSMessageRecveType, UINT uCookies) override;
    HRESULT UpdateUserDetailAndConfigure(tagVLALayerUpdateUDetailAndConfigure* pRequest, UINT uCookies) override;
    HRESULT SwtichIdentify(LONGLONG llOrgId, UINT uCookies) override;
    HRESULT GetOrgDetail(LONGLONG llOrgId, tagVLALayerOrgDetail* pOrgDetail) override;
    HRESULT GetUserPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override;
    HRESULT GetUserEmailList(LONGLONG llOrgId, tagVLALayerEmailArray* pEmailArray) override;
    HRESULT GetUserIMList(LONGLONG llOrgId, tagVLALayerIMArray* pIMArray) override;
    HRESULT GetUserQZID(BSTR* pstrQZID) override;
    HRESULT GetUserRegisteMobilePhone(BSTR* pstrMobilePhone) override;
    HRESULT GetUserRegisterEmail(BSTR* pstrEmail) override;
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG llOrgId, USHORT* puStrategy) override;
    HRESULT GetOrgUPSMRecvMobile(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override;
    HRESULT GetBindSeatPhone(tagVLALayerPhoneNode* pBindSeatPhone) override;
    HRESULT GetBindOutPhone(tagVLALayerOutPhone* pBindOutPhone) override;
    HRESULT GetOrgSize(USHORT* pSize) override;
    HRESULT GetSeatPhoneById(LONGLONG llMainKeyId, tagVLALayerPhoneNode* pSeatPhone) override;

private:
    // The caller's user detail of the organisation, loaded with a waited request when it is
    // not yet; false when it still is not.
    bool EnsureUserDetail(LONGLONG llOrgId);
    // The seat phones of the organisation, loaded likewise.
    bool EnsureSeatPhones(LONGLONG llOrgId);

    // Belongs to the single object: a sink connected here hears only what is fired through this
    // object, even though the layer behind it is shared with other objects.
    CConnectionPoint<_IVLAuthLayerAgentEvents> m_cpEvents {this};
};
