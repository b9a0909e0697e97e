// Showing menus: the "#32768" pop-up windows, their layout and drawing, and the menu loop
// TrackPopupMenu runs.
//
// Each open level of a menu (the menu itself and each cascaded sub-menu) is a window of
// class "#32768" made with CreateWindowEx, owned by the menu's owner: thread hooks see its
// WM_CREATE, and a subclass gets WM_NCPAINT / WM_PRINT / WM_PAINT. The first level holds
// the capture, so every press and move reaches the loop wherever it happens; keys reach it
// through a keyboard hook while it runs. The loop waits the way modal dialogs do: a UI
// thread's fiber suspends, the GUI thread's own stack runs a nested Qt loop.

#include <QEventLoop>

#include "mfc/core/control_core.h"
#include "mfc/core/core.h"
#include "mfc/dc.h"
#include "mfc/font.h"
#include "mfc/image.h"
#include "mfc/core/host_widget.h"
#include "mfc/menu/menu_core.h"
#include "mfc/wnd.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <optional>

namespace vl::mfc::menu {

namespace {

using namespace vl::mfc::core;

// A level's window is its client area plus this much on every side: a client of 100 by 60 makes a
// window of 106 by 66. WM_NCCALCSIZE takes the same amount off again, so the two must stay in
// step.
constexpr int kFrame = 3;          // raised edge and one pixel of menu colour
constexpr int kCheckColumn = 22;   // check marks, radio bullets and item bitmaps
constexpr int kArrowColumn = 20;   // the sub-menu arrow
constexpr int kAccelGap = 18;      // between the label and the shortcut text
constexpr int kSeparatorHeight = 9;
constexpr int kMinItemHeight = 20;
// Runs on the level window whose item the pointer has just reached. A new selection, the closing
// of the level or its own first tick kills it, so it fires at most once per hover.
constexpr UINT_PTR kOpenTimer = 0x4D4E;
constexpr UINT kOpenDelayMs = 400;

// One open window of the menu. Layout fills rects in the order of the menu's items, so an index
// serves both. The owner may edit the menu while it shows, which is why readers take the smaller
// of the two counts.
struct Level {
    HMENU menu = nullptr;
    HWND hwnd = nullptr;
    int sel = -1;
    std::vector<RECT> rects;  // client coordinates
    std::vector<int> barBreaks;  // x of the lines before MFT_MENUBARBREAK columns
    SIZE client{0, 0};
    // With a widest label of 80 pixels this is 22 + 80 + 18 = 120.
    int accelX = 0;  // from each row's left edge
};

// The state of one run of the menu loop. It lives on Track's stack and g_track points to it.
// levels[0] is the menu itself and each further entry is the sub-menu of the selected item in the
// entry before it, so keys go to the last one.
struct Tracker {
    HWND owner = nullptr;
    UINT flags = 0;
    bool notify = true;
    bool system = false;
    ThreadPtr thread;
    std::vector<Level> levels;
    // Both ways of waiting test this. Messages to the owner run its code at once, and that code
    // may call EndMenu, so the methods look at it again after they have sent something.
    bool done = false;
    // Set while the tracker destroys its own windows, so that WM_NCDESTROY and WM_CAPTURECHANGED
    // do not take this for an outside event and cancel.
    bool closing = false;
    // Zero stands for no choice.
    UINT chosen = 0;
    POINT at{0, 0};
    // Set only while the nested Qt loop runs; a fiber's wait leaves it null.
    QEventLoop* loop = nullptr;

    // The owner is tested on every call because an earlier message may have destroyed it. After a
    // call, treat references into levels or into a menu's items as possibly stale.
    void Send(UINT msg, WPARAM w, LPARAM l)
    {
        if (notify && IsWindow(owner))
            SendMessageW(owner, msg, w, l);
    }
    // The flag is set before the waiter is woken, so that it finds the menu finished when it
    // looks.
    void End()
    {
        done = true;
        if (loop)
            loop->exit(0);
        WakeSoon();
    }
    // Does nothing once the loop has ended. A choice made by End therefore survives a later
    // cancel, such as one from the owner's code while the menu is being taken down.
    void Cancel()
    {
        if (done)
            return;
        chosen = 0;
        End();
    }
    // A window still inside CreateWindowEx is not in levels yet, so its first messages get -1 here
    // and are not taken for those of an open level.
    int LevelOf(HWND hwnd) const
    {
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].hwnd == hwnd)
                return int(i);
        return -1;
    }
    int LevelOfMenu(HMENU m) const
    {
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].menu == m)
                return int(i);
        return -1;
    }

    bool OpenRoot(HMENU menu, int x, int y, const RECT* exclude);
    void OpenSub(size_t level, bool selectFirst);
    void CloseFrom(size_t level);
    void Select(size_t level, int item, bool byMouse);
    void MoveSelection(size_t level, int direction);
    void Activate(size_t level, int item);
    void Mnemonic(size_t level, wchar_t ch);
    void Mouse(UINT msg, POINT screen);
    void Key(UINT vk);
};

// Non-null from the start of Track to its end. One menu runs at a time, and Track refuses a second
// while this is set.
Tracker* g_track = nullptr;
HHOOK g_keyHook = nullptr;
// Which menu each "#32768" window shows (MN_GETHMENU answers it).
std::map<HWND, HMENU>& WindowMenus()
{
    // Allocated once and never freed, so windows destroyed during program exit still find it.
    static auto* m = new std::map<HWND, HMENU>();
    return *m;
}

// --- fonts and text -------------------------------------------------------------------------------------

HFONT MenuFont(bool bold)
{
    // Must come before the bold font, whose initializer reads it. Both are made once and shared,
    // so callers select them but do not delete them.
    static HFONT normal = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    static HFONT heavy = [] {
        LOGFONTW lf{};
        GetObjectW(normal, sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        return CreateFontIndirectW(&lf);
    }();
    return bold ? heavy : normal;
}

std::wstring LabelOf(const std::wstring& text)
{
    // The text holds label and shortcut with a tab between: "Open\tCtrl+O" gives "Open" here and
    // "Ctrl+O" in AccelOf. Without a tab everything is label.
    auto tab = text.find(L'\t');
    return tab == std::wstring::npos ? text : text.substr(0, tab);
}

std::wstring AccelOf(const std::wstring& text)
{
    auto tab = text.find(L'\t');
    return tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);
}

// The character after the single '&' of an item's text, lower-cased; 0 when none.
wchar_t MnemonicOf(const std::wstring& text)
{
    // Stops one short of the end, so a trailing '&' has no character to give. In "R&&D &File" the
    // doubled '&' is skipped as a literal one and the result is 'f'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return wchar_t(std::towlower(text[i + 1]));
    }
    return 0;
}

SIZE TextSize(HDC dc, const std::wstring& s, UINT format)
{
    RECT r{0, 0, 0, 0};
    // An empty string still gets the height of a line, measured on a letter, but no width. An item
    // without text thus keeps a normal row, and one without a shortcut adds no shortcut column.
    if (s.empty()) {
        DrawTextW(dc, L"M", 1, &r, DT_CALCRECT | DT_SINGLELINE);
        return SIZE{0, r.bottom - r.top};
    }
    DrawTextW(dc, s.c_str(), int(s.size()), &r, DT_CALCRECT | DT_SINGLELINE | format);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE BitmapSize(HBITMAP b)
{
    // A null or unreadable bitmap counts as 0 by 0, which DrawBitmap takes as nothing to draw and
    // Layout as no extra room.
    BITMAP bm{};
    if (!b || !GetObjectW(b, sizeof bm, &bm))
        return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

void DrawBitmap(HDC dc, HBITMAP b, int x, int y)
{
    SIZE s = BitmapSize(b);
    if (!s.cx)
        return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, b);
    BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
    // The bitmap leaves the memory DC before that is deleted. GDI lets a bitmap be selected into
    // one DC at a time, so the next draw depends on this.
    SelectObject(mem, old);
    DeleteDC(mem);
}

// --- owner-drawn items ------------------------------------------------------------------------------

UINT OwnerDrawState(const Item& it, bool selected)
{
    UINT s = 0;
    if (selected)
        s |= ODS_SELECTED;
    // MFS_GRAYED holds both the MF_GRAYED and the MF_DISABLED bit, so such an item reports
    // ODS_GRAYED and ODS_DISABLED together.
    if (it.state & MF_GRAYED)
        s |= ODS_GRAYED;
    if (it.state & MF_DISABLED)
        s |= ODS_DISABLED;
    if (it.state & MFS_CHECKED)
        s |= ODS_CHECKED;
    if (it.state & MFS_DEFAULT)
        s |= ODS_DEFAULT;
    return s;
}

// The owner answers first; an attached CMenu's MeasureItem / DrawItem when it does not.
void Measure(HWND owner, HMENU menu, const Item& it, UINT& w, UINT& h)
{
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_MENU;
    mis.itemID = it.id;
    mis.itemData = it.data;
    // The ordinary row height is preset and stays if neither the owner nor the CMenu sets another.
    mis.itemHeight = kMinItemHeight;
    LRESULT handled = IsWindow(owner) ? SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)) : 0;
    if (!handled)
        if (CMenu* p = CMenu::FromHandlePermanent(menu))
            p->MeasureItem(&mis);
    w = mis.itemWidth;
    h = mis.itemHeight;
}

void DrawOwnerItem(HWND owner, HMENU menu, const Item& it, HDC dc, const RECT& r, bool selected, UINT action)
{
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = it.id;
    dis.itemAction = action;
    dis.itemState = OwnerDrawState(it, selected);
    // For menus this field carries the menu handle instead of a window, as WM_DRAWITEM defines it.
    dis.hwndItem = reinterpret_cast<HWND>(menu);
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = it.data;
    // Whatever the drawing code selects or sets in the DC is undone afterwards, so the next row
    // starts from the same state.
    int saved = SaveDC(dc);
    LRESULT handled = IsWindow(owner) ? SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)) : 0;
    if (!handled)
        if (CMenu* p = CMenu::FromHandlePermanent(menu))
            p->DrawItem(&dis);
    RestoreDC(dc, saved);
}

// --- layout ---------------------------------------------------------------------------------------------

// Rows in columns (MFT_MENUBREAK / MFT_MENUBARBREAK start a new one); text rows share one
// label width and one shortcut column.
void Layout(Level& lv, HWND owner)
{
    // The shared pointer keeps the record alive even if the owner destroys the menu while it
    // answers WM_MEASUREITEM.
    auto m = Find(lv.menu);
    // Cleared before the test below, so a dead menu leaves no rows. OpenRoot and OpenSub take an
    // empty rects as a reason not to open.
    lv.rects.clear();
    lv.barBreaks.clear();
    lv.client = SIZE{0, 0};
    if (!m)
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    int maxLabel = 0, maxAccel = 0;
    std::vector<SIZE> sizes(m->items.size());
    std::vector<bool> text(m->items.size(), false);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        if (IsSeparator(it)) {
            sizes[i] = SIZE{0, kSeparatorHeight};
        } else if (it.type & MFT_OWNERDRAW) {
            UINT w = 0, h = 0;
            Measure(owner, lv.menu, it, w, h);
            // The sizes come from the owner's code; the cap keeps them within LONG and the sums
            // below small.
            sizes[i] = SIZE{LONG(std::min<UINT>(w, 4096)), LONG(std::min<UINT>(h, 4096))};
            // The owner's call may have changed the menu.
            if (!IsMenu(lv.menu) || i >= m->items.size())
                break;
        } else if (it.type & MFT_BITMAP) {
            SIZE b = BitmapSize(it.picture);
            sizes[i] = SIZE{kCheckColumn + b.cx + 4, std::max<LONG>(b.cy + 4, kMinItemHeight)};
        } else {
            // The default item is drawn in bold, so it has to be measured in bold or its label
            // could run into the shortcut.
            HGDIOBJ old = SelectObject(dc, MenuFont((it.state & MFS_DEFAULT) != 0));
            SIZE l = TextSize(dc, LabelOf(it.text), 0);
            SIZE a = TextSize(dc, AccelOf(it.text), DT_NOPREFIX);
            SelectObject(dc, old);
            maxLabel = std::max<int>(maxLabel, l.cx);
            maxAccel = std::max<int>(maxAccel, a.cx);
            SIZE pic = BitmapSize(it.bmpItem);
            // The width stays 0 because text rows share one width, known only after every label
            // and shortcut has been measured. The flag set next tells the second pass to use it.
            sizes[i] = SIZE{0, std::max<LONG>({l.cy + 6, pic.cy + 2, LONG(kMinItemHeight)})};
            text[i] = true;
        }
    }
    DeleteDC(dc);
    // Labels up to 80 pixels and shortcuts up to 40 give 22 + 80 + 18 + 40 + 20 = 180. With no
    // shortcut at all the gap goes too, leaving 122.
    int textWidth = kCheckColumn + maxLabel + (maxAccel ? kAccelGap + maxAccel : 0) + kArrowColumn;
    lv.accelX = kCheckColumn + maxLabel + kAccelGap;
    // The item count may have changed during the owner's calls: if ten items were measured and
    // four remain, four rows are laid out.
    size_t n = std::min(sizes.size(), m->items.size());
    lv.rects.assign(n, RECT{0, 0, 0, 0});
    int x = 0, y = 0, colWidth = 0;
    size_t colStart = 0;
    // A column's width is known only when its last row has been seen, so left and right are filled
    // in here for the rows from colStart up to end. The client width then reaches to this column's
    // right edge.
    auto closeColumn = [&](size_t end) {
        for (size_t k = colStart; k < end; ++k) {
            lv.rects[k].left = x;
            lv.rects[k].right = x + colWidth;
        }
        lv.client.cx = x + colWidth;
    };
    for (size_t i = 0; i < n; ++i) {
        const Item& it = m->items[i];
        // A break on the very first item is ignored, since it would leave an empty column. After a
        // column 122 wide, MFT_MENUBARBREAK puts the bar at x 122 and starts the next column at
        // 124; MFT_MENUBREAK starts it at 122.
        if (i > 0 && (it.type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
            closeColumn(i);
            x += colWidth;
            if (it.type & MFT_MENUBARBREAK) {
                lv.barBreaks.push_back(x);
                x += 2;
            }
            colWidth = 0;
            y = 0;
            colStart = i;
        }
        int w = text[i] ? textWidth : int(sizes[i].cx);
        colWidth = std::max(colWidth, w);
        lv.rects[i].top = y;
        lv.rects[i].bottom = y + sizes[i].cy;
        y += sizes[i].cy;
        lv.client.cy = std::max<LONG>(lv.client.cy, y);
    }
    closeColumn(n);
    // Very narrow menus get a client 20 pixels wide; a menu without rows stays at 0.
    if (lv.client.cx < 20)
        lv.client.cx = std::max<LONG>(lv.client.cx, n ? 20 : 0);
}

RECT WorkAreaAt(POINT p)
{
    MONITORINFO mi;
    if (HMONITOR mon = MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST); mon && GetMonitorInfoW(mon, &mi))
        return mi.rcWork;
    // With no monitor data, the whole primary screen serves as the area.
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// --- drawing ---------------------------------------------------------------------------------------------

HBRUSH Background(HMENU menu)
{
    auto m = Find(menu);
    // The brush belongs to the menu or to the system, so callers must not delete it.
    return m && m->background ? m->background : GetSysColorBrush(COLOR_MENU);
}

void DrawFrame(HDC dc, int width, int height)
{
    RECT r{0, 0, width, height};
    // BF_ADJUST shrinks r by the two pixels of the raised edge, so the ring filled below is the
    // third and last pixel of kFrame.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    HBRUSH b = GetSysColorBrush(COLOR_MENU);
    RECT edges[] = {{r.left, r.top, r.right, r.top + 1},
                    {r.left, r.bottom - 1, r.right, r.bottom},
                    {r.left, r.top, r.left + 1, r.bottom},
                    {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& e : edges)
        FillRect(dc, &e, b);
}

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // The pen has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawCheck(HDC dc, const RECT& column, COLORREF color, bool radio)
{
    int cx = (column.left + column.right) / 2;
    int cy = (column.top + column.bottom) / 2;
    if (radio) {
        HBRUSH b = CreateSolidBrush(color);
        HPEN p = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
        Ellipse(dc, cx - 3, cy - 3, cx + 3, cy + 3);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        DeleteObject(p);
        return;
    }
    // A seven-pixel tick, three pixels thick.
    for (int k = 0; k < 3; ++k) {
        // LineTo leaves out its end point, so the strokes meet without overlap. With the centre at
        // (11, 10) and k 0, the first goes from (8, 9) towards (10, 11) and the second up towards
        // (15, 6), covering x 8 to 14. Each further k repeats them one pixel lower.
        Line(dc, cx - 3, cy - 1 + k, cx - 1, cy + 1 + k, color);
        Line(dc, cx - 1, cy + 1 + k, cx + 4, cy - 4 + k, color);
    }
}

void DrawArrow(HDC dc, const RECT& r, COLORREF color)
{
    // The arrow is centred in the column Layout reserved at the row's right end: a row ending at
    // 180 has its arrow around x 170, from 168 to 172.
    int cx = r.right - kArrowColumn / 2;
    int cy = (r.top + r.bottom) / 2;
    POINT pts[] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
    HBRUSH b = CreateSolidBrush(color);
    HPEN p = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Polygon(dc, pts, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
}

void DrawRow(HWND owner, const Level& lv, const Item& it, int index, HDC dc, UINT action)
{
    const RECT& r = lv.rects[size_t(index)];
    bool selected = index == lv.sel;
    // An owner-drawn row gets nothing from the code below: no background, no check mark and no
    // arrow.
    if (it.type & MFT_OWNERDRAW) {
        DrawOwnerItem(owner, lv.menu, it, dc, r, selected, action);
        return;
    }
    HBRUSH back = Background(lv.menu);
    if (IsSeparator(it)) {
        FillRect(dc, &r, back);
        // Two lines, dark above light, look engraved. A separator row from 100 to 109 has them at
        // y 103 and 104.
        int y = (r.top + r.bottom) / 2 - 1;
        Line(dc, r.left + 1, y, r.right - 1, y, GetSysColor(COLOR_3DSHADOW));
        Line(dc, r.left + 1, y + 1, r.right - 1, y + 1, GetSysColor(COLOR_3DHILIGHT));
        return;
    }
    bool disabled = IsDisabled(it);
    FillRect(dc, &r, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : back);
    // A disabled item keeps the grey colour even when selected, since the keyboard and the mouse
    // can both select it.
    COLORREF color = disabled ? GetSysColor(COLOR_GRAYTEXT)
                              : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    RECT check{r.left, r.top, r.left + kCheckColumn, r.bottom};
    auto m = Find(lv.menu);
    bool noCheck = m && (m->style & MNS_NOCHECK);
    // One mark fits the column, and the order decides which: the item's own bitmap for its state,
    // then the standard tick or bullet, then bmpItem. A checked item with a bmpItem therefore
    // shows the tick, unless MNS_NOCHECK is set.
    HBITMAP mark = (it.state & MFS_CHECKED) ? it.checked : it.unchecked;
    if (mark) {
        SIZE s = BitmapSize(mark);
        DrawBitmap(dc, mark, check.left + (kCheckColumn - s.cx) / 2, check.top + (r.bottom - r.top - s.cy) / 2);
    } else if ((it.state & MFS_CHECKED) && !noCheck) {
        DrawCheck(dc, check, color, (it.type & MFT_RADIOCHECK) != 0);
    } else if (it.bmpItem) {
        SIZE s = BitmapSize(it.bmpItem);
        DrawBitmap(dc, it.bmpItem, check.left + (kCheckColumn - s.cx) / 2, check.top + (r.bottom - r.top - s.cy) / 2);
    }
    if (it.type & MFT_BITMAP) {
        SIZE s = BitmapSize(it.picture);
        DrawBitmap(dc, it.picture, r.left + kCheckColumn, r.top + (r.bottom - r.top - s.cy) / 2);
    } else {
        HGDIOBJ oldFont = SelectObject(dc, MenuFont((it.state & MFS_DEFAULT) != 0));
        int oldMode = SetBkMode(dc, TRANSPARENT);
        std::wstring label = LabelOf(it.text), accel = AccelOf(it.text);
        // Draws label and shortcut at an offset, so the embossed look can draw them twice. The
        // light copy must come first, one pixel down and right, for the dark one to lie over it.
        auto text = [&](int dx, int dy, COLORREF c) {
            SetTextColor(dc, c);
            RECT lr{r.left + kCheckColumn + dx, r.top + dy, r.right - kArrowColumn + dx, r.bottom + dy};
            DrawTextW(dc, label.c_str(), int(label.size()), &lr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            if (!accel.empty()) {
                RECT ar{r.left + lv.accelX + dx, r.top + dy, r.right - kArrowColumn + dx, r.bottom + dy};
                // DT_NOPREFIX matches the way Layout measured the shortcut: an '&' in it is an
                // ordinary character.
                DrawTextW(dc, accel.c_str(), int(accel.size()), &ar, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
            }
        };
        if (disabled && !selected)
            text(1, 1, GetSysColor(COLOR_3DHILIGHT));  // the classic embossed grey
        text(0, 0, disabled && !selected ? GetSysColor(COLOR_3DSHADOW) : color);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
    }
    if (it.sub)
        DrawArrow(dc, r, color);
}

// The client area of a level: background, rows, column bars.
void PaintLevel(HWND hwnd, HDC dc)
{
    RECT client;
    GetClientRect(hwnd, &client);
    auto found = WindowMenus().find(hwnd);
    HMENU menu = found == WindowMenus().end() ? nullptr : found->second;
    FillRect(dc, &client, Background(menu));
    // Without a running loop, or for a window not yet in levels, the background is all that is
    // drawn, because the rows' places are kept in the tracker.
    if (!g_track)
        return;
    int li = g_track->LevelOf(hwnd);
    auto m = Find(menu);
    if (li < 0 || !m)
        return;
    const Level& lv = g_track->levels[size_t(li)];
    for (int x : lv.barBreaks) {
        Line(dc, x, 0, x, client.bottom, GetSysColor(COLOR_3DSHADOW));
        Line(dc, x + 1, 0, x + 1, client.bottom, GetSysColor(COLOR_3DHILIGHT));
    }
    size_t n = std::min(lv.rects.size(), m->items.size());
    for (size_t i = 0; i < n; ++i) {
        // A copy, because drawing an owner-drawn row runs the owner's code, which may edit the
        // menu's items.
        Item it = m->items[i];
        DrawRow(g_track->owner, lv, it, int(i), dc, ODA_DRAWENTIRE);
        // That code may also have closed this level, and lv would then refer to an entry that is
        // gone.
        if (!g_track || g_track->LevelOf(hwnd) != li)
            return;
    }
}

void InvalidateRow(const Level& lv, int i)
{
    // Takes -1 for no selection and indexes past the rows, so Select can pass the old and the new
    // item unchecked.
    if (i >= 0 && size_t(i) < lv.rects.size() && IsWindow(lv.hwnd))
        InvalidateRect(lv.hwnd, &lv.rects[size_t(i)], FALSE);
}

// --- the window procedure ------------------------------------------------------------------------------------

LRESULT CALLBACK MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // The menu handle comes as the creation parameter and is stored before WM_CREATE, so code that
    // sees WM_CREATE can already ask with MN_GETHMENU.
    case WM_NCCREATE:
        if (auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam))
            WindowMenus()[hwnd] = static_cast<HMENU>(cs->lpCreateParams);
        return TRUE;
    case WM_CREATE:
        return 0;
    case MN_GETHMENU: {
        auto it = WindowMenus().find(hwnd);
        return it == WindowMenus().end() ? 0 : reinterpret_cast<LRESULT>(it->second);
    }
    // Answers the window's width in the low word and height in the high word; nothing is resized.
    case MN_SIZEWINDOW: {
        RECT r;
        GetWindowRect(hwnd, &r);
        return MAKELRESULT(r.right - r.left, r.bottom - r.top);
    }
    // Both forms of the message hand over a window rectangle to be turned into the client's. The
    // maxima keep a window smaller than its frame from getting a negative size.
    case WM_NCCALCSIZE: {
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        if (r) {
            r->left += kFrame;
            r->top += kFrame;
            r->right = std::max(r->left, r->right - kFrame);
            r->bottom = std::max(r->top, r->bottom - kFrame);
        }
        return 0;
    }
    // The frame counts as client too, so pointer messages over it arrive as ordinary client ones
    // and Mouse can sort them out.
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCPAINT: {
        RECT r;
        GetWindowRect(hwnd, &r);
        if (HDC dc = GetWindowDC(hwnd)) {
            DrawFrame(dc, r.right - r.left, r.bottom - r.top);
            ReleaseDC(hwnd, dc);
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the rows cover the client area
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(hwnd, &ps)) {
            PaintLevel(hwnd, dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    }
    case WM_PRINT: {
        auto dc = reinterpret_cast<HDC>(wParam);
        if (!dc)
            return 0;
        RECT r;
        GetWindowRect(hwnd, &r);
        if (lParam & PRF_NONCLIENT)
            DrawFrame(dc, r.right - r.left, r.bottom - r.top);
        if (lParam & PRF_CLIENT) {
            int saved = SaveDC(dc);
            // The DC covers the whole window here, so the client's origin is moved inside the
            // frame. WM_PAINT needs no such shift, as its DC starts at the client area.
            OffsetViewportOrgEx(dc, kFrame, kFrame, nullptr);
            PaintLevel(hwnd, dc);
            RestoreDC(dc, saved);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        if (wParam)
            PaintLevel(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
    // A click must not activate the menu window, or the owner would lose its active state while
    // the menu shows.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        if (g_track && !g_track->done) {
            // Read as signed values: with the capture held, a point left of or above the window
            // has negative coordinates.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &p);
            // The second press of a quick pair arrives as a double click; it counts as an ordinary
            // press, so fast clicking works the same as slow.
            UINT m = msg == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : msg == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN : msg;
            g_track->Mouse(m, p);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kOpenTimer) {
            // Windows timers repeat, so it is stopped before the sub-menu opens.
            KillTimer(hwnd, kOpenTimer);
            if (g_track && !g_track->done)
                if (int level = g_track->LevelOf(hwnd); level >= 0)
                    g_track->OpenSub(size_t(level), false);
            return 0;
        }
        break;
    // The first level alone holds the capture, so losses at other levels mean nothing, nor do
    // those the tracker causes itself while closing.
    case WM_CAPTURECHANGED:
        // Someone else took the pointer: the menu gives up, as a click elsewhere would.
        if (g_track && !g_track->closing && reinterpret_cast<HWND>(lParam) != hwnd && g_track->LevelOf(hwnd) == 0)
            g_track->Cancel();
        return 0;
    case WM_CANCELMODE:
        if (g_track && g_track->LevelOf(hwnd) >= 0)
            g_track->Cancel();
        return 0;
    // Reached with closing unset when something other than CloseFrom destroys the window. The
    // handle is cleared so that nothing uses it, and the entry stays so that CloseFrom still sends
    // its WM_UNINITMENUPOPUP.
    case WM_NCDESTROY:
        WindowMenus().erase(hwnd);
        if (g_track && !g_track->closing) {
            if (int li = g_track->LevelOf(hwnd); li >= 0) {
                g_track->levels[size_t(li)].hwnd = nullptr;
                g_track->Cancel();
            }
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Initializing this constant registers the window class during program start-up.
const bool g_registered =
    RegisterControlClass(WC_MENUW, MenuWndProc, CS_SAVEBITS | CS_DROPSHADOW, COLOR_MENU, IDC_ARROW, 0);

// --- levels ------------------------------------------------------------------------------------------------

// Makes and shows the level's window at (x, y); false when it could not be made.
bool ShowLevel(Tracker& t, Level lv, int x, int y)
{
    int w = lv.client.cx + 2 * kFrame, h = lv.client.cy + 2 * kFrame;
    // The owner of a pop-up has to be a top-level window, so for a child window its root is used.
    HWND owner = GetAncestor(t.owner, GA_ROOT);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, WC_MENUW, L"",
                                WS_POPUP | WS_CLIPSIBLINGS, x, y, w, h, owner ? owner : t.owner, nullptr, nullptr,
                                lv.menu);
    if (!hwnd)
        return false;
    // Creating the window runs hooks that may end the menu. The window is not in levels yet, so
    // CloseFrom would miss it and it has to be destroyed here.
    if (t.done) {
        DestroyWindow(hwnd);
        return false;
    }
    lv.hwnd = hwnd;
    // Has to come before the window is shown or printed: PaintLevel looks the rows up through
    // levels.
    t.levels.push_back(std::move(lv));
    // Only a subclass or hook gains from this; the answer is not used.
    SendMessageW(hwnd, MN_SIZEWINDOW, 0, 0);
    SetWindowPos(hwnd, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The whole window drawn at once the way the system's menu animation asks for it, so
    // that a subclass drawing on WM_PRINT has its say from the first frame.
    if (IsWindow(hwnd))
        if (HDC dc = GetWindowDC(hwnd)) {
            SendMessageW(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
            ReleaseDC(hwnd, dc);
        }
    // Any of the messages above may have led to the window's destruction.
    return IsWindow(hwnd) != FALSE;
}

bool Tracker::OpenRoot(HMENU menu, int x, int y, const RECT* exclude)
{
    Level lv;
    lv.menu = menu;
    Layout(lv, owner);
    // A menu with no items does not open and makes Track return FALSE. Measuring owner-drawn items
    // may also have ended the loop.
    if (lv.rects.empty() || done)
        return false;
    int w = lv.client.cx + 2 * kFrame, h = lv.client.cy + 2 * kFrame;
    RECT work = WorkAreaAt(POINT{x, y});
    // For x 500 and a width of 180, left is 410 centred, 320 right-aligned and 500 otherwise.
    int left = (flags & TPM_CENTERALIGN) ? x - w / 2 : (flags & TPM_RIGHTALIGN) ? x - w : x;
    int top = (flags & TPM_VCENTERALIGN) ? y - h / 2 : (flags & TPM_BOTTOMALIGN) ? y - h : y;
    // Off the screen's edge the menu opens to the other side of the point.
    if (left + w > work.right && !(flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN)))
        left = x - w;
    // The mirror of the case above: right-aligned at x 100 with a width of 180, left would be -80,
    // so on a screen starting at 0 the menu opens rightwards from 100.
    if (left < work.left && (flags & TPM_RIGHTALIGN))
        left = x;
    if (top + h > work.bottom && !(flags & (TPM_VCENTERALIGN | TPM_BOTTOMALIGN)))
        top = y - h;
    if (top < work.top && (flags & TPM_BOTTOMALIGN))
        top = y;
    if (exclude) {
        RECT mine{left, top, left + w, top + h}, overlap;
        // The menu moves only if it would cover the excluded rectangle. TPM_VERTICAL puts it
        // below, or above when there is no room below; otherwise it goes to the right, or else to
        // the left.
        if (IntersectRect(&overlap, &mine, exclude)) {
            if (flags & TPM_VERTICAL)
                top = exclude->bottom + h <= work.bottom ? exclude->bottom : exclude->top - h;
            else
                left = exclude->right + w <= work.right ? exclude->right : exclude->left - w;
        }
    }
    // The outer maximum wins, so a menu larger than the work area keeps its top left corner in
    // view: 2000 wide on 1920, the inner value is at most -80 and the result is 0.
    left = std::max<int>(work.left, std::min<int>(left, work.right - w));
    top = std::max<int>(work.top, std::min<int>(top, work.bottom - h));
    return ShowLevel(*this, std::move(lv), left, top);
}

void Tracker::OpenSub(size_t level, bool selectFirst)
{
    if (level >= levels.size() || done)
        return;
    // The item to open is the level's selection, so callers have to select it first.
    int sel = levels[level].sel;
    auto m = Find(levels[level].menu);
    if (!m || sel < 0 || size_t(sel) >= m->items.size())
        return;
    // A copy, because the owner may rebuild this menu while it handles WM_INITMENUPOPUP below.
    Item it = m->items[size_t(sel)];
    if (!it.sub || IsDisabled(it) || !IsMenu(it.sub))
        return;
    // If this sub-menu is open already, from a hover for instance, it stays and at most gets its
    // first selection. Any other one is closed first.
    if (levels.size() > level + 1) {
        if (levels[level + 1].menu == it.sub) {
            if (selectFirst && levels[level + 1].sel < 0)
                MoveSelection(level + 1, 1);
            return;
        }
        CloseFrom(level + 1);
    }
    // Sent before the layout, so that what the owner adds or changes now is measured and shown.
    Send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(it.sub), MAKELPARAM(sel, system ? 1 : 0));
    // The owner may have ended the menu, opened or closed levels, moved the selection or destroyed
    // the sub-menu. In each case opening it would no longer fit.
    if (done || levels.size() != level + 1 || levels[level].sel != sel || !IsMenu(it.sub))
        return;
    Level sub;
    sub.menu = it.sub;
    Layout(sub, owner);
    if (sub.rects.empty() || done || levels.size() != level + 1)
        return;
    // Taken only now, after the last call into the owner's code. ShowLevel appends to levels and
    // may move its storage, so parent must not be used after it.
    const Level& parent = levels[level];
    RECT pw, ir = parent.rects[size_t(sel)];
    GetWindowRect(parent.hwnd, &pw);
    POINT itemTop{ir.left, ir.top};
    ClientToScreen(parent.hwnd, &itemTop);
    int w = sub.client.cx + 2 * kFrame, h = sub.client.cy + 2 * kFrame;
    RECT work = WorkAreaAt(itemTop);
    // The sub-menu overlaps its parent by one frame, and its top is raised by one frame so that
    // its first row lines up with the item.
    int x = pw.right - kFrame, y = itemTop.y - kFrame;
    // With the parent from 1700 to 1880, a width of 126 and a work area ending at 1920, x is 1877
    // and does not fit, so the sub-menu goes to 1700 - 126 + 3 = 1577.
    if (x + w > work.right)
        x = pw.left - w + kFrame;
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    if (ShowLevel(*this, std::move(sub), x, y) && selectFirst)
        MoveSelection(levels.size() - 1, 1);
}

void Tracker::CloseFrom(size_t level)
{
    // Closes the deepest level first. Each is taken out of levels before its window is destroyed,
    // so messages sent during the destruction no longer find it.
    while (levels.size() > level) {
        Level lv = std::move(levels.back());
        levels.pop_back();
        if (lv.hwnd && IsWindow(lv.hwnd)) {
            KillTimer(lv.hwnd, kOpenTimer);
            // Saved and put back because Track has already set it for the final teardown, where it
            // must stay set.
            bool wasClosing = closing;
            closing = true;
            DestroyWindow(lv.hwnd);
            closing = wasClosing;
        }
        Send(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(lv.menu), MAKELPARAM(0, system ? MF_SYSMENU : 0));
    }
}

void Tracker::Select(size_t level, int item, bool byMouse)
{
    // Selecting the same item again changes nothing, so its open sub-menu stays and the owner gets
    // no second WM_MENUSELECT.
    if (level >= levels.size() || levels[level].sel == item)
        return;
    // Deeper levels hang on the old selection, so they go first. That notifies the owner, hence
    // the second test of level and the reference taken only after it.
    CloseFrom(level + 1);
    if (level >= levels.size())
        return;
    Level& lv = levels[level];
    // A pending hover timer was meant for the old item; left running, it would open the sub-menu
    // of the new one early.
    if (lv.hwnd)
        KillTimer(lv.hwnd, kOpenTimer);
    int old = lv.sel;
    lv.sel = item;
    InvalidateRow(lv, old);
    InvalidateRow(lv, item);
    auto m = Find(lv.menu);
    // An item of -1 just clears the selection, without a message.
    if (item < 0 || !m || size_t(item) >= m->items.size())
        return;
    const Item& it = m->items[size_t(item)];
    UINT f = StateFlags(it) | MF_HILITE | (byMouse ? MF_MOUSESELECT : 0u) | (system ? MF_SYSMENU : 0u);
    // As WM_MENUSELECT defines it, an item with a sub-menu is named by its position and a command
    // by its id.
    Send(WM_MENUSELECT, MAKEWPARAM(it.sub ? UINT(item) : it.id, f), reinterpret_cast<LPARAM>(lv.menu));
}

void Tracker::MoveSelection(size_t level, int direction)
{
    if (level >= levels.size())
        return;
    auto m = Find(levels[level].menu);
    if (!m)
        return;
    int n = int(std::min(m->items.size(), levels[level].rects.size()));
    if (n == 0)
        return;
    // With no selection the search starts just outside the list: of five items, down begins at -1
    // and reaches 0, up begins at 5 and reaches 4.
    int from = levels[level].sel;
    if (from < 0)
        from = direction > 0 ? -1 : n;
    for (int k = 1; k <= n; ++k) {
        // The second modulo makes negative values wrap: up from item 0 of five, -1 becomes 4.
        // Separators are skipped, disabled items are not, and after n steps the search gives up.
        int i = ((from + direction * k) % n + n) % n;
        if (!IsSeparator(m->items[size_t(i)])) {
            Select(level, i, false);
            return;
        }
    }
}

// Enter (or a mnemonic) on an item: a sub-menu opens, a command is chosen.
void Tracker::Activate(size_t level, int item)
{
    if (level >= levels.size())
        return;
    auto m = Find(levels[level].menu);
    if (!m || item < 0 || size_t(item) >= m->items.size())
        return;
    const Item& it = m->items[size_t(item)];
    if (IsSeparator(it))
        return;
    // OpenSub goes by the level's selection and not by item, so the two have to be equal on entry.
    if (it.sub) {
        OpenSub(level, true);
        return;
    }
    // Choosing a disabled item by key closes the whole menu with no command, whereas releasing the
    // mouse over one leaves it open.
    if (IsDisabled(it)) {
        Cancel();
        return;
    }
    chosen = it.id;
    End();
}

void Tracker::Mnemonic(size_t level, wchar_t ch)
{
    auto m = Find(levels[level].menu);
    if (!m)
        return;
    std::vector<int> hits;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // MnemonicOf returns lower case and CharOfKey gives lower case, so plain equality is
        // enough.
        if (!(it.type & (MFT_OWNERDRAW | MFT_BITMAP | MFT_SEPARATOR)) && MnemonicOf(it.text) == ch)
            hits.push_back(int(i));
    }
    if (hits.size() == 1) {
        // Read before Select, whose message lets the owner change the items. A disabled item is
        // selected but not carried out.
        bool disabled = IsDisabled(m->items[size_t(hits[0])]);
        Select(level, hits[0], false);
        if (!disabled && !done && level < levels.size())
            Activate(level, hits[0]);
        return;
    }
    if (hits.size() > 1) {
        int sel = levels[level].sel;
        // Several items with the same key take turns without being carried out: with hits 1, 4 and
        // 6, a selection of 4 moves to 6, and the next press wraps to 1.
        auto next = std::find_if(hits.begin(), hits.end(), [sel](int i) { return i > sel; });
        Select(level, next == hits.end() ? hits[0] : *next, false);
        return;
    }
    // No item has that key: the owner may know one (owner-drawn items have no text).
    HMENU menu = levels[level].menu;
    LRESULT r = IsWindow(owner) ? SendMessageW(owner, WM_MENUCHAR, MAKEWPARAM(ch, system ? MF_SYSMENU : MF_POPUP),
                                               reinterpret_cast<LPARAM>(menu))
                                : 0;
    if (done || level >= levels.size() || levels[level].menu != menu)
        return;
    int pos = LOWORD(r);
    // The position comes from the owner, so it is checked against the items and the laid-out rows
    // before use.
    bool valid = pos < int(std::min(m->items.size(), levels[level].rects.size()));
    switch (HIWORD(r)) {
    case MNC_CLOSE:
        Cancel();
        break;
    case MNC_EXECUTE:
        if (valid) {
            Select(level, pos, false);
            Activate(level, pos);
        }
        break;
    case MNC_SELECT:
        if (valid)
            Select(level, pos, false);
        break;
    // MNC_IGNORE is 0, so an owner that does not handle the message leaves the menu as it is.
    default:
        break;
    }
}

void Tracker::Mouse(UINT msg, POINT p)
{
    int level = -1;
    // Searched from the deepest level outwards, because a sub-menu lies over the edge of its
    // parent and has to win there.
    for (int i = int(levels.size()) - 1; i >= 0 && level < 0; --i) {
        RECT wr;
        if (levels[size_t(i)].hwnd && GetWindowRect(levels[size_t(i)].hwnd, &wr) && PtInRect(&wr, p))
            level = i;
    }
    int item = -1;
    std::shared_ptr<Menu> m;
    if (level >= 0) {
        const Level& lv = levels[size_t(level)];
        POINT c = p;
        ScreenToClient(lv.hwnd, &c);
        for (size_t i = 0; i < lv.rects.size(); ++i)
            if (PtInRect(&lv.rects[i], c)) {
                item = int(i);
                break;
            }
        m = Find(lv.menu);
        // A row may outlive its item if the menu was just shortened.
        if (!m || item >= int(m->items.size()))
            item = -1;
    }
    // A copy: the owner's answers to the notifications below may change the menu.
    std::optional<Item> copy;
    if (item >= 0)
        copy = m->items[size_t(item)];
    const Item* it = copy ? &*copy : nullptr;
    switch (msg) {
    case WM_MOUSEMOVE:
        // Moving off the menu keeps the selection and any open sub-menus.
        if (level < 0)
            return;
        if (!it || IsSeparator(*it)) {
            // Over the frame or a separator of the deepest level: nothing is selected.
            if (size_t(level) + 1 == levels.size())
                Select(size_t(level), -1, true);
            // Over the frame or a separator of a parent level the selection stays, so the pointer
            // can cross it on the way to the sub-menu.
            return;
        }
        if (levels[size_t(level)].sel != item) {
            // Comes before the timer is set, because Select kills the timer of this window.
            Select(size_t(level), item, true);
            if (it->sub && !IsDisabled(*it) && size_t(level) < levels.size())
                SetTimer(levels[size_t(level)].hwnd, kOpenTimer, kOpenDelayMs, nullptr);
        } else if (size_t(level) + 1 < levels.size()) {
            // Back on the item whose sub-menu shows: the sub-menu's own selection goes.
            Select(size_t(level) + 1, -1, true);
        }
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (level < 0) {
            // A press outside every level dismisses the menu.
            Cancel();
            return;
        }
        // A press opens the sub-menu at once instead of waiting for the hover delay. The selection
        // has to come first, as OpenSub reads it.
        if (it && !IsSeparator(*it)) {
            Select(size_t(level), item, true);
            if (it->sub)
                OpenSub(size_t(level), false);
        }
        return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // The right button chooses items only if the caller asked for it with TPM_RIGHTBUTTON.
        if (msg == WM_RBUTTONUP && !(flags & TPM_RIGHTBUTTON))
            return;
        // A release elsewhere leaves the menu open, so letting go of the button that brought the
        // menu up does not close it.
        if (!it || it->sub || IsSeparator(*it) || IsDisabled(*it))
            return;
        chosen = it->id;
        End();
        return;
    default:
        return;
    }
}

wchar_t CharOfKey(UINT vk)
{
    // Virtual key codes of letters and digits equal their upper-case ASCII codes. The key F gives
    // 'f', keypad 7 gives '7', and keys with no such character give 0.
    if (vk >= 'A' && vk <= 'Z')
        return wchar_t(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9')
        return wchar_t(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return wchar_t('0' + (vk - VK_NUMPAD0));
    return 0;
}

void Tracker::Key(UINT vk)
{
    if (levels.empty())
        return;
    // Keys act on the deepest open level.
    size_t level = levels.size() - 1;
    switch (vk) {
    case VK_UP:
        MoveSelection(level, -1);
        return;
    case VK_DOWN:
        MoveSelection(level, 1);
        return;
    case VK_HOME:
        // Clearing the selection makes MoveSelection start from the edge, so this lands on the
        // first item that is not a separator; End does the same from the bottom.
        Select(level, -1, false);
        MoveSelection(level, 1);
        return;
    case VK_END:
        Select(level, -1, false);
        MoveSelection(level, -1);
        return;
    case VK_RIGHT:
        OpenSub(level, true);
        return;
    case VK_LEFT:
        if (level > 0)
            CloseFrom(level);
        return;
    case VK_RETURN:
        if (levels[level].sel < 0)
            Cancel();
        else
            Activate(level, levels[level].sel);
        return;
    case VK_ESCAPE:
        // Escape goes back one level at a time and ends the menu only from the first.
        if (level > 0)
            CloseFrom(level);
        else
            Cancel();
        return;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_F10:
        Cancel();
        return;
    default:
        if (wchar_t ch = CharOfKey(vk))
            Mnemonic(level, ch);
        return;
    }
}

// Keys belong to the menu while it runs, whichever window has the focus.
LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code != HC_ACTION || !g_track || g_track->done)
        return CallNextHookEx(g_keyHook, code, wParam, lParam);
    // Bit 31 is set when a key is released. Releases do nothing in the menu but are swallowed too,
    // so no window sees half of a key stroke.
    if (!(DWORD(lParam) & 0x80000000u)) {
        UINT vk = UINT(wParam);
        // The menu may be over by the time this runs, so g_track is tested again inside, and the
        // key is captured by value.
        RunOnThread(g_track->thread, [vk] {
            if (g_track && !g_track->done)
                g_track->Key(vk);
        }, false);
    }
    // A non-zero result keeps the key from the window that has the focus.
    return 1;
}

BOOL Track(HMENU hMenu, UINT flags, int x, int y, HWND owner, const RECT* exclude, bool keyboard = false)
{
    if (!RequireGuiThread())
        return FALSE;
    if (!Find(hMenu))
        return FALSE;
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (g_track) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    t.notify = !(flags & TPM_NONOTIFY);
    t.system = IsSystemMenu(hMenu);
    t.at = POINT{x, y};
    auto fiber = RunningFiberThread();
    t.thread = fiber ? fiber : CurrentThread();
    // Set before the first message, so that EndMenu works from a WM_INITMENU handler and a nested
    // TrackPopupMenu is refused.
    g_track = &t;
    // Done before the owner hears of the menu, so changes it makes in WM_INITMENU or
    // WM_INITMENUPOPUP come last and stand.
    if (t.system)
        RefreshSystemMenu(owner, hMenu);
    t.Send(WM_ENTERMENULOOP, TRUE, 0);
    t.Send(WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
    t.Send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, t.system ? 1 : 0));
    // The owner may have ended the loop or destroyed the menu in one of the three messages.
    bool shown = !t.done && IsMenu(hMenu) && t.OpenRoot(hMenu, x, y, exclude);
    if (shown && keyboard)
        t.MoveSelection(0, 1);
    if (shown && !t.done) {
        g_keyHook = SetWindowsHookExW(WH_KEYBOARD, KeyHook, nullptr, 0);
        SetCapture(t.levels[0].hwnd);
        // The keyboard too, so that a menu whose owner is hidden or inactive (a tray
        // icon's) still hears its keys.
        QPointer<HostWidget> keys;
        if (auto root = Peek(t.levels[0].hwnd); root && root->host && root->host->isVisible()) {
            keys = root->host;
            keys->grabKeyboard();
        }
        auto current = t.thread;
        // Lets whoever runs the thread's modal exits end this menu. The entry is popped after the
        // wait, so the two must stay paired.
        if (current)
            current->modalExits.push_back([](int) { EndMenu(); });
        if (fiber) {
            // The owner's destruction ends the wait as well, with nothing chosen.
            FiberPump(fiber, [&t] { return t.done || !IsWindow(t.owner); });
        } else {
            QEventLoop loop;
            t.loop = &loop;
            // Loops because exec may return while the menu is still running; done decides, not the
            // return from exec.
            while (!t.done && IsWindow(t.owner))
                loop.exec();
            // The loop object dies at the end of this block, and End must not reach for it
            // afterwards.
            t.loop = nullptr;
        }
        if (current && !current->modalExits.empty())
            current->modalExits.pop_back();
        // The QPointer has become null if the widget was destroyed during the wait.
        if (keys)
            keys->releaseKeyboard();
        if (g_keyHook) {
            UnhookWindowsHookEx(g_keyHook);
            g_keyHook = nullptr;
        }
    }
    // Also needed when the wait ended because the owner went away: keys and pointer messages that
    // arrive late are then ignored.
    t.done = true;
    // Must precede the capture release and the window destruction below, which would otherwise
    // count as outside events.
    t.closing = true;
    if (!t.levels.empty() && GetCapture() == t.levels[0].hwnd)
        ReleaseCapture();
    t.CloseFrom(0);
    // Flags of 0xFFFF with no menu handle are how WM_MENUSELECT says that the menu has closed.
    t.Send(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    t.Send(WM_EXITMENULOOP, TRUE, 0);
    // Cleared after the last message, so a handler of WM_EXITMENULOOP cannot start another menu
    // yet. It must not be left set, as t ends with this function.
    g_track = nullptr;
    // The enter and exit messages are sent in pairs even if nothing was shown.
    if (!shown)
        return FALSE;
    // The caller gets the id itself, or 0 after a cancel, and nothing is posted.
    if (flags & TPM_RETURNCMD)
        return BOOL(t.chosen);
    // Posted rather than sent, so the command is handled after this function has cleared its
    // state, and its handler may open another menu. With TPM_NONOTIFY nothing is posted.
    if (t.chosen && t.notify && IsWindow(owner)) {
        if (t.system)
            PostMessageW(owner, WM_SYSCOMMAND, WPARAM(t.chosen), MAKELPARAM(x, y));
        else
            PostMessageW(owner, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
    }
    return TRUE;
}

} // namespace

void MenuChanged(HMENU h)
{
    // While closing, the levels are being taken down and need no new layout.
    if (!g_track || g_track->closing)
        return;
    int li = g_track->LevelOfMenu(h);
    if (li < 0)
        return;
    auto m = Find(h);
    // Only a changed item count brings a new layout; for other changes the window is repainted
    // with the rows it has.
    if (m && m->items.size() != g_track->levels[size_t(li)].rects.size()) {
        // Items came or went while the menu shows: it takes its new size. The layout may
        // ask the owner (owner-drawn items), who may change the menu loop meanwhile.
        Level fresh;
        // Laid out apart from the level, so that painting during the owner's calls still sees a
        // consistent set of rows.
        fresh.menu = h;
        Layout(fresh, g_track->owner);
        if (!g_track || g_track->LevelOfMenu(h) != li)
            return;
        Level& again = g_track->levels[size_t(li)];
        again.rects = std::move(fresh.rects);
        again.barBreaks = std::move(fresh.barBreaks);
        again.client = fresh.client;
        again.accelX = fresh.accelX;
        // A selection past the new end is dropped; one within it keeps its index.
        if (again.sel >= int(again.rects.size()))
            again.sel = -1;
        SetWindowPos(again.hwnd, nullptr, 0, 0, again.client.cx + 2 * kFrame, again.client.cy + 2 * kFrame,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Resizing sends messages that may have closed the level, so it is looked up afresh.
    if (g_track && li < int(g_track->levels.size()) && IsWindow(g_track->levels[size_t(li)].hwnd))
        InvalidateRect(g_track->levels[size_t(li)].hwnd, nullptr, FALSE);
}

void TrackSystemMenu(HWND hwnd, POINT at, bool keyboard)
{
    // Does nothing for a window without WS_SYSMENU, or while a menu is already running.
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_SYSMENU) || g_track)
        return;
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    if (sys)
        Track(sys, TPM_RIGHTBUTTON, at.x, at.y, hwnd, nullptr, keyboard);
}

HWND WindowOfMenu(HMENU h)
{
    if (!g_track)
        return nullptr;
    // A level whose window has just been destroyed gives null as well.
    int li = g_track->LevelOfMenu(h);
    return li < 0 ? nullptr : g_track->levels[size_t(li)].hwnd;
}

} // namespace vl::mfc::menu

using namespace vl::mfc::menu;

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    // The rectangle is ignored, as Windows does with this parameter; an area to keep clear is
    // passed through TrackPopupMenuEx.
    return Track(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm)
{
    // A wrong size means a structure of another layout, so it is refused before rcExclude is read.
    if (lptpm && lptpm->cbSize != sizeof(TPMPARAMS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Track(hMenu, uFlags, x, y, hwnd, lptpm ? &lptpm->rcExclude : nullptr);
}

BOOL EndMenu()
{
    // Ends the menu with nothing chosen. With no menu running the call still returns TRUE.
    if (g_track)
        g_track->Cancel();
    return TRUE;
}

BOOL GetMenuItemRect(HWND, HMENU hMenu, UINT uItem, LPRECT lprcItem)
{
    if (!lprcItem || !g_track)
        return FALSE;
    // Rectangles exist only while a menu is on screen, so a menu that is not showing gives FALSE.
    int li = g_track->LevelOfMenu(hMenu);
    if (li < 0)
        return FALSE;
    const Level& lv = g_track->levels[size_t(li)];
    if (uItem >= lv.rects.size())
        return FALSE;
    RECT r = lv.rects[uItem];
    // The corner is moved to screen coordinates and the size kept: a row of 180 by 20 at client
    // (0, 40), in a window whose client starts at (500, 300), becomes 500, 340, 680, 360.
    POINT tl{r.left, r.top};
    ClientToScreen(lv.hwnd, &tl);
    *lprcItem = RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    return TRUE;
}

int MenuItemFromPoint(HWND, HMENU hMenu, POINT ptScreen)
{
    if (!g_track)
        return -1;
    int li = g_track->LevelOfMenu(hMenu);
    if (li < 0)
        return -1;
    const Level& lv = g_track->levels[size_t(li)];
    POINT c = ptScreen;
    ScreenToClient(lv.hwnd, &c);
    // Separators have rows too and are reported like other items; the frame and the gaps beside
    // column bars give -1.
    for (size_t i = 0; i < lv.rects.size(); ++i)
        if (PtInRect(&lv.rects[i], c))
            return int(i);
    return -1;
}
