// How short messages sent up to the account reach it, per organisation: on the client, on a
// mobile, or both. One tab per organisation, and always one entry per tab: an organisation
// whose seat phones cannot be read keeps its place, so a change is never sent for another.
#include "SetupPages.h"

#include "AccountConversions.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"
#include "com/runtime.h"

namespace shell {

namespace {

constexpr int kTabHeight = 36;
const wchar_t kChooseMobile[] = L"请选择手机";

// Can be null. LoadOrganizations tests for that, and AddOrgEntry relies on the test because it is
// called only from there.
IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

using PhoneList = std::vector<std::unique_ptr<tagPhoneInfoNode>>;

// The seat phones of an array as owned records.
PhoneList ToPhones(const tagVLALayerPhoneArray& array)
{
    // The conversion allocates each record, and the loop hands each one to a unique_ptr. The list
    // must therefore not go through FreePhoneInfoList as well, which would free the records twice.
    std::list<tagPhoneInfoNode*> list;
    LayerPhoneArrayToList(&array, &list);
    PhoneList phones;
    for (tagPhoneInfoNode* phone : list)
        phones.emplace_back(phone);
    return phones;
}

// True only when the type could be determined and is eChineMobile; a number that cannot be
// analysed counts as not mobile and stays out of the chooser.
bool IsMobile(const tagPhoneInfoNode& phone)
{
    VLPhoneInfo info = vlpf::PhoneView(0, phone.strCountryCode.c_str(), phone.strAreaCode.c_str(),
        phone.strPhoneNumber.c_str(), phone.strExtention.c_str());
    emPHONE_NUMBER_TYPE type = eUnknowPhone;
    return CPhoneHelper::GetPhoneType(&info, type) && type == eChineMobile;
}

// An array of count value-initialised elements, or null when the allocation fails. A count of 0
// still allocates room for one element, which is left uninitialised.
template <class T>
T* TaskArray(int count)
{
    auto* p = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * size_t(std::max(count, 1))));
    if (p)
        for (int i = 0; i < count; ++i)
            p[i] = T {};
    return p;
}

} // namespace

BEGIN_MESSAGE_MAP(CSetupLAMessageSetup, CSetupPageBase)
    ON_WM_SIZE()
    ON_MESSAGE(WM_AMTAB_SELCHANGE2, OnTabSelChange)
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboSelChanged)
END_MESSAGE_MAP()

CSetupLAMessageSetup::CSetupLAMessageSetup(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
    m_bDrawTopImage = false;
    // The current identity is only the default: CSetupDlg::OnInitDialog may replace it before the
    // page window is created. If the call throws, the member keeps its initial value.
    try {
        m_llFirstOrgId = CVLServiceMAgent::GetInstance()->GetIdentify();
    } catch (const _com_error& e) {
        AppLogWriteF(L"读取当前身份失败(0x%08X)。", unsigned(e.Error()));
    }
}

CSetupLAMessageSetup::~CSetupLAMessageSetup() = default;

// Any value without a radio button of its own selects the offline one, including the 0 that
// LoadOrganizations uses when the strategy cannot be read. AddOrgEntry treats unknown values the
// same way, so button and entry agree.
UINT CSetupLAMessageSetup::RadioOf(int strategy)
{
    switch (strategy) {
    case eALayer_UPSMRecvType_OnlyCient: return IDC_MSG_RECV_CLIENT;
    case eALayer_UPSMRecvType_OnlyMobile: return IDC_MSG_RECV_MOBILE;
    case eALayer_UPSMRecvType_BothOnMobileAndClient: return IDC_MSG_RECV_BOTH;
    default: return IDC_MSG_RECV_OFFLINE;
    }
}

CRadioBtnEx& CSetupLAMessageSetup::Radio(UINT id)
{
    switch (id) {
    case IDC_MSG_RECV_CLIENT: return m_rdoClient;
    case IDC_MSG_RECV_MOBILE: return m_rdoMobile;
    case IDC_MSG_RECV_BOTH: return m_rdoBoth;
    default: return m_rdoOffline;
    }
}

// Null for a tab without an entry. The pointer stays owned by m_entries and remains valid when the
// vector grows, because the vector moves the unique_ptrs and not the records.
tagSMRecvOrgEntry* CSetupLAMessageSetup::EntryAt(int tab)
{
    if (tab < 0 || tab >= int(m_entries.size()))
        return nullptr;
    return m_entries[size_t(tab)].get();
}

BOOL CSetupLAMessageSetup::OnInitDialog()
{
    // The order matters: LoadOrganizations needs the tabs and radio buttons, and
    // LoadCurrentMobiles needs the organisation id it sets. Tabs become clickable only once all
    // entries exist.
    CSetupPageBase::OnInitDialog();
    CreateControls();
    LoadOrganizations();
    m_tabs.m_bTabsClickable = TRUE;
    LoadCurrentMobiles();
    m_pCurEntry = EntryAt(m_nSelTab);
    return TRUE;
}

void CSetupLAMessageSetup::CreateControls()
{
    CRect client;
    GetClientRect(&client);
    m_tabs.SetTabType(1);
    m_tabs.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE,
        CRect(0, 0, client.Width(), kTabHeight), this, IDC_MSG_TABS);
    m_tabs.SetNotifyWnd(m_hWnd);
    m_tabs.SetTabLeftPos(1);
    m_tabs.SetBkngdBitmap(IDB_MSG_TAB_BKGND);

    for (UINT id : {UINT(IDC_MSG_RECV_OFFLINE), UINT(IDC_MSG_RECV_CLIENT), UINT(IDC_MSG_RECV_MOBILE),
             UINT(IDC_MSG_RECV_BOTH)}) {
        Radio(id).SubclassDlgItem(int(id), this);
        Radio(id).SetBkgndColor(m_crBkgnd);
        CSkinResourceManager::SkinControl(eSRT_RadioBox, &Radio(id));
    }
    m_cmbMobile.SubclassDlgItem(IDC_MSG_MOBILE_CHOOSER, this);
    m_cmbMobile.SetNotifyWnd(m_hWnd);
}

void CSetupLAMessageSetup::LoadOrganizations()
{
    IVLAuthUtility* utility = Utility();
    if (!utility)
        return;
    USHORT count = 0;
    if (utility->GetOrgSize(&count) != S_OK || count == 0)
        return;
    vlau::COrgArray orgs;
    if (utility->GetOrgList(orgs.get()) != S_OK)
        return;
    for (INT i = 0; orgs->pArray && i < orgs->nSize; ++i) {
        const tagVLALayerOrgDetail& org = orgs->pArray[i];
        USHORT strategy = 0;
        if (utility->GetOrgUPSMRecvStrategy(org.llOrgId, &strategy) != S_OK)
            strategy = 0;
        const CString caption = org.pstrShortName ? org.pstrShortName : L"";
        // The entry added at the end of this pass gets this index. AddPage and AddOrgEntry must
        // stay paired, one each per organisation, because tab numbers are used directly as indices
        // into m_entries.
        const int tab = int(m_entries.size());
        // Only the organisation asked for is preselected. If none matches, no radio button is
        // checked, and StoreShownChoices then leaves the entries alone.
        if (org.llOrgId == m_llFirstOrgId) {
            m_tabs.AddPage(caption, 2);
            Radio(RadioOf(strategy)).SetCheck(1);
            m_nSelTab = tab;
            m_llCurOrgId = org.llOrgId;
            m_tabs.SetTabDownPos(tab);
        } else {
            m_tabs.AddPage(caption, 1);
        }
        AddOrgEntry(org, strategy);
    }
}

// Returns the key of the first marked phone, or -1 when none is marked. Callers use -1 as "no
// receiver", so it must not be taken for a key.
LONGLONG CSetupLAMessageSetup::FindReceiverKey(const tagSMRecvOrgEntry& entry)
{
    for (const auto& phone : entry.phones) {
        if (!phone)
            break;
        if (phone->bUPSMessageRecver)
            return phone->lPhoneMainKeyId;
    }
    return -1;
}

void CSetupLAMessageSetup::AddOrgEntry(const tagVLALayerOrgDetail& org, int strategy)
{
    auto entry = std::make_unique<tagSMRecvOrgEntry>();
    entry->nTabIndex = int(m_entries.size());
    entry->llOrgId = org.llOrgId;
    const bool known =
        strategy >= eALayer_UPSMRecvType_OnlyCient && strategy <= eALayer_UPSMRecvType_BothOnMobileAndClient;
    // Both fields get the same value, so replacing an unknown strategy does not by itself count as
    // a change when the update is built.
    entry->nStrategy = entry->nOrigStrategy = known ? strategy : eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine;
    vlau::CPhoneArray phones;
    if (Utility()->GetSeatPhoneList(org.llOrgId, phones.get()) == S_OK) {
        entry->phones = ToPhones(*phones);
        // The receiver is looked up only where the strategy involves a mobile. Current and
        // original key start equal, so a later difference means the user picked another phone.
        if (strategy != eALayer_UPSMRecvType_OnlyCient)
            entry->llReceiverKey = entry->llOrigReceiverKey = FindReceiverKey(*entry);
    } else {
        AppLogWriteF(L"读取组织(%lld)的话机列表失败。", (long long)org.llOrgId);
        // The entry is still added, with no phones. The flag lets ValidateInput tell this case
        // from an organisation that truly has no marked phone.
        entry->bPhonesUnread = true;
    }
    m_entries.push_back(std::move(entry));
}

// Fills the chooser for the first tab shown from phones read anew through a service object of its
// own. These records serve only the display and are freed afterwards; the marks kept in m_entries
// are not touched.
void CSetupLAMessageSetup::LoadCurrentMobiles()
{
    CComPtr<IVLAccountService> account;
    if (FAILED(Shell().create(CLSID_VLAccountService, __uuidof(IVLAccountService),
            reinterpret_cast<void**>(&account.p))) || !account)
        return;
    CComPtr<IVLAuthUtility> utility;
    if (FAILED(account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&utility.p))) || !utility)
        return;
    USHORT current = 0;
    utility->GetOrgUPSMRecvStrategy(m_llFirstOrgId, &current);
    const bool disable = current == 1;
    vlau::CPhoneArray phones;
    if (utility->GetSeatPhoneList(m_llCurOrgId, phones.get()) != S_OK) {
        utility->GetSeatPhoneList(m_llCurOrgId, phones.Receive());
        return;
    }
    FillMobileChooser(ToPhones(*phones), disable);
}

// Lists only the mobiles and selects the marked one, or shows the prompt text. It can disable the
// chooser but never enables it, so callers that switch away from client-only have to do that
// themselves.
void CSetupLAMessageSetup::FillMobileChooser(const PhoneList& phones, bool disable)
{
    m_cmbMobile.ResetData();
    int count = 0;
    int selected = -1;
    for (const auto& phone : phones) {
        if (!phone || !IsMobile(*phone))
            continue;
        // count numbers the listed mobiles, not the records. For a landline, mobile A and a marked
        // mobile B, A gets 0, B gets 1, and selected becomes 1. If several are marked, the last
        // one is selected.
        m_cmbMobile.AddItemIntoList(count, phone->strPhoneNumber.c_str(), 0);
        if (phone->bUPSMessageRecver && !disable)
            selected = count;
        ++count;
    }
    if (disable)
        m_cmbMobile.EnableWindow(FALSE);
    if (selected >= 0)
        m_cmbMobile.SetCurrentSelItem(selected);
    else
        m_cmbMobile.SetWindowTextW(kChooseMobile);
}

// Copies the radio buttons and the chooser into an entry. Until it runs, a newly picked mobile
// exists only as the chooser's text, so it must be called before the tab changes and before the
// entries are checked or sent.
void CSetupLAMessageSetup::StoreShownChoices(tagSMRecvOrgEntry* entry)
{
    if (!entry)
        return;
    int strategy;
    if (m_rdoOffline.GetCheck())
        strategy = eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine;
    else if (m_rdoClient.GetCheck()) {
        // Returns before the marks are touched, since the chooser is blank under this strategy.
        // The earlier receiver thus survives and is offered again if the user switches back.
        entry->nStrategy = eALayer_UPSMRecvType_OnlyCient;
        return;
    } else if (m_rdoMobile.GetCheck())
        strategy = eALayer_UPSMRecvType_OnlyMobile;
    else if (m_rdoBoth.GetCheck())
        strategy = eALayer_UPSMRecvType_BothOnMobileAndClient;
    else
        return; // no tab was shown yet: nothing the user chose
    entry->nStrategy = strategy;
    CString text;
    m_cmbMobile.GetWindowText(text);
    // An empty text leaves the marks as they are. The prompt text is not empty and equals no
    // number, so it clears every mark, and ValidateInput then asks for a mobile.
    if (entry->phones.empty() || text.IsEmpty())
        return;
    for (auto& phone : entry->phones)
        if (phone)
            phone->bUPSMessageRecver = phone->strPhoneNumber == text.GetString() ? 1 : 0;
}

void CSetupLAMessageSetup::ShowEntry(int tab)
{
    tagSMRecvOrgEntry* entry = EntryAt(tab);
    if (!entry)
        return;
    // Checks one button without clearing the rest; OnTabSelChange has cleared all four beforehand.
    Radio(RadioOf(entry->nStrategy)).SetCheck(1);
    m_pCurEntry = entry;
    FillMobileChooser(entry->phones, entry->nStrategy == eALayer_UPSMRecvType_OnlyCient);
}

LRESULT CSetupLAMessageSetup::OnTabSelChange(WPARAM wParam, LPARAM)
{
    const int tab = int(wParam);
    // Must run while m_nSelTab still names the old tab, or the visible choices would be stored in
    // the entry of the new one.
    StoreShownChoices(EntryAt(m_nSelTab));
    m_nSelTab = tab;
    m_pCurEntry = EntryAt(tab);
    if (m_pCurEntry)
        m_llCurOrgId = m_pCurEntry->llOrgId;
    for (CRadioBtnEx* radio : {&m_rdoOffline, &m_rdoClient, &m_rdoMobile, &m_rdoBoth})
        radio->SetCheck(0);
    // Enabled before ShowEntry, which disables it again for a client-only organisation. Without
    // this the chooser would stay disabled after leaving such a tab.
    m_cmbMobile.EnableWindow(TRUE);
    ShowEntry(tab);
    return 0;
}

void CSetupLAMessageSetup::OnStrategyClicked(UINT id)
{
    if (m_pCurEntry) {
        if (id == IDC_MSG_RECV_CLIENT) {
            m_pCurEntry->nStrategy = eALayer_UPSMRecvType_OnlyCient;
            m_cmbMobile.SetWindowTextW(L"");
            m_cmbMobile.EnableWindow(FALSE);
        } else {
            // The chooser was blanked for client-only, so it is refilled from the stored marks,
            // and the test must come before the strategy is overwritten. Between the other
            // strategies it is not refilled, as that would discard a pick not yet stored.
            if (m_pCurEntry->nStrategy == eALayer_UPSMRecvType_OnlyCient)
                if (tagSMRecvOrgEntry* shown = EntryAt(m_nSelTab))
                    FillMobileChooser(shown->phones, false);
            m_pCurEntry->nStrategy = id == IDC_MSG_RECV_OFFLINE ? eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine
                                  : id == IDC_MSG_RECV_MOBILE  ? eALayer_UPSMRecvType_OnlyMobile
                                                               : eALayer_UPSMRecvType_BothOnMobileAndClient;
            m_cmbMobile.EnableWindow(TRUE);
        }
    }
    MarkChanged();
}

// Only reports the edit; the picked number is read from the chooser later, by StoreShownChoices.
void CSetupLAMessageSetup::OnChooserChange()
{
    MarkChanged();
}

LRESULT CSetupLAMessageSetup::OnComboSelChanged(WPARAM wParam, LPARAM)
{
    if (UINT(wParam) == IDC_MSG_MOBILE_CHOOSER)
        OnChooserChange();
    return 0;
}

BOOL CSetupLAMessageSetup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Every notice from the chooser ends here, whatever its code. A pick can arrive this way or as
    // WM_COMBOBOX_SELCHANGED, and both lead to OnChooserChange.
    if (id == IDC_MSG_MOBILE_CHOOSER) {
        if (code == BN_CLICKED)
            m_cmbMobile.PopDropDowList();
        else if (code == CBN_SELCHANGE) // the chooser's own notice of a picked item
            OnChooserChange();
        return TRUE;
    }
    if (code == BN_CLICKED && (id == IDC_MSG_RECV_OFFLINE || id == IDC_MSG_RECV_CLIENT || id == IDC_MSG_RECV_MOBILE
                                  || id == IDC_MSG_RECV_BOTH)) {
        OnStrategyClicked(id);
        return TRUE;
    }
    return CSetupPageBase::OnCommand(wParam, lParam);
}

void CSetupLAMessageSetup::OnSize(UINT type, int cx, int cy)
{
    CSetupPageBase::OnSize(type, cx, cy);
    // The tab bar is created in OnInitDialog, so a size message that comes earlier finds no window
    // to move.
    if (m_tabs.GetSafeHwnd())
        m_tabs.MoveWindow(0, 0, cx, kTabHeight);
}

// Every organisation whose strategy involves a mobile needs at least one marked phone. The check
// covers all entries, not just the visible tab, and stops at the first that fails.
bool CSetupLAMessageSetup::ValidateInput()
{
    // The visible tab has not been stored yet, so this comes first; otherwise its latest edits
    // would be neither checked nor sent.
    StoreShownChoices(EntryAt(m_nSelTab));
    const tagSMRecvOrgEntry* failing = nullptr;
    for (const auto& entry : m_entries) {
        if (entry->nStrategy == eALayer_UPSMRecvType_OnlyCient)
            continue;
        // An organisation whose phones could not be read takes part only when changed.
        if (entry->bPhonesUnread && entry->nStrategy == entry->nOrigStrategy)
            continue;
        // An entry without phones stays unmarked. An organisation with unread phones that was
        // changed to a mobile strategy therefore fails here, since no receiver is known for it.
        bool marked = false;
        for (const auto& phone : entry->phones) {
            if (!phone)
                return false;
            marked = marked || phone->bUPSMessageRecver;
        }
        if (!marked) {
            failing = entry.get();
            break;
        }
    }
    if (!failing)
        return true;
    vlau::COrgDetail detail;
    int found = 0;
    try {
        found = CVLServiceMAgent::GetInstance()->GetOrgDetail(failing->llOrgId, detail.get());
    } catch (const _com_error& e) {
        AppLogWriteF(L"读取组织资料失败(0x%08X)。", unsigned(e.Error()));
    }
    // The organisation's details are needed only for the name in the message. If they cannot be
    // read no message appears, but the input is still refused.
    if (found) {
        Shell().prompts->MessageBox(std::wstring(L"您的") + (detail->pstrShortName ? detail->pstrShortName : L"")
                + L"身份短信接收手机为空，请选择一个短信接收手机！",
            0x40);
    }
    return false;
}

// Builds two parallel arrays holding only the organisations that changed; the caller takes
// ownership. Both outputs stay null when nothing changed or memory ran out. The entries must be up
// to date, which ValidateInput sees to.
void CSetupLAMessageSetup::BuildUpdateArrays(tagVLALayerSMTransferArray** types,
    tagVLALayerSMRecveMobileArray** mobiles)
{
    if (!types || !mobiles)
        return;
    *types = nullptr;
    *mobiles = nullptr;
    const int n = int(m_entries.size());
    if (n == 0)
        return;
    vlau::ListBlockPtr<tagVLALayerSMTransferArray> typeArray(TaskArray<tagVLALayerSMTransferArray>(1));
    vlau::ListBlockPtr<tagVLALayerSMRecveMobileArray> mobileArray(TaskArray<tagVLALayerSMRecveMobileArray>(1));
    if (typeArray)
        typeArray->pArray = TaskArray<tagVLALayerSMTransferType>(n);
    if (mobileArray)
        mobileArray->pArray = TaskArray<tagVLALayerSMRecveMobile>(n);
    int written = 0;
    // If any allocation failed the loop is skipped and written stays 0, so the method returns
    // before the array pointers are used again.
    if (typeArray && typeArray->pArray && mobileArray && mobileArray->pArray) {
        for (const auto& entry : m_entries) {
            const bool strategyChanged = entry->nStrategy != entry->nOrigStrategy;
            bool mobileChanged = false;
            if (entry->nStrategy != eALayer_UPSMRecvType_OnlyCient) {
                const LONGLONG key = FindReceiverKey(*entry);
                // Without a marked phone the previous key is kept, so -1 never replaces a known
                // receiver.
                if (key != -1)
                    entry->llReceiverKey = key;
                mobileChanged = entry->llReceiverKey != entry->llOrigReceiverKey;
            }
            const bool clientOnly = entry->nStrategy == eALayer_UPSMRecvType_OnlyCient;
            // A client-only organisation counts only when its strategy changed, because its
            // receiver plays no part; any other also counts when just the receiver changed.
            if (clientOnly ? !strategyChanged : !strategyChanged && !mobileChanged)
                continue;
            typeArray->pArray[written] = {entry->llOrgId, tagEVLALayerUPSMRecvType(entry->nStrategy)};
            // Both arrays are written at the same index, with -1 filling the mobile slot when only
            // the strategy changed. If organisation 5 changes strategy and organisation 8 moves
            // from key 11 to 12, the mobile array holds {-1, -1} and {8, 12}, and both sizes are
            // 2.
            mobileArray->pArray[written] = mobileChanged ? tagVLALayerSMRecveMobile {entry->llOrgId, entry->llReceiverKey}
                                                         : tagVLALayerSMRecveMobile {-1, -1};
            ++written;
        }
    }
    if (written == 0)
        return;
    // The arrays have room for every organisation, so the size must be the number of slots
    // written, not the number allocated.
    typeArray->nSize = written;
    mobileArray->nSize = written;
    *types = typeArray.release();
    *mobiles = mobileArray.release();
}

// Makes the current choices the baseline. CSetupDlg calls it only after the server accepted them;
// after a failure the originals stay, so the differences are still found by the next update.
void CSetupLAMessageSetup::CommitChanges()
{
    for (auto& entry : m_entries) {
        entry->nOrigStrategy = entry->nStrategy;
        entry->llOrigReceiverKey = entry->llReceiverKey;
    }
}

} // namespace shell
