// The stand-ins of the contacts window and the short messages, for a library that builds
// only some of a service's calls: it derives from the stand-in and overrides what it owns.
#pragma once

#include "ShellServices.h"

#include "WindowRegistries.h"

namespace shell {

// The memo windows' threads are the contacts window's; until it comes none start.
class StandInMemoThreads : public IMemoThreadStarter {
public:
    CWinThread* StartAddMemo(int, HWND, std::unique_ptr<tagAddMemoRequest>) override;
    CWinThread* StartMemoBrowser(int, HWND, std::unique_ptr<tagMemorandumInfo>) override;
};

class StandInContacts : public IContactsWindow {
public:
    CWnd* CreateMiddlePanel(CWnd* parent, UINT id) override;
    CWnd* CreateSearchPanel(CWnd* parent, UINT id) override;
    bool IsImExportRunning() override { return false; }
    bool IsGroupEditMode() override { return false; }
    void HideSearchDropDownIfMouseOutside() override {}
    bool CreateHoverCard(CWnd*) override;
    void HideHoverCard() override {}
    void ShowOwnCard(int) override;
    void CloseAllAMLinkManWindows() override;
    void CloseAllLMDetailWindows() override;
    IMemoThreadStarter* MemoThreads() override { return &m_memos; }
    void OpenCallHistory(WPARAM) override;
    void CloseAllCallHistory() override;
    void OpenLMDetailWindow(IContact*) override;

private:
    StandInMemoThreads m_memos;
};

class StandInMessages : public IShortMessages {
public:
    bool CreateAssistant(HWND) override;
    bool IsAssistantVisible() override { return false; }
    int QueuedItemCount() override { return 0; }
    void OpenFirstItem() override {}
    void UpdateAssistantView() override {}
    void ClearSMessageConversationList() override;
    void ClearMoreSMessageThreadList() override;
    int BufferedGroupMessageCount() override { return 0; }
    void FlushGroupMessages(int) override {}
    bool IsGroupWindowOpen() override { return false; }
    bool IsGroupWindowWorking() override { return false; }
    void OpenGroupWindow(LONGLONG) override;
    bool FirstItem(tagMAItemInfo&) override { return false; }
    void OpenSMessageItem(const tagMAItemInfo&) override;
};

} // namespace shell
