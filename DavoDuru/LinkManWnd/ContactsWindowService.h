// The contacts window's service to the shell: the middle panel, the search bar, the hover
// card with its shadow, the import state, the contact editing and detail windows, the memo
// and call-history windows.
#pragma once

#include "ShellServices.h"

#include <memory>

namespace shell {

class CMFMidPanel;
class CFindLMPanel;
class CLMShortInfoPanel;

class CContactsWindowService : public shell::IContactsWindow {
public:
    CContactsWindowService();
    ~CContactsWindowService() override;

    CWnd* CreateMiddlePanel(CWnd* parent, UINT id) override;
    CWnd* CreateSearchPanel(CWnd* parent, UINT id) override;
    bool IsImExportRunning() override;
    bool IsGroupEditMode() override;
    void HideSearchDropDownIfMouseOutside() override;
    bool CreateHoverCard(CWnd* owner) override;
    void HideHoverCard() override;
    void ShowOwnCard(int screenY) override;
    // The contact editing and detail windows (LMRegistry.h).
    void CloseAllAMLinkManWindows() override;
    void CloseAllLMDetailWindows() override;
    void OpenLMDetailWindow(IContact* contact) override;

    CMFMidPanel* MiddlePanel() const { return m_pMiddle; }
    CFindLMPanel* SearchPanel() const { return m_pSearch; }
    // Null until the card is first wanted (GetHoverCard).
    CLMShortInfoPanel* HoverCard() const { return m_pCard.get(); }

    // The call-history and memo windows.
    IMemoThreadStarter* MemoThreads() override;
    void OpenCallHistory(WPARAM request) override;
    void CloseAllCallHistory() override;

private:
    CLMShortInfoPanel* MakeHoverCard();

    std::unique_ptr<IMemoThreadStarter> m_pMemoThreads;
    // The panels are children of the main window and go with it.
    CMFMidPanel* m_pMiddle = nullptr;
    CFindLMPanel* m_pSearch = nullptr;
    std::unique_ptr<CLMShortInfoPanel> m_pCard;
};

// Registers the service with the shell (the program's start-up calls it).
void RegisterContactsWindowService();

} // namespace shell
