// The database's records as its callers free, copy and hold them. The sanitizer build reports
// any text or block left behind or freed twice.
#include "DataBase_records.h"

#include "common/task_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using vltest::Shown;
using vltest::TaskBlock;
using vltest::TaskText;

// Builds a message whose texts are each allocated on their own, so the database's free routines
// can release them. It is returned by value with its pointers, so exactly one of the copies may be
// freed. A null id or content leaves that field null.
tagComSMessage Message(const wchar_t* id, const wchar_t* content)
{
    tagComSMessage m {};
    m.pOAInternalID = TaskText(L"u1");
    m.lOrgServerId = 7;
    m.pPhoneNumber = TaskText(L"13800138000");
    m.pMessageId = id ? TaskText(id) : nullptr;
    m.nStatusFlag = 2;
    m.pMessageContent = content ? TaskText(content) : nullptr;
    m.pLocal = TaskText(L"2026-03-01 09:00:00");
    return m;
}

// Every array the database hands out: each item's texts and the block go with one call.
TEST(DataBaseRecords, ArraysFreeEveryItemsTextsAndTheBlock)
{
    // The second country has no name, so the routine has to pass over null texts within an item.
    tagCountryArray countries {2, TaskBlock<tagCountry>({{86, TaskText(L"中国")}, {1, nullptr}})};
    tagProvinceArray provinces {1, TaskBlock<tagProvince>({{44, TaskText(L"广东")}})};
    tagCityArray cities {1, TaskBlock<tagCity>({{755, 44, TaskText(L"深圳"), TaskText(L"0755")}})};
    // The record is copied into the block below together with its pointers. From then on the block
    // owns the texts, and this local must not be freed as well.
    tagAccountInfo account {TaskText(L"u1"), TaskText(L"zhangwei"), nullptr, TaskText(L"zw@example.com"), nullptr, TaskText(L"digest"),
        1, 1, 7, TaskText(L"2026-03-01")};
    tagAccountInfoArray accounts {1, TaskBlock<tagAccountInfo>({account})};
    tagCommRecord call {};
    call.pLinkmanName = TaskText(L"张伟");
    call.pLocalDateTime = TaskText(L"2026-03-01 09:00:00");
    tagCommRecordArray calls {1, TaskBlock<tagCommRecord>({call})};
    tagMemoInfo memo {};
    memo.pMemoText = TaskText(L"回电");
    tagMemoInfoArray memos {1, TaskBlock<tagMemoInfo>({memo})};
    tagComSMessageArray messages {2, TaskBlock<tagComSMessage>({Message(L"m1", L"你好"), Message(nullptr, nullptr)})};
    // The items here are bare strings rather than records: each string is freed, then the block of
    // pointers.
    tagStrArray ids {2, TaskBlock<LPWSTR>({TaskText(L"a"), nullptr})};
    // A zeroed record without texts, so only the block itself has to go.
    tagVLSIMessageArray system {1, TaskBlock<tagSystemIMessageDetail>({tagSystemIMessageDetail {}})};
    tagVLOrgArray orgs {1, TaskBlock<tagVLOrgDetail>({{5, TaskText(L"维络"), TaskText(L"VL"), 1, 1, nullptr, TaskText(L"南山")}})};
    // The array is nested in a record with a flag of its own, and one call has to clear both.
    tagVLSoundTip tip {1, {2, TaskBlock<tagVLSoundTipItem>({{eVLSoundTipType_Call, 1, 1, TaskText(L"/a.wav")},
                                {eVLSoundTipType_SMessage, 1, 0, nullptr}})}};
    tagQDSMTemplateArray sms {1, TaskBlock<tagQDSMTemplate>({{1, TaskText(L"您好")}})};
    tagQDFollowTemplateArray follow {1, TaskBlock<tagQDFollowTemplate>({{2, TaskText(L"有意向")}})};

    vldb::FreeCountryArray(&countries);
    vldb::FreeProvinceArray(&provinces);
    vldb::FreeCityArray(&cities);
    vldb::FreeAccountInfoArray(&accounts);
    vldb::FreeCommRecordArray(&calls);
    vldb::FreeMemoInfoArray(&memos);
    vldb::FreeComSMessageArray(&messages);
    vldb::FreeStrArray(&ids);
    vldb::FreeSIMessageArray(&system);
    vldb::FreeOrgArray(&orgs);
    vldb::FreeSoundTip(&tip);
    vldb::FreeQDSMTemplateArray(&sms);
    vldb::FreeQDFollowTemplateArray(&follow);
    // Pointer and count are both reset, so the array reads as empty and no stale pointer is left
    // to be freed again.
    EXPECT_EQ(countries.pCountry, nullptr);
    EXPECT_EQ(countries.nCount, 0);
    EXPECT_EQ(messages.pSMessageInfo, nullptr);
    EXPECT_EQ(ids.pstrArray, nullptr);
    EXPECT_EQ(orgs.uSize, 0);
    EXPECT_EQ(tip.bEnable, 0);
    EXPECT_EQ(tip.Array.pArray, nullptr);
}

// A record the database wrote into a caller's record: its texts go, the record is cleared.
TEST(DataBaseRecords, SingleRecordsFreeTheirTextsAndClear)
{
    tagAccountConfig config {TaskText(L"u1"), 1, 2, TaskText(L"0755"), 1};
    vldb::FreeAccountConfig(&config);
    EXPECT_EQ(config.pAreaCode, nullptr);
    // Plain numbers are cleared too, not just the pointers.
    EXPECT_EQ(config.nSMSendMode, 0);

    tagComSMessage message = Message(L"m1", L"你好");
    vldb::FreeComSMessage(&message);
    EXPECT_EQ(message.pMessageId, nullptr);
    EXPECT_EQ(message.lOrgServerId, 0);

    tagVLOrgDetail org {5, TaskText(L"维络"), nullptr, 1, 1, TaskText(L"www"), nullptr};
    vldb::FreeOrgDetail(&org);
    tagVLSoundTipItem item {eVLSoundTipType_Call, 1, 1, TaskText(L"/a.wav")};
    vldb::FreeSoundTipItem(&item);
    EXPECT_EQ(item.pstrFilePath, nullptr);

    // A group message's part is a task block of its own.
    tagComMoreSMessage group {};
    group.pTalkingID = TaskText(L"t1");
    // The node has to come from the task allocator because FreeComMoreSMessage releases the node
    // itself after its texts.
    group.pSMessageNode = static_cast<tagComSMessage*>(CoTaskMemAlloc(sizeof(tagComSMessage)));
    *group.pSMessageNode = Message(L"m2", L"会议");
    vldb::FreeComMoreSMessage(&group);
    EXPECT_EQ(group.pSMessageNode, nullptr);
    EXPECT_EQ(group.pTalkingID, nullptr);
}

// Each source is freed before its copy is inspected. A copy that shared a pointer would then be
// reading freed memory, which the sanitizer build reports.
TEST(DataBaseRecords, CopiesAreDeepAndFreedByTheSameRoutines)
{
    tagComMoreSMessage group {};
    group.nCount = 3;
    group.pTalkingID = TaskText(L"t1");
    group.pName = TaskText(L"张伟");
    group.pSMessageNode = static_cast<tagComSMessage*>(CoTaskMemAlloc(sizeof(tagComSMessage)));
    *group.pSMessageNode = Message(L"m2", L"会议");
    // The owner frees its record when it goes out of scope, so the copies need no free call here.
    // Receive hands out the record for the copy routine to fill.
    vldb::CComMoreSMessage copy;
    ASSERT_TRUE(vldb::CopyComMoreSMessage(copy.Receive(), &group));
    vldb::FreeComMoreSMessage(&group);
    EXPECT_EQ(copy->nCount, 3);
    EXPECT_EQ(Shown(copy->pTalkingID), L"t1");
    // A null text stays null in the copy and does not become an empty one.
    EXPECT_EQ(copy->pResult, nullptr);
    // Stops the test on null, because the next lines read through the pointer.
    ASSERT_NE(copy->pSMessageNode, nullptr);
    EXPECT_EQ(Shown(copy->pSMessageNode->pMessageContent), L"会议");
    EXPECT_EQ(copy->pSMessageNode->nStatusFlag, 2);

    // A group without a message node: the copy must neither follow the null pointer nor allocate a
    // node.
    tagComMoreSMessage bare {};
    bare.pName = TaskText(L"李");
    vldb::CComMoreSMessage bareCopy;
    ASSERT_TRUE(vldb::CopyComMoreSMessage(bareCopy.Receive(), &bare));
    vldb::FreeComMoreSMessage(&bare);
    EXPECT_EQ(bareCopy->pSMessageNode, nullptr);
    EXPECT_EQ(Shown(bareCopy->pName), L"李");

    tagCommRecord call {};
    // Larger than 4294967295, so a copy that went through 32 bits would change the number.
    call.nCallTicketID = 123456789012LL;
    call.pCalledPhone = TaskText(L"075526000000");
    tagMemoInfo memo {};
    memo.nSessionID = 99;
    memo.pMemoText = TaskText(L"回电");
    tagAccountInfo account {};
    account.pPassword = TaskText(L"digest");
    tagVLOrgDetail org {5, TaskText(L"维络"), nullptr, 1, 1, nullptr, nullptr};
    tagVLSoundTipItem item {eVLSoundTipType_Call, 1, 1, TaskText(L"/a.wav")};
    vldb::CCommRecord callCopy;
    vldb::CMemoInfo memoCopy;
    vldb::CAccountInfo accountCopy;
    vldb::COrgDetail orgCopy;
    vldb::CSoundTipItem itemCopy;
    ASSERT_TRUE(vldb::CopyCommRecord(callCopy.Receive(), &call));
    ASSERT_TRUE(vldb::CopyMemoInfo(memoCopy.Receive(), &memo));
    ASSERT_TRUE(vldb::CopyAccountInfo(accountCopy.Receive(), &account));
    ASSERT_TRUE(vldb::CopyOrgDetail(orgCopy.Receive(), &org));
    ASSERT_TRUE(vldb::CopySoundTipItem(itemCopy.Receive(), &item));
    vldb::FreeCommRecord(&call);
    vldb::FreeMemoInfo(&memo);
    vldb::FreeAccountInfo(&account);
    vldb::FreeOrgDetail(&org);
    vldb::FreeSoundTipItem(&item);
    EXPECT_EQ(callCopy->nCallTicketID, 123456789012LL);
    EXPECT_EQ(Shown(callCopy->pCalledPhone), L"075526000000");
    EXPECT_EQ(memoCopy->nSessionID, 99);
    EXPECT_EQ(Shown(memoCopy->pMemoText), L"回电");
    EXPECT_EQ(Shown(accountCopy->pPassword), L"digest");
    EXPECT_EQ(Shown(orgCopy->pstrName), L"维络");
    EXPECT_EQ(Shown(itemCopy->pstrFilePath), L"/a.wav");
}

TEST(DataBaseRecords, NullRecordsAndBlocksAreFine)
{
    // The routine has to look at the pointer first; going by the count alone would read four items
    // from null.
    tagComSMessageArray counted {4, nullptr}; // a count without a block
    vldb::FreeComSMessageArray(&counted);
    EXPECT_EQ(counted.nCount, 0);
    tagStrArray strings {3, nullptr};
    vldb::FreeStrArray(&strings);

    tagComSMessage target = Message(L"x", nullptr);
    // A plain copy that shares its text pointers with target, so the texts can still be freed
    // after target is cleared.
    tagComSMessage held = target;
    EXPECT_FALSE(vldb::CopyComSMessage(&target, nullptr));
    EXPECT_EQ(target.pMessageId, nullptr); // cleared, not freed: the texts are still held's
    // Releases the texts that both records pointed to. It would be a second free if the failed
    // copy had already released target's.
    vldb::FreeComSMessage(&held);
    EXPECT_FALSE(vldb::CopyComSMessage(nullptr, &held));
    // With both pointers null the result is false as well, without a crash.
    EXPECT_FALSE(vldb::CopyComMoreSMessage(nullptr, nullptr));

    // Each routine takes a null pointer as nothing to do, so callers can clean up without testing
    // first.
    vldb::FreeCountryArray(nullptr);
    vldb::FreeProvinceArray(nullptr);
    vldb::FreeCityArray(nullptr);
    vldb::FreeAccountInfo(nullptr);
    vldb::FreeAccountInfoArray(nullptr);
    vldb::FreeAccountConfig(nullptr);
    vldb::FreeCommRecord(nullptr);
    vldb::FreeCommRecordArray(nullptr);
    vldb::FreeMemoInfo(nullptr);
    vldb::FreeMemoInfoArray(nullptr);
    vldb::FreeComSMessage(nullptr);
    vldb::FreeComSMessageArray(nullptr);
    vldb::FreeStrArray(nullptr);
    vldb::FreeComMoreSMessage(nullptr);
    vldb::FreeSIMessageArray(nullptr);
    vldb::FreeOrgDetail(nullptr);
    vldb::FreeOrgArray(nullptr);
    vldb::FreeSoundTipItem(nullptr);
    vldb::FreeSoundItemArray(nullptr);
    vldb::FreeSoundTip(nullptr);
    vldb::FreeQDSMTemplateArray(nullptr);
    vldb::FreeQDFollowTemplateArray(nullptr);
}

// An owner holds at most one record and passes it on by moving. The checks on first and second
// after their moves are deliberate: a source must be left empty, or two destructors would free the
// same texts.
TEST(DataBaseRecords, OwnersMoveTheirRecordAndFreeItOnce)
{
    // The heap record passed in is gone at the end of this statement, so Adopt has to take over
    // its contents and not keep its address.
    vldb::CComSMessage first = vldb::CComSMessage::Adopt(*std::make_unique<tagComSMessage>(Message(L"m1", L"a")));
    vldb::CComSMessage second(std::move(first));
    EXPECT_EQ(first->pMessageId, nullptr);
    EXPECT_EQ(Shown(second->pMessageId), L"m1");
    vldb::CComSMessage third;
    *third.Receive() = Message(L"m3", L"c");
    third = std::move(second); // third's own message is freed first
    EXPECT_EQ(Shown(third->pMessageContent), L"a");
    // Only third still owns the message, so its texts are freed once when the owners go out of
    // scope.
    EXPECT_EQ(second->pMessageContent, nullptr);
}

} // namespace
