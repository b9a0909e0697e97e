// The contact records: the call request and its writers, the organisation id holder, and the
// phone, messenger and e-mail records the views pass around.
#include "CallRequest.h"
#include "DoorsService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how contacts and phone numbers are written into the fixed-size call request, and how the
// small records around it copy and start out. The single-call writers return a new request, while
// a group call is begun once and then filled by appending members until five are held. Several
// tests fill the memory with 0x55 first, so that a field or terminator the writers leave unset
// shows up. The group tests walk a small tree of Node values through the same template that takes
// the callbacks.
bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

// Builds a number with country code 86 and area code 10. The type defaults to 1, so tests that
// expect 0 in the request show that the writer set it.
tagPhoneInfoNode Phone(const wchar_t* number, const wchar_t* extension = L"", LONG type = 1)
{
    tagPhoneInfoNode p;
    p.nPhoneType = type;
    p.strCountryCode = L"86";
    p.strAreaCode = L"10";
    p.strPhoneNumber = number;
    p.strExtention = extension;
    return p;
}

TEST(CallRequest, SingleCallWritersCutTextsAndLeaveTheRestZero)
{
    // Longer than the 63 characters that TName keeps; its 64th element is left for the terminator.
    const std::wstring longName(70, L'名');
    struct Case {
        const char* what;
        std::wstring name;
        std::wstring extension;
        size_t nameKept;
    };
    const Case cases[] = {
        {"70-character name keeps 63", longName, L"", 63},
        {"short name and an extension", L"张三", L"801", 2},
        {"63 characters fit exactly", std::wstring(63, L'a'), L"", 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagCallContact contact;
        contact.nOrgId = 7;
        contact.nDepartmentId = 9;
        contact.nContactId = 42;
        contact.nContactType = 2;
        contact.nSex = 1;
        contact.name = c.name;
        contact.departmentName = L"研发部";
        // The caller owns the returned request, so the unique_ptr frees it at the end of each
        // case.
        std::unique_ptr<tagCallRequest> r(NewContactCallRequest(contact, Phone(L"13800138000", c.extension.c_str(), 1)));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->nRequestType, 0);
        EXPECT_EQ(r->nMemberCount, 1);
        const tagCallMember& m = r->Members[0];
        // substr takes what there is when the name is shorter, so one check serves the cut
        // 70-character name, the exact fit of 63 and the two-character name.
        EXPECT_EQ(std::wstring(m.TName), c.name.substr(0, c.nameKept));
        EXPECT_EQ(m.TName[63], 0);
        EXPECT_EQ(m.nOrgId, 7);
        EXPECT_EQ(m.nDepartmentId, 9);
        EXPECT_EQ(m.nContactId, 42);
        EXPECT_EQ(m.nContactType, 2);
        EXPECT_EQ(m.nSex, 1);
        EXPECT_EQ(m.nPhoneType, 1);
        EXPECT_EQ(std::wstring(m.TCountryCode), L"86");
        EXPECT_EQ(std::wstring(m.TAreaCode), L"10");
        EXPECT_EQ(std::wstring(m.TPhoneNumber), L"13800138000");
        EXPECT_EQ(std::wstring(m.TExtention), c.extension);
        if (c.extension.empty()) {
            // Looks at the whole array and not just its first character, so leftovers behind the
            // terminator would be found as well.
            EXPECT_TRUE(AllZero(m.TExtention, sizeof(m.TExtention)));
        }
        // Neither the names the dial request looks up nor the picture are written.
        EXPECT_TRUE(AllZero(m.TOrgName, sizeof(m.TOrgName)));
        EXPECT_TRUE(AllZero(m.TDepartment, sizeof(m.TDepartment)));
        EXPECT_EQ(m.nHeadImage, 0);
        // The request has room for five members; the four behind the single one must be untouched
        // zeros.
        EXPECT_TRUE(AllZero(&r->Members[1], sizeof(tagCallMember) * 4));
    }
}

TEST(CallRequest, RecordWriterDialsTheAnalysedNumberAndRefusesAnEmptyOne)
{
    tagCallContact contact;
    contact.nOrgId = 3;
    contact.nDepartmentId = 5; // a call record has no department
    contact.nContactId = 11;
    contact.name = L"李四";
    // The number goes in with type 2, and the contact above has department 5. Both come out as 0
    // in the member, unlike in the contact writer, which passes them through.
    std::unique_ptr<tagCallRequest> r(NewRecordCallRequest(contact, Phone(L"26000001", L"", 2)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nMemberCount, 1);
    EXPECT_EQ(r->Members[0].nDepartmentId, 0);
    EXPECT_EQ(r->Members[0].nPhoneType, 0);
    EXPECT_EQ(r->Members[0].nOrgId, 3);
    EXPECT_EQ(std::wstring(r->Members[0].TPhoneNumber), L"26000001");

    // With an empty number no request is made at all, so there is nothing for the caller to free.
    EXPECT_EQ(NewRecordCallRequest(contact, Phone(L"")), nullptr);
}

TEST(CallRequest, LongNumberPartsAreCutInsideTheirArrays)
{
    tagCallMember m;
    // The 0x55 fill leaves no zero to end a text by luck: a cut text whose terminator was not
    // written would read on into the next field.
    std::memset(&m, 0x55, sizeof(m));
    tagPhoneInfoNode p = Phone(std::wstring(80, L'1').c_str(), std::wstring(20, L'2').c_str());
    p.strCountryCode = std::wstring(20, L'8');
    FillCallMember(m, tagCallContact {}, p, 0);
    // 80 digits are cut to 63, and the 20 characters of the extension and the country code to 15
    // each, one element staying free for the terminator.
    EXPECT_EQ(std::wstring(m.TPhoneNumber).size(), 63u);
    EXPECT_EQ(std::wstring(m.TExtention).size(), 15u);
    EXPECT_EQ(std::wstring(m.TCountryCode).size(), 15u);
}

// A small tree of contacts and groups, as the contact trees would hand it over.
struct Node {
    // Only a Group uses items. Empty stands for a tree entry with no contact data behind it.
    enum Kind { Contact, Group, Empty } kind = Contact;
    std::wstring name;
    std::wstring number;
    std::vector<Node> items;
};

Node Person(std::wstring name, std::wstring number = L"13900000000")
{
    return Node {Node::Contact, std::move(name), std::move(number), {}};
}

Node Group(std::vector<Node> items)
{
    return Node {Node::Group, L"", L"", std::move(items)};
}

// Runs a tree through the group writer and returns the member names in the order written, checking
// on the way what holds for every group call.
std::vector<std::wstring> GroupCallNames(const Node& group)
{
    tagCallRequest r;
    std::memset(static_cast<void*>(&r), 0x55, sizeof(r)); // a writer never relies on construction
    // Has to come before any append: it sets the request type and clears the count and members,
    // which hold 0x55 bytes at this point.
    BeginGroupCallRequest(r);
    std::vector<tagPhoneInfoNode> phones;
    // The first callback gives a group's children, the second classifies each child and fills in
    // contact and phone. The children's return type is spelled out as a reference; a deduced one
    // would copy the vector for each group.
    AppendGroupCallMembers(
        r, group, [](const Node& n) -> const std::vector<Node>& { return n.items; },
        [](const Node& n, tagCallContact& contact, tagPhoneInfoNode& phone) {
            // Tested before the number, because a group's number is empty and the next check would
            // skip it with all its contacts.
            if (n.kind == Node::Group)
                return CallGroupItem::SubGroup;
            // An Empty node is skipped even when it has a number, as the case with node "e" and
            // number "1" shows.
            if (n.kind == Node::Empty || n.number.empty())
                return CallGroupItem::Skip;
            contact.nContactId = 1;
            contact.name = n.name;
            contact.departmentName = L"部门";
            phone = Phone(n.number.c_str());
            return CallGroupItem::Contact;
        });
    EXPECT_EQ(r.nRequestType, 3);
    std::vector<std::wstring> names;
    for (int i = 0; i < r.nMemberCount; ++i) {
        names.push_back(r.Members[i].TName);
        // Phone gives type 1 by default, so the 0 here comes from the group writer.
        EXPECT_EQ(r.Members[i].nPhoneType, 0);
        EXPECT_EQ(std::wstring(r.Members[i].TDepartment), L"部门");
    }
    // The unused places must be zero. With five members the size is 0 and nothing is read.
    EXPECT_TRUE(AllZero(&r.Members[r.nMemberCount], sizeof(tagCallMember) * (5 - r.nMemberCount)));
    return names;
}

TEST(CallRequest, GroupCallsWalkTheTreeInOrderUpToFiveMembers)
{
    using Names = std::vector<std::wstring>;
    std::vector<Node> eight;
    for (int i = 1; i <= 8; ++i)
        eight.push_back(Person(L"c" + std::to_wstring(i)));
    struct Case {
        const char* what;
        Node group;
        Names expected;
    };
    // The limit counts across levels. In the fourth case 1, 2 and 3 come first, the sub-group adds
    // 4 and 5, and both its third contact and the 7 behind it are left out.
    const Case cases[] = {
        {"eight contacts keep the first five", Group(eight), {L"c1", L"c2", L"c3", L"c4", L"c5"}},
        {"a sub-group of two, then a contact", Group({Group({Person(L"a"), Person(L"b")}), Person(L"c")}),
            {L"a", L"b", L"c"}},
        {"no number and no data are skipped",
            Group({Person(L"x", L""), Node {Node::Empty, L"e", L"1", {}}, Person(L"y")}), {L"y"}},
        {"a sub-group continues from the count reached",
            Group({Person(L"1"), Person(L"2"), Person(L"3"), Group({Person(L"4"), Person(L"5"), Person(L"6")}),
                Person(L"7")}),
            {L"1", L"2", L"3", L"4", L"5"}},
        {"an empty group is a legal request with no members", Group({}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GroupCallNames(c.group), c.expected);
    }
}

TEST(CallRequest, AppendRefusesASixthMember)
{
    tagCallRequest r;
    BeginGroupCallRequest(r);
    tagCallContact contact;
    contact.name = L"n";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(AppendGroupCallMember(r, contact, Phone(L"1")));
    // A byte copy of the full request, so that the comparison below covers the count and all
    // members: a refused append must change nothing.
    const tagCallRequest before = r;
    EXPECT_FALSE(AppendGroupCallMember(r, contact, Phone(L"2")));
    EXPECT_EQ(std::memcmp(&before, &r, sizeof(r)), 0);
}

// The holder starts at 0 and does no range check: a negative id is kept, and assignment carries it
// to another holder.
TEST(DoorsService, HoldsTheIdAsGiven)
{
    CDoorsService a;
    EXPECT_EQ(a.GetOrgServerId(), 0);
    a.SetOrgServerId(-12);
    EXPECT_EQ(a.GetOrgServerId(), -12);
    CDoorsService b;
    b = a;
    EXPECT_EQ(b.GetOrgServerId(), -12);
}

TEST(ContactRecords, CopiesKeepEveryField)
{
    tagPhoneInfoNode p = Phone(L"13800138000", L"9");
    // Needs more than 32 bits, so a key cut to 32 bits on the way would be noticed.
    p.lPhoneMainKeyId = 0x123456789ALL;
    p.dwMenuItemId = 32910;
    p.dwSMMenuId = 32911;
    p.strOldPhone = L"13900000000";
    const tagPhoneInfoNode copy = p;
    EXPECT_EQ(copy.lPhoneMainKeyId, 0x123456789ALL);
    EXPECT_EQ(copy.dwMenuItemId, 32910u);
    EXPECT_EQ(copy.dwSMMenuId, 32911u);
    EXPECT_EQ(copy.strOldPhone, L"13900000000");

    // A const object without an initialiser compiles only if the type itself gives its plain
    // fields a start value, so this line also guards the defaults.
    const tagPhoneInfoNode fresh;
    EXPECT_TRUE(fresh.strPhoneNumber.empty() && fresh.strShowNumber.empty() && fresh.strOldPhone.empty());
    EXPECT_EQ(fresh.bValidationPhone, 0);

    const tagIMInfoNode im;
    EXPECT_EQ(im.nType, 0);
    EXPECT_TRUE(im.strAccount.empty());
    tagEmailInfoNode mail {2, L"a@example.com", 77};
    const tagEmailInfoNode mailCopy = mail;
    EXPECT_EQ(mailCopy.lValue, 77);
    EXPECT_EQ(tagEmailInfoNode {}.lValue, 0);
}

} // namespace
