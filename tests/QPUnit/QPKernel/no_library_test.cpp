// An engine whose program has no call-control library beside it: it starts, but no action
// thread ever answers.

#include "engine_fixture.h"

namespace {

using namespace qpktest;

TEST_F(EngineTest, WithoutTheLibraryTheEngineStartsButNeverConnects)
{
    ASSERT_EQ(Fake(), nullptr) << "a call-control library lies beside this test program";
    EXPECT_EQ(S_OK, engine->StartProto(0));
    EXPECT_EQ(State(), eQPEngineStarted);
    EXPECT_TRUE(ui->calls.Has("InitSCallUI"));

    LONG result = -1;
    EXPECT_EQ(S_OK, engine->ConnectServer(InitParam(), &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(State(), eQPEngineConnecting);
    EXPECT_FALSE(serverSink->lines.WaitForCount(1, 200));
    EXPECT_EQ(State(), eQPEngineConnecting);

    // Stopping and starting again changes nothing about it.
    EXPECT_EQ(S_OK, engine->StopProto());
    EXPECT_EQ(State(), eQPEngineStopped);
    EXPECT_EQ(S_OK, engine->StartProto(0));
    EXPECT_EQ(State(), eQPEngineStarted);
}

} // namespace
