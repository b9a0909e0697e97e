// Request encoders: packet layouts and sizes, byte for byte.
#include "APRequestEncoder.h"
#include "AuthCommand.h"
#include "AuthRecords.h"
#include "AuthWire.h"
#include "DataCenter.h"
#include "TLVCodec.h"

#include "wire_bytes.h"

#include <gtest/gtest.h>

using namespace vlap;
using authtest::Bytes;
using authtest::Packet;
using authtest::ToHex;

namespace {

// Lends a literal to a record field of non-const type. The field neither owns the text nor may
// write to it, so a record filled this way has to be copied before it goes into a request that
// owns its texts.
LPWSTR W(const wchar_t* s)
{
    return const_cast<LPWSTR>(s);
}

// Request records own their texts.
void Set(LPWSTR& field, const wchar_t* text)
{
    // Null is a meaningful argument here: the tests pass it to make a mandatory text absent, which
    // the encoder treats differently from L"", a text that is present but empty.
    SetText(field, DupText(text));
}

int64_t FixedNow()
{
    // Deadlines are checked as exact numbers, so the clock stands still: a packet made at 1000 has
    // to expire at 1030.
    return 1000;
}

class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The codecs sit in one process-wide adapter. Registering them before each test gives it
        // the same start, whichever test ran before.
        CTLVCodecAdapter::Instance().RegisterCodecs();
        SetSecondsClock(&FixedNow);
    }
    // The clock is a global setting that outlives the fixture. Left in place, the frozen 1000
    // would reach later tests in the same program.
    void TearDown() override { SetSecondsClock(nullptr); }

    // The default serial is 5 because serial 0 makes no packet. The expected packets below are
    // built with the same 5, so a change here has to be made there too.
    static std::unique_ptr<tagAuthRequest> Request(uint32_t command, uint32_t serial = 5)
    {
        auto r = std::make_unique<tagAuthRequest>();
        r->command = command;
        r->serial = serial;
        return r;
    }
    // Copies the packet's bytes out, so the packet itself can go at the end of the call. An empty
    // result can only mean that no packet was made, since a packet has at least its 12-byte
    // header.
    std::vector<uint8_t> Encode(const tagAuthRequest& r)
    {
        auto packet = m_encoder.Encode(&r);
        if (!packet)
            return {};
        return std::vector<uint8_t>(packet->pData, packet->pData + packet->uLength);
    }

    CAPRequestEncoder m_encoder;
};

} // namespace

// The body has two fixed fields: the account padded to 50 bytes and the 32 characters of the
// digest without padding. With the header that is 12 + 50 + 32 = 94.
TEST_F(EncoderTest, LoginIsNinetyFourBytes)
{
    auto r = Request(cmd::kLogin, 1);
    r->text1 = "user0000001";
    r->text2 = "0123456789abcdef0123456789abcdef";
    const Bytes expected = Packet(0x10000001, 1, Bytes().text("user0000001", 50).raw("0123456789abcdef0123456789abcdef"));
    const auto bytes = Encode(*r);
    ASSERT_EQ(bytes.size(), 94u);
    EXPECT_EQ(ToHex(bytes), ToHex(expected.v));
    // The header is three 32-bit numbers, high byte first: total length 0x5E = 94 with the header
    // counted in, then the command, then the serial.
    EXPECT_EQ(ToHex(bytes.data(), 12), "00 00 00 5E 10 00 00 01 00 00 00 01");
}

TEST_F(EncoderTest, LoginWithoutPasswordMakesNoPacket)
{
    auto r = Request(cmd::kLogin);
    r->text1 = "user";
    EXPECT_TRUE(Encode(*r).empty());
}

TEST_F(EncoderTest, PacketCarriesSerialAndDeadline)
{
    // Four different bytes in the serial would show a wrong byte order, which a small number such
    // as 5 could hide among its zeros.
    auto r = Request(cmd::kGetOrgList, 0x01020304);
    auto packet = m_encoder.Encode(r.get());
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->uSerialNo, 0x01020304u);
    EXPECT_EQ(packet->uLength, 12u);
    // The fixed clock gives 1000 and a request may wait 30 seconds.
    EXPECT_EQ(packet->llDeadline, 1030);
    EXPECT_EQ(ToHex(packet->pData, 12), "00 00 00 0C 10 00 00 04 01 02 03 04");
}

// Four ways to get no packet. Serial 0 is refused even for a command that needs no arguments, and
// kPushSMState is a known constant but not a request the encoder can build.
TEST_F(EncoderTest, NoPacketForSerialZeroUnknownCommandOrNoRecord)
{
    EXPECT_TRUE(Encode(*Request(cmd::kGetOrgList, 0)).empty());
    EXPECT_TRUE(Encode(*Request(0x10000099)).empty());
    EXPECT_TRUE(Encode(*Request(cmd::kPushSMState)).empty());
    EXPECT_FALSE(m_encoder.Encode(nullptr));
}

// The fixed part is 12 + 8 + 8 + 8 + 32 + 20 = 88 bytes. The optional content and sending time
// follow it as items, each with a 2-byte type and a 4-byte length before its value.
TEST_F(EncoderTest, SendSMIsEightyEightBytesPlusItems)
{
    auto r = Request(cmd::kSendSM);
    r->hasRecord = true;
    r->sm.llOrgId = 1;
    r->sm.llBillOrgId = 2;
    r->sm.lToUserId = 3;
    Set(r->sm.pstrMsId, L"MSG-1");
    Set(r->sm.pstrReceiveMoblieNo, L"13900000000");
    // Empty content adds no item, so the packet expected below ends after the fixed part.
    Set(r->sm.pstrMsgContent, L"");
    const Bytes fixed = Bytes().u64(1).u64(2).u64(3).text("MSG-1", 32).text("13900000000", 20);
    EXPECT_EQ(ToHex(Encode(*r)), ToHex(Packet(0x10000008, 5, fixed).v));

    // Timed sending with an empty time still sends the item, empty.
    r->sm.bEnableFixTime = 1;
    Set(r->sm.pstrFixedTime, L"");
    const auto timed = Encode(*r);
    ASSERT_EQ(timed.size(), 94u);
    // The item starts right behind the 88 fixed bytes: type 0x0028, then length 0. Its 6 header
    // bytes make 88 + 6 = 94.
    EXPECT_EQ(ToHex(timed.data() + 88, 6), "00 28 00 00 00 00");

    // With both items present the content, 0x35, goes before the time, 0x28.
    Set(r->sm.pstrMsgContent, L"你好");
    Set(r->sm.pstrFixedTime, L"2026-12-12 10:00");
    EXPECT_EQ(ToHex(Encode(*r)),
        ToHex(Packet(0x10000008, 5, Bytes(fixed).item(0x35, "你好").item(0x28, "2026-12-12 10:00")).v));

    // The message id and the receiver are mandatory.
    Set(r->sm.pstrMsId, nullptr);
    EXPECT_TRUE(Encode(*r).empty());
    Set(r->sm.pstrMsId, L"1");
    Set(r->sm.pstrReceiveMoblieNo, nullptr);
    EXPECT_TRUE(Encode(*r).empty());
}

// The receivers move from the fixed 20-byte field into item 0x74, which has room for a list.
// lToUserId is filled with 3 on purpose: the expected body goes from the two organisation ids
// straight to the message id, so a user id sent by mistake would show.
TEST_F(EncoderTest, GroupMessageSendsReceiversAsAnItemAndNoUser)
{
    auto r = Request(cmd::kSendGroupSM);
    r->hasRecord = true;
    r->sm.llOrgId = 1;
    r->sm.llBillOrgId = 2;
    r->sm.lToUserId = 3;
    Set(r->sm.pstrMsId, L"G1");
    Set(r->sm.pstrReceiveMoblieNo, L"139,138");
    Set(r->sm.pstrMsgContent, L"hi");
    const auto bytes = Encode(*r);
    EXPECT_EQ(ToHex(bytes),
        ToHex(Packet(0x10000057, 5, Bytes().u64(1).u64(2).text("G1", 32).item(0x74, "139,138").item(0x35, "hi")).v));
}

// The acknowledgements differ in the order of their fields as well as in their choice, so each row
// spells out its whole body. A result code of -1 goes out as the 16-bit value 0xFFFF.
TEST_F(EncoderTest, AcknowledgementLayouts)
{
    struct Case {
        const char* name;
        uint32_t command;
        Bytes body;
    } cases[] = {
        {"SM state: code, id text, server id", cmd::kAckSMState, Bytes().u16(0xFFFF).text("SM9", 32).u64(77)},
        {"temporary SM state: code, server id, id text", cmd::kAckSMTmpState, Bytes().u16(0xFFFF).u64(77).text("SM9", 32)},
        {"reply SM: code, id", cmd::kAckReplySM, Bytes().u16(0xFFFF).u64(123)},
        {"internet message: code, id, id text", cmd::kAckInternetMessage, Bytes().u16(0xFFFF).u64(123).text("SM9", 32)},
        {"immediate notice: id, code, type", cmd::kAckIMNotice, Bytes().u64(123).u16(0xFFFF).u16(4)},
        {"phone change: as the notice", cmd::kAckIMPhoneChange, Bytes().u64(123).u16(0xFFFF).u16(4)},
        {"member change: as the notice", cmd::kAckIMModifyMember, Bytes().u64(123).u16(0xFFFF).u16(4)},
        {"IVR seat phone: code", cmd::kAckIVRSwitchSeatPhone, Bytes().u16(0xFFFF)},
        {"new task: code", cmd::kAckQDNewTask, Bytes().u16(0xFFFF)},
    };
    // Each command gets the same filled request with different numbers in serverId, messageId and
    // messageType. A layout that took the wrong field would then differ from its row.
    for (Case& c : cases) {
        auto r = Request(c.command);
        r->resultCode = -1;
        r->text1 = "SM9";
        r->serverId = 77;
        r->messageId = 123;
        r->messageType = 4;
        EXPECT_EQ(ToHex(Encode(*r)), ToHex(Packet(c.command, 5, c.body).v)) << c.name;
    }
    // 54, 54, 22, 54, 24, 24, 24, 14, 14 bytes.
    EXPECT_EQ(Packet(cmd::kAckSMState, 5, cases[0].body).size(), 54u);
    // 12 bytes of header, 2 of code and 8 of id make 22.
    EXPECT_EQ(Packet(cmd::kAckReplySM, 5, cases[2].body).size(), 22u);
    EXPECT_EQ(Packet(cmd::kAckIMPhoneChange, 5, cases[5].body).size(), 24u);
}

// Sizes count the 12-byte header. Requests with one organisation id take 12 + 8 = 20, a further
// byte makes 21, and a second 64-bit id makes 28. The texts here have two characters, so sizes
// such as 76 and 152 show that short texts are padded to their full field.
TEST_F(EncoderTest, FixedBodySizes)
{
    struct Case {
        uint32_t command;
        size_t size;
    } cases[] = {
        {cmd::kLinkPacket, 12}, {cmd::kLogout, 12}, {cmd::kGetOrgList, 12}, {cmd::kClientInitReady, 12},
        {cmd::kPullSMMaxLength, 12}, {cmd::kGetAreaCode, 12}, {cmd::kGetCurrentOrg, 12},
        {cmd::kGetOrgState, 20}, {cmd::kGetOutPhoneList, 20}, {cmd::kGetOrgBalance, 20}, {cmd::kGetSeatPhoneList, 20},
        {cmd::kGetUserDetail, 20}, {cmd::kGetXRCAccountAndPsw, 20}, {cmd::kSetHideOutPhone, 20},
        {cmd::kPullPhoneOPPermission, 20}, {cmd::kUpdateCurrentOrg, 20}, {cmd::kPullXrcDistributeServer, 20},
        {cmd::kPullXrcDistributeAccountAndPsw, 20}, {cmd::kModifyPassword, 76}, {cmd::kPullMobilePhoneDetail, 23},
        {cmd::kGetConsumelimit, 21}, {cmd::kUpdateUPSMRecvStrategy, 21}, {cmd::kCompleteIVRInfo, 152},
        {cmd::kUpdateAreaCode, 22}, {cmd::kUpdateUPSMRecvMobile, 28}, {cmd::kGetUpdatePermission, 33},
    };
    for (const Case& c : cases) {
        auto r = Request(c.command);
        r->orgId = 0x0102030405060708;
        r->text1 = "t1";
        r->text2 = "t2";
        EXPECT_EQ(Encode(*r).size(), c.size) << std::hex << c.command;
    }
}

TEST_F(EncoderTest, SmallRequestBodies)
{
    // The one-byte value follows the organisation id: 12 + 8 + 1 = 21 bytes.
    auto consume = Request(cmd::kGetConsumelimit);
    consume->orgId = 9;
    consume->smallValue = 0x34;
    EXPECT_EQ(ToHex(Encode(*consume)), ToHex(Packet(cmd::kGetConsumelimit, 5, Bytes().u64(9).u8(0x34)).v));

    // Here the small value comes first, then two texts padded to 10 bytes each: 12 + 1 + 10 + 10 =
    // 33.
    auto update = Request(cmd::kGetUpdatePermission);
    update->smallValue = 1;
    update->text1 = "3.2.1";
    update->text2 = "20261212";
    EXPECT_EQ(ToHex(Encode(*update)),
        ToHex(Packet(cmd::kGetUpdatePermission, 5, Bytes().u8(1).text("3.2.1", 10).text("20261212", 10)).v));

    auto mobile = Request(cmd::kUpdateUPSMRecvMobile);
    mobile->orgId = 9;
    mobile->seatMainKeyId = 10;
    EXPECT_EQ(ToHex(Encode(*mobile)), ToHex(Packet(cmd::kUpdateUPSMRecvMobile, 5, Bytes().u64(9).u64(10)).v));

    // Both passwords are mandatory. With text2 left unset the encoder makes no packet instead of
    // sending an empty field.
    auto password = Request(cmd::kModifyPassword);
    password->text1 = "old";
    EXPECT_TRUE(Encode(*password).empty());
}

// The service type decides whether the two phone numbers are sent. Both are set from the start, so
// the packet for type 1 shows them being left out: 12 + 1 + 8 = 21 bytes.
TEST_F(EncoderTest, BalanceEtcSendsTheNumbersForACallOnly)
{
    auto r = Request(cmd::kPullBalancETC);
    r->hasRecord = true;
    r->balanceEtc.uServiceType = 1;
    r->balanceEtc.llOrgId = 4;
    Set(r->balanceEtc.pstrCallPhoneNo, L"075511");
    Set(r->balanceEtc.pstrCalledPhoneNo, L"13900");
    EXPECT_EQ(ToHex(Encode(*r)), ToHex(Packet(cmd::kPullBalancETC, 5, Bytes().u8(1).u64(4)).v));

    r->balanceEtc.uServiceType = 2;
    EXPECT_EQ(ToHex(Encode(*r)),
        ToHex(Packet(cmd::kPullBalancETC, 5, Bytes().u8(2).u64(4).item(0x45, "075511").item(0x46, "13900")).v));

    // Empty numbers add no items even for type 2, which brings the size back to 21. The sending
    // time of a short message behaves differently and goes out as an empty item.
    Set(r->balanceEtc.pstrCallPhoneNo, L"");
    Set(r->balanceEtc.pstrCalledPhoneNo, L"");
    EXPECT_EQ(Encode(*r).size(), 21u);
}

// Three 64-byte number fields follow the two ids: 12 + 8 + 8 + 3 * 64 = 220. The third is filled
// with zeros when its text is absent, whereas an absent calling number refuses the whole request.
TEST_F(EncoderTest, MaxCallDurationFillsAMissingShowNumberWithZeros)
{
    auto r = Request(cmd::kPullMaxCallDur);
    r->hasRecord = true;
    r->maxCallDur.llUserId = 1;
    r->maxCallDur.llOrgId = 2;
    Set(r->maxCallDur.pstrCallPhoneNo, L"075511");
    Set(r->maxCallDur.pstrCalledPhoneNo, L"139");
    const auto bytes = Encode(*r);
    EXPECT_EQ(ToHex(bytes),
        ToHex(Packet(cmd::kPullMaxCallDur, 5, Bytes().u64(1).u64(2).text("075511", 64).text("139", 64).zeros(64)).v));
    EXPECT_EQ(bytes.size(), 220u);

    Set(r->maxCallDur.pstrCallPhoneNo, nullptr);
    EXPECT_TRUE(Encode(*r).empty());
}

TEST_F(EncoderTest, SeatPhoneRequestsCarryOnePhoneItem)
{
    tagVLAPPhoneNode p {};
    p.llOrgId = 5;
    p.pstrPhoneNumber = W(L"13800000000");
    // The length 98 covers what follows it: 8 for the organisation, 20 for the number, two 64-bit
    // items of 6 + 8 bytes and six one-character items of 6 + 1 bytes, so 8 + 20 + 28 + 42. Fields
    // left at zero are still sent.
    const Bytes item = Bytes()
                           .u16(0x1002)
                           .u32(98)
                           .u64(5)
                           .text("13800000000", 20)
                           .item64(0x01, 0)
                           .item64(0x02, 0)
                           .item(0x22, "0")
                           .item(0x26, "0")
                           .item(0x27, "0")
                           .item(0x50, "0")
                           .item(0x51, "0")
                           .item(0x73, "0");
    for (uint32_t command : {cmd::kSwitchSeatPhone, cmd::kAddSeatPhone, cmd::kModifySeatPhone, cmd::kDelSeatPhone}) {
        auto r = Request(command);
        r->hasRecord = true;
        // The copy gives the request a text of its own. Setting that text to null further down
        // then releases the copy and leaves the literal in p alone.
        r->phone = CopyRecord(p);
        EXPECT_EQ(ToHex(Encode(*r)), ToHex(Packet(command, 5, item).v)) << std::hex << command;
        // A phone the codec refuses is left out: the request goes with its header only.
        Set(r->phone.pstrPhoneNumber, nullptr);
        EXPECT_EQ(Encode(*r).size(), 12u);
    }
}

TEST_F(EncoderTest, UserDetailItemsComeInArrayOrder)
{
    auto r = Request(cmd::kUpdateUserDetail);
    r->hasRecord = true;
    // Without phones, e-mails or IMs: the header and one 0x1001 item.
    const auto alone = Encode(*r);
    ASSERT_GT(alone.size(), 12u);
    EXPECT_EQ(GetU16(alone.data() + 12), 0x1001);
    // The item's length does not count its own 6 bytes of type and length, so header, item header
    // and value together have to fill the packet exactly.
    EXPECT_EQ(12 + 6 + GetU32(alone.data() + 14), alone.size());

    Set(AppendEntry(r->detail.PhoneArray)->pstrPhoneNumber, L"1");
    AppendEntry(r->detail.PhoneArray); // no number: refused by the codec and left out
    AppendEntry(r->detail.EmailArray);
    AppendEntry(r->detail.IMArray);
    AppendEntry(r->detail.IMArray);
    const auto bytes = Encode(*r);
    std::vector<uint16_t> types;
    // Walks the items from behind the header. ItemAt reports where the next one starts. The
    // assertion leaves the loop at a cut item, whose next position could not be relied on.
    for (size_t at = 12; at < bytes.size();) {
        ItemView item = ItemAt(bytes.data(), bytes.size(), at);
        ASSERT_TRUE(item.whole);
        types.push_back(item.type);
        at = item.next;
    }
    // The detail itself comes first, then phones, e-mails and IMs. Two phones were appended but
    // one 0x1002 appears, and the empty e-mail and IM entries are accepted.
    EXPECT_EQ(types, (std::vector<uint16_t> {0x1001, 0x1002, 0x1003, 0x1004, 0x1004}));
}

TEST_F(EncoderTest, SwitchOutPhoneGoesWithTheOrganisationAloneWhenThePhoneIsRefused)
{
    auto r = Request(cmd::kSwitchOutPhone);
    r->hasRecord = true;
    r->orgId = 7;
    // An organisation of -1 makes the codec refuse the phone. The request's own orgId is separate
    // and still goes out, giving 12 + 8 = 20 bytes.
    r->outPhone.llOrgId = -1;
    EXPECT_EQ(ToHex(Encode(*r)), ToHex(Packet(cmd::kSwitchOutPhone, 5, Bytes().u64(7)).v));
    r->outPhone.llOrgId = 7;
    // The accepted phone adds an item of 6 header bytes and 66 bytes of value.
    EXPECT_EQ(Encode(*r).size(), 20u + 6u + 66u);
}

TEST_F(EncoderTest, RequestsNeedingACodecFailWithoutIt)
{
    CTLVCodecAdapter::Instance().ReleaseCodecs();
    auto r = Request(cmd::kAddSeatPhone);
    r->hasRecord = true;
    Set(r->phone.pstrPhoneNumber, L"1");
    // With no codec at all the request fails. A codec that refuses the phone is a different case,
    // in which the header still goes out alone.
    EXPECT_TRUE(Encode(*r).empty());
    // Requests without items do not need one.
    EXPECT_EQ(Encode(*Request(cmd::kGetOrgList)).size(), 12u);
    // The adapter is shared by the whole program, so the codecs are put back for whatever uses it
    // next.
    CTLVCodecAdapter::Instance().RegisterCodecs();
}
