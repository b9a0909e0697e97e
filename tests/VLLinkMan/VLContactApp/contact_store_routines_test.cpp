// Organisations, groups, trades, strangers and member groups of the store.
#include "common/fake_log_file.h"
#include "StoreTestSupport.h"

namespace {

using vltest::kUser;
using vltest::OwnedContact;
using vltest::StoreTest;

// A shared base for all the tests in these files. The stores `m_mem` and `m_file` and the helpers
// `Text` and `Rows` are inherited from StoreTest; only the organisation builder is added here, and
// MemberGroupTest builds on this class in turn.
class StoreRoutinesTest : public StoreTest {
protected:
    // Status 1 makes an organisation show up in GetActiveOrgs, and 0 keeps it out. Fields not set
    // here keep the defaults of tagOrgInfo.
    tagOrgInfo Org(int64_t id, const wchar_t* name, int status = 1)
    {
        tagOrgInfo org;
        org.OrgServerID = id;
        org.Name = name;
        org.ShortName = name;
        org.Status = status;
        // Ten times the id, so that the group id can't be mistaken for the organisation id on
        // reading: organisation 7 must come back with 70.
        org.GroupServerID = int(id * 10);
        org.LastQueryTime = L"2020-01-01 00:00:00";
        return org;
    }
};

TEST_F(StoreRoutinesTest, OrganisationsRoundTripAndOnlyActiveOnesAreListed)
{
    // The ids are inserted as 7, 0, 9, so a result in rising order can't be mere insertion order.
    // Id 0 is a valid organisation, and the apostrophe in the first name would end an SQL text
    // literal if it were not escaped or bound.
    const tagOrgInfo orgs[] = {Org(7, L"维尔莫'科技"), Org(0, L"个人"), Org(9, L"停用", 0)};
    for (const auto& o : orgs)
        ASSERT_TRUE(m_mem.InsertOrg(kUser, &o));
    std::vector<std::unique_ptr<tagOrgInfo>> active;
    ASSERT_TRUE(m_mem.GetActiveOrgs(kUser, &active));
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0]->OrgServerID, 0);
    EXPECT_EQ(active[1]->OrgServerID, 7);
    EXPECT_EQ(active[1]->Name, L"维尔莫'科技");
    EXPECT_EQ(active[1]->GroupServerID, 70);
    EXPECT_EQ(active[1]->LastQueryTime, L"2020-01-01 00:00:00");
    // Org() sets neither this field nor the next one, so these two values do not come from the
    // test's own input.
    EXPECT_EQ(active[1]->SyncState, 0);
    EXPECT_EQ(active[1]->Unconfirmed, 1);

    ASSERT_TRUE(m_mem.UpdateOrgExpand(kUser, 7, 1));
    ASSERT_TRUE(m_mem.UpdateOrgQueryTime(kUser, 7, "2024-03-01 10:00:00"));
    std::vector<int> loaded;
    // The sink gets one organisation per call and returns true to let the load go on. This is also
    // how the new Expanded value is read back, while the query time is read straight from its
    // column.
    ASSERT_TRUE(m_mem.LoadOrgObjects(kUser, [&](const tagOrgInfo& o) {
        loaded.push_back(int(o.OrgServerID));
        if (o.OrgServerID == 7) {
            EXPECT_EQ(o.Expanded, 1);
        }
        return true;
    }));
    EXPECT_EQ(loaded, (std::vector<int> {0, 7, 9})); // every status, in id order
    EXPECT_EQ(Text(m_mem, "select F_LM_LASTQUERYTIMESTAMP from TORG where F_ORGSERVERID=7"), "2024-03-01 10:00:00");

    ASSERT_TRUE(m_mem.DeleteAllOrgs(kUser));
    // Emptied first, because the two organisations found earlier are still in it and the check
    // below is about this call alone.
    active.clear();
    // Finding no active organisation counts as false here, unlike GetAllMemberGroups, which
    // returns true when there is no row.
    EXPECT_FALSE(m_mem.GetActiveOrgs(kUser, &active));
    EXPECT_TRUE(active.empty());
}

TEST_F(StoreRoutinesTest, AFailedQueryTimeUpdateIsLogged)
{
    vltest::FakeLogFile::Install();
    vltest::FakeLogFile::Take();
    EXPECT_FALSE(m_mem.UpdateOrgQueryTime(L"", 7, "t")); // refused before any statement
    // Without its table the update cannot run although the store is still open, which makes the
    // statement itself fail and so reaches the logging path.
    ASSERT_TRUE(m_mem.ExecuteUtf8Sql("DROP TABLE TORG;"));
    EXPECT_FALSE(m_mem.UpdateOrgQueryTime(kUser, 7, "t"));
    EXPECT_TRUE(vltest::FakeLogFile::Logged(L"更新时间表记录失败"));
    EXPECT_EQ(vltest::FakeLogFile::LoggedModule(), 6);
}

// Two different record types, a private group and a department, are written to the same table and
// read back as tagGroupInfo.
TEST_F(StoreRoutinesTest, GroupsFromTheServerAndTheirViewSettings)
{
    ProtoGroupRecord privateGroup;
    vl::contactproto::CopyField(privateGroup.name, "朋友's");
    privateGroup.groupId = 31;
    privateGroup.groupType = 2;
    privateGroup.order = 4;
    // The value is carried over as it is, not turned round: collapse 1 is read back as Expanded 1.
    privateGroup.collapse = 1;
    vl::contactproto::CopyField(privateGroup.lastUpdate, "2024-01-01");
    ASSERT_TRUE(m_mem.InsertPrivateGroup(kUser, &privateGroup));

    ProtoDeptRecord dept;
    vl::contactproto::CopyField(dept.name, "研发部");
    // The department record holds its ids as text; they come back as the numbers 52, 50 and 7.
    vl::contactproto::CopyField(dept.deptId, "52");
    vl::contactproto::CopyField(dept.parentId, "50");
    vl::contactproto::CopyField(dept.orgId, "7");
    dept.order = 3;
    dept.publicFlag = 1;
    ASSERT_TRUE(m_mem.InsertOrgGroup(kUser, &dept));

    std::vector<tagGroupInfo> groups;
    ASSERT_TRUE(m_mem.LoadGroupObjects(kUser, [&](const tagGroupInfo& g) {
        groups.push_back(g);
        return true;
    }));
    // The department has order 3 and the private group order 4, yet the private group comes first,
    // so this load does not sort by that number alone.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].GroupServerID, 31);
    EXPECT_EQ(groups[0].GroupName, L"朋友's");
    EXPECT_EQ(groups[0].GroupType, 2);
    EXPECT_EQ(groups[0].Expanded, 1);
    EXPECT_EQ(groups[1].OrgServerID, 7);
    EXPECT_EQ(groups[1].ParentGroupServerID, 50);
    EXPECT_EQ(groups[1].GroupServerID, 52);
    EXPECT_EQ(groups[1].PublicFlag, 1);

    // A null name is refused and leaves the group as it is. The changes below address the
    // department by organisation and group id together.
    EXPECT_FALSE(m_mem.RenameGroup(kUser, 7, 52, nullptr));
    ASSERT_TRUE(m_mem.RenameGroup(kUser, 7, 52, L"研发中心"));
    ASSERT_TRUE(m_mem.UpdateGroupOrder(kUser, 7, 52, 9));
    ASSERT_TRUE(m_mem.UpdateGroupExpand(kUser, 7, 52, 1));
    std::vector<tagGroupViewState> states;
    ASSERT_TRUE(m_mem.GetGroupViewStates(kUser, &states));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].GroupServerID, 52);
    EXPECT_EQ(states[1].Order, 9);
    EXPECT_EQ(states[1].Expanded, 1);
    EXPECT_EQ(Text(m_mem, "select F_GROUPNAME from TLMGROUP where F_GROUPSERVERID=52"), "研发中心");
}

TEST_F(StoreRoutinesTest, FindGroupsByNameSkipsIdsBelowOneAndKeepsWildcardsLive)
{
    // Gives the names 销售0, 销售-3, 销售12 and 销售11. All four contain the search text, so only the ids
    // can explain why two are left out.
    for (int id : {0, -3, 12, 11}) {
        tagGroupInfo g;
        g.GroupServerID = id;
        g.GroupName = L"销售" + std::to_wstring(id);
        ASSERT_TRUE(m_mem.InsertGroup(kUser, &g));
    }
    std::vector<tagGroupInfo> found;
    // The return value is the number of groups found. Group 11 comes before 12 although it was
    // inserted after it.
    EXPECT_EQ(m_mem.FindGroupsByName(kUser, L"销售", &found), 2);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].GroupServerID, 11);
    found.clear();
    // The underscore stands for 售, so the pattern fits 销售12 and 销售11. Taken literally it would
    // match none of the names.
    EXPECT_EQ(m_mem.FindGroupsByName(kUser, L"销_1", &found), 2); // '_' is a wildcard here
}

TEST_F(StoreRoutinesTest, StrangerGroupIdNeedsTheStrangerGroup)
{
    // No group has the name yet, and -1 reports that. Apart from its id, the name is all that is
    // set on the group inserted next.
    EXPECT_EQ(m_mem.GetStrangerGroupId(kUser), -1);
    tagGroupInfo g;
    g.GroupServerID = 99;
    g.GroupName = L"陌生人";
    ASSERT_TRUE(m_mem.InsertGroup(kUser, &g));
    EXPECT_EQ(m_mem.GetStrangerGroupId(kUser), 99);
}

TEST_F(StoreRoutinesTest, Trades)
{
    // The trade rows are the built-in ones made when the store is opened, so nothing is inserted
    // here. An unknown code gives -1 as parent and an empty text as name.
    EXPECT_EQ(m_mem.GetTradeParentCode(1099), 10); // the first row of the code in table order
    EXPECT_EQ(m_mem.GetTradeName(1099), L"其它");
    EXPECT_EQ(m_mem.GetTradeName(1026), L"家电/电器");
    EXPECT_EQ(m_mem.GetTradeParentCode(1026), 12);
    EXPECT_EQ(m_mem.GetTradeParentCode(0), -1);
    EXPECT_EQ(m_mem.GetTradeParentCode(4242), -1);
    EXPECT_EQ(m_mem.GetTradeName(-1), L"");
    EXPECT_EQ(m_mem.GetTradeName(4242), L"");
    EXPECT_EQ(m_mem.FindTradeCodeByName(L"生物"), 108);
    // The name does exist, as item 0 of the full list below with code 1; 0 therefore means that
    // top-level trades are not searched.
    EXPECT_EQ(m_mem.FindTradeCodeByName(L"高新技术"), 0); // a top-level name only

    tagTradeInfoArray* trades = vl::contacts::TaskAllocItems<tagTradeInfoArray>(1);
    ASSERT_TRUE(m_mem.GetAllTrades(trades));
    // This has to be an ASSERT: items 0 and 161 are read below, and 161 is the last valid index of
    // 162 items.
    ASSERT_EQ(trades->nCount, 162);
    EXPECT_EQ(trades->pTradeInfo[0].nCode, 1);
    EXPECT_EQ(std::wstring(trades->pTradeInfo[0].pName), L"高新技术");
    EXPECT_EQ(trades->pTradeInfo[161].nCode, 9999);
    EXPECT_EQ(trades->pTradeInfo[161].nPCode, 99);
    vl::contacts::FreeTradeInfoArray(trades);
}

TEST_F(StoreRoutinesTest, Strangers)
{
    // An empty table gives -1, while a failed insert gives 0, so the two results must not be
    // tested alike.
    EXPECT_EQ(m_mem.GetMaxStrangerId(), -1);
    const int first = m_mem.InsertStranger(kUser, 0, 0, L"13900000000");
    EXPECT_GT(first, 0);
    EXPECT_EQ(m_mem.GetMaxStrangerId(), first);
    EXPECT_EQ(m_mem.GetStrangerId(kUser, L"13900000000"), first);
    // The same number is accepted twice and gets a new id, one above the last. Lookups by number
    // must therefore expect several rows.
    const int second = m_mem.InsertStranger(kUser, 0, 1, L"13900000000");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(m_mem.InsertStranger(kUser, 0, 0, nullptr), 0);

    ContactHitList hits;
    ASSERT_TRUE(m_mem.FindStrangersByNumber(kUser, L"13900000000", &hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].nLMServerID, first);
    EXPECT_EQ(hits[0].nGroupServerID, 0);

    // Strangers load as contacts of the stranger group: the number is name and only phone.
    std::vector<int> ids;
    // No group named 陌生人 exists in this test, the case in which GetStrangerGroupId gives -1, and
    // -1 is the group id the sink sees.
    ASSERT_TRUE(m_mem.LoadStrangerObjects(kUser, 0, [&](tagContactLoadRow& row) {
        ids.push_back(row.Info.nLMServerID);
        EXPECT_EQ(row.Info.nGroupServerID, -1);
        const _structVLLM_CONTACTINFO& c = row.Info.ContactContent;
        EXPECT_EQ(std::wstring(c.pName), L"13900000000");
        EXPECT_EQ(c.pPhoneArray->nPhoneCount, 1);
        EXPECT_EQ(std::wstring(c.pPhoneArray->pPhone[0].PhoneNumber), L"13900000000");
        EXPECT_EQ(c.pPhoneArray->pPhone[0].AreaCode, nullptr);
        return true;
    }));
    EXPECT_EQ(ids, (std::vector<int> {first, second}));

    int deleted = -1;
    // Both rows with this number are deleted, but only the first id is reported. The last call of
    // the test shows that the out pointer may be null and that a number without a row gives false.
    ASSERT_TRUE(m_mem.DeleteStrangerByNumber(kUser, L"13900000000", &deleted));
    EXPECT_EQ(deleted, first);
    EXPECT_EQ(Rows("TSTRANGER"), 0);
    EXPECT_FALSE(m_mem.DeleteStrangerByNumber(kUser, L"1", nullptr));
}

TEST_F(StoreRoutinesTest, TheLoadStopsWhenTheSinkCannotMakeItsObject)
{
    m_mem.InsertStranger(kUser, 0, 0, L"1");
    m_mem.InsertStranger(kUser, 0, 0, L"2");
    int calls = 0;
    // Two strangers are stored, so a single call proves that the load ended at the first false,
    // and the load itself then returns false.
    EXPECT_FALSE(m_mem.LoadStrangerObjects(kUser, 0, [&](tagContactLoadRow& row) {
        // A sink that keeps the content takes it out of the row.
        _structVLLM_CONTACTINFO kept = row.Info.ContactContent;
        // The copy above took over the pointers, not the data behind them. Without this reset the
        // row would still point to memory that the next line frees.
        row.Info.ContactContent = {};
        vl::contacts::FreeContactInfo(&kept);
        // The first call raises the counter to 1, and 1 < 1 is false, so the very first row is
        // refused.
        return ++calls < 1;
    }));
    EXPECT_EQ(calls, 1);
}

class MemberGroupTest : public StoreRoutinesTest {
protected:
    // Stores contact 7 with an e-mail address and contact 8 without one; the tests below rely on
    // these two ids. The base SetUp must run first, since the store is used right after it.
    void SetUp() override
    {
        StoreRoutinesTest::SetUp();
        OwnedContact withMail(0, 1, 7, L"有邮箱");
        withMail.Emails({L"a@x.cn"});
        OwnedContact withoutMail(0, 1, 8, L"无邮箱");
        ASSERT_EQ(m_mem.InsertContact(kUser, &withMail.info), 1);
        ASSERT_EQ(m_mem.InsertContact(kUser, &withoutMail.info), 1);
    }
    static tagMemberDetail Member(const wchar_t* id, const wchar_t* group, int contact)
    {
        // The casts only satisfy the LPWSTR fields. These pointers refer to string literals, so
        // such a member must never be written through or passed to the Free functions. The two
        // null fields are the contact's name and mailbox, which are looked up on reading.
        return {const_cast<LPWSTR>(id), const_cast<LPWSTR>(group), contact, nullptr, nullptr, 3};
    }
};

TEST_F(MemberGroupTest, AGroupIsWrittenWithItsMembersAndReadWithNamesAndMailboxes)
{
    tagMemberDetail members[] = {Member(L"m1", L"g1", 7), Member(L"m2", L"g1", 8)};
    tagMemberDetailArray array {2, members};
    tagMemberGroup group {const_cast<LPWSTR>(L"g1"), const_cast<LPWSTR>(L"客户'A"), &array};
    // One call writes the group and both its members, since the member array is attached.
    ASSERT_TRUE(m_mem.InsertMemberGroup(kUser, &group));

    std::wstring id;
    ASSERT_TRUE(m_mem.GetMemberGroupIdByName(kUser, L"客户'A", &id));
    EXPECT_EQ(id, L"g1");
    EXPECT_EQ(m_mem.GetMemberGroupCount(kUser), 1);
    // Counting by name accepts a part of it: 客户 finds 客户'A.
    EXPECT_EQ(m_mem.GetMemberGroupCountByName(kUser, L"客户"), 1);

    // Members whose contact has no e-mail address go first.
    ASSERT_TRUE(m_mem.PurgeMemberDetails(kUser));
    auto* all = vl::contacts::TaskAllocItems<tagMemberGroupArray>(1);
    ASSERT_TRUE(m_mem.GetAllMemberGroups(kUser, all));
    ASSERT_EQ(all->nCount, 1);
    EXPECT_EQ(std::wstring(all->pArray[0].pstrName), L"客户'A");
    const tagMemberDetailArray* read = all->pArray[0].pMDArray;
    ASSERT_NE(read, nullptr);
    // Member m2 is gone, because its contact 8 has no address; m1 stays and gets the name and
    // mailbox of contact 7.
    ASSERT_EQ(read->nCount, 1);
    EXPECT_EQ(read->pArray[0].nLMID, 7);
    EXPECT_EQ(std::wstring(read->pArray[0].pstrLMName), L"有邮箱");
    EXPECT_EQ(std::wstring(read->pArray[0].pstrMailBox), L"a@x.cn");
    EXPECT_EQ(std::wstring(read->pArray[0].pstrMGID), L"g1");
    EXPECT_EQ(read->pArray[0].dwState, 3u);
    vl::contacts::FreeMemberGroupArray(all);

    auto* found = vl::contacts::TaskAllocItems<tagMemberGroupArray>(1);
    ASSERT_TRUE(m_mem.FindMemberGroupsByName(kUser, L"'A", found));
    ASSERT_EQ(found->nCount, 1);
    // A search by name returns the groups without their members, so a caller must expect null
    // here, unlike with GetAllMemberGroups.
    EXPECT_EQ(found->pArray[0].pMDArray, nullptr);
    vl::contacts::FreeMemberGroupArray(found);
}

TEST_F(MemberGroupTest, ModifyRenamesByIdAndReplacesMembersOnlyWhenGiven)
{
    tagMemberGroup group {const_cast<LPWSTR>(L"g1"), const_cast<LPWSTR>(L"旧"), nullptr};
    ASSERT_TRUE(m_mem.InsertMemberGroup(L"2002", &group)); // another user's group
    tagMemberDetail m = Member(L"m1", L"g1", 7);
    ASSERT_TRUE(m_mem.InsertMemberDetail(kUser, &m));

    tagMemberGroup renamed {const_cast<LPWSTR>(L"g1"), const_cast<LPWSTR>(L"新"), nullptr};
    // The group was stored for user 2002 but is renamed through kUser, so the id alone selects it.
    // A null member array means that the members are left alone, and the count stays 1.
    ASSERT_TRUE(m_mem.ModifyMemberGroup(kUser, &renamed));
    EXPECT_EQ(Text(m_mem, "select F_NAME from TMEMBERGROUP where F_ID='g1'"), "新");
    EXPECT_EQ(m_mem.GetMemberDetailCountOfGroup(kUser, L"g1"), 1);

    // An array with no items is not the same as no array: it replaces the members with nothing, so
    // the count drops to 0.
    tagMemberDetailArray none {0, nullptr};
    renamed.pMDArray = &none;
    ASSERT_TRUE(m_mem.ModifyMemberGroup(kUser, &renamed));
    EXPECT_EQ(m_mem.GetMemberDetailCountOfGroup(kUser, L"g1"), 0);
}

TEST_F(MemberGroupTest, MembershipsOfAContactSurviveItsRewrite)
{
    // No group g1 is stored in this test; a membership row can be written without one.
    tagMemberDetail m = Member(L"m1", L"g1", 7);
    ASSERT_TRUE(m_mem.InsertMemberDetail(kUser, &m));
    auto* kept = vl::contacts::TaskAllocItems<tagMemberDetailArray>(1);
    ASSERT_TRUE(m_mem.GetMemberDetailsOfContact(kUser, 7, kept));
    ASSERT_EQ(kept->nCount, 1);
    EXPECT_EQ(std::wstring(kept->pArray[0].pstrMGID), L"g1");
    // Reading by contact does not fill in the contact's name, unlike reading through
    // GetAllMemberGroups.
    EXPECT_EQ(kept->pArray[0].pstrLMName, nullptr);

    // Deleting the contact also deletes its memberships, so whoever rewrites a contact must read
    // them before this step and insert them again afterwards.
    ASSERT_EQ(m_mem.DeleteContact(kUser, 0, 7), 1);
    EXPECT_EQ(m_mem.GetMemberDetailCountOfContact(kUser, 7), 0);
    for (int i = 0; i < kept->nCount; ++i)
        ASSERT_TRUE(m_mem.InsertMemberDetail(kUser, &kept->pArray[i]));
    EXPECT_EQ(m_mem.GetMemberDetailCountOfContact(kUser, 7), 1);
    // Comes after the loop, because the inserts read from the items of this array.
    vl::contacts::FreeMemberDetailArray(kept);

    std::vector<int> ids;
    ASSERT_TRUE(m_mem.GetMemberContactIds(kUser, &ids));
    EXPECT_EQ(ids, (std::vector<int> {7}));
}

TEST_F(MemberGroupTest, DeletingAGroupTakesItsMembers)
{
    tagMemberGroup group {const_cast<LPWSTR>(L"g1"), const_cast<LPWSTR>(L"组"), nullptr};
    ASSERT_TRUE(m_mem.InsertMemberGroup(kUser, &group));
    tagMemberDetail m = Member(L"m1", L"g1", 7);
    ASSERT_TRUE(m_mem.InsertMemberDetail(kUser, &m));
    EXPECT_FALSE(m_mem.DeleteMemberGroup(kUser, nullptr));
    ASSERT_TRUE(m_mem.DeleteMemberGroup(kUser, L"g1"));
    EXPECT_EQ(m_mem.GetMemberGroupCount(kUser), 0);
    EXPECT_EQ(m_mem.GetMemberDetailCountOfGroup(kUser, L"g1"), 0);

    auto* groups = vl::contacts::TaskAllocItems<tagMemberGroupArray>(1);
    // The call leaves the struct as it was, so the two checks below also rely on TaskAllocItems
    // returning zeroed memory.
    EXPECT_TRUE(m_mem.GetAllMemberGroups(kUser, groups)); // no row: true, untouched
    EXPECT_EQ(groups->nCount, 0);
    EXPECT_EQ(groups->pArray, nullptr);
    vl::contacts::FreeMemberGroupArray(groups);
}

} // namespace
