// CDialFlow: the one dial flow of the quick-dial server. It places one call at a time for
// the dial pages: analyses the number, asks the service manager for the longest call
// allowed, creates a session in the telephony engine (reached through the call-window
// server) and dials, follows the session's states and ends the call on request. Every state
// change and failure goes to the page that started the call as a posted message. It also
// sends single short messages for the SMS page.
//
// Threads: the window thread calls StartDial, CancelDial, HangUp, IsDialing, SendMsg and
// SetNotifyWnd; Init runs on the thread that hands the server its web address; the sinks run
// on the threads on which the engine and the service manager fire. The dial state is atomic,
// and the texts the sinks read are guarded.
#pragma once

#include "NotifyTable.h"
#include "QuickDialMsg.h"

#include "QPKernel_i.h"
#include "VLServiceM_i.h"

#include "com/atl.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace vlqd {

class CDialFlow;

// The engine's call events.
class CQPCallEventHandler final : public CEmbeddedSink<_IQPCallEvents> {
public:
    explicit CQPCallEventHandler(CDialFlow& flow) : m_flow(flow) {}
    HRESULT OnActionReturn(LONG aSessionID, LONG nActionResult, USHORT nRes, LONG lReserved) override;
    HRESULT OnStateEvent(LONG aSessionID, SHORT aState, LONG aEventType, LONG bSeatHook, VARIANT* pStrCallRes) override;
    HRESULT OnOtherEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail) override;

private:
    CDialFlow& m_flow;
};

// The telephone service's answers.
class CVLQPServiceEventHandler final : public CEmbeddedSink<_IVLTelephoneServiceEvents> {
public:
    explicit CVLQPServiceEventHandler(CDialFlow& flow) : m_flow(flow) {}
    HRESULT OnQueryPhoneMoney(SHORT retCode, VARIANT* pMoney, ULONG ulCookies) override;
    HRESULT OnQueryMaxCallDur(SHORT retCode, VARIANT* pMaxCallDur, ULONG ulCookies) override;
    HRESULT OnCallTicketNotify(VARIANT* pCallTicketDetail) override;

private:
    CDialFlow& m_flow;
};

// The message service's answers.
class CVLSerMessageSink final : public CEmbeddedSink<_IVLMsgServiceEvents> {
public:
    explicit CVLSerMessageSink(CDialFlow& flow) : m_flow(flow) {}
    HRESULT OnQueryShortMessageMoney(SHORT retCode, VARIANT* pMoney, ULONG ulCookies) override;
    HRESULT OnShortMessageReport(BSTR smsId, BYTE Status, BSTR report, BSTR sToMobile) override;
    HRESULT OnShortMessageStatus(BSTR smsId, ULONG retCode, BSTR sendTime, BSTR illegalStr, ULONG ulCookies) override;
    HRESULT OnMessage(LONG nMsgType, VARIANT* pMsg) override;
    HRESULT OnInternalMessage(LONG nMsgType, VARIANT* pInternalMsg, ULONG ulCookies) override;
    HRESULT OnGroupShortMessageStatus(BSTR smsId, ULONG retCode, BSTR sendTime, BSTR illegalStr,
        ULONG ulCookies) override;
    HRESULT OnShortMessageTmpReport(BSTR smsId, BYTE Status, BSTR sToMobile) override;
    HRESULT OnOperSynMsgPush(INT nMsgType, LONGLONG llOrgId, BYTE bResend) override;

private:
    CDialFlow& m_flow;
};

// The analysed number's parts.
struct QDAnalysedNumber {
    LONG type = 0;
    std::wstring country, area, number, extension;
};

class CDialFlow {
public:
    // `orgId` gives the task data's current org id (put into the dial and message records).
    explicit CDialFlow(std::function<ULONGLONG()> orgId);
    ~CDialFlow();
    CDialFlow(const CDialFlow&) = delete;
    CDialFlow& operator=(const CDialFlow&) = delete;

    // The process's instance, bound to the task data's instance; created on first use.
    static CDialFlow* GetInstance();
    // Deletes the instance (the server's unload path, before the task data's instance,
    // which it reads the org id from); no-op without one.
    static void DestroyInstance();

    void Init();
    void SetNotifyWnd(HWND hwnd, int key);
    int StartDial(const std::wstring& number, int pageStatus);
    int CancelDial();
    int HangUp();
    bool IsDialing() const;
    int SendMsg(const std::wstring& number, const std::wstring& text);
    static std::wstring CreateMsgId();

    int DialState() const { return m_dialState; }
    LONG MaxDuration() const { return m_maxDuration; }
    ULONG DialCookie() const { return m_dialCookie; }

    // Events, as the sinks hand them in.
    void OnActionReturn(LONG aSessionID, LONG nActionResult, USHORT nRes);
    void OnStateEvent(LONG aSessionID, SHORT aState);
    void OnOtherEvent(ULONG source, ULONG event, LONG value);
    void OnQueryMaxCallDur(SHORT retCode, VARIANT* pMaxCallDur, ULONG ulCookies);
    void OnQueryShortMessageMoney(SHORT retCode, VARIANT* pMoney, ULONG ulCookies);

    // The records handed to the engine (freed with its records' vlqp::FreeMakeCallArray) and
    // the message service (freed with FreeMsgStruct).
    MAKE_CALL_ARRAY* PackageCallInfoStruct();
    tagVLMSG_SEND_SM* PackageMsgStruct();
    static void FreeMsgStruct(tagVLMSG_SEND_SM* record);

private:
    HWND GetMsgWnd() const;
    void PostErrorMsg(const std::wstring& text);
    void PostMsgUpdateState(int state);
    void Fail(const std::wstring& text);
    bool AnalyseDestNum();
    bool GetBalanceAndLocationReq();
    void CallOut();
    CComPtr<IQPCall> Engine() const;

    std::atomic<bool> m_initialised {false};
    vlqd::CNotifyTable m_notify;
    std::atomic<int> m_dialState {0};
    std::atomic<int> m_pageStatus {0};
    std::atomic<LONG> m_sessionId {0};
    std::atomic<ULONG> m_dialCookie {10000};
    std::atomic<ULONG> m_msgCookie {0};
    std::atomic<LONG> m_maxDuration {0};

    mutable std::mutex m_lock; // the texts and the service pointers below
    std::wstring m_number;
    QDAnalysedNumber m_analysed;
    std::wstring m_msgNumber, m_msgText;
    CComPtr<IQPCall> m_engine;
    CComPtr<IVLTelephoneService> m_phone;
    CComPtr<IVLMsgService> m_msg;

    CQPCallEventHandler m_callSink {*this};
    CVLQPServiceEventHandler m_phoneSink {*this};
    CVLSerMessageSink m_msgSink {*this};
    DWORD m_callCookie = 0, m_phoneCookie = 0, m_msgCookieAdvise = 0;

    std::function<ULONGLONG()> m_orgId;
};

} // namespace vlqd
