// The "SysHeader32" class: items with text, format, image, bitmap and a display order,
// drawn as raised buttons (or by the parent, HDF_OWNERDRAW), HDM_LAYOUT from the font,
// divider tracking with HDN_BEGINTRACK / TRACK / ENDTRACK / ITEMCHANGING / ITEMCHANGED, and
// clicks (HDN_ITEMCLICK, HDN_ITEMDBLCLICK, HDN_DIVIDERDBLCLICK).

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/ctl/listview_internal.h"

#include <algorithm>

namespace vl::mfc::ctl {

namespace {

// With a divider at x = 100 the band covers 96 to 103, since HitTest takes the left end in and
// leaves the right end out.
constexpr int kGrip = 4;  // half the width of the band around a divider that starts tracking

// A column as the program set it. The bitmap is only a handle: this code draws it and does not
// delete it, so the program keeps ownership.
struct HItem {
    std::wstring text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = 0;
    HBITMAP bitmap = nullptr;
};

// Per-window state. The items vector is indexed by item number and keeps program order, while
// order holds those same numbers as they appear on screen. The rule that ties them is that order
// is a permutation of 0 to Count - 1. Insert, delete and reorder each restore it, because hit
// testing and drawing index items straight from order.
struct Header : StateBase {
    std::vector<HItem> items;
    std::vector<int> order;  // item indexes, left to right
    HIMAGELIST images = nullptr;
    // The mouse gesture in progress, one at a time. Divider goes with trackItem, trackX,
    // trackWidth and lastAsked; Button goes with pressed and pressedInside. Press starts a
    // gesture, Move and Release act on it, and EndTracking or a loss of capture puts it back to
    // None.
    enum class Track { None, Divider, Button } track = Track::None;
    int trackItem = -1;
    // The pointer position and the column width when the drag began. Each new width is worked out
    // from these two, so rounding or a refused step cannot add up over the drag.
    int trackX = 0, trackWidth = 0;
    // This is the width requested, not the one granted: the parent may have refused or rewritten
    // it. Release compares against it to avoid asking for the same width twice.
    int lastAsked = -1;  // the width the drag asked for last
    int pressed = -1;  // the button item being pressed
    bool pressedInside = false;
    int hotDivider = -1;
};

// The table is allocated once and not freed, so it still exists for a window torn down while
// static objects are being destroyed.
StateTable<Header>& Headers()
{
    static auto* t = new StateTable<Header>();
    return *t;
}

DWORD StyleOf(HWND hwnd)
{
    return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

int Count(const Header& h)
{
    return int(h.items.size());
}

bool Valid(const Header& h, int i)
{
    return i >= 0 && i < Count(h);
}

// The height is the text height plus 7 pixels, so a font 13 pixels high gives 20, the same figure
// used when no device context can be had. A hidden header takes no height but keeps its items and
// widths.
int HeightOf(HWND hwnd)
{
    if (StyleOf(hwnd) & HDS_HIDDEN)
        return 0;
    HDC hdc = GetDC(hwnd);
    if (!hdc)
        return 20;
    HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
    int h = TextHeight(hdc) + 7;
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return h;
}

// Positions are not stored; they are summed from the widths in display order. With widths 50, 60,
// 70 and order 2, 0, 1, item 0 spans 70 to 120. An index absent from order gives an empty
// rectangle.
RECT ItemRect(const Header& h, int index)
{
    RECT c;
    GetClientRect(h.hwnd, &c);
    int x = 0;
    for (int i : h.order) {
        const HItem& it = h.items[size_t(i)];
        if (i == index)
            return RECT{x, 0, x + it.width, c.bottom};
        x += it.width;
    }
    return RECT{};
}

int OrderOf(const Header& h, int index)
{
    auto it = std::find(h.order.begin(), h.order.end(), index);
    return it == h.order.end() ? -1 : int(it - h.order.begin());
}

// Checks run from outside the client area, to divider bands, to item bodies. Dividers come before
// bodies because a band overlaps the items on both sides of it.
HDHITTESTINFO HitTest(const Header& h, POINT p)
{
    HDHITTESTINFO ht;
    ht.pt = p;
    RECT c;
    GetClientRect(h.hwnd, &c);
    if (p.y < 0 || p.y >= c.bottom || p.x < 0 || p.x >= c.right) {
        // Two directions can be set together, such as above and to the right, when the pointer is
        // past a corner.
        ht.flags = (p.y < 0 ? HHT_ABOVE : 0) | (p.y >= c.bottom ? HHT_BELOW : 0) | (p.x < 0 ? HHT_TOLEFT : 0) |
                   (p.x >= c.right ? HHT_TORIGHT : 0);
        ht.iItem = -1;
        return ht;
    }
    // The band around a divider belongs to the item on its left; the right-most band wins,
    // so a column dragged to no width can be opened again.
    int x = 0;
    // There is no early exit, so a later match overwrites an earlier one. With widths 50, 0, 60
    // the first two dividers both lie at 50; a point at x = 52 matches item 0, then item 1, and
    // ends as HHT_ONDIVOPEN on item 1.
    for (int i : h.order) {
        int right = x + h.items[size_t(i)].width;
        if (p.x >= right - kGrip && p.x < right + kGrip) {
            ht.flags = h.items[size_t(i)].width == 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
            ht.iItem = i;
        }
        x = right;
    }
    if (ht.iItem >= 0)
        return ht;
    x = 0;
    for (int i : h.order) {
        int right = x + h.items[size_t(i)].width;
        if (p.x >= x && p.x < right) {
            ht.flags = HHT_ONHEADER;
            ht.iItem = i;
            return ht;
        }
        x = right;
    }
    ht.flags = HHT_NOWHERE;
    ht.iItem = -1;
    return ht;
}

// Returns the parent's answer. The parent may write through pitem, and it may also delete items or
// destroy the header before returning, so callers that go on using the state test alive and the
// index again.
LRESULT Notify(Header& h, UINT code, int item, HDITEMW* pitem, int button = 0)
{
    NMHEADERW nm;
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = pitem;
    return NotifyParent(h.hwnd, &nm.hdr, code);
}

// Call this after a change to items, widths or order: besides repainting, it tells the parent list
// view, whose columns follow the header.
void Changed(Header& h)
{
    InvalidateRect(h.hwnd, nullptr, TRUE);
    ListViewHeaderChanged(GetParent(h.hwnd));
}

// A width change asked by the program or a drag: HDN_ITEMCHANGING may refuse it or rewrite
// the width; HDN_ITEMCHANGED follows. False when refused or the header went away.
bool SetWidth(Header& h, int index, int width)
{
    HDITEMW hi;
    hi.mask = HDI_WIDTH;
    hi.cxy = std::max(0, width);
    // A nonzero answer is a refusal. The index is checked again because the handler may have
    // deleted the item.
    if (Notify(h, HDN_ITEMCHANGINGW, index, &hi) || !h.alive || !Valid(h, index))
        return false;
    // The parent may have rewritten cxy, so the lower bound of zero is applied again, and the
    // width actually stored is what the second notification carries.
    h.items[size_t(index)].width = std::max(0, hi.cxy);
    Changed(h);
    hi.cxy = h.items[size_t(index)].width;
    Notify(h, HDN_ITEMCHANGEDW, index, &hi);
    return h.alive;
}

// Copies only the fields named in the mask, so a partial update leaves the rest alone. HDI_ORDER
// is not handled here, because the position lives in Header::order; the callers deal with it.
void Fill(HItem& it, const HDITEMW& hi)
{
    // LPSTR_TEXTCALLBACKW is a marker value and not a readable pointer, so it must be tested
    // before the text is copied. Such an item is stored with empty text.
    if (hi.mask & HDI_TEXT)
        it.text = hi.pszText && hi.pszText != LPSTR_TEXTCALLBACKW ? hi.pszText : L"";
    if (hi.mask & HDI_WIDTH)
        it.width = std::max(0, hi.cxy);
    if (hi.mask & HDI_FORMAT)
        it.fmt = hi.fmt;
    if (hi.mask & HDI_LPARAM)
        it.lParam = hi.lParam;
    if (hi.mask & HDI_IMAGE)
        it.image = hi.iImage;
    if (hi.mask & HDI_BITMAP)
        it.bitmap = hi.hbm;
}

// The position counts the places left after the item is taken out. Moving item 0 to position 2 in
// 0, 1, 2 first leaves 1, 2 and then gives 1, 2, 0. Positions out of range are clamped to the
// ends.
void MoveToOrder(Header& h, int index, int pos)
{
    auto it = std::find(h.order.begin(), h.order.end(), index);
    if (it == h.order.end())
        return;
    h.order.erase(it);
    pos = std::clamp(pos, 0, int(h.order.size()));
    h.order.insert(h.order.begin() + pos, index);
}

LRESULT InsertItem(Header& h, int index, const HDITEMW* hi)
{
    if (!hi)
        return -1;
    index = std::clamp(index, 0, Count(h));
    HItem it;
    Fill(it, *hi);
    h.items.insert(h.items.begin() + index, it);
    // Items at or after the new index have moved up by one, so their numbers in order must follow
    // before the new one goes in. With order 1, 0 and an insert at index 1, this gives 2, 0;
    // position 1 then makes it 2, 1, 0.
    for (int& o : h.order)
        if (o >= index)
            ++o;
    // Without HDI_ORDER the item number doubles as the display position.
    int pos = (hi->mask & HDI_ORDER) ? hi->iOrder : index;
    pos = std::clamp(pos, 0, int(h.order.size()));
    h.order.insert(h.order.begin() + pos, index);
    Changed(h);
    return index;
}

BOOL DeleteItem(Header& h, int index)
{
    if (!Valid(h, index))
        return FALSE;
    h.items.erase(h.items.begin() + index);
    h.order.erase(std::remove(h.order.begin(), h.order.end(), index), h.order.end());
    // Closes the gap in the numbering: deleting item 0 from order 2, 0, 1 leaves 2, 1, which
    // becomes 1, 0.
    for (int& o : h.order)
        if (o > index)
            --o;
    // A gesture on the deleted item is dropped. The state is cleared before ReleaseCapture,
    // because that call sends WM_CAPTURECHANGED back into HeaderProc at once.
    if (h.pressed == index || h.trackItem == index) {
        h.pressed = h.trackItem = -1;
        h.track = Header::Track::None;
        if (GetCapture() == h.hwnd)
            ReleaseCapture();
    }
    Changed(h);
    return TRUE;
}

BOOL GetItem(const Header& h, int index, HDITEMW* hi)
{
    if (!hi || !Valid(h, index))
        return FALSE;
    const HItem& it = h.items[size_t(index)];
    if ((hi->mask & HDI_TEXT) && hi->pszText && hi->cchTextMax > 0) {
        // One place is kept for the terminator: with cchTextMax 5, "Column" is cut to "Colu" plus
        // the zero.
        size_t n = std::min(it.text.size(), size_t(hi->cchTextMax - 1));
        std::copy_n(it.text.begin(), n, hi->pszText);
        hi->pszText[n] = 0;
    }
    if (hi->mask & HDI_WIDTH)
        hi->cxy = it.width;
    if (hi->mask & HDI_FORMAT)
        hi->fmt = it.fmt;
    if (hi->mask & HDI_LPARAM)
        hi->lParam = it.lParam;
    if (hi->mask & HDI_IMAGE)
        hi->iImage = it.image;
    if (hi->mask & HDI_BITMAP)
        hi->hbm = it.bitmap;
    if (hi->mask & HDI_ORDER)
        hi->iOrder = OrderOf(h, index);
    return TRUE;
}

BOOL SetItem(Header& h, int index, const HDITEMW* in)
{
    if (!in || !Valid(h, index))
        return FALSE;
    // A working copy, so that what the parent rewrites in HDN_ITEMCHANGING takes effect without
    // touching the caller's structure.
    HDITEMW hi = *in;
    if (Notify(h, HDN_ITEMCHANGINGW, index, &hi) || !h.alive || !Valid(h, index))
        return FALSE;
    Fill(h.items[size_t(index)], hi);
    if (hi.mask & HDI_ORDER)
        MoveToOrder(h, index, hi.iOrder);
    Changed(h);
    Notify(h, HDN_ITEMCHANGEDW, index, &hi);
    return TRUE;
}

// --- painting ------------------------------------------------------------------------------------

void DrawBitmap(HDC hdc, HBITMAP bm, int x, int y)
{
    BITMAP info{};
    if (!bm || !GetObjectW(bm, sizeof(info), &info))
        return;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(hdc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap has to be selected out before the memory DC is deleted; it belongs to the program
    // and can be selected into only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Each part drawn takes its space from the rectangle "in", and the text gets what remains. For an
// item from 0 to 100 the inside is 6 to 94; a 16 pixel image moves the left to 26, and a sort
// arrow fills 84 to 94 and moves the right to 80.
void PaintItem(Header& h, HDC hdc, int index, RECT r)
{
    const HItem& it = h.items[size_t(index)];
    bool pressed = h.pressed == index && h.pressedInside;
    RaisedBox(hdc, r, pressed);
    RECT in = r;
    InflateRect(&in, -6, 0);
    if (pressed)
        OffsetRect(&in, 1, 1);
    int cx = 0, cy = 0;
    if ((it.fmt & HDF_IMAGE) && h.images && ImageList_GetIconSize(h.images, &cx, &cy)) {
        int y = r.top + (r.bottom - r.top - cy) / 2;
        ImageList_Draw(h.images, it.image, hdc, in.left, y, ILD_TRANSPARENT);
        in.left += cx + 4;
    }
    if ((it.fmt & HDF_BITMAP) && it.bitmap) {
        BITMAP info{};
        GetObjectW(it.bitmap, sizeof(info), &info);
        int y = r.top + (r.bottom - r.top - info.bmHeight) / 2;
        if (it.fmt & HDF_BITMAP_ON_RIGHT) {
            DrawBitmap(hdc, it.bitmap, in.right - info.bmWidth, y);
            in.right -= info.bmWidth + 4;
        } else {
            DrawBitmap(hdc, it.bitmap, in.left, y);
            in.left += info.bmWidth + 4;
        }
    }
    if (it.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
        RECT a{in.right - 10, r.top, in.right, r.bottom};
        DrawArrow(hdc, a, (it.fmt & HDF_SORTUP) ? Arrow::Up : Arrow::Down, true);
        in.right -= 14;
    }
    // Text is also drawn when the item has neither image nor bitmap format, so an item whose
    // format lacks HDF_STRING still shows its text.
    if ((it.fmt & HDF_STRING) || !(it.fmt & (HDF_BITMAP | HDF_IMAGE))) {
        UINT align = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                 : DT_LEFT;
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(hdc, it.text.c_str(), int(it.text.size()), &in,
                  align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void Paint(Header& h)
{
    HWND hwnd = h.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    RECT c;
    GetClientRect(hwnd, &c);
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    SetBkMode(hdc, TRANSPARENT);
    HWND parent = GetParent(hwnd);
    UINT id = UINT(GetWindowLongPtrW(hwnd, GWLP_ID));
    int x = 0;
    // A copy: an owner-draw parent may change the items while they are drawn.
    std::vector<int> order = h.order;
    for (int i : order) {
        // The copied order can name items that a WM_DRAWITEM handler has since deleted, so each
        // index is checked before use.
        if (!h.alive || !Valid(h, i))
            break;
        RECT r{x, 0, x + h.items[size_t(i)].width, c.bottom};
        x = r.right;
        // Skips columns with no width and those past the right edge; x has already moved on, so
        // later columns keep their place.
        if (r.right <= r.left || r.left >= c.right)
            continue;
        if (h.items[size_t(i)].fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_HEADER;
            dis.CtlID = id;
            dis.itemID = UINT(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (h.pressed == i && h.pressedInside) ? ODS_SELECTED : 0;
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = r;
            dis.itemData = ULONG_PTR(h.items[size_t(i)].lParam);
            // The parent draws into the same DC, so its font, colour and clipping changes are
            // undone before the next item is painted.
            int saved = SaveDC(hdc);
            if (parent)
                SendMessageW(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
            if (!IsWindow(hwnd))
                return;
            RestoreDC(hdc, saved);
            continue;
        }
        PaintItem(h, hdc, i, r);
    }
    // Fills the space after the last column with a blank button. Its right edge is put 2 pixels
    // beyond the client area, where it is clipped away.
    if (h.alive && x < c.right)
        RaisedBox(hdc, RECT{x, 0, c.right + 2, c.bottom}, false);
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &ps);
}

// --- input ---------------------------------------------------------------------------------------

void EndTracking(Header& h)
{
    h.track = Header::Track::None;
    h.trackItem = -1;
    if (h.pressed >= 0) {
        h.pressed = -1;
        InvalidateRect(h.hwnd, nullptr, TRUE);
    }
    if (GetCapture() == h.hwnd)
        ReleaseCapture();
}

// Starts a gesture. A divider can be dragged whatever the style, while an item can be pressed only
// under HDS_BUTTONS.
void Press(const std::shared_ptr<Header>& h, POINT p)
{
    HDHITTESTINFO ht = HitTest(*h, p);
    if (ht.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
        HDITEMW hi;
        hi.mask = HDI_WIDTH;
        hi.cxy = h->items[size_t(ht.iItem)].width;
        // A parent answering TRUE keeps the column as it is.
        if (Notify(*h, HDN_BEGINTRACKW, ht.iItem, &hi) || !h->alive || !Valid(*h, ht.iItem))
            return;
        h->track = Header::Track::Divider;
        h->trackItem = ht.iItem;
        h->trackX = p.x;
        // Read again after the notification, since the parent may have changed the width while
        // handling it.
        h->trackWidth = h->items[size_t(ht.iItem)].width;
        h->lastAsked = h->trackWidth;
        // Capture keeps the moves and the button release coming here when the pointer leaves the
        // header.
        SetCapture(h->hwnd);
        return;
    }
    if ((ht.flags & HHT_ONHEADER) && (StyleOf(h->hwnd) & HDS_BUTTONS)) {
        h->track = Header::Track::Button;
        h->pressed = ht.iItem;
        h->pressedInside = true;
        SetCapture(h->hwnd);
        RECT r = ItemRect(*h, ht.iItem);
        InvalidateRect(h->hwnd, &r, TRUE);
    }
}

void Move(const std::shared_ptr<Header>& h, POINT p)
{
    if (h->track == Header::Track::Divider) {
        int index = h->trackItem;
        HDITEMW hi;
        hi.mask = HDI_WIDTH;
        // A drag begun at x = 100 on a column 80 wide asks for 110 at x = 130. Far enough to the
        // left the sum turns negative and is held at 0.
        hi.cxy = std::max(0, h->trackWidth + p.x - h->trackX);
        // A TRUE answer to HDN_TRACK stops the drag. Otherwise cxy may come back rewritten, and
        // that value is the one used below.
        if (Notify(*h, HDN_TRACKW, index, &hi)) {
            if (h->alive)
                EndTracking(*h);
            return;
        }
        if (!h->alive || !Valid(*h, index) || h->track != Header::Track::Divider)
            return;
        // Only a full drag resizes the column as the pointer moves; without the style the width
        // waits for Release. Moves that ask for the same width again are dropped, which saves
        // notifications and repaints.
        if ((StyleOf(h->hwnd) & HDS_FULLDRAG) && hi.cxy != h->lastAsked) {
            h->lastAsked = hi.cxy;
            SetWidth(*h, index, hi.cxy);
        }
        return;
    }
    if (h->track == Header::Track::Button) {
        // Sliding off the pressed item raises it and sliding back lowers it. A divider band counts
        // as inside when HitTest gives it to the same item.
        bool inside = HitTest(*h, p).iItem == h->pressed;
        if (inside != h->pressedInside) {
            h->pressedInside = inside;
            RECT r = ItemRect(*h, h->pressed);
            InvalidateRect(h->hwnd, &r, TRUE);
        }
    }
}

void Release(const std::shared_ptr<Header>& h, POINT p)
{
    if (h->track == Header::Track::Divider) {
        // The index is saved first because EndTracking clears it. Tracking ends before the parent
        // is told, so a handler that sends messages back finds no drag in progress.
        int index = h->trackItem;
        int width = std::max(0, h->trackWidth + p.x - h->trackX);
        EndTracking(*h);
        HDITEMW hi;
        hi.mask = HDI_WIDTH;
        hi.cxy = width;
        Notify(*h, HDN_ENDTRACKW, index, &hi);
        if (!h->alive || !Valid(*h, index))
            return;
        // A full drag applied its widths as it went; the end applies what is still asked.
        bool applied = (StyleOf(h->hwnd) & HDS_FULLDRAG) && hi.cxy == h->lastAsked;
        // If a full drag last asked for 110 and the parent allowed only 100, a release at 110 does
        // not ask again. If HDN_ENDTRACK rewrites the width to 120, that is a new request and goes
        // through SetWidth.
        if (!applied && h->items[size_t(index)].width != hi.cxy)
            SetWidth(*h, index, hi.cxy);
        return;
    }
    if (h->track == Header::Track::Button) {
        int index = h->pressed;
        bool inside = HitTest(*h, p).iItem == index;
        EndTracking(*h);
        // A click needs the press and the release on the same item; releasing elsewhere cancels it
        // silently.
        if (inside && Valid(*h, index))
            Notify(*h, HDN_ITEMCLICKW, index, nullptr);
    }
}

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // State is made at WM_NCCREATE and dropped at WM_NCDESTROY. Messages outside that span find
    // none and get default handling.
    if (msg == WM_NCCREATE) {
        Headers().Create(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // This shared pointer holds the state for the whole message, so it can still be read after a
    // notification in which the parent destroyed the window.
    auto h = Headers().Find(hwnd);
    if (!h)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        Headers().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(*h);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased, which avoids flicker; Paint covers the items and the
        // space after them.
        return 1;
    case WM_SETFONT:
        // The redraw flag is withheld from the default procedure and acted on here.
        DefWindowProcW(hwnd, msg, wParam, 0);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        // The height follows the font: a list view lays its header out again.
        ListViewHeaderChanged(GetParent(hwnd));
        return 0;
    case WM_SETCURSOR: {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        // During a drag the sizing cursor stays even when the pointer has left the band.
        if (h->track == Header::Track::Divider || (HitTest(*h, p).flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN:
        Press(h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSEMOVE:
        Move(h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        Release(h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    // Arrives in place of the second button-down, so no gesture starts, and the button-up that
    // follows finds nothing to do.
    case WM_LBUTTONDBLCLK: {
        HDHITTESTINFO ht = HitTest(*h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (ht.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))
            Notify(*h, HDN_DIVIDERDBLCLICKW, ht.iItem, nullptr);
        else if (ht.flags & HHT_ONHEADER)
            Notify(*h, HDN_ITEMDBLCLICKW, ht.iItem, nullptr);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture taken by another window abandons the gesture, with no HDN_ENDTRACK or click
        // sent.
        if (reinterpret_cast<HWND>(lParam) != hwnd && h->track != Header::Track::None) {
            h->track = Header::Track::None;
            h->trackItem = -1;
            if (h->pressed >= 0) {
                h->pressed = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && h->track != Header::Track::None)
            EndTracking(*h);
        return 0;

    case HDM_GETITEMCOUNT:
        return Count(*h);
    case HDM_INSERTITEMW:
        return InsertItem(*h, int(wParam), reinterpret_cast<const HDITEMW*>(lParam));
    case HDM_DELETEITEM:
        return DeleteItem(*h, int(wParam));
    case HDM_GETITEMW:
        return GetItem(*h, int(wParam), reinterpret_cast<HDITEMW*>(lParam));
    case HDM_SETITEMW:
        return SetItem(*h, int(wParam), reinterpret_cast<const HDITEMW*>(lParam));
    // Only computes the placement; the caller moves the window. With a height of 20 and a
    // rectangle whose top is 0, the header gets cy 20 and the rectangle's top becomes 20, leaving
    // the room below for the caller's content.
    case HDM_LAYOUT: {
        auto* l = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!l || !l->prc || !l->pwpos)
            return FALSE;
        int height = HeightOf(hwnd);
        l->pwpos->hwnd = hwnd;
        l->pwpos->hwndInsertAfter = nullptr;
        l->pwpos->x = l->prc->left;
        l->pwpos->y = l->prc->top;
        l->pwpos->cx = l->prc->right - l->prc->left;
        l->pwpos->cy = height;
        l->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
        l->prc->top += height;
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* ht = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        // The point is taken out first because the result overwrites the whole structure.
        POINT p = ht->pt;
        *ht = HitTest(*h, p);
        return ht->iItem;
    }
    case HDM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(*h, int(wParam)))
            return FALSE;
        *r = ItemRect(*h, int(wParam));
        return TRUE;
    }
    case HDM_SETIMAGELIST: {
        // The previous list is handed back and not destroyed, so both lists stay with the caller.
        HIMAGELIST old = h->images;
        h->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(h->images);
    case HDM_ORDERTOINDEX:
        // A position out of range is returned unchanged.
        return int(wParam) >= 0 && int(wParam) < int(h->order.size()) ? h->order[size_t(wParam)] : int(wParam);
    case HDM_GETORDERARRAY: {
        auto* out = reinterpret_cast<int*>(lParam);
        // The caller must state the exact item count, since that many integers are written to its
        // buffer.
        if (!out || int(wParam) != int(h->order.size()))
            return FALSE;
        std::copy(h->order.begin(), h->order.end(), out);
        return TRUE;
    }
    case HDM_SETORDERARRAY: {
        auto* in = reinterpret_cast<const int*>(lParam);
        if (!in || int(wParam) != Count(*h))
            return FALSE;
        std::vector<int> order(in, in + wParam);
        // Sorted, a valid order must read 0, 1, 2 and so on. 2, 0, 1 passes; 0, 0, 2 fails at the
        // second place. The old order stays untouched on failure.
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < int(sorted.size()); ++i)
            if (sorted[size_t(i)] != i)
                return FALSE;  // not a permutation of the items
        h->order = std::move(order);
        Changed(*h);
        return TRUE;
    }
    case HDM_SETHOTDIVIDER:
        h->hotDivider = int(lParam);
        return h->hotDivider;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK to this class.
ClassRegistration g_header(WC_HEADERW, HeaderProc, CS_DBLCLKS);

} // namespace

// Gives the list view copies of the column layout: widths by item number, order by screen
// position. Returns false and leaves both vectors alone when the window has no header state.
bool HeaderColumns(HWND header, std::vector<int>& widths, std::vector<int>& order)
{
    auto h = Headers().Find(header);
    if (!h)
        return false;
    widths.resize(h->items.size());
    for (size_t i = 0; i < h->items.size(); ++i)
        widths[i] = h->items[i].width;
    order = h->order;
    return true;
}

} // namespace vl::mfc::ctl
