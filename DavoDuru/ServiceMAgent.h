// The main program's question desk for the signed-in account: its identities, user id,
// texts stored with it, the organisation lists after a login, the login history and the
// dial request. It holds no interfaces of its own; each call takes those the service layer
// holds at that moment.
#pragma once

#include "mfc/afx.h"

#include "DataBase_i.h"
#include "Singleton.h"
#include "VLAuthUtilityLayer_i.h"

#include <string>
#include <vector>

class CVLServiceMAgent : public CSingleton<CVLServiceMAgent> {
public:
    ~CVLServiceMAgent();

    LONGLONG GetIdentify();
    LONGLONG GetCurrentOrgId() { return GetIdentify(); }
    LONGLONG GetUserId();
    std::wstring GetUserIdString();
    std::wstring FormatUserId();
    std::wstring GetUserQZID();
    std::wstring GetRegisterEmail();
    std::wstring GetRegisterMobile();
    std::wstring GetAreaCode();
    std::wstring GetAccount();
    std::wstring GetPasswordHash();
    int GetOrgDetail(LONGLONG orgId, tagVLALayerOrgDetail* detail);
    int GetSeatPhoneList(LONGLONG orgId, tagVLALayerPhoneArray* phones);

    void ClearOrgLists();
    void LoadKnownOrgs();
    USHORT FindNewOrgs();
    void StoreOrgList();
    // HTML for the notice window; the organisation names are escaped.
    std::wstring GetOrgMembershipText();
    int SaveLoginAccount();

    void OpenPersonalHomePage() {}
    void OpenClubPage() {}
    void OpenQuickDialCenter() {}
    void OpenHelpPage() {}
    void OpenPayPage(LONGLONG orgId) {}


private:
    friend class CSingleton<CVLServiceMAgent>;
    CVLServiceMAgent() = default;

    tagVLOrgArray m_KnownOrgArray {};
    std::vector<tagVLOrgDetail> m_NewOrgArray;
};

// A text as HTML text (the five characters that mark up HTML escaped).
std::wstring HtmlEscape(const std::wstring& text);
