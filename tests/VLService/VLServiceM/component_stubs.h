// Method stubs of the components the service manager drives; the fakes derive from them
// and override what a test looks at. Every other method answers E_NOTIMPL.
#pragma once
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "QPKernel_i.h"
#include "VLAuthUtilityLayer_i.h"
#include "com/atl.h"

class AgentStub : public IDispatchImpl<IVLAuthLayerAgent>, public IDispatchImpl<IVLAuthUtility> {
public:
    HRESULT SetLogDirectPath(BSTR sLogDirectPath) override { return E_NOTIMPL; }
    HRESULT GetState(ULONG* pdwVal) override { return E_NOTIMPL; }
    HRESULT StartAuthLayer(tagVLALayerServerInfoArray* pServerArray) override { return E_NOTIMPL; }
    HRESULT StopAuthLayer() override { return E_NOTIMPL; }
    HRESULT Login(BSTR sAccount, BSTR sPassword) override { return E_NOTIMPL; }
    HRESULT Logout() override { return E_NOTIMPL; }
    HRESULT GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pUpdatePermission, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode) override { return E_NOTIMPL; }
    HRESULT ClientInitReady() override { return E_NOTIMPL; }
    HRESULT GetMobilePhoneDetail(BSTR sMobilePhoneNO, tagVLALayerMobileDetail* pMobileDetail) override { return E_NOTIMPL; }
    HRESULT GetXrcDistributeAccountAndPsw(tagVLALayerXrcDistAccountArray* pAccountArray) override { return E_NOTIMPL; }
    HRESULT GetXrcDistributeServer(tagVLALayerXrcDistIPArray* pIPArray) override { return E_NOTIMPL; }
    HRESULT GetBalancETC(SHORT uServiceType, BSTR sCallPhoneNo, BSTR sCalledPhoneNo, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetMaxCallDur(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR sShowPhoneNo, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetSMMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength, USHORT* puEnAndChSmsMaxLength, USHORT* puLongSmsMaxLength) override { return E_NOTIMPL; }
    HRESULT SendSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT SendGroupSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetIdentify(LONGLONG* pllOrgId) override { return E_NOTIMPL; }
    HRESULT GetUserId(LONGLONG* pllUserId) override { return E_NOTIMPL; }
    HRESULT GetOrgList(tagVLALayerOrgArray* pOrgArray) override { return E_NOTIMPL; }
    HRESULT GetOrgState(LONGLONG llOrgId, USHORT* puState) override { return E_NOTIMPL; }
    HRESULT GetUserDetail(LONGLONG llOrgId, tagVLALayerLADetail* pLADetail) override { return E_NOTIMPL; }
    HRESULT UpdateUserDetail(tagVLALayerLADetail* pLADetail, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetSeatPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override { return E_NOTIMPL; }
    HRESULT SwitchSeatPhone(LONGLONG llMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT AddSeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT ModifySeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT DelSeatPhone(LONGLONG llMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetOutPhoneList(LONGLONG llOrgId, tagVLALayerOutPhoneArray* pOutPhoneArray) override { return E_NOTIMPL; }
    HRESULT SwitchOutPhone(LONGLONG llMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT SetHideOutPhone(UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetPhoneOPPermission(USHORT* pAnswerPhoneFlag, USHORT* pExclusivePhoneFlag) override { return E_NOTIMPL; }
    HRESULT ModifyPassword(BSTR sOldPassword, BSTR sNewPassword, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetOrgBalance(LONGLONG llOrgId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetConsumelimit(LONGLONG llOrgId, SHORT nConsumeType, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetAreaCode(BSTR* pstrAreaCode) override { return E_NOTIMPL; }
    HRESULT UpdateAreaCode(BSTR sAreaCode, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT UpdateUPSMRecvMobile(LONGLONG llOrgId, LONGLONG llSeatPhoneMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT UpdateUPSMRecvStrategy(LONGLONG llOrgId, SHORT nSMessageRecveType, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT UpdateUserDetailAndConfigure(tagVLALayerUpdateUDetailAndConfigure* pRequest, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT SwtichIdentify(LONGLONG llOrgId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetOrgDetail(LONGLONG llOrgId, tagVLALayerOrgDetail* pOrgDetail) override { return E_NOTIMPL; }
    HRESULT GetUserPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override { return E_NOTIMPL; }
    HRESULT GetUserEmailList(LONGLONG llOrgId, tagVLALayerEmailArray* pEmailArray) override { return E_NOTIMPL; }
    HRESULT GetUserIMList(LONGLONG llOrgId, tagVLALayerIMArray* pIMArray) override { return E_NOTIMPL; }
    HRESULT GetUserQZID(BSTR* pstrQZID) override { return E_NOTIMPL; }
    HRESULT GetUserRegisteMobilePhone(BSTR* pstrMobilePhone) override { return E_NOTIMPL; }
    HRESULT GetUserRegisterEmail(BSTR* pstrEmail) override { return E_NOTIMPL; }
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG llOrgId, USHORT* puStrategy) override { return E_NOTIMPL; }
    HRESULT GetOrgUPSMRecvMobile(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override { return E_NOTIMPL; }
    HRESULT GetBindSeatPhone(tagVLALayerPhoneNode* pBindSeatPhone) override { return E_NOTIMPL; }
    HRESULT GetBindOutPhone(tagVLALayerOutPhone* pBindOutPhone) override { return E_NOTIMPL; }
    HRESULT GetOrgSize(USHORT* pSize) override { return E_NOTIMPL; }
    HRESULT GetSeatPhoneById(LONGLONG llMainKeyId, tagVLALayerPhoneNode* pSeatPhone) override { return E_NOTIMPL; }
};

class EngineStub : public IDispatchImpl<IQPServer> {
public:
    HRESULT StartProto(USHORT nProto) override { return E_NOTIMPL; }
    HRESULT StopProto() override { return E_NOTIMPL; }
    HRESULT ConnectServer(QPENGINE_INIT_PARAM pInitParam, LONG* plResult) override { return E_NOTIMPL; }
    HRESULT DisConnectServer() override { return E_NOTIMPL; }
    HRESULT GetQPEngineState(SHORT* pVal) override { return E_NOTIMPL; }
    HRESULT MakeTelephoneCall(CALL_PARTY_ARRAY Phone, LONG* plResult) override { return E_NOTIMPL; }
    HRESULT PostAllOrg(ORGANIZATION_ARRAY OrgArray) override { return E_NOTIMPL; }
    HRESULT PostAllDepartment(DEPARTMENT_ARRAY DepartmentArray) override { return E_NOTIMPL; }
    HRESULT PostAllContactPerson(CONTACT_PERSON_ARRAY ContactPersonArray) override { return E_NOTIMPL; }
    HRESULT SwitchCallingParty(PHONE_INFO Phone) override { return E_NOTIMPL; }
    HRESULT SwitchDisplayPhone(PHONE_INFO Phone) override { return E_NOTIMPL; }
    HRESULT SendQPUIMessage(INT msg, VARIANT* pvar, LONG reserved) override { return E_NOTIMPL; }
    HRESULT IsLineUsed(LONG* pnUsed, INT* pbUsed) override { return E_NOTIMPL; }
    HRESULT GetNetSpeek(LPSTR strIp, USHORT nPort, ULONG* pnSpeek) override { return E_NOTIMPL; }
    HRESULT SetLogPath(LPSTR strPath) override { return E_NOTIMPL; }
};
