// The record dump lines, written by hand from the line table.
#include "LayerLog.h"
#include "PrintAssitant.h"

#include <gtest/gtest.h>

#include "layer_log.h"

#include <algorithm>

using namespace vlau;

namespace {

// Checks the text that the dump functions write to the layer's log, by filling protocol records by
// hand and comparing the resulting lines with literals. The log outlives a single test, so SetUp
// notes how many lines it already holds and Written returns those added since. The folder and tag
// are set once for the suite, ahead of the first count. Expected lines are compared character for
// character, odd labels included, so a change to a dump format has to be made in these literals
// too.
class DumpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LayerLog().SetFolder(vlautest::LogFolder().wstring().c_str());
        LayerLog().SetTag(L"VLAU");
    }
    void SetUp() override { m_before = vlautest::LayerLogLines().size(); }

    // The lines written since the test began.
    std::vector<std::string> Written() const
    {
        auto all = vlautest::LayerLogLines();
        // The min keeps the start iterator within the list if the log now holds fewer lines than
        // at SetUp; the result is then empty.
        return {all.begin() + std::min(m_before, all.size()), all.end()};
    }

    size_t m_before = 0;
};

// The record fields are non-const LPWSTR, hence the cast. The texts are still literals, so nothing
// given such a record may write to them or free them.
LPWSTR W(const wchar_t* s)
{
    return const_cast<LPWSTR>(s);
}

// The values pair with kSeatPhoneLine, so change both together. bIsHardSeatPhone is left at the
// zero of the initialiser and appears there as 0.
tagVLAPPhoneNode Phone()
{
    tagVLAPPhoneNode p {};
    p.llOrgId = 20001;
    p.llUserId = 10086001;
    p.llMainKeyId = 30001;
    p.nType = 2;
    p.pstrCountryCode = W(L"86");
    p.pstrAreaCode = W(L"0755");
    p.pstrPhoneNumber = W(L"26543210");
    p.pstrExtention = W(L"8001");
    p.pstrShowNumber = W(L"0755-26543210-8001");
    p.bIsAnswerPhone = 1;
    p.bValidation = 1;
    p.bBind = 1;
    p.bUPSMessageRecver = 1;
    return p;
}

// Shared by the seat-phone list test and the user-detail test, which expect a phone to be written
// the same way in both places.
const char* const kSeatPhoneLine
    = "SeatPhoneItem->[llOrgId:20001],[llUserId:10086001],[llMainKeyId:30001],[nType:2],[pstrCountryCode:86],"
      "[pstrAreaCode:0755],[pstrPhoneNumber:26543210],[pstrExtention:8001],[pstrShowNumber:0755-26543210-8001],"
      "[bIsAnswerPhone:1],[bIsHardSeatPhone:0],[bValidation:1],[bBind:1],[bUPSMessageRecver:1]";

// Three calls give three lines: the success writes a header and a field line, the refusal a header
// alone, and the null record nothing.
TEST_F(DumpTest, AnswersWriteTheirFieldsOnlyWhenTheySucceeded)
{
    tagVLAPLoginResponse ok {0, 10086001, W(L"QZ755001"), W(L"0755"), W(L"13823456789")};
    dump::Login(&ok);
    // The refused record still carries a user id and a QZID, so the missing field line comes from
    // the result code 1 and not from empty fields.
    tagVLAPLoginResponse refused {1, 10086001, W(L"QZ755001"), nullptr, nullptr};
    dump::Login(&refused);
    dump::Login(nullptr);
    EXPECT_EQ(Written(), (std::vector<std::string> {
                             "AuthProtoEventSink OnLoginResponse [nRetCode:0]",
                             "[nRetCode:0],[llUserId:10086001],[pstrQZID:QZ755001],[pstrAreaCode:0755],"
                             "[pstrRegMobilePhone:13823456789]",
                             "AuthProtoEventSink OnLoginResponse [nRetCode:1]",
                         }));
}

// Unlike the login answer, a list is written out even when its result code is not zero: with 272
// the header is still followed by the one phone.
TEST_F(DumpTest, ListsWriteTheirItemsWhateverTheResult)
{
    tagVLAPPhoneNode phones[] = {Phone()};
    tagVLAPSeatPhoneListResponse seats {272, {1, phones}, 20001};
    dump::SeatPhoneList(&seats);
    EXPECT_EQ(Written(), (std::vector<std::string> {
                             "OnPullSeatPhoneListResponse GetOrgSeatPhoneListResponse [nRetCode:272]",
                             kSeatPhoneLine,
                         }));
}

// One header, one detail, two phones and one email make the five lines, in that order. The detail
// line is checked in pieces: rfind with position 0 tests its beginning, and the finds test single
// fields, among them a null text written as (null).
TEST_F(DumpTest, UserDetailWritesHeaderDetailPhonesAndEmails)
{
    tagVLAPPhoneNode phones[] = {Phone(), Phone()};
    tagVLAPEmailNode emails[] = {{0, 10086001, 31000, 0, W(L"zhangwei@mail.example"), 1}};
    tagVLAPGetLADetailResponse r {};
    r.LADetail.llUserDetailId = 40001;
    r.LADetail.pstrName = W(L"张伟");
    r.LADetail.nSex = 1;
    r.LADetail.PhoneArray = {2, phones};
    r.LADetail.EmailArray = {1, emails};
    dump::UserDetail(&r);
    auto lines = Written();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "OnPullUserDetailResponse OnPullOrgListResponse [nRetCode:0]");
    EXPECT_EQ(lines[1].rfind("LADetail->[llOrgId:0],[llUserDetailId:40001],[llUserId:0],", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("[nSex:1],"), std::string::npos);
    EXPECT_NE(lines[1].find("[pstrName:张伟],"), std::string::npos);
    EXPECT_NE(lines[1].find("[pstrRemark:(null)],[bUPSMessageTransfertype:0]"), std::string::npos);
    EXPECT_EQ(lines[2], kSeatPhoneLine);
    EXPECT_EQ(lines[3], kSeatPhoneLine);
    EXPECT_EQ(lines[4],
        "EmailItem->[llOrgId:0],[llUserId:10086001],[llMainKeyId:31000],[nType:0],[pstrAccount:zhangwei@mail.example],"
        "[bActivation:1]");
}

// Each id has a bit set above the low 32, which must vanish in the log: 2^32 + 7 is written as 7,
// 3 * 2^32 + 20001 as 20001, and 2^32 + 12 as 12. The member message gives two lines, its
// IMessageDetail first, so three calls make four lines.
TEST_F(DumpTest, WideIdsUnderNarrowLabelsKeepTheirLow32Bits)
{
    tagVLAPSMStateMessage sm {2, W(L"MS1"), (LONGLONG(1) << 32) + 7, W(L"13912345678"), W(L"DELIVRD")};
    dump::SMState(&sm);
    tagVLAPOperateSynchronousMessagePush sync {0, (LONGLONG(3) << 32) + 20001, 1};
    dump::OperSynMsg(&sync);
    tagVLAPIMModifyOrgMemberMessage member {};
    member.IMessageDetail.llMsgId = 9;
    member.pstrUserName = W(L"李娜");
    member.pstrSeatPhone = W(L"8002");
    member.llNewDeptId = (LONGLONG(1) << 32) + 12;
    dump::IMModifyMember(&member);
    auto lines = Written();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
        "OnSMStateResponse->[nState:2],[pstrSMessageId:MS1],[pstrReport:DELIVRD],[lSmsServerId:7],"
        "[pstrToMobile:13912345678]");
    EXPECT_EQ(lines[1], "OnOperSynMsgResponse->[MsgType:0],[OrgID:20001],[Resend:1]");
    EXPECT_EQ(lines[2].rfind("IMessageDetail->[llOrgId:0],[llUserId:0],[llMsgId:9],", 0), 0u);
    EXPECT_EQ(lines[3],
        "OnIMModifyMemberMessage->[llNewDeptId:12],[pstrUserName:李娜],[pstrSeatPhone:8002],[pstrNewDeptName:(null)],"
        "[pstrInstantPosition:(null)]");
}

TEST_F(DumpTest, CallServerPasswordsAreMasked)
{
    tagVLAPXrcDistributeAccountDetail accounts[] = {{W(L"vm20001"), W(L"xrc-2024"), 1, 1}};
    tagVLAPPullDistributeXrcAccountResponse r {0, {1, accounts}, 20001};
    dump::XrcAccounts(&r);
    auto lines = Written();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
        "XrcDistributeAccount->[bDefaultServer:1],[llBelongServerId:1],[pstrAccount:vm20001],[pstrPassword:******]");
    // This searches what ReadLayerLog returns instead of only this test's own lines, so the
    // password must not have reached that log by another route either.
    EXPECT_EQ(vlautest::ReadLayerLog().find("xrc-2024"), std::string::npos);
}

// These labels do not match the field names and are expected exactly so: the balance 128800 stands
// under nState, the permission fields follow an OnPullAreaCodeResponse label, and the internet
// message has two tabs and three spaces in the middle. The last record writes its fields although
// its code is 3, with server id 2^32 + 4 cut to 4.
TEST_F(DumpTest, LinesWithLabelsOfTheirOwn)
{
    tagVLAPBalanceResponse balance {0, 128800, 20000, 20001};
    dump::Balance(&balance);
    tagVLAPPhoneOPPermissionResponse permission {0, 1, 0, 20001};
    dump::PhoneOPPermission(&permission);
    tagVLAPUPInternetMessage internet {20001, 20001, 5, 6, W(L"M9"), W(L"139"), W(L"hi")};
    dump::UPInternetMessage(&internet);
    tagVLAPSMTmpStateMessageRecvNotify notify {3, (LONGLONG(1) << 32) + 4, W(L"M1"), 2};
    dump::SMTmpStateRecvNotify(&notify);
    EXPECT_EQ(Written(), (std::vector<std::string> {
                             "OnPullOrgBalanceResponse->[nRetCode:0]",
                             "OnPullOrgBalanceResponse->[nRetCode:0],[nState:128800],[llAdditionalBalance:20000]",
                             "OnPullPhoneOPPermissionResponse->[nRetCode:0]",
                             "OnPullAreaCodeResponse->[nRetCode:0],[bAnswerPhoneFlag:1],[bExclusivePhoneFlag:0]",
                             "OnUpInternetMessageResponse->[llOrgId:20001],[llBillOrgId:20001],[fromUserId:5],"
                             "[lSmsServerId:6],[pstrSMessageId:M9],\t\t   [pstrReceiveMoblieNo:139],[pstrMsgContent:hi]",
                             "VLAPSMTmpStateMessageRecvNotify->[nRetCode:3]",
                             "[uRetCode:3],[pstrSMessageId:M1],[uResultCode:2],[lSmsServerId:4]",
                         }));
}

} // namespace
