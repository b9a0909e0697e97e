// Threads of the window layer.
//
// A UI thread (AfxBeginThread with a CWinThread class) is logical: its code runs on the
// one GUI thread, on a stack of its own (a fiber), with its own thread id, its own
// PreTranslateMessage, its own InitInstance / ExitInstance and exit code, and a real
// thread handle that becomes signalled when it ends, so WaitForSingleObject and
// GetExitCodeThread work on it. InitInstance may run a modal loop (the thread's dialog)
// and return FALSE, or leave a main window and return TRUE; then the thread runs its
// message loop until that window is destroyed or a WM_QUIT reaches it. While its code
// waits (a modal loop, Sleep, a wait on a handle, an idle message loop) the other UI
// threads run; messages for its windows run on its own stack.
//
// A worker thread (AfxBeginThread with a function) is a real thread.
//
// CWinApp is the GUI thread's own UI thread: AfxWinMain runs InitInstance, the message
// loop until WM_QUIT (or the main window's destruction), then ExitInstance, on the GUI
// thread's own stack.
#pragma once

#include "mfc/wnd.h"

class CWinThread;
using AFX_THREADPROC = UINT(*)(LPVOID);

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    // The window whose destruction ends the thread; modeless.
    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    // The object deletes itself when the thread ends (and closes m_hThread).
    BOOL m_bAutoDelete = TRUE;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    // The message being handled (its wParam is the exit code when it is WM_QUIT).
    MSG m_msgCur;

    operator HANDLE() const { return m_hThread; }

    // Starts the thread; for a UI thread InitInstance then runs on the GUI thread.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    DWORD ResumeThread();
    DWORD SuspendThread();
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual CWnd* GetMainWnd();

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Worker threads: calls the thread function. UI threads never call it.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual void Delete();
    // The thread message through ON_THREAD_MESSAGE entries; FALSE when none matched.
    BOOL DispatchThreadMessageEx(MSG* pMsg);

    // Internal: the function of a worker.
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

    DECLARE_MESSAGE_MAP()
};

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_lpCmdLine = L"";
    int m_nCmdShow = SW_SHOWNORMAL;
    HINSTANCE m_hInstance = nullptr;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Pumps messages until WM_QUIT reaches the application's thread; returns ExitInstance().
    int Run() override;

    // Icons and cursors from the resource chain (shared handles); the system cursors.
    HICON LoadIcon(LPCWSTR lpszResourceName) const;
    HICON LoadIcon(UINT nIDResource) const;
    HCURSOR LoadCursor(LPCWSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCWSTR lpszCursorName) const;
    // The members above hide the global calls of the same names in an application class;
    // these let its code call them unqualified all the same.
    static HICON LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName);
    static HCURSOR LoadCursor(HINSTANCE hInstance, LPCWSTR lpCursorName);

private:
    std::wstring m_appName;
    std::wstring m_cmdLine;
    friend int AfxWinMain(int argc, char** argv);
};

CWinApp* AfxGetApp();
// The current logical thread: the UI thread whose messages are being dispatched, the
// worker's own CWinThread, or the application.
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
// Starts a worker thread running pfn(pParam).
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Starts a UI thread of the given class (DECLARE_DYNCREATE). CREATE_SUSPENDED holds
// InitInstance back until ResumeThread.
CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// In a worker: leaves the thread function with the given exit code.
[[noreturn]] void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
// Posts WM_QUIT to the current logical thread.
void AfxPostQuitMessage(int nExitCode);

// Creates the QApplication when there is none, runs the application object's
// InitInstance and message loop, and returns its exit code.
int AfxWinMain(int argc, char** argv);
