/*
 * Runs one call window, from creation to the end of its modal loop. Open builds the window,
 * subscribes a Sink to the server and, for an outgoing call, dials. The Sink copies each state
 * event or action return to the heap and posts it, so the handlers work on the window's own thread
 * and free the copy. Those handlers drop sessions that are not the window's, clear the pending
 * request and change the status text. A connected call goes through HandOver and then CloseNow,
 * while LinkLost freezes the window until the linger timer closes it. m_ended and m_linkLost
 * decide what the handlers still accept.
 */
#include "CallStandIn.h"

#include "DataProc.h"
#include "QPUIFactory.h"
#include "QPUILog.h"
#include "RingSound.h"
#include "SCallBaseDlg.h"
#include "SCallInDlg.h"


namespace {

// The session states OnStateEvent acts on; any other value only clears the session's pending
// requests.
constexpr SHORT kStateRinging = 3;
constexpr SHORT kStateTalking = 4;
constexpr SHORT kStateHungUp = 8;
constexpr SHORT kStateEnded = 9;
// These two numbers are timer ids, not periods; the periods are given to SetTimer.
constexpr UINT_PTR kLingerTimer = 3000;
constexpr UINT_PTR kActionTimer = 1000;

// Joins number and extension with a dash: number text 12345678 with extension 801 gives
// 12345678-801. A null phone gives an empty text.
std::wstring PhoneText(const PHONE_INFO* p)
{
    if (!p)
        return {};
    std::wstring text = CQPUIFactory::NumberText(*p);
    std::wstring ext = CDataProc::AnsiToWide(p->pstrExtend);
    if (!ext.empty())
        text += L"-" + ext;
    return text;
}

std::wstring PartyName(const CALL_PARTY_INFO* p)
{
    // A missing party, a null name and an empty name all give the same placeholder, so titles and
    // status lines are not left without a name.
    return p && p->pstrUsr && *p->pstrUsr ? p->pstrUsr : L"(空白)";
}

} // namespace

// Copies what the event arguments point to and posts it to the window, in order; the window
// handles it on its own thread.
class CCallStandIn::Sink final : public CCountedSink<_IQPSUIEvents> {
public:
    // Atomic because the window's thread sets and clears it while event calls may read it on
    // another thread. Null means there is no window to post to.
    std::atomic<HWND> m_hwnd {nullptr};

    HRESULT OnActionReturn(LONG session, INT result, USHORT res, LONG) override
    {
        HWND hwnd = m_hwnd.load();
        if (!hwnd)
            return S_OK;
        // A posted message is handled after this call has returned, so it needs a copy of its own.
        // Once posted, the copy belongs to the window's handler; if posting fails, nobody else
        // would free it.
        auto* copy = new tagActionReturnCopy {session, result, res};
        if (!::PostMessage(hwnd, WM_SCALL_ACTION_RETURN, 0, LPARAM(copy)))
            delete copy;
        return S_OK;
    }
    HRESULT OnStateEvent(LONG session, SHORT state, INT type, INT seatHook, VARIANT* callRes) override
    {
        HWND hwnd = m_hwnd.load();
        if (!hwnd)
            return S_OK;
        auto* copy = new tagStateEventCopy {session, state, type, seatHook, {}};
        // The keyword text is copied into the std::string here, because the variant only points at
        // the caller's memory. A null address leaves the keyword empty.
        if (auto* text = static_cast<const char*>(vl::com::ByRefAddress(callRes)))
            copy->keyword = text;
        if (!::PostMessage(hwnd, WM_SCALL_STATE_EVENT, 0, LPARAM(copy)))
            delete copy;
        return S_OK;
    }
    HRESULT OnOtherEvent(LONG event, LONG value, VARIANT*) override
    {
        // Both values fit in the message itself, so there is no copy to free, neither here nor
        // when the window is destroyed.
        if (HWND hwnd = m_hwnd.load())
            ::PostMessage(hwnd, WM_SCALL_OTHER_EVENT, WPARAM(event), LPARAM(value));
        return S_OK;
    }
    HRESULT OnMainEvent(LONG, LONG, VARIANT*) override { return S_OK; }
};

// Setting this to an empty function turns ringing off, since Open tests it before the call.
std::function<std::wstring()> CCallStandIn::s_ringSetting = &CSCallInDlg::DatabaseRingFile;
std::function<time_t()> CCallStandIn::s_clock = [] { return time(nullptr); };

// The map chains to CWnd and not to CSCallBaseDlg, so a message without an entry here skips the
// base dialog's map.
BEGIN_MESSAGE_MAP(CCallStandIn, CWnd)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_WM_MOVE()
ON_MESSAGE(WM_SCALL_STATE_EVENT, OnStateEvent)
ON_MESSAGE(WM_SCALL_OTHER_EVENT, OnOtherEvent)
ON_MESSAGE(WM_SCALL_ACTION_RETURN, OnActionReturn)
ON_MESSAGE(WM_SCALLDLG_RAISE, OnRaise)
ON_MESSAGE(WM_MERGE_SCALLDLG, OnMerge)
END_MESSAGE_MAP()

CCallStandIn::CCallStandIn(CSUINode* node) : CSCallBaseDlg(0), m_pNode(node)
{
    // The lambda looks up s_clock at each call, so replacing the clock also affects windows
    // already constructed.
    m_actions.m_now = [] { return s_clock(); };
    if (node->m_pServer)
        node->m_pServer->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&m_pServerRef));
    if (node->m_pMember) {
        // The member moves from the node to this window. Clearing the node's pointer leaves a
        // single owner, and the destructor frees whatever is still in m_members.
        m_members.push_back(node->m_pMember);
        node->m_pMember = nullptr;
    }
}

CCallStandIn::~CCallStandIn()
{
    for (tagSCallMember* m : m_members)
        CDataProc::Instance().FreeSCallMember(m);
}

int CCallStandIn::Kind() const
{
    return m_pNode->m_nKind;
}

IQPSUI* CCallStandIn::StandInServer() const
{
    return m_pServerRef;
}

BOOL CCallStandIn::AnswerEnabled() const
{
    return m_answer.GetSafeHwnd() && m_answer.IsWindowEnabled();
}

// Returns FALSE only when the window itself cannot be created. A call that cannot be started still
// gives TRUE, with the failure shown as the status, and the window stays until it is closed.
BOOL CCallStandIn::Open()
{
    const int kind = m_pNode->m_nKind;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // 140 and 98 are half of kWidth and kHeight, so the window is centred: on a 1920 by 1080
    // screen it starts at 820, 442. An incoming call starts at the top right instead, at 1640, 0.
    int x = sw / 2 - 140, y = sh / 2 - 98;
    if (kind == eSUINodeCallIn) {
        x = sw - 280;
        y = 0;
    }
    m_lSession = m_pNode->m_lSessionID;
    if (kind == eSUINodeTalking) {
        m_title = L"通话中";
        if (!m_members.empty() && m_members[0]->pCallParty)
            m_party = PartyName(m_members[0]->pCallParty) + L" " + PhoneText(m_members[0]->pCallParty->pPhone);
        // A talking window takes its session from its first member, in place of the node's.
        if (!m_members.empty())
            m_lSession = m_members[0]->lSessionID;
        m_status = L"通话中";
    } else if (kind == eSUINodeMultiCall) {
        // The multi-party window's place, until it is built: it holds the one slot and closes.
        m_title = L"多方通话";
        m_status = L"多方通话";
    } else {
        const std::wstring name = PartyName(m_pNode->m_pParty);
        m_party = name + L" " + PhoneText(&m_pNode->m_PartyPhone);
        m_title = kind == eSUINodeCallIn ? name + L"呼入..." : name + L"呼出...";
        m_status = kind == eSUINodeCallIn ? name + L" 来电" : L"正在呼叫";
    }
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW)),
            m_title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, kWidth, kHeight, nullptr, nullptr))
        return FALSE;
    m_font.CreatePointFont(90, L"宋体");
    CRect rc;
    GetClientRect(&rc);
    if (kind == eSUINodeCallIn) {
        m_answer.Create(L"接听", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(rc.right - 170, rc.bottom - 36, rc.right - 95, rc.bottom - 8),
            this, IDC_ANSWER);
        m_answer.SetFont(&m_font);
    }
    m_hangup.Create(L"挂断", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(rc.right - 85, rc.bottom - 36, rc.right - 10, rc.bottom - 8),
        this, IDC_HANGUP);
    m_hangup.SetFont(&m_font);

    m_pSink = new Sink;
    // The handle is set before subscribing, so an event that arrives at once already has a window
    // to go to. Subscribing also comes before the dial below, so that the call's first events are
    // not missed.
    m_pSink->m_hwnd = m_hWnd;
    if (IQPSUI* server = StandInServer())
        AtlAdvise(server, static_cast<_IQPSUIEvents*>(m_pSink), DIID__IQPSUIEvents, &m_dwCookie);
    LogPrint(kind == eSUINodeCallIn ? L"QPUI.dll 呼入弹屏 %s" : kind == eSUINodeCallOut ? L"QPUI.dll 呼出弹屏 %s"
                                                                                      : L"QPUI.dll 通话窗口 %s",
        m_party.c_str());

    if (kind == eSUINodeCallOut) {
        // The call starts when the window does: a session of its own, then the dial.
        IQPSUI* server = StandInServer();
        LONG detail = 0, ret = 0;
        if (server && m_pNode->m_pParty)
            server->CreateSession(&m_lSession, &detail, &ret);
        if (server && m_lSession > 0) {
            tagSCallMember member {};
            member.lSessionID = m_lSession;
            member.pCallParty = m_pNode->m_pParty;
            tagSCallMemberList list {0, 1, &member};
            VARIANT v = vl::com::ByRefVariant(&list);
            // Recorded before the request is sent, so the entry exists when the answer is handled.
            // The timer then checks it each second against the 10-second expiry.
            m_actions.AddAction(eActionDial, m_lSession);
            server->MakeCall(m_lSession, &v);
            SetTimer(kActionTimer, 1000, nullptr);
        } else {
            SetStatus(L"呼叫失败\n");
        }
    }
    ShowWindow(SW_SHOWNOACTIVATE);
    UpdateWindow();
    // The shadow is optional: without an image, or when its window cannot be created, the call
    // window works on without it.
    if (kind != eSUINodeTalking)
        if (auto image = CShadowImage::Load(CShadowImage::SkinPath())) {
            m_shadow = std::make_unique<CShadowWnd>();
            if (m_shadow->Create(image)) {
                m_shadow->Follow(this, TRUE);
                if (kind == eSUINodeCallIn)
                    m_shadow->StartPulse();
            } else {
                m_shadow.reset();
            }
        }
    // Only a ring that really started is remembered, so StopRing does not touch the shared player
    // on behalf of a window that is silent.
    if (kind == eSUINodeCallIn && s_ringSetting)
        m_ringing = CSound::Instance().StartRing(s_ringSetting()) != 0;
    if (kind == eSUINodeCallIn && m_pNode->m_pFactory)
        m_pNode->m_pFactory->LayoutAllCallInWnd();
    return TRUE;
}

// Can be called before the window exists; the text is then kept for the first paint.
void CCallStandIn::SetStatus(const std::wstring& text)
{
    m_status = text;
    if (m_hWnd)
        Invalidate();
}

// Zero never matches, because a member that has no session yet holds 0 and would otherwise claim
// events that belong to nobody.
bool CCallStandIn::Mine(LONG session) const
{
    if (session == m_lSession && session != 0)
        return true;
    for (tagSCallMember* m : m_members)
        if (m->lSessionID == session && session != 0)
            return true;
    return false;
}

void CCallStandIn::StopRing()
{
    if (!m_ringing)
        return;
    m_ringing = false;
    CSound::Instance().StopRing();
}

// Can be called repeatedly: m_ended lets EndModalLoop run once, and makes the event handlers
// ignore what is still queued.
void CCallStandIn::CloseNow()
{
    StopRing();
    if (m_ended)
        return;
    m_ended = true;
    EndModalLoop(IDCANCEL);
}

// Builds the member from the node's own phone and party and the current session. The first
// argument is 0 for an incoming call and 1 for an outgoing one.
void CCallStandIn::HandOver()
{
    IQPSUI* server = StandInServer();
    if (!server)
        return;
    tagSCallMember member {};
    member.lSessionID = m_lSession;
    member.pSelfPhone = m_pNode->m_pSelfPhone;
    member.pCallParty = m_pNode->m_pParty;
    VARIANT v = vl::com::ByRefVariant(&member);
    server->OpenTalkingDlg(BYTE(m_pNode->m_nKind == eSUINodeCallIn ? 0 : 1), &v);
}

void CCallStandIn::AddMember(BYTE, tagSCallMember* member)
{
    if (!member)
        return;
    // Ownership is taken before the early returns, so the destructor also frees a member that is
    // not dialled. A member that arrives with a session is already a call and is only listed.
    m_members.push_back(member);
    // A number asked for while a call talks is dialled from here, in a session of its own.
    IQPSUI* server = StandInServer();
    if (member->lSessionID || !member->pCallParty || !server)
        return;
    LONG detail = 0, ret = 0;
    server->CreateSession(&member->lSessionID, &detail, &ret);
    if (member->lSessionID <= 0)
        return;
    tagSCallMemberList list {0, 1, member};
    VARIANT v = vl::com::ByRefVariant(&list);
    server->MakeCall(member->lSessionID, &v);
}

LRESULT CCallStandIn::OnStateEvent(WPARAM, LPARAM lParam)
{
    // Takes over the posted copy, so every return below frees it.
    std::unique_ptr<tagStateEventCopy> e(reinterpret_cast<tagStateEventCopy*>(lParam));
    if (!e || m_ended || m_linkLost || !Mine(e->lSessionID))
        return 0;
    // Any state event of the session counts as the answer to its open requests, so they can no
    // longer time out.
    m_actions.RemoveSession(e->lSessionID);
    const int kind = m_pNode->m_nKind;
    switch (e->sState) {
    case kStateRinging:
        SetStatus(kind == eSUINodeCallIn ? m_status : L"对方振铃中");
        break;
    case kStateTalking:
        StopRing();
        if (kind == eSUINodeTalking) {
            SetStatus(L"通话中");
            break;
        }
        // The talking window is asked for first, while this window and the node's data it passes
        // are still in use.
        HandOver();
        CloseNow();
        break;
    case kStateHungUp:
    case kStateEnded: {
        // With sessions 57 and 58 listed, the end of 57 frees that member and the window stays;
        // the end of 58 empties the list and goes on to the closing text.
        if (kind == eSUINodeTalking) {
            // The talking window closes when its last call ends.
            for (auto it = m_members.begin(); it != m_members.end(); ++it)
                if ((*it)->lSessionID == e->lSessionID) {
                    CDataProc::Instance().FreeSCallMember(*it);
                    m_members.erase(it);
                    break;
                }
            if (!m_members.empty())
                break;
        }
        std::wstring text = CDataProc::GetCallResultText(e->keyword.c_str());
        SetStatus(text.empty() ? L"已挂断" : text);
        CloseNow();
        break;
    }
    default:
        break;
    }
    return 0;
}

// Works once, and not after the window has ended. The action timer and the pending requests go
// first, so that a late time-out cannot overwrite the final status.
void CCallStandIn::LinkLost()
{
    if (m_linkLost || m_ended)
        return;
    m_linkLost = true;
    StopRing();
    KillTimer(kActionTimer);
    m_actions.RemoveAll();
    if (m_answer.GetSafeHwnd())
        m_answer.EnableWindow(FALSE);
    SetStatus(L"已断开\n");
    SetTimer(kLingerTimer, kLingerMs, nullptr);
}

LRESULT CCallStandIn::OnOtherEvent(WPARAM wParam, LPARAM)
{
    // Why the link went, when the engine says so after letting the windows go.
    if (m_linkLost && (wParam == 31 || wParam == 32))
        SetStatus(CSCallBaseDlg::GetServiceStateText(wParam == 32 ? 8 : 6));
    return 0;
}

LRESULT CCallStandIn::OnActionReturn(WPARAM, LPARAM lParam)
{
    std::unique_ptr<tagActionReturnCopy> r(reinterpret_cast<tagActionReturnCopy*>(lParam));
    if (!r || m_ended || m_linkLost || !Mine(r->lSessionID))
        return 0;
    // A negative result also clears the pending request, though it leaves the status as it was.
    m_actions.RemoveSession(r->lSessionID);
    if (r->nActionResult < 0)
        return 0;
    // The codes are those of emCallStateCode, and -1 keeps the present status. Result 0 with nRes
    // 2 gives 28, lines full; result 0 with an nRes other than 2 or 3 changes nothing; result 6
    // gives 23, timed out.
    int code = -1;
    switch (r->nActionResult) {
    case 0: code = r->nRes == 2 ? 28 : r->nRes == 3 ? 18 : -1; break;
    case 1: code = 18; break;
    case 2: code = 19; break;
    case 3: code = 20; break;
    case 4: code = 21; break;
    case 5: code = 22; break;
    case 6: code = 23; break;
    case 7: code = 24; break;
    case 100: code = 25; break;
    case 101: code = 26; break;
    case 998: code = 27; break;
    default: break;
    }
    if (code >= 0)
        SetStatus(CSCallBaseDlg::GetCallStateText(code));
    return 0;
}

void CCallStandIn::OnTimer(UINT_PTR id)
{
    if (id == kActionTimer) {
        // A request the engine never answered: the window says so and lets the user go on.
        const LONG expired = m_actions.FirstExpired();
        // Handles one session per tick; another expired one waits for the next. Removing it keeps
        // the same time-out from being shown again.
        if (expired != -1) {
            m_actions.RemoveSession(expired);
            SetStatus(CSCallBaseDlg::GetCallStateText(31));
        }
        return;
    }
    if (id == kLingerTimer) {
        // A window timer repeats until killed, and this one is needed once.
        KillTimer(kLingerTimer);
        CloseNow();
        return;
    }
    CWnd::OnTimer(id);
}

// Both calls avoid activation, so the window comes to the top without taking the keyboard focus.
LRESULT CCallStandIn::OnRaise(WPARAM, LPARAM)
{
    ShowWindow(SW_SHOWNOACTIVATE);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

LRESULT CCallStandIn::OnMerge(WPARAM, LPARAM)
{
    return 0;
}

BOOL CCallStandIn::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // After the link is lost the server counts as absent, so hanging up only closes the window.
    IQPSUI* server = m_linkLost ? nullptr : StandInServer();
    switch (LOWORD(wParam)) {
    case IDC_ANSWER:
        StopRing();
        if (server && m_lSession)
            server->AcceptCall(m_lSession);
        // Disabled after the first click so that the call is not accepted twice. The window stays
        // open until the talking state arrives.
        m_answer.EnableWindow(FALSE);
        return TRUE;
    case IDC_HANGUP:
        if (server) {
            if (m_pNode->m_nKind == eSUINodeTalking) {
                for (tagSCallMember* m : m_members)
                    server->HangUp(m->lSessionID);
            } else if (m_lSession) {
                server->HangUp(m_lSession);
            }
        }
        // Closes without waiting for the server's answer to the hang-up.
        CloseNow();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

// CWnd::OnClose is not called, as it would destroy the window here; CloseNow ends the modal loop
// instead.
void CCallStandIn::OnClose()
{
    // Closing by the title bar is a hang-up, as the button is.
    OnCommand(MAKEWPARAM(IDC_HANGUP, BN_CLICKED), 0);
}

void CCallStandIn::OnMove(int, int)
{
    if (m_shadow)
        m_shadow->Follow(this, TRUE);
}

void CCallStandIn::OnDestroy()
{
    StopRing();
    m_shadow.reset();
    if (m_pSink) {
        // Cleared first, because the server may still hold the sink after the release below; with
        // a null handle its methods post nothing more.
        m_pSink->m_hwnd = nullptr;
        if (IQPSUI* server = StandInServer(); server && m_dwCookie)
            AtlUnadvise(server, DIID__IQPSUIEvents, m_dwCookie);
        m_pSink->Release();
        m_pSink = nullptr;
    }
    // Events posted but not handled carry copies the window owns.
    MSG msg;
    // Each loop filters on a single message, so the cast matches what was posted. This has to run
    // while m_hWnd is still valid.
    while (::PeekMessage(&msg, m_hWnd, WM_SCALL_STATE_EVENT, WM_SCALL_STATE_EVENT, PM_REMOVE))
        delete reinterpret_cast<tagStateEventCopy*>(msg.lParam);
    while (::PeekMessage(&msg, m_hWnd, WM_SCALL_ACTION_RETURN, WM_SCALL_ACTION_RETURN, PM_REMOVE))
        delete reinterpret_cast<tagActionReturnCopy*>(msg.lParam);
    CWnd::OnDestroy();
}

void CCallStandIn::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(0xF2, 0xF6, 0xFB));
    dc.FillSolidRect(0, 0, rc.Width(), 4, RGB(0x2D, 0x6C, 0xDF));
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0x20, 0x20, 0x20));
    CRect line(12, 16, rc.right - 12, 40);
    dc.DrawText(CString(m_party.c_str()), &line, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
    line.OffsetRect(0, 30);
    std::wstring status = m_status;
    // Some status texts end in a line break, which has no place in a row drawn with DT_SINGLELINE.
    if (!status.empty() && status.back() == L'\n')
        status.pop_back();
    dc.DrawText(CString(status.c_str()), &line, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
    // Puts the old font back, so m_font is not still selected when the paint DC goes.
    dc.SelectObject(old);
}
