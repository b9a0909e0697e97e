/*
 * Paints and drives contact trees whose item data are pointers to group and member records.
 * CBaseTree lists the records given to SetItemData in m_records, and the lmtree searches run over
 * that list, not over the window. The records are not deleted here, so their owner must keep them
 * alive while a tree holds them. CLMMarkTree adds marks, a phone menu, dragging and tips; CPMTree
 * and CSPLMTree decide what clicks do and report to m_hNotify by message. A drag carries only a
 * process id and a token, which ResolveDragPayload turns back into a record through g_drags.
 */
#include "ContactTrees.h"

#include "MenuEx.h"
#include "PickerSupport.h"
#include "Plain.h"
#include "SCallSessionList.h" // PlexonLoadBitmap
#include "VLContactApp_i.h"
#include "mfc/afxole.h"
#include "mfc/memdc.h"
#include "win/image_cells.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <map>
#include <mutex>

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);
// DT_NOPREFIX draws an ampersand in a name as it stands. The count format below leaves out the
// ellipsis, so a count is not shortened to dots.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX;
constexpr UINT kCountFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;
const wchar_t kStrangerGroup[] = L"陌生人";

// A strip of this library's pictures cut into `count` images of equal width.
BOOL LoadOwnStrip(CImageList& list, UINT bitmapId, int count, COLORREF mask)
{
    // The old pictures go first, so a failed load leaves the list empty instead of unchanged. The
    // row drawing has fallback heights for an image size of zero.
    list.DeleteImageList();
    CBitmapEx bitmap;
    if (count <= 0 || !PlexonLoadBitmap(bitmap, bitmapId))
        return FALSE;
    const int width = int(vl::CellExtent(bitmap.Width(), count, 0));
    if (width <= 0 || bitmap.Height() <= 0)
        return FALSE;
    if (!list.Create(width, bitmap.Height(), ILC_COLOR32 | ILC_MASK, count, count == 1 ? 1 : 2))
        return FALSE;
    // One call fills the list: the image list cuts the bitmap into pieces of the list's width, so
    // a 32-pixel strip at width 16 adds two images. Pixels in the mask colour become transparent.
    list.Add(&bitmap, mask);
    return TRUE;
}

// Lets codes written in different ways compare equal: "+86" and "86" both give "86". The argument
// is a copy, so the caller's string stays as it was.
std::wstring Stripped(std::wstring code)
{
    std::erase_if(code, [](wchar_t c) { return c == L'+' || c == L'-'; });
    return code;
}

// Measures with the font now selected in dc, so the result fits the drawn text only after OnPaint
// has selected m_font.
int TextWidth(CDC* dc, const CString& text)
{
    return text.IsEmpty() ? 0 : dc->GetTextExtent(text).cx;
}

// The drag tokens handed out in this process, with the tree window and item each names.
struct DragTarget {
    // A handle and not an object pointer: ResolveDragPayload can look a handle up after the window
    // has gone, without touching a dead object.
    HWND tree;
    HTREEITEM item;
};
// Guards both g_drags and g_nextToken.
std::mutex g_dragLock;
std::map<uint64_t, DragTarget> g_drags;
// Tokens start at 1 and count up, so a zeroed payload names no drag and an old token is not
// mistaken for a newer one.
uint64_t g_nextToken = 1;

} // namespace

// ---- the functions over records -------------------------------------------------------------------

namespace lmtree {

// Clears the whole array, then copies at most its size less one, so the text is cut if too long
// and still ends in a zero. The name must not be a view of this record's own szName, which is
// wiped before the copy.
void SetRecordName(tagTreeItemPMData& record, std::wstring_view name)
{
    std::wmemset(record.szName, 0, std::size(record.szName));
    const size_t n = std::min(name.size(), std::size(record.szName) - 1);
    std::wmemcpy(record.szName, name.data(), n);
}

// Country codes agree when one contains the other. An empty b accepts an empty a or one containing
// 86, while an empty a agrees with any b, because an empty string is found in every string. Thus a
// "1" with b "" fails and a "" with b "1" passes: the order of the arguments matters.
bool CmpPhone(const tagPhoneInfo& a, const tagPhoneInfo& b)
{
    const std::wstring& ca = a.strCountryCode;
    const std::wstring& cb = b.strCountryCode;
    bool country;
    if (cb.empty())
        country = ca.empty() || ca.find(L"86") != std::wstring::npos;
    else if (cb.size() >= ca.size())
        country = cb.find(ca) != std::wstring::npos;
    else
        country = ca.find(cb) != std::wstring::npos;
    if (!country)
        return false;
    if (a.strAreaCode == b.strAreaCode && a.strPhoneNumber == b.strPhoneNumber && a.strExtention == b.strExtention)
        return true;
    // A number of more than 10 characters is enough without area code or extension: the same 11
    // digits match with area "010" on one side and none on the other, where an 8-digit number
    // would not.
    return a.strPhoneNumber.size() > 10 && a.strPhoneNumber == b.strPhoneNumber;
}

// Turns 0, 1, 2 into 1, 2, 0; a value outside that range gives 0. The result is therefore always
// an index DrawMember accepts.
int ChangeMainHead(int sex)
{
    return sex >= 0 && sex <= 2 ? (sex + 1) % 3 : 0;
}

// The first match in list order wins. The last parameter is ignored, so the -1 passed by
// SetItemSelect has no effect.
tagTreeItemPMData* FindMemberById(const std::vector<tagTreeItemPMData*>& records, LONG contactId, LONG)
{
    for (tagTreeItemPMData* r : records)
        if (r && r->pMember && r->pMember->lContactId == contactId)
            return r;
    return nullptr;
}

// The comparison is exact and case-sensitive. A name that SetRecordName had to cut is not found by
// its full form.
tagTreeItemPMData* FindStrangerByName(const std::vector<tagTreeItemPMData*>& records, std::wstring_view name)
{
    for (tagTreeItemPMData* r : records)
        if (r && r->pMember && r->pMember->nContactType == eContactType_Stranger
            && std::wstring_view(r->szName) == name)
            return r;
    return nullptr;
}

// Compares bare pointers, so another interface pointer to the same object does not match. A null
// contact finds the first member whose pContact is null.
tagTreeItemPMData* FindMemberByLMObject(const std::vector<tagTreeItemPMData*>& records, const IDispatch* contact)
{
    for (tagTreeItemPMData* r : records)
        if (r && r->pMember && r->pMember->pContact == contact)
            return r;
    return nullptr;
}

tagTreeItemPMData* FindGroupById(const std::vector<tagTreeItemPMData*>& records, LONG groupId)
{
    for (tagTreeItemPMData* r : records)
        if (r && r->pGroup && r->pGroup->lGroupId == groupId)
            return r;
    return nullptr;
}

// Finds the one record that holds the given phone. A contact is preferred to a stranger, and an
// ambiguous number yields null instead of a guess.
tagTreeItemPMData* FindMemberByPhone(const std::vector<tagTreeItemPMData*>& records,
                                     const std::vector<std::wstring>& parts, int i)
{
    // The list is flat with four texts a phone: country, area, number, extension. Phone 1 uses
    // entries 4 to 7, so 8 entries are needed.
    if (i < 0 || parts.size() < size_t(4 * i + 4))
        return nullptr;
    tagPhoneInfo given;
    given.strCountryCode = Stripped(parts[size_t(4 * i)]);
    given.strAreaCode = parts[size_t(4 * i + 1)];
    given.strPhoneNumber = parts[size_t(4 * i + 2)];
    given.strExtention = parts[size_t(4 * i + 3)];
    tagTreeItemPMData *contact = nullptr, *stranger = nullptr;
    int contacts = 0, strangers = 0;
    for (tagTreeItemPMData* r : records) {
        // Members whose phones have not been fetched have a null pPhones and cannot be found by
        // number.
        if (!r || !r->pMember || !r->pMember->pPhones)
            continue;
        for (int p = 0; p < r->pMember->nPhoneCount; ++p) {
            tagPhoneInfo held = r->pMember->pPhones[p];
            held.strCountryCode = Stripped(held.strCountryCode);
            if (!CmpPhone(held, given))
                continue;
            if (r->pMember->nContactType != eContactType_Stranger) {
                contact = r;
                ++contacts;
            } else {
                stranger = r;
                ++strangers;
            }
            // A record counts once even if several of its phones match; otherwise it would look
            // ambiguous by itself.
            break;
        }
    }
    // Two matching contacts give null even when just one stranger matches, since the stranger is
    // considered only when no contact matched.
    if (contacts == 1)
        return contact;
    if (contacts == 0 && strangers == 1)
        return stranger;
    return nullptr;
}

// The default formatter of CLMMarkTree. An empty text counts as failure, which makes BuildItemMenu
// leave the phone out.
bool FormatMenuPhone(const tagPhoneInfo& phone, std::wstring& text)
{
    return CPhoneHelper::ShowPhoneNumber(&phone, text, eToRightButtonMenu) != FALSE && !text.empty();
}

// Builds the menu as plain data, without a window. The phone formatter is passed in, and an empty
// formatter drops every phone entry. A record without a member part gives an empty menu.
std::vector<MenuEntry> BuildItemMenu(const tagTreeItemPMData& member, std::wstring_view groupName, LONG curOrgId,
                                     const PhoneFormatter& format)
{
    std::vector<MenuEntry> menu;
    const tagTreeItemMemberPart* part = member.pMember;
    if (!part)
        return menu;
    const int count = part->pPhones ? part->nPhoneCount : 0;
    for (int i = 0; i < count; ++i) {
        const tagPhoneInfo& phone = part->pPhones[i];
        // Phones past the command range would get ids the tree does not handle, one of
        // them that of "查看资料": they are not offered.
        if (ID_LMTREE_PHONE_FIRST + UINT(i) > ID_LMTREE_PHONE_LAST)
            break;
        if (phone.nPhoneType == eSYSTEM_PType_SubPhone && curOrgId == 0)
            continue;
        // The first of several equal phones keeps its entry; later ones are dropped by the same
        // loose match as in the phone search.
        bool repeated = false;
        for (int j = 0; j < i && !repeated; ++j)
            repeated = CmpPhone(part->pPhones[j], phone);
        if (repeated)
            continue;
        std::wstring text;
        if (!format || !format(phone, text))
            continue;
        // The id carries the index in pPhones, not the place in the menu. If phone 1 is skipped,
        // phone 2 still gets ID_LMTREE_PHONE_FIRST + 2, and OnPhoneCommand relies on this when it
        // subtracts.
        menu.push_back({L"加入会议" + text, ID_LMTREE_PHONE_FIRST + UINT(i)});
    }
    // The blank entry is a separator, which DisplyItemMenu recognises by id 0.
    if (count > 0)
        menu.push_back({});
    const CString group(std::wstring(groupName).c_str());
    // Only the strangers' group loses the details entry. An empty group name, as when the parent
    // has no record, still gets it.
    if (group.CompareNoCase(kStrangerGroup) != 0)
        menu.push_back({L"查看资料", ID_LMTREE_LOOKDETAIL});
    return menu;
}

// Registered on the first call and kept. A failed registration stays 0, which OnBeginDrag takes as
// a reason not to start.
UINT DragFormat()
{
    // Private to this program: the layer keeps registered formats under its own MIME prefix.
    static const UINT format = ::RegisterClipboardFormatW(L"velmor-plexon-tree-item");
    return format;
}

} // namespace lmtree

// ---- CBaseTree ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CBaseTree, CTreeCtrl)

BEGIN_MESSAGE_MAP(CBaseTree, CTreeCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_VSCROLL, OnVScrollMessage)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CBaseTree::CBaseTree()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    // The order of the pictures matters: DrawGroup uses 0 for a collapsed and 1 for an expanded
    // group, and DrawMember uses nHeadImage from 0 to 2.
    LoadOwnStrip(m_groupImages, 1011, 2, kMask);
    LoadOwnStrip(m_memberImages, 1012, 3, kMask);
}

CBaseTree::~CBaseTree()
{
    // The window has to go while this part of the object still exists. The derived part is already
    // gone, so the destroy message ends in CBaseTree::OnDestroy and not in a derived handler.
    if (GetSafeHwnd())
        DestroyWindow();
}

// Hides the CTreeCtrl function, so call it on a CBaseTree: a call through the base sets the data
// but leaves the record out of the searches. Give each record once, because one listed twice
// counts as two matches in the phone search.
void CBaseTree::SetItemData(HTREEITEM item, DWORD_PTR record)
{
    m_records.push_back(reinterpret_cast<tagTreeItemPMData*>(record));
    CTreeCtrl::SetItemData(item, record);
}

// Accepts a null item, so the result of HitTest can be passed in unchecked.
tagTreeItemPMData* CBaseTree::GetRecord(HTREEITEM item) const
{
    if (!item || !GetSafeHwnd())
        return nullptr;
    return reinterpret_cast<tagTreeItemPMData*>(CTreeCtrl::GetItemData(item));
}

tagTreeItemPMData* CBaseTree::FindMemberById(LONG contactId, LONG secondId)
{
    return lmtree::FindMemberById(m_records, contactId, secondId);
}

tagTreeItemPMData* CBaseTree::FindStrangerByName(const CString& name)
{
    return lmtree::FindStrangerByName(m_records, name.GetString());
}

tagTreeItemPMData* CBaseTree::FindMemberByPhone(const tagPhoneInfo* phone)
{
    if (!phone)
        return nullptr;
    return lmtree::FindMemberByPhone(
        m_records, {phone->strCountryCode, phone->strAreaCode, phone->strPhoneNumber, phone->strExtention}, 0);
}

tagTreeItemPMData* CBaseTree::FindMemberByPhone(const CStringArray& parts, int i)
{
    std::vector<std::wstring> texts;
    for (INT_PTR k = 0; k < parts.GetSize(); ++k)
        texts.emplace_back(parts.GetAt(k).GetString());
    return lmtree::FindMemberByPhone(m_records, texts, i);
}

tagTreeItemPMData* CBaseTree::FindMemberByLMObject(IDispatch* contact)
{
    return lmtree::FindMemberByLMObject(m_records, contact);
}

tagTreeItemPMData* CBaseTree::FindGroupById(LONG groupId)
{
    return lmtree::FindGroupById(m_records, groupId);
}

BOOL CBaseTree::SetGroupImage(UINT bitmapId, int count, COLORREF mask)
{
    return LoadOwnStrip(m_groupImages, bitmapId, count, mask);
}

BOOL CBaseTree::SetMemberImage(UINT bitmapId, int count, COLORREF mask)
{
    return LoadOwnStrip(m_memberImages, bitmapId, count, mask);
}

// Returns a record only if the payload comes from this process, its token is still registered, the
// window is still one of these trees and the record is still listed.
tagTreeItemPMData* CBaseTree::ResolveDragPayload(const lmtree::DragPayload& payload)
{
    if (payload.processId != ::GetCurrentProcessId())
        return nullptr;
    DragTarget target{};
    {
        // The lock covers only the map lookup. The calls below go to the tree window, and holding
        // a non-recursive mutex across them could block a handler that takes it too.
        std::lock_guard lock(g_dragLock);
        auto it = g_drags.find(payload.token);
        if (it == g_drags.end())
            return nullptr;
        target = it->second;
    }
    auto* tree = dynamic_cast<CBaseTree*>(CWnd::FromHandlePermanent(target.tree));
    if (!tree)
        return nullptr;
    tagTreeItemPMData* record = tree->GetRecord(target.item);
    // The item's pointer is only compared with the list, not read, before it is handed out.
    return record && std::find(tree->m_records.begin(), tree->m_records.end(), record) != tree->m_records.end()
               ? record
               : nullptr;
}

uint64_t CBaseTree::RegisterDrag(HTREEITEM item)
{
    std::lock_guard lock(g_dragLock);
    // One drag runs at a time: older tokens name nothing any more.
    g_drags.clear();
    const uint64_t token = g_nextToken++;
    g_drags[token] = DragTarget{GetSafeHwnd(), item};
    return token;
}

void CBaseTree::OnDestroy()
{
    {
        std::lock_guard lock(g_dragLock);
        // Tokens are dropped while the handle is still this window's own; the system may later
        // give the same handle value to another window.
        std::erase_if(g_drags, [this](const auto& d) { return d.second.tree == GetSafeHwnd(); });
    }
    CTreeCtrl::OnDestroy();
    m_groupImages.DeleteImageList();
    m_memberImages.DeleteImageList();
}

bool CBaseTree::ScrollBarShown() const
{
    return VerticalRangeUsed(GetSafeHwnd());
}

// Derives a nested row's left edge from its parent's text, less 3 pixels for each ancestor above
// the parent. With the parent's text at 40 and two such ancestors, it gives 40 + 3 - 6 = 37.
// Without a parent or its rectangle the result is 0.
int CBaseTree::NestedLeft(HTREEITEM item)
{
    HTREEITEM parent = GetParentItem(item);
    CRect text;
    if (!parent || !GetItemRect(parent, &text, TRUE))
        return 0;
    int above = 0;
    for (HTREEITEM p = GetParentItem(parent); p; p = GetParentItem(p))
        ++above;
    return text.left + 3 - 3 * above;
}

void CBaseTree::OnPaint()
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
    // GetVisibleCount counts only rows that fit fully; the extra one covers a row cut off at the
    // bottom edge.
    for (UINT n = GetVisibleCount() + 1; item && n > 0; --n) {
        DrawItem(&mem, item);
        item = GetNextVisibleItem(item);
    }
    mem.SelectObject(oldFont);
}

// The order is the layering: hover and selection looks first, then picture and text on top of
// them. A row without a record stays blank.
void CBaseTree::DrawItem(CDC* dc, HTREEITEM item)
{
    if (!dc || !GetRecord(item))
        return;
    DrawMouseMove(dc, item);
    DrawSelect(dc, item);
    DrawGroup(dc, item);
    DrawMember(dc, item);
    DrawOther(dc, item);
}

BOOL CBaseTree::IsItemSelected(HTREEITEM item)
{
    return (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) ? TRUE : FALSE;
}

BOOL CBaseTree::IsItemHover(HTREEITEM item)
{
    return TreeRowUnderCursor(this, item) ? TRUE : FALSE;
}

void CBaseTree::DrawMouseMove(CDC* dc, HTREEITEM item)
{
    if (m_bScrolling || !IsItemHover(item))
        return;
    // A selected row keeps its own look under the cursor unless m_bSelMovePaint is set, as
    // CLMMarkTree does.
    if (IsItemSelected(item) && !m_bSelMovePaint)
        return;
    PaintTreeItemLook(dc, this, item, false, ScrollBarShown());
}

void CBaseTree::DrawSelect(CDC* dc, HTREEITEM item)
{
    const tagTreeItemPMData* record = GetRecord(item);
    if (record && record->nKind == eTreeItemMember && IsItemSelected(item))
        PaintTreeItemLook(dc, this, item, true, ScrollBarShown());
}

void CBaseTree::DrawGroup(CDC* dc, HTREEITEM item)
{
    tagTreeItemPMData* record = GetRecord(item);
    if (!record || record->nKind != eTreeItemGroup)
        return;
    CRect row, client;
    if (!GetItemRect(item, &row, FALSE))
        return;
    GetClientRect(&client);
    const bool bar = ScrollBarShown();
    const int width = client.Width();
    int x = (GetParentItem(item) ? NestedLeft(item) : row.left + 9) + m_nGroupPos;
    const CSize image = StripImageSize(m_groupImages);
    const int y = row.top + (row.Height() - (image.cy ? image.cy : 9)) / 2;

    CString count;
    count.Format(L"[%d]", record->pGroup ? std::max(0, record->pGroup->nMemberCount) : 0);
    const CString name = GetItemText(item);
    const int countWidth = TextWidth(dc, count);
    const int nameWidth = TextWidth(dc, name);
    const int countLeft = row.right - countWidth - (bar ? 10 : 0);
    int nameLeft = x + 16;
    // Deep nesting could push the row out of view, so the picture stops 56 pixels before the right
    // edge: at width 200 it is held at 144 and the name starts at 160.
    const bool far = x > width - 56;
    if (far) {
        x = width - 56;
        nameLeft = width - 40;
    }
    CRect nameBox(nameLeft, row.top, nameLeft + nameWidth, row.bottom);
    CRect countBox(nameBox.right, row.top, nameBox.right + countWidth, row.bottom);
    // The count follows the name while both fit, else it moves to the right edge and the name is
    // cut. With a row 200 wide, no scroll bar, x 30 and a count of 20, countLeft is 180. A name of
    // 100 ends at 146 and the count starts there; a name of 150 would end at 196, so it is held to
    // 46..180.
    if (x + 16 + nameWidth > countLeft || far) {
        nameBox.right = countLeft;
        countBox.SetRect(countLeft, row.top, countLeft + countWidth, row.bottom);
    }
    // Set on each paint and read by OnToolHitTest, so that only rows with a shortened name offer a
    // tip.
    record->bNameCut = nameWidth > nameBox.Width() ? TRUE : FALSE;
    DrawStripImage(dc, m_groupImages, (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) ? 1 : 0, x, y);
    if (nameBox.Width() > 0)
        dc->DrawText(name, &nameBox, kTextFormat);
    dc->DrawText(count, &countBox, kCountFormat);
}

void CBaseTree::DrawMember(CDC* dc, HTREEITEM item)
{
    tagTreeItemPMData* record = GetRecord(item);
    if (!record || record->nKind != eTreeItemMember)
        return;
    CRect row, client;
    if (!GetItemRect(item, &row, FALSE))
        return;
    GetClientRect(&client);
    // The nesting is capped before m_nMemberPos is added: at width 200 it counts for at most 134,
    // which keeps room for the head and some text.
    const int x = m_nMemberPos + std::min(client.Width() - 66, NestedLeft(item));
    const CSize image = StripImageSize(m_memberImages);
    const int y = row.top + (row.Height() - (image.cy ? image.cy : 18)) / 2 + 1;
    int head = record->pMember ? record->pMember->nHeadImage : 0;
    if (head < 0 || head > 2)
        head = 0;
    DrawStripImage(dc, m_memberImages, head, x, y);
    const CString name = GetItemText(item);
    CRect box(x + 24, row.top, row.right - (ScrollBarShown() ? 16 : 0), row.bottom);
    record->bNameCut = TextWidth(dc, name) > box.Width() ? TRUE : FALSE;
    if (box.Width() > 0)
        dc->DrawText(name, &box, kTextFormat);
}

void CBaseTree::OnLButtonDown(UINT flags, CPoint point)
{
    UINT hit = 0;
    HTREEITEM item = HitTest(point, &hit);
    if (item) {
        tagTreeItemPMData* record = GetRecord(item);
        // A row without a record swallows the click; the base handler is not reached.
        if (!record)
            return;
        if (record->nKind == eTreeItemGroup)
            Expand(item, TVE_TOGGLE);
        SelectItem(item);
        Invalidate(FALSE);
    }
    CTreeCtrl::OnLButtonDown(flags, point);
}

void CBaseTree::OnMouseMove(UINT flags, CPoint point)
{
    // The hover look follows from the cursor position at paint time and no hovered row is
    // remembered. Repainting the whole window also clears the look from the row just left.
    if (HitTest(point))
        Invalidate(FALSE);
    CTreeCtrl::OnMouseMove(flags, point);
}

LRESULT CBaseTree::OnVScrollMessage(WPARAM wParam, LPARAM)
{
    // The flag stays set from the first scroll code until SB_ENDSCROLL, and DrawMouseMove paints
    // no hover look in between.
    m_bScrolling = LOWORD(wParam) != SB_ENDSCROLL;
    return Default();
}

// ---- CLMMarkTree -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CLMMarkTree, CBaseTree)

BEGIN_MESSAGE_MAP(CLMMarkTree, CBaseTree)
    ON_WM_CREATE()
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
    ON_COMMAND_RANGE(ID_LMTREE_PHONE_FIRST, ID_LMTREE_PHONE_LAST, OnPhoneCommand)
    ON_COMMAND(ID_LMTREE_LOOKDETAIL, OnLookDetail)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnToolTipText)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CLMMarkTree::CLMMarkTree() : m_format(&lmtree::FormatMenuPhone)
{
    m_bSelMovePaint = TRUE;
    LoadOwnStrip(m_checkImage, 1044, 1, kMask);
}

CLMMarkTree::~CLMMarkTree() = default;

void CLMMarkTree::PreSubclassWindow()
{
    CBaseTree::PreSubclassWindow();
    // A tree attached to an existing control gets no WM_CREATE, so tips are enabled here as well
    // as in OnCreate.
    EnableToolTips(TRUE);
}

int CLMMarkTree::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseTree::OnCreate(cs) == -1)
        return -1;
    EnableToolTips(TRUE);
    return 0;
}

void CLMMarkTree::OnDestroy()
{
    // The menu was created with this window as its owner, so it goes before the tree is torn down.
    m_pMenu.reset();
    CBaseTree::OnDestroy();
    m_checkImage.DeleteImageList();
}

// Writes the mark only. Nothing is repainted, so the caller has to invalidate the tree.
void CLMMarkTree::SetItemSelect(HTREEITEM item, int mark)
{
    if (tagTreeItemPMData* record = GetRecord(item))
        record->nMark = mark;
}

void CLMMarkTree::SetItemSelect(LONG contactId, int mark)
{
    if (tagTreeItemPMData* record = FindMemberById(contactId, -1))
        record->nMark = mark;
}

// Adjusts the count of each group above the item, not of the item itself: for a member in B inside
// A, both B and A change by one. When removing, call it while the item is still in the tree, since
// the climb starts from its parent. A count does not drop below 0.
void CLMMarkTree::UpdateGroupLMCount(HTREEITEM item, BOOL add)
{
    if (!item)
        return;
    for (HTREEITEM group = GetParentItem(item); group;) {
        tagTreeItemPMData* record = GetRecord(group);
        if (!record)
            break;
        if (tagTreeItemGroupPart* part = record->pGroup) {
            if (add) {
                ++part->nMemberCount;
                CRect row;
                if (GetItemRect(group, &row, FALSE))
                    InvalidateRect(&row, FALSE);
            } else if (part->nMemberCount > 0) {
                --part->nMemberCount;
            }
        }
        if (!record->hItem)
            break;
        group = GetParentItem(record->hItem);
    }
}

// Here selected means marked: the record's nMark decides, not the control's own selection state,
// so several rows can be selected at once.
BOOL CLMMarkTree::IsItemSelected(HTREEITEM item)
{
    const tagTreeItemPMData* record = GetRecord(item);
    return record && record->nMark ? TRUE : FALSE;
}

void CLMMarkTree::DrawSelect(CDC* dc, HTREEITEM item)
{
    const tagTreeItemPMData* record = GetRecord(item);
    if (!record || record->nKind != eTreeItemMember || !record->nMark)
        return;
    CRect row;
    if (!GetItemRect(item, &row, FALSE))
        return;
    const CSize check = StripImageSize(m_checkImage);
    // Centred and then lowered by 2: a 12-pixel check in a 20-pixel row starts 6 below the row's
    // top.
    DrawStripImage(dc, m_checkImage, 0, m_nCheckX, row.top + (row.Height() - check.cy) / 2 + 2);
}

// itemOut receives whatever row was hit, even a group, while the return value is non-null only for
// members.
tagTreeItemPMData* CLMMarkTree::MemberAt(CPoint point, HTREEITEM* itemOut)
{
    HTREEITEM item = HitTest(point);
    if (itemOut)
        *itemOut = item;
    tagTreeItemPMData* record = GetRecord(item);
    return record && record->nKind == eTreeItemMember ? record : nullptr;
}

void CLMMarkTree::DisplyItemMenu(HTREEITEM item)
{
    tagTreeItemPMData* record = GetRecord(item);
    if (!record || !record->pMember)
        return;
    m_pMenu.reset();
    // Held in a member because the menu must outlive this call: the chosen command arrives later
    // through the message map.
    m_pMenu = std::make_unique<plexon::Plain<CMenuEx>>();
    // Sent and not posted, so the receiver can fill in pPhones before BuildItemMenu reads it
    // below.
    if (!record->pMember->pPhones && m_hNotify && ::IsWindow(m_hNotify))
        ::SendMessageW(m_hNotify, WM_LMTREE_GETPHONES, 0, reinterpret_cast<LPARAM>(record));
    const tagTreeItemPMData* group = GetRecord(record->pMember->hParent);
    m_menuEntries = lmtree::BuildItemMenu(*record, group ? std::wstring_view(group->szName) : std::wstring_view(),
                                          m_lCurOrgId, m_format);
    if (m_menuEntries.empty())
        return;
    for (const auto& entry : m_menuEntries) {
        if (entry.id == 0)
            m_pMenu->AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        else
            m_pMenu->AppendMenuItem(entry.text.c_str(), entry.id, eMenuItemType_Item, 0, 0, 0, L"", -1);
    }
    if (!m_pMenu->CreateMeun(GetSafeHwnd(), GetSafeHwnd()))
        return;
    CPoint at;
    ::GetCursorPos(&at);
    m_pMenu->MoveToFitPosition(at);
}

// Turns the command id back into an index in the member's pPhones: ID_LMTREE_PHONE_FIRST + 2 gives
// 2. The record is the one stored by the last right click.
void CLMMarkTree::OnPhoneCommand(UINT id)
{
    if (m_pRightClicked && m_hNotify && ::IsWindow(m_hNotify))
        ::SendMessageW(m_hNotify, WM_LMTREE_MAKEPHONE, reinterpret_cast<WPARAM>(m_pRightClicked),
                       LPARAM(id - ID_LMTREE_PHONE_FIRST));
}

void CLMMarkTree::OnLookDetail()
{
    if (m_pRightClicked && m_hNotify && ::IsWindow(m_hNotify))
        ::SendMessageW(m_hNotify, WM_LMTREE_LOOKDETAIL, reinterpret_cast<WPARAM>(m_pRightClicked), 0);
}

// Registering the new token drops the previous one, so a payload made earlier no longer resolves.
bool CLMMarkTree::MakeDragPayload(HTREEITEM item, lmtree::DragPayload& payload)
{
    if (!GetRecord(item))
        return false;
    payload.processId = ::GetCurrentProcessId();
    payload.token = RegisterDrag(item);
    return true;
}

void CLMMarkTree::OnBeginDrag(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    lmtree::DragPayload payload;
    if (!tv || !lmtree::DragFormat() || !MakeDragPayload(tv->itemNew.hItem, payload))
        return;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(payload));
    if (!block)
        return;
    if (void* bytes = ::GlobalLock(block)) {
        std::memcpy(bytes, &payload, sizeof(payload));
        ::GlobalUnlock(block);
    }
    COleDataSource source;
    // The data source takes over the block here, so it must not be freed afterwards.
    source.CacheGlobalData(CLIPFORMAT(lmtree::DragFormat()), block);
    // Returns only when the drag has ended, which is why the source can live on the stack.
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

INT_PTR CLMMarkTree::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    HTREEITEM item = HitTest(point);
    const tagTreeItemPMData* record = GetRecord(item);
    return CutRowToolHit(this, item, record && record->bNameCut, info);
}

BOOL CLMMarkTree::OnToolTipText(UINT, NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
    // With TTF_IDISHWND set, idFrom is a window handle and not a tree item, so it must not reach
    // GetItemText.
    if (!info || (info->uFlags & TTF_IDISHWND))
        return FALSE;
    // Kept in a member so that the text still exists after this handler returns.
    m_strTip = GetItemText(reinterpret_cast<HTREEITEM>(hdr->idFrom)).Left(80);
    AnswerTipRequest(info, m_strTip, result);
    return TRUE;
}

// ---- CPMTree ---------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPMTree, CLMMarkTree)

BEGIN_MESSAGE_MAP(CPMTree, CLMMarkTree)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CPMTree::OnLButtonDblClk(UINT flags, CPoint point)
{
    HTREEITEM item = nullptr;
    if (tagTreeItemPMData* record = MemberAt(point, &item)) {
        // The mark is flipped before the message goes out, so the receiver sees the new state. The
        // message is posted, so the record must still be alive when it arrives.
        record->nMark = record->nMark ? 0 : 1;
        if (m_hNotify && ::IsWindow(m_hNotify))
            ::PostMessageW(m_hNotify, WM_LMTREE_DBLCLK, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(record));
    }
    if (item)
        Invalidate(FALSE);
    CBaseTree::OnLButtonDblClk(flags, point);
}

void CPMTree::OnRButtonDown(UINT, CPoint point)
{
    // Cleared first, so a right click on empty space leaves no earlier record for the command
    // handlers.
    m_pRightClicked = nullptr;
    HTREEITEM item = HitTest(point);
    if (item) {
        SelectItem(item);
        // Stored before a menu opens, because OnPhoneCommand and OnLookDetail take their record
        // from here. Group rows are stored as well.
        m_pRightClicked = GetRecord(item);
        if (m_pRightClicked && m_pRightClicked->nKind == eTreeItemMember)
            DisplyItemMenu(item);
        else
            DisplyGroupItemMenu(item);
    } else {
        DisplySpaceMenu();
    }
    Invalidate(FALSE);
}

// ---- CSPLMTree -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSPLMTree, CLMMarkTree)

BEGIN_MESSAGE_MAP(CSPLMTree, CLMMarkTree)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CSPLMTree::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Unlike CPMTree, this leaves nMark alone; whether a double click marks the member is up to
    // the receiver.
    if (tagTreeItemPMData* record = MemberAt(point))
        if (m_hNotify && ::IsWindow(m_hNotify))
            ::PostMessageW(m_hNotify, WM_LMTREE_DBLCLK, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(record));
    CBaseTree::OnLButtonDblClk(flags, point);
}

void CSPLMTree::OnLButtonDown(UINT flags, CPoint point)
{
    // Posted, so the receiver handles it after the base class has selected the row. A double click
    // begins with a button-down, so a WM_LMTREE_CLICK comes before its WM_LMTREE_DBLCLK.
    if (tagTreeItemPMData* record = MemberAt(point))
        if (m_hNotify && ::IsWindow(m_hNotify))
            ::PostMessageW(m_hNotify, WM_LMTREE_CLICK, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(record));
    CBaseTree::OnLButtonDown(flags, point);
}
