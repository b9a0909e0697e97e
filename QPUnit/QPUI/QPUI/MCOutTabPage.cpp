/*
 * Runs the outgoing multi-party call page: it hosts the conference logic, forwards engine events,
 * timers, commands and tree clicks to it, and carries its requests back to the cards, buttons and
 * parent window. Engine events arrive through a sink that is detached before the conference goes
 * away. Contacts are read by a loader thread that only posts announcements, and the window's
 * thread puts them into the two trees in timed slices. Messages for the conference are queued as
 * heap copies, so the logic runs later on the window's thread. Closing sets a flag that the
 * handlers check, stops the loader, and only then lets the windows and records go.
 */
#include "MCOutTabPage.h"

#include "DataProc.h"
#include "MCallDlg.h"
#include "MsgBoxes.h"
#include "QPUILog.h"

#include "com/runtime.h"
#include "win/text_copy.h"

#include <algorithm>
#include <chrono>

namespace qpui {

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kButtonBack = RGB(0xFE, 0xFE, 0xFE);

// A deferred page message of the conference logic.
struct tagDeferredPageMessage {
    // Allocated by PostPage, carried in the lParam of WM_MCPAGE_DEFERRED, and freed by
    // OnPageMessage or, for messages still queued at the end, by OnDestroy.
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
constexpr UINT WM_MCPAGE_DEFERRED = WM_APP + 0x241;

// Keeps the end of the text that fits a buffer of size characters including the terminator: ten
// characters into a buffer of 5 leave the last four. The size must be at least 1.
std::wstring Tail(const std::wstring& text, size_t size)
{
    return text.size() < size ? text : text.substr(text.size() - (size - 1));
}

} // namespace

// When set, it answers in place of both dialog kinds, so no modal window opens.
std::function<int(MCBox, const CString&, const CString&, bool)> CMCOutTabPageCtrl::s_messageBox;

// ---- the sink of the server's events: on the engine's thread, only copies and posts ---------------

class CMCOutTabPageCtrl::Sink final : public CCountedSink<_IQPSUIEvents> {
public:
    explicit Sink(CMCConference* conference) : m_pConference(conference) {}
    // Once this returns, no callback is inside the conference and none will enter it, because each
    // callback holds the same lock for its whole call. The lock is not recursive, so Detach must
    // not be called from within a callback.
    void Detach()
    {
        std::lock_guard l(m_lock);
        m_pConference = nullptr;
    }
    HRESULT OnActionReturn(LONG session, INT result, USHORT res, LONG action) override
    {
        std::lock_guard l(m_lock);
        if (m_pConference)
            m_pConference->SinkActionReturn(session, result, res, action);
        return S_OK;
    }
    HRESULT OnStateEvent(LONG session, SHORT state, INT type, INT seatHook, VARIANT*) override
    {
        std::lock_guard l(m_lock);
        if (m_pConference)
            m_pConference->SinkStateEvent(session, state, type, seatHook);
        return S_OK;
    }
    HRESULT OnOtherEvent(LONG event, LONG value, VARIANT* detail) override
    {
        std::lock_guard l(m_lock);
        if (m_pConference)
            m_pConference->SinkOtherEvent(event, value, detail);
        return S_OK;
    }
    HRESULT OnMainEvent(LONG session, LONG type, VARIANT* message) override
    {
        std::lock_guard l(m_lock);
        if (m_pConference)
            m_pConference->SinkMainEvent(session, type, message);
        return S_OK;
    }

private:
    std::mutex m_lock;
    CMCConference* m_pConference;
};

// ---- tree records ---------------------------------------------------------------------------------

tagMCTreeRecord::~tagMCTreeRecord()
{
    // The record owns one reference to its contact and one to its group, and the phone array,
    // which must therefore come from new[].
    if (member.pContact)
        member.pContact->Release();
    if (group.pGroup)
        group.pGroup->Release();
    delete[] member.pPhones;
}

// ---- the page -------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMCOutTabPageCtrl, CMCTabPageCtrl)
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_MC_CLOSE, OnPageClose)
ON_MESSAGE(WM_MCPAGE_LOADUSER, OnLoadUser)
ON_MESSAGE(WM_MCPAGE_LOADBATCH, OnLoadBatch)
ON_MESSAGE(WM_MCITEM_NOTIFY, OnItemNotify)
ON_MESSAGE(WM_LMTREE_DBLCLK, OnTreeDblClk)
ON_MESSAGE(WM_MAXCALLDUR_RETURN, OnMaxCallDur)
ON_MESSAGE(WM_MCPAGE_DEFERRED, OnPageMessage)
END_MESSAGE_MAP()

CMCOutTabPageCtrl::CMCOutTabPageCtrl(CALL_PARTY_ARRAY* parties, IDispatch* server, UINT templateId, CWnd* parent)
    : CMCTabPageCtrl(templateId, parent)
{
    // Without a server, or when it lacks the interface, m_pServer stays null and the later server
    // calls are skipped by their null tests.
    if (server && FAILED(server->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&m_pServer))))
        m_pServer.Release();
    std::array<CVLMultiCallCardModel*, CMCConference::kCards> cards {};
    // The conference works directly on the cards' own models, so a change it makes is seen by the
    // control at its next UpdateInterface.
    for (int i = 0; i < CMCConference::kCards; ++i)
        cards[size_t(i)] = &m_MCItem[i].Model();
    m_conf = std::make_unique<CMCConference>(m_pServer, this, cards);
    m_conf->SetParties(parties);
    // The count and the conference's copy have to be taken before the array is freed below. The
    // page takes over the array, so the caller must not use it afterwards.
    m_nParties = parties ? parties->nCallPartyCount : 0;
    m_bHadParties = parties != nullptr;
    vlqp::FreeCallPartyArray(parties);
    for (int i = 0; i < CMCConference::kCards; ++i)
        m_events[size_t(i)].Bind(m_conf.get(), i);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

CMCOutTabPageCtrl::~CMCOutTabPageCtrl()
{
    // The loader goes first: it still holds the services and queues records.
    StopLoader();
    if (m_pSink) {
        // The engine may still hold a reference to the sink after this Release, so the pointer to
        // the conference is cut first. That has to happen before m_conf is reset.
        m_pSink->Detach();
        m_pSink->Release();
    }
    // Session 0 is closed while the conference still exists.
    if (m_pServer)
        m_pServer->CloseSession(0);
    m_conf.reset();
    CoUninitialize();
}

BOOL CMCOutTabPageCtrl::OnInitDialog()
{
    CMCTabPageCtrl::OnInitDialog();
    // The server's events are subscribed here, not on WM_CREATE: the window layer attaches a
    // dialog's object only after the dialog window exists, so its WM_CREATE never reaches the
    // page, and a page subscribed there never heard the engine at all.
    if (!m_pServer) {
        LogPrint(L"QPUI.dll 多方通话没有电话界面服务");
    } else {
        m_pSink = new Sink(m_conf.get());
        // A cookie of 0 stands for no subscription, and OnDestroy relies on it to decide whether
        // there is something to unsubscribe.
        if (FAILED(AtlAdvise(m_pServer, static_cast<_IQPSUIEvents*>(m_pSink), DIID__IQPSUIEvents, &m_dwCookie))) {
            LogPrint(L"QPUI.dll 多方通话订阅事件失败");
            m_dwCookie = 0;
        }
    }
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLTelephoneService, &m_pTel)) && m_pTel) {
        // The target window is set before Advise, so an answer that comes at once already has
        // somewhere to go. The answers end in OnMaxCallDur.
        m_telSink.m_hTargetWnd = m_hWnd;
        m_telSink.Advise(m_pTel);
    } else {
        m_pTel.Release();
    }
    if (FAILED(vl::com::CreateInstance(CLSID_VLContactService, &m_pContacts)))
        m_pContacts.Release();
    // The windows and cards come first, because the loader's start tests that the trees exist and
    // its batches are applied to this page.
    SetUpPage();
    StartLoader();
    return TRUE;
}

void CMCOutTabPageCtrl::SetUpPage()
{
    // Both buttons are created empty in size and are placed by OnSize. Their pictures, captions
    // and command ids come from ConferenceModeChanged.
    m_btnMain.Create(L"结束通话", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, CRect(0, 0, 0, 0), this, IDC_MAIN_BUTTON);
    m_btnGroup.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 0, 0), this, IDC_GROUP_BUTTON);
    if (m_search.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 195, 27), this, IDC_SEARCH_PANEL)) {
        m_search.SetNotifyWnd(m_hWnd);
        m_search.SetQPSUI(m_pServer);
    }
    // A card whose event window fails is only logged; the other cards and the page carry on.
    for (int i = 0; i < CMCConference::kCards; ++i)
        if (!m_events[size_t(i)].CreateHidden(this))
            LogPrint(L"QPUI.dll 多方通话事件窗口创建失败 %d", i);
    // The buttons and status of a conference not yet started, the parties onto their cards.
    const bool hidePanel = m_conf->Start();
    // The logic filled the models in Start, so each card is now told to show its own.
    for (int i = 0; i < CMCConference::kCards; ++i)
        CardChanged(i);
    if (hidePanel) {
        OnStHideInfoPage();
        if (CWnd* window = GetParent()) {
            // Only the position changes. On a 1920 by 1080 screen the top left corner goes to 730,
            // 320.
            const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
            window->SetWindowPos(nullptr, sw / 2 - 230, sh / 2 - 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    PostMessage(WM_MCPAGE_LOADUSER);
}

BOOL CMCOutTabPageCtrl::PreTranslateMessage(MSG* msg)
{
    // The close is posted and the message itself still goes on to the base class, so the click or
    // move keeps its normal effect.
    switch (msg->message) {
    case WM_KILLFOCUS:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // The search's drop-down closes when the mouse acts outside it.
        if (m_search.GetSafeHwnd())
            m_search.PostMessage(qpui::WM_FINDPANEL_POPUP_CLOSE);
        break;
    default:
        break;
    }
    return CMCTabPageCtrl::PreTranslateMessage(msg);
}

void CMCOutTabPageCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    // A click on the page's bare surface takes the focus away from the child that had it.
    SetFocus();
    CMCTabPageCtrl::OnLButtonDown(flags, point);
}

// ---- layout -----------------------------------------------------------------------------------------

void CMCOutTabPageCtrl::OnSize(UINT type, int cx, int cy)
{
    // When the panel is hidden its parts are hidden before the base class lays out. When it is
    // shown they appear only after everything is placed, so they do not show at their old spots.
    CWnd* panelParts[] = {&m_btnTreeHint, &m_editSearch, &m_btnSpare, &m_LMTab, &m_search};
    if (IsInfoPageHidden())
        for (CWnd* w : panelParts)
            if (w->GetSafeHwnd())
                w->ShowWindow(SW_HIDE);
    CMCTabPageCtrl::OnSize(type, cx, cy);
    CRect rc;
    GetClientRect(&rc);
    // WM_SIZE can arrive before the buttons exist, hence the window tests.
    if (m_btnMain.GetSafeHwnd() && m_btnGroup.GetSafeHwnd()) {
        // Mode 0 sets the two buttons side by side along the bottom. The other modes stack them in
        // a column from 323: with a client bottom of 600, the group button runs from 527 to 550
        // and the main one from 557 to 590.
        if (m_nButtonsMode == 0) {
            m_btnMain.MoveWindow(CRect(rc.left + 150, rc.bottom - 62, rc.left + 295, rc.bottom - 21));
            m_btnGroup.MoveWindow(CRect(rc.left + 320, rc.bottom - 52, rc.left + 409, rc.bottom - 29));
        } else {
            m_btnMain.MoveWindow(rc.left + 323, rc.bottom - 43, 89, 33);
            m_btnGroup.MoveWindow(rc.left + 323, rc.bottom - 73, 89, 23);
        }
    }
    if (m_search.GetSafeHwnd())
        m_search.MoveWindow(rc.right - 197, 39, 195, 27);
    if (!IsInfoPageHidden())
        for (CWnd* w : panelParts)
            if (w->GetSafeHwnd())
                w->ShowWindow(SW_SHOW);
}

// ---- the conference logic's host ----------------------------------------------------------------

void CMCOutTabPageCtrl::AppendLog(COLORREF colour, const CString& text)
{
    if (m_ActionLog.GetSafeHwnd())
        m_ActionLog.AppendActionLine(colour, text);
}

int CMCOutTabPageCtrl::MessageBox(MCBox kind, const CString& caption, const CString& text, bool withCancel)
{
    if (s_messageBox)
        return s_messageBox(kind, caption, text, withCancel);
    // The standard box has a fixed caption and no cancel choice, so the caption and withCancel
    // arguments count only for the other kinds.
    if (kind == MCBox::Standard) {
        CNormalMsgBox box(eMsgBoxInfo, this);
        box.SetCaption(L"多方通话");
        box.SetMessage(text);
        return int(box.DoModal());
    }
    CCustomMsgBox box(kind == MCBox::Kind1 ? eMsgBoxInfo : eMsgBoxWarning, withCancel, this);
    box.SetCaption(caption);
    box.SetMessage(text);
    return int(box.DoModal());
}

void CMCOutTabPageCtrl::StartTimer(UINT id, UINT milliseconds, bool repeat)
{
    if (!GetSafeHwnd())
        return;
    // Setting a timer whose id is already running replaces it. The id is therefore also removed
    // from the single shots when it is now meant to repeat, or its first tick would end it.
    SetTimer(id, milliseconds, nullptr);
    if (!repeat)
        m_singleShots.insert(id);
    else
        m_singleShots.erase(id);
}

void CMCOutTabPageCtrl::StopTimer(UINT id)
{
    if (GetSafeHwnd())
        KillTimer(id);
    m_singleShots.erase(id);
}

void CMCOutTabPageCtrl::OnTimer(UINT_PTR id)
{
    if (id == kLoadTimer) {
        // While closing, batches are no longer applied, as the trees and records are about to go.
        if (!m_bClosing)
            ApplyBatch();
        return;
    }
    if (id == kCloseWaitTimer) {
        // Windows timers repeat, so this one is stopped before the close is asked for.
        KillTimer(kCloseWaitTimer);
        // Half a second later: a loader still at work refuses the close, else the logic decides.
        if (m_conf->RequestClose() == MCCloseResult::Close && GetParent())
            GetParent()->PostMessage(WM_MC_CLOSE);
        return;
    }
    // A single shot is ended before the logic sees it, so the logic can start the same id again
    // from inside its handler without having it killed afterwards.
    if (m_singleShots.erase(UINT(id)))
        KillTimer(id);
    // After the link is lost only the clock's ticks are held back; the other timers still reach
    // the logic.
    if (!m_bLinkLost || id != kMCTimerClock)
        m_conf->OnTimer(UINT(id));
    CMCTabPageCtrl::OnTimer(id);
}

void CMCOutTabPageCtrl::Broadcast(LONG type, void* record, ULONG cookie)
{
    // Without the bus service the message is dropped silently.
    CComPtr<IVLDIOBusService> bus;
    if (FAILED(vl::com::CreateInstance(CLSID_VLDIOBusService, &bus)) || !bus)
        return;
    VARIANT v {};
    VARIANT* payload = nullptr;
    // The payload only refers to the record, which stays the caller's and must live until the
    // broadcast returns. Without a record the bus gets a null payload.
    if (record) {
        v = vl::com::ByRefVariant(record);
        payload = &v;
    }
    LONG res = 0;
    bus->BroadCastMsg(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, type, payload, cookie, &res);
}

void CMCOutTabPageCtrl::PostEvent(int card, UINT message, std::unique_ptr<MCEventRecord> record)
{
    // For a card out of range the record is simply freed on return, since this method owns it.
    if (card >= 0 && card < CMCConference::kCards)
        m_events[size_t(card)].Post(message, std::move(record));
}

void CMCOutTabPageCtrl::PostPage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The copy belongs to the message once posting succeeds, and is deleted here when it fails.
    // Queuing matters to callers such as the time-out entries, which call this under their list's
    // lock: the logic then runs later, without that lock.
    auto* deferred = new tagDeferredPageMessage {message, wParam, lParam};
    if (!::PostMessage(m_hWnd, WM_MCPAGE_DEFERRED, 0, reinterpret_cast<LPARAM>(deferred)))
        delete deferred;
}

LRESULT CMCOutTabPageCtrl::OnPageMessage(WPARAM, LPARAM lParam)
{
    // Taken into ownership before the closing test, so the copy is freed even when the message is
    // ignored.
    std::unique_ptr<tagDeferredPageMessage> deferred(reinterpret_cast<tagDeferredPageMessage*>(lParam));
    if (deferred && !m_bClosing)
        m_conf->OnPageMessage(deferred->message, deferred->wParam, deferred->lParam);
    return 0;
}

void CMCOutTabPageCtrl::ReportProgress(WPARAM wParam, LPARAM code)
{
    if (CWnd* window = GetParent())
        window->PostMessage(WM_MC_PROGRESS, wParam, code);
}

void CMCOutTabPageCtrl::SetStatus(const CString& text)
{
    CWnd* window = GetParent();
    if (!window)
        return;
    // The parent receives a bare pointer in wParam and has to delete the string after use. It is
    // deleted here only when the message could not be posted.
    auto* copy = new std::wstring(text.GetString());
    if (!window->PostMessage(WM_MC_PROGRESS, reinterpret_cast<WPARAM>(copy), kMCStatusText))
        delete copy;
}

void CMCOutTabPageCtrl::SetPhoneLabel(const CString& text)
{
    CWnd* window = GetParent();
    if (!window)
        return;
    // The same hand-over as in SetStatus; the code in lParam is what tells the parent which text
    // it got.
    auto* copy = new std::wstring(text.GetString());
    if (!window->PostMessage(WM_MC_PROGRESS, reinterpret_cast<WPARAM>(copy), kMCPhoneLabel))
        delete copy;
}

void CMCOutTabPageCtrl::CardChanged(int card)
{
    if (card < 0 || card >= CMCConference::kCards)
        return;
    // The logic may report changes before the card windows exist. Nothing is lost then, because
    // SetUpPage refreshes all cards once Start is through.
    CVLMultiCallItemCtrl& c = m_MCItem[card];
    if (!c.GetSafeHwnd())
        return;
    c.UpdateInterface();
    c.Invalidate(FALSE);
}

void CMCOutTabPageCtrl::SetButtonImage(plexon::CButtonSEx& button, UINT bitmap, UINT id, const wchar_t* tip, bool strip)
{
    if (!button.GetSafeHwnd())
        return;
    // The same button is dressed anew at each mode change, so what was added for the previous face
    // is cleared first.
    button.DeleteAllObj();
    if (strip)
        button.SetBMPImages(bitmap, 4, 4, kKey);
    else
        button.SetBitmaps(int(bitmap), kKey, 4, 0);
    button.AddBKTransColor(kButtonBack);
    // The control id is the command that OnCommand receives, so the picture and the action change
    // together. One window serves as start, end or call again.
    button.SetDlgCtrlID(int(id));
    button.SetTooltipText(tip, TRUE);
    // The faces are plain: the caption is the button's text over them.
    button.SetWindowText(tip);
    button.AddTextObj(4);
    button.SetFont(L"Arial", 14, FW_BOLD, FALSE);
    for (BYTE slot = 0; slot < 4; ++slot)
        button.SetTXColor(slot, RGB(0xFF, 0xFF, 0xFF), FALSE);
    button.Invalidate();
}

void CMCOutTabPageCtrl::ConferenceModeChanged(int mode, int previous)
{
    // Stored first, because OnSize chooses the button layout by it.
    m_nButtonsMode = mode;
    switch (mode) {
    case kMCConfRunning:
        if (m_ActionLog.GetSafeHwnd())
            m_ActionLog.ShowWindow(SW_SHOW);
        SetButtonImage(m_btnMain, 265, kMCBtnEnd, L"结束通话", true);
        SetButtonImage(m_btnGroup, 266, kMCBtnMuteAll, L"全部禁言", true);
        break;
    case kMCConfEnded:
        if (m_ActionLog.GetSafeHwnd())
            m_ActionLog.ShowWindow(SW_SHOW);
        SetButtonImage(m_btnMain, 267, kMCBtnCallAgain, L"重新呼叫", true);
        SetButtonImage(m_btnGroup, 264, kMCBtnClear, L"清空参与者", false);
        break;
    default:
        SetButtonImage(m_btnMain, 269, kMCBtnStart, L"发起呼叫", true);
        SetButtonImage(m_btnGroup, 264, kMCBtnClear, L"清空参与者", false);
        if (m_ActionLog.GetSafeHwnd())
            m_ActionLog.ShowWindow(SW_HIDE);
        break;
    }
    // Leaving mode 0 changes the layout without changing the window's size, so Windows would send
    // no WM_SIZE by itself. The message carries 0 by 0, but the buttons are placed from
    // GetClientRect.
    if (previous == 0 && mode != 0 && GetSafeHwnd())
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

void CMCOutTabPageCtrl::GroupButtonChanged(int groupMode)
{
    // The button offers the step to take next: in group mode 4 it mutes all, otherwise it lets all
    // speak. Its id changes with it.
    if (groupMode == 4)
        SetButtonImage(m_btnGroup, 266, kMCBtnMuteAll, L"全部禁言", true);
    else
        SetButtonImage(m_btnGroup, 263, kMCBtnAllSpeak, L"全部发言", true);
}

void CMCOutTabPageCtrl::MemoEnabled(bool on)
{
    EnableMemorandumBtn(on ? 1 : 0);
}

void CMCOutTabPageCtrl::RaiseWindow()
{
    CWnd* window = GetParent();
    if (!window)
        return;
    // A minimized window is restored first, as bringing it to the foreground alone would leave it
    // minimized.
    if (window->IsIconic())
        window->ShowWindow(SW_RESTORE);
    window->ShowWindow(SW_SHOW);
    window->SetForegroundWindow();
}

// True means only that the question was put. The answer comes later as WM_MAXCALLDUR_RETURN with
// the cookie, which OnMaxCallDur passes on to the conference.
bool CMCOutTabPageCtrl::QueryMaxCallDuration(const tagPhoneInfo& called, LONG cookie, LONGLONG* currentOrg)
{
    if (!m_pTel)
        return false;
    CComPtr<IVLAccountService> account;
    if (FAILED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) || !account)
        return false;
    tagVLAC_ACCOUNT_SIMPLE_INFO info {};
    // S_FALSE is taken as no usable account: the structure is still freed, and currentOrg stays
    // untouched.
    if (account->GetSimpleDisplayInfo(&info) == S_FALSE) {
        vlsm::FreeAccountSimpleInfo(&info);
        return false;
    }
    // Written before the query is made, so the caller gets the organisation even when the query
    // then fails.
    if (currentOrg)
        *currentOrg = info.curllOrgId;
    // The service's structure takes writable pointers, so the parts are copied into strings that
    // outlive the call. An absent part becomes an empty string, not a null pointer.
    std::wstring parts[4] = {called.strCountryCode, called.strAreaCode, called.strPhoneNumber, called.strExtention};
    VLSV_PHONE_INFO phone {};
    phone.nPhoneType = called.nPhoneType;
    phone.pstrCountry = parts[0].data();
    phone.pstrArea = parts[1].data();
    phone.pstrPhone = parts[2].data();
    phone.pstrExtend = parts[3].data();
    const HRESULT hr = m_pTel->GetMaxCallDur2(&info.ListenPhone, &phone, &info.DisplayPhone, ULONG(cookie));
    // Freed only after the query, which reads the listen and display phones out of this structure.
    vlsm::FreeAccountSimpleInfo(&info);
    return SUCCEEDED(hr);
}

LRESULT CMCOutTabPageCtrl::OnMaxCallDur(WPARAM wParam, LPARAM lParam)
{
    if (!m_bClosing)
        m_conf->OnMaxCallDurReturn(LONG(wParam), MaxCallDurCode(lParam), MaxCallDurSeconds(lParam));
    return 0;
}

const std::vector<tagTreeItemPMData*>* CMCOutTabPageCtrl::TreeRecords(int tree)
{
    // Tree 0 is the personal one and any other value means the enterprise tree. The result points
    // at the tree's own list, not at a copy, and is null before the tree's window exists.
    CPMTree& t = tree == 0 ? m_PersonalTree : m_EnterpriseTree;
    return t.GetSafeHwnd() ? &t.Records() : nullptr;
}

void CMCOutTabPageCtrl::LoadMemberPhones(tagTreeItemPMData* record)
{
    if (m_search.GetSafeHwnd())
        m_search.LoadMemberPhones(record);
}

void CMCOutTabPageCtrl::TreesChanged()
{
    for (CPMTree* t : {&m_PersonalTree, &m_EnterpriseTree})
        if (t->GetSafeHwnd())
            t->Invalidate(FALSE);
}

bool CMCOutTabPageCtrl::FindContactByPhone(const tagPhoneInfo& phone, LONG* contactId, LONG* orgId)
{
    // The enterprise tree is searched first, so a number found in both trees is reported as the
    // enterprise contact. Either output may be null, and both stay untouched when nothing matches.
    for (CPMTree* t : {&m_EnterpriseTree, &m_PersonalTree}) {
        if (!t->GetSafeHwnd())
            continue;
        if (tagTreeItemPMData* r = t->FindMemberByPhone(&phone); r && r->pMember) {
            if (contactId)
                *contactId = r->pMember->lContactId;
            if (orgId)
                *orgId = r->pMember->lOrgId;
            return true;
        }
    }
    return false;
}

IDispatch* CMCOutTabPageCtrl::FindContactObject(LONG orgId, LONG contactId)
{
    // An orgId of 0 or below means a personal contact, so the same contact id can lead to
    // different people depending on it.
    CPMTree& t = orgId > 0 ? m_EnterpriseTree : m_PersonalTree;
    if (!t.GetSafeHwnd())
        return nullptr;
    tagTreeItemPMData* r = t.FindMemberById(contactId);
    if (!r || !r->pMember || !r->pMember->pContact)
        return nullptr;
    // The caller gets its own reference and has to release it.
    r->pMember->pContact->AddRef();
    return r->pMember->pContact;
}

// ---- what the cards, trees and buttons report ---------------------------------------------------

int CMCOutTabPageCtrl::CardIndex(HWND card)
{
    for (int i = 0; i < CMCConference::kCards; ++i)
        if (m_MCItem[i].GetSafeHwnd() == card)
            return i;
    return -1;
}

LRESULT CMCOutTabPageCtrl::OnItemNotify(WPARAM wParam, LPARAM lParam)
{
    // The packet stays the sender's and is read only during this call. A window that is not one of
    // the cards gives index -1 and is ignored.
    const auto* packet = reinterpret_cast<const tagMCItemNotify*>(lParam);
    const int card = packet ? CardIndex(packet->hCard) : -1;
    if (card >= 0 && !m_bClosing)
        m_conf->OnCardNotify(card, UINT(wParam));
    return 0;
}

LRESULT CMCOutTabPageCtrl::OnTreeDblClk(WPARAM, LPARAM lParam)
{
    if (auto* record = reinterpret_cast<tagTreeItemPMData*>(lParam); record && !m_bClosing)
        m_conf->OnTreeDoubleClick(record);
    return 0;
}

BOOL CMCOutTabPageCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case kMCBtnEnd:
    case kMCBtnAllSpeak:
    case kMCBtnClear:
    case kMCBtnCallAgain:
    case kMCBtnMuteAll:
    case kMCBtnStart:
    case kMCBtnMemo:
        // While closing or after a lost link the command is still swallowed with TRUE, so the base
        // class does not act on it either.
        if (!m_bClosing && !m_bLinkLost)
            m_conf->OnCommand(id);
        return TRUE;
    case 216:
        return TRUE;
    default:
        break;
    }
    // This range takes menu choices only: a control's notification carries its window handle in
    // lParam, and an accelerator has 1 in the high word.
    if (id >= kMCCmdPhoneFirst && id < kMCCmdHangUp + 16 && HIWORD(wParam) == 0 && lParam == 0) {
        if (!m_bClosing && !m_bLinkLost)
            m_conf->OnCommand(id);
        return TRUE;
    }
    return CMCTabPageCtrl::OnCommand(wParam, lParam);
}

LRESULT CMCOutTabPageCtrl::OnLoadUser(WPARAM, LPARAM)
{
    // The window's parties on their cards: their numbers may be contacts of the trees, which
    // the loader fills; marking them waits for the loader's end.
    return 0;
}

// ---- contact loading ------------------------------------------------------------------------------

void CMCOutTabPageCtrl::StartLoader()
{
    // The main session is the cookie of the duration queries. Taken here, before the window
    // answers the user: left to the loader it reached the page only with the loader's first
    // report, so a start pressed before that asked with no session, the answers (matched against
    // the session that came meanwhile) were dropped, and the queries' time-out ended the
    // conference before any dial. The loader still asks when this fails.
    if (m_pServer && m_bHadParties && m_conf->MainSession() == -1) {
        LONG session = -1;
        if (SUCCEEDED(m_pServer->CreateMainSession(&session)) && session != -1)
            m_conf->SetMainSession(session);
    }
    // Without both trees nothing is loaded, and m_bLoading stays false so that closing does not
    // wait for a loader.
    if (!m_PersonalTree.GetSafeHwnd() || !m_EnterpriseTree.GetSafeHwnd())
        return;
    m_bLoading = true;
    // Drawing stays off until FinishLoading turns it on again, which spares a repaint for every
    // inserted item.
    m_PersonalTree.SetRedraw(FALSE);
    m_EnterpriseTree.SetRedraw(FALSE);
    HWND page = m_hWnd;
    // Tested again after the attempt above, so the loader asks for a session only if that attempt
    // failed.
    const bool needSession = m_pServer && m_bHadParties && m_conf->MainSession() == -1;
    // The callback runs on the loader's thread. It holds the window handle rather than the page
    // object, so a late call after the window is destroyed is just a failed post.
    m_loader.Start(m_pServer, m_pContacts, needSession,
        [page](bool last) { ::PostMessage(page, WM_MCPAGE_LOADBATCH, 0, last ? 1 : 0); });
}

void CMCOutTabPageCtrl::StopLoader()
{
    // Cancel must come first, or Join would wait for the whole load. Closing, destroying and the
    // destructor each come through here, so it has to bear repeated calls.
    m_loader.Cancel();
    m_loader.Join();
}

LRESULT CMCOutTabPageCtrl::OnLoadBatch(WPARAM, LPARAM lParam)
{
    if (m_bClosing)
        return 0;
    // Only remembered here: the last items may still be waiting, and ApplyBatch finishes the load
    // once they are in.
    if (lParam)
        m_bLoaderDone = true;
    // The items go in on a timer, a slice per tick, not here: the loader posts faster than the
    // window takes its items, and a queue never empty would keep the window from painting and
    // from answering the user until the trees were full.
    if (!m_bLoadTimer) {
        SetTimer(kLoadTimer, 1, nullptr);
        m_bLoadTimer = true;
    }
    return 0;
}

void CMCOutTabPageCtrl::ApplyBatch()
{
    // Read before taking: every item comes before the loader's last announcement.
    const bool last = m_bLoaderDone;
    const CMCContactLoader::Facts facts = m_loader.GetFacts();
    // A session already set by StartLoader is kept; the loader's is used only when there is none.
    if (facts.lMainSession != -1 && m_conf->MainSession() == -1)
        m_conf->SetMainSession(facts.lMainSession);
    if (facts.bOrgKnown && m_conf->CurrentOrg() != facts.llCurOrg) {
        m_conf->SetCurrentOrg(facts.llCurOrg);
        m_PersonalTree.SetCurOrgID(LONG(facts.llCurOrg));
        m_EnterpriseTree.SetCurOrgID(LONG(facts.llCurOrg));
        // A current organisation above 0 also brings its tab page to the front.
        if (facts.llCurOrg > 0 && m_LMTab.GetSafeHwnd())
            m_LMTab.SelPage(2);
    }
    // Added behind items left from an earlier slice, which keeps the loader's order. The parent
    // numbers depend on that order.
    for (CMCContactLoader::Item& item : m_loader.Take())
        m_pendingItems.push_back(std::move(item));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoadSliceMs);
    for (; m_nPendingAt < m_pendingItems.size(); ++m_nPendingAt) {
        // The clock is read only at every 64th item. A slice that stops at index 63 resumes there
        // with a fresh limit, passes the test and runs at least to 127, so each tick makes
        // progress.
        if (m_nPendingAt % 64 == 63 && std::chrono::steady_clock::now() > until)
            break;
        CMCContactLoader::Item& item = m_pendingItems[m_nPendingAt];
        CPMTree& tree = item.nTree == CMCContactLoader::eEnterprise ? m_EnterpriseTree : m_PersonalTree;
        // nParent is the position of the parent in loading order, counted over both trees
        // together, so a group has to arrive before its children. A negative or unknown number
        // puts the item at the root.
        HTREEITEM parent = item.nParent >= 0 && size_t(item.nParent) < m_loadedItems.size()
            ? m_loadedItems[size_t(item.nParent)]
            : TVI_ROOT;
        HTREEITEM at = tree.InsertItem(item.strText.c_str(), parent, TVI_LAST);
        // The plain pointer stays good after the owner is moved into m_records, as the record
        // itself does not move.
        tagMCTreeRecord* record = item.record.get();
        record->data.hItem = at;
        if (record->data.nKind == eTreeItemMember) {
            record->member.hParent = parent == TVI_ROOT ? nullptr : parent;
            record->data.pMember = &record->member;
        } else {
            record->data.pGroup = &record->group;
        }
        // m_records, m_loadedItems and m_loadedParents each grow by one per item and share the
        // same index. Skipping an item in one of them would shift every later parent.
        m_records.push_back(std::move(item.record));
        tree.SetItemData(at, reinterpret_cast<DWORD_PTR>(&record->data));
        // Every group above counts the member. The trees are not drawn while loading, so the
        // counts are raised in the records held here rather than through the tree, which would
        // look up and invalidate each group's row for each of thousands of members.
        if (record->data.nKind == eTreeItemMember)
            for (int up = item.nParent; up >= 0 && size_t(up) < m_loadedParents.size(); up = m_loadedParents[size_t(up)])
                ++m_records[size_t(up)]->group.nMemberCount;
        m_loadedItems.push_back(at);
        m_loadedParents.push_back(item.nParent);
        // The children are not in the tree yet, and an item without children cannot be expanded.
        if (item.bExpand)
            m_expandLater.push_back(at);
    }
    // The slice ran out of time: the timer goes on and the next tick resumes at m_nPendingAt.
    if (m_nPendingAt < m_pendingItems.size())
        return;
    m_pendingItems.clear();
    m_nPendingAt = 0;
    // Taken up: the next batch sets the timer again.
    KillTimer(kLoadTimer);
    m_bLoadTimer = false;
    if (last)
        FinishLoading();
}

void CMCOutTabPageCtrl::FinishLoading()
{
    // The last announcement has come, so this waits only for the thread to wind up.
    m_loader.Join();
    // The initial parties marked in their trees, their groups opened, their cards holding them.
    if (const tagSCallMemberList* parties = m_conf->Parties(); parties && m_EnterpriseTree.GetSafeHwnd()) {
        // The party's position in the list is also its card's number, so parties beyond the last
        // card are left out.
        for (int i = 0; i < parties->nCount && i < CMCConference::kCards; ++i) {
            const CALL_PARTY_INFO* party = parties->pMembers[i].pCallParty;
            if (!party)
                continue;
            // A party with an organisation is looked up in the enterprise tree, one with 0 in the
            // personal tree.
            CPMTree& tree = party->uOrgID ? m_EnterpriseTree : m_PersonalTree;
            const LONG id = LONG(party->uContactPersonID);
            tree.SetItemSelect(id, 1);
            if (tagTreeItemPMData* r = tree.FindMemberById(id)) {
                if (r->pMember && r->pMember->hParent)
                    tree.Expand(r->pMember->hParent, TVE_EXPAND);
                // The card remembers the tree item by its handle, which stays the same when the
                // trees are sorted below.
                m_MCItem[i].SetItemData(r->hItem);
            }
        }
    }
    for (HTREEITEM item : m_expandLater)
        m_EnterpriseTree.Expand(item, TVE_EXPAND);
    m_expandLater.clear();
    // Sorted once, with all items in and drawing still off, rather than at each insertion.
    MakePersonalSort(TVI_ROOT);
    MakeEnterpriseSort(TVI_ROOT);
    m_PersonalTree.SetRedraw(TRUE);
    m_EnterpriseTree.SetRedraw(TRUE);
    m_PersonalTree.Invalidate();
    m_EnterpriseTree.Invalidate();
    // From here on a close request goes straight to the conference instead of waiting for the
    // loader.
    m_bLoading = false;
}

std::vector<std::wstring> CMCOutTabPageCtrl::TreeTexts(int tree)
{
    CPMTree& t = tree == 0 ? m_PersonalTree : m_EnterpriseTree;
    std::vector<std::wstring> texts;
    if (!t.GetSafeHwnd())
        return texts;
    // Goes depth first, so each item's text comes before those of its children. A std::function is
    // used because the lambda has to call itself.
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (HTREEITEM c = t.GetChildItem(item); c; c = t.GetNextSiblingItem(c)) {
            texts.emplace_back(t.GetItemText(c).GetString());
            walk(c);
        }
    };
    walk(TVI_ROOT);
    return texts;
}

// ---- closing ----------------------------------------------------------------------------------------

void CMCOutTabPageCtrl::OnCloseRequest()
{
    // With the link lost the conference is not asked, and the parent is told to close at once.
    if (m_bLinkLost) {
        if (GetParent())
            GetParent()->PostMessage(WM_MC_CLOSE);
        return;
    }
    if (m_bLoading) {
        // The loader gets half a second to end before the close is refused.
        SetTimer(kCloseWaitTimer, kCloseWaitMs, nullptr);
        return;
    }
    // The logic may refuse. The page never closes itself: it posts to the parent, which decides
    // how the window goes.
    if (m_conf->RequestClose() == MCCloseResult::Close && GetParent())
        GetParent()->PostMessage(WM_MC_CLOSE);
}

LRESULT CMCOutTabPageCtrl::OnPageClose(WPARAM, LPARAM)
{
    // Set before the loader is waited for, so announcements it has already queued are ignored when
    // they arrive. The wait blocks this thread, which works because the loader posts and does not
    // send.
    m_bClosing = true;
    m_conf->SetClosing();
    // Stopped, not abandoned: the loader ends at its next item and is waited for, so the trees,
    // the records and the objects it reads stay whole for the clean-up.
    StopLoader();
    KillTimer(kLoadTimer);
    m_bLoadTimer = false;
    m_bLoading = false;
    return 0;
}

void CMCOutTabPageCtrl::LinkLost()
{
    if (m_bLinkLost)
        return;
    // Set before anything else, so that commands and clock ticks arriving from now on are not
    // passed to the conference.
    m_bLinkLost = true;
    StopLoader();
    m_bLoading = false;
    // The page says so and puts its calls down itself, asking nothing.
    m_conf->SinkOtherEvent(32, 0, nullptr);
    // Called directly, not through PostPage, so the calls are down before the clock is stopped
    // below.
    m_conf->OnPageMessage(WM_MC_ALLDOWN, 0, 0);
    StopTimer(kMCTimerClock);
}

void CMCOutTabPageCtrl::OnDestroy()
{
    // Repeats the steps of OnPageClose, because the window can be destroyed without that message
    // having come.
    m_bClosing = true;
    m_conf->SetClosing();
    StopLoader();
    if (m_pSink)
        m_pSink->Detach();
    if (m_pServer && m_dwCookie)
        AtlUnadvise(m_pServer, DIID__IQPSUIEvents, m_dwCookie);
    m_dwCookie = 0;
    m_telSink.Unadvise(m_pTel);
    MSG msg;
    // Messages still queued for a destroyed window are thrown away by Windows along with the
    // pointer they carry, so the copies are taken out and freed here.
    while (::PeekMessage(&msg, m_hWnd, WM_MCPAGE_DEFERRED, WM_MCPAGE_DEFERRED, PM_REMOVE))
        delete reinterpret_cast<tagDeferredPageMessage*>(msg.lParam);
    for (CMCallEvent& e : m_events)
        if (e.GetSafeHwnd())
            e.DestroyWindow();
    CMCTabPageCtrl::OnDestroy();
    // The trees are gone with the page's children; their records go now.
    m_pendingItems.clear();
    m_loadedItems.clear();
    m_loadedParents.clear();
    m_expandLater.clear();
    m_records.clear();
}

void CMCOutTabPageCtrl::FillState(tagMCallWindowState& state)
{
    state.bLoading = m_bLoading;
    state.bInfoPageHidden = IsInfoPageHidden();
    state.nConfMode = m_conf->ConferenceMode();
    state.lMainSession = m_conf->MainSession();
    // A tree without a window counts as 0 items.
    state.nPersonalItems = m_PersonalTree.GetSafeHwnd() ? int(m_PersonalTree.GetCount()) : 0;
    state.nEnterpriseItems = m_EnterpriseTree.GetSafeHwnd() ? int(m_EnterpriseTree.GetCount()) : 0;
    for (int i = 0; i < CMCConference::kCards; ++i) {
        CVLMultiCallItemCtrl& c = m_MCItem[i];
        tagMCallCardState& s = state.cards[i];
        // Read from the card controls, not from the conference, so the state shows what the user
        // sees.
        s.nMode = int(c.GetWorkMode());
        s.lSessionID = c.GetItemSessionID();
        CString name, number;
        c.GetCtrlText(name, number);
        vl::CopyText(s.szName, std::size(s.szName), name.GetString());
        vl::CopyText(s.szNumber, std::size(s.szNumber), number.GetString());
        vl::CopyText(s.szTip, std::size(s.szTip), c.GetTipText().GetString());
    }
    if (m_ActionLog.GetSafeHwnd()) {
        CString text;
        m_ActionLog.GetWindowText(text);
        // When the log is longer than the buffer, its end is kept rather than its beginning.
        vl::CopyText(state.szLog, std::size(state.szLog), Tail(text.GetString(), std::size(state.szLog)));
    }
}

} // namespace qpui
