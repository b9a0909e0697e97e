/*
 * Edits one contact in a list box whose lines carry live child controls: a name line, several
 * phone, IM and e-mail lines and a remark line. InitListBox creates the row objects, which then
 * stay in their vectors while InsertRow and RemoveRow give them a line or take it away; a line's
 * item data points to its row. The setters fill controls and nodes with change handling switched
 * off, user edits arrive in OnCommand and end in a posted change notice, and the getters read the
 * shown lines. InitListBox has to run before the setters, because they need the rows.
 */
#include "AMLinkManListBox.h"

#include "ContactRows.h"
#include "kxhelp/ContactOPT.h"
#include "kxhelp/SOperation.h"

#include <algorithm>

using namespace contactrows;

IMPLEMENT_DYNAMIC(CAMLinkManListBox, CListBox)

BEGIN_MESSAGE_MAP(CAMLinkManListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_NCPAINT()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboSelChanged)
END_MESSAGE_MAP()

namespace {

// Each pair is a type text and how many rows may carry it. The sums, 8 phones, 4 IMs and 6
// e-mails, are each one above the value MaxShown returns for the kind.
const std::vector<TypeQuota> kPhoneTypes = {{L"手机号码", 3}, {L"办公电话", 3}, {L"家庭电话", 1}, {L"其它电话", 1}};
const std::vector<TypeQuota> kIMTypes = {{L"QQ", 1}, {L"MSN", 1}, {L"SKYPE", 1}, {L"FETION", 1}};
const std::vector<TypeQuota> kEmailTypes = {{L"常用邮箱", 3}, {L"其他邮箱", 3}};

// Rows of a kind past which its add button is disabled.
int MaxShown(eAMItemMode mode)
{
    // The comparison in UpdateAddButton is "greater than", so 7 still allows an eighth phone row;
    // the button goes grey with the eighth.
    return mode == eAMItem_Phone ? 7 : mode == eAMItem_IM ? 3 : 5;
}

const std::vector<TypeQuota>& QuotasOf(eAMItemMode mode)
{
    return mode == eAMItem_Phone ? kPhoneTypes : mode == eAMItem_IM ? kIMTypes : kEmailTypes;
}

// Only the string stored with the list line. The visible caption is the row's strLabel, which
// comes from LabelOf and is drawn by LayoutRow.
const wchar_t* LineTextOf(eAMItemMode mode)
{
    switch (mode) {
    case eAMItem_Name: return L"姓 名:";
    case eAMItem_Phone: return L"联系电话";
    case eAMItem_IM: return L"即时通讯:";
    case eAMItem_Email: return L"电子邮箱:";
    case eAMItem_Remark: return L"备 注:";
    }
    return L"";
}

const wchar_t* LabelOf(eAMItemMode mode)
{
    switch (mode) {
    case eAMItem_Name: return L"姓名:";
    case eAMItem_Phone: return L"联系电话:";
    case eAMItem_IM: return L"即时通讯:";
    case eAMItem_Email: return L"电子邮箱:";
    case eAMItem_Remark: return L"备注:";
    }
    return L"";
}

// A number shown in a row: its display form, or as given when it has none.
CString ShownNumber(const tagPhoneInfoNode& phone, emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    std::wstring text;
    CPhoneHelper::ShowPhoneNumber(&phone, text, destination);
    // With no display form, the given show number goes before the bare number.
    if (text.empty())
        text = phone.strShowNumber.empty() ? phone.strPhoneNumber : phone.strShowNumber;
    return CString(text);
}

// Skips a control that was not created. On a single-line edit, setting the text sends EN_CHANGE
// back to this list before the call returns, so callers raise m_bFilling when the text is not the
// user's.
void SetEditText(CEditEx* edit, const CString& text)
{
    if (edit && edit->GetSafeHwnd())
        edit->SetWindowText(text);
}

void SetComboText(CComboBoxExx* combo, const CString& text)
{
    if (combo && combo->GetSafeHwnd())
        combo->SetWindowTextW(text);
}

} // namespace

// A row owns its controls and its node; deleting the row is what removes the controls from the
// list's window.
tagAMListBoxItemData::~tagAMListBoxItemData()
{
    Destroy(pTypeCombo);
    Destroy(pModifyButton);
    Destroy(pEdit);
    Destroy(pADButton);
    Destroy(pSexCombo);
    Destroy(pGroupCombo);
    Destroy(pAddGroupLink);
    delete pPhoneNode;
    delete pIMNode;
    delete pEmailNode;
}

CAMLinkManListBox::CAMLinkManListBox()
{
    // The key is the position in the array: 0 is 男, 1 is 女 and 2 is 保密. SetLinkManName and
    // GetLinkManName translate between these keys and the combo's text.
    CreateLabelFont(m_font);
    const wchar_t* sexes[] = {L"男", L"女", L"保密"};
    for (LONG k = 0; k < 3; ++k) {
        tagKeyValue kv;
        kv.lKey = k;
        kv.strDescription = sexes[k];
        m_sexList.push_back(kv);
    }
}

// Repeats what PostNcDestroy does, for an object whose window was never created. After
// PostNcDestroy both calls find nothing left.
CAMLinkManListBox::~CAMLinkManListBox()
{
    DestroyRows();
    FreeLinkmanGroup();
}

void CAMLinkManListBox::PreSubclassWindow()
{
    ModifyStyle(0, WS_VSCROLL);
    // A list attached to an existing dialog control receives no WM_CREATE, so OnCreate alone would
    // not set the handle.
    m_hSkinWnd = m_hWnd;
    CListBox::PreSubclassWindow();
}

int CAMLinkManListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CAMLinkManListBox::PostNcDestroy()
{
    DestroyRows();
    FreeLinkmanGroup();
    m_groupList.clear();
    CListBox::PostNcDestroy();
}

// Clearing the vectors and both pointers makes a second call harmless and lets InitListBox build
// new rows, as it goes by m_pNameItem.
void CAMLinkManListBox::DestroyRows()
{
    for (auto* rows : {&m_phoneRows, &m_imRows, &m_emailRows}) {
        for (tagAMListBoxItemData* row : *rows)
            delete row;
        rows->clear();
    }
    delete m_pNameItem;
    m_pNameItem = nullptr;
    delete m_pRemarkItem;
    m_pRemarkItem = nullptr;
}

void CAMLinkManListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = kRowHeight;
    m_nItemHeight = kRowHeight;
}

// Builds a row with its controls but gives it no line; InsertRow does that later. Control ids are
// the kind's base plus n, which is how OnCommand recognises the kind and ShownRowByControl the
// row. Returns null when the row cannot be allocated; a node that cannot be allocated stays null,
// and the users of the node test for it.
tagAMListBoxItemData* CAMLinkManListBox::CreateRow(eAMItemMode mode, int n)
{
    auto* row = new (std::nothrow) tagAMListBoxItemData;
    if (!row)
        return nullptr;
    row->eMode = mode;
    row->nSubIndex = n;
    row->strLabel = LabelOf(mode);
    const DWORD edit = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
    switch (mode) {
    case eAMItem_Name:
        row->pEdit = NewEdit(this, kNameEditId, edit);
        row->nEditID = kNameEditId;
        row->pSexCombo = NewCombo(this, kSexComboId, L"保密");
        row->pGroupCombo = NewCombo(this, kGroupComboId, L"请选择");
        row->pAddGroupLink = NewLink(this, kAddGroupLinkId, L"添加分组", WS_CHILD | SS_NOTIFY);
        break;
    case eAMItem_Phone:
        row->nTypeComboID = kPhoneTypeId + n;
        row->pTypeCombo = NewCombo(this, row->nTypeComboID, L"手机号码");
        row->nModifyButtonID = kPhoneModifyId + n;
        row->pModifyButton = NewButton(this, row->nModifyButtonID, L"编辑电话号码", kModifyButtonSkinType);
        row->nEditID = kPhoneEditId + n;
        row->pEdit = NewEdit(this, row->nEditID, edit);
        row->nADButtonID = kPhoneADId + n;
        row->pPhoneNode = new (std::nothrow) tagPhoneInfoNode;
        break;
    case eAMItem_IM:
        row->nTypeComboID = kIMTypeId + n;
        row->pTypeCombo = NewCombo(this, row->nTypeComboID, L"QQ");
        row->nEditID = kIMEditId + n;
        row->pEdit = NewEdit(this, row->nEditID, edit);
        row->nADButtonID = kIMADId + n;
        row->pIMNode = new (std::nothrow) tagIMInfoNode;
        break;
    case eAMItem_Email:
        row->nTypeComboID = kEmailTypeId + n;
        row->pTypeCombo = NewCombo(this, row->nTypeComboID, L"常用邮箱");
        row->nEditID = kEmailEditId + n;
        row->pEdit = NewEdit(this, row->nEditID, edit);
        row->nADButtonID = kEmailADId + n;
        row->pEmailNode = new (std::nothrow) tagEmailInfoNode;
        break;
    case eAMItem_Remark:
        row->nEditID = kRemarkEditId;
        // The remark edit takes Enter as a line break instead of leaving it to the dialog's
        // default button.
        row->pEdit = NewEdit(this, kRemarkEditId, WS_CHILD | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
        break;
    }
    // Name and remark rows have no such id and get no button. Row 0 of a kind carries the add
    // button, the others a delete button under the same id range.
    if (row->nADButtonID) {
        const bool first = n == 0;
        row->pADButton = NewButton(this, row->nADButtonID, first ? L"添加" : L"删除",
                                   first ? kAddButtonSkinType : kDeleteButtonSkinType);
    }
    return row;
}

// Creates all rows on the first call, then shows the name, one row of each repeated kind and the
// remark, in that order. Notices stay off until the end, so building the list does not count as a
// change.
void CAMLinkManListBox::InitListBox(CWnd* notifyWnd)
{
    m_bNotifyEnabled = FALSE;
    if (!m_pNameItem) {
        m_pNameItem = CreateRow(eAMItem_Name, 0);
        for (int i = 0; i < kPhoneRows; ++i)
            if (auto* row = CreateRow(eAMItem_Phone, i))
                m_phoneRows.push_back(row);
        for (int i = 0; i < kIMRows; ++i)
            if (auto* row = CreateRow(eAMItem_IM, i))
                m_imRows.push_back(row);
        for (int i = 0; i < kEmailRows; ++i)
            if (auto* row = CreateRow(eAMItem_Email, i))
                m_emailRows.push_back(row);
        m_pRemarkItem = CreateRow(eAMItem_Remark, 0);
    }
    for (tagAMListBoxItemData* row :
         {m_pNameItem, FirstNotShown(eAMItem_Phone), FirstNotShown(eAMItem_IM), FirstNotShown(eAMItem_Email),
          m_pRemarkItem})
        if (row && row->bFree)
            InsertRow(row);
    // A default of 8 characters, which SetLinkManNameEditLimitText can replace later.
    if (m_pNameItem && m_pNameItem->pEdit)
        m_pNameItem->pEdit->LimitText(8);
    // Without a window to notify, the handle stays null and Notify turns to the list's parent.
    m_hNotifyWnd = notifyWnd ? notifyWnd->GetSafeHwnd() : nullptr;
    if (m_pNameItem && m_pNameItem->pEdit)
        m_pNameItem->pEdit->SetFocus();
    m_bNotifyEnabled = TRUE;
}

// Name and remark have a single row and no vector, so they give null; the callers test for it.
std::vector<tagAMListBoxItemData*>* CAMLinkManListBox::RowsOf(eAMItemMode mode)
{
    switch (mode) {
    case eAMItem_Phone: return &m_phoneRows;
    case eAMItem_IM: return &m_imRows;
    case eAMItem_Email: return &m_emailRows;
    default: return nullptr;
    }
}

// Puts the row behind the last line of its kind. With the lines name, phone, phone, IM, e-mail,
// remark a new phone gets index 3; if the kind has no line yet, index -1 appends at the end, which
// is why InitListBox inserts the kinds in display order.
bool CAMLinkManListBox::InsertRow(tagAMListBoxItemData* row)
{
    if (!row || !GetSafeHwnd())
        return false;
    int at = -1;
    for (int i = 0; i < GetCount(); ++i) {
        auto* shown = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(i));
        if (shown && shown->eMode == row->eMode)
            at = i + 1;
    }
    const int index = InsertString(at, LineTextOf(row->eMode));
    if (index < 0)
        return false;
    SetItemDataPtr(index, row);
    row->bFree = FALSE;
    if (row->eMode == eAMItem_Remark)
        SetItemHeight(index, kRemarkHeight);
    // The lines below have moved down by one, so their stored indexes must be written again.
    RenumberLines();
    Invalidate(FALSE);
    return true;
}

// Takes away the line only. The row object lives on for reuse, and the caller must set bFree and
// hide the controls.
void CAMLinkManListBox::RemoveRow(tagAMListBoxItemData* row)
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemDataPtr(i) == row) {
            DeleteString(i);
            break;
        }
    RenumberLines();
    Invalidate(FALSE);
}

void CAMLinkManListBox::RenumberLines()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* row = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(i)))
            row->nListIndex = i;
}

// bFree means "has no line" and bDataFree means "holds no value". This search is for the add
// button, which needs a row that is not on screen even when a shown one is still empty.
tagAMListBoxItemData* CAMLinkManListBox::FirstNotShown(eAMItemMode mode)
{
    if (auto* rows = RowsOf(mode))
        for (tagAMListBoxItemData* row : *rows)
            if (row->bFree)
                return row;
    return nullptr;
}

// The setters use this search: an empty row that is already shown, such as row 0 after Reset, is
// filled before a hidden one is brought in.
tagAMListBoxItemData* CAMLinkManListBox::FirstWithoutValue(eAMItemMode mode)
{
    if (auto* rows = RowsOf(mode))
        for (tagAMListBoxItemData* row : *rows)
            if (row->bDataFree)
                return row;
    return nullptr;
}

// The member pointer selects which of the row's ids is compared. Rows without a line are passed
// over, so a late message from a hidden control finds nothing.
tagAMListBoxItemData* CAMLinkManListBox::ShownRowByControl(eAMItemMode mode, UINT id,
                                                           UINT tagAMListBoxItemData::*field)
{
    if (auto* rows = RowsOf(mode))
        for (tagAMListBoxItemData* row : *rows)
            if (!row->bFree && row->*field == id)
                return row;
    return nullptr;
}

int CAMLinkManListBox::ShownCount(eAMItemMode mode)
{
    int n = 0;
    if (auto* rows = RowsOf(mode))
        for (tagAMListBoxItemData* row : *rows)
            n += row->bFree ? 0 : 1;
    return n;
}

// Counts by the text in the combos of the shown lines; hidden rows use up no quota.
std::vector<int> CAMLinkManListBox::CountTypesOf(eAMItemMode mode)
{
    std::vector<CString> texts;
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(i));
        if (row && row->eMode == mode && row->pTypeCombo)
            texts.push_back(TextOf(row->pTypeCombo));
    }
    return CountTypes(texts, QuotasOf(mode));
}

void CAMLinkManListBox::UpdateAddButton(eAMItemMode mode)
{
    auto* rows = RowsOf(mode);
    if (!rows || rows->empty() || !rows->front()->pADButton)
        return;
    rows->front()->pADButton->EnableWindow(ShownCount(mode) > MaxShown(mode) ? FALSE : TRUE);
}

void CAMLinkManListBox::SetLinkManNameEditLimitText(int limit)
{
    if (m_pNameItem && m_pNameItem->pEdit)
        m_pNameItem->pEdit->LimitText(limit);
}

void CAMLinkManListBox::SetLinkManLinkPhoneEditLimitText(int limit)
{
    LimitEdits(m_phoneRows, &tagAMListBoxItemData::pEdit, limit);
}

void CAMLinkManListBox::SetLinkManLinkIMEditLimitText(int limit)
{
    LimitEdits(m_imRows, &tagAMListBoxItemData::pEdit, limit);
}

void CAMLinkManListBox::SetLinkManLinkEmailEditLimitText(int limit)
{
    LimitEdits(m_emailRows, &tagAMListBoxItemData::pEdit, limit);
}

void CAMLinkManListBox::SetLinkManReMarkEditLimitText(int limit)
{
    if (m_pRemarkItem && m_pRemarkItem->pEdit)
        m_pRemarkItem->pEdit->LimitText(limit);
}

// Releases the groups but keeps the entries with null objects, so a second call releases nothing
// twice. Callers that refill the list clear it afterwards.
void CAMLinkManListBox::FreeLinkmanGroup()
{
    for (tagKeyValue& kv : m_groupList)
        if (kv.pObject) {
            kv.pObject->Release();
            kv.pObject = nullptr;
        }
}

// With a current group the old list is released and replaced, and the combo shows the current one.
// Without it the given groups are added to the list and the combo keeps its text.
void CAMLinkManListBox::SetLinkManGroup(const CKeyValueList& groups, IDispatch* current)
{
    CComboBoxExx* combo = m_pNameItem ? m_pNameItem->pGroupCombo : nullptr;
    const BOOL notify = m_bNotifyEnabled;
    m_bNotifyEnabled = FALSE;
    if (current) {
        if (combo)
            combo->ResetData();
        FreeLinkmanGroup();
        m_groupList.clear();
    }
    for (const tagKeyValue& kv : groups) {
        // The entry is stored without an AddRef here, while FreeLinkmanGroup later calls Release
        // on its object. Reference counts have to be planned with both in mind.
        m_groupList.push_back(kv);
        if (current && kv.pObject == current)
            SetComboText(combo, kv.strDescription);
    }
    m_bNotifyEnabled = notify;
}

void CAMLinkManListBox::AddLinkManNewGroup(const tagKeyValue& group)
{
    m_groupList.push_back(group);
    if (m_pNameItem)
        SetComboText(m_pNameItem->pGroupCombo, group.strDescription);
}

void CAMLinkManListBox::SetLinkManName(const CString& name, int sexKey)
{
    SetLinkManName(name);
    if (!m_pNameItem)
        return;
    // A key that is not in the list leaves this text empty, and the combo is then blank.
    CString text;
    for (const tagKeyValue& kv : m_sexList)
        if (kv.lKey == sexKey)
            text = kv.strDescription;
    const BOOL notify = m_bNotifyEnabled;
    m_bNotifyEnabled = FALSE;
    SetComboText(m_pNameItem->pSexCombo, text);
    m_bNotifyEnabled = notify;
}

void CAMLinkManListBox::SetLinkManName(const CString& name)
{
    if (!m_pNameItem)
        return;
    const BOOL notify = m_bNotifyEnabled;
    m_bNotifyEnabled = FALSE;
    SetEditText(m_pNameItem->pEdit, name);
    m_pNameItem->strValue = name;
    m_bNotifyEnabled = notify;
}

// Runs a fill with both guards up: m_bFilling makes OnCommand drop the EN_CHANGE of each text set,
// and m_bNotifyEnabled holds back change notices. The notice flag returns to its former value, but
// m_bFilling simply becomes false, so fills must not be nested.
void CAMLinkManListBox::FillRows(eAMItemMode mode, const std::function<void()>& fill)
{
    const BOOL notify = m_bNotifyEnabled;
    m_bNotifyEnabled = FALSE;
    m_bFilling = true;
    fill();
    m_bFilling = false;
    // Follows the fill because it counts the shown rows, and the fill may have added some.
    UpdateAddButton(mode);
    m_bNotifyEnabled = notify;
}

// Clearing bDataFree makes the next FirstWithoutValue move on to the following row. A row that
// already has a line must not be inserted again.
void CAMLinkManListBox::ShowFilled(tagAMListBoxItemData* row)
{
    row->bDataFree = FALSE;
    if (row->bFree)
        InsertRow(row);
}

// Shared by IM and e-mail; the member pointers name the row's node and the node's text. Rows
// filled earlier keep their values, so a new contact needs Reset first, or its entries land behind
// the old ones.
template <class Node>
void CAMLinkManListBox::FillTypedRows(eAMItemMode mode, const std::list<Node>& nodes,
                                      Node* tagAMListBoxItemData::*node, CString (*type)(const Node&),
                                      std::wstring Node::*text)
{
    FillRows(mode, [&] {
        for (const Node& given : nodes) {
            tagAMListBoxItemData* row = FirstWithoutValue(mode);
            if (!row || !(row->*node))
                continue;
            SetComboText(row->pTypeCombo, type(given));
            SetEditText(row->pEdit, (given.*text).c_str());
            *(row->*node) = given;
            ShowFilled(row);
        }
    });
}

// Copies the numbers into rows field by field and sets the rest aside in m_keptPhones, from where
// GetLinkManLinkPhone returns them unchanged.
void CAMLinkManListBox::SetLinkManLinkPhone(const std::list<tagPhoneInfoNode>& phones)
{
    // The numbers without a row belong to this fill alone: a refill must not give them twice.
    m_keptPhones.clear();
    FillRows(eAMItem_Phone, [&] {
        for (const tagPhoneInfoNode& given : phones) {
            // Faxes and exclusive numbers get no row; neither do numbers past the last row.
            tagAMListBoxItemData* row = nullptr;
            if (given.nPhoneType != eSYSTEM_PType_FaxPhone && given.nPhoneType != eSYSTEM_PType_Exclusive)
                row = FirstWithoutValue(eAMItem_Phone);
            if (!row || !row->pPhoneNode) {
                m_keptPhones.push_back(given);
                continue;
            }
            tagPhoneInfoNode& phone = *row->pPhoneNode;
            SetComboText(row->pTypeCombo, CPhoneHelper::GetPhoneDescriptionByType(given.nPhoneType).c_str());
            phone.bBind = given.bBind;
            phone.bValidation = given.bValidation;
            phone.nPhoneType = given.nPhoneType;
            phone.strCountryCode = given.strCountryCode;
            phone.strAreaCode = given.strAreaCode;
            phone.strExtention = given.strExtention;
            phone.strPhoneFullDescription = given.strPhoneFullDescription;
            if (phone.strPhoneFullDescription.empty())
                CPhoneHelper::ShowPhoneNumber(&given, phone.strPhoneFullDescription, eToPhoneStringResult);
            phone.strPhoneNumber = given.strPhoneNumber;
            phone.strShowNumber = given.strShowNumber;
            const CString shown = ShownNumber(given, eToLinkManDataDlg);
            SetEditText(row->pEdit, shown);
            // Both fields take the text as the edit shows it, replacing the given show number
            // copied above.
            phone.strShowNumber = shown.str();
            phone.strOldPhone = shown.str();
            ShowFilled(row);
        }
    });
}

void CAMLinkManListBox::SetLinkManLinkIM(const std::list<tagIMInfoNode>& ims)
{
    FillTypedRows<tagIMInfoNode>(
        eAMItem_IM, ims, &tagAMListBoxItemData::pIMNode,
        [](const tagIMInfoNode& im) { return CString(CIMOPT::GetIMDescriptionByType(im.nType).c_str()); },
        &tagIMInfoNode::strAccount);
}

void CAMLinkManListBox::SetLinkManLinkEmail(const std::list<tagEmailInfoNode>& emails)
{
    FillTypedRows<tagEmailInfoNode>(
        eAMItem_Email, emails, &tagAMListBoxItemData::pEmailNode,
        [](const tagEmailInfoNode& email) {
            return CString(CEmailOPT::GetEmailDescriptionByType(email.nType, 0).c_str());
        },
        &tagEmailInfoNode::strEmail);
}

void CAMLinkManListBox::SetLinkManReMark(const CString& remark)
{
    if (!m_pRemarkItem)
        return;
    const BOOL notify = m_bNotifyEnabled;
    m_bNotifyEnabled = FALSE;
    SetEditText(m_pRemarkItem->pEdit, remark);
    m_pRemarkItem->strValue = remark;
    m_bNotifyEnabled = notify;
}

// The sex and the group are found by comparing the combo's text with the descriptions. No match
// gives key 0 and a null group; of two groups with the same description the first is returned.
void CAMLinkManListBox::GetLinkManName(CString& name, int& sexKey, IDispatch*& group)
{
    GetLinkManName(name);
    sexKey = 0;
    group = nullptr;
    if (!m_pNameItem)
        return;
    const CString sex = TextOf(m_pNameItem->pSexCombo);
    for (const tagKeyValue& kv : m_sexList)
        if (kv.strDescription == sex)
            sexKey = kv.lKey;
    const CString groupText = TextOf(m_pNameItem->pGroupCombo);
    for (const tagKeyValue& kv : m_groupList)
        if (kv.pObject && kv.strDescription == groupText) {
            group = kv.pObject;
            // The caller receives a reference of its own and has to release it.
            group->AddRef();
            break;
        }
}

void CAMLinkManListBox::GetLinkManName(CString& name)
{
    name = m_pNameItem ? TextOf(m_pNameItem->pEdit) : CString();
    name.Trim();
}

void CAMLinkManListBox::GetLinkGroupName(CString& text)
{
    text = m_pNameItem ? TextOf(m_pNameItem->pGroupCombo) : CString();
}

// Builds new nodes from the type and the text on screen, in line order, leaving out empty edits.
// The fields the row's node holds, such as the area code, are not copied; the second argument is
// not used.
void CAMLinkManListBox::GetLinkManLinkPhone(std::list<tagPhoneInfoNode>& phones, int)
{
    phones.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eAMItem_Phone)
            continue;
        const CString text = TextOf(row->pEdit);
        if (text.IsEmpty())
            continue;
        tagPhoneInfoNode phone;
        phone.nPhoneType = CPhoneHelper::GetPhoneTypeByString(TextOf(row->pTypeCombo).str());
        phone.strOldPhone = text.str();
        phones.push_back(std::move(phone));
    }
    // Faxes, exclusive numbers and those that found no row follow at the end, so reading the
    // contact back does not lose them.
    phones.insert(phones.end(), m_keptPhones.begin(), m_keptPhones.end());
}

void CAMLinkManListBox::GetLinkManLinkIM(std::list<tagIMInfoNode>& ims)
{
    ims.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eAMItem_IM)
            continue;
        const CString type = TextOf(row->pTypeCombo);
        CString account = TextOf(row->pEdit);
        account.Trim();
        // A row counts only with a known type and an account that is not blank.
        if (!CIMOPT::IsIMType(type.str()) || account.IsEmpty())
            continue;
        ims.push_back(tagIMInfoNode{CIMOPT::GetIMType(type.str()), account.str()});
    }
}

// GetEmail hands out nodes made with new; this variant copies them by value and deletes them.
void CAMLinkManListBox::GetLinkManLinkEmail(std::list<tagEmailInfoNode>& emails)
{
    emails.clear();
    std::list<tagEmailInfoNode*> owned;
    GetEmail(owned);
    for (tagEmailInfoNode* e : owned) {
        emails.push_back(*e);
        delete e;
    }
}

// The nodes belong to the caller, who must delete them. The list is cleared without deleting, so
// it should not hold owned nodes on entry.
void CAMLinkManListBox::GetEmail(std::list<tagEmailInfoNode*>& emails)
{
    emails.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eAMItem_Email || !row->pEmailNode)
            continue;
        const CString type = TextOf(row->pTypeCombo);
        CString address = TextOf(row->pEdit);
        address.Trim();
        if (!CEmailOPT::IsEmailType(type.str(), 0) || address.IsEmpty())
            continue;
        emails.push_back(new tagEmailInfoNode{CEmailOPT::GetEmailType(type.str(), 0), row->pEmailNode->strEmail,
                                              row->pEmailNode->lValue});
    }
}

void CAMLinkManListBox::GetLinkManReMark(CString& remark)
{
    remark = m_pRemarkItem ? TextOf(m_pRemarkItem->pEdit) : CString();
    remark.Trim();
}

// Matches by position: the next entry goes to the next phone line whose edit is not blank. With
// the lines "A", blank, "B", the second entry goes to "B". It stops when either side runs out.
void CAMLinkManListBox::UpdateLinkManLinkPhone(const std::list<tagPhoneInfoNode>& analysed)
{
    auto next = analysed.begin();
    // Keeps OnCommand from treating the new texts as typing, which would write them into the node
    // just updated.
    m_bFilling = true;
    for (int i = 0; i < GetCount() && next != analysed.end(); ++i) {
        auto* row = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eAMItem_Phone || !row->pPhoneNode)
            continue;
        CString text = TextOf(row->pEdit);
        text.Trim();
        if (text.IsEmpty())
            continue;
        const tagPhoneInfoNode& from = *next++;
        tagPhoneInfoNode& phone = *row->pPhoneNode;
        phone.strCountryCode = from.strCountryCode;
        phone.strAreaCode = from.strAreaCode;
        phone.strPhoneNumber = from.strPhoneNumber;
        phone.strPhoneFullDescription = from.strPhoneFullDescription;
        phone.strPhoneFullDescriptionWithoutFlag = from.strPhoneFullDescriptionWithoutFlag;
        SetEditText(row->pEdit, from.strShowNumber.c_str());
    }
    m_bFilling = false;
}

// Packs the control id into the low word and the code into the high word. The message is posted,
// so the receiver handles it after this call has returned, and a row passed in lParam must still
// exist by then.
void CAMLinkManListBox::Notify(WORD code, LPARAM lParam)
{
    HWND to = m_hNotifyWnd ? m_hNotifyWnd : ::GetParent(m_hWnd);
    if (to)
        ::PostMessageW(to, WM_AMLINKMANLIST_NOTIFY, MAKELONG(GetDlgCtrlID(), code), lParam);
}

// While notices are off m_bChanged is not set either, so filling the list leaves it unmodified.
void CAMLinkManListBox::SendContentChnagedNotifyMessage()
{
    if (!m_bNotifyEnabled)
        return;
    Notify(eAMNotify_Changed, 0);
    m_bChanged = TRUE;
}

void CAMLinkManListBox::Changed()
{
    SendContentChnagedNotifyMessage();
}

// Brings the list back to one empty row per repeated kind: rows above sub-index 0 lose their line,
// and every row is marked as without a value, ready for the setters.
void CAMLinkManListBox::Reset()
{
    const BOOL notify = m_bNotifyEnabled;
    m_bNotifyEnabled = FALSE;
    m_bFilling = true;
    for (auto* rows : {&m_phoneRows, &m_imRows, &m_emailRows})
        for (tagAMListBoxItemData* row : *rows) {
            if (row->nSubIndex > 0 && !row->bFree) {
                RemoveRow(row);
                row->bFree = TRUE;
                HideRow(row);
            }
            SetEditText(row->pEdit, L"");
            row->bDataFree = TRUE;
        }
    for (tagAMListBoxItemData* row : {m_pNameItem, m_pRemarkItem})
        if (row) {
            SetEditText(row->pEdit, L"");
            row->strValue.Empty();
        }
    m_keptPhones.clear();
    // Done after the extra lines are gone, so add buttons that were grey at the limit come back.
    for (eAMItemMode mode : {eAMItem_Phone, eAMItem_IM, eAMItem_Email})
        UpdateAddButton(mode);
    m_bFilling = false;
    m_bChanged = FALSE;
    m_bNotifyEnabled = notify;
}

// Sorts the children's messages by notification code and then by id range. What it does not
// recognise goes to CListBox.
BOOL CAMLinkManListBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The range is half open: with first 100 and count 10 it accepts 100 to 109.
    auto in = [id](UINT first, int count) { return id >= first && id < first + UINT(count); };
    // A clicked static sends the same code, zero, as a button, so the add-group link arrives in
    // this branch too.
    if (code == BN_CLICKED) {
        if (in(kPhoneADId, kPhoneRows))
            OnAddOrDelete(eAMItem_Phone, id);
        else if (in(kIMADId, kIMRows))
            OnAddOrDelete(eAMItem_IM, id);
        else if (in(kEmailADId, kEmailRows))
            OnAddOrDelete(eAMItem_Email, id);
        else if (in(kPhoneTypeId, 10))
            OnTypeClicked(eAMItem_Phone, id);
        else if (in(kIMTypeId, 10))
            OnTypeClicked(eAMItem_IM, id);
        else if (in(kEmailTypeId, 10))
            OnTypeClicked(eAMItem_Email, id);
        else if (in(kPhoneModifyId, 10))
            OnModifyPhone(id);
        else if (id == kAddGroupLinkId)
            Notify(eAMNotify_AddGroup, reinterpret_cast<LPARAM>(m_pNameItem));
        else if (id == kSexComboId || id == kGroupComboId) {
            CComboBoxExx* combo = id == kSexComboId ? m_pNameItem->pSexCombo : m_pNameItem->pGroupCombo;
            if (combo) {
                combo->m_dropWnd.SetItemList(id == kSexComboId ? m_sexList : m_groupList, combo);
                combo->PopDropDowList();
            }
        } else {
            return CListBox::OnCommand(wParam, lParam);
        }
        return TRUE;
    }
    if (code == EN_CHANGE) {
        // Swallows the echo of texts set by the code itself; without this a fill would run the
        // edit handlers on half-filled nodes.
        if (m_bFilling)
            return TRUE;
        if (in(kPhoneEditId, 10))
            OnPhoneEditChanged(id);
        else if (in(kIMEditId, 10))
            OnIMEditChanged(id);
        else if (in(kEmailEditId, 10))
            OnEmailEditChanged(id);
        else if (id == kNameEditId || id == kRemarkEditId)
            Changed();
        else
            return CListBox::OnCommand(wParam, lParam);
        return TRUE;
    }
    return CListBox::OnCommand(wParam, lParam);
}

// Only reports the change. The new type is not stored in a node here; the getters read it from the
// combo.
LRESULT CAMLinkManListBox::OnComboSelChanged(WPARAM, LPARAM)
{
    Changed();
    return 0;
}

// Row 0's button shows a further row; any other button removes its own. Both only move existing
// row objects between shown and hidden.
void CAMLinkManListBox::OnAddOrDelete(eAMItemMode mode, UINT id)
{
    auto* rows = RowsOf(mode);
    if (!rows || rows->empty())
        return;
    if (id == rows->front()->nADButtonID) {
        tagAMListBoxItemData* row = FirstNotShown(mode);
        if (!row)
            return;
        // An added row is still empty, so showing it is no change to the contact.
        const BOOL notify = m_bNotifyEnabled;
        m_bNotifyEnabled = FALSE;
        // A sub-index of at least 1 keeps LayoutRow from drawing the caption again and lets Reset
        // take the row away.
        row->nSubIndex = std::max(row->nSubIndex, 1);
        // The types are counted before the row gets its line, so whatever its combo held earlier
        // takes up no quota.
        SetComboText(row->pTypeCombo, FirstFreeType(CountTypesOf(mode), QuotasOf(mode)));
        InsertRow(row);
        UpdateAddButton(mode);
        m_bNotifyEnabled = notify;
        return;
    }
    tagAMListBoxItemData* row = ShownRowByControl(mode, id, &tagAMListBoxItemData::nADButtonID);
    if (!row)
        return;
    RemoveRow(row);
    // The text decides whether removal is a change, so it has to be read before it is cleared
    // below; removing an empty row reports nothing.
    if (!TextOf(row->pEdit).IsEmpty())
        Changed();
    HideRow(row);
    m_bFilling = true;
    SetEditText(row->pEdit, L"");
    m_bFilling = false;
    if (row->pTypeCombo)
        row->pTypeCombo->SetWindowTextW(L"");
    row->bFree = TRUE;
    row->bDataFree = TRUE;
    // No count is needed: with one row fewer the kind is below its limit, for instance 7 phones
    // after 8.
    if (rows->front()->pADButton)
        rows->front()->pADButton->EnableWindow(TRUE);
}

// Offers the types when the combo is clicked. The shown counts include this row's own type, so its
// current text is passed along as well.
void CAMLinkManListBox::OnTypeClicked(eAMItemMode mode, UINT id)
{
    tagAMListBoxItemData* row = ShownRowByControl(mode, id, &tagAMListBoxItemData::nTypeComboID);
    if (!row || !row->pTypeCombo)
        return;
    const std::vector<CString> choices =
        TypeChoices(TextOf(row->pTypeCombo), CountTypesOf(mode), QuotasOf(mode));
    row->pTypeCombo->m_dropWnd.SetItemArray(choices, row->pTypeCombo);
    row->pTypeCombo->PopDropDowList();
}

void CAMLinkManListBox::OnPhoneEditChanged(UINT id)
{
    tagAMListBoxItemData* row = ShownRowByControl(eAMItem_Phone, id, &tagAMListBoxItemData::nEditID);
    if (!row || !row->pPhoneNode || !row->pEdit || !row->pEdit->GetSafeHwnd())
        return;
    // The helper updates the node from the edit and tells whether that was a change worth
    // reporting.
    if (TakePhoneNumber(row->pEdit, *row->pPhoneNode, m_bFilling))
        Changed();
}

void CAMLinkManListBox::OnIMEditChanged(UINT id)
{
    tagAMListBoxItemData* row = ShownRowByControl(eAMItem_IM, id, &tagAMListBoxItemData::nEditID);
    if (!row || !row->pIMNode || !row->pEdit || !row->pEdit->GetSafeHwnd())
        return;
    if (TakeIMAccount(row->pTypeCombo, row->pEdit, *row->pIMNode, m_bFilling))
        Changed();
}

void CAMLinkManListBox::OnEmailEditChanged(UINT id)
{
    tagAMListBoxItemData* row = ShownRowByControl(eAMItem_Email, id, &tagAMListBoxItemData::nEditID);
    if (!row || !row->pEmailNode || !row->pEdit || !row->pEdit->GetSafeHwnd())
        return;
    tagEmailInfoNode& email = *row->pEmailNode;
    auto take = [&email](const CString& type, const CString& text) {
        email.nType = CEmailOPT::GetEmailType(type.str(), 0);
        if (text.CompareNoCase(email.strEmail.c_str()) != 0) {
            email.strEmail = text.str();
            email.lValue = 0;
        }
    };
    if (TakeTypedText(row->pTypeCombo, row->pEdit, email.strEmail, m_bFilling, take))
        Changed();
}

void CAMLinkManListBox::OnModifyPhone(UINT id)
{
    tagAMListBoxItemData* row = ShownRowByControl(eAMItem_Phone, id, &tagAMListBoxItemData::nModifyButtonID);
    if (!row || !row->pPhoneNode)
        return;
    // A choice in the type combo does not reach the node by itself, so the type is brought up to
    // date before the receiver gets the row.
    row->pPhoneNode->nPhoneType = CPhoneHelper::GetPhoneTypeByString(TextOf(row->pTypeCombo).str());
    Notify(eAMNotify_ModifyPhone, reinterpret_cast<LPARAM>(row));
}

// The list has no use for the focus itself and passes it to the name edit.
void CAMLinkManListBox::OnSetFocus(CWnd* oldWnd)
{
    CListBox::OnSetFocus(oldWnd);
    if (m_pNameItem && m_pNameItem->pEdit && m_pNameItem->pEdit->GetSafeHwnd())
        m_pNameItem->pEdit->SetFocus();
}

// Hiding leaves controls and texts in place; pointers a kind does not use are passed along too.
void CAMLinkManListBox::HideRow(tagAMListBoxItemData* row)
{
    if (row)
        HideAll({row->pTypeCombo, row->pModifyButton, row->pEdit, row->pADButton, row->pSexCombo, row->pGroupCombo,
                 row->pAddGroupLink});
}

// Runs while painting and moves the row's controls to where its line is now, so they follow
// scrolling and inserted lines. All offsets are pixels from the line's left edge.
void CAMLinkManListBox::LayoutRow(CDC* dc, int line, const CRect& rect)
{
    auto* row = static_cast<tagAMListBoxItemData*>(GetItemDataPtr(line));
    if (!row)
        return;
    const int L = rect.left, T = rect.top;
    // Centres the controls in the normal row height and not in the rectangle, which is taller on
    // the remark line.
    const int C = T + (kRowHeight - kControlHeight) / 2;
    // Only the first row of a kind has the caption; the rows below it leave the column blank.
    if (row->nSubIndex == 0 && !row->strLabel.IsEmpty())
        DrawLabel(dc, &m_font, row->strLabel, CRect(L + 5, T, L + 75, T + kRowHeight));
    auto band = [C](int left, int right) { return CRect(left, C, right, C + kControlHeight); };
    switch (row->eMode) {
    case eAMItem_Name:
        Place(row->pEdit, band(L + 80, L + 175));
        DrawLabel(dc, &m_font, L"性别:", CRect(L + 180, T, L + 215, T + kRowHeight));
        Place(row->pSexCombo, band(L + 215, L + 265));
        DrawLabel(dc, &m_font, L"分组:", CRect(L + 270, T, L + 305, T + kRowHeight));
        Place(row->pGroupCombo, band(L + 305, L + 375));
        Place(row->pAddGroupLink, CRect(L + 380, T + 5, L + 435, rect.bottom));
        break;
    case eAMItem_Phone:
        Place(row->pTypeCombo, band(L + 80, L + 162));
        Place(row->pModifyButton, band(L + 167, L + 187));
        Place(row->pEdit, band(L + 192, L + 402));
        Place(row->pADButton, band(L + 407, L + 427));
        break;
    case eAMItem_IM:
    // Without a modify button the edit starts at 167 instead of 192; it still ends at 402, so the
    // buttons of all kinds line up.
    case eAMItem_Email:
        Place(row->pTypeCombo, band(L + 80, L + 162));
        Place(row->pEdit, band(L + 167, L + 402));
        Place(row->pADButton, band(L + 407, L + 427));
        break;
    case eAMItem_Remark:
        Place(row->pEdit, CRect(L + 80, T, L + 402, rect.bottom));
        break;
    }
}

void CAMLinkManListBox::OnPaint()
{
    CPaintDC dc(this);
    // The paint helper gets both methods: LayoutRow to place a row's controls and HideRow to put
    // them away.
    PaintRowsOf<tagAMListBoxItemData>(*this, &dc, FillPaleBlue, &CAMLinkManListBox::LayoutRow, &CAMLinkManListBox::HideRow);
}

void CAMLinkManListBox::OnNcPaint()
{
    // The standard non-client painting, scroll bar included, comes first so that the frame is
    // drawn on top of it.
    Default();
    PaintFrame(*this);
}
