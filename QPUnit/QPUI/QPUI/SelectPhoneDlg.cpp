// The transfer chooser's window: caption, search text, transfer and type buttons, and the
// directory tree filled by the loader.
#include "SelectPhoneDlg.h"
#include "VLPhoneFormat_records.h"

#include "DataProc.h"
#include "MsgBoxes.h"
#include "QPUILog.h"

#include "CallRequest.h"
#include "FindLMListBox.h"

#include "VLAuthUtilityLayer_i.h"
#include "VLPhoneFormat_i.h"
#include "com/runtime.h"
#include "win/format.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace qpui {

// Runs the modal window in which a transfer target is picked. OnInitDialog reads the account,
// builds the controls and starts the loader; its worker posts WM_SELPHONE_LOADED, and InsertLoaded
// moves the queued items into the tree on the window's thread. A choice, from the tree or the
// search bar, becomes m_target through SetTransferTarget and leaves through EndWhenLoaded, which
// holds the window until the load has ended. The tree's items point into m_records, so the loader
// must be stopped first, then the items deleted, then the records freed.
std::function<IVLContactService*()> CSelectPhoneDlg::s_contactService;

namespace {

constexpr int kWidth = 250, kHeight = 422;
// Magenta marks the transparent pixels of the logo and of the button pictures.
constexpr COLORREF kKey = RGB(255, 0, 255);
// A COLORREF holds blue in its high byte, so this is RGB(13, 140, 203), a blue.
constexpr COLORREF kBand = 0xCB8C0D;

// The tree passes the two items' data here, which InsertLoaded sets to their records; an item must
// have its data before it is sorted.
int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM)
{
    return CompareTransferTreeItems(reinterpret_cast<const tagTreeItemPMData*>(a),
        reinterpret_cast<const tagTreeItemPMData*>(b));
}

} // namespace

BEGIN_MESSAGE_MAP(CSelectPhoneDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_BN_CLICKED(IDC_TRANSFER, OnTransferButton)
    ON_BN_CLICKED(IDC_TYPE, OnTransferTypeButton)
    ON_COMMAND_RANGE(ID_TYPE_DIRECT, ID_TYPE_LAST, OnTypeMenu)
    ON_MESSAGE(WM_SELPHONE_LOADED, OnLoaded)
    ON_MESSAGE(qpui::WM_FINDPANEL_NOTIFY, OnFindPanelNotify)
    ON_MESSAGE(plexon::WM_FINDLMLIST_NOTIFY, OnFindListNotify)
    ON_MESSAGE(WM_LMTREE_DBLCLK, OnTreeDblClkMsg)
    ON_MESSAGE(WM_LMTREE_CLICK, OnTreeClickMsg)
END_MESSAGE_MAP()

CSelectPhoneDlg::CSelectPhoneDlg(CWnd* parent) : CDialog(IDD_SELECT_PHONE_DLG, parent)
{
    LOGFONTW lf {};
    lf.lfHeight = 17;
    lf.lfWeight = FW_SEMIBOLD;
    wcscpy(lf.lfFaceName, L"Arial");
    m_titleFont.CreateFontIndirect(&lf);
}

CSelectPhoneDlg::~CSelectPhoneDlg()
{
    // Cancel comes before Join, or the wait would last for the rest of the directory. Both come
    // before the free, so that the worker can no longer queue items.
    m_loader.Cancel();
    m_loader.Join();
    FreeTreeItems();
}

// ---- opening ---------------------------------------------------------------------------------------

void CSelectPhoneDlg::ReadAccount()
{
    // When the account cannot be reached, the organisation stays 0 and the service null;
    // OnInitDialog then starts no load and the tree stays empty.
    CComPtr<IVLAccountService> account;
    CComPtr<IVLAuthUtility> auth;
    if (FAILED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) || !account
        || FAILED(account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&auth))) || !auth)
        return;
    LONGLONG user = 0, org = 0;
    auth->GetUserId(&user);
    m_strUserId = vl::FormatW(L"%d", int(LONG(user)));
    auth->GetIdentify(&org);
    m_lOrgId = LONG(org);
    // Without a database the type keeps its initial 0, eTransferAtOnce.
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_DataBase, &m_db)) && m_db)
        m_nType = ReadTransferType(m_db, m_strUserId);
    if (s_contactService) {
        // Attach takes over the reference without adding one, so the function must return a
        // pointer already counted for this window.
        m_service.Attach(s_contactService());
    } else if (FAILED(vl::com::CreateInstance(CLSID_VLContactService, &m_service))) {
        m_service.Release();
    }
}

BOOL CSelectPhoneDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ReadAccount();
    SetWindowText(L"选择接听联系人");
    m_panel.SetContactService(m_service);
    m_panel.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_FIND);
    m_panel.SetNotifyWnd(GetSafeHwnd());
    m_panel.SetPromptText(L"输入分机号或姓名");
    // The directory is the one page of the contact-source strip; the two other pages stay hidden.
    m_tab.Create(WS_CHILD, CRect(0, 0, 0, 0), this, IDC_TAB);
    m_tab.AddPage(2, eLMTabSelected, L"企业通讯录", FALSE);
    m_tab.AddPage(0, eLMTabExcluded, nullptr, FALSE);
    m_tab.AddPage(0, eLMTabExcluded, nullptr, FALSE);
    m_tab.SetNotifyWnd(GetSafeHwnd());
    m_tree.Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | TVS_NOHSCROLL | TVS_FULLROWSELECT | TVS_NOTOOLTIPS
            | TVS_LINESATROOT | TVS_HASLINES,
        CRect(0, 0, 0, 0), &m_tab, IDC_TREE);
    m_tree.SetItemHeight(26);
    // The tree is a child of the tab strip, not of this window, so it has to be told where its
    // click messages go.
    m_tree.SetNotifyWnd(GetSafeHwnd());
    m_tree.ShowWindow(SW_SHOW);
    m_tab.AttachItemPanel(2, m_tree.GetSafeHwnd());
    m_tab.ShowWindow(SW_SHOW);
    m_btnTransfer.Create(L"立即转接", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, CRect(0, 0, 0, 0), this, IDC_TRANSFER);
    // Comes after Create, because the call does nothing while the button has no window.
    SetTransferTypeButton(m_nType);
    // Stays disabled until a kFindPanelEnable notice arrives, from the bar or from a single click
    // in the tree.
    m_btnTransfer.EnableWindow(FALSE);
    m_btnType.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 0, 0), this, IDC_TYPE);
    m_btnType.SetBMPImages(281, 3, 4, kKey);
    m_btnType.AddBKTransColor(kBand);
    m_btnType.SetTooltipText(L"转接类型");
    // (-2, -2) is the initial value of m_ptOpen and means that no position was asked for; the
    // window then keeps the place it was created at and only its size is set.
    if (m_ptOpen != CPoint(-2, -2))
        SetWindowPos(nullptr, m_ptOpen.x, m_ptOpen.y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Called directly because SetWindowPos brings no WM_SIZE when the size is already right, and a
    // WM_SIZE during creation came before the controls existed.
    Layout();
    if (m_lOrgId != 0)
        m_tree.SetCurOrgID(m_lOrgId);
    if (m_lOrgId != 0 && m_service) {
        // Drawing stays off while batches arrive; InsertLoaded turns it on again after the last
        // one. With no organisation or no service this block is skipped and m_bLoadDone stays
        // true, so the window can close at once.
        m_tree.SetRedraw(FALSE);
        HWND hwnd = GetSafeHwnd();
        m_bLoadDone = false;
        // The callback runs on the worker's thread, so it captures the plain handle and not the
        // window object. It must post: a SendMessage would wait for the window's thread while that
        // thread may be waiting in Join.
        m_loader.Start(m_service, m_lOrgId, [hwnd] { ::PostMessage(hwnd, WM_SELPHONE_LOADED, 0, 0); });
    }
    return TRUE;
}

void CSelectPhoneDlg::SetTransferTypeButton(int type)
{
    if (!m_btnTransfer.GetSafeHwnd())
        return;
    // The button's look is rebuilt at each call, as OnTransferTypeMenu comes here again after
    // every choice, so the former objects are removed first.
    m_btnTransfer.DeleteAllObj();
    m_btnTransfer.SetBMPImages(282, 3, 4, kKey);
    m_btnTransfer.AddBKTransColor(kBand);
    // Any value other than eTransferAfterAsking is shown as the at-once type.
    const bool asking = type == eTransferAfterAsking;
    const wchar_t* text = asking ? L"请示转接" : L"立即转接";
    const COLORREF colour = asking ? RGB(0, 0, 0) : RGB(255, 255, 255);
    m_btnTransfer.SetTooltipText(text);
    m_btnTransfer.SetWindowText(text);
    m_btnTransfer.AddTextObj(4);
    for (BYTE state = 0; state < 4; ++state)
        m_btnTransfer.SetTXColor(state, colour, FALSE);
    m_btnTransfer.SetFont(L"Arial", 15, 900, TRUE);
    m_btnTransfer.Invalidate();
}

void CSelectPhoneDlg::Layout()
{
    // In a client area 250 wide the bar covers x 3 to 159, the transfer button 162 to 240 and the
    // type button 233 to 247. The last two overlap by 7 pixels, which is why the type button is
    // raised to the top. Controls are checked one by one since sizes can arrive before they exist.
    CRect c;
    GetClientRect(&c);
    if (m_panel.GetSafeHwnd())
        m_panel.MoveWindow(c.left + 3, c.top + 48, 156, 29);
    if (m_btnTransfer.GetSafeHwnd())
        m_btnTransfer.MoveWindow(c.left + 162, c.top + 48, c.Width() - 172, 29);
    if (m_btnType.GetSafeHwnd()) {
        m_btnType.MoveWindow(c.right - 17, c.top + 48, 14, 29);
        m_btnType.BringWindowToTop();
    }
    if (m_tab.GetSafeHwnd())
        m_tab.MoveWindow(c.left + 1, c.top + 80, c.Width() - 2, c.Height() - 82);
}

void CSelectPhoneDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    CRect rc;
    GetWindowRect(&rc);
    // Holds the window at its fixed size. The call can re-enter OnSize, and the nested run finds
    // the size right and does not resize again.
    if (rc.Width() != kWidth || rc.Height() != kHeight)
        SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    // The corners: two pixels off the outer rows, one off the next.
    CRgn rgn;
    rgn.CreateRectRgn(2, 0, kWidth - 2, kHeight);
    CRgn body;
    body.CreateRectRgn(0, 2, kWidth, kHeight - 2);
    // Right and bottom edges are exclusive, so the union leaves x 2 to 247 in row 0, 1 to 248 in
    // row 1 and 0 to 249 from row 2 on, mirrored at the bottom.
    rgn.CombineRgn(&rgn, &body, RGN_OR);
    CRgn second;
    second.CreateRectRgn(1, 1, kWidth - 1, kHeight - 1);
    rgn.CombineRgn(&rgn, &second, RGN_OR);
    // The system owns the region after this call; Detach keeps the CRgn destructor from deleting
    // it.
    SetWindowRgn(HRGN(rgn.Detach()), TRUE);
}

// ---- the directory ----------------------------------------------------------------------------------

LRESULT CSelectPhoneDlg::OnLoaded(WPARAM, LPARAM)
{
    InsertLoaded();
    return 0;
}

// Called for each loader message and also by EndWhenLoaded and OnTimer, so a later message may
// find the queue already empty, which does no harm.
void CSelectPhoneDlg::InsertLoaded()
{
    // Read before taking: the worker queues its last item before it says it has ended, so once
    // it has, this take holds everything that is left.
    const bool ended = !m_loader.Running();
    std::vector<CDirectoryLoader::Item> items = m_loader.Take();
    for (auto& item : items) {
        // nParent indexes m_items, which gets exactly one handle per item in the order taken; a
        // parent must therefore come before its children. The first item, with -1, goes under the
        // root and becomes index 0, and a department with nParent 0 then goes under it. An index
        // out of range also falls back to the root.
        const HTREEITEM parent = item.nParent >= 0 && size_t(item.nParent) < m_items.size() ? m_items[size_t(item.nParent)]
                                                                                           : TVI_ROOT;
        auto record = MakeTransferTreeRecord(*item.record, parent == TVI_ROOT ? nullptr : parent);
        const HTREEITEM h = m_tree.InsertItem(item.strText.c_str(), parent, TVI_LAST);
        record->hItem = h;
        // The tree holds a bare pointer. m_records owns the record, and moving the unique_ptr into
        // it leaves the address unchanged.
        m_tree.SetItemData(h, reinterpret_cast<DWORD_PTR>(record.get()));
        if (record->nKind == eTreeItemMember)
            m_tree.UpdateGroupLMCount(h, TRUE);
        m_records.push_back(std::move(record));
        m_items.push_back(h);
    }
    // What follows runs once, after the last item is in.
    if (!ended || m_bLoadDone)
        return;
    m_bLoadDone = true;
    if (!m_tree.GetSafeHwnd())
        return;
    if (!m_items.empty()) {
        // Sorting waits until now because siblings can be spread over several batches and are
        // simply appended. The first root item is looked up only afterwards, as sorting can change
        // which one it is.
        SortChildren(TVI_ROOT);
        if (HTREEITEM first = m_tree.GetChildItem(TVI_ROOT))
            m_tree.Expand(first, TVE_EXPAND);
    }
    // Reached for an empty directory too, since OnInitDialog turned drawing off before anything
    // was known about the content.
    m_tree.SetRedraw(TRUE);
    m_tree.Invalidate();
}

void CSelectPhoneDlg::SortChildren(HTREEITEM parent)
{
    TVSORTCB sort {parent, CompareItems, 0};
    // This sorts one level only, hence the recursion into groups. Sorting moves items but keeps
    // their handles, so m_items stays usable.
    m_tree.SortChildrenCB(&sort);
    for (HTREEITEM h = m_tree.GetChildItem(parent); h; h = m_tree.GetNextSiblingItem(h)) {
        const tagTreeItemPMData* record = m_tree.GetRecord(h);
        if (record && record->nKind == eTreeItemGroup)
            SortChildren(h);
    }
}

std::vector<std::wstring> CSelectPhoneDlg::TreeLines()
{
    std::vector<std::wstring> out;
    // A std::function, so that the lambda can call itself. An organisation with one department
    // gives "0:" and its text, then "1:" and the department's text.
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM parent, int depth) {
        for (HTREEITEM h = m_tree.GetChildItem(parent); h; h = m_tree.GetNextSiblingItem(h)) {
            out.push_back(std::to_wstring(depth) + L":" + std::wstring(LPCWSTR(m_tree.GetItemText(h))));
            walk(h, depth + 1);
        }
    };
    if (m_tree.GetSafeHwnd())
        walk(TVI_ROOT, 0);
    return out;
}

void CSelectPhoneDlg::FreeTreeItems()
{
    // Call only after the loader is joined and the tree's items are gone, because the items point
    // to these records. The Take at the end discards what was queued but never inserted.
    m_records.clear();
    m_items.clear();
    m_loader.Take();
}

// ---- choosing -----------------------------------------------------------------------------------------

int CSelectPhoneDlg::SetTransferTarget(IContact* contact, const std::wstring& name, const PHONE_INFO* phone)
{
    return m_target.Set(contact, name, phone, m_nType);
}

void CSelectPhoneDlg::ChooseItem(const tagTreeItemPMData* item, bool doubleClick)
{
    // Groups cannot be chosen. A single click on a member only fills the search bar and enables
    // the transfer button; a double click sets the target and ends the window.
    if (!item || item->nKind != eTreeItemMember || !item->pMember)
        return;
    CComQIPtr<IContact> contact(item->pMember->pContact);
    if (!doubleClick) {
        if (m_panel.GetSafeHwnd()) {
            plexon::tagFindLMChosen chosen;
            chosen.nKind = kSpChosenContact;
            chosen.lOrgId = item->pMember->lOrgId;
            chosen.lContactId = item->pMember->lContactId;
            chosen.strText = item->szName;
            if (item->pMember->pContact) {
                // The record releases what it holds; the panel takes its own reference.
                chosen.pContact = item->pMember->pContact;
                chosen.pContact->AddRef();
            }
            m_panel.SetChosenContact(&chosen);
            // The bar shows the tree's text for the item, which need not equal the name stored in
            // the choice.
            if (item->hItem)
                m_panel.Edit().SetWindowText(m_tree.GetItemText(item->hItem));
        }
        // Posted rather than sent, so that any notice the bar has already posted is handled first
        // and the enabling comes last.
        PostMessage(qpui::WM_FINDPANEL_NOTIFY, qpui::kFindPanelEnable, 0);
        return;
    }
    // No phone is given, so the contact's own numbers are used. If there is no usable one, the
    // former target is kept and the window stays open.
    if (!SetTransferTarget(contact, item->szName, nullptr)) {
        ShowBox(false, L"您输入的号码不存在，请重新输入！");
        return;
    }
    EndWhenLoaded(IDOK);
}

LRESULT CSelectPhoneDlg::OnTreeDblClkMsg(WPARAM, LPARAM lParam)
{
    // The record is only borrowed from the tree and must not be deleted here, unlike the requests
    // in OnFindListNotify.
    ChooseItem(reinterpret_cast<const tagTreeItemPMData*>(lParam), true);
    return 0;
}

LRESULT CSelectPhoneDlg::OnTreeClickMsg(WPARAM, LPARAM lParam)
{
    ChooseItem(reinterpret_cast<const tagTreeItemPMData*>(lParam), false);
    return 0;
}

LRESULT CSelectPhoneDlg::OnFindListNotify(WPARAM wParam, LPARAM lParam)
{
    // Calls and messages from the bar are not the chooser's business, but their records are
    // its to free; a detail record stays the list's.
    switch (LOWORD(wParam)) {
    case plexon::eFindLMCall:
        delete reinterpret_cast<tagCallRequest*>(lParam);
        break;
    case plexon::eFindLMMessage:
        delete reinterpret_cast<plexon::tagFindLMMessageRequest*>(lParam);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CSelectPhoneDlg::OnFindPanelNotify(WPARAM wParam, LPARAM)
{
    const int code = LOWORD(wParam);
    // Disable and enable share the low word 2 and differ in the high word: 2 has 0 there and
    // disables, 0x10002 has 1 and enables.
    if (code == LOWORD(kFindPanelDisable)) {
        const BOOL enable = HIWORD(wParam) >= 1;
        // Both sides are reduced to true or false, since a BOOL may be any non-zero value; the
        // button is touched only when its state changes.
        if (m_btnTransfer.GetSafeHwnd() && (m_btnTransfer.IsWindowEnabled() != FALSE) != (enable != FALSE))
            m_btnTransfer.EnableWindow(enable);
    } else if (code == kFindPanelAct || code == kFindPanelActAlso) {
        OnTransferButton();
    }
    return 0;
}

void CSelectPhoneDlg::OnTransferButton()
{
    CString text;
    if (m_panel.GetSafeHwnd())
        m_panel.Edit().GetWindowText(text);
    // The analysis below only selects the error text: one message for text that parses as a phone
    // number, this one for anything else. Whether the transfer goes ahead depends on the bar's
    // choice alone.
    std::wstring error = L"您输入的联系人不存在，请重新输入！";
    CComPtr<IPhoneFormat> format;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_PhoneFormat, &format)) && format) {
        // The fallback area code, used when the account service cannot be reached.
        CComBSTR area(L"0755");
        CComPtr<IVLAccountService> account;
        CComPtr<IVLAuthUtility> auth;
        if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) && account
            && SUCCEEDED(account->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&auth))) && auth) {
            // Emptied first because GetAreaCode writes a new string over the pointer, and the old
            // one would leak.
            area.Empty();
            auth->GetAreaCode(&area);
        }
        vlpf::CPhoneInfo result;
        CComBSTR typed {LPCWSTR(text)};
        if (format->AnalyzePhone(typed, area, emPHONE_NUMBER_SOURCE_TYPE(0), result.get()) == S_OK
            && result->pPhoneNumber && *result->pPhoneNumber)
            error = L"您输入的号码不存在，请重新输入！";
    }
    const qpui::tagSpFindChosen& chosen = m_panel.GetChosenContact();
    const tagPhoneInfoNode& typed = m_panel.GetChosenPhone();
    // PHONE_INFO points into these narrow strings, so they must live until SetTransferTarget
    // returns; the target owns its own strings.
    std::string country = CDataProc::WideToAnsi(typed.strCountryCode.c_str()),
                area = CDataProc::WideToAnsi(typed.strAreaCode.c_str()),
                number = CDataProc::WideToAnsi(typed.strPhoneNumber.c_str()),
                extension = CDataProc::WideToAnsi(typed.strExtention.c_str());
    const PHONE_INFO phone {INT(typed.nPhoneType), country.data(), area.data(), number.data(), extension.data()};
    // Text with no chosen contact fails here. If a contact is chosen but the typed phone has no
    // number, the target falls back to the contact's extension and then to its first exclusive
    // phone.
    if (chosen.nKind != kSpChosenNone && SetTransferTarget(chosen.contact, LPCWSTR(chosen.strText), &phone)) {
        EndWhenLoaded(IDOK);
        return;
    }
    ShowBox(false, error.c_str());
}

void CSelectPhoneDlg::OnTransferTypeButton()
{
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | (m_nType == eTransferAtOnce ? MF_CHECKED : 0), ID_TYPE_DIRECT, L"立即转接");
    menu.AppendMenu(MF_STRING | (m_nType == eTransferAfterAsking ? MF_CHECKED : 0), ID_TYPE_APPLY, L"请示转接");
    CRect rc;
    m_btnType.GetWindowRect(&rc);
    const int width = 90;
    // The menu's left edge lies 73 pixels left of the button's, so a menu 90 wide would end 17
    // pixels right of that edge. The call returns when the menu closes, so a local CMenu is
    // enough.
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN, rc.left - width + 17, rc.bottom - 1, this);
}

void CSelectPhoneDlg::OnTypeMenu(UINT id)
{
    OnTransferTypeMenu(id);
}

void CSelectPhoneDlg::OnTransferTypeMenu(UINT id)
{
    // The message map routes a wider range of ids here than the two the menu offers.
    if (id != ID_TYPE_DIRECT && id != ID_TYPE_APPLY)
        return;
    const int type = id == ID_TYPE_DIRECT ? eTransferAtOnce : eTransferAfterAsking;
    // Choosing the type already in force writes nothing to the database.
    if (type != m_nType) {
        StoreTransferType(m_db, m_strUserId, type);
        m_nType = type;
    }
    SetTransferTypeButton(m_nType);
}

// ---- closing -------------------------------------------------------------------------------------------

void CSelectPhoneDlg::EndWhenLoaded(int result)
{
    // Taken first so that a load that has ended counts as done even while its message still waits
    // in the queue.
    InsertLoaded();
    if (!IsLoading()) {
        EndDialog(result);
        return;
    }
    // The first request wins: after a double click has stored IDOK, the close button does not turn
    // it into a cancel. Both results are non-zero, which leaves 0 free to mean that nothing waits.
    if (m_nPendingEnd)
        return;
    m_nPendingEnd = result;
    SetTimer(kCloseTimer, 500, nullptr);
}

void CSelectPhoneDlg::OnTimer(UINT_PTR id)
{
    if (id != kCloseTimer) {
        CDialog::OnTimer(id);
        return;
    }
    // Timers repeat, and the box below pumps messages while it is open, so a live timer would
    // stack further boxes. The pending result is cleared too, so that the user can ask again after
    // a refusal.
    KillTimer(kCloseTimer);
    const int result = m_nPendingEnd;
    m_nPendingEnd = 0;
    InsertLoaded();
    if (!IsLoading()) {
        EndDialog(result);
        return;
    }
    ShowBox(true, L"正在获取联系人数据，请稍后进行关闭操作");
}

void CSelectPhoneDlg::CloseByButton()
{
    // Waits for the loader as a choice does; only a system close skips the wait.
    EndWhenLoaded(IDCANCEL);
}

void CSelectPhoneDlg::OnCancel()
{
    // Escape never ends the window; a system close does (OnClose).
}

// An open message box runs its own modal loop inside one of this window's handlers, so it has to
// be closed before this dialog's own loop can return.
void CSelectPhoneDlg::OnClose()
{
    // A system close ends the window at once; the loader is stopped and joined first so that
    // nothing reads the directory for a window that is going.
    if (m_pBox && m_pBox->GetSafeHwnd())
        m_pBox->SendMessage(WM_CLOSE);
    m_loader.Cancel();
    m_loader.Join();
    // Dropped so that a waiting end cannot come later with another result.
    KillTimer(kCloseTimer);
    m_nPendingEnd = 0;
    EndDialog(IDCANCEL);
}

void CSelectPhoneDlg::OnDestroy()
{
    // Stopped again here because an end through EndDialog does not pass through OnClose. The
    // tree's items are deleted before FreeTreeItems, so none is left pointing to a freed record.
    m_loader.Cancel();
    m_loader.Join();
    KillTimer(kCloseTimer);
    if (m_tree.GetSafeHwnd())
        m_tree.DeleteAllItems();
    FreeTreeItems();
    CDialog::OnDestroy();
}

void CSelectPhoneDlg::ShowBox(bool info, const wchar_t* text)
{
    m_strLastBox = text;
    CCustomMsgBox box(info ? eMsgBoxInfo : eMsgBoxWarning, FALSE, this);
    box.SetCaption(L"选择接听联系人");
    box.SetMessage(text);
    // Points to a local object, so it is set only while DoModal runs; OnClose uses it to reach the
    // open box.
    m_pBox = &box;
    box.DoModal();
    m_pBox = nullptr;
}

BOOL CSelectPhoneDlg::PreTranslateMessage(MSG* msg)
{
    // Returning TRUE stops both translation and dispatch: Enter does not press the default button,
    // Escape does not reach OnCancel, and Space does not press a focused button.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_KILLFOCUS:
    case WM_MOUSEMOVE: {
        if (!m_panel.GetSafeHwnd() || !m_btnTransfer.GetSafeHwnd() || !m_panel.DropDownVisible())
            break;
        // Between the bar and the transfer button's right edge a move or a press keeps the
        // drop-down; anything else asks the bar to close it unless the cursor is over it.
        CRect bar, button;
        m_panel.GetWindowRect(&bar);
        m_btnTransfer.GetWindowRect(&button);
        // In screen coordinates, as GetCursorPos gives them. With the layout's numbers it spans
        // client x 159 to 240, so the 3-pixel gap between bar and button is included.
        const CRect between(bar.right, button.top, button.right, button.bottom);
        CPoint pt;
        GetCursorPos(&pt);
        if ((msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN) && between.PtInRect(pt))
            break;
        // The message itself is not swallowed: a press on the tree asks for the drop-down to close
        // and still reaches the tree.
        m_panel.PostMessage(qpui::WM_FINDPANEL_POPUP_CLOSE);
        break;
    }
    default:
        break;
    }
    return CDialog::PreTranslateMessage(msg);
}

// ---- caption and frame --------------------------------------------------------------------------------

CRect CSelectPhoneDlg::CloseRect() const
{
    CRect c;
    GetClientRect(&c);
    // Shared by painting and hit testing so that both agree; 28 by 17 pixels, x 221 to 249 in a
    // client area 250 wide.
    return CRect(c.right - 29, c.top + 1, c.right - 1, c.top + 18);
}

void CSelectPhoneDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect c;
    GetClientRect(&c);
    CMemDC mem(&paint, c);
    // OnEraseBkgnd clears nothing, so the whole client area has to be filled here. This colour
    // stays visible as the thin frame around the tab strip.
    mem.FillSolidRect(c, 0xD0C200);
    // The caption's gradient, then the band the search bar and buttons sit in.
    const COLORREF top = 0xFACD77, bottom = 0xCE8B0B;
    // Each channel runs linearly from top to bottom over rows 0 to 40. At row 20 red is 119 + (11
    // - 119) * 20 / 40 = 65, and the row's colour is RGB(65, 172, 228).
    for (int y = 0; y < 41; ++y) {
        auto mix = [&](int shift) {
            const int a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
            return a + (b - a) * y / 40;
        };
        mem.FillSolidRect(CRect(c.left + 1, y, c.right - 1, y + 1), RGB(mix(0), mix(8), mix(16)));
    }
    mem.FillSolidRect(CRect(c.left + 1, 41, c.right - 1, 80), kBand);
    CBitmap logo;
    if (logo.LoadBitmap(280)) {
        CDC logoDc;
        logoDc.CreateCompatibleDC(&mem);
        CBitmap* old = logoDc.SelectObject(&logo);
        BITMAP info {};
        logo.GetBitmap(&info);
        ::TransparentBlt(mem.GetSafeHdc(), 7, 6, info.bmWidth, info.bmHeight, logoDc.GetSafeHdc(), 0, 0, info.bmWidth,
            info.bmHeight, kKey);
        // The old bitmap goes back before the DC and the logo are destroyed, as a bitmap must not
        // be deleted while selected.
        logoDc.SelectObject(old);
    }
    CFont* oldFont = mem.SelectObject(&m_titleFont);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(255, 255, 255));
    CRect title(35, 8, c.right - 90, 34);
    mem.DrawText(L"选择接听联系人", &title, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    // The close button: a cross, lighter when hovered, darker when pressed.
    const CRect close = CloseRect();
    const COLORREF face[] = {0xCE8B0B, 0xE0A030, 0x905008};
    // The clamp keeps the state within the three colours of the array.
    mem.FillSolidRect(close, face[std::clamp(m_nCloseState, int(eCloseNormal), int(eClosePressed))]);
    CPen pen(PS_SOLID, 2, RGB(255, 255, 255));
    CPen* oldPen = mem.SelectObject(&pen);
    const CPoint m = close.CenterPoint();
    mem.MoveTo(m.x - 4, m.y - 4);
    mem.LineTo(m.x + 4, m.y + 4);
    mem.MoveTo(m.x + 4, m.y - 4);
    mem.LineTo(m.x - 4, m.y + 4);
    // Pen and font are deselected before the local pen is destroyed.
    mem.SelectObject(oldPen);
    mem.SelectObject(oldFont);
}

void CSelectPhoneDlg::OnLButtonDown(UINT flags, CPoint point)
{
    CRect c;
    GetClientRect(&c);
    const CRect corner(c.right - 85, c.top + 1, c.right - 1, c.top + 18);
    // A press outside the 84 by 17 corner is turned into a caption press, so the window can be
    // dragged by its free area. Inside the corner but left of the close button, it neither drags
    // nor closes.
    if (!corner.PtInRect(point)) {
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
        return;
    }
    if (CloseRect().PtInRect(point)) {
        m_nCloseState = eClosePressed;
        InvalidateRect(CloseRect(), FALSE);
    }
    CDialog::OnLButtonDown(flags, point);
}

void CSelectPhoneDlg::OnLButtonUp(UINT flags, CPoint point)
{
    // Read before the reset below; the window closes only if the press began on the button, was
    // not dragged off it, and is released on it.
    const bool pressed = m_nCloseState == eClosePressed;
    m_nCloseState = eCloseNormal;
    InvalidateRect(CloseRect(), FALSE);
    if (pressed && CloseRect().PtInRect(point)) {
        CloseByButton();
        return;
    }
    CDialog::OnLButtonUp(flags, point);
}

void CSelectPhoneDlg::OnMouseMove(UINT flags, CPoint point)
{
    // Leaving the button drops the pressed state, so coming back with the mouse still down only
    // hovers, and the release then closes nothing.
    const int state = !CloseRect().PtInRect(point) ? eCloseNormal
        : m_nCloseState == eClosePressed           ? eClosePressed
                                                   : eCloseHover;
    if (state != m_nCloseState) {
        m_nCloseState = state;
        InvalidateRect(CloseRect(), FALSE);
    }
    CDialog::OnMouseMove(flags, point);
}

} // namespace qpui
