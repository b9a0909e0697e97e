// The account's pages that the server keeps (area code, password), the basic information
// page and the panel for an account that belongs to no organisation.
#include "SetupPages.h"

#include "ClientConfig.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "WaitWnd.h"
#include "WebApi.h"

#include "DataBase_i.h"
#include "SkinResourceManager.h"
#include "com/runtime.h"
#include "kxhelp/ContactOPT.h"
#include "win/codepage.h"
#include "win/format.h"

namespace shell {

namespace {

// The pointer stays the service layer's and can be null, so both callers test it before use.
IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

void Box(const std::wstring& text)
{
    Shell().prompts->MessageBox(text, 0x40);
}

// An object of one of the service manager's or the database's classes, made for one check.
template <class I>
CComPtr<I> MakeObject(const CLSID& clsid)
{
    // The object is made through the Shell() hook table, so whatever function is installed there
    // decides what gets created.
    CComPtr<I> object;
    HRESULT hr = Shell().create(clsid, __uuidof(I), reinterpret_cast<void**>(&object.p));
    // A failed call leaves the pointer null, so callers need to test only the pointer and never
    // see the HRESULT.
    if (FAILED(hr))
        object.Release();
    return object;
}

// MSG::pt and GetWindowRect both use screen coordinates, so no conversion is needed. PtInRect
// leaves out the right and bottom edges. A control that has no window yet counts as not hit.
bool CursorOver(CWnd& control, const MSG* msg)
{
    if (!control.GetSafeHwnd())
        return false;
    CRect rc;
    control.GetWindowRect(&rc);
    CPoint pt(msg->pt);
    return rc.PtInRect(pt) != FALSE;
}

} // namespace

// ---- area code -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSetupLocalDistrictNumberPage, CSetupPageBase)
    ON_EN_CHANGE(IDC_AREACODE_EDIT, OnAreaCodeChange)
END_MESSAGE_MAP()

CSetupLocalDistrictNumberPage::CSetupLocalDistrictNumberPage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupLocalDistrictNumberPage::~CSetupLocalDistrictNumberPage() = default;

BOOL CSetupLocalDistrictNumberPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    InitControls();
    return TRUE;
}

void CSetupLocalDistrictNumberPage::InitControls()
{
    m_edtArea.SubclassDlgItem(IDC_AREACODE_EDIT, this);
    m_edtArea.LimitText(5);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtArea);
    // The edit stays empty when there is no utility, when the call returns anything but S_OK, or
    // when the code is null or empty.
    if (IVLAuthUtility* utility = Utility()) {
        BSTR code = nullptr;
        if (utility->GetAreaCode(&code) == S_OK && code && *code)
            m_edtArea.SetWindowText(code);
        // The string is freed on every path here; SysFreeString accepts null.
        SysFreeString(code);
    }
    // Set last on purpose: filling the edit above raises EN_CHANGE, and OnAreaCodeChange would
    // otherwise mark the page as changed before the user has typed anything.
    m_bReady = true;
}

void CSetupLocalDistrictNumberPage::OnAreaCodeChange()
{
    if (m_bReady)
        MarkChanged();
}

// Before the edit has a window the result is an empty string, which ValidateInput treats as a code
// that was not filled in.
std::wstring CSetupLocalDistrictNumberPage::GetAreaCode()
{
    CString text;
    if (m_edtArea.GetSafeHwnd())
        m_edtArea.GetWindowText(text);
    return text.GetString();
}

// A code is accepted when the database finds a locale for it under country code 86. With no
// database object, a failed lookup or an unknown code, locale stays null and all three end in the
// same message. The text itself is not checked for digits.
bool CSetupLocalDistrictNumberPage::ValidateInput()
{
    const std::wstring code = GetAreaCode();
    if (code.empty()) {
        Box(L"区号为必填项，请填写您所处区域的区号！");
        return false;
    }
    BSTR locale = nullptr;
    if (CComPtr<IDataBase> db = MakeObject<IDataBase>(CLSID_DataBase)) {
        CComBSTR country(L"86");
        CComBSTR area(code.c_str());
        // After a failure the out parameter is not relied on: only a successful call may hand over
        // a string to be freed below.
        if (FAILED(db->GetFixPhoneLocaleByArea(country, area, &locale)))
            locale = nullptr;
    }
    if (locale) {
        SysFreeString(locale);
        return true;
    }
    Box(L"输入的区号不存在！");
    return false;
}

// ---- password ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSetupModifyPassWordPage, CSetupPageBase)
    ON_EN_CHANGE(IDC_PASSWORD_OLD, OnFieldChange)
    ON_EN_CHANGE(IDC_PASSWORD_NEW, OnFieldChange)
    ON_EN_CHANGE(IDC_PASSWORD_CONFIRM, OnFieldChange)
END_MESSAGE_MAP()

CSetupModifyPassWordPage::CSetupModifyPassWordPage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupModifyPassWordPage::~CSetupModifyPassWordPage() = default;

BOOL CSetupModifyPassWordPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    InitControls();
    return TRUE;
}

// Any id other than the old and the new password's gives the confirmation field, so pass only the
// three password ids.
CEditEx& CSetupModifyPassWordPage::Field(UINT id)
{
    return id == IDC_PASSWORD_OLD ? m_edtOld : id == IDC_PASSWORD_NEW ? m_edtNew : m_edtConfirm;
}

void CSetupModifyPassWordPage::InitControls()
{
    // The online state is read once, when the page is built. Offline fields are disabled but still
    // subclassed, so Text and ClearFields work on them as usual.
    const bool online = CVLServiceLayer::GetInstance()->IsOnline();
    for (UINT id : {UINT(IDC_PASSWORD_OLD), UINT(IDC_PASSWORD_NEW), UINT(IDC_PASSWORD_CONFIRM)}) {
        CEditEx& field = Field(id);
        field.SubclassDlgItem(int(id), this);
        field.LimitText(kMaxLength);
        CSkinResourceManager::SkinControl(eSRT_EditControl, &field);
        if (!online)
            field.EnableWindow(FALSE);
    }
}

std::wstring CSetupModifyPassWordPage::Text(CEditEx& field)
{
    CString text;
    if (field.GetSafeHwnd())
        field.GetWindowText(text);
    return text.GetString();
}

// While m_bNotify is 0 the owner hears nothing, whichever method asks for the notice.
void CSetupModifyPassWordPage::NotifyOwner(WPARAM wParam)
{
    if (m_bNotify)
        CSetupPageBase::NotifyOwner(wParam);
}

// m_bModified records whether any of the three fields holds text, and the owner is told only when
// that changes. Typing "abc" into the first empty field sends one NotifyOwner(0), for the "a";
// deleting all three characters again sends one NotifyOwner(1), when the last field becomes empty.
void CSetupModifyPassWordPage::OnFieldChange()
{
    if (!m_bNotify)
        return;
    const bool allEmpty = GetOldPassword().empty() && GetNewPassword().empty() && GetConfirmation().empty();
    if (m_bModified && allEmpty) {
        m_bModified = 0;
        NotifyOwner(1);
    } else if (!m_bModified && !allEmpty) {
        m_bModified = 1;
        NotifyOwner(0);
    }
}

// Each SetWindowText raises EN_CHANGE, so m_bNotify is 0 during the loop and OnFieldChange returns
// at once. The owner is therefore not told of the clearing. Because m_bModified is already 0
// afterwards, the next typed character is reported as a new change.
void CSetupModifyPassWordPage::ClearFields()
{
    m_bModified = 0;
    m_bNotify = 0;
    for (CEditEx* field : {&m_edtOld, &m_edtNew, &m_edtConfirm})
        if (field->GetSafeHwnd())
            field->SetWindowText(L"");
    m_bNotify = 1;
}

// Returns false so that a check can end with "return Refuse(...)". All three fields are emptied,
// not just the wrong one, and the user starts again from the old password.
bool CSetupModifyPassWordPage::Refuse(const std::wstring& message)
{
    Box(message);
    ClearFields();
    return false;
}

// The checks run in a fixed order and the first failure ends them: old password present, old
// password correct, new password's length, confirmation present, both equal. The texts are copied
// first, so clearing the fields does not affect the comparison.
bool CSetupModifyPassWordPage::ValidateInput()
{
    const std::wstring oldPassword = GetOldPassword();
    const std::wstring newPassword = GetNewPassword();
    const std::wstring confirmation = GetConfirmation();
    if (oldPassword.empty()) {
        ClearFields();
        Box(L"请输入原始密码！");
        return false;
    }
    // Without an account object the server checks the old password with the update.
    if (CComPtr<IVLAccountService> account = MakeObject<IVLAccountService>(CLSID_VLAccountService)) {
        VARIANT_BOOL matched = VARIANT_FALSE;
        CComBSTR text(oldPassword.c_str());
        // Only a call that succeeds and reports no match refuses the input. If the call itself
        // fails, the checks go on as they do without an account object.
        const HRESULT hr = account->CheckOldPassWord(text, &matched);
        if (SUCCEEDED(hr) && !matched)
            return Refuse(L"原始密码输入错误，请重新输入！");
    }
    // The length counts UTF-16 units, so a character outside the basic plane counts as two. Both
    // limits are inclusive: exactly kMinLength and exactly kMaxLength pass.
    const size_t length = newPassword.size();
    if (length == 0)
        return Refuse(L"请输入新密码！");
    if (length < size_t(kMinLength))
        return Refuse(vl::FormatW(L"新密码长度不能小于%d个字符。", kMinLength));
    // LimitText restricts typing and pasting but not text set by code, so the upper limit is
    // tested here as well.
    if (length > size_t(kMaxLength))
        return Refuse(vl::FormatW(L"新密码长度不能大于%d个字符。", kMaxLength));
    if (confirmation.empty())
        return Refuse(L"请输入确认密码！");
    if (confirmation != newPassword)
        return Refuse(L"两次输入的新密码不一致，请重新输入！");
    return true;
}

// ---- not-a-member panel --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CUnJoinOrganization, CSetupPageBase)
    ON_BN_CLICKED(IDC_UNJOIN_CREATE, OnCreateOrganization)
END_MESSAGE_MAP()

CUnJoinOrganization::CUnJoinOrganization(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CUnJoinOrganization::~CUnJoinOrganization() = default;

BOOL CUnJoinOrganization::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    InitControls();
    return TRUE;
}

void CUnJoinOrganization::InitControls()
{
    m_stcProcess.SubclassDlgItem(IDC_UNJOIN_PROCESS, this);
    m_stcProcess.SetTextColor(RGB(0, 0, 255));
    m_stcProcess.SetBkgndModeTrans(TRUE);
    // texts and ids run in parallel: entry i of one belongs to entry i of the other, and a new
    // line needs both arrays, the loop bound and m_stcLines extended together.
    static const wchar_t* const texts[4] = {
        L"创建企业通讯录，企业沟通无阻碍。",
        L"企业内部统一管理，设置角色和权限，灵活定制部门通讯录。",
        L"手机验证，有效保证成员的真实性。通讯录实时更新备份，加密认证。保障信息安全。",
        L"加密认证。保障信息安全。",
    };
    const UINT ids[4] = {IDC_UNJOIN_LINE1, IDC_UNJOIN_LINE2, IDC_UNJOIN_LINE3, IDC_UNJOIN_LINE4};
    for (int i = 0; i < 4; ++i) {
        m_stcLines[i].SubclassDlgItem(int(ids[i]), this);
        m_stcLines[i].SetTextColor(RGB(180, 180, 180));
        m_stcLines[i].SetBkgndModeTrans(TRUE);
        // Each line is one text line high: what does not fit is cut at its end.
        m_stcLines[i].AddTextMode(DT_SINGLELINE);
        m_stcLines[i].SetWindowText(texts[i]);
    }
    m_btnCreate.SubclassDlgItem(IDC_UNJOIN_CREATE, this);
    // BM_SETIMAGE does not hand the bitmap over to the button, which goes on drawing from the
    // handle. That is why the bitmap is a member that lives as long as the page. If loading fails
    // the button keeps its template look.
    if (m_bmpCreate.LoadBitmap(IDB_UNJOIN_CREATE))
        m_btnCreate.SendMessage(BM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_bmpCreate.GetSafeHandle()));
}

// The address is built from the current account and password hash at each click. An empty address
// opens nothing and shows no message.
void CUnJoinOrganization::OnCreateOrganization()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    const std::wstring url = CClientConfig::Instance().GetOrgRegisterPageUrl(layer->GetAccount(), layer->GetPasswordMD5());
    if (!url.empty())
        Shell().prompts->OpenUrl(url);
}

// Mouse messages for child controls pass through here before they are dispatched, so the page can
// show the hand over the text without a handler in the control. The message still goes on
// afterwards.
BOOL CUnJoinOrganization::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_MOUSEMOVE && CursorOver(m_stcProcess, msg))
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return CDialog::PreTranslateMessage(msg);
}

// ---- basic information ---------------------------------------------------------------------------

int (*CSetupLABaseInfoPage::s_pfnPostRequest)(tagWebApiRequest* request) = PostWebApiRequest;

// The three links are statics and report clicks as STN_CLICKED, while the answer to the activation
// request comes back as a window message to this page.
BEGIN_MESSAGE_MAP(CSetupLABaseInfoPage, CSetupPageBase)
    ON_STN_CLICKED(IDC_INFO_CHANGE_MOBILE, OnChangeMobile)
    ON_STN_CLICKED(IDC_INFO_MODIFY_EMAIL, OnModifyEmail)
    ON_STN_CLICKED(IDC_INFO_ACTIVATE, OnActivateEmail)
    ON_MESSAGE(WM_WEBAPIRESULT, OnWebApiResult)
END_MESSAGE_MAP()

CSetupLABaseInfoPage::CSetupLABaseInfoPage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupLABaseInfoPage::~CSetupLABaseInfoPage() = default;

// The new picture is loaded before the old one is touched, so a failed load leaves the old picture
// on show, although m_nHeadId already holds the new id.
void CSetupLABaseInfoPage::SetHead(UINT id)
{
    m_nHeadId = id;
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(id))
        return;
    // The control gets the new handle before the old bitmap is deleted, so it never refers to a
    // deleted one.
    m_picHead.SetBitmap(HBITMAP(bitmap.GetSafeHandle()));
    m_bmpHead.DeleteObject();
    // Detach moves the handle into the member; otherwise the local CBitmap would delete the
    // picture on leaving the function. Attach needs the member to be empty, hence DeleteObject
    // first.
    m_bmpHead.Attach(bitmap.Detach());
}

BOOL CSetupLABaseInfoPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    m_picHead.SubclassDlgItem(IDC_INFO_HEAD, this);
    SetHead(IDB_INFO_HEAD_DEFAULT);
    const UINT labels[4] = {IDC_INFO_LABEL_ID, IDC_INFO_LABEL_NAME, IDC_INFO_LABEL_MOBILE, IDC_INFO_LABEL_EMAIL};
    for (int i = 0; i < 4; ++i) {
        m_stcLabels[i].SubclassDlgItem(int(labels[i]), this);
        m_stcLabels[i].SetBkgndModeTrans(TRUE);
    }
    // A limit of 0 means that the edit keeps its default limit, as for the e-mail address. All
    // four fields are disabled because they only display values.
    struct {
        CEditEx* field;
        UINT id;
        int limit;
    } fields[] = {{&m_edtAccount, IDC_INFO_ACCOUNT, 30}, {&m_edtName, IDC_INFO_NAME, 30},
        {&m_edtMobile, IDC_INFO_MOBILE, 30}, {&m_edtEmail, IDC_INFO_EMAIL, 0}};
    for (auto& f : fields) {
        f.field->SubclassDlgItem(int(f.id), this);
        if (f.limit)
            f.field->LimitText(f.limit);
        f.field->EnableWindow(FALSE);
        CSkinResourceManager::SkinControl(eSRT_EditControl, f.field);
    }
    struct {
        CStaticEx* link;
        UINT id;
    } links[] = {{&m_stcChangeMobile, IDC_INFO_CHANGE_MOBILE}, {&m_stcModifyEmail, IDC_INFO_MODIFY_EMAIL},
        {&m_stcActivate, IDC_INFO_ACTIVATE}};
    for (auto& l : links) {
        l.link->SubclassDlgItem(int(l.id), this);
        l.link->SetTextColor(RGB(0, 0, 255));
        l.link->SetBkgndModeTrans(TRUE);
    }
    return TRUE;
}

// Fills the page in stages, and each early return leaves the later fields as they were: the head
// needs only info, the texts need an account number, and the e-mail needs the utility.
void CSetupLABaseInfoPage::FillAccountInfo(const tagVLAC_ACCOUNT_SIMPLE_INFO* info)
{
    if (!info)
        return;
    SetHead(info->lSex == 0 ? IDB_INFO_HEAD_MAN : info->lSex == 1 ? IDB_INFO_HEAD_WOMAN : IDB_INFO_HEAD_UNKNOWN);
    std::wstring number;
    // A COM error while reading the number is logged and handled like an empty number, so it does
    // not escape into the caller.
    try {
        number = CVLServiceMAgent::GetInstance()->GetUserQZID();
    } catch (const _com_error& e) {
        AppLogWriteF(L"读取帐号失败(0x%08X)。", unsigned(e.Error()));
    }
    if (number.empty())
        return;
    m_edtAccount.SetWindowText(number.c_str());
    m_edtName.SetWindowText(info->Name ? info->Name : L"");
    m_edtMobile.SetWindowText(info->RegistMobile ? info->RegistMobile : L"");

    IVLAuthUtility* utility = Utility();
    if (!utility)
        return;
    vlau::CEmailArray emails;
    // S_FALSE alone leaves the e-mail field untouched. After any other result the field is emptied
    // first and the loop tests pArray for null.
    if (utility->GetUserEmailList(info->curllOrgId, emails.get()) == S_FALSE)
        return;
    m_edtEmail.SetWindowText(L"");
    // Only entries of the common kind are shown. The loop does not stop at the first, so with
    // several of them the last address stays in the field.
    for (INT i = 0; emails->pArray && i < emails->nSize; ++i) {
        const tagVLALayerEmailNode& email = emails->pArray[i];
        if (email.nType != eEmailKind_Common)
            continue;
        m_edtEmail.SetWindowText(email.TEmail);
        if (email.bActivation) {
            // An activated address turns the link off, and the flag also stops PreTranslateMessage
            // from showing the hand over it.
            m_stcActivate.EnableWindow(FALSE);
            m_bEmailActivated = 1;
        }
    }
}

void CSetupLABaseInfoPage::OnChangeMobile()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    const std::wstring url = CClientConfig::Instance().GetChangeAccountUrl(layer->GetAccount(), layer->GetPasswordMD5());
    if (!url.empty())
        Shell().prompts->OpenUrl(url);
}

void CSetupLABaseInfoPage::OnModifyEmail()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    const std::wstring url = CClientConfig::Instance().GetChangeEmailUrl(layer->GetAccount(), layer->GetPasswordMD5());
    if (!url.empty())
        Shell().prompts->OpenUrl(url);
}

// Ownership of the request moves with it: a refused post leaves it with the unique_ptr, which
// frees it, and an accepted one is taken back by OnWebApiResult.
void CSetupLABaseInfoPage::OnActivateEmail()
{
    CString email;
    m_edtEmail.GetWindowText(email);
    auto request = std::make_unique<tagWebApiRequest>();
    request->nRequestId = NextWebApiRequestId();
    request->nType = eWebApi_SendMail;
    request->hWnd = m_hWnd;
    // Narrow texts of the request are UTF-8; the exchange turns them into the ANSI code page.
    request->strEmail = vl::WideToUtf8(email.GetString());
    if (!s_pfnPostRequest(request.get())) {
        Box(L"发送激活请求失败！");
        return;
    }
    // release only forgets the pointer and does not touch the object, which may already be in use
    // elsewhere.
    request.release();
    // The modal loop keeps dispatching messages, so OnWebApiResult can run inside DoModal. The
    // window is registered under m_hWnd, the same key that OnWebApiResult passes to
    // CloseWaitAnimate; the two must stay equal or only the time-out ends the wait.
    CWaitAnimateCtrl wait(this, m_hWnd, L"请等待");
    wait.DoModal();
}

LRESULT CSetupLABaseInfoPage::OnWebApiResult(WPARAM, LPARAM lParam)
{
    // The unique_ptr takes over the request, so an answer of another type is freed on the early
    // return too.
    std::unique_ptr<tagWebApiRequest> request = TakeWebApiAnswer(lParam);
    if (!request || request->nType != eWebApi_SendMail)
        return 0;
    // The wait window is topmost, so it is closed before the message box appears. If it has
    // already timed out, nothing is found to close and the late answer is still shown.
    CloseWaitAnimate(m_hWnd);
    Box(request->strRetCode == L"000000" ? L"激活邮件已发至您的邮箱，请登录您的邮箱进行激活！" : request->strRetMsg);
    return 0;
}

// Return and Escape would otherwise become the dialog's OK and Cancel commands and could end this
// page inside its parent window. Space is swallowed along with them.
BOOL CSetupLABaseInfoPage::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    if (msg->message == WM_MOUSEMOVE) {
        const bool overLink = CursorOver(m_stcChangeMobile, msg) || CursorOver(m_stcModifyEmail, msg)
            || (!m_bEmailActivated && CursorOver(m_stcActivate, msg));
        if (overLink)
            ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    }
    return CDialog::PreTranslateMessage(msg);
}

} // namespace shell
