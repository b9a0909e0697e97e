// Type library VLAuthUtilityLayerLib: the authentication layer's agent object with its two
// interfaces, its event interface, the records they carry and the layer's result codes.
// Callers include this header only.
//
// Ownership: every text and array the layer writes into a caller's record is allocated with
// CoTaskMemAlloc (arrays as one block) and belongs to the caller, who frees it with the
// routines of VLAuthUtilityLayer_records.h; an empty text is handed out as a null pointer.
// Records carried by events belong to the layer and are valid only during the call, the texts
// inside them included: a receiver copies what it keeps.
#pragma once

#include "com/com.h"

// ---- Enumerations --------------------------------------------------------------------------

// nType of OnServiceEvent.
enum tagEVLALayerEventType : INT {
    eALayer_Event_Null = 0,
    eALayer_Event_MWorkState = 1,
    eALayer_Event_LoginProcess = 2,
    eALayer_Event_LogoutProcess = 3,
    eALayer_Event_IdentifySwitchProcess = 4,
    eALayer_Event_UpdateDetailProcess = 5,
    eALayer_Event_UpdatePermission = 6,
};

// nType of OnServiceMessage.
enum tagEVLALayerMessageType : INT {
    eALayer_Message_Null = 0,
    eALayer_Message_SMState = 1,
    eALayer_Message_SMTmpState = 2,
    eALayer_Message_UPSMS = 3,
    eALayer_Message_QDNewTask = 4,
    eALayer_Message_UPInternetMS = 5,
    eALayer_Message_IVRSwitchSeatPhone = 6,
    eALayer_Message_OrgMemberPhoneChanged = 7,
    eALayer_Message_OrgNotic = 8,
    eALayer_Message_OrgModifyMember = 9,
    eALayer_Message_OperSynMsg = 10,
};

// nType of OnRequestResult and eAction of the detail records.
enum tagEALayerAction : INT {
    eALayer_Action_Null = 0,
    eALayer_Action_Login = 1,
    eALayer_Action_Logout = 2,
    eALayer_Action_PullLastOrg = 3,
    eALayer_Action_PullOrgList = 4,
    eALayer_Action_PullOrgLADetail = 5,
    eALayer_Action_PullSeatPhoneList = 6,
    eALayer_Action_PullOutPhoneList = 7,
    eALayer_Action_PullXrcAccountList = 8,
    eALayer_Action_PullXrcIPAddrList = 9,
    eALayer_Action_PullOrgBalance = 10,
    eALayer_Action_InitFinished = 11,
    eALayer_Action_BeginChangeOrg = 12,
    eALayer_Action_ChangeOrgFinished = 13,
    eALayer_Action_UpdateLADetail = 14,
    eALayer_Action_ModifyPassword = 15,
    eALayer_Action_UpdateDefaultAreaCode = 16,
    eALayer_Action_SwitchSeatPhone = 17,
    eALayer_Action_UpdateSMSRecvType = 18,
    eALayer_Action_UpdateSMSRecvMobile = 19,
    eALayer_Action_UpdateLADetailAndConfigure = 20,
    eALayer_Action_AddNewSeatPhone = 21,
    eALayer_Action_ResetOutBindPhone = 22,
    eALayer_Action_DelSeatPhone = 23,
    eALayer_Action_PullOrgBalanceEtc = 24,
    eALayer_Action_PullConsumeLimited = 25,
    eALayer_Action_PullMaxcalldur = 26,
    eALayer_Action_ModifySeatPhone = 27,
    eALayer_Action_SwitchOutPhone = 28,
    eALayer_Action_SendSM = 29,
    eALayer_Action_ClientReady = 30,
    eALayer_Action_PullMobileDetail = 31,
    eALayer_Action_SwitchIndentify = 32,
    eALayer_Action_SendGSM = 33,
};

// The process a request belongs to.
enum tagEVLALayFlowType : INT {
    eALayer_FlowType_Null = 0,
    eALayer_FlowType_Start = 1,
    eALayer_FlowType_Login = 2,
    eALayer_FlowType_Logout = 3,
    eALayer_Flow_ReLogin = 4,
    eALayer_Flow_SwtichIdentify = 5,
    eALayer_Flow_UpdateLADetailAndConfigure = 6,
};

// Value of the UpdatePermission event.
enum tagEVLALayerUpdatePermission : INT {
    eALayer_Update_Approve = 0,
    eALayer_Update_Forbid = 1,
    eALayer_Update_DataFormatError = 2,
    eALayer_Update_NotLogin = 3,
};

enum tagEVLALayerOutPhoneType : INT {
    eALayer_OPhoneType_Hide = 0,
    eALayer_OPhoneType_Short = 1,
    eALayer_OPhoneType_Mobile = 2,
    eALayer_OPhoneType_Fix = 3,
};

// How an organisation's up-going short messages are received.
enum tagEVLALayerUPSMRecvType : INT {
    eALayer_UPSMRecvType_OnlyCient = 1,
    eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine = 2,
    eALayer_UPSMRecvType_OnlyMobile = 3,
    eALayer_UPSMRecvType_BothOnMobileAndClient = 4,
};

// ---- Module state word (GetState) ------------------------------------------------------------

#define VLPROTOLAY_WORKMODE_STARTED 0x1u
#define VLPROTOLAY_WORKMODE_AUTHENTICATED 0x2u
#define VLPROTOLAY_WORKMODE_ONLINE 0x4u
#define VLPROTOLAY_WORKMODE_OFFLINE 0x8u
#define VLPROTOLAY_WORKMODE_LOGOUT 0x10u
#define VLPROTOLAY_WORKMODE_LOGIN 0x20u
#define VLPROTOLAY_WORKMODE_SWITCHORG 0x40u
#define VLPROTOLAY_WORKMODE_FORCEOFFLINE 0x80u
#define VLPROTOLAY_WORKMODE_IVRREGISTER 0x100u
#define VLPROTOLAY_WORKMODE_HARDSEATREGISTER 0x200u
#define VLPROTOLAY_WORKMODE_UPDATEDETAIL 0x400u
#define VLPROTOLAY_WORKMODE_LOGINREQUEST 0x800u

// ---- Layer result codes (uErrorCode of the detail records) -----------------------------------

#define ALAYER_ERROR_SUCCESS 0
#define ALAYER_ERROR_FAILED 0xFFFF          // general failure, request not sent, failed end of a process
#define ALAYER_ERROR_LINKBREAK 258          // pending when the access link broke
#define ALAYER_ERROR_TIMEOUT 272            // no answer by the deadline
#define ALAYER_ERROR_UNKNOWNRESULT 273      // an answer result the layer does not know
#define ALAYER_ERROR_SERVERERROR 274        // the server's internal error (result 10)
#define ALAYER_ERROR_LOCATEFAILED 275       // locating the access link failed
#define ALAYER_ERROR_LOGINNOTCARRIED 276    // the access link would not carry the login
#define ALAYER_ERROR_CONNECTFAILED4 277     // a login answer passed on unchanged: connection failure 0x00004
#define ALAYER_ERROR_IVRREGISTER 512        // login accepted, IVR registration data missing
#define ALAYER_ERROR_HARDSEATREGISTER 513   // hard-seat registration to complete on the web
#define ALAYER_ERROR_PASSWORD 514           // wrong account or password
#define ALAYER_ERROR_ACCOUNTDISABLED 515    // account disabled or stopped
#define ALAYER_ERROR_REGMOBILE 516          // registered mobile number invalid
#define ALAYER_ERROR_REGEMAIL 517           // registered e-mail address invalid
#define ALAYER_ERROR_PULLGIVENUP 518        // a pull given up after three requests
#define ALAYER_ERROR_LASTORG 519            // the last-organisation pull answered 1
#define ALAYER_ERROR_IVRNOTNEEDED 546       // IVR data: not registered by voice response, or already complete
#define ALAYER_ERROR_IVREMAILUSED 547       // IVR data: the e-mail address is already used

// ---- Records of IVLAuthLayerAgent and the events -----------------------------------------------

struct tagVLALayerServerInfo {
    char ServerIP[24]; // dotted address text
    USHORT Port;
};

struct tagVLALayerServerInfoArray {
    INT nServerCount;
    tagVLALayerServerInfo* pAuthServers;
};

struct tagVLALayerMobileDetail {
    LONGLONG llMobilePrex;
    LPWSTR pstrProvinceName;
    LPWSTR pstrCityName;
    LPWSTR pstrBossType;
    LPWSTR pstrMobileType;
};

struct tagVLALayerXrcDistAccountDetail {
    WCHAR TAccount[64];
    WCHAR TPassword[64];
    LONGLONG llBelongServerId;
    BYTE bDefaultServer;
};

struct tagVLALayerXrcDistAccountArray {
    INT nSize;
    tagVLALayerXrcDistAccountDetail* pArray;
};

struct tagVLALayerXrcDistIpDetail {
    LONGLONG llIpAddressId;
    WCHAR TXrcIp[64];
    UINT uPort;
    LONGLONG llBelongServerId;
};

struct tagVLALayerXrcDistIPArray {
    INT nSize;
    tagVLALayerXrcDistIpDetail* pArray;
};

struct tagVLALayerSendSMRequest {
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LPWSTR pstrMsId;
    LPWSTR pstrReceiveMoblieNo;
    LPWSTR pstrMsgContent;
    BYTE bEnableFixTime;
    LPWSTR pstrFixedTime;
    LONGLONG lToUserId;
};

struct tagVLALayerEventDetail {
    tagEALayerAction eAction;
    USHORT uErrorCode;
    LPWSTR pstrDescription; // always null
    UINT uCookies;
};

struct tagVLALayerRequestResultDetail {
    tagEALayerAction eAction;
    USHORT uErrorCode;
    LPWSTR pstrDescription; // always null
    UINT uCookies;
};

struct tagVLALayBalanceResponse {
    SHORT nRetCode;
    LONGLONG llBalance;
    LONGLONG llAdditionalBalance;
    LONGLONG llOrgId;
};

struct tagVLALayerAddSeatPhoneResponse {
    SHORT nRetCode;
    LONGLONG llUserPhoneId;
};

struct tagVLALayerSMSResponse {
    SHORT nRetCode;
    LPWSTR pstrSendTime;
    LPWSTR pstrIllegalStr;
    LPWSTR pstrMsId;
};

// Declared for the type library; no event carries it.
struct tagVLALayerSwtichSeatPhoneResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    LONGLONG llSeatPhoneMainKeyId;
};

struct tagVLALayerConsumeLimitResponse {
    SHORT nRetCode;
    BYTE bIsLimit;
    LONGLONG llConsumeLimit;
    LONGLONG llConsumeed;
    LONGLONG llOrgId;
};

struct tagVLALayerPullBalanceEtcResponse {
    SHORT nRetCode;
    SHORT nServiceType;
    LONGLONG llBalance;
    LONGLONG llAdditionalBalance;
    LONGLONG llPrice;
    BYTE bIsLimit;
    LONGLONG llConsumeLimit;
    LONGLONG llConsumeed;
    LONGLONG llOrgId;
};

struct tagVLALayerPullMaxCallDurResponse {
    SHORT nRetCode;
    LONGLONG llMaxCallDur;
    LONGLONG llBalance;
    LONGLONG llAdditionalBalance;
    LONGLONG llPrice;
    LONG bIsLimit;
    LONGLONG llConsumeLimit;
    LONGLONG llConsumeed;
    LONGLONG llOrgId;
};

struct tagVLALayerIMessageDetail {
    LONGLONG llMsgId;
    SHORT nType;
    LONGLONG llUserId;
    LONGLONG llOrgId;
    LONGLONG llUserDetailId;
    LPWSTR pstrAreaCode;
    LPWSTR pstrCountryType;
    LPWSTR pstrShortName;
    LPWSTR pstrMsgTitle;
    LPWSTR pstrInstantMsgContent;
};

struct tagVLALayerIMNoticeMessage {
    tagVLALayerIMessageDetail IMessageDetail;
    LPWSTR pstrViewUrl;
    LPWSTR pstrCreateTime;
};

struct tagVLALayerIMPhoneOPMessage {
    tagVLALayerIMessageDetail IMessageDetail;
    BYTE bListenPhoneFlag;
    BYTE bDisplayPhoneFlag;
    LPWSTR pstrPhoneNO;
};

struct tagVLALayerIMModifyOrgMemberMessage {
    tagVLALayerIMessageDetail IMessageDetail;
    LPWSTR pstrSeatPhone;
    LPWSTR pstrNewDeptName;
    LONGLONG llNewDeptId;
    LPWSTR pstrInstantPosition;
    LPWSTR pstrUserName;
};

struct tagVLALayerSMStateMessage {
    SHORT nState;
    LPWSTR pstrSMessageId;
    LONGLONG lSmsServerId;
    LPWSTR pstrToMobile;
    LPWSTR pstrReport;
};

struct tagVLALayerSMTmpStateMessage {
    SHORT nState;
    LPWSTR pstrSMessageId;
    LONGLONG lServerId;
    LPWSTR pstrToMobile;
};

struct tagVLALayerOperSynMsg {
    INT nMessageType;
    LONGLONG llOrgId;
    BYTE bResend;
};

struct tagVLALayerUPSMMessage {
    LONGLONG llMKeyId;
    LPWSTR pstrSendUser;
    LPWSTR pstrSendTime;
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LPWSTR pstrMsgContent;
};

struct tagVLALayerQDNewTask {
    LONGLONG llOrgId;
    LONGLONG llUserId;
};

struct tagVLALayerUPInternetMessage {
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LONGLONG fromUserId;
    LONGLONG lSmsServerId;
    LPWSTR pstrSMessageId;
    LPWSTR pstrReceiveMoblieNo;
    LPWSTR pstrMsgContent;
};

struct tagVLALayerIVRSwitchSeatPhoneMessage {
    LONGLONG llOrgId;
    LONGLONG llMainKeyId;
};

// ---- Records of IVLAuthUtility ------------------------------------------------------------------

struct tagVLALayerOrgDetail {
    LONGLONG llOrgId;
    LPWSTR pstrName;
    LPWSTR pstrShortName;
    SHORT nStatus;
    BYTE bHasRole;
    LPWSTR pstrWebsite;
    LPWSTR pstrOrgAddress;
};

struct tagVLALayerOrgArray {
    INT nSize;
    tagVLALayerOrgDetail* pArray;
};

struct tagVLALayerPhoneNode {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    LONGLONG llMainKeyId;
    INT nType;
    WCHAR TCountryCode[16];
    WCHAR TAreaCode[16];
    WCHAR TPhoneNumber[64];
    WCHAR TExtention[16];
    WCHAR TShowNumber[64];
    BYTE bBind;
    BYTE bValidation;
    BYTE bIsHardSeatPhone;
    BYTE bIsAnswerPhone;
    BYTE bUPSMessageRecver;
};

struct tagVLALayerPhoneArray {
    INT nSize;
    tagVLALayerPhoneNode* pArray;
};

struct tagVLALayerIMNode {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    LONGLONG llMainKeyId;
    INT nType;
    WCHAR TIM[128];
};

struct tagVLALayerIMArray {
    INT nSize;
    tagVLALayerIMNode* pArray;
};

struct tagVLALayerEmailNode {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    LONGLONG llMainKeyId;
    INT nType;
    WCHAR TEmail[128];
    LONG bActivation;
};

struct tagVLALayerEmailArray {
    INT nSize;
    tagVLALayerEmailNode* pArray;
};

struct tagVLALayerLADetail {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    LONGLONG llUserDetailId;
    INT nOrgState;
    LPWSTR pstrName;
    INT nSex;
    INT nAge;
    INT nBirthdayType;
    LPWSTR pstrBirthdayDT;
    LPWSTR pstrFamilyAddr;
    LPWSTR pstrFamilyPostCode;
    INT nTradeCode;
    LONGLONG llHomeTown;
    LONGLONG llLocation;
    INT nAnswerPhoneFlag;
    INT nExclusivePhoneFlag;
    LPWSTR pstrCompanyName;
    LPWSTR pstrCompanyNameAbbreciation;
    LPWSTR pstrCompanyAddr;
    LPWSTR pstrCompanyPostCode;
    LPWSTR pstrDepartment;
    LPWSTR pstrHeadShip;
    LPWSTR pstrPosition;
    LPWSTR pstrProfession;
    LPWSTR pstrRemark;
    tagVLALayerPhoneArray PhoneArray;
    tagVLALayerIMArray IMArray;
    tagVLALayerEmailArray EmailArray;
};

struct tagVLALayerOutPhone {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    tagEVLALayerOutPhoneType eType;
    LONGLONG llMainKeyId;
    LONGLONG llBelongServerId;
    WCHAR TCountryCode[16];
    WCHAR TAreaCode[16];
    WCHAR TPhoneNumber[64];
    WCHAR TExtention[16];
    WCHAR TDisplyNumber[64];
    BYTE bBind;
    BYTE bStatus;
};

struct tagVLALayerOutPhoneArray {
    INT nSize;
    tagVLALayerOutPhone* pArray;
};

struct tagVLALayerSMTransferType {
    LONGLONG llOrgId;
    tagEVLALayerUPSMRecvType eSMSTransferType;
};

struct tagVLALayerSMTransferArray {
    INT nSize;
    tagVLALayerSMTransferType* pArray;
};

struct tagVLALayerSMRecveMobile {
    LONGLONG llOrgId;
    LONGLONG llSeatPhoneMainKeyId;
};

struct tagVLALayerSMRecveMobileArray {
    INT nSize;
    tagVLALayerSMRecveMobile* pArray;
};

// Each part may be null; the password part needs both passwords.
struct tagVLALayerUpdateUDetailAndConfigure {
    tagVLALayerLADetail* pUserDetail;
    LPWSTR pstrOldPassword;
    LPWSTR pstrNewPassword;
    LPWSTR pstrDefaultAreaCode;
    tagVLALayerSMTransferArray* pSMSReciveTypeArray;
    tagVLALayerSMRecveMobileArray* pSMSReciveMobileArray;
};

// ---- Interfaces -----------------------------------------------------------------------------------

// Every method returns S_OK, or S_FALSE for a refusal or a failure (logged in the layer's
// log); answers of asynchronous requests arrive later as OnRequestResult.
struct IVLAuthLayerAgent : IDispatch {
    virtual HRESULT SetLogDirectPath(BSTR sLogDirectPath) = 0;
    virtual HRESULT GetState(ULONG* pdwVal) = 0;
    virtual HRESULT StartAuthLayer(tagVLALayerServerInfoArray* pServerArray) = 0;
    virtual HRESULT StopAuthLayer() = 0;
    virtual HRESULT Login(BSTR sAccount, BSTR sPassword) = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pUpdatePermission,
        UINT uCookies) = 0;
    // Waits up to 30000 ms.
    virtual HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode) = 0;
    // Waits up to 30000 ms.
    virtual HRESULT ClientInitReady() = 0;
    // Waits up to 3000 ms.
    virtual HRESULT GetMobilePhoneDetail(BSTR sMobilePhoneNO, tagVLALayerMobileDetail* pMobileDetail) = 0;
    virtual HRESULT GetXrcDistributeAccountAndPsw(tagVLALayerXrcDistAccountArray* pAccountArray) = 0;
    virtual HRESULT GetXrcDistributeServer(tagVLALayerXrcDistIPArray* pIPArray) = 0;
    virtual HRESULT GetBalancETC(SHORT uServiceType, BSTR sCallPhoneNo, BSTR sCalledPhoneNo, UINT uCookies) = 0;
    virtual HRESULT GetMaxCallDur(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR sShowPhoneNo, UINT uCookies) = 0;
    virtual HRESULT GetSMMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength,
        USHORT* puEnAndChSmsMaxLength, USHORT* puLongSmsMaxLength) = 0;
    virtual HRESULT SendSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) = 0;
    virtual HRESULT SendGroupSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies) = 0;
};
VL_DEFINE_IID(IVLAuthLayerAgent, "{CDDE642E-B22A-4AEC-83AD-1712AE873E6A}");

// The account's data, loaded with waits of up to 30000 ms where not cached, and its change
// requests. An organisation id below 0 is refused by every method that takes one, except
// SwtichIdentify, GetOrgBalance, GetConsumelimit and the two short-message updates.
struct IVLAuthUtility : IDispatch {
    virtual HRESULT GetIdentify(LONGLONG* pllOrgId) = 0;
    virtual HRESULT GetUserId(LONGLONG* pllUserId) = 0;
    virtual HRESULT GetOrgList(tagVLALayerOrgArray* pOrgArray) = 0;
    virtual HRESULT GetOrgState(LONGLONG llOrgId, USHORT* puState) = 0;
    virtual HRESULT GetUserDetail(LONGLONG llOrgId, tagVLALayerLADetail* pLADetail) = 0;
    virtual HRESULT UpdateUserDetail(tagVLALayerLADetail* pLADetail, UINT uCookies) = 0;
    virtual HRESULT GetSeatPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) = 0;
    virtual HRESULT SwitchSeatPhone(LONGLONG llMainKeyId, UINT uCookies) = 0;
    virtual HRESULT AddSeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) = 0;
    virtual HRESULT ModifySeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) = 0;
    virtual HRESULT DelSeatPhone(LONGLONG llMainKeyId, UINT uCookies) = 0;
    virtual HRESULT GetOutPhoneList(LONGLONG llOrgId, tagVLALayerOutPhoneArray* pOutPhoneArray) = 0;
    virtual HRESULT SwitchOutPhone(LONGLONG llMainKeyId, UINT uCookies) = 0;
    virtual HRESULT SetHideOutPhone(UINT uCookies) = 0;
    virtual HRESULT GetPhoneOPPermission(USHORT* pAnswerPhoneFlag, USHORT* pExclusivePhoneFlag) = 0;
    virtual HRESULT ModifyPassword(BSTR sOldPassword, BSTR sNewPassword, UINT uCookies) = 0;
    virtual HRESULT GetOrgBalance(LONGLONG llOrgId, UINT uCookies) = 0;
    virtual HRESULT GetConsumelimit(LONGLONG llOrgId, SHORT nConsumeType, UINT uCookies) = 0;
    virtual HRESULT GetAreaCode(BSTR* pstrAreaCode) = 0;
    virtual HRESULT UpdateAreaCode(BSTR sAreaCode, UINT uCookies) = 0;
    virtual HRESULT UpdateUPSMRecvMobile(LONGLONG llOrgId, LONGLONG llSeatPhoneMainKeyId, UINT uCookies) = 0;
    virtual HRESULT UpdateUPSMRecvStrategy(LONGLONG llOrgId, SHORT nSMessageRecveType, UINT uCookies) = 0;
    virtual HRESULT UpdateUserDetailAndConfigure(tagVLALayerUpdateUDetailAndConfigure* pRequest, UINT uCookies) = 0;
    virtual HRESULT SwtichIdentify(LONGLONG llOrgId, UINT uCookies) = 0;
    virtual HRESULT GetOrgDetail(LONGLONG llOrgId, tagVLALayerOrgDetail* pOrgDetail) = 0;
    virtual HRESULT GetUserPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) = 0;
    virtual HRESULT GetUserEmailList(LONGLONG llOrgId, tagVLALayerEmailArray* pEmailArray) = 0;
    virtual HRESULT GetUserIMList(LONGLONG llOrgId, tagVLALayerIMArray* pIMArray) = 0;
    virtual HRESULT GetUserQZID(BSTR* pstrQZID) = 0;
    virtual HRESULT GetUserRegisteMobilePhone(BSTR* pstrMobilePhone) = 0;
    virtual HRESULT GetUserRegisterEmail(BSTR* pstrEmail) = 0;
    virtual HRESULT GetOrgUPSMRecvStrategy(LONGLONG llOrgId, USHORT* puStrategy) = 0;
    virtual HRESULT GetOrgUPSMRecvMobile(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) = 0;
    virtual HRESULT GetBindSeatPhone(tagVLALayerPhoneNode* pBindSeatPhone) = 0;
    virtual HRESULT GetBindOutPhone(tagVLALayerOutPhone* pBindOutPhone) = 0;
    virtual HRESULT GetOrgSize(USHORT* pSize) = 0;
    virtual HRESULT GetSeatPhoneById(LONGLONG llMainKeyId, tagVLALayerPhoneNode* pSeatPhone) = 0;
};
VL_DEFINE_IID(IVLAuthUtility, "{F46136DD-91E5-46FF-A14A-BDAF2668910D}");

// Events, DISPIDs 1 to 3. Each argument is a null pointer, a VARIANT holding a number
// (VT_I2, VT_I4, VT_I8), an empty VARIANT, or a VARIANT of type exactly VT_BYREF (0x4000)
// holding the address of a record. Fired synchronously on the thread of the protocol event
// (or of the method) that causes them.
struct _IVLAuthLayerAgentEvents : IUnknown {
    virtual HRESULT OnServiceEvent(LONG nType, VARIANT* pWParam, VARIANT* pLParam) = 0;   // tagEVLALayerEventType
    virtual HRESULT OnServiceMessage(LONG nType, VARIANT* pWParam, VARIANT* pLParam) = 0; // tagEVLALayerMessageType
    virtual HRESULT OnRequestResult(LONG nType, VARIANT* pWParam, VARIANT* pLParam) = 0;  // tagEALayerAction
};
VL_DEFINE_IID(_IVLAuthLayerAgentEvents, "{CF000CF8-58B2-4825-B1CF-F37383AF6268}");

// ---- Classes ------------------------------------------------------------------------------------

VL_DEFINE_GUID(LIBID_VLAuthUtilityLayerLib, "{84310DE2-B192-46FB-AF65-663EF013B6AA}");
VL_DEFINE_GUID(APPID_VLAuthUtilityLayer, "{F79193D5-D6C2-4817-AFC6-0CABA622C243}");
VL_DEFINE_GUID(CLSID_VLAuthLayerAgent, "{7088CA43-6A2C-401D-99C3-8B1E068B0A49}");
