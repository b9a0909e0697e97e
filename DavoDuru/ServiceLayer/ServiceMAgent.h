// The main program's question desk for the signed-in account: its identities, user id,
// texts stored with it, the organisation lists after a login, the login history and the
// dial request. It holds no interfaces of its own; each call takes those the service layer
// holds at that moment.
#pragma once

#include "mfc/afx.h"

#include "DataBase_i.h"
#include "Singleton.h"
#include "MessageRecords.h"
#include "PhoneText.h"
#include "kxhelp/PhoneHelper.h"
#include "VLAuthUtilityLayer_records.h"
#include "CallRequest.h"

#include <string>
#include <vector>

class CMenuEx;
class CSetPhoneMenu;
class CDOutPhoneMenu;
class CMenuBase;

namespace shell {

// Command ids of the account menus. The owning windows handle them.
constexpr UINT ID_MENU_IDENTITY_FIRST = 32953;   // one per organisation, up to
constexpr UINT ID_MENU_IDENTITY_LAST = 33001;
constexpr UINT ID_MENU_SEATPHONE_FIRST = 32910;  // the bound phone, else the first other, up to
constexpr UINT ID_MENU_SEATPHONE_LAST = 32917;
constexpr UINT ID_MENU_SEATPHONE_ADD = 32918;    // "新增话机"
constexpr UINT ID_MENU_SEATPHONE_EDIT = 32919;   // a row's edit button
constexpr UINT ID_MENU_SEATPHONE_DELETE = 32920; // a row's delete button
constexpr UINT ID_MENU_OUTPHONE_FIRST = 32921;   // one per outgoing number, up to
constexpr UINT ID_MENU_OUTPHONE_LAST = 32951;
constexpr UINT ID_MENU_OUTPHONE_BUY = 32952;     // "购买Velmor号"
// Bitmap resources of the main program the phone menus draw with (magenta transparent).
constexpr UINT IDB_SEATPHONE_MARK = 383;
constexpr UINT IDB_SEATPHONE_KINDS = 275;
constexpr UINT IDB_SEATPHONE_EDIT = 385;
constexpr UINT IDB_SEATPHONE_DELETE = 384;
constexpr UINT IDB_OUTPHONE_MARKS = 359;
constexpr UINT IDB_OUTPHONE_KINDS = 391;
constexpr UINT IDB_OUTPHONE_BUTTON = 274;

struct tagDialParty {
    INT nOrgId;
    INT nDepartmentId;
    INT nContactId;
    INT nContactType;
    WCHAR TName[64];
    INT nHeadImage;
    INT nSex;
    WCHAR TOrgName[64];
    WCHAR TDepartment[64];
    INT nPhoneCount;
    INT nDefaultPhone;
    tagDialPhone Phones[15];
};
struct tagDialRecord {
    INT nRequestType;
    INT nMemberCount;
    tagDialParty Parties[5];
    INT nOwnPhoneCount;
    INT nOwnDefaultPhone;
    tagDialPhone OwnPhones[15];
};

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
    // The user's name and sex in an identity (empty and 0 when the detail cannot be had).
    std::wstring GetUserNameByOrg(LONGLONG orgId);
    INT GetUserDetailSex(LONGLONG orgId);

    USHORT GetOrgSize();
    int GetUserDetail(LONGLONG orgId, tagVLALayerLADetail* detail);
    int GetCurrentUserDetail(tagVLALayerLADetail* detail);
    int GetOutPhoneList(LONGLONG orgId, tagVLALayerOutPhoneArray* phones);
    int GetBindSeatPhone(tagVLALayerPhoneNode* phone);
    int GetBindOutPhone(tagVLALayerOutPhone* phone);
    USHORT GetOrgUPSMRecvStrategy(LONGLONG orgId);
    int GetOrgUPSMRecvMobile(LONGLONG orgId, tagVLALayerPhoneNode* phone);
    BYTE GetAccountSex();
    std::wstring EnCryption(const std::wstring& text);

    // Display texts of the account; "正在获取..." while the service has none.
    std::wstring GetListenPhoneText();
    std::wstring GetDisplayPhoneText();
    std::wstring GetDisplayName();

    // Seat phones of the current identity.
    void CountSeatPhoneKinds(int& mobile, int& office, int& home, int& other);
    void GetAddablePhoneTypes(std::vector<std::wstring>& types);
    void GetEditablePhoneTypes(std::vector<std::wstring>& types, int kind);
    int HasSingleSeatPhone();
    // The seat phone with the node's number parts (compared without case); false when none.
    bool FindSeatPhone(const tagPhoneInfoNode& node, tagVLALayerPhoneNode& found);

    // Checks of lists an edit window is about to save.
    int FindDuplicatePhone(const std::vector<tagPhoneInfoNode*>& phones);
    // 0 fine, 1 an address is malformed, 2 the same kind and address twice.
    int CheckEmailList(const std::vector<tagEmailInfoNode*>& emails);

    // Stored short-message settings of the user.
    int UpdateSMSendMode(LONG mode);
    int UpdateSMMsgMode(LONG mode);

    void ClearOrgLists();
    void LoadKnownOrgs();
    USHORT FindNewOrgs();
    void StoreOrgList();
    // HTML for the notice window; the organisation names are escaped.
    std::wstring GetOrgMembershipText();
    int SaveLoginAccount();

    // The account menus, filled into a new menu object of the caller's. The identity menu:
    // 1 when rows were appended (the caller then sizes, creates and shows it). The phone
    // menus: 1 when the menu window was created for `owner` and decorated (the caller then
    // shows it with MoveToFitPosition1). Rows beyond a menu's id range are left out.
    int BuildIdentityMenu(CMenuEx* menu);
    int BuildSeatPhoneMenu(CSetPhoneMenu* menu, BOOL canSelect, HWND owner);
    int BuildOutPhoneMenu(CDOutPhoneMenu* menu, HWND owner);

    // The portal's pages in the default browser, signed on with the account and its digest;
    // an organisation's pages for an organisation id, the personal ones for 0.
    void OpenPersonalHomePage();
    void OpenClubPage();
    void OpenQuickDialCenter();
    void OpenHelpPage();
    // These three open nothing when no address is configured.
    void OpenPayPage(LONGLONG orgId);
    void OpenPhoneNumberManagePage(LONGLONG orgId);

    // A call from any window: the called parties completed from the contacts, the user's
    // own phones added, the state of the client checked, the call handed to the engine.
    int DialRequest(const tagCallRequest* request);
    int PlaceCall(tagDialRecord* record);
    int SubmitCall(tagDialRecord* record);
    int CheckEngineState(std::wstring& text, int& bringForward);
    static INT GetHeadImageId(INT orgId, INT contactType, INT sex);

private:
    friend class CSingleton<CVLServiceMAgent>;
    CVLServiceMAgent() = default;

    tagVLOrgArray m_KnownOrgArray {};
    std::vector<tagVLOrgDetail> m_NewOrgArray;
};

// The data of a menu's item `id`; `found` is false for no such item or one without data.
LONGLONG MenuItemData(CMenuBase* menu, UINT id, bool& found);
// Why the account cannot switch to organisation `orgId`, as the box says it (dissolved,
// stopped, trial over); empty when it can. `readable` is false when the organisation's
// detail could not be read.
std::wstring OrgSwitchRefusal(IVLAuthUtility* utility, LONGLONG orgId, bool& readable);

// A text as HTML text (the five characters that mark up HTML escaped).
std::wstring HtmlEscape(const std::wstring& text);

} // namespace shell
