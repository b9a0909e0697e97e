/*
 * Runs a contact card as a list box whose lines are rows of real child controls. InitListBox
 * builds a pool of hidden rows per kind and must come before the fills, which look for their rows
 * in that pool. Each line's item data points to its row; bFree tells whether a row is off the
 * list, bDataFree whether a fill may take it. The SetLAD methods copy data into controls and row
 * records, the GetLAD methods read it back, and OnCommand turns clicks and typing into record
 * changes and WM_LABASELIST_NOTIFY messages. Painting places the controls, so a change of lines
 * has to invalidate the window.
 */
#include "LABaseListBox.h"

#include "ContactRows.h"
#include "kxhelp/CalendarConvert.h"
#include "kxhelp/ContactOPT.h"
#include "kxhelp/SOperation.h"

#include <algorithm>

using namespace contactrows;

IMPLEMENT_DYNAMIC(CLABaseListBox, CListBox)

BEGIN_MESSAGE_MAP(CLABaseListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_NCPAINT()
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboBoxSelChanged)
END_MESSAGE_MAP()

namespace {

// Each entry pairs a type name with the number of rows that may carry it. The phone quotas add up
// to 3 + 3 + 1 + 1 = 8, the instant messaging ones to 4 and the mail ones to 6, each one more than
// the figure in MaxCount.
const std::vector<TypeQuota> kPhoneTypes = {{L"手机号码", 3}, {L"办公电话", 3}, {L"家庭电话", 1}, {L"其它电话", 1}};
const std::vector<TypeQuota> kIMTypes = {{L"QQ", 1}, {L"MSN", 1}, {L"SKYPE", 1}, {L"FETION", 1}};
const std::vector<TypeQuota> kEmailTypes = {{L"常用邮箱", 1}, {L"其他邮箱", 5}};

// A multi-line edit with ES_AUTOHSCROLL scrolls sideways instead of wrapping, so a long value
// stays on one line of a low control.
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
// Keeps the edits from sending WM_PARENTNOTIFY to the list when they are created or destroyed.
constexpr DWORD kEditExStyle = WS_EX_NOPARENTNOTIFY;
constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE | WS_TABSTOP;


const std::vector<TypeQuota>& QuotasOf(eLAItemMode mode)
{
    // Modes other than phone and instant messaging fall through to the mail quotas, so this is
    // meant for the three kinds that have a type chooser.
    return mode == eLAItemMode_LinkPhone ? kPhoneTypes : mode == eLAItemMode_IM ? kIMTypes : kEmailTypes;
}

// Rows of a kind past which its add button is disabled.
int MaxCount(eLAItemMode mode)
{
    // Callers test with "greater than": the eighth phone row gives 8 > 7 and disables the button,
    // while seven rows leave it enabled. Keep these figures one below the sum of the matching
    // quota table.
    return mode == eLAItemMode_LinkPhone ? 7 : mode == eLAItemMode_IM ? 3 : 5;
}

// The string given to the list box for a line. The label seen on screen comes from the row's
// strLabel, which LayoutItem draws.
const wchar_t* LineTextOf(eLAItemMode mode)
{
    switch (mode) {
    case eLAItemMode_Name: return L"姓 名";
    case eLAItemMode_BirthDay: return L"生日";
    case eLAItemMode_Exclusive: return L"Velmor直线号";
    case eLAItemMode_LinkPhone: return L"联系电话";
    case eLAItemMode_IM: return L"即时通讯:";
    case eLAItemMode_Email: return L"常用邮箱:";
    }
    return L"";
}

// Phone rows get an empty label here because LayoutItem decides on theirs from the line they stand
// on.
const wchar_t* GroupLabelOf(eLAItemMode mode)
{
    switch (mode) {
    case eLAItemMode_BirthDay: return L"出生日期";
    case eLAItemMode_Exclusive: return L"联系电话";
    case eLAItemMode_IM: return L"即时通信";
    case eLAItemMode_Email: return L"电子邮箱";
    default: return L"";
    }
}

// Tolerates a control that is null or has no window, so the fills need not test each control of a
// row.
void SetText(CWnd* control, const CString& text)
{
    if (control && control->GetSafeHwnd())
        control->SetWindowText(text);
}

void SetChooser(CComboBoxExx* combo, const CString& text)
{
    if (combo && combo->GetSafeHwnd())
        combo->SetWindowTextW(text);
}

// Returns 0 without a usable control. The birthday reader relies on that: 0 lies outside the month
// and day ranges and is replaced by a default.
LONG KeyOf(CComboBoxExx* combo)
{
    return combo && combo->GetSafeHwnd() ? combo->GetCurrentSelItemData() : 0;
}

// Local time, not UTC; the result is the last entry of the year list and the upper limit when a
// birthday is read back.
int ThisYear()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return now.wYear;
}

CString Trimmed(CWnd* control)
{
    CString text = TextOf(control);
    text.Trim();
    return text;
}

// A shown number: its display form for the destination, or the number as given when the
// formatter makes none.
CString ShownNumber(const tagPhoneInfoNode& phone, emPHONE_NUMBER_SHOWDESTINATION_TYPE destination)
{
    std::wstring text;
    CPhoneHelper::ShowPhoneNumber(&phone, text, destination);
    // The record's own display text is preferred to its bare number, so the result is empty only
    // when the formatter and both fields give nothing.
    if (text.empty())
        text = phone.strShowNumber.empty() ? phone.strPhoneNumber : phone.strShowNumber;
    return CString(text);
}

} // namespace

// A row owns its controls and its record nodes. A kind uses just some of these members, and the
// others stay null, which delete accepts.
tagLALBItemData::~tagLALBItemData()
{
    Destroy(pHeadImage);
    Destroy(pChangeHeadLink);
    Destroy(pReserved1);
    Destroy(pNameEdit);
    Destroy(pSexCombo);
    Destroy(pLocusProvinceCombo);
    Destroy(pLocusCityCombo);
    Destroy(pCountryProvinceCombo);
    Destroy(pCountryCityCombo);
    Destroy(pReserved2);
    Destroy(pGregorianCombo);
    Destroy(pYearCombo);
    Destroy(pMonthCombo);
    Destroy(pDateCombo);
    Destroy(pExclusiveTitleEdit);
    Destroy(pExclusiveNumberEdit);
    Destroy(pTypeCombo);
    Destroy(pModifyPhoneButton);
    Destroy(pInfoEdit);
    Destroy(pADButton);
    Destroy(pBindMark);
    Destroy(pActiveLink);
    Destroy(pModifyLink);
    delete pOutPhone;
    delete pPhoneNode;
    delete pIMNode;
    delete pEmailNode;
}

CLABaseListBox::CLABaseListBox()
{
    CreateLabelFont(m_fontLabel);
}

// Covers a list whose window never existed. After PostNcDestroy the vectors are empty and both
// pointers null, so nothing is freed twice.
CLABaseListBox::~CLABaseListBox()
{
    ResetLinkList(m_listExclusiveItem);
    ResetLinkList(m_listLinkPhoneItem);
    ResetLinkList(m_listIMItem);
    ResetLinkList(m_listEmailItem);
    delete m_pNameItemData;
    delete m_pBirthDayItemData;
}

// Also reached when the class is attached to an existing control, for instance from a dialog
// template. OnCreate does not run in that case, so the window handle is stored here as well.
void CLABaseListBox::PreSubclassWindow()
{
    ModifyStyle(0, WS_VSCROLL);
    m_hSkinWnd = m_hWnd;
    CListBox::PreSubclassWindow();
}

int CLABaseListBox::OnCreate(LPCREATESTRUCT cs)
{
    // Returning -1 makes Windows give up creating the window.
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

// By now the window and its children are gone, so no line can lead to a row any more and the pool
// can be freed. The single rows are nulled because the destructor deletes them again.
void CLABaseListBox::PostNcDestroy()
{
    ResetLinkList(m_listExclusiveItem);
    ResetLinkList(m_listLinkPhoneItem);
    ResetLinkList(m_listIMItem);
    ResetLinkList(m_listEmailItem);
    delete m_pNameItemData;
    m_pNameItemData = nullptr;
    delete m_pBirthDayItemData;
    m_pBirthDayItemData = nullptr;
    CListBox::PostNcDestroy();
}

// Frees the rows without touching the lines' item data, so it must not run while the list still
// shows any of them.
void CLABaseListBox::ResetLinkList(std::vector<tagLALBItemData*>& rows)
{
    for (tagLALBItemData* row : rows)
        delete row;
    rows.clear();
}

// The height is remembered because LayoutItem uses it for the label's rectangle. The name line is
// taller and gets its own height in InsertItem.
void CLABaseListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = 25;
    m_nItemHeight = 25;
}

// Builds row number n of a kind, hidden and not yet on any line; returns null when memory runs
// out. Control ids are the kind's base plus n, so the third phone row (n = 2) has the type chooser
// kPhoneTypeId + 2. OnCommand finds the kind from the id range and FindShownItem the row from the
// exact id.
tagLALBItemData* CLABaseListBox::CreateItem(eLAItemMode mode, int n)
{
    auto* row = new (std::nothrow) tagLALBItemData;
    if (!row)
        return nullptr;
    row->eMode = mode;
    // Row 0 of a kind is the one that may carry the group label; later rows are drawn without it.
    row->bSubItem = n > 0;
    row->strLabel = GroupLabelOf(mode);
    // Row 0 gets the add button and later rows a delete button, all in one id range. OnADClick
    // tells them apart by comparing with row 0's id.
    auto adButton = [&](UINT first) {
        row->nADButtonID = first + n;
        row->pADButton = n == 0 ? NewButton(this, row->nADButtonID, L"添加", kAddButtonSkinType, kVisible)
                                : NewButton(this, row->nADButtonID, L"删除", kDeleteButtonSkinType, kVisible);
    };
    switch (mode) {
    case eLAItemMode_Name:
        row->pHeadImage = NewHeadPicture(this, kHeadImageId, m_nHeadImageId);
        row->pChangeHeadLink = NewLink(this, kChangeHeadLinkId, L"更改头像", kVisible);
        row->pNameEdit = NewEdit(this, kNameEditId, kEditStyle, kEditExStyle);
        row->pSexCombo = NewCombo(this, kSexComboId, L"男", kVisible);
        row->pLocusProvinceCombo = NewCombo(this, kLocusProvinceId, L"", kVisible);
        row->pLocusCityCombo = NewCombo(this, kLocusCityId, L"", kVisible);
        row->pCountryProvinceCombo = NewCombo(this, kCountryProvinceId, L"", kVisible);
        row->pCountryCityCombo = NewCombo(this, kCountryCityId, L"", kVisible);
        break;
    case eLAItemMode_BirthDay: {
        row->pGregorianCombo = NewCombo(this, kGregorianId, L"公历", kVisible);
        row->pYearCombo = NewCombo(this, kYearId, L"1980年", kVisible);
        row->pMonthCombo = NewCombo(this, kMonthId, L"1月", kVisible);
        row->pDateCombo = NewCombo(this, kDateId, L"1日", kVisible);
        CString text;
        // The number itself is the item's key and the text is for display: the entry "1980年" has
        // key 1980. GetLAPersonBirthday reads the keys, so they must stay plain numbers.
        if (row->pYearCombo)
            for (int y = kFirstYear; y <= ThisYear(); ++y) {
                text.Format(L"%d年", y);
                row->pYearCombo->AddItemIntoList(y, text, 0);
            }
        if (row->pMonthCombo)
            for (int m = 1; m <= 12; ++m) {
                text.Format(L"%d月", m);
                row->pMonthCombo->AddItemIntoList(m, text, 0);
            }
        // The day list starts out with the length of January, matching the "1月" the month chooser
        // shows at first.
        if (row->pDateCombo)
            for (int d = 1, days = CSOperation::SOPT_GetDayCountByYearAndMonth(kDefaultYear, 1); d <= days; ++d) {
                text.Format(L"%d日", d);
                row->pDateCombo->AddItemIntoList(d, text, 0);
            }
        break;
    }
    case eLAItemMode_Exclusive:
        row->nExclusiveTitleEditID = kExclusiveTitleId + n;
        row->pExclusiveTitleEdit = NewEdit(this, row->nExclusiveTitleEditID, kEditStyle, kEditExStyle);
        row->nExclusiveNumberEditID = kExclusiveNumberId + n;
        row->pExclusiveNumberEdit = NewEdit(this, row->nExclusiveNumberEditID, kEditStyle, kEditExStyle);
        // Both fields of an exclusive number are display only; they are filled by
        // SetOutPhoneInfoList.
        for (CEditEx* e : {row->pExclusiveTitleEdit, row->pExclusiveNumberEdit})
            if (e)
                e->EnableWindow(FALSE);
        row->pOutPhone = new (std::nothrow) tagOutPhoneInfoNode;
        break;
    case eLAItemMode_LinkPhone:
        row->strLabel.Empty();
        row->nTypeComboID = kPhoneTypeId + n;
        row->pTypeCombo = NewCombo(this, row->nTypeComboID, L"手机号码", kVisible);
        row->nModifyPhoneBtnID = kPhoneModifyId + n;
        row->pModifyPhoneButton =
            NewButton(this, row->nModifyPhoneBtnID, L"编辑电话号码", kModifyButtonSkinType, kVisible);
        row->nInfoEditID = kPhoneEditId + n;
        row->pInfoEdit = NewEdit(this, row->nInfoEditID, kEditStyle, kEditExStyle);
        adButton(kPhoneADId);
        row->pPhoneNode = new (std::nothrow) tagPhoneInfoNode;
        break;
    case eLAItemMode_IM:
        row->nTypeComboID = kIMTypeId + n;
        row->pTypeCombo = NewCombo(this, row->nTypeComboID, L"QQ", kVisible);
        row->nInfoEditID = kIMEditId + n;
        row->pInfoEdit = NewEdit(this, row->nInfoEditID, kEditStyle, kEditExStyle);
        adButton(kIMADId);
        row->pIMNode = new (std::nothrow) tagIMInfoNode;
        break;
    case eLAItemMode_Email:
        row->nTypeComboID = kEmailTypeId + n;
        // Mail row 0 is reserved for the common address: it has its own type text and a read-only,
        // disabled edit, and is the row FindDataFreeEmailItem returns for that kind. The rows
        // after it are for other addresses and can be typed in.
        row->pTypeCombo = NewCombo(this, row->nTypeComboID, n == 0 ? L"常用邮箱" : L"其他邮箱", kVisible);
        row->nInfoEditID = kEmailEditId + n;
        row->pInfoEdit = NewEdit(this, row->nInfoEditID, kEditStyle | (n == 0 ? ES_READONLY : 0), kEditExStyle);
        if (n == 0 && row->pInfoEdit)
            row->pInfoEdit->EnableWindow(FALSE);
        adButton(kEmailADId);
        row->pEmailNode = new (std::nothrow) tagEmailInfoNode;
        if (n == 0) {
            row->nActiveLinkID = kActiveLinkId;
            row->pActiveLink = NewLink(this, kActiveLinkId, L"激活", kVisible);
            row->nModifyLinkID = kModifyLinkId;
            row->pModifyLink = NewLink(this, kModifyLinkId, L"修改", kVisible);
        }
        break;
    }
    // The controls were created with WS_VISIBLE, so they have to be hidden until the row is on a
    // line and LayoutItem gives them a place.
    HideItem(row);
    return row;
}

// Fills the calendar chooser alone; years, months and days are added when the row is created.
void CLABaseListBox::InitComboBoxDate()
{
    if (!m_pBirthDayItemData || !m_pBirthDayItemData->pGregorianCombo)
        return;
    m_pBirthDayItemData->pGregorianCombo->AddItemIntoList(eALayer_BirthdayType_Gregorian, L"公历", 0);
    m_pBirthDayItemData->pGregorianCombo->AddItemIntoList(eALayer_BirthdayType_Lunar, L"农历", 0);
}

void CLABaseListBox::InitListBox(HWND notifyWnd, const tagLALBDisplyAttribute& attribute)
{
    m_DisplyAttribute = attribute;
    const wchar_t* sexes[] = {L"男", L"女", L"保密"};
    m_listSexItem.clear();
    // The key equals the position in the list. SetLADBaseInfo uses the sex as a position and
    // GetLADBaseInfo returns the key, so the two must agree.
    for (LONG k = 0; k < 3; ++k) {
        tagKeyValue kv;
        kv.lKey = k;
        kv.strDescription = sexes[k];
        m_listSexItem.push_back(kv);
    }
    // Changes made while the rows are being built are not the user's, so they neither notify nor
    // set the changed flag.
    m_bNotifyEnabled = FALSE;
    // The pool is created once; a later call reuses the rows it finds.
    if (!m_pNameItemData) {
        m_pNameItemData = CreateItem(eLAItemMode_Name, 0);
        m_pBirthDayItemData = CreateItem(eLAItemMode_BirthDay, 0);
        for (auto [mode, count, list] :
             {std::tuple{eLAItemMode_Exclusive, kExclusiveRows, &m_listExclusiveItem},
              std::tuple{eLAItemMode_LinkPhone, kPhoneRows, &m_listLinkPhoneItem},
              std::tuple{eLAItemMode_IM, kIMRows, &m_listIMItem}, std::tuple{eLAItemMode_Email, kEmailRows, &m_listEmailItem}})
            for (int i = 0; i < count; ++i)
                if (tagLALBItemData* row = CreateItem(mode, i))
                    list->push_back(row);
    }
    InitComboBoxDate();
    if (m_pNameItemData)
        InsertItem(eLAItemMode_Name, 0, m_pNameItemData);
    if (m_pBirthDayItemData)
        InsertItem(eLAItemMode_BirthDay, 0, m_pBirthDayItemData);
    // In a fresh pool the first free row is row 0, so each group starts with the row that has the
    // add button.
    for (eLAItemMode mode : {eLAItemMode_Exclusive, eLAItemMode_LinkPhone, eLAItemMode_IM, eLAItemMode_Email})
        if (tagLALBItemData* row = FindFreeItem(mode))
            InsertItem(mode, 0, row);
    if (m_pNameItemData && m_pNameItemData->pSexCombo)
        m_pNameItemData->pSexCombo->m_dropWnd.SetItemList(m_listSexItem, m_pNameItemData->pSexCombo);
    m_hNotifyWnd = notifyWnd;
    if (m_pNameItemData && m_pNameItemData->pNameEdit)
        m_pNameItemData->pNameEdit->SetFocus();
    m_bNotifyEnabled = TRUE;
}

// The name and birthday kinds have a single row and no vector, so null comes back for them and
// callers must test for it.
std::vector<tagLALBItemData*>* CLABaseListBox::ListOf(eLAItemMode mode)
{
    switch (mode) {
    case eLAItemMode_Exclusive: return &m_listExclusiveItem;
    case eLAItemMode_LinkPhone: return &m_listLinkPhoneItem;
    case eLAItemMode_IM: return &m_listIMItem;
    case eLAItemMode_Email: return &m_listEmailItem;
    default: return nullptr;
    }
}

int CLABaseListBox::InsertItem(eLAItemMode mode, int afterGroup, tagLALBItemData* row)
{
    if (!row || !GetSafeHwnd())
        return 0;
    if (mode == eLAItemMode_Name)
        row->bSubItem = FALSE;
    const int position = afterGroup ? FindAssignedModeNextItem(mode) : GetCount();
    const int index = InsertString(position, LineTextOf(mode));
    // LB_ERR and LB_ERRSPACE are both negative. Returning before bFree is cleared leaves the row
    // available in the pool.
    if (index < 0)
        return 0;
    row->bFree = FALSE;
    row->nIndex = index;
    SetItemDataPtr(index, row);
    if (mode == eLAItemMode_Name)
        SetItemHeight(index, kNameRowHeight);
    // The new line pushes those below it down by one, so their stored nIndex values are out of
    // date.
    RenumberLines();
    Invalidate(FALSE);
    return 1;
}

// Gives the index of the first line after the kind's group.
int CLABaseListBox::FindAssignedModeNextItem(eLAItemMode mode)
{
    bool seen = false;
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        const bool same = row && row->eMode == mode;
        if (same)
            seen = true;
        else if (seen)
            return i;
    }
    // Reached when the kind has no line or its group ends the list. Mail rows form the last group,
    // which is why they are inserted with afterGroup 0 and appended.
    return 0;
}

// The first line of the kind, or -1 when it has none.
int CLABaseListBox::FindModeItem(eLAItemMode mode)
{
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        if (row && row->eMode == mode)
            return i;
    }
    return -1;
}

// Takes the first line of the kind off the list. The row itself stays allocated in its pool.
int CLABaseListBox::DeleteItem(eLAItemMode mode)
{
    const int at = FindModeItem(mode);
    if (at <= 0)
        return 0;
    // The pointer must be read before DeleteString, since the item data goes away with the line.
    auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(at));
    if (DeleteString(at) == LB_ERR)
        return 0;
    // Deleting a line does not touch the child windows, which would stay on screen where they were
    // last placed.
    HideItem(row);
    RenumberLines();
    Invalidate(FALSE);
    return 1;
}

// Searches by pointer and leaves the row's state alone. The caller still has to hide and reset the
// row, as OnADClick does with ResetItemData.
void CLABaseListBox::RemoveLine(tagLALBItemData* row)
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemDataPtr(i) == row) {
            DeleteString(i);
            break;
        }
    RenumberLines();
    Invalidate(FALSE);
}

void CLABaseListBox::RenumberLines()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i)))
            row->nIndex = i;
}

// Finds a row that is on no line. Compare FindDataFreeItem, which may return a row already shown:
// the blank first phone row is on a line, yet can still take a number.
tagLALBItemData* CLABaseListBox::FindFreeItem(eLAItemMode mode)
{
    if (mode == eLAItemMode_Name)
        return m_pNameItemData;
    if (auto* rows = ListOf(mode))
        for (tagLALBItemData* row : *rows)
            if (row->bFree)
                return row;
    return nullptr;
}

// Rows are tried in pool order, so a fill uses the visible blank row 0 before it brings further
// rows onto the list.
tagLALBItemData* CLABaseListBox::FindDataFreeItem(eLAItemMode mode)
{
    if (auto* rows = ListOf(mode))
        for (tagLALBItemData* row : *rows)
            if (row->bDataFree)
                return row;
    return nullptr;
}

tagLALBItemData* CLABaseListBox::FindDataFreeEmailItem(int first)
{
    if (m_listEmailItem.empty())
        return nullptr;
    // Row 0 is returned whether or not it already holds data, so a second common address replaces
    // the first.
    if (first)
        return m_listEmailItem.front();
    // Starts at 1 because row 0 is kept for the common address.
    for (size_t i = 1; i < m_listEmailItem.size(); ++i)
        if (m_listEmailItem[i]->bDataFree)
            return m_listEmailItem[i];
    return nullptr;
}

// Looks through the lines on show, not the pool, so an id belonging to a removed row finds
// nothing. The member pointer selects which control's id is compared, which lets one search serve
// the buttons, choosers and edits.
tagLALBItemData* CLABaseListBox::FindShownItem(eLAItemMode mode, UINT id, UINT tagLALBItemData::*field)
{
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        if (row && row->eMode == mode && row->*field == id)
            return row;
    }
    return nullptr;
}

// Returns a row to the pool after its line has been removed: hidden, both free flags set, text and
// record emptied. The phone's lPhoneMainKeyId is not among the cleared fields; OnADClick zeroes it
// when the row is used again.
void CLABaseListBox::ResetItemData(tagLALBItemData* row)
{
    if (!row)
        return;
    row->nIndex = -1;
    row->bFree = TRUE;
    row->bDataFree = TRUE;
    row->strLabel.Empty();
    HideItem(row);
    // Clearing the edit can raise EN_CHANGE, and the flag makes OnCommand swallow it instead of
    // treating it as typing.
    m_bFilling = true;
    SetText(row->pInfoEdit, L"");
    m_bFilling = false;
    if (tagPhoneInfoNode* p = row->pPhoneNode) {
        p->nPhoneType = 0;
        p->bBind = 0;
        p->bValidation = 0;
        p->dwMenuItemId = 0;
        for (std::wstring* s : {&p->strCountryCode, &p->strAreaCode, &p->strPhoneNumber, &p->strExtention,
                                &p->strShowNumber, &p->strPhoneFullDescription})
            s->clear();
    }
    if (row->pIMNode) {
        row->pIMNode->nType = 0;
        row->pIMNode->strAccount.clear();
    }
    if (row->pEmailNode) {
        row->pEmailNode->nType = 1;
        row->pEmailNode->lValue = 0;
        row->pEmailNode->strEmail.clear();
    }
}

// A negative position scrolls up by one line, as after a deletion; any other becomes the top line,
// and one past the end is ignored.
void CLABaseListBox::AdjustmentCurrentTopItem(int position)
{
    if (position < 0) {
        const int top = GetTopIndex();
        if (top > 0)
            SetTopIndex(top - 1);
    } else if (position < GetCount()) {
        SetTopIndex(position);
    }
}

// Counts by the text in the choosers of the lines on show. Pooled rows off the list do not count,
// and the types stored in the records play no part.
std::vector<int> CLABaseListBox::CountTypesOf(eLAItemMode mode)
{
    std::vector<CString> texts;
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        if (row && row->eMode == mode && row->pTypeCombo)
            texts.push_back(TextOf(row->pTypeCombo));
    }
    return CountTypes(texts, QuotasOf(mode));
}

// The kind's total over its types: counts of 3, 3, 1 and 1 give 8, which is past the phone limit
// of 7.
int CLABaseListBox::KindCount(eLAItemMode mode)
{
    int n = 0;
    for (int c : CountTypesOf(mode))
        n += c;
    return n;
}

// The add button is the one on row 0. Null for a kind without a vector or with an empty pool, so
// callers test the result.
CButtonEx* CLABaseListBox::AddButtonOf(eLAItemMode mode)
{
    auto* rows = ListOf(mode);
    return rows && !rows->empty() ? rows->front()->pADButton : nullptr;
}

// Picks one of six bitmaps from the flag and the sex, where 0 is 男 and 1 is 女; any other value
// takes the last choice. With the flag set, sex 1 gives 1029, and with it clear 1026.
UINT CLABaseListBox::HeadImageId(LONG headFlag, int sex)
{
    if (headFlag)
        return sex == 0 ? 1028 : sex == 1 ? 1029 : 1027;
    return sex == 0 ? 1031 : sex == 1 ? 1026 : 1030;
}

void CLABaseListBox::SetHeadImage(LONG headFlag, int sex)
{
    // The id is kept even when there is no name row yet, because CreateItem uses it for the
    // picture it creates.
    m_nHeadImageId = HeadImageId(headFlag, sex);
    if (m_pNameItemData && m_pNameItemData->pHeadImage)
        m_pNameItemData->pHeadImage->SetBkgndBitmap(m_nHeadImageId);
}

// Packs wParam as WM_COMMAND does, control id low and code high, and falls back to the parent when
// no notify window is set. A sent message has been handled when the call returns. A posted one is
// handled later, so anything lParam points to must live until then.
void CLABaseListBox::Notify(WORD code, LPARAM lParam, bool send)
{
    HWND to = m_hNotifyWnd ? m_hNotifyWnd : ::GetParent(m_hWnd);
    if (!to)
        return;
    const WPARAM wParam = MAKEWPARAM(GetDlgCtrlID(), code);
    if (send)
        ::SendMessageW(to, WM_LABASELIST_NOTIFY, wParam, lParam);
    else
        ::PostMessageW(to, WM_LABASELIST_NOTIFY, wParam, lParam);
}

// While notifications are off, neither the message goes out nor is m_bContentChanged set, so a
// fill that mutes them does not mark the card as edited.
void CLABaseListBox::SendContentChnagedNotifyMessage()
{
    if (!m_bNotifyEnabled)
        return;
    Notify(eLABaseNotify_Changed, 0, false);
    m_bContentChanged = TRUE;
}

void CLABaseListBox::ContentChanged()
{
    SendContentChnagedNotifyMessage();
}

// Lets the next fill take these rows again. Their lines and texts stay as they are until new data
// overwrites them.
void CLABaseListBox::ResetListItemData(const std::list<tagLALBItemData*>& rows)
{
    for (tagLALBItemData* row : rows)
        if (row)
            row->bDataFree = TRUE;
}

// --- owner interface -------------------------------------------------------------------------

void CLABaseListBox::SetLADNameEditLimitText(int limit, int)
{
    if (m_pNameItemData && m_pNameItemData->pNameEdit)
        m_pNameItemData->pNameEdit->LimitText(limit);
}

void CLABaseListBox::SetLADLinkPhoneEditLimitText(int limit)
{
    // The whole pool is handed over rather than the lines on show, so that rows added later are
    // covered too.
    LimitEdits(m_listLinkPhoneItem, &tagLALBItemData::pInfoEdit, limit);
}

void CLABaseListBox::SetLADLinkIMEditLimitText(int limit)
{
    LimitEdits(m_listIMItem, &tagLALBItemData::pInfoEdit, limit);
}

void CLABaseListBox::SetLADLinkEmailEditLimitText(int limit)
{
    LimitEdits(m_listEmailItem, &tagLALBItemData::pInfoEdit, limit);
}

void CLABaseListBox::SetLADBaseInfo(LONG headFlag, const CString& name, int sex, const CString& locusProvince,
                                    const CString& locusCity, const CString& countryProvince,
                                    const CString& countryCity)
{
    // Filling the card is not an edit by the user, so notifications stay off until all fields are
    // set.
    m_bNotifyEnabled = FALSE;
    // Kept for OnComboBoxSelChanged, which needs the flag to choose a new picture when the user
    // picks another sex.
    m_lHeadFlag = headFlag;
    if (tagLALBItemData* row = m_pNameItemData) {
        SetText(row->pNameEdit, name);
        // The sex is used as a position in the list, so 0 to 2 are accepted. Another value leaves
        // the chooser's text alone, though the picture below is still set.
        if (sex >= 0 && sex < int(m_listSexItem.size()))
            SetChooser(row->pSexCombo, std::next(m_listSexItem.begin(), sex)->strDescription);
        SetHeadImage(headFlag, sex);
        // An empty place name is shown as three dashes.
        auto place = [](const CString& text) { return text.IsEmpty() ? CString(L"---") : text; };
        SetChooser(row->pCountryProvinceCombo, place(countryProvince));
        SetChooser(row->pCountryCityCombo, place(countryCity));
        SetChooser(row->pLocusProvinceCombo, place(locusProvince));
        SetChooser(row->pLocusCityCombo, place(locusCity));
    }
    m_bNotifyEnabled = TRUE;
}

void CLABaseListBox::SetLADSex(LONG headFlag, int sex)
{
    // Changes the picture alone; the chooser's text and the stored head flag stay as they are.
    SetHeadImage(headFlag, sex);
}

// An empty argument leaves its chooser unchanged, so a part of the date can be set by itself.
void CLABaseListBox::SetLAPersonBirthday(const CString& kind, const CString& year, const CString& month,
                                         const CString& day)
{
    tagLALBItemData* row = m_pBirthDayItemData;
    if (!row)
        return;
    if (!kind.IsEmpty()) {
        SetChooser(row->pGregorianCombo, kind);
        // Sent rather than posted, so the notify window has finished handling the switch to the
        // lunar calendar before year, month and day are put in below.
        if (kind == L"农历" && m_hNotifyWnd)
            ::SendMessageW(m_hNotifyWnd, WM_LABASELIST_NOTIFY, MAKEWPARAM(0, eLABaseNotify_Calendar), 0);
    }
    if (!year.IsEmpty())
        SetChooser(row->pYearCombo, year);
    if (!month.IsEmpty())
        SetChooser(row->pMonthCombo, month);
    if (!day.IsEmpty())
        SetChooser(row->pDateCombo, day);
}

// Shows the exclusive numbers under one common title. An empty list removes the line altogether.
void CLABaseListBox::SetOutPhoneInfoList(CString title, const std::list<tagOutPhoneInfoNode*>& outPhones)
{
    if (outPhones.empty()) {
        DeleteItem(eLAItemMode_Exclusive);
        return;
    }
    m_bFilling = true;
    for (const tagOutPhoneInfoNode* out : outPhones) {
        if (!out)
            continue;
        const bool hidden = CString(out->TPhoneNumber).CompareNoCase(kHiddenOutPhoneText) == 0;
        // When the only number is marked as hidden there is nothing to show, so the line goes too.
        // Among several numbers a hidden one is merely skipped.
        if (hidden && outPhones.size() == 1) {
            DeleteItem(eLAItemMode_Exclusive);
            break;
        }
        if (hidden)
            continue;
        tagLALBItemData* row = FindDataFreeItem(eLAItemMode_Exclusive);
        if (!row)
            continue;
        SetText(row->pExclusiveTitleEdit, title);
        if (out->TPhoneNumber[0]) {
            std::wstring shown;
            // When the formatter yields no text the raw number is shown.
            CPhoneHelper::ShowPhoneNumber(out->TCountryCode, out->TAreaCode, out->TPhoneNumber, L"", out->nType, shown,
                                          eToSetupDlgPersonCard);
            SetText(row->pExclusiveNumberEdit, shown.empty() ? CString(out->TPhoneNumber) : CString(shown));
        }
        row->bDataFree = FALSE;
        if (row->bFree)
            InsertItem(eLAItemMode_Exclusive, 1, row);
    }
    m_bFilling = false;
}

// Spreads the numbers over the phone rows: each takes the next data-free row, and that row gets a
// line if it has none. Numbers that get no row are copied to m_keptPhones, and GetLADLinkPhone
// hands them back so they are not lost when the card is read.
void CLABaseListBox::SetLADLinkPhone(const std::list<tagPhoneInfoNode*>& phones)
{
    // The numbers without a row belong to this fill alone: a refill must not give them twice.
    m_keptPhones.clear();
    m_bNotifyEnabled = FALSE;
    m_bFilling = true;
    for (tagPhoneInfoNode* given : phones) {
        if (!given)
            continue;
        // Faxes and exclusive numbers get no row; neither do numbers past the last row.
        tagLALBItemData* row = nullptr;
        if (given->nPhoneType != eSYSTEM_PType_FaxPhone && given->nPhoneType != eSYSTEM_PType_Exclusive)
            row = FindDataFreeItem(eLAItemMode_LinkPhone);
        if (!row || !row->pPhoneNode) {
            m_keptPhones.push_back(*given);
            continue;
        }
        SetChooser(row->pTypeCombo, CPhoneHelper::GetPhoneDescriptionByType(given->nPhoneType).c_str());
        // This writes into the caller's record: a missing description is made there first and then
        // copied to the row.
        if (given->strPhoneFullDescription.empty())
            CPhoneHelper::ShowPhoneNumber(given, given->strPhoneFullDescription, eToPhoneStringResult);
        tagPhoneInfoNode& phone = *row->pPhoneNode;
        phone.bBind = given->bBind;
        phone.bValidation = given->bValidation;
        phone.nPhoneType = given->nPhoneType;
        phone.strAreaCode = given->strAreaCode;
        phone.strCountryCode = given->strCountryCode;
        phone.strExtention = given->strExtention;
        phone.strPhoneFullDescription = given->strPhoneFullDescription;
        phone.strPhoneNumber = given->strPhoneNumber;
        phone.strShowNumber = given->strShowNumber;
        phone.lPhoneMainKeyId = given->lPhoneMainKeyId;
        phone.bIsHardSeatPhone = given->bIsHardSeatPhone;
        phone.bIsAnswerPhone = given->bIsAnswerPhone;
        const CString shown = ShownNumber(*given, eToSetupDlgPersonCard);
        SetText(row->pInfoEdit, shown);
        // The record keeps the text exactly as displayed, both as the shown number and as the old
        // one, rather than the form in which it was given.
        phone.strShowNumber = shown.str();
        phone.strOldPhone = shown.str();
        row->bDataFree = FALSE;
        // A row already on a line still needs painting, because LayoutItem decides there whether
        // the bind mark is shown.
        if (row->bFree)
            InsertItem(eLAItemMode_LinkPhone, 1, row);
        else if (row->nIndex >= 0)
            Invalidate(FALSE);
    }
    m_bFilling = false;
    if (KindCount(eLAItemMode_LinkPhone) > MaxCount(eLAItemMode_LinkPhone))
        if (CButtonEx* add = AddButtonOf(eLAItemMode_LinkPhone))
            add->EnableWindow(FALSE);
    m_bNotifyEnabled = TRUE;
}

void CLABaseListBox::SetLADLinkIM(const std::list<tagIMInfoNode*>& ims)
{
    m_bNotifyEnabled = FALSE;
    m_bFilling = true;
    for (const tagIMInfoNode* im : ims) {
        // Null entries, and accounts that find no data-free row, are skipped.
        tagLALBItemData* row = im ? FindDataFreeItem(eLAItemMode_IM) : nullptr;
        if (!row || !row->pIMNode)
            continue;
        SetChooser(row->pTypeCombo, CIMOPT::GetIMDescriptionByType(im->nType).c_str());
        SetText(row->pInfoEdit, im->strAccount.c_str());
        row->pIMNode->nType = im->nType;
        row->pIMNode->strAccount = im->strAccount;
        row->bDataFree = FALSE;
        if (row->bFree)
            InsertItem(eLAItemMode_IM, 1, row);
    }
    m_bFilling = false;
    if (KindCount(eLAItemMode_IM) > MaxCount(eLAItemMode_IM))
        if (CButtonEx* add = AddButtonOf(eLAItemMode_IM))
            add->EnableWindow(FALSE);
    m_bNotifyEnabled = TRUE;
}

void CLABaseListBox::SetLADLinkEmail(const std::list<tagEmailInfoNode*>& emails)
{
    m_bNotifyEnabled = FALSE;
    m_bFilling = true;
    for (const tagEmailInfoNode* email : emails) {
        // Entries of other kinds get no row.
        if (!email || (email->nType != eEmailKind_Common && email->nType != eEmailKind_Other))
            continue;
        // The common address goes to row 0 and the others to the next data-free row from 1 on. One
        // common and two other addresses therefore fill rows 0, 1 and 2, whatever their order in
        // the list.
        tagLALBItemData* row = FindDataFreeEmailItem(email->nType == eEmailKind_Common);
        if (!row || !row->pEmailNode)
            continue;
        SetChooser(row->pTypeCombo, CEmailOPT::GetEmailDescriptionByType(email->nType, 1).c_str());
        *row->pEmailNode = *email;
        SetText(row->pInfoEdit, email->strEmail.c_str());
        row->bDataFree = FALSE;
        if (row->bFree)
            InsertItem(eLAItemMode_Email, 0, row);
        else
            Invalidate(FALSE);
    }
    m_bFilling = false;
    if (KindCount(eLAItemMode_Email) > MaxCount(eLAItemMode_Email))
        if (CButtonEx* add = AddButtonOf(eLAItemMode_Email))
            add->EnableWindow(FALSE);
    m_bNotifyEnabled = TRUE;
}

// A value whose control is missing is left as the caller passed it in, so callers should
// initialise all of them.
void CLABaseListBox::GetLADBaseInfo(CString& name, int& sex, CString& locusProvince, CString& locusCity,
                                    CString& countryProvince, CString& countryCity)
{
    tagLALBItemData* row = m_pNameItemData;
    if (!row)
        return;
    if (row->pNameEdit)
        name = Trimmed(row->pNameEdit);
    if (row->pSexCombo) {
        const CString text = TextOf(row->pSexCombo);
        // A chooser text that matches no entry is read as 0.
        sex = 0;
        for (const tagKeyValue& kv : m_listSexItem)
            if (kv.strDescription == text)
                sex = kv.lKey;
    }
    if (row->pLocusProvinceCombo)
        locusProvince = Trimmed(row->pLocusProvinceCombo);
    if (row->pLocusCityCombo)
        locusCity = Trimmed(row->pLocusCityCombo);
    if (row->pCountryProvinceCombo)
        countryProvince = Trimmed(row->pCountryProvinceCombo);
    if (row->pCountryCityCombo)
        countryCity = Trimmed(row->pCountryCityCombo);
}

// Reads the birthday as a Gregorian date whichever calendar is chosen; kind reports the choice.
// Parts out of range are replaced by defaults, so nothing chosen (keys 0, 0, 0) gives 1 January of
// kDefaultYear.
void CLABaseListBox::GetLAPersonBirthday(int& kind, SYSTEMTIME& date)
{
    tagLALBItemData* row = m_pBirthDayItemData;
    if (!row)
        return;
    const int thisYear = ThisYear();
    const CString calendar = TextOf(row->pGregorianCombo);
    const CString monthText = TextOf(row->pMonthCombo);
    int y = KeyOf(row->pYearCombo), m = KeyOf(row->pMonthCombo), d = KeyOf(row->pDateCombo);
    auto checkYearMonth = [thisYear](int& year, int& month) {
        if (year < kFirstYear || year > thisYear)
            year = kDefaultYear;
        if (month < 1 || month > 12)
            month = 1;
    };
    // Needs a year and month already put right, because the length of the month depends on them. A
    // day beyond its month becomes 1, not the month's last day: 31 in February is read as 1.
    auto checkDay = [](int year, int month, int& day) {
        if (day < 1 || day > CSOperation::SOPT_GetDayCountByYearAndMonth(year, month))
            day = 1;
    };
    checkYearMonth(y, m);
    if (calendar.CompareNoCase(L"公历") == 0) {
        kind = eALayer_BirthdayType_Gregorian;
        checkDay(y, m, d);
    } else {
        // Any calendar text other than 公历 is treated as lunar.
        kind = eALayer_BirthdayType_Lunar;
        // The leap month is looked up by the text shown, since the conversion needs to be told
        // about it apart from the month number.
        const int leap = row->pMonthCombo ? row->pMonthCombo->GetEmbolismByValue(monthText) : 0;
        // The length of the day list serves as the upper limit here, as the Gregorian month
        // lengths do not apply to a lunar month.
        const int days = row->pDateCombo ? row->pDateCombo->GetAllCout() : 0;
        if (d < 1 || d > days)
            d = 1;
        SYSTEMTIME lunar{};
        lunar.wYear = WORD(y);
        lunar.wMonth = WORD(m);
        lunar.wDay = WORD(d);
        SYSTEMTIME solar{};
        if (CCalendarConvert::Lunar2Gregorian(lunar, leap, solar)) {
            y = solar.wYear;
            m = solar.wMonth;
            d = solar.wDay;
        } else {
            y = kDefaultYear;
            m = 1;
            d = 1;
        }
        // The converted date is checked again because late days of a lunar year fall in the next
        // Gregorian year. For the current lunar year that is past thisYear, so the year becomes
        // kDefaultYear while month and day stay.
        checkYearMonth(y, m);
        checkDay(y, m, d);
    }
    // Clears the time and weekday fields, which are not filled in.
    date = SYSTEMTIME{};
    date.wYear = WORD(y);
    date.wMonth = WORD(m);
    date.wDay = WORD(d);
}

// Makes a new record for each phone line with text, in line order, and appends copies of the kept
// numbers. The caller owns the records; clear() drops old pointers without deleting them. Three
// lines, one of them blank, and one kept number give three records.
int CLABaseListBox::GetLADLinkPhone(std::list<tagPhoneInfoNode*>& phones, int)
{
    phones.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eLAItemMode_LinkPhone || !row->pPhoneNode)
            continue;
        const CString text = TextOf(row->pInfoEdit);
        if (text.IsEmpty())
            continue;
        auto* phone = new tagPhoneInfoNode;
        CPhoneHelper::ResetPhoneItem(phone);
        phone->nPhoneType = CPhoneHelper::GetPhoneTypeByString(TextOf(row->pTypeCombo).str());
        phone->lPhoneMainKeyId = row->pPhoneNode->lPhoneMainKeyId;
        // The text is handed over unparsed in strOldPhone. The analysed parts come back through
        // UpdateLADLinkPhone.
        phone->strOldPhone = text.str();
        phones.push_back(phone);
    }
    for (const tagPhoneInfoNode& kept : m_keptPhones)
        phones.push_back(new tagPhoneInfoNode(kept));
    return 1;
}

// Matches the analysed numbers to the lines by order alone, so the list must keep the order
// GetLADLinkPhone produced, and both must skip the same lines, those with empty text. Kept numbers
// stand at the end and are not reached, because the lines run out first.
void CLABaseListBox::UpdateLADLinkPhone(const std::list<tagPhoneInfoNode*>& analysed)
{
    auto next = analysed.begin();
    m_bFilling = true;
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eLAItemMode_LinkPhone || !row->pPhoneNode || TextOf(row->pInfoEdit).IsEmpty())
            continue;
        if (next == analysed.end())
            break;
        // The iterator moves on before the null test, so a null entry uses up its line and later
        // numbers still meet the right rows.
        const tagPhoneInfoNode* from = *next++;
        if (!from)
            continue;
        tagPhoneInfoNode& phone = *row->pPhoneNode;
        phone.strCountryCode = from->strCountryCode;
        phone.strAreaCode = from->strAreaCode;
        phone.strPhoneNumber = from->strPhoneNumber;
        phone.strPhoneFullDescription = from->strPhoneFullDescription;
        phone.strPhoneFullDescriptionWithoutFlag = from->strPhoneFullDescriptionWithoutFlag;
        SetText(row->pInfoEdit, from->strShowNumber.c_str());
    }
    m_bFilling = false;
}

// Returns new records that the caller must delete. A line counts when its type is a known one and
// its trimmed account is not empty.
void CLABaseListBox::GetLADLinkIM(std::list<tagIMInfoNode*>& ims)
{
    ims.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eLAItemMode_IM || !row->pIMNode)
            continue;
        const CString type = TextOf(row->pTypeCombo);
        const CString account = Trimmed(row->pInfoEdit);
        if (CIMOPT::IsIMType(type.str()) && !account.IsEmpty())
            ims.push_back(new tagIMInfoNode{CIMOPT::GetIMType(type.str()), account.str()});
    }
}

void CLABaseListBox::GetLADLinkEmail(std::list<tagEmailInfoNode*>& emails)
{
    emails.clear();
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(i));
        if (!row || row->eMode != eLAItemMode_Email || !row->pEmailNode)
            continue;
        const CString type = TextOf(row->pTypeCombo);
        // The edit's text decides whether the line counts, but the address and its lValue come
        // from the record, which OnEmailEditChanged keeps up to date.
        if (CEmailOPT::IsEmailType(type.str(), 1) && !Trimmed(row->pInfoEdit).IsEmpty())
            emails.push_back(new tagEmailInfoNode{CEmailOPT::GetEmailType(type.str(), 1), row->pEmailNode->strEmail,
                                                  row->pEmailNode->lValue});
    }
}

// --- editing ---------------------------------------------------------------------------------

BOOL CLABaseListBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The rows' controls are children of the list, so their notifications arrive here. Clicks and
    // edits are routed to a handler by id; what is not recognised goes on to the base class.
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // True for first to first + 9, so each kind has room for ten rows, and the id bases must lie
    // at least ten apart to keep the kinds distinct.
    auto in = [id](UINT first) { return id >= first && id < first + 10; };
    if (code == BN_CLICKED) {
        if (in(kPhoneADId))
            OnADClick(eLAItemMode_LinkPhone, id);
        else if (in(kIMADId))
            OnADClick(eLAItemMode_IM, id);
        else if (in(kEmailADId))
            OnADClick(eLAItemMode_Email, id);
        else if (in(kPhoneTypeId))
            OnTypeComboClicked(eLAItemMode_LinkPhone, id);
        else if (in(kIMTypeId))
            OnTypeComboClicked(eLAItemMode_IM, id);
        else if (in(kEmailTypeId))
            OnTypeComboClicked(eLAItemMode_Email, id);
        else if (in(kPhoneModifyId))
            OnModifyPhoneBtnClick(id);
        else if (id == kSexComboId && m_pNameItemData && m_pNameItemData->pSexCombo) {
            m_pNameItemData->pSexCombo->m_dropWnd.SetItemList(m_listSexItem, m_pNameItemData->pSexCombo);
            OpenChooser(m_pNameItemData->pSexCombo);
        } else if ((id >= kGregorianId && id <= kDateId) && m_pBirthDayItemData) {
            tagLALBItemData* b = m_pBirthDayItemData;
            OpenChooser(id == kGregorianId ? b->pGregorianCombo
                        : id == kYearId    ? b->pYearCombo
                        : id == kMonthId   ? b->pMonthCombo
                                           : b->pDateCombo);
        } else if ((id == kLocusProvinceId || id == kLocusCityId || id == kCountryProvinceId || id == kCountryCityId) &&
                   m_pNameItemData) {
            tagLALBItemData* n = m_pNameItemData;
            OpenChooser(id == kLocusProvinceId  ? n->pLocusProvinceCombo
                        : id == kLocusCityId    ? n->pLocusCityCombo
                        : id == kCountryProvinceId ? n->pCountryProvinceCombo
                                                   : n->pCountryCityCombo);
        } else {
            return CListBox::OnCommand(wParam, lParam);
        }
        return TRUE;
    }
    if (code == EN_CHANGE) {
        // Text set by a fill is dropped here, before it could reach a record or raise a change
        // notice.
        if (m_bFilling)
            return TRUE;
        if (in(kPhoneEditId))
            OnPhoneEditChanged(id);
        else if (in(kIMEditId))
            OnIMEditChanged(id);
        else if (in(kEmailEditId))
            OnEmailEditChanged(id);
        else if (id == kNameEditId) {
            m_bNameChanged = TRUE;
            ContentChanged();
        } else {
            return CListBox::OnCommand(wParam, lParam);
        }
        return TRUE;
    }
    if (code == EN_UPDATE && in(kPhoneEditId))
        return TRUE;
    return CListBox::OnCommand(wParam, lParam);
}

void CLABaseListBox::OpenChooser(CComboBoxExx* combo)
{
    if (combo && combo->GetSafeHwnd())
        combo->PopDropDowList();
}

// wParam is the chooser's id. Every selection counts as a change of content; sex, calendar and
// province choices have a further effect.
LRESULT CLABaseListBox::OnComboBoxSelChanged(WPARAM wParam, LPARAM)
{
    ContentChanged();
    switch (UINT(wParam)) {
    case kSexComboId:
        if (m_pNameItemData)
            SetHeadImage(m_lHeadFlag, KeyOf(m_pNameItemData->pSexCombo));
        break;
    case kGregorianId:
        // Sent, unlike the province notices below, so the window has handled the new calendar
        // before this handler returns.
        Notify(eLABaseNotify_Calendar, 0, true);
        break;
    case kLocusProvinceId:
        Notify(eLABaseNotify_Locus, 0, false);
        break;
    case kCountryProvinceId:
        Notify(eLABaseNotify_Country, 0, false);
        break;
    default:
        break;
    }
    return 0;
}

// Serves both buttons: the id of row 0 adds a row of the kind, any other id deletes the row it
// belongs to.
void CLABaseListBox::OnADClick(eLAItemMode mode, UINT id)
{
    auto* rows = ListOf(mode);
    if (!rows || rows->empty())
        return;
    if (id == rows->front()->nADButtonID) {
        tagLALBItemData* row = FindFreeItem(mode);
        if (!row)
            return;
        // A new blank row is not yet a change of content.
        m_bNotifyEnabled = FALSE;
        row->bSubItem = TRUE;
        // Counted before the row goes onto the list, so the type text left from its earlier use
        // does not take up a quota.
        const std::vector<int> counts = CountTypesOf(mode);
        if (mode == eLAItemMode_LinkPhone) {
            // A reused row may still hold the key of the number it showed before; 0 keeps the new
            // number from being taken for that one.
            if (row->pPhoneNode)
                row->pPhoneNode->lPhoneMainKeyId = 0;
            SetChooser(row->pTypeCombo, FirstFreeType(counts, kPhoneTypes));
        } else if (mode == eLAItemMode_IM) {
            SetChooser(row->pTypeCombo, FirstFreeType(counts, kIMTypes));
        } else {
            const CString type = FirstFreeType(counts, kEmailTypes);
            SetChooser(row->pTypeCombo, type);
            if (row->pEmailNode) {
                row->pEmailNode->nType = CEmailOPT::GetEmailType(type.str(), 1);
                row->pEmailNode->lValue = 0;
                row->pEmailNode->strEmail.clear();
            }
        }
        // Mail is the last group, so its rows are appended; the others go below their own group.
        InsertItem(mode, mode == eLAItemMode_Email ? 0 : 1, row);
        if (KindCount(mode) > MaxCount(mode))
            if (CButtonEx* add = AddButtonOf(mode))
                add->EnableWindow(FALSE);
        m_bNotifyEnabled = TRUE;
        return;
    }
    tagLALBItemData* row = FindShownItem(mode, id, &tagLALBItemData::nADButtonID);
    if (!row)
        return;
    // The order matters: the text is tested before ResetItemData clears it. Removing a blank row
    // is not reported as a change.
    RemoveLine(row);
    if (!TextOf(row->pInfoEdit).IsEmpty())
        ContentChanged();
    ResetItemData(row);
    // One row fewer is on show, so there is room to add again.
    if (CButtonEx* add = AddButtonOf(mode))
        add->EnableWindow(TRUE);
    AdjustmentCurrentTopItem(-1);
}

void CLABaseListBox::OnTypeComboClicked(eLAItemMode mode, UINT id)
{
    tagLALBItemData* row = FindShownItem(mode, id, &tagLALBItemData::nTypeComboID);
    if (!row || !row->pTypeCombo)
        return;
    // Worked out anew at each opening, because the types still available depend on what the other
    // rows show at that moment.
    const std::vector<CString> choices = TypeChoices(TextOf(row->pTypeCombo), CountTypesOf(mode), QuotasOf(mode));
    row->pTypeCombo->m_dropWnd.SetItemArray(choices, row->pTypeCombo);
    OpenChooser(row->pTypeCombo);
}

void CLABaseListBox::OnModifyPhoneBtnClick(UINT id)
{
    tagLALBItemData* row = FindShownItem(eLAItemMode_LinkPhone, id, &tagLALBItemData::nModifyPhoneBtnID);
    if (!row)
        return;
    // Choosing another type changes the chooser's text but not the record, so the record is
    // brought up to date before the window looks at it.
    if (row->pPhoneNode)
        row->pPhoneNode->nPhoneType = CPhoneHelper::GetPhoneTypeByString(TextOf(row->pTypeCombo).str());
    // Posted with the row's address. That works because deleted lines return their rows to the
    // pool, and rows are not freed before the list's window is destroyed.
    Notify(eLABaseNotify_ModifyPhone, reinterpret_cast<LPARAM>(row), false);
}

void CLABaseListBox::OnPhoneEditChanged(UINT id)
{
    tagLALBItemData* row = FindShownItem(eLAItemMode_LinkPhone, id, &tagLALBItemData::nInfoEditID);
    if (!row || !row->pPhoneNode || !row->pInfoEdit || !row->pInfoEdit->GetSafeHwnd())
        return;
    // A change is reported only if the helper says the record took the text.
    if (TakePhoneNumber(row->pInfoEdit, *row->pPhoneNode, m_bFilling))
        ContentChanged();
}

void CLABaseListBox::OnIMEditChanged(UINT id)
{
    tagLALBItemData* row = FindShownItem(eLAItemMode_IM, id, &tagLALBItemData::nInfoEditID);
    if (!row || !row->pIMNode || !row->pInfoEdit || !row->pInfoEdit->GetSafeHwnd())
        return;
    if (TakeIMAccount(row->pTypeCombo, row->pInfoEdit, *row->pIMNode, m_bFilling))
        ContentChanged();
}

void CLABaseListBox::OnEmailEditChanged(UINT id)
{
    tagLALBItemData* row = FindShownItem(eLAItemMode_Email, id, &tagLALBItemData::nInfoEditID);
    if (!row || !row->pEmailNode || !row->pInfoEdit || !row->pInfoEdit->GetSafeHwnd())
        return;
    tagEmailInfoNode& email = *row->pEmailNode;
    // The card keeps the type it was given; a verified address's mark is drawn with the row.
    auto take = [this, &email](const CString&, const CString& text) {
        // A difference in letter case alone counts as no change, so the stored address and its
        // lValue stay.
        if (text.CompareNoCase(email.strEmail.c_str()) == 0)
            return;
        email.strEmail = text.str();
        // lValue belonged to the previous address, so a new one resets it, and the list is
        // repainted to match.
        if (email.lValue) {
            email.lValue = 0;
            Invalidate(FALSE);
        }
    };
    if (TakeTypedText(row->pTypeCombo, row->pInfoEdit, email.strEmail, m_bFilling, take))
        ContentChanged();
}

// --- layout and painting ---------------------------------------------------------------------

void CLABaseListBox::HideItem(tagLALBItemData* row)
{
    // Must name each control a row can have. One left out would stay on screen after its row lost
    // its line.
    if (row)
        HideAll({row->pHeadImage, row->pChangeHeadLink, row->pReserved1, row->pNameEdit, row->pSexCombo,
                 row->pLocusProvinceCombo, row->pLocusCityCombo, row->pCountryProvinceCombo, row->pCountryCityCombo,
                 row->pReserved2, row->pGregorianCombo, row->pYearCombo, row->pMonthCombo, row->pDateCombo,
                 row->pExclusiveTitleEdit, row->pExclusiveNumberEdit, row->pTypeCombo, row->pModifyPhoneButton,
                 row->pInfoEdit, row->pADButton, row->pBindMark, row->pActiveLink, row->pModifyLink});
}

// Draws a line's labels and moves its child windows into place; OnPaint passes it to the row
// painter. The name row uses fixed offsets in three bands of 20 pixels starting at 5, 30 and 55,
// while the other kinds centre their controls in the line.
void CLABaseListBox::LayoutItem(CDC* dc, int line, const CRect& rect)
{
    auto* row = static_cast<tagLALBItemData*>(GetItemDataPtr(line));
    if (!row)
        return;
    const int L = rect.left, T = rect.top, H = rect.Height();
    const int yc = T + (H - kControlHeight) / 2;
    auto band = [yc](int left, int right) { return CRect(left, yc, right, yc + kControlHeight); };
    if (row->eMode == eLAItemMode_LinkPhone && line == 2)
        row->strLabel = L"联系电话";
    if (!row->bSubItem && !row->strLabel.IsEmpty())
        DrawLabel(dc, &m_fontLabel, row->strLabel, CRect(L, T, L + 50, T + m_nItemHeight));
    switch (row->eMode) {
    case eLAItemMode_Name:
        Place(row->pHeadImage, CRect(L + 5, T + 5, L + 59, T + 55));
        Hide(row->pChangeHeadLink);
        DrawLabel(dc, &m_fontLabel, L"姓  名", CRect(L + 69, T + 5, L + 109, T + 25));
        Place(row->pNameEdit, CRect(L + 114, T + 5, L + 234, T + 25));
        DrawLabel(dc, &m_fontLabel, L"性 别", CRect(L + 239, T + 5, L + 269, T + 25));
        Place(row->pSexCombo, CRect(L + 274, T + 5, L + 334, T + 25));
        DrawLabel(dc, &m_fontLabel, L"所在地", CRect(L + 69, T + 30, L + 109, T + 50));
        Place(row->pLocusProvinceCombo, CRect(L + 114, T + 30, L + 234, T + 50));
        Place(row->pLocusCityCombo, CRect(L + 239, T + 30, L + 334, T + 50));
        DrawLabel(dc, &m_fontLabel, L"故  乡", CRect(L + 69, T + 55, L + 109, T + 75));
        Place(row->pCountryProvinceCombo, CRect(L + 114, T + 55, L + 234, T + 75));
        Place(row->pCountryCityCombo, CRect(L + 239, T + 55, L + 334, T + 75));
        break;
    case eLAItemMode_BirthDay:
        Place(row->pGregorianCombo, band(L + 60, L + 120));
        Place(row->pYearCombo, band(L + 122, L + 200));
        Place(row->pMonthCombo, band(L + 202, L + 272));
        Place(row->pDateCombo, band(L + 274, L + 334));
        break;
    case eLAItemMode_Exclusive:
        Place(row->pExclusiveTitleEdit, band(L + 60, L + 140));
        Place(row->pExclusiveNumberEdit, band(L + 142, L + 334));
        break;
    case eLAItemMode_LinkPhone:
        Place(row->pTypeCombo, band(L + 60, L + 140));
        Place(row->pModifyPhoneButton, band(L + 142, L + 162));
        Place(row->pInfoEdit, band(L + 164, L + 334));
        Place(row->pADButton, band(L + 339, L + 359));
        // The mark is placed for a bound number alone.
        if (row->pBindMark && row->pPhoneNode && row->pPhoneNode->bBind)
            Place(row->pBindMark, band(L + 364, L + 384));
        break;
    case eLAItemMode_IM:
    case eLAItemMode_Email:
        Place(row->pTypeCombo, band(L + 60, L + 140));
        Place(row->pInfoEdit, band(L + 145, L + 335));
        Place(row->pADButton, band(L + 340, L + 360));
        break;
    }
}

void CLABaseListBox::OnPaint()
{
    // The base class's painting is not called, so the strings given to InsertString are not drawn.
    // HideItem goes along so that the painter can also take a row's controls off the screen.
    CPaintDC dc(this);
    PaintRowsOf<tagLALBItemData>(*this, &dc, FillWhite, &CLABaseListBox::LayoutItem, &CLABaseListBox::HideItem);
}

void CLABaseListBox::OnNcPaint()
{
    // Windows draws the scroll bar and border first; the list's own frame then goes over them.
    Default();
    PaintFrame(*this);
}
