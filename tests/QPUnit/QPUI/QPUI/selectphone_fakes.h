// A small enterprise directory held in memory for the transfer chooser and the talking
// window's transfer: organisations with departments (nested) and members with extensions and
// exclusive phones, a contact service answering GetOrgs with them (optionally slowly), and an
// account that tells the user and the identity.
#pragma once

#include "common/contact_object_stubs.h"
#include "common/fake_account_service.h"
#include "common/fake_contact.h"
#include "common/auth_utility_stub.h"
#include "common/class_registration.h"

#include "VLAuthUtilityLayer_i.h"
#include "com/atl.h"
#include "com/runtime.h"
#include "com/variant.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace selphonetest {

// A new object held once, by the pointer returned.
template <class T>
CComPtr<T> Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::CreateInstance(&p);
    // CreateInstance leaves the count at zero and the CComPtr adds the single reference, so the
    // object lives exactly as long as somebody holds it.
    return CComPtr<T>(p);
}

// Slows every member read, so that a window can close while its directory is still loading.
inline std::atomic<int> g_memberDelayMs {0};
// While set, every member read waits: a load that cannot end by itself, whatever the machine's speed.
inline std::atomic<bool> g_holdMembers {false};

using Contact = vltest::FakeContact;

// Only counting and reading by index work, which is enough for walking the list; the other methods
// return E_NOTIMPL, so code that starts to need one gets a failure and not a false answer.
class Contacts : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IContactCollect> {
public:
    BEGIN_COM_MAP(Contacts)
        COM_INTERFACE_ENTRY(IContactCollect)
    END_COM_MAP()
    std::vector<CComPtr<Contact>> items;
    HRESULT get_Count(LONG* v) override { return *v = LONG(items.size()), S_OK; }
    // The index starts at 0, and the caller owns the reference added here. A bad index, negative
    // ones included, makes at() throw std::out_of_range instead of returning a failure code. The
    // comma discards AddRef's count so that S_OK is returned.
    HRESULT get_Item(LONG i, IContact** c) override { return (*c = items.at(size_t(i)).p)->AddRef(), S_OK; }
    HRESULT AddContact(IContact*) override { return E_NOTIMPL; }
    HRESULT Remove(IContact*) override { return E_NOTIMPL; }
    HRESULT RemoveAll() override { return E_NOTIMPL; }
    HRESULT FindContactByID(LONG, IContact**) override { return E_NOTIMPL; }
    HRESULT FindContactByMapID(LONG, IContact**) override { return E_NOTIMPL; }
};

class Department;

class Departments : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IDepartmentCollect> {
public:
    BEGIN_COM_MAP(Departments)
        COM_INTERFACE_ENTRY(IDepartmentCollect)
    END_COM_MAP()
    std::vector<CComPtr<Department>> items;
    HRESULT get_Count(LONG* v) override { return *v = LONG(items.size()), S_OK; }
    // Only declared here: the body calls AddRef on a Department, and that type is complete only
    // further down, since it holds a Departments itself.
    HRESULT get_Item(LONG i, IDepartment** d) override;
    HRESULT AddDepartment(IDepartment*) override { return E_NOTIMPL; }
    HRESULT Remove(IDepartment*) override { return E_NOTIMPL; }
    HRESULT RemoveAll(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT FindDepartmentByID(LONG, IDepartment**) override { return E_NOTIMPL; }
    HRESULT FindDepartmentByName(BSTR, IDepartment**) override { return E_NOTIMPL; }
};

class Department : public CComObjectRootEx<CComMultiThreadModel>, public DepartmentStub {
public:
    BEGIN_COM_MAP(Department)
        COM_INTERFACE_ENTRY(IDepartment)
        COM_INTERFACE_ENTRY2(IDispatch, IDepartment)
    END_COM_MAP()
    LONG id = 0, parent = 0, order = 0;
    std::wstring name;
    // Both collections are made along with the department, so the getters below can hand them out
    // without a null check, and an empty department gives an empty collection.
    CComPtr<Contacts> members {Make<Contacts>()};
    CComPtr<Departments> subs {Make<Departments>()};
    Department() = default;
    HRESULT get_GroupServerID(LONG* v) override { return *v = id, S_OK; }
    HRESULT get_PGroupServerID(LONG* v) override { return *v = parent, S_OK; }
    HRESULT get_Order(LONG* v) override { return *v = order, S_OK; }
    // Each call allocates a new string, which the caller has to free.
    HRESULT get_DepartmentName(BSTR* v) override { return *v = SysAllocString(name.c_str()), S_OK; }
    HRESULT GetContactCollect(IContactCollect** c) override { return (*c = members.p)->AddRef(), S_OK; }
    HRESULT GetSubDepCollect(IDepartmentCollect** c) override { return (*c = subs.p)->AddRef(), S_OK; }
};

inline HRESULT Departments::get_Item(LONG i, IDepartment** d)
{
    return (*d = items.at(size_t(i)).p)->AddRef(), S_OK;
}

class Org : public CComObjectRootEx<CComMultiThreadModel>, public OrgStub {
public:
    BEGIN_COM_MAP(Org)
        COM_INTERFACE_ENTRY(IOrg)
        COM_INTERFACE_ENTRY2(IDispatch, IOrg)
    END_COM_MAP()
    LONG id = 0, group = 0;
    std::wstring name;
    CComPtr<Contacts> members {Make<Contacts>()};
    CComPtr<Departments> departments {Make<Departments>()};
    HRESULT get_OrgServerID(LONG* v) override { return *v = id, S_OK; }
    HRESULT get_GroupServerID(LONG* v) override { return *v = group, S_OK; }
    HRESULT get_OrgName(BSTR* v) override { return *v = SysAllocString(name.c_str()), S_OK; }
    HRESULT GetContactCollect(IContactCollect** c) override { return (*c = members.p)->AddRef(), S_OK; }
    HRESULT GetDepCollect(IDepartmentCollect** c) override { return (*c = departments.p)->AddRef(), S_OK; }
};

class Orgs : public CComObjectRootEx<CComMultiThreadModel>, public OrgCollectStub {
public:
    BEGIN_COM_MAP(Orgs)
        COM_INTERFACE_ENTRY(IOrgCollect)
        COM_INTERFACE_ENTRY2(IDispatch, IOrgCollect)
    END_COM_MAP()
    std::vector<CComPtr<Org>> items;
    HRESULT get_Count(LONG* v) override { return *v = LONG(items.size()), S_OK; }
    HRESULT get_Item(LONG i, IOrg** o) override { return (*o = items.at(size_t(i)).p)->AddRef(), S_OK; }
};

class ContactService : public CComObjectRootEx<CComMultiThreadModel>, public ContactServiceStub {
public:
    BEGIN_COM_MAP(ContactService)
        COM_INTERFACE_ENTRY(IVLContactService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLContactService)
    END_COM_MAP()
    CComPtr<Orgs> orgs {Make<Orgs>()};
    std::vector<std::wstring> asked; // every search condition, in order
    // The collection handed over by address with one reference, as the contact service does.
    HRESULT GetOrgs(LONG, VARIANT* v) override
    {
        IOrgCollect* collection = nullptr;
        // QueryInterface adds the reference that travels with the address; the service keeps its
        // own and can answer again.
        orgs->QueryInterface(__uuidof(IOrgCollect), reinterpret_cast<void**>(&collection));
        *v = vl::com::ByRefVariant(collection);
        return S_OK;
    }
    // Members of every organisation whose name or extension holds the condition, handed over
    // by reference as the contact service does.
    HRESULT FuzzyQuery(BSTR condition, LONG, VARIANT* v) override
    {
        const std::wstring text(condition ? condition : L"");
        asked.push_back(text);
        CComPtr<Contacts> found = Make<Contacts>();
        // Looks at names and extensions but not at phones. An empty condition is turned away,
        // because find of an empty text succeeds at position 0 and would return everybody.
        auto take = [&](const Contacts& from) {
            for (const auto& c : from.items)
                if (!text.empty() && (c->name->find(text) != std::wstring::npos || c->subPhone->find(text) != std::wstring::npos))
                    found->items.push_back(c);
        };
        // A std::function, because the lambda has to call itself by name. It takes a department's
        // own members before those of its sub-departments, so 工 gives 张工, 李工 and 王工 in that order.
        std::function<void(const Departments&)> walk = [&](const Departments& departments) {
            for (const auto& d : departments.items) {
                take(*d->members);
                walk(*d->subs);
            }
        };
        // Every organisation is searched and nothing is filtered by identity; that is left to the
        // caller.
        for (const auto& org : orgs->items) {
            take(*org->members);
            walk(*org->departments);
        }
        VariantInit(v);
        v->vt = VT_BYREF;
        // Detach passes on the only reference. Without it the CComPtr would release the collection
        // on return and the variant would hold a dead address.
        v->byref = static_cast<IContactCollect*>(found.Detach());
        return S_OK;
    }
};

// Each phone is a tuple of type, area code and number; the country code is 86 for all of them.
inline CComPtr<Contact> Member(LONG id, LONG org, const wchar_t* name, const wchar_t* extension = L"",
    std::vector<std::tuple<BYTE, std::wstring, std::wstring>> phones = {})
{
    CComPtr<Contact> c = Make<Contact>();
    c->id = id;
    c->org = org;
    c->name = name;
    c->sex = 0;
    c->type = emContactType(1);
    c->subPhone = extension;
    c->hasContent = true;
    for (auto& [type, area, number] : phones)
        c->phones.push_back({type, L"86", area, number, nullptr});
    // The two switches are read at each call and not when the member is made, so a test can change
    // them after the directory is built.
    c->onRead = [] {
        if (int ms = g_memberDelayMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // Ends only when the flag is cleared, so a test that sets it has to clear it before it
        // waits for the loading to finish.
        while (g_holdMembers.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return c;
}

// Sets what the department reports about its parent but links nothing; the caller must also put it
// in the collection of that parent.
inline CComPtr<Department> Dept(LONG id, LONG parent, const wchar_t* name, LONG order = 0)
{
    CComPtr<Department> d = Make<Department>();
    d->id = id;
    d->parent = parent;
    d->name = name;
    d->order = order;
    return d;
}

// Organisation 5 (the current one): two members at its root, "研发部" with members and a
// sub-department, "未分配部门" and "市场部"; organisation 6 (another) with one member.
inline CComPtr<ContactService> Directory()
{
    CComPtr<ContactService> service = Make<ContactService>();
    CComPtr<Org> org = Make<Org>();
    org->id = 5;
    org->group = 500;
    org->name = L"北方公司";
    org->members->items = {Member(71, 5, L"张总", L"8001"), Member(72, 5, L"李秘书")};
    // The orders are 0, 2 and 1 in the sequence the departments are listed below, so a reader that
    // sorts by order and one that keeps the list's sequence give different trees.
    auto unassigned = Dept(509, 500, L"未分配部门", 0);
    unassigned->members->items = {Member(90, 5, L"赵临时")};
    auto research = Dept(501, 500, L"研发部", 2);
    // The three cover the mixes: 张工 has an extension and a phone, 李工 only a phone of type 5, 王工
    // only a phone of type 0.
    research->members->items = {Member(73, 5, L"张工", L"8101", {{5, L"0755", L"26000001"}}),
        Member(74, 5, L"李工", L"", {{5, L"0755", L"26000002"}}), Member(75, 5, L"王工", L"", {{0, L"", L"13800000001"}})};
    auto group = Dept(503, 501, L"测试组", 0);
    group->members->items = {Member(76, 5, L"陈测")};
    // The link has to agree with the parent id 501 given above.
    research->subs->items = {group};
    auto market = Dept(502, 500, L"市场部", 1);
    org->departments->items = {unassigned, research, market};
    CComPtr<Org> other = Make<Org>();
    other->id = 6;
    other->name = L"南方公司";
    other->members->items = {Member(81, 6, L"外人")};
    // The other organisation comes first, so code that takes the first item instead of looking for
    // id 5 gets the wrong one.
    service->orgs->items = {other, org};
    return service;
}

// Organisation 5 with `departments` departments of `members` members each ("部门<d>",
// "员工<id>", ids from 1; every third member has the extension 8000 + id), for the chooser's
// benchmarks.
inline CComPtr<ContactService> BigDirectory(int departments = 50, int members = 200)
{
    CComPtr<ContactService> service = Make<ContactService>();
    CComPtr<Org> org = Make<Org>();
    org->id = 5;
    org->name = L"北方公司";
    // The ids run on across departments: with 200 members each, the second department starts at
    // 201. The defaults make 50 * 200 = 10000 members.
    LONG id = 1;
    for (int d = 0; d < departments; ++d) {
        // The order repeats after seven departments, so 0, 7 and 14 share order 0 and a sort has
        // ties to deal with.
        auto dept = Dept(1000 + d, 500, (L"部门" + std::to_wstring(d)).c_str(), d % 7);
        for (int m = 0; m < members; ++m, ++id)
            dept->members->items.push_back(
                Member(id, 5, (L"员工" + std::to_wstring(id)).c_str(), m % 3 ? L"" : std::to_wstring(8000 + id).c_str()));
        org->departments->items.push_back(dept);
    }
    service->orgs->items = {org};
    return service;
}

// The account service with the authentication utility beside it: user 1001, the identity and
// area code a test sets.
class Account : public vltest::FakeAccountService, public AuthUtilityStub, public vltest::RegisteredInstance<Account> {
public:
    // One object serves both interfaces, and a request for IDispatch is answered through the
    // account's side.
    BEGIN_COM_MAP(Account)
        COM_INTERFACE_ENTRY(IVLAccountService)
        COM_INTERFACE_ENTRY(IVLAuthUtility)
        COM_INTERFACE_ENTRY2(IDispatch, IVLAccountService)
    END_COM_MAP()
    LONGLONG orgId = 5;
    Account()
    {
        answers = All(S_OK);
        // Has to follow the line that sets all answers, which would overwrite it.
        answers.simpleDisplayInfo = S_FALSE;
        defaultArea = L"0755";
    }
    HRESULT GetIdentify(LONGLONG* v) override { return *v = orgId, S_OK; }
    // The settings row that EnsureSettingsRow adds is for the same user, so the two numbers must
    // change together.
    HRESULT GetUserId(LONGLONG* v) override { return *v = 1001, S_OK; }
    HRESULT GetAreaCode(BSTR* v) override { return *v = SysAllocString(L"0755"), S_OK; }
};

} // namespace selphonetest
