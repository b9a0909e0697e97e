/*
 * Runs the contact editor's two small modal dialogs and supplies the trimming, group lookup,
 * painting and page layout helpers. Each dialog attaches its controls in OnInitDialog and posts
 * itself a WM_SIZE for the first layout. OnOK checks the typed text, and only accepted input is
 * stored in a member and followed by EndDialog, so the caller reads the result after the modal
 * run. In the conflict dialog the radio buttons, the layout and OnOK all follow m_nChoice.
 */
#include "LMGroupDlg.h"

#include "ContactAccess.h"
#include "SystemTipDlg.h"

#include "FrameBackground.h"
#include "SkinResourceManager.h"

namespace shell {

namespace lmedit {

// Moves two indices inwards and copies what lies between them; blanks inside the text stay. The
// second loop stops at `first`, so a text of two spaces ends with first = last = 2 and gives an
// empty string.
std::wstring Trim(const std::wstring& text)
{
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0x3000; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// False means "not found" and also "could not look": a missing service, organisation list or
// organisation lets the name pass the caller's check.
bool PersonalGroupExists(IVLContactService* service, const std::wstring& name)
{
    if (!service)
        return false;
    CComPtr<IOrgCollect> orgs = lmcall::GetOrgs(service);
    CComPtr<IOrg> personal = orgs ? lmcall::FindOrg(orgs, 0) : nullptr;
    if (!personal)
        return false;
    CComPtr<IDepartment> found;
    CComBSTR text(name.c_str());
    personal->FindDepartmentByName(text, &found);
    return found != nullptr;
}

} // namespace lmedit

namespace {

// A COLORREF is 0x00BBGGRR, so this is red 0x08, green 0x84, blue 0xC2: a blue.
constexpr COLORREF kButtonColour = 0xC28408;
constexpr UINT kInfoIcon = 0x40;

void SetUpButton(CButtonEx& button, UINT id, CWnd* parent)
{
    button.SubclassDlgItem(id, parent);
    button.SetBkgndColor(kButtonColour);
    CSkinResourceManager::SkinControl(eSRT_Button, &button);
}

// Places both buttons from the bottom right corner. With cx = 340, OK spans 180 to 250 and Cancel
// 255 to 325. Nothing moves until both exist, so an early WM_SIZE does no harm.
void PlaceButtons(CWnd* dialog, int cx, int cy)
{
    CWnd* ok = dialog->GetDlgItem(IDOK);
    CWnd* cancel = dialog->GetDlgItem(IDCANCEL);
    if (ok && cancel) {
        ok->MoveWindow(cx - 160, cy - 24, 70, 22);
        cancel->MoveWindow(cx - 85, cy - 24, 70, 22);
    }
}

} // namespace

// ---- new group ----

BEGIN_MESSAGE_MAP(CAddNewLMGroupDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CAddNewLMGroupDlg::CAddNewLMGroupDlg(CWnd* parent, IVLContactService* service)
    : CDialog(IDD_ADDNEWLMGROUP, parent), m_pService(service)
{
}

BOOL CAddNewLMGroupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stcLabel.SubclassDlgItem(IDC_NEWGROUP_LABEL, this);
    m_stcLabel.SetBkgndModeTrans(TRUE);
    m_edtName.SubclassDlgItem(IDC_NEWGROUP_NAME, this);
    m_edtName.LimitText(10);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtName);
    SetUpButton(m_btnOK, IDOK, this);
    SetUpButton(m_btnCancel, IDCANCEL, this);
    // Posted, not sent, so the layout runs from the message loop after the skin frame and the
    // centring below are done.
    PostMessage(WM_SIZE, 0, 0);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    CenterWindow();
    m_edtName.SetFocus();
    // FALSE keeps the focus set above; TRUE would let the dialog manager move it to the first tab
    // stop.
    return FALSE;
}

// A refused name returns without EndDialog, so the dialog stays open for another try. Trimming
// comes before both checks: a name of blanks counts as empty, and outer blanks cannot hide a
// duplicate.
void CAddNewLMGroupDlg::OnOK()
{
    CString typed;
    m_edtName.GetWindowText(typed);
    const std::wstring name = lmedit::Trim(typed.GetString());
    if (name.empty()) {
        ShowSystemTip(L"请输入分组名称！", kInfoIcon, 340, 151, this);
        return;
    }
    if (lmedit::PersonalGroupExists(m_pService, name)) {
        ShowSystemTip(L"该分组名称已存在，请重新输入！", kInfoIcon, 340, 151, this);
        return;
    }
    m_strName = name.c_str();
    m_btnOK.EnableWindow(FALSE);
    EndDialog(IDOK);
}

void CAddNewLMGroupDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // The posted WM_SIZE carries zeros for cx and cy, so the real size is read from the window.
    CRect client;
    GetClientRect(&client);
    PlaceButtons(this, client.right, client.bottom);
}

void CAddNewLMGroupDlg::OnPaint()
{
    PaintFramedBackground(this, RGB(255, 255, 255), 0xF9F5E6);
}

HBRUSH CAddNewLMGroupDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // A hollow brush and transparent text let the fading background show through the label.
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// ---- name conflict ----

BEGIN_MESSAGE_MAP(CAddLMConflictTipDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_CONFLICT_ADD, OnAddClicked)
    ON_BN_CLICKED(IDC_CONFLICT_MERGE, OnMergeClicked)
END_MESSAGE_MAP()

CAddLMConflictTipDlg::CAddLMConflictTipDlg(CWnd* parent) : CDialog(IDD_LMCONFLICT, parent) {}

BOOL CAddLMConflictTipDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_stcTitle.SubclassDlgItem(IDC_CONFLICT_TITLE, this);
    m_stcLabel.SubclassDlgItem(IDC_CONFLICT_LABEL, this);
    for (CStaticEx* s : {&m_stcTitle, &m_stcLabel})
        s->SetBkgndModeTrans(TRUE);
    m_edtName.SubclassDlgItem(IDC_CONFLICT_NAME, this);
    // The record keeps 44 characters of a name: a longer one cannot be typed.
    m_edtName.LimitText(lmedit::kNameCapacity);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtName);
    SetUpButton(m_btnOK, IDOK, this);
    SetUpButton(m_btnCancel, IDCANCEL, this);
    PostMessage(WM_SIZE, 0, 0);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);

    CString title;
    title.Format(L"姓名\"%s\"已存在于联系人中，您可以：", m_strConflictName.GetString());
    m_stcTitle.SetWindowText(title);
    CheckRadioButton(IDC_CONFLICT_ADD, IDC_CONFLICT_MERGE, IDC_CONFLICT_ADD);
    // LimitText restrains typing only, not SetWindowText, so the suggestion is cut to the same
    // length here.
    m_edtName.SetWindowText(m_strNewName.Left(lmedit::kNameCapacity));
    m_edtName.SetSel(0, -1);
    m_edtName.SetFocus();
    CenterWindow();
    return FALSE;
}

// Any value but eChoice_Merge becomes eChoice_Add, so m_nChoice holds one of the two. The radio
// buttons are set here as well, because a call from code has no click to do it.
void CAddLMConflictTipDlg::Choose(int choice)
{
    m_nChoice = choice == eChoice_Merge ? eChoice_Merge : eChoice_Add;
    CheckRadioButton(IDC_CONFLICT_ADD, IDC_CONFLICT_MERGE,
        m_nChoice == eChoice_Add ? IDC_CONFLICT_ADD : IDC_CONFLICT_MERGE);
    Layout();
}

void CAddLMConflictTipDlg::OnOK()
{
    // Only adding needs a name. A merge closes without reading the field and leaves m_strNewName
    // as it was.
    if (m_nChoice == eChoice_Add) {
        CString typed;
        m_edtName.GetWindowText(typed);
        if (typed.IsEmpty()) {
            ShowSystemTip(L"请输入联系人姓名！", kInfoIcon, 340, 151, this);
            return;
        }
        // An exact comparison, case included, with the conflicting name alone.
        if (typed == m_strConflictName) {
            ShowSystemTip(L"联系人姓名冲突，请重新输入！", kInfoIcon, 340, 151, this);
            return;
        }
        m_strNewName = typed.Left(lmedit::kNameCapacity);
    }
    EndDialog(IDOK);
}

void CAddLMConflictTipDlg::Layout()
{
    CRect client;
    GetClientRect(&client);
    auto place = [this](UINT id, int x, int y, int w, int h, bool show) {
        if (CWnd* wnd = GetDlgItem(id)) {
            wnd->MoveWindow(x, y, w, h);
            wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
        }
    };
    const int l = client.left, t = client.top;
    place(IDC_CONFLICT_TITLE, l + 20, t + 20, client.Width() - 30, 20, true);
    place(IDC_CONFLICT_ADD, l + 30, t + 60, 100, 15, true);
    const bool add = m_nChoice == eChoice_Add;
    place(IDC_CONFLICT_LABEL, l + 50, t + 95, 40, 20, add);
    place(IDC_CONFLICT_NAME, l + 90, t + 95, 150, 20, add);
    // Merging hides the name row at t + 95, and the merge button moves up from t + 135 into its
    // place.
    place(IDC_CONFLICT_MERGE, l + 30, t + (add ? 135 : 95), 100, 15, true);
    PlaceButtons(this, client.right, client.bottom);
}

void CAddLMConflictTipDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CAddLMConflictTipDlg::OnPaint()
{
    PaintFramedBackground(this, RGB(255, 255, 255), RGB(255, 255, 255));
}

HBRUSH CAddLMConflictTipDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The background is plain white here, so a solid white brush matches it and no hollow one is
    // needed.
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

namespace {

void PaintBackground(CWnd* window, COLORREF top, COLORREF bottom, bool framed)
{
    // CPaintDC calls BeginPaint and EndPaint, so this may run only while WM_PAINT is being
    // handled, and once per message.
    CPaintDC dc(window);
    PaintFrameBackground(window, &dc, top, bottom, framed);
}

} // namespace

void PaintEditPageBackground(CWnd* window)
{
    PaintBackground(window, RGB(255, 255, 255), 0xF9F5E6, false);
}

void PaintFramedBackground(CWnd* window, COLORREF top, COLORREF bottom)
{
    PaintBackground(window, top, bottom, true);
}

// Both pages end 30 pixels above the foot: at a client height of 400 the list covers 30 to 370 and
// the other page 24 to 370. The tab strip is placed even before the pages have windows; any page
// but 0 shows `other`.
void LayoutEditPages(const CRect& client, int page, CWnd& tab, CWnd& list, CWnd& other)
{
    if (tab.GetSafeHwnd())
        tab.MoveWindow(0, 0, client.Width(), 24);
    if (!list.GetSafeHwnd() || !other.GetSafeHwnd())
        return;
    if (page == 0) {
        list.MoveWindow(0, 30, client.Width(), client.Height() - 60);
        list.ShowWindow(SW_SHOW);
        other.ShowWindow(SW_HIDE);
    } else {
        list.ShowWindow(SW_HIDE);
        other.MoveWindow(0, 24, client.Width(), client.Height() - 54);
        other.ShowWindow(SW_SHOW);
    }
}

} // namespace shell
