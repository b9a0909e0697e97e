// The user's side of the task data against the real database server: templates with their
// defaults, the current task, and the switch to a user without an organisation.
#include "qd_fakes.h"

namespace {

using namespace qdtest;
using namespace vlqd;

// The tests compare these texts for exact equality, so a changed character or punctuation mark in
// a default fails them. {name} stays unexpanded because the task data hands templates out raw.
const std::wstring kSm1 = L"{name}先生，您好！我是刚与您通话的星帆科技公司的陈朗，感谢您对我工作的支持。谢谢！";
const std::wstring kSm2 = L"{name}小姐，您好！我是刚与您通话的星帆科技公司的陈朗，感谢您对我工作的支持。谢谢！";
const std::wstring kFollow1 = L"客户暂时不方便接听电话，需要在下班后联系。";
const std::wstring kFollow2 = L"客户购买意向较强，但需要进一步跟进。";

// Drops the ids, which the store assigns, and keeps the order, so a test can compare a whole list
// without knowing the id numbers.
std::vector<std::wstring> Texts(const std::vector<QDTemplateItem>& items)
{
    std::vector<std::wstring> out;
    for (auto& i : items)
        out.push_back(i.text);
    return out;
}

// The tests see the task data from three sides: messages caught by the spies, requests logged by
// the web fake, and rows read or seeded through db. Within this fixture the tests use user ids of
// their own, 5001 to 5006, so records written for one test's user are not taken for another's.
class QuickDialUser : public ::testing::Test {
protected:
    // The fake clock goes in before Init, and the spies register once the data is ready to take
    // them. If the database cannot be created, gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        web.Register();
        data = std::make_unique<CQuickDialData>();
        data->SetClock(clock);
        data->Init();
        spies.RegisterWith(*data);
        ASSERT_EQ(vl::com::CreateInstance<IDataBase>(CLSID_DataBase, &db), S_OK);
    }
    // Shutdown comes while the spies, web fake and clock still exist, since as members they are
    // destroyed after TearDown.
    void TearDown() override
    {
        data->Shutdown();
        data.reset();
    }
    // Keeps the arrival order and drops other notices, such as the task list's, that SetUserInfo
    // also causes.
    std::vector<Received> TemplateMessages()
    {
        std::vector<Received> out;
        for (auto& r : spies.Log())
            if (r.msg == WM_QD_UPDATE_SM_TEMPLATE || r.msg == WM_QD_UPDATE_FOLLOW_TEMPLATE)
                out.push_back(r);
        return out;
    }
    // The order matters: a worker may post until it finishes, so pumping first could miss its last
    // messages. A failed ASSERT leaves this helper, not the test that called it.
    void Settle()
    {
        ASSERT_TRUE(data->WaitWorkersIdle(5000));
        Spies::Pump(30);
    }

    // Declared before the spies, which are built from its raw pointer; members are initialised in
    // declaration order.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Spies spies {clock.get()};
    FakeWebServer web;
    std::unique_ptr<CQuickDialData> data;
    CComPtr<IDataBase> db;
};

TEST_F(QuickDialUser, ANewUserGetsTheFourDefaultTexts)
{
    data->SetUserInfo(5001, 0);
    Settle();
    EXPECT_EQ(Texts(data->GetAllSmTemplate()), (std::vector<std::wstring> {kSm1, kSm2}));
    EXPECT_EQ(Texts(data->GetAllFollowTemplate()), (std::vector<std::wstring> {kFollow1, kFollow2}));
    auto sms = data->GetAllSmTemplate();
    // The ids are compared with each other rather than with fixed numbers, as the store chooses
    // them.
    EXPECT_LT(sms[0].id, sms[1].id);
    // One notice is expected for each default added: two SMS texts give 2 messages to one window,
    // and two follow-up texts give 2 rounds to seven windows, so 2 + 14 = 16 in this order.
    std::vector<Received> expected {{QD_KEY_SM_TEMPLATE, 1579}, {QD_KEY_SM_TEMPLATE, 1579}};
    for (int round = 0; round < 2; ++round)
        for (int key : {13, 5, 7, 8, 9, 10, 11})
            expected.push_back({key, 1580});
    EXPECT_EQ(TemplateMessages(), expected);

    // the same user again: nothing added, nothing posted
    spies.Clear();
    data->SetUserInfo(5001, 0);
    Settle();
    EXPECT_EQ(data->GetAllSmTemplate().size(), 2u);
    EXPECT_TRUE(TemplateMessages().empty());
}

TEST_F(QuickDialUser, AUserWithOneSmsTemplateGetsOnlyTheFollowUpDefaults)
{
    // Not const, because data() must yield a writable pointer for the store's call. The row is
    // seeded before SetUserInfo, so the user already has an SMS text when the defaults are
    // considered; the two kinds of template are judged separately.
    std::wstring own = L"{name}，明天见";
    ASSERT_EQ(db->QD_SmTemp_AddRecord(5002, own.data()), S_OK);
    data->SetUserInfo(5002, 0);
    Settle();
    EXPECT_EQ(Texts(data->GetAllSmTemplate()), std::vector<std::wstring> {own});
    EXPECT_EQ(Texts(data->GetAllFollowTemplate()), (std::vector<std::wstring> {kFollow1, kFollow2}));
    for (auto& r : TemplateMessages())
        EXPECT_EQ(r.msg, WM_QD_UPDATE_FOLLOW_TEMPLATE);
}

TEST_F(QuickDialUser, TemplateChangesWriteThroughAndTellTheWindows)
{
    data->SetUserInfo(5003, 0);
    Settle();
    // Forgets the messages caused by the defaults, so that the log below holds just this test's
    // changes.
    spies.Clear();
    // a text with quotes goes to the store as it is
    EXPECT_EQ(data->AddSmTemplate(L"it's \"{name}\"'; DROP TABLE x; --"), 1);
    auto sms = data->GetAllSmTemplate();
    // Two defaults plus the new text make three; the ASSERT stops the test before sms[2] is read
    // from a shorter list.
    ASSERT_EQ(sms.size(), 3u);
    EXPECT_EQ(sms[2].text, L"it's \"{name}\"'; DROP TABLE x; --");
    EXPECT_EQ(data->UpdateSmTemplate(sms[2].id, L"改"), 1);
    EXPECT_EQ(data->GetAllSmTemplate()[2].text, L"改");
    // The ids come from the copy taken before the update, which shows that changing a text leaves
    // the ids as they were.
    EXPECT_EQ(data->DelSmTemplate(sms[0].id), 1);
    EXPECT_EQ(Texts(data->GetAllSmTemplate()), (std::vector<std::wstring> {kSm2, L"改"}));
    auto follow = data->GetAllFollowTemplate();
    EXPECT_EQ(data->DelFollowTemplate(follow[1].id), 1);
    EXPECT_EQ(Texts(data->GetAllFollowTemplate()), std::vector<std::wstring> {kFollow1});
    Spies::Pump(30);
    // Add, update and delete give three SMS notices; the one follow-up deletion gives a single
    // round over its seven windows.
    std::vector<Received> expected(3, Received {QD_KEY_SM_TEMPLATE, 1579});
    for (int key : {13, 5, 7, 8, 9, 10, 11})
        expected.push_back({key, 1580});
    EXPECT_EQ(TemplateMessages(), expected);

    // a window that went away receives nothing and the change is still made
    spies.Destroy(QD_KEY_SM_TEMPLATE);
    EXPECT_EQ(data->AddSmTemplate(L"新"), 1);
    // One default and the changed text were left, so the addition makes three again.
    EXPECT_EQ(data->GetAllSmTemplate().size(), 3u);
}

TEST_F(QuickDialUser, CurrentTaskIsRememberedPerUserAndOrg)
{
    // 77 is a value no step stores, so a read that succeeds without filling the variable is
    // noticed.
    UINT stored = 77;
    data->SetUserInfo(5004, 0);
    Settle();
    EXPECT_EQ(data->GetCurTaskId(), 0);
    ASSERT_EQ(db->QD_CurTaskRecord_GetRecord(5004, 0, &stored), S_OK);
    EXPECT_EQ(stored, 0u);
    data->SetCurTaskId(11);
    // Read with no Settle in between: the record has to be in the store by the time SetCurTaskId
    // returns.
    ASSERT_EQ(db->QD_CurTaskRecord_GetRecord(5004, 0, &stored), S_OK);
    EXPECT_EQ(stored, 11u);

    // another org without a record: task 0 and a record of its own
    data->SetUserInfo(5004, 0); // same ids: the stored task is read back
    EXPECT_EQ(data->GetCurTaskId(), 11);
    data->SetUserInfo(5004, 3);
    Settle();
    EXPECT_EQ(data->GetCurTaskId(), 0);
    stored = 77;
    ASSERT_EQ(db->QD_CurTaskRecord_GetRecord(5004, 3, &stored), S_OK);
    EXPECT_EQ(stored, 0u);
}

TEST_F(QuickDialUser, AUserWithoutAnOrgHasNoTasksAndNoRequest)
{
    // Taken before the switch, so the difference below is the fake clock's advance and not real
    // time.
    const ULONGLONG start = clock->Now();
    data->SetUserInfo(5005, 0);
    Settle();
    ASSERT_TRUE(spies.WaitCount(0));
    auto main = spies.For(QD_KEY_MAINFRAME);
    ASSERT_EQ(main, (std::vector<Received> {{0, WM_QD_UPDATE_TASK_LIST}, {0, WM_QD_CUR_ORG_HAVE_NO_TASK}}));
    // one pause of a second, before the second notice
    EXPECT_EQ(clock->Sleeps(), std::vector<DWORD> {1000});
    EXPECT_EQ(main[1].at - start, 1000u);
    EXPECT_TRUE(web->Calls().empty());
}

TEST_F(QuickDialUser, AnOrgAsksForItsTaskListAfterHalfASecond)
{
    web->taskList = [](ST_QDTaskArray* a) {
        a->result = 1;
        a->nsize = 1;
        a->dataarray = TaskArray(std::vector<ST_QDTask> {Task(11, L"九月回访", L"2015-09-01 09:00:00")});
    };
    data->SetUserInfo(5006, 2001);
    Settle();
    EXPECT_EQ(clock->Sleeps(), std::vector<DWORD> {500});
    EXPECT_EQ(web->Calls(), std::vector<std::string> {"GetTaskList(5006,2001)"});
    EXPECT_EQ(spies.For(QD_KEY_MAINFRAME), (std::vector<Received> {{0, WM_QD_UPDATE_TASK_LIST}}));
    // NewTask asks again; the same list changes nothing
    spies.Clear();
    data->NewTask();
    Settle();
    // Clearing the spies does not clear the web fake's log, so the count covers both the request
    // after SetUserInfo and the one from NewTask.
    EXPECT_EQ(web->Count("GetTaskList"), 2u);
    EXPECT_TRUE(spies.For(QD_KEY_MAINFRAME).empty());
}

// Runs without the fixture. Organisation 0 leads to no web request, so no fake server is needed.
// The user id starts as -1 converted to unsigned, the largest ULONGLONG, and a second Init must
// not put it back after 7 is set.
TEST(QuickDialInit, InitTwiceKeepsTheIds)
{
    CQuickDialData data;
    data.SetClock(std::make_shared<FakeClock>());
    EXPECT_EQ(data.Init(), 1);
    EXPECT_EQ(data.GetUserId(), ULONGLONG(-1));
    data.SetUserInfo(7, 0);
    EXPECT_EQ(data.Init(), 1);
    EXPECT_EQ(data.GetUserId(), 7u);
    data.Shutdown();
}

} // namespace
