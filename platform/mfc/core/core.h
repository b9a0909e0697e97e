// Inside the window layer: the window records, the class registry, logical UI threads
// and the dispatch context. Not for callers outside platform/mfc.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>

#include "mfc/winuser.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CWnd;
class CWinThread;
class CDC;
class CGdiObject;
class QMouseEvent;

namespace vl::mfc::core {

class HostWidget;
struct ThreadState;

// --- window classes --------------------------------------------------------------------------

struct WindowClass {
    std::wstring name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::wstring menuName;
    ATOM atom = 0;
    int windows = 0;
};

// Null when no class of that name (or atom) is registered.
std::shared_ptr<WindowClass> FindClass(LPCWSTR nameOrAtom);

// --- windows -----------------------------------------------------------------------------------

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;
    HWND parent = nullptr;  // child windows only
    HWND owner = nullptr;   // top-level windows only
    bool messageOnly = false;
    // The window rectangle: in the parent's client coordinates for a child, in screen
    // coordinates for a top-level window.
    RECT rect;
    // The client rectangle relative to the window's top-left corner (WM_NCCALCSIZE).
    RECT client;
    std::wstring text;
    HFONT font = nullptr;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<BYTE> extra;
    std::map<std::wstring, HANDLE> props;
    std::shared_ptr<ThreadState> thread;
    CWnd* cwnd = nullptr;
    std::vector<HWND> children;  // topmost first
    QPointer<HostWidget> host;

    // Painting: the retained surface covers the window rectangle.
    QImage surface;
    QRegion update;  // client coordinates
    bool erase = false;
    bool ncUpdate = false;
    bool internalPaint = false;
    // Where the parent has painted anew under this child since the child last painted
    // there (client coordinates): a paint without erase takes those pixels first.
    QRegion staleBackdrop;
    bool noRedraw = false;  // WM_SETREDRAW FALSE

    // Shape (SetWindowRgn, window coordinates) and layering (WS_EX_LAYERED).
    std::optional<QRegion> shape;
    DWORD layerFlags = 0;  // LWA_COLORKEY | LWA_ALPHA as last set
    COLORREF layerKey = 0;
    BYTE layerAlpha = 255;
    std::optional<QRegion> layerShape;  // where UpdateLayeredWindow's pixels are not clear
    // UpdateLayeredWindow's pixels are what the window shows until its next call: no erase
    // or paint goes over them. With a compositor they show blended (premultiplied, the
    // constant alpha taken in) from layerPixels on a translucent host.
    bool layerUpdated = false;
    QImage layerPixels;

    bool destroying = false;
    // WindowHolds on the GUI thread; a record removed from the table while held is kept
    // (`retired`) until the last of them ends.
    int guiHolds = 0;
    bool retired = false;
    bool created = false;  // WM_NCCREATE answered
    bool minimized = false;
    bool maximized = false;
    RECT restoreRect;
    HCURSOR cursor = nullptr;  // set by SetCursor while over this window
    // The standard controls' and dialogs' own state (their class procedure's), and the
    // window's scroll bars with any handler installed on them (scroll.cpp).
    std::shared_ptr<void> classData;
    std::shared_ptr<void> scrollBars;

    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
    int ClientWidth() const { return client.right - client.left; }
    int ClientHeight() const { return client.bottom - client.top; }
    bool IsChild() const { return (style & WS_CHILD) != 0 && parent; }
    // What GetParent answers: the parent of a child, the owner of a top-level window.
    HWND ParentOrOwner() const { return IsChild() ? parent : owner; }
};

using WindowPtr = std::shared_ptr<Window>;

// Table entries: a new window gets its handle; a removed one is gone for IsWindow. Both
// run on the GUI thread only (CreateWindowEx and DestroyWindow refuse elsewhere), which
// lets the GUI thread's own lookups go without the table's lock.
HWND AddWindow(const WindowPtr& w);
void RemoveWindow(HWND hwnd);
ATOM AddClass(const WindowClass& cls);
BOOL RemoveClass(LPCWSTR nameOrAtom);
// The kernel id of the calling thread (the window layer's own GetCurrentThreadId gives
// the logical thread's).
DWORD RealThreadId();
// The kernel's own thread-message calls (the layer's headers rename them for UI code).
BOOL KernelPostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void KernelPostQuitMessage(int exitCode);

// The live window behind a handle, or null (ERROR_INVALID_WINDOW_HANDLE set).
WindowPtr Get(HWND hwnd);
// Same, without touching the last error.
WindowPtr Peek(HWND hwnd);
// On the GUI thread, the table's own pointer to the live window, without taking a
// reference: good until the GUI thread next destroys a window, so whatever calls out
// holds it first (WindowHold or a copy). Null for no window, and on any other thread.
const WindowPtr* Borrow(HWND hwnd);

// Keeps a window's record alive while it lives, as a copy of its pointer would, without
// an atomic count on the GUI thread: a message costs no more than a counter there.
class WindowHold {
public:
    explicit WindowHold(const WindowPtr& w);
    ~WindowHold();
    WindowHold(const WindowHold&) = delete;
    WindowHold& operator=(const WindowHold&) = delete;

private:
    Window* m_counted = nullptr;  // on the GUI thread
    WindowPtr m_shared;           // on any other
};
// Every live window, in creation order of handles.
std::vector<WindowPtr> AllWindows();
// Top-level windows, topmost first.
std::vector<HWND>& TopLevelOrder();

// The window table's lock over the fields a worker may read (styles, id, user data, extra
// bytes, properties, parent and owner, rectangles): the GUI thread takes it while it
// changes them, a worker while it reads them (FieldsRead), never across a call out.
std::mutex& FieldsLock();
class FieldsRead {
public:
    FieldsRead();

private:
    std::unique_lock<std::mutex> m_lock;
};

// Runs read(const Window&) over the live window behind hwnd and answers true; false, with
// the last error set, when there is none. The GUI thread reads the table's record as it
// is, any other thread under FieldsRead; `read` only reads fields and never calls out.
template <typename Read>
bool ReadFields(HWND hwnd, Read&& read)
{
    if (const WindowPtr* w = Borrow(hwnd)) {
        read(static_cast<const Window&>(**w));
        return true;
    }
    auto w = Get(hwnd);
    if (!w)
        return false;
    FieldsRead fields;
    read(static_cast<const Window&>(*w));
    return true;
}

// True on the thread that runs Qt's GUI (or before any QApplication exists: false).
bool OnGuiThread();
// Sets ERROR_INVALID_THREAD_ID and returns false off the GUI thread.
bool RequireGuiThread();
// The live window, when called on the GUI thread (else null, with the last error set).
WindowPtr GuiWindow(HWND hwnd);

// --- logical UI threads ----------------------------------------------------------------------

struct Fiber;

struct ThreadState {
    DWORD id = 0;
    CWinThread* thread = nullptr;  // the CWinThread, null for bare GUI-thread code
    HANDLE proxy = nullptr;         // the real thread whose handle stands for this one
    bool started = false;  // InitInstance scheduled (held back by CREATE_SUSPENDED)
    bool ended = false;
    bool isApp = false;
    std::vector<std::function<void(int)>> modalExits;  // innermost last
    std::function<void(int)> runExit;                   // ends CWinApp::Run

    // The stack the thread's code runs on (fiber.cpp); null for the application's thread,
    // whose code runs on the GUI thread's own stack, and once the thread has ended.
    Fiber* fiber = nullptr;
    // Messages taken from the shared queue for this thread that its code has not run yet:
    // a fiber's while it sleeps or waits, the application's while its own pump loop
    // (GetMessage / PeekMessage) holds them.
    std::deque<MSG> inbox;
    int holdMessages = 0;
    // Work that must run on the thread's own stack: messages sent to its windows and
    // input, while the thread is suspended.
    std::deque<std::function<void()>> tasks;
    // A suspended fiber's wait: resumed when `ready` holds, or, with `pumping`, as soon
    // as it has tasks or messages.
    std::function<bool()> ready;
    bool waiting = false;
    bool pumping = false;
    bool outerLoop = false;   // waiting in its outermost message loop, nothing of its own on the stack
    bool quit = false;        // WM_QUIT reached the outermost loop
    int quitCode = 0;
};
using ThreadPtr = std::shared_ptr<ThreadState>;

// What belongs to one stack of the GUI thread rather than to the OS thread: the current
// logical thread, the dispatch depth, whether the running message was sent. The GUI
// thread's own stack and each fiber have one; worker threads have their own.
struct StackLocal {
    ThreadPtr current;
    int depth = 0;
    bool inSend = false;
    // The message whose handler runs on this stack (Default, GetCurrentMessage), with
    // where the pointer was and when as it was taken.
    MSG message{};
    // FromHandle's temporary wrappers made on this stack: a handler of another logical
    // thread may still hold its own while this one returns to its loop.
    std::unordered_map<HWND, CWnd*> tempWindows;
    std::unordered_map<HGDIOBJ, CGdiObject*> tempObjects;
    std::unordered_map<HDC, CDC*> tempDcs;

    StackLocal() = default;
    StackLocal(const StackLocal&) = delete;
    StackLocal& operator=(const StackLocal&) = delete;
    ~StackLocal() { FreeTemporaries(); }
    // Frees the temporary wrappers (thread.cpp).
    void FreeTemporaries();
    size_t TemporaryCount() const { return tempWindows.size() + tempObjects.size() + tempDcs.size(); }
};
StackLocal& Here();
// The temporary wrappers kept on the GUI thread's stacks (its own and every fiber's).
size_t TemporaryCount();

// --- fibers (fiber.cpp) ------------------------------------------------------------------------

// The logical thread whose fiber runs now, or null on the GUI thread's own stack (the Qt
// loop) and on other OS threads.
ThreadState* RunningFiber();
ThreadPtr RunningFiberThread();
// Starts t's code on a fiber of its own and runs it until it first waits. From a fiber
// the start is left to the Qt loop.
void StartFiber(const ThreadPtr& t, std::function<void()> body);
// Suspends the running fiber until `ready` holds (or, with `pumping`, work for its thread
// arrives) and returns once resumed. Nothing checks `ready` on a timer: whatever makes it
// hold must wake the fibers (WakeSoon, WakeFibers).
void FiberWait(std::function<bool()> ready, bool pumping);
// Runs one queued task of t, else one message of its inbox; false when both are empty.
bool RunOneQueued(const ThreadPtr& t);
// Runs the running fiber's messages and tasks until `stop` holds, suspending when idle.
void FiberPump(const ThreadPtr& t, const std::function<bool()>& stop);
// Runs fn on t's stack: at once when t's code is running or t has no fiber; by resuming t
// when it waits in a message loop. Otherwise (t sleeps or waits on an object): with
// `defer` the work waits for t's next message loop, else it runs here with t current.
// True when fn has run to its end.
bool RunOnThread(const ThreadPtr& t, std::function<void()> fn, bool defer);
// Resumes the fibers whose wait is over (GUI stack only; elsewhere it is left to the loop).
void WakeFibers();
void WakeSoon();

// The GUI thread's own logical thread (CWinApp's, when there is one); null when asked
// off the GUI thread before the layer has started.
ThreadPtr MainThread();
// The logical thread whose code runs now on the GUI thread (the main one by default).
ThreadPtr CurrentThread();
ThreadPtr FindThread(DWORD id);
void RegisterThread(const ThreadPtr& t);
void UnregisterThread(const ThreadPtr& t);

// Runs fn with `t` as the current logical thread, restoring the previous one after.
// `here` is the running stack's Here(), for callers that hold it already.
class ThreadScope {
public:
    explicit ThreadScope(const ThreadPtr& t) : ThreadScope(t, Here()) {}
    ThreadScope(const ThreadPtr& t, StackLocal& here)
    {
        // A message to a window of the thread that runs already (nearly every one) has
        // nothing to change or restore.
        if (here.current == t)
            return;
        m_here = &here;
        m_previous = std::exchange(here.current, t);
    }
    ~ThreadScope()
    {
        if (m_here)
            m_here->current = std::move(m_previous);
    }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    StackLocal* m_here = nullptr;
    ThreadPtr m_previous;
};

// --- dispatch --------------------------------------------------------------------------------------

// Calls the window's procedure with its logical thread current, keeping the record
// alive across the call. WH_CALLWNDPROC hooks run first when `sent`.
LRESULT CallProc(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam, bool sent = true);
inline LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    auto w = Peek(hwnd);
    return w ? CallProc(w, msg, wParam, lParam) : 0;
}

// Queues a message for a logical thread (window messages carry their window).
bool PostTo(const ThreadPtr& t, const MSG& msg);
// A message posted to t waits in the shared queue.
bool HasQueuedMessage(const ThreadPtr& t);
// Runs `fn` on the GUI thread soon, after the messages already queued.
void RunOnGui(std::function<void()> fn);
// The name a registered message or clipboard format number was registered with (as first
// spelled); empty for any other number.
std::wstring RegisteredMessageName(UINT number);
// Runs one message the way a thread's message loop would: hooks, PreTranslateMessage,
// dispatch. For messages coming out of the queue and for input from Qt alike. It runs on
// t's fiber; when t sleeps or waits on an object, `defer` leaves the message in t's queue.
// True when the message ran to its end here.
bool PumpOne(MSG& msg, const ThreadPtr& t, bool defer = false);
// How deep the GUI thread is in window procedures and pumped messages.
int DispatchDepth();
// A logical thread is back in its loop with nothing of its own on the stack: the
// temporary objects made on the running stack go.
void OnIdle();

// --- hooks -------------------------------------------------------------------------------------------

// Runs the hook chain of type `id` for thread t; true when a hook asked to discard.
LRESULT RunHooks(int id, const ThreadPtr& t, int code, WPARAM wParam, LPARAM lParam, bool* any = nullptr);

// --- windows: shared pieces --------------------------------------------------------------------------

// Host widget management (host_widget.cpp).
void CreateHost(const WindowPtr& w);
void DestroyHost(const WindowPtr& w);
void SyncHostGeometry(const WindowPtr& w);
void SyncHostVisibility(const WindowPtr& w);
void SyncHostZOrder(const WindowPtr& w);
void SyncHostFlags(const WindowPtr& w);
// Makes the host anew (with its children's), as a change of parent or of translucency needs.
void RecreateHost(const WindowPtr& w);
// Whether a compositing manager runs on the display (alpha of top-level windows shows).
bool CompositorRunning();
// The host of a top-level window follows its owner (transient for it).
void SyncHostOwner(const WindowPtr& w);
// Raises the top-level host where the platform keeps a window stack.
void RaiseTopLevel(const WindowPtr& w);
void SyncHostEnabled(const WindowPtr& w);
void SyncHostCursor(const WindowPtr& w, HCURSOR cursor);
void UpdateHost(const WindowPtr& w, const QRect& windowRect);
void UpdateHost(const WindowPtr& w);
// The window behind a Qt widget (the nearest host among it and its ancestors).
WindowPtr WindowOfWidget(QObject* widget);

// Where the client area's top-left lies in screen coordinates.
POINT ClientOriginOnScreen(const WindowPtr& w);
// The window rectangle in screen coordinates.
RECT WindowRectOnScreen(const WindowPtr& w);
bool IsVisibleTree(const WindowPtr& w);
// The ancestor at the top (itself for a top-level window).
WindowPtr RootOf(const WindowPtr& w);

// Window shapes (SetWindowRgn, layered windows; window_shape.cpp): whether a point of the
// screen falls in the window's shape, and re-applying the shape to its host after it changed.
bool InWindowShape(HWND hwnd, POINT screen);
void ApplyWindowShape(HWND hwnd);

// A pop-up the pointer passes through and that never takes activation (a tool tip, a drag
// image): its own answers to the background, hit-test and activation messages, true for
// those (with `result` set), false for any other message (defproc.cpp).
bool PassThroughPopUpAnswer(UINT msg, LRESULT& result);

// Painting (paint.cpp). A window has pixels once it is shown or drawn on: most windows are
// made hidden, and many are never shown (a program's panels and pop-ups made up front), so
// they take no memory until then. ResizeSurface follows the window's size where it has
// pixels; EnsureSurface gives it pixels, white, before anything reads or draws them.
void ResizeSurface(const WindowPtr& w);
void EnsureSurface(const WindowPtr& w);
void Invalidate(const WindowPtr& w, const QRegion& clientRegion, bool erase, bool children);
void InvalidateAll(const WindowPtr& w, bool erase);
void SchedulePaint();
// Paints every visible window with a pending update, parents before children.
void PaintPending();
// The pixels of a child window's parent under its client rectangle, as they are now (white
// beyond them, and for a window without a parent).
QImage AncestorBackdrop(const WindowPtr& w, const QRect& clientRect);

// Timers and mouse tracking go with their window.
void DropTimers(HWND hwnd);
void DropTracking(HWND hwnd);
void DropInputState(HWND hwnd);

// Focus, capture and activation as the layer keeps them (focus.cpp).
HWND FocusWindow();
HWND CaptureWindow();
HWND ActiveWindow();
void Activate(const WindowPtr& root, bool byClick);
void ActivateOnShow(const WindowPtr& w);
// Qt says a top-level window became active (a click or the window manager).
void ActivatedByQt(const WindowPtr& w);
// The application gained or lost activation: WM_ACTIVATEAPP to the top-level windows.
void ApplicationActivated(bool active);
// Follows Qt's application state from now on (once, when the layer starts).
void WatchApplicationState();

// The layer's move/size loop for caption and edge drags (movesize.cpp). `ht` is the
// hit-test code of the drag (HTCAPTION or an edge), `at` the pointer on the screen.
void BeginMoveSize(const WindowPtr& w, LRESULT ht, POINT at);
void EndMoveSize();
bool MoveSizeActive();
// Mouse input while the loop runs belongs to it; true when taken.
bool MoveSizeMouse(QMouseEvent* e);

// Non-client metrics from the styles (window.cpp).
RECT NcInsets(DWORD style, DWORD exStyle);
void RecalcClient(const WindowPtr& w, bool sizeChanging);

// Sets up the dispatcher and the input filter once a QApplication exists.
void EnsureLayer();

// Keyboard state that input events keep (input.cpp).
void SetKeyDown(int vk, bool down);
// The window the pointer was last seen over.
HWND PointerWindow();
// TranslateMessage saw the key message now running: its characters follow.
void NoteTranslated();

} // namespace vl::mfc::core
