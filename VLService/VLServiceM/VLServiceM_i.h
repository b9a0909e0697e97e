// Type library VLServiceMLib: the service manager's services, their events, records and
// enumerations. The main program and the other deliverables include only this header.
#pragma once

#include "com/com.h"

#include "VLContactApp_i.h"

// Sets out the contract between the service manager and its clients: ids, enumerations, plain
// records and abstract interfaces, with hardly any code that runs. Clients call the service
// interfaces, and the answers to queries without an out parameter come back through the matching
// event interface, usually tied to the question by a cookie. Larger data travels as a pointer in a
// VARIANT whose message number tells the receiver which record to read. At the end come the tables
// and proxies that let the same events reach sinks which know only IDispatch. Both sides are
// compiled against these layouts, so numbers, member order and method order have to stay as they
// are.
VL_DEFINE_GUID(LIBID_VLServiceMLib, "{2402F18C-64FD-4CB1-868C-9620F14F81C8}");
// Used by the head macro of the service classes, so all of them are registered under this one
// application id.
VL_DEFINE_GUID(APPID_VLServiceM, "{082905B9-EA4E-4E11-B9D0-CD98F87DBD61}");

// Each class id appears again in the class's CComCoClass base and in its object map entry. Clients
// create by this value, so a changed id makes registered clients fail until both sides are rebuilt
// and registered.
VL_DEFINE_GUID(CLSID_VLServiceSession, "{8698C9E6-024B-4CF3-B92C-C4A0DFE74571}");
VL_DEFINE_GUID(CLSID_VLContactService, "{F40F7A46-3D9A-4F60-B04F-FEC6464ABECB}");
VL_DEFINE_GUID(CLSID_VLAccountService, "{208EF757-A9DF-4587-A25C-FFA0AE383B16}");
VL_DEFINE_GUID(CLSID_VLTelephoneService, "{9AB1E4EE-75C7-4866-9FC9-6CDF45671E29}");
VL_DEFINE_GUID(CLSID_VLPNLocaleService, "{2B63EB77-8D60-4596-A0CF-1BC9AD474A8C}");
VL_DEFINE_GUID(CLSID_VLMsgService, "{8F5BD559-2101-4A0D-B8BD-C7BE8261E9BD}");
VL_DEFINE_GUID(CLSID_VLDIOBusService, "{045DD771-DAC9-4723-837B-E23AE60F6031}");
VL_DEFINE_GUID(CLSID_VLMonitorService, "{4944F87C-97C0-4A29-8775-2A779B7E54D5}");

// Names a module as sender, receiver or subject of a message. The base type is fixed to INT, so it
// can pass through LONG event parameters and VT_I4 without loss.
enum emVLSV_MODEL_TYPE : INT {
    eVLSV_MODEL_MAINAPP = 0,
    eVLSV_MODEL_SERVIVCEM = 1,
    eVLSV_MODEL_VLUSERAPP = 2,
    eVLSV_MODEL_VLCONTACTAPP = 3,
    eVLSV_MODEL_QPKERNEL = 4,
    eVLSV_MODEL_QPUICOM = 5,
    eVLSV_MODEL_QPPROTO = 6,
    // Stands for no particular module: a new monitor starts with it as its model filter.
    eVLSV_MODEL_ALL = 7,
};

// Zero is the good state here, so a test for non-zero means not running. The value arrives both
// from GetModelState and as nRetCode of the model-state event.
enum emVLSV_MODEL_STATE : INT {
    eVLSV_MODEL_STATE_RUNNING = 0,
    eVLSV_MODEL_STATE_NOREG = 1,
    eVLSV_MODEL_STATE_NOREADY = 2,
    eVLSV_MODEL_STATE_UNKNOWN = 3,
};

// Tells SetServerParam which server the address list is meant for; one call carries the list for
// one type.
enum emVLSV_SERVER_TYPE : INT {
    eVLSV_SERVER_AUTH = 0,
    eVLSV_SERVER_LINKMAN = 1,
    eVLSV_SERVER_XRC = 2,
    eVLSV_SERVER_IM = 3,
    eVLSV_LOCAL = 4,
};

// Severity falls as the number rises: 0 is an error, 2 is debug output. A comparison of levels
// therefore runs opposite to what the word level may suggest.
enum emVLSV_MONITOR_LEVEL : INT {
    eVLSV_MONITOR_ERROR = 0,
    eVLSV_MONITOR_WARNING = 1,
    eVLSV_MONITOR_DEBUG = 2,
};

enum emVLSS_NOTIFY_EVENT_TYPE : INT { eVLSS_NOTIFY_PROMT = 0, eVLSS_NOTIFY_WARNING = 1, eVLSS_NOTIFY_ERROR = 2 };
enum emVLSS_NOTIFY_PROMT_TYPE : INT { eVLSS_PROMT_LOGIN_TIP = 0, eVLSS_PROMT_SYSTEM_MSG = 1 };
// The event type has to be read before nRetCode, because it decides what the code means. For
// example code 0 with type 0 is a refused login, while code 0 with type 6 is
// eVLSV_MODEL_STATE_RUNNING.
enum emVLSS_STATE_EVENT_TYPE : INT {
    eVLSS_STATE_EVENT_LOGIN = 0,
    eVLSS_STATE_EVENT_LOGOUT = 1,
    eVLSS_STATE_EVENT_NET = 2,
    eVLSS_STATE_EVENT_IVRREG = 3,
    eVLSS_STATE_EVENT_HARDSEATREG = 4,
    eVLSS_STATE_EVENT_UPGRADE = 5,
    eVLSS_STATE_EVENT_MODEL_STATE = 6,
    eVLSS_STATE_EVENT_FORCE_OFFLINE = 7,
    eVLSS_STATE_EVENT_OTHER = 8,
};
// nRetCode of the login, network and forced-offline state events: logged in or refused, the
// link up or down, forced off. The logout, hard-seat and upgrade events carry the layer's own
// code there, the model-state event an emVLSV_MODEL_STATE.
enum emVLSS_STATE_RESULT : INT { eVLSS_STATE_RESULT_FAILED = 0, eVLSS_STATE_RESULT_SUCCEEDED = 1 };

// The values are spelled out and run from 0 to 14 without gaps. A new action belongs at the end,
// as a value put in between would renumber those that clients already know.
enum emVLAC_ACTION_TYPE : INT {
    eVLAC_Action_ChangeIdentify = 0,
    eVLAC_Action_UpdateLADetail = 1,
    eVLAC_Action_UpdateAllLADetail = 2,
    eVLAC_Action_ModifyPassword = 3,
    eVLAC_Action_UpdateDefaultAreaCode = 4,
    eVLAC_Action_AddNewSeatPhone = 5,
    eVLAC_Action_SwitchSeatPhone = 6,
    eVLAC_Action_DelSeatPhone = 7,
    eVLAC_Action_ModifySeatPhone = 8,
    eVLAC_Action_UpdateSMSRecvType = 9,
    eVLAC_Action_UpdateSMSRecvMobile = 10,
    eVLAC_Action_ResetOutBindPhone = 11,
    eVLAC_Action_SwitchOutPhone = 12,
    eVLAC_Action_GetOrgBalance = 13,
    eVLAC_Action_GetOrgConsumelimit = 14,
};

enum emVLAC_NOTIFY_EVENT_TYPE : INT {
    eVLAC_NOTIFY_ADMIN_LISTEN_PHONE_CHANGE = 0,
    eVLAC_NOTIFY_ADMIN_DISPLAY_PHONE_CHANGE = 1,
    eVLAC_NOTIFY_IVR_LISTEN_PHONE_SWITCH = 2,
};

// The number selects the record behind the message's pointer, and nothing else in the VARIANT
// tells the types apart. Number 10 read as a memo record, for instance, would take its fields from
// the wrong offsets. The values 12, 14 and 15 are not used here.
enum emVLMSG_MESSAGE_TYPE : INT {
    eVLMSG_MESSAGE_SHORT = 0,
    eVLMSG_MESSAGE_QD_NEW_TASK = 1,
    eVLMSG_MESSAGE_ORG_MSG = 2,
    eVLMSG_MESSAGE_PHONE_MSG = 3,
    eVLMSG_MESSAGE_IM = 4,
    // From the call windows to the main program (records below).
    eVLMSG_MESSAGE_INTER_MASSISTANT = 5,
    // Shares its record, tagVLMSG_INTER_POP_REQUEST, with messages 7 and 11; the message number
    // alone says which window is wanted.
    eVLMSG_MESSAGE_INTER_SMS_POP = 6,
    eVLMSG_MESSAGE_INTER_ADDLM_POP = 7,
    // With no record behind it, the receiver must not look for a pointer in the message.
    eVLMSG_MESSAGE_INTER_RECHARGE = 8, // no record, cookie 0
    eVLMSG_MESSAGE_INTER_MEMO = 9,
    eVLMSG_MESSAGE_INTER_MCR = 10,
    eVLMSG_MESSAGE_INTER_LKMINFO_POP = 11,
    eVLMSG_MESSAGE_INTER_ACCINFO_POP = 13,
    eVLMSG_MESSAGE_INTER_ADD_GROUP = 16, // these four carry a tagContactEventInfo
    eVLMSG_MESSAGE_INTER_MODIFY_GROUP = 17,
    eVLMSG_MESSAGE_INTER_ADD_CONTACT = 18,
    eVLMSG_MESSAGE_INTER_MODIFY_CONTACT = 19,
    eVLMSG_MESSAGE_INTER_PULL_LASTORG = 20,
};

// Same layout as the authentication layer's server entry; handed to it unchanged.
struct VL_SERVER_INFO {
    // Narrow text, unlike the wide strings of the other records. The field holds 23 characters and
    // a closing zero, enough for the 15 of the longest dotted IPv4 address. The port follows at
    // offset 24, so one entry takes 26 bytes and an array steps by 26.
    char ServerIP[24];
    USHORT Port;
};
struct VL_SERVER_INFO_ARRAY {
    // Number of entries at pServers. The receiver cannot check it against the real size, so the
    // sender must keep the two in step.
    INT nServerCount;
    VL_SERVER_INFO* pServers;
};

// Same layout as the phone-format object's VLPhoneInfo.
struct VLSV_PHONE_INFO {
    // The four strings are pointers, so copying the record shares them. Who frees them depends on
    // the call: BSTRs from the account service, task memory from FindContactByInputPhone, the
    // sender's own memory in a bus message. Using the wrong release function damages the heap.
    INT nPhoneType;
    LPWSTR pstrCountry;
    LPWSTR pstrArea;
    LPWSTR pstrPhone;
    LPWSTR pstrExtend;
};

// ---- Bus records from the call windows to the main program ---------------------------------
// Sent with source eVLSV_MODEL_QPUICOM by IVLDIOBusService::BroadCastMsg as a pointer VARIANT;
// the strings stay the sender's and are freed after BroadCastMsg returns.

// Messages 6 (short message), 7 (add a contact) and 11 (a contact's card).
struct tagVLMSG_INTER_POP_REQUEST {
    // One record for three messages. The phone part is embedded, but its strings still point into
    // the sender's memory, so a plain copy kept after the broadcast would be left with dangling
    // pointers.
    LONG lOrgServerId;
    LONG lLMGroupServerId;
    LONG lLMServerId;
    INT nLMType;
    INT nSeesionId;
    VLSV_PHONE_INFO PhoneDetail;
    // A bare interface pointer. Under the COM rules a receiver that keeps it beyond the call has
    // to take its own reference.
    IDispatch* pObject;
};

// Message 5: a call window shows itself; the main program answers through the engine.
struct tagVLMSG_INTER_MASSISTANT {
    // The names and texts are arrays inside the record and survive a plain copy. PhoneItem's
    // strings and lpData are pointers and do not.
    INT nAction;
    BYTE eCallType;
    LONG lOrgId;
    LONG lDepartmentId;
    LONG lLMId;
    INT nLMType;
    // Room for 63 characters and the closing zero, as in the other 64-element texts; longer names
    // have to be cut when the record is filled.
    WCHAR TLMName[64];
    INT nHeadImage;
    INT nLMSex;
    WCHAR TOrgName[64];
    WCHAR TDepartment[64];
    WCHAR TItemText[64];
    WCHAR TDetailText[64];
    VLSV_PHONE_INFO PhoneItem;
    LONG lReserved;
    // Carries no type or length, so sender and receiver have to agree on what it points to by
    // other means.
    void* lpData;
};

// Message 9: a memo about a call.
struct tagVLMSG_INTER_MEMO_REQUEST {
    // With default packing the one byte here is followed by three of padding, so lOrgId starts at
    // offset 4. Both sides must be compiled with the same packing to agree on that.
    BYTE eType;
    LONG lOrgId;
    LONG lDepartmentId;
    LONG lLMId;
    INT nLMType;
    LONG lPayOrgId;
    // Lands on offset 24 with default packing: one padded byte field and five 4-byte fields come
    // before it, which already is a multiple of 8.
    LONGLONG llSessionId;
    WCHAR TLMName[64];
    INT nHeadImage;
    INT nLMSex;
    WCHAR TOrgName[64];
    WCHAR TDepartment[64];
    VLSV_PHONE_INFO PhoneItem;
};

// Message 10: the record of a conference call.
struct tagVLMSG_INTER_MCR_REQUEST {
    // With default packing the fields lie at 0, 8, 12, 16, 20 and 24; the 128 characters take 256
    // bytes, which gives 280 in all. The record has no pointers, so a plain copy is complete.
    LONGLONG llCofId;
    LONG lLMOrgId;
    LONG lLMId;
    BYTE eLMType;
    LONG lPayOrgId;
    WCHAR TDescription[128];
};

// Same layout as the authentication layer's send request; handed to it unchanged.
struct tagVLMSG_SEND_SM {
    // Since the record is passed on as it stands, no field is converted on the way. Adding, moving
    // or resizing a member would shift the ones after it and the other layer would read wrong
    // values.
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LPWSTR pstrMsId;
    LPWSTR pstrReceiveMoblieNo;
    LPWSTR pstrMsgContent;
    // Says whether pstrFixedTime is to be used, so the time text has a meaning only together with
    // this flag.
    BYTE bEnableFixTime;
    LPWSTR pstrFixedTime;
    LONGLONG lToUserId;
};

// The three texts are pointers, so copying this record alone does not copy the message.
struct tagVLMSG_SHORT_MSG {
    LONGLONG llMKeyId;
    LONGLONG llOrgId;
    LONGLONG llBillOrgId;
    LPWSTR pstrSendUser;
    LPWSTR pstrSendTime;
    LPWSTR pstrMsgContent;
};

// Two 64-bit ids and nothing to free; the record can be kept by plain copy.
struct tagVLQD_NEW_TASK {
    LONGLONG llOrgId;
    LONGLONG llUserId;
};

// Strings written by the account service are BSTRs the caller frees with SysFreeString.
struct tagVLAC_ACCOUNT_SIMPLE_INFO {
    // Up to eleven strings have to be freed: the three named here and four in each of the two
    // phone records. They are typed LPWSTR but allocated as BSTRs, so the type gives no hint of
    // the release function. SysFreeString accepts null for those left empty.
    LONGLONG llUserId;
    LONGLONG curllOrgId;
    BYTE lSex;
    LPWSTR Name;
    LPWSTR Identity;
    LPWSTR RegistMobile;
    VLSV_PHONE_INFO ListenPhone;
    VLSV_PHONE_INFO DisplayPhone;
};
struct tagVLAC_PERSON_CARD {
    // Ten of the fields are strings for the caller to free; the sex and the address code are plain
    // values.
    BYTE lSex;
    LPWSTR Name;
    LPWSTR VLNumber;
    LPWSTR SubNumber;
    LPWSTR MainNumber;
    LPWSTR Department;
    LPWSTR Mobile;
    LPWSTR OfficePhone;
    LPWSTR HomePhone;
    LPWSTR Email;
    LPWSTR Address;
    LONGLONG AddressCode;
};
struct tagVLAC_ENTERPRISE_CARD {
    // Fourteen strings for the caller to free. Filling the same record a second time without
    // freeing them first loses the earlier ones.
    BYTE lSex;
    LPWSTR Name;
    LPWSTR OrgName;
    LPWSTR Department;
    LPWSTR Situation;
    LPWSTR VLNumber;
    LPWSTR SubNumber;
    LPWSTR MainNumber;
    LPWSTR Mobile;
    LPWSTR Phone;
    LPWSTR Fax;
    INT imType;
    LPWSTR IM;
    LPWSTR Email;
    LPWSTR WebSite;
    LPWSTR AddressDetail;
};

// ---- Session ------------------------------------------------------------------------------
struct IVLServiceSession : IDispatch {
    // The order of these methods is the order of the vtable. IDispatch takes slots 0 to 6, so this
    // one is slot 7; a method inserted above it would make older clients call the wrong one.
    virtual HRESULT StartServiceEngine(USHORT nType, USHORT nVersion, LONG* nRes) = 0;
    virtual HRESULT SetLogPath(BSTR pLogPath) = 0;
    virtual HRESULT StopServiceEngine(LONG nStopType) = 0;
    // The array and its entries belong to the caller. The type says which server the whole list is
    // for.
    virtual HRESULT SetServerParam(emVLSV_SERVER_TYPE nServerType, VL_SERVER_INFO_ARRAY* pServerArray) = 0;
    // The HRESULT cannot tell whether the user was accepted, only how the request itself went.
    // Acceptance or refusal arrives as a login event in OnServiceStateEvent with
    // eVLSS_STATE_RESULT_SUCCEEDED or eVLSS_STATE_RESULT_FAILED.
    virtual HRESULT Login(BSTR sUser, BSTR sPassWord, LONG nReserved) = 0;
    virtual HRESULT Logout(LONG nReserved) = 0;
    virtual HRESULT GetModelState(emVLSV_MODEL_TYPE nModelType, emVLSV_MODEL_STATE* nModelState) = 0;
    virtual HRESULT CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode) = 0;
    virtual HRESULT UpgradeCheck(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode, UINT* pnRet) = 0;
    virtual HRESULT ClientIsReady() = 0;
};
VL_DEFINE_IID(IVLServiceSession, "{4EBDF468-8F50-41F8-A702-6F5A1215FBF5}");

// Derives from IUnknown, not IDispatch, so the events start at slot 3. Sinks that know only
// IDispatch are served by the proxy further down.
struct _IVLServiceSessionEvents : IUnknown {
    virtual HRESULT OnServiceNofityEvent(LONG nNofityEventType, LONG nSubCode, VARIANT* pVarNofity,
        emVLSV_MODEL_TYPE nSrc) = 0;
    virtual HRESULT OnServiceStateEvent(LONG nStateEventType, LONG nRetCode, VARIANT* pVarState,
        emVLSV_MODEL_TYPE nSrc) = 0;
};
VL_DEFINE_IID(_IVLServiceSessionEvents, "{DFBE20A0-0061-4E01-B910-BEC7994A9DCB}");

// ---- Account ------------------------------------------------------------------------------
// S_FALSE means the value was not available.
struct IVLAccountService : IDispatch {
    // The cookie is the caller's own number. It comes back in an event's ulCookies, where it tells
    // one pending request from another.
    virtual HRESULT SwitchIdentify(LONGLONG llOrgId, UINT ulCookies) = 0;
    virtual HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* pInfo) = 0;
    virtual HRESULT GetPersonCard(tagVLAC_PERSON_CARD* pCard) = 0;
    virtual HRESULT GetEnterpriseCard(LONGLONG llOrgId, tagVLAC_ENTERPRISE_CARD* pCard) = 0;
    // The answer is in bMatched and not in the HRESULT. VARIANT_TRUE is -1, so it should be tested
    // against zero and not compared with 1.
    virtual HRESULT CheckOldPassWord(BSTR oldpassword, VARIANT_BOOL* bMatched) = 0;
    virtual HRESULT GetDefaultArea(BSTR* ppDefaultArea) = 0;
    // Two separate BSTRs, each to be freed by the caller. S_FALSE is a success code, so SUCCEEDED
    // alone does not show that there are values to use.
    virtual HRESULT GetAccAndPassword(BSTR* ppAccount, BSTR* ppPassword) = 0;
    virtual HRESULT EnCryption(BSTR sPlainText, BYTE enCrypType, BSTR* ppTextEnCryption) = 0;
};
VL_DEFINE_IID(IVLAccountService, "{0E41FE9F-6879-416A-BDF4-4AC39E40C84F}");
// Gives the id a conventional IID_ name as well, for code that does not use __uuidof. Being
// inline, it can be included in several source files without a clash.
inline constexpr IID IID_IVLAccountService = __uuidof(IVLAccountService);

struct _IVLAccountServiceEvents : IUnknown {
    // One event for all account operations; nOperatType has to be looked at before pLParam, whose
    // content is not typed here.
    virtual HRESULT OnAccountOperatResponse(ULONG nOperatType, VARIANT_BOOL bSuccess, VARIANT* pLParam,
        UINT ulCookies) = 0;
    virtual HRESULT OnAccountNotifyEvent(LONG nNofityEventType, LONG nSubCode, VARIANT* pVarNofity) = 0;
};
VL_DEFINE_IID(_IVLAccountServiceEvents, "{D02D7D4C-C276-4B7B-A483-2BDCD01357AB}");

// ---- Contacts -----------------------------------------------------------------------------
// Interface and record results travel as VARIANTs of type VT_BYREF (0x4000) alone: an
// interface carries one reference the caller releases; clearing the VARIANT releases nothing.
struct IVLContactService : IDispatch {
    // The condition goes in as a BSTR and the matches come back through pContacts under the
    // VARIANT rule above, so the caller releases the interface by hand.
    virtual HRESULT FuzzyQuery(BSTR strCondition, LONG bSearchAll, VARIANT* pContacts) = 0;
    // Despite the prefix in ppOrg, this and the next method take an ordinary VARIANT pointer and
    // the interface pointer is inside it.
    virtual HRESULT FindOrg(LONG nOrgID, VARIANT* ppOrg) = 0;
    virtual HRESULT FindDepartment(LONG nOrgID, LONG nDepartmentID, VARIANT* ppDepartment) = 0;
    virtual HRESULT FindContact(LONG nOrgID, LONG nContactId, VARIANT* pContact) = 0;
    virtual HRESULT GetEngineState(SHORT* lState) = 0;
    virtual HRESULT GetOrgs(LONG nReserved, VARIANT* pOrgs) = 0;
    virtual HRESULT FindContactByPhone(BYTE chDirect, VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects) = 0;
    // Fills the caller's CONTACT_PERSON (the telephony engine's record) from the C heap.
    virtual HRESULT FormatPhoneToContact(VLSV_PHONE_INFO* pPhone, BYTE nType, VARIANT* pContactStruct) = 0;
    virtual HRESULT ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist) = 0;
    virtual HRESULT GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID) = 0;
    virtual HRESULT GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, VARIANT* pLMPhoneInfoStruct,
        LONG* pLMServerID) = 0;
    virtual HRESULT GetAllTradeInfo(VARIANT* pvarTradeInfoArray) = 0;
    // The BSTR passes to the caller, who frees it. TradeNameToCode is the reverse lookup and
    // returns a plain number.
    virtual HRESULT TradeCodeToName(LONG nCode, BSTR* pName) = 0;
    virtual HRESULT TradeNameToCode(BSTR bstrName, LONG* pCode) = 0;
    virtual HRESULT GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode) = 0;
    // Returns the id given to the stranger, but DelStranger works by phone number, so the number
    // has to be kept if the entry is to be removed later.
    virtual HRESULT AddStranger(BSTR bstrPhone, LONG* pLMServerID) = 0;
    virtual HRESULT DelStranger(BSTR bstrPhone) = 0;
    // The strings written into pFomatPhone are task memory the caller frees.
    virtual HRESULT FindContactByInputPhone(BYTE chDirect, BSTR bstrPhone, VLSV_PHONE_INFO* pFomatPhone,
        VARIANT* pContact) = 0;
    virtual HRESULT FindSameNameContact(BSTR strName, VARIANT* pContactCollects) = 0;
    virtual HRESULT FindStrangerByPhone(BSTR bstrPhone, VARIANT* pContactCollects) = 0;
    virtual HRESULT FindContactByPhoneSp(VLSV_PHONE_INFO* pPhone, VARIANT* pContact) = 0;
    virtual HRESULT FindContactByMapID(LONG nOrgID, LONG nMapUserID, VARIANT* pContact) = 0;
    virtual HRESULT FindContactByLMID(LONG nContactId, VARIANT* pContact) = 0;
    virtual HRESULT AddNormalGroup(VARIANT* pMemberGroup) = 0;
    virtual HRESULT GetAllNormalGroup(VARIANT* pMGArray) = 0;
    virtual HRESULT ModifyNormalGroup(VARIANT* pMemberGroup) = 0;
    virtual HRESULT DelNormalGroup(BSTR strMGID) = 0;
    // Hands back the group's id as a BSTR and a separate LONG value, so both have to be prepared
    // by the caller and the id freed afterwards.
    virtual HRESULT IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal) = 0;
    virtual HRESULT FuzzyQueryNormalGroup(BSTR strCondition, VARIANT* pMGArray) = 0;
    virtual HRESULT FuzzyQueryDepartment(BSTR strCondition, VARIANT* pDepartmentCollect) = 0;
    virtual HRESULT GetAllContactByPhone(VLSV_PHONE_INFO* pPhone, VARIANT* pContactCollects) = 0;
};
VL_DEFINE_IID(IVLContactService, "{EF9A716D-6BF5-46C6-9013-7EBB5F85C982}");

// bSuccess carries the contacts application's event result (emVLCONTACT_EVENT_RESULT) itself,
// its low 16 bits, not a boolean; nOperatType is an emVLCONTACT_EVENT_TYPE. Both ends go
// through ContactResultArg and ContactResultOf.
struct _IVLContactServiceEvents : IUnknown {
    // A listener has to pass bSuccess through ContactResultOf. Comparing it with VARIANT_TRUE
    // would treat a result such as 2 as neither true nor false.
    virtual HRESULT OnContactOperatResponse(VARIANT* pContact, ULONG nOperatType, VARIANT_BOOL bSuccess,
        UINT ulCookies) = 0;
    virtual HRESULT OnDepartMentOperatResponse(VARIANT* pDepartMent, ULONG nOperatType, VARIANT_BOOL bSuccess,
        UINT ulCookies) = 0;
};
VL_DEFINE_IID(_IVLContactServiceEvents, "{C396133D-DA98-476D-B852-C0BE0AF18D38}");

// Packs a result into the 16 bits of a VARIANT_BOOL without turning it into true or false. Being
// constexpr, it is inline too and may live in a header.
constexpr VARIANT_BOOL ContactResultArg(emVLCONTACT_EVENT_RESULT result)
{
    // The mask drops the upper half and SHORT gives the rest its sign. Thus 2 stays 2, and -1
    // becomes 0xFFFF and then -1 again. Results from -32768 to 32767 survive the trip; 0x10003
    // would arrive as 3.
    return VARIANT_BOOL(SHORT(LONG(result) & 0xFFFF));
}
constexpr emVLCONTACT_EVENT_RESULT ContactResultOf(VARIANT_BOOL arg)
{
    // Widens with the sign, so a negative result comes back as the same negative number and not as
    // 65535 or the like.
    return emVLCONTACT_EVENT_RESULT(SHORT(arg));
}

// ---- Telephone ----------------------------------------------------------------------------
struct IVLTelephoneService : IDispatch {
    virtual HRESULT MakeTelephoneCall(VARIANT* pPhone, LONG* plResult) = 0;
    // Reports through two LONGs, so the answer is not in the return value.
    virtual HRESULT IsExistLineUsed(LONG* pnUsed, LONG* pbUsed) = 0;
    // Only asks the question. The answer is OnQueryMaxCallDur, and lCookie is what links it to
    // this call when several are under way.
    virtual HRESULT GetMaxCallDur(BSTR pstrCallPhoneNo, BSTR pstrCalledPhoneNo, BSTR pstrDisplayPhoneNo,
        ULONG lCookie) = 0;
    virtual HRESULT GetMaxCallDur2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone,
        VLSV_PHONE_INFO* disphone, ULONG lCookies) = 0;
    virtual HRESULT QueryPhoneMoney(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR pstrDisplayPhoneNo,
        ULONG lCookies) = 0;
    virtual HRESULT QueryPhoneMoney2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone,
        VLSV_PHONE_INFO* disphone, ULONG lCookies) = 0;
    // A SHORT, unlike the LONG results above; passing the address of a wider variable would leave
    // its upper half unset.
    virtual HRESULT GetEngineState(SHORT* lState) = 0;
};
VL_DEFINE_IID(IVLTelephoneService, "{8C11E693-3644-499E-85F8-D87929E0E6DA}");

// retCode of OnQueryMaxCallDur: whether the call may be made, and why not. Other codes count
// as no answer.
enum emVLTS_MAXCALLDUR_RESULT : SHORT {
    // Codes 1 and 2 let the call go ahead and the others listed refuse it or say why nothing is
    // known. Zero is not success here, in contrast to an HRESULT. An unlisted code such as 6
    // counts as no answer.
    eVLTS_MaxCallDur_Unlimited = 1,        // allowed without a limit
    eVLTS_MaxCallDur_Limited = 2,          // allowed for the duration given
    eVLTS_MaxCallDur_OverConsumeLimit = 3, // the monthly spending limit is used up
    eVLTS_MaxCallDur_BalanceTooLow = 4,    // personal or organisation account
    eVLTS_MaxCallDur_NoChargePolicy = 5,
    eVLTS_MaxCallDur_PhoneDisabled = 8,    // the answering phone or the outgoing number
    eVLTS_MaxCallDur_QueryFailed = 10,
};

struct _IVLTelephoneServiceEvents : IUnknown {
    virtual HRESULT OnQueryPhoneMoney(SHORT retCode, VARIANT* pMoney, ULONG ulCookies) = 0;
    // The duration matters with code 2, limited. With code 1 there is no limit to read, and with
    // the refusals no call to measure.
    virtual HRESULT OnQueryMaxCallDur(SHORT retCode, VARIANT* pMaxCallDur, ULONG ulCookies) = 0;
    virtual HRESULT OnCallTicketNotify(VARIANT* pCallTicketDetail) = 0;
};
VL_DEFINE_IID(_IVLTelephoneServiceEvents, "{403E2CEC-FE34-4066-BCBB-39994F5EEA21}");

// ---- Messages -----------------------------------------------------------------------------
struct IVLMsgService : IDispatch {
    // The cookie returns once, in OnShortMessageStatus, together with the smsId. Later reports
    // carry the smsId alone, so the sender has to remember the id that came with its cookie.
    virtual HRESULT SendShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie) = 0;
    virtual HRESULT GetShortMessageMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength,
        USHORT* puEnAndChSmsMaxLength, USHORT* puLongSmsMaxLength) = 0;
    virtual HRESULT QueryShortMsgMoney(ULONG ulCookies) = 0;
    // Takes the same packet as a single message but is answered by OnGroupShortMessageStatus, so a
    // listener has to handle both status events.
    virtual HRESULT SendGroupShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie) = 0;
};
VL_DEFINE_IID(IVLMsgService, "{7122DA60-27BB-40E4-BF87-1D398A78D63B}");

struct _IVLMsgServiceEvents : IUnknown {
    virtual HRESULT OnQueryShortMessageMoney(SHORT retCode, VARIANT* pMoney, ULONG ulCookies) = 0;
    // Has no cookie, so it can be matched to a message only through the smsId. As in any COM call
    // the BSTRs stay the sender's, and a listener copies what it wants to keep.
    virtual HRESULT OnShortMessageReport(BSTR smsId, BYTE Status, BSTR report, BSTR sToMobile) = 0;
    virtual HRESULT OnShortMessageStatus(BSTR smsId, ULONG retCode, BSTR sendTime, BSTR illegalStr,
        ULONG lCookie) = 0;
    // nMsgType tells which record pMsg points to and must be tested before the pointer is used.
    // OnInternalMessage works the same way but adds a cookie.
    virtual HRESULT OnMessage(LONG nMsgType, VARIANT* pMsg) = 0;
    virtual HRESULT OnInternalMessage(LONG nMsgType, VARIANT* pInternalMsg, ULONG ulCookies) = 0;
    virtual HRESULT OnGroupShortMessageStatus(BSTR smsId, ULONG retCode, BSTR sendTime, BSTR illegalStr,
        ULONG lCookie) = 0;
    virtual HRESULT OnShortMessageTmpReport(BSTR smsId, BYTE Status, BSTR sToMobile) = 0;
    virtual HRESULT OnOperSynMsgPush(INT nMsgType, LONGLONG llOrgId, BYTE bResend) = 0;
};
VL_DEFINE_IID(_IVLMsgServiceEvents, "{ADDD6FB0-6DD3-4957-B6EC-6B7009F33A07}");

// ---- Phone-number locale -----------------------------------------------------------------
struct IVLPNLocaleService : IDispatch {
    // The caller frees the BSTR put into ppLocale. The answer is ready on return, so lCookie is
    // not needed to wait for it.
    virtual HRESULT GetPhoneLocale(BSTR sPhoneNumber, BSTR* ppLocale, BYTE* bAsync, ULONG lCookie) = 0;
    virtual HRESULT GetPhoneLocale2(VLSV_PHONE_INFO* pPhone, BSTR* ppLocale, BYTE* bAsync, ULONG lCookie) = 0;
};
VL_DEFINE_IID(IVLPNLocaleService, "{B7A86599-37E3-424E-9E2A-EC6A97292078}");

// Declared for its listeners; every answer is given at once, so it is never fired.
struct _IVLPNLocaleServiceEvents : IUnknown {
    virtual HRESULT OnPhoneLocaleResponse(VARIANT_BOOL bSuccess, BSTR pLocale, ULONG lCookies) = 0;
};
VL_DEFINE_IID(_IVLPNLocaleServiceEvents, "{B6FDEEE3-C08E-4F0C-B2E4-EAF6820785F0}");

// ---- Bus and monitor ----------------------------------------------------------------------
struct IVLDIOBusService : IDispatch {
    // nMsgType must fit the record in pMsg, and the sender keeps that record alive until the call
    // returns. nRes is a second result beside the HRESULT.
    virtual HRESULT BroadCastMsg(emVLSV_MODEL_TYPE nSrc, emVLSV_MODEL_TYPE nDes, LONG nMsgType, VARIANT* pMsg,
        ULONG lCookie, LONG* nRes) = 0;
};
VL_DEFINE_IID(IVLDIOBusService, "{6C924100-6258-4426-9B45-B37C20DA26F2}");

struct IVLMonitorService : IDispatch {
    virtual HRESULT PutMsg2MonitorService(emVLSV_MODEL_TYPE nSrcModel, emVLSV_MONITOR_LEVEL nLevel,
        BSTR sContent) = 0;
    virtual HRESULT GetHook2ServiceCount(LONG* nMainService, LONG* nContactService, LONG* nAccountService,
        LONG* nTelePhoneService, LONG* nMessageService, LONG* nPhoneNoLocaleService, LONG* nDIOBusService,
        LONG* nMonitorService) = 0;
    // This and SetMonitorModel change the filter of the one monitor object they are called on.
    virtual HRESULT SetMonitorLevel(emVLSV_MONITOR_LEVEL nLevel) = 0;
    virtual HRESULT SetMonitorModel(emVLSV_MODEL_TYPE nSrcModel) = 0;
};
VL_DEFINE_IID(IVLMonitorService, "{8C4913DE-7570-4250-A619-3AB4023A63DB}");

struct _IVLMonitorServiceEvents : IUnknown {
    // The level arrives as a USHORT and the model as a LONG, so a listener casts both back to
    // their enumerations.
    virtual HRESULT OnMonitorMessage(LONG nSrcModel, USHORT nLevel, BSTR sContent) = 0;
};
VL_DEFINE_IID(_IVLMonitorServiceEvents, "{C134D4BE-B4A0-4AE4-A234-13DCC6E4CF49}");

// ---- Late binding of the events ------------------------------------------------------------
// The event interfaces' member tables (DISPIDs from 1 in slot order) and their dispatch
// proxies: a sink that speaks only IDispatch (an IDispEventImpl with a sink map) hears the
// events through Invoke; vtable sinks are called directly.
inline constexpr const IID& DIID__IVLServiceSessionEvents = __uuidof(_IVLServiceSessionEvents);
// References to the interface's own id, not copies, so the DIID_ name and __uuidof cannot drift
// apart. Sink maps written in the usual ATL style expect such a name.
inline constexpr const IID& DIID__IVLAccountServiceEvents = __uuidof(_IVLAccountServiceEvents);
inline constexpr const IID& DIID__IVLContactServiceEvents = __uuidof(_IVLContactServiceEvents);
inline constexpr const IID& DIID__IVLTelephoneServiceEvents = __uuidof(_IVLTelephoneServiceEvents);
inline constexpr const IID& DIID__IVLMsgServiceEvents = __uuidof(_IVLMsgServiceEvents);
inline constexpr const IID& DIID__IVLPNLocaleServiceEvents = __uuidof(_IVLPNLocaleServiceEvents);
inline constexpr const IID& DIID__IVLMonitorServiceEvents = __uuidof(_IVLMonitorServiceEvents);

// Each row lists a method's DISPID and its argument types in declared order. They have to follow
// the interface by hand: nSrc is an enumeration over INT and so travels as VT_I4. Renumbering a
// row would break sinks that bind by DISPID.
VL_DISP_TABLE(_IVLServiceSessionEvents,
    VL_DISP_METHOD(1, _IVLServiceSessionEvents, OnServiceNofityEvent, VT_I4, VT_I4, VT_BYREF | VT_VARIANT, VT_I4),
    VL_DISP_METHOD(2, _IVLServiceSessionEvents, OnServiceStateEvent, VT_I4, VT_I4, VT_BYREF | VT_VARIANT, VT_I4));
// Stands in for a sink that lacks the vtable interface. Each override passes on its arguments
// unchanged; the DISPID is not among them, so the numbers and types have to come from the table
// above. An event added to the interface needs an override here too, or the proxy stays abstract.
VL_BEGIN_DISPATCH_PROXY(_IVLServiceSessionEvents)
    HRESULT OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        return Fire<&_IVLServiceSessionEvents::OnServiceNofityEvent>(type, code, v, src);
    }
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        return Fire<&_IVLServiceSessionEvents::OnServiceStateEvent>(type, code, v, src);
    }
VL_END_DISPATCH_PROXY();

// The types mirror the C++ widths: ULONG is VT_UI4 while UINT is VT_UINT. A sink's declared types
// should agree with them.
VL_DISP_TABLE(_IVLAccountServiceEvents,
    VL_DISP_METHOD(1, _IVLAccountServiceEvents, OnAccountOperatResponse, VT_UI4, VT_BOOL, VT_BYREF | VT_VARIANT,
        VT_UINT),
    VL_DISP_METHOD(2, _IVLAccountServiceEvents, OnAccountNotifyEvent, VT_I4, VT_I4, VT_BYREF | VT_VARIANT));
VL_BEGIN_DISPATCH_PROXY(_IVLAccountServiceEvents)
    HRESULT OnAccountOperatResponse(ULONG type, VARIANT_BOOL success, VARIANT* v, UINT cookies) override
    {
        return Fire<&_IVLAccountServiceEvents::OnAccountOperatResponse>(type, success, v, cookies);
    }
    HRESULT OnAccountNotifyEvent(LONG type, LONG code, VARIANT* v) override
    {
        return Fire<&_IVLAccountServiceEvents::OnAccountNotifyEvent>(type, code, v);
    }
VL_END_DISPATCH_PROXY();

// bSuccess is carried as the 16-bit value it is, not made a boolean on the way.
VL_DISP_TABLE(_IVLContactServiceEvents,
    VL_DISP_METHOD(1, _IVLContactServiceEvents, OnContactOperatResponse, VT_BYREF | VT_VARIANT, VT_UI4, VT_BOOL,
        VT_UINT),
    VL_DISP_METHOD(2, _IVLContactServiceEvents, OnDepartMentOperatResponse, VT_BYREF | VT_VARIANT, VT_UI4, VT_BOOL,
        VT_UINT));
// The success argument is forwarded as it came, so a late-bound sink sees the same packed result
// as a vtable sink and unpacks it the same way.
VL_BEGIN_DISPATCH_PROXY(_IVLContactServiceEvents)
    HRESULT OnContactOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL success, UINT cookies) override
    {
        return Fire<&_IVLContactServiceEvents::OnContactOperatResponse>(v, type, success, cookies);
    }
    HRESULT OnDepartMentOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL success, UINT cookies) override
    {
        return Fire<&_IVLContactServiceEvents::OnDepartMentOperatResponse>(v, type, success, cookies);
    }
VL_END_DISPATCH_PROXY();

// The SHORT return codes are VT_I2. The ticket event has no cookie column, since it is not the
// answer to a question.
VL_DISP_TABLE(_IVLTelephoneServiceEvents,
    VL_DISP_METHOD(1, _IVLTelephoneServiceEvents, OnQueryPhoneMoney, VT_I2, VT_BYREF | VT_VARIANT, VT_UI4),
    VL_DISP_METHOD(2, _IVLTelephoneServiceEvents, OnQueryMaxCallDur, VT_I2, VT_BYREF | VT_VARIANT, VT_UI4),
    VL_DISP_METHOD(3, _IVLTelephoneServiceEvents, OnCallTicketNotify, VT_BYREF | VT_VARIANT));
VL_BEGIN_DISPATCH_PROXY(_IVLTelephoneServiceEvents)
    HRESULT OnQueryPhoneMoney(SHORT code, VARIANT* money, ULONG cookies) override
    {
        return Fire<&_IVLTelephoneServiceEvents::OnQueryPhoneMoney>(code, money, cookies);
    }
    HRESULT OnQueryMaxCallDur(SHORT code, VARIANT* duration, ULONG cookies) override
    {
        return Fire<&_IVLTelephoneServiceEvents::OnQueryMaxCallDur>(code, duration, cookies);
    }
    HRESULT OnCallTicketNotify(VARIANT* ticket) override
    {
        // Passes the pointer alone, so the ticket data must stay valid until the sink has
        // returned.
        return Fire<&_IVLTelephoneServiceEvents::OnCallTicketNotify>(ticket);
    }
VL_END_DISPATCH_PROXY();

// The DISPID follows the slot order: row 8, OnOperSynMsgPush, is slot 10, since IUnknown takes 0
// to 2. Its organisation id is sent as VT_I8 to keep all 64 bits, and its INT type as VT_INT where
// the LONG ones use VT_I4.
VL_DISP_TABLE(_IVLMsgServiceEvents,
    VL_DISP_METHOD(1, _IVLMsgServiceEvents, OnQueryShortMessageMoney, VT_I2, VT_BYREF | VT_VARIANT, VT_UI4),
    VL_DISP_METHOD(2, _IVLMsgServiceEvents, OnShortMessageReport, VT_BSTR, VT_UI1, VT_BSTR, VT_BSTR),
    VL_DISP_METHOD(3, _IVLMsgServiceEvents, OnShortMessageStatus, VT_BSTR, VT_UI4, VT_BSTR, VT_BSTR, VT_UI4),
    VL_DISP_METHOD(4, _IVLMsgServiceEvents, OnMessage, VT_I4, VT_BYREF | VT_VARIANT),
    VL_DISP_METHOD(5, _IVLMsgServiceEvents, OnInternalMessage, VT_I4, VT_BYREF | VT_VARIANT, VT_UI4),
    VL_DISP_METHOD(6, _IVLMsgServiceEvents, OnGroupShortMessageStatus, VT_BSTR, VT_UI4, VT_BSTR, VT_BSTR, VT_UI4),
    VL_DISP_METHOD(7, _IVLMsgServiceEvents, OnShortMessageTmpReport, VT_BSTR, VT_UI1, VT_BSTR),
    VL_DISP_METHOD(8, _IVLMsgServiceEvents, OnOperSynMsgPush, VT_INT, VT_I8, VT_UI1));
// Eight overrides for the eight rows above. The argument order has to match as well as the types,
// since several events take neighbouring BSTRs that could be swapped without a compile error.
VL_BEGIN_DISPATCH_PROXY(_IVLMsgServiceEvents)
    HRESULT OnQueryShortMessageMoney(SHORT code, VARIANT* money, ULONG cookies) override
    {
        return Fire<&_IVLMsgServiceEvents::OnQueryShortMessageMoney>(code, money, cookies);
    }
    HRESULT OnShortMessageReport(BSTR id, BYTE status, BSTR report, BSTR to) override
    {
        return Fire<&_IVLMsgServiceEvents::OnShortMessageReport>(id, status, report, to);
    }
    HRESULT OnShortMessageStatus(BSTR id, ULONG code, BSTR time, BSTR illegal, ULONG cookie) override
    {
        return Fire<&_IVLMsgServiceEvents::OnShortMessageStatus>(id, code, time, illegal, cookie);
    }
    HRESULT OnMessage(LONG type, VARIANT* msg) override { return Fire<&_IVLMsgServiceEvents::OnMessage>(type, msg); }
    HRESULT OnInternalMessage(LONG type, VARIANT* msg, ULONG cookies) override
    {
        return Fire<&_IVLMsgServiceEvents::OnInternalMessage>(type, msg, cookies);
    }
    HRESULT OnGroupShortMessageStatus(BSTR id, ULONG code, BSTR time, BSTR illegal, ULONG cookie) override
    {
        return Fire<&_IVLMsgServiceEvents::OnGroupShortMessageStatus>(id, code, time, illegal, cookie);
    }
    HRESULT OnShortMessageTmpReport(BSTR id, BYTE status, BSTR to) override
    {
        return Fire<&_IVLMsgServiceEvents::OnShortMessageTmpReport>(id, status, to);
    }
    HRESULT OnOperSynMsgPush(INT type, LONGLONG org, BYTE resend) override
    {
        return Fire<&_IVLMsgServiceEvents::OnOperSynMsgPush>(type, org, resend);
    }
VL_END_DISPATCH_PROXY();

// Keeps late-bound listeners of this interface supported in the same way as those of the others.
VL_DISP_TABLE(_IVLPNLocaleServiceEvents,
    VL_DISP_METHOD(1, _IVLPNLocaleServiceEvents, OnPhoneLocaleResponse, VT_BOOL, VT_BSTR, VT_UI4));
VL_BEGIN_DISPATCH_PROXY(_IVLPNLocaleServiceEvents)
    HRESULT OnPhoneLocaleResponse(VARIANT_BOOL success, BSTR locale, ULONG cookies) override
    {
        return Fire<&_IVLPNLocaleServiceEvents::OnPhoneLocaleResponse>(success, locale, cookies);
    }
VL_END_DISPATCH_PROXY();

// The level is declared VT_UI2 to match the USHORT in the interface, although the enumeration
// behind it is an INT; its values 0 to 2 fit easily.
VL_DISP_TABLE(_IVLMonitorServiceEvents,
    VL_DISP_METHOD(1, _IVLMonitorServiceEvents, OnMonitorMessage, VT_I4, VT_UI2, VT_BSTR));
// The text is passed on as the BSTR it already is, and it remains the property of the code that
// fires the event.
VL_BEGIN_DISPATCH_PROXY(_IVLMonitorServiceEvents)
    HRESULT OnMonitorMessage(LONG model, USHORT level, BSTR text) override
    {
        return Fire<&_IVLMonitorServiceEvents::OnMonitorMessage>(model, level, text);
    }
VL_END_DISPATCH_PROXY();
