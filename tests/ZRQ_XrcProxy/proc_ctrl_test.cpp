// The call-control object over fake AccessCom and XrcProxy objects: the request bytes it
// hands over, the answers it takes, the waits, the link states and the start-up.

#include "ProcCtrl.h"
#include "fake_access.h"

#include "win/kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace xrctest;
using xrc::CProcCtrl;

namespace {

constexpr DWORD kWait = 150; // the shortened answer and link waits

// The header the library must write, byte by byte.
Bytes ExpectedHeader(unsigned command, unsigned total, unsigned sequence, uint64_t userId)
{
    // Adds up to 32 bytes: the sequence is at offset 16, the header length at 18 and the user id
    // at 24. The payload therefore starts at 32, the base of the offsets used in the tests below.
    PacketBuilder h;
    h.U8(0x05).U8(0x10).U16(command).U32(total);
    h.U8(0x02).U8(0x00).U16(0xFFFF).U8(0x08).U8(0x00).U16(0xFFFF);
    h.U16(sequence).U16(32).U16(1).U16(8).U64(userId);
    return h.b;
}

// Takes the first part by value, so appending changes a copy and the caller's bytes stay as they
// were.
Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives each test a control object with short waits and a captured log, but does not start it:
// InitAccess is left to the test, so start-up itself can be checked.
class CallCtrlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the control object is built, so lines written from its construction
        // onwards are captured.
        xrc::ReplaceProcessLog(&log);
        ctrl = std::make_unique<CProcCtrl>(xrc::XrcSettings {wait, wait});
    }
    void TearDown() override
    {
        // The control object goes first, while the captured log is still installed, because its
        // teardown may write lines. The log is then uninstalled before the member it points to is
        // destroyed.
        ctrl.reset();
        xrc::ReplaceProcessLog(nullptr);
    }

    // Both registrations are declared before ctrl and so outlive it, and they are in place before
    // SetUp runs.
    ClassRegistration regAccess {CLSID_AccessCom, &FakeAccessCom::CreateInstance};
    ClassRegistration regXrc {CLSID_XrcProxy, &FakeXrcProxy::CreateInstance};
    CaptureLog log;
    RecordingSink sink;
    std::unique_ptr<CProcCtrl> ctrl;
    // Read once in SetUp, for both waits. A derived fixture has to change it in its constructor;
    // later changes have no effect.
    DWORD wait = kWait;
};

// Adds a started control object with the recording sink attached. Its tests begin with an empty
// log, so they can check exact numbers of lines.
class ProcCtrlTest : public CallCtrlFixture {
protected:
    void SetUp() override
    {
        CallCtrlFixture::SetUp();
        ASSERT_EQ(0, ctrl->InitAccess());
        // InitAccess has just created both objects, so Last() names the pair this control object
        // uses.
        xrcp = FakeXrcProxy::Last();
        access = FakeAccessCom::Last();
        ASSERT_TRUE(xrcp && access);
        ctrl->SetEventSink(&sink);
        // Drops the start-up lines that InitAccess wrote.
        log.Clear();
    }

    // Answers every request whose command is `command` & 0x7FFF with `payload`.
    void AnswerWith(unsigned command, Bytes payload, unsigned headerLength = 32)
    {
        // The payload is captured by value because the hook outlives this call. It replaces an
        // earlier hook, so one answer is configured at a time; requests with another command get
        // nothing and run into their wait.
        xrcp->onSend = [this, command, payload, headerLength](const Bytes& req) {
            unsigned sent = unsigned(req[2] << 8 | req[3]);
            // An answer's command is the request's with the top bit set: 0x6004 | 0x8000 gives
            // 0xE004.
            if ((sent | 0x8000) == command || (sent == 0x6001 && command == 0xE001))
                xrcp->Receive(Received(command, payload, headerLength));
        };
    }

    // Borrowed pointers, valid while the control object keeps its references; calling InitAccess
    // again in a test would replace the objects behind them.
    FakeXrcProxy* xrcp = nullptr;
    FakeAccessCom* access = nullptr;
};

// ---- start-up -----------------------------------------------------------------------------

TEST_F(CallCtrlFixture, InitAccessCreatesBothObjectsAndConnectsTheSinks)
{
    ASSERT_EQ(0, ctrl->InitAccess());
    // The extra references keep the first pair alive after the control object lets go of it, so
    // its sink counts can still be read.
    CComPtr<IUnknown> keepAccess(static_cast<IAccessCom*>(FakeAccessCom::Last()));
    CComPtr<IUnknown> keepXrc(static_cast<IXrcProxy*>(FakeXrcProxy::Last()));
    FakeAccessCom* access = FakeAccessCom::Last();
    FakeXrcProxy* xrcp = FakeXrcProxy::Last();
    // The folder name is appended without a separator, so VELMOR_HOME has to be set and must bring
    // its own.
    EXPECT_EQ(std::string(std::getenv("VELMOR_HOME")) + "access", access->logPath);
    EXPECT_EQ(0, xrcp->packetMode);
    EXPECT_EQ(1u, access->SinkCount());
    EXPECT_EQ(1u, xrcp->SinkCount());
    EXPECT_TRUE(log.Has("创建AccessCom组件成功"));
    EXPECT_TRUE(log.Has("创建XrcProxy组件成功"));

    // A second start replaces both objects; the end disconnects the sinks before releasing.
    ASSERT_EQ(0, ctrl->InitAccess());
    // Zero sinks on the old pair shows that the control object disconnected from it, not merely
    // that it released it.
    EXPECT_EQ(0u, access->SinkCount());
    EXPECT_EQ(0u, xrcp->SinkCount());
    ctrl.reset();
    // The second pair has no extra reference, so it dies with the control object. The first
    // AccessCom is still held here, but Last() follows the newest instance.
    EXPECT_EQ(nullptr, FakeAccessCom::Last());
}

// Walks through the start-up in two stages: with nothing registered it stops at the first object,
// and with AccessCom registered it gets as far as the second. Both return 999, so the log lines
// tell them apart.
TEST(CallCtrlStart, MissingObjectsFailWithTheirLines)
{
    CaptureLog log;
    xrc::ReplaceProcessLog(&log);
    {
        CProcCtrl ctrl;
        EXPECT_EQ(999, ctrl.InitAccess());
        // Exactly one line: after the first failure the start-up does not go on to the second
        // object.
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("error", log.Entries()[0].level);
        EXPECT_EQ("创建AccessCom组件失败", log.Entries()[0].text);
    }
    log.Clear();
    {
        // Declared before the control object, so it is destroyed after it.
        ClassRegistration reg {CLSID_AccessCom, &FakeAccessCom::CreateInstance};
        CProcCtrl ctrl;
        EXPECT_EQ(999, ctrl.InitAccess());
        EXPECT_TRUE(log.Has("创建AccessCom组件成功"));
        EXPECT_TRUE(log.Has("创建XrcProxy组件失败"));
        // Without the channel object every packet operation raises E_POINTER.
        USHORT res = 0, state = 0;
        // The failure is thrown, not returned. ADD_FAILURE after the call catches the case in
        // which it returns normally.
        try {
            ctrl.IHookSeat(&res, &state);
            ADD_FAILURE() << "no exception";
        } catch (const _com_error& e) {
            EXPECT_EQ(E_POINTER, e.Error());
        }
    }
    // Both control objects have left their scopes by now, so nothing they write on destruction is
    // lost or reaches a log that is gone.
    xrc::ReplaceProcessLog(nullptr);
}

// ---- requests -----------------------------------------------------------------------------

// Every request after a login, in order, against its bytes written from the packet tables.
TEST_F(ProcCtrlTest, RequestsCarryTheirHeaderAndPayloadBytes)
{
    // The value is also above 32 bits, so both halves of the header's 64-bit user id are
    // exercised.
    xrcp->userId = 12345678901LL; // more digits than the system's text buffer held
    xrcp->sendResult = 0xFFFFFFFF; // refused at once: no waits
    USHORT u = 0, v = 0, w = 0;
    ULONG r = 0;
    LONGLONG c = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        unsigned command;
        Bytes payload;
    };
    // The login has to stay first: it supplies the product type "abc" that the two dial requests
    // carry, and the user id is expected in the headers from the login itself onwards. Adding a
    // case elsewhere shifts the sequence numbers, which the loop counts along.
    const Case cases[] = {
        {"ILoginXrc", [&] { return ctrl->ILoginXrc("1001", "secret", "abc", 0x0102030405060708LL, &u); }, 0x6001,
            PacketBuilder().Text("1001", 32).Text("secret", 32).Text("abc", 32).U64(0x0102030405060708ULL).b},
        {"ILogOutXrc", [&] { return ctrl->ILogOutXrc(&u); }, 0x6002, {}},
        {"IDialSeat", [&] { return ctrl->IDialSeat("13800138000", &u, &v); }, 0x6003,
            PacketBuilder().Text("13800138000", 20).Text("abc", 32).Zeros(32).b},
        {"IHookSeat", [&] { return ctrl->IHookSeat(&u, &v); }, 0x6004, {}},
        {"IDialUser", [&] { return ctrl->IDialUser("13900000000", "8888", 1, 60, 0, &u, &v, &w, &r); }, 0x6005,
            PacketBuilder().Text("13900000000", 20).Text("8888", 20).U16(1).U16(60).Text("abc", 32).Zeros(32).b},
        {"IHookUser", [&] { return ctrl->IHookUser(0x1234, &u, &v); }, 0x6006, PacketBuilder().U16(0x1234).b},
        {"IHoldUser", [&] { return ctrl->IHoldUser(0x1234, 2, &u, &v); }, 0x6007,
            PacketBuilder().U16(0x1234).U16(2).b},
        {"IAcceptUser", [&] { return ctrl->IAcceptUser(7, &u, &v); }, 0x6008, PacketBuilder().U16(7).b},
        {"IUserJoinConf", [&] { return ctrl->IUserJoinConf(7, &u, &v, &c); }, 0x6009, PacketBuilder().U16(7).b},
        {"ISeatJoinConf", [&] { return ctrl->ISeatJoinConf(&u, &v, &c); }, 0x600A, {}},
        {"IConfToTalk", [&] { return ctrl->IConfToTalk(7, &u, &v); }, 0x600B, PacketBuilder().U16(7).b},
        {"ISetConfUser", [&] { return ctrl->ISetConfUser(7, 3, &u, &v); }, 0x600C, PacketBuilder().U16(7).U16(3).b},
        {"ISeatLeaveConf", [&] { return ctrl->ISeatLeaveConf(&u, &v); }, 0x600D, {}},
        {"IKeepConf", [&] { return ctrl->IKeepConf(600, &u); }, 0x600E, PacketBuilder().U16(600).b},
        {"IStartConfRec", [&] { return ctrl->IStartConfRec(&u); }, 0x600F, {}},
        {"IStopConfRec", [&] { return ctrl->IStopConfRec(&u); }, 0x6010, {}},
        {"IStartCallRec", [&] { return ctrl->IStartCallRec(7, &u); }, 0x6011, PacketBuilder().U16(7).b},
        {"IStopCallRec", [&] { return ctrl->IStopCallRec(7, &u); }, 0x6012, PacketBuilder().U16(7).b},
        {"ISendDTMF", [&] { return ctrl->ISendDTMF(7, "123#", &u); }, 0x6013,
            PacketBuilder().U16(7).Text("123#", 32).b},
        {"IPlayRec", [&] { return ctrl->IPlayRec("a.wav", &u); }, 0x6014, PacketBuilder().Text("a.wav", 256).b},
        {"IRecordOralMsg", [&] { return ctrl->IRecordOralMsg("留言", &u); }, 0x6015,
            PacketBuilder().Raw("\xC1\xF4\xD1\xD4").Zeros(124).b},
        {"ICallInTransferInd", [&] { return ctrl->ICallInTransferInd("1001", "1002", "12x"); }, 0x6016,
            PacketBuilder().Text("1001", 20).Text("1002", 20).U16(12).b},
        {"ITransferDecideInd", [&] { return ctrl->ITransferDecideInd("3"); }, 0x6017, PacketBuilder().U16(3).b},
        {"IAddSeatPhone", [&] { return ctrl->IAddSeatPhone("1003", &u, &v); }, 0x6018,
            PacketBuilder().Text("1003", 20).b},
    };
    // Counts along with the control object, which starts at 0 and uses up a number even for a send
    // that is refused.
    unsigned sequence = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(1, k.call()); // refused by the channel: send error
        // The total in the header includes the header itself: IDialSeat has 20 + 32 + 32 bytes of
        // payload, so 116.
        Bytes expected = Concat(ExpectedHeader(k.command, unsigned(32 + k.payload.size()), sequence++, 12345678901ULL),
            k.payload);
        EXPECT_EQ(Hex(expected), Hex(xrcp->LastSent()));
    }
    // One packet per case, 0x6001 to 0x6018, so a refused send is not repeated.
    EXPECT_EQ(24u, xrcp->sent.size());
}

TEST_F(ProcCtrlTest, FirstRequestsCarrySequenceZeroThenOneAndNoUserYet)
{
    // Refusing the sends makes the calls return at once; the bytes are recorded all the same.
    xrcp->sendResult = 0xFFFFFFFF;
    xrcp->userId = 99; // not asked before a login
    USHORT u = 0, v = 0;
    ctrl->IDialSeat("10086", &u, &v);
    ctrl->IHookSeat(&u, &v);
    ASSERT_EQ(2u, xrcp->sent.size());
    // Before any login the product type is empty and the user id 0.
    EXPECT_EQ(Hex(Concat(ExpectedHeader(0x6003, 116, 0, 0), PacketBuilder().Text("10086", 20).Zeros(64).b)),
        Hex(xrcp->sent[0]));
    EXPECT_EQ(Hex(ExpectedHeader(0x6004, 32, 1, 0)), Hex(xrcp->sent[1]));
}

TEST_F(ProcCtrlTest, SequenceWrapsAfter65535)
{
    xrcp->sendResult = 0xFFFFFFFF;
    USHORT u = 0;
    // Call i carries sequence i, so i = 65535 uses the highest 16-bit value and i = 65536, the
    // last pass, starts again at 0. Refused sends keep the loop free of waits.
    for (int i = 0; i < 65537; ++i)
        ctrl->ILogOutXrc(&u);
    const Bytes& last = xrcp->sent.back();
    EXPECT_EQ(0x00, last[16]);
    EXPECT_EQ(0x00, last[17]); // 65536th request wrapped to 0
}

TEST_F(ProcCtrlTest, LoginKeepsTheProductTypeForLaterDials)
{
    xrcp->sendResult = 0xFFFFFFFF;
    USHORT u = 0, v = 0, w = 0;
    ULONG r = 0;
    // Exactly as long as the field, which leaves no room for the terminator. The login request
    // then carries 31 characters, while later dials fall back to "PC" instead of using the cut
    // text.
    const std::string longType(32, 'T');
    struct Case {
        const char* type;
        std::string loginField; // what the login request itself carries
        std::string kept;       // what later dials carry
    } cases[] = {
        {"abc", "abc", "abc"},
        {"", "", "PC"},
        {nullptr, "", "PC"},
        {longType.c_str(), std::string(31, 'T'), "PC"},
    };
    // The control object is shared by the passes, so each login must also replace the product type
    // kept by the previous one.
    for (const Case& k : cases) {
        // A null type is one of the cases and cannot be streamed as text, hence the substitute.
        SCOPED_TRACE(k.type ? k.type : "(null)");
        ctrl->ILoginXrc("1001", "pw", k.type, 0, &u);
        Bytes login = xrcp->LastSent();
        // The type is the login's third text: 32 bytes of header plus two 32-byte fields put it at
        // 96.
        EXPECT_EQ(Hex(PacketBuilder().Text(k.loginField, 32).b), Hex(Bytes(login.begin() + 96, login.begin() + 128)));
        ctrl->IDialSeat("1", &u, &v);
        Bytes seat = xrcp->LastSent();
        // Here the type follows the 20-byte number, at 32 + 20 = 52.
        EXPECT_EQ(Hex(PacketBuilder().Text(k.kept, 32).b), Hex(Bytes(seat.begin() + 52, seat.begin() + 84)));
        // Dial type 2 and not 1, because type 1 sends "PQ" in place of the kept product type.
        ctrl->IDialUser("2", "3", 0, 0, 2, &u, &v, &w, &r);
        Bytes user = xrcp->LastSent();
        EXPECT_EQ(140u, user.size());
        // Two 20-byte numbers and two 16-bit values come first: 32 + 40 + 4 = 76.
        EXPECT_EQ(Hex(PacketBuilder().Text(k.kept, 32).b), Hex(Bytes(user.begin() + 76, user.begin() + 108)));
    }
}

TEST_F(ProcCtrlTest, DialUserOfTypeOneIsLongerAndNamesPQ)
{
    xrcp->sendResult = 0xFFFFFFFF;
    USHORT u = 0, v = 0, w = 0;
    ULONG r = 0;
    ctrl->ILoginXrc("1001", "pw", "abc", 0, &u);
    // Type 2 runs after type 1 on purpose to be useful as a check: it must carry "abc" again, so
    // "PQ" belongs to the one request and does not overwrite the kept type.
    for (USHORT type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        ctrl->IDialUser("13900000000", "8888", 0, 30, type, &u, &v, &w, &r);
        Bytes sent = xrcp->LastSent();
        PacketBuilder payload;
        payload.Text("13900000000", 20).Text("8888", 20).U16(0).U16(30);
        // The five single bytes at the end make the difference between 140 and 145.
        if (type == 1)
            payload.Text("PQ", 32).Zeros(32).U8(0).U8(1).U8(0).U8(1).U8(1);
        else
            payload.Text("abc", 32).Zeros(32);
        ASSERT_EQ(type == 1 ? 145u : 140u, sent.size());
        EXPECT_EQ(Hex(payload.b), Hex(Bytes(sent.begin() + 32, sent.end())));
        // The length field at offsets 4 to 7 must follow the longer form too: 145 is 00 00 00 91.
        EXPECT_EQ(sent.size(), size_t(sent[4] << 24 | sent[5] << 16 | sent[6] << 8 | sent[7]));
    }
}

TEST_F(ProcCtrlTest, TransferTypesAreReadLikeAtoi)
{
    xrcp->sendResult = 0xFFFFFFFF;
    struct Case {
        const char* type;
        unsigned wire;
    } cases[] = {{"12x", 12}, {"abc", 0}, {"", 0}, {nullptr, 0}, {" 7", 7}, {"-1", 0xFFFF}, {"65537", 1}};
    // The number is parsed from the leading digits and then cut to 16 bits: "12x" gives 12, -1
    // becomes 0xFFFF, and 65537, which is 0x10001, leaves 1. Null and text without digits give 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type ? k.type : "(null)");
        ctrl->ICallInTransferInd("1", "2", k.type);
        Bytes in = xrcp->LastSent();
        // The type follows two 20-byte numbers, at 32 + 40 = 72; in the other request it is the
        // whole payload, at 32.
        EXPECT_EQ(k.wire, unsigned(in[72] << 8 | in[73]));
        ctrl->ITransferDecideInd(k.type);
        Bytes decide = xrcp->LastSent();
        EXPECT_EQ(k.wire, unsigned(decide[32] << 8 | decide[33]));
    }
}

TEST_F(ProcCtrlTest, LongTextsAreCutWithinTheirFieldsAtCharacterBoundaries)
{
    xrcp->sendResult = 0xFFFFFFFF;
    USHORT u = 0, v = 0;
    ctrl->IDialSeat(std::string(40, '9').c_str(), &u, &v);
    Bytes sent = xrcp->LastSent();
    // Of the 40 digits 19 remain, since the field's last byte is kept for the terminator.
    EXPECT_EQ(std::string(19, '9') + std::string(1, '\0'), std::string(sent.begin() + 32, sent.begin() + 52));
    // Ten two-byte characters fill 20 bytes: only nine fit before the terminator.
    ctrl->IAddSeatPhone("中文中文中文中文中文", &u, &v);
    sent = xrcp->LastSent();
    Bytes field(sent.begin() + 32, sent.begin() + 52);
    // Nine two-byte GBK characters take 18 bytes. A 19th byte would still fit before the
    // terminator but would be half a character, so two zeros follow.
    EXPECT_EQ("D6D0CEC4D6D0CEC4D6D0CEC4D6D0CEC4D6D00000", Hex(field));
}

TEST_F(ProcCtrlTest, LoginPasswordNeverReachesTheLog)
{
    // The first answer field becomes the return value and the second the out-parameter, here 0 and
    // 1.
    AnswerWith(0xE001, PacketBuilder().U16(0).U16(1).b);
    USHORT res = 0;
    EXPECT_EQ(0, ctrl->ILoginXrc("1001", "s3cr3tPw", "PC", 5, &res));
    EXPECT_EQ(1, res);
    // The platform needs the password itself; the log gets neither it nor its bytes.
    Bytes sent = xrcp->sent.at(0);
    // The password is the second 32-byte text after the header, so it starts at 64; the zero fill
    // behind it ends the string.
    EXPECT_EQ("s3cr3tPw", std::string(reinterpret_cast<const char*>(&sent[64])));
    EXPECT_FALSE(log.Mentions("s3cr3tPw"));
    EXPECT_TRUE(log.Has("ILoginXrc(logid:1001,pwd:******(len:8),type:PC),info(ret:0,res:1)"));
    // Without this flag the loop would also pass when no request was dumped at all.
    bool dumped = false;
    for (auto& e : log.Entries()) {
        if (e.level == "REQ") {
            dumped = true;
            // The dump holds one star per password character, at the same offset as in the packet.
            EXPECT_EQ("********", std::string(reinterpret_cast<const char*>(&e.dump[64])));
            // Header and account must be identical in both, so the masking touches a copy for the
            // log and starts at the password field.
            EXPECT_EQ(Hex(Bytes(sent.begin(), sent.begin() + 64)), Hex(Bytes(e.dump.begin(), e.dump.begin() + 64)));
        }
    }
    EXPECT_TRUE(dumped);
}

// ---- answers ------------------------------------------------------------------------------

TEST_F(ProcCtrlTest, AnswersFillTheOutParametersFromTheirFields)
{
    // Starting patterns that occur in none of the answers, so an out-parameter left unwritten at
    // its first use would be noticed.
    USHORT a = 0xAAAA, b = 0xBBBB, c = 0xCCCC;
    ULONG r = 0;
    LONGLONG conf = 0;
    auto j = [](auto... v) { return RecordingSink::J(v...); };
    // The calls store the result in a statement of its own before joining it with the
    // out-parameters. C++ leaves the evaluation order of arguments open, so a combined expression
    // could read the parameters before the call fills them.
    struct Case {
        const char* name;
        unsigned answer;
        Bytes payload;
        std::function<std::string()> call; // the result, then the out-parameters
        std::string expected;
        unsigned headerLength = 32;
    };
    // The two IHookSeat cases with header lengths 40 and 20 show that the fields are found by the
    // length stated in the packet, not at a fixed 32. Wider fields are big-endian as well:
    // 0x00010002 reads as 65538, 0x0000000100000002 as 4294967298, and eight FF bytes as -1
    // because the conference id is signed.
    const Case cases[] = {
        {"ILoginXrc", 0xE001, PacketBuilder().U16(0).U16(3).b,
            [&] { const int rc = ctrl->ILoginXrc("1", "2", "3", 0, &a); return j(rc, a); }, "|0|3"},
        {"IDialSeat", 0xE003, PacketBuilder().U16(0).U16(5).U16(3).b,
            [&] { const int rc = ctrl->IDialSeat("1", &a, &b); return j(rc, a, b); }, "|0|5|3"},
        {"IHookSeat at header length 40", 0xE004, PacketBuilder().U16(2).U16(6).U16(1).b,
            [&] { const int rc = ctrl->IHookSeat(&a, &b); return j(rc, a, b); }, "|2|6|1", 40},
        {"IHookSeat at header length 20", 0xE004, PacketBuilder().U16(0).U16(7).U16(8).b,
            [&] { const int rc = ctrl->IHookSeat(&a, &b); return j(rc, a, b); }, "|0|7|8", 20},
        {"IDialUser", 0xE005, PacketBuilder().U16(0).U16(1).U16(0x0102).U16(4).U32(0x00010002).b,
            [&] { const int rc = ctrl->IDialUser("1", "2", 0, 0, 0, &a, &b, &c, &r); return j(rc, a, b, c, r); }, "|0|1|258|4|65538"},
        {"IHookUser", 0xE006, PacketBuilder().U16(0).U16(1).U16(2).b,
            [&] { const int rc = ctrl->IHookUser(1, &a, &b); return j(rc, a, b); }, "|0|1|2"},
        {"IHoldUser", 0xE007, PacketBuilder().U16(0).U16(1).U16(5).b,
            [&] { const int rc = ctrl->IHoldUser(1, 1, &a, &b); return j(rc, a, b); }, "|0|1|5"},
        {"IAcceptUser", 0xE008, PacketBuilder().U16(0).U16(1).U16(4).b,
            [&] { const int rc = ctrl->IAcceptUser(1, &a, &b); return j(rc, a, b); }, "|0|1|4"},
        {"IUserJoinConf", 0xE009, PacketBuilder().U16(0).U16(1).U16(6).U64(0x0000000100000002ULL).b,
            [&] { const int rc = ctrl->IUserJoinConf(1, &a, &b, &conf); return j(rc, a, b, conf); }, "|0|1|6|4294967298"},
        {"ISeatJoinConf", 0xE00A, PacketBuilder().U16(0).U16(1).U16(6).U64(0xFFFFFFFFFFFFFFFFULL).b,
            [&] { const int rc = ctrl->ISeatJoinConf(&a, &b, &conf); return j(rc, a, b, conf); }, "|0|1|6|-1"},
        {"IConfToTalk", 0xE00B, PacketBuilder().U16(0).U16(1).U16(4).b,
            [&] { const int rc = ctrl->IConfToTalk(1, &a, &b); return j(rc, a, b); }, "|0|1|4"},
        {"ISetConfUser", 0xE00C, PacketBuilder().U16(0).U16(1).U16(9).b,
            [&] { const int rc = ctrl->ISetConfUser(1, 1, &a, &b); return j(rc, a, b); }, "|0|1|9"},
        {"ISeatLeaveConf", 0xE00D, PacketBuilder().U16(0).U16(1).U16(1).b,
            [&] { const int rc = ctrl->ISeatLeaveConf(&a, &b); return j(rc, a, b); }, "|0|1|1"},
        {"IKeepConf", 0xE00E, PacketBuilder().U16(100).U16(2).b, [&] { const int rc = ctrl->IKeepConf(1, &a); return j(rc, a); },
            "|100|2"},
        {"IStartConfRec", 0xE00F, PacketBuilder().U16(0).U16(2).b, [&] { const int rc = ctrl->IStartConfRec(&a); return j(rc, a); },
            "|0|2"},
        {"IStopConfRec", 0xE010, PacketBuilder().U16(0).U16(3).b, [&] { const int rc = ctrl->IStopConfRec(&a); return j(rc, a); },
            "|0|3"},
        {"IStartCallRec", 0xE011, PacketBuilder().U16(0).U16(4).b,
            [&] { const int rc = ctrl->IStartCallRec(1, &a); return j(rc, a); }, "|0|4"},
        {"IStopCallRec", 0xE012, PacketBuilder().U16(0).U16(5).b, [&] { const int rc = ctrl->IStopCallRec(1, &a); return j(rc, a); },
            "|0|5"},
        {"ISendDTMF", 0xE013, PacketBuilder().U16(0).U16(6).b, [&] { const int rc = ctrl->ISendDTMF(1, "1", &a); return j(rc, a); },
            "|0|6"},
        {"IPlayRec", 0xE014, PacketBuilder().U16(0).U16(7).b, [&] { const int rc = ctrl->IPlayRec("f", &a); return j(rc, a); },
            "|0|7"},
        {"IRecordOralMsg", 0xE015, PacketBuilder().U16(0).U16(8).b,
            [&] { const int rc = ctrl->IRecordOralMsg("t", &a); return j(rc, a); }, "|0|8"},
        {"IAddSeatPhone", 0xE018, PacketBuilder().U16(3).U16(1).U16(12).b,
            [&] { const int rc = ctrl->IAddSeatPhone("1003", &a, &b); return j(rc, a, b); }, "|3|1|12"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The hook answers from inside the send, so the answer is already there when the operation
        // would begin to wait.
        AnswerWith(k.answer, k.payload, k.headerLength);
        EXPECT_EQ(k.expected, k.call());
    }
    // The log is checked after the loop, so these lines come from the calls above with their
    // arguments.
    EXPECT_TRUE(log.Has("IHookSeat(),info(ret:0,res:7,seatstate:8)"));
    EXPECT_TRUE(log.Has("IDialUser(userphone:1,phonenumber:2,ishide:0,maxcalldur:0, bDialType:0),"
                        "info(ret:0,res:1,callid:258,userstate:4,rid:65538)"));
    EXPECT_TRUE(log.Has("IUserJoinConf(callid:1),info(ret:0,res:1,userstate:6,confid:4294967298)called"));
    EXPECT_TRUE(log.Has("IAddSeatPhone(SeatPhone:1003),info(res:3, addres:1, callid:12)called"));
    // The product type 3 was passed to ILoginXrc in the first case, so this line depends on the
    // order of the table.
    EXPECT_TRUE(log.Has("IDialSeat(phonenumber:1,producttype:3,outrid=0) called,info(ret:0,res:5,seatstate:3)"));
}

TEST_F(ProcCtrlTest, HookSeatWithoutAnswerTimesOutAndKeepsTheOutParameters)
{
    // Two different values that must both survive, since a time-out may not write to the
    // out-parameters.
    USHORT res = 11, state = 22;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(6, ctrl->IHookSeat(&res, &state));
    // Ten milliseconds of tolerance for timer granularity: at least 140 of the 150 must pass.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWait - 10));
    EXPECT_EQ(11, res);
    EXPECT_EQ(22, state);
    auto entries = log.Entries();
    // The sequence is an empty info line, the request dump and the outcome. The dump is 32 bytes,
    // as this request is a bare header.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("info", entries[0].level);
    EXPECT_EQ("", entries[0].text);
    EXPECT_EQ("REQ", entries[1].level);
    EXPECT_EQ(32u, entries[1].dump.size());
    EXPECT_EQ("info", entries[2].level);
    EXPECT_EQ("IHookSeat(),info(timeout)", entries[2].text);
}

TEST_F(ProcCtrlTest, TimeOutLinesOfTheOperations)
{
    USHORT a = 5, b = 6, c = 7;
    ULONG r = 8;
    EXPECT_EQ(6, ctrl->IDialSeat("10086", &a, &b));
    EXPECT_EQ(6, ctrl->IDialUser("139", "800", 1, 60, 1, &a, &b, &c, &r));
    EXPECT_EQ(6, ctrl->IHookUser(3, &a, &b));
    // Runs after the dials, so their lines are still logged without a login's product type in
    // effect.
    EXPECT_EQ(6, ctrl->ILoginXrc("1001", "pw", "", 0, &a));
    // One check after four time-outs: none of them may have changed the shared variables.
    EXPECT_EQ(5, a);
    EXPECT_EQ(6, b);
    EXPECT_EQ(7, c);
    EXPECT_EQ(8u, r);
    EXPECT_TRUE(log.Has("IDialSeat(phonenumber:10086),info(time out)"));
    // Dial type 1 logs the product type as "PQ", the same text it puts into the packet.
    EXPECT_TRUE(log.Has(
        "IDialUser(userphone:139,phonenumber:800,ishide:1,maxcalldur:60, bDialType:1,producttype:PQ,outrid:0),"
        "info(timeout)"));
    EXPECT_TRUE(log.Has("IHookUser(callid:3),info(timeout)"));
    EXPECT_TRUE(log.Has("ILoginXrc(logid:1001,pwd:******(len:2),type:),info(timeout)"));
}

// The answering thread may be scheduled late on a loaded machine; the point is the wake-up,
// so the wait is long and the test ends as soon as the answer lands.
class ProcCtrlCrossThreadTest : public ProcCtrlTest {
protected:
    // The constructor runs before SetUp builds the control object from this value; setting it in
    // the test body would be too late.
    ProcCtrlCrossThreadTest() { wait = 10000; }
};

TEST_F(ProcCtrlCrossThreadTest, AnAnswerFromAnotherThreadWakesTheWaitingOperation)
{
    std::thread late;
    // The hook starts the thread and returns, so the send finishes while the answer is still
    // outstanding.
    xrcp->onSend = [&](const Bytes&) {
        late = std::thread([&] {
            // Gives the operation time to enter its wait; with the answer arriving first, the
            // wake-up would go untested.
            Sleep(20);
            xrcp->Receive(Received(0xE006, PacketBuilder().U16(0).U16(1).U16(3).b));
        });
    };
    USHORT res = 0, state = 0;
    EXPECT_EQ(0, ctrl->IHookUser(4, &res, &state));
    // The join must come before `late` is destroyed, because destroying a joinable std::thread
    // ends the process.
    late.join();
    EXPECT_EQ(1, res);
    EXPECT_EQ(3, state);
    EXPECT_TRUE(log.Has("IHookUser(callid:4),info(ret:0,res:1,userstate:3)called"));
}

TEST_F(ProcCtrlTest, ALateAnswerNeverCompletesTheNextOperation)
{
    USHORT res = 0, state = 0;
    // Nothing answers yet, so the dial's wait ends with 6.
    EXPECT_EQ(6, ctrl->IDialSeat("10086", &res, &state));
    // The dial's answer comes after its wait ended, before the next request.
    xrcp->Receive(Received(0xE003, PacketBuilder().U16(0).U16(9).U16(9).b));
    AnswerWith(0xE004, PacketBuilder().U16(0).U16(1).U16(2).b);
    EXPECT_EQ(0, ctrl->IHookSeat(&res, &state));
    // 1 and 2 come from the hook's own answer; 9 would mean that it took the dial's late one.
    EXPECT_EQ(1, res);
    EXPECT_EQ(2, state);

    // Now it comes while the hook waits: the hook does not take it.
    res = state = 77;
    // The answer has the right shape but command 0xE003, while IHookSeat waits for 0xE004; the
    // command alone tells them apart.
    xrcp->onSend = [&](const Bytes&) { xrcp->Receive(Received(0xE003, PacketBuilder().U16(0).U16(9).U16(9).b)); };
    // The foreign answer neither completes the wait nor ends it early as an error: the result is
    // the ordinary time-out.
    EXPECT_EQ(6, ctrl->IHookSeat(&res, &state));
    EXPECT_EQ(77, res);
    EXPECT_TRUE(log.Has("OnReceiveData(cmd:0xE003),info(no request waits for this answer)"));

    // Indications are answered too, but nobody waits for those answers.
    xrcp->onSend = [&](const Bytes&) {
        // 0xE016 and 0xE017 answer the two transfer requests, which return without waiting, so
        // they must not satisfy IAcceptUser, which waits for 0xE008.
        xrcp->Receive(Received(0xE016, PacketBuilder().U16(0).U16(9).U16(9).b));
        xrcp->Receive(Received(0xE017, PacketBuilder().U16(0).U16(9).U16(9).b));
    };
    EXPECT_EQ(6, ctrl->IAcceptUser(1, &res, &state));
    EXPECT_EQ(77, res);
}

TEST_F(ProcCtrlTest, AnAnswerBeforeTheRequestDoesNotCount)
{
    // The command is the one the hook will wait for, so its arrival before the request is the sole
    // reason to ignore it. Link states behave differently: an earlier one does count.
    xrcp->Receive(Received(0xE004, PacketBuilder().U16(0).U16(1).U16(2).b));
    USHORT res = 5, state = 5;
    EXPECT_EQ(6, ctrl->IHookSeat(&res, &state));
    EXPECT_EQ(5, res);
}

TEST_F(ProcCtrlTest, TheLastOfTwoAnswersIsTaken)
{
    // Both arrive during the send, before the operation reads its answer, so the second one
    // replaces the first.
    xrcp->onSend = [&](const Bytes&) {
        xrcp->Receive(Received(0xE008, PacketBuilder().U16(0).U16(1).U16(1).b));
        xrcp->Receive(Received(0xE008, PacketBuilder().U16(0).U16(2).U16(2).b));
    };
    USHORT res = 0, state = 0;
    EXPECT_EQ(0, ctrl->IAcceptUser(1, &res, &state));
    EXPECT_EQ(2, res);
}

TEST_F(ProcCtrlTest, BadAnswersAreRefused)
{
    USHORT res = 5, state = 5;
    // Too short for its three fields.
    AnswerWith(0xE004, PacketBuilder().U16(0).U16(1).b);
    // Two fields after a 32-byte header make 36 bytes, while the three fields of this answer need
    // 38. It is dropped, and the operation times out without touching its parameters.
    EXPECT_EQ(6, ctrl->IHookSeat(&res, &state));
    EXPECT_TRUE(log.Has("OnReceiveData(cmd:0xE004,length:36),info(answer too short)"));
    // A header length beyond the packet.
    xrcp->onSend = [&](const Bytes&) {
        Bytes p = Received(0xE004, PacketBuilder().U16(0).U16(1).U16(1).b);
        // Low byte of the header length at offsets 18 and 19: 32 becomes 200, far beyond the 38
        // bytes of the packet.
        p[19] = 200;
        xrcp->Receive(p);
        // Three bytes end before the command is complete, so Receive passes it on with command 0.
        xrcp->Receive(Bytes {5, 0x10, 0xE0}); // not even a header
    };
    EXPECT_EQ(6, ctrl->IHookSeat(&res, &state));
    EXPECT_TRUE(log.Has("OnReceiveData(cmd:0xE004,length:38,headlen:200),info(bad header)"));
    EXPECT_EQ(5, res);
}

TEST_F(ProcCtrlTest, SendErrorsAndChannelFailures)
{
    USHORT res = 3, state = 3;
    // Another refused value besides 0xFFFFFFFF; both have the top bit set, whereas 0 is accepted
    // further down.
    xrcp->sendResult = 0x80000000;
    EXPECT_EQ(1, ctrl->IHookSeat(&res, &state));
    EXPECT_TRUE(log.Has("IHookSeat(),info(send error)"));
    EXPECT_EQ(1, ctrl->ILogOutXrc(&res));
    EXPECT_TRUE(log.Has("ILogOutXrc(),info(send error)"));
    EXPECT_EQ(1, ctrl->ICallInTransferInd("1", "2", "3"));
    EXPECT_TRUE(log.Has("ICallInTransferInd(srcphpone:1,destphone:2,type:3),info(send error)"));
    EXPECT_EQ(3, res);

    // 0 counts as handed over: the logout is done, a waiting operation waits.
    xrcp->sendResult = 0;
    // The logout returns success and sets its out-parameter to 1 by itself: no answer is injected
    // here.
    EXPECT_EQ(0, ctrl->ILogOutXrc(&res));
    EXPECT_EQ(1, res);
    EXPECT_EQ(0, ctrl->ITransferDecideInd("1"));

    // A failing channel call raises its HRESULT; the next operation still works.
    xrcp->sendHr = E_FAIL;
    try {
        ctrl->IHookSeat(&res, &state);
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(E_FAIL, e.Error());
    }
    xrcp->sendHr = S_OK;
    // Back to reporting the packet length; sendResult was still 0 from the step above.
    xrcp->sendResult.reset();
    AnswerWith(0xE004, PacketBuilder().U16(0).U16(4).U16(4).b);
    // Succeeds on the same control object, so the exception left no lock held and no wait pending.
    EXPECT_EQ(0, ctrl->IHookSeat(&res, &state));
    EXPECT_EQ(4, res);
}

// ---- the access level ---------------------------------------------------------------------

TEST_F(ProcCtrlTest, ConnectWaitsForTheLinkState)
{
    // States 4 and 10 give 1, and 5 gives 2; the return value is 0 for all three, as it tells that
    // an outcome arrived and not which. State 0 stands for no report at all, so the wait ends with
    // 6 and the 77 stays.
    struct Case {
        int state;
        int result;
        SHORT out;
    } cases[] = {{4, 0, 1}, {10, 0, 1}, {5, 0, 2}, {0, 6, 77}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        // Reports the state from inside LocateAccessServer, before the wait starts, so the passes
        // with a state do not depend on timing.
        access->onLocate = [&] {
            if (k.state)
                access->State(k.state, "连接接入成功");
        };
        SHORT out = 77;
        EXPECT_EQ(k.result, ctrl->IConnectServer("10.0.0.1", 8080, &out));
        EXPECT_EQ(k.out, out);
    }
    EXPECT_EQ("10.0.0.1:8080", access->server);
    EXPECT_TRUE(log.Has("IConnectServer(ServerIp:10.0.0.1,ServerPort:8080)"));
    EXPECT_TRUE(log.Has("IConnectServer(ServerIp:10.0.0.1,ServerPort:8080),info(res:2)"));
    EXPECT_TRUE(log.Has("IConnectServer(ServerIp:10.0.0.1,ServerPort:8080),info(timeout)"));
    EXPECT_TRUE(log.Has("连接接入成功,State:4"));
}

TEST_F(ProcCtrlTest, LoginSendsTheMd5DigestAndLogsNeither)
{
    // State 9 gives 1 and state 8 gives 2, again with return value 0 for both. The digest is what
    // must reach the access object, in lower-case hexadecimal.
    struct Case {
        const char* pwd;
        const char* digest;
        int state;
        SHORT out;
    } cases[] = {
        {"password", "5f933566e6a228758725650790720349", 9, 1},
        {"密码", "d2293e30f0c964c5f6242486aa8a483c", 8, 2}, // hashed over its GBK bytes
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pwd);
        access->onLogin = [&] { access->State(k.state, "登录"); };
        SHORT out = 0;
        EXPECT_EQ(0, ctrl->ILogin("8001", k.pwd, &out));
        EXPECT_EQ(k.out, out);
        EXPECT_EQ("8001", access->loginAccount);
        EXPECT_EQ(k.digest, access->loginPassword);
        // The digest is as sensitive as the text, since it is what the login sends, so neither may
        // show up in a line or dump.
        EXPECT_FALSE(log.Mentions(k.pwd));
        EXPECT_FALSE(log.Mentions(k.digest));
    }
    // The logged length is that of the 32-character digest; "password" itself has eight
    // characters.
    EXPECT_TRUE(log.Has("ILogin(account:8001,pwd:******(len:32)),info(res:1)"));
}

TEST_F(ProcCtrlTest, AStateReportedBeforeTheRequestCompletesItsWaitAtOnce)
{
    // Reported with no operation under way, and kept until the next one waits for a link state.
    access->State(4, "连接接入成功");
    SHORT out = 0;
    EXPECT_EQ(0, ctrl->ILogOut(&out)); // no state comes during the wait: the earlier one counted
    EXPECT_EQ(1, out);
    // One logout request, with argument 0, went out even though the state was already there.
    EXPECT_EQ(std::vector<ULONG> {0}, access->logOuts);
    EXPECT_TRUE(log.Has("ILogOut(),info(res:1)"));
    // Consumed: the next one waits.
    EXPECT_EQ(6, ctrl->ILogOut(&out));
    EXPECT_TRUE(log.Has("ILogOut(),info(timeout)"));
}

// InitAccess is not called, so there is no access object. The operations return 999 at once and
// leave the out-parameter alone, but still write their opening lines.
TEST(CallCtrlAccess, WithoutAccessObjectTheAccessOperationsReturn999)
{
    CaptureLog log;
    xrc::ReplaceProcessLog(&log);
    {
        CProcCtrl ctrl;
        SHORT out = 5;
        EXPECT_EQ(999, ctrl.IConnectServer("1.2.3.4", 1, &out));
        EXPECT_EQ(999, ctrl.ILogin("a", "b", &out));
        EXPECT_EQ(999, ctrl.ILogOut(&out));
        EXPECT_EQ(5, out);
        // The exact list shows that nothing follows the opening lines. The password "b" is logged
        // with length 32, so it is hashed before the missing object is noticed.
        EXPECT_EQ((std::vector<std::string> {"IConnectServer(ServerIp:1.2.3.4,ServerPort:1)",
                      "ILogin(account:a,pwd:******(len:32)),", "ILogOut()"}),
            log.Texts());
    }
    xrc::ReplaceProcessLog(nullptr);
}

TEST_F(ProcCtrlTest, LinkStatesReachTheHost)
{
    // States 11, 12 and 13 each map to one callback, and 13 also passes its text on. 7 and 9 cause
    // no callback but are logged like the others.
    struct Case {
        int state;
        std::vector<std::string> calls;
    } cases[] = {
        {11, {"EvDisconnectAccessServer"}},
        {12, {"EvLoginConflict"}},
        {13, {"EvNetInterrupt|接入服务器已经断开:104"}},
        {7, {}},
        {9, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        // Cleared directly and without the lock, which is fine while the callbacks run on this
        // thread.
        sink.calls.clear();
        log.Clear();
        access->State(k.state, "接入服务器已经断开:104");
        EXPECT_EQ(k.calls, sink.Calls());
        EXPECT_EQ(std::vector<std::string> {"接入服务器已经断开:104,State:" + std::to_string(k.state)}, log.Texts());
    }
    // A throwing host is caught for each of them.
    sink.onCall = [](const std::string&) { throw std::runtime_error("host"); };
    for (int state : {11, 12, 13})
        access->State(state, "x");
    EXPECT_TRUE(log.Has("EvDisconnectAccessServer catch an exception"));
    EXPECT_TRUE(log.Has("EvLoginConflict catch an exception"));
    EXPECT_TRUE(log.Has("EvNetInterrupt catch an exception"));
    // Without a sink only the line is written.
    ctrl->SetEventSink(nullptr);
    // Needed because the sink records a call before it throws, so the three calls above are still
    // in the list.
    sink.calls.clear();
    access->State(12, "登录冲突");
    EXPECT_TRUE(sink.Calls().empty());
    EXPECT_TRUE(log.Has("登录冲突,State:12"));
}

} // namespace
