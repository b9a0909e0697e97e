// What an answer takes from its request, and the commands of made-up answers.
#include "AnswerFields.h"
#include "AuthCommand.h"
#include "AuthRecords.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vlap;

namespace {

// Turns a null text into a visible word, so a field that was not filled fails the comparison with
// a readable message; building a wstring from null is undefined.
std::wstring Str(const wchar_t* s)
{
    return s ? s : L"(null)";
}

// A request carrying every field an answer may take, each with its own value.
std::unique_ptr<tagAuthRequest> FullRequest()
{
    auto r = std::make_unique<tagAuthRequest>();
    // The tens digit tells the source of an id: 1 is the request itself, 2 `phone`, 3 `outPhone`,
    // 4 `detail`, 5 `balanceEtc` and 6 `maxCallDur`. If a check expects 21 and reads 31, the id
    // was taken from `outPhone` instead of `phone`.
    r->orgId = 11;
    r->seatMainKeyId = 12;
    r->smallValue = 3;
    r->text1 = "0591";
    r->sm.pstrMsId = DupText(L"MSG-9");
    r->phone.llOrgId = 21;
    r->phone.llMainKeyId = 22;
    r->phone.pstrPhoneNumber = DupText(L"075511");
    r->outPhone.llOrgId = 31;
    r->outPhone.pstrPhoneNumber = DupText(L"075522");
    r->detail.llOrgId = 41;
    r->detail.pstrName = DupText(L"李四");
    // AppendEntry adds one entry to the array and returns it, so the detail has exactly one phone,
    // which the copy test counts.
    SetText(AppendEntry(r->detail.PhoneArray)->pstrPhoneNumber, DupText(L"139"));
    r->balanceEtc.llOrgId = 51;
    r->maxCallDur.llOrgId = 61;
    return r;
}

// An answer filled from a request for as long as the object lives. The destructor releases the
// body, also when an ASSERT leaves the test early. The request must keep its own texts, because
// several answers are made from one request and each is released in turn.
struct Copied {
    tagAuthAnswer answer;
    explicit Copied(uint32_t command, const tagAuthRequest& r)
    {
        // The command has to be set first, because CopyRequestFields chooses by it which fields to
        // take.
        answer.command = command;
        CopyRequestFields(answer, r);
    }
    ~Copied() { CAPDecoderAgent::Instance().ReleaseBody(answer); }
    AuthAnswerBody& b() { return answer.body; }
};

} // namespace

TEST(AnswerFields, OrganisationIdsComeFromTheRequest)
{
    const auto r = FullRequest();
    // Each row names a command, a reader for one field and the value expected there. The readers
    // capture nothing, so they convert to plain function pointers. For 0x80000018 the organisation
    // is the request's own 11 and not the 31 of `outPhone`, although that answer takes its phone
    // record from `outPhone`. Commands 0x80000012, 0x80000028, 0x80000050 and 0x80000052 have two
    // rows, one for each field.
    struct Case {
        uint32_t command;
        LONGLONG (*read)(AuthAnswerBody&);
        LONGLONG expected;
    } cases[] = {
        {0x80000005, [](AuthAnswerBody& b) { return b.orgState.llOrgId; }, 11},
        {0x80000006, [](AuthAnswerBody& b) { return b.outPhoneList.llOrgId; }, 11},
        {0x80000007, [](AuthAnswerBody& b) { return b.balance.llOrgId; }, 11},
        {0x80000011, [](AuthAnswerBody& b) { return b.seatPhoneList.llOrgId; }, 11},
        {0x80000012, [](AuthAnswerBody& b) { return b.switchSeatPhone.llOrgId; }, 21},
        {0x80000012, [](AuthAnswerBody& b) { return b.switchSeatPhone.llSeatPhoneMainKeyId; }, 22},
        {0x80000013, [](AuthAnswerBody& b) { return b.getDetail.llOrgId; }, 11},
        {0x80000014, [](AuthAnswerBody& b) { return b.updateDetail.llOrgId; }, 41},
        {0x80000015, [](AuthAnswerBody& b) { return b.addSeatPhone.llOrgId; }, 21},
        {0x80000018, [](AuthAnswerBody& b) { return b.switchOutPhone.llOrgId; }, 11},
        {0x80000020, [](AuthAnswerBody& b) { return b.modifySeatPhone.llOrgId; }, 21},
        {0x80000021, [](AuthAnswerBody& b) { return b.resetOutPhoneBind.llOrgId; }, 11},
        {0x80000024, [](AuthAnswerBody& b) { return b.consumeLimit.llOrgId; }, 11},
        {0x80000026, [](AuthAnswerBody& b) { return b.balanceEtc.llOrgId; }, 51},
        {0x80000027, [](AuthAnswerBody& b) { return b.maxCallDur.llOrgId; }, 61},
        {0x80000028, [](AuthAnswerBody& b) { return b.delSeatPhone.llOrgId; }, 21},
        {0x80000028, [](AuthAnswerBody& b) { return b.delSeatPhone.llMainKeyId; }, 22},
        {0x80000032, [](AuthAnswerBody& b) { return b.phoneOPPermission.llOrgId; }, 11},
        {0x80000047, [](AuthAnswerBody& b) { return b.xrcIp.llOrgId; }, 11},
        {0x80000048, [](AuthAnswerBody& b) { return b.xrcAccount.llOrgId; }, 11},
        {0x80000050, [](AuthAnswerBody& b) { return b.updateUPSMRecvMobile.llOrgId; }, 11},
        {0x80000050, [](AuthAnswerBody& b) { return b.updateUPSMRecvMobile.llSeatMainkeyId; }, 12},
        {0x80000052, [](AuthAnswerBody& b) { return b.updateUPSMRecvStrategy.llOrgId; }, 11},
        {0x80000052, [](AuthAnswerBody& b) { return LONGLONG(b.updateUPSMRecvStrategy.bSMessageRecveType); }, 3},
    };
    for (const Case& c : cases) {
        // A new answer for each row, so a value left by an earlier command cannot satisfy a later
        // check.
        Copied a(c.command, *r);
        EXPECT_EQ(c.read(a.b()), c.expected) << std::hex << c.command;
    }
}

TEST(AnswerFields, RecordsAndTextsAreCopiedNotShared)
{
    auto r = FullRequest();
    {
        Copied a(0x80000014, *r);
        EXPECT_EQ(Str(a.b().updateDetail.LADetail.pstrName), L"李四");
        ASSERT_EQ(a.b().updateDetail.LADetail.PhoneArray.nSize, 1);
        // Equal contents are not enough: if the array were shared, releasing the answer would free
        // the phones the request still points to.
        EXPECT_NE(a.b().updateDetail.LADetail.PhoneArray.pArray, r->detail.PhoneArray.pArray);
        EXPECT_EQ(Str(a.b().updateDetail.LADetail.PhoneArray.pArray[0].pstrPhoneNumber), L"139");
    }
    for (uint32_t command : {0x80000015u, 0x80000020u}) {
        Copied a(command, *r);
        // Both commands copy the same `phone` record, but each into its own member of the body.
        const tagVLAPPhoneNode& phone
            = command == 0x80000015u ? a.b().addSeatPhone.SeatPhone : a.b().modifySeatPhone.SeatPhone;
        EXPECT_EQ(Str(phone.pstrPhoneNumber), L"075511");
        EXPECT_NE(phone.pstrPhoneNumber, r->phone.pstrPhoneNumber);
    }
    {
        Copied a(0x80000018, *r);
        EXPECT_EQ(Str(a.b().switchOutPhone.OutPhone.pstrPhoneNumber), L"075522");
    }
    // Three commands fill the same member from the request's message id, two of them differing
    // only in their top digit.
    for (uint32_t command : {0x80000008u, 0x80000057u, 0x10000057u}) {
        Copied a(command, *r);
        EXPECT_EQ(Str(a.b().sendSM.pstrMsId), L"MSG-9");
    }
    {
        Copied a(0x80000044, *r);
        // The request holds the area code as narrow text, and the answer has it as wide text.
        EXPECT_EQ(Str(a.b().updateAreaCode.pstrAreaCode), L"0591");
    }
    // Commands not in the table copy nothing.
    Copied none(0x80000004, *r);
    // The request does carry an organisation id, 11, yet the list stays empty.
    EXPECT_EQ(none.b().orgList.OrgArray.nSize, 0);
}

TEST(AnswerFields, MadeUpAnswerCommands)
{
    // The answers are written out because they do not follow one pattern: a group message is
    // answered in the 0x10000000 range, and one acknowledgement gives 0, no command at all.
    struct Case {
        uint32_t request;
        uint32_t answer;
    } cases[] = {
        {cmd::kLogin, 0x80000001},
        {cmd::kGetOrgList, 0x80000004},
        {cmd::kSendSM, 0x80000008},
        {cmd::kSendGroupSM, 0x10000057}, // so that OnSendGSMSResponse fires
        {cmd::kUpdateUPSMRecvStrategy, 0x80000052},
        {cmd::kAckSMState, 0x80000009},
        {cmd::kAckIMPhoneChange, 0x80000030},
        {cmd::kAckInternetMessage, 0x80000059},
        {cmd::kAckQDNewTask, 0}, // fires nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(MadeUpAnswerCommand(c.request), c.answer) << std::hex << c.request;
}

TEST(AnswerFields, EveryRecordEventHasItsCommand)
{
    // 54 events carry a record; 0x80000029/30/31 share one and 0x80000057/0x10000057 another.
    int commands = 0;
    // Holds each event once, however many commands lead to it, while `commands` counts every
    // command that has a record.
    std::vector<AuthEventFn> events;
    AuthAnswerBody body {};
    // Takes the record as `auto&` because its type changes with the command. Only the event is
    // looked at, so the empty body is enough.
    auto note = [&](auto&, AuthEventFn fn) {
        if (std::find(events.begin(), events.end(), fn) == events.end())
            events.push_back(fn);
    };
    // Tries 3 × 154 = 462 commands, including those with hex letters such as 0x0A, so a command
    // added in these ranges changes the count.
    for (uint32_t top : {0x10000000u, 0x20000000u, 0x80000000u})
        for (uint32_t low = 0; low <= 0x99; ++low)
            if (VisitAnswer(top | low, body, note))
                ++commands;
    // 54 events give 57 commands: three commands on one event add 2, and two commands on another
    // add 1.
    EXPECT_EQ(commands, 57);
    EXPECT_EQ(events.size(), 54u);
    // VisitAnswer returns false when a command has no record to hand over, as for these three.
    EXPECT_FALSE(VisitAnswer(0x80000002, body, [](auto&, AuthEventFn) {}));
    EXPECT_FALSE(VisitAnswer(0x80000059, body, [](auto&, AuthEventFn) {}));
    EXPECT_FALSE(VisitAnswer(0x80000069, body, [](auto&, AuthEventFn) {}));
}
