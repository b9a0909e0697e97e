// Synchronisation and the answers to the user's changes, against the scripted server behind
// the fake access link.
#include "ContactAppTestSupport.h"

#include "ContactSync.h"

#include "win/format.h"

#include <sqlite3.h>

#include <csignal>
#include <thread>

using namespace vltest;

namespace {

// A personal book with a stranger group and a blacklist, and two organisations.
void ScriptBasic(ScriptedContactServer& s)
{
    // Contact 21 is in department 5001, while 22 and 23 are in the root group 5000. Tests below
    // erase contacts by position, so the order 21, 22, 23 matters.
    s.groups = {{1, "同事"}, {2, "陌生人"}, {3, "黑名单"}};
    s.privateContacts = {{11, "张三", 1, {{0, "13800138000"}}, {"zs@example.com"}}};
    s.orgs = {
        {500, "北方公司", 5000, "", {{5001, 5000, "销售部"}},
            {{21, "李四", 5001, {{0, "13900139000"}}}, {22, "王五", 5000}, {23, "赵六", 5000}}},
        {600, "南方公司", 6000, "", {}, {{31, "钱七", 6000}}},
    };
}

} // namespace

TEST_F(ContactAppTest, StartupWithoutNameIsRefused)
{
    // A refused start must also leave the link silent, so nothing may be waiting for an answer
    // afterwards.
    EXPECT_EQ(m_app->StartupContactApp(nullptr), S_FALSE);
    EXPECT_TRUE(FakeR5ABCom::TakeSent().empty());
}

TEST_F(ContactAppTest, FirstSynchronisationTakesThePersonalBookFirstThenEachOrganisation)
{
    ScriptBasic(server);
    Sync();
    // Organisation list, personal groups, personal contacts, then departments and contacts once
    // for 500 and once for 600. The indexes used below follow from this: 2 is the personal
    // contacts request, 3 and 5 are the department requests, 4 is the contacts request of 500.
    const std::vector<uint32_t> expected {0x11000213, 0x11000205, 0x11000212, 0x11000214, 0x11000217, 0x11000214,
        0x11000217};
    EXPECT_EQ(server.Commands(), expected);
    EXPECT_EQ(server.seen[3].orgId, "500");
    EXPECT_EQ(server.seen[5].orgId, "600");
    // Pages of 100, nothing stored yet so no time stamp.
    EXPECT_EQ(server.seen[2].Number(98), 100u);
    EXPECT_EQ(server.seen[2].items.count(65), 0u);
    EXPECT_EQ(server.seen[4].items.count(65), 0u);

    // The pause gives a late or repeated event time to arrive, so a size of one really means a
    // single event.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto common = m_sink->Take(3);
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(common[0].type, 2);
    EXPECT_EQ(common[0].result, 18);

    CComPtr<IOrgCollect> orgs;
    ASSERT_EQ(m_app->get_Orgs(&orgs), S_OK);
    LONG count = 0;
    orgs->get_Count(&count);
    // The personal book counts as an organisation with id 0, next to 500 and 600.
    EXPECT_EQ(count, 3);
    // The blacklist never reaches the store; the stranger group does.
    CComPtr<IDepartment> strangers, blacklist;
    EXPECT_EQ(Org(0)->FindDepartmentByName(CComBSTR(L"陌生人"), &strangers), S_OK);
    EXPECT_EQ(Org(0)->FindDepartmentByName(CComBSTR(L"黑名单"), &blacklist), S_FALSE);
    // A contact of the root group sits in the organisation itself, without a department.
    CComPtr<IContact> root = Contact(500, 22);
    ASSERT_TRUE(root);
    CComPtr<IDepartment> none;
    EXPECT_EQ(root->get_Department(&none), S_FALSE);
    CComPtr<IContactCollect> own;
    Org(500)->GetContactCollect(&own);
    CComPtr<IContact> found;
    EXPECT_EQ(own->FindContactByID(22, &found), S_OK);
    // One in a department hangs under it.
    CComPtr<IDepartment> sales;
    ASSERT_EQ(Contact(500, 21)->get_Department(&sales), S_OK);
    LONG salesId = 0;
    sales->get_GroupServerID(&salesId);
    EXPECT_EQ(salesId, 5001);
    EXPECT_EQ(Name(Contact(0, 11)), L"张三");
}

TEST_F(ContactAppTest, DeletionTimeLaterThanLastQueryAsksForIdsAndRemovesMissingContacts)
{
    ScriptBasic(server);
    Sync();
    ASSERT_TRUE(Contact(500, 22));
    // Contact 22 is gone on the server, 23 stays.
    server.orgs[0].delTime = "2024-05-02T08:00:00.000";
    server.orgs[0].contacts.erase(server.orgs[0].contacts.begin() + 1);
    // Forget the first run's requests, so that the search below sees the second run alone.
    server.seen.clear();
    Sync();

    const SeenRequest* ids = nullptr;
    const SeenRequest* pages = nullptr;
    for (auto& r : server.seen) {
        // Keeps the first id request, which is the one for the root group 5000, where the missing
        // contact 22 was stored.
        if (r.command == 0x11000215 && !ids)
            ids = &r;
        if (r.command == 0x11000217 && r.Text(86) == "500")
            pages = &r;
    }
    ASSERT_TRUE(ids) << "no id request";
    EXPECT_EQ(ids->orgId, "500");
    EXPECT_EQ(ids->Text(87), "5000");
    ASSERT_TRUE(pages);
    // Both pointers lead into the list of seen requests, so the lower one was sent earlier: ids
    // are asked for before the pages.
    EXPECT_LT(ids, pages);
    // The second run passes on the server time of the first, where a first run sends no time
    // stamp.
    EXPECT_EQ(pages->Text(65), server.now);
    EXPECT_FALSE(Contact(500, 22));
    EXPECT_TRUE(Contact(500, 23));
    EXPECT_TRUE(Contact(500, 21));
}

TEST_F(ContactAppTest, PageWithoutLastFlagWritesItsContactsAndKeepsTheRequestPending)
{
    ScriptBasic(server);
    server.omitLastPage = true;
    // The run cannot complete, as the answer that would end the personal contacts never comes.
    Sync(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_sink->Count(3), 0u);
    // The private pages were the last request; nothing moved on to the organisations.
    ASSERT_EQ(server.seen.back().command, 0x11000212u);
    // Looked up by the sequence number of the last request. It must stay pending, or a later page
    // carrying the last flag would find no request to belong to.
    EXPECT_TRUE(m_object->Requests()->FindPendingRequest(int(server.seen.back().sequence)));
    // Without an end of the synchronisation the tree is built by hand. Contact 11 can only come
    // from the store, which shows that its page was written on arrival.
    m_app->CreateLinkmanMemTree();
    EXPECT_TRUE(Contact(0, 11));
}

TEST_F(ContactAppTest, PrivateContactThatComesAgainKeepsItsMemberGroups)
{
    ScriptBasic(server);
    Sync();
    tagMemberDetail member {};
    member.pstrID = const_cast<LPWSTR>(L"md1");
    member.pstrMGID = const_cast<LPWSTR>(L"mg1");
    member.nLMID = 11;
    tagMemberDetailArray members {1, &member};
    tagMemberGroup group {const_cast<LPWSTR>(L"mg1"), const_cast<LPWSTR>(L"朋友"), &members};
    ASSERT_EQ(m_groups->AddNormalGroup(&group), S_OK);
    // Contact 11 is sent again although it is already stored. Replacing its row must not take
    // along the membership in mg1 that refers to it.
    Sync();

    tagMemberGroupArray* all = nullptr;
    ASSERT_EQ(m_groups->GetAllNormalGroup(&all), S_OK);
    ASSERT_EQ(all->nCount, 1);
    ASSERT_TRUE(all->pArray[0].pMDArray);
    ASSERT_EQ(all->pArray[0].pMDArray->nCount, 1);
    EXPECT_EQ(all->pArray[0].pMDArray->pArray[0].nLMID, 11);
    vl::contacts::FreeMemberGroupArray(all);
}

TEST_F(ContactAppTest, DeleteContactAnswersSucceedOnZeroAndOn5891AndFailOnOtherResults)
{
    ScriptBasic(server);
    Sync();
    // Result 5891 counts as success just like 0, so contact 22 goes too. Result 2 is a failure and
    // leaves 23 in place.
    struct Case {
        LONG contact;
        uint32_t result;
        bool removed;
    } cases[] = {{21, 0, true}, {22, 5891, true}, {23, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        server.results[0x11000207] = c.result;
        CComPtr<IContact> contact = Contact(500, c.contact);
        ASSERT_TRUE(contact);
        // S_OK says no more than that the request was accepted; the outcome arrives with the
        // event.
        ASSERT_EQ(contact->Remove(), S_OK);
        // Nothing changes before the answer.
        EXPECT_TRUE(Contact(500, c.contact));
        server.Pump();
        auto events = m_sink->Take(2);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, eVLCONTACT_Event_Type_DeleteContact);
        EXPECT_EQ(events[0].result, c.removed ? eVLCONTACT_Event_Result_DeleteContact_Succeeded
                                              : eVLCONTACT_Event_Result_DeleteContact_Failed);
        // The contact's record accompanies the event on success only, so a listener must check for
        // it before reading.
        EXPECT_EQ(events[0].hasInfo, c.removed);
        EXPECT_EQ(bool(Contact(500, c.contact)), !c.removed);
        // Rebuilding from the store repeats the check on the stored rows. A deletion made in the
        // tree alone would bring the contact back here.
        m_app->CreateLinkmanMemTree();
        EXPECT_EQ(bool(Contact(500, c.contact)), !c.removed) << "store and tree disagree";
    }
}

TEST_F(ContactAppTest, AddGroupAnswersMakeTheDepartmentOrReportFailureWithoutRecord)
{
    ScriptBasic(server);
    Sync();
    LONG cookie = 0;
    ASSERT_EQ(Org(500)->AddDepartment(CComBSTR(L"研发部"), &cookie), S_OK);
    // The cookie is the sequence number of the pending request. The event carries the same number,
    // which is how a caller matches an answer to its call.
    EXPECT_GE(cookie, 2);
    server.Pump();
    auto ok = m_sink->Take(1);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].result, eVLCONTACT_Event_Result_AddGroup_Succeeded);
    EXPECT_EQ(ok[0].cookie, ULONG(cookie));
    EXPECT_EQ(ok[0].infoType, VT_BYREF);
    CComPtr<IDepartment> made;
    EXPECT_EQ(Org(500)->FindDepartmentByName(CComBSTR(L"研发部"), &made), S_OK);

    server.results[0x11000202] = 2;
    ASSERT_EQ(Org(500)->AddDepartment(CComBSTR(L"法务部"), &cookie), S_OK);
    server.Pump();
    auto failed = m_sink->Take(1);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].result, eVLCONTACT_Event_Result_AddGroup_Failed);
    EXPECT_FALSE(failed[0].hasInfo);
    EXPECT_EQ(failed[0].cookie, ULONG(cookie));
    // A failed answer also ends the request: its record is removed and the cookie is no longer
    // known.
    EXPECT_FALSE(m_object->Requests()->FindPendingRequest(cookie));

    // An empty name sends nothing and records nothing.
    const size_t pending = m_object->Requests()->PendingCount();
    // The call still answers S_OK, so the cookie of 0 is the caller's one sign that no event will
    // follow. It overwrites the value left from the call before.
    ASSERT_EQ(Org(500)->AddDepartment(CComBSTR(L""), &cookie), S_OK);
    EXPECT_EQ(cookie, 0);
    EXPECT_EQ(m_object->Requests()->PendingCount(), pending);
}

TEST_F(ContactAppTest, FailedOrganisationListKeepsTheStoredOrganisations)
{
    ScriptBasic(server);
    Sync();
    // A failure must not be taken for an empty list, which would mean that the user has left both
    // organisations.
    server.results[0x11000213] = 2;
    Sync();
    EXPECT_TRUE(Org(500));
    EXPECT_TRUE(Org(600));
    EXPECT_TRUE(Contact(600, 31));
}

TEST_F(ContactAppTest, FailedIdListKeepsTheGroupsContacts)
{
    ScriptBasic(server);
    Sync();
    server.orgs[0].delTime = "2024-05-02 08:00:00";
    server.orgs[0].contacts.erase(server.orgs[0].contacts.begin() + 1);
    // Contact 22 is gone on the server and the later deletion time calls for an id list, but the
    // list fails. Without it nothing may be deleted: 22 stays for now, and treating the failure as
    // an empty list would lose 23 as well.
    server.results[0x11000215] = 2;
    Sync();
    EXPECT_TRUE(Contact(500, 22));
    EXPECT_TRUE(Contact(500, 23));
}

TEST_F(ContactAppTest, ModifyAnswerKeepsTheContactsPlaceAndNormalisesTheBirthday)
{
    ScriptBasic(server);
    Sync();
    // Everything not set here is absent, the department included, so the place checked below has
    // to come from what the client already knows.
    _structVLLM_CONTACTINFO content {};
    content.pName = const_cast<LPWSTR>(L"李四四");
    content.pBirthday = const_cast<LPWSTR>(L"1980-05-17T08:30:00.000");
    LONG cookie = 0;
    ASSERT_EQ(Contact(500, 21)->Update(&content, &cookie), S_OK);
    EXPECT_EQ(Name(Contact(500, 21)), L"李四") << "changed before the answer";
    server.Pump();
    auto events = m_sink->Take(2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, eVLCONTACT_Event_Result_ModifyContact_Succeeded);
    // The content named no group, yet the event still reports department 5001.
    EXPECT_EQ(events[0].contact.nGroupServerID, 5001);

    // From here on the contact comes from the stored row, which must have kept the department and
    // the new name.
    m_app->CreateLinkmanMemTree();
    CComPtr<IContact> again = Contact(500, 21);
    ASSERT_TRUE(again);
    EXPECT_EQ(Name(again), L"李四四");
    CComPtr<IDepartment> dept;
    ASSERT_EQ(again->get_Department(&dept), S_OK) << "the stored row lost its department";
    _structVLLM_CONTACTINFO got {};
    again->GetContactContent(&got);
    // The "T" becomes a blank and the milliseconds are cut off: "1980-05-17T08:30:00.000" is kept
    // as "1980-05-17 08:30:00".
    EXPECT_STREQ(got.pBirthday, L"1980-05-17 08:30:00");
    vl::contacts::FreeContactInfo(&got);
}

TEST_F(ContactAppTest, SecondStartupKeepsWhatTheFirstAppliedSinceItsLastSave)
{
    ScriptBasic(server);
    Sync();
    _structVLLM_CONTACTINFO content {};
    content.pName = const_cast<LPWSTR>(L"孙八");
    LONG cookie = 0;
    ASSERT_EQ(Department(500, 5001)->AddContact(&content, &cookie), S_OK);
    server.Pump();
    // After the answer nextId holds the id the scripted server has just given out.
    const LONG added = LONG(server.nextId);
    ASSERT_TRUE(Contact(500, added));
    // The server does not list the new contact in this second run.
    Sync();
    // Missing from the server's pages is no reason to delete a contact.
    EXPECT_TRUE(Contact(500, added));
}

TEST_F(ContactAppTest, StoreSurvivesAKillRightAfterACompletedSynchronisation)
{
    // In this style the child process starts the test binary afresh and runs this test up to the
    // statement, instead of going on from a fork of a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptBasic(server);
    // SIGKILL cannot be caught, so no destructor and no release gets a chance to save. What the
    // file holds afterwards was written before the synchronisation reported its end.
    EXPECT_EXIT(
        {
            Sync();
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // This process never synchronised: what the file holds came from the killed one.
    ContactDBHelper file;
    ASSERT_TRUE(file.Open(ContactDBHelper::ContactDbPath().c_str(), FALSE));
    EXPECT_TRUE(file.ContactExists(L"10001", 500, 21));
    // Checked apart from the organisation's contact, since the personal book is fetched and stored
    // in a step of its own.
    EXPECT_TRUE(file.PrivateContactExists(L"10001", 11));
    file.Close();
}

TEST_F(ContactAppTest, ChangesAreInTheFileWhenTheProcessIsKilledRightAfterThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptBasic(server);
    // Three changes by three different ways: an answered update, a folder expanded locally and a
    // stranger added locally. Each has to reach the file by itself, as neither a later save nor a
    // release follows.
    EXPECT_EXIT(
        {
            Sync();
            _structVLLM_CONTACTINFO content {};
            content.pName = const_cast<LPWSTR>(L"李四四");
            LONG cookie = 0;
            Contact(500, 21)->Update(&content, &cookie);
            server.Pump(); // the answer is applied: the change is the store's
            Org(500)->put_Expand(VARIANT_TRUE); // a click in the tree, kept at once
            LONG stranger = 0;
            m_app->AddStranger(CComBSTR(L"075526001111"), &stranger);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ContactDBHelper file;
    ASSERT_TRUE(file.Open(ContactDBHelper::ContactDbPath().c_str(), FALSE));
    std::wstring name;
    file.SelectContactName(L"10001", 21, &name);
    EXPECT_EQ(name, L"李四四");
    EXPECT_GT(file.GetStrangerId(L"10001", L"075526001111"), 0);
    std::vector<std::unique_ptr<tagOrgInfo>> orgs;
    file.GetActiveOrgs(L"10001", &orgs);
    bool expanded = false;
    // The flag is looked for on organisation 500 alone; an expanded state on another one would not
    // satisfy the test.
    for (const auto& org : orgs)
        expanded |= org->OrgServerID == 500 && org->Expanded != 0;
    EXPECT_TRUE(expanded);
    file.Close();
}

TEST_F(ContactAppTest, AnsweredChangesReachTheFileWithoutWaitingForRelease)
{
    ScriptBasic(server);
    Sync();
    _structVLLM_CONTACTINFO content {};
    content.pName = const_cast<LPWSTR>(L"孙八");
    LONG cookie = 0;
    // Four changes are sent before any answer is handled, so four requests are pending together.
    // The cookie is reused because the events are only counted here.
    ASSERT_EQ(Department(500, 5001)->AddContact(&content, &cookie), S_OK);
    content.pName = const_cast<LPWSTR>(L"李四四");
    ASSERT_EQ(Contact(500, 21)->Update(&content, &cookie), S_OK);
    ASSERT_EQ(Contact(500, 23)->MoveToOtherDepartment(5001), S_OK);
    ASSERT_EQ(Contact(500, 22)->Remove(), S_OK);
    server.Pump();
    const LONG added = LONG(server.nextId);
    // One event each for the addition, the update, the move and the removal. If one were missing,
    // the rows read below would not yet be final.
    ASSERT_EQ(m_sink->Take(2).size(), 4u) << "contact events";

    // Read the file through a connection of its own while the application still runs.
    sqlite3* db = nullptr;
    // A separate connection sees committed data only, so a change still sitting in the
    // application's open transaction would be missed.
    ASSERT_EQ(sqlite3_open_v2(vl::WideToUtf8(ContactDBHelper::ContactDbPath()).c_str(), &db, SQLITE_OPEN_READONLY,
                  nullptr),
        SQLITE_OK);
    // Gives "name/group" for a contact of organisation 500, or an empty text when there is no row,
    // which is how the deleted contact 22 is recognised.
    auto row = [&](LONG id) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
            "select F_NAME, F_GROUPSERVERID from TLM where F_OAINTERNALID='10001' and F_ORGSERVERID=500 and "
            "F_LMSERVERID=?;",
            -1, &st, nullptr);
        sqlite3_bind_int(st, 1, int(id));
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "/" +
                std::to_string(sqlite3_column_int(st, 1));
        // The statement must be finalized before the connection is closed; sqlite3_close refuses
        // while one is still open.
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(row(added), "孙八/5001");
    EXPECT_EQ(row(21), "李四四/5001");
    // Contact 23 was in the root group 5000, so 5001 here proves the move was stored.
    EXPECT_EQ(row(23), "赵六/5001");
    EXPECT_EQ(row(22), "");
    sqlite3_close(db);
}

namespace {

// Every row of every table of a store, in one text.
std::string DumpStore(sqlite3* db)
{
    std::string out;
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    // Sorted by name, and the rows below by rowid, so that two dumps of an unchanged store are
    // equal as texts.
    sqlite3_prepare_v2(db, "select name from sqlite_master where type='table' order by name;", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& table : tables) {
        out += "[" + table + "]\n";
        // A table name cannot be bound as a parameter, so it is put into the statement directly.
        // The names come from the database's own schema.
        sqlite3_prepare_v2(db, ("select * from " + table + " order by rowid;").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* v = sqlite3_column_text(st, i);
                // A null column is written differently from an empty text, so a change from one to
                // the other shows in the comparison.
                out += v ? reinterpret_cast<const char*>(v) : "<null>";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    return out;
}

// A well-formed packet of each command a contact server sends, each carrying something that,
// read as another request's record, would change the store or the tree.
struct ArrivingAnswer {
    const char* name;
    uint32_t command;
    Bytes payload;
};

std::vector<ArrivingAnswer> ArrivingAnswers()
{
    const std::string now = "2024-06-01 10:00:00";
    // Describes a contact with the id 21, which organisation 500 already has. Applied by mistake,
    // the organisation's form would rename 李四, and the personal form would add a contact to group
    // 1 of the personal book.
    auto contactItems = [](bool org) {
        Bytes b = Tlv(2, "冒名") + TlvU32(37, 21);
        b = org ? b + Tlv(97, "5001") + Tlv(86, "500") : b + TlvU32(39, 1);
        return b + Head(4116) + Tlv(69, "0") + Tlv(72, "13000000000");
    };
    // The id lists hold nothing but 99, an id no stored contact has. Read as the answer to an id
    // request of another kind, such a list would make the stored contacts look deleted.
    return {
        {"add group", 0x81000202, U32(0) + TlvU32(39, 4242) + Tlv(40, now)},
        {"delete group", 0x81000203, U32(0)},
        {"modify group", 0x81000204, U32(0) + Tlv(40, now)},
        {"private groups", 0x81000205, U32(0) + Head(4259) + Tlv(2, "冒名组") + TlvU32(39, 77) + TlvByte(41, 1)},
        {"add contact", 0x81000206, U32(0) + TlvU32(37, 4343) + Tlv(40, now)},
        {"delete contact", 0x81000207, U32(0)},
        {"modify contact", 0x81000208, U32(0) + Tlv(40, now)},
        {"move contact", 0x81000209, U32(0) + Tlv(40, now)},
        {"private ids", 0x81000210, U32(0) + TlvU32(37, 99)},
        {"private pages failed", 0x81000212, U32(3)},
        {"organisations", 0x81000213,
            U32(0) + Head(4257) + Tlv(2, "冒名公司") + Tlv(86, "700") + Tlv(87, "7000") + Tlv(517, "N")},
        {"departments", 0x81000214,
            U32(0) + Head(4258) + Tlv(2, "冒名部") + Tlv(87, "5009") + Tlv(97, "5000") + Tlv(86, "500")},
        {"contact ids", 0x81000215, U32(0) + TlvU32(37, 99)},
        {"organisation pages failed", 0x81000217, U32(3)},
        {"private page", 0x80000212, TlvByte(99, 1) + Head(4260) + contactItems(false)},
        {"organisation page", 0x80000217, TlvByte(99, 1) + Head(4261) + contactItems(true)},
        {"result only 101", 0x81000101, U32(0)},
        {"result only 102", 0x81000102, U32(0)},
        {"result only 201", 0x81000201, U32(0)},
    };
}

} // namespace

TEST_F(ContactAppTest, AnswerWhoseCommandDoesNotFitThePendingRequestIsRefusedAndChangesNothing)
{
    using namespace vl::contacts;
    ScriptBasic(server);
    Sync();
    // Empties the channel of what the synchronisation sent, so a request found later was caused by
    // a delivered answer.
    FakeR5ABCom::TakeSent();
    const int seq = 7777;
    struct Kind {
        const char* name;
        int type, org, group, contact;
        uint32_t own; // the command that answers it; 0: none a packet carries
    } kinds[] = {
        {"silent login", kReqLoginSilent, 0, 0, 0, 0},
        {"login", kReqLogin, 0, 0, 0, 0},
        {"organisations", kReqJoinedOrgs, 0, 0, 0, 0x81000213},
        {"departments", kReqDepartments, 500, 0, 0, 0x81000214},
        {"private groups", kReqPrivateGroups, 0, 0, 0, 0x81000205},
        {"private pages", kReqPrivateContactPages, 0, 0, 0, 0x80000212},
        {"add group", kReqAddGroup, 500, -1, 0, 0x81000202},
        {"rename group", kReqRenameGroup, 500, 5001, 0, 0x81000204},
        {"delete group", kReqDeleteGroup, 500, 5001, 0, 0x81000203},
        {"add contact", kReqAddContact, 500, 5001, 0, 0x81000206},
        {"modify contact", kReqModifyContact, 500, 0, 21, 0x81000208},
        {"move contact", kReqMoveContact, 500, 5001, 23, 0x81000209},
        {"delete contact", kReqDeleteContact, 500, 0, 22, 0x81000207},
        {"private ids", kReqPrivateContactIds, 0, 1, 0, 0x81000210},
        {"department ids", kReqDeptContactIds, 500, 5001, 0, 0x81000215},
        {"organisation pages", kReqOrgContactPages, 500, 0, 0, 0x80000217},
    };
    // Taken once before the loops. The comparison at the end covers the refused answers and the
    // failure results together.
    const std::string before = DumpStore(m_object->Store().Connection());
    ContactRequestManager* requests = m_object->Requests();
    int refused = 0;
    for (const Kind& kind : kinds) {
        for (const ArrivingAnswer& answer : ArrivingAnswers()) {
            // Pairs that belong together are left out here; the other command's packet carries the
            // same sequence number, so the number alone would let it through.
            if (AnswerFitsRequest(kind.type, answer.command))
                continue;
            SCOPED_TRACE(std::string(kind.name) + " answered by " + answer.name);
            requests->AddPendingRequest(MakePending(seq, kind.type, kind.org, kind.group, kind.contact));
            // Clears the log, so that the two checks below speak of this delivery alone.
            FakeLogFile::Take();
            const size_t events = m_sink->Count(1) + m_sink->Count(2) + m_sink->Count(3);
            FakeR5ABCom::Deliver(Packet(answer.command, seq, answer.payload));
            EXPECT_EQ(m_sink->Count(1) + m_sink->Count(2) + m_sink->Count(3), events) << "no event";
            EXPECT_TRUE(FakeLogFile::Logged(vl::FormatW(L"应答命令0x%x与请求类型不符，已丢弃：序号=%d 类型=%d",
                answer.command, seq, kind.type)));
            EXPECT_FALSE(FakeLogFile::Logged(L"请求包返回："));
            EXPECT_TRUE(requests->FindPendingRequest(seq)) << "the request waits for its own answer";
            EXPECT_TRUE(FakeR5ABCom::TakeSent().empty());
            // Refusal leaves the request waiting, so it is taken out by hand before the same
            // sequence number is used again.
            requests->RemovePendingRequest(seq);
            ++refused;
        }
        // Its own command is taken (the failure result keeps the store as it is).
        if (kind.own) {
            requests->AddPendingRequest(MakePending(seq, kind.type, kind.org, kind.group, kind.contact));
            FakeLogFile::Take();
            // Contact pages come with the top byte 0x80, while their failure comes with 0x81.
            // Setting that bit turns 0x80000212 into 0x81000212, whose payload starts with the
            // result, here 3.
            const bool push = (kind.own & 0xFF000000u) == 0x80000000u;
            FakeR5ABCom::Deliver(Packet(push ? (kind.own | 0x01000000u) : kind.own, seq, U32(3)));
            EXPECT_TRUE(FakeLogFile::Logged(vl::FormatW(L"请求包返回：序号=%d 类型=%d", seq, kind.type))) << kind.name;
            requests->RemovePendingRequest(seq);
            // Even a failed answer may lead to a next request, which would spoil the check for an
            // empty channel in the following round.
            FakeR5ABCom::TakeSent();
        }
    }
    // Sixteen kinds times nineteen answers make 304 pairs. The lower bound guards the test itself:
    // if AnswerFitsRequest accepted nearly everything, the loop would skip its checks and still
    // pass.
    EXPECT_GT(refused, 200);
    EXPECT_EQ(DumpStore(m_object->Store().Connection()), before);
    EXPECT_EQ(requests->PendingCount(), 0u);
}

TEST(ContactSyncTime, LaterComparesInstantsAndAnswersNoForUnreadableTexts)
{
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        bool later;
    } cases[] = {
        {L"2024-05-02 08:00:00", L"2024-05-01 10:00:00", true},
        {L"2024-05-02T08:00:00.000", L"2024-05-01 10:00:00", true},
        {L"2024-05-01 10:00:00", L"2024-05-01 10:00:00", false},
        {L"2024-04-30", L"2024-05-01 10:00:00", false},
        {L"2024-05-02", L"2024-05-01 10:00:00", true},
        {L"", L"2024-05-01 10:00:00", false},
        {L"2024-05-02 08:00:00", L"", false},
        {L"yesterday", L"2024-05-01 10:00:00", false},
    };
    // Comparing the texts themselves would not do: "yesterday" sorts after "2024-05-01 10:00:00",
    // and so does a date after an empty text, yet both must answer no. Equal instants are not
    // later either.
    for (const Case& c : cases)
        EXPECT_EQ(vl::contacts::IsLaterTime(c.first, c.second), c.later) << c.first << " vs " << c.second;
}
