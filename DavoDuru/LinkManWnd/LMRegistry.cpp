/*
 * Starts contact windows on threads of their own and keeps a list of those threads for editors and
 * another for detail windows. An open operation searches the list under its lock, or creates a
 * suspended thread, fills in its target and lists it; after letting the lock go it raises the
 * window found or resumes the thread. InitInstance then runs the dialog to its end, and
 * ExitInstance unlists the thread, releases its COM object and lowers the running count.
 * OpenLMRegistryLocks must come before the first use of a list, or that use waits forever.
 */
#include "LMRegistry.h"

#include "LMDetailDlg.h"
#include "LMEditDlg.h"

#include "PhoneText.h"
#include "WindowRegistries.h"

#include "kxhelp/SOperation.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace shell {

namespace {

// One registry: its lock event, its listed threads and the number of its threads running.
struct tagThreadRegistry {
    // Auto-reset and not signalled at first: one wait gets through for each SetEvent.
    HANDLE lock = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    bool opened = false;
    // Plain pointers that own nothing; a thread takes its own out in ExitInstance, while its
    // object still exists.
    std::vector<CWinThread*> threads;
    // Also counts threads that a close-all has unlisted but that are still ending. Atomic, because
    // it is lowered and read without the lock.
    std::atomic<int> running {0};
};

// Made on first use (at the latest by the start-up's open) and never closed.
tagThreadRegistry& Editors()
{
    static auto* registry = new tagThreadRegistry;
    return *registry;
}

tagThreadRegistry& Details()
{
    static auto* registry = new tagThreadRegistry;
    return *registry;
}

// Holds a registry's lock: the holder waits for the event and sets it again when done.
class CRegistryHold {
public:
    // The event does not know its holder, so taking the same registry twice on one thread would
    // wait forever. Helpers called under the lock, such as FindAddThread, therefore take none.
    explicit CRegistryHold(tagThreadRegistry& registry) : m_event(registry.lock)
    {
        WaitForSingleObject(m_event, INFINITE);
    }
    ~CRegistryHold() { SetEvent(m_event); }
    CRegistryHold(const CRegistryHold&) = delete;
    CRegistryHold& operator=(const CRegistryHold&) = delete;

private:
    HANDLE m_event;
};

// A thread created suspended also reports STILL_ACTIVE, so it counts as active before its first
// run.
bool IsActive(CWinThread* thread)
{
    DWORD code = 0;
    return thread && thread->m_hThread && GetExitCodeThread(thread->m_hThread, &code) && code == STILL_ACTIVE;
}

// Null until the thread's dialog has a window, and again after the dialog ends.
HWND MainWindowOf(CWinThread* thread)
{
    return thread && thread->m_pMainWnd ? thread->m_pMainWnd->GetSafeHwnd() : nullptr;
}

// COM promises one fixed pointer per object for IUnknown alone; two IDispatch pointers to the same
// object may differ. A null argument or a failed query counts as not the same.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    CComPtr<IUnknown> x, y;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x.p));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y.p));
    return x && x == y;
}

// Each thread takes off its own entry, found by identity; none when a close-all took it.
void RemoveEntry(tagThreadRegistry& registry, CWinThread* thread)
{
    CRegistryHold hold(registry);
    auto& list = registry.threads;
    list.erase(std::remove(list.begin(), list.end(), thread), list.end());
}

// Suspended so that the caller can fill in the target before InitInstance reads it. The count goes
// up here and down in ExitInstance, so a started thread has to be resumed for it to return to its
// old value.
template <class Thread>
Thread* StartSuspended(tagThreadRegistry& registry)
{
    auto* thread = static_cast<Thread*>(
        AfxBeginThread(RUNTIME_CLASS(Thread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (thread)
        ++registry.running;
    return thread;
}

// The caller holds the editors' lock. The target is not compared, so one add window serves all add
// requests: while it is open, a request with another number brings it forward and its own data is
// not used.
CAMLinkManWinThread* FindAddThread()
{
    for (CWinThread* t : Editors().threads) {
        auto* thread = static_cast<CAMLinkManWinThread*>(t);
        if (IsActive(thread) && thread->m_target.nMode == eAMMode_Add)
            return thread;
    }
    return nullptr;
}

// Lets the message loop, and so every UI thread, run until `done` or the time is up; a quit
// seen meanwhile is posted again for the loop that waits for it.
template <class Done>
void PumpUntil(Done done, DWORD waitMs)
{
    const DWORD start = GetTickCount();
    bool quit = false;
    int quitCode = 0;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    while (!done() && GetTickCount() - start < waitMs) {
        MSG msg;
        bool any = false;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = int(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // Gives up the processor while the queue is empty instead of spinning.
        if (!any)
            Sleep(2);
    }
    if (quit)
        PostQuitMessage(quitCode);
}

void CloseAll(tagThreadRegistry& registry, UINT message, DWORD waitMs)
{
    {
        // The lock covers just this block. Each ending thread needs it in RemoveEntry before it
        // lowers the count, so holding it while pumping would use up the whole wait.
        CRegistryHold hold(registry);
        auto& list = registry.threads;
        while (!list.empty()) {
            CWinThread* thread = list.back();
            list.pop_back();
            if (IsActive(thread))
                if (HWND window = MainWindowOf(thread))
                    ::PostMessageW(window, message, 0, 0);
        }
    }
    PumpUntil([&] { return registry.running.load() <= 0; }, waitMs);
}

// A window stands beside the main window, owned by none of the program's windows: with no
// owner given, a modal dialog would take the active window (the main window, or another
// contact window) as its owner, disable it while it runs and go when that owner goes. Each
// thread's dialog is owned by a hidden window of the thread's own instead.
class CThreadAnchor : public CWnd {
public:
    CThreadAnchor() { CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr); }
    ~CThreadAnchor() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }
};

// Runs a window thread's dialog modally, owned by an anchor of the thread's own, as the
// thread's main window while it is up.
template <class Dialog, class Target>
void RunOwnDialog(CWinThread& thread, Target& target)
{
    // Declared before the dialog, so the owner window outlives the window it owns.
    CThreadAnchor anchor;
    Dialog dialog(target, anchor.GetSafeHwnd() ? &anchor : nullptr);
    // Points at a local object, so it has to be cleared before this function returns.
    thread.m_pMainWnd = &dialog;
    dialog.DoModal();
    thread.m_pMainWnd = nullptr;
}

} // namespace

// ---- editor thread ----

IMPLEMENT_DYNCREATE(CAMLinkManWinThread, CWinThread)

CAMLinkManWinThread::CAMLinkManWinThread() = default;
CAMLinkManWinThread::~CAMLinkManWinThread() = default;

// The dialog's whole life passes inside this call. Returning FALSE makes MFC skip the thread's own
// message loop and go straight to ExitInstance.
BOOL CAMLinkManWinThread::InitInstance()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (CUIThreadList* list = GetUIThreadList())
        list->Add(this);
    RunOwnDialog<CAMLinkManDlg>(*this, m_target);
    return FALSE;
}

int CAMLinkManWinThread::ExitInstance()
{
    // Unlisting comes first, so no open operation can find this thread while its target is being
    // released. The object must be released before CoUninitialize, as the member's destructor
    // would run too late. The count drops after that, so a close-all that sees 0 knows the COM
    // work here is over.
    RemoveEntry(Editors(), this);
    m_target.object.Release();
    RemoveUIThread(this);
    CoUninitialize();
    --Editors().running;
    return CWinThread::ExitInstance();
}

// ---- detail thread ----

IMPLEMENT_DYNCREATE(CLMCheckDetilWinThread, CWinThread)

CLMCheckDetilWinThread::CLMCheckDetilWinThread() = default;
CLMCheckDetilWinThread::~CLMCheckDetilWinThread() = default;

// Works as the editor's thread does, but does not enter itself in the UI thread list.
BOOL CLMCheckDetilWinThread::InitInstance()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RunOwnDialog<CCheckLMDetailDlg>(*this, m_pContact);
    return FALSE;
}

// Keeps the same order as the editor's: unlist, release, leave COM, then lower the count.
int CLMCheckDetilWinThread::ExitInstance()
{
    RemoveEntry(Details(), this);
    m_pContact.Release();
    CoUninitialize();
    --Details().running;
    return CWinThread::ExitInstance();
}

// ---- open operations ----

CAMLinkManWinThread* OpenAMLinkManWindow(const tagAddLinkManRequest& request)
{
    HWND raise = nullptr;
    CAMLinkManWinThread* thread = nullptr;
    {
        tagThreadRegistry& registry = Editors();
        CRegistryHold hold(registry);
        if (CAMLinkManWinThread* open = FindAddThread()) {
            raise = MainWindowOf(open);
            thread = open;
        } else if ((thread = StartSuspended<CAMLinkManWinThread>(registry))) {
            tagAMLinkManTarget& t = thread->m_target;
            t.nMode = eAMMode_Add;
            t.lOrgId = request.orgId;
            t.lGroupId = request.groupId;
            t.nWord = request.word;
            t.nFlag = request.flag;
            t.target = request.target;
            // One phone entry is added even if the request's number is empty.
            tagPhoneInfoNode phone;
            CopyPhoneInfoNode(&request.phone, &phone);
            t.phones.push_back(phone);
            registry.threads.push_back(thread);
        }
    }
    // Done after the lock is released, since raising a window can run its thread's code, which may
    // need the lock. A thread found without a window yet goes to ResumeThread, which has no effect
    // on one already running.
    if (raise)
        CSOperation::ShowAndSetForgroudWindow(raise);
    else if (thread)
        thread->ResumeThread();
    return thread;
}

CAMLinkManWinThread* OpenAMLinkManWindowForGroup(IDispatch* group, const wchar_t* number)
{
    HWND raise = nullptr;
    CAMLinkManWinThread* thread = nullptr;
    {
        tagThreadRegistry& registry = Editors();
        CRegistryHold hold(registry);
        if (CAMLinkManWinThread* open = FindAddThread()) {
            raise = MainWindowOf(open);
            thread = open;
        } else if ((thread = StartSuspended<CAMLinkManWinThread>(registry))) {
            tagAMLinkManTarget& t = thread->m_target;
            t.nMode = eAMMode_Add;
            t.object = group;
            // Without a number the editor starts with an empty phone list; the organisation and
            // group ids keep their defaults of -1 and 0.
            if (number && *number) {
                tagPhoneInfoNode phone;
                CPhoneHelper::AnalyzePhone(number, &phone, eAddLinkManOrModifyLinkMan);
                t.phones.push_back(phone);
            }
            registry.threads.push_back(thread);
        }
    }
    if (raise)
        CSOperation::ShowAndSetForgroudWindow(raise);
    else if (thread)
        thread->ResumeThread();
    return thread;
}

CAMLinkManWinThread* OpenAMLinkManWindowForContact(IDispatch* contact, LONG orgId, LONG groupId, LONG contactId)
{
    HWND raise = nullptr;
    CAMLinkManWinThread* thread = nullptr;
    {
        tagThreadRegistry& registry = Editors();
        CRegistryHold hold(registry);
        for (CWinThread* t : registry.threads) {
            auto* open = static_cast<CAMLinkManWinThread*>(t);
            // The mode is tested too, because an add thread's object is the group and not a
            // contact.
            if (IsActive(open) && MainWindowOf(open) && open->m_target.nMode == eAMMode_Modify &&
                SameObject(open->m_target.object, contact)) {
                raise = MainWindowOf(open);
                thread = open;
                break;
            }
        }
        if (!thread && (thread = StartSuspended<CAMLinkManWinThread>(registry))) {
            tagAMLinkManTarget& t = thread->m_target;
            t.nMode = eAMMode_Modify;
            t.object = contact;
            t.lOrgId = orgId;
            t.lGroupId = groupId;
            t.lContactId = contactId;
            registry.threads.push_back(thread);
        }
    }
    if (raise)
        CSOperation::ShowAndSetForgroudWindow(raise);
    else if (thread)
        thread->ResumeThread();
    return thread;
}

CLMCheckDetilWinThread* OpenLMDetailWindow(IDispatch* contact)
{
    HWND raise = nullptr;
    CLMCheckDetilWinThread* thread = nullptr;
    {
        tagThreadRegistry& registry = Details();
        CRegistryHold hold(registry);
        // Without a contact there is nothing to match, so a new window is started each time.
        if (contact)
            for (CWinThread* t : registry.threads) {
                auto* open = static_cast<CLMCheckDetilWinThread*>(t);
                if (MainWindowOf(open) && SameObject(open->m_pContact, contact)) {
                    raise = MainWindowOf(open);
                    thread = open;
                    break;
                }
            }
        if (!thread && (thread = StartSuspended<CLMCheckDetilWinThread>(registry))) {
            thread->m_pContact = contact;
            registry.threads.push_back(thread);
        }
    }
    if (raise)
        CSOperation::ShowAndSetForgroudWindow(raise);
    else if (thread)
        thread->ResumeThread();
    return thread;
}

void CloseAllAMLinkManWindows(DWORD waitMs)
{
    CloseAll(Editors(), WM_CLOSE_AMLINKMAN, waitMs);
}

void CloseAllLMDetailWindows(DWORD waitMs)
{
    CloseAll(Details(), WM_CLOSE_LMDETAIL, waitMs);
}

// The flag matters on later calls: setting the event again while someone holds the lock would let
// a second thread in. It has no guard of its own, so calls must not overlap.
void OpenLMRegistryLocks()
{
    for (tagThreadRegistry* registry : {&Editors(), &Details()})
        if (!registry->opened) {
            registry->opened = true;
            SetEvent(registry->lock);
        }
}

// Waits for the lock. After a close-all it gives 0 even while threads are still ending;
// RunningLMThreadCount still includes those.
size_t AMLinkManWindowCount()
{
    CRegistryHold hold(Editors());
    return Editors().threads.size();
}

size_t LMDetailWindowCount()
{
    CRegistryHold hold(Details());
    return Details().threads.size();
}

// Takes no lock and reads the two counts one after the other, so the sum may mix two moments.
int RunningLMThreadCount()
{
    return Editors().running.load() + Details().running.load();
}

} // namespace shell
