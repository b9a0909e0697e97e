/*
 * Runs the settings window from opening to saved changes. StartSettings leaves a page index and an
 * organisation in two globals and starts a thread, whose modal dialog creates its pages up front
 * and fills two of them from a short timer. LayoutPages shows the page the global index names. A
 * page's change notice enables OK and Apply, which validate the modified pages and enter
 * ApplySettings. With changes for the server it runs twice: once to send the request, and again
 * from OnRouterMsg, after the remote pages' flags are cleared, for the local part. The change bits
 * gather across both runs.
 */
#include "SetupDlg.h"

#include "ClientConfig.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "VLServiceM_records.h"
#include "WindowRegistries.h"

#include "SkinResourceManager.h"
#include "com/runtime.h"
#include "kxhelp/SOperation.h"

#include "mfc/memdc.h"

#include <cstdlib>
#include <cwchar>
#include <unistd.h>

namespace shell {

int g_nSetupPageIndex = eSetupPage_PersonCard;
LONGLONG g_llSetupOrgId = -1;

namespace {

constexpr int kBarWidth = 130;
constexpr int kBandHeight = 31;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 22;
const wchar_t kUpdateFailed[] = L"修改资料失败！";

// Cuts the window handle to 32 bits for use as the request's cookie. ApplySettings sends it and
// OnRouterMsg compares the answer with a value made the same way, so both must go on using this
// function.
UINT Cookie(HWND hwnd)
{
    return UINT(reinterpret_cast<uintptr_t>(hwnd));
}

// One value-initialised record from the COM task allocator, or null when the allocation fails.
// ApplySettings fills in only what the user changed, so the other fields have to start as null or
// zero.
template <class T>
T* TaskZeroed()
{
    auto* p = static_cast<T*>(CoTaskMemAlloc(sizeof(T)));
    if (p)
        *p = T {};
    return p;
}

// The descriptor a measuring harness passes (VELMOR_SETTINGS_PAINT_FD) to hear when a
// settings window has painted itself with the account's data; -1 without one.
int PaintReportFd()
{
    // The static keeps the first result, so the environment is read once per process. Text that
    // atoi cannot read gives 0, and 0 to 2 are the standard streams: "1" yields -1, "7" yields 7.
    static const int fd = [] {
        const char* text = std::getenv("VELMOR_SETTINGS_PAINT_FD");
        const int value = text ? std::atoi(text) : -1;
        return value > 2 ? value : -1;
    }();
    return fd;
}

} // namespace

BEGIN_MESSAGE_MAP(CSetupDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_SETUP_APPLY, OnApply)
    ON_MESSAGE(WM_OUTLOOKBAR_SELCHANGE, OnOutlookBarSelChange)
    ON_MESSAGE(WM_SETUPPAGE_CHANGED, OnPageChanged)
END_MESSAGE_MAP()

CSetupDlg::CSetupDlg(CWnd* parent)
    : CDialog(IDD, parent)
{
    m_nObserverKind = eObserver_SetupDlg;
}

// Unregisters again after OnDestroy, which covers a dialog object that goes away without its
// window ever having been created.
CSetupDlg::~CSetupDlg()
{
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
}

BOOL CSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetAppWindowHandle(eAppWnd_Settings, m_hWnd);
    // Must come before CreatePages: the message page picks its first tab from m_llFirstOrgId while
    // it is being created. The global is used up here, so its organisation applies to this opening
    // alone. With -1 the page keeps the identity its constructor read.
    if (g_llSetupOrgId >= 0) {
        m_pageMessage.m_llFirstOrgId = g_llSetupOrgId;
        g_llSetupOrgId = -1;
    }
    m_crBkgnd = RGB(255, 255, 255);
    CreatePages();
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    CenterWindow(CWnd::GetDesktopWindow());
    // The zero sizes do no harm to the layout, because LayoutPages reads the client rectangle
    // itself. Posting lets the layout run once this method has returned.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    KillTimer(kLoadTimer);
    SetTimer(kLoadTimer, kLoadDelayMs, nullptr);
    // Registered only after CreatePages, because OnRouterMsg reaches straight into the pages and
    // their controls.
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    if (const tagSetupPageEntry* shown = SetupPageEntry(g_nSetupPageIndex))
        AppLogWriteF(L"设置窗口：%s", shown->pszItem);
    return TRUE;
}

// Creates every page window at once, hidden or shown later by LayoutPages, so switching pages
// keeps what the user has typed and the modified flags can be asked at any time.
void CSetupDlg::CreatePages()
{
    // 1. The outlook bar with its four groups.
    m_wndOutlookBar.SubclassDlgItem(IDC_SETUP_OUTLOOKBAR, this);
    int lastGroup = 0;
    int groupId = -1;
    for (int position = 1; position <= 4; ++position) {
        // The bar lists each group's items in their bar order, not in index order.
        for (int item = 1; item <= 4; ++item) {
            // The table is searched once for each group and item position, so its own order does
            // not matter. An entry whose group or item number lies outside 1 to 4 gets no place in
            // the bar; a fifth item needs a higher loop limit.
            for (const tagSetupPageEntry& entry : g_SetupPageTable) {
                if (entry.nGroup != position || entry.nItem != item)
                    continue;
                // The group is inserted with its first item, so a group without entries does not
                // appear. lastGroup starts at 0, which no position equals, and groupId is
                // therefore set before InsertItem first uses it.
                if (lastGroup != position) {
                    groupId = m_wndOutlookBar.InsertGroup(entry.pszGroup, 0);
                    lastGroup = position;
                }
                m_wndOutlookBar.InsertItem(groupId, entry.pszItem);
            }
        }
    }
    m_wndOutlookBar.SetItemBkgndColor(RGB(213, 229, 245), RGB(55, 143, 207), RGB(55, 143, 207));
    m_wndOutlookBar.SetGroupTextColor(RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0));
    m_wndOutlookBar.SetDefClientRect(5, 3, 5, 3);
    CSkinResourceManager::SkinControl(eSRT_PageControl, &m_wndOutlookBar);
    if (const tagSetupPageEntry* shown = SetupPageEntry(g_nSetupPageIndex))
        m_wndOutlookBar.SetItemSel(shown->nGroup, shown->nItem);

    // 2. The pages, each told its owner right after it was made.
    auto make = [this](CSetupPageBase& page, UINT id) {
        page.Create(id, this);
        page.SetOwnerWnd(m_hWnd);
    };
    make(m_pageBaseInfo, CSetupLABaseInfoPage::IDD);
    make(m_pagePersonCard, CSetupLAPersonCardInfoPage::IDD);
    make(m_pageUnJoin, CUnJoinOrganization::IDD);
    make(m_pageCorpCard, CSetupLACorporationCardInfoPage::IDD);
    make(m_pagePassword, CSetupModifyPassWordPage::IDD);
    make(m_pageBase, CSetupBasePage::IDD);
    make(m_pageCapture, CSetupCapturePhoneNumberPage::IDD);
    make(m_pageHotKey, CSetupHotKeyPage::IDD);
    m_pageSound.Create(CSetupSetSoundPage::IDD, this);
    m_pageSound.SetOwnerWnd(m_hWnd);
    make(m_pageAreaCode, CSetupLocalDistrictNumberPage::IDD);
    make(m_pageMessage, CSetupLAMessageSetup::IDD);

    // 3. OK and Apply start disabled; Cancel is always there.
    m_btnOK.SubclassDlgItem(IDOK, this);
    m_btnApply.SubclassDlgItem(IDC_SETUP_APPLY, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    for (CButtonEx* button : {&m_btnOK, &m_btnCancel, &m_btnApply}) {
        button->SetBkgndColor(RGB(4, 144, 205));
        CSkinResourceManager::SkinControl(eSRT_Button, button);
    }
    m_btnOK.EnableWindowEx(FALSE);
    m_btnApply.EnableWindowEx(FALSE);
}

// Asks the service on each call, so the answer can change while the window is open. A missing
// utility or a failed call counts as no: with one organisation index 2 shows m_pageUnJoin, with
// two it shows m_pageCorpCard.
bool CSetupDlg::ShowsCorporationCard()
{
    IVLAuthUtility* utility = CVLServiceLayer::GetInstance()->m_pUtility;
    if (!utility)
        return false;
    USHORT count = 0;
    return utility->GetOrgSize(&count) == S_OK && count > 1;
}

CWnd* CSetupDlg::PageWindow(int index)
{
    switch (index) {
    case eSetupPage_BaseInfo: return &m_pageBaseInfo;
    case eSetupPage_PersonCard: return &m_pagePersonCard;
    case eSetupPage_CorpCard:
        return ShowsCorporationCard() ? static_cast<CWnd*>(&m_pageCorpCard) : &m_pageUnJoin;
    case eSetupPage_Password: return &m_pagePassword;
    case eSetupPage_Base: return &m_pageBase;
    case eSetupPage_Capture: return &m_pageCapture;
    case eSetupPage_Sound: return &m_pageSound;
    case eSetupPage_HotKey: return &m_pageHotKey;
    case eSetupPage_AreaCode: return &m_pageAreaCode;
    case eSetupPage_Message: return &m_pageMessage;
    default: return nullptr;
    }
}

// Places the bar, the current page and the buttons from the client rectangle. It can run from an
// early WM_SIZE, before the controls exist, which is why each window is tested for a handle before
// it is moved.
void CSetupDlg::LayoutPages()
{
    CRect client;
    GetClientRect(&client);
    // The skin's bottom image sets the band height when it is loaded, and the constant stands in
    // otherwise. OnPaint draws the same image at the same height, so the page area ends exactly
    // where the band starts.
    int band = kBandHeight;
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    if (frame && frame->BottomBkImageInUse.GetSafeHandle())
        band = frame->BottomBkImageInUse.Height();

    if (m_wndOutlookBar.GetSafeHwnd())
        m_wndOutlookBar.MoveWindow(client.left, client.top, kBarWidth, client.bottom - band - client.top);
    m_rcPage.SetRect(client.left + kBarWidth, client.top, client.right, client.bottom - band);

    // An index without a page leaves the visible page alone. Otherwise the other pages are hidden
    // first, including the one of m_pageUnJoin and m_pageCorpCard that index 2 does not use at the
    // moment.
    if (CWnd* shown = PageWindow(g_nSetupPageIndex)) {
        CWnd* pages[] = {&m_pageBaseInfo, &m_pagePersonCard, &m_pageUnJoin, &m_pageCorpCard, &m_pagePassword,
            &m_pageBase, &m_pageCapture, &m_pageHotKey, &m_pageSound, &m_pageAreaCode, &m_pageMessage};
        for (CWnd* page : pages)
            if (page != shown && page->GetSafeHwnd())
                page->ShowWindow(SW_HIDE);
        if (shown->GetSafeHwnd()) {
            shown->MoveWindow(&m_rcPage);
            shown->ShowWindow(SW_SHOW);
        }
    }

    // Each number is the distance from the client's right edge to the button's left edge. In a
    // client 600 wide OK starts at 369, Cancel at 446 and Apply at 523; steps of 77 leave 5 pixels
    // between buttons of 72.
    const int y = client.bottom - 24;
    struct {
        CButtonEx* button;
        int right;
    } places[] = {{&m_btnOK, 231}, {&m_btnCancel, 154}, {&m_btnApply, 77}};
    for (auto& place : places)
        if (place.button->GetSafeHwnd())
            place.button->MoveWindow(client.right - place.right, y, kButtonWidth, kButtonHeight);
    Invalidate(FALSE);
}

void CSetupDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    LayoutPages();
}

// Claims the erasing as done, because OnPaint fills the whole client area itself. Erasing here as
// well would bring back flicker.
BOOL CSetupDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CSetupDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after paint, so it is destroyed first, while the window's own device context still
    // exists.
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, RGB(213, 229, 245));

    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(170, 205, 252));
    CBrush brush;
    brush.CreateSolidBrush(RGB(238, 247, 253));
    CPen* oldPen = mem.SelectObject(&pen);
    CBrush* oldBrush = mem.SelectObject(&brush);
    mem.RoundRect(&m_rcPage, CPoint(1, 1));
    // The old pen and brush go back before the local ones are destroyed, since GDI does not
    // properly delete an object that is still selected into a device context.
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);

    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    if (frame && frame->BottomBkImageInUse.GetSafeHandle()) {
        CBitmapEx& band = frame->BottomBkImageInUse;
        CRect rc(client.left, client.bottom - band.Height(), client.right, client.bottom);
        band.DrawRangeImage(&mem, &rc, 0);
    }
}

void CSetupDlg::OnTimer(UINT_PTR id)
{
    // The timer is stopped before the load, so a load that takes longer than the interval is not
    // started a second time.
    if (id == kLoadTimer) {
        KillTimer(kLoadTimer);
        LoadAccountInfo();
        if (PaintReportFd() >= 0) {
            // RDW_UPDATENOW makes the window and its children paint before the call returns, so
            // the line is written after the painting and not merely after the request for it.
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            const char line[] = "painted\n";
            ssize_t written = ::write(PaintReportFd(), line, sizeof line - 1);
            (void)written;
        }
    }
    CDialog::OnTimer(id);
}

// Fills the account page and the personal card together: both calls must return S_OK, or neither
// page is touched. A result that is neither S_OK nor a failure ends the load without a log line.
void CSetupDlg::LoadAccountInfo()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!layer->m_pAccount || !layer->m_pUtility)
        return;
    vlsm::CAccountSimpleInfo info;
    HRESULT hr = layer->m_pAccount->GetSimpleDisplayInfo(info.Receive());
    if (hr != S_OK) {
        if (FAILED(hr))
            AppLogWriteF(L"读取帐号信息失败(0x%08X)。", unsigned(hr));
        return;
    }
    vlau::CLayerDetail detail;
    hr = layer->m_pUtility->GetUserDetail(0, detail.get());
    if (hr == S_OK) {
        if (m_pageBaseInfo.GetSafeHwnd())
            m_pageBaseInfo.FillAccountInfo(info.get());
        if (m_pagePersonCard.GetSafeHwnd())
            m_pagePersonCard.FillPersonCard(detail.get());
    } else if (FAILED(hr)) {
        AppLogWriteF(L"读取个人资料失败(0x%08X)。", unsigned(hr));
    }
}

LRESULT CSetupDlg::OnOutlookBarSelChange(WPARAM group, LPARAM item)
{
    const int index = SetupPageIndexOf(int(group), int(item));
    if (index < 0)
        return 0;
    // Done before the comparison with the previous index, so a click on the enterprise item
    // already selected still reloads its card.
    if (index == eSetupPage_CorpCard && m_pageCorpCard.GetSafeHwnd())
        m_pageCorpCard.ReloadCard();
    const int previous = g_nSetupPageIndex;
    g_nSetupPageIndex = index;
    if (index == previous)
        return 0;
    // A changed password must be valid before its page can be left. On refusal both the global
    // index and the bar's selection are put back, and since no WM_SIZE is posted the password page
    // simply stays in view.
    if (previous == eSetupPage_Password && m_pagePassword.IsModified() && !m_pagePassword.ValidateInput()) {
        g_nSetupPageIndex = eSetupPage_Password;
        m_wndOutlookBar.SetItemSel(1, 4);
        return 0;
    }
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    return 0;
}

LRESULT CSetupDlg::OnPageChanged(WPARAM wParam, LPARAM)
{
    // Zero reports an edit and enables both buttons. Any other value says that one page is no
    // longer changed, so the buttons go off only when no other page has a change left.
    if (wParam == 0) {
        m_btnOK.EnableWindowEx(TRUE);
        m_btnApply.EnableWindowEx(TRUE);
    } else if (!IsAnyPageModified()) {
        m_btnOK.EnableWindowEx(FALSE);
        m_btnApply.EnableWindowEx(FALSE);
    }
    return 0;
}

// The account information page, the enterprise card and the not-a-member panel are left out, so
// they can never cause an apply.
bool CSetupDlg::IsAnyPageModified() const
{
    return m_pageMessage.IsModified() || m_pagePassword.IsModified() || m_pagePersonCard.IsModified()
        || m_pageBase.IsModified() || m_pageCapture.IsModified() || m_pageSound.IsModified()
        || m_pageHotKey.IsModified() || m_pageAreaCode.IsModified();
}

// Stops at the first page that refuses. Unmodified pages are skipped, so old data that would not
// pass cannot block an unrelated change. The message page's check also copies its visible choices
// into its entries, which BuildUpdateArrays later reads, so it has to run before the request is
// built.
bool CSetupDlg::ValidatePages()
{
    if (m_pageMessage.IsModified() && !m_pageMessage.ValidateInput())
        return false;
    if (m_pagePassword.IsModified() && !m_pagePassword.ValidateInput())
        return false;
    if (m_pagePersonCard.IsModified() && !m_pagePersonCard.ValidateInput())
        return false;
    if (m_pageAreaCode.IsModified() && !m_pageAreaCode.ValidateInput())
        return false;
    return true;
}

// Without changes the dialog closes at once. Otherwise it stays open, and ApplySettings ends it
// when the local part is done, which may be only after the server's answer.
void CSetupDlg::OnOK()
{
    if (!IsAnyPageModified()) {
        CDialog::OnOK();
        return;
    }
    if (!ValidatePages())
        return;
    StartApply(2);
}

void CSetupDlg::OnApply()
{
    if (!IsAnyPageModified() || !ValidatePages())
        return;
    StartApply(1);
}

void CSetupDlg::StartApply(int source)
{
    // The bits are cleared here and not in ApplySettings, because that method runs a second time
    // after a remote change and must add to the bits of the first run.
    m_uChangeFlags = 0;
    m_nApplySource = source;
    // All three buttons stay off while an answer is awaited, so no second request can be started
    // from them. ResetPageStates enables OK and Cancel again.
    m_btnOK.EnableWindowEx(FALSE);
    m_btnCancel.EnableWindowEx(FALSE);
    m_btnApply.EnableWindowEx(FALSE);
    ApplySettings();
}

// Must name the same pages whose flags OnRouterMsg clears. A page listed here but not cleared
// there would make ApplySettings send again after every accepted answer.
bool CSetupDlg::HasRemotePart() const
{
    return m_pagePersonCard.IsModified() || m_pagePassword.IsModified() || m_pageAreaCode.IsModified()
        || m_pageMessage.IsModified();
}

void CSetupDlg::ShowFailure()
{
    Shell().prompts->MessageBox(kUpdateFailed, 0x40);
}

// Takes one of two ways. With remote changes it sends the request and returns, leaving the local
// pages untouched; without them it applies the local pages and reports. For a changed card and
// sound confirmed with OK, the first run sets 0x1, the second adds 0x20, and the message carries
// 0x21 before the dialog closes.
void CSetupDlg::ApplySettings()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!layer->m_pAccount || !layer->m_pUtility)
        return;

    if (!HasRemotePart()) {
        if (m_pageBase.IsModified() || m_pageCapture.IsModified() || m_pageSound.IsModified()
            || m_pageHotKey.IsModified()) {
            if (!ApplyLocalSettings()) {
                ResetPageStates();
                ShowFailure();
                return;
            }
        }
        // Also reached when only remote pages had changed; then nothing is saved locally and the
        // message carries just the bits gathered before the request.
        tagRouterMessage msg;
        msg.nType = eRouterMsg_UserDetailEdited;
        msg.lValue = LONG_PTR(m_uChangeFlags);
        PostRouterMessage(msg);
        AppLogWriteF(L"设置已应用：0x%X", m_uChangeFlags);
        ResetPageStates();
        // A changed password closes the window even after Apply (source 1), while other changes
        // close it only after OK (source 2).
        if ((m_uChangeFlags & eSetupChange_Password) || m_nApplySource == 2)
            EndDialog(IDOK);
        return;
    }

    vlau::UpdateRequestPtr request(TaskZeroed<tagVLALayerUpdateUDetailAndConfigure>());
    if (!request) {
        ResetPageStates();
        ShowFailure();
        return;
    }
    if (m_pageAreaCode.IsModified()) {
        request->pstrDefaultAreaCode = vl::com::TaskStrDup(m_pageAreaCode.GetAreaCode());
        m_uChangeFlags |= eSetupChange_AreaCode;
    }
    if (m_pagePersonCard.IsModified()) {
        request->pUserDetail = TaskZeroed<tagVLALayerLADetail>();
        if (request->pUserDetail)
            m_pagePersonCard.WriteUserDetail(request->pUserDetail);
        m_uChangeFlags |= eSetupChange_PersonCard;
    }
    HRESULT hr = S_OK;
    // A COM error thrown while encrypting or sending is turned into its result code, so it takes
    // the same failure path as a returned one.
    try {
        if (m_pagePassword.IsModified()) {
            CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
            request->pstrOldPassword = vl::com::TaskStrDup(agent->EnCryption(m_pagePassword.GetOldPassword()));
            request->pstrNewPassword = vl::com::TaskStrDup(agent->EnCryption(m_pagePassword.GetNewPassword()));
            m_uChangeFlags |= eSetupChange_Password;
        }
        if (m_pageMessage.IsModified()) {
            m_pageMessage.BuildUpdateArrays(&request->pSMSReciveTypeArray, &request->pSMSReciveMobileArray);
            m_uChangeFlags |= eSetupChange_Message;
        }
        hr = layer->m_pUtility->UpdateUserDetailAndConfigure(request.get(), Cookie(m_hWnd));
    } catch (const _com_error& e) {
        hr = e.Error();
    }
    // The request is given up on success and failure alike, before the result is examined. Nothing
    // after this point may use it.
    request.reset();
    // Anything but S_OK counts as not sent, but only real failure codes are logged. The reset
    // comes before the message, so the buttons are already back when it appears.
    if (hr != S_OK) {
        if (FAILED(hr))
            AppLogWriteF(L"修改资料请求失败(0x%08X)。", unsigned(hr));
        ResetPageStates();
        ShowFailure();
    }
    // Otherwise the answer comes as router message 17; the local pages wait for it.
}

// Applies the modified local pages to the configuration in memory and saves once at the end, so
// several changed pages cost one write. The result is that of the save.
bool CSetupDlg::ApplyLocalSettings()
{
    CClientConfig& config = CClientConfig::Instance();
    if (m_pageBase.IsModified()) {
        m_pageBase.ApplySettings();
        m_uChangeFlags |= eSetupChange_Base;
    }
    // This page returns its own change bits, because the capture settings have more than one bit
    // in the change mask.
    if (m_pageCapture.IsModified())
        m_uChangeFlags |= m_pageCapture.ApplySettings();
    if (m_pageSound.IsModified()) {
        m_pageSound.ApplySettings();
        m_uChangeFlags |= eSetupChange_Sound;
    }
    if (m_pageHotKey.IsModified()) {
        if (config.m_CaptureMsgHotkey.wModifiers != m_pageHotKey.m_wHotKeyMods
            || config.m_CaptureMsgHotkey.wVirtualKey != m_pageHotKey.m_wHotKeyVk) {
            config.m_CaptureMsgHotkey.wModifiers = m_pageHotKey.m_wHotKeyMods;
            config.m_CaptureMsgHotkey.wVirtualKey = m_pageHotKey.m_wHotKeyVk;
        }
        m_uChangeFlags |= eSetupChange_HotKey;
    }
    return config.SaveSetupXml();
}

void CSetupDlg::OnRouterMsg(tagRouterMessage* msg)
{
    // The cookie test drops answers meant for another sender, since the router passes messages to
    // every registered observer.
    if (!msg || msg->nType != eRouterMsg_AllUserDetailUpdated || msg->lValue != LONG_PTR(Cookie(m_hWnd)))
        return;
    if (!::IsWindow(m_hWnd))
        return;
    if (msg->nParam) {
        // The flags must be cleared before ApplySettings is called, as that is what steers it to
        // the local branch. CommitChanges makes the accepted receiving choices the new baseline
        // for later comparisons.
        m_pagePersonCard.SetModified(0);
        m_pageAreaCode.SetModified(0);
        m_pagePassword.ClearFields();
        m_pageMessage.SetModified(0);
        m_pageMessage.CommitChanges();
        ApplySettings();
    } else {
        ResetPageStates();
        ShowFailure();
    }
}

// Clears the flags without restoring the controls' earlier values. OK comes back enabled because
// with nothing modified it only closes the window; Apply waits for the next edit.
void CSetupDlg::ResetPageStates()
{
    m_pageBaseInfo.SetModified(0);
    m_pagePersonCard.SetModified(0);
    m_pagePassword.ClearFields();
    m_pageBase.SetModified(0);
    m_pageCapture.SetModified(0);
    m_pageAreaCode.SetModified(0);
    m_pageSound.SetModified(0);
    m_pageHotKey.SetModified(0);
    m_pageMessage.SetModified(0);
    m_btnOK.EnableWindowEx(TRUE);
    m_btnCancel.EnableWindowEx(TRUE);
    m_btnApply.EnableWindowEx(FALSE);
}

BOOL CSetupDlg::PreTranslateMessage(MSG* msg)
{
    // Returning TRUE ends the handling of the key, so Enter and Escape do not reach the dialog's
    // default OK and Cancel, and Space does not press a focused button.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CSetupDlg::OnDestroy()
{
    // Done while the window still exists, so no later router message reaches a dialog whose pages
    // are gone. The index goes back to the personal card for the next opening.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    g_nSetupPageIndex = eSetupPage_PersonCard;
    CDialog::OnDestroy();
}

// ---- the settings window's thread ----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CSetupWindThread, CWinThread)

CSetupWindThread::CSetupWindThread() = default;
CSetupWindThread::~CSetupWindThread() = default;

// The dialog lives on this stack frame, so it and the COM pointers its pages hold are gone before
// ExitInstance closes COM. Returning FALSE skips the thread's own message loop, as DoModal has
// already run one, and leads straight to ExitInstance.
BOOL CSetupWindThread::InitInstance()
{
    CoInitialize(nullptr);
    CSetupDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CSetupWindThread::ExitInstance()
{
    CoUninitialize();
    return CWinThread::ExitInstance();
}

// ---- the shell's service -------------------------------------------------------------------------

namespace {

class CSettingsWindowService : public shell::ISettingsWindow {
public:
    void StartSettings(int page, LONGLONG orgId) override
    {
        // One window at a time: an open one only comes forward, on the page it shows.
        HWND open = GetAppWindowHandle(eAppWnd_Settings);
        // IsWindow guards against a handle left over from a closed window. When a window is open,
        // both arguments are dropped, the organisation included.
        if (open && ::IsWindow(open)) {
            CSOperation::ShowAndSetForgroudWindow(open);
            return;
        }
        // Both globals are set before the thread exists, because the new dialog reads them on that
        // thread.
        g_nSetupPageIndex = page;
        g_llSetupOrgId = orgId;
        CWinThread* thread =
            AfxBeginThread(RUNTIME_CLASS(CSetupWindThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (thread)
            thread->ResumeThread();
    }
};

} // namespace

std::shared_ptr<shell::ISettingsWindow> CreateSettingsWindowService()
{
    return std::make_shared<CSettingsWindowService>();
}

} // namespace shell
