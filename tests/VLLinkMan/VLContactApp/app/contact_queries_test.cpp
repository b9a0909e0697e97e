// The application's questions: searches, phone lookups, strangers and the tree build.
#include "ContactAppTestSupport.h"

using namespace vltest;

namespace {

void ScriptSearch(ScriptedContactServer& s)
{
    s.groups = {{1, "朋友"}, {2, "陌生人"}};
    s.privateContacts = {
        {11, "张三", 1, {{0, "13800138000"}}, {"zs@example.com"}},
        {12, "Tom", 1, {}, {"tom@mail.test"}},
        {13, "百分之50%", 1},
        {14, "50x", 1},
    };
    s.orgs = {{500, "北方公司", 5000, "", {}, {{21, "李四", 5000, {{0, "13900139000"}}, {}, 777}}},
        {600, "南方公司", 6000, "", {}, {{31, "钱七", 6000, {}, {}, 777}}}};
}

std::vector<LONG> Ids(IContactCollect* c)
{
    std::vector<LONG> ids;
    LONG n = 0;
    if (!c || c->get_Count(&n) != S_OK)
        return ids;
    for (LONG i = 0; i < n; ++i) {
        CComPtr<IContact> item;
        c->get_Item(i, &item);
        LONG id = 0;
        item->get_LMServerID(&id);
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

TEST_F(ContactAppTest, FuzzyQueryChoosesItsSearchByTheText)
{
    ScriptSearch(server);
    Sync();
    struct Case {
        const wchar_t* text;
        HRESULT hr;
        std::vector<LONG> ids;
    } cases[] = {
        {L"   ", S_FALSE, {}},
        {L"添加或搜索号码，回车确认", S_FALSE, {}},
        {L"张 三", S_OK, {11}},             // blanks inside are dropped
        {L"zhang", S_OK, {11}},             // name or pinyin
        {L"38", S_OK, {}},                  // two digits: names and pinyin only
        {L"138", S_OK, {11}},               // three digits: numbers too
        {L"mail.test", S_OK, {12}},         // no name matches: the e-mail search
        {L"50%", S_OK, {13}},               // the percent sign is itself
        {L"5_", S_OK, {}},                  // and so is the underscore
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(vl::WideToUtf8(c.text)));
        CComPtr<IContactCollect> hits;
        EXPECT_EQ(m_app->FuzzyQuery(CComBSTR(c.text), 1, &hits), c.hr);
        EXPECT_EQ(Ids(hits), c.ids);
    }
}

TEST_F(ContactAppTest, SearchScopesFollowTheActiveOrganisation)
{
    ScriptSearch(server);
    Sync();
    _structVLLM_PHONEINFO phone {};
    phone.PhoneNumber = const_cast<LPWSTR>(L"13800138000");
    // Outgoing without an active organisation: the personal book only.
    CComPtr<IContactCollect> out;
    m_app->FindContactByPhone(0, &phone, &out);
    EXPECT_EQ(Ids(out), std::vector<LONG>({11}));
    // Incoming with an organisation that has no match falls back to all organisations.
    m_app->SetActiveOrg(600);
    phone.PhoneNumber = const_cast<LPWSTR>(L"13900139000");
    CComPtr<IContactCollect> in;
    m_app->FindContactByPhone(1, &phone, &in);
    EXPECT_EQ(Ids(in), std::vector<LONG>({21}));
    // Outgoing with that organisation active: it and the personal book only.
    CComPtr<IContactCollect> outgoing;
    m_app->FindContactByPhone(0, &phone, &outgoing);
    EXPECT_FALSE(outgoing);
    // The personal book active: a fuzzy search with bSearchAll 0 still covers everything.
    m_app->SetActiveOrg(0);
    CComPtr<IContactCollect> all;
    m_app->FuzzyQuery(CComBSTR(L"139"), 0, &all);
    EXPECT_EQ(Ids(all), std::vector<LONG>({21}));
    // The first contact of a mapped user in organisation order, whatever org is asked for.
    CComPtr<IContact> mapped;
    m_app->FindContactByMapID(600, 777, &mapped);
    ASSERT_TRUE(mapped);
    LONG org = 0;
    mapped->get_OrgServerID(&org);
    EXPECT_EQ(org, 500);
}

TEST_F(ContactAppTest, StrangersAreKeptOncePerNumberAndListedUnderTheStrangerGroup)
{
    ScriptSearch(server);
    Sync();
    LONG first = 0, second = 0;
    ASSERT_EQ(m_app->AddStranger(CComBSTR(L" 075512345678 "), &first), S_OK);
    ASSERT_EQ(m_app->AddStranger(CComBSTR(L" 075512345678 "), &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_sink->Take(2).size(), 1u);
    LONG none = 0;
    EXPECT_EQ(m_app->AddStranger(CComBSTR(L"   "), &none), S_FALSE);

    // Rebuilt from the store, the stranger sits under "陌生人" with its number as name.
    m_app->CreateLinkmanMemTree();
    CComPtr<IDepartment> strangers;
    ASSERT_EQ(Org(0)->FindDepartmentByName(CComBSTR(L"陌生人"), &strangers), S_OK);
    CComPtr<IContactCollect> list;
    strangers->GetContactCollect(&list);
    CComPtr<IContact> s;
    ASSERT_EQ(list->FindContactByID(first, &s), S_OK);
    EXPECT_EQ(Name(s), L" 075512345678 ");
    emContactType type {};
    s->get_ContactType(&type);
    EXPECT_EQ(type, eContactType_Stranger);
}

TEST_F(ContactAppTest, DelStrangerDeletesEveryRowOfTheNumberAndOneTreeObject)
{
    ScriptSearch(server);
    Sync();
    LONG id = 0;
    ASSERT_EQ(m_app->AddStranger(CComBSTR(L"02088889999"), &id), S_OK);
    // A second row of the same number, written by an older client.
    ASSERT_GT(m_object->Store().InsertStranger(L"10001", 0, 0, L"02088889999"), 0);
    m_sink->Take(2);
    ASSERT_EQ(m_app->DelStranger(CComBSTR(L"02088889999")), S_OK);
    auto events = m_sink->Take(2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].contact.nLMServerID, id);
    CComPtr<IContactCollect> left;
    m_app->FindStrangerByPhone(CComBSTR(L"02088889999"), &left);
    EXPECT_FALSE(left);
    EXPECT_EQ(m_object->Store().GetStrangerId(L"10001", L"02088889999"), 0);
}

TEST_F(ContactAppTest, TreeRebuildsLeaveOldObjectsEmptyAndAStoreWithoutOrganisationsGivesAnEmptyCollection)
{
    // Before any build there is no collection at all.
    CComPtr<IOrgCollect> none;
    EXPECT_EQ(m_app->get_Orgs(&none), S_FALSE);
    EXPECT_FALSE(none);

    server.silent.insert(0x11000213);
    Sync(false);
    m_app->CreateLinkmanMemTree();
    CComPtr<IOrgCollect> empty;
    ASSERT_EQ(m_app->get_Orgs(&empty), S_OK);
    LONG count = -1;
    empty->get_Count(&count);
    EXPECT_EQ(count, 0);
    ReleaseApp();
    FakeR5ABCom::TakeSent();
    MakeApp();

    server = ScriptedContactServer();
    ScriptSearch(server);
    Sync();
    m_app->SetActiveOrg(500);
    CComPtr<IOrg> before;
    m_app->GetAtiveOrg(&before);
    m_app->CreateLinkmanMemTree();
    CComPtr<IContactCollect> oldContacts;
    before->GetContactCollect(&oldContacts);
    LONG oldCount = -1;
    oldContacts->get_Count(&oldCount);
    EXPECT_EQ(oldCount, 0);
    EXPECT_TRUE(Contact(500, 21)) << "the new tree has it";
}

TEST_F(ContactAppTest, TradesAndMemberGroupsAnswerFromTheStore)
{
    ScriptSearch(server);
    Sync();
    CComBSTR name;
    m_app->TradeCodeToName(1099, &name);
    EXPECT_EQ(name.str(), L"其它");
    CComBSTR unknown;
    m_app->TradeCodeToName(-5, &unknown);
    EXPECT_EQ(unknown.str(), L"");
    LONG parent = 0;
    m_app->GetTradePCodeBySubCode(1099, &parent);
    EXPECT_EQ(parent, 10);
    m_app->GetTradePCodeBySubCode(0, &parent);
    EXPECT_EQ(parent, -1);

    LONG exists = -1;
    CComBSTR id;
    EXPECT_EQ(m_groups->IsExistGroup(CComBSTR(L"家人"), &id, &exists), S_OK);
    EXPECT_EQ(exists, 0);
    tagMemberGroup group {const_cast<LPWSTR>(L"mg9"), const_cast<LPWSTR>(L"家人"), nullptr};
    ASSERT_EQ(m_groups->AddNormalGroup(&group), S_OK);
    CComBSTR found;
    EXPECT_EQ(m_groups->IsExistGroup(CComBSTR(L"家人"), &found, &exists), S_OK);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(found.str(), L"mg9");
    EXPECT_EQ(m_groups->IsExistGroup(nullptr, &found, &exists), S_FALSE);
}
