/*
 * Collects a name and an e-mail address and keeps OK disabled until both pass their checks and the
 * agreement box is ticked. OnInitDialog binds the member controls to the template's items. After
 * that a text change re-evaluates the button through OnTextUpdate, while focus changes reach
 * OnEditNotify, which drives the hint labels and stores the verdicts in m_bNameValid and
 * m_bEmailValid. ReadTexts copies the controls into m_strName and m_strEmail ahead of these
 * checks, and OnOK validates once more before the dialog closes. The window paints itself, with
 * the bottom bar's height taken from the frame skin.
 */
#include "ProfileCompleteDlg.h"

#include "AccountDialogsResource.h"
#include "ClientConfig.h"
#include "ShellHooks.h"
#include "SystemTipDlg.h"

#include "SkinResource.h"
#include "SkinResourceManager.h"

#include "mfc/memdc.h"

#include <boost/regex.hpp>

namespace shell {

namespace {

// Bound for the weighted length in both checks and the value given to both edits. 30 letters reach
// it, and so do 15 characters above 255.
constexpr int kTextLimit = 30;
constexpr COLORREF kHintGrey = RGB(162, 162, 162);
constexpr COLORREF kHintRed = RGB(255, 0, 0);
const wchar_t kNameHint[] = L"请填写您的真实姓名";
const wchar_t kEmailHint[] = L"激活后可用来找回密码";
const wchar_t kEmailError[] = L"请填写正确的邮箱地址";

// Full-width punctuation a name may not hold.
const wchar_t kNamePunctuation[] = {0x3001, 0xFF1B, 0x2018, 0xFF0C, 0x3002, 0x3010, 0x201C, 0x2014, 0xFF08,
                                    0xFF09, 0x300A, 0x300B, 0xFF1F, 0x201D, 0x2019, 0xFF1A, 0x3011};

} // namespace

BEGIN_MESSAGE_MAP(CIVRCheckMsgDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_ACTIVATE()
    ON_WM_NCLBUTTONDOWN()
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotify)
    ON_EN_UPDATE(IDC_IVR_NAME, OnTextUpdate)
    ON_EN_UPDATE(IDC_IVR_EMAIL, OnTextUpdate)
    ON_BN_CLICKED(IDC_IVR_AGREE, OnAgreeClicked)
END_MESSAGE_MAP()

CIVRCheckMsgDlg::CIVRCheckMsgDlg(CWnd* parent) : CDialog(IDD_IVRCHECKMSG, parent)
{
    // OnCtlColor hands out this brush, so it is created before the window exists and lives as long
    // as the dialog object.
    m_brBkgnd.CreateSolidBrush(m_crBkgnd);
}

CIVRCheckMsgDlg::~CIVRCheckMsgDlg() = default;

int CIVRCheckMsgDlg::WeightedLength(const std::wstring& text)
{
    int length = 0;
    // Two Chinese characters followed by "ab" give 2 + 2 + 1 + 1 = 6. The cast turns a negative
    // value of a signed wchar_t into a large one, which counts 2.
    for (wchar_t c : text)
        length += unsigned(c) <= 255 ? 1 : 2;
    return length;
}

bool CIVRCheckMsgDlg::IsValidName(const std::wstring& name)
{
    if (name.empty() || WeightedLength(name) > kTextLimit)
        return false;
    for (wchar_t c : name) {
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        // Below 256 just the ASCII letters pass, so a digit, a space or an accented Latin-1 letter
        // fails the name. Full-width punctuation is left to the filter of the name edit.
        if (!letter && unsigned(c) < 256)
            return false;
    }
    return true;
}

bool CIVRCheckMsgDlg::IsValidEmail(const std::wstring& email)
{
    if (WeightedLength(email) > kTextLimit)
        return false;
    // The pattern comes from the configuration and is compiled on each call, so a changed pattern
    // takes effect at once. Boost throws on a malformed pattern and may throw on a match that
    // grows too complex; both end as "not valid" plus a log line, which keeps OK disabled.
    try {
        const boost::wregex pattern(CClientConfig::Instance().m_strEmailRegex);
        return boost::regex_match(email, pattern);
    } catch (const std::exception& e) {
        AppLogWriteF(L"[Velmor]e-mail pattern unusable: %S", e.what());
        return false;
    }
}

BOOL CIVRCheckMsgDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_btnOK.SubclassDlgItem(IDOK, this);
    m_btnOK.SetBkgndColor(RGB(4, 144, 205));
    CSkinResourceManager::SkinControl(eSRT_Button, &m_btnOK);
    // OK starts disabled; OnTextUpdate and OnAgreeClicked are the two places that can enable it.
    m_btnOK.EnableWindow(FALSE);

    struct {
        CStaticEx* label;
        UINT id;
        COLORREF color;
    } statics[] = {{&m_stcAmount, IDC_IVR_AMOUNT, kHintRed},      {&m_stcNameMark, IDC_IVR_NAME_MARK, kHintRed},
                   {&m_stcEmailMark, IDC_IVR_EMAIL_MARK, kHintRed}, {&m_stcNameHint, IDC_IVR_NAME_HINT, kHintGrey},
                   {&m_stcEmailHint, IDC_IVR_EMAIL_HINT, kHintGrey}};
    for (auto& s : statics) {
        s.label->SubclassDlgItem(s.id, this);
        s.label->SetTextColor(s.color);
        s.label->SetBkgndModeTrans(TRUE);
        CSkinResourceManager::SkinControl(eSRT_Static, s.label);
    }

    m_edtName.SubclassDlgItem(IDC_IVR_NAME, this);
    m_edtName.SetRangeLimitText(8, 8, CEditLimitText::eAcceptChar);
    m_edtName.SetRangeLimitText(9, 9, CEditLimitText::eAcceptChar);
    m_edtName.SetRangeLimitText(27, 27, CEditLimitText::eRejectChar);
    for (wchar_t c : kNamePunctuation)
        m_edtName.SetRangeLimitText(UINT(c), UINT(c), CEditLimitText::eRejectChar);
    m_edtName.SetRangeLimitText('a', 'z', CEditLimitText::eAcceptRange);
    m_edtName.SetRangeLimitText('A', 'Z', CEditLimitText::eAcceptRange);
    // This range overlaps the accepted codes 8 and 9 and both letter ranges above, which are meant
    // as exceptions to it. Keep the set in step with IsValidName, or the edit and the check will
    // disagree.
    m_edtName.SetRangeLimitText(0, 255, CEditLimitText::eRejectRange);
    m_edtName.LimitText(kTextLimit);
    m_edtEmail.SubclassDlgItem(IDC_IVR_EMAIL, this);
    m_edtEmail.SetRangeLimitText(32, 32, CEditLimitText::eRejectChar);
    m_edtEmail.LimitText(kTextLimit);
    for (CEditLimitText* edit : {&m_edtName, &m_edtEmail}) {
        edit->SetNotifyWnd(m_hWnd);
        CSkinResourceManager::SkinControl(eSRT_EditControl, edit);
    }

    m_chkAgree.SubclassDlgItem(IDC_IVR_AGREE, this);
    m_chkAgree.SetBkgndColor(m_crBkgnd);
    CSkinResourceManager::SkinControl(eSRT_CheckBox, &m_chkAgree);
    // Setting the state from code sends no BN_CLICKED, so OnAgreeClicked does not run here and OK
    // stays disabled.
    m_chkAgree.SetCheck(1);

    m_lnkAgreement.SubclassDlgItem(IDC_IVR_AGREEMENT_LINK, this);
    m_lnkAgreement.InitHyplink();
    m_lnkAgreement.SetWindowTextEx(L"《Velmor注册服务使用协议》", -1, -1);
    m_lnkAgreement.SetURL(CClientConfig::Instance().m_strServiceWebSite.c_str());
    m_lnkAgreement.SetTipText(L"点击查看协议");
    m_lnkAgreement.EnableToolTipEx(TRUE);
    m_lnkAgreement.EnableBkgndModeTrans(TRUE);

    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    // With a bar 40 high the button becomes 80 by 31 and ends 3 pixels from the right and bottom
    // edges. Without a bar it keeps its place from the template.
    if (const int f = BottomBarHeight(); f > 0) {
        CRect client;
        GetClientRect(&client);
        m_btnOK.MoveWindow(client.right - 3 - 2 * f, client.bottom - f + 6, 2 * f, f - 9);
    }
    CenterWindow(GetDesktopWindow());
    return TRUE;
}

int CIVRCheckMsgDlg::BottomBarHeight() const
{
    // A missing frame resource or bitmap yields 0, which OnInitDialog and OnPaint take as "no
    // bar".
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    if (!frame || !frame->BottomBkImageInUse.GetSafeHandle())
        return 0;
    return frame->BottomBkImageInUse.Height();
}

void CIVRCheckMsgDlg::ReadTexts()
{
    CString name, email;
    m_edtName.GetWindowText(name);
    m_edtEmail.GetWindowText(email);
    m_strName = name.GetString();
    m_strEmail = email.GetString();
}

void CIVRCheckMsgDlg::ShowHint(CStaticEx& hint, const wchar_t* text, COLORREF color)
{
    hint.SetTextColor(color);
    hint.SetWindowText(text);
    hint.SetWindowTextEx(text);
    hint.ShowWindow(SW_SHOW);
    // The name hint turns from grey to red with the same text, so the repaint is requested
    // explicitly.
    hint.Invalidate();
}

LRESULT CIVRCheckMsgDlg::OnEditNotify(WPARAM code, LPARAM id)
{
    ReadTexts();
    const bool gained = code == eEditFocusGained, lost = code == eEditFocusLost;
    if (id == IDC_IVR_NAME) {
        if (gained) {
            ShowHint(m_stcNameHint, kNameHint, kHintGrey);
        } else if (lost) {
            // The verdict is kept for OnAgreeClicked, which does not run the checks itself.
            m_bNameValid = IsValidName(m_strName);
            if (m_bNameValid)
                m_stcNameHint.ShowWindow(SW_HIDE);
            else
                ShowHint(m_stcNameHint, kNameHint, kHintRed);
        }
    } else if (id == IDC_IVR_EMAIL) {
        if (gained) {
            ShowHint(m_stcEmailHint, kEmailHint, kHintGrey);
        } else if (lost) {
            m_bEmailValid = IsValidEmail(m_strEmail);
            if (m_bEmailValid)
                m_stcEmailHint.ShowWindow(SW_HIDE);
            else
                ShowHint(m_stcEmailHint, kEmailError, kHintRed);
        }
    }
    return 0;
}

void CIVRCheckMsgDlg::OnTextUpdate()
{
    ReadTexts();
    // Checks the current text instead of the stored verdicts, because those change when an edit
    // loses the focus and not while typing. The box is tested first, so no pattern is compiled
    // while it is clear.
    const bool enable = m_chkAgree.GetCheck() && IsValidEmail(m_strEmail) && IsValidName(m_strName);
    m_btnOK.EnableWindow(enable);
}

void CIVRCheckMsgDlg::OnAgreeClicked()
{
    m_btnOK.EnableWindow(m_chkAgree.GetCheck() && m_bNameValid && m_bEmailValid);
}

void CIVRCheckMsgDlg::OnOK()
{
    // Reads and checks the texts again, since this is the last point before the caller takes them.
    // The name goes first, so with two bad texts the tip is about the name, and either return
    // leaves the dialog open.
    ReadTexts();
    if (!IsValidName(m_strName)) {
        ShowSystemTip(kNameHint, 64, 340, 151, this);
        return;
    }
    if (!IsValidEmail(m_strEmail)) {
        ShowSystemTip(kEmailError, 64, 340, 151, this);
        return;
    }
    CDialog::OnOK();
}

void CIVRCheckMsgDlg::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CDialog::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) {
        // WM_ACTIVATE can arrive while the labels are not yet subclassed, so their handles are
        // tested first.
        if (::IsWindow(m_stcNameHint.GetSafeHwnd()))
            m_stcNameHint.ShowWindow(SW_HIDE);
        if (::IsWindow(m_stcEmailHint.GetSafeHwnd()))
            m_stcEmailHint.ShowWindow(SW_HIDE);
    }
}

void CIVRCheckMsgDlg::OnNcLButtonDown(UINT hitTest, CPoint point)
{
    // The dialog stays where it is shown: a press on the caption does not start a move.
    if (hitTest == HTCAPTION)
        return;
    CDialog::OnNcLButtonDown(hitTest, point);
}

HBRUSH CIVRCheckMsgDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC) {
        // The text background must match the brush, or the label text would stand in boxes of
        // another colour. The brush stays owned by m_brBkgnd.
        dc->SetBkColor(m_crBkgnd);
        return m_brBkgnd;
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CIVRCheckMsgDlg::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would just add flicker.
    return TRUE;
}

void CIVRCheckMsgDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    const int f = BottomBarHeight();
    mem.FillSolidRect(&client, RGB(225, 242, 250));
    // For a client area of 300 by 200 and a bar of 40 the panel runs from (3, 3) to (297, 157), 3
    // pixels above the bar.
    CRect panel(client.left + 3, client.top + 3, client.right - 3, client.bottom - f - 3);
    CPen pen(PS_SOLID, 1, RGB(156, 203, 209));
    CPen* oldPen = mem.SelectObject(&pen);
    CBrush white(RGB(255, 255, 255));
    CBrush* oldBrush = mem.SelectObject(&white);
    mem.RoundRect(&panel, CPoint(6, 6));
    // Brush and pen are destroyed before mem at the end of the function, and GDI cannot properly
    // delete an object that is still selected into a DC.
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldPen);
    CRect inside = panel;
    inside.DeflateRect(::GetSystemMetrics(SM_CXEDGE), ::GetSystemMetrics(SM_CYEDGE));
    mem.FillSolidRect(&inside, RGB(255, 255, 255));
    if (f > 0)
        mem.FillSolidRect(CRect(client.left, client.bottom - f, client.right, client.bottom), RGB(186, 233, 249));
}

} // namespace shell
