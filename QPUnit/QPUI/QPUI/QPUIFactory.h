// The call-window factory: one logical UI thread per call window, kept as a node; finds
// windows by number and kind, lays the incoming windows out and closes everything on request.
//
// Requests come from the engine's threads. The records they carry are copied on the calling
// thread (they are valid only during the call); the rest runs on the GUI thread, in arrival
// order, so the node lists are touched there only and the engine's thread never waits for a
// window.
#pragma once

#include "QPUI_i.h"
#include "QPUIRecords.h"

#include "mfc/afx.h"

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace qpui {

class CQPUIFactory;

// Raises an existing call window to the front (wParam 0, lParam 0).
constexpr UINT WM_SCALLDLG_RAISE = 0x1511;
// The talking window takes the single-call windows' calls over (sent, wParam 0, lParam 0).
constexpr UINT WM_MERGE_SCALLDLG = 0x6A66;

enum emSUINodeKind : int {
    eSUINodeCallIn = 0,
    eSUINodeCallOut = 1,
    eSUINodeTalking = 2,
    eSUINodeQuickDial = 3,
    eSUINodeMultiCall = 4,
};

// A call window's logical UI thread. Its body is the window's modal loop; it leaves the
// factory's list as it ends.
class CSUINode : public CWinThread {
public:
    CSUINode(CQPUIFactory* factory, IDispatch* server, int kind);
    ~CSUINode() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // The single-call windows.
    void RunCallWindow();

    CQPUIFactory* m_pFactory;
    // Counted: the server may be freed while the thread is still to run.
    CComPtr<IDispatch> m_pServer;
    int m_nKind;
    PHONE_INFO m_PartyPhone {}; // incoming and outgoing nodes: the other party's number (owned)
    // What the window is opened with (owned copies, handed to the window).
    LONG m_lSessionID = 0;
    BYTE m_bTalkingKind = 0;
    PHONE_INFO* m_pSelfPhone = nullptr;
    CALL_PARTY_INFO* m_pParty = nullptr;
    tagSCallMember* m_pMember = nullptr;
};

class CQPUIFactory : public std::enable_shared_from_this<CQPUIFactory> {
public:
    CQPUIFactory();
    ~CQPUIFactory();

    BOOL Init(IDispatch* server);

    // From any thread; queued to the GUI thread.
    int CreateSCallDlg(BYTE type, VARIANT* parties);
    void OpenTalkingDlg(BYTE kind, VARIANT* member);
    void LayoutAllCallInWnd();
    // Every open window lets its call go (the link to the platform is gone or the engine
    // stops): it leaves the lists and closes by itself after a short linger. On the GUI
    // thread at once; from another thread queued and waited for, 3 s per window at most.
    void CloseAllDlg();
    // The lingering windows close at once too; the factory is about to go.
    void CloseAllNow();
    void MergeAllSCallDlg();
    // Bit 0: a call window is open or asked for; bit 1: the multi-party window is open.
    BYTE GetDisplayState() const;

    // GUI thread only.
    void RemoveNode(CSUINode* node);
    CSUINode* GetTalkingNode() const;
    CSUINode* GetNodeFromNum(const std::wstring& number) const;
    CSUINode* GetMultiCallNode() const { return m_pMultiCall; }
    const std::list<CSUINode*>& Nodes() const { return m_nodes; }
    IQPSUI* Server() const { return m_pServerItf; }

    // Where incoming windows of these sizes go, in order, on a screen of this size: down the
    // right edge, a new column to the left when the next would run off the bottom.
    static std::vector<POINT> StackPositions(int screenWidth, int screenHeight, const std::vector<SIZE>& windows);
    // The number text a node is found by: area code, "-" when there is one, then the number.
    static std::wstring NumberText(const PHONE_INFO& phone);

private:
    struct Request;
    void Queue(std::shared_ptr<Request> request);
    // Off the GUI thread: waits until the request has run, never without limit.
    void Await(Request& request, size_t windows = 0);
    void Run(Request& request);
    void Open(Request& request);
    void OpenMultiCall(Request& request);
    // With no call window at all, the engine drops its idle and hung-up sessions first.
    void CloseIdleSessions();
    bool FindExistingCallDlg(const PHONE_INFO* phone);
    void StartNode(CSUINode* node);
    void LetAllGo();
    void ElectLead();

    CComPtr<IQPSUI> m_pServerItf;
    IDispatch* m_pServer = nullptr;
    std::list<CSUINode*> m_nodes;
    std::list<CSUINode*> m_lingering; // windows closing by themselves, found by nothing
    // The one multi-party window's thread, in no list (GUI thread only); whether it is there or
    // asked for, for GetDisplayState on any thread.
    CSUINode* m_pMultiCall = nullptr;
    std::atomic<bool> m_bMultiCall {false};
    std::atomic<int> m_nMultiPending {0};
    std::atomic<int> m_nPending {0};
    std::atomic<size_t> m_nOpen {0};
};

// The lead call window: acts on seat events that name no session of its own. GUI thread only.
extern CWnd* g_pLeadSCallDlg;
extern BOOL g_bNoSCallDlg;

} // namespace qpui
