#include "DialogDial.h"

#include "DialogSendMsg.h"
#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialMsg.h"
#include "QuickDialResource.h"

#include "SkinResourceManager.h"

#include "win/format.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace vlqd {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLine = RGB(175, 175, 175);
constexpr COLORREF kEditBorder = RGB(212, 208, 200);
constexpr int kCoolDownSeconds = 5;
constexpr UINT kSubmitTimeoutMs = 30000;

const wchar_t* const kSaved = L"已保存";
const wchar_t* const kNotSaved = L"未保存";

void Enter(const wchar_t* name)
{
    LogPrint(L"enter func %s", name);
}

void Failed(const wchar_t* name, int step)
{
    LogPrint(L"func %s deal failed at %d", name, step);
}

std::wstring Clock(LONGLONG seconds)
{
    if (seconds < 0)
        seconds = 0;
    return vl::FormatW(L"%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

} // namespace

BEGIN_MESSAGE_MAP(CDialogDial, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    // Each list position's message reaches only the page of that status.
    ON_MESSAGE(WM_QD_UPDATE_PHONE_INFO + 0, OnUpdatePhoneInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_INFO + 1, OnUpdatePhoneInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_INFO + 2, OnUpdatePhoneInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_INFO + 3, OnUpdatePhoneInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_INFO + 4, OnUpdatePhoneInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_INFO + 5, OnUpdatePhoneInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_DIAL_INFO + 0, OnUpdatePhoneDialInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_DIAL_INFO + 1, OnUpdatePhoneDialInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_DIAL_INFO + 2, OnUpdatePhoneDialInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_DIAL_INFO + 3, OnUpdatePhoneDialInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_DIAL_INFO + 4, OnUpdatePhoneDialInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_DIAL_INFO + 5, OnUpdatePhoneDialInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_FOLLOW_INFO + 0, OnUpdatePhoneFollowInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_FOLLOW_INFO + 1, OnUpdatePhoneFollowInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_FOLLOW_INFO + 2, OnUpdatePhoneFollowInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_FOLLOW_INFO + 3, OnUpdatePhoneFollowInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_FOLLOW_INFO + 4, OnUpdatePhoneFollowInfo)
    ON_MESSAGE(WM_QD_UPDATE_PHONE_FOLLOW_INFO + 5, OnUpdatePhoneFollowInfo)
    ON_MESSAGE(WM_QD_UPDATE_FOLLOW_TEMPLATE, OnUpdateFollowTemplate)
    ON_MESSAGE(WM_QD_DIAL_UPDATE_STATE, OnDialUpdateState)
    ON_MESSAGE(WM_QD_DIAL_ERROR_MSG, OnDialErrorMsg)
    ON_MESSAGE(WM_QD_SET_DIALED_INFO_RESULT, OnSetDialedInfoResult)
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboSelChanged)
    ON_BN_CLICKED(IDC_COMBO_FOLLOW_TEMPLATE, OnComboShowList)
    ON_BN_CLICKED(IDC_BUTTON_START_CALL, OnBnClickedButtonStartCall)
    ON_BN_CLICKED(IDC_BUTTON_CANCEL, OnBnClickedButtonCancel)
    ON_BN_CLICKED(IDC_BUTTON_STOP_CALL, OnBnClickedButtonStopCall)
    ON_BN_CLICKED(IDC_BUTTON_SEND_MSG, OnBnClickedButtonSendMsg)
    ON_BN_CLICKED(IDC_BUTTON_RESTART_CALL, OnBnClickedButtonRestartCall)
    ON_BN_CLICKED(IDC_BUTTON_NEXT, OnBnClickedButtonNext)
    ON_BN_CLICKED(IDC_BUTTON_SAVE_RECORD, OnBnClickedButtonSaveRecord)
END_MESSAGE_MAP()

CDialogDial::CDialogDial(CWnd* pParent) : CDialog(IDD_DIALOG_DIAL, pParent)
{
    m_tDialStart = vlqd::WallClock().Seconds();
}

CDialogDial::~CDialogDial() = default;

BOOL CDialogDial::Create(CWnd* pParent)
{
    return CDialog::Create(IDD_DIALOG_DIAL, pParent);
}

// ---- small rules ------------------------------------------------------------------------------

std::wstring CDialogDial::MaskNumber(const std::wstring& number)
{
    const size_t len = number.size();
    std::wstring masked = len > 8 ? number.substr(0, len - 8) : std::wstring();
    masked += L"****";
    masked += len > 4 ? number.substr(len - 4) : number;
    return masked;
}

std::wstring CDialogDial::CarrierText(int channal)
{
    switch (channal) {
    case EN_QD_CARRIER_MOBILE: return L"移动";
    case EN_QD_CARRIER_UNICOM: return L"联通";
    case EN_QD_CARRIER_TELECOM: return L"电信";
    default: return {};
    }
}

std::wstring CDialogDial::StatusMark(int status)
{
    static const wchar_t* const marks[] = {L"关机", L"占线", L"未接电话", L"无效电话", L"有意向", L"无意向", L"暂不方便"};
    return status >= 1 && status <= 7 ? marks[status - 1] : L"";
}

std::pair<int, int> CDialogDial::GetResultStatus() const
{
    for (int i = 0; i < int(m_radios.size()); ++i)
        if (m_radios[size_t(i)].GetSafeHwnd() && m_radios[size_t(i)].GetCheck() == 1) {
            // The radios are in the order of the phone statuses from "关机" on; the last three
            // are the connected ones.
            const int result = EN_QD_PHONE_STATUS_SHUTDOWN + i;
            return {result >= EN_QD_PHONE_STATUS_HAVE_INTENTION ? 1 : 0, result};
        }
    return {0, EN_QD_PHONE_STATUS_UNDIAL};
}

// ---- creation ---------------------------------------------------------------------------------

BOOL CDialogDial::OnInitDialog()
{
    CDialog::OnInitDialog();
    InitControls();
    SetButtonState();
    UpdateRadioBtn();
    return TRUE;
}

void CDialogDial::InitControls()
{
    struct Label {
        CStaticEx& label;
        UINT id;
        CRect rect;
        bool tip;
    };
    const Label labels[] = {
        {m_stcClient, IDC_STATIC_CLIENT, {10, 10, 150, 30}, true},
        {m_stcPhone, IDC_STATIC_PHONE, {160, 10, 485, 30}, true},
        {m_stcCount, IDC_STATIC_COUNT, {490, 10, 615, 30}, true},
        {m_stcLastContact, IDC_STATIC_LAST_CONTACT, {620, 10, 795, 30}, true},
        {m_stcRemark, IDC_STATIC_REMARK, {10, 40, 795, 60}, true},
        {m_stcNotConnected, IDC_STATIC_NOT_CONNECTED, {53, 150, 138, 168}, false},
        {m_stcConnected, IDC_STATIC_CONNECTED, {65, 185, 138, 203}, false},
        {m_stcDescription, IDC_STATIC_DESCRIPTION, {65, 226, 138, 244}, false},
        {m_stcRecords, IDC_STATIC_RECORDS, {65, 365, 138, 383}, false},
        {m_stcSaved, IDC_STATIC_SAVED, {220, 325, 280, 343}, false},
    };
    for (const Label& l : labels) {
        l.label.SubclassDlgItem(l.id, this);
        l.label.SetBkgndModeTrans(TRUE);
        l.label.EnableAutoTextLength(TRUE);
        if (l.tip)
            l.label.EnableToolTipEx(TRUE);
        l.label.MoveWindow(&l.rect);
    }
    m_stcStatus.SubclassDlgItem(IDC_STATIC_STATUS, this);
    m_stcStatus.AddTextMode(DT_CENTER);
    m_stcStatus.SetBkgndModeTrans(TRUE);
    m_stcStatus.EnableAutoTextLength(TRUE);
    m_stcStatus.EnableToolTipEx(TRUE);
    m_stcStatus.MoveWindow(30, 90, 120, 20);

    LOGFONTW font {};
    font.lfHeight = 16;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = GB2312_CHARSET;
    wcscpy(font.lfFaceName, L"宋体");
    struct Button {
        CButtonEx& button;
        UINT id;
        int skin;
        CRect rect;
        int textX; // -1: the skin's own placing
    };
    const Button buttons[] = {
        {m_btnStart, IDC_BUTTON_START_CALL, eSRT_QDBtnStartCall, {170, 71, 290, 119}, 35},
        {m_btnCancel, IDC_BUTTON_CANCEL, eSRT_QDBtnStopCall, {170, 71, 290, 119}, 60},
        {m_btnStop, IDC_BUTTON_STOP_CALL, eSRT_QDBtnStopCall, {170, 71, 290, 119}, 60},
        {m_btnSendMsg, IDC_BUTTON_SEND_MSG, eSRT_QDBtnSendMsg, {170, 71, 270, 119}, -1},
        {m_btnRestart, IDC_BUTTON_RESTART_CALL, eSRT_QDBtnRestart, {300, 71, 400, 119}, -1},
        {m_btnNext, IDC_BUTTON_NEXT, eSRT_QDBtnSendMsg, {430, 71, 530, 119}, -1},
        {m_btnSave, IDC_BUTTON_SAVE_RECORD, eSRT_QDBtnSaveRecord, {140, 315, 210, 341}, -1},
    };
    for (const Button& b : buttons) {
        b.button.SubclassDlgItem(b.id, this);
        if (b.id != IDC_BUTTON_SAVE_RECORD)
            b.button.SetOwnerFont(font);
        if (b.textX >= 0)
            b.button.SetTextPos(eTextAtPoint, b.textX, 16);
        b.button.SetTextColor(kWhite);
        CSkinResourceManager::SkinControl(b.skin, &b.button);
        b.button.MoveWindow(&b.rect);
    }

    const int radioX[] = {140, 230, 320, 410, 140, 230, 320};
    const int radioY[] = {149, 149, 149, 149, 184, 184, 184};
    for (int i = 0; i < int(m_radios.size()); ++i) {
        CRadioBtnEx& radio = m_radios[size_t(i)];
        radio.SubclassDlgItem(IDC_RADIO_SHUTDOWN + i, this);
        radio.SetTransBkgndMode(TRUE);
        CSkinResourceManager::SkinControl(eSRT_RadioBox, &radio);
        radio.MoveWindow(radioX[i], radioY[i], 85, 20);
    }

    m_cmbTemplate.SubclassDlgItem(IDC_COMBO_FOLLOW_TEMPLATE, this);
    m_cmbTemplate.SetQuickDialMode(true);
    m_cmbTemplate.SetNotifyWnd(m_hWnd);
    m_cmbTemplate.MoveWindow(140, 220, 100, 25);

    m_editDescription.SubclassDlgItem(IDC_EDIT_DESCRIPTION, this);
    m_editDescription.SetLimitText(200);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_editDescription);
    m_editDescription.SetFBorderColor(kEditBorder);
    m_editDescription.SetFInBorderColor(kWhite);
    m_editDescription.MoveWindow(140, 255, 590, 50);

    m_listRecords.SubclassDlgItem(IDC_LIST_FOLLOW_RECORD, this);
    m_listRecords.SetExtendedStyle(m_listRecords.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                                   LVS_EX_INFOTIP);
    m_listRecords.EnableToolTips(TRUE);
    m_listRecords.SetBorderColorCustom(true);
    m_listRecords.SetFrameBorderColor(kEditBorder);
    m_listRecords.SetRowHeight(30);
    m_listRecords.SetHeaderHeight(30);
    m_listRecords.SetHeadBkgndColor(RGB(240, 240, 240));
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_listRecords);
    m_listRecords.InsertColumn(0, L"跟进时间", LVCFMT_CENTER, 150);
    m_listRecords.InsertColumn(1, L"跟进人", LVCFMT_CENTER, 100);
    m_listRecords.InsertColumn(2, L"跟进标记", LVCFMT_CENTER, 100);
    m_listRecords.InsertColumn(3, L"跟进描述", LVCFMT_LEFT, 236);
    m_listRecords.SetColomnAlignMode(0, 1);
    m_listRecords.SetColomnAlignMode(1, 1);
    m_listRecords.SetColomnAlignMode(2, 1);
    m_listRecords.SetColomnAlignMode(3, 0);
    m_listRecords.MoveWindow(140, 355, 590, 150);
}

void CDialogDial::OnDestroy()
{
    KillTimer(kTimerCallClock);
    KillTimer(kTimerCoolDown);
    KillTimer(kTimerSubmit);
    CDialog::OnDestroy();
}

BOOL CDialogDial::PreTranslateMessage(MSG* pMsg)
{
    // Enter never presses a button of the page, nor breaks the description's line.
    if ((pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) ||
        (pMsg->message == WM_CHAR && pMsg->wParam == L'\r'))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDialogDial::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CDialogDial::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, kWhite);
    mem.FillSolidRect(0, 60, rc.Width(), 2, kLine);
    mem.FillSolidRect(0, 130, rc.Width(), 1, kLine);
}

// ---- task and number ----------------------------------------------------------------------------

void CDialogDial::SetTaskId(int taskid, int status, int showFull)
{
    Enter(L"CDialogDial::SetTaskId");
    if (taskid == m_nTaskId) {
        Failed(L"CDialogDial::SetTaskId", 1);
        return;
    }
    m_nTaskId = taskid;
    m_nPageStatus = status;
    m_nShowFull = showFull;
    m_bAutoNext = false;
    const int key = vlqd::DialPageKeyOf(status);
    if (key >= 0) {
        vlqd::Data().SetNotifyWnd(m_hWnd, key);
        vlqd::Dialer().SetNotifyWnd(m_hWnd, key);
    }
    InitClientData();
}

void CDialogDial::SetPhoneid(int phoneid)
{
    Enter(L"CDialogDial::SetPhoneid");
    if (m_nCallState == kCalling || m_nCallState == kTalking) {
        Failed(L"CDialogDial::SetPhoneid", 1);
        vlqd::MessageBox(L"正在通话中，无法切换客户");
        return;
    }
    InitClientDataByPhoneid(phoneid);
}

void CDialogDial::RefreshClientData()
{
    Enter(L"CDialogDial::RefreshClientData");
    m_bAutoNext = false;
    InitClientData();
}

void CDialogDial::InitClientData()
{
    Enter(L"CDialogDial::InitClientData");
    LoadNumber(vlqd::Data().GetNextPhoneInfo(m_nTaskId, m_nPageStatus), true);
}

void CDialogDial::InitClientDataByPhoneid(int phoneid)
{
    Enter(L"CDialogDial::InitClientDataByPhoneid");
    LoadNumber(vlqd::Data().GetPhoneInfoById(m_nTaskId, m_nPageStatus, phoneid), false);
}

void CDialogDial::LoadNumber(const QDPhoneBrief& phone, bool mayAutoDial)
{
    m_nCallState = kNoNumber;
    m_bSmsSent = false;
    ResetDialData();
    m_curPhone = phone;
    if (!m_curPhone.phonenum.empty())
        m_nCallState = kReady;
    UpdatePhoneInfo();
    SetButtonState();

    m_dialInfo = QDDialCountData {};
    if (m_nCallState == kReady)
        m_dialInfo = vlqd::Data().GetPhoneDialInfo(m_nTaskId, int(m_curPhone.phoneid), m_nPageStatus);
    UpdateDialInfo();

    m_templates = vlqd::Data().GetAllFollowTemplate();
    UpdateFollowTemplate();

    m_followRecords.clear();
    if (m_nCallState == kReady)
        m_followRecords = vlqd::Data().GetPhoneFollowInfo(m_nTaskId, int(m_curPhone.phoneid), m_nPageStatus);
    UpdateFollowInfo();
    UpdateRadioBtn();

    if (mayAutoDial && m_bAutoNext && m_nCallState == kReady)
        StartCall();
}

void CDialogDial::ResetDialData()
{
    m_bSaved = false;
    m_nCallDuration = 0;
    m_bInCall = false;
    if (m_stcSaved.GetSafeHwnd())
        vlqd::SetLabelText(m_stcSaved, kNotSaved);
}

// ---- what the page shows ------------------------------------------------------------------------

void CDialogDial::UpdatePhoneInfo()
{
    if (!m_stcClient.GetSafeHwnd())
        return;
    vlqd::SetLabelText(m_stcClient, vl::FormatW(L"客户姓名：%s", m_curPhone.username.c_str()));
    const std::wstring carrier = CarrierText(m_curPhone.channal);
    std::wstring phone;
    if (m_nShowFull) {
        phone = vl::FormatW(L"电话：%s %s %s %s", m_curPhone.phonenum.c_str(), m_curPhone.province.c_str(),
                        m_curPhone.city.c_str(), carrier.c_str());
    } else if (!m_curPhone.phonenum.empty()) {
        phone = vl::FormatW(L"电话：%s %s %s %s", MaskNumber(m_curPhone.phonenum).c_str(), m_curPhone.province.c_str(),
                        m_curPhone.city.c_str(), carrier.c_str());
    } else {
        phone = L"电话：";
    }
    vlqd::SetLabelText(m_stcPhone, phone);
    vlqd::SetLabelText(m_stcRemark, vl::FormatW(L"备注：%s", m_curPhone.description.c_str()));
}

void CDialogDial::UpdateDialInfo()
{
    if (!m_stcCount.GetSafeHwnd())
        return;
    vlqd::SetLabelText(m_stcCount,
                       vl::FormatW(L"接通/拨打次数：%d/%d", m_dialInfo.connecttime, m_dialInfo.dialedtime));
    const std::wstring& last = m_dialInfo.lastdialtime;
    vlqd::SetLabelText(m_stcLastContact,
                       last.empty() || last == L"null" ? std::wstring(L"最近联系：")
                                                       : vl::FormatW(L"最近联系：%s", last.c_str()));
}

void CDialogDial::UpdateFollowInfo()
{
    if (!m_listRecords.GetSafeHwnd())
        return;
    m_listRecords.DeleteAllItems();
    int row = 0;
    for (const QDFollowRecord& r : m_followRecords) {
        m_listRecords.InsertItem(row, r.dialedtime.c_str());
        m_listRecords.SetItemText(row, 1, r.username.c_str());
        m_listRecords.SetItemText(row, 2, StatusMark(r.dialedstatus).c_str());
        m_listRecords.SetItemText(row, 3, r.description.c_str());
        ++row;
    }
}

void CDialogDial::UpdateFollowTemplate()
{
    if (!m_cmbTemplate.GetSafeHwnd())
        return;
    m_cmbTemplate.ResetData();
    m_editDescription.SetWindowText(L"");
    if (m_templates.empty())
        return;
    m_cmbTemplate.AddItemIntoList(0, L"无", 0);
    LONG key = 1;
    for (const QDTemplateItem& t : m_templates)
        m_cmbTemplate.AddItemIntoList(key++, t.text.c_str(), 0);
    m_cmbTemplate.SetCurrentSelItem(0);
}

void CDialogDial::UpdateRadioBtn()
{
    for (auto& radio : m_radios)
        if (radio.GetSafeHwnd())
            radio.SetCheck(0);
    if (m_nPageStatus != EN_QD_PHONE_STATUS_HAVE_INTENTION)
        return;
    m_radios[4].SetCheck(1);
    for (auto& radio : m_radios)
        if (radio.GetSafeHwnd())
            radio.EnableWindow(FALSE);
}

void CDialogDial::SetButtonState()
{
    if (!m_btnStart.GetSafeHwnd())
        return;
    for (CButtonEx* b : {&m_btnStart, &m_btnCancel, &m_btnStop, &m_btnSendMsg, &m_btnRestart, &m_btnNext})
        b->ShowWindow(SW_HIDE);
    m_btnSave.ShowWindow(SW_SHOW);
    m_btnSave.EnableWindow(FALSE);

    const bool intention = m_nPageStatus == EN_QD_PHONE_STATUS_HAVE_INTENTION;
    auto showSmsAtSide = [this](BOOL enable) {
        m_btnSendMsg.MoveWindow(330, 71, 100, 48);
        m_btnSendMsg.EnableWindow(enable);
        m_btnSendMsg.ShowWindow(SW_SHOW);
    };
    switch (m_nCallState) {
    case kNoNumber:
    case kReady: {
        const BOOL ready = m_nCallState == kReady;
        m_btnStart.EnableWindow(ready);
        m_btnStart.ShowWindow(SW_SHOW);
        if (intention)
            showSmsAtSide(ready);
        vlqd::SetLabelText(m_stcStatus, L"空闲");
        break;
    }
    case kCalling:
        m_btnCancel.ShowWindow(SW_SHOW);
        vlqd::SetLabelText(m_stcStatus, L"正在呼叫...");
        break;
    case kTalking:
        m_btnStop.ShowWindow(SW_SHOW);
        vlqd::SetLabelText(m_stcStatus, L"通话中...");
        break;
    case kEnded:
        if (intention) {
            m_btnStart.EnableWindow(TRUE);
            m_btnStart.ShowWindow(SW_SHOW);
            showSmsAtSide(TRUE);
        } else {
            m_btnSendMsg.EnableWindow(TRUE);
            m_btnSendMsg.ShowWindow(SW_SHOW);
            m_btnRestart.ShowWindow(SW_SHOW);
            m_btnNext.ShowWindow(SW_SHOW);
        }
        m_btnSave.EnableWindow(!m_bSaved);
        vlqd::SetLabelText(m_stcStatus, vl::FormatW(L"通话结束  %s", Clock(m_nCallDuration).c_str()));
        break;
    default:
        break;
    }
    const BOOL idle = !(m_bCoolDown || m_nCallState == kNoNumber);
    m_btnStart.EnableWindow(idle && m_btnStart.IsWindowEnabled());
    m_btnRestart.EnableWindow(idle);
    m_btnNext.EnableWindow(idle);
    if (m_bSmsSent)
        m_btnSendMsg.EnableWindow(FALSE);
}

void CDialogDial::SetCoolDownCaptions(int countdown)
{
    if (countdown > 0) {
        m_btnStart.SetWindowText(vl::FormatW(L"开始呼叫(%d)", countdown).c_str());
        m_btnRestart.SetWindowText(vl::FormatW(L"重拨(%d)", countdown).c_str());
        m_btnNext.SetWindowText(vl::FormatW(L"呼叫下一个(%d)", countdown).c_str());
    } else {
        m_btnStart.SetWindowText(L"开始呼叫");
        m_btnRestart.SetWindowText(L"重拨");
        m_btnNext.SetWindowText(L"呼叫下一个");
    }
}

// ---- call actions -------------------------------------------------------------------------------

void CDialogDial::StartCall()
{
    ResetDialData();
    m_tDialStart = vlqd::WallClock().Seconds();
    m_btnStart.EnableWindow(FALSE);
    vlqd::Dialer().StartDial(m_curPhone.phonenum, m_nPageStatus);
}

void CDialogDial::OnBnClickedButtonStartCall()
{
    Enter(L"CDialogDial::OnBnClickedButtonStartCall");
    StartCall();
}

void CDialogDial::OnBnClickedButtonCancel()
{
    Enter(L"CDialogDial::OnBnClickedButtonCancel");
    vlqd::Dialer().CancelDial();
}

void CDialogDial::OnBnClickedButtonStopCall()
{
    Enter(L"CDialogDial::OnBnClickedButtonStopCall");
    vlqd::Dialer().HangUp();
}

void CDialogDial::OnBnClickedButtonRestartCall()
{
    Enter(L"CDialogDial::OnBnClickedButtonRestartCall");
    UpdateRadioBtn();
    m_btnRestart.EnableWindow(FALSE);
    m_btnNext.EnableWindow(FALSE);
    ResetDialData();
    StartCall();
}

void CDialogDial::OnBnClickedButtonNext()
{
    Enter(L"CDialogDial::OnBnClickedButtonNext");
    m_btnRestart.EnableWindow(FALSE);
    m_btnNext.EnableWindow(FALSE);
    if (SaveDialResult()) {
        m_bAutoNext = true;
        InitClientData();
    } else {
        Failed(L"CDialogDial::OnBnClickedButtonNext", 1);
        m_btnRestart.EnableWindow(TRUE);
        m_btnNext.EnableWindow(TRUE);
    }
}

void CDialogDial::OnBnClickedButtonSaveRecord()
{
    Enter(L"CDialogDial::OnBnClickedButtonSaveRecord");
    SaveDialResult();
}

void CDialogDial::OnBnClickedButtonSendMsg()
{
    Enter(L"CDialogDial::OnBnClickedButtonSendMsg");
    CDialogSendMsg dlg;
    dlg.SetClientInfo(m_curPhone.username, m_curPhone.phonenum);
    if (dlg.DoModal() == IDOK) {
        m_bSmsSent = true;
        SetButtonState();
    }
}

void CDialogDial::OnComboShowList()
{
    Enter(L"CDialogDial::OnComboShowList");
    m_cmbTemplate.PopDropDowList();
}

LRESULT CDialogDial::OnComboSelChanged(WPARAM, LPARAM)
{
    Enter(L"CDialogDial::OnComboSelChanged");
    const LONG key = m_cmbTemplate.GetCurrentSelItemData();
    if (key == 0)
        m_editDescription.SetWindowText(L"");
    else
        m_editDescription.SetWindowText(m_cmbTemplate.GetDescriptionByKey(key));
    return 0;
}

// ---- submission ---------------------------------------------------------------------------------

bool CDialogDial::SaveDialResult()
{
    Enter(L"CDialogDial::SaveDialResult");
    if (m_bSaved || m_nCallState != kEnded)
        return true;
    m_bSaved = true;
    m_btnSave.EnableWindow(FALSE);
    const auto [connect, result] = GetResultStatus();
    if (result == EN_QD_PHONE_STATUS_UNDIAL) {
        Failed(L"CDialogDial::SaveDialResult", 1);
        m_bSaved = false;
        m_btnSave.EnableWindow(TRUE);
        vlqd::MessageBox(L"请为本次呼叫选择跟进结果");
        return false;
    }
    CString description;
    m_editDescription.GetWindowText(description);
    std::wstring dialedtime = vlqd::FormatDateTime(vlqd::WallClock().LocalTime(m_tDialStart));
    std::wstring text(description.GetString());
    ST_QDCallResult record {};
    record.phoneid = m_curPhone.phoneid;
    record.taskid = ULONG(m_nTaskId);
    record.userid = vlqd::Data().GetUserId();
    record.orgid = vlqd::Data().GetOrgId();
    record.duration = ULONG(std::max(0, m_nCallDuration));
    record.connectstatus = ULONG(connect);
    record.callresult = ULONG(result);
    ResubmitEarlier();
    Submission& submission = m_submissions[record.phoneid];
    submission = Submission {record, dialedtime, text, m_nPageStatus, false};
    vlqd::SetLabelText(m_stcSaved, kSaved);
    m_nTimedPhone = record.phoneid;
    SetTimer(kTimerSubmit, kSubmitTimeoutMs, nullptr);
    if (!Submit(submission)) {
        // Nothing was sent: the result stays with the page, to be saved again.
        Failed(L"CDialogDial::SaveDialResult", 2);
        SendMessage(WM_QD_SET_DIALED_INFO_RESULT, WPARAM(record.phoneid), 0);
    }
    return true;
}

bool CDialogDial::Submit(Submission& submission)
{
    ST_QDCallResult record = submission.record;
    record.dialedtime = submission.dialedtime.data();
    record.description = submission.description.data();
    submission.failed = false;
    return vlqd::Data().SetDialedInfo(record, submission.status, m_hWnd);
}

void CDialogDial::ResubmitEarlier()
{
    for (auto& [phoneid, submission] : m_submissions)
        if (submission.failed && phoneid != m_curPhone.phoneid && !Submit(submission))
            submission.failed = true;
}

void CDialogDial::ResultFailed(ULONG phoneid)
{
    auto it = m_submissions.find(phoneid);
    if (it != m_submissions.end())
        it->second.failed = true;
}

LRESULT CDialogDial::OnSetDialedInfoResult(WPARAM wParam, LPARAM lParam)
{
    Enter(L"CDialogDial::OnSetDialedInfoResult");
    const ULONG phoneid = ULONG(wParam);
    if (phoneid == m_nTimedPhone) {
        KillTimer(kTimerSubmit);
        m_nTimedPhone = 0;
    }
    // The answer of an earlier number (Next moved on while it was out) is that number's alone.
    const bool shown = phoneid == m_curPhone.phoneid;
    if (lParam == 1) {
        m_submissions.erase(phoneid);
        // Also an answer that came after the time-out: the result is with the service.
        if (shown) {
            m_bSaved = true;
            vlqd::SetLabelText(m_stcSaved, kSaved);
            if (m_nCallState == kEnded)
                m_btnSave.EnableWindow(FALSE);
        }
        CWnd* parent = GetParent();
        if (parent && parent->GetSafeHwnd()) {
            if (m_nPageStatus == EN_QD_PHONE_STATUS_UNDIAL) {
                parent->PostMessage(WM_QD_UPDATE_TASK_RANK + EN_QD_RANK_TARGET_DIALED_NUM, 0, 0);
                parent->PostMessage(WM_QD_UPDATE_TASK_PROGRESS, 0, 0);
            } else {
                parent->PostMessage(WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT, 0, 0);
            }
        }
        return 0;
    }
    Failed(L"CDialogDial::OnSetDialedInfoResult", 1);
    ResultFailed(phoneid);
    if (shown) {
        m_bSaved = false;
        vlqd::SetLabelText(m_stcSaved, kNotSaved);
        SetButtonState();
    }
    vlqd::MessageBox(L"呼叫跟进结果提交失败，请确认网络连接正常");
    return 0;
}

// ---- the dial flow's messages and the timers ----------------------------------------------------

LRESULT CDialogDial::OnDialUpdateState(WPARAM, LPARAM lParam)
{
    Enter(L"CDialogDial::OnDialUpdateState");
    m_nCallState = int(lParam);
    if (m_nCallState == kTalking) {
        m_bInCall = true;
        m_tConnect = vlqd::WallClock().Seconds();
        SetTimer(kTimerCallClock, 1000, nullptr);
        vlqd::Data().SetPhoneIsConnected(m_nTaskId, int(m_curPhone.phoneid), m_nPageStatus);
    } else if (m_nCallState == kEnded) {
        if (m_bInCall) {
            m_tEnd = vlqd::WallClock().Seconds();
            m_nCallDuration = int(m_tEnd - m_tConnect);
            KillTimer(kTimerCallClock);
        }
        m_bCoolDown = true;
        m_nCountdown = kCoolDownSeconds;
        SetTimer(kTimerCoolDown, 1000, nullptr);
    }
    SetButtonState();
    return 0;
}

LRESULT CDialogDial::OnDialErrorMsg(WPARAM, LPARAM lParam)
{
    Enter(L"CDialogDial::OnDialErrorMsg");
    auto* record = reinterpret_cast<QDDialErrorMsg*>(lParam);
    if (!record) {
        Failed(L"CDialogDial::OnDialErrorMsg", 1);
        return 0;
    }
    const std::wstring text = record->text;
    delete record;
    if (m_bInCall)
        KillTimer(kTimerCallClock);
    m_nCallState = kEnded;
    SetButtonState();
    vlqd::MessageBox(text);
    return 0;
}

void CDialogDial::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case kTimerCallClock:
        if (m_bInCall)
            vlqd::SetLabelText(m_stcStatus,
                               vl::FormatW(L"通话中...%s", Clock(vlqd::WallClock().Seconds() - m_tConnect).c_str()));
        break;
    case kTimerCoolDown:
        --m_nCountdown;
        if (m_nCountdown > 0) {
            SetCoolDownCaptions(m_nCountdown);
        } else {
            KillTimer(kTimerCoolDown);
            m_bCoolDown = false;
            SetCoolDownCaptions(0);
            SetButtonState();
        }
        break;
    case kTimerSubmit: {
        KillTimer(kTimerSubmit);
        Failed(L"CDialogDial::OnTimer", 2);
        // The answer may still come; until then the user may save again, and the result of a
        // number the page has left goes again with the next submission.
        const ULONG phoneid = m_nTimedPhone;
        m_nTimedPhone = 0;
        ResultFailed(phoneid);
        if (phoneid == m_curPhone.phoneid) {
            m_bSaved = false;
            vlqd::SetLabelText(m_stcSaved, kNotSaved);
            SetButtonState();
        }
        vlqd::MessageBox(L"呼叫跟进结果提交超时，请确认网络连接正常");
        break;
    }
    default:
        CDialog::OnTimer(nIDEvent);
        break;
    }
}

// ---- the task data's notices --------------------------------------------------------------------

LRESULT CDialogDial::OnUpdatePhoneInfo(WPARAM, LPARAM)
{
    Enter(L"CDialogDial::OnUpdatePhoneInfo");
    InitClientData();
    return 0;
}

LRESULT CDialogDial::OnUpdatePhoneDialInfo(WPARAM, LPARAM)
{
    Enter(L"CDialogDial::OnUpdatePhoneDialInfo");
    m_dialInfo = vlqd::Data().GetPhoneDialInfo(m_nTaskId, int(m_curPhone.phoneid), m_nPageStatus);
    UpdateDialInfo();
    return 0;
}

LRESULT CDialogDial::OnUpdatePhoneFollowInfo(WPARAM, LPARAM)
{
    Enter(L"CDialogDial::OnUpdatePhoneFollowInfo");
    m_followRecords = vlqd::Data().GetPhoneFollowInfo(m_nTaskId, int(m_curPhone.phoneid), m_nPageStatus);
    UpdateFollowInfo();
    return 0;
}

LRESULT CDialogDial::OnUpdateFollowTemplate(WPARAM, LPARAM)
{
    Enter(L"CDialogDial::OnUpdateFollowTemplate");
    m_templates = vlqd::Data().GetAllFollowTemplate();
    UpdateFollowTemplate();
    return 0;
}

} // namespace vlqd
