// An in-memory address book behind the contact service, for the group-mail window's tests:
// organisations with departments and contacts, the saved common groups, and what was asked.
// The service is registered for the process, so the window's own CoCreateInstance finds it.
#pragma once

#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"

#include "com/atl.h"
#include "common/contact_service_stub.h"
#include "common/fake_contact.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace gsmtest {

inline LPWSTR TaskText(const std::wstring& s)
{
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

template <class T>
T* Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::CreateInstance(&p);
    p->AddRef();
    return p;
}

// The address book's contacts answer every property the window reads from the start.
class FakeContact : public vltest::FakeContact {
public:
    FakeContact()
    {
        org = group = id = mapUser = sortOrder = publicFlag = 0;
        status = 1;
        name = subPhone = mailBox = L"";
        sex = 0;
        type = emContactType(2);
    }
};

class FakeContactCollect : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IContactCollect> {
public:
    BEGIN_COM_MAP(FakeContactCollect)
        COM_INTERFACE_ENTRY(IContactCollect)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::vector<FakeContact*> items;  // not owned: the book keeps them

    HRESULT get_Count(LONG* p) override { *p = LONG(items.size()); return S_OK; }
    HRESULT get_Item(LONG i, IContact** pp) override
    {
        *pp = i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : nullptr;
        if (*pp)
            (*pp)->AddRef();
        return S_OK;
    }
    HRESULT AddContact(IContact*) override { return E_NOTIMPL; }
    HRESULT Remove(IContact*) override { return E_NOTIMPL; }
    HRESULT RemoveAll() override { return E_NOTIMPL; }
    HRESULT FindContactByID(LONG, IContact**) override { return E_NOTIMPL; }
    HRESULT FindContactByMapID(LONG, IContact**) override { return E_NOTIMPL; }
};

class FakeDepartment;

class FakeDepCollect : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IDepartmentCollect> {
public:
    BEGIN_COM_MAP(FakeDepCollect)
        COM_INTERFACE_ENTRY(IDepartmentCollect)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::vector<IDepartment*> items;  // not owned

    HRESULT get_Count(LONG* p) override { *p = LONG(items.size()); return S_OK; }
    HRESULT get_Item(LONG i, IDepartment** pp) override
    {
        *pp = i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : nullptr;
        if (*pp)
            (*pp)->AddRef();
        return S_OK;
    }
    HRESULT AddDepartment(IDepartment*) override { return E_NOTIMPL; }
    HRESULT Remove(IDepartment*) override { return E_NOTIMPL; }
    HRESULT RemoveAll(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT FindDepartmentByID(LONG, IDepartment**) override { return E_NOTIMPL; }
    HRESULT FindDepartmentByName(BSTR, IDepartment**) override { return E_NOTIMPL; }
};

class FakeDepartment : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IDepartment> {
public:
    BEGIN_COM_MAP(FakeDepartment)
        COM_INTERFACE_ENTRY(IDepartment)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::wstring name;
    LONG id = 0, pid = 0, order = 0;
    std::vector<FakeDepartment*> subs;
    std::vector<FakeContact*> contacts;

    LONG WithMail() const
    {
        LONG n = 0;
        for (FakeContact* c : contacts)
            n += c->mailBox->empty() ? 0 : 1;
        for (FakeDepartment* d : subs)
            n += d->WithMail();
        return n;
    }

    HRESULT get_OrgServerID(LONG* p) override { *p = 1; return S_OK; }
    HRESULT put_OrgServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_PGroupServerID(LONG* p) override { *p = pid; return S_OK; }
    HRESULT put_PGroupServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_GroupServerID(LONG* p) override { *p = id; return S_OK; }
    HRESULT put_GroupServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_GroupType(LONG* p) override { *p = 0; return S_OK; }
    HRESULT get_DepartmentName(BSTR* p) override { *p = SysAllocString(name.c_str()); return S_OK; }
    HRESULT put_DepartmentName(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Order(LONG* p) override { *p = order; return S_OK; }
    HRESULT put_Order(LONG) override { return E_NOTIMPL; }
    HRESULT get_GPublicFlag(LONG* p) override { *p = 0; return S_OK; }
    HRESULT get_ParentOrg(IOrg**) override { return E_NOTIMPL; }
    HRESULT put_ParentOrg(IOrg*) override { return E_NOTIMPL; }
    HRESULT get_ParentDepartment(IDepartment**) override { return E_NOTIMPL; }
    HRESULT put_ParentDepartment(IDepartment*) override { return E_NOTIMPL; }
    HRESULT get_Expand(VARIANT_BOOL* p) override { *p = VARIANT_FALSE; return S_OK; }
    HRESULT put_Expand(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT AddSubDepartmentObject(IDepartment*) override { return E_NOTIMPL; }
    HRESULT Remove() override { return E_NOTIMPL; }
    HRESULT Update(BSTR) override { return E_NOTIMPL; }
    HRESULT GetSubDepCollect(IDepartmentCollect** pp) override
    {
        FakeDepCollect* c = Make<FakeDepCollect>();
        c->items.assign(subs.begin(), subs.end());
        *pp = c;
        return S_OK;
    }
    HRESULT AddContactObject(IContact*) override { return E_NOTIMPL; }
    HRESULT AddContact(_structVLLM_CONTACTINFO*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetContactCollect(IContactCollect** pp) override
    {
        FakeContactCollect* c = Make<FakeContactCollect>();
        c->items = contacts;
        *pp = c;
        return S_OK;
    }
    HRESULT GetHavePhoneContactCount(LONG* p) override { *p = 0; return S_OK; }
    HRESULT GetHaveMobileContactCount(LONG* p) override { *p = 0; return S_OK; }
    HRESULT GetHaveMailboxContactCount(LONG* p) override { *p = WithMail(); return S_OK; }
};

class FakeOrg : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IOrg> {
public:
    BEGIN_COM_MAP(FakeOrg)
        COM_INTERFACE_ENTRY(IOrg)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::wstring name;
    LONG id = 0;
    std::vector<FakeDepartment*> deps;
    std::vector<FakeContact*> contacts;

    HRESULT get_OrgName(BSTR* p) override { *p = SysAllocString(name.c_str()); return S_OK; }
    HRESULT get_OrgShortName(BSTR* p) override { *p = SysAllocString(name.c_str()); return S_OK; }
    HRESULT get_nStatus(LONG* p) override { *p = 0; return S_OK; }
    HRESULT get_OrgServerID(LONG* p) override { *p = id; return S_OK; }
    HRESULT put_OrgServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_GroupServerID(LONG* p) override { *p = id; return S_OK; }
    HRESULT put_GroupServerID(LONG) override { return E_NOTIMPL; }
    HRESULT get_Expand(VARIANT_BOOL* p) override { *p = VARIANT_FALSE; return S_OK; }
    HRESULT put_Expand(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT AddDepartmentObject(IDepartment*) override { return E_NOTIMPL; }
    HRESULT AddDepartment(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetDepCollect(IDepartmentCollect** pp) override
    {
        FakeDepCollect* c = Make<FakeDepCollect>();
        c->items.assign(deps.begin(), deps.end());
        *pp = c;
        return S_OK;
    }
    HRESULT FindDepartmentByName(BSTR, IDepartment**) override { return E_NOTIMPL; }
    HRESULT AddContactObject(IContact*) override { return E_NOTIMPL; }
    HRESULT GetContactCollect(IContactCollect** pp) override
    {
        FakeContactCollect* c = Make<FakeContactCollect>();
        c->items = contacts;
        *pp = c;
        return S_OK;
    }
    HRESULT GetHavePhoneContactCount(LONG* p) override { *p = 0; return S_OK; }
    HRESULT GetHaveMobileContactCount(LONG* p) override { *p = 0; return S_OK; }
    HRESULT GetHaveMailboxContactCount(LONG* p) override { *p = 0; return S_OK; }
};

class FakeOrgCollect : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IOrgCollect> {
public:
    BEGIN_COM_MAP(FakeOrgCollect)
        COM_INTERFACE_ENTRY(IOrgCollect)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    std::vector<FakeOrg*> items;

    HRESULT get_Count(LONG* p) override { *p = LONG(items.size()); return S_OK; }
    HRESULT get_Item(LONG i, IOrg** pp) override
    {
        *pp = i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : nullptr;
        if (*pp)
            (*pp)->AddRef();
        return S_OK;
    }
    HRESULT AddOrg(IOrg*) override { return E_NOTIMPL; }
    HRESULT FindOrg(LONG, IOrg**) override { return E_NOTIMPL; }
    HRESULT Remove(LONG) override { return E_NOTIMPL; }
    HRESULT RemoveAll() override { return E_NOTIMPL; }
};

// A saved member entry and group, as the store keeps them.
struct StoredEntry {
    std::wstring id, groupId, name, mail;
    LONG contactId = 0;
    DWORD state = 0;
};
struct StoredGroup {
    std::wstring id, name;
    std::vector<StoredEntry> entries;
};

class FakeContactService : public CComObjectRootEx<CComMultiThreadModel>, public ContactServiceStub {
public:
    BEGIN_COM_MAP(FakeContactService)
        COM_INTERFACE_ENTRY(IVLContactService)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    std::vector<FakeOrg*> orgs;
    std::vector<FakeContact*> all;        // every contact, for FindContactByLMID and FuzzyQuery
    std::vector<FakeDepartment*> allDeps;  // for FuzzyQueryDepartment
    std::vector<StoredGroup> groups;
    int adds = 0, modifies = 0, deletes = 0;

    virtual ~FakeContactService()
    {
        for (FakeContact* c : all)
            c->Release();
        for (FakeDepartment* d : allDeps)
            d->Release();
        for (FakeOrg* o : orgs)
            o->Release();
    }

    FakeOrg* AddOrg(const std::wstring& name, LONG id)
    {
        FakeOrg* o = Make<FakeOrg>();
        o->name = name;
        o->id = id;
        orgs.push_back(o);
        return o;
    }
    FakeDepartment* AddDep(std::vector<FakeDepartment*>& to, const std::wstring& name, LONG id, LONG order = 0)
    {
        FakeDepartment* d = Make<FakeDepartment>();
        d->name = name;
        d->id = id;
        d->order = order;
        to.push_back(d);
        allDeps.push_back(d);
        return d;
    }
    FakeContact* AddContact(std::vector<FakeContact*>& to, const std::wstring& name, const std::wstring& mail,
                            LONG id, LONG org = 1)
    {
        FakeContact* c = Make<FakeContact>();
        c->name = name;
        c->mailBox = mail;
        c->id = id;
        c->org = org;
        to.push_back(c);
        all.push_back(c);
        return c;
    }
    const StoredGroup* Group(const std::wstring& name) const
    {
        for (const StoredGroup& g : groups)
            if (g.name == name)
                return &g;
        return nullptr;
    }

    static void Hand(VARIANT* v, void* p)
    {
        VariantInit(v);
        if (p) {
            v->vt = VT_BYREF;
            v->byref = p;
        }
    }
    static tagMemberGroupArray* Copy(const std::vector<const StoredGroup*>& from)
    {
        auto* a = static_cast<tagMemberGroupArray*>(CoTaskMemAlloc(sizeof(tagMemberGroupArray)));
        a->nCount = INT(from.size());
        a->pArray = static_cast<tagMemberGroup*>(CoTaskMemAlloc(sizeof(tagMemberGroup) * std::max<size_t>(1, from.size())));
        for (size_t i = 0; i < from.size(); ++i) {
            tagMemberGroup& g = a->pArray[i];
            g.pstrID = TaskText(from[i]->id);
            g.pstrName = TaskText(from[i]->name);
            g.pMDArray = static_cast<tagMemberDetailArray*>(CoTaskMemAlloc(sizeof(tagMemberDetailArray)));
            g.pMDArray->nCount = INT(from[i]->entries.size());
            g.pMDArray->pArray = static_cast<tagMemberDetail*>(
                CoTaskMemAlloc(sizeof(tagMemberDetail) * std::max<size_t>(1, from[i]->entries.size())));
            for (size_t j = 0; j < from[i]->entries.size(); ++j) {
                const StoredEntry& e = from[i]->entries[j];
                g.pMDArray->pArray[j] = {TaskText(e.id), TaskText(e.groupId), INT(e.contactId), TaskText(e.name),
                                         TaskText(e.mail), e.state};
            }
        }
        return a;
    }
    static StoredGroup Read(const tagMemberGroup* g)
    {
        StoredGroup s;
        s.id = g->pstrID ? g->pstrID : L"";
        s.name = g->pstrName ? g->pstrName : L"";
        for (INT i = 0; g->pMDArray && i < g->pMDArray->nCount; ++i) {
            const tagMemberDetail& d = g->pMDArray->pArray[i];
            s.entries.push_back({d.pstrID ? d.pstrID : L"", d.pstrMGID ? d.pstrMGID : L"", d.pstrLMName ? d.pstrLMName : L"",
                                 d.pstrMailBox ? d.pstrMailBox : L"", LONG(d.nLMID), d.dwState});
        }
        return s;
    }

    HRESULT FuzzyQuery(BSTR text, LONG, VARIANT* v) override
    {
        FakeContactCollect* c = Make<FakeContactCollect>();
        for (FakeContact* x : all)
            if (x->name->find(text) != std::wstring::npos)
                c->items.push_back(x);
        Hand(v, static_cast<IContactCollect*>(c));
        return S_OK;
    }
    HRESULT GetOrgs(LONG, VARIANT* v) override
    {
        FakeOrgCollect* c = Make<FakeOrgCollect>();
        c->items = orgs;
        Hand(v, static_cast<IOrgCollect*>(c));
        return S_OK;
    }
    HRESULT FindContactByLMID(LONG id, VARIANT* v) override
    {
        for (FakeContact* c : all)
            if (c->id == id) {
                c->AddRef();
                Hand(v, static_cast<IContact*>(c));
                return S_OK;
            }
        Hand(v, nullptr);
        return S_OK;
    }
    HRESULT AddNormalGroup(VARIANT* v) override
    {
        ++adds;
        groups.push_back(Read(static_cast<tagMemberGroup*>(v->byref)));
        return S_OK;
    }
    HRESULT GetAllNormalGroup(VARIANT* v) override
    {
        std::vector<const StoredGroup*> all_;
        for (const StoredGroup& g : groups)
            all_.push_back(&g);
        Hand(v, Copy(all_));
        return S_OK;
    }
    HRESULT ModifyNormalGroup(VARIANT* v) override
    {
        ++modifies;
        StoredGroup s = Read(static_cast<tagMemberGroup*>(v->byref));
        for (StoredGroup& g : groups)
            if (g.id == s.id)
                g = s;
        return S_OK;
    }
    HRESULT DelNormalGroup(BSTR id) override
    {
        ++deletes;
        groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const StoredGroup& g) { return g.id == id; }),
                     groups.end());
        return S_OK;
    }
    HRESULT IsExistGroup(BSTR name, BSTR* id, LONG* val) override
    {
        *val = 0;
        for (const StoredGroup& g : groups)
            if (g.name == name) {
                *val = 1;
                *id = SysAllocString(g.id.c_str());
            }
        return S_OK;
    }
    HRESULT FuzzyQueryNormalGroup(BSTR text, VARIANT* v) override
    {
        std::vector<const StoredGroup*> found;
        for (const StoredGroup& g : groups)
            if (g.name.find(text) != std::wstring::npos)
                found.push_back(&g);
        Hand(v, Copy(found));
        return S_OK;
    }
    HRESULT FuzzyQueryDepartment(BSTR text, VARIANT* v) override
    {
        FakeDepCollect* c = Make<FakeDepCollect>();
        for (FakeDepartment* d : allDeps)
            if (d->name.find(text) != std::wstring::npos)
                c->items.push_back(d);
        Hand(v, static_cast<IDepartmentCollect*>(c));
        return S_OK;
    }
};

// The process's contact service while a test runs: the window's CoCreateInstance gets it.
class ServiceRegistration {
public:
    explicit ServiceRegistration(FakeContactService* service)
    {
        s_service = service;
        auto* factory = new vl::atl::ClassFactory(&Create);
        factory->AddRef();
        CoRegisterClassObject(CLSID_VLContactService, factory, CLSCTX_ALL, REGCLS_MULTIPLEUSE, &m_cookie);
        factory->Release();
    }
    ~ServiceRegistration()
    {
        CoRevokeClassObject(m_cookie);
        s_service = nullptr;
    }

private:
    static HRESULT Create(IUnknown*, REFIID iid, void** ppv)
    {
        return s_service ? s_service->QueryInterface(iid, ppv) : E_FAIL;
    }
    static inline FakeContactService* s_service = nullptr;
    DWORD m_cookie = 0;
};

} // namespace gsmtest

#pragma GCC diagnostic pop
