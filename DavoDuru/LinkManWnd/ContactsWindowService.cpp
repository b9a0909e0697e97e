/*
 * Gives the shell one object through which it creates the contact panels, asks about their state
 * and opens or closes the related windows. The middle and search panels free themselves with their
 * windows, so the service only borrows them, while it owns the hover card and the memo starter.
 * The hover card is made late: CreateHoverCard merely leaves a maker callback, and the card
 * appears when something first asks for it. The remaining calls are passed on to the window
 * registries and the call history manager.
 */
#include "ContactsWindowService.h"

#include "FindLMPanel.h"
#include "LMPhoneDlg.h"
#include "LMRegistry.h"
#include "LMShortInfoPanel.h"
#include "LinkManHost.h"
#include "MFMidPanel.h"

#include "CallHistory.h"
#include "MemoWindows.h"

#include "ClientConfig.h"
#include "ServiceMAgent.h"
#include "VLServiceLayer.h"
#include "VLServiceM_records.h"
#include "WindowRegistries.h"
#include "win/codepage.h"

namespace shell {

namespace {

// Heap panels that free themselves with their window, as the main window expects of children.
template <class Panel>
class CSelfDeleting : public Panel {
protected:
    // PostNcDestroy is the last call MFC makes for a window, so the object may go here. Nothing
    // may touch the panel afterwards, and it must have been made with new.
    void PostNcDestroy() override { delete this; }
};

} // namespace

CContactsWindowService::CContactsWindowService() = default;

CContactsWindowService::~CContactsWindowService()
{
    // The maker captures this, so it is withdrawn while the service is still whole. Members are
    // destroyed only after this body, so m_pCard is still alive while both registrations are
    // cleared.
    SetHoverCardMaker(nullptr);
    SetHoverCard(nullptr);
}

CWnd* CContactsWindowService::CreateMiddlePanel(CWnd* parent, UINT id)
{
    auto* panel = new CSelfDeleting<CMFMidPanel>();
    if (!panel->Create(parent, id)) {
        delete panel;
        return nullptr;
    }
    // Set only after Create has succeeded, so a failed attempt leaves the earlier value as it was.
    m_pMiddle = panel;
    return panel;
}

CWnd* CContactsWindowService::CreateSearchPanel(CWnd* parent, UINT id)
{
    auto* panel = new CSelfDeleting<CFindLMPanel>();
    if (!panel->Create(parent, id)) {
        delete panel;
        return nullptr;
    }
    // The handle is read once, at this moment; a personal tree window registered later is not
    // picked up here.
    panel->SetMenuOwner(GetAppWindowHandle(eAppWnd_PersonalTree));
    m_pSearch = panel;
    return panel;
}

bool CContactsWindowService::IsImExportRunning()
{
    return m_pMiddle && ::IsWindow(m_pMiddle->GetSafeHwnd()) && m_pMiddle->IsImExportRunning() != 0;
}

bool CContactsWindowService::IsGroupEditMode()
{
    return m_pMiddle && ::IsWindow(m_pMiddle->GetSafeHwnd()) && m_pMiddle->IsGroupEditMode();
}

void CContactsWindowService::HideSearchDropDownIfMouseOutside()
{
    if (m_pSearch && ::IsWindow(m_pSearch->GetSafeHwnd()))
        m_pSearch->HideDropDownIfMouseOutside();
}

bool CContactsWindowService::CreateHoverCard(CWnd*)
{
    // The card, its shadow and the shadow's picture are made when first wanted, not before
    // the login panel shows: until then nothing can show it.
    if (!m_pCard)
        SetHoverCardMaker([this] { return MakeHoverCard(); });
    // Installing the callback has no failure to report; a card that cannot be made shows up later
    // as a null from MakeHoverCard.
    return true;
}

// Runs as the maker callback and returns the existing card on a repeated call. m_pCard takes the
// card over only after Create succeeds, so a failure leaves it empty and the next request tries
// again.
CLMShortInfoPanel* CContactsWindowService::MakeHoverCard()
{
    if (m_pCard)
        return m_pCard.get();
    auto card = std::make_unique<CLMShortInfoPanel>();
    const std::string skin = vl::WideToUtf8(CClientConfig::Instance().GetSkinFolderPath());
    if (!card->Create(skin))
        return nullptr;
    m_pCard = std::move(card);
    return m_pCard.get();
}

void CContactsWindowService::HideHoverCard()
{
    if (m_pCard && ::IsWindow(m_pCard->GetSafeHwnd()))
        m_pCard->HideCard();
}

void CContactsWindowService::ShowOwnCard(int screenY)
{
    // The order matters: asking GetHoverCard is what gets the card made, and only then can m_pCard
    // be filled.
    if (!GetHoverCard() || !m_pCard)
        return;
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!layer->m_pAccount)
        return;
    // Identity 0 selects the personal card; another value is passed on as the enterprise whose
    // card is fetched. If the fetch fails, nothing new is shown.
    const LONGLONG identity = CVLServiceMAgent::GetInstance()->GetIdentify();
    if (identity == 0) {
        vlsm::CPersonCard card;
        if (SUCCEEDED(layer->m_pAccount->GetPersonCard(card.Receive())))
            m_pCard->ShowPersonCard(screenY, card.get());
    } else {
        vlsm::CEnterpriseCard card;
        if (SUCCEEDED(layer->m_pAccount->GetEnterpriseCard(identity, card.Receive())))
            m_pCard->ShowEnterpriseCard(screenY, card.get());
    }
}

void CContactsWindowService::CloseAllAMLinkManWindows()
{
    // The shell:: prefix picks the free function. Without it the name would find this member
    // first, and the call would recurse without end.
    shell::CloseAllAMLinkManWindows();
}

void CContactsWindowService::CloseAllLMDetailWindows()
{
    shell::CloseAllLMDetailWindows();
}

void CContactsWindowService::OpenLMDetailWindow(IContact* contact)
{
    shell::OpenLMDetailWindow(contact);
}

void RegisterContactsWindowService()
{
    RegisterLinkPhoneDialog();
    shell::RegisterContactsWindow(std::make_shared<CContactsWindowService>());
}

IMemoThreadStarter* CContactsWindowService::MemoThreads()
{
    // Made on the first request and kept; callers borrow the pointer, which is good for as long as
    // the service lives.
    if (!m_pMemoThreads)
        m_pMemoThreads = std::make_unique<CMemoThreadStarter>();
    return m_pMemoThreads.get();
}

void CContactsWindowService::OpenCallHistory(WPARAM request)
{
    // The WPARAM holds the address of a record, so the sender has to keep that record alive until
    // this call returns.
    CCallHistoryManager::Instance().OpenCallHistory(reinterpret_cast<const tagCallHistoryRequest*>(request));
}

void CContactsWindowService::CloseAllCallHistory()
{
    CCallHistoryManager::Instance().CloseAll();
}

} // namespace shell
