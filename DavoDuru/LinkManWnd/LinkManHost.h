// What the contacts window's panels reach outside themselves: the contact, conversation,
// group-message and call-history windows (their registries' open functions, built with the
// contacts window's second part and the short messages), the dial operation, the message box
// and the portal pages. One process-wide host; tests put recorders in its place.
#pragma once

#include "LMTreeBase.h"
#include "kxhelp/PhoneHelper.h"

#include "mfc/afx.h"

#include <functional>
#include <memory>
#include <string>

struct tagCallRequest;
struct IContact;

namespace shell {

class ILinkManHost {
public:
    virtual ~ILinkManHost() = default;
    // The add-contact window for a group (department object or none), pre-filled with a
    // number when one is given.
    virtual void OpenAMLinkManWindowForGroup(IDispatch* department, const std::wstring& number);
    virtual void OpenAMLinkManWindowForContact(IDispatch* contact, LONG orgId, LONG groupId, LONG contactId);
    virtual void OpenAMLinkManWindow(const tagAddLinkManRequest& request);
    virtual void OpenLMDetailWindow(IDispatch* contact);
    // identity -1: the current one.
    virtual void OpenSMessageConversation(LONG orgId, LONG contactType, const std::wstring& number, int flag,
        LONGLONG identity, LONG contactId);
    virtual bool FindMoreSMessageWindow();
    virtual void OpenMoreSMessageWindow(const std::wstring& key, LONG groupId, LONG orgId);
    // The service layer's dial operation; non-zero on success.
    virtual int DialRequest(const tagCallRequest* request);
    // The application's message box (340 x 151); the button pressed.
    virtual int ShowTip(const std::wstring& text, UINT type);
    // A portal page in the default browser: handed on as one argument, never logged.
    virtual void OpenUrl(const std::wstring& url);
    // The main window (its hover card and its user-picture command); null before it exists.
    virtual CWnd* MainWindow();
};

ILinkManHost& LinkManHost();
// Null restores the default host.
void SetLinkManHost(std::shared_ptr<ILinkManHost> host);

// The conversation with a typed number, as the dial pad and the floating window open it: the
// number read as a group-message entry, only a mobile one going on, in its display form, with
// the contact it belongs to (else the current identity and a stranger's kind). False when the
// number is not a mobile one.
bool OpenConversationWithNumber(const std::wstring& text);
// The add-contact window with a number and no group chosen.
void OpenAddContactWithNumber(const std::wstring& number);

// The portal's organisation pages, signed on with the account and its password digest.
enum class ePortalPage { OrgRegister, OrgList, OrgInfo };
void OpenPortalPage(ePortalPage page, LONGLONG orgId = 0);

// The tip every panel shows when an edit needs the client online.
inline constexpr const wchar_t* kOfflineTip = L"客户端已掉线，请上线后再次尝试！";

class CLMShortInfoPanel;
// The application's one hover card: made by the maker the main window leaves on the first
// call that wants it (the panel shows sooner without it); null before and when it cannot be made.
CLMShortInfoPanel* GetHoverCard();
void SetHoverCard(CLMShortInfoPanel* card);
void SetHoverCardMaker(std::function<CLMShortInfoPanel*()> make);
// Hides the card and its shadow when there is one.
void HideHoverCard();

} // namespace shell
