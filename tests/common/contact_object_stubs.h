// Interfaces of the contact service and the contacts application's objects with every
// method answering E_NOTIMPL; fakes derive from them and override what their callers use.
#pragma once

#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"
#include "common/contact_service_stub.h"
#include "common/contact_stub.h"

#include "com/atl.h"

#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Provides bases for fakes of an organisation tree: organisations, departments and contacts,
// reached through collection objects. The stubs hold no state and leave out parameters untouched
// when they return E_NOTIMPL, so a fake has to override each step of the path its caller walks,
// for example GetContactCollect on the organisation and then get_Count and get_Item on the
// collection it hands out. ContactListCollect is the ready-made end of such a path: a test fills
// its list directly, and callers read it by count and index.
class OrgStub : public IDispatchImpl<IOrg> {
public:
    HRESULT get_OrgName(BSTR* pVal) override { return E_NOTIMPL; }
    HRESULT get_OrgShortName(BSTR* pVal) override { return E_NOTIMPL; }
    HRESULT get_nStatus(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_OrgServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_OrgServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_GroupServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_GroupServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_Expand(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT put_Expand(VARIANT_BOOL newVal) override { return E_NOTIMPL; }
    HRESULT AddDepartmentObject(IDepartment* pDepartment) override { return E_NOTIMPL; }
    HRESULT AddDepartment(BSTR bstrName, LONG* pCookies) override { return E_NOTIMPL; }
    HRESULT GetDepCollect(IDepartmentCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment) override { return E_NOTIMPL; }
    HRESULT AddContactObject(IContact* pContact) override { return E_NOTIMPL; }
    HRESULT GetContactCollect(IContactCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT GetHavePhoneContactCount(LONG* pCount) override { return E_NOTIMPL; }
    HRESULT GetHaveMobileContactCount(LONG* pCount) override { return E_NOTIMPL; }
    HRESULT GetHaveMailboxContactCount(LONG* pCount) override { return E_NOTIMPL; }
};

// A department can be walked downwards through GetSubDepCollect and GetContactCollect and upwards
// through get_ParentOrg and get_ParentDepartment. These are independent here, so a fake that
// overrides one direction has to keep the other consistent itself. The same goes for property
// pairs: overriding put_Expand stores nothing that get_Expand would return.
class DepartmentStub : public IDispatchImpl<IDepartment> {
public:
    HRESULT get_OrgServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_OrgServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_PGroupServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_PGroupServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_GroupServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_GroupServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_GroupType(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_DepartmentName(BSTR* pVal) override { return E_NOTIMPL; }
    HRESULT put_DepartmentName(BSTR newVal) override { return E_NOTIMPL; }
    HRESULT get_Order(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_Order(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_GPublicFlag(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_ParentOrg(IOrg** pVal) override { return E_NOTIMPL; }
    HRESULT put_ParentOrg(IOrg* newVal) override { return E_NOTIMPL; }
    HRESULT get_ParentDepartment(IDepartment** pVal) override { return E_NOTIMPL; }
    HRESULT put_ParentDepartment(IDepartment* newVal) override { return E_NOTIMPL; }
    HRESULT get_Expand(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT put_Expand(VARIANT_BOOL newVal) override { return E_NOTIMPL; }
    HRESULT AddSubDepartmentObject(IDepartment* pDepartment) override { return E_NOTIMPL; }
    HRESULT Remove() override { return E_NOTIMPL; }
    HRESULT Update(BSTR DepartmentName) override { return E_NOTIMPL; }
    HRESULT GetSubDepCollect(IDepartmentCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT AddContactObject(IContact* pContact) override { return E_NOTIMPL; }
    HRESULT AddContact(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies) override { return E_NOTIMPL; }
    HRESULT GetContactCollect(IContactCollect** ppCollect) override { return E_NOTIMPL; }
    HRESULT GetHavePhoneContactCount(LONG* pCount) override { return E_NOTIMPL; }
    HRESULT GetHaveMobileContactCount(LONG* pCount) override { return E_NOTIMPL; }
    HRESULT GetHaveMailboxContactCount(LONG* pCount) override { return E_NOTIMPL; }
};

// Remove takes a position here, while the department and contact collections take the object
// itself. A fake that supports removal therefore has to settle how indexes shift afterwards.
class OrgCollectStub : public IDispatchImpl<IOrgCollect> {
public:
    HRESULT get_Count(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_Item(LONG nIndex, IOrg** ppOrg) override { return E_NOTIMPL; }
    HRESULT AddOrg(IOrg* pOrg) override { return E_NOTIMPL; }
    HRESULT FindOrg(LONG nOrgServerID, IOrg** ppOrg) override { return E_NOTIMPL; }
    HRESULT Remove(LONG nIndex) override { return E_NOTIMPL; }
    HRESULT RemoveAll() override { return E_NOTIMPL; }
};

// Lookup by id and lookup by name are separate methods, and overriding one leaves the other
// failing. RemoveAll carries a bDelChild flag that the other two collections do not have, so an
// override must take it to replace this method.
class DepartmentCollectStub : public IDispatchImpl<IDepartmentCollect> {
public:
    HRESULT get_Count(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_Item(LONG nIndex, IDepartment** ppDepartment) override { return E_NOTIMPL; }
    HRESULT AddDepartment(IDepartment* pDepartment) override { return E_NOTIMPL; }
    HRESULT Remove(IDepartment* pDepartment) override { return E_NOTIMPL; }
    HRESULT RemoveAll(VARIANT_BOOL bDelChild) override { return E_NOTIMPL; }
    HRESULT FindDepartmentByID(LONG nGroupServerID, IDepartment** ppDepartment) override { return E_NOTIMPL; }
    HRESULT FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment) override { return E_NOTIMPL; }
};

// The two finders search by different keys, nLMServerID and nMapUserID, so a fake overrides the
// one its caller uses. No method keeps the pointer it is given, so none takes a reference on it;
// an override that stores a contact has to do that itself.
class ContactCollectStub : public IDispatchImpl<IContactCollect> {
public:
    HRESULT get_Count(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_Item(LONG nIndex, IContact** ppContact) override { return E_NOTIMPL; }
    HRESULT AddContact(IContact* pContact) override { return E_NOTIMPL; }
    HRESULT Remove(IContact* pContact) override { return E_NOTIMPL; }
    HRESULT RemoveAll() override { return E_NOTIMPL; }
    HRESULT FindContactByID(LONG nLMServerID, IContact** ppContact) override { return E_NOTIMPL; }
    HRESULT FindContactByMapID(LONG nMapUserID, IContact** ppContact) override { return E_NOTIMPL; }
};

#pragma GCC diagnostic pop

// A collection over its own list of contacts, in order; an index outside the list is refused.
class ContactListCollect : public CComObjectRootEx<CComMultiThreadModel>, public ContactCollectStub {
public:
    // IContactCollect is the first entry, which makes it the one ATL uses for IUnknown. The list
    // below is filled directly by the test, because AddContact, the Remove calls and the finders
    // are still the base's and return E_NOTIMPL. It has no lock, so it should be complete before
    // other threads read it.
    BEGIN_COM_MAP(ContactListCollect)
        COM_INTERFACE_ENTRY(IContactCollect)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::vector<CComPtr<IContact>> items;
    // Counts each entry of the list, so an empty list gives 0 with S_OK rather than an error, and
    // a caller's loop simply does not run.
    HRESULT get_Count(LONG* count) override
    {
        *count = LONG(items.size());
        return S_OK;
    }
    // Indexes start at 0. The caller receives its own reference and must release it: assigning the
    // smart pointer to a raw one does not count a reference, which is why AddRef follows
    // explicitly. Without it, the caller's Release would take away the reference the list holds.
    // Entries must not be null, since AddRef is called through them.
    HRESULT get_Item(LONG i, IContact** contact) override
    {
        // The sign is tested before the cast to size_t, which would turn -1 into a huge number.
        // With three contacts, 0 to 2 are accepted, while -1 and 3 return E_INVALIDARG and leave
        // *contact unwritten; with an empty list even 0 is refused.
        if (i < 0 || size_t(i) >= items.size())
            return E_INVALIDARG;
        *contact = items[size_t(i)];
        (*contact)->AddRef();
        return S_OK;
    }
};
