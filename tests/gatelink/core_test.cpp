// The link core without a link: what each send operation builds and queues in which
// state, the account-suffix rule of the login, and the dispatcher of received packets.
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace gatelink;
using namespace gltest;

namespace {

Bytes Tail(const Bytes& b, size_t n)
{
    return Bytes(b.end() - long(n), b.end());
}

std::string RecordAccount(const Bytes& packet, size_t headerLength = 20)
{
    return std::string(reinterpret_cast<const char*>(packet.data() + headerLength + 12));
}

// A received access packet.
Bytes Received(uint8_t cls, uint16_t cmd, const Bytes& payload, const Bytes& items = {})
{
    Bytes p(20, 0);
    AccessHeader h;
    h.cls = cls;
    h.flags = 0x10;
    h.command = cmd;
    h.headerLength = uint16_t(20 + items.size());
    h.totalLength = uint32_t(20 + items.size() + payload.size());
    WriteHeader(p.data(), h);
    p.insert(p.end(), items.begin(), items.end());
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

void AddAuthItem(Bytes& b, uint16_t type, const Bytes& value)
{
    uint8_t head[6];
    PutU16(head, type);
    PutU32(head + 2, uint32_t(value.size()));
    b.insert(b.end(), head, head + 6);
    b.insert(b.end(), value.begin(), value.end());
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The payload of a login answer: record header, result, items.
Bytes LoginAnswer(uint16_t result, const std::vector<std::pair<uint16_t, Bytes>>& items)
{
    Bytes b(14, 0);
    PutU32(b.data() + 4, 0x80000001);
    PutU16(b.data() + 12, result);
    for (auto& [type, value] : items)
        AddAuthItem(b, type, value);
    PutU32(b.data(), uint32_t(b.size()));
    return b;
}

Bytes U64(uint64_t v)
{
    Bytes b(8);
    PutU64(b.data(), v);
    return b;
}

DispatchResult Feed(CAccessCore& core, const Bytes& p)
{
    size_t missing = 0;
    return core.Dispatch(p.data(), p.size(), &missing);
}

} // namespace

// ---- sending --------------------------------------------------------------------------

TEST(CoreLoginTest, LoginIsAcceptedOnlyWhenConnectedOrLoggedOut)
{
    for (int16_t state : {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13}) {
        CoreWithSinks c;
        c.ForceState(state);
        const bool allowed = state == kStateConnected || state == kStateLoggedOut;
        EXPECT_EQ(c.core->LogIn("user", "pwd") != 0, allowed) << "state " << state;
        EXPECT_EQ(c.core->QueuedPackets().size(), allowed ? 1u : 0u) << "state " << state;
    }
}

TEST(CoreLoginTest, AccountSuffixSetsTheLoginMode)
{
    struct Case {
        const char* account;
        const char* sent;
        int mode;
        uint8_t sourceKind;
        size_t length;
    } cases[] = {
        {"ab-1", "ab", 1, 0x31, 121},
        {"ab-2", "ab", 2, 0x32, 121},
        {"ab-3", "ab", 3, 0x21, 121},
        {"ab-7", "ab", 7, 0x11, 114},  // cut, but no mode item and no address change
        {"a-1", "a-1", 0, 0x11, 114},  // three characters: sent unchanged
        {"abcd", "abcd", 0, 0x11, 114},
    };
    for (const Case& k : cases) {
        CoreWithSinks c;
        c.ForceState(kStateConnected);
        EXPECT_EQ(c.core->LogIn(k.account, "pwd"), k.length) << k.account;
        auto q = c.core->QueuedPackets();
        ASSERT_EQ(q.size(), 1u);
        const Bytes& p = q[0];
        EXPECT_EQ(p.size(), k.length) << k.account;
        EXPECT_EQ(RecordAccount(p), k.sent) << k.account;
        EXPECT_EQ(p[8], k.sourceKind) << k.account;
        EXPECT_EQ(c.core->LoginMode(), k.mode) << k.account;
        EXPECT_EQ(p[0], 3);
        EXPECT_EQ(GetU16(p.data() + 2), 0x5001);
        EXPECT_EQ(GetU16(p.data() + 18), 20);
        EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 16), (Bytes {0x04, 0xFF, 0xFF, 0xFF}));
        // The record's sequence is the counter's value before the packet's own.
        EXPECT_EQ(uint16_t(GetU32(p.data() + 28) + 1), GetU16(p.data() + 16));
    }
}

TEST(CoreLoginTest, ModeTwoStaysForLaterLoginsAndEveryLaterPacket)
{
    CoreWithSinks c;
    c.ForceState(kStateConnected);
    c.core->LogIn("ab-2", "pwd");
    c.ForceState(kStateLoggedOut);
    EXPECT_EQ(c.core->LogIn("cd", "pwd"), 121u);
    c.ForceState(kStateLoggedIn);
    const uint8_t payload[] = {1, 2, 3};
    c.core->SendContact(payload, 3, nullptr);
    c.core->SendCallCtrl(0x6005, payload, 3);
    c.core->LogOut();

    auto q = c.core->QueuedPackets();
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(RecordAccount(q[1]), "cd");
    EXPECT_EQ(Tail(q[1], 7), (Bytes {0x00, 0x44, 0x00, 0x00, 0x00, 0x01, 0x02}));
    for (const Bytes& p : q)
        EXPECT_EQ(p[8], 0x32);
    // The logout: user-id item, 12-byte record, then the mode item.
    const Bytes& logout = q[4];
    EXPECT_EQ(GetU16(logout.data() + 2), 0x5005);
    EXPECT_EQ(GetU16(logout.data() + 18), 32);
    EXPECT_EQ(logout.size(), 32u + 12 + 7);
    EXPECT_EQ(Tail(logout, 7), (Bytes {0x00, 0x44, 0x00, 0x00, 0x00, 0x01, 0x02}));
    EXPECT_EQ(GetU32(logout.data() + 36), 0x10000003u);
}

TEST(CoreLoginTest, CallersRecordIsRebuiltOnlyForAnAccountSuffix)
{
    CoreWithSinks c;
    c.ForceState(kStateConnected);
    Bytes record = BuildLoginRecord(0xA1B2C3D4, "xy-3", "secret");
    record.resize(100, 0xEE); // a longer caller record
    EXPECT_EQ(c.core->SendLoginRecord(record.data(), record.size()), 121u);
    Bytes plain = BuildLoginRecord(0x01020304, "plain", "secret");
    plain.resize(96, 0);
    EXPECT_EQ(c.core->SendLoginRecord(plain.data(), plain.size()), 20u + 96 + 7);

    auto q = c.core->QueuedPackets();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(RecordAccount(q[0]), "xy");
    EXPECT_EQ(GetU32(q[0].data() + 20), 94u);
    EXPECT_EQ(GetU32(q[0].data() + 28), 0xA1B2C3D4u); // the caller's sequence
    EXPECT_EQ(Bytes(q[0].begin() + 82, q[0].begin() + 88), Text("secret"));
    EXPECT_EQ(q[0][8], 0x21);
    // Unchanged, with the caller's length, and the mode item of mode 3.
    EXPECT_EQ(Bytes(q[1].begin() + 20, q[1].begin() + 116), plain);
    EXPECT_EQ(q[1].back(), 3);
}

TEST(CoreSendTest, OperationsAreRefusedOutsideTheirStates)
{
    const uint8_t payload[] = {1, 2, 3, 4};
    uint32_t result = 77;
    struct Op {
        const char* name;
        std::function<uint32_t(CAccessCore&)> call;
        std::vector<int16_t> states;
    } ops[] = {
        {"contact", [&](CAccessCore& c) { return c.SendContact(payload, 4, "o"); }, {9}},
        {"contact compressed", [&](CAccessCore& c) { return c.SendContactCompressed(payload, 4, nullptr, 1, 1); }, {9}},
        {"auth request", [&](CAccessCore& c) { return c.SendAuthRequest(payload, 4); }, {9}},
        {"auth compressed", [&](CAccessCore& c) { return c.SendAuthRequestCompressed(payload, 4, 0, 1); }, {9}},
        {"ack", [&](CAccessCore& c) { return c.SendPushAck(payload, 4); }, {9}},
        {"upgrade", [&](CAccessCore& c) { return c.SendUpgradeCheck(payload, 4, false, &result); }, {4, 9}},
        {"logout", [&](CAccessCore& c) { return c.LogOut(); }, {9}},
        {"call control", [&](CAccessCore& c) { return c.SendCallCtrl(0x6002, payload, 4); }, {9}},
    };
    for (const Op& op : ops) {
        for (int16_t state : {0, 4, 8, 9, 10, 11}) {
            CoreWithSinks c;
            c.ForceState(state);
            bool allowed = std::find(op.states.begin(), op.states.end(), state) != op.states.end();
            EXPECT_EQ(op.call(*c.core) != 0, allowed) << op.name << " in state " << state;
            EXPECT_EQ(c.core->QueuedPackets().size(), allowed ? 1u : 0u) << op.name << " in state " << state;
        }
    }
    EXPECT_EQ(result, 77u);
}

TEST(CoreSendTest, PacketsCarryTheirClassCommandDestinationAndItems)
{
    CoreWithSinks c;
    c.ForceState(kStateConnected);
    // A login answer gives the user id that the items carry.
    Feed(*c.core, Received(3, 0xD001, LoginAnswer(0, {{2, U64(0x1122334455667788ull)}})));
    ASSERT_EQ(c.core->State(), kStateLoggedIn);

    const uint8_t payload[] = {'p', 'a', 'y'};
    EXPECT_EQ(c.core->SendContact(payload, 3, "abc"), 39u + 3);
    EXPECT_EQ(c.core->SendAuthRequest(payload, 3), 32u + 3);
    EXPECT_EQ(c.core->SendPushAck(payload, 3), 32u + 3);
    EXPECT_EQ(c.core->SendCallCtrl(0x6005, payload, 3), 32u + 3);
    uint32_t result = 0;
    EXPECT_EQ(c.core->SendUpgradeCheck(payload, 3, false, &result), 20u + 3);

    struct Want {
        uint8_t cls;
        uint16_t cmd;
        Bytes dest;
        uint16_t headerLength;
    } want[] = {
        {2, 0x4001, {0x03, 0xFF, 0xFF, 0xFF}, 39},
        {3, 0x5003, {0x04, 0xFF, 0xFF, 0xFF}, 32},
        {3, 0xD002, {0x04, 0xFF, 0xFF, 0xFF}, 32},
        {5, 0x6005, {0x41, 0xFF, 0xFF, 0xFF}, 32},
        {3, 0x5006, {0x04, 0xFF, 0xFF, 0xFF}, 20},
    };
    auto q = c.core->QueuedPackets();
    ASSERT_EQ(q.size(), 5u);
    for (size_t i = 0; i < q.size(); ++i) {
        const Bytes& p = q[i];
        EXPECT_EQ(p[0], want[i].cls) << i;
        EXPECT_EQ(p[1], 0x10) << i;
        EXPECT_EQ(GetU16(p.data() + 2), want[i].cmd) << i;
        EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 16), want[i].dest) << i;
        EXPECT_EQ(GetU16(p.data() + 18), want[i].headerLength) << i;
        EXPECT_EQ(Tail(p, 3), Text("pay")) << i;
        if (want[i].headerLength >= 32) {
            EXPECT_EQ(GetU16(p.data() + 20), 1) << i;
            EXPECT_EQ(GetU64(p.data() + 24), 0x1122334455667788ull) << i;
        }
    }
}

TEST(CoreSendTest, WholePacketMustCarryItsOwnLength)
{
    CoreWithSinks c;
    char tmpl[] = "/tmp/vasc-core.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    c.core->Log().SetFolder(dir.c_str());

    Bytes p(60, 0);
    AccessHeader h;
    h.cls = 5;
    h.command = 0x6003;
    h.totalLength = 64;
    h.headerLength = 32;
    WriteHeader(p.data(), h);
    c.ForceState(kStateLoggedIn);
    EXPECT_EQ(c.core->SendWholePacket(p.data(), p.size()), 0u);
    EXPECT_EQ(c.core->SendWholePacket(p.data(), 19), 0u);

    PutU32(p.data() + 4, 60);
    EXPECT_EQ(c.core->SendWholePacket(p.data(), p.size()), 60u);
    auto q = c.core->QueuedPackets();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], p); // unchanged, its own sequence included

    std::ifstream in(c.core->Log().FilePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("发送XRC消息0x6003失败，长度校验不正确。MsgHeadLen:32 MsgLen:64 SendLen:60."),
        std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(CoreSendTest, CompressedSendThatCannotCompressSendsNothing)
{
    CoreWithSinks c;
    c.ForceState(kStateLoggedIn);
    const uint8_t payload[] = {'a', 'a', 'a', 'a', 'a', 'a'};
    EXPECT_GT(c.core->SendContactCompressed(payload, 6, "o", 1, 0), 0u);
    EXPECT_EQ(c.core->SendAuthRequestCompressed(nullptr, 6, 1, 0), 0u);
    EXPECT_EQ(c.core->QueuedPackets().size(), 1u);
}

TEST(CoreSendTest, StoppingTheLinkDropsWhatIsQueued)
{
    CoreWithSinks c;
    c.ForceState(kStateLoggedIn);
    const uint8_t payload[] = {1};
    c.core->SendAuthRequest(payload, 1);
    c.core->SendAuthRequest(payload, 1);
    ASSERT_EQ(c.core->QueuedPackets().size(), 2u);
    c.core->Disconnect();
    EXPECT_TRUE(c.core->QueuedPackets().empty());
    EXPECT_EQ(c.core->State(), kStateNone);
    EXPECT_TRUE(c.access.States().empty()); // Disconnect fires nothing
}

// ---- receiving ------------------------------------------------------------------------

TEST(CoreDispatchTest, LoginAnswersSetStateAndFireTheirTexts)
{
    struct Case {
        uint16_t result;
        int16_t state;
        int16_t fired; // -1: no event
        const char* text;
    } cases[] = {
        {0, 9, 9, "登录成功"},
        {1, 8, 8, "登陆失败(用户名或密码错误)"},
        {2, 8, 8, "帐号被禁用"},
        {3, 8, 8, "手机号未验证"},
        {4, 8, 8, "邮箱未激活"},
        {5, 9, 8, "IVR注册，且注册信息不完整"},
        {6, 9, 8, "硬座席注册，没有手机号与邮箱"}, // logged in, the registration to complete
        {10, 8, 8, "系统内部错误"},
        {7, 4, -1, nullptr},
    };
    for (const Case& k : cases) {
        CoreWithSinks c;
        c.ForceState(kStateConnected);
        EXPECT_EQ(Feed(*c.core, Received(3, 0xD001, LoginAnswer(k.result, {}))), kDispatchComplete);
        EXPECT_EQ(c.core->State(), k.state) << k.result;
        for (RecordingSink* s : {&c.access, &c.velmor}) {
            auto st = s->States();
            if (k.fired < 0) {
                EXPECT_TRUE(st.empty()) << k.result;
                continue;
            }
            ASSERT_EQ(st.size(), 1u) << k.result;
            EXPECT_EQ(st[0].state, k.fired);
            EXPECT_EQ(st[0].text, k.text);
            EXPECT_EQ(st[0].reserved, int16_t(k.result));
        }
        // Every login answer also reaches the authentication channel.
        EXPECT_EQ(c.velmor.Packets().size(), 1u) << k.result;
        EXPECT_TRUE(c.r5ab.States().empty());
    }
}

TEST(CoreDispatchTest, LoginAnswerFillsTheUserInfo)
{
    CoreWithSinks c;
    Feed(*c.core, Received(3, 0xD001,
        LoginAnswer(5, {{2, U64(42)}, {51, Text("QZ12345678")}, {32, Text("07551234567")},
                          {72, Text(std::string(60, '8'))}})));
    VL_ACCESS_USER_INFO u = c.core->UserInfo();
    EXPECT_EQ(u.userid, 42);
    EXPECT_EQ(std::string(u.qzid, 10), "QZ12345678"); // fills its field, no terminator
    EXPECT_STREQ(u.areaCode, "075512345");             // cut to 9 and terminated
    EXPECT_EQ(std::string(u.regPhoneNo), std::string(49, '8'));

    // A hard-seat registration still to complete logs the account in with its user id.
    Feed(*c.core, Received(3, 0xD001, LoginAnswer(6, {{2, U64(43)}})));
    EXPECT_EQ(c.core->UserInfo().userid, 43);
    EXPECT_EQ(c.core->UserInfo().qzid[0], 0);

    // An unlisted item before the user id ends the list.
    Feed(*c.core, Received(3, 0xD001, LoginAnswer(0, {{99, Text("x")}, {2, U64(42)}})));
    EXPECT_EQ(c.core->UserInfo().userid, 0);

    // An item that claims more bytes than the packet holds ends the list too.
    Bytes answer = LoginAnswer(0, {{2, U64(7)}, {51, Text("QZ")}});
    PutU32(answer.data() + 14 + 14 + 2, 1000);
    Feed(*c.core, Received(3, 0xD001, answer));
    EXPECT_EQ(c.core->UserInfo().userid, 7);
    EXPECT_EQ(c.core->UserInfo().qzid[0], 0);
}

TEST(CoreDispatchTest, PacketsGoToTheirChannel)
{
    CoreWithSinks c;
    const Bytes data = Text("payload bytes");

    EXPECT_EQ(Feed(*c.core, Received(2, 0x4001, data)), kDispatchComplete);
    ASSERT_EQ(c.r5ab.Packets().size(), 1u);
    EXPECT_EQ(c.r5ab.Packets()[0].payload, data);

    Bytes userItem(12);
    WriteUserIdItem(userItem.data(), 9);
    Bytes xrc = Received(5, 0xE101, data, userItem);
    Feed(*c.core, xrc);
    ASSERT_EQ(c.xrc.Packets().size(), 1u);
    EXPECT_EQ(c.xrc.Packets()[0].whole, xrc);
    EXPECT_EQ(c.xrc.Packets()[0].payload, data);
    EXPECT_EQ(c.xrc.Packets()[0].header.command, 0xE101);

    Feed(*c.core, Received(3, 0xD005, data));
    EXPECT_EQ(c.core->State(), kStateLoggedOut);
    ASSERT_EQ(c.access.States().size(), 1u);
    EXPECT_EQ(c.access.States()[0].text, "帐号已经登出");
    ASSERT_EQ(c.velmor.Packets().size(), 1u);

    Feed(*c.core, Received(1, 0x1001, {}));
    EXPECT_EQ(c.core->State(), kStateConflict);
    EXPECT_EQ(c.velmor.States().back().text, "登录冲突");
    EXPECT_EQ(c.velmor.States().back().state, kStateConflict);

    const size_t states = c.access.States().size();
    Feed(*c.core, Received(1, 0x1002, {}));
    Feed(*c.core, Received(0xE8, 0x8001, {}));
    Feed(*c.core, Received(4, 0x2002, data));
    Feed(*c.core, Received(0x77, 0x0001, data));
    EXPECT_EQ(c.access.States().size(), states);
    EXPECT_EQ(c.velmor.Packets().size(), 1u);
    EXPECT_EQ(c.r5ab.Packets().size(), 1u);
    EXPECT_EQ(c.xrc.Packets().size(), 1u);
}

TEST(CoreDispatchTest, CompressedPayloadsAreInflatedOnlyWhenTheRequestFlagIsSet)
{
    CoreWithSinks c;
    std::string text(3000, 'q');
    Bytes gz = GzipMember(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Bytes items(8);
    WriteCompressionItem(items.data(), 1, 0);
    Feed(*c.core, Received(3, 0x8013, gz, items));
    ASSERT_EQ(c.velmor.Packets().size(), 1u);
    EXPECT_EQ(c.velmor.Packets()[0].payload, Text(text));

    WriteCompressionItem(items.data(), 0, 1);
    Feed(*c.core, Received(2, 0x4001, gz, items));
    ASSERT_EQ(c.r5ab.Packets().size(), 1u);
    EXPECT_EQ(c.r5ab.Packets()[0].payload, gz);

    // A member that does not inflate is dropped.
    gz[gz.size() - 6] ^= 0x55;
    WriteCompressionItem(items.data(), 1, 1);
    EXPECT_EQ(Feed(*c.core, Received(3, 0x8013, gz, items)), kDispatchComplete);
    EXPECT_EQ(c.velmor.Packets().size(), 1u);
}

TEST(CoreDispatchTest, HeadersNoPeerShouldSendAreProtocolErrors)
{
    CoreWithSinks c;
    Bytes ok = Received(2, 0x4001, Text("abc"));
    size_t missing = 0;
    EXPECT_EQ(c.core->Dispatch(ok.data(), 19, &missing), kDispatchShort);
    EXPECT_EQ(c.core->Dispatch(ok.data(), 21, &missing), kDispatchIncomplete);
    EXPECT_EQ(missing, 2u);

    struct Case {
        const char* name;
        uint32_t total;
        uint16_t headerLength;
    } cases[] = {
        {"header length below 20", 23, 19},
        {"header length beyond the total", 23, 24},
        {"total beyond the limit", kMaxPacketLength + 1, 20},
        {"total below the header", 12, 20},
    };
    for (const Case& k : cases) {
        Bytes p = ok;
        PutU32(p.data() + 4, k.total);
        PutU16(p.data() + 18, k.headerLength);
        EXPECT_EQ(c.core->Dispatch(p.data(), p.size(), &missing), kDispatchInvalid) << k.name;
    }
    EXPECT_TRUE(c.r5ab.Packets().empty());
}
