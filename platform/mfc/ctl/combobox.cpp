// The "ComboBox" class: a selection field (an embedded "Edit" for CBS_SIMPLE and
// CBS_DROPDOWN, drawn by the combo box for CBS_DROPDOWNLIST), a drop button, and a
// "ComboLBox" list that holds the items — a pop-up window for the drop-down kinds, a
// child for the simple kind. CB_* are answered from the list; CBN_* go to the parent.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/ctl/message_groups.h"

#include <algorithm>
#include <optional>

namespace vl::mfc::ctl {

namespace {

// Width of the drop button in pixels. The button sits inside the edge, so it takes 19 pixels off
// the right of the client area.
constexpr int kButton = 17;
// Thickness of the sunken edge. The field height formulas add 2 * (kEdgeWidth + 1), which is the
// edge plus one pixel of gap above and below: a field of 16 gives a control 22 high.
constexpr int kEdgeWidth = 2;
// The id the edit is created with. ComboEditNotifyMessage recognises the edit by its window
// handle, not by this id.
constexpr UINT_PTR kEditId = 1001;

// State of one combo box, found by window handle through Combos(). Selection and items are not
// stored here: they are asked of the list each time, so there is no second copy to keep in step.
// Callers hold a shared_ptr while they work, so the object outlives its window, and they test
// alive after calls that can run the parent's code.
struct Combo : StateBase {
    // Null until CreateParts has run and again from WM_DESTROY on; ToList then answers CB_ERR.
    HWND list = nullptr;
    // Null for a drop-list, and also when the edit could not be created. Code tests this handle
    // rather than the style to learn who shows the text.
    HWND edit = nullptr;
    // The edit's own window procedure, which EditHook calls for whatever it does not take itself.
    WNDPROC editProc = nullptr;
    // Height of the selection field without edge and gap. It comes from the font, from the
    // parent's WM_MEASUREITEM answer or from CB_SETITEMHEIGHT with index -1.
    int fieldHeight = 16;
    // Greatest height of the open list; Drop makes the list shorter when there are few items.
    int droppedHeight = 100;
    // Least width of the open list. Zero leaves it as wide as the combo box.
    int droppedWidth = 0;
    bool dropped = false;
    // Set while Close runs, so that a parent which closes the list again from inside a
    // notification does not start a second Close.
    bool closing = false;
    bool focused = false;
    bool extendedUI = false;
    bool syncing = false;  // the combo box itself sets the edit's text
};

// The table is allocated once and not freed, so no static destructor can remove it while windows
// still look up their state at process exit.
StateTable<Combo>& Combos()
{
    static auto* t = new StateTable<Combo>();
    return *t;
}

// The low two bits of the style hold the kind as a number: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. They must be compared as a value, since testing single bits would take a
// drop-list for both other kinds.
UINT Kind(HWND hwnd)
{
    return UINT(GetWindowLongPtrW(hwnd, GWL_STYLE)) & 3u;
}

DWORD StyleOf(HWND hwnd)
{
    return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

// Sends a message to the list. CB_ERR and LB_ERR are both -1, so a missing list looks to callers
// like a failed request, and one test for a negative result covers both.
LRESULT ToList(const Combo& cb, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return cb.list ? SendMessageW(cb.list, msg, wParam, lParam) : CB_ERR;
}

int CurSel(const Combo& cb)
{
    return int(ToList(cb, LB_GETCURSEL));
}

// Returns the text of item i, or an empty string when the list refuses the index.
std::wstring ItemText(const Combo& cb, int i)
{
    LRESULT n = ToList(cb, LB_GETTEXTLEN, WPARAM(i));
    if (n < 0)
        return {};
    // LB_GETTEXT also writes a terminating null, hence the extra element. The resize below drops
    // it again and keeps just the characters reported as copied.
    std::wstring s(size_t(n) + 1, L'\0');
    LRESULT got = ToList(cb, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(got > 0 ? size_t(got) : 0);
    return s;
}

// False for owner-drawn lists without CBS_HASSTRINGS. Their items are bare data values, for which
// LB_GETTEXT does not give characters, so callers check this before treating an item as text.
bool HasStrings(HWND hwnd)
{
    DWORD s = StyleOf(hwnd);
    return !(s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (s & CBS_HASSTRINGS);
}

// With a client area of 120 by 22 the button is (101, 2) to (118, 20).
RECT ButtonRect(HWND hwnd)
{
    RECT c;
    GetClientRect(hwnd, &c);
    return RECT{c.right - kEdgeWidth - kButton, c.top + kEdgeWidth, c.right - kEdgeWidth, c.bottom - kEdgeWidth};
}

RECT FieldRect(HWND hwnd)
{
    RECT c;
    GetClientRect(hwnd, &c);
    // The simple kind draws no field of its own, so its rectangle has no height.
    if (Kind(hwnd) == CBS_SIMPLE)
        return RECT{0, 0, c.right, 0};
    // The field ends where the button begins: (2, 2) to (101, 20) in a client area of 120 by 22.
    RECT b = ButtonRect(hwnd);
    return RECT{c.left + kEdgeWidth, c.top + kEdgeWidth, b.left, c.bottom - kEdgeWidth};
}

// The edit shows the selected item's text.
void SyncEdit(Combo& cb)
{
    if (!cb.edit)
        return;
    int sel = CurSel(cb);
    std::wstring s = sel >= 0 && HasStrings(cb.hwnd) ? ItemText(cb, sel) : std::wstring();
    // A choice from the list is not an edit: no CBN_EDITUPDATE / CBN_EDITCHANGE.
    cb.syncing = true;
    SetWindowTextW(cb.edit, s.c_str());
    if (!cb.alive)
        return;
    cb.syncing = false;
    // Select the whole text if the user is in the edit, so that the next typed character replaces
    // it.
    if (GetFocus() == cb.edit)
        SendMessageW(cb.edit, EM_SETSEL, 0, -1);
}

// Places the child windows. The simple kind has the edit on top and the list in the rest; the
// drop-down kind has the edit inside the field. A pop-up list is not placed here but by Drop, each
// time it opens.
void Layout(Combo& cb)
{
    HWND hwnd = cb.hwnd;
    RECT c;
    GetClientRect(hwnd, &c);
    if (Kind(hwnd) == CBS_SIMPLE) {
        int editH = cb.fieldHeight + 2 * (kEdgeWidth + 1);
        if (cb.edit)
            MoveWindow(cb.edit, 0, 0, c.right, editH, TRUE);
        // A control lower than its edit leaves a negative remainder, so the list's height stops at
        // 0.
        if (cb.list)
            MoveWindow(cb.list, 0, editH, c.right, std::max<int>(0, c.bottom - editH), TRUE);
        return;
    }
    if (cb.edit) {
        RECT f = FieldRect(hwnd);
        // One pixel of gap on each side. A field from (2, 2) to (101, 20) gives an edit at (3, 3),
        // 97 wide and 16 high, which is just the fieldHeight that FitHeight allowed for.
        MoveWindow(cb.edit, f.left + 1, f.top + 1, std::max<int>(0, f.right - f.left - 2),
                   std::max<int>(0, f.bottom - f.top - 2), TRUE);
    }
}

// Drop-down kinds keep the height of their field; the height they were created with
// is the dropped list's.
void FitHeight(Combo& cb)
{
    if (Kind(cb.hwnd) == CBS_SIMPLE)
        return;
    RECT wr;
    GetWindowRect(cb.hwnd, &wr);
    int h = cb.fieldHeight + 2 * (kEdgeWidth + 1);
    // Resizing sends WM_SIZE, which runs Layout. The comparison avoids a needless round when the
    // height already fits.
    if (wr.bottom - wr.top != h)
        SetWindowPos(cb.hwnd, nullptr, 0, 0, wr.right - wr.left, h,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets fieldHeight from the font, then lets the parent of an owner-drawn combo box replace it. The
// font's height is passed in itemHeight as the proposal, so it stands if the parent leaves the
// structure untouched. Text 14 high gives 16.
void MeasureField(Combo& cb)
{
    DWORD style = StyleOf(cb.hwnd);
    HDC hdc = GetDC(cb.hwnd);
    if (hdc) {
        HGDIOBJ old = SelectObject(hdc, ControlFont(cb.hwnd));
        cb.fieldHeight = TextHeight(hdc) + 2;
        SelectObject(hdc, old);
        ReleaseDC(cb.hwnd, hdc);
    }
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = UINT(GetWindowLongPtrW(cb.hwnd, GWLP_ID));
        mis.itemID = UINT(-1);  // the selection field
        mis.itemHeight = UINT(cb.fieldHeight);
        if (HWND parent = GetParent(cb.hwnd))
            SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        // The parent may have destroyed the combo box while answering. An answer of 0 becomes 1,
        // so the field keeps some height.
        if (cb.alive)
            cb.fieldHeight = int(std::max(1u, mis.itemHeight));
    }
}

// Sends a CBN_ code to the parent and tells whether the combo box survived it. The parent may do
// anything in its handler, even destroy this window; after false the caller must leave without
// touching the window or its parts.
bool Notify(Combo& cb, UINT code)
{
    HWND hwnd = cb.hwnd;
    NotifyCommand(hwnd, code);
    return cb.alive && IsWindow(hwnd);
}

// Hides the open list. The parent first gets CBN_SELENDOK or CBN_SELENDCANCEL, while the list
// still counts as dropped, and CBN_CLOSEUP once it is hidden. This does not select anything: a
// choice has to go through Choose beforehand.
void Close(const std::shared_ptr<Combo>& cb, bool ok)
{
    if (!cb->dropped || cb->closing)
        return;
    cb->closing = true;
    if (!Notify(*cb, ok ? CBN_SELENDOK : CBN_SELENDCANCEL))
        return;
    cb->dropped = false;
    // Capture is given back after dropped is cleared but while closing is still set, so a call
    // that comes back into Close from here returns at once.
    if (GetCapture() == cb->list)
        ReleaseCapture();
    ShowWindow(cb->list, SW_HIDE);
    ListSetHot(cb->list, -1);
    InvalidateRect(cb->hwnd, nullptr, TRUE);
    // Cleared before CBN_CLOSEUP, so the parent sees a fully closed combo box and may open the
    // list again from its handler.
    cb->closing = false;
    Notify(*cb, CBN_CLOSEUP);
}

// Opens the pop-up list. Does nothing if it is already open, for the simple kind, or without a
// list.
void Drop(const std::shared_ptr<Combo>& cb)
{
    if (cb->dropped || Kind(cb->hwnd) == CBS_SIMPLE || !cb->list)
        return;
    // Sent before anything is measured, since a parent may fill the list in its CBN_DROPDOWN
    // handler; the count below then includes the new items.
    if (!Notify(*cb, CBN_DROPDOWN))
        return;
    RECT wr;
    GetWindowRect(cb->hwnd, &wr);
    int count = int(ToList(*cb, LB_GETCOUNT));
    // At least 1, because the height is a divisor below and a failed request gives -1.
    int itemH = std::max(1, int(ToList(*cb, LB_GETITEMHEIGHT, 0)));
    // An empty list still opens one row high. The 2 is the border's top and bottom line.
    int want = std::max(1, count) * itemH + 2;
    // Limits the height to droppedHeight, rounded down to whole rows but not below one. With 20
    // rows of 16 and a droppedHeight of 100, want is 322 and the limit 98 / 16 * 16 + 2 = 98; with
    // three rows want stays 50. CBS_NOINTEGRALHEIGHT skips the rounding and gives 100 for the 20
    // rows.
    if (!(StyleOf(cb->hwnd) & CBS_NOINTEGRALHEIGHT))
        want = std::min(want, std::max(itemH + 2, (cb->droppedHeight - 2) / itemH * itemH + 2));
    else
        want = std::min(want, std::max(itemH + 2, cb->droppedHeight));
    int width = std::max<int>(cb->droppedWidth, wr.right - wr.left);
    int top = wr.bottom;
    RECT screen{0, 0, 0, 0};
    if (HMONITOR m = MonitorFromRect(&wr, MONITOR_DEFAULTTONEAREST)) {
        MONITORINFO mi;
        if (GetMonitorInfoW(m, &mi))
            screen = mi.rcWork;
    }
    // Opening upwards also needs room above; if neither side has it, the list stays below. With a
    // work area from 0 to 1040, a combo box from 978 to 1000 and want 98, the bottom would be
    // 1098, so the list opens at 880. An empty work area leaves it below too.
    if (screen.bottom > screen.top && top + want > screen.bottom && wr.top - want >= screen.top)
        top = wr.top - want;  // no room below: the list opens upwards
    // The hot row is set before the list is shown, so it appears with the current selection
    // marked.
    ListSetHot(cb->list, CurSel(*cb));
    SetWindowPos(cb->list, HWND_TOPMOST, wr.left, top, width, want, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    cb->dropped = true;
    cb->closing = false;
    InvalidateRect(cb->hwnd, nullptr, TRUE);
    // Tracking starts after dropped is set, because ComboListChose ignores a choice while the list
    // does not count as open.
    ListBeginTracking(cb->list);
}

// Selects item i as the user's choice; true when the combo box is still there.
bool Choose(const std::shared_ptr<Combo>& cb, int i)
{
    // Choosing the selected item again succeeds without CBN_SELCHANGE, so the parent hears of real
    // changes alone.
    if (i == CurSel(*cb))
        return true;
    ToList(*cb, LB_SETCURSEL, WPARAM(i));
    InvalidateRect(cb->hwnd, nullptr, TRUE);
    if (!Notify(*cb, CBN_SELCHANGE))
        return false;
    SyncEdit(*cb);  // after CBN_SELCHANGE, as the edit's text always followed
    return cb->alive;
}

// Keys for the combo box, whether they reached it or its edit; true when handled.
bool Key(const std::shared_ptr<Combo>& cb, UINT vk, bool alt)
{
    HWND hwnd = cb->hwnd;
    // Alt with an arrow toggles the list. Closing by this or by F4 sends CBN_SELENDOK but does not
    // choose the hot row; Enter does that.
    if ((vk == VK_UP || vk == VK_DOWN) && alt) {
        if (cb->dropped)
            Close(cb, true);
        else
            Drop(cb);
        return true;
    }
    switch (vk) {
    case VK_F4:
        if (cb->dropped)
            Close(cb, true);
        else
            Drop(cb);
        return true;
    case VK_RETURN:
        // With the list closed, Enter and Escape are reported as not handled, so the caller can
        // give them their default treatment.
        if (!cb->dropped)
            return false;
        // The pointer may have moved the hot row away from the selection, so it is chosen first.
        // If Choose reports the window gone there is nothing left to close, yet the key was used.
        if (int hot = ListHot(cb->list); hot >= 0 && !Choose(cb, hot))
            return true;
        Close(cb, true);
        return true;
    case VK_ESCAPE:
        if (!cb->dropped)
            return false;
        Close(cb, false);
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
        // In the extended interface the Down key opens a closed list instead of moving the
        // selection.
        if (cb->extendedUI && !cb->dropped && vk == VK_DOWN) {
            Drop(cb);
            return true;
        }
        if (cb->edit && !cb->dropped && (vk == VK_HOME || vk == VK_END))
            return false;  // caret moves in the edit
        int n = int(ToList(*cb, LB_GETCOUNT));
        if (n == 0)
            return true;
        // An open list is moved from its hot row, a closed one from its selection. Both can be -1
        // for none.
        int from = cb->dropped ? ListHot(cb->list) : CurSel(*cb);
        // LB_GETLISTBOXINFO answers with the rows per page. One less keeps a row of the old page
        // in view; the minimum of 1 makes the key move even in a tiny list.
        int page = std::max(1, int(ToList(*cb, LB_GETLISTBOXINFO)) - 1);
        int to = from;
        switch (vk) {
        // From no row, Up goes to the first one. Down needs no such case, as -1 + 1 is 0.
        case VK_UP: to = from < 0 ? 0 : from - 1; break;
        case VK_DOWN: to = from + 1; break;
        case VK_PRIOR: to = from - page; break;
        case VK_NEXT: to = from + page; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        }
        // Brings steps past either end back to the first or last row: with 5 items, row 3 and a
        // page of 7, Page Down gives 10 and then 4.
        to = std::clamp(to, 0, n - 1);
        // Arrow keys select at once even in an open list, so the parent gets CBN_SELCHANGE for
        // each move and not just on closing.
        if (cb->dropped)
            ListSetHot(cb->list, to);
        if (!Choose(cb, to))
            return true;
        (void)hwnd;
        return true;
    }
    }
    return false;
}

// Characters on a drop-list select the next item starting with them.
void CharSelect(const std::shared_ptr<Combo>& cb, wchar_t c)
{
    // Control characters such as Enter, Escape and Backspace also arrive as WM_CHAR and must not
    // start a search.
    if (c < 0x20 || !HasStrings(cb->hwnd))
        return;
    wchar_t s[2] = {c, 0};
    // LB_FINDSTRING starts after the given index, wraps round and ignores case, so repeating a
    // letter cycles. With Ada, Alan and Bob and Ada selected, "a" goes to Alan and the next "a"
    // back to Ada.
    int i = int(ToList(*cb, LB_FINDSTRING, WPARAM(CurSel(*cb)), reinterpret_cast<LPARAM>(s)));
    if (i < 0)
        return;
    if (cb->dropped)
        ListSetHot(cb->list, i);
    Choose(cb, i);
}

// Draws the background of the field and, without an edit, the selected item. The parent can be
// called twice on the way, for the colours and for owner drawing, so alive is tested after each.
void PaintField(Combo& cb, HDC hdc)
{
    HWND hwnd = cb.hwnd;
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    RECT f = FieldRect(hwnd);
    HBRUSH bg = CtlColor(hwnd, hdc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    if (!cb.alive)
        return;
    FillRect(hdc, &f, bg);
    // An embedded edit paints its own text; the combo box owes it just the background around it.
    if (cb.edit)
        return;
    int sel = CurSel(cb);
    // While the list is open, the highlight belongs to its hot row and the field is drawn plain.
    bool focusLook = cb.focused && !cb.dropped;
    RECT item = f;
    InflateRect(&item, -1, -1);
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = UINT(GetWindowLongPtrW(hwnd, GWLP_ID));
        // Without a selection this is UINT(-1), and itemData is 0. The parent has to expect a
        // field with no item.
        dis.itemID = UINT(sel);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ODS_COMBOBOXEDIT | (focusLook ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        dis.rcItem = item;
        dis.itemData = sel >= 0 ? ULONG_PTR(ToList(cb, LB_GETITEMDATA, WPARAM(sel))) : 0;
        // The parent may select its own font, pens and colours into the device context; restoring
        // it lets Paint go on with its own settings for the button.
        int saved = SaveDC(hdc);
        if (HWND parent = GetParent(hwnd))
            SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        if (cb.alive)
            RestoreDC(hdc, saved);
        return;
    }
    SetBkMode(hdc, TRANSPARENT);
    if (focusLook) {
        Fill(hdc, item, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!enabled) {
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    }
    if (sel >= 0) {
        std::wstring s = ItemText(cb, sel);
        RECT tr = item;
        tr.left += 2;
        DrawTextW(hdc, s.c_str(), int(s.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (focusLook)
        FocusRect(hdc, item);
}

void Paint(Combo& cb)
{
    HWND hwnd = cb.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    RECT c;
    GetClientRect(hwnd, &c);
    if (Kind(hwnd) != CBS_SIMPLE) {
        HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
        Edge(hdc, c, true);
        PaintField(cb, hdc);
        // The parent may have destroyed the window while the field was drawn, so the button must
        // not be drawn on it.
        if (!cb.alive || !IsWindow(hwnd))
            return;
        RECT b = ButtonRect(hwnd);
        RaisedBox(hdc, b, cb.dropped);
        DrawArrow(hdc, b, Arrow::Down, IsWindowEnabled(hwnd) != FALSE);
        SelectObject(hdc, old);
    } else {
        Fill(hdc, c, GetSysColor(COLOR_3DFACE));
    }
    EndPaint(hwnd, &ps);
}

// The embedded edit's keys that belong to the combo box.
LRESULT CALLBACK EditHook(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Runs in front of the edit's own procedure. Navigation keys go to Key, as if the combo box
    // had the focus, and everything else goes on to the edit. The local shared_ptr keeps the state
    // valid even if a key leads the parent to destroy the combo box.
    HWND combo = GetParent(edit);
    auto cb = Combos().Find(combo);
    WNDPROC next = cb ? cb->editProc : nullptr;
    if (cb) {
        switch (msg) {
        case WM_KEYDOWN:
            // Home and End are left out, so they move the caret. Enter and Escape are taken just
            // while the list is open; otherwise the edit gets them.
            if (wParam == VK_F4 || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT ||
                (cb->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE))) {
                Key(cb, UINT(wParam), false);
                return 0;
            }
            break;
        case WM_SYSKEYDOWN:
            if ((wParam == VK_UP || wParam == VK_DOWN) && (HIWORD(lParam) & KF_ALTDOWN)) {
                Key(cb, UINT(wParam), true);
                return 0;
            }
            break;
        case WM_CHAR:
            if (cb->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE))
                return 0;
            break;
        case WM_GETDLGCODE: {
            LRESULT r = next ? CallWindowProcW(next, edit, msg, wParam, lParam) : 0;
            // The edit's own flags are kept and added to. DLGC_WANTALLKEYS while the list is open
            // stops a dialog from using Enter and Escape for its default and cancel buttons.
            return r | DLGC_WANTARROWS | (cb->dropped ? DLGC_WANTALLKEYS : 0);
        }
        }
    }
    return next ? CallWindowProcW(next, edit, msg, wParam, lParam) : DefWindowProcW(edit, msg, wParam, lParam);
}

// Creates the edit, if the kind has one, and the list. It runs after MeasureField and before the
// first Layout, so the windows start with a dummy size of 10 by 10.
void CreateParts(const std::shared_ptr<Combo>& cb, const CREATESTRUCTW& cs)
{
    HWND hwnd = cb->hwnd;
    DWORD style = DWORD(cs.style);
    UINT kind = style & 3u;
    HINSTANCE inst = cs.hInstance;
    if (kind == CBS_SIMPLE || kind == CBS_DROPDOWN) {
        // The CBS_ and LBS_ flags have different bit values from ES_ and CBS_, so each is
        // translated by itself. A combo box created disabled passes that on here, as WM_ENABLE
        // only reports later changes.
        DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                   ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0) |
                   (style & WS_DISABLED);
        DWORD ex = kind == CBS_SIMPLE ? WS_EX_CLIENTEDGE : 0;
        // The edit comes from its own class; without it the field is drawn as a drop-list's.
        cb->edit = CreateWindowExW(ex, L"Edit", L"", es, 0, 0, 10, 10, hwnd,
                                   reinterpret_cast<HMENU>(kEditId), inst, nullptr);
        if (cb->edit)
            cb->editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(cb->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditHook)));
    }
    DWORD ls = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL | (style & CBS_SORT ? LBS_SORT : 0) |
               (style & CBS_OWNERDRAWFIXED ? LBS_OWNERDRAWFIXED : 0) |
               (style & CBS_OWNERDRAWVARIABLE ? LBS_OWNERDRAWVARIABLE : 0) |
               (style & CBS_HASSTRINGS ? LBS_HASSTRINGS : 0) | (style & CBS_NOINTEGRALHEIGHT ? LBS_NOINTEGRALHEIGHT : 0);
    if (kind == CBS_SIMPLE)
        cb->list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_COMBOLBOXW, L"", ls | WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd,
                                   reinterpret_cast<HMENU>(UINT_PTR(1000)), inst, nullptr);
    else
        cb->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, WC_COMBOLBOXW, L"",
                                   ls | WS_POPUP | WS_BORDER, 0, 0, 10, 10, hwnd, nullptr, inst, nullptr);
    if (cb->list)
        ListAttachCombo(cb->list, hwnd);
}

// The window's life, size, font, focus, colours and text.
std::optional<LRESULT> ComboWindowMessage(const std::shared_ptr<Combo>& cb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = cb->hwnd;
    // Each group function returns std::nullopt for a message that is not its own; a value, even 0,
    // means the message was answered.
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The measuring must come first, since the dropped height below is worked out from
        // fieldHeight. The parent can be called here, and -1 makes the window's creation fail if
        // it destroyed the combo box.
        MeasureField(*cb);
        if (!cb->alive)
            return -1;
        CreateParts(cb, *cs);
        if (!cb->alive)
            return -1;
        // The creation height covers field and list together. With cy 122 and fieldHeight 16 the
        // field takes 22 and the list keeps 100. A height too small for the field gives 0, and
        // Drop then still shows one row.
        cb->droppedHeight = std::max(cs->cy - (cb->fieldHeight + 2 * (kEdgeWidth + 1)), 0);
        FitHeight(*cb);
        // FitHeight does not cause a WM_SIZE when the height already fits or the kind is simple,
        // so the parts are placed explicitly.
        Layout(*cb);
        return 0;
    }
    case WM_DESTROY:
        // A simple combo box's list is a child and goes with its parent window; the pop-up is
        // destroyed here. Clearing the handle makes later item messages fail with CB_ERR.
        if (cb->list && (Kind(hwnd) != CBS_SIMPLE))
            DestroyWindow(cb->list);
        cb->list = nullptr;
        return 0;
    case WM_NCDESTROY:
        // The last message of a window, so nothing needs the table entry any more. The caller's
        // shared_ptr keeps the state until this call returns.
        Combos().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SIZE:
        Layout(*cb);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint(*cb);
        return 0;
    case WM_ERASEBKGND:
        // Paint covers the client area itself; erasing first would only cause flicker.
        return 1;
    case WM_SETFONT:
        DefWindowProcW(hwnd, msg, wParam, 0);
        if (cb->edit)
            SendMessageW(cb->edit, WM_SETFONT, wParam, lParam);
        if (cb->list)
            SendMessageW(cb->list, WM_SETFONT, wParam, 0);
        // An owner-drawn field keeps the height that the parent or CB_SETITEMHEIGHT gave it,
        // whatever the font.
        if (!(StyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
            MeasureField(*cb);
            FitHeight(*cb);
            Layout(*cb);
        }
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        if (cb->edit)
            EnableWindow(cb->edit, BOOL(wParam));
        // A pop-up list needs no disabling of its own, so just the simple kind's child list
        // follows.
        if (cb->list && Kind(hwnd) == CBS_SIMPLE)
            EnableWindow(cb->list, BOOL(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        // With an edit the focus is passed on, and CBN_SETFOCUS follows from EN_SETFOCUS. Sending
        // it here as well would tell the parent twice.
        if (cb->edit) {
            SetFocus(cb->edit);
            return 0;
        }
        cb->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(*cb, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        // Moving the focus to its own edit or list does not mean the combo box has lost it.
        if (to && (to == cb->edit || to == cb->list))
            return 0;
        // An open list is cancelled first, so the parent gets CBN_SELENDCANCEL and CBN_CLOSEUP
        // before CBN_KILLFOCUS.
        if (cb->dropped)
            Close(cb, false);
        if (!cb->alive)
            return 0;
        cb->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(*cb, CBN_KILLFOCUS);
        return 0;
    }
    case WM_CANCELMODE:
        if (cb->dropped)
            Close(cb, false);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT r = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (cb->dropped)
            r |= DLGC_WANTALLKEYS;
        return r;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        // The edit's and the list's colours are the parent's to give.
        if (HWND parent = GetParent(hwnd))
            if (LRESULT r = SendMessageW(parent, msg, wParam, lParam))
                return r;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETTEXT: {
        if (cb->edit)
            return SendMessageW(cb->edit, WM_SETTEXT, wParam, lParam);
        auto* s = reinterpret_cast<LPCWSTR>(lParam);
        // Without an edit, setting the text means selecting the item with exactly that text. No
        // match gives CB_ERR and leaves the selection alone; no CBN_SELCHANGE is sent.
        int i = s ? int(ToList(*cb, LB_FINDSTRINGEXACT, WPARAM(-1), lParam)) : -1;
        if (i < 0)
            return CB_ERR;
        ToList(*cb, LB_SETCURSEL, WPARAM(i));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (cb->edit)
            return SendMessageW(cb->edit, msg, wParam, lParam);
        int sel = CurSel(*cb);
        std::wstring s = sel >= 0 && HasStrings(hwnd) ? ItemText(*cb, sel) : std::wstring();
        if (msg == WM_GETTEXTLENGTH)
            return LRESULT(s.size());
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!buf || wParam == 0)
            return 0;
        // wParam counts the terminating null, the result does not: "apple" with wParam 4 copies
        // "app" and returns 3.
        size_t n = std::min<size_t>(wParam - 1, s.size());
        std::copy_n(s.begin(), n, buf);
        buf[n] = 0;
        return LRESULT(n);
    }
    }
    return std::nullopt;
}

// The pointer, the keyboard and the wheel.
std::optional<LRESULT> ComboInputMessage(const std::shared_ptr<Combo>& cb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = cb->hwnd;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (Kind(hwnd) == CBS_SIMPLE)
            return 0;
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT b = ButtonRect(hwnd);
        bool onButton = PtInRect(&b, p) != FALSE;
        // With an edit, only the button opens the list; on a drop-list a press anywhere does.
        if (cb->edit && !onButton)
            return 0;
        HWND focusTo = cb->edit ? cb->edit : hwnd;
        // The focus moves before the list opens. The other way round, the focus change could
        // cancel the list just opened. The parent is notified on the way, hence the alive test.
        if (GetFocus() != focusTo) {
            SetFocus(focusTo);
            if (!cb->alive)
                return 0;
        }
        if (cb->dropped)
            Close(cb, false);
        else
            Drop(cb);
        return 0;
    }
    case WM_KEYDOWN:
        if (Key(cb, UINT(wParam), false))
            return 0;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SYSKEYDOWN:
        // Other Alt combinations go to DefWindowProcW, so Alt+F4 still closes the window rather
        // than toggling the list.
        if ((wParam == VK_UP || wParam == VK_DOWN) && (HIWORD(lParam) & KF_ALTDOWN)) {
            Key(cb, UINT(wParam), true);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        if (!cb->edit)
            CharSelect(cb, wchar_t(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel moves the selection one item per message, whatever the size of the turn, and
        // only while the combo box has the focus and its list is closed.
        if (!cb->dropped && GetFocus() == (cb->edit ? cb->edit : hwnd)) {
            Key(cb, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN, false);
            return 0;
        }
        return 0;
    }
    return std::nullopt;
}

// What the edit field tells its combo box.
std::optional<LRESULT> ComboEditNotifyMessage(const std::shared_ptr<Combo>& cb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = cb->hwnd;
    switch (msg) {
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == cb->edit && cb->edit) {
            switch (HIWORD(wParam)) {
            case EN_SETFOCUS:
                cb->focused = true;
                Notify(*cb, CBN_SETFOCUS);
                return 0;
            case EN_KILLFOCUS: {
                // EN_KILLFOCUS does not say where the focus went, so it is asked for. The rest
                // follows the same rules as WM_KILLFOCUS.
                HWND to = GetFocus();
                if (to == hwnd || to == cb->list)
                    return 0;
                if (cb->dropped)
                    Close(cb, false);
                if (!cb->alive)
                    return 0;
                cb->focused = false;
                Notify(*cb, CBN_KILLFOCUS);
                return 0;
            }
            case EN_UPDATE:
                if (!cb->syncing)
                    Notify(*cb, CBN_EDITUPDATE);
                return 0;
            case EN_CHANGE: {
                if (cb->syncing)
                    return 0;
                if (!Notify(*cb, CBN_EDITCHANGE))
                    return 0;
                if (cb->dropped) {
                    // The list follows what is typed.
                    int len = GetWindowTextLengthW(cb->edit);
                    std::wstring s(size_t(len) + 1, L'\0');
                    GetWindowTextW(cb->edit, s.data(), len + 1);
                    s.resize(size_t(len));
                    // Moves just the hot row; the selection waits for Enter. With Alpha, Beta and
                    // Gamma, typing "be" marks row 1. Empty text or no match gives -1 and clears
                    // the mark.
                    int i = s.empty() ? -1 : int(ToList(*cb, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(s.c_str())));
                    ListSetHot(cb->list, i);
                }
                return 0;
            }
            }
        }
        return 0;
    }
    return std::nullopt;
}

// The items, kept by the list.
std::optional<LRESULT> ComboItemMessage(const std::shared_ptr<Combo>& cb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = cb->hwnd;
    // Most of these go straight to the list. LB_ and CB_ use the same error values, -1 and -2, so
    // its results can be returned unchanged.
    switch (msg) {
    case CB_ADDSTRING: {
        LRESULT r = ToList(*cb, LB_ADDSTRING, 0, lParam);
        return r;
    }
    case CB_INSERTSTRING:
        return ToList(*cb, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
        // Compared before the deletion, as the indices of later items shift afterwards.
        bool wasSel = int(wParam) == CurSel(*cb);
        LRESULT r = ToList(*cb, LB_DELETESTRING, wParam, 0);
        if (r >= 0 && wasSel) {
            SyncEdit(*cb);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return r;
    }
    case CB_RESETCONTENT:
        ToList(*cb, LB_RESETCONTENT);
        SyncEdit(*cb);
        InvalidateRect(hwnd, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return ToList(*cb, LB_GETCOUNT);
    case CB_GETCURSEL:
        return CurSel(*cb);
    case CB_SETCURSEL: {
        LRESULT r = ToList(*cb, LB_SETCURSEL, wParam);
        // An open list shows its hot row rather than its selection, so the mark has to follow. A
        // failed or cleared selection gives -1 and removes it. The parent gets no CBN_SELCHANGE,
        // since the change comes from the program.
        if (cb->dropped)
            ListSetHot(cb->list, int(r));
        SyncEdit(*cb);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case CB_GETLBTEXT:
        return ToList(*cb, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return ToList(*cb, LB_GETTEXTLEN, wParam);
    case CB_FINDSTRING:
        return ToList(*cb, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
        return ToList(*cb, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
        // The search starts after wParam, so -1 looks from the first item. The text need only be
        // the beginning of an item.
        int i = int(ToList(*cb, LB_FINDSTRING, wParam, lParam));
        if (i < 0)
            return CB_ERR;
        ToList(*cb, LB_SETCURSEL, WPARAM(i));
        SyncEdit(*cb);
        InvalidateRect(hwnd, nullptr, TRUE);
        return i;
    }
    case CB_GETITEMDATA:
        return ToList(*cb, LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA:
        return ToList(*cb, LB_SETITEMDATA, wParam, lParam);
    case CB_GETTOPINDEX:
        return ToList(*cb, LB_GETTOPINDEX);
    case CB_SETTOPINDEX:
        return ToList(*cb, LB_SETTOPINDEX, wParam);
    case CB_GETHORIZONTALEXTENT:
        return ToList(*cb, LB_GETHORIZONTALEXTENT);
    case CB_SETHORIZONTALEXTENT:
        return ToList(*cb, LB_SETHORIZONTALEXTENT, wParam);
    case CB_SETLOCALE:
        return ToList(*cb, LB_SETLOCALE, wParam);
    case CB_GETLOCALE:
        return ToList(*cb, LB_GETLOCALE);
    case CB_INITSTORAGE:
        return ToList(*cb, LB_INITSTORAGE, wParam, lParam);
    case CB_SETITEMHEIGHT: {
        int h = int(LOWORD(lParam));
        if (h <= 0 || h > 255)
            return CB_ERR;
        // Index -1 means the selection field, which resizes the control itself: a height of 20
        // makes a drop-down kind 26 high. Other indices concern the list's rows.
        if (int(wParam) == -1) {
            cb->fieldHeight = h;
            FitHeight(*cb);
            Layout(*cb);
            InvalidateRect(hwnd, nullptr, TRUE);
            return CB_OKAY;
        }
        return ToList(*cb, LB_SETITEMHEIGHT, wParam, lParam);
    }
    case CB_GETITEMHEIGHT:
        if (int(wParam) == -1)
            return cb->fieldHeight;
        return ToList(*cb, LB_GETITEMHEIGHT, wParam);
    case CB_DIR:
        return CB_ERR;
    }
    return std::nullopt;
}

// The drop-down list and the edit field.
std::optional<LRESULT> ComboDropMessage(const std::shared_ptr<Combo>& cb, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = cb->hwnd;
    switch (msg) {
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(cb);
        else
            Close(cb, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return cb->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return CB_ERR;
        GetWindowRect(hwnd, r);
        // Describes the control with its list open below it, whether or not it is open. It uses
        // the set droppedHeight, so a list shortened to its items or opened upwards differs from
        // it: a field 22 high with 100 gives 122 in all.
        r->right = r->left + std::max<LONG>(cb->droppedWidth, r->right - r->left);
        r->bottom += cb->droppedHeight;
        return CB_OKAY;
    }
    case CB_SETDROPPEDWIDTH:
        // Takes effect the next time Drop runs; a list already open keeps its width.
        cb->droppedWidth = int(wParam);
        return std::max<LRESULT>(cb->droppedWidth, 0);
    case CB_GETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        return std::max<LONG>(cb->droppedWidth, wr.right - wr.left);
    }
    case CB_SETEXTENDEDUI:
        cb->extendedUI = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return cb->extendedUI ? TRUE : FALSE;
    case CB_LIMITTEXT:
        if (!cb->edit)
            return CB_ERR;
        SendMessageW(cb->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!cb->edit)
            return CB_ERR;
        return SendMessageW(cb->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!cb->edit)
            return CB_ERR;
        // The start is in the low word and the end in the high word. Going through SHORT keeps the
        // sign, so 0xFFFF becomes -1 and a pair of 0 and -1 selects all the text.
        SendMessageW(cb->edit, EM_SETSEL, WPARAM(SHORT(LOWORD(lParam))), LPARAM(SHORT(HIWORD(lParam))));
        return TRUE;
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        if (!info)
            return FALSE;
        info->rcItem = FieldRect(hwnd);
        info->rcButton = Kind(hwnd) == CBS_SIMPLE ? RECT{0, 0, 0, 0} : ButtonRect(hwnd);
        info->stateButton = Kind(hwnd) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE : (cb->dropped ? STATE_SYSTEM_PRESSED : 0);
        info->hwndCombo = hwnd;
        // Without an edit the combo box itself plays the part of the selection field.
        info->hwndItem = cb->edit ? cb->edit : hwnd;
        info->hwndList = cb->list;
        return TRUE;
    }
    }
    return std::nullopt;
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        // The state is created with the window's first WM_NCCREATE, before WM_CREATE needs it.
        Combos().Create(hwnd);
        // Scroll styles are the list's: the combo box itself has no bars.
        SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_VSCROLL | WS_HSCROLL));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    auto cb = Combos().Find(hwnd);
    // Messages before WM_NCCREATE or after WM_NCDESTROY have no state and get the default
    // treatment.
    if (!cb)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return DispatchToGroups(cb, hwnd, msg, wParam, lParam,
                            {ComboWindowMessage, ComboInputMessage, ComboEditNotifyMessage, ComboItemMessage,
                             ComboDropMessage});
}

// With CS_DBLCLKS a quick second press arrives as WM_LBUTTONDBLCLK, which ComboInputMessage
// handles like the first, so fast clicks toggle the list each time.
ClassRegistration g_combo(WC_COMBOBOXW, ComboProc, CS_DBLCLKS);

} // namespace

// Ends an open list with a choice. The parent gets CBN_SELCHANGE if the item is new, then
// CBN_SELENDOK and CBN_CLOSEUP. Does nothing while the list is not open, which is always so for
// the simple kind.
void ComboListChose(HWND combo, int index)
{
    auto cb = Combos().Find(combo);
    if (!cb || !cb->dropped)
        return;
    if (!Choose(cb, index))
        return;
    Close(cb, true);
}

void ComboListCancel(HWND combo)
{
    auto cb = Combos().Find(combo);
    if (cb)
        Close(cb, false);
}

// For a selection the list has already made. Choose would not do here: it would find the index
// already selected and send nothing. As in Choose, the edit's text follows after the notification.
void ComboListSelChanged(HWND combo)
{
    auto cb = Combos().Find(combo);
    if (!cb)
        return;
    if (!Notify(*cb, CBN_SELCHANGE))
        return;
    SyncEdit(*cb);
}

void ComboListDblClk(HWND combo)
{
    auto cb = Combos().Find(combo);
    if (cb)
        Notify(*cb, CBN_DBLCLK);
}

} // namespace vl::mfc::ctl

// Asks the window by message, so the caller needs no access to the state table. ComboDropMessage
// fills the structure and answers FALSE for a null pointer.
BOOL GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi)
{
    return BOOL(SendMessageW(hwndCombo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pcbi)));
}
