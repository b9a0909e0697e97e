// The plain call window every call-window thread shows for now: the party, the call's state
// in words, and the buttons the call needs (answer, hang up). It follows its session through
// the server's events, dials an outgoing call, answers an incoming one, hands a connected call
// to the talking window, and closes when its calls end.
#pragma once

#include "QPUI_i.h"
#include "ActionList.h"
#include "QPUIRecords.h"
#include "SCallBaseDlg.h"
#include "ShadowWnd.h"

#include "com/atl.h"
#include "mfc/afx.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSUINode;

// What the window's sink copied of a state event before posting it (freed by the window).
struct tagStateEventCopy {
    LONG lSessionID;
    SHORT sState;
    INT nEventType;
    INT bSeatHook;
    std::string keyword;
};

// What the window's sink copied of an action return.
struct tagActionReturnCopy {
    LONG lSessionID;
    INT nActionResult;
    USHORT nRes;
};

constexpr UINT WM_SCALL_STATE_EVENT = WM_APP + 0x150;
constexpr UINT WM_SCALL_ACTION_RETURN = WM_APP + 0x152;
constexpr UINT WM_SCALL_OTHER_EVENT = WM_APP + 0x151;

class CCallStandIn : public CSCallBaseDlg {
public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 196;
    enum { IDC_ANSWER = 1001, IDC_HANGUP = 1002 };

    explicit CCallStandIn(CSUINode* node);
    ~CCallStandIn() override;

    // Creates the window, subscribes to the server's events and starts the call's part.
    BOOL Open();
    // Ends the window without asking anything.
    void CloseNow() override;
    // The link to the platform is gone and the factory has let the window go: it keeps its
    // subscription, shows its final state, hangs nothing up and closes after a short linger.
    void LinkLost() override;
    bool Lingering() const override { return m_linkLost; }
    static constexpr UINT kLingerMs = 3000;

    // The ring file of an incoming call: the database's call-sound setting, when both its
    // switches are on and it names a file; empty otherwise. Replaceable for tests.
    static std::function<std::wstring()> s_ringSetting;
    bool IsRinging() const { return m_ringing; }

    // The clock pending actions are stamped with; replaceable for tests.
    static std::function<time_t()> s_clock;
    CShadowWnd* Shadow() const { return m_shadow.get(); }
    // The talking window takes another call (the member is handed over, owned).
    void AddMember(BYTE kind, tagSCallMember* member) override;
    // A window of its own making, not a dialog: the base's look and handlers are not its.
    BOOL PreTranslateMessage(MSG* msg) override { return CWnd::PreTranslateMessage(msg); }

    // What the window shows, for the tests and the roads.
    std::wstring StatusText() const { return m_status; }
    std::wstring PartyText() const { return m_party; }
    int Kind() const;
    LONG Session() const { return m_lSession; }
    BOOL AnswerEnabled() const;

protected:
    void OnPaint();
    void OnDestroy();
    void OnClose();
    void OnTimer(UINT_PTR id);
    void OnMove(int x, int y);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnStateEvent(WPARAM, LPARAM);
    LRESULT OnOtherEvent(WPARAM, LPARAM);
    LRESULT OnActionReturn(WPARAM, LPARAM);
    LRESULT OnRaise(WPARAM, LPARAM);
    LRESULT OnMerge(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    class Sink;
    void SetStatus(const std::wstring& text);
    void StopRing();
    bool Mine(LONG session) const;
    void HandOver();
    IQPSUI* StandInServer() const;

    CSUINode* m_pNode;
    CComPtr<IQPSUI> m_pServerRef; // the window may outlive the factory by its linger
    Sink* m_pSink = nullptr;
    DWORD m_dwCookie = 0;
    LONG m_lSession = 0;
    std::vector<tagSCallMember*> m_members; // the talking window's calls (owned)
    std::wstring m_status, m_party, m_title;
    CButton m_answer, m_hangup;
    CFont m_font;
    bool m_ended = false;
    bool m_linkLost = false;
    bool m_ringing = false;
    CActionTimeoutList m_actions;
    std::unique_ptr<CShadowWnd> m_shadow;
};
