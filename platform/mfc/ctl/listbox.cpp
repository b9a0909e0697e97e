// The "ListBox" class and the "ComboLBox" list of combo boxes: items with text and data,
// single, multiple and extended selection, sorting, owner-drawn items of fixed or
// variable height, scrolling by top index, keyboard and mouse selection, LBN_*.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/ctl/message_groups.h"

#include <algorithm>
#include <cwctype>
#include <numeric>
#include <optional>

namespace vl::mfc::ctl {

namespace {

// Keeps the items of a list window and answers the messages that fill, select, scroll and draw
// them. ListBoxProc finds the ListBox state and offers each message to six groups, whose handlers
// work through shared helpers: Insert and Delete keep the stored indexes in step, SetTop and
// MakeVisible scroll, and SelectSingle, SelectRange and PointerSelect change the selection. Item
// positions are not stored but summed from `top` and the item heights when needed. Messages to the
// parent can destroy the list, so code checks `alive` before touching state after several of them.
// A combo box's list uses the same state, with `combo` set and `hot` as its highlight.
struct Item {
    std::wstring text;
    ULONG_PTR data = 0;
    // Selection of multiple and extended lists; a single-selection list uses ListBox::sel instead,
    // and IsSelected picks between them.
    bool sel = false;
    int height = 0;  // owner-draw variable only
};

struct ListBox : StateBase {
    std::vector<Item> items;
    // -1 means none, here and in caret, anchor and hot. Insert and Delete must adjust such indexes
    // so that they keep naming the same item.
    int sel = -1;     // single selection
    int caret = -1;   // the focus item
    int anchor = -1;  // extended selection
    // Index of the first item shown. Scrolling is by whole items, and SetTop keeps this between 0
    // and MaxTop.
    int top = 0;
    // Height shared by the items unless the style is LBS_OWNERDRAWVARIABLE. It also is the height
    // suggested to the parent in WM_MEASUREITEM.
    int itemHeight = 16;
    int hot = -1;     // a dropped combo list's highlight
    int hExtent = 0;
    int columnWidth = 0;
    LCID locale = 0;
    bool focused = false;
    bool tracking = false;  // a press is being followed with the capture
    bool bar = false;       // created with WS_VSCROLL: the bar comes and goes with the items
    // Set by ListAttachCombo. When set, drawing messages go out in the combo box's name, and
    // choices go through the ComboList* functions rather than LBN_* codes.
    HWND combo = nullptr;
};

StateTable<ListBox>& Lists()
{
    static auto* t = new StateTable<ListBox>();
    return *t;
}

DWORD StyleOf(HWND hwnd)
{
    return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

bool OwnerDraw(DWORD style)
{
    return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}

bool HasStrings(DWORD style)
{
    // Lists that are not owner-drawn hold text whatever LBS_HASSTRINGS says; the flag matters only
    // for owner-drawn ones. Without strings, the value passed by the caller is kept as item data.
    return !OwnerDraw(style) || (style & LBS_HASSTRINGS);
}

bool Multi(DWORD style)
{
    return style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
}

int Count(const ListBox& lb)
{
    return int(lb.items.size());
}

bool Valid(const ListBox& lb, WPARAM index)
{
    // The cast to int makes a WPARAM of -1 negative, so it fails the first test instead of looking
    // like a huge index.
    return int(index) >= 0 && int(index) < Count(lb);
}

// Who hears about owner-draw, colours and measuring: the parent, or for a combo box's
// list, the combo box's parent in the combo box's name.
struct Asker {
    // `to` receives the message, while `item`, `type` and `id` fill its hwndItem, CtlType and
    // CtlID.
    HWND to;
    HWND item;
    UINT type;
    UINT id;
};

Asker AskerOf(const ListBox& lb)
{
    if (lb.combo)
        return Asker{GetParent(lb.combo), lb.combo, ODT_COMBOBOX, UINT(GetWindowLongPtrW(lb.combo, GWLP_ID))};
    return Asker{GetParent(lb.hwnd), lb.hwnd, ODT_LISTBOX, UINT(GetWindowLongPtrW(lb.hwnd, GWLP_ID))};
}

int ItemHeight(const ListBox& lb, int i)
{
    // At least 1 in both branches, so that loops over rows move on and divisions have a usable
    // divisor. An index outside the list gets the common height, which lets ItemRect answer for
    // item 0 of an empty list.
    if ((StyleOf(lb.hwnd) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < Count(lb))
        return std::max(1, lb.items[size_t(i)].height);
    return std::max(1, lb.itemHeight);
}

int ClientHeight(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return r.bottom - r.top;
}

// Items that fit whole from `top` down.
int PageSize(const ListBox& lb)
{
    int h = ClientHeight(lb.hwnd), n = 0, y = 0;
    for (int i = lb.top; i < Count(lb); ++i) {
        y += ItemHeight(lb, i);
        if (y > h)
            break;
        ++n;
    }
    // With equal heights the page is a plain division and does not depend on how many items follow
    // `top`: a client height of 100 with 16-pixel rows gives 6. Variable rows need the count from
    // the loop. The result is at least 1, even when no row fits whole.
    if (!(StyleOf(lb.hwnd) & LBS_OWNERDRAWVARIABLE))
        return std::max(1, h / std::max(1, lb.itemHeight));
    return std::max(1, n);
}

// The highest top index that still fills the client area.
int MaxTop(const ListBox& lb)
{
    int h = ClientHeight(lb.hwnd), y = 0;
    // Adds heights from the last item upwards until they overflow. With 10 items of 16 in a height
    // of 100, six rows take 96 and the seventh, item 3, makes 112, so the answer is 4. The
    // std::min keeps the last item reachable when it alone is taller than the window. A list that
    // fits gives 0.
    for (int i = Count(lb) - 1; i >= 0; --i) {
        y += ItemHeight(lb, i);
        if (y > h)
            return std::min(Count(lb) - 1, i + 1);
    }
    return 0;
}

// Client rectangle of an item, found by walking the rows between it and `top`. With top 4 and rows
// of 16, item 6 starts at 32 and item 2 at -32. The cost grows with the distance from `top`. A
// horizontal extent wider than the client area widens the rectangle.
RECT ItemRect(const ListBox& lb, int i)
{
    RECT c;
    GetClientRect(lb.hwnd, &c);
    int y = 0;
    if (i >= lb.top)
        for (int k = lb.top; k < i; ++k)
            y += ItemHeight(lb, k);
    else
        for (int k = i; k < lb.top; ++k)
            y -= ItemHeight(lb, k);
    return RECT{0, y, std::max<LONG>(c.right, lb.hExtent), y + ItemHeight(lb, i)};
}

void UpdateScroll(ListBox& lb)
{
    // The range is in items, not pixels. Ten items with a page of 6 give 0 to 9, so the furthest
    // thumb position is 9 - 6 + 1 = 4, the same as MaxTop.
    VScroll s{0, std::max(0, Count(lb) - 1), PageSize(lb), lb.top};
    if (!lb.bar)
        return;
    SetVScroll(lb.hwnd, s, StyleOf(lb.hwnd) & LBS_DISABLENOSCROLL);
}

void Redraw(ListBox& lb)
{
    InvalidateRect(lb.hwnd, nullptr, TRUE);
}

void RedrawItem(ListBox& lb, int i)
{
    if (i < 0 || i >= Count(lb))
        return;
    RECT r = ItemRect(lb, i);
    InvalidateRect(lb.hwnd, &r, TRUE);
}

void SetTop(ListBox& lb, int top)
{
    // Callers may pass values out of range: a line up from 0 gives -1 and SB_BOTTOM passes the
    // item count; both end up at a limit here.
    top = std::clamp(top, 0, std::max(0, MaxTop(lb)));
    // An unchanged top skips both the bar update and the redraw. Code that changes the item count,
    // heights or window size must therefore call UpdateScroll itself.
    if (top == lb.top)
        return;
    lb.top = top;
    UpdateScroll(lb);
    Redraw(lb);
}

// Scrolls so that item i shows whole.
void MakeVisible(ListBox& lb, int i)
{
    if (i < 0 || i >= Count(lb))
        return;
    if (i < lb.top) {
        SetTop(lb, i);
        return;
    }
    int h = ClientHeight(lb.hwnd);
    int top = lb.top;
    // The bottom of item i below `top`, kept as `top` moves down: one walk over the rows,
    // not one per step (a long list scrolled to a far row took seconds).
    int bottom = 0;
    for (int k = top; k <= i; ++k)
        bottom += ItemHeight(lb, k);
    // Drops rows from the top until the bottom of item i fits. With height 100, rows of 16, top 0
    // and i = 9, bottom starts at 160 and falls to 96 after four rows, so top becomes 4. The test
    // top < i stops at the item itself when it is taller than the window.
    while (top < i && bottom > h) {
        bottom -= ItemHeight(lb, top);
        ++top;
    }
    SetTop(lb, top);
}

// Asks the parent for a height through WM_MEASUREITEM. For variable lists the answer belongs to
// the one item; for fixed lists it becomes the common height and the index hardly matters. The
// present itemHeight goes out as the suggestion and stays in force if nobody changes it.
void Measure(ListBox& lb, int index)
{
    DWORD style = StyleOf(lb.hwnd);
    if (!OwnerDraw(style))
        return;
    Asker a = AskerOf(lb);
    MEASUREITEMSTRUCT mis;
    mis.CtlType = a.type;
    mis.CtlID = a.id;
    mis.itemID = UINT(std::max(index, 0));
    mis.itemHeight = UINT(lb.itemHeight);
    RECT c;
    GetClientRect(lb.hwnd, &c);
    mis.itemWidth = UINT(c.right);
    if (index >= 0 && index < Count(lb))
        mis.itemData = lb.items[size_t(index)].data;
    if (a.to)
        SendMessageW(a.to, WM_MEASUREITEM, a.id, reinterpret_cast<LPARAM>(&mis));
    // The parent runs its own code inside SendMessageW and may destroy the list or change its
    // items, so both the state and the index are tested again before the height is stored.
    if (!lb.alive)
        return;
    if ((style & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < Count(lb))
        lb.items[size_t(index)].height = int(std::max(1u, mis.itemHeight));
    else if (!(style & LBS_OWNERDRAWVARIABLE))
        lb.itemHeight = int(std::max(1u, mis.itemHeight));
}

void FontHeight(ListBox& lb)
{
    HDC hdc = GetDC(lb.hwnd);
    if (!hdc)
        return;
    HGDIOBJ old = SelectObject(hdc, ControlFont(lb.hwnd));
    lb.itemHeight = TextHeight(hdc);
    SelectObject(hdc, old);
    ReleaseDC(lb.hwnd, hdc);
}

// Compares without regard to case, character by character, and puts a shorter text before a longer
// one that starts with it: "ab" is less than "ABC", and "abc" equals "ABC". Sorting and finding
// both use it, so they agree on what equal means.
int CompareText(const std::wstring& a, const std::wstring& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = std::towlower(wint_t(a[i])), y = std::towlower(wint_t(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Where a new item goes in a sorted list: after every item that sorts before or equal.
int SortedPosition(ListBox& lb, const Item& item)
{
    DWORD style = StyleOf(lb.hwnd);
    if (HasStrings(style)) {
        // upper_bound needs items that are already in order. It returns the place after the last
        // equal one, so equal texts keep the order in which they were added.
        auto it = std::upper_bound(lb.items.begin(), lb.items.end(), item,
                                   [](const Item& a, const Item& b) { return CompareText(a.text, b.text) < 0; });
        return int(it - lb.items.begin());
    }
    // Owner-drawn items without text: the parent compares (WM_COMPAREITEM).
    Asker a = AskerOf(lb);
    int lo = 0, hi = Count(lb);
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        COMPAREITEMSTRUCT cis;
        cis.CtlType = a.type;
        cis.CtlID = a.id;
        cis.hwndItem = a.item;
        // The new item has no index yet, so -1 stands for it and the parent compares by itemData1.
        cis.itemID1 = UINT(-1);
        cis.itemData1 = item.data;
        cis.itemID2 = UINT(mid);
        cis.itemData2 = lb.items[size_t(mid)].data;
        cis.dwLocaleId = lb.locale;
        // A negative answer puts the new item before `mid`; zero or positive puts it after, which
        // matches the text branch. Without a parent every answer is 0 and the item goes to the
        // end.
        LRESULT r = a.to ? SendMessageW(a.to, WM_COMPAREITEM, a.id, reinterpret_cast<LPARAM>(&cis)) : 0;
        // Insert takes -1 as a failure and returns LB_ERR without touching the items.
        if (!lb.alive)
            return -1;
        if (r < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Adds an item for LB_ADDSTRING (sorted true, index -1) and LB_INSERTSTRING (sorted false, so an
// exact index is honoured even with LBS_SORT). Returns the index where the item went, or LB_ERR.
LRESULT Insert(ListBox& lb, int index, LPARAM value, bool sorted)
{
    DWORD style = StyleOf(lb.hwnd);
    Item item;
    if (HasStrings(style)) {
        auto* s = reinterpret_cast<LPCWSTR>(value);
        item.text = s ? s : L"";
    } else {
        item.data = ULONG_PTR(value);
    }
    if (sorted && (style & LBS_SORT)) {
        index = SortedPosition(lb, item);
        if (index < 0)
            return LB_ERR;
    } else if (index < 0 || index > Count(lb)) {
        // -1 means append; other indexes outside 0 to Count are refused. An index equal to Count
        // is valid and also appends.
        if (index != -1)
            return LB_ERR;
        index = Count(lb);
    }
    lb.items.insert(lb.items.begin() + index, item);
    // Items from `index` on moved down by one. With sel 3, an insertion at 2 makes it 4, while one
    // at 4 leaves it alone. An index of -1 stays -1 because `index` is not negative here.
    if (lb.sel >= index)
        ++lb.sel;
    if (lb.caret >= index)
        ++lb.caret;
    if (lb.anchor >= index)
        ++lb.anchor;
    if (style & LBS_OWNERDRAWVARIABLE) {
        // Gives the item a usable height before the parent is asked, since the parent may query
        // the layout while it handles WM_MEASUREITEM.
        lb.items[size_t(index)].height = lb.itemHeight;
        Measure(lb, index);
        if (!lb.alive)
            return LB_ERR;
    }
    UpdateScroll(lb);
    Redraw(lb);
    return index;
}

// Lets the parent of an owner-drawn list free what the item's data refers to. It must run while
// the item is still in the vector, because the data is read from there. The caller checks `alive`
// afterwards.
void SendDeleteItem(ListBox& lb, int index)
{
    if (!OwnerDraw(StyleOf(lb.hwnd)))
        return;
    Asker a = AskerOf(lb);
    DELETEITEMSTRUCT dis;
    dis.CtlType = a.type;
    dis.CtlID = a.id;
    dis.itemID = UINT(index);
    dis.hwndItem = a.item;
    dis.itemData = lb.items[size_t(index)].data;
    if (a.to)
        SendMessageW(a.to, WM_DELETEITEM, a.id, reinterpret_cast<LPARAM>(&dis));
}

LRESULT Delete(ListBox& lb, int index)
{
    if (!Valid(lb, WPARAM(index)))
        return LB_ERR;
    SendDeleteItem(lb, index);
    // The parent's handler may have destroyed the list or removed items itself, so the index has
    // to be proved again before the erase.
    if (!lb.alive || !Valid(lb, WPARAM(index)))
        return LB_ERR;
    lb.items.erase(lb.items.begin() + index);
    // An index on the deleted item becomes -1 and later ones move up by one: after deleting item
    // 2, a sel of 2 turns into -1 and a sel of 5 into 4.
    auto shift = [&](int& v) {
        if (v == index)
            v = -1;
        else if (v > index)
            --v;
    };
    shift(lb.sel);
    shift(lb.caret);
    shift(lb.anchor);
    shift(lb.hot);
    // Fewer items may leave `top` past the new limit. It is clamped directly because the bar and
    // the window are refreshed below in any case.
    lb.top = std::clamp(lb.top, 0, std::max(0, MaxTop(lb)));
    UpdateScroll(lb);
    Redraw(lb);
    return Count(lb);
}

void Reset(ListBox& lb)
{
    // Announces the items from last to first, while they are still stored, and then clears them
    // together. The inner test covers a parent that shortens the list from its WM_DELETEITEM
    // handler.
    for (int i = Count(lb) - 1; i >= 0 && lb.alive; --i)
        if (i < Count(lb))
            SendDeleteItem(lb, i);
    if (!lb.alive)
        return;
    lb.items.clear();
    lb.sel = lb.caret = lb.anchor = lb.hot = -1;
    lb.top = 0;
    UpdateScroll(lb);
    Redraw(lb);
}

int Find(const ListBox& lb, int start, LPARAM value, bool exact)
{
    int n = Count(lb);
    if (n == 0)
        return LB_ERR;
    // An index outside the list starts the search at the first item, since -1 + 1 is 0.
    if (start < -1 || start >= n)
        start = -1;
    bool strings = HasStrings(StyleOf(lb.hwnd));
    std::wstring want = strings && value ? reinterpret_cast<LPCWSTR>(value) : L"";
    for (int k = 1; k <= n; ++k) {
        // Starts after `start` and wraps round, so `start` itself is tried last. With 5 items and
        // start 3 the order is 4, 0, 1, 2, 3.
        int i = (start + k) % n;
        const Item& it = lb.items[size_t(i)];
        // Without strings the value is compared with the item data as a number, and `exact` makes
        // no difference.
        if (!strings) {
            if (it.data == ULONG_PTR(value))
                return i;
            continue;
        }
        // A non-exact search compares only as many characters as were asked for, so "ap" finds
        // "Apple". The size test comes first so that shorter items do not match.
        if (exact ? CompareText(it.text, want) == 0
                  : it.text.size() >= want.size() && CompareText(it.text.substr(0, want.size()), want) == 0)
            return i;
    }
    return LB_ERR;
}

bool IsSelected(const ListBox& lb, int i)
{
    if (!Valid(lb, WPARAM(i)))
        return false;
    return Multi(StyleOf(lb.hwnd)) ? lb.items[size_t(i)].sel : lb.sel == i;
}

void SetCaret(ListBox& lb, int i)
{
    if (lb.caret == i)
        return;
    // Both the old and the new row are invalidated, because the focus rectangle leaves one and
    // appears on the other.
    RedrawItem(lb, lb.caret);
    lb.caret = i;
    RedrawItem(lb, i);
}

// Single selection; true when it changed.
bool SelectSingle(ListBox& lb, int i)
{
    // Compared before sel is overwritten. Callers use the result to send LBN_SELCHANGE only on a
    // real change; LB_SETCURSEL ignores it and so sends no notification.
    bool changed = lb.sel != i;
    RedrawItem(lb, lb.sel);
    // An index of -1 clears the selection and the caret; RedrawItem and MakeVisible ignore it.
    lb.sel = i;
    SetCaret(lb, i);
    RedrawItem(lb, i);
    MakeVisible(lb, i);
    return changed;
}

void SelectRange(ListBox& lb, int first, int last, bool on)
{
    // Accepts the ends in either order and cuts them to the list, so callers need not check. An
    // empty list gives last = -1 and the loop does not run. Only items whose state differs are
    // redrawn, which limits flicker when ClearAll precedes a new range.
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, Count(lb) - 1);
    for (int i = first; i <= last; ++i)
        if (lb.items[size_t(i)].sel != on) {
            lb.items[size_t(i)].sel = on;
            RedrawItem(lb, i);
        }
}

void ClearAll(ListBox& lb)
{
    SelectRange(lb, 0, Count(lb) - 1, false);
}

// --- painting -----------------------------------------------------------------------------------

void Paint(ListBox& lb)
{
    HWND hwnd = lb.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    DWORD style = StyleOf(hwnd);
    Asker a = AskerOf(lb);
    // A combo box's list takes its font and its enabled state from the combo box rather than from
    // its own window.
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(lb.combo ? lb.combo : hwnd));
    HBRUSH bg = CtlColor(hwnd, hdc, WM_CTLCOLORLISTBOX, a.to);
    if (!lb.alive) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, bg);
    // The parent may have set this colour while answering WM_CTLCOLORLISTBOX. It is remembered
    // because a selected row changes the text colour and the next plain row has to restore it.
    COLORREF text = GetTextColor(hdc);
    bool enabled = IsWindowEnabled(lb.combo ? lb.combo : hwnd);
    bool showFocus = lb.focused && !lb.combo;
    SetBkMode(hdc, TRANSPARENT);
    for (int i = lb.top; i < Count(lb); ++i) {
        RECT r = ItemRect(lb, i);
        // Rows are drawn from `top` down, so the first one starting below the client area ends the
        // work. A partly visible last row is still drawn.
        if (r.top >= client.bottom)
            break;
        // In a combo box's list the highlighted row is drawn instead of the selected one; until
        // something is highlighted the real selection shows.
        bool selected = lb.combo && lb.hot >= 0 ? i == lb.hot : IsSelected(lb, i);
        bool focus = showFocus && i == lb.caret;
        if (OwnerDraw(style)) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = a.type;
            dis.CtlID = a.id;
            dis.itemID = UINT(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            dis.hwndItem = a.item;
            dis.hDC = hdc;
            dis.rcItem = r;
            dis.itemData = lb.items[size_t(i)].data;
            // The parent may leave its own fonts, colours or clipping in the DC. Saving and
            // restoring around the message keeps them from reaching the next row.
            int saved = SaveDC(hdc);
            if (a.to)
                SendMessageW(a.to, WM_DRAWITEM, a.id, reinterpret_cast<LPARAM>(&dis));
            if (!lb.alive || !IsWindow(hwnd))
                return;
            RestoreDC(hdc, saved);
            continue;
        }
        if (selected) {
            Fill(hdc, r, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(hdc, enabled ? text : GetSysColor(COLOR_GRAYTEXT));
        }
        RECT tr = r;
        tr.left += 2;
        const auto& s = lb.items[size_t(i)].text;
        UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0);
        DrawTextW(hdc, s.c_str(), int(s.size()), &tr, fmt);
        if (focus)
            FocusRect(hdc, r);
    }
    // An empty list has no caret row, so the focus is shown on the place where the first item
    // would be.
    if (showFocus && Count(lb) == 0 && !OwnerDraw(style)) {
        RECT r{0, 0, client.right, lb.itemHeight};
        FocusRect(hdc, r);
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &ps);
}

// --- input --------------------------------------------------------------------------------------

bool Notify(ListBox& lb, UINT code)
{
    // A combo box's list sends no LBN_* codes of its own, and neither does a list without
    // LBS_NOTIFY. Both report true, as if the notification had gone through.
    if (lb.combo)
        return true;
    if (!(StyleOf(lb.hwnd) & LBS_NOTIFY))
        return true;
    return NotifyCommand(lb.hwnd, code);
}

// Exact hit test: a point outside the client area or below the last item gives -1, so a click on
// empty space selects nothing. Nearest is the forgiving counterpart for dragging.
int HitItem(const ListBox& lb, POINT p)
{
    RECT c;
    GetClientRect(lb.hwnd, &c);
    if (!PtInRect(&c, p))
        return -1;
    int y = 0;
    for (int i = lb.top; i < Count(lb); ++i) {
        int h = ItemHeight(lb, i);
        if (p.y >= y && p.y < y + h)
            return i;
        y += h;
    }
    return -1;
}

// Item nearest to a client point, and whether the point lies outside the client area.
std::pair<int, bool> Nearest(const ListBox& lb, POINT p)
{
    RECT c;
    GetClientRect(lb.hwnd, &c);
    bool outside = !PtInRect(&c, p);
    if (Count(lb) == 0)
        return {0, true};
    // Above the client area the nearest item is the one just hidden, not the first visible one:
    // with top 4 it is item 3.
    if (p.y < 0)
        return {std::max(lb.top - 1, 0), true};
    int y = 0;
    int i = lb.top;
    for (; i < Count(lb); ++i) {
        int h = ItemHeight(lb, i);
        if (p.y < y + h)
            return {i, outside};
        y += h;
    }
    // Below the last item the answer is the last one, marked as outside even if the point is still
    // within the client area.
    return {Count(lb) - 1, true};
}

// A press or drag over item i with the keys in `keys` (MK_SHIFT, MK_CONTROL).
void PointerSelect(ListBox& lb, int i, UINT keys, bool press)
{
    DWORD style = StyleOf(lb.hwnd);
    if (style & LBS_NOSEL)
        return;
    if (style & LBS_MULTIPLESEL) {
        if (press) {
            lb.items[size_t(i)].sel = !lb.items[size_t(i)].sel;
            RedrawItem(lb, i);
        }
        SetCaret(lb, i);
    } else if (style & LBS_EXTENDEDSEL) {
        if (press && (keys & MK_CONTROL) && !(keys & MK_SHIFT)) {
            lb.items[size_t(i)].sel = !lb.items[size_t(i)].sel;
            RedrawItem(lb, i);
            lb.anchor = i;
        } else if ((keys & MK_SHIFT) || !press) {
            if (lb.anchor < 0)
                lb.anchor = i;
            if (!(keys & MK_CONTROL))
                ClearAll(lb);
            SelectRange(lb, lb.anchor, i, true);
        } else {
            ClearAll(lb);
            lb.items[size_t(i)].sel = true;
            RedrawItem(lb, i);
            lb.anchor = i;
        }
        SetCaret(lb, i);
    } else {
        SelectSingle(lb, i);
    }
    MakeVisible(lb, i);
}

// Takes the shared_ptr by value so that the state outlives a parent that destroys the list during
// Notify.
void KeyMove(std::shared_ptr<ListBox> lb, UINT vk)
{
    HWND hwnd = lb->hwnd;
    DWORD style = StyleOf(hwnd);
    int n = Count(*lb);
    if (n == 0)
        return;
    // Without a caret, a single-selection list starts from its selection, which may be -1 too; the
    // key cases then handle a negative `from`.
    int from = lb->caret < 0 ? (Multi(style) ? 0 : lb->sel) : lb->caret;
    int to = from;
    int page = PageSize(*lb);
    switch (vk) {
    case VK_UP: to = from < 0 ? 0 : from - 1; break;
    case VK_DOWN: to = from + 1; break;
    // A page moves one row less than fits, so one row stays in view for orientation: a page of 6
    // moves 5. A page of 1 still moves 1, or the key would do nothing.
    case VK_PRIOR: to = from < 0 ? 0 : from - (page > 1 ? page - 1 : 1); break;
    case VK_NEXT: to = from + (page > 1 ? page - 1 : 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE:
        // In a multiple-selection list the movement keys only carry the caret, and the space bar
        // toggles the item there.
        if (style & LBS_MULTIPLESEL && from >= 0) {
            lb->items[size_t(from)].sel = !lb->items[size_t(from)].sel;
            RedrawItem(*lb, from);
            Notify(*lb, LBN_SELCHANGE);
        } else if (style & LBS_EXTENDEDSEL && from >= 0) {
            bool ctrl = GetKeyState(VK_CONTROL) < 0;
            if (!ctrl)
                ClearAll(*lb);
            lb->items[size_t(from)].sel = ctrl ? !lb->items[size_t(from)].sel : true;
            lb->anchor = from;
            RedrawItem(*lb, from);
            Notify(*lb, LBN_SELCHANGE);
        }
        return;
    default: return;
    }
    // Brings steps past either end back to the first or last item, such as Up from item 0, which
    // gives -1.
    to = std::clamp(to, 0, n - 1);
    if (style & LBS_NOSEL) {
        SetCaret(*lb, to);
        MakeVisible(*lb, to);
        return;
    }
    if (style & LBS_MULTIPLESEL) {
        SetCaret(*lb, to);
        MakeVisible(*lb, to);
        return;
    }
    if (style & LBS_EXTENDEDSEL) {
        bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        // Ctrl with a movement key carries the caret alone, so that Ctrl + Space can then toggle a
        // distant item without losing the others.
        if (ctrl && !shift) {
            SetCaret(*lb, to);
            MakeVisible(*lb, to);
            return;
        }
        // Without Shift the anchor follows the caret, so the range below is a single item. With
        // Shift it stays put, or starts at the old caret if there was none: from 3, Shift + Down
        // selects 3 to 4.
        if (!shift || lb->anchor < 0)
            lb->anchor = shift ? from : to;
        ClearAll(*lb);
        SelectRange(*lb, lb->anchor, to, true);
        SetCaret(*lb, to);
        MakeVisible(*lb, to);
        Notify(*lb, LBN_SELCHANGE);
        return;
    }
    if (SelectSingle(*lb, to))
        Notify(*lb, LBN_SELCHANGE);
}

void Scroll(ListBox& lb, int code, int thumb)
{
    int page = PageSize(lb);
    switch (code) {
    case SB_LINEUP: SetTop(lb, lb.top - 1); break;
    case SB_LINEDOWN: SetTop(lb, lb.top + 1); break;
    case SB_PAGEUP: SetTop(lb, lb.top - page); break;
    case SB_PAGEDOWN: SetTop(lb, lb.top + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetTop(lb, thumb); break;
    case SB_TOP: SetTop(lb, 0); break;
    case SB_BOTTOM: SetTop(lb, Count(lb)); break;
    }
}

// The window's life, size, font, focus and painting, and scrolling.
std::optional<LRESULT> ListBoxWindowMessage(const std::shared_ptr<ListBox>& lb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = lb->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        // Comes before Measure, which offers itemHeight to the parent as the default.
        // Variable-height items are measured one at a time in Insert instead.
        FontHeight(*lb);
        if (style & LBS_OWNERDRAWFIXED)
            Measure(*lb, 0);
        UpdateScroll(*lb);
        return 0;
    case WM_DESTROY:
        // Done while the window and its parent can still exchange messages, so that an owner-drawn
        // list announces its items with WM_DELETEITEM.
        Reset(*lb);
        return 0;
    case WM_NCDESTROY:
        Lists().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(*lb);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills with the WM_CTLCOLORLISTBOX brush
    case WM_VSCROLL:
        Scroll(*lb, LOWORD(wParam), SHORT(HIWORD(wParam)));
        return 0;
    case WM_MOUSEWHEEL: {
        // One wheel notch is WHEEL_DELTA and moves three items. Turning away from the user gives a
        // positive delta, so the sign is reversed: +120 gives -3, and top 10 becomes 7.
        int lines = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
        SetTop(*lb, lb->top + lines);
        return 0;
    }
    case WM_SIZE:
        // Clamped here rather than through SetTop, which would return early when `top` stays the
        // same although the page size has changed.
        lb->top = std::clamp(lb->top, 0, std::max(0, MaxTop(*lb)));
        UpdateScroll(*lb);
        Redraw(*lb);
        return 0;
    case WM_SETFONT:
        // The redraw flag is passed on as 0 because the redraw is decided below, once the new item
        // height is known. Owner-drawn lists keep the height their parent gave.
        DefWindowProcW(hwnd, msg, wParam, 0);
        if (!OwnerDraw(style)) {
            FontHeight(*lb);
            UpdateScroll(*lb);
        }
        if (LOWORD(lParam))
            Redraw(*lb);
        return 0;
    case WM_ENABLE:
        Redraw(*lb);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        lb->focused = true;
        RedrawItem(*lb, lb->caret < 0 ? lb->sel : lb->caret);
        // The focus rectangle of an empty list belongs to no item, so RedrawItem would not refresh
        // it.
        if (Count(*lb) == 0)
            Redraw(*lb);
        Notify(*lb, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        lb->focused = false;
        RedrawItem(*lb, lb->caret < 0 ? lb->sel : lb->caret);
        if (Count(*lb) == 0)
            Redraw(*lb);
        Notify(*lb, LBN_KILLFOCUS);
        return 0;
    }
    return std::nullopt;
}

// The pointer, in a list of its own or a combo box's.
std::optional<LRESULT> ListBoxPointerMessage(const std::shared_ptr<ListBox>& lb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = lb->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (lb->combo) {
            RECT c;
            GetClientRect(hwnd, &c);
            if (!PtInRect(&c, p)) {
                // A press outside the dropped list closes it unchosen.
                RECT wr;
                GetWindowRect(hwnd, &wr);
                POINT sp = p;
                ClientToScreen(hwnd, &sp);
                // The border and the scroll bar lie outside the client area but inside the window.
                // Comparing in screen coordinates keeps a press there from closing the list.
                if (!PtInRect(&wr, sp))
                    ComboListCancel(lb->combo);
                return 0;
            }
            int i = HitItem(*lb, p);
            if (i >= 0 && i != lb->hot) {
                RedrawItem(*lb, lb->hot);
                lb->hot = i;
                RedrawItem(*lb, i);
            }
            // The two low style bits hold the combo box type. A dropped list waits for
            // WM_LBUTTONUP to choose; here it has only moved the highlight.
            if (!lb->combo || (GetWindowLongPtrW(lb->combo, GWL_STYLE) & 3) != CBS_SIMPLE)
                return 0;
            // The list of a simple combo box selects at once.
            if (i >= 0) {
                bool changed = SelectSingle(*lb, i);
                if (changed)
                    ComboListSelChanged(lb->combo);
                // Handling the selection change may have destroyed the list, so the window and
                // state are checked before the double click is reported.
                if (msg == WM_LBUTTONDBLCLK && IsWindow(hwnd) && lb->alive)
                    ComboListDblClk(lb->combo);
            }
            return 0;
        }
        if (GetFocus() != hwnd) {
            SetFocus(hwnd);
            // Moving the focus sends messages to other windows, whose handlers may destroy this
            // list.
            if (!lb->alive)
                return 0;
        }
        int i = HitItem(*lb, p);
        if (msg == WM_LBUTTONDBLCLK) {
            // The first press selected already; the second only tells.
            if (i >= 0)
                Notify(*lb, LBN_DBLCLK);
            return 0;
        }
        if (i < 0)
            return 0;
        PointerSelect(*lb, i, UINT(wParam), true);
        lb->tracking = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (lb->combo) {
            int i = HitItem(*lb, p);
            if (i >= 0 && i != lb->hot) {
                RedrawItem(*lb, lb->hot);
                lb->hot = i;
                RedrawItem(*lb, i);
            }
            return 0;
        }
        // Dragging does not select in a multiple-selection list, where each press toggles one
        // item.
        if (!lb->tracking || (style & LBS_MULTIPLESEL))
            return 0;
        auto [i, outside] = Nearest(*lb, p);
        if (outside) {
            // Dragging past an edge scrolls one item on.
            RECT c;
            GetClientRect(hwnd, &c);
            if (p.y < 0)
                i = std::max(lb->top - 1, 0);
            else if (p.y >= c.bottom)
                i = std::min(lb->top + PageSize(*lb), Count(*lb) - 1);
        }
        // Moves within the same row are ignored, so the range is not rebuilt for each pointer
        // message.
        if (i >= 0 && i < Count(*lb) && i != lb->caret)
            PointerSelect(*lb, i, UINT(wParam) | ((style & LBS_EXTENDEDSEL) ? MK_SHIFT : 0), false);
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (lb->combo) {
            if ((GetWindowLongPtrW(lb->combo, GWL_STYLE) & 3) == CBS_SIMPLE)
                return 0;
            int i = HitItem(*lb, p);
            // The release of the press that opened the list lands outside it: the list stays.
            if (i >= 0)
                ComboListChose(lb->combo, i);
            return 0;
        }
        if (!lb->tracking)
            return 0;
        // Cleared before the capture is released, since ReleaseCapture sends WM_CAPTURECHANGED
        // back to this window. If another window had taken the capture earlier, `tracking` is
        // already false and the release reports nothing.
        lb->tracking = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (lb->alive && Count(*lb) > 0)
            Notify(*lb, LBN_SELCHANGE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (lb->combo) {
            // Losing the capture to another window ends the dropped list; taking it again for the
            // list itself does not.
            if (reinterpret_cast<HWND>(lParam) != hwnd)
                ComboListCancel(lb->combo);
            return 0;
        }
        lb->tracking = false;
        return 0;
    }
    return std::nullopt;
}

// The keyboard: moving, asking the parent, and finding by the first letter.
std::optional<LRESULT> ListBoxKeyMessage(const std::shared_ptr<ListBox>& lb, UINT msg, WPARAM wParam, LPARAM)
{
    HWND hwnd = lb->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_KEYDOWN: {
        if (style & LBS_WANTKEYBOARDINPUT) {
            HWND parent = GetParent(hwnd);
            // The parent may handle the key: -2 means it did everything, a valid index names the
            // item to select, and other answers, such as -1, leave the key to KeyMove.
            LRESULT r = parent ? SendMessageW(parent, WM_VKEYTOITEM, MAKEWPARAM(wParam, lb->caret),
                                              reinterpret_cast<LPARAM>(hwnd))
                               : -1;
            if (!lb->alive || r == -2)
                return 0;
            if (r >= 0 && r < Count(*lb)) {
                if (!Multi(style) && SelectSingle(*lb, int(r)))
                    Notify(*lb, LBN_SELCHANGE);
                return 0;
            }
        }
        KeyMove(lb, UINT(wParam));
        return 0;
    }
    case WM_CHAR: {
        if (!HasStrings(style) || wParam < 0x20)
            return 0;
        wchar_t c[2] = {wchar_t(wParam), 0};
        // The search starts after the caret, so pressing the same letter again steps through the
        // items that begin with it and wraps round at the end.
        int i = Find(*lb, lb->caret, reinterpret_cast<LPARAM>(c), false);
        if (i < 0)
            return 0;
        if (!Multi(style)) {
            if (SelectSingle(*lb, i))
                Notify(*lb, LBN_SELCHANGE);
        } else {
            SetCaret(*lb, i);
            MakeVisible(*lb, i);
        }
        return 0;
    }
    }
    return std::nullopt;
}

// The items: adding, reading, finding and their data.
std::optional<LRESULT> ListBoxItemMessage(const std::shared_ptr<ListBox>& lb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = lb->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case LB_ADDSTRING:
        return Insert(*lb, -1, lParam, true);
    case LB_INSERTSTRING:
        return Insert(*lb, int(wParam), lParam, false);
    case LB_DELETESTRING:
        return Delete(*lb, int(wParam));
    case LB_RESETCONTENT:
        Reset(*lb);
        return 0;
    case LB_GETCOUNT:
        return Count(*lb);
    // Returns the length without the terminator. The caller's buffer must hold one character more
    // than LB_GETTEXTLEN reports, as no size is passed to check against. Lists without strings
    // write the data word instead.
    case LB_GETTEXT: {
        if (!Valid(*lb, wParam) || !lParam)
            return LB_ERR;
        const Item& it = lb->items[size_t(wParam)];
        if (!HasStrings(style)) {
            *reinterpret_cast<ULONG_PTR*>(lParam) = it.data;
            return sizeof(ULONG_PTR);
        }
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy(it.text.begin(), it.text.end(), out);
        out[it.text.size()] = 0;
        return LRESULT(it.text.size());
    }
    case LB_GETTEXTLEN:
        if (!Valid(*lb, wParam))
            return LB_ERR;
        return HasStrings(style) ? LRESULT(lb->items[size_t(wParam)].text.size()) : LRESULT(sizeof(ULONG_PTR));
    case LB_GETITEMDATA:
        if (!Valid(*lb, wParam))
            return LB_ERR;
        return LRESULT(lb->items[size_t(wParam)].data);
    case LB_SETITEMDATA:
        if (!Valid(*lb, wParam))
            return LB_ERR;
        lb->items[size_t(wParam)].data = ULONG_PTR(lParam);
        return LB_OKAY;
    case LB_FINDSTRING:
        return Find(*lb, int(wParam), lParam, false);
    case LB_FINDSTRINGEXACT:
        return Find(*lb, int(wParam), lParam, true);
    case LB_SETLOCALE: {
        LCID old = lb->locale;
        // Reaches the parent as dwLocaleId in WM_COMPAREITEM.
        lb->locale = LCID(wParam);
        return LRESULT(old);
    }
    case LB_GETLOCALE:
        return LRESULT(lb->locale);
    case LB_INITSTORAGE:
        // Only wParam, the number of items to come, is used. Reserving ahead saves repeated moves
        // of the vector and leaves the item count unchanged.
        lb->items.reserve(lb->items.size() + wParam);
        return LRESULT(lb->items.capacity());
    case LB_SETCOUNT:
    case LB_DIR:
    case LB_ADDFILE:
        // No data-less lists and no directory listings: nothing here asks for them.
        return LB_ERR;
    }
    return std::nullopt;
}

// The selection, the caret and the anchor.
std::optional<LRESULT> ListBoxSelectionMessage(const std::shared_ptr<ListBox>& lb, UINT msg, WPARAM wParam,
                                               LPARAM lParam)
{
    HWND hwnd = lb->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case LB_SETCURSEL: {
        if (Multi(style))
            return LB_ERR;
        int i = int(wParam);
        if (i == -1 || !Valid(*lb, wParam)) {
            SelectSingle(*lb, -1);
            return LB_ERR;  // -1 clears the selection and answers LB_ERR, as documented
        }
        SelectSingle(*lb, i);
        return i;
    }
    case LB_GETCURSEL:
        // With several selections there is no single answer, so the caret is reported.
        if (Multi(style))
            return lb->caret;
        return lb->sel;
    case LB_SETSEL: {
        if (!Multi(style))
            return LB_ERR;
        // Here wParam is the on/off switch and lParam the index, the reverse of LB_GETSEL. An
        // index of -1 means the whole list, and that case leaves the caret and the anchor alone.
        int i = int(lParam);
        if (i == -1) {
            SelectRange(*lb, 0, Count(*lb) - 1, wParam != 0);
            return LB_OKAY;
        }
        if (!Valid(*lb, WPARAM(lParam)))
            return LB_ERR;
        SelectRange(*lb, i, i, wParam != 0);
        if (wParam) {
            SetCaret(*lb, i);
            lb->anchor = i;
        }
        return LB_OKAY;
    }
    case LB_GETSEL:
        if (!Valid(*lb, wParam))
            return LB_ERR;
        return IsSelected(*lb, int(wParam)) ? 1 : 0;
    case LB_GETSELCOUNT: {
        if (!Multi(style))
            return LB_ERR;
        return std::count_if(lb->items.begin(), lb->items.end(), [](const Item& i) { return i.sel; });
    }
    case LB_GETSELITEMS: {
        if (!Multi(style))
            return LB_ERR;
        auto* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // Stops at wParam entries, the room in the caller's array. Indexes come out in ascending
        // order, and a null array is only counted.
        for (int i = 0; i < Count(*lb) && n < int(wParam); ++i)
            if (lb->items[size_t(i)].sel) {
                if (out)
                    out[n] = i;
                ++n;
            }
        return n;
    }
    case LB_SELITEMRANGE:
        if (!Multi(style))
            return LB_ERR;
        SelectRange(*lb, LOWORD(lParam), HIWORD(lParam), wParam != 0);
        return LB_OKAY;
    case LB_SELITEMRANGEEX: {
        if (!Multi(style))
            return LB_ERR;
        int first = int(wParam), last = int(lParam);
        // The order of the ends carries the meaning: 2 and 5 select items 2 to 5, while 5 and 2
        // deselect them. SelectRange would swap the ends silently, so the choice has to be made
        // here.
        if (first <= last)
            SelectRange(*lb, first, last, true);
        else
            SelectRange(*lb, last, first, false);
        return LB_OKAY;
    }
    case LB_SELECTSTRING: {
        int i = Find(*lb, int(wParam), lParam, false);
        if (i < 0)
            return LB_ERR;
        if (Multi(style)) {
            SelectRange(*lb, i, i, true);
            SetCaret(*lb, i);
            MakeVisible(*lb, i);
        } else {
            SelectSingle(*lb, i);
        }
        return i;
    }
    case LB_GETCARETINDEX:
        return lb->caret;
    case LB_SETCARETINDEX:
        if (!Valid(*lb, wParam))
            return LB_ERR;
        SetCaret(*lb, int(wParam));
        // A zero low word scrolls until the item shows whole; any other value leaves the scroll
        // position as it is.
        if (!LOWORD(lParam))
            MakeVisible(*lb, int(wParam));
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return lb->anchor;
    case LB_SETANCHORINDEX:
        if (!Valid(*lb, wParam))
            return LB_ERR;
        lb->anchor = int(wParam);
        return LB_OKAY;
    }
    return std::nullopt;
}

// Where the items are: the top item, rectangles, heights and extents.
std::optional<LRESULT> ListBoxLayoutMessage(const std::shared_ptr<ListBox>& lb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = lb->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case LB_GETTOPINDEX:
        return lb->top;
    case LB_SETTOPINDEX:
        // Item 0 is accepted in an empty list, as it is for LB_GETITEMRECT below, where it yields
        // the place of the first item to come.
        if (!Valid(*lb, wParam) && !(wParam == 0 && Count(*lb) == 0))
            return LB_ERR;
        SetTop(*lb, int(wParam));
        return LB_OKAY;
    case LB_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || (!Valid(*lb, wParam) && !(wParam == 0 && Count(*lb) == 0)))
            return LB_ERR;
        *r = ItemRect(*lb, int(wParam));
        return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
        auto [i, outside] = Nearest(*lb, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // The index travels in the low word and the outside flag in the high word, so an index
        // above 65535 does not fit.
        return MAKELRESULT(WORD(i), outside ? 1 : 0);
    }
    case LB_SETITEMHEIGHT: {
        int h = int(LOWORD(lParam));
        // Heights from 1 to 255 are accepted. For variable lists wParam names the item; otherwise
        // it is ignored and the height applies to the whole list.
        if (h <= 0 || h > 255)
            return LB_ERR;
        if (style & LBS_OWNERDRAWVARIABLE) {
            if (!Valid(*lb, wParam))
                return LB_ERR;
            lb->items[size_t(wParam)].height = h;
        } else {
            lb->itemHeight = h;
        }
        // Taller rows lower the page size and shorter ones raise it, so MaxTop moves and `top` has
        // to be fitted again.
        lb->top = std::clamp(lb->top, 0, std::max(0, MaxTop(*lb)));
        UpdateScroll(*lb);
        Redraw(*lb);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
        if ((style & LBS_OWNERDRAWVARIABLE) && Count(*lb) > 0) {
            if (!Valid(*lb, wParam))
                return LB_ERR;
            return lb->items[size_t(wParam)].height;
        }
        return lb->itemHeight;
    case LB_GETHORIZONTALEXTENT:
        return lb->hExtent;
    case LB_SETHORIZONTALEXTENT:
        lb->hExtent = int(wParam);
        return 0;
    case LB_SETCOLUMNWIDTH:
        lb->columnWidth = int(wParam);
        return 0;
    case LB_SETTABSTOPS:
        return (style & LBS_USETABSTOPS) ? TRUE : FALSE;
    case LB_GETLISTBOXINFO:
        return PageSize(*lb);
    }
    return std::nullopt;
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto lb = Lists().Create(hwnd);
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Read from the creation styles and remembered, because showing and hiding the bar later
        // changes WS_VSCROLL in the window's current style.
        lb->bar = cs && (cs->style & WS_VSCROLL);
        // Owner-drawn lists without LBS_HASSTRINGS keep data only; a sorted one asks.
        if (cs && (cs->style & LBS_MULTIPLESEL) && (cs->style & LBS_EXTENDEDSEL))
            SetWindowLongPtrW(hwnd, GWL_STYLE, cs->style & ~LONG(LBS_MULTIPLESEL));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    auto lb = Lists().Find(hwnd);
    if (!lb)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Each group returns nullopt for messages it does not handle. The local shared_ptr keeps the
    // state alive for the whole dispatch, even when WM_NCDESTROY drops it from the table.
    return DispatchToGroups(lb, hwnd, msg, wParam, lParam,
                            {ListBoxWindowMessage, ListBoxPointerMessage, ListBoxKeyMessage, ListBoxItemMessage,
                             ListBoxSelectionMessage, ListBoxLayoutMessage});
}

// CS_DBLCLKS is required for WM_LBUTTONDBLCLK to arrive; without it a second press would come as
// another WM_LBUTTONDOWN.
ClassRegistration g_listBox(WC_LISTBOXW, ListBoxProc, CS_DBLCLKS);
ClassRegistration g_comboList(WC_COMBOLBOXW, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS);

} // namespace

void ListAttachCombo(HWND list, HWND combo)
{
    auto lb = Lists().Find(list);
    if (!lb)
        return;
    // The list was created before it knew its combo box, so the height found in WM_CREATE is
    // worked out again below: owner-drawn lists ask the combo box's parent, others measure with
    // the combo box's font.
    lb->combo = combo;
    DWORD style = StyleOf(list);
    if (OwnerDraw(style)) {
        if (style & LBS_OWNERDRAWFIXED)
            Measure(*lb, 0);
    } else {
        HFONT f = ControlFont(combo);
        SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(f), 0);
    }
}

int ListHot(HWND list)
{
    auto lb = Lists().Find(list);
    return lb ? lb->hot : -1;
}

void ListSetHot(HWND list, int index)
{
    auto lb = Lists().Find(list);
    if (!lb)
        return;
    // An index past the end removes the highlight, as -1 does, and Paint then falls back to the
    // real selection.
    if (index >= Count(*lb))
        index = -1;
    lb->hot = index;
    if (index >= 0)
        MakeVisible(*lb, index);
    Redraw(*lb);
}

void ListBeginTracking(HWND list)
{
    // With the capture the dropped list also receives presses outside its window, which the
    // pointer handler needs in order to close it. This does not set `tracking`, which serves drags
    // in a stand-alone list.
    SetCapture(list);
}

} // namespace vl::mfc::ctl
