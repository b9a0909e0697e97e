// The request pool: serials, refusals and taking requests out once.
#include "AuthCommand.h"
#include "AuthRequest.h"

#include <gtest/gtest.h>

using namespace vlap;

namespace {

// Leaves the serial unset, since giving it is the pool's task.
std::unique_ptr<tagAuthRequest> Request(uint32_t command)
{
    auto r = std::make_unique<tagAuthRequest>();
    r->command = command;
    return r;
}

} // namespace

// All kinds of request draw on one counter. An acknowledgement between two requests therefore
// takes number 2, and the login after it gets 3.
TEST(RequestPool, SerialsStartAtOneAndAreSharedByRequestsAndAcknowledgements)
{
    CRequestPool pool;
    auto a = pool.Make(Request(cmd::kGetOrgList));
    auto ack = Request(cmd::kAckReplySM);
    ack->messageId = 4;
    auto b = pool.Make(std::move(ack));
    auto c = pool.Make(Request(cmd::kLogin));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->serial, 1u);
    EXPECT_EQ(b->serial, 2u);
    EXPECT_EQ(c->serial, 3u);
    EXPECT_EQ(pool.Size(), 3u);
}

// Each row leaves out or spoils what its command needs. Make returns null, and neither the pool's
// size nor its counter may change.
TEST(RequestPool, RefusedArgumentsConsumeNoSerial)
{
    struct Case {
        const char* name;
        uint32_t command;
        void (*fill)(tagAuthRequest&);
    } cases[] = {
        {"negative organisation", cmd::kGetOrgState, [](tagAuthRequest& r) { r.orgId = -1; }},
        {"negative organisation (consume limit)", cmd::kGetConsumelimit, [](tagAuthRequest& r) { r.orgId = -2; }},
        {"no short message", cmd::kSendSM, [](tagAuthRequest&) {}},
        {"no group message", cmd::kSendGroupSM, [](tagAuthRequest&) {}},
        {"no seat phone", cmd::kDelSeatPhone, [](tagAuthRequest&) {}},
        {"no user detail", cmd::kUpdateUserDetail, [](tagAuthRequest&) {}},
        {"one password missing", cmd::kModifyPassword, [](tagAuthRequest& r) { r.text1 = "old"; }},
        {"no area code", cmd::kUpdateAreaCode, [](tagAuthRequest&) {}},
        {"no message id text", cmd::kAckSMState, [](tagAuthRequest&) {}},
        {"negative message id", cmd::kAckIMNotice, [](tagAuthRequest& r) { r.messageId = -1; }},
    };
    CRequestPool pool;
    for (const Case& c : cases) {
        auto r = Request(c.command);
        c.fill(*r);
        EXPECT_FALSE(pool.Make(std::move(r))) << c.name;
    }
    EXPECT_EQ(pool.Size(), 0u);
    auto first = pool.Make(Request(cmd::kGetOrgList));
    ASSERT_TRUE(first);
    // Ten refusals came before this request and it still gets serial 1, so the arguments are
    // checked before a number is given out.
    EXPECT_EQ(first->serial, 1u);

    // Commands that take any organisation id send it whatever its sign.
    auto any = Request(cmd::kUpdateCurrentOrg);
    any->orgId = -1;
    EXPECT_TRUE(pool.Make(std::move(any)));
}

// Take hands out the pending request and removes it in one step. A second Take with the same
// serial finds nothing, so a request cannot be finished twice, for example by its answer and by
// its time-out.
TEST(RequestPool, ARequestIsTakenOnce)
{
    CRequestPool pool;
    auto r = pool.Make(Request(cmd::kGetOrgList));
    ASSERT_TRUE(r);
    auto taken = pool.Take(r->serial);
    EXPECT_EQ(taken, r);
    // The test still holds the request through r, so its serial can be read after it has left the
    // pool.
    EXPECT_FALSE(pool.Take(r->serial));
    pool.Remove(99); // not there: nothing changes
    EXPECT_EQ(pool.Size(), 0u);
}

TEST(RequestPool, TakeAllEmptiesThePoolInSerialOrder)
{
    CRequestPool pool;
    for (int i = 0; i < 4; ++i)
        pool.Make(Request(cmd::kGetOrgList));
    // Leaves a gap in the serials 1 to 4. TakeAll has to return 1, 3, 4 in that order.
    pool.Remove(2);
    auto all = pool.TakeAll();
    std::vector<uint32_t> serials;
    for (auto& [serial, request] : all)
        serials.push_back(serial);
    EXPECT_EQ(serials, (std::vector<uint32_t> {1, 3, 4}));
    EXPECT_EQ(pool.Size(), 0u);
    // The emptied pool goes on accepting requests. Clear then drops them without handing them
    // back.
    pool.Make(Request(cmd::kGetOrgList));
    pool.Clear();
    EXPECT_EQ(pool.Size(), 0u);
}
