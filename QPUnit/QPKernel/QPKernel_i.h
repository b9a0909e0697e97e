// Type library QPKernelLib: the telephony engine. The service manager drives it through
// IQPServer; the call windows and the quick-dial server place and follow calls through
// IQPCall and IQPMonitor; the engine asks its host for contacts, money and configuration
// through _IQPServerEvents and reports call progress through _IQPCallEvents.
//
// Records are plain structures passed between separately built modules of one process.
// Narrow texts are zero-terminated UTF-8; wide texts are zero-terminated wchar_t strings.
// A record handed into an operation belongs to the caller and is valid only during the
// call. Texts the engine hands out inside a record are valid as the method that hands them
// out says. Records travelling in an event argument are "pointer VARIANTs": type word
// exactly 0x4000 and the record's address in byref, valid only during the event.
#pragma once

#include "com/com.h"

#include <cstdlib>


VL_DEFINE_GUID(LIBID_QPKernelLib, "{F8F1AA06-2E65-4031-9A84-CF25D5B23F1E}");
VL_DEFINE_GUID(CLSID_QPEngine, "{F7EBBFB4-8E51-4B14-8B40-623A975082DA}");
VL_DEFINE_GUID(APPID_QPKernel, "{B248B1D8-4A27-489C-BCB6-B4D22BFB083F}");

enum emQPEngineState : SHORT {
    eQPEngineConnected = 1,      // logged in to the Xrc server
    eQPEngineStopped = 2,        // initial state; after StopProto
    eQPEngineStarted = 3,        // started, not connected
    eQPEngineConnecting = 4,     // login posted, answer pending
    eQPEngineConnectFailed = 5,  // the login failed
    eQPEngineLoginConflict = 6,  // the account logged in elsewhere
    eQPEngineIVRInUse = 7,       // logged in; the platform's IVR is in use
    eQPEngineNetInterrupted = 8, // the link to the platform broke
};

// A call session's state as GetSessionState, SESSION_INFO.state and OnStateEvent give it.
// Session 0 is the seat's own leg.
enum emQPSessionState : INT {
    eQPNoSession = -1, // GetSessionState of a session the engine does not know
    eQPIdle = 0,
    eQPInComing = 1,
    eQPOutCalling = 2,
    eQPRingBack = 3,
    eQPTalking = 4,
    eQPUserHold = 5,
    eQPConfTalk = 6,
    eQPConfListen = 7,
    eQPHook = 8,  // hung up
    eQPEnded = 9, // the seat's calls are over; the call windows also mark a session given up with it
};

// A call-control action: what the engine's action thread asks the platform to do, and the
// lReserved word of _IQPCallEvents::OnActionReturn that answers it.
enum emQPActionType : INT {
    eActLoginXrc = 0,
    eActDialSeat = 2,
    eActHookSeat = 3,
    eActDialUser = 4,
    eActHookUser = 5,
    eActHoldUser = 6,
    eActStartCallRec = 8,
    eActStopCallRec = 9,
    eActAcceptUser = 10,
    eActSendDTMF = 12,
    eActSeatJoinConf = 13,
    eActSeatLeaveConf = 14,
    eActUserJoinConf = 15,
    eActSetConfUser = 16,
    eActConfToTalk = 17,
    eActStartConfRec = 21,
    eActStopConfRec = 22,
    eActCallInTransfer = 24,
    eActTransferDecide = 25,
};

// OnActionReturn's nActionResult: the engine's library result of the action. 0 the platform
// answered (its result in nRes); 6 no answer in time; the others the library's failures.
enum emQPActionResult : LONG {
    eQPAction_Answered = 0,
    eQPAction_ExecutionFailed = 1, // also the library's send error
    eQPAction_ParameterError = 2,
    eQPAction_StateError = 3,
    eQPAction_MemoryError = 4,
    eQPAction_NetworkError = 5,
    eQPAction_TimedOut = 6,
    eQPAction_LengthError = 7,
    eQPAction_SessionUnknown = 100, // the platform no longer knows the seat's session
    eQPAction_DataExists = 101,
    eQPAction_Exception = 998,
    eQPAction_NoAnswer = 999,
};

// OnStateEvent's aEventType: the platform's event that moved the state (the windows read one).
enum emQPStateEventType : INT {
    eQPStateEvent_SeatRingBack = 20,
};

// OnOtherEvent's events as the call windows read them (their source dropped): the platform's
// record id of a call (value the session, detail the id), and the platform's news.
enum emQPOtherEvent : LONG {
    eQPOtherRecordId = 1,
    eQPOtherConfClose = 26,
    eQPOtherLoginConflict = 31,
    eQPOtherNetInterrupt = 32,
    eQPOtherIVRStateChange = 33,
};

// OnOtherEvent's source: a host's message sent through SendQPUIMessage, or else the platform.
enum emQPOtherSource : ULONG {
    eQPSourceHostMessage = 3,
};

// OnActionReturn's nRes when nActionResult is 0 (the platform answered); any other value is
// a failure.
enum emQPPlatformResult : USHORT {
    eQPPlatform_Succeeded = 1,
    eQPPlatform_LinesFull = 2, // too many lines in use
    eQPPlatform_ExecutionFailed = 3,
};

// IQPCall::CreateSession's result, with what its detail word holds.
enum emQPCreateSessionResult : LONG {
    eQPCreateSession_Created = 0,      // detail 0
    eQPCreateSession_NotConnected = 1, // detail: the engine's state (emQPEngineState)
    eQPCreateSession_Busy = 2,         // detail: the id of the session still being set up
    eQPCreateSession_LinesFull = 3,    // detail 5
};

// IQPServer::MakeTelephoneCall's result (the service manager hands it on unchanged).
enum emQPMakeCallResult : LONG {
    eQPMakeCall_Opened = 0,      // the call window opens and dials
    eQPMakeCall_NotRunning = 1,  // the engine is neither connected nor in IVR use
    eQPMakeCall_NoParty = 2,
    eQPMakeCall_LinesFull = 3,
};

// ---- Records ------------------------------------------------------------------------------

// A telephone number in parts.
struct PHONE_INFO {
    INT nPhoneType = 0; // emPHONE_DETAIL_TYPE for a contact's phone, emPHONE_NUMBER_TYPE after analysis
    LPSTR pstrCountry = nullptr;
    LPSTR pstrArea = nullptr;
    LPSTR pstrPhone = nullptr;
    LPSTR pstrExtend = nullptr;
};

struct PHONE_ARRAY {
    INT nPhoneCount = 0;
    PHONE_INFO* pPhone = nullptr;
};

// Which side of a call a party is.
enum emQPWhoIsCall : UINT {
    eQPOwnSide = 0, // the seat
    eQPRemoteParty = 1, // as is any other value
};

// One party of a call as the call windows show it.
struct CALL_PARTY_INFO {
    UINT uContactPersonID = 0;
    LONGLONG uOrgID = 0;
    UINT uHeadImageID = 0;
    UINT uWhoIsCall = 0; // an emQPWhoIsCall
    INT nContactType = 0; // 0 a stranger
    LPWSTR pstrOrgName = nullptr;
    LPWSTR pstrDepartment = nullptr;
    LPWSTR pstrLocate = nullptr;
    LPWSTR pstrUsr = nullptr;
    PHONE_INFO* pPhone = nullptr;
    INT nDefaultPhoneNum = 0;
    PHONE_ARRAY* pPhoneArray = nullptr;
};

struct CALL_PARTY_ARRAY {
    INT iMakeType = 0;  // 0 a single call, otherwise a multi-party call
    LONG nReserved = 0; // the engine's session id of an incoming-call window, otherwise 0
    INT nCallPartyCount = 0;
    CALL_PARTY_INFO* pCallPartyInfo = nullptr;
};

// One callee of IQPCall::StartDial.
struct MAKE_CALL_INFO {
    LONG iSessionID = 0; // from IQPCall::CreateSession
    LONGLONG nOrgId = 0;
    UINT uContactPersonID = 0;
    LONG uMaxDur = 0; // the platform receives its low 16 bits
    INT nContactType = 0;
    LPWSTR pstrContactPersonName = nullptr;
    PHONE_INFO* pPhone = nullptr;
};

enum emQPDialType : USHORT {
    eQPDialNormal = 0,
    eQPDialQuick = 1, // a quick-dial task's call
};

struct MAKE_CALL_ARRAY {
    INT iMakeType = 0;     // non-zero: callees are dialled one after the other into a conference
    USHORT usDialType = 0; // an emQPDialType
    INT nMakeCallCount = 0;
    MAKE_CALL_INFO* pMakeCallInfo = nullptr;
};

// CALL_TICKET::nCDRType, the platform's ticket type: the two that the call records tell
// apart; any other is an outgoing call.
enum emQPCDRType : USHORT { eQPCDR_Unknown = 0, eQPCDR_Incoming = 1 };

// The call-detail record of a finished call.
struct CALL_TICKET {
    LONGLONG llOrgId = 0;
    UINT uContactPersonID = 0;
    INT nContactType = 0;
    LPWSTR pstrContactPersonName = nullptr;
    PHONE_INFO Phone;              // the remote party's number
    LPSTR pstrSeatPhone = nullptr; // the seat number as the platform reports it
    LPSTR pstrOutPhone = nullptr;  // the seat phone as the platform reports it
    LPSTR pstrBeginTime = nullptr;
    LPSTR pstrCallDur = nullptr;
    UINT uRID = 0;
    BYTE cDirect = 0;  // 'O' outgoing, 'I' incoming
    INT iMakeType = 0; // 0 single call, 1 multi-party member, 2 a call to the seat's own number
    INT bRecord = 0;
    LPSTR pstrDescription = nullptr; // the platform's call result
    USHORT nCDRType = 0;
    LONGLONG nConfId = 0;
};

// One session as IQPMonitor::GetAllSession reports it.
struct SESSION_INFO {
    LONG nSessionID = 0;
    INT state = 0; // 0-8
    USHORT nCallID = 0xFFFF;
    USHORT nCDRType = 0;
    BYTE cDirect = 0;
    USHORT bRec = 0;
    USHORT bSeatHook = 0;
    LONG nRID = 0;
    LONGLONG nConfId = 0;
    USHORT nConfRec = 0;
    LPSTR strTAccount = nullptr; // the account, or the marker "pCurrent" / "Meeting"
    LPSTR strCallTime = nullptr;
    LPSTR strRingBackTime = nullptr;
    LPSTR strSeatAnswerTime = nullptr;
    LPSTR strUserAnswerTime = nullptr;
    LPSTR strUserPhone = nullptr;
    LPSTR strSeatPhone = nullptr;
    LPSTR strSeatNum = nullptr;
    LPSTR strCallRes = nullptr;
    LPSTR strCallDur = nullptr;
    LPSTR strCorpName = nullptr;
};

// pSessionInfo is one block from the task allocator, texts included; the caller frees it
// with one CoTaskMemFree.
struct SESSION_ARRAY {
    INT nSessionCount = 0;
    SESSION_INFO* pSessionInfo = nullptr;
};

// What the host fills for QueryContactPersonFromPhone. The filler allocates the texts,
// the phone array, its entries and their texts with malloc; the receiver frees them with free
// (QPKernel_records.h).
struct CONTACT_PERSON {
    LONGLONG uOrgID = 0;
    UINT uContactPersonID = 0;
    UINT uDepartmentID = 0;
    UINT uHeadImageID = 0;
    INT nContactType = 0; // 0: not found
    INT uSort = 0;
    LPWSTR pstrDepartment = nullptr;
    LPWSTR pstrUsr = nullptr;
    INT nDefaultPhoneNum = 0;
    PHONE_ARRAY* pPhoneArray = nullptr;
};

struct CONTACT_PERSON_ARRAY {
    INT nContactPersonCount = 0;
    CONTACT_PERSON* pContactPerson = nullptr;
};

struct DEPARTMENT {
    UINT uDepartmentID = 0;
    UINT uParentID = 0;
    LONGLONG uOrgID = 0;
    INT uSort = 0;
    LPWSTR pstrDepartment = nullptr;
};

struct DEPARTMENT_ARRAY {
    INT nDepartmentCount = 0;
    DEPARTMENT* pDepartment = nullptr;
};

struct ORGANIZATION {
    LONGLONG uOrgID = 0;
    LPWSTR pstrOrganization = nullptr;
};

struct ORGANIZATION_ARRAY {
    INT nOrganizationCount = 0;
    ORGANIZATION* pOrganization = nullptr;
};

// The argument of IQPServer::ConnectServer. A null text keeps the engine's stored copy.
struct QPENGINE_INIT_PARAM {
    LPSTR pstrUsr = nullptr; // Xrc login id
    LPSTR pstrPsw = nullptr; // Xrc password
    LONGLONG XRCServerID = 0;
    PHONE_INFO CallingPartyPhone; // the seat's answering phone
    PHONE_INFO DisplayPhone;      // the number shown to callees
};

// ---- Interfaces ---------------------------------------------------------------------------
// Methods answer S_OK (0) when done and S_FALSE (1) when they refuse; results travel in
// out-parameters.

struct IQPServer : IDispatch {
    virtual HRESULT StartProto(USHORT nProto) = 0;
    virtual HRESULT StopProto() = 0;
    virtual HRESULT ConnectServer(QPENGINE_INIT_PARAM pInitParam, LONG* plResult) = 0;
    virtual HRESULT DisConnectServer() = 0;
    virtual HRESULT GetQPEngineState(SHORT* pVal) = 0;
    virtual HRESULT MakeTelephoneCall(CALL_PARTY_ARRAY Phone, LONG* plResult) = 0;
    virtual HRESULT PostAllOrg(ORGANIZATION_ARRAY OrgArray) = 0;
    virtual HRESULT PostAllDepartment(DEPARTMENT_ARRAY DepartmentArray) = 0;
    virtual HRESULT PostAllContactPerson(CONTACT_PERSON_ARRAY ContactPersonArray) = 0;
    virtual HRESULT SwitchCallingParty(PHONE_INFO Phone) = 0;
    virtual HRESULT SwitchDisplayPhone(PHONE_INFO Phone) = 0;
    virtual HRESULT SendQPUIMessage(INT msg, VARIANT* pvar, LONG reserved) = 0;
    virtual HRESULT IsLineUsed(LONG* pnUsed, INT* pbUsed) = 0;
    virtual HRESULT GetNetSpeek(LPSTR strIp, USHORT nPort, ULONG* pnSpeek) = 0;
    virtual HRESULT SetLogPath(LPSTR strPath) = 0;
};
VL_DEFINE_IID(IQPServer, "{ED179D0A-9AE5-4E87-8625-A1DBC89B4792}");
inline constexpr IID IID_IQPServer = __uuidof(IQPServer);

struct IQPCall : IDispatch {
    virtual HRESULT CreateSession(LONG* pSessionID, LONG* pDetailState, LONG* retValue) = 0;
    virtual HRESULT CloseSession(LONG aSessionID) = 0;
    virtual HRESULT GetMaxCallLine(LONG* plMaxCallLine) = 0;
    virtual HRESULT GetFreeLine(LONG* plFreeLine) = 0;
    virtual HRESULT StartDial(MAKE_CALL_ARRAY MakeCallArray) = 0;
    virtual HRESULT Hook(LONG aSessionID) = 0;
    virtual HRESULT Keep(LONG aSessionID) = 0;
    virtual HRESULT Accept(LONG aSessionID) = 0;
    virtual HRESULT ChangeUserTalkMode(LONG aSessionID, INT mode) = 0;
    virtual HRESULT ChangeUserConfState(LONG aSessionID, INT state) = 0;
    virtual HRESULT TalkRecordStart(LONG aSessionID) = 0;
    virtual HRESULT TalkRecordStop(LONG aSessionID) = 0;
    virtual HRESULT ConfRecordStart() = 0;
    virtual HRESULT ConfRecordStop() = 0;
    virtual HRESULT PlayRecord(LONG aSessionID) = 0;
    virtual HRESULT SendDTMF(LONG aSessionID, LPSTR pDTMF) = 0;
    virtual HRESULT TranslatePhoneNumber(UINT aTo, PHONE_INFO* pPhone, VARIANT* pStrVar) = 0;
    // The texts written into the record are the engine's copies, valid until the calling
    // thread's next GetSessionDetailInfo or the end of the engine.
    virtual HRESULT GetSessionDetailInfo(LONG aSessionID, CALL_TICKET* pCallTicketInfo) = 0;
    virtual HRESULT CallInTransfer(LONG aSession, PHONE_INFO* pSrcPhone, PHONE_INFO* pDestPhone, LPSTR pType) = 0;
    virtual HRESULT TransferDecide(LONG aSession, LPSTR pType) = 0;
    virtual HRESULT GetSessionState(LONG aSessionID, LONG* nState) = 0;
};
VL_DEFINE_IID(IQPCall, "{4DD45DCB-4D26-471C-8900-D01F86B10D6A}");
inline constexpr IID IID_IQPCall = __uuidof(IQPCall);

// Each method hands the request to the host as the _IQPServerEvents event of the same name.
struct IContactPerson : IDispatch {
    virtual HRESULT GetAllContactPerson(LONGLONG nOrgId, CONTACT_PERSON_ARRAY* pArray, LONG reserved) = 0;
    virtual HRESULT GetAllDepartment(LONGLONG nOrgId, DEPARTMENT_ARRAY* pArray, LONG reserved) = 0;
    virtual HRESULT GetAllOrganization(ORGANIZATION_ARRAY* pArray, LONG reserved) = 0;
    virtual HRESULT DisplayContactPersonDetail(LONGLONG nOrgId, UINT nContactPersonID, LONG reserved) = 0;
    virtual HRESULT QueryContactPersonFromPhone(BYTE chDirect, PHONE_INFO* pPhone, CONTACT_PERSON* pContact,
        LONG reserved) = 0;
    virtual HRESULT QueryLocateFromPhone(PHONE_INFO* pPhone, LPWSTR* ppLocate, LONG reserved) = 0;
};
VL_DEFINE_IID(IContactPerson, "{E4CB9EED-0E07-486A-93A0-610EF07E1DDC}");
inline constexpr IID IID_IContactPerson = __uuidof(IContactPerson);

struct IUserInfor : IDispatch {
    virtual HRESULT DisplayUserDetail() = 0;
    virtual HRESULT IsEnoughMoney(PHONE_INFO* pPhone, LONG* pnMaxDur, VARIANT_BOOL* pbEnoughMoney, LONG reserved) = 0;
    virtual HRESULT GetCallingPartyPhone(PHONE_ARRAY* pArray, INT* plDefaultIndex, LONG reserved) = 0;
    virtual HRESULT SendCBMessage(UINT msg, VARIANT* pvar, LONG reserved) = 0;
    virtual HRESULT GetUserConfigure(UINT nConfType, VARIANT* pvar) = 0;
    virtual HRESULT SetUserConfigure(UINT nConfType, VARIANT* pvar) = 0;
};
// Our own id: this interface has none of its own elsewhere.
VL_DEFINE_IID(IUserInfor, "{A901A901-CB26-48AE-AB67-8388372F896C}");
inline constexpr IID IID_IUserInfor = __uuidof(IUserInfor);

// The engine's own entry points for its action thread and its call-control event module.
// pvar is a pointer VARIANT to the engine's internal result / event record.
struct IQPProtoStub : IDispatch {
    virtual HRESULT ProcessActionResponse(VARIANT* pvar) = 0;
    virtual HRESULT ProcessEvent(VARIANT* pvar) = 0;
};
VL_DEFINE_IID(IQPProtoStub, "{F1C358B1-9402-4B3F-820C-A6FE8BC416ED}");
inline constexpr IID IID_IQPProtoStub = __uuidof(IQPProtoStub);

struct IQPMonitor : IDispatch {
    virtual HRESULT GetAllSession(SESSION_ARRAY* pSessionArray) = 0;
};
VL_DEFINE_IID(IQPMonitor, "{E40C234A-D20C-457F-89AB-2CAF4B692B9F}");
inline constexpr IID IID_IQPMonitor = __uuidof(IQPMonitor);

// ---- Events -------------------------------------------------------------------------------
// Fired to every connected sink in connection order; the status of a firing is the last
// sink's result, 0 when none is connected. Methods are in DISPID order ([n]). A "pointer"
// argument is a VARIANT of type 0x4000 holding the record's address.

struct _IQPServerEvents : IUnknown {
    virtual HRESULT GetAllContactPerson(LONGLONG nOrgId, VARIANT pContactPersonArray, LONG reserved) = 0; // [1]
    virtual HRESULT GetAllDepartment(LONGLONG nOrgId, VARIANT pDepartmentArray, LONG reserved) = 0;       // [2]
    virtual HRESULT GetAllOrganization(VARIANT pOrganizationArray, LONG reserved) = 0;                    // [3]
    // pCallingPartyPhone points at a PHONE_ARRAY.
    virtual HRESULT GetCallingPartyPhone(VARIANT pCallingPartyPhone, LONG* pDefaultIndex, LONG reserved) = 0; // [4]
    virtual HRESULT IsEnoughMoney(VARIANT pSeatPhone, VARIANT pUserPhone, LONG* pnMaxDur,
        VARIANT_BOOL* pbEnoughMoney, LONG reserved) = 0; // [5]
    virtual HRESULT DisplayContactPersonDetail(LONGLONG nOrgId, ULONG nContactPersonID, LONG reserved) = 0; // [6]
    // The host fills pContactPerson (nContactType 0: the number belongs to no contact).
    virtual HRESULT QueryContactPersonFromPhone(BYTE chDirect, VARIANT pPhone, VARIANT pContactPerson,
        LONG reserved) = 0; // [7]
    // *ppLocate is a pointer VARIANT to an LPWSTR where the host stores the locality text.
    virtual HRESULT QueryLocateFromPhone(VARIANT pPhone, VARIANT* ppLocate, LONG reserved) = 0; // [8]
    virtual HRESULT CallTicketNotify(VARIANT pCallTicketDetail) = 0;                            // [9]
    virtual HRESULT DisplayUserDetail() = 0;                                                    // [10]
    virtual HRESULT OnServerEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail) = 0; // [11]
    virtual HRESULT TranslatePhoneNumber(ULONG aTo, VARIANT pPhone, VARIANT* pStrVar) = 0;           // [12]
    virtual HRESULT GetUserConfigure(ULONG nConfType, VARIANT* pvar) = 0;                            // [13]
    virtual HRESULT SetUserConfigure(ULONG nConfType, VARIANT* pvar) = 0;                            // [14]
};
VL_DEFINE_IID(_IQPServerEvents, "{AD64B560-E07F-4FBD-8F04-14B87268D3CD}");
inline constexpr IID DIID__IQPServerEvents = __uuidof(_IQPServerEvents);

struct _IQPCallEvents : IUnknown {
    virtual HRESULT OnActionReturn(LONG aSessionID, LONG nActionResult, USHORT nRes, LONG lReserved) = 0; // [1]
    // pStrCallRes is null, or points at a pointer VARIANT holding the call-result text.
    virtual HRESULT OnStateEvent(LONG aSessionID, SHORT aState, LONG aEventType, LONG bSeatHook,
        VARIANT* pStrCallRes) = 0;                                                                    // [2]
    virtual HRESULT OnOtherEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail) = 0; // [3]
};
VL_DEFINE_IID(_IQPCallEvents, "{07A55632-5BC9-47ED-B1C2-41A1839EF3FB}");
inline constexpr IID DIID__IQPCallEvents = __uuidof(_IQPCallEvents);
