/*
 * Lists the message templates, turns a clicked one into editable text and hands the final text
 * with the customer's number to the dialer. SetClientInfo supplies the name that a click fills in
 * and the number that sending uses, so it has to run before either. The edit box holds the message
 * itself: sending reads it back from there, so the user's changes to a template go out too.
 */
#include "DialogSendMsg.h"

#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialResource.h"

#include "SkinResourceManager.h"

#include "win/format.h"

#include "mfc/memdc.h"

namespace vlqd {

BEGIN_MESSAGE_MAP(CDialogSendMsg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_NOTIFY(NM_CLICK, IDC_LIST_SM_TEMPLATE, OnNMClickListSmTemplate)
    ON_BN_CLICKED(IDC_BUTTON_SEND_SM, OnBnClickedButtonSendSm)
END_MESSAGE_MAP()

CDialogSendMsg::CDialogSendMsg(CWnd* pParent) : CDialog(IDD_DIALOG_SENDMSG, pParent) {}

CDialogSendMsg::~CDialogSendMsg() = default;

void CDialogSendMsg::SetClientInfo(const std::wstring& name, const std::wstring& number)
{
    m_strName = name;
    m_strNumber = number;
}

// Copies the text before each key, then the name, and goes on behind the key. "Hi {name}!" with
// "Li" finds the key at 3, appends "Hi " and "Li", sets from to 3 + 6 = 9 and ends as "Hi Li!".
// The search runs on the template, not on the output, so a name that itself contains "{name}" is
// not expanded again.
std::wstring CDialogSendMsg::FillName(const std::wstring& text, const std::wstring& name)
{
    static const std::wstring key = L"{name}";
    std::wstring out;
    size_t from = 0;
    for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, from)) {
        out.append(text, from, at - from);
        out += name;
        from = at + key.size();
    }
    // The rest behind the last key; without a key from is still 0 and the whole text is copied.
    out.append(text, from, std::wstring::npos);
    return out;
}

BOOL CDialogSendMsg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LogPrint(L"enter func %s", L"CDialogSendMsg::OnInitDialog");
    // Attaches the list control that InitTemplateData fills, so it goes first.
    InitControls();
    InitTemplateData();
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    // Sized before CenterWindow, which works from the window's size.
    SetWindowPos(nullptr, 0, 0, 700, 400, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow(GetDesktopWindow());
    return TRUE;
}

void CDialogSendMsg::InitControls()
{
    m_listTemplate.SubclassDlgItem(IDC_LIST_SM_TEMPLATE, this);
    m_listTemplate.SetExtendedStyle(m_listTemplate.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    m_listTemplate.EnableToolTips(TRUE);
    m_listTemplate.SetRowHeight(38);
    m_listTemplate.SetHeadBkgndColor(RGB(240, 240, 240));
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_listTemplate);
    m_listTemplate.InsertColumn(0, L"序号", LVCFMT_CENTER, 50);
    m_listTemplate.InsertColumn(1, L"模板内容", LVCFMT_CENTER, 648);
    m_listTemplate.SetColomnAlignMode(0, 1);
    m_listTemplate.SetColomnAlignMode(1, 0);
    m_listTemplate.MoveWindow(0, 10, 700, 240);

    m_editText.SubclassDlgItem(IDC_EDIT_SM, this);
    m_editText.SetLimitText(kMaxChars);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_editText);
    m_editText.SetFBorderColor(RGB(212, 208, 200));
    m_editText.SetFInBorderColor(RGB(255, 255, 255));
    m_editText.MoveWindow(50, 270, 600, 50);

    m_btnSend.SubclassDlgItem(IDC_BUTTON_SEND_SM, this);
    m_btnSend.SetTextColor(RGB(255, 255, 255));
    CSkinResourceManager::SkinControl(eSRT_QDBtnSaveRecord, &m_btnSend);
    m_btnSend.MoveWindow(50, 330, 70, 26);
}

// Rows count from 0 and their shown numbers from 1. Clearing the list first lets a second call
// replace the rows instead of adding to them.
void CDialogSendMsg::InitTemplateData()
{
    m_listTemplate.DeleteAllItems();
    m_templates = vlqd::Data().GetAllSmTemplate();
    int row = 0;
    for (const QDTemplateItem& t : m_templates) {
        m_listTemplate.InsertItem(row, vl::FormatW(L"%d", row + 1).c_str());
        m_listTemplate.SetItemText(row, 1, t.text.c_str());
        ++row;
    }
}

BOOL CDialogSendMsg::OnEraseBkgnd(CDC*)
{
    // Claims the background as erased; OnPaint fills the whole client area, so a separate erase
    // would only flicker.
    return TRUE;
}

void CDialogSendMsg::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Declared after dc and therefore destroyed before it, while the paint DC it draws to still
    // exists.
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, RGB(255, 255, 255));
}

void CDialogSendMsg::OnNMClickListSmTemplate(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    LogPrint(L"enter func %s", L"CDialogSendMsg::OnNMClickListSmTemplate");
    const auto* item = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    // iItem is -1 when the click hits no row.
    if (item->iItem < 0 || item->iItem >= m_listTemplate.GetItemCount())
        return;
    const CString text = m_listTemplate.GetItemText(item->iItem, 1);
    if (text.IsEmpty()) {
        LogPrint(L"func %s deal failed at %d", L"CDialogSendMsg::OnNMClickListSmTemplate", 1);
        return;
    }
    // Replaces the whole content of the box, including anything typed there before.
    m_editText.SetWindowText(FillName(text.GetString(), m_strName).c_str());
}

void CDialogSendMsg::OnBnClickedButtonSendSm()
{
    LogPrint(L"enter func %s", L"CDialogSendMsg::OnBnClickedButtonSendSm");
    CString text;
    m_editText.GetWindowText(text);
    // An empty message leaves the window open, so the user can still write one or pick a template.
    if (text.IsEmpty()) {
        LogPrint(L"func %s deal failed at %d", L"CDialogSendMsg::OnBnClickedButtonSendSm", 1);
        vlqd::MessageBox(L"短信内容无法为空");
        return;
    }
    vlqd::Dialer().SendMsg(m_strNumber, text.GetString());
    EndDialog(IDOK);
}

} // namespace vlqd
