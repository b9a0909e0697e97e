/*
 * Lists the stored templates of one kind and adds, updates or deletes them through the member
 * pointers of a Kind record, so one class serves both dialogs. Button and click handlers only call
 * the task data; the rows change later, when a change message reaches OnTemplatesChanged and the
 * list is read anew. The row map, the edited id, the highest id and the adopt flag carry what a
 * click or a save meant over to that reload. The window must be registered under its notify key
 * for any of this to show, and OnDestroy takes it out again.
 */
#include "DialogTemplateEditor.h"

#include "QDPagesResource.h"
#include "QDServices.h"
#include "QuickDialLog.h"

#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace vlqd {

namespace {

constexpr COLORREF kInsertNameColour = RGB(55, 166, 243);
constexpr COLORREF kEditBorder = RGB(212, 208, 200);
constexpr COLORREF kHeaderBkgnd = RGB(240, 240, 240);
constexpr int kTemplateLimit = 200;

// The 500-pixel edit box ends at x = 550 and leaves room for the insert-name label at 570. The
// other kind has no label, so its box can be 600 wide.
const CDialogTemplateEditor::Kind kSmKind = {IDD_TEMPLATE_SM, QD_KEY_SM_TEMPLATE, WM_QD_UPDATE_SM_TEMPLATE, 500, true,
    L"CDialogTemplateMsg", &CQuickDialData::GetAllSmTemplate, &CQuickDialData::UpdateSmTemplate,
    &CQuickDialData::AddSmTemplate, &CQuickDialData::DelSmTemplate};

const CDialogTemplateEditor::Kind kDescriptionKind = {IDD_TEMPLATE_DESCRIPTION, QD_KEY_FOLLOW_TEMPLATE,
    WM_QD_UPDATE_FOLLOW_TEMPLATE, 600, false, L"CDialogTemplateDescription", &CQuickDialData::GetAllFollowTemplate,
    &CQuickDialData::UpdateFollowTemplate, &CQuickDialData::AddFollowTemplate, &CQuickDialData::DelFollowTemplate};

} // namespace

// Both change messages lead to one handler: the reload reads through m_kind, whichever message
// came.
BEGIN_MESSAGE_MAP(CDialogTemplateEditor, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_QDP_TEMPLATE_SAVE, OnBnClickedButtonSave)
    ON_BN_CLICKED(IDC_QDP_TEMPLATE_ADD, OnBnClickedButtonAdd)
    ON_STN_CLICKED(IDC_QDP_INSERT_NAME, OnStnClickedStaticImportName)
    ON_NOTIFY(NM_CLICK, IDC_QDP_TEMPLATE_LIST, OnNMClickListTemplate)
    ON_NOTIFY(NM_DBLCLK, IDC_QDP_TEMPLATE_LIST, OnNMDblclkListTemplate)
    ON_MESSAGE(WM_QD_UPDATE_SM_TEMPLATE, OnTemplatesChanged)
    ON_MESSAGE(WM_QD_UPDATE_FOLLOW_TEMPLATE, OnTemplatesChanged)
END_MESSAGE_MAP()

CDialogTemplateEditor::CDialogTemplateEditor(const Kind& kind, CWnd* parent)
    : CDialog(kind.dialogId, parent), m_kind(kind)
{
}

CDialogTemplateEditor::~CDialogTemplateEditor() = default;

CDialogTemplateMsg::CDialogTemplateMsg(CWnd* parent) : CDialogTemplateEditor(kSmKind, parent) {}

CDialogTemplateDescription::CDialogTemplateDescription(CWnd* parent)
    : CDialogTemplateEditor(kDescriptionKind, parent)
{
}

// Gives shared methods the log name of the concrete dialog, such as
// "CDialogTemplateMsg::OnInitDialog".
std::wstring CDialogTemplateEditor::Name(const wchar_t* method) const
{
    return std::wstring(m_kind.className) + L"::" + method;
}

BOOL CDialogTemplateEditor::OnInitDialog()
{
    CDialog::OnInitDialog();
    LogPrint(L"enter func %s", Name(L"OnInitDialog").c_str());
    // Registered before the first read, so that a change made while the list is being filled still
    // posts a message and causes another reload.
    vlqd::Data().SetNotifyWnd(m_hWnd, m_kind.notifyKey);
    // Must come before InitTemplateData, which writes rows into the list control subclassed here.
    InitControls();
    InitTemplateData();
    return TRUE;
}

void CDialogTemplateEditor::InitControls()
{
    m_list.SubclassDlgItem(IDC_QDP_TEMPLATE_LIST, this);
    // Keeps the selected row marked while the focus is in the edit box.
    m_list.ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    m_list.SetRowHeight(38);
    m_list.SetHeadBkgndColor(kHeaderBkgnd);
    CSkinResourceManager::SkinControl(9, &m_list);
    m_list.InsertColumn(0, L"序号", LVCFMT_CENTER, 50);
    m_list.InsertColumn(1, L"模板内容", LVCFMT_CENTER, 600);
    m_list.InsertColumn(2, L"删除", LVCFMT_CENTER, 48);
    m_list.SetColomnAlignMode(0, 1);
    m_list.SetColomnAlignMode(1, 0);
    m_list.SetColomnAlignMode(2, 1);
    m_list.MoveWindow(0, 10, 700, 240);

    // Black is the mask colour, so black pixels of the delete mark are transparent. If the bitmap
    // does not load, the column shows no mark but a click in it still asks to delete.
    m_images.Create(11, 13, ILC_COLOR24 | ILC_MASK, 1, 1);
    CBitmap mark;
    if (mark.LoadBitmap(IDB_TEMPLATE_DELETE))
        m_images.Add(&mark, RGB(0, 0, 0));
    m_list.SetImageList(&m_images, LVSIL_NORMAL);

    m_edit.SubclassDlgItem(IDC_QDP_TEMPLATE_EDIT, this);
    // The limit holds for what the user types or pastes; a longer stored template is still loaded
    // whole by SetWindowText.
    m_edit.SetLimitText(kTemplateLimit);
    CSkinResourceManager::SkinControl(10, &m_edit);
    m_edit.SetFBorderColor(kEditBorder);
    m_edit.SetFInBorderColor(RGB(255, 255, 255));
    m_edit.MoveWindow(50, 270, m_kind.editWidth, 50);

    // Without the label m_stcInsertName has no window, which is what HasInsertNameLabel reports.
    if (m_kind.insertName && GetDlgItem(IDC_QDP_INSERT_NAME)) {
        m_stcInsertName.SubclassDlgItem(IDC_QDP_INSERT_NAME, this);
        m_stcInsertName.SetTextColor(kInsertNameColour);
        m_stcInsertName.SetBkgndColor(m_crBkgnd);
        m_stcInsertName.SetWindowPos(nullptr, 570, 290, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    // The entries hold references, so the loop attaches the member buttons themselves and not
    // copies.
    struct {
        CButtonEx& button;
        UINT id;
        int x;
    } buttons[] = {{m_btnSave, IDC_QDP_TEMPLATE_SAVE, 50}, {m_btnAdd, IDC_QDP_TEMPLATE_ADD, 150}};
    for (auto& b : buttons) {
        b.button.SubclassDlgItem(b.id, this);
        b.button.SetTextColor(RGB(255, 255, 255));
        CSkinResourceManager::SkinControl(405, &b.button);
        b.button.MoveWindow(b.x, 330, 70, 26);
    }
}

// Rebuilds rows, template copy and row map from a fresh read, then compares the highest id with
// that of the previous load to find out whether a template was added.
void CDialogTemplateEditor::InitTemplateData()
{
    LogPrint(L"enter func %s", Name(L"InitTemplateData").c_str());
    m_list.DeleteAllItems();
    m_templates.clear();
    m_rowToId.clear();
    m_templates = (vlqd::Data().*m_kind.read)();

    int highest = -1, highestRow = -1;
    for (size_t i = 0; i < m_templates.size(); ++i) {
        const int row = int(i);
        const QDTemplateItem& t = m_templates[i];
        CString number;
        number.Format(L"%d", row + 1);
        // Image -1 leaves the number column without a picture; image 0, the delete mark, goes to
        // column 2 below.
        m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, row, number, 0, 0, -1, 0);
        m_list.SetItemText(row, 1, t.text.c_str());
        m_list.SetItem(row, 2, LVIF_IMAGE, nullptr, 0, 0, 0, 0);
        m_rowToId[row] = t.id;
        // Deleting the rows lost the selection, so the edited template is marked again wherever it
        // now stands.
        if (t.id == m_nEditedId)
            m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // The row test lets the first template count whatever its id is.
        if (highestRow < 0 || t.id > highest) {
            highest = t.id;
            highestRow = row;
        }
    }
    // -1 means nothing was loaded before, so the first fill selects no row as new. Later, a
    // highest id going from 7 to 9 selects the row of 9, while deleting 7 and leaving 5 selects
    // nothing here.
    const bool added = m_nHighestId != -1 && m_nHighestId < highest;
    if (added)
        m_list.SetItemState(highestRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Completes a save that had to add: with 7 as the old highest id and 8 now listed, 8 becomes
    // the edited id and the next save updates it.
    if (m_bAdoptNewest && highest > m_nHighestId) {
        m_nEditedId = highest;
        m_list.SetItemState(highestRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Cleared on every reload, even when no higher id came, so a later addition is not adopted by
    // mistake.
    m_bAdoptNewest = false;
    // An empty list is kept as 0, not -1, so a first template with id 1 added afterwards counts as
    // new.
    m_nHighestId = highestRow < 0 ? 0 : highest;
}

// Looks in the copy from the last load, not in the database. It is false for the initial -1 and
// for a template deleted before that load.
bool CDialogTemplateEditor::IsListed(int id) const
{
    for (const QDTemplateItem& t : m_templates)
        if (t.id == id)
            return true;
    return false;
}

CString CDialogTemplateEditor::EditText()
{
    CString text;
    m_edit.GetWindowText(text);
    return text;
}

// Clear removes only the selected text, hence the selection of everything first. Unlike
// SetWindowText it can be undone.
void CDialogTemplateEditor::EmptyEdit()
{
    m_edit.SetSel(0, -1);
    m_edit.SendMessage(EM_SCROLLCARET);
    m_edit.Clear();
}

void CDialogTemplateEditor::OnBnClickedButtonSave()
{
    const std::wstring name = Name(L"OnBnClickedButtonSave");
    LogPrint(L"enter func %s", name.c_str());
    const CString text = EditText();
    if (text.IsEmpty()) {
        vlqd::MessageBox(L"模板内容不能为空", 48);
        LogPrint(L"func %s deal failed at %d", name.c_str(), 1);
        return;
    }
    CQuickDialData& data = vlqd::Data();
    // With no template loaded, or the loaded one deleted since, there is nothing to update:
    // the text becomes a template of its own rather than vanishing.
    if (!IsListed(m_nEditedId)) {
        LogPrint(L"func %s deal failed at %d", name.c_str(), 2);
        // Setting the flag after the add is early enough: the change message is posted to this
        // same thread and waits until the handler returns. A failed add leaves the flag alone.
        if ((data.*m_kind.add)(std::wstring(text.GetString())))
            m_bAdoptNewest = true;
        return;
    }
    (data.*m_kind.save)(m_nEditedId, std::wstring(text.GetString()));
}

// Adds a new template even when one is loaded, and leaves m_nEditedId as it is; the reload selects
// the new row.
void CDialogTemplateEditor::OnBnClickedButtonAdd()
{
    const std::wstring name = Name(L"OnBnClickedButtonAdd");
    LogPrint(L"enter func %s", name.c_str());
    const CString text = EditText();
    if (text.IsEmpty()) {
        vlqd::MessageBox(L"模板内容不能为空", 48);
        LogPrint(L"func %s deal failed at %d", name.c_str(), 1);
        return;
    }
    (vlqd::Data().*m_kind.add)(std::wstring(text.GetString()));
}

void CDialogTemplateEditor::OnStnClickedStaticImportName()
{
    LogPrint(L"enter func %s", Name(L"OnStnClickedStaticImportName").c_str());
    // Replaces the selected text, or inserts at the caret when nothing is selected. The focus then
    // goes back to the box so that typing continues behind the placeholder.
    m_edit.ReplaceSel(L"{name}", TRUE);
    m_edit.SetFocus();
}

void CDialogTemplateEditor::OnNMClickListTemplate(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const std::wstring name = Name(L"OnNMClickListTemplate");
    LogPrint(L"enter func %s", name.c_str());
    const auto* item = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
    const auto found = m_rowToId.find(item->iItem);
    // A click below the rows gives item -1, which has no template.
    if (item->iItem < 0 || found == m_rowToId.end())
        return;
    const int id = found->second;
    if (item->iSubItem == 2) {
        if (vlqd::MessageBox(L"确定删除该条记录？", 68) != IDYES) {
            LogPrint(L"func %s deal failed at %d", name.c_str(), 1);
            return;
        }
        (vlqd::Data().*m_kind.remove)(id);
        // The edited id stays set, but after the reload IsListed no longer finds it, so a
        // following save adds the text as a new template.
        if (id == m_nEditedId)
            EmptyEdit();
        return;
    }
    m_edit.SetWindowText(m_list.GetItemText(item->iItem, 1));
    m_nEditedId = id;
}

void CDialogTemplateEditor::OnNMDblclkListTemplate(NMHDR*, LRESULT* result)
{
    *result = 0;
}

// The message only says that something changed, so everything is read again. The reload goes first
// because it settles the edited id; text still in the box is dropped.
LRESULT CDialogTemplateEditor::OnTemplatesChanged(WPARAM, LPARAM)
{
    LogPrint(L"enter func %s", Name(L"OnUpdateTemplate").c_str());
    InitTemplateData();
    EmptyEdit();
    return 0;
}

void CDialogTemplateEditor::OnDestroy()
{
    // The task data would otherwise go on posting template changes to a window that is gone,
    // or to whatever window takes its handle next. A later editor may hold the key already.
    CQuickDialData& data = vlqd::Data();
    if (data.GetNotifyWnd(m_kind.notifyKey) == m_hWnd)
        data.SetNotifyWnd(nullptr, m_kind.notifyKey);
    CDialog::OnDestroy();
}

// Reports the background as erased, since OnPaint fills the whole client area through a memory DC;
// erasing here as well would flicker.
BOOL CDialogTemplateEditor::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CDialogTemplateEditor::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
}

} // namespace vlqd
