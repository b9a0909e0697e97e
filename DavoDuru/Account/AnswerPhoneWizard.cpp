/*
 * Runs a three-page dialog that verifies and stores an answer phone. OpenAnswerPhoneWizard starts
 * a thread whose InitInstance shows the dialog modally; the thread's m_pPhone is the record that
 * the steps fill in. CheckNumber parses the typed number into that record, page 2 requests a code,
 * CheckCode submits it, and an accepted code leads to SaveSeatPhone, whose outcome comes back
 * through OnRouterMsg. Each request blocks in a modal wait that its answer handler closes. When
 * the dialog ends, the thread posts result and record to the requester, and ExitInstance takes the
 * wizard out of the mutex-guarded registry.
 */
#include "AnswerPhoneWizard.h"

#include "AccountConversions.h"
#include "AccountDialogsResource.h"
#include "MainFrameDlg.h"
#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "SetupPageBase.h"
#include "ShellHooks.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"
#include "WaitWnd.h"
#include "WebApi.h"

#include "FrameBackground.h"
#include "SkinResource.h"
#include "SkinResourceManager.h"
#include "com/runtime.h"
#include "kxhelp/SOperation.h"
#include "win/codepage.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace shell {

namespace {

// The number edit holds at most what a seat phone's number array can carry.
constexpr int kNumberLimit = 63;
// An upper bound only: CheckCode turns away a code of 7 or more characters without a request,
// while a shorter one still goes to the web API.
constexpr int kCodeLength = 6;
constexpr int kCountdownSeconds = 180;
// Two timers start together on page 2. kTimerTick fires each second and counts down in the button
// caption; kTimerCodeTime is one 180 * 1000 = 180000 ms shot that ends the countdown if no
// successful answer has cancelled it by then.
constexpr UINT_PTR kTimerCodeTime = 1;
constexpr UINT_PTR kTimerTick = 2;
const wchar_t kGetCode[] = L"获取确认码";

int Box(CWnd* owner, const std::wstring& text, UINT type, int height = 151)
{
    return ShowSystemTip(text, type, 340, height, owner);
}

IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

// Window handles carry at most 32 significant bits, even in a 64-bit process, so the cut to UINT
// still identifies the window. SaveSeatPhone sends this value with the request and OnRouterMsg
// compares it with the answer.
UINT Cookie(HWND hwnd)
{
    return UINT(reinterpret_cast<uintptr_t>(hwnd));
}

// Turns a null part into an empty string, so FitsSeatPhone can measure parts that the parser left
// unset.
std::wstring Text(LPCWSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

// Whether every part fits its array in a seat-phone record, terminator included.
bool FitsSeatPhone(const VLPhoneInfo& info)
{
    // Strictly less leaves room for the terminator: up to 15 characters for country code, area
    // code and extension, up to 63 for the number.
    return Text(info.pCountryCode).size() < 16 && Text(info.pAreacode).size() < 16 &&
           Text(info.pPhoneNumber).size() < 64 && Text(info.pExtention).size() < 16;
}

// A number whose type cannot be determined counts as not foreign, so ShownNumber then falls back
// to the area code form.
bool IsForeign(const tagPhoneInfoNode& phone)
{
    emPHONE_NUMBER_TYPE type {};
    return GetPhoneNodeType(phone, type) && type == eForeignPhone;
}

// The number as the user reads it back: a foreign number without area code as "00" + country
// code + number, else area code + number (+ extension when asked).
std::wstring ShownNumber(const tagPhoneInfoNode& phone, bool withExtension)
{
    // Country code 1 with number 2125550100 and no area code gives 0012125550100; an extension is
    // left out on this path even when asked for. Area code 0755 with number 26888888 takes the
    // other path and gives 075526888888.
    if (phone.strAreaCode.empty() && !phone.strCountryCode.empty() && IsForeign(phone))
        return L"00" + phone.strCountryCode + phone.strPhoneNumber;
    return phone.strAreaCode + phone.strPhoneNumber + (withExtension ? phone.strExtention : std::wstring());
}

void PaintWhite(CWnd* wnd, CDC* dc, COLORREF color)
{
    CRect client;
    wnd->GetClientRect(&client);
    dc->FillSolidRect(&client, color);
}

// ---- wait windows ----
// While a request is out, a wait window keyed by the window that gets the answer runs
// modally; the answer's handler closes it.
void BeginWait(CWnd* owner, const wchar_t* text)
{
    // DoModal pumps messages, so the answer's handler runs while this call is still on the stack.
    // Callers therefore set up their state and buttons before they call it, and do nothing
    // afterwards.
    CWaitAnimateCtrl wait(owner, owner->GetSafeHwnd(), text);
    wait.DoModal();
}

void EndWait(HWND key)
{
    CloseWaitAnimate(key);
}

// ---- registry ----

struct tagValidatePhoneThreadItem {
    // One entry per started wizard. The thread pointer is not owned here: the entry is taken out
    // in the thread's ExitInstance, before MFC deletes the thread object.
    int nWizardId = 0;
    int nKind = 0;
    HWND hRequester = nullptr;
    CValidatePhoneWinThread* pThread = nullptr;
};

// Guards the list and g_nNextWizardId. It is not recursive, so code that holds it must not call
// another registry function that locks it again.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::list<tagValidatePhoneThreadItem>& Registry()
{
    // Allocated on first use and never freed, so static destruction at process exit does not tear
    // the list down under a wizard thread that is still ending.
    static auto* items = new std::list<tagValidatePhoneThreadItem>();
    return *items;
}

// Incremented before use under the registry lock, so the first wizard gets 1 and 0 remains the
// value of a thread that has no id yet.
int g_nNextWizardId = 0;

// Null while the thread has not yet set m_pMainWnd, while the dialog has no window, and after the
// dialog has ended; callers must expect all three.
HWND MainWindowOf(const tagValidatePhoneThreadItem& item)
{
    CWnd* main = item.pThread ? item.pThread->m_pMainWnd : nullptr;
    return main ? main->GetSafeHwnd() : nullptr;
}

// Stateless adapter from the shell's service interface to the free functions below. The shell::
// qualifier in both bodies is needed: an unqualified call would find the member of the same name
// first, not the free function.
class CAnswerPhoneWizards : public shell::IAnswerPhoneWizards {
public:
    void OpenAnswerPhoneWizard(int kind, HWND requester, const tagPhoneInfoNode* phone) override
    {
        shell::OpenAnswerPhoneWizard(kind, requester, phone);
    }
    void CloseAllAnswerPhoneWizards() override { shell::CloseAllAnswerPhoneWizards(); }
};

} // namespace

// ==== page 1: number and kind ====

BEGIN_MESSAGE_MAP(CSetCallInPhonePage1, CDialog)
    ON_BN_CLICKED(IDC_SCP_KIND, OnKindClicked)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSetCallInPhonePage1::CSetCallInPhonePage1(CWnd* parent) : CDialog(IDD_SETCALLINPHONE_PAGE1, parent) {}
CSetCallInPhonePage1::~CSetCallInPhonePage1() = default;

BOOL CSetCallInPhonePage1::Create(CWnd* parent)
{
    return CDialog::Create(IDD_SETCALLINPHONE_PAGE1, parent);
}

BOOL CSetCallInPhonePage1::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stcNumberLabel.SubclassDlgItem(IDC_SCP_NUMBER_LABEL, this);
    m_stcKindLabel.SubclassDlgItem(IDC_SCP_KIND_LABEL, this);
    for (CStaticEx* label : {&m_stcNumberLabel, &m_stcKindLabel})
        label->SetBkgndModeTrans(TRUE);
    // The chooser reports clicks to this page, where OnKindClicked opens its list; the wizard
    // reads the chosen kind back as window text.
    m_cmbKind.SubclassDlgItem(IDC_SCP_KIND, this);
    m_cmbKind.SetNotifyWnd(m_hWnd);
    m_edtNumber.SubclassDlgItem(IDC_SCP_NUMBER, this);
    m_edtNumber.EnableNumberMode(TRUE);
    // Number mode is widened by the separators a user may type, as in 0755-26888888 or a leading
    // +. Taking the text apart is left to AnalyzePhone in CheckNumber.
    for (wchar_t c : {L' ', L'-', L'+'})
        m_edtNumber.SetRangeLimitText(UINT(c), UINT(c), CEditLimitText::eAcceptChar);
    m_edtNumber.LimitText(kNumberLimit);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtNumber);
    return TRUE;
}

void CSetCallInPhonePage1::OnKindClicked()
{
    // An empty list is not dropped down. That is the case when FillNumberPage got no kinds and put
    // only the phone's own description into the box.
    if (m_cmbKind.GetAllCout() > 0)
        m_cmbKind.PopDropDowList();
}

HBRUSH CSetCallInPhonePage1::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(RGB(255, 255, 255));
        // A stock brush belongs to the system, so it can be returned on each call and needs no
        // deletion.
        return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CSetCallInPhonePage1::OnEraseBkgnd(CDC* dc)
{
    PaintWhite(this, dc, RGB(255, 255, 255));
    return TRUE;
}

// ==== page 2: confirmation code ====

BEGIN_MESSAGE_MAP(CSetCallInPhonePage2, CDialog)
    ON_BN_CLICKED(IDC_SCP_GETCODE, OnGetCode)
    ON_WM_TIMER()
    ON_MESSAGE(WM_WEBAPIRESULT, OnWebApiResult)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSetCallInPhonePage2::CSetCallInPhonePage2(CWnd* parent) : CDialog(IDD_SETCALLINPHONE_PAGE2, parent) {}
CSetCallInPhonePage2::~CSetCallInPhonePage2() = default;

BOOL CSetCallInPhonePage2::Create(CWnd* parent)
{
    return CDialog::Create(IDD_SETCALLINPHONE_PAGE2, parent);
}

BOOL CSetCallInPhonePage2::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stcAnswerLabel.SubclassDlgItem(IDC_SCP_ANSWER_LABEL, this);
    m_stcCodeLabel.SubclassDlgItem(IDC_SCP_CODE_LABEL, this);
    for (CStaticEx* label : {&m_stcAnswerLabel, &m_stcCodeLabel})
        label->SetBkgndModeTrans(TRUE);
    m_edtShowNumber.SubclassDlgItem(IDC_SCP_SHOWNUMBER, this);
    m_edtShowNumber.LimitText(kNumberLimit);
    m_edtCode.SubclassDlgItem(IDC_SCP_CODE, this);
    m_btnGetCode.SubclassDlgItem(IDC_SCP_GETCODE, this);
    CSkinResourceManager::SkinControl(eSRT_Button, &m_btnGetCode);
    // The get-code button must be subclassed and in its starting state by now, because the code
    // edit takes the opposite of it.
    SyncCodeEdit();
    return TRUE;
}

void CSetCallInPhonePage2::SyncCodeEdit()
{
    // Both controls must exist first: PreTranslateMessage calls this for the messages it passes
    // on, whether or not OnInitDialog has attached them yet.
    if (::IsWindow(m_edtCode.GetSafeHwnd()) && ::IsWindow(m_btnGetCode.GetSafeHwnd()))
        m_edtCode.EnableWindow(!m_btnGetCode.IsWindowEnabled());
}

BOOL CSetCallInPhonePage2::PreTranslateMessage(MSG* msg)
{
    // Enter, Escape and Space are swallowed for the page and its children. This keeps the keyboard
    // from pressing the get-code button or closing a dialog, and keeps spaces out of the code.
    if (msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE) &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)))
        return TRUE;
    // Bringing the edit in line with the button on each message that passes means that a change of
    // the button's state made elsewhere is picked up as well.
    SyncCodeEdit();
    return CDialog::PreTranslateMessage(msg);
}

void CSetCallInPhonePage2::NotifyWizard(WPARAM ended)
{
    // Sent rather than posted, so the wizard's Previous button has changed before the caller goes
    // on, in OnGetCode before the modal wait begins.
    if (CWnd* wizard = GetParent())
        wizard->SendMessage(WM_CODECOUNTDOWN, ended, 0);
}

void CSetCallInPhonePage2::OnGetCode()
{
    CString number;
    m_edtShowNumber.GetWindowText(number);
    if (number.IsEmpty()) {
        Box(this, L"请输入有效的话机号码\r\n格式要求:（手机 11 位，固话 区号 + 号码 大于等于 11 位）！", 0x40);
        return;
    }
    auto request = std::make_unique<tagWebApiRequest>();
    request->nRequestId = NextWebApiRequestId();
    request->nType = eWebApi_SendCode;
    request->hWnd = m_hWnd;
    request->strPhoneNo = vl::WideToUtf8(number.GetString());
    // On failure the unique_ptr still owns the request and frees it, and no timer or button has
    // been touched, so the user can simply try again.
    if (!PostWebApiRequest(request.get())) {
        Box(this, L"获取确认码失败！", 0x40);
        return;
    }
    request.release(); // the answer's receiver deletes it
    SetTimer(kTimerCodeTime, kCountdownSeconds * 1000, nullptr);
    SetTimer(kTimerTick, 1000, nullptr);
    // The order matters: SyncCodeEdit derives the code edit from this button, so the button goes
    // off first. The wait comes last because it blocks until the answer, and the handler of that
    // answer expects the countdown to be running already.
    m_btnGetCode.EnableWindow(FALSE);
    m_nCountdown = kCountdownSeconds;
    SyncCodeEdit();
    NotifyWizard(0);
    BeginWait(this, L"请等待");
}

// Takes ownership of the answered request, so it is freed on every return. The wait is closed
// before a message box opens, otherwise the box would come up with the modal wait still in place.
LRESULT CSetCallInPhonePage2::OnWebApiResult(WPARAM, LPARAM lParam)
{
    std::unique_ptr<tagWebApiRequest> request = TakeWebApiAnswer(lParam);
    if (!request || request->nType != eWebApi_SendCode)
        return 0;
    EndWait(m_hWnd);
    if (request->strRetCode == L"000000" || request->strRetCode == L"011000") {
        // Sent: the code's own time ends with the countdown.
        KillTimer(kTimerCodeTime);
        Box(this, L"确认码已发送，请注意查收！", 0x40);
    } else {
        // A failed request gives the button back at once, locks the code edit and, through
        // NotifyWizard, lets the user go back to correct the number.
        StopCountdown();
        Box(this, request->strRetMsg, 0x40);
    }
    return 0;
}

void CSetCallInPhonePage2::StopCountdown()
{
    m_btnGetCode.EnableWindow(TRUE);
    KillTimer(kTimerCodeTime);
    KillTimer(kTimerTick);
    m_btnGetCode.SetWindowText(kGetCode);
    // Read before the counter is cleared, so the wizard hears only about a countdown cut short
    // here. On the last tick the counter is already 0, this is false, and OnTimer sends the notice
    // itself.
    const bool running = m_nCountdown > 0;
    m_nCountdown = 0;
    SyncCodeEdit();
    if (running)
        NotifyWizard(1);
}

void CSetCallInPhonePage2::OnTimer(UINT_PTR id)
{
    if (id == kTimerCodeTime) {
        StopCountdown();
    } else if (id == kTimerTick) {
        CString caption;
        // Shows the value before it is lowered: the first tick displays 180 and leaves 179, the
        // 180th displays 1, reaches 0 and ends the countdown, about 180 seconds after the start.
        caption.Format(L"获取确认码(%d)", m_nCountdown);
        m_btnGetCode.SetWindowText(caption);
        if (--m_nCountdown <= 0) {
            StopCountdown();
            NotifyWizard(1);
        }
    } else {
        CDialog::OnTimer(id);
    }
}

HBRUSH CSetCallInPhonePage2::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // Windows sends CTLCOLOR_STATIC for read-only and disabled edits too. The number display is
    // left out here, so it gets the default colours and not the white of the labels.
    if (ctlColor == CTLCOLOR_STATIC && wnd != &m_edtShowNumber) {
        dc->SetBkColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CSetCallInPhonePage2::OnEraseBkgnd(CDC* dc)
{
    PaintWhite(this, dc, RGB(255, 255, 255));
    return TRUE;
}

// ==== page 3: outcome ====

BEGIN_MESSAGE_MAP(CSetCallInPhonePage3, CDialog)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSetCallInPhonePage3::CSetCallInPhonePage3(CWnd* parent) : CDialog(IDD_SETCALLINPHONE_PAGE3, parent) {}
CSetCallInPhonePage3::~CSetCallInPhonePage3() = default;

BOOL CSetCallInPhonePage3::Create(CWnd* parent)
{
    return CDialog::Create(IDD_SETCALLINPHONE_PAGE3, parent);
}

BOOL CSetCallInPhonePage3::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stcResult1.SubclassDlgItem(IDC_SCP_RESULT1, this);
    m_stcResult2.SubclassDlgItem(IDC_SCP_RESULT2, this);
    for (CStaticEx* text : {&m_stcResult1, &m_stcResult2})
        text->SetBkgndModeTrans(TRUE);
    return TRUE;
}

HBRUSH CSetCallInPhonePage3::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CSetCallInPhonePage3::OnEraseBkgnd(CDC* dc)
{
    PaintWhite(this, dc, RGB(255, 255, 255));
    return TRUE;
}

// ==== the wizard ====

BEGIN_MESSAGE_MAP(CSetCallInPhone, CDialog)
    ON_WM_SIZE()
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_SCP_NEXT, OnNext)
    ON_BN_CLICKED(IDC_SCP_PREVIOUS, OnPrevious)
    ON_BN_CLICKED(IDC_SCP_FINISH, OnFinish)
    ON_BN_CLICKED(IDC_SCP_CANCEL, OnCancel)
    ON_MESSAGE(WM_CODECOUNTDOWN, OnCodeCountdown)
    ON_MESSAGE(WM_WEBAPIRESULT, OnWebApiResult)
    ON_MESSAGE(WM_CLOSEVALIDATEPHONE, OnCloseWizard)
END_MESSAGE_MAP()

CSetCallInPhone::CSetCallInPhone(CValidatePhoneWinThread* thread, CWnd* parent)
    : CDialog(IDD_SETCALLINPHONE, parent), m_pThread(thread)
{
    // Tells the router which observer this is. Registration itself waits until OnInitDialog, when
    // the pages and buttons that OnRouterMsg touches exist.
    m_nObserverKind = eObserver_SetCallInPhone;
    m_brBkgnd.CreateSolidBrush(m_crBkgnd);
}

CSetCallInPhone::~CSetCallInPhone()
{
    // The wizard lives on the stack of InitInstance, so the router must drop its pointer before
    // that frame is gone.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
}

// 0 without a thread, which matches neither eAnswerPhoneAdd nor eAnswerPhoneModify.
int CSetCallInPhone::GetKind() const
{
    return m_pThread ? m_pThread->m_nKind : 0;
}

// Borrowed: the thread owns the record and gives it up only after the dialog has been destroyed,
// so the pointer must not be kept beyond the wizard.
const tagPhoneInfoNode* CSetCallInPhone::GetPhone() const
{
    return m_pThread ? m_pThread->m_pPhone.get() : nullptr;
}

BOOL CSetCallInPhone::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stepTip.SubclassDlgItem(IDC_SCP_STEPTIP, this);
    m_stepTip.SetValidateStep(eValidateStep1);
    // The pages are child windows and need the wizard's own window. All three are made before
    // FillNumberPage and Layout, which write to their controls and place them.
    m_page1.Create(this);
    m_page2.Create(this);
    m_page3.Create(this);
    struct {
        CButtonEx* button;
        UINT id;
    } buttons[] = {{&m_btnPrevious, IDC_SCP_PREVIOUS}, {&m_btnNext, IDC_SCP_NEXT},
                   {&m_btnCancel, IDC_SCP_CANCEL},     {&m_btnFinish, IDC_SCP_FINISH}};
    for (auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        if (b.button == &m_btnPrevious)
            b.button->EnableTranspanrentBkgnd(TRUE);
        else
            b.button->SetBkgndColor(RGB(4, 144, 205));
        CSkinResourceManager::SkinControl(eSRT_Button, b.button);
    }
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    m_nStep = 0;
    FillNumberPage();
    // When the agent reports a single seat phone and the one being changed is a mobile, its kind
    // is fixed and only the number can be edited.
    if (GetKind() == eAnswerPhoneModify && GetPhone() && CVLServiceMAgent::GetInstance()->HasSingleSeatPhone() &&
        GetPhone()->nPhoneType == eSYSTEM_PType_MobilePhone)
        m_page1.m_cmbKind.EnableWindow(FALSE);
    Layout();
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    CenterWindow(GetDesktopWindow());
    return TRUE;
}

void CSetCallInPhone::FillNumberPage()
{
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    const tagPhoneInfoNode* phone = GetPhone();
    const bool modify = GetKind() == eAnswerPhoneModify && phone;
    std::vector<std::wstring> kinds;
    if (modify)
        agent->GetEditablePhoneTypes(kinds, phone->nPhoneType);
    else
        agent->GetAddablePhoneTypes(kinds);
    CComboBoxExx& chooser = m_page1.m_cmbKind;
    chooser.ResetData();
    for (size_t i = 0; i < kinds.size(); ++i)
        chooser.AddItemIntoList(LONG(i), kinds[i].c_str(), 0);
    // The first kind is the default. When modifying, the phone's own kind replaces it if the list
    // has it; if the list has other kinds only, the first one stays selected.
    if (!kinds.empty())
        chooser.SetCurrentSelItem(0);
    if (!modify)
        return;
    const std::wstring own = CPhoneHelper::GetPhoneDescriptionByType(phone->nPhoneType);
    auto it = std::find(kinds.begin(), kinds.end(), own);
    if (it != kinds.end())
        chooser.SetCurrentSelItem(int(it - kinds.begin()));
    else if (kinds.empty())
        chooser.SetWindowTextW(own.c_str());
    m_page1.m_edtNumber.SetWindowText(ShownNumber(*phone, false).c_str());
}

std::wstring CSetCallInPhone::NumberText(bool withExtension) const
{
    const tagPhoneInfoNode* phone = GetPhone();
    return phone ? ShownNumber(*phone, withExtension) : std::wstring();
}

// Validates from the cheapest check to the last: parse, kind, match of kind and number, then
// duplicates. Each refusal shows a box and stays on page 1; only passing them all opens page 2.
void CSetCallInPhone::CheckNumber()
{
    tagPhoneInfoNode* phone = m_pThread ? m_pThread->m_pPhone.get() : nullptr;
    if (!phone)
        return;
    CString typed;
    m_page1.m_edtNumber.GetWindowText(typed);
    const std::wstring areaCode = CVLServiceMAgent::GetInstance()->GetAreaCode();
    vlpf::CPhoneInfo info;
    emPHONE_NUMBER_TYPE numberClass {};
    // GetPhoneType runs only after AnalyzePhone has succeeded, because it works on the parts that
    // AnalyzePhone filled in.
    const bool analysed =
        CPhoneHelper::AnalyzePhone(typed.GetString(), areaCode, eAddNewAnswerPhoneNumber, info.get()) &&
        CPhoneHelper::GetPhoneType(info.get(), numberClass);
    // A number whose parts would not fit the seat-phone record is no number here either.
    if (!analysed || !FitsSeatPhone(*info)) {
        Box(this,
            L"请输入有效的电话号码！\n\n手机格式：13912345678\n\n固话格式：区号-号码\n\n例如：0755-26888888！",
            0x40, 200);
        return;
    }
    CString kindText;
    m_page1.m_cmbKind.GetWindowText(kindText);
    const int kind = CPhoneHelper::GetPhoneTypeByString(kindText.GetString());
    if (kind < 0) {
        Box(this, L"请选择话机类型", 0x30);
        return;
    }
    // The mobile kind and a Chinese mobile number must go together; this test and the next cover
    // the two mismatches. A foreign number is not eChineMobile, so it is refused as a mobile and
    // can pass under the other kinds.
    if (kind == eSYSTEM_PType_MobilePhone && numberClass != eChineMobile) {
        Box(this, L"请输入正确的手机号码！", 0x30);
        return;
    }
    if (kind != eSYSTEM_PType_MobilePhone && numberClass == eChineMobile) {
        Box(this, L"请输入正确的固定电话号码！", 0x30);
        return;
    }
    // The typed number goes into the thread's own copy, not the requester's record. It has to be
    // there before the lookup below, because FindSeatPhone searches by this record.
    phone->nPhoneType = kind;
    VLPhoneInfoToPhoneInfoNode(info.get(), phone);
    // Only a mobile kind can go on receiving the SMS messages, so turning such a phone into
    // another kind needs a Yes; SaveSeatPhone then clears the flag in what it sends.
    if (phone->bUPSMessageRecver && kind != eSYSTEM_PType_MobilePhone &&
        Box(this, L"您确认要修改接听话机？您需要重新设置短信接收手机", 0x34) != IDYES)
        return;
    tagVLALayerPhoneNode existing {};
    if (CVLServiceMAgent::GetInstance()->FindSeatPhone(*phone, existing)) {
        Box(this, L"该号码已存在，请确认！", 0x30);
        return;
    }
    m_page2.m_edtShowNumber.SetWindowText(NumberText(true).c_str());
    GoToStep(1);
}

// An empty code only brings a prompt. A code that is too long, or a request that cannot be posted,
// sets result 1 and leaves the user on page 2 to try again.
void CSetCallInPhone::CheckCode()
{
    CString code;
    m_page2.m_edtCode.GetWindowText(code);
    if (code.IsEmpty()) {
        Box(this, L"请输入确认码！", 0x40);
        return;
    }
    const tagPhoneInfoNode* phone = GetPhone();
    if (code.GetLength() > kCodeLength || !phone) {
        Box(this, L"确认码错误！", 0x40);
        SetResult(1);
        EnableButtons();
        return;
    }
    std::wstring shown;
    CPhoneHelper::ShowPhoneNumber(phone, shown, eToTelrecords);
    auto request = std::make_unique<tagWebApiRequest>();
    request->nRequestId = NextWebApiRequestId();
    request->nType = eWebApi_CheckCode;
    request->hWnd = m_hWnd;
    request->strPhoneNo = vl::WideToUtf8(shown);
    request->strValidateCode = vl::WideToUtf8(code.GetString());
    if (!PostWebApiRequest(request.get())) {
        Box(this, L"确认码错误！", 0x40);
        SetResult(1);
        EnableButtons();
        Layout();
        return;
    }
    request.release(); // the answer's receiver deletes it
    // Keeps a second check or a step change from starting while this one is out. The handlers that
    // receive the outcome turn the buttons on again through EnableButtons.
    for (CButtonEx* b : {&m_btnPrevious, &m_btnNext, &m_btnFinish})
        b->EnableWindow(FALSE);
    BeginWait(this, L"验证确认码");
}

LRESULT CSetCallInPhone::OnWebApiResult(WPARAM, LPARAM lParam)
{
    // The answer's type is checked because both dialogs use the same message; here only a code
    // check counts. Any return code but 000000 is a failure and leaves the wizard on page 2.
    std::unique_ptr<tagWebApiRequest> request = TakeWebApiAnswer(lParam);
    if (!request || request->nType != eWebApi_CheckCode || !Utility())
        return 0;
    EndWait(m_hWnd);
    if (request->strRetCode != L"000000") {
        SetResult(1);
        EnableButtons();
        Layout();
        Box(this, request->strRetMsg, 0x40);
        return 0;
    }
    SaveSeatPhone();
    return 0;
}

// Copies the confirmed record into a fixed-size node and asks the service to add or modify it.
// Success of the call only means that the request is under way; the real outcome arrives in
// OnRouterMsg.
void CSetCallInPhone::SaveSeatPhone()
{
    tagPhoneInfoNode* phone = m_pThread ? m_pThread->m_pPhone.get() : nullptr;
    if (!phone)
        return;
    const bool add = GetKind() == eAnswerPhoneAdd;
    // FIXME: the flag only says this client saw the code accepted; the server must check the
    // code itself and never trust it.
    phone->bValidation = 1;
    phone->bIsAnswerPhone = 1;
    // A new phone starts out bound; a modified one keeps the binding it had, and FillResultPage
    // words its message by that.
    if (add)
        phone->bBind = 1;
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    tagVLALayerPhoneNode node {};
    node.llOrgId = agent->GetIdentify();
    node.llUserId = agent->GetUserId();
    // A new record has no key yet and goes out with 0; a modification names the stored record by
    // its key.
    node.llMainKeyId = add ? 0 : phone->lPhoneMainKeyId;
    node.nType = phone->nPhoneType;
    CopyText(node.TCountryCode, phone->strCountryCode.c_str());
    CopyText(node.TAreaCode, phone->strAreaCode.c_str());
    CopyText(node.TPhoneNumber, phone->strPhoneNumber.c_str());
    CopyText(node.TExtention, phone->strExtention.c_str());
    CopyText(node.TShowNumber, phone->strShowNumber.c_str());
    // Comparing with 0 first turns each set flag into 1. A bare cast to BYTE keeps only the low 8
    // bits, so a flag value of 256 would become 0.
    node.bBind = BYTE(phone->bBind != 0);
    node.bValidation = BYTE(phone->bValidation != 0);
    node.bIsHardSeatPhone = BYTE(phone->bIsHardSeatPhone != 0);
    node.bIsAnswerPhone = BYTE(phone->bIsAnswerPhone != 0);
    node.bUPSMessageRecver = BYTE(phone->bUPSMessageRecver != 0);
    if (!add && phone->nPhoneType != eSYSTEM_PType_MobilePhone)
        node.bUPSMessageRecver = 0;
    // S_FALSE serves as the failure mark: a thrown COM error is logged and mapped to it, and a
    // call that itself returns S_FALSE is treated the same way.
    HRESULT hr = S_FALSE;
    try {
        IVLAuthUtility* utility = Utility();
        hr = add ? ThrowIfFailed(utility->AddSeatPhone(&node, Cookie(m_hWnd)))
                 : ThrowIfFailed(utility->ModifySeatPhone(&node, Cookie(m_hWnd)));
    } catch (const _com_error& e) {
        AppLogWriteF(L"[Velmor]%s seat phone failed: 0x%08X", add ? L"add" : L"modify", unsigned(e.Error()));
        hr = S_FALSE;
    }
    if (hr == S_FALSE) {
        Box(this, add ? L"增加接听话机失败！" : L"修改接听话机失败！", 0x40);
        SetResult(1);
        EnableButtons();
        Layout();
        return;
    }
    BeginWait(this, L"更新信息");
}

void CSetCallInPhone::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg || (msg->nType != eRouterMsg_SeatPhoneAdded && msg->nType != eRouterMsg_SeatPhoneModified))
        return;
    EndWait(m_hWnd);
    // An add and a modify wizard can be open at once and both observe the router, so an answer
    // carrying another window's cookie must not move this one on.
    if (UINT(msg->lValue) != Cookie(m_hWnd))
        return;
    const bool added = msg->nType == eRouterMsg_SeatPhoneAdded;
    // The outcome sits in the low word of nParam. A failure leaves the wizard on page 2 with its
    // buttons on again.
    if (LOWORD(msg->nParam) == eRouterAccount_Failed) {
        SetResult(1);
        EnableButtons();
        Layout();
        AppLogWriteF(added ? L"增加接听话机失败失败，错误码 %d" : L"修改接听话机失败，错误码 %d", 0);
        Box(this, added ? L"增加接听话机失败！" : L"修改接听话机失败！", 0x40);
        return;
    }
    // From here on the requester is told 0, however the dialog is then closed.
    SetResult(0);
    GoToStep(2);
    FillResultPage();
    EnableButtons();
    Layout();
    const tagPhoneInfoNode* phone = GetPhone();
    // If a modification took away the SMS receiver and the new number is no mobile, the message
    // settings page is opened so the user can choose another receiver.
    if (!added && phone && CVLServiceLayer::GetInstance()->m_bSmsReceiverRemoved) {
        int mobile = 0;
        CPhoneHelper::IsMobilePhone(phone->strCountryCode, phone->strAreaCode, phone->strPhoneNumber,
                                    phone->strExtention, mobile);
        if (!mobile)
            PostRouterMessage(eRouterMsg_OpenSettingsPage, eSetupPage_Message,
                              LONG_PTR(ULONG(CVLServiceMAgent::GetInstance()->GetIdentify())));
    }
}

// Chooses the wording after a successful save. For a modified, bound mobile that receives SMS, the
// text names both roles, unless the organisation's strategy is client only; then it speaks of the
// answer phone alone.
void CSetCallInPhone::FillResultPage()
{
    const tagPhoneInfoNode* phone = GetPhone();
    if (!phone)
        return;
    std::wstring n;
    CPhoneHelper::ShowPhoneNumber(phone, n, eToTelrecords);
    std::wstring first, second;
    if (GetKind() == eAnswerPhoneAdd) {
        first = L"恭喜您，验证成功！";
        second = n + L" 已为当前接听话机！";
    } else {
        first = L"恭喜您，修改成功！";
        CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
        const bool onlyClient = agent->GetOrgUPSMRecvStrategy(agent->GetIdentify()) == eALayer_UPSMRecvType_OnlyCient;
        const bool receiverMobile = phone->bUPSMessageRecver && phone->nPhoneType == eSYSTEM_PType_MobilePhone;
        if (!receiverMobile)
            second = n + (phone->bBind ? L" 已为当前接听话机！" : L" 接听话机修改成功！");
        else if (phone->bBind)
            second = n + (onlyClient ? L" 已设置为当前的接听话机" : L" 已设置为当前的接听话机与短信接收手机");
        else
            second = n + (onlyClient ? L" 接听话机修改成功！" : L" 接听话机与短信接收手机修改成功！");
    }
    for (auto [text, label] : {std::pair {&first, &m_page3.m_stcResult1}, std::pair {&second, &m_page3.m_stcResult2}}) {
        label->SetWindowText(text->c_str());
        label->SetWindowTextEx(text->c_str());
    }
}

// The thread starts with result 1, so a wizard cancelled before a successful save reports failure
// without any call here.
void CSetCallInPhone::SetResult(int result)
{
    if (m_pThread)
        m_pThread->m_nResult = result;
}

void CSetCallInPhone::EnableButtons()
{
    for (CButtonEx* b : {&m_btnPrevious, &m_btnNext, &m_btnCancel, &m_btnFinish})
        b->EnableWindow(TRUE);
}

void CSetCallInPhone::GoToStep(int step)
{
    m_nStep = step;
    // Steps count from 0 here and from 1 in the step tip, so GoToStep(1) passes 2.
    m_stepTip.SetValidateStep(EValidatePhoneStep(step + 1));
    Layout();
}

void CSetCallInPhone::Layout()
{
    // WM_SIZE can arrive while the dialog is still being created, before the buttons are attached;
    // OnInitDialog calls Layout itself once they are.
    if (!::IsWindow(m_btnNext.GetSafeHwnd()))
        return;
    CRect c;
    GetClientRect(&c);
    m_stepTip.MoveWindow(c.left, c.top, c.Width(), 80);
    CDialog* pages[] = {&m_page1, &m_page2, &m_page3};
    for (int i = 0; i < 3; ++i) {
        if (!::IsWindow(pages[i]->GetSafeHwnd()))
            continue;
        if (i == m_nStep) {
            // Leaves 80 pixels for the step tip and 49 for the button row: a client area of 500 x
            // 300 gives a page at (10, 80) that is 480 wide and 171 high.
            pages[i]->MoveWindow(c.left + 10, c.top + 80, c.Width() - 20, c.Height() - 80 - 49);
            pages[i]->ShowWindow(SW_SHOW);
        } else {
            pages[i]->ShowWindow(SW_HIDE);
        }
    }
    struct Place {
        CButtonEx* button;
        // Distance from the client's right edge to the button's left edge. In a client 500 wide,
        // step 0 puts Next at 346 to 418 and Cancel at 423 to 495, a gap of 5 pixels.
        int fromRight; // 0: hidden
    };
    Place places[4] = {{&m_btnPrevious, 0}, {&m_btnNext, 0}, {&m_btnCancel, 0}, {&m_btnFinish, 0}};
    if (m_nStep == 0) {
        places[1].fromRight = 154;
        places[2].fromRight = 77;
    } else if (m_nStep == 1) {
        places[0].fromRight = 226;
        places[1].fromRight = 149;
        places[2].fromRight = 72;
    } else {
        places[3].fromRight = 77;
    }
    for (const Place& p : places) {
        if (p.fromRight == 0) {
            p.button->ShowWindow(SW_HIDE);
            continue;
        }
        p.button->MoveWindow(c.right - p.fromRight, c.bottom - 24, 72, 22);
        p.button->ShowWindow(SW_SHOW);
    }
    // OnEraseBkgnd paints nothing, so the area uncovered by moved or hidden controls is only
    // redrawn through OnPaint.
    Invalidate();
}

void CSetCallInPhone::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CSetCallInPhone::OnNext()
{
    if (m_nStep == 0)
        CheckNumber();
    else if (m_nStep == 1)
        CheckCode();
}

void CSetCallInPhone::OnPrevious()
{
    // Page 1 is the only step to return to; once the phone is saved there is no way back.
    if (m_nStep != 1)
        return;
    GoToStep(0);
}

void CSetCallInPhone::OnFinish()
{
    // InitInstance ignores what DoModal returns, so IDOK and IDCANCEL make no difference to the
    // requester; m_nResult alone decides what it is told.
    EndDialog(IDOK);
}

void CSetCallInPhone::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CSetCallInPhone::OnCodeCountdown(WPARAM ended, LPARAM)
{
    // Previous is off while a countdown runs, so the number cannot be changed after a code was
    // requested for it; it comes back when the countdown ends.
    if (m_nStep == 1)
        m_btnPrevious.EnableWindow(ended != 0);
    return 0;
}

// Reached by a message posted from the thread that closes all wizards, so EndDialog runs on the
// wizard's own thread. Two waits may be up: page 2's for sending the code, and the wizard's for
// checking it or saving.
LRESULT CSetCallInPhone::OnCloseWizard(WPARAM, LPARAM)
{
    // A wait still up would hold the wizard (and the exit) until its own time-out.
    EndWait(m_page2.GetSafeHwnd());
    EndWait(m_hWnd);
    EndDialog(IDCANCEL);
    return 0;
}

HBRUSH CSetCallInPhone::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(m_crBkgnd);
        return m_brBkgnd;
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CSetCallInPhone::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased and leaves the drawing to OnPaint, which avoids flicker.
    return TRUE;
}

void CSetCallInPhone::OnPaint()
{
    CPaintDC paint(this);
    PaintFrameBackground(this, &paint, m_crBkgnd, m_crBkgnd);
}

// ==== the thread ====

IMPLEMENT_DYNCREATE(CValidatePhoneWinThread, CWinThread)

CValidatePhoneWinThread::CValidatePhoneWinThread() = default;
CValidatePhoneWinThread::~CValidatePhoneWinThread() = default;

BOOL CValidatePhoneWinThread::InitInstance()
{
    {
        // The inner scope destroys the wizard, and with it the router registration, before the
        // phone record is handed over; a late router message could otherwise reach a record that
        // no longer belongs to this thread.
        CSetCallInPhone wizard(this);
        m_pMainWnd = &wizard;
        wizard.DoModal();
        m_pMainWnd = nullptr;
    }
    tagPhoneInfoNode* phone = m_pPhone.get();
    // Result in the high word, kind in the low word: a modification that failed or was cancelled
    // gives 0x00010002, a successful add 0x00000001.
    const WPARAM outcome = (WPARAM(UINT(m_nResult)) << 16) | WPARAM(UINT(m_nKind) & 0xFFFF);
    // Ownership passes only if the post succeeds. With the requester's window gone or the post
    // refused, m_pPhone keeps the record and frees it with the thread object.
    if (phone && ::IsWindow(m_hRequester) &&
        ::PostMessageW(m_hRequester, WM_VALIDATEPHONE_DONE, outcome, reinterpret_cast<LPARAM>(phone)))
        m_pPhone.release(); // the requesting window deletes it
    // The dialog was the thread's work: the thread ends with it.
    return FALSE;
}

int CValidatePhoneWinThread::ExitInstance()
{
    // MFC calls this even though InitInstance returned FALSE. The entry is looked up by id, and
    // finding none is fine, since the close-all may already have emptied the list.
    RemoveAnswerPhoneWizard(m_nWizardId);
    return CWinThread::ExitInstance();
}

// ==== the registry ====

int OpenAnswerPhoneWizard(int kind, HWND requester, const tagPhoneInfoNode* phone)
{
    HWND raise = nullptr;
    CValidatePhoneWinThread* started = nullptr;
    {
        std::lock_guard lock(RegistryLock());
        auto& items = Registry();
        auto open = std::find_if(items.begin(), items.end(),
                                 [kind](const tagValidatePhoneThreadItem& i) { return i.nKind == kind; });
        if (open != items.end()) {
            // A wizard of this kind is open (or its window is still being made): only it shows.
            raise = MainWindowOf(*open);
        } else {
            // Created suspended, so the fields below are set before InitInstance reads them, and
            // the entry is listed before ExitInstance could look for it.
            auto* thread = static_cast<CValidatePhoneWinThread*>(
                AfxBeginThread(RUNTIME_CLASS(CValidatePhoneWinThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
            if (thread) {
                thread->m_nWizardId = ++g_nNextWizardId;
                thread->m_nKind = kind;
                thread->m_hRequester = requester;
                thread->m_pPhone = std::make_unique<tagPhoneInfoNode>();
                if (phone)
                    CopyPhoneInfoNode(phone, thread->m_pPhone.get());
                else
                    ResetPhoneInfoNode(thread->m_pPhone.get());
                items.push_back({thread->m_nWizardId, kind, requester, thread});
                started = thread;
            }
        }
    }
    // Both steps run after the lock is released. Raising a window can wait for the thread that
    // owns it, and that thread takes the same lock when it ends, so doing this under the lock
    // could deadlock.
    if (raise)
        CSOperation::ShowAndSetForgroudWindow(raise);
    if (started)
        started->ResumeThread();
    // Returned in each case, also when no thread could be started. If a wizard of this kind was
    // already open, the new requester and phone are dropped and the outcome goes to the first
    // requester.
    return 1;
}

void RemoveAnswerPhoneWizard(int wizardId)
{
    std::lock_guard lock(RegistryLock());
    Registry().remove_if([wizardId](const tagValidatePhoneThreadItem& i) { return i.nWizardId == wizardId; });
}

void CloseAllAnswerPhoneWizards()
{
    std::lock_guard lock(RegistryLock());
    auto& items = Registry();
    while (!items.empty()) {
        // Posted, not sent, so the caller does not wait for the wizard while it holds the lock.
        // The threads may still be ending when this returns.
        if (HWND wizard = MainWindowOf(items.back()))
            ::PostMessageW(wizard, WM_CLOSEVALIDATEPHONE, 0, 0);
        items.pop_back();
    }
}

CSetCallInPhone* FindAnswerPhoneWizard(int kind)
{
    std::lock_guard lock(RegistryLock());
    for (const auto& item : Registry())
        if (item.nKind == kind && item.pThread)
            return dynamic_cast<CSetCallInPhone*>(item.pThread->m_pMainWnd);
    return nullptr;
}

size_t AnswerPhoneWizardCount()
{
    std::lock_guard lock(RegistryLock());
    // Counts entries and not windows, so a wizard whose dialog is not up yet is included.
    return Registry().size();
}

std::shared_ptr<shell::IAnswerPhoneWizards> MakeAnswerPhoneWizards()
{
    return std::make_shared<CAnswerPhoneWizards>();
}

} // namespace shell
