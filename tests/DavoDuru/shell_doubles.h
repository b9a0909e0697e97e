// Quiet services of the shell for tests that build the main window without the libraries
// behind it: the contacts panels are plain child windows, every other call does nothing and
// answers what the shell relies on (no import running, no queued items, no window open).
#pragma once

#include "ShellServices.h"
#include "WindowRegistries.h"

#include <memory>

using namespace shell;

namespace shelltest {

// A bare child window that owns itself: Make creates it on the heap, and it is deleted when its
// window is destroyed, normally along with the parent. Callers must not delete it or place one on
// the stack.
class QuietPanel : public CWnd {
public:
    static CWnd* Make(CWnd* parent, UINT id, bool visible)
    {
        // Static, so the window class is registered on the first call and its name reused
        // afterwards.
        static const CString cls = AfxRegisterWndClass(0);
        auto* panel = new QuietPanel;
        const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
        if (!panel->CreateEx(0, cls, L"", style, CRect(0, 0, 10, 10), parent, id)) {
            delete panel;
            return nullptr;
        }
        return panel;
    }

protected:
    // The last call MFC makes for a destroyed window, so no member may be touched after it.
    void PostNcDestroy() override { delete this; }
};

class QuietMemoThreads : public IMemoThreadStarter {
public:
    // The request arrives by value in a unique_ptr, so it is freed when the call ends although no
    // thread starts. The null result tells the caller there is none.
    CWinThread* StartAddMemo(int, HWND, std::unique_ptr<tagAddMemoRequest>) override { return nullptr; }
    CWinThread* StartMemoBrowser(int, HWND, std::unique_ptr<tagMemorandumInfo>) override { return nullptr; }
};

class QuietContacts : public shell::IContactsWindow {
public:
    // The middle panel starts hidden and the search panel visible; otherwise the two are alike.
    CWnd* CreateMiddlePanel(CWnd* parent, UINT id) override { return QuietPanel::Make(parent, id, false); }
    CWnd* CreateSearchPanel(CWnd* parent, UINT id) override { return QuietPanel::Make(parent, id, true); }
    bool IsImExportRunning() override { return false; }
    bool IsGroupEditMode() override { return false; }
    void HideSearchDropDownIfMouseOutside() override {}
    bool CreateHoverCard(CWnd*) override { return true; }
    void HideHoverCard() override {}
    void ShowOwnCard(int) override {}
    void CloseAllAMLinkManWindows() override {}
    void CloseAllLMDetailWindows() override {}
    // Points into this object, so the starter is valid only as long as the contacts service
    // itself.
    IMemoThreadStarter* MemoThreads() override { return &memos; }
    void OpenCallHistory(WPARAM) override {}
    void CloseAllCallHistory() override {}
    void OpenLMDetailWindow(IContact*) override {}
    QuietMemoThreads memos;
};

class QuietMessages : public shell::IShortMessages {
public:
    bool CreateAssistant(HWND) override { return false; }
    bool IsAssistantVisible() override { return false; }
    int QueuedItemCount() override { return 0; }
    void OpenFirstItem() override {}
    void UpdateAssistantView() override {}
    void ClearSMessageConversationList() override {}
    void ClearMoreSMessageThreadList() override {}
    int BufferedGroupMessageCount() override { return 0; }
    void FlushGroupMessages(int) override {}
    bool IsGroupWindowOpen() override { return false; }
    bool IsGroupWindowWorking() override { return false; }
    void OpenGroupWindow(LONGLONG) override {}
    // Returns false and leaves the caller's item as it was, in line with the queued count of 0.
    bool FirstItem(tagMAItemInfo&) override { return false; }
    void OpenSMessageItem(const tagMAItemInfo&) override {}
    void OpenSMessageConversation(LONG, LONG, const std::wstring&, int, LONGLONG, LONG) override {}
};

// One object answers for four interfaces, which lets RegisterQuietServices put the same instance
// into four slots.
class QuietWindows : public shell::ISettingsWindow,
                     public shell::IAnswerPhoneWizards,
                     public shell::IFloatWindow,
                     public shell::IUpdateParts {
public:
    // The handle exists only if InstallerLock was called, hence the check.
    ~QuietWindows() override
    {
        if (lock)
            CloseHandle(lock);
    }
    void StartSettings(int, LONGLONG) override {}
    void OpenAnswerPhoneWizard(int, HWND, const tagPhoneInfoNode*) override {}
    void CloseAllAnswerPhoneWizards() override {}
    CSetPhoneMenu* FloatAnswerPhoneMenu() override { return nullptr; }
    void CloseFloat() override {}
    void DestroyFloat() override {}
    void EndCaptureProgram() override {}
    void DisableCaptions() override {}
    bool CreateAnnouncementWindow() override { return true; }
    bool LaunchUtility(const tagUtilityDetail&) override { return false; }
    void OpenUtilityInstaller(const tagUtilityDetail&) override {}
    void CancelDownloadTasks() override {}
    HANDLE InstallerLock() override
    {
        // Created on first use as an auto-reset event that starts signalled. The first wait on it
        // succeeds at once and resets it; a second one blocks until someone calls SetEvent. The
        // handle stays with this object, so callers must not close it.
        if (!lock)
            lock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        return lock;
    }
    HANDLE lock = nullptr;
};

// Puts the quiet services in every slot.
inline void RegisterQuietServices()
{
    shell::RegisterContactsWindow(std::make_shared<QuietContacts>());
    shell::RegisterShortMessages(std::make_shared<QuietMessages>());
    // Kept in a variable because it is registered four times. Each call converts it to another
    // interface pointer, and these share one reference count.
    auto windows = std::make_shared<QuietWindows>();
    shell::RegisterSettingsWindow(windows);
    shell::RegisterAnswerPhoneWizards(windows);
    shell::RegisterFloatWindow(windows);
    shell::RegisterUpdateParts(windows);
}

} // namespace shelltest
