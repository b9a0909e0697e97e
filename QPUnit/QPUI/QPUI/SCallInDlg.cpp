#include "SCallInDlg.h"

#include "DataBase_records.h"
#include "CallCodes.h"
#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUIFactory.h"
#include "QPUILog.h"
#include "QPUIResource.h"
#include "RingSound.h"

#include "DataBase_i.h"
#include "VLServiceM_i.h"

#include "win/format.h"
#include "win/text_copy.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace qpui {

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kButtonBack = 0xFEFEFE;
constexpr UINT IDB_ANSWER = 271;
constexpr UINT IDB_REFUSE = 272;
constexpr UINT IDB_QUICKDIAL = 286;


} // namespace

std::function<std::wstring()> CSCallInDlg::s_ringSetting = &CSCallInDlg::DatabaseRingFile;

std::wstring CSCallInDlg::DatabaseRingFile()
{
    CComPtr<IDataBase> db;
    if (FAILED(vl::com::CreateInstance(CLSID_DataBase, &db)) || !db)
        return {};
    vldb::CSoundTipItem owned;
    tagVLSoundTipItem& item = *owned;
    item.eType = eVLSoundTipType_Call;
    std::wstring path;
    if (SUCCEEDED(db->Sound_GetDetail(eVLSoundTipType_Call, &item)) && item.bIEnable && item.bSystemEnable
        && item.pstrFilePath)
        path = item.pstrFilePath;
    return path;
}

BEGIN_MESSAGE_MAP(CSCallInDlg, CSCallBaseDlg)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_MERGE_SCALLDLG, OnMerge)
ON_MESSAGE(WM_SCALLDLG_RAISE, OnRaise)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CSCallInDlg::CSCallInDlg(LONG session, PHONE_INFO* selfPhone, CALL_PARTY_INFO* caller, CWnd* parent)
    : CSCallBaseDlg(IDD_SCALLIN_DLG, parent)
{
    m_actions.m_now = [] { return s_clock(); };
    MakeFont(m_font, 14, FW_NORMAL);
    MakeFont(m_fontBold, 14, FW_BOLD);
    m_pCall = CDataProc::New<tagSCallMember>();
    if (m_pCall) {
        m_pCall->pSelfPhone = selfPhone;
        m_pCall->pCallParty = caller;
        m_pCall->lSessionID = session;
    } else {
        vlqp::FreePhoneInfo(selfPhone);
        vlqp::FreeCallPartyInfo(caller);
    }
    m_uHeadImageID = caller ? caller->uHeadImageID : 0;
}

CSCallInDlg::~CSCallInDlg()
{
    StopRing();
}

std::wstring CSCallInDlg::CallerLine() const
{
    const CALL_PARTY_INFO* p = m_pCall ? m_pCall->pCallParty : nullptr;
    return p && p->pstrUsr && *p->pstrUsr ? std::wstring(p->pstrUsr) + L" 来电" : L"(空白) 来电";
}

BOOL CSCallInDlg::AnswerEnabled() const
{
    return m_btnAnswer.GetSafeHwnd() && m_btnAnswer.IsWindowEnabled();
}

// ---- set-up --------------------------------------------------------------------------------------

BOOL CSCallInDlg::OnInitDialog()
{
    if (!CSCallBaseDlg::OnInitDialog())
        return FALSE;
    if (m_pCall)
        m_pCall->nMainSessionID = m_lMainSession;
    GetWindowRect(&m_rcLast);

    // Where the caller's number is, when the locale service knows it at once.
    LocateCallParty();

    // The pictures carry no caption, so the buttons keep their labelled faces.
    m_btnRefuse.SubclassDlgItem(IDC_REFUSE, this);
    m_btnRefuse.SetBkgndImage(IDB_REFUSE, 6, 0, kKey);
    m_btnAnswer.SubclassDlgItem(IDC_ANSWER, this);
    m_btnAnswer.SetBkgndImage(IDB_ANSWER, 3, 0, kKey);
    m_btnAnswer.EnableWindow(TRUE);
    if (m_tip.Create(this, 0))
        m_tip.AddTool(&m_btnAnswer, L"请摘听...", 255);
    if (m_btnThird.SubclassDlgItem(IDC_THIRD, this)) {
        m_btnThird.SetIcon(IDI_QPUI, 4, 0);
        m_btnThird.SetPressedStyle(1, FALSE);
        m_btnThird.AddBKTransColor(kButtonBack);
        m_btnThird.MoveWindow(230, 120, 26, 21);
    }
    m_btnQuickDial.Create(L"快拨", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 75, 26), this, IDC_QUICKDIAL);
    m_btnQuickDial.SetBMPImages(IDB_QUICKDIAL, 2, 4, kKey);
    m_btnQuickDial.AddBKTransColor(kButtonBack);
    m_btnQuickDial.ShowWindow(SW_HIDE);

    if (auto image = qpui::CShadowImage::Load(qpui::CShadowImage::SkinPath())) {
        m_shadow = std::make_unique<qpui::CShadowWnd>();
        if (m_shadow->Create(image)) {
            m_shadow->StartPulse();
            FollowShadow();
        } else {
            m_shadow.reset();
        }
    }

    SetTimer(kFlashTimer, 2000, nullptr);
    SetTimer(kTickTimer, 300, nullptr);
    const CALL_PARTY_INFO* p = m_pCall ? m_pCall->pCallParty : nullptr;
    SetWindowText(p && p->pstrUsr && *p->pstrUsr ? vl::FormatW(L"%s呼入...", p->pstrUsr).c_str() : L"(空白)呼入...");

    Layout();
    // Only the lead window may answer; the tick enables it once this window leads.
    m_bAnswerEnabled = g_pLeadSCallDlg == this;
    m_btnAnswer.EnableWindow(m_bAnswerEnabled);

    if (s_ringSetting) {
        const std::wstring ring = s_ringSetting();
        if (!ring.empty())
            m_bRinging = qpui::CSound::Instance().StartRing(ring) != 0;
    }

    LoadStatusIcons(m_ilStatus);
    m_nIcon = StatusIconIndex(p);
    m_tmCallStart = time(nullptr);
    // Shown by the base's placement: the pop-ups close ranks with this one among them.
    SetTimer(kLayoutTimer, 100, nullptr);
    return TRUE;
}

void CSCallInDlg::Layout()
{
    if (!m_btnAnswer.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    m_btnAnswer.SetWindowPos(nullptr, 20, client.bottom - 30, 69, 25, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (m_btnRefuse.GetSafeHwnd())
        m_btnRefuse.SetWindowPos(nullptr, 109, client.bottom - 30, 69, 25, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (m_btnQuickDial.GetSafeHwnd())
        m_btnQuickDial.SetWindowPos(nullptr, client.right - 76, client.bottom - 30, 75, 26, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSCallInDlg::OnSize(UINT type, int cx, int cy)
{
    CSCallBaseDlg::OnSize(type, cx, cy);
    Layout();
}

// ---- the call ----------------------------------------------------------------------------------------

void CSCallInDlg::StopRing()
{
    if (!m_bRinging)
        return;
    m_bRinging = false;
    qpui::CSound::Instance().StopRing();
}

void CSCallInDlg::EnableButtons(BOOL enable)
{
    for (CWnd* b : {static_cast<CWnd*>(&m_btnAnswer), static_cast<CWnd*>(&m_btnRefuse), static_cast<CWnd*>(&m_btnThird)})
        if (b->GetSafeHwnd())
            b->EnableWindow(enable);
}

void CSCallInDlg::Answer()
{
    IQPSUI* server = Server();
    if (m_bLinkLost || !server || !m_pCall || !AnswerEnabled())
        return;
    server->AcceptCall(m_pCall->lSessionID);
}

void CSCallInDlg::HangUpCall()
{
    UnadviseEvents();
    IQPSUI* server = Server();
    if (!m_bLinkLost && m_pCall && m_actions.AddAction(eActionCallInHangUp, m_pCall->lSessionID)) {
        EnableButtons(FALSE);
        if (server)
            server->HangUp(m_pCall->lSessionID);
        if (m_bQdShown)
            return;
    }
    PostMessage(WM_CLOSE);
}

void CSCallInDlg::OnCloseBtnClicked()
{
    if (m_bLinkLost || !m_pCall || !Server()) {
        PostMessage(WM_CLOSE);
        return;
    }
    CNormalMsgBox box(eMsgBoxWarning, this);
    box.SetCaption(L"关闭提示");
    box.SetMessage(L"是否挂断来电?");
    if (RunMsgBox(box) == IDOK && GetSafeHwnd()) {
        HangUpCall();
        PostMessage(WM_CLOSE);
    }
}

void CSCallInDlg::HandOver()
{
    IQPSUI* server = Server();
    if (!m_bActive || !server || !m_pCall)
        return;
    m_bActive = FALSE;
    VARIANT v = vl::com::ByRefVariant(m_pCall);
    server->OpenTalkingDlg(2, &v);
    m_bHandedOver = TRUE;
    PostMessage(WM_CLOSE);
}

LRESULT CSCallInDlg::OnMerge(WPARAM, LPARAM)
{
    if (m_bActive && Server() && !m_bLinkLost)
        SetTimer(kMergeTimer, 3000, nullptr);
    return 0;
}

LRESULT CSCallInDlg::OnRaise(WPARAM, LPARAM)
{
    ShowWindow(SW_SHOWNOACTIVATE);
    return 0;
}

// ---- engine events --------------------------------------------------------------------------------

void CSCallInDlg::OnStateEvent(long session, short state, long eventType, long seatHook, VARIANT*)
{
    LogPrint(L"QPUI.dll 呼入弹屏, %s OnStateEvent--aSessionId:%d, aState:%d, aEventType:%d, bSeatHook:%d",
        PartyLog().c_str(), int(session), int(state), int(eventType), int(seatHook));
    if (m_bHungUp || m_bLinkLost || !m_pCall || !GetSafeHwnd())
        return;
    const LONG own = m_pCall->lSessionID;
    const bool seat = session == 0 && seatHook == own;
    if (session != own && !seat)
        return;
    m_actions.RemoveSession(session);
    EnableButtons(TRUE);
    m_btnAnswer.EnableWindow(m_bAnswerEnabled);
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    if (!IsWindowVisible()) {
        NotifyMainApp(eAssistantShown, 1, m_pCall);
        ShowWindow(SW_SHOWNORMAL);
    }
    if (state == eQPTalking) {
        StopRing();
        IQPSUI* server = Server();
        if (seat && server) {
            LONG seatState = 0;
            server->GetSessionState(0, &seatState);
            if (seatState == eQPTalking && m_bActive) {
                NotifyMainApp(eAssistantShown, 1, m_pCall);
                HandOver();
            }
        }
    } else if (state == eQPHook || state == eQPEnded) {
        StopRing();
        if (!m_bHungUp) {
            m_bHungUp = TRUE;
            Flash();
            PostMessage(WM_CLOSE);
        }
    }
}

void CSCallInDlg::OnActionReturn(long, long result, short res, long reserved)
{
    LogPrint(L"QPUI.dll 呼入弹屏, %s OnActionReturn--nActionResult:%d, nRes:%d, lReserved:%d", PartyLog().c_str(),
        int(result), int(res), int(reserved));
}

void CSCallInDlg::OnOtherEvent(long event, long value, VARIANT* detail)
{
    if (m_bLinkLost) {
        // Why the link went, as the engine says after letting the windows go.
        if (std::wstring why = LinkLostReason(event); !why.empty()) {
            m_strFinal = std::move(why);
            Invalidate(FALSE);
        }
        return;
    }
    TakeRecordId(event, value, detail);
}

void CSCallInDlg::OnMainEvent(long session, long msgType, VARIANT* msg)
{
    MainEventRaise(L"呼入弹屏", session, msgType, msg);
}

void CSCallInDlg::FillWindowState(tagSCallWindowState& state) const
{
    state.nKind = eSCallWindowIncoming;
    state.bLingering = Lingering();
    state.bAnswerEnabled = AnswerEnabled();
    state.bRinging = IsRinging();
    vl::CopyText(state.szText, std::size(state.szText), Lingering() ? FinalText() : CallerLine());
}

// ---- timers and link loss --------------------------------------------------------------------------

void CSCallInDlg::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kTickTimer: {
        const LONG expired = m_actions.FirstExpired();
        if (expired != -1) {
            m_actions.RemoveSession(expired);
            EnableButtons(TRUE);
            m_btnAnswer.EnableWindow(m_bAnswerEnabled);
        }
        if (!m_bAnswerEnabled && g_pLeadSCallDlg == this) {
            m_bAnswerEnabled = TRUE;
            m_btnAnswer.EnableWindow(TRUE);
            m_btnAnswer.Invalidate();
        } else if (!m_bAnswerEnabled && m_btnAnswer.IsWindowEnabled()) {
            m_btnAnswer.EnableWindow(FALSE);
            m_btnAnswer.Invalidate();
        }
        break;
    }
    case kFlashTimer:
        KillTimer(kFlashTimer);
        Flash();
        break;
    case kLayoutTimer:
        KillTimer(kLayoutTimer);
        if (IQPSUI* server = Server(); server && !m_bLinkLost)
            server->LayoutAllCallInWnd();
        break;
    case kMergeTimer:
        KillTimer(kMergeTimer);
        HandOver();
        break;
    case kLingerTimer:
        KillTimer(kLingerTimer);
        CloseNow();
        break;
    default:
        break;
    }
}

void CSCallInDlg::LinkLost()
{
    if (m_bLinkLost || !GetSafeHwnd())
        return;
    m_bLinkLost = true;
    StopRing();
    for (UINT_PTR t : {kTickTimer, kFlashTimer, kLayoutTimer, kMergeTimer})
        KillTimer(t);
    m_actions.RemoveAll();
    EnableButtons(FALSE);
    m_strFinal = GetCallStateText(eCallDisconnected);
    Invalidate(FALSE);
    SetTimer(kLingerTimer, kLingerMs, nullptr);
}

void CSCallInDlg::Cleanup()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    StopRing();
    for (UINT_PTR t : {kTickTimer, kFlashTimer, kLayoutTimer, kMergeTimer, kLingerTimer})
        KillTimer(t);
    DestroyShadow();
    if (m_tip.GetSafeHwnd())
        m_tip.DestroyWindow();
}

void CSCallInDlg::CloseNow()
{
    if (!GetSafeHwnd())
        return;
    Cleanup();
    EndCallWindow();
}

void CSCallInDlg::OnClose()
{
    // Closing never hangs up: the caller may still be answered from the talking window.
    Cleanup();
    CSCallBaseDlg::OnClose();
}

void CSCallInDlg::OnDestroy()
{
    Cleanup();
    CSCallBaseDlg::OnDestroy();
}

// ---- showing and input --------------------------------------------------------------------------------

void CSCallInDlg::OnShowWindow(BOOL show, UINT status)
{
    CSCallBaseDlg::OnShowWindow(show, status);
    m_bShown = show != FALSE;
    if (show)
        FollowShadow();
    if (!m_bLinkLost)
        SetTimer(kLayoutTimer, 100, nullptr);
}

void CSCallInDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    CSCallBaseDlg::OnSysCommand(id, lParam);
    if ((id & 0xFFF0) == SC_RESTORE && !m_bLinkLost)
        SetTimer(kLayoutTimer, 100, nullptr);
}

void CSCallInDlg::OnPinBtnClicked()
{
    FollowShadow();
}

BOOL CSCallInDlg::PreTranslateMessage(MSG* msg)
{
    if (IsSwallowedKey(msg))
        return TRUE;
    if (msg->message == WM_LBUTTONUP) {
        if (msg->hwnd == m_btnAnswer.GetSafeHwnd())
            Answer();
        else if (msg->hwnd == m_btnRefuse.GetSafeHwnd() && m_btnRefuse.IsWindowEnabled())
            HangUpCall();
    }
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    FollowShadowIfMoved();
    return CSCallBaseDlg::PreTranslateMessage(msg);
}

void CSCallInDlg::OnLButtonDown(UINT flags, CPoint point)
{
    HideShadowForDrag();
    CSCallBaseDlg::OnLButtonDown(flags, point);
}

void CSCallInDlg::OnMouseMove(UINT flags, CPoint point)
{
    if (CursorEntered(m_bCursorIn) && m_shadow)
        m_shadow->StopPulse();
    CSCallBaseDlg::OnMouseMove(flags, point);
}

LRESULT CSCallInDlg::OnMouseLeave(WPARAM, LPARAM)
{
    m_bCursorIn = false;
    if (m_bShown && m_shadow && m_shadow->GetSafeHwnd()) {
        m_shadow->StartPulse();
        m_shadow->ShowWindow(SW_SHOWNOACTIVATE);
        FollowShadow();
    }
    return 0;
}

// ---- painting --------------------------------------------------------------------------------------

void CSCallInDlg::OnPaint()
{
    PaintCallWindow(
        [this](CDC& mem, const CRect& client) {
            const CALL_PARTY_INFO* p = m_pCall ? m_pCall->pCallParty : nullptr;
            const int R = client.right;
            const COLORREF dark = RGB(10, 10, 10), grey = RGB(102, 102, 102);
            DrawLine(&mem, L"来电", CRect(127, 28, 157, 44), &m_fontBold, RGB(172, 172, 172));
            if (p && p->pstrDepartment)
                DrawLine(&mem, p->pstrDepartment, CRect(15, 65, 105, 80), &m_fontBold, dark);
            DrawLine(&mem, p && p->pstrLocate && *p->pstrLocate ? p->pstrLocate : L"未知归属地",
                CRect(15, 95, 105, 110), &m_fontBold, dark);
            DrawLine(&mem, L"我的接听话机", CRect(15, 125, 105, 140), &m_fontBold, dark);
            DrawLine(&mem, CallerLine(), CRect(115, 65, R - 10, 80), &m_font, grey);
            DrawLine(&mem, GetPhoneShowText(p ? p->pPhone : nullptr), CRect(115, 95, R - 10, 110), &m_font, grey);
            const std::wstring own = GetPhoneShowText(m_pCall ? m_pCall->pSelfPhone : nullptr);
            if (!own.empty())
                DrawLine(&mem, own, CRect(115, 125, R - 10, 140), &m_font, grey);
            // A window whose link is gone says so until it closes.
            if (!m_strFinal.empty())
                DrawLine(&mem, m_strFinal, CRect(15, 145, R - 10, 162), &m_fontBold, COLORREF(0x0000F0));
        },
        m_ilStatus, m_nIcon);
}

} // namespace qpui
