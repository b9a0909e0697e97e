/*
 * Keeps the process's records of popups, main windows, UI threads and memo windows, and uses them
 * to find, notify and close those windows. Each record has its own lock, and the memo registries
 * share one recursive lock. Popup messages are posted from a copy taken under the lock, while memo
 * messages are sent with the lock held. At exit the UI threads are taken off their list one by
 * one, asked to close and waited for, and then the list is discarded. A memo request first looks
 * for a window already open for the same call or contact and starts a thread only if there is
 * none.
 */
#include "WindowRegistries.h"

#include "AppLog.h"

#include <algorithm>
#include <array>

namespace shell {

// ---- popup owners ----

namespace {

std::mutex g_popupLock;
std::array<HWND, kPopupTableSize> g_popups {};
// Number of slots ever used. It never goes down; slots of destroyed windows below it are reused
// instead.
int g_popupCount = 0;

std::mutex g_handlesLock;
std::array<HWND, eAppWnd_Count> g_handles {};

std::mutex g_threadListLock;
std::unique_ptr<CUIThreadList> g_threadList;
// True until the first CloseUIThreadsAtExit; guarded by g_threadListLock.
bool g_closeThreadsOnce = true;

// One memo lock for the process.
std::recursive_mutex g_memoLock;

} // namespace

// Reuses the first slot whose window has been destroyed and grows the table only if there is none.
// With A, a destroyed B and C in it, a new window takes slot 1 and the count stays 3. A window
// added twice takes two slots and gets each broadcast twice.
bool AddPopupWindow(HWND hwnd)
{
    std::lock_guard lock(g_popupLock);
    for (int i = 0; i < g_popupCount; ++i) {
        if (g_popups[i] && !IsWindow(g_popups[i])) {
            g_popups[i] = hwnd;
            return true;
        }
    }
    if (g_popupCount >= kPopupTableSize) {
        AppLogWrite(L"[Velmor]AddPopupWindow: the popup table is full");
        return false;
    }
    g_popups[g_popupCount++] = hwnd;
    return true;
}

void BroadcastPopupClose(WPARAM wParam)
{
    std::array<HWND, kPopupTableSize> entries;
    int count;
    {
        // Copying the table keeps the lock short: the posting below runs without it, so
        // AddPopupWindow is not held up.
        std::lock_guard lock(g_popupLock);
        entries = g_popups;
        count = g_popupCount;
    }
    for (int i = 0; i < count; ++i)
        PostMessage(entries[i], WM_POPUP_CLOSE, wParam, 0);
}

int PopupWindowCount()
{
    std::lock_guard lock(g_popupLock);
    // Counts used slots, including those whose window has since been destroyed.
    return g_popupCount;
}

// ---- registered window handles ----

HWND GetAppWindowHandle(int index)
{
    if (index < 0 || index >= eAppWnd_Count)
        return nullptr;
    std::lock_guard lock(g_handlesLock);
    return g_handles[size_t(index)];
}

void SetAppWindowHandle(int index, HWND hwnd)
{
    // Index 0 is refused here though GetAppWindowHandle accepts it, so slot 0 stays null. The
    // handle itself is not checked, which is why readers test it with IsWindow; storing null
    // empties a slot.
    if (index <= 0 || index >= eAppWnd_Count)
        return;
    std::lock_guard lock(g_handlesLock);
    g_handles[size_t(index)] = hwnd;
}

// Organisation 0 means the personal tree, whatever the filter. Otherwise the organisation panel is
// told only if the filter is 0 or names the same organisation: contact organisation 7 passes with
// filter 0 or 7, but not with 9. A negative filter or an empty record does nothing.
void LocateContactInTree(LPARAM record, LONG contactOrgId, LONG orgFilter)
{
    if (!record || orgFilter < 0)
        return;
    if (contactOrgId == 0) {
        if (HWND tree = GetAppWindowHandle(eAppWnd_PersonalTree); IsWindow(tree))
            SendMessage(tree, WM_LMTREE_SELECT, eLMTreeSelect_Contact, record);
    } else if (orgFilter == 0 || orgFilter == contactOrgId) {
        if (HWND tree = GetAppWindowHandle(eAppWnd_OrgPanel); IsWindow(tree))
            SendMessage(tree, WM_LMTREE_SELECT, eLMTreeSelect_Contact, record);
    }
}

void FocusContactsPanel()
{
    HWND panel = GetAppWindowHandle(eAppWnd_PersonalPanel);
    LONG tab = eContactsTab_Personal;
    // The panel gets the address of a local variable, so this must be SendMessage, which waits for
    // the answer; a posted message could arrive after the variable is gone. If nothing writes to
    // it, tab stays Personal.
    if (IsWindow(panel))
        SendMessage(panel, WM_LMTREE_SELECT, eLMTreeSelect_Tab, LPARAM(&tab));
    if (tab == eContactsTab_Personal)
        PostMessage(panel, WM_LMTREE_SELECT, MAKEWPARAM(eLMTreeSelect_Focus, eContactsTab_Personal), 0);
    else if (tab == eContactsTab_Organisation)
        PostMessage(GetAppWindowHandle(eAppWnd_OrgPanel), WM_LMTREE_SELECT,
            MAKEWPARAM(eLMTreeSelect_Focus, eContactsTab_Organisation), 0);
}

// ---- UI threads ----

void CUIThreadList::Add(CWinThread* thread)
{
    std::lock_guard lock(m_lock);
    m_threads.push_back(thread);
}

void CUIThreadList::Remove(CWinThread* thread)
{
    std::lock_guard lock(m_lock);
    // Drops every entry for this thread; an unknown thread changes nothing.
    m_threads.erase(std::remove(m_threads.begin(), m_threads.end(), thread), m_threads.end());
}

bool CUIThreadList::Contains(CWinThread* thread) const
{
    std::lock_guard lock(m_lock);
    return std::find(m_threads.begin(), m_threads.end(), thread) != m_threads.end();
}

size_t CUIThreadList::Count() const
{
    std::lock_guard lock(m_lock);
    return m_threads.size();
}

// Takes the entry off the list as it returns it, so the loop in CloseAllUIThreads moves on even if
// a thread fails to end. Threads without a live window stay listed. Listed pointers are
// dereferenced here, so a thread must be removed before its object is freed.
CWinThread* CUIThreadList::TakeFirstWithWindow()
{
    std::lock_guard lock(m_lock);
    for (auto it = m_threads.begin(); it != m_threads.end(); ++it) {
        CWinThread* thread = *it;
        if (thread->m_pMainWnd && IsWindow(thread->m_pMainWnd->GetSafeHwnd())) {
            m_threads.erase(it);
            return thread;
        }
    }
    return nullptr;
}

// Created on first use. The pointer is used after the lock is released, so it must not be kept
// past DiscardUIThreadList; a later call makes a new, empty list.
CUIThreadList* GetUIThreadList()
{
    std::lock_guard lock(g_threadListLock);
    if (!g_threadList)
        g_threadList = std::make_unique<CUIThreadList>();
    return g_threadList.get();
}

void RemoveUIThread(CWinThread* thread)
{
    GetUIThreadList()->Remove(thread);
}

void DiscardUIThreadList()
{
    std::lock_guard lock(g_threadListLock);
    g_threadList.reset();
}

namespace {

// Waits for a thread's end while the message loop, and so every other UI thread, goes on.
// A handle already closed by an ended thread counts as ended.
void WaitForThreadEnd(HANDLE handle, DWORD waitMs)
{
    const DWORD start = GetTickCount();
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        if (WaitForSingleObject(handle, 0) != WAIT_TIMEOUT)
            break; // ended, or its handle already closed by its end
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const DWORD gone = GetTickCount() - start;
        if (gone >= waitMs)
            break;
        // Looking at the queue runs the event loop, and with it the other UI threads.
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PM_REMOVE takes WM_QUIT off the queue as well, so its code is kept and posted again
            // once the wait is over. Otherwise the outer loop would never learn that it should
            // end.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = int(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // Sleeps until the thread ends, input arrives or 10 ms pass, and never beyond the limit:
        // with waitMs 500 and 495 gone, it waits 5 ms.
        MsgWaitForMultipleObjects(1, &handle, FALSE, std::min<DWORD>(waitMs - gone, 10), QS_ALLINPUT);
    }
    // A quit that arrived meanwhile belongs to the loop outside.
    if (quit)
        PostQuitMessage(quitCode);
}

} // namespace

// Closes one thread at a time and allows each its own waitMs, so three threads that do not end
// take about three times that long.
void CloseAllUIThreads(CUIThreadList* list, DWORD waitMs)
{
    if (!list)
        return;
    while (CWinThread* thread = list->TakeFirstWithWindow()) {
        // Read before WM_CLOSE is posted, because an auto-deleting MFC thread object frees itself
        // when the thread ends and must not be touched after that.
        const HANDLE handle = thread->m_hThread;
        PostMessage(thread->m_pMainWnd->GetSafeHwnd(), WM_CLOSE, 0, 0);
        WaitForThreadEnd(handle, waitMs);
    }
}

void CloseUIThreadsAtExit()
{
    {
        // The flag is tested and cleared under the lock, so only the first caller goes on. The
        // scope has to end before GetUIThreadList, which locks the same non-recursive mutex.
        std::lock_guard lock(g_threadListLock);
        if (!g_closeThreadsOnce)
            return;
        g_closeThreadsOnce = false;
    }
    CloseAllUIThreads(GetUIThreadList());
    DiscardUIThreadList();
}

// ---- memo windows ----

std::unique_ptr<tagAddMemoRequest> CopyMemoRequest(const tagAddMemoRequest& request, bool firstMemberOnly)
{
    // The copy owns a member object of its own, so it can be handed to a new thread while the
    // caller keeps or frees the request.
    auto copy = std::make_unique<tagAddMemoRequest>();
    copy->nKind = request.nKind;
    copy->lPayOrgId = request.lPayOrgId;
    copy->llSessionId = request.llSessionId;
    if (request.pMembers && request.nMemberCount > 0) {
        copy->pMembers = std::make_unique<tagMemoMember>(*request.pMembers);
        copy->nMemberCount = firstMemberOnly ? 1 : request.nMemberCount;
    }
    return copy;
}

// The starter is kept as a plain pointer and called without a null check, so it must be valid and
// outlive the registry's use.
CMemoRegistry::CMemoRegistry(HWND owner, IMemoThreadStarter* starter)
    : m_owner(owner)
    , m_starter(starter)
{
}

// A 340 by 190 rectangle centred on the primary screen; 170 and 95 are the halves. On 1920 by 1080
// it runs from (790, 445) to (1130, 635).
RECT CMemoRegistry::CascadeOrigin()
{
    const int left = GetSystemMetrics(SM_CXSCREEN) / 2 - 170;
    const int top = GetSystemMetrics(SM_CYSCREEN) / 2 - 95;
    return RECT {left, top, left + 340, top + 190};
}

HWND CMemoRegistry::WindowOf(CWinThread* thread)
{
    return thread && thread->m_pMainWnd ? thread->m_pMainWnd->GetSafeHwnd() : nullptr;
}

// Finds the next cascade step by walking the windows in opening order, moving the expected
// rectangle by 30 pixels after each exact match. Windows at (790, 445) and (820, 475) give 2. If
// the first was moved away, the second does not match either and the result is 0, so the origin is
// used again.
int CMemoRegistry::CascadeIndex() const
{
    RECT rect = CascadeOrigin();
    int index = 0;
    for (CWinThread* thread : m_all) {
        HWND hwnd = WindowOf(thread);
        RECT window {};
        if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &window) || !EqualRect(&window, &rect))
            continue;
        ++index;
        OffsetRect(&rect, 30, 30);
    }
    return index;
}

// Does nothing while the thread has no window. Callers still treat the memo as open, so a quick
// second request does not start a second thread.
void CMemoRegistry::BringForward(CWinThread* thread, bool refresh)
{
    HWND hwnd = WindowOf(thread);
    if (!IsWindow(hwnd))
        return;
    SetForegroundWindow(hwnd);
    if (refresh)
        SendMessage(hwnd, WM_MEMO_REFRESH, 0, 0);
}

void CMemoRegistry::OnNewMemo(const tagAddMemoRequest& request)
{
    std::lock_guard lock(g_memoLock);
    if (request.llSessionId > 0) {
        if (auto found = m_addByCall.find(request.llSessionId); found != m_addByCall.end()) {
            BringForward(found->second, true);
            return;
        }
        // The index is computed before the thread joins m_all, so it counts only earlier windows.
        CWinThread* thread = m_starter->StartAddMemo(CascadeIndex(), m_owner, CopyMemoRequest(request, false));
        // Nothing is recorded when the start fails, so the next request tries again.
        if (!thread)
            return;
        m_addByCall[request.llSessionId] = thread;
        m_all.push_back(thread);
        return;
    }
    // Without a call id, the first member identifies the memo. With no member there is nothing to
    // search for, and each request opens a new window.
    const tagMemoMember* first = request.nMemberCount > 0 ? request.pMembers.get() : nullptr;
    if (first) {
        for (const ContactKey& entry : m_addByContact)
            if (entry.lOrgId == first->lOrgId && entry.lContactId == first->lLMId
                && entry.llSessionId == request.llSessionId) {
                BringForward(entry.thread, true);
                return;
            }
    }
    CWinThread* thread = m_starter->StartAddMemo(CascadeIndex(), m_owner, CopyMemoRequest(request, true));
    if (!thread)
        return;
    if (first)
        m_addByContact.push_back({first->lOrgId, first->lLMId, 0, request.llSessionId, thread});
    else
        m_addByContact.push_back({-1, -1, 0, -1, thread});
    m_all.push_back(thread);
}

CWinThread* CMemoRegistry::FindAddMemo(const tagMemorandumInfo& info) const
{
    // A positive call id is looked up only by call, with no fallback to the contact. The caller
    // must hold g_memoLock.
    if (info.llCallId > 0) {
        auto found = m_addByCall.find(info.llCallId);
        return found == m_addByCall.end() ? nullptr : found->second;
    }
    for (const ContactKey& entry : m_addByContact)
        if (entry.lOrgId == info.lOrgId && entry.lContactId == info.lContactId)
            return entry.thread;
    return nullptr;
}

CWinThread* CMemoRegistry::FindBrowser(const tagMemorandumInfo& info) const
{
    if (info.llCallId > 0) {
        auto found = m_browseByCall.find(info.llCallId);
        return found == m_browseByCall.end() ? nullptr : found->second;
    }
    for (const ContactKey& entry : m_browseByContact)
        if (entry.lOrgId == info.lOrgId && entry.lContactId == info.lContactId)
            return entry.thread;
    return nullptr;
}

void CMemoRegistry::OnMemoBrowser(const tagMemorandumInfo& info)
{
    std::lock_guard lock(g_memoLock);
    if (info.llCallId > 0) {
        if (auto found = m_browseByCall.find(info.llCallId); found != m_browseByCall.end()) {
            BringForward(found->second, false);
            return;
        }
    } else {
        // The contact type is part of this comparison, so the same contact under another type gets
        // its own browser.
        for (const ContactKey& entry : m_browseByContact)
            if (entry.lOrgId == info.lOrgId && entry.nContactType == info.nContactType
                && entry.lContactId == info.lContactId) {
                BringForward(entry.thread, false);
                return;
            }
    }
    CWinThread* thread =
        m_starter->StartMemoBrowser(CascadeIndex(), m_owner, std::make_unique<tagMemorandumInfo>(info));
    if (!thread)
        return;
    if (info.llCallId > 0)
        m_browseByCall[info.llCallId] = thread;
    else
        m_browseByContact.push_back({info.lOrgId, info.lContactId, info.nContactType, 0, thread});
    m_all.push_back(thread);
}

void CMemoRegistry::OnRefreshMemo(const tagMemorandumInfo& info)
{
    std::lock_guard lock(g_memoLock);
    // WindowOf turns a missing memo into a null handle, which IsWindow rejects.
    HWND hwnd = WindowOf(FindAddMemo(info));
    if (IsWindow(hwnd))
        SendMessage(hwnd, WM_MEMO_REFRESH, WPARAM(&info), 0);
}

void CMemoRegistry::OnMemoText(const tagMemorandumInfo& info, const std::wstring& text)
{
    std::lock_guard lock(g_memoLock);
    HWND hwnd = WindowOf(FindBrowser(info));
    if (!IsWindow(hwnd))
        return;
    std::wstring copy = text; // the browser may change it
    // The buffer holds the text and its terminator, so the browser may change it in place but not
    // lengthen it. SendMessage waits, which keeps both pointers valid; any changes are lost on
    // return.
    SendMessage(hwnd, WM_MEMO_TEXT, WPARAM(&info), LPARAM(copy.data()));
}

void CMemoRegistry::Forget(CWinThread* thread)
{
    m_all.erase(std::remove(m_all.begin(), m_all.end(), thread), m_all.end());
}

// Must run before the thread object is freed, since CascadeIndex and CloseAll read listed threads.
// Any kind other than eMemoThread_Add is taken as a browser.
void CMemoRegistry::OnMemoThreadEnded(int kind, const tagMemorandumInfo& info)
{
    std::lock_guard lock(g_memoLock);
    auto& byCall = kind == eMemoThread_Add ? m_addByCall : m_browseByCall;
    auto& byContact = kind == eMemoThread_Add ? m_addByContact : m_browseByContact;
    CWinThread* thread = nullptr;
    if (info.llCallId > 0) {
        if (auto found = byCall.find(info.llCallId); found != byCall.end()) {
            thread = found->second;
            byCall.erase(found);
        }
    } else {
        auto found = std::find_if(byContact.begin(), byContact.end(), [&](const ContactKey& entry) {
            return entry.lOrgId == info.lOrgId && entry.lContactId == info.lContactId;
        });
        if (found != byContact.end()) {
            thread = found->thread;
            byContact.erase(found);
        }
    }
    if (thread)
        Forget(thread);
    // With no memo on record, whatever is left in m_all is stale and would only disturb the
    // cascade.
    if (m_addByCall.empty() && m_addByContact.empty() && m_browseByCall.empty() && m_browseByContact.empty())
        m_all.clear();
}

// Add windows are sent WM_CLOSE and have handled it before the loop goes on; browsers only get it
// queued. No entry is erased here: that is left to OnMemoThreadEnded.
void CMemoRegistry::CloseAll()
{
    std::lock_guard lock(g_memoLock);
    for (const auto& [id, thread] : m_addByCall)
        if (HWND hwnd = WindowOf(thread); IsWindow(hwnd))
            SendMessage(hwnd, WM_CLOSE, 0, 0);
    for (const ContactKey& entry : m_addByContact)
        if (HWND hwnd = WindowOf(entry.thread); IsWindow(hwnd))
            SendMessage(hwnd, WM_CLOSE, 0, 0);
    for (const auto& [id, thread] : m_browseByCall)
        if (HWND hwnd = WindowOf(thread); IsWindow(hwnd))
            PostMessage(hwnd, WM_CLOSE, 0, 0);
    for (const ContactKey& entry : m_browseByContact)
        if (HWND hwnd = WindowOf(entry.thread); IsWindow(hwnd))
            PostMessage(hwnd, WM_CLOSE, 0, 0);
}

} // namespace shell
