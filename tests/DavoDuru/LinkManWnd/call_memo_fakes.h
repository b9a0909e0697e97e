// Fakes for the call log, call-history and memo tests: a signed-in user, a contact service
// over a few scripted contacts with their numbers, a main window that records the memo and
// call-history messages, and a temporary database through the service layer.
#pragma once

#include "linkman_fakes.h"

#include "CallLogRows.h"
#include "WindowRegistries.h"
#include "common/contact_object_stubs.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace shell;

namespace cmtest {

using namespace lmtest;

// Each getter reads its field when it is called, so a test changes the answer by assigning user,
// identity or area, even after the service layer has been given the object.
class SignedIn : public svctest::StubAuthUtility {
public:
    LONGLONG user = 1001, identity = 0;
    std::wstring area = L"010";
    HRESULT GetUserId(LONGLONG* p) override
    {
        *p = user;
        return S_OK;
    }
    HRESULT GetIdentify(LONGLONG* p) override
    {
        *p = identity;
        return S_OK;
    }
    HRESULT GetAreaCode(BSTR* p) override
    {
        *p = SysAllocString(area.c_str());
        return S_OK;
    }
};

using ContactList = ContactListCollect;

// Contacts with their numbers (type 0 mobiles unless an area code is given).
class Book : public svctest::StubContactService {
public:
    struct Phone {
        BYTE type;
        std::wstring area, number;
    };
    struct Entry {
        CComPtr<svctest::FakeContact> contact;
        std::vector<Phone> phones;
    };
    std::vector<Entry> entries;

    // The entry takes over the one reference that Make hands out; the returned pointer is borrowed
    // and stays good while the entry is in the book. Passing {} for phones gives a contact without
    // numbers.
    svctest::FakeContact* Add(LONG org, LONG group, LONG id, const std::wstring& name, std::vector<Phone> phones,
        emContactType type = eContactType_Normal)
    {
        auto* c = svctest::Make<svctest::FakeContact>();
        c->org = org;
        c->group = group;
        c->id = id;
        c->name = name;
        c->type = type;
        Entry e;
        e.contact.Attach(c);
        e.phones = std::move(phones);
        // The lambda keeps its own copy because e.phones is moved into entries below. Numbers
        // changed later in an entry therefore reach GetAllContactByPhone but not the content
        // filled here.
        const std::vector<Phone> copy = e.phones;
        c->fillContent = [copy](_structVLLM_CONTACTINFO* info) {
            auto* array = static_cast<_structVLLM_PHONEINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO_ARRAY)));
            array->nPhoneCount = INT(copy.size());
            // An empty list still gets room for one phone, so the request is not for zero bytes,
            // while nPhoneCount stays 0 and keeps readers off the slot.
            array->pPhone = static_cast<_structVLLM_PHONEINFO*>(
                CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO) * (copy.empty() ? 1 : copy.size())));
            for (size_t i = 0; i < copy.size(); ++i) {
                array->pPhone[i].Type = copy[i].type;
                array->pPhone[i].CountryCode = Dup(L"86");
                array->pPhone[i].AreaCode = Dup(copy[i].area.c_str());
                array->pPhone[i].PhoneNumber = Dup(copy[i].number.c_str());
                array->pPhone[i].Extension = Dup(L"");
            }
            info->pPhoneArray = array;
        };
        entries.push_back(std::move(e));
        return c;
    }
    void Remove(LONG id)
    {
        // Matches by id alone, whatever the org, and drops the entry's reference; a pointer kept
        // from Add may dangle afterwards.
        std::erase_if(entries, [id](const Entry& e) { return e.contact->id == id; });
    }
    HRESULT FindContact(LONG org, LONG id, VARIANT* out) override
    {
        // Set to a null address before the search: S_FALSE passes SUCCEEDED, so a caller can tell
        // a miss by byref. On a hit the added reference is the caller's to release.
        out->vt = VT_BYREF;
        out->byref = nullptr;
        for (Entry& e : entries)
            if (e.contact->org == org && e.contact->id == id) {
                e.contact->AddRef();
                out->byref = static_cast<IContact*>(e.contact.p);
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT GetAllContactByPhone(VLSV_PHONE_INFO* phone, VARIANT* out) override
    {
        auto* list = svctest::Make<ContactList>();
        // Compares the number part exactly and ignores the area: a phone {0, "0755", "86001234"}
        // is found by "86001234" and not by "075586001234". A null request searches for the empty
        // number. No match still gives S_OK, with an empty list.
        const std::wstring wanted = phone && phone->pstrPhone ? phone->pstrPhone : L"";
        for (Entry& e : entries)
            for (const Phone& p : e.phones)
                if (p.number == wanted) {
                    // The break leaves the inner loop, so a contact with the number twice is
                    // listed once, while a second contact with it is listed too.
                    list->items.push_back(e.contact.p);
                    break;
                }
        out->vt = VT_BYREF;
        out->byref = static_cast<IContactCollect*>(list);
        return S_OK;
    }
};

// The main window as the windows here reach it: the memo and call-history messages recorded
// (the records copied, as the real handler does; a 0x91A request freed, as it is the main
// window's to free).
class CMainRecorder : public CMainStandIn {
public:
    CMainRecorder() : CMainStandIn(0, 0, 200, 200) {}
    // Which fields are filled depends on the message; newMemoKind stays -1 unless a WM_MEMO_NEW
    // came with a request. wParam is the raw value and can be the address of something already
    // freed, so read the copies.
    struct Message {
        UINT message;
        WPARAM wParam;
        tagMemorandumInfo info;
        tagCallHistoryRequest history;
        std::wstring text;
        int newMemoKind = -1;
        LONGLONG newMemoSession = 0;
    };
    std::vector<Message> messages;
    size_t Count(UINT message) const
    {
        return size_t(std::count_if(messages.begin(), messages.end(), [&](const Message& m) {
            return m.message == message;
        }));
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_MEMO_NEW && message <= 0x91F) {
            Message m {message, wParam, {}, {}, {}};
            // 0x91F is tested first because its wParam points to a tagCallHistoryRequest; the last
            // branch would read the same address as a tagMemorandumInfo.
            if (message == 0x91F && wParam)
                m.history = *reinterpret_cast<const tagCallHistoryRequest*>(wParam);
            else if (message == WM_MEMO_NEW) {
                std::unique_ptr<tagAddMemoRequest> request(reinterpret_cast<tagAddMemoRequest*>(wParam));
                if (request) {
                    m.newMemoKind = request->nKind;
                    m.newMemoSession = request->llSessionId;
                }
            } else if (message == WM_MEMO_ENDED && lParam)
                m.info = *reinterpret_cast<const tagMemorandumInfo*>(lParam);
            else if (wParam)
                m.info = *reinterpret_cast<const tagMemorandumInfo*>(wParam);
            if (message == WM_MEMO_TEXT && lParam)
                m.text = reinterpret_cast<const wchar_t*>(lParam);
            messages.push_back(m);
            return 0;
        }
        return CMainStandIn::WindowProc(message, wParam, lParam);
    }
};

// The service layer with a signed-in user, the book and a fresh database in the test's home.
class CallMemoTest : public ::testing::Test {
protected:
    CMainRecorder main;
    // Holds main's address, so it is declared after main and destroyed before it.
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>(&main);
    CVLServiceLayer layer;
    SignedIn* user = svctest::Make<SignedIn>();
    Book* book = svctest::Make<Book>();

    // The database lives as long as the test program: each test signs in as a user of its own
    // and writes about a contact of its own.
    static LONG NextId()
    {
        static LONG next = 0;
        return ++next;
    }
    const LONG testId = NextId();
    // Ten apart, so a test may use the following nine ids as well: test 1 has contact 50 and user
    // 1001, test 2 has contact 60 and user 1002.
    const LONG contactId = 40 + testId * 10;
    std::wstring UserText() const { return std::to_wstring(user->user); }

    void SetUp() override
    {
        // Set before the layer gets the utility and is asked for the database, so both see this
        // test's user from the start.
        user->user = 1000 + testId;
        SetLinkManHost(host);
        CVLServiceLayer::SetInstance(&layer);
        layer.SetLoginState(eLoginState_Online);
        layer.m_pUtility = user;
        layer.m_pContact = book;
        ASSERT_TRUE(layer.GetDataBase());
    }
    void TearDown() override
    {
        // Lets messages still in the queue arrive while the layer and the host are in place.
        kit::PumpMessages(20);
        // The layer's holds go first; the fixture's own references keep user and book valid until
        // their Release here.
        layer.m_pContact.Release();
        layer.m_pUtility.Release();
        user->Release();
        book->Release();
        layer.ReleaseDataBase();
        CVLServiceLayer::SetInstance(nullptr);
        SetLinkManHost(nullptr);
    }

    CComPtr<IDataBase> Db() { return layer.GetDataBase(); }

    struct Record {
        emCommType type = eCommType_CallOut;
        LONG org = 0, contact = 0;
        emLinkmanType linkman = eLinkmanType_Stranger;
        std::wstring name, number;
        int32_t phoneType = 0;
        int64_t ticket = 0;
        std::wstring time = L"2026-12-14 09:00:00";
    };
    void Store(const Record& r)
    {
        // The record takes writable pointers, so the texts are copied into locals that must live
        // until AddCommRecord returns. One time serves as begin, end and local time.
        std::wstring userId = UserText(), name = r.name, number = r.number, time = r.time, empty;
        tagCommRecord rec {};
        rec.pOAInternalID = userId.data();
        rec.eCommType = r.type;
        rec.nOrgServerID = r.org;
        rec.nLMServerID = r.contact;
        rec.eLinkmanType = r.linkman;
        rec.pLinkmanName = name.data();
        rec.pCalledPhone = number.data();
        rec.nPhoneType = r.phoneType;
        rec.nCallTicketID = r.ticket;
        rec.pBeginDateTime = time.data();
        rec.pEndDateTime = time.data();
        rec.pLocalDateTime = time.data();
        rec.pSeralise = empty.data();
        rec.pTalkingResult = empty.data();
        CComBSTR u(userId.c_str());
        LONG ok = 0;
        ASSERT_EQ(Db()->AddCommRecord(u, &rec, &ok), S_OK);
        ASSERT_TRUE(ok);
    }
};

} // namespace cmtest
