/*
 * Connects the contact windows to the rest of the program through one replaceable host object.
 * LinkManHost() returns the installed host, or a built-in one whose methods forward to the
 * application's services, and the free functions here go through it too, so an installed host sees
 * their requests. The second half keeps the one shared hover card, made on first demand by a
 * registered maker and handed out only while its window exists.
 */
#include "LinkManHost.h"

#include "LMRegistry.h"
#include "LMShortInfoPanel.h"

#include "AppLog.h"
#include "CallRequest.h"
#include "ClientConfig.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "ShellHooks.h"
#include "ShellServices.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"

#include <mutex>

namespace shell {

namespace {

// Guards the pointer behind Installed(), so that function is called with this lock held. It does
// not cover the hover card variables below.
std::mutex g_lock;
std::shared_ptr<ILinkManHost>& Installed()
{
    static std::shared_ptr<ILinkManHost> host;
    return host;
}

} // namespace

void ILinkManHost::OpenAMLinkManWindowForGroup(IDispatch* department, const std::wstring& number)
{
    shell::OpenAMLinkManWindowForGroup(department, number.c_str());
}
void ILinkManHost::OpenAMLinkManWindowForContact(IDispatch* contact, LONG orgId, LONG groupId, LONG contactId)
{
    shell::OpenAMLinkManWindowForContact(contact, orgId, groupId, contactId);
}
void ILinkManHost::OpenAMLinkManWindow(const tagAddLinkManRequest& request)
{
    shell::OpenAMLinkManWindow(request);
}
void ILinkManHost::OpenLMDetailWindow(IDispatch* contact)
{
    // Asks the object for its IContact interface; for a null or unrelated object typed is null and
    // is passed on as such.
    CComQIPtr<IContact> typed(contact);
    shell::ContactsWindow().OpenLMDetailWindow(typed);
}
void ILinkManHost::OpenSMessageConversation(LONG orgId, LONG contactType, const std::wstring& number, int flag,
    LONGLONG identity, LONG contactId)
{
    shell::ShortMessages().OpenSMessageConversation(orgId, contactType, number, flag, identity, contactId);
}
bool ILinkManHost::FindMoreSMessageWindow()
{
    return shell::ShortMessages().IsGroupWindowOpen();
}
void ILinkManHost::OpenMoreSMessageWindow(const std::wstring&, LONG, LONG orgId)
{
    shell::ShortMessages().OpenGroupWindow(orgId);
}
bool OpenConversationWithNumber(const std::wstring& text)
{
    // Returns false, without opening anything, unless the text can be read as a mobile number. The
    // user's own area code serves as context for the analysis.
    vlpf::CPhoneInfo info;
    if (!CPhoneHelper::AnalyzePhone(text, CVLServiceMAgent::GetInstance()->GetAreaCode(), eInputFromMoreMessage,
            info.get()))
        return false;
    int mobile = 0;
    // Both the result of the call and the value it writes have to agree before the number counts
    // as mobile.
    const bool isMobile = CPhoneHelper::IsMobilePhone(info.get(), mobile) && mobile;
    std::wstring shown;
    if (isMobile)
        CPhoneHelper::ShowPhoneNumber(info.get(), shown, eToTelrecords);
    if (!isMobile)
        return false;
    tagPhoneOwnerInfo owner {};
    // Defaults for a number nobody in the contacts has: the user's own identity as org and contact
    // id 0. A match replaces all three values; without one the conversation still opens.
    LONG org = LONG(CVLServiceMAgent::GetInstance()->GetIdentify()), contactId = 0, type = 3;
    if (ContactService_FormatPhoneToContact(CVLServiceLayer::GetInstance()->m_pContact, shown, &owner)) {
        org = owner.lOrgServerId;
        contactId = owner.lLMServerId;
        type = owner.nContactType;
    }
    LinkManHost().OpenSMessageConversation(org, type, shown, 0, -1, contactId);
    return true;
}

void OpenAddContactWithNumber(const std::wstring& number)
{
    tagAddLinkManRequest request;
    request.kind = 2;
    // Org id 0 stands for the personal book, as in the hover card's Kind().
    request.orgId = 0;
    request.phone.strPhoneNumber = number;
    LinkManHost().OpenAMLinkManWindow(request);
}

int ILinkManHost::DialRequest(const tagCallRequest* request)
{
    return CVLServiceMAgent::GetInstance()->DialRequest(request);
}
int ILinkManHost::ShowTip(const std::wstring& text, UINT type)
{
    return ShowSystemTip(text, type, 340, 151, nullptr);
}
void ILinkManHost::OpenUrl(const std::wstring& url)
{
    Shell().prompts->OpenUrl(url);
}
CWnd* ILinkManHost::MainWindow()
{
    return AfxGetMainWnd();
}

ILinkManHost& LinkManHost()
{
    // The lock covers only the choice of host; the caller uses the reference after it is released,
    // so the host must not be replaced while a call on it is running.
    std::lock_guard hold(g_lock);
    static ILinkManHost fallback;
    return Installed() ? *Installed() : fallback;
}

void SetLinkManHost(std::shared_ptr<ILinkManHost> host)
{
    std::lock_guard hold(g_lock);
    // Installing a null pointer brings the built-in host back.
    Installed() = std::move(host);
}

void OpenPortalPage(ePortalPage page, LONGLONG orgId)
{
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    const std::wstring account = agent->GetAccount(), digest = agent->GetPasswordHash();
    CClientConfig& config = CClientConfig::Instance();
    std::wstring url;
    // Only the OrgInfo page uses orgId. A page matching no case leaves the address empty, and then
    // nothing is opened.
    switch (page) {
    case ePortalPage::OrgRegister: url = config.GetOrgRegisterPageUrl(account, digest); break;
    case ePortalPage::OrgList: url = config.GetOrgListUrl(account, digest); break;
    case ePortalPage::OrgInfo: url = config.GetOrgInfoUrl(account, digest, orgId); break;
    }
    // The address carries the digest: it is handed on, never written anywhere.
    if (!url.empty())
        LinkManHost().OpenUrl(url);
}

namespace {
// Not owned here: whoever deletes the card has to call SetHoverCard(nullptr) first, since the
// window check below reads the object itself.
CLMShortInfoPanel* g_hoverCard = nullptr;
std::function<CLMShortInfoPanel*()> g_makeHoverCard;

CLMShortInfoPanel* LiveHoverCard()
{
    // A card whose window has been destroyed counts as absent, although the pointer is still set.
    return g_hoverCard && ::IsWindow(g_hoverCard->GetSafeHwnd()) ? g_hoverCard : nullptr;
}
}

CLMShortInfoPanel* GetHoverCard()
{
    if (!g_hoverCard && g_makeHoverCard) {
        // Once: a card that cannot be made is not tried again on every pointer move.
        auto make = std::move(g_makeHoverCard);
        // Cleared before the call, so a request for the card made while it is being built gets
        // null instead of building a second one. If make() returns null, later calls return null
        // too until a new maker or card is set.
        g_makeHoverCard = nullptr;
        g_hoverCard = make();
    }
    return LiveHoverCard();
}

void SetHoverCard(CLMShortInfoPanel* card)
{
    g_hoverCard = card;
}

void SetHoverCardMaker(std::function<CLMShortInfoPanel*()> make)
{
    g_makeHoverCard = std::move(make);
}

void HideHoverCard()
{
    // A card not made yet has nothing to hide.
    if (CLMShortInfoPanel* card = LiveHoverCard())
        card->HideCard();
}

} // namespace shell
