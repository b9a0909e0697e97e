/*
 * Asks for a group name and has the contact service create the group. OnInitDialog connects
 * m_link, OnOK checks the name and sends the request, and the answer arrives later in
 * DepartmentOperatResponse, matched by the cookie in m_lPendingCookie. Success posts
 * WM_ADDGROUP_END, whose handler ends the dialog; failure enables OK again for another try.
 */
#include "AddNewLMGroupDlg.h"

#include "FramePaint.h"
#include "ImportEngine.h"
#include "ImportText.h"
#include "SystemTipDlg.h"

#include "SkinResourceManager.h"

namespace contactio {

BEGIN_MESSAGE_MAP(CAddNewLMGroupDlg, CDialog)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_MESSAGE(WM_ADDGROUP_END, OnEndRequest)
END_MESSAGE_MAP()

CAddNewLMGroupDlg::CAddNewLMGroupDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

CAddNewLMGroupDlg::~CAddNewLMGroupDlg() = default;

// Swallows Escape before CDialog sees it, since the base class would turn the key into IDCANCEL
// and close the dialog.
BOOL CAddNewLMGroupDlg::PreTranslateMessage(MSG* pMsg)
{
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) &&
        (pMsg->wParam == VK_CANCEL || pMsg->wParam == VK_ESCAPE))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CAddNewLMGroupDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // Clears the sink's target, so a late answer no longer reaches this object once its window is
    // gone.
    m_link.Disconnect();
}

BOOL CAddNewLMGroupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The dialog exists only with its contact service and that service's answers.
    if (!m_link.Connect(this)) {
        EndDialog(-1);
        return FALSE;
    }
    m_stcLabel.SubclassDlgItem(IDC_NEWGROUP_LABEL, this);
    m_stcLabel.SetBkgndModeTrans(TRUE);
    m_edtName.SubclassDlgItem(IDC_NEWGROUP_NAME, this);
    m_edtName.SetLimitText(kGroupNameMaxChars);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtName);
    m_btnOK.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    for (CButtonEx* b : {&m_btnOK, &m_btnCancel}) {
        b->SetBkgndColor(kDialogButtonColor);
        b->EnableTranspanrentBkgnd(1);
        CSkinResourceManager::SkinControl(eSRT_Button, b);
    }
    // OnSize does nothing until the buttons are subclassed, so this posted message lays them out
    // now; its zero size does no harm because OnSize reads the client rectangle itself.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    return TRUE;
}

void CAddNewLMGroupDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (!m_btnOK.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    // Both buttons keep to the bottom right corner: in a 300 by 200 client area OK spans x 140 to
    // 210, Cancel 215 to 285, and both y 176 to 198.
    m_btnOK.MoveWindow(r.right - 160, r.bottom - 24, 70, 22);
    m_btnCancel.MoveWindow(r.right - 85, r.bottom - 24, 70, 22);
    Invalidate();
}

BOOL CAddNewLMGroupDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CAddNewLMGroupDlg::OnPaint()
{
    CPaintDC dc(this);
    PaintImportFrame(this, &dc, kNewGroupGradientEnd);
}

void CAddNewLMGroupDlg::OnOK()
{
    CString text;
    m_edtName.GetWindowText(text);
    const std::wstring name = contactio::TrimW(text.GetString());
    if (name.empty()) {
        ShowSystemTip(L"请输入分组名称！", 0x40);
        return;
    }
    try {
        if (CComPtr<IOrg> org = FindPersonalOrg(m_link.m_pContactService)) {
            CComPtr<IDepartment> existing;
            ThrowIfFailed(org->FindDepartmentByName(CComBSTR(name.c_str()), &existing));
            if (existing) {
                ShowSystemTip(L"该分组名称已存在，请重新输入！", 0x40);
                return;
            }
            m_strGroupName = name;
            LONG cookie = 0;
            // The call only starts the creation; DepartmentOperatResponse compares this cookie
            // with the answer's.
            ThrowIfFailed(org->AddDepartment(CComBSTR(name.c_str()), &cookie));
            m_lPendingCookie = cookie;
        }
    } catch (const _com_error&) {
        ShowSystemTip(L"添加分组失败，请稍后重试！", 0x40);
        return;
    }
    // Waiting for the answer; without a service or a personal book nothing went out and
    // only Cancel ends the dialog.
    m_btnOK.EnableWindow(FALSE);
}

void CAddNewLMGroupDlg::DepartmentOperatResponse(VARIANT*, ULONG nOperatType, VARIANT_BOOL bSuccess, ULONG ulCookies)
{
    // Only the answer to this dialog's own request ends it; another window's group does not.
    if (nOperatType != eVLCONTACT_Event_Type_AddGroup || m_lPendingCookie == 0 || ulCookies != ULONG(m_lPendingCookie))
        return;
    // Zero means nothing is waiting, so a repeated answer fails the test above.
    m_lPendingCookie = 0;
    m_btnOK.EnableWindow(TRUE);
    if (!IsSuccessfulAnswer(nOperatType, bSuccess)) {
        m_strGroupName.clear();
        ShowSystemTip(L"添加分组失败，请稍后重试！", 0x40);
        return;
    }
    // Posted, so that the dialog ends from its message loop and not inside the service's event
    // call.
    PostMessage(WM_ADDGROUP_END, IDOK, 0);
}

LRESULT CAddNewLMGroupDlg::OnEndRequest(WPARAM wParam, LPARAM)
{
    if (::IsWindow(m_hWnd))
        EndDialog(int(wParam));
    return 0;
}

} // namespace contactio
