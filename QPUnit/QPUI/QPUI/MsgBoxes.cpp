/*
 * Sets up three modal boxes that share the same text style, button images and OK/Cancel binding.
 * Texts are set before the box runs; DoDataExchange ties the controls to the members, and
 * OnInitDialog then styles them and puts the texts in. The boxes differ in where the buttons stand
 * and, for the one with radio buttons, in the choice it keeps for the caller.
 */
#include "MsgBoxes.h"

#include "QPUIResource.h"

namespace qpui {

namespace {

// The message or prompt line every box shows.
void StyleText(CxStatic& text, const CString& content)
{
    text.SetTransparent(TRUE);
    text.SetFont(L"Tohoma", 15, 500, 1);
    text.SetTextColor(RGB(10, 10, 10));
    text.SetWindowText(content);
}

void StyleButton(plexon::CButtonBase& button)
{
    button.SetBkgndImage(IDB_MSGBOX_BUTTON, 4, 1);
    button.EnableToolTipEx(FALSE);
}

void BindButtons(CDataExchange* dx, plexon::CButtonBase& ok, plexon::CButtonBase& cancel)
{
    DDX_Control(dx, IDOK, ok);
    DDX_Control(dx, IDCANCEL, cancel);
}

} // namespace

CCustomMsgBox::CCustomMsgBox(enumMsgBoxType type, BOOL showCancel, CWnd* parent)
    : CBaseMsgBox(type, IDD_MSGBOX, parent), m_bShowCancel(showCancel)
{
}

void CCustomMsgBox::DoDataExchange(CDataExchange* dx)
{
    CBaseMsgBox::DoDataExchange(dx);
    DDX_Control(dx, IDC_MSG_TEXT, m_stMessage);
    BindButtons(dx, m_btnOk, m_btnCancel);
}

BOOL CCustomMsgBox::OnInitDialog()
{
    // The base call comes first because its data exchange attaches the controls; styling them
    // earlier would act on members without a window.
    CBaseMsgBox::OnInitDialog();
    StyleText(m_stMessage, m_strMessage);
    StyleButton(m_btnOk);
    StyleButton(m_btnCancel);
    if (!m_bShowCancel) {
        // A single OK stands where Cancel was.
        StyleButton(m_btnOk);
        CRect cancel;
        m_btnCancel.GetWindowRect(&cancel);
        // GetWindowRect gives screen coordinates while MoveWindow on a child expects the parent's
        // client coordinates, so without this step OK would land off by the dialog's screen
        // position.
        ScreenToClient(&cancel);
        m_btnOk.MoveWindow(&cancel);
        m_btnCancel.ShowWindow(SW_HIDE);
    }
    return TRUE;
}

CNormalMsgBox::CNormalMsgBox(enumMsgBoxType type, CWnd* parent) : CBaseMsgBox(type, IDD_MSGBOX, parent) {}

void CNormalMsgBox::DoDataExchange(CDataExchange* dx)
{
    CBaseMsgBox::DoDataExchange(dx);
    DDX_Control(dx, IDC_MSG_TEXT, m_stMessage);
    BindButtons(dx, m_btnOk, m_btnCancel);
}

BOOL CNormalMsgBox::OnInitDialog()
{
    CBaseMsgBox::OnInitDialog();
    StyleText(m_stMessage, m_strMessage);
    StyleButton(m_btnOk);
    StyleButton(m_btnCancel);
    // Position, then size: OK covers x 165 to 225 and Cancel starts at 250, which leaves a gap of
    // 25.
    m_btnOk.MoveWindow(165, 140, 60, 18);
    m_btnCancel.MoveWindow(250, 140, 60, 18);
    return TRUE;
}

BEGIN_MESSAGE_MAP(CSelMsgBox, CBaseMsgBox)
    ON_BN_CLICKED(IDC_RADIO_CHOICE1, OnChoice1)
    ON_BN_CLICKED(IDC_RADIO_CHOICE2, OnChoice2)
END_MESSAGE_MAP()

CSelMsgBox::CSelMsgBox(enumMsgBoxType type, CWnd* parent) : CBaseMsgBox(type, IDD_SEL_MSGBOX, parent) {}

void CSelMsgBox::DoDataExchange(CDataExchange* dx)
{
    CBaseMsgBox::DoDataExchange(dx);
    DDX_Control(dx, IDC_MSG_TEXT, m_stPrompt);
    DDX_Control(dx, IDC_RADIO_CHOICE1, m_rdChoice1);
    DDX_Control(dx, IDC_RADIO_CHOICE2, m_rdChoice2);
    BindButtons(dx, m_btnOk, m_btnCancel);
}

BOOL CSelMsgBox::OnInitDialog()
{
    CBaseMsgBox::OnInitDialog();
    StyleText(m_stPrompt, m_strPrompt);
    StyleButton(m_btnOk);
    StyleButton(m_btnCancel);
    // The entries hold references, so the loop works on the member controls and texts themselves.
    struct {
        CRadioBtnEx& button;
        const CString& text;
    } radios[] = {{m_rdChoice1, m_strChoice1}, {m_rdChoice2, m_strChoice2}};
    for (auto& r : radios) {
        r.button.SetTransBkgndMode(TRUE);
        r.button.SetBkgndImage(IDB_MSGBOX_CHOICE, 6, 1);
        r.button.SetWindowText(r.text);
    }
    m_rdChoice1.SetCheck(BST_CHECKED);
    // Set together with the check mark, since no click has run OnChoice1 yet; an untouched box
    // therefore reports 1.
    m_nChoice = 1;
    return TRUE;
}

void CSelMsgBox::OnChoice1()
{
    m_nChoice = 1;
}

void CSelMsgBox::OnChoice2()
{
    m_nChoice = 2;
}

} // namespace qpui
