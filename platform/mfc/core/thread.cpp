// CWinThread and CWinApp: logical UI threads on the GUI thread, real worker threads.
//
// A logical thread's id and handle belong to a small real thread, its stand-in: thread
// messages posted to that id with the kernel's PostThreadMessage reach the stand-in's
// queue and are handed on to the GUI thread, and the stand-in returns the logical
// thread's exit code when the logical thread ends, which signals the handle.

#include <QApplication>
#include <QEventLoop>

#include "mfc/core/core.h"
#include "mfc/dc.h"
#include "mfc/image.h"
#include "mfc/resource.h"
#include "mfc/thread.h"

#include <memory>
#include <unordered_map>

using namespace vl::mfc::core;

namespace {

// The stand-in's own message: the logical thread has ended with exit code wParam.
constexpr UINT kStandInEnd = 0x03FE;
constexpr LPARAM kStandInMagic = 0x564C5445;  // "VLTE"

CWinApp* g_app = nullptr;
// Set only while WorkerMain runs on this thread; null on the GUI thread, which is how AfxGetThread
// tells the two apart.
thread_local CWinThread* t_worker = nullptr;

// Thrown by AfxEndThread and caught at the bottom of a worker or a fiber, so the stack unwinds and
// destructors run on the way out.
struct EndThreadSignal {
    UINT code;
};

std::mutex& LogicalLock()
{
    static std::mutex m;
    return m;
}

// Access needs LogicalLock. The map is never freed, so a thread object destroyed during static
// destruction can still erase itself from it.
std::unordered_map<CWinThread*, ThreadPtr>& Logical()
{
    static auto* map = new std::unordered_map<CWinThread*, ThreadPtr>();
    return *map;
}

// Returns a shared pointer of its own, so the state stays alive after the lock is released even if
// the entry is erased.
ThreadPtr LogicalOf(CWinThread* t)
{
    std::lock_guard lock(LogicalLock());
    auto it = Logical().find(t);
    return it == Logical().end() ? nullptr : it->second;
}

DWORD WINAPI StandInMain(LPVOID p)
{
    std::unique_ptr<ThreadPtr> holder(static_cast<ThreadPtr*>(p));
    ThreadPtr t = *holder;
    MSG m;
    for (;;) {
        ::GetMessageW(&m, nullptr, 0, 0);
        if (m.message == kStandInEnd && m.lParam == kStandInMagic)
            return DWORD(m.wParam);
        PostTo(t, m);
    }
}

void EndLogical(const ThreadPtr& t, int code)
{
    // The flag is set before ExitInstance and the destruction of windows, so a quit raised by
    // either cannot end the thread a second time.
    if (t->ended)
        return;
    t->ended = true;
    CWinThread* thread = t->thread;
    // The base ExitInstance returns m_msgCur.wParam, so the code has to be stored first: quitting
    // with 5 makes the handle report 5 unless an override returns something else.
    thread->m_msgCur = MSG{nullptr, WM_QUIT, WPARAM(code), 0, GetTickCount(), POINT{}};
    int exitCode;
    {
        ThreadScope scope(t);
        exitCode = thread->ExitInstance();
        // Windows of a thread do not outlive it.
        for (auto& w : AllWindows())
            if (w->thread == t && !w->IsChild() && !w->destroying && Peek(w->hwnd))
                DestroyWindow(w->hwnd);
    }
    UnregisterThread(t);
    {
        std::lock_guard lock(LogicalLock());
        Logical().erase(thread);
    }
    // The code travels as 32 bits: -1 is sent as 0xFFFFFFFF, and StandInMain returns just that.
    KernelPostThreadMessage(t->id, kStandInEnd, WPARAM(DWORD(exitCode)), kStandInMagic);
    // Comes last because the object may be gone afterwards. The destructor takes LogicalLock,
    // which is not recursive, so the lock above must already be released.
    if (thread->m_bAutoDelete)
        thread->Delete();
}

// The thread's message loop: until WM_QUIT reaches it, on its own fiber.
void RunLogical(const ThreadPtr& t)
{
    while (!t->quit) {
        if (RunOneQueued(t)) {
            if (Here().depth == 0)
                OnIdle();
            continue;
        }
        OnIdle();
        t->outerLoop = true;
        // OnThreadQuit sets the flag this waits for and then calls WakeSoon. outerLoop is true
        // only during this wait.
        FiberWait([t] { return t->quit; }, true);
        t->outerLoop = false;
    }
}

void StartLogical(const ThreadPtr& t)
{
    // A thread that ended before its start came round is not begun.
    if (t->ended)
        return;
    StartFiber(t, [t] {
        CWinThread* thread = t->thread;
        try {
            // A refused start still goes through EndLogical, so ExitInstance runs and the handle
            // is signalled, with code 0 by default.
            if (!thread->InitInstance()) {
                EndLogical(t, 0);
                return;
            }
            RunLogical(t);
            EndLogical(t, t->quitCode);
        } catch (const EndThreadSignal& e) {
            EndLogical(t, int(e.code));
        }
    });
}

// Runs a worker on its real thread. The exit code is kept in a local because Delete may free the
// object before the return.
DWORD WINAPI WorkerMain(LPVOID p)
{
    auto* thread = static_cast<CWinThread*>(p);
    t_worker = thread;
    DWORD code;
    try {
        code = DWORD(thread->Run());
    } catch (const EndThreadSignal& e) {
        code = e.code;
    }
    t_worker = nullptr;
    if (thread->m_bAutoDelete)
        thread->Delete();
    return code;
}

} // namespace

namespace vl::mfc::core {

bool PreTranslateForThread(const ThreadPtr& t, MSG* msg)
{
    // Messages without a logical thread go to the application object; with neither, only the
    // window tree is walked.
    CWinThread* thread = t && t->thread ? t->thread : AfxGetApp();
    if (thread)
        return thread->PreTranslateMessage(msg) != FALSE;
    return CWnd::WalkPreTranslateTree(nullptr, msg) != FALSE;
}

// Takes a quit by the first case that fits: open modal loops, the application's event loop, a
// thread on its fiber, and last a thread without a fiber, which is ended directly.
void OnThreadQuit(const ThreadPtr& t, int exitCode)
{
    if (!t)
        return;
    if (!t->modalExits.empty()) {
        // The modal loops end first; the quit comes round again once they have.
        auto exits = t->modalExits;
        // Runs over a copy, since an exit may change the list, and from the last entry to the
        // first. With two entries both get -1, the second before the first, and WM_QUIT is then
        // posted anew.
        for (auto it = exits.rbegin(); it != exits.rend(); ++it)
            (*it)(-1);
        PostTo(t, MSG{nullptr, WM_QUIT, WPARAM(exitCode), 0, 0, POINT{}});
        return;
    }
    if (t->isApp) {
        // Set only while CWinApp::Run is in its event loop.
        if (t->runExit)
            t->runExit(exitCode);
        return;
    }
    // Only flags are set here. EndLogical follows on the fiber itself once RunLogical has
    // returned, so the stack in use is not pulled away.
    if (t->fiber) {
        // The thread's own loop ends, on its fiber.
        t->quit = true;
        t->quitCode = exitCode;
        WakeSoon();
        return;
    }
    if (t->thread)
        EndLogical(t, exitCode);
}

void OnIdle()
{
    Here().FreeTemporaries();
}

void StackLocal::FreeTemporaries()
{
    // A wrapper's destructor may ask for others: take the maps first.
    while (!tempWindows.empty() || !tempObjects.empty() || !tempDcs.empty()) {
        // A moved-from map has no guaranteed content, hence the clear calls below. Wrappers added
        // by the destructors land in the emptied maps and are taken by the next round.
        auto windows = std::move(tempWindows);
        auto objects = std::move(tempObjects);
        auto dcs = std::move(tempDcs);
        tempWindows.clear();
        tempObjects.clear();
        tempDcs.clear();
        for (auto& [h, p] : windows) {
            // With the handle cleared the destructor has nothing to release: only the wrapper
            // goes, and the window remains. The objects and DCs below are treated alike.
            p->m_hWnd = nullptr;
            delete p;
        }
        for (auto& [h, p] : objects) {
            p->m_hObject = nullptr;
            delete p;
        }
        for (auto& [h, p] : dcs) {
            p->m_hDC = nullptr;
            delete p;
        }
    }
}

} // namespace vl::mfc::core

// --- CWinThread ----------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread() = default;

// A non-null procedure makes this a worker on a real thread of its own; CreateThread, ResumeThread
// and Run all choose by it.
CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam)
{
}

CWinThread::~CWinThread()
{
    if (m_hThread && this != g_app)
        CloseHandle(m_hThread);
    std::lock_guard lock(LogicalLock());
    // Does nothing for workers, which are never entered, or for logical threads that EndLogical
    // has already removed.
    Logical().erase(this);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    // One object stands for one thread: a second call fails and leaves the first thread untouched.
    if (m_hThread) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (m_pfnThreadProc) {
        DWORD tid = 0;
        m_hThread = ::CreateThread(lpSecurityAttrs, nStackSize, WorkerMain, this, dwCreateFlags, &tid);
        m_nThreadID = tid;
        return m_hThread ? TRUE : FALSE;
    }
    auto t = std::make_shared<ThreadState>();
    t->thread = this;
    // StandInMain owns this reference once the thread exists; if creation fails it is freed here.
    auto* arg = new ThreadPtr(t);
    DWORD tid = 0;
    HANDLE h = ::CreateThread(lpSecurityAttrs, 0, StandInMain, arg, 0, &tid);
    if (!h) {
        delete arg;
        return FALSE;
    }
    t->id = tid;
    t->proxy = h;
    m_hThread = h;
    m_nThreadID = tid;
    RegisterThread(t);
    {
        std::lock_guard lock(LogicalLock());
        Logical()[this] = t;
    }
    if (!(dwCreateFlags & CREATE_SUSPENDED)) {
        t->started = true;
        RunOnGui([t] { StartLogical(t); });
    }
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    // Workers are resumed by the kernel. A logical thread can be started once: that call returns
    // 1, like the former suspend count, and later ones return 0.
    if (m_pfnThreadProc)
        return ::ResumeThread(m_hThread);
    auto t = LogicalOf(this);
    if (!t || t->started)
        return 0;
    t->started = true;
    RunOnGui([t] { StartLogical(t); });
    return 1;
}

DWORD CWinThread::SuspendThread()
{
    // Logical threads cannot be held once they run; workers are not suspended either.
    return 0;
}

int CWinThread::GetThreadPriority()
{
    return ::GetThreadPriority(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    return ::SetThreadPriority(m_hThread, nPriority);
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::VlUiPostThreadMessage(m_nThreadID, message, wParam, lParam);
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd;
}

BOOL CWinThread::InitInstance()
{
    // A logical thread class has to override this, or StartLogical ends the thread without running
    // its loop.
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return int(m_msgCur.wParam);
}

// The body of a worker, whose exit code is the procedure's result. Logical threads are driven by
// RunLogical, which does not call this.
int CWinThread::Run()
{
    if (m_pfnThreadProc)
        return int(m_pfnThreadProc(m_pThreadParams));
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // A message without a window can only be meant for the thread, so the thread's own message map
    // is asked first.
    if (!pMsg->hwnd && DispatchThreadMessageEx(pMsg))
        return TRUE;
    CWnd* mainWnd = GetMainWnd();
    if (CWnd::WalkPreTranslateTree(mainWnd ? mainWnd->m_hWnd : nullptr, pMsg))
        return TRUE;
    // A modeless window of another tree still lets the main window see the message.
    if (mainWnd && mainWnd->m_hWnd && pMsg->hwnd) {
        HWND root = ::GetAncestor(pMsg->hwnd, GA_ROOT);
        // If the root is the main window, the walk above has covered it already; asking again
        // would translate the message twice.
        if (root && root != mainWnd->m_hWnd && mainWnd->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG)
{
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    return pMsg->message != WM_PAINT && pMsg->message != WM_TIMER;
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

// --- CWinApp -------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCWSTR lpszAppName)
{
    if (lpszAppName)
        m_appName = lpszAppName;
    // Points into m_appName, so it is taken after the assignment and holds only while that string
    // is unchanged.
    m_pszAppName = m_appName.c_str();
    // The application object belongs to whoever defined it, so Delete must leave it alone.
    m_bAutoDelete = FALSE;
    m_hInstance = AfxGetInstanceHandle();
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
    // Otherwise the main thread's state would keep a pointer to the destroyed object, which
    // AfxGetThread could return.
    if (auto t = MainThread(); t->thread == this)
        t->thread = nullptr;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    // Unlike a plain CWinThread, an application that does not override this goes on to Run.
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return int(m_msgCur.wParam);
}

int CWinApp::Run()
{
    auto t = MainThread();
    QEventLoop loop;
    int code = 0;
    // The callback refers to locals of this function, so it is reset as soon as the loop ends. The
    // exit code goes through the captured variable; the loop's own result is not used.
    t->runExit = [&](int c) {
        code = c;
        loop.exit(0);
    };
    loop.exec();
    t->runExit = nullptr;
    m_msgCur = MSG{nullptr, WM_QUIT, WPARAM(code), 0, GetTickCount(), POINT{}};
    return ExitInstance();
}

int AfxWinMain(int argc, char** argv)
{
    std::unique_ptr<QApplication> ownApp;
    // QApplication keeps a reference to the count, which therefore has to outlive it.
    static int s_argc;
    // A QApplication the host has already made is used as it is; otherwise one is owned here and
    // destroyed on return.
    if (!QCoreApplication::instance()) {
        s_argc = argc;
        ownApp = std::make_unique<QApplication>(s_argc, argv);
    }
    EnsureLayer();
    CWinApp* app = AfxGetApp();
    // The constructor of a CWinApp object registers it, so one must exist before this call.
    if (!app)
        return -1;
    auto t = MainThread();
    t->thread = app;
    app->m_nThreadID = t->id;
    app->m_hThread = GetCurrentThread();
    std::wstring cmdLine;
    // Starts at 1 to leave out the program name: arguments a and b give "a b".
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmdLine += L' ';
        cmdLine += CString(argv[i]).str();
    }
    app->m_cmdLine = cmdLine;
    app->m_lpCmdLine = app->m_cmdLine.c_str();
    int result;
    // If either step fails, Run is skipped, but ExitInstance still supplies the result.
    if (!app->InitApplication() || !app->InitInstance())
        result = app->ExitInstance();
    else
        result = app->Run();
    // The temporary wrappers go while the QApplication still exists; an owned one is destroyed
    // only when this function returns.
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    return result;
}

// --- threads by function ---------------------------------------------------------------------------------------

CWinApp* AfxGetApp()
{
    return g_app;
}

CWinThread* AfxGetThread()
{
    // Workers come first. Any other thread off the GUI thread has no object, and on the GUI thread
    // the application stands in when the current state names none.
    if (t_worker)
        return t_worker;
    if (!OnGuiThread())
        return nullptr;
    auto t = CurrentThread();
    return t && t->thread ? t->thread : AfxGetApp();
}

CWnd* AfxGetMainWnd()
{
    CWinThread* t = AfxGetThread();
    return t ? t->GetMainWnd() : nullptr;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pfnThreadProc)
        return nullptr;
    auto* thread = new CWinThread(pfnThreadProc, pParam);
    // Always created suspended, so that the priority is in place before the procedure runs and a
    // short worker cannot delete its object before the calls below. The caller's own flag then
    // decides whether it is resumed.
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        thread->Delete();
        return nullptr;
    }
    thread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pThreadClass)
        return nullptr;
    // Gives null for a class that is not derived from CWinThread as well as for a failed creation.
    auto* thread = dynamic_cast<CWinThread*>(pThreadClass->CreateObject());
    if (!thread)
        return nullptr;
    if (!thread->CreateThread(dwCreateFlags, nStackSize, lpSecurityAttrs)) {
        thread->Delete();
        return nullptr;
    }
    thread->SetThreadPriority(nPriority);
    return thread;
}

void AfxEndThread(UINT nExitCode, BOOL)
{
    // Does not return. Only StartLogical and WorkerMain catch this, so the call must be made
    // beneath one of them. The second argument is ignored.
    throw EndThreadSignal{nExitCode};
}

void AfxPostQuitMessage(int nExitCode)
{
    // The quit is queued as a message, so the caller carries on and its code must still return
    // normally.
    PostTo(CurrentThread(), MSG{nullptr, WM_QUIT, WPARAM(nExitCode), 0, GetTickCount(), POINT{}});
}

DWORD VlUiGetCurrentThreadId()
{
    if (OnGuiThread())
        if (auto t = CurrentThread())
            return t->id;
    return RealThreadId();
}

void VlUiPostQuitMessage(int nExitCode)
{
    if (OnGuiThread())
        AfxPostQuitMessage(nExitCode);
    else
        KernelPostQuitMessage(nExitCode);
}

BOOL VlUiPostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto t = FindThread(idThread);
    if (t && !t->ended) {
        MSG m{nullptr, Msg, wParam, lParam, GetTickCount(), POINT{}};
        return PostTo(t, m) ? TRUE : FALSE;
    }
    return KernelPostThreadMessage(idThread, Msg, wParam, lParam);
}

// --- the application's icons and cursors ---------------------------------------------------------------

HICON CWinApp::LoadIcon(LPCWSTR lpszResourceName) const
{
    return ::LoadIconW(AfxFindResourceHandle(lpszResourceName, RT_GROUP_ICON), lpszResourceName);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return LoadIcon(MAKEINTRESOURCEW(nIDResource));
}

HCURSOR CWinApp::LoadCursor(LPCWSTR lpszResourceName) const
{
    return ::LoadCursorW(AfxFindResourceHandle(lpszResourceName, RT_GROUP_CURSOR), lpszResourceName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const
{
    return LoadCursor(MAKEINTRESOURCEW(nIDResource));
}

HCURSOR CWinApp::LoadStandardCursor(LPCWSTR lpszCursorName) const
{
    // A null instance selects the system's predefined cursors rather than the application's
    // resources.
    return ::LoadCursorW(nullptr, lpszCursorName);
}

HICON CWinApp::LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return ::LoadIconW(hInstance, lpIconName);
}

HCURSOR CWinApp::LoadCursor(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
    return ::LoadCursorW(hInstance, lpCursorName);
}
