/*
 * A modal question box built on the library's box base. The constructor fixes the size,
 * DoDataExchange binds the template's controls, and OnInitDialog then lays them out, so that base
 * call must come before the controls are touched. SetMessage has to be called before the dialog
 * opens, because the text is copied to the label just once.
 */
#include "SCustomMsgBox.h"

#include "SkinResourceManager.h"

namespace shell {

LRESULT CQuestionButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the type bits are swapped: BS_DEFPUSHBUTTON (1) becomes BS_OWNERDRAW (0xB).
    if (message == BM_SETSTYLE)
        wParam = (wParam & ~WPARAM(BS_TYPEMASK)) | BS_OWNERDRAW;
    return CButtonEx::WindowProc(message, wParam, lParam);
}

CSCustomMsgBox::CSCustomMsgBox(CWnd* parent, BOOL twoButtons)
    : CBaseMsgBox(eMsgBoxWarning, kTemplateId, parent), m_bTwoButtons(twoButtons)
{
    SetBoxWidth(kWidth);
    SetBoxHeight(kHeight);
}

void CSCustomMsgBox::DoDataExchange(CDataExchange* dx)
{
    CBaseMsgBox::DoDataExchange(dx);
    DDX_Control(dx, kTextId, m_text);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CSCustomMsgBox::OnInitDialog()
{
    CBaseMsgBox::OnInitDialog();
    m_text.MoveWindow(60, 44, kWidth - 75, 80);
    m_text.SetTransparent(TRUE);
    m_text.SetFont(L"Tohoma", 15, 500, TRUE);
    m_text.SetTextColor(RGB(10, 10, 10));
    m_text.SetWindowText(m_strText);
    m_btnOk.MoveWindow(kWidth - 165, kHeight - 29, 70, 22);
    m_btnCancel.MoveWindow(kWidth - 85, kHeight - 29, 70, 22);
    for (CButtonEx* button : {&m_btnOk, &m_btnCancel}) {
        button->SetBkgndColor(RGB(255, 244, 205));
        button->EnableToolTipEx(FALSE);
        CSkinResourceManager::SkinControl(eSRT_Button, button);
    }
    if (!m_bTwoButtons) {
        CRect cancel;
        m_btnCancel.GetWindowRect(&cancel);
        ScreenToClient(&cancel);
        m_btnOk.MoveWindow(&cancel);
        m_btnCancel.ShowWindow(SW_HIDE);
    }
    m_btnOk.SetFocus();
    // FALSE keeps the focus set above; TRUE would let the dialog manager move it.
    return FALSE;
}

} // namespace shell
