// The telephony engine object: the service manager's IQPServer, the call windows' IQPCall
// and IQPMonitor, the relays to the host (IContactPerson, IUserInfor) and the entry points
// of its own action thread and event module (IQPProtoStub).
//
// One engine lock guards the engine state, the seat and current session, the two session
// lists and every session. Whatever the engine hands to another component while holding it
// (events, call-window requests) is queued and delivered once the lock is let go; lookups
// the engine must wait for (contacts, the default area code) are made outside it.
#pragma once

#include "QPKernel_i.h"
#include "QPLog.h"
#include "QPOutbox.h"
#include "QPOwned.h"
#include "QPProto.h"
#include "QPSession.h"
#include "QPUI_i.h"

#include "VLPhoneFormat_i.h"

#include "com/atl.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qpk {

class CQPEngine : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CQPEngine, &CLSID_QPEngine>,
                  public IDispatchImpl<IQPServer>,
                  public IDispatchImpl<IQPCall>,
                  public IDispatchImpl<IContactPerson>,
                  public IDispatchImpl<IUserInfor>,
                  public IDispatchImpl<IQPProtoStub>,
                  public IDispatchImpl<IQPMonitor>,
                  public ISupportErrorInfo,
                  public IConnectionPointContainerImpl<CQPEngine>,
                  public qpk::IQPStateHost {
public:
    DECLARE_VL_REGISTRY(L"QPEngine Class", L"QPKernel.QPEngine.1", L"QPKernel.QPEngine", L"Apartment")
    DECLARE_VL_APPID_ID(L"QPKernel", APPID_QPKernel)

    BEGIN_COM_MAP(CQPEngine)
        COM_INTERFACE_ENTRY(IQPServer)
        COM_INTERFACE_ENTRY(IQPCall)
        COM_INTERFACE_ENTRY(IContactPerson)
        COM_INTERFACE_ENTRY(IUserInfor)
        COM_INTERFACE_ENTRY(IQPProtoStub)
        COM_INTERFACE_ENTRY(IQPMonitor)
        COM_INTERFACE_ENTRY2(IDispatch, IQPServer)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CQPEngine)
        CONNECTION_POINT_ENTRY(m_cpServerEvents)
        CONNECTION_POINT_ENTRY(m_cpCallEvents)
    END_CONNECTION_POINT_MAP()

    CQPEngine();
    void FinalRelease();

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IQPServer
    HRESULT StartProto(USHORT nProto) override;
    HRESULT StopProto() override;
    HRESULT ConnectServer(QPENGINE_INIT_PARAM pInitParam, LONG* plResult) override;
    HRESULT DisConnectServer() override;
    HRESULT GetQPEngineState(SHORT* pVal) override;
    HRESULT MakeTelephoneCall(CALL_PARTY_ARRAY Phone, LONG* plResult) override;
    HRESULT PostAllOrg(ORGANIZATION_ARRAY OrgArray) override;
    HRESULT PostAllDepartment(DEPARTMENT_ARRAY DepartmentArray) override;
    HRESULT PostAllContactPerson(CONTACT_PERSON_ARRAY ContactPersonArray) override;
    HRESULT SwitchCallingParty(PHONE_INFO Phone) override;
    HRESULT SwitchDisplayPhone(PHONE_INFO Phone) override;
    HRESULT SendQPUIMessage(INT msg, VARIANT* pvar, LONG reserved) override;
    HRESULT IsLineUsed(LONG* pnUsed, INT* pbUsed) override;
    HRESULT GetNetSpeek(LPSTR strIp, USHORT nPort, ULONG* pnSpeek) override;
    HRESULT SetLogPath(LPSTR strPath) override;

    // IQPCall
    HRESULT CreateSession(LONG* pSessionID, LONG* pDetailState, LONG* retValue) override;
    HRESULT CloseSession(LONG aSessionID) override;
    HRESULT GetMaxCallLine(LONG* plMaxCallLine) override;
    HRESULT GetFreeLine(LONG* plFreeLine) override;
    HRESULT StartDial(MAKE_CALL_ARRAY MakeCallArray) override;
    HRESULT Hook(LONG aSessionID) override;
    HRESULT Keep(LONG aSessionID) override;
    HRESULT Accept(LONG aSessionID) override;
    HRESULT ChangeUserTalkMode(LONG aSessionID, INT mode) override;
    HRESULT ChangeUserConfState(LONG aSessionID, INT state) override;
    HRESULT TalkRecordStart(LONG aSessionID) override;
    HRESULT TalkRecordStop(LONG aSessionID) override;
    HRESULT ConfRecordStart() override;
    HRESULT ConfRecordStop() override;
    HRESULT PlayRecord(LONG aSessionID) override;
    HRESULT SendDTMF(LONG aSessionID, LPSTR pDTMF) override;
    HRESULT TranslatePhoneNumber(UINT aTo, PHONE_INFO* pPhone, VARIANT* pStrVar) override;
    HRESULT GetSessionDetailInfo(LONG aSessionID, CALL_TICKET* pCallTicketInfo) override;
    HRESULT CallInTransfer(LONG aSession, PHONE_INFO* pSrcPhone, PHONE_INFO* pDestPhone, LPSTR pType) override;
    HRESULT TransferDecide(LONG aSession, LPSTR pType) override;
    HRESULT GetSessionState(LONG aSessionID, LONG* nState) override;

    // IContactPerson
    HRESULT GetAllContactPerson(LONGLONG nOrgId, CONTACT_PERSON_ARRAY* pArray, LONG reserved) override;
    HRESULT GetAllDepartment(LONGLONG nOrgId, DEPARTMENT_ARRAY* pArray, LONG reserved) override;
    HRESULT GetAllOrganization(ORGANIZATION_ARRAY* pArray, LONG reserved) override;
    HRESULT DisplayContactPersonDetail(LONGLONG nOrgId, UINT nContactPersonID, LONG reserved) override;
    HRESULT QueryContactPersonFromPhone(BYTE chDirect, PHONE_INFO* pPhone, CONTACT_PERSON* pContact,
        LONG reserved) override;
    HRESULT QueryLocateFromPhone(PHONE_INFO* pPhone, LPWSTR* ppLocate, LONG reserved) override;

    // IUserInfor
    HRESULT DisplayUserDetail() override;
    HRESULT IsEnoughMoney(PHONE_INFO* pPhone, LONG* pnMaxDur, VARIANT_BOOL* pbEnoughMoney, LONG reserved) override;
    HRESULT GetCallingPartyPhone(PHONE_ARRAY* pArray, INT* plDefaultIndex, LONG reserved) override;
    HRESULT SendCBMessage(UINT msg, VARIANT* pvar, LONG reserved) override;
    HRESULT GetUserConfigure(UINT nConfType, VARIANT* pvar) override;
    HRESULT SetUserConfigure(UINT nConfType, VARIANT* pvar) override;

    // IQPProtoStub
    HRESULT ProcessActionResponse(VARIANT* pvar) override;
    HRESULT ProcessEvent(VARIANT* pvar) override;

    // IQPMonitor
    HRESULT GetAllSession(SESSION_ARRAY* pSessionArray) override;

    // IQPStateHost (called with the engine lock held)
    qpk::CQPSession* SeatSession() override { return m_pSeat.get(); }
    qpk::CQPSession* CurrentSession() override { return m_pCurrent; }
    void FireActionReturn(LONG sessionId, LONG result, USHORT res, LONG actionType) override;
    void FireStateEvent(LONG sessionId, SHORT state, LONG eventType, LONG seatHook,
        const std::string* callRes) override;
    int64_t Clock() override { return Now(); }

    // The engine's clock in seconds since 1970; tests move it to reach the 30-second upkeep.
    void SetClock(std::function<int64_t()> clock);
    std::string LogFilePath() const { return m_log.FilePath(); }

private:
    // Holds the engine lock for a scope; the outermost scope of a thread delivers what was
    // queued meanwhile once the lock is let go.
    class EngineCall {
    public:
        explicit EngineCall(CQPEngine& engine);
        ~EngineCall();
        EngineCall(const EngineCall&) = delete;
        EngineCall& operator=(const EngineCall&) = delete;

    private:
        CQPEngine& m_engine;
    };

    enum PurgeMode { ePurgeReset = 0, ePurgeIdleAndHung = 1, ePurgeTimedOut = 2, ePurgeConference = 3 };

    int64_t Now() const;

    // Sessions (engine lock held).
    qpk::CQPSession* FindSession(LONG id) const;
    qpk::CQPSession* FindByCallId(USHORT callId) const;
    int BusyCount() const;
    bool LinesFull() const { return BusyCount() > 4; }
    bool AnyInConference() const;
    bool IsSeatPhone(const PHONE_INFO& phone) const;
    qpk::CQPSession* NewSession(char direction);
    void RemoveFromConference(qpk::CQPSession* session);
    // Takes a session out of both lists and deletes it; no ticket.
    void DeleteSession(qpk::CQPSession* session);
    void ReleaseSession(qpk::CQPSession* session);
    void PurgeSessions(PurgeMode mode);
    void ProduceTicket(const qpk::CQPSession& session);
    // The link to the platform is gone: every call the platform had taken gives its ticket
    // now, before the sessions are dropped, since no hang-up will come for it.
    void TicketCutSessions();
    void FillTicket(const qpk::CQPSession& session, qpk::CRecordStore& store, CALL_TICKET& ticket) const;
    // Dials the first conference member if it is still idle; `withMark` picks the log line.
    void DialNextMember(bool withMark);
    // A multi-party member leaves the conference list and the next one is dialled.
    void ContinueConference(qpk::CQPSession* session, const wchar_t* logFormat);
    void SetEngineState(int state) { m_nState = state; }
    bool Connected() const { return m_nState == eQPEngineConnected; }

    // Numbers.
    std::string FormatXrcNumber(const PHONE_INFO& phone);
    bool AnalyzeXrcNumber(const char* text, qpk::PhoneText& out);
    bool AnalyzeWithDefaultArea(const std::string& number, qpk::PhoneText& out);

    // Events and call-window requests, queued (engine lock held).
    void PostOtherEvent(ULONG source, ULONG event, LONG value, std::optional<LONGLONG> detail = std::nullopt);
    void PostServerEvent(ULONG source, ULONG event, LONG value, std::optional<std::string> text = std::nullopt);
    void PostOpenSCall(BYTE type, std::shared_ptr<qpk::OwnedPartyArray> parties);
    void PostCloseSCallUI();
    // Fires a host event now, on this thread; the last sink's result, S_OK without sinks.
    HRESULT FireServer(const std::function<HRESULT(_IQPServerEvents*)>& call);

    // The platform's events.
    void LogEvent(const qpk::QP_EVENT& event);
    HRESULT ProcessIncomingCall(const qpk::QP_EVENT& event);
    // The default handling; returns the id of a conference member to join after a pause.
    LONG HandleSessionEvent(const qpk::QP_EVENT& event);
    void JoinAnsweredMember(LONG sessionId, USHORT callId);

    mutable std::recursive_mutex m_lock;
    std::mutex m_startLock; // StartProto and StopProto one at a time
    qpk::COutbox m_outbox;
    qpk::CQPLog m_log;

    CConnectionPoint<_IQPServerEvents> m_cpServerEvents {this};
    CConnectionPoint<_IQPCallEvents> m_cpCallEvents {this};

    std::string m_strAccount;
    std::string m_strPassword;
    LONGLONG m_llServerId = 0;
    qpk::PhoneText m_seatPhone;
    qpk::PhoneText m_displayPhone;
    int m_nLineCount = 5;
    LONG m_nSessionCounter = 0;
    CComPtr<IQPSUI> m_pUI;
    qpk::CQPProto m_proto;
    bool m_bStarted = false;
    int m_nState = eQPEngineStopped;
    std::unique_ptr<qpk::CQPSession> m_pSeat;
    qpk::CQPSession* m_pCurrent = nullptr;
    std::vector<std::unique_ptr<qpk::CQPSession>> m_sessions;
    std::vector<qpk::CQPSession*> m_conference;
    std::string m_strDisplayNumber;
    std::string m_strTranslation;
    std::string m_strLogFolder;
    std::function<int64_t()> m_clock;
    // Texts GetSessionDetailInfo hands out, one set per calling thread.
    std::map<DWORD, std::unique_ptr<qpk::CRecordStore>> m_detailTexts;

    // The number formatter and the default area code it analyses with; guarded apart from
    // the engine lock because a caller's number is analysed outside it.
    mutable std::mutex m_formatLock;
    CComPtr<IPhoneFormat> m_pFormat;
    std::wstring m_strDefaultArea = L"0755";
};

} // namespace qpk
