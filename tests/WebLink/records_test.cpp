// The web client's answers as their receivers free, copy and hold them. The sanitizer build
// reports any text or block left behind or freed twice.
#include "WebLink_records.h"

#include "common/fixed_codes.h"
#include "common/task_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using vltest::Shown;
using vltest::TaskBlock;
using vltest::TaskText;

// Builds answer records by hand and runs them through the copy, free and owner routines of
// weblink. The usual path is to fill a source, copy it, free the source and then read the copy, so
// a text shared between the two would be read after its release. The later tests pass null and
// inconsistent records, move one answer through several owners, and pin the numeric codes. A
// record built here belongs to its test, which must free it or hand it to an owner.
ST_QDTaskArray TwoTasks()
{
    // The second task has a null user name and an empty time, so tests can tell the two apart
    // after a copy.
    return {1, 2,
        TaskBlock<ST_QDTask>({{7, TaskText(L"回访"), TaskText(L"王芳"), TaskText(L"2015-09-10 09:00:00"), 1, 30, 3},
            {8, TaskText(L"新客户"), nullptr, TaskText(L""), 0, 0, 0}})};
}

TEST(WebLinkRecords, ArrayAnswersCopyDeepAndFreeEveryTextAndTheBlock)
{
    ST_QDTaskArray source = TwoTasks();
    ST_QDTaskArray copy {};
    ASSERT_TRUE(weblink::CopyTaskArray(&copy, &source));
    weblink::FreeTaskArray(&source);
    // Free also clears the record itself, count and result included, so a later free of it finds
    // nothing to release.
    EXPECT_EQ(source.dataarray, nullptr);
    EXPECT_EQ(source.nsize, 0u);
    EXPECT_EQ(source.result, 0);

    ASSERT_EQ(copy.nsize, 2u);
    EXPECT_EQ(copy.result, 1);
    EXPECT_EQ(copy.dataarray[0].taskid, 7u);
    EXPECT_EQ(Shown(copy.dataarray[0].taskname), L"回访");
    EXPECT_EQ(copy.dataarray[0].totalphonenum, 30u);
    EXPECT_EQ(copy.dataarray[1].createusername, nullptr); // a null text stays null
    EXPECT_EQ(Shown(copy.dataarray[1].createtime), L"");
    weblink::FreeTaskArray(&copy);

    // Every element kind: the copy holds its own texts, the free leaves nothing behind.
    ST_QDPhoneInfoArray phones {1, 1,
        TaskBlock<ST_QDPhoneInfo>({{5, 6, TaskText(L"张三"), TaskText(L"13800138000"), TaskText(L"老客户"), TaskText(L"广东"), TaskText(L"深圳"), 2, 1, 1}})};
    weblink::CPhoneInfoArray phonesCopy;
    ASSERT_TRUE(weblink::CopyPhoneInfoArray(phonesCopy.Receive(), &phones));
    // Compares addresses, not texts, and must come before the free while the source still holds
    // its pointer.
    EXPECT_NE(phonesCopy->dataarray[0].city, phones.dataarray[0].city);
    weblink::FreePhoneInfoArray(&phones);
    EXPECT_EQ(Shown(phonesCopy->dataarray[0].city), L"深圳");

    ST_QDFollowInfoArray follow {1, 1, TaskBlock<ST_QDFollowInfo>({{2, 35, 1, 5, TaskText(L"2015-09-30"), TaskText(L"李"), nullptr}})};
    ST_QDRankArray rank {1, 1, TaskBlock<ST_QDRank>({{1, 9, TaskText(L"王芳"), 10, 5, 2, TaskText(L"20%")}})};
    // These elements carry numbers and no texts, so the block is the sole allocation.
    ST_QDPhoneStatusCountArray counts {1, 2, TaskBlock<ST_QDPhoneStatusCount>({{0, 4}, {5, 1}})};
    weblink::CFollowInfoArray followCopy;
    weblink::CRankArray rankCopy;
    weblink::CPhoneStatusCountArray countsCopy;
    ASSERT_TRUE(weblink::CopyFollowInfoArray(followCopy.Receive(), &follow));
    ASSERT_TRUE(weblink::CopyRankArray(rankCopy.Receive(), &rank));
    ASSERT_TRUE(weblink::CopyPhoneStatusCountArray(countsCopy.Receive(), &counts));
    weblink::FreeFollowInfoArray(&follow);
    weblink::FreeRankArray(&rank);
    weblink::FreePhoneStatusCountArray(&counts);
    EXPECT_EQ(Shown(followCopy->dataarray[0].username), L"李");
    EXPECT_EQ(followCopy->dataarray[0].description, nullptr);
    EXPECT_EQ(Shown(rankCopy->dataarray[0].purposerate), L"20%");
    ASSERT_EQ(countsCopy->nsize, 2u);
    EXPECT_EQ(countsCopy->dataarray[1].phonestatus, 5);
    EXPECT_EQ(countsCopy->dataarray[1].num, 1u);
}

TEST(WebLinkRecords, SingleAnswersCopyAndFreeTheirTexts)
{
    ST_QDPhoneDialInfo dial {1, 30, 4, TaskText(L"2015-09-30 10:00:00")};
    ST_QDGetPhoneIdFromNum who {1, 7, 1, TaskText(L"张三"), nullptr};
    ST_QDSendSMSResp resp {1, TaskText(L"ok")};
    weblink::CPhoneDialInfo dialCopy;
    weblink::CPhoneIdAnswer whoCopy;
    weblink::CSendSMSResp respCopy;
    ASSERT_TRUE(weblink::CopyPhoneDialInfo(dialCopy.Receive(), &dial));
    ASSERT_TRUE(weblink::CopyPhoneIdAnswer(whoCopy.Receive(), &who));
    ASSERT_TRUE(weblink::CopySendSMSResp(respCopy.Receive(), &resp));
    weblink::FreePhoneDialInfo(&dial);
    weblink::FreePhoneIdAnswer(&who);
    weblink::FreeSendSMSResp(&resp);
    // Single answers have no element block; their texts hang directly on the record, and free
    // nulls them there.
    EXPECT_EQ(dial.lastdialtime, nullptr);
    EXPECT_EQ(dial.result, 0);
    EXPECT_EQ(who.username, nullptr);
    EXPECT_EQ(resp.desc, nullptr);

    EXPECT_EQ(dialCopy->connecttime, 30);
    EXPECT_EQ(Shown(dialCopy->lastdialtime), L"2015-09-30 10:00:00");
    EXPECT_EQ(whoCopy->phoneid, 7u);
    EXPECT_EQ(Shown(whoCopy->username), L"张三");
    EXPECT_EQ(whoCopy->remark, nullptr);
    EXPECT_EQ(Shown(respCopy->desc), L"ok");
}

// Answers the service did not fill, or filled oddly, free and copy without reading past them.
TEST(WebLinkRecords, NullAndEmptyAnswers)
{
    ST_QDTaskArray counted {1, 5, nullptr}; // a count without a block
    // Walking the count here would read five elements through a null pointer; free must check the
    // block first and still reset the count.
    weblink::FreeTaskArray(&counted);
    EXPECT_EQ(counted.nsize, 0u);

    // The nines are stale values that a successful copy of an empty answer must overwrite.
    ST_QDTaskArray copy {9, 9, nullptr};
    EXPECT_TRUE(weblink::CopyTaskArray(&copy, &counted));
    EXPECT_EQ(copy.dataarray, nullptr);
    EXPECT_EQ(copy.nsize, 0u);
    EXPECT_TRUE(weblink::Items(copy).empty());

    EXPECT_FALSE(weblink::CopyTaskArray(&copy, nullptr));
    EXPECT_FALSE(weblink::CopyTaskArray(nullptr, &counted));
    EXPECT_FALSE(weblink::CopySendSMSResp(nullptr, nullptr));
    ST_QDSendSMSResp resp {5, nullptr};
    EXPECT_FALSE(weblink::CopySendSMSResp(&resp, nullptr));
    // A copy without a source fails but still clears the target, so the old 5 does not pass for an
    // answer.
    EXPECT_EQ(resp.result, 0);

    // There is nothing to compare: these calls pass by returning without a crash.
    weblink::FreeTaskArray(nullptr);
    weblink::FreePhoneInfoArray(nullptr);
    weblink::FreeFollowInfoArray(nullptr);
    weblink::FreeRankArray(nullptr);
    weblink::FreePhoneStatusCountArray(nullptr);
    weblink::FreePhoneDialInfo(nullptr);
    weblink::FreePhoneIdAnswer(nullptr);
    weblink::FreeSendSMSResp(nullptr);
}

// The wrapper hands its answer on when moved and frees it once, wherever it ends up.
TEST(WebLinkRecords, OwnersMoveTheirAnswerAndFreeItOnce)
{
    weblink::CTaskArray first;
    *first.Receive() = TwoTasks();
    EXPECT_EQ(weblink::Items(*first).size(), 2u);
    weblink::CTaskArray second(std::move(first));
    // The moved-from owner is left with a null block, so its destructor has nothing to free a
    // second time.
    EXPECT_EQ(first->dataarray, nullptr);
    ASSERT_EQ(second->nsize, 2u);
    EXPECT_EQ(Shown(second->dataarray[0].taskname), L"回访");

    // Filled before the assignment so that there is an earlier answer to release.
    weblink::CTaskArray third;
    *third.Receive() = TwoTasks();
    third = std::move(second); // third's own answer is freed first
    EXPECT_EQ(second->dataarray, nullptr);
    EXPECT_EQ(third->nsize, 2u);

    // Detach hands the texts and block to the caller and empties the owner, hence the explicit
    // free below.
    ST_QDTaskArray given = third.Detach();
    EXPECT_EQ(third->dataarray, nullptr);
    weblink::FreeTaskArray(&given);
}

// The service's "result" and "channel" numbers, which the quick-dial windows read by name.
TEST(WebLinkCodes, AnswerResultsAndCarriersKeepTheServicesNumbers)
{
    // -1 stands for no carrier because 0 is already a carrier's number.
    vltest::ExpectFixedCodes({
        VL_FIXED_CODE(EN_QD_RESULT_NONE, 0),
        VL_FIXED_CODE(EN_QD_RESULT_OK, 1),
        VL_FIXED_CODE(EN_QD_CARRIER_NONE, -1),
        VL_FIXED_CODE(EN_QD_CARRIER_MOBILE, 0),
        VL_FIXED_CODE(EN_QD_CARRIER_UNICOM, 1),
        VL_FIXED_CODE(EN_QD_CARRIER_TELECOM, 2),
    });
}

} // namespace
