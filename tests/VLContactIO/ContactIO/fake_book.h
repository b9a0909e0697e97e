// An in-process personal address book behind a fake contact service, for the import engine
// and the export: groups, contacts with their mobiles, the requests the service received in
// order, and answers the test gives later, one at a time, through the engine's handlers.
// Scripted faults: no personal organisation, a failing look-up, a request that is not sent.
#pragma once

#include "contact_stubs.h"
#include "common/fake_contact.h"

#include "com/runtime.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// One number with its parts kept apart. Type 0 is what AddContactNow gives a mobile.
struct BookPhone {
    BYTE type = 0;
    std::wstring country, area, number, extension;
};

// A contact with strings of its own, independent of the record it was read from. The id and group
// stay 0 in the content of a request until the book stores it.
struct BookContact {
    LONG id = 0;
    LONG group = 0;
    std::wstring name;
    std::vector<BookPhone> phones;
    BYTE sex = 0;
    std::wstring birthday, title, company, remark, homeAddress, department;
    LONG trade = 0;
    // Pairs of type and account. The order is kept, so several accounts of one type come out in
    // the order they were added.
    std::vector<std::pair<BYTE, std::wstring>> ims, mails;
};

struct BookGroup {
    LONG id = 0;
    std::wstring name;
};

// A copy of what a request carried.
struct BookRequest {
    enum Kind { AddGroup, AddContact, UpdateContact } kind = AddContact;
    // Set by FakeBook::Request, whatever the maker of the request put here; the answer carries it
    // back so that the engine can match the two.
    ULONG cookie = 0;
    LONG group = 0;        // the group a contact goes into
    LONG contact = 0;      // the contact an update changes
    std::wstring groupName; // the group asked for
    BookContact content;
};

// Records use null for a missing text, and building a std::wstring from null is undefined, so null
// becomes an empty string here.
inline std::wstring Text(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring();
}

// Copies the texts instead of keeping pointers, since a request is looked at long after the caller
// may have freed its record. The id and group are not part of the record and stay 0; whoever makes
// the request notes them beside the content.
inline BookContact CopyRecord(const _structVLLM_CONTACTINFO* r)
{
    BookContact c;
    c.name = Text(r->pName);
    c.sex = r->bSex;
    c.birthday = Text(r->pBirthday);
    c.title = Text(r->pJobTitle);
    c.company = Text(r->pCompanyName);
    c.remark = Text(r->pRemark);
    c.homeAddress = Text(r->pHomeAddress);
    c.department = Text(r->pDepartmentName);
    c.trade = r->nTradeCode;
    // A null array means that the contact has none of that sort and leaves the vector empty. The
    // same holds for the two arrays below.
    if (r->pPhoneArray)
        for (INT i = 0; i < r->pPhoneArray->nPhoneCount; ++i) {
            const auto& p = r->pPhoneArray->pPhone[i];
            c.phones.push_back({p.Type, Text(p.CountryCode), Text(p.AreaCode), Text(p.PhoneNumber), Text(p.Extension)});
        }
    if (r->pImArray)
        for (INT i = 0; i < r->pImArray->nIMCount; ++i)
            c.ims.emplace_back(r->pImArray->pIM[i].Type, Text(r->pImArray->pIM[i].ImAccount));
    if (r->pEmailArray)
        for (INT i = 0; i < r->pEmailArray->nEmailCount; ++i)
            c.mails.emplace_back(r->pEmailArray->pEmail[i].Type, Text(r->pEmailArray->pEmail[i].MailAddress));
    return c;
}

class FakeContactService;

// The one state that all the fake objects share. Requests change nothing in groups or contacts;
// the change happens when AnswerOldest or FireGroupAnswer reports success, so a test can look at
// the book while requests still wait. The methods ending in Now skip the request and change the
// book at once.
struct FakeBook {
    // The service objects over this book (one per window that made one).
    std::vector<FakeContactService*> services;
    // When false, FindOrg still returns S_OK but hands out a null organisation.
    bool hasOrg = true;
    std::vector<BookGroup> groups {{1, L"我的好友"}, {2, L"黑名单"}, {3, L"陌生人"}};
    std::vector<BookContact> contacts;
    std::map<std::wstring, LONG> trades {{L"软件", 7}};

    // Answered requests stay in this list, because ByCookie and CountKind read it; unanswered
    // holds the cookies that still wait, oldest first.
    std::vector<BookRequest> requests;
    std::deque<ULONG> unanswered;
    // The highest number of requests that waited at the same moment. A test can use it to check
    // how many the engine sends before it hears an answer.
    size_t mostOutstanding = 0;
    std::vector<std::wstring> phoneQueries;
    // Starts above 0 because a cookie of 0 stands for a request that was not sent.
    ULONG nextCookie = 100;
    // Raised before use, so the first new id is 1001, well clear of the built-in groups 1 to 3.
    // Groups and contacts draw from the same counter.
    LONG nextId = 1000;

    // Scripted faults.
    HRESULT phoneQueryResult = S_OK;
    // A failure code here makes AddContact return it without recording a request or writing the
    // cookie. It is tested before addContactNotSent, so it wins when both are set.
    HRESULT addContactResult = S_OK;
    bool addContactNotSent = false;

    LONG AddGroupNow(const std::wstring& name)
    {
        groups.push_back({++nextId, name});
        return nextId;
    }
    // Stores each mobile as type 0 with country code 86 and no area. Adding a contact may move the
    // vector, so earlier pointers or references into contacts are no longer valid afterwards.
    LONG AddContactNow(LONG group, const std::wstring& name, std::vector<std::wstring> mobiles = {})
    {
        BookContact c;
        c.id = ++nextId;
        c.group = group;
        c.name = name;
        for (auto& m : mobiles)
            c.phones.push_back({0, L"86", L"", m, L""});
        contacts.push_back(c);
        return c.id;
    }
    // Gives the first match, or null when there is none. The pointer goes into the vector and
    // lasts until a group is added or the list is replaced.
    const BookGroup* GroupByName(const std::wstring& name) const
    {
        for (const auto& g : groups)
            if (g.name == name)
                return &g;
        return nullptr;
    }
    const BookGroup* GroupById(LONG id) const
    {
        for (const auto& g : groups)
            if (g.id == id)
                return &g;
        return nullptr;
    }
    // Gives the request the next cookie, records it and puts it in the queue. The peak is taken
    // after the push so that the new request counts: three requests before the first answer make
    // it 3.
    ULONG Request(BookRequest r)
    {
        r.cookie = nextCookie++;
        requests.push_back(r);
        unanswered.push_back(r.cookie);
        mostOutstanding = std::max(mostOutstanding, unanswered.size());
        return r.cookie;
    }
    // Counts answered and waiting requests alike; each comparison adds 1 or 0.
    size_t CountKind(BookRequest::Kind kind) const
    {
        size_t n = 0;
        for (const auto& r : requests)
            n += r.kind == kind;
        return n;
    }
    const BookRequest* ByCookie(ULONG cookie) const
    {
        for (const auto& r : requests)
            if (r.cookie == cookie)
                return &r;
        return nullptr;
    }
    // The service's answer to the oldest unanswered request: the book changes on success,
    // and the handler hears the result code the contact service passes on. False when no
    // request waits.
    template <class Engine>
    bool AnswerOldest(Engine& engine, bool success = true)
    {
        if (unanswered.empty())
            return false;
        const ULONG cookie = unanswered.front();
        // Taken off the queue before the handler runs. A request the handler sends in reply then
        // joins the end of the queue, and the peak does not count the one being answered.
        unanswered.pop_front();
        // A reference into requests. The engine may send new requests from its handler, which can
        // move that vector, so r must be read before the handler call and not after it.
        const BookRequest& r = *ByCookie(cookie);
        VARIANT v {};
        switch (r.kind) {
        case BookRequest::AddGroup:
            // The group is added before the handler hears of it, so an engine that looks it up by
            // name or id from inside the handler finds it.
            if (success)
                AddGroupNow(r.groupName);
            // The result argument has the type VARIANT_BOOL but carries one of the service's
            // result codes, not true or false, hence the cast.
            engine.DepartmentOperatResponse(&v, eVLCONTACT_Event_Type_AddGroup,
                VARIANT_BOOL(success ? eVLCONTACT_Event_Result_AddGroup_Succeeded : eVLCONTACT_Event_Result_AddGroup_Failed),
                cookie);
            break;
        case BookRequest::AddContact:
            if (success) {
                // The content came from CopyRecord with id and group 0. The id is new, and the
                // group is the one whose AddContact was called.
                BookContact c = r.content;
                c.id = ++nextId;
                c.group = r.group;
                contacts.push_back(c);
            }
            engine.ContactOperatResponse(&v, eVLCONTACT_Event_Type_AddContact,
                VARIANT_BOOL(success ? eVLCONTACT_Event_Result_AddContact_Succeeded
                                     : eVLCONTACT_Event_Result_AddContact_Failed),
                cookie);
            break;
        case BookRequest::UpdateContact:
            if (success)
                for (auto& c : contacts)
                    if (c.id == r.contact) {
                        // The new content replaces the whole contact, so a text the update left
                        // out becomes empty. It brings id and group 0, which is why both are saved
                        // and put back.
                        LONG id = c.id, group = c.group;
                        c = r.content;
                        c.id = id;
                        c.group = group;
                    }
            engine.ContactOperatResponse(&v, eVLCONTACT_Event_Type_ModifyContact,
                VARIANT_BOOL(success ? eVLCONTACT_Event_Result_ModifyContact_Succeeded
                                     : eVLCONTACT_Event_Result_ModifyContact_Failed),
                cookie);
            break;
        }
        return true;
    }
    // Answers every request, those the answers bring included.
    template <class Engine>
    int AnswerAll(Engine& engine, bool success = true)
    {
        // The queue is looked at again after each answer. A group request whose answer brings two
        // contact requests gives 3. An engine that replies to every answer with another request
        // would keep this running forever.
        int n = 0;
        while (AnswerOldest(engine, success))
            ++n;
        return n;
    }
};

using BookPtr = std::shared_ptr<FakeBook>;

template <class T, class... A>
CComPtr<T> MakeFake(A&&... a)
{
    // The object starts with a reference count of 0, as in ATL, and the CComPtr takes the first
    // reference. Callers that hand the object out use Detach to pass that reference on.
    auto* raw = new CComObject<T>(std::forward<A>(a)...);
    return CComPtr<T>(raw);
}

// IDispatch is reached through the named interface, which tells the compiler which base to convert
// through. The classes below use this map so that a query for either interface works.
#define FAKE_COM_MAP(Cls, Itf)          \
    BEGIN_COM_MAP(Cls)                  \
    COM_INTERFACE_ENTRY(Itf)            \
    COM_INTERFACE_ENTRY2(IDispatch, Itf) \
    END_COM_MAP()

// A contact of the book: its name and content are read from the book as it is now, and an
// update becomes a request to the book.
class FakeContactObj : public vltest::FakeContact {
public:
    // id is a member of the base class, so it is set in the body; an initialiser list cannot name
    // it.
    FakeContactObj(BookPtr b, LONG i) : book(std::move(b)) { id = i; }
    // Searches on each call instead of keeping a pointer, because the contacts vector moves and
    // changes between calls. It gives null once the contact is gone, and get_Name and
    // GetContactContent use the result unchecked, so they need a contact that is still in the
    // book.
    BookContact* Data()
    {
        for (auto& c : book->contacts)
            if (c.id == *id)
                return &c;
        return nullptr;
    }
    HRESULT get_Name(BSTR* v) override { return *v = SysAllocString(Data()->name.c_str()), S_OK; }
    // The contact stays as it is for now. The new content is copied into a request, and the book
    // takes it over when that request is answered with success.
    HRESULT Update(_structVLLM_CONTACTINFO* info, LONG* cookie) override
    {
        BookRequest r;
        r.kind = BookRequest::UpdateContact;
        r.contact = *id;
        r.content = CopyRecord(info);
        *cookie = LONG(book->Request(r));
        return S_OK;
    }
    HRESULT GetContactContent(_structVLLM_CONTACTINFO* info) override
    {
        const BookContact& c = *Data();
        *info = {};
        // An empty text becomes null, the reverse of what Text does, so a contact keeps its values
        // through GetContactContent and CopyRecord. The copies come from the COM task allocator
        // because the receiver frees the record, as StoredRecord does with FreeVLLMContactInfo.
        auto dup = [](const std::wstring& s) { return s.empty() ? nullptr : vl::com::TaskStrDup(s); };
        info->pName = dup(c.name);
        info->bSex = c.sex;
        info->pBirthday = dup(c.birthday);
        info->pJobTitle = dup(c.title);
        info->pCompanyName = dup(c.company);
        info->pRemark = dup(c.remark);
        info->pHomeAddress = dup(c.homeAddress);
        info->pDepartmentName = dup(c.department);
        info->nTradeCode = c.trade;
        // With no phones the array pointer stays null from the reset above. Otherwise the header
        // and the elements are two separate blocks, both owned by the receiver.
        if (!c.phones.empty()) {
            auto* a = static_cast<_structVLLM_PHONEINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO_ARRAY)));
            a->nPhoneCount = INT(c.phones.size());
            a->pPhone = static_cast<_structVLLM_PHONEINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO) * c.phones.size()));
            // The block is raw memory, so each element is assigned as a whole and no member keeps
            // a random value.
            for (size_t i = 0; i < c.phones.size(); ++i) {
                const auto& p = c.phones[i];
                a->pPhone[i] = {p.type, dup(p.country), dup(p.area), dup(p.number), dup(p.extension)};
            }
            info->pPhoneArray = a;
        }
        if (!c.ims.empty()) {
            auto* a = static_cast<_structVLLM_IMINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_IMINFO_ARRAY)));
            a->nIMCount = INT(c.ims.size());
            a->pIM = static_cast<_structVLLM_IMINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_IMINFO) * c.ims.size()));
            for (size_t i = 0; i < c.ims.size(); ++i)
                a->pIM[i] = {c.ims[i].first, dup(c.ims[i].second)};
            info->pImArray = a;
        }
        if (!c.mails.empty()) {
            auto* a = static_cast<_structVLLM_EMAILINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO_ARRAY)));
            a->nEmailCount = INT(c.mails.size());
            a->pEmail =
                static_cast<_structVLLM_EMAILINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO) * c.mails.size()));
            for (size_t i = 0; i < c.mails.size(); ++i)
                a->pEmail[i] = {c.mails[i].first, dup(c.mails[i].second)};
            info->pEmailArray = a;
        }
        return S_OK;
    }

    // Shared ownership: an object the engine still holds keeps the book alive after the test lets
    // go of it.
    BookPtr book;
};

class FakeContactList : public CComObjectRootEx<CComMultiThreadModel>, public ContactCollectStub {
public:
    FAKE_COM_MAP(FakeContactList, IContactCollect)
    FakeContactList(BookPtr b, std::vector<LONG> i) : book(std::move(b)), ids(std::move(i)) {}
    HRESULT get_Count(LONG* v) override { return *v = LONG(ids.size()), S_OK; }
    // Indexes start at 0. Outside the range the result is null with S_FALSE, which passes a
    // SUCCEEDED test, so a caller has to look at the pointer as well.
    HRESULT get_Item(LONG i, IContact** out) override
    {
        *out = nullptr;
        if (i < 0 || size_t(i) >= ids.size())
            return S_FALSE;
        *out = MakeFake<FakeContactObj>(book, ids[i]).Detach();
        return S_OK;
    }
    BookPtr book;
    // Fixed when the list is made, so contacts added later do not appear in it; the content of
    // those listed is still read fresh from the book.
    std::vector<LONG> ids;
};

class FakeGroupObj : public CComObjectRootEx<CComMultiThreadModel>, public DepartmentStub {
public:
    FAKE_COM_MAP(FakeGroupObj, IDepartment)
    FakeGroupObj(BookPtr b, LONG i) : book(std::move(b)), id(i) {}
    HRESULT get_GroupServerID(LONG* v) override { return *v = id, S_OK; }
    // Reads the current name from the book. The group must still exist, since the look-up result
    // is used without a check.
    HRESULT get_DepartmentName(BSTR* v) override
    {
        *v = SysAllocString(book->GroupById(id)->name.c_str());
        return S_OK;
    }
    HRESULT AddContact(_structVLLM_CONTACTINFO* info, LONG* cookie) override
    {
        if (FAILED(book->addContactResult))
            return book->addContactResult;
        // Plays a request that was not sent: the call succeeds, but the cookie is 0, nothing is
        // recorded and no answer will follow.
        if (book->addContactNotSent)
            return *cookie = 0, S_OK;
        BookRequest r;
        r.kind = BookRequest::AddContact;
        r.group = id;
        r.content = CopyRecord(info);
        *cookie = LONG(book->Request(r));
        return S_OK;
    }
    HRESULT GetContactCollect(IContactCollect** out) override
    {
        // Collects the ids of this group's contacts as they are now, in book order, which is the
        // order a caller reading by index meets them in. An empty group gives a list with count 0,
        // not null.
        std::vector<LONG> ids;
        for (const auto& c : book->contacts)
            if (c.group == id)
                ids.push_back(c.id);
        *out = MakeFake<FakeContactList>(book, ids).Detach();
        return S_OK;
    }
    BookPtr book;
    LONG id;
};

class FakeGroupList : public CComObjectRootEx<CComMultiThreadModel>, public DepartmentCollectStub {
public:
    FAKE_COM_MAP(FakeGroupList, IDepartmentCollect)
    explicit FakeGroupList(BookPtr b) : book(std::move(b)) {}
    // Count and items come from the book at the moment of the call, so unlike FakeContactList this
    // list shows groups added after it was made.
    HRESULT get_Count(LONG* v) override { return *v = LONG(book->groups.size()), S_OK; }
    HRESULT get_Item(LONG i, IDepartment** out) override
    {
        *out = nullptr;
        if (i < 0 || size_t(i) >= book->groups.size())
            return S_FALSE;
        *out = MakeFake<FakeGroupObj>(book, book->groups[i].id).Detach();
        return S_OK;
    }
    // An unknown id is not an error: the result is S_OK with a null pointer. FindDepartmentByName
    // answers in the same way.
    HRESULT FindDepartmentByID(LONG id, IDepartment** out) override
    {
        *out = book->GroupById(id) ? MakeFake<FakeGroupObj>(book, id).Detach() : nullptr;
        return S_OK;
    }
    BookPtr book;
};

class FakeOrgObj : public CComObjectRootEx<CComMultiThreadModel>, public OrgStub {
public:
    FAKE_COM_MAP(FakeOrgObj, IOrg)
    explicit FakeOrgObj(BookPtr b) : book(std::move(b)) {}
    // The group does not exist yet when this returns. It is added, with its id, when the request
    // is answered with success.
    HRESULT AddDepartment(BSTR name, LONG* cookie) override
    {
        BookRequest r;
        r.kind = BookRequest::AddGroup;
        r.groupName = Text(name);
        *cookie = LONG(book->Request(r));
        return S_OK;
    }
    HRESULT GetDepCollect(IDepartmentCollect** out) override
    {
        *out = MakeFake<FakeGroupList>(book).Detach();
        return S_OK;
    }
    HRESULT FindDepartmentByName(BSTR name, IDepartment** out) override
    {
        const BookGroup* g = book->GroupByName(Text(name));
        *out = g ? MakeFake<FakeGroupObj>(book, g->id).Detach() : nullptr;
        return S_OK;
    }
    BookPtr book;
};

class FakeOrgList : public CComObjectRootEx<CComMultiThreadModel>, public OrgCollectStub {
public:
    FAKE_COM_MAP(FakeOrgList, IOrgCollect)
    explicit FakeOrgList(BookPtr b) : book(std::move(b)) {}
    // Just id 0 names an organisation here, the personal one, and hasOrg can take it away. Any
    // other id gives null with S_OK.
    HRESULT FindOrg(LONG id, IOrg** out) override
    {
        *out = (id == 0 && book->hasOrg) ? MakeFake<FakeOrgObj>(book).Detach() : nullptr;
        return S_OK;
    }
    BookPtr book;
};

class FakeContactService : public CComObjectRootEx<CComMultiThreadModel>,
                           public ContactServiceStub,
                           public IConnectionPointContainerImpl<FakeContactService> {
public:
    BEGIN_COM_MAP(FakeContactService)
        COM_INTERFACE_ENTRY(IVLContactService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLContactService)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeContactService)
        CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    explicit FakeContactService(BookPtr b) : book(std::move(b)) { book->services.push_back(this); }
    // The book holds plain pointers to its services, so the object must take itself off the list
    // before it goes, or FireGroupAnswer would call a dead one.
    ~FakeContactService() { std::erase(book->services, this); }

    // The service's answer event to every connected window.
    void Fire(bool contact, ULONG type, VARIANT_BOOL result, ULONG cookie)
    {
        VARIANT v {};
        // Calls each connected sink in turn; the contact flag picks which of the two event methods
        // it hears.
        m_cpEvents.Fire([&](_IVLContactServiceEvents* e) {
            if (contact)
                e->OnContactOperatResponse(&v, type, result, UINT(cookie));
            else
                e->OnDepartMentOperatResponse(&v, type, result, UINT(cookie));
        });
    }
    CConnectionPoint<_IVLContactServiceEvents> m_cpEvents {this};

    static void PutByRef(VARIANT* v, IUnknown* p)
    {
        // Clearing a VT_BYREF variant does not release what it points to. The reference given up
        // by Detach therefore passes to whoever reads byref.
        v->vt = VT_BYREF;
        v->byref = p;
    }
    HRESULT GetOrgs(LONG, VARIANT* v) override
    {
        PutByRef(v, MakeFake<FakeOrgList>(book).Detach());
        return S_OK;
    }
    HRESULT FindContactByPhone(BYTE, VLSV_PHONE_INFO* phone, VARIANT* v) override
    {
        // Tested before the number is noted, so a scripted failure leaves no entry in
        // phoneQueries.
        if (FAILED(book->phoneQueryResult))
            return book->phoneQueryResult;
        const std::wstring number = Text(phone->pstrPhone);
        book->phoneQueries.push_back(number);
        std::vector<LONG> ids;
        // Compares the number part exactly and ignores type, country and area. A contact that
        // holds the same number twice is listed twice.
        for (const auto& c : book->contacts)
            for (const auto& p : c.phones)
                if (p.number == number)
                    ids.push_back(c.id);
        // Without a match the call still returns S_OK and leaves the variant untouched, so the
        // caller must have initialised it to tell this case apart. FindSameNameContact does the
        // same.
        if (!ids.empty())
            PutByRef(v, MakeFake<FakeContactList>(book, ids).Detach());
        return S_OK;
    }
    HRESULT FindSameNameContact(BSTR name, VARIANT* v) override
    {
        std::vector<LONG> ids;
        for (const auto& c : book->contacts)
            if (c.name == Text(name))
                ids.push_back(c.id);
        if (!ids.empty())
            PutByRef(v, MakeFake<FakeContactList>(book, ids).Detach());
        return S_OK;
    }
    HRESULT TradeNameToCode(BSTR name, LONG* code) override
    {
        // A trade name not in the map gives code 0, not an error. In the other direction an
        // unknown code gives an empty string.
        auto it = book->trades.find(Text(name));
        *code = it == book->trades.end() ? 0 : it->second;
        return S_OK;
    }
    HRESULT TradeCodeToName(LONG code, BSTR* name) override
    {
        for (const auto& [n, c] : book->trades)
            if (c == code)
                return *name = SysAllocString(n.c_str()), S_OK;
        *name = SysAllocString(L"");
        return S_OK;
    }
    BookPtr book;
};

// The answer to a group request, through the events of every service object over the book.
inline void FireGroupAnswer(FakeBook& book, ULONG cookie, bool success)
{
    // The book changes before the events go out, so a handler can already find the group. A cookie
    // without a request adds nothing, yet the events are still sent.
    if (success)
        if (const BookRequest* r = book.ByCookie(cookie))
            book.AddGroupNow(r->groupName);
    // Removes this cookie wherever it stands in the queue, so group answers can come out of order,
    // unlike with AnswerOldest.
    std::erase(book.unanswered, cookie);
    // Walks a copy because a handler may open a window that makes another service, whose
    // constructor adds to book.services during the loop. That new service does not hear this
    // answer.
    auto services = book.services;
    for (FakeContactService* s : services)
        s->Fire(false, eVLCONTACT_Event_Type_AddGroup,
            VARIANT_BOOL(success ? eVLCONTACT_Event_Result_AddGroup_Succeeded : eVLCONTACT_Event_Result_AddGroup_Failed),
            cookie);
}

// While it lives, the windows' CoCreateInstance of the contact service gives a service over
// this book.
class BookServiceRegistration {
public:
    explicit BookServiceRegistration(BookPtr book)
    {
        // The book is set before the class is registered, so a service created right afterwards
        // already has it. There is one such slot for the process, so two registrations must not
        // overlap.
        Current() = std::move(book);
        CComPtr<IClassFactory> factory(new vl::atl::ClassFactory(&Create));
        CoRegisterClassObject(CLSID_VLContactService, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~BookServiceRegistration()
    {
        // Revoked first, so that no new service can be made once the slot is empty. Services that
        // already exist hold the book themselves and go on working.
        CoRevokeClassObject(m_cookie);
        Current().reset();
    }

private:
    static BookPtr& Current()
    {
        // Kept in a static because Create is a plain function handed to the class factory and has
        // no object to take the book from.
        static BookPtr book;
        return book;
    }
    static HRESULT Create(IUnknown*, REFIID iid, void** ppv)
    {
        // The local pointer holds the object during the query. On success the caller's reference
        // keeps it alive; when the interface is not supported, the object is destroyed on return.
        CComPtr<IVLContactService> s(static_cast<IVLContactService*>(new CComObject<FakeContactService>(Current())));
        return s->QueryInterface(iid, ppv);
    }
    DWORD m_cookie = 0;
};

inline CComPtr<IVLContactService> MakeContactService(BookPtr book)
{
    // Makes a service directly, without the class registration, for code that takes the service as
    // an argument. Each call gives a new object over the same book. The cast settles which base
    // the pointer is taken from.
    return CComPtr<IVLContactService>(static_cast<IVLContactService*>(new CComObject<FakeContactService>(std::move(book))));
}
