// A fake contacts application with an address book held in memory, for the contact service
// and the contacts relay. A phone search finds every contact holding the number, and only
// sub phones (type 6) when a sub phone is asked for.
#pragma once

#include "fakes.h"

#include "common/fake_contact.h"

#include <cwctype>

// The defaults let a test fill in just the fields it looks at. Brace initialisers depend on the
// field order, so a new field belongs at the end.
struct FakeContactData {
    LONG org = 0;
    LONG group = 0;
    LONG id = 0;
    LONG map = 0;
    std::wstring name;
    BYTE sex = 0;
    LONG sort = 0;
    emContactType type = eContactType_Normal;
    std::vector<vltest::FakeContactPhone> phones;
};

// The application's contacts belong to no organisation or department object.
class BookContact : public vltest::FakeContact {
public:
    // Clears the pointer first, then returns S_FALSE, which SUCCEEDED accepts; a caller has to
    // test the pointer and not the HRESULT alone.
    HRESULT get_Org(IOrg** v) override { return *v = nullptr, S_FALSE; }
    HRESULT get_Department(IDepartment** v) override { return *v = nullptr, S_FALSE; }
};

// Takes the data by value so that the phones can be moved out of it. The object starts with a
// reference count of zero, and the returned CComPtr takes the first reference.
inline CComPtr<IContact> MakeContact(FakeContactData d)
{
    CComObject<BookContact>* raw = nullptr;
    CComObject<BookContact>::CreateInstance(&raw);
    raw->org = d.org;
    raw->group = d.group;
    raw->id = d.id;
    raw->mapUser = d.map;
    raw->name = d.name;
    raw->sex = d.sex;
    raw->sortOrder = d.sort;
    raw->type = d.type;
    raw->phones = std::move(d.phones);
    raw->hasContent = true;
    return CComPtr<IContact>(static_cast<IContact*>(raw));
}

class FakeContactCollect : public CComObjectRootEx<CComMultiThreadModel>, public ContactCollectStub {
public:
    BEGIN_COM_MAP(FakeContactCollect)
        COM_INTERFACE_ENTRY(IContactCollect)
    END_COM_MAP()
    HRESULT get_Count(LONG* v) override { return *v = LONG(items.size()), S_OK; }
    // Indexes run from 0: with three items, 0 to 2 succeed, while -1 and 3 give S_FALSE and leave
    // *c unwritten. The reference added belongs to the caller.
    HRESULT get_Item(LONG i, IContact** c) override
    {
        if (i < 0 || size_t(i) >= items.size())
            return S_FALSE;
        *c = items[size_t(i)];
        (*c)->AddRef();
        return S_OK;
    }
    // Holds references, so a found contact stays alive even if the book is emptied while the
    // result is in use.
    std::vector<CComPtr<IContact>> items;
};

class FakeOrgCollect : public CComObjectRootEx<CComMultiThreadModel>, public OrgCollectStub {
public:
    BEGIN_COM_MAP(FakeOrgCollect)
        COM_INTERFACE_ENTRY(IOrgCollect)
    END_COM_MAP()
    HRESULT get_Count(LONG* v) override { return *v = 2, S_OK; }
};

// The service creates this object by its class id, so a test reaches it through last, fills the
// book, and then reads what was recorded or fires events from it.
class FakeContactApp : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<FakeContactApp, &CLSID_ContactApp>,
                       public ContactAppStub,
                       public IConnectionPointContainerImpl<FakeContactApp> {
public:
    BEGIN_COM_MAP(FakeContactApp)
        COM_INTERFACE_ENTRY(IContactApp)
        COM_INTERFACE_ENTRY(IMemberGroup)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeContactApp)
        CONNECTION_POINT_ENTRY(m_events)
    END_CONNECTION_POINT_MAP()

    static inline FakeContactApp* last = nullptr;
    // ATL calls this while creating the object. last names the newest instance without owning it,
    // so it may be used just as long as something else holds the application. Assigning to m_orgs
    // takes the first reference on the collection.
    HRESULT FinalConstruct()
    {
        last = this;
        CComObject<FakeOrgCollect>* orgs = nullptr;
        CComObject<FakeOrgCollect>::CreateInstance(&orgs);
        m_orgs = static_cast<IOrgCollect*>(orgs);
        return S_OK;
    }

    HRESULT SetLogPath(BSTR) override { return S_OK; }
    HRESULT StartupContactApp(BSTR user) override
    {
        startedAs.push_back(WText(user));
        return S_OK;
    }
    HRESULT SetActiveOrg(LONG org) override
    {
        activeOrg = org;
        return S_OK;
    }
    HRESULT get_Orgs(IOrgCollect** orgs) override
    {
        *orgs = m_orgs;
        (*orgs)->AddRef();
        return S_OK;
    }
    HRESULT get_ModuleState(emVLLM_MODULE_STATE* s) override { return *s = eVLLM_RUNNING, S_OK; }
    // Every contact holding the number, in book order.
    HRESULT FindContactByPhone(BYTE direct, _structVLLM_PHONEINFO* phone, IContactCollect** out) override
    {
        // Logs the search in one string: direct 1, type 6, country 86, area 10 and number 555
        // become 1/6/86/10/555.
        searches.push_back(std::to_wstring(direct) + L"/" + std::to_wstring(phone->Type) + L"/" +
            WText(phone->CountryCode) + L"/" + WText(phone->AreaCode) + L"/" + WText(phone->PhoneNumber));
        CComObject<FakeContactCollect>* found = nullptr;
        CComObject<FakeContactCollect>::CreateInstance(&found);
        // The new collection has a count of zero; this reference is the one passed to the caller
        // through *out.
        found->AddRef();
        for (auto& c : book) {
            // The casts are unchecked, so the book must hold only contacts built on FakeContact,
            // such as those from MakeContact.
            auto* fake = static_cast<vltest::FakeContact*>(static_cast<ContactStub*>(c.p));
            for (auto& p : fake->phones)
                if (p.number.held && phone->PhoneNumber && SameNoCase(p.number.text.c_str(), phone->PhoneNumber) &&
                    (phone->Type != 6 || p.type == 6)) {
                    found->items.push_back(c);
                    // One matching phone is enough; without the break a contact holding the number
                    // twice would be listed twice. The area code is logged but not compared.
                    break;
                }
        }
        *out = found;
        return S_OK;
    }
    HRESULT FindContactByMapID(LONG org, LONG map, IContact** out) override
    {
        *out = nullptr;
        for (auto& c : book) {
            auto* fake = static_cast<vltest::FakeContact*>(static_cast<ContactStub*>(c.p));
            // Both ids must match, since the same map id may occur in several organisations; the
            // first match in book order wins.
            if (fake->org == org && fake->mapUser == map) {
                *out = c;
                c->AddRef();
                return S_OK;
            }
        }
        return S_FALSE;
    }
    // As the contacts application does: the caller's own header is filled with a new item block.
    HRESULT GetAllTradeInfo(tagTradeInfoArray** trades) override
    {
        if (!trades || !*trades)
            return S_FALSE;
        // The block and its strings pass to the caller, who must release them. The header's old
        // item pointer is overwritten, so it should own nothing on entry.
        auto* items = static_cast<tagTradeInfo*>(CoTaskMemAlloc(2 * sizeof(tagTradeInfo)));
        items[0] = {1, 0, vl::com::TaskStrDup(L"高新技术")};
        items[1] = {101, 1, vl::com::TaskStrDup(L"互联网/电子商务")};
        (*trades)->nCount = 2;
        (*trades)->pTradeInfo = items;
        return S_OK;
    }
    HRESULT AddNormalGroup(tagMemberGroup*) override
    {
        ++groupsAdded;
        return S_OK;
    }

    // Lets a test raise an application event by passing a callable on to the connection point.
    template <class F>
    void Fire(F f)
    {
        m_events.Fire(f);
    }
    static bool SameNoCase(const wchar_t* a, const wchar_t* b)
    {
        for (; *a && *b; ++a, ++b)
            if (std::towlower(*a) != std::towlower(*b))
                return false;
        // The loop ends when either string does, so the strings are equal only if both are at
        // their terminator: 12 against 123 compares the end with 3 and fails.
        return *a == *b;
    }

    std::vector<CComPtr<IContact>> book;
    std::vector<std::wstring> startedAs, searches;
    // -1 shows that SetActiveOrg has not been called.
    LONG activeOrg = -1;
    int groupsAdded = 0;

private:
    CComPtr<IOrgCollect> m_orgs;
    CConnectionPoint<_IContactAppEvents> m_events {this};
};

class ContactServiceSink : public RecordingSink<_IVLContactServiceEvents> {
public:
    HRESULT OnContactOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL result, UINT cookie) override
    {
        // Prints the result as a number, because it carries a result code: type 3, result 6 and
        // cookie 9 begin the line as contact 3 6 9.
        Add(L"contact " + std::to_wstring(type) + L" " + std::to_wstring(result) + L" " + std::to_wstring(cookie) +
            L" " + Text(v));
        return S_OK;
    }
    HRESULT OnDepartMentOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL result, UINT cookie) override
    {
        // Notes just whether the variant carries an address, so the record's contents are not
        // checked through this line.
        Add(L"department " + std::to_wstring(type) + L" " + std::to_wstring(result) + L" " +
            std::to_wstring(cookie) + L" " + (vl::com::ByRefAddress(v) ? L"record" : L"null"));
        return S_OK;
    }
};

class AccountSink : public RecordingSink<_IVLAccountServiceEvents> {
public:
    HRESULT OnAccountOperatResponse(ULONG type, VARIANT_BOOL ok, VARIANT* v, UINT cookie) override
    {
        // Here the flag is a plain VARIANT_BOOL, so success appears as -1: type 5 with cookie 9
        // gives answer 5 -1 9. The variant is left out of the line.
        Add(L"answer " + std::to_wstring(type) + L" " + std::to_wstring(ok) + L" " + std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnAccountNotifyEvent(LONG type, LONG code, VARIANT* v) override
    {
        Add(L"notify " + std::to_wstring(type) + L" " + std::to_wstring(code) + L" " +
            (vl::com::ByRefAddress(v) ? L"record" : L"null"));
        return S_OK;
    }
};
