/*
 * Runs the window that writes one short message to many recipients. OnInitDialog builds the
 * controls and starts a worker that only reads the contacts; OnTimer then fills the trees on the
 * window's own thread and raises the ready flag, which sending, importing and the record panel
 * wait for. Trees, number entry, import and call records feed m_recipients, whose change callback
 * redraws the list. Send checks the balance, hands the rows over and posts messages that show the
 * sent text and may close the window; OnResult later adds the outcome beneath it. One right-hand
 * column holds either the recipients or the records, and ApplyState and Layout must follow a
 * change of m_nColumn or m_bRecordMode.
 */
#include "MoreShortMessage.h"
#include "MoreShortMessageResource.h"

#include "SMImport.h"
#include "SMessageList.h"
#include "SMessagePages.h"
#include "SMessagePanels.h"
#include "SMessageResource.h"
#include "SMessageText.h"
#include "SendShortMessageDlg.h"
#include "SerMsgController.h"

#include "CallLogRows.h"
#include "CallRequest.h"
#include "SkinResourceManager.h"
#include "SystemTipDlg.h"

#include "ServiceMAgent.h"
#include "Setup/SetupPageBase.h"
#include "ServicePayloads.h"
#include "ServiceWrappers.h"
#include "StructProc.h"
#include "VLServiceLayer.h"
#include "win/codepage.h"

#include <cstdio>
#include <chrono>
#include <ctime>

namespace shell {

// 0 until OnLoaderDone has the trees filled, then 1, and 0 again from OnClose. It is one flag for
// the whole process, not one per window, so the constructor resets it for a new dialog.
std::atomic<int> g_nMoreSMessageReady {0};

namespace {

// OnCommand dispatches on these numbers. kIdNumberFirst to kIdNumberLast is a range of 11 menu
// commands, 1536 to 1546, whose distance from the first is the index of a contact's phone number,
// so no control may take an id inside it.
enum : UINT {
    kIdInput = 1377,
    kIdToggle = 1390,
    kIdSignature = 1396,
    kIdTimed = 1399,
    kIdPicker = 1402,
    kIdClose = 1405,
    kIdSend = 1408,
    kIdArrow = 1410,
    kIdSearch = 1413,
    kIdRecordTitle = 2106,
    kIdMore = 1414,
    kIdPrev = 1415,
    kIdFirst = 1417,
    kIdNext = 1419,
    kIdLast = 1421,
    kIdDateFilter = 1423,
    kIdPageEdit = 1428,
    kIdPageLabel = 1364,
    kIdPagesLabel = 1366,
    kIdList = 1361,
    kIdRecordSwitch = 2101,
    kIdUnder1 = 2102,
    kIdUnder2 = 2103,
    kIdRecharge = 2123,
    kIdReplyInfo = 2124,
    kIdReplyClose = 2126,
    kIdEntry = 2104,
    kIdSearchText = 2105,
    kIdPersonalTree = 2107,
    kIdTabPersonal = 2108,
    kIdEnterpriseTree = 2109,
    kIdClear = 2121,
    kIdImport = 2122,
    kIdHeader = 2130,
    kIdCount = 2131,
    kIdDragLine = 2132,
    kIdLowBalance = 3186,
    kIdReplyBar = 3187,
    kIdNumberFirst = 1536,
    kIdNumberLast = 1546,
};

constexpr UINT_PTR kLoaderTimer = 1;

// The placeholder sender number of group rows.
const wchar_t* const kPlaceholder = L"13800000000";

// Keeps the replacement for the contact reader in a function-local static, which is constructed on
// first use. While it is empty, the worker in OnInitDialog calls ReadSMContacts instead.
std::function<SMLoadSnapshot()>& SnapshotSource()
{
    static std::function<SMLoadSnapshot()> source;
    return source;
}

// Fills the format with the local time as six integers in the order year, month, day, hour,
// minute, second. The format may use fewer of them but can't reorder them, and the result has to
// fit 64 characters with its terminator.
std::wstring Now(const wchar_t* format)
{
    SYSTEMTIME t {};
    ::GetLocalTime(&t);
    wchar_t text[64];
    std::swprintf(text, 64, format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

std::wstring Trim(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    // Text made of blanks alone has to leave here, because substr with npos as its start would
    // throw.
    if (first == std::wstring::npos)
        return {};
    // For two blanks, "ab" and one blank, first is 2 and the last non-blank is at 3, so 3 - 2 + 1
    // = 2 characters are taken.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Gives an empty string for a control that has no window yet, so callers may ask before creation
// has finished.
std::wstring WindowText(const CWnd& w)
{
    CString text;
    if (w.m_hWnd)
        w.GetWindowText(text);
    return std::wstring(text);
}

} // namespace

// Takes effect for dialogs initialised afterwards: OnInitDialog copies the function into its
// worker thread, so a later call doesn't change a load already running.
void CMoreShortMessage::SetSnapshotSource(std::function<SMLoadSnapshot()> source)
{
    SnapshotSource() = std::move(source);
}

// The loader's two steps, OnLoaderFill and OnLoaderDone, are not in this map: OnTimer calls them
// directly, one after the other. The WM_GROUPSMS messages, by contrast, are posted by the window
// to itself so that their work runs after the current handler.
BEGIN_MESSAGE_MAP(CMoreShortMessage, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_ACTIVATE()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_SBASETREE_CLICK, OnTreeClick)
ON_MESSAGE(WM_LISTCTRLCL_CLICK, OnListClick)
ON_MESSAGE(WM_GROUPSMS_SENT, OnSent)
ON_MESSAGE(WM_GROUPSMS_RESULT, OnResult)
ON_MESSAGE(WM_GROUPSMS_AFTER_SEND, OnAfterSend)
ON_MESSAGE(WM_GROUPSMS_RELOAD_RECORDS, OnReloadRecords)
ON_WM_TIMER()
ON_MESSAGE(WM_HOTKEY, OnHotKey)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_MESSAGE(WM_BALANCE_TEXT_CLICK, OnRecharge)
ON_MESSAGE(WM_HMENUPAGE_NOTIFY, OnPageNotify)
ON_MESSAGE(WM_FINDLMLIST_NOTIFY, OnFindListNotify)
ON_MESSAGE(WM_BALANCE_TEXT_CLICK2, OnBannerClose)
ON_MESSAGE(WM_BALANCE_MORE_CLICK, OnReplyModeSettings)
END_MESSAGE_MAP()

CMoreShortMessage::CMoreShortMessage(const std::wstring& key, LONG departmentId, LONG orgSelector,
    std::unique_ptr<tagMoreSMessageCallRequest> call)
    : CDialog(IDD_MORESMS, nullptr), m_strKey(key), m_lDepartment(departmentId), m_lSelector(orgSelector),
      m_call(std::move(call)), m_view(nullptr), m_record(nullptr)
{
    g_nMoreSMessageReady = 0;
    // A price to work with until the first balance answer comes; OnRouterMsg then replaces it with
    // the real price divided by 1000.
    m_balance.dPriceShown = 0.1;
    m_recipients.SetReady(nullptr);
}

// The worker must be joined before the members go, since destroying a std::thread that is still
// joinable ends the process. After a normal OnClose it has already been joined and the test skips
// it.
CMoreShortMessage::~CMoreShortMessage()
{
    if (m_loader.joinable())
        m_loader.join();
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
}

std::wstring CMoreShortMessage::UserName()
{
    auto* agent = CVLServiceMAgent::GetInstance();
    return SMessageAsk([&] { return agent->GetUserNameByOrg(agent->GetIdentify()); }, std::wstring());
}

std::wstring CMoreShortMessage::Owner()
{
    return GroupOwnerId();
}

void CMoreShortMessage::Tip(const std::wstring& text)
{
    ShowSMessageTip(text);
}

// Creates the children with dummy rectangles, since Layout gives them their real places at the
// end. The organisation must be read before the reply bar asks for its text and before the tab is
// chosen, and the worker starts last, when the controls its result goes into exist.
BOOL CMoreShortMessage::OnInitDialog()
{
    CDialog::OnInitDialog();
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    // OnResult compares the creation time of a send with this moment, so that a result belonging
    // to an earlier window doesn't rewrite this one's page.
    m_llOpened = int64_t(std::time(nullptr));
    m_llOrgId = SMessageAsk([] { return CVLServiceMAgent::GetInstance()->GetIdentify(); }, LONGLONG(0));

    m_view.Create(IDD_MORESMS_SENDVIEW, this);
    m_view.ShowWindow(SW_SHOW);
    m_view.SetSendWindow(m_hWnd);
    m_record.Create(IDD_MORESMS_RECORDVIEW, this);
    m_record.SetNotifyWindow(m_hWnd);
    m_record.ShowWindow(SW_HIDE);

    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    m_input.Create(child | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, CRect(0, 0, 10, 10), this,
        kIdInput);
    // A rich edit control sends EN_CHANGE only when its event mask asks for it. Without ENM_CHANGE
    // the counter of typed characters in Refresh would stand still.
    m_input.SetEventMask(m_input.GetEventMask() | ENM_CHANGE | ENM_UPDATE | ENM_SCROLL | ENM_KEYEVENTS |
        ENM_MOUSEEVENTS | ENM_LINK);
    // The same 500 that Refresh prints as the upper figure of the counter; change both together.
    m_input.LimitText(500);
    // A negative height asks for a character height of 16 pixels; a positive one would be the cell
    // height, which includes the internal leading.
    m_inputFont.CreateFont(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
    m_input.SetFont(&m_inputFont);
    CSkinResourceManager::SkinControl(eSRT_RichEditControl, &m_input);
    // The toggle strip is a picture that answers clicks; it shows while the pointer is on it.
    m_toggle.Create(L"隐藏", WS_CHILD | SS_NOTIFY, CRect(0, 0, 7, 10), this, kIdToggle);
    m_toggle.EnableToolTipEx(TRUE);
    m_toggle.EnableTransBkgndMode(TRUE);
    m_toggle.SetBkgndColor(RGB(232, 242, 249));
    SetToggleImage(IDB_SMS_PANEL_HIDE, L"隐藏");
    CreateSMessageCheck(m_signature, this, L"签名", kIdSignature, CRect(0, 0, 10, 10));
    m_signature.SetBkgndColor(RGB(255, 255, 255));
    m_signature.SetTransBkgndMode(FALSE);
    m_signature.SetCheck(BST_CHECKED);
    CreateSMessageCheck(m_timed, this, L"定时发送", kIdTimed, CRect(0, 0, 10, 10));
    m_timed.SetTransBkgndMode(TRUE);
    // Starts disabled because the timed box starts unticked; the box's command in OnCommand
    // switches it with the tick.
    m_picker.Create(child | WS_DISABLED, CRect(0, 0, 10, 10), this, kIdPicker);
    m_picker.SetFormat(L"yyyy-MM-dd HH:mm:ss");
    // At the dialog's 12 pixels the 19 characters run 3 pixels under the drop button and cut
    // the seconds; one pixel less fits them in the picker's 130.
    m_pickerFont.CreateFont(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    m_picker.SetFont(&m_pickerFont);
    CreateSMessageButton(m_close, this, L"关闭(&C)", kIdClose, CRect(0, 0, 10, 10));
    CreateSMessageButton(m_send, this, L"发送(&S)", kIdSend, CRect(0, 0, 10, 10));
    m_arrow.Create(L"", child | BS_PUSHBUTTON, CRect(0, 0, 10, 10), this, kIdArrow);
    CSkinResourceManager::SkinControl(eSRT_Button, &m_arrow);
    CreateSMessageButton(m_search, this, L"搜索", kIdSearch, CRect(0, 0, 10, 10));
    m_search.ShowWindow(SW_HIDE);
    // The record panel's title: the record switch's face, no tip, no action.
    m_recordTitle.Create(L"  短信记录", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 80, 22), this, kIdRecordTitle);
    m_recordTitle.EnableDrawStretchBkgnd(FALSE);
    m_recordTitle.EnableTranspanrentBkgnd(TRUE);
    m_recordTitle.SetBkgndColor(RGB(232, 242, 249));
    m_recordTitle.SetBkgndImage(IDB_SMS_RECORDS, 3, 1);
    m_recordTitle.EnableToolTipEx(FALSE);
    CreateSMessageLink(m_first, this, L"|<", kIdFirst, RGB(232, 242, 249));
    CreateSMessageLink(m_prev, this, L"<", kIdPrev, RGB(232, 242, 249));
    CreateSMessageLink(m_next, this, L">", kIdNext, RGB(232, 242, 249));
    CreateSMessageLink(m_last, this, L">|", kIdLast, RGB(232, 242, 249));
    CreateSMessageLink(m_more, this, L"更多..", kIdMore, RGB(232, 242, 249), false);
    for (CHyperLink* link : {&m_first, &m_prev, &m_next, &m_last})
        link->ShowWindow(SW_HIDE);
    m_dateFilter.Create(WS_CHILD | WS_TABSTOP, CRect(0, 0, 10, 10), this, kIdDateFilter);
    m_dateFilter.SetFormat(L"yyyy-MM-dd");
    // ES_NUMBER stops letters from being typed but not from being pasted, which is why
    // GoToTypedPage still copes with text that is no number.
    m_pageEdit.Create(WS_CHILD | ES_NUMBER | ES_AUTOHSCROLL, CRect(0, 0, 10, 10), this, kIdPageEdit);
    m_pageEdit.EnableNumberMode(TRUE);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_pageEdit);
    // One pass makes both labels: the first stands before the page field and the second, holding
    // the number of pages, after it. ReloadRecords rewrites the second.
    for (CStaticEx* label : {&m_pageLabel, &m_pagesLabel}) {
        const bool page = label == &m_pageLabel;
        label->Create(page ? L"第" : L"页/1页", WS_CHILD, CRect(0, 0, 10, 10), this,
            page ? kIdPageLabel : kIdPagesLabel);
        label->SetBkgndModeTrans(TRUE);
        label->SetWindowTextEx(page ? L"第" : L"页/1页");
        CSkinResourceManager::SkinControl(eSRT_Static, label);
    }
    m_entry.Create(child | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, CRect(0, 0, 10, 10), this, kIdEntry);
    m_entry.SetPromptText(L"添加或搜索号码，回车确认");
    m_searchText.Create(WS_CHILD | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, 10, 10), this, kIdSearchText);
    m_searchText.SetPromptText(L"搜索短信内容");
    m_header.Create(L"接收人 (0/100)", child, CRect(0, 0, 10, 10), this, kIdHeader);
    m_count.Create(L" 已输入0/500个字", child, CRect(0, 0, 10, 10), this, kIdCount);
    // Both lie on the painted ground, not on grey boxes of their own.
    for (CStaticEx* label : {&m_header, &m_count}) {
        label->SetBkgndColor(RGB(232, 242, 249));
        label->SetBkgndModeTrans(TRUE);
    }
    m_header.SetTextColor(RGB(52, 52, 52));
    m_count.SetTextColor(RGB(192, 192, 192));
    m_tabs.Create(nullptr, L"", child, CRect(0, 0, 10, 10), this, kIdTabPersonal);
    // The page types given here come back in dwType when a tab is clicked, and m_nTab holds the
    // same values.
    m_tabs.AddPage(eHMPagePersonal, eHMPageSelected, L"个人通讯录", 0);
    m_tabs.AddPage(eHMPageEnterprise, eHMPageNormal, L"企业通讯录", 0);
    m_tabs.SetNotifyWnd(m_hWnd);
    CSkinResourceManager::SkinControl(eSRT_HMenuPageControl, &m_tabs);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);

    m_list.Create(child | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
        CRect(0, 0, 10, 10), this, kIdList);
    m_list.Init();
    m_list.SetNameBkg(RGB(240, 240, 240));
    m_list.SetPhoneBkg(RGB(240, 240, 240));
    m_list.SetClickPhoneBkg(RGB(255, 255, 255));
    m_list.SetHeaderHeight(1.0f);
    m_list.SetHeaderTextColor(RGB(20, 20, 20));
    m_list.SetHeaderBKColor(224, 237, 248, 0);
    m_list.SetColTextColor(2, RGB(102, 102, 102));
    // Image 0 is each row's delete cross in the third column; the list also starts its
    // names after the image width.
    CBitmap rowImages;
    // The image list copies the bitmap's pixels, so the local bitmap may go at the end of the
    // function. Magenta, RGB(255, 0, 255), is the mask colour and is drawn as transparent.
    if (m_rowImages.Create(16, 16, ILC_COLOR16 | ILC_MASK, 2, 2) && rowImages.LoadBitmap(IDB_MORESMS_ROWS)) {
        m_rowImages.Add(&rowImages, RGB(255, 0, 255));
        m_list.SetImageList(&m_rowImages, LVSIL_SMALL);
    }
    m_list.SetRowHeigt(25);
    m_list.SetTextColor(RGB(20, 20, 20));
    // The column order is relied on elsewhere: SyncList writes the name to column 0 and the number
    // to column 1.
    m_list.InsertColumn(0, L"姓名", LVCFMT_LEFT, 55);
    m_list.InsertColumn(1, L"号码", LVCFMT_LEFT, 100);
    m_list.InsertColumn(2, L"", LVCFMT_LEFT, 50);
    m_list.SetHWnd(m_hWnd);

    const DWORD treeStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASLINES | TVS_LINESATROOT |
        TVS_NOTOOLTIPS | TVS_FULLROWSELECT | WS_VSCROLL | WS_HSCROLL;
    m_personalTree.Create(treeStyle, CRect(0, 0, 10, 10), this, kIdPersonalTree);
    // Both trees lie in the same rectangle, so the enterprise tree starts hidden; afterwards
    // ApplyState shows the one that belongs to the chosen tab.
    m_enterpriseTree.Create(treeStyle & ~WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdEnterpriseTree);
    for (CSPMTree* tree : {&m_personalTree, &m_enterpriseTree}) {
        tree->SetItemHeight(20);
        tree->SetNotifyWnd(m_hWnd);
    }

    // The low-balance bar over the number entry (shown by the balance display) and the
    // reply-mode bar over the conversation.
    m_lowBalance.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdLowBalance);
    m_lowBalance.SetParentHWnd(m_hWnd);
    m_lowBalance.SetBkgndColor(RGB(127, 127, 127));
    m_lowBalance.SetTextFormat(DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    m_lowBalance.SetTextOutRect(20);
    // A click in this part of the bar arrives as WM_BALANCE_TEXT_CLICK and opens the payment page
    // through OnRecharge. The picture button made below lies over it and leads to the same
    // handler.
    m_lowBalance.SetNotifyRect(CRect(25, 5, 39, 19), WM_BALANCE_TEXT_CLICK, 0);
    m_lowBalance.ShowWindow(SW_HIDE);
    m_replyBar.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdReplyBar);
    m_replyBar.SetParentHWnd(m_hWnd);
    m_replyBar.SetBkgndColor(RGB(211, 234, 246));
    m_replyBar.SetTextBkgndColor(RGB(0, 0, 0), 0);
    m_replyBar.SetTextBkgndColor(RGB(0, 114, 193), 1);
    m_replyBar.SetTextFormat(DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    m_replyBar.SetTextOutRect(22);
    m_replyBar.SetMoreTextDraw(1);
    m_replyBar.SetBalanceTipText(ReplyModeText().c_str(), 0);
    m_replyBar.SetBalanceTipText(L"修改", 1);
    m_replyBar.ShowWindow(SW_SHOW);
    // After the bars, so they lie over them.
    CreateImageButton(m_under1, kIdUnder1, IDB_MORESMS_UNDER1, RGB(232, 242, 249), nullptr);
    CreateImageButton(m_under2, kIdUnder2, IDB_MORESMS_UNDER2, RGB(232, 242, 249), nullptr);
    CreateImageButton(m_recharge, kIdRecharge, IDB_MORESMS_RECHARGE, RGB(127, 127, 127), nullptr);
    m_recharge.ShowWindow(SW_HIDE);
    CreateImageButton(m_replyInfo, kIdReplyInfo, IDB_MORESMS_REPLY_INFO, RGB(211, 234, 246), nullptr);
    CreateImageButton(m_replyClose, kIdReplyClose, IDB_MORESMS_REPLY_CLOSE, RGB(211, 234, 246), L"关闭");
    CreateImageButton(m_clear, kIdClear, IDB_MORESMS_CLEAR, RGB(232, 242, 249), L"清空列表");
    CreateImageButton(m_import, kIdImport, IDB_MORESMS_IMPORT, RGB(232, 242, 249), L"从文件导入号码");
    m_import.EnableWindow(FALSE);  // until the contacts are loaded
    // The switch writes its caption over its face; the face's clock sits in the room of the
    // caption's two leading blanks.
    CreateImageButton(m_recordSwitch, kIdRecordSwitch, IDB_MORESMS_RECORDS, RGB(232, 242, 249), L"短信记录");
    m_recordSwitch.SetWindowText(L"  短信记录");
    m_recordSwitch.SetTextColor(RGB(17, 24, 39));
    m_recordSwitch.EnableDrawText(TRUE);
    // The splitter's drag line: a child over the conversation, shown only while dragging.
    m_dragLine.Create(L"", WS_CHILD | SS_GRAYRECT, CRect(0, 0, 1, 1), this, kIdDragLine);

    // The drop-down is used only if it has a window; SearchContacts, SearchShown and HideSearch
    // make the same test, so without it the number entry still takes typed numbers.
    if (m_dropDown.GetSafeHwnd()) {
        m_dropDown.List().SetNotifyWnd(m_hWnd);
        m_dropDown.List().SetEnableMenuWhereRightButtonDown(0);
    }

    // The recipients need the trees, the ready flag and the change callback before the first
    // contact is added. The callback captures this window, and OnClose releases the recipients
    // while the window still exists.
    m_recipients.SetTrees(&m_personalTree, &m_enterpriseTree);
    m_recipients.SetReady(reinterpret_cast<const int*>(&g_nMoreSMessageReady));
    m_recipients.SetChanged([this] { SyncList(); });
    // The controller's contact access, so a number that belongs to a contact is listed as it.
    m_recipients.SetContactLookUp([](const std::wstring& number, tagLinkManInfo& contact) {
        return CSerMsgController::GetInstance()->Contacts().FindContactForNumber(0, 0, number, contact);
    });

    // Centres a 600 x 505 window: on a 1920 x 1080 screen it starts at 660, 287. The size change
    // also reaches OnSize, which lays out children that all exist by now.
    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    MoveWindow((cx - 600) / 2, (cy - 505) / 2, 600, 505);
    // Selector 0 opens the personal tab. Selector -1 follows the signed-in organisation: the
    // enterprise tab when its id is not 0, otherwise the personal one. Any other selector means
    // the enterprise tab.
    ShowTab(m_lSelector == 0 ? eHMPagePersonal
            : m_lSelector == -1 ? (m_llOrgId != 0 ? eHMPageEnterprise : eHMPagePersonal)
                                : eHMPageEnterprise);
    ApplyState();
    Layout();
    Refresh();

    // The window handle travels as 32 bits, which is enough because Windows keeps handles within
    // 32 significant bits even in 64-bit processes. Balance figures are taken in by OnRouterMsg,
    // so this window must already be registered as an observer.
    QueryShortMsgMoney(ULONG(reinterpret_cast<uintptr_t>(m_hWnd)));
    RegisterSMessageHotKeys(m_hWnd);

    // The contacts are read on a worker into a snapshot; this thread looks for it on a timer
    // and makes the trees from it, so the worker never touches a window.
    m_bLoading = true;
    m_snapshot = std::make_shared<LoaderState>();
    auto state = m_snapshot;
    auto source = SnapshotSource();
    // The thread captures copies of the shared state and of the reader, and not this window. The
    // state therefore lives as long as either side needs it.
    m_loader = std::thread([state, source] {
        // COM is initialised per thread, so the worker can't rely on the window thread's
        // initialisation and has to undo its own before it ends.
        CoInitialize(nullptr);
        state->snapshot = source ? source() : ReadSMContacts();
        // A plain sleep: the layer's Sleep belongs to UI threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Set after the snapshot is complete. The store is atomic, so once OnTimer sees true it
        // also sees the finished snapshot and needs no lock.
        state->done = true;
        CoUninitialize();
    });
    SetTimer(kLoaderTimer, 50, nullptr);
    return TRUE;
}

// Polls for the worker's result every 50 milliseconds and finishes the load on the window's
// thread. The worker waits 500 milliseconds after reading, so roughly the first ten ticks find
// nothing even when the contacts are read at once.
void CMoreShortMessage::OnTimer(UINT_PTR id)
{
    if (id != kLoaderTimer || !m_snapshot || !m_snapshot->done.load())
        return;
    // The timer is stopped before the filling starts, so that another tick can't begin a second
    // fill if messages are handled meanwhile.
    KillTimer(kLoaderTimer);
    OnLoaderFill(0, reinterpret_cast<LPARAM>(&m_snapshot->snapshot));
    m_snapshot.reset();
    OnLoaderDone(0, 0);
}

// Builds both trees from the snapshot and keeps what the fill found: the user's own entry and,
// when the window was opened for a department, the group to tick. The snapshot is only borrowed,
// as OnTimer drops it right after this returns.
LRESULT CMoreShortMessage::OnLoaderFill(WPARAM, LPARAM lParam)
{
    const auto* snapshot = reinterpret_cast<const SMLoadSnapshot*>(lParam);
    if (!snapshot)
        return 0;
    m_personalTree.SetRedraw(FALSE);
    m_enterpriseTree.SetRedraw(FALSE);
    SMFillResult filled =
        FillSMTrees(m_personalTree, m_enterpriseTree, *snapshot, m_recipients, m_lDepartment, m_lSelector);
    m_self = filled.self;
    m_recipients.SetSelfItem(m_self);
    if (filled.preselected) {
        // Ticked once the window is ready (the tree click refuses before).
        filled.preselected->checkState = 1;
        m_pendingGroup = filled.preselected;
        m_pendingTree = filled.preselectedTree;
    }
    return 0;
}

// Second half of the load. The steps build on each other: the flag must be 1 before the pending
// group is clicked, the trees must be filled before call participants are looked up in them, and
// m_bLoading falls last so the window can't be closed in between.
LRESULT CMoreShortMessage::OnLoaderDone(WPARAM, LPARAM)
{
    // The worker reported done before its final clean-up, so this wait is short.
    if (m_loader.joinable())
        m_loader.join();
    g_nMoreSMessageReady = 1;
    if (m_pendingGroup && m_pendingTree) {
        // Three steps make one tick: the tree's own state for the group, then the state of its
        // parents, then the recipients, which take the group's members as if the user had clicked
        // it.
        m_pendingTree->ClickItem(m_pendingGroup->hItem, 1);
        m_pendingTree->VerifFullParents(m_pendingGroup->hItem);
        m_recipients.TreeClick(m_pendingTree, m_pendingGroup);
        m_pendingGroup = nullptr;
        m_pendingTree = nullptr;
    }
    if (m_call)
        AddCallParticipants();
    SortSMTree(m_personalTree, true);
    SortSMTree(m_enterpriseTree, false);
    m_personalTree.Invalidate();
    m_enterpriseTree.Invalidate();
    m_entry.SetReadOnly(FALSE);
    m_import.EnableWindow(TRUE);
    m_bLoading = false;
    Refresh();
    return 0;
}

// Adds the people of the conference call the window was opened from. Each record is matched in
// this order: a tree member with a positive id and a number is added as a contact, another mobile
// number is added as typed text unless already listed, and the rest only cause a warning. With one
// known contact, one unknown mobile and one fixed line, two recipients are added and one tip
// appears.
void CMoreShortMessage::AddCallParticipants()
{
    std::wstring owner = SMessageAsk([] { return CVLServiceMAgent::GetInstance()->FormatUserId(); }, std::wstring());
    // The formatted user id can end in blanks, which are cut before it is used as the owner in the
    // query.
    while (!owner.empty() && owner.back() == L' ')
        owner.pop_back();
    tagGetCommRec_Condition condition {};
    condition.eType = emGetCMRecType(3);
    condition.lOrgServerId = m_call->lOrgId;
    condition.lLMServerId = m_call->lContactId;
    condition.nConfID = m_call->llConferenceId;
    condition.bNoRepeat = 1;
    // The condition borrows this buffer, so owner must stay alive and unchanged until the query
    // returns.
    condition.pOAInternalID = owner.data();
    tagCommRecordArray records {};
    DataBase_GetCommRecord(&condition, &records);
    bool warn = false;
    for (int32_t i = 0; records.pCommRecord && i < records.nCount; ++i) {
        const tagCommRecord& r = records.pCommRecord[i];
        // Copied into a string, with null read as empty, because the record's memory is given back
        // after the loop.
        std::wstring called = r.pCalledPhone ? r.pCalledPhone : L"";
        int mobile = 0;
        bool isMobile = CPhoneHelper::IsMobilePhone(called, mobile) && mobile;
        CSPMTree* tree = m_recipients.TreeOf(r.nOrgServerID);
        tagTreeItemData* member = tree ? tree->FindMemberById(r.nLMServerID, -1) : nullptr;
        if (member && r.nLMServerID > 0 && !SMMemberNumber(*member).empty())
            m_recipients.AddContactById(r.nLMServerID, r.nOrgServerID);
        else if (isMobile && !m_recipients.Contains(called))
            m_recipients.AddTyped(L"", called);
        else if (!isMobile)
            warn = true;
    }
    vldb::FreeCommRecordArray(&records);
    // Shown once after the loop however many numbers were refused.
    if (warn)
        Tip(L"包含非手机号码，该号码不支持发送短信");
}

void CMoreShortMessage::SetToggleImage(UINT image, const wchar_t* text)
{
    m_nToggleImage = image;
    m_toggle.SetBkgndBitmap(image);
    m_toggle.SetWindowText(text);
    m_toggle.Invalidate();
}

// Sees keys and mouse moves meant for the child controls before they do. The order of the tests
// matters: Escape and Return are dealt with before the search list's keys, and what is left goes
// to CDialog.
BOOL CMoreShortMessage::PreTranslateMessage(MSG* msg)
{
    // The children receive their own mouse moves, so the dialog's OnMouseMove alone wouldn't
    // notice the pointer over the toggle strip.
    if (msg->message == WM_MOUSEMOVE)
        ShowSMessageStripUnder(m_toggle, msg->pt);
    // Swallowed so that the dialog's standard handling doesn't turn Escape into a cancel, which
    // would pass by the checks and the clean-up in OnClose.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    // The record search answers the release of Return, while the input, the page field and the
    // number entry answer its press. Both are swallowed, so Return never reaches the dialog's
    // default button.
    if (msg->message == WM_KEYUP && msg->wParam == VK_RETURN) {
        if (::GetFocus() == m_searchText.m_hWnd)
            RecordSearch();
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        HWND focus = ::GetFocus();
        bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (focus == m_input.m_hWnd) {
            LONG mode = 0;
            if (auto* layer = CVLServiceLayer::GetInstance())
                mode = layer->AccountConfig().nSMSendMode;
            // Mode 0 sends on Return and breaks the line on Ctrl+Return; mode 1 swaps the two. So
            // with mode 1 a plain Return gives send = false and inserts a line break.
            bool send = (mode == 0 && !ctrl) || (mode == 1 && ctrl);
            if (send)
                Send();
            else
                m_input.ReplaceSel(L"\r\n", TRUE);
        } else if (focus == m_pageEdit.m_hWnd) {
            GoToTypedPage(WindowText(m_pageEdit));
        } else if (focus == m_entry.m_hWnd) {
            EnterInEntry();
        }
        return TRUE;
    }
    // While search results are shown, Down moves through them and Space is taken away from the
    // number entry, although the entry keeps the focus.
    if (msg->message == WM_KEYDOWN && SearchShown()) {
        if (msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE)
            return TRUE;
        if (msg->wParam == VK_DOWN) {
            m_dropDown.List().NextItem();
            return TRUE;
        }
        // Any other key (Up among them) first steps back one result, then goes its way.
        m_dropDown.List().PreItem();
    }
    return CDialog::PreTranslateMessage(msg);
}

// Takes over a balance answer from the router. Other messages, and payloads smaller than the
// structure, are dropped before the cast. The figures are stored even when there is no window to
// show them.
void CMoreShortMessage::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg || msg->nType != eRouterMsg_SMBalance || !msg->pPayload ||
        msg->nPayloadSize < int(sizeof(tagSMBalanceInfo)))
        return;
    const auto* answer = static_cast<const tagSMBalanceInfo*>(msg->pPayload);
    m_balance.llBalance = answer->Balance.llBalance;
    m_balance.llCredit = answer->Balance.llAdditionalBalance;
    m_balance.llPrice = answer->Balance.llPrice;
    m_balance.bQuotaMode = answer->Balance.bIsLimit;
    m_balance.llQuota = answer->Balance.llConsumeLimit;
    m_balance.llUsed = answer->Balance.llConsumeed;
    // Amounts come in thousandths: a price of 100 is shown as 0.1.
    m_balance.dPriceShown = double(m_balance.llPrice) / 1000.0;
    m_balance.bValid = 1;
    if (m_hWnd) {
        ShowBalance();
        Invalidate();
    }
}

// ---- layout and look -----------------------------------------------------------------------

void CMoreShortMessage::Layout()
{
    // WM_SIZE already arrives while the dialog is being created, before OnInitDialog has made the
    // children.
    if (!m_input.m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    // R and B are the client's right and bottom edges, and cc is the right edge of the
    // conversation side; the positions in the right-hand column are counted from cc or from R.
    // Widths and heights that depend on the window's size are held at 1 or more, so a small window
    // never asks for a negative size.
    int R = c.right, B = c.bottom;
    // 22 leaves room for the reply bar at the top; once the user has closed it, the conversation
    // moves up to 5.
    int top = m_bBannerClosed ? 5 : 22;
    int cc = R - m_nColumn - 6;
    // A height chosen with the splitter may no longer fit after the window has shrunk; it then
    // falls back to 290.
    if (m_nViewHeight >= c.Height())
        m_nViewHeight = 290;
    int viewBottom = top + m_nViewHeight;
    if (!m_bBannerClosed && m_replyBar.m_hWnd) {
        const int w = R - m_nColumn;
        m_replyBar.MoveWindow(2, 2, std::max(1, w - 7), c.top + 20);
        // Click areas are given in the bar's own coordinates and depend on its width, so they are
        // set again on each layout. The first closes the bar, the second opens the reply settings.
        m_replyBar.SetNotifyRect(CRect(w - 27, 3, w - 7, c.top + 21), WM_BALANCE_TEXT_CLICK2, 0);
        m_replyBar.SetNotifyRect(CRect(c.left + 250, c.top, c.left + 280, B), WM_BALANCE_MORE_CLICK, 1);
        m_replyInfo.MoveWindow(4, 3, 20, c.top + 18);
        m_replyClose.MoveWindow(w - 27, 3, 20, c.top + 18);
    }
    m_view.MoveWindow(3, top, std::max(1, cc - 3), m_nViewHeight);
    // Record panel.
    m_record.MoveWindow(cc + 7, top + 46, std::max(1, R - 4 - cc - 7), std::max(1, B - 40 - top - 46));
    m_searchText.MoveWindow(cc + 10, top + 23, std::max(1, R - 64 - cc - 10), 20);
    m_recordTitle.MoveWindow(cc + 5, top, 80, 22);
    m_more.MoveWindow(R - 41, top + 5, 35, 15);
    m_search.MoveWindow(R - 61, top + 23, 55, 20);
    // Recipient panel.
    int entryTop = B / 2 - 8;
    m_header.MoveWindow(cc + 17, 8, 120, 16);
    m_import.MoveWindow(cc + 155, 8, 12, 13);
    m_clear.MoveWindow(cc + 179, 8, 12, 13);
    m_entry.MoveWindow(cc + 7, entryTop, 196, 24);
    // Must agree with the conditions in ApplyState and ShowBalance, which show or hide the bar
    // that this makes room for.
    const bool low = MoreSMessageLowBalance(m_balance, m_llOrgId) && m_nColumn == kCompose && !m_bRecordMode;
    // With the bar the list ends 32 pixels above the entry instead of 6. The bar is 25 high, from
    // entryTop - 32 to entryTop - 7, so it touches neither the list nor the entry.
    const int listBottom = low ? entryTop - 32 : entryTop - 6;
    m_list.MoveWindow(cc + 7, c.top + 28, std::max(1, R - 3 - cc - 7), std::max(1, listBottom - c.top - 28));
    if (m_lowBalance.m_hWnd && low) {
        m_lowBalance.MoveWindow(cc + 7, entryTop - 32, std::max(1, R - 3 - cc - 7), 25);
        m_recharge.MoveWindow(cc + 7 + 21, entryTop - 32 + 3, 21, 25 - 6);
    }
    m_tabs.MoveWindow(cc + 6, B / 2 + 21, 198, 28);
    m_personalTree.MoveWindow(cc + 7, B / 2 + 49, 196, std::max(1, B - 11 - B / 2 - 49));
    m_enterpriseTree.MoveWindow(cc + 7, B / 2 + 49, 196, std::max(1, B - 11 - B / 2 - 49));
    // Under the view.
    m_recordSwitch.MoveWindow(cc - 80, viewBottom + 4, 80, 25);
    // Inside the 30-pixel band, so they never cover the input's top.
    m_under1.MoveWindow(8, viewBottom + 8, 30, 22);
    m_under2.MoveWindow(38, viewBottom + 8, 30, 22);
    // Fills what lies between the 30-pixel band under the view and the counter row. With B = 470,
    // top = 22 and a view height of 290, viewBottom is 312 and the input runs from 342 to 405.
    m_input.MoveWindow(3, viewBottom + 30, std::max(1, cc - 3), std::max(1, B - 65 - viewBottom - 30));
    m_toggle.MoveWindow(cc + 1, B / 2 - 149, 7, 310);
    m_count.MoveWindow(3, B - 62, 120, 20);
    m_signature.MoveWindow(cc - 59, B - 62, 59, 20);
    // Bottom row.
    int y = B - 35;
    m_timed.MoveWindow(3, y, 70, 25);
    m_picker.MoveWindow(73, y, 130, 25);
    m_arrow.MoveWindow(cc - 20, y, 20, 25);
    m_send.MoveWindow(cc - 80, y, 60, 25);
    m_close.MoveWindow(cc - 145, y, 60, 25);
    // Paging row.
    m_dateFilter.MoveWindow(cc + 10, y, 100, 25);
    m_last.MoveWindow(R - 20, y, 15, 25);
    m_next.MoveWindow(R - 40, y, 15, 25);
    m_pagesLabel.MoveWindow(R - 95, y + 3, 50, 20);
    m_pageEdit.MoveWindow(R - 130, y + 3, 30, 20);
    m_pageLabel.MoveWindow(R - 150, y + 3, 15, 20);
    m_prev.MoveWindow(R - 170, y + 3, 15, 20);
    m_first.MoveWindow(R - 190, y + 3, 15, 20);
    // OnPaint draws a frame whose place is taken from the number entry, so the ground must be
    // painted again after the children have moved.
    Invalidate();
}

// Shows one set of controls for the right-hand column: the record panel, the recipient panel or,
// when the column is hidden, neither. Both sets lie in the same area, so one must be hidden
// whenever the other is shown. It moves nothing; Layout does that.
void CMoreShortMessage::ApplyState()
{
    // Mode and width have to agree before the record controls appear; a mode without its column
    // shows neither set.
    bool records = m_bRecordMode && m_nColumn == kRecords;
    bool compose = !records && m_nColumn == kCompose;
    for (CWnd* w : std::initializer_list<CWnd*> {&m_list, &m_entry, &m_tabs, &m_import,
             &m_clear, &m_header})
        w->ShowWindow(compose ? SW_SHOW : SW_HIDE);
    m_personalTree.ShowWindow(compose && m_nTab == eHMPagePersonal ? SW_SHOW : SW_HIDE);
    m_enterpriseTree.ShowWindow(compose && m_nTab == eHMPageEnterprise ? SW_SHOW : SW_HIDE);
    for (CWnd* w : std::initializer_list<CWnd*> {&m_record, &m_searchText, &m_search, &m_recordTitle,
             &m_dateFilter, &m_first, &m_prev, &m_next, &m_last, &m_pageEdit, &m_pageLabel, &m_pagesLabel})
        w->ShowWindow(records ? SW_SHOW : SW_HIDE);
    m_searchText.EnableWindow(records);
    if (m_lowBalance.m_hWnd) {
        m_bLowBalanceShown = compose && MoreSMessageLowBalance(m_balance, m_llOrgId);
        m_lowBalance.ShowWindow(m_bLowBalanceShown ? SW_SHOW : SW_HIDE);
        m_recharge.ShowWindow(m_bLowBalanceShown ? SW_SHOW : SW_HIDE);
    }
}

void CMoreShortMessage::ShowTab(int page)
{
    // Set before SelPage, so a notice for the same page coming back through OnPageNotify finds
    // nothing to change and the two don't call each other in a circle.
    m_nTab = page;
    if (m_tabs.m_hWnd)
        m_tabs.SelPage(page);
    if (m_personalTree.m_hWnd)
        ApplyState();
}

LRESULT CMoreShortMessage::OnPageNotify(WPARAM code, LPARAM lParam)
{
    const auto* page = reinterpret_cast<const tagHMenuPageControlPage*>(lParam);
    // These pages have no menu to ask for.
    if (code != eHMPageNotice_Menu && page && (page->dwType == eHMPagePersonal || page->dwType == eHMPageEnterprise) &&
        int(page->dwType) != m_nTab)
        ShowTab(int(page->dwType));
    return 0;
}

// Also reached through the WM_SIZE that OnBannerClose posts with zero sizes. That works because
// Layout reads the client rectangle itself and ignores cx and cy.
void CMoreShortMessage::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

// Paints the ground in the colour given to the transparent labels and image buttons, then a frame
// from 4 pixels below the top to 4 above the number entry. Two equal colours make Draw3dRect draw
// a flat one-pixel line.
void CMoreShortMessage::OnPaint()
{
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(232, 242, 249));
    if (m_nColumn > 0 && m_entry.m_hWnd) {
        CRect entry;
        m_entry.GetWindowRect(&entry);
        ScreenToClient(&entry);
        CRect header(entry.left, c.top + 4, c.right - 3, entry.top - 4);
        dc.Draw3dRect(&header, RGB(164, 211, 238), RGB(164, 211, 238));
    }
}

// Builds the text of the reply bar from the organisation's way of receiving replies. Only
// strategies 2 to 4 involve a mobile number, so only these ask for one; otherwise, or when none is
// found, the text is built with an empty number.
std::wstring CMoreShortMessage::ReplyModeText()
{
    auto* agent = CVLServiceMAgent::GetInstance();
    const LONGLONG org = m_llOrgId;
    USHORT strategy = SMessageAsk([&] { return agent->GetOrgUPSMRecvStrategy(org); }, USHORT(0));
    tagVLALayerPhoneNode mobile {};
    std::wstring number;
    if (strategy >= 2 && strategy <= 4 && SMessageAsk([&] { return agent->GetOrgUPSMRecvMobile(org, &mobile); }, 0))
        number = mobile.TPhoneNumber;
    return SendShortMessageDlg::BannerText(strategy, number);
}

// Applies to the personal account only: an organisation id other than 0 returns at once. The
// balance is kept in thousandths, so 2500 is shown as 2.5.
void CMoreShortMessage::ShowBalance()
{
    if (m_llOrgId != 0 || !m_lowBalance.m_hWnd)
        return;
    m_lowBalance.SetBalanceTipText(float(double(m_balance.llBalance) / 1000.0));
    const bool low = MoreSMessageLowBalance(m_balance, m_llOrgId);
    m_bLowBalanceShown = low && m_nColumn == kCompose && !m_bRecordMode;
    // The list has to shrink or grow with the bar, so the layout is redone before the bar is shown
    // or hidden.
    Layout();
    m_lowBalance.ShowWindow(m_bLowBalanceShown ? SW_SHOW : SW_HIDE);
    m_recharge.ShowWindow(m_bLowBalanceShown ? SW_SHOW : SW_HIDE);
    m_lowBalance.Invalidate();
}

LRESULT CMoreShortMessage::OnRecharge(WPARAM, LPARAM)
{
    PostRouterMessage(eRouterMsg_OpenPayPage);
    return 0;
}

LRESULT CMoreShortMessage::OnBannerClose(WPARAM, LPARAM)
{
    // Closed for the window's life; the conversation moves up into its place.
    m_bBannerClosed = true;
    m_replyBar.ShowWindow(SW_HIDE);
    m_replyInfo.ShowWindow(SW_HIDE);
    m_replyClose.ShowWindow(SW_HIDE);
    PostMessage(WM_SIZE);
    return 0;
}

LRESULT CMoreShortMessage::OnReplyModeSettings(WPARAM, LPARAM)
{
    PostRouterMessage(eRouterMsg_OpenSettingsPage, eSetupPage_Message, LONG_PTR(m_llOrgId));
    return 0;
}

void CMoreShortMessage::CreateImageButton(CButtonEx& button, UINT id, UINT image, COLORREF under, const wchar_t* tip)
{
    CreateSMessageImageButton(button, this, id, image, under, tip);
}

// The drag area of the splitter: 5 pixels directly under the conversation, in client coordinates.
// With a view ending at 312 it covers y = 312 to 316. Before the view exists it is empty and no
// point hits it.
CRect CMoreShortMessage::SplitterBand()
{
    if (!m_view.m_hWnd)
        return CRect(0, 0, 0, 0);
    CRect view;
    m_view.GetWindowRect(&view);
    ScreenToClient(&view);
    return CRect(view.left, view.bottom, view.right, view.bottom + 5);
}

// Keeps the resize cursor during a drag even when the pointer has left the band, and gives the
// toggle strip a hand. Returning TRUE stops the standard handling from setting the arrow again.
BOOL CMoreShortMessage::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    if (hitTest == HTCLIENT && (m_bSplitting || SplitterBand().PtInRect(p))) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
        return TRUE;
    }
    if (wnd == &m_toggle) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

void CMoreShortMessage::OnLButtonDown(UINT flags, CPoint point)
{
    if (SplitterBand().PtInRect(point)) {
        m_bSplitting = true;
        // The capture brings moves and the button's release here even when the pointer is over a
        // child or outside the window; OnLButtonUp gives it back.
        SetCapture();
        MoveDragLine(point.y);
        return;
    }
    CDialog::OnLButtonDown(flags, point);
}

// Shows where the splitter would land without resizing anything yet. A y outside the range allowed
// between the view's top and the input's bottom leaves the line at its last place. It is raised
// above its sibling children, as otherwise the conversation would cover it.
void CMoreShortMessage::MoveDragLine(int y)
{
    if (!m_dragLine.m_hWnd || !m_view.m_hWnd || !m_input.m_hWnd)
        return;
    CRect view, input;
    m_view.GetWindowRect(&view);
    ScreenToClient(&view);
    m_input.GetWindowRect(&input);
    ScreenToClient(&input);
    if (!MoreSMessageSplitAllowed(y, view.top, input.bottom))
        return;
    m_rcDragLine = CRect(view.left, y, view.right, y + 1);
    ::SetWindowPos(m_dragLine.m_hWnd, HWND_TOP, m_rcDragLine.left, m_rcDragLine.top, m_rcDragLine.Width(), 1,
        SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CMoreShortMessage::OnMouseMove(UINT flags, CPoint point)
{
    if (m_bSplitting || SplitterBand().PtInRect(point))
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
    if (m_bSplitting)
        MoveDragLine(point.y);
    CDialog::OnMouseMove(flags, point);
}

// Ends a drag: the line goes away and the view's height is worked out once from the release point,
// so the conversation isn't laid out again on each mouse move. Without a drag the click goes the
// ordinary way.
void CMoreShortMessage::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_bSplitting) {
        CDialog::OnLButtonUp(flags, point);
        return;
    }
    m_bSplitting = false;
    ReleaseCapture();
    m_rcDragLine.SetRectEmpty();
    if (m_dragLine.m_hWnd)
        m_dragLine.ShowWindow(SW_HIDE);
    CRect c, view, input;
    GetClientRect(&c);
    m_view.GetWindowRect(&view);
    ScreenToClient(&view);
    m_input.GetWindowRect(&input);
    ScreenToClient(&input);
    // The present height goes in as well, and an unchanged result skips the layout.
    const int height = MoreSMessageSplitHeight(point.y, c.top, view.top, input.bottom, m_nViewHeight);
    if (height == m_nViewHeight)
        return;
    m_nViewHeight = height;
    Layout();
    m_view.Invalidate();
    m_input.Invalidate();
}

// Watches both date pickers for a change. Neither notice needs further handling, so TRUE ends it
// here.
BOOL CMoreShortMessage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == DTN_DATETIMECHANGE) {
        if (hdr->idFrom == kIdPicker) {
            TimedMomentChanged();
            return TRUE;
        }
        if (hdr->idFrom == kIdDateFilter) {
            DateFilterChanged();
            return TRUE;
        }
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CMoreShortMessage::TimedMomentChanged()
{
    // The picker's value means nothing while the message isn't timed.
    if (m_timed.GetCheck() != BST_CHECKED)
        return;
    SYSTEMTIME at {};
    m_picker.GetTime(&at);
    CRecordDate moment(at.wYear, at.wMonth, at.wDay, at.wHour, at.wMinute, at.wSecond);
    // Only the one-year bound is checked here; a past moment is refused when sending.
    const std::wstring verdict = CheckSMessageTimedSend(moment, CRecordDate::Parse(MoreSMessageNowText()));
    // The verdict is recognised by its text, so this literal must stay identical to the one
    // CheckSMessageTimedSend returns. If one is reworded alone, dates beyond a year pass here
    // without the tip.
    if (verdict != L"您不能设置超过一年的时间，请重新设置！")
        return;
    Tip(verdict);
    SYSTEMTIME now {};
    ::GetLocalTime(&now);
    m_picker.SetTime(&now);
}

// Shows the records of one day. Talkings and entries are read again before filtering, so the new
// day is applied to the full set and not to what an earlier filter had left.
void CMoreShortMessage::DateFilterChanged()
{
    SYSTEMTIME day {};
    m_dateFilter.GetTime(&day);
    const MoreSMessageDayBounds bounds = MoreSMessageDayFilter(day.wYear, day.wMonth, day.wDay);
    m_record.LoadTalkings(Owner(), m_strKey);
    m_record.LoadEntries(Owner(), m_strKey);
    const int count = m_record.FilterByDate(Owner(), bounds.first, bounds.last);
    m_nTotal = count;
    m_nPageCount = MoreSMessagePageCount(count);
    // ShowRecordPage does nothing when the page number is unchanged. Setting 0 makes it draw the
    // new contents even when the page stays the same.
    m_nShownPage = 0;
    ShowRecordPage();
}

bool CMoreShortMessage::SearchShown()
{
    return m_dropDown.GetSafeHwnd() && m_dropDown.IsWindowVisible();
}

void CMoreShortMessage::HideSearch()
{
    if (m_dropDown.GetSafeHwnd())
        m_dropDown.ShowWindow(SW_HIDE);
}

// Runs on each change of the number entry. The control's prompt counts as no text, the old results
// are cleared before the query adds its own to the list, and a COM error is taken as no results,
// so typing never fails because of the address book.
void CMoreShortMessage::SearchContacts()
{
    if (!m_dropDown.GetSafeHwnd())
        return;
    const std::wstring text = CFindLMPanel::SearchText(WindowText(m_entry));
    if (text.empty() || text == L"添加或搜索号码，回车确认") {
        HideSearch();
        return;
    }
    CDisplyFindLMListBox& list = m_dropDown.List();
    list.ResetContentEx();
    LONG found = 0;
    try {
        found = CFindLMPanel::QueryFunction()(text, &list);
    } catch (const _com_error&) {
        found = 0;  // the address book could not answer: no results
    }
    if (found <= 0) {
        HideSearch();
        return;
    }
    CRect entry;
    m_entry.GetWindowRect(&entry);
    m_dropDown.ShowDropDown(entry.left, entry.bottom, entry.Width() + 1);
    list.NextItem();
}

// Turns what is in the number entry into a recipient when Return is pressed. A chosen search
// result comes first; without one the typed text is taken. Both ways then hide the results and
// empty the entry.
void CMoreShortMessage::EnterInEntry()
{
    if (!g_nMoreSMessageReady)
        return;
    // Checked before anything is read, and the typed text is left in place, so the user can remove
    // a recipient and press Return again.
    if (m_recipients.Count() >= size_t(kSMMaxRecipients)) {
        Tip(kSMTextFull);
        return;
    }
    const tagDFLMLBItemData* chosen = SearchShown() ? m_dropDown.List().GetItemDataWhereEnterKey() : nullptr;
    if (chosen) {
        tagLinkManInfo contact;
        bool read = false;
        if (chosen->pContact) {
            CComPtr<IContact> object;
            // The result's object may not be a contact. If the interface or its data can't be
            // read, the contact is passed as null and the phone taken below stands in for it. The
            // smart pointer releases the reference when the block ends.
            if (SUCCEEDED(chosen->pContact->QueryInterface(__uuidof(IContact), reinterpret_cast<void**>(&object.p))) &&
                object) {
                try {
                    CStructProc::ContactToRecord(object, &contact);
                    read = true;
                } catch (const std::exception&) {
                    read = false;  // unreadable: listed by the result's own phone
                }
            }
        }
        // Of several phones the last one in the result's list is taken; with none the string is
        // empty.
        const std::wstring last = chosen->PhoneList.empty() ? std::wstring() : chosen->PhoneList.back().strPhoneNumber;
        m_recipients.AddSearchResult(read ? &contact : nullptr, last, WindowText(m_entry));
    } else {
        m_recipients.AddEntryText(WindowText(m_entry));
    }
    HideSearch();
    m_entry.SetWindowText(L"");
}

// At most one of these pointers is filled, because each tests the code first. The type must match
// the code: deleting a record through the wrong type is undefined, so a new code that carries a
// record needs its own line here.
LRESULT CMoreShortMessage::OnFindListNotify(WPARAM wParam, LPARAM lParam)
{
    const WORD code = LOWORD(wParam);
    // Records posted to this window are freed here whatever happens to them.
    std::unique_ptr<tagCallRequest> call(code == eFindLM_Call ? reinterpret_cast<tagCallRequest*>(lParam) : nullptr);
    std::unique_ptr<tagLMSMessageRequest> sm(
        code == eFindLM_SendSM ? reinterpret_cast<tagLMSMessageRequest*>(lParam) : nullptr);
    std::unique_ptr<tagSelLMData> chosen(code == eFindLM_Select ? reinterpret_cast<tagSelLMData*>(lParam) : nullptr);
    std::unique_ptr<tagLMHoverData> hover(code == eFindLM_Hover ? reinterpret_cast<tagLMHoverData*>(lParam) : nullptr);
    std::unique_ptr<tagLMDelData> del(code == eFindLM_Delete ? reinterpret_cast<tagLMDelData*>(lParam) : nullptr);
    std::unique_ptr<tagLMRefData> ref(
        code == eFindLM_Details || code == eFindLM_Modify ? reinterpret_cast<tagLMRefData*>(lParam) : nullptr);
    if (code == eFindLM_Select && chosen && g_nMoreSMessageReady) {
        // Organisation ids below 1 are all passed as 0: a result with -1 is looked up with 0.
        m_recipients.AddContactById(chosen->lContactId, chosen->lOrgId > 0 ? chosen->lOrgId : 0);
        HideSearch();
        m_entry.SetWindowText(L"");
    }
    return 0;
}

void CMoreShortMessage::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize.x = 420;
    info->ptMinTrackSize.y = 400;
}

// The recipients' change callback: rebuilds the whole list from their rows. List row i is
// therefore recipient i, and OnListClick relies on that when it passes a row number straight back.
// Drawing is off meanwhile, so the list doesn't flicker.
void CMoreShortMessage::SyncList()
{
    if (!m_list.m_hWnd)
        return;
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    const auto& rows = m_recipients.Rows();
    bool arrow = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        int row = m_list.InsertItem(int(i), rows[i].name.c_str(), 0);
        m_list.SetItemText(row, 1, rows[i].number.c_str());
        // One recipient with more than one phone is enough to turn the arrow on for the list.
        if (SMPhoneCount(*rows[i].ext) > 1)
            arrow = true;
    }
    if (arrow)
        m_list.SetArrowIcon(TRUE);
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    Refresh();
}

void CMoreShortMessage::Refresh()
{
    if (!m_hWnd)
        return;
    // The skinned labels paint their own copy of the text.
    const std::wstring header = MoreSMessageHeader(int(m_recipients.Count()));
    m_header.SetWindowText(header.c_str());
    m_header.SetWindowTextEx(header.c_str());
    std::wstring title = MoreSMessageTitle(m_recipients.Names());
    // The caption is set only when it differs from the last one, as typing in the input also comes
    // through here on every change.
    if (title != m_strTitle) {
        m_strTitle = title;
        SetWindowText(title.c_str());
    }
    wchar_t count[64];
    std::swprintf(count, 64, L" 已输入%d/%d个字", int(WindowText(m_input).size()), 500);
    m_count.SetWindowText(count);
    m_count.SetWindowTextEx(count);
}

// ---- commands ----------------------------------------------------------------------------

BOOL CMoreShortMessage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= kIdNumberFirst && id <= kIdNumberLast) {
        // Id 1538 gives 1538 - 1536 = 2, the phone index OnListClick put into the command.
        // m_nMenuRow is the row that menu was opened for.
        m_recipients.ChooseNumber(m_nMenuRow, int(id - kIdNumberFirst));
        return TRUE;
    }
    switch (id) {
    case kIdInput:
        if (code == EN_CHANGE)
            Refresh();
        return TRUE;
    case kIdEntry:
        if (code == EN_CHANGE)
            SearchContacts();
        return TRUE;
    case kIdToggle:
        if (code == BN_CLICKED) {
            CRect r;
            GetWindowRect(&r);
            // The window's right edge moves by the width of the column, so the conversation keeps
            // its size. Hiding works from either panel; showing again brings back the recipients,
            // so record mode is ended in both cases.
            if (m_nColumn != kHidden) {
                r.right -= m_nColumn;
                m_nColumn = kHidden;
                SetToggleImage(IDB_SMS_PANEL_SHOW, L"展开");
            } else {
                r.right += kCompose;
                m_nColumn = kCompose;
                SetToggleImage(IDB_SMS_PANEL_HIDE, L"隐藏");
            }
            m_bRecordMode = false;
            // m_nColumn already holds its new value here, because moving the window triggers a
            // layout that reads it.
            MoveWindow(&r);
            ApplyState();
            Layout();
        }
        return TRUE;
    case kIdTimed: m_picker.EnableWindow(m_timed.GetCheck() == BST_CHECKED); return TRUE;
    case kIdClose:
        // Posted and not called, so the button's own click handling has finished before the window
        // starts to close.
        if (g_nMoreSMessageReady)
            PostMessage(WM_CLOSE);
        return TRUE;
    case kIdSend: Send(); return TRUE;
    case kIdArrow: OpenSendKeyMenu(); return TRUE;
    // The send-key menu's commands count only while the menu the user chose from exists.
    case IDC_SMS_MODE_ENTER:
    case IDC_SMS_MODE_CTRLENTER: {
        LONG mode = id == IDC_SMS_MODE_ENTER ? 0 : 1;
        if (m_pSendKeyMenu)
            SMessageAsk([&] { return CVLServiceMAgent::GetInstance()->UpdateSMSendMode(mode); }, 0);
        return TRUE;
    }
    case IDC_SMS_MODE_MESSAGE:
        if (m_pSendKeyMenu) {
            // Flips the value OpenSendKeyMenu read from the account when the menu was opened, then
            // stores it.
            m_bMessageMode = !m_bMessageMode;
            SMessageAsk([&] { return CVLServiceMAgent::GetInstance()->UpdateSMMsgMode(m_bMessageMode ? 1 : 0); }, 0);
        }
        return TRUE;
    // These two lie over their bars' click areas and do what those areas do.
    case kIdRecharge: OnRecharge(0, 0); return TRUE;
    case kIdReplyClose: OnBannerClose(0, 0); return TRUE;
    case kIdUnder1:
    case kIdUnder2:
    case kIdReplyInfo: return TRUE;
    case kIdRecordSwitch: ToggleRecords(); return TRUE;
    case kIdClear: m_recipients.Clear(); return TRUE;
    case kIdImport: Import(); return TRUE;
    case kIdSearch: RecordSearch(); return TRUE;
    case kIdFirst: m_nPage = 1; ShowRecordPage(); return TRUE;
    case kIdPrev: m_nPage = std::max(1, m_nPage - 1); ShowRecordPage(); return TRUE;
    // Held at the last page: with 3 pages, pressing it on page 3 gives min(3, 4) = 3 and
    // ShowRecordPage has nothing to do.
    case kIdNext: m_nPage = std::min(m_nPageCount, m_nPage + 1); ShowRecordPage(); return TRUE;
    case kIdLast: m_nPage = m_nPageCount; ShowRecordPage(); return TRUE;
    default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The message's wParam is the id of the tree control, which tells the two trees apart; another id
// passes a null tree on.
LRESULT CMoreShortMessage::OnTreeClick(WPARAM id, LPARAM lParam)
{
    CSPMTree* tree = id == kIdPersonalTree ? &m_personalTree : id == kIdEnterpriseTree ? &m_enterpriseTree : nullptr;
    m_recipients.TreeClick(tree, reinterpret_cast<tagTreeItemData*>(lParam));
    return 0;
}

// The row is in the high word and the column in the low one. A low word of 0 deletes the
// recipient; other values open a menu of that contact's phones. Nothing opens when there are no
// numbers to offer.
LRESULT CMoreShortMessage::OnListClick(WPARAM wParam, LPARAM lParam)
{
    size_t row = size_t(HIWORD(wParam));
    if (LOWORD(wParam) == 0) {
        m_recipients.Delete(row);
        return 0;
    }
    m_pNumberMenu.reset();
    auto numbers = m_recipients.NumberMenu(row);
    if (numbers.empty())
        return 0;
    m_nMenuRow = row;
    std::vector<SMessageMenuItem> items;
    // The index given with the number goes into the command id, not the position in the menu, so a
    // menu that leaves numbers out still selects the right one. The last field marks the number in
    // use now.
    for (const auto& [index, number] : numbers)
        items.push_back({kIdNumberFirst + UINT(index), number, number == m_recipients.Rows()[row].number});
    const auto* cell = reinterpret_cast<const RECT*>(lParam);
    m_pNumberMenu = OpenSMessageMenu(
        m_hWnd, items, kSMessageNumberMenuWidth, cell ? CPoint(cell->left, cell->bottom) : CPoint(0, 0));
    return 0;
}

// Reads the send key and the after-send setting afresh each time, so the marks show what is stored
// now. The menu is kept in a member because OnCommand accepts its commands only while that object
// exists.
void CMoreShortMessage::OpenSendKeyMenu()
{
    if (!g_nMoreSMessageReady)
        return;
    m_pSendKeyMenu.reset();
    LONG mode = 0;
    m_bMessageMode = false;
    if (auto* layer = CVLServiceLayer::GetInstance()) {
        mode = layer->AccountConfig().nSMSendMode;
        m_bMessageMode = layer->AccountConfig().nSMMsgMode != 0;
    }
    CRect r;
    m_arrow.GetWindowRect(&r);
    m_pSendKeyMenu = OpenSMessageMenu(
        m_hWnd, SMessageSendKeyItems(mode, m_bMessageMode), kSMessageSendKeyMenuWidth, CPoint(r.left, r.bottom));
}

// The dialog leaves its numbers in a list outside itself. They are added only on OK, but the list
// is freed after a cancel as well, and only after AddImported has read it.
void CMoreShortMessage::Import()
{
    if (!g_nMoreSMessageReady)
        return;
    CMoreShortMessageExportFile dialog(this);
    dialog.SetExisting(int(m_recipients.Count()));
    int told = int(m_recipients.Count());
    INT_PTR answer = dialog.DoModal();
    if (answer == IDOK)
        m_recipients.AddImported(SMImportList(), dialog.Usable(), told);
    FreeSMImportList();
}

// ---- send and results ------------------------------------------------------------------

void CMoreShortMessage::Send()
{
    if (!g_nMoreSMessageReady)
        return;
    auto* layer = CVLServiceLayer::GetInstance();
    if (!layer || !layer->IsOnline()) {
        Tip(L"客户端已掉线，请上线后再次尝试！");
        return;
    }
    std::wstring text = WindowText(m_input);
    if (Trim(text).empty()) {
        Tip(L"发送内容不能为空");
        return;
    }
    if (m_recipients.Count() == 0) {
        Tip(L"接收联系人不能为空");
        return;
    }
    if (CSaveSendMSList::GetInstance()->GetCount() > 590) {
        Tip(L"发送过于频繁！");
        return;
    }
    // Return and the hot key call Send without going through the button, and a confirmation box
    // lets messages run. The disabled button therefore also serves as the guard against a second
    // send inside the first.
    if (!m_send.IsWindowEnabled())
        return;
    m_send.EnableWindow(FALSE);
    std::wstring user = UserName();
    bool signature = m_signature.GetCheck() == BST_CHECKED;
    bool timed = m_timed.GetCheck() == BST_CHECKED;
    int units = MoreSMessageUnits(text, signature, user, m_balance);
    int recipients = int(m_recipients.Count());
    // Decides how many recipients may be served. Count stays 0 unless the verdict allows the send
    // or the user confirms it; an unknown balance is only asked for again, and the user has to
    // send once more.
    MoreSMessageBalanceVerdict verdict = CheckMoreSMessageBalance(m_balance, m_llOrgId, recipients, units);
    int count = 0;
    switch (verdict.kind) {
    case MoreSMessageBalanceVerdict::AskAgain:
        QueryShortMsgMoney(ULONG(reinterpret_cast<uintptr_t>(m_hWnd)));
        break;
    case MoreSMessageBalanceVerdict::Refused: Tip(verdict.text); break;
    case MoreSMessageBalanceVerdict::All: count = verdict.count; break;
    case MoreSMessageBalanceVerdict::Confirm:
        if (ShowSystemTip(verdict.text, MB_ICONINFORMATION | MB_YESNO, 340, 151, nullptr) == IDYES)
            count = verdict.count;
        break;
    }
    if (count <= 0) {
        m_send.EnableWindow(TRUE);
        return;
    }
    // This id ties the send together: the stored rows, the fragment on the page and the result
    // that comes later are all found by it.
    std::wstring talking;
    if (!MakeSMessageId(talking)) {
        m_send.EnableWindow(TRUE);
        return;
    }
    // The text the display takes is kept with the message: the input is read before the post.
    PostMessage(WM_GROUPSMS_SENT, 0, reinterpret_cast<LPARAM>(SysAllocString(talking.c_str())));

    std::vector<tagGroupSendRow> rows;
    // A row is made for each recipient, with name and number cut to 19 characters. The number the
    // balance allows goes along separately in nRecipients.
    for (const auto& r : m_recipients.Rows()) {
        tagGroupSendRow row;
        row.lLMServerId = r.ext->contactId;
        row.lOrgServerId = r.ext->orgId;
        row.lMapUserId = r.ext->mapUserId;
        row.nContactType = r.ext->contactType;
        row.strName = r.name.substr(0, 19);
        row.strNumber = r.number.substr(0, 19);
        rows.push_back(row);
    }
    tagGroupSendArgs args;
    args.strSessionId = m_strKey;
    args.strTalkingId = talking;
    args.lBillOrgId = LONG(m_llOrgId);
    args.strUserName = user;
    args.strPlaceholder = kPlaceholder;
    args.strContent = text;
    args.nUnits = units;
    args.bSignature = signature;
    args.bTimed = timed;
    if (timed) {
        SYSTEMTIME at {};
        m_picker.GetTime(&at);
        args.tTimedAt = CRecordDate(at.wYear, at.wMonth, at.wDay, at.wHour, at.wMinute, at.wSecond);
    }
    args.nRecipients = count;
    int handed = GroupSendShortMessage(&m_balance, rows, args);
    // Only an immediate send that was handed over is watched for its result. The number of rows
    // stored under the id becomes the pending entry's row count, which OnResult later compares
    // with; with none there is nothing to wait for.
    if (handed == 1 && !timed) {
        CRecordDate moment = CRecordDate::Parse(Now(L"%d-%d-%d %d:%d:%d"));
        int n = 0;
        CSaveSendMSList::GetInstance()->CountTalkingRecords(Owner(), talking, &n);
        if (n > 0)
            CSerMsgController::GetInstance()->WatchGroupSend(NewGroupSendPending(m_hWnd, talking, n, moment));
    }
    // Posted after WM_GROUPSMS_SENT, and posted messages keep their order, so the sent text is
    // shown and the input emptied before the window may close.
    PostMessage(WM_GROUPSMS_AFTER_SEND);
    m_send.EnableWindow(TRUE);
}

// Shows the sent message in the conversation. It owns the posted string and frees it. Text,
// signature, time and names are read from the controls again, so nothing may change them between
// the post in Send and this call.
LRESULT CMoreShortMessage::OnSent(WPARAM, LPARAM lParam)
{
    BSTR id = reinterpret_cast<BSTR>(lParam);
    std::wstring talking = id ? id : L"";
    SysFreeString(id);
    std::wstring when = Now(L"%04d-%02d-%02d %02d:%02d:%02d");
    std::wstring text = WindowText(m_input);
    if (m_signature.GetCheck() == BST_CHECKED)
        text += L"[" + UserName() + L"]";
    // Runs after the signature is added, so the user name is escaped together with the text, and
    // before the fragment is made, so the fragment's own tags stay intact.
    EscapeSMessageHtml(text);
    std::wstring html = MakeSMSendFragment(eSMFragment_Sent, {L"我", when, text});
    if (m_timed.GetCheck() == BST_CHECKED) {
        SYSTEMTIME at {};
        m_picker.GetTime(&at);
        wchar_t moment[64];
        std::swprintf(moment, 64, L"%04d-%02d-%02d %02d:%02d:%02d", at.wYear, at.wMonth, at.wDay, at.wHour,
            at.wMinute, at.wSecond);
        std::wstring names;
        // Only the second and later names get the mark in front, so two names give one mark
        // between them and none at the ends.
        for (const std::wstring& name : m_recipients.Names())
            names += (names.empty() ? L"" : L"、") + name;
        html += MakeSMSendFragment(eSMFragment_Timed, {moment, names});
    }
    m_view.AppendHtml(html);
    // Kept beside the page so OnResult can find the message by its id. A timed message has both
    // fragments in one entry, and its result would go after both.
    m_view.Shown().push_back({html, talking});
    m_input.SetWindowText(L"");
    Refresh();
    return 0;
}

// Adds the outcome of a group send under its message. The low word of wParam is the number
// submitted, the high word a result code. A missing record, or more submitted than there are rows,
// is ignored.
LRESULT CMoreShortMessage::OnResult(WPARAM wParam, LPARAM lParam)
{
    const auto* pending = reinterpret_cast<const tagGroupSendPending*>(lParam);
    int submitted = LOWORD(wParam), code = HIWORD(wParam);
    if (!pending || submitted > pending->nRows)
        return 0;
    // Complete when every row is in the database or was given up after failed writes.
    int n = 0;
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    buffer->CountTalkingRecords(Owner(), pending->strTalkingId, &n);
    // For 10 rows, 8 stored and 2 lost give 10 and the result goes on; 8 stored and none lost stop
    // here.
    if (n + buffer->LostRows(pending->strTalkingId) != pending->nRows)
        return 0;
    std::wstring text = MoreSMessageResultText(submitted, code, pending->nRows, pending->strIllegalWords);
    if (text.empty())
        return 0;
    // Saved before the page is looked at, so the result is recorded even when this window doesn't
    // show the message.
    CSaveSendMSList::GetInstance()->SaveGroupResult(Owner(), pending->strTalkingId, text);
    std::wstring fragment = MakeSMSendFragment(eSMFragment_Result, {Now(L"%04d-%02d-%02d %02d:%02d:%02d"), text});
    auto& shown = m_view.Shown();
    bool inserted = false;
    // Puts the result directly behind the entry with its id. For entries A, X, B with a match on X
    // at 1, the fragment lands at 2 and the extra step moves i past it, so the loop goes on with
    // B.
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].talkingId == pending->strTalkingId && shown[i].html != fragment) {
            shown.insert(shown.begin() + long(i) + 1, {fragment, pending->strTalkingId});
            inserted = true;
            ++i;
        }
    }
    if (!inserted || pending->llCreated < m_llOpened)
        return 0;
    // The page is written anew from all entries because the result may belong in the middle, while
    // AppendHtml only adds at the end.
    std::wstring page;
    for (const auto& s : shown)
        page += s.html;
    if (!page.empty())
        m_view.Rewrite(page);
    return 0;
}

// Closes the window after a send when the account's setting asks for it. The close is posted as
// WM_CLOSE, so it goes through the same checks and clean-up as the user's own.
LRESULT CMoreShortMessage::OnAfterSend(WPARAM, LPARAM)
{
    LONG message = 0;
    if (auto* layer = CVLServiceLayer::GetInstance())
        message = layer->AccountConfig().nSMMsgMode;
    if (message)
        PostMessage(WM_CLOSE);
    return 0;
}

// ---- record panel ------------------------------------------------------------------------

void CMoreShortMessage::ToggleRecords()
{
    if (!g_nMoreSMessageReady)
        return;
    CRect r;
    GetWindowRect(&r);
    if (!m_bRecordMode) {
        // Read again on opening, as messages may have been sent since. A reload is posted only
        // when there are talkings and their number differs from the total held now.
        int talkings = m_record.LoadTalkings(Owner(), m_strKey);
        if (talkings != 0 && talkings != m_nTotal)
            PostMessage(WM_GROUPSMS_RELOAD_RECORDS);
        r.right += kRecords - m_nColumn;
        m_nColumn = kRecords;
        m_bRecordMode = true;
    } else {
        r.right -= kRecords - kCompose;
        m_nColumn = kCompose;
        m_bRecordMode = false;
    }
    SetToggleImage(IDB_SMS_PANEL_HIDE, L"隐藏");
    // A maximised window keeps its size; the Layout below then takes the room from the
    // conversation instead.
    if (!IsZoomed())
        MoveWindow(&r);
    ApplyState();
    Layout();
}

// Loads the whole history without a filter and starts the paging over. Talkings are loaded before
// entries, the same order the date and text filters use.
void CMoreShortMessage::ReloadRecords()
{
    m_record.LoadTalkings(Owner(), m_strKey);
    int count = m_record.LoadEntries(Owner(), m_strKey);
    m_nTotal = count;
    m_nPageCount = MoreSMessagePageCount(count);
    // At least 1 is shown, so an empty history reads as one page and not as zero.
    const std::wstring pages = L"页/" + std::to_wstring(std::max(1, m_nPageCount)) + L"页";
    m_pagesLabel.SetWindowText(pages.c_str());
    m_pagesLabel.SetWindowTextEx(pages.c_str());
    m_nShownPage = 0;
    ShowRecordPage();
}

LRESULT CMoreShortMessage::OnReloadRecords(WPARAM, LPARAM)
{
    ReloadRecords();
    return 0;
}

// Draws page m_nPage unless it is the one already shown, and a page beyond the last becomes page
// 1: on page 5, a filter that leaves 2 pages leads to page 1. Callers that changed the records
// must set m_nShownPage to 0 first, or the old contents would stay.
void CMoreShortMessage::ShowRecordPage()
{
    if (m_nPage == m_nShownPage)
        return;
    if (m_nPage > m_nPageCount)
        m_nPage = 1;
    m_pageEdit.SetWindowText(std::to_wstring(m_nPage).c_str());
    m_record.ShowPage(m_nPage);
    m_nShownPage = m_nPage;
}

void CMoreShortMessage::GoToTypedPage(const std::wstring& text)
{
    int page = 0;
    try {
        // stoi throws on text without leading digits and on numbers too large for an int; both end
        // as 0 and are refused below. It stops at the first other character, so "12a" means page
        // 12.
        page = text.empty() ? 0 : std::stoi(text);
    } catch (...) {
        page = 0;
    }
    if (page < 1 || page > m_nPageCount) {
        Tip(L"您输入的页数无效，请重新输入！");
        return;
    }
    m_nPage = page;
    ShowRecordPage();
}

// An empty search brings the full history back, with a reload only when the number of talkings
// differs from the total held. Otherwise the records are read again and then filtered, so one
// search doesn't work on what the last one left.
void CMoreShortMessage::RecordSearch()
{
    std::wstring text = Trim(WindowText(m_searchText));
    if (text.empty()) {
        int talkings = m_record.LoadTalkings(Owner(), m_strKey);
        if (talkings != 0 && talkings != m_nTotal)
            PostMessage(WM_GROUPSMS_RELOAD_RECORDS);
        return;
    }
    m_record.LoadTalkings(Owner(), m_strKey);
    m_record.LoadEntries(Owner(), m_strKey);
    int count = m_record.FilterByText(Owner(), text);
    m_nTotal = count;
    m_nPageCount = MoreSMessagePageCount(count);
    m_nShownPage = 0;
    ShowRecordPage();
}

// ---- life --------------------------------------------------------------------------------

LRESULT CMoreShortMessage::OnHotKey(WPARAM id, LPARAM)
{
    if (id == CSMessageHotKeys::eSend)
        Send();
    else if (id == CSMessageHotKeys::eClose)
        PostMessage(WM_CLOSE);
    return 0;
}

// Hides the search results when the activation changes, unless it goes to the drop-down itself or
// the pointer is over it, so that a click on a result still reaches it.
void CMoreShortMessage::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    // The drop-down's own showing may pass the activation to it; that keeps it open.
    const bool toDropDown = other && other->m_hWnd == m_dropDown.GetSafeHwnd();
    if (SearchShown() && !toDropDown) {
        CPoint p;
        ::GetCursorPos(&p);
        CRect drop;
        m_dropDown.GetWindowRect(&drop);
        if (!drop.PtInRect(p))
            HideSearch();
    }
    CDialog::OnActivate(state, other, minimized);
    // WM_HOTKEY keys are system-wide. They are held only while this window is active and not
    // minimised, so they stay free for other programs the rest of the time.
    if (state != WA_INACTIVE && !minimized)
        RegisterSMessageHotKeys(m_hWnd);
    else
        UnregisterSMessageHotKeys(m_hWnd);
}

// Ends the dialog, unless the contacts are still being loaded. The ready flag falls first so that
// commands and clicks are refused, then the recipients let go of their own entry and rows, and
// only then are the tree records freed. The dialog's answer is IDCANCEL whether or not something
// was sent.
void CMoreShortMessage::OnClose()
{
    if (m_bLoading) {
        Tip(L"正在获取联系人数据,请稍后进行关闭操作");
        return;
    }
    if (m_loader.joinable())
        m_loader.join();
    m_call.reset();
    g_nMoreSMessageReady = 0;
    m_recipients.SetSelfItem(nullptr);
    m_recipients.Release();
    FreeSMTreeRecords(m_personalTree);
    FreeSMTreeRecords(m_enterpriseTree);
    FreeSMImportList();
    UnregisterSMessageHotKeys(m_hWnd);
    EndDialog(IDCANCEL);
}

// Leaves the router while the window still exists, so a late balance answer isn't delivered to a
// window being torn down. The hot keys are given back here too, for a window destroyed without
// passing through OnClose.
void CMoreShortMessage::OnDestroy()
{
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    UnregisterSMessageHotKeys(m_hWnd);
    CDialog::OnDestroy();
}

} // namespace shell
