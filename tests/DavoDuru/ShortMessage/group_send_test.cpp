// The group-send engine on the database server: rows written and buffered, statuses that
// reach buffered rows, the two time-outs of a send's result, the result texts, and rows
// that cannot be written.
#include "sms_fixture.h"
#include "DataBase_records.h"

using namespace smstest;

namespace {

// Fixture for sends that go through the real buffer, controller and database, with only the
// outgoing messages captured in messages->sent. A send writes its first row at once and leaves the
// rest in the CSaveSendMSList singleton until Flush is called, so tests drain it themselves. Each
// helper reads or builds data for the current owner and talking id; a test that sends more than
// once changes talking first, to keep the counts and result texts apart.
class GroupSendTest : public SmsTest {
protected:
    // Recipients are numbered from 1, so a row can be found by its number: i = 50 gives
    // 13800100050 and map user 7050. All rows share one lOrgServerId, which the outgoing message
    // carries as its cookie.
    std::vector<tagGroupSendRow> Rows(int n)
    {
        std::vector<tagGroupSendRow> rows;
        for (int i = 1; i <= n; ++i) {
            tagGroupSendRow r;
            r.lLMServerId = 100 + i;
            r.lOrgServerId = 20001;
            r.lMapUserId = 7000 + i;
            r.nContactType = 1;
            r.strName = L"成员" + std::to_wstring(i);
            r.strNumber = L"13800" + std::to_wstring(100000 + i);
            rows.push_back(r);
        }
        return rows;
    }
    // Every field is filled so that the send is accepted; nRecipients is set apart from the row
    // vector and can be made to disagree with it. The current value of talking is taken, so change
    // talking before calling this.
    tagGroupSendArgs Args(int n)
    {
        tagGroupSendArgs a;
        a.strSessionId = L"S1";
        a.strTalkingId = talking;
        a.strUserName = L"张伟";
        a.strPlaceholder = L"1";
        a.strContent = L"周五开会";
        a.nRecipients = n;
        return a;
    }
    // Counts database rows only, not the buffered ones. The -1 start keeps a query that sets
    // nothing from passing as zero rows.
    int StoredRows()
    {
        int32_t n = -1;
        DataBase_MSM_GetMoreSMessageRecordNumByTalkingId(owner, talking, &n);
        return n;
    }
    // Gives the first message id stored for this number in the current talking, or an empty string
    // while its row is not in the database. The ids are copied out before the array is freed.
    std::wstring IdOf(const std::wstring& number)
    {
        tagStrArray ids {};
        DataBase_MSM_GetAllMessageIdbyTalking(owner, talking, number, &ids);
        std::vector<std::wstring> out;
        CStructProc::AppendStrArray(&ids, out);
        vldb::FreeStrArray(&ids);
        return out.empty() ? L"" : out.front();
    }
    int StateOf(const std::wstring& id)
    {
        int32_t state = -1;
        DataBase_SM_GetSMessageRecordStateByMessageId(id, &state);
        return state;
    }
    // Reads the result from one row that has it, skipping rows where F_RESULT is still blank; the
    // tests take an empty return as "not written yet".
    std::wstring ResultText()
    {
        return QueryText("select F_RESULT from TMSMESSAGE where F_TALKINGID='" + Narrow(talking) +
            "' and F_RESULT<>'' limit 1");
    }
    // Without a number the status speaks for the whole group and pstrToMobile stays null; with one
    // it reports on a single recipient. The struct holds raw pointers into m_texts, so it must not
    // outlive the fixture.
    tagSMStatusInfo Status(const std::wstring& id, int code, const std::wstring& to = L"")
    {
        tagSMStatusInfo s {};
        s.nStatus = code;
        m_texts.push_back(id);
        s.pstrMessageId = m_texts.back().data();
        if (!to.empty()) {
            m_texts.push_back(to);
            s.pstrToMobile = m_texts.back().data();
        }
        return s;
    }
    // A list, because push_back leaves its earlier elements where they are. In a vector, growth
    // would move the strings and leave the pointers handed out by Status dangling.
    std::list<std::wstring> m_texts;
};

} // namespace

TEST_F(GroupSendTest, OneRecipientWrittenAtOnceNothingBuffered)
{
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    // The buffer is a singleton shared by the tests, so the check compares with the count before
    // the send.
    int before = buffer->GetCount();
    ASSERT_EQ(GroupSendShortMessage(nullptr, Rows(1), Args(1)), 1);
    EXPECT_EQ(buffer->GetCount(), before);
    EXPECT_EQ(StoredRows(), 1);
    ASSERT_EQ(messages->sent.size(), 1u);
    EXPECT_TRUE(messages->sent[0].group);
    // Each receiver is written as number, bar, map user id; several are joined by commas.
    EXPECT_EQ(messages->sent[0].receivers, L"13800100001|7001");
    EXPECT_EQ(messages->sent[0].cookie, 20001u);
}

TEST_F(GroupSendTest, RefusedSends)
{
    struct Case {
        const char* what;
        std::function<void(tagGroupSendArgs&)> change;
    };
    const Case cases[] = {
        {"no talking id", [](tagGroupSendArgs& a) { a.strTalkingId.clear(); }},
        {"no signature name", [](tagGroupSendArgs& a) { a.strUserName.clear(); }},
        {"no placeholder", [](tagGroupSendArgs& a) { a.strPlaceholder.clear(); }},
        {"no recipients", [](tagGroupSendArgs& a) { a.nRecipients = 0; }},
        {"over 100", [](tagGroupSendArgs& a) { a.nRecipients = 101; }},
        {"no content", [](tagGroupSendArgs& a) { a.strContent.clear(); }},
    };
    for (const Case& c : cases) {
        tagGroupSendArgs a = Args(1);
        c.change(a);
        // Args(1) is valid by itself, so the one changed field alone causes the refusal. Passing
        // 101 rows means the "over 100" case fails on the limit and not on a shortage of rows.
        EXPECT_EQ(GroupSendShortMessage(nullptr, Rows(101), a), 0) << c.what;
    }
    EXPECT_TRUE(messages->sent.empty());
}

TEST_F(GroupSendTest, HundredRecipientsBufferedReportForBufferedRowKept)
{
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    tagSMSBalanceInfo balance;
    balance.bValid = 1;
    balance.llBalance = 100000;
    balance.llPrice = 100;
    ASSERT_EQ(GroupSendShortMessage(&balance, Rows(100), Args(100)), 1);
    EXPECT_EQ(buffer->GetCount(), 99);
    EXPECT_EQ(StoredRows(), 1);
    // The charge covers all recipients at send time, 100 × 100 = 10000, although just one row is
    // stored so far.
    EXPECT_EQ(balance.llBalance, 100000 - 100 * 100);
    ASSERT_EQ(messages->sent.size(), 1u);
    // 99 commas separate 100 receivers: the message goes out once for the whole group, without
    // waiting for the buffered rows.
    EXPECT_EQ(std::count(messages->sent[0].receivers.begin(), messages->sent[0].receivers.end(), L','), 99);

    // A report for recipient 50 while its row waits behind 48 others, and the group status.
    const std::wstring number50 = L"13800100050";
    CSerMsgController* controller = CSerMsgController::GetInstance();
    controller->OnSMessageStatus(Status(talking, 2, number50), false);
    EXPECT_TRUE(CMAssistant::GetInstance()->Items().empty()) << "a group recipient opens no item";

    // The worker's turns: one row each.
    EXPECT_EQ(buffer->Flush(2), 1);
    EXPECT_EQ(StoredRows(), 2);
    buffer->Flush(-1);
    EXPECT_EQ(buffer->GetCount(), 0);
    EXPECT_EQ(StoredRows(), 100);
    // The status that came in while the row was buffered is now in the stored row, and the
    // neighbour's state shows that it touched no other.
    EXPECT_EQ(StateOf(IdOf(number50)), 2);
    EXPECT_EQ(StateOf(IdOf(L"13800100051")), 0);

    // A report for a row already written reaches its first row only.
    controller->OnSMessageStatus(Status(talking, 3, L"13800100060"), false);
    EXPECT_EQ(StateOf(IdOf(L"13800100060")), 3);
}

TEST_F(GroupSendTest, ResultTexts)
{
    ASSERT_EQ(GroupSendShortMessage(nullptr, Rows(3), Args(3)), 1);
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    buffer->Flush(-1);
    ASSERT_EQ(StoredRows(), 3);
    // Built by hand and not given to the controller, so no time-out plays a part and the text can
    // be checked directly.
    auto pending = NewGroupSendPending(nullptr, talking, 3, CurrentRecordDate());

    int submitted = -1, failure = -1;
    buffer->CountSubmitted(owner, talking, &submitted, &failure);
    EXPECT_EQ(submitted, 3);
    EXPECT_EQ(MakeGroupResultText(*pending, failure, submitted), L"发送总数3条, 提交成功率100.0 %, 失败0条。");

    // Marks one of the three rows as failed. CountSubmitted then leaves it out of submitted and
    // hands its code back in failure, which picks the reason at the end of the text.
    DataBase_SM_SetRecordStatusAndTimerBySMRequest(IdOf(L"13800100002"), 2);
    buffer->CountSubmitted(owner, talking, &submitted, &failure);
    EXPECT_EQ(submitted, 2);
    EXPECT_EQ(failure, 2);
    // 2 of 3 is 66.67 percent, but the text shows 66.0: the percentage is cut to a whole number
    // before it is formatted. The failed count is the total less the submitted, 3 - 2 = 1.
    EXPECT_EQ(MakeGroupResultText(*pending, failure, submitted),
        L"发送总数3条, 提交成功率66.0 %, 失败1条。失败原因:余额不足");

    // Illegal words ride with code 13, their last "|" dropped.
    DataBase_SM_SetRecordStatusAndTimerBySMRequest(IdOf(L"13800100002"), 13);
    pending->strIllegalWords = L"赌博|";
    buffer->CountSubmitted(owner, talking, &submitted, &failure);
    EXPECT_EQ(MakeGroupResultText(*pending, failure, submitted),
        L"发送总数3条, 提交成功率66.0 %, 失败1条。失败原因:内部连号\n赌博");

    // More rows than the database holds: not judged yet.
    pending->nRows = 4;
    EXPECT_EQ(MakeGroupResultText(*pending, failure, submitted), L"");
}

// With no window open the result is written once every row is in the database: rows still
// buffered at the deadline delay it rather than lose it.
TEST_F(GroupSendTest, ClosedWindowsResultWaitsForBufferedRows)
{
    std::atomic<int64_t> now {1700000000};
    // The clock is replaced so that deadlines pass without real waiting. The lambda refers to the
    // local variable now, so the clock must be reset before the test returns.
    CNormalTimeouter::SetClock([&] { return now.load(); });
    CSerMsgController* controller = CSerMsgController::GetInstance();
    controller->Initialize();
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    ASSERT_EQ(GroupSendShortMessage(nullptr, Rows(3), Args(3)), 1);
    ASSERT_GT(buffer->BufferedRows(talking), 0);
    controller->WatchGroupSend(NewGroupSendPending(nullptr, talking, 3, CurrentRecordDate()));
    // A group status without a number counts as the answer, which makes the result due at five
    // seconds instead of thirty.
    controller->OnGroupSMessageStatus(Status(talking, 0));
    const int64_t start = now.load();
    // Eight fake seconds pass the five-second deadline but stay well short of thirty. The messages
    // are pumped for a short real time at each step so that a due result has the chance to be
    // handled.
    for (int s = 1; s <= 8; ++s) {
        now = start + s;
        vl::mfc::test::PumpMessages(150);
    }
    EXPECT_EQ(ResultText(), L"") << "judged before every row was written";
    EXPECT_EQ(controller->Pending().Count(), 1u) << "the result was dropped";
    buffer->Flush(-1);
    // The clock goes on from second 9 and never steps back; the loop ends as soon as the text
    // appears.
    for (int s = 9; s <= 40 && ResultText().empty(); ++s) {
        now = start + s;
        vl::mfc::test::PumpUntil([&] { return !ResultText().empty(); }, 400);
    }
    EXPECT_EQ(ResultText(), L"发送总数3条, 提交成功率100.0 %, 失败0条。");
    EXPECT_EQ(controller->Pending().Count(), 0u);
    // The time-out list stays running: it cannot start again once stopped.
    CNormalTimeouter::SetClock(nullptr);
}

TEST_F(GroupSendTest, ResultAtFiveSecondsWhenAnsweredElseAtThirty)
{
    std::atomic<int64_t> now {1700000000};
    CNormalTimeouter::SetClock([&] { return now.load(); });
    CSerMsgController* controller = CSerMsgController::GetInstance();
    controller->Initialize();
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();

    struct Case {
        const char* what;
        bool answered;
        int firstSeconds;
    };
    const Case cases[] = {{"status within 5 s", true, 5}, {"no status", false, 30}};
    for (const Case& c : cases) {
        // A new talking id for each case, otherwise ResultText would find the previous case's
        // result at once.
        talking += L"x";
        ASSERT_EQ(GroupSendShortMessage(nullptr, Rows(2), Args(2)), 1) << c.what;
        buffer->Flush(-1);
        controller->WatchGroupSend(NewGroupSendPending(nullptr, talking, 2, CurrentRecordDate()));
        if (c.answered)
            controller->OnGroupSMessageStatus(Status(talking, 0));
        // Starts from where the last case left the clock, so time only moves forward.
        int64_t start = now.load();
        // Second by second: the result is written at the first moment it is due.
        int at = -1;
        for (int s = 1; s <= 40 && at < 0; ++s) {
            now = start + s;
            vl::mfc::test::PumpUntil([&] { return !ResultText().empty(); }, 400);
            if (!ResultText().empty())
                at = s;
        }
        // The list fires once a deadline has passed: within a second after each.
        EXPECT_GE(at, c.firstSeconds) << c.what;
        // The two seconds of slack allow for the list firing after the deadline and for the text
        // being seen one step later. If no result ever comes, at stays -1 and the lower bound
        // fails.
        EXPECT_LE(at, c.firstSeconds + 2) << c.what;
        EXPECT_EQ(ResultText(), L"发送总数2条, 提交成功率100.0 %, 失败0条。") << c.what;
        EXPECT_EQ(controller->Pending().Count(), 0u) << c.what;
    }
    // Stopping is final, so a test that needs the time-out list has to run before this one.
    CNormalTimeouter::GetInstance()->Stop();
    CNormalTimeouter::SetClock(nullptr);
}

TEST_F(GroupSendTest, RowsThatCannotBeWrittenStillGiveAResult)
{
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    ASSERT_EQ(GroupSendShortMessage(nullptr, Rows(3), Args(3)), 1);
    ASSERT_EQ(buffer->GetCount(), 2);
    // With the table renamed away each insert fails, while the row already written is kept for
    // later.
    ASSERT_TRUE(ExecRaw("ALTER TABLE TMSMESSAGE RENAME TO TMSMESSAGE_AWAY"));
    // Each failed row is tried again on later turns, then given up.
    for (int turn = 0; turn < 2 * CSaveSendMSList::kMaxAttempts; ++turn)
        EXPECT_EQ(buffer->Flush(1), 0);
    EXPECT_EQ(buffer->GetCount(), 0);
    ASSERT_TRUE(ExecRaw("ALTER TABLE TMSMESSAGE_AWAY RENAME TO TMSMESSAGE"));
    EXPECT_EQ(buffer->LostRows(talking), 2);

    auto pending = NewGroupSendPending(nullptr, talking, 3, CurrentRecordDate());
    int submitted = -1, failure = -1;
    buffer->CountSubmitted(owner, talking, &submitted, &failure);
    EXPECT_EQ(submitted, 1);
    // No stored row carries this code: it stands in for the rows that were given up, so the result
    // still has a reason to show. One of three is 33.3 percent, shown as 33.0.
    EXPECT_EQ(failure, 10);
    EXPECT_EQ(MakeGroupResultText(*pending, failure, submitted),
        L"发送总数3条, 提交成功率33.0 %, 失败2条。失败原因:内部错误");
}

// The first row is written at once; when the database refuses it, it waits at the buffer's
// head like the other rows: a later turn writes it, or it is given up and counted, and the
// send's result comes either way (with no window open it is written into the rows).
TEST_F(GroupSendTest, AFirstRowTheDatabaseRefusedIsTriedAgainOrCountedLost)
{
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    struct Case {
        const char* what;
        int recipients;
        bool givenUp;
        int stored;
        const wchar_t* result;
    };
    const Case cases[] = {
        {"one recipient, written on the next turn", 1, false, 1, L"发送总数1条, 提交成功率100.0 %, 失败0条。"},
        {"two recipients, the first given up", 2, true, 1,
            L"发送总数2条, 提交成功率50.0 %, 失败1条。失败原因:内部错误"},
    };
    // The database is open before its table goes: opening it would make the table again.
    ASSERT_EQ(StoredRows(), 0);
    for (const Case& c : cases) {
        talking += L"f";
        ASSERT_TRUE(ExecRaw("ALTER TABLE TMSMESSAGE RENAME TO TMSMESSAGE_AWAY"));
        // The send still reports success when its first row is refused, since the row is kept in
        // the buffer.
        ASSERT_EQ(GroupSendShortMessage(nullptr, Rows(c.recipients), Args(c.recipients)), 1) << c.what;
        EXPECT_EQ(buffer->BufferedRows(talking), c.recipients) << c.what << ": the refused first row was dropped";
        // What the window (or the closed window's watch) counts as the send's rows.
        int rows = 0;
        buffer->CountTalkingRecords(owner, talking, &rows);
        // Nothing can be stored at this point, so the count comes from the buffered rows. It is
        // taken before any row is given up, which later lets a lost row show as failed in the
        // result.
        EXPECT_EQ(rows, c.recipients) << c.what;
        if (c.givenUp)
            for (int turn = 0; turn < CSaveSendMSList::kMaxAttempts; ++turn)
                EXPECT_EQ(buffer->Flush(1), 0) << c.what;
        ASSERT_TRUE(ExecRaw("ALTER TABLE TMSMESSAGE_AWAY RENAME TO TMSMESSAGE"));
        buffer->Flush(-1);
        EXPECT_EQ(StoredRows(), c.stored) << c.what;
        EXPECT_EQ(buffer->LostRows(talking), c.givenUp ? 1 : 0) << c.what;

        auto pending = NewGroupSendPending(nullptr, talking, rows, CurrentRecordDate());
        int submitted = -1, failure = -1;
        buffer->CountSubmitted(owner, talking, &submitted, &failure);
        // The text is written into the send's stored rows, so at least one must have reached the
        // database; in the second case that is the second recipient's.
        EXPECT_EQ(WriteGroupResult(*pending, failure, submitted), 1) << c.what;
        EXPECT_EQ(ResultText(), c.result) << c.what;
    }
    EXPECT_EQ(messages->sent.size(), 2u) << "each send still went out";
}

TEST_F(GroupSendTest, ExitWritesEveryBufferedRow)
{
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    ASSERT_EQ(GroupSendShortMessage(nullptr, Rows(5), Args(5)), 1);
    EXPECT_EQ(buffer->GetCount(), 4);
    buffer->Flush(-1); // what the exit command asks for
    EXPECT_EQ(buffer->GetCount(), 0);
    EXPECT_EQ(StoredRows(), 5);
}

TEST(SmsBalance, DeductionLowersWhatTheNextCheckCompares)
{
    tagSMSBalanceInfo b;
    // While bValid is unset nothing is deducted and 0 is returned.
    EXPECT_EQ(DeductSmsBalance(&b, 1), 0) << "no balance answer yet";
    b.bValid = 1;
    b.llBalance = 150;
    b.llCredit = 1000;
    b.llPrice = 100;
    // Two messages cost 200: the balance pays its 150 first and the credit covers the other 50,
    // leaving 0 and 950.
    EXPECT_EQ(DeductSmsBalance(&b, 2), 1);
    EXPECT_EQ(b.llBalance + b.llCredit, 1150 - 200);
    EXPECT_EQ(b.llBalance, 0);
    b.bQuotaMode = 1;
    b.llUsed = 10;
    // In quota mode the cost is added to llUsed instead: 10 + 3 × 100 = 310.
    DeductSmsBalance(&b, 3);
    EXPECT_EQ(b.llUsed, 310);
}
