// Call tickets become call records in the real database (on the test's own program folder),
// and each stored record is announced to the windows.
#include "layer_fakes.h"
#include "DataBase_records.h"
#include "service_stubs.h"

#include "QPKernel_i.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace svctest;

namespace {

// Each test keeps its records under a user of its own (the tests share one database).
class Utility : public StubAuthUtility {
public:
    // The id under which records are stored, and which StoredRecords() filters by.
    LONGLONG user = 0;
    HRESULT GetUserId(LONGLONG* id) override
    {
        *id = user;
        return S_OK;
    }
};

// Stands in for the contact service: it notes the numbers it is asked about and answers with what
// the test has set.
class Contacts : public StubContactService {
public:
    std::vector<std::wstring> strangers;
    // What the typed-number look-up answers: the formatted type and, when set, a contact.
    std::vector<std::wstring> lookups;
    // Handed back as the formatted number's phone type; the sub-phone cases use 6 for a sub-phone.
    INT formattedType = 0;
    CComPtr<IContact> owner;
    HRESULT FindContactByInputPhone(BYTE, BSTR phone, VLSV_PHONE_INFO* formatted, VARIANT* contact) override
    {
        lookups.push_back(phone ? phone : L"");
        formatted->nPhoneType = formattedType;
        // The answer gets a copy of its own instead of pointing into the caller's argument.
        formatted->pstrPhone = vl::com::TaskStrDup(phone);
        // Copying the smart pointer adds a reference and Detach passes it to the variant, so owner
        // keeps its own. Without an owner the variant stays untouched and the call still succeeds,
        // which means nobody was found.
        if (owner)
            *contact = vl::com::ByRefVariant(CComPtr<IContact>(owner).Detach());
        return S_OK;
    }
    HRESULT AddStranger(BSTR phone, LONG* id) override
    {
        // The id 555 given below must turn up as the contact of the stored record.
        strangers.push_back(phone ? phone : L"");
        *id = 555;
        return S_OK;
    }
};


// A plain copy of the checked fields. Its texts are owned strings, so it stays valid after the
// database's array has been freed.
struct StoredRecord {
    emCommType type;
    LONG contactId;
    LONG contactType;
    INT phoneType;
    int64_t ticketId;
    std::wstring called, result, begin, seat;
    LONG seconds;
};

// Reads back all records of one user; the database takes the id as decimal text.
std::vector<StoredRecord> StoredRecords(IDataBase* db, LONGLONG userId)
{
    tagCommRecordArray array {};
    CComBSTR user(std::to_wstring(userId).c_str());
    db->GetCommRecordByOrgID(user, 0, &array);
    std::vector<StoredRecord> out;
    // A text missing from the record comes back as an empty string, since a wstring cannot be
    // built from null.
    auto text = [](LPWSTR p) { return std::wstring(p ? p : L""); };
    for (int32_t i = 0; i < array.nCount; ++i) {
        tagCommRecord& r = array.pCommRecord[i];
        out.push_back({r.eCommType, r.nLMServerID, LONG(r.eLinkmanType), r.nPhoneType, r.nCallTicketID, text(r.pCalledPhone),
            text(r.pTalkingResult), text(r.pBeginDateTime), text(r.pSeatPhone), r.nTalkingTime});
    }
    // Only possible now that each text has been copied; the array's pointers are dead after this.
    vldb::FreeCommRecordArray(&array);
    return out;
}

class TicketTest : public ::testing::Test {
protected:
    TicketTest() : m_guard(Hooks())
    {
        utility = Make<Utility>();
        // Static, because the fixture is built anew for each test: the first test in the process
        // gets 1001, the next 1002.
        static LONGLONG nextUser = 1001;
        utility->user = nextUser++;
        contacts = Make<Contacts>();
        // The services are put in directly instead of through StartServices(), so no sink is
        // advised and the tests call the telephone sink themselves.
        layer.m_pUtility = utility;
        layer.m_pContact = contacts;
        CVLServiceLayer::SetInstance(&layer);
    }
    ~TicketTest() override
    {
        // The layer is withdrawn as the process-wide instance before it is taken apart, so nobody
        // can reach it half released.
        CVLServiceLayer::SetInstance(nullptr);
        layer.ReleaseDataBase();
        layer.m_pUtility.Release();
        layer.m_pContact.Release();
        // These are the references that Make gave the fixture; the layer's own were dropped just
        // before.
        utility->Release();
        contacts->Release();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.log = &log;
        return h;
    }
    // Builds an outgoing call with a known contact of organisation 7; tests change what they need.
    // The ticket only points at the fixture's buffers or at what a test puts in their place, so
    // these must live until Fire() returns.
    CALL_TICKET Ticket(UINT rid)
    {
        CALL_TICKET t;
        t.Phone.pstrCountry = country;
        t.Phone.pstrPhone = phone;
        t.pstrSeatPhone = seat;
        t.pstrOutPhone = out;
        t.pstrBeginTime = begin;
        t.pstrCallDur = duration;
        t.pstrDescription = description;
        t.uRID = rid;
        t.cDirect = 'O';
        t.nContactType = 2;
        t.uContactPersonID = 31;
        t.llOrgId = 7;
        return t;
    }
    HRESULT Fire(CALL_TICKET& t)
    {
        // The variant refers to the test's own ticket and not to a copy, so a change made by the
        // sink would be visible to the test afterwards.
        VARIANT v = vl::com::ByRefVariant(&t);
        return layer.m_TelephoneSink.OnCallTicketNotify(&v);
    }

    // Each array is exactly as long as its text plus the closing zero, for example 11 digits in
    // phone[12]. A longer text needs a larger array.
    char country[3] = "86", phone[12] = "13800138000", seat[13] = "075526000002", out[13] = "075526000001";
    char begin[20] = "2015-09-30 10:00:00", duration[3] = "35", description[7] = "normal";
    RecordingLog log;
    HooksGuard m_guard;
    CVLServiceLayer layer;
    Utility* utility = nullptr;
    Contacts* contacts = nullptr;
};

} // namespace

TEST_F(TicketTest, AnIncomingStrangerBecomesAContactAndOneCallRecord)
{
    // Set up before the ticket is fired, so that the announcement cannot be missed.
    Recorder callLog(eObserver_CallLogPanel);
    CALL_TICKET t = Ticket(88);
    // No contact type and no contact id, together with the incoming direction, make the caller a
    // stranger.
    t.nContactType = 0;
    t.uContactPersonID = 0;
    t.cDirect = 'I';
    t.nCDRType = 1;
    EXPECT_EQ(Fire(t), S_OK);
    ASSERT_EQ(contacts->strangers.size(), 1u);
    auto records = StoredRecords(layer.GetDataBase(), utility->user);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, eCommType_CallIn);
    // The id that AddStranger() returned, not the 0 of the ticket.
    EXPECT_EQ(records[0].contactId, 555);
    EXPECT_EQ(records[0].ticketId, 88);
    EXPECT_EQ(records[0].result, L"normal");
    EXPECT_EQ(records[0].begin, L"2015-09-30 10:00:00");
    EXPECT_EQ(records[0].seat, L"075526000002");
    EXPECT_EQ(records[0].seconds, 35);
    EXPECT_FALSE(records[0].called.empty());
    // The announcement is looked at only after the pending messages have been delivered.
    Drain();
    EXPECT_EQ(callLog.types, (std::vector<INT> {eRouterMsg_CallRecordStored}));
    EXPECT_EQ(callLog.values, (std::vector<LONG_PTR> {88}));
}

TEST_F(TicketTest, TicketKindsMapToRecordKinds)
{
    struct Case {
        USHORT cdr;
        LONGLONG conference;
        emCommType type;
        int64_t ticketId;
        std::wstring result;
    };
    // A conference id other than 0 takes the place of the ticket's own id and the result becomes
    // "Mult": the third ticket is fired as 203 but found as 9001.
    const Case cases[] = {
        {0, 0, eCommType_UnknowCall, 201, L"normal"},
        {2, 0, eCommType_CallOut, 202, L"normal"},
        {2, 9001, eCommType_CallOut, 9001, L"Mult"},
    };
    // Raised before use, so the tickets are 201, 202 and 203, matching the ids expected in the
    // table.
    UINT rid = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticketId);
        CALL_TICKET t = Ticket(++rid);
        // A number and a contact of its own per call: the list shows one row per party.
        std::string number = "1380013800" + std::to_string(rid % 10);
        // Ticket 201 dials 13800138001. The ticket keeps only the pointer, so the string must
        // outlive the call to Fire().
        t.Phone.pstrPhone = number.data();
        t.uContactPersonID = rid;
        t.nCDRType = c.cdr;
        t.nConfId = c.conference;
        EXPECT_EQ(Fire(t), S_OK);
    }
    auto records = StoredRecords(layer.GetDataBase(), utility->user);
    for (const Case& c : cases) {
        // Records are matched by ticket id, so their order does not matter, and the flag keeps a
        // missing record from passing unnoticed.
        bool found = false;
        for (const StoredRecord& r : records) {
            if (r.ticketId != c.ticketId)
                continue;
            found = true;
            EXPECT_EQ(r.type, c.type);
            EXPECT_EQ(r.result, c.result);
        }
        EXPECT_TRUE(found) << c.ticketId;
    }
    EXPECT_TRUE(contacts->strangers.empty()); // outgoing and known: no stranger is added
}

TEST_F(TicketTest, IncompleteTicketsAreNotStored)
{
    CALL_TICKET noBegin = Ticket(301);
    noBegin.pstrBeginTime = nullptr;
    // S_FALSE tells that the ticket was ignored, without reporting an error; a null variant gets
    // the same answer.
    EXPECT_EQ(Fire(noBegin), S_FALSE);
    EXPECT_EQ(layer.m_TelephoneSink.OnCallTicketNotify(nullptr), S_FALSE);
    EXPECT_TRUE(StoredRecords(layer.GetDataBase(), utility->user).empty());
}

// A number dialled through a switchboard ("number|extension") or a sub-phone is recorded
// under the contact whose sub-phone it is, when that contact is the ticket's own.
TEST_F(TicketTest, SubPhonesAreRecordedUnderTheirContact)
{
    struct Case {
        const char* dialled;
        INT ticketPhoneType;
        LONG ownerOrg; // 0: the look-up finds no contact
        INT formattedType;
        std::wstring lookedUp; // empty: no look-up
        INT phoneType;
        LONG contactType;
    };
    // In the first row 8002 is looked up, has type 6 and belongs to organisation 7 like the
    // ticket, so the record takes phone type 6 and the contact's type 1. If one condition fails,
    // phone type 0 and the ticket's contact type 2 remain.
    const Case cases[] = {
        {"075526000000|8002", 0, 7, 6, L"8002", 6, 1},
        {"075526000000|8002", 0, 8, 6, L"8002", 0, 2},  // another organisation's contact
        {"075526000000|8002", 0, 7, 1, L"8002", 0, 2},  // the number is not a sub-phone
        {"075526000000|8002", 0, 0, 6, L"8002", 0, 2},  // nobody has it
        {"8003", 6, 7, 6, L"8003", 6, 1},                // a sub-phone without a switchboard
        {"075526000000|", 0, 7, 6, L"", 0, 2},           // nothing after the bar
        {"13800138000", 0, 7, 6, L"", 0, 2},
    };
    UINT rid = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialled);
        // One contact service serves all rows, so the look-ups and answers of the row before must
        // not carry over.
        contacts->lookups.clear();
        contacts->formattedType = c.formattedType;
        contacts->owner.Release();
        ++rid;
        FakeContact* owner = nullptr;
        if (c.ownerOrg) {
            owner = Make<FakeContact>();
            owner->org = c.ownerOrg;
            // The same id as the ticket's contact below, so between rows with an owner only the
            // organisation decides whether the contact is the ticket's own.
            owner->id = LONG(rid);
            // Differs from the ticket's type 2, so the stored type shows which of the two was
            // used.
            owner->type = emContactType(1);
            contacts->owner = owner;
        }
        // A writable copy, so that cutting the number at the bar in place would show in the
        // comparison after the call.
        std::string dialled = c.dialled;
        CALL_TICKET t = Ticket(rid);
        t.uContactPersonID = rid; // a contact of its own per call: the list shows one row per party
        t.Phone.pstrPhone = dialled.data();
        t.Phone.nPhoneType = c.ticketPhoneType;
        EXPECT_EQ(Fire(t), S_OK);
        EXPECT_EQ(std::string(t.Phone.pstrPhone), c.dialled); // the engine's record is left alone
        EXPECT_EQ(contacts->lookups,
            c.lookedUp.empty() ? std::vector<std::wstring> {} : std::vector<std::wstring> {c.lookedUp});
        bool found = false;
        // The user's records pile up from row to row, so only those of the current ticket are
        // checked.
        for (const StoredRecord& r : StoredRecords(layer.GetDataBase(), utility->user)) {
            if (r.ticketId != rid)
                continue;
            found = true;
            EXPECT_EQ(r.phoneType, c.phoneType);
            EXPECT_EQ(r.contactType, c.contactType);
        }
        EXPECT_TRUE(found);
        // Two references end here: the one held by the fake service, then the one Make gave this
        // test.
        contacts->owner.Release();
        if (owner)
            owner->Release();
    }
}
