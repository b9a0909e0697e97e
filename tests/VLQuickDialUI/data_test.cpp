// The task data against a scripted web client: the task-list merge, the next number, the
// per-task counts, ranks and progress, bad answers, submissions and number recycling.
#include "qd_fakes.h"

#include <algorithm>

namespace {

using namespace qdtest;
using namespace vlqd;

class QuickDialData : public ::testing::Test {
protected:
    void SetUp() override
    {
        web.Register();
        data = std::make_unique<CQuickDialData>();
        data->SetClock(clock);
        data->Init();
        spies.RegisterWith(*data);
    }
    void TearDown() override
    {
        data->Shutdown();
        data.reset();
    }

    // The task list answers these tasks once; the merge runs on the test's thread.
    UINT Answer(std::vector<std::pair<ULONG, std::wstring>> tasks)
    {
        web->taskList = [tasks](ST_QDTaskArray* a) {
            std::vector<ST_QDTask> rows;
            for (auto& [id, name] : tasks)
                rows.push_back(Task(id, name, L"2015-09-0" + std::to_wstring(id % 10) + L" 09:00:00"));
            a->result = 1;
            a->nsize = ULONG(rows.size());
            a->dataarray = TaskArray(rows);
        };
        return data->ThreadGetTaskList();
    }
    std::vector<UINT> CachedIds()
    {
        std::vector<UINT> ids;
        for (auto& t : data->GetTaskList())
            ids.push_back(t.taskid);
        return ids;
    }
    // A task whose status-s list holds these numbers (the first `connected` of them connected).
    void Fill(int taskid, int status, std::vector<ULONG> ids, size_t connected = 0)
    {
        web->phoneList = [ids](INT, INT, EN_QDPhoneStatus, ST_QDPhoneInfoArray* a) {
            std::vector<ST_QDPhoneInfo> rows;
            for (ULONG id : ids)
                rows.push_back(Phone(id));
            a->result = 1;
            a->nsize = ULONG(rows.size());
            a->dataarray = TaskArray(rows);
        };
        data->ThreadGetPhoneList({data.get(), taskid, 0, status, 1});
        for (size_t i = 0; i < connected; ++i)
            data->SetPhoneIsConnected(taskid, int(ids[i]), status);
        web->phoneList = nullptr;
    }
    void Settle()
    {
        ASSERT_TRUE(data->WaitWorkersIdle(5000));
        Spies::Pump(30);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Spies spies {clock.get()};
    FakeWebServer web;
    std::unique_ptr<CQuickDialData> data;
};

// ---- task list ------------------------------------------------------------------------------

TEST_F(QuickDialData, TaskListMerge)
{
    // cache {7}, answer {7 renamed, 9}: 9 appended, 7 keeps its name, 1581 to key 0
    ASSERT_EQ(Answer({{7, L"七"}}), 0u);
    Settle();
    spies.Clear();
    ASSERT_EQ(Answer({{7, L"新名"}, {9, L"九"}}), 0u);
    Settle();
    auto tasks = data->GetTaskList();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].taskid, 9u); // createtime 2015-09-09 sorts before 2015-09-07
    EXPECT_EQ(tasks[1].taskid, 7u);
    EXPECT_EQ(tasks[1].taskname, L"七");
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_MAINFRAME, WM_QD_UPDATE_TASK_LIST}}));

    // the same answer again posts nothing
    spies.Clear();
    Answer({{7, L"新名"}, {9, L"九"}});
    Settle();
    EXPECT_TRUE(spies.Log().empty());

    // an empty answer removes every task and posts 1581, then 1611
    Answer({});
    Settle();
    EXPECT_TRUE(data->GetTaskList().empty());
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_MAINFRAME, WM_QD_UPDATE_TASK_LIST},
                               {QD_KEY_MAINFRAME, WM_QD_CUR_ORG_HAVE_NO_TASK}}));
}

TEST_F(QuickDialData, TaskCacheIsSortedByCreateTimeGreatestFirst)
{
    web->taskList = [](ST_QDTaskArray* a) {
        std::vector<ST_QDTask> rows {Task(1, L"a", L"2015-01-02 00:00:00"), Task(2, L"b", L"2016-01-01 00:00:00"),
            Task(3, L"c", L"2015-12-31 23:59:59")};
        a->result = 1;
        a->nsize = 3;
        a->dataarray = TaskArray(rows);
    };
    data->ThreadGetTaskList();
    EXPECT_EQ(CachedIds(), (std::vector<UINT> {2, 3, 1}));
}

// A refused, broken or inconsistent answer leaves the cache as it was and posts nothing.
TEST_F(QuickDialData, BadAnswersChangeNothing)
{
    Answer({{7, L"七"}});
    Fill(7, 0, {12});
    Settle();
    spies.Clear();
    struct Case {
        const char* what;
        std::function<void()> script;
        std::function<UINT()> run;
    };
    const std::vector<Case> cases {
        {"task list with result 0", [&] { web->taskList = [](ST_QDTaskArray* a) { a->nsize = 0; }; },
            [&] { return data->ThreadGetTaskList(); }},
        {"task list counting rows it does not carry",
            [&] { web->taskList = [](ST_QDTaskArray* a) { a->result = 1; a->nsize = 5; }; },
            [&] { return data->ThreadGetTaskList(); }},
        {"phone list with result 0",
            [&] { web->phoneList = [](INT, INT, EN_QDPhoneStatus, ST_QDPhoneInfoArray* a) { a->result = 0; }; },
            [&] { return data->ThreadGetPhoneList({data.get(), 7, 0, 0, 1}); }},
        {"status counts with result 0", [&] { web->statusCount = [](ST_QDPhoneStatusCountArray*) {}; },
            [&] { return data->ThreadGetPhoneStatusCount({data.get(), 7, 0, -2, 1}); }},
        {"rank counting rows it does not carry",
            [&] { web->rank = [](EN_QDRankTarget, ST_QDRankArray* a) { a->result = 1; a->nsize = 2; }; },
            [&] { return data->ThreadGetDialedInfoRank({data.get(), 7, 0, -2, 1}); }},
        {"progress with result 0", [&] { web->progress = [](ST_QDTaskProgress* p) { p->totalnum = 9; }; },
            [&] { return data->ThreadGetTaskProgress({data.get(), 7, 0, -2, 1}); }},
        {"dial counts with result 0", [&] { web->dialInfo = [](ST_QDPhoneDialInfo* p) { p->dialedtime = 3; }; },
            [&] { return data->ThreadGetPhoneDialedInfoCount({data.get(), 7, 12, 0, 1}); }},
        {"follow-up records with result 0", [&] { web->followInfo = [](ST_QDFollowInfoArray*) {}; },
            [&] { return data->ThreadGetDialedInfoList({data.get(), 7, 12, 0, 1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        EXPECT_EQ(c.run(), 1u);
        EXPECT_EQ(CachedIds(), (std::vector<UINT> {7}));
        EXPECT_EQ(data->GetPhoneInfoById(7, 0, 12).phoneid, 12u);
        EXPECT_EQ(data->GetPhoneInfoById(7, 0, 13).phoneid, 0u);
    }
    Settle();
    for (auto& r : spies.Log())
        ADD_FAILURE() << "posted " << r;
    auto counts = data->GetTaskPhoneStatusCount(7);
    EXPECT_TRUE(counts.taskname.empty());
    EXPECT_EQ(data->GetTaskProgress(7).totalnum, 0u);
}

// ---- the next number ------------------------------------------------------------------------

TEST_F(QuickDialData, NextPhone)
{
    Answer({{7, L"七"}});
    struct Case {
        const char* what;
        std::vector<ULONG> list;
        size_t connected;
        int status;
        int calls;
        UINT expected;
        size_t requests;
    };
    const Case cases[] = {
        {"[connected, A, B] gives A and no request", {12, 15, 20}, 1, 0, 1, 15, 0},
        {"all connected: no number and one request", {12, 15}, 2, 0, 1, 0, 1},
        {"all connected, asked twice: two requests", {12, 15}, 2, 0, 2, 0, 2},
        {"status 4 has no list: no request", {}, 0, 4, 1, 0, 0},
        {"status 6 has no list: no request", {}, 0, 6, 1, 0, 0},
        {"a busy number is offered again", {30}, 0, 2, 2, 30, 0},
    };
    int task = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++task;
        Answer({{7, L"七"}, {ULONG(task), L"t"}});
        if (!c.list.empty())
            Fill(task, c.status, c.list, c.connected);
        Settle();
        const size_t before = web->Count("GetPhoneList(" + std::to_string(task));
        QDPhoneBrief brief;
        for (int i = 0; i < c.calls; ++i)
            brief = data->GetNextPhoneInfo(task, c.status);
        Settle();
        EXPECT_EQ(brief.phoneid, c.expected);
        EXPECT_EQ(web->Count("GetPhoneList(" + std::to_string(task)) - before, c.requests);
    }
}

TEST_F(QuickDialData, PhoneListRequestsAsTheServiceWantsThem)
{
    Answer({{7, L"七"}});
    Settle();
    data->GetNextPhoneInfo(7, 0);
    Settle();
    data->GetIntentionPhoneList(7);
    Settle();
    data->GetNextPhoneInfo(7, 2);
    Settle();
    // status 0 asks for one unallocated number; status 5 for all; others one of their own
    EXPECT_EQ(web->Calls(), (std::vector<std::string> {"GetTaskList(18446744073709551615,18446744073709551615)",
                                "GetPhoneList(7,1,-1)", "GetPhoneList(7,-1,5)", "GetPhoneList(7,1,2)"}));
}

TEST_F(QuickDialData, NoNumberLeftReachesTheMainWindowAfterHalfASecond)
{
    Answer({{7, L"七"}});
    Settle();
    spies.Clear();
    web->phoneList = [](INT, INT, EN_QDPhoneStatus, ST_QDPhoneInfoArray* a) { a->result = 1; };
    const ULONGLONG start = clock->Now();
    data->GetNextPhoneInfo(7, 0);
    Settle();
    auto log = spies.Log();
    ASSERT_EQ(log, (std::vector<Received> {{QD_KEY_MAINFRAME, WM_QD_TASK_PHONE_NUM_IS_OVER}}));
    EXPECT_GE(log[0].at - start, 500u);
    EXPECT_TRUE(spies.For(QD_KEY_DIAL_UNDIAL).empty());
}

TEST_F(QuickDialData, NewNumbersGoToTheirPage)
{
    Answer({{7, L"七"}});
    Settle();
    const std::pair<int, Received> cases[] = {
        {0, {QD_KEY_DIAL_UNDIAL, 1582}}, {5, {QD_KEY_INTENTION_CLIENT, 1583}}, {7, {QD_KEY_DIAL_UNCONVENIENCE, 1584}},
        {1, {QD_KEY_DIAL_SHUTDOWN, 1585}}, {2, {QD_KEY_DIAL_BUSY, 1586}}, {3, {QD_KEY_DIAL_NOANSWER, 1587}}};
    for (auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        spies.Clear();
        Fill(7, status, {ULONG(40 + status)});
        Settle();
        EXPECT_EQ(spies.Log(), std::vector<Received> {expected});
    }
    // numbers already in the intention list are not added again, and nothing is posted
    spies.Clear();
    Fill(7, 5, {45});
    Settle();
    EXPECT_TRUE(spies.Log().empty());
    EXPECT_EQ(data->GetIntentionPhoneList(7).size(), 1u);
}

// ---- counts, ranks and progress -------------------------------------------------------------

TEST_F(QuickDialData, StatusCounts)
{
    Answer({{7, L"七"}});
    Settle();
    spies.Clear();
    web->statusCount = [](ST_QDPhoneStatusCountArray* a) {
        a->result = 1;
        a->nsize = 2;
        a->dataarray = TaskArray<ST_QDPhoneStatusCount>({{6, 33}, {9, 44}});
    };
    data->GetTaskPhoneStatusCount(7);
    Settle();
    auto counts = data->GetTaskPhoneStatusCount(7);
    EXPECT_EQ(counts.taskname, L"七");
    EXPECT_EQ(counts.count[7], 33u);
    EXPECT_EQ(std::count(std::begin(counts.count), std::end(counts.count), 0u), 8);
    // the first answer posted 1593 to keys 2, then 4; the repeat (from the second getter) nothing
    Settle();
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_FOLLOWUP, WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT},
                               {QD_KEY_STATISTICS, WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT}}));
}

TEST_F(QuickDialData, FirstCountsAnswerPostsEvenWhenAllZero)
{
    Answer({{7, L"七"}});
    Settle();
    spies.Clear();
    web->statusCount = [](ST_QDPhoneStatusCountArray* a) { a->result = 1; };
    EXPECT_EQ(data->ThreadGetPhoneStatusCount({data.get(), 7, 0, -2, 1}), 0u);
    Settle();
    EXPECT_EQ(spies.Log().size(), 2u);
}

TEST_F(QuickDialData, Ranks)
{
    Answer({{7, L"七"}});
    Settle();
    auto answer = [&](std::vector<std::tuple<ULONG, ULONG, std::wstring>> rows) {
        web->rank = [rows](EN_QDRankTarget, ST_QDRankArray* a) {
            std::vector<ST_QDRank> r;
            for (auto& [rank, user, rate] : rows)
                r.push_back(Rank(rank, user, rate));
            a->result = 1;
            a->nsize = ULONG(r.size());
            a->dataarray = TaskArray(r);
        };
    };
    struct Step {
        const char* what;
        std::vector<std::tuple<ULONG, ULONG, std::wstring>> rows;
        int target;
        std::vector<Received> posted;
    };
    const std::vector<Step> steps {
        {"a first list of target 1 goes to keys 1 and 3", {{1, 100, L"20%"}, {2, 101, L"10%"}}, 1,
            {{QD_KEY_TASK, 1589}, {QD_KEY_RANK, 1589}}},
        {"the same list again posts nothing", {{1, 100, L"20%"}, {2, 101, L"10%"}}, 1, {}},
        {"the same rows in another order count as changed", {{2, 101, L"10%"}, {1, 100, L"20%"}}, 1,
            {{QD_KEY_TASK, 1589}, {QD_KEY_RANK, 1589}}},
        {"a purposerate change alone posts", {{2, 101, L"11%"}, {1, 100, L"20%"}}, 1,
            {{QD_KEY_TASK, 1589}, {QD_KEY_RANK, 1589}}},
        {"target 2", {{1, 100, L"20%"}}, 2, {{QD_KEY_RANK, 1590}}},
        {"target 3", {{1, 100, L"20%"}}, 3, {{QD_KEY_RANK, 1591}}},
        {"target 4", {{1, 100, L"20%"}}, 4, {{QD_KEY_RANK, 1592}}},
        {"target 5 has no list", {{1, 100, L"20%"}}, 5, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        answer(s.rows);
        spies.Clear();
        data->ThreadGetDialedInfoRank({data.get(), 7, 0, -2, s.target});
        Settle();
        EXPECT_EQ(spies.Log(), s.posted);
    }
    auto list = data->GetTaskRank(7, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].userid, 101u);
    EXPECT_EQ(list[0].purposerate, L"11%");
    EXPECT_EQ(list[0].target, 1);
    EXPECT_TRUE(data->GetTaskRank(7, 5).empty());
    EXPECT_TRUE(data->GetTaskRank(8, 1).empty());
}

TEST_F(QuickDialData, Progress)
{
    Answer({{7, L"七"}});
    Settle();
    web->progress = [](ST_QDTaskProgress* p) { *p = {1, 120, 45, 20}; };
    spies.Clear();
    EXPECT_EQ(data->ThreadGetTaskProgress({data.get(), 7, 0, -2, 1}), 0u);
    Settle();
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_TASK, WM_QD_UPDATE_TASK_PROGRESS}}));
    auto progress = data->GetTaskProgress(7);
    EXPECT_EQ(progress, (QDTaskProgressData {0, 120, 45, 20})); // the result field stays 0
    // an equal answer (the getter's own worker) posts nothing
    spies.Clear();
    Settle();
    EXPECT_TRUE(spies.Log().empty());
    EXPECT_EQ(data->GetTaskProgress(99), QDTaskProgressData {});
}

// ---- per-number details ---------------------------------------------------------------------

TEST_F(QuickDialData, DialCountsAndFollowUpRecordsAreFetchedOnce)
{
    Answer({{7, L"七"}});
    Fill(7, 2, {30});
    web->dialInfo = [](ST_QDPhoneDialInfo* p) { *p = {1, 2, 3, Dup(L"2015-09-30 10:00:00")}; };
    web->followInfo = [](ST_QDFollowInfoArray* a) {
        a->result = 1;
        a->nsize = 2;
        a->dataarray = TaskArray<ST_QDFollowInfo>({{1, 35, 1, 5, Dup(L"2015-09-01 10:00:00"), Dup(L"a"), Dup(L"x")},
            {1, 12, 1, 2, Dup(L"2015-09-30 10:00:00"), Dup(L"b"), Dup(L"y")}});
    };
    Settle();
    spies.Clear();
    EXPECT_EQ(data->GetPhoneDialInfo(7, 30, 2).result, 0);
    EXPECT_TRUE(data->GetPhoneFollowInfo(7, 30, 2).empty());
    Settle();
    // two workers at once: either may merge first
    EXPECT_THAT(spies.Log(),
        testing::UnorderedElementsAreArray(std::vector<Received> {{QD_KEY_DIAL_BUSY, 1598}, {QD_KEY_DIAL_BUSY, 1604}}));
    auto counts = data->GetPhoneDialInfo(7, 30, 2);
    EXPECT_EQ(counts.dialedtime, 3);
    EXPECT_EQ(counts.lastdialtime, L"2015-09-30 10:00:00");
    auto records = data->GetPhoneFollowInfo(7, 30, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].description, L"y"); // newest first
    Settle();
    EXPECT_EQ(web->Count("GetPhoneDialedInfoCount"), 1u);
    EXPECT_EQ(web->Count("GetDialedInfoList(30,7,-2)"), 1u);
}

// ---- submission -----------------------------------------------------------------------------

TEST_F(QuickDialData, SubmissionTakesTheNumberOutFirst)
{
    Answer({{7, L"七"}});
    Fill(7, 2, {30, 31});
    Fill(7, 5, {50});
    Settle();
    std::wstring when = L"2015-09-30 10:00:00", what = L"说明";
    ST_QDCallResult r {9, 9, 30, 7, 1001, 2001, 35, 1, 5, when.data(), what.data()};
    HWND page = spies.Window(QD_KEY_DIAL_BUSY);
    spies.Clear();
    EXPECT_TRUE(data->SetDialedInfo(r, 2, page));
    EXPECT_EQ(data->GetPhoneInfoById(7, 2, 30).phoneid, 0u);
    EXPECT_EQ(data->GetNextPhoneInfo(7, 2).phoneid, 31u);
    Settle();
    // Tagged with its number: the page may have moved on to another.
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_DIAL_BUSY, WM_QD_SET_DIALED_INFO_RESULT, 30, 1}}));
    auto sent = web->Submitted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0);
    EXPECT_EQ(sent[0].calltype, 0);
    EXPECT_EQ(sent[0].userid, 1001u);
    EXPECT_EQ(sent[0].orgid, 2001u);

    // a refused submission: lParam 0, and the number stays out
    web->dialedResult = S_FALSE;
    spies.Clear();
    r.phoneid = 31;
    EXPECT_TRUE(data->SetDialedInfo(r, 2, page));
    Settle();
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_DIAL_BUSY, WM_QD_SET_DIALED_INFO_RESULT, 31, 0}}));
    EXPECT_EQ(data->GetPhoneInfoById(7, 2, 31).phoneid, 0u);

    // the page may submit that number again; it is sent although it left its list
    web->dialedResult = S_OK;
    spies.Clear();
    EXPECT_TRUE(data->SetDialedInfo(r, 2, page));
    Settle();
    EXPECT_EQ(spies.Log(), (std::vector<Received> {{QD_KEY_DIAL_BUSY, WM_QD_SET_DIALED_INFO_RESULT, 31, 1}}));

    // an intention number stays, with its details reset
    r.phoneid = 50;
    EXPECT_TRUE(data->SetDialedInfo(r, 5, page));
    EXPECT_EQ(data->GetPhoneInfoById(7, 5, 50).phoneid, 50u);

    // a page that went away receives nothing, and nothing breaks
    spies.Destroy(QD_KEY_DIAL_BUSY);
    spies.Clear();
    r.phoneid = 30;
    EXPECT_TRUE(data->SetDialedInfo(r, 2, page));
    Settle();
    EXPECT_TRUE(spies.Log().empty());
}

TEST(QuickDialDataAlone, WithoutAWebClientASubmissionIsRefusedAndTheNumberStays)
{
    CQuickDialData data;
    data.Init(); // no web client registered
    ST_QDCallResult r {};
    EXPECT_FALSE(data.SetDialedInfo(r, 2, nullptr));
    data.Shutdown();
}

// ---- number recycling -----------------------------------------------------------------------

TEST_F(QuickDialData, RecyclingSendsOneListPerTaskWithUndialledNumbers)
{
    Answer({{7, L"七"}, {8, L"八"}, {9, L"九"}});
    Fill(7, 0, {12, 15, 20});
    Fill(8, 0, {30, 31}, 2); // connected only: nothing sent
    Fill(9, 0, {40, 41, 42}, 1);
    Fill(9, 2, {43});        // other lists are not returned
    Settle();
    data->NumberRecycling();
    Settle();
    EXPECT_EQ(web->Count("PostPhoneCollection"), 2u);
    auto calls = web->Calls();
    std::vector<std::string> posts;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(posts),
        [](const std::string& c) { return c.rfind("PostPhoneCollection", 0) == 0; });
    const std::string ids = "18446744073709551615";
    auto tasks = data->GetTaskList();
    // cache order (createtime greatest first): 9, then 7
    EXPECT_EQ(posts, (std::vector<std::string> {"PostPhoneCollection(9," + ids + "," + ids + ")",
                         "PostPhoneCollection(7," + ids + "," + ids + ")"}));
    EXPECT_EQ(web->Collections(), (std::vector<std::wstring> {L"41,42", L"12,15,20"}));
    // the numbers stay in their lists
    EXPECT_EQ(data->GetNextPhoneInfo(7, 0).phoneid, 12u);
}

} // namespace
