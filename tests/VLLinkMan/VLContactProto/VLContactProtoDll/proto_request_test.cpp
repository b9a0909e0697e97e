// Requests: the exact bytes of every slot, how each goes out, and the sequence numbers.
#include "common/contact_proto_support.h"

#include <functional>
#include <set>
#include <thread>

namespace {

using namespace vltest;
using vl::contactproto::CopyField;

// Adds nothing to ProtoTest but a suite name. Each test starts with a library of its own, which is
// why the first number given out is 2 wherever it is checked.
class ProtoRequestTest : public ProtoTest {};

TEST_F(ProtoRequestTest, JoinedOrganisationsIsAnEmptyPacketWithTheFirstSequence)
{
    int seq = 0;
    ASSERT_EQ(m_ctrl->GetJoinedOrgList(&seq), 0);
    EXPECT_EQ(seq, 2);
    const auto sent = FakeR5ABCom::TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // Three big-endian words: the length 12, which counts the header itself, then the command
    // 0x11000213 and the sequence 2. There are no items.
    EXPECT_EQ(sent[0].bytes, Hex("00 00 00 0C 11 00 02 13 00 00 00 02"));
    EXPECT_EQ(sent[0].method, "Pri");
}

// One request: the call, and what the link must see of it. payload is hex text for the items only,
// since the header depends on the sequence number. The call is a std::function so that rows can
// use methods with different arguments.
struct RequestCase {
    const char* label;
    std::function<int(VLContactCtrl*, int*)> call;
    uint32_t command;
    const char* method;
    const char* orgId;
    const char* payload;
};

TEST_F(ProtoRequestTest, EverySlotWritesItsItemsAndGoesOutItsWay)
{
    // An item reads as number, length, value: 0027 00000004 0000001F is item 39, four bytes, value
    // 31. An extra of 0 and an empty or null time stamp write no item, but the one-byte item 020C
    // is written even for 0. Item 0037 holds the extra of a group deletion and the target group of
    // a contact move. Command 0x11000215 serves two methods: by organisation it sends item 0056
    // compressed, by department item 0057 uncompressed, with the organisation passed only beside
    // the packet.
    const RequestCase cases[] = {
        {"add group", [](VLContactCtrl* c, int* s) { return c->AddGroup("工作组", s); }, 0x11000202, "Pri", "",
            "0002 00000009 E5B7A5 E4BD9C E7BB84"},
        {"rename group", [](VLContactCtrl* c, int* s) { return c->ModifyGroup(31, "A", s); }, 0x11000204, "Pri", "",
            "0027 00000004 0000001F  0002 00000001 41"},
        {"delete group", [](VLContactCtrl* c, int* s) { return c->DeleteGroup(31, s, 0); }, 0x11000203, "Pri", "",
            "0027 00000004 0000001F"},
        {"delete group with its extra", [](VLContactCtrl* c, int* s) { return c->DeleteGroup(31, s, 5); },
            0x11000203, "Pri", "", "0027 00000004 0000001F  0037 00000004 00000005"},
        {"delete contact", [](VLContactCtrl* c, int* s) { return c->DeleteContact(21, s); }, 0x11000207, "Pri", "",
            "0025 00000004 00000015"},
        {"move contact", [](VLContactCtrl* c, int* s) { return c->MoveContact(21, 31, 0, s); }, 0x11000209, "Pri",
            "", "0025 00000004 00000015  0037 00000004 0000001F"},
        {"move contact with its extra", [](VLContactCtrl* c, int* s) { return c->MoveContact(21, 31, 3, s); },
            0x11000209, "Pri", "", "0025 00000004 00000015  0037 00000004 0000001F  0039 00000004 00000003"},
        {"private groups", [](VLContactCtrl* c, int* s) { return c->GetPrivateGroupList(s, "2024-01-01"); },
            0x11000205, "PriCompress", "", "0041 0000000A 323032342D30312D3031"},
        {"private groups without a time stamp", [](VLContactCtrl* c, int* s) { return c->GetPrivateGroupList(s, ""); },
            0x11000205, "PriCompress", "", ""},
        {"departments", [](VLContactCtrl* c, int* s) { return c->GetOrgDepartmentList("7", s, nullptr); },
            0x11000214, "OrgCompress", "7", "0056 00000001 37"},
        {"private contact list", [](VLContactCtrl* c, int* s) { return c->GetPrivateContactList(s, "t"); },
            0x11000211, "PriCompress", "", "0041 00000001 74"},
        {"organisation contact ids", [](VLContactCtrl* c, int* s) { return c->GetOrgContactIdList("7", s, "t"); },
            0x11000215, "OrgCompress", "7", "0056 00000001 37  0041 00000001 74"},
        {"private contact pages", [](VLContactCtrl* c, int* s) { return c->GetPrivateContactListAsync(100, s, "t"); },
            0x11000212, "PriCompress", "", "0062 00000004 00000064  0041 00000001 74"},
        {"organisation contact pages",
            [](VLContactCtrl* c, int* s) { return c->GetOrgContactListAsync("7", 100, s, "t"); }, 0x11000217,
            "OrgCompress", "7", "0056 00000001 37  0041 00000001 74  0062 00000004 00000064"},
        {"private group contact ids", [](VLContactCtrl* c, int* s) { return c->GetPrivateContactIdList(31, s, 1, "t"); },
            0x11000210, "Pri", "", "0027 00000004 0000001F  0041 00000001 74  020C 00000001 01"},
        {"department contact ids",
            [](VLContactCtrl* c, int* s) { return c->GetDeptContactIdList("7", "52", s, 0, nullptr); }, 0x11000215,
            "Org", "7", "0057 00000002 3532  020C 00000001 00"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.label);
        int seq = -1;
        ASSERT_EQ(c.call(m_ctrl, &seq), 0);
        // Taking the packets also empties the list, so each row sees only its own.
        const auto sent = FakeR5ABCom::TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        const Bytes payload = Hex(c.payload);
        // The rows share one control and its numbers go up from row to row, so the expected header
        // is built with the number the call returned.
        EXPECT_EQ(sent[0].bytes, Packet(c.command, uint32_t(seq), payload));
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].orgId, c.orgId);
        // The flags must agree with the way of sending: a Compress method marks both the request
        // and its answer as compressed, the others neither.
        const bool compressed = std::string(c.method).find("Compress") != std::string::npos;
        EXPECT_EQ(sent[0].requestFlag, compressed ? 1 : 0);
        EXPECT_EQ(sent[0].answerFlag, compressed ? 1 : 0);
    }
}

TEST_F(ProtoRequestTest, ContactRecordItemsInTheirOrder)
{
    ProtoContactRecord record;
    CopyField(record.name, "张三");
    ProtoPhoneItem phone;
    CopyField(phone.type, "0");
    CopyField(phone.number, "138");
    record.phones.push_back(phone);
    record.phones.push_back(ProtoPhoneItem {}); // nothing in it: no container
    ProtoEmailItem mail;
    CopyField(mail.type, "1");
    CopyField(mail.address, "a@b");
    record.emails.push_back(mail);
    ProtoIMItem im;
    CopyField(im.account, "q");
    record.ims.push_back(im);

    int seq = 0;
    ASSERT_EQ(m_ctrl->AddContact("31", &record, &seq), 0);
    // The group is given as the text "31", and the call writes it as a number into the caller's
    // own record, so the record is not left as it was passed in.
    EXPECT_EQ(record.groupId, 31u);
    auto sent = FakeR5ABCom::TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // The sex byte and item 0006 are written even though nothing set them, while empty texts are
    // left out. A container's length covers its inner items with their 6-byte heads: the phone has
    // 6 + 1 and 6 + 3, so 16 or 0x10. The IM entry has no type, which leaves 6 + 1 = 7.
    EXPECT_EQ(sent[0].bytes, Packet(0x11000206, uint32_t(seq),
                                 Hex("0002 00000006 E5BCA0E4B889"
                                     "0027 00000004 0000001F"
                                     "0003 00000001 00"
                                     "0006 00000001 00"
                                     "1014 00000010 0045 00000001 30  0048 00000003 313338"
                                     "1015 00000010 0045 00000001 31  0050 00000003 614062"
                                     "1016 00000007 0051 00000001 71")));

    ProtoContactRecord change;
    CopyField(change.name, "A");
    change.sex = 1;
    CopyField(change.webSite, "w");
    change.remark = "r";
    ASSERT_EQ(m_ctrl->ModifyContact(21, 1, &change, &seq), 0);
    sent = FakeR5ABCom::TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // A change starts with the contact id and the flag from the call, and has no group item. The
    // remark goes between the name and the sex byte, and the web site comes last, so the order is
    // not that of the assignments above.
    EXPECT_EQ(sent[0].bytes, Packet(0x11000208, uint32_t(seq),
                                 Hex("0025 00000004 00000015  0054 00000001 01"
                                     "0002 00000001 41  0053 00000001 72  0003 00000001 01  0006 00000001 00"
                                     "0044 00000001 77")));
}

TEST_F(ProtoRequestTest, TextsAreCutToTheirLimitsOnCharacterBoundaries)
{
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "张";
    name += "0123456789"; // 100 bytes; the first 90 are the 30 characters
    int seq = 0;
    ASSERT_EQ(m_ctrl->AddGroup(name.c_str(), &seq), 0);
    ASSERT_EQ(m_ctrl->ModifyGroup(31, name.c_str(), &seq), 0);
    auto sent = FakeR5ABCom::TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    // The 12-byte header, the 6-byte item head and the 90 bytes of name that are kept. The rename
    // below has 10 bytes more for its group id item.
    EXPECT_EQ(sent[0].bytes.size(), 12u + 6 + 90);
    EXPECT_EQ(sent[1].bytes.size(), 12u + 10 + 6 + 90);
    EXPECT_EQ(std::string(sent[0].bytes.begin() + 18, sent[0].bytes.end()), name.substr(0, 90));

    // A character across byte 90 is left out whole, never sent in part.
    ASSERT_EQ(m_ctrl->AddGroup(("a" + name).c_str(), &seq), 0);
    sent = FakeR5ABCom::TakeSent();
    // One ASCII letter and 29 characters make 1 + 87 = 88 bytes; the next character would end at
    // 91, past the limit of 90.
    EXPECT_EQ(sent[0].bytes.size(), 12u + 6 + 88);

    const std::string org(200, '7');
    const std::string stamp(30, '1');
    ASSERT_EQ(m_ctrl->GetOrgDepartmentList(org.c_str(), &seq, stamp.c_str()), 0);
    sent = FakeR5ABCom::TakeSent();
    // The organisation id is cut from 200 bytes to 128 (0x80) and the time stamp from 30 to 25
    // (0x19). The item lengths tell the cut sizes.
    EXPECT_EQ(sent[0].bytes, Packet(0x11000214, uint32_t(seq),
                                 Hex("0056 00000080") + Bytes(128, '7') + Hex("0041 00000019") + Bytes(25, '1')));

    ProtoContactRecord record;
    record.remark.assign(1500, 'r');
    ASSERT_EQ(m_ctrl->ModifyContact(21, 0, &record, &seq), 0);
    sent = FakeR5ABCom::TakeSent();
    // The id item takes 10 bytes and the flag 7, even with the value 0. The remark is cut to 1000
    // bytes behind its 6-byte head, and the sex byte and item 0006 take 7 each. The empty name
    // adds nothing.
    EXPECT_EQ(sent[0].bytes.size(), 12u + 10 + 7 + (6 + 1000) + 7 + 7);
}

TEST_F(ProtoRequestTest, RefusalsAndTheSequenceNumbersTheyUse)
{
    // The -1 shows whether a refused call has written a number or left the variable alone.
    int seq = -1;
    EXPECT_EQ(m_ctrl->AddGroup(nullptr, &seq), E_POINTER); // before a number is taken
    EXPECT_EQ(seq, -1);
    EXPECT_EQ(m_ctrl->AddGroup("x", nullptr), E_POINTER);
    EXPECT_EQ(m_ctrl->AddContact("1", nullptr, &seq), E_POINTER);
    // Null pointers give E_POINTER, while unusable values such as an empty name or a page size of
    // 0 give 1. The number 2 below also proves that the three calls before this one used none.
    EXPECT_EQ(m_ctrl->AddGroup("", &seq), 1);
    EXPECT_EQ(seq, 2); // refused for the empty name, yet numbered
    EXPECT_EQ(m_ctrl->GetOrgDepartmentList("", &seq, nullptr), 1);
    EXPECT_EQ(seq, 3);
    EXPECT_EQ(m_ctrl->GetOrgContactListAsync("7", 0, &seq, nullptr), 1);
    EXPECT_EQ(seq, 4);
    seq = -1;
    EXPECT_EQ(m_ctrl->GetPrivateContactListAsync(0, &seq, nullptr), 1); // checked before numbering
    EXPECT_EQ(seq, -1);
    EXPECT_EQ(m_ctrl->GetDeptContactIdList("7", "", &seq, 0, nullptr), 1);
    EXPECT_EQ(seq, 5);
    EXPECT_TRUE(FakeR5ABCom::TakeSent().empty());
    // The numbers of the refused calls are not given out again: 2 to 5 were spent without a
    // packet, and the first request that is sent gets 6. Gaps in the sequence are therefore
    // normal.
    EXPECT_EQ(m_ctrl->DeleteContact(1, &seq), 0);
    EXPECT_EQ(seq, 6);
    EXPECT_EQ(m_ctrl->Reserved(1, 2), 0);
}

TEST_F(ProtoRequestTest, EveryRequestGetsANumberOfItsOwnAcrossThreads)
{
    constexpr int kPerThread = 500;
    // Each thread fills a vector of its own, so the control is the only thing they share and the
    // test needs no lock that might hide a race.
    std::vector<int> numbers[4];
    std::vector<std::thread> threads;
    for (auto& mine : numbers) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                int seq = 0;
                m_ctrl->DeleteContact(i, &seq);
                mine.push_back(seq);
            }
        });
    }
    // All threads must have ended before their vectors are read.
    for (auto& t : threads)
        t.join();
    std::set<int> all;
    for (const auto& mine : numbers)
        all.insert(mine.begin(), mine.end());
    // 2000 different numbers rule out a duplicate. Together with the lowest being 2 and the
    // highest 2001 they also rule out a gap.
    EXPECT_EQ(all.size(), size_t(4 * kPerThread));
    EXPECT_EQ(*all.begin(), 2);
    EXPECT_EQ(*all.rbegin(), 4 * kPerThread + 1);
}

TEST_F(ProtoRequestTest, AFailedSendIsThrownToTheCaller)
{
    // The link's failing HRESULT comes out as a _com_error and not as a return value, so callers
    // have to catch it as well as check the result.
    FakeR5ABCom::SendResult(E_FAIL);
    int seq = 0;
    try {
        m_ctrl->DeleteContact(1, &seq);
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
    }
}

TEST_F(ProtoRequestTest, WithoutALinkPacketsAreBuiltAndNotSent)
{
    // The fixture has already started the library with a link, so it is released first and started
    // again while the link cannot be created.
    ReleaseDllData();
    FakeR5ABCom::RefuseCreation(true);
    // Starting without a link still returns 0, and the request below also succeeds and gets its
    // number. A caller cannot tell from these results that nothing was sent.
    ASSERT_EQ(InitDllData(), 0);
    ASSERT_EQ(GetContactCtrlObj(&m_ctrl), 0);
    int seq = 0;
    EXPECT_EQ(m_ctrl->GetJoinedOrgList(&seq), 0);
    EXPECT_EQ(seq, 2);
    EXPECT_TRUE(FakeR5ABCom::TakeSent().empty());
    EXPECT_EQ(FakeR5ABCom::SinkCount(), 0u);
}

// A plain TEST, because the fixture would have initialised the library already.
TEST(ProtoExports, BeforeInitialisationNothingIsHandedOut)
{
    VLContactCtrl* ctrl = nullptr;
    // A missing library and a null out pointer give the same E_POINTER.
    EXPECT_EQ(GetContactCtrlObj(&ctrl), E_POINTER);
    EXPECT_EQ(GetContactCtrlObj(nullptr), E_POINTER);
    EXPECT_EQ(SetContactEvCtrlBack(nullptr), nullptr);
    ReleaseDllData(); // harmless
}

} // namespace
