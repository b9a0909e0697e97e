// CWnd: attaching to windows, creation, the layer's window procedure, and the thin
// members over the Win32 calls.

#include <QEventLoop>

#include "com/runtime.h"
#include "mfc/core/core.h"
#include "mfc/dc.h"
#include "mfc/image.h"
#include "mfc/thread.h"
#include "win/codepage.h"
#include "win/format.h"

#include <cstdio>
#include <deque>
#include <unordered_map>

using namespace vl::mfc::core;

namespace {

// The object whose CreateEx is under way on this OS thread. It waits here until the new window
// reaches AttachPendingCWnd, because CreateWindowExW itself is not told which CWnd it works for.
thread_local CWnd* t_pendingCreate = nullptr;

// Wrappers FromHandle made for windows that have no CWnd of their own. The map belongs to the
// state Here() returns, so wrappers are not shared between logical threads.
std::unordered_map<HWND, CWnd*>& TempWindows()
{
    return Here().tempWindows;
}

// The modal loops running now, by window.
std::unordered_map<CWnd*, QEventLoop*>& ModalLoops()
{
    // Allocated once and never deleted, so a message handled while statics are torn down at exit
    // still finds a valid map.
    static auto* loops = new std::unordered_map<CWnd*, QEventLoop*>();
    return *loops;
}

// Bit of m_nFlags that is set while a modal loop has to go on; EndModalLoop clears it.
constexpr DWORD WF_CONTINUEMODAL = 0x0080;

// A COM failure a handler raises (ThrowIfFailed) ends that message only: it is logged with
// the message and the window's class, and the program goes on with the next message.
LRESULT WindowProcCatchingComErrors(CWnd* p, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Only _com_error stops here; an exception of another type passes on to the caller.
    try {
        return p->WindowProc(nMsg, wParam, lParam);
    } catch (const _com_error& e) {
        // Zeroed so that the log shows an empty class name when the handler destroyed the window
        // before it threw.
        wchar_t cls[256] = {};
        ::GetClassNameW(hWnd, cls, 256);
        std::fprintf(stderr, "velmor: COM error 0x%08X (%s) in the handler of message 0x%04X of a \"%s\" window\n",
            unsigned(e.Error()), vl::WideToUtf8(e.ErrorMessage()).c_str(), nMsg, vl::WideToUtf8(cls).c_str());
        // The sender gets 0, and default processing is not run in place of the failed handler.
        return 0;
    }
}

} // namespace

// Lets the free functions here work on a CWnd's inner state: binding it to a new window and ending
// its modal loop.
struct VlWndAccess {
    // Links object and window both ways, then puts AfxWndProc in front of the window's procedure.
    // The old procedure stays in m_pfnSuper, where DefWindowProc finds it for messages no handler
    // takes.
    static void Hook(CWnd* p, const WindowPtr& w)
    {
        // Both links come before PreSubclassWindow, so an override can already use m_hWnd and
        // FromHandlePermanent already finds the object.
        w->cwnd = p;
        p->m_hWnd = w->hwnd;
        p->PreSubclassWindow();
        // An override may have detached the object or bound another one; the window's procedure
        // must then stay as it is.
        if (w->cwnd != p)
            return;
        // Read only now, so a procedure that PreSubclassWindow installed is the one kept.
        p->m_pfnSuper = w->proc;
        w->proc = AfxWndProc;
    }
    static void EndModal(CWnd* p, int result) { p->EndModalLoop(result); }
};

namespace vl::mfc::core {

// Binds a window being created to the object waiting in CreateEx. With none waiting, as for a
// plain CreateWindowExW call, the window gets no object.
void AttachPendingCWnd(const WindowPtr& w)
{
    CWnd* p = t_pendingCreate;
    if (!p)
        return;
    // Cleared before Hook, because PreSubclassWindow may create further windows and the first of
    // them would otherwise be bound to this same object.
    t_pendingCreate = nullptr;
    VlWndAccess::Hook(p, w);
}

} // namespace vl::mfc::core

// Entry point for messages of hooked windows. It records the message as the current one for
// Default and GetCurrentMessage, runs the object's WindowProc, and puts the earlier message back.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* p = CWnd::FromHandlePermanent(hWnd);
    if (!p)
        return DefWindowProcW(hWnd, nMsg, wParam, lParam);
    // The message belongs to this stack: a handler of another logical thread that runs while
    // this one waits (in a modal loop) has its own.
    MSG& current = Here().message;
    // Calls nest. If a WM_SIZE handler sends WM_SETTEXT, the inner call overwrites the record and
    // then restores WM_SIZE, so a later Default() in the outer handler still passes on WM_SIZE.
    MSG saved = current;
    // x is in the low word and y in the high word. The signed macros keep coordinates negative on
    // a monitor left of or above the primary one.
    DWORD pos = ::GetMessagePos();
    current = MSG{hWnd, nMsg, wParam, lParam, DWORD(::GetMessageTime()), POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}};
    // Done before the handler runs, since PostNcDestroy may delete the object. The loop's result
    // becomes -1. Loops waiting on a fiber are not in this map; they watch IsWindow instead.
    if (nMsg == WM_NCDESTROY)
        if (auto it = ModalLoops().find(p); it != ModalLoops().end())
            VlWndAccess::EndModal(p, -1);
    // After this call p may point to a deleted object, so the code below goes by hWnd alone.
    LRESULT r = WindowProcCatchingComErrors(p, hWnd, nMsg, wParam, lParam);
    current = saved;
    if (nMsg == WM_NCDESTROY) {
        // An OnNcDestroy that did not call the base leaves the object attached: let go.
        if (auto w = Peek(hWnd); w && w->cwnd) {
            // Taken from the window record, which still names an object only if nobody has cut the
            // link.
            CWnd* still = w->cwnd;
            w->cwnd = nullptr;
            still->m_hWnd = nullptr;
        }
    }
    return r;
}

// Registering a name that already exists counts as success: the existing class stays as it is,
// even if the other fields differ.
BOOL AfxRegisterClass(WNDCLASSW* lpWndClass)
{
    if (!lpWndClass)
        return FALSE;
    WNDCLASSW existing;
    if (GetClassInfoW(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing))
        return TRUE;
    return RegisterClassW(lpWndClass) != 0;
}

// Makes the class name out of the arguments, so equal arguments give the same class and a
// different style, cursor, brush or icon gives a new one. The returned pointer stays valid until
// the process ends; null means the registration failed.
LPCWSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    // Held over search, registration and insertion, so two threads asking for the same class
    // cannot both add it.
    static std::mutex lock;
    // A deque does not move its elements on push_back, so pointers handed out earlier stay good. A
    // vector would move short strings, whose characters lie inside the string object.
    static auto* names = new std::deque<std::wstring>();
    std::wstring name = vl::FormatW(L"Afx:%p:%x:%p:%p:%p", AfxGetInstanceHandle(), nClassStyle, hCursor,
                                    hbrBackground, hIcon);
    std::lock_guard guard(lock);
    for (auto& n : *names)
        if (n == name)
            return n.c_str();
    WNDCLASSW wc;
    wc.style = nClassStyle;
    // The class itself has only default behaviour; AfxWndProc is put in front window by window, in
    // Hook or SubclassWindow.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = name.c_str();
    // An existing class of this name was built from the same values, because the name spells them
    // all out, so it can be used as it is.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    names->push_back(name);
    return names->back().c_str();
}

namespace {

// Class for windows created without a class name. The static initialiser registers it on the first
// call, and the language makes sure that happens once even with several threads.
LPCWSTR DefaultClass()
{
    static LPCWSTR name = [] {
        WNDCLASSW wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"AfxWnd";
        RegisterClassW(&wc);
        return L"AfxWnd";
    }();
    return name;
}

} // namespace

// --- the object and its window ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Lets go of the window. On the GUI thread a bound window is destroyed along with its object. The
// derived parts are already gone by then, so virtual calls reach CWnd's own versions; a class that
// needs to handle its own WM_DESTROY must destroy the window earlier.
CWnd::~CWnd()
{
    if (!m_hWnd)
        return;
    auto w = Peek(m_hWnd);
    if (w && w->cwnd == this) {
        // Reached when the object is deleted from a handler while its window is going down; a
        // second DestroyWindow must not start, so only the link is cut.
        if (w->destroying) {
            w->cwnd = nullptr;
        } else if (OnGuiThread()) {
            // Destroying the window detaches this object on the way.
            ::DestroyWindow(m_hWnd);
            // If the window is still there after DestroyWindow, its record must not keep a pointer
            // to a dead object.
            if (auto still = Peek(m_hWnd); still && still->cwnd == this)
                still->cwnd = nullptr;
        } else {
            w->cwnd = nullptr;
        }
    }
    // A wrapper from FromHandle is not the window's cwnd, so deleting it leaves the window
    // standing and only drops the map entry.
    auto& temp = TempWindows();
    if (auto it = temp.find(m_hWnd); it != temp.end() && it->second == this)
        temp.erase(it);
    m_hWnd = nullptr;
}

// Gives the object bound to the window, or null. Unlike FromHandle it makes no wrapper, so it
// suits code that must know whether a real object is there.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    // Asked for every message a CWnd's window gets: no reference taken on the GUI thread.
    if (const WindowPtr* w = Borrow(hWnd))
        return (*w)->cwnd;
    auto w = Peek(hWnd);
    return w ? w->cwnd : nullptr;
}

// Looks for the bound object first, then for an earlier wrapper, and only then makes a new one.
// Repeated calls thus give the same pointer while the wrapper stays in the map.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    // No wrapper is made for a handle that names no window, nor off the GUI thread; callers there
    // must expect null.
    if (!Peek(hWnd) || !OnGuiThread())
        return nullptr;
    auto& temp = TempWindows();
    auto it = temp.find(hWnd);
    if (it != temp.end())
        return it->second;
    auto* p = new CWnd();
    // Only the object's side is set. The window's cwnd stays null, so messages do not go through
    // the wrapper and a real object can still be attached later.
    p->m_hWnd = hWnd;
    temp.emplace(hWnd, p);
    return p;
}

void CWnd::DeleteTempMap()
{
    Here().FreeTemporaries();
}

// Links object and window but leaves the window procedure alone, so the message map sees nothing
// until SubclassWindow puts AfxWndProc in front. Refused if either side already has a partner.
BOOL CWnd::Attach(HWND hWndNew)
{
    auto w = Get(hWndNew);
    if (!w || w->cwnd || m_hWnd)
        return FALSE;
    w->cwnd = this;
    m_hWnd = hWndNew;
    return TRUE;
}

// Undoes Attach and hands back the handle; the window lives on. The check on cwnd keeps a wrapper
// from cutting the link of the real object. The window procedure is not restored here, which is
// what UnsubclassWindow adds.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (auto w = Peek(h); w && w->cwnd == this)
        w->cwnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

// Takes over an existing window. The object is attached before the procedure is swapped, so the
// first message through AfxWndProc already finds it.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    if (old == AfxWndProc) {
        // Already in front of another object: refuse rather than loop.
        Detach();
        return FALSE;
    }
    // A procedure that is already stored, for example by a PreSubclassWindow override, is kept.
    if (!m_pfnSuper)
        m_pfnSuper = old;
    return TRUE;
}

// FALSE covers a null parent, a missing item and a failed SubclassWindow alike.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND h = pParent ? ::GetDlgItem(pParent->m_hWnd, int(nID)) : nullptr;
    return h ? SubclassWindow(h) : FALSE;
}

// The procedure goes back before Detach, which clears the m_hWnd needed for it. The handle
// returned is that of a living window.
HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// Hook for derived classes: m_hWnd is valid, but AfxWndProc is not yet in front, so messages
// caused here do not reach the message map.
void CWnd::PreSubclassWindow() {}

// Last call made on the object, with m_hWnd already null, so an override may delete this. CreateEx
// calls it too when PreCreateWindow refuses, and touches no member afterwards.
void CWnd::PostNcDestroy() {}

// An override may change any field of cs, and CreateEx passes the changed values on; FALSE stops
// the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = DefaultClass();
    return TRUE;
}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void*)
{
    // Win32 takes a size, not edges: a rect of {10, 20, 110, 70} becomes position 10, 20 and size
    // 100 by 50. A child window's ID travels in the menu argument.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(uintptr_t(nID)));
}

// Unlike Create, this passes the style on unchanged, so a caller who wants a child window must
// give WS_CHILD. The nID is a control ID only in that case.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(uintptr_t(nID)), lpParam);
}

// The other creation members end here. The object must have no window yet, since it can hold only
// one handle.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CREATESTRUCT cs;
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = LONG(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // Set after PreCreateWindow, so a window an override creates there does not take the object.
    // Hook sets m_hWnd during the call below, which is why h is only tested and not stored.
    t_pendingCreate = this;
    HWND h = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                               cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // If creation failed before the window was bound, as with an unknown class, the pointer would
    // still wait and go to the next window created on this thread. Only the address is compared,
    // so this works even if the object is already gone.
    if (t_pendingCreate == this)
        t_pendingCreate = nullptr;
    return h ? TRUE : FALSE;
}

// PostNcDestroy may delete the object during this call, so a caller must know the class before
// using it afterwards.
BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

// --- routing --------------------------------------------------------------------------------------------------

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    // The message map comes first; what it does not take goes to the procedure below. A handler
    // that wants both calls Default itself.
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// Passes the message to the procedure saved when the window was hooked, or to the system's when
// the object is merely attached.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Sends the current message on with its original parameters. A handler that changed its own copies
// of the arguments does not affect what the default procedure sees.
LRESULT CWnd::Default()
{
    const MSG m = Here().message;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Points to the live record, not to a copy: while a nested message is handled it shows that one.
const MSG* CWnd::GetCurrentMessage()
{
    return &Here().message;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

// Offers the message to the bound objects from the target window upwards, hWndStop included; TRUE
// means it is used up. ::GetParent gives a popup's owner, so the walk also crosses from a popup to
// its owner.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        CWnd* p = FromHandlePermanent(h);
        // A window with tips sees the pointer pass over it, whatever its own filter does.
        if (p)
            p->FilterToolTipMessage(pMsg);
        // The filter may have led to the window's destruction, and p with it, so p is not touched
        // again and the message is dropped.
        if (!::IsWindow(h))
            return TRUE;
        if (p && p->PreTranslateMessage(pMsg))
            return TRUE;
        if (h == hWndStop)
            break;
    }
    return FALSE;
}

// Dialog navigation gets only keyboard and mouse messages; a WM_TIMER, for example, returns FALSE
// at once.
BOOL CWnd::PreTranslateInput(LPMSG lpMsg)
{
    bool key = lpMsg->message >= WM_KEYFIRST && lpMsg->message <= WM_KEYLAST;
    bool mouse = lpMsg->message >= WM_MOUSEFIRST && lpMsg->message <= WM_MOUSELAST;
    if (!key && !mouse)
        return FALSE;
    return IsDialogMessage(lpMsg);
}

BOOL CWnd::IsDialogMessage(LPMSG lpMsg)
{
    return ::IsDialogMessageW(m_hWnd, lpMsg);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendNotifyMessageW(m_hWnd, message, wParam, lParam);
}

// Sends to the children in order, each one before its own descendants. With bOnlyPerm, children
// without a bound object are skipped, but the walk still goes down into them.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    auto w = Peek(m_hWnd);
    if (!w)
        return;
    // A copy, because handlers may create or destroy children during the loop. For the same reason
    // each handle is looked up again before the send and before going deeper.
    auto children = w->children;
    for (HWND c : children) {
        if (!Peek(c))
            continue;
        if (bOnlyPerm) {
            if (CWnd* p = FromHandlePermanent(c))
                p->SendMessage(message, wParam, lParam);
        } else {
            ::SendMessageW(c, message, wParam, lParam);
        }
        if (bDeep && Peek(c)) {
            // A stack object lends the recursion a handle without binding the window or adding to
            // the wrapper map. Clearing the handle afterwards lets the destructor return at once.
            CWnd child;
            child.m_hWnd = c;
            child.SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
            child.m_hWnd = nullptr;
        }
    }
}

// --- text, font and styles ---------------------------------------------------------------------------------

void CWnd::SetWindowText(LPCWSTR s)
{
    ::SetWindowTextW(m_hWnd, s);
}

int CWnd::GetWindowText(LPWSTR buf, int n) const
{
    return ::GetWindowTextW(m_hWnd, buf, n);
}

void CWnd::GetWindowText(CString& s) const
{
    int n = GetWindowTextLength();
    // One more for the terminating null: for "abc" the length is 3, the buffer holds 4, and the
    // call copies 3 characters and the null.
    std::wstring buf(size_t(n) + 1, L'\0');
    int got = ::GetWindowTextW(m_hWnd, buf.data(), n + 1);
    // The stated length may be more than what is copied, so the string is cut to the real count; a
    // failed call leaves it empty.
    buf.resize(size_t(std::max(got, 0)));
    s = CString(buf);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthW(m_hWnd);
}

// A null pFont sends a null handle, which puts the control back to the system font.
void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const
{
    auto h = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    return h ? CFont::FromHandle(h) : nullptr;
}

DWORD CWnd::GetStyle() const
{
    return DWORD(::GetWindowLongPtrW(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return DWORD(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE));
}

namespace {

// Removes first and adds second, so a bit in both masks ends up set. Style 0x6 with remove 0x2 and
// add 0x1 gives 0x5. FALSE means nothing had to change, and then the window is not touched.
BOOL ModifyStyleOf(HWND hWnd, int index, DWORD remove, DWORD add, UINT nFlags)
{
    DWORD style = DWORD(::GetWindowLongPtrW(hWnd, index));
    DWORD next = (style & ~remove) | add;
    if (style == next)
        return FALSE;
    ::SetWindowLongPtrW(hWnd, index, LONG_PTR(next));
    // The frame is not redrawn by the new bits alone; passing SWP_FRAMECHANGED makes the window
    // recalculate it. Position, size and order stay as they are.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleOf(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleOf(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyle(m_hWnd, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleEx(m_hWnd, dwRemove, dwAdd, nFlags);
}

// --- tree ------------------------------------------------------------------------------------------------------

CWnd* CWnd::GetParent() const
{
    // As with the other lookups below, a window without its own object comes back as a plain CWnd
    // wrapper, so the result must not be cast to a derived class unchecked. For a popup this is
    // the owner.
    return FromHandle(::GetParent(m_hWnd));
}

// Returns the former parent. A null argument makes the desktop the new parent.
CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}

CWnd* CWnd::GetOwner() const
{
    return FromHandle(::GetWindow(m_hWnd, GW_OWNER));
}

// For a top-level window this index sets the owner, not the parent; null leaves it without one.
void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr));
}

// Follows parents and not owners, so a popup dialog gives itself.
CWnd* CWnd::GetTopLevelParent() const
{
    HWND root = ::GetAncestor(m_hWnd, GA_ROOT);
    return root ? FromHandle(root) : nullptr;
}

// Climbs while the window has WS_CHILD: from a button in a panel in a frame it reaches the frame.
// A window that is no child gives itself.
CWnd* CWnd::GetParentOwner() const
{
    HWND h = m_hWnd;
    while (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD))
        h = ::GetParent(h);
    return FromHandle(h);
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

// Gives the raw handle and so makes no wrapper, unlike the other form.
void CWnd::GetDlgItem(int nID, HWND* phWnd) const
{
    if (phWnd)
        *phWnd = ::GetDlgItem(m_hWnd, nID);
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

// Returns the previous ID.
int CWnd::SetDlgCtrlID(int nID)
{
    return int(::SetWindowLongPtrW(m_hWnd, GWLP_ID, nID));
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

CWnd* CWnd::GetTopWindow() const
{
    return FromHandle(::GetTopWindow(m_hWnd));
}

CWnd* CWnd::GetNextWindow(UINT nFlag) const
{
    return FromHandle(::GetNextWindow(m_hWnd, nFlag));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    return pWnd ? ::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE;
}

CWnd* CWnd::ChildWindowFromPoint(POINT point) const
{
    return FromHandle(::ChildWindowFromPoint(m_hWnd, point));
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}

void CWnd::SetDlgItemText(int nID, LPCWSTR s)
{
    ::SetDlgItemTextW(m_hWnd, nID, s);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing item gives an empty string and 0.
    rString.Empty();
    HWND h = ::GetDlgItem(m_hWnd, nID);
    if (!h)
        return 0;
    // Borrows the handle for the CString form of GetWindowText without making a wrapper; it is
    // cleared again before the object goes.
    CWnd tmp;
    tmp.m_hWnd = h;
    tmp.GetWindowText(rString);
    tmp.m_hWnd = nullptr;
    return rString.GetLength();
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
}

// All callers share one object, whose handle is refreshed on each call.
CWnd* CWnd::GetDesktopWindow()
{
    static CWnd desktop;
    desktop.m_hWnd = ::GetDesktopWindow();
    return &desktop;
}

CWnd* CWnd::FindWindow(LPCWSTR lpszClassName, LPCWSTR lpszWindowName)
{
    return FromHandle(::FindWindowW(lpszClassName, lpszWindowName));
}

CWnd* CWnd::WindowFromPoint(POINT point)
{
    return FromHandle(::WindowFromPoint(point));
}

// --- geometry and state ------------------------------------------------------------------------------------------

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}

// Treats left/top and right/bottom as two points, relying on the field order of RECT. With the
// client area at 100, 50 the rect {0, 0, 20, 10} becomes {100, 50, 120, 60}.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

// A null pwndTo means screen coordinates.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
}

// The count of 2 stands for the rect's two corners, which lie one after the other in memory.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT r, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
}

// A null pWndInsertAfter equals HWND_TOP, so the window moves to the top unless nFlags has
// SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    RECT me;
    ::GetWindowRect(m_hWnd, &me);
    RECT area;
    // A child is placed in its parent's client coordinates, so the area must be the client rect; a
    // top-level window is placed in screen coordinates.
    bool child = GetStyle() & WS_CHILD;
    HWND center = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (child) {
        ::GetClientRect(center, &area);
    } else if (center && ::IsWindowVisible(center)) {
        ::GetWindowRect(center, &area);
    } else {
        // With no visible window to centre on, the primary screen's area is used.
        area = RECT{0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
    }
    int w = me.right - me.left, h = me.bottom - me.top;
    // For an area from 100 to 500 and a width of 200, x is (600 - 200) / 2 = 200, which leaves 100
    // free on each side.
    int x = (area.left + area.right - w) / 2;
    int y = (area.top + area.bottom - h) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop()
{
    ::BringWindowToTop(m_hWnd);
}

// The result tells whether the window was visible before, not whether the call succeeded.
BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsZoomed() const
{
    return ::IsZoomed(m_hWnd);
}

// Nonzero means the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

// Returns the window that had the focus before, or null.
CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}

CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}

CWnd* CWnd::GetCapture()
{
    return FromHandle(::GetCapture());
}

CWnd* CWnd::SetActiveWindow()
{
    return FromHandle(::SetActiveWindow(m_hWnd));
}

CWnd* CWnd::GetActiveWindow()
{
    return FromHandle(::GetActiveWindow());
}

BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}

CWnd* CWnd::GetForegroundWindow()
{
    return FromHandle(::GetForegroundWindow());
}

// --- painting -----------------------------------------------------------------------------------------------------

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

// Turning drawing back on does not repaint what changed meanwhile; the caller has to invalidate
// the window.
void CWnd::SetRedraw(BOOL bRedraw)
{
    ::SendMessageW(m_hWnd, WM_SETREDRAW, WPARAM(bRedraw), 0);
}

// Only one window can be locked at a time, which is why UnlockWindowUpdate needs no handle of its
// own.
BOOL CWnd::LockWindowUpdate()
{
    return ::LockWindowUpdate(m_hWnd);
}

void CWnd::UnlockWindowUpdate()
{
    ::LockWindowUpdate(nullptr);
}

// A null rect means the whole client area.
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    ::ValidateRect(m_hWnd, lpRect);
}

// Runs the paint handler before returning if there is something to paint, instead of waiting for
// the message loop.
void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate ? static_cast<HRGN>(prgnUpdate->m_hObject) : nullptr, flags);
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase)
{
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
}

// Each DC obtained here must go back through ReleaseDC, which also undoes the wrapper.
CDC* CWnd::GetDC()
{
    return CDC::FromHandle(::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC()
{
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (!pDC)
        return 0;
    // Kept in a local because the DC is released through the handle while the wrapper still
    // exists. The caller must not draw through pDC afterwards.
    HDC h = pDC->m_hDC;
    int r = ::ReleaseDC(m_hWnd, h);
    // The wrapper goes with the DC; the temporary map forgets it now.
    pDC->Detach();
    return r;
}

CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint)
{
    return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint));
}

// lpPaint must be the structure BeginPaint filled, since its hdc finds the wrapper. That is
// detached before the handle goes back and can be used again for another DC.
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint)
{
    if (CDC* dc = CDC::FromHandle(lpPaint->hdc))
        dc->Detach();
    ::EndPaint(m_hWnd, lpPaint);
}

// --- timers and modal loops -----------------------------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    // Without lpfnTimer the ticks arrive as WM_TIMER. Using an ID again on the same window
    // replaces that timer.
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

// Blocks the caller until EndModalLoop is called or the window is gone, and returns the result.
// There are two ways to wait: on a fiber through FiberPump, otherwise in a nested QEventLoop. It
// returns -1 at once without a window or off the GUI thread.
int CWnd::RunModalLoop(DWORD)
{
    if (!m_hWnd || !OnGuiThread())
        return -1;
    m_nFlags |= WF_CONTINUEMODAL;
    // Stays the result if the loop ends without an EndModalLoop call.
    m_nModalResult = -1;
    if (auto fiber = RunningFiberThread()) {
        // The thread's fiber waits while the Qt loop runs on; the other threads' dialogs
        // go on and end on their own.
        HWND hwnd = m_hWnd;
        // Looks the object up by handle when called, so an exit that comes after the window is
        // gone does nothing.
        fiber->modalExits.push_back([hwnd](int code) {
            if (CWnd* w = CWnd::FromHandlePermanent(hwnd))
                w->EndModalLoop(code);
        });
        // The wait ends when this is true. IsWindow is asked first, so ContinueModal is not called
        // on an object that may have gone with its window.
        FiberPump(fiber, [this, hwnd] { return !::IsWindow(hwnd) || !ContinueModal(); });
        if (!fiber->modalExits.empty())
            fiber->modalExits.pop_back();
        return m_nModalResult;
    }
    QEventLoop loop;
    auto& loops = ModalLoops();
    // The same object may run a loop inside its own loop. The map holds the innermost one, and the
    // outer one is put back at the end.
    QEventLoop* outer = loops.count(this) ? loops[this] : nullptr;
    loops[this] = &loop;
    auto thread = CurrentThread();
    std::function<void(int)> exit = [this](int code) { EndModalLoop(code); };
    if (thread)
        thread->modalExits.push_back(exit);
    // exec can return while the flag is still set, if something else quits the Qt loop; it is then
    // entered again. If the loop was ended before it started, exec is not called at all.
    while (ContinueModal() && m_hWnd)
        loop.exec();
    if (thread && !thread->modalExits.empty())
        thread->modalExits.pop_back();
    int result = m_nModalResult;
    if (outer) {
        // The loop this one ran inside goes on.
        loops[this] = outer;
        // Ending the inner loop cleared the flag both loops share; without setting it again the
        // outer loop would end as well.
        m_nFlags |= WF_CONTINUEMODAL;
    } else {
        loops.erase(this);
    }
    return result;
}

BOOL CWnd::ContinueModal()
{
    return (m_nFlags & WF_CONTINUEMODAL) ? TRUE : FALSE;
}

// Stores the result, clears the flag and wakes whichever loop is waiting. A second call can still
// change the result but stops nothing further.
void CWnd::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    if (!(m_nFlags & WF_CONTINUEMODAL))
        return;
    m_nFlags &= ~WF_CONTINUEMODAL;
    // Only a loop run by QEventLoop has an entry. The 0 is not used, since the result travels in
    // m_nModalResult.
    if (auto it = ModalLoops().find(this); it != ModalLoops().end())
        it->second->exit(0);
    // Makes a waiting fiber test its condition again, now that the flag is clear.
    WakeSoon();
}

// --- default handlers --------------------------------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
// These defaults ignore their decoded arguments and pass on the recorded message, so a derived
// handler that calls its base gets default processing with the original parameters.
BOOL CWnd::OnNcCreate(LPCREATESTRUCT) { return BOOL(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
// Default processing also validates the update region. An override that neither calls this nor
// uses BeginPaint leaves the region invalid, and WM_PAINT keeps coming.
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
// The default fills with the class brush; nonzero tells Windows that the background is done.
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnMoving(UINT, LPRECT) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return BOOL(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return int(Default()); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnNcRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcRButtonUp(UINT, CPoint) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return BOOL(Default()); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }

// The control gets the first say: the message is reflected to it, and a brush it returns is used.
// Otherwise the default procedure picks the colours.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    LRESULT r = 0;
    if (pWnd && ReflectLastMsg(pWnd->m_hWnd, &r))
        return reinterpret_cast<HBRUSH>(r);
    return reinterpret_cast<HBRUSH>(Default());
}

// Takes the object out of the thread and application records, lets the default procedure finish,
// then cuts the link to the window. An override must call it for this cleanup to happen.
void CWnd::OnNcDestroy()
{
    // A modal loop of this window, on a fiber, ends with it.
    WakeSoon();
    CWinThread* thread = AfxGetThread();
    // Losing the thread's main window also ends the thread's message loop, with exit code 0.
    if (thread && thread->m_pMainWnd == this) {
        thread->m_pMainWnd = nullptr;
        AfxPostQuitMessage(0);
    }
    // The application object may name this window while another thread runs the handler; only the
    // pointer is cleared then, and no quit is posted.
    if (CWinApp* app = AfxGetApp(); app && app != thread && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    if (thread && thread->m_pActiveWnd == this)
        thread->m_pActiveWnd = nullptr;
    // Must come while m_pfnSuper is still set, so that the original procedure sees WM_NCDESTROY
    // too.
    Default();
    // Restored only if AfxWndProc is still in front; a procedure installed later by someone else
    // stays in place.
    if (m_pfnSuper && ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(AfxWndProc))
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    // Comes before PostNcDestroy so that an override can delete this: the destructor then finds a
    // null m_hWnd and returns. No member may be used after that call.
    Detach();
    PostNcDestroy();
}

// --- the caret ---

void CWnd::CreateSolidCaret(int nWidth, int nHeight)
{
    ::CreateCaret(m_hWnd, nullptr, nWidth, nHeight);
}

// A bitmap handle of 1 is the Win32 convention for a gray caret.
void CWnd::CreateGrayCaret(int nWidth, int nHeight)
{
    ::CreateCaret(m_hWnd, reinterpret_cast<HBITMAP>(1), nWidth, nHeight);
}

// The sizes are 0 because Windows takes them from the bitmap.
void CWnd::CreateCaret(CBitmap* pBitmap)
{
    ::CreateCaret(m_hWnd, pBitmap ? static_cast<HBITMAP>(pBitmap->m_hObject) : nullptr, 0, 0);
}

void CWnd::ShowCaret()
{
    ::ShowCaret(m_hWnd);
}

// Hiding adds up: after two calls, ShowCaret is needed twice before the caret appears again.
void CWnd::HideCaret()
{
    ::HideCaret(m_hWnd);
}

// The point is in client coordinates of the window that owns the caret.
void CWnd::SetCaretPos(POINT point)
{
    ::SetCaretPos(point.x, point.y);
}

CPoint CWnd::GetCaretPos()
{
    // Set beforehand so that a failed call gives 0, 0.
    POINT p{0, 0};
    ::GetCaretPos(&p);
    return CPoint(p);
}
