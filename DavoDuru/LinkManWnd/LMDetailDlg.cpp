/*
 * Shows one contact in a two-page window. The dialog's Fill fetches a single content record, gives
 * name, group, remark, phones, IM and e-mail rows to the list on the first page, and hands the
 * same record to the second page for birthday, addresses and work details. Changing the tab only
 * stores the page number and posts WM_SIZE; OnSize then arranges the pages for it. The controls
 * must be attached before the contact is filled in.
 */
#include "LMDetailDlg.h"
#include "LMGroupDlg.h"

#include "ContactAccess.h"
#include "LMOtherInfoPanel.h"
#include "LMRegistry.h"

#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "VLContactApp_records.h"

#include "SkinResourceManager.h"
#include "kxhelp/paint/Painter.h"

#include <list>

namespace shell {

namespace {

constexpr UINT kTabId = 10000;
// OnInitDialog walks these tables with the literal bounds 13 and 9, so a table, its bound and the
// matching member array have to change together.
constexpr UINT kFields[13] = {IDC_DETAIL_CALENDAR, IDC_DETAIL_YEAR, IDC_DETAIL_MONTH, IDC_DETAIL_DAY,
    IDC_DETAIL_HOMEADDR, IDC_DETAIL_HOMEZIP, IDC_DETAIL_COMPANY, IDC_DETAIL_CATEGORY, IDC_DETAIL_TRADE,
    IDC_DETAIL_COMADDR, IDC_DETAIL_COMZIP, IDC_DETAIL_DEPARTMENT, IDC_DETAIL_JOBTITLE};
constexpr UINT kLabels[9] = {IDC_DETAIL_LBL_BIRTHDAY, IDC_DETAIL_LBL_COMPANY, IDC_DETAIL_LBL_HOMEADDR,
    IDC_DETAIL_LBL_COMADDR, IDC_DETAIL_LBL_HOMEZIP, IDC_DETAIL_LBL_TRADE, IDC_DETAIL_LBL_COMZIP,
    IDC_DETAIL_LBL_DEPARTMENT, IDC_DETAIL_LBL_JOBTITLE};

const wchar_t* Or(const wchar_t* text)
{
    return text ? text : L"";
}

} // namespace

// Only 0 and 1 name a sex; any other value, negative ones included, reads "保密".
const wchar_t* SexText(int sex)
{
    return sex == 0 ? L"男" : sex == 1 ? L"女" : L"保密";
}

// ---- second page ----

BEGIN_MESSAGE_MAP(CCheckLMDetailPage2, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CCheckLMDetailPage2::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int i = 0; i < 13; ++i) {
        m_edits[i].SubclassDlgItem(kFields[i], this);
        CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edits[i]);
    }
    for (int i = 0; i < 9; ++i) {
        m_labels[i].SubclassDlgItem(kLabels[i], this);
        m_labels[i].SetBkgndModeTrans(TRUE);
    }
    // These stay on show when the dialog's Fill returns early, for want of a contact or after a
    // COM error.
    Set(IDC_DETAIL_CALENDAR, L"公历");
    Set(IDC_DETAIL_YEAR, L"1980年");
    Set(IDC_DETAIL_MONTH, L"1月");
    Set(IDC_DETAIL_DAY, L"1日");
    return TRUE;
}

void CCheckLMDetailPage2::Set(UINT id, const wchar_t* text)
{
    if (CWnd* wnd = GetDlgItem(id))
        wnd->SetWindowText(text);
}

CString CCheckLMDetailPage2::FieldText(UINT id)
{
    CString text;
    if (CWnd* wnd = GetDlgItem(id))
        wnd->GetWindowText(text);
    return text;
}

void CCheckLMDetailPage2::Fill(IContact* contact, const _structVLLM_CONTACTINFO& content, const CString& groupName)
{
    CString category, trade;
    try {
        // A trade code of 0 or less leaves both texts empty. If the second lookup throws, the
        // category already found is kept.
        if (content.nTradeCode > 0) {
            category =
                ContactService_TradeCodeToName(ContactService_GetTradePCodeBySubCode(content.nTradeCode)).c_str();
            trade = ContactService_TradeCodeToName(content.nTradeCode).c_str();
        }
    } catch (const _com_error&) {
    }
    const lmedit::tagDateParts date =
        lmedit::CorrectDate(lmedit::ParseBirthday(content.pBirthday), lmedit::CurrentYear());
    lmedit::tagLunarShown lunar;
    // The lunar form needs both the contact's flag and a successful conversion; otherwise the same
    // date is shown as solar, for example "1990年", "5月", "3日".
    if (content.bBirthdayType == eVLLM_Birthday_Lunar && lmedit::ToLunar(date, lunar)) {
        Set(IDC_DETAIL_CALENDAR, L"农历");
        Set(IDC_DETAIL_YEAR, lunar.yearText.c_str());
        Set(IDC_DETAIL_MONTH, lunar.monthText.c_str());
        Set(IDC_DETAIL_DAY, lunar.dayText.c_str());
    } else {
        CString y, m, d;
        y.Format(L"%d年", date.year);
        m.Format(L"%d月", date.month);
        d.Format(L"%d日", date.day);
        Set(IDC_DETAIL_CALENDAR, L"公历");
        Set(IDC_DETAIL_YEAR, y);
        Set(IDC_DETAIL_MONTH, m);
        Set(IDC_DETAIL_DAY, d);
    }
    Set(IDC_DETAIL_HOMEADDR, Or(content.pHomeAddress));
    Set(IDC_DETAIL_HOMEZIP, Or(content.pHomeZipcode));
    // A non-zero organisation id switches the labels to enterprise wording and takes name and
    // address from the organisation, not from the contact's own record. If that lookup fails,
    // these two fields keep their earlier text. A null contact counts as personal.
    const LONG orgId = contact ? lmcall::OrgServerID(contact) : 0;
    if (orgId != 0) {
        Set(IDC_DETAIL_LBL_COMPANY, L"企业名称:");
        Set(IDC_DETAIL_LBL_COMADDR, L"企业地址:");
        vlau::COrgDetail detail;
        try {
            if (CVLServiceMAgent::GetInstance()->GetOrgDetail(orgId, detail.get())) {
                Set(IDC_DETAIL_COMPANY, Or(detail->pstrName));
                Set(IDC_DETAIL_COMADDR, Or(detail->pstrOrgAddress));
            }
        } catch (const _com_error&) {
        }
        Set(IDC_DETAIL_DEPARTMENT, groupName);
    } else {
        Set(IDC_DETAIL_LBL_COMPANY, L"公司名称:");
        Set(IDC_DETAIL_LBL_COMADDR, L"公司地址:");
        Set(IDC_DETAIL_COMPANY, Or(content.pCompanyName));
        Set(IDC_DETAIL_COMADDR, Or(content.pComAddress));
        Set(IDC_DETAIL_DEPARTMENT, Or(content.pDepartmentName));
    }
    Set(IDC_DETAIL_COMZIP, Or(content.pComZipcode));
    Set(IDC_DETAIL_JOBTITLE, Or(content.pJobTitle));
    Set(IDC_DETAIL_CATEGORY, category);
    Set(IDC_DETAIL_TRADE, trade);
}

void CCheckLMDetailPage2::OnPaint()
{
    PaintEditPageBackground(this);
}

HBRUSH CCheckLMDetailPage2::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // Windows sends CTLCOLOR_STATIC for read-only and disabled edits too, so the class test leaves
    // those to the default handling. Labels get no brush and a transparent text background,
    // letting the painted page show through.
    if (ctlColor == CTLCOLOR_STATIC && !wnd->IsKindOf(RUNTIME_CLASS(CEdit))) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// ---- the window ----

BEGIN_MESSAGE_MAP(CCheckLMDetailDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_LMDETAIL_CLOSE, OnClose)
    ON_MESSAGE(WM_CLOSE_LMDETAIL, OnCloseRequest)
    ON_MESSAGE(WM_AMTAB_SELCHANGE, OnTabChanged)
END_MESSAGE_MAP()

CCheckLMDetailDlg::CCheckLMDetailDlg(IDispatch* contact, CWnd* parent)
    : CDialog(IDD_LMDETAIL, parent), m_pContact(contact)
{
}

BOOL CCheckLMDetailDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_tab.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kTabId)) {
        m_tab.SetTabType(0);
        m_tab.SetNotifyWnd(m_hWnd);
        m_tab.AddPage(L"常规", 2);
        m_tab.AddPage(L"其它", 1);
    }
    m_list.SubclassDlgItem(IDC_LMDETAIL_LIST, this);
    m_list.InitListBox(this);
    CSkinResourceManager::SkinControl(eSRT_AMLinkManListBox, &m_list);
    m_page2.Create(this);
    m_btnClose.SubclassDlgItem(IDC_LMDETAIL_CLOSE, this);
    CSkinResourceManager::SkinControl(eSRT_Button, &m_btnClose);
    // Posted, not sent, so the layout runs once the list, second page and button all exist.
    PostMessage(WM_SIZE, 0, 0);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    Fill();
    CenterWindow();
    return TRUE;
}

void CCheckLMDetailDlg::Fill()
{
    CComQIPtr<IContact> contact(m_pContact.p);
    if (!contact)
        return;
    // Zeroed first, so that the release in the catch block sees null pointers for whatever the
    // failed call did not fill in.
    _structVLLM_CONTACTINFO content {};
    try {
        lmcall::GetContactContent(contact, &content);
    } catch (const _com_error&) {
        FreeVLLMContactInfo(&content);
        return;
    }
    m_list.SetLinkManName(Or(content.pName), SexText(content.bSex));
    CString group;
    // The department's name is preferred, then the organisation's; with neither the group stays
    // empty. The second page receives the same text as its department for organisation contacts.
    if (CComPtr<IDepartment> department = lmcall::Department(contact))
        group = lmcall::DepartmentName(department).c_str();
    else if (CComPtr<IOrg> org = lmcall::Org(contact))
        group = lmcall::OrgName(org).c_str();
    m_list.SetLinkManGroup(group);
    m_list.SetLinkManReMark(Or(content.pRemark));
    std::list<tagPhoneInfoNode> phones;
    vl::contacts::AppendPhoneRows(content.pPhoneArray, phones);
    m_list.SetLinkManLinkPhone(phones, lmcall::OrgServerID(contact) != 0 ? 1 : 0);
    std::list<tagIMInfoNode> ims;
    vl::contacts::AppendImRows(content.pImArray, ims);
    m_list.SetLinkManLinkIM(ims);
    std::list<tagEmailInfoNode> emails;
    vl::contacts::AppendEmailRows(content.pEmailArray, emails);
    m_list.SetLinkManLinkEmail(emails);
    m_page2.Fill(contact, content, group);
    // Or() hands out the record's own pointers, so everything that reads the content must run
    // before this release.
    FreeVLLMContactInfo(&content);
}

LRESULT CCheckLMDetailDlg::OnCloseRequest(WPARAM, LPARAM)
{
    EndDialog(0);
    return 0;
}

LRESULT CCheckLMDetailDlg::OnTabChanged(WPARAM wParam, LPARAM)
{
    // Any value other than 1 means the first page; choosing the current page again causes no new
    // layout.
    const int page = int(wParam) == 1 ? 1 : 0;
    if (page != m_nPage) {
        m_nPage = page;
        PostMessage(WM_SIZE, 0, 0);
    }
    return 0;
}

void CCheckLMDetailDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // The posted WM_SIZE carries zeros, so the size is read from the window and not from cx and
    // cy. In a 400 by 300 client the close button spans 315 to 385 across and 276 to 298 down.
    CRect client;
    GetClientRect(&client);
    LayoutEditPages(client, m_nPage, m_tab, m_list, m_page2);
    if (m_btnClose.GetSafeHwnd())
        m_btnClose.MoveWindow(client.right - 85, client.bottom - 24, 70, 22);
    Invalidate();
}

void CCheckLMDetailDlg::OnPaint()
{
    PaintFramedBackground(this, RGB(255, 255, 255), RGB(255, 255, 255));
}

} // namespace shell
