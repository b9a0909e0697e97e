// The tree objects: counts, the merge of another contact's data, collections and strangers.
#include "ContactAppTestSupport.h"

using namespace vltest;
using vl::contacts::FreeContactInfo;

namespace {

// The last digit comes from n % 10, so n from 0 to 9 gives ten different numbers: n = 9 makes
// "员工9" with 13800138009. With n = 10 the number of n = 0 would come back under another name.
ContactDef WithMobile(uint32_t id, uint32_t group, int n)
{
    return {id, "员工" + std::to_string(n), group, {{0, "1380013800" + std::to_string(n % 10)}}};
}

// Organisation 500: department 5001 with eight mobiles, its sub-department 5002 with one
// more, a contact without phone in the root group and one with a mailbox.
void ScriptCounts(ScriptedContactServer& s)
{
    s.groups = {{2, "陌生人"}};
    OrgDef org {500, "北方公司", 5000, "", {{5001, 5000, "销售部"}, {5002, 5001, "华北组"}}, {}};
    // Ids 100 to 107 with the final digits 0 to 7. Eight is deliberately more than the five at
    // which a department stops counting phones, so the capped and the exact count differ.
    for (int i = 0; i < 8; ++i)
        org.contacts.push_back(WithMobile(100 + i, 5001, i));
    org.contacts.push_back(WithMobile(120, 5002, 9));
    org.contacts.push_back({130, "无号码", 5000});
    org.contacts.push_back({131, "有邮箱", 5002, {}, {"a@example.com"}});
    s.orgs = {org};
}

// Contents built here are released with FreeContactInfo, so their texts must be heap copies; a
// pointer to a literal must not end up in one that is freed.
LPWSTR T(const wchar_t* text)
{
    return vl::contacts::TaskCopy(text);
}

// Content in task memory with the given phones (type, number).
_structVLLM_CONTACTINFO Content(const wchar_t* name, std::vector<std::pair<int, const wchar_t*>> phones)
{
    // Zeroed first, so whatever a test does not set reads as absent. Without phones the array
    // pointer stays null as well, which is a different input from an array of length zero.
    _structVLLM_CONTACTINFO c {};
    c.pName = name ? T(name) : nullptr;
    if (!phones.empty()) {
        c.pPhoneArray = vl::contacts::NewPhoneArray(int(phones.size()));
        for (size_t i = 0; i < phones.size(); ++i) {
            c.pPhoneArray->pPhone[i].Type = BYTE(phones[i].first);
            c.pPhoneArray->pPhone[i].PhoneNumber = T(phones[i].second);
        }
    }
    return c;
}

// The callback decides how a phone that no longer fits is written. The plain "#" plus number lets
// a test name the overflow exactly, such as "#4". The text is returned to the caller, which has to
// put it into the remark.
std::wstring Merge(_structVLLM_CONTACTINFO& current, const _structVLLM_CONTACTINFO& record)
{
    return vl::contacts::MergeContactContent(current, record,
        [](const _structVLLM_PHONEINFO& p) { return std::wstring(L"#") + p.PhoneNumber; });
}

} // namespace

TEST_F(ContactAppTest, DepartmentCountsStopAboveWhatTheirCallersNeedWhileOrganisationCountsAreExact)
{
    ScriptCounts(server);
    Sync();
    LONG n = 0;
    CComPtr<IDepartment> sales = Department(500, 5001);
    ASSERT_TRUE(sales);
    // Department 5001 has eight mobiles of its own and one more in 5002, yet the answer is 6:
    // counting ends with the first contact beyond five. A caller may read it as "more than five",
    // not as a total.
    sales->GetHavePhoneContactCount(&n);
    EXPECT_EQ(n, 6) << "more than five, counted no further";
    Org(500)->GetHavePhoneContactCount(&n);
    // Eight contacts in 5001 and one in 5002. Contacts 130 and 131 have no phone and do not count.
    EXPECT_EQ(n, 9);
    // Two levels down counts for mobiles and mailboxes.
    sales->GetHaveMobileContactCount(&n);
    EXPECT_EQ(n, 9);
    // The one mailbox belongs to contact 131 in the sub-department 5002, so a count that looked at
    // the department's own contacts alone would answer 0.
    sales->GetHaveMailboxContactCount(&n);
    EXPECT_EQ(n, 1);
    Org(500)->GetHaveMailboxContactCount(&n);
    EXPECT_EQ(n, 1);
}

TEST(ContactMerge, ItemsBeyondTheirLimitsGoToTheRemarkBehindABar)
{
    // Limits apply per type and to the whole list. With one home phone (type 2) stored, another of
    // type 2 overflows as "#2" while the type 1 number still fits, leaving two phones. With eight
    // stored, both new numbers overflow, joined as "#9|#10". A null remark in a case stands for no
    // overflow.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const wchar_t*>> have;
        std::vector<std::pair<int, const wchar_t*>> add;
        int phones;
        const wchar_t* remark;
    } cases[] = {
        {"a repeated number adds nothing", {{0, L"13800000001"}}, {{0, L"13800000001"}}, 1, nullptr},
        {"a fourth mobile", {{0, L"1"}, {0, L"2"}, {0, L"3"}}, {{0, L"4"}}, 3, L"#4"},
        {"a second home phone", {{2, L"1"}}, {{2, L"2"}, {1, L"3"}}, 2, L"#2"},
        {"a ninth phone", {{4, L"1"}, {4, L"2"}, {4, L"3"}, {4, L"4"}, {5, L"5"}, {5, L"6"}, {6, L"7"}, {7, L"8"}},
            {{4, L"9"}, {4, L"10"}}, 8, L"#9|#10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _structVLLM_CONTACTINFO current = Content(L"甲", c.have);
        _structVLLM_CONTACTINFO record = Content(nullptr, c.add);
        const std::wstring overflow = Merge(current, record);
        ASSERT_TRUE(current.pPhoneArray);
        EXPECT_EQ(current.pPhoneArray->nPhoneCount, c.phones);
        EXPECT_EQ(overflow, c.remark ? c.remark : L"");
        // Both contents are freed on their own, so the merge has to copy what it takes over. A
        // text shared between the two would be released twice here.
        FreeContactInfo(&current);
        FreeContactInfo(&record);
    }
}

TEST(ContactMerge, TextsFollowTheirOwnRules)
{
    _structVLLM_CONTACTINFO current = Content(L"甲", {});
    current.pJobTitle = T(L"经理");
    current.pRemark = T(L"老客户");
    current.bSex = 0;
    // The current content has no phones, so the first three mobiles are taken and the fourth, "4",
    // overflows.
    _structVLLM_CONTACTINFO record = Content(nullptr, {{0, L"1"}, {0, L"2"}, {0, L"3"}, {0, L"4"}});
    record.pJobTitle = T(L"总监");
    record.pCompanyName = T(L"北方公司");
    record.bSex = 1;
    record.nTradeCode = 1099;
    // The result starts with the bar because there is already a remark to follow: appended to
    // "老客户" it reads "老客户|#4". Without a remark the same overflow would be just "#4", as in the
    // test above.
    EXPECT_EQ(Merge(current, record), L"|#4") << "the existing remark comes first";
    EXPECT_STREQ(current.pName, L"甲");
    EXPECT_STREQ(current.pJobTitle, L"经理");
    EXPECT_STREQ(current.pCompanyName, L"北方公司");
    // A sex of 0 is kept against the record's 1, whereas a trade code of 0 counts as unset and is
    // filled with 1099.
    EXPECT_EQ(current.bSex, 0);
    EXPECT_EQ(current.nTradeCode, 1099);
    FreeContactInfo(&current);
    FreeContactInfo(&record);
}

TEST_F(ContactAppTest, CombineSendsTheMergedContentWithTheOverflowInTheRemark)
{
    ScriptCounts(server);
    Sync();
    CComPtr<IContact> contact = Contact(500, 100);
    ASSERT_TRUE(contact);
    // Contact 100 already has 13800138000, so there is room for two more mobiles. The third of
    // these, 13955556666, has to go to the remark.
    _structVLLM_CONTACTINFO record = Content(nullptr, {{0, L"13911112222"}, {0, L"13933334444"}, {0, L"13955556666"}});
    ASSERT_EQ(contact->Combine(&record), S_OK);
    // Freed before the answer is pumped: by the time Combine returns, it must no longer need the
    // caller's record.
    FreeContactInfo(&record);
    server.Pump();
    _structVLLM_CONTACTINFO got {};
    contact->GetContactContent(&got);
    ASSERT_TRUE(got.pPhoneArray);
    EXPECT_EQ(got.pPhoneArray->nPhoneCount, 3);
    ASSERT_TRUE(got.pRemark);
    // Part of the number is enough, so the test does not depend on how the remark words the rest
    // of the entry.
    EXPECT_NE(std::wstring(got.pRemark).find(L"5556666"), std::wstring::npos) << got.pRemark;
    FreeContactInfo(&got);
}

TEST_F(ContactAppTest, CollectionsRefuseBadIndexesAndFindNamesAmongDirectChildrenOnly)
{
    ScriptCounts(server);
    Sync();
    CComPtr<IDepartmentCollect> deps;
    ASSERT_EQ(Org(500)->GetDepCollect(&deps), S_OK);
    LONG count = 0;
    deps->get_Count(&count);
    // Of the two departments only 5001 hangs directly under the organisation; 5002 belongs to
    // 5001's own collection.
    EXPECT_EQ(count, 1);
    CComPtr<IDepartment> d;
    // Valid indexes run from 0 to count - 1. With one department both -1 and 1 are refused with
    // S_FALSE, not with an error code, so a caller must compare with S_OK and not use SUCCEEDED.
    EXPECT_EQ(deps->get_Item(-1, &d), S_FALSE);
    EXPECT_EQ(deps->get_Item(count, &d), S_FALSE);
    EXPECT_EQ(deps->get_Item(0, &d), S_OK);
    CComPtr<IDepartment> byName;
    EXPECT_EQ(deps->FindDepartmentByName(CComBSTR(L"销售部"), &byName), S_OK);
    // Released before the pointer is passed out again, so the first department's reference is not
    // overwritten and lost.
    byName.Release();
    EXPECT_EQ(deps->FindDepartmentByName(CComBSTR(L"华北组"), &byName), S_FALSE) << "a grandchild";
    CComBSTR upper(L"SALES");
    EXPECT_EQ(deps->FindDepartmentByName(upper, &byName), S_FALSE);
    // The sub-department knows its parent.
    CComPtr<IDepartment> north = Department(500, 5002), parent;
    ASSERT_TRUE(north);
    ASSERT_EQ(north->get_ParentDepartment(&parent), S_OK);
    LONG parentId = 0;
    parent->get_GroupServerID(&parentId);
    EXPECT_EQ(parentId, 5001);
}

TEST_F(ContactAppTest, RemovingAStrangerDeletesItAtOnceAndFiresWithoutAContact)
{
    ScriptCounts(server);
    Sync();
    LONG id = 0;
    ASSERT_EQ(m_app->AddStranger(CComBSTR(L"075512345678"), &id), S_OK);
    // Drops the event of the addition, so that the later Take holds nothing but the deletion.
    m_sink->Take(2);
    CComPtr<IContactCollect> found;
    ASSERT_EQ(m_app->FindStrangerByPhone(CComBSTR(L"075512345678"), &found), S_OK);
    ASSERT_TRUE(found);
    CComPtr<IContact> stranger;
    ASSERT_EQ(found->get_Item(0, &stranger), S_OK);
    // No Pump follows: unlike a contact of an organisation, whose removal waits for the server's
    // answer, a stranger must be gone when the call returns.
    ASSERT_EQ(stranger->Remove(), S_OK);
    auto events = m_sink->Take(2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, eVLCONTACT_Event_Type_DeleteContact);
    EXPECT_EQ(events[0].contact.eType, eContactType_Stranger);
    EXPECT_EQ(events[0].contact.nLMServerID, id);
    // The listener gets no contact object with this event and has to work from the type and id in
    // the event's record.
    EXPECT_FALSE(m_sink->hadContact.back());
    EXPECT_TRUE(FakeR5ABCom::TakeSent().empty()) << "a stranger is not the server's";
    CComPtr<IContactCollect> again;
    m_app->FindStrangerByPhone(CComBSTR(L"075512345678"), &again);
    // A search without a hit leaves the pointer null instead of handing out an empty collection,
    // so callers must test it before use.
    EXPECT_FALSE(again);
}

TEST_F(ContactAppTest, MailboxQueriesLeaveTheCallersTextAloneWithoutAddress)
{
    ScriptCounts(server);
    Sync();
    // An address that is never valid shows up any write to the out parameter. The call answers
    // S_OK without touching it, so a caller has to set its text to null beforehand and cannot tell
    // from the result whether there was an address.
    BSTR untouched = reinterpret_cast<BSTR>(0x1);
    LONG has = 5;
    EXPECT_EQ(Contact(500, 100)->GetDefaultMailBox(&untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
    Contact(500, 100)->HasMailBox(&has);
    EXPECT_EQ(has, 0);
    CComBSTR mail;
    EXPECT_EQ(Contact(500, 131)->GetDefaultMailBox(&mail), S_OK);
    EXPECT_EQ(mail.str(), L"a@example.com");
}

// A contact the tree was built with knows its lists, the empty ones too: rows the store gains
// behind its back show up only in the next tree, and no list of one is read or handed out
// empty.
TEST_F(ContactAppTest, ALoadedContactWithoutPhoneOrMailboxKeepsKnowingItHasNone)
{
    ScriptCounts(server);
    Sync();
    ContactDBHelper& store = m_object->Store();
    _structVLLM_PHONEINFO phone {0, nullptr, nullptr, const_cast<LPWSTR>(L"13900000000"), nullptr};
    _structVLLM_EMAILINFO mail {0, const_cast<LPWSTR>(L"late@example.com")};
    // Written straight into the store, past the tree, for contact 130, which was loaded with
    // neither phone nor mailbox.
    ASSERT_EQ(store.InsertContactPhone(L"10001", 500, 130, &phone), 1);
    ASSERT_EQ(store.InsertContactEmail(L"10001", 500, 130, &mail), 1);

    // The rebuild stands at the end of the loop body: the first pass sees the tree loaded before
    // the rows were added, the second the tree built after them.
    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "after a rebuild" : "as loaded");
        CComPtr<IContact> contact = Contact(500, 130);
        ASSERT_TRUE(contact);
        _structVLLM_CONTACTINFO got {};
        ASSERT_EQ(contact->GetContactContent(&got), S_OK);
        LONG has = -1;
        contact->HasMailBox(&has);
        if (!rebuilt) {
            EXPECT_EQ(got.pPhoneArray, nullptr);
            EXPECT_EQ(got.pEmailArray, nullptr);
            EXPECT_EQ(has, 0);
        } else {
            ASSERT_NE(got.pPhoneArray, nullptr);
            EXPECT_EQ(std::wstring(got.pPhoneArray->pPhone[0].PhoneNumber), L"13900000000");
            ASSERT_NE(got.pEmailArray, nullptr);
            EXPECT_EQ(std::wstring(got.pEmailArray->pEmail[0].MailAddress), L"late@example.com");
            EXPECT_EQ(has, 1);
        }
        FreeContactInfo(&got);
        ASSERT_EQ(m_app->CreateLinkmanMemTree(), S_OK);
    }
}

namespace {

// Every text of a content as the caller reads it; "(null)" for an absent one.
std::vector<std::wstring> Texts(const _structVLLM_CONTACTINFO& c)
{
    // The quotes keep an empty text, shown as '', apart from an absent one.
    auto text = [](const wchar_t* t) { return t ? L"'" + std::wstring(t) + L"'" : std::wstring(L"(null)"); };
    std::vector<std::wstring> out;
    // The order is fixed, as the expected lists rely on it: eleven texts of the contact, then four
    // for each phone, then one for each mailbox. One phone therefore gives 15 entries, one mailbox
    // and no phone 12.
    for (const wchar_t* t : {c.pName, c.pJobTitle, c.pBirthday, c.pHomeAddress, c.pHomeZipcode, c.pCompanyName,
             c.pComAddress, c.pComZipcode, c.pDepartmentName, c.pRemark, c.pWebSite})
        out.push_back(text(t));
    for (int i = 0; c.pPhoneArray && i < c.pPhoneArray->nPhoneCount; ++i) {
        const _structVLLM_PHONEINFO& p = c.pPhoneArray->pPhone[i];
        for (const wchar_t* t : {p.CountryCode, p.AreaCode, p.PhoneNumber, p.Extension})
            out.push_back(text(t));
    }
    for (int i = 0; c.pEmailArray && i < c.pEmailArray->nEmailCount; ++i)
        out.push_back(text(c.pEmailArray->pEmail[i].MailAddress));
    return out;
}

// Frees a content's texts one by one as a caller of another allocator would, so that a text
// the caller was handed but does not own shows up as a bad free.
void FreeTextsOneByOne(_structVLLM_CONTACTINFO& c)
{
    // Each pointer is set to null as its text is freed, so the closing FreeContactInfo finds only
    // the arrays left to release and frees no text twice.
    for (LPWSTR* t : {&c.pName, &c.pJobTitle, &c.pBirthday, &c.pHomeAddress, &c.pHomeZipcode, &c.pCompanyName,
             &c.pComAddress, &c.pComZipcode, &c.pDepartmentName, &c.pRemark, &c.pWebSite})
        CoTaskMemFree(std::exchange(*t, nullptr));
    for (int i = 0; c.pPhoneArray && i < c.pPhoneArray->nPhoneCount; ++i) {
        _structVLLM_PHONEINFO& p = c.pPhoneArray->pPhone[i];
        for (LPWSTR* t : {&p.CountryCode, &p.AreaCode, &p.PhoneNumber, &p.Extension})
            CoTaskMemFree(std::exchange(*t, nullptr));
    }
    for (int i = 0; c.pEmailArray && i < c.pEmailArray->nEmailCount; ++i)
        CoTaskMemFree(std::exchange(c.pEmailArray->pEmail[i].MailAddress, nullptr));
    FreeContactInfo(&c);
}

} // namespace

TEST_F(ContactAppTest, LoadedContactsHandOutEmptyAndFilledTextsAsCopiesOfTheirOwnThroughRebuilds)
{
    ScriptCounts(server);
    // Gives one phone an area code, so that a filled text stands between empty ones in the
    // expected list.
    server.orgs[0].contacts[0].phones[0].area = "010";
    Sync();
    struct Case {
        LONG id;
        std::vector<std::wstring> texts;
    } cases[] = {
        {100, {L"'员工0'", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", // contact
                  L"''", L"'010'", L"'13800138000'", L"''"}},                                 // its phone
        {130, {L"'无号码'", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''"}},
        {131, {L"'有邮箱'", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"''", L"'a@example.com'"}},
    };
    // Round 0 reads the tree left by the synchronisation, round 1 the rebuilt one. Freeing the
    // texts in round 0 must leave the store and the next tree unharmed.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "contact " << c.id << ", round " << round);
            CComPtr<IContact> contact = Contact(500, c.id);
            ASSERT_TRUE(contact);
            _structVLLM_CONTACTINFO got {};
            ASSERT_EQ(contact->GetContactContent(&got), S_OK);
            EXPECT_EQ(Texts(got), c.texts);
            FreeTextsOneByOne(got);
        }
        ASSERT_EQ(m_app->CreateLinkmanMemTree(), S_OK);
    }

    // Content a caller sets keeps its absent texts absent and its empty ones empty.
    CComPtr<IContact> contact = Contact(500, 130);
    ASSERT_TRUE(contact);
    _structVLLM_CONTACTINFO set = Content(L"乙", {{0, L"139"}});
    set.pRemark = T(L"");
    ASSERT_EQ(contact->SetContactContent(&set), S_OK);
    // The caller's content is gone before the contact is read back, so the values below can only
    // come from the contact's own copies.
    FreeContactInfo(&set);
    _structVLLM_CONTACTINFO got {};
    ASSERT_EQ(contact->GetContactContent(&got), S_OK);
    EXPECT_EQ(Texts(got), (std::vector<std::wstring> {L"'乙'", L"(null)", L"(null)", L"(null)", L"(null)",
                              L"(null)", L"(null)", L"(null)", L"(null)", L"''", L"(null)", L"(null)", L"(null)",
                              L"'139'", L"(null)"}));
    FreeTextsOneByOne(got);
}

TEST_F(ContactAppTest, ARebuiltTreeFreesDepartmentsThatLoopOrHangUnderNoOrganisation)
{
    // 5003 names itself as parent; 5004 hangs under a group no one has, with a child of its
    // own; 5006 and 5007 are each other's parents.
    server.groups = {{2, "陌生人"}};
    OrgDef org {500, "北方公司", 5000, "",
        {{5001, 5000, "销售部"}, {5003, 5003, "自环"}, {5004, 4999, "孤立"}, {5005, 5004, "孤立下级"},
            {5006, 5007, "甲"}, {5007, 5006, "乙"}},
        {}};
    // Contacts sit inside the self-loop and below the orphaned group, so these departments have
    // objects attached that could be left behind too.
    org.contacts.push_back(WithMobile(100, 5003, 1));
    org.contacts.push_back(WithMobile(101, 5005, 2));
    server.orgs = {org};
    Sync();
    m_app->CreateLinkmanMemTree();
    // The baseline is taken after a rebuild, not right after the synchronisation, so both counts
    // are of trees made the same way. One department kept alive by a loop would make the second
    // count larger.
    const LONG built = vl::atl::Module().locks;
    // The same rows again: the old tree must be gone entirely, leaving as many objects alive.
    m_app->CreateLinkmanMemTree();
    EXPECT_EQ(vl::atl::Module().locks, built);
    EXPECT_TRUE(Department(500, 5001));
}
