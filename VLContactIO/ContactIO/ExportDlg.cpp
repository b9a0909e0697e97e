/*
 * Runs a two-step export dialog: the user ticks fields, picks a personal group and a path, and the
 * group's contacts are written to a .csv or .txt file. m_nStep says which step is on screen;
 * OnNext and OnBack change it and post a WM_SIZE, and the layout code then shows that step's
 * controls. OnExport checks the input, then has CollectContacts turn each contact into a row
 * through CollectGroupRows and ContactToInfo. The rows wait in g_pExportList until CProfile has
 * written them, and are then freed. The contact service link has to be connected before groups can
 * be listed or contacts read.
 */
#include "ExportDlg.h"

#include "FramePaint.h"
#include "ImportText.h"
#include "SystemTipDlg.h"

#include "SkinResourceManager.h"
#include "kxhelp/PhoneHelper.h"

namespace contactio {

// Owns the rows between CollectContacts and the clean-up at the end of OnExport. Rows are released
// through CProfile::ClearListIsFull, which takes the pointer's address.
Node* g_pExportList = nullptr;

// Indexed by ExportField, so the order must match that enum exactly. InitControls binds box i to
// m_chkFields[i] and GetTickedFields reads it back as field i; two swapped entries would export
// the wrong column without any error.
const UINT kExportFieldBoxes[eExportFieldCount] = {
    IDC_EXPORT_F_GROUP, IDC_EXPORT_F_NAME, IDC_EXPORT_F_SEX, IDC_EXPORT_F_BIRTHDAY,
    IDC_EXPORT_F_MOBILE, IDC_EXPORT_F_OFFICE, IDC_EXPORT_F_HOME, IDC_EXPORT_F_OTHER,
    IDC_EXPORT_F_QQ, IDC_EXPORT_F_MSN, IDC_EXPORT_F_SKYPE, IDC_EXPORT_F_FETION,
    IDC_EXPORT_F_HOMEADDRESS, IDC_EXPORT_F_HOMEPOSTCODE, IDC_EXPORT_F_PRIVATEMAIL, IDC_EXPORT_F_COMPANYMAIL,
    IDC_EXPORT_F_COMPANY, IDC_EXPORT_F_COMPANYADDRESS, IDC_EXPORT_F_DEPARTMENT, IDC_EXPORT_F_INDUSTRY,
    IDC_EXPORT_F_TITLE, IDC_EXPORT_F_COMPANYPOSTCODE, IDC_EXPORT_F_REMARK,
};

namespace {

// The field boxes on the lines of step 0, four columns each.
constexpr int kFieldLines[6][4] = {
    {eExportGroup, eExportName, eExportSex, eExportBirthday},
    {eExportMobile, eExportOffice, eExportHome, eExportOther},
    {eExportQQ, eExportMSN, eExportSkype, eExportFetion},
    {eExportHomeAddress, eExportHomePostcode, eExportPrivateMail, eExportCompanyMail},
    {eExportCompany, eExportCompanyAddress, eExportDepartment, eExportIndustry},
    {eExportTitle, eExportCompanyPostcode, eExportRemark, -1},
};
// Offsets from the top of the client area. The first line is 30 high and ends at 95, the others
// are 20 high, so a gap of 5 is left before each following line.
constexpr int kFieldLineY[6] = {65, 100, 125, 150, 175, 200};
constexpr int kFieldLineHeight[6] = {30, 20, 20, 20, 20, 20};
// OnCtlColor uses this both for the brush and for the text background; the two must agree or the
// text would stand in a box of another colour.
constexpr COLORREF kStaticBkgnd = RGB(248, 252, 253);

// Trailing commas off, then every comma full-width, so the file's separators stay intact.
std::string ExportText(std::wstring text)
{
    // Only half-width commas at the very end are dropped; those inside are kept in full-width
    // form. "a,b,," becomes "a,b" here and "a，b" after the replacement.
    while (!text.empty() && text.back() == L',')
        text.pop_back();
    ReplaceAllW(text, L",", L"，");
    return Narrow(text);
}

// Joins the numbers of one type in array order. The separator ",|" passes through ExportText as
// well, so numbers A and B come out as "A，|B"; the import side's SplitPhoneCell is declared to
// drop a comma of either width before a "|". A null array or no number of that type gives an empty
// text.
std::string JoinPhones(const _structVLLM_PHONEINFO_ARRAY* arr, BYTE type)
{
    std::wstring joined;
    bool first = true;
    for (INT i = 0; arr && i < arr->nPhoneCount; ++i) {
        const auto& p = arr->pPhone[i];
        if (p.Type != type)
            continue;
        // A string_view must not be built from a null pointer, so a missing part of the number
        // becomes an empty view.
        auto t = [](LPCWSTR s) { return s ? std::wstring_view(s) : std::wstring_view(); };
        std::wstring shown;
        CPhoneHelper::ShowPhoneNumber(t(p.CountryCode), t(p.AreaCode), t(p.PhoneNumber), t(p.Extension), p.Type,
            shown, eToExportDlg);
        if (!first)
            joined += L",|";
        joined += shown;
        first = false;
    }
    return ExportText(joined);
}

// The IM and e-mail arrays have the same shape but different member names, so the count, the items
// and the text are passed as pointers to members and one loop serves both.
template <class Array, class Item>
std::string JoinTexts(const Array* arr, INT Array::*count, Item* Array::*items, LPWSTR Item::*text, BYTE type)
{
    std::wstring joined;
    bool first = true;
    for (INT i = 0; arr && i < arr->*count; ++i) {
        const Item& item = (arr->*items)[i];
        if (item.Type != type)
            continue;
        if (!first)
            joined += L"|";
        // An entry of the right type without text still takes its place: "a", null and "b" give
        // "a||b".
        joined += item.*text ? item.*text : L"";
        first = false;
    }
    return ExportText(joined);
}

} // namespace

BEGIN_MESSAGE_MAP(CExportDlg, CDialog)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_EXPORT_GROUP, OnGroupList)
    ON_BN_CLICKED(IDC_EXPORT_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_EXPORT_NEXT, OnNext)
    ON_BN_CLICKED(IDC_EXPORT_BACK, OnBack)
    ON_BN_CLICKED(IDC_EXPORT_ALL, OnSelectAll)
    ON_BN_CLICKED(IDC_EXPORT_EXPORT, OnExportButton)
    ON_BN_CLICKED(IDC_EXPORT_CANCEL, OnCancelButton)
END_MESSAGE_MAP()

CExportDlg::CExportDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

CExportDlg::~CExportDlg() = default;

// Enter, Escape and Space stop here. Returning TRUE keeps the key from being translated and
// dispatched, so neither the dialog's default-button and cancel handling nor the focused control
// receives it.
BOOL CExportDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_SPACE))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CExportDlg::OnDestroy()
{
    CDialog::OnDestroy();
    m_link.Disconnect();
}

// The order matters: FillGroupList needs the service obtained by Connect and the combo box bound
// by InitControls, and LayoutControls does nothing until the buttons are bound. Without a
// connection, DoModal returns -1.
BOOL CExportDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The dialog exists only with its contact service and that service's answers.
    if (!m_link.Connect(this)) {
        EndDialog(-1);
        return FALSE;
    }
    InitControls();
    LayoutControls();
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    FillGroupList();
    CenterWindow(GetDesktopWindow());
    ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    // The focus starts on Next: the field boxes are owner-drawn buttons, and the first of
    // them would otherwise be taken for the default push button.
    m_btnNext.SetFocus();
    // FALSE tells Windows that the focus has been set here; TRUE would move it to the first
    // control in tab order.
    return FALSE;
}

// Attaches the member objects to the windows made from the dialog template. A control must be
// attached before it is skinned, moved or read, so a new control belongs here as well as in
// LayoutControls.
void CExportDlg::InitControls()
{
    m_btnNext.SubclassDlgItem(IDC_EXPORT_NEXT, this);
    m_btnBack.SubclassDlgItem(IDC_EXPORT_BACK, this);
    m_btnExport.SubclassDlgItem(IDC_EXPORT_EXPORT, this);
    m_btnCancel.SubclassDlgItem(IDC_EXPORT_CANCEL, this);
    for (CButtonEx* b : {&m_btnNext, &m_btnBack, &m_btnExport, &m_btnCancel}) {
        b->SetBkgndColor(kDialogButtonColor);
        CSkinResourceManager::SkinControl(eSRT_Button, b);
    }
    m_btnBrowse.SubclassDlgItem(IDC_EXPORT_BROWSE, this);
    CSkinResourceManager::SkinControl(eSRT_Button, &m_btnBrowse);
    m_stcFields.SubclassDlgItem(IDC_EXPORT_FIELDS_LABEL, this);
    m_stcGroup.SubclassDlgItem(IDC_EXPORT_GROUP_LABEL, this);
    m_stcPath.SubclassDlgItem(IDC_EXPORT_PATH_LABEL, this);
    for (CStaticEx* s : {&m_stcFields, &m_stcGroup, &m_stcPath})
        s->SetBkgndModeTrans(TRUE);
    m_cmbGroup.SubclassDlgItem(IDC_EXPORT_GROUP, this);
    m_edtPath.SubclassDlgItem(IDC_EXPORT_PATH, this);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtPath);
    for (int i = 0; i < eExportFieldCount; ++i) {
        m_chkFields[i].SubclassDlgItem(kExportFieldBoxes[i], this);
        m_chkFields[i].SetTransBkgndMode(1);
        CSkinResourceManager::SkinControl(eSRT_CheckBox, &m_chkFields[i]);
    }
    m_chkAll.SubclassDlgItem(IDC_EXPORT_ALL, this);
    m_chkAll.SetTransBkgndMode(1);
    CSkinResourceManager::SkinControl(eSRT_CheckBox, &m_chkAll);
}

// Places and shows the controls of the current step and hides the others, all from m_nStep and the
// client rectangle. It can be called at any time and any number of times.
void CExportDlg::LayoutControls()
{
    // WM_SIZE can arrive while the window is still being created, before InitControls has run;
    // moving unattached controls would fail then.
    if (!m_btnCancel.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    auto place = [](CWnd& w, int x, int y, int cx, int cy, bool show) {
        w.MoveWindow(x, y, cx, cy);
        w.ShowWindow(show ? SW_SHOW : SW_HIDE);
    };
    const bool fields = m_nStep == 0;
    place(m_stcFields, r.left + 30, r.top + 35, 80, 20, fields);
    constexpr int columns[4] = {40, 130, 220, 310};
    // The table has 24 cells for 23 fields; the -1 in the last one is skipped, as it must not be
    // used as an index into m_chkFields.
    for (int line = 0; line < 6; ++line)
        for (int col = 0; col < 4; ++col)
            if (kFieldLines[line][col] >= 0)
                place(m_chkFields[kFieldLines[line][col]], r.left + columns[col], r.top + kFieldLineY[line], 70,
                    kFieldLineHeight[line], fields);
    place(m_chkAll, r.left + 310, r.top + 250, 130, 60, fields);

    place(m_stcGroup, r.left + 60, r.top + 46, 80, 20, !fields);
    place(m_cmbGroup, r.left + 145, r.top + 46, 100, 20, !fields);
    place(m_stcPath, r.left + 60, r.top + 76, 80, 20, !fields);
    place(m_edtPath, r.left + 145, r.top + 71, 200, 20, !fields);
    place(m_btnBrowse, r.left + 350, r.top + 69, 70, 22, !fields);

    // The buttons are 72 wide with gaps of 5, counted from the right edge. On step 0 Next spans
    // right-159 to right-87 and Cancel starts at right-82; on step 1 Back, Export and Cancel start
    // at right-231, right-154 and right-77.
    const int y = r.bottom - 24;
    if (fields) {
        place(m_btnNext, r.right - 159, y, 72, 22, true);
        place(m_btnCancel, r.right - 82, y, 72, 22, true);
        m_btnBack.ShowWindow(SW_HIDE);
        m_btnExport.ShowWindow(SW_HIDE);
    } else {
        m_btnNext.ShowWindow(SW_HIDE);
        place(m_btnBack, r.right - 231, y, 72, 22, true);
        place(m_btnExport, r.right - 154, y, 72, 22, true);
        place(m_btnCancel, r.right - 77, y, 72, 22, true);
    }
    // Moving the children does not repaint the frame behind them, so the whole client area is
    // marked for OnPaint.
    Invalidate();
}

// The sizes passed in may be 0, since OnNext and OnBack post this message with an empty lParam.
// LayoutControls therefore reads the client rectangle itself.
void CExportDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

// Claims the background as erased, which avoids flicker; the painting is left to OnPaint.
BOOL CExportDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CExportDlg::OnPaint()
{
    CPaintDC dc(this);
    PaintImportFrame(this, &dc);
}

// The brush is made on first use and kept in a member, because Windows goes on using the returned
// handle after this call; a local brush would be destroyed too early.
HBRUSH CExportDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (nCtlColor == CTLCOLOR_STATIC) {
        if (!m_brStatic.GetSafeHandle())
            m_brStatic.CreateSolidBrush(kStaticBkgnd);
        pDC->SetBkColor(kStaticBkgnd);
        return HBRUSH(m_brStatic.GetSafeHandle());
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CExportDlg::OnGroupList()
{
    m_cmbGroup.PopDropDowList();
}

void CExportDlg::OnBrowse()
{
    // Windows ignores "the file must exist" in a save dialog; it is left out so a new file
    // can be named.
    CFileDialog dlg(FALSE, L"csv", L"", OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER,
        L"(*.csv)|*.csv|(*.txt)|*.txt||", this);
    // The chosen path goes only into the edit box. OnExport reads it from there, so typed and
    // browsed paths go through the same checks.
    if (dlg.DoModal() == IDOK)
        m_edtPath.SetWindowText(dlg.GetPathName());
}

// Posting WM_SIZE leads through OnSize to LayoutControls, which swaps the visible controls once
// this click has been handled. Ticks, group and path stay in their controls when the user moves
// between the steps.
void CExportDlg::OnNext()
{
    if (m_nStep == 0) {
        m_nStep = 1;
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    }
}

void CExportDlg::OnBack()
{
    if (m_nStep == 1) {
        m_nStep = 0;
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    }
}

// Copies the state of the "all" box to the field boxes, so clearing it clears them too. It works
// one way: changing a single field box does not touch the "all" box.
void CExportDlg::OnSelectAll()
{
    const int check = m_chkAll.GetCheck();
    for (auto& box : m_chkFields)
        box.SetCheck(check);
}

void CExportDlg::OnExportButton()
{
    OnExport();
}

void CExportDlg::OnCancelButton()
{
    CDialog::OnOK();
}

// Takes a copy of the ticks, so one export uses the same set of columns for every row.
ExportFields CExportDlg::GetTickedFields() const
{
    ExportFields fields {};
    for (int i = 0; i < eExportFieldCount; ++i)
        fields[i] = m_chkFields[i].GetCheck() != 0;
    return fields;
}

// Rebuilds the list from the personal organisation. It runs at start and again when a group is
// added, and each run sets the selection back to the default.
void CExportDlg::FillGroupList()
{
    m_cmbGroup.ResetData();
    bool friends = false;
    // Both numbers count rows of the combo box, not positions in the collection, because some
    // groups are left out. With "陌生人", "同事" and "我的好友" in that order, the last has i = 2 but
    // listed = 1, and 1 is what SetCurrentSelItem needs.
    int friendsIndex = 0, listed = 0;
    try {
        CComPtr<IOrg> org = FindPersonalOrg(m_link.m_pContactService);
        CComPtr<IDepartmentCollect> groups;
        if (org)
            ThrowIfFailed(org->GetDepCollect(&groups));
        LONG count = 0;
        if (groups)
            ThrowIfFailed(groups->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IDepartment> group;
            ThrowIfFailed(groups->get_Item(i, &group));
            if (!group)
                continue;
            CComBSTR name;
            LONG id = 0;
            ThrowIfFailed(group->get_DepartmentName(&name));
            ThrowIfFailed(group->get_GroupServerID(&id));
            const std::wstring text = name ? std::wstring(name) : std::wstring();
            if (EqualNoCaseW(text, L"陌生人") || EqualNoCaseW(text, L"黑名单"))
                continue;
            // The server id goes in with the row; GetSelectedGroup uses the selected row's data as
            // the key for FindDepartmentByID.
            m_cmbGroup.AddItemIntoList(id, CString(text.c_str()), 0);
            if (text == L"我的好友" && !friends) {
                friends = true;
                friendsIndex = listed;
            }
            ++listed;
        }
    } catch (const _com_error&) {
        // The list keeps what it got; the prompt asks for a group.
    }
    // "我的好友" is shown when there is one, else the prompt; the current item is the one
    // shown, so choosing the first item is not taken for the default.
    m_cmbGroup.SetCurrentSelItem(friendsIndex);
    m_cmbGroup.SetWindowTextW(friends ? L"我的好友" : L"请选择一个分组导入");
}

// Only an added group refills the list; other operations reported by the service leave it as it
// stands.
void CExportDlg::DepartmentOperatResponse(VARIANT*, ULONG nOperatType, VARIANT_BOOL, ULONG)
{
    if (nOperatType == eVLCONTACT_Event_Type_AddGroup)
        FillGroupList();
}

// Gives null when there is no personal organisation or no group collection, which CollectGroupRows
// takes as "no rows". A failed service call throws instead, so callers need a handler as in
// OnExport.
CComPtr<IDepartment> CExportDlg::GetSelectedGroup()
{
    const LONG key = m_cmbGroup.GetCurrentSelItemData();
    CComPtr<IOrg> org = FindPersonalOrg(m_link.m_pContactService);
    if (!org)
        return nullptr;
    CComPtr<IDepartmentCollect> groups;
    ThrowIfFailed(org->GetDepCollect(&groups));
    CComPtr<IDepartment> group;
    if (groups)
        ThrowIfFailed(groups->FindDepartmentByID(key, &group));
    return group;
}

// Gives either the complete list or an exception: one contact that cannot be read ends the whole
// collection, so no list with a silently missing contact comes back from a failed read.
Node* CExportDlg::CollectGroupRows(IDepartment* pGroup, const ExportFields& fields, IVLContactService* pService)
{
    if (!pGroup)
        return nullptr;
    CComBSTR name;
    ThrowIfFailed(pGroup->get_DepartmentName(&name));
    const std::wstring groupName = name ? std::wstring(name) : std::wstring();
    CComPtr<IContactCollect> contacts;
    ThrowIfFailed(pGroup->GetContactCollect(&contacts));
    LONG count = 0;
    if (contacts)
        ThrowIfFailed(contacts->get_Count(&count));
    Node* head = nullptr;
    // Points at the link to be filled next, first head itself and then the pNext of the last node.
    // Rows are appended in order without walking the list or treating the first one specially.
    Node** tail = &head;
    try {
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IContact> contact;
            ThrowIfFailed(contacts->get_Item(i, &contact));
            if (!contact)
                continue;
            auto* record = static_cast<_structVLLM_CONTACTINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_CONTACTINFO)));
            if (!record)
                break;
            *record = {};
            // The result is kept and not thrown at once, so that the record is released after a
            // failed read too. The record was cleared beforehand, so the release finds no stray
            // pointers in it.
            const HRESULT hr = contact->GetContactContent(record);
            if (SUCCEEDED(hr)) {
                // Only pInfo and pNext are set; the rows keep the collection's order.
                Node* node = new Node;
                node->pInfo = new email_info(ContactToInfo(*record, groupName, fields, pService));
                *tail = node;
                tail = &node->pNext;
            }
            // Two releases are needed: the first frees what the record points to, the second the
            // record's own block from CoTaskMemAlloc.
            FreeVLLMContactInfo(record);
            CoTaskMemFree(record);
            ThrowIfFailed(hr);
        }
    } catch (...) {
        // The caller never receives the list when an exception leaves, so the rows built so far
        // are freed here. A temporary CProfile does it because this static method has no
        // m_profile.
        CProfile().ClearListIsFull(&head);
        throw;
    }
    return head;
}

// Replaces the former rows. The returned pointer is the same list g_pExportList holds, so a caller
// must not free it separately; OnExport clears it through the global.
Node* CExportDlg::CollectContacts(const ExportFields& fields)
{
    m_profile.ClearListIsFull(&g_pExportList);
    CComPtr<IDepartment> group = GetSelectedGroup();
    g_pExportList = CollectGroupRows(group, fields, m_link.m_pContactService);
    return g_pExportList;
}

// Checks the path, the extension and the group in that order; the first that fails shows its
// message and leaves the dialog open with the input unchanged.
void CExportDlg::OnExport()
{
    CString path;
    m_edtPath.GetWindowText(path);
    const std::wstring strPath = path.GetString();
    if (strPath.empty()) {
        ShowSystemTip(L"请选择导出文件存放路径！", 0x40);
        return;
    }
    // Takes the last four characters, so "C:\a.CSV" gives ".CSV" and passes without regard to
    // case. A shorter path is compared whole, because size() - 4 would wrap around to a huge
    // position.
    const std::wstring ext = strPath.size() >= 4 ? strPath.substr(strPath.size() - 4) : strPath;
    if (!EqualNoCaseW(ext, L".txt") && !EqualNoCaseW(ext, L".csv")) {
        ShowSystemTip(L"导出文件格式错误，请确认后重试！", 0x40);
        return;
    }
    if (m_cmbGroup.GetCurrentSelItemData() < 1) {
        ShowSystemTip(L"请选择导出分组名称！", 0x40);
        return;
    }
    const ExportFields fields = GetTickedFields();
    bool any = false;
    for (bool f : fields)
        any = any || f;
    BOOL written = FALSE;
    try {
        CollectContacts(fields);
        // With no box ticked every row would be blank, so the rows are dropped and PutInfoToFile
        // gets an empty list.
        if (!any)
            m_profile.ClearListIsFull(&g_pExportList);
        written = m_profile.PutInfoToFile(g_pExportList, Narrow(strPath));
    } catch (const _com_error&) {
        written = FALSE;
    }
    // Stands after the try block so that the rows are freed whether the file was written, refused,
    // or a service call threw.
    m_profile.ClearListIsFull(&g_pExportList);
    if (!written) {
        // The file could not be written; an earlier file of that name is as it was, and
        // the dialog stays for another path.
        ShowSystemTip(L"创建文件失败!", 0x40);
        return;
    }
    ShowSystemTip(L"导出完毕！", 0x40);
    EndDialog(IDOK);
}

// Builds one row from a contact record. Columns that are not ticked or have no source text keep
// the empty string of a new email_info, so the row still has all its fields.
email_info CExportDlg::ContactToInfo(const _structVLLM_CONTACTINFO& info, const std::wstring& strGroupName,
    const ExportFields& fields, IVLContactService* pService)
{
    email_info row;
    auto text = [](LPCWSTR s) { return ExportText(s ? std::wstring(s) : std::wstring()); };
    if (fields[eExportGroup])
        row.strGroup = Narrow(strGroupName);
    if (fields[eExportName] && info.pName)
        row.strName = text(info.pName);
    // Keeps at most ten characters, so a text such as "1990-01-02 00:00:00" would leave only the
    // date.
    if (fields[eExportBirthday] && info.pBirthday)
        row.strBirthday = ExportText(CutChars(info.pBirthday, 10));
    struct PhoneColumn {
        ExportField field;
        std::string email_info::*target;
        BYTE type;
    };
    // The last value is the phone Type that JoinPhones filters by: 0 mobile, 1 office, 2 home, 3
    // other. The array is walked again for each ticked column.
    for (const PhoneColumn& c : {PhoneColumn {eExportMobile, &email_info::strMobile, 0},
             PhoneColumn {eExportOffice, &email_info::strOfficePhone, 1},
             PhoneColumn {eExportHome, &email_info::strHomePhone, 2},
             PhoneColumn {eExportOther, &email_info::strOtherPhone, 3}})
        if (fields[c.field] && info.pPhoneArray && info.pPhoneArray->nPhoneCount > 0)
            row.*c.target = JoinPhones(info.pPhoneArray, c.type);
    // Codes other than 0 and 1 give "保密", so a ticked sex column is never empty.
    if (fields[eExportSex])
        row.strSex = info.bSex == 0 ? "男" : info.bSex == 1 ? "女" : "保密";
    struct TextColumn {
        ExportField field;
        std::string email_info::*target;
        BYTE type;
    };
    // IM accounts and e-mail addresses number their types separately: 0 is QQ here but the private
    // address in the next table.
    for (const TextColumn& c : {TextColumn {eExportQQ, &email_info::strQQ, 0},
             TextColumn {eExportMSN, &email_info::strMSN, 1}, TextColumn {eExportSkype, &email_info::strSkype, 2},
             TextColumn {eExportFetion, &email_info::strFetion, 3}})
        if (fields[c.field] && info.pImArray && info.pImArray->nIMCount > 0)
            row.*c.target = JoinTexts(info.pImArray, &_structVLLM_IMINFO_ARRAY::nIMCount, &_structVLLM_IMINFO_ARRAY::pIM,
                &_structVLLM_IMINFO::ImAccount, c.type);
    for (const TextColumn& c : {TextColumn {eExportPrivateMail, &email_info::strPrivateEmail, 0},
             TextColumn {eExportCompanyMail, &email_info::strCompanyEmail, 1}})
        if (fields[c.field] && info.pEmailArray && info.pEmailArray->nEmailCount > 0)
            row.*c.target = JoinTexts(info.pEmailArray, &_structVLLM_EMAILINFO_ARRAY::nEmailCount,
                &_structVLLM_EMAILINFO_ARRAY::pEmail, &_structVLLM_EMAILINFO::MailAddress, c.type);
    struct PlainColumn {
        ExportField field;
        std::string email_info::*target;
        LPWSTR _structVLLM_CONTACTINFO::*source;
    };
    // The home and company addresses are single texts in the record, and each goes whole into the
    // row's "Country" member.
    for (const PlainColumn& c : {PlainColumn {eExportHomeAddress, &email_info::strHomeCountry,
                                     &_structVLLM_CONTACTINFO::pHomeAddress},
             PlainColumn {eExportHomePostcode, &email_info::strHomePostcode, &_structVLLM_CONTACTINFO::pHomeZipcode},
             PlainColumn {eExportCompany, &email_info::strCompany, &_structVLLM_CONTACTINFO::pCompanyName},
             PlainColumn {eExportCompanyAddress, &email_info::strCompanyCountry, &_structVLLM_CONTACTINFO::pComAddress},
             PlainColumn {eExportCompanyPostcode, &email_info::strCompanyPostcode, &_structVLLM_CONTACTINFO::pComZipcode},
             PlainColumn {eExportTitle, &email_info::strTitle, &_structVLLM_CONTACTINFO::pJobTitle},
             PlainColumn {eExportDepartment, &email_info::strDepartment, &_structVLLM_CONTACTINFO::pDepartmentName},
             PlainColumn {eExportRemark, &email_info::strNote, &_structVLLM_CONTACTINFO::pRemark}})
        if (fields[c.field] && info.*c.source)
            row.*c.target = text(info.*c.source);
    // The record holds only a trade code, and the service supplies its name. A failed lookup
    // leaves the column empty and does not stop the export, unlike a contact that cannot be read.
    if (fields[eExportIndustry] && pService) {
        CComBSTR name;
        if (SUCCEEDED(pService->TradeCodeToName(info.nTradeCode, &name)) && name)
            row.strIndustry = text(name);
    }
    return row;
}

} // namespace contactio
