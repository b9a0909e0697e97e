/*
 * Runs the window of a call in progress, from its creation with a call record to its close by
 * hang-up, user or lost link. m_pShown holds the window's own copy of the call on display, while
 * m_nodes keeps a node for each listed call and m_actions the requests still awaiting an answer.
 * Engine events are copied to the heap and posted to the window, where HandleStateEvent updates
 * the node first and then the text, buttons and list. Two timers drive the talk time and the state
 * line, and a third closes the window after the link is lost.
 */
#include "TalkingDlg.h"

#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUIFactory.h"
#include "QPUILog.h"
#include "QuickDialInfo.h"
#include "SelectPhoneDlg.h"
#include "TalkingText.h"

#include "com/variant.h"
#include "win/format.h"
#include "win/text_copy.h"

#include <cwchar>
#include <iterator>

namespace qpui {

// Replaceable time source. The node and action lists reach it through lambdas that read s_clock on
// each call, so a new function also takes effect in windows that already exist.
std::function<time_t()> CSTalkingDlg::s_clock = [] { return time(nullptr); };

using namespace talking;

BEGIN_MESSAGE_MAP(CSTalkingDlg, CSCallBaseDlg)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
    ON_WM_INITMENUPOPUP()
    ON_WM_CLOSE()
    ON_WM_LBUTTONDOWN()
    ON_WM_NCACTIVATE()
    ON_BN_CLICKED(IDC_HANGUP, OnHangUpButton)
    ON_BN_CLICKED(IDC_TRANSFER, OnTransferButton)
    ON_BN_CLICKED(IDC_TRANSFER_OK, OnTransferConfirm)
    ON_BN_CLICKED(IDC_TRANSFER_CANCEL, OnTransferCancel)
    ON_BN_CLICKED(IDC_MEMO, OnMemoButton)
    ON_BN_CLICKED(IDC_QUICKDIAL, OnQuickDialButton)
    ON_MESSAGE(WM_QD_PHONEID_RESULT, OnGetPhoneIdResult)
    ON_BN_CLICKED(IDC_REDIAL, OnRedialButton)
    ON_BN_CLICKED(IDC_HOLD, OnHoldButton)
    ON_BN_CLICKED(IDC_MUTE, OnNothing)
    ON_BN_CLICKED(IDC_CONF_JOIN, OnNothing)
    ON_BN_CLICKED(IDC_CONF, OnNothing)
    ON_BN_CLICKED(IDC_ARROW_STATIC, OnNothing)
    ON_COMMAND(ID_MENU_ANSWER, OnMenuAnswer)
    ON_COMMAND(ID_MENU_HANGUP, OnMenuHangUp)
    ON_COMMAND(ID_MENU_HOLD, OnMenuHold)
    ON_COMMAND(ID_MENU_RESUME, OnMenuResume)
    ON_MESSAGE(WM_TALK_STATE_EVENT, OnStateEventMsg)
    ON_MESSAGE(WM_SCALL_CHARGE_NOTICE, OnChargePrompt)
    ON_MESSAGE(WM_TALK_RESIZE_SKIN, OnResizeSkin)
    ON_MESSAGE(WM_TALK_QDBUTTON_SHOW, OnQdButtonShow)
    ON_MESSAGE(WM_DIALPANEL_KEY, OnDialPanelKey)
    ON_MESSAGE(WM_MAXCALLDUR_RETURN, OnMaxCallDurReturn)
    ON_MESSAGE(WM_SESSIONLIST_NOTIFY, OnSessionListNotify)
    ON_MESSAGE(WM_MERGE_SCALLDLG, OnMerge)
END_MESSAGE_MAP()

CSTalkingDlg::CSTalkingDlg(BYTE kind, tagSCallMember* member, CWnd* parent)
    : CSCallBaseDlg(IDD_TALKING_DLG, parent), m_byKind(kind)
{
    m_nodes.m_now = [] { return s_clock(); };
    m_actions.m_now = [] { return s_clock(); };
    LOGFONTW lf {};
    lf.lfHeight = 14;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"Tahoma");
    m_font.CreateFontIndirect(&lf);
    m_nSavedState = m_nStateCode;
    auto& proc = CDataProc::Instance();
    if (member) {
        // The locale is filled in before the copy below, so that m_pShown and the node made from
        // it both carry it. A locale that is already present is kept.
        if (member->pCallParty && member->pCallParty->pPhone
            && !(member->pCallParty->pstrLocate && *member->pCallParty->pstrLocate))
            FillPartyLocale(member);
        // m_pShown stays null when there is no member or the allocation fails, so later code has
        // to test it before use.
        m_pShown = CDataProc::New<tagSCallMember>();
        if (m_pShown)
            proc.CopySCallMember(m_pShown, member);
        // The constructor takes over the caller's record and frees it even when the copy could not
        // be made. The caller must not touch it afterwards.
        proc.FreeSCallMember(member);
    }
    LogPrint(L"QPUI.dll 进入通话中构造函数, ThreadId[0x%x] 会话ID[%d] 用户[%s] 号码[%s] ",
        unsigned(GetCurrentThreadId()), int(ShownSession()), PartyName(m_pShown), PartyNumber(m_pShown).c_str());
    // Only a positive session gets a node, which keeps zero and the negative provisional keys out
    // of the list at this point.
    if (m_pShown && m_pShown->lSessionID > 0)
        AddNodeFor(m_pShown, kind);
}

CSTalkingDlg::~CSTalkingDlg()
{
    CDataProc::Instance().FreeSCallMember(m_pShown);
    FreeTransferRecord();
    m_actions.RemoveAll();
    m_nodes.RemoveAll();
}

// The old interface is released before the query, so a null server leaves m_pServerItf empty
// instead of pointing at the previous one.
void CSTalkingDlg::SetServer(IDispatch* server)
{
    CSCallBaseDlg::SetServer(server);
    m_pServerItf.Release();
    if (server)
        server->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&m_pServerItf));
}

void CSTalkingDlg::AddNodeFor(const tagSCallMember* member, BYTE kind)
{
    auto* node = new tagTalkDetailNode;
    CSTalkingLmNodeManage::FillNode(node, member);
    // The node gets a deep record of its own, separate from m_pShown. Either can then be freed or
    // replaced without touching the other, but a change to one must be repeated in the other.
    CDataProc::Instance().CopySCallMember(node->pMember, member);
    node->nNodeId = ++m_nNodeSerial;
    node->lSessionID = member->lSessionID;
    node->byDirect = kind;
    m_nodes.AddNode(node);
}

// Hands out falling keys: from a start value of 0 the counter is set to -2, the call returns -2
// and leaves -3, and the next call returns -3.
LONG CSTalkingDlg::NextProvisionalKey()
{
    // Below -1, which stands for an unknown session; never a session of the engine.
    if (m_nProvisional > -2)
        m_nProvisional = -2;
    return m_nProvisional--;
}

// ---- creation ------------------------------------------------------------------------------------

BOOL CSTalkingDlg::OnInitDialog()
{
    CSCallBaseDlg::OnInitDialog();
    // The main session is written to both copies of the record, the shown one and the node's,
    // because OnMainEvent finds its call through the node list.
    if (m_pShown)
        m_pShown->nMainSessionID = GetMainSession();
    if (tagSCallMember* node = m_nodes.GetMember(ShownSession()))
        node->nMainSessionID = GetMainSession();
    m_nSavedState = m_nStateCode;
    SetStateText(m_nStateCode);
    CreateControls();
    Relayout();
    const std::wstring frame = GetPhoneSkinPath() + L"QPSUIDlg.tga";
    if (IsFileExist(frame.c_str())) {
        auto image = qpui::CShadowImage::Load(CDataProc::WideToAnsi(frame.c_str()));
        m_shadow = std::make_unique<qpui::CShadowWnd>();
        // A frame that cannot be loaded or created is dropped again, and the window runs without a
        // shadow.
        if (image && m_shadow->Create(image)) {
            m_shadow->StopPulse();
            GetWindowRect(&m_rcLastWindow);
            MoveShadow(m_rcLastWindow);
        } else {
            m_shadow.reset();
        }
    }
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLTelephoneService, &m_pTelephone)) && m_pTelephone) {
        // The target window is set before Advise, so that an event arriving right after the
        // connection already has somewhere to go.
        m_sink.m_hTargetWnd = GetSafeHwnd();
        m_sink.Advise(m_pTelephone);
    } else {
        m_pTelephone.Release();
    }
    if (Srv())
        Srv()->MergeAllSCallDlg();
    UpdateWindowTitle();
    AskPhoneId(m_pShown);
    return TRUE;
}

// Picks the best name at hand: the user name, else area and number joined, else a fixed text for
// an unnamed call. Area 010 with number 12345678 gives 01012345678 in the title. It must run again
// whenever m_pShown changes.
void CSTalkingDlg::UpdateWindowTitle()
{
    CString title;
    const CALL_PARTY_INFO* party = m_pShown ? m_pShown->pCallParty : nullptr;
    if (party && party->pstrUsr && *party->pstrUsr) {
        title.Format(L"与%s通话中...", party->pstrUsr);
    } else if (party && party->pPhone) {
        const std::wstring area = CDataProc::AnsiToWide(party->pPhone->pstrArea);
        const std::wstring number = CDataProc::AnsiToWide(party->pPhone->pstrPhone);
        title.Format(L"与%s%s通话中...", area.c_str(), number.c_str());
    } else {
        title = L"与未命名通话中...";
    }
    SetWindowText(title);
}

LRESULT CSTalkingDlg::OnMerge(WPARAM, LPARAM)
{
    // The merge request is accepted without doing anything, so this window stays open when call
    // windows are merged.
    return 0;
}

// ---- event intake ----------------------------------------------------------------------------------

void CSTalkingDlg::OnActionReturn(long session, long result, short res, long reserved)
{
    if (m_bLinkLost)
        return;
    // Any answer settles the pending request of this session, whatever the result was, so the
    // later timeout check has nothing left to report for it.
    m_actions.RemoveSession(session);
    const bool colleague = session != 0 && session == TransferSession();
    // Leaves early for the shown call, for a successful answer and for anything other than a dial.
    // Only a failed dial of another call goes on to be removed from the list.
    if (session == ShownSession() || (result == eQPAction_Answered && res == eQPPlatform_Succeeded)
        || reserved != eActDialUser) {
        if (colleague && m_btnCancel.GetSafeHwnd())
            m_btnCancel.EnableWindow(TRUE);
        return;
    }
    // A dial of another call failed. The list shrinks first, so that its refresh of the state
    // line does not hide why the call went.
    const int code = result == eQPAction_TimedOut ? eCallTimedOut
        : res == eQPPlatform_LinesFull         ? eCallLinesFull
                                               : eCallUnreachable;
    // The customer window is closed while the session still has its node. Keep this order wherever
    // a node is removed.
    CloseNodeQuickDialInfo(session);
    m_nodes.RemoveSession(session);
    RefreshSessionList();
    SetCode(code);
    EnableCallButtons(TRUE);
    if (colleague)
        OnTransferCancel();
}

void CSTalkingDlg::OnMainEvent(long session, long msgType, VARIANT* msg)
{
    // The variant must be exactly VT_BYREF, without a type flag, since byref is read below as a
    // pointer to LONG. The event names a main session, which is mapped back to the listed session.
    if (m_bLinkLost || !msg || msg->vt != VT_BYREF || !m_nodes.HasMainSession(session))
        return;
    m_actions.RemoveSession(m_nodes.GetSessionByMainSession(session));
    if (msgType == eVLMSG_MESSAGE_INTER_MASSISTANT && msg->byref && *static_cast<LONG*>(msg->byref) == eAssistantRaise)
        ShowWindow(SW_SHOWNORMAL);
}

// Gives a snapshot for callers outside the window. While it lingers, the final text is reported in
// place of the running state line.
void CSTalkingDlg::FillWindowState(tagSCallWindowState& state) const
{
    state.nKind = eSCallWindowTalking;
    state.nStatus = StateCode();
    state.bLingering = Lingering();
    state.lSessionID = ShownSession();
    vl::CopyText(state.szText, std::size(state.szText), Lingering() ? FinalText() : StateText());
}

// Only copies the event and posts it, so the work runs from the message loop and not inside the
// engine's call. The record belongs to the message once posted; if posting fails it is deleted
// here. The variant is not passed on, as it is not copied.
void CSTalkingDlg::OnStateEvent(long session, short state, long eventType, long seatHook, VARIANT*)
{
    auto* e = new (std::nothrow) tagTalkStateEvent {};
    if (!e)
        return;
    e->lSessionID = session;
    e->sState = state;
    e->lEventType = eventType;
    e->bSeatHook = seatHook;
    if (!PostMessage(WM_TALK_STATE_EVENT, 0, reinterpret_cast<LPARAM>(e)))
        delete e;
}

LRESULT CSTalkingDlg::OnStateEventMsg(WPARAM, LPARAM lParam)
{
    // Ownership is taken before any test, so the record is freed on each way out, including after
    // the link is lost.
    std::unique_ptr<tagTalkStateEvent> e(reinterpret_cast<tagTalkStateEvent*>(lParam));
    if (!e || m_bLinkLost)
        return 0;
    const LONG key = e->lSessionID ? e->lSessionID : ShownSession();
    // Events of calls that are neither listed nor the transfer partner are dropped. The test for 0
    // keeps a missing transfer session from matching a missing key.
    if (m_nodes.HasSession(key) || (key != 0 && key == TransferSession()))
        HandleStateEvent(e->lSessionID, e->sState, e->lEventType, e->bSeatHook);
    return 0;
}

// Without a server the answer is eQPNoSession, which the hang-up handling counts as a call that is
// gone.
LONG CSTalkingDlg::SessionState(LONG session)
{
    LONG state = eQPNoSession;
    if (Srv())
        Srv()->GetSessionState(session, &state);
    return state;
}

// Remembers the shown call's node state for RestoreStateText, so it has to run after the node was
// updated and after any change of m_pShown.
void CSTalkingDlg::SaveShownState()
{
    m_nSavedState = m_nodes.GetState(ShownSession());
}

void CSTalkingDlg::HandleStateEvent(LONG session, SHORT state, LONG eventType, LONG)
{
    if (!m_pShown || session == 0)
        return;
    // Decided once at the start, because OnTransferCancel may run further down while the later
    // tests still need to know whose event this was. The transfer partner need not have a node, so
    // its state is not written to the list.
    const bool colleague = session == TransferSession();
    if (!colleague) {
        if (!m_nodes.HasSession(session))
            return;
        m_nodes.SetState(session, state);
    }
    m_actions.RemoveSession(session);
    EnableCallButtons(TRUE);
    if (GetSafeHwnd()) {
        if (IsIconic())
            ShowWindow(SW_RESTORE);
        if (!IsWindowVisible()) {
            NotifyMainApp(eAssistantShown, 2, m_pShown);
            ShowWindow(SW_SHOWNORMAL);
        }
    }
    const LONG shown = ShownSession();
    switch (state) {
    // An outgoing call shows its text only for a while: the shown call's state is saved first and
    // RestoreStateText brings its line back later.
    case eQPOutCalling:
    case eQPRingBack:
        SaveShownState();
        SetCode(eCallNew);
        m_bRestorePending = true;
        if (session == shown)
            ShowHangupOrRedial(eCallNew);
        // Negative seconds are raised to 0 before the conversion, since -1 as a UINT would become
        // 4294967295.
        m_nTalkSeconds = UINT(std::max(0, m_nodes.GetSeconds(shown)));
        Flash();
        RefreshSessionList();
        break;
    case eQPTalking: {
        if (colleague) {
            m_strTransferText = vl::FormatW(L"转接给【%s】，通话中...", m_strTargetName.c_str());
            if (m_btnOk.GetSafeHwnd())
                m_btnOk.EnableWindow(TRUE);
            if (GetSafeHwnd())
                Invalidate();
        }
        tagTalkDetailNode node;
        // A transfer partner without a node ends here, after its text and the confirm button have
        // been updated. The rest of this case is for listed calls.
        if (!m_nodes.GetNodeBySession(&node, session))
            break;
        if (m_btnTransfer.GetSafeHwnd()) {
            // Transfer is offered only for incoming calls, and only while there is a current
            // organisation.
            m_btnTransfer.EnableWindow(node.byDirect == eSCallDlgIn && GetCurrentOrgId() > 0);
            m_btnTransfer.Invalidate();
        }
        if (session != shown) {
            if (m_btnMemo.GetSafeHwnd()) {
                m_btnMemo.EnableWindow(TRUE);
                m_btnMemo.Invalidate();
            }
            m_bTalkStopped = false;
            // The window now moves on to the call just answered. The seconds of the previous call
            // are brought up to date first, then its node may go if it has already ended.
            m_nodes.UpdateSeconds(shown);
            m_nodes.RemoveEnded(shown, eQPHook, eQPEnded);
            LogPrint(L"QPUI.dll 通话中弹屏接通切换前用户, ThreadId[0x%x] 会话ID[%d] 用户[%s] 号码[%s] "
                     L"OnStateEvent--aSessionId:%d, aState:%d, aEventType:%d",
                unsigned(GetCurrentThreadId()), int(shown), PartyName(m_pShown, L"空白"), PartyNumber(m_pShown).c_str(),
                int(session), int(state), int(eventType));
            auto& proc = CDataProc::Instance();
            tagSCallMember* next = CDataProc::New<tagSCallMember>();
            // The new copy is filled before the old record is freed. If the allocation fails, the
            // previous record stays in place and m_pShown does not dangle.
            if (next) {
                proc.CopySCallMember(next, node.pMember);
                proc.FreeSCallMember(m_pShown);
                m_pShown = next;
            }
            Invalidate();
            LogPrint(L"QPUI.dll 通话中弹屏接通切换后用户, ThreadId[0x%x] 会话ID[%d] 用户[%s] 号码[%s] "
                     L"OnStateEvent--aSessionId:%d, aState:%d, aEventType:%d\n",
                unsigned(GetCurrentThreadId()), int(ShownSession()), PartyName(m_pShown, L"空白"),
                PartyNumber(m_pShown).c_str(), int(session), int(state), int(eventType));
            m_nTalkSeconds = UINT(std::max(0, node.nSeconds));
            m_strTalkTime = FormatTalkTime(m_nTalkSeconds);
            // From here ShownSession refers to the new call, so the state saved is that of the
            // call just switched to.
            SaveShownState();
            SetCode(eCallSwitchLine);
            m_bRestorePending = true;
            UpdateWindowTitle();
            // The customer window follows the shown call.
            if (m_pFactory && m_qdInfo.uPhoneId)
                CQuickDialWindows::Instance().SetDlgQuickDialInfoShow(m_qdInfo.uPhoneId, false);
            m_qdInfo = node.qdInfo;
            if (m_qdInfo.nResult) {
                if (m_btnQuickDial.GetSafeHwnd())
                    m_btnQuickDial.ShowWindow(SW_SHOW);
                m_bQdShown = !CQuickDialInfoData::Instance().GetQdOpenState();
                OnQuickDialButton();
            } else if (m_btnQuickDial.GetSafeHwnd()) {
                m_btnQuickDial.ShowWindow(SW_HIDE);
            }
        }
        SetCode(eCallTalking);
        ShowHangupOrRedial(eCallTalking);
        Flash();
        RefreshSessionList();
        break;
    }
    case eQPUserHold:
        if (session == shown) {
            tagTalkDetailNode node;
            if (!m_nodes.GetNodeBySession(&node, session))
                break;
            // An incoming call cannot be transferred while it is on hold; the talking and
            // conference cases enable the button again.
            if (node.byDirect == eSCallDlgIn && m_btnTransfer.GetSafeHwnd()) {
                m_btnTransfer.EnableWindow(FALSE);
                m_btnTransfer.Invalidate();
            }
            SetCode(eCallOnHold);
            ShowHangupOrRedial(eCallOnHold);
        }
        RefreshSessionList();
        break;
    case eQPConfTalk:
        if (session == shown) {
            CString text;
            if (m_btnHold.GetSafeHwnd())
                m_btnHold.GetNowStateText(text);
            // The line takes the hold button's present text, with a fixed text if the button is
            // missing or has none.
            m_strStatus = text.IsEmpty() ? L"恢复通话" : std::wstring(LPCWSTR(text));
            tagTalkDetailNode node;
            if (!m_nodes.GetNodeBySession(&node, session))
                break;
            if (node.byDirect == eSCallDlgIn && m_btnTransfer.GetSafeHwnd()) {
                m_btnTransfer.EnableWindow(GetCurrentOrgId() > 0);
                m_btnTransfer.Invalidate();
            }
        }
        RefreshSessionList();
        break;
    case eQPHook:
    case eQPEnded: {
        tagTalkDetailNode node;
        if (m_nodes.GetNodeBySession(&node, session))
            LogPrint(L"QPUI.dll 通话中弹屏挂断事件, ThreadId[0x%x] 会话ID[%d] 用户[%s] 号码[%s] "
                     L"OnStateEvent--aSessionId:%d, aState:%d, aEventType:%d",
                unsigned(GetCurrentThreadId()), int(session), node.strName.c_str(), node.strPhone.c_str(),
                int(session), int(state), int(eventType));
        // The caller being transferred has hung up, so the transfer can no longer be confirmed.
        const bool origin = session == m_lTransferOrigin;
        if (origin) {
            LogPrint(L"QPUI.dll 来电转接呼入方挂断会话ID = %d, 状态 = %d", int(session), int(state));
            if (m_btnOk.GetSafeHwnd())
                m_btnOk.EnableWindow(FALSE);
        }
        // In a consulted transfer, the third party hanging up also cancels the open transfer box.
        if (!m_bDirect && colleague) {
            LogPrint(L"QPUI.dll 请示来电转接与第三方挂断会话ID = %d, 状态 = %d", int(session), int(state));
            if (m_bTransferBox)
                OnTransferCancel();
        }
        // The duration is reported before any node is removed, because both the phone id and the
        // seconds are looked up in the node list.
        if (m_pFactory)
            CQuickDialWindows::Instance().SetCallDuration(
                m_nodes.GetPhoneIdFromSessionId(session), ULONG(std::max(0, m_nodes.GetSeconds(session))));
        // A transfer partner that was never listed has no row, node or shown text to clean up.
        if (colleague && !m_nodes.HasSession(session))
            break;
        if (session == shown) {
            SaveShownState();
            SetCode(eCallDisconnected);
            OnSessionEnded(session, state);
            m_bRestorePending = true;
            for (CButtonDown* b : {&m_btnMemo, &m_btnHold, &m_btnTransfer})
                if (b->GetSafeHwnd())
                    b->EnableWindow(FALSE);
            m_bTalkStopped = true;
            ShowHangupOrRedial(m_nStateCode);
            // The window ends only if no other call is listed and the customer window is not
            // shown. Otherwise the ended call stays on display with its buttons disabled and its
            // time halted.
            if (m_nodes.Count() <= 1 && !m_bQdShown) {
                EndTalking();
                return;
            }
        } else {
            // Another call has ended, so the state line goes back to what the engine reports for
            // the shown call.
            const LONG shownState = SessionState(shown);
            if (shownState == eQPTalking)
                SetCode(eCallTalking);
            else if (shownState == eQPUserHold)
                SetCode(eCallOnHold);
            else if (shownState == eQPHook)
                SetCode(eCallDisconnected);
            CloseNodeQuickDialInfo(session);
            m_nodes.RemoveSession(session);
            // The shown call's own hang-up event counts too, whatever the engine still says.
            const INT shownNode = m_nodes.GetState(shown);
            const bool shownGone = shownState == eQPHook || shownState == eQPEnded || shownState == eQPNoSession || shownNode == eQPHook
                || shownNode == eQPEnded;
            // With calls A (shown) and B listed, A hanging up leaves two nodes and the window
            // stays. When B ends, its node is removed, the count is 1 and A's node says eQPHook,
            // so the window closes now.
            if (shownGone && m_nodes.Count() == 1 && m_nodes.HasSession(shown) && !m_bQdShown) {
                EndTalking();
                return;
            }
        }
        Flash();
        if (!origin)
            RefreshSessionList();
        break;
    }
    default:
        break;
    }
    // Reached by the cases that break, but not by those that have already ended the window.
    UpdateHoldButton(session);
}

void CSTalkingDlg::Flash()
{
    if (!GetSafeHwnd())
        return;
    // The taskbar button flashes until the window comes to the foreground.
    FLASHWINFO info {sizeof(FLASHWINFO), GetSafeHwnd(), FLASHW_TRAY | FLASHW_TIMERNOFG, 5, 0};
    ::FlashWindowEx(&info);
}

void CSTalkingDlg::OnSessionEnded(LONG session, int state)
{
    if (session == 0)
        return;
    EnableCallButtons(TRUE);
    if (m_btnKeypad.GetSafeHwnd())
        m_btnKeypad.EnableWindow(TRUE);
    // State and seconds are written while the node still exists, since the node may be removed
    // just below.
    m_nodes.SetState(session, state);
    if (state == eQPHook || state == eQPEnded) {
        m_nodes.UpdateSeconds(session);
        // The shown call keeps its node (and its customer window) until the window moves on.
        if (session != ShownSession()) {
            CloseNodeQuickDialInfo(session);
            m_nodes.RemoveSession(session);
        }
    }
}

// Restarting the timer gives the new text a full 300 ms before the next tick. This timer also
// drives the restoring of the line and the timeout check, so neither runs before a state text has
// been set.
void CSTalkingDlg::SetStateText(int code)
{
    m_strStatus = GetCallStateText(code);
    if (GetSafeHwnd()) {
        KillTimer(kStateTimer);
        SetTimer(kStateTimer, 300, nullptr);
        InvalidateRect(&m_rcStateLine, FALSE);
    }
}

// Acts on the fourth tick with a restore pending, about 1.2 s at 300 ms a tick. Only talking and
// hold are restored; with any other saved state, such as a hang-up, the present text stays.
void CSTalkingDlg::RestoreStateText()
{
    if (!m_bRestorePending)
        return;
    if (++m_nRestoreTicks < 4)
        return;
    m_nRestoreTicks = 0;
    m_bRestorePending = false;
    if (m_nSavedState == eQPTalking) {
        SetCode(eCallTalking);
    } else if (m_nSavedState == eQPUserHold && m_btnHold.GetSafeHwnd()) {
        CString text;
        m_btnHold.GetNowStateText(text);
        m_strStatus = LPCWSTR(text);
    }
}

// Pads with blanks and then swaps characters in a single pass. 3725 seconds give " 1-:- 2-:- 5",
// where blanks turn into zeros and hyphens into blanks: "01 : 02 : 05". Two separate passes could
// turn the new blanks into zeros as well. From 100 hours on the first field grows wider.
std::wstring CSTalkingDlg::FormatTalkTime(UINT seconds)
{
    wchar_t text[64];
    swprintf(text, 64, L"%2u-:-%2u-:-%2u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    std::wstring out(text);
    for (wchar_t& c : out)
        c = c == L' ' ? L'0' : c == L'-' ? L' ' : c;
    return out;
}

void CSTalkingDlg::OnTimer(UINT_PTR id)
{
    if (id == kTalkTimer)
        OnTalkTick();
    else if (id == kStateTimer)
        OnStateTick();
    else if (id == kLingerTimer) {
        // Through WM_CLOSE, so that a box still open goes with the window.
        KillTimer(kLingerTimer);
        PostMessage(WM_CLOSE);
    }
    CSCallBaseDlg::OnTimer(id);
}

void CSTalkingDlg::OnTalkTick()
{
    // The counter goes on while the talk is stopped and only the displayed text freezes. A switch
    // to another call sets both afresh from that call's node.
    ++m_nTalkSeconds;
    if (m_bTalkStopped)
        return;
    m_strTalkTime = FormatTalkTime(m_nTalkSeconds);
    if (GetSafeHwnd())
        InvalidateRect(&m_rcTalkTime, TRUE);
}

void CSTalkingDlg::OnStateTick()
{
    if (GetSafeHwnd())
        InvalidateRect(&m_rcStateLine, FALSE);
    RestoreStateText();
    CheckPendingTimeouts();
}

// ---- ending ------------------------------------------------------------------------------------------

void CSTalkingDlg::EndTalking()
{
    // Several paths can end the same call, so only the first one closes the session and posts
    // WM_CLOSE. Posting lets the event handler that called this finish before the window goes.
    if (m_bEnding)
        return;
    m_bEnding = true;
    CloseChooser();
    if (Srv())
        Srv()->CloseSession(ShownSession());
    if (GetSafeHwnd())
        PostMessage(WM_CLOSE);
}

void CSTalkingDlg::OnCloseBtnClicked()
{
    if (m_bLinkLost) {
        // Nothing is left to hang up; the window only goes a little earlier.
        PostMessage(WM_CLOSE);
        return;
    }
    CNormalMsgBox box(eMsgBoxWarning, this);
    box.SetCaption(L"关闭提示");
    box.SetMessage(L"是否结束本次通话?");
    if (RunMsgBox(box) != IDOK)
        return;
    // Events are disconnected before the hang-up, so that the hang-ups made here do not come back
    // as state events while the window is ending.
    UnadviseEvents();
    HangUpAllSessions();
    EndTalking();
}

void CSTalkingDlg::OnPinBtnClicked()
{
    MoveShadow(m_rcLastWindow);
}

// Closes the window without closing the session, unlike EndTalking. Setting m_bEnding also keeps a
// later EndTalking or LinkLost from acting.
void CSTalkingDlg::CloseNow()
{
    m_bEnding = true;
    CloseChooser();
    if (GetSafeHwnd())
        PostMessage(WM_CLOSE);
}

void CSTalkingDlg::LinkLost()
{
    if (m_bLinkLost || m_bEnding)
        return;
    // The platform is gone: nothing is hung up, the talk time stays where it was and the
    // window shows why, then closes by itself whatever calls it still lists.
    m_bLinkLost = true;
    m_bTalkStopped = true;
    m_bRestorePending = false;
    m_actions.RemoveAll();
    m_strFinal = GetServiceStateText(8);
    // The text is assigned directly, because SetStateText would start the state timer again, and
    // with it the restoring of older text.
    m_strStatus = m_strFinal;
    if (!GetSafeHwnd())
        return;
    KillTimer(kStateTimer);
    for (CWnd* w : std::initializer_list<CWnd*> {&m_btnHangup, &m_btnRedial, &m_btnHold, &m_btnTransfer, &m_btnMemo,
             &m_btnKeypad})
        if (w->GetSafeHwnd())
            w->EnableWindow(FALSE);
    if (m_list.GetSafeHwnd()) {
        // The running rows are collected first and stopped afterwards, so the model is not walked
        // while it is being changed. Each row is stopped at the seconds it had reached.
        std::vector<std::pair<int, UINT>> running;
        for (auto& row : m_list.Model().Rows())
            if (row.bTimer)
                running.emplace_back(row.nId, row.uSeconds);
        for (auto [id, seconds] : running)
            m_list.StopItemTimerByIndex(id, seconds);
    }
    Invalidate();
    SetTimer(kLingerTimer, kLingerMs, nullptr);
}

void CSTalkingDlg::OnClose()
{
    // The sink holds this window's handle, so it is disconnected before the window is destroyed.
    if (m_sink.m_bAdvised && m_pTelephone) {
        m_sink.Unadvise(m_pTelephone);
        m_sink.m_dwEventCookie = 0xFEFEFEFE;
    }
    m_shadow.reset();
    if (m_tipWnd.GetSafeHwnd())
        m_tipWnd.DestroyWindow();
    if (m_pFactory && m_qdInfo.uPhoneId)
        CQuickDialWindows::Instance().CloseDialogQuickDialInfo(m_qdInfo.uPhoneId);
    CSCallBaseDlg::OnClose();
}

void CSTalkingDlg::OnDestroy()
{
    KillTimer(kTalkTimer);
    KillTimer(kStateTimer);
    KillTimer(kLingerTimer);
    CSCallBaseDlg::OnDestroy();
    // State events handed on to the window itself but not handled carry copies it owns.
    MSG msg;
    // m_hWnd is still valid during WM_DESTROY, so the queue can be searched for this window's
    // events alone. Without this loop their records would leak.
    while (::PeekMessage(&msg, m_hWnd, WM_TALK_STATE_EVENT, WM_TALK_STATE_EVENT, PM_REMOVE))
        delete reinterpret_cast<tagTalkStateEvent*>(msg.lParam);
    CloseChooser();
}

// ---- the factory's node ----------------------------------------------------------------------------

void RunTalkingWindow(CSUINode* node)
{
    tagSCallMember* member = node->m_pMember;
    // The record is taken off the node because the window's constructor frees it. Left in place,
    // the node would keep a dangling pointer.
    node->m_pMember = nullptr;
    CSTalkingDlg window(node->m_bTalkingKind, member);
    // Server and factory are set before the window runs, since OnInitDialog already calls the
    // server.
    window.SetServer(node->m_pServer);
    window.SetFactory(node->m_pFactory);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // Places the window near the lower right corner and keeps it on screen: a height of 1080 gives
    // a top of 522, while a height of 500 would give -58 and is raised to 0.
    window.SetShowPos(std::max(0, w - CSCallBaseDlg::kWidth - 20), std::max(0, h - 498 - 60));
    node->m_pMainWnd = &window;
    // Owned by no other call window, so the merge that ends the outgoing or incoming window
    // does not take this one along.
    window.RunCallWindow(IDD_TALKING_DLG);
    // The window lives on this stack frame, so the node's pointer to it is cleared before the
    // function returns.
    node->m_pMainWnd = nullptr;
}

} // namespace qpui
