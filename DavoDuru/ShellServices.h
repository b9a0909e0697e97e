// The shell reaches the contacts window, the short messages, the tray controller, the
// announcements, the answer-phone wizards and the utility installer only through the
// services below. Each service is registered at run time: until the library that owns it
// registers its own, a small stand-in takes its place. A stand-in logs each call and answers
// what the shell relies on (no import running, no queued items, close-all closes nothing).
#pragma once

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <string>

namespace shell {

// The contacts window's panels in the main window (the search bar and the middle panel
// with the contact tabs), their hover card and their window registries.
class IContactsWindow {
public:
    virtual ~IContactsWindow() = default;
    // Child windows of the main window; null when they cannot be made.
    virtual CWnd* CreateMiddlePanel(CWnd* parent, UINT id) = 0;
    virtual CWnd* CreateSearchPanel(CWnd* parent, UINT id) = 0;
    virtual bool IsImExportRunning() = 0;
    virtual bool IsGroupEditMode() = 0;
    virtual void HideSearchDropDownIfMouseOutside() = 0;
    virtual bool CreateHoverCard(CWnd* owner) = 0;
    virtual void HideHoverCard() = 0;
    virtual void ShowOwnCard(int screenY) = 0;
    virtual void CloseAllAMLinkManWindows() = 0;
    virtual void CloseAllLMDetailWindows() = 0;
};

// The short messages: the message assistant popup, the conversation and group registries
// and the buffer of group messages waiting to be saved.
class IShortMessages {
public:
    virtual ~IShortMessages() = default;
    virtual bool CreateAssistant(HWND notify) = 0;
    virtual bool IsAssistantVisible() = 0;
    virtual int QueuedItemCount() = 0;
    virtual void OpenFirstItem() = 0;
    virtual void UpdateAssistantView() = 0;
    virtual void ClearSMessageConversationList() = 0;
    virtual void ClearMoreSMessageThreadList() = 0;
    virtual int BufferedGroupMessageCount() = 0;
    virtual void FlushGroupMessages(int count) = 0;
};

// The tray controller's icon, the announcement controller's window, the answer-phone
// wizards' close-all and the utility installer's lock.
class IShellParts {
public:
    virtual ~IShellParts() = default;
    // Adds the tray icon (tip "Velmor", notifications as `callbackMessage` to `owner`);
    // false when no icon could be added.
    virtual bool AddTrayIcon(CWnd* owner, UINT callbackMessage) = 0;
    virtual bool ReAddTrayIcon() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual bool CreateAnnouncementWindow() = 0;
    virtual void CloseAllAnswerPhoneWizards() = 0;
    // The installer's lock event, made once (auto-reset, signalled).
    virtual HANDLE InstallerLock() = 0;
};

IContactsWindow& ContactsWindow();
IShortMessages& ShortMessages();
IShellParts& ShellParts();

// The owning library registers its service over the stand-in; null restores the stand-in.
void RegisterContactsWindow(std::shared_ptr<IContactsWindow> service);
void RegisterShortMessages(std::shared_ptr<IShortMessages> service);
void RegisterShellParts(std::shared_ptr<IShellParts> service);

} // namespace shell
