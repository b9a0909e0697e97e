// The multi-party page's conference logic over six card models, without painting: the engine's
// events turned into card modes, tips and log lines, the time-outs, hanging up, mute all and
// all speak, the conference modes and clock, the duration queries and the dialling queue with
// the seat first, members onto cards and the messages to the main program.
//
// It talks to the outside only through the call server (IQPSUI) and its host: the page window
// in the program, a recording double in the tests. Every method runs on the window's thread,
// except the Sink* methods, which run on the engine's firing thread and only copy the event
// and hand it to the host to post.
//
// How a page window drives it: pass the six card windows' models (CVLMultiCallItemCtrl::Model)
// at construction and repaint a card on CardChanged; call SetParties and, once the cards exist,
// Start; route the _IQPSUIEvents sink to the Sink* methods, each event window's records to
// OnEventMessage, every message given to PostPage back to OnPageMessage, the timers to OnTimer,
// WM_MAXCALLDUR_RETURN to OnMaxCallDurReturn (cookie, MaxCallDurCode, MaxCallDurSeconds),
// WM_MCITEM_NOTIFY to OnCardNotify, commands and buttons to OnCommand, the trees' double click
// to OnTreeDoubleClick, the search panel's call to AddFromCallRequest; on the close button ask
// RequestClose, and call SetClosing before the window goes.
#pragma once

#include "CallCodes.h"
#include "MCEvent.h"
#include "QPUIRecords.h"
#include "QPUI_i.h"
#include "VLServiceM_records.h"

#include "MultiCallCard.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct tagTreeItemPMData;
struct tagVLMSG_INTER_POP_REQUEST;
struct tagCallRequest;

namespace qpui {

// Page messages (wParam, lParam as noted).
constexpr UINT WM_MC_PROGRESS = 0x46B;  // to the page: (card, code 0 step over, 1 hang-up ended, 2 dial ended)
                                        // to the window: (elapsed, 0 tick / 1 ended / 2 started / 3 status / 10 label)
constexpr UINT WM_MC_QUERYDONE = 0x46D; // (card or expected answers, 2 several in, 3 one in, 4 timed out)
constexpr UINT WM_MC_CLOSE = 0x46E;
constexpr UINT WM_MC_ALLDOWN = 0x46F;
// The page's own: the main program asked to raise the window (from the firing thread).
constexpr UINT WM_MC_RAISE = 0x470;

// WM_MC_PROGRESS's code to the page, and to the window.
enum MCPageProgress : int { kMCStepOver = 0, kMCHangUpEnded = 1, kMCDialEnded = 2 };
enum MCWindowProgress : int {
    kMCClockTick = 0,
    kMCClockEnded = 1,
    kMCClockStarted = 2,
    kMCStatusText = 3, // wParam a std::wstring* the window frees
    kMCPhoneLabel = 10, // wParam a std::wstring* the window frees
};
// WM_MC_QUERYDONE's kind, and its wParam when a time-out is about every card.
enum MCQueryDone : int { kMCQuerySeveralIn = 2, kMCQueryOneIn = 3, kMCQueryTimedOut = 4 };
constexpr int kMCQueryEveryCard = 7;

// Timers the host runs for the page; it calls OnTimer with the id.
constexpr UINT kMCTimerTimeOuts = 2000;  // every 1000 ms: the time-out list
constexpr UINT kMCTimerClock = 2002;     // every 1000 ms: the conference clock
constexpr UINT kMCTimerNextMember = 2003; // single-shot 1000 ms: the next member after a failed dial

// Log and tip colours (0x00BBGGRR).
constexpr COLORREF kMCGrey = 0x9F9F9F;
constexpr COLORREF kMCTipRed = 0x3737C8;
constexpr COLORREF kMCRed = 0x0000FF;
constexpr COLORREF kMCDarkGrey = 0x717171;
constexpr COLORREF kMCTipBlue = 0x965A5D;

// The conference as the page and the window show it. (The cards' work modes are the card's own,
// MCCardMode beside it.)
enum MCConfMode : int { kMCConfNotStarted = 0, kMCConfEnded = 1, kMCConfRunning = 2 };

// Page commands and buttons.
enum MCCommand : UINT {
    kMCCmdHangUp = 31500,
    kMCCmdDial = 31501,
    kMCCmdTalkControl = 31504,
    kMCCmdSms = 31505,
    kMCCmdContactCard = 31506,
    kMCCmdRemove = 31507,
    kMCCmdLookUp = 31509,
    kMCCmdPhoneFirst = 30100,
    kMCBtnEnd = 210,
    kMCBtnAllSpeak = 211,
    kMCBtnClear = 223,
    kMCBtnCallAgain = 224,
    kMCBtnMuteAll = 225,
    kMCBtnStart = 226,
    kMCBtnMemo = 227,
};

// The message boxes of the call windows: the plain one, and the skinned kinds 1 and 2.
enum class MCBox { Standard = 0, Kind1 = 1, Kind2 = 2 };

// One entry of a pop-up menu (flags: 0x10 plain, 0x18 checked).
struct MCMenuItem {
    std::wstring text;
    UINT id = 0;
    UINT flags = 0x10;
    bool operator==(const MCMenuItem&) const = default;
};

// What a close request comes to.
enum class MCCloseResult { Close, Stay };

// Where a member comes from when added from a tree record.
enum class MCAddSource { DoubleClick = 0, Menu = 1, Search = 2 };

// The page window, or a test's recorder. Defaults do nothing, so a host implements what it shows.
class IMCConferenceHost {
public:
    virtual ~IMCConferenceHost() = default;

    // The action log: one entry in the colour.
    virtual void AppendLog(COLORREF colour, const CString& text) = 0;
    // A modal box; IDOK or IDCANCEL. `withCancel` offers Cancel beside OK.
    virtual int MessageBox(MCBox kind, const CString& caption, const CString& text, bool withCancel) = 0;
    virtual void StartTimer(UINT id, UINT milliseconds, bool repeat) = 0;
    virtual void StopTimer(UINT id) = 0;
    // A record to the main program (IVLDIOBusService::BroadCastMsg from eVLSV_MODEL_QPUICOM to the
    // main program, as a pointer VARIANT); the record and its strings stay the caller's and are
    // freed when this returns. `record` is null for the recharge message.
    virtual void Broadcast(LONG type, void* record, ULONG cookie) = 0;
    // From the firing thread: deliver the record to the card's event window, which calls
    // CMCConference::OnEventMessage on the window's thread.
    virtual void PostEvent(int card, UINT message, std::unique_ptr<MCEventRecord> record) = 0;
    // A deferred page message (WM_MC_PROGRESS, WM_MC_QUERYDONE, WM_MC_ALLDOWN, WM_MC_RAISE,
    // WM_COMMAND with a card index as lParam); the page hands every one back, unchanged, through
    // OnPageMessage. May be called from the firing thread.
    virtual void PostPage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // WM_MC_PROGRESS to the window: the clock (elapsed, 0 tick, 1 ended, 2 started).
    virtual void ReportProgress(WPARAM wParam, LPARAM code) = 0;
    // The window's status text (WM_MC_PROGRESS code 3) and phone label (code 10).
    virtual void SetStatus(const CString& text) = 0;
    virtual void SetPhoneLabel(const CString&) {}
    // The card's model changed (mode, texts, tip, phones, allow-speak): repaint it.
    virtual void CardChanged(int card) = 0;
    // Conference mode set (0 not started, 1 ended, 2 running): the buttons, the log shown, a
    // relayout when it left 0.
    virtual void ConferenceModeChanged(int mode, int previous) = 0;
    // The group button shows all-speak (3) or mute-all (4).
    virtual void GroupButtonChanged(int groupMode) = 0;
    virtual void MemoEnabled(bool) {}
    virtual void RaiseWindow() {}
    // The duration query of one called phone (account service, then the telephone service's
    // GetMaxCallDur2 with `cookie`); the current organisation is written when the account
    // answered. False when nothing was asked.
    virtual bool QueryMaxCallDuration(const tagPhoneInfo& called, LONG cookie, LONGLONG* currentOrg) = 0;
    // The contact loader still runs. The close request asks once; a host may give the loader
    // its short wait there before answering.
    virtual bool IsLoading() { return false; }
    // The trees' records (0 personal, 1 enterprise); null without that tree.
    virtual const std::vector<tagTreeItemPMData*>* TreeRecords(int) { return nullptr; }
    // Fills a member record's phones (the search panel's loader).
    virtual void LoadMemberPhones(tagTreeItemPMData*) {}
    // A tree mark changed: repaint the trees.
    virtual void TreesChanged() {}
    // A member taken from a tree (0 personal, 1 enterprise) by the search panel: its group is
    // expanded when collapsed.
    virtual void ExpandMemberGroup(tagTreeItemPMData*, int) {}
    // The contact and organisation behind a typed number (contact service); false when none.
    virtual bool FindContactByPhone(const tagPhoneInfo&, LONG*, LONG*) { return false; }
    // The contact object of (organisation, contact), one reference for the caller; null when none.
    virtual IDispatch* FindContactObject(LONG, LONG) { return nullptr; }
};

class CMCConference {
public:
    static constexpr int kCards = 6;

    // `cards` are the six cards' models (the page's card windows); null entries are owned here.
    CMCConference(IQPSUI* server, IMCConferenceHost* host,
        const std::array<CVLMultiCallCardModel*, kCards>& cards = {});
    ~CMCConference();
    CMCConference(const CMCConference&) = delete;
    CMCConference& operator=(const CMCConference&) = delete;

    // ---- set-up and closing ----
    // The parties the window was opened with (copied).
    void SetParties(const CALL_PARTY_ARRAY* parties);
    const tagSCallMemberList* Parties() const { return m_pParties; }
    // Mode 0 buttons and status, the initial parties onto cards in mode 2, the tick timer.
    // True when the information panel is to be hidden (more than one party).
    bool Start();
    void SetMainSession(LONG session) { m_lMainSession = session; }
    LONG MainSession() const { return m_lMainSession; }
    void SetCurrentOrg(LONGLONG org) { m_llCurOrg = org; }
    LONGLONG CurrentOrg() const { return m_llCurOrg; }
    // The user closes the window; the host posts WM_MC_CLOSE on Close.
    MCCloseResult RequestClose();
    // Events are ignored from now on.
    void SetClosing() { m_bClosing = true; }

    // ---- the engine's events (firing thread) ----
    void SinkActionReturn(LONG session, LONG result, USHORT res, LONG action);
    void SinkStateEvent(LONG session, SHORT state, LONG eventType, LONG seatHook);
    void SinkOtherEvent(LONG event, LONG value, VARIANT* detail);
    void SinkMainEvent(LONG session, LONG type, VARIANT* message);

    // ---- on the window's thread ----
    // A record posted by the sink, at the card's event window.
    void OnEventMessage(int card, UINT message, std::unique_ptr<MCEventRecord> record);
    // A posted page message (see IMCConferenceHost::PostPage).
    void OnPageMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT id);
    // The telephone service's duration answer.
    void OnMaxCallDurReturn(LONG cookie, int code, ULONG seconds);
    // WM_MCITEM_NOTIFY from card `card` with its code.
    void OnCardNotify(int card, UINT code);
    // A page command or button; `card` for card commands.
    void OnCommand(UINT id, int card = -1);

    // Conference control.
    void HangUpMember(int card, bool ask);
    void EndCall();
    void MuteAll();
    void AllSpeak();
    void TalkControl(int card);
    // Dialling.
    void StartCall();
    void CallAgain();
    void DialOne(int card);
    bool CheckNumbers(int first);

    // Members.
    int AddMemberFromRecord(tagTreeItemPMData* record, const tagPhoneInfo* preferred, MCAddSource source);
    void OnTreeDoubleClick(tagTreeItemPMData* record);
    // The tree menu's phone (WM_LMTREE_MAKEPHONE): the member with that phone, or with none
    // preferred when the index is past its phones.
    int AddMemberWithPhone(tagTreeItemPMData* record, int phoneIndex);
    // The search panel's call (its first member); the request stays the caller's.
    int AddFromCallRequest(const tagCallRequest& request);
    // The card's typed number (card code 1); true when accepted.
    bool CheckTypedNumber(int card);
    void LookUpCardNumber(int card);
    void RemoveMember(int card);
    void ClearParticipants();
    std::vector<MCMenuItem> PhoneMenu(int card) const;
    // A phone chosen from the phone menu (its index); false when refused.
    bool ChoosePhone(int card, int index);
    std::vector<MCMenuItem> CardMenu(int card) const;

    // Messages to the main program.
    void SendRaised();
    void SendSms(int card);
    // Message 6 for a contact and phone from elsewhere (the search panel).
    void SendSms(LONG orgId, LONG contactId, LONG contactType, const tagPhoneInfo* phone);
    void SendAddContact(int card);
    void SendContactCard(int card);
    void SendContactCard(IDispatch* contact);
    void SendRecharge();
    void SendMemo();
    void SendCallRecord();
    // The members' names joined by "、" (for the call record "未命名" for a card without either text).
    CString MemberNames(bool forRecord) const;

    // ---- read-outs ----
    CVLMultiCallCardModel& Card(int i) { return *m_cards[size_t(i)]; }
    const CVLMultiCallCardModel& Card(int i) const { return *m_cards[size_t(i)]; }
    int ConferenceMode() const { return m_nConfMode; }
    int GroupMode() const { return m_nGroupMode; }
    int Elapsed() const { return m_nElapsed; }
    bool ConferenceStarted() const { return m_bConfStarted; }
    bool ConferenceOver() const { return m_bConfOver; }
    bool SeatLeft() const { return m_bSeatLeft; }
    bool WaitingForSeat() const { return m_bWaitSeat; }
    // The engine lost the network (other event 32): the cards are down and the clock stopped;
    // closing asks nothing.
    bool LinkLost() const { return m_bLinkLost; }
    ULONG MaxCallDuration() const { return m_uMaxDur; }
    std::deque<int> Queue() const;
    std::vector<LONG> PageSessions() const;
    CMCTimeOutList& TimeOuts() { return m_timeOuts; }
    // "%M分%S秒！" of the elapsed seconds, the minutes counting the hours.
    static CString FormatDuration(int seconds);

    // ---- for the time-out notifications ----
    IMCConferenceHost* Host() const { return m_pHost; }
    void SetCardMode(int card, UINT mode);
    void SetCardTip(int card, const CString& tip, COLORREF colour);
    void SetCardTip(int card, const CString& tip);
    void SetCardSession(int card, LONG session);
    LONG CardSession(int card) const;

private:
    friend class CMCConferenceAccess;

    CString DisplayName(int card) const;
    void Log(COLORREF colour, const CString& text);
    void Changed(int card);
    bool AnyMode(int first, int last, UINT mode) const;
    bool AnyMode(int first, int last, UINT mode1, UINT mode2) const;
    bool IsPageSession(LONG session) const;
    void SetConferenceMode(int mode);
    void SetGroupMode(int mode);
    void SetStatus(const CString& text);
    void StartClock();
    void ConferenceEnded();
    void OverCheck();
    void AllDown();
    // Mode 1, the end text and the clock's end: what both ways of ending a conference do.
    void MarkOver();
    void SeatHungUp(int card);
    void UpdateGroupButton(bool afterHook);
    void PostProgress(int card, int code);
    void AddTimeOut(int card, LONG action, LONG ticks);

    void OnStateEvent(int card, const MCEventRecord& r);
    void OnActionReturn(int card, const MCEventRecord& r);
    void OnOtherEvent(int card, const MCEventRecord& r);
    void OnProgress(int card, int code);
    void OnQueryDone(WPARAM wParam, LPARAM kind);
    void OnAllDown();
    void Refusal();
    bool StartQueries(int single);
    void QueryOne(int card);
    void DialCard(int card);
    void DialFront();
    void SendDial(int card, bool seatSide);
    void HangUpNow(int card);

    // The dialling queue; every operation holds m_queueLock for its whole duration.
    void QueueClear();
    void QueueRemove(int card);
    bool QueueContains(int card) const;
    void QueuePushBack(int card);
    void QueuePushFront(int card);
    int QueueFront() const;
    size_t QueueSize() const;

    void ResetCard(int card);
    // Another used card's default phone is this number.
    bool DefaultPhoneTaken(int card, const tagPhoneInfo& phone) const;
    void TakeContact(int card, IDispatch* contact);
    void FullPageCheck(tagTreeItemPMData* record);
    tagTreeItemPMData* TreeMemberById(LONG contactId, LONG orgId) const;
    bool SameDefaultPhone(int a, int b) const;
    const tagPhoneInfo* DefaultPhone(int card) const;
    // A pop request's phone of a card's phone, its texts the sender's.
    static vlsm::CServicePhone PopPhone(const tagPhoneInfo* phone);

    IQPSUI* m_pServer;
    IMCConferenceHost* m_pHost;
    std::array<CVLMultiCallCardModel*, kCards> m_cards {};
    std::array<std::unique_ptr<CVLMultiCallCardModel>, kCards> m_ownCards;
    // The cards' sessions as the firing thread reads them.
    std::array<std::atomic<LONG>, kCards> m_sessionMirror;

    tagSCallMemberList* m_pParties = nullptr;
    // Written by the contact loader's thread, read by the firing thread.
    std::atomic<LONG> m_lMainSession {-1};
    ULONG m_uMaxDur = 0;
    bool m_bConfStarted = false;
    bool m_bSeatLeft = false;
    std::deque<int> m_queue;
    mutable std::mutex m_queueLock;
    std::vector<LONG> m_sessions;
    mutable std::mutex m_sessionsLock;
    bool m_bLastOk = false;
    bool m_bAllOk = true;
    int m_nConfMode = kMCConfNotStarted;
    int m_nGroupMode = 3;
    int m_nElapsed = 0;
    std::atomic<LONGLONG> m_llCurOrg {0};
    CMCTimeOutList m_timeOuts;
    bool m_bMultiTimedOut = false;
    bool m_bSingleTimedOut = false;
    bool m_bWaitSeat = true;
    bool m_bConfOver = false;
    std::atomic<bool> m_bClosing {false};
    int m_nRefusal = eChargePersonalBalance;
    bool m_bLinkLost = false;
};

} // namespace qpui
