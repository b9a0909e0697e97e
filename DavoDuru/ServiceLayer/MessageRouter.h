// The main program's in-process event bus. Posters hand a tagRouterMessage to the router;
// every observer that is to receive it gets a private copy as WM_ROUTERMSG on its own
// notification window, handles it on the thread that owns that window, and the copy is
// freed after the handler (also when the handler throws).
#pragma once

#include "mfc/afx.h"

#include "Singleton.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>

#define WM_ROUTERMSG (WM_USER + 100)

namespace shell {

// The message types this layer posts or handles (other windows post further types in the
// same numbering: 2-98 service events, 101-198 session and pushed messages, 201-298
// commands between windows, 301-398 notices and internal requests, 401-498 short messages).
enum emRouterMsgType : INT {
    eRouterMsg_None = 0,
    eRouterMsg_Login = 2,
    eRouterMsg_Logout = 3,
    eRouterMsg_SeatPhoneAdded = 4,
    eRouterMsg_SeatPhoneSwitched = 5,
    eRouterMsg_SeatPhoneDeleted = 6,
    eRouterMsg_SeatPhoneModified = 7,
    eRouterMsg_OutPhoneReset = 8,
    eRouterMsg_OutPhoneSwitched = 9,
    eRouterMsg_IdentitySwitched = 10,
    eRouterMsg_PasswordChanged = 11,
    eRouterMsg_AreaCodeUpdated = 12,
    eRouterMsg_SMSRecvTypeUpdated = 13,
    eRouterMsg_SMSRecvMobileUpdated = 14,
    eRouterMsg_UserDetailUpdated = 16,
    eRouterMsg_AllUserDetailUpdated = 17,
    eRouterMsg_OrgBalance = 18,
    eRouterMsg_OrgConsumeLimit = 19,
    eRouterMsg_GroupAdded = 20,
    eRouterMsg_GroupModified = 21,
    eRouterMsg_GroupDeleted = 22,
    eRouterMsg_ContactAdded = 23,
    eRouterMsg_ContactModified = 24,
    eRouterMsg_ContactDeleted = 25,
    eRouterMsg_ContactMoved = 26,
    eRouterMsg_Network = 101,
    eRouterMsg_IVRProfile = 102,
    eRouterMsg_HardSeatProfile = 103,
    eRouterMsg_Upgrade = 104,
    eRouterMsg_ForceOffline = 105,
    eRouterMsg_ModelState = 106,
    eRouterMsg_CallRecordStored = 107,
    eRouterMsg_ListenPhoneChanged = 108,
    eRouterMsg_DisplayPhoneChanged = 109,
    // A sent or received short message was logged as a communication record.
    eRouterMsg_MessageRecordLogged = 110,
    eRouterMsg_OrgMessage = 111,
    eRouterMsg_OperSynPush = 112,
    eRouterMsg_QuickDialTask = 113,
    eRouterMsg_OpenHomePage = 204,
    eRouterMsg_OpenClubPage = 205,
    eRouterMsg_OpenQuickDialCenter = 206,
    eRouterMsg_NewOrgs = 207,
    eRouterMsg_OpenHelpPage = 208,
    eRouterMsg_OpenPayPage = 209,
    // Open the settings window on the page given by the parameter (value: the organisation).
    eRouterMsg_OpenSettingsPage = 210,
    // The floating window's answer-phone menu: an item chosen, an item's button pressed.
    eRouterMsg_FloatSeatPhoneItem = 211,
    eRouterMsg_FloatSeatPhoneButton = 212,
    eRouterMsg_Restart = 216,
    eRouterMsg_LoggedIn1 = 301,
    eRouterMsg_LoggedIn2 = 302,
    eRouterMsg_LinkLost = 303,
    eRouterMsg_AccountChanged = 304,
    eRouterMsg_UserDetailChanged1 = 305,
    // The user detail fan-out's second notice of bit 1: the picture is read again.
    eRouterMsg_PictureChanged = 306,
    eRouterMsg_SeatPhonesChanged = 307,
    eRouterMsg_OutPhonesChanged = 308,
    eRouterMsg_RecordsChanged = 309,
    eRouterMsg_IdentityChanged = 310,
    eRouterMsg_PullLastOrg = 311,
    eRouterMsg_UserDetailEdited = 312,
    eRouterMsg_PasswordChangedNotice = 313,
    eRouterMsg_LoginPanelMode = 314,
    eRouterMsg_LoggedIn3 = 315,
    // The user detail fan-out's bits 8, 0x100 and 0x10.
    eRouterMsg_CaptureModeChanged = 316,
    eRouterMsg_MessageHotKeyChanged = 317,
    eRouterMsg_CaptureHotKeyChanged = 318,
    eRouterMsg_UserDetailBit40 = 319,
    eRouterMsg_McrRequest = 320,
    eRouterMsg_ContactPopRequest = 321,
    eRouterMsg_SMPopRequest = 322,
    eRouterMsg_MemoRequest = 323,
    eRouterMsg_AddContactPopRequest = 324,
    eRouterMsg_SMBalance = 401,
    eRouterMsg_SMReport = 402,
    eRouterMsg_SMTmpReport = 403,
    eRouterMsg_SMStatus = 404,
    eRouterMsg_ShortMessage = 405,
    eRouterMsg_SMOther = 406,
    eRouterMsg_GroupSMStatus = 407,
};

// nParam of the account answers (types 4 to 19): whether the action succeeded.
enum emRouterAccountResult : INT { eRouterAccount_Failed = 0, eRouterAccount_Succeeded = 1 };

// Observer kinds; the routing exceptions depend on 2, 6 and 9.
enum emRouterObserverKind : INT {
    eObserver_Default = 0,
    eObserver_ServiceLayer = 1,
    eObserver_MainWindow = 2,
    eObserver_LoginDlg = 3,
    eObserver_SetupDlg = 4,
    eObserver_MidPanel = 6,
    eObserver_EnterprisePanel = 7,
    eObserver_FloatWnd = 8,
    eObserver_CallLogPanel = 9,
    eObserver_CallHistory = 10,
    eObserver_SetCallInPhone = 11,
    eObserver_FindDropDown = 12,
    eObserver_UpdateWnd = 13,
};

struct tagRouterMessage {
    INT nType = 0;
    INT nParam = 0;
    LONG_PTR lValue = 0;
    LONG_PTR lExtra = 0;
    INT nSource = 0;
    // > 0: that many plain bytes; 0: the pointer is passed on unowned; < 0: a typed record
    INT nPayloadSize = 0;
    void* pPayload = nullptr;
    // Set by the router in every copy: non-zero once the copy is released undelivered.
    LONG* pReleaseFlag = nullptr;
};

// How a payload is copied for each receiver and freed after its handler: the records' own copy
// and free routines, by type.
struct RouterPayloadRule {
    INT type;
    // > 0: for a plain-bytes payload of exactly this size; < 0: for a typed payload.
    INT size;
    // Null for a null payload or when memory runs out.
    void* (*copy)(const void* payload);
    void (*free)(void* payload);
};
// The rule for a type and payload size, or null: plain bytes are then copied as they are, and
// a typed payload is passed on unowned.
const RouterPayloadRule* FindRouterPayloadRule(INT type, INT size);
std::span<const RouterPayloadRule> RouterPayloadRules();

// The copy and release rules of payloads. A null record gives no copy.
tagRouterMessage* CopyRouterMessage(const tagRouterMessage* msg);
void FreeRouterMessage(tagRouterMessage* copy);

class CRouterObserver {
public:
    CRouterObserver();
    virtual ~CRouterObserver();
    CRouterObserver(const CRouterObserver&) = delete;
    CRouterObserver& operator=(const CRouterObserver&) = delete;

    // The handler; runs on the thread that owns the notification window.
    virtual void OnRouterMsg(tagRouterMessage* msg) {}
    virtual int Reserved() { return 0; }

    bool CreateNotifyWindow();
    HWND GetNotifyWindow() const { return m_hNotifyWnd; }
    INT GetObserverKind() const { return m_nObserverKind; }

protected:
    INT m_nObserverKind = 0;
    HWND m_hNotifyWnd = nullptr;
    LONG* m_pLastReleaseFlag = nullptr;

    friend class CRouterSubject;
};

class CRouterSubject {
public:
    virtual ~CRouterSubject() = default;

    void RegisterObserver(CRouterObserver* observer);
    // Removes the first entry of this observer in map order. When it was its last entry,
    // copies still queued for it are released and freed undelivered.
    void UnregisterObserver(CRouterObserver* observer);
    void PostRouterMsg(const tagRouterMessage* msg);

    // Delivery of one queued copy (the notification windows' procedure): true when the
    // copy was still meant for a registered observer and its handler ran.
    bool Deliver(tagRouterMessage* copy, CRouterObserver* observer);
    bool IsRegistered(CRouterObserver* observer);

private:
    std::recursive_mutex m_lock;
    std::multimap<INT, CRouterObserver*> m_observers;
    // Copies posted and not yet delivered, by observer.
    std::multimap<CRouterObserver*, tagRouterMessage*> m_pending;
};

class CAutoFreeRouterMsg;

class CMessageRouter : public CSingleton<CMessageRouter> {
public:
    CRouterSubject& Subject() { return m_subject; }
    CAutoFreeRouterMsg& AutoFree();

private:
    friend class CSingleton<CMessageRouter>;
    CMessageRouter();
    ~CMessageRouter();
    CRouterSubject m_subject;
    std::unique_ptr<CAutoFreeRouterMsg> m_autoFree;
};

// Shorthands for the router's subject.
inline void PostRouterMessage(const tagRouterMessage& msg)
{
    CMessageRouter::GetInstance()->Subject().PostRouterMsg(&msg);
}
inline void PostRouterMessage(INT type, INT param = 0, LONG_PTR value = 0, INT source = 0)
{
    tagRouterMessage msg;
    msg.nType = type;
    msg.nParam = param;
    msg.lValue = value;
    msg.nSource = source;
    PostRouterMessage(msg);
}

} // namespace shell
