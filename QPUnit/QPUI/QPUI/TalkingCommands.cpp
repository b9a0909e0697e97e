// The talking window's commands: hang up, redial with its charge check, hold and resume, the
// session menu, the keypad; and its call list: added calls, the rows and pending actions.
#include "TalkingDlg.h"
#include "VLPhoneFormat_records.h"

#include "QPKernel_records.h"
#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUILog.h"
#include "TalkingText.h"

#include "VLAuthUtilityLayer_i.h"
#include "VLServiceM_i.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "kxhelp/PhoneHelper.h"

#include <cstring>

namespace qpui {

namespace {

// The charge and locale services read every part of the called phone.
vlsm::CServicePhone WidePhone(const PHONE_INFO* p)
{
    return CDataProc::ServicePhoneOf(p, p ? p->nPhoneType : 0, CDataProc::eAbsentEmpty);
}

char* NarrowDup(LPCWSTR text)
{
    // A part that is absent stays null instead of becoming an empty string.
    if (!text)
        return nullptr;
    const std::string narrow = CDataProc::WideToAnsi(text);
    return strdup(narrow.c_str());
}

// Replaces the party's phone with a parsed one.
void SetPartyPhone(CALL_PARTY_INFO* party, LONG type, LPCWSTR country, LPCWSTR area, LPCWSTR number, LPCWSTR ext)
{
    auto& proc = CDataProc::Instance();
    vlqp::FreePhoneInfo(party->pPhone);
    party->pPhone = CDataProc::New<PHONE_INFO>();
    // The old phone is already gone here, so after a failed allocation the party has a null phone;
    // AddCall, for one, turns such a party away.
    if (!party->pPhone)
        return;
    party->pPhone->nPhoneType = INT(type);
    party->pPhone->pstrCountry = NarrowDup(country);
    party->pPhone->pstrArea = NarrowDup(area);
    party->pPhone->pstrPhone = NarrowDup(number);
    party->pPhone->pstrExtend = NarrowDup(ext);
}

} // namespace

using namespace talking;

// ---- hanging up ---------------------------------------------------------------------------------------

void CSTalkingDlg::OnHangUpButton()
{
    const LONG shown = ShownSession();
    // When the action is refused no hang-up is sent. With at most one call listed the press then
    // closes the window; with more calls it does nothing.
    if (!AddPendingAction(eActionHangUp, shown)) {
        if (m_nodes.Count() <= 1) {
            UnadviseEvents();
            EndTalking();
        }
        return;
    }
    HangUpSession(shown);
    // The last call takes the window with it unless m_bQdShown keeps it open. Events are unadvised
    // first, so that none arrive while the window is ending.
    if (m_nodes.Count() <= 1 && !m_bQdShown) {
        UnadviseEvents();
        EndTalking();
    }
}

void CSTalkingDlg::HangUpSession(LONG session)
{
    tagTalkDetailNode node;
    // Works on a copy of the node. A session that has no node is never passed to the service; the
    // user is asked what to do with the window instead.
    if (m_nodes.FindNodeBySession(session, &node)) {
        SetCode(eCallHangingUp);
        if (Srv())
            Srv()->HangUp(node.lSessionID);
        return;
    }
    CSelMsgBox box(eMsgBoxWarning, this);
    box.SetCaption(L"关闭提示");
    box.SetPrompt(L"没有获取到当前通话线路ID，挂机失败!");
    box.SetChoices(L"最小化到系统托盘区", L"关闭窗口");
    const INT_PTR result = box.DoModal();
    switch (AfterHangUpFailureBox(result, box.GetChoice())) {
    case eEndWindow:
        EndTalking();
        break;
    case eMinimise:
        LogPrint(L"QPUI.dll 通话中弹屏挂断失败，没有会话ID，窗口最小化 ThreadId[0x%x]", unsigned(GetCurrentThreadId()));
        ShowWindow(SW_MINIMIZE);
        break;
    case eStayAsIs:
        break;
    }
}

CSTalkingDlg::HangUpFailureStep CSTalkingDlg::AfterHangUpFailureBox(INT_PTR result, int choice)
{
    // Dismissing the box in any way but OK leaves both the window and the call alone.
    if (result != IDOK)
        return eStayAsIs;
    // Hanging up "session 0" would end the seat and every call on the answering phone: with
    // the first choice, or none, the window only gets out of the way.
    return choice == 2 ? eEndWindow : eMinimise;
}

void CSTalkingDlg::HangUpAllSessions()
{
    // The ids are collected first because HangUpSession looks into m_nodes itself, which should
    // not happen while the nodes are being walked.
    std::vector<LONG> sessions;
    m_nodes.ForEachNode([&](tagTalkDetailNode& n) { sessions.push_back(n.lSessionID); });
    for (LONG s : sessions) {
        const LONG state = SessionState(s);
        // Sessions the service reports as idle or hooked have nothing left to hang up.
        if (state != eQPIdle && state != eQPHook)
            HangUpSession(s);
    }
}

void CSTalkingDlg::OnMenuHangUp()
{
    tagTalkDetailNode* node = GetSelectedNode();
    // GetSelectedNode returns a heap copy that the caller must delete; the unique_ptr does so on
    // each way out.
    std::unique_ptr<tagTalkDetailNode> own(node);
    if (node && AddPendingAction(eActionHangUp, node->lSessionID))
        HangUpSession(node->lSessionID);
}

void CSTalkingDlg::OnRedialButton()
{
    if (!Srv() || !m_pShown)
        return;
    // The listed node's member is preferred; m_pShown serves when the shown call is not in the
    // list.
    tagSCallMember* node = m_nodes.GetMember(ShownSession());
    CheckChargeAndLocale(node ? node : m_pShown);
}

// ---- hold, resume, answer -------------------------------------------------------------------------

void CSTalkingDlg::OnHoldButton()
{
    ToggleHold(ShownSession());
}

// The button's state picks the direction and the node's state must agree with it: a call already
// held is not held again, and one that is not held is not resumed.
void CSTalkingDlg::ToggleHold(LONG session)
{
    if (session < 1)
        return;
    tagTalkDetailNode node;
    const bool found = m_nodes.FindNodeBySession(session, &node) != 0;
    // Without a button window the method always means hold, so it cannot resume a call in that
    // case.
    const bool hold = !m_btnHold.GetSafeHwnd() || m_btnHold.GetButtonState() == BTDOWN_UP;
    if (hold) {
        if (!found || node.nState == eQPUserHold)
            return;
        // Transfer is switched off when the call goes on hold. The resume branch switches it on
        // again only for a user with an organisation and a shown call that came in.
        if (m_btnTransfer.GetSafeHwnd()) {
            m_btnTransfer.EnableWindow(FALSE);
            m_btnTransfer.Invalidate();
        }
        if (Srv())
            Srv()->KeepTalk(session);
    } else {
        if (!found || node.nState != eQPUserHold)
            return;
        tagTalkDetailNode shown;
        if (GetCurrentOrgId() > 0 && m_nodes.GetNodeBySession(&shown, ShownSession()) && shown.byDirect == eSCallDlgIn
            && m_btnTransfer.GetSafeHwnd()) {
            m_btnTransfer.EnableWindow(TRUE);
            m_btnTransfer.Invalidate();
        }
        if (Srv())
            Srv()->AcceptCall(session);
        SaveShownState();
    }
    // The status line takes its wording from the button's current state, so both say the same.
    if (m_btnHold.GetSafeHwnd()) {
        CString text;
        m_btnHold.GetNowStateText(text);
        m_strStatus = LPCWSTR(text);
    }
}

void CSTalkingDlg::UpdateHoldButton(LONG session)
{
    // The single hold button stands for the shown call, so state changes of other sessions must
    // not move it.
    if (session != ShownSession() || !m_btnHold.GetSafeHwnd())
        return;
    const INT state = m_nodes.GetState(session);
    // Idle and lower states say nothing about holding, and the button keeps its look.
    if (state <= eQPIdle)
        return;
    if (state == eQPUserHold) {
        m_btnHold.SetBtUpState();
    } else {
        m_btnHold.SetBtDownState();
        m_btnHold.OnMouseLeave();
    }
}

void CSTalkingDlg::OnMenuAnswer()
{
    // During a transfer this shows a warning box and stops the command.
    if (CheckTransferBusy())
        return;
    std::unique_ptr<tagTalkDetailNode> node(GetSelectedNode());
    // Answering applies only to a line other than the shown one that is not already talking.
    if (node && node->nState != eQPTalking && node->lSessionID != ShownSession() && Srv())
        Srv()->AcceptCall(node->lSessionID);
}

void CSTalkingDlg::OnMenuHold()
{
    std::unique_ptr<tagTalkDetailNode> node(GetSelectedNode());
    if (node && node->nState != eQPUserHold && Srv())
        Srv()->KeepTalk(node->lSessionID);
}

void CSTalkingDlg::OnMenuResume()
{
    if (CheckTransferBusy())
        return;
    std::unique_ptr<tagTalkDetailNode> node(GetSelectedNode());
    if (node && node->nState == eQPUserHold && Srv())
        Srv()->AcceptCall(node->lSessionID);
}

CSTalkingDlg::MenuState CSTalkingDlg::SessionMenuState()
{
    // Everything starts grayed, which is also the result when no row is selected or the state
    // matches no case below.
    MenuState m {MF_GRAYED, MF_GRAYED, MF_GRAYED};
    std::unique_ptr<tagTalkDetailNode> node(GetSelectedNode());
    if (!node)
        return m;
    switch (node->nState) {
    case eQPOutCalling:
    case eQPRingBack:
        m.answer = MF_ENABLED;
        break;
    case eQPTalking:
        // Grayed and checked together mark the state the call is already in; the enabled entry is
        // the one it can move to.
        m.answer = MF_GRAYED | MF_CHECKED;
        m.hold = MF_ENABLED;
        break;
    case eQPUserHold:
        m.hold = MF_GRAYED | MF_CHECKED;
        m.resume = MF_ENABLED;
        break;
    default:
        break;
    }
    return m;
}

void CSTalkingDlg::OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu)
{
    CSCallBaseDlg::OnInitMenuPopup(menu, index, sysMenu);
    if (!menu || sysMenu)
        return;
    const MenuState m = SessionMenuState();
    const std::pair<UINT, UINT> items[] = {{ID_MENU_ANSWER, m.answer}, {ID_MENU_HOLD, m.hold}, {ID_MENU_RESUME, m.resume}};
    for (auto [id, flags] : items) {
        // Each flags value carries two settings that go to separate calls. For a held call hold is
        // MF_GRAYED | MF_CHECKED, 1 | 8 = 9, which splits into 1 here and 8 below; a masked result
        // of 0 means enabled or unchecked.
        menu->EnableMenuItem(id, MF_BYCOMMAND | (flags & MF_GRAYED));
        menu->CheckMenuItem(id, MF_BYCOMMAND | (flags & MF_CHECKED));
    }
}

BOOL CSTalkingDlg::CheckTransferBusy()
{
    // The check also acts: with no transfer open it enables the hold and keypad buttons again if
    // they were left disabled.
    if (!m_bTransferBox) {
        for (CWnd* w : std::initializer_list<CWnd*> {&m_btnHold, &m_btnKeypad})
            if (w->GetSafeHwnd() && !w->IsWindowEnabled())
                w->EnableWindow(TRUE);
        return FALSE;
    }
    CCustomMsgBox box(eMsgBoxWarning, FALSE, this);
    box.SetCaption(L"提示");
    box.SetMessage(L"转接过程中不允许其他操作！");
    box.DoModal();
    return TRUE;
}

// ---- charge check and dialling ----------------------------------------------------------------------

LONGLONG CSTalkingDlg::GetCurrentOrgId()
{
    // The stored id is used only while m_bOrgIdSet is set; otherwise the account service is asked
    // on each call. A failure gives 0, which the balance check reads as a personal account.
    if (m_bOrgIdSet)
        return m_llOrgId;
    CComPtr<IVLAccountService> account;
    CComPtr<IVLAuthUtility> auth;
    LONGLONG id = 0;
    if (FAILED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) || !account
        || FAILED(account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&auth))) || !auth
        || FAILED(auth->GetIdentify(&id)))
        return 0;
    return LONG(id);
}

// Asks how long the call may last and returns without dialling. The member's session id travels as
// the cookie, and OnMaxCallDurReturn uses it to find the call again, so the id must already be the
// one the node is listed under.
void CSTalkingDlg::CheckChargeAndLocale(tagSCallMember* member)
{
    if (!m_pTelephone || !member || !member->pCallParty)
        return;
    vlsm::CServicePhone called = WidePhone(member->pCallParty->pPhone);
    CComPtr<IVLAccountService> account;
    if (FAILED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) || !account)
        return;
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    const HRESULT hr = account->GetSimpleDisplayInfo(&info);
    // S_FALSE passes the FAILED test, so it is checked by name. The info is freed on this path
    // too, as it may be partly filled.
    if (hr == S_FALSE || FAILED(hr)) {
        vlsm::FreeAccountSimpleInfo(&info);
        return;
    }
    m_llOrgId = info.curllOrgId;
    if (m_pTelephone->GetMaxCallDur2(&info.ListenPhone, called.get(), &info.DisplayPhone, ULONG(member->lSessionID))
        == S_FALSE)
        PostMessage(WM_SCALL_CHARGE_NOTICE, 0, 0);
    // The phones inside info are used by the request above, so they are freed only after it
    // returns.
    vlsm::FreeAccountSimpleInfo(&info);
    FillPartyLocale(member);
}

void CSTalkingDlg::FillPartyLocale(tagSCallMember* member)
{
    if (!member || !member->pCallParty || !member->pCallParty->pPhone)
        return;
    CALL_PARTY_INFO* party = member->pCallParty;
    // An extension has no place to look up, so a fixed label takes the place's position.
    if (party->pPhone->nPhoneType == eSYSTEM_PType_SubPhone) {
        vlqp::ReplaceText(party->pstrLocate, L"分机号");
        return;
    }
    CComPtr<IVLPNLocaleService> locale;
    if (FAILED(vl::com::CreateInstance(CLSID_VLPNLocaleService, &locale)) || !locale)
        return;
    vlsm::CServicePhone phone = WidePhone(party->pPhone);
    CComBSTR text;
    BYTE async = 0;
    // The text is used only when the service answers at once; with async set the party keeps the
    // place it had.
    if (SUCCEEDED(locale->GetPhoneLocale2(phone.get(), &text, &async, ULONG(member->nMainSessionID))) && !async
        && text && *text)
        vlqp::ReplaceText(party->pstrLocate, text);
}

LRESULT CSTalkingDlg::OnMaxCallDurReturn(WPARAM wParam, LPARAM lParam)
{
    // The cookie is the node's session or its provisional key.
    const LONG session = LONG(ULONG(wParam));
    // The call may have been removed while the question was under way; an answer without a node is
    // dropped.
    if (!m_nodes.GetMember(session))
        return 0;
    switch (MaxCallDurCode(lParam)) {
    case eMaxDurUnlimited:
        KillTimer(kStateTimer);
        // An unlimited call stores 0 as its maximum, so 0 must not be read as no time left.
        m_nodes.SetMaxCallDur(session, 0);
        BeginDial(session);
        break;
    case eMaxDurLimited:
        KillTimer(kStateTimer);
        m_nodes.SetMaxCallDur(session, MaxCallDurSeconds(lParam));
        BeginDial(session);
        break;
    case eMaxDurOverLimit:
        // The state is saved before SetCode replaces it, so that the earlier one can come back
        // once the refusal has been shown. AbortDial then takes the call off the list.
        SaveShownState();
        SetCode(eChargeOverLimit);
        m_bRestorePending = true;
        AbortDial(session, eMaxDurOverLimit);
        break;
    case eMaxDurLowBalance:
        SaveShownState();
        // The same refusal is worded by account: a nonzero organisation id means the enterprise
        // balance, 0 the personal one.
        SetCode(GetCurrentOrgId() != 0 ? eChargeEnterpriseBalance : eChargePersonalBalance);
        m_bRestorePending = true;
        AbortDial(session, eMaxDurLowBalance);
        break;
    case eMaxDurNoPolicy:
        SaveShownState();
        SetCode(eChargeNoPolicy);
        m_bRestorePending = true;
        break;
    case eMaxDurQueryFailed:
        KillTimer(kStateTimer);
        AbortDial(session, eMaxDurQueryFailed);
        break;
    default:
        break;
    }
    return 0;
}

void CSTalkingDlg::BeginDial(LONG session)
{
    SaveShownState();
    SetCode(eCallReconnectingSeat);
    m_bRestorePending = true;
    if (tagSCallMember* member = m_nodes.GetMember(session))
        DialMember(member);
}

// Gets a real session from the service, moves the call from its old key to the new id and places
// it. When no session can be had the method leaves before any id changes, so the call can still be
// found under its old key.
void CSTalkingDlg::DialMember(tagSCallMember* member)
{
    if (!Srv() || !member)
        return;
    const LONG old = member->lSessionID;
    LONG fresh = 0, detail = 0, result = 0;
    // Success of the call itself is not enough: result carries refusals such as full lines, and
    // fresh is used only once those are ruled out.
    if (FAILED(Srv()->CreateSession(&fresh, &detail, &result)))
        return;
    switch (result) {
    case eQPCreateSession_LinesFull:
        SetCode(eCallLinesFull);
        return;
    case eQPCreateSession_NotConnected:
        SaveShownState();
        m_nStateCode = eCallDisconnected;
        m_strStatus = GetCallStateText(eCallDisconnected);
        ShowHangupOrRedial(m_nSavedState);
        return;
    case eQPCreateSession_Busy:
        SaveShownState();
        m_nStateCode = eCallFailed;
        m_strStatus = GetServiceStateText(eCallFailed);
        m_bRestorePending = true;
        ShowHangupOrRedial(eCallFailed);
        return;
    default:
        break;
    }
    member->lSessionID = fresh;
    // The shown member can be a separate object with the same id, so it is moved along. Zero means
    // no session, and two zeros do not make it the same call.
    if (m_pShown && m_pShown->lSessionID == old && old != 0)
        m_pShown->lSessionID = fresh;
    LogPrint(L"QPUI.dll 来电转接与第三方会话ID = %d", int(fresh));
    // The node is still filed under old. From here on lookups must use fresh, as the timer
    // restart, the pending action and the state change do.
    m_nodes.ChangeSessionId(old, fresh);
    m_nodes.RestartTime(fresh);
    // Recorded before MakeCall, so that CheckPendingTimeouts can give up on a call that gets no
    // reply. A refused action means the call is not placed.
    if (!AddPendingAction(eActionDial, fresh))
        return;
    m_nodes.SetState(fresh, eNodeCallingOut);
    // A listed call dials its node's member; the transfer's colleague has no node.
    tagSCallMember* dialled = m_nodes.GetMember(fresh);
    if (!dialled)
        dialled = member;
    // The variant refers to this local list by address, so the list has to live until MakeCall
    // returns.
    tagSCallMemberList list {0, 1, dialled};
    VARIANT v = vl::com::ByRefVariant(&list);
    Srv()->MakeCall(fresh, &v);
    RefreshSessionList();
}

void CSTalkingDlg::AbortDial(LONG session, int reason)
{
    // Once the shown state is disconnected there is nothing left to abort, and the method leaves
    // without posting a notice.
    if (m_nStateCode == eCallDisconnected)
        return;
    m_nodes.SetState(session, reason);
    SaveShownState();
    // Callers set the refusal code first, and it is read back here. For a used-up quota the code
    // is eChargeOverLimit; it survives the refresh, is set again and goes out as wParam, by which
    // OnChargePrompt picks the quota text.
    const int code = m_nStateCode;
    // Must come before RemoveSession, since both find the call by its session.
    CloseNodeQuickDialInfo(session);
    m_nodes.RemoveSession(session);
    // The refresh reads the shown call's state into the state line; the refusal stays shown.
    RefreshSessionList();
    SetCode(code);
    m_bRestorePending = true;
    PostMessage(WM_SCALL_CHARGE_NOTICE, WPARAM(code), 0);
}

LRESULT CSTalkingDlg::OnChargePrompt(WPARAM wParam, LPARAM)
{
    // A prompt can still be queued when the link drops or the window is closing; it is then
    // discarded.
    if (m_bLinkLost || m_bEnding)
        return 0;
    CNormalMsgBox box(eMsgBoxInfo, this);
    box.SetCaption(L"提示");
    // Any code other than the two named here gets the low balance text, and so does a notice sent
    // with 0.
    box.SetMessage(wParam == eChargeNoPolicy    ? L"找不到计费策略，请联系企业管理员！"
                   : wParam == eChargeOverLimit ? L"您本月的消费额度已用完，请联系企业管理员！"
                                                : L"余额不足，马上充值？");
    if (RunMsgBox(box) == IDOK)
        RequestRecharge();
    return 0;
}

void CSTalkingDlg::RequestRecharge()
{
    CComPtr<IVLDIOBusService> bus;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLDIOBusService, &bus)) && bus)
        {
        LONG res = 0;
        bus->BroadCastMsg(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, 8, nullptr, 0, &res);
    }
}

// ---- keypad -------------------------------------------------------------------------------------------

LRESULT CSTalkingDlg::OnDialPanelKey(WPARAM wParam, LPARAM)
{
    if (m_bLinkLost)
        return 0;
    if (wParam == 13)
        DialFromKeypad();
    else if (wParam == 32)
        SendNumberFromKeypad();
    else
        SendDtmfKey(int(wParam));
    return 0;
}

void CSTalkingDlg::SendDtmfKey(int key)
{
    CString text;
    // Ten consecutive codes stand for the digits, so 101 - 96 = 5 sends "5". A key that matches no
    // branch sends nothing.
    if (key >= 96 && key <= 105)
        text.Format(L"%d", key - 96);
    else if (key == 106)
        text = L"*";
    else if (key == 35)
        text = L"#";
    else
        return;
    if (!Srv())
        return;
    BSTR tone = SysAllocString(LPCWSTR(text));
    Srv()->SendDTMF(ShownSession(), tone);
    SysFreeString(tone);
}

// Parses a typed number using the account's default area and writes it into the member's party.
// False means no number came out, and the party's phone is then unchanged.
bool CSTalkingDlg::AnalyzeInto(const CString& number, tagSCallMember* member)
{
    CComPtr<IVLAccountService> account;
    if (FAILED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) || !account)
        return false;
    BSTR area = nullptr;
    if (FAILED(account->GetDefaultArea(&area)))
        return false;
    vlpf::CPhoneInfo parsed;
    const BOOL ok = CPhoneHelper::AnalyzePhone(LPCWSTR(number), area ? area : L"", eInputFromTelPhoneDial, parsed.get());
    SysFreeString(area);
    const bool has = ok && parsed->pPhoneNumber && *parsed->pPhoneNumber;
    if (has)
        SetPartyPhone(member->pCallParty, parsed->nPhoneType, parsed->pCountryCode, parsed->pAreacode,
            parsed->pPhoneNumber, parsed->pExtention);
    // The lookup reads the party's phone, so it has to follow the replacement above.
    if (has)
        QueryPartyContact(member);
    return has;
}

// A copy of the shown call's member with an empty party phone; null without one.
static tagSCallMember* MemberForNumber(const tagSCallMember* shown)
{
    auto& proc = CDataProc::Instance();
    tagSCallMember* member = CDataProc::New<tagSCallMember>();
    if (!member)
        return nullptr;
    // Starts from the shown call so that its other details carry over; the old numbers are removed
    // below. The caller owns the result and releases it with FreeSCallMember.
    if (shown)
        proc.CopySCallMember(member, shown);
    if (!member->pCallParty)
        member->pCallParty = CDataProc::New<CALL_PARTY_INFO>();
    if (!member->pCallParty) {
        proc.FreeSCallMember(member);
        return nullptr;
    }
    vlqp::FreePhoneArray(member->pCallParty->pPhoneArray);
    // Cleared because FreeSCallMember runs on this member later and must not meet the freed array.
    member->pCallParty->pPhoneArray = nullptr;
    vlqp::FreePhoneInfo(member->pCallParty->pPhone);
    member->pCallParty->pPhone = CDataProc::New<PHONE_INFO>();
    return member;
}

void CSTalkingDlg::DialFromKeypad()
{
    const CString number = m_keypad.GetSafeHwnd() ? m_keypad.GetPhoneNumber() : CString();
    // The empty test comes first, so pressing dial without a number does not bring up the transfer
    // warning.
    if (number.IsEmpty() || CheckTransferBusy())
        return;
    auto& proc = CDataProc::Instance();
    tagSCallMember* member = MemberForNumber(m_pShown);
    if (!member)
        return;
    bool found = false;
    CComPtr<IVLContactService> contacts;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLContactService, &contacts)) && contacts) {
        vlsm::CServicePhone formatted;
        VARIANT contact;
        VariantInit(&contact);
        BSTR text = SysAllocString(LPCWSTR(number));
        // The contact service goes first. Its answer counts only if it marks a match with VT_BYREF
        // and also gives a number; otherwise AnalyzeInto parses the text below.
        if (SUCCEEDED(contacts->FindContactByInputPhone(0, text, formatted.get(), &contact)) && contact.vt == VT_BYREF
            && formatted->pstrPhone && *formatted->pstrPhone) {
            SetPartyPhone(member->pCallParty, formatted->nPhoneType, formatted->pstrCountry, formatted->pstrArea,
                formatted->pstrPhone, formatted->pstrExtend);
            // The contact's name and place come the engine's way, as for a typed number.
            QueryPartyContact(member);
            found = true;
        }
        SysFreeString(text);
        // A VT_BYREF answer refers to data the variant does not own, so only other types are
        // cleared.
        if (contact.vt != VT_BYREF)
            VariantClear(&contact);
    }
    if (!found && !AnalyzeInto(number, member)) {
        proc.FreeSCallMember(member);
        return;
    }
    member->lSessionID = -1;
    // AddCall builds its own member from the party, so this one can be freed right after.
    AddCall(1, 0, member->pCallParty);
    proc.FreeSCallMember(member);
}

void CSTalkingDlg::SendNumberFromKeypad()
{
    const CString number = m_keypad.GetSafeHwnd() ? m_keypad.GetPhoneNumber() : CString();
    if (number.IsEmpty())
        return;
    auto& proc = CDataProc::Instance();
    tagSCallMember* member = MemberForNumber(m_pShown);
    if (!member)
        return;
    if (AnalyzeInto(number, member)) {
        const CALL_PARTY_INFO* party = member->pCallParty;
        const PHONE_INFO* phone = party->pPhone;
        // The request below holds raw pointers into these strings, so they must stay alive and
        // unchanged until BroadCastMsg returns.
        std::wstring country = CDataProc::AnsiToWide(phone->pstrCountry), area = CDataProc::AnsiToWide(phone->pstrArea),
                     num = CDataProc::AnsiToWide(phone->pstrPhone), ext = CDataProc::AnsiToWide(phone->pstrExtend);
        tagVLMSG_INTER_POP_REQUEST request {};
        request.lOrgServerId = LONG(party->uOrgID);
        request.lLMServerId = LONG(party->uContactPersonID);
        request.nLMType = party->nContactType;
        request.PhoneDetail.pstrCountry = country.data();
        request.PhoneDetail.pstrArea = area.data();
        request.PhoneDetail.pstrPhone = num.data();
        request.PhoneDetail.pstrExtend = ext.data();
        CComPtr<IVLDIOBusService> bus;
        if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLDIOBusService, &bus)) && bus) {
            VARIANT v = vl::com::ByRefVariant(&request);
            LONG res = 0;
            bus->BroadCastMsg(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, 6, &v, ULONG(GetMainSession()), &res);
        }
    }
    proc.FreeSCallMember(member);
}

// Looks the party's number up and overwrites name, department and ids with the answer. Members
// made for typed numbers begin as copies of the shown call, so when nobody is found the old
// contact must be wiped, not kept.
void CSTalkingDlg::QueryPartyContact(tagSCallMember* member)
{
    if (!Srv() || !member || !member->pCallParty || !member->pCallParty->pPhone)
        return;
    CALL_PARTY_INFO* party = member->pCallParty;
    // Zeroed so that a failed query leaves pstrUsr null. That null, not the call's return code, is
    // what counts as no contact found.
    CONTACT_PERSON person {};
    VARIANT phone = vl::com::ByRefVariant(party->pPhone);
    VARIANT answer = vl::com::ByRefVariant(&person);
    Srv()->QueryContactPersonFromPhone(&phone, &answer, GetMainSession());
    vlqp::ReplaceText(party->pstrUsr, person.pstrUsr);
    vlqp::ReplaceText(party->pstrDepartment, person.pstrUsr ? person.pstrDepartment : nullptr);
    if (person.pstrUsr) {
        party->uContactPersonID = person.uContactPersonID;
        party->uOrgID = person.uOrgID;
        party->nContactType = person.nContactType;
    } else {
        party->uContactPersonID = 0;
        party->uOrgID = 0;
        party->nContactType = 0;
    }
    // Freed last, because the name, department and ids above are read from it.
    vlqp::FreeContactPerson(&person);
}

// ---- added calls ---------------------------------------------------------------------------------------

void CSTalkingDlg::AddMember(BYTE kind, tagSCallMember* member)
{
    // Takes over the member: whichever route is chosen below, it is freed at the end, and callers
    // must not touch it afterwards.
    if (!member)
        return;
    // A call another window hands over already has its session; a number asked for while
    // this window is open has none yet and is dialled from here after its charge check.
    if (member->lSessionID == 0 && kind == eSCallDlgOut)
        AddCall(eSCallDlgOut, 0, member->pCallParty);
    else if (member->lSessionID > 0 && !member->pSelfPhone && kind == eSCallDlgIn
        && !m_nodes.HasSession(member->lSessionID))
        AddCall(eSCallDlgIn, member->lSessionID, member->pCallParty);
    else
        AddCallFromPopup(kind, member);
    CDataProc::Instance().FreeSCallMember(member);
}

void CSTalkingDlg::AddCall(BYTE kind, LONG session, const CALL_PARTY_INFO* party)
{
    if (m_bLinkLost || m_bEnding)
        return;
    // The call may have ended before it got here, so a real session is checked with the service
    // and a finished one is not listed.
    if (party && session >= 1) {
        const LONG state = SessionState(session);
        if (state == eQPHook || state == eQPEnded || state == eQPNoSession)
            return;
    }
    LONG mainSession = 0;
    if (kind == eSCallDlgOut && party) {
        LogPrint(L"QPUI.dll 非弹屏合并AddCall, ThreadId[0x%x] 用户[%s] 号码[%s] ", unsigned(GetCurrentThreadId()),
            party->pstrUsr ? party->pstrUsr : L"",
            party->pPhone ? CDataProc::AnsiToWide(party->pPhone->pstrPhone).c_str() : L"");
        if (!party->pPhone)
            return;
        // A number already in the list is not called twice. The test precedes CreateMainSession,
        // so a repeated number opens no main session.
        if (m_nodes.HasPhone(NumberKey(party->pPhone))) {
            m_nodes.GetStateByPhone(NumberKey(party->pPhone));
            return;
        }
        if (Srv())
            Srv()->CreateMainSession(&mainSession);
    }
    if (!party)
        return;
    auto& proc = CDataProc::Instance();
    tagSCallMember* member = CDataProc::New<tagSCallMember>();
    if (!member)
        return;
    proc.MakeMemberFromParty(member, party);
    if (kind == eSCallDlgIn)
        member->lSessionID = session;
    if (kind == eSCallDlgOut) {
        member->nMainSessionID = mainSession;
        // Every call waiting for its charge answer has a key of its own until the engine
        // gives it a session.
        member->lSessionID = NextProvisionalKey();
    }
    AddNodeFor(member, kind);
    AskPhoneId(member);
    // The node's own member is used from here, because the local one is freed at the end. Outgoing
    // calls go to the charge check, which leads to dialling; incoming ones only need their place.
    if (tagSCallMember* held = m_nodes.GetMember(member->lSessionID)) {
        if (kind == eSCallDlgOut)
            CheckChargeAndLocale(held);
        else
            FillPartyLocale(held);
    }
    RaiseWindow();
    RefreshSessionList();
    proc.FreeSCallMember(member);
}

// Lists a call that comes from a pop-up window. Unlike AddCall it starts no charge check, and the
// member stays the property of the caller, AddMember.
void CSTalkingDlg::AddCallFromPopup(BYTE kind, const tagSCallMember* member)
{
    if (!member || m_bLinkLost || m_bEnding)
        return;
    LogPrint(L"QPUI.dll 弹屏合并AddCall, ThreadId[0x%x] 会话ID[%d] 用户[%s] 号码[%s]", unsigned(GetCurrentThreadId()),
        int(member->lSessionID), PartyName(member), PartyNumber(member).c_str());
    // Only ids from 1 up are known to the service; a member without a session skips the check.
    if (member->lSessionID >= 1) {
        const LONG state = SessionState(member->lSessionID);
        if (state == eQPHook || state == eQPEnded || state == eQPNoSession)
            return;
    }
    const PHONE_INFO* phone = member->pCallParty ? member->pCallParty->pPhone : nullptr;
    if (phone && m_nodes.HasPhone(NumberKey(phone))) {
        m_nodes.GetStateByPhone(NumberKey(phone));
        return;
    }
    AddNodeFor(member, kind);
    AskPhoneId(member);
    RaiseWindow();
    RefreshSessionList();
}

void CSTalkingDlg::RaiseWindow()
{
    if (!GetSafeHwnd())
        return;
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    // The main application is told only when a hidden window appears. A minimised window still
    // counts as visible, so restoring it sends no notice.
    if (!IsWindowVisible()) {
        NotifyMainApp(eAssistantShown, 2, m_pShown);
        ShowWindow(SW_SHOWNORMAL);
    }
    SetForegroundWindow();
}

// ---- the session list -----------------------------------------------------------------------------

void CSTalkingDlg::RefreshSessionList()
{
    // Runs in three steps: phase 1 empties the list and says whether more than one call exists,
    // the rows are filled, and phase 0 makes room for them. With one call or none the window
    // shrinks instead.
    if (UpdateListArea(1)) {
        FillSessionList();
        UpdateListArea(0);
    }
}

void CSTalkingDlg::FillSessionList()
{
    if (!m_list.GetSafeHwnd())
        return;
    std::lock_guard lock(m_listLock);
    struct Row {
        int direct;
        CString area, name, status;
        int action;
        INT nodeId;
        bool held;
        INT seconds;
    };
    std::vector<Row> rows;
    std::vector<std::pair<LONG, INT>> incomingRinging;
    const LONG shown = ShownSession();
    std::vector<LONG> sessions;
    m_nodes.ForEachNode([&](tagTalkDetailNode& n) { sessions.push_back(n.lSessionID); });
    std::vector<LONG> states;
    // The service is asked before the second walk over the nodes, not during it. States are
    // matched to nodes by position, so both walks must run in the same order.
    for (LONG s : sessions)
        states.push_back(s > 0 ? SessionState(s) : eQPNoSession);
    size_t i = 0;
    const time_t now = s_clock();
    m_nodes.ForEachNode([&](tagTalkDetailNode& n) {
        // A node beyond the collected states reads as having no session.
        const LONG engineState = i < states.size() ? states[i] : eQPNoSession;
        ++i;
        if (n.lSessionID > 0 && engineState == eQPInComing && n.byDirect == eSCallDlgIn)
            n.nState = eNodeRingingIn;
        int direct = eSLDirectOut;
        if (n.byDirect == eSCallDlgIn) {
            if (n.nState == eQPIdle || n.nState == eQPInComing)
                n.nState = eNodeRingingIn;
            direct = eSLDirectIn;
        } else if (n.byDirect == eSCallDlgOut) {
            // Outgoing calls that are idle, incoming or calling by state are all shown as calling
            // out. The eQPOutCalling test further down therefore never meets an outgoing node, and
            // its incoming wording stays correct.
            if (n.nState == eQPIdle || n.nState == eQPInComing || n.nState == eQPOutCalling)
                n.nState = eNodeCallingOut;
        }
        int action = eSLActionNew;
        bool row = true;
        // The shown call, ended calls and the one being talked on get no row; the list is for
        // calls that wait.
        if (n.lSessionID == shown || n.nState == eQPHook || n.nState == eQPEnded || n.nState == eQPTalking)
            row = false;
        else if (n.nState == eQPOutCalling || n.nState == eNodeRingingIn)
            n.strStatus = L"新呼入";
        else if (n.nState == eNodeCallingOut)
            n.strStatus = L"呼出";
        else if (n.nState == eQPUserHold) {
            n.strStatus = L"保持中";
            action = eSLActionHeld;
        }
        // Done before the row test, so that nodes without a row also get their number as a name.
        if (n.strName.empty())
            n.strName = n.strPhone;
        if (!row)
            return;
        const CALL_PARTY_INFO* party = n.pMember ? n.pMember->pCallParty : nullptr;
        Row r {direct, party && party->pstrDepartment ? party->pstrDepartment : L"", n.strName.c_str(),
            n.strStatus.c_str(), action, n.nNodeId, n.nState == eQPUserHold, 0};
        if (r.held) {
            // Time since the node's start: a start of 1000 and a clock of 1090 give 90 seconds,
            // from which the row's timer runs on.
            n.nSeconds = INT(difftime(now, n.tStart));
            r.seconds = n.nSeconds;
        }
        rows.push_back(r);
    });
    // Row numbers start at 0 and rise with each insertion. This relies on UpdateListArea(1) having
    // emptied the list just before.
    int counter = 0;
    for (const Row& r : rows) {
        m_list.InsertItem(r.direct, r.area, r.name, r.status, r.action);
        m_list.SetItemData(counter, reinterpret_cast<void*>(INT_PTR(r.nodeId)));
        // Clamped because the clock can be set back: -5 as a UINT would start the timer at
        // 4294967291.
        if (r.held)
            m_list.StartItemTimerByIndex(counter, UINT(std::max(0, r.seconds)));
        ++counter;
    }
}

// Phase 1 empties the list, and for one call or none also folds the list area and renews the state
// line. Any other phase opens the area for the filled rows. The result says whether the list is to
// be shown.
BOOL CSTalkingDlg::UpdateListArea(int phase)
{
    if (phase == 1) {
        if (m_list.GetSafeHwnd()) {
            m_list.Reset();
            m_list.Invalidate(TRUE);
        }
        if (m_nodes.Count() > 1)
            return TRUE;
        // The window is folded only if the list area is open and the keypad is not using that
        // space.
        if (m_nExtraCode == kListBandExtra && !m_bKeypad) {
            m_nExtraCode = 0;
            SetWindowHeight(m_bTransferBox ? 244 : 196);
            PostResizeSkin(0);
            for (CWnd* w : std::initializer_list<CWnd*> {&m_list, &m_keypad, &m_btnHint})
                if (w->GetSafeHwnd())
                    w->ShowWindow(SW_HIDE);
        }
        // With a single call left the state line follows the service again. This is why AbortDial
        // sets its refusal code anew after a refresh.
        if (m_pShown) {
            const LONG state = SessionState(ShownSession());
            if (state == eQPTalking)
                SetCode(eCallTalking);
            else if (state == eQPUserHold)
                SetCode(eCallOnHold);
            else if (state == eQPHook)
                SetCode(eCallDisconnected);
        }
        return FALSE;
    }
    if (m_nodes.Count() == 0) {
        m_nExtraCode = 0;
        SetWindowHeight(m_bTransferBox ? 244 : 196);
        for (CWnd* w : std::initializer_list<CWnd*> {&m_list, &m_keypad, &m_btnHint})
            if (w->GetSafeHwnd())
                w->ShowWindow(SW_HIDE);
        return FALSE;
    }
    m_nListShownMarker = kListBandExtra;
    m_nExtraCode = m_bTransferBox ? kListAndTransferExtra : kListBandExtra;
    // The list adds 254 to the height either way: 196 becomes 450, and 244 with the transfer box
    // becomes 498.
    SetWindowHeight(m_bTransferBox ? 498 : 450);
    // List and keypad share the same space, so opening one puts the other away.
    m_bKeypad = false;
    PostResizeSkin(m_nExtraCode);
    if (m_list.GetSafeHwnd())
        m_list.Invalidate(FALSE);
    if (m_keypad.GetSafeHwnd())
        m_keypad.ShowWindow(SW_HIDE);
    for (CWnd* w : std::initializer_list<CWnd*> {&m_list, &m_btnHint})
        if (w->GetSafeHwnd())
            w->ShowWindow(SW_SHOW);
    return TRUE;
}

LRESULT CSTalkingDlg::OnSessionListNotify(WPARAM wParam, LPARAM)
{
    // One value carries both parts: 0x00020003 means row 2 and action 3. The row is stored first
    // because the menu commands find their node through m_nSelRow.
    m_nSelRow = int(wParam >> 16);
    m_nRowAction = int(wParam & 0xFFFF);
    switch (m_nRowAction) {
    case eSLAnswer:
        OnMenuAnswer();
        break;
    case eSLResume:
        OnMenuResume();
        break;
    case eSLHangUp:
        OnMenuHangUp();
        break;
    case eSLRightClick:
        ShowSessionMenu(m_nSelRow, eSLRightClick);
        break;
    case eSLDoubleClick: {
        if (CheckTransferBusy())
            break;
        std::unique_ptr<tagTalkDetailNode> node(GetSelectedNode());
        if (!node || node->nState == eQPTalking || node->lSessionID == ShownSession())
            break;
        // A call still being dialled out is left alone by a double click.
        if (node->nState == eNodeCallingOut)
            break;
        if (node->nState == eQPOutCalling || node->nState == eNodeRingingIn)
            OnMenuAnswer();
        else if (node->nState == eQPUserHold)
            OnMenuResume();
        else {
            // What remains is neither ringing, held, talking nor being dialled, so the double
            // click clears it from the list.
            CloseNodeQuickDialInfo(node->lSessionID);
            m_nodes.RemoveSession(node->lSessionID);
            RefreshSessionList();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void CSTalkingDlg::ShowSessionMenu(int row, int action)
{
    if (row < 0 || action < 0)
        return;
    CMenu menu;
    if (!menu.LoadMenu(IDR_TALKING_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup) {
        CPoint at;
        ::GetCursorPos(&at);
        // The choice comes back to this window as an ordinary command, and OnInitMenuPopup sets
        // the entries just before the menu opens.
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
    }
    menu.DestroyMenu();
}

tagTalkDetailNode* CSTalkingDlg::GetSelectedNode()
{
    if (m_nSelRow < 0 || !m_list.GetSafeHwnd())
        return nullptr;
    // Rows carry their node's number, so that a row never points at a node that has gone.
    const INT id = INT(reinterpret_cast<INT_PTR>(m_list.GetItemData(m_nSelRow)));
    if (id <= 0)
        return nullptr;
    // The caller gets a heap copy to delete. Changes to it do not reach the list, so updates must
    // go through m_nodes.
    tagTalkDetailNode* copy = nullptr;
    m_nodes.ForEachNode([&](tagTalkDetailNode& n) {
        if (!copy && n.nNodeId == id) {
            copy = new tagTalkDetailNode;
            CSTalkingLmNodeManage::CopyNode(copy, &n);
        }
    });
    return copy;
}

// ---- pending actions ---------------------------------------------------------------------------------

BOOL CSTalkingDlg::AddPendingAction(int kind, LONG session)
{
    // Accepted actions lock the hang-up and redial buttons, which keeps a second press from
    // repeating the request. CheckPendingTimeouts unlocks them if no reply comes.
    if (!m_actions.AddAction(kind, session))
        return FALSE;
    EnableCallButtons(FALSE);
    return TRUE;
}

void CSTalkingDlg::CheckPendingTimeouts()
{
    const LONG session = m_actions.FirstExpired();
    // One expired session is handled per run, and -1 means there is none; others wait for the next
    // run.
    if (session == -1)
        return;
    EnableCallButtons(TRUE);
    m_actions.RemoveSession(session);
    if (session == ShownSession()) {
        SetCode(eCallRequestTimedOut);
        if (m_btnHangup.GetSafeHwnd() && m_btnRedial.GetSafeHwnd()) {
            // Without a service or a shown call the line is taken as alive, which offers hang-up.
            // Otherwise an idle or hooked session offers redial instead.
            bool alive = true;
            if (Srv() && m_pShown) {
                const LONG state = SessionState(ShownSession());
                alive = state != eQPIdle && state != eQPHook;
            }
            m_btnHangup.ShowWindow(alive ? SW_SHOW : SW_HIDE);
            m_btnRedial.ShowWindow(alive ? SW_HIDE : SW_SHOW);
        }
        // The shown call stays listed as ended so that its timeout message remains and it can be
        // redialled; any other expired call is removed altogether.
        m_nodes.SetState(session, eQPEnded);
    } else {
        CloseNodeQuickDialInfo(session);
        m_nodes.RemoveSession(session);
    }
    RefreshSessionList();
}

void CSTalkingDlg::EnableCallButtons(BOOL enable)
{
    for (CWnd* w : std::initializer_list<CWnd*> {&m_btnHangup, &m_btnRedial})
        if (w->GetSafeHwnd())
            w->EnableWindow(enable);
}

} // namespace qpui
