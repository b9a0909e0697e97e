// The item codecs and their registry.
#include "AuthRecords.h"
#include "AuthWire.h"
#include "TLVCodec.h"

#include "wire_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlap;
using authtest::Bytes;
using authtest::ToHex;

namespace {

// Records hold their texts as writable LPWSTR, so literals need the cast. Writing through the
// result is undefined behaviour; the tests only encode such records and call FreeRecord on decoded
// ones.
LPWSTR W(const wchar_t* s)
{
    return const_cast<LPWSTR>(s);
}

// A std::wstring can't be built from null, and "(null)" keeps a text that never arrived distinct
// from one that arrived empty.
std::wstring Str(const wchar_t* s)
{
    return s ? s : L"(null)";
}

// A test packs a record with Encode(), compares the bytes or lists their item types, and may hand
// them to Decode() without the first six. Those six are the item header, a two-byte type and a
// four-byte length, which Encode writes and Decode does not expect.
class CodecTest : public ::testing::Test {
protected:
    // The registry is a process-wide singleton that another test may have emptied, and the results
    // of Codec() are dereferenced unchecked. Registering again keeps the codecs already there.
    void SetUp() override { CTLVCodecAdapter::Instance().RegisterCodecs(); }

    static std::shared_ptr<const CTLVCodecer> Codec(int kind) { return CTLVCodecAdapter::Instance().GetCodec(kind); }

    // Encodes with a codec and returns the buffer's bytes.
    static std::vector<uint8_t> Encode(int kind, const void* record, bool* ok = nullptr)
    {
        CAPByteBuffer b;
        bool r = Codec(kind)->Encode(record, b);
        if (ok)
            *ok = r;
        return std::vector<uint8_t>(b.Data(), b.Data() + b.Length());
    }
    // The item types of a container's value, in order, after `fixed` bytes.
    static std::vector<uint16_t> ItemTypes(const std::vector<uint8_t>& container, size_t fixed)
    {
        std::vector<uint16_t> types;
        // `fixed` is the size of the untagged fields behind the header. For a phone it is 28, an
        // 8-byte id and a 20-byte number, so the walk starts at 34.
        for (size_t at = 6 + fixed; at < container.size();) {
            ItemView item = ItemAt(container.data(), container.size(), at);
            if (!item.whole)
                break;
            types.push_back(item.type);
            at = item.next;
        }
        return types;
    }
};

// The codes are empty, not null, and members left unset are zero, which is where the "0" items in
// the expected bytes come from.
tagVLAPPhoneNode SamplePhone()
{
    tagVLAPPhoneNode p {};
    p.llOrgId = 5;
    p.llUserId = 7;
    p.llMainKeyId = 9;
    p.pstrCountryCode = W(L"");
    p.pstrAreaCode = W(L"");
    p.pstrPhoneNumber = W(L"13800000000");
    p.pstrExtention = W(L"");
    p.pstrShowNumber = W(L"not sent");
    p.nType = 1;
    p.bBind = 1;
    return p;
}

} // namespace

// Empty codes give no items, while numbers are sent even when zero. The length 98 is 28 fixed
// bytes, two 8-byte items of 14 with their headers, and six one-character items of 7.
TEST_F(CodecTest, PhoneNodeWithEmptyCodesEncodesFixedPartAndEightItems)
{
    const tagVLAPPhoneNode p = SamplePhone();
    const Bytes expected = Bytes()
                               .u16(0x1002)
                               .u32(98)
                               .u64(5)
                               .text("13800000000", 20)
                               .item64(0x01, 9)
                               .item64(0x02, 7)
                               .item(0x22, "1")
                               .item(0x26, "1")
                               .item(0x27, "0")
                               .item(0x50, "0")
                               .item(0x51, "0")
                               .item(0x73, "0");
    const auto bytes = Encode(kCodecPhone, &p);
    EXPECT_EQ(ToHex(bytes), ToHex(expected.v));
    EXPECT_EQ(GetU32(bytes.data() + 2), bytes.size() - 6);
}

TEST_F(CodecTest, PhoneNodeCodesAreSentWhenPresentAndReadBack)
{
    tagVLAPPhoneNode p = SamplePhone();
    p.pstrCountryCode = W(L"86");
    p.pstrAreaCode = W(L"0755");
    p.pstrExtention = W(L"801");
    p.bUPSMessageRecver = 1;
    const auto bytes = Encode(kCodecPhone, &p);
    // Codes that are present go ahead of the keys 0x01 and 0x02; the order is checked as well as
    // the presence.
    EXPECT_EQ(ItemTypes(bytes, 28),
        (std::vector<uint16_t> {0x19, 0x20, 0x21, 0x01, 0x02, 0x22, 0x26, 0x27, 0x50, 0x51, 0x73}));

    tagVLAPPhoneNode back {};
    // Decode returns the bytes it consumed, so equality shows that the walk reached the end of the
    // value.
    EXPECT_EQ(Codec(kCodecPhone)->Decode(bytes.data() + 6, bytes.size() - 6, &back), bytes.size() - 6);
    EXPECT_EQ(back.llOrgId, 5);
    EXPECT_EQ(back.llUserId, 7);
    EXPECT_EQ(back.llMainKeyId, 9);
    EXPECT_EQ(Str(back.pstrPhoneNumber), L"13800000000");
    EXPECT_EQ(Str(back.pstrCountryCode), L"86");
    EXPECT_EQ(Str(back.pstrAreaCode), L"0755");
    EXPECT_EQ(Str(back.pstrExtention), L"801");
    EXPECT_EQ(back.pstrShowNumber, nullptr);
    EXPECT_EQ(back.nType, 1);
    EXPECT_EQ(back.bBind, 1);
    EXPECT_EQ(back.bUPSMessageRecver, 1);
    FreeRecord(back);
}

// A null number makes Encode fail, whereas empty codes are merely left out.
TEST_F(CodecTest, PhoneNodeWithoutNumberIsNotEncoded)
{
    tagVLAPPhoneNode p = SamplePhone();
    p.pstrPhoneNumber = nullptr;
    bool ok = true;
    Encode(kCodecPhone, &p, &ok);
    EXPECT_FALSE(ok);
    CAPByteBuffer b;
    EXPECT_FALSE(Codec(kCodecPhone)->Encode(nullptr, b));
}

// A refused record leaves the buffer without even a header. Organisation 0 is accepted, and null
// texts do not stop this codec: they still give 6 header bytes and 66 fixed ones.
TEST_F(CodecTest, OutPhoneRefusesANegativeOrganisation)
{
    tagVLAPOutPhone o {};
    o.llOrgId = -1;
    bool ok = true;
    EXPECT_TRUE(Encode(kCodecOutPhone, &o, &ok).empty());
    EXPECT_FALSE(ok);
    o.llOrgId = 0;
    EXPECT_EQ(Encode(kCodecOutPhone, &o, &ok).size(), 6u + 66u);
    EXPECT_TRUE(ok);
}

// The fixed 66 bytes are four 8-byte ids, a 30-byte number, one byte each for type and binding,
// and two for the status. The area code follows as an item of 6 + 4 bytes.
TEST_F(CodecTest, OutPhoneLayoutAndOneDigitType)
{
    tagVLAPOutPhone o {};
    o.llMainKeyId = 1;
    o.llUserId = 2;
    o.llOrgId = 3;
    o.llBelongServerId = 4;
    o.pstrPhoneNumber = W(L"075512345678");
    o.pstrAreaCode = W(L"0755");
    o.pstrExtention = W(L"9"); // does not travel
    // The type has one byte on the wire, so 12 goes out as its first digit and comes back as 1.
    o.nType = 12;
    o.bBind = 1;
    o.nStatus = 3;
    const Bytes expected = Bytes()
                               .u16(0x1006)
                               .u32(66 + 10)
                               .u64(1)
                               .u64(2)
                               .u64(3)
                               .u64(4)
                               .text("075512345678", 30)
                               .raw("1")
                               .raw("1")
                               .text("3", 2)
                               .item(0x20, "0755");
    const auto bytes = Encode(kCodecOutPhone, &o);
    EXPECT_EQ(ToHex(bytes), ToHex(expected.v));

    tagVLAPOutPhone back {};
    Codec(kCodecOutPhone)->Decode(bytes.data() + 6, bytes.size() - 6, &back);
    EXPECT_EQ(back.nType, 1);
    EXPECT_EQ(back.nStatus, 3);
    EXPECT_EQ(back.llBelongServerId, 4);
    EXPECT_EQ(Str(back.pstrPhoneNumber), L"075512345678");
    EXPECT_EQ(Str(back.pstrAreaCode), L"0755");
    EXPECT_EQ(back.pstrExtention, nullptr);
    FreeRecord(back);
}

// Sending and reading are not mirror images here. The encoders stop after the fixed part, 8 + 2 +
// 50 + 2 = 62 bytes for an e-mail and 60 for an IM, which has no final flag. The decoders also
// take the keys from items, so llMainKeyId is filled on reading but dropped on sending.
TEST_F(CodecTest, EmailAndIMSendTheirFixedPartOnlyAndReadTheirKeys)
{
    tagVLAPEmailNode e {};
    e.llOrgId = 8;
    e.nType = 2;
    e.pstrAccount = W(L"a@b.cn");
    e.bActivation = 1;
    e.llMainKeyId = 77; // not sent
    const auto email = Encode(kCodecEmail, &e);
    EXPECT_EQ(ToHex(email),
        ToHex(Bytes().u16(0x1003).u32(62).u64(8).text("2", 2).text("a@b.cn", 50).text("1", 2).v));

    tagVLAPIMNode m {};
    m.llOrgId = 8;
    // Two digits fill the field and leave no room for a terminating zero, so a reader has to stop
    // by field width.
    m.nType = 11;
    m.pstrAccount = nullptr; // sent as an empty field
    const auto im = Encode(kCodecIM, &m);
    EXPECT_EQ(ToHex(im), ToHex(Bytes().u16(0x1004).u32(60).u64(8).raw("11").zeros(50).v));

    // Coming back, the keys travel as items after the fixed part.
    const Bytes emailValue = Bytes().u64(8).text("2", 2).text("x@y", 50).text("1", 2).item64(0x01, 77).item64(0x02, 5);
    tagVLAPEmailNode eb {};
    EXPECT_EQ(Codec(kCodecEmail)->Decode(emailValue.data(), emailValue.size(), &eb), emailValue.size());
    EXPECT_EQ(eb.llMainKeyId, 77);
    EXPECT_EQ(eb.llUserId, 5);
    EXPECT_EQ(eb.nType, 2);
    EXPECT_EQ(eb.bActivation, 1);
    EXPECT_EQ(Str(eb.pstrAccount), L"x@y");
    FreeRecord(eb);

    const Bytes imValue = Bytes().u64(8).text("11", 2).text("qq123", 50).item64(0x01, 66);
    tagVLAPIMNode mb {};
    Codec(kCodecIM)->Decode(imValue.data(), imValue.size(), &mb);
    EXPECT_EQ(mb.nType, 11);
    EXPECT_EQ(mb.llMainKeyId, 66);
    EXPECT_EQ(Str(mb.pstrAccount), L"qq123");
    FreeRecord(mb);
}

// Item 0x18 carries the title both ways, but Encode takes it from pstrHeadShip and Decode stores
// it in pstrPosition. A decoded record therefore does not hold the title where Encode looks for
// it.
TEST_F(CodecTest, UserDetailSendsTheTitleFromHeadShipAndReadsItIntoPosition)
{
    tagVLAPLADetail d {};
    d.llOrgId = 3;
    d.pstrName = W(L"张三");
    d.pstrHeadShip = W(L"经理");
    d.pstrPosition = W(L"");
    d.pstrRemark = W(L"not sent");
    d.nAge = 30;
    d.llLocation = 755;
    const auto bytes = Encode(kCodecLADetail, &d);
    // Numbers always, texts only when not empty.
    EXPECT_EQ(ItemTypes(bytes, 8),
        (std::vector<uint16_t> {0x03, 0x04, 0x05, 0x18, 0x12, 0x54, 0x55, 0x52, 0x53, 0x14, 0x72}));

    tagVLAPLADetail back {};
    Codec(kCodecLADetail)->Decode(bytes.data() + 6, bytes.size() - 6, &back);
    EXPECT_EQ(back.llOrgId, 3);
    EXPECT_EQ(Str(back.pstrName), L"张三");
    EXPECT_EQ(Str(back.pstrPosition), L"经理");
    EXPECT_EQ(back.pstrHeadShip, nullptr);
    EXPECT_EQ(back.pstrRemark, nullptr);
    EXPECT_EQ(back.nAge, 30);
    EXPECT_EQ(back.llLocation, 755);
    FreeRecord(back);
}

// Numbers come in three shapes: 8-byte binary for the keys, text for the state, which is how "-1"
// keeps its sign, and 4-byte binary for the age.
TEST_F(CodecTest, UserDetailReadsTheServerOnlyItems)
{
    const Bytes value = Bytes()
                            .u64(3)
                            .item64(0x01, 41)
                            .item64(0x02, 42)
                            .item(0x06, "engineer")
                            .item(0x08, "ACME")
                            .item(0x17, "-1")
                            .item(0x14, Bytes().u32(45));
    tagVLAPLADetail d {};
    EXPECT_EQ(Codec(kCodecLADetail)->Decode(value.data(), value.size(), &d), value.size());
    EXPECT_EQ(d.llUserDetailId, 41);
    EXPECT_EQ(d.llUserId, 42);
    EXPECT_EQ(Str(d.pstrProfession), L"engineer");
    EXPECT_EQ(Str(d.pstrCompanyNameAbbreciation), L"ACME");
    EXPECT_EQ(d.nOrgState, -1);
    EXPECT_EQ(d.nAge, 45);
    FreeRecord(d);
}

// The return value is the end of the last field read whole, 8 + 270 = 278, not the 300 bytes
// given. Nothing of the partial field is stored, and the fields after it stay zero.
TEST_F(CodecTest, OrganisationFieldsStopAtTheFirstThatDoesNotFit)
{
    // 300 bytes: the id, the name, and 22 bytes of a short name that needs 96.
    const Bytes cut = Bytes().u64(12).text("总公司", 270).text("abc", 22);
    ASSERT_EQ(cut.size(), 300u);
    tagVLAPOrgDetail o {};
    EXPECT_EQ(Codec(kCodecOrg)->Decode(cut.data(), cut.size(), &o), 278u);
    EXPECT_EQ(o.llOrgId, 12);
    EXPECT_EQ(Str(o.pstrName), L"总公司");
    EXPECT_EQ(o.pstrShortName, nullptr);
    EXPECT_EQ(o.nStatus, 0);
    FreeRecord(o);

    const Bytes whole = Bytes()
                            .u64(12)
                            .text("Org", 270)
                            .text("O", 96)
                            .text("1", 2)
                            .item(0x49, Bytes().u8(1).u8(0x55))
                            .item(0x56, "http://o.cn")
                            .item(0x70, "Road 1");
    // The record is used again after FreeRecord. The fixed part now ends at 376 (8 + 270 + 96 + 2)
    // and the items start there. Item 0x49 holds 1 and 0x55, yet bHasRole is 1, so the second byte
    // has no effect.
    EXPECT_EQ(Codec(kCodecOrg)->Decode(whole.data(), whole.size(), &o), whole.size());
    EXPECT_EQ(Str(o.pstrShortName), L"O");
    EXPECT_EQ(o.nStatus, 1);
    EXPECT_EQ(o.bHasRole, 1);
    EXPECT_EQ(Str(o.pstrWebsite), L"http://o.cn");
    EXPECT_EQ(Str(o.pstrOrgAddress), L"Road 1");
    FreeRecord(o);
}

// Each body is a two-byte result code and then items. The walk moves on by the length in each
// header, so an unknown type or an unusable value costs only that item. A length passing the end
// of the body stops the walk, but what was stored before stays.
TEST_F(CodecTest, ItemWalkEdges)
{
    struct Case {
        const char* name;
        Bytes body;
        short retCode;
        const wchar_t* qzid;
        const wchar_t* regPhone;
        LONGLONG userId;
    } cases[] = {
        {"all four items", Bytes().u16(0).item64(0x02, 99).item(0x33, "Q1").item(0x20, "0755").item(0x48, "138"), 0,
            L"Q1", L"138", 99},
        {"an empty item whose header ends the body is not handed on", Bytes().u16(1).item(0x33, "Q1").item(0x48, ""),
            1, L"Q1", nullptr, 0},
        {"an empty item inside the body sets an empty text", Bytes().u16(1).item(0x48, "").item(0x33, "Q1"), 1, L"Q1",
            L"", 0},
        {"an unknown item between known ones is passed over",
            Bytes().u16(0).item(0x33, "Q1").item(0x77, "??").item(0x48, "139"), 0, L"Q1", L"139", 0},
        {"an item running past the end stops the walk", Bytes().u16(0).item(0x33, "Q1").u16(0x48).u32(50).raw("13"), 0,
            L"Q1", nullptr, 0},
        {"an 8-byte item of 3 bytes is passed over", Bytes().u16(0).item(0x02, "abc").item(0x33, "Q2"), 0, L"Q2",
            nullptr, 0},
        {"only a result code", Bytes().u16(5), 5, nullptr, nullptr, 0},
    };
    for (Case& c : cases) {
        tagVLAPLoginResponse r {};
        Codec(kCodecLogin)->Decode(c.body.data(), c.body.size(), &r);
        EXPECT_EQ(r.nRetCode, c.retCode) << c.name;
        // Str() on both sides compares contents instead of pointers, and an expected null does not
        // match an empty text.
        EXPECT_EQ(Str(r.pstrQZID), Str(c.qzid)) << c.name;
        EXPECT_EQ(Str(r.pstrRegMobilePhone), Str(c.regPhone)) << c.name;
        EXPECT_EQ(r.llUserId, c.userId) << c.name;
        FreeRecord(r);
    }
}

// The cut affects the stored text, not the walk: the next item is found by the full length of 200,
// and all 2 + 206 + 10 = 218 bytes count as consumed.
TEST_F(CodecTest, ValuesLongerThanTheScratchAreaAreCut)
{
    // The login codec keeps 127 bytes of a value.
    const std::string longText(200, 'q');
    const Bytes body = Bytes().u16(0).item(0x33, longText).item(0x20, "0755");
    tagVLAPLoginResponse r {};
    EXPECT_EQ(Codec(kCodecLogin)->Decode(body.data(), body.size(), &r), body.size());
    EXPECT_EQ(Str(r.pstrQZID), std::wstring(127, L'q'));
    EXPECT_EQ(Str(r.pstrAreaCode), L"0755");
    FreeRecord(r);
}

// The sizes follow from the field widths: 50 + 30 + 8 + 1 = 89 for an account, 8 + 32 + 5 + 8 = 53
// for a server.
TEST_F(CodecTest, CallServerRecordsHaveFixedFieldsOnly)
{
    const Bytes account = Bytes().text("acc", 50).text("secret", 30).u64(6).raw("1");
    tagVLAPXrcDistributeAccountDetail a {};
    EXPECT_EQ(Codec(kCodecXrcAccount)->Decode(account.data(), account.size(), &a), 89u);
    EXPECT_EQ(Str(a.pstrAccount), L"acc");
    EXPECT_EQ(Str(a.pstrPassword), L"secret");
    EXPECT_EQ(a.llBelongServerId, 6);
    EXPECT_EQ(a.bDefaultServer, 1);
    FreeRecord(a);

    const Bytes server = Bytes().u64(2).text("10.0.0.1", 32).text("5060", 5).u64(6);
    tagVLAPXrcDistributeIpDetail s {};
    EXPECT_EQ(Codec(kCodecXrcServer)->Decode(server.data(), server.size(), &s), 53u);
    EXPECT_EQ(Str(s.pstrXrcIp), L"10.0.0.1");
    EXPECT_EQ(s.uPort, 5060u);
    EXPECT_EQ(s.llBelongServerId, 6);
    FreeRecord(s);

    // Cut inside the port: the id and address only.
    tagVLAPXrcDistributeIpDetail cut {};
    // 43 bytes include three of the port's five. The digits "506" are not taken for a port: the
    // result falls back to 8 + 32 = 40.
    EXPECT_EQ(Codec(kCodecXrcServer)->Decode(server.data(), 43, &cut), 40u);
    EXPECT_EQ(cut.uPort, 0u);
    FreeRecord(cut);
}

// Item 0x1008 holds a record of its own, 8 + 2 + 3 * 8 = 34 fixed bytes and then items, and fills
// the embedded IMessageDetail. The outer walk resumes behind it, as 0x66 and 0x68 show.
TEST_F(CodecTest, ImmediateMessagesReadTheNestedDetail)
{
    const Bytes detail = Bytes()
                             .u64(1001)
                             .text("3", 2)
                             .u64(7)
                             .u64(8)
                             .u64(9)
                             .item(0x58, "标题")
                             .item(0x59, "内容")
                             .item(0x19, "86")
                             .item(0x71, "ACME");
    const Bytes body = Bytes().item(0x64, "075566").item(0x1008, detail).item64(0x66, 55).item(0x68, "李四");
    tagVLAPIMModifyOrgMemberMessage m {};
    Codec(kCodecIMModifyMember)->Decode(body.data(), body.size(), &m);
    EXPECT_EQ(Str(m.pstrSeatPhone), L"075566");
    EXPECT_EQ(m.llNewDeptId, 55);
    EXPECT_EQ(Str(m.pstrUserName), L"李四");
    EXPECT_EQ(m.IMessageDetail.llMsgId, 1001);
    EXPECT_EQ(m.IMessageDetail.nType, 3);
    EXPECT_EQ(m.IMessageDetail.llUserDetailId, 9);
    EXPECT_EQ(Str(m.IMessageDetail.pstrMsgTitle), L"标题");
    EXPECT_EQ(Str(m.IMessageDetail.pstrInstantMsgContent), L"内容");
    EXPECT_EQ(Str(m.IMessageDetail.pstrCountryType), L"86");
    EXPECT_EQ(Str(m.IMessageDetail.pstrShortName), L"ACME");
    FreeRecord(m);
}

TEST_F(CodecTest, MissingArgumentsAreRefused)
{
    for (int kind = 1; kind <= kCodecKindCount; ++kind) {
        auto codec = Codec(kind);
        ASSERT_TRUE(codec) << kind;
        EXPECT_EQ(codec->Kind(), kind);
        uint8_t value[8] = {};
        // One record type is passed to codecs of every kind. That works only because each call has
        // to return before it stores anything; otherwise it would write through the wrong type.
        tagVLAPLADetail anyRecord {};
        EXPECT_EQ(codec->Decode(nullptr, 8, &anyRecord), 0u) << kind;
        EXPECT_EQ(codec->Decode(value, 8, nullptr), 0u) << kind;
        EXPECT_FALSE(codec->OnItem(0x33, nullptr, 0, &anyRecord)) << kind;
        EXPECT_FALSE(codec->OnItem(0x33, value, 0, nullptr)) << kind;
    }
}

// A plain TEST has no fixture, so it registers the codecs itself. The raw pointers serve to
// compare identity, and the registry keeps the codecs alive meanwhile.
TEST(CodecRegistry, RegisteringTwiceKeepsTheFirstCodecsAndReleaseEmptiesIt)
{
    auto& registry = CTLVCodecAdapter::Instance();
    registry.RegisterCodecs();
    std::vector<const CTLVCodecer*> first;
    for (int kind = 1; kind <= kCodecKindCount; ++kind)
        first.push_back(registry.GetCodec(kind).get());
    registry.RegisterCodecs();
    for (int kind = 1; kind <= kCodecKindCount; ++kind)
        EXPECT_EQ(registry.GetCodec(kind).get(), first[size_t(kind - 1)]) << kind;
    EXPECT_FALSE(registry.GetCodec(0));
    // The 19 is written out, not derived from kCodecKindCount, so registering a nineteenth kind
    // would make this line fail.
    EXPECT_FALSE(registry.GetCodec(19));

    // A codec in use stays alive through a release.
    auto held = registry.GetCodec(kCodecPhone);
    registry.ReleaseCodecs();
    EXPECT_FALSE(registry.GetCodec(kCodecPhone));
    EXPECT_EQ(held->Kind(), kCodecPhone);
    registry.RegisterCodecs();
    EXPECT_TRUE(registry.GetCodec(kCodecPhone));
}
