/*
 * Runs the group short-message window in a thread of its own and keeps a registry that holds it to
 * one window at a time. OpenMoreSMessageWindow looks for a live window, then for a registered
 * thread still on its way, and otherwise creates a suspended thread, hands it its parameters,
 * registers it and lets it run. InitInstance holds the window for its whole life, and ExitInstance
 * takes the thread out of the registry. The registry lock is not recursive, so a function holding
 * it must not call another that takes it.
 */
#include "MoreShortMessageThread.h"
#include "MAssistant.h"

#include "SerMsgController.h"

#include "WindowRegistries.h"
#include "kxhelp/SOperation.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace shell {

namespace {

// Never destroyed: the registry outlives every group thread, however late one ends.
std::mutex& RegistryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<CMoreSMessageThread*>& Registry()
{
    static auto* list = new std::vector<CMoreSMessageThread*>;
    return *list;
}

} // namespace

IMPLEMENT_DYNCREATE(CMoreSMessageThread, CWinThread)

CMoreSMessageThread::CMoreSMessageThread() = default;
CMoreSMessageThread::~CMoreSMessageThread() = default;

void CMoreSMessageThread::SetOpenParams(const std::wstring& key, HWND owner, LONG first, LONG second)
{
    m_strKey = key;
    m_hOwner = owner;
    m_lFirst = first;
    m_lSecond = second;
}

// The window's whole life passes inside this call: the modal loop returns when the window closes,
// and FALSE then sends the thread to ExitInstance without a message loop of its own.
BOOL CMoreSMessageThread::InitInstance()
{
    CoInitialize(nullptr);
    GetUIThreadList()->Add(this);
    {
        // The inner scope destroys the dialog before ExitInstance calls CoUninitialize.
        CMoreShortMessage dialog(m_strKey, m_lFirst, m_lSecond, std::move(m_request));
        m_pMainWnd = &dialog;
        if (dialog.Create(IDD_MORESMS, nullptr)) {
            m_pWindow = &dialog;
            m_hWindow = dialog.m_hWnd;
            dialog.ShowWindow(SW_SHOW);
            dialog.RunModalLoop();
            // Cleared before DestroyWindow, so that a lookup does not hand out a window that is
            // going away.
            m_hWindow = nullptr;
            m_pWindow = nullptr;
            if (dialog.m_hWnd)
                dialog.DestroyWindow();
        }
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CMoreSMessageThread::ExitInstance()
{
    {
        std::lock_guard guard(RegistryLock());
        auto& list = Registry();
        // This very thread leaves, not the first one with its key.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    RemoveUIThread(this);
    CoUninitialize();
    return CWinThread::ExitInstance();
}

CMoreSMessageThread* FindMoreSMessageWindow(const std::wstring&)
{
    std::lock_guard guard(RegistryLock());
    for (CMoreSMessageThread* t : Registry())
        if (t->WindowHandle() && ::IsWindow(t->WindowHandle()))
            return t;
    return nullptr;
}

CMoreSMessageThread* OpenMoreSMessageWindow(const std::wstring& key, LONG first, LONG second,
    std::unique_ptr<tagMoreSMessageCallRequest> request)
{
    if (CMoreSMessageThread* open = FindMoreSMessageWindow(key)) {
        ::ShowWindow(open->WindowHandle(), SW_SHOW);
        CSOperation::ShowAndSetForgroudWindow(open->WindowHandle());
        return open;
    }
    {
        // A window still being made counts as open too: no second one.
        std::lock_guard guard(RegistryLock());
        // The thread returned here may still have a null WindowHandle(), and the new request is
        // dropped.
        if (!Registry().empty())
            return Registry().front();
    }
    auto* thread = static_cast<CMoreSMessageThread*>(
        AfxBeginThread(RUNTIME_CLASS(CMoreSMessageThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread)
        return nullptr;
    // The window shows every group report itself, so the assistant's notices of them go.
    if (CMAssistant* assistant = CMAssistant::GetInstance(); assistant->GetSafeHwnd()) {
        tagMAItemInfo reports {};
        reports.nItemKind = eMAItem_GroupReport;
        reports.nSubKind = 2;
        assistant->RemoveMatchingItems(reports);
    }
    thread->SetRequest(std::move(request));
    thread->SetOpenParams(key, ::GetActiveWindow(), first, second);
    {
        std::lock_guard guard(RegistryLock());
        // Registered while the thread is still suspended. If it were running, it could pass
        // ExitInstance before this line, and a dead thread would stay in the list and block later
        // windows.
        Registry().push_back(thread);
    }
    thread->ResumeThread();
    return thread;
}

int RemoveMoreSMessageThread(const std::wstring& key)
{
    std::lock_guard guard(RegistryLock());
    auto& list = Registry();
    // Here the key is compared, unlike in FindMoreSMessageWindow. The result is 1 whether or not a
    // thread was found.
    auto it = std::find_if(list.begin(), list.end(), [&](CMoreSMessageThread* t) { return t->GetKey() == key; });
    if (it != list.end())
        list.erase(it);
    return 1;
}

void ClearMoreSMessageThreadList()
{
    std::lock_guard guard(RegistryLock());
    Registry().clear();
}

size_t MoreSMessageThreadCount()
{
    std::lock_guard guard(RegistryLock());
    return Registry().size();
}

void InstallMoreSMessageWindowFinder()
{
    CSerMsgController::GetInstance()->SetGroupWindowFinder([]() -> HWND {
        // The lookup ignores its key, so this text has no influence on the result.
        CMoreSMessageThread* t = FindMoreSMessageWindow(L"123456");
        return t ? t->WindowHandle() : nullptr;
    });
}

} // namespace shell
