#include "GroupSendMail.h"

#include "GroupSendMailDlg.h"
#include "GroupSendMailLog.h"
#include "SkinResourceManager.h"

#include <mutex>

namespace gsm {

CGroupSendMailDlg* g_pGroupSendMailDlg = nullptr;

namespace {

// The window's place. A request that finds it opening (the thread started, its dialog not yet
// made) starts nothing more, so two requests in quick succession never make two windows.
enum class WindowState { Closed, Opening, Open };
std::mutex g_lock;
WindowState g_state = WindowState::Closed;

} // namespace

bool IsGroupSendMailBusy()
{
    std::lock_guard g(g_lock);
    return g_state != WindowState::Closed;
}

void ReleaseContactList(CPtrList* list)
{
    if (!list)
        return;
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* contact = static_cast<IUnknown*>(list->GetNext(pos));
        if (contact)
            contact->Release();
    }
    delete list;
}

HRESULT CGroupSendMail::OpenDlg(VARIANT* pvarParm, emGSMailOpenDlgType eOpenType)
{
    VLWriteLog(L"enter func %s", L"CGroupSendMail::OpenDlg");
    bool claimed = false;
    HWND raise = nullptr;
    {
        std::lock_guard g(g_lock);
        if (g_state == WindowState::Closed) {
            g_state = WindowState::Opening;
            claimed = true;
        } else if (g_state == WindowState::Open && g_pGroupSendMailDlg && ::IsWindow(g_pGroupSendMailDlg->m_hWnd)) {
            raise = g_pGroupSendMailDlg->m_hWnd;
        }
    }
    if (!claimed) {
        // Open or being opened: raised, and the caller keeps what it handed in.
        if (raise) {
            ::ShowWindow(raise, SW_SHOWNORMAL);
            ::SetForegroundWindow(raise);
        }
        return S_FALSE;
    }
    // Here the place was claimed by this call (Opening set above).
    CPtrList* list = nullptr;
    IDispatch* object = nullptr;
    if (eOpenType == eGSMOpenDlgType_byContactCol && pvarParm)
        list = static_cast<CPtrList*>(pvarParm->byref);
    else if (eOpenType == eGSMOpenDlgType_byObject && pvarParm && pvarParm->vt == VT_BYREF)
        object = static_cast<IDispatch*>(pvarParm->byref);
    auto* thread = static_cast<CGSMWinThread*>(
        AfxBeginThread(RUNTIME_CLASS(CGSMWinThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread) {
        VLWriteLog(L"func %s deal failed at %d", L"CGroupSendMail::OpenDlg", 2);
        // S_OK tells the caller the list is ours: release it rather than leak it.
        ReleaseContactList(list);
        std::lock_guard g(g_lock);
        g_state = WindowState::Closed;
        return S_OK;
    }
    thread->m_pContactList = list;
    thread->m_pPreSelected = object;
    thread->ResumeThread();
    return S_OK;
}

HRESULT CGroupSendMail::CloseDlg()
{
    VLWriteLog(L"enter func %s", L"CGroupSendMail::CloseDlg");
    HWND hwnd = nullptr;
    {
        std::lock_guard g(g_lock);
        if (g_pGroupSendMailDlg)
            hwnd = g_pGroupSendMailDlg->m_hWnd;
    }
    if (hwnd && ::IsWindow(hwnd))
        ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    return S_OK;
}

IMPLEMENT_DYNCREATE(CGSMWinThread, CWinThread)

BOOL CGSMWinThread::InitInstance()
{
    CoInitialize(nullptr);
    CSkinResourceManager::InitaliseVarnex();
    {
        CGroupSendMailDlg dlg(m_pPreSelected, m_pContactList);
        m_pContactList = nullptr;  // the window's from now on
        m_pMainWnd = &dlg;
        {
            std::lock_guard g(g_lock);
            g_pGroupSendMailDlg = &dlg;
            g_state = WindowState::Open;
        }
        dlg.DoModal();
        {
            std::lock_guard g(g_lock);
            g_pGroupSendMailDlg = nullptr;
        }
        m_pMainWnd = nullptr;
    }
    std::lock_guard g(g_lock);
    g_state = WindowState::Closed;
    return FALSE;
}

int CGSMWinThread::ExitInstance()
{
    CoUninitialize();
    return CWinThread::ExitInstance();
}

} // namespace gsm

VL_LOG_CLIENT_MODULE(21)
