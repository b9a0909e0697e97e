// The talking window's look: its controls, where they go, the heights for the session list
// and the keypad, the drop shadow that follows it, and the texts it paints itself.
#include "TalkingDlg.h"

#include "DataProc.h"
#include "QPUIResource.h"

#include "mfc/memdc.h"

namespace qpui {

namespace {

// Mask colour of the button pictures and the head strip: in the image list, pixels of exactly this
// magenta are cut out when a head is drawn with ILD_TRANSPARENT. New artwork must use the same
// colour for its see-through parts.
constexpr COLORREF kKey = RGB(255, 0, 255);

// Attaches the C++ object to a child that already exists under this id, or else creates one. A
// created child starts with an empty rectangle and stays invisible in practice until
// LayoutControls or Relayout gives it a place.
template <class Button>
void Place(Button& b, CWnd* parent, UINT id, LPCWSTR text, DWORD style = BS_OWNERDRAW)
{
    if (parent->GetDlgItem(id))
        b.SubclassDlgItem(id, parent);
    else
        b.Create(text, WS_CHILD | WS_VISIBLE | style, CRect(0, 0, 0, 0), parent, id);
    // A subclassed control still carries its old caption, so the text is set here for both cases.
    // A null or empty text leaves the caption alone.
    if (text && *text)
        b.SetWindowText(text);
}

// Skips a control without a window, because OnSize can run a layout before CreateControls has made
// the children.
void Move(CWnd& w, const CRect& r)
{
    if (w.GetSafeHwnd())
        w.MoveWindow(&r);
}

void Show(CWnd& w, bool show)
{
    if (w.GetSafeHwnd())
        w.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

} // namespace

// The strip holds three organisation heads followed by three personal ones. Any id other than 1 or
// 2 falls back to the first head of its group: id 7 gives 0 with an organisation and 3 without,
// while id 2 gives 2 or 5.
int CSTalkingDlg::HeadImageIndex(LONGLONG orgId, UINT headImageId)
{
    if (orgId != 0)
        return headImageId == 1 || headImageId == 2 ? int(headImageId) : 0;
    return headImageId == 1 ? 4 : headImageId == 2 ? 5 : 3;
}

// Builds each control hidden or with an empty rectangle, then settles hang-up against redial, the
// line spacing and the first layout. The order matters: ShowHangupOrRedial returns early unless
// both buttons exist, and Relayout reads the spacing.
void CSTalkingDlg::CreateControls()
{
    ModifyStyle(0, WS_CLIPCHILDREN);
    m_tipWnd.Create(this, CToolTipWnd::eTipRoundRect);

    Place(m_btnRedial, this, IDC_REDIAL, L"重拨", BS_PUSHBUTTON);
    m_btnRedial.SetBMPImages(234, 3, 4, kKey);
    m_btnRedial.SetTransColor(RGB(0xFE, 0xFE, 0xFE), 0);
    Place(m_btnHangup, this, IDC_HANGUP, L"挂断", BS_PUSHBUTTON);
    m_btnHangup.SetBMPImages(238, 3, 4, kKey);
    m_btnHangup.SetTransColor(RGB(0xFE, 0xFE, 0xFE), 0);
    CaptionOverPicture(m_btnRedial, L"重拨");
    CaptionOverPicture(m_btnHangup, L"挂断");
    Place(m_btnQuickDial, this, IDC_QUICKDIAL, L"快拨", BS_PUSHBUTTON);
    m_btnQuickDial.SetBMPImages(286, 2, 4, kKey);
    m_btnQuickDial.ShowWindow(SW_HIDE);
    Place(m_btnHint, this, IDC_HINT, L"双击列表联系人接通电话.", BS_PUSHBUTTON);
    m_btnHint.SetFont(L"Tahoma", 14, 500, FALSE);
    for (BYTE slot = 0; slot < 4; ++slot) {
        m_btnHint.SetTXColor(slot, RGB(0x80, 0x80, 0x80), FALSE);
        // The hex colours here are COLORREF values, with blue in the high byte: 0x86D9FF is red
        // 255, green 217, blue 134.
        m_btnHint.SetBKColor(slot, 0x86D9FF, FALSE);
    }
    m_btnHint.SetRound(2);
    m_btnHint.SetButtonMode(2);

    Place(m_btnConfJoin, this, IDC_CONF_JOIN, L"");
    m_btnConfJoin.SetBkgndImage(232, 3, 0, kKey);
    m_btnConfJoin.SetTooltipText(L"加入多方通话", L"退出多方通话", 0);
    m_btnConfJoin.EnableWindow(FALSE);
    Place(m_btnHold, this, IDC_HOLD, L"");
    m_btnHold.SetBkgndImage(239, 3, 0, kKey);
    m_btnHold.SetTooltipText(L"保持", L"恢复通话", 0);
    Place(m_btnMute, this, IDC_MUTE, L"");
    m_btnMute.SetBkgndImage(243, 4, 0, kKey);
    m_btnMute.SetTooltipText(L"静音开", L"静音关", 0);
    m_btnMute.EnableWindow(FALSE);
    Place(m_btnTransfer, this, IDC_TRANSFER, L"");
    m_btnTransfer.SetBkgndImage(244, 3, 0, kKey);
    m_btnTransfer.SetTooltipText(L"来电转接", L"来电转接", 0);
    {
        tagTalkDetailNode node;
        // Transfer is offered only for a call that came in, and only with a positive organisation
        // id. The shown call must already have its node at this point; without one it does not
        // count as incoming and the button stays disabled.
        const bool incoming = m_nodes.GetNodeBySession(&node, ShownSession()) && node.byDirect == eSCallDlgIn;
        m_btnTransfer.EnableWindow(incoming && GetCurrentOrgId() > 0);
    }
    Place(m_btnMemo, this, IDC_MEMO, L"");
    m_btnMemo.SetBkgndImage(274, 3, 0, kKey);
    m_btnMemo.SetTooltipText(L"备忘录", L"备忘录", 0);

    m_keypad.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), this, IDC_KEYPAD);
    m_keypad.LoadDailPanelBitMap(1071, 1070, CSingleCallDialPanel::kNumberFieldId);

    if (GetDlgItem(IDC_ARROW_STATIC))
        m_arrow.SubclassDlgItem(IDC_ARROW_STATIC, this);
    else
        m_arrow.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 0, 0), this, IDC_ARROW_STATIC);
    m_arrow.SetBkColor(RGB(255, 255, 255));

    const struct {
        CMyBtn* button;
        UINT id;
        const wchar_t* text;
        int weight;
        COLORREF text1, text2, back1, back2, frame;
    } mine[] = {
        {&m_btnKeypad, IDC_KEYPAD_BTN, L"拨号盘", 700, 0x725A21, 0x72BE85, 0xF9F1DC, 0xF9F1DC, 0xC8C8BA},
        {&m_btnConf, IDC_CONF, L"多方通话", 700, 0x725A21, 0x72BE85, 0xC80000, 0xFF0000, 0xC8C8BA},
        {&m_btnOk, IDC_TRANSFER_OK, L"确定", 100, 0x5F5F5F, 0x5FC35F, 0xFFFFFF, 0xFFFFFF, 0xCCCC99},
        {&m_btnCancel, IDC_TRANSFER_CANCEL, L"取消", 100, 0x5F5F5F, 0x5FC35F, 0xFFFFFF, 0xFFFFFF, 0xCCCC99},
    };
    for (const auto& b : mine) {
        Place(*b.button, this, b.id, b.text);
        b.button->SetTextOnButton(b.text);
        b.button->SetFontInfo(12, b.weight, b.text1, b.text2, b.back1, b.back2, L"Tohoma");
        b.button->SetBtFrameColor(b.frame);
        b.button->SetBtBeginColor(30, 255);
    }
    m_btnKeypad.SetFocus();
    m_btnConf.EnableWindow(FALSE);
    m_btnConf.ShowWindow(SW_HIDE);
    m_btnOk.EnableWindow(FALSE);

    ShowHangupOrRedial(m_nStateCode);
    m_strTalkTime = FormatTalkTime(m_nTalkSeconds);
    // The spacing goes from 5 to 6 unless the window opens while the answering phone is being
    // connected. It is decided once here, so it must come before Relayout; LayoutControls derives
    // the row positions from it.
    if (m_nStateCode != eCallConnectingSeat)
        ++m_nLineSpacing;

    m_list.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_SESSION_LIST);
    m_list.LoadListCtrlBitmap(1048, 1052, 1053, 1054);
    m_list.SetBkgndColor(0xEFEFEF);
    m_list.SetNotifyWnd(GetSafeHwnd());
    m_list.ShowWindow(SW_HIDE);
    m_btnHint.ShowWindow(SW_HIDE);

    m_nExtraCode = 0;
    // Posted, not called, so the height and shadow are set once the message loop gets to it. Code
    // 0 means the bare 196 rows, or 244 if the transfer box is shown by then.
    PostMessage(WM_TALK_RESIZE_SKIN, 0, 0);
    SetTimer(kTalkTimer, 1000, nullptr);
    Relayout();

    CBitmap heads;
    if (heads.LoadBitmap(228)) {
        BITMAP info {};
        heads.GetBitmap(&info);
        // The bitmap is six heads side by side, so one head is a sixth of its width; the lower
        // bound of 1 keeps a very narrow bitmap from giving a zero width. If loading or creation
        // fails, DrawPartyHead draws no head.
        if (m_ilHead.Create(std::max(1, int(info.bmWidth) / 6), int(info.bmHeight), ILC_COLOR24 | ILC_MASK, 6, 0))
            m_ilHead.Add(&heads, kKey);
    }
}

// Entry point for a full layout, used at creation and on each WM_SIZE. The quick-dial button is
// only moved here, pinned to the bottom right corner; whether it shows is not decided by the
// layout.
void CSTalkingDlg::Relayout()
{
    m_rcTitle.SetRect(127, 28, 197, 44);
    LayoutControls(m_nStateCode);
    if (m_btnQuickDial.GetSafeHwnd()) {
        CRect c;
        GetClientRect(&c);
        m_btnQuickDial.MoveWindow(c.right - 76, c.bottom - 30, 75, 26);
    }
}

// Stacks the rows from the top, each placed from the one above, and pins the bottom buttons to the
// client's lower edge; what remains between is the list area. It also stores the text rectangles
// DrawCallInfo paints into, so a change of state code or of the transfer box needs a new layout
// before painting.
void CSTalkingDlg::LayoutControls(int code)
{
    if (!GetSafeHwnd())
        return;
    CRect c;
    GetClientRect(&c);
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    const int s = m_nLineSpacing;
    // The first state (the answering phone being connected) shows no department line.
    const bool first = code == eCallConnectingSeat;
    // Gap above and below the row of small buttons: with spacing 6 it is 12 in the normal states,
    // with spacing 5 it is 8 in the first state.
    const int n = !first ? 2 * s : s + 3;
    m_rcTitle.SetRect(L + 127, T + 28, L + 197, T + 44);
    const int deptBottom = first ? T + 62 : T + 77;
    m_rcDepartment.SetRect(L + 15, T + 62, L + 90, deptBottom);
    m_rcName.SetRect(L + 105, T + 62, R - 65, deptBottom);
    m_rcLocation.SetRect(L + 15, deptBottom + s, L + 90, deptBottom + s + 15);
    if (first)
        m_rcNumber.SetRect(L + 15, deptBottom + 2 * s + 12, R - 10, deptBottom + 2 * s + 32);
    else
        m_rcNumber.SetRect(L + 105, m_rcLocation.top, R - 10, m_rcLocation.top + 15);
    // Hang-up and redial share this one rectangle, which is why ShowHangupOrRedial must keep
    // exactly one of them visible.
    const CRect call(R - 65, m_rcNumber.top, R - 15, m_rcNumber.top + 33);
    Move(m_btnHangup, call);
    Move(m_btnRedial, call);
    m_rcStateLine.SetRect(R - 65, m_rcNumber.top - s - 15, R - 15, m_rcNumber.top - s);
    m_rcTimeLabel.SetRect(L + 15, m_rcNumber.bottom + s, L + 90, m_rcNumber.bottom + s + 15);
    m_rcTalkTime.SetRect(L + 105, m_rcNumber.bottom + s, L + 205, m_rcNumber.bottom + s + 15);
    const int y = m_rcTalkTime.bottom + n;
    Move(m_btnMute, CRect(L + 15, y, L + 43, y + 20));
    Move(m_btnHold, CRect(L + 65, y, L + 93, y + 20));
    Move(m_btnTransfer, CRect(L + 115, y, L + 143, y + 20));
    Move(m_btnConfJoin, CRect(L + 165, y, L + 193, y + 20));
    Move(m_btnMemo, CRect(L + 215, y, L + 243, y + 20));
    Move(m_arrow, CRect(L + 253, y, L + 273, y + 20));
    // With spacing 6 in a normal state the button row starts at 131, so the area starts at 131 +
    // 12 + 20 = 163, or at 211 with the transfer box. The extra 48 is kTransferBoxExtra; the two
    // must change together.
    m_rcListArea.SetRect(L + 1, y + n + (m_bTransferBox ? 68 : 20), R - 1, B - 33);
    // The band appears only when it fits whole. With the top at 163, a client 196 high leaves 163
    // - 163 = 0 rows and hides it; 450 high leaves 417 - 163 = 254 and just shows it. Adding rows
    // above without raising the extra heights would make the band vanish.
    if (m_rcListArea.Height() < 254) {
        Show(m_keypad, false);
        Show(m_list, false);
        Show(m_btnHint, false);
    } else if (m_bKeypad) {
        Show(m_list, false);
        Show(m_btnHint, false);
        Move(m_keypad, m_rcListArea);
        Show(m_keypad, true);
    } else {
        // The lowest 25 rows of the area go to the hint strip, the rest to the list. The keypad,
        // when shown, takes the whole area instead.
        Move(m_list, CRect(m_rcListArea.left, m_rcListArea.top, m_rcListArea.right, B - 58));
        Move(m_btnHint, CRect(m_rcListArea.left, B - 58, m_rcListArea.right, B - 33));
        Show(m_list, true);
        Show(m_btnHint, true);
        Show(m_keypad, false);
    }
    Move(m_btnKeypad, CRect(L + 12, B - 28, L + 72, B - 5));
    Show(m_btnKeypad, true);
    Move(m_btnConf, CRect(L + 132, B - 28, L + 192, B - 5));
    Show(m_btnConf, false);
    // Fixed rows, not derived from the spacing: 170 to 192 lies in the gap the transfer box opens
    // between the small buttons, ending at 151 with spacing 6, and the list area at 211.
    Move(m_btnOk, CRect(R - 85, 170, R - 51, 192));
    Move(m_btnCancel, CRect(R - 49, 170, R - 15, 192));
    Show(m_btnOk, m_bTransferBox);
    Show(m_btnCancel, m_bTransferBox);
}

// Chooses by the session's real state first. The code matters only when that is unknown, without a
// server or a shown call: the codes listed below then give redial, the others hang-up.
void CSTalkingDlg::ShowHangupOrRedial(int code)
{
    if (!m_btnHangup.GetSafeHwnd() || !m_btnRedial.GetSafeHwnd())
        return;
    int known = 0; // 1 alive, 2 ended
    if (Srv() && m_pShown) {
        const LONG state = SessionState(ShownSession());
        // Idle and on-hook both count as ended; any other state the server reports counts as
        // alive.
        known = state != eQPIdle && state != eQPHook ? 1 : 2;
    }
    bool hangup;
    if (code == eCallConnectingSeat || code == eCallDiallingSeat || code == eCallTalking || code == eCallReconnectingSeat
        || code == eCallNew)
        hangup = known == 1;
    else
        hangup = known != 2;
    m_btnHangup.ShowWindow(hangup ? SW_SHOW : SW_HIDE);
    m_btnRedial.ShowWindow(hangup ? SW_HIDE : SW_SHOW);
}

void CSTalkingDlg::OnSize(UINT type, int cx, int cy)
{
    CSCallBaseDlg::OnSize(type, cx, cy);
    Relayout();
    Invalidate(FALSE);
}

// ---- heights and the shadow ---------------------------------------------------------------------------

void CSTalkingDlg::SetWindowHeight(int h)
{
    if (!GetSafeHwnd() || IsIconic() || h < 196)
        return;
    CRect rc;
    GetWindowRect(&rc);
    if (rc.IsRectEmpty())
        return;
    ::SetWindowPos(GetSafeHwnd(), IsTopMost() ? HWND_TOPMOST : HWND_NOTOPMOST, rc.left, rc.top, rc.Width(), h,
        SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// Queues a new extra height for OnResizeSkin, so the resize and shadow change run after the
// current handler has returned. Negative codes are dropped.
void CSTalkingDlg::PostResizeSkin(int code)
{
    if (!GetSafeHwnd() || code < 0)
        return;
    CRect c;
    GetClientRect(&c);
    if (code <= c.Width())
        PostMessage(WM_TALK_RESIZE_SKIN, 0, code);
}

// Swaps the shadow picture by replacing the whole shadow window. A missing or unreadable file only
// hides the present shadow, so a later call can still succeed; a failed Create drops the object,
// and from then on this method returns at once.
void CSTalkingDlg::ApplyShadowImage(const wchar_t* file)
{
    if (!m_shadow)
        return;
    const std::wstring path = GetPhoneSkinPath() + file;
    if (!IsFileExist(path.c_str())) {
        m_shadow->ShowWindow(SW_HIDE);
        return;
    }
    auto image = qpui::CShadowImage::Load(CDataProc::WideToAnsi(path.c_str()));
    if (!image) {
        m_shadow->ShowWindow(SW_HIDE);
        return;
    }
    m_shadow.reset(new qpui::CShadowWnd);
    if (!m_shadow->Create(image)) {
        m_shadow.reset();
        return;
    }
    m_shadow->StopPulse();
}

// The one place where the extra height, the shadow picture and the window size are brought
// together. The transfer box as it is now decides the final code: with the box 0 becomes 48 and
// 254 becomes 302, without it the reverse.
LRESULT CSTalkingDlg::OnResizeSkin(WPARAM, LPARAM lParam)
{
    m_bResizing = true;
    int code = int(lParam);
    // A code posted before the transfer box came or went would size the window without it.
    if (m_bTransferBox && (code == 0 || code == kListBandExtra))
        code += kTransferBoxExtra;
    else if (!m_bTransferBox && (code == kTransferBoxExtra || code == kListAndTransferExtra))
        code -= kTransferBoxExtra;
    m_nExtraCode = code;
    if (code == 0)
        ApplyShadowImage(m_bTransferBox ? L"QPSUITalking3Dlg.tga" : L"QPSUIDlg.tga");
    else if (code == kListBandExtra)
        ApplyShadowImage(m_bTransferBox ? L"QPSUITalking3Dlg.tga" : L"QPSUITalkingDlg.tga");
    // The base grows the window by the change of the extra height: start it from the height
    // that goes with the old one, so that the window ends at 196 + code whatever was set.
    CRect rc;
    GetWindowRect(&rc);
    // Needed because ToggleKeypad may already have set the final height. Going from 0 to 254, a
    // window already 450 high is put back to 196 first, so the base's growth ends at 450 and not
    // at 704. An unchanged code skips this.
    if (!rc.IsRectEmpty() && code != GetExtraHeight())
        ::SetWindowPos(GetSafeHwnd(), nullptr, 0, 0, rc.Width(), kHeight + GetExtraHeight(),
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetExtraHeight(code);
    GetWindowRect(&m_rcLastWindow);
    MoveShadow(m_rcLastWindow);
    // The zero size is harmless: OnSize lays out from GetClientRect, not from the values in the
    // message.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    Invalidate(TRUE);
    m_bResizing = false;
    return 0;
}

// The rectangle is not used; Follow is given the window itself. Nothing happens while the window
// is hidden or has no shadow.
void CSTalkingDlg::MoveShadow(const CRect&)
{
    if (m_shadow && m_shadow->GetSafeHwnd() && GetSafeHwnd() && IsWindowVisible())
        m_shadow->Follow(this, IsTopMost());
}

// Flips between keypad and session list in the same band. Height is set at once and the matching
// code is posted, so the shadow and the base's extra height catch up in OnResizeSkin.
void CSTalkingDlg::ToggleKeypad()
{
    m_bKeypad = !m_bKeypad;
    int code = m_nExtraCode;
    if (m_bKeypad && m_nExtraCode == 0) {
        code = m_bTransferBox ? kListAndTransferExtra : kListBandExtra;
        m_nExtraCode = code;
        SetWindowHeight(code + 196);
    } else if (!m_bKeypad) {
        // On closing, the band stays for the list only if the list had claimed it and more than
        // one call is left. Otherwise the window shrinks to 196, and if the transfer box is open
        // OnResizeSkin brings back its 48 rows, even from code 0.
        if (m_nListShownMarker != kListBandExtra || m_nodes.Count() <= 1) {
            code = m_nListShownMarker != kListBandExtra && m_bTransferBox ? kTransferBoxExtra : 0;
            m_nExtraCode = code;
            SetWindowHeight(196);
        }
    }
    PostResizeSkin(code);
    LayoutControls(m_nStateCode);
    if (m_btnKeypad.GetSafeHwnd())
        m_btnKeypad.Invalidate();
}

void CSTalkingDlg::OnShowWindow(BOOL show, UINT status)
{
    CSCallBaseDlg::OnShowWindow(show, status);
    if (show)
        MoveShadow(m_rcLastWindow);
}

void CSTalkingDlg::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_shadow && m_shadow->GetSafeHwnd())
        m_shadow->ShowWindow(SW_HIDE);
    CSCallBaseDlg::OnLButtonDown(flags, point);
}

BOOL CSTalkingDlg::PreTranslateMessage(MSG* msg)
{
    // Swallowed before the dialog or a focused button sees them: Enter and Escape would otherwise
    // act as OK and Cancel, and Space would press the button that has the focus.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    if (GetSafeHwnd()) {
        CRect rc;
        GetWindowRect(&rc);
        // Runs for each message that passes through here, so the shadow catches up after a move.
        // Only the position is compared; size changes are handled by OnResizeSkin, which refreshes
        // the remembered rectangle itself.
        if (rc.left != m_rcLastWindow.left || rc.top != m_rcLastWindow.top) {
            m_rcLastWindow = rc;
            MoveShadow(rc);
        }
    }
    if (m_tipWnd.GetSafeHwnd())
        m_tipWnd.RelayEvent(msg);
    // The keypad is toggled on mouse release over its button, found from the screen position
    // stored in the message. The message is not consumed, so a second toggle from the button's own
    // command would undo this one.
    if (msg->message == WM_LBUTTONUP && m_btnKeypad.GetSafeHwnd() && GetSafeHwnd()) {
        CPoint pt = msg->pt;
        ScreenToClient(&pt);
        CWnd* child = ChildWindowFromPoint(pt);
        if (child && child->GetSafeHwnd() == m_btnKeypad.GetSafeHwnd())
            ToggleKeypad();
    }
    return CSCallBaseDlg::PreTranslateMessage(msg);
}

// ---- painting ------------------------------------------------------------------------------------------

void CSTalkingDlg::SetFontStep(CDC* dc, int weight, int height)
{
    LOGFONTW lf {};
    m_font.GetLogFont(&lf);
    lf.lfWeight = weight;
    lf.lfHeight = height;
    CFont font;
    font.CreateFontIndirect(&lf);
    dc->SelectObject(&font);
    // The DC keeps the handle while it draws; the object gives it up without deleting it.
    font.Detach();
}

void CSTalkingDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after the paint DC and therefore destroyed before it, while that DC is still valid.
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    DrawBackground(&mem);
    DrawCallInfo(&mem);
    DrawPartyHead(&mem);
}

void CSTalkingDlg::DrawCallInfo(CDC* dc)
{
    const CALL_PARTY_INFO* party = m_pShown ? m_pShown->pCallParty : nullptr;
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    CFont* original = dc->GetCurrentFont();
    dc->SetBkMode(TRANSPARENT);
    std::vector<HGDIOBJ> made;
    // Each font change goes through here so that its handle is recorded for deletion at the end.
    auto step = [&](int weight, int height) {
        SetFontStep(dc, weight, height);
        made.push_back(dc->GetCurrentFont() ? dc->GetCurrentFont()->GetSafeHandle() : nullptr);
    };
    step(700, 14);
    dc->SetTextColor(0xACACAC);
    dc->DrawText(L"单方通话", &m_rcTitle, format);
    step(400, 14);
    dc->SetTextColor(0x0A0A0A);
    if (party && party->pstrDepartment)
        dc->DrawText(party->pstrDepartment, &m_rcDepartment, format);
    dc->DrawText(party && party->pstrLocate && *party->pstrLocate ? party->pstrLocate : L"未知归属地", &m_rcLocation,
        format);
    dc->DrawText(L"通话时间", &m_rcTimeLabel, format);
    step(700, 14);
    if (party && party->pstrUsr)
        dc->DrawText(party->pstrUsr, &m_rcName, format);
    // The first state shows the number larger; its rectangle in LayoutControls is 20 rows high
    // there instead of 15.
    if (m_nStateCode == eCallConnectingSeat)
        step(700, 20);
    const std::wstring number = party ? GetPhoneShowText(party->pPhone) : std::wstring();
    dc->DrawText(number.c_str(), &m_rcNumber, format);
    step(400, 14);
    const std::wstring talking = GetCallStateText(eCallTalking);
    // After the link is lost the closing text replaces the state line, in red (0x0000F0 is
    // blue-green-red order). Otherwise grey is used only when both the code and the status word
    // say talking; any disagreement shows red.
    if (m_bLinkLost) {
        dc->SetTextColor(0x0000F0);
        dc->DrawText(m_strFinal.c_str(), &m_rcStateLine, format);
    } else {
        dc->SetTextColor(m_nStateCode == eCallTalking && m_strStatus == talking ? 0x808080 : 0x0000F0);
        dc->DrawText(GetCallStateText(m_nStateCode).c_str(), &m_rcStateLine, format);
    }
    step(700, 14);
    dc->SetTextColor(0xB0B04E);
    dc->DrawText(m_strTalkTime.c_str(), &m_rcTalkTime, format);
    // The original font must go back first: GDI does not delete an object that is still selected
    // into a DC.
    dc->SelectObject(original);
    for (HGDIOBJ f : made)
        if (f)
            ::DeleteObject(f);
    CPen line(PS_SOLID, 1, 0xCACACA);
    CPen* oldPen = dc->SelectObject(&line);
    // Separator one row above the list area, drawn even when the band is closed, from the
    // rectangle of the latest layout.
    dc->MoveTo(m_rcListArea.left, m_rcListArea.top - 1);
    dc->LineTo(m_rcListArea.right, m_rcListArea.top - 1);
    dc->SelectObject(oldPen);
    DrawTransferBox(dc);
}

void CSTalkingDlg::DrawPartyHead(CDC* dc)
{
    const CALL_PARTY_INFO* party = m_pShown ? m_pShown->pCallParty : nullptr;
    // Stored even when no picture can be drawn, since HeadIndex reads it. Without a party both
    // arguments are 0 and the index is 3.
    m_nHeadIndex = HeadImageIndex(party ? party->uOrgID : 0, party ? party->uHeadImageID : 0);
    if (m_ilHead.GetSafeHandle())
        m_ilHead.Draw(dc, m_nHeadIndex, CPoint(21, 5), ILD_TRANSPARENT);
}

} // namespace qpui
