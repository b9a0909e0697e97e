/*
 * Paints a tree of groups and members row by row into a memory bitmap and answers searches over
 * the records behind the rows. SetItemData ties a record to its item and to a registry, which the
 * Find methods scan instead of walking the tree. OnPaint passes each row in view to DrawItem,
 * whose virtual layers a derived tree can replace. Painting also writes back to the record:
 * DrawGroup stores the label rectangle that OnLButtonDown later tests, so clicks are judged by the
 * last paint.
 */
#include "GMBaseTree.h"

#include "PickerSupport.h"
#include "SBaseTree.h"
#include "VLContactApp_i.h"

#include "mfc/memdc.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CGMBaseTree, CTreeCtrl)

BEGIN_MESSAGE_MAP(CGMBaseTree, CTreeCtrl)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_VSCROLL, OnVScrollMessage)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr UINT kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;

int TextWidth(CDC* dc, const CString& text)
{
    return text.IsEmpty() ? 0 : dc->GetTextExtent(text).cx;
}

} // namespace

CGMBaseTree::CGMBaseTree()
{
    m_fontBold.CreateFont(12, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    LoadImageStrip(m_ExpandImages, IDB_GMTREE_TRIANGLE, 2, kMask);
    LoadImageStrip(m_MemberImages, IDB_SBASETREE_HEADS, 3, kMask);
}

CGMBaseTree::~CGMBaseTree() = default;

int CGMBaseTree::OnCreate(LPCREATESTRUCT cs)
{
    if (CTreeCtrl::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CGMBaseTree::OnDestroy()
{
    CTreeCtrl::OnDestroy();
    m_ExpandImages.DeleteImageList();
    m_MemberImages.DeleteImageList();
}

BOOL CGMBaseTree::SetGroupImage(UINT bitmapId, int count, COLORREF mask)
{
    return LoadImageStrip(m_ExpandImages, bitmapId, count, mask);
}

BOOL CGMBaseTree::SetMemberImage(UINT bitmapId, int count, COLORREF mask)
{
    return LoadImageStrip(m_MemberImages, bitmapId, count, mask);
}

// --- records and searches ----------------------------------------------------------------------

tagGMTreeItemPMData* CGMBaseTree::GetRecord(HTREEITEM item) const
{
    // Without an item or a window the answer is null, so callers can pass a failed HitTest or
    // GetParentItem straight in.
    if (!item || !m_hWnd)
        return nullptr;
    return reinterpret_cast<tagGMTreeItemPMData*>(CTreeCtrl::GetItemData(item));
}

// The record goes on the tree item for painting and clicks, and into the registry for the Find
// methods. The registry keeps the bare pointer, so a record must stay valid for as long as
// searches may run; a null one is skipped there.
void CGMBaseTree::SetItemData(HTREEITEM item, DWORD_PTR record)
{
    m_Registry.push_back(reinterpret_cast<tagGMTreeItemPMData*>(record));
    CTreeCtrl::SetItemData(item, record);
}

tagGMTreeItemPMData* CGMBaseTree::FindMemberById(LONG contactId, LONG orgId)
{
    for (tagGMTreeItemPMData* r : m_Registry)
        if (r && r->kind == ePickerItem_Member && r->memberData && r->memberData->contactId == contactId &&
            (orgId == -1 || r->memberData->orgId == orgId))
            return r;
    return nullptr;
}

tagGMTreeItemPMData* CGMBaseTree::FindStrangerByName(const CString& text)
{
    for (tagGMTreeItemPMData* r : m_Registry)
        if (r && r->kind == ePickerItem_Member && r->memberData && r->memberData->contactType == eContactType_Stranger && text == r->name)
            return r;
    return nullptr;
}

tagGMTreeItemPMData* CGMBaseTree::FindMemberByLMObject(IDispatch* object)
{
    for (tagGMTreeItemPMData* r : m_Registry)
        if (r && r->kind == ePickerItem_Member && r->memberData && r->memberData->object == object)
            return r;
    return nullptr;
}

tagGMTreeItemPMData* CGMBaseTree::FindGroupById(LONG groupId)
{
    for (tagGMTreeItemPMData* r : m_Registry)
        if (r && r->kind == ePickerItem_Group && r->groupData && r->groupData->groupId == groupId)
            return r;
    return nullptr;
}

// --- painting ----------------------------------------------------------------------------------

bool CGMBaseTree::ScrollBarShown() const
{
    return VerticalRangeUsed(m_hWnd);
}

int CGMBaseTree::GetAddTextRight()
{
    return ScrollBarShown() ? 17 : 0;
}

BOOL CGMBaseTree::IsItemSelected(HTREEITEM item)
{
    return (CTreeCtrl::GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) ? TRUE : FALSE;
}

BOOL CGMBaseTree::IsItemHover(HTREEITEM item)
{
    return TreeRowUnderCursor(this, item) ? TRUE : FALSE;
}

BOOL CGMBaseTree::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area itself; a separate erase would only add flicker.
    return TRUE;
}

void CGMBaseTree::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(0, 0, 0));

    int painted = 0;
    HTREEITEM first = GetFirstVisibleItem(), item = first;
    // GetVisibleCount counts the rows that fit in full; one more takes in a row cut at the foot.
    // The limit is needed because GetNextVisibleItem also goes on to expanded rows below the
    // window.
    for (UINT n = GetVisibleCount() + 1; item && n > 0; --n, ++painted) {
        DrawItem(&mem, item);
        item = GetNextVisibleItem(item);
    }
    // A lone empty group: the hint one line below its name.
    tagGMTreeItemPMData* lone = painted == 1 ? GetRecord(first) : nullptr;
    // The label rectangle used here was set by DrawGroup in the loop above, so the hint has to
    // come after the rows.
    if (m_bInitText && lone && lone->kind == ePickerItem_Group && lone->groupData && lone->groupData->memberCount == 0) {
        const CRect& label = lone->groupData->labelRect;
        CRect hint(label.left, label.bottom + 7, client.right, label.bottom + 7 + label.Height());
        mem.SelectObject(&m_fontBold);
        mem.SetTextColor(RGB(195, 195, 195));
        mem.DrawText(m_strInitText, &hint, DT_NOPREFIX);
        mem.SetTextColor(RGB(0, 0, 0));
    }

    mem.SelectObject(oldFont);
}

void CGMBaseTree::DrawItem(CDC* dc, HTREEITEM item)
{
    if (!dc || !item || !GetRecord(item))
        return;
    // The order is the stacking: hover and selection come first, so what follows lies on top.
    // DrawFrontOther precedes the texts because CGMPMTree draws its boxes there and sets the width
    // that GetAddTextRight then keeps free. DrawGroup and DrawMember each leave rows of the other
    // kind alone.
    DrawMouseMove(dc, item);
    DrawSelect(dc, item);
    DrawFrontOther(dc, item);
    DrawGroup(dc, item);
    DrawMember(dc, item);
    DrawBackOther(dc, item);
}

void CGMBaseTree::DrawMouseMove(CDC* dc, HTREEITEM item)
{
    // No hover look while the bar scrolls, as rows move under a resting cursor; a selected row
    // gets it only with m_bSelMovePaint.
    if (!m_bScrolling && IsItemHover(item) && (!IsItemSelected(item) || m_bSelMovePaint))
        PaintTreeItemLook(dc, this, item, false, ScrollBarShown());
}

void CGMBaseTree::DrawSelect(CDC* dc, HTREEITEM item)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!record || !IsItemSelected(item) || !(m_bSelGroup || record->kind != ePickerItem_Group))
        return;
    PaintTreeItemLook(dc, this, item, true, ScrollBarShown());
}

int CGMBaseTree::ParentIndent(HTREEITEM item)
{
    HTREEITEM parent = GetParentItem(item);
    CRect label;
    // A top-level item, or a parent whose rectangle can't be had, gives -1; the callers then start
    // 9 pixels from the row's left.
    if (!parent || !GetItemRect(parent, &label, TRUE))
        return -1;
    int above = 0;
    for (HTREEITEM up = GetParentItem(parent); up; up = GetParentItem(up))
        ++above;
    // A parent label at 40 with two ancestors above it gives 40 + 3 - 6 = 37.
    return label.left + 3 - 3 * above;
}

void CGMBaseTree::DrawGroup(CDC* dc, HTREEITEM item)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!dc || !record || record->kind != ePickerItem_Group || !record->groupData)
        return;
    CRect row, label, client;
    if (!GetItemRect(item, &row, FALSE) || !GetItemRect(item, &label, TRUE))
        return;
    GetClientRect(&client);
    const int T = row.top, H = row.Height(), R = row.right, CR = client.right;
    const CSize box = StripImageSize(m_ExpandImages);
    const int indent = ParentIndent(item);
    int x = (indent < 0 ? row.left + 9 : indent) + m_nGroupPos;
    const int y = T + (H - box.cy) / 2;
    int textLeft = x + 16;
    CString count;
    count.Format(L"[%d]", std::max(record->groupData->memberCount, 0));
    const CString text = GetItemText(item);
    const int cw = TextWidth(dc, count), lw = TextWidth(dc, text);
    int countLeft = R - cw - GetAddTextRight();
    // A name that fits pulls the count up to its end. With R 200, no scroll bar, text from 30 and
    // a count 24 wide, the count starts at 176 at the latest: a name 60 wide moves it to 90, one
    // 160 wide leaves it at 176 and is cut.
    if (textLeft + lw <= countLeft && x <= CR - 56)
        countLeft = textLeft + lw;
    // A deeply nested row is held 56 pixels from the client's right edge, so that its triangle
    // stays in view.
    if (x > CR - 56) {
        x = CR - 56;
        textLeft = x + 16;
    }
    record->truncated = textLeft + lw > countLeft ? 1 : 0;
    const bool expanded = (CTreeCtrl::GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    DrawStripImage(dc, m_ExpandImages, expanded ? 1 : 0, x, y);
    // Kept for OnLButtonDown, the empty-group hint and CGMPMTree's rename box; it is as fresh as
    // the last paint of this row.
    record->groupData->labelRect = CRect(textLeft, label.top, countLeft, label.bottom);
    CRect labelRect = record->groupData->labelRect;
    dc->DrawText(text, &labelRect, kLabelFormat);
    CRect countRect(countLeft, T, R, row.bottom);
    dc->DrawText(count, &countRect, DT_SINGLELINE | DT_VCENTER);
}

void CGMBaseTree::DrawMember(CDC* dc, HTREEITEM item)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!dc || !record || record->kind != ePickerItem_Member)
        return;
    CRect row, label, client;
    if (!GetItemRect(item, &row, FALSE) || !GetItemRect(item, &label, TRUE))
        return;
    GetClientRect(&client);
    const int T = row.top, H = row.Height();
    const CSize head = StripImageSize(m_MemberImages);
    const int indent = ParentIndent(item);
    // The cap applies before m_nMemberPos: at a client width of 200 and the default 5, the head
    // goes no further right than 139.
    const int headX = std::min(indent < 0 ? row.left + 9 : indent, client.right - 66) + m_nMemberPos;
    int index = record->memberData ? record->memberData->headIndex : 0;
    if (index < 0 || index > 2)
        index = 0;
    DrawStripImage(dc, m_MemberImages, index, headX, T + 1 + (H - head.cy) / 2);
    const CString text = GetItemText(item);
    if (text.IsEmpty())
        return;
    // GetAddTextRight is virtual: in CGMPMTree it answers the place of the boxes, so the name ends
    // before them.
    CRect textRect(headX + 24, label.top, row.Width() - GetAddTextRight(), label.bottom);
    dc->DrawText(text, &textRect, kLabelFormat);
    const int s = ScrollBarShown() ? 17 : 0;
    record->truncated = headX + 24 + TextWidth(dc, text) > row.right - s ? 1 : 0;
}

// --- mouse -------------------------------------------------------------------------------------

void CGMBaseTree::OnLButtonDown(UINT flags, CPoint point)
{
    HTREEITEM item = HitTest(point);
    if (!item) {
        CTreeCtrl::OnLButtonDown(flags, point);
        return;
    }
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!record)
        return;
    if (record->kind == ePickerItem_Group) {
        CRect label = record->groupData ? record->groupData->labelRect : CRect();
        // The triangle starts 16 pixels left of the label, so 15 more pixels take in all but its
        // first column. A click elsewhere on the row selects without toggling.
        label.left -= 15;
        if (!record->groupData || label.PtInRect(point)) {
            const bool expanded = (CTreeCtrl::GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
            CTreeCtrl::Expand(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
        }
    }
    SelectItem(item);
    Invalidate(FALSE);
    CTreeCtrl::OnLButtonDown(flags, point);
}

LRESULT CGMBaseTree::OnVScrollMessage(WPARAM wParam, LPARAM)
{
    // DrawMouseMove reads this to hold back the hover look until SB_ENDSCROLL; Default then lets
    // the control do the scrolling.
    m_bScrolling = LOWORD(wParam) == SB_ENDSCROLL ? 0 : 1;
    return Default();
}
