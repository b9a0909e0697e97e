// Type library VLAuthProtoLib: the authentication protocol object, its records, its
// interface and its event interface. Callers include this header only.
//
// Records given to a method belong to the caller; records delivered by an event, with
// every text and array they point to, belong to the protocol and are valid only during
// the call. Texts are zero-terminated wide strings, null when absent; an array record is
// a count and a pointer to that many consecutive entries.
#pragma once

#include "com/com.h"

// ---- Input records ----------------------------------------------------------------------

// One locator server: dotted IPv4 text and port (the layout of the access client's
// VL_DMU_INFO, to which the list is handed unchanged).
struct VL_AUTHSERVER_INFO {
    // An IPv4 text needs at most 15 characters and its zero, so 24 bytes leave room to spare.
    // These are narrow characters, unlike the LPWSTR texts of the other records, so a wide address
    // has to be converted before it is stored here.
    char ServerIP[24];
    USHORT Port;
};

// The entries lie back to back, 26 bytes apart (24 for the text, 2 for the port), because the list
// goes on unchanged. Padding, reordering or adding a field here would shift every entry after the
// first for a reader that keeps the old layout.
struct VL_AUTHSERVER_INFO_ARRAY {
    INT nServerCount;
    VL_AUTHSERVER_INFO* pAuthServers;
};

// SendSM and SendGroupSM take this same record; the method called, not a field, decides which
// request it is.
struct tagVLAPSendSMRequest {
    // The identifiers are 64 bits wide, lToUserId included despite its prefix. Kept in a 32-bit
    // LONG, 4294967297 (2 to the 32nd, plus 1) would turn into 1.
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LPWSTR pstrMsId;
    LPWSTR pstrReceiveMoblieNo;
    LPWSTR pstrMsgContent;
    BYTE bEnableFixTime;
    LPWSTR pstrFixedTime;
    LONGLONG lToUserId;
};

// uServiceType of a balance request, nServiceType of its answer.
enum tagEVLAPBalanceServiceType : SHORT {
    // Numbering starts at 1, so a zero-filled request names neither service and uServiceType has
    // to be set explicitly.
    eVLAP_BalanceService_ShortMessage = 1,
    eVLAP_BalanceService_Call = 2, // the only one whose two numbers travel
};

// The two numbers matter only with uServiceType 2: a request of type 1 may have both texts filled
// in, yet they are not sent. The field is a signed SHORT in spite of its prefix.
struct tagVLAPBalanceEtcRequest {
    SHORT uServiceType;
    LONGLONG llOrgId;
    LPWSTR pstrCallPhoneNo;
    LPWSTR pstrCalledPhoneNo;
};

// The user comes before the organisation here, the reverse of tagVLAPPhoneNode. Both are LONGLONG,
// so a positional initialiser in the wrong order still compiles.
struct tagVLAPMaxCallDurRequest {
    LONGLONG llUserId;
    LONGLONG llOrgId;
    LPWSTR pstrCallPhoneNo;
    LPWSTR pstrCalledPhoneNo;
    LPWSTR pstrShowPhoneNo;
};

// The record opens with organisation, user, main key, whereas tagVLAPOutPhone opens with main key,
// user, organisation. The initialiser {5, 7, 9} therefore means organisation 5 and key 9 here, but
// key 5 and organisation 9 there. Assign by field name when moving values between the two, and do
// not cast one to the other.
struct tagVLAPPhoneNode {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    LONGLONG llMainKeyId;
    LPWSTR pstrCountryCode;
    LPWSTR pstrAreaCode;
    LPWSTR pstrPhoneNumber;
    LPWSTR pstrExtention;
    LPWSTR pstrShowNumber;
    SHORT nType;
    // The flags are single bytes, not VARIANT_BOOL, whose true value is -1. Test them for non-zero
    // rather than comparing with VARIANT_TRUE.
    BYTE bBind;
    BYTE bValidation;
    BYTE bIsHardSeatPhone;
    BYTE bIsAnswerPhone;
    BYTE bUPSMessageRecver;
};

struct tagVLAPOutPhone {
    LONGLONG llMainKeyId;
    LONGLONG llUserId;
    LONGLONG llOrgId;
    LONGLONG llBelongServerId;
    LPWSTR pstrCountryCode;
    LPWSTR pstrAreaCode;
    LPWSTR pstrPhoneNumber;
    LPWSTR pstrExtention;
    LPWSTR pstrShowNumber;
    SHORT nType;
    BYTE bBind;
    SHORT nStatus;
};

// ---- Shared parts -----------------------------------------------------------------------

struct tagVLAPPhoneArray {
    // The count is signed and bounds what may be read: with nSize 3 the valid indexes are 0 to 2,
    // and with 0 a loop ends before it touches pArray. The other array records work the same way.
    INT nSize;
    tagVLAPPhoneNode* pArray;
};

// Same three leading identifiers, in the same order, as tagVLAPPhoneNode and tagVLAPEmailNode.
// From nType on the layouts part, so code shared between the three can rely on no more than those
// identifiers.
struct tagVLAPIMNode {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    LONGLONG llMainKeyId;
    SHORT nType;
    LPWSTR pstrAccount;
};

struct tagVLAPIMNodeArray {
    INT nSize;
    tagVLAPIMNode* pArray;
};

struct tagVLAPEmailNode {
    LONGLONG llOrgId;
    LONGLONG llUserId;
    LONGLONG llMainKeyId;
    SHORT nType;
    LPWSTR pstrAccount;
    BYTE bActivation;
};

struct tagVLAPEmailNodeArray {
    INT nSize;
    tagVLAPEmailNode* pArray;
};

// This record travels both ways: UpdateUserDetail takes it from the caller, and the detail answers
// hold it by value. Start from a zero-filled record when building one, so that texts left out are
// null and the three arrays have a count of 0 instead of stray values.
struct tagVLAPLADetail {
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
    // The arrays are held by value but their entries are not, so assigning a tagVLAPLADetail
    // copies counts and pointers alone. To keep one beyond the event, copy its own texts, then the
    // entries of the three arrays, then the texts inside those entries.
    tagVLAPPhoneArray PhoneArray;
    tagVLAPIMNodeArray IMArray;
    tagVLAPEmailNodeArray EmailArray;
    BYTE bUPSMessageTransfertype;
};

struct tagVLAPOrgDetail {
    LONGLONG llOrgId;
    LPWSTR pstrName;
    LPWSTR pstrShortName;
    SHORT nStatus;
    BYTE bHasRole;
    LPWSTR pstrWebsite;
    LPWSTR pstrOrgAddress;
};

struct tagVLAPOrgArray {
    INT nSize;
    tagVLAPOrgDetail* pArray;
};

struct tagVLAPOutPhoneArray {
    INT nSize;
    tagVLAPOutPhone* pArray;
};

struct tagVLAPMobileDetail {
    // Held as a number, so a leading zero cannot be kept: 013 and 13 are the same value here.
    LONGLONG llMobilePrex;
    LPWSTR pstrProvinceName;
    LPWSTR pstrCityName;
    LPWSTR pstrBossType;
    LPWSTR pstrMobileType;
};

// The part that the three instant-message pushes have in common; they embed it as their first
// member. nType and llMsgId correspond to the nType and llIMMsgId that the acknowledging methods
// ask for, so save both before the event returns if the acknowledgement is sent later.
struct tagVLAPIMessageDetail {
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

struct tagVLAPXrcDistributeIpDetail {
    LONGLONG llId;
    LPWSTR pstrXrcIp;
    // A 32-bit port, while VL_AUTHSERVER_INFO holds 16 bits. Check that the value is at most 65535
    // before narrowing it: 65537 would become port 1.
    UINT uPort;
    LONGLONG llBelongServerId;
};

struct tagVLAPXrcDistributeIPArray {
    INT nSize;
    tagVLAPXrcDistributeIpDetail* pArray;
};

struct tagVLAPXrcDistributeAccountDetail {
    LPWSTR pstrAccount;
    LPWSTR pstrPassword;
    // The IP record and this one both have llBelongServerId, the field they share across two lists
    // that are pulled by separate requests and so arrive in separate events.
    LONGLONG llBelongServerId;
    BYTE bDefaultServer;
};

struct tagVLAPXrcDistributeAccountArray {
    INT nSize;
    tagVLAPXrcDistributeAccountDetail* pArray;
};

// ---- Answer records (each begins with its 16-bit result code) ------------------------------

struct tagVLAPLoginResponse {
    // Read this with tagEVLAPLoginRetCode first: 1 means a wrong account or password here, not the
    // general failure of tagEVLAPRetCode. Codes from 10 up are the common ones, so a switch has to
    // cover both enums.
    SHORT nRetCode;
    LONGLONG llUserId;
    LPWSTR pstrQZID;
    LPWSTR pstrAreaCode;
    LPWSTR pstrRegMobilePhone;
};

struct tagVLAPLogoutResponse {
    SHORT nRetCode;
    LPWSTR pstrQZID;
};

struct tagVLAPOrgListResponse {
    SHORT nRetCode;
    // A login or list answer handled on another thread needs its own deep copy. Copying this
    // struct leaves pArray, and the texts of the entries behind it, pointing at memory that is
    // valid only until the event handler returns.
    tagVLAPOrgArray OrgArray;
};

struct tagVLAPOrgStateResponse {
    SHORT nRetCode;
    SHORT nState;
    // The position of llOrgId varies between the answers: last here, but directly after nRetCode
    // in others such as tagVLAPSwtichSeatPhoneResponse. A handler shared by several answers can
    // rely on nRetCode coming first and on nothing after it.
    LONGLONG llOrgId;
};

struct tagVLAPOutPhoneListResponse {
    SHORT nRetCode;
    tagVLAPOutPhoneArray OutPhoneArray;
    LONGLONG llOrgId;
};

struct tagVLAPBalanceResponse {
    SHORT nRetCode;
    LONGLONG llBalance;
    LONGLONG llAdditionalBalance;
    LONGLONG llOrgId;
};

// Events 10 and 52 both hand over this answer, for SendSM and SendGroupSM. pstrMsId has its
// counterpart in the request, so a caller can tie the answer to a message by that text as well as
// by the cookie.
struct tagVLAPSendSMResponse {
    SHORT nRetCode;
    LPWSTR pstrSendTime;
    LPWSTR pstrIllegalStr;
    LPWSTR pstrMsId;
};

struct tagVLAPSeatPhoneListResponse {
    SHORT nRetCode;
    tagVLAPPhoneArray SeatPhoneArray;
    LONGLONG llOrgId;
};

struct tagVLAPSwtichSeatPhoneResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    LONGLONG llSeatPhoneMainKeyId;
};

// The detail comes before llOrgId here and after it in tagVLAPUpdateLADetailResponse. The two hold
// the same fields but are not interchangeable through a cast.
struct tagVLAPGetLADetailResponse {
    SHORT nRetCode;
    tagVLAPLADetail LADetail;
    LONGLONG llOrgId;
};

struct tagVLAPUpdateLADetailResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    tagVLAPLADetail LADetail;
};

struct tagVLAPAddSeatPhoneResponse {
    SHORT nRetCode;
    LONGLONG llUserPhoneId;
    LONGLONG llOrgId;
    tagVLAPPhoneNode SeatPhone;
};

// Several answers consist of nothing but the code and look alike in memory. Since the VARIANT
// names no record type, the event that delivers the record is what tells them apart.
struct tagVLAPClientReadiedResponse {
    SHORT nRetCode;
};

struct tagVLAPZRQAccountAndPswResponse {
    SHORT nRetCode;
    LPWSTR pstrAccount;
    LPWSTR pstrPassword;
};

struct tagVLAPSwitchOutPhoneResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    tagVLAPOutPhone OutPhone;
};

struct tagVLAPModifyPasswordResponse {
    SHORT nRetCode;
};

struct tagVLAPModifySeatPhoneResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    tagVLAPPhoneNode SeatPhone;
};

struct tagVLAPResetOutPhoneBindResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
};

struct tagVLAPPullSMMaxLengthResponse {
    SHORT nRetCode;
    INT nSingleSmsMaxLength;
    INT nEnglishSmsMaxLength;
    INT nEnAndChSmsMaxLength;
    INT nLongSmsMaxLength;
};

struct tagVLAPMobileDetailResponse {
    SHORT nRetCode;
    tagVLAPMobileDetail MobileDetail;
};

struct tagVLAPConsumeLimitResponse {
    SHORT nRetCode;
    BYTE bIsLimit;
    LONGLONG llConsumeLimit;
    LONGLONG llConsumeed;
    LONGLONG llOrgId;
};

struct tagVLAPCompleteIVRInfoResponse {
    SHORT nRetCode;
};

struct tagVLAPPullBalanceEtcResponse {
    SHORT nRetCode;
    SHORT nServiceType;
    LONGLONG llBalance;
    LONGLONG llAdditionalBalance;
    LONGLONG llPrice;
    BYTE bIsLimit;
    LONGLONG llConsumeLimit;
    LONGLONG llConsumeed;
    LPWSTR pstrCallPhoneNo;
    LPWSTR pstrCalledPhoneNo;
    LONGLONG llOrgId;
};

// User comes before organisation, as in the request. Two of the request's three numbers have a
// place here; pstrShowPhoneNo has none, so a caller that needs it later keeps it under the
// request's cookie.
struct tagVLAPPullMaxCallDurResponse {
    SHORT nRetCode;
    LONGLONG llUserId;
    LONGLONG llOrgId;
    LPWSTR pstrCallPhoneNo;
    LPWSTR pstrCalledPhoneNo;
    LONGLONG llMaxCallDur;
    LONGLONG llBalance;
    LONGLONG llAdditionalBalance;
    LONGLONG llPrice;
    // Four bytes wide here, but one byte in tagVLAPConsumeLimitResponse and
    // tagVLAPPullBalanceEtcResponse. Copy the limit fields by name; a block copy between these
    // records would put them out of place.
    LONG bIsLimit;
    LONGLONG llConsumeLimit;
    LONGLONG llConsumeed;
};

struct tagVLAPDelSeatPhoneResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    LONGLONG llMainKeyId;
};

struct tagVLAPPhoneOPPermissionResponse {
    SHORT nRetCode;
    BYTE bAnswerPhoneFlag;
    BYTE bExclusivePhoneFlag;
    LONGLONG llOrgId;
};

struct tagVLAPPullAreaCodeResponse {
    SHORT nRetCode;
    LPWSTR pstrQZID;
    LPWSTR pstrAreaCode;
};

struct tagVLAPUpdateAreaCodeResponse {
    SHORT nRetCode;
    LPWSTR pstrAreaCode;
};

struct tagVLAPPullLastLoginOrgResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
};

struct tagVLAPUpdateLastLoginOrgResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
};

struct tagVLAPPullDistributeXrcIpResponse {
    SHORT nRetCode;
    tagVLAPXrcDistributeIPArray XrcIPArray;
    LONGLONG llOrgId;
};

struct tagVLAPPullDistributeXrcAccountResponse {
    SHORT nRetCode;
    tagVLAPXrcDistributeAccountArray XrcAccountArray;
    LONGLONG llOrgId;
};

struct tagVLAPUpdateUPSMRecvMobileResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    LONGLONG llSeatMainkeyId;
};

struct tagVLAPUpdatePermissionResponse {
    SHORT nRetCode;
};

struct tagVLAPUpdateUPSMRecvStrategyResponse {
    SHORT nRetCode;
    LONGLONG llOrgId;
    // One byte, whereas UpdateUPSMRecvStrategy takes the type as a SHORT. Values outside 0 to 255
    // cannot be represented here: 300 would be cut to 44.
    BYTE bSMessageRecveType;
};

// ---- Push records ------------------------------------------------------------------------

struct tagVLAPSMStateMessage {
    SHORT nState;
    LPWSTR pstrSMessageId;
    LONGLONG lSmsServerId;
    LPWSTR pstrToMobile;
    LPWSTR pstrReport;
};

// Matches the first four fields of tagVLAPSMStateMessage but has no pstrReport. Treating this
// record as the longer one would read a pointer from beyond its end.
struct tagVLAPSMTmpStateMessage {
    SHORT nState;
    LPWSTR pstrSMessageId;
    LONGLONG lSmsServerId;
    LPWSTR pstrToMobile;
};

struct tagVLAPUPSMMessage {
    LONGLONG llMKeyId;
    LPWSTR pstrSendUser;
    LPWSTR pstrSendTime;
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LPWSTR pstrMsgContent;
};

struct tagVLAPUPInternetMessage {
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LONGLONG fromUserId;
    LONGLONG lSmsServerId;
    LPWSTR pstrSMessageId;
    LPWSTR pstrReceiveMoblieNo;
    LPWSTR pstrMsgContent;
};

// The shared detail comes first, so the record's address is also the address of its
// tagVLAPIMessageDetail. Code that handles the common part of the three pushes relies on that
// order; a new field belongs after it.
struct tagVLAPIMNoticeMessage {
    tagVLAPIMessageDetail IMessageDetail;
    LPWSTR pstrViewUrl;
    LPWSTR pstrCreateTime;
};

struct tagVLAPIMPhoneOPTMessage {
    tagVLAPIMessageDetail IMessageDetail;
    BYTE bListenPhoneFlag;
    BYTE bDisplayPhoneFlag;
    LPWSTR pstrPhoneNO;
};

struct tagVLAPIMModifyOrgMemberMessage {
    tagVLAPIMessageDetail IMessageDetail;
    LPWSTR pstrSeatPhone;
    LPWSTR pstrNewDeptName;
    LONGLONG llNewDeptId;
    LPWSTR pstrInstantPosition;
    LPWSTR pstrUserName;
};

struct tagVLAPIVRSwitchSeatPhoneMessage {
    tagVLAPPhoneNode SeatPhone;
};

struct tagVLAPForceOffLineMessage {
    LPWSTR pstrQZID;
};

struct tagVLAPReqRejectResponse {
    SHORT nRetCode;
};

struct tagVLAPDataInvalidResponse {
    SHORT nRetCode;
};

// nMessageType of a synchronisation notice: what changed for the organisation.
enum tagEVLAPOperSynMsgType : INT {
    // Zero is a real notice, so a zero-filled record reads as a change of the out-phones. Check
    // that a record was delivered before switching on the type.
    eVLAP_OperSyn_OutPhones = 0,
    eVLAP_OperSyn_SwitchIdentity = 1,
    eVLAP_OperSyn_SeatPhones = 2,
};

struct tagVLAPOperateSynchronousMessagePush {
    INT nMessageType;
    LONGLONG llOrgId;
    BYTE bResend;
};

struct tagVLQDNewTask {
    LONGLONG llOrgId;
    LONGLONG llUserId;
};

// ---- Answers to acknowledgements -------------------------------------------------------------

struct tagVLAPSMStateMessageRecvNotify {
    // The acknowledgement answers use an unsigned code where the ordinary answers use SHORT. The
    // same 16 bits can compare differently: 0xFFFF is 65535 here and -1 there. uResultCode is a
    // second, separate code, so success in one says nothing about the other.
    USHORT uRetCode;
    LONGLONG lSmsServerId;
    LPWSTR pstrSMessageId;
    USHORT uResultCode;
};

// Field for field the same as tagVLAPSMStateMessageRecvNotify, but a type of its own with its own
// event, 54 instead of 48. The event, not the contents, shows which kind of state message was
// acknowledged.
struct tagVLAPSMTmpStateMessageRecvNotify {
    USHORT uRetCode;
    LONGLONG lSmsServerId;
    LPWSTR pstrSMessageId;
    USHORT uResultCode;
};

struct tagVLAPUPSMMessageRecvNotify {
    USHORT uRetCode;
    LONGLONG llMKeyId;
    USHORT uResultCode;
};

// Carries nType beside the identifier because one event, 50, answers for instant messages of
// differing types. The seat-phone switch has neither value in its acknowledgement and gets a
// record and an event of its own.
struct tagVLAPIMMessageRecvNotify {
    USHORT uRetCode;
    SHORT nType;
    LONGLONG llIMMsgId;
    USHORT nResultCode;
};

struct tagVLAPIVRSwitchSeatPhoneMessageRecvNotify {
    USHORT uRetCode;
    USHORT uResultCode;
};

// ---- Answer results ----------------------------------------------------------------------

// nRetCode of an answer: the results every answer may carry. The server's own come first;
// the protocol writes the others into an answer that the server never sent.
enum tagEVLAPRetCode : SHORT {
    // Zero means success, so a zero-filled answer passes for a good one. The fixed SHORT type
    // matches nRetCode in width and can also hold codes not listed here, which is why a switch
    // over it needs a default branch.
    eVLAP_Ret_Success = 0,
    eVLAP_Ret_Failed = 1,
    eVLAP_Ret_ServerError = 10,       // the server's internal error
    eVLAP_Ret_LinkBreak = 258,        // still pending when the access link broke
    // Says only that no answer came in time, not that the server did nothing. Repeating a request
    // such as SendSM after 272 may therefore carry it out twice.
    eVLAP_Ret_Timeout = 272,          // no answer by the request's deadline
    eVLAP_Ret_LocateFailed = 275,     // login answer: locating the access link failed
    eVLAP_Ret_LoginNotCarried = 276,  // login answer: the access link would not carry the login
    eVLAP_Ret_ConnectFailed4 = 277,   // login answer: connection failure 0x00004
};

// nRetCode of the login answer, where 1 to 6 say more than the common results.
enum tagEVLAPLoginRetCode : SHORT {
    eVLAP_Login_Success = 0,
    eVLAP_Login_Password = 1,         // wrong account or password
    eVLAP_Login_AccountDisabled = 2,  // account disabled or stopped
    eVLAP_Login_RegMobile = 3,        // registered mobile number invalid
    eVLAP_Login_RegEmail = 4,         // registered e-mail address invalid
    // A login with this code has been accepted although it is not 0. A plain test for
    // eVLAP_Login_Success would turn such a user away, so test for 0 and 5.
    eVLAP_Login_IVRRegister = 5,      // accepted, the IVR registration data still missing
    eVLAP_Login_HardSeatRegister = 6, // hard-seat registration to complete on the web
};

// nRetCode of the update-permission answer, which the authentication layer hands on as its
// own permission value.
enum tagEVLAPUpdatePermissionRetCode : SHORT {
    eVLAP_Update_Approve = 0,
    eVLAP_Update_Forbid = 1, // no update for this version: a login waiting on the answer goes ahead
    eVLAP_Update_DataFormatError = 2,
    eVLAP_Update_NotLogin = 3,
};

// ---- Protocol states ---------------------------------------------------------------------

enum tagEMAuthState : INT {
    // The numbers are labels, not a scale of progress: StarteFailed (2) lies below Started (3),
    // and LinkBreak (7) lies above InService (6). A test such as "at least InService" would count
    // a broken link as working, so compare with single states.
    EMAState_Free = 0,
    EMAState_Starting = 1,
    EMAState_StarteFailed = 2,
    EMAState_Started = 3,
    EMAState_Connecting = 4,
    EMAState_ConnectFailed = 5,
    EMAState_InService = 6,
    EMAState_LinkBreak = 7,
};

// ---- Interfaces --------------------------------------------------------------------------

// Every method returns S_OK, or S_FALSE when it refused its arguments or could not make its
// request; what the server answers arrives later as an event.
struct IVLAuthProtocol : IDispatch {
    // S_FALSE is 1 and counts as success for the SUCCEEDED macro, here and in the methods below.
    // Compare the result with S_OK; otherwise a refused request looks like one that was made, and
    // the caller waits for an answer to it. The order of the declarations is part of the binary
    // interface, so inserting or moving a method breaks callers that are already built.
    virtual HRESULT SetLogDirectPath(BSTR sLogDirectPath) = 0;
    virtual HRESULT IsModuleRuning() = 0;
    virtual HRESULT StartProto(VL_AUTHSERVER_INFO_ARRAY* pAuthServerArray) = 0;
    virtual HRESULT StopProto() = 0;
    virtual HRESULT ReleaseProto() = 0;
    // Takes no cookie, so a caller cannot tell two logins apart by a number of its own choosing
    // and does best to have one under way at a time.
    virtual HRESULT Login(BSTR sAccount, BSTR sPassword) = 0;
    // Use a non-zero cookie: 0 is what pushes and unmatched answers carry, so an answer to a
    // request with cookie 0 could not be told from those. Record the cookie before calling,
    // because the event may be fired before the method returns.
    virtual HRESULT Logout(ULONG uCookies) = 0;
    virtual HRESULT DisConnectServer() = 0;
    virtual HRESULT LinkPacket() = 0;
    virtual HRESULT GetOrgList(ULONG uCookies) = 0;
    virtual HRESULT GetOrgState(LONGLONG llOrgId, ULONG uCookies) = 0;
    virtual HRESULT GetUserDetail(LONGLONG llOrgId, ULONG uCookies) = 0;
    virtual HRESULT UpdateUserDetail(tagVLAPLADetail* lpLADetail, ULONG uCookies) = 0;
    virtual HRESULT GetSeatPhoneList(LONGLONG llOrgId, ULONG uCookies) = 0;
    // No organisation argument, unlike SwitchOutPhone: the record's own llOrgId is the only place
    // to name it. Fill that field in here and for the three seat-phone methods that follow.
    virtual HRESULT SwitchSeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) = 0;
    virtual HRESULT AddSeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) = 0;
    virtual HRESULT ModifySeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) = 0;
    virtual HRESULT DelSeatPhone(tagVLAPPhoneNode* lpSeatPhone, ULONG uCookies) = 0;
    virtual HRESULT GetOutPhoneList(LONGLONG llOrgId, ULONG uCookies) = 0;
    // The organisation can be given twice, as the argument and inside the record. Set both to the
    // same value so that the request does not depend on which of them is read.
    virtual HRESULT SwitchOutPhone(LONGLONG llOrgId, tagVLAPOutPhone* lpOutPhone, ULONG uCookies) = 0;
    virtual HRESULT SetHideOutPhone(LONGLONG llOrgId, ULONG uCookies) = 0;
    virtual HRESULT PullPhoneOPPermission(LONGLONG llOrgId, ULONG uCookies) = 0;
    virtual HRESULT ClientInitReady(ULONG uCookies) = 0;
    virtual HRESULT SendSM(tagVLAPSendSMRequest* lpSendSMPacket, ULONG uCookies) = 0;
    // Pass back the identifiers that came with the state message. The push record is gone once its
    // event returns, so a caller that acknowledges later needs its own copy of the text.
    virtual HRESULT SMStateRecvNotify(SHORT nRCode, BSTR sSMessageId, LONGLONG lServerId, ULONG uCookies) = 0;
    virtual HRESULT SMReplyRecvNotify(SHORT nRCode, LONGLONG llSMMessageId, ULONG uCookies) = 0;
    virtual HRESULT GetXRCAccountAndPsw(LONGLONG llOrgId, ULONG uCookies) = 0;
    // Its answer is a list of accounts, each with the server it belongs to, while the answer to
    // GetXRCAccountAndPsw has room for one account and password.
    virtual HRESULT PullXrcDistributeAccountAndPsw(LONGLONG llOrgId, ULONG uCookies) = 0;
    virtual HRESULT PullXrcDistributeServer(LONGLONG llOrgId, ULONG uCookies) = 0;
    virtual HRESULT ModifyPassword(BSTR sOldPassword, BSTR sNewPassword, ULONG uCookies) = 0;
    virtual HRESULT PullSMMaxLength(ULONG uCookies) = 0;
    virtual HRESULT PullMobilePhoneDetail(BSTR sMobilePhoneNO, ULONG uCookies) = 0;
    virtual HRESULT GetOrgBalance(LONGLONG llOrgId, ULONG uCookies) = 0;
    virtual HRESULT GetConsumelimit(LONGLONG llOrgId, SHORT nConsumeType, ULONG uCookies) = 0;
    virtual HRESULT PullBalancETC(tagVLAPBalanceEtcRequest* lpBalanceEtc, ULONG uCookies) = 0;
    virtual HRESULT PullMaxCallDur(tagVLAPMaxCallDurRequest* lpMaxCallDur, ULONG uCookies) = 0;
    virtual HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, ULONG uCookies) = 0;
    // The type comes before the result code here, whereas the SM acknowledgements begin with the
    // code. Both are SHORT, so swapped arguments compile without a warning.
    virtual HRESULT IMessageRecvNotify(SHORT nType, SHORT nRetCode, LONGLONG llIMMsgId, ULONG uCookies) = 0;
    virtual HRESULT IMessagePhoneChangeRecvNotify(SHORT nType, SHORT nRetCode, LONGLONG llIMMsgId,
        ULONG uCookies) = 0;
    virtual HRESULT IMessageIVRSwitchSeatPhoneRecvNotify(SHORT nRetCode, ULONG uCookies) = 0;
    virtual HRESULT IMessageModifyOrgMemberRecvNotify(SHORT nType, SHORT nRetCode, LONGLONG llIMMsgId,
        ULONG uCookies) = 0;
    virtual HRESULT GetAreaCode(ULONG uCookies) = 0;
    virtual HRESULT UpdateAreaCode(BSTR sAreaCode, ULONG uCookies) = 0;
    virtual HRESULT GetCurrentOrg(ULONG uCookies) = 0;
    virtual HRESULT UpdateCurrentOrg(LONGLONG llOrgId, ULONG uCookies) = 0;
    // Two LONGLONG arguments in a row: organisation first, then the phone's main key, the same
    // order as in the answer. The compiler does not notice if they are swapped.
    virtual HRESULT UpdateUPSMRecvMobile(LONGLONG llOrgId, LONGLONG llSeatPhoneMainKeyId, ULONG uCookies) = 0;
    virtual HRESULT UpdateUPSMRecvStrategy(LONGLONG llOrgId, SHORT nSMessageRecveType, ULONG uCookies) = 0;
    // pUpdatePermission is never written: the permission arrives as OnPullUpdatePermission.
    virtual HRESULT GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pUpdatePermission,
        ULONG uCookies) = 0;
    virtual HRESULT SendGroupSM(tagVLAPSendSMRequest* lpSendSMPacket, ULONG uCookies) = 0;
    virtual HRESULT SMTmpStateRecvNotify(SHORT nRCode, BSTR sSMessageId, LONGLONG lServerId, ULONG uCookies) = 0;
    virtual HRESULT InternetMSReplyRecvNotify(SHORT nRCode, BSTR sSMessageId, LONGLONG llSMMessageId,
        ULONG uCookies) = 0;
    virtual HRESULT QDNewTaskResponese(SHORT nRCode, ULONG uCookies) = 0;
};
// The identifier stands for this exact list of methods. By COM's rules a published interface does
// not change, so a new or altered method calls for a new interface with its own identifier.
VL_DEFINE_IID(IVLAuthProtocol, "{2A87A947-3BA4-49BA-995D-00EB28D7E9D2}");

// Events, in DISPID order from 1. A record travels as a VARIANT of type exactly VT_BYREF
// (0x4000) holding its address; uCookies is the cookie of the request the answer belongs
// to (0 for pushes and for answers without a pending request). Fired synchronously on the
// thread that causes them: the caller's, an access-link thread or the time-out thread.
struct _IVLAuthProtocolEvents : IUnknown {
    // Handlers run on several threads, so whatever they share needs a lock. Do not hold a
    // non-recursive lock while calling a protocol method, since this event may come back on the
    // same thread inside that call. A slow handler also holds up the thread that fires it.
    virtual HRESULT OnProtoStateChangeNotify(tagEMAuthState eState) = 0;                         // 1
    // Time-outs show up in the request's own answer event, with code 272, so a sink that waits
    // here learns nothing. The entry keeps number 2 occupied; removing it would move the events
    // after it away from their numbers.
    virtual HRESULT OnPacketTimeoutNotify(LONG lRequestType, LONG lReserved, ULONG uCookies) = 0;  // 2, never fired
    virtual HRESULT OnReserved(VARIANT* pvarReserved, ULONG uCookies) = 0;                        // 3, never fired
    // The VARIANT holds a bare address and no record type, so the handler casts byref to the
    // record that belongs to this event; a wrong cast goes unnoticed. VariantCopy would duplicate
    // the address, not the record behind it.
    virtual HRESULT OnLoginResponse(VARIANT pLoginResponse, ULONG uCookies) = 0;                  // 4
    virtual HRESULT OnLogoutResponse(VARIANT pLogoutResponse, ULONG uCookies) = 0;                // 5
    virtual HRESULT OnPullOrgListResponse(VARIANT pOrgListResponse, ULONG uCookies) = 0;          // 6
    virtual HRESULT OnPullOrgStateResponse(VARIANT pOrgStateResponse, ULONG uCookies) = 0;        // 7
    virtual HRESULT OnPullOrgOutPhoneListResponse(VARIANT pOutPhoneListResponse, ULONG uCookies) = 0; // 8
    virtual HRESULT OnPullOrgBalanceResponse(VARIANT pBalanceResponse, ULONG uCookies) = 0;       // 9
    virtual HRESULT OnSendSMSResponse(VARIANT pSendSMResponse, ULONG uCookies) = 0;               // 10
    virtual HRESULT OnSMStateResponse(VARIANT pSMStateMessage, ULONG uCookies) = 0;               // 11
    virtual HRESULT OnUPSMSResponse(VARIANT pUPSMMessage, ULONG uCookies) = 0;                    // 12
    virtual HRESULT OnPullSeatPhoneListResponse(VARIANT pSeatPhoneListResponse, ULONG uCookies) = 0; // 13
    virtual HRESULT OnSwitchSeatPhoneResponse(VARIANT pSwitchSeatPhoneResponse, ULONG uCookies) = 0; // 14
    virtual HRESULT OnPullUserDetailResponse(VARIANT pGetLADetailResponse, ULONG uCookies) = 0;   // 15
    virtual HRESULT OnUpdateUserDetailResponse(VARIANT pUpdateLADetailResponse, ULONG uCookies) = 0; // 16
    virtual HRESULT OnAddSeatPhoneResponse(VARIANT pAddSeatPhoneResponse, ULONG uCookies) = 0;    // 17
    virtual HRESULT OnClientReadiedResponse(VARIANT pClientReadiedResponse, ULONG uCookies) = 0;  // 18
    virtual HRESULT OnPullXrcAccountAndPasswordResponse(VARIANT pAccountAndPswResponse, ULONG uCookies) = 0; // 19
    virtual HRESULT OnSwtichOutPhoneResponse(VARIANT pSwitchOutPhoneResponse, ULONG uCookies) = 0; // 20
    virtual HRESULT OnModifyPasswordResponse(VARIANT pModifyPasswordResponse, ULONG uCookies) = 0; // 21
    virtual HRESULT OnModifySeatPhoneResponse(VARIANT pModifySeatPhoneResponse, ULONG uCookies) = 0; // 22
    virtual HRESULT OnCancelOutPhoneBindResponse(VARIANT pResetOutPhoneBindResponse, ULONG uCookies) = 0; // 23
    virtual HRESULT OnSMessageMaxLenResponse(VARIANT pPullSMMaxLengthResponse, ULONG uCookies) = 0; // 24
    virtual HRESULT OnPullMobileDetailResponse(VARIANT pMobileDetailResponse, ULONG uCookies) = 0; // 25
    virtual HRESULT OnPullConsumeLimitedResponse(VARIANT pConsumeLimitResponse, ULONG uCookies) = 0; // 26
    virtual HRESULT OnIVRInfoCompleteResponse(VARIANT pCompleteIVRInfoResponse, ULONG uCookies) = 0; // 27
    virtual HRESULT OnPullBalanceETCResponse(VARIANT pPullBalanceEtcResponse, ULONG uCookies) = 0; // 28
    virtual HRESULT OnPullMaxCallDurResponse(VARIANT pPullMaxCallDurResponse, ULONG uCookies) = 0; // 29
    virtual HRESULT OnDelSeatPhoneResponse(VARIANT pDelSeatPhoneResponse, ULONG uCookies) = 0;    // 30
    virtual HRESULT OnIMNoticeMessage(VARIANT pIMNoticeMessage, ULONG uCookies) = 0;              // 31
    virtual HRESULT OnIMPhoneOPMessage(VARIANT pIMPhoneOPTMessage, ULONG uCookies) = 0;           // 32
    virtual HRESULT OnIMModifyMemberMessage(VARIANT pIMModifyOrgMemberMessage, ULONG uCookies) = 0; // 33
    virtual HRESULT OnPullPhoneOPPermissionResponse(VARIANT pPhoneOPPermissionResponse, ULONG uCookies) = 0; // 34
    virtual HRESULT OnIVRSwitchSeatPhoneMessage(VARIANT pIVRSwitchSeatPhoneMessage, ULONG uCookies) = 0; // 35
    virtual HRESULT OnPullAreaCodeResponse(VARIANT pPullAreaCodeResponse, ULONG uCookies) = 0;    // 36
    virtual HRESULT OnUpdateAreaCodeResponse(VARIANT pUpdateAreaCodeResponse, ULONG uCookies) = 0; // 37
    virtual HRESULT OnPullLastLoginOrgResponse(VARIANT pPullLastLoginOrgResponse, ULONG uCookies) = 0; // 38
    virtual HRESULT OnUpdateLastLoginOrgResponse(VARIANT pUpdateLastLoginOrgResponse, ULONG uCookies) = 0; // 39
    virtual HRESULT OnPullXrcDistributeIPResponse(VARIANT pPullDistributeXrcIpResponse, ULONG uCookies) = 0; // 40
    virtual HRESULT OnPullXrcDistributeAccountResponse(VARIANT pPullDistributeXrcAccountResponse,
        ULONG uCookies) = 0;                                                                        // 41
    virtual HRESULT OnForceOffLineMessage(VARIANT pForceOffLineMessage, ULONG uCookies) = 0;      // 42
    virtual HRESULT OnRequestRejectNotify(VARIANT pReqRejectResponse, ULONG uCookies) = 0;        // 43
    virtual HRESULT OnDataInvalidNotify(VARIANT pDataInvalidResponse, ULONG uCookies) = 0;        // 44
    virtual HRESULT OnUpdateUPSMRecvMobileResponse(VARIANT pUpdateUPSMRecvMobileResponse, ULONG uCookies) = 0; // 45
    virtual HRESULT OnPullUpdatePermission(VARIANT pUpdatePermissionResponse, ULONG uCookies) = 0; // 46
    virtual HRESULT OnUpdateUPSMRecvStrategyResponse(VARIANT pUpdateUPSMRecvStrategyResponse,
        ULONG uCookies) = 0;                                                                        // 47
    virtual HRESULT OnSMStateRecvNotify(VARIANT pSMStateMessageRecvNotify, ULONG uCookies) = 0;   // 48
    virtual HRESULT OnUPSMRecvNotify(VARIANT pUPSMMessageRecvNotify, ULONG uCookies) = 0;         // 49
    virtual HRESULT OnIMMessageRecvNotify(VARIANT pIMMessageRecvNotify, ULONG uCookies) = 0;      // 50
    virtual HRESULT OnIVRSwitchSeatPhoneMessageRecvNotify(VARIANT pIVRSwitchSeatPhoneMessageRecvNotify,
        ULONG uCookies) = 0;                                                                        // 51
    virtual HRESULT OnSendGSMSResponse(VARIANT pSendSMResponse, ULONG uCookies) = 0;              // 52
    virtual HRESULT OnSMTmpStateResponse(VARIANT pSMTmpStateMessage, ULONG uCookies) = 0;         // 53
    virtual HRESULT OnSMTmpStateRecvNotify(VARIANT pSMTmpStateMessageRecvNotify, ULONG uCookies) = 0; // 54
    // Passes a plain INT, not tagEMAuthState as event 1 does. Do not feed the two into one switch
    // on the strength of the shared parameter name.
    virtual HRESULT OnAccessStateChangeNotify(INT eState) = 0;                                     // 55
    virtual HRESULT OnUPInternetMessageResponse(VARIANT pUPInternetMessage, ULONG uCookies) = 0;  // 56
    virtual HRESULT OnOperSynMsgResponse(VARIANT pOperateSynchronousMessagePush, ULONG uCookies) = 0; // 57
    // New events go after this one, because the numbers follow the order of declaration: the next
    // would be 59.
    virtual HRESULT OnQDNewTask(VARIANT pQDNewTask, ULONG uCookies) = 0;                           // 58
};
// A sink is connected under this identifier, separate from the one for the method interface; a
// client needs both, one to call and one to listen.
VL_DEFINE_IID(_IVLAuthProtocolEvents, "{991FC845-16DB-415C-B92C-3CD38475124B}");

// ---- Classes -----------------------------------------------------------------------------

VL_DEFINE_GUID(LIBID_VLAuthProtoLib, "{0F38FA56-421E-43F3-8B03-60B9917F8E07}");
// The server library files vlap::CVLAuthProtocol under this identifier in its object map. Client
// and server must be built with the same value, or the client asks for a class the library does
// not list.
VL_DEFINE_GUID(CLSID_VLAuthProtocol, "{39AF738A-DA21-45E7-B01F-909459636A2D}");
