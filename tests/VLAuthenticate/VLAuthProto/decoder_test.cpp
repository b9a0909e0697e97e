// Answer, push and notice decoders, fed with packets built field by field.
#include "APDecoderAgent.h"
#include "AuthCommand.h"
#include "TLVCodec.h"

#include "wire_bytes.h"

#include <gtest/gtest.h>

using namespace vlap;
using authtest::Bytes;
using authtest::Packet;

namespace {

std::wstring Str(const wchar_t* s)
{
    return s ? s : L"(null)";
}

// A decoded packet that releases its body at the end of the test.
struct Decoded {
    // Has to stay declared before ok: members are initialised in declaration order, and the
    // initialiser of ok already decodes into answer.
    tagAuthAnswer answer;
    bool ok = false;
    // The packet is usually a temporary, gone after the declaration, while the tests read the
    // texts later. The decoded body must therefore own its strings and not point into the packet.
    Decoded(const Bytes& packet) : ok(CAPDecoderAgent::Instance().Decode(packet.data(), packet.size(), answer)) {}
    Decoded(const uint8_t* p, size_t n) : ok(CAPDecoderAgent::Instance().Decode(p, n, answer)) {}
    // Also runs when a failed ASSERT leaves the test early. Each object releases its body once, so
    // a Decoded is built in place and not copied.
    ~Decoded() { CAPDecoderAgent::Instance().ReleaseBody(answer); }
    AuthAnswerBody& body() { return answer.body; }
};

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { CTLVCodecAdapter::Instance().RegisterCodecs(); }
};

// A phone without its item header: organisation 5, the number in 20 bytes, then the main key as an
// item, 42 bytes together. Lists wrap it in an item 0x1002; the push 0x10000037 carries it bare.
Bytes PhoneValue(const std::string& number, LONGLONG mainKey)
{
    return Bytes().u64(5).text(number, 20).item64(0x01, uint64_t(mainKey));
}

// 66 fixed bytes with type 1, not bound, status 2, then the area code. An empty number becomes 30
// zero bytes.
Bytes OutPhoneValue(const std::string& number)
{
    return Bytes().u64(1).u64(2).u64(3).u64(4).text(number, 30).raw("1").raw("0").text("2", 2).item(0x20, "0755");
}

} // namespace

// Twelve bytes are a complete packet, and a missing body is no error. A result code of 0 can thus
// also mean that none was sent.
TEST_F(DecoderTest, HeaderOnlyAnswerHasAZeroBody)
{
    Decoded d(Packet(0x80000016, 42, Bytes()));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.answer.serial, 42u);
    EXPECT_EQ(d.answer.command, 0x80000016u);
    EXPECT_EQ(d.body().clientReadied.nRetCode, 0);
}

// The buffer is one byte short of a header, and a null pointer is refused even with a sufficient
// length. The serial 7 would become 42 if the header were stored before the check.
TEST_F(DecoderTest, FewerThanTwelveBytesAreRefusedAndTheRecordUntouched)
{
    const Bytes p = Packet(0x80000016, 42, Bytes());
    tagAuthAnswer answer;
    answer.serial = 7;
    EXPECT_FALSE(CAPDecoderAgent::Instance().Decode(p.data(), 11, answer));
    EXPECT_FALSE(CAPDecoderAgent::Instance().Decode(nullptr, 12, answer));
    EXPECT_EQ(answer.serial, 7u);
}

// A body may end after the two-byte result code. The texts then stay null and the user id 0, so a
// reader of the record has to expect null texts.
TEST_F(DecoderTest, LoginAnswer)
{
    Decoded shortOne(Packet(0x80000001, 1, Bytes().u16(1)));
    ASSERT_EQ(shortOne.answer.serial, 1u);
    EXPECT_EQ(shortOne.body().login.nRetCode, 1);
    EXPECT_EQ(shortOne.body().login.pstrQZID, nullptr);
    EXPECT_EQ(shortOne.body().login.llUserId, 0);

    Decoded full(Packet(0x80000001, 1,
        Bytes().u16(0).item64(0x02, 10001).item(0x33, "QZ10001").item(0x20, "0755").item(0x48, "13800000000")));
    auto& r = full.body().login;
    EXPECT_EQ(r.llUserId, 10001);
    EXPECT_EQ(Str(r.pstrQZID), L"QZ10001");
    EXPECT_EQ(Str(r.pstrAreaCode), L"0755");
    EXPECT_EQ(Str(r.pstrRegMobilePhone), L"13800000000");
}

// Text "1" gives 1, "-1" gives -1 and other text 2, while a missing, empty or cut-off item leaves
// 0. Nothing is trimmed: "1" and 40 spaces, cut to 31 bytes, is still "1" and 30 spaces, hence 2.
TEST_F(DecoderTest, OrganisationState)
{
    struct Case {
        const char* name;
        Bytes body;
        short state;
    } cases[] = {
        {"1", Bytes().u16(0).item(0x30, "1"), 1},
        {"2", Bytes().u16(0).item(0x30, "2"), 2},
        {"-1", Bytes().u16(0).item(0x30, "-1"), -1},
        {"any other text reads as 2", Bytes().u16(0).item(0x30, "7"), 2},
        {"a long value is cut to 31 bytes before comparing", Bytes().u16(0).item(0x30, "1" + std::string(40, ' ')), 2},
        {"no item", Bytes().u16(0), 0},
        {"an item of another type", Bytes().u16(0).item(0x31, "1"), 0},
        {"an empty item", Bytes().u16(0).item(0x30, ""), 0},
        {"a value running past the body", Bytes().u16(0).u16(0x30).u32(9).raw("1"), 0},
    };
    for (Case& c : cases) {
        Decoded d(Packet(0x80000005, 3, c.body));
        EXPECT_EQ(d.body().orgState.nState, c.state) << c.name;
    }
}

// Each flag depends on its own item's type. An unexpected first item leaves its flag at 0 but is
// stepped over by its length, so the second is still found.
TEST_F(DecoderTest, PhonePermissionReadsTwoItemsInARow)
{
    Decoded d(Packet(0x80000032, 3, Bytes().u16(0).item(0x52, "1").item(0x53, "1")));
    EXPECT_EQ(d.body().phoneOPPermission.bAnswerPhoneFlag, 1);
    EXPECT_EQ(d.body().phoneOPPermission.bExclusivePhoneFlag, 1);

    Decoded other(Packet(0x80000032, 3, Bytes().u16(0).item(0x99, "1").item(0x53, "1")));
    EXPECT_EQ(other.body().phoneOPPermission.bAnswerPhoneFlag, 0);
    EXPECT_EQ(other.body().phoneOPPermission.bExclusivePhoneFlag, 1);
}

// Only items of type 0x1002 with a value become entries, so two of the four items count. The
// entries close up: the phone behind the foreign item is at index 1.
TEST_F(DecoderTest, SeatPhoneListPassesOverOtherItems)
{
    const Bytes body = Bytes()
                           .u16(0)
                           .item(0x1002, PhoneValue("075511", 1))
                           .item(0x1003, Bytes().u64(5).zeros(54))
                           .item(0x1002, PhoneValue("075522", 2))
                           .item(0x1002, Bytes()); // empty: passed over
    Decoded d(Packet(0x80000011, 3, body));
    auto& list = d.body().seatPhoneList.SeatPhoneArray;
    ASSERT_EQ(list.nSize, 2);
    EXPECT_EQ(Str(list.pArray[0].pstrPhoneNumber), L"075511");
    EXPECT_EQ(list.pArray[1].llMainKeyId, 2);
}

// The second header claims 500 bytes where 42 follow. Nothing tells where a next item would begin,
// so the walk ends and keeps the entry already read.
TEST_F(DecoderTest, ListWalkEndsAtAnItemRunningPastTheBody)
{
    Bytes body = Bytes().u16(0).item(0x1002, PhoneValue("075511", 1));
    body.u16(0x1002).u32(500).add(PhoneValue("075522", 2));
    Decoded d(Packet(0x80000011, 3, body));
    EXPECT_EQ(d.body().seatPhoneList.SeatPhoneArray.nSize, 1);
}

// An entry needs its whole fixed part and a number. The third item has 16 of the 66 bytes and is
// dropped, but its header length is right, so the walk goes on and the fourth item lands at index
// 1. With no entry left, the array pointer is null.
TEST_F(DecoderTest, OutPhoneListDropsEntriesWithoutNumber)
{
    Decoded empty(Packet(0x80000006, 3, Bytes().u16(0).item(0x1006, OutPhoneValue(""))));
    EXPECT_EQ(empty.body().outPhoneList.OutPhoneArray.nSize, 0);
    EXPECT_EQ(empty.body().outPhoneList.OutPhoneArray.pArray, nullptr);

    Decoded mixed(Packet(0x80000006, 3,
        Bytes()
            .u16(0)
            .item(0x1006, OutPhoneValue("075512345678"))
            .item(0x1006, OutPhoneValue(""))
            .item(0x1006, Bytes().u64(1).u64(2)) // cut short: did not decode whole
            .item(0x1006, OutPhoneValue("13900000000"))));
    auto& list = mixed.body().outPhoneList.OutPhoneArray;
    ASSERT_EQ(list.nSize, 2);
    EXPECT_EQ(Str(list.pArray[0].pstrPhoneNumber), L"075512345678");
    EXPECT_EQ(Str(list.pArray[0].pstrAreaCode), L"0755");
    EXPECT_EQ(list.pArray[0].nType, 1);
    EXPECT_EQ(list.pArray[0].nStatus, 2);
    EXPECT_EQ(Str(list.pArray[1].pstrPhoneNumber), L"13900000000");
}

// The detail need not be the first item. Phones, e-mails and IMs are items beside it, sorted by
// type into the arrays of LADetail. An empty 0x1002 makes a zeroed entry here, unlike in the seat
// phone list, so code walking PhoneArray has to expect a null number.
TEST_F(DecoderTest, UserDetailWithItsArrays)
{
    const Bytes detail = Bytes().u64(3).item(0x03, "王五").item(0x18, "主管");
    const Bytes body = Bytes()
                           .u16(0)
                           .item(0x7777, "unknown first")
                           .item(0x1001, detail)
                           .item(0x1002, PhoneValue("075511", 1))
                           .item(0x1002, Bytes()) // empty items count here
                           .item(0x1003, Bytes().u64(3).text("1", 2).text("w@x.cn", 50).text("1", 2))
                           .item(0x1004, Bytes().u64(3).text("2", 2).text("qq", 50));
    Decoded d(Packet(0x80000013, 3, body));
    auto& r = d.body().getDetail;
    EXPECT_EQ(r.LADetail.llOrgId, 3);
    EXPECT_EQ(Str(r.LADetail.pstrName), L"王五");
    EXPECT_EQ(Str(r.LADetail.pstrPosition), L"主管");
    ASSERT_EQ(r.LADetail.PhoneArray.nSize, 2);
    EXPECT_EQ(Str(r.LADetail.PhoneArray.pArray[0].pstrPhoneNumber), L"075511");
    EXPECT_EQ(r.LADetail.PhoneArray.pArray[1].pstrPhoneNumber, nullptr);
    ASSERT_EQ(r.LADetail.EmailArray.nSize, 1);
    EXPECT_EQ(Str(r.LADetail.EmailArray.pArray[0].pstrAccount), L"w@x.cn");
    ASSERT_EQ(r.LADetail.IMArray.nSize, 1);
    EXPECT_EQ(r.LADetail.IMArray.pArray[0].nType, 2);
}

TEST_F(DecoderTest, BodyIsReadFromTheBytesHeldNotFromTotalLen)
{
    // TotalLen says 40; the holder has 30 bytes: 18 body bytes.
    const Bytes p = Packet(0x80000022, 3, Bytes().u16(0).u32(70).u32(160).u32(65).u32(500).zeros(10), 40);
    // 30 - 12 leaves 18 bytes, exactly the result code and four 4-byte lengths.
    Decoded d(p.data(), 30);
    auto& r = d.body().smMaxLength;
    EXPECT_EQ(r.nSingleSmsMaxLength, 70);
    EXPECT_EQ(r.nEnglishSmsMaxLength, 160);
    EXPECT_EQ(r.nEnAndChSmsMaxLength, 65);
    EXPECT_EQ(r.nLongSmsMaxLength, 500);

    // A TotalLen larger than what is there, with a body cut inside a field.
    Decoded cut(Packet(0x80000007, 3, Bytes().u16(0).u64(1000).u32(0), 40));
    EXPECT_EQ(cut.body().balance.llBalance, 1000);
    EXPECT_EQ(cut.body().balance.llAdditionalBalance, 0);
}

// The one-byte service type puts llBalance at offset 3, so a struct with natural alignment would
// not match these bytes. Distinct numbers reveal a shift by one field, and -5 a lost sign. The
// fixed part ends at 44, where the items start.
TEST_F(DecoderTest, BalanceEtcHasAnEightByteValueAtAnOddOffset)
{
    const Bytes body = Bytes()
                           .u16(0)
                           .u8(2)
                           .u64(uint64_t(-5))
                           .u64(6)
                           .u64(7)
                           .u8(1)
                           .u64(8)
                           .u64(9)
                           .item(0x45, "075511")
                           .item(0x46, "139");
    Decoded d(Packet(0x80000026, 3, body));
    auto& r = d.body().balanceEtc;
    EXPECT_EQ(r.nServiceType, 2);
    EXPECT_EQ(r.llBalance, -5);
    EXPECT_EQ(r.llPrice, 7);
    EXPECT_EQ(r.bIsLimit, 1);
    EXPECT_EQ(r.llConsumeed, 9);
    EXPECT_EQ(Str(r.pstrCallPhoneNo), L"075511");
    EXPECT_EQ(Str(r.pstrCalledPhoneNo), L"139");
}

// The sum is 2 + 2 * 8 + 2 * 64 + 4 * 8 + 1 + 2 * 8. llMaxCallDur is at offset 146, and the flag
// at 178 pushes the last two values to the odd offsets 179 and 187.
TEST_F(DecoderTest, MaxCallDurationIsOneHundredNinetyFiveBytes)
{
    const Bytes body = Bytes()
                           .u16(0)
                           .u64(1)
                           .u64(2)
                           .text("075511", 64)
                           .text("139", 64)
                           .u64(3600)
                           .u64(4)
                           .u64(5)
                           .u64(6)
                           .u8(1)
                           .u64(7)
                           .u64(8);
    ASSERT_EQ(body.size(), 195u);
    Decoded d(Packet(0x80000027, 3, body));
    auto& r = d.body().maxCallDur;
    EXPECT_EQ(r.llMaxCallDur, 3600);
    EXPECT_EQ(r.bIsLimit, 1);
    EXPECT_EQ(r.llConsumeed, 8);
    EXPECT_EQ(Str(r.pstrCalledPhoneNo), L"139");
}

TEST_F(DecoderTest, CallServerAccountAndPassword)
{
    Decoded both(Packet(0x80000017, 3, Bytes().u16(0).item(0x31, "acc").item(0x32, "pw")));
    EXPECT_EQ(Str(both.body().xrcAccountAndPsw.pstrAccount), L"acc");
    EXPECT_EQ(Str(both.body().xrcAccountAndPsw.pstrPassword), L"pw");

    // Without the account item the password is looked for at offset 8.
    Decoded noAccount(Packet(0x80000017, 3, Bytes().u16(0).item(0x31, "").item(0x32, "pw")));
    EXPECT_EQ(noAccount.body().xrcAccountAndPsw.pstrAccount, nullptr);
    EXPECT_EQ(Str(noAccount.body().xrcAccountAndPsw.pstrPassword), L"pw");
}

// Each entry is bounded by its own item length. The first organisation ends with its 376 fixed
// bytes; the second has an item 0x49 inside its value, which belongs to that entry and not to the
// list.
TEST_F(DecoderTest, ListsOfOrganisationsAndCallServers)
{
    Decoded orgs(Packet(0x80000004, 3,
        Bytes().u16(0).item(0x1005, Bytes().u64(11).text("A", 270).text("a", 96).text("1", 2)).item(0x1005,
            Bytes().u64(12).text("B", 270).text("b", 96).text("2", 2).item(0x49, Bytes().u8(1)))));
    auto& o = orgs.body().orgList.OrgArray;
    ASSERT_EQ(o.nSize, 2);
    EXPECT_EQ(o.pArray[1].llOrgId, 12);
    EXPECT_EQ(o.pArray[1].bHasRole, 1);

    Decoded ips(Packet(0x80000047, 3,
        Bytes().u16(0).item(0x1010, Bytes().u64(1).text("10.0.0.1", 32).text("5060", 5).u64(9))));
    ASSERT_EQ(ips.body().xrcIp.XrcIPArray.nSize, 1);
    EXPECT_EQ(ips.body().xrcIp.XrcIPArray.pArray[0].uPort, 5060u);

    Decoded accounts(Packet(0x80000048, 3,
        Bytes().u16(0).item(0x1009, Bytes().text("a1", 50).text("p1", 30).u64(9).raw("1")).item(0x1009,
            Bytes().text("a2", 50).text("p2", 30).u64(9).raw("0"))));
    ASSERT_EQ(accounts.body().xrcAccount.XrcAccountArray.nSize, 2);
    EXPECT_EQ(Str(accounts.body().xrcAccount.XrcAccountArray.pArray[1].pstrAccount), L"a2");
    EXPECT_EQ(accounts.body().xrcAccount.XrcAccountArray.pArray[0].bDefaultServer, 1);
}

// The answers differ in nesting: the mobile detail is a record with its own items inside 0x1007,
// the next three have items directly behind the result code, and the last has a bare 8-byte id
// with no item header.
TEST_F(DecoderTest, SingleItemAnswers)
{
    Decoded mobile(Packet(0x80000023, 3,
        Bytes().u16(0).item(0x1007, Bytes().u64(1380000).item(0x37, "广东").item(0x38, "深圳"))));
    EXPECT_EQ(mobile.body().mobileDetail.MobileDetail.llMobilePrex, 1380000);
    EXPECT_EQ(Str(mobile.body().mobileDetail.MobileDetail.pstrCityName), L"深圳");

    Decoded added(Packet(0x80000015, 3, Bytes().u16(0).item64(0x69, 31337)));
    EXPECT_EQ(added.body().addSeatPhone.llUserPhoneId, 31337);

    Decoded sent(Packet(0x80000008, 3, Bytes().u16(0).item(0x34, "2026-12-12").item(0x41, "bad")));
    EXPECT_EQ(Str(sent.body().sendSM.pstrSendTime), L"2026-12-12");
    EXPECT_EQ(Str(sent.body().sendSM.pstrIllegalStr), L"bad");

    Decoded area(Packet(0x80000043, 3, Bytes().u16(0).item(0x20, "010").item(0x33, "QZ")));
    EXPECT_EQ(Str(area.body().pullAreaCode.pstrAreaCode), L"010");
    EXPECT_EQ(Str(area.body().pullAreaCode.pstrQZID), L"QZ");

    Decoded org(Packet(0x80000045, 3, Bytes().u16(0).u64(77)));
    EXPECT_EQ(org.body().pullLastOrg.llOrgId, 77);
}

// These bodies have no result code in front; their first field or item is at offset 0.
TEST_F(DecoderTest, PushesAndNotices)
{
    // The state is two bytes of text, and "3x" reads as 3 because the number ends at the first
    // character that is not a digit. The phone number fills its 11 bytes without a terminating
    // zero, so item 0x29 is found by field width.
    Decoded state(Packet(0x10000009, 0,
        Bytes().text("SM1", 32).raw("3x").u64(88).text("13900000000", 11).item(0x29, "DELIVRD")));
    EXPECT_EQ(Str(state.body().smState.pstrSMessageId), L"SM1");
    EXPECT_EQ(state.body().smState.nState, 3);
    EXPECT_EQ(state.body().smState.lSmsServerId, 88);
    EXPECT_EQ(Str(state.body().smState.pstrReport), L"DELIVRD");

    Decoded reply(Packet(0x10000010, 0,
        Bytes().u64(5).text("139", 20).text("10:00", 20).u64(6).u64(7).item(0x36, "回复")));
    EXPECT_EQ(reply.body().upsm.llBillOrgId, 7);
    EXPECT_EQ(Str(reply.body().upsm.pstrMsgContent), L"回复");

    Decoded tmp(Packet(0x10000058, 0, Bytes().text("-1", 2).text("SM2", 32).u64(9).text("139", 11)));
    EXPECT_EQ(tmp.body().smTmpState.nState, -1);
    EXPECT_EQ(tmp.body().smTmpState.lSmsServerId, 9);

    Decoded internet(Packet(0x10000059, 0,
        Bytes().u64(1).u64(2).u64(3).u64(4).text("SM3", 32).text("139", 20).item(0x35, "content")));
    EXPECT_EQ(internet.body().internetMessage.fromUserId, 3);
    EXPECT_EQ(Str(internet.body().internetMessage.pstrMsgContent), L"content");

    Decoded sync(Packet(0x10000060, 0, Bytes().u32(2).u64(8).u8(1)));
    EXPECT_EQ(sync.body().operSynMsg.nMessageType, 2);
    EXPECT_EQ(sync.body().operSynMsg.bResend, 1);

    Decoded task(Packet(0x10000069, 0, Bytes().u64(8).u64(9)));
    EXPECT_EQ(task.body().qdNewTask.llUserId, 9);

    Decoded offline(Packet(0x20000001, 0, Bytes().item(0x33, "QZ10001")));
    EXPECT_EQ(Str(offline.body().forceOffLine.pstrQZID), L"QZ10001");

    Decoded ivr(Packet(0x10000037, 0, PhoneValue("075599", 4)));
    EXPECT_EQ(Str(ivr.body().ivrSwitchSeatPhone.SeatPhone.pstrPhoneNumber), L"075599");
    EXPECT_EQ(ivr.body().ivrSwitchSeatPhone.SeatPhone.llMainKeyId, 4);

    // The organisation is the second of the three ids behind the type, hence 3; distinct numbers
    // keep a swap from passing.
    const Bytes detail = Bytes().u64(1).text("1", 2).u64(2).u64(3).u64(4).item(0x58, "T");
    Decoded notice(Packet(0x10000029, 0, Bytes().item(0x57, "http://v").item(0x1008, detail).item(0x60, "now")));
    EXPECT_EQ(Str(notice.body().imNotice.pstrViewUrl), L"http://v");
    EXPECT_EQ(Str(notice.body().imNotice.IMessageDetail.pstrMsgTitle), L"T");
    EXPECT_EQ(notice.body().imNotice.IMessageDetail.llOrgId, 3);
}

// Decode returns true for a command it does not know: ok says that the header was readable, not
// that the body was understood. The code 5 in the packet is not stored.
TEST_F(DecoderTest, UnknownCommandsAndMissingCodecsLeaveTheBodyZero)
{
    Decoded unknown(Packet(0x80000099, 3, Bytes().u16(5)));
    EXPECT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.body().head.nRetCode, 0);

    CTLVCodecAdapter::Instance().ReleaseCodecs();
    {
        // Not even the result code is read when the codec is missing.
        Decoded login(Packet(0x80000001, 3, Bytes().u16(5).item(0x33, "Q")));
        EXPECT_EQ(login.body().login.nRetCode, 0);
        EXPECT_EQ(login.body().login.pstrQZID, nullptr);
        // A list decoder also gives up before the result code, so the 0 here does not mean that
        // the peer reported 0.
        Decoded list(Packet(0x80000011, 3, Bytes().u16(5).item(0x1002, PhoneValue("1", 1))));
        EXPECT_EQ(list.body().seatPhoneList.nRetCode, 0);
        // Fixed bodies need no codec.
        Decoded balance(Packet(0x80000007, 3, Bytes().u16(5).u64(1).u64(2)));
        EXPECT_EQ(balance.body().balance.nRetCode, 5);
    }
    // The block has closed, so its bodies were released while the registry was empty; ReleaseBody
    // has to work without codecs. Registering again restores the shared registry for later tests.
    CTLVCodecAdapter::Instance().RegisterCodecs();
}
