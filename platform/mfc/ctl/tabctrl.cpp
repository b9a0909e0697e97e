// The "SysTabControl32" class: a strip of tabs with text and images above (or, with
// TCS_BOTTOM, below) a framed display area; one row that scrolls with two arrow buttons
// when the tabs do not fit, or with TCS_MULTILINE as many rows as needed; tabs or push
// buttons (TCS_BUTTONS); owner-drawn tabs; the selection by mouse and keyboard with
// TCN_SELCHANGING / TCN_SELCHANGE; TCM_ADJUSTRECT and TCM_HITTEST.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/treeview.h"

#include <algorithm>
#include <vector>

namespace vl::mfc::ctl {

namespace {

// Implements the tab strip as a window procedure over a per-window TabStrip. Messages change the
// tabs, selection, sizes or style, then Layout recomputes the rectangles, rows and scrolling state
// that painting, hit testing and the item queries read, and a repaint is requested. Layout must
// therefore run after each change that affects geometry and before ScrollIntoView or Shown. User
// picks go through Choose, which notifies the parent before and after. Because such calls can run
// foreign code, the state is held by shared pointer and its alive flag is checked again
// afterwards.
constexpr int kArrowWidth = 16;  // each of the two scroll buttons of a single row

struct Tab {
    std::wstring text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
    RECT rect{0, 0, 0, 0};  // laid out, client coordinates, before scrolling
    // Row in filling order, counted from 0; Layout may place it elsewhere when rows roll towards
    // the display area.
    int row = 0;
};

// State of one control. The indexes cur and focus are -1 for none and must be shifted whenever
// tabs are inserted or erased.
struct TabStrip : StateBase {
    std::vector<Tab> tabs;
    int cur = -1;
    int focus = -1;
    int first = 0;  // the first tab shown of a scrolled single row
    HIMAGELIST images = nullptr;
    // Zero or less means not fixed, in which case Layout measures the content.
    int fixedWidth = 0, fixedHeight = 0;  // TCM_SETITEMSIZE
    int padX = 6, padY = 3;
    // Negative selects the default minimum of 42 pixels.
    int minWidth = -1;
    int rows = 1;
    // Written by Layout together with rows, scrolls and the tab rectangles; the other functions
    // only read these.
    int rowHeight = 0;
    bool focused = false;
    bool scrolls = false;  // a single row that does not fit
    HWND tips = nullptr;
};

StateTable<TabStrip>& Strips()
{
    // Allocated on first use and never deleted, so no static destructor can remove the table while
    // windows still use it.
    static auto* t = new StateTable<TabStrip>();
    return *t;
}

DWORD StyleOf(HWND hwnd)
{
    return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

int Count(const TabStrip& s)
{
    return int(s.tabs.size());
}

// A null list or a failed query counts as a 0 by 0 image, so callers can add the size without
// checking.
SIZE ImageSize(HIMAGELIST list)
{
    int cx = 0, cy = 0;
    if (list && !ImageList_GetIconSize(list, &cx, &cy))
        cx = cy = 0;
    return SIZE{cx, cy};
}

RECT Client(const TabStrip& s)
{
    RECT c;
    GetClientRect(s.hwnd, &c);
    return c;
}

// Widths from the text and image, rows from the client width.
void Layout(TabStrip& s)
{
    HWND hwnd = s.hwnd;
    DWORD style = StyleOf(hwnd);
    RECT c = Client(s);
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = hdc ? SelectObject(hdc, ControlFont(hwnd)) : nullptr;
    // Without a device context the text height falls back to 13 and text widths stay 0, so a
    // layout still results.
    int textH = hdc ? TextHeight(hdc) : 13;
    SIZE img = ImageSize(s.images);
    // The taller of text and image decides: text of 13 with padY 3 and no image gives 13 + 6 + 2 =
    // 21.
    s.rowHeight = s.fixedHeight > 0 ? s.fixedHeight : std::max<int>(textH, int(img.cy)) + 2 * s.padY + 2;
    int minW = s.minWidth >= 0 ? s.minWidth : 42;
    std::vector<int> widths;
    for (auto& tab : s.tabs) {
        SIZE sz{0, 0};
        if (hdc && !tab.text.empty())
            GetTextExtentPoint32W(hdc, tab.text.c_str(), int(tab.text.size()), &sz);
        // Padding goes on both sides, and an image adds its width plus half a padding. With padX
        // 6, text of 50 gives 62, and a 16-pixel image makes it 81.
        int w = int(sz.cx) + 2 * s.padX;
        if (s.images && tab.image >= 0)
            w += img.cx + s.padX / 2;
        if ((style & TCS_FIXEDWIDTH) && s.fixedWidth > 0)
            w = s.fixedWidth;
        else if (s.fixedWidth > 0 && (style & TCS_OWNERDRAWFIXED))
            w = s.fixedWidth;
        // For measured tabs this raises the width to the minimum: 32 becomes 42. With
        // TCS_FIXEDWIDTH the minimum is 0, so a fixed width of 30 stays 30, while an owner-drawn
        // strip without that style still gets 42.
        widths.push_back(std::max(w, (style & TCS_FIXEDWIDTH) ? 0 : std::min(minW, w + minW)));
    }
    // The old font must go back before the context is released, since the control's font must not
    // stay selected in it.
    if (hdc) {
        SelectObject(hdc, old);
        ReleaseDC(hwnd, hdc);
    }
    const bool buttons = style & TCS_BUTTONS;
    const int gap = buttons ? 3 : 0;
    // Tabs start two pixels in because the selected one is later drawn two pixels wider on each
    // side; buttons need no such room.
    const int left = buttons ? 0 : 2;
    const int avail = std::max<int>(int(c.right) - left - 2, 1);
    s.rows = 1;
    int x = left;
    int row = 0;
    for (size_t k = 0; k < s.tabs.size(); ++k) {
        int w = widths[k];
        // Wraps when the tab would pass the right limit. In a client 200 wide, left is 2 and avail
        // 196, so of three 80-pixel tabs the third would end at 242, past 198, and starts row 1.
        // The x > left test keeps a tab wider than the whole row from leaving an empty row before
        // it.
        if ((style & TCS_MULTILINE) && x > left && x + w > left + avail) {
            ++row;
            x = left;
        }
        s.tabs[k].row = row;
        s.tabs[k].rect = RECT{x, 0, x + w, 0};
        x += w + gap;
    }
    s.rows = row + 1;
    // Rows from the display area outwards: the selected tab's row is nearest to it.
    for (auto& tab : s.tabs) {
        int fromEdge = tab.row;
        if ((style & TCS_MULTILINE) && s.cur >= 0 && s.cur < Count(s) && !buttons) {
            // With 3 rows and the selection in row 1, row 1 gets distance 0, row 2 gets 1 and row
            // 0 gets 2. Adding s.rows keeps the left operand of % from being negative.
            int selRow = s.tabs[size_t(s.cur)].row;
            // Rows roll so that the selected one touches the display area.
            fromEdge = (tab.row - selRow + s.rows) % s.rows;
        }
        // Distance 0 is the row next to the display area. For tabs on top with 3 rows of 21, it
        // starts at 2 * 21 + 2 = 44 and ends at 65, exactly the height BandHeight reports.
        int top;
        if (style & TCS_BOTTOM)
            top = int(c.bottom) - (fromEdge + 1) * s.rowHeight - (buttons ? 0 : 2);
        else
            top = (s.rows - 1 - fromEdge) * (s.rowHeight + (buttons ? gap : 0)) + (buttons ? 0 : 2);
        tab.rect.top = top;
        tab.rect.bottom = top + s.rowHeight;
    }
    // x has already moved past the gap after the last tab, so that gap is taken off before
    // comparing with the limit.
    s.scrolls = !(style & TCS_MULTILINE) && x - gap > left + avail;
    if (!s.scrolls)
        s.first = 0;
    // Tabs may have been deleted since the last layout; the clamp keeps first a valid index, or 0
    // for an empty strip.
    s.first = std::clamp(s.first, 0, std::max(0, Count(s) - 1));
}

// A tab's rectangle as shown (a scrolled row moves left).
RECT Shown(const TabStrip& s, int i)
{
    RECT r = s.tabs[size_t(i)].rect;
    if (s.scrolls && s.first > 0) {
        // The shift puts tab first where tab 0 was laid out. With 60-pixel tabs starting at 2 and
        // first = 2, dx is 122 - 2 = 120, so tab 2 appears at 2 and earlier tabs fall off to the
        // left.
        int dx = s.tabs[size_t(s.first)].rect.left - s.tabs[0].rect.left;
        OffsetRect(&r, -dx, 0);
    }
    return r;
}

// Both arrow buttons together, at the right end of the row. The rectangle is empty when nothing
// scrolls, so point tests against it fail and callers need no separate check.
RECT ArrowsRect(const TabStrip& s)
{
    RECT c = Client(s);
    if (!s.scrolls || s.tabs.empty())
        return RECT{0, 0, 0, 0};
    RECT any = s.tabs[0].rect;
    // At most 18 pixels high and never below the row: a client 200 wide with a row from 2 to 23
    // gives 168, 2, 200, 20.
    return RECT{c.right - 2 * kArrowWidth, any.top, c.right, std::min<LONG>(any.top + kArrowWidth + 2, any.bottom)};
}

// The strip's band: the rows of tabs.
int BandHeight(const TabStrip& s, DWORD style)
{
    if (s.tabs.empty() && !(style & TCS_BUTTONS))
        return s.rowHeight + 2;
    // Must agree with the tops computed in Layout: the 2 is the offset of the outermost tab row,
    // the 3 the gap between button rows. Three rows of 21 take 65 as tabs and 69 as buttons.
    return s.rows * s.rowHeight + ((style & TCS_BUTTONS) ? (s.rows - 1) * 3 : 2);
}

// Converts in place between the window rectangle and the display area. Each larger branch undoes
// the matching smaller one, so converting there and back returns the same rectangle.
void Adjust(TabStrip& s, bool larger, RECT& r)
{
    DWORD style = StyleOf(s.hwnd);
    int band = BandHeight(s, style);
    if (style & TCS_BUTTONS) {
        if (larger) {
            if (style & TCS_BOTTOM)
                r.bottom += band + 3;
            else
                r.top -= band + 3;
        } else {
            if (style & TCS_BOTTOM)
                r.bottom -= band + 3;
            else
                r.top += band + 3;
        }
        return;
    }
    // The display area's frame is two pixels, plus two of margin inside it.
    const int m = 4;
    if (larger) {
        r.left -= m;
        r.right += m;
        if (style & TCS_BOTTOM) {
            r.top -= m;
            r.bottom += band + m - 2;
        } else {
            // The band already overlaps two of the four margin pixels, hence the - 2. One row of
            // 21 has a band of 23, so the top moves by 25 while the other sides move by 4.
            r.top -= band + m - 2;
            r.bottom += m;
        }
    } else {
        r.left += m;
        r.right -= m;
        if (style & TCS_BOTTOM) {
            r.top += m;
            r.bottom -= band + m - 2;
        } else {
            r.top += band + m - 2;
            r.bottom -= m;
        }
    }
}

// Returns the index of the tab under p, or -1, in client coordinates as shown after scrolling. The
// flags are optional and start as nowhere, so each miss leaves them correct.
int HitTest(const TabStrip& s, POINT p, UINT* flags)
{
    if (flags)
        *flags = TCHT_NOWHERE;
    RECT arrows = ArrowsRect(s);
    if (PtInRect(&arrows, p))
        return -1;
    SIZE img = ImageSize(s.images);
    for (int i = 0; i < Count(s); ++i) {
        RECT r = Shown(s, i);
        // The part of a tab beyond the arrows' left edge is not drawn, so it must not be hit
        // either, even below the arrow buttons.
        if (s.scrolls && r.right > arrows.left && i != s.first)
            r.right = std::min(r.right, arrows.left);
        if (!PtInRect(&r, p))
            continue;
        if (flags) {
            const Tab& tab = s.tabs[size_t(i)];
            // Only the horizontal position is compared; the whole height of the tab above and
            // below the image counts as the icon.
            bool onImage = s.images && tab.image >= 0 && p.x >= r.left + s.padX && p.x < r.left + s.padX + img.cx;
            *flags = onImage ? TCHT_ONITEMICON : TCHT_ONITEMLABEL;
        }
        return i;
    }
    return -1;
}

void Redraw(TabStrip& s)
{
    InvalidateRect(s.hwnd, nullptr, TRUE);
}

LRESULT Notify(TabStrip& s, UINT code)
{
    // The header lives on the stack, so the receiver may use it only during the call.
    NMHDR hdr;
    return NotifyParent(s.hwnd, &hdr, code);
}

// Needs current rectangles, so Layout must come first. It does nothing for a strip that fits or an
// index out of range.
void ScrollIntoView(TabStrip& s, int i)
{
    if (!s.scrolls || i < 0 || i >= Count(s))
        return;
    RECT arrows = ArrowsRect(s);
    if (i < s.first) {
        s.first = i;
    } else {
        // Drops tabs from the left until tab i ends before the arrows. With 60-pixel tabs from 2
        // and arrows at 168, tab 3 ends at 242, then 182, then 122, so first stops at 2. Reaching
        // i itself ends the loop, which covers a tab wider than the visible space.
        while (s.first < i) {
            RECT r = Shown(s, i);
            if (r.right <= arrows.left)
                break;
            ++s.first;
        }
    }
}

// The user picks tab i: the parent may refuse before it changes.
void Choose(const std::shared_ptr<TabStrip>& sp, int i)
{
    TabStrip& s = *sp;
    // Choosing the current tab is a no-op, so arrow keys at either end of the strip send no
    // notifications.
    if (i < 0 || i >= Count(s) || i == s.cur)
        return;
    // A nonzero answer vetoes the change. The handler may also have destroyed the window, so alive
    // is tested before the state is used again.
    if (Notify(s, TCN_SELCHANGING) || !s.alive)
        return;
    // The handler may have deleted tabs, so the index is checked a second time.
    if (i >= Count(s))
        return;
    // The selection is stored before TCN_SELCHANGE goes out, so a parent that asks for the current
    // tab in its handler gets the new one.
    s.cur = i;
    s.focus = i;
    // A new selection can roll the rows, so the rectangles are rebuilt before scrolling and
    // painting.
    Layout(s);
    ScrollIntoView(s, i);
    Redraw(s);
    Notify(s, TCN_SELCHANGE);
}

// --- painting ----------------------------------------------------------------------------------------

void DrawTabFrame(HDC hdc, RECT r, bool bottom)
{
    COLORREF light = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_3DSHADOW),
             dark = GetSysColor(COLOR_3DDKSHADOW);
    // Light on the left and outer edge, shadow and dark on the right, with the corners cut. The
    // side facing the display area gets no line, which lets the selected tab merge with it.
    if (!bottom) {
        Fill(hdc, RECT{r.left, r.top + 2, r.left + 1, r.bottom}, light);
        Fill(hdc, RECT{r.left + 1, r.top + 1, r.left + 2, r.top + 2}, light);
        Fill(hdc, RECT{r.left + 2, r.top, r.right - 2, r.top + 1}, light);
        Fill(hdc, RECT{r.right - 2, r.top + 1, r.right - 1, r.top + 2}, dark);
        Fill(hdc, RECT{r.right - 2, r.top + 2, r.right - 1, r.bottom}, shadow);
        Fill(hdc, RECT{r.right - 1, r.top + 2, r.right, r.bottom}, dark);
    } else {
        Fill(hdc, RECT{r.left, r.top, r.left + 1, r.bottom - 2}, light);
        Fill(hdc, RECT{r.left + 1, r.bottom - 2, r.left + 2, r.bottom - 1}, light);
        Fill(hdc, RECT{r.left + 2, r.bottom - 1, r.right - 2, r.bottom}, dark);
        Fill(hdc, RECT{r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 1}, shadow);
        Fill(hdc, RECT{r.right - 2, r.top, r.right - 1, r.bottom - 2}, shadow);
        Fill(hdc, RECT{r.right - 1, r.top, r.right, r.bottom - 2}, dark);
    }
}

void Paint(const std::shared_ptr<TabStrip>& sp)
{
    TabStrip& s = *sp;
    HWND hwnd = s.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    DWORD style = StyleOf(hwnd);
    const bool bottom = style & TCS_BOTTOM;
    const bool buttons = style & TCS_BUTTONS;
    RECT c = Client(s);
    HBRUSH bg = CtlColor(hwnd, hdc, WM_CTLCOLORDLG);
    // The brush request may end the control's life; BeginPaint still has to be paired with
    // EndPaint.
    if (!s.alive) {
        EndPaint(hwnd, &ps);
        return;
    }
    FillRect(hdc, &ps.rcPaint, bg ? bg : GetSysColorBrush(COLOR_3DFACE));
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    // The display area's raised frame.
    if (!buttons) {
        RECT area = c;
        int band = BandHeight(s, style);
        if (bottom)
            area.bottom -= band;
        else
            area.top += band;
        Edge(hdc, area, false);
        // Covers the inside of the two-pixel frame with the face colour, whatever background brush
        // was used around it.
        Fill(hdc, RECT{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2}, GetSysColor(COLOR_3DFACE));
    }
    RECT arrows = ArrowsRect(s);
    SIZE img = ImageSize(s.images);
    const bool enabled = IsWindowEnabled(hwnd);
    std::vector<int> order;
    // The selected tab is widened over its neighbours, so it goes to the end of the list.
    for (int i = 0; i < Count(s); ++i)
        if (i != s.cur)
            order.push_back(i);
    if (s.cur >= 0 && s.cur < Count(s))
        order.push_back(s.cur);  // drawn last: it overlaps its neighbours
    const UINT ctlId = UINT(GetWindowLongPtrW(hwnd, GWLP_ID));
    for (int i : order) {
        // An owner-draw handler may delete tabs during this loop, which leaves the indexes
        // collected earlier too large.
        if (i >= Count(s))
            break;
        if (s.scrolls && i < s.first)
            continue;
        RECT r = Shown(s, i);
        if (s.scrolls && r.left >= arrows.left)
            continue;
        const bool sel = i == s.cur;
        // A copy, not a reference: a parent that inserts or deletes tabs while drawing could move
        // the vector's storage.
        const Tab tab = s.tabs[size_t(i)];
        if (sel && !buttons) {
            // The selected tab stands out two pixels and joins the display area.
            InflateRect(&r, 2, 0);
            if (bottom)
                r.bottom += 2, r.top -= 1;
            else
                r.top -= 2, r.bottom += 1;
        }
        // Each tab gets its own saved state, so clipping, colours and whatever an owner-draw
        // handler selects do not carry over to the next.
        int saved = SaveDC(hdc);
        // Keeps a partly visible last tab from running under the arrow buttons.
        if (s.scrolls)
            IntersectClipRect(hdc, 0, 0, arrows.left, c.bottom);
        if (buttons) {
            // The selected button looks pressed even when its own pressed flag is not set.
            RaisedBox(hdc, r, sel || (tab.state & TCIS_BUTTONPRESSED));
        } else {
            Fill(hdc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom}, GetSysColor(COLOR_3DFACE));
            DrawTabFrame(hdc, r, bottom);
        }
        RECT content = r;
        InflateRect(&content, -s.padX, 0);
        if (style & TCS_OWNERDRAWFIXED) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_TAB;
            dis.CtlID = ctlId;
            dis.itemID = UINT(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (sel ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED) |
                            (s.focused && i == s.focus ? ODS_FOCUS : 0);
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            // The parent draws inside the border, two pixels in on each side, so the frame already
            // painted stays intact.
            RECT inner = r;
            InflateRect(&inner, -2, -2);
            dis.rcItem = inner;
            dis.itemData = ULONG_PTR(tab.param);
            HWND parent = GetParent(hwnd);
            if (parent)
                SendMessageW(parent, WM_DRAWITEM, ctlId, reinterpret_cast<LPARAM>(&dis));
            // Drawing runs in the parent's code, which may destroy the control.
            if (!s.alive || !IsWindow(hwnd))
                return;
        } else {
            if ((tab.state & TCIS_HIGHLIGHTED))
                Fill(hdc, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 1}, GetSysColor(COLOR_HIGHLIGHT));
            int x = content.left;
            if (s.images && tab.image >= 0) {
                // Centred in the tab's height. Unselected tabs draw image and text one pixel
                // lower, so the selected one seems raised.
                ImageList_Draw(s.images, tab.image, hdc, x, (r.top + r.bottom - img.cy) / 2 + (sel ? 0 : 1),
                               ILD_TRANSPARENT);
                x += img.cx + s.padX / 2;
            }
            RECT tr{x, r.top, content.right + s.padX / 2, r.bottom};
            if (!sel && !buttons)
                OffsetRect(&tr, 0, 1);
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, (tab.state & TCIS_HIGHLIGHTED) ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                             : GetSysColor(COLOR_BTNTEXT));
            {
                // Text follows directly after an image, but is centred when there is none. Text
                // that does not fit ends in an ellipsis, and ampersands are drawn as they are.
                UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                           ((s.images && tab.image >= 0) ? DT_LEFT : DT_CENTER);
                if (enabled) {
                    DrawTextW(hdc, tab.text.c_str(), int(tab.text.size()), &tr, fmt);
                } else {
                    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
                    DrawTextW(hdc, tab.text.c_str(), int(tab.text.size()), &tr, fmt);
                }
            }
            if (s.focused && i == s.focus && !(style & TCS_FOCUSNEVER)) {
                RECT f = r;
                InflateRect(&f, -3, -3);
                FocusRect(hdc, f);
            }
        }
        RestoreDC(hdc, saved);
    }
    if (s.scrolls) {
        RECT l{arrows.left, arrows.top, arrows.left + kArrowWidth, arrows.bottom};
        RECT rr{arrows.left + kArrowWidth, arrows.top, arrows.right, arrows.bottom};
        RaisedBox(hdc, l, false);
        RaisedBox(hdc, rr, false);
        // Left is live once something is scrolled away, and right while the last tab still reaches
        // past the arrows; WM_LBUTTONDOWN uses matching limits.
        DrawArrow(hdc, l, Arrow::Left, s.first > 0);
        RECT last = Shown(s, Count(s) - 1);
        DrawArrow(hdc, rr, Arrow::Right, last.right > arrows.left);
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &ps);
}

// --- messages ----------------------------------------------------------------------------------------------

bool ReadItem(const TCITEMW* it, Tab& tab)
{
    if (!it)
        return false;
    if ((it->mask & TCIF_TEXT) && it->pszText && it->pszText != LPSTR_TEXTCALLBACKW)
        tab.text = it->pszText;
    if (it->mask & TCIF_IMAGE)
        tab.image = it->iImage;
    if (it->mask & TCIF_PARAM)
        tab.param = it->lParam;
    // Merges only the bits in the state mask: state 1 with mask 2 and new state 3 becomes 3,
    // because bit 1 is kept and bit 2 is taken over.
    if (it->mask & TCIF_STATE)
        tab.state = (tab.state & ~it->dwStateMask) | (it->dwState & it->dwStateMask);
    return true;
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The state is created here, before WM_CREATE needs it; messages that find no state get
    // default handling.
    if (msg == WM_NCCREATE) {
        Strips().Create(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // This shared pointer keeps the state in memory for the whole message, even if a nested call
    // destroys the window and drops the table entry.
    auto sp = Strips().Find(hwnd);
    if (!sp)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    TabStrip& s = *sp;
    DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        Layout(s);
        return 0;
    case WM_NCDESTROY:
        Strips().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(sp);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because Paint fills it itself; erasing here too would
        // cause flicker.
        return 1;
    case WM_SIZE:
    case WM_SETFONT:
        // Default handling comes first and without a redraw request, since the layout and repaint
        // follow below.
        if (msg == WM_SETFONT)
            DefWindowProcW(hwnd, msg, wParam, 0);
        Layout(s);
        Redraw(s);
        return 0;
    case WM_STYLECHANGED:
        Layout(s);
        Redraw(s);
        return 0;
    case WM_ENABLE:
        Redraw(s);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        s.focused = msg == WM_SETFOCUS;
        // A strip that never had a focused tab starts with the selected one.
        if (s.focus < 0)
            s.focus = s.cur;
        Redraw(s);
        Notify(s, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT arrows = ArrowsRect(s);
        if (PtInRect(&arrows, p)) {
            // The arrow buttons move by one tab and change only first, never the selection. Right
            // stops once the last tab is fully visible.
            if (p.x < arrows.left + kArrowWidth)
                s.first = std::max(0, s.first - 1);
            else if (Shown(s, Count(s) - 1).right > arrows.left)
                s.first = std::min(Count(s) - 1, s.first + 1);
            Redraw(s);
            return 0;
        }
        int i = HitTest(s, p, nullptr);
        if (i >= 0 && (style & TCS_FOCUSONBUTTONDOWN) && !(style & TCS_FOCUSNEVER) && GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus sends messages that can run other code, so the control may be gone by now.
        if (!s.alive)
            return 0;
        if (i >= 0)
            Choose(sp, i);
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (HitTest(s, p, nullptr) >= 0)
            Notify(s, NM_CLICK);
        return 0;
    }
    case WM_RBUTTONUP:
        Notify(s, NM_RCLICK);
        return 0;
    case WM_KEYDOWN: {
        NMTCKEYDOWN kd{};
        kd.wVKey = WORD(wParam);
        kd.flags = UINT(HIWORD(lParam));
        // The parent sees the key before the strip acts on it, and may empty or destroy the strip
        // in its handler.
        NotifyParent(hwnd, &kd.hdr, TCN_KEYDOWN);
        if (!s.alive || Count(s) == 0)
            return 0;
        // With nothing selected, movement counts from tab 0, so Right goes to tab 1 and Left to
        // tab 0. The limits below prevent wrapping round.
        int at = s.cur < 0 ? 0 : s.cur;
        if (wParam == VK_LEFT || wParam == VK_UP)
            Choose(sp, std::max(0, at - 1));
        else if (wParam == VK_RIGHT || wParam == VK_DOWN)
            Choose(sp, std::min(Count(s) - 1, at + 1));
        else if (wParam == VK_HOME)
            Choose(sp, 0);
        else if (wParam == VK_END)
            Choose(sp, Count(s) - 1);
        return 0;
    }

    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(s.images);
    case TCM_SETIMAGELIST: {
        // The caller gets the old list back; nothing here destroys either list. Image size affects
        // tab widths and row height, so a new layout is needed.
        HIMAGELIST old = std::exchange(s.images, reinterpret_cast<HIMAGELIST>(lParam));
        Layout(s);
        Redraw(s);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETITEMCOUNT:
        return Count(s);
    case TCM_INSERTITEMW: {
        Tab tab;
        if (!ReadItem(reinterpret_cast<const TCITEMW*>(lParam), tab))
            return -1;
        // Out-of-range positions are pulled in: 10 in a strip of three tabs appends at 3, and a
        // negative one inserts at 0.
        int i = std::clamp(int(wParam), 0, Count(s));
        s.tabs.insert(s.tabs.begin() + i, tab);
        // Keeps the same tab selected: with cur = 2, an insert at 1 makes it 3. A value of -1 is
        // below every position and stays.
        if (s.cur >= i)
            ++s.cur;
        if (s.focus >= i)
            ++s.focus;
        // The first tab of a strip is selected without a word to the parent.
        if (s.cur < 0)
            s.cur = 0;
        Layout(s);
        Redraw(s);
        return i;
    }
    case TCM_DELETEITEM: {
        int i = int(wParam);
        if (i < 0 || i >= Count(s))
            return FALSE;
        s.tabs.erase(s.tabs.begin() + i);
        // Deleting the selected tab leaves none selected, without a notification. Deleting one
        // before it shifts the index: cur = 3 becomes 2 when tab 1 goes.
        if (s.cur == i)
            s.cur = -1;
        else if (s.cur > i)
            --s.cur;
        if (s.focus == i)
            s.focus = -1;
        else if (s.focus > i)
            --s.focus;
        Layout(s);
        Redraw(s);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        s.tabs.clear();
        s.cur = s.focus = -1;
        s.first = 0;
        Layout(s);
        Redraw(s);
        return TRUE;
    case TCM_GETITEMW: {
        auto* it = reinterpret_cast<TCITEMW*>(lParam);
        int i = int(wParam);
        if (!it || i < 0 || i >= Count(s))
            return FALSE;
        const Tab& tab = s.tabs[size_t(i)];
        if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
            // One place is kept for the terminator, so with cchTextMax 5 the text "General" comes
            // back as "Gene".
            size_t n = std::min(tab.text.size(), size_t(it->cchTextMax - 1));
            std::copy_n(tab.text.c_str(), n, it->pszText);
            it->pszText[n] = 0;
        }
        if (it->mask & TCIF_IMAGE)
            it->iImage = tab.image;
        if (it->mask & TCIF_PARAM)
            it->lParam = tab.param;
        if (it->mask & TCIF_STATE)
            it->dwState = tab.state & it->dwStateMask;
        return TRUE;
    }
    case TCM_SETITEMW: {
        int i = int(wParam);
        if (i < 0 || i >= Count(s))
            return FALSE;
        if (!ReadItem(reinterpret_cast<const TCITEMW*>(lParam), s.tabs[size_t(i)]))
            return FALSE;
        Layout(s);
        Redraw(s);
        return TRUE;
    }
    // Reports the rectangle as shown, so a tab scrolled off to the left has negative coordinates.
    case TCM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int i = int(wParam);
        if (!r || i < 0 || i >= Count(s))
            return FALSE;
        *r = Shown(s, i);
        return TRUE;
    }
    case TCM_GETCURSEL:
        return s.cur;
    // Unlike Choose, this sends no notification and cannot be refused. It returns the previous
    // index, which is also -1 if nothing was selected.
    case TCM_SETCURSEL: {
        int i = int(wParam);
        if (i < 0 || i >= Count(s))
            return -1;
        int old = s.cur;
        s.cur = i;
        s.focus = i;
        Layout(s);
        ScrollIntoView(s, i);
        Redraw(s);
        return old;
    }
    case TCM_GETCURFOCUS:
        return s.focus < 0 ? s.cur : s.focus;
    case TCM_SETCURFOCUS: {
        int i = int(wParam);
        if (i < 0 || i >= Count(s))
            return 0;
        // Buttons can hold the focus apart from the selection; for tabs, moving the focus means
        // selecting, with the usual notifications.
        if (style & TCS_BUTTONS) {
            s.focus = i;
            Redraw(s);
        } else {
            Choose(sp, i);
        }
        return 0;
    }
    case TCM_HITTEST: {
        auto* ht = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        return HitTest(s, ht->pt, &ht->flags);
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r)
            Adjust(s, wParam != 0, *r);
        return 0;
    }
    case TCM_SETITEMSIZE: {
        // The old size is read before Layout overwrites it. The width is the first tab's actual
        // one, or the stored setting when there are no tabs.
        int oldW = s.tabs.empty() ? s.fixedWidth : int(s.tabs[0].rect.right - s.tabs[0].rect.left);
        int oldH = s.rowHeight;
        s.fixedWidth = int(SHORT(LOWORD(lParam)));
        s.fixedHeight = int(SHORT(HIWORD(lParam)));
        Layout(s);
        Redraw(s);
        return MAKELPARAM(oldW, oldH);
    }
    case TCM_SETPADDING:
        // Negative padding is raised to 0, so that it cannot shrink a tab below its content.
        s.padX = std::max(0, int(SHORT(LOWORD(lParam))));
        s.padY = std::max(0, int(SHORT(HIWORD(lParam))));
        Layout(s);
        Redraw(s);
        return 0;
    case TCM_GETROWCOUNT:
        return s.rows;
    case TCM_SETMINTABWIDTH: {
        int old = s.minWidth < 0 ? 42 : s.minWidth;
        s.minWidth = int(lParam);
        Layout(s);
        Redraw(s);
        return old;
    }
    case TCM_REMOVEIMAGE: {
        int img = int(wParam);
        if (s.images)
            ImageList_Remove(s.images, img);
        // Later images move down by one in the list, so the tabs' indexes follow: after removing
        // image 2, a tab with 5 uses 4 and a tab with 2 has none.
        for (auto& tab : s.tabs) {
            if (tab.image == img)
                tab.image = -1;
            else if (tab.image > img)
                --tab.image;
        }
        Layout(s);
        Redraw(s);
        return 0;
    }
    case TCM_DESELECTALL:
        for (int i = 0; i < Count(s); ++i)
            if (!(wParam && i == s.cur))
                s.tabs[size_t(i)].state &= ~TCIS_BUTTONPRESSED;
        Redraw(s);
        return 0;
    case TCM_HIGHLIGHTITEM: {
        int i = int(wParam);
        if (i < 0 || i >= Count(s))
            return FALSE;
        // Only the low word of lParam switches the highlight on or off; the selection is left
        // alone.
        if (LOWORD(lParam))
            s.tabs[size_t(i)].state |= TCIS_HIGHLIGHTED;
        else
            s.tabs[size_t(i)].state &= ~TCIS_HIGHLIGHTED;
        Redraw(s);
        return TRUE;
    }
    case TCM_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(s.tips);
    case TCM_SETTOOLTIPS:
        s.tips = reinterpret_cast<HWND>(wParam);
        return 0;
    case TCM_SETITEMEXTRA:
        return FALSE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// CS_DBLCLKS makes the second press of a fast pair arrive as WM_LBUTTONDBLCLK, which is handled
// like a single press, so quick clicks on an arrow all count.
ClassRegistration g_tabs(WC_TABCONTROLW, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);

} // namespace

} // namespace vl::mfc::ctl
