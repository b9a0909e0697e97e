// The handle table of windows, the registry of window classes and of logical threads.

// This file calls the kernel's own thread and queue functions.
#define VL_MFC_KERNEL_NAMES

#include <QCoreApplication>
#include <QThread>

#include "mfc/core/core.h"
#include "win/handle_table.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <thread>

namespace vl::mfc::core {

namespace {

// Window handles start above the values Win32 gives special meanings (HWND_BOTTOM 1,
// HWND_BROADCAST 0xFFFF), and count up: a destroyed window's handle is not handed out
// again until the 32-bit counter wraps.
constexpr uint32_t kFirstWindowId = 0x00010000;

// The table is allocated on first use and never deleted, so code that runs while statics are being
// destroyed at exit can still look a window up.
HandleTable<Window>& Table()
{
    static auto* table = new HandleTable<Window>(kFirstWindowId);
    return *table;
}

// The thread that makes and destroys windows (the GUI thread), once it has made one: the
// only one that changes the table, so its own lookups need no lock.
std::atomic<std::thread::id> g_tableWriter;

// Before the first AddWindow the stored id is the default one, which no running thread has, so
// this is false everywhere and lookups take the table's ordinary path. Relaxed order is enough: a
// thread can find its own id here only if it stored it itself.
bool OnTableWriter()
{
    return std::this_thread::get_id() == g_tableWriter.load(std::memory_order_relaxed);
}

// Records removed from the table while a WindowHold still runs with them (writer only).
std::vector<WindowPtr>& Retired()
{
    static auto* retired = new std::vector<WindowPtr>();
    return *retired;
}

// A handle is the table id widened to a pointer. Values below kFirstWindowId or beyond 32 bits
// give 0, which the lookups take as no window: HWND_BROADCAST (0xFFFF) gives 0, while 0x00010000
// gives 65536.
uint32_t IdOf(HWND hwnd)
{
    auto v = reinterpret_cast<uintptr_t>(hwnd);
    return v >= kFirstWindowId && v <= 0xFFFFFFFFu ? uint32_t(v) : 0;
}

// Class names match without regard to case: "Button" and "BUTTON" fold to the same key. Each
// lookup, insert and erase in the class map has to go through this.
std::wstring Folded(std::wstring_view s)
{
    std::wstring out(s);
    for (auto& c : out)
        c = wchar_t(std::towlower(wint_t(c)));
    return out;
}

// The lock guards the map and the atom counter, and also the windows count inside each
// WindowClass, which AddWindow and RemoveWindow change and RemoveClass tests.
struct ClassRegistry {
    std::mutex lock;
    std::map<std::wstring, std::shared_ptr<WindowClass>> byName;  // folded names
    // The first class gets 0xC000, the next 0xC001. Removing a class does not give its atom back.
    ATOM nextAtom = 0xC000;
};

ClassRegistry& Classes()
{
    static auto* registry = new ClassRegistry();
    return *registry;
}

// The main thread's state sits both in byId and in main, so MainThread still returns it after its
// id has been unregistered.
struct ThreadRegistry {
    std::mutex lock;
    std::map<DWORD, ThreadPtr> byId;
    ThreadPtr main;
};

ThreadRegistry& Threads()
{
    static auto* registry = new ThreadRegistry();
    return *registry;
}

} // namespace

// Makes the calling thread the table's writer, then stores the record and derives its handle from
// the id. The record must already have its class. If the table gives no id, neither the handle nor
// the class's window count is touched.
HWND AddWindow(const WindowPtr& w)
{
    g_tableWriter.store(std::this_thread::get_id(), std::memory_order_relaxed);
    auto id = Table().Add(w);
    if (!id)
        return nullptr;
    w->hwnd = reinterpret_cast<HWND>(uintptr_t(id));
    auto& cls = *w->cls;
    std::lock_guard lock(Classes().lock);
    ++cls.windows;
    return w->hwnd;
}

// From here on the handle finds nothing, though the record lives while someone still shares it. An
// unknown or already removed handle changes nothing, so the class count drops once per window.
void RemoveWindow(HWND hwnd)
{
    auto w = Table().Remove(IdOf(hwnd));
    if (!w)
        return;
    if (w->cls) {
        std::lock_guard lock(Classes().lock);
        --w->cls->windows;
    }
    // Holds on the writing thread keep only a raw pointer, so the table's reference may have been
    // the last. Parking it in Retired keeps the record alive until the outermost hold ends.
    if (w->guiHolds > 0) {
        w->retired = true;
        Retired().push_back(std::move(w));
    }
}

// On the writing thread a hold is a plain counter in the record, which avoids shared ownership but
// requires a non-null window. Other threads take a real reference instead, so guiHolds is touched
// by one thread only and needs no lock.
WindowHold::WindowHold(const WindowPtr& w)
{
    if (OnTableWriter()) {
        m_counted = w.get();
        ++m_counted->guiHolds;
    } else {
        m_shared = w;
    }
}

// With two nested holds on a removed window, the inner one brings guiHolds from 2 to 1 and
// returns; the outer one reaches 0 and releases the record from Retired. A counted hold must end
// on the thread that began it.
WindowHold::~WindowHold()
{
    if (!m_counted || --m_counted->guiHolds > 0 || !m_counted->retired)
        return;
    auto& retired = Retired();
    auto it = std::find_if(retired.begin(), retired.end(), [this](const WindowPtr& r) { return r.get() == m_counted; });
    if (it == retired.end())
        return;
    // The record may go with this: nothing of it is read after.
    WindowPtr last = std::move(*it);
    // The entry is erased while `last` still owns the record, so the record is destroyed on
    // return, when the vector is whole again should that destruction lead back to it.
    retired.erase(it);
}

// Gives a pointer to a WindowPtr instead of a copy, so the caller owns nothing. Null can also mean
// the wrong thread, not just a dead handle; Peek works from either.
const WindowPtr* Borrow(HWND hwnd)
{
    uint32_t id = IdOf(hwnd);
    return id && OnTableWriter() ? Table().FindOnWritingThread(id) : nullptr;
}

// Returns an owning reference and leaves the last error alone; Get is the same lookup with the
// error set.
WindowPtr Peek(HWND hwnd)
{
    uint32_t id = IdOf(hwnd);
    if (!id)
        return nullptr;
    if (OnTableWriter()) {
        auto* w = Table().FindOnWritingThread(id);
        return w ? *w : nullptr;
    }
    return Table().Get(id);
}

WindowPtr Get(HWND hwnd)
{
    auto w = Peek(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Ids count up, so sorting by them gives creation order until the counter wraps. The result owns
// its records: a caller may destroy windows while walking it, and may then meet ones already
// removed.
std::vector<WindowPtr> AllWindows()
{
    auto snapshot = Table().Snapshot();
    std::sort(snapshot.begin(), snapshot.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<WindowPtr> out;
    out.reserve(snapshot.size());
    for (auto& [id, w] : snapshot)
        out.push_back(w);
    return out;
}

// The front is the topmost window; ComposeScreen walks it backwards to paint from the bottom up.
// This is the live list, not a copy, so changing it during a walk can invalidate iterators.
std::vector<HWND>& TopLevelOrder()
{
    static auto* order = new std::vector<HWND>();
    return *order;
}

DWORD RealThreadId()
{
    return ::GetCurrentThreadId();
}

BOOL KernelPostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessageW(threadId, msg, wParam, lParam);
}

void KernelPostQuitMessage(int exitCode)
{
    ::PostQuitMessage(exitCode);
}

// False on every thread while no QCoreApplication exists, so RequireGuiThread fails then too.
bool OnGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::mutex& FieldsLock()
{
    static std::mutex lock;
    return lock;
}

// On other threads the lock is kept for this object's lifetime. The mutex is not recursive, so
// such a thread must not create a second FieldsRead while one is alive.
FieldsRead::FieldsRead()
{
    // The GUI thread is the only writer: its own reads need no lock.
    if (!OnGuiThread())
        m_lock = std::unique_lock(FieldsLock());
}

bool RequireGuiThread()
{
    if (OnGuiThread())
        return true;
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
}

// The thread is checked first, so a call from the wrong thread reports ERROR_INVALID_THREAD_ID
// even when the handle is bad too.
WindowPtr GuiWindow(HWND hwnd)
{
    return RequireGuiThread() ? Get(hwnd) : nullptr;
}

// --- classes -------------------------------------------------------------------------------------

std::shared_ptr<WindowClass> FindClass(LPCWSTR nameOrAtom)
{
    if (!nameOrAtom)
        return nullptr;
    auto& reg = Classes();
    std::lock_guard lock(reg.lock);
    // An atom arrives as a small integer in the pointer's place, so it must be recognised before
    // Folded would read it as text. The map is keyed by name, hence the linear search.
    if (IS_INTRESOURCE(nameOrAtom)) {
        ATOM atom = ATOM(reinterpret_cast<ULONG_PTR>(nameOrAtom));
        for (auto& [name, cls] : reg.byName)
            if (cls->atom == atom)
                return cls;
        return nullptr;
    }
    auto it = reg.byName.find(Folded(nameOrAtom));
    return it == reg.byName.end() ? nullptr : it->second;
}

ATOM AddClass(const WindowClass& cls)
{
    if (cls.name.empty() || !cls.proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The duplicate test, the atom and the insertion share one lock, so two threads cannot both
    // register the same name.
    auto& reg = Classes();
    std::lock_guard lock(reg.lock);
    auto key = Folded(cls.name);
    if (reg.byName.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto stored = std::make_shared<WindowClass>(cls);
    stored->atom = reg.nextAtom++;
    reg.byName.emplace(key, stored);
    return stored->atom;
}

BOOL RemoveClass(LPCWSTR nameOrAtom)
{
    // FindClass takes the registry lock itself and releases it, so it has to run before the lock
    // below; the other way round would deadlock.
    auto cls = FindClass(nameOrAtom);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    auto& reg = Classes();
    std::lock_guard lock(reg.lock);
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    reg.byName.erase(Folded(cls->name));
    return TRUE;
}

// --- logical threads ---------------------------------------------------------------------------

ThreadPtr MainThread()
{
    auto& reg = Threads();
    std::lock_guard lock(reg.lock);
    // The state is made on the first call from the GUI thread. Until then, other threads get null.
    if (!reg.main && OnGuiThread()) {
        reg.main = std::make_shared<ThreadState>();
        reg.main->id = ::GetCurrentThreadId();
        reg.main->isApp = true;
        reg.main->started = true;
        reg.byId[reg.main->id] = reg.main;
    }
    return reg.main;
}

// A thread without a state of its own gets null, except the GUI thread, which falls back to the
// main state.
ThreadPtr CurrentThread()
{
    if (auto& current = Here().current)
        return current;
    return OnGuiThread() ? MainThread() : nullptr;
}

ThreadPtr FindThread(DWORD id)
{
    auto& reg = Threads();
    std::lock_guard lock(reg.lock);
    auto it = reg.byId.find(id);
    return it == reg.byId.end() ? nullptr : it->second;
}

// The id must be set beforehand, as it is the key; an earlier entry with the same id is replaced.
void RegisterThread(const ThreadPtr& t)
{
    auto& reg = Threads();
    std::lock_guard lock(reg.lock);
    reg.byId[t->id] = t;
}

void UnregisterThread(const ThreadPtr& t)
{
    auto& reg = Threads();
    std::lock_guard lock(reg.lock);
    auto it = reg.byId.find(t->id);
    // The system reuses thread ids, so the entry may by now belong to a newer thread; it goes only
    // if it is still this one.
    if (it != reg.byId.end() && it->second == t)
        reg.byId.erase(it);
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;

ATOM RegisterClassExW(const WNDCLASSEXW* c)
{
    if (!c || !c->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowClass cls;
    cls.name = c->lpszClassName;
    cls.style = c->style;
    cls.proc = c->lpfnWndProc;
    cls.cbClsExtra = c->cbClsExtra;
    cls.cbWndExtra = c->cbWndExtra;
    cls.instance = c->hInstance;
    cls.icon = c->hIcon;
    cls.iconSmall = c->hIconSm;
    cls.cursor = c->hCursor;
    cls.background = c->hbrBackground;
    // A menu given by resource id is a number, not text to copy. It leaves menuName empty, which
    // GetClassInfoExW reports as null.
    if (c->lpszMenuName && !IS_INTRESOURCE(c->lpszMenuName))
        cls.menuName = c->lpszMenuName;
    return AddClass(cls);
}

ATOM RegisterClassW(const WNDCLASSW* c)
{
    if (!c) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW ex;
    ex.style = c->style;
    ex.lpfnWndProc = c->lpfnWndProc;
    ex.cbClsExtra = c->cbClsExtra;
    ex.cbWndExtra = c->cbWndExtra;
    ex.hInstance = c->hInstance;
    ex.hIcon = c->hIcon;
    ex.hCursor = c->hCursor;
    ex.hbrBackground = c->hbrBackground;
    ex.lpszMenuName = c->lpszMenuName;
    ex.lpszClassName = c->lpszClassName;
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE)
{
    return RemoveClass(lpClassName);
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR lpClassName, WNDCLASSEXW* out)
{
    auto cls = FindClass(lpClassName);
    if (!cls || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    out->style = cls->style;
    out->lpfnWndProc = cls->proc;
    out->cbClsExtra = cls->cbClsExtra;
    out->cbWndExtra = cls->cbWndExtra;
    out->hInstance = cls->instance;
    out->hIcon = cls->icon;
    out->hIconSm = cls->iconSmall;
    out->hCursor = cls->cursor;
    out->hbrBackground = cls->background;
    // Both names point into the registered class's own strings: the caller must not free them, and
    // they last only as long as that record.
    out->lpszMenuName = cls->menuName.empty() ? nullptr : cls->menuName.c_str();
    out->lpszClassName = cls->name.c_str();
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE inst, LPCWSTR lpClassName, LPWNDCLASSW out)
{
    WNDCLASSEXW ex;
    if (!out || !GetClassInfoExW(inst, lpClassName, &ex))
        return FALSE;
    out->style = ex.style;
    out->lpfnWndProc = ex.lpfnWndProc;
    out->cbClsExtra = ex.cbClsExtra;
    out->cbWndExtra = ex.cbWndExtra;
    out->hInstance = ex.hInstance;
    out->hIcon = ex.hIcon;
    out->hCursor = ex.hCursor;
    out->hbrBackground = ex.hbrBackground;
    out->lpszMenuName = ex.lpszMenuName;
    out->lpszClassName = ex.lpszClassName;
    return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR buf, int n)
{
    auto w = Get(hWnd);
    if (!w || !buf || n <= 0)
        return 0;
    // One place is kept for the terminator: "Button" with n = 4 copies 3 characters, giving "But"
    // and returning 3.
    int len = std::min<int>(n - 1, int(w->cls->name.size()));
    std::copy_n(w->cls->name.c_str(), len, buf);
    buf[len] = 0;
    return len;
}

// A field that holds 0 and a failure both return 0; the last error is set on failure but not
// cleared on success.
ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex)
{
    auto w = Get(hWnd);
    if (!w)
        return 0;
    auto& c = *w->cls;
    switch (nIndex) {
    case GCL_STYLE:
        return c.style;
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
        return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE:
        return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
        return ULONG_PTR(c.cbWndExtra);
    case GCL_CBCLSEXTRA:
        return ULONG_PTR(c.cbClsExtra);
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// Writes to the class record shared by its windows, so the change is not confined to hWnd. The
// extra-byte sizes and the module can be read but not set: they end in ERROR_INVALID_INDEX.
ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR v)
{
    auto w = Get(hWnd);
    if (!w || !RequireGuiThread())
        return 0;
    ULONG_PTR old = GetClassLongPtrW(hWnd, nIndex);
    auto& c = *w->cls;
    switch (nIndex) {
    case GCL_STYLE:
        c.style = UINT(v);
        break;
    case GCLP_WNDPROC:
        c.proc = reinterpret_cast<WNDPROC>(v);
        break;
    case GCLP_HCURSOR:
        c.cursor = reinterpret_cast<HCURSOR>(v);
        break;
    case GCLP_HBRBACKGROUND:
        c.background = reinterpret_cast<HBRUSH>(v);
        break;
    case GCLP_HICON:
        c.icon = reinterpret_cast<HICON>(v);
        break;
    case GCLP_HICONSM:
        c.iconSmall = reinterpret_cast<HICON>(v);
        break;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}
