/*
 * Runs one conversation window: it creates the contact cards, talk page, send bar and history
 * panel as children, and passes messages between them. OnInitDialog builds everything and
 * publishes the window through the hook; a short timer then leads to ShowQueued, which shows
 * unread database rows or, failing those, the shared queue, and marks them read in slices. A send
 * arrives as a window message owning its record, goes through the sender and comes back to the
 * live view by a hook. Balance answers arrive through the message router. ApplyPanel, Layout and
 * PlaceBanner share the panel state, which decides every horizontal position. OnDestroy undoes the
 * registrations.
 */
#include "SendShortMessageDlg.h"

#include "SMessageText.h"

#include "ServiceMAgent.h"
#include "Setup/SetupPageBase.h"
#include "ServicePayloads.h"
#include "ServiceWrappers.h"
#include "SkinResourceManager.h"
#include "StructProc.h"
#include "VLServiceLayer.h"

#include <algorithm>

namespace shell {

namespace {

// Fires once: OnTimer kills it before showing the queued messages.
constexpr UINT_PTR kShowTimer = 1;
// Repeats until MarkShownRead reports that nothing is left.
constexpr UINT_PTR kMarkTimer = 2;
// Each transaction waits for the disk once: a thousand marks a turn keeps the turns short
// without a wait for every few rows.
constexpr size_t kMarksAtOnce = 1000;
constexpr int kToggleWidth = 7;
// The gradient at the foot of OnPaint starts from these same three values, so it joins the plain
// ground without a seam.
constexpr COLORREF kGround = RGB(232, 242, 249);
// The same colour as the banner's own ground, so the two picture buttons lying on it blend in.
constexpr COLORREF kBannerGround = RGB(211, 234, 246);

std::wstring UserName()
{
    auto* agent = CVLServiceMAgent::GetInstance();
    return SMessageAsk([&] { return agent->GetUserNameByOrg(agent->GetIdentify()); }, std::wstring());
}

} // namespace

// Both the received and the opened notice end in OnShowReceived: neither needs to carry a record,
// because ShowQueued fetches whatever is waiting.
BEGIN_MESSAGE_MAP(SendShortMessageDlg, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_ACTIVATE()
ON_WM_GETMINMAXINFO()
ON_WM_DESTROY()
ON_WM_SETCURSOR()
ON_BN_CLICKED(IDC_SMS_PANEL_TOGGLE, OnToggle)
ON_BN_CLICKED(IDC_SMS_BANNER_CLOSE, OnBannerCloseButton)
ON_MESSAGE(WM_SMSDLG_SEND, OnSend)
ON_MESSAGE(WM_SMSDLG_SHOW_SENT, OnShowSent)
ON_MESSAGE(WM_SMSDLG_SHOW_RECEIVED, OnShowReceived)
ON_MESSAGE(WM_SMSDLG_SHOW_OPENED, OnShowReceived)
ON_MESSAGE(WM_SMSDLG_SENT_NOTICE, OnSentNotice)
ON_MESSAGE(WM_SMSDLG_HISTORY, OnHistory)
ON_MESSAGE(WM_SMSDLG_RECORD_DELETED, OnRecordDeleted)
ON_MESSAGE(WM_BALANCE_TEXT_CLICK2, OnBannerClose)
ON_MESSAGE(WM_BALANCE_MORE_CLICK, OnBannerMore)
ON_MESSAGE(WM_HOTKEY, OnHotKey)
ON_MESSAGE(WM_SMSDLG_ADOPT, OnAdopt)
END_MESSAGE_MAP()

SendShortMessageDlg::SendShortMessageDlg(tagLinkManInfo* contact, const std::wstring& number, INT contactType,
    LONG identity, tagSMessageQueue* queue)
    : CDialog(IDD_SMS_CONVERSATION, nullptr), m_pContact(contact), m_strNumber(number), m_nContactType(contactType),
      m_lIdentity(identity), m_pQueue(queue), m_card(nullptr), m_own(nullptr), m_talk(nullptr), m_bar(nullptr),
      m_history(nullptr), m_sender(MakeSenderHooks())
{
}

// Called from the constructor's initialiser list, before any window exists. The lambdas therefore
// capture `this` and read m_hWnd only when they run; copying the handle here would keep a null
// one.
CSMessageSender::Hooks SendShortMessageDlg::MakeSenderHooks()
{
    CSMessageSender::Hooks hooks;
    hooks.online = [] {
        auto* layer = CVLServiceLayer::GetInstance();
        return layer && layer->IsOnline();
    };
    hooks.tip = [](const std::wstring& text) { ShowSMessageTip(text); };
    hooks.askBalance = [this] { QueryShortMsgMoney(ULONG(reinterpret_cast<uintptr_t>(m_hWnd))); };
    // The record travels in m_pInHand, as the message has no parameters to spare for it here.
    // SendMessage returns only after OnShowSent is done, so the pointer outlives its use; a posted
    // message would find it null again.
    hooks.showSent = [this](const tagSMessage& record) {
        m_pInHand = &record;
        SendMessage(WM_SMSDLG_SHOW_SENT, 0, 0);
        m_pInHand = nullptr;
    };
    hooks.userName = [] { return UserName(); };
    return hooks;
}

SendShortMessageDlg::~SendShortMessageDlg() = default;

// `mobile` is used by the three strategies that involve a phone and may be empty, in which case
// the sentence simply has no number in it. A strategy matching no case gives an empty banner text.
std::wstring SendShortMessageDlg::BannerText(USHORT strategy, const std::wstring& mobile)
{
    switch (strategy) {
    case eALayer_UPSMRecvType_OnlyCient: return L"您当前只通过客户端接收回复短信";
    case eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine:
        return L"客户端不在线时，您将通过手机" + mobile + L"接收短信";
    case eALayer_UPSMRecvType_OnlyMobile: return L"您将通过手机" + mobile + L"接收回复短信";
    case eALayer_UPSMRecvType_BothOnMobileAndClient:
        return L"您将在客户端和手机" + mobile + L"同时收到回复的短信";
    default: return {};
    }
}

// The order matters: the contact is set before each page is created, handles are exchanged after
// all pages exist, and the hook comes last, so that the registry learns of the window only when it
// can take messages.
BOOL SendShortMessageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Registered well before the balance query below, so that its answer finds this observer in
    // place.
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);

    // The toggle strip is a picture that answers clicks; it shows while the pointer is on it.
    m_toggle.Create(L"", WS_CHILD | SS_NOTIFY, CRect(0, 0, kToggleWidth, 310), this, IDC_SMS_PANEL_TOGGLE);
    m_toggle.EnableToolTipEx(TRUE);
    m_toggle.EnableTransBkgndMode(TRUE);
    m_toggle.SetBkgndColor(kGround);
    SetToggleImage(IDB_SMS_PANEL_HIDE);
    m_card.SetContact(m_pContact);
    m_card.SetReceiveNumber(m_strNumber);
    m_card.Create(IDD_SMS_CONTACTCARD, this);
    m_card.ShowWindow(SW_SHOW);
    m_own.Create(IDD_SMS_OWNCARD, this);
    m_own.ShowWindow(SW_SHOW);
    m_talk.SetContact(m_pContact);
    m_talk.Create(IDD_SMS_TALKPAGE, this);
    m_talk.ShowWindow(SW_SHOW);
    m_bar.Create(IDD_SMS_SENDBAR, this);
    m_bar.ShowWindow(SW_SHOW);
    m_history.SetContact(m_pContact);
    m_history.Create(IDD_SMS_HISTORYPANEL, this);
    m_history.ShowWindow(SW_HIDE);

    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    // Centred on the primary screen: at 1920 by 1080 the window lands at 675, 278. The resulting
    // WM_SIZE runs Layout before the banner exists, which PlaceBanner tolerates; the later
    // explicit Layout places the banner too.
    MoveWindow((cx - 570) / 2, (cy - 523) / 2, 570, 523);

    // The banner: how replies to the user's messages reach them.
    auto* agent = CVLServiceMAgent::GetInstance();
    USHORT strategy = SMessageAsk([&] { return agent->GetOrgUPSMRecvStrategy(m_lIdentity); }, USHORT(0));
    tagVLALayerPhoneNode mobile {};
    std::wstring number;
    // The number is looked up for strategies 2 to 4 only; when the lookup fails, `number` stays
    // empty and the banner is still shown.
    if (strategy >= 2 && strategy <= 4 &&
        SMessageAsk([&] { return agent->GetOrgUPSMRecvMobile(m_lIdentity, &mobile); }, 0))
        number = mobile.TPhoneNumber;
    m_banner.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(3, 2, 100, 22), this, IDC_SMS_BANNER);
    m_banner.SetBkgndColor(RGB(211, 234, 246));
    m_banner.SetTextBkgndColor(RGB(0, 0, 0), 0);
    m_banner.SetTextBkgndColor(RGB(0, 114, 193), 1);
    m_banner.SetTextFormat(DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    m_banner.SetTextOutRect(22);
    m_banner.SetMoreTextDraw(1);
    m_banner.SetBalanceTipText(BannerText(strategy, number).c_str(), 0);
    m_banner.SetBalanceTipText(L"修改", 1);
    m_banner.SetParentHWnd(m_hWnd);
    CreateSMessageImageButton(m_bannerInfo, this, IDC_SMS_BANNER_INFO, IDB_SMS_BANNER_INFO, kBannerGround, nullptr);
    CreateSMessageImageButton(m_bannerClose, this, IDC_SMS_BANNER_CLOSE, IDB_SMS_BANNER_CLOSE, kBannerGround,
        L"关闭");
    Layout();
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);

    QueryShortMsgMoney(ULONG(reinterpret_cast<uintptr_t>(m_hWnd)));
    // Taken after the skin frame is applied: the client area of this first layout becomes the
    // smallest size that OnGetMinMaxInfo allows, and ApplyPanel later widens or narrows it with
    // the panel.
    GetClientRect(&m_rcMinClient);
    SetWindowText(m_pContact ? m_pContact->strName.c_str() : L"");

    m_own.SetIdentity(m_lIdentity);
    m_bar.SetWindows(m_talk.m_hWnd, m_hWnd);
    m_talk.SetWindows(m_hWnd, m_bar.m_hWnd);
    m_talk.SetContactType(m_nContactType);
    m_talk.Live().SetSendWindow(m_hWnd);
    m_talk.Live().SetContactName(m_pContact ? m_pContact->strName : L"");
    m_history.SetContactType(m_nContactType);
    m_history.SetWindow(m_hWnd);
    m_history.View().SetSendWindow(m_hWnd);
    // The first messages wait 200 ms, so this function returns before the database is read for
    // them.
    SetTimer(kShowTimer, 200, nullptr);
    if (m_windowHook)
        m_windowHook(m_hWnd);
    return TRUE;
}

// Works in the width left of the side panel. OnSetCursor computes the same close and more areas
// again for the hand cursor, so a change to these numbers has to be made there as well.
void SendShortMessageDlg::PlaceBanner()
{
    if (m_bBannerClosed || !m_banner.m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    int W = c.Width() - m_panel.width;
    m_banner.MoveWindow(3, 2, std::max(1, W - 3), 20);
    m_banner.SetNotifyRect(CRect(W - 25, 3, W - 5, 21), WM_BALANCE_TEXT_CLICK2, 0);
    m_banner.SetNotifyRect(CRect(250, 0, 280, 20), WM_BALANCE_MORE_CLICK, 1);
    if (m_bannerInfo.m_hWnd) {
        m_bannerInfo.MoveWindow(5, 3, 20, 18);
        m_bannerClose.MoveWindow(W - 25, 3, 20, 18);
    }
}

// Places the children for the current client size and panel. It can run from WM_SIZE before the
// children are created, hence the check on the send bar. Sizes are clamped to at least 1, since a
// narrow client would otherwise give negative ones.
void SendShortMessageDlg::Layout()
{
    if (!m_bar.m_hWnd)
        return;
    PlaceBanner();
    CRect c;
    GetClientRect(&c);
    // Below the floor the children stay where they were, for instance when minimising leaves no
    // client height.
    if (c.Height() < m_nLayoutFloor)
        return;
    // The floor follows the smallest laid-out height down, 100 behind it: a client 400 high lowers
    // any floor above 300 to 300.
    if (c.Height() - 100 >= 0 && c.Height() - 100 < m_nLayoutFloor)
        m_nLayoutFloor = c.Height() - 100;
    int top = m_bBannerClosed ? 5 : 22;
    int P = m_panel.width;
    int R = c.right - 1 - P;
    // The send bar keeps the bottom 60 pixels and the talk page gets the rest: with a client 480
    // high and the banner open, 480 - 60 - 22 = 398.
    m_talk.MoveWindow(5, top, std::max(1, R - 5), std::max(1, int(c.bottom) - 60 - top));
    m_bar.MoveWindow(5, c.bottom - 60, std::max(1, R - 5), 60);
    m_toggle.MoveWindow(R + 1, c.bottom / 2 - 149, kToggleWidth, 310);
    // The panel pages begin 6 pixels into the panel, and the width P - 8 leaves 2 pixels free at
    // the right edge.
    int x = c.right - P + 6, w = std::max(1, P - 8);
    if (m_panel.width == kSMPanelCards) {
        // The two cards share the height: for 480 the upper one covers 5 to 236 and the lower one
        // 242 to 472.
        m_card.MoveWindow(x, 5, w, std::max(1, int((c.bottom - 2) / 2 - 8)));
        m_own.MoveWindow(x, (c.bottom - 2) / 2 + 3, w, std::max(1, int(c.bottom - 8 - ((c.bottom - 2) / 2 + 3))));
    }
    if (m_panel.width == kSMPanelHistory) {
        m_history.MoveWindow(x, 5, w, std::max(1, int(c.bottom) - 13));
        // MoveWindow causes no WM_SIZE when the size is unchanged, so the history panel is told
        // explicitly to arrange its own children.
        m_history.SendMessage(WM_SIZE, SIZE_RESTORED, 0);
    }
    Invalidate();
}

void SendShortMessageDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void SendShortMessageDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, kGround);
    int h = std::min<int>(40, c.Height());
    for (int y = 0; y < h; ++y) {
        // Linear blend from a at the top row to b at the bottom: with h = 40, red goes from 232 at
        // y = 0 to 164 at y = 39. The max keeps a strip one pixel high from dividing by zero.
        auto mix = [&](int a, int b) { return a + (b - a) * y / std::max(1, h - 1); };
        dc.FillSolidRect(0, c.bottom - h + y, c.Width(), 1, RGB(mix(232, 164), mix(242, 211), mix(249, 238)));
    }
    CBrush frame(RGB(164, 211, 238));
    // Draws a frame one pixel outside a visible page. `extra` lengthens it downwards, which for
    // the talk page takes in the upper 22 pixels of the send bar's area.
    auto outline = [&](CWnd& page, int extra) {
        if (!page.m_hWnd || !page.IsWindowVisible())
            return;
        CRect r;
        page.GetWindowRect(&r);
        ScreenToClient(&r);
        r.InflateRect(1, 1);
        r.bottom += extra;
        dc.FrameRect(&r, &frame);
    };
    outline(m_talk, 22);
    outline(m_card, 0);
    outline(m_own, 0);
    if (m_panel.width == kSMPanelHistory)
        outline(m_history, 0);
}

// Until OnInitDialog has measured the client area there is no limit to set. Afterwards the frame's
// thickness, window size less client size, is added, because the limit is given for the whole
// window.
void SendShortMessageDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (m_rcMinClient.Width() > 0 && m_hWnd) {
        CRect window, client;
        GetWindowRect(&window);
        GetClientRect(&client);
        info->ptMinTrackSize.x = m_rcMinClient.Width() + window.Width() - client.Width();
        info->ptMinTrackSize.y = m_rcMinClient.Height() + window.Height() - client.Height();
    }
}

void SendShortMessageDlg::SetToggleImage(UINT image)
{
    m_nToggleImage = image;
    if (!m_toggle.m_hWnd)
        return;
    m_toggle.SetBkgndBitmap(image);
    m_toggle.SetWindowText(image == IDB_SMS_PANEL_SHOW ? L"展开" : L"隐藏");
    m_toggle.Invalidate();
}

// Children cover these areas, so the pointer is tested in screen coordinates. A rectangle left
// empty, such as those of a closed banner, contains no point and never matches.
BOOL SendShortMessageDlg::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    CPoint at;
    ::GetCursorPos(&at);
    CRect toggle, close, more;
    if (m_toggle.m_hWnd)
        m_toggle.GetWindowRect(&toggle);
    if (!m_bBannerClosed && m_banner.m_hWnd) {
        CRect c;
        GetClientRect(&c);
        int W = c.Width() - m_panel.width;
        close.SetRect(W - 25, 3, W - 5, 21);
        more.SetRect(250, 2, 280, 22);
        ClientToScreen(&close);
        ClientToScreen(&more);
    }
    if (toggle.PtInRect(at) || close.PtInRect(at) || more.PtInRect(at)) {
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

BOOL SendShortMessageDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_MOUSEMOVE)
        ShowSMessageStripUnder(m_toggle, msg->pt);
    // The shortcuts of the short-message window that holds them: Alt+S sends, Alt+C closes.
    if (msg->message == WM_SYSKEYDOWN && (msg->wParam == 'S' || msg->wParam == 'C') &&
        CSMessageHotKeys::Instance().Holder() == m_hWnd) {
        SendMessage(WM_HOTKEY, msg->wParam == 'S' ? CSMessageHotKeys::eSend : CSMessageHotKeys::eClose, 0);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE)) {
        // Enter, Escape and Space stop here, which keeps the dialog's default handling from
        // closing the window or pressing a focused button. Space alone is let through, and only to
        // an edit control, so that it can still be typed.
        wchar_t cls[32] {};
        ::GetClassNameW(msg->hwnd, cls, 32);
        bool edit = std::wstring(cls) == L"Edit" || std::wstring(cls) == L"RichEdit20W";
        if (!(edit && msg->wParam == VK_SPACE))
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

// Both actions are posted, so this handler has returned before the window closes or a send begins.
// The send request goes to the bar with no record; the same message sent to this dialog has to
// carry one.
LRESULT SendShortMessageDlg::OnHotKey(WPARAM id, LPARAM)
{
    if (id == CSMessageHotKeys::eSend)
        m_bar.PostMessage(WM_SMSDLG_SEND, 0, 0);
    else if (id == CSMessageHotKeys::eClose)
        PostMessage(WM_CLOSE, 0, 0);
    return 0;
}

void SendShortMessageDlg::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CDialog::OnActivate(state, other, minimized);
    // A window can be activated while minimised; it must not hold the shortcuts then, so that case
    // releases them too.
    if (state != WA_INACTIVE && !minimized)
        RegisterSMessageHotKeys(m_hWnd);
    else
        UnregisterSMessageHotKeys(m_hWnd);
}

void SendShortMessageDlg::OnTimer(UINT_PTR id)
{
    if (id == kShowTimer) {
        KillTimer(kShowTimer);
        ShowQueued();
        return;
    }
    if (id == kMarkTimer) {
        if (!MarkShownRead(kMarksAtOnce))
            KillTimer(kMarkTimer);
        return;
    }
    CDialog::OnTimer(id);
}

// Switches to the panel state `next` and changes the window's width by the difference, so the
// conversation itself keeps its width. With `keepMaximised`, a maximised window keeps its size and
// the conversation gives up or gains the room instead.
void SendShortMessageDlg::ApplyPanel(SMessagePanelState next, bool keepMaximised)
{
    int delta = next.width - m_panel.width;
    m_panel = next;
    bool history = next.width == kSMPanelHistory;
    bool cards = next.width == kSMPanelCards;
    m_history.ShowWindow(history ? SW_SHOW : SW_HIDE);
    m_card.ShowWindow(cards ? SW_SHOW : SW_HIDE);
    m_own.ShowWindow(cards ? SW_SHOW : SW_HIDE);
    SetToggleImage(next.width == kSMPanelCollapsed ? IDB_SMS_PANEL_SHOW : IDB_SMS_PANEL_HIDE);
    // Layout moves only the pages of the current panel, so the others are shrunk to nothing here.
    if (!history)
        m_history.MoveWindow(0, 0, 0, 0);
    if (!cards) {
        m_card.MoveWindow(0, 0, 0, 0);
        m_own.MoveWindow(0, 0, 0, 0);
    }
    if (delta != 0 && !(keepMaximised && IsZoomed())) {
        CRect r;
        GetWindowRect(&r);
        // Adjusted before the window is resized: when the panel narrows, the old minimum width
        // would otherwise stop SetWindowPos from shrinking the window.
        m_rcMinClient.right += delta;
        SetWindowPos(nullptr, 0, 0, r.Width() + delta, r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout();
}

void SendShortMessageDlg::OnToggle()
{
    ApplyPanel(SMessagePanelToggle(m_panel), false);
}

// A nonzero `show` asks for the history. The number and the link lookup are set before
// LoadHistory, and the records are loaded before the panel appears.
LRESULT SendShortMessageDlg::OnHistory(WPARAM, LPARAM show)
{
    m_history.SetNumber(m_card.GetReceiveNumber());
    if (m_pContact)
        m_history.View().SetLookup(m_pContact->lOrgServerId, 0);
    m_history.ResetCount();
    SMessagePanelState next = SMessagePanelHistory(m_panel, show != 0);
    if (show)
        m_history.LoadHistory();
    ApplyPanel(next, true);
    return 0;
}

LRESULT SendShortMessageDlg::OnRecordDeleted(WPARAM, LPARAM)
{
    m_history.OneFewer();
    return 0;
}

// Reached from the close button and from the banner's own notification. Layout then starts the
// talk page at 5 instead of 22, which gives it 17 more pixels.
LRESULT SendShortMessageDlg::OnBannerClose(WPARAM, LPARAM)
{
    m_bBannerClosed = true;
    m_banner.ShowWindow(SW_HIDE);
    m_bannerInfo.ShowWindow(SW_HIDE);
    m_bannerClose.ShowWindow(SW_HIDE);
    Layout();
    return 0;
}

LRESULT SendShortMessageDlg::OnBannerMore(WPARAM, LPARAM)
{
    PostRouterMessage(eRouterMsg_OpenSettingsPage, eSetupPage_Message, m_lIdentity);
    return 0;
}

// Shows what has arrived since the last call, and may run at any time, even while marks of an
// earlier batch are pending. Without a contact it does nothing, and the queue is left as it is.
void SendShortMessageDlg::ShowQueued()
{
    if (!m_pContact)
        return;
    // A mobile entry without a number takes the one the conversation was opened with, as the query
    // below needs a number to look for.
    for (tagPhoneInfoNode& phone : m_pContact->Phones)
        if (phone.nPhoneType == eSYSTEM_PType_MobilePhone && phone.strPhoneNumber.empty()) {
            phone.strPhoneNumber = m_strNumber;
            phone.strPhoneFullDescription = phone.strPhoneFullDescriptionWithoutFlag = m_strNumber;
        }
    // What was shown before is read by now: it must not come back as unread.
    MarkShownRead(m_toMark.size());
    CSMessageList unread;
    std::wstring owner = SMessageAsk([] { return CVLServiceMAgent::GetInstance()->FormatUserId(); }, std::wstring());
    for (tagPhoneInfoNode& phone : m_pContact->Phones) {
        if (phone.nPhoneType != eSYSTEM_PType_MobilePhone)
            continue;
        if (phone.strPhoneFullDescriptionWithoutFlag.empty())
            phone.strPhoneFullDescriptionWithoutFlag = phone.strPhoneNumber;
        tagComSMessageArray rows {};
        if (DataBase_SM_GetNoReadRecordListByMessageId(owner, m_pContact->lOrgServerId, m_pContact->lLMServerId,
                phone.strPhoneFullDescriptionWithoutFlag, &rows)) {
            for (int32_t i = 0; i < rows.nCount; ++i) {
                tagSMessage record;
                CStructProc::ComToSMessage(&rows.pSMessageInfo[i], &record);
                unread.push_back(std::move(record));
            }
        }
        // Freed whether or not the query succeeded; the records were converted to tagSMessage
        // before this.
        FreeSMessageRows(rows);
    }
    // Unread rows hold everything queued as well: the queue is dropped then.
    CSMessageList shown;
    if (!unread.empty()) {
        ClearSMessageQueue(m_pQueue);
        shown = std::move(unread);
    } else {
        shown = TakeSMessageQueue(m_pQueue);
    }
    // A conversation may open on thousands of unread rows: they are marked read once the view
    // has shown them, a slice at a time, so that the marks do not hold up the first picture.
    for (const tagSMessage& record : shown)
        m_toMark.push_back(record.strMessageId);
    // The taskbar button flashes only when the view really showed something, and goes on until the
    // window comes to the foreground.
    if (m_talk.Live().ShowQueuedSMessages(shown)) {
        FLASHWINFO info {sizeof(FLASHWINFO), m_hWnd, FLASHW_TRAY | FLASHW_TIMERNOFG, 5, 0};
        ::FlashWindowEx(&info);
    }
    // Setting a timer that is already running just restarts it, so a second batch needs no check.
    if (m_nMarked < m_toMark.size())
        SetTimer(kMarkTimer, USER_TIMER_MINIMUM, nullptr);
}

// Marks up to `count` more of the shown messages read, in one transaction; true while some
// are left.
bool SendShortMessageDlg::MarkShownRead(size_t count)
{
    // m_nMarked counts what is done, and the list is emptied only at the end. With 2500 messages
    // and a count of 1000, the calls mark 1000, 1000 and 500, and the third returns false. An
    // empty list opens no transaction.
    const size_t end = std::min(m_toMark.size(), m_nMarked + count);
    if (m_nMarked < end) {
        DataBase_BeginDBTransact();
        for (; m_nMarked < end; ++m_nMarked)
            DataBase_SM_SetRecordReadByMessageId(m_toMark[m_nMarked], 0);
        DataBase_EndDBTransact();
    }
    if (m_nMarked < m_toMark.size())
        return true;
    m_toMark.clear();
    m_nMarked = 0;
    return false;
}

LRESULT SendShortMessageDlg::OnShowReceived(WPARAM, LPARAM)
{
    ShowQueued();
    return 0;
}

LRESULT SendShortMessageDlg::OnSend(WPARAM, LPARAM lParam)
{
    // The handler takes ownership of the record: the caller must have allocated it with new and
    // must not touch it after sending the message. It is freed on every way out.
    std::unique_ptr<tagSMessage> record(reinterpret_cast<tagSMessage*>(lParam));
    if (!record)
        return 0;
    // Disabled until Send has returned, so a second click cannot start another send meanwhile.
    m_bar.SendButton().EnableWindow(FALSE);
    LONG orgId = m_pContact ? m_pContact->lOrgServerId : 0;
    LONG toUser = m_pContact ? m_pContact->lMapUserId : 0;
    std::wstring number = m_card.GetReceiveNumber();
    int sent = m_sender.Send(*record, number, m_bar.Signature(), orgId, m_lIdentity, toUser, m_balance);
    if (sent) {
        m_history.SetNumber(number);
        m_history.OneMore();
        m_own.Invalidate();
        if (m_lIdentity == 0) {
            // Amounts are kept in thousandths: a balance of 12500 is shown as 12.5. Only identity
            // 0 has its balance shown, here and in OnRouterMsg.
            m_own.SetBalance(double(m_balance.llBalance) / 1000.0);
            Invalidate();
        }
    }
    m_bar.SendButton().EnableWindow(TRUE);
    return sent;
}

LRESULT SendShortMessageDlg::OnShowSent(WPARAM, LPARAM)
{
    // Null unless the showSent hook is waiting in its SendMessage, so a message from elsewhere
    // shows nothing.
    if (m_pInHand)
        m_talk.Live().ShowSMessage(*m_pInHand, 1);
    return 0;
}

void SendShortMessageDlg::OnRouterMsg(tagRouterMessage* msg)
{
    // The size is checked before the payload is read as a balance structure; other router messages
    // are ignored.
    if (!msg || msg->nType != eRouterMsg_SMBalance || !msg->pPayload ||
        msg->nPayloadSize < int(sizeof(tagSMBalanceInfo)))
        return;
    const auto* answer = static_cast<const tagSMBalanceInfo*>(msg->pPayload);
    m_balance.llBalance = answer->Balance.llBalance;
    m_balance.llCredit = answer->Balance.llAdditionalBalance;
    m_balance.llPrice = answer->Balance.llPrice;
    m_balance.bQuotaMode = answer->Balance.bIsLimit;
    m_balance.llQuota = answer->Balance.llConsumeLimit;
    m_balance.llUsed = answer->Balance.llConsumeed;
    m_balance.dPriceShown = double(m_balance.llPrice) / 1000.0;
    m_balance.bValid = 1;
    if (m_lIdentity == 0) {
        m_own.SetBalance(double(m_balance.llBalance) / 1000.0);
        Invalidate();
    }
}

// Gives a conversation opened with an unclassified number its contact. Once the type is something
// other than eContactType_Other, later calls change nothing.
void SendShortMessageDlg::AdoptContactType(INT type, LONG orgId, LONG contactId)
{
    if (m_nContactType != eContactType_Other)
        return;
    if (m_pContact) {
        m_pContact->lOrgServerId = orgId;
        m_pContact->lLMServerId = contactId;
    }
    m_nContactType = type;
    m_talk.SetContactType(type);
    m_history.SetContactType(type);
}

LRESULT SendShortMessageDlg::OnAdopt(WPARAM wParam, LPARAM lParam)
{
    // The type sits in the low 32 bits of wParam and the organisation id in the high 32:
    // 0x0000000500000001 gives type 1 and id 5. Going through int32_t restores negative values,
    // 0xFFFFFFFF becoming -1.
    AdoptContactType(INT(int32_t(uint32_t(wParam))), LONG(int32_t(uint32_t(uint64_t(wParam) >> 32))), LONG(lParam));
    return 0;
}

void SendShortMessageDlg::OnDestroy()
{
    // Comes first: the hook takes the conversation out of the registry, so nothing new is queued
    // after the queue is cleared below.
    if (m_windowHook)
        m_windowHook(nullptr);
    KillTimer(kShowTimer);
    KillTimer(kMarkTimer);
    // The slices still waiting for the timer are written at once, or messages already shown would
    // come back as unread next time.
    MarkShownRead(m_toMark.size());
    UnregisterSMessageHotKeys(m_hWnd);
    ClearSMessageQueue(m_pQueue);
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    CDialog::OnDestroy();
}

} // namespace shell
