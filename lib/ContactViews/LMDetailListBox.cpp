/*
 * Shows one contact's details as list box lines whose values sit in read-only child edits.
 * InitListBox builds a fixed pool of rows and puts the name, the first phone, messenger and e-mail
 * rows and the remark into the list. The setters then take the next row without a value, fill its
 * edits and let InsertRow add the line if it is not there yet, so InitListBox has to run first.
 * Two flags steer this: bFree means the row is not in the list, bDataFree that it holds no value.
 * Painting moves the edits onto their lines, and DestroyRows frees the pool.
 */
#include "LMDetailListBox.h"

#include "ContactRows.h"
#include "kxhelp/ContactOPT.h"

using namespace contactrows;

IMPLEMENT_DYNAMIC(CLMDetailListBox, CListBox)

BEGIN_MESSAGE_MAP(CLMDetailListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_NCPAINT()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

namespace {

// This text goes to the list box as the item's string. The label painted beside the edits comes
// from LabelOf by way of strLabel, so a change of wording usually concerns both functions.
const wchar_t* LineTextOf(eLMDLISTBOXITEMMode mode)
{
    switch (mode) {
    case eLMDItem_Name: return L"姓 名:";
    case eLMDItem_Phone: return L"联系电话";
    case eLMDItem_IM: return L"即时通讯:";
    case eLMDItem_Email: return L"私人邮箱:";
    case eLMDItem_Remark: return L"备 注:";
    }
    return L"";
}

const wchar_t* LabelOf(eLMDLISTBOXITEMMode mode)
{
    switch (mode) {
    case eLMDItem_Name: return L"姓名:";
    case eLMDItem_Phone: return L"联系电话:";
    case eLMDItem_IM: return L"即时通讯:";
    case eLMDItem_Email: return L"私人邮箱:";
    case eLMDItem_Remark: return L"备注:";
    }
    return L"";
}

// WS_VISIBLE is left out, so a new edit stays hidden until it is given a place on a line.
// ES_READONLY, unlike a disabled state, still lets the user select and copy the text.
constexpr DWORD kEditStyle = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY;

// Sets the text and leaves visibility alone. The test lets callers pass an edit that was not
// created or has no window.
void Show(CEditEx* edit, const CString& text)
{
    if (edit && edit->GetSafeHwnd())
        edit->SetWindowText(text);
}

} // namespace

// A row owns its edits, so a pointer to one of them must not be kept longer than the row.
tagLMDetailListBoxItemData::~tagLMDetailListBoxItemData()
{
    Destroy(pTypeEdit);
    Destroy(pValueEdit);
    Destroy(pSecondEdit);
    Destroy(pThirdEdit);
}

CLMDetailListBox::CLMDetailListBox()
{
    CreateLabelFont(m_font);
}

// The rows may already be gone through PostNcDestroy; DestroyRows leaves empty vectors and null
// pointers, so a second run finds nothing to delete.
CLMDetailListBox::~CLMDetailListBox()
{
    DestroyRows();
}

// Runs both for a created window and for a control that is subclassed later. The second case gets
// no WM_CREATE, so m_hSkinWnd has to be set here as well as in OnCreate.
void CLMDetailListBox::PreSubclassWindow()
{
    ModifyStyle(0, WS_VSCROLL);
    m_hSkinWnd = m_hWnd;
    CListBox::PreSubclassWindow();
}

int CLMDetailListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CLMDetailListBox::PostNcDestroy()
{
    DestroyRows();
    CListBox::PostNcDestroy();
}

// The item pointers held by the list box are not reset, so this belongs to teardown, when no line
// will be read again.
void CLMDetailListBox::DestroyRows()
{
    for (auto* rows : {&m_phoneRows, &m_imRows, &m_emailRows}) {
        for (auto* row : *rows)
            delete row;
        rows->clear();
    }
    delete m_pNameItem;
    m_pNameItem = nullptr;
    delete m_pRemarkItem;
    m_pRemarkItem = nullptr;
}

// The height is asked for while InsertString runs, before the row is attached to the line, so the
// mode is not known here. InsertRow corrects the remark line afterwards.
void CLMDetailListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = kRowHeight;
}

// Returns null when memory runs out. n is the row's position in its group and decides both its
// control ids and whether LayoutRow draws the label.
tagLMDetailListBoxItemData* CLMDetailListBox::CreateRow(eLMDLISTBOXITEMMode mode, int n)
{
    auto* row = new (std::nothrow) tagLMDetailListBoxItemData;
    if (!row)
        return nullptr;
    row->eMode = mode;
    row->nSubIndex = n;
    row->strLabel = LabelOf(mode);
    // Shared by the three groups with a type and a value. Ids are base plus n, so the third phone
    // row gets kPhoneTypeId + 2 and kPhoneEditId + 2; each base needs as many unused ids after it
    // as its group has rows.
    auto typed = [&](UINT typeId, UINT valueId, const wchar_t* typeText) {
        row->nTypeEditID = typeId + n;
        row->pTypeEdit = NewEdit(this, row->nTypeEditID, kEditStyle);
        Show(row->pTypeEdit, typeText);
        row->pValueEdit = NewEdit(this, valueId + n, kEditStyle);
    };
    switch (mode) {
    case eLMDItem_Name:
        row->pValueEdit = NewEdit(this, kNameEditId, kEditStyle);
        row->pSecondEdit = NewEdit(this, kSexEditId, kEditStyle);
        row->pThirdEdit = NewEdit(this, kGroupEditId, kEditStyle);
        Show(row->pThirdEdit, L"请选择...");
        break;
    case eLMDItem_Phone: typed(kPhoneTypeId, kPhoneEditId, L"手机号码"); break;
    case eLMDItem_IM: typed(kIMTypeId, kIMEditId, L"QQ"); break;
    case eLMDItem_Email: typed(kEmailTypeId, kEmailEditId, L"常用邮箱"); break;
    case eLMDItem_Remark:
        // Without ES_AUTOHSCROLL a multiline edit wraps long lines at its right edge.
        row->pValueEdit = NewEdit(this, kRemarkEditId, WS_CHILD | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_READONLY);
        break;
    }
    return row;
}

void CLMDetailListBox::InitListBox(CWnd*)
{
    // The pool is built once. On a repeated call InsertRow turns away the rows already in the
    // list, so no line appears twice.
    if (!m_pNameItem) {
        m_pNameItem = CreateRow(eLMDItem_Name, 0);
        for (int i = 0; i < kPhoneRows; ++i)
            if (auto* row = CreateRow(eLMDItem_Phone, i))
                m_phoneRows.push_back(row);
        for (int i = 0; i < kIMRows; ++i)
            if (auto* row = CreateRow(eLMDItem_IM, i))
                m_imRows.push_back(row);
        for (int i = 0; i < kEmailRows; ++i)
            if (auto* row = CreateRow(eLMDItem_Email, i))
                m_emailRows.push_back(row);
        m_pRemarkItem = CreateRow(eLMDItem_Remark, 0);
    }
    // The call order fixes the order of the groups, because the first line of a mode is appended
    // at the end. One row per group is shown even without data so that its label appears.
    InsertRow(m_pNameItem);
    for (auto* rows : {&m_phoneRows, &m_imRows, &m_emailRows})
        if (!rows->empty())
            InsertRow(rows->front());
    InsertRow(m_pRemarkItem);
    // The limit applies to typing; a longer name set by SetLinkManName is not cut.
    if (m_pNameItem && m_pNameItem->pValueEdit)
        m_pNameItem->pValueEdit->LimitText(8);
}

std::vector<tagLMDetailListBoxItemData*>* CLMDetailListBox::RowsOf(eLMDLISTBOXITEMMode mode)
{
    switch (mode) {
    case eLMDItem_Phone: return &m_phoneRows;
    case eLMDItem_IM: return &m_imRows;
    case eLMDItem_Email: return &m_emailRows;
    default: return nullptr;
    }
}

// Searches in pool order, so the labelled row 0 is filled first. Since filling clears bDataFree, a
// second call of a setter continues after the earlier values instead of replacing them. Null means
// the group is full or the mode has no pool.
tagLMDetailListBoxItemData* CLMDetailListBox::FirstWithoutValue(eLMDLISTBOXITEMMode mode)
{
    if (auto* rows = RowsOf(mode))
        for (auto* row : *rows)
            if (row->bDataFree)
                return row;
    return nullptr;
}

bool CLMDetailListBox::InsertRow(tagLMDetailListBoxItemData* row)
{
    if (!row || !row->bFree || !GetSafeHwnd())
        return false;
    // A new line goes below the last one of its mode. With name, phone, IM, e-mail and remark at 0
    // to 4, a second phone matches at 1 and is inserted at 2, ahead of IM. Without a match, -1
    // makes InsertString append.
    int at = -1;
    for (int i = 0; i < GetCount(); ++i) {
        auto* shown = static_cast<tagLMDetailListBoxItemData*>(GetItemDataPtr(i));
        if (shown && shown->eMode == row->eMode)
            at = i + 1;
    }
    const int index = InsertString(at, LineTextOf(row->eMode));
    // LB_ERR and LB_ERRSPACE are both negative. The row keeps bFree set and can be inserted by a
    // later call.
    if (index < 0)
        return false;
    SetItemDataPtr(index, row);
    row->bFree = FALSE;
    if (row->eMode == eLMDItem_Remark)
        SetItemHeight(index, kRemarkHeight);
    Invalidate(FALSE);
    return true;
}

// The pointers are borrowed from the pool and become invalid once DestroyRows has run.
std::vector<tagLMDetailListBoxItemData*> CLMDetailListBox::ShownRows()
{
    std::vector<tagLMDetailListBoxItemData*> out;
    for (int i = 0; i < GetCount(); ++i)
        out.push_back(static_cast<tagLMDetailListBoxItemData*>(GetItemDataPtr(i)));
    return out;
}

void CLMDetailListBox::SetLinkManName(const CString& name, const CString& sex)
{
    if (!m_pNameItem)
        return;
    Show(m_pNameItem->pValueEdit, name);
    m_pNameItem->strValue = name;
    Show(m_pNameItem->pSecondEdit, sex);
}

void CLMDetailListBox::SetLinkManGroup(const CString& group)
{
    if (m_pNameItem)
        Show(m_pNameItem->pThirdEdit, group);
}

void CLMDetailListBox::FillPhone(tagLMDetailListBoxItemData* row, const tagPhoneInfoNode& phone,
                                 const CString& typeText)
{
    Show(row->pTypeEdit, typeText);
    std::wstring shown;
    CPhoneHelper::ShowPhoneNumber(&phone, shown, eToLinkManDataDlg);
    // When the formatter yields no text, the bare number is shown instead of an empty edit.
    if (shown.empty())
        shown = phone.strPhoneNumber;
    Show(row->pValueEdit, shown.c_str());
    // The stored value can differ from the displayed text: area code "010" and number "12345678"
    // are kept as "01012345678".
    row->strValue = (phone.strAreaCode + phone.strPhoneNumber).c_str();
    row->bDataFree = FALSE;
    InsertRow(row);
}

// A nonzero mainFirst lists main numbers, then sub numbers, then the rest, keeping the list's
// order within each pass. With zero, just the last pass runs, and it skips main, sub and fax
// types.
void CLMDetailListBox::SetLinkManLinkPhone(const std::list<tagPhoneInfoNode>& phones, int mainFirst)
{
    if (mainFirst) {
        const int mains = GetMainPhoneCount(phones);
        const CString mainText = CPhoneHelper::GetPhoneDescriptionByType(eSYSTEM_PType_MainPhone).c_str();
        int n = 0;
        for (const tagPhoneInfoNode& p : phones) {
            if (p.nPhoneType != eSYSTEM_PType_MainPhone)
                continue;
            ++n;
            auto* row = FirstWithoutValue(eLMDItem_Phone);
            // Leaving the whole method is enough, since a full pool would have no row for the
            // later passes either.
            if (!row)
                return;
            CString text = mainText;
            // Numbers are added when there is something to tell apart: two main phones get the
            // suffixes 1 and 2, a single one gets none.
            if (mains > 1)
                text.AppendFormat(L"%d", n);
            FillPhone(row, p, text);
        }
        for (const tagPhoneInfoNode& p : phones) {
            if (p.nPhoneType != eSYSTEM_PType_SubPhone)
                continue;
            auto* row = FirstWithoutValue(eLMDItem_Phone);
            if (!row)
                return;
            FillPhone(row, p, CPhoneHelper::GetPhoneDescriptionByType(p.nPhoneType).c_str());
        }
    }
    for (const tagPhoneInfoNode& p : phones) {
        if (p.nPhoneType == eSYSTEM_PType_FaxPhone || p.nPhoneType == eSYSTEM_PType_SubPhone ||
            p.nPhoneType == eSYSTEM_PType_MainPhone)
            continue;
        auto* row = FirstWithoutValue(eLMDItem_Phone);
        if (!row)
            return;
        FillPhone(row, p, CPhoneHelper::GetPhoneDescriptionByType(p.nPhoneType).c_str());
    }
}

// Accounts beyond the size of the pool are dropped without notice.
void CLMDetailListBox::SetLinkManLinkIM(const std::list<tagIMInfoNode>& ims)
{
    for (const tagIMInfoNode& im : ims) {
        auto* row = FirstWithoutValue(eLMDItem_IM);
        if (!row)
            return;
        Show(row->pTypeEdit, CIMOPT::GetIMDescriptionByType(im.nType).c_str());
        Show(row->pValueEdit, im.strAccount.c_str());
        row->strValue = im.strAccount.c_str();
        row->bDataFree = FALSE;
        InsertRow(row);
    }
}

void CLMDetailListBox::SetLinkManLinkEmail(const std::list<tagEmailInfoNode>& emails)
{
    for (const tagEmailInfoNode& email : emails) {
        const std::wstring type = CEmailOPT::GetEmailDescriptionByType(email.nType, 0);
        // Skipping before a row is taken keeps an entry of unknown type from using up a line.
        if (type.empty())
            continue;
        auto* row = FirstWithoutValue(eLMDItem_Email);
        if (!row)
            return;
        Show(row->pTypeEdit, type.c_str());
        Show(row->pValueEdit, email.strEmail.c_str());
        row->strValue = email.strEmail.c_str();
        row->bDataFree = FALSE;
        InsertRow(row);
    }
}

void CLMDetailListBox::SetLinkManReMark(const CString& remark)
{
    if (!m_pRemarkItem)
        return;
    Show(m_pRemarkItem->pValueEdit, remark);
    m_pRemarkItem->strValue = remark;
}

int CLMDetailListBox::GetMainPhoneCount(const std::list<tagPhoneInfoNode>& phones)
{
    int n = 0;
    for (const tagPhoneInfoNode& p : phones)
        n += p.nPhoneType == eSYSTEM_PType_MainPhone ? 1 : 0;
    return n;
}

// Passes the focus on to the name edit, as the lines themselves have nothing to edit or select. If
// that edit has no window, the focus stays on the list box.
void CLMDetailListBox::OnSetFocus(CWnd* oldWnd)
{
    CListBox::OnSetFocus(oldWnd);
    if (m_pNameItem && m_pNameItem->pValueEdit && m_pNameItem->pValueEdit->GetSafeHwnd())
        m_pNameItem->pValueEdit->SetFocus();
}

// The edits are windows of their own, so they would stay on screen over other lines if a row that
// is not laid out were left unhidden.
void CLMDetailListBox::HideRow(tagLMDetailListBoxItemData* row)
{
    if (row)
        HideAll({row->pTypeEdit, row->pValueEdit, row->pSecondEdit, row->pThirdEdit});
}

void CLMDetailListBox::LayoutRow(CDC* dc, int line, const CRect& rect)
{
    auto* row = static_cast<tagLMDetailListBoxItemData*>(GetItemDataPtr(line));
    if (!row)
        return;
    const int L = rect.left, T = rect.top;
    // Centres a control in the line: with a row height of 30 and a control height of 20, say, C
    // would be T + 5.
    const int C = T + (kRowHeight - kControlHeight) / 2;
    auto band = [C](int left, int right) { return CRect(left, C, right, C + kControlHeight); };
    // Just the first row of a group carries the label, so several phones read as one block under a
    // single heading.
    if (row->nSubIndex == 0 && !row->strLabel.IsEmpty())
        DrawLabel(dc, &m_font, row->strLabel, CRect(L + 5, T, L + 75, T + kRowHeight));
    switch (row->eMode) {
    case eLMDItem_Name:
        // The offsets form a chain: value 80 to 185, label 190 to 225, value 225 to 271, label 276
        // to 311, value 311 to 426. Widening one means shifting those after it; 426 is also the
        // right edge in the other modes.
        Place(row->pValueEdit, band(L + 80, L + 185));
        DrawLabel(dc, &m_font, L"性别:", CRect(L + 190, T, L + 225, T + kRowHeight));
        Place(row->pSecondEdit, band(L + 225, L + 271));
        DrawLabel(dc, &m_font, L"分组:", CRect(L + 276, T, L + 311, T + kRowHeight));
        Place(row->pThirdEdit, band(L + 311, L + 426));
        break;
    case eLMDItem_Phone:
    case eLMDItem_IM:
    case eLMDItem_Email:
        Place(row->pTypeEdit, band(L + 80, L + 160));
        Place(row->pValueEdit, band(L + 165, L + 426));
        break;
    case eLMDItem_Remark:
        // Uses the full height of the line down to rect.bottom instead of the centred band,
        // because the remark line is given kRemarkHeight.
        Place(row->pValueEdit, CRect(L + 80, T, L + 426, rect.bottom));
        break;
    }
}

void CLMDetailListBox::OnPaint()
{
    // CPaintDC has to be constructed even if there are no lines: it validates the update region,
    // without which Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    PaintRowsOf<tagLMDetailListBoxItemData>(*this, &dc, FillPaleBlue, &CLMDetailListBox::LayoutRow, &CLMDetailListBox::HideRow);
}

void CLMDetailListBox::OnNcPaint()
{
    // The default handling comes first so that the scroll bar gets drawn; the frame is then
    // painted over the standard border.
    Default();
    PaintFrame(*this);
}
