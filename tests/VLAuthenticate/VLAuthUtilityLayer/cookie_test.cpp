// Request records and waited calls: the cookie is a table id, each record is freed once
// whether its answer comes before, during or after the wait, and a late answer is still
// stored but wakes nobody.
#include "AuthProtoAgent.h"
#include "DataCenter.h"
#include "RequestCookie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vlau;

namespace {

CAuthProtoEventSink& Sink()
{
    return CAuthProtoAgent::GetInstance().Sink();
}

// A mobile-detail answer for the request with `cookie`, as the protocol delivers it.
void AnswerMobileDetail(ULONG cookie, LONGLONG prefix)
{
    tagVLAPMobileDetailResponse r {};
    r.MobileDetail.llMobilePrex = prefix;
    r.MobileDetail.pstrCityName = const_cast<LPWSTR>(L"深圳");
    Sink().OnPullMobileDetailResponse(vl::com::ByRefVariant(&r), cookie);
}

class CookieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DropRequestCookies();
        CSyncInvokeAssitant::GetInstance().ResetMobileDetail();
    }
};

TEST_F(CookieTest, CookiesAreTableIdsThatGoStaleOnceTaken)
{
    MadeCookie a = MakeRequestCookie(0, 77, false, 0);
    MadeCookie b = MakeRequestCookie(1, 0, true, 2);
    ASSERT_NE(a.id, 0u);
    ASSERT_NE(b.id, 0u);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(LiveRequestCookies(), 2u);
    EXPECT_NE(b.record->hDoneEvent, nullptr);
    EXPECT_EQ(a.record->hDoneEvent, nullptr);

    CookieRef taken = TakeRequestCookie(a.id);
    ASSERT_EQ(taken, a.record);
    EXPECT_EQ(taken->uCallerCookie, 77u);
    EXPECT_EQ(TakeRequestCookie(a.id), nullptr) << "a second answer with the same cookie finds nothing";
    EXPECT_EQ(TakeRequestCookie(0), nullptr);
    EXPECT_EQ(TakeRequestCookie(0xDEADBEEF), nullptr) << "a made-up cookie finds nothing";

    // An answer carrying a stale cookie is stored and otherwise ignored.
    AnswerMobileDetail(a.id, 1382345);
    EXPECT_EQ(CSyncInvokeAssitant::GetInstance().MobileDetailResult(), 0);
}

TEST_F(CookieTest, AnswerDuringTheSendWakesTheWaiterAtOnce)
{
    const DWORD begin = GetTickCount();
    WaitOutcome outcome = WaitedCall(5000, [&](ULONG cookie) {
        AnswerMobileDetail(cookie, 1382345); // answered before the wait begins
        return true;
    });
    EXPECT_EQ(outcome, WaitOutcome::Answered);
    EXPECT_LT(GetTickCount() - begin, 1000u);
    EXPECT_EQ(CSyncInvokeAssitant::GetInstance().MobileDetailResult(), 0);
    EXPECT_EQ(LiveRequestCookies(), 0u);
}

TEST_F(CookieTest, LateAnswerIsStoredRaisesNothingAndFreesTheRecordOnce)
{
    ULONG cookie = 0;
    WaitOutcome outcome = WaitedCall(50, [&](ULONG c) {
        cookie = c;
        return true;
    });
    EXPECT_EQ(outcome, WaitOutcome::TimedOut);
    EXPECT_EQ(LiveRequestCookies(), 0u) << "the abandoned record is not left behind";

    AnswerMobileDetail(cookie, 1391234);
    EXPECT_EQ(CSyncInvokeAssitant::GetInstance().MobileDetailResult(), 0) << "the late answer is still stored";
}

TEST_F(CookieTest, NotSentFreesTheRecord)
{
    EXPECT_EQ(WaitedCall(5000, [](ULONG) { return false; }), WaitOutcome::NotSent);
    EXPECT_FALSE(SendWithCookie(0, 1, 0, [](ULONG) { return false; }));
    EXPECT_EQ(LiveRequestCookies(), 0u);
}

TEST_F(CookieTest, AnswerRacingTheTimeOutEndsOneWayOnly)
{
    // Answer on another thread right around the end of a short wait, many times: every run
    // ends answered or abandoned, the answer side agrees, and each record goes exactly once.
    for (int i = 0; i < 200; ++i) {
        std::weak_ptr<tagRequestCookie> watched;
        std::atomic<int> answeredAbandoned {-1};
        std::thread answerer;
        WaitOutcome outcome = WaitedCall(2, [&](ULONG cookie) {
            answerer = std::thread([&, cookie] {
                std::this_thread::sleep_for(std::chrono::microseconds(1500 + (i % 10) * 100));
                if (CookieRef r = TakeRequestCookie(cookie)) {
                    watched = r;
                    answeredAbandoned = CompleteRequestCookie(*r) ? 1 : 0;
                }
            });
            return true;
        });
        answerer.join();
        if (answeredAbandoned == -1) {
            // The waiter gave up first and took the record out: the answer found nothing.
            EXPECT_EQ(outcome, WaitOutcome::TimedOut);
        } else {
            EXPECT_EQ(outcome == WaitOutcome::TimedOut, answeredAbandoned == 1);
        }
        EXPECT_TRUE(watched.expired());
    }
    EXPECT_EQ(LiveRequestCookies(), 0u);
}

TEST_F(CookieTest, AsynchronousRecordsGoToTheAnswerSideOnly)
{
    std::weak_ptr<tagRequestCookie> watched;
    ULONG sentCookie = 0;
    ASSERT_TRUE(SendWithCookie(0, 42, eALayer_FlowType_Null, [&](ULONG c) {
        sentCookie = c;
        return true;
    }));
    EXPECT_EQ(LiveRequestCookies(), 1u);
    {
        CookieRef r = TakeRequestCookie(sentCookie);
        ASSERT_TRUE(r);
        watched = r;
        EXPECT_EQ(r->bInternal, 0u);
        EXPECT_EQ(r->uCallerCookie, 42u);
    }
    EXPECT_TRUE(watched.expired());
}

} // namespace
