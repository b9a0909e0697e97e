/*
 * Runs the login panel as a small state machine: m_nDisplayState decides what LayoutControls shows
 * and what OnPaint draws, and m_strStatus holds the message text. A login hands the account and
 * password to CVLServiceLayer, and its progress returns in two ways: router messages change the
 * state, while session events, posted over from the sink, replace the text. Stored accounts are
 * copied from the database when the window is set up, and the combo box items refer to them by
 * index. Both connections must stand before an automatic login starts, or its first answers would
 * be missed.
 */
#include "LoginDlg.h"

#include "DataBase_records.h"
#include "ShellAccess.h"
#include "ShellResource.h"
#include "SystemTipDlg.h"
#include "Update/UpdateController.h"

#include "SkinResourceManager.h"

#include "com/runtime.h"

#include "mfc/memdc.h"

namespace shell {

namespace {

// One-shot: OnTimer kills it at its first tick and then moves the focus to the account box.
constexpr UINT_PTR kFocusTimer = 2;
// A session notice, handed from the thread that fired it to the panel's own.
constexpr UINT WM_LOGIN_SESSION_TEXT = WM_APP + 0x1170;
// Serves twice: as the typing limit of the password field and as the length by which OnLogin
// recognises a stored hash.
constexpr int kPasswordLimit = 32;

const wchar_t* const kLoggingIn = L"正在登录...";
const wchar_t* const kTimedOut = L"登录超时，未知错误！";
const wchar_t* const kUpgrade = L"您的Velmor需要升级后才能正常使用！";
const wchar_t* const kNoAccount = L"请您输入帐号后再登录！";
const wchar_t* const kNoPassword = L"请您输入密码后再登录！";

std::wstring Str(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring();
}

} // namespace

// May run on another thread than the panel's, so it touches no control. It copies the text to the
// heap and posts the pointer; OnSessionText takes ownership of it. Events of another type or code
// are ignored with S_OK.
HRESULT CLoginSessionSink::OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE)
{
    if (type != eVLSS_NOTIFY_PROMT || code != eVLSS_PROMT_LOGIN_TIP || !m_owner)
        return S_OK;
    // Stays empty when the event carries no string; the empty text is posted all the same and
    // clears the status line.
    std::wstring text;
    if (v && v->vt == VT_BSTR && v->bstrVal)
        text = v->bstrVal;
    HWND hwnd = m_owner->GetSafeHwnd();
    if (hwnd && ::IsWindow(hwnd))
        ::PostMessage(hwnd, WM_LOGIN_SESSION_TEXT, 0, reinterpret_cast<LPARAM>(new std::wstring(std::move(text))));
    return S_OK;
}

BEGIN_MESSAGE_MAP(CLoginDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_CTLCOLOR()
    ON_WM_SETFOCUS()
    ON_WM_LBUTTONDOWN()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_LOGIN_BUTTON, OnLogin)
    ON_BN_CLICKED(IDC_LOGIN_QUIT, OnQuit)
    ON_BN_CLICKED(IDC_LOGIN_BACK, OnBack)
    ON_BN_CLICKED(IDC_LOGIN_REMEMBER, OnRememberClicked)
    ON_BN_CLICKED(IDC_LOGIN_AUTO, OnAutoLoginClicked)
    ON_CBN_SELCHANGE(IDC_LOGIN_ACCOUNT, OnAccountSelChange)
    ON_EN_CHANGE(IDC_LOGIN_PASSWORD, OnPasswordChange)
    ON_MESSAGE(WM_LOGIN_SESSION_TEXT, OnSessionText)
END_MESSAGE_MAP()

CLoginDlg::CLoginDlg(CWnd* parent) : CDialog(IDD_LOGIN, parent)
{
    m_nObserverKind = eObserver_LoginDlg;
    m_brBkgnd.CreateSolidBrush(m_crBkgnd);
    LOGFONTW lf {};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"新宋体");
    // The font and the brush are members because painting and OnCtlColor use them for as long as
    // the window lives.
    m_font.CreateFontIndirect(&lf);
}

CLoginDlg::~CLoginDlg()
{
    // Covers a panel that was registered but is destroyed without passing OnDestroy; normally this
    // is the second call for the same observer.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
}

BOOL CLoginDlg::Create(CWnd* parent)
{
    return CDialog::Create(IDD_LOGIN, parent);
}

// The order matters: the controls must be subclassed before the accounts fill them, and both the
// session sink and the router observer must be connected before OnLogin can be called at the end.
BOOL CLoginDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    InitControls();

    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    // The session is remembered only when the advise succeeded, so PostNcDestroy disconnects
    // exactly what was connected here.
    if (layer->m_pSession && SUCCEEDED(m_sessionSink.DispEventAdvise(layer->m_pSession)))
        m_pAdvisedSession = layer->m_pSession;

    LoadStoredAccounts();
    // Returning TRUE lets the dialog manager choose the first focus; a second later the timer
    // moves it to the account box.
    SetTimer(kFocusTimer, 1000, nullptr);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    // The check box was set from the first stored account by LoadStoredAccounts, so a stored
    // choice logs in without a click.
    if (m_chkAutoLogin.GetCheck() == BST_CHECKED)
        OnLogin();
    return TRUE;
}

// Binds the template's controls to the member objects. Subclassing comes first in each group,
// since colours, skins and texts need the attached window. LayoutControls uses the login button's
// window as the sign that this has run.
void CLoginDlg::InitControls()
{
    m_stcAccount.SubclassDlgItem(IDC_LOGIN_ACCOUNT_LABEL, this);
    m_stcPassword.SubclassDlgItem(IDC_LOGIN_PASSWORD_LABEL, this);
    for (CStaticEx* s : {&m_stcAccount, &m_stcPassword}) {
        s->SetTextColor(RGB(255, 255, 255));
        s->SetBkgndModeTrans(TRUE);
        s->SetStaticFont(nullptr);
        CSkinResourceManager::SkinControl(eSRT_Static, s);
    }
    m_cmbAccount.SubclassDlgItem(IDC_LOGIN_ACCOUNT, this);
    m_cmbAccount.SetFrameColor(RGB(133, 159, 170));
    CSkinResourceManager::SkinControl(eSRT_CombBox, &m_cmbAccount);

    m_edtPassword.SubclassDlgItem(IDC_LOGIN_PASSWORD, this);
    m_edtPassword.SetPassWordMode(TRUE);
    m_edtPassword.SetFBorderDotColor(RGB(82, 105, 112));
    m_edtPassword.SetLimitText(kPasswordLimit);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtPassword);

    m_chkRemember.SubclassDlgItem(IDC_LOGIN_REMEMBER, this);
    m_chkAutoLogin.SubclassDlgItem(IDC_LOGIN_AUTO, this);
    for (CCheckBoxEx* c : {&m_chkRemember, &m_chkAutoLogin}) {
        c->SetTextColor(RGB(255, 255, 255));
        c->SetBkgndColor(RGB(56, 79, 86));
        c->SetTransBkgndMode(TRUE);
        CSkinResourceManager::SkinControl(eSRT_CheckBox, c);
    }

    m_btnLogin.SubclassDlgItem(IDC_LOGIN_BUTTON, this);
    m_btnQuit.SubclassDlgItem(IDC_LOGIN_QUIT, this);
    m_btnBack.SubclassDlgItem(IDC_LOGIN_BACK, this);
    m_btnLogin.SetTextColor(RGB(255, 114, 0));
    m_btnLogin.EnableToolTipEx(TRUE);
    for (CButtonEx* b : {&m_btnLogin, &m_btnQuit, &m_btnBack}) {
        b->EnableTranspanrentBkgnd(TRUE);
        CSkinResourceManager::SkinControl(eSRT_LoginButton, b);
    }

    m_lnkRegister.SubclassDlgItem(IDC_LOGIN_REGISTER, this);
    m_lnkForget.SubclassDlgItem(IDC_LOGIN_FORGET, this);
    m_lnkRegister.SetURL(shell::RegisterUrl().c_str());
    m_lnkForget.SetURL(shell::ForgetPasswordUrl().c_str());
    for (CHyperLink* l : {&m_lnkRegister, &m_lnkForget}) {
        // The wording comes from the dialog template: it is read before InitHyplink and set again
        // after it, so the link shows the caption and not some other text.
        CString caption;
        l->GetWindowText(caption);
        l->InitHyplink();
        l->SetWindowTextEx(caption);
        l->SetColours(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 0, 0), RGB(255, 0, 0));
        l->EnableBkgndModeTrans(TRUE);
    }
}

// Fills m_accounts from the database, then the combo box from m_accounts, then the password and
// check boxes from the first record. Without a database, after a failed read or with an empty
// history, the form stays as the template made it.
void CLoginDlg::LoadStoredAccounts()
{
    m_accounts.clear();
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db)
        return;
    tagAccountInfoArray list {};
    HRESULT hr = db->GetAllAccountInfo(&list);
    if (FAILED(hr)) {
        shell::LogWrite(L"读取登录帐号历史失败。");
        return;
    }
    for (int32_t i = 0; list.pAccountInfo && i < list.nCount; ++i) {
        tagAccountInfo& a = list.pAccountInfo[i];
        LoginAccountRecord r;
        // Str turns a null column into an empty string, as std::wstring cannot be built from null.
        r.loginAccount = Str(a.pLoginAccount);
        r.qzid = Str(a.pQZID);
        r.regEmail = Str(a.pRegEmail);
        r.regPhone = Str(a.pRegPhone);
        r.passwordHash = Str(a.pPassword);
        r.rememberPassword = a.nRememberPassword;
        r.autoLogin = a.nAutoLogin;
        m_accounts.push_back(std::move(r));
    }
    // The array can go now because the records hold their own copies of its strings.
    vldb::FreeAccountInfoArray(&list);
    if (m_accounts.empty())
        return;
    for (size_t i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts[i].loginAccount.empty())
            continue;
        // Records without an account name get no item, so item numbers and record indexes can
        // differ. With the names "", "a", "b" and an unsorted box, item 0 carries index 1 and item
        // 1 carries index 2. A negative result means that the item was not added.
        int item = m_cmbAccount.AddString(m_accounts[i].loginAccount.c_str());
        if (item >= 0)
            m_cmbAccount.SetItemData(item, DWORD_PTR(i));
    }
    if (m_cmbAccount.GetCount() > 0)
        m_cmbAccount.SetCurSel(0);
    // SetCurSel sends no selection-change notice, so OnAccountSelChange does not run and the form
    // is filled here by hand.
    const LoginAccountRecord& first = m_accounts.front();
    if (first.rememberPassword) {
        SetPasswordFromStore(first.passwordHash);
        m_chkRemember.SetCheck(BST_CHECKED);
    } else {
        m_chkRemember.SetCheck(BST_UNCHECKED);
    }
    m_chkAutoLogin.SetCheck(first.autoLogin ? BST_CHECKED : BST_UNCHECKED);
}

// SetWindowText makes the edit control send its change notice before it returns.
// m_bFillingPassword tells OnPasswordChange to ignore that notice; otherwise the hash would count
// as typed and OnLogin would pass it on as a plain password.
void CLoginDlg::SetPasswordFromStore(const std::wstring& hash)
{
    m_bFillingPassword = true;
    m_edtPassword.SetWindowText(hash.c_str());
    m_bFillingPassword = false;
    m_bPasswordTyped = false;
}

void CLoginDlg::OnPasswordChange()
{
    if (!m_bFillingPassword)
        m_bPasswordTyped = true;
}

std::wstring CLoginDlg::AccountText()
{
    CString text;
    m_cmbAccount.GetWindowText(text);
    return text.GetString();
}

std::wstring CLoginDlg::PasswordText()
{
    CString text;
    m_edtPassword.GetWindowText(text);
    return text.GetString();
}

// Checks the state, a waiting upgrade and the two texts in that order, then gives everything to
// the service layer. The layer reads these values in Login, so they must all be set before that
// call.
void CLoginDlg::OnLogin()
{
    m_strStatus = kLoggingIn;
    m_btnLogin.EnableWindow(FALSE);
    // Enables the button again on every way out of this method. The window test is needed because
    // tips and the upgrade wait come in between, and the window may be gone by then.
    struct Reenable {
        CButtonEx& b;
        ~Reenable()
        {
            if (::IsWindow(b.GetSafeHwnd()))
                b.EnableWindow(TRUE);
        }
    } reenable {m_btnLogin};
    if (m_nDisplayState != eLoginDisplay_Input)
        return;
    // An update window with m_nUpgradeNeed at 0 takes precedence over the login: the panel waits
    // up to 4000 ms, returns to the form, and the user has to click again.
    if (CUpdateController* update = CUpdateController::Current();
        update && update->UpdateWnd() && update->UpdateWnd()->GetSafeHwnd() && update->UpdateWnd()->m_nUpgradeNeed == 0) {
        WaitForUpgrade(4000);
        return;
    }

    const std::wstring account = AccountText();
    std::wstring password = PasswordText();
    if (account.empty()) {
        ShowSystemTip(kNoAccount, 0x40, 340, 151, this);
        m_cmbAccount.SetFocus();
        return;
    }
    if (password.empty()) {
        ShowSystemTip(kNoPassword, 0x40, 340, 151, this);
        m_edtPassword.SetFocus();
        return;
    }
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    layer->SetAccount(account);
    // A field of 32 characters that nobody has typed in holds the stored hash and goes on
    // unchanged. After a single keystroke m_bPasswordTyped is true, so even a typed password of
    // exactly 32 characters takes the other branch.
    if (password.size() == kPasswordLimit && !m_bPasswordTyped)
        layer->SetPasswordHash(password);
    else
        layer->SetPassword(password);
    std::fill(password.begin(), password.end(), L'\0');
    layer->SetRememberPassword(m_chkRemember.GetCheck() == BST_CHECKED ? 1 : 0);
    layer->SetAutoLogin(m_chkAutoLogin.GetCheck() == BST_CHECKED ? 1 : 0);
    shell::LogWriteA("点击登录按钮.");
    // A router message may already have switched the state while Login ran, hence the second test.
    // When Login returns false the panel keeps its present state.
    if (layer->Login() && m_nDisplayState != eLoginDisplay_LoggingIn)
        SetDisplayState(eLoginDisplay_LoggingIn);
}

// Shared by both check boxes: they may be ticked only when account and password are filled in. On
// failure it unticks the boxes named by its arguments and, after the tip has been shown, puts the
// focus on the empty field. The account is tested first, so with both empty the user hears about
// the account.
bool CLoginDlg::CheckTexts(bool clearRemember, bool clearAuto)
{
    const char* failed = nullptr;
    if (AccountText().empty()) {
        ShowSystemTip(kNoAccount, 0x40, 340, 151, this);
        failed = "account";
    } else if (PasswordText().empty()) {
        ShowSystemTip(kNoPassword, 0x40, 340, 151, this);
        failed = "password";
    }
    if (!failed)
        return true;
    if (clearRemember)
        m_chkRemember.SetCheck(BST_UNCHECKED);
    if (clearAuto)
        m_chkAutoLogin.SetCheck(BST_UNCHECKED);
    // The first letter tells "account" from "password".
    if (failed[0] == 'a')
        m_cmbAccount.SetFocus();
    else
        m_edtPassword.SetFocus();
    return false;
}

void CLoginDlg::OnRememberClicked()
{
    if (!CheckTexts(true, false))
        return;
    // Automatic login depends on a remembered password, so giving up the one gives up the other.
    // OnAutoLoginClicked keeps the same rule from its side by ticking the remember box.
    if (m_chkRemember.GetCheck() != BST_CHECKED && m_chkAutoLogin.GetCheck() == BST_CHECKED)
        m_chkAutoLogin.SetCheck(BST_UNCHECKED);
}

void CLoginDlg::OnAutoLoginClicked()
{
    if (!CheckTexts(false, true))
        return;
    m_chkRemember.SetCheck(BST_CHECKED);
}

// A null record empties the form, so one account's password never stays beside another account's
// name. Automatic login is ticked only if the record also remembers its password.
void CLoginDlg::FillFromRecord(const LoginAccountRecord* record, bool)
{
    if (!record) {
        SetPasswordFromStore(L"");
        m_chkRemember.SetCheck(BST_UNCHECKED);
        m_chkAutoLogin.SetCheck(BST_UNCHECKED);
        return;
    }
    if (record->rememberPassword) {
        SetPasswordFromStore(record->passwordHash);
        m_chkRemember.SetCheck(BST_CHECKED);
    } else {
        SetPasswordFromStore(L"");
        m_chkRemember.SetCheck(BST_UNCHECKED);
    }
    m_chkAutoLogin.SetCheck(record->rememberPassword && record->autoLogin ? BST_CHECKED : BST_UNCHECKED);
}

void CLoginDlg::OnAccountSelChange()
{
    // The record is the one the item was made from: matching the text against other
    // records' service number, e-mail or phone could fill another account's stored hash.
    const int item = m_cmbAccount.GetCurSel();
    if (item < 0) {
        FillFromRecord(nullptr, false);
        return;
    }
    CString text;
    m_cmbAccount.GetLBText(item, text);
    if (text.IsEmpty()) {
        FillFromRecord(nullptr, false);
        return;
    }
    // The index was stored by LoadStoredAccounts. A failed read gives -1, which as an unsigned
    // value exceeds any size and ends here, as does a record whose name no longer matches the
    // item.
    const DWORD_PTR index = m_cmbAccount.GetItemData(item);
    if (index >= m_accounts.size() || m_accounts[index].loginAccount != text.GetString())
        return;
    FillFromRecord(&m_accounts[index], true);
}

void CLoginDlg::OnQuit()
{
    // Posted rather than sent, so the main window acts after this click handler has returned.
    // Without a parent nothing happens.
    if (CWnd* main = GetParent())
        main->PostMessage(WM_COMMAND, MAKEWPARAM(32777, 32777), 0);
}

void CLoginDlg::OnBack()
{
    SetDisplayState(eLoginDisplay_Input);
}

// Layout and repaint follow later through the posted WM_SIZE. Its size fields are zero, which does
// no harm because OnSize leaves them to LayoutControls, which measures the client area itself.
void CLoginDlg::SetDisplayState(int state)
{
    m_nDisplayState = state;
    if (::IsWindow(m_hWnd))
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

void CLoginDlg::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg)
        return;
    switch (msg->nType) {
    case eRouterMsg_Login:
        // No text is set here: the failed state shows what the last session notice left in
        // m_strStatus, and OnSessionNotice keeps that text from then on.
        if (msg->nParam == eVLSS_STATE_RESULT_FAILED && m_nDisplayState != eLoginDisplay_Failed)
            SetDisplayState(eLoginDisplay_Failed);
        break;
    case eRouterMsg_LoginPanelMode: {
        const int value = int(msg->lValue);
        if (value == m_nDisplayState)
            break;
        if (value == eLoginDisplay_TimedOut) {
            // A time-out counts only while a login is running; one that comes after a failure or
            // after the user went back is dropped.
            if (m_nDisplayState != eLoginDisplay_LoggingIn)
                break;
            m_strStatus = kTimedOut;
        } else if (value == eLoginDisplay_Upgrade) {
            m_strStatus = kUpgrade;
        }
        SetDisplayState(value);
        break;
    }
    case eRouterMsg_Upgrade:
        // An approved update interrupts a running login only when the update window is in check
        // phase 1.
        if (msg->nParam == eALayer_Update_Approve && m_nDisplayState == eLoginDisplay_LoggingIn) {
            CUpdateController* update = CUpdateController::Current();
            if (update && update->UpdateWnd() && update->UpdateWnd()->m_nCheckPhase == 1) {
                WaitForUpgrade(4000);
                m_btnLogin.EnableWindow(TRUE);
            }
        }
        break;
    default:
        break;
    }
}

// Sets the state and lays the panel out directly instead of through SetDisplayState, whose posted
// message might not be handled until the wait is over.
void CLoginDlg::WaitForUpgrade(UINT ms)
{
    CUpdateController* update = CUpdateController::Current();
    if (!update)
        return;
    m_strStatus = kUpgrade;
    m_bUpgradeWaiting = true;
    m_nDisplayState = eLoginDisplay_Upgrade;
    LayoutControls();
    Invalidate(FALSE);
    update->WaitUpgradeCheck(ms);
    // The window may have been destroyed during the wait, so nothing more is done without it.
    if (!::IsWindow(m_hWnd))
        return;
    m_bUpgradeWaiting = false;
    SetDisplayState(eLoginDisplay_Input);
}

void CLoginDlg::OnSessionNotice(const std::wstring& text)
{
    if (m_nDisplayState == eLoginDisplay_Failed)
        return;
    m_strStatus = text;
    if (::IsWindow(m_hWnd))
        InvalidateRect(&m_rcMessage, FALSE);
}

LRESULT CLoginDlg::OnSessionText(WPARAM, LPARAM lParam)
{
    // Takes over the string allocated by the sink and frees it on return.
    std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
    if (text)
        OnSessionNotice(*text);
    return 0;
}

void CLoginDlg::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayoutControls();
    Invalidate(FALSE);
}

void CLoginDlg::LayoutControls()
{
    // A size message can arrive before InitControls has subclassed the buttons; there is nothing
    // to place then.
    if (!::IsWindow(m_btnLogin.GetSafeHwnd()))
        return;
    CRect c;
    GetClientRect(&c);
    const int L = c.left, T = c.top, R = c.right, H = c.Height();
    auto place = [](CWnd& w, int l, int t, int r, int b, bool show) {
        w.MoveWindow(l, t, r - l, b - t);
        w.ShowWindow(show ? SW_SHOW : SW_HIDE);
    };
    auto hide = [](CWnd& w) {
        w.MoveWindow(0, 0, 0, 0);
        w.ShowWindow(SW_HIDE);
    };
    CWnd* inputs[] = {&m_stcAccount, &m_stcPassword, &m_cmbAccount, &m_edtPassword, &m_chkRemember,
                      &m_chkAutoLogin, &m_btnLogin, &m_lnkRegister, &m_lnkForget};
    hide(m_btnQuit);
    const int Y = T + H / 2 - 70;
    switch (m_nDisplayState) {
    case eLoginDisplay_Input: {
        hide(m_btnBack);
        // Rows hang from the vertical middle. For a client area 300 high with its top at 0, A is
        // 90 and W is 93: the account row starts at 90, the password row at 120, and the check
        // boxes and login button at 153.
        const int A = T + H / 2 - 60;
        place(m_stcAccount, L + 10, A, L + 50, A + 20, true);
        place(m_stcPassword, L + 10, A + 30, L + 50, A + 50, true);
        place(m_cmbAccount, L + 52, A, R - 65, A + 17, true);
        m_cmbAccount.EnableWindow(TRUE);
        place(m_edtPassword, L + 52, A + 30, R - 65, A + 50, true);
        const int W = T + H / 2 - 57;
        place(m_lnkRegister, R - 63, W, R - 2, W + 20, true);
        place(m_lnkForget, R - 63, W + 30, R - 2, W + 50, true);
        place(m_chkRemember, L + 10, W + 60, L + 80, W + 80, true);
        place(m_chkAutoLogin, L + 85, W + 60, L + 155, W + 80, true);
        place(m_btnLogin, L + 160, W + 60, L + 205, W + 80, true);
        break;
    }
    case eLoginDisplay_LoggingIn:
        for (CWnd* w : inputs)
            w->ShowWindow(SW_HIDE);
        hide(m_btnBack);
        m_rcTitle = CRect(L + 30, Y, L + 190, Y + 20);
        m_rcMessage = CRect(L + 15, Y + 32, R - 15, Y + 92);
        break;
    // Failed, timed out and upgrade share this layout. With the same height of 300, Y is 80: title
    // at 80 to 100, message at 112 to 172, back button from 172. The button stays hidden during
    // the upgrade wait.
    default:
        if (m_nDisplayState == eLoginDisplay_TimedOut)
            m_strStatus = kTimedOut;
        for (CWnd* w : inputs)
            w->ShowWindow(SW_HIDE);
        m_rcTitle = CRect(L + 15, Y, L + 175, Y + 20);
        m_rcMessage = CRect(L + 15, Y + 32, R - 15, Y + 92);
        place(m_btnBack, R - 92, Y + 92, R - 20, Y + 114, !m_bUpgradeWaiting);
        break;
    }
}

BOOL CLoginDlg::OnEraseBkgnd(CDC*)
{
    // Claims the erasing as done; OnPaint covers the whole area itself, and erasing first would
    // flicker.
    return TRUE;
}

void CLoginDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    {
        CMemDC mem(&paint, client);
        mem.FillSolidRect(&client, m_crBkgnd);
        auto* image =
            static_cast<tagImageResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_LoginBkgndImage));
        if (image && image->ImageInUse.GetSafeHandle())
            image->ImageInUse.StretchDraw(&mem, &client);
        // The old font goes back before the memory DC ends, since m_font must not remain selected
        // in it.
        CFont* oldFont = mem.SelectObject(&m_font);
        mem.SetBkMode(TRANSPARENT);
        if (m_nDisplayState == eLoginDisplay_LoggingIn) {
            mem.SetTextColor(RGB(255, 255, 255));
            CRect r = m_rcMessage;
            mem.DrawText(m_strStatus.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK);
        } else if (m_nDisplayState != eLoginDisplay_Input) {
            mem.SetTextColor(RGB(255, 0, 0));
            CRect t = m_rcTitle;
            mem.DrawText(m_strTitle.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
            mem.SetTextColor(RGB(255, 255, 255));
            CRect r = m_rcMessage;
            mem.DrawText(m_strStatus.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK);
        }
        mem.SelectObject(oldFont);
    }
    shell::ReportFirstPaint();
}

HBRUSH CLoginDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(m_crBkgnd);
        // The brush remains the panel's; Windows does not delete a brush returned here.
        return HBRUSH(m_brBkgnd.GetSafeHandle());
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CLoginDlg::OnSetFocus(CWnd*)
{
    if (::IsWindow(m_btnLogin.GetSafeHwnd()))
        m_btnLogin.SetFocus();
}

void CLoginDlg::OnLButtonDown(UINT, CPoint point)
{
    if (CWnd* main = GetParent()) {
        CPoint screen = point;
        ClientToScreen(&screen);
        // Passes the click on as one on the parent's title bar, so the main window can be dragged
        // by the panel. That message expects screen coordinates, hence the conversion.
        main->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
}

void CLoginDlg::OnTimer(UINT_PTR id)
{
    if (id != kFocusTimer)
        return;
    KillTimer(kFocusTimer);
    if (::IsWindow(m_cmbAccount.GetSafeHwnd()))
        m_cmbAccount.SetFocus();
}

void CLoginDlg::OnDestroy()
{
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    CDialog::OnDestroy();
}

void CLoginDlg::PostNcDestroy()
{
    // Disconnects from the session that was advised, even if the service layer holds another one
    // by now. The smart pointer has kept it alive until here.
    if (m_pAdvisedSession) {
        m_sessionSink.DispEventUnadvise(m_pAdvisedSession);
        m_pAdvisedSession.Release();
    }
    CDialog::PostNcDestroy();
}

} // namespace shell
