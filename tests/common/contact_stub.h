// The contact object's interface with every method answering E_NOTIMPL; the shared fake contact
// and the benchmarks' contacts derive from it.
#pragma once

#include "VLContactAppCom_i.h"

#include "com/atl.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Lets a fake contact implement only the properties its test reads. Nothing is stored, so a value
// given to a put_ method is dropped and the matching get_ method still fails; a fake that needs
// the round trip overrides both. Getters leave their out parameter untouched, so callers that
// ignore the result go on with their own initial value.
class ContactStub : public IDispatchImpl<IContact> {
public:
    HRESULT get_OrgServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_OrgServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_GroupServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_GroupServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_LMServerID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_LMServerID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_MapUserID(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_MapUserID(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_Name(BSTR* pVal) override { return E_NOTIMPL; }
    // FillContacts in contact_tree_fill.h starts sex at 2 and ignores this result, so a contact
    // without its own get_Sex enters the tree with 2.
    HRESULT get_Sex(BYTE* pVal) override { return E_NOTIMPL; }
    HRESULT get_SortOrder(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_ContactStatus(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_PublicFlag(LONG* pVal) override { return E_NOTIMPL; }
    // An override that hands out an object must AddRef it first, since the caller releases the
    // pointer it receives.
    HRESULT get_Org(IOrg** pVal) override { return E_NOTIMPL; }
    HRESULT put_Org(IOrg* newVal) override { return E_NOTIMPL; }
    HRESULT get_Department(IDepartment** pVal) override { return E_NOTIMPL; }
    HRESULT put_Department(IDepartment* newVal) override { return E_NOTIMPL; }
    HRESULT get_ContactType(emContactType* pVal) override { return E_NOTIMPL; }
    HRESULT put_ContactType(emContactType newVal) override { return E_NOTIMPL; }
    HRESULT get_SubPhone(BSTR* pVal) override { return E_NOTIMPL; }
    HRESULT Update(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies) override { return E_NOTIMPL; }
    HRESULT Remove() override { return E_NOTIMPL; }
    HRESULT MoveToOtherDepartment(LONG nNewGroupServerID) override { return E_NOTIMPL; }
    HRESULT GetContactContent(_structVLLM_CONTACTINFO* pContactInfo) override { return E_NOTIMPL; }
    HRESULT SetContactContent(_structVLLM_CONTACTINFO* pContactInfo) override { return E_NOTIMPL; }
    HRESULT Combine(_structVLLM_CONTACTINFO* pContactInfo) override { return E_NOTIMPL; }
    HRESULT HasMailBox(LONG* pHas) override { return E_NOTIMPL; }
    HRESULT GetDefaultMailBox(BSTR* pMailBox) override { return E_NOTIMPL; }
};

#pragma GCC diagnostic pop
