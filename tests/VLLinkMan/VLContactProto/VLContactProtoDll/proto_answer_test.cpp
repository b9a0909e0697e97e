// Answers and pushes: what each command hands to OnResponse, and packets that lie.
#include "common/contact_proto_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace vltest;
using Kind = Recorder::Kind;

// Adds nothing to ProtoTest but a suite name. The packets built here are a 12-byte header (length,
// command, sequence) followed by items of a 2-byte number, a 4-byte length and the value. A direct
// answer starts its payload with a 4-byte result, while a page packet goes straight to its items.
class ProtoAnswerTest : public ProtoTest {};

TEST_F(ProtoAnswerTest, AnErrorResultIsOneResponseWithNothingDecoded)
{
    // Result 2 is a failure, so the well-formed group behind it must not be decoded. Results 0 and
    // 1 both let decoding go on, as the organisation test shows with 1.
    const auto& r = Answer(Kind::Groups,
        Packet(0x81000205, 9, U32(2) + Head(4257) + Tlv(2, "朋友") + TlvU32(39, 31)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sequence, 9);
    EXPECT_EQ(r[0].result, 2);
    EXPECT_EQ(r[0].dataType, VT_EMPTY);
    EXPECT_EQ(r[0].extraType, VT_EMPTY);
    EXPECT_TRUE(FakeLogFile::Logged(L"命令请求0x81000205请求失败, 返回码错误码0x2"));
    EXPECT_EQ(FakeLogFile::LoggedModule(), 7);
}

TEST_F(ProtoAnswerTest, PrivateGroupsLeaveTheBlacklistOut)
{
    // Each Head(4257) or Head(4258) opens a new group, and the items after it fill that group
    // until the next head. The second group, named 黑名单 (blacklist), is the one that must be
    // missing from the result. Item 77 is unknown and is skipped without disturbing the items
    // around it.
    const auto& r = Answer(Kind::Groups,
        Packet(0x81000205, 3,
            U32(0) + Head(4257, 99) + Tlv(2, "朋友") + TlvU32(39, 31) + TlvByte(41, 1) + TlvByte(54, 2) +
                Tlv(40, "2024-01-01") + Tlv(85, "2024-02-02") + Tlv(77, "unknown") + Head(4257) +
                Tlv(2, "黑名单") + TlvU32(39, 32) + Head(4258) + Tlv(2, "同学") + TlvU32(39, 33)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].result, 0);
    EXPECT_EQ(r[0].dataType, VT_BYREF);
    ASSERT_EQ(r[0].groups.size(), 2u);
    const ProtoGroupRecord& g = r[0].groups[0];
    EXPECT_EQ(Field(g.name), "朋友");
    EXPECT_EQ(g.groupId, 31u);
    EXPECT_EQ(g.publicFlag, 1);
    EXPECT_EQ(g.groupType, 2);
    EXPECT_EQ(Field(g.lastUpdate), "2024-01-01");
    EXPECT_EQ(Field(g.delContactTime), "2024-02-02");
    // No item in the packet supplies an order, so the field keeps its zero.
    EXPECT_EQ(g.order, 0);
    // The third group moves up to index 1: a dropped record leaves no empty place in the list.
    EXPECT_EQ(Field(r[0].groups[1].name), "同学");
}

TEST_F(ProtoAnswerTest, DisabledOrganisationsAreDroppedAndLogged)
{
    // Item 517 decides: "Y" drops the record, while "N", "n" and no item at all keep it, so three
    // of the four organisations remain. The result word is 1 here, and the list is decoded all the
    // same.
    const auto& r = Answer(Kind::Orgs,
        Packet(0x81000213, 4,
            U32(1) + Head(4259) + Tlv(2, "维尔莫") + Tlv(86, "7") + Tlv(87, "70") + Tlv(21, "维") + Tlv(517, "N") +
                TlvByte(41, 1) + Head(4259) + Tlv(2, "停用") + Tlv(86, "8") + Tlv(517, "Y") + Head(4259) +
                Tlv(2, "小写") + Tlv(86, "9") + Tlv(517, "n") + Head(4259) + Tlv(2, "没有517") + Tlv(86, "10")));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].result, 1);
    ASSERT_EQ(r[0].orgs.size(), 3u);
    EXPECT_EQ(Field(r[0].orgs[0].name), "维尔莫");
    EXPECT_EQ(Field(r[0].orgs[0].orgId), "7");
    EXPECT_EQ(Field(r[0].orgs[0].rootGroupId), "70");
    EXPECT_EQ(Field(r[0].orgs[0].shortName), "维");
    EXPECT_EQ(r[0].orgs[0].publicFlag, 1);
    // The field has the opposite sense to the item: "N" in item 517 gives enabled 1.
    EXPECT_EQ(r[0].orgs[0].enabled, 1);
    EXPECT_EQ(Field(r[0].orgs[1].orgId), "9");
    EXPECT_EQ(Field(r[0].orgs[2].orgId), "10");
    EXPECT_TRUE(FakeLogFile::Logged(L"组织“停用”被禁用过滤掉，组织ID = 8"));
}

TEST_F(ProtoAnswerTest, ADepartmentWithItem41IsPublicWhateverItHolds)
{
    // Item 41 is sent with the value 0 and still makes the first department public; its presence
    // counts, not its value. The ids in items 87, 97 and 86 are texts, while the order in item 57
    // is a number.
    const auto& r = Answer(Kind::Depts,
        Packet(0x81000214, 5,
            U32(0) + Head(4257) + Tlv(2, "研发") + Tlv(87, "52") + Tlv(97, "50") + Tlv(86, "7") + TlvU32(57, 3) +
                TlvByte(41, 0) + Head(4257) + Tlv(2, "销售") + Tlv(87, "53")));
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].depts.size(), 2u);
    const ProtoDeptRecord& d = r[0].depts[0];
    EXPECT_EQ(Field(d.name), "研发");
    EXPECT_EQ(Field(d.deptId), "52");
    EXPECT_EQ(Field(d.parentId), "50");
    EXPECT_EQ(Field(d.orgId), "7");
    EXPECT_EQ(d.order, 3u);
    EXPECT_EQ(d.publicFlag, 1);
    // The second department has no item 41, which is what leaves it not public.
    EXPECT_EQ(r[0].depts[1].publicFlag, 0);
}

TEST_F(ProtoAnswerTest, IdListsTakeEveryItem37)
{
    // Both commands deliver the same plain id list. The text item and the record head between the
    // two ids must not end the collecting, and the four different bytes of 0x01020304 would reveal
    // a wrong byte order.
    for (uint32_t command : {0x81000210u, 0x81000215u}) {
        const auto& r = Answer(Kind::Ids,
            Packet(command, 6, U32(0) + TlvU32(37, 1) + Tlv(2, "x") + Head(4257) + TlvU32(37, 0x01020304)));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].ids, (ProtoIdList {1, 0x01020304}));
    }
}

TEST_F(ProtoAnswerTest, AddResultsAndTextAnswers)
{
    const std::string stamp(30, '9');
    auto r = Answer(Kind::Added, Packet(0x81000202, 7, U32(0) + TlvU32(39, 42) + Tlv(40, stamp)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dataType, VT_BYREF);
    EXPECT_EQ(r[0].added.newId, 42u);
    // The 30-byte stamp is cut to the 24 characters its field keeps.
    EXPECT_EQ(Field(r[0].added.text), std::string(24, '9'));

    // The value is four bytes long, just like an id, so it is the item number alone that keeps it
    // out of newId.
    r = Answer(Kind::Added, Packet(0x81000206, 8, U32(1) + Tlv(2, Bytes {0, 0, 0, 5})));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].added.newId, 0u); // only 37, 39 and 57 carry the new id

    r = Answer(Kind::Text, Packet(0x81000204, 9, U32(0) + Tlv(40, "2024")));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dataType, vl::contactproto::kVtLpstr);
    EXPECT_EQ(r[0].text, "2024");
    // Without item 40 there is still one response, carrying an empty text, so the caller's request
    // is answered in either case.
    r = Answer(Kind::Text, Packet(0x81000209, 10, U32(0)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "");

    // These answers carry nothing but their result, which reaches the callback unchanged, here 1,
    // with no data beside it.
    for (uint32_t command : {0x81000203u, 0x81000207u, 0x81000101u, 0x81000102u, 0x81000201u}) {
        r = Answer(Kind::None, Packet(command, 11, U32(1)));
        ASSERT_EQ(r.size(), 1u) << std::hex << command;
        EXPECT_EQ(r[0].result, 1);
        EXPECT_EQ(r[0].dataType, VT_EMPTY);
    }
    // Ignored: the unpaged private list's answer, unknown commands, 0x11000003.
    for (uint32_t command : {0x81000211u, 0x81000999u, 0x11000003u})
        EXPECT_TRUE(Answer(Kind::None, Packet(command, 12, U32(0))).empty()) << std::hex << command;
}

// The items of one contact, to be put after a Head(4260) that opens the record. Heads 4116, 4117
// and 4118 open a phone, an e-mail and an IM entry. Nothing marks where an entry ends: items 39,
// 57 and the rest after the last head belong to the contact again, so the order of the items
// matters here.
Bytes PrivateRecord(uint32_t id, const char* name)
{
    return Tlv(2, name) + TlvU32(37, id) + TlvByte(3, 1) + Tlv(7, "1980-05-17T08:30:00") + Tlv(17, "1099") +
        Head(4116) + Tlv(69, "0") + Tlv(72, "138") + Head(4116) + Tlv(72, "139") + Tlv(73, "8") + Head(4117) +
        Tlv(69, "1") + Tlv(80, "a@b.cn") + Head(4118) + Tlv(81, "qq") + TlvU32(39, 31) + TlvU32(57, 4) +
        Tlv(83, "备注") + TlvByte(41, 1) + Tlv(40, "2024-05-01");
}

TEST_F(ProtoAnswerTest, PagedPrivateContacts)
{
    // The answer stores its result and time stamp and calls nothing.
    EXPECT_TRUE(Answer(Kind::None, Packet(0x81000212, 20, U32(0) + Tlv(65, "2024-05-01 10:00:00"))).empty());

    // A page without item 99 is not the last one. It carries no result word, so the result 0
    // checked below is the one the 0x81000212 answer stored beforehand.
    auto r = Answer(Kind::Contacts,
        Packet(0x80000212, 20,
            TlvU32(100, 1) + Head(4260) + PrivateRecord(21, "张三") + Head(4260) + PrivateRecord(22, "李四")));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sequence, 20);
    EXPECT_EQ(r[0].result, 0);
    EXPECT_EQ(r[0].extraType, VT_EMPTY); // not the last page
    ASSERT_EQ(r[0].contacts.size(), 2u);
    const ProtoContactRecord& c = r[0].contacts[0];
    EXPECT_EQ(Field(c.name), "张三");
    EXPECT_EQ(c.contactId, 21u);
    EXPECT_EQ(c.sex, 1);
    EXPECT_EQ(Field(c.birthday), "1980-05-17T08:30:00");
    EXPECT_EQ(Field(c.tradeCode), "1099");
    ASSERT_EQ(c.phones.size(), 2u);
    EXPECT_EQ(Field(c.phones[0].type), "0");
    EXPECT_EQ(Field(c.phones[0].number), "138");
    EXPECT_EQ(Field(c.phones[1].number), "139");
    // Item 73 came after the second Head(4116), so the extension belongs to the second phone and
    // not to the first.
    EXPECT_EQ(Field(c.phones[1].extension), "8");
    ASSERT_EQ(c.emails.size(), 1u);
    EXPECT_EQ(Field(c.emails[0].address), "a@b.cn");
    ASSERT_EQ(c.ims.size(), 1u);
    EXPECT_EQ(Field(c.ims[0].account), "qq");
    EXPECT_EQ(c.groupId, 31u);
    EXPECT_EQ(c.order, 4u);
    EXPECT_EQ(c.remark, "备注");
    EXPECT_EQ(c.publicFlag, 1);
    EXPECT_EQ(Field(c.lastUpdate), "2024-05-01");
    EXPECT_EQ(Field(r[0].contacts[1].name), "李四");

    // Item 99 marks the last page, and only now is the stored time stamp handed over as the extra
    // value. The page holds just its own contact: the two from the page before are not repeated,
    // so the receiver has to gather the pages itself.
    r = Answer(Kind::Contacts, Packet(0x80000212, 20, TlvByte(99, 1) + Head(4260) + PrivateRecord(23, "王五")));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].extraType, vl::contactproto::kVtLpstr);
    EXPECT_EQ(r[0].extra, "2024-05-01 10:00:00");
    ASSERT_EQ(r[0].contacts.size(), 1u);

    // An answer without a time stamp keeps the last one; its result is what the pages carry.
    EXPECT_TRUE(Answer(Kind::None, Packet(0x81000212, 21, U32(1))).empty());
    // A record head with no items behind it gives no contact, yet the page is still delivered,
    // because the receiver needs it to learn that the list has ended.
    r = Answer(Kind::Contacts, Packet(0x80000212, 21, TlvByte(99, 1) + Head(4260)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].result, 1);
    EXPECT_EQ(r[0].extra, "2024-05-01 10:00:00");
    EXPECT_TRUE(r[0].contacts.empty());
}

TEST_F(ProtoAnswerTest, PagedOrganisationContacts)
{
    // Organisation contacts follow the same two steps under their own commands. This answer has to
    // come first, since the page below takes its result and the stamp T1 from it.
    Answer(Kind::None, Packet(0x81000217, 30, U32(0) + Tlv(65, "T1")));
    const auto& r = Answer(Kind::OrgContacts,
        Packet(0x80000217, 30,
            TlvByte(99, 1) + TlvU32(525, 2) + Head(4261) + Tlv(2, "赵六") + TlvU32(37, 41) + Tlv(97, "52") +
                Tlv(86, "7") + Tlv(513, "1001") + TlvByte(67, 3) + Head(4116) + Tlv(69, "6") + Tlv(72, "8001") +
                TlvByte(41, 1)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].extra, "T1");
    ASSERT_EQ(r[0].orgContacts.size(), 1u);
    const ProtoOrgContactRecord& c = r[0].orgContacts[0];
    EXPECT_EQ(c.contactId, 41u);
    EXPECT_EQ(Field(c.deptId), "52");
    // Item 86 arrives as the text "7" and is kept as a number here, unlike the department id,
    // which stays a text.
    EXPECT_EQ(c.orgId, 7);
    EXPECT_EQ(Field(c.mapUserId), "1001");
    EXPECT_EQ(c.status, 3);
    // Item 41 follows the phone's items in the packet but still lands on the contact.
    EXPECT_EQ(c.publicFlag, 1);
    ASSERT_EQ(c.phones.size(), 1u);
    EXPECT_EQ(Field(c.phones[0].type), "6");
}

TEST_F(ProtoAnswerTest, ValuesAreCutToTheirFields)
{
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += "张"; // 120 bytes
    const auto& r = Answer(Kind::Contacts,
        Packet(0x80000212, 31,
            TlvByte(99, 0) + Head(4260) + Tlv(2, longName) + Tlv(7, std::string(40, '1')) +
                Tlv(83, std::string(1500, 'r')) + Head(4116) + Tlv(72, std::string(50, '5'))));
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].contacts.size(), 1u);
    const ProtoContactRecord& c = r[0].contacts[0];
    EXPECT_EQ(Field(c.name), longName.substr(0, 90)); // 91 bytes fit; whole characters only
    // Plain ASCII is cut at the byte limit itself: 40 bytes to 24 here, the 1500-byte remark to
    // 999 and the 50-digit number to 19.
    EXPECT_EQ(Field(c.birthday), std::string(24, '1'));
    EXPECT_EQ(c.remark.size(), 999u);
    EXPECT_EQ(Field(c.phones[0].number), std::string(19, '5'));
}

TEST_F(ProtoAnswerTest, PacketsThatLieAboutTheirLengthsAreRefused)
{
    // The packet is 12 + 4 + 10 + 10 = 36 bytes long. Byte 3 is the low byte of the big-endian
    // length, so the changes below alter only the claimed length: to 37, then to 8.
    const Bytes good = Packet(0x81000215, 40, U32(0) + TlvU32(37, 1) + TlvU32(37, 2));

    // The header claims more than arrived.
    Bytes longer = good;
    longer[3] += 1;
    EXPECT_TRUE(Answer(Kind::Ids, longer).empty());
    // The header claims less than 12.
    Bytes tiny = good;
    tiny[3] = 8;
    EXPECT_TRUE(Answer(Kind::Ids, tiny).empty());
    // Extra bytes after the packet are not read.
    auto r = Answer(Kind::Ids, good + TlvU32(37, 3));
    ASSERT_EQ(r.size(), 1u);
    // The header's 36 bytes end before the third id, so it is not taken into the list.
    EXPECT_EQ(r[0].ids, (ProtoIdList {1, 2}));
    // A VARIANT of another type is not a buffer.
    m_events.responses.clear();
    // The bytes are those of the good packet, so the VARIANT type alone must cause the refusal.
    FakeR5ABCom::Deliver(good, -1, VT_BYREF | VT_UI1);
    EXPECT_TRUE(m_events.responses.empty());
    // The delivered length counts, not the vector's.
    FakeR5ABCom::Deliver(good, 20);
    EXPECT_TRUE(m_events.responses.empty());

    // An item running past the end: what came before it is kept, the cut record is not.
    Bytes cut = Packet(0x81000205, 41,
        U32(0) + Head(4257) + Tlv(2, "a") + TlvU32(39, 1) + Head(4257) + Tlv(2, "b") + Hex("0027 00000010 0000"));
    // The last item is number 39 with a claimed length of 16 and only 2 bytes left. Group a was
    // complete before it and is delivered; group b already had its name but is dropped, because
    // its record was never finished.
    r = Answer(Kind::Groups, cut);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].groups.size(), 1u);
    EXPECT_EQ(Field(r[0].groups[0].name), "a");
    EXPECT_TRUE(FakeLogFile::Logged(L"数据项长度超出包尾"));

    // An answer too short for its result word.
    EXPECT_TRUE(Answer(Kind::Ids, Packet(0x81000215, 42, Hex("0000"))).empty());
}

TEST_F(ProtoAnswerTest, EveryCutOfEveryPacketIsSafe)
{
    const Bytes packets[] = {
        Packet(0x81000205, 1, U32(0) + Head(4257) + Tlv(2, "朋友") + TlvU32(39, 31) + TlvByte(41, 1)),
        Packet(0x81000213, 2, U32(0) + Head(4259) + Tlv(2, "维") + Tlv(86, "7") + Tlv(517, "Y") + Head(4259)),
        Packet(0x81000214, 3, U32(0) + Head(4257) + Tlv(2, "研发") + TlvU32(57, 3) + TlvByte(41, 0)),
        Packet(0x81000202, 4, U32(0) + TlvU32(39, 42) + Tlv(40, "t")),
        Packet(0x81000212, 5, U32(0) + Tlv(65, "stamp")),
        Packet(0x80000212, 5, TlvByte(99, 1) + Head(4260) + PrivateRecord(21, "张三")),
        Packet(0x80000217, 6, TlvByte(99, 1) + Head(4261) + Tlv(2, "x") + Tlv(86, "7") + Head(4116) + Tlv(72, "1")),
    };
    for (const Bytes& whole : packets) {
        // Runs from no bytes at all up to the whole packet, so a cut falls inside every header
        // field, item number, length and value.
        for (size_t size = 0; size <= whole.size(); ++size) {
            // Cut with the header left as it was, and with the header telling the cut length.
            Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
            // The header still tells the full length here, so a shortened packet ends at the
            // length check.
            Answer(Kind::None, cut);
            // The length field can be rewritten only when the 12-byte header is there. With a
            // matching length the cut packet passes that check, and the item decoder itself meets
            // the broken end.
            if (size >= 12) {
                cut[0] = cut[1] = 0;
                cut[2] = uint8_t(size >> 8);
                cut[3] = uint8_t(size);
                Answer(Kind::None, cut);
            }
        }
    }
    SUCCEED(); // the sanitizer build reports any read past a buffer
}

// The fuzz target's seed packets, run through the library as the link delivers them.
TEST_F(ProtoAnswerTest, TheFuzzSeedsDecode)
{
    const char* source = std::getenv("VELMOR_SOURCE_DIR");
    // Whoever runs the test has to set the variable. Going on without it would build a path from a
    // null pointer.
    ASSERT_NE(source, nullptr);
    const std::filesystem::path seeds = std::filesystem::path(source) / "fuzz/seeds/contact_packet_fuzz";
    int packets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        // The fuzzer's merged corpus sits in a folder beside the hand-written seeds; the
        // application's replay test reads it.
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration.
        const Bytes packet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A seed may be refused or ignored, so no response is fine too; what must not happen is
        // more than one for a single packet.
        EXPECT_EQ(Answer(Kind::None, packet).size() <= 1, true) << entry.path();
        ++packets;
    }
    // Without a lower bound, an empty or wrong folder would let the test pass with nothing
    // decoded.
    EXPECT_GE(packets, 10);
}

TEST_F(ProtoAnswerTest, NoCallbackNoDeliveryAndReleaseStopsTheLinkEvents)
{
    // The fixture has already connected the library to the link. The release must take that sink
    // away, or link events would go on reaching the library.
    EXPECT_EQ(FakeR5ABCom::SinkCount(), 1u);
    ReleaseDllData();
    EXPECT_EQ(FakeR5ABCom::SinkCount(), 0u);
    // The library can be started again after a release. The control is fetched anew, but no
    // callback is set, which is the state the last check needs.
    ASSERT_EQ(InitDllData(), 0);
    ASSERT_EQ(GetContactCtrlObj(&m_ctrl), 0);
    // No callback registered yet: the answer goes nowhere.
    EXPECT_TRUE(Answer(Kind::None, Packet(0x81000203, 1, U32(0))).empty());
}

} // namespace
