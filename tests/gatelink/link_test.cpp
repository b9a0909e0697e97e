// The link core against the access double: connect, login, heartbeat, silence, drops,
// reassembly of what arrives in pieces, protocol errors, and the locate run.
#include "common/double_control.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace gatelink;
using namespace gltest;

namespace {

// The link's second shortened to 20 ms: a heartbeat after 600 ms of idle sending, the link
// lost after more than 1200 ms without anything received.
LinkSettings Fast()
{
    LinkSettings s;
    s.second = Ms(20);
    s.waitTime = Ms(1000);
    s.upgradeRecvTimeout = Ms(100);
    s.locatorConnectFirst = Ms(1000);
    s.locatorConnectSecond = Ms(1000);
    s.locatorAnyWait = Ms(1000);
    s.locatorAllWait = Ms(1000);
    s.probeAnyWait = Ms(500);
    s.probeReplyWait = Ms(200);
    s.probeResendPause = Ms(10);
    s.previousRunWait = Ms(3000);
    return s;
}

// Renders the events as one line for a failure message: state 11 with reserved 0 becomes "11 ",
// then the text, then " (0); ". An empty list gives an empty string.
std::string Describe(const std::vector<StateEvent>& states)
{
    std::string out;
    for (auto& s : states)
        out += std::to_string(s.state) + " " + s.text + " (" + std::to_string(s.reserved) + "); ";
    return out;
}

// The login test expects these same values back in the user info, so the two must be changed
// together.
const char* kAlice = R"({"accounts":{"alice":{"password":"pw","user_id":1001,"qzid":"QZ1001","area_code":"0591","reg_phone":"13800000000"}}})";

class LinkTest : public testing::Test {
protected:
    explicit LinkTest(const std::string& scenario = kAlice) : dbl(scenario), c(Fast()) {}

    // Connected to the double's access server, as a locate run leaves the link.
    void Connect()
    {
        // A fatal assertion ends just the function it stands in, so after a failed connect the
        // failure is recorded while the calling test runs on.
        ASSERT_TRUE(c.core->ConnectAccessServer("127.0.0.1", uint16_t(dbl.Port())));
        c.core->ReportState(kStateConnected, "连接接入成功", 0);
    }
    void Login(const char* account = "alice")
    {
        // Without this, a second Login in the same test would be satisfied at once by the
        // logged-in event of the first. The access sink keeps its events, so tests that wait there
        // for a repeated state clear it themselves.
        c.velmor.Clear();
        Connect();
        // The call does not wait for the server; success is known once the state event arrives,
        // hence the wait that follows.
        ASSERT_GT(c.core->LogIn(account, "pw"), 0u);
        ASSERT_TRUE(c.velmor.WaitState(kStateLoggedIn, "登录成功"));
    }

    // Declared before the core, so it is constructed first and destroyed last: the core is torn
    // down while its server still exists.
    AccessDouble dbl;
    CoreWithSinks c;
};

} // namespace

TEST_F(LinkTest, LoginFillsTheUserInfoAndTheDoubleSeesTheRecord)
{
    // The "-2" suffix is not part of the account: the record checked below carries "alice" as the
    // account and 2 as login_mode.
    Login("alice-2");
    EXPECT_EQ(c.core->State(), kStateLoggedIn);
    VL_ACCESS_USER_INFO u = c.core->UserInfo();
    EXPECT_EQ(u.userid, 1001);
    EXPECT_STREQ(u.qzid, "QZ1001");
    EXPECT_STREQ(u.areaCode, "0591");
    EXPECT_STREQ(u.regPhoneNo, "13800000000");

    // Class 3 with command 0x5001 is the login record. Its total of 121 bytes is a 20-byte header
    // plus 101 bytes of body.
    auto logins = dbl.WaitReceived(3, "0x5001");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].get<std::string>("auth.account"), "alice");
    EXPECT_EQ(Int(logins[0], "login_mode"), 2);
    EXPECT_EQ(Int(logins[0], "source.kind"), 0x32);
    EXPECT_EQ(Int(logins[0], "total_length"), 121);
    EXPECT_EQ(Int(logins[0], "header_length"), 20);
    // The default covers a missing field, so a JSON null and no field at all both count as no
    // error.
    EXPECT_EQ(logins[0].get("error", std::string("null")), "null");
    // The answer reached the authentication channel too.
    ASSERT_TRUE(c.velmor.WaitPackets(1));
    // The answer's command is the request's with the top bit set: 0x5001 | 0x8000 = 0xD001.
    EXPECT_EQ(c.velmor.Packets()[0].header.command, 0xD001);
}

TEST_F(LinkTest, PacketsOfEveryChannelReachTheServer)
{
    Login();
    const uint8_t payload[] = {'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'};
    EXPECT_GT(c.core->SendContact(payload, sizeof payload, "org7"), 0u);
    EXPECT_GT(c.core->SendContactCompressed(payload, sizeof payload, nullptr, 1, 1), 0u);
    EXPECT_GT(c.core->SendCallCtrl(0x6002, payload, sizeof payload), 0u);

    // Both sends use command 0x4001, so they are told apart by order: index 0 is the plain packet,
    // index 1 the one sent compressed.
    auto contacts = dbl.WaitReceived(2, "0x4001", 2);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].get<std::string>("payload_hex"), ToHex(Bytes(payload, payload + sizeof payload)));
    // With "org7" given, the header is 40 bytes, twice the 20 of the login record.
    EXPECT_EQ(Int(contacts[0], "header_length"), 20 + 12 + 8);
    EXPECT_EQ(Int(contacts[1], "compression.request"), 1);
    EXPECT_EQ(Int(contacts[1], "compression.answer"), 1);
    // Compared with the original 11 bytes, whatever form they took on the wire.
    EXPECT_EQ(contacts[1].get<std::string>("payload_hex"), ToHex(Bytes(payload, payload + sizeof payload)));
    for (auto& p : contacts) {
        EXPECT_EQ(Int(p, "destination.kind"), 0x03);
        EXPECT_EQ(p.get("error", std::string("null")), "null");
    }
    auto calls = dbl.WaitReceived(5, "0x6002");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Int(calls[0], "destination.kind"), 0x41);
}

TEST_F(LinkTest, IdleLinkSendsHeartbeatsAndStaysUp)
{
    Login();
    // Three heartbeats at 600 ms of idle each take about 1800 ms, longer than the 1200 ms silence
    // limit. Being still logged in afterwards means that data kept coming in from the server.
    auto beats = dbl.WaitReceived(0xE8, "0x0001", 3);
    ASSERT_EQ(beats.size(), 3u);
    // A heartbeat is a bare header: 20 bytes and no payload.
    EXPECT_EQ(Int(beats[0], "total_length"), 20);
    EXPECT_EQ(Int(beats[0], "destination.kind"), 0xFF);
    EXPECT_EQ(c.core->State(), kStateLoggedIn);
    // The current state alone could hide a loss that was reported in between, so the whole event
    // list is searched.
    for (auto& s : c.access.States())
        EXPECT_NE(s.state, kStateLinkLost);
}

TEST_F(LinkTest, ServerSilenceLosesTheLink)
{
    Login();
    // The connection stays open here; the loss has to be found by the link's own timer, not by a
    // socket error.
    dbl.Do(R"({"cmd":"silence","on":true})");
    ASSERT_TRUE(c.access.WaitState(kStateLinkLost, "发送线程:服务器长期无响应,退出发送线程."));
    EXPECT_TRUE(c.velmor.WaitState(kStateLinkLost, "发送线程:服务器长期无响应,退出发送线程."));
    EXPECT_EQ(c.core->State(), kStateLinkLost);
    // The send thread has ended: no more heartbeats.
    auto before = dbl.Received(R"(,"class":232,"command":1)").size();
    // Nothing sends command 0x9999, so the wait runs out after 800 ms. That exceeds the 600 ms
    // heartbeat interval, so a send thread still running would have added a heartbeat to the
    // count.
    dbl.Request(R"({"cmd":"wait_received","class":3,"command":"0x9999","timeout_ms":800})"); // a pause
    EXPECT_EQ(dbl.Received(R"(,"class":232,"command":1)").size(), before);
}

TEST_F(LinkTest, DroppedConnectionIsReportedWithTheResetText)
{
    Login();
    // An orderly close carries no error code, which is why both the text and the reserved value
    // end up with 0.
    dbl.Do(R"({"cmd":"drop","how":"close"})");
    ASSERT_TRUE(c.access.WaitState(kStateLinkLost, "连接已经复位:0")) << Describe(c.access.States());
    EXPECT_EQ(c.access.States().back().reserved, 0);
    EXPECT_FALSE(c.core->LinkUp());
    c.core->Disconnect();

    // A reset: the receive thread reads it as 10054, unless a heartbeat sent at that moment
    // took the error first and the read then sees the closed connection.
    c.access.Clear();
    // Login clears the velmor sink alone. The access sink had to be cleared as well, or the wait
    // below would match the loss from the first half.
    Login();
    dbl.Do(R"({"cmd":"drop","how":"reset"})");
    // Waits for the state without a text, since either of two texts is acceptable here.
    ASSERT_TRUE(c.access.WaitState(kStateLinkLost)) << Describe(c.access.States());
    const StateEvent lost = c.access.States().back();
    EXPECT_TRUE(lost.text == "连接已经复位:10054" || lost.text == "连接已经复位:0") << lost.text;
    EXPECT_TRUE(lost.reserved == 10054 || lost.reserved == 0);
    EXPECT_FALSE(c.core->LinkUp());
}

TEST_F(LinkTest, DisconnectFromInsideAStateEventDoesNotWaitForItself)
{
    Login();
    // Written by the link's thread and polled by the test's thread, hence atomic.
    std::atomic<bool> done {false};
    // The flag is set after Disconnect returns. If Disconnect waited for the thread that is
    // running this handler, it would never return and the flag would stay false.
    c.access.onState = [&](int16_t state) {
        if (state == kStateLinkLost) {
            c.core->Disconnect();
            done = true;
        }
    };
    // The receive thread reports the loss and runs the handler.
    dbl.Do(R"({"cmd":"drop","how":"close"})");
    ASSERT_TRUE(c.access.WaitState(kStateLinkLost));
    // The event can be seen while the handler is still inside Disconnect, so the flag is polled
    // separately, for up to 500 x 10 ms = 5 s.
    for (int i = 0; i < 500 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done);
    EXPECT_EQ(c.core->State(), kStateNone);
    // The handler refers to the local flag, which is gone once the test body ends, while the core
    // lives on until the fixture is destroyed. It must not be left installed.
    c.access.onState = nullptr;

    // The link comes up again afterwards.
    Login();
    EXPECT_TRUE(c.core->LinkUp());
}

TEST_F(LinkTest, ConflictNoticeSetsStateTwelve)
{
    Login();
    dbl.Do(R"({"cmd":"send_conflict"})");
    ASSERT_TRUE(c.access.WaitState(kStateConflict, "登录冲突"));
    EXPECT_TRUE(c.velmor.WaitState(kStateConflict, "登录冲突"));
    EXPECT_EQ(c.core->State(), kStateConflict);
}

TEST_F(LinkTest, PacketsArrivingInPiecesAreDispatchedOnce)
{
    Login();
    // 2980 bytes plus the 20-byte header make the 3000 checked below. The pattern repeats every
    // 256 bytes, and 1000 is no multiple of that, so a lost or swapped 1000-byte piece changes the
    // content.
    Bytes payload(2980);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7);
    // The header arrives alone, then two pieces of 1000 bytes, then the remaining 1000. The delay
    // keeps the pieces from merging into one read.
    dbl.Do(R"({"cmd":"send_packet","class":2,"command":"0x4001","payload_hex":")" + ToHex(payload) +
        R"(","split":[20,1000,1000],"delay_ms":30})");
    ASSERT_TRUE(c.r5ab.WaitPackets(1));
    // Two packets in one write, and a header split in the middle.
    dbl.Do(R"({"cmd":"send_packets","packets":[{"class":2,"command":"0x4001","payload_hex":"0102"},)"
           R"({"class":2,"command":"0x4001","payload_hex":"0304"}]})");
    // This packet has 22 bytes. Pieces of 7 and 9 leave the header incomplete at 16 bytes; the
    // last piece brings its final 4 bytes together with the 2 of payload.
    dbl.Do(R"({"cmd":"send_packet","class":2,"command":"0x4001","payload_hex":"0506","split":[7,9],"delay_ms":30})");
    ASSERT_TRUE(c.r5ab.WaitPackets(4));
    auto got = c.r5ab.Packets();
    // An exact count, so a packet dispatched again after a partial read would show up here.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].payload, payload);
    EXPECT_EQ(got[0].whole.size(), 3000u);
    EXPECT_EQ(got[1].payload, (Bytes {1, 2}));
    EXPECT_EQ(got[2].payload, (Bytes {3, 4}));
    EXPECT_EQ(got[3].payload, (Bytes {5, 6}));
    EXPECT_EQ(c.core->State(), kStateLoggedIn);
}

TEST_F(LinkTest, CompressedAnswersAreInflated)
{
    Login();
    std::string text(2000, 'z');
    dbl.Do(R"({"cmd":"send_packet","class":3,"command":"0xD003","compress":true,"payload_hex":")" +
        ToHex(Bytes(text.begin(), text.end())) + "\"}");
    ASSERT_TRUE(c.velmor.WaitPackets(2)); // the login answer, then this one
    EXPECT_EQ(c.velmor.Packets()[1].payload, Bytes(text.begin(), text.end()));
}

TEST_F(LinkTest, BadHeadersDropTheLinkWithStateThirteen)
{
    // With one payload byte the total is 21, so a header length of 40 points past the end. The
    // last case announces 100000000 bytes but sends 64: the link must reject the announced length
    // instead of waiting for the rest.
    struct Case {
        const char* name;
        const char* request;
    } cases[] = {
        {"header length below 20", R"({"cmd":"send_packet","class":2,"command":"0x4001","payload_hex":"00","header_length":10})"},
        {"header length beyond the total", R"({"cmd":"send_packet","class":2,"command":"0x4001","payload_hex":"00","header_length":40})"},
        {"absurd total length", R"({"cmd":"send_oversized","total":100000000,"send":64})"},
    };
    for (const Case& k : cases) {
        // Each round waits for the same state, so the events of the round before must go first.
        c.access.Clear();
        Login();
        dbl.Do(k.request);
        ASSERT_TRUE(c.access.WaitState(kStateSocketError)) << k.name;
        // 10053 is the Winsock code for a connection aborted on the local side, as opposed to
        // 10054, a reset by the peer.
        EXPECT_EQ(c.access.States().back().reserved, 10053) << k.name;
        EXPECT_FALSE(c.core->LinkUp()) << k.name;
        EXPECT_TRUE(c.r5ab.Packets().empty()) << k.name;
        // The client closed its side.
        int conn = 0;
        Json conns = dbl.Do(R"({"cmd":"connections"})");
        // Keeps the id of the last connection listed, which is taken to be the one of this round.
        for (auto& kv : conns.get_child("connections"))
            conn = Int(kv.second, "id");
        dbl.Do(R"({"cmd":"wait_closed","conn":)" + std::to_string(conn) + "}");
        c.core->Disconnect();
    }
}

TEST_F(LinkTest, LogoutThenLoginAgainOnTheSameLink)
{
    Login();
    EXPECT_GT(c.core->LogOut(), 0u);
    ASSERT_TRUE(c.access.WaitState(kStateLoggedOut, "帐号已经登出"));
    // Removes the first login's event, so that the wait below can be met by the second login
    // alone. No Connect follows: logging out leaves the connection in place.
    c.velmor.Clear();
    EXPECT_GT(c.core->LogIn("alice", "pw"), 0u);
    ASSERT_TRUE(c.velmor.WaitState(kStateLoggedIn, "登录成功"));
    EXPECT_EQ(dbl.WaitReceived(3, "0x5001", 2).size(), 2u);
}

TEST_F(LinkTest, ALogoutQueuedAsTheLinkStopsStillReachesTheServer)
{
    // Disconnect, then the last channel object letting the core go, right behind the logout.
    const std::pair<const char*, std::function<void()>> stops[] = {
        {"Disconnect", [&] { c.core->Disconnect(); }},
        {"Shutdown", [&] { c.core->Shutdown(); }},
    };
    for (const auto& [name, stop] : stops) {
        Login();
        const uint8_t other[] = {1, 2, 3};
        // Puts another packet ahead of the logout, so stopping has to drain the queue and not just
        // send its first entry.
        EXPECT_GT(c.core->SendContact(other, sizeof other, nullptr), 0u);
        ASSERT_GT(c.core->LogOut(), 0u);
        stop();
        EXPECT_EQ(dbl.WaitReceived(3, "0x5005", 1, 5000).size(), 1u) << name;
        EXPECT_TRUE(c.core->QueuedPackets().empty()) << name << ": nothing waits for a later link";
        // The next round again expects exactly one logout, so the double must forget this one.
        dbl.Do(R"({"cmd":"clear"})");
    }
}

TEST_F(LinkTest, BlockingUpgradeCheckReadsTheAnswer)
{
    Connect();
    const uint8_t record[12] = {0, 0, 0, 12, 0x10, 0, 0, 0x51, 0, 0, 0, 1};
    // A marker that no answer in this test produces, so an untouched result can be told from a
    // written one.
    uint32_t result = 7;
    // The return value counts the bytes sent: 20 of header plus 12 of record.
    EXPECT_EQ(c.core->SendUpgradeCheck(record, sizeof record, true, &result), 32u);
    EXPECT_EQ(result, 1u);

    // An answer of 3 is reported to the caller as 0.
    dbl.Do(R"({"cmd":"set","key":"upgrade.result","value":3})");
    EXPECT_EQ(c.core->SendUpgradeCheck(record, sizeof record, true, &result), 32u);
    EXPECT_EQ(result, 0u);

    // Answers taken by the blocking check do not reach the channel as well.
    EXPECT_TRUE(c.velmor.Packets().empty());

    // No answer: the result stays as it was once the wait time has passed.
    dbl.Do(R"({"cmd":"set","key":"upgrade.answer","value":false})");
    // A second core with shorter waits, so running into the timeout costs about 200 ms instead of
    // 1000.
    LinkSettings s = Fast();
    s.waitTime = Ms(200);
    s.upgradeRecvTimeout = Ms(50);
    CoreWithSinks quick(s);
    ASSERT_TRUE(quick.core->ConnectAccessServer("127.0.0.1", uint16_t(dbl.Port())));
    quick.core->ReportState(kStateConnected, "连接接入成功", 0);
    result = 7;
    // The packet still went out, so the return value is 32 as before; the missing answer shows in
    // the result alone.
    EXPECT_EQ(quick.core->SendUpgradeCheck(record, sizeof record, true, &result), 32u);
    EXPECT_EQ(result, 7u);
}

// ---- locate ---------------------------------------------------------------------------

namespace {

// Unlike in LinkTest, each test starts its own double as a local, because the locator's behaviour
// differs per test. That double is destroyed before the fixture's core.
class LocateTest : public testing::Test {
protected:
    std::unique_ptr<AccessDouble> Start(const std::string& locator)
    {
        // The locator argument is pasted in as raw JSON, so it must be a complete object.
        return std::make_unique<AccessDouble>(R"({"accounts":{"alice":{"password":"pw"}},"locator":)" + locator + "}",
            "127.0.0.2");
    }
    void UseLocators(const std::vector<DmuEntry>& list) { c.core->SetServerList(list); }

    std::vector<std::pair<int16_t, std::string>> Path()
    {
        // Leaves out the reserved value and covers the events since the access sink was last
        // cleared.
        std::vector<std::pair<int16_t, std::string>> out;
        for (auto& s : c.access.States())
            out.emplace_back(s.state, s.text);
        return out;
    }

    CoreWithSinks c {Fast()};
};

using StatePath = std::vector<std::pair<int16_t, std::string>>;

} // namespace

TEST_F(LocateTest, OneNamedServerIsConnectedWithoutProbes)
{
    // Three entries, two left out by flag bit 6.
    auto dbl = Start(R"({"entries":[{"tcp_port":"access","udp_port":"udp","flags":64},)"
                     R"({"tcp_port":"access","udp_port":"udp","flags":1},)"
                     R"({"tcp_port":"access","udp_port":"udp","flags":64}]})");
    UseLocators({{"127.0.0.2", uint16_t(dbl->Port("LOCATOR"))}});
    c.core->Locate();
    ASSERT_TRUE(c.access.WaitState(kStateConnected, "连接接入成功"));
    // With one address left the run goes through state 3 straight to the connection. With two or
    // more usable addresses, as in the next test, state 1 is reported a second time for the
    // probing instead.
    EXPECT_EQ(Path(), (StatePath {{1, "定位最快的DMU"}, {3, "得到一个接入地址且开始连接"}, {4, "连接接入成功"}}));
    auto locates = dbl->Received(R"(,"channel":"locator")");
    ASSERT_EQ(locates.size(), 1u);
    EXPECT_EQ(locates[0].get<std::string>("locate.address"), "127.0.0.2");
    EXPECT_EQ(Int(locates[0], "locate.port"), dbl->Port("LOCATOR"));
    EXPECT_EQ(Int(locates[0], "flags"), 0x11);
    EXPECT_TRUE(dbl->Received(R"(,"channel":"udp")").empty());
    EXPECT_EQ(Int(dbl->Do(R"({"cmd":"wait_connected","count":1})"), "connection.id"), 1);

    ASSERT_GT(c.core->LogIn("alice", "pw"), 0u);
    EXPECT_TRUE(c.velmor.WaitState(kStateLoggedIn));
}

TEST_F(LocateTest, TwoLocatorsAndTheFirstProbeAnswerWins)
{
    // The first locator does not listen; the reply names a silent and an answering server.
    auto dbl = Start(R"({"entries":[{"tcp_port":"access","udp_port":"udp_silent","load":1},)"
                     R"({"tcp_port":"access","udp_port":"udp","load":2}]})");
    uint16_t closedPort = 0;
    // Listening on port 0 lets the system pick a free port. Closing the socket again leaves a port
    // number where nothing answers.
    vl::net::SOCKET unused = vl::net::TcpListen("127.0.0.2", 0, &closedPort);
    vl::net::CloseSocket(unused);
    UseLocators({{"127.0.0.2", closedPort}, {"127.0.0.2", uint16_t(dbl->Port("LOCATOR"))}});
    c.core->Locate();
    ASSERT_TRUE(c.access.WaitState(kStateConnected, "连接接入成功"));
    // The locator that could not be reached leaves no trace in the path; the run simply goes on to
    // the next.
    EXPECT_EQ(Path(), (StatePath {{1, "定位最快的DMU"}, {1, "定位最快的VAS"}, {4, "连接接入成功"}}));
    auto probes = AccessDouble::Packets(dbl->Do(R"({"cmd":"wait_received","channel":"udp","count":2})"));
    // At least two, not exactly two, since probes are resent after a pause while no answer has
    // come.
    ASSERT_GE(probes.size(), 2u);
    bool silentProbed = false, answered = false;
    for (auto& p : probes) {
        EXPECT_EQ(Int(p, "class"), 0xE8);
        EXPECT_EQ(Int(p, "command"), 5);
        (p.get<std::string>("answered") == "true" ? answered : silentProbed) = true;
    }
    EXPECT_TRUE(silentProbed);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(c.core->LinkUp());
}

TEST_F(LocateTest, NoProbeAnswerEndsInStateEleven)
{
    auto dbl = Start(R"({"entries":[{"tcp_port":"access","udp_port":"udp_silent"},)"
                     R"({"tcp_port":"access","udp_port":"udp_silent"}]})");
    UseLocators({{"127.0.0.2", uint16_t(dbl->Port("LOCATOR"))}});
    c.core->Locate();
    ASSERT_TRUE(c.access.WaitState(kStateLinkLost, "连接DMU失败"));
    EXPECT_EQ(Path(), (StatePath {{1, "定位最快的DMU"}, {1, "定位最快的VAS"}, {11, "连接DMU失败"}}));
    EXPECT_FALSE(c.core->LinkUp());
}

TEST_F(LocateTest, TheLinkIsLocatingAsSoonAsTheCallReturns)
{
    // A caller that looks at the state right after asking (to decide whether to ask again)
    // sees the run under way; a locator that never answers ends it with state 11.
    auto dbl = Start(R"({"mode":"no_reply"})");
    UseLocators({{"127.0.0.2", uint16_t(dbl->Port("LOCATOR"))}});
    c.core->Locate();
    // Holds only if Locate sets the state before returning, not later from the run's own thread.
    EXPECT_EQ(c.core->State(), kStateLocating);
    ASSERT_TRUE(c.access.WaitState(kStateLinkLost, "连接DMU失败"));
    EXPECT_EQ(Path(), (StatePath {{1, "定位最快的DMU"}, {11, "连接DMU失败"}}));
}

TEST_F(LocateTest, ReplyWithoutEntriesAndNoLocatorList)
{
    auto dbl = Start(R"({"mode":"zero"})");
    // No server list was set on this core, so the run fails without contacting the double.
    c.core->Locate();
    ASSERT_TRUE(c.access.WaitState(kStateLocateFailed, "没有DMU地址"));

    CoreWithSinks other(Fast());
    other.core->SetServerList({{"127.0.0.2", uint16_t(dbl->Port("LOCATOR"))}});
    other.core->Locate();
    ASSERT_TRUE(other.access.WaitState(kStateLinkLost, "连接DMU失败"));
    // Path() reads the fixture's own core, so the events of this second one are collected by hand.
    StatePath path;
    for (auto& s : other.access.States())
        path.emplace_back(s.state, s.text);
    EXPECT_EQ(path, (StatePath {{1, "定位最快的DMU"}, {2, "包中没有接入服务器地址"}, {11, "连接DMU失败"}}));
}

TEST_F(LocateTest, ReplyInPiecesAndRelocateAfterADrop)
{
    // The first piece is as long as a packet header, the second a single byte, so the reply must
    // be put together over several reads.
    auto dbl = Start(R"({"split":[20,1,30],"split_delay_ms":20})");
    UseLocators({{"127.0.0.2", uint16_t(dbl->Port("LOCATOR"))}});
    // Only the first list given stays in force.
    UseLocators({{"127.0.0.9", 1}});
    EXPECT_EQ(c.core->ServerList().size(), 1u);
    EXPECT_EQ(c.core->ServerList()[0].address, "127.0.0.2");

    c.core->Locate();
    ASSERT_TRUE(c.access.WaitState(kStateConnected));
    dbl->Do(R"({"cmd":"wait_connected","count":1})"); // the double has taken the connection
    dbl->Do(R"({"cmd":"drop","how":"reset"})");
    ASSERT_TRUE(c.access.WaitState(kStateLinkLost));
    // Otherwise the connected event of the first run would satisfy the wait after the second.
    c.access.Clear();
    c.core->Locate();
    ASSERT_TRUE(c.access.WaitState(kStateConnected, "连接接入成功"));
    EXPECT_EQ(Int(dbl->Do(R"({"cmd":"wait_connected","count":2})"), "connection.id"), 2);
    // One request per run: the second run asks the locator again instead of reusing the address it
    // had found.
    EXPECT_EQ(dbl->Received(R"(,"channel":"locator")").size(), 2u);
}
