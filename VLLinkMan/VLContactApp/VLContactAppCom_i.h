// Type library VLContactAppLib, its objects: the application (ContactApp) with IContactApp
// and IMemberGroup, the organisation, department and contact objects with their
// collections, and the events of the application. The records and enumerations they carry
// are in VLContactApp_i.h, which this header includes; users include this header.
//
// S_FALSE (1) answers a missing argument, a missing owner or a failed lookup; the
// out-parameter is then left as it was unless a method says otherwise.
#pragma once

#include "VLContactApp_i.h"

// Callers read and change the contact tree through these interfaces. Organisations hold
// departments and contacts, departments hold subdepartments and contacts, and each child can also
// carry a link back to its parent. BuildTree sets the downward and upward links in separate calls,
// so neither direction implies the other. Changes that need the server hand back a cookie, and the
// outcome comes later as an event with that number. The order of the virtual methods is the binary
// contract, so inserting or moving one means rebuilding every user of the header.
struct IOrg;
struct IDepartment;
struct IContact;
struct IOrgCollect;
struct IDepartmentCollect;
struct IContactCollect;

struct IOrg : IDispatch {
    virtual HRESULT get_OrgName(BSTR* pVal) = 0;
    virtual HRESULT get_OrgShortName(BSTR* pVal) = 0;
    virtual HRESULT get_nStatus(LONG* pVal) = 0;
    // The id is 32 bits wide here while the store record's is wider; BuildTree narrows it with
    // LONG() both for the object and for its lookup key, so the two still match.
    virtual HRESULT get_OrgServerID(LONG* pVal) = 0;
    virtual HRESULT put_OrgServerID(LONG newVal) = 0;
    // This is the group the organisation's own top level hangs from. With a value of 10, BuildTree
    // puts a department whose parent group is 10 directly under the organisation, while one whose
    // parent is 25 is reached only through department 25.
    virtual HRESULT get_GroupServerID(LONG* pVal) = 0;
    virtual HRESULT put_GroupServerID(LONG newVal) = 0;
    virtual HRESULT get_Expand(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_Expand(VARIANT_BOOL newVal) = 0;
    // This fills the downward list only; BuildTree calls put_ParentOrg on the department itself.
    // Deeper departments get that upward link too but are not added here, so the link does not
    // prove membership of this list.
    virtual HRESULT AddDepartmentObject(IDepartment* pDepartment) = 0;
    // Asks the server for a new group; *pCookies is the request's cookie, 0 when not sent.
    virtual HRESULT AddDepartment(BSTR bstrName, LONG* pCookies) = 0;
    virtual HRESULT GetDepCollect(IDepartmentCollect** ppCollect) = 0;
    // S_FALSE passes the SUCCEEDED macro, so a failed lookup has to be told apart by comparing
    // with S_OK. Start with a null pointer, as the out-parameter is otherwise left as it was.
    virtual HRESULT FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment) = 0;
    // BuildTree adds a contact here only when its group is the organisation's root group. If a
    // department has that same group id, the contact is added to that department as well, so
    // adding up both lists can count it twice.
    virtual HRESULT AddContactObject(IContact* pContact) = 0;
    virtual HRESULT GetContactCollect(IContactCollect** ppCollect) = 0;
    virtual HRESULT GetHavePhoneContactCount(LONG* pCount) = 0;
    virtual HRESULT GetHaveMobileContactCount(LONG* pCount) = 0;
    virtual HRESULT GetHaveMailboxContactCount(LONG* pCount) = 0;
};
VL_DEFINE_IID(IOrg, "{08A6752D-CEA5-4A72-9C7F-3310111941F2}");

struct IDepartment : IDispatch {
    virtual HRESULT get_OrgServerID(LONG* pVal) = 0;
    virtual HRESULT put_OrgServerID(LONG newVal) = 0;
    virtual HRESULT get_PGroupServerID(LONG* pVal) = 0;
    virtual HRESULT put_PGroupServerID(LONG newVal) = 0;
    virtual HRESULT get_GroupServerID(LONG* pVal) = 0;
    virtual HRESULT put_GroupServerID(LONG newVal) = 0;
    virtual HRESULT get_GroupType(LONG* pVal) = 0;
    virtual HRESULT get_DepartmentName(BSTR* pVal) = 0;
    virtual HRESULT put_DepartmentName(BSTR newVal) = 0;
    virtual HRESULT get_Order(LONG* pVal) = 0;
    virtual HRESULT put_Order(LONG newVal) = 0;
    virtual HRESULT get_GPublicFlag(LONG* pVal) = 0;
    virtual HRESULT get_ParentOrg(IOrg** pVal) = 0;
    virtual HRESULT put_ParentOrg(IOrg* newVal) = 0;
    virtual HRESULT get_ParentDepartment(IDepartment** pVal) = 0;
    // Null clears the link, which DropTree uses to break cycles. When two departments share group
    // id 7, a child naming parent 7 is listed under both, but its parent is the later one, because
    // BuildTree looks the parent up by last occurrence.
    virtual HRESULT put_ParentDepartment(IDepartment* newVal) = 0;
    virtual HRESULT get_Expand(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_Expand(VARIANT_BOOL newVal) = 0;
    // Nothing in BuildTree stops a group that names itself as parent from being added to itself,
    // so a recursive walk over subdepartments needs its own guard against loops.
    virtual HRESULT AddSubDepartmentObject(IDepartment* pDepartment) = 0;
    virtual HRESULT Remove() = 0;
    // No cookie comes back from this call or from Remove, so a caller has no number to pair with a
    // later event.
    virtual HRESULT Update(BSTR DepartmentName) = 0;
    // The collection is the department's live list, not a copy: DropTree empties the department by
    // calling RemoveAll on what it gets here. The caller releases the returned reference.
    virtual HRESULT GetSubDepCollect(IDepartmentCollect** ppCollect) = 0;
    virtual HRESULT AddContactObject(IContact* pContact) = 0;
    virtual HRESULT AddContact(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies) = 0;
    virtual HRESULT GetContactCollect(IContactCollect** ppCollect) = 0;
    virtual HRESULT GetHavePhoneContactCount(LONG* pCount) = 0;
    virtual HRESULT GetHaveMobileContactCount(LONG* pCount) = 0;
    virtual HRESULT GetHaveMailboxContactCount(LONG* pCount) = 0;
};
VL_DEFINE_IID(IDepartment, "{B6C333AD-0FE0-4020-A4CA-328D25DE45B7}");

struct IContact : IDispatch {
    virtual HRESULT get_OrgServerID(LONG* pVal) = 0;
    virtual HRESULT put_OrgServerID(LONG newVal) = 0;
    virtual HRESULT get_GroupServerID(LONG* pVal) = 0;
    virtual HRESULT put_GroupServerID(LONG newVal) = 0;
    virtual HRESULT get_LMServerID(LONG* pVal) = 0;
    virtual HRESULT put_LMServerID(LONG newVal) = 0;
    virtual HRESULT get_MapUserID(LONG* pVal) = 0;
    virtual HRESULT put_MapUserID(LONG newVal) = 0;
    virtual HRESULT get_Name(BSTR* pVal) = 0;
    virtual HRESULT get_Sex(BYTE* pVal) = 0;
    virtual HRESULT get_SortOrder(LONG* pVal) = 0;
    virtual HRESULT get_ContactStatus(LONG* pVal) = 0;
    virtual HRESULT get_PublicFlag(LONG* pVal) = 0;
    virtual HRESULT get_Org(IOrg** pVal) = 0;
    virtual HRESULT put_Org(IOrg* newVal) = 0;
    virtual HRESULT get_Department(IDepartment** pVal) = 0;
    // BuildTree passes the first department with the contact's group id. If the root group is 10
    // and no department has group 30, a contact of group 30 gets its organisation link but no
    // department, and stands in neither's list.
    virtual HRESULT put_Department(IDepartment* newVal) = 0;
    // Normal contacts and strangers are loaded in two passes but attached to the tree by the same
    // rules, so a list can mix both and this value tells them apart.
    virtual HRESULT get_ContactType(emContactType* pVal) = 0;
    virtual HRESULT put_ContactType(emContactType newVal) = 0;
    virtual HRESULT get_SubPhone(BSTR* pVal) = 0;
    virtual HRESULT Update(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies) = 0;
    virtual HRESULT Remove() = 0;
    virtual HRESULT MoveToOtherDepartment(LONG nNewGroupServerID) = 0;
    // The caller's record is overwritten with a deep copy it then owns (CoTaskMemFree).
    virtual HRESULT GetContactContent(_structVLLM_CONTACTINFO* pContactInfo) = 0;
    virtual HRESULT SetContactContent(_structVLLM_CONTACTINFO* pContactInfo) = 0;
    virtual HRESULT Combine(_structVLLM_CONTACTINFO* pContactInfo) = 0;
    virtual HRESULT HasMailBox(LONG* pHas) = 0;
    virtual HRESULT GetDefaultMailBox(BSTR* pMailBox) = 0;
};
VL_DEFINE_IID(IContact, "{213AED6F-8B63-4EA7-98D6-346456B42C78}");

struct IOrgCollect : IDispatch {
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT get_Item(LONG nIndex, IOrg** ppOrg) = 0;
    // BuildTree adds every stored row, even when an id repeats. With two organisations of id 5,
    // both are listed, but departments and contacts attach to the first.
    virtual HRESULT AddOrg(IOrg* pOrg) = 0;
    virtual HRESULT FindOrg(LONG nOrgServerID, IOrg** ppOrg) = 0;
    virtual HRESULT Remove(LONG nIndex) = 0;
    virtual HRESULT RemoveAll() = 0;
};
VL_DEFINE_IID(IOrgCollect, "{41DCBC64-FCBC-463B-B5D9-75436417B150}");

struct IDepartmentCollect : IDispatch {
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT get_Item(LONG nIndex, IDepartment** ppDepartment) = 0;
    virtual HRESULT AddDepartment(IDepartment* pDepartment) = 0;
    virtual HRESULT Remove(IDepartment* pDepartment) = 0;
    // DropTree passes VARIANT_FALSE because it visits every department it built from its own list,
    // which also reaches those in loops or under no organisation.
    virtual HRESULT RemoveAll(VARIANT_BOOL bDelChild) = 0;
    virtual HRESULT FindDepartmentByID(LONG nGroupServerID, IDepartment** ppDepartment) = 0;
    virtual HRESULT FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment) = 0;
};
VL_DEFINE_IID(IDepartmentCollect, "{3A8BAB70-6816-4CF8-BE7D-3172C1550E49}");

struct IContactCollect : IDispatch {
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT get_Item(LONG nIndex, IContact** ppContact) = 0;
    virtual HRESULT AddContact(IContact* pContact) = 0;
    virtual HRESULT Remove(IContact* pContact) = 0;
    virtual HRESULT RemoveAll() = 0;
    virtual HRESULT FindContactByID(LONG nLMServerID, IContact** ppContact) = 0;
    virtual HRESULT FindContactByMapID(LONG nMapUserID, IContact** ppContact) = 0;
};
VL_DEFINE_IID(IContactCollect, "{46551EB3-FA23-4CAE-A5A7-F4AA98C22810}");

struct IContactApp : IDispatch {
    virtual HRESULT get_Orgs(IOrgCollect** ppOrgs) = 0;
    virtual HRESULT get_ModuleState(emVLLM_MODULE_STATE* pState) = 0;
    virtual HRESULT SetLogPath(BSTR sLogPath) = 0;
    // Bringing the store up to date takes several server answers, so wait for OnCommonEvent rather
    // than this call's return before treating the contacts as current.
    virtual HRESULT StartupContactApp(BSTR sUserName) = 0;
    virtual HRESULT FuzzyQuery(BSTR strCondition, LONG bSearchAll, IContactCollect** ppCollect) = 0;
    virtual HRESULT GetAtiveOrg(IOrg** ppOrg) = 0;
    virtual HRESULT SetActiveOrg(LONG nOrg) = 0;
    virtual HRESULT FindOrg(LONG nOrgID, IOrg** ppOrg) = 0;
    virtual HRESULT FindDepartment(LONG nOrgID, LONG nDepartmentID, IDepartment** ppDepartment) = 0;
    virtual HRESULT FindContact(LONG nOrgID, LONG nContactID, IContact** ppContact) = 0;
    virtual HRESULT GetUsrName(BSTR* pName) = 0;
    virtual HRESULT FindContactByPhone(BYTE bIsCallIn, _structVLLM_PHONEINFO* pPhone, IContactCollect** ppCollect) = 0;
    virtual HRESULT ContactExistByName(LONG nOrgID, BSTR bstrName, VARIANT_BOOL* bExist) = 0;
    virtual HRESULT GetLMServerIDByOAInternalID(BSTR bstrOAInternalID, LONG nOrgServerID, LONG* pLMServerID) = 0;
    virtual HRESULT GetLMServerIDByPhone(BSTR bstrOAInternalID, LONG nOrgServerID, _structVLLM_PHONEINFO* pPhone,
        LONG* pLMServerID) = 0;
    virtual HRESULT GetAllTradeInfo(tagTradeInfoArray** ppTrades) = 0;
    virtual HRESULT TradeCodeToName(LONG nCode, BSTR* pName) = 0;
    virtual HRESULT TradeNameToCode(BSTR bstrName, LONG* pCode) = 0;
    virtual HRESULT GetTradePCodeBySubCode(LONG nSubCode, LONG* pPCode) = 0;
    virtual HRESULT AddStranger(BSTR bstrPhone, LONG* pLMServerID) = 0;
    virtual HRESULT DelStranger(BSTR bstrPhone) = 0;
    virtual HRESULT FindSameNameContact(BSTR strName, IContactCollect** ppCollect) = 0;
    virtual HRESULT FindStrangerByPhone(BSTR bstrPhone, IContactCollect** ppCollect) = 0;
    virtual HRESULT FindContactByMapID(LONG nOrgID, LONG nMapUserID, IContact** ppContact) = 0;
    // The old tree is dropped and a new one built under the tree lock. Departments kept from
    // before lose their parent, children and contacts, so fetch objects again afterwards. S_OK
    // says that the rebuild ran, not how much was loaded.
    virtual HRESULT CreateLinkmanMemTree() = 0;
    virtual HRESULT FindContactByLMID(LONG nContactID, IContact** ppContact) = 0;
    virtual HRESULT FuzzyQueryDepartment(BSTR strCondition, IDepartmentCollect** ppCollect) = 0;
};
VL_DEFINE_IID(IContactApp, "{B1CBA8BD-F72E-4EC9-96EB-CD2DA8C3EA8C}");

// User-defined recipient groups, kept locally. Everything handed out belongs to the caller
// (CoTaskMemFree on every header, item block and text).
struct IMemberGroup : IDispatch {
    virtual HRESULT AddNormalGroup(tagMemberGroup* pGroup) = 0;
    // Free from the inside out: the texts, then the item block, then the header, since each outer
    // block holds the pointers to the inner ones.
    virtual HRESULT GetAllNormalGroup(tagMemberGroupArray** ppGroups) = 0;
    virtual HRESULT ModifyNormalGroup(tagMemberGroup* pGroup) = 0;
    virtual HRESULT DelNormalGroup(BSTR strMGID) = 0;
    virtual HRESULT IsExistGroup(BSTR strName, BSTR* pID, LONG* pVal) = 0;
    virtual HRESULT FuzzyQueryNormalGroup(BSTR strCondition, tagMemberGroupArray** ppGroups) = 0;
};
VL_DEFINE_IID(IMemberGroup, "{D9530D59-0C5B-42FE-BF4F-E4243DC75785}");

// The application's events. The VARIANT of the first two has type 0x4000 alone with a
// tagDepartmentEventInfo / tagContactEventInfo that lives for the call, or is a null pointer
// for a failure; the cookie is the sequence number of the request the event answers.
struct _IContactAppEvents : IUnknown {
    // Check pInfo for null before reading it, and copy whatever is needed later, because the
    // record is gone once the handler returns.
    virtual HRESULT OnDepartmentEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies) = 0; // [1]
    virtual HRESULT OnContactEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies) = 0;    // [2]
    // Type 2, result 18 once a synchronisation with the server has finished.
    virtual HRESULT OnCommonEvent(LONG nType, LONG nResult, ULONG nReserved) = 0; // [3]
};
VL_DEFINE_IID(_IContactAppEvents, "{CF006AD9-C367-40E5-A4FD-EC177A9F1496}");

// The class map in VLContactApp.cpp ties this id to CContactApp; clients create the application
// object by it.
VL_DEFINE_GUID(CLSID_ContactApp, "{36A136FE-D9A1-44C7-85B9-2F76255CC294}");
VL_DEFINE_GUID(LIBID_VLContactAppLib, "{999F6E6F-6B6B-4B3E-822A-FAB81DF31865}");
VL_DEFINE_GUID(APPID_VLContactApp, "{56EC37E3-D1DE-48C1-9B50-5EDEC228FF7C}");
