// The library over the real access client against the service double's call-control
// platform: the link is located and logged in through ICallCtrl, requests cross the wire in
// class 5 and are checked by the platform, its answers come back as results and its events
// as IEvCall callbacks on the access client's receive thread.

#include "CallCtrl.h"
#include "fake_access.h"
#include "common/double_control.h"
#include "common/scenario_file.h"
#include "xrc_test_util.h"

#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

using gltest::AccessDouble;
using xrctest::RecordingSink;

namespace {

constexpr const char* kUserId = "12345678901"; // more digits than the system's text buffer held

// The double's scenario of scripted calls, as its file gives it.
std::string DemoCalls()
{
    return vltest::ScenarioText("demo_calls");
}

std::vector<std::string> Split(const std::string& call)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = call.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(call.substr(start, bar - start));
    parts.push_back(call.substr(start));
    return parts;
}

class XrcEndToEnd : public ::testing::Test {
protected:
    // Binds the library with both waits set to `waitMs`, as the engine binds it.
    void Bind(const char* waitMs = "5000")
    {
        setenv("VELMOR_XRC_WAIT_MS", waitMs, 1);
        m_lib = std::make_unique<xrctest::Library>();
        ASSERT_TRUE(m_lib->Ok());
        ASSERT_EQ(0, m_lib->init());
        ASSERT_EQ(0, m_lib->get(&ctrl));
        ctrl->SetEventSink(&sink);
    }
    void TearDown() override
    {
        if (m_lib && m_lib->Ok())
            m_lib->release();
        m_lib.reset();
        unsetenv("VELMOR_XRC_WAIT_MS");
    }

    // Locates and logs in at the access level, then at the platform.
    void LogIn(AccessDouble& dbl)
    {
        dbl.Do(std::string(R"({"cmd":"set","key":"accounts.alice.user_id","value":)") + kUserId + "}");
        SHORT out = 0;
        ASSERT_EQ(0, ctrl->IConnectServer(dbl.Bind().c_str(), USHORT(dbl.Port("LOCATOR")), &out));
        ASSERT_EQ(1, out);
        ASSERT_EQ(0, ctrl->ILogin("alice", "secret", &out));
        ASSERT_EQ(1, out);
        USHORT res = 0;
        ASSERT_EQ(0, ctrl->ILoginXrc("8001", "xrcpw", "PC", 1, &res));
        ASSERT_EQ(1, res);
    }

    // Waits until the host got `count` callbacks in all.
    std::vector<std::string> WaitCalls(size_t count)
    {
        for (int i = 0; i < 500 && sink.Calls().size() < count; ++i)
            Sleep(10);
        return sink.Calls();
    }

    ICallCtrl* ctrl = nullptr;
    RecordingSink sink;

private:
    std::unique_ptr<xrctest::Library> m_lib;
};

TEST_F(XrcEndToEnd, AnOutgoingCallFromDialToHangUp)
{
    AccessDouble dbl(DemoCalls(), "127.0.0.2");
    Bind();
    LogIn(dbl);

    USHORT res = 0, seatstate = 0, callid = 0, userstate = 0;
    ULONG rid = 0;
    ASSERT_EQ(0, ctrl->IDialSeat("059188880000", &res, &seatstate));
    EXPECT_EQ(1, res);
    EXPECT_EQ(1, seatstate);
    auto calls = WaitCalls(2);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("EvSeatRingBack", Split(calls[0])[0]);
    EXPECT_EQ("2", Split(calls[0])[2]);
    EXPECT_EQ("EvSeatAnswer", Split(calls[1])[0]);
    EXPECT_EQ("4", Split(calls[1])[2]);
    EXPECT_EQ("059188880000", Split(calls[1])[3]);

    ASSERT_EQ(0, ctrl->IDialUser("13900000001", "059188880000", 0, 60, 0, &res, &callid, &userstate, &rid));
    EXPECT_EQ(1, callid);
    EXPECT_EQ(1, userstate);
    EXPECT_EQ(1001u, rid);
    calls = WaitCalls(4);
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("EvUserRing", Split(calls[2])[0]);
    EXPECT_EQ("1", Split(calls[2])[1]);
    EXPECT_EQ("EvUserAnswer", Split(calls[3])[0]);
    EXPECT_EQ("4", Split(calls[3])[3]);

    ASSERT_EQ(0, ctrl->IHookUser(callid, &res, &userstate));
    EXPECT_EQ(8, userstate);
    calls = WaitCalls(5);
    ASSERT_EQ(5u, calls.size());
    auto hook = Split(calls[4]);
    ASSERT_EQ(13u, hook.size()) << calls[4];
    EXPECT_EQ("EvUserHook", hook[0]);
    EXPECT_EQ("1", hook[1]);             // callid
    EXPECT_EQ("8001", hook[2]);          // account: the call-control login id
    EXPECT_EQ("13900000001", hook[5]);   // userphone
    EXPECT_EQ("059188880000", hook[6]);  // seatphone
    EXPECT_EQ("1", hook[11]);            // isseathook
    EXPECT_EQ("1001", hook[12]);         // rid

    // The platform found nothing to object to in any request, and every one after the
    // login carried the whole user id.
    auto requests = gltest::AccessDouble::Packets(dbl.Do(R"({"cmd":"received","class":5})"));
    ASSERT_EQ(4u, requests.size());
    int sequence = 0;
    for (const auto& r : requests) {
        SCOPED_TRACE(r.get<std::string>("command_hex"));
        EXPECT_EQ(sequence++, gltest::Int(r, "sequence"));
        EXPECT_EQ("null", r.get<std::string>("error", "null"));
        EXPECT_TRUE(r.get_child("xrc.problems").empty());
        EXPECT_EQ(kUserId, r.get<std::string>("xrc.user_id"));
    }
}

TEST_F(XrcEndToEnd, AnIncomingCallReachesTheHostWithAnyHeaderLength)
{
    AccessDouble dbl(DemoCalls(), "127.0.0.2");
    Bind();
    LogIn(dbl);
    for (int headerLength : {20, 40}) {
        SCOPED_TRACE(headerLength);
        sink.calls.clear();
        dbl.Do(R"({"cmd":"set","key":"xrc.header_length","value":)" + std::to_string(headerLength) + "}");
        dbl.Do(R"({"cmd":"xrc_run","script":"incoming"})");
        auto calls = WaitCalls(1);
        ASSERT_EQ(1u, calls.size());
        auto in = Split(calls[0]);
        ASSERT_EQ(8u, in.size()) << calls[0];
        EXPECT_EQ("EvUserIncoming", in[0]);
        EXPECT_EQ("13900000001", in[2]);
        EXPECT_EQ("059188880000", in[4]);
        EXPECT_EQ("Demo Corp", in[5]);
        EXPECT_EQ("3", in[7]);
    }
}

// A dial's answer that comes after its wait ended, while the next operation waits, is not
// taken by that operation: the hang-up gets its own answer.
TEST_F(XrcEndToEnd, ALateAnswerIsLeftToNoOne)
{
    AccessDouble dbl(DemoCalls(), "127.0.0.2");
    Bind("1500");
    LogIn(dbl);
    dbl.Do(R"({"cmd":"xrc_set_answer","command":"0x6003","answer":{"delay_ms":2000}})");
    dbl.Do(R"({"cmd":"xrc_set_answer","command":"0x6004","answer":{"delay_ms":1000}})");
    USHORT res = 0, seatstate = 0;
    EXPECT_EQ(6, ctrl->IDialSeat("059188880000", &res, &seatstate));
    EXPECT_EQ(0, ctrl->IHookSeat(&res, &seatstate));
    EXPECT_EQ(8, seatstate); // the hang-up's own answer, not the dial's seat state 1
    auto sent = dbl.Do(R"({"cmd":"xrc_sent","command":"0xE003","count":1})");
    EXPECT_EQ("true", sent.get<std::string>("ok"));
}

// A host that ends without unbinding: the library goes at process exit, after the access
// client, and the exit stays clean.
TEST(XrcEndToEndExit, AProcessEndingWithTheLibraryBoundExitsCleanly)
{
    AccessDouble dbl(R"({"accounts":{"alice":{"password":"pw"}}})", "127.0.0.2");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        static xrctest::Library* lib = nullptr; // never unloaded: the process ends with it bound
        lib = new xrctest::Library();
        ICallCtrl* ctrl = nullptr;
        if (!lib->Ok() || lib->init() != 0 || lib->get(&ctrl) != 0)
            _exit(3);
        SHORT out = 0;
        if (ctrl->IConnectServer(dbl.Bind().c_str(), USHORT(dbl.Port("LOCATOR")), &out) != 0 || out != 1)
            _exit(4);
        if (ctrl->ILogin("alice", "pw", &out) != 0 || out != 1)
            _exit(5);
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
