/*
 * Runs the pop-up window of one outgoing call, from the charge check to hand-over or hang-up.
 * OnInitDialog and OnRedial do not dial: they start ChargeCheck, whose answer comes back as a
 * window message to OnMaxCallDur, and only an allowed call goes on to Dial. From there the
 * engine's events drive the window: OnStateEvent and OnActionReturn move the status and the call's
 * node, and once both the seat and the other party talk, HandOver passes the call to the talking
 * window. SetStatus is the way to new status text, and the timer it starts also finds requests
 * that got no answer. The window stays unseen while m_bHidden is set, and after the link is lost
 * it lingers for a while and then closes itself.
 */
#include "SCallOutDlg.h"

#include "CallCodes.h"
#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUIFactory.h"
#include "QPUILog.h"
#include "QPUIResource.h"

#include "VLServiceM_i.h"

#include "win/format.h"
#include "win/text_copy.h"

#include <cstring>
#include <iterator>

namespace qpui {

namespace {

// Magenta is the key colour: pixels of exactly this value in the pictures are left out when drawn,
// so the artwork must not use it for anything else.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kButtonBack = 0xFEFEFE;
constexpr UINT IDB_SMALL_ICON = 227;
constexpr UINT IDB_REDIAL = 234;
constexpr UINT IDB_HANGUP = 238;
constexpr UINT IDB_QUICKDIAL = 286;

// Engine session states the window acts on.
constexpr short kSeatRinging = 2;
constexpr short kRinging = 3;

} // namespace

// The window posts WM_SCALL_CHARGE_NOTICE and WM_SCALL_SHOW_SHADOW to itself, so a message box or
// shadow creation runs after the handler that asked for it has returned.
BEGIN_MESSAGE_MAP(CSCallOutDlg, CSCallBaseDlg)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_WINDOWPOSCHANGING()
ON_WM_SHOWWINDOW()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_REDIAL, OnRedial)
ON_BN_CLICKED(IDC_HANGUP, OnHangUp)
ON_MESSAGE(WM_SCALL_SHOW_SHADOW, OnShowShadow)
ON_MESSAGE(WM_SCALLDLG_RAISE, OnRaise)
ON_MESSAGE(WM_MAXCALLDUR_RETURN, OnMaxCallDur)
ON_MESSAGE(WM_SCALL_CHARGE_NOTICE, OnChargeNotice)
ON_MESSAGE(WM_MERGE_SCALLDLG, OnMerge)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CSCallOutDlg::CSCallOutDlg(PHONE_INFO* selfPhone, CALL_PARTY_INFO* party, CWnd* parent)
    : CSCallBaseDlg(IDD_SCALLOUT_DLG, parent)
{
    // The lambda reads s_clock at each call instead of keeping a copy, so the timeouts follow the
    // clock if it is replaced later.
    m_actions.m_now = [] { return s_clock(); };
    if (selfPhone || party) {
        // One of the two records is enough to build the member. With neither, no member is built
        // here, which is why later methods test m_pCall before they touch the call.
        m_pCall = CDataProc::New<tagSCallMember>();
        if (m_pCall) {
            m_pCall->pSelfPhone = selfPhone;
            m_pCall->pCallParty = party;
        } else {
            vlqp::FreePhoneInfo(selfPhone);
            vlqp::FreeCallPartyInfo(party);
        }
        m_strSelfPhone = GetPhoneShowText(selfPhone);
    }
    const CALL_PARTY_INFO* p = m_pCall ? m_pCall->pCallParty : nullptr;
    m_nStatus = p ? p->nContactType : 0;
    const int type = p ? p->nContactType : 0;
    // Contact types 1 to 3 share class 1, which selects the layout with department and name; other
    // types keep their own value. So type 2 becomes 1, while 0 stays 0 and gets the number-only
    // layout.
    m_nPartyClass = type >= 1 && type <= 3 ? 1 : type;
    m_uHeadImageID = p ? p->uHeadImageID : 0;
    m_strShown = L"正在接通您的接听话机\n";
    MakeFont(m_font, 14, FW_NORMAL);
    MakeFont(m_fontBold, 14, FW_BOLD);
    MakeFont(m_fontBig, 20, FW_BOLD);
}

CSCallOutDlg::~CSCallOutDlg() = default;

// ---- set-up --------------------------------------------------------------------------------------

BOOL CSCallOutDlg::OnInitDialog()
{
    if (!CSCallBaseDlg::OnInitDialog())
        return FALSE;
    if (m_pCall)
        m_pCall->nMainSessionID = m_lMainSession;

    // Clipping the children keeps OnPaint's full-client drawing from going over the buttons.
    ModifyStyle(0, WS_CLIPCHILDREN);
    // WS_VISIBLE is left out, so the buttons start hidden at 0,0. Layout places them, and
    // ButtonsByStatus shows either redial or hang-up.
    const DWORD style = WS_CHILD | BS_PUSHBUTTON;
    m_btnRedial.Create(L"重拨", style, CRect(0, 0, 50, 33), this, IDC_REDIAL);
    m_btnHangUp.Create(L"挂断", style, CRect(0, 0, 50, 33), this, IDC_HANGUP);
    m_btnQuickDial.Create(L"快拨", style, CRect(0, 0, 75, 26), this, IDC_QUICKDIAL);
    m_btnRedial.SetBMPImages(IDB_REDIAL, 3, 4, kKey);
    m_btnHangUp.SetBMPImages(IDB_HANGUP, 3, 4, kKey);
    m_btnQuickDial.SetBMPImages(IDB_QUICKDIAL, 2, 4, kKey);
    for (plexon::CButtonSEx* b : {&m_btnRedial, &m_btnHangUp, &m_btnQuickDial})
        b->AddBKTransColor(kButtonBack);
    CaptionOverPicture(m_btnRedial, L"重拨");
    CaptionOverPicture(m_btnHangUp, L"挂断");
    // The module that holds the bitmap is looked up first, because the resource may live in a
    // library other than the main program. Attach gives the handle to m_bmpSmall, which deletes it
    // with the window object.
    if (HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDB_SMALL_ICON), RT_BITMAP))
        if (HBITMAP small = ::LoadBitmapW(module, MAKEINTRESOURCEW(IDB_SMALL_ICON)))
            m_bmpSmall.Attach(small);
    ButtonsByStatus();
    LoadStatusIcons(m_ilStatus);
    m_nIcon = StatusIconIndex(m_pCall ? m_pCall->pCallParty : nullptr);
    Layout();
    SetStatus(eCallReadingAccount);

    if (Server() && m_pCall) {
        // The sink needs its target window and must be advised before ChargeCheck asks its
        // question, because the answer arrives as a message to this window.
        if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLTelephoneService, &m_pTelService)) && m_pTelService) {
            m_telSink.m_hTargetWnd = m_hWnd;
            m_telSink.Advise(m_pTelService);
        }
        ChargeCheck();
    }

    const CALL_PARTY_INFO* p = m_pCall ? m_pCall->pCallParty : nullptr;
    // The caption changes only when there is a name string, even an empty one. A filled name wins;
    // an empty one falls back to the number, with the area code in front if there is one: area 010
    // and phone 555 give "正在外呼010555...". Without a phone record the call is titled as unnamed.
    if (p && p->pstrUsr) {
        std::wstring title;
        if (*p->pstrUsr)
            title = vl::FormatW(L"正在外呼%s...", p->pstrUsr);
        else if (!p->pPhone)
            title = L"正在外呼未命名...";
        else if (p->pPhone->pstrArea && *p->pPhone->pstrArea)
            title = L"正在外呼" + CDataProc::AnsiToWide(p->pPhone->pstrArea)
                + CDataProc::AnsiToWide(p->pPhone->pstrPhone) + L"...";
        else
            title = L"正在外呼" + CDataProc::AnsiToWide(p->pPhone->pstrPhone) + L"...";
        SetWindowText(title.c_str());
    }
    m_tmCallStart = time(nullptr);
    return TRUE;
}

void CSCallOutDlg::Layout()
{
    // Sizing messages can arrive before OnInitDialog has created the buttons, and then there is
    // nothing to place.
    if (!m_btnRedial.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // Redial and hang-up share one spot, since only one of them is visible at a time. In a client
    // area 300 wide they span 235 to 285, just right of the status line, which OnPaint ends at
    // 230.
    const int top = m_nPartyClass == 1 ? 115 : 120;
    for (plexon::CButtonSEx* b : {&m_btnRedial, &m_btnHangUp})
        b->SetWindowPos(nullptr, client.right - 65, top, 50, 33, SWP_NOZORDER | SWP_NOACTIVATE);
    m_btnQuickDial.SetWindowPos(nullptr, client.right - 76, client.bottom - 30, 75, 26, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSCallOutDlg::OnSize(UINT type, int cx, int cy)
{
    CSCallBaseDlg::OnSize(type, cx, cy);
    Layout();
}

// ---- status ----------------------------------------------------------------------------------------

void CSCallOutDlg::SetStatus(int code, const std::wstring& text, bool showNow)
{
    // An empty text means the standard wording for the code. With showNow false only m_strBase
    // changes: the text on screen stays until OnTimer has added its three dots and then takes up
    // the new base. Calling this without a window is allowed; the state is stored and no timer is
    // started.
    m_nStatus = code;
    m_strBase = text.empty() ? GetCallStateText(code) : text;
    if (showNow) {
        m_strShown = m_strBase;
        m_nDots = 0;
    }
    if (GetSafeHwnd()) {
        // Setting the same timer id again restarts its 300 ms period, so this also revives a timer
        // that was killed earlier.
        SetTimer(kStatusTimer, 300, nullptr);
        Invalidate(FALSE);
    }
}

void CSCallOutDlg::ButtonsByStatus()
{
    if (!m_btnRedial.GetSafeHwnd() || !m_btnHangUp.GetSafeHwnd())
        return;
    // Only these three states offer hang-up; any other status offers redial. Only the button that
    // is shown gets enabled here, and the hidden one keeps its enabled state.
    const bool calling =
        m_nStatus == eCallConnectingSeat || m_nStatus == eCallDiallingSeat || m_nStatus == eCallReconnectingSeat;
    m_btnHangUp.ShowWindow(calling ? SW_SHOW : SW_HIDE);
    m_btnRedial.ShowWindow(calling ? SW_HIDE : SW_SHOW);
    (calling ? m_btnHangUp : m_btnRedial).EnableWindow(TRUE);
}

void CSCallOutDlg::EnableCallButtons()
{
    // Works on both buttons, whichever is visible. Showing and enabling are separate:
    // ButtonsByStatus picks the button, while a pending request disables both until this method or
    // an expired request frees them.
    if (m_btnRedial.GetSafeHwnd())
        m_btnRedial.EnableWindow(TRUE);
    if (m_btnHangUp.GetSafeHwnd())
        m_btnHangUp.EnableWindow(TRUE);
}

// The charge answer lets the window be seen.
void CSCallOutDlg::Release(bool shadow)
{
    // The flag must go first, because OnWindowPosChanging strips the show request while it is set.
    m_bHidden = FALSE;
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
    if (shadow)
        PostMessage(WM_SCALL_SHOW_SHADOW);
}

// ---- charging ------------------------------------------------------------------------------------

void CSCallOutDlg::ChargeCheck()
{
    // Asks how long this call may last. The request carries the listening phone, the called
    // number, the display phone and the session id, and OnMaxCallDur receives the answer later. On
    // a redial the id is still that of the previous call, because Dial fetches the new one only
    // after the answer.
    IQPSUI* server = Server();
    if (!server || !m_pCall)
        return;
    CALL_PARTY_INFO* party = m_pCall->pCallParty;
    const PHONE_INFO* phone = party ? party->pPhone : nullptr;
    vlsm::CServicePhone called = CDataProc::ServicePhoneOf(phone, phone ? phone->nPhoneType : 0);

    CComPtr<IVLAccountService> account;
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    bool asked = false;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) && account) {
        if (account->GetSimpleDisplayInfo(&info) != S_FALSE) {
            m_llOrgId = info.curllOrgId;
            asked = true;
            // S_FALSE means no answer is to be waited for, so the notice is posted at once. Its
            // code 0 selects the recharge text, and the 1 in lParam closes the window after the
            // box.
            if (m_pTelService
                && m_pTelService->GetMaxCallDur2(&info.ListenPhone, called.get(), &info.DisplayPhone,
                       ULONG(m_pCall->lSessionID))
                    == S_FALSE)
                PostMessage(WM_SCALL_CHARGE_NOTICE, 0, 1);
        }
        // The phones inside info are passed to the request above, so the record is released only
        // after that call has returned.
        vlsm::FreeAccountSimpleInfo(&info);
    }
    if (!asked)
        LogPrint(L"QPUI.dll 呼出弹屏, %s 取账户信息失败", PartyLog().c_str());

    // Where the number is, when the locale service knows it at once.
    LocateCallParty();
}

LRESULT CSCallOutDlg::OnMaxCallDur(WPARAM wParam, LPARAM lParam)
{
    // An answer for another session, or one that arrives after the link is lost, must not start a
    // call here.
    if (!m_pCall || LONG(wParam) != m_pCall->lSessionID || m_bLinkLost)
        return 0;
    const SHORT code = MaxCallDurCode(lParam);
    const ULONG seconds = MaxCallDurSeconds(lParam);
    m_actions.RemoveSession(m_pCall->lSessionID);
    EnableCallButtons();
    // Shared end for a refused call. It does not call Release, so a window that has not been seen
    // yet stays hidden and the user gets just the message box.
    auto chargeEnd = [this](int status) {
        SetStatus(status);
        if (status != eCallDisconnected)
            ButtonsByStatus();
        // The box first; the window closes once it is answered.
        PostMessage(WM_SCALL_CHARGE_NOTICE, WPARAM(status), 1);
    };
    switch (code) {
    case eMaxDurUnlimited:
    case eMaxDurLimited:
        // The limit must be in the member before Dial copies it for the engine. An answer limited
        // to 600 seconds stores 600; an unlimited one stores 0, which also clears the limit left
        // by an earlier attempt.
        m_pCall->uMaxDur = code == eMaxDurLimited ? seconds : 0;
        Release(true);
        KillTimer(kStatusTimer);
        EnableCallButtons();
        Dial();
        break;
    case eMaxDurOverLimit: chargeEnd(eChargeOverLimit); break;
    // The organisation id was stored by ChargeCheck. Non-zero means the enterprise's balance ran
    // out, zero the user's own.
    case eMaxDurLowBalance: chargeEnd(m_llOrgId != 0 ? eChargeEnterpriseBalance : eChargePersonalBalance); break;
    case eMaxDurNoPolicy:
        SetStatus(eChargeNoPolicy);
        ButtonsByStatus();
        Release(true);
        EnableCallButtons();
        break;
    case eMaxDurNumberDisabled:
        SetStatus(eCallNumberDisabled);
        ButtonsByStatus();
        Release(false);
        break;
    case eMaxDurQueryFailed: chargeEnd(eChargeSystemError); break;
    default:
        SetStatus(eCallRequestTimedOut);
        ButtonsByStatus();
        Release(false);
        break;
    }
    return 0;
}

LRESULT CSCallOutDlg::OnChargeNotice(WPARAM wParam, LPARAM lParam)
{
    // Three codes have a text of their own. Any other value, the two balance codes and 0 included,
    // falls through to the offer to recharge.
    const int code = int(wParam);
    const wchar_t* text = code == eChargeNoPolicy ? L"找不到计费策略，请联系企业管理员！"
        : code == eChargeOverLimit                ? L"您本月的消费额度已用完，请联系企业管理员！"
        : code == eChargeSystemError              ? L"系统异常，请稍后重试！"
                                                  : L"余额不足，马上充值？";
    const bool topUp = code != eChargeNoPolicy && code != eChargeOverLimit && code != eChargeSystemError;
    CNormalMsgBox box(eMsgBoxInfo, this);
    box.SetCaption(L"提示");
    box.SetMessage(text);
    // The box runs its own message loop, so the window may be gone when it returns; the handle is
    // tested before the close is posted.
    const INT_PTR answer = RunMsgBox(box);
    if (topUp && answer == IDOK) {
        CComPtr<IVLDIOBusService> bus;
        if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLDIOBusService, &bus)) && bus) {
            LONG res = 0;
            // The recharge is not opened from here: the bus message is addressed to the main
            // application, and its result is not looked at.
            bus->BroadCastMsg(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, 8, nullptr, 0, &res);
        }
    }
    // A refused call has nothing more to show; a window never seen would stay open unseen.
    if (lParam && GetSafeHwnd())
        PostMessage(WM_CLOSE);
    return 0;
}

// ---- dialling ------------------------------------------------------------------------------------

void CSCallOutDlg::Dial()
{
    IQPSUI* server = Server();
    if (!server || !m_pCall)
        return;
    LONG detail = 0, result = 0;
    // The engine writes the new session id straight into the member, so from here on the answers
    // and events for this call are matched against it. Each failure below leaves before a node is
    // built or MakeCall is reached.
    server->CreateSession(&m_pCall->lSessionID, &detail, &result);
    if (result == eQPCreateSession_LinesFull) {
        SetStatus(eCallLinesFull);
        return;
    }
    if (result == eQPCreateSession_NotConnected) {
        SetStatus(eCallFailed, GetServiceStateText(eCallFailed));
        if (m_btnRedial.GetSafeHwnd() && m_btnHangUp.GetSafeHwnd()) {
            m_btnRedial.ShowWindow(SW_SHOW);
            m_btnHangUp.ShowWindow(SW_HIDE);
            m_btnRedial.EnableWindow(TRUE);
        }
        return;
    }
    if (result == eQPCreateSession_Busy) {
        SetStatus(eCallFailed);
        ButtonsByStatus();
        return;
    }
    LONG seat = 0;
    // Session 0 stands for the user's own seat, not for a call.
    server->GetSessionState(0, &seat);
    if (seat == eQPTalking || seat == eQPConfTalk) {
        // The line already talks: the other party is reached first.
        SetStatus(eCallConnectingPeer, L"正在接通对方");
        // The first call puts "正在接通对方" on screen; this one changes the status and the base text
        // but leaves the screen alone. Three ticks add dots and the fourth swaps in the new text,
        // so the first message lasts about 1.2 seconds.
        SetStatus(eCallReconnectingSeat, {}, false);
    } else {
        SetStatus(eCallReconnectingSeat);
    }
    ButtonsByStatus();

    auto& proc = CDataProc::Instance();
    // The list holds just the current call. A node left from an earlier attempt goes, and the new
    // one is filed under the new session id, where OnStateEvent and OnCloseBtnClicked look it up.
    m_nodes.RemoveAll();
    auto node = std::make_unique<tagTalkDetailNode>();
    CSTalkingLmNodeManage::FillNode(node.get(), m_pCall);
    proc.CopySCallMember(node->pMember, m_pCall);
    node->lSessionID = m_pCall->lSessionID;
    node->nState = eNodeCallingOut;
    // The list takes ownership of the node, so it must not be freed or used through the pointer
    // afterwards.
    m_nodes.AddNode(node.release());

    // The engine gets a copy of the member, passed by reference inside a one-entry list. The copy
    // has to live until MakeCall returns and is freed at the end of this method.
    tagSCallMember* copy = CDataProc::New<tagSCallMember>();
    if (!copy)
        return;
    proc.CopySCallMember(copy, m_pCall);
    tagSCallMemberList list {0, 1, copy};
    VARIANT v = vl::com::ByRefVariant(&list);
    server->MakeCall(m_pCall->lSessionID, &v);
    // Seat events carry session 0 and name no call; OnStateEvent accepts them only in the lead
    // window, so the dialling window has to become the lead.
    g_pLeadSCallDlg = this;
    // While the dial request is pending both buttons are disabled, so the user cannot start a
    // second request. An engine event, an action return or the timeout in OnTimer ends the wait.
    if (m_actions.AddAction(eActionDial, m_pCall->lSessionID)) {
        m_btnRedial.EnableWindow(FALSE);
        m_btnHangUp.EnableWindow(FALSE);
    }
    proc.FreeSCallMember(copy);
}

void CSCallOutDlg::OnRedial()
{
    if (m_bLinkLost)
        return;
    // A redial passes the charge check again, as limits and balance may have changed. Dialling
    // itself follows from OnMaxCallDur.
    if (Server() && m_pCall)
        ChargeCheck();
    Layout();
}

void CSCallOutDlg::HangUpCall()
{
    // Events are cut off first, so this window does not react to the ending it causes. If no
    // hang-up request can be made, the close is posted anyway, and OnClose deals with a call that
    // is still being set up.
    UnadviseEvents();
    IQPSUI* server = Server();
    const LONG session = m_pCall ? m_pCall->lSessionID : 0;
    if (server && m_pCall && !m_bLinkLost && m_actions.AddAction(eActionHangUp, session)) {
        m_btnRedial.EnableWindow(FALSE);
        m_btnHangUp.EnableWindow(FALSE);
        server->HangUp(session);
        SetStatus(eCallHangingUp);
        // With m_bQdShown set the window stays open after the request; otherwise it goes on to the
        // close below.
        if (m_bQdShown)
            return;
    }
    PostMessage(WM_CLOSE);
}

void CSCallOutDlg::OnHangUp()
{
    HangUpCall();
}

void CSCallOutDlg::OnCloseBtnClicked()
{
    if (m_bLinkLost || !m_pCall || !Server()) {
        PostMessage(WM_CLOSE);
        return;
    }
    tagTalkDetailNode node;
    // The range test relies on the numeric order of the states from eQPInComing to eQPTalking. A
    // call inside it needs the user's consent to end; outside it, or without a node, the window
    // closes without asking.
    if (m_nodes.GetNodeBySession(&node, m_pCall->lSessionID) && node.nState >= eQPInComing && node.nState <= eQPTalking) {
        CNormalMsgBox box(eMsgBoxWarning, this);
        box.SetCaption(L"关闭提示");
        box.SetMessage(L"是否结束本次呼叫?");
        if (RunMsgBox(box) == IDOK && GetSafeHwnd())
            HangUpCall();
        return;
    }
    PostMessage(WM_CLOSE);
}

void CSCallOutDlg::HandOver()
{
    IQPSUI* server = Server();
    // m_bActive makes the hand-over happen once, although both the talking event and a merge
    // message lead here.
    if (!m_bActive || !server || !m_pCall)
        return;
    NotifyMainApp(eAssistantShown, 0, m_pCall);
    // Cleared before the talking window opens, so an event that arrives during that call finds the
    // hand-over already done.
    m_bActive = FALSE;
    VARIANT v = vl::com::ByRefVariant(m_pCall);
    server->OpenTalkingDlg(1, &v);
    m_bHandedOver = 1;
}

LRESULT CSCallOutDlg::OnMerge(WPARAM, LPARAM)
{
    HandOver();
    return 0;
}

// ---- engine events --------------------------------------------------------------------------------

void CSCallOutDlg::OnStateEvent(long session, short state, long eventType, long seatHook, VARIANT* callRes)
{
    const bool ending = state == eQPHook || state == eQPEnded;
    LogPrint(ending ? L"QPUI.dll 呼出弹屏挂机事件, %s OnStateEvent--aSessionId:%d, aState:%d, aEventType:%d, bSeatHook:%d"
                    : L"QPUI.dll 呼出弹屏, %s OnStateEvent--aSessionId:%d, aState:%d, aEventType:%d, bSeatHook:%d",
        PartyLog().c_str(), int(session), int(state), int(eventType), int(seatHook));
    if (!GetSafeHwnd() || !m_pCall || m_bLinkLost)
        return;
    const LONG own = m_pCall->lSessionID;
    // With own session 7, an event for 7 is taken, one for 9 is dropped, and one for 0 counts only
    // if this is the lead window.
    if (!(session == own || (session == 0 && g_pLeadSCallDlg == this)))
        return;
    // A call that has ended does not come back.
    const INT nodeState = m_nodes.GetState(own);
    if ((nodeState == eQPHook || nodeState == eQPEnded) && !ending)
        return;
    // A seat event says nothing about the state of the call itself, so it leaves the node alone.
    if (session != 0)
        m_nodes.SetState(own, state);
    m_actions.RemoveSession(session);
    EnableCallButtons();
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    // Progress on the call makes a hidden window visible, even if the charge answer has not
    // released it. The flag is cleared before showing, or the show request would be stripped.
    if (!IsWindowVisible()) {
        NotifyMainApp(eAssistantShown, 0, m_pCall);
        m_bHidden = FALSE;
        ShowWindow(SW_SHOWNORMAL);
    }
    IQPSUI* server = Server();
    switch (state) {
    case kSeatRinging:
        // Ring-back from the seat comes with session 0 and names the call it belongs to in
        // seatHook, so that must match as well.
        if (session == 0 && eventType == eQPStateEvent_SeatRingBack && seatHook == own)
            SetStatus(eCallSeatRinging);
        break;
    case kRinging:
        SetStatus(eCallCalleeRinging);
        break;
    case eQPTalking: {
        // A call has two legs, and this event reports one of them, so the other is asked for: a
        // seat event asks about the own session, an event of the call asks about seat 0. If the
        // seat answers first, the call is not talking yet and the status says the other party is
        // being dialled. When the call's own event follows, the seat already talks and the
        // hand-over takes place.
        LONG other = 0;
        if (server)
            server->GetSessionState(session == 0 ? own : 0, &other);
        if (other == eQPTalking && m_bActive && server) {
            SetStatus(eCallTalking);
            HandOver();
        } else if (other != eQPTalking) {
            SetStatus(session == 0 ? eCallSeatUpDiallingPeer : eCallPeerUpDiallingSeat);
        }
        break;
    }
    case eQPHook:
    case eQPEnded:
        EndOfCall(static_cast<const char*>(vl::com::ByRefAddress(callRes)));
        break;
    default:
        break;
    }
}

void CSCallOutDlg::EndOfCall(const char* keyword)
{
    // The engine's keyword is turned into a readable reason; if there is none, the general
    // disconnected text is used. Both branches end with redial in view, since the disconnected
    // status is not one of the calling states.
    const std::wstring result = CDataProc::GetCallResultText(keyword);
    SetStatus(eCallDisconnected, result.empty() ? GetCallStateText(eCallDisconnected) : result);
    if (!result.empty() && m_btnRedial.GetSafeHwnd() && m_btnHangUp.GetSafeHwnd()) {
        m_btnRedial.ShowWindow(SW_SHOW);
        m_btnRedial.EnableWindow(TRUE);
        m_btnHangUp.ShowWindow(SW_HIDE);
    } else {
        ButtonsByStatus();
    }
    if (m_btnHangUp.GetSafeHwnd())
        m_btnHangUp.EnableWindow(TRUE);
    Flash();
}

void CSCallOutDlg::OnActionReturn(long session, long result, short res, long reserved)
{
    LogPrint(L"QPUI.dll 呼出弹屏, %s OnActionReturn--nActionResult:%d, nRes:%d, lReserved:%d", PartyLog().c_str(),
        int(result), int(res), int(reserved));
    if (!m_pCall || m_bLinkLost || session != m_pCall->lSessionID)
        return;
    m_actions.RemoveSession(session);
    // A negative result only clears the pending request; status, node and buttons stay as they
    // are.
    if (result < 0)
        return;
    if (m_btnHangUp.GetSafeHwnd())
        m_btnHangUp.EnableWindow(TRUE);
    // The current status is an input to the code, so this must run before SetStatus replaces it.
    const int code = ActionReturnCode(result, res, m_nStatus);
    m_nodes.SetState(m_pCall->lSessionID, INT(result));
    // A successful answer sets no text here. The talking branch of OnStateEvent does that, as it
    // checks both legs.
    if (!(result == eQPAction_Answered && res == eQPPlatform_Succeeded)) {
        SetStatus(code);
        ButtonsByStatus();
    }
}

void CSCallOutDlg::OnOtherEvent(long event, long value, VARIANT* detail)
{
    if (m_bLinkLost) {
        // Why the link went, as the engine says after letting the windows go.
        if (const std::wstring why = LinkLostReason(event); !why.empty())
            SetStatus(eCallDisconnected, why);
        return;
    }
    TakeRecordId(event, value, detail);
}

void CSCallOutDlg::OnMainEvent(long session, long msgType, VARIANT* msg)
{
    MainEventRaise(L"呼出弹屏", session, msgType, msg);
}

void CSCallOutDlg::FillWindowState(tagSCallWindowState& state) const
{
    state.nKind = eSCallWindowOutgoing;
    state.nStatus = GetStatus();
    state.bLingering = Lingering();
    vl::CopyText(state.szText, std::size(state.szText), GetBaseText());
}

// ---- timers and link loss --------------------------------------------------------------------------

void CSCallOutDlg::OnTimer(UINT_PTR id)
{
    if (id == kLingerTimer) {
        KillTimer(kLingerTimer);
        CloseNow();
        return;
    }
    if (id != kStatusTimer)
        return;
    // The text cycles through zero to three dots. The fourth tick goes back to m_strBase, which is
    // also when a text set with showNow false appears.
    if (m_nDots >= 3) {
        m_strShown = m_strBase;
        m_nDots = 0;
    } else {
        m_strShown += L".";
        ++m_nDots;
    }
    // A request the engine never answered: the user may try again.
    const LONG expired = m_actions.FirstExpired();
    // Expired requests are looked for only on this tick, so while the status timer is stopped no
    // request can time out.
    if (expired != -1) {
        m_actions.RemoveSession(expired);
        SetStatus(eCallRequestTimedOut);
        if (m_btnRedial.GetSafeHwnd() && m_btnHangUp.GetSafeHwnd()) {
            EnableCallButtons();
            m_btnRedial.ShowWindow(SW_SHOW);
            m_btnHangUp.ShowWindow(SW_HIDE);
        }
    }
    CRect client;
    GetClientRect(&client);
    // The same rectangle in which OnPaint draws the status line. If one moves the other must
    // follow, or the dots will not be repainted.
    CRect status(15, 125, client.right - 70, 140);
    InvalidateRect(&status, FALSE);
}

void CSCallOutDlg::LinkLost()
{
    if (m_bLinkLost || !GetSafeHwnd())
        return;
    // Set before anything else, because the event, answer and button handlers test it and must
    // take no further action for the lost call.
    m_bLinkLost = true;
    m_actions.RemoveAll();
    KillTimer(kStatusTimer);
    if (m_pTelService)
        m_telSink.Unadvise(m_pTelService);
    // With the target cleared as well as the subscription ended, a late charge answer has no
    // window to go to.
    m_telSink.m_hTargetWnd = nullptr;
    if (m_btnRedial.GetSafeHwnd()) {
        m_btnRedial.EnableWindow(FALSE);
        m_btnHangUp.EnableWindow(FALSE);
    }
    SetStatus(eCallDisconnected);
    // SetStatus has just started the timer again. It is stopped a second time so that the final
    // text stands without moving dots.
    KillTimer(kStatusTimer);
    // A window that was still waiting for its charge answer shows how its call ended too.
    m_bHidden = FALSE;
    ShowWindow(SW_SHOWNOACTIVATE);
    // The window remains readable for kLingerMs; then OnTimer calls CloseNow.
    SetTimer(kLingerTimer, kLingerMs, nullptr);
}

void CSCallOutDlg::Cleanup()
{
    // CloseNow, OnClose and OnDestroy all come through here, often one after another, so the flag
    // lets the work run once. It has to happen while the window handle still exists, since the
    // timers belong to it.
    if (m_bClosed)
        return;
    m_bClosed = true;
    KillTimer(kStatusTimer);
    KillTimer(kLingerTimer);
    if (m_pTelService)
        m_telSink.Unadvise(m_pTelService);
    m_telSink.m_hTargetWnd = nullptr;
    DestroyShadow();
}

void CSCallOutDlg::CloseNow()
{
    if (!GetSafeHwnd())
        return;
    // Unlike OnClose, this way out sends no hang-up to the engine.
    Cleanup();
    EndCallWindow();
}

void CSCallOutDlg::OnClose()
{
    Cleanup();
    IQPSUI* server = Server();
    // A call still being set up goes with its window; with no session of its own yet the
    // window leaves the line alone (session 0 is the user's whole seat).
    if (server && m_pCall && m_pCall->lSessionID != 0 && !m_bLinkLost) {
        LONG state = 0;
        server->GetSessionState(m_pCall->lSessionID, &state);
        // Only a call that is still dialling or ringing back is ended. One that already talks is
        // left running, so closing this window after a hand-over does not cut it off.
        if (state == eQPOutCalling || state == eQPRingBack)
            server->HangUp(m_pCall->lSessionID);
    }
    CSCallBaseDlg::OnClose();
}

void CSCallOutDlg::OnDestroy()
{
    // Covers a window destroyed without passing through OnClose; after a normal close this does
    // nothing more.
    Cleanup();
    CSCallBaseDlg::OnDestroy();
}

// ---- showing ---------------------------------------------------------------------------------------

void CSCallOutDlg::OnWindowPosChanging(WINDOWPOS* pos)
{
    // Unseen until the charge answer comes.
    if (m_bHidden && pos)
        pos->flags &= ~SWP_SHOWWINDOW;
    // The show flag is removed before the base class sees the request. That is why Release,
    // OnRaise, LinkLost and OnStateEvent clear m_bHidden before they show the window.
    CSCallBaseDlg::OnWindowPosChanging(pos);
}

void CSCallOutDlg::OnShowWindow(BOOL show, UINT status)
{
    CSCallBaseDlg::OnShowWindow(show, status);
    m_bShown = show != FALSE;
    if (show)
        FollowShadow();
}

LRESULT CSCallOutDlg::OnRaise(WPARAM, LPARAM)
{
    m_bHidden = FALSE;
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
    PostMessage(WM_SCALL_SHOW_SHADOW);
    return 0;
}

LRESULT CSCallOutDlg::OnShowShadow(WPARAM, LPARAM)
{
    // The shadow is built on first use and only shown and realigned after that. If the image does
    // not load the window goes without one, and a failed Create drops the object so that a later
    // message can try again.
    if (m_shadow) {
        m_shadow->ShowWindow(SW_SHOWNOACTIVATE);
        FollowShadow();
        return 0;
    }
    if (auto image = qpui::CShadowImage::Load(qpui::CShadowImage::SkinPath())) {
        m_shadow = std::make_unique<qpui::CShadowWnd>();
        if (m_shadow->Create(image)) {
            m_shadow->StopPulse();
            FollowShadow();
        } else {
            m_shadow.reset();
        }
    }
    return 0;
}

void CSCallOutDlg::OnPinBtnClicked()
{
    FollowShadow();
}

BOOL CSCallOutDlg::PreTranslateMessage(MSG* msg)
{
    if (IsSwallowedKey(msg))
        return TRUE;
    // Checked with each message that passes through here, so the shadow catches up soon after the
    // window has moved.
    FollowShadowIfMoved();
    return CSCallBaseDlg::PreTranslateMessage(msg);
}

void CSCallOutDlg::OnLButtonDown(UINT flags, CPoint point)
{
    HideShadowForDrag();
    CSCallBaseDlg::OnLButtonDown(flags, point);
}

void CSCallOutDlg::OnMouseMove(UINT flags, CPoint point)
{
    CursorEntered(m_bCursorIn);
    CSCallBaseDlg::OnMouseMove(flags, point);
}

LRESULT CSCallOutDlg::OnMouseLeave(WPARAM, LPARAM)
{
    // Cleared so that the next mouse move counts as entering again. The shadow hidden for a drag
    // returns here, but not for a window that is itself hidden.
    m_bCursorIn = false;
    if (m_bShown && !m_bHidden && m_shadow && m_shadow->GetSafeHwnd()) {
        m_shadow->ShowWindow(SW_SHOWNOACTIVATE);
        FollowShadow();
    }
    return 0;
}

// ---- painting --------------------------------------------------------------------------------------

void CSCallOutDlg::OnPaint()
{
    // The lambda draws into the memory context it is handed. Class 1 gets two columns with
    // department, place, name and number; other classes get the place and the number in large
    // type.
    PaintCallWindow(
        [this](CDC& mem, const CRect& client) {
            const CALL_PARTY_INFO* p = m_pCall ? m_pCall->pCallParty : nullptr;
            const int R = client.right, B = client.bottom;
            const bool contact = m_nPartyClass == 1;
            const COLORREF dark = RGB(10, 10, 10), blueText = RGB(33, 90, 114);
            DrawLine(&mem, L"去电", CRect(127, 28, 157, 44), &m_fontBold, RGB(172, 172, 172));
            std::wstring locate = p && p->pstrLocate && *p->pstrLocate ? p->pstrLocate : L"未知归属地";
            const std::wstring number = GetPhoneShowText(p ? p->pPhone : nullptr);
            if (contact) {
                DrawLine(&mem, p && p->pstrDepartment ? p->pstrDepartment : L"", CRect(15, 65, 85, 80), &m_font, dark);
                DrawLine(&mem, locate, CRect(15, 90, 85, 105), &m_font, dark);
                DrawLine(&mem, p && p->pstrUsr ? p->pstrUsr : L"", CRect(100, 65, R - 10, 80), &m_fontBold, dark);
                DrawLine(&mem, number, CRect(100, 90, R - 10, 105), &m_fontBold, dark);
            } else {
                DrawLine(&mem, locate, CRect(15, 70, 85, 85), &m_font, dark);
                DrawLine(&mem, number, CRect(15, 95, R - 10, 115), &m_fontBig, dark);
            }
            // This list has eCallUnreachable on top of the three states in ButtonsByStatus, so
            // that status is painted in the calling style while the redial button is offered.
            const bool calling = m_nStatus == eCallConnectingSeat || m_nStatus == eCallDiallingSeat
                || m_nStatus == eCallUnreachable || m_nStatus == eCallReconnectingSeat;
            // A COLORREF holds blue in the high byte and red in the low one: 0xED7500 is red 0,
            // green 117, blue 237, a bright blue, and 0x0000F0 is plain red.
            DrawLine(&mem, m_strShown, CRect(15, 125, R - 70, 140), calling ? &m_fontBold : &m_font,
                calling ? COLORREF(0xED7500) : COLORREF(0x0000F0));
            DrawLine(&mem, L"接听话机:", CRect(30, B - 25, 90, B - 9), &m_fontBold, blueText);
            DrawLine(&mem, m_strSelfPhone, CRect(95, B - 25, R - 10, B - 9), &m_fontBold, blueText);
            if (m_bmpSmall.GetSafeHandle()) {
                BITMAP info {};
                m_bmpSmall.GetBitmap(&info);
                CDC src;
                src.CreateCompatibleDC(&mem);
                CBitmap* oldSrc = src.SelectObject(&m_bmpSmall);
                mem.TransparentBlt(12, B - 24, info.bmWidth, info.bmHeight, &src, 0, 0, info.bmWidth, info.bmHeight, kKey);
                // The old bitmap goes back before src is destroyed, so m_bmpSmall is free to be
                // selected again at the next paint.
                src.SelectObject(oldSrc);
            }
        },
        m_ilStatus, m_nIcon);
}

} // namespace qpui
