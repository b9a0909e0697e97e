/*
 * Shows the wizard's four pages and turns what the user does on them into plain data. Page 1
 * yields the chosen sources, page 2 the pairing of file columns with contact fields, page 3 has
 * faulty rows corrected in place, and page 4 animates the wait. The pages tell the wizard whether
 * its next button may be used by posting WM_EDUCE_ENABLE_NEXT through NotifyNext. Page 3 edits the
 * wizard's own rows: PrepareFill numbers them in nRowId without touching a window, ApplyFill lists
 * them in that order, and NodeOfRow leads from a list row back to its node.
 */
#include "EduceLMPages.h"

#include "TemplateStore_i.h"
#include "kxhelp/paint/Painter.h"
#include "mfc/commdlg.h"
#include "mfc/memdc.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace contactio {

using educe::kPage3Columns;

// --- shared --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEduceLMPageBase, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

bool CEduceLMPageBase::SwallowsKey(const MSG* msg)
{
    // Enter and Escape would otherwise reach the dialog's default handling, and Space would press
    // the focused button. Only the key-down message is matched; the wizard uses the same test for
    // its own messages.
    return msg->message == WM_KEYDOWN &&
           (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE);
}

BOOL CEduceLMPageBase::PreTranslateMessage(MSG* msg)
{
    if (SwallowsKey(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

HWND CEduceLMPageBase::NotifyTarget() const
{
    // A window set explicitly wins; without one the page's parent is told, which is the wizard
    // that created it.
    if (m_hNotifyWnd)
        return m_hNotifyWnd;
    return ::GetParent(m_hWnd);
}

void CEduceLMPageBase::NotifyNext(BOOL enable)
{
    // Posted and not sent, so the wizard changes its button after the page's current handler has
    // finished.
    if (HWND target = NotifyTarget())
        ::PostMessage(target, WM_EDUCE_ENABLE_NEXT, enable ? 1 : 0, 0);
}

void CEduceLMPageBase::PaintBackground(CWnd* wnd, CDC* screen, const CRect& client)
{
    (void)wnd;
    CMemDC mem(screen, CRect(CPoint(0, 0), client.Size()));
    CPainter::PaintGradiantRect(&mem, client, RGB(255, 255, 255), RGB(231, 245, 250), 0, 1);
}

void CEduceLMPageBase::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintBackground(this, &dc, rc);
}

HBRUSH CEduceLMPageBase::OnCtlColor(CDC* dc, CWnd* wnd, UINT type)
{
    if (type == CTLCOLOR_STATIC) {
        // Made on first use and owned by the page, because the returned handle is still used after
        // this handler ends.
        if (!m_brBk.GetSafeHandle())
            m_brBk.CreateSolidBrush(m_crBk);
        dc->SetBkColor(m_crBk);
        return HBRUSH(m_brBk.GetSafeHandle());
    }
    return CDialog::OnCtlColor(dc, wnd, type);
}

// --- page 1 --------------------------------------------------------------------------------------

namespace {

// Looks for an executable of this name in the folders of PATH, in order. "/usr/bin::/opt/bin"
// gives "/usr/bin", an empty entry that is skipped, and "/opt/bin".
bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all(path);
    size_t start = 0;
    // The start may equal the length after a trailing colon; substr then gives an empty entry,
    // which is skipped, and the loop ends.
    while (start <= all.size()) {
        size_t colon = all.find(':', start);
        std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return false;
}

} // namespace

// Finds out once, when page 1 is constructed, what this desktop can offer. A tool installed while
// the wizard is open is therefore noticed only by the next one.
DesktopSources DesktopSources::Probe()
{
    DesktopSources d;
    d.readpstFound = OnPath("readpst");
    std::string prefix;
    // A non-empty WINEPREFIX wins over the default folder under HOME. With neither variable set,
    // the prefix stays empty and Wine counts as not found.
    if (const char* p = std::getenv("WINEPREFIX"); p && *p)
        prefix = p;
    else if (const char* home = std::getenv("HOME"))
        prefix = std::string(home) + "/.wine";
    std::error_code ec;
    // The overload with an error code makes an unreadable folder count as "not there" instead of
    // throwing.
    d.wineFound = !prefix.empty() && std::filesystem::exists(prefix + "/system.reg", ec);
    return d;
}

BEGIN_MESSAGE_MAP(CEduceLMPage1, CEduceLMPageBase)
    ON_BN_CLICKED(IDC_P1_FROM_FILE, OnModeClicked)
    ON_BN_CLICKED(IDC_P1_FROM_MAIL, OnModeClicked)
    ON_BN_CLICKED(IDC_P1_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_P1_OUTLOOK_BROWSE, OnBrowseOutlook)
    ON_BN_CLICKED(IDC_P1_FOXMAIL_BROWSE, OnBrowseFoxmail)
    ON_BN_CLICKED(IDC_P1_VCARD_BROWSE, OnBrowseVCard)
    ON_BN_CLICKED(IDC_P1_TEMPLATE_CSV, OnTemplateCsv)
    ON_BN_CLICKED(IDC_P1_TEMPLATE_TXT, OnTemplateTxt)
    ON_BN_CLICKED(IDC_P1_OUTLOOK, OnTicksChanged)
    ON_BN_CLICKED(IDC_P1_ADDRESS_BOOK, OnTicksChanged)
    ON_BN_CLICKED(IDC_P1_FOXMAIL, OnTicksChanged)
    ON_BN_CLICKED(IDC_P1_VCARD, OnTicksChanged)
    ON_BN_CLICKED(IDC_P1_GROUP, OnGroupDrop)
    ON_BN_CLICKED(IDC_P1_ADD_GROUP, OnAddGroup)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CEduceLMPage1::CEduceLMPage1(const std::wstring& templateUrl, CWnd* parent)
    : CEduceLMPageBase(IDD_EDUCE_PAGE1, parent), m_strTemplateUrl(templateUrl), m_desktop(DesktopSources::Probe())
{
}

CEduceLMPage1::~CEduceLMPage1()
{
    // The pointer came from QueryInterface in OnInitDialog and holds a reference of its own, so
    // the page closes the store first and then releases it.
    if (m_pTemplateStore) {
        m_pTemplateStore->CloseTemplateStore();
        m_pTemplateStore->Release();
    }
}

HBRUSH CEduceLMPage1::OnCtlColor(CDC* dc, CWnd* wnd, UINT type)
{
    // Labels, radios and ticks sit on the page's gradient: a white brush would box them in
    // wherever the gradient has darkened.
    if (type == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    return CEduceLMPageBase::OnCtlColor(dc, wnd, type);
}

namespace {

const int kSourceBoxes[] = {IDC_P1_OUTLOOK, IDC_P1_ADDRESS_BOOK, IDC_P1_FOXMAIL, IDC_P1_VCARD};
const int kFileModeControls[] = {IDC_P1_BROWSE,       IDC_P1_TEMPLATE_LABEL, IDC_P1_TEMPLATE_CSV,
                                 IDC_P1_TEMPLATE_TXT, IDC_P1_GROUP,          IDC_P1_ADD_GROUP};
const int kSourcePickers[] = {IDC_P1_OUTLOOK_BROWSE, IDC_P1_FOXMAIL_BROWSE, IDC_P1_VCARD_BROWSE};

// The text of a control, or an empty string when the page has no control with that id.
std::wstring TextOf(CWnd* page, int id)
{
    CString text;
    if (CWnd* w = page->GetDlgItem(id))
        w->GetWindowText(text);
    return std::wstring(text.GetString());
}

} // namespace

BOOL CEduceLMPage1::OnInitDialog()
{
    CEduceLMPageBase::OnInitDialog();
    m_cbGroups.SubclassDlgItem(IDC_P1_GROUP, this);
    for (auto [link, id] : {std::pair{&m_linkCsv, IDC_P1_TEMPLATE_CSV}, std::pair{&m_linkTxt, IDC_P1_TEMPLATE_TXT},
                            std::pair{&m_linkAddGroup, IDC_P1_ADD_GROUP}}) {
        link->SubclassDlgItem(id, this);
        // The link draws only the text given to it, never the template's caption on its own.
        CString caption;
        link->GetWindowText(caption);
        link->InitHyplink();
        link->SetWindowTextEx(caption);
        link->EnableBkgndModeTrans(TRUE);
    }
    m_linkCsv.SetUnderline(1);
    m_linkTxt.SetUnderline(1);
    // CheckRadioButton clears the buttons in the id range from its first to its second argument
    // and sets the third, so the ids of each pair must stay next to each other.
    CheckRadioButton(IDC_P1_FROM_FILE, IDC_P1_FROM_MAIL, IDC_P1_FROM_FILE);
    CheckRadioButton(IDC_P1_SKIP_DUPS, IDC_P1_OVERWRITE, IDC_P1_SKIP_DUPS);

    // What the desktop offers: Outlook data files only through readpst; Foxmail's folder is
    // asked for when no Wine installation can hold it.
    if (!m_desktop.readpstFound) {
        GetDlgItem(IDC_P1_OUTLOOK_PATH)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_P1_OUTLOOK_BROWSE)->ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_P1_OUTLOOK_TIP, L"未找到 readpst（pst-utils），无法读取 Outlook 数据文件");
    } else {
        GetDlgItem(IDC_P1_OUTLOOK_TIP)->ShowWindow(SW_HIDE);
    }
    if (m_desktop.wineFound) {
        GetDlgItem(IDC_P1_FOXMAIL_PATH)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_P1_FOXMAIL_BROWSE)->ShowWindow(SW_HIDE);
    }

    if (!m_pTemplateStore) {
        IUnknown* unk = nullptr;
        // If the store cannot be created or lacks the interface, m_pTemplateStore stays null and
        // SaveTemplate downloads nothing; the rest of the page works without it.
        if (SUCCEEDED(CoCreateInstance(CLSID_DLTemplateStore, nullptr, CLSCTX_ALL, IID_IUnknown,
                                       reinterpret_cast<void**>(&unk))) && unk) {
            OleRun(unk);
            unk->QueryInterface(__uuidof(IDLTemplateStore), reinterpret_cast<void**>(&m_pTemplateStore));
            // Drops only the reference from CoCreateInstance; m_pTemplateStore keeps the one that
            // QueryInterface gave it.
            unk->Release();
        }
    }
    FillGroupList();
    // Matches neither mode, so the SwitchMode call below does not return early and sets up the
    // controls for the first time.
    m_bFileMode = -1;
    SwitchMode(IsDlgButtonChecked(IDC_P1_FROM_FILE) == BST_CHECKED);
    return TRUE;
}

void CEduceLMPage1::FillGroupList()
{
    if (!m_cbGroups.GetSafeHwnd())
        return;
    m_cbGroups.ResetData();
    bool friends = false;
    // Without a group source the list is left empty, and the box shows the request to pick a
    // group.
    std::vector<ImportGroup> groups = m_groupSource ? m_groupSource() : std::vector<ImportGroup>{};
    for (const auto& g : groups) {
        CString name(g.name.c_str());
        // The groups for strangers and for blocked contacts are not offered as targets for an
        // import.
        if (name.CompareNoCase(L"陌生人") == 0 || name.CompareNoCase(L"黑名单") == 0)
            continue;
        if (g.name == L"我的好友")
            friends = true;
        // The group's server id travels as the item's data; ReadChoice reads it back as groupId.
        m_cbGroups.AddItemIntoList(g.serverId, name, 0);
    }
    // Item 0 is the selected item whatever the shown text says.
    m_cbGroups.SetCurrentSelItem(0);
    m_cbGroups.SetWindowTextW(friends ? L"我的好友" : L"请选择一个分组导入");
}

void CEduceLMPage1::OnModeClicked()
{
    SwitchMode(IsDlgButtonChecked(IDC_P1_FROM_FILE) == BST_CHECKED);
}

void CEduceLMPage1::SwitchMode(int fromFile)
{
    // Clicking the mode that is already chosen changes nothing; going on would empty the file path
    // and reset the user's ticks.
    if (fromFile == m_bFileMode)
        return;
    m_bFileMode = fromFile;
    for (int id : kFileModeControls)
        GetDlgItem(id)->EnableWindow(fromFile);
    for (int id : kSourceBoxes) {
        // Outlook files can only be read through readpst, so its box stays disabled and unticked
        // without that program, whatever the mode.
        bool usable = !(id == IDC_P1_OUTLOOK && !m_desktop.readpstFound);
        GetDlgItem(id)->EnableWindow(!fromFile && usable);
        // A source that reads a chosen file or folder is ticked only once one is chosen:
        // ticked without it, it could only give nothing.
        CheckDlgButton(id, !fromFile && usable && SourceReady(id) ? BST_CHECKED : BST_UNCHECKED);
    }
    for (int id : kSourcePickers)
        GetDlgItem(id)->EnableWindow(!fromFile);
    SetDlgItemText(IDC_P1_PATH, L"");
    for (int id : {IDC_P1_TEMPLATE_LABEL, IDC_P1_TEMPLATE_CSV, IDC_P1_TEMPLATE_TXT, IDC_P1_ADD_GROUP})
        GetDlgItem(id)->Invalidate();
}

// Tells whether a source has what it needs to be ticked. Foxmail is ready with a Wine installation
// or a chosen folder, Outlook and vCard need a path, and the address books need nothing.
bool CEduceLMPage1::SourceReady(int box)
{
    switch (box) {
    case IDC_P1_OUTLOOK: return !TextOf(this, IDC_P1_OUTLOOK_PATH).empty();
    case IDC_P1_FOXMAIL: return m_desktop.wineFound || !TextOf(this, IDC_P1_FOXMAIL_PATH).empty();
    case IDC_P1_VCARD: return !TextOf(this, IDC_P1_VCARD_PATH).empty();
    default: return true;
    }
}

void CEduceLMPage1::SourceChosen(int pathEdit, int box, const std::wstring& path)
{
    // An empty path means that the chooser was cancelled; the earlier path and tick stay.
    if (path.empty())
        return;
    SetDlgItemText(pathEdit, path.c_str());
    if (GetDlgItem(box)->IsWindowEnabled() && IsDlgButtonChecked(box) != BST_CHECKED) {
        // Setting a tick from code sends no click message, so OnTicksChanged is called by hand to
        // bring the next button up to date.
        CheckDlgButton(box, BST_CHECKED);
        OnTicksChanged();
    }
}

void CEduceLMPage1::OnTicksChanged()
{
    bool any = false;
    for (int id : kSourceBoxes)
        any = any || IsDlgButtonChecked(id) == BST_CHECKED;
    // In mail mode the wizard can go on with at least one ticked source.
    NotifyNext(any);
}

// Returns the chosen path, or an empty string on cancel. Kind 0 is the contact file, 1 the Outlook
// data file, 2 the Foxmail folder and 3 a vCard file or folder. A chooser set from outside
// replaces these dialogs altogether.
std::wstring CEduceLMPage1::Choose(int kind)
{
    if (m_chooser)
        return m_chooser(kind);
    if (kind == 2 || kind == 3) {
        // vCards come one file or a whole folder of them: one chooser takes either.
        BROWSEINFOW bi;
        bi.hwndOwner = m_hWnd;
        bi.lpszTitle = kind == 2 ? L"Foxmail 通讯录" : L"vCard 文件或文件夹";
        bi.ulFlags = kind == 2 ? BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE : BIF_BROWSEINCLUDEFILES | BIF_NEWDIALOGSTYLE;
        std::wstring path;
        // The item list belongs to the caller and is freed below. An item that is no file-system
        // object has no path, so the result stays empty as it does on cancel.
        if (PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi)) {
            wchar_t buffer[MAX_PATH] = {};
            if (SHGetPathFromIDListW(pidl, buffer))
                path = buffer;
            CoTaskMemFree(pidl);
        }
        return path;
    }
    const wchar_t* ext = kind == 1 ? L"pst" : L"csv";
    // Pairs of label and pattern, separated by bars and closed by a double bar, as the MFC file
    // dialog expects.
    const wchar_t* filter = kind == 1 ? L"(*.pst)|*.pst|(*.ost)|*.ost||" : L"(*.csv)|*.csv|(*.txt)|*.txt||";
    CFileDialog dlg(TRUE, ext, nullptr, OFN_FILEMUSTEXIST, filter, this);
    if (dlg.DoModal() != IDOK)
        return {};
    return std::wstring(dlg.GetPathName().GetString());
}

void CEduceLMPage1::OnBrowse()
{
    std::wstring path = Choose(0);
    if (!path.empty())
        SetDlgItemText(IDC_P1_PATH, path.c_str());
    PostMessage(WM_PAINT);
}

void CEduceLMPage1::OnBrowseOutlook()
{
    SourceChosen(IDC_P1_OUTLOOK_PATH, IDC_P1_OUTLOOK, Choose(1));
}

void CEduceLMPage1::OnBrowseFoxmail()
{
    SourceChosen(IDC_P1_FOXMAIL_PATH, IDC_P1_FOXMAIL, Choose(2));
}

void CEduceLMPage1::OnBrowseVCard()
{
    SourceChosen(IDC_P1_VCARD_PATH, IDC_P1_VCARD, Choose(3));
}

void CEduceLMPage1::SaveTemplate(bool csv)
{
    CFileDialog dlg(FALSE, csv ? L"csv" : L"txt", nullptr,
                    OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT,
                    csv ? L"(*.csv)|*.csv||" : L"(*.txt)|*.txt||", this);
    if (dlg.DoModal() != IDOK || !m_pTemplateStore)
        return;
    // The file name is appended to the base address given to the constructor, so that address must
    // come without a trailing slash.
    std::wstring url = m_strTemplateUrl + (csv ? L"/addressbook.csv" : L"/addressbook.txt");
    BSTR bstrUrl = SysAllocString(url.c_str());
    BSTR bstrPath = SysAllocString(dlg.GetPathName().GetString());
    m_pTemplateStore->DownloadFile(csv ? eImportLinkmanCsv : eImportLinkmanTxt, bstrUrl, bstrPath);
    // Input strings of a COM call remain the caller's, so both are freed here once the call has
    // returned.
    SysFreeString(bstrUrl);
    SysFreeString(bstrPath);
}

void CEduceLMPage1::OnGroupDrop()
{
    m_cbGroups.PopDropDowList();
}

void CEduceLMPage1::OnAddGroup()
{
    if (!m_addGroup)
        return;
    std::wstring name = m_addGroup();
    // An empty name means that nothing was added, and the text shown in the box stays as it was.
    if (!name.empty())
        m_cbGroups.SetWindowTextW(name.c_str());
}

// Reads the widgets into a plain copy, so it belongs on the UI thread. OnNext stores the result
// for the worker, which does not look at this page itself.
SourceChoice CEduceLMPage1::ReadChoice()
{
    SourceChoice c;
    c.importFromFile = IsDlgButtonChecked(IDC_P1_FROM_FILE) == BST_CHECKED;
    c.filePath = TextOf(this, IDC_P1_PATH);
    c.outlook = IsDlgButtonChecked(IDC_P1_OUTLOOK) == BST_CHECKED;
    c.addressBook = IsDlgButtonChecked(IDC_P1_ADDRESS_BOOK) == BST_CHECKED;
    c.foxmail = IsDlgButtonChecked(IDC_P1_FOXMAIL) == BST_CHECKED;
    c.vcard = IsDlgButtonChecked(IDC_P1_VCARD) == BST_CHECKED;
    c.outlookPath = TextOf(this, IDC_P1_OUTLOOK_PATH);
    // With Wine found the folder field is hidden, so the path is left empty and the Foxmail reader
    // is started without a file name.
    if (!m_desktop.wineFound)
        c.foxmailPath = TextOf(this, IDC_P1_FOXMAIL_PATH);
    c.vcardPath = TextOf(this, IDC_P1_VCARD_PATH);
    c.groupId = m_cbGroups.GetSafeHwnd() ? m_cbGroups.GetCurrentSelItemData() : 0;
    c.skipDuplicates = IsDlgButtonChecked(IDC_P1_SKIP_DUPS) == BST_CHECKED;
    return c;
}

// --- page 2 --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEduceLMPage2, CEduceLMPageBase)
    ON_MESSAGE(WM_XLIST_COMBO_DONE, OnComboDone)
END_MESSAGE_MAP()

BOOL CEduceLMPage2::OnInitDialog()
{
    CEduceLMPageBase::OnInitDialog();
    m_list.SubclassDlgItem(IDC_P2_LIST, this);
    m_list.SetHeaderHeight(2.0f);
    m_list.SetRowHeigt(25);
    m_list.InsertColumn(0, L"导入文件字段", LVCFMT_LEFT, 240);
    m_list.InsertColumn(1, L"Velmor通讯录字段", LVCFMT_LEFT, 240);
    m_list.ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.EnableToolTips(TRUE);
    CSkinResourceManager::SkinControl(9, &m_list);

    m_chkSkipFirst.SubclassDlgItem(IDC_P2_SKIP_FIRST, this);
    m_chkSkipFirst.SetTransBkgndMode(1);
    // Ticked to begin with, which matches the 1 that SkipFirstRow returns while the box does not
    // exist yet.
    m_chkSkipFirst.SetCheck(1);
    m_chkSkipFirst.SetTextColor(RGB(255, 0, 0));
    CSkinResourceManager::SkinControl(3, &m_chkSkipFirst);

    m_stHint.SubclassDlgItem(IDC_P2_HINT, this);
    m_stHint.SetBkgndModeTrans(TRUE);
    return TRUE;
}

void CEduceLMPage2::Clear()
{
    if (m_list.GetSafeHwnd())
        m_list.DeleteAllItems();
    // Runs parallel to the list rows; clearing one without the other would pair rows with the
    // wrong file columns.
    m_rowColumns.clear();
}

// Appends one row for each file column: its first value on the left and a drop-down with the field
// names on the right. Call Clear first, because ReadMapping matches list row i with entry i of
// m_rowColumns.
void CEduceLMPage2::ApplyFill(const std::vector<educe::MappingRow>& rows)
{
    if (!m_list.GetSafeHwnd())
        return;
    for (const auto& r : rows) {
        int row = m_list.GetItemCount();
        m_list.InsertItem(row, r.firstValue.c_str());
        auto* choices = new CStringArray;
        for (int k = 0; k < educe::kColumnCount; ++k)
            choices->Add(educe::ColumnName(k));
        // The blank entry lets the user leave a column out; OnComboDone trims it to nothing and
        // does not count it.
        choices->Add(L" ");
        m_list.SetComboBox(row, 1, TRUE, choices, 100, r.initialChoice, FALSE);
        m_list.SetItemText(row, 1, CString(r.initialChoice == educe::kNoField ? L" " : educe::ColumnName(r.initialChoice)));
        m_rowColumns.push_back(r.column);
    }
}

std::vector<educe::ColumnMapping> CEduceLMPage2::ReadMapping()
{
    std::vector<educe::ColumnMapping> mapping;
    // Stops at the shorter of the list and m_rowColumns, and gives an empty mapping while the list
    // has no window, as when the wizard reads the pages early.
    for (int row = 0; m_list.GetSafeHwnd() && row < m_list.GetItemCount() && row < int(m_rowColumns.size()); ++row) {
        CString text = m_list.GetItemText(row, 1).Left(30);
        // The field is handed over by the name shown in the cell, not by its index in the
        // drop-down.
        mapping.push_back({m_rowColumns[size_t(row)], std::wstring(text.GetString())});
    }
    return mapping;
}

int CEduceLMPage2::SkipFirstRow()
{
    return m_chkSkipFirst.GetSafeHwnd() ? (m_chkSkipFirst.GetCheck() ? 1 : 0) : 1;
}

LRESULT CEduceLMPage2::OnComboDone(WPARAM, LPARAM)
{
    // At least one column must be paired with a field before the wizard may go on; a mapping of
    // blanks alone switches the next button off.
    bool any = false;
    for (const auto& m : ReadMapping()) {
        CString t(m.fieldName.c_str());
        any = any || !t.Trim().IsEmpty();
    }
    NotifyNext(any);
    return 0;
}

// --- page 3 --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEduceLMPage3, CEduceLMPageBase)
    ON_MESSAGE(WM_XLIST_CELL_HOVER, OnCellHover)
    ON_MESSAGE(WM_XLIST_CHECK_CLICKED, OnCheckClicked)
    ON_MESSAGE(WM_XLIST_EDIT_DONE, OnEditDone)
END_MESSAGE_MAP()

namespace {

const wchar_t* const kPage3Headings[kPage3Columns] = {
    L"序号", L"组名", L"姓名", L"性别", L"移动电话", L"办公电话", L"家庭电话", L"其他电话", L"QQ", L"MSN", L"SKYPE", L"飞信",
    L"企业邮箱", L"私人邮箱", L"生日", L"家庭住址", L"家庭邮编", L"公司", L"行业", L"公司地址", L"公司邮编", L"部门", L"职务", L"备注",
};

int HeadingWidth(int column)
{
    switch (column) {
    case 0:
    case 1:
    case 2: return 60;
    case 3: return 80;
    default: return 130;
    }
}

constexpr COLORREF kBadText = RGB(0, 0, 0);
constexpr COLORREF kBadBack = RGB(255, 0, 0);
constexpr COLORREF kGoodBack = RGB(255, 255, 255);

// Decides whether a row is listed on page 3. Check state 1 is enough by itself, states 0 and 2
// count only together with upload state 3, and an unticked row is listed in any state. A row with
// states 2 and 0 that is ticked is therefore left out, while one with 2 and 3 appears.
bool NeedsCorrection(const Node* n, int importFromFile, int skipFirstRow)
{
    // The first row is passed over only in a file import that skips it; in a mail import it is an
    // ordinary contact.
    if (n->bFirst && importFromFile && skipFirstRow)
        return false;
    return (n->nCheckState == 0 && n->nUploadState == 3) || n->nCheckState == 1 ||
           (n->nCheckState == 2 && n->nUploadState == 3) || !n->bImport;
}

void TrimField(std::string& s)
{
    // "  Li \r\n" gives b = 2 and e = 3, so two characters are kept. A field of blanks alone has
    // no such position and becomes empty.
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

void CCorrectionList::WriteBack(int row, int column, const CString& text)
{
    // The cell keeps more than it shows, so that an over-long entry is refused rather than
    // cut and accepted.
    SetItemText(row, column, text, kMaxEdited);
}

BOOL CEduceLMPage3::OnInitDialog()
{
    CEduceLMPageBase::OnInitDialog();
    m_stTip.SubclassDlgItem(IDC_P3_TIP, this);
    m_stTip.SetBkgndModeTrans(TRUE);
    m_stTip.SetTextColor(RGB(255, 0, 0));
    m_list.SubclassDlgItem(IDC_P3_LIST, this);
    m_list.SetHeaderHeight(2.0f);
    m_list.SetRowHeigt(25);
    for (int c = 0; c < kPage3Columns; ++c)
        m_list.InsertColumn(c, kPage3Headings[c], LVCFMT_LEFT, HeadingWidth(c));
    m_list.ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.EnableToolTips(TRUE);
    m_list.SetHeaderCheckedState(0, 1);
    CSkinResourceManager::SkinControl(9, &m_list);
    m_stNote.SubclassDlgItem(IDC_P3_NOTE, this);
    m_stNote.SetBkgndModeTrans(TRUE);
    m_stNote.SetTextColor(RGB(255, 0, 0));
    return TRUE;
}

// Builds the rows to correct as plain data, so it may run on the worker. It writes to the nodes as
// well: the trimmed fields and nRowId. Raising stop ends it at the next node, with the rows
// gathered so far.
std::vector<CorrectionRow> CEduceLMPage3::PrepareFill(Node* head, int importFromFile, int skipFirstRow,
                                                      const std::atomic<int>& stop, const educe::Sleeper& pause)
{
    std::vector<CorrectionRow> rows;
    for (Node* n = head; n && !stop.load(); n = n->pNext) {
        // Unlisted nodes keep -1, which matches no list row. If the first and third of three nodes
        // are listed, their ids become 0 and 1 and the cells read "---1" and "---2".
        n->nRowId = -1;
        if (!n->pInfo || !NeedsCorrection(n, importFromFile, skipFirstRow))
            continue;
        CorrectionRow row;
        row.node = n;
        n->nRowId = int32_t(rows.size());
        row.checked = n->bImport ? 1 : 0;
        row.cells[0] = L"---" + std::to_wstring(rows.size() + 1);
        email_info& info = *n->pInfo;
        for (auto field : {&email_info::strName, &email_info::strSex, &email_info::strBirthday})
            TrimField(info.*field);
        // Column 0 holds the running number, so field k is shown in column k + 1, and trimming
        // starts with column 16. The numbers and mail addresses before it are left as they were
        // read.
        for (int k = 15; k < educe::kColumnCount; ++k)
            TrimField(info.*educe::ColumnField(k));
        for (int c = 1; c < kPage3Columns; ++c) {
            const std::string& value = info.*educe::ColumnField(c - 1);
            // Only the shown text is cut to the cell's limit; the rule on the next line judges the
            // full value.
            row.cells[c] = vl::Utf8ToWide(value).substr(0, CXListCore::kMaxText);
            row.tips[c] = educe::FillRuleMessage(c, value, pause);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void CEduceLMPage3::Clear()
{
    if (m_list.GetSafeHwnd())
        m_list.DeleteAllItems();
}

// Runs on the UI thread. Rows are appended, and NodeOfRow later compares the list position with
// nRowId, so the list must have been cleared and the rows must come in the order PrepareFill gave
// them.
void CEduceLMPage3::ApplyFill(const std::vector<CorrectionRow>& rows)
{
    if (!m_list.GetSafeHwnd())
        return;
    for (const auto& r : rows) {
        if (r.node->nRowId < 0)
            continue;
        int row = m_list.GetItemCount();
        m_list.InsertItem(row, r.cells[0].c_str());
        m_list.SetCheckbox(row, 0, r.checked);
        for (int c = 1; c < kPage3Columns; ++c) {
            m_list.SetItemText(row, c, CString(r.cells[c].c_str()));
            if (!r.tips[c].empty())
                MarkCell(row, c, true, r.tips[c]);
        }
    }
}

// Colours a cell by its verdict and replaces its tip; an empty tip removes the old one. A bad cell
// becomes editable only where its column has a field that can be written back.
void CEduceLMPage3::MarkCell(int row, int column, bool bad, const std::wstring& tip)
{
    m_list.SetItemColors(row, column, kBadText, bad ? kBadBack : kGoodBack);
    if (bad && educe::EditField(column))
        m_list.SetEdit(row, column);
    m_list.SetItemToolTipText(row, column, tip.c_str());
    m_list.UpdateSubItem(row, column);
}

// Follows the wizard's current head on each call, so it does not hold on to a replaced list.
// Returns null before SetRows, for an empty list and for a row that no node carries.
Node* CEduceLMPage3::NodeOfRow(int row)
{
    for (Node* n = m_ppHead ? *m_ppHead : nullptr; n; n = n->pNext)
        if (n->nRowId == row)
            return n;
    return nullptr;
}

LRESULT CEduceLMPage3::OnCellHover(WPARAM wParam, LPARAM)
{
    // The row is in the low word and the column in the high word: 0x00020005 means row 5, column
    // 2.
    int row = LOWORD(wParam), column = HIWORD(wParam);
    m_stTip.SetWindowText(m_list.GetItemToolTipText(row, column));
    return 0;
}

LRESULT CEduceLMPage3::OnCheckClicked(WPARAM wParam, LPARAM lParam)
{
    // The tick is written straight into the shared node; the next button then depends on whether
    // at least one listed row is still ticked.
    if (Node* n = NodeOfRow(LOWORD(wParam)))
        n->bImport = lParam ? 1 : 0;
    NotifyNext(m_list.CountCheckedItems(0) > 0);
    return 0;
}

// Checks a finished edit and stores it in the node as UTF-8 only if it passes. The rule depends on
// the column: the name, numbers and mail addresses, then the rest. Clearing both states marks the
// row as corrected, so the next step checks and uploads it again.
LRESULT CEduceLMPage3::OnEditDone(WPARAM wParam, LPARAM)
{
    using namespace educe;
    int row = LOWORD(wParam), column = HIWORD(wParam);
    Node* n = NodeOfRow(row);
    auto field = EditField(column);
    if (!n || !n->pInfo || !field)
        return 0;
    CString text = m_list.GetItemText(row, column);
    if (column == kColName) {
        std::wstring message = EditRuleMessage(column, text.GetString());
        // A refused name leaves the node and its states alone; the reason goes to the cell's tip
        // and to the line of text on the page.
        if (!message.empty()) {
            m_list.SetItemToolTipText(row, column, message.c_str());
            m_stTip.SetWindowText(message.c_str());
            return 0;
        }
        n->pInfo->strName = vl::WideToUtf8(text.GetString());
        MarkCell(row, column, false, L"");
        n->nCheckState = n->nUploadState = 0;
        NotifyNext(TRUE);
        return 0;
    }
    bool phone = column >= kColMobile && column <= kColOther;
    bool mail = column == kColCompanyEmail || column == kColPrivateEmail;
    if (phone || mail) {
        bool ok = phone ? CheckPhoneCell(text.GetString()) : CheckEmailCell(text.GetString());
        if (ok)
            n->pInfo->*field = vl::WideToUtf8(text.GetString());
        // A good entry is stored even if other cells of the row are still wrong; the row as a
        // whole is judged below.
        MarkCell(row, column, !ok, L"");
        bool rowOk = !n->pInfo->strName.empty();
        // The cells are read and not the node, because a refused entry stays visible in its cell
        // while the node keeps the earlier value. With the mobile number mended and a private
        // address still wrong, the number is stored but the row's states do not change.
        for (int c : {int(kColMobile), int(kColOffice), int(kColHome), int(kColOther)})
            rowOk = rowOk && CheckPhoneCell(m_list.GetItemText(row, c).GetString());
        for (int c : {int(kColCompanyEmail), int(kColPrivateEmail)})
            rowOk = rowOk && CheckEmailCell(m_list.GetItemText(row, c).GetString());
        if (rowOk) {
            n->nCheckState = n->nUploadState = 0;
            NotifyNext(TRUE);
        }
        return 0;
    }
    text.Trim();
    // An entry that is blank after trimming is not taken over; the node keeps the value it had.
    if (text.IsEmpty())
        return 0;
    std::wstring message = EditRuleMessage(column, text.GetString());
    if (!message.empty()) {
        // The cell turns red with the reason as its tip, and the next button goes off until
        // another edit or tick switches it on.
        MarkCell(row, column, true, message);
        NotifyNext(FALSE);
        return 0;
    }
    MarkCell(row, column, false, L"");
    n->pInfo->*field = vl::WideToUtf8(text.GetString());
    n->nCheckState = n->nUploadState = 0;
    NotifyNext(TRUE);
    return 0;
}

// --- page 4 --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEduceLMPage4, CEduceLMPageBase)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CEduceLMPage4::CEduceLMPage4(CWnd* parent) : CEduceLMPageBase(IDD_EDUCE_PAGE4, parent)
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CEduceLMPage4::~CEduceLMPage4() = default;

BOOL CEduceLMPage4::OnInitDialog()
{
    CEduceLMPageBase::OnInitDialog();
    m_pPlayer = std::make_unique<CGifPalyer>();
    CRect empty(0, 0, 0, 0);
    // The animation is optional: if the player or its file fails, the page still shows its text.
    // The player starts with no size and gets its place from Layout.
    if (m_pPlayer->Create(L"", WS_CHILD | WS_VISIBLE, empty, this, IDC_P4_PLAYER)) {
        std::wstring file = vl::Utf8ToWide(vl::ProgramFolder()) + L"gif/Progress_Linking.gif";
        if (m_pPlayer->Load(file.c_str())) {
            m_pPlayer->SetBkColor(RGB(255, 255, 255));
            m_pPlayer->MoveWindow(0, 0, 0, 0);
        }
    }
    Layout();
    // Drives the moving dots behind the text, one change every half second.
    SetTimer(1, 500, nullptr);
    return TRUE;
}

void CEduceLMPage4::SetText(const CString& text)
{
    // The base text is kept apart from the shown one, so that OnTimer can go back to it after
    // adding dots. This may be called before the window exists; only the repaint depends on it.
    m_strBase = text;
    m_strShown = text;
    if (m_hWnd)
        InvalidateRect(&m_rcText, TRUE);
}

// Puts the animation just above the middle of the page and the text just below. With a client area
// of 400 by 300 and a picture of 120 by 20, the picture lies at x 140, y 130 to 150, and the text
// from y 155 to 175.
void CEduceLMPage4::Layout()
{
    if (!m_pPlayer || !m_pPlayer->GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    CSize size = m_pPlayer->GetSize();
    int middle = rc.top + rc.Height() / 2;
    int x = rc.left + (rc.Width() - size.cx) / 2;
    m_pPlayer->MoveWindow(x, middle - size.cy, size.cx, size.cy);
    m_pPlayer->ShowWindow(SW_SHOW);
    // Layout runs again with each resize, so a player that is already running is left alone, and
    // one without a picture size is not started.
    if (size.cx > 0 && size.cy > 0 && !m_pPlayer->IsPlaying())
        m_pPlayer->Play();
    m_rcText.SetRect(x, middle + 5, x + 120, middle + 25);
}

void CEduceLMPage4::OnSize(UINT type, int cx, int cy)
{
    CEduceLMPageBase::OnSize(type, cx, cy);
    Layout();
}

void CEduceLMPage4::OnTimer(UINT_PTR id)
{
    // While another page is in front nothing is counted or drawn, so the dots stand still until
    // this one shows.
    if (id != 1 || !m_hWnd || !IsWindowVisible())
        return;
    m_strShown += L".";
    ++m_nDots;
    // Three ticks add a dot each and the fourth returns to the bare text, so a full round takes
    // two seconds.
    if (m_nDots > 3) {
        m_strShown = m_strBase;
        m_nDots = 0;
    }
    CRect dirty = m_rcText;
    if (m_nDots != 0) {
        // Only the area from the newest dot onwards is repainted. With a base text 84 wide and
        // dots 4 wide, the third dot starts 92 from the left edge. A start beyond the rectangle,
        // or the return to the bare text, repaints it whole.
        int left = m_rcText.left + (m_nDots - 1) * m_cxDot + m_cxBase;
        if (left < m_rcText.right)
            dirty.left = left;
    }
    InvalidateRect(&dirty, TRUE);
}

void CEduceLMPage4::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&dc, rc);
    CPainter::PaintGradiantRect(&mem, rc, RGB(255, 255, 255), RGB(231, 245, 250), 0, 1);
    if (!m_strShown.IsEmpty()) {
        CFont* oldFont = mem.SelectObject(&m_font);
        mem.SetBkMode(TRANSPARENT);
        // Measured here because the widths hold only for the font selected just above; OnTimer
        // uses them to place the next dot.
        m_cxDot = mem.GetTextExtent(CString(L".")).cx;
        m_cxBase = mem.GetTextExtent(m_strBase).cx;
        CRect text = m_rcText;
        mem.DrawText(m_strShown, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        // The old font goes back before the memory context is destroyed, so that m_font is no
        // longer selected in it.
        mem.SelectObject(oldFont);
    }
}

void CEduceLMPage4::PostNcDestroy()
{
    // The last call for the window, so no further paint can need the picture when it is unloaded.
    if (m_pPlayer)
        m_pPlayer->UnLoad();
    CEduceLMPageBase::PostNcDestroy();
}

} // namespace contactio
