// The call-party nodes a call window keeps: filling from a member, copying, the lookups by
// session, main session and number, the clock, and the quick-dial answers.
#include "DataProc.h"
#include "NodeManage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qpui;

namespace {

// A member with a party of this number and its own answering phone.
struct Member {
    // The structs below hold raw pointers into these buffers and strings, so a Member must stay
    // where it was built: a copy would still point into the original.
    char area[8], number[24], selfArea[8], selfNumber[24];
    std::wstring name = L"张三", locate = L"北京", org = L"某公司";
    PHONE_INFO phone {}, self {};
    CALL_PARTY_INFO party {};
    tagSCallMember member {};

    Member(LONG session, const char* a, const char* n, LONG mainSession = 0)
    {
        // snprintf cuts longer input to fit, leaving at most 7 characters of area and 23 of
        // number.
        snprintf(area, sizeof area, "%s", a);
        snprintf(number, sizeof number, "%s", n);
        // The blanks around both parts give FillNode something to strip: " 021 " and " 5550001 "
        // have to come out as 0215550001.
        snprintf(selfArea, sizeof selfArea, " 021 ");
        snprintf(selfNumber, sizeof selfNumber, " 5550001 ");
        phone.pstrArea = area;
        phone.pstrPhone = number;
        self.pstrArea = selfArea;
        self.pstrPhone = selfNumber;
        party.pstrUsr = name.data();
        party.pstrLocate = locate.data();
        party.pstrOrgName = org.data();
        party.nContactType = 2;
        party.pPhone = &phone;
        member.lSessionID = session;
        member.nMainSessionID = mainSession;
        member.pSelfPhone = &self;
        member.pCallParty = &party;
    }
};

// Builds a node in two steps: FillNode sets the flat fields such as strPhone, then CopySCallMember
// fills the nested member that GetMember hands out. The caller owns the result until it passes it
// to AddNode or a smart pointer; the tests never delete a node they have added.
tagTalkDetailNode* NodeOf(const Member& m)
{
    auto* node = new tagTalkDetailNode;
    CSTalkingLmNodeManage::FillNode(node, &m.member);
    CDataProc::Instance().CopySCallMember(node->pMember, &m.member);
    return node;
}

struct Nodes : ::testing::Test {
    CSTalkingLmNodeManage list;
    time_t now = 1000;
    void SetUp() override
    {
        // The list takes its time from this hook, so a test moves the clock by changing now and
        // gets exact seconds without sleeping.
        list.m_now = [this] { return now; };
    }
};

TEST_F(Nodes, FillNodeRunsAreaAndNumberTogetherWhileTheQuickDialTextSeparatesThem)
{
    const struct {
        const char* area;
        const char* number;
        const wchar_t* phone;
        const wchar_t* quickDial;
    } cases[] = {{"010", "12345678", L"01012345678", L"010-12345678"}, {"", "13900000000", L"13900000000", L"13900000000"}};
    for (const auto& c : cases) {
        Member m(5, c.area, c.number);
        tagTalkDetailNode* node = NodeOf(m);
        EXPECT_EQ(node->strPhone, c.phone);
        EXPECT_EQ(node->strSelfPhone, L"0215550001") << "own phone parts trimmed";
        EXPECT_EQ(node->strName, L"张三");
        EXPECT_EQ(node->strOrgName, L"某公司");
        EXPECT_EQ(node->nContactType, 2);
        EXPECT_EQ(node->lSessionID, 5);
        list.AddNode(node);
        tagTalkDetailNode found;
        EXPECT_EQ(list.FindTalkDetailNodeByPhoneNum(c.quickDial, &found), 1);
        EXPECT_EQ(found.strPhone, c.phone);
        // The lookup compares the text with the dash. 01012345678 is therefore not found for the
        // first case, while the second has no area, its two forms are equal and it is found.
        EXPECT_EQ(list.FindTalkDetailNodeByPhoneNum(c.phone, &found), c.area[0] ? 0 : 1);
        // Both cases use session 5, so the list is emptied to keep the first node out of the
        // second lookup.
        list.RemoveAll();
    }
    EXPECT_EQ(CSTalkingLmNodeManage::FillNode(nullptr, nullptr), 0);
    EXPECT_EQ(list.AddNode(nullptr), 0);
}

TEST_F(Nodes, CopyNodeKeepsTheTargetsOrganisationAndCopiesTheMember)
{
    Member m(7, "010", "12345678", 1002);
    std::unique_ptr<tagTalkDetailNode> source(NodeOf(m));
    source->nState = 4;
    source->strStatus = L"呼出";
    source->qdInfo.uPhoneId = 99;
    tagTalkDetailNode target;
    target.strOrgName = L"原来的";
    EXPECT_EQ(CSTalkingLmNodeManage::CopyNode(&target, source.get()), 1);
    EXPECT_EQ(target.strOrgName, L"原来的");
    EXPECT_EQ(target.nState, 4);
    EXPECT_EQ(target.strStatus, L"呼出");
    EXPECT_EQ(target.qdInfo.uPhoneId, 99u);
    ASSERT_TRUE(target.pMember->pCallParty);
    EXPECT_NE(target.pMember->pCallParty, source->pMember->pCallParty) << "a copy of its own";
    EXPECT_EQ(target.pMember->nMainSessionID, 1002);
    // A copy that released the target's member before reading the source would lose it here, which
    // is why the main session is checked again afterwards.
    EXPECT_EQ(CSTalkingLmNodeManage::CopyNode(&target, &target), 1) << "onto itself: unchanged";
    EXPECT_EQ(target.pMember->nMainSessionID, 1002);
    EXPECT_EQ(CSTalkingLmNodeManage::CopyNode(nullptr, source.get()), 0);
}

TEST_F(Nodes, SessionLookupsAndTwoNodesOfOneSession)
{
    // Sessions 3, 3 and -1: a and b share one session, and c has a negative one but can be reached
    // through its main session 77.
    Member a(3, "010", "1"), b(3, "010", "2"), c(-1, "", "3", 77);
    list.AddNode(NodeOf(a));
    list.AddNode(NodeOf(b));
    list.AddNode(NodeOf(c));
    EXPECT_FALSE(list.HasSession(-1)) << "a negative id is never found, even when a node holds it";
    EXPECT_TRUE(list.HasSession(3));
    EXPECT_EQ(list.GetState(42), 0);
    // An unknown session gives -1 seconds, as 0 is a valid count for a call that has just started.
    EXPECT_EQ(list.GetSeconds(42), -1);
    EXPECT_TRUE(list.HasMainSession(77));
    // Here -1 is the session c really holds, and on the next line it means that nothing was found.
    // Only HasMainSession tells the two apart.
    EXPECT_EQ(list.GetSessionByMainSession(77), -1) << "the node's own session";
    EXPECT_EQ(list.GetSessionByMainSession(5), -1);
    EXPECT_FALSE(list.HasMainSession(5));

    EXPECT_TRUE(list.SetState(3, 4));
    EXPECT_EQ(list.GetFirstState(), 4);
    tagTalkDetailNode first;
    ASSERT_TRUE(list.GetNodeBySession(&first, 3));
    EXPECT_EQ(first.strPhone, L"0101") << "the first added";
    EXPECT_EQ(list.GetStateByPhone(L"0102"), 4) << "both nodes of the session changed";
    EXPECT_TRUE(list.HasPhone(L"3"));
    EXPECT_FALSE(list.HasPhone(L"010-1"));

    // Both nodes move from 3 to 8, so no node is left under 3, and GetMember(8) still returns a,
    // the first added.
    EXPECT_TRUE(list.ChangeSessionId(3, 8));
    EXPECT_FALSE(list.HasSession(3));
    EXPECT_EQ(list.GetMember(8)->pCallParty->pPhone->pstrPhone, std::string("1"));
    list.SetMaxCallDur(8, 3600);
    EXPECT_EQ(list.GetMember(8)->uMaxDur, 3600u);
    EXPECT_EQ(list.GetMember(42), nullptr);

    // SetState gives a and b state 9, and RemoveEnded then drops both of them: of three nodes only
    // c remains, so RemoveSession(8) finds nothing.
    list.SetState(8, 9);
    list.RemoveEnded(8, 8, 9);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_FALSE(list.RemoveSession(8));
    // Removal accepts the negative id that HasSession refuses to find.
    EXPECT_TRUE(list.RemoveSession(-1));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.GetFirstState(), 0);
}

TEST_F(Nodes, SecondsCountFromTheStartAndRestart)
{
    Member m(4, "", "13900000000");
    list.AddNode(NodeOf(m));
    now += 75;
    tagTalkDetailNode copy;
    ASSERT_TRUE(list.FindNodeBySession(4, &copy));
    EXPECT_EQ(copy.nSeconds, 75);
    // Session 4 exists, so the 0 comes from the null target alone.
    EXPECT_EQ(list.FindNodeBySession(4, nullptr), 0);
    now += 5;
    EXPECT_EQ(list.GetSeconds(4), 80);
    // The start moves to 1080, so at 1082 the count is 2 and no longer 82. UpdateSeconds writes it
    // into the node before GetNodeBySession copies the node out.
    list.RestartTime(4);
    now += 2;
    list.UpdateSeconds(4);
    ASSERT_TRUE(list.GetNodeBySession(&copy, 4));
    EXPECT_EQ(copy.nSeconds, 2);
}

TEST_F(Nodes, QuickDialAnswersMatchByNumberText)
{
    Member m(6, "010", "12345678");
    list.AddNode(NodeOf(m));
    tagQDPhoneIdInfo answer;
    // The number already matches the node, so the result of 0 is the only reason for this answer
    // to be turned down.
    answer.nResult = 0;
    answer.uPhoneId = 31;
    answer.strPhoneNum = L"010-12345678";
    EXPECT_EQ(list.UpdateQuickDialInfo(answer), 0) << "no answer";
    answer.nResult = 1;
    answer.strPhoneNum = L"01012345678";
    EXPECT_EQ(list.UpdateQuickDialInfo(answer), 0) << "the number key is not the number text";
    answer.strPhoneNum = L"010-12345678";
    EXPECT_EQ(list.UpdateQuickDialInfo(answer), 1);
    EXPECT_EQ(list.GetPhoneIdFromSessionId(6), 31u);
    EXPECT_EQ(list.GetPhoneIdFromSessionId(7), 0u);
    // A node without a party has no number text: never matched, never a fault.
    list.AddNode(new tagTalkDetailNode);
    // No node has this number, so the search cannot stop at the first node and has to get past the
    // one without a party.
    answer.strPhoneNum = L"010-99999999";
    EXPECT_EQ(list.UpdateQuickDialInfo(answer), 0);
}

// Each thread uses its own session ids, t * 100 + i with i below 50 (0 to 49, 100 to 149 and so
// on), so no thread touches another's node. 4 * 50 = 200 nodes at the end show that no add was
// lost. The clock is only read here, so the threads can share it.
TEST_F(Nodes, ThreadsAddAndReadAtOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i) {
                Member m(t * 100 + i, "", "13900000000");
                list.AddNode(NodeOf(m));
                list.SetState(t * 100 + i, 3);
                list.GetSeconds(t * 100 + i);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(list.Count(), 200u);
}

} // namespace
