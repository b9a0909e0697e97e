/*
 * Shows a read-only company contact card in a list box whose lines carry pointers to row objects,
 * each owning the edits laid over its line. InitListBox makes the rows once and appends the five
 * fixed lines; phone and messenger rows wait in two pools, and the setters give them a line only
 * when they have a value. A phone or messenger refill removes the group's lines, resets its pool,
 * then takes rows in order and inserts them at the group's end. Painting reads the row back from
 * the line and moves its controls there. The rows outlive their lines and are freed with the
 * window or the box.
 */
#include "LACorporationCardListBox.h"

#include "ContactRows.h"
#include "LABaseListBox.h"
#include "kxhelp/ContactOPT.h"

using namespace contactrows;

IMPLEMENT_DYNAMIC(CLACorporationCardListBox, CListBox)

BEGIN_MESSAGE_MAP(CLACorporationCardListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_NCPAINT()
END_MESSAGE_MAP()

namespace {

// ES_AUTOHSCROLL keeps a multiline edit from wrapping, so a long name or address is not broken at
// the edit's width.
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;

// Gives InsertString the line's own string; LayoutItem draws its labels from separate texts, so a
// changed caption has to be changed there too.
const wchar_t* LineTextOf(eLACorporationItemMode mode)
{
    switch (mode) {
    case eLACorporationItemMode_Name: return L"姓 名";
    case eLACorporationItemMode_CorporationName: return L"企业名称";
    case eLACorporationItemMode_CorporationAddress: return L"企业地址";
    case eLACorporationItemMode_LinkPhone: return L"联系电话";
    case eLACorporationItemMode_IM: return L"即时通讯:";
    case eLACorporationItemMode_CorporationEmail: return L"企业邮箱:";
    case eLACorporationItemMode_CorporationWeb: return L"企业网址";
    }
    return L"";
}

// A value edit: read-only card, so every edit is disabled.
CEditEx* NewCardEdit(CWnd* parent, UINT id)
{
    // The style has WS_VISIBLE, so the edit is hidden right after creation. Otherwise a pool row
    // without a line would show its edit before any layout has given it a position.
    CEditEx* edit = NewEdit(parent, id, kEditStyle, WS_EX_NOPARENTNOTIFY);
    if (edit) {
        edit->EnableWindow(FALSE);
        edit->ShowWindow(SW_HIDE);
    }
    return edit;
}

// Does nothing for a control that was not created or has lost its window, so the setters need no
// test of their own for a failed edit.
void SetText(CWnd* control, const CString& text)
{
    if (control && control->GetSafeHwnd())
        control->SetWindowText(text);
}

// Ignores case when comparing with the marker text. The record must not be null; the loop in
// SetLADLinkPhone skips null entries before calling this.
bool IsHiddenNumber(const tagOutPhoneInfoNode* out)
{
    return CString(out->TPhoneNumber).CompareNoCase(kHiddenOutPhoneText) == 0;
}

} // namespace

// A row fills only the members its mode uses, so the others must still be null when this runs. A
// control or record added to the row type has to be released here as well.
tagLACCItemData::~tagLACCItemData()
{
    Destroy(pHeadImage);
    Destroy(pNameEdit);
    Destroy(pDepartmentEdit);
    Destroy(pPositionEdit);
    Destroy(pSexEdit);
    Destroy(pCorporationNameEdit);
    Destroy(pCorporationAddressEdit);
    Destroy(pInfoEdit);
    Destroy(pCorporationEmailEdit);
    Destroy(pCorporationWebEdit);
    delete pPhoneNode;
    delete pIMNode;
    delete pEmailNode;
}

CLACorporationCardListBox::CLACorporationCardListBox()
{
    CreateLabelFont(m_fontLabel);
}

CLACorporationCardListBox::~CLACorporationCardListBox()
{
    ReleaseAll();
}

// MFC calls this both for a box it creates and for an existing control being subclassed. The
// second kind had its WM_CREATE earlier, so OnCreate alone would leave the skin window unset.
void CLACorporationCardListBox::PreSubclassWindow()
{
    ModifyStyle(0, WS_VSCROLL);
    m_hSkinWnd = m_hWnd;
    CListBox::PreSubclassWindow();
}

int CLACorporationCardListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

// The window and its list lines are gone by now, so no line still holds a pointer to the rows
// freed here.
void CLACorporationCardListBox::PostNcDestroy()
{
    ReleaseAll();
    CListBox::PostNcDestroy();
}

void CLACorporationCardListBox::ReleaseLinkList(std::vector<tagLACCItemData*>& rows)
{
    for (tagLACCItemData* row : rows)
        delete row;
    rows.clear();
}

// Runs from PostNcDestroy and again from the destructor. Clearing the vectors and nulling the five
// pointers makes the second run find nothing, where it would otherwise delete the rows twice.
void CLACorporationCardListBox::ReleaseAll()
{
    ReleaseLinkList(m_listLinkPhoneItem);
    ReleaseLinkList(m_listIMItem);
    for (tagLACCItemData** row : {&m_pNameItemData, &m_pCorporationNameItemData, &m_pCorporationAddressItemData,
                                  &m_pCorporationEmailItemData, &m_pCorporationWebItemData}) {
        delete *row;
        *row = nullptr;
    }
}

void CLACorporationCardListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = 25;
    m_nItemHeight = 25;
}

// The picture starts with the current m_nHeadImageId; SetLADBaseInfo swaps it later. Returns null
// only if the row itself can't be allocated, so a row may exist with some controls missing.
tagLACCItemData* CLACorporationCardListBox::CreateNameItemData()
{
    auto* row = new (std::nothrow) tagLACCItemData;
    if (!row)
        return nullptr;
    row->eMode = eLACorporationItemMode_Name;
    row->pHeadImage = NewHeadPicture(this, kHeadImageId, m_nHeadImageId);
    row->pNameEdit = NewCardEdit(this, kNameEditId);
    row->pSexEdit = NewCardEdit(this, kSexEditId);
    row->pDepartmentEdit = NewCardEdit(this, kDepartmentEditId);
    row->pPositionEdit = NewCardEdit(this, kPositionEditId);
    return row;
}

// The member pointer selects which edit field receives the new control, so one function serves the
// company name, address, e-mail and web rows.
tagLACCItemData* CLACorporationCardListBox::CreateSingleItemData(eLACorporationItemMode mode, UINT id,
                                                                 CEditEx* tagLACCItemData::*edit)
{
    auto* row = new (std::nothrow) tagLACCItemData;
    if (!row)
        return nullptr;
    row->eMode = mode;
    row->*edit = NewCardEdit(this, id);
    return row;
}

// Row n gets the id kPhoneEditId + n, so the ids up to kPhoneEditId + kPhoneRows - 1 must stay
// clear of other controls. bSubItem is set for every phone row, which keeps LayoutItem from
// drawing the general label at the top of the line.
tagLACCItemData* CLACorporationCardListBox::CreatePhoneItemData(int n)
{
    auto* row = new (std::nothrow) tagLACCItemData;
    if (!row)
        return nullptr;
    row->eMode = eLACorporationItemMode_LinkPhone;
    row->bSubItem = TRUE;
    row->nInfoEditID = kPhoneEditId + n;
    row->pInfoEdit = NewCardEdit(this, row->nInfoEditID);
    row->pPhoneNode = new (std::nothrow) tagPhoneInfoNode;
    return row;
}

// Only the first messenger row is not a sub-item. The ids run on from kIMEditId in the same way as
// those of the phone rows.
tagLACCItemData* CLACorporationCardListBox::CreateIMItemData(int n)
{
    auto* row = new (std::nothrow) tagLACCItemData;
    if (!row)
        return nullptr;
    row->eMode = eLACorporationItemMode_IM;
    row->bSubItem = n > 0;
    row->nInfoEditID = kIMEditId + n;
    row->pInfoEdit = NewCardEdit(this, row->nInfoEditID);
    row->pIMNode = new (std::nothrow) tagIMInfoNode;
    return row;
}

// Needs the window to exist, since InsertItem refuses to work without one. A later call makes no
// second set of rows while the name row exists and adds no line for a fixed row that has one; it
// then only replaces the attributes and the notify window.
void CLACorporationCardListBox::InitListBox(HWND notifyWnd, const tagLACCDisplyAttribute& attribute)
{
    m_DisplyAttribute = attribute;
    m_bNotifyEnabled = FALSE;
    if (!m_pNameItemData) {
        m_pNameItemData = CreateNameItemData();
        m_pCorporationNameItemData = CreateSingleItemData(eLACorporationItemMode_CorporationName, kCorporationNameId,
                                                          &tagLACCItemData::pCorporationNameEdit);
        m_pCorporationAddressItemData = CreateSingleItemData(
            eLACorporationItemMode_CorporationAddress, kCorporationAddressId, &tagLACCItemData::pCorporationAddressEdit);
        for (int i = 0; i < kPhoneRows; ++i)
            if (auto* row = CreatePhoneItemData(i))
                m_listLinkPhoneItem.push_back(row);
        for (int i = 0; i < kIMRows; ++i)
            if (auto* row = CreateIMItemData(i))
                m_listIMItem.push_back(row);
        m_pCorporationEmailItemData = CreateSingleItemData(eLACorporationItemMode_CorporationEmail, kCorporationEmailId,
                                                           &tagLACCItemData::pCorporationEmailEdit);
        m_pCorporationWebItemData = CreateSingleItemData(eLACorporationItemMode_CorporationWeb, kCorporationWebId,
                                                         &tagLACCItemData::pCorporationWebEdit);
    }
    // A group argument of 0 appends each row, so the order of this list is the order of the fixed
    // lines on the card.
    for (tagLACCItemData* row : {m_pNameItemData, m_pCorporationNameItemData, m_pCorporationAddressItemData,
                                 m_pCorporationEmailItemData, m_pCorporationWebItemData})
        if (row && row->bFree)
            InsertItem(row->eMode, 0, row);
    m_hNotifyWnd = notifyWnd;
    m_bNotifyEnabled = TRUE;
}

// Returns the index just past the first unbroken run of lines of this mode. With name, company
// name, address, e-mail and web lines, asking for the address gives 3. The result is -1 both when
// the mode has no line and when its run ends the list, so callers can't tell these apart.
int CLACorporationCardListBox::FindAssignedModeNextItem(int mode)
{
    bool seen = false;
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLACCItemData*>(GetItemDataPtr(i));
        const bool same = row && int(row->eMode) == mode;
        if (same)
            seen = true;
        else if (seen)
            return i;
    }
    return -1;
}

int CLACorporationCardListBox::FindModeItem(eLACorporationItemMode mode)
{
    for (int i = 0; i < GetCount(); ++i) {
        auto* row = static_cast<tagLACCItemData*>(GetItemDataPtr(i));
        if (row && row->eMode == mode)
            return i;
    }
    return -1;
}

// Puts a row in the list and returns 1, or 0 when there is no row, no window or no new line. With
// afterGroup set the line goes to the end of its group, otherwise to the end of the list.
int CLACorporationCardListBox::InsertItem(eLACorporationItemMode mode, int afterGroup, tagLACCItemData* row)
{
    if (!row || !GetSafeHwnd())
        return 0;
    if (mode != eLACorporationItemMode_LinkPhone && mode != eLACorporationItemMode_IM)
        row->bSubItem = FALSE;
    int position = -1;
    if (afterGroup) {
        // A group without lines is placed behind the group one mode lower or, if that is absent
        // too, two lower. This needs mode values that follow the card's order: with the five fixed
        // lines only, the first phone then goes to index 3, and so does a first messenger line
        // when there are no phones.
        if (FindModeItem(mode) < 0) {
            position = FindAssignedModeNextItem(int(mode) - 1);
            if (position == -1)
                position = FindAssignedModeNextItem(int(mode) - 2);
        } else {
            position = FindAssignedModeNextItem(int(mode));
        }
    }
    // InsertString with -1 appends, and unlike AddString it never sorts, so the chosen position
    // holds.
    const int index = InsertString(position, LineTextOf(mode));
    if (index < 0)
        return 0;
    row->bFree = FALSE;
    row->nIndex = index;
    SetItemDataPtr(index, row);
    // LayoutItem puts three 20-pixel lines in the name row, at offsets 5, 30 and 55. The last ends
    // at 75, which the usual 25-pixel height could not hold.
    if (mode == eLACorporationItemMode_Name)
        SetItemHeight(index, 80);
    // An insertion in the middle pushes the later lines down by one, so their stored indexes are
    // set anew.
    RenumberLines();
    Invalidate(FALSE);
    return 1;
}

// Takes out the last line of the group. It returns 0 when the group has no line, and also when the
// group stands at the very end of the list, because the search then gives -1.
int CLACorporationCardListBox::DeleteItem(eLACorporationItemMode mode)
{
    const int next = FindAssignedModeNextItem(int(mode));
    if (next <= 0)
        return 0;
    auto* row = static_cast<tagLACCItemData*>(GetItemDataPtr(next - 1));
    if (DeleteString(next - 1) == LB_ERR)
        return 0;
    // The edits are child windows of the box, not part of the line, so they would stay on screen
    // after DeleteString.
    HideItem(row);
    RenumberLines();
    Invalidate(FALSE);
    return 1;
}

// Goes from the bottom up, so a deletion does not shift the lines still to be visited. The rows
// stay in their pool with bFree still false; ResetListData must follow before they can get a line
// again.
void CLACorporationCardListBox::RemoveLinesOf(eLACorporationItemMode mode)
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        auto* row = static_cast<tagLACCItemData*>(GetItemDataPtr(i));
        if (row && row->eMode == mode) {
            DeleteString(i);
            HideItem(row);
        }
    }
    RenumberLines();
    Invalidate(FALSE);
}

void CLACorporationCardListBox::RenumberLines()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* row = static_cast<tagLACCItemData*>(GetItemDataPtr(i)))
            row->nIndex = i;
}

// bFree means the row has no line, bDataFree that it holds no value. Call this after
// RemoveLinesOf: resetting a row that still has a line would let ShowValue insert it a second
// time.
void CLACorporationCardListBox::ResetListData(std::vector<tagLACCItemData*>& rows)
{
    for (tagLACCItemData* row : rows) {
        row->bFree = TRUE;
        row->bDataFree = TRUE;
        row->nIndex = -1;
        Hide(row->pInfoEdit);
    }
}

// Searches in creation order, so values fill the pool from the first row on. Null means the pool
// is full, and the callers then leave the entry off the card.
tagLACCItemData* CLACorporationCardListBox::FindDataFreeItem(std::vector<tagLACCItemData*>& rows)
{
    for (tagLACCItemData* row : rows)
        if (row->bDataFree)
            return row;
    return nullptr;
}

// Lists the rows from top to bottom. The pointers still belong to the box and end with its rows.
std::vector<tagLACCItemData*> CLACorporationCardListBox::ShownRows()
{
    std::vector<tagLACCItemData*> out;
    for (int i = 0; i < GetCount(); ++i)
        out.push_back(static_cast<tagLACCItemData*>(GetItemDataPtr(i)));
    return out;
}

// Call after InitListBox: without a name row only the head flag is kept. Sex 0, 1 and 2 have a
// text, and any other value empties the field.
void CLACorporationCardListBox::SetLADBaseInfo(LONG headFlag, const CString& name, int sex, const CString& department,
                                               const CString& position)
{
    m_lHeadFlag = headFlag;
    tagLACCItemData* row = m_pNameItemData;
    if (!row)
        return;
    SetText(row->pNameEdit, name);
    SetText(row->pSexEdit, sex == 0 ? L"男" : sex == 1 ? L"女" : sex == 2 ? L"保密" : L"");
    m_nHeadImageId = CLABaseListBox::HeadImageId(headFlag, sex);
    if (row->pHeadImage)
        row->pHeadImage->SetBkgndBitmap(m_nHeadImageId);
    SetText(row->pDepartmentEdit, department);
    SetText(row->pPositionEdit, position);
}

// An empty text leaves the former one in place, here and in the address and web setters, so none
// of the three can clear its field.
void CLACorporationCardListBox::SetLACorporationNameInfo(const CString text)
{
    if (!text.IsEmpty() && m_pCorporationNameItemData)
        SetText(m_pCorporationNameItemData->pCorporationNameEdit, text);
}

void CLACorporationCardListBox::SetLACorporationAddressInfo(const CString text)
{
    if (!text.IsEmpty() && m_pCorporationAddressItemData)
        SetText(m_pCorporationAddressItemData->pCorporationAddressEdit, text);
}

void CLACorporationCardListBox::SetLACorporationWebInfo(const CString text)
{
    if (!text.IsEmpty() && m_pCorporationWebItemData)
        SetText(m_pCorporationWebItemData->pCorporationWebEdit, text);
}

void CLACorporationCardListBox::SetLACorporationMailInfo(const std::list<tagEmailInfoNode*>& emails)
{
    if (!m_pCorporationEmailItemData)
        return;
    // Each entry of the common kind overwrites the one before, so the last one in the list is
    // shown. With no such entry the former text stays.
    for (const tagEmailInfoNode* e : emails)
        if (e && e->nType == eEmailKind_Common)
            SetText(m_pCorporationEmailItemData->pCorporationEmailEdit, e->strEmail.c_str());
}

// Marks the row as used and gives it a line at its group's end if it has none; a row already in
// the list only changes its text.
void CLACorporationCardListBox::ShowValue(tagLACCItemData* row, const CString& text)
{
    SetText(row->pInfoEdit, text);
    row->bDataFree = FALSE;
    if (row->bFree)
        InsertItem(row->eMode, 1, row);
}

void CLACorporationCardListBox::SetLADLinkPhone(const std::list<tagOutPhoneInfoNode*>& outPhones,
                                                const std::list<tagPhoneInfoNode*>& phones,
                                                tagPhoneInfoNode* extension)
{
    m_bNotifyEnabled = FALSE;
    // Lines go first, then the pool is reset, so the rows can be taken again from the first one.
    RemoveLinesOf(eLACorporationItemMode_LinkPhone);
    ResetListData(m_listLinkPhoneItem);

    bool removeGroup = outPhones.empty();
    if (!outPhones.empty()) {
        const int mains = GetMainPhoneAmount(outPhones);
        int shown = 0;
        bool extensionPlaced = false;
        for (const tagOutPhoneInfoNode* out : outPhones) {
            // Tested before each number, so the extension comes right after the last main number
            // when another entry follows. For two mains and a service number, shown reaches 2
            // after the second, and the third pass places the extension ahead of the service line.
            if (extension && shown == mains && !extensionPlaced) {
                extensionPlaced = true;
                tagLACCItemData* row = FindDataFreeItem(m_listLinkPhoneItem);
                if (row && extension->nPhoneType == eSYSTEM_PType_SubPhone) {
                    row->strLabel = L"分机号";
                    ShowValue(row, extension->strPhoneNumber.c_str());
                }
            }
            if (!out)
                continue;
            // A hidden number standing alone drops the whole group, while one among several is
            // just passed over.
            if (IsHiddenNumber(out) && outPhones.size() == 1) {
                removeGroup = true;
                break;
            }
            if (IsHiddenNumber(out))
                continue;
            tagLACCItemData* row = FindDataFreeItem(m_listLinkPhoneItem);
            if (!row)
                continue;
            switch (out->nType) {
            case eALayer_OPhoneType_Short: row->strLabel = L"Velmor直线号"; break;
            case eALayer_OPhoneType_Mobile: row->strLabel = L"体验号码"; break;
            case eALayer_OPhoneType_Fix:
            case eOutPhoneType_MoreMain:
                // A single main number has no ordinal; two of them become 总机1 and 总机2. The counter
                // rises only for main numbers, so other kinds in between leave no gap.
                if (mains <= 1)
                    row->strLabel = L"总机";
                else
                    row->strLabel.Format(L"总机%d", shown + 1);
                ++shown;
                break;
            case eOutPhoneType_ServiceMain: row->strLabel = L"客服总机"; break;
            default: row->strLabel = L"未知号码"; break;
            }
            const CString text(out->TShowNumber);
            if (out->nType == eALayer_OPhoneType_Fix || !text.IsEmpty())
                SetText(row->pInfoEdit, text);
            row->bDataFree = FALSE;
            if (row->bFree)
                InsertItem(eLACorporationItemMode_LinkPhone, 1, row);
        }
    }
    if (!phones.empty()) {
        removeGroup = false;
        for (tagPhoneInfoNode* given : phones) {
            // The extension has its own parameter, so one found in this list is skipped.
            if (!given || given->nPhoneType == eSYSTEM_PType_SubPhone)
                continue;
            tagLACCItemData* row = FindDataFreeItem(m_listLinkPhoneItem);
            if (!row)
                continue;
            row->strLabel = given->nPhoneType == eSYSTEM_PType_FaxPhone
                                ? CString(L"传真号码")
                                : CString(CPhoneHelper::GetPhoneDescriptionByType(given->nPhoneType).c_str());
            // This writes into the caller's record. It has to come before the copy below, which
            // takes the description over into the row's own record.
            if (given->strPhoneFullDescription.empty())
                CPhoneHelper::ShowPhoneNumber(given, given->strPhoneFullDescription, eToPhoneStringResult);
            if (tagPhoneInfoNode* phone = row->pPhoneNode) {
                phone->bBind = given->bBind;
                phone->bValidation = given->bValidation;
                phone->nPhoneType = given->nPhoneType;
                phone->strAreaCode = given->strAreaCode;
                phone->strCountryCode = given->strCountryCode;
                phone->strExtention = given->strExtention;
                phone->strPhoneFullDescription = given->strPhoneFullDescription;
                phone->strPhoneNumber = given->strPhoneNumber;
                phone->strShowNumber = given->strShowNumber;
            }
            std::wstring shown;
            CPhoneHelper::ShowPhoneNumber(given, shown, eToSetupDlgEnterpriseCard);
            // If the card format yields nothing, the plain number is shown, so the line is not
            // left blank.
            if (shown.empty())
                shown = given->strPhoneNumber;
            ShowValue(row, shown.c_str());
        }
    }
    // Lines may exist here even with a lone hidden number: if it is not a main number, mains and
    // shown are both 0 and the extension was placed before the loop broke off. DeleteItem then
    // takes that line out again.
    if (removeGroup && phones.empty())
        DeleteItem(eLACorporationItemMode_LinkPhone);
    m_bNotifyEnabled = TRUE;
}

// Refills the group from scratch. Null entries, and those beyond the pool's size, are skipped. The
// row keeps its own copy of the record, so it does not depend on the caller's list afterwards.
void CLACorporationCardListBox::SetLADLinkIM(const std::list<tagIMInfoNode*>& ims)
{
    m_bNotifyEnabled = FALSE;
    RemoveLinesOf(eLACorporationItemMode_IM);
    ResetListData(m_listIMItem);
    for (const tagIMInfoNode* im : ims) {
        tagLACCItemData* row = im ? FindDataFreeItem(m_listIMItem) : nullptr;
        if (!row)
            continue;
        row->strLabel = CIMOPT::GetIMDescriptionByType(im->nType).c_str();
        if (row->pIMNode)
            *row->pIMNode = *im;
        ShowValue(row, im->strAccount.c_str());
    }
    m_bNotifyEnabled = TRUE;
}

// Both main kinds count and null entries don't: a fixed, a mobile and a further main number give
// 2. SetLADLinkPhone uses the result to decide on numbering and to place the extension.
int CLACorporationCardListBox::GetMainPhoneAmount(const std::list<tagOutPhoneInfoNode*>& outPhones)
{
    int n = 0;
    for (const tagOutPhoneInfoNode* out : outPhones)
        n += out && (out->nType == eALayer_OPhoneType_Fix || out->nType == eOutPhoneType_MoreMain) ? 1 : 0;
    return n;
}

int CLACorporationCardListBox::GetMainPhoneCount(const std::list<tagOutPhoneInfoNode*>& outPhones,
                                                 const std::list<tagPhoneInfoNode*>&)
{
    return GetMainPhoneAmount(outPhones);
}

// Takes a row of any mode, so the controls its mode lacks are passed as null. A control added to
// the row type must be listed here, or it stays visible once its line is gone.
void CLACorporationCardListBox::HideItem(tagLACCItemData* row)
{
    if (row)
        HideAll({row->pHeadImage, row->pNameEdit, row->pDepartmentEdit, row->pPositionEdit, row->pSexEdit,
                 row->pCorporationNameEdit, row->pCorporationAddressEdit, row->pInfoEdit, row->pCorporationEmailEdit,
                 row->pCorporationWebEdit});
}

// Draws the labels straight onto the line and moves the row's controls over it. All positions are
// relative to the line's rectangle, so controls follow their line when it scrolls.
void CLACorporationCardListBox::LayoutItem(CDC* dc, int line, const CRect& rect)
{
    auto* row = static_cast<tagLACCItemData*>(GetItemDataPtr(line));
    if (!row)
        return;
    const int L = rect.left, T = rect.top, H = rect.Height();
    const int yc = T + (H - kControlHeight) / 2;
    // The label column starts 25 pixels left of the line's own edge, which is why the white fill
    // further down starts there too.
    const CRect text(L - 25, yc, L + 65, yc + kControlHeight);
    const CRect value(L + 70, yc, L + 320, yc + kControlHeight);
    if (!row->bSubItem && !row->strLabel.IsEmpty())
        DrawLabel(dc, &m_fontLabel, row->strLabel, CRect(L, T, L + 50, T + 25));
    auto single = [&](const wchar_t* title, CEditEx* edit) {
        DrawLabel(dc, &m_fontLabel, title, text);
        Place(edit, value);
    };
    switch (row->eMode) {
    case eLACorporationItemMode_Name:
        Place(row->pHeadImage, CRect(L + 5, T + 5, L + 59, T + 55));
        DrawLabel(dc, &m_fontLabel, L"姓  名", CRect(L + 69, T + 5, L + 109, T + 25));
        Place(row->pNameEdit, CRect(L + 114, T + 5, L + 214, T + 25));
        DrawLabel(dc, &m_fontLabel, L"性 别", CRect(L + 219, T + 5, L + 254, T + 25));
        Place(row->pSexEdit, CRect(L + 259, T + 5, L + 309, T + 25));
        DrawLabel(dc, &m_fontLabel, L"部  门", CRect(L + 69, T + 30, L + 109, T + 50));
        Place(row->pDepartmentEdit, CRect(L + 114, T + 30, L + 309, T + 50));
        DrawLabel(dc, &m_fontLabel, L"职  位", CRect(L + 69, T + 55, L + 109, T + 75));
        Place(row->pPositionEdit, CRect(L + 114, T + 55, L + 309, T + 75));
        break;
    case eLACorporationItemMode_CorporationName: single(L"企业名称", row->pCorporationNameEdit); break;
    case eLACorporationItemMode_CorporationAddress: single(L"企业地址", row->pCorporationAddressEdit); break;
    case eLACorporationItemMode_CorporationEmail: single(L"企业邮箱", row->pCorporationEmailEdit); break;
    case eLACorporationItemMode_CorporationWeb: single(L"企业网址", row->pCorporationWebEdit); break;
    case eLACorporationItemMode_LinkPhone:
    case eLACorporationItemMode_IM:
        // Covers the whole line, including the general label just drawn for the first messenger
        // row, which is not a sub-item. The label is therefore drawn again afterwards, in the
        // label column; filling later would erase it.
        dc->FillSolidRect(L - 25, T, rect.right - (L - 25), H, RGB(255, 255, 255));
        if (!row->strLabel.IsEmpty())
            DrawLabel(dc, &m_fontLabel, row->strLabel, text);
        Place(row->pInfoEdit, value);
        break;
    }
}

// Replaces the list box's own painting. CPaintDC also validates the update region; without it
// Windows would keep sending WM_PAINT.
void CLACorporationCardListBox::OnPaint()
{
    CPaintDC dc(this);
    PaintRowsOf<tagLACCItemData>(*this, &dc, FillWhite, &CLACorporationCardListBox::LayoutItem, &CLACorporationCardListBox::HideItem);
}

// The default handling comes first, because it draws the scroll bar and the standard border; the
// frame painted before it would be drawn over.
void CLACorporationCardListBox::OnNcPaint()
{
    Default();
    PaintFrame(*this);
}
