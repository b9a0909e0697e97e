/*
 * Builds and paints an owner-drawn popup menu. AppendMenu gives Windows the address of an Item
 * holding the text and flags, and that address comes back as itemData when MeasureItem is asked
 * for a size and DrawItem for the picture. Both therefore rely on the same Item, margin width and
 * font, and a change to one must be matched in the other. The colours and check pictures belong to
 * the menu and serve all its items.
 */
#include "BCMenuEx.h"

#include "PlexonDefs.h"
#include "win/image_cells.h"

namespace plexon {

CBCMenuEx::CBCMenuEx()
    : m_crHover(::GetSysColor(COLOR_HIGHLIGHT)), m_crHoverText(::GetSysColor(COLOR_MENUTEXT))
{
    SetBMPImages(IDB_PX_CHECK, 1, RGB(255, 0, 255));
}

CBCMenuEx::~CBCMenuEx()
{
    if (m_checks.GetSafeHandle())
        m_checks.DeleteImageList();
}

// The old pictures go only after the new bitmap has loaded and its cells are at least one pixel
// wide, so a bad id leaves the earlier ones in use. The CBitmap deletes the loaded handle on
// return; the image list keeps its own copy.
void CBCMenuEx::SetBMPImages(UINT id, int count, COLORREF mask)
{
    if (count < 1 || id == 0)
        return;
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP);
    HBITMAP handle = module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
    if (!handle)
        return;
    CBitmap bitmap;
    bitmap.Attach(handle);
    BITMAP bm{};
    bitmap.GetObject(sizeof(bm), &bm);
    const int width = int(vl::CellExtent(bm.bmWidth, count, 0));
    if (width < 1)
        return;
    if (m_checks.GetSafeHandle())
        m_checks.DeleteImageList();
    m_checks.Create(width, bm.bmHeight, ILC_COLORDDB | ILC_MASK, count, 0);
    m_checks.Add(&bitmap, mask);
}

BOOL CBCMenuEx::AppendMenu(UINT flags, UINT_PTR id, LPCWSTR text)
{
    auto item = std::make_unique<Item>();
    item->text = text ? text : L"";
    item->flags = flags;
    // With MF_OWNERDRAW the last argument is not a text but the value returned later as itemData.
    // The Item must therefore outlive the menu entry: m_items takes it over, and growth of the
    // vector moves only the pointers, not the Item. When the append fails, the Item is freed on
    // return.
    const BOOL ok = ::AppendMenuW(GetSafeHmenu(), flags | MF_OWNERDRAW, id, reinterpret_cast<LPCWSTR>(item.get()));
    if (ok)
        m_items.push_back(std::move(item));
    return ok;
}

void CBCMenuEx::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    const auto* item = reinterpret_cast<const Item*>(mis->itemData);
    if (!item)
        return;
    if (item->flags & MF_SEPARATOR) {
        mis->itemHeight = 3;
        mis->itemWidth = 0;
        return;
    }
    // A null window gives the screen's DC, so the menu needs no window of its own to be measured.
    CClientDC dc(nullptr);
    CFont font;
    font.CreatePointFont(90, L"Arial");
    CFont* old = dc.SelectObject(&font);
    const CSize size = dc.GetTextExtent(item->text);
    dc.SelectObject(old);
    // Margin 20, gap 5 and 20 spare on the right: a text 60 pixels wide gives an item 105 wide.
    mis->itemWidth = UINT(MarginWidth() + 5 + size.cx + 20);
    mis->itemHeight = kItemHeight;
}

void CBCMenuEx::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // 32-bit surfaces only: the classic palette drawing of 256-colour displays never applies.
    DrawItem_MyXp(dis);
}

void CBCMenuEx::DrawItem_MyXp(LPDRAWITEMSTRUCT dis)
{
    const auto* item = reinterpret_cast<const Item*>(dis->itemData);
    if (!dis || !item)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    // The stored margin colour is used as it is: painting never changes it.
    const COLORREF margin = m_crMargin;
    CRect rc = dis->rcItem;
    CRect marginRect(rc.left, rc.top, rc.left + MarginWidth(), rc.bottom);
    const bool disabled = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    // A greyed item gets no hover box even when the keyboard selects it.
    const bool hovered = (dis->itemState & ODS_SELECTED) && !disabled;
    if (item->flags & MF_SEPARATOR) {
        dc->FillSolidRect(&rc, window);
        dc->FillSolidRect(&marginRect, margin);
        CRect line(marginRect.right + 2, rc.top + rc.Height() / 2, rc.right, rc.top + rc.Height() / 2 + 1);
        dc->FillSolidRect(&line, ::GetSysColor(COLOR_3DSHADOW));
        return;
    }
    if (hovered) {
        CPen pen(PS_SOLID, 1, m_crHover);
        CBrush brush(m_crHover);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->RoundRect(&rc, CPoint(4, 4));
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
        CRect inner = rc;
        inner.DeflateRect(::GetSystemMetrics(SM_CXEDGE), ::GetSystemMetrics(SM_CYEDGE));
        dc->FillSolidRect(&inner, m_crHover);
        // The text is placed from rc below, so on a hovered item it moves 4 left and 2 up. The box
        // is already drawn, and DrawCheck reads the untouched rcItem, so neither of them shifts.
        if (m_bEnlarge)
            rc.OffsetRect(-4, -2);
    } else {
        dc->FillSolidRect(&rc, window);
        dc->FillSolidRect(&marginRect, margin);
    }
    int textLeft = rc.left + MarginWidth() + 5;
    if (dis->itemState & ODS_CHECKED) {
        DrawCheck(dis);
        ++textLeft;
    }
    CFont font;
    font.CreatePointFont(hovered ? 92 : 90, L"Arial");
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(hovered ? m_crHoverText : disabled ? ::GetSysColor(COLOR_GRAYTEXT) : ::GetSysColor(COLOR_MENUTEXT));
    CRect text(textLeft, rc.top + 2, rc.right, rc.bottom - 1);
    // Text after the last tab is set to the right, as for a shortcut; text before the first tab
    // stays left. Anything between two tabs is not drawn.
    const int tab = item->text.ReverseFind(L'\t');
    const int first = item->text.Find(L'\t');
    if (tab < 0) {
        dc->DrawText(item->text, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    } else {
        dc->DrawText(item->text.Left(first), &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        CRect right = text;
        right.right -= kImageWidth;
        dc->DrawText(item->text.Mid(tab + 1), &right, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
    dc->SelectObject(old);
}

void CBCMenuEx::DrawCheck(LPDRAWITEMSTRUCT dis)
{
    if (!(dis->itemState & ODS_CHECKED) || !m_checks.GetSafeHandle())
        return;
    const CRect rc = dis->rcItem;
    // Centres the check in the 16 pixel image column: (16 - 9 + 1) / 2 puts it 4 from the left. In
    // an item 22 high, (22 - 16 + 1) / 2 puts it 3 from the top.
    const int x = std::max(0, (kImageWidth - 9 + 1) / 2) + rc.left;
    const int y = rc.top + std::max(0, (rc.Height() - 16 + 1) / 2);
    m_checks.Draw(CDC::FromHandle(dis->hDC), 0, CPoint(x, y), ILD_TRANSPARENT);
}

} // namespace plexon
