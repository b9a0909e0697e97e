// Two UI threads, each with a modal dialog, on a real display: the dialogs end
// independently. The program takes a screenshot with both open, ends the first thread's
// dialog (its thread ends while the second dialog stays open), takes a second
// screenshot, ends the second and quits. It prints what happened, in order.
//
//   vlmfc_threads_example [out.png]   (examples/mfc_threads/run-xvfb.sh runs it under Xvfb;
//                                      the second screenshot goes beside it, "-after.png")

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <cstdio>
#include <string>

namespace {

constexpr UINT kEndDialog = WM_APP + 1;
constexpr UINT_PTR kScriptTimer = 1;

// One dialog's texts and place, plus what the two sides tell each other: the dialog's thread
// writes hwnd and returned, the application's thread writes thread, and CScript reads all three.
struct DialogSlot {
    const wchar_t* title;
    const wchar_t* lines[3];
    COLORREF band;
    int x, y;
    HWND hwnd = nullptr;
    bool returned = false;
    CWinThread* thread = nullptr;
};

// The initialisers stop after y, so hwnd, returned and thread start at their defaults.
DialogSlot g_slots[2] = {
    {L"设置 — 第一个界面线程",
     {L"这是第一个线程的模态对话框。", L"它结束时只返回自己的 DoModal，", L"另一个对话框仍然打开。"},
     RGB(0x2D, 0x6C, 0xDF), 60, 80},
    {L"联系人编辑 — 第二个界面线程",
     {L"这是第二个线程的模态对话框。", L"两个对话框各自独立结束，", L"互不等待。"},
     RGB(0x1E, 0x9E, 0x5A), 420, 180},
};

class CDemoDialog : public CWnd {
public:
    // Must be set before CreateEx, since OnPaint uses it without a null check.
    DialogSlot* m_slot = nullptr;
    CFont m_font;

protected:
    int OnCreate(LPCREATESTRUCT cs)
    {
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        m_font.CreatePointFont(100, L"微软雅黑");
        return 0;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0xF4, 0xF6, 0xFA));
        dc.FillSolidRect(0, 0, r.Width(), 6, m_slot->band);
        CFont* old = dc.SelectObject(&m_font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0x20, 0x20, 0x20));
        // Lines are 26 high and 28 apart, so the three start at 24, 52 and 80.
        int y = 24;
        for (const wchar_t* line : m_slot->lines) {
            CRect lr(16, y, r.right - 16, y + 26);
            dc.DrawText(CString(line), &lr, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
            y += 28;
        }
        // The OK button, as the dialog draws it.
        CRect ok(r.right - 112, r.bottom - 44, r.right - 16, r.bottom - 14);
        dc.FillSolidRect(&ok, m_slot->band);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.DrawText(CString(L"确定"), &ok, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        dc.SelectObject(old);
    }
    LRESULT OnEndDialog(WPARAM w, LPARAM)
    {
        // Runs on the dialog's own thread, because a posted message is dispatched by the thread
        // that owns the window. The value becomes the result of RunModalLoop: 1 for IDOK, 2 for
        // IDCANCEL.
        EndModalLoop(int(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoDialog, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_MESSAGE(kEndDialog, OnEndDialog)
END_MESSAGE_MAP()

// A UI thread whose body is its dialog, as the settings and editor threads are.
class CDialogThread : public CWinThread {
    DECLARE_DYNCREATE(CDialogThread)
public:
    DialogSlot* m_slot = nullptr;

    // The thread's whole work happens here. The window is created on this thread so that its
    // messages arrive here, and returning FALSE ends the thread without entering the normal
    // message loop.
    BOOL InitInstance() override
    {
        CDemoDialog dlg;
        dlg.m_slot = m_slot;
        if (!dlg.CreateEx(0, AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW)), m_slot->title,
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, m_slot->x, m_slot->y, 340, 190, nullptr,
                          nullptr))
            return FALSE;
        // Published before the modal loop starts; the script needs the handle to post the end
        // message.
        m_slot->hwnd = dlg.m_hWnd;
        int result = dlg.RunModalLoop();
        m_slot->returned = true;
        std::printf("thread %lu: its dialog returned %d\n", static_cast<unsigned long>(GetCurrentThreadId()), result);
        // Leaving the modal loop does not destroy the window, so that is done while dlg still
        // exists.
        dlg.DestroyWindow();
        return FALSE;
    }
};

IMPLEMENT_DYNCREATE(CDialogThread, CWinThread)

bool Ended(const DialogSlot& s)
{
    // A zero timeout makes this a poll: a thread handle is signalled once its thread has ended. A
    // slot without a thread counts as not ended.
    return s.thread && WaitForSingleObject(s.thread->m_hThread, 0) == WAIT_OBJECT_0;
}

// Drives the run from the application's own thread.
class CScript : public CWnd {
public:
    std::string m_png;
    int m_step = 0;
    int m_failures = 0;

protected:
    void Check(bool ok, const char* what)
    {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
        if (!ok)
            ++m_failures;
    }
    void OnTimer(UINT_PTR)
    {
        DialogSlot& a = g_slots[0];
        DialogSlot& b = g_slots[1];
        // The first tick sees 0. An end message posted in one step has a full timer period, 700
        // ms, to take effect before the next step checks it.
        switch (m_step++) {
        case 0:
            Check(a.hwnd && b.hwnd, "both threads are in their modal loops");
            Check(vl::mfc::test::SaveScreenPng(m_png), "screenshot with both dialogs open");
            PostMessageW(a.hwnd, kEndDialog, IDOK, 0);
            break;
        case 1:
            Check(a.returned && Ended(a), "the first dialog returned and its thread ended");
            Check(!b.returned && IsWindow(b.hwnd) && !Ended(b), "the second dialog is still open");
            // Replaces a four-character extension: "vlmfc-threads.png" gives
            // "vlmfc-threads-after.png".
            Check(vl::mfc::test::SaveScreenPng(m_png.substr(0, m_png.size() - 4) + "-after.png"),
                  "screenshot after the first ended");
            PostMessageW(b.hwnd, kEndDialog, IDCANCEL, 0);
            break;
        default:
            // m_step now equals the tick number. The wait for the second thread gives up at tick
            // 40, about 28 seconds in, so a stuck dialog becomes a failed check instead of an
            // endless run.
            if (!Ended(b) && m_step < 40)
                break;
            Check(b.returned && Ended(b), "the second dialog returned and its thread ended");
            KillTimer(kScriptTimer);
            // This is the application's main window, so destroying it also ends the message loop
            // and leads to ExitInstance.
            DestroyWindow();
            break;
        }
    }
    void PostNcDestroy() override {}
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScript, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CThreadsApp : public CWinApp {
public:
    CScript m_script;
    std::string m_png = "vlmfc-threads.png";

    BOOL InitInstance() override
    {
        for (DialogSlot& s : g_slots) {
            // Created suspended so that the slot is in place before InitInstance runs; a thread
            // started at once could find m_slot still null.
            auto* t = static_cast<CDialogThread*>(
                AfxBeginThread(RUNTIME_CLASS(CDialogThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
            if (!t)
                return FALSE;
            t->m_slot = &s;
            // Without this the thread object would delete itself when the thread ends, and Ended
            // and ExitInstance would use a dead pointer.
            t->m_bAutoDelete = FALSE;
            s.thread = t;
            t->ResumeThread();
        }
        m_script.m_png = m_png;
        // Never shown: it exists to own the timer and to serve as the main window.
        if (!m_script.CreateEx(0, AfxRegisterWndClass(0), L"script", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = &m_script;
        m_script.SetTimer(kScriptTimer, 700, nullptr);
        return TRUE;
    }
    int ExitInstance() override
    {
        // The objects are ours to delete because auto-delete is off. A slot that got no thread
        // holds null, which delete ignores.
        for (DialogSlot& s : g_slots)
            delete s.thread;
        return m_script.m_failures ? 1 : 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    CThreadsApp app;
    if (argc > 1)
        app.m_png = argv[1];
    return AfxWinMain(argc, argv);
}
