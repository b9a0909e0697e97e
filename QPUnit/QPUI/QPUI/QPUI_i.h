// Type library QPUILib: the call-window server QPUI. The telephony engine creates its one
// class QPUICom, hands it its call interface and asks it for call windows through IQPSUI;
// the call windows follow the engine's call events through _IQPSUIEvents and drive the
// calls back through IQPSUI's forwarding methods.
#pragma once

#include "com/com.h"

VL_DEFINE_GUID(LIBID_QPUILib, "{FA2D1304-DD72-4D67-8E57-AAEBE521831E}");
VL_DEFINE_GUID(CLSID_QPUICom, "{9ADC1B74-955A-4827-BA8E-F336F6F36DED}");
VL_DEFINE_GUID(APPID_QPUI, "{09D49C5B-0DA4-4C83-94C7-71AB92569E58}");
// The component category QPUICom is registered as implementing.
VL_DEFINE_GUID(CATID_QPUICallWindows, "{E70E77BF-A6E7-4909-8017-D8B4F9ABA205}");

// OpenSCall's window type; OpenTalkingDlg's and a talking window's added call take the first two.
enum emSCallDlgType : BYTE {
    eSCallDlgOut = 1,
    eSCallDlgIn = 2,
    eSCallDlgTalking = 3,
    eSCallDlgMultiParty = 4,
};

// Every method answers S_OK unless it says otherwise.
struct IQPSUI : IDispatch {
    // Keeps the engine's IQPCall for the process, connects the windows' sink to the engine's
    // _IQPCallEvents and creates the window factory; the connection's failure code otherwise.
    virtual HRESULT InitSCallUI(IDispatch* dspQPKernel) = 0;
    // Closes every call window.
    virtual HRESULT CloseSCallUI() = 0;
    // bDialogType an emSCallDlgType; pvarUserInfoArray is a pointer VARIANT
    // (type 0x4000) to a CALL_PARTY_ARRAY that is valid only during the call.
    virtual HRESULT OpenSCall(BYTE bDialogType, VARIANT* pvarUserInfoArray) = 0;
    virtual HRESULT OpenTalkingDlg(BYTE bDlgType, VARIANT* pvarUserInfo) = 0;
    virtual HRESULT MergeAllSCallDlg() = 0;
    virtual HRESULT LayoutAllCallInWnd() = 0;
    // Disconnects the windows' sink, closes every window and frees the factory.
    virtual HRESULT FreeUIFactory() = 0;
    virtual HRESULT CreateSession(LONG* lSessionID, LONG* pDetailState, LONG* retValue) = 0;
    virtual HRESULT CloseSession(LONG lSessionID) = 0;
    virtual HRESULT MakeCall(LONG lSessionID, VARIANT* pvarUserInfoArray) = 0;
    virtual HRESULT HangUp(LONG lSessionID) = 0;
    virtual HRESULT KeepTalk(LONG lSessionID) = 0;
    virtual HRESULT AcceptCall(LONG lSessionID) = 0;
    virtual HRESULT ChangeUserTalkMode(LONG lSessionID, LONG nMode) = 0;
    virtual HRESULT ChangeUserConfState(LONG lSessionID, LONG nState) = 0;
    virtual HRESULT TalkRecordStart(LONG lSessionID) = 0;
    virtual HRESULT TalkRecordStop(LONG lSessionID) = 0;
    virtual HRESULT ConfRecordStart() = 0;
    virtual HRESULT ConfRecordStop() = 0;
    virtual HRESULT PlayRecord(LONG lSessionID) = 0;
    virtual HRESULT SendDTMF(LONG lSessionID, BSTR pDTMF) = 0;
    virtual HRESULT TranslatePhoneNumber(ULONG aTo, VARIANT* pvarPhone, VARIANT* pStrVar) = 0;
    virtual HRESULT CallInTransfer(LONG aSession, VARIANT* pSrcPhone, VARIANT* pDestPhone, LPSTR pType) = 0;
    virtual HRESULT TransferDecide(LONG aSession, LPSTR pType) = 0;
    virtual HRESULT GetFreeLine(LONG* plFreeLine) = 0;
    virtual HRESULT RecvActionReturn(LONG lSessionID, LONG lActionResult, USHORT nRes, LONG lReserved) = 0;
    virtual HRESULT RecvStateEvent(LONG lSessionID, SHORT sState, LONG lEventType, LONG bSeatHook,
        VARIANT* pStrCallRes) = 0;
    virtual HRESULT RecvOtherEvent(LONG lEvent, LONG lValue, VARIANT* pvarEventDetail) = 0;
    virtual HRESULT CreateMainSession(LONG* lSessionID) = 0;
    virtual HRESULT GetAllOrg(LONG lSessionID, VARIANT* pvarOrgArray) = 0;
    virtual HRESULT GetAllGroup(LONG lSessionID, LONG lOrgID, VARIANT* pvarGroupArray) = 0;
    virtual HRESULT GetAllNember(LONG lSessionID, LONG lOrgID, VARIANT* pvarNemberArray) = 0;
    virtual HRESULT DisplayContactPersonDetail(LONG nOrgID, ULONG nContactPersonID, LONG reserved) = 0;
    virtual HRESULT QueryContactPersonFromPhone(VARIANT* pvarPhone, VARIANT* pvarContactPerson, LONG reserved) = 0;
    virtual HRESULT RecvMainMsg(LONG lMsgType, VARIANT* pvarMsg, LONG lSessionID) = 0;
    // Non-zero when a call window is shown.
    virtual HRESULT GetDisplayState(BYTE* nState) = 0;
    virtual HRESULT GetSessionState(LONG lSessionID, LONG* nState) = 0;
    virtual HRESULT GetQPKernel(IDispatch** disp) = 0;
};
VL_DEFINE_IID(IQPSUI, "{855130C9-FFBA-4EE1-A38F-0144836E00CF}");
inline constexpr IID IID_IQPSUI = __uuidof(IQPSUI);

// The engine's call events as the call windows hear them; fired synchronously on the thread
// that calls the receiving method of IQPSUI, to every subscriber in subscription order.
// Methods are in DISPID order ([n]); results are ignored.
struct _IQPSUIEvents : IUnknown {
    virtual HRESULT OnActionReturn(LONG aSessionID, INT nActionResult, USHORT nRes, LONG lReserved) = 0; // [1]
    // pStrCallRes is null or a pointer VARIANT (0x4000) holding the narrow call-result keyword.
    virtual HRESULT OnStateEvent(LONG aSessionID, SHORT aState, INT aEventType, INT bSeatHook,
        VARIANT* pStrCallRes) = 0;                                                              // [2]
    virtual HRESULT OnOtherEvent(LONG lEvent, LONG lValue, VARIANT* pvarEventDetail) = 0;      // [3]
    // From the main program (the engine's SendQPUIMessage); the VARIANT stays the sender's.
    virtual HRESULT OnMainEvent(LONG lSessionID, LONG lMsgType, VARIANT* pvarMsg) = 0;         // [4]
};
VL_DEFINE_IID(_IQPSUIEvents, "{43D1BAB1-6B39-40A9-8608-F7AF31A0CF6C}");
inline constexpr IID DIID__IQPSUIEvents = __uuidof(_IQPSUIEvents);
