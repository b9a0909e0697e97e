/*
 * Gives the window its behaviour: it keeps the two trees and the two recipient lists in step,
 * edits saved groups and hands the finished mail to the mail program. Ticks in a tree and changes
 * in a list arrive as notifications, become a tagGSMRecipientChange and go to the contact tree's
 * ApplyChange with a scope naming what else to update. Group editing runs from OnEditGroup to
 * OnSave, OnLeaveEditMode or OnDeleteGroup, with m_pCurGroup as the group concerned. Sending runs
 * from OnSendMail through StartNextText, OnTimer and FinishText, one text at a time, with its
 * state in m_handoff.
 */
#include "GroupSendMailDlg.h"

#include "GroupSendMail.h"
#include "GroupSendMailLog.h"
#include "SkinResourceManager.h"

#include "mfc/shellapi.h"

namespace gsm {

namespace {

// Not owned: whoever sets a shell through SetMailShell keeps it alive while it is set. Null
// selects the desktop's shell.
gsm::MailShell* g_mailShell = nullptr;

gsm::MailShell& Shell()
{
    return g_mailShell ? *g_mailShell : gsm::DesktopMailShell();
}

} // namespace

// Messages not listed here go on to the map of CGroupMailMainDlg, which handles painting, sizing,
// dragging and the counts.
BEGIN_MESSAGE_MAP(CGroupSendMailDlg, CGroupMailMainDlg)
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_GSM_CLEAR_TO, OnClearTo)
    ON_BN_CLICKED(IDC_GSM_CLEAR_CC, OnClearCc)
    ON_BN_CLICKED(IDC_GSM_SAVE, OnSave)
    ON_BN_CLICKED(IDC_GSM_GROUP_CANCEL, OnLeaveEditMode)
    ON_COMMAND(ID_GSM_EDIT_GROUP, OnEditGroup)
    ON_COMMAND(ID_GSM_DELETE_GROUP, OnDeleteGroup)
    ON_MESSAGE(WM_FINDPANEL_SEARCH, OnFindPanelSearch)
    ON_MESSAGE(WM_FINDLMLIST_NOTIFY, OnFindListNotify)
    ON_MESSAGE(WM_SELECTEDITLIST_NOTIFY, OnSelectEditNotify)
    ON_MESSAGE(WM_GMTREE_NOTIFY, OnTreeNotify)
    ON_MESSAGE(WM_HINTWND_NOTIFY, OnHintNotify)
    ON_MESSAGE(WM_GSM_MAIL_CLIENT_KNOWN, OnMailClientKnown)
END_MESSAGE_MAP()

void CGroupSendMailDlg::SetMailShell(gsm::MailShell* shell)
{
    g_mailShell = shell;
}

// COM must already be initialised on this thread, which InitInstance does before it makes the
// dialog. A service that can't be created is not reported here; the window opens all the same.
CGroupSendMailDlg::CGroupSendMailDlg(IDispatch* preSelected, CPtrList* contactList, CWnd* parent)
    : CGroupMailMainDlg(parent), m_pPreSelected(preSelected), m_pContactList(contactList)
{
    // All contexts, local servers among them: created for IUnknown and run first.
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_VLContactService, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown))) &&
        unknown) {
        if (SUCCEEDED(OleRun(unknown)))
            unknown->QueryInterface(__uuidof(IVLContactService), reinterpret_cast<void**>(&m_pContactService));
        unknown->Release();
    }
}

CGroupSendMailDlg::~CGroupSendMailDlg()
{
    // The trees were given the service pointer, so they go before it is released.
    m_pGroupTree.reset();
    m_pContactTree.reset();
    // A window that never started never handed the list to its manager.
    ReleaseContactList(m_pContactList);
    // The dialog lives in an inner block of InitInstance, so this release still comes before the
    // thread's CoUninitialize.
    if (m_pContactService)
        m_pContactService->Release();
}

BOOL CGroupSendMailDlg::OnInitDialog()
{
    // The base creates the tree and list windows that the two managers fill, so it runs first.
    CGroupMailMainDlg::OnInitDialog();
    m_pContactTree = std::make_unique<CGSMContactTree>(this, m_pContactService, m_pPreSelected, m_pContactList);
    // The contact tree's manager has the list now; clearing the pointer keeps the destructor from
    // releasing it a second time.
    m_pContactList = nullptr;
    m_pContactTree->Load();
    m_pGroupTree = std::make_unique<CGSMGroupTree>(this, m_pContactService);
    m_pGroupTree->Load();
    // A window handle is a checked id: a post after the window is gone goes nowhere.
    const HWND self = m_hWnd;
    m_clientLookup.Start([self] { ::PostMessage(self, WM_GSM_MAIL_CLIENT_KNOWN, 0, 0); });
    return TRUE;
}

// Carries out a send that was asked for before the mail client was known. The flag is cleared
// first because OnSendMail may set it again.
LRESULT CGroupSendMailDlg::OnMailClientKnown(WPARAM, LPARAM)
{
    if (m_sendWhenKnown) {
        m_sendWhenKnown = false;
        OnSendMail();
    }
    return 0;
}

void CGroupSendMailDlg::OnDestroy()
{
    KillTimer(kGSMHandoffTimer);
    // A started mail program is only let go, not waited for. Clearing m_handoff afterwards makes a
    // timer message still in the queue harmless, as OnTimer tests active.
    if (m_handoff.active && m_handoff.running > 0)
        Shell().Forget(m_handoff.running);
    m_handoff = {};
    CGroupMailMainDlg::OnDestroy();
    m_pMenu.reset();
    // A parent gets WM_DESTROY before its children are destroyed, so the tree windows still exist
    // while their records are freed. The managers are null if the window never got through
    // OnInitDialog.
    if (m_pGroupTree)
        m_pGroupTree->FreeRecords();
    if (m_pContactTree)
        m_pContactTree->FreeRecords();
}

// Copies names and addresses in list order, so the result does not depend on the rows staying
// alive.
std::vector<gsm::MailRecipient> CGroupSendMailDlg::Recipients(CSelectEditListBox& list) const
{
    std::vector<gsm::MailRecipient> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (tagSelectEdtLBItemDetailData* r = list.GetItemData(i))
            out.push_back({std::wstring(LPCWSTR(r->ownerText2)), std::wstring(LPCWSTR(r->address))});
    }
    return out;
}

// ---- Lists and trees -------------------------------------------------------------------------------

void CGroupSendMailDlg::OnClearTo()
{
    m_lstTo.ResetContentEx();
    PostMessage(WM_GSM_UPDATE_COUNT);
}

void CGroupSendMailDlg::OnClearCc()
{
    m_lstCc.ResetContentEx();
    PostMessage(WM_GSM_UPDATE_COUNT);
}

// wParam carries the text and lParam the id of the panel that asked. An empty text starts no
// search.
LRESULT CGroupSendMailDlg::OnFindPanelSearch(WPARAM wParam, LPARAM lParam)
{
    const auto* text = reinterpret_cast<LPCWSTR>(wParam);
    if (!text || !*text)
        return 0;
    if (lParam == IDC_GSM_FIND_CONTACTS && m_pContactTree)
        m_pContactTree->SearchContacts(text);
    else if (lParam == IDC_GSM_FIND_GROUPS && m_pGroupTree)
        m_pGroupTree->SearchGroups(text);
    return 0;
}

LRESULT CGroupSendMailDlg::OnFindListNotify(WPARAM, LPARAM lParam)
{
    const auto* packet = reinterpret_cast<const tagGroupMailFindNotify*>(lParam);
    if (!packet || packet->code != eGMFind_Chosen || !packet->record)
        return 0;
    if (packet->ctrlValue == IDC_GSM_FIND_GROUPS && m_pGroupTree)
        m_pGroupTree->OnRowChosen(packet->record);
    else if (packet->ctrlValue == IDC_GSM_FIND_CONTACTS && m_pContactTree)
        m_pContactTree->OnRowChosen(packet->record);
    return 0;
}

// Carries a change in a recipient list over to both trees. The scope leaves out the lists, since
// the list that reports has the change already.
LRESULT CGroupSendMailDlg::OnSelectEditNotify(WPARAM, LPARAM lParam)
{
    const auto* packet = reinterpret_cast<const tagSelectEditListNotify*>(lParam);
    if (!packet || !packet->record || !m_pContactTree)
        return 0;
    if (packet->code != eSelEdit_Removing && packet->code != eSelEdit_Inserted)
        return 0;
    const bool to = packet->ctrlId == IDC_GSM_TO_LIST;
    if (!to && packet->ctrlId != IDC_GSM_CC_LIST)
        return 0;
    auto* change = new tagGSMRecipientChange();
    change->contact = packet->record->object;
    // The change holds its own reference to the contact, as the row may be on its way out. The
    // change itself is passed to ApplyChange and not freed here.
    if (change->contact)
        change->contact->AddRef();
    change->name = packet->record->text;
    change->column = to ? kColTo : kColCc;
    // An insertion sets the mark and the flag of its list. A removal leaves both as they were
    // constructed and names only the column to clear.
    if (packet->code == eSelEdit_Inserted) {
        change->listFlags = to ? kAddTo : kAddCc;
        change->mark = 1;
    }
    m_pContactTree->ApplyChange(kScopeGroups | kScopeContacts, change, 0);
    return 0;
}

// Turns one member's tick into a change for the matching list. Ticking To in the group tree gives
// the scope To list plus contacts; ticking it in the contact tree gives the To list alone.
void CGroupSendMailDlg::MemberMarkNotify(const tagGMTreeNotify& packet)
{
    tagGMTreeItemPMData* r = packet.record;
    auto* m = static_cast<GSMMemberData*>(r->memberData);
    const bool fromGroups = packet.ctrlId == IDC_GSM_GROUP_TREE;
    auto* change = new tagGSMRecipientChange();
    change->contact = m ? m->object : nullptr;
    if (change->contact)
        change->contact->AddRef();
    change->name = r->name;
    DWORD scope = 0;
    int removal = 0;
    if (packet.code == eGMTree_Checked) {
        if (packet.value == kColCc) {
            change->listFlags = kAddCc;
            change->column = kColCc;
            change->mark = 1;
            scope = kScopeCcList;
        } else if (packet.value == kColTo) {
            change->listFlags = kAddTo;
            change->column = kColTo;
            change->mark = 1;
            scope = kScopeToList;
        }
        if (fromGroups)
            scope |= kScopeContacts;
    } else {
        // Bit 1 of relation means saved as To, bit 2 saved as Cc. Once a member loses a mark its
        // group was saved with, the group no longer shows its saved state, so the group's default
        // tick goes too.
        if (fromGroups && m) {
            const bool saved =
                (packet.value == kColTo && (m->relation & 1)) || (packet.value == kColCc && (m->relation & 2));
            if (saved)
                m_treeGroups.SetCheckWithMsg(m_treeGroups.GetRecord(m_treeGroups.GetParentItem(r->hItem)),
                                             kColDefault, 0, 0);
        }
        if (packet.value == kColTo) {
            change->listFlags = kRemoveTo;
            change->column = kColTo;
            scope = kScopeToList;
        } else if (packet.value == kColCc) {
            change->listFlags = kRemoveCc;
            change->column = kColCc;
            scope = kScopeCcList;
        }
        // Clearing a mark in the contact tree also reaches the group tree and asks for removal at
        // once. From the group tree the removal value stays 0.
        if (packet.ctrlId == IDC_GSM_CONTACT_TREE) {
            scope |= kScopeGroups;
            removal = kRemoveAtOnce;
        }
    }
    m_pContactTree->ApplyChange(scope, change, removal);
}

// The default column stands for the recipients as the group was saved. Ticking it restores each
// member's saved To and Cc marks; clearing it takes away just those marks.
void CGroupSendMailDlg::GroupDefaultNotify(const tagGMTreeNotify& packet)
{
    tagGMTreeItemPMData* group = packet.record;
    HTREEITEM item = group->hItem;
    if (packet.code == eGMTree_Checked) {
        // A tick on the whole To or Cc column is undone first, for the group and its members, or
        // members would keep marks they were not saved with.
        for (int column : {kColTo, kColCc}) {
            if (!group->checkBox[column].checked)
                continue;
            m_treeGroups.SetCheckWithMsg(group, column, 0, 0);
            for (HTREEITEM child = m_treeGroups.GetChildItem(item); child; child = m_treeGroups.GetNextSiblingItem(child))
                m_treeGroups.SetCheckWithMsg(m_treeGroups.GetRecord(child), column, 0, 1);
        }
        for (HTREEITEM child = m_treeGroups.GetChildItem(item); child; child = m_treeGroups.GetNextSiblingItem(child)) {
            tagGMTreeItemPMData* r = m_treeGroups.GetRecord(child);
            auto* m = r && r->kind == 1 ? static_cast<GSMMemberData*>(r->memberData) : nullptr;
            if (!m)
                continue;
            // The bits are tested separately: a relation of 3 ticks both columns, 2 only Cc.
            if (m->relation & 1)
                m_treeGroups.ClickItem(child, kColTo, 1, 1);
            if (m->relation & 2)
                m_treeGroups.ClickItem(child, kColCc, 1, 1);
        }
        // Set last, because clearing a saved mark above can take this tick away through
        // MemberMarkNotify.
        m_treeGroups.SetCheckWithMsg(group, kColDefault, 1, 0);
        return;
    }
    for (HTREEITEM child = m_treeGroups.GetChildItem(item); child; child = m_treeGroups.GetNextSiblingItem(child)) {
        tagGMTreeItemPMData* r = m_treeGroups.GetRecord(child);
        auto* m = r && r->kind == 1 ? static_cast<GSMMemberData*>(r->memberData) : nullptr;
        if (!m)
            continue;
        if (m->relation & 1)
            m_treeGroups.ClickItem(child, kColTo, 0, 1);
        if (m->relation & 2)
            m_treeGroups.ClickItem(child, kColCc, 0, 1);
    }
}

// Menu and rename notices are dealt with first and count only for the group tree. What remains is
// a tick: member rows of either tree go to MemberMarkNotify, group rows to the default or
// single-column handling.
LRESULT CGroupSendMailDlg::OnTreeNotify(WPARAM, LPARAM lParam)
{
    const auto* packet = reinterpret_cast<const tagGMTreeNotify*>(lParam);
    if (!packet || !packet->record || !m_pContactTree)
        return 0;
    tagGMTreeItemPMData* r = packet->record;
    const bool fromGroups = packet->ctrlId == IDC_GSM_GROUP_TREE;
    switch (packet->code) {
    case eGMTree_GroupMenu:
        if (fromGroups)
            ShowGroupMenu(*packet);
        return 0;
    // Ticking the default column as the rename starts brings up the group's saved recipients
    // before the new name is saved.
    case eGMTree_RenameStart:
        if (fromGroups && r->hItem)
            m_treeGroups.ClickItem(r->hItem, kColDefault, 1, 1);
        return 0;
    case eGMTree_Renamed:
        if (fromGroups && m_pGroupTree) {
            // SaveGroup runs with this group current and edit mode on, then the mode goes back at
            // once. There is no Relayout, so the window does not change its look.
            m_pCurGroup = r;
            m_bEditMode = 1;
            m_pGroupTree->SaveGroup(r->name, 1);
            m_bEditMode = 0;
        }
        return 0;
    default:
        break;
    }
    if (r->kind == 1) {
        MemberMarkNotify(*packet);
        return 0;
    }
    // editName serves as the group's id, so a row without one is not a saved group and is left
    // alone.
    if (!fromGroups || !r->groupData || r->groupData->editName.IsEmpty())
        return 0;
    if (packet->value == kColDefault) {
        GroupDefaultNotify(*packet);
    } else if (packet->code == eGMTree_Checked && r->checkBox[kColDefault].checked) {
        // A group shown as saved switches to one column: its saved marks go first.
        m_treeGroups.SetCheckWithMsg(r, kColDefault, 0, 0);
        // The sender's packet is const, so a copy plays the part of a cleared default tick. The
        // chosen column is ticked only after that, on a group free of its saved marks.
        tagGMTreeNotify cleared = *packet;
        cleared.code = eGMTree_Cleared;
        cleared.value = kColDefault;
        GroupDefaultNotify(cleared);
        m_treeGroups.SetCheckWithMsg(r, packet->value, 1, 0);
    }
    return 0;
}

LRESULT CGroupSendMailDlg::OnHintNotify(WPARAM wParam, LPARAM lParam)
{
    // A wParam of 0 reports the hint's choice, with lParam 0 turning m_bSaveCcAsTo on. A wParam of
    // 1 asks for a new layout; it is posted because HintClosed is true only once the hint's window
    // is gone. Relayout reads the client size itself, so the zero sizes do not matter.
    if (wParam == 0)
        m_bSaveCcAsTo = lParam == 0 ? 1 : 0;
    else if (wParam == 1)
        PostMessage(WM_SIZE, 0, 0);
    return 0;
}

// ---- Common groups ---------------------------------------------------------------------------------

void CGroupSendMailDlg::EnableOtherGroups(tagGMTreeItemPMData* except, int enable)
{
    if (!m_pGroupTree || !m_pGroupTree->Root())
        return;
    // With except null every group under the root is switched, otherwise all but that one.
    for (HTREEITEM h = m_treeGroups.GetChildItem(m_pGroupTree->Root()); h; h = m_treeGroups.GetNextSiblingItem(h)) {
        tagGMTreeItemPMData* r = m_treeGroups.GetRecord(h);
        if (r && r != except)
            m_treeGroups.SetCheckEnable(r, enable);
    }
    m_treeGroups.Invalidate(FALSE);
}

void CGroupSendMailDlg::OnSave()
{
    CString name;
    m_edtGroupName.GetWindowTextW(name);
    name.Trim();
    // A name of blanks counts as empty after Trim; nothing is saved and edit mode stays as it was.
    if (name.IsEmpty()) {
        ::MessageBoxW(m_hWnd, L"请输入分组名称保存为常用分组。", L"系统提示", MB_ICONINFORMATION);
        m_edtGroupName.SetFocus();
        return;
    }
    // Called while m_bEditMode and m_pCurGroup still describe the edit; the flags are reset only
    // afterwards. Relayout follows them, since it reads m_bEditMode to hide the Cancel button and
    // widen the name field.
    const int saved = m_pGroupTree ? m_pGroupTree->SaveGroup(name, 0) : 0;
    if (saved == 1 && m_bEditMode && m_pCurGroup)
        EnableOtherGroups(nullptr, 1);
    m_bNotEditing = 1;
    m_bEditMode = 0;
    Relayout();
    PostMessage(WM_GSM_UPDATE_COUNT);
    m_edtGroupName.Reset();
}

void CGroupSendMailDlg::OnLeaveEditMode()
{
    // The edited group is left out because OnEditGroup never disabled its ticks.
    if (m_bEditMode && m_pCurGroup)
        EnableOtherGroups(m_pCurGroup, 1);
    m_bNotEditing = 1;
    m_bEditMode = 0;
    Relayout();
    m_edtGroupName.Reset();
}

void CGroupSendMailDlg::OnEditGroup()
{
    if (!m_pCurGroup || !m_pCurGroup->hItem || !m_pGroupTree)
        return;
    // The lists are emptied and the other groups unticked and disabled before the edited group is
    // ticked, so its saved recipients come into clean lists.
    m_lstTo.ResetContentEx();
    m_lstCc.ResetContentEx();
    m_bNotEditing = 0;
    for (HTREEITEM h = m_treeGroups.GetChildItem(m_pGroupTree->Root()); h; h = m_treeGroups.GetNextSiblingItem(h)) {
        tagGMTreeItemPMData* r = m_treeGroups.GetRecord(h);
        if (!r || r == m_pCurGroup)
            continue;
        for (int column : {kColCc, kColTo, kColDefault})
            m_treeGroups.ClickItem(h, column, 0, 1);
        m_treeGroups.SetCheckEnable(r, 0);
    }
    // The default tick brings the saved To and Cc members in by way of GroupDefaultNotify.
    m_treeGroups.ClickItem(m_pCurGroup->hItem, kColDefault, 1, 1);
    m_edtGroupName.SetWindowTextW(m_pCurGroup->name);
    m_bEditMode = 1;
    Relayout();
}

void CGroupSendMailDlg::OnDeleteGroup()
{
    if (!m_pCurGroup || !m_pCurGroup->hItem || !m_pGroupTree || !m_pCurGroup->groupData)
        return;
    // Copied before the deletion, which frees the record the id is read from.
    const CString id = m_pCurGroup->groupData->editName;
    const bool editing = m_bEditMode != 0;
    m_pCurGroup = nullptr;  // freed with its item
    m_pGroupTree->DeleteGroup(id);
    // While a group is edited, ShowGroupMenu opens only for that group, so the one just deleted
    // was the one in edit. Edit mode has to end and every remaining group gets its ticks back.
    if (editing) {
        m_bNotEditing = 1;
        EnableOtherGroups(nullptr, 1);
        m_bEditMode = 0;
        Relayout();
    }
    PostMessage(WM_GSM_UPDATE_COUNT);
}

void CGroupSendMailDlg::ShowGroupMenu(const tagGMTreeNotify& packet)
{
    tagGMTreeItemPMData* r = packet.record;
    if (r->kind != 0 || !r->groupData || r->groupData->editName.IsEmpty())
        return;
    // During an edit the other groups get no menu, which keeps m_pCurGroup on the edited group.
    if (!m_bNotEditing && r != m_pCurGroup)
        return;
    // Kept in a member, as the menu must outlive this call; the chosen command arrives later as a
    // WM_COMMAND.
    m_pMenu = std::make_unique<CMenuEx>();
    if (!m_pMenu->CreateMeun(m_hWnd, m_hWnd))
        return;
    m_pMenu->AppendMenuItem(L"编辑分组", ID_GSM_EDIT_GROUP, eMenuItemType_Item, m_bNotEditing ? 0 : 4, 0, 0, L"", -1);
    m_pMenu->AppendMenuItem(L"删除分组", ID_GSM_DELETE_GROUP, eMenuItemType_Item, 0, 0, 0, L"", -1);
    CSkinResourceManager::SkinControl(eSRT_Menu, m_pMenu.get());
    // The point is in the tree's client coordinates; without one the menu opens at the tree's top
    // left corner.
    CPoint point = packet.point ? *packet.point : CPoint();
    m_treeGroups.ClientToScreen(&point);
    m_pMenu->MoveToFitPosition1(point);
    // OnEditGroup and OnDeleteGroup act on this group, so it is set only once the menu exists.
    m_pCurGroup = r;
}

// ---- The mail hand-off -------------------------------------------------------------------------------

void CGroupSendMailDlg::OnSendMail()
{
    VLWriteLog(L"enter func %s", L"CGroupSendMailDlg::OnSendMail");
    // A second request while texts are being handed over is ignored.
    if (m_handoff.active)
        return;
    // The form of the text depends on the mail client. Until the lookup ends the request is only
    // remembered, and OnMailClientKnown calls this method again.
    const std::optional<gsm::MailForm> form = m_clientLookup.Form();
    if (!form) {
        m_sendWhenKnown = true;
        return;
    }
    CString name;
    m_edtGroupName.GetWindowTextW(name);
    name.Trim();
    // A name left in the field means the recipients are saved as a group along with the sending.
    // OnSave resets the field, so a later attempt does not save them twice.
    if (!name.IsEmpty())
        OnSave();
    gsm::MailPlan plan = gsm::BuildMailTexts(Recipients(m_lstTo), Recipients(m_lstCc), *form);
    if (plan.skipped > 0)
        VLWriteLog(L"群发邮件忽略无效邮箱：%d", plan.skipped);
    const int texts = plan.TextCount();
    // A mail that had to be split is refused above the limit per send, and below it goes out only
    // with the user's consent.
    if (plan.splitCount > 0) {
        if (texts > gsm::kMailTextsPerSend) {
            ::MessageBoxW(m_hWnd, L"您的邮件接收人过多，请分开发送。", L"系统提示", MB_ICONINFORMATION);
            return;
        }
        CString question;
        question.Format(L"您的邮件接收人过多，系统将自动拆分成 %d 封邮件发送。", texts);
        if (::MessageBoxW(m_hWnd, question, L"系统提示", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    // With no text to hand over the window closes as if sent; StartNextText needs at least one.
    if (texts == 0) {
        VLWriteLog(L"群发邮件发送成功，邮箱总数：%d", 0);
        EndDialog(IDOK);
        return;
    }
    m_handoff = {};
    m_handoff.active = true;
    m_handoff.plan = std::move(plan);
    // The window takes no input until the last text was handed over.
    EnableWindow(FALSE);
    StartNextText();
}

// next must be a valid index: OnSendMail comes here with at least one text, FinishText only when
// another follows.
void CGroupSendMailDlg::StartNextText()
{
    const gsm::MailText& text = m_handoff.plan.texts[m_handoff.next];
    m_handoff.running = Shell().Start(text.text);
    m_handoff.startedAt = ::GetTickCount();
    // A negative value means nothing was started. FinishText then goes on to the next text, so if
    // every start fails the two methods call each other once per text.
    if (m_handoff.running < 0) {
        FinishText(false, SE_ERR_FNF);
        return;
    }
    SetTimer(kGSMHandoffTimer, kGSMHandoffPollMs, nullptr);
}

void CGroupSendMailDlg::OnTimer(UINT_PTR id)
{
    // KillTimer does not remove a WM_TIMER already in the queue, so a late one is caught by the
    // active test.
    if (id != kGSMHandoffTimer || !m_handoff.active) {
        CGroupMailMainDlg::OnTimer(id);
        return;
    }
    const bool last = m_handoff.next + 1 >= m_handoff.plan.texts.size();
    // Unsigned subtraction gives the right span even when the tick count wraps to zero in between.
    const DWORD elapsed = ::GetTickCount() - m_handoff.startedAt;
    int code = 0;
    // The last text is finished as soon as its program ends. An earlier one keeps its exit code
    // and waits out the pause: if text 1 of 3 ends at the first poll, text 2 still starts only
    // after kMailTextPauseMs.
    if (m_handoff.running > 0 && Shell().Ended(m_handoff.running, &code)) {
        m_handoff.running = 0;
        m_handoff.exitCode = code;
        if (last) {
            FinishText(code == 0, code);
            return;
        }
    }
    if (elapsed < gsm::kMailTextPauseMs)
        return;
    if (m_handoff.running > 0) {
        // Still running after the pause: the mail client took the text and keeps it open.
        Shell().Forget(m_handoff.running);
        m_handoff.running = 0;
        m_handoff.exitCode = 0;
    }
    FinishText(m_handoff.exitCode == 0, m_handoff.exitCode);
}

// Closes one text and either starts the next or ends the whole hand-off. A refused text is counted
// but does not stop the ones after it.
void CGroupSendMailDlg::FinishText(bool accepted, int exitCode)
{
    KillTimer(kGSMHandoffTimer);
    const size_t index = m_handoff.next;
    const bool last = index + 1 >= m_handoff.plan.texts.size();
    const int count = m_handoff.plan.texts[index].addresses;
    if (!accepted) {
        VLWriteLog(L"调用默认邮件客户程序失败，邮箱总数：%d，返回值：%d", count, exitCode);
        ++m_handoff.refused;
    }
    if (!last) {
        if (accepted)
            VLWriteLog(L"群发邮件第 %d 封发送成功，邮箱总数：%d", int(index + 1), count);
        ++m_handoff.next;
        // Cleared so that the next text is not judged by the exit code of this one.
        m_handoff.exitCode = 0;
        StartNextText();
        return;
    }
    // Done before the message box, which runs its own message loop: the window must be out of the
    // hand-off and enabled again by then.
    m_handoff.active = false;
    EnableWindow(TRUE);
    // A refused text would otherwise vanish without a word: the log is not where the user
    // looks.
    if (m_handoff.refused > 0)
        ::MessageBoxW(m_hWnd, kGSMNoMailProgram, L"系统提示", MB_ICONINFORMATION);
    // Only the last text decides whether the window closes. If text 2 of 3 is refused and 3
    // accepted, the user gets the message and the dialog ends. If 3 is refused it stays open, and
    // another try begins again at the first text.
    if (!accepted)
        return;
    if (m_handoff.plan.splitCount > 0)
        VLWriteLog(L"群发邮件第 %d 封发送成功，邮箱总数：%d", int(index + 1), count);
    else
        VLWriteLog(L"群发邮件发送成功，邮箱总数：%d", count);
    EndDialog(IDOK);
}

} // namespace gsm
