// How the contacts windows reach the address book: thin typed calls over the contact
// service's objects (a failed result raises the interface's COM error, a call through a
// null pointer raises E_POINTER), the creation of the contact service and of the
// import/export server, the search into a result list, the two contact-id lookups and the
// conversions of the program's phone, messenger and e-mail lists into content arrays.
#pragma once

#include "ContactIO_i.h"
#include "VLContactAppCom_i.h"
#include "VLContactApp_i.h"
#include "VLServiceM_i.h"
#include "com/atl.h"
#include "kxhelp/PhoneHelper.h"

#include <mutex>
#include <string>
#include <vector>

struct IImExportMan;
class CDisplyFindLMListBox;

namespace shell {

namespace lmcall {

// IVLContactService.
// The answer VARIANT as the service gives it (VT_BYREF alone holding the collection).
void FuzzyQuery(IVLContactService* service, const std::wstring& condition, LONG searchAll, VARIANT* contacts);
// The organisation collection, or null when the answer held none.
CComPtr<IOrgCollect> GetOrgs(IVLContactService* service, LONG reserved = 0);
LONG GetLMServerIDByOAInternalID(IVLContactService* service, const std::wstring& internalId, LONG orgId);
LONG GetLMServerIDByPhone(IVLContactService* service, const std::wstring& internalId, LONG orgId,
    VARIANT* phone);

// IOrgCollect, IDepartmentCollect, IContactCollect.
LONG Count(IOrgCollect* orgs);
CComPtr<IOrg> Item(IOrgCollect* orgs, LONG index);
CComPtr<IOrg> FindOrg(IOrgCollect* orgs, LONG orgId);
LONG Count(IDepartmentCollect* departments);
CComPtr<IDepartment> Item(IDepartmentCollect* departments, LONG index);
LONG Count(IContactCollect* contacts);
CComPtr<IContact> Item(IContactCollect* contacts, LONG index);

// IOrg.
std::wstring OrgShortName(IOrg* org);
std::wstring OrgName(IOrg* org);
LONG OrgServerID(IOrg* org);
LONG GroupServerID(IOrg* org);
bool Expand(IOrg* org);
void PutExpand(IOrg* org, bool expand);
// The cookie of the request.
LONG AddDepartment(IOrg* org, const std::wstring& name);
CComPtr<IDepartmentCollect> GetDepCollect(IOrg* org);
CComPtr<IContactCollect> GetContactCollect(IOrg* org);

// IDepartment.
LONG OrgServerID(IDepartment* department);
LONG PGroupServerID(IDepartment* department);
LONG GroupServerID(IDepartment* department);
LONG GroupType(IDepartment* department);
std::wstring DepartmentName(IDepartment* department);
LONG Order(IDepartment* department);
LONG GPublicFlag(IDepartment* department);
bool Expand(IDepartment* department);
void PutExpand(IDepartment* department, bool expand);
void Remove(IDepartment* department);
void Update(IDepartment* department, const std::wstring& name);
CComPtr<IDepartmentCollect> GetSubDepCollect(IDepartment* department);
CComPtr<IContactCollect> GetContactCollect(IDepartment* department);

// IContact.
LONG OrgServerID(IContact* contact);
LONG GroupServerID(IContact* contact);
LONG LMServerID(IContact* contact);
std::wstring Name(IContact* contact);
BYTE Sex(IContact* contact);
LONG SortOrder(IContact* contact);
LONG ContactStatus(IContact* contact);
LONG PublicFlag(IContact* contact);
emContactType ContactType(IContact* contact);
std::wstring SubPhone(IContact* contact);
CComPtr<IOrg> Org(IContact* contact);
CComPtr<IDepartment> Department(IContact* contact);
void Remove(IContact* contact);
void MoveToOtherDepartment(IContact* contact, LONG newGroupId);
// Fills the caller's record (its texts the caller's to free).
void GetContactContent(IContact* contact, _structVLLM_CONTACTINFO* content);

} // namespace lmcall

// The shared search pointer of the service layer is used by the search bar, the message
// controller and the group message window; every use of it holds this lock, so nobody
// calls through a pointer another thread has just released.
std::recursive_mutex& ContactQueryLock();

// Object creation: the held pointer is released, then the class is created as IUnknown, run
// and asked for the interface; on any failure the pointer stays empty and the result is
// returned.
HRESULT CreateContactService(CComPtr<IVLContactService>& service);
HRESULT CreateImExportMan(CComPtr<IImExportMan>& imExport);

// Searches the address book for `text` and fills the list with one row per contact found
// (the name, or "name(sub-phone)"); the number found, 0 when none or without a service.
// A contact that cannot be read adds no row.
LONG FuzzyQueryContactsToListBox(const std::wstring& text, CDisplyFindLMListBox* list);

// A contact id, or -1 when the contact service cannot be created. The lookup by internal id
// lets the search pointer go afterwards; the one by phone keeps it.
LONG QueryLMServerIdByOAInternalId(const std::wstring& internalId, LONG orgId);
LONG QueryLMServerIdByPhone(const std::wstring& internalId, LONG orgId, const std::wstring& number);

// The program's lists into the arrays of a content record (texts from the task allocator,
// owned by the array). 1 when every node fitted; 0 for a missing array or when the list is
// longer than the array, after converting the nodes that fit.
int PhoneListToContactPhoneArray(const std::vector<tagPhoneInfoNode>& phones, _structVLLM_PHONEINFO_ARRAY* array);
int InfoListToContactInfoArray(const std::vector<tagIMInfoNode>& accounts, _structVLLM_IMINFO_ARRAY* array);
int InfoListToContactInfoArray(const std::vector<tagEmailInfoNode>& addresses, _structVLLM_EMAILINFO_ARRAY* array);

namespace lmcall {
// IImExportMan.
void OpenDlg(IImExportMan* imExport, const std::wstring& templateUrl, emDlgType type);
emContactIOState ContactIOState(IImExportMan* imExport);
} // namespace lmcall

} // namespace shell
