// Creating and destroying windows, their fields, the window tree and geometry.

#include <QGuiApplication>
#include <QScreen>

#include "mfc/core/core.h"
#include "mfc/gdi_object.h"
#include "mfc/ipc.h"

#include <algorithm>
#include <cstring>

namespace vl::mfc::core {

// Set by CWnd::CreateEx: the object to attach to the next window created on this thread.
void AttachPendingCWnd(const WindowPtr& w);

namespace {

constexpr int kDefaultX = 100, kDefaultY = 100, kDefaultWidth = 640, kDefaultHeight = 480;

// IsChild() and w->parent choose the list, so this has to run while both still describe the old
// place in the tree. SetParent therefore calls it before it changes them.
void Unlink(const WindowPtr& w)
{
    if (w->IsChild()) {
        if (auto p = Peek(w->parent))
            std::erase(p->children, w->hwnd);
    } else {
        std::erase(TopLevelOrder(), w->hwnd);
    }
}

// New top-level windows go on top of their band (topmost or not); new children at the
// bottom, so that sibling order (and tab order) is creation order.
void Link(const WindowPtr& w, const WindowPtr& parent)
{
    if (parent) {
        parent->children.push_back(w->hwnd);
        return;
    }
    auto& order = TopLevelOrder();
    auto pos = order.begin();
    // Skips the topmost band. With [T1, T2, A, B], where the T windows are topmost, a plain window
    // lands before A, while a topmost one stays at the very front. A handle without a window ends
    // the band too.
    if (!(w->exStyle & WS_EX_TOPMOST)) {
        while (pos != order.end()) {
            auto o = Peek(*pos);
            if (!o || !(o->exStyle & WS_EX_TOPMOST))
                break;
            ++pos;
        }
    }
    order.insert(pos, w->hwnd);
}

// Returns the live list that Link and Unlink edit, not a copy. Don't hold the reference across
// CallProc, since a handler may create or destroy windows and change the list. A child whose
// parent can't be found falls back to the top-level order.
std::vector<HWND>& Siblings(const WindowPtr& w)
{
    if (w->IsChild())
        if (auto p = Peek(w->parent))
            return p->children;
    return TopLevelOrder();
}

// Moves w within its sibling list, front being the top. The topmost bit is read from w->exStyle,
// so SetWindowPos updates that bit before it calls this.
void Restack(const WindowPtr& w, HWND after)
{
    auto& sib = Siblings(w);
    // Removed before the target position is looked up, so the iterator found below stays valid for
    // the insert.
    std::erase(sib, w->hwnd);
    // HWND_TOP is the null handle, so a null "insert after" also means the front of the window's
    // band.
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        auto pos = sib.begin();
        if (!w->IsChild() && !(w->exStyle & WS_EX_TOPMOST))
            while (pos != sib.end()) {
                auto o = Peek(*pos);
                if (!o || !(o->exStyle & WS_EX_TOPMOST))
                    break;
                ++pos;
            }
        sib.insert(pos, w->hwnd);
    } else if (after == HWND_BOTTOM) {
        sib.push_back(w->hwnd);
    } else {
        // Moving A after B in [A, B, C] first leaves [B, C], then gives [B, A, C]. A handle that
        // is not in the list puts the window at the end.
        auto it = std::find(sib.begin(), sib.end(), after);
        sib.insert(it == sib.end() ? sib.end() : it + 1, w->hwnd);
    }
}

// Tears down w and its descendants. A parent gets WM_DESTROY before its children do and
// WM_NCDESTROY after they are gone, so its handler for the first can still use them. The caller's
// WindowPtr keeps the object alive while handlers run.
void DestroyTree(const WindowPtr& w)
{
    // DestroyOwnWindow has set this for the window it was given, but not for the descendants
    // reached by recursion. With it set, a DestroyWindow call from one of their handlers returns
    // at once.
    w->destroying = true;
    CallProc(w, WM_DESTROY, 0, 0);
    // A copy, because the Unlink of each child erases its handle from w->children during the loop.
    auto children = w->children;
    for (HWND c : children)
        if (auto cw = Peek(c))
            DestroyTree(cw);
    CallProc(w, WM_NCDESTROY, 0, 0);
    DropTimers(w->hwnd);
    DropTracking(w->hwnd);
    DropInputState(w->hwnd);
    // The window and its parent are both still in the table here, which Unlink needs to find the
    // parent's list. The table entry goes last, so the handle resolves until the rest of the
    // cleanup is done.
    Unlink(w);
    DestroyHost(w);
    // Drops the entries only; whatever the stored handles refer to remains the business of the
    // code that set them.
    w->props.clear();
    w->cwnd = nullptr;
    RemoveWindow(w->hwnd);
}

} // namespace

// Gives the width of the non-client area on each side. One border kind is chosen, the widest
// first, and the edge styles add to it. WS_CAPTION with WS_THICKFRAME gives 4 at left, right and
// bottom and 4 + 22 = 26 at the top.
RECT NcInsets(DWORD style, DWORD exStyle)
{
    int border = 0;
    if (style & WS_THICKFRAME)
        border = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = 3;
    else if (style & WS_BORDER)
        border = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        border += 2;
    if (exStyle & WS_EX_STATICEDGE)
        border += 1;
    RECT r{border, border, border, border};
    // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME together, so both bits must be present; a
    // plain WS_BORDER window must not get a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += (exStyle & WS_EX_TOOLWINDOW) ? 16 : 22;
    if (style & WS_VSCROLL)
        r.right += 17;
    if (style & WS_HSCROLL)
        r.bottom += 17;
    return r;
}

namespace {

void SetClient(const WindowPtr& w, RECT c)
{
    // A window smaller than its frame would get a negative client size. With left 4 and right -1,
    // right becomes 4 and the width 0.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    std::lock_guard fields(FieldsLock());
    w->client = c;
}

} // namespace

// Asks the window procedure for the client area and stores it relative to the window's top left
// corner. For a window at 100,100 to 740,580, an answer of 104,126 to 736,576 is kept as 4,26 to
// 636,476. The handler may destroy the window, so callers that go on using the handle must check
// it again.
void RecalcClient(const WindowPtr& w, bool sizeChanging)
{
    if (sizeChanging) {
        NCCALCSIZE_PARAMS p;
        // w->rect already holds the new rectangle at this point, so all three entries start out
        // equal. Just the first is read back.
        p.rgrc[0] = w->rect;
        p.rgrc[1] = w->rect;
        p.rgrc[2] = w->rect;
        CallProc(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        RECT c = p.rgrc[0];
        OffsetRect(&c, -w->rect.left, -w->rect.top);
        SetClient(w, c);
    } else {
        RECT c = w->rect;
        CallProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&c));
        OffsetRect(&c, -w->rect.left, -w->rect.top);
        SetClient(w, c);
    }
}

// Follows parents, not owners. If a parent can't be found, the last window reached is returned, so
// the result is null only for a null argument.
WindowPtr RootOf(const WindowPtr& w)
{
    WindowPtr r = w;
    while (r && r->IsChild()) {
        auto p = Peek(r->parent);
        if (!p)
            break;
        r = p;
    }
    return r;
}

// A child's rect counts from its parent's client origin, so the offsets add up along the parents.
// With a top-level window at 100,100 whose client starts at 4,26, a child at 10,20 with a client
// offset of 1,1 has its origin at 115,147.
POINT ClientOriginOnScreen(const WindowPtr& w)
{
    POINT p{w->rect.left + w->client.left, w->rect.top + w->client.top};
    if (w->IsChild())
        if (auto parent = Peek(w->parent)) {
            POINT o = ClientOriginOnScreen(parent);
            p.x += o.x;
            p.y += o.y;
        }
    return p;
}

RECT WindowRectOnScreen(const WindowPtr& w)
{
    RECT r = w->rect;
    if (w->IsChild())
        if (auto parent = Peek(w->parent)) {
            // The parent's client origin is added, not the window's own, because w->rect includes
            // the window's frame.
            POINT o = ClientOriginOnScreen(parent);
            OffsetRect(&r, o.x, o.y);
        }
    return r;
}

// One hidden or dying ancestor hides the whole branch. Being minimized plays no part here, and
// owners are not looked at.
bool IsVisibleTree(const WindowPtr& w)
{
    for (WindowPtr c = w; c; c = c->IsChild() ? Peek(c->parent) : nullptr)
        if (!(c->style & WS_VISIBLE) || c->destroying)
            return false;
    return !w->messageOnly;
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;

// --- creating and destroying ---------------------------------------------------------------------------

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    // The order of the steps matters: the window enters the table and the tree before it gets a
    // message, then come WM_GETMINMAXINFO (top-level only), WM_NCCREATE, WM_CREATE, WM_SIZE,
    // WM_MOVE, the parent's notification and the showing. Handlers may destroy the window at
    // several of these points, hence the repeated Peek(hwnd); w itself stays valid because it is a
    // shared pointer.
    if (!RequireGuiThread())
        return nullptr;
    EnsureLayer();
    auto cls = FindClass(lpClassName);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    WindowPtr parent;
    if (hWndParent == HWND_MESSAGE) {
        w->messageOnly = true;
        // Without these bits a message-only window gets no parent and skips ShowWindow at the end.
        dwStyle &= ~(WS_CHILD | WS_VISIBLE);
    } else if (dwStyle & WS_CHILD) {
        parent = Get(hWndParent);
        if (!parent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        w->parent = hWndParent;
        // For a child the menu argument carries the control id, which GetDlgItem later searches
        // for.
        w->id = reinterpret_cast<UINT_PTR>(hMenu);
    } else if (hWndParent) {
        auto o = Get(hWndParent);
        if (!o)
            return nullptr;
        // The owner is stored as a top-level window: given a button inside a dialog, the dialog
        // becomes the owner.
        w->owner = RootOf(o)->hwnd;
    }
    bool topLevel = !parent;
    // X alone decides for both coordinates, so a Y passed along with CW_USEDEFAULT is replaced.
    // Width and height work the same way.
    if (X == CW_USEDEFAULT) {
        X = topLevel ? kDefaultX : 0;
        Y = topLevel ? kDefaultY : 0;
    }
    if (nWidth == CW_USEDEFAULT) {
        nWidth = topLevel ? kDefaultWidth : 0;
        nHeight = topLevel ? kDefaultHeight : 0;
    }
    if (topLevel && !(dwStyle & WS_POPUP))
        dwStyle |= WS_CLIPSIBLINGS | WS_CAPTION;  // overlapped windows always have a caption
    w->cls = cls;
    w->proc = cls->proc;
    // The window starts hidden even if WS_VISIBLE was asked for. ShowWindow at the end then finds
    // it hidden and goes through the full showing, with WM_SHOWWINDOW and activation. The
    // CREATESTRUCT still carries the requested bit.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    w->rect = RECT{X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
    // Provisional: the whole window counts as client area until RecalcClient runs after
    // WM_NCCREATE.
    w->client = RECT{0, 0, w->Width(), w->Height()};
    w->instance = hInstance;
    w->extra.assign(size_t(std::max(cls->cbWndExtra, 0)), 0);
    w->thread = CurrentThread();
    if (!AddWindow(w)) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    HWND hwnd = w->hwnd;
    Link(w, parent);
    // Comes before the first CallProc, so that the object is attached by the time WM_GETMINMAXINFO
    // and WM_NCCREATE arrive.
    AttachPendingCWnd(w);
    if (!w->messageOnly)
        CreateHost(w);

    if (topLevel && !w->messageOnly) {
        MINMAXINFO mmi;
        mmi.ptMinTrackSize = POINT{0, 0};
        mmi.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
        CallProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // std::clamp needs its upper bound to be no less than the lower one. If a handler answers
        // with minimum 800 and maximum 500, the bound is raised to 800 and the minimum wins.
        int cx = std::clamp<int>(w->Width(), mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        int cy = std::clamp<int>(w->Height(), mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
    }

    CREATESTRUCTW cs;
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent == HWND_MESSAGE ? nullptr : hWndParent;
    // Size and position are the ones left after the defaults and the tracking limits, not the raw
    // arguments.
    cs.cx = w->Width();
    cs.cy = w->Height();
    cs.x = w->rect.left;
    cs.y = w->rect.top;
    cs.style = LONG(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;

    // A zero answer refuses the window. The handler may have destroyed it already, so the handle
    // is checked before it is destroyed here.
    if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (Peek(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    w->created = true;
    RecalcClient(w, false);
    ResizeSurface(w);
    SyncHostGeometry(w);
    if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (Peek(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    // WM_CREATE may have destroyed the window and still not returned -1.
    if (!Peek(hwnd))
        return nullptr;
    // Sent after WM_CREATE, so a handler that lays out children finds those made there.
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->ClientWidth(), w->ClientHeight()));
    // WM_MOVE reports the client area's corner, in the parent's client coordinates for a child and
    // in screen coordinates for a top-level window.
    POINT origin{w->rect.left + w->client.left, w->rect.top + w->client.top};
    CallProc(w, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if (parent && !(dwExStyle & WS_EX_NOPARENTNOTIFY) && Peek(parent->hwnd))
        CallProc(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), reinterpret_cast<LPARAM>(hwnd));
    if ((dwStyle & WS_VISIBLE) && Peek(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    return Peek(hwnd) ? hwnd : nullptr;
}

namespace {

// Does the destroying without a thread check: DestroyWindow checks the thread first, and the loop
// over owned windows switches to each one's thread.
BOOL DestroyOwnWindow(const WindowPtr& w)
{
    HWND hWnd = w->hwnd;
    // Reached when a handler calls DestroyWindow on a window that is already going down; it counts
    // as success.
    if (w->destroying)
        return TRUE;
    // Set before the owned windows are visited, so two windows that name each other as owner don't
    // recurse without end.
    w->destroying = true;
    // Owned windows go first, whichever thread made them, each with its own thread current.
    for (auto& o : AllWindows())
        if (o->owner == hWnd && !o->destroying) {
            ThreadScope scope(o->thread);
            DestroyOwnWindow(o);
        }
    // Hidden before the teardown messages go out, and without a WM_SHOWWINDOW.
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        SyncHostVisibility(w);
    }
    // The parent is told while the child is still in its list. A parent that is itself being
    // destroyed gets no notification.
    if (w->IsChild() && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
        if (auto p = Peek(w->parent); p && !p->destroying)
            CallProc(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), reinterpret_cast<LPARAM>(hWnd));
    DestroyTree(w);
    return TRUE;
}

} // namespace

BOOL DestroyWindow(HWND hWnd)
{
    auto w = Get(hWnd);
    if (!w)
        return FALSE;
    // Only the thread that made a window destroys it, as on Windows: a worker or another
    // UI thread asks the window's own thread (WM_CLOSE).
    auto current = OnGuiThread() ? CurrentThread() : nullptr;
    // A window with no recorded thread may be destroyed from any GUI thread.
    if (!current || (w->thread && w->thread != current)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return DestroyOwnWindow(w);
}

BOOL IsWindow(HWND hWnd)
{
    return Peek(hWnd) ? TRUE : FALSE;
}

// --- fields ---------------------------------------------------------------------------------------------

namespace {

LONG_PTR WindowLong(const Window& w, int nIndex)
{
    switch (nIndex) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w.proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w.instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w.ParentOrOwner());
    case GWLP_ID:
        return LONG_PTR(w.id);
    case GWL_STYLE:
        return LONG_PTR(w.style);
    case GWL_EXSTYLE:
        return LONG_PTR(w.exStyle);
    case GWLP_USERDATA:
        return w.userData;
    }
    // Indexes from 0 up are byte offsets into the extra bytes, and the whole value must fit. With
    // 16 extra bytes and an 8-byte LONG_PTR, 8 is the last valid index.
    if (nIndex >= 0 && size_t(nIndex) + sizeof(LONG_PTR) <= w.extra.size()) {
        LONG_PTR v;
        // Copied bytewise because the offset need not be aligned for a LONG_PTR.
        std::memcpy(&v, w.extra.data() + nIndex, sizeof v);
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

} // namespace

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    // Stays 0 when there is no window to read. A field may also hold 0, so the result alone
    // doesn't tell failure from an empty field.
    LONG_PTR v = 0;
    ReadFields(hWnd, [&](const Window& w) { v = WindowLong(w, nIndex); });
    return v;
}

// Returns the previous value. The fields lock is held just around each store and released before
// messages or host updates, which can run code that takes the lock again.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrW(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC:
        if (!v) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        {
            std::lock_guard fields(FieldsLock());
            w->proc = reinterpret_cast<WNDPROC>(v);
        }
        return old;
    case GWLP_HINSTANCE: {
        std::lock_guard fields(FieldsLock());
        w->instance = reinterpret_cast<HINSTANCE>(v);
        return old;
    }
    case GWLP_HWNDPARENT:
        // For a child the call changes nothing and still returns its parent; SetParent is what
        // moves a child.
        if (!w->IsChild()) {
            {
                std::lock_guard fields(FieldsLock());
                w->owner = reinterpret_cast<HWND>(v);
            }
            SyncHostFlags(w);
            SyncHostOwner(w);
        }
        return old;
    case GWLP_ID: {
        std::lock_guard fields(FieldsLock());
        w->id = UINT_PTR(v);
        return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        // Laid out as the Windows STYLESTRUCT, since handlers receive its address. A
        // WM_STYLECHANGING handler may edit styleNew, and the edited value is the one stored.
        struct STYLESTRUCT {
            DWORD styleOld, styleNew;
        } ss{DWORD(old), DWORD(v)};
        CallProc(w, WM_STYLECHANGING, WPARAM(nIndex), reinterpret_cast<LPARAM>(&ss));
        if (!Peek(hWnd))
            return old;
        if (nIndex == GWL_STYLE) {
            // Visibility changes only through ShowWindow / SetWindowPos, as on Windows.
            {
                std::lock_guard fields(FieldsLock());
                // The current visibility bit is carried over: a hidden window given a style with
                // WS_VISIBLE stays hidden, and a visible one given a style without it stays
                // visible.
                DWORD visible = w->style & WS_VISIBLE;
                w->style = (ss.styleNew & ~WS_VISIBLE) | visible;
            }
            SyncHostEnabled(w);
        } else {
            {
                std::lock_guard fields(FieldsLock());
                w->exStyle = ss.styleNew;
            }
            SyncHostFlags(w);
        }
        CallProc(w, WM_STYLECHANGED, WPARAM(nIndex), reinterpret_cast<LPARAM>(&ss));
        return old;
    }
    case GWLP_USERDATA: {
        std::lock_guard fields(FieldsLock());
        w->userData = v;
        return old;
    }
    }
    if (nIndex >= 0 && size_t(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::lock_guard fields(FieldsLock());
        std::memcpy(w->extra.data() + nIndex, &v, sizeof v);
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data)
{
    auto w = Get(hWnd);
    if (!w || !name || !RequireGuiThread())
        return FALSE;
    std::lock_guard fields(FieldsLock());
    // An existing property of the same name is replaced, and its old handle is not reported back.
    w->props[name] = data;
    return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR name)
{
    auto w = Get(hWnd);
    if (!w || !name)
        return nullptr;
    FieldsRead fields;
    auto it = w->props.find(name);
    return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored value back so the caller can release what it refers to. Null means that the
// window or the name was not found, or that null was stored.
HANDLE RemovePropW(HWND hWnd, LPCWSTR name)
{
    auto w = Get(hWnd);
    if (!w || !name)
        return nullptr;
    std::lock_guard fields(FieldsLock());
    auto it = w->props.find(name);
    if (it == w->props.end())
        return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

// --- text ---------------------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND hWnd, LPCWSTR s)
{
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s ? s : L"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR buf, int n)
{
    if (!buf || n <= 0)
        return 0;
    // A window procedure that leaves WM_GETTEXT unanswered then yields an empty string, not
    // whatever the buffer held.
    buf[0] = 0;
    return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(n), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLengthW(HWND hWnd)
{
    return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR s)
{
    HWND h = GetDlgItem(hDlg, id);
    return h ? SetWindowTextW(h, s) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int id, LPWSTR s, int n)
{
    HWND h = GetDlgItem(hDlg, id);
    if (!h) {
        // A missing control still leaves the caller a terminated string.
        if (s && n > 0)
            s[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextW(h, s, n));
}

// --- tree -----------------------------------------------------------------------------------------------

HWND GetParent(HWND hWnd)
{
    HWND parent = nullptr;
    ReadFields(hWnd, [&](const Window& w) { parent = w.ParentOrOwner(); });
    return parent;
}

// The old links and host are taken down while the fields still describe the old parent, then the
// fields change, then the new links and host are made. w->rect is not converted here: a window at
// 10,20 is afterwards at 10,20 from its new parent's client origin.
HWND SetParent(HWND hWndChild, HWND hWndNewParent)
{
    auto w = GuiWindow(hWndChild);
    if (!w)
        return nullptr;
    WindowPtr np;
    if (hWndNewParent) {
        np = Get(hWndNewParent);
        if (!np)
            return nullptr;
        // Refuses the window itself or one of its descendants as the new parent. Such a link would
        // close a loop in the tree, and RootOf would not end.
        for (auto a = np; a; a = a->IsChild() ? Peek(a->parent) : nullptr)
            if (a == w) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
    }
    // A top-level window reports the desktop handle, so success can be told from the null of a
    // failure.
    HWND old = w->IsChild() ? w->parent : GetDesktopWindow();
    bool visible = w->style & WS_VISIBLE;
    Unlink(w);
    DestroyHost(w);
    {
        std::lock_guard fields(FieldsLock());
        if (np) {
            w->parent = hWndNewParent;
            w->style |= WS_CHILD;
            w->style &= ~WS_POPUP;
            w->owner = nullptr;
        } else {
            w->parent = nullptr;
            w->style &= ~WS_CHILD;
        }
    }
    Link(w, np);
    RecreateHost(w);
    if (visible)
        InvalidateAll(w, true);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    auto w = Get(hwnd);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->IsChild() ? w->parent : GetDesktopWindow();
    case GA_ROOT:
        return RootOf(w)->hwnd;
    case GA_ROOTOWNER: {
        auto r = RootOf(w);
        // Alternates between the two kinds of link: up to the root by parents, across to its
        // owner, and up again. For a button in a dialog owned by a frame it goes from button to
        // dialog to frame. An owner that no longer exists ends the walk.
        while (r->owner)
            if (auto o = Peek(r->owner))
                r = RootOf(o);
            else
                break;
        return r->hwnd;
    }
    }
    return nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    auto w = Get(hWnd);
    if (!w)
        return nullptr;
    if (uCmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER)
        return w->IsChild() ? nullptr : w->owner;
    if (uCmd == GW_ENABLEDPOPUP)
        return nullptr;
    // The front of the list is the top, so GW_HWNDFIRST is the highest sibling and GW_HWNDNEXT the
    // one just below.
    auto& sib = Siblings(w);
    auto it = std::find(sib.begin(), sib.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST:
        return sib.empty() ? nullptr : sib.front();
    case GW_HWNDLAST:
        return sib.empty() ? nullptr : sib.back();
    case GW_HWNDNEXT:
        return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == sib.end() || it == sib.begin()) ? nullptr : *(it - 1);
    }
    return nullptr;
}

HWND GetTopWindow(HWND hWnd)
{
    if (!hWnd)
        return TopLevelOrder().empty() ? nullptr : TopLevelOrder().front();
    return GetWindow(hWnd, GW_CHILD);
}

HWND GetNextWindow(HWND hWnd, UINT wCmd)
{
    return GetWindow(hWnd, wCmd);
}

// True for descendants at any depth, not for the window itself. Ownership doesn't count, since the
// walk stops at a top-level window.
BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    auto w = Peek(hWnd);
    while (w && w->IsChild()) {
        if (w->parent == hWndParent)
            return TRUE;
        w = Peek(w->parent);
    }
    return FALSE;
}

HWND GetDesktopWindow()
{
    // Not a window of the table: the parent of top-level windows in name only.
    return reinterpret_cast<HWND>(uintptr_t(0x0000FFF0));
}

HWND GetDlgItem(HWND hDlg, int id)
{
    auto w = Get(hDlg);
    if (!w)
        return nullptr;
    // Searches direct children only. When several share an id, the first in sibling order is
    // returned.
    for (HWND c : w->children)
        if (auto cw = Peek(c); cw && int(cw->id) == id)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    auto w = Get(hWnd);
    return w && w->IsChild() ? int(w->id) : 0;
}

namespace {

// Visits a child before its descendants, and false from the callback ends the walk at all levels.
bool EnumChildrenDeep(const WindowPtr& w, WNDENUMPROC fn, LPARAM lParam)
{
    // A copy, since the callback may create or destroy windows. If it destroys c, cw keeps the
    // object alive, and the teardown has emptied its child list, so the recursion below ends at
    // once.
    auto children = w->children;
    for (HWND c : children) {
        auto cw = Peek(c);
        if (!cw)
            continue;
        if (!fn(c, lParam))
            return false;
        if (!EnumChildrenDeep(cw, fn, lParam))
            return false;
    }
    return true;
}

bool NameMatches(const std::wstring& have, LPCWSTR want)
{
    return !want || have == want;
}

} // namespace

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC fn, LPARAM lParam)
{
    if (!fn)
        return FALSE;
    if (!hWndParent)
        return EnumWindows(fn, lParam);
    auto w = Get(hWndParent);
    if (!w)
        return FALSE;
    EnumChildrenDeep(w, fn, lParam);
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC fn, LPARAM lParam)
{
    if (!fn)
        return FALSE;
    // Copied because the callback may change the order; windows destroyed meanwhile are passed
    // over by Peek.
    auto order = TopLevelOrder();
    for (HWND h : order)
        if (Peek(h) && !fn(h, lParam))
            break;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC fn, LPARAM lParam)
{
    if (!fn)
        return FALSE;
    auto order = TopLevelOrder();
    bool any = false;
    for (HWND h : order) {
        auto w = Peek(h);
        if (w && w->thread && w->thread->id == tid) {
            any = true;
            if (!fn(h, lParam))
                break;
        }
    }
    return any ? TRUE : FALSE;
}

HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR cls, LPCWSTR name)
{
    std::vector<HWND> list;
    if (hWndParent && hWndParent != GetDesktopWindow()) {
        auto p = Get(hWndParent);
        if (!p)
            return nullptr;
        list = p->children;
    } else {
        list = TopLevelOrder();
    }
    // Starting just behind the given window lets a caller pass the last result back in to get the
    // next match. In [A, B, C], after A the search starts at B. A handle that is not in the list
    // leaves nothing to search.
    auto it = list.begin();
    if (hWndChildAfter) {
        it = std::find(list.begin(), list.end(), hWndChildAfter);
        if (it != list.end())
            ++it;
    }
    auto wantClass = cls ? FindClass(cls) : nullptr;
    if (cls && !wantClass)
        return nullptr;
    for (; it != list.end(); ++it) {
        auto w = Peek(*it);
        if (!w || w->messageOnly)
            continue;
        // Classes are compared by identity, so both sides must come from the same class table.
        if (wantClass && w->cls != wantClass)
            continue;
        if (NameMatches(w->text, name))
            return *it;
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR cls, LPCWSTR name)
{
    HWND h = FindWindowExW(nullptr, nullptr, cls, name);
    // Then the windows of the client's other processes.
    return h ? h : vl::mfc::desktop::FindRemoteWindow(cls, name);
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid)
{
    auto w = Get(hWnd);
    if (!w)
        return 0;
    if (pid)
        *pid = GetCurrentProcessId();
    return w->thread ? w->thread->id : 0;
}

// --- geometry ---------------------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hWnd, LPRECT r)
{
    auto w = Get(hWnd);
    if (!w || !r)
        return FALSE;
    // Held over the whole walk up the parents, so a rectangle stored under the fields lock by
    // another thread can't change halfway through the sum.
    FieldsRead fields;
    *r = WindowRectOnScreen(w);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT r)
{
    auto w = Get(hWnd);
    if (!w || !r)
        return FALSE;
    FieldsRead fields;
    *r = RECT{0, 0, w->ClientWidth(), w->ClientHeight()};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT p)
{
    auto w = Get(hWnd);
    if (!w || !p)
        return FALSE;
    POINT o = ClientOriginOnScreen(w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT p)
{
    auto w = Get(hWnd);
    if (!w || !p)
        return FALSE;
    POINT o = ClientOriginOnScreen(w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

// A null or desktop handle stands for screen coordinates, with origin 0,0. From a window with
// origin 115,147 to one with 104,126 the offset is 11,21, so the point 5,5 becomes 16,26.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n)
{
    POINT a{0, 0}, b{0, 0};
    if (from && from != GetDesktopWindow()) {
        auto w = Get(from);
        if (!w)
            return 0;
        a = ClientOriginOnScreen(w);
    }
    if (to && to != GetDesktopWindow()) {
        auto w = Get(to);
        if (!w)
            return 0;
        b = ClientOriginOnScreen(w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; pts && i < n; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    // Two windows with the same origin give a result of 0, just like a failure; the cleared error
    // code tells them apart.
    SetLastError(0);
    return MAKELONG(WORD(dx), WORD(dy));
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

// Works in a fixed order: propose the change in a WINDOWPOS, let the window edit it, store the
// rectangle, recompute the client area, restack, update the host, repaint, activate, and report
// with WM_WINDOWPOSCHANGED. After the proposal the decisions rest on wp rather than on the
// arguments.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    WINDOWPOS wp;
    wp.hwnd = hWnd;
    wp.hwndInsertAfter = hWndInsertAfter;
    // Values the caller asked to ignore are filled with the current ones, so the handler sees the
    // real position and size.
    wp.x = (uFlags & SWP_NOMOVE) ? w->rect.left : X;
    wp.y = (uFlags & SWP_NOMOVE) ? w->rect.top : Y;
    wp.cx = (uFlags & SWP_NOSIZE) ? w->Width() : std::max(cx, 0);
    wp.cy = (uFlags & SWP_NOSIZE) ? w->Height() : std::max(cy, 0);
    wp.flags = uFlags;
    // Showing a visible window or hiding a hidden one is dropped here, so it causes neither a host
    // update nor an activation.
    if (w->style & WS_VISIBLE)
        wp.flags &= ~SWP_SHOWWINDOW;
    else
        wp.flags &= ~SWP_HIDEWINDOW;
    if (!(uFlags & SWP_NOSENDCHANGING)) {
        CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!Peek(hWnd))
            return FALSE;
    }
    bool moved = wp.x != w->rect.left || wp.y != w->rect.top;
    bool sized = wp.cx != w->Width() || wp.cy != w->Height();
    // Tested again on wp.flags because the handler may have added or removed these flags.
    if (wp.flags & SWP_NOMOVE)
        moved = false;
    if (wp.flags & SWP_NOSIZE)
        sized = false;
    RECT oldClient = w->client;
    if (moved || sized) {
        std::lock_guard fields(FieldsLock());
        w->rect = RECT{moved ? wp.x : w->rect.left, moved ? wp.y : w->rect.top, 0, 0};
        w->rect.right = w->rect.left + (sized ? wp.cx : wp.cx);
        w->rect.bottom = w->rect.top + (sized ? wp.cy : wp.cy);
    }
    bool frame = (wp.flags & SWP_FRAMECHANGED) != 0;
    if (sized || frame) {
        RecalcClient(w, true);
        if (!Peek(hWnd))
            return FALSE;
        if (sized)
            ResizeSurface(w);
    }
    // A frame change can alter the client area while the outer size stays, for example when a
    // 17-pixel scroll bar appears. SWP_NOSIZE is then not added below.
    bool clientSized = w->ClientWidth() != oldClient.right - oldClient.left ||
                       w->ClientHeight() != oldClient.bottom - oldClient.top;
    if (!(wp.flags & SWP_NOZORDER)) {
        if (!w->IsChild()) {
            // The topmost bit has to change before Restack, which reads it to choose the band.
            // HWND_TOP leaves the bit alone, so a plain window stays below the topmost ones.
            if (wp.hwndInsertAfter == HWND_TOPMOST && !(w->exStyle & WS_EX_TOPMOST)) {
                w->exStyle |= WS_EX_TOPMOST;
                SyncHostFlags(w);
            } else if (wp.hwndInsertAfter == HWND_NOTOPMOST && (w->exStyle & WS_EX_TOPMOST)) {
                w->exStyle &= ~WS_EX_TOPMOST;
                SyncHostFlags(w);
            }
        }
        Restack(w, wp.hwndInsertAfter);
        SyncHostZOrder(w);
    }
    bool shown = false;
    if (wp.flags & SWP_SHOWWINDOW) {
        w->style |= WS_VISIBLE;
        shown = true;
    } else if (wp.flags & SWP_HIDEWINDOW) {
        w->style &= ~WS_VISIBLE;
    }
    // Position and size reach the host before visibility, so a window being shown appears in its
    // new place.
    SyncHostGeometry(w);
    if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
        SyncHostVisibility(w);
    if (!(wp.flags & SWP_NOREDRAW)) {
        if (shown || sized || frame)
            InvalidateAll(w, true);
        if (frame || sized)
            w->ncUpdate = true;
    }
    // Activation needs a visible top-level window that was just shown or restacked. A plain
    // MoveWindow thus activates nothing.
    if (!w->IsChild() && !(wp.flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE) &&
        (shown || !(wp.flags & SWP_NOZORDER)))
        ActivateOnShow(w);
    // The flags sent with WM_WINDOWPOSCHANGED are completed to say what did not change.
    if (!moved)
        wp.flags |= SWP_NOMOVE;
    if (!sized && !clientSized)
        wp.flags |= SWP_NOSIZE;
    CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

BOOL BringWindowToTop(HWND hWnd)
{
    // SWP_NOACTIVATE is left out, so a visible top-level window is also activated.
    return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before the call, not whether the call worked. Messages
// sent along the way may destroy the window, hence the checks between the steps.
BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    UINT noActivate = 0;
    switch (nCmdShow) {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        CallProc(w, WM_SHOWWINDOW, FALSE, 0);
        if (Peek(hWnd))
            SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        // Minimizing leaves WS_VISIBLE, the rectangle and the maximized flag as they are, which
        // lets a later restore return to the earlier state.
        if (!w->minimized) {
            w->minimized = true;
            w->style |= WS_MINIMIZE;
            SyncHostVisibility(w);
            CallProc(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        return wasVisible;
    case SW_MAXIMIZE: {
        if (!wasVisible)
            CallProc(w, WM_SHOWWINDOW, TRUE, 0);
        if (!w->maximized && !w->IsChild()) {
            // Saved before SetWindowPos overwrites the rectangle. The guard on w->maximized keeps
            // a second SW_MAXIMIZE from saving the maximized rectangle over it.
            w->restoreRect = w->rect;
            w->maximized = true;
            w->minimized = false;
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            QRect avail = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect(0, 0, 1024, 768);
            SetWindowPos(hWnd, nullptr, avail.x(), avail.y(), avail.width(), avail.height(),
                         SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        } else {
            SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        }
        return wasVisible;
    }
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        noActivate = SWP_NOACTIVATE;
        [[fallthrough]];
    default: {
        bool restore = nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWDEFAULT;
        // Restoring undoes one state at a time: a window minimized while maximized first comes
        // back maximized, and the next restore returns it to restoreRect.
        if (restore && w->minimized) {
            w->minimized = false;
            w->style &= ~WS_MINIMIZE;
            SyncHostVisibility(w);
            CallProc(w, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELPARAM(w->ClientWidth(), w->ClientHeight()));
        } else if (restore && w->maximized) {
            w->maximized = false;
            w->style &= ~WS_MAXIMIZE;
            RECT r = w->restoreRect;
            SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_FRAMECHANGED | noActivate);
        }
        if (!Peek(hWnd))
            return wasVisible;
        if (!wasVisible) {
            CallProc(w, WM_SHOWWINDOW, TRUE, 0);
            if (!Peek(hWnd))
                return wasVisible;
        }
        // Showing a child leaves its place among its siblings; a top-level window comes
        // to the front unless it is not to be activated.
        bool keepOrder = wasVisible || w->IsChild() || noActivate;
        if (w->IsChild())
            noActivate = SWP_NOACTIVATE;
        // For a window that was already visible, SetWindowPos drops the show flag and the order is
        // kept, so the call neither restacks nor activates it.
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | (keepOrder ? SWP_NOZORDER : 0) | noActivate);
        return wasVisible;
    }
    }
}

BOOL IsWindowVisible(HWND hWnd)
{
    auto w = Peek(hWnd);
    return w && IsVisibleTree(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd)
{
    auto w = Peek(hWnd);
    return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd)
{
    auto w = Peek(hWnd);
    return w && w->maximized ? TRUE : FALSE;
}

namespace {

// Looks from the top sibling down with the point in screen coordinates at all levels. With deep
// set it returns the innermost window hit, otherwise a direct child.
HWND ChildAt(const WindowPtr& w, POINT screen, UINT skip, bool deep)
{
    for (HWND c : w->children) {
        auto cw = Peek(c);
        if (!cw)
            continue;
        if ((skip & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE))
            continue;
        // A deep search passes over hidden children whatever the skip flags say.
        if (!(cw->style & WS_VISIBLE) && deep)
            continue;
        if ((skip & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED))
            continue;
        if ((skip & CWP_SKIPTRANSPARENT) && (cw->exStyle & WS_EX_TRANSPARENT))
            continue;
        RECT r = WindowRectOnScreen(cw);
        if (PtInRect(&r, screen) && InWindowShape(c, screen)) {
            if (!deep)
                return c;
            HWND inner = ChildAt(cw, screen, skip, deep);
            // The first child hit settles the search; siblings below it are not tried even if none
            // of its own children contains the point.
            return inner ? inner : c;
        }
    }
    return nullptr;
}

} // namespace

HWND WindowFromPoint(POINT pt)
{
    for (HWND h : TopLevelOrder()) {
        auto w = Peek(h);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized || w->messageOnly)
            continue;
        // Layered and transparent: seen, never hit (a drag image under the pointer).
        if ((w->exStyle & WS_EX_LAYERED) && (w->exStyle & WS_EX_TRANSPARENT))
            continue;
        // A top-level rectangle is already in screen coordinates and needs no conversion.
        RECT r = w->rect;
        if (!PtInRect(&r, pt) || !InWindowShape(h, pt))
            continue;
        HWND inner = ChildAt(w, pt, CWP_SKIPINVISIBLE, true);
        return inner ? inner : h;
    }
    return nullptr;
}

// Takes a point in client coordinates. Outside the client area the result is null; inside it, but
// over no child that passes the flags, it is the window itself.
HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags)
{
    auto w = Get(hwnd);
    if (!w)
        return nullptr;
    RECT client{0, 0, w->ClientWidth(), w->ClientHeight()};
    if (!PtInRect(&client, pt))
        return nullptr;
    POINT screen = pt;
    ClientToScreen(hwnd, &screen);
    HWND c = ChildAt(w, screen, flags, false);
    return c ? c : hwnd;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT pt)
{
    return ChildWindowFromPointEx(hWndParent, pt, CWP_ALL);
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL, DWORD ex)
{
    if (!r)
        return FALSE;
    // The reverse of taking the frame off: a client area of 0,0 to 640,480 with WS_CAPTION and
    // WS_THICKFRAME grows to -4,-26 to 644,484.
    RECT in = NcInsets(style, ex);
    r->left -= in.left;
    r->top -= in.top;
    r->right += in.right;
    r->bottom += in.bottom;
    return TRUE;
}

