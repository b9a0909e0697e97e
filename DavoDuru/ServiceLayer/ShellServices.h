// The shell reaches the contacts window, the short messages, the
// announcements, the answer-phone wizards and the utility installer only through the
// services below. Each library registers its service at start-up (tests register their own
// in its place); a service asked for before that is registered then by its library.
#pragma once

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <string>

class CSetPhoneMenu;
struct IContact;
struct tagPhoneInfoNode;

namespace shell {

class IMemoThreadStarter;
struct tagMAItemInfo;
struct tagUtilityDetail;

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
    // The memo windows' threads, the call-history windows and the contact detail window.
    virtual IMemoThreadStarter* MemoThreads() = 0;
    virtual void OpenCallHistory(WPARAM request) = 0;
    virtual void CloseAllCallHistory() = 0;
    virtual void OpenLMDetailWindow(IContact* contact) = 0;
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
    // The group short-message window (key "123456"): open, and whether its worker still runs.
    virtual bool IsGroupWindowOpen() = 0;
    virtual bool IsGroupWindowWorking() = 0;
    virtual void OpenGroupWindow(LONGLONG orgId) = 0;
    // The message assistant's oldest item; false when it holds none.
    virtual bool FirstItem(tagMAItemInfo& item) = 0;
    virtual void OpenSMessageItem(const tagMAItemInfo& item) = 0;
    // The one-to-one conversation with a number (identity < 0: the current one); an open one
    // comes forward.
    virtual void OpenSMessageConversation(LONG orgId, LONG contactType, const std::wstring& number, int flag,
        LONGLONG identity, LONG contactId) = 0;
};

// The settings window (its own issue of pages and threads).
class ISettingsWindow {
public:
    virtual ~ISettingsWindow() = default;
    // The settings window's thread, opened on the settings page `page`.
    virtual void StartSettings(int page, LONGLONG orgId) = 0;
};

// The answer-phone wizards: one per kind, all closed by the exit.
class IAnswerPhoneWizards {
public:
    virtual ~IAnswerPhoneWizards() = default;
    // kind 1 adds a phone, 2 modifies `phone`.
    virtual void OpenAnswerPhoneWizard(int kind, HWND requester, const tagPhoneInfoNode* phone) = 0;
    virtual void CloseAllAnswerPhoneWizards() = 0;
};

// The floating number window, the word-capture program behind it and the announcements
// that slide in near the taskbar.
class IFloatWindow {
public:
    virtual ~IFloatWindow() = default;
    // The floating window's answer-phone menu; null when it has none.
    virtual CSetPhoneMenu* FloatAnswerPhoneMenu() = 0;
    virtual void CloseFloat() = 0;
    virtual void DestroyFloat() = 0;
    // Ends the word-capture program when the capture engine was started.
    virtual void EndCaptureProgram() = 0;
    // The capture engine: switching captions off when it runs.
    virtual void DisableCaptions() = 0;
    virtual bool CreateAnnouncementWindow() = 0;
};

// The utility installer and the background downloads.
class IUpdateParts {
public:
    virtual ~IUpdateParts() = default;
    // Runs an installed utility or brings its installer forward; false when neither is there.
    virtual bool LaunchUtility(const tagUtilityDetail& utility) = 0;
    virtual void OpenUtilityInstaller(const tagUtilityDetail& utility) = 0;
    virtual void CancelDownloadTasks() = 0;
    // The installer's lock event, made once (auto-reset, signalled).
    virtual HANDLE InstallerLock() = 0;
};

IContactsWindow& ContactsWindow();
IShortMessages& ShortMessages();
ISettingsWindow& SettingsWindow();
IAnswerPhoneWizards& AnswerPhoneWizards();
IFloatWindow& FloatWindow();
IUpdateParts& UpdateParts();

// The owning library registers its service; tests put theirs in its place.
void RegisterContactsWindow(std::shared_ptr<IContactsWindow> service);
void RegisterShortMessages(std::shared_ptr<IShortMessages> service);
void RegisterSettingsWindow(std::shared_ptr<ISettingsWindow> service);
void RegisterAnswerPhoneWizards(std::shared_ptr<IAnswerPhoneWizards> service);
void RegisterFloatWindow(std::shared_ptr<IFloatWindow> service);
void RegisterUpdateParts(std::shared_ptr<IUpdateParts> service);

// Called once at start-up: every library of the program registers its services.
void RegisterShellLibraries();
// Each library's own registration, one service at a time.
void RegisterOwnContactsWindow();
void RegisterOwnShortMessages();
void RegisterOwnSettingsWindow();
void RegisterOwnAnswerPhoneWizards();
void RegisterOwnFloatWindow();
void RegisterOwnUpdateParts();
void RegisterOwnLinkPhoneDialog();

// The contacts window's number editor (CEditLinkPhoneDlg), run modally on a phone record; the
// button that ended it. Tests put an editor of their own in its place.
using EditLinkPhoneDialog = std::function<INT_PTR(CWnd* parent, tagPhoneInfoNode* phone)>;
void RegisterEditLinkPhoneDialog(EditLinkPhoneDialog dialog);
INT_PTR RunEditLinkPhoneDialog(CWnd* parent, tagPhoneInfoNode* phone);

} // namespace shell
