// The library over the real access client against the service double: the link is located
// and logged in through ICallCtrl, requests cross the wire in class 5, answers and events
// sent by the double come back as results and IEvCall callbacks.

#include "CallCtrl.h"
#include "fake_access.h"
#include "xrc_test_util.h"
#include "gatelink/double_control.h"

#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

using gltest::AccessDouble;
using xrctest::RecordingSink;

namespace {

constexpr long long kUserId = 12345678901LL; // more digits than the system's text buffer held

class XrcEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VELMOR_XRC_WAIT_MS", "5000", 1);
        m_lib = std::make_unique<xrctest::Library>();
        ASSERT_TRUE(m_lib->Ok()) << dlerror();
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

    // Locates and logs in at the access level through the library.
    void LogIn(AccessDouble& dbl)
    {
        SHORT out = 0;
        ASSERT_EQ(0, ctrl->IConnectServer(dbl.Bind().c_str(), USHORT(dbl.Port("LOCATOR")), &out));
        ASSERT_EQ(1, out);
        ASSERT_EQ(0, ctrl->ILogin("alice", "pw", &out));
        ASSERT_EQ(1, out);
    }

    ICallCtrl* ctrl = nullptr;
    RecordingSink sink;

private:
    std::unique_ptr<xrctest::Library> m_lib;
};

TEST_F(XrcEndToEnd, RequestsAnswersAndAnEventCrossTheAccessLink)
{
    AccessDouble dbl(R"({"accounts":{"alice":{"password":"pw","user_id":12345678901}}})", "127.0.0.2");
    LogIn(dbl);

    // The call-control login: its request on the wire, the double's answer as the result.
    auto login = std::async(std::launch::async, [&] {
        USHORT res = 0;
        int ret = ctrl->ILoginXrc("8001", "xrcpw", "PC", 3, &res);
        return std::make_pair(ret, res);
    });
    auto sent = dbl.WaitReceived(5, "0x6001");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(136, gltest::Int(sent[0], "total_length"));
    EXPECT_EQ(32, gltest::Int(sent[0], "header_length"));
    EXPECT_EQ(16, gltest::Int(sent[0], "flags"));
    EXPECT_EQ(0, gltest::Int(sent[0], "sequence"));
    const auto& items = sent[0].get_child("items");
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(std::to_string(kUserId), items.begin()->second.get<std::string>("user_id"));
    const std::string payload = sent[0].get<std::string>("payload_hex");
    ASSERT_EQ(2u * 104, payload.size());
    EXPECT_EQ(gltest::ToHex({'8', '0', '0', '1'}) + std::string(56, '0'), payload.substr(0, 64));
    EXPECT_EQ(gltest::ToHex({'x', 'r', 'c', 'p', 'w'}) + std::string(54, '0'), payload.substr(64, 64));
    EXPECT_EQ(gltest::ToHex({'P', 'C'}) + std::string(60, '0'), payload.substr(128, 64));
    EXPECT_EQ("0000000000000003", payload.substr(192, 16)); // the server id
    dbl.Do(R"({"cmd":"send_packet","class":5,"command":"0xE001","payload_hex":"00000001",)"
           R"("items":[{"type":1,"u64":12345678901}]})");
    auto [ret, res] = login.get();
    EXPECT_EQ(0, ret);
    EXPECT_EQ(1, res);

    // A waiting operation answered with the header length 20 of a packet without items.
    auto hook = std::async(std::launch::async, [&] {
        USHORT r = 0, state = 0;
        int rc = ctrl->IHookSeat(&r, &state);
        return std::vector<int> {rc, r, state};
    });
    sent = dbl.WaitReceived(5, "0x6004");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1, gltest::Int(sent[0], "sequence"));
    dbl.Do(R"({"cmd":"send_packet","class":5,"command":"0xE004","payload_hex":"000000050002"})");
    EXPECT_EQ((std::vector<int> {0, 5, 2}), hook.get());

    // An incoming call: the event reaches the host on the access client's receive thread.
    const std::string incoming = gltest::ToHex({0x00, 0x03}) +                          // callid
                                 gltest::ToHex({'1', '3', '9'}) + std::string(34, '0') + // userphone[20]
                                 gltest::ToHex({'t'}) + std::string(62, '0') +           // time[32]
                                 gltest::ToHex({'8', '0', '0'}) + std::string(34, '0') + // seatphone[20]
                                 "B9ABCBBE" + std::string(56, '0') +                     // corpname[32] "公司"
                                 "00000102" + "0004";                                    // rid, seatstate
    dbl.Do(R"({"cmd":"send_packet","class":5,"command":"0xE104","payload_hex":")" + incoming +
           R"(","items":[{"type":1,"u64":12345678901}]})");
    for (int i = 0; i < 500 && sink.Calls().empty(); ++i)
        Sleep(10);
    EXPECT_EQ((std::vector<std::string> {"EvUserIncoming|3|139|t|800|公司|258|4"}), sink.Calls());
}

// A host that ends without unbinding: the library goes at process exit, after the
// access client, and the exit stays clean.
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
