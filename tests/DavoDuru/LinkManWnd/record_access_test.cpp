// The contact record and the contact access: the default-first phone copy, Clear and a new
// record, the display numbers through the real phone-format server, the list-to-array
// conversions, and the search into a result list from a scripted contact service.
#include "ContactAccess.h"
#include "LinkManInfo.h"

#include "DisplyFindLMListBox.h"
#include "VLServiceLayer.h"
#include "mfc/testkit/testkit.h"

#include "../service_stubs.h"
#include "common/contact_object_stubs.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

using svctest::Make;

// The country code is fixed at 86. A nonzero bound marks the number as a default one, which
// CopyPhoneListDefaultFirst moves to the front.
tagPhoneInfoNode Phone(const wchar_t* number, LONG kind, LONG bound = 0, const wchar_t* area = L"")
{
    tagPhoneInfoNode p;
    p.nPhoneType = kind;
    p.strCountryCode = L"86";
    p.strAreaCode = area;
    p.strPhoneNumber = number;
    p.bBind = bound;
    return p;
}

// Reduces a phone list to its number strings, so a case can check content and order with one
// vector comparison.
std::vector<std::wstring> Numbers(const std::vector<tagPhoneInfoNode>& list)
{
    std::vector<std::wstring> out;
    for (const auto& p : list)
        out.push_back(p.strPhoneNumber);
    return out;
}

// Each bound number lands ahead of all numbers placed before it, while unbound ones follow in
// source order. Taking A, B, C, D with B and D bound gives A, then B A, then B A C, then D B A C.
TEST(LinkManRecord, DefaultNumbersGoFirstInReverseOrder)
{
    struct Case {
        const char* what;
        std::vector<tagPhoneInfoNode> source;
        int result;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"two bound among four",
         {Phone(L"A", 0), Phone(L"B", 0, 1), Phone(L"C", 0), Phone(L"D", 0, 1)}, 1, {L"D", L"B", L"A", L"C"}},
        {"none bound keeps the order", {Phone(L"A", 0), Phone(L"B", 1)}, 1, {L"A", L"B"}},
        {"an empty source", {}, 0, {}},
    };
    for (const Case& c : cases) {
        // The target starts with an old entry, so the empty-source case shows that the clearing
        // also happens when the result is 0.
        std::vector<tagPhoneInfoNode> target {Phone(L"old", 0)};
        EXPECT_EQ(CopyPhoneListDefaultFirst(target, c.source), c.result) << c.what;
        EXPECT_EQ(Numbers(target), c.expected) << c.what; // the target is emptied first
    }
}

TEST(LinkManRecord, NewRecordAndClear)
{
    // A new record is not the same as a cleared one: the birthday starts at the zero day here,
    // while Clear sets it to 1 January 1980 and stamps the record with the current time.
    tagLinkManInfo record;
    EXPECT_EQ(record.lOrgServerId, -1);
    EXPECT_EQ(record.nFlag, 1);
    EXPECT_EQ(record.tBirthday, CRecordDate(1899, 12, 30)); // day value 0, valid
    EXPECT_EQ(record.tStamp, CRecordDate(1899, 12, 30));
    EXPECT_FALSE(record.pContact);

    // The test keeps its own reference beside the one the record takes. The final Release can
    // return 0 only if Clear gave the record's reference back.
    auto* contact = Make<svctest::FakeContact>();
    record.pContact = contact;
    record.lOrgServerId = 5;
    record.lLMServerId = 9;
    record.strName = L"李娜";
    record.nTradeSubCode = 1203;
    record.strTradeName = L"软件";
    record.nContactType = 2;
    record.strMobileShow = L"138 0013 8000";
    record.strEmailShow2 = L"li@example.com";
    record.Phones.push_back(Phone(L"13800138000", 0));
    record.Emails.push_back({0, L"li@example.com", 0});
    record.tSpareDate = CRecordDate(2015, 1, 2);

    // The clock is read before Clear so that the year of the new stamp can be compared. The text
    // of Format starts with the four-digit year.
    SYSTEMTIME before {};
    GetLocalTime(&before);
    record.Clear();
    EXPECT_EQ(record.lOrgServerId, -1);
    EXPECT_EQ(record.lLMServerId, 0);
    EXPECT_TRUE(record.strName.empty());
    EXPECT_TRUE(record.Phones.empty());
    EXPECT_TRUE(record.Emails.empty());
    EXPECT_EQ(record.tBirthday, CRecordDate(1980, 1, 1));
    EXPECT_EQ(record.tSpareDate, CRecordDate(1899, 12, 30));
    EXPECT_EQ(record.tStamp.GetStatus(), CRecordDate::Valid);
    EXPECT_EQ(record.tStamp.Format().substr(0, 4), std::to_wstring(before.wYear));
    // Kept by Clear: the trade code and names, the contact type, the display texts.
    EXPECT_EQ(record.nTradeSubCode, 1203);
    EXPECT_EQ(record.strTradeName, L"软件");
    EXPECT_EQ(record.nContactType, 2);
    EXPECT_EQ(record.strMobileShow, L"138 0013 8000");
    EXPECT_EQ(record.strEmailShow2, L"li@example.com");
    EXPECT_FALSE(record.pContact);
    EXPECT_EQ(contact->Release(), 0u); // the record let the contact go
}

TEST(LinkManRecord, TrimAndCopy)
{
    std::wstring target = L"x";
    // Trailing blanks and tabs go and the old text of the target is replaced. Input made only of
    // blanks leaves an empty string.
    AssignTrimRight(L"王小明 \t ", target);
    EXPECT_EQ(target, L"王小明");
    AssignTrimRight(L"   ", target);
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(CopyCString(L"abc"), L"abc");
    // FreeLinkManInfo takes over a record made with new, and it accepts null.
    FreeLinkManInfo(new tagLinkManInfo);
    FreeLinkManInfo(nullptr);
}

// The real phone-format server, no account service: the area code is "0755".
TEST(LinkManRecord, DisplayNumbers)
{
    tagLinkManInfo r;
    // Kinds 6 and 7 stand among the others to show that they fill no display text. Two mobiles
    // (kind 0) and two work numbers (kind 1) show that the first of a kind wins when no number is
    // preferred.
    r.Phones = {Phone(L"85001234", 6, 0, L"0755"), Phone(L"13800138000", 0), Phone(L"85007777", 7, 0, L"0755"),
        Phone(L"13900139000", 0), Phone(L"83456789", 1, 0, L"010"), Phone(L"81111111", 1, 0, L"010"),
        Phone(L"86661234", 2, 0, L"021"), Phone(L"87654321", 4, 0, L"0755")};
    // The order is deliberately not the display order: kind 0 feeds the first address text and
    // kind 1 the second, wherever they stand in the list. Of the two kind-0 addresses the earlier
    // one is taken, and kind 2 is passed over.
    r.Emails = {{2, L"other@example.com", 0}, {1, L"b@example.com", 0}, {0, L"a@example.com", 0},
        {0, L"a2@example.com", 0}};
    // Old text is planted here because an empty result would prove nothing if the field had been
    // empty from the start.
    r.strOtherShow = L"stale";

    tagLinkManInfo::BuildDisplayNumbers(&r, nullptr);
    // The checks look for the digits inside the text, which leaves room for anything the formatter
    // puts around them, such as an area code.
    EXPECT_NE(r.strMobileShow.find(L"13800138000"), std::wstring::npos) << "the first mobile";
    EXPECT_NE(r.strWorkShow.find(L"83456789"), std::wstring::npos) << "the first work number";
    EXPECT_NE(r.strHomeShow.find(L"86661234"), std::wstring::npos);
    EXPECT_NE(r.strFaxShow.find(L"87654321"), std::wstring::npos);
    EXPECT_TRUE(r.strOtherShow.empty()) << "emptied and not refilled";
    EXPECT_TRUE(r.strExclusiveShow.empty()) << "sub and main numbers are never shown";
    EXPECT_EQ(r.strEmailShow1, L"a@example.com");
    EXPECT_EQ(r.strEmailShow2, L"b@example.com");

    // The preferred number written another way still picks the second mobile.
    tagLinkManInfo::BuildDisplayNumbers(&r, L"+8613900139000");
    EXPECT_NE(r.strMobileShow.find(L"13900139000"), std::wstring::npos) << r.strMobileShow;
    // The same record is built again and again, so each call has to replace the texts of the call
    // before it.
    tagLinkManInfo::BuildDisplayNumbers(&r, L"13900139000");
    EXPECT_NE(r.strMobileShow.find(L"13900139000"), std::wstring::npos) << r.strMobileShow;

    // A preferred number no mobile matches: no mobile shown, the other kinds still are.
    tagLinkManInfo::BuildDisplayNumbers(&r, L"13700137000");
    EXPECT_TRUE(r.strMobileShow.empty()) << r.strMobileShow;
    EXPECT_NE(r.strWorkShow.find(L"83456789"), std::wstring::npos);

    // Only kind-2 addresses: no address shown.
    r.Emails = {{2, L"x@example.com", 0}};
    tagLinkManInfo::BuildDisplayNumbers(&r, nullptr);
    EXPECT_TRUE(r.strEmailShow1.empty());
    EXPECT_TRUE(r.strEmailShow2.empty());
}

TEST(ContactAccess, ListsIntoContentArrays)
{
    // Three numbers against room for two: the count in the array structure is its capacity, and
    // the result is 1 only when the whole list fits.
    std::vector<tagPhoneInfoNode> phones {Phone(L"1", 0), Phone(L"2", 1, 0, L"010"), Phone(L"3", 2)};
    phones[1].strExtention = L"801";
    _structVLLM_PHONEINFO items[2] {};
    _structVLLM_PHONEINFO_ARRAY two {2, items};
    // A result of 0 does not mean that nothing was written. The items that fit are filled, so the
    // caller still has to free their strings.
    EXPECT_EQ(PhoneListToContactPhoneArray(phones, &two), 0) << "three numbers into two items";
    EXPECT_EQ(std::wstring(items[1].PhoneNumber), L"2");
    EXPECT_EQ(std::wstring(items[1].AreaCode), L"010");
    EXPECT_EQ(std::wstring(items[1].Extension), L"801");
    EXPECT_EQ(items[1].Type, 1);
    // The strings belong to the items and must be freed before the array is used again, or the
    // next conversion would overwrite the only pointers to them.
    for (auto& item : items)
        FreeVLLMPhoneInfo(item);
    // With the third number gone the two left fit exactly, which is the upper limit for success.
    phones.pop_back();
    EXPECT_EQ(PhoneListToContactPhoneArray(phones, &two), 1);
    for (auto& item : items)
        FreeVLLMPhoneInfo(item);
    EXPECT_EQ(PhoneListToContactPhoneArray(phones, nullptr), 0);

    std::vector<tagIMInfoNode> ims {{3, L"qq123"}};
    _structVLLM_IMINFO im[1] {};
    _structVLLM_IMINFO_ARRAY imArray {1, im};
    EXPECT_EQ(InfoListToContactInfoArray(ims, &imArray), 1);
    EXPECT_EQ(std::wstring(im[0].ImAccount), L"qq123");
    EXPECT_EQ(im[0].Type, 3);
    // The account text comes from the COM task allocator, so it has to go back through
    // CoTaskMemFree and not through delete or free.
    CoTaskMemFree(im[0].ImAccount);

    std::vector<tagEmailInfoNode> mails {{0, L"a@example.com", 0}, {1, L"b@example.com", 0}};
    _structVLLM_EMAILINFO mail[1] {};
    _structVLLM_EMAILINFO_ARRAY mailArray {1, mail};
    // The email overload keeps the same rule as the phone one: two addresses into one item give 0,
    // yet the first address is stored and must be freed.
    EXPECT_EQ(InfoListToContactInfoArray(mails, &mailArray), 0);
    EXPECT_EQ(std::wstring(mail[0].MailAddress), L"a@example.com");
    CoTaskMemFree(mail[0].MailAddress);
    EXPECT_EQ(InfoListToContactInfoArray(mails, static_cast<_structVLLM_EMAILINFO_ARRAY*>(nullptr)), 0);
}

// A contact whose sub-phone getter can be made to fail, which stands for a contact that cannot be
// read while the list is filled.
class SubPhoneContact : public svctest::FakeContact {
public:
    std::wstring sub;
    bool broken = false;
    HRESULT get_SubPhone(BSTR* p) override
    {
        if (broken)
            return E_FAIL;
        *p = SysAllocString(sub.c_str());
        return S_OK;
    }
};

using ContactList = ContactListCollect;

// A contact service that answers from its fields and records what it was asked. The two lookups
// return different ids, 77 and 78, so a test can tell which one was reached.
class SearchService : public svctest::StubContactService {
public:
    ContactList* answer = nullptr;
    VARTYPE answerType = VT_BYREF;
    std::vector<std::wstring> asked;
    HRESULT FuzzyQuery(BSTR text, LONG all, VARIANT* out) override
    {
        asked.push_back(text ? text : L"");
        // The pointer is cleared before the type decides whether it is filled. With VT_DISPATCH
        // the variant therefore carries null, and clearing it releases nothing.
        out->vt = answerType;
        out->byref = nullptr;
        if (answer && answerType == VT_BYREF) {
            // The collection goes out with a reference of its own, by the COM rule for output
            // pointers, so the fixture's reference in contacts is not used up.
            answer->AddRef();
            out->byref = static_cast<IContactCollect*>(answer);
        }
        return S_OK;
    }
    LONG lookedUpOrg = 0;
    std::wstring lookedUpNumber, lookedUpCountry;
    HRESULT lookupResult = S_OK;
    HRESULT GetLMServerIDByOAInternalID(BSTR, LONG org, LONG* id) override
    {
        if (FAILED(lookupResult))
            return lookupResult;
        lookedUpOrg = org;
        *id = 77;
        return S_OK;
    }
    HRESULT GetLMServerIDByPhone(BSTR, LONG org, VARIANT* phone, LONG* id) override
    {
        // The phone arrives as the address of a structure inside a variant. Its texts are copied
        // into wstrings because the pointers are only good during the call. The address is checked
        // before the scripted failure, so a missing phone gives E_INVALIDARG in either case.
        auto* info = static_cast<VLSV_PHONE_INFO*>(vl::com::ByRefAddress(phone));
        if (!info)
            return E_INVALIDARG;
        if (FAILED(lookupResult))
            return lookupResult;
        lookedUpOrg = org;
        lookedUpNumber = info->pstrPhone ? info->pstrPhone : L"";
        lookedUpCountry = info->pstrCountry ? info->pstrCountry : L"";
        *id = 78;
        return S_OK;
    }
};

// Sets up a real list box under a hidden popup and a service layer whose search pointer is the
// scripted service. The functions under test find that service through the layer's global
// instance.
class SearchIntoList : public ::testing::Test {
protected:
    CWnd host;
    CDisplyFindLMListBox list;
    CVLServiceLayer layer;
    SearchService* service = Make<SearchService>();
    ContactList* contacts = Make<ContactList>();

    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
            CRect(0, 0, 300, 200), &host, 100));
        layer.m_pContactForSearch = service;
        CVLServiceLayer::SetInstance(&layer);
    }
    void TearDown() override
    {
        // The instance is withdrawn before its parts go. The service is released last and must
        // reach 0, which shows that neither the layer nor a query still holds it.
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pContactForSearch.Release();
        list.DestroyWindow();
        host.DestroyWindow();
        contacts->Release();
        EXPECT_EQ(service->Release(), 0u);
    }
    SubPhoneContact* Add(const wchar_t* name, const wchar_t* sub, LONG id)
    {
        auto* c = Make<SubPhoneContact>();
        c->name = name;
        c->sub = sub;
        c->id = id;
        c->org = 0;
        c->group = 3;
        c->sex = 1;
        // The collection takes its own reference, so the local one can be released. The returned
        // pointer stays valid as long as contacts holds the item, and a test can still change the
        // contact through it.
        contacts->items.emplace_back(c);
        c->Release();
        return c;
    }
};

TEST_F(SearchIntoList, RowsNameTheSubPhoneAndSkipUnreadableContacts)
{
    Add(L"王小明", L"", 40);
    Add(L"前台", L"8001", 41);
    Add(L"坏记录", L"", 42)->broken = true;
    service->answer = contacts;
    // The result counts the contacts in the answer, not the rows: three were found, but the one
    // whose sub-phone getter fails gets no row, so the list holds two.
    EXPECT_EQ(FuzzyQueryContactsToListBox(L"王", &list), 3);
    EXPECT_EQ(service->asked, std::vector<std::wstring> {L"王"});
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(std::wstring(list.GetRow(0)->strDisplay), L"王小明");
    // A sub-phone that is not empty is added in parentheses after the name; an empty one leaves
    // the name alone.
    EXPECT_EQ(std::wstring(list.GetRow(1)->strDisplay), L"前台(8001)");
    EXPECT_EQ(list.GetRow(1)->lContactId, 41);
    EXPECT_EQ(list.GetRow(1)->lDepartmentId, 3);
}

TEST_F(SearchIntoList, AnAnswerNotByReferenceGivesNoRows)
{
    Add(L"王小明", L"", 40);
    service->answer = contacts;
    // The service still reports success here. The variant's type alone makes the query treat the
    // answer as empty.
    service->answerType = VT_DISPATCH;
    EXPECT_EQ(FuzzyQueryContactsToListBox(L"王", &list), 0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(SearchIntoList, LookupsByInternalIdAndByPhone)
{
    // The phone lookup has to come first: the internal-id lookup drops the search pointer, and
    // after that each of the three calls falls back to its failure value, -1 or 0.
    EXPECT_EQ(QueryLMServerIdByPhone(L"oa-1", 5, L"13800138000"), 78);
    EXPECT_EQ(service->lookedUpNumber, L"13800138000");
    // The caller passes only the number; the country code 86 is filled in on the way to the
    // service.
    EXPECT_EQ(service->lookedUpCountry, L"86");
    EXPECT_TRUE(layer.m_pContactForSearch) << "the phone lookup keeps the pointer";
    EXPECT_EQ(QueryLMServerIdByOAInternalId(L"oa-1", 6), 77);
    EXPECT_EQ(service->lookedUpOrg, 6);
    EXPECT_FALSE(layer.m_pContactForSearch) << "the internal-id lookup lets it go";
    // No contact service registered in this program: it cannot be made again.
    EXPECT_EQ(QueryLMServerIdByOAInternalId(L"oa-1", 6), -1);
    EXPECT_EQ(QueryLMServerIdByPhone(L"oa-1", 6, L"13800138000"), -1);
    EXPECT_EQ(FuzzyQueryContactsToListBox(L"王", &list), 0);
}

TEST_F(SearchIntoList, AFailedLookupRaisesAndTheInternalIdOneStillLetsThePointerGo)
{
    service->lookupResult = E_FAIL;
    // A failing HRESULT becomes a _com_error, unlike a missing service, which gives -1. The
    // pointer survives this call, so the next lookup still reaches the service.
    EXPECT_THROW(QueryLMServerIdByPhone(L"oa-1", 5, L"13800138000"), _com_error);
    EXPECT_TRUE(layer.m_pContactForSearch);
    // The pointer is let go on the error path too, so a caller that catches the error finds it
    // empty afterwards.
    EXPECT_THROW(QueryLMServerIdByOAInternalId(L"oa-1", 6), _com_error);
    EXPECT_FALSE(layer.m_pContactForSearch);
}

TEST(ContactAccess, CallsThroughNullPointersRaise)
{
    try {
        // The null check comes from the lmcall wrapper and surfaces as E_POINTER. FAIL leaves the
        // test by returning, so the catch below cannot swallow it.
        lmcall::Name(static_cast<IContact*>(nullptr));
        FAIL() << "no error raised";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    auto* contact = Make<svctest::FakeContact>();
    EXPECT_THROW(lmcall::SortOrder(contact), _com_error) << "a failing result raises";
    contact->Release();
}

} // namespace
