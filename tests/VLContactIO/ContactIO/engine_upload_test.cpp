// The upload run against the fake book: one request at a time, answers by cookie, duplicates,
// namesakes, groups, and the faults a run meets.
#include "engine_fixture.h"

namespace {

using UploadTest = EngineTest;

TEST_F(UploadTest, OneRequestAtATimeAndTheHeaderIsNeverSent)
{
    // FileRows puts the header at index 0, so these three people are rows 1 to 3.
    FileRows({Person("张三", "13812345678,"), Person("李四", "13912345678,"), Person("王五", "13712345678,")});
    StartRun();
    EXPECT_EQ(book->requests.size(), 1u);
    EXPECT_EQ(engine.requestsSent, 1);
    // Only one request is waiting when this call starts, yet it gives three answers: the engine
    // sends the next row's request from inside the handler of the answer before it.
    EXPECT_EQ(book->AnswerAll(engine), 3);

    EXPECT_EQ(book->mostOutstanding, 1u);
    ASSERT_EQ(book->requests.size(), 3u);
    EXPECT_EQ(book->requests[0].content.name, L"张三");
    EXPECT_EQ(book->requests[2].content.name, L"王五");
    for (const auto& r : book->requests)
        EXPECT_EQ(r.group, 1);
    // The header keeps its initial state to the end and is left out of the summary's total of 3.
    EXPECT_EQ(RowAt(g_pImportList, 0)->nUploadState, eUploadNotSent);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(RowAt(g_pImportList, i)->nUploadState, eUploadAdded);
    EXPECT_EQ(engine.finished, 1);
    EXPECT_EQ(engine.PendingRequestCount(), 0u);
    EXPECT_EQ(engine.FormatImportSummary(g_pImportList),
        L"联系人总数为: 3 条 同步成功3条,失败0条（其中新添加 3 条，更新 0 条记录）。");
}

TEST_F(UploadTest, AnUnknownCookieChangesNothing)
{
    FileRows({Person("张三"), Person("李四", "13912345678,")});
    StartRun();
    VARIANT v {};
    // The answer reports success, but rows are matched by cookie alone and 9999 belongs to no
    // request. The waiting row stays pending, and the answer does not set off the next request
    // either.
    engine.ContactOperatResponse(&v, eVLCONTACT_Event_Type_AddContact, VARIANT_TRUE, 9999);
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadPending);
    EXPECT_EQ(book->requests.size(), 1u);
    EXPECT_EQ(engine.PendingRequestCount(), 1u);
}

TEST_F(UploadTest, AFailedAnswerFailsTheRowAndTheRunGoesOn)
{
    FileRows({Person("张三"), Person("李四", "13912345678,")});
    StartRun();
    // The failed answer still moves the run on: it sends the second row's request, which is then
    // the oldest one for the next call.
    book->AnswerOldest(engine, false);
    book->AnswerOldest(engine, true);
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadFailed);
    EXPECT_EQ(RowAt(g_pImportList, 2)->nUploadState, eUploadAdded);
    EXPECT_EQ(engine.FormatImportSummary(g_pImportList),
        L"联系人总数为: 2 条 同步成功1条,失败1条（其中新添加 1 条，更新 0 条记录）。");
}

TEST_F(UploadTest, DuplicatesAreSkippedOrOverwritten)
{
    // The stored contact has the first row's mobile, and that match is what makes the row a
    // duplicate.
    const LONG stored = book->AddContactNow(1, L"张三", {L"13812345678"});
    FileRows({Person("张三", "13812345678,"), Person("李四", "13912345678,")});

    engine.m_bSkipDuplicates = 1;
    StartRun();
    book->AnswerAll(engine);
    Node* dup = RowAt(g_pImportList, 1);
    // A skipped duplicate is marked in the check state, while its upload state stays at not sent.
    // The summary counts it twice, once among the failed rows and once as ignored, which gives 1
    // succeeded and 1 failed out of 2.
    EXPECT_EQ(dup->nCheckState, eRowDuplicate);
    EXPECT_EQ(dup->nUploadState, eUploadNotSent);
    EXPECT_EQ(book->CountKind(BookRequest::UpdateContact), 0u);
    ASSERT_EQ(book->requests.size(), 1u);
    EXPECT_EQ(book->requests[0].content.name, L"李四");
    EXPECT_EQ(engine.FormatImportSummary(g_pImportList),
        L"联系人总数为: 2 条 同步成功1条,失败1条（其中新添加 1 条，忽略 1 条重复记录）。");

    // Overwrite: the found contact is updated and keeps its own name.
    book->requests.clear();
    // The duplicate mark from the first run is taken off so that the row can be sent. The other
    // row is still marked as added and is not sent again, so one request is expected.
    dup->nCheckState = eRowAccepted;
    engine.m_bSkipDuplicates = 0;
    StartRun();
    book->AnswerAll(engine);
    ASSERT_EQ(book->requests.size(), 1u);
    EXPECT_EQ(book->requests[0].kind, BookRequest::UpdateContact);
    EXPECT_EQ(book->requests[0].contact, stored);
    // An update does not go through the namesake numbering: the same name sent as a new contact
    // would have become "张三(2)".
    EXPECT_EQ(book->requests[0].content.name, L"张三");
    EXPECT_EQ(dup->nUploadState, eUploadUpdated);
}

TEST_F(UploadTest, NamesakesGetTheNextNumber)
{
    // These contacts are stored without phones, so no row matches by mobile and all three rows are
    // additions. The number added is one more than the namesakes already there: one "张三" gives
    // (2), two "李四" give (3), and a name not yet in the book stays plain.
    book->AddContactNow(1, L"张三");
    book->AddContactNow(1, L"李四");
    book->AddContactNow(1, L"李四");
    FileRows({Person("张三"), Person("李四", "13912345678,"), Person("王五", "13712345678,")});
    StartRun();
    book->AnswerAll(engine);
    ASSERT_EQ(book->requests.size(), 3u);
    EXPECT_EQ(book->requests[0].content.name, L"张三(2)");
    EXPECT_EQ(book->requests[1].content.name, L"李四(3)");
    EXPECT_EQ(book->requests[2].content.name, L"王五");
}

TEST_F(UploadTest, EachMobileIsSearchedInTurn)
{
    // Only the second of the row's two mobiles is stored. The first search finds nothing, the
    // second finds the contact, and the request then carries that contact's id. The searches use
    // bare numbers, without the reader's trailing comma.
    const LONG stored = book->AddContactNow(1, L"赵六", {L"13987654321"});
    FileRows({Person("赵六", "13812345678|13987654321,")});
    StartRun();
    EXPECT_EQ(book->phoneQueries, (std::vector<std::wstring> {L"13812345678", L"13987654321"}));
    ASSERT_EQ(book->requests.size(), 1u);
    EXPECT_EQ(book->requests[0].contact, stored);
}

TEST_F(UploadTest, SilenceLeavesTheRowWaitingAndCountedFailed)
{
    FileRows({Person("张三"), Person("李四", "13912345678,")});
    StartRun();
    // No answer comes: the wizard's watchdog ends the run; the summary counts the waiting
    // row and the row never sent as failed, and nothing already stored changes.
    engine.m_bUploading = 0;
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadPending);
    EXPECT_EQ(engine.FormatImportSummary(g_pImportList),
        L"联系人总数为: 2 条 同步成功0条,失败2条（其中新添加 0 条，更新 0 条记录）。");
    // A late answer after the end of the run marks its row but starts nothing more.
    book->AnswerOldest(engine);
    // The request's cookie is still known after the run has ended, so the answer finds its row.
    // With m_bUploading at 0 the handler stops there, and the second row is never requested.
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadAdded);
    EXPECT_EQ(book->requests.size(), 1u);
}

TEST_F(UploadTest, ARequestNotSentFailsItsRowAndTheNextGoes)
{
    FileRows({Person("张三"), Person("李四", "13912345678,")});
    book->addContactNotSent = true;
    // The steps of StartRun are written out here without ContinueRun, so that the result of
    // UploadNext can be read: 0 when no request is left waiting, 1 when one has gone out.
    engine.CheckAllRows(g_pImportList);
    engine.m_bUploading = 1;
    // The first row's request does not go out; the row fails at once and the walk goes on
    // to the next, which does not go out either: nothing waits for an answer.
    EXPECT_EQ(engine.UploadNext(g_pImportList), 0);
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadFailed);
    EXPECT_EQ(RowAt(g_pImportList, 2)->nUploadState, eUploadFailed);
    EXPECT_EQ(engine.PendingRequestCount(), 0u);

    book->addContactNotSent = false;
    // A failed row is not tried again on its own, so its state is put back by hand. The first row
    // stays failed, and the walk passes over it to this one.
    RowAt(g_pImportList, 2)->nUploadState = eUploadNotSent;
    EXPECT_EQ(engine.UploadNext(g_pImportList), 1);
    EXPECT_EQ(book->requests.back().content.name, L"李四");
}

TEST_F(UploadTest, AServiceErrorFailsTheRowAndEndsTheRun)
{
    FileRows({Person("张三"), Person("李四", "13912345678,")});
    // An error from the service is treated differently from a request that was merely not sent:
    // the row fails, but the walk stops there and the next row stays untouched.
    book->phoneQueryResult = E_FAIL;
    StartRun();
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadFailed);
    EXPECT_EQ(RowAt(g_pImportList, 2)->nUploadState, eUploadNotSent);
    EXPECT_EQ(engine.finished, 1);
    EXPECT_EQ(engine.requestsSent, 0);

    // The same from an answer handler: the answer's run ends with the summary.
    book->phoneQueryResult = S_OK;
    // The first row is made sendable again. The second was never reached, so it needs no reset.
    RowAt(g_pImportList, 1)->nUploadState = eUploadNotSent;
    StartRun();
    // The error is set only after the first row's request has gone out. It therefore strikes the
    // second row's request, which is made while the first answer is being handled: the first row
    // ends as added, the second as failed.
    book->addContactResult = E_UNEXPECTED;
    book->AnswerOldest(engine);
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadAdded);
    EXPECT_EQ(RowAt(g_pImportList, 2)->nUploadState, eUploadFailed);
    // The counter runs over both halves of the test, so 2 means one finish for each run.
    EXPECT_EQ(engine.finished, 2);
}

TEST_F(UploadTest, RejectedRowsLeadToCorrection)
{
    FileRows({Person("张三"), Person("", "13912345678,")});
    StartRun();
    book->AnswerAll(engine);
    EXPECT_EQ(RowAt(g_pImportList, 2)->nCheckState, eRowRejected);
    // A rejected row does not hold up the valid ones, which are sent and answered first. The run
    // then ends by asking for correction instead of reporting that it finished, and m_bUploading
    // is cleared on this way out too.
    EXPECT_EQ(engine.toCorrect, 1);
    EXPECT_EQ(engine.finished, 0);
    EXPECT_EQ(engine.m_bUploading, 0);
    EXPECT_EQ(engine.CountRowsToCorrect(g_pImportList), 1);
}

TEST_F(UploadTest, AFileImportWithoutAGroupSendsNothing)
{
    FileRows({Person("张三")});
    // A file import sends its rows to the chosen group, and 0 means that none is chosen. An
    // address-book import takes the group from each row and runs with 0 as well.
    g_nImportGroupID = 0;
    StartRun();
    EXPECT_TRUE(book->requests.empty());
}

// ---- Address-book imports: groups ----

using GroupsTest = EngineTest;

TEST_F(GroupsTest, AMissingGroupIsRequestedOnceForAllItsRows)
{
    email_info a = Person("张三", "13812345678,"), b = Person("李四", "13912345678,");
    a.strGroup = b.strGroup = "同事";
    BookRows({a, b});
    g_nImportGroupID = 0; // an address-book import walks all its rows whatever page 1 shows
    engine.CheckAllRows(g_pImportList);
    engine.m_bUploading = 1;
    engine.StartAddressBookUpload(g_pImportList);
    // Both rows name the same missing group, and a single request goes out for it. No contact is
    // sent yet, since contact requests carry the group's id, which is known only after the answer.
    ASSERT_EQ(book->requests.size(), 1u);
    EXPECT_EQ(book->requests[0].kind, BookRequest::AddGroup);
    EXPECT_EQ(book->requests[0].groupName, L"同事");

    book->AnswerAll(engine);
    EXPECT_EQ(book->CountKind(BookRequest::AddGroup), 1u);
    ASSERT_EQ(book->CountKind(BookRequest::AddContact), 2u);
    // The id is looked up after the answers, when the group is in the book. Both contacts must
    // carry it.
    const LONG group = book->GroupByName(L"同事")->id;
    EXPECT_EQ(book->requests[1].group, group);
    EXPECT_EQ(book->requests[2].group, group);
    EXPECT_EQ(RowAt(g_pImportList, 1)->nUploadState, eUploadAdded);
    EXPECT_EQ(engine.finished, 1);
}

TEST_F(GroupsTest, ReservedAndEmptyGroupNames)
{
    const struct {
        const char* group;
        const wchar_t* requested; // null: the group exists, nothing is requested
    } cases[] = {
        {"我的好友", L"我的好友(1)"},
        {"", L"未知组"},
        {"  ", L"未知组"},
        {"客户", nullptr},
    };
    // SetUp runs once for the whole test, so each case builds its own book, service and list. The
    // engine's record of requested groups is emptied too: two cases in a row expect "未知组", and a
    // name left over from the first could suppress the request of the second.
    for (const auto& c : cases) {
        book = std::make_shared<FakeBook>();
        book->AddGroupNow(L"客户");
        engine.m_pContactService = MakeContactService(book);
        engine.m_arrRequestedGroups.clear();
        profile.ClearListIsFull(&g_pImportList);
        email_info a = Person("张三"), b = Person("李四", "13912345678,");
        a.strGroup = b.strGroup = c.group;
        BookRows({a, b});
        // The second call comes with no answer in between and must not request the group again.
        engine.CreateMissingGroups(g_pImportList);
        engine.CreateMissingGroups(g_pImportList);
        if (c.requested) {
            ASSERT_EQ(book->requests.size(), 1u) << c.group;
            EXPECT_EQ(book->requests[0].groupName, c.requested) << c.group;
            // The replacement name is written back into the row itself, so the row and the
            // requested group agree from here on.
            EXPECT_EQ(RowAt(g_pImportList, 1)->pInfo->strGroup, contactio::Narrow(c.requested)) << c.group;
        } else {
            EXPECT_TRUE(book->requests.empty()) << c.group;
        }
        // A row counts as ready both when its group exists and when the group has only been
        // requested; no answer has been delivered at this point.
        EXPECT_EQ(RowAt(g_pImportList, 1)->bGroupReady, 1) << c.group;
    }
}

TEST_F(GroupsTest, WithoutThePersonalBookNothingIsSent)
{
    book->hasOrg = false;
    email_info a = Person("张三");
    a.strGroup = "同事";
    BookRows({a});
    engine.m_bUploading = 1;
    engine.StartAddressBookUpload(g_pImportList);
    EXPECT_TRUE(book->requests.empty());
    // The row does not stay waiting: it fails at once and the run still reports its end, so the
    // window side is not left hanging.
    EXPECT_EQ(g_pImportList->nUploadState, eUploadFailed);
    EXPECT_EQ(engine.finished, 1);
    _structVLLM_CONTACTINFO record {};
    // The two results differ: 0 means that there was no personal book to add to, and -1 that the
    // caller passed no record.
    EXPECT_EQ(engine.AddContactToGroup(&record, L"同事"), 0);
    EXPECT_EQ(engine.AddContactToGroup(nullptr, L"同事"), -1);
}

TEST_F(GroupsTest, PhoneAndMailboxLists)
{
    // The pieces come back in reverse order, and commas of either width are dropped from them.
    std::wstring text = L"A，|B";
    std::vector<std::wstring> list;
    EXPECT_EQ(engine.SplitPhoneList(text, list), 1);
    EXPECT_EQ(list, (std::vector<std::wstring> {L"B", L"A"}));

    // The vertical form of the bar separates like the plain one. "1,2" becomes "12", and the bar
    // at the end leaves an empty last piece, which the reversal puts first.
    text = L"1,2︱3|";
    list.clear();
    engine.SplitPhoneList(text, list);
    EXPECT_EQ(list, (std::vector<std::wstring> {L"", L"3", L"12"}));

    // An empty list and empty pieces are valid, but a single piece that is no mailbox fails the
    // whole list.
    const struct {
        const wchar_t* text;
        int valid;
    } mails[] = {
        {L"", 1}, {L"a@b.cn", 1}, {L"a@b.cn||c@d.cn", 1}, {L"a@b.cn|nomail", 0}, {L"nomail", 0},
    };
    for (const auto& m : mails)
        EXPECT_EQ(engine.CheckEmailList(m.text), m.valid) << m.text;

    // An empty trade name gets 20, the same code that a record without an industry carries.
    EXPECT_EQ(engine.TradeNameToCode(L""), 20);
    EXPECT_EQ(engine.TradeNameToCode(L"软件"), 7);
}

TEST(AnswerResults, SuccessFollowsTheResultCodeOfTheOperation)
{
    EXPECT_TRUE(IsSuccessfulAnswer(eVLCONTACT_Event_Type_AddContact, eVLCONTACT_Event_Result_AddContact_Succeeded));
    EXPECT_FALSE(IsSuccessfulAnswer(eVLCONTACT_Event_Type_AddContact, eVLCONTACT_Event_Result_AddContact_Failed));
    EXPECT_TRUE(IsSuccessfulAnswer(eVLCONTACT_Event_Type_ModifyContact, eVLCONTACT_Event_Result_ModifyContact_Succeeded));
    // Success codes belong to their operation: the one for an added contact does not count as
    // success for a modified one, so type and result must be tested together.
    EXPECT_FALSE(IsSuccessfulAnswer(eVLCONTACT_Event_Type_ModifyContact, eVLCONTACT_Event_Result_AddContact_Succeeded));
    EXPECT_TRUE(IsSuccessfulAnswer(eVLCONTACT_Event_Type_AddGroup, eVLCONTACT_Event_Result_AddGroup_Succeeded));
    EXPECT_FALSE(IsSuccessfulAnswer(eVLCONTACT_Event_Type_AddGroup, eVLCONTACT_Event_Result_AddGroup_Failed));
    // A plain VARIANT_TRUE is accepted as success alongside the operation's own code.
    EXPECT_TRUE(IsSuccessfulAnswer(eVLCONTACT_Event_Type_AddContact, VARIANT_TRUE));
}

} // namespace
