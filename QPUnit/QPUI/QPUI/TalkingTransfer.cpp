// The talking window's transfer of an incoming call to a colleague (at once or after asking
// the colleague), its memo request to the main program and the quick-dial customer window of
// the shown number.
#include "TalkingDlg.h"

#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUILog.h"
#include "QuickDialInfo.h"
#include "SelectPhoneDlg.h"

#include "VLServiceM_i.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "win/format.h"

#include <algorithm>
#include <cwchar>
#include <thread>

namespace qpui {

namespace {

// Copies at most the array's characters less one and ends the text; an unset or empty source
// leaves the zeros.
template <size_t N>
void CopyBounded(WCHAR (&target)[N], LPCWSTR source)
{
    if (!source || !*source)
        return;
    // The cut is at N - 1: with a 32-character array, a 40-character text gives 31 characters and
    // the zero goes to index 31.
    const size_t n = std::min(wcslen(source), N - 1);
    std::copy(source, source + n, target);
    target[n] = 0;
}

} // namespace

// ---- transfer -----------------------------------------------------------------------------------------

void CSTalkingDlg::ShowNotice(CBaseMsgBox& box, const wchar_t* text)
{
    // The pointer to the box is held only while its modal loop runs, because the box is a local of
    // the caller and is gone soon after. The text stays readable afterwards.
    m_strLastNotice = text;
    box.SetCaption(L"提示");
    m_pNoticeBox = &box;
    box.DoModal();
    m_pNoticeBox = nullptr;
}

// Runs the whole transfer start: checks for a free line, lets the user choose a colleague, then
// hands the call to the service and dials the colleague. Hold and keypad are off meanwhile, and
// come back at the end unless a transfer was started.
void CSTalkingDlg::OnTransferButton()
{
    // Without the service the line check is skipped and the chooser still opens; the transfer
    // itself is then not started.
    if (Srv()) {
        LONG free = 0;
        Srv()->GetFreeLine(&free);
        if (free < 1) {
            CNormalMsgBox box(eMsgBoxWarning, this);
            box.SetMessage(L"超过最大连接线路数！");
            ShowNotice(box, L"超过最大连接线路数！");
            if (m_btnTransfer.GetSafeHwnd()) {
                m_btnTransfer.EnableWindow(TRUE);
                m_btnTransfer.Invalidate();
            }
            return;
        }
    }
    for (CWnd* w : std::initializer_list<CWnd*> {&m_btnHold, &m_btnKeypad})
        if (w->GetSafeHwnd())
            w->EnableWindow(FALSE);
    CSelectPhoneDlg chooser;
    if (m_btnTransfer.GetSafeHwnd()) {
        CRect rc;
        m_btnTransfer.GetWindowRect(&rc);
        chooser.SetOpenPos(rc.right, rc.bottom);
    }
    // The chooser is a local, so this pointer is good only until it is cleared below. CloseChooser
    // uses it to end the modal loop, and DialTransferTarget reads the chosen colleague through it.
    m_pChooser = &chooser;
    // A set m_runChooser takes the place of the modal dialog and must return IDOK for a choice to
    // count.
    const INT_PTR result = m_runChooser ? m_runChooser(chooser) : chooser.DoModal();
    bool started = false, refused = false;
    // Messages are handled while the chooser is open, so the window may be gone or the call ending
    // by the time it returns, even with IDOK.
    if (result == IDOK && GetSafeHwnd() && !m_bEnding) {
        tagTalkDetailNode node;
        const bool found = m_nodes.GetNodeBySession(&node, ShownSession()) != 0;
        // Only an incoming call, handled under an organisation id above zero, can be passed on;
        // anything else gets the warning below.
        if (GetCurrentOrgId() > 0 && found && node.byDirect == eSCallDlgIn) {
            const CTransferTarget& target = chooser.Target();
            m_strTargetName = target.strName;
            m_strTransferText = vl::FormatW(L"转接给【%s】，接通中...", m_strTargetName.c_str());
            for (CWnd* w : std::initializer_list<CWnd*> {&m_btnOk, &m_btnCancel})
                if (w->GetSafeHwnd())
                    w->EnableWindow(FALSE);
            m_bDirect = target.nType == eTransferAtOnce;
            // An earlier record has to be released before m_pTransfer is overwritten, as it holds
            // the only pointer to that record.
            FreeTransferRecord();
            auto& proc = CDataProc::Instance();
            m_pTransfer = CDataProc::New<tagTransferRecord>();
            if (m_pTransfer && m_pShown && m_pShown->pCallParty && m_pShown->pCallParty->pPhone
                && (m_pTransfer->pSrcPhone = CDataProc::New<PHONE_INFO>()))
                proc.CopyPhoneInfo(m_pTransfer->pSrcPhone, m_pShown->pCallParty->pPhone);
            // The session is remembered as the origin of the transfer; OnTransferCancel sets it
            // back to -1.
            m_lTransferOrigin = ShownSession();
            if (Srv() && m_pShown && m_pShown->pCallParty && m_pTransfer) {
                m_pTransfer->pDestPhone = CDataProc::New<PHONE_INFO>();
                if (m_pTransfer->pDestPhone)
                    proc.CopyPhoneInfo(m_pTransfer->pDestPhone, &target.phone);
                // Stands in when the shown call has no phone or its copy could not be allocated,
                // so the source argument still points at a record.
                PHONE_INFO emptySource {};
                VARIANT src = vl::com::ByRefVariant(m_pTransfer->pSrcPhone ? m_pTransfer->pSrcPhone : &emptySource);
                VARIANT dest = vl::com::ByRefVariant(const_cast<PHONE_INFO*>(&target.phone));
                // The service is told DIRECT for a transfer at once and APPLY when the colleague
                // is asked first. The string is a local because the call is given a writable
                // buffer.
                std::string type = m_bDirect ? "DIRECT" : "APPLY";
                Srv()->CallInTransfer(ShownSession(), &src, &dest, type.data());
                // Has to run before m_pChooser is cleared, since the target is read from the
                // chooser.
                DialTransferTarget(m_pTransfer);
                started = true;
            }
            // Only the asking kind shows the box with its confirm and cancel; until one is
            // pressed, a second transfer and hold stay disabled.
            if (!m_bDirect) {
                m_bTransferBox = true;
                ApplyTransferBoxHeight();
                if (m_btnTransfer.GetSafeHwnd()) {
                    m_btnTransfer.EnableWindow(FALSE);
                    m_btnTransfer.Invalidate();
                }
                if (m_btnHold.GetSafeHwnd())
                    m_btnHold.EnableWindow(FALSE);
            }
        } else {
            // Keeps the transfer button from being reset below, while hold and keypad are still
            // given back because nothing was started.
            refused = true;
            CCustomMsgBox box(eMsgBoxWarning, FALSE, this);
            box.SetMessage(L"当前不是呼入通话 或者 当前不是组织身份，禁止转接！");
            ShowNotice(box, L"当前不是呼入通话 或者 当前不是组织身份，禁止转接！");
        }
    }
    m_pChooser = nullptr;
    // The modal loops above may have outlived the window, so no control is touched without a
    // handle.
    if (!GetSafeHwnd())
        return;
    if (!refused && m_btnTransfer.GetSafeHwnd())
        m_btnTransfer.ReSetBtnState();
    if (!started)
        for (CWnd* w : std::initializer_list<CWnd*> {&m_btnHold, &m_btnKeypad})
            if (w->GetSafeHwnd())
                w->EnableWindow(TRUE);
}

// Dials the chosen colleague as a member of its own: a deep-enough copy of the shown one is taken,
// its party is overwritten with the target, and the record keeps the result for
// FreeTransferRecord.
void CSTalkingDlg::DialTransferTarget(tagTransferRecord* record)
{
    if (!record || !m_pShown || !m_pChooser)
        return;
    const CTransferTarget& target = m_pChooser->Target();
    auto& proc = CDataProc::Instance();
    proc.FreeSCallMember(record->pMember);
    record->pMember = CDataProc::New<tagSCallMember>();
    if (!record->pMember)
        return;
    // Copying first lets whatever is not replaced below carry over from the shown call.
    proc.CopySCallMember(record->pMember, m_pShown);
    if (!record->pMember->pCallParty)
        record->pMember->pCallParty = CDataProc::New<CALL_PARTY_INFO>();
    CALL_PARTY_INFO* party = record->pMember->pCallParty;
    if (!party)
        return;
    // The copied phone belongs to the shown caller; it is released before the pointer is replaced
    // by a new record for the target.
    vlqp::FreePhoneInfo(party->pPhone);
    party->pPhone = CDataProc::New<PHONE_INFO>();
    vlqp::ReplaceText(party->pstrUsr, target.strName.c_str());
    party->uContactPersonID = UINT(target.lContactId);
    party->uOrgID = LONGLONG(target.lOrgId);
    if (party->pPhone)
        vlqp::CopyPhoneInfo(party->pPhone, &target.phone);
    // The copy still carries the shown call's session; -1 detaches it before dialling, so the new
    // call is not taken for the old one.
    record->pMember->lSessionID = -1;
    DialMember(record->pMember);
}

// Releases the phones and the member before the record that points to them. The pointer is then
// cleared, so a repeated call does nothing.
void CSTalkingDlg::FreeTransferRecord()
{
    if (!m_pTransfer)
        return;
    auto& proc = CDataProc::Instance();
    vlqp::FreePhoneInfo(m_pTransfer->pSrcPhone);
    vlqp::FreePhoneInfo(m_pTransfer->pDestPhone);
    proc.FreeSCallMember(m_pTransfer->pMember);
    free(m_pTransfer);
    m_pTransfer = nullptr;
}

// Sends AFFIRM for the shown session, then closes the box and gives transfer and hold back,
// whether or not the service was there to be told. Unlike a cancel, it keeps the transfer's origin
// session.
void CSTalkingDlg::OnTransferConfirm()
{
    if (Srv() && m_pShown) {
        std::string decision = "AFFIRM";
        Srv()->TransferDecide(ShownSession(), decision.data());
    }
    m_bTransferBox = false;
    ApplyTransferBoxHeight();
    for (CButtonDown* b : {&m_btnTransfer, &m_btnHold})
        if (b->GetSafeHwnd()) {
            b->EnableWindow(TRUE);
            b->Invalidate();
        }
}

// Sends CANCEL for the shown session, forgets the origin and closes the box. It also re-enables
// the keypad, which OnTransferButton turned off.
void CSTalkingDlg::OnTransferCancel()
{
    if (Srv() && m_pShown) {
        std::string decision = "CANCEL";
        Srv()->TransferDecide(ShownSession(), decision.data());
    }
    m_bTransferBox = false;
    m_lTransferOrigin = -1;
    ApplyTransferBoxHeight();
    for (CWnd* w : std::initializer_list<CWnd*> {&m_btnTransfer, &m_btnOk, &m_btnHold, &m_btnKeypad})
        if (w->GetSafeHwnd())
            w->EnableWindow(TRUE);
    for (CButtonDown* b : {&m_btnTransfer, &m_btnHold})
        if (b->GetSafeHwnd())
            b->Invalidate();
}

// Picks one of four window sizes from two questions: is the transfer box open, and is the lower
// part with keypad or list in use. The extra code is the height above 196: the box adds 48, the
// lower part 254, and both together give 302 and a height of 498.
void CSTalkingDlg::ApplyTransferBoxHeight()
{
    const bool more = m_bKeypad || (m_list.GetSafeHwnd() && m_list.GetItemAllCount() > 0);
    int height, code;
    const wchar_t* image;
    if (m_bTransferBox) {
        height = more ? 498 : 244;
        image = more ? L"QPSUITalking3Dlg.tga" : L"QPSUITalking2Dlg.tga";
        code = more ? 302 : 48;
    } else {
        height = more ? 450 : 196;
        image = more ? L"QPSUITalkingDlg.tga" : L"QPSUIDlg.tga";
        code = more ? 254 : 0;
    }
    // Stored before the handle check, so the choice is kept even when there is no window to resize
    // yet.
    m_nExtraCode = code;
    if (!GetSafeHwnd())
        return;
    // The base grows the window by the change of its extra height: start from the height that
    // goes with the old one, so that the window ends at `height`.
    CRect rc;
    GetWindowRect(&rc);
    // A minimised window is left out, because its rectangle is not the real one.
    if (!rc.IsRectEmpty() && !IsIconic())
        ::SetWindowPos(GetSafeHwnd(), nullptr, 0, 0, rc.Width(), kHeight + GetExtraHeight(),
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetExtraHeight(code);
    SetWindowHeight(height);
    // The shadow follows the new size only if the skin has the matching picture; otherwise it is
    // hidden rather than left at the old size.
    if (m_shadow && IsFileExist((GetPhoneSkinPath() + image).c_str()))
        ApplyShadowImage(image);
    else if (m_shadow && m_shadow->GetSafeHwnd())
        m_shadow->ShowWindow(SW_HIDE);
    LayoutControls(m_nStateCode);
    Invalidate(TRUE);
    // Posted rather than sent, so the size handling runs after the layout here is done.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

void CSTalkingDlg::CloseChooser()
{
    // Sent, not posted, so the close is handled before this returns. The chooser object itself
    // stays with OnTransferButton, which is still inside its modal loop.
    if (m_pChooser && m_pChooser->GetSafeHwnd())
        m_pChooser->SendMessage(WM_CLOSE);
}

// Draws the status text in a rounded box with a tab on top, only while a colleague is being asked.
void CSTalkingDlg::DrawTransferBox(CDC* dc)
{
    if (!m_bTransferBox || m_bDirect)
        return;
    CRect c;
    GetClientRect(&c);
    const int L = c.left, R = c.right;
    // A COLORREF holds its bytes as blue, green, red: 0xCCCC99 is red 0x99, green 0xCC, blue 0xCC.
    CPen pen(PS_SOLID, 1, 0xCCCC99);
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->RoundRect(CRect(L + 5, 160, R - 5, 202), CPoint(10, 10));
    dc->RoundRect(CRect(L + 108, 126, L + 148, 166), CPoint(10, 10));
    CBrush white(RGB(255, 255, 255));
    // The tab ends at 166 and the box begins at 160; the white fills wipe the lines where they
    // overlap, so both read as one outline. They must come after the outlines.
    dc->FillRect(CRect(L + 109, 131, L + 147, 166), &white);
    dc->FillRect(CRect(L + 10, 161, R - 10, 198), &white);
    // The old objects go back before the local pen is destroyed, as a pen still selected into a
    // device context must not be deleted.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    CRect text(L + 15, 173, R - 85, 198);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xCC9900);
    dc->DrawText(m_strTransferText.c_str(), &text, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- memo ----------------------------------------------------------------------------------------------

void CSTalkingDlg::OnMemoButton()
{
    CComPtr<IVLDIOBusService> bus;
    if (FAILED(vl::com::CreateInstance(CLSID_VLDIOBusService, &bus)) || !bus)
        return;
    // Zeroed, so a request without a shown call or party goes out with those fields empty.
    tagVLMSG_INTER_MEMO_REQUEST request {};
    request.eType = 1;
    const CALL_PARTY_INFO* party = m_pShown ? m_pShown->pCallParty : nullptr;
    // The bus copies what it keeps: the texts are the window's, freed once the call returns.
    const PHONE_INFO* shownPhone = party ? party->pPhone : nullptr;
    vlsm::CServicePhone phone = CDataProc::ServicePhoneOf(shownPhone, shownPhone ? shownPhone->nPhoneType : 0);
    request.PhoneItem = *phone;
    // The request carries the member's llRID, while the broadcast below passes the window's
    // session number.
    if (m_pShown)
        request.llSessionId = m_pShown->llRID;
    if (party) {
        request.lOrgId = LONG(party->uOrgID);
        request.lLMId = LONG(party->uContactPersonID);
        request.nLMType = party->nContactType;
        CopyBounded(request.TLMName, party->pstrUsr);
        CopyBounded(request.TOrgName, party->pstrOrgName);
        CopyBounded(request.TDepartment, party->pstrDepartment);
    }
    VARIANT v = vl::com::ByRefVariant(&request);
    LONG res = 0;
    bus->BroadCastMsg(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, 9, &v, ULONG(ShownSession()), &res);
}

// ---- the quick-dial customer window -------------------------------------------------------------------

void CSTalkingDlg::AskPhoneId(const tagSCallMember* member)
{
    if (!member || !member->pCallParty || !member->pCallParty->pPhone)
        return;
    const PHONE_INFO* p = member->pCallParty->pPhone;
    const std::wstring area = CDataProc::AnsiToWide(p->pstrArea);
    const std::wstring number = CDataProc::AnsiToWide(p->pstrPhone);
    if (number.empty())
        return;
    // Area 010 and number 12345 are asked for as 010-12345. AddQuickDialInfo builds the shown
    // number in the same form to compare it with the answer, so the two must change together.
    CQuickDialInfoData::Instance().GetPhoneIdFromNum(area.empty() ? number : area + L"-" + number);
}

// Takes ownership of the answer in lParam, so the sender must allocate it with new and not touch
// it again. Returns 1 for a missing answer and 0 otherwise.
LRESULT CSTalkingDlg::OnGetPhoneIdResult(WPARAM, LPARAM lParam)
{
    LogPrint(L"enter func %s", L"CSTalkingDlg::OnGetPhoneIdResult");
    std::unique_ptr<tagQDPhoneIdInfo> answer(reinterpret_cast<tagQDPhoneIdInfo*>(lParam));
    if (!answer) {
        LogPrint(L"func %s deal failed at %d", L"CSTalkingDlg::OnGetPhoneIdResult", 5143);
        return 1;
    }
    const tagQDPhoneIdInfo copy = *answer;
    answer.reset();
    AddQuickDialInfo(copy);
    return 0;
}

// Stores the answer with the call nodes, offers the button if it is about the shown number, then
// creates the customer window and sets its start time. Each failed step ends the rest.
void CSTalkingDlg::AddQuickDialInfo(const tagQDPhoneIdInfo& answer)
{
    LogPrint(L"enter func %s", L"CSTalkingDlg::AddQuickDialInfo");
    if (answer.nResult == kQDNoAnswer) {
        LogPrint(L"func %s deal failed at %d", L"CSTalkingDlg::AddQuickDialInfo", 388);
        return;
    }
    if (!m_nodes.UpdateQuickDialInfo(answer)) {
        LogPrint(L"func %s deal failed at %d", L"CSTalkingDlg::AddQuickDialInfo", 394);
        return;
    }
    std::wstring shownNumber;
    if (m_pShown && m_pShown->pCallParty && m_pShown->pCallParty->pPhone) {
        const PHONE_INFO* p = m_pShown->pCallParty->pPhone;
        const std::wstring area = CDataProc::AnsiToWide(p->pstrArea);
        const std::wstring number = CDataProc::AnsiToWide(p->pstrPhone);
        shownNumber = area.empty() ? number : area + L"-" + number;
    }
    // An answer for another call's number must not replace the data behind the button.
    if (shownNumber == answer.strPhoneNum) {
        m_qdInfo = answer;
        // Posted, so the button handler, which may open the customer window right away, runs after
        // this method has created it.
        PostMessage(WM_TALK_QDBUTTON_SHOW, 0, SW_SHOW);
    }
    tagTalkDetailNode node;
    if (!m_nodes.FindTalkDetailNodeByPhoneNum(shownNumber, &node)) {
        LogPrint(L"func %s deal failed at %d", L"CSTalkingDlg::AddQuickDialInfo", 420);
        return;
    }
    if (!m_pFactory)
        return;
    CQuickDialWindows::Instance().CreateDlgQuickDialInfo(answer, node.byDirect);
    // The customer window comes up on its own thread; give it a moment before its start time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The start time is the present clock time in seconds, not a time taken from the call node.
    CQuickDialWindows::Instance().SetCallStartTime(answer.uPhoneId, int64_t(time(nullptr)));
}

LRESULT CSTalkingDlg::OnQdButtonShow(WPARAM, LPARAM lParam)
{
    const int show = int(lParam) == SW_SHOW ? SW_SHOW : SW_HIDE;
    if (m_btnQuickDial.GetSafeHwnd())
        m_btnQuickDial.ShowWindow(show);
    // Reopens the customer window if it was last left open. The m_bQdShown test matters because
    // OnQuickDialButton toggles and would otherwise close it.
    if (show == SW_SHOW && !m_bQdShown && CQuickDialInfoData::Instance().GetQdOpenState())
        OnQuickDialButton();
    return 0;
}

// Toggles the customer window of the shown number. It is moved beside the talking window's
// rectangle before its visibility changes, and the new state is saved for OnQdButtonShow to read
// on a later call.
void CSTalkingDlg::OnQuickDialButton()
{
    if (!m_pFactory)
        return;
    auto& windows = CQuickDialWindows::Instance();
    CRect rc;
    if (GetSafeHwnd())
        GetWindowRect(&rc);
    windows.MoveDlgQuickDialInfo(m_qdInfo.uPhoneId, rc);
    m_bQdShown = !m_bQdShown;
    windows.SetDlgQuickDialInfoShow(m_qdInfo.uPhoneId, m_bQdShown);
    CQuickDialInfoData::Instance().SetQdOpenState(m_bQdShown);
    if (m_btnQuickDial.GetSafeHwnd()) {
        // Picture 287 goes with an open customer window, 286 with a closed one.
        m_btnQuickDial.SetBMPImages(m_bQdShown ? 287 : 286, 2, 4, RGB(255, 0, 255));
        m_btnQuickDial.Invalidate();
    }
}

void CSTalkingDlg::CloseNodeQuickDialInfo(LONG session)
{
    if (!m_pFactory)
        return;
    // The id comes from the session's own node, not from m_qdInfo, so a call that is not shown can
    // be closed too; an id of 0 means there is nothing to close.
    if (const ULONG id = m_nodes.GetPhoneIdFromSessionId(session))
        CQuickDialWindows::Instance().CloseDialogQuickDialInfo(id);
}

// Passes gain or loss of activation on to the open customer window, so both change together,
// before the base class handles it.
BOOL CSTalkingDlg::OnNcActivate(BOOL active)
{
    if (m_pFactory && m_bQdShown)
        CQuickDialWindows::Instance().ActivateQdInfoDialog(m_qdInfo.uPhoneId, active != FALSE);
    return CSCallBaseDlg::OnNcActivate(active);
}

} // namespace qpui
