/*
 * Puts the card model on screen as a window whose buttons are drawn areas without windows of their
 * own. PreTranslateMessage feeds mouse messages to the buttons, a press posts a WM_COMMAND to the
 * card, and the handler calls a rule of the model. Rules that change the mode raise a flag, which
 * AfterRules turns into a posted WM_SIZE; ReLayout then copies the model's layout to the buttons,
 * the number edit and the tips, and OnPaint draws by mode. Notices from the model go to the parent
 * through Notify as sent messages.
 */
#include "MultiCallItemCtrl.h"

#include "Painter.h"
#include "win/image_cells.h"

#include "mfc/memdc.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kButtonText = RGB(43, 82, 113);

void MakeCardFont(CFont& font)
{
    LOGFONTW lf{};
    // A positive height asks for the cell height, internal leading included, not the character
    // height.
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    wcscpy(lf.lfFaceName, L"宋体");
    font.CreateFontIndirect(&lf);
}

} // namespace

// --- the window-less buttons ---------------------------------------------------------------------

CVLMultiCallItemButton::CVLMultiCallItemButton()
{
    MakeCardFont(m_font);
}

void CVLMultiCallItemButton::Repaint()
{
    // The host test matters: InvalidateRect with a null window would redraw every window on the
    // desktop. Buttons are set up and moved before a host exists, or while they have no area, and
    // then nothing is repainted.
    if (m_hHost && !m_rect.IsRectEmpty())
        ::InvalidateRect(m_hHost, &m_rect, FALSE);
}

void CVLMultiCallItemButton::SetText(const CString& text)
{
    m_strText = text;
    Repaint();
}

void CVLMultiCallItemButton::SetShowState(int show)
{
    if (show == m_nShowState)
        return;
    m_nShowState = show;
    // A button that is hidden and shown again starts without a leftover hover or pressed look. An
    // unchanged state returns above, so repeated relayouts do not wipe the current look.
    m_nMouseState = eMouseOut;
    Repaint();
}

void CVLMultiCallItemButton::MoveTo(const CRect& rect)
{
    if (rect == m_rect)
        return;
    // Both places need repainting: this call clears the old rectangle, so it must come before
    // m_rect changes, and the second call paints the new one.
    Repaint();
    m_rect = rect.IsRectEmpty() ? CRect() : rect;
    Repaint();
}

BOOL CVLMultiCallItemButton::LoadStateImages(UINT id)
{
    if (!m_image.LoadBitmapEx(id))
        return FALSE;
    // One cell per mouse state, so that Draw can index the cells by m_nMouseState.
    for (int i = 0; i < 3; ++i)
        m_rcSource[i] = vl::StripCell(m_image.Width(), m_image.Height(), 3, 1, i);
    m_nImageWidth = m_rcSource[0].Width();
    m_nImageHeight = m_rcSource[0].Height();
    return TRUE;
}

void CVLMultiCallItemButton::HandleMouseMessage(MSG* msg)
{
    if (!msg || m_nShowState == SW_HIDE || !m_hHost)
        return;
    // The message point is in screen coordinates whichever window the message was for, so moves
    // over the number edit are judged correctly against the card's client area too.
    CPoint pt = msg->pt;
    ::ScreenToClient(m_hHost, &pt);
    const bool inside = m_rect.PtInRect(pt) != FALSE;
    switch (msg->message) {
    case WM_MOUSEMOVE: {
        // Leave tracking ends once it has fired, so each move asks for it again.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hHost, 1};
        ::TrackMouseEvent(&track);
        // Repaints only when the state changes, not on every move. As each visible button sees the
        // same move, entering one button also takes the hover look off its neighbour.
        if (inside && m_nMouseState != eMouseOver) {
            m_nMouseState = eMouseOver;
            Repaint();
        } else if (!inside && m_nMouseState != eMouseOut) {
            m_nMouseState = eMouseOut;
            Repaint();
        }
        break;
    }
    // The command is posted, not sent, so its handler runs after this press has passed through the
    // remaining buttons. A handler that hides or moves buttons therefore cannot affect the current
    // pass.
    case WM_LBUTTONDOWN:
        if (inside) {
            // The command goes out on the press; a second press takes the pressed look off.
            m_nMouseState = m_nMouseState == eMouseDown ? eMouseOut : eMouseDown;
            Repaint();
            ::PostMessageW(m_hHost, WM_COMMAND, m_nCommand, 0);
        }
        break;
    case WM_MOUSELEAVE:
        if (m_nMouseState != eMouseOut) {
            m_nMouseState = eMouseOut;
            Repaint();
        }
        break;
    default:
        break;
    }
}

void CVLMultiCallItemButton::Draw(CDC* dc)
{
    if (!dc || m_rect.IsRectEmpty() || m_nShowState == SW_HIDE)
        return;
    if (m_image.GetSafeHandle()) {
        // The picture is drawn at its cell's own size from the button's top-left corner and is not
        // stretched to m_rect; pixels in the key colour stay transparent.
        CRect src = m_rcSource[std::clamp(m_nMouseState, int(eMouseOut), int(eMouseDown))];
        CRect dst(m_rect.TopLeft(), src.Size());
        m_image.DrawTransparent(dc, &dst, &src, kKey);
    } else if (m_nMouseState == eMouseOver) {
        CRect frame = m_rect;
        CRect fill = m_rect;
        // In this mode the hover frame shrinks to the text. With left at 28, a width of 80 and
        // text 36 wide, the frame's right edge is 28 + 1 + 36 = 65; text as wide as the button or
        // wider keeps the full rectangle.
        if (m_nFrameMode) {
            CSize size;
            CPainter::GetStringRect(static_cast<HWND>(nullptr), dc->GetSafeHdc(),
                                    static_cast<HGDIOBJ>(m_font.GetSafeHandle()), LPCWSTR(m_strText), size);
            if (size.cx < m_rect.Width())
                frame.right = m_rect.left + 1 + size.cx;
            fill = frame;
            fill.DeflateRect(1, 1);
        } else {
            fill.DeflateRect(2, 2);
        }
        CPen pen(PS_SOLID, 1, RGB(154, 223, 254));
        CPen* oldPen = dc->SelectObject(&pen);
        CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
        dc->RoundRect(&frame, CPoint(3, 3));
        // The pen is a local object and must be out of the DC before it is destroyed at the end of
        // this block.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
        CPainter::PaintGradiantRect(dc, &fill, RGB(229, 245, 254), RGB(217, 241, 251), FALSE, TRUE);
    }
    if (!m_strText.IsEmpty()) {
        CFont* old = dc->SelectObject(&m_font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_crText);
        CRect text = m_rect;
        text.OffsetRect(1, 0);
        dc->DrawText(m_strText, &text, m_nFormat);
        dc->SelectObject(old);
    }
}

BOOL CVLMultiCallManualButton::LoadRowImages(UINT id)
{
    if (!m_image.LoadBitmapEx(id))
        return FALSE;
    // The picture holds two rows, one per talk state, of three mouse states. Cells are stored four
    // apart, so row 1, column 2 lands at index 4 + 2 = 6; Draw uses the same formula, and the two
    // must change together.
    const long long w = vl::CellExtent(m_image.Width(), 3, 1), h = vl::CellExtent(m_image.Height(), 2, 1);
    m_nImageWidth = vl::ClampToInt(w);
    m_nImageHeight = vl::ClampToInt(h);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            m_rcRows[row * 4 + column] = vl::CellRect(w, h, 1, 1, row, column);
    return TRUE;
}

void CVLMultiCallManualButton::Draw(CDC* dc)
{
    if (!dc || m_rect.IsRectEmpty() || m_nShowState == SW_HIDE || !m_image.GetSafeHandle())
        return;
    CRect src = m_rcRows[std::clamp(m_nMouseState, int(eMouseOut), int(eMouseDown)) + 4 * (m_nRow ? 1 : 0)];
    CRect dst(m_rect.TopLeft(), src.Size());
    m_image.DrawTransparent(dc, &dst, &src, kKey);
}

// --- the card ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CVLMultiCallItemCtrl, CWnd)

BEGIN_MESSAGE_MAP(CVLMultiCallItemCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_KILLFOCUS()
    ON_WM_ERASEBKGND()
    ON_COMMAND(CMD_ADMIN, OnAdmin)
    ON_COMMAND(CMD_INPUT, OnInput)
    ON_COMMAND(CMD_DIAL, OnDial)
    ON_COMMAND(CMD_HANGUP, OnHangup)
    ON_COMMAND(CMD_TALK, OnTalk)
    ON_COMMAND(CMD_ADD, OnAddContact)
    ON_COMMAND(CMD_CLOSE, OnCloseMember)
    ON_EN_CHANGE(kEditId, OnEditChange)
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotify)
END_MESSAGE_MAP()

CVLMultiCallItemCtrl::CVLMultiCallItemCtrl()
{
    // Capturing this is valid because the model is a member of the card and cannot outlive it.
    m_model.notify = [this](UINT code) { Notify(code); };
}

CVLMultiCallItemCtrl::~CVLMultiCallItemCtrl()
{
    delete m_pTrack;
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CVLMultiCallItemCtrl::CreateCtrl(CWnd* parent, UINT id)
{
    // The card starts with no area; the size its owner gives it later brings a WM_SIZE, which lays
    // out the parts.
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
}

CVLMultiCallItemButton* CVLMultiCallItemCtrl::Buttons(int i)
{
    // The loops in PreTranslateMessage and OnMouseLeave run to 7 and use the result without a null
    // test. A further button needs this array, the bound below and both loops changed together.
    CVLMultiCallItemButton* all[] = {&m_btnAdmin, &m_btnCaption, &m_btnDial, &m_btnHangup,
                                     &m_btnTalk,  &m_btnClose,   &m_btnAdd};
    return i >= 0 && i < 7 ? all[i] : nullptr;
}

int CVLMultiCallItemCtrl::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    EnableToolTips(TRUE);
    m_tip.Create(this);
    m_tip.Activate(TRUE);
    m_bmpBkgnd.LoadBitmapEx(IDB_PX_CARD_BACK);
    m_bmpFigure.LoadBitmapEx(IDB_PX_FIGURE);
    const HWND self = GetSafeHwnd();
    struct Setup {
        CVLMultiCallItemButton* button;
        UINT image;
        UINT command;
    };
    // The caption has no picture, so Draw gives it the hover frame and text instead. The talk
    // button is missing from this list because SetAllowSpeak, called below, sets it up.
    for (const Setup& s : {Setup{&m_btnAdmin, IDB_PX_ADMINISTRATOR, CMD_ADMIN}, Setup{&m_btnCaption, 0, CMD_INPUT},
                           Setup{&m_btnDial, IDB_PX_CARD_DIAL, CMD_DIAL},
                           Setup{&m_btnHangup, IDB_PX_CARD_HANGUP, CMD_HANGUP},
                           Setup{&m_btnAdd, IDB_PX_ADD_CONTACT, CMD_ADD}, Setup{&m_btnClose, IDB_PX_CARD_CLOSE, CMD_CLOSE}}) {
        s.button->m_hHost = self;
        s.button->m_nCommand = s.command;
        s.button->m_crText = kButtonText;
        if (s.image)
            s.button->LoadStateImages(s.image);
    }
    // Created without WS_VISIBLE and without area; ReLayout places and shows it in typing mode.
    m_edit.Create(WS_CHILD | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 0, 0), this, kEditId);
    m_edit.ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    // Keeps typed numbers within the 63 characters that a notice can carry.
    m_edit.SetLimitText(30);
    SetAllowSpeak(m_model.m_nAllowSpeak);
    MakeCardFont(m_font);
    return 0;
}

void CVLMultiCallItemCtrl::Notify(UINT code)
{
    CWnd* parent = GetParent();
    if (!parent || !parent->GetSafeHwnd())
        return;
    auto* packet = new (std::nothrow) tagMCItemNotify;
    if (!packet)
        return;
    packet->hCard = GetSafeHwnd();
    packet->nCode = code;
    // Other codes leave szNumber empty. The buffer starts zeroed and holds one character more than
    // is copied, so a longer number is cut but still terminated.
    if (code == MCN_NUMBER || code == MCN_DIAL || code == MCN_CHANGE_NUMBER)
        wcsncpy(packet->szNumber, LPCWSTR(m_model.m_strNumber), CVLMultiCallCardModel::kNumberChars);
    if (code == MCN_ADD_CONTACT)
        ::Sleep(0);
    // The send returns only after the parent has handled the notice, so the packet can be freed at
    // once and a rule may clear the member afterwards. The parent can call back into this card
    // meanwhile, so callers should expect changed state on return.
    parent->SendMessage(WM_MCITEM_NOTIFY, code, reinterpret_cast<LPARAM>(packet));
    delete packet;
}

void CVLMultiCallItemCtrl::AfterRules()
{
    // The relayout is posted so that the edit is not moved or hidden inside its own change notice.
    // The zero size in the message does no harm, because ReLayout reads the client area itself.
    // Before the window exists the flag simply stays set.
    if (m_model.m_bSizePosted && GetSafeHwnd()) {
        m_model.m_bSizePosted = FALSE;
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    }
}

void CVLMultiCallItemCtrl::SyncTools()
{
    // Tools that the new layout no longer names are removed first; erase returns the next
    // position, so the iterator advances only in the other branch.
    for (auto it = m_tools.begin(); it != m_tools.end();) {
        if (!m_layout.tools.count(it->first)) {
            m_tip.DelTool(this, UINT_PTR(it->first));
            it = m_tools.erase(it);
        } else {
            ++it;
        }
    }
    const std::pair<int, const CRect*> places[] = {{MCT_ADMIN, &m_layout.admin}, {MCT_CAPTION, &m_layout.caption},
                                                   {MCT_DIAL, &m_layout.dial},   {MCT_HANGUP, &m_layout.hangup},
                                                   {MCT_TALK, &m_layout.talk},   {MCT_ADD, &m_layout.add},
                                                   {MCT_CLOSE, &m_layout.close}};
    for (const auto& [id, rect] : places) {
        auto it = m_layout.tools.find(id);
        if (it == m_layout.tools.end())
            continue;
        // A tool already registered is removed and added again, because its rectangle or text may
        // have changed since the last layout.
        if (m_tools.count(id))
            m_tip.DelTool(this, UINT_PTR(id));
        m_tip.AddTool(this, LPCWSTR(it->second), rect, UINT_PTR(id));
        m_tools[id] = it->second;
    }
}

void CVLMultiCallItemCtrl::ReLayout()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // Kept as a member because painting, tip updates and the focus test in OnLButtonDown use these
    // rectangles until the next relayout.
    m_layout = m_model.Layout(client);
    m_btnAdd.MoveTo(m_layout.add);
    m_btnClose.SetShowState(m_layout.closeShown ? SW_SHOW : SW_HIDE);
    m_btnClose.MoveTo(m_layout.close);
    m_btnAdmin.MoveTo(m_layout.admin);
    const bool ordinary = !m_model.m_bAdmin;
    // An administrator's card below idle has no places for these parts, so they stay as they were;
    // from idle on they are updated like those of other cards, except for the edit.
    if (ordinary || m_model.m_nMode >= kMCIdle) {
        // An ordinary card loses its tip when laid out as empty or typing, and keeps it from idle
        // on.
        if (ordinary && m_model.m_nMode <= kMCConnected)
            m_model.m_bTipShown = m_model.m_nMode >= kMCIdle ? m_model.m_bTipShown : FALSE;
        m_btnCaption.MoveTo(m_layout.caption);
        m_btnCaption.SetShowState(m_layout.captionShown ? SW_SHOW : SW_HIDE);
        // Order matters: typing blanks the caption, an empty card shows the prompt, and only then
        // does the name or number apply.
        if (m_layout.captionCleared)
            m_btnCaption.SetText(L"");
        else if (m_model.m_nMode == kMCEmpty && ordinary)
            m_btnCaption.SetText(L"点击输入号码");
        else
            m_btnCaption.SetText(m_model.CaptionText());
        m_btnDial.MoveTo(m_layout.dial);
        // While typing, OnInput and OnEditChange control the dial button by the edit's text;
        // applying the layout's flag here would show it even for text that cannot be dialled.
        if (m_model.m_nMode != kMCTyping)
            m_btnDial.SetShowState(m_layout.dialShown ? SW_SHOW : SW_HIDE);
        m_btnHangup.MoveTo(m_layout.hangup);
        m_btnHangup.SetShowState(m_layout.hangupShown ? SW_SHOW : SW_HIDE);
        m_btnTalk.MoveTo(m_layout.talk);
        m_btnTalk.SetShowState(m_layout.talkShown ? SW_SHOW : SW_HIDE);
        if (ordinary) {
            // Moved before it is shown, so that it does not appear at its old place first.
            if (m_layout.editShown)
                m_edit.MoveWindow(&m_layout.edit);
            m_edit.ShowWindow(m_layout.editShown ? SW_SHOW : SW_HIDE);
            if (!m_layout.editShown)
                m_edit.MoveWindow(0, 0, 0, 0);
        }
    }
    SyncTools();
    if (ordinary)
        SetAllowSpeak(m_model.m_nAllowSpeak);
    Invalidate(FALSE);
}

void CVLMultiCallItemCtrl::UpdateInterface()
{
    ReLayout();
}

void CVLMultiCallItemCtrl::SetWorkMode(UINT mode)
{
    // Takes the mode as given, sends no notice and lays out at once instead of posting. A tip from
    // the previous mode is dropped.
    m_model.m_nMode = mode;
    m_model.m_bTipShown = FALSE;
    ReLayout();
}

void CVLMultiCallItemCtrl::SetAdministratorFlag(int on)
{
    m_model.m_bAdmin = on;
    m_btnCaption.m_nFormat &= ~UINT(DT_CENTER);
    // Makes the caption's hover frame fit its text.
    m_btnCaption.m_nFrameMode = 1;
    ReLayout();
}

void CVLMultiCallItemCtrl::EnableAddLM(int on)
{
    if (m_model.m_bAddContact == on)
        return;
    m_model.m_bAddContact = on;
    // The layout places this button whether or not it is enabled, and OnPaint tests the flag, so
    // repainting its rectangle is enough to show or hide it.
    if (GetSafeHwnd())
        InvalidateRect(&m_layout.add);
}

void CVLMultiCallItemCtrl::SetCtrlText(CString name, CString number)
{
    m_model.m_strName = name;
    m_model.m_strNumber = number;
    // The caption's place depends on the mode and not on the text, so no relayout is needed.
    m_btnCaption.SetText(m_model.CaptionText());
}

void CVLMultiCallItemCtrl::GetCtrlText(CString& name, CString& number) const
{
    name = m_model.m_strName;
    number = m_model.m_strNumber;
}

void CVLMultiCallItemCtrl::SetTipText(CString text)
{
    m_model.SetTipText(text);
    if (GetSafeHwnd())
        InvalidateRect(&m_layout.tip, TRUE);
}

void CVLMultiCallItemCtrl::SetConfMode(int mode)
{
    if (m_model.SetConfMode(mode)) {
        m_btnTalk.m_nRow = m_model.m_nTalkRow;
        if (GetSafeHwnd())
            InvalidateRect(&m_btnTalk.m_rect, FALSE);
    }
}

void CVLMultiCallItemCtrl::SetAllowSpeak(int allow)
{
    m_model.SetAllowSpeak(allow);
    // This can run before the window exists, when the host is still null; OnCreate calls it again
    // once there is a handle.
    m_btnTalk.m_hHost = GetSafeHwnd();
    m_btnTalk.m_nCommand = CMD_TALK;
    // Loaded once only, since relayouts of ordinary cards come through here repeatedly.
    if (!m_btnTalk.m_image.GetSafeHandle())
        m_btnTalk.LoadRowImages(IDB_PX_TALK_CONTROL);
    m_btnTalk.m_nRow = m_model.m_nTalkRow;
    m_btnTalk.m_crText = kButtonText;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CVLMultiCallItemCtrl::Reset()
{
    m_model.Reset();
    // The model is empty at once, but the parts move only when the posted WM_SIZE arrives.
    AfterRules();
}

void CVLMultiCallItemCtrl::AddPhoneNumber(const tagPhoneInfo* phone)
{
    if (phone)
        m_model.m_phones.AddPhone(*phone);
}

void CVLMultiCallItemCtrl::AddPhoneNumber(CString country, CString area, CString number, CString extension,
                                          int type)
{
    tagPhoneInfo phone;
    phone.nPhoneType = type;
    phone.strCountryCode = LPCWSTR(country);
    phone.strAreaCode = LPCWSTR(area);
    phone.strPhoneNumber = LPCWSTR(number);
    phone.strExtention = LPCWSTR(extension);
    m_model.m_phones.AddPhone(phone);
}

BOOL CVLMultiCallItemCtrl::PreTranslateMessage(MSG* msg)
{
    // The buttons have no windows and would otherwise get no mouse input. Messages for the number
    // edit pass here too, as MFC offers a message to the parents of its target window. Nothing is
    // swallowed: the base class decides the result.
    for (int i = 0; i < 7; ++i)
        Buttons(i)->HandleMouseMessage(msg);
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

void CVLMultiCallItemCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Everything is drawn off screen and copied in one step when mem goes out of scope, which
    // avoids flicker. It is declared after paint, so it is destroyed while the paint DC is still
    // valid.
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    if (m_bmpBkgnd.GetSafeHandle()) {
        // The picture holds the normal look on the left and the hover look on the right, with one
        // column between them left out. At a width of 301, half is 150: normal takes 0 to 150 and
        // hover 151 to 301.
        const int half = (m_bmpBkgnd.Width() - 1) / 2;
        CRect src = m_model.m_bHover ? CRect(half + 1, 0, m_bmpBkgnd.Width(), m_bmpBkgnd.Height())
                                     : CRect(0, 0, half, m_bmpBkgnd.Height());
        CRect dst(client.TopLeft(), CSize(std::min(client.Width(), src.Width()), client.Height()));
        m_bmpBkgnd.DrawPosImage(&mem, &dst, &src);
    }
    // Centring applies to the prompt of an empty card only, so it is taken off on every paint and
    // set again in that case.
    m_btnCaption.m_nFormat &= ~UINT(DT_CENTER);
    const CPoint figure = m_layout.inner.TopLeft();
    switch (m_model.m_nMode) {
    case kMCEmpty:
        m_btnCaption.m_nFormat |= DT_CENTER;
        m_btnCaption.Draw(&mem);
        break;
    // The edit is a real window and paints itself, so only the dial button is drawn here.
    case kMCTyping:
        m_btnDial.Draw(&mem);
        break;
    case kMCIdle:
        m_bmpFigure.DrawPosImage(&mem, figure.x, figure.y);
        m_btnCaption.Draw(&mem);
        m_btnDial.Draw(&mem);
        break;
    case kMCConnecting:
        m_bmpFigure.DrawPosImage(&mem, figure.x, figure.y);
        m_btnCaption.Draw(&mem);
        m_btnHangup.Draw(&mem);
        break;
    case kMCConnected:
        m_bmpFigure.DrawTransparent(&mem, figure.x, figure.y, kKey);
        m_btnCaption.Draw(&mem);
        m_btnHangup.Draw(&mem);
        m_btnTalk.Draw(&mem);
        break;
    default:
        break;
    }
    if (m_model.m_bAdmin)
        m_btnAdmin.Draw(&mem);
    if (m_model.m_bTipShown) {
        CFont* oldFont = mem.SelectObject(&m_font);
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(m_model.m_crTip);
        CRect tip = m_layout.tip;
        mem.DrawText(m_model.m_strTip, &tip, 0x8025);
        mem.SelectObject(oldFont);
    }
    if (m_model.m_bAddContact)
        m_btnAdd.Draw(&mem);
    if (m_model.m_bHover && m_model.m_nMode == kMCIdle && !m_model.m_bAdmin)
        m_btnClose.Draw(&mem);
}

BOOL CVLMultiCallItemCtrl::OnEraseBkgnd(CDC* dc)
{
    return CWnd::OnEraseBkgnd(dc);
}

void CVLMultiCallItemCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    ReLayout();
}

void CVLMultiCallItemCtrl::OnMouseMove(UINT flags, CPoint point)
{
    m_model.m_bHover = TRUE;
    // m_pTrack doubles as the sign that the pointer is already inside: only the first move lays
    // the card out, which brings up the close button. OnMouseLeave frees it so that the next entry
    // starts afresh.
    if (!m_pTrack) {
        m_pTrack = new TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        ::TrackMouseEvent(m_pTrack);
        ReLayout();
    }
    CWnd::OnMouseMove(flags, point);
}

void CVLMultiCallItemCtrl::OnMouseLeave()
{
    m_model.m_bHover = FALSE;
    delete m_pTrack;
    m_pTrack = nullptr;
    // The buttons get a leave message built here, with the real cursor position, so that none
    // keeps its hover look. One already in the out state ignores it, so a repeated leave has no
    // effect.
    MSG leave{GetSafeHwnd(), WM_MOUSELEAVE, 0, 0, 0, {}};
    ::GetCursorPos(&leave.pt);
    for (int i = 0; i < 7; ++i)
        Buttons(i)->HandleMouseMessage(&leave);
    ReLayout();
}

void CVLMultiCallItemCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    // Taking the focus on a click in the picture area pulls it out of the number edit, if the edit
    // had it.
    if (m_layout.inner.PtInRect(point))
        SetFocus();
    CWnd::OnLButtonDown(flags, point);
}

void CVLMultiCallItemCtrl::OnRButtonDown(UINT flags, CPoint point)
{
    Notify(MCN_RIGHT_CLICK);
    CWnd::OnRButtonDown(flags, point);
}

void CVLMultiCallItemCtrl::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    Invalidate(TRUE);
}

void CVLMultiCallItemCtrl::OnInput()
{
    CString text;
    BOOL dialShown = FALSE;
    // Saved first, because CaptionClick changes the mode to typing when it opens the edit.
    const UINT mode = m_model.m_nMode;
    if (m_model.CaptionClick(text, dialShown) != CVLMultiCallCardModel::CaptionOpensEdit)
        return;
    m_edit.SetWindowText(text);
    // Selects the whole number, so that typing replaces it.
    m_edit.SetSel(0, -1);
    m_edit.SendMessage(EM_SCROLLCARET);
    m_edit.ShowWindow(SW_SHOW);
    m_edit.SetFocus();
    m_edit.SetNotifyWnd(GetSafeHwnd());
    m_edit.EnableNotify(TRUE);
    // The caption goes at once, while the edit gets its place only when the relayout posted by
    // AfterRules runs.
    m_btnCaption.SetShowState(SW_HIDE);
    // Only an idle card can have a number to dial straight away; from an empty card the dial
    // button stays as the last layout left it.
    if (mode == 2)
        m_btnDial.SetShowState(dialShown ? SW_SHOW : SW_HIDE);
    AfterRules();
}

void CVLMultiCallItemCtrl::OnDial()
{
    CString text;
    m_edit.GetWindowText(text);
    // In typing mode this checks and stores the text, and a rejected text shows up as a tip;
    // otherwise the number already stored is dialled.
    m_model.Dial(text);
    if (m_model.m_bTipShown)
        InvalidateRect(&m_layout.tip, TRUE);
    m_btnCaption.SetText(m_model.CaptionText());
}

void CVLMultiCallItemCtrl::OnAddContact()
{
    Notify(MCN_ADD_CONTACT);
}

void CVLMultiCallItemCtrl::OnEditChange()
{
    CString text;
    m_edit.GetWindowText(text);
    // The rule may close the member and reset the card when the text no longer fits it, which is
    // why AfterRules follows. The dial button is updated on every change, since ReLayout leaves it
    // alone while typing.
    const BOOL dial = m_model.EditChanged(text);
    m_btnDial.SetShowState(dial ? SW_SHOW : SW_HIDE);
    AfterRules();
}

LRESULT CVLMultiCallItemCtrl::OnEditNotify(WPARAM wParam, LPARAM)
{
    // Code 8 runs the focus-loss rule, which needs the edit's text, and the caption then takes the
    // stored name or number. Code 13 only ends typing and stores nothing.
    if (wParam == 8) {
        CString text;
        m_edit.GetWindowText(text);
        m_model.EditFocusLost(text);
        m_btnCaption.SetText(m_model.CaptionText());
    } else if (wParam == 13) {
        m_model.EditEnter();
    }
    // Either rule may have made the card idle; the posted relayout then hides the edit and shows
    // the caption again.
    AfterRules();
    return 0;
}
