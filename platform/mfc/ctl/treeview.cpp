// The "SysTreeView32" class: items in a pool linked as a tree, each keeping how many rows
// its children take when it is expanded, so that expanding, collapsing, inserting and
// deleting touch only the item and its ancestors, and painting walks only the rows it
// shows from the top item down. Buttons, lines, check boxes (state images), images,
// selection, full-row select, custom draw, hit tests, item rectangles, scrolling,
// sorting, info tips, drag start, in-place label editing and the TVN_/NM_ notifications.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/ctl/message_groups.h"
#include "mfc/treeview.h"
#include "win/merge_sort.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <vector>

namespace vl::mfc::ctl {

namespace {

// Runs the tree control's window over a pool of items linked by index, with slot 0 as a hidden
// root and kNil ending a link. TreeProc finds the window's Tree and offers messages to five
// groups, which keep links, expansion flags and row counts in step. Changes mark the tree dirty,
// and Flush settles the top item and the scroll bars before scrolling, hit testing or painting
// relies on them. Calls to the parent may change or destroy the tree, so the code after them
// checks alive and looks its item up again by handle.
constexpr uint32_t kNil = 0xFFFFFFFFu;
constexpr uint32_t kRoot = 0;  // the invisible item whose children are the top-level items
// A press turns into a drag once the pointer has moved more than this many pixels on either axis:
// 4 to the side is still a click, 5 is a drag.
constexpr int kDragDistance = 4;
constexpr UINT_PTR kFlushTimer = 0x7E01;
// Started by the release of a click on the caret's label; BeginEdit runs when it fires, unless
// another left press or a loss of focus kills it first.
constexpr UINT_PTR kEditTimer = 0x7E02;
constexpr UINT_PTR kEditId = 1;
constexpr int kTextPad = 2;  // inside the label rectangle, left and right
// Counts the terminating zero, so at most 1023 characters of a label are copied.
constexpr int kInfoTipMax = 1024;

// One item, or the root in slot 0. The links are indices because the vector moves its nodes when
// it grows; for the same reason a Node reference must not be kept across a call that can insert
// items.
struct Node {
    std::wstring text;
    LPARAM param = 0;
    uint32_t parent = kNil, first = kNil, last = kNil, next = kNil, prev = kNil;
    // Upper half of the item's handle. FreeNode raises it, so handles to the slot's former item
    // stop matching when the slot is used again.
    uint32_t gen = 1;
    // Kept up to date while the item is collapsed too, so that expanding has the number ready. An
    // item with three children, one of them expanded over two leaves, has 5 here.
    int rows = 0;  // rows the children take when this item is expanded
    int depth = 0; // 0 for the top-level items
    int image = 0, selImage = 0;
    // TVIS_ bits, with the state image index in bits 12 to 15. TVIS_EXPANDED must change together
    // with the rows of the ancestors, or row numbers and scroll range go wrong.
    UINT state = 0;
    int children = -2;   // cChildren as set; -2: from the real children
    // Not used for callback text, which is measured anew on each call.
    int textWidth = -1;  // measured label text, -1 not yet
    bool used = false;
    // Set when a deleted item has left the tree and waits for its TVN_DELETEITEM. Its handle still
    // resolves in that time, so code that would link to it has to test this flag.
    bool dying = false;
    bool textCallback = false;
};

// The state of one control. Handlers hold it through a shared_ptr, so it outlives a window that is
// destroyed from inside a notification; they then see alive as false and stop.
struct Tree : StateBase {
    std::vector<Node> nodes;
    // Slots given back by FreeNode, already reset; the one freed last is used first.
    std::vector<uint32_t> freeList;
    int count = 0;
    // Selected item, drop target, first row of the page, item under the pointer and item with the
    // insertion mark. DeleteItem has to move or clear each of them before its item goes.
    uint32_t caret = kNil, drop = kNil, top = kNil, hot = kNil, mark = kNil;
    bool markAfter = false;
    int xOffset = 0;
    int indent = 19;
    int itemHeight = 16;
    int explicitHeight = -1;
    // Grows as rows are painted and starts again from 0 with a new font, so rows that have not
    // been painted yet do not count.
    int widest = 0;  // the widest row seen, for the horizontal bar
    HIMAGELIST normal = nullptr, stateList = nullptr;
    // Kept apart from stateList because the Tree destroys this one itself, even after the caller
    // has put another list in its place.
    HIMAGELIST ownState = nullptr;  // made for TVS_CHECKBOXES
    // CLR_NONE in bk and text, and CLR_DEFAULT in line and markColor, mean the system colour,
    // which is looked up at each paint.
    COLORREF bk = CLR_NONE, text = CLR_NONE, line = CLR_DEFAULT, markColor = CLR_DEFAULT;
    UINT scrollTime = 50;
    HWND tips = nullptr;
    // Tells WM_DESTROY whether to destroy the tip window. TVM_SETTOOLTIPS clears it, as a window
    // supplied by the caller stays the caller's.
    bool ownTips = false;
    HWND edit = nullptr;
    uint32_t editing = kNil;
    // Keeps EndEdit from running inside itself, since the notification it sends can lead back to
    // it.
    bool endingEdit = false;
    bool focused = false;
    bool dirty = false;       // the scroll bars wait for an update
    bool flushTimer = false;
    bool invalidAll = false;  // the whole client waits for a paint
    // A press followed with the capture until it turns into a drag or a click.
    bool pressing = false;
    bool pressRight = false;
    uint32_t pressItem = kNil;
    POINT pressAt{0, 0};
    // Set by a press on the label of the item that already was the caret, so a first click selects
    // and a later one edits.
    bool editOnRelease = false;
    bool menuTaken = false;  // NM_RCLICK answered: no WM_CONTEXTMENU for that click
    HFONT boldFont = nullptr;
    HFONT boldOf = nullptr;
    // Holds the tip's text beyond the return of TipText, because the tip control is given a
    // pointer into it.
    std::vector<wchar_t> tipBuffer;

    Tree()
    {
        // Slot 0 becomes the root. Its depth of -1 makes the parent depth + 1 of Insert come out
        // as 0 for the top-level items.
        nodes.emplace_back();
        nodes[0].used = true;
        nodes[0].state = TVIS_EXPANDED;
        nodes[0].depth = -1;
    }
    ~Tree()
    {
        if (ownState)
            ImageList_Destroy(ownState);
        if (boldFont)
            DeleteObject(boldFont);
    }
};

StateTable<Tree>& Trees()
{
    // Made on first use and never deleted, so that windows still around at process exit do not
    // find a destroyed table.
    static auto* t = new StateTable<Tree>();
    return *t;
}

DWORD StyleOf(HWND hwnd)
{
    return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

// --- handles and walks ----------------------------------------------------------------------------

HTREEITEM HandleOf(const Tree& t, uint32_t i)
{
    if (i == kNil || i == kRoot)
        return nullptr;
    // The generation goes above and the index below: slot 5 in generation 2 gives
    // 0x0000000200000005. The cast relies on 64-bit pointers.
    return reinterpret_cast<HTREEITEM>((uint64_t(t.nodes[i].gen) << 32) | i);
}

// The item of a handle; kNil for a null, stale or foreign one.
uint32_t IndexOf(const Tree& t, HTREEITEM h)
{
    auto v = reinterpret_cast<uint64_t>(h);
    auto i = uint32_t(v);
    auto gen = uint32_t(v >> 32);
    // Special values such as TVI_ROOT and TVI_LAST have lower halves far above the slot limit in
    // NewNode, so they fail the size test just as stale handles fail the generation test.
    if (!h || i == kRoot || i >= t.nodes.size() || !t.nodes[i].used || t.nodes[i].gen != gen)
        return kNil;
    return i;
}

// The parent a message names: null and TVI_ROOT are the root.
uint32_t ParentOf(const Tree& t, HTREEITEM h)
{
    if (!h || h == TVI_ROOT)
        return kRoot;
    return IndexOf(t, h);
}

bool Expanded(const Node& n)
{
    return n.state & TVIS_EXPANDED;
}

// Rows the item takes together with what shows beneath it: with rows at 5 this is 6 when expanded
// and 1 when collapsed. Whether its own ancestors are open plays no part.
int Span(const Node& n)
{
    return 1 + (Expanded(n) ? n.rows : 0);
}

bool HasChildren(const Node& n)
{
    // A value set by the caller outranks the real links, so an item can show a button before its
    // children have been inserted.
    if (n.children == -2)
        return n.first != kNil;
    return n.children != 0;
}

// Rows of item i's children changed by delta: the ancestors that show them follow.
void AddRows(Tree& t, uint32_t i, int delta)
{
    // The climb ends after the first collapsed ancestor, because its own span stays 1 for those
    // above it. A child added under a collapsed item raises that item's rows and nothing higher.
    while (i != kNil) {
        t.nodes[i].rows += delta;
        if (i == kRoot || !Expanded(t.nodes[i]))
            break;
        i = t.nodes[i].parent;
    }
}

bool IsVisible(const Tree& t, uint32_t i)
{
    if (i == kNil || i == kRoot)
        return false;
    // Visible means that the ancestors are expanded; the row may still be scrolled off the page.
    // The walk stops at the root, so i must be linked under it.
    for (uint32_t p = t.nodes[i].parent; p != kRoot; p = t.nodes[p].parent)
        if (!Expanded(t.nodes[p]))
            return false;
    return true;
}

// Whether i is `root` or lies under it.
bool IsInside(const Tree& t, uint32_t i, uint32_t root)
{
    for (; i != kNil; i = t.nodes[i].parent)
        if (i == root)
            return true;
    return false;
}

uint32_t NextVisible(const Tree& t, uint32_t i)
{
    // Goes into the children when they show, else to the next sibling of the item or of its
    // nearest ancestor that has one. Climbing as far as the root means that i was the last row.
    const Node& n = t.nodes[i];
    if (Expanded(n) && n.first != kNil)
        return n.first;
    for (;;) {
        if (i == kRoot)
            return kNil;
        if (t.nodes[i].next != kNil)
            return t.nodes[i].next;
        i = t.nodes[i].parent;
    }
}

// The next visible row after i and everything under it.
uint32_t NextAfterSubtree(const Tree& t, uint32_t i)
{
    // The children are passed over even when the item is expanded, so DeleteItem can find the row
    // that takes the place of a whole branch.
    for (;;) {
        if (i == kRoot || i == kNil)
            return kNil;
        if (t.nodes[i].next != kNil)
            return t.nodes[i].next;
        i = t.nodes[i].parent;
    }
}

uint32_t PrevVisible(const Tree& t, uint32_t i)
{
    // The reverse of NextVisible: above a first child comes its parent, above another item the
    // deepest open last descendant of the sibling before it.
    const Node& n = t.nodes[i];
    if (n.prev == kNil)
        return n.parent == kRoot ? kNil : n.parent;
    uint32_t p = n.prev;
    while (Expanded(t.nodes[p]) && t.nodes[p].last != kNil)
        p = t.nodes[p].last;
    return p;
}

uint32_t LastVisible(const Tree& t)
{
    uint32_t p = t.nodes[kRoot].last;
    while (p != kNil && Expanded(t.nodes[p]) && t.nodes[p].last != kNil)
        p = t.nodes[p].last;
    return p;
}

// The row of a visible item counted from the first item.
int RowOf(const Tree& t, uint32_t i)
{
    // Adds the spans of the earlier siblings on each level, and one row for each ancestor. With A
    // open over two leaves and B open over B1, B1 counts 1 for B and 3 for A, which makes row 4.
    int row = 0;
    for (uint32_t c = i; c != kRoot; c = t.nodes[c].parent) {
        for (uint32_t s = t.nodes[c].prev; s != kNil; s = t.nodes[s].prev)
            row += Span(t.nodes[s]);
        if (t.nodes[c].parent != kRoot)
            ++row;
    }
    return row;
}

uint32_t ItemAtRow(const Tree& t, int row)
{
    if (row < 0)
        return kNil;
    // Skips whole branches by their span and goes down only into the one that holds the row. Row 4
    // over A with span 3 and B with span 2 becomes 1 after A, then 0 inside B, which is B's first
    // child.
    uint32_t p = kRoot;
    for (;;) {
        uint32_t c = t.nodes[p].first;
        for (; c != kNil; c = t.nodes[c].next) {
            if (row == 0)
                return c;
            int span = Span(t.nodes[c]);
            if (row < span) {
                row -= 1;
                p = c;
                break;
            }
            row -= span;
        }
        if (c == kNil)
            return kNil;
    }
}

int TotalRows(const Tree& t)
{
    return t.nodes[kRoot].rows;
}

// --- geometry ----------------------------------------------------------------------------------------

int PageRows(const Tree& t);

// The row of a visible item counted from the top item. Rows on the page (what painting asks
// for, row after row) are found by walking down from the top item, so the answer does not
// grow with the number of items above them; others are counted from the first item.
int RowFromTop(const Tree& t, uint32_t i)
{
    // Without a top item there is nothing to count from, and the absolute row stands in.
    if (t.top == kNil)
        return RowOf(t, i);
    uint32_t k = t.top;
    // The extra step covers the partly shown row at the bottom, as PageRows counts whole rows. An
    // item above the top is not met here and gets a negative row from the difference below.
    for (int n = 0, page = PageRows(t) + 1; n <= page && k != kNil; ++n, k = NextVisible(t, k))
        if (k == i)
            return n;
    return RowOf(t, i) - RowOf(t, t.top);
}

RECT Client(const Tree& t)
{
    RECT c;
    GetClientRect(t.hwnd, &c);
    return c;
}

int PageRows(const Tree& t)
{
    RECT c = Client(t);
    // Whole rows: a client 100 pixels high with rows of 16 gives 6. The divisor is held at 1 or
    // more so that a zero height cannot divide.
    return std::max(0, int(c.bottom / std::max(1, t.itemHeight)));
}

bool RootLines(DWORD style)
{
    // TVS_LINESATROOT gives the top-level items a column of their own only if there are lines or
    // buttons to draw in it.
    return (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
}

SIZE ImageSize(HIMAGELIST list)
{
    int cx = 0, cy = 0;
    if (list && !ImageList_GetIconSize(list, &cx, &cy))
        cx = cy = 0;
    return SIZE{cx, cy};
}

int StateIndex(const Node& n)
{
    // Four bits, so 0 to 15, where 0 means that the item has no state image.
    return int((n.state & TVIS_STATEIMAGEMASK) >> 12);
}

HFONT BoldFont(Tree& t, HFONT base)
{
    // One bold font is cached along with the font it was derived from, and another base font
    // replaces it. The result belongs to the Tree, so callers must not delete it.
    if (t.boldFont && t.boldOf == base)
        return t.boldFont;
    if (t.boldFont)
        DeleteObject(t.boldFont);
    LOGFONTW lf{};
    GetObjectW(base, sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    t.boldFont = CreateFontIndirectW(&lf);
    t.boldOf = base;
    return t.boldFont;
}

// The label text, from the parent when the item's text is a callback.
std::wstring TextOf(const std::shared_ptr<Tree>& tp, uint32_t i)
{
    Tree& t = *tp;
    if (!t.nodes[i].textCallback)
        return t.nodes[i].text;
    // The parent may fill this buffer or point pszText at a string of its own, so the answer is
    // read back through pszText and not from buf.
    std::vector<wchar_t> buf(260, 0);
    NMTVDISPINFOW di{};
    di.item.mask = TVIF_TEXT;
    di.item.hItem = HandleOf(t, i);
    di.item.state = t.nodes[i].state;
    di.item.lParam = t.nodes[i].param;
    di.item.pszText = buf.data();
    di.item.cchTextMax = int(buf.size());
    HTREEITEM h = di.item.hItem;
    NotifyParent(t.hwnd, &di.hdr, TVN_GETDISPINFOW);
    // The parent can delete the item or destroy the window while it answers. The empty string does
    // not tell the caller so; it has to make the same check with a handle taken before the call.
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return {};
    std::wstring s = di.item.pszText ? std::wstring(di.item.pszText) : std::wstring();
    // With TVIF_DI_SETITEM the parent asks for its answer to be kept, and later calls no longer
    // need it.
    if (di.item.mask & TVIF_DI_SETITEM) {
        t.nodes[i].text = s;
        t.nodes[i].textCallback = false;
    }
    return s;
}

int TextWidth(const std::shared_ptr<Tree>& tp, uint32_t i, HDC hdc)
{
    Tree& t = *tp;
    // The width, without padding, stays valid until the text, the bold state or the font changes;
    // the code that changes them sets it back to -1.
    if (t.nodes[i].textWidth >= 0 && !t.nodes[i].textCallback)
        return t.nodes[i].textWidth;
    HTREEITEM h = HandleOf(t, i);
    std::wstring s = TextOf(tp, i);
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return 0;
    HDC dc = hdc ? hdc : GetDC(t.hwnd);
    HFONT base = ControlFont(t.hwnd);
    HGDIOBJ old = SelectObject(dc, (t.nodes[i].state & TVIS_BOLD) ? BoldFont(t, base) : base);
    SIZE sz{0, 0};
    GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &sz);
    SelectObject(dc, old);
    if (!hdc)
        ReleaseDC(t.hwnd, dc);
    t.nodes[i].textWidth = int(sz.cx);
    return int(sz.cx);
}

// Horizontal positions in client coordinates, with the scroll offset already taken off. Painting,
// hit testing, editing and tips share them, so what is clicked matches what is drawn.
struct RowLayout {
    int level = 0;       // indent columns before the item's pictures
    int buttonX = 0;     // centre of the item's own column (level >= 1)
    int stateLeft = -1;  // -1: no state image
    int imageLeft = -1;  // -1: no image
    int labelLeft = 0;
    int labelRight = 0;
};

RowLayout Layout(const std::shared_ptr<Tree>& tp, uint32_t i, HDC hdc)
{
    Tree& t = *tp;
    DWORD style = StyleOf(t.hwnd);
    RowLayout l;
    // At depth 1 with root lines the level is 2; with an indent of 19 and no scrolling x is 38 and
    // the button's centre 28. A 16-pixel image then puts the label at 54, and a text 30 wide ends
    // it at 88, padding included.
    l.level = t.nodes[i].depth + (RootLines(style) ? 1 : 0);
    int x = -t.xOffset + l.level * t.indent;
    l.buttonX = x - t.indent + t.indent / 2;
    if (t.stateList && StateIndex(t.nodes[i]) > 0) {
        l.stateLeft = x;
        x += ImageSize(t.stateList).cx;
    }
    if (t.normal) {
        l.imageLeft = x;
        x += ImageSize(t.normal).cx;
    }
    l.labelLeft = x;
    l.labelRight = x + TextWidth(tp, i, hdc) + 2 * kTextPad;
    return l;
}

// --- redraw and scrolling -------------------------------------------------------------------------------

void InvalidateAll(Tree& t)
{
    // While a full repaint is pending, further calls cost nothing and InvalidateItem skips its
    // walk. Paint clears the flag; code whose invalidation may have been lost must clear it first,
    // as WM_SETREDRAW does.
    if (t.invalidAll)
        return;
    t.invalidAll = true;
    InvalidateRect(t.hwnd, nullptr, TRUE);
}

// The row's rectangle when it is on the page (from the top item down).
bool RowRect(const Tree& t, uint32_t i, RECT& r)
{
    if (!IsVisible(t, i) || t.top == kNil)
        return false;
    RECT c = Client(t);
    int y = 0;
    // Walks one page at most, so an item above the top or below the client gives false even though
    // it is visible in the sense of IsVisible.
    for (uint32_t k = t.top; k != kNil && y < c.bottom; k = NextVisible(t, k), y += t.itemHeight)
        if (k == i) {
            r = RECT{0, y, c.right, y + t.itemHeight};
            return true;
        }
    return false;
}

void InvalidateItem(Tree& t, uint32_t i)
{
    RECT r;
    if (!t.invalidAll && i != kNil && RowRect(t, i, r))
        InvalidateRect(t.hwnd, &r, TRUE);
}

void MarkDirty(Tree& t)
{
    // A run of changes shares one Flush: the timer is started once and fires after the message at
    // hand is done. Code that needs exact rows before then calls Flush itself.
    t.dirty = true;
    if (!t.flushTimer && t.hwnd) {
        t.flushTimer = true;
        SetTimer(t.hwnd, kFlushTimer, 0, nullptr);
    }
}

// A top item that is gone or hidden under a collapsed ancestor gives way to the nearest
// visible one.
void FixTop(Tree& t)
{
    if (t.top != kNil && t.nodes[t.top].used && !t.nodes[t.top].dying && IsVisible(t, t.top))
        return;
    if (t.top != kNil && t.nodes[t.top].used) {
        uint32_t shown = t.top;
        // The climb goes on after a find, so the outermost collapsed ancestor wins; one further in
        // would itself be hidden.
        for (uint32_t p = t.nodes[t.top].parent; p != kRoot; p = t.nodes[p].parent)
            if (!Expanded(t.nodes[p]))
                shown = p;
        t.top = shown;
        return;
    }
    t.top = t.nodes[kRoot].first;
}

// Brings the scroll bars and the top item in line with the rows.
void Flush(Tree& t)
{
    // A direct call makes the pending timer needless.
    if (t.flushTimer) {
        t.flushTimer = false;
        KillTimer(t.hwnd, kFlushTimer);
    }
    if (!t.dirty)
        return;
    // Cleared before the work, because a scroll bar that comes or goes resizes the client, and
    // WM_SIZE leads back into this function.
    t.dirty = false;
    FixTop(t);
    DWORD style = StyleOf(t.hwnd);
    int total = TotalRows(t);
    int page = PageRows(t);
    int topRow = t.top == kNil ? 0 : RowOf(t, t.top);
    // Keeps the page filled to the end: 20 rows on a page of 8 allow a top row of up to 12. A page
    // of less than one row counts as 1.
    int maxTop = std::max(0, total - std::max(page, 1));
    if (topRow > maxTop) {
        topRow = maxTop;
        t.top = ItemAtRow(t, topRow);
        InvalidateAll(t);
    }
    DWORD before = style;
    if (!(style & TVS_NOSCROLL)) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // The range is inclusive, so its end is the index of the last row. The bar hides by itself
        // when the page covers the range.
        si.nMax = std::max(0, total - 1);
        si.nPage = UINT(page);
        si.nPos = topRow;
        SetScrollInfo(t.hwnd, SB_VERT, &si, TRUE);
        if (!t.alive)
            return;
        if (!(style & TVS_NOHSCROLL)) {
            RECT c = Client(t);
            si.nMax = std::max(0, t.widest - 1);
            si.nPage = UINT(std::max<LONG>(c.right, 0));
            si.nPos = t.xOffset;
            SetScrollInfo(t.hwnd, SB_HORZ, &si, TRUE);
            if (!t.alive)
                return;
        }
    }
    // SetScrollInfo turns these style bits on and off itself, so comparing them shows whether a
    // bar changed.
    if ((StyleOf(t.hwnd) ^ before) & (WS_VSCROLL | WS_HSCROLL)) {
        // A bar came or went: the client changed and is painted whole, frame included.
        t.invalidAll = false;
        RedrawWindow(t.hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
        t.invalidAll = true;
        RECT c = Client(t);
        // The client may have grown along with the change, which lowers the furthest offset.
        if (t.xOffset > std::max(0, t.widest - int(c.right)))
            t.xOffset = std::max(0, t.widest - int(c.right));
    }
}

void SetTopRow(Tree& t, int row)
{
    // Pending changes are settled first, so the row is clamped against current counts. Callers may
    // pass a row out of range, as SB_BOTTOM does with the total.
    Flush(t);
    int maxTop = std::max(0, TotalRows(t) - std::max(PageRows(t), 1));
    row = std::clamp(row, 0, maxTop);
    uint32_t top = ItemAtRow(t, row);
    if (top == t.top)
        return;
    t.top = top;
    InvalidateAll(t);
    if (!(StyleOf(t.hwnd) & TVS_NOSCROLL))
        SetScrollPos(t.hwnd, SB_VERT, row, TRUE);
}

void SetXOffset(Tree& t, int x)
{
    RECT c = Client(t);
    // With the widest row at 500 and a client 300 wide, the offset runs from 0 to 200.
    x = std::clamp(x, 0, std::max(0, t.widest - int(c.right)));
    if (x == t.xOffset)
        return;
    t.xOffset = x;
    InvalidateAll(t);
    SetScrollPos(t.hwnd, SB_HORZ, x, TRUE);
}

// Scrolls the least that shows row i whole.
void ScrollToShow(Tree& t, uint32_t i)
{
    Flush(t);
    if (!IsVisible(t, i))
        return;
    int row = RowOf(t, i);
    int topRow = t.top == kNil ? 0 : RowOf(t, t.top);
    int page = std::max(1, PageRows(t));
    // With top row 10 and 8 rows to the page, row 9 becomes the new top, while row 18 becomes the
    // last whole row by scrolling to 11.
    if (row < topRow)
        SetTopRow(t, row);
    else if (row >= topRow + page)
        SetTopRow(t, row - page + 1);
}

// --- notifications -----------------------------------------------------------------------------------

void FillItem(const Tree& t, uint32_t i, TVITEMW& it)
{
    // For kNil the item stays zeroed, which is how the parent sees that there is no old or no new
    // item.
    it = TVITEMW{};
    if (i == kNil || i == kRoot)
        return;
    const Node& n = t.nodes[i];
    it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_TEXT | TVIF_CHILDREN;
    it.hItem = HandleOf(t, i);
    it.state = n.state;
    it.stateMask = 0xFFFFu;
    it.lParam = n.param;
    it.iImage = n.image;
    it.iSelectedImage = n.selImage;
    it.cChildren = HasChildren(n) ? 1 : 0;
    // Points into the node's own string, so the parent can use it only until the item changes or
    // goes.
    it.pszText = n.textCallback ? LPSTR_TEXTCALLBACKW : const_cast<LPWSTR>(n.text.c_str());
}

// The parent's answer comes back to the caller. Non-zero refuses the change for TVN_SELCHANGING
// and TVN_ITEMEXPANDING; the other callers do not use it.
LRESULT NotifyTree(Tree& t, UINT code, UINT action, uint32_t oldItem, uint32_t newItem, POINT pt = POINT{0, 0})
{
    NMTREEVIEWW nm{};
    nm.action = action;
    FillItem(t, oldItem, nm.itemOld);
    FillItem(t, newItem, nm.itemNew);
    nm.ptDrag = pt;
    return NotifyParent(t.hwnd, &nm.hdr, code);
}

LRESULT NotifySimple(Tree& t, UINT code)
{
    NMHDR hdr;
    return NotifyParent(t.hwnd, &hdr, code);
}

// --- selection, expansion, deletion ------------------------------------------------------------------------

bool Expand(const std::shared_ptr<Tree>& tp, uint32_t i, UINT code, bool byUser);

// The caret moves to i (kNil: none) with TVN_SELCHANGING / TVN_SELCHANGED; false when
// refused or when the tree or the item went away meanwhile.
bool Select(const std::shared_ptr<Tree>& tp, uint32_t i, UINT cause)
{
    Tree& t = *tp;
    // Choosing the caret again sends no notifications and just scrolls it into view.
    if (i == t.caret) {
        if (i != kNil)
            ScrollToShow(t, i);
        return true;
    }
    // Handles are taken before the parent is asked, because an index may belong to another item by
    // the time the call returns.
    HTREEITEM hNew = HandleOf(t, i);
    HTREEITEM hOld = HandleOf(t, t.caret);
    if (NotifyTree(t, TVN_SELCHANGINGW, cause, t.caret, i))
        return false;
    if (!t.alive)
        return false;
    uint32_t oldItem = IndexOf(t, hOld);
    i = IndexOf(t, hNew);
    if (hNew && i == kNil)
        return false;
    if (oldItem != kNil) {
        t.nodes[oldItem].state &= ~TVIS_SELECTED;
        InvalidateItem(t, oldItem);
    }
    // The caret and its TVIS_SELECTED bit change together here, which is why ApplyItem leaves that
    // bit alone.
    t.caret = i;
    if (i != kNil) {
        t.nodes[i].state |= TVIS_SELECTED;
        // The new caret shows: its collapsed ancestors open.
        std::vector<HTREEITEM> closed;
        for (uint32_t p = t.nodes[i].parent; p != kRoot; p = t.nodes[p].parent)
            if (!Expanded(t.nodes[p]))
                closed.push_back(HandleOf(t, p));
        // Opened from the outermost inwards. Each handle is looked up again, since Expand notifies
        // the parent, which may delete some of the others.
        for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
            uint32_t p = IndexOf(t, *it);
            if (p != kNil)
                Expand(tp, p, TVE_EXPAND, false);
            if (!t.alive)
                return false;
        }
        // The item itself may have gone while its ancestors opened.
        i = IndexOf(t, hNew);
        if (i == kNil)
            return false;
        ScrollToShow(t, i);
        InvalidateItem(t, i);
    }
    NotifyTree(t, TVN_SELCHANGEDW, cause, IndexOf(t, hOld), i);
    return t.alive;
}

void EndEdit(const std::shared_ptr<Tree>& tp, bool cancel);
void DeleteChildren(const std::shared_ptr<Tree>& tp, uint32_t i);

// Opens or closes i as the TVE_ code asks. True means the item already was as wanted or the change
// went through; false covers a refusal and an item without children to open. byUser makes the
// notifications unconditional and scrolls to the new rows.
bool Expand(const std::shared_ptr<Tree>& tp, uint32_t i, UINT code, bool byUser)
{
    Tree& t = *tp;
    if (i == kNil || i == kRoot)
        return false;
    // TVE_TOGGLE is TVE_COLLAPSE and TVE_EXPAND together, so it also serves as the mask that
    // strips flags such as TVE_COLLAPSERESET.
    UINT action = code & TVE_TOGGLE;
    if (action == TVE_TOGGLE)
        action = Expanded(t.nodes[i]) ? TVE_COLLAPSE : TVE_EXPAND;
    if (action == 0)
        return false;
    bool expand = action == TVE_EXPAND;
    // A reset goes ahead on an item that is already collapsed, because its children still have to
    // be deleted.
    bool reset = !expand && (code & TVE_COLLAPSERESET);
    if (expand == Expanded(t.nodes[i]) && !reset)
        return true;
    if (!HasChildren(t.nodes[i]) && !reset)
        return false;
    // Programmatic expansion tells the parent only until the item has been expanded once.
    bool notify = byUser || !(t.nodes[i].state & TVIS_EXPANDEDONCE) || reset;
    HTREEITEM h = HandleOf(t, i);
    if (notify) {
        LRESULT refused = NotifyTree(t, TVN_ITEMEXPANDINGW, action, kNil, i);
        if (!t.alive || (i = IndexOf(t, h)) == kNil || refused)
            return false;
        // The parent may have expanded or collapsed the item itself while it was asked. Going on
        // would add or take away the rows a second time.
        if (expand == Expanded(t.nodes[i]) && !reset)
            return true;
    }
    Node& n = t.nodes[i];
    if (expand) {
        n.state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        AddRows(t, n.parent, n.rows);
    } else {
        if (Expanded(n)) {
            AddRows(t, n.parent, -n.rows);
            n.state &= ~TVIS_EXPANDED;
        }
        // A top item hidden by the collapse gives way to the collapsed item, whose row is the
        // closest one above it that still shows.
        if (t.top != kNil && t.top != i && IsInside(t, t.top, i))
            t.top = i;
        if (t.editing != kNil && t.editing != i && IsInside(t, t.editing, i))
            EndEdit(tp, true);
        if (!t.alive || (i = IndexOf(t, h)) == kNil)
            return false;
        // The caret should not stay on a hidden row, so it moves to the collapsed item with the
        // usual notifications, unless the parent refuses.
        if (t.caret != kNil && t.caret != i && IsInside(t, t.caret, i)) {
            Select(tp, i, TVC_UNKNOWN);
            if (!t.alive || (i = IndexOf(t, h)) == kNil)
                return false;
        }
        if (reset) {
            // The item is closed by now, so these deletions lower its own rows and leave the
            // ancestors alone, which have already given them up.
            DeleteChildren(tp, i);
            if (!t.alive || (i = IndexOf(t, h)) == kNil)
                return false;
            // With this forgotten, the next expansion by message notifies the parent again, which
            // can then fill in the children anew.
            t.nodes[i].state &= ~TVIS_EXPANDEDONCE;
        }
    }
    InvalidateAll(t);
    MarkDirty(t);
    if (notify) {
        NotifyTree(t, TVN_ITEMEXPANDEDW, action, kNil, i);
        if (!t.alive)
            return false;
    }
    // A user's expansion shows as many of the new rows as fit, the item staying in view.
    if (expand && byUser && (i = IndexOf(t, h)) != kNil && t.nodes[i].last != kNil) {
        Flush(t);
        int row = RowOf(t, i);
        int topRow = t.top == kNil ? 0 : RowOf(t, t.top);
        int page = std::max(1, PageRows(t));
        int lastRow = row + t.nodes[i].rows;
        // With the item on row 5, three children, top row 0 and a page of 8, the last child is on
        // row 8 and the top moves to 1. With 20 children the limit of 18 is above 5, so the item
        // itself becomes the top.
        if (lastRow >= topRow + page)
            SetTopRow(t, std::min(row, lastRow - page + 1));
    }
    return true;
}

void FreeNode(Tree& t, uint32_t i)
{
    Node& n = t.nodes[i];
    // The generation outlives the reset, one higher and passing over 0 when it wraps; all else
    // goes back to the defaults, used included.
    uint32_t gen = n.gen + 1;
    n = Node{};
    n.gen = gen == 0 ? 1 : gen;
    t.freeList.push_back(i);
}

// Takes i out of its parent's children; the rows above follow.
void Unlink(Tree& t, uint32_t i)
{
    Node& n = t.nodes[i];
    Node& p = t.nodes[n.parent];
    // Done before the links change and while the item's state is still the one its ancestors
    // counted. The parent index stays set afterwards.
    AddRows(t, n.parent, -Span(n));
    if (n.prev != kNil)
        t.nodes[n.prev].next = n.next;
    else
        p.first = n.next;
    if (n.next != kNil)
        t.nodes[n.next].prev = n.prev;
    else
        p.last = n.prev;
    n.next = n.prev = kNil;
}

// Deletes i and everything under it (i = kRoot: every item). Each item's TVN_DELETEITEM
// goes out after the item left the tree, children first; an item already on its way out
// is not deleted twice, so the parent may delete anything from inside the notification.
bool DeleteItem(const std::shared_ptr<Tree>& tp, uint32_t i)
{
    Tree& t = *tp;
    if (i == kNil || t.nodes[i].dying)
        return i != kNil;
    std::vector<uint32_t> doomed;
    // Post-order: children before their parent.
    {
        // An explicit stack keeps a very deep tree from exhausting the thread's own. Children are
        // pushed from last to first, so they come off in their order on screen.
        std::vector<std::pair<uint32_t, bool>> stack{{i, false}};
        while (!stack.empty()) {
            auto [k, opened] = stack.back();
            stack.pop_back();
            if (opened || t.nodes[k].first == kNil) {
                if (k != kRoot)
                    doomed.push_back(k);
                continue;
            }
            stack.push_back({k, true});
            for (uint32_t c = t.nodes[k].last; c != kNil; c = t.nodes[c].prev)
                if (!t.nodes[c].dying)
                    stack.push_back({c, false});
        }
    }
    if (doomed.empty())
        return true;
    auto inside = [&](uint32_t k) { return k != kNil && IsInside(t, k, i) && (i != kRoot || k != kRoot); };
    // What the caret and the top item move to once these are gone.
    uint32_t newCaret = kNil;
    bool caretGone = inside(t.caret);
    if (caretGone && i != kRoot) {
        const Node& n = t.nodes[i];
        // The selection passes to the next sibling, else to the one before, else to the parent:
        // deleting B out of A, B and C selects C.
        newCaret = n.next != kNil ? n.next : n.prev != kNil ? n.prev : (n.parent != kRoot ? n.parent : kNil);
    }
    if (inside(t.top)) {
        uint32_t after = i == kRoot ? kNil : NextAfterSubtree(t, i);
        // Worked out while the branch is still linked. If no row follows it, the row above takes
        // over.
        t.top = after != kNil ? after : (i == kRoot ? kNil : PrevVisible(t, i));
    }
    // Label editing ends before the item is unlinked, so the notification it sends still names an
    // item in the tree.
    if (inside(t.editing))
        EndEdit(tp, true);
    if (!t.alive)
        return false;
    if (inside(t.drop))
        t.drop = kNil;
    if (inside(t.hot))
        t.hot = kNil;
    if (inside(t.mark))
        t.mark = kNil;
    if (inside(t.pressItem)) {
        t.pressItem = kNil;
        t.pressing = false;
    }
    // With the caret cleared first, the Select at the end starts from no item and not from a slot
    // that has been freed.
    if (caretGone)
        t.caret = kNil;
    // Kept as a handle because the parent may delete this item as well before it can be selected.
    HTREEITEM hNewCaret = HandleOf(t, newCaret);
    // Out of the tree first, so that walks during the notifications never meet them.
    if (i == kRoot) {
        for (uint32_t c = t.nodes[kRoot].first; c != kNil;) {
            uint32_t next = t.nodes[c].next;
            Unlink(t, c);
            t.nodes[c].parent = kNil;
            c = next;
        }
    } else {
        Unlink(t, i);
    }
    for (uint32_t k : doomed)
        t.nodes[k].dying = true;
    InvalidateAll(t);
    MarkDirty(t);
    for (uint32_t k : doomed) {
        NMTREEVIEWW nm{};
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.hItem = HandleOf(t, k);
        nm.itemOld.lParam = t.nodes[k].param;
        NotifyParent(t.hwnd, &nm.hdr, TVN_DELETEITEMW);
        if (!t.alive)
            return false;
        // Freed after its notification, so the slot cannot go to a new item while the parent still
        // works with the old handle.
        FreeNode(t, k);
        --t.count;
    }
    if (caretGone) {
        uint32_t c = IndexOf(t, hNewCaret);
        if (c != kNil)
            Select(tp, c, TVC_UNKNOWN);
    }
    return t.alive;
}

void DeleteChildren(const std::shared_ptr<Tree>& tp, uint32_t i)
{
    Tree& t = *tp;
    HTREEITEM h = HandleOf(t, i);
    // The first child is read afresh after each deletion, because the parent may have added or
    // deleted others meanwhile.
    while (t.alive && (i = IndexOf(t, h)) != kNil) {
        uint32_t c = t.nodes[i].first;
        if (c == kNil)
            break;
        DeleteItem(tp, c);
    }
}

int CompareText(const std::wstring& a, const std::wstring& b)
{
    // Compares lower-cased characters by code value, not by the user's collation rules. A text
    // that is the start of another comes first: "file" goes before "File2".
    size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        auto x = std::towlower(wint_t(a[k])), y = std::towlower(wint_t(b[k]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// --- insertion and item data --------------------------------------------------------------------------------

uint32_t NewNode(Tree& t)
{
    // Growing the pool may move the whole vector, so callers take their Node references after this
    // call. Reused slots were reset by FreeNode, and it is up to the caller to set used.
    if (!t.freeList.empty()) {
        uint32_t i = t.freeList.back();
        t.freeList.pop_back();
        return i;
    }
    if (t.nodes.size() >= 0x7FFFFFF0u)
        return kNil;
    t.nodes.emplace_back();
    return uint32_t(t.nodes.size() - 1);
}

void ApplyItem(Tree& t, uint32_t i, const TVITEMW& it, bool inserting)
{
    Node& n = t.nodes[i];
    UINT mask = it.mask;
    if (mask & TVIF_TEXT) {
        n.textCallback = it.pszText == LPSTR_TEXTCALLBACKW;
        // Callback text and a null pointer are both held as an empty string; textCallback tells
        // them apart.
        n.text = n.textCallback || !it.pszText ? std::wstring() : std::wstring(it.pszText);
        n.textWidth = -1;
    }
    if (mask & TVIF_IMAGE)
        n.image = it.iImage;
    if (mask & TVIF_SELECTEDIMAGE)
        n.selImage = it.iSelectedImage;
    if (mask & TVIF_PARAM)
        n.param = it.lParam;
    if (mask & TVIF_CHILDREN)
        n.children = it.cChildren;
    if (mask & TVIF_STATE) {
        // Selection, the caret and expansion go through their own roads.
        UINT keep = TVIS_SELECTED | (inserting ? 0u : UINT(TVIS_EXPANDED));
        // Expansion may be set at insertion, when the item has no rows yet. Later it is masked
        // out, because the ancestors' counts have to move with it, which TVM_SETITEM sees to.
        // Selection belongs to Select.
        UINT m = it.stateMask & ~keep;
        UINT old = n.state;
        n.state = (n.state & ~m) | (it.state & m);
        if ((old ^ n.state) & TVIS_BOLD)
            n.textWidth = -1;
    }
}

uint32_t Insert(const std::shared_ptr<Tree>& tp, const TVINSERTSTRUCTW& is)
{
    Tree& t = *tp;
    uint32_t parent = ParentOf(t, is.hParent);
    // A parent on its way out takes no new children, as they would be left hanging under a freed
    // slot.
    if (parent == kNil || (parent != kRoot && t.nodes[parent].dying))
        return kNil;
    uint32_t i = NewNode(t);
    if (i == kNil)
        return kNil;
    // These references are taken after NewNode, and no notification goes out below, so they stay
    // valid to the end.
    Node& n = t.nodes[i];
    n.used = true;
    n.parent = parent;
    // Fixed at insertion; the parent has to have its own depth by then.
    n.depth = t.nodes[parent].depth + 1;
    ApplyItem(t, i, is.item, true);
    if ((StyleOf(t.hwnd) & TVS_CHECKBOXES) && !(n.state & TVIS_STATEIMAGEMASK))
        n.state |= INDEXTOSTATEIMAGEMASK(1);
    // Where among the siblings.
    uint32_t after = kNil;  // kNil: first
    HTREEITEM where = is.hInsertAfter;
    Node& p = t.nodes[parent];
    if (where == TVI_FIRST) {
        after = kNil;
    } else if (where == TVI_SORT) {
        after = kNil;
        // Goes past the siblings that sort before or equal to the new text, so "banana" lands
        // after "Banana" and before "cherry". A sibling with callback text ends the search, since
        // its text is not held here.
        for (uint32_t c = p.first; c != kNil; c = t.nodes[c].next) {
            if (t.nodes[c].textCallback || CompareText(t.nodes[c].text, n.text) > 0)
                break;
            after = c;
        }
    } else {
        // A handle that is unknown, on its way out or under another parent puts the item last.
        uint32_t s = where == TVI_LAST ? kNil : IndexOf(t, where);
        after = (s != kNil && t.nodes[s].parent == parent && !t.nodes[s].dying) ? s : p.last;
    }
    bool wasParent = p.first != kNil;
    n.prev = after;
    n.next = after == kNil ? p.first : t.nodes[after].next;
    if (n.prev != kNil)
        t.nodes[n.prev].next = i;
    else
        p.first = i;
    if (n.next != kNil)
        t.nodes[n.next].prev = i;
    else
        p.last = i;
    ++t.count;
    // A new item spans one row even when it is inserted expanded, because its own rows are 0.
    AddRows(t, parent, 1);
    bool shows = parent == kRoot || (Expanded(p) && IsVisible(t, parent));
    bool parentShows = parent != kRoot && IsVisible(t, parent);
    if (t.top == kNil && shows)
        t.top = i;
    // A shown parent that gets its first child is repainted even when collapsed, as its button may
    // appear.
    if (shows || (parentShows && !wasParent))
        InvalidateAll(t);
    if (shows)
        MarkDirty(t);
    return i;
}

void GetItem(const std::shared_ptr<Tree>& tp, uint32_t i, TVITEMW& it)
{
    Tree& t = *tp;
    Node& n = t.nodes[i];
    UINT mask = it.mask;
    // A stateMask of 0 is taken as asking for the whole lower word.
    if (mask & TVIF_STATE)
        it.state = n.state & (it.stateMask ? it.stateMask : 0xFFFFu);
    if (mask & TVIF_PARAM)
        it.lParam = n.param;
    if (mask & TVIF_IMAGE)
        it.iImage = n.image;
    if (mask & TVIF_SELECTEDIMAGE)
        it.iSelectedImage = n.selImage;
    if (mask & TVIF_CHILDREN)
        it.cChildren = n.children == -2 ? (n.first != kNil ? 1 : 0) : n.children;
    if ((mask & TVIF_TEXT) && it.pszText && it.cchTextMax > 0) {
        HTREEITEM h = HandleOf(t, i);
        std::wstring s = TextOf(tp, i);
        if (!t.alive || IndexOf(t, h) == kNil) {
            it.pszText[0] = 0;
            return;
        }
        // Cut to the caller's buffer with room for the zero: a cchTextMax of 5 takes 4 characters.
        size_t len = std::min(s.size(), size_t(it.cchTextMax - 1));
        std::copy_n(s.c_str(), len, it.pszText);
        it.pszText[len] = 0;
    }
}

// --- state images for check boxes ---------------------------------------------------------------------------

// Blank, unchecked and checked boxes, drawn here in the classic flat look.
HIMAGELIST MakeCheckImages()
{
    const int cx = 16, cy = 16;
    HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 3, 0);
    if (!list)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, cx * 3, cy);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    // Pixels in this colour become transparent when the strip is added to the list.
    const COLORREF key = RGB(255, 0, 255);
    Fill(dc, RECT{0, 0, cx * 3, cy}, key);
    // Image 0 stays empty because state index 0 means no image. The boxes are 13 pixels square
    // inside cells of 16.
    for (int k = 1; k <= 2; ++k) {
        RECT box{k * cx + 2, 2, k * cx + 15, 15};
        Fill(dc, box, GetSysColor(COLOR_3DSHADOW));
        RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
        Fill(dc, inner, GetSysColor(COLOR_WINDOW));
        if (k == 2) {
            // A tick three pixels thick.
            COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
            int x0 = box.left + 3, y0 = box.top + 5;
            for (int s = 0; s < 7; ++s) {
                // Goes down for four columns and up again for three: the offsets from y0 are 0, 1,
                // 2, 3, 2, 1, 0.
                int y = s < 3 ? y0 + s : y0 + 4 - (s - 2);
                for (int d = 0; d < 3; ++d)
                    SetPixel(dc, x0 + s, y + d, ink);
            }
        }
    }
    // The bitmap has to leave the DC before the image list can take it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ImageList_AddMasked(list, bmp, key);
    DeleteObject(bmp);
    return list;
}

void UseCheckBoxes(Tree& t)
{
    // A list that is already in place, such as one set by the caller, stays in use.
    if (t.stateList)
        return;
    t.ownState = MakeCheckImages();
    t.stateList = t.ownState;
    // Items inserted before the style came on get image 1, while those with a state image keep
    // theirs. Slot 0 is the root and is passed over.
    for (size_t k = 1; k < t.nodes.size(); ++k)
        if (t.nodes[k].used && !(t.nodes[k].state & TVIS_STATEIMAGEMASK))
            t.nodes[k].state |= INDEXTOSTATEIMAGEMASK(1);
    InvalidateAll(t);
}

// A click on the state image or the space bar: 1 -> 2 -> ... -> 1.
void CycleState(Tree& t, uint32_t i)
{
    int count = t.stateList ? ImageList_GetImageCount(t.stateList) : 0;
    if (count < 2)
        return;
    int next = StateIndex(t.nodes[i]) + 1;
    // Index 0 is left out of the cycle. With the three check images, 1 goes to 2, and 2 goes back
    // to 1.
    if (next >= count)
        next = 1;
    t.nodes[i].state = (t.nodes[i].state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
    InvalidateItem(t, i);
}

// --- painting ----------------------------------------------------------------------------------------------

void DottedLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF c)
{
    // Every other pixel, as the classic tree draws its lines.
    if (x0 == x1) {
        // Starts on a pixel where x + y is even, so pieces drawn for different rows and directions
        // meet in one pattern. For x 5 and y 2 the first dot is at y 3.
        for (int y = y0 + ((y0 ^ x0) & 1); y < y1; y += 2)
            SetPixel(hdc, x0, y, c);
    } else {
        for (int x = x0 + ((x0 ^ y0) & 1); x < x1; x += 2)
            SetPixel(hdc, x, y0, c);
    }
}

void DrawButton(HDC hdc, int cx, int cy, bool expanded)
{
    // Nine pixels square around the centre; the right and bottom edges of a RECT are exclusive,
    // hence -4 and +5.
    RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    Fill(hdc, box, GetSysColor(COLOR_3DSHADOW));
    RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    Fill(hdc, inner, GetSysColor(COLOR_WINDOW));
    COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    Fill(hdc, RECT{cx - 2, cy, cx + 3, cy + 1}, ink);
    // The upright stroke turns the minus into a plus.
    if (!expanded)
        Fill(hdc, RECT{cx, cy - 2, cx + 1, cy + 3}, ink);
}

struct Colours {
    COLORREF back, text, line;
};

void DrawLines(const Tree& t, HDC hdc, uint32_t i, const RowLayout& l, const RECT& row, COLORREF c)
{
    if (l.level < 1)
        return;
    int mid = (row.top + row.bottom) / 2;
    int x = l.buttonX;
    const Node& n = t.nodes[i];
    // The item's own column: up to its sibling or parent above, on to a sibling below,
    // across to its pictures.
    bool above = n.prev != kNil || n.parent != kRoot;
    // The very first item has nothing above, so its line starts at half height. A last sibling's
    // line ends there, at mid + 1 because the end pixel is not drawn.
    DottedLine(hdc, x, above ? row.top : mid, x, n.next != kNil ? row.bottom : mid + 1, c);
    DottedLine(hdc, x, mid, x + t.indent / 2 + 1, mid, c);
    // The columns of the ancestors that have more siblings below.
    int col = x;
    for (uint32_t a = n.parent; a != kRoot && a != kNil; a = t.nodes[a].parent) {
        // Each ancestor lies one indent further left, so once a column is well outside the row the
        // remaining ones are too.
        col -= t.indent;
        if (col < row.left - t.indent)
            break;
        if (t.nodes[a].next != kNil)
            DottedLine(hdc, col, row.top, col, row.bottom, c);
    }
}

void PaintRow(const std::shared_ptr<Tree>& tp, HDC hdc, uint32_t i, const RECT& row, const Colours& cols,
              DWORD cdFlags, HFONT font)
{
    Tree& t = *tp;
    DWORD style = StyleOf(t.hwnd);
    HTREEITEM h = HandleOf(t, i);
    const bool selected = t.nodes[i].state & TVIS_SELECTED;
    const bool dropped = i == t.drop || (t.nodes[i].state & TVIS_DROPHILITED);
    // While there is a drop target the selected item loses its highlight, so that one place stands
    // out. Without the focus, the selection shows only with TVS_SHOWSELALWAYS, and then in the
    // grey face colour.
    const bool showSel = (selected && (t.focused || (style & TVS_SHOWSELALWAYS)) && t.drop == kNil) || dropped;
    const bool strong = dropped || (selected && t.focused);
    COLORREF textColour = showSel && strong ? GetSysColor(COLOR_HIGHLIGHTTEXT) : cols.text;
    COLORREF textBack = showSel ? (strong ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_3DFACE)) : cols.back;
    HFONT useFont = (t.nodes[i].state & TVIS_BOLD) ? BoldFont(t, font) : font;
    SelectObject(hdc, useFont);

    NMTVCUSTOMDRAW cd{};
    LRESULT itemFlags = 0;
    if (cdFlags & CDRF_NOTIFYITEMDRAW) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.hdc = hdc;
        cd.nmcd.rc = row;
        cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(h);
        cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (i == t.caret && t.focused ? CDIS_FOCUS : 0) |
                             (i == t.hot ? CDIS_HOT : 0);
        cd.nmcd.lItemlParam = t.nodes[i].param;
        cd.clrText = textColour;
        cd.clrTextBk = textBack;
        cd.iLevel = t.nodes[i].depth;
        itemFlags = NotifyParent(t.hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
        if (!t.alive || (i = IndexOf(t, h)) == kNil)
            return;
        // The parent may have changed both colours in the structure; when it did not, they come
        // back as they were sent.
        textColour = cd.clrText;
        textBack = cd.clrTextBk;
        if (itemFlags & CDRF_NEWFONT)
            useFont = HFONT(GetCurrentObject(hdc, OBJ_FONT));
    }
    if (!(itemFlags & CDRF_SKIPDEFAULT)) {
        // TextWidth puts back the font it found in the DC, so the one chosen above or by the
        // parent is still selected when the label is drawn.
        RowLayout l = Layout(tp, i, hdc);
        if (!t.alive || (i = IndexOf(t, h)) == kNil)
            return;
        if (itemFlags & CDRF_NEWFONT) {
            // The parent's font for this item: the label is measured with it.
            SIZE sz{0, 0};
            std::wstring s = TextOf(tp, i);
            if (!t.alive || (i = IndexOf(t, h)) == kNil)
                return;
            GetTextExtentPoint32W(hdc, s.c_str(), int(s.size()), &sz);
            l.labelRight = l.labelLeft + sz.cx + 2 * kTextPad;
        }
        const Node& n = t.nodes[i];
        int mid = (row.top + row.bottom) / 2;
        if (style & TVS_HASLINES)
            DrawLines(t, hdc, i, l, row, cols.line);
        if ((style & TVS_HASBUTTONS) && l.level >= 1 && HasChildren(n))
            DrawButton(hdc, l.buttonX, mid, Expanded(n));
        if (l.stateLeft >= 0) {
            SIZE s = ImageSize(t.stateList);
            ImageList_Draw(t.stateList, StateIndex(n), hdc, l.stateLeft, mid - s.cy / 2, ILD_TRANSPARENT);
        }
        if (l.imageLeft >= 0) {
            SIZE s = ImageSize(t.normal);
            int img = selected ? n.selImage : n.image;
            // The index is asked of the parent at paint time. With TVIF_DI_SETITEM it is stored,
            // separately for the selected and the normal picture, and not asked for again.
            if (img == I_IMAGECALLBACK) {
                NMTVDISPINFOW di{};
                di.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
                di.item.hItem = h;
                di.item.state = n.state;
                di.item.lParam = n.param;
                NotifyParent(t.hwnd, &di.hdr, TVN_GETDISPINFOW);
                if (!t.alive || (i = IndexOf(t, h)) == kNil)
                    return;
                img = selected ? di.item.iSelectedImage : di.item.iImage;
                if (di.item.mask & TVIF_DI_SETITEM)
                    (selected ? t.nodes[i].selImage : t.nodes[i].image) = img;
            }
            if (img >= 0)
                ImageList_Draw(t.normal, img, hdc, l.imageLeft, mid - s.cy / 2, ILD_TRANSPARENT);
        }
        RECT label{l.labelLeft, row.top, l.labelRight, row.bottom};
        // The full-row highlight starts at the label, so lines, button and pictures keep their
        // background.
        RECT back = (style & TVS_FULLROWSELECT) && showSel ? RECT{l.labelLeft, row.top, row.right, row.bottom} : label;
        // Paint has already filled the row with the tree's background, so a label in that same
        // colour needs no second fill.
        if (textBack != cols.back || showSel)
            Fill(hdc, back, textBack);
        SetTextColor(hdc, textColour);
        SetBkMode(hdc, TRANSPARENT);
        std::wstring s = TextOf(tp, i);
        if (!t.alive || (i = IndexOf(t, h)) == kNil)
            return;
        // Reaches at least to the row's right edge, so the text is not cut at the measured width.
        RECT tr{label.left + kTextPad, row.top, std::max(label.right, LONG(row.right)), row.bottom};
        DrawTextW(hdc, s.c_str(), int(s.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        if (i == t.caret && t.focused)
            FocusRect(hdc, back);
        if (i == t.mark) {
            COLORREF mc = t.markColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : t.markColor;
            int y = t.markAfter ? row.bottom - 1 : row.top;
            Fill(hdc, RECT{l.labelLeft, y, row.right, y + 1}, mc);
        }
        // The offset is added back to get an unscrolled position: a label ending at 250 in a tree
        // scrolled by 40 needs a width of 290.
        t.widest = std::max(t.widest, l.labelRight + t.xOffset);
    }
    if (itemFlags & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        cd.nmcd.hdc = hdc;
        cd.nmcd.rc = row;
        NotifyParent(t.hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
}

void Paint(const std::shared_ptr<Tree>& tp)
{
    Tree& t = *tp;
    HWND hwnd = t.hwnd;
    int widestBefore = t.widest;
    // The top item and the bars are settled before BeginPaint, because a bar that comes or goes
    // changes the client and what has to be painted.
    Flush(t);
    if (!t.alive)
        return;
    // Cleared before the parent is called, so a change it makes during the painting invalidates
    // the window again.
    t.invalidAll = false;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    RECT client = Client(t);
    HFONT font = ControlFont(hwnd);
    HGDIOBJ oldFont = SelectObject(hdc, font);
    Colours cols;
    cols.back = t.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : t.bk;
    cols.text = t.text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : t.text;
    cols.line = t.line == CLR_DEFAULT ? GetSysColor(COLOR_GRAYTEXT) : t.line;
    if (!IsWindowEnabled(hwnd))
        cols.text = GetSysColor(COLOR_GRAYTEXT);

    NMTVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = hdc;
    cd.nmcd.rc = client;
    cd.clrText = cols.text;
    cd.clrTextBk = cols.back;
    LRESULT flags = NotifyParent(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    if (!t.alive || !IsWindow(hwnd))
        return;
    if (!(flags & CDRF_SKIPDEFAULT)) {
        Fill(hdc, ps.rcPaint, cols.back);
        int y = 0;
        for (uint32_t i = t.top; i != kNil && y < client.bottom; y += t.itemHeight) {
            RECT row{0, y, client.right, y + t.itemHeight};
            // Taken before the row is drawn, because the parent may delete the current item during
            // its notifications, and the way on from it would be lost.
            uint32_t next = NextVisible(t, i);
            HTREEITEM hNext = HandleOf(t, next);
            if (row.bottom > ps.rcPaint.top && row.top < ps.rcPaint.bottom) {
                // Keeps fonts and colours that the parent selects for one row from leaking into
                // the next.
                int saved = SaveDC(hdc);
                PaintRow(tp, hdc, i, row, cols, DWORD(flags), font);
                if (!t.alive || !IsWindow(hwnd))
                    return;
                RestoreDC(hdc, saved);
                // The parent may have changed the tree while drawing: the walk goes on
                // only from what is still there.
                if (next != kNil && IndexOf(t, hNext) == kNil)
                    break;
            }
            i = next;
        }
        if (flags & CDRF_NOTIFYPOSTPAINT) {
            cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
            cd.nmcd.hdc = hdc;
            cd.nmcd.rc = client;
            NotifyParent(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
            if (!t.alive)
                return;
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &ps);
    // Painting found a row wider than the known ones, so the horizontal range is brought up to
    // date later and not in the middle of the paint.
    if (t.widest > widestBefore && t.widest > client.right && !(StyleOf(hwnd) & TVS_NOHSCROLL))
        MarkDirty(t);
}

// --- hit testing -----------------------------------------------------------------------------------------

uint32_t HitTest(const std::shared_ptr<Tree>& tp, POINT p, UINT& flags)
{
    Tree& t = *tp;
    Flush(t);
    RECT c = Client(t);
    flags = 0;
    if (p.x < 0)
        flags |= TVHT_TOLEFT;
    else if (p.x >= c.right)
        flags |= TVHT_TORIGHT;
    if (p.y < 0)
        flags |= TVHT_ABOVE;
    else if (p.y >= c.bottom)
        flags |= TVHT_BELOW;
    if (flags)
        return kNil;
    int row = p.y / std::max(1, t.itemHeight);
    uint32_t i = t.top;
    // Counts down from the top item, so the cost depends on the page and not on the size of the
    // tree.
    for (int k = 0; k < row && i != kNil; ++k)
        i = NextVisible(t, i);
    if (i == kNil) {
        flags = TVHT_NOWHERE;
        return kNil;
    }
    HTREEITEM h = HandleOf(t, i);
    RowLayout l = Layout(tp, i, nullptr);
    if (!t.alive || (i = IndexOf(t, h)) == kNil) {
        flags = TVHT_NOWHERE;
        return kNil;
    }
    int stateRight = l.stateLeft >= 0 ? l.stateLeft + ImageSize(t.stateList).cx : -1;
    int imageRight = l.imageLeft >= 0 ? l.imageLeft + ImageSize(t.normal).cx : -1;
    DWORD style = StyleOf(t.hwnd);
    // The same x at which Layout starts placing the pictures and the label.
    int indentRight = -t.xOffset + l.level * t.indent;
    if (p.x < indentRight) {
        // The button answers over its whole column, not just over the box. With an indent of 19
        // the centre lies 10 left of indentRight, and the range runs from 19 left of it up to its
        // edge.
        bool onButton = (style & TVS_HASBUTTONS) && l.level >= 1 && HasChildren(t.nodes[i]) &&
                        p.x >= l.buttonX - t.indent / 2 && p.x < l.buttonX + t.indent / 2 + 1;
        flags = onButton ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (l.stateLeft >= 0 && p.x >= l.stateLeft && p.x < stateRight) {
        flags = TVHT_ONITEMSTATEICON;
    } else if (l.imageLeft >= 0 && p.x >= l.imageLeft && p.x < imageRight) {
        flags = TVHT_ONITEMICON;
    } else if (p.x >= l.labelLeft && p.x < l.labelRight) {
        flags = TVHT_ONITEMLABEL;
    } else {
        flags = TVHT_ONITEMRIGHT;
    }
    return i;
}

// --- label editing -------------------------------------------------------------------------------------------

HWND BeginEdit(const std::shared_ptr<Tree>& tp, uint32_t i)
{
    Tree& t = *tp;
    if (i == kNil)
        return nullptr;
    // An edit in progress is ended as confirmed, which notifies the parent and so may take the
    // tree or this item away.
    if (t.edit)
        EndEdit(tp, false);
    if (!t.alive || !t.nodes[i].used || t.nodes[i].dying)
        return nullptr;
    HTREEITEM h = HandleOf(t, i);
    if (GetFocus() != t.hwnd)
        SetFocus(t.hwnd);
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return nullptr;
    std::wstring text = TextOf(tp, i);
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return nullptr;
    NMTVDISPINFOW di{};
    FillItem(t, i, di.item);
    di.item.pszText = const_cast<LPWSTR>(text.c_str());
    // A non-zero answer refuses the edit.
    if (NotifyParent(t.hwnd, &di.hdr, TVN_BEGINLABELEDITW) || !t.alive || (i = IndexOf(t, h)) == kNil)
        return nullptr;
    ScrollToShow(t, i);
    RECT row{};
    if (!RowRect(t, i, row))
        return nullptr;
    RowLayout l = Layout(tp, i, nullptr);
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return nullptr;
    RECT c = Client(t);
    // Leaves 40 pixels to type past the label within the client, but is at least 60 wide. A label
    // from 100 to 130 gives 170 in a client of 300, and 160 in one of 150.
    int right = std::max<int>(std::min<int>(c.right, l.labelRight + 40), l.labelLeft + 60);
    HWND edit = CreateWindowExW(0, L"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT,
                                l.labelLeft - 1, row.top, right - l.labelLeft + 2, row.bottom - row.top, t.hwnd,
                                reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
    if (!edit || !t.alive)
        return nullptr;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(t.hwnd)), FALSE);
    // Has to be set before the editor gets the focus, because the callback below ignores an editor
    // that is not the current one.
    t.edit = edit;
    t.editing = i;
    // Captures nothing and finds the Tree through the editor's parent window, so a late call after
    // the tree has gone does no harm.
    SubclassLabelEditor(edit, [](HWND e, bool keep) {
        auto owner = Trees().Find(GetParent(e));
        if (owner && owner->alive && owner->edit == e)
            EndEdit(owner, !keep);
    });
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    return edit;
}

void EndEdit(const std::shared_ptr<Tree>& tp, bool cancel)
{
    Tree& t = *tp;
    if (!t.edit || t.endingEdit)
        return;
    t.endingEdit = true;
    HWND edit = t.edit;
    uint32_t i = t.editing;
    // The handle is taken before the parent is asked, as the item may be deleted during
    // TVN_ENDLABELEDIT.
    HTREEITEM h = i != kNil && t.nodes[i].used ? HandleOf(t, i) : nullptr;
    int len = GetWindowTextLengthW(edit);
    std::vector<wchar_t> buf(size_t(len) + 1, 0);
    GetWindowTextW(edit, buf.data(), len + 1);
    bool itemGone = !h || t.nodes[i].dying;
    if (!itemGone) {
        NMTVDISPINFOW di{};
        FillItem(t, i, di.item);
        di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
        // A null text is how the parent learns that the edit was cancelled.
        di.item.pszText = cancel ? nullptr : buf.data();
        di.item.cchTextMax = len + 1;
        LRESULT keep = NotifyParent(t.hwnd, &di.hdr, TVN_ENDLABELEDITW);
        if (!t.alive)
            return;
        i = IndexOf(t, h);
        // The new text is taken over only when the parent answers non-zero, and only if the item
        // is still there.
        if (keep && !cancel && i != kNil) {
            t.nodes[i].text = buf.data();
            t.nodes[i].textCallback = false;
            t.nodes[i].textWidth = -1;
            InvalidateItem(t, i);
        }
    }
    // Cleared before the window is destroyed: its loss of focus then finds no current edit in
    // BeginEdit's callback and ends nothing twice.
    t.edit = nullptr;
    t.editing = kNil;
    // Read while the editor still exists, so that the tree takes the focus back only if the editor
    // had it.
    bool hadFocus = GetFocus() == edit;
    DestroyWindow(edit);
    if (!t.alive)
        return;
    t.endingEdit = false;
    if (hadFocus)
        SetFocus(t.hwnd);
}

// --- tool tips ------------------------------------------------------------------------------------------------

void CreateTips(Tree& t)
{
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0,
                                0, 0, 0, t.hwnd, nullptr, nullptr, nullptr);
    if (!tips)
        return;
    TOOLINFOW ti;
    // Without TTF_SUBCLASS the tip does not watch the mouse itself, so Relay has to pass it the
    // mouse messages.
    ti.uFlags = 0;
    ti.hwnd = t.hwnd;
    ti.uId = 1;
    ti.rect = RECT{0, 0, 0, 0};
    // The text is asked for when a tip is about to show, with a TTN_GETDISPINFO that TipText
    // answers.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    t.tips = tips;
    t.ownTips = true;
}

// The pointer moved onto another item: the tip's tool is that item's label.
void SetHot(const std::shared_ptr<Tree>& tp, uint32_t i)
{
    Tree& t = *tp;
    if (i == t.hot)
        return;
    t.hot = i;
    if (!t.tips)
        return;
    // The old tip goes at once. The tool's rectangle then moves to the new item, or becomes empty
    // when there is none, so that no tip comes up.
    SendMessageW(t.tips, TTM_POP, 0, 0);
    TOOLINFOW ti;
    ti.hwnd = t.hwnd;
    ti.uId = 1;
    ti.rect = RECT{0, 0, 0, 0};
    RECT row;
    if (i != kNil && RowRect(t, i, row)) {
        HTREEITEM h = HandleOf(t, i);
        RowLayout l = Layout(tp, i, nullptr);
        if (!t.alive || IndexOf(t, h) == kNil)
            return;
        ti.rect = (StyleOf(t.hwnd) & TVS_FULLROWSELECT) ? row : RECT{l.labelLeft, row.top, l.labelRight, row.bottom};
    }
    if (t.tips)
        SendMessageW(t.tips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// The tip's text: the parent's info tip with TVS_INFOTIP, else the label when it does not
// fit in the client area.
void TipText(const std::shared_ptr<Tree>& tp, NMTTDISPINFOW* di)
{
    Tree& t = *tp;
    // Empty text is set up front and stands for the early returns; the tip control does not show a
    // tip without text.
    di->lpszText = di->szText;
    di->szText[0] = 0;
    uint32_t i = t.hot;
    if (i == kNil)
        return;
    HTREEITEM h = HandleOf(t, i);
    std::wstring text = TextOf(tp, i);
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return;
    t.tipBuffer.assign(kInfoTipMax, 0);
    if (StyleOf(t.hwnd) & TVS_INFOTIP) {
        NMTVGETINFOTIPW tip{};
        // The label is the starting text, which the parent may replace in TVN_GETINFOTIP.
        size_t n = std::min(text.size(), size_t(kInfoTipMax - 1));
        std::copy_n(text.c_str(), n, t.tipBuffer.data());
        tip.pszText = t.tipBuffer.data();
        tip.cchTextMax = kInfoTipMax;
        tip.hItem = h;
        tip.lParam = t.nodes[i].param;
        NotifyParent(t.hwnd, &tip.hdr, TVN_GETINFOTIPW);
        if (!t.alive)
            return;
        // Keeps the text terminated even if the parent filled the buffer to its end.
        t.tipBuffer.back() = 0;
        di->lpszText = t.tipBuffer.data();
        return;
    }
    RowLayout l = Layout(tp, i, nullptr);
    if (!t.alive)
        return;
    RECT c = Client(t);
    if (l.labelRight <= c.right)
        return;
    size_t n = std::min(text.size(), size_t(kInfoTipMax - 1));
    std::copy_n(text.c_str(), n, t.tipBuffer.data());
    di->lpszText = t.tipBuffer.data();
}

void Relay(Tree& t, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!t.tips)
        return;
    MSG m{};
    m.hwnd = t.hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    SendMessageW(t.tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

// --- drag images ----------------------------------------------------------------------------------------------

// The item's picture and label on the window's background, as a one-image list.
HIMAGELIST CreateDragImage(const std::shared_ptr<Tree>& tp, uint32_t i)
{
    Tree& t = *tp;
    HTREEITEM h = HandleOf(t, i);
    RowLayout l = Layout(tp, i, nullptr);
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return nullptr;
    std::wstring text = TextOf(tp, i);
    if (!t.alive || (i = IndexOf(t, h)) == kNil)
        return nullptr;
    // The image starts at the item's picture, or at the label without one, so the layout's
    // positions are shifted by this amount. The state image and the indent are left out.
    int left = l.imageLeft >= 0 ? l.imageLeft : l.labelLeft;
    int cx = std::max(1, l.labelRight - left);
    int cy = std::max(1, t.itemHeight);
    HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 1, 0);
    if (!list)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, cx, cy);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    COLORREF back = t.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : t.bk;
    Fill(dc, RECT{0, 0, cx, cy}, back);
    if (l.imageLeft >= 0) {
        SIZE s = ImageSize(t.normal);
        ImageList_Draw(t.normal, t.nodes[i].image, dc, 0, (cy - s.cy) / 2, ILD_TRANSPARENT);
    }
    HGDIOBJ oldFont = SelectObject(dc, (t.nodes[i].state & TVIS_BOLD) ? BoldFont(t, ControlFont(t.hwnd))
                                                                      : ControlFont(t.hwnd));
    SetTextColor(dc, t.text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : t.text);
    SetBkMode(dc, TRANSPARENT);
    RECT tr{l.labelLeft - left + kTextPad, 0, cx, cy};
    DrawTextW(dc, text.c_str(), int(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    // Font and bitmap leave the DC first, as the list could not take a bitmap that is still
    // selected.
    SelectObject(dc, oldBmp);
    DeleteDC(dc);
    ImageList_Add(list, bmp, nullptr);
    DeleteObject(bmp);
    return list;
}

// --- input --------------------------------------------------------------------------------------------------------

void KeyMove(const std::shared_ptr<Tree>& tp, UINT vk)
{
    Tree& t = *tp;
    Flush(t);
    uint32_t c = t.caret;
    uint32_t to = kNil;
    // One row of the old page stays in view: with 10 rows showing, Page Down moves the caret by 9.
    int page = std::max(1, PageRows(t) - 1);
    switch (vk) {
    case VK_UP: to = c == kNil ? t.nodes[kRoot].first : PrevVisible(t, c); break;
    case VK_DOWN: to = c == kNil ? t.nodes[kRoot].first : NextVisible(t, c); break;
    case VK_HOME: to = t.nodes[kRoot].first; break;
    case VK_END: to = LastVisible(t); break;
    case VK_PRIOR:
    case VK_NEXT: {
        to = c == kNil ? t.nodes[kRoot].first : c;
        // Stops at the first or last row, so a short tree moves the caret as far as it goes.
        for (int k = 0; k < page && to != kNil; ++k) {
            uint32_t n = vk == VK_NEXT ? NextVisible(t, to) : PrevVisible(t, to);
            if (n == kNil)
                break;
            to = n;
        }
        break;
    }
    case VK_LEFT:
        if (c == kNil)
            return;
        // The first press closes an open item and the next one goes to its parent. On a closed
        // top-level item nothing happens.
        if (Expanded(t.nodes[c]) && HasChildren(t.nodes[c])) {
            Expand(tp, c, TVE_COLLAPSE, true);
            return;
        }
        to = t.nodes[c].parent == kRoot ? kNil : t.nodes[c].parent;
        break;
    case VK_RIGHT:
        if (c == kNil)
            return;
        // The first press opens the item and the next one goes to its first child.
        if (!Expanded(t.nodes[c]) && HasChildren(t.nodes[c])) {
            Expand(tp, c, TVE_EXPAND, true);
            return;
        }
        to = t.nodes[c].first;
        break;
    case VK_ADD:
        if (c != kNil)
            Expand(tp, c, TVE_EXPAND, true);
        return;
    case VK_SUBTRACT:
        if (c != kNil)
            Expand(tp, c, TVE_COLLAPSE, true);
        return;
    case VK_MULTIPLY:
        if (c != kNil) {
            // The caret's whole branch opens.
            std::vector<HTREEITEM> todo{HandleOf(t, c)};
            // Handles wait in the list, not indices, since each Expand notifies the parent, which
            // may delete items still to come. The children are read after it, so those inserted
            // during the expansion open as well.
            while (!todo.empty() && t.alive) {
                uint32_t k = IndexOf(t, todo.back());
                todo.pop_back();
                if (k == kNil)
                    continue;
                Expand(tp, k, TVE_EXPAND, true);
                if (!t.alive || (k = IndexOf(t, HandleOf(t, k))) == kNil)
                    continue;
                for (uint32_t ch = t.nodes[k].first; ch != kNil; ch = t.nodes[ch].next)
                    todo.push_back(HandleOf(t, ch));
            }
        }
        return;
    default:
        return;
    }
    if (to != kNil)
        Select(tp, to, TVC_BYKEYBOARD);
}

void Scroll(Tree& t, int code, int thumb)
{
    Flush(t);
    int topRow = t.top == kNil ? 0 : RowOf(t, t.top);
    int page = std::max(1, PageRows(t));
    switch (code) {
    case SB_LINEUP: SetTopRow(t, topRow - 1); break;
    case SB_LINEDOWN: SetTopRow(t, topRow + 1); break;
    case SB_PAGEUP: SetTopRow(t, topRow - page); break;
    case SB_PAGEDOWN: SetTopRow(t, topRow + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(t.hwnd, SB_VERT, &si);
        // The scroll message carries 16 bits of position, so during tracking the full value is
        // read from the scroll bar.
        SetTopRow(t, code == SB_THUMBTRACK ? si.nTrackPos : thumb);
        break;
    }
    case SB_TOP: SetTopRow(t, 0); break;
    // The total is one row or more past the last possible top and is clamped by SetTopRow.
    case SB_BOTTOM: SetTopRow(t, TotalRows(t)); break;
    }
}

void HScroll(Tree& t, int code, int thumb)
{
    RECT c = Client(t);
    switch (code) {
    case SB_LINELEFT: SetXOffset(t, t.xOffset - 8); break;
    case SB_LINERIGHT: SetXOffset(t, t.xOffset + 8); break;
    case SB_PAGELEFT: SetXOffset(t, t.xOffset - int(c.right)); break;
    case SB_PAGERIGHT: SetXOffset(t, t.xOffset + int(c.right)); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetXOffset(t, thumb); break;
    case SB_LEFT: SetXOffset(t, 0); break;
    case SB_RIGHT: SetXOffset(t, t.widest); break;
    }
}

void DefaultHeight(Tree& t)
{
    HDC hdc = GetDC(t.hwnd);
    int text = 13;
    if (hdc) {
        HGDIOBJ old = SelectObject(hdc, ControlFont(t.hwnd));
        text = TextHeight(hdc);
        SelectObject(hdc, old);
        ReleaseDC(t.hwnd, hdc);
    }
    // Text 13 high gives 16; text 14 high gives 17, rounded up to 18 unless TVS_NONEVENHEIGHT is
    // set. A taller image decides instead, with one pixel to spare.
    int h = std::max({text + 3, ImageSize(t.normal).cy + 1, ImageSize(t.stateList).cy + 1, 1});
    if ((h & 1) && !(StyleOf(t.hwnd) & TVS_NONEVENHEIGHT))
        ++h;
    // A height set with TVM_SETITEMHEIGHT outlasts changes of font, images and style.
    if (t.explicitHeight <= 0)
        t.itemHeight = h;
}

void PressLeft(const std::shared_ptr<Tree>& tp, POINT p, bool dbl)
{
    Tree& t = *tp;
    HWND hwnd = t.hwnd;
    // A second press within the waiting time is a double click, so the label edit that was about
    // to start is dropped.
    KillTimer(hwnd, kEditTimer);
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    if (!t.alive)
        return;
    UINT flags = 0;
    uint32_t i = HitTest(tp, p, flags);
    if (!t.alive)
        return;
    DWORD style = StyleOf(hwnd);
    HTREEITEM h = HandleOf(t, i);
    if (dbl) {
        // A non-zero answer keeps the double click from opening or closing the item.
        LRESULT handled = NotifySimple(t, NM_DBLCLK);
        if (!t.alive || handled)
            return;
        if ((i = IndexOf(t, h)) != kNil && (flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMRIGHT)) &&
            !(flags & TVHT_ONITEMSTATEICON))
            Expand(tp, i, TVE_TOGGLE, true);
        return;
    }
    if (i == kNil) {
        // The empty area is captured as well, so that its release sends NM_CLICK. With no item
        // set, DragCheck starts nothing.
        t.pressing = true;
        t.pressItem = kNil;
        t.pressAt = p;
        t.pressRight = false;
        SetCapture(hwnd);
        return;
    }
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(tp, i, TVE_TOGGLE, true);
        return;
    }
    if ((flags & TVHT_ONITEMSTATEICON) && (style & TVS_CHECKBOXES)) {
        CycleState(t, i);
        return;
    }
    bool onItem = (flags & TVHT_ONITEM) || ((style & TVS_FULLROWSELECT) && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)));
    if (!onItem)
        return;
    // Read before Select moves the caret; afterwards every clicked item would look like the old
    // one.
    bool wasCaret = i == t.caret;
    t.editOnRelease = wasCaret && (flags & TVHT_ONITEMLABEL) && (style & TVS_EDITLABELS);
    if (!Select(tp, i, TVC_BYMOUSE) || (i = IndexOf(t, h)) == kNil)
        return;
    t.pressing = true;
    t.pressRight = false;
    t.pressItem = i;
    t.pressAt = p;
    SetCapture(hwnd);
}

void ReleaseLeft(const std::shared_ptr<Tree>& tp)
{
    Tree& t = *tp;
    if (!t.pressing)
        return;
    // Cleared before the capture is given up, as that sends WM_CAPTURECHANGED back to this window.
    t.pressing = false;
    if (GetCapture() == t.hwnd)
        ReleaseCapture();
    if (!t.alive)
        return;
    bool edit = t.editOnRelease;
    t.editOnRelease = false;
    LRESULT handled = NotifySimple(t, NM_CLICK);
    if (!t.alive || handled)
        return;
    // Editing waits for the double-click time, so that a second press can still turn the click
    // into a double click.
    if (edit)
        SetTimer(t.hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
}

void DragCheck(const std::shared_ptr<Tree>& tp, POINT p)
{
    Tree& t = *tp;
    if (!t.pressing || t.pressItem == kNil)
        return;
    if (std::abs(p.x - t.pressAt.x) <= kDragDistance && std::abs(p.y - t.pressAt.y) <= kDragDistance)
        return;
    // Copied first, because giving up the capture sends WM_CAPTURECHANGED, which clears the press
    // and its button.
    uint32_t i = t.pressItem;
    bool right = t.pressRight;
    t.pressing = false;
    t.pressItem = kNil;
    t.editOnRelease = false;
    if (GetCapture() == t.hwnd)
        ReleaseCapture();
    if (!t.alive || !t.nodes[i].used || (StyleOf(t.hwnd) & TVS_DISABLEDRAGDROP))
        return;
    // The point handed over is where the press began, not where the pointer is now, so the parent
    // can place the drag image under the original grip.
    NotifyTree(t, right ? TVN_BEGINRDRAGW : TVN_BEGINDRAGW, 0, kNil, i, t.pressAt);
}

LRESULT Keys(const std::shared_ptr<Tree>& tp, WPARAM vk, LPARAM lParam)
{
    Tree& t = *tp;
    NMTVKEYDOWN kd{};
    kd.wVKey = WORD(vk);
    kd.flags = UINT(HIWORD(lParam));
    // Sent before the key acts. The caret is read afterwards, so a move made by the parent in its
    // handler counts.
    NotifyParent(t.hwnd, &kd.hdr, TVN_KEYDOWN);
    if (!t.alive)
        return 0;
    switch (vk) {
    case VK_SPACE:
        if ((StyleOf(t.hwnd) & TVS_CHECKBOXES) && t.caret != kNil)
            CycleState(t, t.caret);
        return 0;
    case VK_F2:
        if ((StyleOf(t.hwnd) & TVS_EDITLABELS) && t.caret != kNil)
            BeginEdit(tp, t.caret);
        return 0;
    case VK_RETURN:
        NotifySimple(t, NM_RETURN);
        return 0;
    }
    KeyMove(tp, UINT(vk));
    return 0;
}

// The window's life, size, style, font and focus, its timers, and what its tips and label
// editor send it.
std::optional<LRESULT> TreeWindowMessage(const std::shared_ptr<Tree>& tp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Tree& t = *tp;
    HWND hwnd = tp->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        DefaultHeight(t);
        if (style & TVS_CHECKBOXES)
            UseCheckBoxes(t);
        if (!(style & TVS_NOTOOLTIPS))
            CreateTips(t);
        MarkDirty(t);
        return 0;
    case WM_DESTROY:
        // The window and its parent can still be reached here, so TVN_DELETEITEM goes out for the
        // remaining items and the parent can free what their lParam values refer to.
        EndEdit(tp, true);
        if (t.alive)
            DeleteItem(tp, kRoot);
        if (t.alive && t.ownTips && t.tips) {
            // Taken out of the Tree before the window is destroyed, so messages sent meanwhile
            // find no tip window to talk to.
            HWND tips = std::exchange(t.tips, nullptr);
            DestroyWindow(tips);
        }
        return 0;
    case WM_NCDESTROY:
        // tp still holds the Tree for the rest of this call after the table has let go of it.
        Trees().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(tp);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills
    case WM_TIMER:
        if (wParam == kFlushTimer) {
            Flush(t);
            return 0;
        }
        if (wParam == kEditTimer) {
            // A window timer repeats, so it is stopped before the edit starts.
            KillTimer(hwnd, kEditTimer);
            if (t.caret != kNil && GetFocus() == hwnd)
                BeginEdit(tp, t.caret);
            return 0;
        }
        break;
    case WM_SIZE:
        MarkDirty(t);
        // Done at once and not by the timer, so the bars already fit the new size when the client
        // is painted.
        Flush(t);
        InvalidateAll(t);
        return 0;
    case WM_STYLECHANGED:
        if (wParam == WPARAM(GWL_STYLE)) {
            struct StyleChange {
                DWORD styleOld, styleNew;
            };
            auto* ss = reinterpret_cast<StyleChange*>(lParam);
            if ((ss->styleNew & TVS_CHECKBOXES) && !(ss->styleOld & TVS_CHECKBOXES))
                UseCheckBoxes(t);
            DefaultHeight(t);
            MarkDirty(t);
            InvalidateAll(t);
        }
        return 0;
    case WM_SETFONT:
        DefWindowProcW(hwnd, msg, wParam, 0);
        // The measured widths belong to the old font, and so does the widest row.
        for (auto& n : t.nodes)
            n.textWidth = -1;
        t.widest = 0;
        DefaultHeight(t);
        MarkDirty(t);
        if (LOWORD(lParam))
            InvalidateAll(t);
        return 0;
    case WM_ENABLE:
        InvalidateAll(t);
        return 0;
    case WM_SETREDRAW:
        DefWindowProcW(hwnd, msg, wParam, lParam);
        if (wParam) {
            MarkDirty(t);
            // An invalidation made while redrawing was off may have been lost although the flag
            // says one is pending; without this reset InvalidateAll would return early and nothing
            // would be painted.
            t.invalidAll = false;
            InvalidateAll(t);
        }
        return 0;
    case WM_GETDLGCODE:
        // In a dialog, keeps the arrow keys and characters from being used for moving between
        // controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        t.focused = true;
        InvalidateItem(t, t.caret);
        NotifySimple(t, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        t.focused = false;
        // Leaving the control drops a label edit that is still waiting for its time.
        KillTimer(hwnd, kEditTimer);
        InvalidateItem(t, t.caret);
        NotifySimple(t, NM_KILLFOCUS);
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && t.tips && hdr->hwndFrom == t.tips && hdr->code == TTN_GETDISPINFOW) {
            TipText(tp, reinterpret_cast<NMTTDISPINFOW*>(lParam));
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        // The edit's notifications stay here.
        if (t.edit && reinterpret_cast<HWND>(lParam) == t.edit)
            return 0;
        break;
    }
    return std::nullopt;
}

// The pointer, the keyboard and the scroll bars.
std::optional<LRESULT> TreeInputMessage(const std::shared_ptr<Tree>& tp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Tree& t = *tp;
    HWND hwnd = tp->hwnd;
    switch (msg) {
    case WM_VSCROLL:
        Scroll(t, LOWORD(wParam), SHORT(HIWORD(wParam)));
        return 0;
    case WM_HSCROLL:
        HScroll(t, LOWORD(wParam), SHORT(HIWORD(wParam)));
        return 0;
    case WM_MOUSEWHEEL: {
        Flush(t);
        // One notch forward, a delta of 120, gives -3, which moves the view up by three rows.
        int lines = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
        SetTopRow(t, (t.top == kNil ? 0 : RowOf(t, t.top)) + lines);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        Relay(t, msg, wParam, lParam);
        PressLeft(tp, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, msg == WM_LBUTTONDBLCLK);
        return 0;
    case WM_LBUTTONUP:
        Relay(t, msg, wParam, lParam);
        // A left release during a right press must not end that press.
        if (!t.pressRight)
            ReleaseLeft(tp);
        return 0;
    case WM_RBUTTONDOWN: {
        Relay(t, msg, wParam, lParam);
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!t.alive)
            return 0;
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        uint32_t i = HitTest(tp, p, flags);
        if (!t.alive)
            return 0;
        t.pressing = true;
        t.pressRight = true;
        // The right button does not move the caret; the item is just remembered in case a drag
        // begins.
        t.pressItem = (flags & TVHT_ONITEM) ? i : kNil;
        t.pressAt = p;
        SetCapture(hwnd);
        return 0;
    }
    case WM_RBUTTONUP: {
        Relay(t, msg, wParam, lParam);
        // Read before the flags are cleared. A press that became a drag, or lost the capture, no
        // longer counts as a click.
        bool wasPressing = t.pressing && t.pressRight;
        if (t.pressRight) {
            t.pressing = false;
            t.pressRight = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        if (!t.alive || !wasPressing)
            return 0;
        // The context menu follows the release (the input path asks for it) unless the
        // parent took the click.
        LRESULT handled = NotifySimple(t, NM_RCLICK);
        if (t.alive)
            t.menuTaken = handled != 0;
        return 0;
    }
    case WM_CONTEXTMENU:
        // Used up by one message, so the menu is held back for the click just answered and comes
        // up again for the next.
        if (std::exchange(t.menuTaken, false))
            return 0;
        break;
    case WM_MOUSEMOVE: {
        Relay(t, msg, wParam, lParam);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // While a button is held the hot item and its tip stay as they are.
        if (t.pressing) {
            DragCheck(tp, p);
            return 0;
        }
        UINT flags = 0;
        uint32_t i = HitTest(tp, p, flags);
        if (t.alive)
            SetHot(tp, (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) ? i : kNil);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the release will not arrive here and the press has
        // to be forgotten.
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            t.pressing = false;
            t.pressRight = false;
        }
        return 0;
    case WM_KEYDOWN:
        return Keys(tp, wParam, lParam);
    }
    return std::nullopt;
}

// Orders the children of p (and, recursing, theirs) by text or by the caller's comparison.
BOOL SortChildren(Tree& t, uint32_t p, PFNTVCOMPARE cmp, LPARAM sortParam, bool recurse)
{
    // Each parent's children are collected, ordered and linked again. The row counts stay as they
    // are, since reordering siblings changes no span.
    std::vector<uint32_t> parents{p};
    while (!parents.empty()) {
        uint32_t q = parents.back();
        parents.pop_back();
        std::vector<uint32_t> kids;
        for (uint32_t c = t.nodes[q].first; c != kNil; c = t.nodes[c].next)
            kids.push_back(c);
        if (cmp) {
            // The comparison may call back into the tree; the order is decided first.
            std::vector<std::pair<LPARAM, uint32_t>> keyed;
            for (uint32_t c : kids)
                keyed.push_back({t.nodes[c].param, c});
            // The callback's answers need not be consistent: a merge sort stays safe with any.
            vl::MergeSortBy(keyed, [&](const auto& a, const auto& b) {
                // The callback gets the lParam values of two items, not their handles; a negative
                // answer puts the first one ahead.
                return cmp(a.first, b.first, sortParam) < 0;
            });
            if (!t.alive)
                return FALSE;
            for (size_t k = 0; k < kids.size(); ++k)
                kids[k] = keyed[k].second;
            // Anything deleted meanwhile is left out.
            kids.erase(std::remove_if(kids.begin(), kids.end(),
                                      [&](uint32_t c) { return !t.nodes[c].used || t.nodes[c].dying ||
                                                               t.nodes[c].parent != q; }),
                       kids.end());
        } else {
            // Stable, so children with equal texts keep the order they had.
            std::stable_sort(kids.begin(), kids.end(), [&](uint32_t a, uint32_t b) {
                return CompareText(t.nodes[a].text, t.nodes[b].text) < 0;
            });
        }
        if (!t.nodes[q].used && q != kRoot)
            continue;
        uint32_t prev = kNil;
        for (uint32_t c : kids) {
            t.nodes[c].prev = prev;
            if (prev != kNil)
                t.nodes[prev].next = c;
            else
                t.nodes[q].first = c;
            prev = c;
        }
        // prev now is the last child placed, whose old link forward has to be cut, or the chain
        // would run on into a former neighbour.
        if (prev != kNil)
            t.nodes[prev].next = kNil;
        t.nodes[q].last = prev;
        if (kids.empty())
            t.nodes[q].first = kNil;
        if (recurse)
            for (uint32_t c : kids)
                if (t.nodes[c].first != kNil)
                    parents.push_back(c);
    }
    InvalidateAll(t);
    MarkDirty(t);
    return TRUE;
}

// The items: adding, reading, changing and ordering them.
std::optional<LRESULT> TreeItemMessage(const std::shared_ptr<Tree>& tp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Tree& t = *tp;
    switch (msg) {
    case TVM_INSERTITEMW: {
        auto* is = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        if (!is)
            return 0;
        return reinterpret_cast<LRESULT>(HandleOf(t, Insert(tp, *is)));
    }
    case TVM_DELETEITEM: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        // Null stands for the whole tree here, just as TVI_ROOT does, while a stale handle deletes
        // nothing.
        if (!h || h == TVI_ROOT)
            return DeleteItem(tp, kRoot);
        uint32_t i = IndexOf(t, h);
        return i != kNil && DeleteItem(tp, i);
    }
    case TVM_EXPAND: {
        uint32_t i = IndexOf(t, reinterpret_cast<HTREEITEM>(lParam));
        // A message counts as programmatic: an item that has been expanded before opens without
        // notifications, and the view does not scroll to its rows.
        return i != kNil && Expand(tp, i, UINT(wParam), false);
    }
    case TVM_GETCOUNT:
        return t.count;
    case TVM_GETITEMW: {
        auto* it = reinterpret_cast<TVITEMW*>(lParam);
        uint32_t i = it ? IndexOf(t, it->hItem) : kNil;
        if (i == kNil)
            return FALSE;
        GetItem(tp, i, *it);
        return TRUE;
    }
    case TVM_SETITEMW: {
        auto* it = reinterpret_cast<TVITEMW*>(lParam);
        uint32_t i = it ? IndexOf(t, it->hItem) : kNil;
        if (i == kNil)
            return FALSE;
        bool wasExpanded = Expanded(t.nodes[i]);
        ApplyItem(t, i, *it, false);
        if ((it->mask & TVIF_STATE) && (it->stateMask & TVIS_EXPANDED)) {
            // Expansion set directly: no notifications, the rows follow.
            bool want = it->state & TVIS_EXPANDED;
            if (want != wasExpanded) {
                Node& n = t.nodes[i];
                if (want) {
                    n.state |= TVIS_EXPANDED;
                    AddRows(t, n.parent, n.rows);
                } else {
                    // A top item that this hides is replaced by FixTop in the next Flush.
                    AddRows(t, n.parent, -n.rows);
                    n.state &= ~TVIS_EXPANDED;
                }
                InvalidateAll(t);
                MarkDirty(t);
            }
        }
        InvalidateItem(t, i);
        return TRUE;
    }
    case TVM_GETITEMSTATE: {
        uint32_t i = IndexOf(t, reinterpret_cast<HTREEITEM>(wParam));
        return i == kNil ? 0 : LRESULT(t.nodes[i].state & UINT(lParam));
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
        uint32_t p;
        PFNTVCOMPARE cmp = nullptr;
        LPARAM sortParam = 0;
        bool recurse = false;
        if (msg == TVM_SORTCHILDRENCB) {
            auto* sort = reinterpret_cast<TVSORTCB*>(lParam);
            if (!sort || !sort->lpfnCompare)
                return FALSE;
            p = ParentOf(t, sort->hParent);
            cmp = sort->lpfnCompare;
            sortParam = sort->lParam;
        } else {
            p = ParentOf(t, reinterpret_cast<HTREEITEM>(lParam));
            // Only the sort by text can go down into the branches; the sort by callback stays on
            // one level.
            recurse = wParam != 0;
        }
        if (p == kNil)
            return FALSE;
        return SortChildren(t, p, cmp, sortParam, recurse);
    }
    }
    return std::nullopt;
}

// Finding items, moving the selection to them, showing and editing them.
std::optional<LRESULT> TreeNavigateMessage(const std::shared_ptr<Tree>& tp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Tree& t = *tp;
    switch (msg) {
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        // On entry the RECT's first bytes hold the item's handle. The answer is therefore built in
        // a separate RECT and stored at the end.
        uint32_t i = IndexOf(t, *reinterpret_cast<HTREEITEM*>(lParam));
        Flush(t);
        if (i == kNil || !IsVisible(t, i))
            return FALSE;
        // Items off the page get a rectangle outside the client: two rows above the top with a
        // height of 16 give -32 to -16.
        int row = RowFromTop(t, i);
        RECT c = Client(t);
        RECT out{0, row * t.itemHeight, c.right, (row + 1) * t.itemHeight};
        if (wParam) {
            HTREEITEM h = HandleOf(t, i);
            RowLayout l = Layout(tp, i, nullptr);
            if (!t.alive || IndexOf(t, h) == kNil)
                return FALSE;
            out.left = l.labelLeft;
            out.right = l.labelRight;
        }
        *r = out;
        return TRUE;
    }
    case TVM_GETNEXTITEM: {
        uint32_t i = IndexOf(t, reinterpret_cast<HTREEITEM>(lParam));
        uint32_t r = kNil;
        // The lower byte holds the TVGN_ code; bits above it are ignored.
        switch (wParam & 0xFFu) {
        case TVGN_ROOT: r = t.nodes[kRoot].first; break;
        case TVGN_CARET: r = t.caret; break;
        case TVGN_DROPHILITE: r = t.drop; break;
        // Settled first, so the answer is not an item that a pending change has hidden.
        case TVGN_FIRSTVISIBLE: Flush(t); r = t.top; break;
        case TVGN_LASTVISIBLE: r = LastVisible(t); break;
        case TVGN_NEXT: r = i == kNil ? kNil : t.nodes[i].next; break;
        case TVGN_PREVIOUS: r = i == kNil ? kNil : t.nodes[i].prev; break;
        case TVGN_PARENT: r = i == kNil || t.nodes[i].parent == kRoot ? kNil : t.nodes[i].parent; break;
        case TVGN_CHILD: {
            // Null and TVI_ROOT ask for the first top-level item. A stale handle must not be taken
            // for the root, so it stays kNil and yields null.
            uint32_t p = lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT ? kRoot : i;
            r = p == kNil ? kNil : t.nodes[p].first;
            break;
        }
        case TVGN_NEXTVISIBLE: r = i != kNil && IsVisible(t, i) ? NextVisible(t, i) : kNil; break;
        case TVGN_PREVIOUSVISIBLE: r = i != kNil && IsVisible(t, i) ? PrevVisible(t, i) : kNil; break;
        }
        return reinterpret_cast<LRESULT>(HandleOf(t, r));
    }
    case TVM_SELECTITEM: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        uint32_t i = IndexOf(t, h);
        // Null is allowed and clears the caret or the drop target, whereas a handle that no longer
        // resolves is an error.
        if (h && i == kNil)
            return FALSE;
        switch (wParam & 0xFFu) {
        case TVGN_CARET: return Select(tp, i, TVC_UNKNOWN);
        case TVGN_DROPHILITE:
            if (t.drop != i) {
                InvalidateItem(t, t.drop);
                t.drop = i;
                InvalidateItem(t, t.drop);
            }
            return TRUE;
        case TVGN_FIRSTVISIBLE:
            if (i == kNil || !IsVisible(t, i))
                return FALSE;
            SetTopRow(t, RowOf(t, i));
            return TRUE;
        }
        return FALSE;
    }
    case TVM_EDITLABELW: {
        uint32_t i = IndexOf(t, reinterpret_cast<HTREEITEM>(lParam));
        return reinterpret_cast<LRESULT>(BeginEdit(tp, i));
    }
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(t.edit);
    case TVM_ENDEDITLABELNOW:
        if (!t.edit)
            return FALSE;
        // A non-zero wParam cancels the edit, and zero confirms it.
        EndEdit(tp, wParam != 0);
        return TRUE;
    case TVM_HITTEST: {
        auto* ht = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!ht)
            return 0;
        UINT flags = 0;
        uint32_t i = HitTest(tp, ht->pt, flags);
        ht->flags = flags;
        ht->hItem = t.alive ? HandleOf(t, i) : nullptr;
        return reinterpret_cast<LRESULT>(ht->hItem);
    }
    case TVM_CREATEDRAGIMAGE: {
        uint32_t i = IndexOf(t, reinterpret_cast<HTREEITEM>(lParam));
        return i == kNil ? 0 : reinterpret_cast<LRESULT>(CreateDragImage(tp, i));
    }
    case TVM_ENSUREVISIBLE: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        uint32_t i = IndexOf(t, h);
        if (i == kNil)
            return FALSE;
        // Collected as handles and opened from the outermost inwards, as in Select, because each
        // expansion may notify the parent.
        std::vector<HTREEITEM> closed;
        for (uint32_t p = t.nodes[i].parent; p != kRoot; p = t.nodes[p].parent)
            if (!Expanded(t.nodes[p]))
                closed.push_back(HandleOf(t, p));
        for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
            uint32_t p = IndexOf(t, *it);
            if (p != kNil)
                Expand(tp, p, TVE_EXPAND, false);
            if (!t.alive)
                return FALSE;
        }
        i = IndexOf(t, h);
        // If the parent refused to open an ancestor, the item is still hidden and cannot be shown.
        if (i == kNil || !IsVisible(t, i))
            return FALSE;
        ScrollToShow(t, i);
        return TRUE;
    }
    }
    return std::nullopt;
}

// How the tree is drawn: indent, images, tips, heights and colours.
std::optional<LRESULT> TreeLookMessage(const std::shared_ptr<Tree>& tp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Tree& t = *tp;
    HWND hwnd = tp->hwnd;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case TVM_GETINDENT:
        return t.indent;
    case TVM_SETINDENT:
        t.indent = std::max(int(wParam), 1);
        InvalidateAll(t);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t.stateList : wParam == TVSIL_NORMAL ? t.normal : nullptr);
    case TVM_SETIMAGELIST: {
        auto list = reinterpret_cast<HIMAGELIST>(lParam);
        HIMAGELIST old = nullptr;
        if (wParam == TVSIL_NORMAL) {
            old = std::exchange(t.normal, list);
        } else if (wParam == TVSIL_STATE) {
            old = std::exchange(t.stateList, list);
            // The tree's own check images are not handed back: a caller may destroy the list it
            // replaces, and the Tree destroys this one itself.
            if (old == t.ownState)
                old = nullptr;
        } else {
            return 0;
        }
        // Taller images may need taller rows, which in turn changes how many fit on the page.
        DefaultHeight(t);
        InvalidateAll(t);
        MarkDirty(t);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETVISIBLECOUNT:
        return PageRows(t);
    case TVM_SETTOOLTIPS: {
        HWND old = t.tips;
        t.tips = reinterpret_cast<HWND>(wParam);
        t.ownTips = false;
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(t.tips);
    case TVM_SETINSERTMARK: {
        uint32_t i = IndexOf(t, reinterpret_cast<HTREEITEM>(lParam));
        t.mark = i;
        t.markAfter = wParam != 0;
        InvalidateAll(t);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
        int old = t.itemHeight;
        int h = int(SHORT(LOWORD(wParam)));
        if (h == -1) {
            t.explicitHeight = -1;
            DefaultHeight(t);
        } else if (h > 0) {
            // Rounded down, unlike the default height: 17 becomes 16. A request for 1 would become
            // 0 and is raised to 1 again below.
            if ((h & 1) && !(style & TVS_NONEVENHEIGHT))
                --h;
            t.explicitHeight = std::max(h, 1);
            t.itemHeight = t.explicitHeight;
        }
        InvalidateAll(t);
        MarkDirty(t);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return t.itemHeight;
    case TVM_SETBKCOLOR: {
        COLORREF old = t.bk;
        // CLR_DEFAULT goes back to the system colour, which is held as CLR_NONE. The previous
        // colour is returned as -1 when none had been set.
        t.bk = COLORREF(lParam) == CLR_DEFAULT ? CLR_NONE : COLORREF(lParam);
        InvalidateAll(t);
        return LRESULT(old == CLR_NONE ? COLORREF(-1) : old);
    }
    case TVM_GETBKCOLOR:
        return LRESULT(t.bk == CLR_NONE ? COLORREF(-1) : t.bk);
    case TVM_SETTEXTCOLOR: {
        COLORREF old = t.text;
        t.text = COLORREF(lParam) == CLR_DEFAULT ? CLR_NONE : COLORREF(lParam);
        InvalidateAll(t);
        return LRESULT(old == CLR_NONE ? COLORREF(-1) : old);
    }
    case TVM_GETTEXTCOLOR:
        return LRESULT(t.text == CLR_NONE ? COLORREF(-1) : t.text);
    case TVM_SETLINECOLOR: {
        COLORREF old = t.line;
        t.line = COLORREF(lParam);
        InvalidateAll(t);
        return LRESULT(old);
    }
    case TVM_GETLINECOLOR:
        return LRESULT(t.line);
    case TVM_SETINSERTMARKCOLOR: {
        COLORREF old = t.markColor;
        // Kept without a repaint; the mark takes the new colour when its row is next painted.
        t.markColor = COLORREF(lParam);
        return LRESULT(old);
    }
    case TVM_GETINSERTMARKCOLOR:
        return LRESULT(t.markColor);
    case TVM_SETSCROLLTIME: {
        UINT old = t.scrollTime;
        t.scrollTime = UINT(wParam);
        return LRESULT(old);
    }
    case TVM_GETSCROLLTIME:
        return LRESULT(t.scrollTime);
    case TVM_SETEXTENDEDSTYLE:
    case TVM_GETEXTENDEDSTYLE:
        return 0;
    }
    return std::nullopt;
}

LRESULT CALLBACK TreeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        // The Tree has to exist before WM_CREATE, which already uses it. Messages that come before
        // this one or after WM_NCDESTROY find no Tree and go to DefWindowProc.
        Trees().Create(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    auto tp = Trees().Find(hwnd);
    if (!tp)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // A group answers std::nullopt for messages it does not take, so its own 0 can be told from a
    // message that is still open.
    return DispatchToGroups(tp, hwnd, msg, wParam, lParam,
                            {TreeWindowMessage, TreeInputMessage, TreeItemMessage, TreeNavigateMessage,
                             TreeLookMessage});
}

// Registers the class when the program's static objects are built. Without CS_DBLCLKS Windows
// would send a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK, and double clicks would not
// toggle items.
ClassRegistration g_tree(WC_TREEVIEWW, TreeProc, CS_DBLCLKS);

} // namespace

} // namespace vl::mfc::ctl
