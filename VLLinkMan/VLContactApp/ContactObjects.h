// The address books as COM objects: organisations, departments, contacts and their three
// collections. The application builds the tree from the store, changes it when the server
// answers and hands its objects to callers.
//
// Locking: the whole tree (every object and collection of every application in the
// process) is guarded by one re-entrant lock, taken by every method that reads or changes
// links, collections or content. Store calls are made under it (tree before store), and
// events are fired after it has been let go.
#pragma once

#include "ContactDBHelper.h"
#include "VLContactAppCom_i.h"

#include "com/atl.h"

#include <functional>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <vector>

namespace vl::contacts {

class ContactRequestManager;

// What the tree objects reach through their owner application.
class ContactOwner {
public:
    // The signed-in user's key (F_OAINTERNALID of every store row).
    virtual std::wstring UserKey() = 0;
    // The store every routine runs on (the memory copy).
    virtual ContactDBHelper& Store() = 0;
    // Null when the protocol library could not be initialised.
    virtual ContactRequestManager* Requests() = 0;
    // `info` null: a failure event with a null VARIANT pointer.
    virtual void FireContactEvent(LONG type, LONG result, const tagContactEventInfo* info, ULONG cookie) = 0;
    // Data that exists only on this computer changed: write the store to its file.
    virtual void LocalDataChanged() = 0;

protected:
    ~ContactOwner() = default;
};

// The owner link the objects share with their application; the application clears it when
// it goes, so an object a caller still holds finds no owner instead of a dead one.
struct OwnerSlot {
    ContactOwner* owner = nullptr;
};
using OwnerRef = std::shared_ptr<OwnerSlot>;

std::recursive_mutex& TreeMutex();
using TreeGuard = std::lock_guard<std::recursive_mutex>;

// An ordered list of interface pointers with one reference each (the same object may be
// listed twice). Callers hold the tree lock.
template <class Elem>
class ItemList {
public:
    LONG Count() const { return LONG(m_items.size()); }
    HRESULT Item(LONG index, Elem** out) const
    {
        if (!out || index < 0 || index >= Count() || !m_items[size_t(index)])
            return S_FALSE;
        return m_items[size_t(index)].CopyTo(out);
    }
    HRESULT Add(Elem* item)
    {
        if (!item)
            return S_FALSE;
        m_items.emplace_back(item);
        return S_OK;
    }
    template <class Pred>
    HRESULT Find(Pred&& match, Elem** out) const
    {
        if (!out)
            return S_FALSE;
        for (const auto& item : m_items)
            if (item && match(item.p))
                return item.CopyTo(out);
        return S_FALSE;
    }
    HRESULT Remove(Elem* item)
    {
        if (!item)
            return S_FALSE;
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->p == item) {
                CComPtr<Elem> gone = std::move(*it);
                m_items.erase(it);
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT RemoveAt(LONG index)
    {
        if (index < 0 || index >= Count())
            return S_FALSE;
        CComPtr<Elem> gone = std::move(m_items[size_t(index)]);
        m_items.erase(m_items.begin() + index);
        return S_OK;
    }
    std::vector<CComPtr<Elem>> Take() { return std::exchange(m_items, {}); }
    const std::vector<CComPtr<Elem>>& Items() const { return m_items; }

private:
    std::vector<CComPtr<Elem>> m_items;
};

// What the three collections share: the list, its count and items, and the tree lock
// around every use.
template <class Itf, class Elem>
class CollectionImpl : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<Itf> {
public:
    HRESULT get_Count(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        TreeGuard tree(TreeMutex());
        *pVal = m_list.Count();
        return S_OK;
    }
    HRESULT get_Item(LONG nIndex, Elem** ppItem) override
    {
        TreeGuard tree(TreeMutex());
        return m_list.Item(nIndex, ppItem);
    }
    std::vector<CComPtr<Elem>> Snapshot()
    {
        TreeGuard tree(TreeMutex());
        return m_list.Items();
    }

protected:
    HRESULT AddItem(Elem* item)
    {
        TreeGuard tree(TreeMutex());
        return m_list.Add(item);
    }
    HRESULT RemoveItem(Elem* item)
    {
        TreeGuard tree(TreeMutex());
        return m_list.Remove(item);
    }
    // The first item whose id property (`get`) equals `id`.
    HRESULT FindById(HRESULT (Elem::*get)(LONG*), LONG id, Elem** out)
    {
        TreeGuard tree(TreeMutex());
        return m_list.Find([&](Elem* e) {
            LONG value = 0;
            return (e->*get)(&value) == S_OK && value == id;
        }, out);
    }

    ItemList<Elem> m_list;
};

class COrgCollect : public CollectionImpl<IOrgCollect, IOrg> {
public:
    BEGIN_COM_MAP(COrgCollect)
        COM_INTERFACE_ENTRY(IOrgCollect)
        COM_INTERFACE_ENTRY2(IDispatch, IOrgCollect)
    END_COM_MAP()
    void FinalRelease() { RemoveAll(); }

    HRESULT AddOrg(IOrg* pOrg) override { return AddItem(pOrg); }
    HRESULT FindOrg(LONG nOrgServerID, IOrg** ppOrg) override
    {
        return FindById(&IOrg::get_OrgServerID, nOrgServerID, ppOrg);
    }
    HRESULT Remove(LONG nIndex) override;
    HRESULT RemoveAll() override;
};

class CDepartmentCollect : public CollectionImpl<IDepartmentCollect, IDepartment> {
public:
    BEGIN_COM_MAP(CDepartmentCollect)
        COM_INTERFACE_ENTRY(IDepartmentCollect)
        COM_INTERFACE_ENTRY2(IDispatch, IDepartmentCollect)
    END_COM_MAP()
    void FinalRelease() { RemoveAll(VARIANT_FALSE); }

    HRESULT AddDepartment(IDepartment* pDepartment) override { return AddItem(pDepartment); }
    HRESULT Remove(IDepartment* pDepartment) override { return RemoveItem(pDepartment); }
    HRESULT RemoveAll(VARIANT_BOOL bDelChild) override;
    HRESULT FindDepartmentByID(LONG nGroupServerID, IDepartment** ppDepartment) override
    {
        return FindById(&IDepartment::get_GroupServerID, nGroupServerID, ppDepartment);
    }
    HRESULT FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment) override;
};

class CContactCollect : public CollectionImpl<IContactCollect, IContact> {
public:
    BEGIN_COM_MAP(CContactCollect)
        COM_INTERFACE_ENTRY(IContactCollect)
        COM_INTERFACE_ENTRY2(IDispatch, IContactCollect)
    END_COM_MAP()
    void FinalRelease() { RemoveAll(); }

    HRESULT AddContact(IContact* pContact) override { return AddItem(pContact); }
    HRESULT Remove(IContact* pContact) override { return RemoveItem(pContact); }
    HRESULT RemoveAll() override;
    HRESULT FindContactByID(LONG nLMServerID, IContact** ppContact) override
    {
        return FindById(&IContact::get_LMServerID, nLMServerID, ppContact);
    }
    HRESULT FindContactByMapID(LONG nMapUserID, IContact** ppContact) override
    {
        return FindById(&IContact::get_MapUserID, nMapUserID, ppContact);
    }
};

// What an organisation or a department counts among its contacts.
enum class ContactCount { Phone, Mobile, Mailbox };

// The children an organisation or a department holds: its departments and its contacts.
class TreeChildren {
public:
    HRESULT Make();
    void Release();
    HRESULT AddDepartment(IDepartment* department);
    HRESULT Departments(IDepartmentCollect** out);
    HRESULT AddContact(IContact* contact);
    HRESULT Contacts(IContactCollect** out);
    // A department's counts stop once their callers' question is answered.
    HRESULT Count(LONG* out, ContactCount kind, bool departmentLimits);
    IDepartmentCollect* DepartmentList() const { return m_deps; }

private:
    CComPtr<IDepartmentCollect> m_deps;
    CComPtr<IContactCollect> m_contacts;
};

class COrg : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IOrg> {
public:
    BEGIN_COM_MAP(COrg)
        COM_INTERFACE_ENTRY(IOrg)
        COM_INTERFACE_ENTRY2(IDispatch, IOrg)
    END_COM_MAP()
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_OrgName(BSTR* pVal) override;
    HRESULT get_OrgShortName(BSTR* pVal) override;
    HRESULT get_nStatus(LONG* pVal) override;
    HRESULT get_OrgServerID(LONG* pVal) override;
    HRESULT put_OrgServerID(LONG newVal) override;
    HRESULT get_GroupServerID(LONG* pVal) override;
    HRESULT put_GroupServerID(LONG newVal) override;
    HRESULT get_Expand(VARIANT_BOOL* pVal) override;
    HRESULT put_Expand(VARIANT_BOOL newVal) override;
    HRESULT AddDepartmentObject(IDepartment* pDepartment) override;
    HRESULT AddDepartment(BSTR bstrName, LONG* pCookies) override;
    HRESULT GetDepCollect(IDepartmentCollect** ppCollect) override;
    HRESULT FindDepartmentByName(BSTR bstrName, IDepartment** ppDepartment) override;
    HRESULT AddContactObject(IContact* pContact) override;
    HRESULT GetContactCollect(IContactCollect** ppCollect) override;
    HRESULT GetHavePhoneContactCount(LONG* pCount) override;
    HRESULT GetHaveMobileContactCount(LONG* pCount) override;
    HRESULT GetHaveMailboxContactCount(LONG* pCount) override;

    // Set by the creator before the object is linked.
    void Init(const OwnerRef& owner, LONG orgId, LONG rootGroupId, std::wstring name, std::wstring shortName,
        LONG status, LONG expanded);

private:
    ContactOwner* Owner() const { return m_owner ? m_owner->owner : nullptr; }

    OwnerRef m_owner;
    LONG m_orgId = -1;
    LONG m_groupId = 0;
    std::wstring m_name;
    std::wstring m_shortName;
    LONG m_status = 1;
    LONG m_expand = 0;
    TreeChildren m_children;
};

class CDepartment : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IDepartment> {
public:
    BEGIN_COM_MAP(CDepartment)
        COM_INTERFACE_ENTRY(IDepartment)
        COM_INTERFACE_ENTRY2(IDispatch, IDepartment)
    END_COM_MAP()
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_OrgServerID(LONG* pVal) override;
    HRESULT put_OrgServerID(LONG newVal) override;
    HRESULT get_PGroupServerID(LONG* pVal) override;
    HRESULT put_PGroupServerID(LONG newVal) override;
    HRESULT get_GroupServerID(LONG* pVal) override;
    HRESULT put_GroupServerID(LONG newVal) override;
    HRESULT get_GroupType(LONG* pVal) override;
    HRESULT get_DepartmentName(BSTR* pVal) override;
    HRESULT put_DepartmentName(BSTR newVal) override;
    HRESULT get_Order(LONG* pVal) override;
    HRESULT put_Order(LONG newVal) override;
    HRESULT get_GPublicFlag(LONG* pVal) override;
    HRESULT get_ParentOrg(IOrg** pVal) override;
    HRESULT put_ParentOrg(IOrg* newVal) override;
    HRESULT get_ParentDepartment(IDepartment** pVal) override;
    HRESULT put_ParentDepartment(IDepartment* newVal) override;
    HRESULT get_Expand(VARIANT_BOOL* pVal) override;
    HRESULT put_Expand(VARIANT_BOOL newVal) override;
    HRESULT AddSubDepartmentObject(IDepartment* pDepartment) override;
    HRESULT Remove() override;
    HRESULT Update(BSTR DepartmentName) override;
    HRESULT GetSubDepCollect(IDepartmentCollect** ppCollect) override;
    HRESULT AddContactObject(IContact* pContact) override;
    HRESULT AddContact(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies) override;
    HRESULT GetContactCollect(IContactCollect** ppCollect) override;
    HRESULT GetHavePhoneContactCount(LONG* pCount) override;
    HRESULT GetHaveMobileContactCount(LONG* pCount) override;
    HRESULT GetHaveMailboxContactCount(LONG* pCount) override;

    void Init(const OwnerRef& owner, const tagGroupInfo& group);

private:
    ContactOwner* Owner() const { return m_owner ? m_owner->owner : nullptr; }

    OwnerRef m_owner;
    LONG m_orgId = -1;
    LONG m_parentGroupId = -1;
    LONG m_groupId = -1;
    LONG m_groupType = 0;
    std::wstring m_name;
    LONG m_order = 0;
    LONG m_publicFlag = 0;
    LONG m_expand = 0;
    CComPtr<IOrg> m_parentOrg;
    CComPtr<IDepartment> m_parentDept;
    TreeChildren m_children;
};

class CContact : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IContact> {
public:
    BEGIN_COM_MAP(CContact)
        COM_INTERFACE_ENTRY(IContact)
        COM_INTERFACE_ENTRY2(IDispatch, IContact)
    END_COM_MAP()
    void FinalRelease();
    // A synchronised book makes its contacts by the hundred thousand, so their objects come
    // from a pool of blocks of their size (a larger class derived from it cannot be made).
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* object) noexcept;
    static void operator delete(void* object, const std::nothrow_t&) noexcept;

    HRESULT get_OrgServerID(LONG* pVal) override;
    HRESULT put_OrgServerID(LONG newVal) override;
    HRESULT get_GroupServerID(LONG* pVal) override;
    HRESULT put_GroupServerID(LONG newVal) override;
    HRESULT get_LMServerID(LONG* pVal) override;
    HRESULT put_LMServerID(LONG newVal) override;
    HRESULT get_MapUserID(LONG* pVal) override;
    HRESULT put_MapUserID(LONG newVal) override;
    HRESULT get_Name(BSTR* pVal) override;
    HRESULT get_Sex(BYTE* pVal) override;
    HRESULT get_SortOrder(LONG* pVal) override;
    HRESULT get_ContactStatus(LONG* pVal) override;
    HRESULT get_PublicFlag(LONG* pVal) override;
    HRESULT get_Org(IOrg** pVal) override;
    HRESULT put_Org(IOrg* newVal) override;
    HRESULT get_Department(IDepartment** pVal) override;
    HRESULT put_Department(IDepartment* newVal) override;
    HRESULT get_ContactType(emContactType* pVal) override;
    HRESULT put_ContactType(emContactType newVal) override;
    HRESULT get_SubPhone(BSTR* pVal) override;
    HRESULT Update(_structVLLM_CONTACTINFO* pContactInfo, LONG* pCookies) override;
    HRESULT Remove() override;
    HRESULT MoveToOtherDepartment(LONG nNewGroupServerID) override;
    HRESULT GetContactContent(_structVLLM_CONTACTINFO* pContactInfo) override;
    HRESULT SetContactContent(_structVLLM_CONTACTINFO* pContactInfo) override;
    HRESULT Combine(_structVLLM_CONTACTINFO* pContactInfo) override;
    HRESULT HasMailBox(LONG* pHas) override;
    HRESULT GetDefaultMailBox(BSTR* pMailBox) override;

    // Takes the row's values and its content (the row's content fields are left null).
    void Init(const OwnerRef& owner, tagContactLoadRow& row, emContactType type);
    // The content as it is kept (arrays not loaded); the caller holds the tree lock.
    const _structVLLM_CONTACTINFO& Content() const { return m_content; }
    // True when the contact has a phone, loading its phones first when needed.
    bool HasPhone();
    // Takes the content (the source's fields are left null).
    void TakeContent(_structVLLM_CONTACTINFO& content);

private:
    ContactOwner* Owner() const { return m_owner ? m_owner->owner : nullptr; }
    void LoadMissingArrays();

    OwnerRef m_owner;
    LONG m_orgId = 0;
    LONG m_groupId = 0;
    LONG m_contactId = 0;
    LONG m_mapUserId = 0;
    LONG m_sortOrder = 0;
    LONG m_status = 0;
    LONG m_publicFlag = 7;
    emContactType m_type = eContactType_Normal;
    std::wstring m_subPhone;
    _structVLLM_CONTACTINFO m_content {};
    CComPtr<IOrg> m_org;
    CComPtr<IDepartment> m_dept;
};

// A new object with one reference held by the returned pointer; null when it could not be
// made.
template <class T>
CComPtr<CComObject<T>> NewObject()
{
    CComObject<T>* raw = nullptr;
    if (FAILED(CComObject<T>::CreateInstance(&raw)) || !raw)
        return nullptr;
    return CComPtr<CComObject<T>>(raw);
}

// The object's C++ side when it is one of ours, else null.
template <class T, class Itf>
T* ObjectOf(Itf* itf)
{
    return dynamic_cast<T*>(itf);
}

// The items of a collection in order (ours directly, another one through its interface).
std::vector<CComPtr<IOrg>> OrgsOf(IOrgCollect* collect);
std::vector<CComPtr<IDepartment>> DepartmentsOf(IDepartmentCollect* collect);
std::vector<CComPtr<IContact>> ContactsOf(IContactCollect* collect);

// Merges `record` into `current` (both task-memory content); the phones, IM accounts and
// e-mail addresses past their limits come back as the text to append to the remark (the
// phones as the display texts `phoneText` gives).
std::wstring MergeContactContent(_structVLLM_CONTACTINFO& current, const _structVLLM_CONTACTINFO& record,
    const std::function<std::wstring(const _structVLLM_PHONEINFO&)>& phoneText);

} // namespace vl::contacts
