// The enterprise card page: one tab per organisation of the account and, under it, the user's
// card in that organisation, read-only.
#include "SetupCardPages.h"

#include "AccountConversions.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "SetupDlg.h"
#include "VLServiceLayer.h"

#include "SkinResource.h"
#include "SkinResourceManager.h"
#include "com/runtime.h"

namespace shell {

namespace {

constexpr UINT_PTR kTimerFirstCard = 1;

// A failed call of the layer or the database is logged and read as "nothing there": a card
// page never takes the settings window down.
HRESULT Checked(HRESULT hr, const wchar_t* what)
{
    // S_FALSE is a success code, so it is not logged; callers that need data must compare the
    // returned value with S_OK.
    if (FAILED(hr))
        AppLogWriteF(L"[Velmor]card page: %s failed: 0x%08X", what, unsigned(hr));
    return hr;
}

IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

CString Text(LPCWSTR text)
{
    return text ? CString(text) : CString();
}

// The organisation's detail; false (nothing to free) when the layer has none.
bool ReadOrgDetail(LONGLONG org, vlau::COrgDetail& detail)
{
    IVLAuthUtility* utility = Utility();
    return utility && Checked(utility->GetOrgDetail(org, detail.Receive()), L"GetOrgDetail") == S_OK;
}

void ReadUserDetail(LONGLONG org, vlau::CLayerDetail& detail)
{
    // No result is returned: after a failed call, or with no utility, the callers still pass the
    // detail on to FillCard as it stands.
    tagVLALayerLADetail* filled = detail.Receive();
    if (IVLAuthUtility* utility = Utility())
        Checked(utility->GetUserDetail(org, filled), L"GetUserDetail");
}

} // namespace

BEGIN_MESSAGE_MAP(CSetupLACorporationCardInfoPage, CSetupPageBase)
    ON_WM_TIMER()
    ON_WM_SIZE()
    ON_MESSAGE(WM_AMTAB_SELCHANGE2, OnTabSelChange)
END_MESSAGE_MAP()

CSetupLACorporationCardInfoPage::CSetupLACorporationCardInfoPage(CWnd* parent) : CSetupPageBase(IDD, parent) {}

CSetupLACorporationCardInfoPage::~CSetupLACorporationCardInfoPage() = default;

BOOL CSetupLACorporationCardInfoPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    m_tabOrgIds.clear();
    if (m_tabCtrl.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kTabId)) {
        m_tabCtrl.SetNotifyWnd(m_hWnd);
        m_tabCtrl.m_bTabsClickable = TRUE;
        vlau::COrgArray orgs;
        if (IVLAuthUtility* utility = Utility())
            Checked(utility->GetOrgList(orgs.get()), L"GetOrgList");
        // A null array ends the loop at once, whatever nSize says. Organisation 0 is skipped
        // because OrgOfTab returns 0 for "no organisation".
        for (INT i = 0; i < orgs->nSize && orgs->pArray; ++i) {
            const LONGLONG org = orgs->pArray[i].llOrgId;
            if (org == 0)
                continue;
            // One tab per organisation whose short name can be read, and the map keeps the
            // tab's own organisation: a missing name never shifts the later tabs.
            vlau::COrgDetail detail;
            if (ReadOrgDetail(org, detail) && detail->pstrShortName) {
                m_tabCtrl.AddPage(detail->pstrShortName, m_tabOrgIds.empty() ? 2 : 1);
                m_tabOrgIds.push_back(org);
            }
        }
        m_tabCtrl.SetTabType(1);
        m_tabCtrl.SetBkngdBitmap(IDB_MSG_TAB_BKGND);
        // Set only when the tab control exists. The first card is thus read about a second later,
        // through OnTimer, and not while the page is being created.
        SetTimer(kTimerFirstCard, 1000, nullptr);
    }
    m_lstCard.SubclassDlgItem(IDC_CARD_CORP_LIST, this);
    tagLACCDisplyAttribute attribute;
    const LONGLONG identity = CVLServiceMAgent::GetInstance()->GetIdentify();
    if (identity != 0) {
        // The selected tab is the one whose organisation equals the current identity: with ids
        // {70, 90} and identity 90 it is tab 1. Without a match it stays -1, for which ShowCard
        // does nothing.
        m_nCurrentTab = -1;
        for (size_t i = 0; i < m_tabOrgIds.size(); ++i)
            if (m_tabOrgIds[i] == identity)
                m_nCurrentTab = int(i);
        if (m_tabCtrl.GetSafeHwnd())
            m_tabCtrl.SetCurrentSelPage(m_nCurrentTab);
        attribute.nAttribute = 0;
    } else {
        attribute.nAttribute = 1;
    }
    m_lstCard.InitListBox(m_hWnd, attribute);
    CSkinResourceManager::SkinControl(320, &m_lstCard);
    return TRUE;
}

LONGLONG CSetupLACorporationCardInfoPage::OrgOfTab(int tab) const
{
    // The sign is tested before the cast, since -1 as size_t would be a huge index. Indexes match
    // the tabs because OnInitDialog adds a tab and its id together.
    return tab >= 0 && size_t(tab) < m_tabOrgIds.size() ? m_tabOrgIds[size_t(tab)] : 0;
}

void CSetupLACorporationCardInfoPage::OnTimer(UINT_PTR id)
{
    if (id != kTimerFirstCard) {
        CSetupPageBase::OnTimer(id);
        return;
    }
    // A Windows timer repeats until killed; stopping it here makes the delayed load happen once.
    KillTimer(kTimerFirstCard);
    ShowCard(m_nCurrentTab);
}

LRESULT CSetupLACorporationCardInfoPage::OnTabSelChange(WPARAM wParam, LPARAM)
{
    m_nCurrentTab = int(wParam);
    ShowCard(m_nCurrentTab);
    return 0;
}

void CSetupLACorporationCardInfoPage::OnSize(UINT type, int cx, int cy)
{
    CSetupPageBase::OnSize(type, cx, cy);
    // WM_SIZE can come before OnInitDialog has created the tab control. The strip takes the full
    // width and a fixed height of 36.
    if (m_tabCtrl.GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        m_tabCtrl.MoveWindow(client.left, client.top, client.Width(), 36);
    }
}

void CSetupLACorporationCardInfoPage::ShowCard(int tab)
{
    const LONGLONG org = OrgOfTab(tab);
    if (org == 0)
        return;
    vlau::CLayerDetail user;
    ReadUserDetail(org, user);
    vlau::COrgDetail detail;
    // The page index is tested after the user detail has been fetched, so the card is filled only
    // if this page is the one showing at that moment. ReloadCard makes no such test, and it reads
    // the organisation first, which spares the user query when there is no organisation detail.
    if (g_nSetupPageIndex == eSetupPage_CorpCard && ReadOrgDetail(org, detail))
        FillCard(*user, *detail);
}

void CSetupLACorporationCardInfoPage::ReloadCard()
{
    const LONGLONG org = OrgOfTab(m_nCurrentTab);
    if (org == 0)
        return;
    vlau::COrgDetail detail;
    if (ReadOrgDetail(org, detail)) {
        vlau::CLayerDetail user;
        ReadUserDetail(org, user);
        FillCard(*user, *detail);
    }
}

void CSetupLACorporationCardInfoPage::FillCard(const tagVLALayerLADetail& user, const tagVLALayerOrgDetail& org)
{
    // Every part of the card goes to the list box through temporary node lists. This method builds
    // each list, hands it over and then frees its nodes.
    if (!m_lstCard.GetSafeHwnd())
        return;
    m_lstCard.SetLADBaseInfo(LONG(user.llOrgId), Text(user.pstrName), user.nSex, Text(user.pstrDepartment),
                             Text(user.pstrPosition));
    m_lstCard.SetLACorporationNameInfo(Text(org.pstrName));
    m_lstCard.SetLACorporationAddressInfo(Text(org.pstrOrgAddress));

    vlau::COutPhoneArray outs;
    if (IVLAuthUtility* utility = Utility())
        Checked(utility->GetOutPhoneList(user.llOrgId, outs.get()), L"GetOutPhoneList");
    std::list<tagOutPhoneInfoNode*> outPhones;
    LayerOutPhoneArrayToList(outs.get(), &outPhones);
    std::list<tagPhoneInfoNode*> phones;
    LayerPhoneArrayToList(&user.PhoneArray, &phones);
    // The extension is the first number of the sub-phone type and stays null if there is none. It
    // points into the phones list, so that list may be freed only after SetLADLinkPhone.
    tagPhoneInfoNode* extension = nullptr;
    for (tagPhoneInfoNode* phone : phones)
        if (phone && phone->nPhoneType == eSYSTEM_PType_SubPhone) {
            extension = phone;
            break;
        }
    FormatPhoneListShowNumbers(&outPhones);
    // Main numbers first (type 3, then 4), then service main numbers (6), then the rest.
    for (LONG type : {6, 4, 3})
        MovePtrListKeyToHead(&outPhones, type);
    // The loop above runs backwards because each call moves its type to the front. With types 1,
    // 3, 6, 4 the list becomes 6, 1, 3, 4, then 4, 6, 1, 3 and finally 3, 4, 6, 1.
    m_lstCard.SetLADLinkPhone(outPhones, phones, extension);
    FreePhoneInfoList(&phones);
    FreePointerList(&outPhones);

    std::list<tagIMInfoNode*> ims;
    LayerIMArrayToList(&user.IMArray, &ims);
    m_lstCard.SetLADLinkIM(ims);
    FreeInfoNodeList(&ims);
    std::list<tagEmailInfoNode*> emails;
    LayerEmailArrayToList(&user.EmailArray, &emails);
    m_lstCard.SetLACorporationMailInfo(emails);
    FreeInfoNodeList(&emails);
    m_lstCard.SetLACorporationWebInfo(Text(org.pstrWebsite));
    m_lstCard.Invalidate(FALSE);
}

} // namespace shell
