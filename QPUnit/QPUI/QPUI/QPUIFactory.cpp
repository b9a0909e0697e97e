/*
 * Opens, lays out, merges and closes call windows, each run by its own CSUINode or, for the
 * multi-party window, a CMCallThread. A public call packs copies of its arguments into a Request;
 * Queue gets it to the GUI thread, where Run dispatches it. A node sits in m_nodes from StartNode
 * until its window ends, or until LetAllGo moves it to m_lingering; ExitInstance then hands it to
 * RemoveNode, which unlists it and lets the thread object delete itself. Only atomic counters are
 * read by GetDisplayState, so that it can answer on any thread. Records have one owner at a time:
 * request, then node, then window.
 */
#include "QPUIFactory.h"

#include "DataProc.h"
#include "MCallDlg.h"
#include "QPUILog.h"
#include "QuickDialInfo.h"
#include "TalkingDlg.h"
#include "SCallBaseDlg.h"
#include "SCallInDlg.h"
#include "SCallOutDlg.h"
#include "QPUIResource.h"

#include "mfc/gui_calls.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace qpui {

// Set by the first single-call window that finds g_bNoSCallDlg TRUE, cleared when that window ends
// and reassigned by ElectLead. It points at a window owned by RunCallWindow, so it must not
// outlive that function's modal loop.
CWnd* g_pLeadSCallDlg = nullptr;
BOOL g_bNoSCallDlg = TRUE;

namespace {

// Null matches only null: a missing extension and an empty string count as different.
bool SameText(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return strcmp(a, b) == 0;
}

bool LiveWindow(CSUINode* node)
{
    // m_pMainWnd is null before the window object exists and again after its loop ends, and the
    // object exists for a while without an HWND, so both are tested. A null node gives false,
    // which lets callers pass m_pMultiCall or GetTalkingNode's result unchecked.
    return node && node->m_pMainWnd && ::IsWindow(node->m_pMainWnd->GetSafeHwnd());
}

// Every call window, whatever its kind, answers the factory through the window base.
CSCallBaseDlg* CallWindow(CSUINode* node)
{
    // The cast is unchecked: pass only nodes from m_nodes or m_lingering whose window LiveWindow
    // has confirmed. The multi-party node goes through MultiCallWindow instead.
    return static_cast<CSCallBaseDlg*>(node->m_pMainWnd);
}

// The multi-party window is a frame of its own.
CMCallDlg* MultiCallWindow(CSUINode* node)
{
    return static_cast<CMCallDlg*>(node->m_pMainWnd);
}

} // namespace

// ---- nodes ------------------------------------------------------------------------------------

CSUINode::CSUINode(CQPUIFactory* factory, IDispatch* server, int kind)
    : m_pFactory(factory), m_pServer(server), m_nKind(kind)
{
    // Deletion stays off until the factory has dropped its pointer to the node. RemoveNode or the
    // factory's destructor turns it on; if the thread cannot be created, StartNode deletes the
    // node itself.
    m_bAutoDelete = FALSE;
}

// Frees whatever was not handed on. m_PartyPhone is a member, so only its contents are cleared,
// while the other records are heap copies that are freed whole.
CSUINode::~CSUINode()
{
    auto& proc = CDataProc::Instance();
    vlqp::ClearPhoneInfo(&m_PartyPhone);
    vlqp::FreePhoneInfo(m_pSelfPhone);
    vlqp::FreeCallPartyInfo(m_pParty);
    proc.FreeSCallMember(m_pMember);
}

BOOL CSUINode::InitInstance()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    switch (m_nKind) {
    case eSUINodeCallOut:
    case eSUINodeCallIn:
        RunCallWindow();
        break;
    case eSUINodeTalking:
        RunTalkingWindow(this);
        break;
    default:
        break;
    }
    // FALSE tells MFC to skip the message loop and go straight to ExitInstance; the window's modal
    // loop has already run by now.
    return FALSE;
}

void CSUINode::RunCallWindow()
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The window takes the carried records over.
    std::unique_ptr<CSCallBaseDlg> window;
    if (m_nKind == eSUINodeCallIn)
        window = std::make_unique<CSCallInDlg>(m_lSessionID, m_pSelfPhone, m_pParty);
    else
        window = std::make_unique<CSCallOutDlg>(m_pSelfPhone, m_pParty);
    // The window owns both records now; left set, they would be freed a second time by the node's
    // destructor.
    m_pSelfPhone = nullptr;
    m_pParty = nullptr;
    window->SetServer(m_pServer);
    window->SetFactory(m_pFactory);
    // Incoming windows start in the top right corner, outgoing ones near the middle: on a 1920 x
    // 1080 screen an outgoing window opens at 820, 442.
    if (m_nKind == eSUINodeCallIn)
        window->SetShowPos(sw - CSCallBaseDlg::kWidth, 0);
    else
        window->SetShowPos(sw / 2 - 140, sh / 2 - 98);
    // The lead is claimed before the modal loop starts, so a second window opened meanwhile sees
    // the flag already FALSE. The flag returns to TRUE only in ElectLead, once m_nodes is empty.
    if (g_bNoSCallDlg) {
        g_bNoSCallDlg = FALSE;
        g_pLeadSCallDlg = window.get();
    }
    m_pMainWnd = window.get();
    window->RunCallWindow(m_nKind == eSUINodeCallIn ? IDD_SCALLIN_DLG : IDD_SCALLOUT_DLG);
    // The window is destroyed when this function returns, so both pointers to it must go first.
    // ElectLead picks a successor when the node is removed.
    if (g_pLeadSCallDlg == window.get())
        g_pLeadSCallDlg = nullptr;
    m_pMainWnd = nullptr;
}

int CSUINode::ExitInstance()
{
    m_pMainWnd = nullptr;
    CoUninitialize();
    // m_pFactory is null when the factory was destroyed first; its destructor has then already
    // enabled the node's deletion.
    if (m_pFactory)
        m_pFactory->RemoveNode(this);
    return CWinThread::ExitInstance();
}

// ---- requests ---------------------------------------------------------------------------------

struct CQPUIFactory::Request {
    enum Kind { Open, Talking, Layout, LetGo, CloseAll, Merge } kind = Open;
    BYTE type = 0;
    LONG session = 0;
    PHONE_INFO* self = nullptr;
    CALL_PARTY_INFO* party = nullptr;
    tagSCallMember* member = nullptr;
    CALL_PARTY_ARRAY* parties = nullptr; // the multi-party window's
    // A caller that waits for the request to have run.
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;

    ~Request()
    {
        auto& proc = CDataProc::Instance();
        vlqp::FreePhoneInfo(self);
        vlqp::FreeCallPartyInfo(party);
        proc.FreeSCallMember(member);
        vlqp::FreeCallPartyArray(parties);
    }
    void Finish()
    {
        std::lock_guard l(lock);
        done = true;
        doneSignal.notify_all();
    }
};

CQPUIFactory::CQPUIFactory() = default;

CQPUIFactory::~CQPUIFactory()
{
    // Nodes still listed end by themselves; they must not reach back into a gone factory.
    for (auto* list : {&m_nodes, &m_lingering})
        for (CSUINode* node : *list) {
            // With no factory pointer ExitInstance skips RemoveNode, the usual place where
            // m_bAutoDelete is set, so it has to be set here or the node would leak.
            node->m_pFactory = nullptr;
            node->m_bAutoDelete = TRUE;
        }
    if (m_pMultiCall) {
        m_pMultiCall->m_pFactory = nullptr;
        m_pMultiCall->m_bAutoDelete = TRUE;
    }
}

BOOL CQPUIFactory::Init(IDispatch* server)
{
    m_pServer = server;
    // If the query fails, m_pServerItf stays null and CloseIdleSessions does nothing; Init still
    // returns TRUE.
    if (server)
        server->QueryInterface(&m_pServerItf);
    CQuickDialInfoData::Instance().InitData();
    CQuickDialInfoData::Instance().SetFactoryPtr(this);
    return TRUE;
}

// On the GUI thread the request runs before Queue returns; elsewhere it is posted. The factory
// must be owned by a shared_ptr, because the posted call reaches it through a weak pointer. Finish
// is called even if the factory is gone by then, so a waiting caller is released.
void CQPUIFactory::Queue(std::shared_ptr<Request> request)
{
    if (vl::mfc::IsGuiThread()) {
        Run(*request);
        return;
    }
    std::weak_ptr<CQPUIFactory> self = weak_from_this();
    vl::mfc::PostToGuiThread([self, request] {
        if (auto factory = self.lock())
            factory->Run(*request);
        request->Finish();
    });
}

// Checks and copies the caller's records, then queues the request. The result is 0 on every path,
// so it does not tell the caller whether a window will open.
int CQPUIFactory::CreateSCallDlg(BYTE type, VARIANT* parties)
{
    auto request = std::make_shared<Request>();
    request->type = type;
    auto& proc = CDataProc::Instance();
    // Only a plain VT_BYREF counts as a party array. Another variant type is treated as no array,
    // which an outgoing, talking or multi-party request may do without.
    const bool byRef = parties && parties->vt == VT_BYREF;
    auto* array = byRef ? static_cast<CALL_PARTY_ARRAY*>(parties->byref) : nullptr;
    if (byRef && (!array || !array->pCallPartyInfo)) {
        LogPrint(L"QPUI.dll 被叫用户信息为空，弹屏调用退出！ ThreadId[0x%x] pCalledInfoArray[0x%p] "
                 L"pCalledInfoArray->pCallPartyInfo[0x%p]",
            unsigned(GetCurrentThreadId()), static_cast<void*>(array), array ? static_cast<void*>(array->pCallPartyInfo) : nullptr);
        return 0;
    }
    if (type == eSCallDlgIn && !array) {
        // An incoming window needs its session and caller, which only the party array carries.
        LogPrint(L"QPUI.dll 呼入弹屏请求没有来电信息，弹屏调用退出！ ThreadId[0x%x]", unsigned(GetCurrentThreadId()));
        return 0;
    }
    if (type == eSCallDlgMultiParty) {
        // The multi-party window: one at most, in no list; it takes a copy of its parties.
        if (array) {
            request->parties = CDataProc::New<CALL_PARTY_ARRAY>();
            if (request->parties && !proc.CopyCallPartyArray(request->parties, array)) {
                vlqp::FreeCallPartyArray(request->parties);
                request->parties = nullptr;
            }
        }
        // Counted before queueing, so GetDisplayState reports the window from the moment it is
        // asked for.
        ++m_nMultiPending;
        Queue(request);
        return 0;
    }
    if (type < eSCallDlgOut || type > eSCallDlgTalking)
        return 0;
    if (array) {
        // A two-sided call needs exactly two entries: the own side gives just its phone, the other
        // is copied whole. Should both entries name the same side, the later one replaces the
        // earlier, hence the frees before each allocation.
        if (array->nCallPartyCount != 2)
            return 0;
        request->session = array->nReserved;
        for (INT i = 0; i < 2; ++i) {
            const CALL_PARTY_INFO& p = array->pCallPartyInfo[i];
            if (p.uWhoIsCall == eQPOwnSide) {
                vlqp::FreePhoneInfo(request->self);
                request->self = CDataProc::New<PHONE_INFO>();
                if (request->self)
                    proc.CopyPhoneInfo(request->self, p.pPhone);
                continue;
            }
            vlqp::FreeCallPartyInfo(request->party);
            request->party = CDataProc::New<CALL_PARTY_INFO>();
            if (request->party)
                proc.CopyCallPartyInfo(request->party, &p);
        }
    }
    ++m_nPending;
    Queue(request);
    return 0;
}

void CQPUIFactory::OpenTalkingDlg(BYTE kind, VARIANT* member)
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Talking;
    request->type = kind;
    // A by-reference variant holding null drops the request before it is counted as pending. No
    // variant at all still opens the talking window, with a null member.
    if (member && member->vt == VT_BYREF) {
        if (!member->byref)
            return;
        request->member = CDataProc::New<tagSCallMember>();
        if (request->member)
            CDataProc::Instance().CopySCallMember(request->member, static_cast<tagSCallMember*>(member->byref));
    }
    ++m_nPending;
    Queue(request);
}

void CQPUIFactory::LayoutAllCallInWnd()
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Layout;
    Queue(request);
}

void CQPUIFactory::MergeAllSCallDlg()
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Merge;
    Queue(request);
    Await(*request);
}

void CQPUIFactory::CloseAllDlg()
{
    if (vl::mfc::IsGuiThread()) {
        LetAllGo();
        return;
    }
    auto request = std::make_shared<Request>();
    request->kind = Request::LetGo;
    // Read before queueing, since the request itself changes the counters. With two windows open
    // and one pending, Await gets 3 and waits at most 3000 * 4 ms, or 12 s.
    const size_t open = m_nOpen.load() + size_t(m_nPending.load());
    Queue(request);
    Await(*request, open);
}

// Returns at once on the GUI thread, where Queue has already run the request and waiting would
// block the thread that does the work. The predicate covers a request finished before the wait
// began. A timeout is not reported; the posted call holds its own reference, so the request stays
// valid when it runs later.
void CQPUIFactory::Await(Request& request, size_t windows)
{
    if (vl::mfc::IsGuiThread())
        return;
    // Each window gets its 3 s; the queue before this request runs within them too.
    const auto limit = std::chrono::milliseconds(3000 * (windows + 1));
    std::unique_lock l(request.lock);
    request.doneSignal.wait_for(l, limit, [&] { return request.done; });
}

BYTE CQPUIFactory::GetDisplayState() const
{
    // Pending and open windows count alike. One open call window plus a requested multi-party
    // window gives 1 | 2 = 3.
    BYTE state = (m_nOpen.load() > 0 || m_nPending.load() > 0) ? 1 : 0;
    if (m_bMultiCall.load() || m_nMultiPending.load() > 0)
        state |= 2;
    return state;
}

// Runs one request on the GUI thread. The pending counters drop only after the open call has
// returned, by which time m_nOpen or m_bMultiCall is already up, so GetDisplayState does not
// briefly read idle in between.
void CQPUIFactory::Run(Request& r)
{
    switch (r.kind) {
    case Request::Open:
        if (r.type == eSCallDlgMultiParty) {
            OpenMultiCall(r);
            --m_nMultiPending;
            break;
        }
        Open(r);
        --m_nPending;
        break;
    case Request::Talking:
        Open(r);
        --m_nPending;
        break;
    case Request::Layout: {
        int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        std::vector<CSUINode*> shown;
        std::vector<SIZE> sizes;
        for (CSUINode* node : m_nodes) {
            // Minimized and hidden windows take no slot in the stack. Positions depend on the
            // sizes of the windows before them, so sizes are gathered first and windows moved
            // afterwards; shown, sizes and at share one index.
            if (node->m_nKind != eSUINodeCallIn || !LiveWindow(node))
                continue;
            HWND hwnd = node->m_pMainWnd->GetSafeHwnd();
            if (::IsIconic(hwnd) || !::IsWindowVisible(hwnd))
                continue;
            CRect rc;
            ::GetWindowRect(hwnd, &rc);
            shown.push_back(node);
            sizes.push_back({rc.Width(), rc.Height()});
        }
        std::vector<POINT> at = StackPositions(w, h, sizes);
        for (size_t i = 0; i < shown.size(); ++i)
            ::SetWindowPos(shown[i]->m_pMainWnd->GetSafeHwnd(), nullptr, at[i].x, at[i].y, 0, 0,
                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case Request::Merge:
        CQuickDialWindows::Instance().SetAllQuickDialInfoShow(false);
        // SendMessage returns only after the window has handled the message, so every live
        // single-call window has had its turn before the second pass closes the outgoing ones.
        for (CSUINode* node : std::list<CSUINode*>(m_nodes))
            if ((node->m_nKind == eSUINodeCallIn || node->m_nKind == eSUINodeCallOut) && LiveWindow(node))
                ::SendMessage(node->m_pMainWnd->GetSafeHwnd(), WM_MERGE_SCALLDLG, 0, 0);
        for (CSUINode* node : std::list<CSUINode*>(m_nodes))
            if (node->m_nKind == eSUINodeCallOut && LiveWindow(node))
                CallWindow(node)->CloseNow();
        break;
    case Request::LetGo:
        LetAllGo();
        break;
    case Request::CloseAll:
        CloseAllNow();
        break;
    }
}

void CQPUIFactory::OpenMultiCall(Request& r)
{
    // A second request is dropped, and its party copy is freed with the request.
    if (m_pMultiCall) {
        LogPrint(L"QPUI.dll multi-party window already open, request dropped ThreadId[0x%x]", unsigned(GetCurrentThreadId()));
        return;
    }
    // Must come before m_pMultiCall is set, because the idle check requires that no multi-party
    // node exists.
    CloseIdleSessions();
    auto* node = new CMCallThread(this, m_pServer);
    node->m_pPartyList = r.parties;
    r.parties = nullptr;
    if (!node->CreateThread(CREATE_SUSPENDED)) {
        delete node;
        return;
    }
    // Recorded while the thread is still suspended, so that RemoveNode recognises the node however
    // soon it ends.
    m_pMultiCall = node;
    m_bMultiCall = true;
    node->ResumeThread();
}

void CQPUIFactory::CloseIdleSessions()
{
    // Lingering windows do not hold this back: only m_nodes and the multi-party node are looked
    // at.
    if (m_pServerItf && m_nodes.empty() && !m_pMultiCall) {
        LogPrint(L"QPUI.dll 进入电话弹屏方法CreateSCallDlg()，关闭会话前！ ThreadId[0x%x]", unsigned(GetCurrentThreadId()));
        m_pServerItf->CloseSession(0);
    }
}

// Decides between a new window and an existing one. A live talking window takes further calls as
// members, and an incoming or outgoing request for a number already listed just raises that
// number's window.
void CQPUIFactory::Open(Request& r)
{
    CloseIdleSessions();
    if (r.kind == Request::Open)
        LogPrint(L"QPUI.dll 进入电话弹屏方法CreateSCallDlg()，关闭会话后！ ThreadId[0x%x]", unsigned(GetCurrentThreadId()));
    auto& proc = CDataProc::Instance();
    CSUINode* talking = GetTalkingNode();
    if (r.kind == Request::Talking) {
        if (talking && LiveWindow(talking)) {
            CallWindow(talking)->AddMember(r.type, r.member);
            r.member = nullptr;
            return;
        }
        auto* node = new CSUINode(this, m_pServer, eSUINodeTalking);
        node->m_bTalkingKind = r.type;
        node->m_pMember = r.member;
        r.member = nullptr;
        StartNode(node);
        return;
    }
    if (r.type == eSCallDlgOut || r.type == eSCallDlgIn) {
        if (r.party && FindExistingCallDlg(r.party->pPhone)) {
            LogPrint(L"QPUI.dll 弹屏窗口已存在,弹屏调用退出！ ThreadId[0x%x] 用户[%s] 号码[%s]", unsigned(GetCurrentThreadId()),
                r.party->pstrUsr ? r.party->pstrUsr : L"",
                NumberText(r.party->pPhone ? *r.party->pPhone : PHONE_INFO {}).c_str());
            return;
        }
        if (talking && LiveWindow(talking)) {
            tagSCallMember* member = CDataProc::New<tagSCallMember>();
            if (member && r.party)
                proc.MakeMemberFromParty(member, r.party);
            // An outgoing call has no session yet, so its member starts with 0; an incoming one
            // keeps the session from the party array.
            if (member)
                member->lSessionID = r.type == eSCallDlgIn ? r.session : 0;
            CallWindow(talking)->AddMember(r.type, member);
            return;
        }
    }
    // The two enums number their values differently, so the type cannot serve as the kind:
    // incoming is type 2 but kind 0, while kind 2 is the talking window.
    const int kind = r.type == eSCallDlgOut ? eSUINodeCallOut
        : r.type == eSCallDlgIn            ? eSUINodeCallIn
                                           : eSUINodeTalking;
    auto* node = new CSUINode(this, m_pServer, kind);
    node->m_lSessionID = r.session;
    if (kind == eSUINodeTalking) {
        // A talking window asked for directly: its member is the other party with the own phone.
        node->m_pMember = CDataProc::New<tagSCallMember>();
        if (node->m_pMember) {
            if (r.party)
                proc.MakeMemberFromParty(node->m_pMember, r.party);
            node->m_pMember->lSessionID = r.session;
            node->m_pMember->pSelfPhone = r.self;
            r.self = nullptr;
        }
    } else {
        // The node keeps its own copy of the number, because the party record passes to the window
        // and FindExistingCallDlg needs the number for as long as the node is listed.
        if (r.party && r.party->pPhone)
            proc.CopyPhoneInfo(&node->m_PartyPhone, r.party->pPhone);
        node->m_pSelfPhone = r.self;
        node->m_pParty = r.party;
        r.self = nullptr;
        r.party = nullptr;
    }
    StartNode(node);
}

// Takes ownership of the node. It is listed and counted before it may run, since RemoveNode turns
// on deletion only for nodes it finds. m_nOpen mirrors the size of m_nodes for other threads, so
// change the two together.
void CQPUIFactory::StartNode(CSUINode* node)
{
    if (!node->CreateThread(CREATE_SUSPENDED)) {
        delete node;
        return;
    }
    m_nodes.push_back(node);
    ++m_nOpen;
    node->ResumeThread();
}

// Compares country, area, number and extension. Talking nodes are skipped because their
// m_PartyPhone is not filled. A node whose window is not up yet still counts as a match, which
// stops a quick second request from opening a duplicate; there is just nothing to raise. Lingering
// nodes are not searched, so a new call to the same number gets a new window.
bool CQPUIFactory::FindExistingCallDlg(const PHONE_INFO* phone)
{
    if (!phone)
        return false;
    for (CSUINode* node : m_nodes) {
        if (node->m_nKind == eSUINodeTalking)
            continue;
        const PHONE_INFO& p = node->m_PartyPhone;
        if (SameText(p.pstrCountry, phone->pstrCountry) && SameText(p.pstrArea, phone->pstrArea)
            && SameText(p.pstrPhone, phone->pstrPhone) && SameText(p.pstrExtend, phone->pstrExtend)) {
            if (LiveWindow(node))
                ::PostMessage(node->m_pMainWnd->GetSafeHwnd(), WM_SCALLDLG_RAISE, 0, 0);
            return true;
        }
    }
    return false;
}

void CQPUIFactory::LetAllGo()
{
    CQuickDialWindows::Instance().CloseAll();
    // Walks a copy because the loop removes nodes from m_nodes. Each node changes lists before
    // LinkLost is called, so RemoveNode finds it in m_lingering however soon the window closes.
    // Nodes without a live window stay where they are.
    for (CSUINode* node : std::list<CSUINode*>(m_nodes)) {
        if (!LiveWindow(node))
            continue;
        m_nodes.remove(node);
        --m_nOpen;
        m_lingering.push_back(node);
        CallWindow(node)->LinkLost();
    }
    if (LiveWindow(m_pMultiCall))
        MultiCallWindow(m_pMultiCall)->LinkLost();
    // A lingering window is never the lead.
    ElectLead();
}

void CQPUIFactory::CloseAllNow()
{
    // The queued request comes back through Run into this same method, this time on the GUI
    // thread, and takes the path below.
    if (!vl::mfc::IsGuiThread()) {
        auto request = std::make_shared<Request>();
        request->kind = Request::CloseAll;
        const size_t open = m_nOpen.load() + m_lingering.size();
        Queue(request);
        Await(*request, open);
        return;
    }
    // Windows end by themselves once closed; the GUI thread never waits for its own fibers.
    CQuickDialWindows::Instance().CloseAll();
    // The nodes stay listed here; each one leaves through RemoveNode when its thread ends.
    for (auto* list : {&m_nodes, &m_lingering})
        for (CSUINode* node : std::list<CSUINode*>(*list))
            if (LiveWindow(node))
                CallWindow(node)->CloseNow();
    if (LiveWindow(m_pMultiCall))
        MultiCallWindow(m_pMultiCall)->CloseNow();
}

// Picks the first live incoming or outgoing window in opening order. If nodes remain but none
// qualifies, the current lead is kept: a window becomes lead before its HWND exists and would fail
// LiveWindow until then.
void CQPUIFactory::ElectLead()
{
    CWnd* lead = nullptr;
    for (CSUINode* n : m_nodes)
        if (n->m_nKind != eSUINodeTalking && LiveWindow(n)) {
            lead = n->m_pMainWnd;
            break;
        }
    if (lead)
        g_pLeadSCallDlg = lead;
    else if (m_nodes.empty())
        g_pLeadSCallDlg = nullptr;
    if (m_nodes.empty())
        g_bNoSCallDlg = TRUE;
}

// Called by a node as its thread ends. The multi-party node returns early, as it takes no part in
// the lead or the layout.
void CQPUIFactory::RemoveNode(CSUINode* node)
{
    if (node == m_pMultiCall) {
        m_pMultiCall = nullptr;
        m_bMultiCall = false;
        node->m_bAutoDelete = TRUE;
        return;
    }
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it != m_nodes.end()) {
        m_nodes.erase(it);
        // Not repeated for lingering nodes below, because LetAllGo already took them off the
        // count.
        --m_nOpen;
        node->m_bAutoDelete = TRUE;
    }
    auto gone = std::find(m_lingering.begin(), m_lingering.end(), node);
    if (gone != m_lingering.end()) {
        m_lingering.erase(gone);
        node->m_bAutoDelete = TRUE;
    }
    ElectLead();
    if (node->m_nKind == eSUINodeCallIn) {
        std::weak_ptr<CQPUIFactory> self = weak_from_this();
        // Posted so that the remaining incoming windows close the gap after this node's exit has
        // run its course. The weak pointer covers a factory that is destroyed in between.
        vl::mfc::PostToGuiThread([self] {
            if (auto f = self.lock())
                f->LayoutAllCallInWnd();
        });
    }
}

// The window may not be up yet, so callers check LiveWindow before using it.
CSUINode* CQPUIFactory::GetTalkingNode() const
{
    for (CSUINode* node : m_nodes)
        if (node->m_nKind == eSUINodeTalking)
            return node;
    return nullptr;
}

CSUINode* CQPUIFactory::GetNodeFromNum(const std::wstring& number) const
{
    for (CSUINode* node : m_nodes)
        if (NumberText(node->m_PartyPhone) == number)
            return node;
    return nullptr;
}

// Area "010" and number "12345" give "010-12345". Country and extension are left out, so numbers
// that differ only there share one text, unlike in FindExistingCallDlg.
std::wstring CQPUIFactory::NumberText(const PHONE_INFO& phone)
{
    std::wstring area = CDataProc::AnsiToWide(phone.pstrArea);
    std::wstring text = area;
    if (!area.empty())
        text += L"-";
    return text + CDataProc::AnsiToWide(phone.pstrPhone);
}

// Returns one position per size, in the same order. With a 1920 x 1080 screen and four windows of
// 280 x 300, the first three go to x 1640 at y 0, 300 and 600; then 900 + 300 exceeds 1080, so the
// fourth starts a new column at 1360, 0.
std::vector<POINT> CQPUIFactory::StackPositions(int screenWidth, int screenHeight, const std::vector<SIZE>& windows)
{
    std::vector<POINT> at;
    int x = screenWidth - 280, y = 0;
    for (const SIZE& s : windows) {
        at.push_back({x, y});
        y += s.cy;
        if (y + s.cy > screenHeight) {
            x -= s.cx;
            y = 0;
        }
    }
    return at;
}

} // namespace qpui
