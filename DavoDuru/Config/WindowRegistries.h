// Process-wide registries that let the main program's windows find, close and notify each
// other: the popup-owner table with its close broadcast, the registered window handles, the
// list of UI threads the exit closes, and the main window's memo-thread registries.
#pragma once

#include "DataBase_i.h"
#include "MessageRecords.h"

#include "mfc/afx.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace shell {

// Posted to every popup owner when the user clicks elsewhere, or the main window is
// activated, moved or loses the focus; wParam the message that caused it.
constexpr UINT WM_POPUP_CLOSE = 0x916;
constexpr UINT WM_LMTREE_SELECT = 0x9DC;
// Its requests, in the low word of wParam.
enum eLMTreeSelect : WORD {
    eLMTreeSelect_Focus = 20,   // high word the tab whose tree takes the focus
    eLMTreeSelect_Tab = 21,     // lParam a LONG that receives the current tab
    eLMTreeSelect_Contact = 29, // lParam the tagSelLMData of the contact to select
};
// The contacts panel's tabs in those requests.
enum eContactsTab : LONG { eContactsTab_Personal = 1, eContactsTab_Organisation = 2 };
// The memo messages of the main window.
constexpr UINT WM_MEMO_NEW = 0x91A;
constexpr UINT WM_MEMO_BROWSE = 0x91B;
constexpr UINT WM_MEMO_REFRESH = 0x91C;
constexpr UINT WM_MEMO_TEXT = 0x91D;
constexpr UINT WM_MEMO_ENDED = 0x91E;
// What kind of memo thread ended (wParam of WM_MEMO_ENDED).
enum eMemoThreadKind : WPARAM { eMemoThread_Add = 0, eMemoThread_Browser = 1 };

// ---- popup owners ----

constexpr int kPopupTableSize = 100;
// Enters a window that owns transient popups; a slot of a destroyed window is reused. False
// (and nothing entered) when all slots hold live windows.
bool AddPopupWindow(HWND hwnd);
// Posts WM_POPUP_CLOSE with wParam to every entry, destroyed ones included.
void BroadcastPopupClose(WPARAM wParam);
// Entries in use (destroyed windows included).
int PopupWindowCount();

// ---- registered window handles ----

enum : int {
    eAppWnd_Settings = 1,
    eAppWnd_DialPad = 2,
    eAppWnd_PersonalPanel = 3,
    eAppWnd_PersonalTree = 4,
    eAppWnd_OrgPanel = 5,
    eAppWnd_Count = 10,
};
HWND GetAppWindowHandle(int index);
void SetAppWindowHandle(int index, HWND hwnd);

// Selects a contact in its tree: organisation 0 in the personal tree, another in the
// organisation tree when the filter is 0 or that organisation. `record` is handed on.
void LocateContactInTree(LPARAM record, LONG contactOrgId, LONG orgFilter);
// Moves the focus to the contacts panel of the tab that is current.
void FocusContactsPanel();

// ---- UI threads ----

// The UI threads the exit closes (contact editing, conversations, group messages). They
// enter themselves when they start and leave when they end, each on its own thread; the
// list's lock is never held while the exit waits for one of them.
class CUIThreadList {
public:
    void Add(CWinThread* thread);
    // Removes every entry equal to the thread.
    void Remove(CWinThread* thread);
    bool Contains(CWinThread* thread) const;
    size_t Count() const;
    // Takes the first thread that has a main window off the list; null when none.
    CWinThread* TakeFirstWithWindow();

private:
    mutable std::mutex m_lock;
    std::vector<CWinThread*> m_threads;
};

// Created empty on first call; a new one after DiscardUIThreadList.
CUIThreadList* GetUIThreadList();
void RemoveUIThread(CWinThread* thread);
void DiscardUIThreadList();
// For each thread with a main window, in order: takes it off the list, posts WM_CLOSE to
// the window and waits for the thread's end at most `waitMs`, letting the other UI threads
// and the message loop run meanwhile. Threads without a main window stay on the list.
void CloseAllUIThreads(CUIThreadList* list, DWORD waitMs = 8000);
// The exit's close: once per process, then the list is discarded.
void CloseUIThreadsAtExit();

// ---- memo windows ----

// emMemoType (none, one-party call, multi-party call) is the database's.

// A memo request of the contact windows and router message 323.
using tagAddMemoRequest = tagMemoRequestInfo;

// The target of a memo browser, of a memo refresh and of call-history requests.
struct tagMemorandumInfo {
    INT nKind = eMemoType_None;
    INT nReserved = 0;
    LONGLONG llCallId = -1;
    LONG lOrgLevelIds[2] = {-1, -1};
    LONG lOrgId = -1;
    INT nContactType = 0;
    LONG lContactId = -1;
    WCHAR TName[64] {};
    INT nPhoneType = 0;
    WCHAR TCountryCode[16] {};
    WCHAR TAreaCode[16] {};
    WCHAR TPhoneNumber[64] {};
    WCHAR TExtention[16] {};
};

std::unique_ptr<tagAddMemoRequest> CopyMemoRequest(const tagAddMemoRequest& request, bool firstMemberOnly);

// Starts the contacts window's memo UI threads: suspended, given their cascade index, owner
// and own copy of the request, then resumed. Null when a thread cannot be started.
class IMemoThreadStarter {
public:
    virtual ~IMemoThreadStarter() = default;
    virtual CWinThread* StartAddMemo(int cascade, HWND owner, std::unique_ptr<tagAddMemoRequest> request) = 0;
    virtual CWinThread* StartMemoBrowser(int cascade, HWND owner, std::unique_ptr<tagMemorandumInfo> info) = 0;
};

// The main window's memo registries; every message's handling runs under the memo lock.
class CMemoRegistry {
public:
    CMemoRegistry(HWND owner, IMemoThreadStarter* starter);

    void OnNewMemo(const tagAddMemoRequest& request);
    void OnMemoBrowser(const tagMemorandumInfo& info);
    void OnRefreshMemo(const tagMemorandumInfo& info);
    void OnMemoText(const tagMemorandumInfo& info, const std::wstring& text);
    // The kind an eMemoThreadKind.
    void OnMemoThreadEnded(int kind, const tagMemorandumInfo& info);
    // The exit: WM_CLOSE sent to add-memo windows and posted to browser windows.
    void CloseAll();

    // The number of memo windows standing exactly on the cascade so far.
    int CascadeIndex() const;
    // 340 x 190 centred on the primary screen.
    static RECT CascadeOrigin();
    size_t ThreadCount() const { return m_all.size(); }

private:
    struct ContactKey {
        LONG lOrgId;
        LONG lContactId;
        INT nContactType;     // browser entries
        LONGLONG llSessionId; // add-memo entries
        CWinThread* thread;
    };
    static HWND WindowOf(CWinThread* thread);
    void BringForward(CWinThread* thread, bool refresh);
    CWinThread* FindAddMemo(const tagMemorandumInfo& info) const;
    CWinThread* FindBrowser(const tagMemorandumInfo& info) const;
    void Forget(CWinThread* thread);

    HWND m_owner;
    IMemoThreadStarter* m_starter;
    std::map<LONGLONG, CWinThread*> m_addByCall;
    std::vector<ContactKey> m_addByContact;
    std::map<LONGLONG, CWinThread*> m_browseByCall;
    std::vector<ContactKey> m_browseByContact;
    std::vector<CWinThread*> m_all;
};

} // namespace shell
