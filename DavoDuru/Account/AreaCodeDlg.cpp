/*
 * Runs a modal prompt for a telephone area code. OnInitDialog binds the controls and loads the
 * code already held by the agent. Both the OK button and the Return key end in OnOK, which checks
 * the length, sends the code to the authentication utility and closes. The background colour and
 * its brush are shared by OnCtlColor and OnEraseBkgnd, so labels and dialog surface match.
 */
#include "AreaCodeDlg.h"

#include "AccountDialogsResource.h"
#include "ServiceMAgent.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"
#include "com/runtime.h"

namespace shell {

namespace {

constexpr int kAreaCodeLimit = 5;

} // namespace

BEGIN_MESSAGE_MAP(CSetDistrictNumberDlg, CDialog)
    ON_WM_SETFOCUS()
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSetDistrictNumberDlg::CSetDistrictNumberDlg(CWnd* parent) : CDialog(IDD_SETDISTRICTNUMBER, parent)
{
    m_brBkgnd.CreateSolidBrush(m_crBkgnd);
}

CSetDistrictNumberDlg::~CSetDistrictNumberDlg() = default;

BOOL CSetDistrictNumberDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_edtAreaCode.SubclassDlgItem(IDC_DISTRICT_EDIT, this);
    // The limit holds for typing only. SetWindowText on the next line can still put in a longer
    // stored code, which OnOK then refuses.
    m_edtAreaCode.LimitText(kAreaCodeLimit);
    m_edtAreaCode.SetWindowText(CVLServiceMAgent::GetInstance()->GetAreaCode().c_str());
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtAreaCode);

    m_stcTip.SubclassDlgItem(IDC_DISTRICT_TIP, this);
    m_stcTip.SetTextColor(RGB(255, 0, 0));
    m_stcTip.SetBkgndModeTrans(TRUE);

    for (CButtonEx* button : {&m_btnOK, &m_btnCancel}) {
        button->SubclassDlgItem(button == &m_btnOK ? IDOK : IDCANCEL, this);
        CSkinResourceManager::SkinControl(eSRT_Button, button);
    }
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    CenterWindow(GetDesktopWindow());
    m_edtAreaCode.SetFocus();
    // FALSE keeps the focus set just above; TRUE would let the dialog manager move it to the first
    // control.
    return FALSE;
}

void CSetDistrictNumberDlg::OnOK()
{
    CString text;
    m_edtAreaCode.GetWindowText(text);
    const int length = text.GetLength();
    // Lengths 3 to 5 pass: "010" is accepted, while "10" shows the tip and keeps the dialog open.
    if (length < 3 || length > kAreaCodeLimit) {
        ShowSystemTip(L"区号不能为空，请填写您所在区域的区号！", 0x40, 340, 151, this);
        m_edtAreaCode.SetFocus();
        return;
    }
    if (IVLAuthUtility* utility = CVLServiceLayer::GetInstance()->m_pUtility) {
        CComBSTR code(text.GetString());
        const UINT cookie = UINT(reinterpret_cast<uintptr_t>(m_hWnd));
        // The answer reaches the account's other listeners (router 12), not this dialog.
        if (ThrowIfFailed(utility->UpdateAreaCode(code, cookie)) == S_FALSE)
            ShowSystemTip(L"设置区号失败！", 0x40, 340, 151, this);
    }
    CDialog::OnOK();
}

BOOL CSetDistrictNumberDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN) {
        // A code is required: Escape does not leave; only the Cancel button does.
        if (msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE)
            return TRUE;
        if (msg->wParam == VK_RETURN) {
            // Called directly, so Return confirms even while the Cancel button has the focus.
            OnOK();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CSetDistrictNumberDlg::OnSetFocus(CWnd*)
{
    // WM_SETFOCUS can arrive before OnInitDialog has subclassed the edit, hence the window test.
    if (::IsWindow(m_edtAreaCode.GetSafeHwnd()))
        m_edtAreaCode.SetFocus();
}

HBRUSH CSetDistrictNumberDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkColor(m_crBkgnd);
        return m_brBkgnd;
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CSetDistrictNumberDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_crBkgnd);
    return TRUE;
}

} // namespace shell
