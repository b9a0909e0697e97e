/*
 * Shows a tree of groups and members with check boxes and paints the rows itself over the
 * platform's tree control. An item's data points to a record with its name, kind and check state;
 * SetItemData attaches it and enters it in m_Registry, which the searches walk. Painting writes
 * back into the records: the check box's left edge, which LButtonDown tests clicks against, and
 * whether the name was cut, which decides on a tooltip. A click on the box spreads the state down
 * and up the tree, then tells the notify window.
 */
#include "SBaseTree.h"

#include "PickerSupport.h"

#include "mfc/memdc.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CSBaseTree, CTreeCtrl)

BEGIN_MESSAGE_MAP(CSBaseTree, CTreeCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_VSCROLL, OnVScrollMessage)
    ON_MESSAGE(WM_HSCROLL, OnHScrollMessage)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr COLORREF kDots = RGB(0, 0, 0);
constexpr UINT kNameFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;

int TextWidth(CDC* dc, const wchar_t* text)
{
    return text && *text ? dc->GetTextExtent(text).cx : 0;
}

} // namespace

CSBaseTree::CSBaseTree()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    LoadImageStrip(m_BoxImages, IDB_SBASETREE_BOX, 2, kMask);
    LoadImageStrip(m_GroupImages, IDB_SBASETREE_GROUP, 1, kMask);
    LoadImageStrip(m_MemberImages, IDB_SBASETREE_HEADS, 3, kMask);
    LoadImageStrip(m_CheckImages, IDB_SBASETREE_CHECK, 2, kMask);
    GetImageSize(m_BoxImages, m_szBox);
    GetImageSize(m_GroupImages, m_szGroupIcon);
    GetImageSize(m_CheckImages, m_szCheck);
}

CSBaseTree::~CSBaseTree() = default;

void CSBaseTree::PreSubclassWindow()
{
    CTreeCtrl::PreSubclassWindow();
    EnableToolTips(TRUE);
}

// --- records and searches ----------------------------------------------------------------------

tagTreeItemData* CSBaseTree::GetRecord(HTREEITEM item) const
{
    if (!item || !m_hWnd)
        return nullptr;
    return reinterpret_cast<tagTreeItemData*>(CTreeCtrl::GetItemData(item));
}

void CSBaseTree::SetItemData(HTREEITEM item, DWORD_PTR record)
{
    auto* data = reinterpret_cast<tagTreeItemData*>(record);
    if (!data)
        return;
    data->hItem = item;
    // The registry and the item both keep this raw pointer, so the record must outlive their use
    // of it. Hand over each record once: a second entry would be counted twice by
    // FindMemberByPhone, which then finds nothing.
    m_Registry.push_back(data);
    CTreeCtrl::SetItemData(item, record);
}

tagTreeItemData* CSBaseTree::FindMemberById(LONG contactId, LONG orgId)
{
    for (tagTreeItemData* r : m_Registry) {
        // An orgId of -1 matches every orgId; the member registered first wins.
        if (r && r->kind == ePickerItem_Member && r->memberData && r->memberData->contactId == contactId &&
            (orgId == -1 || r->memberData->orgId == orgId))
            return r;
    }
    return nullptr;
}

tagTreeItemData* CSBaseTree::FindNextMemberById(tagTreeItemData* record)
{
    if (!record || !record->memberData)
        return nullptr;
    const LONG contactId = record->memberData->contactId, orgId = record->memberData->orgId;
    // The search starts at the front of the registry, not behind `record`, so two copies of a
    // member each yield the other, and a single one yields null.
    for (tagTreeItemData* r : m_Registry) {
        if (r && r != record && r->kind == ePickerItem_Member && r->memberData && r->memberData->contactId == contactId &&
            r->memberData->orgId == orgId)
            return r;
    }
    return nullptr;
}

tagTreeItemData* CSBaseTree::FindGroupById(LONG groupId)
{
    for (tagTreeItemData* r : m_Registry) {
        if (r && r->kind == ePickerItem_Group && r->groupData && r->groupData->groupId == groupId)
            return r;
    }
    return nullptr;
}

namespace {

std::wstring WithoutPlusAndMinus(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'+' && c != L'-')
            out += c;
    return out;
}

// Both empty, or the longer one holding the shorter one.
bool CountryCodesMatch(const std::wstring& a, const std::wstring& b)
{
    const std::wstring x = WithoutPlusAndMinus(a), y = WithoutPlusAndMinus(b);
    // "+86" and "0086" match, as "86" lies within "0086". An empty code lies within any other, so
    // a missing country code matches every country.
    return x.size() >= y.size() ? x.find(y) != std::wstring::npos : y.find(x) != std::wstring::npos;
}

} // namespace

tagTreeItemData* CSBaseTree::FindMemberByPhone(const std::vector<CString>& phones, int n)
{
    // Entry n takes the four strings 4n to 4n + 3.
    if (n < 0 || phones.size() < size_t(4) * size_t(n) + 4)
        return nullptr;
    const size_t at = size_t(4) * size_t(n);
    const std::wstring country(phones[at].GetString()), area(phones[at + 1].GetString()),
        number(phones[at + 2].GetString()), extension(phones[at + 3].GetString());
    tagTreeItemData* candidate = nullptr;
    int found = 0;
    for (tagTreeItemData* r : m_Registry) {
        if (!r || r->kind != ePickerItem_Member || !r->memberData || !r->memberData->phone)
            continue;
        const tagPhoneInfoNode& phone = *r->memberData->phone;
        if (!CountryCodesMatch(phone.strCountryCode, country))
            continue;
        const bool same = phone.strAreaCode == area && phone.strPhoneNumber == number && phone.strExtention == extension;
        // A number of eleven characters or more is enough by itself: area code and extension may
        // then differ, while the country code must still match.
        if (same || (phone.strPhoneNumber.size() > 10 && phone.strPhoneNumber == number)) {
            ++found;
            candidate = r;
        }
    }
    // Two members with the same phone are ambiguous and give null, the same as no match.
    return found == 1 ? candidate : nullptr;
}

// --- check states ------------------------------------------------------------------------------

void CSBaseTree::SetState(HTREEITEM item, int state)
{
    if (tagTreeItemData* record = GetRecord(item))
        SetState(item, record, state);
}

void CSBaseTree::SetState(HTREEITEM item, tagTreeItemData* record, int state)
{
    record->checkState = state;
    // A child without record ends the walk: its later siblings keep their states. Each
    // child's record is read once (the walk over a large book is mostly these reads).
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        tagTreeItemData* childRecord = GetRecord(child);
        if (!childRecord)
            break;
        SetState(child, childRecord, state);
    }
}

void CSBaseTree::SetItemAndChildrenFull(HTREEITEM item)
{
    SetState(item, 1);
}

void CSBaseTree::SetItemAndChildrenEmpty(HTREEITEM item)
{
    SetState(item, 0);
}

BOOL CSBaseTree::IsAllChildFull(HTREEITEM item)
{
    // An item without children counts as full, and a child without record ends the test with TRUE,
    // whatever its later siblings hold.
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        tagTreeItemData* record = GetRecord(child);
        if (!record)
            return TRUE;
        if (record->checkState != ePickerCheck_Full)
            return FALSE;
    }
    return TRUE;
}

void CSBaseTree::VerifFullParents(HTREEITEM item)
{
    if (!item)
        return;
    // Goes upwards because each parent is judged by its direct children, so the lower one must be
    // settled first. With A and B under G, clearing B empties G and then the parent of G; no
    // partly ticked state is written.
    for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent)) {
        tagTreeItemData* record = GetRecord(parent);
        if (!record)
            break;
        record->checkState = IsAllChildFull(parent) ? ePickerCheck_Full : ePickerCheck_Empty;
    }
}

void CSBaseTree::ClickItem(HTREEITEM item, int flag)
{
    if (!GetRecord(item))
        return;
    if (flag) {
        SetItemAndChildrenFull(item);
    } else {
        SetItemAndChildrenEmpty(item);
        VerifFullParents(item);
    }
}

// --- images and geometry -----------------------------------------------------------------------

void CSBaseTree::GetImageSize(const CImageList& list, CSize& size)
{
    size = StripImageSize(list);
}

BOOL CSBaseTree::SetGroupImage(UINT bitmapId, int count, COLORREF mask)
{
    // This replaces the expand boxes that DrawGroup draws, image 0 for collapsed and 1 for
    // expanded, not the group icon.
    return LoadImageStrip(m_BoxImages, bitmapId, count, mask);
}

BOOL CSBaseTree::SetMemberImage(UINT bitmapId, int count, COLORREF mask)
{
    return LoadImageStrip(m_MemberImages, bitmapId, count, mask);
}

int CSBaseTree::GetGroupOffsetPos(HTREEITEM item)
{
    CRect label;
    HTREEITEM parent = GetParentItem(item);
    // A top item's box goes left of its own label, a lower one's is placed from its parent's
    // label: with that label at 40 the results are 27 and 46.
    if (!parent) {
        GetItemRect(item, &label, TRUE);
        return label.left - 13;
    }
    GetItemRect(parent, &label, TRUE);
    return label.left + 6;
}

bool CSBaseTree::ScrollBarShown() const
{
    return VerticalRangeUsed(m_hWnd);
}

// --- painting ----------------------------------------------------------------------------------

BOOL CSBaseTree::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CSBaseTree::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(0, 0, 0));

    HTREEITEM item = GetFirstVisibleItem();
    // The control counts only rows that fit whole; the extra one covers a row cut off by the
    // bottom edge.
    for (UINT n = GetVisibleCount() + 1; item && n > 0; --n) {
        DrawItem(&mem, item);
        item = GetNextVisibleItem(item);
    }

    mem.SelectObject(oldFont);
}

BOOL CSBaseTree::IsItemSelected(HTREEITEM item)
{
    return (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) ? TRUE : FALSE;
}

BOOL CSBaseTree::IsItemHover(HTREEITEM item)
{
    return TreeRowUnderCursor(this, item) ? TRUE : FALSE;
}

void CSBaseTree::DrawItem(CDC* dc, HTREEITEM item)
{
    if (!dc || !item || !GetRecord(item))
        return;
    // The backgrounds must come first, since their gradients would cover the names. DrawGroup and
    // DrawMember each return at once for the other kind of record.
    DrawMouseMove(dc, item);
    DrawSelect(dc, item);
    DrawGroup(dc, item);
    DrawMember(dc, item);
    DrawOther(dc, item);
}

void CSBaseTree::DrawMouseMove(CDC* dc, HTREEITEM item)
{
    // No hover look while a vertical scroll is under way (m_bScrolling, set in OnVScrollMessage);
    // a selected row shows it only with m_bSelMovePaint set.
    if (!m_bScrolling && IsItemHover(item) && (!IsItemSelected(item) || m_bSelMovePaint))
        PaintTreeItemLook(dc, this, item, false, ScrollBarShown());
}

void CSBaseTree::DrawSelect(CDC* dc, HTREEITEM item)
{
    tagTreeItemData* record = GetRecord(item);
    if (!record || record->kind == ePickerItem_Group || !IsItemSelected(item))
        return;
    PaintTreeItemLook(dc, this, item, true, ScrollBarShown());
}

void CSBaseTree::DrawDotLine(CDC* dc, CPoint from, CPoint to)
{
    DrawDottedLine(dc, from, to, kDots);
}

void CSBaseTree::WidenLabel(CDC* dc, HTREEITEM item, tagTreeItemData* record, int textLeft)
{
    if (record->padPending != 1)
        return;
    // Cleared before the text changes, because SetItemText causes another paint, and each paint
    // would add more spaces.
    record->padPending = 0;
    CString label = GetItemText(item);
    const int width = TextWidth(dc, label);
    const int base = record->kind == ePickerItem_Group ? 69 : 96;
    // The control measures its own label, not the pictures and name drawn here, so spaces make up
    // for the difference. A group's name at 94 that is 60 wide gets (94 - 69) / 5 + 60 / 15 = 9
    // spaces; a result of 0 or less changes nothing.
    const int n = (textLeft - base) / 5 + width / 15;
    for (int i = 0; i < n; ++i)
        label += L' ';
    if (n > 0)
        SetItemText(item, label);
}

void CSBaseTree::DrawGroup(CDC* dc, HTREEITEM item)
{
    tagTreeItemData* record = GetRecord(item);
    if (!dc || !record || record->kind != ePickerItem_Group)
        return;
    DrawOtherLine(dc, item);
    CRect row, label;
    if (!GetItemRect(item, &row, FALSE) || !GetItemRect(item, &label, TRUE))
        return;
    const int T = row.top, H = row.Height();
    const int bw = m_szBox.cx, bh = m_szBox.cy;
    // With a box 9 wide at x = 27, the check box starts at 43, the icon at 61, and behind a
    // 16-pixel icon the name at 83.
    const int x = GetGroupOffsetPos(item) + m_nGroupPos;
    const int y = T + 1 + (H - bh) / 2;
    DrawDotLine(dc, CPoint(x + bw / 2 + 1, T + H / 2), CPoint(x + bw + 7, T + H / 2));
    // A group without children shows no box, whatever its expanded state says.
    if (GetChildItem(item)) {
        const bool expanded = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
        DrawStripImage(dc, m_BoxImages, expanded ? 1 : 0, x, y);
    }
    // LButtonDown compares the click with this value, so it must be the place where the box was
    // really drawn last.
    record->checkLeft = x + bw + 7;
    DrawStripImage(dc, m_CheckImages, record->checkState ? 1 : 0, record->checkLeft, T + 1 + (H - 13) / 2);
    const int iconX = record->checkLeft + bw + 9;
    DrawStripImage(dc, m_GroupImages, 0, iconX, T + 1 + (H - m_szGroupIcon.cy) / 2);

    // The name runs to the row's end: the platform's label starts left of the pictures, so
    // its right edge would cut every name.
    const int textLeft = iconX + m_szGroupIcon.cx + 6;
    CRect text(textLeft, label.top, row.right, label.bottom);
    dc->DrawText(record->name, -1, &text, kNameFormat);
    if (textLeft + TextWidth(dc, record->name) > row.right) {
        record->truncated = 1;
        WidenLabel(dc, item, record, textLeft);
    } else {
        record->truncated = 0;
    }
}

void CSBaseTree::DrawMember(CDC* dc, HTREEITEM item)
{
    tagTreeItemData* record = GetRecord(item);
    if (!dc || !record || record->kind != ePickerItem_Member)
        return;
    CRect row, label;
    if (!GetItemRect(item, &row, FALSE) || !GetItemRect(item, &label, TRUE))
        return;
    const int T = row.top, H = row.Height();
    const int bw = m_szBox.cx, cw = m_szCheck.cx;
    int base = label.left + bw - 6;
    // A parent's label at 40 and a 9-pixel box put the member at 62; without a parent its own
    // label at 40 gives 43. m_nMemberPos then shifts either.
    if (HTREEITEM parent = GetParentItem(item)) {
        CRect parentLabel;
        GetItemRect(parent, &parentLabel, TRUE);
        base = parentLabel.left + bw + 13;
    }
    const int x = base + m_nMemberPos;
    DrawDotLine(dc, CPoint(x - bw / 2 - 6, T + H / 2), CPoint(x, T + H / 2));
    DrawOtherLine(dc, item);
    record->checkLeft = x;
    DrawStripImage(dc, m_CheckImages, record->checkState ? 1 : 0, x, T + 1 + (H - m_szCheck.cy) / 2);
    int head = record->memberData ? record->memberData->headIndex : 0;
    if (head < 0 || head > 2)
        head = 0;
    const CSize headSize = StripImageSize(m_MemberImages);
    const int headX = x + cw + 10;
    DrawStripImage(dc, m_MemberImages, head, headX, T + 1 + (H - headSize.cy) / 2);
    const int s = ScrollBarShown() ? 6 : 0;
    if (record->name[0]) {
        CRect text(headX + 24, label.top, row.Width() - s, label.bottom);
        dc->DrawText(record->name, -1, &text, kNameFormat);
    }
    if (headX + 24 + TextWidth(dc, record->name) > row.right - s) {
        record->truncated = 1;
        WidenLabel(dc, item, record, headX + 24);
    } else {
        record->truncated = 0;
    }
}

void CSBaseTree::DrawOtherLine(CDC* dc, HTREEITEM item)
{
    CRect row, label;
    if (!GetItemRect(item, &row, FALSE) || !GetItemRect(item, &label, TRUE))
        return;
    const int T = row.top, B = row.bottom, H = row.Height();
    const int bw = m_szBox.cx, cw = m_szCheck.cx, gp = m_nGroupPos;
    const bool expandedWithChild =
        GetChildItem(item) && (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    HTREEITEM parent = GetParentItem(item);
    if (!parent) {
        // The middle of the box: with the label at 40, a 9-pixel box and no group shift, x is 31
        // and DrawGroup's box starts at 27. The line is drawn in halves, so the first and last
        // items leave no loose end.
        const int x = label.left - 18 + bw + gp;
        if (GetNextSiblingItem(item))
            DrawDotLine(dc, CPoint(x, T + H / 2), CPoint(x, B));
        if (GetPrevSiblingItem(item))
            DrawDotLine(dc, CPoint(x, T + 1), CPoint(x, B - H / 2 + 1));
        if (expandedWithChild) {
            // For a label at 40, a 9-pixel box and a 13-pixel check box this is 50, the column xs
            // (P + 10) that the children's rows carry on.
            const int x2 = label.left + gp + bw + cw / 2 - 5;
            DrawDotLine(dc, CPoint(x2, T + H / 2), CPoint(x2, B));
        }
        return;
    }
    CRect parentLabel;
    GetItemRect(parent, &parentLabel, TRUE);
    const int P = parentLabel.left, px = P + gp;
    const int d = (cw - bw) / 2 + 1 + bw / 2;
    // Carries the parent's own sibling line through this row: for P = 40, a 9-pixel box and a
    // 13-pixel check box, d is 7 and the column 31, the same as for a top item above.
    if (GetNextSiblingItem(parent))
        DrawDotLine(dc, CPoint(px - d - 2, T + 1), CPoint(px - d - 2, B));
    if (expandedWithChild) {
        const int x = GetGroupOffsetPos(item) + gp + bw + cw / 2 + 8;
        DrawDotLine(dc, CPoint(x, T + H / 2), CPoint(x, B));
    }
    const int xs = P + 10 + gp;
    if (GetNextSiblingItem(item))
        DrawDotLine(dc, CPoint(xs, T + H / 2), CPoint(xs, B));
    DrawDotLine(dc, CPoint(xs, T), CPoint(xs, B - H / 2 + 1));
    // Higher ancestors need the same: each one with a later sibling has a line that must pass
    // through this row unbroken.
    for (HTREEITEM up = GetParentItem(parent); up; up = GetParentItem(up)) {
        if (GetNextSiblingItem(up)) {
            const int x = GetGroupOffsetPos(up) + gp + bw / 2;
            DrawDotLine(dc, CPoint(x, T + 1), CPoint(x, B));
        }
    }
}

// --- mouse and scrolling -----------------------------------------------------------------------

void CSBaseTree::OnLButtonDown(UINT flags, CPoint point)
{
    HTREEITEM item = HitTest(point);
    if (!item) {
        CTreeCtrl::OnLButtonDown(flags, point);
        return;
    }
    Invalidate(FALSE);
    if (!GetRecord(item))
        return;
    LButtonDown(point);
    // LButtonDown sends a message whose receiver may destroy this window, so the handle is tested
    // again before the base handler runs.
    if (m_hWnd)
        CTreeCtrl::OnLButtonDown(flags, point);
}

void CSBaseTree::LButtonDown(CPoint point)
{
    HTREEITEM item = HitTest(point);
    tagTreeItemData* record = GetRecord(item);
    if (!record)
        return;
    // Only x is compared, so the whole row height in this column ticks the box; both ends count,
    // 43 to 56 for a 13-pixel box at 43.
    if (point.x >= record->checkLeft && point.x <= record->checkLeft + m_szCheck.cx) {
        if (record->kind == ePickerItem_Member && record->memberData)
            record->memberData->hItem = item;
        else if (record->kind == ePickerItem_Group && record->groupData)
            record->groupData->hItem = item;
        record->checkState = record->checkState ? ePickerCheck_Empty : ePickerCheck_Full;
        // States are settled down and up the tree before the message goes out, so the receiver
        // reads the final ones. ClickItem updates the parents only when clearing; the call after
        // it covers ticking.
        ClickItem(item, record->checkState);
        VerifFullParents(item);
        if (m_hNotifyWnd)
            ::SendMessageW(m_hNotifyWnd, WM_SBASETREE_CLICK, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(record));
    } else if (record->kind == ePickerItem_Group) {
        const bool expanded = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
        Expand(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
    }
    if (!m_hWnd)
        return;
    SelectItem(item);
    Invalidate(FALSE);
}

UINT CSBaseTree::ButtonDownThread(LPVOID tree)
{
    auto* self = static_cast<CSBaseTree*>(tree);
    // Replays a click at m_ptButtonDown, which must be set beforehand, in client coordinates as
    // LButtonDown expects.
    if (self && self->m_hWnd)
        self->LButtonDown(self->m_ptButtonDown);
    return 0;
}

void CSBaseTree::OnMouseMove(UINT flags, CPoint point)
{
    HTREEITEM item = HitTest(point);
    CRect row;
    // No hover row is remembered: DrawMouseMove asks for the cursor while painting, so the whole
    // tree is repainted to take the look off the old row as well.
    if (item && GetItemRect(item, &row, FALSE) && row.PtInRect(point))
        Invalidate(FALSE);
    CTreeCtrl::OnMouseMove(flags, point);
}

LRESULT CSBaseTree::OnVScrollMessage(WPARAM wParam, LPARAM)
{
    m_bScrolling = LOWORD(wParam) == SB_ENDSCROLL ? 0 : 1;
    return Default();
}

LRESULT CSBaseTree::OnHScrollMessage(WPARAM, LPARAM)
{
    // The repaint also renews each drawn row's checkLeft, which moves with the horizontal scroll.
    Invalidate(FALSE);
    return Default();
}

// --- tooltips ----------------------------------------------------------------------------------

INT_PTR CSBaseTree::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    HTREEITEM item = HitTest(point);
    const tagTreeItemData* record = GetRecord(item);
    return CutRowToolHit(this, item, record && record->truncated, info);
}

BOOL CSBaseTree::OnToolTipText(UINT, NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
    if (!info || ((info->uFlags & TTF_IDISHWND) && reinterpret_cast<HWND>(hdr->idFrom) == m_hWnd))
        return FALSE;
    const DWORD pos = ::GetMessagePos();
    // GetMessagePos packs screen coordinates as 16-bit halves; the casts to short keep them
    // negative on a monitor left of or above the primary one, where 0xFFF6 means -10.
    CPoint point(short(LOWORD(pos)), short(HIWORD(pos)));
    ScreenToClient(&point);
    tagTreeItemData* record = GetRecord(HitTest(point));
    // Prefers the record's name because the item's own text may carry the spaces WidenLabel added.
    // idFrom is the item handle that CutRowToolHit stored as the id.
    m_strTip = record ? CString(record->name) : GetItemText(reinterpret_cast<HTREEITEM>(hdr->idFrom));
    AnswerTipRequest(info, m_strTip, result);
    return TRUE;
}
