// Organisations of an account, sound tips and the quick-dial templates and current task.
#include "db_fixture.h"

using namespace dbtest;

using OrgsTest = DbTest;
using SoundsTest = DbTest;
using QuickDialTest = DbTest;

namespace {

// Builds an organisation whose texts are borrowed literals; the casts only satisfy the record's
// writable pointer type. Such a record is input only and must not be given to Free, which is for
// records that the database filled.
tagVLOrgDetail Org(int64_t id, const wchar_t* name)
{
    tagVLOrgDetail o {};
    o.llOrgId = id;
    o.pstrName = const_cast<LPWSTR>(name);
    o.pstrShortName = const_cast<LPWSTR>(L"short");
    o.nStatus = -2;
    o.bHasRole = 1;
    // The quotes would end an SQL literal early if the text were pasted into a statement
    // unescaped.
    o.pstrWebsite = const_cast<LPWSTR>(L"http://example.org/?q='1'");
    o.pstrOrgAddress = nullptr;
    return o;
}

// Takes the item's own flag before the system flag. The path is borrowed in the same way as the
// texts in Org.
tagVLSoundTipItem Sound(tagEVLSoundTipType type, BYTE enable, BYTE system, const wchar_t* path)
{
    return tagVLSoundTipItem {type, enable, system, const_cast<LPWSTR>(path)};
}

} // namespace

TEST_F(OrgsTest, ListReplacedByDeleteAndArray)
{
    tagVLOrgDetail orgs[] = {Org(10, L"Alpha"), Org(20, L"B'eta")};
    tagVLOrgArray in {2, orgs};
    EXPECT_TRUE(Db().ORGT_AddRecordArray(Bstr(L"u1"), &in));
    UINT n = 0;
    EXPECT_TRUE(Db().ORGT_GetCount(Bstr(L"u1"), &n));
    EXPECT_EQ(n, 2u);

    tagVLOrgArray all {};
    ASSERT_TRUE(Db().ORGT_ReadAll(Bstr(L"u1"), &all));
    ASSERT_TRUE(Db().ORGT_ReadAll(Bstr(L"u1"), &all)); // appended again
    // Reading appends to what the array already holds, so two reads of two rows give four items. A
    // caller that wants only the current rows has to pass an empty array.
    ASSERT_EQ(all.uSize, 4);
    EXPECT_EQ(all.pArray[1].llOrgId, 20);
    EXPECT_EQ(W(all.pArray[1].pstrName), L"B'eta");
    EXPECT_EQ(all.pArray[1].nStatus, -2);
    EXPECT_EQ(all.pArray[1].bHasRole, 1);
    EXPECT_EQ(W(all.pArray[1].pstrWebsite), L"http://example.org/?q='1'");
    // The address went in as a null pointer and comes back as an empty text.
    EXPECT_EQ(W(all.pArray[1].pstrOrgAddress), L"");
    Free(all);

    tagVLOrgArray none {};
    // An account without organisations is a success with no items, not a failure.
    EXPECT_TRUE(Db().ORGT_ReadAll(Bstr(L"u2"), &none));
    EXPECT_EQ(none.uSize, 0);

    EXPECT_TRUE(Db().ORGT_CheckOrgExist(Bstr(L"u1"), 20));
    EXPECT_FALSE(Db().ORGT_CheckOrgExist(Bstr(L"u1"), 30));

    tagVLOrgDetail one {};
    ASSERT_TRUE(Db().ORGT_ReadRecord(Bstr(L"u1"), 10, &one));
    EXPECT_EQ(W(one.pstrName), L"Alpha");
    Free(one);
    tagVLOrgDetail untouched {};
    // The value 77 is a marker: it must survive, because a record that is not found leaves the
    // caller's record alone.
    untouched.nStatus = 77;
    EXPECT_FALSE(Db().ORGT_ReadRecord(Bstr(L"u1"), 30, &untouched));
    EXPECT_EQ(untouched.nStatus, 77);

    EXPECT_TRUE(Db().ORGT_Del(Bstr(L"u1")));
    EXPECT_TRUE(Db().ORGT_GetCount(Bstr(L"u1"), &n));
    EXPECT_EQ(n, 0u);
}

TEST_F(OrgsTest, ArrayIsWrittenWholeAndSkipsARefusedRecord)
{
    // The trigger makes SQLite refuse one record in the middle of the array. Raising abort undoes
    // only the statement at fault, so rows inserted before it remain.
    ASSERT_TRUE(Raw().Exec("create trigger refuse before insert on TORG when new.F_ORGSERVERID=20 "
                           "begin select raise(abort, 'no'); end"));
    tagVLOrgDetail orgs[] = {Org(10, L"a"), Org(20, L"b"), Org(30, L"c")};
    tagVLOrgArray in {3, orgs};
    // The call still reports success, so its result does not tell a caller that a record was left
    // out.
    EXPECT_TRUE(Db().ORGT_AddRecordArray(Bstr(L"u1"), &in));
    EXPECT_EQ(Raw().Column("select F_ORGSERVERID from TORG"), (std::vector<std::string> {"10", "30"}));
}

TEST_F(SoundsTest, SchemeWithItsOverallFlag)
{
    tagVLSoundTip tip {};
    // An empty table counts as a failure here, unlike ORGT_ReadAll.
    EXPECT_FALSE(Db().Sound_GetAll(&tip));
    EXPECT_EQ(tip.bEnable, 0);

    tagVLSoundTipItem items[] = {Sound(eVLSoundTipType_SMessage, 1, 1, L"/s/sms.wav"),
        Sound(eVLSoundTipType_Call, 0, 1, L"/s/it's call.wav")};
    tagVLSoundItemArray in {2, items};
    EXPECT_TRUE(Db().Sound_AddArray(&in));
    UINT n = 0;
    Db().Sound_GetCount(&n);
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(Db().Sound_IsExist(eVLSoundTipType_Call));
    EXPECT_FALSE(Db().Sound_IsExist(eVLSoundTipType_System));

    ASSERT_TRUE(Db().Sound_GetAll(&tip));
    // The overall flag follows the system flag, which is 1 in both rows; the call sound's own flag
    // is 0 and does not pull it down.
    EXPECT_EQ(tip.bEnable, 1);
    ASSERT_EQ(tip.Array.uSize, 2);
    EXPECT_EQ(W(tip.Array.pArray[1].pstrFilePath), L"/s/it's call.wav");
    Free(tip);

    // Switches the system flag of the stored rows, which is where the overall flag is read from
    // again.
    EXPECT_TRUE(Db().Sound_SystemEnable(0));
    tip = {};
    ASSERT_TRUE(Db().Sound_GetAll(&tip));
    EXPECT_EQ(tip.bEnable, 0);
    Free(tip);

    tagVLSoundTipItem detail {};
    ASSERT_TRUE(Db().Sound_GetDetail(eVLSoundTipType_Call, &detail));
    EXPECT_EQ(detail.bIEnable, 0);
    EXPECT_EQ(detail.bSystemEnable, 0);
    Free(detail);

    auto update = Sound(eVLSoundTipType_System, 1, 1, L"/x.wav");
    EXPECT_TRUE(Db().Sound_Update(&update)); // no row of that kind: nothing changes
    Db().Sound_GetCount(&n);
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(Db().Sound_Del(eVLSoundTipType_Call));
    // One row is left after the deletion above, and the reset removes it.
    EXPECT_TRUE(Db().Sound_Reset());
    Db().Sound_GetCount(&n);
    EXPECT_EQ(n, 0u);
}

TEST_F(QuickDialTest, TemplatesByUser)
{
    // The number is 2^32 + 1, so its lower 32 bits equal user 1, who gets a template below. If
    // user ids were cut to 32 bits, the list would hold three templates instead of two.
    const UINT64 user = 0x100000001ull;
    EXPECT_FALSE(Db().QD_SmTemp_AddRecord(user, nullptr));
    EXPECT_TRUE(Db().QD_SmTemp_AddRecord(user, L"Hello, it's me"));
    EXPECT_TRUE(Db().QD_SmTemp_AddRecord(user, L"Second"));
    EXPECT_TRUE(Db().QD_SmTemp_AddRecord(1, L"Other user"));
    tagQDSMTemplateArray list {};
    ASSERT_TRUE(Db().QD_SmTemp_GetAll(user, &list));
    ASSERT_EQ(list.uSize, 2);
    EXPECT_EQ(W(list.pArray[0].pstrSmTemplate), L"Hello, it's me");
    // The id is copied out because Free releases the block it stands in.
    int first = list.pArray[0].id;
    Free(list);

    EXPECT_TRUE(Db().QD_SmTemp_UpdateRecord(UINT64(first), L"Changed"));
    // With an id of 1 the argument is 0xFFFF00000001, and the row with id 1 is deleted.
    EXPECT_TRUE(Db().QD_SmTemp_DeleteRecord(UINT64(first) | 0xFFFF00000000ull)); // the lower 32 bits name it
    ASSERT_TRUE(Db().QD_SmTemp_GetAll(user, &list));
    ASSERT_EQ(list.uSize, 1);
    EXPECT_EQ(W(list.pArray[0].pstrSmTemplate), L"Second");
    Free(list);

    EXPECT_TRUE(Db().QD_FollowTemp_AddRecord(user, L"follow"));
    tagQDFollowTemplateArray follow {};
    ASSERT_TRUE(Db().QD_FollowTemp_GetAll(user, &follow));
    ASSERT_EQ(follow.uSize, 1);
    EXPECT_TRUE(Db().QD_FollowTemp_UpdateRecord(UINT64(follow.pArray[0].id), L"follow 2"));
    EXPECT_TRUE(Db().QD_FollowTemp_DeleteRecord(UINT64(follow.pArray[0].id)));
    Free(follow);
    ASSERT_TRUE(Db().QD_FollowTemp_GetAll(user, &follow));
    // Having no templates is a success with an empty list.
    EXPECT_EQ(follow.uSize, 0);
}

TEST_F(QuickDialTest, CurrentTaskOfAUserAndOrganisation)
{
    UINT task = 42;
    // Without a row the call succeeds and leaves the caller's 42, so a caller has to preset the
    // value it wants as default.
    EXPECT_TRUE(Db().QD_CurTaskRecord_GetRecord(7, 8, &task));
    EXPECT_EQ(task, 42u);
    EXPECT_TRUE(Db().QD_CurTaskRecord_UpdateRecord(7, 8, 5)); // no row: none is added
    EXPECT_EQ(Raw().Int("select count(*) from TQDCURTASKRECORD"), 0);
    EXPECT_TRUE(Db().QD_CurTaskRecord_AddRecord(7, 8, 1));
    // Adding does not replace: the same user and organisation now have two rows.
    EXPECT_TRUE(Db().QD_CurTaskRecord_AddRecord(7, 8, 2));
    EXPECT_TRUE(Db().QD_CurTaskRecord_GetRecord(7, 8, &task));
    EXPECT_EQ(task, 2u); // the later row
    EXPECT_TRUE(Db().QD_CurTaskRecord_UpdateRecord(7, 8, 9));
    EXPECT_TRUE(Db().QD_CurTaskRecord_GetRecord(7, 8, &task));
    EXPECT_EQ(task, 9u);
    // A missing output pointer is refused even though a row exists.
    EXPECT_FALSE(Db().QD_CurTaskRecord_GetRecord(7, 8, nullptr));
}
